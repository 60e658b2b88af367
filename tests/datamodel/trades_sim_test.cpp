// The trade caches and the market view against the simulated Data Server on loopback: the seed
// trades and reports, live trades, the last-sale rule over the Registry's "t_rules", a confirmed
// trade ageing out on a fake server clock, and the market view's sums following quote changes.
#include "GlobalCaches.h"
#include "IssueCache.h"
#include "MarketView.h"
#include "PairsTestSupport.h"
#include "RegistryReference.h"
#include "TradeCaches.h"
#include "TradesTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using tradetest::At;
using tradetest::LoginFirmGuard;
using tradetest::ServerClock;

namespace {

class TradesSim : public pairstest::SimFixture {
public:
    template <class Cache>
    std::set<std::uint32_t> Ids(Cache& cache)
    {
        DSLockGuard lock(manager);
        std::set<std::uint32_t> out;
        for (std::int32_t i = 0; i < cache.GetRowCount(); ++i) out.insert(cache.RowAt(i).id);
        return out;
    }
    std::set<std::uint32_t> SeedIds(const std::string& column, const std::string& value)
    {
        std::set<std::uint32_t> out;
        for (auto id : Data().FindRows("Trade", column, value)) out.insert(id);
        return out;
    }
};

} // namespace

TEST_F(TradesSim, TradesListsFollowTheSeedAndLiveTrades)
{
    LoginFirmGuard firm(QStringLiteral("BRKA"));
    FilteredTradeCache all(false, manager), gazp(false, manager);
    all.SetFilter(FilterSelection());
    gazp.SetFilter(FilterSelection(QStringLiteral("GAZP")));
    const std::size_t seed = Data().RowCount("Trade");
    ASSERT_GT(seed, 0u);
    ASSERT_TRUE(WaitFor([&] { return all.IsReady() && all.GetRowCount() == static_cast<std::int32_t>(seed); }));
    ASSERT_TRUE(WaitFor([&] { return gazp.IsReady(); }));
    EXPECT_EQ(Ids(gazp), SeedIds("issue_name", "GAZP"));
    {
        DSLockGuard lock(manager);
        EXPECT_EQ(all.RowAt(0).id, static_cast<std::uint32_t>(seed)); // newest first
    }

    const std::uint32_t live = Data().AddRow("Trade", {{"type", "Q"}, {"type_ext", "N"}, {"status", "2"},
                                                       {"issue_name", "GAZP"}, {"price", "1957.00000"},
                                                       {"qty", "7"}, {"init_name", "BRKA"}, {"conf_name", "DLTA"}});
    ASSERT_TRUE(WaitFor([&] { return all.IndexOfId(live) == 0 && gazp.IndexOfId(live) == 0; }));
    {
        DSLockGuard lock(manager);
        EXPECT_EQ(gazp.RowAt(0).qty.ToText(), "7");
        EXPECT_EQ(gazp.RowAt(0).GetColumnText(6, nullptr), QStringLiteral("COM"));
    }
    // A repo never enters; a deleted trade leaves.
    const std::uint32_t repo = Data().AddRow("Trade", {{"type", "Q"}, {"type_ext", "R"}, {"status", "2"},
                                                       {"issue_name", "GAZP"}});
    Data().DeleteRow("Trade", live);
    ASSERT_TRUE(WaitFor([&] { return all.IndexOfId(live) < 0 && gazp.IndexOfId(live) < 0; }));
    EXPECT_LT(all.IndexOfId(repo), 0);
    EXPECT_EQ(all.GetRowCount(), static_cast<std::int32_t>(seed));
}

