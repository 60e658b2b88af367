/*
 * Decimal numbers are kept as packed nibbles, most significant digit first, and worked on here as
 * exact scaled integers. An operation checks the formats, loads its operands into a sign,
 * magnitude and scale, computes there, then rescales, rounds and stores. Signed formats hold the
 * value plus 8 * 10^(n-1), so with three digits -1 is stored as 799, 0 as 800 and 1 as 801.
 * Operands are fully decoded before the result is written, so arithmetic may write over its own
 * input. Arithmetic rounds ties away from zero, while conversion and text round them upward.
 */
#include "BcdNumber.h"

#include "DecimalDigits.h"

#include <cmath>
#include <cstring>
#include <limits>

using vorna::detail::Dec;

namespace {

enum class Rounding {
    // With no decimals kept, 2.5 becomes 3 and -2.5 becomes -3.
    Magnitude, // half up on the magnitude: ties away from zero (arithmetic)
    // With no decimals kept, 2.5 becomes 3 but -2.5 becomes -2.
    Signed,    // half up on the signed value: ties towards positive infinity (conversion, text)
};

// An exact value: (neg ? -1 : 1) * mag * 10^-scale. A zero is never negative.
struct Num {
    Dec mag;
    bool neg = false;
    std::int64_t scale = 0;
};

// An even index is the high half of its byte, so index 0 is the leading digit, which also carries
// the sign in signed formats.
unsigned Nibble(const std::uint8_t* bytes, unsigned index)
{
    std::uint8_t b = bytes[index / 2];
    return (index % 2 == 0) ? (b >> 4) : (b & 0x0Fu);
}

// Replaces one half of a byte and keeps the other. Only the low four bits of digit are used, and
// index is not checked against any format.
void PutNibble(std::uint8_t* bytes, unsigned index, unsigned digit)
{
    std::uint8_t& b = bytes[index / 2];
    digit &= 0x0Fu;
    if (index % 2 == 0)
        b = static_cast<std::uint8_t>((b & 0x0Fu) | (digit << 4));
    else
        b = static_cast<std::uint8_t>((b & 0xF0u) | digit);
}

// The stored digit string of n digits read as one integer (a nibble above 9 carries on).
Dec RawDigits(const std::uint8_t* bytes, unsigned n)
{
    // The scratch holds the lowest digit at position 0, the reverse of the stored order. A leading
    // nibble of 15 becomes 5 with a carry of 1, so the three stored digits F99 read as 1599; the
    // extra position at n receives that last carry.
    Dec s;
    unsigned carry = 0;
    for (unsigned p = 0; p < n; ++p) {
        unsigned v = Nibble(bytes, n - 1 - p) + carry;
        s.d[p] = static_cast<std::uint8_t>(v % 10);
        carry = v / 10;
    }
    s.d[n] = static_cast<std::uint8_t>(carry);
    s.len = static_cast<int>(n) + 1;
    s.Trim();
    return s;
}

// 8 * 10^(n-1): the offset of a signed format's stored digits.
Dec SignOffset(unsigned n)
{
    Dec off;
    off.d[n - 1] = 8;
    off.len = static_cast<int>(n);
    return off;
}

// Decodes a stored value into sign and magnitude by removing the sign offset: 799 in a signed
// three-digit format lies below 800 and gives -1. With asUnsigned the raw digits are taken as the
// magnitude even when the format is signed.
Num Load(const std::uint8_t* bytes, BcdFormat format, bool asUnsigned = false)
{
    const unsigned n = BcdFormatDigits(format);
    Num v;
    v.scale = BcdFormatDecimals(format);
    Dec s = RawDigits(bytes, n);
    if (asUnsigned || !BcdFormatSigned(format)) {
        v.mag = s;
        return v;
    }
    Dec off = SignOffset(n);
    if (Dec::Compare(s, off) >= 0) {
        Dec::Sub(s, off, v.mag);
    } else {
        Dec::Sub(off, s, v.mag);
        v.neg = true;
    }
    return v;
}

// Writes v (already at the format's scale) into the format; R_OVERFLOW when it does not fit, and
// then dst is untouched.
Result Store(std::uint8_t* dst, BcdFormat format, const Num& v, bool asUnsigned = false)
{
    const unsigned n = BcdFormatDigits(format);
    Dec s;
    // The unsigned range is 0 to 10^n - 1. A negative value is refused unless its magnitude is
    // zero.
    if (asUnsigned || !BcdFormatSigned(format)) {
        if (v.neg && !v.mag.IsZero()) return R_OVERFLOW;
        if (v.mag.len > static_cast<int>(n)) return R_OVERFLOW;
        s = v.mag;
    } else {
        // The signed range is lopsided: three digits hold -800 to 799. That is why the negative
        // test allows a magnitude equal to the offset and the other one does not.
        Dec off = SignOffset(n);
        if (v.neg && !v.mag.IsZero()) {
            if (Dec::Compare(v.mag, off) > 0) return R_OVERFLOW;
            Dec::Sub(off, v.mag, s);
        } else {
            if (Dec::Compare(v.mag, off) >= 0) return R_OVERFLOW;
            Dec::Add(off, v.mag, s);
        }
    }
    // The clearing also zeroes the unused last nibble of an odd digit count. BcdIsZero,
    // BcdValidate and the byte comparison in BcdCompare depend on it.
    std::memset(dst, 0, BcdByteCount(format));
    // Digit index 0 may hold up to 15 (the sign digit k + 8).
    for (unsigned i = 1; i < n; ++i) PutNibble(dst, i, s.At(static_cast<int>(n - 1 - i)));
    // Folds the carry position back into the leading nibble: 799 plus the offset 800 is 1599,
    // whose top two digits 1 and 5 are written as 15. This undoes the carry made by RawDigits.
    PutNibble(dst, 0, s.At(static_cast<int>(n - 1)) + 10u * s.At(static_cast<int>(n)));
    return R_SUCCESS;
}

// Brings v to the target scale, rounding on the first dropped digit. False when the value grows
// beyond the scratch (it then fits no format).
bool Rescale(Num& v, std::int64_t target, Rounding mode)
{
    // Zero is the same at every scale, so it is settled before the distance check, which could
    // otherwise reject it.
    if (v.mag.IsZero()) {
        v.neg = false;
        v.scale = target;
        return true;
    }
    if (target >= v.scale) {
        std::int64_t k = target - v.scale;
        if (k > vorna::detail::kDecCapacity) return false;
        if (!Dec::ShiftLeft(v.mag, static_cast<int>(k))) return false;
        v.scale = target;
        return true;
    }
    // The distance is capped before it is narrowed to int. Dropping one place more than the
    // scratch holds already leaves zero with a first dropped digit of zero, so a larger distance
    // would give the same result.
    std::int64_t k64 = v.scale - target;
    int k = k64 > vorna::detail::kDecCapacity + 1 ? vorna::detail::kDecCapacity + 1 : static_cast<int>(k64);
    unsigned first = 0;
    bool rest = false;
    Dec::DropLow(v.mag, k, first, rest);
    bool up;
    if (mode == Rounding::Magnitude || !v.neg)
        up = first >= 5;
    else // the value is -m: floor(x + 1/2) rounds the magnitude up only past the half
        up = first > 5 || (first == 5 && rest);
    if (up && !Dec::AddOne(v.mag)) return false;
    v.scale = target;
    // A small negative value can round to nothing, as -0.004 does at two decimals; clearing the
    // sign keeps zero from being negative.
    if (v.mag.IsZero()) v.neg = false;
    return true;
}

// Aligns a and b on the larger scale.
bool Align(Num& a, Num& b)
{
    // Taking the larger scale means values are only extended with zeros, so no digit is dropped
    // and the rounding mode passed here has no effect.
    std::int64_t s = a.scale > b.scale ? a.scale : b.scale;
    return Rescale(a, s, Rounding::Magnitude) && Rescale(b, s, Rounding::Magnitude);
}

// Exact signed sum of two aligned values.
bool SignedSum(const Num& a, const Num& b, Num& r)
{
    r.scale = a.scale;
    // Equal signs add the magnitudes. Otherwise the smaller magnitude is taken from the larger,
    // whose sign wins, so the subtraction never goes below zero.
    if (a.neg == b.neg) {
        r.neg = a.neg;
        if (!Dec::Add(a.mag, b.mag, r.mag)) return false;
    } else if (Dec::Compare(a.mag, b.mag) >= 0) {
        r.neg = a.neg;
        Dec::Sub(a.mag, b.mag, r.mag);
    } else {
        r.neg = b.neg;
        Dec::Sub(b.mag, a.mag, r.mag);
    }
    if (r.mag.IsZero()) r.neg = false;
    return true;
}

// The common last step of arithmetic, conversion and text input. It changes v, and dst is written
// only if both the rescaling and the range check succeed.
Result Finish(std::uint8_t* dst, BcdFormat format, Num& v, Rounding mode, bool asUnsigned = false)
{
    if (!Rescale(v, BcdFormatDecimals(format), mode)) return R_OVERFLOW;
    return Store(dst, format, v, asUnsigned);
}

bool FormatsOk(BcdFormat a, BcdFormat b, BcdFormat c) { return BcdFormatIsValid(a) && BcdFormatIsValid(b) && BcdFormatIsValid(c); }

enum class Op { Add, Sub, Mul, Div };

// Computes exactly, or one digit beyond the result for a division, and rounds once in Finish. With
// magnitudes set, both operands and the result are treated as unsigned digits whatever their
// formats say. On every failure the result bytes are left as they were.
Result Arithmetic(Op op, bool magnitudes, std::uint8_t* result, BcdFormat fr, const std::uint8_t* a, BcdFormat fa,
                  const std::uint8_t* b, BcdFormat fb)
{
    if (!FormatsOk(fr, fa, fb)) return R_BAD_VALUE;
    Num x = Load(a, fa, magnitudes);
    Num y = Load(b, fb, magnitudes);
    Num r;
    switch (op) {
    case Op::Sub:
        if (magnitudes) {
            if (!Align(x, y)) return R_OVERFLOW;
            if (Dec::Compare(x.mag, y.mag) < 0) return R_OVERFLOW; // borrow out of the first digit
            Dec::Sub(x.mag, y.mag, r.mag);
            r.scale = x.scale;
            break;
        }
        // Subtraction becomes addition of the negated operand. A zero keeps its plus sign, since a
        // zero is never negative here.
        if (!y.mag.IsZero()) y.neg = !y.neg;
        [[fallthrough]];
    case Op::Add:
        if (!Align(x, y) || !SignedSum(x, y, r)) return R_OVERFLOW;
        break;
    case Op::Mul:
        // The scales add up as the magnitudes multiply: 1.5 * 0.25 is 15 * 25 = 375 at scale 3,
        // which is 0.375.
        if (!Dec::Mul(x.mag, y.mag, r.mag)) return R_OVERFLOW;
        r.scale = x.scale + y.scale;
        r.neg = (x.neg != y.neg) && !r.mag.IsZero();
        break;
    case Op::Div: {
        // Division by zero is reported as an overflow, not as a bad value.
        if (y.mag.IsZero()) return R_OVERFLOW;
        // Quotient truncated one place below the result's last place; that digit rounds.
        std::int64_t target = static_cast<std::int64_t>(BcdFormatDecimals(fr)) + 1;
        // The dividend is shifted so that the integer quotient comes out at the target scale. For
        // 2 / 3 with two result decimals the target is 3 and e is 3, so 2000 / 3 = 666 at scale 3,
        // which Finish rounds to 0.67.
        std::int64_t e = target + y.scale - x.scale;
        Dec num = x.mag;
        if (e >= 0) {
            if (!Dec::ShiftLeft(num, static_cast<int>(e))) return R_OVERFLOW;
        } else {
            // Cutting the dividend's low digits before dividing gives the same truncated quotient
            // as cutting afterwards. The lost remainder does not matter either, because rounding
            // by magnitude looks only at the first dropped digit.
            unsigned first = 0;
            bool rest = false;
            Dec::DropLow(num, static_cast<int>(-e), first, rest);
        }
        Dec::DivMod(num, y.mag, r.mag);
        r.scale = target;
        r.neg = (x.neg != y.neg) && !r.mag.IsZero();
        break;
    }
    }
    return Finish(result, fr, r, Rounding::Magnitude, magnitudes);
}

// Accepts an optional leading minus, digits and at most one point; a plus sign, a blank or an
// exponent gives R_BAD_VALUE. Text without digits reads as zero. Surplus decimals are rounded with
// ties upward, so at two decimals "1.005" gives 1.01 and "-1.005" gives -1.00.
template <typename Char>
Result FromTextImpl(std::uint8_t* dst, BcdFormat format, const Char* text)
{
    if (!BcdFormatIsValid(format) || !text) return R_BAD_VALUE;
    Num v;
    const Char* p = text;
    if (*p == Char('-')) {
        v.neg = true;
        ++p;
    }
    // Digits in reading order, most significant first, then reversed into the scratch.
    std::uint8_t digits[BCD_MAX_DIGITS];
    int count = 0;
    bool point = false;
    int decimals = 0;
    for (; *p; ++p) {
        Char c = *p;
        if (c == Char('.')) {
            if (point) return R_BAD_VALUE;
            point = true;
        } else if (c >= Char('0') && c <= Char('9')) {
            // Leading zeros and decimals count towards this limit too, whatever the target format
            // could hold.
            if (count + 1 >= static_cast<int>(BCD_MAX_DIGITS)) return R_OVERFLOW; // the 64th digit
            digits[count++] = static_cast<std::uint8_t>(c - Char('0'));
            if (point) ++decimals;
        } else {
            return R_BAD_VALUE;
        }
    }
    for (int i = 0; i < count; ++i) v.mag.d[i] = digits[count - 1 - i];
    v.mag.len = count;
    v.mag.Trim();
    if (v.mag.IsZero()) v.neg = false; // "-0" is a positive zero
    v.scale = decimals;
    return Finish(dst, format, v, Rounding::Signed);
}

// Bounded text writer.
struct Writer {
    char* out;
    std::size_t cap; // characters that may be written (NUL excluded)
    std::size_t pos = 0;
    void Put(char c)
    {
        // Characters past the capacity are dropped, so pos never exceeds cap and the byte kept
        // back for the NUL is still free at the end.
        if (pos < cap) out[pos++] = c;
    }
};

constexpr unsigned kExactPowers = 22; // 10^22 is the largest power of ten a double holds exactly

// Powers past the table come from std::pow and may be inexact. BcdFromDouble uses those only for
// its range test, not for the digits.
double ExactPowerOfTen(unsigned s)
{
    static const double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (s < sizeof(kPowers) / sizeof(kPowers[0])) return kPowers[s];
    return std::pow(10.0, static_cast<double>(s));
}

} // namespace

