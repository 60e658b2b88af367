// Chart requests to the simulated chart service over loopback, as a pane meets them.
#include "ChartTestSupport.h"

#include "DataServer.h"
#include "OleDate.h"
#include "PackedTime.h"
#include "Router.h"
#include "SimDataDir.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

using namespace charttest;
using vornatest::WaitUntil;

namespace {

// Runs chart requests through a real session to a simulated router and checks what reaches a
// recording pane. The fixture starts the router on a temporary data directory, connects the
// session and builds the service; a case then sends a request and waits for the posts, which
// arrive on another thread. Posts add up over a whole test, so a second request is awaited by the
// running total and read from the end. ChartSimTest has a market of two bare instruments, while
// ChartHistoryTest loads the demo tables and compares the bars with the trades stored there.
constexpr WindowId kPane = 7;
// 14 December 2026, 10:00 as an OLE automation date.
constexpr double kDay = 46370.0;
// OLE dates count days, so an hour is 1/24 and a minute 1/1440.
constexpr double kTen = kDay + 10.0 / 24;
constexpr double kMinute = 1.0 / 1440;

class ChartSimTest : public ::testing::Test {
protected:
    // Called from SetUp and not from a constructor, where a derived class's override would not be
    // in effect yet.
    virtual bool Tables() const { return false; }
    void SetUp() override
    {
        vornatest::SimDataDirSpec spec;
        spec.prefix = "charts";
        spec.tables = Tables();
        dir = vornatest::MakeSimDataDir(spec);
        vorna::sim::SimConfig config;
        // The port is left open, so parallel runs do not collide. The real one is known only after
        // Start, which is why the session below asks the router for its endpoint.
        config.endpoint = "tcp://127.0.0.1:*";
        config.dataDir = dir.string();
        config.logToStderr = false;
        router = std::make_unique<vorna::sim::SimRouter>(config);
        ASSERT_TRUE(router->Start()) << router->LastError();
        if (!Tables()) {
            // Without the demo's tables the market has just the instruments these cases chart.
            auto* ds = router->Find<vorna::sim::DataServerService>(".ds");
            ASSERT_NE(ds, nullptr);
            // BOND01X has seven characters and a request carries six, so charting it also shows
            // that a cut name still finds its instrument.
            for (const char* name : {"BOND01X", "ABC"})
                ASSERT_NE(ds->Data().AddRow("Issue", {{"name", name}, {"frac", "2"}, {"previous_close", "100.00000"}}), 0u);
        }
        CommServSettings s;
        s.endpoint = router->Endpoint();
        s.sendTimeoutMs = 400;
        s.pingMs = 50;
        ASSERT_TRUE(session.Open(s));
        ASSERT_TRUE(session.Identify("TEST@ROOT", "pw", "XP")) << CommServGetLastError();
        // The pane must be open before the first reply comes, or the service drops it.
        target.Open(kPane);
        service = std::make_unique<ChartService>(session, &target);
    }

    // Runs also when an ASSERT ended SetUp early, so the service may still be null here. The order
    // matters: completions use the service, so the session closes first, and the directory goes
    // only after the router that works on it has stopped.
    void TearDown() override
    {
        session.Close(); // no completion runs after this
        service.reset();
        if (router) router->Stop();
        std::filesystem::remove_all(dir);
    }

    // Waits for n posts counted from the start of the test, not from the last request. On a
    // time-out it still returns what has arrived, so callers must ASSERT the size before they
    // index.
    std::vector<Posted> WaitPosts(std::size_t n)
    {
        EXPECT_TRUE(WaitUntil([&] { return target.Posts().size() >= n; }));
        return target.Posts();
    }

