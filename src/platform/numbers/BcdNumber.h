#pragma once
// Packed decimal numbers: exact decimals of up to 64 four-bit digits described by a 32-bit format
// code. The bytes travel unchanged on the wire, in table rows and in clipboard blocks; the format code
// travels beside them, never inside.
//
// Format code: total digits n in bits 16-31 (1..64; a signed format counts its sign digit), 0x8000
// for a signed format, digits after the point s in bits 0-14 (0..n). Storage: (n + 1) / 2 bytes,
// most significant digit first, two digits a byte (first in the high nibble); for odd n the low
// nibble of the last byte is a pad nibble holding 0.
//
// Signed formats: digit 0 holds k + 8 and the other digits R, for the value k * 10^(n-1) + R units
// of the last place (k from -8 to 7). Negative values thus appear in ten's complement and values of
// one format order like their bytes read as unsigned. Zero is 0x80 00 ...; all-zero bytes are the
// smallest signed value, and several callers treat them as "no value" (see BcdClear).
//
// The free functions hold no state, never allocate and never throw. Every routine checks the format
// codes it is given (BcdFormatIsValid) and refuses a bad one, so a format that came from outside can
// never make it write beyond a buffer of (n + 1) / 2 bytes; still, validate foreign formats where
// they are read (BcdCheckFormat) so that the failure is reported there.
#include "ResultCodes.h"

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>

using BcdFormat = std::uint32_t;

constexpr unsigned BCD_MAX_DIGITS = 64;
constexpr std::size_t BCD_MAX_BYTES = (BCD_MAX_DIGITS + 1) / 2;
constexpr BcdFormat BCD_SIGNED_FLAG = 0x8000u;
// A buffer of this size holds the text of any value of any format with up to 64 decimals written.
constexpr std::size_t BCD_TEXT_SIZE = 136;

constexpr BcdFormat BcdMakeFormat(unsigned digits, unsigned decimals, bool isSigned = false)
{
    return (static_cast<BcdFormat>(digits) << 16) | (isSigned ? BCD_SIGNED_FLAG : 0u) | (decimals & 0x7FFFu);
}
constexpr unsigned BcdFormatDigits(BcdFormat f) { return f >> 16; }
constexpr unsigned BcdFormatDecimals(BcdFormat f) { return f & 0x7FFFu; }
constexpr bool BcdFormatSigned(BcdFormat f) { return (f & BCD_SIGNED_FLAG) != 0; }
constexpr std::size_t BcdByteCount(BcdFormat f) { return (BcdFormatDigits(f) + 1) / 2; }
constexpr bool BcdFormatIsValid(BcdFormat f)
{
    return BcdFormatDigits(f) >= 1 && BcdFormatDigits(f) <= BCD_MAX_DIGITS
        && BcdFormatDecimals(f) <= BcdFormatDigits(f);
}
// R_BAD_VALUE for a format code that no routine accepts; use on every format read from outside.
constexpr Result BcdCheckFormat(BcdFormat f) { return BcdFormatIsValid(f) ? R_SUCCESS : R_BAD_VALUE; }

// The formats the system uses.
constexpr BcdFormat BCD_PRICE = 0x100005;        // 16.5: prices, nominal values, accrued interest
constexpr BcdFormat BCD_QUANTITY = 0x100000;     // 16.0: quantities and sizes
constexpr BcdFormat BCD_RATE = 0x100006;         // 16.6: currency rates
constexpr BcdFormat BCD_SIGNED_PRICE = 0x108005; // signed 16.5: yields and price changes
constexpr BcdFormat BCD_AMOUNT = 0x1A8002;       // signed 26.2: money amounts
constexpr BcdFormat BCD_WIDE = 0x208010;         // signed 32.16: intermediates of volume formulas
constexpr BcdFormat BCD_FIRM_CHECK = 0x80004;    // 8.4: checked fields of the per-firm record

// ---- Digits and whole values ---------------------------------------------------------------
// The nibble that stands for 10^power (the stored k + 8 for the sign digit); 0 outside the format.
unsigned BcdGetDigit(const std::uint8_t* value, BcdFormat format, int power);
// Writes digit (low 4 bits) at the digit index (0 = most significant), the other nibble untouched.
void BcdSetDigit(std::uint8_t* bytes, unsigned index, unsigned digit);
// Copies (n + 1) / 2 bytes and returns that count (0 for a bad format).
std::size_t BcdCopy(std::uint8_t* dst, const std::uint8_t* src, BcdFormat format);
// True zero: all bytes 0, first byte 0x80 when signed.
Result BcdSetZero(std::uint8_t* dst, BcdFormat format);
// All bytes 0 ("no value" for the callers that use it).
Result BcdClear(std::uint8_t* dst, BcdFormat format);
bool BcdIsZero(const std::uint8_t* value, BcdFormat format);
// The largest value: unsigned all nines, signed 7 then nines; pad nibble 0.
Result BcdSetMax(std::uint8_t* dst, BcdFormat format);
// R_BAD_VALUE when a digit other than the sign digit is above 9 or the pad nibble is not 0.
Result BcdValidate(const std::uint8_t* value, BcdFormat format);

