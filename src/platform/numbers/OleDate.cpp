/*
 * Converts between packed times and day counts by way of the chrono calendar, with the time of day
 * handled as a number of centiseconds out of the 8640000 in a day.
 */
#include "OleDate.h"

#include <chrono>
#include <cmath>
#include <cstdint>

double OleDateFromPackedTime(const PackedTime& t)
{
    using namespace std::chrono;
    const year_month_day ymd{year{t.year}, month{t.month}, day{t.day}};
    const auto days = (sys_days{ymd} - sys_days{year{1899} / December / 30}).count();
    const double centis = ((t.hour * 60.0 + t.minute) * 60.0 + t.second) * 100.0 + t.centisecond;
    return static_cast<double>(days) + centis / 8640000.0;
}

PackedTime PackedTimeFromOleDate(double date)
{
    using namespace std::chrono;
    PackedTime t;
    if (!std::isfinite(date) || date < 2.0 || date > 401768.0) return t; // outside 1900..2999
    // Rounding the whole date before it is split lets a time just short of midnight carry into the
    // next day, instead of leaving 100 centiseconds. 2.5 gives 21600000: 2 days, and 4320000
    // centiseconds left, which is 12 hours.
    auto centis = static_cast<std::int64_t>(std::llround(date * 8640000.0));
    const auto days = static_cast<int>(centis / 8640000);
    centis %= 8640000;
    const year_month_day ymd{sys_days{year{1899} / December / 30} + std::chrono::days{days}};
    t.year = static_cast<std::uint16_t>(static_cast<int>(ymd.year()));
    t.month = static_cast<std::uint8_t>(static_cast<unsigned>(ymd.month()));
    t.day = static_cast<std::uint8_t>(static_cast<unsigned>(ymd.day()));
    t.hour = static_cast<std::uint8_t>(centis / 360000);
    t.minute = static_cast<std::uint8_t>(centis / 6000 % 60);
    t.second = static_cast<std::uint8_t>(centis / 100 % 60);
    t.centisecond = static_cast<std::uint8_t>(centis % 100);
    return t;
}
