// The chart pane's logic without its window: session hours, periods, the bar grid, the plotting of
// bars, volume, indicators and ticks into the surface, the time-axis labels and the texts.
#include "ChartPlot.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

namespace {

// Drives a ChartPlotter directly: a case fills the settings, the time range and the received bars,
// calls Redraw or a single step of it, then reads the grid and the surface. Redraw turns received
// bars into a grid with fillers and the grid into series, so a step called alone needs its inputs
// set by hand. Group 0 holds the prices or ticks; group 1 holds ten indicator series, followed by
// one series for each volume bar. The last cases render a ChartSurface to an image and look for
// pixels, which covers the drawing without a window.
PackedTime At(int y, int mo, int d, int h, int mi)
{
    PackedTime t;
    t.year = static_cast<std::uint16_t>(y);
    t.month = static_cast<std::uint8_t>(mo);
    t.day = static_cast<std::uint8_t>(d);
    t.hour = static_cast<std::uint8_t>(h);
    t.minute = static_cast<std::uint8_t>(mi);
    return t;
}

// All prices hang on the close: 100 gives open 99, high 102 and low 97, and expected values below
// rely on these offsets. The valid flag keeps its default, which counts as a real bar.
ChartBar Bar(const PackedTime& t, double close, double volume = 100)
{
    ChartBar b;
    b.time = t;
    b.open = close - 1;
    b.close = close;
    b.high = close + 2;
    b.low = close - 3;
    b.volume = volume;
    return b;
}

std::size_t Drawn(const ChartSeries& s)
{
    std::size_t n = 0;
    // NaN needs its own test: it compares unequal to everything, CHART_HOLE included, and would
    // otherwise be counted as drawn.
    for (double y : s.y) n += y != CHART_HOLE && !std::isnan(y) ? 1 : 0;
    return n;
}

// 14 December 2026 is a Monday.
const PackedTime kMonday = At(2026, 12, 14, 10, 37);

TEST(ChartSession, RegistryTextsThatCannotBeReadFailInsteadOfReadingPastTheirEnd)
{
    struct Case {
        const char* text;
        bool ok;
        int open, close;
    };
    // Times are expected in minutes after midnight: 10:00 is 600 and 18:45 is 18 * 60 + 45 = 1125.
    // Blanks and colons among the digits are passed over. The zeros of the failing rows are never
    // compared.
    const Case cases[] = {
        {"1000;1845", true, 600, 1125},
        {" 10 00 ; 18 4 5 ", true, 600, 1125},
        {"10:00;18:45", true, 600, 1125},
        {"0000;2359", true, 0, 1439},
        {"", false, 0, 0},
        {"1000", false, 0, 0},    // no separator
        {"1;2", false, 0, 0},     // too short to hold two numbers
        {"100;1845", false, 0, 0},
        {"ab00;1845", false, 0, 0},
        {"1000;18x5", false, 0, 0},
        {"2500;1845", false, 0, 0}, // no such hour
        {"1075;1845", false, 0, 0}, // no such minute
        {";", false, 0, 0},
    };
    for (const Case& c : cases) {
        const auto h = ParseSessionHours(QString::fromLatin1(c.text));
        // Fatal, so that an unexpected failure ends the test before the empty result is
        // dereferenced; an expected one is skipped on the next line.
        ASSERT_EQ(h.has_value(), c.ok) << c.text;
        if (!h) continue;
        EXPECT_EQ(h->OpenMinutes(), c.open) << c.text;
        EXPECT_EQ(h->CloseMinutes(), c.close) << c.text;
    }
    // The text puts the closing time first, the reverse of the order in which the hours are read.
    EXPECT_EQ(ParseSessionHours(u"1000;1845")->Text(), QStringLiteral("18:45//10:00"));
}

TEST(ChartSession, TheOpeningMinuteIsOutsideAndTheClosingMinuteInside)
{
    const SessionHours h = *ParseSessionHours(u"1000;1845");
    const ChartDayTest weekdays; // Monday to Friday
    EXPECT_FALSE(InSession(h, At(2026, 12, 14, 10, 0), weekdays));
    EXPECT_TRUE(InSession(h, At(2026, 12, 14, 10, 1), weekdays));
    EXPECT_TRUE(InSession(h, At(2026, 12, 14, 18, 45), weekdays));
    EXPECT_FALSE(InSession(h, At(2026, 12, 14, 18, 46), weekdays));
    EXPECT_FALSE(InSession(h, At(2026, 12, 13, 12, 0), weekdays)); // Sunday
    // The calendar decides over the weekday.
    const ChartDayTest holidayMonday = [](const PackedTime& d) { return d.day != 14 && PackedTimeWeekday(d) % 6 != 0; };
    // The 14th is a Monday and its noon lies within the hours, so only the calendar can refuse it.
    // The remainder by 6 is zero for weekdays 0 and 6, Sunday and Saturday.
    EXPECT_FALSE(InSession(h, At(2026, 12, 14, 12, 0), holidayMonday));
}

TEST(ChartPeriod, StepsBackOverBusinessDaysAndCutsToTheInterval)
{
    struct Case {
        int interval, period;
        PackedTime expected;
    };
    // Periods up to two weeks count business days, while months step by the calendar: 14 November
    // 2026 is a Saturday and is still expected. The time is cut down to the interval, 10:37 to
    // 10:30 for 15 minutes and to 10:35 for 5, except for one minute and one day.
    const Case cases[] = {
        {3, 0, At(2026, 12, 11, 10, 0)},  // 1 hour, 1 day: back over the weekend to Friday, full hour
        {2, 1, At(2026, 12, 10, 10, 30)}, // 15 minutes, 2 days
        {1, 2, At(2026, 12, 9, 10, 35)},  // 5 minutes, 3 days
        {0, 3, At(2026, 12, 7, 10, 37)},  // 1 minute keeps its time; 1 week
        {3, 4, At(2026, 11, 30, 10, 0)},  // 2 weeks
        {4, 5, At(2026, 11, 14, 10, 37)}, // 1 month, the day keeps its time
        {4, 6, At(2026, 10, 14, 10, 37)}, // 2 months
    };
    for (const Case& c : cases) {
        // The empty day test stands for Monday to Friday.
        PackedTime from = ChartPeriodStart(kMonday, c.interval, c.period, {});
        EXPECT_EQ(from.day, c.expected.day) << c.interval << "/" << c.period;
        EXPECT_EQ(from.month, c.expected.month) << c.interval << "/" << c.period;
        EXPECT_EQ(from.hour, c.expected.hour) << c.interval << "/" << c.period;
        EXPECT_EQ(from.minute, c.expected.minute) << c.interval << "/" << c.period;
    }
    // A free Friday is skipped too; a calendar without business days does not hang.
    const ChartDayTest noFriday = [](const PackedTime& d) { return PackedTimeWeekday(d) >= 1 && PackedTimeWeekday(d) <= 4; };
    // From Monday the 14th the weekend and Friday the 11th are passed over, which leaves Thursday
    // the 10th.
    EXPECT_EQ(ChartPeriodStart(kMonday, 3, 0, noFriday).day, 10);
    // The result does not matter: the search for a business day never succeeds here, and the case
    // passes if the call returns.
    ChartPeriodStart(kMonday, 3, 2, [](const PackedTime&) { return false; });
}

class PlotTest : public ::testing::Test {
protected:
    // Every test gets a new fixture and so a plotter of its own; what a test leaves out keeps
    // these hourly, one-day settings.
    void SetUp() override
    {
        plot.session = ParseSessionHours(u"1000;1845");
        plot.settings.interval = 3; // 1 hour
        plot.settings.period = 0;
        plot.area = QRect(0, 0, 800, 400);
    }
    ChartPlotter plot;
};

TEST_F(PlotTest, TheGridFillsHoursWithoutTradingInsideTheSessionOnly)
{
    plot.from = At(2026, 12, 14, 9, 0);
    plot.to = At(2026, 12, 15, 11, 0);
    plot.received = {Bar(At(2026, 12, 14, 11, 0), 100), Bar(At(2026, 12, 14, 14, 0), 101)};
    plot.FillBarGrid();
    std::vector<int> hours;
    // The sign carries the valid flag, so one list checks both the hours and which of them are
    // fillers. This works because hour 0 is outside the session.
    for (const ChartBar& b : plot.grid) hours.push_back(b.time.hour * (b.valid ? -1 : 1));
    // 10:00 is the opening minute (outside, on both days); 11 and 14 are bars (negative); the
    // evening and the night are outside; the grid stops before "to".
    const std::vector<int> expected = {-11, 12, 13, -14, 15, 16, 17, 18};
    EXPECT_EQ(hours, expected);
}

TEST_F(PlotTest, AGridThatStartsWithAFillerPlotsAGapFirst)
{
    plot.from = At(2026, 12, 14, 10, 0);
    plot.to = At(2026, 12, 14, 14, 0);
    plot.received = {Bar(At(2026, 12, 14, 13, 0), 100)};
    plot.Redraw();
    const ChartSeries& high = plot.surface.groups[0].series[0];
    // The grid is 11:00 filler, 12:00 filler, 13:00 bar. The second filler adds no point but still
    // takes a place on the axis, so the bar stands at x = 3. Series 0 holds the highs, here 100 +
    // 2.
    ASSERT_EQ(high.y.size(), 2u); // the first grid bar always counts, the other filler does not
    EXPECT_EQ(high.y[0], CHART_HOLE);
    EXPECT_EQ(high.x[0], 1.0);
    EXPECT_EQ(high.y[1], 102.0);
    EXPECT_EQ(high.x[1], 3.0);
}

TEST_F(PlotTest, StyleTwoPlotsOneSeriesOfClosesTheOthersFour)
{
    plot.from = At(2026, 12, 14, 10, 0);
    plot.to = At(2026, 12, 14, 12, 0);
    // The second bar lies exactly on the end of the range and must still be plotted; only fillers
    // stop before it.
    plot.received = {Bar(At(2026, 12, 14, 11, 0), 100), Bar(At(2026, 12, 14, 12, 0), 105)};
    for (int style : {0, 1, 2}) {
        plot.SetStyle(style);
        plot.Redraw();
        const ChartGroup& g = plot.surface.groups[0];
        ASSERT_EQ(g.series.size(), style == 2 ? 1u : 4u) << style;
        EXPECT_EQ(g.kind, style == 0 ? ChartKind::Candles : style == 1 ? ChartKind::Bars : ChartKind::Line);
        EXPECT_EQ(g.series.back().y.back(), 105.0) << style; // the close is the last series
    }
}

TEST_F(PlotTest, VolumeOfExactlyAThousandStaysUnscaledAndFillsTheLowerThird)
{
    struct Case {
        double largest;
        int numbers;
        double top;
        double plotted;
    };
    // A largest volume of 1000 is plotted as it is, under a top of 3 * 1000. At 1001 the numbers
    // are divided by 1000, giving 1.001 under a top of 3. With no volume at all the top is 3 as
    // well, so the axis never has an empty range.
    const Case cases[] = {{1000, 1, 3000, 1000}, {1001, 1000, 3, 1.001}, {0, 1, 3, 0}};
    for (const Case& c : cases) {
        std::vector<ChartBar> bars = {Bar(kMonday, 100, c.largest / 2), Bar(kMonday, 99, c.largest)};
        // Reset for every case because PlotVolume lowers the minimum: from 90..110 it goes to 80,
        // and a second call on 80..110 would take it to 65.
        plot.surface.axisY.min = 90;
        plot.surface.axisY.max = 110;
        plot.PlotVolume(bars);
        EXPECT_EQ(plot.surface.axisY2.volumeNumbers, c.numbers) << c.largest;
        EXPECT_DOUBLE_EQ(plot.surface.axisY2.max, c.top) << c.largest;
        ASSERT_EQ(plot.surface.groups[1].series.size(), 12u);
        // Series 0 to 9 are the indicators, so 11 is the second bar, the one with the largest
        // volume; point 1 is the bar's upper end.
        EXPECT_DOUBLE_EQ(plot.surface.groups[1].series[11].y[1], c.plotted) << c.largest;
        EXPECT_DOUBLE_EQ(plot.surface.axisY.min, 80.0) << "room below the prices"; // 90 - 20 * 0.5
    }
}

TEST_F(PlotTest, VolumeBarsTakeTheLowerColourWhenTheCloseFell)
{
    plot.settings.volumeColouring = true;
    // The closes run 100, 99, 99, 101: the second bar falls, the last one rises, and the third is
    // made a filler below.
    std::vector<ChartBar> bars = {Bar(kMonday, 100), Bar(kMonday, 99), Bar(kMonday, 99), Bar(kMonday, 101)};
    bars[2].valid = 0;
    plot.PlotVolume(bars);
    const auto& s = plot.surface.groups[1].series;
    const QColor higher = ToQColor(plot.settings.colours[CC_VOLUME_HIGHER]);
    const QColor lower = ToQColor(plot.settings.colours[CC_VOLUME_LOWER]);
    EXPECT_EQ(s[10].colour, higher); // the first bar
    EXPECT_EQ(s[11].colour, lower);
    EXPECT_EQ(s[12].y[0], CHART_HOLE); // not valid: a gap
    EXPECT_EQ(s[13].colour, higher);
}

TEST_F(PlotTest, WithoutVolumeOnlyTheMovingAveragesAndBollingerAreDrawn)
{
    plot.settings.indicators = {1, 1, 1, 1};
    plot.from = At(2026, 12, 14, 11, 0);
    plot.to = At(2026, 12, 14, 12, 0);
    ChartBar a = Bar(At(2026, 12, 14, 11, 0), 100), b = Bar(At(2026, 12, 14, 12, 0), 101);
    for (ChartBar* x : {&a, &b}) {
        // Every indicator gets a value in both bars, so a series left empty is the plotter's
        // choice and not a lack of data.
        x->ma1 = x->ma2 = x->bollingerMedium = 100;
        x->bollingerHigh = 130; // widens the price axis
        x->bollingerLow = 95;
        x->rsi9 = x->rsi14 = x->rsi25 = 50;
        x->macdFast = x->macdSignal = 1;
    }
    plot.received = {a, b};
    plot.Redraw();
    // The first five series are the moving averages and the Bollinger lines, the next five RSI and
    // MACD. The latter stay in place without points, which keeps the indexes fixed whatever is
    // switched on.
    const auto& s = plot.surface.groups[1].series;
    ASSERT_GE(s.size(), 10u);
    for (int i : {0, 1, 2, 3, 4}) EXPECT_EQ(Drawn(s[static_cast<std::size_t>(i)]), 2u) << i;
    for (int i : {5, 6, 7, 8, 9}) EXPECT_EQ(Drawn(s[static_cast<std::size_t>(i)]), 0u) << i;
    EXPECT_GE(plot.surface.axisY.max, 130.0);
    // Without volume the lines of group 1 are prices, so the second axis has to end where the
    // price axis does.
    EXPECT_DOUBLE_EQ(plot.surface.axisY2.max, plot.surface.axisY.max);

    plot.settings.showVolume = true;
    plot.Redraw();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Drawn(plot.surface.groups[1].series[static_cast<std::size_t>(i)]), 2u) << i;
}

