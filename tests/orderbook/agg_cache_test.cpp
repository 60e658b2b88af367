// The aggregated-orders cache from scripted Data-Server events: the ladder's order (asks high to
// low, the issue line, bids high to low, stop orders at the outer ends), the best prices, the
// price levels and their sums as rows come, change and go, the colours and texts of the rows.
#include "AggQuoteCache.h"
#include "OrderBookTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace booktest;

namespace {

constexpr int kAggGroup = AggQuoteCache::kColorGroup;

// An "Aggregate" row: moment, issue_name, price, qty, then side, issueID, lstg.
Bytes Level(char side, const char* price, const char* qty, int second = 0)
{
    Bytes b;
    Time(b, At(second));
    b.c("GAZP");
    Decimal<BCD_PRICE>(b, price);
    Decimal<BCD_QUANTITY>(b, qty);
    b.u8(static_cast<std::uint8_t>(side)).u32(1).c("L1");
    return b;
}

// A "Quote" row with the three extra fields.
Bytes Order(const Quote& q, char side)
{
    Bytes b = q.Fields();
    b.u8(static_cast<std::uint8_t>(side)).u32(1).c("L1");
    return b;
}

class AggCacheTest : public BookFixture {
public:
    AggCacheTest()
    {
        Issue gazp = MakeIssue("GAZP", 0, {}, 12, 2);
        AddIssue(1, gazp);
    }

    std::unique_ptr<AggQuoteCache> Open(int view, bool stops = false)
    {
        auto cache = std::make_unique<AggQuoteCache>(manager);
        cache->SetView(view);
        cache->SetInstrument(QStringLiteral("GAZP"), false);
        if (stops) cache->SetShowStopOrders(true);
        cache->OpenDynamic();
        return cache;
    }

    static Quote Q(const char* price, int second)
    {
        Quote q;
        q.price = price;
        q.moment = At(second);
        return q;
    }
    // A stop order not yet triggered (no catalyst, an activation price): the ladder never shows it.
    static Quote HiddenStop(int second)
    {
        Quote stop = Q("0", second);
        stop.catalyst = 0;
        stop.actPrice = "98";
        return stop;
    }

