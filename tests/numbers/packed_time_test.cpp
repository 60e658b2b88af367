/*
 * Checks the eight-byte calendar record and the functions around it: byte form, validation,
 * shifting, differences, ordering, hashing, parsing, formatting and reading the clock. Many tests
 * walk a table of cases built with T and compare the results as text made by Show, so a failure
 * prints a date and not raw fields. The record is a plain value that the functions fill or change
 * in place. The one state shared between tests is the global local time source, which the clock
 * tests replace and their fixture sets back to empty.
 */
#include "PackedTime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Casts without checking, so the tables can hold impossible dates such as month 13 or hour 24. A
// value must still fit its field: a month of 256 would arrive as 0.
PackedTime T(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int cs = 0)
{
    return PackedTime{static_cast<std::uint16_t>(y), static_cast<std::uint8_t>(mo), static_cast<std::uint8_t>(d),
                      static_cast<std::uint8_t>(h),  static_cast<std::uint8_t>(mi), static_cast<std::uint8_t>(s),
                      static_cast<std::uint8_t>(cs)};
}

std::string Show(const PackedTime& t)
{
    char buf[64];
    // The longest possible result, with the year at 65535 and the other fields at 255, has 29
    // characters, so the buffer cannot cut it off.
    std::snprintf(buf, sizeof buf, "%04u/%02u/%02u %02u:%02u:%02u.%02u", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.centisecond);
    return buf;
}

// Keeps one char for each UTF-16 unit, which is right for ASCII results only; the test with a
// non-ASCII format compares the u16string itself.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

TEST(PackedTimeRecord, WireBytes)
{
    PackedTime t = T(2004, 12, 28, 9, 5, 7, 50);
    // The year takes two bytes with the low one first: 2004 is 0x07D4, so D4 then 07. The other
    // six fields take one byte each, in falling order of size.
    const std::array<std::uint8_t, 8> expected = {0xD4, 0x07, 12, 28, 9, 5, 7, 50};
    EXPECT_EQ(t.Bytes(), expected);
    // Holds as long as the struct has no padding, keeps this field order and runs on a machine
    // that stores the low byte first.
    EXPECT_EQ(std::memcmp(&t, expected.data(), 8), 0) << "the record is its wire form";
    EXPECT_EQ(PackedTime::FromBytes(expected.data()), t);
}

TEST(PackedTimeRecord, EmptyValidateAndLimits)
{
    PackedTime t = T(2004, 1, 1);
    PackedTimeClear(t);
    EXPECT_TRUE(PackedTimeIsEmpty(t));
    // A cleared record passes although it is no date. The exemption needs all fields zero: the
    // last row below, zero but for one centisecond, is refused.
    EXPECT_EQ(PackedTimeValidate(t), R_SUCCESS);

    // 2100 divides by 100 but not by 400, so it has no 29 February, while 2000 has one. The years
    // run from 1900 to 2999, both included.
    struct Case {
        PackedTime t;
        Result result;
    } cases[] = {
        {T(2004, 2, 29), R_SUCCESS},
        {T(2100, 2, 29), R_BAD_VALUE},
        {T(2000, 2, 29), R_SUCCESS},
        {T(1900, 1, 1), R_SUCCESS},
        {T(1899, 12, 31, 23, 59, 59, 99), R_BAD_VALUE},
        {T(2999, 12, 31, 23, 59, 59, 99), R_SUCCESS},
        {T(3000, 1, 1), R_BAD_VALUE},
        {T(2004, 4, 31), R_BAD_VALUE},
        {T(2004, 13, 1), R_BAD_VALUE},
        {T(2004, 0, 1), R_BAD_VALUE},
        {T(2004, 1, 0), R_BAD_VALUE},
        {T(2004, 1, 1, 24), R_BAD_VALUE},
        {T(2004, 1, 1, 0, 60), R_BAD_VALUE},
        {T(2004, 1, 1, 0, 0, 60), R_BAD_VALUE},
        {T(2004, 1, 1, 0, 0, 0, 100), R_BAD_VALUE},
        {T(0, 0, 0, 0, 0, 0, 1), R_BAD_VALUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.t));
        EXPECT_EQ(PackedTimeValidate(c.t), c.result);
    }
    PackedTime lo, hi;
    // PackedTimeFromText falls back to these same two limits when the text holds no full date; see
    // the "28/12" rows of LenientRead.
    PackedTimeSetMin(lo);
    PackedTimeSetMax(hi);
    EXPECT_EQ(Show(lo), "1900/01/01 00:00:00.00");
    EXPECT_EQ(Show(hi), "2999/12/31 23:59:59.99");
}