// Selects a digit by its power of ten: with five digits and two decimals, power 0 is index 2 and
// power -2 is index 4. A power outside the format gives 0. Signed formats return the stored digits
// with the offset still in them, so -1 in three digits reads 7, 9, 9.
unsigned BcdGetDigit(const std::uint8_t* value, BcdFormat format, int power)
{
    if (!BcdFormatIsValid(format)) return 0;
    std::int64_t index = static_cast<std::int64_t>(BcdFormatDigits(format)) - BcdFormatDecimals(format) - 1 - power;
    if (index < 0 || index >= BcdFormatDigits(format)) return 0;
    return Nibble(value, static_cast<unsigned>(index));
}

void BcdSetDigit(std::uint8_t* bytes, unsigned index, unsigned digit) { PutNibble(bytes, index, digit); }

// Returns the number of bytes copied, or 0 for an invalid format with dst untouched. The two areas
// may overlap.
std::size_t BcdCopy(std::uint8_t* dst, const std::uint8_t* src, BcdFormat format)
{
    if (!BcdFormatIsValid(format)) return 0;
    std::size_t n = BcdByteCount(format);
    std::memmove(dst, src, n);
    return n;
}

Result BcdSetZero(std::uint8_t* dst, BcdFormat format)
{
    if (!BcdFormatIsValid(format)) return R_BAD_VALUE;
    std::memset(dst, 0, BcdByteCount(format));
    // A signed zero is the bare offset, whose leading digit is 8.
    if (BcdFormatSigned(format)) dst[0] = 0x80;
    return R_SUCCESS;
}

