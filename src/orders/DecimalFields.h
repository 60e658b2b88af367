#pragma once
// The decimal fields of the order dialogs: packed decimals (prices, quantities, signed prices,
// amounts) moved between a dialog's members and its numeric edits, the zero test of the send
// checks, the pay-condition look-up key and a price that belongs to a currency.
//
// Formats handled: 0x100000 quantities, 0x100005 prices, 0x108005 signed prices, 0x1A8002 amounts.
// Any other format converts to and from nothing.
#include "BcdNumber.h"
#include "CurRate.h"
#include "RegistryItemRow.h"

#include <QString>

#include <cstdint>

class NumericEdit;

// Directions of a conversion routine.
enum DecimalFieldDirection : int {
    DecimalTextToValue = 0, // control text -> member value
    DecimalValueToText = 1, // member value -> control text
};

// A conversion routine: in direction 1 writes the text of value, in direction 0 reads text into
// value. The instrument name gives the price precision (looked up in theIssueCache).
using DecimalFieldConverter = void (*)(QString& text, std::uint8_t* value, BcdFormat format,
                                       const QString& issueName, int direction);

// The conversion of every order dialog.
//   0x100000, 0x1A8002: value -> its own decimals (amounts 2), the text "0" becomes empty;
//                       text -> "0" is zero, any other text is parsed.
//   0x100005, 0x108005: value -> the instrument's precision; text -> parsed.
// A text that does not parse leaves the value as the parser leaves it (unchanged on failure).
void DecimalFieldText(QString& text, std::uint8_t* value, BcdFormat format, const QString& issueName,
                      int direction);

// The checking conversion of the zero tests.
//   value -> 0x100000 own decimals; 0x100005 instrument precision; 0x108005 a signed zero gives
//            "0.00", all-zero bytes (no value) the empty text, else instrument precision;
//            0x1A8002 the signed amount with 2 decimals.
//   text -> parsed; in 0x108005 an empty text gives the all-zero "no value".
void DecimalFieldCheckText(QString& text, std::uint8_t* value, BcdFormat format, const QString& issueName,
                           int direction);

// Moves one decimal between an edit and a member. Saving reads the edit's text without grouping and
// converts it (with the routine, direction 0; without one, parsed); loading converts the value
// (with the routine, direction 1; without one, the format's own decimals) and shows it grouped.
void DDX_DecimalField(bool save, NumericEdit& control, std::uint8_t* value, BcdFormat format,
                      const QString& issueName, DecimalFieldConverter conversion = DecimalFieldText);
// A plain number text ("1900000.00") as the numeric edits show it: the program's number style
// ("1 900 000.00", ProgramNumberText). Every number text an order dialog shows outside its edits
// goes through it, so that one dialog never shows two styles. A text that is no number is returned
// as it is.
QString GroupedNumberText(const QString& plain);
// The widget-free halves of DDX_DecimalField, on the plain (ungrouped) text.
void DecimalFieldFromText(const QString& plainText, std::uint8_t* value, BcdFormat format,
                          const QString& issueName, DecimalFieldConverter conversion);
QString DecimalFieldToText(const std::uint8_t* value, BcdFormat format, const QString& issueName,
                           DecimalFieldConverter conversion);

// Typed forms for a page's own members. The value of a text (trimmed first) starts from zero, so an
// empty text or one that does not parse gives zero; the text of a value is DecimalFieldToText's.
template <BcdFormat F>
BcdNumber<F> DecimalFieldValue(const QString& text, const QString& issueName = QString(),
                               DecimalFieldConverter conversion = DecimalFieldText)
{
    BcdNumber<F> value = BcdNumber<F>::Zero();
    DecimalFieldFromText(text.trimmed(), value.data(), F, issueName, conversion);
    return value;
}
template <BcdFormat F>
QString DecimalFieldToText(const BcdNumber<F>& value, const QString& issueName = QString(),
                           DecimalFieldConverter conversion = DecimalFieldText)
{
    return DecimalFieldToText(value.data(), F, issueName, conversion);
}

// True when the value is zero or its checking text is empty or "0".
bool IsAmountEmpty(const std::uint8_t* value, BcdFormat format);

// The look-up key of thePayConditionCache: section "bl_pay_condition", the item name, no value and
// no row id (all ones).
RegistryItemRow PayConditionKey(const QString& item);

// A price with the currency it is in, and a converted copy of it.
class CurrencyPrice {
public:
    CurrencyPrice() = default;
    CurrencyPrice(const BcdPrice& price, CurRate currency) : price_(price), currency_(std::move(currency)) {}

    // The price converted into target (zero for a zero price); the price is unchanged. Returns the
    // converted price. A conversion that fails (overflow) also gives zero.
    const BcdPrice& ConvertedInto(const CurRate& target);
    // A non-zero price is converted in place into target; the price's currency becomes target.
    // When the rates do not allow it (or it overflows), price and currency stay as they were.
    void ConvertTo(const CurRate& target);
    // The price converted into the currency of that code, its rate read from theCurrencyCache; zero
    // when the code has no rate.
    const BcdPrice& ConvertedInto(const QString& currencyCode);
    // As above, then cut to at most precision decimals (FormatDecimal and back).
    const BcdPrice& ConvertedInto(const QString& currencyCode, int precision);

    const BcdPrice& Price() const { return price_; }
    void SetPrice(const BcdPrice& price) { price_ = price; }
    const BcdPrice& Converted() const { return converted_; }
    const CurRate& Currency() const { return currency_; }
    void SetCurrency(const CurRate& currency) { currency_ = currency; }

private:
    BcdPrice price_ = BcdPrice::Zero();
    BcdPrice converted_ = BcdPrice::Zero();
    CurRate currency_;
};