// ---- Conversions -----------------------------------------------------------------------------
// dst = src * 10^shift rounded at dst's last place (first dropped digit >= 5 rounds up, on the
// signed value: ties go towards positive infinity). R_OVERFLOW when it does not fit, also for a
// negative value into an unsigned format unless it rounds to zero.
Result BcdConvert(std::uint8_t* dst, BcdFormat dstFormat, const std::uint8_t* src, BcdFormat srcFormat,
                  int shift = 0);
// Optional leading "-", digits and at most one "."; at most 63 digits. "", "-" and "." are zero.
// R_BAD_VALUE for another character or a null text, R_OVERFLOW when it does not fit.
Result BcdFromText(std::uint8_t* dst, BcdFormat format, const char* text);
Result BcdFromTextW(std::uint8_t* dst, BcdFormat format, const char16_t* text);
// Writes the value as text (decimals < 0: the format's own; forcePoint writes "." even with no
// decimals) and a NUL into out, cut to outSize bytes. Returns the position of the NUL (out when
// outSize is 0). BCD_TEXT_SIZE bytes always suffice for up to 64 decimals.
char* BcdToText(char* out, std::size_t outSize, const std::uint8_t* value, BcdFormat format,
                int decimals = -1, bool forcePoint = false);
std::string BcdToString(const std::uint8_t* value, BcdFormat format, int decimals = -1, bool forcePoint = false);
Result BcdToDouble(double* out, const std::uint8_t* value, BcdFormat format);
// Rounds half up at the last place; R_OVERFLOW when it does not fit (also NaN and infinities).
Result BcdFromDouble(std::uint8_t* dst, BcdFormat format, double value);

// ---- Comparison and arithmetic ---------------------------------------------------------------
// -1, 0 or 1. One format: byte order. Different formats: by exact value.
int BcdCompare(const std::uint8_t* a, BcdFormat formatA, const std::uint8_t* b, BcdFormat formatB);
// result = a op b in the result format, the magnitude rounded half up at its last place.
// R_OVERFLOW when the result does not fit (a negative result into an unsigned format included,
// unless it rounds to zero) and for division by zero.
Result BcdAdd(std::uint8_t* result, BcdFormat formatR, const std::uint8_t* a, BcdFormat formatA,
              const std::uint8_t* b, BcdFormat formatB);
Result BcdSub(std::uint8_t* result, BcdFormat formatR, const std::uint8_t* a, BcdFormat formatA,
              const std::uint8_t* b, BcdFormat formatB);
Result BcdMul(std::uint8_t* result, BcdFormat formatR, const std::uint8_t* a, BcdFormat formatA,
              const std::uint8_t* b, BcdFormat formatB);
Result BcdDiv(std::uint8_t* result, BcdFormat formatR, const std::uint8_t* a, BcdFormat formatA,
              const std::uint8_t* b, BcdFormat formatB);
// The unsigned cores: every operand and the result are read as unsigned digit strings of their
// digit counts and decimals (the signed flag of the codes is ignored). Subtraction fails with
// R_OVERFLOW when b > a.
Result BcdAddMagnitude(std::uint8_t* result, BcdFormat formatR, const std::uint8_t* a, BcdFormat formatA,
                       const std::uint8_t* b, BcdFormat formatB);
Result BcdSubMagnitude(std::uint8_t* result, BcdFormat formatR, const std::uint8_t* a, BcdFormat formatA,
                       const std::uint8_t* b, BcdFormat formatB);
Result BcdMulMagnitude(std::uint8_t* result, BcdFormat formatR, const std::uint8_t* a, BcdFormat formatA,
                       const std::uint8_t* b, BcdFormat formatB);
Result BcdDivMagnitude(std::uint8_t* result, BcdFormat formatR, const std::uint8_t* a, BcdFormat formatA,
                       const std::uint8_t* b, BcdFormat formatB);

// ---- Sign changes in place (switch one buffer between a signed format and the unsigned format of
// the same digit count) -------------------------------------------------------------------------
// Signed value -> magnitude; returns 1 when the value was negative, else 0.
int BcdMakePositive(std::uint8_t* value, unsigned digits);
// Magnitude -> signed non-negative value; R_OVERFLOW when the first digit is already 8 or more.
Result BcdSetSignPositive(std::uint8_t* magnitude);
// Magnitude -> signed negative value; R_OVERFLOW when the magnitude exceeds 8 * 10^(n-1) units.
Result BcdNegate(std::uint8_t* magnitude, unsigned digits);
// Signed: value = -value (R_OVERFLOW for the smallest value). Unsigned: 0 only for zero.
Result BcdNegateChecked(std::uint8_t* value, BcdFormat format);