TEST_F(PlotTest, MacdIsScaledByItsLargestAbsoluteValueAndAZeroLargestDrawsNothing)
{
    plot.settings.indicators[CI_MACD] = 1;
    plot.settings.showVolume = true;
    // Set by hand, as PlotVolume does not run here. The MACD may use a third of this axis: 300 / 3
    // = 100.
    plot.surface.axisY2.max = 300;
    std::vector<ChartBar> bars = {Bar(kMonday, 100), Bar(kMonday, 100)};
    bars[0].macdFast = -2, bars[0].macdSignal = -4;
    bars[1].macdFast = -1, bars[1].macdSignal = CHART_HOLE;
    // The largest absolute value is that of -4; the hole in the second bar must not take part.
    EXPECT_DOUBLE_EQ(ChartPlotter::MaxMacd(bars), 4.0);
    plot.PlotIndicators(bars, 1.0, 0.0);
    const auto& signal = plot.surface.groups[1].series[8];
    const auto& fast = plot.surface.groups[1].series[9];
    EXPECT_DOUBLE_EQ(signal.y[0], -100.0); // -4 of 4 is the whole third, below the line
    // -2 of the largest 4 is half the third: -2 / 4 * 100 = -50.
    EXPECT_DOUBLE_EQ(fast.y[0], -50.0);
    EXPECT_EQ(signal.y[1], CHART_HOLE);

    // With all values zero the scale would divide by zero, so holes are expected in place of
    // points.
    for (ChartBar& b : bars) b.macdFast = b.macdSignal = 0;
    plot.PlotIndicators(bars, 1.0, 0.0);
    for (double y : plot.surface.groups[1].series[9].y) EXPECT_EQ(y, CHART_HOLE);
}

