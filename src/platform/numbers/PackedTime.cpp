/*
 * Does calendar arithmetic, checking, reading and printing on packed times, working on the fields
 * themselves rather than on a count since some epoch. A shift starts at the field of its unit and
 * carries upward until whole days reach the date; a difference goes the other way, from days down
 * to the finer fields. The two readers differ in strictness: one ends in validation, the other
 * stores what it finds. The replaceable clock source is the one piece of changeable shared state,
 * and a mutex guards both its replacement and its use.
 */
#include "PackedTime.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Month length for the shifting loops: a month outside 1..12 counts as 31 days so that a bad field
// can never index outside the table.
int LoopMonthLength(int year, int month)
{
    int len = PackedTimeMonthLength(year, month);
    return len == 0 ? 31 : len;
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    // Integer division truncates toward zero, so a negative inexact quotient is lowered by one. A
    // sum of -1 seconds over 60 gives -1, not 0, and Carry is then left with 59 in the field.
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Adds days to the date by stepping months, as valid dates expect.
void AddDays(PackedTime& t, std::int64_t count)
{
    std::int64_t year = t.year;
    int month = t.month;
    std::int64_t day = static_cast<std::int64_t>(t.day) + count;
    // Whole 400-year cycles first (146097 days each), so that huge counts do not loop for long.
    constexpr std::int64_t kCycle = 146097;
    // The calendar repeats after 400 years, so whole cycles leave month and day untouched. The
    // margin of 400 keeps the remaining day positive: 300001 gives 2 cycles and leaves 7807 for
    // the loops.
    if (day > kCycle + 400) {
        std::int64_t cycles = (day - 400) / kCycle;
        year += 400 * cycles;
        day -= cycles * kCycle;
    } else if (day < -kCycle) {
        // One cycle more than fits is added, which makes the day positive; the backward loop is
        // then skipped and the forward loop does the rest. Day -146098 takes 2 cycles and becomes
        // 146096.
        std::int64_t cycles = (-day) / kCycle + 1;
        year -= 400 * cycles;
        day += cycles * kCycle;
    }
    // Day 0 stands for the last day of the month before. 1 March 2024 less one day is day 0;
    // stepping to February adds 29 and gives 29 February.
    while (day <= 0) {
        if (month <= 1) {
            month = 12;
            --year;
        } else {
            month = month > 12 ? 12 : month - 1;
        }
        day += LoopMonthLength(static_cast<int>(year), month);
    }
    // Takes off the length of the current month before moving to the next. 31 January 2023 plus 30
    // days is day 61, then 30 in February, then 2 March.
    while (day > LoopMonthLength(static_cast<int>(year), month)) {
        day -= LoopMonthLength(static_cast<int>(year), month);
        if (month >= 12) {
            month = 1;
            ++year;
        } else {
            ++month;
        }
    }
    // The year is not held to 1900..2999 here; the cast keeps its low 16 bits, so a large shift
    // needs a check by the caller.
    t.year = static_cast<std::uint16_t>(year);
    t.month = static_cast<std::uint8_t>(month);
    t.day = static_cast<std::uint8_t>(day);
}

// Carries a field by floor division; returns the carry for the next larger unit.
std::int64_t Carry(std::uint8_t& field, std::int64_t sum, std::int64_t base)
{
    std::int64_t carry = FloorDiv(sum, base);
    // The floored carry leaves a remainder from 0 to base - 1, which fits the byte for the bases
    // 24, 60 and 100. 125 seconds leave 5 and carry 2 minutes.
    field = static_cast<std::uint8_t>(sum - carry * base);
    return carry;
}

std::u16string Widen(const char* s)
{
    std::u16string out;
    for (; *s; ++s) out.push_back(static_cast<unsigned char>(*s));
    return out;
}

// The format may hold only conversions for unsigned int, because the arguments are cast to that
// type. A text longer than 95 characters would be cut.
template <typename... Args>
std::u16string Format(const char* format, Args... args)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, format, static_cast<unsigned>(args)...);
    return Widen(buf);
}

std::mutex& SourceMutex()
{
    // Built on first use, so the source can be set or read even while other static objects are
    // still being constructed. Hold this mutex whenever Source() is touched.
    static std::mutex m;
    return m;
}

LocalTimeSource& Source()
{
    static LocalTimeSource source;
    return source;
}