// Sets all bytes to zero, which is the value zero only in an unsigned format. In a signed one it
// is the lowest value, -800 for three digits; use BcdSetZero for a numeric zero.
Result BcdClear(std::uint8_t* dst, BcdFormat format)
{
    if (!BcdFormatIsValid(format)) return R_BAD_VALUE;
    std::memset(dst, 0, BcdByteCount(format));
    return R_SUCCESS;
}

bool BcdIsZero(const std::uint8_t* value, BcdFormat format)
{
    if (!BcdFormatIsValid(format)) return false;
    std::size_t n = BcdByteCount(format);
    if (value[0] != (BcdFormatSigned(format) ? 0x80 : 0x00)) return false;
    for (std::size_t i = 1; i < n; ++i)
        if (value[i] != 0) return false;
    return true;
}

Result BcdSetMax(std::uint8_t* dst, BcdFormat format)
{
    if (!BcdFormatIsValid(format)) return R_BAD_VALUE;
    const unsigned n = BcdFormatDigits(format);
    std::memset(dst, 0, BcdByteCount(format));
    for (unsigned i = 0; i < n; ++i) PutNibble(dst, i, 9);
    // The largest leading digit of a signed value is 7, so three digits give F99, which is 799.
    if (BcdFormatSigned(format)) PutNibble(dst, 0, 0xF); // 7 + 8
    return R_SUCCESS;
}