TEST_F(TradesSim, PendingReportsOfTheLoginFirmAndAConfirmedTradeAgeingOut)
{
    LoginFirmGuard firm(QStringLiteral("BRKA"));
    // Long after the seed's day, so its completed trades are no longer recent.
    ServerClock clock(At(2030, 6, 3, 12, 0, 0));
    ConfirmedTradesTimes::Set(300, 600);
    PendingTradesCache pending(manager);
    ConfirmedTradesCache confirmed(manager);
    // The firm's own reports still under way (a new one, one filed "KIV") are pending; its
    // completed trades are not.
    std::set<std::uint32_t> own;
    for (const char* side : {"init_name", "conf_name"})
        for (auto id : SeedIds(side, "BRKA")) {
            const std::string status = Data().GetValue("Trade", id, "status");
            if (status == "1" || status == "14") own.insert(id);
        }
    ASSERT_FALSE(own.empty());
    ASSERT_TRUE(WaitFor([&] { return pending.IsReady() && confirmed.IsReady(); }));
    EXPECT_EQ(Ids(pending), own);
    EXPECT_EQ(confirmed.GetRowCount(), 0);

    // The firm confirms one: it leaves the pending list and shows among the confirmed trades.
    const std::uint32_t id = *own.begin();
    Data().UpdateRow("Trade", id, {{"status", "2"}, {"type", "Q"}, {"trade_moment", "2030/06/03 11:58:00"},
                                   {"affirm_moment", "2030/06/03 11:59:00"}});
    ASSERT_TRUE(WaitFor([&] { return pending.IndexOfId(id) < 0 && confirmed.IndexOfId(id) == 0; }));
    {
        DSLockGuard lock(manager);
        EXPECT_EQ(confirmed.RowAt(0).mark, 1);
        // The initiator's side letter and the type.
        EXPECT_EQ(confirmed.RowAt(0).GetConfirmedColumnText(0),
                  QString::fromStdString(Data().GetValue("Trade", id, "init_action") + "Q"));
    }
    // Without any new data: no longer new after ColorTime, gone after RemoveTime.
    clock.Set(At(2030, 6, 3, 12, 4, 1));
    confirmed.ExpireRows();
    {
        DSLockGuard lock(manager);
        ASSERT_EQ(confirmed.GetRowCount(), 1);
        EXPECT_EQ(confirmed.RowAt(0).mark, 0);
    }
    clock.Set(At(2030, 6, 3, 12, 9, 1));
    confirmed.ExpireRows();
    EXPECT_EQ(confirmed.GetRowCount(), 0);
}

TEST_F(TradesSim, TheTradeCacheReadsTheTradeRulesFromTheRegistry)
{
    ServerClock clock(At(2024, 6, 3, 12, 0, 0));
    // The listings' rules (the demo's session lasts the whole day): set where the seed has them.
    const auto rule = [&](const char* section, const char* item, const char* value) {
        for (auto id : Data().FindRows("Registry", "section", section))
            if (Data().GetValue("Registry", id, "item_name") == item) {
                Data().UpdateRow("Registry", id, {{"item_value", value}});
                return;
            }
        Data().AddRow("Registry", {{"section", section}, {"item_name", item}, {"item_value", value}});
    };
    rule("list-L1", "t_rules", "10 00;18 45");
    rule("list-B1", "t_rules", "1000;1845");
    rule("list-B1", "trade_last_sale", "A");
    RegistryAllCache registry(manager, 2000);
    ASSERT_TRUE(WaitFor([&] { return registry.IsReady(); }));
    theRegistryCache = &registry;

    auto trade = [&](const char* issue, const char* lstg, const char* status, const char* type, const char* affirm) {
        return Data().AddRow("Trade", {{"issue_name", issue}, {"lstg", lstg}, {"status", status}, {"type", type},
                                       {"type_ext", "N"}, {"affirm_moment", affirm}});
    };
    const std::uint32_t inWindow = trade("GAZP", "L1", "2", "Q", "2024/06/03 11:00:00");
    const std::uint32_t late = trade("GAZP", "L1", "2", "Q", "2024/06/03 19:00:00");
    const std::uint32_t bondQ = trade("OFZ2601", "B1", "18", "Q", "2024/06/03 11:00:00"); // B1 takes only 'A'
    const std::uint32_t bondA = trade("OFZ2601", "B1", "18", "A", "2024/06/03 11:00:00");

    ASSERT_TRUE(GlobalCaches::CreateOne(30, manager));
    ASSERT_NE(theTradeCache, nullptr);
    ASSERT_TRUE(WaitFor([&] { return theTradeCache->IsReady(); }));
    EXPECT_EQ(Ids(*theTradeCache), (std::set<std::uint32_t>{inWindow, bondA})); // no seed trade is done
    EXPECT_EQ(theTradeCache->CountOfIssue(QStringLiteral("GAZP")), 1);

    // Live: a new last sale comes in, a cancelled one leaves.
    const std::uint32_t more = trade("SBER", "L1", "12", "B", "2024/06/03 18:45:00");
    Data().UpdateRow("Trade", inWindow, {{"status", "5"}});
    ASSERT_TRUE(WaitFor([&] { return theTradeCache->IndexOfId(more) >= 0 && theTradeCache->IndexOfId(inWindow) < 0; }));
    EXPECT_LT(theTradeCache->IndexOfId(late), 0);
    EXPECT_LT(theTradeCache->IndexOfId(bondQ), 0);
    GlobalCaches::DestroyOne(30);
    theRegistryCache = nullptr;
}