// UTF-16 <-> UTF-8 for the strftime format and result.
std::string ToUtf8(std::u16string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::uint32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair into one code point: D83D and DE00 give 0xF400 + 0x200 +
            // 0x10000 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate without its partner has no UTF-8 form and becomes the replacement
            // character.
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::u16string FromUtf8(const std::string& s)
{
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        // This value stands if the byte cannot begin a sequence, such as a stray continuation
        // byte.
        std::uint32_t c = 0xFFFD;
        int extra = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            extra = 3;
        }
        ++i;
        for (int k = 0; k < extra; ++k, ++i) {
            if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
                // The byte that broke the sequence is not consumed, so the outer loop reads it
                // again as a possible start. A cut sequence thus costs one replacement character
                // and does not swallow the character after it.
                c = 0xFFFD;
                break;
            }
            c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
        }
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c > 0xFFFF ? 0xFFFD : c));
        }
    }
    return out;
}

// The C library's lenient integer reading (leading white space and a sign allowed, no digits read
// as 0), on UTF-16, saturating instead of overflowing. pos moves past what was read.
long LenientNumber(std::u16string_view text, std::size_t& pos)
{
    std::size_t i = pos;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        neg = text[i] == u'-';
        ++i;
    }
    long v = 0;
    bool any = false;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        // Once nine digits are held, further ones are passed over without changing the value, so
        // 12345678901 reads as 123456789. This stays within a 32-bit long too.
        if (v < 100000000) v = v * 10 + (text[i] - u'0');
        any = true;
        ++i;
    }
    // Without a digit the position stays where it was, even if blanks or a sign were seen, and the
    // result is 0.
    if (any) pos = i;
    return neg ? -v : v;
}

} // namespace

// ---- Record ------------------------------------------------------------------------------------

Result PackedTimeClear(PackedTime& t)
{
    t = PackedTime{};
    return R_SUCCESS;
}

bool PackedTimeIsEmpty(const PackedTime& t) { return t == PackedTime{}; }

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int PackedTimeMonthLength(int year, int month)
{
    if (month < 1 || month > 12) return 0;
    return (month == 2 && IsLeapYear(year)) ? 29 : kMonthDays[month - 1];
}

Result PackedTimeValidate(const PackedTime& t)
{
    // The empty time has to be accepted first, since its zero year, month and day would fail the
    // range checks below.
    if (PackedTimeIsEmpty(t)) return R_SUCCESS;
    if (t.centisecond >= 100 || t.second >= 60 || t.minute >= 60 || t.hour >= 24) return R_BAD_VALUE;
    if (t.year < 1900 || t.year > 2999 || t.month < 1 || t.month > 12) return R_BAD_VALUE;
    if (t.day < 1 || t.day > PackedTimeMonthLength(t.year, t.month)) return R_BAD_VALUE;
    return R_SUCCESS;
}

PackedTime& PackedTimeSetMin(PackedTime& t)
{
    t = PackedTime{1900, 1, 1, 0, 0, 0, 0};
    return t;
}

PackedTime& PackedTimeSetMax(PackedTime& t)
{
    t = PackedTime{2999, 12, 31, 23, 59, 59, 99};
    return t;
}

int PackedTimeCompareTo(const PackedTime& a, const PackedTime& b, int unit)
{
    // Fields compared: year, month, day for days; one more for each finer unit; all by default.
    int fields = 7;
    // Days compare 3 fields, hours 4, minutes 5 and seconds 6. Any other code, PT_MONTH included,
    // keeps all 7.
    if (unit >= PT_SECOND && unit <= PT_DAY) fields = 3 + (PT_DAY - unit);
    const int av[7] = {a.year, a.month, a.day, a.hour, a.minute, a.second, a.centisecond};
    const int bv[7] = {b.year, b.month, b.day, b.hour, b.minute, b.second, b.centisecond};
    for (int i = 0; i < fields; ++i)
        if (av[i] != bv[i]) return av[i] - bv[i];
    return 0;
}

int PackedTimeCompare(const PackedTime& a, const PackedTime& b) { return PackedTimeCompareTo(a, b, PT_CENTISECOND); }