    // Members are destroyed from the bottom up, so the service goes before the target and the
    // session it uses, even without TearDown.
    std::filesystem::path dir;
    std::unique_ptr<vorna::sim::SimRouter> router;
    CommServSession session;
    RecordingTarget target;
    std::unique_ptr<ChartService> service;
};

TEST_F(ChartSimTest, MinuteBarsWithEveryIndicatorArriveDecodedOnTheLibrarysThread)
{
    ChartPaneSettings pane;
    pane.window = kPane;
    pane.interval = 0;
    // One bit in each of the four bytes switches on every group of indicators, so the records
    // carry all values.
    pane.indicators = 0x01010101;
    // Both ends of the range count: 10:00 to 10:29 gives 30 bars, not 29.
    ASSERT_TRUE(service->SendChartRequest(QStringLiteral("BOND01X"), kTen, kTen + 29 * kMinute, pane));
    const auto posts = WaitPosts(2);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].lparam, CHART_STATUS_DATA);
    // The post is made on a thread other than the test's, so whatever receives it must not assume
    // the thread that sent the request.
    EXPECT_NE(posts[0].thread, std::this_thread::get_id());
    ASSERT_TRUE(posts[1].hasBars);
    const auto& bars = posts[1].bars;
    ASSERT_EQ(bars.size(), 30u);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        EXPECT_EQ(bars[i].time.hour, 10);
        EXPECT_EQ(bars[i].time.minute, i) << i;
        // Two prices bound each bar here because the simulator builds it; the decoder itself would
        // let a high below the open through.
        EXPECT_GE(bars[i].high, std::max(bars[i].open, bars[i].close));
        EXPECT_LE(bars[i].low, std::min(bars[i].open, bars[i].close));
        EXPECT_NE(bars[i].rsi25, CHART_HOLE);
    }
    EXPECT_EQ(bars[0].time.year, 2026);
    EXPECT_EQ(bars[0].time.month, 12);
    EXPECT_EQ(bars[0].time.day, 14);
    // The history before the range feeds the indicators: they are there from the first bar.
    EXPECT_NE(bars[0].ma1, CHART_HOLE);
    EXPECT_NE(bars[0].bollingerMedium, CHART_HOLE);
    EXPECT_NE(bars[0].macdSignal, CHART_HOLE);
    EXPECT_GE(bars[0].bollingerHigh, bars[0].bollingerMedium);
    EXPECT_LE(bars[0].bollingerLow, bars[0].bollingerMedium);
    EXPECT_EQ(service->Pending().Size(), 0u);

    // The same request gets the same bars.
    ASSERT_TRUE(service->SendChartRequest(QStringLiteral("BOND01X"), kTen, kTen + 29 * kMinute, pane));
    // Two posts of the first request and two of this one; the new bars are at index 3.
    const auto again = WaitPosts(4);
    ASSERT_EQ(again.size(), 4u);
    ASSERT_EQ(again[3].bars.size(), 30u);
    EXPECT_DOUBLE_EQ(again[3].bars[17].close, bars[17].close);
}

TEST_F(ChartSimTest, WithoutTradesTheTickChartGetsTicksOfTheSessionsBefore)
{
    ChartPaneSettings pane;
    pane.window = kPane;
    pane.chartType = CHART_TYPE_TICK;
    pane.tickCount = 5;
    // Only the end and the count go out for a tick chart, so kDay does not limit the answer and
    // ticks from before it may come back.
    ASSERT_TRUE(service->SendChartRequest(QStringLiteral("ABC"), kDay, kTen, pane));
    const auto posts = WaitPosts(2);
    ASSERT_EQ(posts.size(), 2u);
    ASSERT_EQ(posts[1].bars.size(), 5u);
    // Monday 10:00 is the opening: the ticks are Friday's last ones, ten minutes apart.
    for (std::size_t i = 0; i < 5; ++i) {
        const ChartBar& t = posts[1].bars[i];
        EXPECT_EQ(t.time.day, 11);
        EXPECT_EQ(t.time.hour, 18);
        // The ticks come oldest first, at 18:00, 18:10 and so on to 18:40.
        EXPECT_EQ(t.time.minute, 10 * i);
        // In a tick, open holds the trade price, close the bid and high the ask, so close below
        // high is the spread and no broken bar.
        EXPECT_LE(t.close, t.open); // the bid at or below the trade price, the ask at or above
        EXPECT_GE(t.high, t.open);
        EXPECT_LT(t.close, t.high);
    }
}

TEST_F(ChartSimTest, AnEmptyRangeGivesStatusTwo)
{
    ChartPaneSettings pane;
    pane.window = kPane;
    // The end lies one minute before the start, so no bar can fall into the range.
    ASSERT_TRUE(service->SendChartRequest(QStringLiteral("ABC"), kTen, kTen - kMinute, pane));
    const auto posts = WaitPosts(2);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].lparam, CHART_STATUS_EMPTY);
    EXPECT_TRUE(posts[1].bars.empty());
}

