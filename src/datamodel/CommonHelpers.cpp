/*
 * Implements helpers that share little beyond their callers: calendar steps, number texts, volume
 * formulas and the exit event. The calendar functions take the working-day test as a parameter,
 * and their short overloads pass the one backed by theFreeDayCache. Functions that can fail
 * halfway, such as the day stepping and the volume formulas, work on local values and assign the
 * caller's variable last. The default price precision is shared state behind a mutex, and the exit
 * event carries a flag that decides who closes its descriptor.
 */
#include "CommonHelpers.h"

#include "CodePage.h"
#include "NumberText.h"
#include "RegistryReference.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

std::string ClipboardFormatMimeType(std::string_view formatName)
{
    std::string mime = "application/x-";
    for (char c : formatName) {
        // Only the ASCII letters A to Z are lowered, so the result does not depend on the locale.
        if (c == ' ') mime += '-';
        else if (c >= 'A' && c <= 'Z') mime += static_cast<char>(c - 'A' + 'a');
        else mime += c;
    }
    return mime;
}

// ---- business days ----------------------------------------------------------------------------

namespace {

// Steps without a working day after which the calendar counts as broken (ten years).
constexpr int kMaxFreeRun = 3660;

PackedTime DateOnly(const PackedTime& t)
{
    PackedTime d = t;
    d.hour = d.minute = d.second = d.centisecond = 0;
    return d;
}

} // namespace

bool IsWeekday(const PackedTime& date)
{
    const int weekday = PackedTimeWeekday(date);
    return weekday >= 1 && weekday <= 5;
}

bool IsWorkingDay(const PackedTime& date)
{
    if (FreeDayCache* calendar = theFreeDayCache) {
        // The end of the day, so that every listed time of that day is at or before it.
        FreeDayRow record(DateOnly(date));
        record.date.hour = 23;
        record.date.minute = 59;
        record.date.second = 59;
        record.date.centisecond = 99;
        // A listed day is settled by its entry alone: a listed Saturday with off equal to 1 is a
        // working day, and a listed Tuesday with another value is free. The weekday rule applies
        // when there is no calendar or no entry.
        if (calendar->FindDay(record)) return record.off == 1;
    }
    return IsWeekday(date);
}

bool AddBusinessDays(PackedTime& date, int count, const WorkingDayTest& isWorkingDay)
{
    if (count <= 0) return true;
    // Steps a copy, so a failed search leaves the caller's date alone. With the plain weekday
    // test, a Friday and a count of 1 pass over Saturday and Sunday and end on Monday.
    PackedTime t = date;
    int freeRun = 0;
    while (count > 0) {
        PackedTimeAdd(t, PT_DAY, 1);
        if (isWorkingDay(t)) {
            --count;
            // The limit applies to one unbroken run of free days, not to the whole distance, so a
            // large count can still span more than ten years.
            freeRun = 0;
        } else if (++freeRun > kMaxFreeRun) {
            return false;
        }
    }
    date = t;
    return true;
}

bool AddBusinessDays(PackedTime& date, int count) { return AddBusinessDays(date, count, IsWorkingDay); }

std::int32_t CountBusinessDays(const PackedTime& from, const PackedTime& to, const WorkingDayTest& isWorkingDay)
{
    PackedTime day = DateOnly(from);
    const PackedTime last = DateOnly(to);
    std::int32_t count = 0;
    // Both ends are cut to midnight first, otherwise a later time of day on the last date would
    // add a step. The day is advanced before it is tested, which leaves out the start and includes
    // the end: Friday to the next Monday gives 1 by the weekday test.
    while (PackedTimeCompare(day, last) < 0) {
        PackedTimeAdd(day, PT_DAY, 1);
        if (isWorkingDay(day)) ++count;
    }
    return count;
}

std::int32_t CountBusinessDays(const PackedTime& from, const PackedTime& to)
{
    return CountBusinessDays(from, to, IsWorkingDay);
}

// ---- texts of numbers -------------------------------------------------------------------------

void FormatThousands(QString& text)
{
    // The program's one number style (the numeric edits group the same way).
    if (const std::optional<std::string> grouped = GroupNumberText(text.toStdString()))
        text = QString::fromStdString(*grouped);
}

