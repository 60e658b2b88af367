// Chart requests to the simulated chart service over loopback, as a pane meets them.
#include "ChartTestSupport.h"

#include "Router.h"
#include "SimDataDir.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace charttest;
using vornatest::WaitUntil;

namespace {

constexpr WindowId kPane = 7;
// 14 December 2026, 10:00 as an OLE automation date.
constexpr double kDay = 46370.0;
constexpr double kTen = kDay + 10.0 / 24;
constexpr double kMinute = 1.0 / 1440;

class ChartSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornatest::SimDataDirSpec spec;
        spec.prefix = "charts";
        spec.tables = false;
        dir = vornatest::MakeSimDataDir(spec);
        vorna::sim::SimConfig config;
        config.endpoint = "tcp://127.0.0.1:*";
        config.dataDir = dir.string();
        config.logToStderr = false;
        router = std::make_unique<vorna::sim::SimRouter>(config);
        ASSERT_TRUE(router->Start()) << router->LastError();
        CommServSettings s;
        s.endpoint = router->Endpoint();
        s.sendTimeoutMs = 400;
        s.pingMs = 50;
        ASSERT_TRUE(session.Open(s));
        ASSERT_TRUE(session.Identify("TEST@ROOT", "pw", "XP")) << CommServGetLastError();
        target.Open(kPane);
        service = std::make_unique<ChartService>(session, &target);
    }

    void TearDown() override
    {
        session.Close(); // no completion runs after this
        service.reset();
        if (router) router->Stop();
        std::filesystem::remove_all(dir);
    }

    std::vector<Posted> WaitPosts(std::size_t n)
    {
        EXPECT_TRUE(WaitUntil([&] { return target.Posts().size() >= n; }));
        return target.Posts();
    }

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
    pane.indicators = 0x01010101;
    ASSERT_TRUE(service->SendChartRequest(QStringLiteral("BOND01X"), kTen, kTen + 29 * kMinute, pane));
    const auto posts = WaitPosts(2);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].lparam, CHART_STATUS_DATA);
    EXPECT_NE(posts[0].thread, std::this_thread::get_id());
    ASSERT_TRUE(posts[1].hasBars);
    const auto& bars = posts[1].bars;
    ASSERT_EQ(bars.size(), 30u);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        EXPECT_EQ(bars[i].time.hour, 10);
        EXPECT_EQ(bars[i].time.minute, i) << i;
        EXPECT_GE(bars[i].high, std::max(bars[i].open, bars[i].close));
        EXPECT_LE(bars[i].low, std::min(bars[i].open, bars[i].close));
        EXPECT_NE(bars[i].rsi25, CHART_HOLE);
    }
    EXPECT_EQ(bars[0].time.year, 2026);
    EXPECT_EQ(bars[0].time.month, 12);
    EXPECT_EQ(bars[0].time.day, 14);
    // The moving averages are holes until there are enough bars behind them.
    EXPECT_DOUBLE_EQ(bars[3].ma1, CHART_HOLE);
    EXPECT_NE(bars[4].ma1, CHART_HOLE);
    EXPECT_DOUBLE_EQ(bars[18].bollingerMedium, CHART_HOLE);
    EXPECT_NE(bars[19].bollingerMedium, CHART_HOLE);
    EXPECT_EQ(service->Pending().Size(), 0u);

    // The same request gets the same bars.
    ASSERT_TRUE(service->SendChartRequest(QStringLiteral("BOND01X"), kTen, kTen + 29 * kMinute, pane));
    const auto again = WaitPosts(4);
    ASSERT_EQ(again.size(), 4u);
    ASSERT_EQ(again[3].bars.size(), 30u);
    EXPECT_DOUBLE_EQ(again[3].bars[17].close, bars[17].close);
}

TEST_F(ChartSimTest, TickChartGetsTheTicksAskedForEndingAtTheEnd)
{
    ChartPaneSettings pane;
    pane.window = kPane;
    pane.chartType = CHART_TYPE_TICK;
    pane.tickCount = 5;
    ASSERT_TRUE(service->SendChartRequest(QStringLiteral("ABC"), kDay, kTen, pane));
    const auto posts = WaitPosts(2);
    ASSERT_EQ(posts.size(), 2u);
    ASSERT_EQ(posts[1].bars.size(), 5u);
    const ChartBar& last = posts[1].bars.back();
    EXPECT_EQ(last.time.hour, 10);
    EXPECT_EQ(last.time.minute, 0);
    EXPECT_EQ(posts[1].bars.front().time.hour, 9);
    EXPECT_LT(last.close, last.open); // bid below the trade price, ask above
    EXPECT_GT(last.high, last.open);
}

TEST_F(ChartSimTest, AnEmptyRangeGivesStatusTwo)
{
    ChartPaneSettings pane;
    pane.window = kPane;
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
        const auto posts = WaitPosts(++seen);
        ASSERT_EQ(posts.size(), seen) << c.what;
        EXPECT_EQ(posts.back().lparam, c.status) << c.what;
        EXPECT_FALSE(posts.back().hasBars);
    }
}

TEST_F(ChartSimTest, AReplyForAPaneClosedMeanwhileIsDropped)
{
    vorna::sim::ReplyRule slow;
    slow.delayMs = 100;
    slow.times = 1;
    router->SetReplyRule(CHART_SERVICE_ADDRESS, slow);
    ChartPaneSettings pane;
    pane.window = kPane;
    ASSERT_TRUE(service->SendChartRequest(QStringLiteral("ABC"), kTen, kTen + kMinute, pane));
    target.Destroy(kPane);
    ASSERT_TRUE(WaitUntil([&] { return service->Pending().Size() == 0; }));
    EXPECT_TRUE(target.Posts().empty());
}

} // namespace
