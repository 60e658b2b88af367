// The demo market keeps living: its firms make the market, so every instrument it trades keeps a
// bid and an ask of theirs and keeps trading however long the simulator runs, whatever a
// workstation's orders do to the books and however their holdings move; ordinary orders the same
// holdings cannot cover are still refused by the back server.
#include "BackServApply.h"
#include "Committed.h"
#include "DataServer.h"
#include "Holdings.h"
#include "Market.h"
#include "MsgFieldCodec.h"
#include "RootOrder.h"
#include "DemoMarket.h"
#include "SimDataDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

using vorna::sim::DataServer;
using vorna::sim::Market;
using vorna::sim::MarketScenario;
namespace backserv = vorna::sim::backserv;
namespace holdings = vorna::sim::holdings;

using vornatest::Num;
using vornatest::DemoDataDir;
using vornatest::DemoScenario;

namespace {

// The best bid and ask of the market's own firms in an instrument (0: the side has none of theirs),
// and how much they ask in all.
struct Own {
    double bid = 0, ask = 0;
    std::uint64_t askQty = 0;
};

Own OwnQuotes(const DataServer& ds, const MarketScenario& s, const std::string& issue)
{
    const std::set<std::string> firms(s.firms.begin(), s.firms.end());
    Own own;
    static const std::vector<std::string> kColumns{"type", "price", "qty", "firm_name", "wks", "catalyst"};
    for (const auto& [id, q] : ds.Select("Quote", "issue_name", issue, kColumns)) {
        if (q.at("catalyst") != "1" || q.at("wks") != s.workstation || !firms.count(q.at("firm_name"))) continue;
        const double p = Num(q.at("price"));
        if (q.at("type") == "B" && p > own.bid) own.bid = p;
        if (q.at("type") == "A") {
            if (own.ask == 0 || p < own.ask) own.ask = p;
            own.askQty += std::strtoull(q.at("qty").c_str(), nullptr, 10);
        }
    }
    return own;
}

double DaySize(const DataServer& ds, const std::string& issue)
{
    return Num(ds.Select("Issue", "name", issue, {"day_size"}).begin()->second.at("day_size"));
}

// Runs the market `steps` events, checking every 100 that each instrument has a bid and an ask of
// the firms inside its range and not crossed; then checks that each instrument traded meanwhile.
void RunTwoSided(Market& market, const DataServer& ds, const MarketScenario& s, int steps)
{
    std::map<std::string, double> before;
    for (const auto& in : s.instruments) before[in.name] = DaySize(ds, in.name);
    for (int step = 1; step <= steps; ++step) {
        market.Step();
        if (step % 100) continue;
        for (const auto& in : s.instruments) {
            const Own own = OwnQuotes(ds, s, in.name);
            ASSERT_GT(own.bid, 0.0) << in.name << " has no bid of the market's firms after " << step << " events";
            ASSERT_GT(own.ask, 0.0) << in.name << " has no ask of the market's firms after " << step << " events";
            EXPECT_LT(own.bid, own.ask) << in.name;
            EXPECT_GE(own.bid, in.low - 1e-9) << in.name;
            EXPECT_LE(own.ask, in.high + 1e-9) << in.name;
        }
    }
    for (const auto& in : s.instruments)
        EXPECT_GT(DaySize(ds, in.name), before[in.name]) << in.name << " did not trade";
}

// The rows of the market's firms: every asset and legal limit of theirs.
template <class F> void ForFirmRows(const DataServer& ds, const MarketScenario& s, const char* table, F f)
{
    for (const std::string& firm : s.firms)
        for (const std::uint32_t id : ds.FindRows(table, "firm_name", firm)) f(id);
}

} // namespace

// A quarter of an hour of the demo (its 20 events a second, its seed): every book keeps both sides
// and trades, NVTK and MOEX too, where ROOT's orders rest outside the range (an ask at 3500, a bid
// at 4900) and the market once stopped quoting the side they sit on after some five minutes.
TEST(MarketMakers, EveryBookStaysTwoSidedAndTradesThroughAQuarterOfAnHourOfTheDemo)
{
    const MarketScenario scenario = DemoScenario();
    ASSERT_EQ(scenario.activity, 20.0);
    DataServer ds{DataServer::SeedDir(DemoDataDir())};
    Market market(ds, scenario, scenario.seed);
    ASSERT_TRUE(market.Skipped().empty());
    for (int fiveMinutes = 0; fiveMinutes < 3; ++fiveMinutes) {
        SCOPED_TRACE("minute " + std::to_string(5 * fiveMinutes));
        RunTwoSided(market, ds, scenario, 20 * 60 * 5);
        if (HasFatalFailure()) return;
    }
    simtest::ExpectHoldingsSound(ds);
}

