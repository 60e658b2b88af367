#pragma once
// A bounds-checked cursor over a received Data-Server body: 32-bit little-endian numbers and
// NUL-terminated 8-bit texts, read in place. Every read fails instead of passing the end.
#include <cstdint>
#include <cstring>

namespace vorna::detail {

struct BodyReader {
    const std::uint8_t* body;
    std::uint32_t length;
    std::uint32_t pos = 0;

    bool Read32(std::uint32_t& v)
    {
        if (pos > length || length - pos < 4) return false;
        const std::uint8_t* p = body + pos;
        v = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
            (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        pos += 4;
        return true;
    }
    bool ReadText(const char*& text)
    {
        if (pos >= length) return false;
        const void* nul = std::memchr(body + pos, 0, length - pos);
        if (!nul) return false;
        text = reinterpret_cast<const char*>(body + pos);
        pos = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(nul) - body) + 1;
        return true;
    }
};

} // namespace vorna::detail
