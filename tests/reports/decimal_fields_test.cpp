/*
 * Checks the conversion of packed decimal values to field text and back, on its own, through a
 * numeric edit and in currency prices. Values are byte buffers of full length that the helpers
 * build from text, as a set zero or as all-clear bytes, so results can be compared byte for byte.
 * A converter is told its direction by an argument and rewrites either the text or the buffer.
 * Many tests therefore start from a recognisable old content, which shows whether the target was
 * written or left alone.
 */
#include "DecimalFields.h"

#include "CurRate.h"
#include "NumericEdit.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::uint8_t> Value(BcdFormat format, const char* text)
{
    // The buffer is zeroed over its full length, so bytes a format does not use are equal in two
    // values and do not upset the comparison.
    std::vector<std::uint8_t> v(BCD_MAX_BYTES, 0);
    EXPECT_EQ(BcdFromText(v.data(), format, text), R_SUCCESS) << text;
    return v;
}

// For a signed price these bytes mean that no value was set, which is not the same as Zero().
std::vector<std::uint8_t> Cleared() { return std::vector<std::uint8_t>(BCD_MAX_BYTES, 0); }

std::vector<std::uint8_t> Zero(BcdFormat format)
{
    auto v = Cleared();
    BcdSetZero(v.data(), format);
    return v;
}

QString ToText(DecimalFieldConverter conv, std::vector<std::uint8_t> v, BcdFormat format)
{
    // If a converter skips the format, this word comes back, and the skip cannot pass for an empty
    // result. The value is taken by copy, so the caller's buffer stays as it was.
    QString text = QStringLiteral("untouched");
    conv(text, v.data(), format, QString(), DecimalValueToText);
    return text;
}

} // namespace

