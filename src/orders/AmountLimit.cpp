/*
 * Tests whether an amount lies within the system's money range, for packed decimals and for typed
 * text. Text is stripped of separators and parsed into a wide decimal, then takes the same bound
 * check as packed values.
 */
#include "AmountLimit.h"

namespace {

BcdAmount Bound(const char* text)
{
    BcdAmount v = BcdAmount::Zero();
    v.SetText(text);
    return v;
}

} // namespace

bool AmountFitsSystem(const std::uint8_t* value, BcdFormat format)
{
    // The format and the digits are checked before the comparison, so null or malformed bytes come
    // back as not fitting.
    if (!value || BcdCheckFormat(format) != R_SUCCESS || BcdValidate(value, format) != R_SUCCESS) return false;
    static const BcdAmount most = Bound("9999999999999999.99");
    static const BcdAmount least = Bound("-9999999999999999.99");
    return BcdCompare(value, format, most.data(), BCD_AMOUNT) <= 0
        && BcdCompare(value, format, least.data(), BCD_AMOUNT) >= 0;
}

bool AmountTextFitsSystem(const QString& text)
{
    QString plain;
    plain.reserve(text.size());
    // "1,234.50" becomes "1234.50"; a text of separators alone becomes empty and fits.
    for (const QChar c : text)
        if (!c.isSpace() && c != QLatin1Char(',') && c != QChar(0x2009) && c != QChar(0x00A0)) plain.append(c);
    if (plain.isEmpty()) return true;
    // Read into a field wide enough for any amount typed, rounded to cents as it would go.
    constexpr BcdFormat kTyped = (40u << 16) | BCD_SIGNED_FLAG | 2u;
    BcdNumber<kTyped> typed = BcdNumber<kTyped>::Zero();
    if (typed.SetTextW(reinterpret_cast<const char16_t*>(plain.utf16())) != R_SUCCESS) return false;
    return AmountFitsSystem(typed);
}

QString AmountRefusal(const std::uint8_t* value, BcdFormat format)
{
    return AmountFitsSystem(value, format) ? QString() : QString::fromLatin1(kAmountTooLarge);
}
