#pragma once
// Small helpers of the order pages: decimals to and from the plain text of their edits, and the
// cells of a pasted or dropped data object by column name.
#include "BcdNumber.h"
#include "CFEDataObject.h"

#include <QString>

#include <cstdint>

// The value's text with that many decimals; empty for zero or no value.
template <BcdFormat F>
QString NumberText(const BcdNumber<F>& v, int decimals)
{
    if (v.IsClear() || v.IsZero()) return QString();
    return QString::fromStdString(v.ToText(decimals));
}

// The value of a text; zero for an empty text or one that does not parse.
template <BcdFormat F>
BcdNumber<F> NumberFrom(const QString& text)
{
    BcdNumber<F> v = BcdNumber<F>::Zero();
    const QString t = text.trimmed();
    if (!t.isEmpty()) {
        const std::u16string u = t.toStdU16String();
        if (v.SetTextW(u.c_str()) != R_SUCCESS) v = BcdNumber<F>::Zero();
    }
    return v;
}

// Cells of a data object by column name (row 0).
struct DataCells {
    CFEDataObject& d;
    bool Has(const char* name) const { return d.FindColumn(QString::fromLatin1(name)) >= 0; }
    QString Text(const char* name) const
    {
        QString out;
        const int c = d.FindColumn(QString::fromLatin1(name));
        if (c >= 0) d.GetText(c, 0, out);
        return out.trimmed();
    }
    std::uint32_t Int(const char* name) const
    {
        std::uint32_t v = 0;
        const int c = d.FindColumn(QString::fromLatin1(name));
        if (c >= 0) d.GetInt(c, 0, v);
        return v;
    }
    // A moment; the empty moment when the column is missing or holds no time.
    PackedTime Time(const char* name) const
    {
        PackedTime t{};
        const int c = d.FindColumn(QString::fromLatin1(name));
        if (c >= 0 && !d.GetTime(c, 0, t)) t = PackedTime{};
        return t;
    }
    template <BcdFormat F>
    BcdNumber<F> Decimal(const char* name) const
    {
        BcdNumber<F> v = BcdNumber<F>::Zero();
        const int c = d.FindColumn(QString::fromLatin1(name));
        if (c < 0) return v;
        if (!d.GetDecimal(c, 0, v.data(), F) || v.IsClear()) {
            QString t;
            d.GetDecimalText(c, 0, t, 5, false);
            v = NumberFrom<F>(t);
        }
        return v;
    }
};