// A workstation's market buy takes every ask of a book: the firms quote the side again at their
// next event in the instrument, inside the range.
TEST(MarketMakers, ASideAWorkstationSweptIsQuotedAgain)
{
    const MarketScenario scenario = DemoScenario();
    DataServer ds{DataServer::SeedDir(DemoDataDir())};
    Market market(ds, scenario, 11);
    const std::uint32_t gazp = ds.FindRows("Issue", "name", "GAZP").front();
    const Own before = OwnQuotes(ds, scenario, "GAZP");
    ASSERT_GT(before.askQty, 0u);
    MsgOrder sweep = vornatest::RootOrder(gazp, "GAZP", 'B', "0", std::to_string(before.askQty));
    sweep.order_type = 0; // a market order
    const CoreMsgReply r = backserv::ApplyOrder(&ds, "ROOT@ADMIN", sweep);
    ASSERT_EQ(r.result, 0) << FieldText(r.reply_text);
    ASSERT_EQ(OwnQuotes(ds, scenario, "GAZP").ask, 0.0) << "the buy did not take every ask";

    int steps = 0;
    while (OwnQuotes(ds, scenario, "GAZP").ask == 0 && steps < 500) {
        market.Step();
        ++steps;
    }
    const Own after = OwnQuotes(ds, scenario, "GAZP");
    const auto& range = scenario.instruments.front();
    ASSERT_EQ(range.name, "GAZP");
    EXPECT_GT(after.ask, after.bid);
    EXPECT_LE(after.ask, range.high);
    EXPECT_LT(steps, 200); // one event in 13 is GAZP's
    RunTwoSided(market, ds, scenario, 2000);
}

// With nothing free left of the firms' money, securities and legal limits, a workstation's order
// of one of them is refused as before, while the market's own orders have their holdings topped up
// and the books keep quoting and trading; what is blocked stays what the orders commit.
TEST(MarketMakers, FirmsWithNothingFreeKeepMakingTheMarketWhileTheirCustomersOrdersAreRefused)
{
    const MarketScenario scenario = DemoScenario();
    DataServer ds{DataServer::SeedDir(DemoDataDir())};
    for (const char* table : {"Asset", "LegalLimit"})
        ForFirmRows(ds, scenario, table, [&](std::uint32_t id) { ds.UpdateRow(table, id, {{"free", "0.00"}}); });

    const struct {
        const char* issue;
        char side;
        const char* reason;
    } refused[] = {
        {"GAZP", 'B', "Not enough money"},
        {"GAZP", 'A', "Not enough securities"},
        {"SBER", 'B', "Not enough legal limit"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.issue) + " " + c.side);
        const std::uint32_t issue = ds.FindRows("Issue", "name", c.issue).front();
        MsgOrder m = vornatest::RootOrder(issue, c.issue, c.side, ds.GetValue("Issue", issue, "trade_price"), "10", "BRKR");
        m.firmID = 2;
        ASSERT_EQ(FillText(m.firm_name, "BRKB"), Result{0});
        const std::size_t quotes = ds.RowCount("Quote");
        const CoreMsgReply r = backserv::ApplyOrder(&ds, "BRKB@TRADER1", m);
        EXPECT_NE(r.result, 0);
        EXPECT_NE(std::string(FieldText(r.reply_text)).find(c.reason), std::string::npos) << FieldText(r.reply_text);
        EXPECT_EQ(ds.RowCount("Quote"), quotes);
    }

    Market market(ds, scenario, 5);
    RunTwoSided(market, ds, scenario, 6000);
    simtest::ExpectHoldingsSound(ds);
}

