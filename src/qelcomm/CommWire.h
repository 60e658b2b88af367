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
#include "CommServ.h"

#include <bit>
#include <cstdint>
#include <cstring>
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

// Little-endian fields read whole (the router reads every frame's head).
template <class T> inline T LoadLe(const std::uint8_t* p)
{
    T v;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, p, sizeof v);
    } else {
        v = 0;
        for (std::size_t i = sizeof v; i-- > 0;) v = static_cast<T>((v << 8) | p[i]);
    }
    return v;
}

// Whether n bytes hold a NUL: eight (or four) at a time, as an address is a few bytes.
[[gnu::always_inline]] inline bool HasNul(const char* p, std::size_t n)
{
    constexpr std::uint64_t low = 0x0101010101010101u, high = 0x8080808080808080u;
    auto zero = [](std::uint64_t v) { return ((v - low) & ~v & high) != 0; };
    if (n >= 8) {
        std::uint64_t v;
        for (std::size_t i = 0; i + 8 <= n; i += 8) {
            std::memcpy(&v, p + i, 8);
            if (zero(v)) return true;
        }
        std::memcpy(&v, p + n - 8, 8); // the tail, overlapping what was read
        return zero(v);
    }
    if (n >= 4) {
        std::uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        return zero(std::uint64_t{a} | (std::uint64_t{b} << 32));
    }
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] == 0) return true;
    return false;
}

// The reason a frame does not decode (false, the reason in why when given).
bool DecodeFailure(const std::uint8_t* p, std::size_t size, std::string* why);

// Reads a frame; the views point into data. False, with the reason in why, when the frame is
// malformed (short, wrong version, unknown kind, lengths beyond the limits or the frame, a NUL in
// the address or the text). Inline: the router decodes every frame it forwards.
[[gnu::always_inline]] inline bool DecodeFrame(const void* data, std::size_t size, WireFrame& out, std::string* why = nullptr)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (size < kFrameHead || p[0] != kWireVersion ||
        static_cast<unsigned>(p[1] - static_cast<std::uint8_t>(FrameKind::Hello)) >
            static_cast<unsigned>(FrameKind::Read) - static_cast<unsigned>(FrameKind::Hello))
        return DecodeFailure(p, size, why);
    const std::size_t a = LoadLe<std::uint16_t>(p + 20);
    const std::size_t t = LoadLe<std::uint16_t>(p + 22);
    const char* chars = reinterpret_cast<const char*>(p + kFrameHead);
    if (a > kMaxWireAddress || t > kMaxWireText || kFrameHead + a + t > size ||
        size - kFrameHead - a - t > COMMSERV_MAX_BODY || HasNul(chars, a + t))
        return DecodeFailure(p, size, why);
    const std::size_t body = size - kFrameHead - a - t;
    out.kind = static_cast<FrameKind>(p[1]);
    out.msgClass = p[2];
    out.header = p[3];
    out.type = LoadLe<std::uint16_t>(p + 4);
    out.flags = LoadLe<std::uint16_t>(p + 6);
    out.id = LoadLe<std::uint64_t>(p + 8);
    out.aux = LoadLe<std::uint32_t>(p + 16);
    out.address = std::string_view(chars, a);
    out.text = std::string_view(chars + a, t);
    out.body = body ? p + kFrameHead + a + t : nullptr;
    out.bodyLength = static_cast<std::uint32_t>(body);
    return true;
}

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
