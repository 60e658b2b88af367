// The decoder's word-at-a-time scan for a NUL in the address and the text, at every length and
// position the scan's cases meet (under four bytes, four to seven, eight and more with a tail).
#include "CommWire.h"

#include <gtest/gtest.h>

#include <string>

using vorna::detail::DecodeFrame;
using vorna::detail::EncodeFrame;
using vorna::detail::FrameKind;
using vorna::detail::WireFrame;

namespace {

std::string Frame(const std::string& address, const std::string& text, const std::string& body)
{
    WireFrame f;
    f.kind = FrameKind::Msg;
    f.address = address;
    f.text = text;
    f.body = reinterpret_cast<const std::uint8_t*>(body.data());
    f.bodyLength = static_cast<std::uint32_t>(body.size());
    const zmq::message_t m = EncodeFrame(f);
    return std::string(static_cast<const char*>(m.data()), m.size());
}

TEST(CommWire, ANulAnywhereInTheAddressOrTextIsRefusedAndNoneElse)
{
    for (std::size_t length = 0; length <= 40; ++length) {
        // Split between address and text three ways; a body of NULs behind must not count.
        for (const std::size_t split : {std::size_t{0}, length / 2, length}) {
            const std::string chars(length, 'x');
            const std::string clean = Frame(chars.substr(0, split), chars.substr(split), std::string(9, '\0'));
            WireFrame f;
            ASSERT_TRUE(DecodeFrame(clean.data(), clean.size(), f)) << length << "/" << split;
            EXPECT_EQ(f.address.size(), split);
            EXPECT_EQ(f.text.size(), length - split);
            EXPECT_EQ(f.bodyLength, 9u);
            for (std::size_t at = 0; at < length; ++at) {
                std::string bad = clean;
                bad[vorna::detail::kFrameHead + at] = '\0';
                std::string why;
                EXPECT_FALSE(DecodeFrame(bad.data(), bad.size(), f, &why)) << length << "/" << split << " at " << at;
                EXPECT_NE(why.find("NUL"), std::string::npos) << why;
                bad[vorna::detail::kFrameHead + at] = '\x80'; // a high byte is no NUL
                EXPECT_TRUE(DecodeFrame(bad.data(), bad.size(), f)) << length << "/" << split << " at " << at;
            }
        }
    }
}

} // namespace
