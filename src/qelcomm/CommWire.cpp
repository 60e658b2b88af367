// Encoding and decoding of the library-router frames (layout in CommWire.h).
#include "CommWire.h"

#include "CommServ.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <sys/eventfd.h>
#include <unistd.h>

namespace vorna::detail {

namespace {

// Little-endian stores: one store each on a little-endian host (the byte loops were not merged).
template <class T>
void PutLE(std::uint8_t* p, T v)
{
    // Both branches write the same bytes at any alignment of p: 0x1234 as a uint16_t is stored as
    // 34 12.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, sizeof v);
    } else {
        for (std::size_t i = 0; i < sizeof v; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}
void Put16(std::uint8_t* p, std::uint16_t v) { PutLE(p, v); }
void Put32(std::uint8_t* p, std::uint32_t v) { PutLE(p, v); }
void Put64(std::uint8_t* p, std::uint64_t v) { PutLE(p, v); }
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// Returns false so that a decoder can set the reason and leave in one return statement.
bool Fail(std::string* why, const char* reason)
{
    if (why) *why = reason;
    return false;
}

} // namespace

zmq::message_t EncodeFrame(const WireFrame& f)
{
    // The cut keeps both lengths within what DecodeFrame accepts: a 300-byte address goes out as
    // its first 255 bytes. The body is not cut, so f.body must hold bodyLength bytes.
    const std::size_t a = std::min(f.address.size(), kMaxWireAddress);
    const std::size_t t = std::min(f.text.size(), kMaxWireText);
    const std::size_t size = kFrameHead + a + t + f.bodyLength;
    zmq::message_t msg(size);
    auto* p = static_cast<std::uint8_t*>(msg.data());
    p[0] = kWireVersion;
    p[1] = static_cast<std::uint8_t>(f.kind);
    p[2] = f.msgClass;
    p[3] = f.header;
    Put16(p + 4, f.type);
    Put16(p + 6, f.flags);
    Put64(p + 8, f.id);
    Put32(p + 16, f.aux);
    Put16(p + 20, static_cast<std::uint16_t>(a));
    Put16(p + 22, static_cast<std::uint16_t>(t));
    std::uint8_t* q = p + kFrameHead;
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (a) std::memcpy(q, f.address.data(), a);
    q += a;
    if (t) std::memcpy(q, f.text.data(), t);
    q += t;
    if (f.bodyLength) std::memcpy(q, f.body, f.bodyLength);
    return msg;
}

bool RestampForward(zmq::message_t& frame, const WireFrame& decoded, std::string_view sender, std::uint64_t id)
{
    // Equal size means the body already starts at the right offset: a 3-byte address with 2 bytes
    // of text leaves room for exactly a 5-byte sender.
    if (sender.size() > kMaxWireAddress || kFrameHead + sender.size() + decoded.bodyLength != frame.size())
        return false;
    auto* p = static_cast<std::uint8_t*>(frame.data());
    Put64(p + 8, id);
    Put16(p + 20, static_cast<std::uint16_t>(sender.size()));
    Put16(p + 22, 0);
    // From here decoded.address and decoded.text, if they view this frame, show the sender's
    // bytes.
    if (!sender.empty()) std::memmove(p + kFrameHead, sender.data(), sender.size());
    return true;
}

// Repeats the tests of DecodeFrame in the same order to name the first that failed; a test added
// only there would be reported as "malformed".
bool DecodeFailure(const std::uint8_t* p, std::size_t size, std::string* why)
{
    if (size < kFrameHead) return Fail(why, "frame shorter than its head");
    if (p[0] != kWireVersion) return Fail(why, "unknown frame version");
    if (p[1] < static_cast<std::uint8_t>(FrameKind::Hello) || p[1] > static_cast<std::uint8_t>(FrameKind::Read))
        return Fail(why, "unknown frame kind");
    const std::size_t a = Get16(p + 20);
    const std::size_t t = Get16(p + 22);
    if (a > kMaxWireAddress) return Fail(why, "address too long");
    if (t > kMaxWireText) return Fail(why, "text too long");
    if (kFrameHead + a + t > size) return Fail(why, "address or text beyond the frame");
    // The check before this one keeps the subtraction from wrapping below zero.
    if (size - kFrameHead - a - t > COMMSERV_MAX_BODY) return Fail(why, "body too long");
    if (std::memchr(p + kFrameHead, 0, a + t)) return Fail(why, "NUL inside address or text");
    return Fail(why, "malformed");
}

std::string AddressKey(std::string_view address)
{
    std::string key(address);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

WakeFd::WakeFd() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (fd_ < 0) throw std::runtime_error("eventfd failed");
}

WakeFd::~WakeFd()
{
    if (fd_ >= 0) ::close(fd_);
}

void WakeFd::Signal()
{
    const std::uint64_t one = 1;
    // Only an interrupted write is repeated. With the counter full the write fails with EAGAIN,
    // but the descriptor is readable then, so the wake still stands.
    while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

// One read resets the whole counter, so three signals make one wake. Drain before looking for
// work, or a signal arriving in between is lost. With nothing signalled the non-blocking read
// returns at once.
void WakeFd::Drain()
{
    std::uint64_t value;
    while (::read(fd_, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

} // namespace vorna::detail