void PackedTimeAdd(PackedTime& t, int unit, std::int64_t count)
{
    if (unit == PT_MONTH) {
        // Counting months from 0 lets the floor division split off the years: January 2023 plus 13
        // gives 13, which is one year and February 2024.
        std::int64_t m = static_cast<std::int64_t>(t.month) - 1 + count;
        std::int64_t years = FloorDiv(m, 12);
        t.year = static_cast<std::uint16_t>(t.year + years);
        t.month = static_cast<std::uint8_t>(m - years * 12 + 1);
        int len = PackedTimeMonthLength(t.year, t.month);
        // The day is cut to the length of the new month, so 31 January plus one month is the last
        // day of February. Shifting back does not restore the 31st.
        if (t.day > len) t.day = static_cast<std::uint8_t>(len);
        return;
    }
    if (unit < PT_CENTISECOND || unit > PT_DAY) return;
    // The count enters at the field of its unit, and the coarser fields take the carry in turn.
    // 23:59 plus 2 minutes leaves minute 1, carries into hour 24, which becomes 0, and passes one
    // day on. For PT_DAY no clock field changes.
    std::int64_t carry = count;
    if (unit <= PT_CENTISECOND) carry = Carry(t.centisecond, t.centisecond + carry, 100);
    if (unit <= PT_SECOND) carry = Carry(t.second, t.second + carry, 60);
    if (unit <= PT_MINUTE) carry = Carry(t.minute, t.minute + carry, 60);
    if (unit <= PT_HOUR) carry = Carry(t.hour, t.hour + carry, 24);
    if (carry != 0) AddDays(t, carry);
}

int PackedTimeCompareShifted(const PackedTime& a, const PackedTime& b, int unit, std::int64_t count)
{
    const bool ea = PackedTimeIsEmpty(a);
    const bool eb = PackedTimeIsEmpty(b);
    // Empty times are settled before the shift, because adding to an empty time would turn it into
    // a date and lose the "no value" meaning.
    if (ea || eb) return ea == eb ? 0 : (ea ? -1 : 1);
    PackedTime shifted = b;
    PackedTimeAdd(shifted, unit, count);
    return PackedTimeCompareTo(a, shifted, unit);
}

std::int32_t PackedTimeDiff(const PackedTime& a, const PackedTime& b, int unit)
{
    if (unit < PT_CENTISECOND || unit > PT_DAY) return 0;
    // Days: the earlier year is brought to the later one year by year, then the months in the
    // common year, then the days.
    std::int64_t days = 0;
    // Counts the days from the first of a month to the first of the same month in a later year.
    // From January or February the next 29 February to cross belongs to year y, from later months
    // to y + 1: March 2023 to March 2024 is 366 days.
    auto yearSpan = [](int from, int to, int month) {
        std::int64_t n = 0;
        for (int y = from; y < to; ++y)
            n += 365 + ((month <= 2 ? IsLeapYear(y) : IsLeapYear(y + 1)) ? 1 : 0);
        return n;
    };
    if (a.year > b.year) days += yearSpan(b.year, a.year, b.month);
    if (b.year > a.year) days -= yearSpan(a.year, b.year, a.month);
    const int year = a.year > b.year ? a.year : b.year;
    // At most one of these two loops runs. For 2024/03/01 minus 2023/12/31 the years give 366,
    // March to November take off 275, and the days add 1 - 31, which leaves 61.
    for (int m = b.month; m < a.month; ++m) days += LoopMonthLength(year, m);
    for (int m = a.month; m < b.month; ++m) days -= LoopMonthLength(year, m);
    days += static_cast<int>(a.day) - static_cast<int>(b.day);

    std::int64_t r = days;
    // Each step scales the total to the next finer unit and adds that field's difference, which
    // may be negative: one day apart from 23h to 0h is 24 - 23 = 1 hour. Fields below the unit are
    // not looked at, so 10:01:00 minus 10:00:59 is 1 minute.
    if (unit <= PT_HOUR) r = r * 24 + (a.hour - b.hour);
    if (unit <= PT_MINUTE) r = r * 60 + (a.minute - b.minute);
    if (unit <= PT_SECOND) r = r * 60 + (a.second - b.second);
    if (unit <= PT_CENTISECOND) r = r * 100 + (a.centisecond - b.centisecond);
    // The result keeps the low 32 bits. In centiseconds that holds spans up to about 248 days;
    // longer ones wrap, so use a coarser unit for them.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(r));
}

int PackedTimeWeekday(const PackedTime& t)
{
    static const PackedTime kSunday{1998, 2, 22, 0, 0, 0, 0};
    // Counts from a known Sunday. The remainder keeps the sign of the difference, so the day
    // before gives -1, which the next line turns into 6, Saturday.
    int d = PackedTimeDiff(t, kSunday, PT_DAY) % 7;
    return d < 0 ? d + 7 : d;
}

void PackedTimeHash(std::uint32_t& hash, const PackedTime& t)
{
    const std::uint32_t parts[7] = {t.year, t.month, t.day, t.hour, t.minute, t.second, t.centisecond};
    // Rotates the running hash left by 3 bits and mixes in a field. The incoming value takes part,
    // so several times can be chained into one hash, and their order matters.
    for (std::uint32_t p : parts) hash = ((hash << 3) | (hash >> 29)) ^ p;
}

// ---- Parsing -----------------------------------------------------------------------------------

