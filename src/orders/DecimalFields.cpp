/*
 * Moves packed decimal values between the text of numeric edits and the raw bytes of dialog
 * members, and converts a price from one currency to another. DDX_DecimalField picks the direction
 * and hands plain text to one of two halves, which call the supplied converter or fall back to
 * plain parsing and formatting. Parsing goes through a scratch buffer, so a rejected text does not
 * disturb the member. CurrencyPrice keeps its last converted result beside the price; its look-ups
 * by code read the rate from theCurrencyCache, so they give zero until that cache exists.
 */
#include "DecimalFields.h"

#include "CommonHelpers.h"
#include "CurrencyLists.h"
#include "GlobalCaches.h"
#include "IssueRow.h"
#include "NumericEdit.h"

#include <QLocale>

#include <cstring>
#include <optional>

namespace {

// Both rates known, or one currency: ConvertCurrency would otherwise throw.
bool CanConvert(const CurRate& from, const CurRate& to)
{
    return from.GetCurrency() == to.GetCurrency() || (!from.IsUndefined() && !to.IsUndefined());
}

// Tells "no value" from a stored zero: a signed price that was cleared has no bit set, while an
// encoded zero still has some non-zero byte.
bool IsAllZeroBytes(const std::uint8_t* value, BcdFormat format)
{
    for (std::size_t i = 0; i < BcdByteCount(format); ++i)
        if (value[i] != 0) return false;
    return true;
}

QString OwnDecimals(const std::uint8_t* value, BcdFormat format, int decimals = -1)
{
    return QString::fromStdString(BcdToString(value, format, decimals, false));
}

// The common decimal text with the precision of the named instrument (default precision when the
// instrument is unknown).
QString IssuePrecisionText(const std::uint8_t* value, BcdFormat format, const QString& issueName)
{
    // The edits keep the common text's significant-digit rule, not the lists' fixed decimals.
    IssueRow issue(issueName, true);
    // A precision below 2 is passed as 0, which selects the default: an instrument with prec 3 is
    // shown with 3, one with prec 1 with the default.
    return FormatDecimal(value, format, issue.prec >= 2 ? issue.prec : 0);
}

// Parsed into a scratch first, so that a text that does not parse leaves the value as it was.
void ParseInto(const QString& text, std::uint8_t* value, BcdFormat format)
{
    std::uint8_t scratch[BCD_MAX_BYTES] = {};
    if (BcdFromTextW(scratch, format, reinterpret_cast<const char16_t*>(text.utf16())) == R_SUCCESS)
        std::memcpy(value, scratch, BcdByteCount(format));
}

void ParseZeroOrText(const QString& text, std::uint8_t* value, BcdFormat format)
{
    // Just the exact text "0" takes this shortcut; "0.00" goes through the parser.
    if (text == QLatin1String("0")) BcdSetZero(value, format);
    else ParseInto(text, value, format);
}

} // namespace

void DecimalFieldText(QString& text, std::uint8_t* value, BcdFormat format, const QString& issueName,
                      int direction)
{
    switch (format) {
    case BCD_QUANTITY:
    case BCD_AMOUNT:
        if (direction == DecimalValueToText) {
            text = OwnDecimals(value, format, format == BCD_AMOUNT ? 2 : -1);
            if (text == QLatin1String("0")) text.clear();
        } else {
            ParseZeroOrText(text, value, format);
        }
        break;
    // Zero has no special case for prices: the common formatter decides how it looks, and a typed
    // "0" is parsed like other text.
    case BCD_PRICE:
    case BCD_SIGNED_PRICE:
        if (direction == DecimalValueToText) text = IssuePrecisionText(value, format, issueName);
        else ParseInto(text, value, format);
        break;
    default:
        break;
    }
}

void DecimalFieldCheckText(QString& text, std::uint8_t* value, BcdFormat format, const QString& issueName,
                           int direction)
{
    if (direction == DecimalValueToText) {
        switch (format) {
        case BCD_QUANTITY: text = OwnDecimals(value, format); break;
        case BCD_PRICE: text = IssuePrecisionText(value, format, issueName); break;
        case BCD_SIGNED_PRICE:
            // The byte test must come before the zero test, so that a missing price gives an empty
            // text and is not shown as "0.00".
            if (IsAllZeroBytes(value, format)) text.clear();
            else if (BcdIsZero(value, format)) text = QStringLiteral("0.00");
            else text = IssuePrecisionText(value, format, issueName);
            break;
        case BCD_AMOUNT: text = FormatSignedAmount(BcdAmount::FromBytes(value)); break;
        default: break;
        }
        return;
    }
    // Caught before parsing, because a failed parse keeps the old bytes and an emptied field could
    // then keep its former price. The cleared bytes read back as an empty text in the other
    // direction.
    if (format == BCD_SIGNED_PRICE && text.isEmpty()) {
        BcdClear(value, format);
        return;
    }
    if (BcdFormatIsValid(format)) ParseInto(text, value, format);
}

