#pragma once
// Internal: a fixed-capacity unsigned decimal integer (little-endian digits) for the exact
// intermediates of the packed decimal routines. Every operation checks the capacity and reports
// running out of it instead of writing past the array.
#include <array>
#include <cstdint>

namespace vorna::detail {

// Enough for a 64-digit dividend shifted by 64 + 1 + 64 places, and for a 64 x 64 digit product.
constexpr int kDecCapacity = 200;

struct Dec {
    std::array<std::uint8_t, kDecCapacity + 1> d{};
    int len = 0; // significant digits; 0 for zero

    bool IsZero() const { return len == 0; }
    unsigned At(int p) const { return (p >= 0 && p < len) ? d[static_cast<std::size_t>(p)] : 0u; }
    void Trim()
    {
        while (len > 0 && d[static_cast<std::size_t>(len - 1)] == 0) --len;
    }

    static Dec FromUint(std::uint64_t v)
    {
        Dec r;
        while (v != 0) {
            r.d[static_cast<std::size_t>(r.len++)] = static_cast<std::uint8_t>(v % 10);
            v /= 10;
        }
        return r;
    }

    static int Compare(const Dec& a, const Dec& b)
    {
        if (a.len != b.len) return a.len < b.len ? -1 : 1;
        for (int p = a.len - 1; p >= 0; --p)
            if (a.d[p] != b.d[p]) return a.d[p] < b.d[p] ? -1 : 1;
        return 0;
    }

    // r = a + b (r may alias a or b); false when the sum needs more than the capacity.
    static bool Add(const Dec& a, const Dec& b, Dec& r)
    {
        int n = a.len > b.len ? a.len : b.len;
        unsigned carry = 0;
        Dec t;
        for (int p = 0; p < n; ++p) {
            unsigned v = a.At(p) + b.At(p) + carry;
            t.d[p] = static_cast<std::uint8_t>(v % 10);
            carry = v / 10;
        }
        t.len = n;
        if (carry) {
            if (n >= kDecCapacity) return false;
            t.d[n] = 1;
            t.len = n + 1;
        }
        r = t;
        return true;
    }

    // r = a - b for a >= b (r may alias a or b).
    static void Sub(const Dec& a, const Dec& b, Dec& r)
    {
        Dec t;
        int borrow = 0;
        for (int p = 0; p < a.len; ++p) {
            int v = static_cast<int>(a.d[p]) - static_cast<int>(b.At(p)) - borrow;
            borrow = v < 0 ? 1 : 0;
            t.d[p] = static_cast<std::uint8_t>(v + 10 * borrow);
        }
        t.len = a.len;
        t.Trim();
        r = t;
    }

    static bool AddOne(Dec& a)
    {
        static const Dec one = FromUint(1);
        return Add(a, one, a);
    }

    // a *= 10^k; false when it would exceed the capacity (a then unchanged).
    static bool ShiftLeft(Dec& a, int k)
    {
        if (a.IsZero() || k <= 0) return true;
        if (a.len + k > kDecCapacity) return false;
        for (int p = a.len - 1; p >= 0; --p) a.d[p + k] = a.d[p];
        for (int p = 0; p < k; ++p) a.d[p] = 0;
        a.len += k;
        return true;
    }

    // a = a div 10^k; first is the highest dropped digit, rest whether any lower one was non-zero.
    static void DropLow(Dec& a, int k, unsigned& first, bool& rest)
    {
        first = 0;
        rest = false;
        if (k <= 0) return;
        first = a.At(k - 1);
        for (int p = 0; p < k - 1 && p < a.len; ++p)
            if (a.d[p] != 0) {
                rest = true;
                break;
            }
        if (k >= a.len) {
            a = Dec();
            return;
        }
        for (int p = k; p < a.len; ++p) a.d[p - k] = a.d[p];
        for (int p = a.len - k; p < a.len; ++p) a.d[p] = 0;
        a.len -= k;
    }

    // a = a div 2; returns the remainder (0 or 1).
    static unsigned Halve(Dec& a)
    {
        unsigned rem = 0;
        for (int p = a.len - 1; p >= 0; --p) {
            unsigned v = rem * 10 + a.d[p];
            a.d[p] = static_cast<std::uint8_t>(v / 2);
            rem = v % 2;
        }
        a.Trim();
        return rem;
    }

    // r = a * b; false when the product may exceed the capacity.
    static bool Mul(const Dec& a, const Dec& b, Dec& r)
    {
        if (a.IsZero() || b.IsZero()) {
            r = Dec();
            return true;
        }
        if (a.len + b.len > kDecCapacity) return false;
        std::array<unsigned, kDecCapacity + 1> acc{};
        for (int i = 0; i < a.len; ++i)
            for (int j = 0; j < b.len; ++j) acc[i + j] += a.d[i] * b.d[j];
        Dec t;
        unsigned carry = 0;
        int n = a.len + b.len;
        for (int p = 0; p < n; ++p) {
            unsigned v = acc[p] + carry;
            t.d[p] = static_cast<std::uint8_t>(v % 10);
            carry = v / 10;
        }
        t.len = n;
        t.Trim();
        r = t;
        return true;
    }

    // q = a div b for b != 0 (schoolbook long division).
    static void DivMod(const Dec& a, const Dec& b, Dec& q)
    {
        Dec rem;
        Dec t;
        for (int i = a.len - 1; i >= 0; --i) {
            // rem = rem * 10 + next digit (rem < b, so it stays within the capacity)
            ShiftLeft(rem, 1);
            rem.d[0] = a.d[i];
            if (rem.len == 0 && a.d[i] != 0) rem.len = 1;
            unsigned digit = 0;
            while (Compare(rem, b) >= 0) {
                Sub(rem, b, rem);
                ++digit;
            }
            t.d[i] = static_cast<std::uint8_t>(digit);
        }
        t.len = a.len;
        t.Trim();
        q = t;
    }
};

} // namespace vorna::detail
