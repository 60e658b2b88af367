#pragma once
// The prefix of a row's key that a load's sorts compare before the key itself (SortedRuns.h): 128
// bits, compared as one unsigned number, whose order agrees with the cache's key order (a smaller
// prefix: an earlier key; equal keys: equal prefixes). Only rows of equal prefixes need the key
// order, so the more of the key the prefix holds, the fewer rows a sort reads.
//
// KeyPrefixWriter packs the key's columns one after the other, from the prefix's top bit, each in a
// form whose bits, read in turn, order as the column does; what does not fit is cut off. Any such
// cut of the whole key's bits still agrees with the key order, and so does a prefix that stops
// early (Stop): only equal prefixes then say less.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vorna::detail {

struct KeyPrefixBits {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    friend bool operator==(const KeyPrefixBits& a, const KeyPrefixBits& b) { return a.high == b.high && a.low == b.low; }
    friend bool operator<(const KeyPrefixBits& a, const KeyPrefixBits& b)
    {
        return a.high != b.high ? a.high < b.high : a.low < b.low;
    }
};

class KeyPrefixWriter {
public:
    // The n low bits of v (n <= 64), the highest first.
    KeyPrefixWriter& Bits(std::uint64_t v, unsigned n)
    {
        if (left_ == 0 || n == 0) return *this;
        if (n > left_) {
            v >>= n - left_; // the top bits that fit (a shift below 64: left_ > 0)
            n = left_;
        }
        if (n < 64) v &= (std::uint64_t{1} << n) - 1;
        bits_ |= static_cast<unsigned __int128>(v) << (left_ - n);
        left_ -= n;
        return *this;
    }
    // A text ordered as strcmp orders it (bytes unsigned), in a field of `size` bytes: its bytes,
    // then its 0, which is below every byte of a longer text. A field without a 0 ends the prefix
    // (the order reads on past it). Eight bytes at a time where the field has them: the receiving
    // thread takes a prefix for every row of a load.
    KeyPrefixWriter& Text(const char* text, std::size_t size)
    {
        std::size_t i = 0;
        if constexpr (std::endian::native == std::endian::little) {
            for (; size - i >= 8 && left_ > 0; i += 8) {
                const std::uint64_t v = Load8(text + i);
                if (const std::uint64_t z = ZeroBytes(v)) return Through(v, std::countr_zero(z) / 8);
                Bits(__builtin_bswap64(v), 64);
            }
            if (i < size && size >= 8 && left_ > 0) {
                // The last bytes, from the field's last eight (those before them already written).
                const unsigned rest = static_cast<unsigned>(size - i);
                const std::uint64_t v = Load8(text + size - 8) >> (8 * (8 - rest));
                if (const std::uint64_t z = ZeroBytes(v) & ((std::uint64_t{1} << (8 * rest)) - 1))
                    return Through(v, std::countr_zero(z) / 8);
                Bits(__builtin_bswap64(v) >> (64 - 8 * rest), 8 * rest);
                return Stop();
            }
        }
        for (; i < size && left_ > 0; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            Bits(c, 8);
            if (c == 0) return *this;
        }
        return Stop();
    }
    template <std::size_t N>
    KeyPrefixWriter& Text(const char (&field)[N])
    {
        return Text(field, N);
    }
    // A char compared as a char (signed or not, as the platform has it): its value above the
    // smallest.
    KeyPrefixWriter& Char(char c)
    {
        return Bits(static_cast<std::uint8_t>(static_cast<int>(c) - std::numeric_limits<char>::min()), 8);
    }
    // An unsigned number in as few bytes as it needs, after their count (4 bits): small numbers
    // take few bits; a number with more bytes is the larger.
    KeyPrefixWriter& Number(std::uint64_t v)
    {
        const auto bytes = static_cast<unsigned>((64 - std::countl_zero(v) + 7) / 8);
        Bits(bytes, 4);
        return Bits(v, 8 * bytes);
    }
    // Nothing more: the rest stays 0.
    KeyPrefixWriter& Stop()
    {
        left_ = 0;
        return *this;
    }
    KeyPrefixBits Take() const { return {static_cast<std::uint64_t>(bits_ >> 64), static_cast<std::uint64_t>(bits_)}; }

    // Bytes compared as memcmp compares them, as one big-endian number.
    static std::uint64_t BigEndian(const std::uint8_t (&bytes)[8])
    {
        std::uint64_t v;
        std::memcpy(&v, bytes, 8);
        if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
        return v;
    }

private:
    static std::uint64_t Load8(const char* p)
    {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
    // The top bit of each 0 byte of v; above the lowest 0 byte some others may be set too.
    static std::uint64_t ZeroBytes(std::uint64_t v)
    {
        return (v - 0x0101010101010101) & ~v & 0x8080808080808080;
    }
    // Bytes 0 .. zero of v (little-endian: byte 0 the lowest), the 0 at `zero` the text's end.
    KeyPrefixWriter& Through(std::uint64_t v, int zero)
    {
        const unsigned n = 8 * static_cast<unsigned>(zero + 1);
        return Bits(__builtin_bswap64(v) >> (64 - n), n);
    }

    unsigned __int128 bits_ = 0;
    unsigned left_ = 128;
};

} // namespace vorna::detail
