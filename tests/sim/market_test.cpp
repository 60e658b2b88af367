// The simulated market over the demo data: a repeatable stream, books that stay sound, and the
// book rules that orders from workstations meet.
#include "Committed.h"
#include "DataServer.h"
#include "Market.h"
#include "PackedTime.h"
#include "DemoMarket.h"
#include "SimDataDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

using vorna::sim::DataServer;
using vorna::sim::Market;
using vorna::sim::MarketScenario;
using vorna::sim::RowValues;
using vornatest::Num;
using vornatest::DemoDataDir;
using vornatest::DemoScenario;

namespace {

struct Level {
    double price;
    std::uint64_t qty;
    bool operator<(const Level& o) const { return price != o.price ? price < o.price : qty < o.qty; }
    bool operator==(const Level& o) const { return price == o.price && qty == o.qty; }
};

// Summed quantity per side and price of an instrument's ordinary orders.
std::map<std::pair<std::string, double>, std::uint64_t> LevelsFromQuotes(const DataServer& ds, const std::string& name)
{
    std::map<std::pair<std::string, double>, std::uint64_t> out;
    for (const auto& [id, q] : ds.Select("Quote", "issue_name", name, {"type", "price", "qty", "catalyst"}))
        if (q.at("catalyst") == "1") out[{q.at("type"), Num(q.at("price"))}] += std::strtoull(q.at("qty").c_str(), nullptr, 10);
    return out;
}

std::map<std::pair<std::string, double>, std::uint64_t> LevelsFromAggregate(const DataServer& ds, const std::string& name)
{
    std::map<std::pair<std::string, double>, std::uint64_t> out;
    for (const auto& [id, a] : ds.Select("Aggregate", "issue_name", name, {"type", "price", "qty"}))
        out[{a.at("type"), Num(a.at("price"))}] += std::strtoull(a.at("qty").c_str(), nullptr, 10);
    return out;
}

// A compact picture of the tables the market changes.
std::string Picture(const DataServer& ds, const MarketScenario& s)
{
    std::string out;
    for (const auto& in : s.instruments) {
        for (const auto& [id, q] : ds.Select("Quote", "issue_name", in.name, {"type", "price", "qty", "firm_name"}))
            out += std::to_string(id) + q.at("type") + q.at("price") + "x" + q.at("qty") + q.at("firm_name") + ";";
        out += ds.Select("Issue", "name", in.name, {"trade_price", "day_size"}).begin()->second.at("day_size") + "|";
    }
    out += std::to_string(ds.RowCount("Trade")) + "/" + std::to_string(ds.RowCount("News"));
    return out;
}

bool OnStep(const std::string& price, int frac)
{
    const double scaled = Num(price) * std::pow(10.0, frac);
    return std::fabs(scaled - std::round(scaled)) < 1e-6;
}

} // namespace

TEST(Market, TheSameSeedGivesTheSameStreamAndAnotherSeedAnother)
{
    vornatest::FixedMarketClock clock;
    const MarketScenario scenario = DemoScenario();
    auto run = [&](std::uint64_t seed, std::vector<Market::Kind>& kinds) {
        DataServer ds{DataServer::SeedDir(DemoDataDir())};
        Market market(ds, scenario, seed);
        EXPECT_TRUE(market.Skipped().empty());
        for (int i = 0; i < 3000; ++i) kinds.push_back(market.Step());
        return Picture(ds, scenario);
    };
    std::vector<Market::Kind> a, b, c;
    const std::string first = run(7, a);
    EXPECT_EQ(run(7, b), first);
    EXPECT_EQ(a, b);
    EXPECT_NE(run(8, c), first);
    EXPECT_NE(a, c);
}