void FormatLeadingFigure(QString& text)
{
    const qsizetype blank = text.indexOf(u' ');
    QString figure = blank < 0 ? text : text.left(blank);
    FormatThousands(figure);
    // The rest is taken from the blank itself, so the separator survives without being added
    // again.
    text = blank < 0 ? figure : figure + text.mid(blank);
}

QString FormatQtyAbbrev(const BcdQuantity& quantity, bool plain)
{
    std::string digits = quantity.ToText(0);
    if (plain || quantity.IsZero()) return QString::fromStdString(digits);
    // Only trailing zeros are cut, so shortening loses no digit. 2500000 has five and becomes
    // "2500 T", 3000000 has six and becomes "3 M", and 2500 has two and stays in full.
    std::size_t zeros = 0;
    while (zeros < digits.size() && digits[digits.size() - 1 - zeros] == '0') ++zeros;
    if (zeros >= 6) return QString::fromStdString(digits.substr(0, digits.size() - 6)) + QStringLiteral(" M");
    if (zeros >= 3) return QString::fromStdString(digits.substr(0, digits.size() - 3)) + QStringLiteral(" T");
    return QString::fromStdString(digits);
}

namespace {
std::mutex g_precisionMutex;
PricePrecisionSource g_precisionSource;
} // namespace

void SetDefaultPricePrecisionSource(PricePrecisionSource source)
{
    std::lock_guard<std::mutex> lock(g_precisionMutex);
    g_precisionSource = std::move(source);
}

int GetDefaultPricePrecision()
{
    PricePrecisionSource source;
    {
        // The source is copied under the lock and called after its release, so a source that calls
        // back into these two functions does not deadlock, and a slow one does not hold up others.
        std::lock_guard<std::mutex> lock(g_precisionMutex);
        source = g_precisionSource;
    }
    return source ? source() : 4;
}

namespace {

// Zero, the largest value of the format and, for signed 16.5, all-zero bytes stand for nothing.
bool StandsForNothing(const std::uint8_t* value, BcdFormat format)
{
    // A null pointer or an invalid format also counts as nothing, which keeps the conversions
    // below from being reached with either.
    if (!value || !BcdFormatIsValid(format)) return true;
    if (BcdIsZero(value, format)) return true;
    std::uint8_t max[BCD_MAX_BYTES] = {};
    BcdSetMax(max, format);
    if (BcdCompare(value, format, max, format) == 0) return true;
    if (format == BCD_SIGNED_PRICE) {
        bool clear = true;
        for (std::size_t i = 0; i < BcdByteCount(format); ++i) clear = clear && value[i] == 0;
        if (clear) return true;
    }
    return false;
}

} // namespace

QString FormatFixedDecimal(const std::uint8_t* value, BcdFormat format, int decimals)
{
    if (StandsForNothing(value, format)) return QString();
    const int own = static_cast<int>(BcdFormatDecimals(format));
    // The clamp accepts any request: a negative count gives 0 decimals, and one above the format's
    // own count gives that count.
    return QString::fromStdString(BcdToString(value, format, std::clamp(decimals, 0, own), false));
}