Result BcdValidate(const std::uint8_t* value, BcdFormat format)
{
    if (!BcdFormatIsValid(format)) return R_BAD_VALUE;
    const unsigned n = BcdFormatDigits(format);
    // The leading nibble of a signed format may be anything from 0 to 15, as it holds the sign
    // offset, so checking starts after it.
    for (unsigned i = BcdFormatSigned(format) ? 1 : 0; i < n; ++i)
        if (Nibble(value, i) > 9) return R_BAD_VALUE;
    if (n % 2 != 0 && Nibble(value, n) != 0) return R_BAD_VALUE;
    return R_SUCCESS;
}

Result BcdConvert(std::uint8_t* dst, BcdFormat dstFormat, const std::uint8_t* src, BcdFormat srcFormat, int shift)
{
    if (!BcdFormatIsValid(dstFormat) || !BcdFormatIsValid(srcFormat)) return R_BAD_VALUE;
    // With equal formats the bytes are copied undecoded, so malformed nibbles pass through
    // unchanged and no range check takes place.
    if (dstFormat == srcFormat && shift == 0) {
        std::memmove(dst, src, BcdByteCount(dstFormat));
        return R_SUCCESS;
    }
    Num v = Load(src, srcFormat);
    // Lowering the scale multiplies by 10^shift: 123 with shift 2 becomes 12300, and with shift -2
    // it becomes 1.23.
    v.scale -= shift;
    return Finish(dst, dstFormat, v, Rounding::Signed);
}

