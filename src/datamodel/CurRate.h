#pragma once
// The view rate of a window or dialog: a currency code of the Registry section "bl_currency" and
// its rate text. A rate is the amount of its currency that one unit of the base currency is worth,
// so a conversion multiplies by the target's rate and divides by the source's.
#include "BcdNumber.h"
#include "ResultCodes.h"

#include <QString>

#include <utility>

class CurRate {
public:
    // Undefined, empty currency and rate.
    CurRate() = default;
    explicit CurRate(QString currency) : currency_(std::move(currency)) {}

    // Sets the currency; the rate becomes undefined (its text is kept but not used).
    void SetCurrency(const QString& currency)
    {
        currency_ = currency;
        undefined_ = true;
    }
    // Sets the rate; undefined exactly when the text is empty.
    void SetRate(const QString& rate)
    {
        rate_ = rate;
        undefined_ = rate.isEmpty();
    }
    // Throws XHandle code 2 ("CurRate", line 20) with the currency code as UTF-16 text and its 0
    // unit as data when the rate is undefined.
    void Check() const;
    // The rate as a number when it is defined and usable (a finite number above 0, read from the
    // text's start as the C library reads a decimal number); false otherwise.
    bool RateValue(double& value) const;

    bool IsUndefined() const { return undefined_; }
    const QString& GetCurrency() const { return currency_; }
    const QString& GetRate() const { return rate_; }

private:
    bool undefined_ = true;
    QString currency_;
    QString rate_;
};

// Converts an amount of one format from the source's currency into the target's. The same currency
// copies the amount, no rate needed. Otherwise both rates are checked first (source, then target):
// an undefined rate, and a rate that is not a number above 0, throws XHandle code 2 with that
// record's currency before anything is written. R_OVERFLOW when the result does not fit the format
// (the result is then left as it was); R_BAD_VALUE for a bad format.
[[nodiscard]] Result ConvertCurrency(const std::uint8_t* amount, std::uint8_t* result, const CurRate& source,
                                     const CurRate& target, BcdFormat format);
