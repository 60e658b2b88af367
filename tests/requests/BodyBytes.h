#pragma once
// A plain builder of expected wire bytes, written field by field, independent of the body code.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

struct BodyBytes
{
    std::vector<std::uint8_t> v;

    BodyBytes& u8(unsigned x)
    {
        v.push_back(static_cast<std::uint8_t>(x));
        return *this;
    }
    BodyBytes& u16(unsigned x) { return u8(x & 0xFF).u8(x >> 8); }
    BodyBytes& u32(std::uint32_t x) { return u16(x & 0xFFFF).u16(x >> 16); }
    BodyBytes& c(const std::string& s)
    {
        v.insert(v.end(), s.begin(), s.end());
        return u8(0);
    }
    BodyBytes& o(const std::u16string& s)
    {
        u8(0xFE).u8(0xFF);
        for (char16_t ch : s) u16(ch);
        return u16(0);
    }
    BodyBytes& raw(std::initializer_list<std::uint8_t> bytes)
    {
        v.insert(v.end(), bytes.begin(), bytes.end());
        return *this;
    }
    BodyBytes& zeros(std::size_t n)
    {
        v.insert(v.end(), n, 0);
        return *this;
    }
    BodyBytes& time(unsigned y, unsigned mo, unsigned d, unsigned h = 0, unsigned mi = 0, unsigned s = 0, unsigned cs = 0)
    {
        return u16(y).u8(mo).u8(d).u8(h).u8(mi).u8(s).u8(cs);
    }
};

inline std::string Hex(const std::vector<std::uint8_t>& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (auto b : bytes) {
        if (!s.empty()) s += ' ';
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}