Result BcdFromText(std::uint8_t* dst, BcdFormat format, const char* text) { return FromTextImpl(dst, format, text); }

Result BcdFromTextW(std::uint8_t* dst, BcdFormat format, const char16_t* text)
{
    return FromTextImpl(dst, format, text);
}

// Writes the value as text and returns a pointer to the closing NUL. Negative decimals mean the
// format's own count; fewer decimals round with ties upward, more append zeros. Text that does not
// fit is cut off but still terminated, an invalid format gives an empty text, and a size of 0
// writes nothing.
char* BcdToText(char* out, std::size_t outSize, const std::uint8_t* value, BcdFormat format, int decimals,
                bool forcePoint)
{
    if (outSize == 0) return out;
    Writer w{out, outSize - 1};
    if (BcdFormatIsValid(format)) {
        const std::int64_t own = BcdFormatDecimals(format);
        const std::int64_t dec = decimals < 0 ? own : decimals;
        Num v = Load(value, format);
        std::int64_t zeros = 0; // appended after the stored decimals
        if (dec < own)
            Rescale(v, dec, Rounding::Signed); // only shrinks: cannot fail
        else
            zeros = dec - own;
        if (v.neg) w.Put('-');
        const int scale = static_cast<int>(v.scale);
        int top = v.mag.len - 1;
        // For 0.05 the magnitude is 5 at scale 2, so top is raised from 0 to 2; position 2 prints
        // the zero before the point and positions 1 and 0 print "05".
        if (top < scale) top = scale; // at least one integer digit
        for (int p = top; p >= scale; --p) w.Put(static_cast<char>('0' + v.mag.At(p)));
        if (dec > 0 || forcePoint) w.Put('.');
        for (int p = scale - 1; p >= 0 && w.pos < w.cap; --p) w.Put(static_cast<char>('0' + v.mag.At(p)));
        for (std::int64_t i = 0; i < zeros && w.pos < w.cap; ++i) w.Put('0');
    }
    out[w.pos] = '\0';
    return out + w.pos;
}