// Cuts a 16.5 order price to the decimals an instrument allows (its signed "frac" setting):
// -1 (not set) or 5 and more leave the price alone; 0..4 keep that many decimals; -2..-11 keep
// whole multiples of 10^-frac. A non-zero cut digit adds one unit at the last kept place unless
// noRoundUp is set. R_BAD_VALUE for frac below -11, R_OVERFLOW when rounding up would run out of
// the format; the price is unchanged after a failure.
Result RoundToIssuePrecision(std::uint8_t* price, int frac, bool noRoundUp);

// ---- Typed values ----------------------------------------------------------------------------
// A value of a fixed format, laid out exactly as its wire bytes (sizeof == (n + 1) / 2), so it can
// sit in a packed record. A default-constructed value is all-zero bytes ("no value"; for a signed
// format the smallest value): use Zero() for a true zero.
template <BcdFormat F>
class BcdNumber {
    static_assert(BcdFormatIsValid(F), "bad packed decimal format");

public:
    static constexpr BcdFormat kFormat = F;
    static constexpr std::size_t kBytes = BcdByteCount(F);

    constexpr BcdNumber() = default;

    static BcdNumber Zero()
    {
        BcdNumber v;
        BcdSetZero(v.bytes_.data(), F);
        return v;
    }
    static BcdNumber Max()
    {
        BcdNumber v;
        BcdSetMax(v.bytes_.data(), F);
        return v;
    }
    // From wire bytes (kBytes of them).
    static BcdNumber FromBytes(const std::uint8_t* bytes)
    {
        BcdNumber v;
        for (std::size_t i = 0; i < kBytes; ++i) v.bytes_[i] = bytes[i];
        return v;
    }

    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    static constexpr std::size_t size() { return kBytes; }
    static constexpr BcdFormat format() { return F; }
    const std::array<std::uint8_t, kBytes>& bytes() const { return bytes_; }

    Result SetText(const char* text) { return BcdFromText(bytes_.data(), F, text); }
    Result SetTextW(const char16_t* text) { return BcdFromTextW(bytes_.data(), F, text); }
    Result SetDouble(double value) { return BcdFromDouble(bytes_.data(), F, value); }
    std::string ToText(int decimals = -1, bool forcePoint = false) const
    {
        return BcdToString(bytes_.data(), F, decimals, forcePoint);
    }
    double ToDouble() const
    {
        double d = 0;
        BcdToDouble(&d, bytes_.data(), F);
        return d;
    }
    bool IsZero() const { return BcdIsZero(bytes_.data(), F); }
    // All bytes zero: "no value" for the callers that use that convention.
    bool IsClear() const
    {
        for (auto b : bytes_)
            if (b != 0) return false;
        return true;
    }
    Result Validate() const { return BcdValidate(bytes_.data(), F); }

    // Values of one format order like their bytes.
    friend bool operator==(const BcdNumber&, const BcdNumber&) = default;
    friend auto operator<=>(const BcdNumber&, const BcdNumber&) = default;

private:
    std::array<std::uint8_t, kBytes> bytes_{};
};

using BcdPrice = BcdNumber<BCD_PRICE>;
using BcdQuantity = BcdNumber<BCD_QUANTITY>;
using BcdRate = BcdNumber<BCD_RATE>;
using BcdSignedPrice = BcdNumber<BCD_SIGNED_PRICE>;
using BcdAmount = BcdNumber<BCD_AMOUNT>;
using BcdWide = BcdNumber<BCD_WIDE>;
static_assert(sizeof(BcdPrice) == 8 && sizeof(BcdAmount) == 13 && sizeof(BcdWide) == 16);

// A value whose format is known only at run time (a scheme column, a clipboard block). Make() checks
// the format and the byte count before anything reads the bytes.
struct BcdValue {
    BcdFormat format = BCD_QUANTITY;
    std::array<std::uint8_t, BCD_MAX_BYTES> bytes{};

    static Result Make(BcdValue* out, BcdFormat format, const std::uint8_t* data, std::size_t length)
    {
        if (!BcdFormatIsValid(format) || length != BcdByteCount(format) || (length != 0 && !data))
            return R_BAD_VALUE;
        out->format = format;
        out->bytes.fill(0);
        for (std::size_t i = 0; i < length; ++i) out->bytes[i] = data[i];
        return R_SUCCESS;
    }
    std::size_t size() const { return BcdByteCount(format); }
    const std::uint8_t* data() const { return bytes.data(); }
    std::uint8_t* data() { return bytes.data(); }
};