QString FormatDecimal(const std::uint8_t* value, BcdFormat format, int precision)
{
    if (!value || !BcdFormatIsValid(format)) return QString();
    if (BcdIsZero(value, format)) return QString();
    std::uint8_t max[BCD_MAX_BYTES] = {};
    BcdSetMax(max, format);
    if (BcdCompare(value, format, max, format) == 0) return QString();
    if (format == BCD_SIGNED_PRICE) {
        bool clear = true;
        for (std::size_t i = 0; i < BcdByteCount(format); ++i) clear = clear && value[i] == 0;
        if (clear) return QString();
    }
    // The precision b is a budget of significant digits, and p says how many of them the integer
    // part uses up. With b = 4, 123.45 has p = 2 and keeps 4 - 1 - 2 = 1 decimal, while 12345 has
    // p = 4 and keeps none, though its integer digits all stay. A value below 1 gets b decimals
    // whatever its p, so leading zeros after the point count against the budget there.
    const int b = precision == 0 ? GetDefaultPricePrecision() : precision;
    // The power p of the leading non-zero digit of the magnitude.
    std::string text = BcdToString(value, format);
    // The sign is removed first because it would otherwise count as an integer digit and raise p
    // by one.
    if (!text.empty() && text[0] == '-') text.erase(0, 1);
    const std::size_t point = text.find('.');
    const std::size_t intLen = point == std::string::npos ? text.size() : point;
    int p = 0;
    const std::size_t lead = text.find_first_of("123456789");
    if (lead < intLen) p = static_cast<int>(intLen - 1 - lead);
    else p = -static_cast<int>(lead - intLen); // the k-th decimal stands for 10^-k
    int decimals = 0;
    if (p < 0) decimals = b;
    else if (p < b - 1) decimals = b - 1 - p;
    const int own = static_cast<int>(BcdFormatDecimals(format));
    if (decimals > own) decimals = own;
    // A negative precision reaches this point as a negative count for values below 1.
    if (decimals < 0) decimals = 0;
    return QString::fromStdString(BcdToString(value, format, decimals, false));
}

QString FormatSignedAmount(const BcdAmount& amount) { return QString::fromStdString(amount.ToText(2, false)); }

QString FormatOrderKind(int kind, int allOrNone, int term)
{
    QString text;
    switch (kind) {
    case 0: text = QStringLiteral("L "); break;
    case 1: text = QStringLiteral("S "); break;
    case 2: text = QStringLiteral("SL "); break;
    case 3: text = QStringLiteral("M "); break;
    default: break;
    }
    // The term texts bring their own leading blank and the kind texts end in one, so kind 0 with
    // term 1 gives "L", two blanks and "Day". With an unknown kind the text starts with the blank.
    switch (term) {
    case 0: text += QStringLiteral(" IOC"); break;
    case 1: text += QStringLiteral(" Day"); break;
    case 65000: text += QStringLiteral(" GTC"); break;
    default: break;
    }
    if (allOrNone == 1) text += QStringLiteral(" AON");
    return text;
}

// ---- trade volumes ----------------------------------------------------------------------------

Result ComputeTradeVolume(BcdAmount& result, const BcdPrice& price, const BcdQuantity& quantity, const BcdRate& rateA,
                          const BcdRate& rateB)
{
    // Rate B is the divisor. A zero rate A would divide without trouble but yield a volume of 0,
    // which would look like a real figure.
    if (rateA.IsZero() || rateB.IsZero()) return R_BAD_VALUE;
    BcdWide ratio, value;
    BcdAmount out;
    // The steps return a non-zero code on failure, which ends the calculation before result is
    // touched. The wide format holds the intermediate values, and the amount format comes in with
    // the last product. Price 10, quantity 5 and rates 1.2 and 1 give 50 x 1.2 = 60.
    if (Result r = BcdDiv(ratio.data(), BCD_WIDE, rateA.data(), BCD_RATE, rateB.data(), BCD_RATE)) return r;
    if (Result r = BcdMul(value.data(), BCD_WIDE, price.data(), BCD_PRICE, quantity.data(), BCD_QUANTITY)) return r;
    if (Result r = BcdMul(out.data(), BCD_AMOUNT, value.data(), BCD_WIDE, ratio.data(), BCD_WIDE)) return r;
    result = out;
    return R_SUCCESS;
}

