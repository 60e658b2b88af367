// The market keeps each instrument's book between its events instead of reading it from the tables
// at every event: what it does must stay what it did when it read them, however else the orders
// change meanwhile (a workstation's order through the back server, a script, a reload).
#include "BackServApply.h"
#include "DataServer.h"
#include "Holdings.h"
#include "Market.h"
#include "MsgFieldCodec.h"
#include "PackedTime.h"
#include "RootOrder.h"
#include "DemoMarket.h"
#include "SimDataDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

using vorna::sim::DataServer;
using vorna::sim::Market;
using vorna::sim::MarketScenario;
namespace backserv = vorna::sim::backserv;
using vornatest::DemoDataDir;
using vornatest::DemoScenario;

namespace {

// Every order, every instrument's figures the market writes, every holding and every trade.
std::string Picture(const DataServer& ds, const MarketScenario& s)
{
    std::string out;
    for (const auto& in : s.instruments) {
        for (const auto& [id, q] : ds.Select("Quote", "issue_name", in.name, {"type", "price", "qty", "firm_name", "wks", "catalyst", "yield"}))
            out += std::to_string(id) + q.at("type") + q.at("price") + "x" + q.at("qty") + q.at("firm_name") +
                   q.at("wks") + q.at("catalyst") + q.at("yield") + ";";
        for (const auto& [id, i] : ds.Select("Issue", "name", in.name,
                                             {"bid_inside_price", "bid_inside_size", "ask_inside_price", "ask_inside_size",
                                              "bid_change", "ask_change", "trade_price", "day_size", "day_vol"}))
            for (const auto& [column, value] : i) out += column + "=" + value + ",";
        out += "|";
    }
    for (std::uint32_t id = 1; id < ds.NextId("Asset"); ++id)
        out += ds.GetValue("Asset", id, "free") + "/" + ds.GetValue("Asset", id, "blocked") + ";";
    out += std::to_string(ds.RowCount("Trade")) + "/" + std::to_string(ds.RowCount("News"));
    return out;
}

// ROOT's order through the back server, as a workstation sends it (it may trade with the books).
void WorkstationOrder(DataServer& ds, const std::string& issue, char side, const std::string& price, const std::string& qty)
{
    const std::uint32_t issueId = ds.FindRows("Issue", "name", issue).front();
    const MsgOrder order = vornatest::RootOrder(issueId, issue, side, price, qty);
    backserv::ApplyOrder(&ds, "ROOT@ADMIN", order);
}

} // namespace

TEST(MarketKeptBooks, TheSameEventsAsReadingEveryBookWhileOthersChangeTheOrders)
{
    vornatest::FixedMarketClock clock;
    const MarketScenario scenario = DemoScenario();
    DataServer kept{DataServer::SeedDir(DemoDataDir())}, read{DataServer::SeedDir(DemoDataDir())};
    Market keeping(kept, scenario, 5), reading(read, scenario, 5);
    reading.KeepBooks(false);
    ASSERT_TRUE(keeping.Skipped().empty());
    const std::string gazp = scenario.instruments.front().name;
    for (int step = 1; step <= 6000; ++step) {
        ASSERT_EQ(keeping.Step(), reading.Step()) << "event " << step;
        // A workstation buys at the best ask (a trade that changes the book the market keeps), or
        // rests a bid below the market; a script takes an order out; the orders are reloaded.
        for (DataServer* ds : {&kept, &read}) {
            if (step % 97 == 0) {
                const std::string ask = ds->GetValue("Issue", ds->FindRows("Issue", "name", gazp).front(), "ask_inside_price");
                WorkstationOrder(*ds, gazp, 'B', ask, "10");
            }
            if (step % 131 == 0) WorkstationOrder(*ds, gazp, 'B', "1900", "10");
            if (step % 251 == 0) {
                const auto orders = ds->FindRows("Quote", "issue_name", gazp);
                if (!orders.empty()) ds->DeleteRow("Quote", orders.back());
            }
            // A script writes an instrument's inside figures itself (the market writes them again
            // at the instrument's next event, only where they differ from its book's).
            if (step % 173 == 0) {
                const std::string& name = scenario.instruments[static_cast<std::size_t>(step / 173) % scenario.instruments.size()].name;
                ds->UpdateRow("Issue", ds->FindRows("Issue", "name", name).front(),
                              {{"bid_inside_price", "1"}, {"ask_inside_size", "7"}});
            }
        }
        if (step == 3000) {
            // A reload of the seed's orders: every kept book is gone from under the market.
            kept.Reload("Quote");
            read.Reload("Quote");
        }
        if (step % 500 == 0) {
            ASSERT_EQ(Picture(kept, scenario), Picture(read, scenario)) << "after event " << step;
        }
    }
    EXPECT_GT(kept.RowCount("Trade"), 500u);
    EXPECT_EQ(Picture(kept, scenario), Picture(read, scenario));
}