std::string BcdToString(const std::uint8_t* value, BcdFormat format, int decimals, bool forcePoint)
{
    // The cap bounds the allocation, since the buffer grows with the number of decimals asked for.
    if (decimals > 4096) decimals = 4096;
    std::string s(BCD_TEXT_SIZE + (decimals > 0 ? static_cast<std::size_t>(decimals) : 0), '\0');
    char* end = BcdToText(s.data(), s.size(), value, format, decimals, forcePoint);
    s.resize(static_cast<std::size_t>(end - s.data()));
    return s;
}

Result BcdToDouble(double* out, const std::uint8_t* value, BcdFormat format)
{
    if (!BcdFormatIsValid(format)) {
        *out = 0;
        return R_BAD_VALUE;
    }
    Num v = Load(value, format);
    // From the last place upward, the last place's power as 1 divided by 10 s times.
    double power = 1.0;
    for (unsigned i = 0; i < BcdFormatDecimals(format); ++i) power /= 10.0;
    double sum = 0;
    // Digits are added from the smallest place upward with a stepped power. The steps round in
    // binary, so another order or a table of powers could change the last bits of the result.
    for (int p = 0; p < v.mag.len; ++p) {
        sum += v.mag.At(p) * power;
        power *= 10.0;
    }
    *out = v.neg ? -sum : sum;
    return R_SUCCESS;
}

// Converts a double with ties rounded away from zero on the magnitude, so -2.5 without decimals
// gives -3 where the text "-2.5" gives -2. Infinities and NaN give R_OVERFLOW, as does a negative
// value in an unsigned format unless it rounds to zero.
Result BcdFromDouble(std::uint8_t* dst, BcdFormat format, double value)
{
    if (!BcdFormatIsValid(format)) return R_BAD_VALUE;
    if (!std::isfinite(value)) return R_OVERFLOW;
    Num v;
    v.neg = value < 0;
    const unsigned s = BcdFormatDecimals(format);
    const double magnitude = std::fabs(value);
    double x = magnitude * ExactPowerOfTen(s);
    // Rejecting huge values here also bounds the doubling loops below.
    if (!std::isfinite(x) || x >= 1e70) return R_OVERFLOW;
    if (s <= kExactPowers) {
        // x is exactly m * 2^e with an integer m below 2^53: round half up to an integer exactly.
        int exp2 = 0;
        const double frac = std::frexp(x, &exp2);
        const auto m = static_cast<std::uint64_t>(std::ldexp(frac, 53));
        const int e = exp2 - 53;
        if (e >= 0) {
            v.mag = Dec::FromUint(m);
            // Each pass doubles the magnitude in place, so Dec::Add has to accept the same object
            // as both inputs and output.
            for (int i = 0; i < e; ++i)
                if (!Dec::Add(v.mag, v.mag, v.mag)) return R_OVERFLOW;
        } else {
            // The low k bits of m are the fraction, and the highest of them decides the rounding.
            // For 2.5, k is 51: m >> 51 is 2 and bit 50 is set, so the result is 3. The guards on
            // k are needed because shifting a 64-bit value by 64 or more is undefined.
            const int k = -e;
            const std::uint64_t whole = k >= 64 ? 0 : (m >> k);
            const bool half = k <= 64 && ((m >> (k - 1)) & 1u);
            v.mag = Dec::FromUint(whole);
            if (half && !Dec::AddOne(v.mag)) return R_OVERFLOW;
        }
    } else {
        // 10^s is no longer exact in a double: scale the double's exact value instead.
        int exp2 = 0;
        const double frac = std::frexp(magnitude, &exp2);
        v.mag = Dec::FromUint(static_cast<std::uint64_t>(std::ldexp(frac, 53)));
        if (!Dec::ShiftLeft(v.mag, static_cast<int>(s))) return R_OVERFLOW;
        const int e = exp2 - 53;
        for (int i = 0; i < e; ++i)
            if (!Dec::Add(v.mag, v.mag, v.mag)) return R_OVERFLOW;
        if (e < 0) {
            // All halvings but the last discard their remainder; the last remainder is the bit
            // worth one half. Dividing 10 by 4 goes 10, 5, then 2 with remainder 1, which rounds
            // to 3.
            for (int i = 0; i < -e - 1 && !v.mag.IsZero(); ++i) Dec::Halve(v.mag);
            if (Dec::Halve(v.mag) != 0 && !Dec::AddOne(v.mag)) return R_OVERFLOW;
        }
    }
    if (v.mag.IsZero()) v.neg = false;
    v.scale = BcdFormatDecimals(format);
    return Store(dst, format, v);
}