TEST_F(TradesSim, MarketViewSumsTheQuantitiesWhileQuotesChange)
{
    ServerClock clock(At(2024, 6, 3, 12, 0, 0));
    FilteredIssueCache issues(false, true, manager);
    ASSERT_TRUE(WaitFor([&] { return issues.IsReady(); }));
    theIssueCache = &issues;
    {
        MarketViewCache view(manager);
        view.InsertItem(0, QStringLiteral("GAZP"));
        view.InsertItem(5, QStringLiteral("SBER"));
        view.InsertItem(0, QStringLiteral("NOSUCH"));
        CMVItem gazp;
        gazp.name = QStringLiteral("GAZP");
        ASSERT_TRUE(view.FindByKey(gazp));
        ASSERT_TRUE(WaitFor([&] { return gazp.BidList()->IsReady() && gazp.AskList()->IsReady(); }));

        auto totals = [&](const char* name) {
            CMVItem key;
            key.name = QString::fromLatin1(name);
            view.FindByKey(key);
            return key.bidTotal.ToText() + "/" + key.askTotal.ToText();
        };
        EXPECT_TRUE(view.Refresh());
        EXPECT_EQ(totals("GAZP"), "600/600");
        {
            DSLockGuard lock(manager);
            ASSERT_EQ(view.GetRowCount(), 3);
            EXPECT_EQ(view.RowAt(0).name, QStringLiteral("NOSUCH"));
            EXPECT_TRUE(view.RowAt(0).trade_price.IsZero());
            EXPECT_FALSE(view.RowAt(1).trade_price.IsZero()); // GAZP took the instrument's data
        }

        // The simulator changes a bid, adds an ask and removes a bid.
        const auto bids = Data().FindRows("Quote", "issue_name", "GAZP");
        ASSERT_GE(bids.size(), 3u);
        Data().UpdateRow("Quote", bids[0], {{"qty", "1000"}}); // 100 -> 1000
        const std::uint32_t ask = Data().AddRow("Quote", {{"issue_name", "GAZP"}, {"type", "A"}, {"firm_name", "ECHO"},
                                                          {"price", "1970.00000"}, {"qty", "50"}, {"catalyst", "1"}});
        Data().DeleteRow("Quote", bids[1]); // 200 goes
        ASSERT_TRUE(WaitFor([&] { return gazp.SumBids().ToText() == "1300" && gazp.SumAsks().ToText() == "650"; }));
        EXPECT_TRUE(view.Refresh());
        EXPECT_EQ(totals("GAZP"), "1300/650");
        Data().DeleteRow("Quote", ask);
        ASSERT_TRUE(WaitFor([&] { return gazp.SumAsks().ToText() == "600"; }));
        EXPECT_TRUE(view.Refresh());
        EXPECT_EQ(totals("GAZP"), "1300/600");

        // Moving an item keeps its lists; removing it closes them when its last copy goes.
        const std::size_t before = Data().SubscriptionCount();
        view.InsertItem(0, QStringLiteral("GAZP"));
        EXPECT_EQ(totals("GAZP"), "1300/600");
        gazp = CMVItem();
        view.RemoveRow(0);
        ASSERT_TRUE(WaitFor([&] { return Data().SubscriptionCount() == before - 2; }));
    }
    theIssueCache = nullptr;
}
