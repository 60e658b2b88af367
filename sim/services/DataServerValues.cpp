/*
 * Converts column values between readable text and the bytes a row carries, and compares and
 * increments them in byte form. The letter of a ColumnType, which ParseFormat reads from a format
 * such as "d16.5", picks the branch in Encode, Decode, CompareToBound and Increment, so the four
 * must agree on each layout. Integers are little-endian, and decimals are packed two digits a
 * byte, highest first. A signed decimal starts with a sign digit, 8 for values not below zero and
 * 7 for negative ones in ten's complement, so byte order is numeric order. The functions share no
 * state.
 */
#include "DataServerValues.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace vorna::sim::ds {

namespace {

// Appends the low `bytes` bytes of v, lowest first: 4660 (0x1234) in two bytes gives 34 12. Higher
// bits are dropped, which gives negative integers their shorter two's complement form. `bytes`
// must not exceed 8, since a shift of 64 or more is undefined.
void Put(std::string& out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The reverse of Put. Bytes past the end of `in` count as zero, so a short wire is not read beyond
// its end. The cast to unsigned char matters: a negative char would spread ones over the higher
// bytes.
std::uint64_t Get(std::string_view in, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes && i < static_cast<int>(in.size()); ++i)
        v |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[i])) << (8 * i);
    return v;
}

// Up to seven numbers of a time text, any non-digits separating them.
std::array<int, 7> TimeParts(std::string_view text)
{
    // Parts the text lacks stay zero: "2024/05/01 09:30" gives {2024, 5, 1, 9, 30, 0, 0}. Numbers
    // after the seventh are ignored.
    std::array<int, 7> parts{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size() && n < parts.size();) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        int v = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') v = v * 10 + (text[i++] - '0');
        parts[n++] = v;
    }
    return parts;
}

// Gives the same seven parts in the same order as TimeParts, so the two arrays compare directly.
// The year takes two bytes and the other parts one byte apiece; parts beyond a short wire are
// zero.
std::array<int, 7> TimeOfWire(std::string_view wire)
{
    return {static_cast<int>(Get(wire, 2)),
            wire.size() > 2 ? static_cast<unsigned char>(wire[2]) : 0,
            wire.size() > 3 ? static_cast<unsigned char>(wire[3]) : 0,
            wire.size() > 4 ? static_cast<unsigned char>(wire[4]) : 0,
            wire.size() > 5 ? static_cast<unsigned char>(wire[5]) : 0,
            wire.size() > 6 ? static_cast<unsigned char>(wire[6]) : 0,
            wire.size() > 7 ? static_cast<unsigned char>(wire[7]) : 0};
}

// Decimals are the bulk of the market's traffic: their codec works in fixed buffers, no text
// on the heap but the result. Types are the layouts' own (at most kMaxDigits digits).
constexpr int kMaxDigits = 64;

bool DecimalTypeFits(const ColumnType& type)
{
    // A signed decimal spends one of its digits on the sign, so "s6.2" leaves three integer
    // digits. The limit on size keeps the fixed buffers below from overflowing, so the codec
    // functions must test this before they fill them.
    return type.size > 0 && type.size <= kMaxDigits && type.scale >= 0 && type.scale <= type.size - (type.letter == 's');
}

// Ten's complement of a digit string over its own length, in place.
void Complement(char* digits, std::size_t n)
{
    // From the right, trailing zeros stay, the first other digit becomes 10 - d and those left of
    // it 9 - d: 125 becomes 875, which is 1000 - 125. Running it twice gives the digits back, so
    // encoding and decoding share it.
    bool seenNonZero = false;
    for (std::size_t i = n; i-- > 0;) {
        const int d = digits[i] - '0';
        if (!seenNonZero) {
            if (d != 0) {
                digits[i] = static_cast<char>('0' + 10 - d);
                seenNonZero = true;
            }
        } else {
            digits[i] = static_cast<char>('0' + 9 - d);
        }
    }
}

// Where a decimal text's integer and fraction digits lie, from `i` (past any sign) to the end or a
// blank; false at anything but digits and one point.
struct DecimalSpans {
    std::size_t intBegin = 0, intEnd = 0, fracBegin = 0, fracEnd = 0;
};
bool ScanDecimal(std::string_view text, std::size_t i, DecimalSpans& d)
{
    // Empty spans are a valid result: an empty text returns true and reads as zero, and ".5"
    // simply has no integer digits. For "12.50 " the spans are [0,2) and [3,5); what follows the
    // blank is not looked at.
    d = {i, i, i, i};
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            d.intEnd = i;
            d.fracBegin = d.fracEnd = i + 1;
        } else if (c >= '0' && c <= '9') {
            if (point) d.fracEnd = i + 1;
            else d.intEnd = i + 1;
        } else if (c == ' ') {
            break;
        } else {
            return false;
        }
    }
    return true;
}

