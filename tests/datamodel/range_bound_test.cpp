// The key-range bound writer: every cache's bound goes through it, so a long filter must never run
// past the 1024-byte range buffer.
#include "DSTableCache.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

TEST(RangeBound, CutToTheBufferAndAlwaysEnded)
{
    struct Case {
        std::size_t length;
        std::size_t kept;
    } cases[] = {{0, 0}, {5, 5}, {1023, 1023}, {1024, 1023}, {5000, 1023}};
    for (const Case& c : cases) {
        std::array<char, 1024 + 8> buffer;
        buffer.fill('#');
        const std::string bound(c.length, 'x');
        const char* written = vorna::detail::PutRangeBound(buffer.data(), bound);
        EXPECT_EQ(written, buffer.data());
        EXPECT_EQ(std::strlen(buffer.data()), c.kept) << c.length;
        // Nothing is written past the buffer's 1024 bytes.
        for (std::size_t i = 1024; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], '#') << c.length;
    }
}

TEST(RangeBound, KeepsTheSeparatorOfATwoPartKey)
{
    std::array<char, 1024> buffer{};
    vorna::detail::PutRangeBound(buffer.data(), std::string("USD\x01" "RUB"));
    EXPECT_EQ(std::string(buffer.data()), std::string("USD\x01" "RUB"));
}

} // namespace
