// Reads the market makes many times a second without the text form: what they give must be what
// the text form gives.
#include "DataServer.h"
#include "DataServerValues.h"
#include "DecimalText.h"
#include "Holdings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

using vorna::sim::DataServer;
namespace holdings = vorna::sim::holdings;

// An amount column's value from its digits, against the hundredths of its text form; values below
// zero and columns of other types are left to the text.
TEST(TableReads, AnAmountFromItsDigitsIsItsTextsHundredths)
{
    DataServer ds;
    const std::uint32_t row = ds.AddRow("Asset", {{"name", "RUB"}, {"free", "0"}});
    ASSERT_NE(row, 0u);
    struct Case {
        const char* text;
        bool fromDigits;
    };
    const Case cases[] = {
        {"0", true},          {"", true},           {"0.01", true},   {"12.3", true},          {"1900.5", true},
        {"123456789.99", true}, {"99999999999999.99", true}, {"1000000000000000.00", true},
        {"-0.01", false},     {"-1500.25", false},  {"12.345", true}, // cut to the column's places
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ds.UpdateRow("Asset", row, {{"free", c.text}})) << c.text;
        int places = -1;
        const std::optional<std::int64_t> units = ds.GetUnits("Asset", row, "free", places);
        EXPECT_EQ(units.has_value(), c.fromDigits) << c.text;
        if (units) {
            EXPECT_EQ(places, 2) << c.text;
            EXPECT_EQ(*units, holdings::Hundredths(ds.GetValue("Asset", row, "free"))) << c.text;
        }
    }
    int places = -1;
    EXPECT_FALSE(ds.GetUnits("Asset", row, "name", places)) << "a text column";
    EXPECT_FALSE(ds.GetUnits("Asset", row + 1, "free", places)) << "no such row";
    EXPECT_FALSE(ds.GetUnits("Asset", row, "nosuch", places)) << "no such column";
}

// A decimal written and read back digit by digit is what the long way gives, for every layout the
// tables use, both signs, blanks, a sign of its own and texts that are no number.
TEST(TableReads, DecimalsWrittenAndReadDigitByDigitAsTheLongWay)
{
    namespace ds = vorna::sim::ds;
    const char* formats[] = {"d16.5", "s26.2", "d16.0", "s10.3", "d3.0", "d7.7", "s5.0"};
    const char* texts[] = {"",      "0",      "1900.5",     "+12.34", " 7.25 ", "0.000001", "123456789012.123456",
                           "-0.00", "-15.75", "99999999999", "1.2.3",  "12a",    "  ",       "."};
    for (const char* format : formats) {
        const ds::ColumnType type = ds::ParseFormat(format);
        for (const char* text : texts) {
            const std::string wire = ds::Encode(type, text);
            const std::string back = ds::Decode(type, wire);
            // Read back, the text form is a fixed point text of the column's places that writes
            // the same bytes again.
            EXPECT_EQ(ds::Encode(type, back), wire) << format << " '" << text << "'";
            EXPECT_EQ(ds::Decode(type, ds::Encode(type, back)), back) << format << " '" << text << "'";
        }
    }
    const ds::ColumnType amount = ds::ParseFormat("s26.2");
    EXPECT_EQ(ds::Decode(amount, ds::Encode(amount, "1900.5")), "1900.50");
    EXPECT_EQ(ds::Decode(amount, ds::Encode(amount, "-1900.5")), "-1900.50");
    EXPECT_EQ(ds::Decode(amount, ds::Encode(amount, "")), "0.00");
    const ds::ColumnType price = ds::ParseFormat("d16.5");
    EXPECT_EQ(ds::Decode(price, ds::Encode(price, "0012.3")), "12.30000");
}

// A decimal text's number is strtod's to the last bit: plain texts the short way (a whole number
// below 2^53 over a power of ten), the rest through strtod.
TEST(TableReads, ADecimalTextsNumberIsStrtods)
{
    const char* texts[] = {"",        "-",       "+",      ".",        "0",          "-0",           "-0.00000",
                           "1958.48000", "0.1",   "0.3",    "12.3",     "+5",         "5.",           "007.50",
                           "-.5",     "999999999999999", "1234567890123456", "99999999999999.99", "0.00000000000000000000001",
                           "1e5",     " 12",     "12 ",    "0x10",     "1.2.3",      "--1",          "nan"};
    for (const char* text : texts) {
        const double mine = vorna::sim::DecimalNumber(text), theirs = std::strtod(text, nullptr);
        EXPECT_EQ(std::memcmp(&mine, &theirs, sizeof mine), 0) << "'" << text << "' " << mine << " " << theirs;
    }
}

TEST(TableReads, AFixedTextIsPrintfs)
{
    // Halves (exact in binary: rounded to even), near-halves, signs of zero, the largest amounts,
    // numbers longer than the buffer (cut as snprintf cuts), and what is no number.
    const double values[] = {0,       -0.0,     0.125,    0.375,    2.5,       -2.5,        0.005,
                             0.015,   1.000005, -0.000001, 1958.48,  1e-7,      123456789.125,
                             9999999999999999.99, -9999999999999999.99, 1e22, -1e300, 1.7976931348623157e308,
                             5e-324,  HUGE_VAL, -HUGE_VAL, std::nan("")};
    for (const double v : values)
        for (const int places : {0, 2, 5})
            for (const std::size_t size : {std::size_t{48}, std::size_t{64}, std::size_t{8}}) {
                char buf[400];
                std::snprintf(buf, size, "%.*f", places, v);
                EXPECT_EQ(vorna::sim::FixedText(v, places, size), buf) << v << " %." << places << "f in " << size;
            }
    // Many ordinary figures: prices, amounts and yields.
    std::uint64_t x = 88172645463325252ull;
    for (int i = 0; i < 20000; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        const double v = static_cast<double>(static_cast<std::int64_t>(x % 2000000001) - 1000000000) / (i % 2 ? 1000.0 : 8.0);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.2f", v);
        EXPECT_EQ(vorna::sim::FixedText(v, 2, sizeof buf), buf) << v;
        std::snprintf(buf, sizeof buf, "%.5f", v / 7);
        EXPECT_EQ(vorna::sim::FixedText(v / 7, 5, sizeof buf), buf) << v / 7;
    }
}