// What an order commits is read again whenever the tables it comes from change, whatever changed
// them: the pair's accounts, the asset row's account, the row itself.
TEST(MarketKeptBooks, ACommitmentFollowsEveryChangeOfThePairsAndHoldings)
{
    namespace holdings = vorna::sim::holdings;
    DataServer ds{DataServer::SeedDir(DemoDataDir())};
    const std::uint32_t gazp = ds.FindRows("Issue", "name", "GAZP").front();
    const holdings::Terms buy{"ROOT", "ROOR", 'B', gazp, 1950.0, 10};
    auto row = [&] {
        const auto assessed = holdings::Assess(ds, buy);
        const auto* c = std::get_if<holdings::Commitment>(&assessed);
        return c ? c->row : 0xFFFFFFFFu;
    };
    const std::uint32_t money = row();
    ASSERT_NE(money, 0u);
    ASSERT_NE(money, 0xFFFFFFFFu);
    EXPECT_EQ(row(), money);
    // The pair names another bank account: nothing is held there.
    const std::uint32_t pair = ds.FindRows("SettlPair", {{"firm_name", "ROOT"}, {"settl_pair", "ROOR"}}).front();
    const std::string account = ds.GetValue("SettlPair", pair, "bank_num");
    ASSERT_TRUE(ds.UpdateRow("SettlPair", pair, {{"bank_num", "NOSUCH"}}));
    EXPECT_EQ(row(), 0u);
    ASSERT_TRUE(ds.UpdateRow("SettlPair", pair, {{"bank_num", account}}));
    EXPECT_EQ(row(), money);
    // The holding's own account changes, then the row goes.
    ASSERT_TRUE(ds.UpdateRow("Asset", money, {{"acct_num", "OTHER"}}));
    EXPECT_NE(row(), money);
    ASSERT_TRUE(ds.UpdateRow("Asset", money, {{"acct_num", account}}));
    EXPECT_EQ(row(), money);
    ASSERT_TRUE(ds.DeleteRow("Asset", money));
    EXPECT_NE(row(), money);
    // The instrument turns to an auction one: a buy then commits the money it names (none here),
    // while its prices moving in between change nothing of that.
    auto amount = [&] {
        const auto assessed = holdings::Assess(ds, buy);
        const auto* c = std::get_if<holdings::Commitment>(&assessed);
        return c ? c->amount : -1;
    };
    const std::int64_t before = amount();
    ASSERT_GT(before, 0);
    ASSERT_TRUE(ds.UpdateRow("Issue", gazp, {{"trade_price", "1999"}, {"bid_inside_price", "1990"}}));
    EXPECT_EQ(amount(), before);
    const std::string type = ds.GetValue("Issue", gazp, "type");
    ASSERT_TRUE(ds.UpdateRow("Issue", gazp, {{"type", std::to_string(std::stoul(type) | 0x100u)}, {"properties", "AUC_DAY"}}));
    EXPECT_EQ(amount(), 0);
}

// The count of one row's changes moves with every change of that row, by any path, and with rows
// coming, going or replaced; never with another row's change.
TEST(MarketKeptBooks, ARowsCountMovesWithItsChangesAndWithRowsComingOrGoing)
{
    DataServer ds{DataServer::SeedDir(DemoDataDir())};
    const std::uint32_t gazp = ds.FindRows("Issue", "name", "GAZP").front();
    const std::uint32_t other = ds.FindRows("Issue", "name", "OFZ2601").front();
    struct Case {
        const char* what;
        std::function<void()> change;
        bool moves;
    };
    const std::vector<Case> cases{
        {"another row changes", [&] { ds.UpdateRow("Issue", other, {{"trade_price", "99"}}); }, false},
        {"another table changes", [&] { ds.UpdateRow("Quote", ds.FindRows("Quote", "issue_name", "GAZP").front(), {{"qty", "5"}}); }, false},
        {"the row changes", [&] { ds.UpdateRow("Issue", gazp, {{"bid_inside_price", "1"}}); }, true},
        {"the row changes by texts", [&] { ds.UpdateRowTexts("Issue", gazp, {{"ask_inside_size", "3"}}); }, true},
        {"the load generator bumps it", [&] { ds.Burst("Issue", "bid_inside_size", ds.RowCount("Issue")); }, true},
        {"a row comes", [&] { ds.AddRow("Issue", {{"name", "NEWONE"}}); }, true},
        {"a row goes", [&] { ds.DeleteRow("Issue", ds.FindRows("Issue", "name", "NEWONE").front()); }, true},
        {"the table is reloaded", [&] { ds.Reload("Issue"); }, true},
    };
    for (const Case& c : cases) {
        const std::uint64_t before = ds.RowChanges("Issue", gazp);
        EXPECT_EQ(ds.RowChanges("Issue", gazp), before) << c.what;
        c.change();
        EXPECT_EQ(ds.RowChanges("Issue", gazp) != before, c.moves) << c.what;
    }
}
