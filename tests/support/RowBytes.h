#pragma once
// Builders of message bodies and row fields in the Data Server's wire form: little-endian integers,
// zero-ended narrow texts, marked UTF-16 texts, packed decimals and packed times.
#include "BcdNumber.h"
#include "PackedTime.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vornatest {

struct Bytes {
    std::vector<std::uint8_t> b;
    Bytes& u8(std::uint8_t v) { b.push_back(v); return *this; }
    Bytes& u16(std::uint16_t v) { u8(static_cast<std::uint8_t>(v & 0xFF)); return u8(static_cast<std::uint8_t>(v >> 8)); }
    Bytes& u32(std::uint32_t v) { u16(static_cast<std::uint16_t>(v & 0xFFFF)); return u16(static_cast<std::uint16_t>(v >> 16)); }
    Bytes& c(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); return u8(0); }
    // A wide text: the FE FF mark, UTF-16 units low byte first, a zero unit.
    Bytes& o(const std::u16string& s)
    {
        u8(0xFE).u8(0xFF);
        for (char16_t ch : s) u16(ch);
        return u16(0);
    }
    Bytes& raw(std::initializer_list<std::uint8_t> v) { b.insert(b.end(), v); return *this; }
    const std::uint8_t* data() const { return b.data(); }
    std::uint32_t size() const { return static_cast<std::uint32_t>(b.size()); }
};

// Field builders live apart from Bytes so that argument-dependent lookup does not pull them into
// tests that define helpers of the same names.
namespace fields {

inline Bytes& Utf16(Bytes& b, const std::u16string& s) { return b.o(s); }

template <BcdFormat F>
inline Bytes& Decimal(Bytes& b, const char* text)
{
    BcdNumber<F> v = BcdNumber<F>::Zero();
    v.SetText(text);
    for (auto byte : v.bytes()) b.u8(byte);
    return b;
}

inline Bytes& Time(Bytes& b, const PackedTime& t)
{
    for (auto byte : t.Bytes()) b.u8(byte);
    return b;
}

inline PackedTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int cs = 0)
{
    PackedTime t;
    t.year = static_cast<std::uint16_t>(y);
    t.month = static_cast<std::uint8_t>(mo);
    t.day = static_cast<std::uint8_t>(d);
    t.hour = static_cast<std::uint8_t>(h);
    t.minute = static_cast<std::uint8_t>(mi);
    t.second = static_cast<std::uint8_t>(s);
    t.centisecond = static_cast<std::uint8_t>(cs);
    return t;
}

} // namespace fields
} // namespace vornatest