TEST_F(PlotTest, EqualPricesAndZeroRangesDrawWithoutDividingByZero)
{
    plot.settings.showVolume = true;
    plot.settings.indicators = {1, 1, 1, 1};
    plot.from = At(2026, 12, 14, 11, 0);
    plot.to = At(2026, 12, 14, 11, 0);
    // One bar with equal prices and no volume, in a range whose start equals its end, brings price
    // span, volume and time range to zero together.
    ChartBar flat = Bar(At(2026, 12, 14, 11, 0), 100, 0);
    flat.open = flat.high = flat.low = 100;
    plot.received = {flat};
    plot.Redraw();
    EXPECT_LT(plot.surface.axisY.min, plot.surface.axisY.max);
    EXPECT_LT(plot.surface.axisY2.min, plot.surface.axisY2.max);
    for (const ChartSeries& s : plot.surface.groups[1].series)
        for (double y : s.y) EXPECT_TRUE(std::isfinite(y));
    // The drawing maps values through the same axis ranges, so it has to cope with this data too.
    const QImage image = plot.surface.RenderImage(QSize(300, 200));
    EXPECT_FALSE(image.isNull());
}

TEST_F(PlotTest, TickLabelsGoToEveryTenthTickThatHasALaterOne)
{
    for (int n : {25, 20}) {
        // The plotter is shared by both rounds; without clearing, the 20 ticks would be added to
        // the earlier 25.
        plot.received.clear();
        for (int i = 0; i < n; ++i) plot.received.push_back(Bar(At(2026, 12, 14, 11, i), 100 + i));
        plot.settings.type = CHART_TYPE_TICK;
        plot.PlotTicks();
        std::vector<double> xs;
        for (const auto& [x, text] : plot.surface.axisX.labels) xs.push_back(x);
        // With 20 ticks the twentieth is the last one, so its label is dropped and only the tenth
        // is marked.
        EXPECT_EQ(xs, n == 25 ? std::vector<double>({10, 20}) : std::vector<double>({10})) << n;
    }
    // The surface still holds the round of 20 ticks. Positions count from 1 and minutes from 0, so
    // the label at x = 10 belongs to the tick of 11:09.
    EXPECT_EQ(plot.surface.axisX.labels.front().second, QStringLiteral("14 Dec 11:09"));
}

