/*
 * Checks the packed decimal routines against fixed examples, from stored bytes and text up to
 * arithmetic, doubles and the typed wrappers. Most tests walk a table: operands are built from
 * text through Bcd, whose parsed field holds the parse result, the routine under test runs, and
 * its result code and the number written back as text are compared. Text parsing and writing
 * therefore sit under nearly every other test, so a fault there shows up as failures further down.
 * Where a buffer has a spare byte of 0xEE behind the value, that byte must survive the call.
 */
#include "BcdNumber.h"
#include "NumbersTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <limits>

using namespace numbers_test;

namespace {

// The digit count includes the decimals: U16_5 has 16 digits and so 11 before the point, S26_2 has
// 26 and so 24. In a signed format the first of them also carries the sign, which is why S26_2
// ends at 799999999999999999999999.99.
constexpr BcdFormat U16_0 = BCD_QUANTITY;
constexpr BcdFormat U16_5 = BCD_PRICE;
constexpr BcdFormat S26_2 = BCD_AMOUNT;

// A signed value is stored with 8 added to its first digit, so negative numbers come out as a
// ten's complement. With five digits, -7 becomes 80000 - 7 = 79993 and zero becomes 80000. Digits
// fill the bytes from the left, two to a byte, and an odd count leaves a zero nibble at the end:
// 79 99 30.
TEST(BcdLayout, WireBytesOfKnownValues)
{
    struct Case {
        BcdFormat format;
        const char* text;
        const char* bytes;
    } cases[] = {
        {U16_5, "12.5", "00 00 00 00 01 25 00 00"},
        {U16_0, "7", "00 00 00 00 00 00 00 07"},
        {S26_2, "1.50", "80 00 00 00 00 00 00 00 00 00 00 01 50"},
        {S26_2, "-1.50", "79 99 99 99 99 99 99 99 99 99 99 98 50"},
        {F(5, 0, true), "-7", "79 99 30"},
        {F(5, 0, true), "0", "80 00 00"},
        {F(3, 1), "12.3", "12 30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Bcd v(c.format, c.text);
        ASSERT_EQ(v.parsed, R_SUCCESS);
        // The expected text goes through Hex and ToHex, so both sides have the same spelling and
        // only the bytes matter.
        EXPECT_EQ(v.HexBytes(), ToHex(Hex(c.bytes).data(), Hex(c.bytes).size()));
        EXPECT_EQ(v.bytes[BcdByteCount(c.format)], 0xEE) << "wrote past the value";
        EXPECT_EQ(BcdValidate(v.data(), c.format), R_SUCCESS);
    }
    // The code holds the digit count from bit 16 up, the sign flag in 0x8000 and the decimals at
    // the bottom: 26 is 0x1A, so 26 digits with 2 decimals, signed, give 0x1A8002.
    EXPECT_EQ(BcdMakeFormat(26, 2, true), 0x1A8002u);
    EXPECT_EQ(BcdMakeFormat(32, 16, true), 0x208010u);
    EXPECT_EQ(BcdByteCount(S26_2), 13u);
}

// Runs the narrow and the wide parser over one table, so the two cannot drift apart. Surplus
// decimals are rounded before the range is checked: -0.005 becomes zero and fits an unsigned
// format, while -0.006 becomes -0.01 and overflows. A text without digits, such as "-" or ".",
// counts as zero rather than as an error.
TEST(BcdText, Parsing)
{
    struct Case {
        BcdFormat format;
        const char* text;
        Result result;
        const char* value; // the value written back with the format's decimals
    } cases[] = {
        {F(16, 2), "12.345", R_SUCCESS, "12.35"},
        {S26_2, "-12.345", R_SUCCESS, "-12.34"}, // ties go towards positive infinity
        {S26_2, "-12.346", R_SUCCESS, "-12.35"},
        {S26_2, "12.345", R_SUCCESS, "12.35"},
        {U16_5, "1.2.3", R_BAD_VALUE, nullptr},
        {U16_5, "1 2", R_BAD_VALUE, nullptr},
        {U16_5, "+1", R_BAD_VALUE, nullptr},
        {U16_5, "1e5", R_BAD_VALUE, nullptr},
        {U16_5, " 1", R_BAD_VALUE, nullptr},
        {U16_5, "1-", R_BAD_VALUE, nullptr},
        {U16_5, "-5", R_OVERFLOW, nullptr},
        {U16_5, "-0", R_SUCCESS, "0.00000"},
        {S26_2, "-0", R_SUCCESS, "0.00"},
        {U16_5, "", R_SUCCESS, "0.00000"},
        {U16_5, "-", R_SUCCESS, "0.00000"},
        {U16_5, ".", R_SUCCESS, "0.00000"},
        {U16_5, ".5", R_SUCCESS, "0.50000"},
        {U16_5, "7.", R_SUCCESS, "7.00000"},
        {F(16, 2), "-0.004", R_SUCCESS, "0.00"}, // rounds to zero: no overflow into unsigned
        {F(16, 2), "-0.005", R_SUCCESS, "0.00"},
        {F(16, 2), "-0.006", R_OVERFLOW, nullptr},
        {U16_0, "9999999999999999", R_SUCCESS, "9999999999999999"},
        {U16_0, "10000000000000000", R_OVERFLOW, nullptr},
        {U16_0, "9999999999999999.5", R_OVERFLOW, nullptr}, // rounding carry out of the first digit
        {S26_2, "799999999999999999999999.99", R_SUCCESS, "799999999999999999999999.99"},
        {S26_2, "800000000000000000000000.00", R_OVERFLOW, nullptr},
        {S26_2, "-800000000000000000000000.00", R_SUCCESS, "-800000000000000000000000.00"},
        {S26_2, "-800000000000000000000000.01", R_OVERFLOW, nullptr},
        {F(64, 0), "000000000000000000000000000000000000000000000000000000000000001", R_SUCCESS, "1"}, // 63 digits
        {F(64, 0), "0000000000000000000000000000000000000000000000000000000000000001", R_OVERFLOW, nullptr},
    };
    // The last two rows show a limit on the length of the text as well as on the value: 63 digits
    // are accepted, but 64 are refused with R_OVERFLOW although the value is 1 and the format has
    // 64 digits.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Bcd narrow(c.format, c.text);
        EXPECT_EQ(narrow.parsed, c.result);
        // The text is compared only after a successful parse; rows that expect an error have no
        // value to compare.
        if (c.value && narrow.parsed == R_SUCCESS) {
            EXPECT_EQ(narrow.Text(), c.value);
        }

        // Widening character by character is enough because the table holds plain ASCII.
        std::u16string wide(c.text, c.text + std::char_traits<char>::length(c.text));
        // The vector starts zeroed, so reading it back below is well defined even when the parse
        // fails unexpectedly.
        std::vector<std::uint8_t> w(BcdByteCount(c.format));
        EXPECT_EQ(BcdFromTextW(w.data(), c.format, wide.c_str()), c.result);
        if (c.value && c.result == R_SUCCESS) {
            EXPECT_EQ(BcdToString(w.data(), c.format), c.value);
        }
    }
    std::uint8_t b[8];
    // A null pointer is an error, unlike the empty string, which parses as zero in the table
    // above.
    EXPECT_EQ(BcdFromText(b, U16_5, nullptr), R_BAD_VALUE);
    EXPECT_EQ(BcdFromTextW(b, U16_5, nullptr), R_BAD_VALUE);
    // A wide character whose low byte looks like a digit is not a digit.
    const char16_t tricky[] = {u'1', char16_t(0x0132), 0};
    // Cut to eight bits, 0x0132 becomes 0x32, the character '2', so a parser that narrowed first
    // would accept this text as 12.
    EXPECT_EQ(BcdFromTextW(b, U16_5, tricky), R_BAD_VALUE);
}

// Zero has a single encoding in a signed format, 80 followed by zero bytes. The minus sign must
// not produce a second one, or BcdIsZero would miss it.
TEST(BcdText, MinusZeroIsTrueZero)
{
    Bcd v(S26_2, "-0.00");
    ASSERT_EQ(v.parsed, R_SUCCESS);
    EXPECT_TRUE(BcdIsZero(v.data(), S26_2));
}

// Fewer decimals than stored means rounding with ties towards positive infinity, as in parsing:
// 1.25 becomes 1.3 but -1.25 becomes -1.2. The sign is settled after rounding, so -0.04 with one
// decimal prints without a minus.
TEST(BcdText, Writing)
{
    struct Case {
        BcdFormat format;
        const char* value;
        int decimals;
        // Writes the point even when no decimals follow it: 12.5 with no decimals gives "13."
        // instead of "13".
        bool forcePoint;
        const char* text;
    } cases[] = {
        {U16_5, "12.5", -1, false, "12.50000"},
        {U16_5, "12.5", 2, false, "12.50"},
        {U16_5, "12.5", 0, false, "13"},
        {U16_5, "12.5", 0, true, "13."},
        {U16_5, "12.5", 7, false, "12.5000000"}, // more decimals than stored: zeros
        {U16_5, "0", 0, false, "0"},
        {U16_5, "0.05", 1, false, "0.1"},
        {S26_2, "-0.04", 1, false, "0.0"}, // rounds to zero: no sign
        {S26_2, "-0.05", 1, false, "0.0"}, // a tie on a negative value goes up
        {S26_2, "-0.06", 1, false, "-0.1"},
        {S26_2, "-1.25", 1, false, "-1.2"},
        {S26_2, "1.25", 1, false, "1.3"},
        {F(16, 3), "99.995", 2, false, "100.00"},
        {F(4, 2), "99.99", 0, false, "100"}, // carry out of the first digit is written
        {S26_2, "-12345.67", -1, false, "-12345.67"},
        {S26_2, "0.01", -1, false, "0.01"},
        {U16_0, "42", 0, true, "42."},
        {U16_0, "42", -5, false, "42"}, // any negative count means the format's own
    };
    for (const auto& c : cases) {
        // Several rows share a value, so the decimal count is needed to tell them apart in a
        // failure message.
        SCOPED_TRACE(std::string(c.value) + " dec " + std::to_string(c.decimals));
        Bcd v(c.format, c.value);
        ASSERT_EQ(v.parsed, R_SUCCESS);
        char buf[BCD_TEXT_SIZE];
        char* end = BcdToText(buf, sizeof buf, v.data(), c.format, c.decimals, c.forcePoint);
        EXPECT_STREQ(buf, c.text);
        EXPECT_EQ(end, buf + std::strlen(c.text)) << "returns the position of the NUL";
    }
}

// The size passed in includes the terminating NUL. With 4 bytes there is room for "12." and the
// NUL in buf[3], and the filler in buf[4] must stay as it was.
TEST(BcdText, WritingStaysInsideTheBuffer)
{
    Bcd v(U16_5, "12.5");
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    char* end = BcdToText(buf, 4, v.data(), U16_5);
    EXPECT_STREQ(buf, "12.");
    EXPECT_EQ(end, buf + 3);
    EXPECT_EQ(buf[4], 'x');
    // A huge decimal count is cut, not written past the end.
    end = BcdToText(buf, 8, v.data(), U16_5, 100000);
    EXPECT_STREQ(buf, "12.5000");
    // With a size of 0 there is no room even for the NUL, and the start of the buffer comes back.
    EXPECT_EQ(BcdToText(buf, 0, v.data(), U16_5), buf);

    // The longest texts of the widest formats fit the documented size.
    std::uint8_t big[BCD_MAX_BYTES];
    BcdSetMax(big, F(64, 0));
    char wide[BCD_TEXT_SIZE];
    BcdToText(wide, sizeof wide, big, F(64, 0), 64, true);
    // 64 digits, the point and 64 decimals make 129 characters. If BCD_TEXT_SIZE were too small,
    // the text would be cut and this length would come out shorter.
    EXPECT_EQ(std::strlen(wide), 64u + 1 + 64);
}

// The shift is applied first, then the value is rounded to the target's decimals, and only then is
// the range checked. So -80000.50 fits five signed digits, because the tie goes up to -80000,
// while -80000.51 becomes -80001 and overflows.
TEST(BcdConvert, RoundingRangeAndShift)
{
    struct Case {
        BcdFormat from;
        const char* value;
        BcdFormat to;
        // Power of ten the value is multiplied by: 12345 with -3 is 12.345, stored with two
        // decimals as 12.35. Zero accepts a huge shift, other values overflow upwards or vanish to
        // zero downwards. The int limits check that working out digit positions does not itself
        // overflow.
        int shift;
        Result result;
        const char* text;
    } cases[] = {
        {F(16, 3), "99.995", F(16, 2), 0, R_SUCCESS, "100.00"},
        {F(16, 3), "99.995", F(4, 2), 0, R_OVERFLOW, nullptr},
        {F(16, 3, true), "-1.250", F(16, 1, true), 0, R_SUCCESS, "-1.2"},
        {F(16, 3, true), "1.250", F(16, 1, true), 0, R_SUCCESS, "1.3"},
        {F(16, 3, true), "-1.251", F(16, 1, true), 0, R_SUCCESS, "-1.3"},
        {U16_0, "12345", F(16, 2), -3, R_SUCCESS, "12.35"}, // thousands
        {U16_0, "12345", F(16, 2), 2, R_SUCCESS, "1234500.00"},
        {U16_5, "0.00049", U16_0, 3, R_SUCCESS, "0"},
        {U16_5, "0.0005", U16_0, 3, R_SUCCESS, "1"},
        {S26_2, "-7.00", F(5, 0, true), 0, R_SUCCESS, "-7"},
        {F(5, 0, true), "-7", S26_2, 0, R_SUCCESS, "-7.00"}, // sign extension with nines
        {F(5, 0, true), "-7", U16_0, 0, R_OVERFLOW, nullptr},
        {S26_2, "-0.004", F(16, 2), 0, R_SUCCESS, "0.00"},
        {S26_2, "-0.004", F(16, 1), 0, R_SUCCESS, "0.0"},
        {S26_2, "-0.06", F(16, 1), 0, R_OVERFLOW, nullptr},
        {S26_2, "80000.00", F(5, 0, true), 0, R_OVERFLOW, nullptr},
        {S26_2, "79999.00", F(5, 0, true), 0, R_SUCCESS, "79999"},
        {S26_2, "-80000.00", F(5, 0, true), 0, R_SUCCESS, "-80000"},
        {S26_2, "-80000.01", F(5, 0, true), 0, R_SUCCESS, "-80000"},
        {S26_2, "-80000.50", F(5, 0, true), 0, R_SUCCESS, "-80000"},
        {S26_2, "-80000.51", F(5, 0, true), 0, R_OVERFLOW, nullptr},
        {U16_0, "1", U16_0, 20, R_OVERFLOW, nullptr},
        {U16_0, "0", U16_0, 1000000, R_SUCCESS, "0"},
        {U16_0, "9999999999999999", U16_0, -1000000, R_SUCCESS, "0"},
        {U16_0, "5", U16_0, -1, R_SUCCESS, "1"},
        {U16_0, "5", U16_0, std::numeric_limits<int>::min(), R_SUCCESS, "0"},
        {U16_0, "5", U16_0, std::numeric_limits<int>::max(), R_OVERFLOW, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " shift " + std::to_string(c.shift));
        // Decimals beyond the source format are already rounded here, so -0.004 in S26_2 reaches
        // BcdConvert as 0.00.
        Bcd src(c.from, c.value);
        ASSERT_EQ(src.parsed, R_SUCCESS);
        std::vector<std::uint8_t> dst(BcdByteCount(c.to) + 1, 0xEE);
        EXPECT_EQ(BcdConvert(dst.data(), c.to, src.data(), c.from, c.shift), c.result);
        if (c.text && c.result == R_SUCCESS) {
            EXPECT_EQ(BcdToString(dst.data(), c.to), c.text);
        }
        EXPECT_EQ(dst.back(), 0xEE);
    }
}

// AB CD holds no decimal digits, yet with equal formats and no shift the bytes pass through and
// the result is R_SUCCESS. Success from BcdConvert is therefore no proof of valid digits;
// BcdValidate is the routine that checks them.
TEST(BcdConvert, SameFormatCopiesWithoutChecking)
{
    std::uint8_t src[2] = {0xAB, 0xCD};
    std::uint8_t dst[2] = {0, 0};
    EXPECT_EQ(BcdConvert(dst, F(4, 0), src, F(4, 0), 0), R_SUCCESS);
    EXPECT_EQ(dst[0], 0xAB);
    EXPECT_EQ(dst[1], 0xCD);
}

// Clearing and setting to zero differ in signed formats: all-zero bytes lack the 8 in the first
// digit and so mean the smallest value, while in unsigned formats they are zero. The 13-byte
// buffer is sized for S26_2 and reused for the shorter formats.
TEST(BcdValues, ZeroClearMaxAndValidate)
{
    std::uint8_t b[13];
    BcdClear(b, S26_2);
    EXPECT_FALSE(BcdIsZero(b, S26_2)) << "all-zero bytes are the smallest signed value";
    EXPECT_EQ(BcdToString(b, S26_2), "-800000000000000000000000.00");
    BcdSetZero(b, S26_2);
    EXPECT_TRUE(BcdIsZero(b, S26_2));
    EXPECT_EQ(b[0], 0x80);
    BcdClear(b, U16_5);
    EXPECT_TRUE(BcdIsZero(b, U16_5));

    // The largest first digit is 7, stored as 7 + 8 = 15, so a valid signed value can begin with
    // the nibble F. BcdValidate has to allow this in the first digit only.
    BcdSetMax(b, S26_2);
    EXPECT_EQ(BcdToString(b, S26_2), "799999999999999999999999.99");
    EXPECT_EQ(BcdNegateChecked(b, S26_2), R_SUCCESS);
    EXPECT_EQ(BcdToString(b, S26_2), "-799999999999999999999999.99");
    BcdClear(b, S26_2); // the smallest value has no positive counterpart
    EXPECT_EQ(BcdNegateChecked(b, S26_2), R_OVERFLOW);

    BcdSetMax(b, F(5, 1));
    // Five digits fill two and a half bytes. The last nibble is padding and stays zero even in the
    // maximum, since BcdValidate rejects any other pad.
    EXPECT_EQ(ToHex(b, 3), "99 99 90");
    EXPECT_EQ(BcdValidate(b, F(5, 1)), R_SUCCESS);

    struct Case {
        BcdFormat format;
        const char* bytes;
        Result result;
    } cases[] = {
        {F(4, 0), "12 34", R_SUCCESS},
        {F(4, 0), "1A 34", R_BAD_VALUE},
        {F(4, 0, true), "F9 99", R_SUCCESS}, // the sign digit may exceed 9
        {F(4, 0, true), "F9 9A", R_BAD_VALUE},
        {F(3, 0), "12 30", R_SUCCESS},
        {F(3, 0), "12 31", R_BAD_VALUE}, // pad nibble
        {F(3, 0, true), "79 90", R_SUCCESS},
        {F(3, 0, true), "79 95", R_BAD_VALUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(BcdValidate(Hex(c.bytes).data(), c.format), c.result);
    }
}

// Zero is the only unsigned value with a negative that still fits; for 1 the call reports
// overflow.
TEST(BcdValues, NegateCheckedUnsigned)
{
    Bcd zero(U16_5, "0");
    Bcd one(U16_5, "1");
    EXPECT_EQ(BcdNegateChecked(zero.data(), U16_5), R_SUCCESS);
    EXPECT_EQ(BcdNegateChecked(one.data(), U16_5), R_OVERFLOW);
}

// BcdGetDigit counts by power of ten: 0 is the units digit, -1 the first decimal. U16_5 covers
// powers 10 down to -5, and a power outside that range yields 0 instead of reading beyond the
// value.
TEST(BcdValues, DigitsByPowerOfTen)
{
    Bcd v(U16_5, "12.5");
    EXPECT_EQ(BcdGetDigit(v.data(), U16_5, 1), 1u);
    EXPECT_EQ(BcdGetDigit(v.data(), U16_5, 0), 2u);
    EXPECT_EQ(BcdGetDigit(v.data(), U16_5, -1), 5u);
    EXPECT_EQ(BcdGetDigit(v.data(), U16_5, 11), 0u) << "above the format";
    EXPECT_EQ(BcdGetDigit(v.data(), U16_5, -6), 0u) << "below the format";
    Bcd s(S26_2, "-1.50");
    // Power 23 is the first of the 24 digits before the point. For -1.50 that digit stands for -1
    // and is stored as 7.
    EXPECT_EQ(BcdGetDigit(s.data(), S26_2, 23), 7u) << "the stored sign digit k + 8";

    std::uint8_t b[2] = {0x12, 0x34};
    // BcdSetDigit counts positions from the left starting at 0, not powers of ten. Setting
    // position 1 of 12 34 to 9 gives 19 34, and setting position 2 to 0 then gives 19 04.
    BcdSetDigit(b, 1, 9);
    BcdSetDigit(b, 2, 0);
    EXPECT_EQ(ToHex(b, 2), "19 04");
    std::uint8_t c[13];
    EXPECT_EQ(BcdCopy(c, s.data(), S26_2), 13u);
    EXPECT_EQ(BcdCompare(c, S26_2, s.data(), S26_2), 0);
}

// These routines move between a signed value and a bare magnitude, which has no 8 added to its
// first digit. They take a digit count or just the pointer instead of a format, so the caller must
// know which of the two forms the bytes are in.
TEST(BcdValues, SignChangesInPlace)
{
    Bcd v(F(4, 0, true), "-150");
    EXPECT_EQ(v.HexBytes(), "78 50");
    // Returns 1 if the value was negative and leaves the magnitude: 8000 - 7850 = 0150. For a
    // positive value it returns 0 and only removes the 8.
    EXPECT_EQ(BcdMakePositive(v.data(), 4), 1);
    EXPECT_EQ(v.HexBytes(), "01 50");
    EXPECT_EQ(BcdSetSignPositive(v.data()), R_SUCCESS);
    EXPECT_EQ(v.HexBytes(), "81 50");
    EXPECT_EQ(BcdMakePositive(v.data(), 4), 0);
    EXPECT_EQ(v.HexBytes(), "01 50");
    // Expects a magnitude, not a signed value, and stores its negative: 8000 - 0150 = 7850.
    EXPECT_EQ(BcdNegate(v.data(), 4), R_SUCCESS);
    EXPECT_EQ(v.HexBytes(), "78 50");

    std::uint8_t m[2] = {0x80, 0x00}; // magnitude 8000: exactly the smallest signed value
    // A first digit of 8 leaves no room for adding another 8 in the nibble. The same magnitude can
    // still be negated, as 8000 - 8000 = 0000 is the smallest signed value.
    EXPECT_EQ(BcdSetSignPositive(m), R_OVERFLOW);
    EXPECT_EQ(BcdNegate(m, 4), R_SUCCESS);
    EXPECT_EQ(ToHex(m, 2), "00 00");
    EXPECT_EQ(BcdMakePositive(m, 4), 1);
    EXPECT_EQ(ToHex(m, 2), "80 00");
    std::uint8_t too[2] = {0x80, 0x01};
    EXPECT_EQ(BcdNegate(too, 4), R_OVERFLOW);
    std::uint8_t z[2] = {0, 0};
    EXPECT_EQ(BcdNegate(z, 4), R_SUCCESS);
    EXPECT_EQ(ToHex(z, 2), "80 00") << "a zero magnitude stays a positive zero";
}

// Values are compared by number, whatever their digit counts, decimals and sign flags. The last
// row sets a long whole number against a format made up of 64 decimals, so the digits to be lined
// up stretch far beyond either operand's own width.
TEST(BcdCompare, AcrossFormats)
{
    struct Case {
        BcdFormat fa;
        const char* a;
        BcdFormat fb;
        const char* b;
        int result;
    } cases[] = {
        {U16_5, "1.5", S26_2, "1.50", 0},
        {U16_5, "1.5", U16_5, "1.5", 0},
        {U16_5, "1.5", U16_5, "1.50001", -1},
        {S26_2, "-1.00", S26_2, "0.00", -1},
        {S26_2, "-1.00", U16_0, "0", -1},
        {U16_0, "1", S26_2, "-99999.99", 1},
        {S26_2, "-2.00", BCD_WIDE, "-1.9999999999999999", -1},
        {BCD_WIDE, "0.0000000000000001", U16_5, "0", 1},
        {U16_0, "999999999999999", BCD_WIDE, "999999999999999.0000000000000001", -1},
        {F(64, 0), "9999999999999999999999999999999999999999999999999999999999999", F(64, 64), "0.5", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        Bcd a(c.fa, c.a), b(c.fb, c.b);
        ASSERT_EQ(a.parsed, R_SUCCESS);
        ASSERT_EQ(b.parsed, R_SUCCESS);
        EXPECT_EQ(BcdCompare(a.data(), c.fa, b.data(), c.fb), c.result);
        // Swapping the operands must flip the sign exactly, so the result has to be -1, 0 or 1 and
        // not just some negative or positive number.
        EXPECT_EQ(BcdCompare(b.data(), c.fb, a.data(), c.fa), -c.result);
    }
}

TEST(BcdArithmetic, Examples)
{
    enum OpKind { Add, Sub, Mul, Div };
    struct Case {
        OpKind op;
        BcdFormat fa;
        const char* a;
        BcdFormat fb;
        const char* b;
        BcdFormat fr;
        Result result;
        const char* text;
    } cases[] = {
        {Sub, F(16, 3, true), "0", F(16, 3, true), "12.345", S26_2, R_SUCCESS, "-12.35"}, // magnitude rounds
        {Add, F(16, 3, true), "-12.345", F(16, 3, true), "0", S26_2, R_SUCCESS, "-12.35"},
        {Div, U16_0, "1", U16_0, "3", U16_5, R_SUCCESS, "0.33333"},
        {Div, U16_0, "2", U16_0, "3", U16_5, R_SUCCESS, "0.66667"},
        {Div, S26_2, "-2.00", U16_0, "3", BCD_SIGNED_PRICE, R_SUCCESS, "-0.66667"},
        {Div, U16_5, "12.5", U16_0, "0", U16_5, R_OVERFLOW, nullptr},
        {Div, U16_5, "0", U16_5, "0", U16_5, R_OVERFLOW, nullptr},
        {Div, U16_0, "1", U16_0, "8", F(16, 2), R_SUCCESS, "0.13"},
        {Div, U16_0, "9999999999999999", U16_5, "0.00001", U16_0, R_OVERFLOW, nullptr},
        {Div, U16_0, "9999999999999999", U16_0, "1", U16_0, R_SUCCESS, "9999999999999999"},
        {Div, BCD_WIDE, "1.0000000000000000", U16_0, "3", BCD_WIDE, R_SUCCESS, "0.3333333333333333"},
        {Mul, F(1, 0), "5", F(1, 0), "5", U16_0, R_SUCCESS, "25"},
        {Mul, U16_5, "1.5", U16_5, "1.5", F(16, 1), R_SUCCESS, "2.3"},
        {Mul, S26_2, "-1.50", U16_5, "1.5", F(16, 1, true), R_SUCCESS, "-2.3"}, // ties away from zero
        {Mul, U16_0, "100000000", U16_0, "100000000", U16_0, R_OVERFLOW, nullptr},
        {Mul, S26_2, "-1.00", U16_0, "0", S26_2, R_SUCCESS, "0.00"},
        {Add, U16_5, "0.00001", U16_5, "99999999999.99999", U16_5, R_OVERFLOW, nullptr},
        {Add, U16_0, "9999999999999999", U16_0, "0", U16_0, R_SUCCESS, "9999999999999999"},
        {Sub, U16_0, "5", U16_0, "7", U16_0, R_OVERFLOW, nullptr}, // negative into unsigned
        {Sub, U16_0, "7", U16_0, "7", U16_0, R_SUCCESS, "0"},
        {Sub, U16_5, "0.00004", U16_5, "0.00005", F(16, 4), R_SUCCESS, "0.0000"}, // rounds to zero
        {Sub, U16_5, "0.00004", U16_5, "0.00009", F(16, 4), R_OVERFLOW, nullptr},
        {Add, S26_2, "799999999999999999999999.99", S26_2, "0.01", S26_2, R_OVERFLOW, nullptr},
        {Sub, S26_2, "-799999999999999999999999.99", S26_2, "0.01", S26_2, R_SUCCESS, "-800000000000000000000000.00"},
        {Sub, S26_2, "-800000000000000000000000.00", S26_2, "0.01", S26_2, R_OVERFLOW, nullptr},
        {Add, S26_2, "-5.00", U16_5, "7.5", U16_0, R_SUCCESS, "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " op " + std::to_string(c.op) + " " + c.b);
        Bcd a(c.fa, c.a), b(c.fb, c.b);
        ASSERT_EQ(a.parsed, R_SUCCESS);
        ASSERT_EQ(b.parsed, R_SUCCESS);
        // The copies cover the guard byte behind each operand as well as its digits.
        const std::vector<std::uint8_t> a0 = a.bytes, b0 = b.bytes;
        std::vector<std::uint8_t> r(BcdByteCount(c.fr) + 1, 0xEE);
        // The four routines share one signature, so a single call site can serve the whole table.
        auto fn = c.op == Add ? BcdAdd : c.op == Sub ? BcdSub : c.op == Mul ? BcdMul : BcdDiv;
        EXPECT_EQ(fn(r.data(), c.fr, a.data(), c.fa, b.data(), c.fb), c.result);
        if (c.text && c.result == R_SUCCESS) {
            EXPECT_EQ(BcdToString(r.data(), c.fr), c.text);
        }
        EXPECT_EQ(r.back(), 0xEE);
        EXPECT_EQ(a.bytes, a0) << "operands are not changed";
        EXPECT_EQ(b.bytes, b0);
    }
}

// A routine must be done reading its operands before it stores the result. The multiplication is
// the strictest case, with both operands and the result in the same bytes: 7.50 * 7.50 = 56.25.
TEST(BcdArithmetic, ResultMayAliasAnOperand)
{
    Bcd a(S26_2, "10.00");
    Bcd b(S26_2, "-2.50");
    ASSERT_EQ(BcdAdd(a.data(), S26_2, a.data(), S26_2, b.data(), S26_2), R_SUCCESS);
    EXPECT_EQ(a.Text(), "7.50");
    ASSERT_EQ(BcdMul(a.data(), S26_2, a.data(), S26_2, a.data(), S26_2), R_SUCCESS);
    EXPECT_EQ(a.Text(), "56.25");
}

TEST(BcdArithmetic, MagnitudeCores)
{
    Bcd a(U16_5, "3"), b(U16_5, "5");
    std::uint8_t r[8];
    // The magnitude routines have no way to return a sign, so subtracting the larger from the
    // smaller, 3 - 5, is an overflow.
    EXPECT_EQ(BcdSubMagnitude(r, U16_5, a.data(), U16_5, b.data(), U16_5), R_OVERFLOW);
    EXPECT_EQ(BcdSubMagnitude(r, U16_5, b.data(), U16_5, a.data(), U16_5), R_SUCCESS);
    EXPECT_EQ(BcdToString(r, U16_5), "2.00000");
    EXPECT_EQ(BcdAddMagnitude(r, U16_0, a.data(), U16_5, b.data(), U16_5), R_SUCCESS);
    EXPECT_EQ(BcdToString(r, U16_0), "8");
    EXPECT_EQ(BcdMulMagnitude(r, U16_5, a.data(), U16_5, b.data(), U16_5), R_SUCCESS);
    EXPECT_EQ(BcdToString(r, U16_5), "15.00000");
    EXPECT_EQ(BcdDivMagnitude(r, U16_5, a.data(), U16_5, b.data(), U16_5), R_SUCCESS);
    EXPECT_EQ(BcdToString(r, U16_5), "0.60000");
}

// Rounding from a double works on the magnitude, so -0.125 becomes -0.13. Values such as 0.125 are
// exact in binary, which makes them true ties. Above 2^53 neighbouring doubles are 2 apart, hence
// 9999999999999998 and not an odd number. NaN and infinity are reported as overflow.
TEST(BcdDouble, ToAndFrom)
{
    struct Case {
        BcdFormat format;
        double value;
        Result result;
        const char* text;
    } cases[] = {
        {U16_5, 12.5, R_SUCCESS, "12.50000"},
        {F(16, 2), 0.125, R_SUCCESS, "0.13"}, // half up
        {F(16, 2), 0.124, R_SUCCESS, "0.12"},
        {S26_2, -1.5, R_SUCCESS, "-1.50"},
        {S26_2, -0.125, R_SUCCESS, "-0.13"}, // half up on the magnitude
        {F(16, 2), -0.004, R_SUCCESS, "0.00"},
        {F(16, 2), -0.006, R_OVERFLOW, nullptr},
        {F(16, 2), -1.0, R_OVERFLOW, nullptr},
        {U16_0, 1e16, R_OVERFLOW, nullptr},
        {U16_0, 9999999999999998.0, R_SUCCESS, "9999999999999998"},
        {F(32, 0), 1152921504606846976.0, R_SUCCESS, "1152921504606846976"}, // 2^60, exact
        {F(32, 0), 1e30, R_SUCCESS, "1000000000000000019884624838656"},
        {U16_0, std::nan(""), R_OVERFLOW, nullptr},
        {U16_0, std::numeric_limits<double>::infinity(), R_OVERFLOW, nullptr},
        {U16_0, 1e300, R_OVERFLOW, nullptr},
        {U16_5, 5e-324, R_SUCCESS, "0.00000"},
        {F(5, 0, true), -80000.0, R_SUCCESS, "-80000"},
        {F(5, 0, true), 80000.0, R_OVERFLOW, nullptr},
        {U16_5, -0.0, R_SUCCESS, "0.00000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::uint8_t b[BCD_MAX_BYTES];
        EXPECT_EQ(BcdFromDouble(b, c.format, c.value), c.result);
        if (c.text && c.result == R_SUCCESS) {
            EXPECT_EQ(BcdToString(b, c.format), c.text);
        }
    }
    Bcd v(S26_2, "-1.50");
    double d = 0;
    EXPECT_EQ(BcdToDouble(&d, v.data(), S26_2), R_SUCCESS);
    // 1.5 is exact in binary and can be compared for equality; 12.34567 is not, so it gets a
    // tolerance.
    EXPECT_EQ(d, -1.5);
    Bcd p(U16_5, "12.34567");
    BcdToDouble(&d, p.data(), U16_5);
    EXPECT_NEAR(d, 12.34567, 1e-12);
}

// Rounds up to the next step whenever anything is left over, not to the nearest: 10.12345 with 0
// decimals becomes 11. With noRoundUp the remainder is dropped instead.
TEST(BcdRoundToIssuePrecision, Cases)
{
    struct Case {
        const char* price;
        // Decimals to keep; from -2 down it counts whole places, so -2 rounds 1234.5 to hundreds,
        // 1300. The value -1 leaves the price as it is. The lowest accepted value is -11, matching
        // the 11 digits before the point, and -12 is refused.
        int frac;
        bool noRoundUp;
        Result result;
        const char* text;
    } cases[] = {
        {"10.125", 2, false, R_SUCCESS, "10.13000"},
        {"10.125", 2, true, R_SUCCESS, "10.12000"},
        {"10.12", 2, false, R_SUCCESS, "10.12000"},
        {"9.999", 2, false, R_SUCCESS, "10.00000"},
        {"10.125", -1, false, R_SUCCESS, "10.12500"},
        {"10.123456", 5, false, R_SUCCESS, "10.12346"},
        {"10.12345", 4, false, R_SUCCESS, "10.12350"},
        {"10.12345", 0, false, R_SUCCESS, "11.00000"},
        {"1234.5", -2, false, R_SUCCESS, "1300.00000"},
        {"1234.5", -2, true, R_SUCCESS, "1200.00000"},
        {"1200", -2, false, R_SUCCESS, "1200.00000"},
        {"0", -11, false, R_SUCCESS, "0.00000"},
        {"1", -11, true, R_SUCCESS, "0.00000"},
        {"1", -11, false, R_OVERFLOW, "1.00000"}, // rounding up runs out of the format: unchanged
        {"99999999999.99999", 2, false, R_OVERFLOW, "99999999999.99999"},
        {"10.125", -12, false, R_BAD_VALUE, "10.12500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.price) + " frac " + std::to_string(c.frac));
        Bcd p(U16_5, c.price);
        ASSERT_EQ(p.parsed, R_SUCCESS);
        EXPECT_EQ(RoundToIssuePrecision(p.data(), c.frac, c.noRoundUp), c.result);
        // Compared after failures too: a refused or overflowing call must leave the price
        // untouched.
        EXPECT_EQ(p.Text(), c.text);
    }
}

// A usable format has 1 to 64 digits and no more decimals than digits. The codes tried here break
// one of these limits or set stray bits.
TEST(BcdFormats, BadFormatCodesAreRefused)
{
    // Format codes from outside (a row, a clipboard block): no routine may act on them.
    const BcdFormat bad[] = {0, BcdMakeFormat(0, 0), BcdMakeFormat(65, 0), BcdMakeFormat(200, 2, true),
                             BcdMakeFormat(16, 17), 0xFFFFFFFFu, BcdMakeFormat(4, 0x7FFF)};
    for (BcdFormat f : bad) {
        SCOPED_TRACE(f);
        EXPECT_EQ(BcdCheckFormat(f), R_BAD_VALUE);
        std::uint8_t buf[64];
        std::memset(buf, 0xEE, sizeof buf);
        // A valid operand, so that the bad format code is the only reason for a refusal.
        Bcd ok(U16_5, "1");
        EXPECT_EQ(BcdFromText(buf, f, "1"), R_BAD_VALUE);
        EXPECT_EQ(BcdConvert(buf, f, ok.data(), U16_5, 0), R_BAD_VALUE);
        EXPECT_EQ(BcdConvert(buf, U16_5, buf, f, 0), R_BAD_VALUE);
        EXPECT_EQ(BcdAdd(buf, U16_5, ok.data(), U16_5, buf, f), R_BAD_VALUE);
        EXPECT_EQ(BcdMul(buf, f, ok.data(), U16_5, ok.data(), U16_5), R_BAD_VALUE);
        EXPECT_EQ(BcdDiv(buf, U16_5, buf, f, ok.data(), U16_5), R_BAD_VALUE);
        EXPECT_EQ(BcdSetMax(buf, f), R_BAD_VALUE);
        EXPECT_EQ(BcdSetZero(buf, f), R_BAD_VALUE);
        EXPECT_EQ(BcdFromDouble(buf, f, 1.0), R_BAD_VALUE);
        EXPECT_EQ(BcdNegateChecked(buf, f), R_BAD_VALUE);
        EXPECT_EQ(BcdValidate(buf, f), R_BAD_VALUE);
        EXPECT_EQ(BcdCopy(buf, ok.data(), f), 0u);
        // The comparison has no error result: 0 comes back for a bad format as well as for equal
        // values, so a caller with a format from outside has to check it first.
        EXPECT_EQ(BcdCompare(buf, f, ok.data(), U16_5), 0);
        EXPECT_FALSE(BcdIsZero(buf, f));
        char text[8];
        EXPECT_EQ(BcdToText(text, sizeof text, buf, f), text);
        EXPECT_STREQ(text, "");
        // Checked once after the whole series, since every call above that could write was given
        // this same buffer.
        for (std::uint8_t x : buf) ASSERT_EQ(x, 0xEE) << "a refused call wrote to its buffer";

        BcdValue value;
        EXPECT_EQ(BcdValue::Make(&value, f, buf, 8), R_BAD_VALUE);
    }
    // The first byte is 0x80 and the rest are zero, which is a signed zero.
    std::uint8_t bytes[13] = {0x80};
    BcdValue value;
    EXPECT_EQ(BcdValue::Make(&value, S26_2, bytes, 12), R_BAD_VALUE) << "length must match the format";
    ASSERT_EQ(BcdValue::Make(&value, S26_2, bytes, 13), R_SUCCESS);
    EXPECT_TRUE(BcdIsZero(value.data(), value.format));
}

// A default-constructed amount is clear, not zero: its bytes are all zero, which in a signed
// format is the smallest value. Code that starts a sum needs Zero() instead.
TEST(BcdTyped, LayoutOrderingAndText)
{
    // The objects hold the value's bytes and nothing else, so an added member or padding would
    // break this.
    static_assert(sizeof(BcdPrice) == 8 && sizeof(BcdQuantity) == 8 && sizeof(BcdAmount) == 13);
    BcdAmount none;
    EXPECT_TRUE(none.IsClear());
    EXPECT_FALSE(none.IsZero());
    EXPECT_TRUE(BcdAmount::Zero().IsZero());

    BcdAmount minus, plus;
    ASSERT_EQ(minus.SetText("-1.50"), R_SUCCESS);
    ASSERT_EQ(plus.SetText("1.50"), R_SUCCESS);
    // The added 8 makes byte order agree with numeric order: -1.50 starts with 79, zero and 1.50
    // with 80, and the maximum with F9.
    EXPECT_LT(minus, BcdAmount::Zero());
    EXPECT_LT(BcdAmount::Zero(), plus);
    EXPECT_LT(plus, BcdAmount::Max());
    EXPECT_EQ(minus.ToText(), "-1.50");
    EXPECT_EQ(ToHex(minus.data(), minus.size()), "79 99 99 99 99 99 99 99 99 99 99 98 50");
    EXPECT_EQ(BcdAmount::FromBytes(minus.data()), minus);
    EXPECT_EQ(plus.ToDouble(), 1.5);
    BcdPrice p;
    ASSERT_EQ(p.SetTextW(u"12.5"), R_SUCCESS);
    EXPECT_EQ(p.ToText(2), "12.50");
}

} // namespace