// n decimal digits (most significant first) of a decimal text at the given scale into `digits`;
// false when it is not a decimal text. Too many integer digits keep the lowest ones, too many
// fraction digits are cut (the simulator's data is its own; nothing depends on overflow here).
bool Digits(std::string_view text, int n, int scale, char* digits, bool& negative)
{
    negative = false;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    DecimalSpans d;
    if (!ScanDecimal(text, i, d)) return false;
    const auto [intBegin, intEnd, fracBegin, fracEnd] = d;
    // With n = 5 and scale = 2 the first three places are integer digits: "12.5" becomes 01250 and
    // "12345.678" becomes 34567.
    const std::size_t intDigits = static_cast<std::size_t>(n - scale);
    // The integer digits, right-aligned, the lowest ones kept.
    std::memset(digits, '0', static_cast<std::size_t>(n));
    std::size_t put = intDigits;
    for (std::size_t k = intEnd; k-- > intBegin && put > 0;) digits[--put] = text[k];
    // The fraction digits, left-aligned, cut to the scale.
    put = intDigits;
    for (std::size_t k = fracBegin; k < fracEnd && put < static_cast<std::size_t>(n); ++k) digits[put++] = text[k];
    // Zero must not keep its minus, even when it became zero by cutting. The sign digit 7 before
    // zeros means a whole unit of the sign's place, so "-0.00" in an "s4.2" column would read back
    // as -10.00.
    if (std::all_of(digits, digits + n, [](char c) { return c == '0'; })) negative = false;
    return true;
}

// The general path, needed for negative values. Digits are laid out as characters first and packed
// afterwards, because the complement runs from the last digit back. In "s4.2", -1.25 gives digits
// 125, complement 875 and sign digit 7, so the bytes are 78 75. A type that does not fit gives
// zero bytes of its BCD length.
std::string EncodeDecimalSlow(const ColumnType& type, std::string_view text)
{
    std::string out(static_cast<std::size_t>(std::max(0, type.BcdBytes())), '\0');
    if (!DecimalTypeFits(type)) return out;
    const bool isSigned = type.letter == 's';
    const int n = isSigned ? type.size - 1 : type.size;
    char nibbles[kMaxDigits + 1];
    char* digits = nibbles + (isSigned ? 1 : 0);
    bool negative = false;
    if (!Digits(text, n, type.scale, digits, negative)) std::memset(digits, '0', static_cast<std::size_t>(n));
    if (isSigned) {
        nibbles[0] = static_cast<char>('0' + (negative ? 7 : 8)); // sign digit k + 8: k = -1 or 0
        if (negative) Complement(digits, static_cast<std::size_t>(n));
    }
    // The sign nibble 8 is not a decimal digit: nibbles are taken as values.
    for (int i = 0; i < type.size; ++i) {
        // Even places go to the high half of a byte. With an odd size the last low half stays 0,
        // as with five digits in three bytes.
        const int v = nibbles[i] - '0';
        out[static_cast<std::size_t>(i / 2)] = static_cast<char>(out[static_cast<std::size_t>(i / 2)] | (i % 2 == 0 ? v << 4 : v));
    }
    return out;
}

// The wire must hold at least BcdBytes() bytes, as it is indexed without a check; Decode makes
// sure of that.
std::string DecodeDecimalSlow(const ColumnType& type, std::string_view wire)
{
    if (!DecimalTypeFits(type)) return {};
    const std::size_t n = static_cast<std::size_t>(type.size);
    char digits[kMaxDigits];
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = static_cast<unsigned char>(wire[i / 2]);
        digits[i] = static_cast<char>('0' + (i % 2 == 0 ? b >> 4 : b & 0x0F));
    }
    bool negative = false;
    if (type.letter == 's') {
        // The value is k units of the sign's place plus the other digits. A k of 1 arises when
        // Increment carries out of the nines: in "s4.2", 8999 is 9.99 and the next value, 9000,
        // reads as 10.00.
        const int k = digits[0] - '0' - 8;
        if (k >= 0) {
            digits[0] = static_cast<char>('0' + k);
        } else {
            negative = true;
            // Turns a negative k plus a positive tail into a minus and a magnitude. With a zero
            // tail the magnitude is -k in front, so 7000 in "s4.2" is -10.00. Otherwise the tail's
            // complement takes one from it: 7875 becomes 0125, hence -1.25.
            if (std::all_of(digits + 1, digits + n, [](char c) { return c == '0'; })) {
                digits[0] = static_cast<char>('0' - k);
            } else {
                digits[0] = static_cast<char>('0' - k - 1);
                Complement(digits + 1, n - 1);
            }
        }
    }
    // The integer part includes the sign's place, which holds an ordinary digit by now; a 0 there
    // goes with the leading zeros. If nothing is left, a single 0 is written before the point.
    const std::size_t intLen = n - static_cast<std::size_t>(type.scale);
    std::size_t first = 0;
    while (first < intLen && digits[first] == '0') ++first;
    std::string text;
    text.reserve(n + 3);
    if (negative) text.push_back('-');
    if (first == intLen) text.push_back('0');
    else text.append(digits + first, intLen - first);
    if (type.scale > 0) {
        text.push_back('.');
        text.append(digits + intLen, n - intLen);
    }
    return text;
}

