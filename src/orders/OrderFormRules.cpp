#include "OrderFormRules.h"

#include "CommonHelpers.h"
#include "FilterStores.h"
#include "GlobalCaches.h"
#include "RegistryCaches.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

QString StepPriceText(const QString& text, int precision, int step)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !(v > 0)) return text;
    int c = 0;
    // Powers of ten below the value (one equal to it only upwards); whole powers are exact doubles.
    for (double p = 1; p < v || (step > 0 && p == v); p *= 10) ++c;
    const double unit = precision > c ? std::pow(10.0, -(precision - c)) : 1.0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.5lf", v + step * unit);
    return QString::fromLatin1(buffer);
}

QStringList DeliveryChoices(bool repo, const QString& lstg, const QStringList& depoNames)
{
    QStringList out{QStringLiteral(" ")};
    if (repo) {
        for (int i = 0; i <= 99; ++i) out << QString::number(i);
        return out;
    }
    for (const QString& name : depoNames) {
        const QString letter = name.isEmpty() ? QStringLiteral(" ") : name.left(1);
        if (lstg != QStringLiteral("BONDE") && (letter == u"B" || letter == u"C" || letter == u"E" || letter == u"V"))
            continue;
        out << letter;
    }
    for (int i = 0; i <= 10; ++i) out << QString::number(i);
    return out;
}

QString PayConditionLetter(const QString& currency, const std::vector<std::pair<QString, QString>>& items)
{
    if (currency.isEmpty()) return QString();
    for (const auto& [name, value] : items)
        if (value == currency) return name.isEmpty() ? QStringLiteral(" ") : name.left(1);
    return QString();
}

QString PayConditionForCurrency(const QString& currency)
{
    if (!thePayConditionCache || currency.isEmpty()) return QString();
    std::vector<std::pair<QString, QString>> items;
    {
        DSLockGuard lock(thePayConditionCache->GetManager(), "PayConditionForCurrency");
        for (std::int32_t i = 0; i < thePayConditionCache->GetRowCount(); ++i) {
            const RegistryItemRow& r = thePayConditionCache->RowAt(i);
            items.emplace_back(r.item_name, r.item_value);
        }
    }
    return PayConditionLetter(currency, items);
}

QString DefaultCustomerFor(const QString& depoAccounts, const QString& issue)
{
    CustomersFilter* f = GetCustomersFilter();
    return f ? f->GetDefaultCustomer(depoAccounts, issue) : QString();
}

// A price with the instrument's precision; when that precision would change the value (an
// instrument whose precision is coarser than the price typed or received), the value as it is, with
// at least two decimals: the page never shows a price other than the one it sends.
BcdPrice16 RoundedOrderPrice(const BcdPrice16& value, int decimals)
{
    if (value.IsClear() || value.IsZero()) return value;
    const std::u16string text = FormatFixedDecimal(value.data(), BCD_PRICE, decimals).toStdU16String();
    BcdPrice16 rounded = BcdPrice16::Zero();
    if (text.empty() || rounded.SetTextW(text.c_str()) != R_SUCCESS) return value;
    return rounded;
}

QString OrderPriceText(const BcdPrice16& v, int precision)
{
    if (v.IsClear() || v.IsZero()) return QString();
    const QString shown = FormatDecimal(v.data(), BCD_PRICE, precision);
    BcdPrice16 back = BcdPrice16::Zero();
    if (const std::u16string u = shown.toStdU16String(); !u.empty()) (void)back.SetTextW(u.c_str());
    if (BcdCompare(back.data(), BCD_PRICE, v.data(), BCD_PRICE) == 0) return shown;
    // Cut down to its own digits, keeping at least the instrument's decimals (two at the least), as
    // its book shows it: 104.240 at three.
    QString full = QString::fromStdString(v.ToText(5));
    const qsizetype keep = 1 + std::clamp(precision, 2, 5);
    while (full.endsWith(u'0') && full.indexOf(u'.') >= 0 && full.size() - full.indexOf(u'.') > keep) full.chop(1);
    return full;
}

