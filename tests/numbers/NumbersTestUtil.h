/*
 * Lets number tests write values and expected bytes as plain strings. Hex and ToHex turn byte text
 * into bytes and back, and Bcd parses a decimal text into the packed bytes of a format. A Bcd does
 * not fail by itself, so a test must check parsed before using its bytes.
 */
#pragma once
// Small helpers shared by the number tests.
#include "BcdNumber.h"

#include <cstdint>
#include <string>
#include <vector>

namespace numbers_test {

// "00 01 ff" -> bytes
inline std::vector<std::uint8_t> Hex(const std::string& text)
{
    std::vector<std::uint8_t> out;
    int nibbles = 0;
    unsigned cur = 0;
    for (char c : text) {
        int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        // Spaces and other characters that are not hex digits are skipped; a last digit without a
        // partner is dropped.
        if (v < 0) continue;
        cur = cur * 16 + static_cast<unsigned>(v);
        if (++nibbles == 2) {
            out.push_back(static_cast<std::uint8_t>(cur));
            nibbles = 0;
            cur = 0;
        }
    }
    return out;
}

inline std::string ToHex(const std::uint8_t* bytes, std::size_t n)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

// A value parsed from text; fails the calling test through the returned code when it does not parse.
struct Bcd {
    BcdFormat format;
    std::vector<std::uint8_t> bytes;
    Result parsed;
    // Four bytes beyond the format's size are allocated, and everything starts as EE, so unwritten
    // bytes stand out.
    Bcd(BcdFormat f, const char* text) : format(f), bytes(BcdByteCount(f) + 4, 0xEE)
    {
        parsed = BcdFromText(bytes.data(), f, text);
    }
    const std::uint8_t* data() const { return bytes.data(); }
    std::uint8_t* data() { return bytes.data(); }
    std::string Text(int decimals = -1, bool forcePoint = false) const
    {
        return BcdToString(bytes.data(), format, decimals, forcePoint);
    }
    std::string HexBytes() const { return ToHex(bytes.data(), BcdByteCount(format)); }
};

constexpr BcdFormat F(unsigned digits, unsigned decimals, bool isSigned = false)
{
    return BcdMakeFormat(digits, decimals, isSigned);
}

} // namespace numbers_test