TEST_F(ChartSimTest, TransportFailuresReachThePaneAsStatuses)
{
    ChartPaneSettings pane;
    pane.window = kPane;
    struct Case {
        const char* what;
        vorna::sim::ReplyRule rule;
        ChartStatus status;
    };
    vorna::sim::ReplyRule denied;
    denied.error = "Access denied";
    vorna::sim::ReplyRule dropped;
    dropped.drop = true; // the library's time-out
    const Case cases[] = {{"denied", denied, CHART_STATUS_DENIED}, {"dropped", dropped, CHART_STATUS_UNREACHABLE}};
    std::size_t seen = 0;
    for (const Case& c : cases) {
        vorna::sim::ReplyRule rule = c.rule;
        rule.times = 1;
        router->SetReplyRule(CHART_SERVICE_ADDRESS, rule);
        ASSERT_TRUE(service->SendChartRequest(QStringLiteral("ABC"), kTen, kTen + kMinute, pane));
        // A failure posts its status and no vector, so the total grows by one for each case and
        // not by two.
        const auto posts = WaitPosts(++seen);
        ASSERT_EQ(posts.size(), seen) << c.what;
        EXPECT_EQ(posts.back().lparam, c.status) << c.what;
        EXPECT_FALSE(posts.back().hasBars);
    }
}

TEST_F(ChartSimTest, AReplyForAPaneClosedMeanwhileIsDropped)
{
    vorna::sim::ReplyRule slow;
    // The delay leaves time to close the pane after the send and before the reply.
    slow.delayMs = 100;
    slow.times = 1;
    router->SetReplyRule(CHART_SERVICE_ADDRESS, slow);
    ChartPaneSettings pane;
    pane.window = kPane;
    ASSERT_TRUE(service->SendChartRequest(QStringLiteral("ABC"), kTen, kTen + kMinute, pane));
    target.Destroy(kPane);
    // No post will come, so the pending entry is the only sign that the reply was handled. It is
    // in place before the send, so this cannot be true too early; without the wait the check below
    // could pass before the reply arrived.
    ASSERT_TRUE(WaitUntil([&] { return service->Pending().Size() == 0; }));
    EXPECT_TRUE(target.Posts().empty());
}

// With the demo tables: the instrument's trades make the bars and the ticks.
class ChartHistoryTest : public ChartSimTest {
protected:
    bool Tables() const override { return true; }
    // An ASSERT here leaves only this helper, and the calling test goes on. The type_ext and
    // status used are ones the demo-wide case below also counts as a completed trade.
    void AddTrade(const char* moment, const char* price, const char* qty)
    {
        auto* ds = router->Find<vorna::sim::DataServerService>(".ds");
        ASSERT_NE(ds, nullptr);
        ASSERT_NE(ds->Data().AddRow("Trade", {{"type", "T"}, {"type_ext", "N"}, {"status", "2"}, {"issue_name", "GAZP"},
                                              {"price", price}, {"qty", qty}, {"trade_moment", moment}}),
                  0u);
    }
};

TEST_F(ChartHistoryTest, TradesOfAnHourMakeItsBarAndTheLastTradesAreTheTicks)
{
    AddTrade("2026/12/14 11:05:00", "1960.00", "10");
    AddTrade("2026/12/14 11:20:00", "1970.50", "5");
    AddTrade("2026/12/14 11:50:00", "1955.00", "20");
    ChartPaneSettings pane;
    pane.window = kPane;
    pane.interval = 3; // one hour
    // 11:00 and 12:00 are both starts of hours inside the range, so two bars come back: the hour
    // with the three trades and the one after it.
    ASSERT_TRUE(service->SendChartRequest(QStringLiteral("GAZP"), kDay + 11.0 / 24, kDay + 12.0 / 24, pane));
    const auto posts = WaitPosts(2);
    ASSERT_EQ(posts.size(), 2u);
    ASSERT_EQ(posts[1].bars.size(), 2u);
    const ChartBar& hour = posts[1].bars[0];
    EXPECT_EQ(hour.time.hour, 11);
    // Open is the first trade and close the last by time, 1960 and 1955. The volume is the sum 10
    // + 5 + 20 = 35.
    EXPECT_DOUBLE_EQ(hour.open, 1960.0);
    EXPECT_DOUBLE_EQ(hour.high, 1970.5);
    EXPECT_DOUBLE_EQ(hour.low, 1955.0);
    EXPECT_DOUBLE_EQ(hour.close, 1955.0);
    EXPECT_DOUBLE_EQ(hour.volume, 35.0);
    // The hour without trades continues from the path, near the instrument's prices.
    EXPECT_GT(posts[1].bars[1].close, 1700.0);
    EXPECT_LT(posts[1].bars[1].close, 2300.0);

    pane.chartType = CHART_TYPE_TICK;
    // Of the three trades the last two before 12:00 are wanted, 11:20 and 11:50, oldest first; the
    // one at 11:05 falls out.
    pane.tickCount = 2;
    ASSERT_TRUE(service->SendChartRequest(QStringLiteral("GAZP"), kDay, kDay + 12.0 / 24, pane));
    const auto ticks = WaitPosts(4);
    ASSERT_EQ(ticks.size(), 4u);
    ASSERT_EQ(ticks[3].bars.size(), 2u);
    EXPECT_DOUBLE_EQ(ticks[3].bars[0].open, 1970.5);
    EXPECT_DOUBLE_EQ(ticks[3].bars[1].open, 1955.0);
    EXPECT_DOUBLE_EQ(ticks[3].bars[1].volume, 20.0);
    EXPECT_EQ(ticks[3].bars[1].time.minute, 50);
}