TEST_F(PlotTest, TicksAreColouredByTheirPlaceBetweenBidAndAsk)
{
    ChartBar atAsk = Bar(kMonday, 0), between = Bar(kMonday, 0), atBid = Bar(kMonday, 0);
    // A tick reuses the fields of a bar: open is the traded price, close the bid and high the ask.
    // Bar's own offsets are overwritten here, and the trade prices follow below.
    for (ChartBar* t : {&atAsk, &between, &atBid}) t->close = 99, t->high = 101; // bid, ask
    atAsk.open = 101;
    between.open = 100;
    atBid.open = 99;
    plot.received = {atAsk, between, atBid};
    plot.PlotTicks();
    const auto& colours = plot.surface.groups[0].series[0].pointColours;
    // A trade at the ask takes the high colour, one at the bid the low colour, and one strictly
    // between them the medium colour.
    EXPECT_EQ(colours.at(0), ToQColor(plot.settings.colours[CC_TICK_HIGH]));
    EXPECT_EQ(colours.at(1), ToQColor(plot.settings.colours[CC_TICK_MEDIUM]));
    EXPECT_EQ(colours.at(2), ToQColor(plot.settings.colours[CC_TICK_LOW]));
}

TEST_F(PlotTest, AnHourlyDayIsLabelledAtOneAndFourOnly)
{
    plot.from = At(2026, 12, 14, 10, 0);
    plot.to = At(2026, 12, 14, 18, 0);
    for (int h = 11; h <= 18; ++h) plot.received.push_back(Bar(At(2026, 12, 14, h, 0), 100));
    plot.Redraw();
    // Marks may carry blank texts, so only labels with something to read are collected from the
    // eight hourly bars.
    std::vector<QString> texts;
    for (const auto& [x, text] : plot.surface.axisX.labels)
        if (!text.trimmed().isEmpty()) texts.push_back(text);
    EXPECT_EQ(texts, std::vector<QString>({QStringLiteral("13:00"), QStringLiteral("16:00")}));
}

