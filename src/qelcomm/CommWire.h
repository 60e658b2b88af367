#pragma once
// The wire form between the messaging library and the router.
//
// The client has one DEALER socket, the router one ROUTER socket. Each message is one ZeroMQ
// frame (the router sees it after the routing-id frame ZeroMQ adds). All integers little-endian:
//
//   offset size  field
//        0    1  version (1)
//        1    1  kind (FrameKind)
//        2    1  class byte
//        3    1  header byte
//        4    2  type
//        6    2  flags (bit 0: the sender waits for a reply)
//        8    8  id: correlation id of a request / reply, or the router's reply token
//       16    4  aux: heartbeat interval (HELLO), result (RESULT: 1 yes / 0 no)
//       20    2  address length A (at most 255)
//       22    2  text length T (at most 1024): error text of a REPLY, reason of RESULT and CUT
//       24    A  address: destination from a client, the true sender from the router
//     24+A    T  text
//   24+A+T  ...  body (at most COMMSERV_MAX_BODY bytes)
//
// Conversation:
//   client HELLO(aux = heartbeat ms, address = client name) -> router WELCOME
//   client LOGIN(id, address = user name, body = password NUL extra-password NUL)
//          -> router MSG 0xFF14 (connected addresses), MSG 0xFF13 (version text), RESULT(id, 1)
//          or router MSG 0xFF11 (failure text), RESULT(id, 0, text)
//   client MSG(to, flags, id) -> router routes MSG(from, token) to the receiver, or answers a
//          REPLY(id) with an error text ("Address not found: ...", "Access denied")
//   receiver REPLY(token) -> router REPLY(id, address = replier) to the requester
//   client GROUP(id, address = group, body = user address) -> router RESULT(id, 1 or 0)
//   client PING every heartbeat -> router PONG; router CUT(text) drops a client; client BYE leaves.
//   client READ(id = bytes of the frames it has taken from the router on this connection, in all)
//          whenever it has taken another kReadStep bytes and at each heartbeat; no answer. The
//          router counts what it has sent and not yet heard taken against the receiver's cap.
// A frame that does not decode is dropped with a log line, never acted on.
#include <cstdint>
#include <string>
#include <string_view>

#include <zmq.hpp>

namespace vorna::detail {

enum class FrameKind : std::uint8_t {
    Hello = 1,
    Welcome = 2,
    Login = 3,
    Result = 4,
    Msg = 5,
    Reply = 6,
    Group = 7,
    Ping = 8,
    Pong = 9,
    Bye = 10,
    Cut = 11,
    Read = 12,
};

constexpr std::uint8_t kWireVersion = 1;
constexpr std::uint16_t kFlagWantsReply = 0x0001;
constexpr std::size_t kFrameHead = 24;
constexpr std::size_t kMaxWireAddress = 255;
constexpr std::size_t kMaxWireText = 1024;
// A client tells the router what it has taken at least every so many bytes.
constexpr std::uint64_t kReadStep = 64u * 1024u;

struct WireFrame {
    FrameKind kind = FrameKind::Msg;
    std::uint8_t msgClass = 0;
    std::uint8_t header = 0;
    std::uint16_t type = 0;
    std::uint16_t flags = 0;
    std::uint64_t id = 0;
    std::uint32_t aux = 0;
    std::string_view address;
    std::string_view text;
    const std::uint8_t* body = nullptr;
    std::uint32_t bodyLength = 0;
};

// Builds the frame. Address and text longer than their limits are cut (callers check first).
zmq::message_t EncodeFrame(const WireFrame& frame);

// The router's forward of a decoded MSG frame, written over the frame itself: the sender's
// address in place of the destination (and its text), the router's token as its id; every other
// byte as it came. Sparing an allocation and a copy per message, it is possible only when the
// frame keeps its size (the sender's address as long as the destination's and text together,
// as between user names of one form): false, the frame untouched, otherwise.
bool RestampForward(zmq::message_t& frame, const WireFrame& decoded, std::string_view sender, std::uint64_t id);

// Reads a frame; the views point into data. False, with the reason in why, when the frame is
// malformed (short, wrong version, unknown kind, lengths beyond the limits or the frame).
bool DecodeFrame(const void* data, std::size_t size, WireFrame& out, std::string* why = nullptr);

// Lower-cased copy of an address (ASCII letters only): the routing key.
std::string AddressKey(std::string_view address);

// An eventfd another thread writes to wake a zmq_poll loop.
class WakeFd {
public:
    WakeFd();
    ~WakeFd();
    WakeFd(const WakeFd&) = delete;
    WakeFd& operator=(const WakeFd&) = delete;
    int Fd() const { return fd_; }
    void Signal();
    void Drain();

private:
    int fd_ = -1;
};

} // namespace vorna::detail