TEST_F(ChartHistoryTest, TheHistoryEndsAtThePreviousCloseAndTheDaysTradesMakeTheDaysBars)
{
    auto* ds = router->Find<vorna::sim::DataServerService>(".ds");
    ASSERT_NE(ds, nullptr);
    const auto issue = ds->Data().Select("Issue", "name", "GAZP").begin()->second;
    const double previousClose = std::strtod(issue.at("previous_close").c_str(), nullptr);
    PackedTime now, last;
    PackedTimeNow(now);
    ASSERT_EQ(PackedTimeParse(last, issue.at("trade_moment").c_str()), 0);
    // The whole part of an OLE date is the day, so floor gives today's midnight.
    const double today = std::floor(OleDateFromPackedTime(now));
    // Steps back to the last weekday. (day + 6) % 7 is 1 for 46370, a Monday, so 0 is Sunday and 6
    // Saturday. From that Monday the search passes 46369 (0) and 46368 (6) and stops at 46367 (5),
    // the Friday.
    double before = today - 1;
    while (static_cast<int>(before + 6) % 7 == 0 || static_cast<int>(before + 6) % 7 == 6) before -= 1;
    ChartPaneSettings pane;
    pane.window = kPane;
    pane.interval = 0; // one minute

    // The last minutes of the session before today close at the previous close.
    const double close = before + 1439 * kMinute; // the demo's session ends at 23:59
    // Asks for the minutes 23:49 to 23:58. The bar of 23:58 covers the last minute before the
    // session ends, so its close must be the previous close itself.
    ASSERT_TRUE(service->SendChartRequest(QStringLiteral("GAZP"), close - 10 * kMinute, close - kMinute, pane));
    const auto posts = WaitPosts(2);
    ASSERT_EQ(posts.size(), 2u);
    ASSERT_FALSE(posts[1].bars.empty());
    EXPECT_DOUBLE_EQ(posts[1].bars.back().close, previousClose);
    for (const ChartBar& bar : posts[1].bars) EXPECT_NEAR(bar.close, previousClose, previousClose * 0.01);

    // Today's last trade makes the close of its hour.
    pane.interval = 3;
    // Cuts the time to the start of its hour: 11:30 is .479 of a day, times 24 is 11.5, floor
    // gives 11, and 11/24 is 11:00 again.
    const double hour = std::floor(OleDateFromPackedTime(last) * 24) / 24;
    // The end is half an hour on, before the next hour starts, so exactly one bar comes back; a
    // full hour would bring a second one.
    ASSERT_TRUE(service->SendChartRequest(QStringLiteral("GAZP"), hour, hour + 1.0 / 48, pane));
    const auto day = WaitPosts(4);
    ASSERT_EQ(day.size(), 4u);
    ASSERT_EQ(day[3].bars.size(), 1u);
    EXPECT_DOUBLE_EQ(day[3].bars[0].close, std::strtod(issue.at("trade_price").c_str(), nullptr));
    // The day's lowest and highest trade prices must enclose those of a single hour.
    EXPECT_GE(day[3].bars[0].low, std::strtod(issue.at("min_trade_price").c_str(), nullptr));
    EXPECT_LE(day[3].bars[0].high, std::strtod(issue.at("max_trade_price").c_str(), nullptr));
}