Result PackedTimeParse(PackedTime& t, const char* text)
{
    // Cleared first, so that after an early return the fields not yet reached are zero.
    PackedTimeClear(t);
    if (!text) return R_BAD_VALUE;
    const char* p = text;
    auto skipBlanks = [&p] {
        while (*p == ' ' || *p == '\t') ++p;
    };
    // A number that must begin with a digit and stay within max.
    auto number = [&](unsigned max, unsigned& out) {
        skipBlanks();
        if (*p < '0' || *p > '9') return false;
        unsigned v = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + static_cast<unsigned>(*p - '0');
            // Tested after each digit, so a long run of digits is refused before the value can
            // overflow.
            if (v > max) return false;
            ++p;
        }
        out = v;
        return true;
    };
    auto separator = [&](char c) {
        skipBlanks();
        if (*p != c) return false;
        ++p;
        return true;
    };
    unsigned v = 0;
    // The year must be above 999, which keeps out two-digit years. The other numbers are limited
    // here just to what a byte holds; their real ranges are left to PackedTimeValidate at the end.
    if (!number(0xFFFF, v) || v <= 999) return R_BAD_VALUE;
    t.year = static_cast<std::uint16_t>(v);
    if (!separator('/') || !number(0xFF, v)) return R_BAD_VALUE;
    t.month = static_cast<std::uint8_t>(v);
    if (!separator('/') || !number(0xFF, v)) return R_BAD_VALUE;
    t.day = static_cast<std::uint8_t>(v);
    skipBlanks();
    if (*p != '\0') {
        if (!number(0xFF, v)) return R_BAD_VALUE;
        t.hour = static_cast<std::uint8_t>(v);
        if (!separator(':') || !number(0xFF, v)) return R_BAD_VALUE;
        t.minute = static_cast<std::uint8_t>(v);
        skipBlanks();
        if (*p == ':') {
            ++p;
            if (!number(0xFF, v)) return R_BAD_VALUE;
            t.second = static_cast<std::uint8_t>(v);
            skipBlanks();
            if (*p == '.') {
                ++p;
                // Read as a whole number and not as a decimal fraction: ".5" means 5 centiseconds,
                // ".50" means 50.
                if (!number(0xFF, v)) return R_BAD_VALUE;
                t.centisecond = static_cast<std::uint8_t>(v);
            }
        }
        skipBlanks();
        if (*p != '\0') return R_BAD_VALUE;
    }
    return PackedTimeValidate(t);
}

void PackedTimeFromText(PackedTime& t, std::u16string_view text, bool atMaximum)
{
    PackedTime start;
    if (atMaximum)
        PackedTimeSetMax(start);
    else
        PackedTimeSetMin(start);
    t = start;

    static const char16_t kSeparators[5] = {u'/', u'/', u' ', u':', u':'};
    long numbers[6] = {0, 0, 0, 0, 0, 0};
    int read = 0;
    int separatorsFound = 0;
    std::size_t pos = 0;
    while (read < 6) {
        numbers[read++] = LenientNumber(text, pos);
        if (read == 6) break;
        // Searches ahead for the separator that ends this number, passing over anything in
        // between. "5/3/24 14:30" finds four separators, then no second colon, so the seconds keep
        // their 0.
        std::size_t at = text.find(kSeparators[read - 1], pos);
        if (at == std::u16string_view::npos) break;
        ++separatorsFound;
        pos = at + 1;
    }
    if (separatorsFound < 2) return; // the second "/" is missing

    long year = numbers[2];
    // A missing or unreadable year is 0 and therefore becomes 2000.
    if (year < 100) year += year <= 70 ? 2000 : 1900;
    t.year = static_cast<std::uint16_t>(year);
    t.month = static_cast<std::uint8_t>(numbers[1]);
    t.day = static_cast<std::uint8_t>(numbers[0]);
    t.hour = static_cast<std::uint8_t>(numbers[3]);
    t.minute = static_cast<std::uint8_t>(numbers[4]);
    t.second = static_cast<std::uint8_t>(numbers[5]);
    // The text carries no centiseconds, so they come from the start value: 0, or 99 with
    // atMaximum.
    t.centisecond = start.centisecond;
}

// ---- Clock -------------------------------------------------------------------------------------

LocalDateTime MachineLocalTime()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::time_t secs = ts.tv_sec; // 64-bit on this platform
    std::tm tm{};
    // The reentrant form fills the caller's structure, so concurrent calls do not share a static
    // buffer.
    localtime_r(&secs, &tm);
    LocalDateTime now;
    now.year = tm.tm_year + 1900;
    now.month = tm.tm_mon + 1;
    now.day = tm.tm_mday;
    now.hour = tm.tm_hour;
    now.minute = tm.tm_min;
    now.second = tm.tm_sec;
    now.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
    return now;
}