// The top-up itself: an asset back to its opening figure (free plus blocked), a holding the firm
// lacks opened with what the order needs, a legal limit back to its total less what the firm's
// orders commit; an order that already fits changes nothing.
TEST(MarketMakers, AShortHoldingIsToppedUpToItsOpeningFigure)
{
    DataServer ds{DataServer::SeedDir(DemoDataDir())};
    const std::uint32_t gazp = ds.FindRows("Issue", "name", "GAZP").front();
    const std::uint32_t sber = ds.FindRows("Issue", "name", "SBER").front();
    const std::uint32_t nvtk = ds.FindRows("Issue", "name", "NVTK").front();
    auto asset = [&](const std::string& firm, const std::string& name, const std::string& account) -> std::uint32_t {
        for (const std::uint32_t id : ds.FindRows("Asset", "firm_name", firm))
            if (ds.GetValue("Asset", id, "name") == name && ds.GetValue("Asset", id, "acct_num") == account) return id;
        return 0;
    };
    auto free = [&](const char* table, std::uint32_t id) {
        return holdings::Hundredths(ds.GetValue(table, id, "free"));
    };

    // Money: BRKB's roubles blocked by its resting bids, nothing free.
    const std::uint32_t money = asset("BRKB", "RUB", "BA00000003");
    ASSERT_NE(money, 0u);
    const std::int64_t blocked = holdings::Hundredths(ds.GetValue("Asset", money, "blocked"));
    ASSERT_GT(blocked, 0);
    ds.UpdateRow("Asset", money, {{"free", "0.00"}});
    const holdings::Terms buy{"BRKB", "BRKR", 'B', gazp, 1950, 100};
    ASSERT_TRUE(holdings::Check(ds, buy));
    EXPECT_TRUE(holdings::Replenish(ds, buy));
    EXPECT_EQ(free("Asset", money), holdings::Hundredths(ds.GetValue("Asset", money, "initial")) - blocked);
    EXPECT_FALSE(holdings::Check(ds, buy));
    // Already fits: nothing changes.
    const std::int64_t now = free("Asset", money);
    EXPECT_TRUE(holdings::Replenish(ds, buy));
    EXPECT_EQ(free("Asset", money), now);
    // An order bigger than the opening figure gets what it needs.
    const holdings::Terms big{"BRKB", "BRKR", 'B', gazp, 1950, 1000000};
    EXPECT_TRUE(holdings::Replenish(ds, big));
    EXPECT_FALSE(holdings::Check(ds, big));
    EXPECT_EQ(free("Asset", money), 1950LL * 1000000 * 100);

    // Securities the firm has no holding of: the holding is opened with what the sell needs.
    const std::uint32_t shares = asset("BRKB", "NVTK", "DA00000003");
    ASSERT_NE(shares, 0u);
    ASSERT_TRUE(ds.DeleteRow("Asset", shares));
    const holdings::Terms sell{"BRKB", "BRKR", 'A', nvtk, 3300, 70};
    ASSERT_TRUE(holdings::Check(ds, sell));
    EXPECT_TRUE(holdings::Replenish(ds, sell));
    EXPECT_FALSE(holdings::Check(ds, sell));
    const std::uint32_t opened = asset("BRKB", "NVTK", "DA00000003");
    ASSERT_NE(opened, 0u);
    EXPECT_EQ(free("Asset", opened), 7000);

    // The legal limit: its total less what BRKB's resting orders commit of it.
    const std::uint32_t limit = ds.FindRows("LegalLimit", "firm_name", "BRKB").front();
    std::int64_t committed = 0;
    for (const auto& [where, amount] : simtest::Committed(ds))
        if (where.first == "LegalLimit" && where.second == limit) committed = amount;
    ds.UpdateRow("LegalLimit", limit, {{"free", "0.00"}});
    const holdings::Terms limitBuy{"BRKB", "BRKR", 'B', sber, 3500, 100};
    ASSERT_TRUE(holdings::Check(ds, limitBuy));
    EXPECT_TRUE(holdings::Replenish(ds, limitBuy));
    EXPECT_EQ(free("LegalLimit", limit), holdings::Hundredths(ds.GetValue("LegalLimit", limit, "totalCC")) - committed);
    EXPECT_FALSE(holdings::Check(ds, limitBuy));
    // More than the total can hold is not made up.
    const holdings::Terms huge{"BRKB", "BRKR", 'B', sber, 3500, 1000000000};
    EXPECT_FALSE(holdings::Replenish(ds, huge));
    EXPECT_EQ(free("LegalLimit", limit), holdings::Hundredths(ds.GetValue("LegalLimit", limit, "totalCC")) - committed);
}
