/*
 * Turns raw reader fields, packed times and decimals into text, and looks up Registry items and
 * currency rates in the program-wide caches. Prices are converted in two ways: PriceInView and
 * AmountInView work on the decimals through ConvertCurrency for display, while the sort keys use
 * long double arithmetic on rates from CurrencyRateValue. A missing cache is treated like a
 * missing entry.
 */
#include "TradeSupport.h"

#include "CodePage.h"
#include "CommConnection.h"
#include "CurRate.h"
#include "CurrencyLists.h"
#include "GlobalCaches.h"
#include "IssueRow.h"
#include "RegistryReference.h"
#include "RowReader.h"

#include <cstdlib>
#include <string>

namespace vorna::detail {

QString ReadNarrow(RowReader& reader)
{
    const char* text = reader.GetNextString();
    return text ? QStringView(NarrowToWide(text)).toString() : QString();
}

QString ReadCharText(RowReader& reader)
{
    // The byte has no terminating zero after it, so the view is given its length of 1 explicitly.
    const char c = reader.GetNextChar();
    if (c == 0) return QString();
    return QStringView(NarrowToWide(std::string_view(&c, 1))).toString();
}

QString DateTimeText(const PackedTime& t)
{
    return PackedTimeIsEmpty(t) ? QString() : QStringView(t.FormatDateTime()).toString();
}

QString DateText(const PackedTime& t) { return QStringView(t.FormatDate()).toString(); }

QString DecimalText(const std::uint8_t* value, BcdFormat format, int decimals, bool forcePoint)
{
    return QString::fromStdString(BcdToString(value, format, decimals, forcePoint));
}

QString LoginFirm() { return CommConnection::GetName1(); }

PackedTime ServerTimeNow()
{
    PackedTime t;
    PackedTimeNow(t);
    // The offset is in seconds: with a delta of 90, a local 12:00:00 becomes 12:01:30.
    PackedTimeAdd(t, PT_SECOND, CommConnection::GetDelta());
    return t;
}

std::optional<QString> RegistryItemValue(const QString& section, const QString& item)
{
    RegistryAllCache* cache = theRegistryCache;
    if (!cache) return std::nullopt;
    // The same object is the search key and the result: it starts with an empty value, and
    // item_value is read back from it after a successful FindByKey.
    SectionRow key(section, item, QString(), 0xFFFFFFFFu);
    if (!cache->FindByKey(key)) return std::nullopt;
    return key.item_value;
}

std::optional<QString> CurrencyRateText(const QString& currency)
{
    CurrencyCache* cache = theCurrencyCache;
    if (!cache) return std::nullopt;
    CurRate rate(currency);
    if (!FindCurrencyRate(*cache, rate)) return std::nullopt;
    return rate.GetRate();
}

std::optional<long double> CurrencyRateValue(const QString& currency)
{
    std::optional<QString> text = CurrencyRateText(currency);
    if (!text) return std::nullopt;
    CurRate rate(currency);
    rate.SetRate(*text);
    double v = 0;
    if (!rate.RateValue(v)) return std::nullopt;
    return static_cast<long double>(v);
}

BcdPrice16 PriceInView(const BcdPrice16& price, const IssueRow& issue, const CurRate* viewRate, bool convert)
{
    if (!convert || !viewRate || viewRate->IsUndefined() || !issue.HasConvertiblePrices()) return price;
    CurRate source(issue.price_currency);
    // The look-up result is not tested here; a currency that is not found goes on to
    // ConvertCurrency without a rate from the cache.
    if (theCurrencyCache) FindCurrencyRate(*theCurrencyCache, source);
    BcdPrice16 out = price;
    // On failure the original price is returned, so a partly written result never reaches the
    // caller.
    if (ConvertCurrency(price.data(), out.data(), source, *viewRate, BCD_PRICE) != R_SUCCESS) return price;
    return out;
}

BcdAmount26 AmountInView(const BcdAmount26& amount, const QString& currency, const CurRate* viewRate)
{
    // No instrument is involved, so there is no bond test, and a zero amount is converted like any
    // other.
    if (!viewRate || viewRate->IsUndefined()) return amount;
    CurRate source(currency);
    if (theCurrencyCache) FindCurrencyRate(*theCurrencyCache, source);
    BcdAmount26 out = amount;
    if (ConvertCurrency(amount.data(), out.data(), source, *viewRate, BCD_AMOUNT) != R_SUCCESS) return amount;
    return out;
}

long double AmountKeyInUSD(const BcdPrice16& price, const QString& priceCurrency, bool asIs)
{
    const std::string text = price.ToText();
    const long double value = std::strtold(text.c_str(), nullptr);
    if (asIs) return value;
    const std::optional<long double> usd = CurrencyRateValue(QStringLiteral("USD"));
    if (!usd) return value; // the view rate is not defined: no conversion
    const std::optional<long double> own = CurrencyRateValue(priceCurrency);
    if (!own) return 0; // no rate to convert with
    // Rates count units per base currency: a price of 100 with an own rate of 4 and a USD rate of
    // 2 gives 100 * 2 / 4 = 50.
    return value * *usd / *own;
}

std::optional<long double> BaseCurrencyValue(const BcdPrice16& price, const QString& currency)
{
    std::optional<long double> rate = CurrencyRateValue(currency);
    if (!rate) rate = CurrencyRateValue(QStringLiteral("USD"));
    if (!rate) return std::nullopt;
    // Read from the text so that every digit of a 16-digit price counts.
    const std::string text = price.ToText();
    return std::strtold(text.c_str(), nullptr) / *rate;
}

int CmpText(const QString& a, const QString& b)
{
    const int c = QString::compare(a, b, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CmpLocale(const QString& a, const QString& b)
{
    const int c = QString::localeAwareCompare(a, b);
    // Texts the locale ranks as equal may still differ, so code units decide and 0 is left for
    // identical texts.
    if (c != 0) return c < 0 ? -1 : 1;
    return CmpText(a, b);
}

int CmpTime(const PackedTime& a, const PackedTime& b)
{
    const int c = PackedTimeCompare(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace vorna::detail
