// The Market View's 25 column texts and their colours, from instrument rows with known figures:
// prices at the instrument's precision, conversion into the display currency, the percentages,
// spread, volume share and the Up/Down colours.
#include "MarketView.h"
#include "OrderBookTestSupport.h"

#include "CurRate.h"
#include "CurrencyLists.h"
#include "GlobalCaches.h"
#include "PriceDecimals.h"
#include "RegistryCaches.h"

#include <gtest/gtest.h>

using namespace booktest;

namespace {

// Sets a figure of whichever decimal format from text. A failed ASSERT leaves this helper but not
// its caller, so the test goes on with the old value and is reported as failed.
template <BcdFormat F>
void Set(BcdNumber<F>& v, const char* text)
{
    ASSERT_EQ(v.SetText(text), R_SUCCESS) << text;
}

// Adds a currency cache with two rates and an instrument row with known figures; no server table
// of instruments is needed, as the texts come from the row itself.
class MarketViewCells : public BookFixture {
public:
    MarketViewCells() : currencies(manager)
    {
        Feed feed(manager, currencies);
        feed.Begin();
        feed.Add(1, cachetest::RegistryFields("bl_currency", "RUB", "1"));
        feed.Add(2, cachetest::RegistryFields("bl_currency", "USD", "0.0125")); // 80 RUB a dollar
        feed.ReplEnd();
        theCurrencyCache = &currencies;
    }
    // Runs before the member cache is destroyed, so the global pointer does not outlive what it
    // points at.
    ~MarketViewCells() override { theCurrencyCache = nullptr; }

    // A share priced in RUB with precision 2, the demo market's GAZP figures.
    static CMVItem Gazp()
    {
        CMVItem item;
        // Gives the fields not set below a defined state; the empty columns 13 and 23 in the first
        // test rest on that.
        item.Clear();
        item.name = QStringLiteral("GAZP");
        item.price_currency = QStringLiteral("RUB");
        item.prec = 2;
        Set(item.trade_price, "1956.52");
        Set(item.trade_change_delta, "3.21274");
        // Bid and ask carry more decimals than the precision of 2, so that rounding shows in the
        // price columns and the spread can be seen to use the full figures.
        Set(item.bid_inside_price, "1954.56348");
        Set(item.ask_inside_price, "1958.47652");
        Set(item.max_trade_price, "2015.2156");
        Set(item.min_trade_price, "1897.8244");
        Set(item.average_price, "1956.52");
        Set(item.market_price, "1956.52");
        Set(item.previous_close, "1946.7374");
        Set(item.open_price, "1936.9548");
        Set(item.weight_average, "1956.52");
        Set(item.day_size, "13337");
        Set(item.trade_size, "3");
        Set(item.total_amt, "300");
        item.trade_moment = At(65);
        item.bid_change = 'D';
        item.ask_change = 'U';
        return item;
    }