TEST(PackedTimeArithmetic, Add)
{
    // A month step keeps the day but cuts it to the length of the target month, so different
    // starts can meet: 31 January plus one month and 31 March minus one month both give 29
    // February 2004. The year carries along: January 2004 minus 13 months is December 2002.
    struct Case {
        PackedTime from;
        // A number that is no known unit, 9 or -1 below, leaves the time as it was.
        int unit;
        // 400 years hold 400 * 365 + 97 leap days = 146097 days, so that count must land on the
        // same month and day.
        std::int64_t count;
        PackedTime to;
    } cases[] = {
        {T(2004, 2, 28), PT_DAY, 1, T(2004, 2, 29)},
        {T(2100, 2, 28), PT_DAY, 1, T(2100, 3, 1)},
        {T(2000, 2, 28), PT_DAY, 1, T(2000, 2, 29)},
        {T(2004, 12, 31, 23, 59, 59, 99), PT_CENTISECOND, 1, T(2005, 1, 1, 0, 0, 0, 0)},
        {T(2005, 1, 1, 0, 0, 0, 0), PT_SECOND, -1, T(2004, 12, 31, 23, 59, 59, 0)},
        {T(2004, 1, 31), PT_MONTH, 1, T(2004, 2, 29)},
        {T(2005, 1, 31, 10, 30), PT_MONTH, 1, T(2005, 2, 28, 10, 30)},
        {T(2004, 3, 31), PT_MONTH, -1, T(2004, 2, 29)},
        {T(2004, 1, 15), PT_MONTH, -1, T(2003, 12, 15)},
        {T(2004, 1, 15), PT_MONTH, -13, T(2002, 12, 15)},
        {T(2004, 1, 15), PT_MONTH, 24, T(2006, 1, 15)},
        {T(2004, 1, 1, 0, 0), PT_MINUTE, -1, T(2003, 12, 31, 23, 59)},
        {T(2004, 1, 1, 12), PT_HOUR, 36, T(2004, 1, 3, 0)},
        {T(2004, 1, 1), PT_HOUR, -25, T(2003, 12, 30, 23)},
        {T(2004, 3, 1), PT_DAY, -1, T(2004, 2, 29)},
        {T(2004, 1, 1), PT_DAY, 366, T(2005, 1, 1)},
        {T(2004, 1, 1), PT_DAY, -365, T(2003, 1, 1)},
        {T(2004, 1, 1), PT_DAY, 146097, T(2404, 1, 1)}, // one 400-year cycle
        {T(2404, 1, 1), PT_DAY, -146097, T(2004, 1, 1)},
        {T(2004, 1, 1), PT_DAY, 0, T(2004, 1, 1)},
        {T(2004, 1, 1), 9, 5, T(2004, 1, 1)},
        {T(2004, 1, 1), -1, 5, T(2004, 1, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.from) + " unit " + std::to_string(c.unit) + " count " + std::to_string(c.count));
        // PackedTimeAdd changes its argument in place and the case is const, so the shift needs a
        // copy.
        PackedTime t = c.from;
        PackedTimeAdd(t, c.unit, c.count);
        EXPECT_EQ(Show(t), Show(c.to));
    }
}

