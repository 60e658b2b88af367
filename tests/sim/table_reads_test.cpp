// Reads the market makes many times a second without the text form: what they give must be what
// the text form gives.
#include "DataServer.h"
#include "DataServerValues.h"
#include "DecimalText.h"
#include "Holdings.h"

#include <gtest/gtest.h>

#include <cstdint>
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
