#pragma once
// Small pieces shared by the trade, report, market-view and order-entry rows: reading 8-bit texts,
// the text forms of times and decimals, the login firm and the server time as the row tests see
// them, the Registry look-up by section and item, and conversions of prices into a view currency
// and into comparable sort keys that never throw.
#include "BcdNumber.h"
#include "PackedTime.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>

class CurRate;
class IssueRow;
class RowReader;

using BcdPrice16 = BcdNumber<BCD_PRICE>;
using BcdQty16 = BcdNumber<BCD_QUANTITY>;
using BcdRate16 = BcdNumber<BCD_RATE>;
using BcdAmount26 = BcdNumber<BCD_AMOUNT>;

namespace vorna::detail {

// The next "c" field as text in the configured code page; empty when it does not read.
QString ReadNarrow(RowReader& reader);
// The next one-byte field as a one-character text (empty for the byte 0).
QString ReadCharText(RowReader& reader);

// "dd/mm/yy hh:mm:ss"; the empty text for the empty time.
QString DateTimeText(const PackedTime& t);
// "dd/mm/yy".
QString DateText(const PackedTime& t);
// A decimal with the given decimals (-1 the format's own), the point forced or not.
QString DecimalText(const std::uint8_t* value, BcdFormat format, int decimals = -1, bool forcePoint = false);
template <BcdFormat F>
QString DecimalText(const BcdNumber<F>& value, int decimals = -1, bool forcePoint = false)
{
    return DecimalText(value.data(), F, decimals, forcePoint);
}
// The same, empty when the value is zero.
template <BcdFormat F>
QString NonZeroText(const BcdNumber<F>& value, int decimals = -1, bool forcePoint = false)
{
    return value.IsZero() ? QString() : DecimalText(value.data(), F, decimals, forcePoint);
}

// The login firm (the first part of the login name).
QString LoginFirm();

// The server's time now: the local time plus the server offset. Computed afresh on every call,
// without touching the program-wide copy the windows refresh, so it may be read on any thread.
// Tests move it through the local-time source of the packed time.
PackedTime ServerTimeNow();

// The value of the Registry item (section, item) as theRegistryCache holds it; nullopt when the
// item, or the cache, is missing. Takes the Data-Server lock.
std::optional<QString> RegistryItemValue(const QString& section, const QString& item);

// The rate text of a currency in theCurrencyCache; nullopt when the currency (or the cache) is
// missing.
std::optional<QString> CurrencyRateText(const QString& currency);
// The rate as a number above 0; nullopt when it is missing or not a usable number.
std::optional<long double> CurrencyRateValue(const QString& currency);

// The sort key of a price in US dollars: the price itself when `asIs` (a bond type, a zero
// price) or when USD has no rate; 0 when the price currency has no rate to convert with.
long double AmountKeyInUSD(const BcdPrice16& price, const QString& priceCurrency, bool asIs);

// The price in the view currency: the price itself when there is no view rate, the view rate is
// undefined or the instrument is of a bond type (or `convert` is false); otherwise converted from
// the instrument's price currency. An undefined rate of that currency throws XHandle code 2 as every
// conversion does (the list windows catch it while they paint).
BcdPrice16 PriceInView(const BcdPrice16& price, const IssueRow& issue, const CurRate* viewRate, bool convert = true);
// The same for a 26.2 amount whose currency is given.
BcdAmount26 AmountInView(const BcdAmount26& amount, const QString& currency, const CurRate* viewRate);

// A sort key of a price: its value in the base currency (price / rate of its currency, a missing
// rate replaced by the rate of "USD"), or nothing when even that rate is missing. Never throws.
std::optional<long double> BaseCurrencyValue(const BcdPrice16& price, const QString& currency);

// Three-way comparison of numbers and texts.
template <class T>
int Cmp(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}
int CmpText(const QString& a, const QString& b); // code units
int CmpLocale(const QString& a, const QString& b); // the locale's order, then code units
template <BcdFormat F>
int CmpDecimal(const BcdNumber<F>& a, const BcdNumber<F>& b)
{
    return BcdCompare(a.data(), F, b.data(), F);
}
int CmpTime(const PackedTime& a, const PackedTime& b);

// "Less" of a three-way comparison under a list's sort direction: ascending when d is positive,
// descending when d is 0 or negative.
inline bool LessByDirection(int c, int d) { return d > 0 ? c < 0 : c > 0; }

} // namespace vorna::detail