// The same for the common case, a value not below zero, writing each digit the text has once
// (the market writes and reads several decimals an event); anything else goes the long way.
std::string EncodeDecimal(const ColumnType& type, std::string_view text)
{
    // A minus needs the complement, which this path does not do, and a text that is not decimal is
    // left to the slow path as well. Both leave before a byte is written.
    if (!DecimalTypeFits(type) || text.find('-') != std::string_view::npos) return EncodeDecimalSlow(type, text);
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i < text.size() && text[i] == '+') ++i;
    DecimalSpans d;
    if (!ScanDecimal(text, i, d)) return EncodeDecimalSlow(type, text);
    const auto [intBegin, intEnd, fracBegin, fracEnd] = d;
    // The bytes must start as zeros: `put` ORs half bytes in, so places the text does not fill are
    // already 0 and no place may be written twice.
    std::string out(static_cast<std::size_t>(type.BcdBytes()), '\0');
    const bool isSigned = type.letter == 's';
    const std::size_t offset = isSigned ? 1 : 0;
    const std::size_t n = static_cast<std::size_t>(type.size) - offset;
    const std::size_t intDigits = n - static_cast<std::size_t>(type.scale);
    auto put = [&out, offset](std::size_t digit, char c) {
        // The sign digit moves the others on by one place. "12.5" in "s6.2" fills places 2, 3 and
        // 4, counted from 0, behind the sign 8 and gives 80 12 50.
        const std::size_t k = digit + offset;
        const int v = c - '0';
        out[k / 2] = static_cast<char>(out[k / 2] | (k % 2 == 0 ? v << 4 : v));
    };
    if (isSigned) out[0] = static_cast<char>(0x80); // sign digit 8: not below zero
    // The integer digits, right-aligned, the lowest ones kept; the fraction's, cut to the scale.
    std::size_t at = intDigits;
    for (std::size_t k = intEnd; k-- > intBegin && at > 0;) put(--at, text[k]);
    at = intDigits;
    for (std::size_t k = fracBegin; k < fracEnd && at < n; ++k) put(at++, text[k]);
    return out;
}

std::string DecodeDecimal(const ColumnType& type, std::string_view wire)
{
    if (!DecimalTypeFits(type)) return {};
    const std::size_t n = static_cast<std::size_t>(type.size);
    auto nibble = [&wire](std::size_t i) {
        const unsigned char b = static_cast<unsigned char>(wire[i / 2]);
        return i % 2 == 0 ? b >> 4 : b & 0x0F;
    };
    // Below zero (or a sign digit of its own): the long way.
    if (type.letter == 's' && nibble(0) != 8) return DecodeDecimalSlow(type, wire);
    // Room for the longest result: 64 digits, a point, and the 0 written when there is no integer
    // digit. A minus needs no room, since negative values have left above.
    char text[kMaxDigits + 2];
    std::size_t len = 0;
    const std::size_t intLen = n - static_cast<std::size_t>(type.scale);
    std::size_t first = type.letter == 's' ? 1 : 0;
    while (first < intLen && nibble(first) == 0) ++first;
    if (first == intLen) text[len++] = '0';
    for (std::size_t i = first; i < intLen; ++i) text[len++] = static_cast<char>('0' + nibble(i));
    if (type.scale > 0) {
        text[len++] = '.';
        for (std::size_t i = intLen; i < n; ++i) text[len++] = static_cast<char>('0' + nibble(i));
    }
    return std::string(text, len);
}