    // The ladder as "side price" texts, the issue line as "--".
    static std::vector<std::string> Ladder(AggQuoteCache& cache)
    {
        std::vector<std::string> out;
        for (std::int32_t i = 0; i < cache.GetRowCount(); ++i) {
            const AggLadderItem& row = cache.RowAt(i);
            if (row.side == ' ') {
                out.push_back("--");
                continue;
            }
            out.push_back(std::string(1, row.side) + " " + cache.ColumnText(row, 1, nullptr).toStdString());
        }
        return out;
    }
};

TEST_F(AggCacheTest, LevelsFormOneLadderWithTheirSumsPerPriceLevel)
{
    auto cache = Open(AggQuoteCache::AggregateView);
    Feed feed(manager, *cache);
    feed.Begin();
    feed.Add(1, Level('A', "100", "10"));
    feed.Add(2, Level('B', "99.5", "3"));
    feed.Add(3, Level('A', "101", "5"));
    feed.Add(4, Level('B', "99.95", "7"));
    feed.Add(5, Level('A', "100.1", "20"));
    feed.Add(6, Level('B', "99", "1"));
    feed.ReplEnd();
    feed.Sync();
    DSLockGuard lock(manager);
    EXPECT_EQ(Ladder(*cache), (std::vector<std::string>{"A 101.00", "A 100.10", "A 100.00", "--", "B 99.95", "B 99.50",
                                                         "B 99.00"}));
    EXPECT_EQ(cache->AskCount(), 3);
    EXPECT_DOUBLE_EQ(cache->BestAsk(), 100.0);
    EXPECT_DOUBLE_EQ(cache->BestBid(), 99.95);
    // Ask levels: 100 at the best (0), 100.1 a tenth of a per cent above (1), 101 outside (5).
    EXPECT_EQ(cache->LevelSum(true, 0), 10);
    EXPECT_EQ(cache->LevelSum(true, 1), 20);
    EXPECT_EQ(cache->LevelSum(true, 5), 5);
    // Bid levels: 99.95 (0), 99.5 (4), 99 outside.
    EXPECT_EQ(cache->LevelSum(false, 0), 7);
    EXPECT_EQ(cache->LevelSum(false, 4), 3);
    EXPECT_EQ(cache->LevelSum(false, 5), 1);
    // Backgrounds by level; the issue line its own.
    EXPECT_EQ(cache->GetRowColor(2), static_cast<std::int32_t>(ItemColors::Of(kAggGroup, 87))); // AskBack_0
    EXPECT_EQ(cache->GetRowColor(1), static_cast<std::int32_t>(ItemColors::Of(kAggGroup, 85))); // AskBack_1
    EXPECT_EQ(cache->GetRowColor(0), static_cast<std::int32_t>(ItemColors::Of(kAggGroup, 77))); // outside
    EXPECT_EQ(cache->GetRowColor(3), static_cast<std::int32_t>(ItemColors::Of(kAggGroup, 89))); // TradeBack
    EXPECT_EQ(cache->GetRowColor(4), static_cast<std::int32_t>(ItemColors::Of(kAggGroup, 91))); // BidBack_0
    EXPECT_EQ(cache->GetRowColor(99), -1);
    // Sizes as whole numbers; the aggregate view has no settlement column.
    EXPECT_EQ(cache->ColumnText(cache->RowAt(1), 3, nullptr), QStringLiteral("20"));
    EXPECT_TRUE(cache->ColumnText(cache->RowAt(1), 2, nullptr).isEmpty());
}

TEST_F(AggCacheTest, ChangesKeepTheBestPricesAndSumsTrue)
{
    auto cache = Open(AggQuoteCache::AggregateView);
    Feed feed(manager, *cache);
    feed.Begin();
    feed.Add(1, Level('A', "100", "10"));
    feed.Add(3, Level('A', "101", "5"));
    feed.Add(5, Level('A', "100.1", "20"));
    feed.Add(6, Level('B', "99", "1"));
    feed.ReplEnd();
    feed.Sync();
    feed.Update(5, Level('A', "100.1", "25"));
    {
        DSLockGuard lock(manager);
        EXPECT_EQ(cache->LevelSum(true, 1), 25);
    }
    // A new best ask moves every level.
    feed.Add(7, Level('A', "99.9", "4"));
    {
        DSLockGuard lock(manager);
        EXPECT_DOUBLE_EQ(cache->BestAsk(), 99.9);
        EXPECT_EQ(cache->LevelSum(true, 0), 4);
        EXPECT_EQ(cache->LevelSum(true, 1), 10);
        EXPECT_EQ(cache->LevelSum(true, 2), 25);
        EXPECT_EQ(cache->AskCount(), 4);
    }
    // Deleting the best ask recomputes; deleting another level only subtracts it.
    feed.Delete(7, Level('A', "99.9", "4"));
    feed.Delete(3, Level('A', "101", "5"));
    DSLockGuard lock(manager);
    EXPECT_DOUBLE_EQ(cache->BestAsk(), 100.0);
    EXPECT_EQ(cache->LevelSum(true, 0), 10);
    EXPECT_EQ(cache->LevelSum(true, 1), 25);
    EXPECT_EQ(cache->LevelSum(true, 5), 0);
    EXPECT_EQ(cache->AskCount(), 2);
    EXPECT_EQ(Ladder(*cache), (std::vector<std::string>{"A 100.10", "A 100.00", "--", "B 99.00"}));
}

TEST_F(AggCacheTest, PriceLevelsAreBandsOfATenthOfAPerCentOfTheBestPrice)
{
    auto cache = Open(AggQuoteCache::AggregateView);
    Feed feed(manager, *cache);
    feed.Begin();
    EXPECT_DOUBLE_EQ(cache->BestAsk(), AggQuoteCache::kNoAsk); // no asks: no best ask
    feed.Add(1, Level('A', "100", "1"));
    feed.Add(2, Level('B', "50", "1"));
    feed.ReplEnd();
    struct Case {
        double price;
        bool ask;
        int level;
    } cases[] = {
        {100.0, true, 0}, {100.1, true, 1}, {100.45, true, 4}, {100.5, true, 5}, {99.0, true, 5},
        {50.0, false, 0}, {49.95, false, 1}, {50.5, false, 5},
    };
    DSLockGuard lock(manager);
    for (const Case& c : cases) EXPECT_EQ(cache->PriceLevel(c.price, c.ask), c.level) << c.price << (c.ask ? " ask" : " bid");
}

TEST_F(AggCacheTest, StopOrdersSitAtTheOuterEndsOfTheQuoteLadder)
{
    auto cache = Open(AggQuoteCache::QuoteView, true);
    Feed feed(manager, *cache);
    feed.Begin();
    Quote ask = Q("100", 1);
    Quote stopAsk = Q("0", 2);
    stopAsk.catalyst = 0;
    stopAsk.actPrice = "98";
    stopAsk.orderType = 1;
    Quote bid = Q("99", 3);
    Quote stopBid = Q("0", 4);
    stopBid.catalyst = 0;
    stopBid.actPrice = "102";
    feed.Add(1, Order(ask, 'A'));
    feed.Add(2, Order(stopAsk, 'A'));
    feed.Add(3, Order(bid, 'B'));
    feed.Add(4, Order(stopBid, 'B'));
    feed.ReplEnd();
    feed.Sync();
    DSLockGuard lock(manager);
    EXPECT_EQ(Ladder(*cache), (std::vector<std::string>{"A '98.00", "A 100.00", "--", "B 99.00", "B 102.00"}));
    EXPECT_EQ(cache->GetRowColor(0), static_cast<std::int32_t>(ItemColors::Of(kAggGroup, 77)));
    ASSERT_TRUE(cache->SelectRow(0));
    EXPECT_EQ(cache->GetCellTextColor(1), ItemColors::Of(kAggGroup, 36));
    // The stop orders count for nothing: the best prices are the ordinary ones.
    EXPECT_DOUBLE_EQ(cache->BestAsk(), 100.0);
    EXPECT_DOUBLE_EQ(cache->BestBid(), 99.0);
}

TEST_F(AggCacheTest, HiddenStopOrdersAreNeverKept)
{
    auto cache = Open(AggQuoteCache::QuoteView);
    Feed feed(manager, *cache);
    feed.Begin();
    const Quote stop = HiddenStop(1);
    feed.Add(1, Order(stop, 'A'));
    feed.Add(2, Order(Q("100", 2), 'A'));
    feed.ReplEnd();
    DSLockGuard lock(manager);
    EXPECT_EQ(cache->GetRowCount(), 1);
    EXPECT_EQ(cache->AskCount(), 1);
}

// The best prices, sums and counts follow the row the cache holds, also when the delete carries
// the row id alone; the delete of an order it never kept changes none of them, whatever it carries.
TEST_F(AggCacheTest, DeletesByIdAloneTakeTheHeldRowsFigures)
{
    auto cache = Open(AggQuoteCache::QuoteView);
    Feed feed(manager, *cache);
    feed.Begin();
    const Quote stop = HiddenStop(1);
    Quote far = Q("101", 3);
    far.qty = "7";
    feed.Add(1, Order(stop, 'A')); // hidden
    feed.Add(2, Order(Q("100", 2), 'A'));
    feed.Add(3, Order(far, 'A'));
    feed.ReplEnd();
    feed.Delete(1, Order(stop, 'A'));
    feed.Delete(2, Bytes());
    DSLockGuard lock(manager);
    EXPECT_EQ(Ladder(*cache), (std::vector<std::string>{"A 101.00"}));
    EXPECT_EQ(cache->AskCount(), 1);
    EXPECT_DOUBLE_EQ(cache->BestAsk(), 101.0);
    EXPECT_EQ(cache->LevelSum(true, 0), 7);
}

TEST_F(AggCacheTest, TheIssueLineOfAnUnknownInstrumentIsMarked)
{
    auto cache = std::make_unique<AggQuoteCache>(manager);
    cache->SetInstrument(QStringLiteral("NOSUCH"), false);
    cache->OpenDynamic();
    Feed feed(manager, *cache);
    feed.Begin();
    feed.ReplEnd();
    feed.Sync();
    DSLockGuard lock(manager);
    ASSERT_EQ(cache->GetRowCount(), 1);
    EXPECT_EQ(cache->RowAt(0).paycond, '?');
    EXPECT_EQ(cache->RowAt(0).issueID, 1u);
    EXPECT_TRUE(cache->ColumnText(cache->RowAt(0), 1, nullptr).isEmpty());
}

} // namespace