LocalTimeSource SetLocalTimeSource(LocalTimeSource source)
{
    std::lock_guard<std::mutex> lock(SourceMutex());
    LocalTimeSource old = std::move(Source());
    Source() = std::move(source);
    return old;
}

void PackedTimeNow(PackedTime& t)
{
    LocalDateTime now;
    {
        std::lock_guard<std::mutex> lock(SourceMutex());
        // The source runs with the mutex held, so it must not call PackedTimeNow or
        // SetLocalTimeSource itself: the mutex is not recursive.
        now = Source() ? Source()() : MachineLocalTime();
    }
    t.year = static_cast<std::uint16_t>(now.year);
    t.month = static_cast<std::uint8_t>(now.month);
    t.day = static_cast<std::uint8_t>(now.day);
    t.hour = static_cast<std::uint8_t>(now.hour);
    t.minute = static_cast<std::uint8_t>(now.minute);
    int cs = now.millisecond / 10;
    // Second 60 would fail PackedTimeValidate, so it is stored as the last centisecond of the
    // minute.
    if (now.second >= 60) { // a leap second
        t.second = 59;
        t.centisecond = 99;
    } else {
        t.second = static_cast<std::uint8_t>(now.second);
        t.centisecond = static_cast<std::uint8_t>(cs < 0 ? 0 : (cs > 99 ? 99 : cs));
    }
}

// ---- Text forms --------------------------------------------------------------------------------

std::u16string PackedTime::FormatDate() const { return Format("%02u/%02u/%02u", day, month, year % 100); }

// Like the other fixed forms, this prints the fields without checking them; the empty time gives
// "00:00".
std::u16string PackedTime::FormatHourMinute() const { return Format("%02u:%02u", hour, minute); }

std::u16string PackedTime::FormatTime() const { return Format("%02u:%02u:%02u", hour, minute, second); }

std::u16string PackedTime::FormatDateHourMinute() const
{
    return Format("%02u/%02u/%02u %02u:%02u", day, month, year % 100, hour, minute);
}

std::u16string PackedTime::FormatDateTime() const
{
    return Format("%02u/%02u/%02u %02u:%02u:%02u", day, month, year % 100, hour, minute, second);
}

std::u16string PackedTime::FormatDateTimeCs() const
{
    // The centiseconds follow a colon here, while PackedTimeParse expects year first and a point,
    // so this text cannot be read back with it.
    return Format("%02u/%02u/%02u %02u:%02u:%02u:%02u", day, month, year % 100, hour, minute, second, centisecond);
}

std::u16string PackedTime::FormatDateLong() const { return Format("%02u/%02u/%04u", day, month, year); }

std::u16string PackedTime::FormatDateLongHourMinute() const
{
    return Format("%02u/%02u/%04u %02u:%02u", day, month, year, hour, minute);
}

std::u16string PackedTime::FormatDateLongTime() const
{
    return Format("%02u/%02u/%04u %02u:%02u:%02u", day, month, year, hour, minute, second);
}

std::u16string PackedTime::FormatCTime(std::u16string_view format) const
{
    if (PackedTimeIsEmpty(*this) || PackedTimeValidate(*this) != R_SUCCESS) return {};
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1; // let the calendar decide daylight saving
    // mktime rewrites the structure it is given, so it works on a copy.
    std::tm probe = tm;
    if (mktime(&probe) == static_cast<std::time_t>(-1) && (probe.tm_year != tm.tm_year || probe.tm_mday != tm.tm_mday))
        return {};
    // mktime may move a time that falls into a daylight-saving gap; keep the fields as given but
    // take the zone and weekday it computed.
    tm.tm_wday = probe.tm_wday;
    tm.tm_yday = probe.tm_yday;
    tm.tm_isdst = probe.tm_isdst;
    tm.tm_gmtoff = probe.tm_gmtoff;
    tm.tm_zone = probe.tm_zone;
    const std::string fmt = ToUtf8(format);
    if (fmt.empty()) return {};
    char buf[512];
    std::size_t n = std::strftime(buf, sizeof buf, fmt.c_str(), &tm);
    // strftime returns 0 both when the result does not fit the buffer and when it is empty; either
    // way the text is empty.
    if (n == 0) return {};
    std::u16string out = FromUtf8(std::string(buf, n));
    // The limit counts UTF-16 units after conversion, not UTF-8 bytes.
    if (out.size() > 127) return {};
    return out;
}