void DecimalFieldFromText(const QString& plainText, std::uint8_t* value, BcdFormat format,
                          const QString& issueName, DecimalFieldConverter conversion)
{
    // The converter takes a modifiable string, so it works on a copy and the caller's text stays
    // as it was.
    QString text = plainText;
    if (conversion) conversion(text, value, format, issueName, DecimalTextToValue);
    else if (BcdFormatIsValid(format)) ParseInto(text, value, format);
}

QString DecimalFieldToText(const std::uint8_t* value, BcdFormat format, const QString& issueName,
                           DecimalFieldConverter conversion)
{
    QString text;
    if (conversion) {
        // The routine's signature is shared by both directions; direction 1 only reads the value.
        conversion(text, const_cast<std::uint8_t*>(value), format, issueName, DecimalValueToText);
    } else if (BcdFormatIsValid(format)) {
        text = OwnDecimals(value, format);
    }
    return text;
}

QString GroupedNumberText(const QString& plain) { return ProgramNumberText(plain); }

void DDX_DecimalField(bool save, NumericEdit& control, std::uint8_t* value, BcdFormat format,
                      const QString& issueName, DecimalFieldConverter conversion)
{
    if (save) DecimalFieldFromText(control.GetValueText(), value, format, issueName, conversion);
    else control.SetValueText(DecimalFieldToText(value, format, issueName, conversion));
}

bool IsAmountEmpty(const std::uint8_t* value, BcdFormat format)
{
    // The format is checked first, so the bytes are not read under an unknown format. A non-zero
    // value can still count as empty below, when its checking text comes out blank or "0".
    if (!BcdFormatIsValid(format) || BcdIsZero(value, format)) return true;
    QString text;
    DecimalFieldCheckText(text, const_cast<std::uint8_t*>(value), format, QString(), DecimalValueToText);
    return text.isEmpty() || text == QLatin1String("0");
}

RegistryItemRow PayConditionKey(const QString& item)
{
    return RegistryItemRow(QStringLiteral("bl_pay_condition"), item, QString(), 0xFFFFFFFFu);
}

// ---- CurrencyPrice ------------------------------------------------------------------------------

const BcdPrice& CurrencyPrice::ConvertedInto(const CurRate& target)
{
    // Reset first, so that an early return or a failed conversion cannot leave the result for an
    // earlier target. The returned reference is to this member, and the next conversion overwrites
    // it.
    converted_ = BcdPrice::Zero();
    if (price_.IsZero() || !CanConvert(currency_, target)) return converted_;
    BcdPrice out = BcdPrice::Zero();
    if (ConvertCurrency(price_.data(), out.data(), currency_, target, BCD_PRICE) == R_SUCCESS) converted_ = out;
    return converted_;
}

void CurrencyPrice::ConvertTo(const CurRate& target)
{
    if (!price_.IsZero()) {
        // A price that cannot be converted keeps its own currency rather than be relabelled.
        BcdPrice out = price_;
        // The rate check must stay on the left, as ConvertCurrency throws without rates. Returning
        // here also skips the currency assignment below, which keeps price and currency a matching
        // pair; a zero price skips this block and just takes the new currency.
        if (!CanConvert(currency_, target)
            || ConvertCurrency(price_.data(), out.data(), currency_, target, BCD_PRICE) != R_SUCCESS)
            return;
        price_ = out;
    }
    currency_ = target;
}

const BcdPrice& CurrencyPrice::ConvertedInto(const QString& currencyCode)
{
    CurRate target(currencyCode);
    // The rate must be defined even when the code is the price's own currency, whereas the
    // overload taking a CurRate accepts equal currencies without rates.
    if (!theCurrencyCache || !FindCurrencyRate(*theCurrencyCache, target) || target.IsUndefined()) {
        converted_ = BcdPrice::Zero();
        return converted_;
    }
    return ConvertedInto(target);
}

const BcdPrice& CurrencyPrice::ConvertedInto(const QString& currencyCode, int precision)
{
    ConvertedInto(currencyCode);
    const QString text = FormatDecimal(converted_.data(), BCD_PRICE, precision);
    BcdPrice cut = BcdPrice::Zero();
    // An empty text stands for zero, so the untouched zero in cut is stored. If a non-empty text
    // does not parse, the uncut conversion stays.
    if (text.isEmpty() || cut.SetTextW(reinterpret_cast<const char16_t*>(text.utf16())) == R_SUCCESS)
        converted_ = cut;
    return converted_;
}
