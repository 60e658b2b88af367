// One rule for every window that shows prices in another display currency: a share's prices are
// converted, while a bond's (instrument types 1 and 4) and an instrument's priced in "PCT" are per
// cent of the nominal and stay as they are. Each window's price text is asked in dollars and in the
// instrument's own currency for the same price.
#include "OrderBookTestSupport.h"

#include "AllQuotes.h"
#include "CurRate.h"
#include "CurrencyLists.h"
#include "GlobalCaches.h"
#include "MarketMinder.h"
#include "MarketView.h"
#include "MyQuoteItem.h"
#include "OwnQuoteItem.h"
#include "QuoteItem.h"
#include "RegistryCaches.h"
#include "TradeItems.h"

#include <gtest/gtest.h>

#include <functional>

using namespace booktest;

namespace {

class PriceConversion : public BookFixture {
public:
    PriceConversion() : currencies(manager)
    {
        Feed feed(manager, currencies);
        feed.Begin();
        feed.Add(1, cachetest::RegistryFields("bl_currency", "RUB", "1"));
        feed.Add(2, cachetest::RegistryFields("bl_currency", "USD", "0.0125")); // 80 RUB a dollar
        feed.Add(3, cachetest::RegistryFields("bl_currency", "PCT", "1"));
        feed.ReplEnd();
        theCurrencyCache = &currencies;
        const auto add = [this](std::uint32_t id, const char* name, std::uint8_t issueType, const char* currency) {
            Issue issue = MakeIssue(name, 0, {}, issueType, 5);
            issue.priceCurrency = currency;
            AddIssue(id, issue);
        };
        add(1, "GAZP", 12, "RUB");
        add(2, "OFZ1", 1, "RUB");  // a bond
        add(3, "FMT1", 4, "RUB");  // the other bond type
        add(4, "PCT1", 12, "PCT"); // a share quoted in per cent
        usd.SetCurrency(QStringLiteral("USD"));
        EXPECT_TRUE(FindCurrencyRate(currencies, usd));
    }
    ~PriceConversion() override { theCurrencyCache = nullptr; }

    static IssueRow::Price Price(const char* text)
    {
        IssueRow::Price p = IssueRow::Price::Zero();
        EXPECT_EQ(p.SetText(text), R_SUCCESS);
        return p;
    }

    CurrencyCache currencies;
    CurRate usd;
};

// The price text of one window for an instrument, a price and a display currency (none: the
// instrument's own).
using PriceTextOf = std::function<QString(const QString& issue, const IssueRow::Price& price, const CurRate* view)>;

struct Window {
    const char* name;
    PriceTextOf text;
};

std::vector<Window> Windows()
{
    return {
        {"Market View last price",
         [](const QString& issue, const IssueRow::Price& price, const CurRate* view) {
             CMVItem item;
             item.Refresh(IssueRow(issue, true), At(0));
             item.trade_price = price;
             return item.ColumnText(2, view);
         }},
        {"order book price",
         [](const QString& issue, const IssueRow::Price& price, const CurRate* view) {
             CQuoteItem quote;
             quote.issue_name = issue;
             quote.price = price;
             quote.catalyst = 1;
             return quote.GetColumnText(1, view);
         }},
        {"Orders list bid",
         [](const QString& issue, const IssueRow::Price& price, const CurRate* view) {
             AllQuotesRow row;
             row.issue_name = issue;
             row.price = price;
             row.catalyst = 1;
             row.order_type = 1;
             row.type = QStringLiteral("B");
             return row.GetColumnText(3, view);
         }},
        {"Market Minder bid",
         [](const QString& issue, const IssueRow::Price& price, const CurRate* view) {
             CMMItem item(issue);
             item.bid = price;
             return item.GetColumnText(1, view);
         }},
        {"Firm Minder bid",
         [](const QString& issue, const IssueRow::Price& price, const CurRate* view) {
             COwnQuoteItem item(issue);
             item.catalyst = 1;
             item.bid = price;
             return item.GetColumnText(1, view);
         }},
        {"Trades price",
         [](const QString& issue, const IssueRow::Price& price, const CurRate* view) {
             CTradeItem trade;
             trade.issue_name = issue;
             trade.price = price;
             return trade.GetColumnText(4, view);
         }},
        {"own orders price",
         [](const QString& issue, const IssueRow::Price& price, const CurRate* view) {
             CMyQuoteItem order;
             order.issue_name = issue;
             order.price = price;
             order.order_type = 1;
             return order.GetListColumnText(3, view);
         }},
        {"quote detail header last price",
         [](const QString& issue, const IssueRow::Price& price, const CurRate* view) {
             IssueRow row(issue, true);
             row.trade_price = price;
             QString text;
             row.GetColumnText(8, text, view);
             return text;
         }},
    };
}

TEST_F(PriceConversion, SharesAreConvertedWhileBondsAndPerCentPricesStayInEveryWindow)
{
    const IssueRow::Price price = Price("105");
    struct Instrument {
        const char* name;
        bool converted;
    } instruments[] = {{"GAZP", true}, {"OFZ1", false}, {"FMT1", false}, {"PCT1", false}};
    for (const Window& w : Windows()) {
        for (const Instrument& i : instruments) {
            SCOPED_TRACE(std::string(w.name) + ", " + i.name);
            const QString name = QString::fromLatin1(i.name);
            const QString own = w.text(name, price, nullptr);
            const QString dollars = w.text(name, price, &usd);
            ASSERT_FALSE(own.isEmpty());
            ASSERT_FALSE(dollars.isEmpty());
            if (i.converted) {
                // 105 RUB at 80 RUB a dollar.
                EXPECT_TRUE(dollars.startsWith(QStringLiteral("1.31"))) << dollars.toStdString();
            } else {
                EXPECT_EQ(dollars, own);
                EXPECT_TRUE(dollars.startsWith(QStringLiteral("105"))) << dollars.toStdString();
            }
        }
    }
}

// Two own orders a few kopecks apart stay apart in dollars: the converted price keeps the decimals
// that tell it apart (as the order page's price edit shows it), the instrument's own keeps its own.
TEST_F(PriceConversion, OwnOrdersTellConvertedPricesApart)
{
    Issue two = MakeIssue("GAZ2", 0, {}, 12, 2);
    two.priceCurrency = "RUB";
    AddIssue(5, two);
    const auto text = [](const char* price, const CurRate* view) {
        CMyQuoteItem order;
        order.issue_name = QStringLiteral("GAZ2");
        order.price = Price(price);
        order.order_type = 1;
        return order.GetListColumnText(3, view).toStdString();
    };
    EXPECT_EQ(text("1947.50", &usd), "24.34375");
    EXPECT_EQ(text("1947.10", &usd), "24.33875");
    EXPECT_EQ(text("1960", &usd), "24.50"); // never fewer than the instrument's decimals
    EXPECT_EQ(text("1947.50", nullptr), "1947.50");
}

TEST_F(PriceConversion, TheRuleOfTheInstrumentRow)
{
    struct Case {
        std::int32_t issueType;
        const char* priceCurrency;
        bool convertible;
    } cases[] = {
        {12, "RUB", true}, {12, "USD", true}, {1, "RUB", false}, {4, "USD", false},
        {12, "PCT", false}, {1, "PCT", false}, {2, "RUB", true}, {0, "", true},
    };
    for (const Case& c : cases) {
        IssueRow row;
        row.issue_type = c.issueType;
        row.price_currency = QString::fromLatin1(c.priceCurrency);
        EXPECT_EQ(row.HasConvertiblePrices(), c.convertible) << c.issueType << " " << c.priceCurrency;
    }
}

} // namespace