TEST_F(PlotTest, WeeksAreLabelledWithTheirDatesWhereTheyFit)
{
    plot.settings.period = 3;
    plot.settings.interval = 4;
    plot.from = At(2026, 12, 7, 10, 0);
    plot.to = At(2026, 12, 14, 10, 0);
    // Five daily bars, Monday the 7th to Friday the 11th; the first label names the Monday that
    // opens the week.
    for (int d = 7; d <= 11; ++d) plot.received.push_back(Bar(At(2026, 12, d, 0, 0), 100));
    plot.Redraw();
    ASSERT_FALSE(plot.surface.axisX.labels.empty());
    EXPECT_EQ(plot.surface.axisX.labels.front().second, QStringLiteral("07 Dec"));
}

TEST(ChartTexts, TitlesNameTheFrameTheIntervalAndTheSource)
{
    ChartPlotter plot;
    plot.settings.type = CHART_TYPE_TICK;
    // A tick chart's title leaves out frame, interval and source, whatever the settings hold.
    EXPECT_EQ(plot.TitleText(), QStringLiteral("Tick Chart"));
    plot.settings.type = CHART_TYPE_BIDASK;
    plot.settings.period = 6;
    plot.settings.interval = 2;
    EXPECT_EQ(plot.TitleText(), QStringLiteral("Time Chart: Frame = 2 months, Interval = 15 minutes, Source = Bid/Ask"));
    plot.settings.type = CHART_TYPE_TRADES;
    plot.settings.period = 0;
    plot.settings.interval = 4;
    // The given text does not replace the description but goes on a second line below it.
    plot.SetTitle(QStringLiteral("No data"));
    EXPECT_EQ(plot.surface.title, QStringLiteral("Time Chart: Frame = 1 day, Interval = 1 day, Source = Trade\nNo data"));
}