TEST_F(AggCacheTest, QuickOrderFromTheLadderSumsItsSideTowardsTheIssueLine)
{
    AddIssue(1, MakeIssue("GAZP", IssueSigned)); // signed trading: the ladder offers quick orders
    auto cache = Open(AggQuoteCache::QuoteView, true);
    Feed feed(manager, *cache);
    feed.Begin();
    const auto order = [](const char* firm, const char* price, const char* qty, int second, int catalyst = 1) {
        Quote q = Q(price, second);
        q.firm = firm;
        q.qty = qty;
        q.catalyst = static_cast<std::uint8_t>(catalyst);
        if (catalyst != 1) q.actPrice = "103";
        return q;
    };
    feed.Add(1, Order(order("BRKB", "102", "5", 1), 'A'));
    feed.Add(2, Order(order("CITX", "101", "7", 2), 'A'));
    feed.Add(3, Order(order("BRKA", "100", "3", 3), 'A')); // the login firm's own
    feed.Add(4, Order(order("DLTA", "99", "4", 4), 'B'));
    feed.Add(5, Order(order("ECHO", "98", "6", 5), 'B'));
    feed.Add(6, Order(order("FRNT", "0", "9", 6, 0), 'B')); // a stop order: counts for nothing
    feed.ReplEnd();
    feed.Sync();
    {
        DSLockGuard lock(manager);
        ASSERT_EQ(Ladder(*cache), (std::vector<std::string>{"A 102.00", "A 101.00", "A 100.00", "--", "B 99.00",
                                                             "B 98.00", "B 103.00"}));
    }
    const QString login = QStringLiteral("BRKA");
    // From the worst ask down to the issue line: 5 + 7 + 3, bought by the login firm.
    std::optional<BookQuickOrder> buy = cache->PrepareQuickOrder(0, login);
    ASSERT_TRUE(buy);
    EXPECT_EQ(buy->side, 'B');
    EXPECT_EQ(buy->quantity.ToText(0), "15");
    EXPECT_EQ(buy->quote.firm_name, login);
    EXPECT_EQ(buy->quote.price.ToText(2), "102.00");
    // From the second bid up to the issue line: 6 + 4, sold.
    std::optional<BookQuickOrder> sell = cache->PrepareQuickOrder(5, login);
    ASSERT_TRUE(sell);
    EXPECT_EQ(sell->side, 'A');
    EXPECT_EQ(sell->quantity.ToText(0), "10");
    // The best row alone.
    EXPECT_EQ(cache->PrepareQuickOrder(4, login)->quantity.ToText(0), "4");

    // Enter and double-click open it on another firm's ask or bid only.
    struct Case {
        std::int32_t row;
        bool opens;
        const char* what;
    };
    for (const Case& c : {Case{0, true, "another firm's ask"}, Case{2, false, "the own ask"},
                          Case{3, false, "the issue line"}, Case{4, true, "another firm's bid"},
                          Case{6, false, "a stop order"}, Case{7, false, "past the rows"}}) {
        EXPECT_EQ(cache->OpensQuickOrder(c.row, login), c.opens) << c.what;
        if (c.row == 3 || c.row >= 6) {
            EXPECT_FALSE(cache->PrepareQuickOrder(c.row, login)) << c.what;
        }
    }
    // Not on an instrument traded neither signed nor through the back server.
    AddIssue(1, MakeIssue("GAZP"));
    EXPECT_FALSE(cache->OpensQuickOrder(0, login));
}