Result ComputeBondTradeVolume(BcdAmount& result, const BcdPrice& price, const BcdQuantity& quantity,
                              const BcdRate& rateA, const BcdPrice& nominal, const BcdRate& rateB,
                              const BcdPrice& accrued)
{
    if (rateA.IsZero() || rateB.IsZero()) return R_BAD_VALUE;
    BcdWide hundredth, ratio, value;
    BcdAmount out;
    if (Result r = hundredth.SetText("0.01")) return r;
    if (Result r = BcdDiv(ratio.data(), BCD_WIDE, rateA.data(), BCD_RATE, rateB.data(), BCD_RATE)) return r;
    // The price is a percentage of the nominal, and the accrued part is added per unit, before
    // rates and quantity. Price 98, nominal 1000, accrued 5, equal rates and quantity 10 run 0.98,
    // 980, 985, 985 and 9850. The steps reuse value as operand and target, so the Bcd functions
    // must allow that overlap.
    if (Result r = BcdMul(value.data(), BCD_WIDE, price.data(), BCD_PRICE, hundredth.data(), BCD_WIDE)) return r;
    if (Result r = BcdMul(value.data(), BCD_WIDE, value.data(), BCD_WIDE, nominal.data(), BCD_PRICE)) return r;
    if (Result r = BcdAdd(value.data(), BCD_WIDE, value.data(), BCD_WIDE, accrued.data(), BCD_PRICE)) return r;
    if (Result r = BcdMul(value.data(), BCD_WIDE, value.data(), BCD_WIDE, ratio.data(), BCD_WIDE)) return r;
    if (Result r = BcdMul(out.data(), BCD_AMOUNT, value.data(), BCD_WIDE, quantity.data(), BCD_QUANTITY)) return r;
    result = out;
    return R_SUCCESS;
}

Result CalcBondTradeVolume(BcdAmount& result, const BcdPrice& price, const BcdQuantity& quantity, const BcdRate& rateA,
                           const BcdPrice& nominal, const BcdRate& rateB, const BcdPrice& accrued)
{
    return ComputeBondTradeVolume(result, price, quantity, rateA, nominal, rateB, accrued);
}

// ---- exit event -------------------------------------------------------------------------------

ExitEvent::~ExitEvent()
{
    // An inherited descriptor stays open, as it was not created here.
    if (fd_ >= 0 && !inherited_) ::close(fd_);
}

bool ExitEvent::IsSignalled() const
{
    if (fd_ < 0) return false;
    // Readable without reading: the event stays signalled (manual reset).
    pollfd p{fd_, POLLIN, 0};
    // The zero timeout makes this a mere look that does not wait. POLLHUP covers a pipe whose
    // write end was closed, so the starter can signal by closing it or by exiting. A failed poll
    // reads as not signalled.
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP)) != 0;
}

bool ExitEvent::Signal()
{
    if (fd_ < 0 || inherited_) return false;
    // An eventfd takes writes of an 8-byte integer, which it adds to its counter. Nothing in this
    // class reads the counter back, so it stays above zero and the descriptor stays readable.
    const std::uint64_t one = 1;
    return ::write(fd_, &one, sizeof one) == static_cast<ssize_t>(sizeof one);
}

int InheritedDescriptor(const char* variable)
{
    const char* value = variable ? std::getenv(variable) : nullptr;
    if (!value || !*value)
        return -1;
    char* end = nullptr;
    // strtoul reports overflow through errno but does not clear it, so an old error would reject a
    // good value.
    errno = 0;
    const unsigned long fd = std::strtoul(value, &end, 16);
    // The whole text must be a number that fits a positive int: "1a" gives 26, "1a;" fails on the
    // leftover character. The minus sign is tested separately because strtoul accepts it and wraps
    // the value around.
    if (end == value || *end != '\0' || errno != 0 || fd > 0x7FFFFFFFul || value[0] == '-')
        return -1;
    if (::fcntl(static_cast<int>(fd), F_GETFD) == -1)
        return -1; // not an open descriptor of this process
    return static_cast<int>(fd);
}

std::unique_ptr<ExitEvent> GetEventFromEnvironment(const char* variable)
{
    if (const int fd = InheritedDescriptor(variable); fd >= 0)
        return std::unique_ptr<ExitEvent>(new ExitEvent(fd, true));
    // If eventfd fails, the object still exists with descriptor -1, and both IsSignalled and
    // Signal then return false. The close-on-exec flag keeps this event out of programs started
    // later.
    return std::unique_ptr<ExitEvent>(new ExitEvent(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), false));
}

// ---- code pages -------------------------------------------------------------------------------

QString MultiByteToCString(const char* text, unsigned codePage)
{
    if (!text) return QString();
    // toString copies the characters, so the result does not refer to the converted temporary.
    return QStringView(NarrowToWide(text, CodePageName(codePage))).toString();
}