    CurrencyCache currencies;
};

TEST_F(MarketViewCells, ColumnsShowTheInstrumentsFiguresAtItsPrecision)
{
    CMVItem gazp = Gazp();
    // Left out of the common row; column 12 shows it.
    Set(gazp.bidTotal, "1200");
    struct Case {
        int column;
        // Columns 15 and 16 compare the last price with the previous close: 1956.52 - 1946.7374 =
        // 9.7826, which is 0.50251 percent of the close. Columns 18 and 19 do the same with the
        // open price. The spread in column 20 is 1958.47652 - 1954.56348 = 3.91304, and column 21
        // takes it as a percentage of the ask: 0.19980. Prices have two decimals, percentages
        // five.
        const char* text;
    } cases[] = {
        {0, "GAZP"},         {1, "+"},           {2, "1956.52"},     {3, "3.21"},
        {4, "03/06/24 10:01:05"}, {5, "1954.56"}, {6, "1958.48"},    {7, "2015.22"},
        {8, "1897.82"},      {9, "1956.52000"},  {10, "1956.52000"}, {11, "13337"},
        {12, "1200"},        {13, ""},           {14, "1946.74"},    {15, "9.78"},
        {16, "0.50251"},     {17, "1936.95"},    {18, "19.57"},      {19, "1.01010"},
        {20, "3.91"},        {21, "0.19980"},    {22, "1.00000"},    {23, ""},
        {24, "1956.52"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gazp.ColumnText(c.column, nullptr), QString::fromLatin1(c.text)) << "column " << c.column;
}

TEST_F(MarketViewCells, PricesFollowTheDisplayCurrencyButPercentagesDoNot)
{
    const CMVItem gazp = Gazp();
    CurRate usd(QStringLiteral("USD"));
    ASSERT_TRUE(FindCurrencyRate(currencies, usd));
    // 1956.52 RUB at 80 RUB a dollar, with the decimals that tell prices a kopeck apart.
    EXPECT_EQ(gazp.ColumnText(2, &usd), QStringLiteral("24.4565"));
    // A percentage is a ratio of two prices in one currency, so the rate cancels out.
    EXPECT_EQ(gazp.ColumnText(16, &usd), gazp.ColumnText(16, nullptr));
    EXPECT_EQ(gazp.ColumnText(0, &usd), QStringLiteral("GAZP"));
}

TEST_F(MarketViewCells, ADisplayCurrencyWithoutARateLeavesThePricesUnconverted)
{
    const CMVItem gazp = Gazp();
    CurRate unknown(QStringLiteral("ZZZ")); // never found: undefined
    EXPECT_EQ(gazp.ColumnText(2, &unknown), QStringLiteral("1956.52"));
}

TEST_F(MarketViewCells, AnInstrumentWhoseCurrencyHasNoRateShowsOnlyItsName)
{
    CMVItem item = Gazp();
    // EUR is not among the loaded rates. Unlike a display currency without a rate, which leaves
    // prices as they are, this blanks every column but the name, even when no conversion is asked
    // for.
    item.price_currency = QStringLiteral("EUR");
    EXPECT_EQ(item.ColumnText(0, nullptr), QStringLiteral("GAZP"));
    for (int column = 1; column < 25; ++column) EXPECT_TRUE(item.ColumnText(column, nullptr).isEmpty()) << column;
}

TEST_F(MarketViewCells, SpreadsAreEmptyWhileOneSideOfTheMarketIsEmpty)
{
    CMVItem item = Gazp();
    // Zero stands for no ask. A spread would come out as 0 - 1954.56348, and the percentage would
    // divide by the zero ask, so both stay empty, as does the ask column.
    item.ask_inside_price = IssueRow::Price::Zero();
    EXPECT_TRUE(item.ColumnText(20, nullptr).isEmpty());
    EXPECT_TRUE(item.ColumnText(21, nullptr).isEmpty());
    EXPECT_TRUE(item.ColumnText(6, nullptr).isEmpty());
}

TEST_F(MarketViewCells, TheDefaultPrecisionIsFourDecimals)
{
    CMVItem item = Gazp();
    // Precision 0 means none given, not whole numbers. With four decimals 104.74215 rounds its
    // final 5 up to 104.7422, and 104.63731 goes down to 104.6373.
    item.prec = 0;
    Set(item.bid_inside_price, "104.74215");
    EXPECT_EQ(item.ColumnText(5, nullptr), QStringLiteral("104.7422"));
    Set(item.bid_inside_price, "104.63731");
    EXPECT_EQ(item.ColumnText(5, nullptr), QStringLiteral("104.6373"));
}

TEST_F(MarketViewCells, ColoursComeFromTheSignOfTheTextOrTheBidAndAskMarks)
{
    CMVItem item = Gazp();
    // Turns the change negative, so column 1 reads "-" and column 3 reads "-3.20". Both carry a
    // sign, but a colour needs a digit after it.
    Set(item.trade_change_delta, "-3.2");
    struct Case {
        int column;
        int item;
    } cases[] = {
        {1, 5},   // "-" alone has no digit after it
        {3, 14},  // "-3.20"
        {15, 5},  // a positive difference is written without a sign: plain text
        {5, 14},  // the bid mark D
        {6, 13},  // the ask mark U
        {2, 5},
    };
    for (const Case& c : cases) EXPECT_EQ(item.ColorItem(c.column), c.item) << "column " << c.column;
}

} // namespace

TEST_F(MarketViewCells, ConvertedPricesKeepTheDecimalsThatTellThemApart)
{
    CurRate rub(QStringLiteral("RUB")), usd(QStringLiteral("USD")), unknown(QStringLiteral("ZZZ"));
    ASSERT_TRUE(FindCurrencyRate(currencies, rub));
    ASSERT_TRUE(FindCurrencyRate(currencies, usd));
    // Gets its rate by hand and not from the cache, to have a second dollar rate beside the 0.0125
    // loaded there.
    CurRate usd926(QStringLiteral("USD"));
    usd926.SetRate(QStringLiteral("0.0108")); // about 92.6 RUB a dollar
    struct Case {
        const char* name;
        // `shown` is the number of decimals asked for and `step` the decimals of the instrument's
        // price step.
        int shown, step;
        const CurRate& from;
        const CurRate& to;
        int want;
    } cases[] = {
        {"kopecks into dollars at 80", 2, 2, rub, usd, 4},
        {"kopecks into dollars at 92.6", 2, 2, rub, usd926, 5},
        {"cents into roubles", 2, 2, usd, rub, 2},
        {"same currency", 2, 2, rub, rub, 2},
        {"no rate", 2, 2, rub, unknown, 2},
        {"more asked for than needed", 5, 2, rub, usd, 5},
        {"a bond's tenth of a kopeck", 3, 3, rub, usd, 5},
    };
    for (const Case& c : cases) EXPECT_EQ(ConvertedPriceDecimals(c.shown, c.step, c.from, c.to), c.want) << c.name;

    // The issue's book: a bid of 1958.48 and an ask of 1959.20 read differently in dollars.
    CMVItem gazp = Gazp();
    Set(gazp.bid_inside_price, "1958.48");
    Set(gazp.ask_inside_price, "1959.20");
    // 1958.48 * 0.0108 = 21.151584 and 1959.20 * 0.0108 = 21.15936, both written with the five
    // decimals found above for this rate.
    EXPECT_EQ(gazp.ColumnText(5, &usd926), QStringLiteral("21.15158"));
    EXPECT_EQ(gazp.ColumnText(6, &usd926), QStringLiteral("21.15936"));
    EXPECT_NE(gazp.ColumnText(5, &usd926), gazp.ColumnText(6, &usd926));
    // Unconverted prices keep the instrument's precision.
    EXPECT_EQ(gazp.ColumnText(5, &rub), QStringLiteral("1958.48"));
}
