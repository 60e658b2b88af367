// The chart pane as a window: timers, requests, replies, ticks, settings in the profile.
#include "ChartTestSupport.h"
#include "ChartWnd.h"

#include "DSConnectionManager.h"
#include "IssueCache.h"
#include "IssueRow.h"
#include "SimDsFixture.h"
#include "Profile.h"
#include "TradeItems.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace charttest;

namespace {

PackedTime At(int d, int h, int mi)
{
    PackedTime t;
    t.year = 2026;
    t.month = 12;
    t.day = static_cast<std::uint8_t>(d);
    t.hour = static_cast<std::uint8_t>(h);
    t.minute = static_cast<std::uint8_t>(mi);
    return t;
}

ChartBar Bar(const PackedTime& t, double close)
{
    ChartBar b;
    b.time = t;
    b.open = b.high = b.low = b.close = close;
    b.volume = 10;
    return b;
}

class ChartPaneTest : public ::testing::Test {
protected:
    ChartPaneTest() : service(session, &target), pane(nullptr, nullptr, TheDSConnectionManager(), service)
    {
        pane.resize(640, 400);
        pane.Create();
        pane.show(); // resizes reach a shown window
    }
    // The books' sections a case wrote go (also after a failed ASSERT): the process's later cases
    // make their books from the same profile, and a chart coloured (1, 2, 3) by default is not theirs.
    void TearDown() override
    {
        ProfileFile profile = AppProfile();
        profile.DeleteSection(u"CQuotesWnd7");
        profile.DeleteSection(u"CQuotesWndDefault");
    }
    CommServSession session; // never opened: requests are counted, not answered
    RecordingTarget target;
    ChartService service;
    CChartWnd pane;
};

TEST_F(ChartPaneTest, RefreshTimersFollowTheIntervalAndTheDailyChartHasNone)
{
    const int expected[] = {30000, 150000, 450000, 1800000, 0};
    for (int i = 0; i < 5; ++i) {
        pane.SetInterval(i);
        EXPECT_EQ(pane.RefreshMs(), expected[i]) << i;
        EXPECT_EQ(pane.RefreshTimerActive(), expected[i] != 0) << i;
    }
    pane.Plotter().settings.type = CHART_TYPE_TICK;
    pane.SetInterval(3);
    EXPECT_FALSE(pane.RefreshTimerActive());
}

TEST_F(ChartPaneTest, WithoutSessionHoursTheChartWaitsAndRetries)
{
    pane.SetIssue(QStringLiteral("NOSUCH"));
    EXPECT_TRUE(pane.RetryTimerActive());
    EXPECT_EQ(pane.RequestsSent(), 0);
    EXPECT_TRUE(pane.Plotter().received.empty());
}

TEST_F(ChartPaneTest, ATickChartKeepsAPaneWidthOfTicksAndAskAgainWhenWidened)
{
    pane.Plotter().settings.type = CHART_TYPE_TICK;
    pane.SetIssue(QStringLiteral("ABC"));
    pane.resize(300, 200);
    EXPECT_EQ(pane.TickCount(), 18.0);
    const int before = pane.RequestsSent();
    pane.resize(600, 200);
    EXPECT_EQ(pane.RequestsSent(), before + 1);
    EXPECT_EQ(pane.TickCount(), 37.0);
}

TEST_F(ChartPaneTest, ARefreshAsksFromTheLastEndAndItsReplyMovesTheWindow)
{
    // Monday 14 December 2026, 12:00 on the clock.
    const LocalTimeSource before = SetLocalTimeSource([] { return LocalDateTime{2026, 12, 14, 12, 0, 0, 0}; });
    ChartPlotter& plot = pane.Plotter();
    pane.SetIssue(QStringLiteral("ABC")); // no instrument cache here: the test gives the hours
    plot.session = ParseSessionHours(u"1000;1845");
    plot.settings.period = 0; // 1 day
    plot.settings.interval = 3;
    plot.received = {Bar(At(10, 11, 0), 1), Bar(At(11, 12, 0), 2), Bar(At(14, 11, 0), 3)};
    plot.nextFrom = At(14, 11, 30);
    const int sent = pane.RequestsSent();
    pane.OnRefreshTimer();
    EXPECT_TRUE(pane.Incremental());
    EXPECT_EQ(pane.RequestsSent(), sent + 1);
    EXPECT_EQ(plot.nextFrom.hour, 12);
    EXPECT_EQ(plot.nextFrom.second, 1);

    pane.OnReplyBars({Bar(At(14, 12, 0), 4)});
    // One business day back from Monday noon is Friday noon: Thursday's bar goes.
    ASSERT_EQ(plot.received.size(), 3u);
    EXPECT_EQ(plot.received.front().time.day, 11);
    EXPECT_EQ(plot.received.back().close, 4.0);
    EXPECT_EQ(plot.from.day, 11);
    SetLocalTimeSource(before);
}

TEST_F(ChartPaneTest, TheSameCurrencyTwiceRedrawsOnce)
{
    const int before = pane.Redraws();
    pane.SetViewCurrency(QStringLiteral("USD"));
    pane.SetViewCurrency(QStringLiteral("USD"));
    EXPECT_EQ(pane.Redraws(), before + 1);
    EXPECT_EQ(pane.Plotter().yTitle.isEmpty() || pane.Plotter().yTitle == QStringLiteral("Price, USD"), true);
}

TEST_F(ChartPaneTest, SettingsGoToTheBooksSectionAndDefaultsComeBack)
{
    ChartProperties p = ChartProperties::Of(pane.Plotter().settings, pane.Plotter().ExchangeColours());
    p.period = 5;
    p.interval = 4;
    p.showVolume = true;
    p.ma = true;
    p.style = 2;
    p.colours["Chart"] = RGB(1, 2, 3);
    p.coloursChanged = true;
    p.saveDefaults = true; // [CQuotesWndDefault]
    pane.ApplyProperties(p);
    pane.SaveSettings(7);
    const ProfileFile profile = AppProfile();
    EXPECT_EQ(profile.GetInt(u"CQuotesWnd7", u"graphPeriod", -1), 5);
    EXPECT_EQ(profile.GetInt(u"CQuotesWndDefault", u"graphInterval", -1), 4);
    EXPECT_EQ(profile.GetInt(u"CQuotesWndDefault", u"graphChartColor", -1), int(RGB(1, 2, 3)));
    EXPECT_FALSE(pane.RefreshTimerActive()); // 1 day

    CChartWnd other(nullptr, nullptr, TheDSConnectionManager(), service);
    other.LoadDefaults();
    const ChartSettings& s = other.Plotter().settings;
    EXPECT_EQ(s.period, 5);
    EXPECT_TRUE(s.showVolume);
    EXPECT_TRUE(s.Indicator(CI_MA));
    EXPECT_FALSE(s.Indicator(CI_RSI));
    EXPECT_EQ(s.style, 2);
    EXPECT_EQ(s.colours[CC_CHART], RGB(1, 2, 3));
}

TEST_F(ChartPaneTest, TheTooltipNamesTheBarUnderTheMouse)
{
    ChartPlotter& plot = pane.Plotter();
    plot.settings.period = 0;
    plot.settings.interval = 3;
    plot.from = At(14, 11, 0);
    plot.to = At(14, 12, 0);
    plot.received = {Bar(At(14, 11, 0), 100), Bar(At(14, 12, 0), 110)};
    pane.RedrawChart();
    const QPointF at = plot.surface.ToPixel(0, 2, 110, pane.rect());
    EXPECT_TRUE(pane.TooltipAt(at.toPoint()).startsWith(QStringLiteral("14 Dec 12:00\r\nOpen: 110.0000")));
    EXPECT_TRUE(pane.TooltipAt(QPoint(2, 2)).isEmpty());
}

// A tick chart of GAZP with the instruments of the simulator's data: a trade of GAZP after the
// chart's end is drawn as a tick with its price and the inside prices; trades of another instrument,
// before the chart's end or in the opening minute are not.
class ChartPaneTicks : public vornatest::SimDsFixture {
protected:
    void SetUp() override
    {
        vornatest::SimDsFixture::SetUp();
        if (HasFatalFailure()) return;
        issues = std::make_unique<FilteredIssueCache>(false, true, manager);
        ASSERT_TRUE(WaitFor([&] { return issues->IsReady(); }));
        theIssueCache = issues.get();
        service = std::make_unique<ChartService>(offline, &target);
        pane = std::make_unique<CChartWnd>(nullptr, nullptr, manager, *service);
        pane->resize(640, 400);
        pane->Create();
        pane->show();
    }
    void TearDown() override
    {
        pane.reset();
        service.reset();
        theIssueCache = nullptr;
        issues.reset();
        vornatest::SimDsFixture::TearDown();
    }
    CommServSession offline; // chart requests are counted, not answered
    RecordingTarget target;
    std::unique_ptr<FilteredIssueCache> issues;
    std::unique_ptr<ChartService> service;
    std::unique_ptr<CChartWnd> pane;
};

TEST_F(ChartPaneTicks, OnlyTheInstrumentsTradesAfterTheChartsEndAreDrawn)
{
    ChartPlotter& plot = pane->Plotter();
    plot.settings.type = CHART_TYPE_TICK;
    pane->SetIssue(QStringLiteral("GAZP"));
    plot.received.clear();
    plot.session = ParseSessionHours(u"1000;1845");
    plot.to = At(14, 12, 0);
    CTradeItem t;
    ASSERT_EQ(t.price.SetText("1951.25"), 0);
    ASSERT_EQ(t.qty.SetText("10"), 0);
    t.issue_name = QStringLiteral("SBER");
    t.affirm_moment = At(14, 12, 5);
    pane->OnTick(t); // another instrument
    t.issue_name = QStringLiteral("GAZP");
    t.affirm_moment = At(14, 11, 0);
    pane->OnTick(t); // before the end of the chart
    t.affirm_moment = At(14, 10, 0);
    pane->OnTick(t); // the opening minute
    EXPECT_TRUE(plot.received.empty());

    t.affirm_moment = At(14, 12, 5);
    pane->OnTick(t);
    ASSERT_EQ(plot.received.size(), 1u);
    EXPECT_DOUBLE_EQ(plot.received[0].open, 1951.25);
    IssueRow gazp(QStringLiteral("GAZP"), false);
    ASSERT_TRUE(gazp.Fetch());
    EXPECT_DOUBLE_EQ(plot.received[0].close, gazp.bid_inside_price.ToDouble());
    EXPECT_DOUBLE_EQ(plot.received[0].high, gazp.ask_inside_price.ToDouble());
    EXPECT_EQ(PackedTimeCompare(plot.to, t.affirm_moment), 0); // the chart now ends there
}

} // namespace