TEST(ChartTexts, TooltipsCountOnlyThePlottedBars)
{
    ChartPlotter plot;
    plot.settings.interval = 3;
    plot.grid = {Bar(At(2026, 12, 14, 11, 0), 100), Bar(At(2026, 12, 14, 12, 0), 0), Bar(At(2026, 12, 14, 13, 0), 105)};
    // The 12:00 bar becomes a filler, so index 1 means 13:00 and index 2 is already past the end,
    // which gives an empty text.
    plot.grid[1].valid = 0;
    EXPECT_EQ(plot.TooltipText(1), QStringLiteral("14 Dec 13:00\r\nOpen: 104.0000\r\nClose: 105.0000\r\nHigh: "
                                                  "107.0000\r\nLow: 102.0000"));
    plot.settings.style = 2;
    plot.settings.showVolume = true;
    // Style 2 plots closes only, and the tooltip follows it by dropping open, high and low. The
    // volume line appears only while the volume is shown.
    EXPECT_EQ(plot.TooltipText(0), QStringLiteral("14 Dec 11:00\r\nClose: 100.0000\r\nVolume: 100"));
    EXPECT_TRUE(plot.TooltipText(2).isEmpty());

    // Prices and volumes of four or more whole digits are grouped as every figure of the program.
    plot.grid = {Bar(At(2026, 12, 14, 11, 0), 1956.52, 1234567)};
    EXPECT_EQ(plot.TooltipText(0), QStringLiteral("14 Dec 11:00\r\nClose: 1 956.5200\r\nVolume: 1 234 567"));
}

TEST(ChartColours, TheMapHoldsEighteenNamesAxisFirstAndGoesBothWays)
{
    ChartPlotter plot;
    ChartColourMap map = plot.ExchangeColours();
    ASSERT_EQ(map.size(), 18u);
    EXPECT_EQ(map.begin()->first, "Axis");
    EXPECT_EQ(map.at("TickMediumColor"), 0xFFFFu);
    map["Background"] = RGB(1, 2, 3);
    // Taking the map updates the settings and the surface at once; the new background is there
    // without a Redraw.
    plot.TakeColours(map);
    EXPECT_EQ(plot.settings.colours[CC_BACKGROUND], RGB(1, 2, 3));
    EXPECT_EQ(plot.surface.plotBackground, QColor(1, 2, 3));
}

TEST_F(PlotTest, TheXAxisModeHoldsOnlyWithoutVolume)
{
    plot.from = At(2026, 12, 14, 10, 0);
    plot.to = At(2026, 12, 14, 12, 0);
    plot.received = {Bar(At(2026, 12, 14, 11, 0), 100), Bar(At(2026, 12, 14, 12, 0), 105)};
    struct Case {
        bool mode, volume;
        int placement;
    };
    // All four combinations are tried: labels stand beside their marks only with the mode on and
    // the volume off.
    for (const Case c : {Case{true, false, ChartAxis::kLabelsBeside}, Case{false, false, ChartAxis::kLabelsCentred},
                         Case{true, true, ChartAxis::kLabelsCentred}, Case{false, true, ChartAxis::kLabelsCentred}}) {
        plot.settings.xAxisMode = c.mode;
        plot.settings.showVolume = c.volume;
        plot.Redraw();
        EXPECT_EQ(plot.surface.axisX.placement, c.placement) << c.mode << c.volume;
    }
}

