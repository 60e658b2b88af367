#pragma once
// The cells of a pasted or dropped data object by column name, for the order and report pages.
#include "BcdNumber.h"
#include "CFEDataObject.h"
#include "DecimalFields.h"

#include <QString>

#include <cstdint>

// Cells of a data object by column name (row 0).
struct DataCells {
    const CFEDataObject& d;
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
    // A decimal column's text with that many decimals.
    QString Decimal(const char* name, int decimals) const
    {
        QString out;
        const int c = d.FindColumn(QString::fromLatin1(name));
        if (c >= 0) d.GetDecimalText(c, 0, out, decimals, false);
        return out.trimmed();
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
            v = DecimalFieldValue<F>(t);
        }
        return v;
    }
};
