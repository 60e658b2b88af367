// The detail header without widgets: the texts of an instrument row, the display currency it
// chooses, and the control layout in a font.
#include "IssueRow.h"
#include "QuoteDetailHeader.h"
#include "TextMeasurer.h"

#include <gtest/gtest.h>

#include <ostream>

// Runs hand-built instrument rows through MakeQuoteDetailTexts, ChooseQuoteDetailCurrency and
// LayoutQuoteDetail and compares complete results, so no window is needed. A text case goes from
// its RowSpec through MakeRow to an IssueRow, and the five resulting texts are compared as one
// value. The printer stands at global scope, outside the unnamed namespace, because GoogleTest
// finds it by the argument's type when a comparison fails. The layout cases use a measurer of
// fixed character width, which lets every expected rectangle be worked out by hand.
void PrintTo(const QuoteDetailTexts& t, std::ostream* os)
{
    *os << '{';
    for (const QString* f : {&t.tradePrice, &t.tradeTime, &t.tradeSize, &t.previousClose, &t.dayVolume})
        *os << '"' << f->toStdString() << "\" ";
    *os << '}';
}

namespace {

PackedTime At(std::uint16_t y, std::uint8_t mo, std::uint8_t d, std::uint8_t h, std::uint8_t mi)
{
    PackedTime t{};
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    return t;
}

// The defaults describe a complete traded row, so a case names only what differs from it.
// Designated initializers must follow the declaration order, so moving a field here can stop the
// cases below from compiling.
struct RowSpec {
    bool traded = true;
    const char* price = "1956.52";
    const char* size = "2500000";
    const char* close = "1946.7374";
    const char* volume = "2500000";
    std::uint32_t type = 0;
    const char* properties = "";
};

IssueRow MakeRow(const RowSpec& s)
{
    IssueRow row;
    row.name = QStringLiteral("GAZP");
    row.prec = 2;
    row.type = s.type;
    row.properties = QString::fromLatin1(s.properties);
    row.price_currency = QStringLiteral("RUB");
    // Only the moment is left out for an untraded row; price and size are still filled in below.
    // The blank price and size expected for "no trade yet" therefore come from the missing moment
    // alone.
    if (s.traded) row.trade_moment = At(2024, 6, 3, 11, 5);
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and cannot stand
    // in a function that returns a row.
    EXPECT_EQ(row.trade_price.SetText(s.price), R_SUCCESS);
    EXPECT_EQ(row.trade_size.SetText(s.size), R_SUCCESS);
    EXPECT_EQ(row.previous_close.SetText(s.close), R_SUCCESS);
    EXPECT_EQ(row.day_size.SetText(s.volume), R_SUCCESS);
    return row;
}

struct TextCase {
    const char* what;
    RowSpec spec;
    bool known;
    QuoteDetailTexts expected;
};

TEST(QuoteDetailTexts, ForAnInstrumentRow)
{
    // Each non-empty text ends in a space. Zero is treated differently by field: a zero close
    // gives an empty text, a zero day volume gives "0 ". The day volume 2500000 is shortened to
    // "2500 T ", while 9999999999999999 keeps all its digits.
    const TextCase cases[] = {
        {"unknown instrument", {}, false, {}},
        {"auction instrument", {.type = 0x100, .properties = "AUC_A"}, true, {}},
        // Two decimals: the instrument's precision.
        {"traded", {}, true, {"1956.52 ", "03/06/24 11:05 ", "2500000 ", "1946.74 ", "2500 T "}},
        {"no trade yet: close and volume only", {.traded = false}, true, {"", "", "", "1946.74 ", "2500 T "}},
        {"zero close is empty", {.close = "0"}, true, {"1956.52 ", "03/06/24 11:05 ", "2500000 ", "", "2500 T "}},
        {"empty day", {.traded = false, .close = "0", .volume = "0"}, true, {"", "", "", "", "0 "}},
        {"largest sizes",
         {.size = "9999999999999999", .volume = "9999999999999999"},
         true,
         {"1956.52 ", "03/06/24 11:05 ", "9999999999999999 ", "1946.74 ", "9999999999999999 "}},
    };
    for (const TextCase& c : cases) {
        const IssueRow row = MakeRow(c.spec);
        // A row is built for the unknown instrument too; only the null pointer tells the function
        // that there is none.
        EXPECT_EQ(MakeQuoteDetailTexts(c.known ? &row : nullptr, nullptr), c.expected) << c.what;
    }
}

TEST(QuoteDetailTexts, DayVolumeUnabbreviatedWhenAsked)
{
    const IssueRow row = MakeRow({});
    // The third argument switches the shortening off: the same volume reads "2500 T " in the table
    // above.
    EXPECT_EQ(MakeQuoteDetailTexts(&row, nullptr, false).dayVolume, QStringLiteral("2500000 "));
}

TEST(QuoteDetailCurrency, ChoiceTable)
{
    IssueRow rub;
    rub.name = QStringLiteral("GAZP");
    rub.price_currency = QStringLiteral("RUB");
    IssueRow pct = rub;
    pct.price_currency = QStringLiteral("PCT");
    IssueRow auction = rub;
    auction.type = 0x100;
    auction.properties = QStringLiteral("AUC_A");
    const QString usd = QStringLiteral("USD");
    const QString eur = QStringLiteral("EUR");
    // A null row does not decide by itself: with an empty name it gives the base currency, with a
    // name it gives an empty string.
    const struct {
        const char* what;
        QString name;
        const IssueRow* row;
        QString preferred;
        QString expected;
    } cases[] = {
        {"no instrument: the base currency", QString(), nullptr, eur, usd},
        {"priced in percent whatever is preferred", QStringLiteral("GAZP"), &pct, eur, QStringLiteral("PCT")},
        {"unknown", QStringLiteral("NOPE"), nullptr, eur, QString()},
        {"auction", QStringLiteral("GAZP"), &auction, eur, QString()},
        {"preferred", QStringLiteral("GAZP"), &rub, eur, eur},
        {"preferred PCT is no choice", QStringLiteral("GAZP"), &rub, QStringLiteral("PCT"), QStringLiteral("RUB")},
        {"nothing preferred", QStringLiteral("GAZP"), &rub, QString(), QStringLiteral("RUB")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseQuoteDetailCurrency(c.name, c.row, usd, c.preferred), c.expected) << c.what;
}

TEST(QuoteDetailLayoutTest, PlacesTheFieldsInTwoLinesRightOfTheCombo)
{
    const FixedTextMeasurer m(7, 10);
    const QuoteDetailLayout l =
        LayoutQuoteDetail(m, LogFont{}, QRect(4, 4, 90, 22), 17, QStringLiteral("Close"), QStringLiteral("Volume"));
    using namespace QuoteDetailId;
    // The combo comes in 90 wide and leaves 72 wide; the positions to its right start from the new
    // width: 4 + 72 + 5 = 81 for the labels.
    EXPECT_EQ(l.At(Combo), QRect(4, 4, 72, 22));
    EXPECT_EQ(l.At(Currency), QRect(4, 29, 35, 13)); // 3 pixels under the combo, 1.3 lines high
    EXPECT_EQ(l.At(LastLabel), QRect(81, 13, 35, 13));
    EXPECT_EQ(l.At(CloseLabel), QRect(81, 26, 35, 13)); // at the combo's bottom edge
    // The first line has no gaps after the price: 121 + 63 = 184 for the time, 184 + 126 = 310 for
    // the size, which ends at 373. The day volume is set back from there, 373 - 70 = 303.
    EXPECT_EQ(l.At(TradePrice), QRect(121, 13, 63, 13));
    EXPECT_EQ(l.At(PreviousClose), QRect(121, 26, 63, 13));
    EXPECT_EQ(l.At(TradeTime), QRect(184, 13, 126, 13));
    EXPECT_EQ(l.At(TradeSize), QRect(310, 13, 63, 13));
    // The second line ends under the trade size; its label 5 pixels left of the volume.
    EXPECT_EQ(l.At(DayVolume), QRect(303, 26, 70, 13));
    EXPECT_EQ(l.At(VolumeLabel), QRect(256, 26, 42, 13));
    EXPECT_EQ(l.BookHeaderSize(), QSize(379, 45));
    EXPECT_EQ(l.MinimumSize(), QSize(379, 32));
}

TEST(QuoteDetailLayoutTest, ComboWidthFollowsTheFontAndStaysOnRepeatedLayouts)
{
    const FixedTextMeasurer small(7, 10);
    const FixedTextMeasurer big(14, 20);
    const QString close = QStringLiteral("Close");
    const QString volume = QStringLiteral("Volume");
    // Narrower than seven capitals and a scroll bar: widened to that.
    EXPECT_EQ(LayoutQuoteDetail(small, {}, QRect(4, 4, 50, 22), 17, close, volume).At(QuoteDetailId::Combo).width(),
              66);
    // In a big font the combo keeps the width it needs, layout after layout.
    QRect combo(4, 4, 72, 22);
    // Each result is the next input, so a width that crept up or fell back with every layout would
    // show in the second or third pass. Seven capitals and the scroll bar need 7 * 14 + 17 = 115.
    for (int pass = 0; pass < 3; ++pass) {
        combo = LayoutQuoteDetail(big, {}, combo, 17, close, volume).At(QuoteDetailId::Combo);
        EXPECT_EQ(combo.width(), 115) << pass;
    }
}

} // namespace