TEST(PackedTimeArithmetic, AddNeverLeavesTheCalendarOnBadFields)
{
    // A bad month field must not make the shifting read outside its month table or loop for ever.
    PackedTime t = T(2004, 0, 5);
    PackedTimeAdd(t, PT_DAY, 40);
    // Just the month's range is checked; which date comes out of a bad month is left open.
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.month, 12);
    // The opposite side: a month above the table, shifted backward, after month 0 shifted forward.
    t = T(2004, 200, 5);
    PackedTimeAdd(t, PT_DAY, -40);
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.month, 12);
}

TEST(PackedTimeArithmetic, DiffAndWeekday)
{
    struct Case {
        PackedTime a, b;
        // Counts unit boundaries crossed, not whole units elapsed: from 23:59 on 29 February to
        // 00:00 on 1 March is one minute, and also one hour and one day.
        int unit;
        std::int32_t diff;
    } cases[] = {
        {T(2004, 3, 1), T(2004, 2, 28), PT_DAY, 2},
        {T(2005, 3, 1), T(2005, 2, 28), PT_DAY, 1},
        {T(2005, 1, 1, 0, 0), T(2004, 12, 31, 23, 0), PT_MINUTE, 60},
        {T(2004, 3, 1, 0, 0), T(2004, 2, 29, 23, 59), PT_DAY, 1},
        {T(2004, 3, 1, 0, 0), T(2004, 2, 29, 23, 59), PT_HOUR, 1},
        {T(2004, 3, 1, 0, 0), T(2004, 2, 29, 23, 59), PT_MINUTE, 1},
        {T(2005, 1, 10), T(2004, 12, 31), PT_DAY, 10},
        {T(2005, 3, 1), T(2004, 3, 1), PT_DAY, 365},
        {T(2004, 3, 1), T(2003, 3, 1), PT_DAY, 366},
        {T(2004, 2, 1), T(2003, 2, 1), PT_DAY, 365},
        {T(2005, 2, 1), T(2004, 2, 1), PT_DAY, 366},
        {T(2000, 1, 1), T(1900, 1, 1), PT_DAY, 36524},
        {T(2004, 1, 1, 0, 0, 0, 1), T(2004, 1, 1), PT_CENTISECOND, 1},
        {T(2004, 1, 1, 0, 0, 1), T(2004, 1, 1, 0, 0, 0, 99), PT_CENTISECOND, 1},
        {T(2004, 1, 1, 0, 0, 1), T(2004, 1, 1, 0, 0, 0, 99), PT_SECOND, 1},
        {T(2004, 1, 1), T(2004, 1, 1), 7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.a) + " - " + Show(c.b));
        EXPECT_EQ(PackedTimeDiff(c.a, c.b, c.unit), c.diff);
        // Swapping the times may only flip the sign, so no rounding may depend on the direction.
        EXPECT_EQ(PackedTimeDiff(c.b, c.a, c.unit), -c.diff);
    }
    // Weekdays count from Sunday as 0 to Saturday as 6; 1998/02/22 was a Sunday.
    EXPECT_EQ(PackedTimeWeekday(T(1998, 2, 22)), 0);
    EXPECT_EQ(PackedTimeWeekday(T(2004, 12, 28)), 2);
    EXPECT_EQ(PackedTimeWeekday(T(1998, 2, 21)), 6);
    EXPECT_EQ(PackedTimeWeekday(T(1900, 1, 1)), 1);
    EXPECT_EQ(PackedTimeWeekday(T(2038, 1, 19)), 2);
}