TEST_F(PlotTest, WithVolumeThePriceNumbersKeepToThePrices)
{
    plot.from = At(2026, 12, 14, 10, 0);
    plot.to = At(2026, 12, 14, 12, 0);
    // Through Bar's offsets the lowest low is 100 - 3 = 97 and the highest high 105 + 2 = 107.
    plot.received = {Bar(At(2026, 12, 14, 11, 0), 100), Bar(At(2026, 12, 14, 12, 0), 105)};
    plot.settings.showVolume = true;
    plot.Redraw();
    const ChartAxis& y = plot.surface.axisY;
    EXPECT_EQ(y.placement, ChartAxis::kNumbersOverData);
    // The prices' own range (lows 97, highs 107, with their margin) ...
    EXPECT_NEAR(y.dataMin, 96.5, 1e-9);
    EXPECT_NEAR(y.dataMax, 107.5, 1e-9);
    // ... and half of it again below, the volume's room.
    EXPECT_NEAR(y.min, 96.5 - 5.5, 1e-9);
    EXPECT_NEAR(y.max, 107.5, 1e-9);

    // Going back on the same plotter shows that neither the placement nor the lowered minimum
    // outlives the volume.
    plot.settings.showVolume = false;
    plot.Redraw();
    EXPECT_EQ(plot.surface.axisY.placement, ChartAxis::kLabelsCentred);
    EXPECT_NEAR(plot.surface.axisY.min, 96.5, 1e-9);
}

// The rows of the lowest and the highest text drawn left of the plot (the price numbers).
std::pair<int, int> NumberRows(const ChartSurface& s, const QSize& size)
{
    const QImage image = s.RenderImage(size);
    const QRect plot = s.PlotRect(QRect(QPoint(0, 0), size));
    // The start values lie outside the image, so a bottom of -1 means that no text was found; the
    // callers assert on that first. Only fully black pixels count, with the alpha byte masked off.
    int top = size.height(), bottom = -1;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < plot.left() - 2; ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == 0) top = std::min(top, y), bottom = std::max(bottom, y);
    return {top, bottom};
}

TEST(ChartSurfaceTest, PriceNumbersOverTheDataLeaveTheVolumesRoomBare)
{
    ChartSurface s;
    s.axisX.min = 0, s.axisX.max = 10;
    s.axisX.shown = false;
    s.axisY.min = 50, s.axisY.max = 110; // prices 80..110, the lower third for the volume
    s.axisY.dataMin = 80, s.axisY.dataMax = 110;
    const QSize size(400, 300);
    const QRect area(QPoint(0, 0), size);
    // The row of price 80. Rows grow downwards, so a larger value lies lower in the picture.
    const double low = s.ToPixel(0, 0.0, 80.0, area).y();

    s.axisY.placement = ChartAxis::kLabelsCentred;
    const auto [ct, cb] = NumberRows(s, size);
    ASSERT_GE(cb, 0) << "no numbers drawn";
    EXPECT_GT(cb, low + 20) << "numbers of the whole axis reach into the lower third";

    s.axisY.placement = ChartAxis::kNumbersOverData;
    const auto [dt, db] = NumberRows(s, size);
    ASSERT_GE(db, 0) << "no numbers drawn";
    // The lowest number is the data's own (80), its text centred on it: nothing further down.
    EXPECT_LE(db, low + 8);
    EXPECT_LE(dt, s.ToPixel(0, 0.0, 105.0, area).y()) << "the numbers do not reach up to the prices' top";
}

// The leftmost and rightmost columns of text drawn in the band under the plot.
std::pair<int, int> LabelColumns(const ChartSurface& s, const QSize& size)
{
    const QImage image = s.RenderImage(size);
    const QRect plot = s.PlotRect(QRect(QPoint(0, 0), size));
    // Starts outside the image as well: a right edge of -1 means that no label was drawn.
    int left = size.width(), right = -1;
    for (int y = plot.bottom() + 6; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == 0) left = std::min(left, x), right = std::max(right, x);
    return {left, right};
}