// strtoll of a text that need not end in a zero: blanks first, a sign, the digits up to the first
// other character; beyond the range the nearest end of it; 0 when no digit comes.
long long ParseInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // The negative side reaches one further, as LLONG_MIN is -(LLONG_MAX + 1).
    const unsigned long long limit = negative ? static_cast<unsigned long long>(LLONG_MAX) + 1 : LLONG_MAX;
    unsigned long long v = 0;
    bool over = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const unsigned d = static_cast<unsigned>(text[i] - '0');
        // Tests v * 10 + d against the limit before computing it. For a positive number, v =
        // 922337203685477580 still takes a 7 but not an 8. Once over, the remaining digits are
        // just passed by.
        if (over || v > (limit - d) / 10) over = true;
        else v = v * 10 + d;
    }
    if (over) return negative ? LLONG_MIN : LLONG_MAX;
    // The negation is done unsigned, because for LLONG_MIN the magnitude 2^63 does not fit a
    // signed value.
    return negative ? static_cast<long long>(0 - v) : static_cast<long long>(v);
}

} // namespace

// For "d16.5" the result is 'd', 16 and 5, as atoi stops at the point. A missing number becomes 0,
// and an empty format gives the default type, 'c' of size 0.
ColumnType ParseFormat(std::string_view format)
{
    ColumnType t;
    if (format.empty()) return t;
    t.letter = format[0];
    std::string rest(format.substr(1));
    t.size = std::atoi(rest.c_str());
    const auto dot = rest.find('.');
    if (dot != std::string::npos) t.scale = std::atoi(rest.c_str() + dot + 1);
    return t;
}

