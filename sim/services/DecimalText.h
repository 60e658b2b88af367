#pragma once
// A number of a decimal text as strtod reads it, without strtod for the plain texts the tables give
// (digits, one point, a sign): their value is a whole number below 2^53 over a power of ten, and one
// division of the two, each exact as a double, rounds it as strtod does. Anything else goes to strtod.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vorna::sim {

inline double DecimalNumber(const std::string& text)
{
    static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = text.c_str();
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    std::uint64_t whole = 0;
    int digits = 0, places = 0;
    bool point = false;
    for (; *p; ++p) {
        if (*p >= '0' && *p <= '9') {
            if (whole == 0 && *p == '0') {
                // A leading zero adds no digit.
            } else if (++digits > 15) {
                return std::strtod(text.c_str(), nullptr);
            }
            whole = whole * 10 + static_cast<std::uint64_t>(*p - '0');
            if (point) ++places;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            return std::strtod(text.c_str(), nullptr);
        }
    }
    const bool anyDigit = p - text.c_str() > (negative || text[0] == '+' ? 1 : 0) + (point ? 1 : 0);
    if (!anyDigit || places > 22) return std::strtod(text.c_str(), nullptr);
    const double value = static_cast<double>(whole) / kTens[places];
    return negative ? -value : value;
}

// A number with `places` digits after the point, as snprintf's "%.*f" writes it into a buffer of
// `size` bytes (cut to size - 1 characters): without printf's parsing and locale, the same digits
// (both round the exact binary value, halves to even).
inline std::string FixedText(double v, int places, std::size_t size)
{
    char buf[400]; // the largest double with a few places
    std::size_t len = 0;
    if (std::isfinite(v) && places >= 0 && places <= 17) {
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, places);
        if (ec == std::errc()) len = static_cast<std::size_t>(end - buf);
    }
    if (!len) { // not a finite number: printf's own text
        const int n = std::snprintf(buf, sizeof buf, "%.*f", places, v);
        len = n > 0 ? std::min(static_cast<std::size_t>(n), sizeof buf - 1) : 0;
    }
    return std::string(buf, size ? std::min(len, size - 1) : 0);
}

} // namespace vorna::sim
