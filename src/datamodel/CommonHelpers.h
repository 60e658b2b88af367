#pragma once
// Small shared pieces: the clipboard format names, business days over the free-day calendar, the
// texts of numbers, the order kind text, the trade-volume formulas, the exit event handed over by
// the starting program, the result of a failed file call and text in a given code page.
#include "BcdNumber.h"
#include "PackedTime.h"
#include "ResultCodes.h"

#include <QString>

#include <array>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// ---- clipboard formats ------------------------------------------------------------------------

// The names of the clipboard formats, in the order they are registered at start. Only the last,
// "QEL Universal Format", carries data (the universal data table).
inline constexpr std::array<const char*, 13> ClipboardFormatNames = {
    "QEL Issue Name", "QEL Trader Name", "QEL Quote Ask", "QEL Quote Bid", "QEL Trade Report",
    "QEL Chat",       "QEL News",        "QEL Workstation", "QEL Asset",   "QEL Registry",
    "QEL Event",      "QEL SettlPair",   "QEL Universal Format"};
inline constexpr const char* UniversalFormatName = "QEL Universal Format";
// The MIME type that stands for a format name: "application/x-" and the name in lower case with
// blanks as "-" ("application/x-qel-universal-format").
std::string ClipboardFormatMimeType(std::string_view formatName);

// ---- business days ----------------------------------------------------------------------------

// Whether a date is a working day. The default calendar reads the free days of theFreeDayCache: a
// listed date is a working day when its item name is "off" and a day off otherwise; a date not
// listed is a working day from Monday to Friday.
using WorkingDayTest = std::function<bool(const PackedTime& date)>;
bool IsWorkingDay(const PackedTime& date);
// Monday to Friday, no calendar.
bool IsWeekday(const PackedTime& date);

// Moves the date forward by count working days, keeping the time of day. A count of 0 or below
// changes nothing. False (date unchanged) when no working day comes within ten years of a step.
bool AddBusinessDays(PackedTime& date, int count, const WorkingDayTest& isWorkingDay);
bool AddBusinessDays(PackedTime& date, int count);
// Working days after from up to and including to, dates only; 0 when to is on or before from.
std::int32_t CountBusinessDays(const PackedTime& from, const PackedTime& to, const WorkingDayTest& isWorkingDay);
std::int32_t CountBusinessDays(const PackedTime& from, const PackedTime& to);

// ---- texts of numbers -------------------------------------------------------------------------

// The program's number style (GroupNumberText): groups of three digits separated by blanks,
// leftwards from the "." (or the end); a leading "-" stays in front: 1234567.5 -> "1 234 567.5",
// -123456 -> "-123 456". A text that is no number stays as it is.
void FormatThousands(QString& text);
// The figure at the front of a text in the program's number style; what follows a blank after it
// (a currency code, an abbreviation letter) stays: "2500 T" -> "2 500 T".
void FormatLeadingFigure(QString& text);
// A 16.0 quantity as an integer; unless plain, a value whose lowest non-zero digit stands for 10^6
// or more is written in millions with " M", one whose lowest non-zero digit stands for 10^3 to
// 10^5 in thousands with " T" (2500000 -> "2500 T").
QString FormatQtyAbbrev(const BcdQuantity& quantity, bool plain);
// The value with as many decimals as the precision allows (precision counts significant digits for
// values of 1 and more; 0 means the default price precision); the empty text for zero, the largest
// value of the format and, for signed 16.5, all-zero bytes.
QString FormatDecimal(const std::uint8_t* value, BcdFormat format, int precision);
// The value with exactly that many decimals (at most the format's own), rounded half up; the empty
// text in the same cases as FormatDecimal. An instrument's precision is its number of decimals.
QString FormatFixedDecimal(const std::uint8_t* value, BcdFormat format, int decimals);
// The default price precision used by FormatDecimal for a precision of 0; 4 until the data model
// installs its source (the digits-per-row list).
using PricePrecisionSource = std::function<int()>;
void SetDefaultPricePrecisionSource(PricePrecisionSource source);
int GetDefaultPricePrecision();
// A signed 26.2 amount with its 2 decimals (no forced point).
QString FormatSignedAmount(const BcdAmount& amount);
// "L ", "S ", "SL " or "M " for the kinds 0 to 3, then " IOC" (term 0), " Day" (1) or " GTC"
// (65000), then " AON" when allOrNone is 1; other kinds and terms add nothing.
QString FormatOrderKind(int kind, int allOrNone, int term);

// ---- trade volumes ----------------------------------------------------------------------------
// Computed in signed 32.16 and written into the 26.2 result rounded at the cent. A zero rate is a
// missing rate: R_BAD_VALUE. A step that does not fit: R_OVERFLOW. After a failure the result is
// left as it was, and the caller shows no volume.

// price x quantity x (rateA / rateB).
[[nodiscard]] Result ComputeTradeVolume(BcdAmount& result, const BcdPrice& price, const BcdQuantity& quantity,
                                        const BcdRate& rateA, const BcdRate& rateB);
// ((price x 0.01 x nominal) + accrued) x (rateA / rateB) x quantity.
[[nodiscard]] Result ComputeBondTradeVolume(BcdAmount& result, const BcdPrice& price, const BcdQuantity& quantity,
                                            const BcdRate& rateA, const BcdPrice& nominal, const BcdRate& rateB,
                                            const BcdPrice& accrued);
[[nodiscard]] Result CalcBondTradeVolume(BcdAmount& result, const BcdPrice& price, const BcdQuantity& quantity,
                                         const BcdRate& rateA, const BcdPrice& nominal, const BcdRate& rateB,
                                         const BcdPrice& accrued);

// ---- exit event -------------------------------------------------------------------------------

// An event with manual reset: once signalled it stays signalled. Handed over by the starting
// program as an inherited descriptor (an eventfd or the read end of a pipe).
class ExitEvent {
public:
    ExitEvent(const ExitEvent&) = delete;
    ExitEvent& operator=(const ExitEvent&) = delete;
    ~ExitEvent();

    bool IsSignalled() const;
    // Only for an event of our own (an inherited one is signalled by its owner); false otherwise.
    bool Signal();
    int Descriptor() const { return fd_; }
    bool IsInherited() const { return inherited_; }

private:
    friend std::unique_ptr<ExitEvent> GetEventFromEnvironment(const char* variable);
    ExitEvent(int fd, bool inherited) : fd_(fd), inherited_(inherited) {}
    int fd_;
    bool inherited_;
};

// The open descriptor whose number the environment variable holds in hexadecimal, handed over by
// the starting program; -1 when the variable is missing, holds no number or names no open descriptor.
int InheritedDescriptor(const char* variable);

// When the variable is set, its value read as a hexadecimal number is the descriptor of the
// inherited event; otherwise (or when that is no open descriptor) a new event, not signalled.
std::unique_ptr<ExitEvent> GetEventFromEnvironment(const char* variable);

// ---- files and code pages ---------------------------------------------------------------------

// The result of a failed C library file call, from the current errno.
inline Result ErrnoToResult() { return ErrnoToResult(errno); }

// 8-bit text in a code page (a Windows code page number; 0 the configured one) as UTF-16.
QString MultiByteToCString(const char* text, unsigned codePage);