TEST(Market, EveryFigureStaysOneATraderWouldBelieve)
{
    const MarketScenario scenario = DemoScenario();
    DataServer ds{DataServer::SeedDir(DemoDataDir())};
    const std::size_t seedTrades = ds.RowCount("Trade");
    std::map<std::string, double> daySize;
    for (const auto& in : scenario.instruments)
        daySize[in.name] = Num(ds.Select("Issue", "name", in.name, {"day_size"}).begin()->second.at("day_size"));

    std::map<std::string, double> dayVol;
    for (const auto& in : scenario.instruments)
        dayVol[in.name] = Num(ds.Select("Issue", "name", in.name, {"day_vol"}).begin()->second.at("day_vol"));
    auto listVolume = [&] {
        for (const auto& [id, r] : ds.Select("Registry", "section", "list-L1"))
            if (r.at("item_name") == "day_volume") return Num(r.at("item_value"));
        return -1.0;
    };
    const double listBefore = listVolume();

    Market market(ds, scenario, 42);
    std::set<Market::Kind> seen;
    for (int i = 0; i < 6000; ++i) seen.insert(market.Step());
    for (Market::Kind k : {Market::Kind::Enter, Market::Kind::Move, Market::Kind::Fill, Market::Kind::Leave,
                           Market::Kind::Event})
        EXPECT_TRUE(seen.count(k)) << static_cast<int>(k);
    ASSERT_GT(ds.RowCount("Trade"), seedTrades);

    std::map<std::string, std::pair<double, std::uint32_t>> lastTrade; // name -> price, id
    std::map<std::string, double> traded, money;
    double sharesMoney = 0;
    for (std::uint32_t id = static_cast<std::uint32_t>(seedTrades) + 1; id <= ds.RowCount("Trade"); ++id) {
        const RowValues t = ds.Select("Trade", "id", std::to_string(id)).begin()->second;
        SCOPED_TRACE(t.at("issue_name"));
        lastTrade[t.at("issue_name")] = {Num(t.at("price")), id};
        traded[t.at("issue_name")] += Num(t.at("qty"));
        money[t.at("issue_name")] += Num(t.at("volume"));
        // A trade of the book is complete as it is made: it counts as the last sale at once.
        EXPECT_EQ(t.at("type"), "Q");
        EXPECT_EQ(t.at("status"), "2");
        EXPECT_EQ(t.at("affirm_moment"), t.at("trade_moment"));
        const RowValues issue = ds.Select("Issue", "name", t.at("issue_name")).begin()->second;
        if (issue.at("issue_type") == "12") {
            EXPECT_NEAR(Num(t.at("volume")), Num(t.at("price")) * Num(t.at("qty")), 0.005);
            if (issue.at("lstg") == "L1") sharesMoney += Num(t.at("volume"));
        } else {
            // A bond's price is a per cent of its nominal; the accrued interest is paid per bond.
            ASSERT_EQ(issue.at("issue_type"), "1");
            EXPECT_NEAR(Num(t.at("volume")),
                        (Num(t.at("price")) / 100 * Num(issue.at("nominal")) + Num(t.at("nkd_1"))) * Num(t.at("qty")), 0.005);
        }
        EXPECT_NE(t.at("init_name"), t.at("conf_name"));
    }
    EXPECT_NEAR(listVolume(), listBefore + sharesMoney, 0.01);
    for (const auto& in : scenario.instruments) {
        SCOPED_TRACE(in.name);
        const RowValues issue = ds.Select("Issue", "name", in.name).begin()->second;
        const int frac = std::atoi(issue.at("frac").c_str());
        double bestBid = 0, bestAsk = 1e300;
        for (const auto& [id, q] : ds.Select("Quote", "issue_name", in.name)) {
            EXPECT_TRUE(OnStep(q.at("price"), frac)) << q.at("price");
            EXPECT_GE(Num(q.at("price")), in.low * 0.97);
            EXPECT_LE(Num(q.at("price")), in.high * 1.03);
            if (q.at("type") == "B") bestBid = std::max(bestBid, Num(q.at("price")));
            else bestAsk = std::min(bestAsk, Num(q.at("price")));
        }
        EXPECT_LT(bestBid, bestAsk); // never crossed
        EXPECT_DOUBLE_EQ(Num(issue.at("bid_inside_price")), bestBid);
        // A side the market emptied shows no inside price. Which side empties depends on the
        // orders' moments (time priority), so on the clock as well as the seed.
        EXPECT_DOUBLE_EQ(Num(issue.at("ask_inside_price")), bestAsk < 1e300 ? bestAsk : 0.0);
        EXPECT_EQ(LevelsFromAggregate(ds, in.name), LevelsFromQuotes(ds, in.name));
        if (lastTrade.count(in.name)) {
            EXPECT_DOUBLE_EQ(Num(issue.at("trade_price")), lastTrade[in.name].first);
            EXPECT_TRUE(OnStep(issue.at("trade_price"), frac));
            EXPECT_DOUBLE_EQ(Num(issue.at("day_size")), daySize[in.name] + traded[in.name]);
            EXPECT_NEAR(Num(issue.at("day_vol")), dayVol[in.name] + money[in.name], 0.01);
            // The day's weighted average is a price of the day, and the day's average is that figure.
            EXPECT_EQ(issue.at("average_price"), issue.at("weight_average"));
            EXPECT_GE(Num(issue.at("weight_average")), Num(issue.at("min_trade_price")) - 1e-9);
            EXPECT_LE(Num(issue.at("weight_average")), Num(issue.at("max_trade_price")) + 1e-9);
            EXPECT_TRUE(issue.at("trade_change") == "U" || issue.at("trade_change") == "D" ||
                        issue.at("trade_change") == " ");
            EXPECT_NEAR(Num(issue.at("trade_change_delta")), Num(issue.at("trade_price")) - Num(issue.at("previous_close")),
                        1e-6);
        }
    }
}