// Returns -1, 0 or 1 by numeric value, also across different formats. An invalid format gives 0 as
// well, so the result alone does not tell it from equality.
int BcdCompare(const std::uint8_t* a, BcdFormat formatA, const std::uint8_t* b, BcdFormat formatB)
{
    if (!BcdFormatIsValid(formatA) || !BcdFormatIsValid(formatB)) return 0;
    if (formatA == formatB) {
        // Bytes sort like the numbers because the leading digit comes first and the offset places
        // negatives below zero: 799, 800, 801 stand for -1, 0, 1.
        int c = std::memcmp(a, b, BcdByteCount(formatA));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    Num x = Load(a, formatA);
    Num y = Load(b, formatB);
    Align(x, y); // both within 64 digits and 64 decimals: always fits the scratch
    if (x.neg != y.neg) return x.neg ? -1 : 1;
    int c = Dec::Compare(x.mag, y.mag);
    // Between two negatives the larger magnitude is the smaller number.
    return x.neg ? -c : c;
}

Result BcdAdd(std::uint8_t* result, BcdFormat formatR, const std::uint8_t* a, BcdFormat formatA,
              const std::uint8_t* b, BcdFormat formatB)
{
    return Arithmetic(Op::Add, false, result, formatR, a, formatA, b, formatB);
}

Result BcdSub(std::uint8_t* result, BcdFormat formatR, const std::uint8_t* a, BcdFormat formatA,
              const std::uint8_t* b, BcdFormat formatB)
{
    return Arithmetic(Op::Sub, false, result, formatR, a, formatA, b, formatB);
}

Result BcdMul(std::uint8_t* result, BcdFormat formatR, const std::uint8_t* a, BcdFormat formatA,
              const std::uint8_t* b, BcdFormat formatB)
{
    return Arithmetic(Op::Mul, false, result, formatR, a, formatA, b, formatB);
}

Result BcdDiv(std::uint8_t* result, BcdFormat formatR, const std::uint8_t* a, BcdFormat formatA,
              const std::uint8_t* b, BcdFormat formatB)
{
    return Arithmetic(Op::Div, false, result, formatR, a, formatA, b, formatB);
}

Result BcdAddMagnitude(std::uint8_t* result, BcdFormat formatR, const std::uint8_t* a, BcdFormat formatA,
                       const std::uint8_t* b, BcdFormat formatB)
{
    return Arithmetic(Op::Add, true, result, formatR, a, formatA, b, formatB);
}

Result BcdSubMagnitude(std::uint8_t* result, BcdFormat formatR, const std::uint8_t* a, BcdFormat formatA,
                       const std::uint8_t* b, BcdFormat formatB)
{
    return Arithmetic(Op::Sub, true, result, formatR, a, formatA, b, formatB);
}

Result BcdMulMagnitude(std::uint8_t* result, BcdFormat formatR, const std::uint8_t* a, BcdFormat formatA,
                       const std::uint8_t* b, BcdFormat formatB)
{
    return Arithmetic(Op::Mul, true, result, formatR, a, formatA, b, formatB);
}

Result BcdDivMagnitude(std::uint8_t* result, BcdFormat formatR, const std::uint8_t* a, BcdFormat formatA,
                       const std::uint8_t* b, BcdFormat formatB)
{
    return Arithmetic(Op::Div, true, result, formatR, a, formatA, b, formatB);
}

// Turns a signed value into its unsigned magnitude in place and returns 1 if it was negative: 799
// becomes 001 and returns 1, 805 becomes 005 and returns 0. The magnitude always fits, being at
// most 8 * 10^(n-1). A digit count out of range returns 0 and changes nothing.
int BcdMakePositive(std::uint8_t* value, unsigned digits)
{
    if (digits < 1 || digits > BCD_MAX_DIGITS) return 0;
    const BcdFormat signedFormat = BcdMakeFormat(digits, 0, true);
    Num v = Load(value, signedFormat);
    const bool wasNegative = v.neg;
    v.neg = false;
    Store(value, BcdMakeFormat(digits, 0, false), v);
    return wasNegative ? 1 : 0;
}

// Turns an unsigned magnitude into a signed positive value by adding 8 to its leading digit, so
// 123 becomes 923. A leading digit of 8 or 9 has no room for the offset and gives R_OVERFLOW.
Result BcdSetSignPositive(std::uint8_t* magnitude)
{
    if ((magnitude[0] >> 4) >= 8) return R_OVERFLOW;
    magnitude[0] = static_cast<std::uint8_t>(magnitude[0] + 0x80);
    return R_SUCCESS;
}

// Takes an unsigned magnitude and leaves its negative in signed form: 001 becomes 799 and 000
// becomes 800. In three digits a magnitude above 800 gives R_OVERFLOW and stays as it was.
Result BcdNegate(std::uint8_t* magnitude, unsigned digits)
{
    if (digits < 1 || digits > BCD_MAX_DIGITS) return R_BAD_VALUE;
    Num v = Load(magnitude, BcdMakeFormat(digits, 0, false));
    v.neg = !v.mag.IsZero();
    return Store(magnitude, BcdMakeFormat(digits, 0, true), v);
}

// Flips the sign within one format. The lowest signed value has no positive partner, so -800 in
// three digits gives R_OVERFLOW; in an unsigned format only zero can be negated.
Result BcdNegateChecked(std::uint8_t* value, BcdFormat format)
{
    if (!BcdFormatIsValid(format)) return R_BAD_VALUE;
    if (!BcdFormatSigned(format)) return BcdIsZero(value, format) ? R_SUCCESS : R_OVERFLOW;
    Num v = Load(value, format);
    if (!v.mag.IsZero()) v.neg = !v.neg;
    return Store(value, format, v);
}

// Clears the price's last 5 - frac stored digits, rounding the magnitude up if any of them was
// nonzero, unless noRoundUp is set. With frac 2 the digits 1234001 become 1235000, or 1234000 with
// noRoundUp. The sign is kept, so a negative price rounds away from zero. A frac of -1, or 5 and
// above, leaves the price unchanged.
Result RoundToIssuePrecision(std::uint8_t* price, int frac, bool noRoundUp)
{
    if (frac == -1 || frac >= 5) return R_SUCCESS;
    if (frac < -11) return R_BAD_VALUE;
    const int cut = 5 - frac; // trailing digits set to zero
    Num v = Load(price, BCD_PRICE);
    unsigned first = 0;
    bool rest = false;
    Dec::DropLow(v.mag, cut, first, rest);
    if ((first != 0 || rest) && !noRoundUp) Dec::AddOne(v.mag);
    Dec::ShiftLeft(v.mag, cut);
    // A negative price cut down to nothing still has its sign flag set here; Store ignores the
    // flag when the magnitude is zero.
    return Store(price, BCD_PRICE, v);
}
