/*
 * Checks a printf-like formatter that adds conversions for packed decimals, packed times and byte
 * dumps to the usual integers, text and doubles. Most tests go through Fmt, which formats into a
 * large local buffer, checks the returned count and hands back a string for the table comparison.
 * The buffer limit is tested separately with direct calls, because Fmt's buffer is too large for
 * short results to be cut.
 */
#include "BcdNumber.h"
#include "FormatText.h"
#include "PackedTime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

namespace {

// Arguments are taken by value, so arrays arrive as pointers and FormatText learns nothing of
// their length. The strlen check also means that the output must not contain a NUL.
template <typename... Args>
std::string Fmt(const char* format, Args... args)
{
    char buf[1024];
    int n = FormatText(buf, sizeof buf, format, args...);
    EXPECT_EQ(n, static_cast<int>(std::strlen(buf))) << "the count is of what was written";
    return std::string(buf, static_cast<std::size_t>(n));
}

// The size includes the NUL, and the return value counts the characters actually written. This
// differs from snprintf, which returns the length the full text would have had.
TEST(FormatText, CutAtTheBufferSize)
{
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(FormatText(buf, 4, "%s", "ABCDEF"), 3);
    EXPECT_STREQ(buf, "ABC");
    EXPECT_EQ(buf[4], 'x');
    EXPECT_EQ(FormatText(buf, 1, "%s", "ABCDEF"), 0);
    EXPECT_STREQ(buf, "");
    // Padding, prefixes and dumps are cut the same way.
    EXPECT_EQ(FormatText(buf, 4, "%10d", 5), 3);
    EXPECT_STREQ(buf, "   ");
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    // The full dump would take 11 characters; five of them and the NUL fill the 6 bytes, so buf[6]
    // must keep its filler.
    EXPECT_EQ(FormatText(buf, 6, "%#.4z", bytes), 5);
    EXPECT_STREQ(buf, "01 02");
    EXPECT_EQ(buf[6], 'x');
    // No room at all, or no buffer: nothing is written.
    buf[0] = 'y';
    EXPECT_EQ(FormatText(buf, 0, "%s", "A"), 0);
    EXPECT_EQ(buf[0], 'y');
    EXPECT_EQ(FormatText(nullptr, 10, "%s", "A"), 0);
    EXPECT_EQ(FormatText(buf, 8, nullptr), 0);
    EXPECT_STREQ(buf, "");
    // -1: unbounded.
    char big[64];
    // With -1 nothing limits the output, so the caller must provide enough room.
    EXPECT_EQ(FormatText(big, -1, "%s-%d", "abc", 12), 6);
    EXPECT_STREQ(big, "abc-12");
}

// A negative width passed through * means left alignment, and a negative precision counts as none
// given. The h size cuts the argument to 16 bits, so 65535 prints as -1 with %hd. The 0x prefix
// counts towards the width: %#06x gives 0x00ff.
TEST(FormatText, IntegersFlagsWidthPrecision)
{
    struct Case {
        std::string got;
        const char* want;
    } cases[] = {
        {Fmt("%5d", -42), "  -42"},
        {Fmt("%-5d|", 42), "42   |"},
        {Fmt("%05d", -42), "-0042"},
        {Fmt("%+d", 7), "+7"},
        {Fmt("% d", 7), " 7"},
        {Fmt("% d", -7), "-7"},
        {Fmt("%.3d", 7), "007"},
        {Fmt("%08.3d", 7), "     007"}, // a precision switches off zero padding
        {Fmt("%.0d", 0), ""},
        {Fmt("%d", 0), "0"},
        {Fmt("%i", std::numeric_limits<int>::min()), "-2147483648"},
        {Fmt("%u", 4294967295u), "4294967295"},
        {Fmt("%#x", 255), "0xff"},
        {Fmt("%#X", 255), "0XFF"},
        {Fmt("%x", 0xBEEFu), "beef"},
        {Fmt("%#o", 8), "010"},
        {Fmt("%o", 8), "10"},
        {Fmt("%p", reinterpret_cast<void*>(255)), "000000FF"},
        {Fmt("%hd", 65535), "-1"},
        {Fmt("%hu", 65537), "1"},
        {Fmt("%hx", 0x12345), "2345"},
        {Fmt("%ld", 5), "5"},
        {Fmt("%*d|", 4, 1), "   1|"},
        {Fmt("%*d|", -4, 1), "1   |"},
        {Fmt("%.*d", 3, 1), "001"},
        {Fmt("%.*d", -3, 1), "1"},
        {Fmt("%#06x", 255), "0x00ff"},
        {Fmt("%c%c", 'o', 'k'), "ok"},
        {Fmt("%3c|", 'a'), "  a|"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// An unknown conversion letter is written as itself, with no argument read, and a lone % at the
// end is dropped. In "%5*d" the width is already given, so the star ends the conversion and the
// rest is plain text.
TEST(FormatText, TextAndOrdinaryCharacters)
{
    struct Case {
        std::string got;
        const char* want;
    } cases[] = {
        {Fmt("%%"), "%"},
        {Fmt("%q"), "q"},
        {Fmt("%e"), "e"},
        {Fmt("100%"), "100"},
        {Fmt("a%5%b"), "a%b"},
        {Fmt("%s", static_cast<const char*>(nullptr)), "(null)"},
        {Fmt("%w", "wide"), "wide"},
        {Fmt("%.2s", "abc"), "ab"},
        {Fmt("[%6s]", "abc"), "[   abc]"},
        {Fmt("[%-6s]", "abc"), "[abc   ]"},
        {Fmt("%l5d"), "5d"}, // a digit after the size letter is ordinary text
        {Fmt("%5*d"), "*d"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
    // A precision limits how far an unterminated text is read.
    const char noNul[3] = {'x', 'y', 'z'};
    EXPECT_EQ(Fmt("%.3s", noNul), "xyz");
}

// %b reads two arguments, the bytes and their format code; the trailing %d shows that both are
// consumed. The precision is the number of decimals, by default the format's own, and # forces the
// point.
TEST(FormatText, PackedDecimals)
{
    BcdPrice p;
    ASSERT_EQ(p.SetText("12.5"), R_SUCCESS);
    BcdAmount m;
    ASSERT_EQ(m.SetText("-1.50"), R_SUCCESS);
    struct Case {
        std::string got;
        const char* want;
    } cases[] = {
        {Fmt("%b", p.data(), BCD_PRICE), "12.50000"},
        {Fmt("%.2b", p.data(), BCD_PRICE), "12.50"},
        {Fmt("%.0b", p.data(), BCD_PRICE), "13"},
        {Fmt("%#.0b", p.data(), BCD_PRICE), "13."},
        {Fmt("%b|%d", m.data(), BCD_AMOUNT, 9), "-1.50|9"},
        {Fmt("%8.1b|", m.data(), BCD_AMOUNT), "    -1.5|"},
        {Fmt("%b", p.data(), 0xFFFFFFFFu), ""}, // a bad format code writes nothing
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
    // A hostile precision is cut inside the scratch and the buffer.
    std::string huge = Fmt("%.100000b", p.data(), BCD_PRICE);
    // Only the start and an upper bound are checked, which leaves the exact place of the cut open.
    EXPECT_EQ(huge.substr(0, 6), "12.500");
    EXPECT_LT(huge.size(), 1024u);
}

// The precision counts fields, not digits: 1 is the year, 3 the date, 7 adds the hundredths, and
// more than 7 changes nothing. With # counting starts at the hour, so 2 gives 09:05.
TEST(FormatText, PackedTimes)
{
    const PackedTime t{2004, 12, 28, 9, 5, 7, 50};
    struct Case {
        std::string got;
        const char* want;
    } cases[] = {
        {Fmt("%t", &t), "2004/12/28 09:05:07"},
        {Fmt("%.7t", &t), "2004/12/28 09:05:07.50"},
        {Fmt("%.9t", &t), "2004/12/28 09:05:07.50"},
        {Fmt("%.3t", &t), "2004/12/28"},
        {Fmt("%.1t", &t), "2004"},
        {Fmt("[%.0t]", &t), "[]"},
        {Fmt("%#t", &t), "09:05:07"},
        {Fmt("%#.2t", &t), "09:05"},
        {Fmt("%#.4t", &t), "09:05:07.50"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
    const PackedTime far{20000, 1, 2, 3, 4, 5, 6};
    // A year above 9999 is written as 9999, which keeps the date at its fixed width.
    EXPECT_EQ(Fmt("%.3t", &far), "9999/01/02");
}

// The precision is the number of bytes to dump. Without # they appear as characters, with a dot
// for the zero byte; with # they appear in hex, in the letter case of z or Z.
TEST(FormatText, ByteDumps)
{
    const std::uint8_t a[4] = {0x41, 0x00, 0x7F, 0x42};
    const std::uint8_t b[3] = {0x0A, 0xBC, 0x01};
    // The literal is split because B is a hex digit and would otherwise become part of the \x7F
    // escape.
    EXPECT_EQ(Fmt("%.4z", a), std::string("A.\x7F" "B"));
    EXPECT_EQ(Fmt("%#.3Z", b), "0A BC 01");
    EXPECT_EQ(Fmt("%#.3z", b), "0a bc 01");
    EXPECT_EQ(Fmt("[%#10.3z]", b), "[  0a bc 01]");
    EXPECT_EQ(Fmt("[%#.0z]", b), "[]");
    std::uint8_t sixteen[20];
    for (int i = 0; i < 20; ++i) sixteen[i] = static_cast<std::uint8_t>('a' + i);
    EXPECT_EQ(Fmt("%z", sixteen), "abcdefghijklmnop") << "16 bytes by default";
    // A long dump (beyond any scratch) is written in full when the buffer allows.
    std::uint8_t many[300];
    for (int i = 0; i < 300; ++i) many[i] = static_cast<std::uint8_t>(i);
    std::string dump = Fmt("%#.300Z", many);
    // 300 bytes take 600 hex digits and 299 spaces, 899 characters in all. The last byte is 299,
    // which cut to eight bits is 0x2B.
    EXPECT_EQ(dump.size(), 899u);
    EXPECT_EQ(dump.substr(dump.size() - 5), "2A 2B");
}

// Ties round away from zero, so 2.5 gives 3 where round-half-even would give 2. A finite value
// that is too large, such as 1e70, prints as NAN too.
TEST(FormatText, FixedPointDoubles)
{
    struct Case {
        std::string got;
        const char* want;
    } cases[] = {
        {Fmt("%.2f", 1.5), "1.50"},
        {Fmt("%f", -0.25), "-0.250000"},
        {Fmt("%f", 1e70), "NAN"},
        {Fmt("%f", std::numeric_limits<double>::quiet_NaN()), "NAN"},
        {Fmt("%.0f", 2.5), "3"},
        {Fmt("%#.0f", 2.0), "2."},
        {Fmt("%+.1f", 2.25), "+2.3"},
        {Fmt("%08.2f", -3.14159), "-0003.14"},
        {Fmt("%f", 0.0), "0.000000"},
        {Fmt("%.3f", 123456789012.0), "123456789012.000"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
    EXPECT_EQ(Fmt("%.70f", 0.5), "0.5" + std::string(69, '0')) << "no noise from an inexact power of ten";
    EXPECT_EQ(Fmt("%.30f", 0.1), "0.100000000000000005551115123126") << "the double's exact value, rounded";
}

TEST(FormatText, Helpers)
{
    char buf[4] = {};
    EXPECT_EQ(PutTwoDigits(buf, 7), buf + 2);
    EXPECT_EQ(std::string(buf, 2), "07");
    // The last argument is the letter that stands for ten, which selects lower or upper case.
    PutHexByte(buf, 0xAB, 'a');
    EXPECT_EQ(std::string(buf, 2), "ab");
    PutHexByte(buf, 0x0C, 'A');
    EXPECT_EQ(std::string(buf, 2), "0C");
    static_assert(SwapBytes16(0x1234) == 0x3412);
    static_assert(SwapBytes32(0x12345678u) == 0x78563412u);
}

} // namespace