// The market's firms obey the back server's rule: after a long run each holding still blocks
// exactly what its resting orders commit, nothing free went below zero or a limit above its total,
// and the firms still trade.
TEST(Market, TheFirmsOrdersKeepFittingTheirHoldingsAndLimits)
{
    const MarketScenario scenario = DemoScenario();
    DataServer ds{DataServer::SeedDir(DemoDataDir())};
    const std::size_t seedTrades = ds.RowCount("Trade");
    Market market(ds, scenario, 7);
    std::map<Market::Kind, int> kinds;
    for (int i = 0; i < 20000; ++i) ++kinds[market.Step()];
    EXPECT_GT(kinds[Market::Kind::Enter], 2000);
    EXPECT_GT(kinds[Market::Kind::Fill], 1000);
    EXPECT_GT(ds.RowCount("Trade"), seedTrades + 1000);

    simtest::ExpectHoldingsSound(ds);
}

TEST(Market, MarketNewsAreRareOrdinaryAndNameTheirInstrumentsInTheKeywords)
{
    // The orders' moments decide time priority and so the stream's later draws: a still clock
    // keeps the count of events before the third news item the same from run to run.
    vornatest::FixedMarketClock clock;
    const MarketScenario scenario = DemoScenario();
    DataServer ds{DataServer::SeedDir(DemoDataDir())};
    const std::size_t seedNews = ds.RowCount("News");
    Market market(ds, scenario, 5);
    std::size_t steps = 0, news = 0;
    for (; steps < 60000 && news < 3; ++steps) news += market.Step() == Market::Kind::News;
    ASSERT_EQ(news, 3u);
    // At 20 events a second, a minute of the market brings a news item at most now and then.
    EXPECT_GT(steps / news, 1200u);
    ASSERT_EQ(ds.RowCount("News"), seedNews + 3);
    for (std::uint32_t id = static_cast<std::uint32_t>(seedNews) + 1; id <= ds.RowCount("News"); ++id) {
        const RowValues n = ds.Select("News", "id", std::to_string(id)).begin()->second;
        SCOPED_TRACE(n.at("subject"));
        EXPECT_EQ(n.at("source_id"), "BRENK"); // the exchange's own source, which news alerts offer
        EXPECT_EQ(n.at("priority"), "0");      // an administrator's important item keeps the hot line
        // One instrument per line, each line ended by a line feed, each named in the text.
        const std::string& keywords = n.at("keywords");
        ASSERT_FALSE(keywords.empty());
        EXPECT_EQ(keywords.back(), '\n');
        std::size_t start = 0;
        for (std::size_t end = keywords.find('\n'); end != std::string::npos; end = keywords.find('\n', start)) {
            const std::string name = keywords.substr(start, end - start);
            EXPECT_FALSE(ds.FindRows("Issue", "name", name).empty()) << name;
            EXPECT_NE(n.at("body").find(name), std::string::npos) << name;
            start = end + 1;
        }
    }
}