// Every instrument of the demo is charted with its own trades, also one whose name the request
// carries cut to six characters when no other name begins with them; a name the market does not
// have, or a cut one that fits more than one instrument, gets no records (the pane says there is
// no data), never a made-up history.
TEST_F(ChartHistoryTest, EveryDemoInstrumentGetsItsOwnTicksAndAnUnknownNameNone)
{
    auto* ds = router->Find<vorna::sim::DataServerService>(".ds");
    ASSERT_NE(ds, nullptr);
    vorna::sim::DataServer& data = ds->Data();
    // Two instruments whose names share their first six characters.
    ASSERT_NE(data.AddRow("Issue", {{"name", "TWIN001"}, {"frac", "2"}}), 0u);
    ASSERT_NE(data.AddRow("Issue", {{"name", "TWIN002"}, {"frac", "2"}}), 0u);
    PackedTime now;
    PackedTimeNow(now);
    // A day ahead of now, so that no trade made today lies after the end and the one tick asked
    // for is the last trade.
    const double end = OleDateFromPackedTime(now) + 1;
    ChartPaneSettings pane;
    pane.window = kPane;
    pane.chartType = CHART_TYPE_TICK;
    pane.tickCount = 1;
    std::size_t seen = 0;
    int charted = 0;
    // Ids start at 1 and NextId is the first unused one, so the loops run over 1 to issues - 1.
    const std::uint32_t issues = data.NextId("Issue");
    std::map<std::string, int> heads; // the six characters a request carries, by how many names share them
    // A shorter name is counted whole. TWIN001 and TWIN002 both count under TWIN00, which gives 2.
    for (std::uint32_t id = 1; id < issues; ++id) ++heads[data.GetValue("Issue", id, "name").substr(0, 6)];
    for (std::uint32_t id = 1; id < issues; ++id) {
        const std::string name = data.GetValue("Issue", id, "name");
        // The twins are added to be ambiguous and get their own check at the end.
        if (name.empty() || name.rfind("TWIN", 0) == 0) continue;
        // A longer name whose first six characters another shares cannot be told from it.
        if (name.size() > 6 && heads[name.substr(0, 6)] > 1) continue;
        // The instrument's last completed trade of the day.
        double lastMoment = 0, lastPrice = 0;
        for (const auto& [tid, t] : data.Select("Trade", "issue_name", name, {"price", "trade_moment", "type_ext", "status"})) {
            if (t.at("type_ext") == "R" || (t.at("status") != "2" && t.at("status") != "12" && t.at("status") != "18"))
                continue;
            PackedTime m;
            // A trade without a readable moment cannot be put in order, so it cannot be the last
            // one.
            if (PackedTimeParse(m, t.at("trade_moment").c_str()) != 0 || PackedTimeIsEmpty(m)) continue;
            const double moment = OleDateFromPackedTime(m);
            // With >= the row met later wins when two trades have the same moment.
            if (moment >= lastMoment) lastMoment = moment, lastPrice = std::strtod(t.at("price").c_str(), nullptr);
        }
        // Without a completed trade there is no price to compare the tick with.
        if (lastMoment == 0) continue;
        ASSERT_TRUE(service->SendChartRequest(QString::fromStdString(name), end, end, pane));
        seen += 2;
        const auto posts = WaitPosts(seen);
        ASSERT_EQ(posts.size(), seen) << name;
        EXPECT_EQ(posts[seen - 2].lparam, CHART_STATUS_DATA) << name;
        ASSERT_EQ(posts[seen - 1].bars.size(), 1u) << name;
        EXPECT_DOUBLE_EQ(posts[seen - 1].bars[0].open, lastPrice) << name << " is charted with another history";
        ++charted;
    }
    // The loop skips instruments in several places; this keeps it from passing with hardly any of
    // them charted.
    EXPECT_GE(charted, 10) << "the demo has fewer instruments with trades than expected";

    // Cut to six characters these are only NOSUCH and TWIN00: one fits no instrument, the other
    // fits two, and both must come back empty.
    for (const char* name : {"NOSUCH", "NOSUCHNAME", "TWIN001", "TWIN002"}) {
        ASSERT_TRUE(service->SendChartRequest(QString::fromLatin1(name), end, end, pane));
        seen += 2;
        const auto posts = WaitPosts(seen);
        ASSERT_EQ(posts.size(), seen) << name;
        EXPECT_EQ(posts[seen - 2].lparam, CHART_STATUS_EMPTY) << name << " was answered with a history";
        EXPECT_TRUE(posts[seen - 1].bars.empty()) << name;
    }
}

} // namespace
