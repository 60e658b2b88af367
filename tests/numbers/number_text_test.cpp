// The program's one number style: what the lists show and the edits group while the user types.
#include "NumberText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NumberText, GroupsTheWholePartByThreesWithABlank)
{
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {
        {"1387175.00", "1 387 175.00"},
        {"9490315.77", "9 490 315.77"},
        {"999", "999"},
        {"1000", "1 000"},
        {"-123456", "-123 456"},
        {"-1234.5", "-1 234.5"},
        {"0.00123", "0.00123"},
        {"1 387 175.00", "1 387 175.00"}, // already grouped: the same
        {"13 87175", "1 387 175"},        // grouped elsewhere: grouped again
        {"007", "7"},                     // leading zeros go
        {"000.5", "0.5"},
        {".5", "0.5"},
        {"12.", "12."},                   // a trailing point stays while typing
        {"1234.", "1 234."},
        {"-", "-"},                       // a sign typed first
        {"", ""},
        {"123456789012345678901234.99", "123 456 789 012 345 678 901 234.99"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> got = GroupNumberText(c.text);
        ASSERT_TRUE(got.has_value()) << c.text;
        EXPECT_EQ(*got, c.shown) << c.text;
    }
}

TEST(NumberText, AnythingElseIsNoNumber)
{
    for (const char* text : {"abc", "1.2.3", "1-2", "--1", "1e5", "12,5", "1 2a", "+5"})
        EXPECT_FALSE(GroupNumberText(text).has_value()) << text;
}

TEST(NumberText, OtherSeparatorsAndNoLeadingZero)
{
    EXPECT_EQ(GroupNumberText("1234567.5", ","), "1,234,567.5");
    EXPECT_EQ(GroupNumberText("1,234,567.5", ","), "1,234,567.5");
    EXPECT_EQ(GroupNumberText("1234567", "\xC2\xA0"), "1\xC2\xA0" "234\xC2\xA0" "567"); // a no-break space
    EXPECT_EQ(GroupNumberText("1234567", ""), "1234567");
    EXPECT_EQ(GroupNumberText(".5", " ", false), ".5");
    EXPECT_FALSE(GroupNumberText(".", " ", false).has_value());
    EXPECT_EQ(GroupNumberText(".", " ", true), "0.");
}

} // namespace
