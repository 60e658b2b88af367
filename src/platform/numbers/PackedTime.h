#pragma once
// Packed time: eight bytes of local calendar fields that travel unchanged on the wire, in table rows
// and in clipboard blocks: year (16-bit little-endian), month, day, hour, minute, second,
// centisecond. All bytes zero is the empty time ("no value"), which is valid. Valid times run from
// 1900/01/01 00:00:00.00 to 2999/12/31 23:59:59.99.
//
// The free functions hold no state except the replaceable local-time source of PackedTimeNow, never
// allocate and never throw; the text forms return new strings.
#include "ResultCodes.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct PackedTime {
    std::uint16_t year = 0;
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::uint8_t centisecond = 0;

    static constexpr std::size_t kBytes = 8;

    // Wire bytes, in the order above.
    void ToBytes(std::uint8_t* out) const
    {
        out[0] = static_cast<std::uint8_t>(year & 0xFF);
        out[1] = static_cast<std::uint8_t>(year >> 8);
        out[2] = month;
        out[3] = day;
        out[4] = hour;
        out[5] = minute;
        out[6] = second;
        out[7] = centisecond;
    }
    std::array<std::uint8_t, kBytes> Bytes() const
    {
        std::array<std::uint8_t, kBytes> b{};
        ToBytes(b.data());
        return b;
    }
    static PackedTime FromBytes(const std::uint8_t* in)
    {
        PackedTime t;
        t.year = static_cast<std::uint16_t>(in[0] | (in[1] << 8));
        t.month = in[2];
        t.day = in[3];
        t.hour = in[4];
        t.minute = in[5];
        t.second = in[6];
        t.centisecond = in[7];
        return t;
    }

    // Text forms: two-digit fields, the short year as the year modulo 100.
    std::u16string FormatDate() const;                 // dd/mm/yy
    std::u16string FormatHourMinute() const;           // hh:mm
    std::u16string FormatTime() const;                 // hh:mm:ss
    std::u16string FormatDateHourMinute() const;       // dd/mm/yy hh:mm
    std::u16string FormatDateTime() const;             // dd/mm/yy hh:mm:ss
    std::u16string FormatDateTimeCs() const;           // dd/mm/yy hh:mm:ss:cc
    std::u16string FormatDateLong() const;             // dd/mm/yyyy
    std::u16string FormatDateLongHourMinute() const;   // dd/mm/yyyy hh:mm
    std::u16string FormatDateLongTime() const;         // dd/mm/yyyy hh:mm:ss
    // strftime codes on the time taken as local calendar time (daylight saving detected). Empty for
    // the empty time, a time that is not valid, or a result longer than 127 characters.
    std::u16string FormatCTime(std::u16string_view format) const;

    friend bool operator==(const PackedTime&, const PackedTime&) = default;
};
// The in-memory layout is the wire layout on this (little-endian) platform.
static_assert(sizeof(PackedTime) == 8);
static_assert(std::endian::native == std::endian::little);

// Unit codes of the shifting, comparing and subtracting functions.
enum PackedTimeUnit : int {
    PT_CENTISECOND = 0,
    PT_SECOND = 1,
    PT_MINUTE = 2,
    PT_HOUR = 3,
    PT_DAY = 4,
    PT_MONTH = 5, // PackedTimeAdd only
};

Result PackedTimeClear(PackedTime& t);
bool PackedTimeIsEmpty(const PackedTime& t);
// 0 for the empty time or a valid one, else R_BAD_VALUE.
Result PackedTimeValidate(const PackedTime& t);
bool IsLeapYear(int year);
// Days in the month of the year (0 for a month outside 1..12).
int PackedTimeMonthLength(int year, int month);
PackedTime& PackedTimeSetMin(PackedTime& t);
PackedTime& PackedTimeSetMax(PackedTime& t);
// The difference of the first unequal field, year first.
int PackedTimeCompare(const PackedTime& a, const PackedTime& b);
// As PackedTimeCompare, stopping after the field of the unit (codes other than 1..4: all fields).
int PackedTimeCompareTo(const PackedTime& a, const PackedTime& b, int unit);
// Shifts the time by count units (0..5); another unit leaves it unchanged. Meant for valid times.
void PackedTimeAdd(PackedTime& t, int unit, std::int64_t count);
// a compared with b shifted by count units, to the unit; the empty time sorts before every other.
int PackedTimeCompareShifted(const PackedTime& a, const PackedTime& b, int unit, std::int64_t count);
// a - b counted in the unit (0..4), finer fields ignored; 0 for another unit.
std::int32_t PackedTimeDiff(const PackedTime& a, const PackedTime& b, int unit);
// 0 Sunday .. 6 Saturday.
int PackedTimeWeekday(const PackedTime& t);
void PackedTimeHash(std::uint32_t& hash, const PackedTime& t);
// Strict reader of "year/month/day[ hour:minute[:second[.centisecond]]]"; blanks and tabs allowed
// around every part. R_BAD_VALUE for a null, malformed or invalid text (t keeps what was read).
Result PackedTimeParse(PackedTime& t, const char* text);
// Lenient reader of "day/month/year hour:minute:second" used by date inputs; two-digit years 0..70
// are 20xx, 71..99 19xx. Without both "/" the start value (smallest, or largest with atMaximum) is
// returned. The result is not validated.
void PackedTimeFromText(PackedTime& t, std::u16string_view text, bool atMaximum);

// The machine's local time as read from a clock.
struct LocalDateTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0; // may be 60 on a leap second
    int millisecond = 0;
};
using LocalTimeSource = std::function<LocalDateTime()>;
// The real clock (64-bit time, local time zone).
LocalDateTime MachineLocalTime();
// Replaces the source PackedTimeNow reads (an empty function restores the real clock); returns the
// previous source. For tests.
LocalTimeSource SetLocalTimeSource(LocalTimeSource source);
// The local time; a leap second reads as 59.99.
void PackedTimeNow(PackedTime& t);