TEST(PackedTimeArithmetic, CompareForms)
{
    EXPECT_LT(PackedTimeCompare(T(2004, 1, 1), T(2004, 1, 2)), 0);
    EXPECT_GT(PackedTimeCompare(T(2004, 1, 1, 0, 0, 0, 2), T(2004, 1, 1, 0, 0, 0, 1)), 0);
    EXPECT_EQ(PackedTimeCompare(T(2005, 1, 1), T(2004, 12, 31)), 1) << "the first unequal field's difference";
    // Fields smaller than the unit are ignored: 10:00 and 11:00 are equal by day but not by hour.
    EXPECT_EQ(PackedTimeCompareTo(T(2004, 1, 1, 10), T(2004, 1, 1, 11), PT_DAY), 0);
    EXPECT_LT(PackedTimeCompareTo(T(2004, 1, 1, 10), T(2004, 1, 1, 11), PT_HOUR), 0);
    EXPECT_EQ(PackedTimeCompareTo(T(2004, 1, 1, 10, 5, 1), T(2004, 1, 1, 10, 5, 2), PT_MINUTE), 0);
    // PT_MONTH does not stop at the month as PT_DAY stops at the day: one centisecond still
    // decides here.
    EXPECT_LT(PackedTimeCompareTo(T(2004, 1, 1, 0, 0, 0, 1), T(2004, 1, 1, 0, 0, 0, 2), PT_MONTH), 0);

    PackedTime empty;
    // An empty time sorts before even the earliest legal date, and two empty times are equal
    // despite the shift of one day.
    EXPECT_EQ(PackedTimeCompareShifted(empty, T(1900, 1, 1), PT_DAY, 1), -1);
    EXPECT_EQ(PackedTimeCompareShifted(T(1900, 1, 1), empty, PT_DAY, 1), 1);
    EXPECT_EQ(PackedTimeCompareShifted(empty, empty, PT_DAY, 1), 0);
    // Is 2004/03/01 10:00 at least a day after 2004/02/29 23:00 (days only)?
    EXPECT_EQ(PackedTimeCompareShifted(T(2004, 3, 1, 10), T(2004, 2, 29, 23), PT_DAY, 1), 0);
    // 23:00 plus 24 hours is 2004/03/01 23:00, later than 10:00. The pair that passed by days
    // therefore falls short by hours.
    EXPECT_LT(PackedTimeCompareShifted(T(2004, 3, 1, 10), T(2004, 2, 29, 23), PT_HOUR, 24), 0);

    std::uint32_t h1 = 0, h2 = 0;
    // Folds the time into the running value given by reference, which starts at 0 here; a
    // different start would give a different hash.
    PackedTimeHash(h1, T(2004, 12, 28, 9, 5, 7, 50));
    // Seven rotate-by-3-then-xor steps over year, month, day, hour, minute, second, centisecond.
    for (std::uint32_t p : {2004u, 12u, 28u, 9u, 5u, 7u, 50u}) h2 = ((h2 << 3) | (h2 >> 29)) ^ p;
    EXPECT_EQ(h1, h2);
}

