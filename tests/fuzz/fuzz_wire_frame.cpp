// The messaging frame decoder, as the client and the router meet every frame from the network:
// arbitrary bytes must decode or be refused, never read past the frame; a frame that decodes
// encodes back to the same bytes.
#include "CommWire.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using vorna::detail::DecodeFrame;
using vorna::detail::EncodeFrame;
using vorna::detail::WireFrame;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(data, data + size);
    WireFrame f;
    std::string why;
    if (!DecodeFrame(bytes.data(), bytes.size(), f, &why)) {
        if (why.empty()) std::abort(); // a refusal always says why
        return 0;
    }
    (void)vorna::detail::AddressKey(f.address);
    const zmq::message_t again = EncodeFrame(f);
    WireFrame g;
    if (!DecodeFrame(again.data(), again.size(), g)) std::abort();
    if (g.kind != f.kind || g.id != f.id || g.address != f.address || g.text != f.text ||
        g.bodyLength != f.bodyLength || (f.bodyLength && std::memcmp(g.body, f.body, f.bodyLength) != 0))
        std::abort();
    return 0;
}