std::u16string FromUtf8(std::string_view s)
{
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = c;
        // The lead byte tells how many bytes follow, and the mask keeps its value bits: E2 82 AC
        // has two more bytes and gives 0x20AC. When the text ends early, the bits read so far are
        // used.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra) cp = c & (0x3F >> extra);
        ++i;
        for (int k = 0; k < extra && i < s.size(); ++k, ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
        // Values beyond 0xFFFF take two units: 0x1F600 less 0x10000 is 0xF600, which splits into
        // D83D and DE00. Encode counts both towards the size of an 'o' column.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string ToUtf8(std::u16string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        // Joins the two units of a pair, so D83D DE00 becomes 0x1F600 and then four bytes. A first
        // half at the very end has no partner and is written by itself.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size()) cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::string Encode(const ColumnType& type, std::string_view text)
{
    std::string out;
    switch (type.letter) {
    case 'u':
    case 'i':
        // Numbers too wide for the column keep their low bytes: 70000 in two bytes is stored as
        // 4464.
        Put(out, static_cast<std::uint64_t>(ParseInteger(text)), type.size);
        break;
    case 'a':
        out.push_back(text.empty() ? ' ' : text[0]);
        break;
    case 'c':
    case 'w':
        // The size limits the text, not the closing zero, so a full column takes size + 1 bytes
        // and a shorter text fewer.
        out.assign(text.substr(0, static_cast<std::size_t>(type.size)));
        out.push_back('\0');
        break;
    case 'o': {
        std::u16string wide = FromUtf8(text);
        if (wide.size() > static_cast<std::size_t>(type.size)) wide.resize(static_cast<std::size_t>(type.size));
        // Two fixed bytes lead the units; Decode starts at offset 2 to pass them.
        out.push_back('\xFE');
        out.push_back('\xFF');
        for (char16_t u : wide) Put(out, u, 2);
        Put(out, 0, 2);
        break;
    }
    case 't': {
        // A blank time becomes eight zero bytes, which Decode turns back into an empty text.
        const bool empty = text.find_first_not_of(" ") == std::string_view::npos;
        const auto p = empty ? std::array<int, 7>{} : TimeParts(text);
        Put(out, static_cast<std::uint64_t>(p[0]), 2);
        for (int i = 1; i < 7; ++i) out.push_back(static_cast<char>(p[static_cast<std::size_t>(i)]));
        break;
    }
    case 'd':
    case 's':
        out = EncodeDecimal(type, text);
        break;
    default:
        break;
    }
    return out;
}

std::string Decode(const ColumnType& type, std::string_view wire)
{
    switch (type.letter) {
    case 'u':
        return std::to_string(Get(wire, type.size));
    case 'i': {
        const std::uint64_t v = Get(wire, type.size);
        const int bits = 8 * type.size;
        // The two bytes FE FF read as 65534; the top bit is set, so 65536 is taken off and -2
        // remains.
        const std::int64_t s = (v >> (bits - 1)) ? static_cast<std::int64_t>(v) - (std::int64_t{1} << bits)
                                                 : static_cast<std::int64_t>(v);
        return std::to_string(s);
    }
    case 'a':
        return wire.empty() ? std::string() : std::string(1, wire[0]);
    case 'c':
    case 'w':
        return std::string(wire.substr(0, wire.find('\0')));
    case 'o': {
        std::u16string wide;
        // Ends at the zero unit Encode appends or, without one, at the last whole unit.
        for (std::size_t i = 2; i + 1 < wire.size(); i += 2) {
            const char16_t u = static_cast<char16_t>(Get(wire.substr(i), 2));
            if (!u) break;
            wide.push_back(u);
        }
        return ToUtf8(wide);
    }
    case 't': {
        const auto p = TimeOfWire(wire);
        if (std::all_of(p.begin(), p.end(), [](int v) { return v == 0; })) return {};
        // "YYYY/MM/DD hh:mm:ss.cc", written digit by digit: the market reads many a second.
        std::string text = "0000/00/00 00:00:00.00";
        // `end` is the index of a field's last digit, and digits are filled in from there to the
        // left. After the year the fields end at 6, 9, 12, 15, 18 and 21, which is 3 + 3 * i.
        auto put = [&text](std::size_t end, int v, int width) {
            for (int i = 0; i < width; ++i, v /= 10) text[end - static_cast<std::size_t>(i)] = static_cast<char>('0' + v % 10);
        };
        put(3, p[0] % 10000, 4);
        for (std::size_t i = 1; i < p.size(); ++i) put(3 + 3 * i, p[i] % 100, 2);
        return text;
    }
    case 'd':
    case 's':
        // The decimal readers index the wire unchecked, so a short one has to be turned away here.
        return static_cast<int>(wire.size()) >= type.BcdBytes() ? DecodeDecimal(type, wire) : std::string();
    default:
        return {};
    }
}

int CompareToBound(const ColumnType& type, std::string_view wire, std::string_view bound)
{
    switch (type.letter) {
    case 'u':
    case 'i': {
        const std::int64_t row = std::strtoll(Decode(type, wire).c_str(), nullptr, 10);
        const std::int64_t b = std::strtoll(std::string(bound).c_str(), nullptr, 10);
        return row < b ? -1 : row > b ? 1 : 0;
    }
    case 'd':
    case 's': {
        // Comparing bytes works because digits go highest first and sign digit 8 sorts after 7: in
        // "s4.2", -1.25 is 78 75 and 1.25 is 81 25. Digits of the bound beyond the scale are cut
        // before the comparison.
        const std::string b = EncodeDecimal(type, bound);
        const int c = std::memcmp(wire.data(), b.data(), std::min(wire.size(), b.size()));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    case 't': {
        // Arrays compare part by part from the year on. A bound of "2024/05/01" has zeros for the
        // time and so stands at the very start of that day.
        const auto row = TimeOfWire(wire);
        const auto b = TimeParts(bound);
        return row < b ? -1 : row > b ? 1 : 0;
    }
    case 'o':
        return Decode(type, wire).compare(bound) < 0 ? -1 : Decode(type, wire).compare(bound) > 0 ? 1 : 0;
    case 'a':
    case 'c':
    case 'w':
    default: {
        const std::string_view text = wire.substr(0, std::min(wire.find('\0'), wire.size()));
        const int c = text.compare(bound);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    }
}

bool Increment(const ColumnType& type, std::string& wire)
{
    switch (type.letter) {
    case 'u':
    case 'i': {
        if (type.size > 0 && type.size < 8) {
            // Fewer than eight bytes hold a value well inside the range: one more, in place.
            std::int64_t v = static_cast<std::int64_t>(Get(wire, type.size));
            const int bits = 8 * type.size;
            if (type.letter == 'i' && (v >> (bits - 1)) & 1) v -= std::int64_t{1} << bits;
            std::string out;
            // Put drops the carry out of the top byte, so FF FF becomes 00 00 and the call still
            // returns true.
            Put(out, static_cast<std::uint64_t>(v + 1), type.size);
            wire = std::move(out);
            return true;
        }
        std::string text = std::to_string(std::strtoll(Decode(type, wire).c_str(), nullptr, 10) + 1);
        wire = Encode(type, text);
        return true;
    }
    case 'd':
    case 's': {
        // Add one to the last digit with carry; in ten's complement the sign digit takes the carry.
        for (int i = type.size - 1; i >= 0; --i) {
            auto& byte = reinterpret_cast<unsigned char&>(wire[static_cast<std::size_t>(i / 2)]);
            const bool high = i % 2 == 0;
            int d = high ? byte >> 4 : byte & 0x0F;
            const int limit = (type.letter == 's' && i == 0) ? 15 : 9;
            d = d == limit ? 0 : d + 1;
            byte = static_cast<unsigned char>(high ? (byte & 0x0F) | (d << 4) : (byte & 0xF0) | d);
            if (d != 0) break;
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace vorna::sim::ds