TEST(PackedTimeText, StrictParse)
{
    // Blanks may stand around numbers and separators, signs may not, and a time needs at least
    // hour and minute. What follows the point is a count of centiseconds, not a fraction: ". 5"
    // gives 5 and not 50, and 100 is out of range. 65536 and 256 are one more than the year and
    // month fields hold and must be refused, not wrapped.
    struct Case {
        const char* text;
        Result result;
        PackedTime t;
    } cases[] = {
        {"2004/12/28", R_SUCCESS, T(2004, 12, 28)},
        {"2004/ 12 /28 10:05", R_SUCCESS, T(2004, 12, 28, 10, 5)},
        {"2004/12/28 10:05:07.50", R_SUCCESS, T(2004, 12, 28, 10, 5, 7, 50)},
        {" \t2004/12/28 10 : 05 : 07 . 5 \t", R_SUCCESS, T(2004, 12, 28, 10, 5, 7, 5)},
        {"04/12/28", R_BAD_VALUE, {}},
        {"2004-12-28", R_BAD_VALUE, {}},
        {"2004/12/28 10", R_BAD_VALUE, {}},
        {"2004/02/30", R_BAD_VALUE, {}},
        {"2004/12/28 24:00", R_BAD_VALUE, {}},
        {"2004/12/28x", R_BAD_VALUE, {}},
        {"2004/12/28 10:05:", R_BAD_VALUE, {}},
        {"2004/12/28 10:05 x", R_BAD_VALUE, {}},
        {"2004/+12/28", R_BAD_VALUE, {}},
        {"65536/1/1", R_BAD_VALUE, {}},
        {"2004/256/1", R_BAD_VALUE, {}},
        {"2004/12/28 10:05:07.100", R_BAD_VALUE, {}},
        {"2004/12/99999999999999999999", R_BAD_VALUE, {}},
        {"", R_BAD_VALUE, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PackedTime t = T(1999, 1, 1);
        EXPECT_EQ(PackedTimeParse(t, c.text), c.result);
        if (c.result == R_SUCCESS) {
            EXPECT_EQ(Show(t), Show(c.t));
        }
    }
    // Starting from a real date makes the clearing visible: after the refused null text the old
    // 1999 date is gone.
    PackedTime t = T(1999, 1, 1);
    EXPECT_EQ(PackedTimeParse(t, nullptr), R_BAD_VALUE);
    EXPECT_TRUE(PackedTimeIsEmpty(t)) << "cleared first";
}

TEST(PackedTimeText, LenientRead)
{
    // The day comes first. Two-digit years up to 70 belong to 2000 and later ones to 1900: 70
    // gives 2070, 71 gives 1971. By the same rule the year 0 read from "z" becomes 2000.
    struct Case {
        const char16_t* text;
        // Chooses the end of a range over its start. With a full date but no time it raises just
        // the centiseconds to 99; without a full date it gives the upper limit instead of the
        // lower one.
        bool atMaximum;
        PackedTime t;
    } cases[] = {
        {u"28/12/04", false, T(2004, 12, 28, 0, 0, 0, 0)},
        {u"28/12/04", true, T(2004, 12, 28, 0, 0, 0, 99)},
        {u"28/12/70", false, T(2070, 12, 28)},
        {u"28/12/71", false, T(1971, 12, 28)},
        {u"28/12/2004 13:45:10", false, T(2004, 12, 28, 13, 45, 10, 0)},
        {u"28/12/2004 13:45", false, T(2004, 12, 28, 13, 45, 0, 0)},
        {u" 1 / 2 / 2003", false, T(2003, 2, 1)},
        {u"28/12", false, T(1900, 1, 1)},
        {u"28/12", true, T(2999, 12, 31, 23, 59, 59, 99)},
        {u"", false, T(1900, 1, 1)},
        {u"x/y/z", false, T(2000, 0, 0)}, // no digits read as 0; not validated
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        PackedTime t;
        PackedTimeFromText(t, c.text, c.atMaximum);
        EXPECT_EQ(Show(t), Show(c.t));
    }
}

TEST(PackedTimeText, FixedForms)
{
    // The fields all differ, so two swapped ones would show in the text.
    const PackedTime t = T(2004, 12, 28, 9, 5, 7, 50);
    EXPECT_EQ(Narrow(t.FormatDate()), "28/12/04");
    EXPECT_EQ(Narrow(t.FormatHourMinute()), "09:05");
    EXPECT_EQ(Narrow(t.FormatTime()), "09:05:07");
    EXPECT_EQ(Narrow(t.FormatDateHourMinute()), "28/12/04 09:05");
    EXPECT_EQ(Narrow(t.FormatDateTime()), "28/12/04 09:05:07");
    EXPECT_EQ(Narrow(t.FormatDateTimeCs()), "28/12/04 09:05:07:50");
    EXPECT_EQ(Narrow(t.FormatDateLong()), "28/12/2004");
    EXPECT_EQ(Narrow(t.FormatDateLongHourMinute()), "28/12/2004 09:05");
    EXPECT_EQ(Narrow(t.FormatDateLongTime()), "28/12/2004 09:05:07");
    // The fixed forms do not validate: an empty record prints zeros, where FormatCTime returns an
    // empty string.
    EXPECT_EQ(Narrow(PackedTime{}.FormatDate()), "00/00/00");
}

TEST(PackedTimeText, CalendarFormHasNo2038Limit)
{
    EXPECT_EQ(Narrow(T(2004, 12, 28, 9, 5, 7).FormatCTime(u"%Y-%m-%d %H:%M:%S")), "2004-12-28 09:05:07");
    // Years after 2038 and before 1970 must not pass through a 32-bit count of seconds.
    EXPECT_EQ(Narrow(T(2040, 6, 1, 12, 0, 0).FormatCTime(u"%Y-%m-%d %H:%M")), "2040-06-01 12:00");
    EXPECT_EQ(Narrow(T(2999, 12, 31, 23, 59, 59).FormatCTime(u"%d/%m/%Y")), "31/12/2999");
    EXPECT_EQ(Narrow(T(1950, 3, 4).FormatCTime(u"%Y")), "1950");
    EXPECT_EQ(Narrow(T(2004, 12, 28).FormatCTime(u"%A")), "Tuesday");
    EXPECT_EQ(Narrow(T(2040, 1, 1).FormatCTime(u"%a")), "Sun");
    EXPECT_EQ(T(2004, 12, 28).FormatCTime(u"x\u00e9%Y"), u"x\u00e92004") << "non-ASCII format text survives";
    EXPECT_TRUE(PackedTime{}.FormatCTime(u"%Y").empty());
    EXPECT_TRUE(T(2004, 2, 30).FormatCTime(u"%Y").empty());
    // A result that is too long is dropped whole, not cut: 130 characters give nothing, while 127
    // just fit.
    EXPECT_TRUE(T(2004, 1, 1).FormatCTime(std::u16string(130, u'x')).empty()) << "longer than 127 characters";
    EXPECT_EQ(T(2004, 1, 1).FormatCTime(std::u16string(127, u'x')).size(), 127u);
}

class PackedTimeNowTest : public ::testing::Test {
protected:
    // The source is global, so a fixed clock would leak into later tests. This also runs after a
    // failed test.
    void TearDown() override { SetLocalTimeSource({}); }
};

TEST_F(PackedTimeNowTest, ReadsTheInjectedClock)
{
    // Milliseconds are cut to centiseconds, not rounded: 509 gives 50, and 999 below gives 99, so
    // no carry into the seconds can arise.
    SetLocalTimeSource([] { return LocalDateTime{2004, 12, 28, 9, 5, 7, 509}; });
    PackedTime t;
    PackedTimeNow(t);
    EXPECT_EQ(Show(t), "2004/12/28 09:05:07.50");

    // Second 60 is no legal field value, so the time is held at 59.99, whatever the milliseconds
    // say.
    SetLocalTimeSource([] { return LocalDateTime{2016, 12, 31, 23, 59, 60, 250}; }); // a leap second
    PackedTimeNow(t);
    EXPECT_EQ(Show(t), "2016/12/31 23:59:59.99");

    SetLocalTimeSource([] { return LocalDateTime{2040, 2, 29, 0, 0, 0, 999}; });
    PackedTimeNow(t);
    EXPECT_EQ(Show(t), "2040/02/29 00:00:00.99");
}

TEST_F(PackedTimeNowTest, MachineClockGivesAValidTime)
{
    PackedTime t;
    PackedTimeNow(t);
    EXPECT_EQ(PackedTimeValidate(t), R_SUCCESS);
    EXPECT_FALSE(PackedTimeIsEmpty(t));
    // Tells a real clock reading from a fallback such as 1900; it relies on the machine's date
    // being set.
    EXPECT_GE(t.year, 2020);
}

} // namespace