TEST(DecimalFieldText, ValueToTextByFormat)
{
    struct Case {
        BcdFormat format;
        std::vector<std::uint8_t> value;
        const char* text;
    };
    // Prices are shown with four digits in all: 12.345 is rounded to 12.35, and -1.5 is filled up
    // to -1.500. Amounts have two decimals whatever their size.
    const Case cases[] = {
        {BCD_QUANTITY, Value(BCD_QUANTITY, "1500"), "1500"},
        {BCD_QUANTITY, Zero(BCD_QUANTITY), ""}, // "0" shows as an empty field
        {BCD_AMOUNT, Value(BCD_AMOUNT, "-12.5"), "-12.50"},
        {BCD_AMOUNT, Zero(BCD_AMOUNT), "0.00"}, // two decimals: not the text "0"
        {BCD_PRICE, Value(BCD_PRICE, "12.345"), "12.35"}, // default precision 4 digits
        {BCD_PRICE, Zero(BCD_PRICE), ""},
        {BCD_SIGNED_PRICE, Value(BCD_SIGNED_PRICE, "-1.5"), "-1.500"},
        {BCD_SIGNED_PRICE, Zero(BCD_SIGNED_PRICE), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToText(DecimalFieldText, c.value, c.format), QString::fromLatin1(c.text))
            << std::hex << c.format << " " << c.text;
}

TEST(DecimalFieldText, UnknownFormatLeavesTextAndValueAlone)
{
    // DecimalFieldText does not handle BCD_RATE. Both directions are tried: neither the text nor
    // the bytes may change.
    auto v = Value(BCD_RATE, "1.5");
    const auto before = v;
    QString text = QStringLiteral("x");
    DecimalFieldText(text, v.data(), BCD_RATE, QString(), DecimalValueToText);
    EXPECT_EQ(text, QStringLiteral("x"));
    DecimalFieldText(text, v.data(), BCD_RATE, QString(), DecimalTextToValue);
    EXPECT_EQ(v, before);
}

TEST(DecimalFieldText, TextToValue)
{
    struct Case {
        BcdFormat format;
        const char* text;
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        {BCD_QUANTITY, "0", Zero(BCD_QUANTITY)},
        {BCD_QUANTITY, "250", Value(BCD_QUANTITY, "250")},
        {BCD_QUANTITY, "", Zero(BCD_QUANTITY)},
        {BCD_AMOUNT, "0", Zero(BCD_AMOUNT)},
        {BCD_AMOUNT, "-3.25", Value(BCD_AMOUNT, "-3.25")},
        {BCD_PRICE, "99.12345", Value(BCD_PRICE, "99.12345")},
        {BCD_SIGNED_PRICE, "-0.5", Value(BCD_SIGNED_PRICE, "-0.5")},
    };
    for (const Case& c : cases) {
        // Starts from 7, so that an empty text has to write a zero. A converter that did nothing
        // would leave the 7 behind.
        auto v = Value(c.format, "7");
        QString text = QString::fromLatin1(c.text);
        DecimalFieldText(text, v.data(), c.format, QString(), DecimalTextToValue);
        EXPECT_EQ(v, c.expected) << std::hex << c.format << " '" << c.text << "'";
    }
}

TEST(DecimalFieldText, BadTextKeepsTheValue)
{
    auto v = Value(BCD_PRICE, "5");
    const auto before = v;
    // One text has letters, one has two points, and one has 17 digits, more than the price can
    // take. The old value survives each of them, so the caller sees no partly converted number.
    for (const char* bad : {"abc", "1.2.3", "12345678901234567"}) {
        QString text = QString::fromLatin1(bad);
        DecimalFieldText(text, v.data(), BCD_PRICE, QString(), DecimalTextToValue);
        EXPECT_EQ(v, before) << bad;
    }
}

TEST(DecimalFieldCheckText, TellsSignedZeroFromUnset)
{
    struct Case {
        BcdFormat format;
        std::vector<std::uint8_t> value;
        const char* text;
    };
    // Unlike DecimalFieldText, this converter shows a zero: quantity 0 gives "0" and a signed zero
    // gives "0.00". Only the unset signed price gives an empty text.
    const Case cases[] = {
        {BCD_QUANTITY, Zero(BCD_QUANTITY), "0"},
        {BCD_QUANTITY, Value(BCD_QUANTITY, "40"), "40"},
        {BCD_PRICE, Value(BCD_PRICE, "1.25"), "1.250"},
        {BCD_SIGNED_PRICE, Zero(BCD_SIGNED_PRICE), "0.00"},
        {BCD_SIGNED_PRICE, Cleared(), ""},
        {BCD_SIGNED_PRICE, Value(BCD_SIGNED_PRICE, "2"), "2.000"},
        {BCD_AMOUNT, Value(BCD_AMOUNT, "10"), "10.00"},
        {BCD_AMOUNT, Zero(BCD_AMOUNT), "0.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToText(DecimalFieldCheckText, c.value, c.format), QString::fromLatin1(c.text))
            << std::hex << c.format << " " << c.text;
}

TEST(DecimalFieldCheckText, EmptySignedTextGivesTheUnsetValue)
{
    auto v = Value(BCD_SIGNED_PRICE, "3");
    QString empty;
    // The way back keeps the same distinction: an empty text clears all bytes, while "0" stores a
    // real zero. Storing zero for both would lose the difference between unset and zero.
    DecimalFieldCheckText(empty, v.data(), BCD_SIGNED_PRICE, QString(), DecimalTextToValue);
    EXPECT_EQ(v, Cleared());
    QString zero = QStringLiteral("0");
    DecimalFieldCheckText(zero, v.data(), BCD_SIGNED_PRICE, QString(), DecimalTextToValue);
    EXPECT_EQ(v, Zero(BCD_SIGNED_PRICE));
}

TEST(IsAmountEmpty, ZeroUnsetAndValues)
{
    struct Case {
        BcdFormat format;
        std::vector<std::uint8_t> value;
        bool empty;
    };
    // Zero and unset both count as empty, although their bytes differ for a signed price. A value
    // of -5 is not empty, so the test is for zero and not for "greater than zero". The smallest
    // steps, 0.01 and 0.00001, are not rounded away.
    const Case cases[] = {
        {BCD_AMOUNT, Zero(BCD_AMOUNT), true},
        {BCD_AMOUNT, Value(BCD_AMOUNT, "0.01"), false},
        {BCD_AMOUNT, Value(BCD_AMOUNT, "-5"), false},
        {BCD_QUANTITY, Zero(BCD_QUANTITY), true},
        {BCD_QUANTITY, Value(BCD_QUANTITY, "1"), false},
        {BCD_PRICE, Zero(BCD_PRICE), true},
        {BCD_PRICE, Value(BCD_PRICE, "0.00001"), false},
        {BCD_SIGNED_PRICE, Cleared(), true},
        {BCD_SIGNED_PRICE, Zero(BCD_SIGNED_PRICE), true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsAmountEmpty(c.value.data(), c.format), c.empty) << std::hex << c.format;
}

TEST(DDX_DecimalField, MovesValuesThroughTheEditWithGrouping)
{
    // The locale is fixed, so the grouping commas do not depend on the machine the test runs on.
    NumericEdit edit(QLocale(QLocale::English, QLocale::UnitedStates), nullptr);
    edit.SetDecimals(2);
    auto amount = Value(BCD_AMOUNT, "1234567.5");
    // The first argument gives the direction: false moves the value into the edit, true reads the
    // edit back into the value.
    DDX_DecimalField(false, edit, amount.data(), BCD_AMOUNT, QString());
    EXPECT_EQ(edit.text(), QStringLiteral("1,234,567.50"));

    edit.SetValueText(QStringLiteral("2500.25"));
    auto back = Cleared();
    DDX_DecimalField(true, edit, back.data(), BCD_AMOUNT, QString());
    EXPECT_EQ(back, Value(BCD_AMOUNT, "2500.25"));

    // Without a routine the format's own decimals are shown and "0" stays "0".
    auto qty = Zero(BCD_QUANTITY);
    DDX_DecimalField(false, edit, qty.data(), BCD_QUANTITY, QString(), nullptr);
    EXPECT_EQ(edit.text(), QStringLiteral("0"));
    // With the default routine a zero quantity empties the edit, and the "0" left by the previous
    // call must go.
    DDX_DecimalField(false, edit, qty.data(), BCD_QUANTITY, QString());
    EXPECT_EQ(edit.text(), QString());
}

TEST(PayConditionKey, SectionItemNoId)
{
    const RegistryItemRow key = PayConditionKey(QStringLiteral("K"));
    EXPECT_EQ(key.section, QStringLiteral("bl_pay_condition"));
    EXPECT_EQ(key.item_name, QStringLiteral("K"));
    EXPECT_TRUE(key.item_value.isEmpty());
    // The key names a section and an item only. The id is set to the largest 32-bit number and not
    // to 0.
    EXPECT_EQ(key.id, 0xFFFFFFFFu);
}

TEST(CurrencyPrice, ConvertsOnlyWithKnownRates)
{
    CurRate eur(QStringLiteral("EUR"));
    eur.SetRate(QStringLiteral("2"));
    CurRate usd(QStringLiteral("USD"));
    usd.SetRate(QStringLiteral("3"));
    // No rate is set, so nothing can be converted into this currency.
    CurRate unknown(QStringLiteral("GBP"));

    BcdPrice p;
    ASSERT_EQ(p.SetText("10"), R_SUCCESS);
    CurrencyPrice price(p, eur);
    // The price is multiplied by the target's rate and divided by its own: 10 * 3 / 2 = 15.
    EXPECT_EQ(price.ConvertedInto(usd).ToText(), "15.00000");
    EXPECT_EQ(price.Price().ToText(), "10.00000"); // kept
    // An unknown rate gives zero here, while ConvertTo below leaves the object unchanged.
    EXPECT_TRUE(price.ConvertedInto(unknown).IsZero());

    // Adopting a currency whose rate is unknown keeps price and currency.
    price.ConvertTo(unknown);
    EXPECT_EQ(price.Currency().GetCurrency(), QStringLiteral("EUR"));
    EXPECT_EQ(price.Price().ToText(), "10.00000");
    price.ConvertTo(usd);
    EXPECT_EQ(price.Currency().GetCurrency(), QStringLiteral("USD"));
    EXPECT_EQ(price.Price().ToText(), "15.00000");

    // A zero price still takes on the new currency. Its converted value is zero as well, so a zero
    // result alone must not be read as an unknown rate.
    CurrencyPrice zero(BcdPrice::Zero(), eur);
    EXPECT_TRUE(zero.ConvertedInto(usd).IsZero());
    zero.ConvertTo(usd);
    EXPECT_EQ(zero.Currency().GetCurrency(), QStringLiteral("USD"));
}

TEST(DecimalFieldValue, AnEmptyOrBadTextGivesZeroNotTheOldValue)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // Blanks around a number are dropped, and a text of blanks only counts as empty. Bad text
    // gives zero here, whereas DecimalFieldText keeps the old value.
    const Case cases[] = {
        {"", "0"},          {"  ", "0"},         {"abc", "0"}, {"1.2.3", "0"},
        {" 250 ", "250"},   {"0", "0"},          {"1500", "1500"},
    };
    for (const Case& c : cases) {
        const BcdNumber<BCD_QUANTITY> v = DecimalFieldValue<BCD_QUANTITY>(QString::fromLatin1(c.text));
        EXPECT_EQ(v.ToText(), c.expected) << "'" << c.text << "'";
    }
    EXPECT_EQ(DecimalFieldValue<BCD_PRICE>(QStringLiteral("99.12345")).ToText(), "99.12345");
    EXPECT_TRUE(DecimalFieldValue<BCD_PRICE>(QStringLiteral("x")).IsZero());
    // A signed zero, never the all-zero bytes that mean "no value".
    EXPECT_FALSE(DecimalFieldValue<BCD_SIGNED_PRICE>(QString()).IsClear());
}

TEST(DecimalFieldValue, QuantityTextRoundTripsAndZeroShowsEmpty)
{
    // The longest text has 16 digits and must come back without losing one.
    for (const char* text : {"1", "1500", "9999999999999999"}) {
        const QString t = QString::fromLatin1(text);
        EXPECT_EQ(DecimalFieldToText(DecimalFieldValue<BCD_QUANTITY>(t)), t);
    }
    // A set zero and an unset quantity both show as empty, so the text alone cannot tell them
    // apart.
    EXPECT_EQ(DecimalFieldToText(BcdNumber<BCD_QUANTITY>::Zero()), QString());
    EXPECT_EQ(DecimalFieldToText(BcdNumber<BCD_QUANTITY>()), QString());
}