// The scenario's News key sets how often a market event is a news item; without it the demo's rare
// news stay (the test above), 0 turns them off.
TEST(Market, TheScenarioSetsTheNewsRate)
{
    const std::string path = testing::TempDir() + "/market-news.ini";
    const struct {
        const char* line;
        std::size_t minNews, maxNews; // in 200 events
    } cases[] = {
        {"News=1\n", 200, 200},
        {"News=10\n", 5, 60},
        {"News=0\n", 0, 0},
        {"", 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::ofstream(path) << "[Market]\nFirms=BRKB,CITX\nInstruments=GAZP\n" << c.line << "[GAZP]\nLow=1900\nHigh=2000\n";
        MarketScenario s;
        std::string error;
        ASSERT_TRUE(MarketScenario::Load(path, s, error)) << error;
        DataServer ds{DataServer::SeedDir(DemoDataDir())};
        const std::size_t seedNews = ds.RowCount("News");
        Market market(ds, s, 3);
        std::size_t news = 0;
        for (int i = 0; i < 200; ++i) news += market.Step() == Market::Kind::News;
        EXPECT_GE(news, c.minNews);
        EXPECT_LE(news, c.maxNews);
        EXPECT_EQ(ds.RowCount("News"), seedNews + news);
    }
}

TEST(Market, AScenarioThatCannotBeUsedIsRefusedWithItsReason)
{
    const std::string path = testing::TempDir() + "/market-bad.ini";
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"[Market]\nFirms=BRKB,CITX\nInstruments=GAZP\n[GAZP]\nLow=2000\nHigh=1900\n", "GAZP"},
        {"[Market]\nFirms=BRKB\nInstruments=GAZP\n[GAZP]\nLow=1900\nHigh=2000\n", "two firms"},
        {"[Market]\nFirms=BRKB,CITX\n", "two firms"},
    };
    for (const auto& c : cases) {
        std::ofstream(path) << c.text;
        MarketScenario s;
        std::string error;
        EXPECT_FALSE(MarketScenario::Load(path, s, error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    MarketScenario s;
    std::string error;
    EXPECT_FALSE(MarketScenario::Load(path + ".missing", s, error));
    // Names the tables do not know are left out, and the market stays still without them.
    std::ofstream(path) << "[Market]\nFirms=NOPE,NADA\nInstruments=XXXX\n[XXXX]\nLow=1\nHigh=2\n";
    ASSERT_TRUE(MarketScenario::Load(path, s, error)) << error;
    DataServer ds{DataServer::SeedDir(DemoDataDir())};
    Market market(ds, s, 1);
    EXPECT_TRUE(market.Empty());
    EXPECT_EQ(market.Skipped().size(), 3u);
    const std::size_t quotes = ds.RowCount("Quote");
    for (int i = 0; i < 100; ++i) EXPECT_EQ(market.Step(), Market::Kind::Skip);
    EXPECT_EQ(ds.RowCount("Quote"), quotes);
}

class BookRules : public ::testing::Test {
protected:
    DataServer ds{DataServer::SeedDir(DemoDataDir())};

    std::uint32_t Order(const char* side, const char* price, const char* qty, const char* firm = "ROOT")
    {
        return ds.AddRow("Quote", {{"moment", "2024/06/03 12:00:00"}, {"type", side}, {"issueID", "1"},
                                   {"issue_name", "GAZP"}, {"firmID", "11"}, {"firm_name", firm},
                                   {"wks", "ROOT.ADMIN"}, {"price", price}, {"qty", qty}, {"settl_pair", "ROOR"},
                                   {"catalyst", "1"}});
    }
    std::vector<RowValues> Asks()
    {
        std::vector<RowValues> out;
        for (const auto& [id, q] : ds.Select("Quote", "issue_name", "GAZP"))
            if (q.at("type") == "A") out.push_back(q);
        std::sort(out.begin(), out.end(), [](const RowValues& a, const RowValues& b) { return Num(a.at("price")) < Num(b.at("price")); });
        return out;
    }
    RowValues Issue() { return ds.Select("Issue", "name", "GAZP").begin()->second; }
};

TEST_F(BookRules, ABuyAtTheBestAskTradesAtThatPrice)
{
    const std::vector<RowValues> before = Asks();
    ASSERT_GE(before.size(), 2u);
    const std::string best = before[0].at("price");
    const std::uint64_t bestQty = std::strtoull(before[0].at("qty").c_str(), nullptr, 10);
    ASSERT_GT(bestQty, 10u);
    const std::size_t trades = ds.RowCount("Trade");

    const std::uint32_t id = Order("B", best.c_str(), "10");
    EXPECT_EQ(vorna::sim::book::MatchOrder(ds, id), 1u);
    ASSERT_EQ(ds.RowCount("Trade"), trades + 1);
    const RowValues t = ds.Select("Trade", "id", std::to_string(trades + 1)).begin()->second;
    EXPECT_EQ(t.at("price"), best);
    EXPECT_EQ(t.at("qty"), "10");
    EXPECT_EQ(t.at("init_name"), "ROOT");
    EXPECT_EQ(t.at("init_action"), "B");
    EXPECT_EQ(t.at("conf_name"), before[0].at("firm_name"));
    EXPECT_EQ(t.at("conf_action"), "S");
    EXPECT_TRUE(ds.Select("Quote", "id", std::to_string(id)).empty()); // filled: gone from the book
    EXPECT_EQ(Asks()[0].at("qty"), std::to_string(bestQty - 10));
    const RowValues issue = Issue();
    EXPECT_EQ(issue.at("trade_price"), best);
    EXPECT_EQ(issue.at("trade_size"), "10");
    EXPECT_EQ(issue.at("ask_inside_size"), std::to_string(bestQty - 10));
    EXPECT_EQ(LevelsFromAggregate(ds, "GAZP"), LevelsFromQuotes(ds, "GAZP"));
}

// Alerts fire on the marks of each update: a mark left from an earlier move would fire them again.
TEST_F(BookRules, AnUpdateMarksOnlyTheMovesItCarries)
{
    const std::vector<RowValues> asks = Asks();
    const std::string best = asks[0].at("price");
    ASSERT_GT(std::strtoull(asks[0].at("qty").c_str(), nullptr, 10), 20u);
    ds.UpdateRow("Issue", 1, {{"ask_change", "D"}, {"ask_change_alert", "D"}, {"bid_change_alert", "U"}});

    // The trade takes part of the best ask: the ask's price did not move, so its alert mark is
    // cleared; the mark the minders colour by stays with the last move.
    ASSERT_EQ(vorna::sim::book::MatchOrder(ds, Order("B", best.c_str(), "10")), 1u);
    EXPECT_EQ(Issue().at("ask_change_alert"), " ");
    EXPECT_EQ(Issue().at("bid_change_alert"), " ");
    EXPECT_EQ(Issue().at("ask_change"), "D");
    EXPECT_EQ(Issue().at("trade_change"), " ");

    // A trade at the last price reports no move.
    ASSERT_EQ(vorna::sim::book::MatchOrder(ds, Order("B", best.c_str(), "10")), 1u);
    EXPECT_EQ(Issue().at("trade_price"), best);
    EXPECT_EQ(Issue().at("trade_change"), " ");
}

TEST_F(BookRules, ABuyAboveTheAsksSweepsThemBestFirstAtTheirPricesAndRestsTheRest)
{
    const std::vector<RowValues> before = Asks();
    ASSERT_GE(before.size(), 2u);
    std::uint64_t two = 0;
    for (int i = 0; i < 2; ++i) two += std::strtoull(before[static_cast<std::size_t>(i)].at("qty").c_str(), nullptr, 10);
    const std::string limit = before[1].at("price");
    const std::size_t trades = ds.RowCount("Trade");

    const std::uint32_t id = Order("B", limit.c_str(), std::to_string(two + 5).c_str());
    EXPECT_EQ(vorna::sim::book::MatchOrder(ds, id), 2u);
    EXPECT_EQ(ds.GetValue("Trade", static_cast<std::uint32_t>(trades + 1), "price"), before[0].at("price"));
    EXPECT_EQ(ds.GetValue("Trade", static_cast<std::uint32_t>(trades + 2), "price"), before[1].at("price"));
    // Five are left at the limit and now make the best bid; the book is not crossed.
    EXPECT_EQ(ds.GetValue("Quote", id, "qty"), "5");
    const RowValues issue = Issue();
    EXPECT_EQ(issue.at("bid_inside_price"), limit);
    EXPECT_EQ(issue.at("bid_change"), "U");
    EXPECT_EQ(issue.at("bid_change_alert"), "U");
    EXPECT_GT(Num(issue.at("ask_inside_price")), Num(limit));
    EXPECT_EQ(LevelsFromAggregate(ds, "GAZP"), LevelsFromQuotes(ds, "GAZP"));
}

TEST_F(BookRules, NoTradeBelowTheAskWithOneselfOrForAStopOrder)
{
    const std::vector<RowValues> asks = Asks();
    const std::size_t trades = ds.RowCount("Trade");
    const double below = Num(asks[0].at("price")) - 0.01;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", below);
    EXPECT_EQ(vorna::sim::book::MatchOrder(ds, Order("B", text, "10")), 0u);
    // The best ask's own firm reaches only other firms' asks at that price (the seed has none).
    std::size_t others = 0;
    for (const RowValues& a : asks)
        others += a.at("price") == asks[0].at("price") && a.at("firm_name") != asks[0].at("firm_name");
    EXPECT_EQ(others, 0u);
    EXPECT_EQ(vorna::sim::book::MatchOrder(ds, Order("B", asks[0].at("price").c_str(), "10", asks[0].at("firm_name").c_str())),
              0u);
    const std::size_t after = ds.RowCount("Trade");
    const std::uint32_t stop = Order("B", asks[0].at("price").c_str(), "10");
    ds.UpdateRow("Quote", stop, {{"catalyst", "2"}});
    EXPECT_EQ(vorna::sim::book::MatchOrder(ds, stop), 0u);
    EXPECT_EQ(ds.RowCount("Trade"), after);
    EXPECT_EQ(after, trades);
}

TEST_F(BookRules, AggregateLevelsFollowEveryQuoteChange)
{
    EXPECT_EQ(LevelsFromAggregate(ds, "GAZP"), LevelsFromQuotes(ds, "GAZP")); // from the seed
    EXPECT_EQ(LevelsFromAggregate(ds, "OFZ2601"), LevelsFromQuotes(ds, "OFZ2601"));
    const std::uint32_t a = Order("B", "1900.00", "7");
    const std::uint32_t b = Order("B", "1900.00", "5", "BRKB");
    EXPECT_EQ(LevelsFromAggregate(ds, "GAZP"), LevelsFromQuotes(ds, "GAZP"));
    auto level = LevelsFromAggregate(ds, "GAZP");
    EXPECT_EQ((level[{"B", 1900.0}]), 12u);
    ds.UpdateRow("Quote", a, {{"price", "1901.00"}});
    ds.DeleteRow("Quote", b);
    level = LevelsFromAggregate(ds, "GAZP");
    EXPECT_EQ(level.count({"B", 1900.0}), 0u);
    EXPECT_EQ((level[{"B", 1901.0}]), 7u);
    EXPECT_EQ(LevelsFromAggregate(ds, "GAZP"), LevelsFromQuotes(ds, "GAZP"));
    // A reload of the book brings the levels back to the seed's.
    DataServer fresh{DataServer::SeedDir(DemoDataDir())};
    ds.Reload("Quote");
    EXPECT_EQ(LevelsFromAggregate(ds, "GAZP"), LevelsFromAggregate(fresh, "GAZP"));
}

namespace {

// Every "Aggregate" row as its summary's columns read (row ids aside), sorted.
std::vector<std::string> AggregateRows(const DataServer& ds)
{
    std::vector<std::string> out;
    for (std::uint32_t id = 1; id < ds.NextId("Aggregate"); ++id) {
        if (ds.GetValue("Aggregate", id, "id").empty()) continue; // removed
        std::string row;
        for (const char* column : {"issue_name", "issueID", "lstg", "type", "price", "qty", "moment"})
            row += ds.GetValue("Aggregate", id, column) + "|";
        out.push_back(row);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The summary built from scratch of the same quotes: a fresh server's book replaced by them.
std::vector<std::string> AggregateOfQuotes(const DataServer& ds)
{
    std::vector<RowValues> quotes;
    for (std::uint32_t id = 1; id < ds.NextId("Quote"); ++id) {
        const auto row = ds.Select("Quote", "id", std::to_string(id));
        if (!row.empty()) quotes.push_back(row.begin()->second);
    }
    DataServer fresh;
    fresh.Reload("Quote", quotes);
    return AggregateRows(fresh);
}

} // namespace

// A quote changed in place (no subscription bounds the book): the levels it leaves and enters
// are those of its values before and after, whichever columns the change names, and however often.
TEST_F(BookRules, AggregateFollowsAQuoteChangedInPlace)
{
    using Texts = DataServer::ColumnTexts;
    const std::vector<std::pair<const char*, Texts>> cases{
        {"price", {{"price", "1901.00"}}},
        {"quantity", {{"qty", "3"}}},
        {"side", {{"type", "A"}}},
        {"out of the book", {{"catalyst", "2"}}},
        {"another instrument", {{"issue_name", "OFZ2601"}, {"issueID", "2"}}},
        {"price named twice", {{"price", "1902.00"}, {"price", "1903.00"}}},
        {"moment alone", {{"moment", "2024/06/03 12:00:09"}}},
        {"nothing the summary reads", {{"wks", "ROOT.OTHER"}}},
    };
    for (const auto& [what, change] : cases) {
        SCOPED_TRACE(what);
        const std::uint32_t id = Order("B", "1900.00", "7");
        Order("B", "1900.00", "5", "BRKB"); // the level keeps another quote
        ASSERT_TRUE(ds.UpdateRowTexts("Quote", id, change));
        EXPECT_EQ(AggregateRows(ds), AggregateOfQuotes(ds));
    }
    // Back into the book after leaving it.
    const std::uint32_t id = Order("A", "2100.00", "4");
    ASSERT_TRUE(ds.UpdateRowTexts("Quote", id, {{"catalyst", "2"}}));
    ASSERT_TRUE(ds.UpdateRowTexts("Quote", id, {{"catalyst", "1"}, {"price", "2099.00"}}));
    EXPECT_EQ(AggregateRows(ds), AggregateOfQuotes(ds));
}