TEST(ChartSurfaceTest, TimeLabelsStandBesideTheirMarksOrCentredOnThem)
{
    ChartSurface s;
    s.axisX.min = 0, s.axisX.max = 10;
    s.axisY.min = 0, s.axisY.max = 1;
    // Both vertical axes are hidden so that none of their numbers can fall into the rows searched
    // for the time label.
    s.axisY.shown = false;
    s.axisY2.shown = false;
    s.axisX.labels = {{5.0, QStringLiteral("14 Dec")}};
    const QSize size(400, 200);
    const double mark = s.ToPixel(0, 5.0, 0.0, QRect(QPoint(0, 0), size)).x();

    s.axisX.placement = ChartAxis::kLabelsBeside;
    const auto [bl, br] = LabelColumns(s, size);
    ASSERT_GE(br, 0) << "no label drawn";
    EXPECT_GE(bl, mark) << "a label beside its mark starts left of it";

    s.axisX.placement = ChartAxis::kLabelsCentred;
    const auto [cl, cr] = LabelColumns(s, size);
    // The text must reach more than 5 pixels to either side of its mark, which a label beside it
    // could not do on the left.
    EXPECT_LT(cl, mark - 5);
    EXPECT_GT(cr, mark + 5);

    // Beside the last mark, the label ends inside the plot instead of running off the chart.
    s.axisX.placement = ChartAxis::kLabelsBeside;
    // x = 10 is the end of the axis, where a label starting at its mark would leave the plot.
    s.axisX.labels = {{10.0, QStringLiteral("14 Dec")}};
    const QRect plot = s.PlotRect(QRect(QPoint(0, 0), size));
    const auto [el, er] = LabelColumns(s, size);
    ASSERT_GE(er, 0);
    EXPECT_LE(er, plot.right() + 1);
}

TEST(ChartSurfaceTest, RendersCandlesVolumeAndALineWithAHoleHeadless)
{
    ChartSurface s;
    // Half a step is left free on either side of the bars at 1, 2 and 3, so the outer candles have
    // room for their full width.
    s.axisX.min = 0.5, s.axisX.max = 3.5;
    s.axisY.min = 90, s.axisY.max = 110;
    s.axisY2.min = 0, s.axisY2.max = 300;
    s.axisY2.shown = true;
    ChartGroup& prices = s.groups[0];
    prices.kind = ChartKind::Candles;
    prices.series.assign(4, ChartSeries{});
    // One row for each series and one column for each bar. The last row is the close, whose 96 in
    // the second bar is the point searched for at the end.
    const double values[4][3] = {{105, 108, 103}, {95, 97, 92}, {100, 98, 95}, {103, 96, 101}};
    for (int k = 0; k < 4; ++k) {
        prices.series[static_cast<std::size_t>(k)].x = {1, 2, 3};
        prices.series[static_cast<std::size_t>(k)].y = {values[k][0], values[k][1], values[k][2]};
        prices.series[static_cast<std::size_t>(k)].colour = Qt::red;
    }
    ChartGroup& lower = s.groups[1];
    lower.series.resize(2);
    lower.series[0].x = {1, 2, 3};
    lower.series[0].y = {50, CHART_HOLE, 60};
    lower.series[0].colour = Qt::blue;
    lower.series[1].look = ChartSeries::Look::VolumeBar;
    // A volume bar is a vertical stroke: two points at the same x, from 0 up to the volume.
    lower.series[1].x = {2, 2};
    lower.series[1].y = {0, 100};
    lower.series[1].colour = Qt::green;
    const QImage image = s.RenderImage(QSize(400, 300));
    int red = 0, green = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // The alpha byte is masked off, so only the three colour bytes are compared and
            // blended edge pixels are not counted.
            const QRgb p = image.pixel(x, y) & 0xFFFFFF;
            red += p == 0xFF0000 ? 1 : 0;
            green += p == 0x00FF00 ? 1 : 0;
        }
    EXPECT_GT(red, 100);
    EXPECT_GT(green, 100);
    // The tooltip's search: the close of the second bar, within a pixel.
    const QRect area(0, 0, 400, 300);
    const QPointF at = s.ToPixel(0, 2, 96, area);
    // The search starts one pixel right of the point, so a distance of 1 is expected; the limit of
    // 1.01 allows for rounding. Points count from 0, which makes the second bar 1.
    const auto hit = s.Nearest(0, at + QPointF(1, 0), area);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->point, 1);
    EXPECT_LE(hit->distance, 1.01);
    // The second argument is the divisor already applied to the number: 2500 thousands are 2.5
    // million, while a plain 2500 is 2.5 thousand.
    EXPECT_EQ(ChartAxisNumber(2500, 1000), QStringLiteral("2.5M"));
    EXPECT_EQ(ChartAxisNumber(2500, 1), QStringLiteral("2.5T"));
}

} // namespace
