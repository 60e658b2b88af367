/*
 * Turns received bars or ticks into the series, axis limits, colours, labels and texts of a chart
 * surface, and loads and stores the settings that steer this. Redraw drives the plotting: a time
 * chart first gets a grid with placeholder bars for missing intervals, then prices, then volume,
 * then time labels; a tick chart plots the received entries directly. The steps share the surface,
 * and each relies on axis limits the one before it set, so their order matters. Session hours and
 * a replaceable business-day test decide which placeholders exist. Titles and tooltips are built
 * from the same settings and data.
 */
#include "ChartPlot.h"

#include "NumberText.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace {

// Marks a value that is absent. It is compared with ==, so it must reach the series exactly as it
// is: converting, scaling or rounding it would turn a gap into a plotted point.
constexpr double kHole = CHART_HOLE;

// One colour's profile key, its name in the dialogs' colour map, and its default as a COLORREF,
// which has red in the lowest byte: 255 is red, 0xFF00 green.
struct ColourKey {
    const char16_t* key;
    const char* name;
    COLORREF def;
};
// Indexed directly by ChartColour, so the rows must stay in the order of that enum. The names also
// serve as map keys in ExchangeColours and TakeColours and must stay unique.
constexpr ColourKey kColourKeys[CC_COUNT] = {
    {u"graphChartColor", "Chart", 255},
    {u"graphBackgroundColor", "Background", 0xFFFFFF},
    {u"graphGridColor", "Grid", 0},
    {u"graphAxisColor", "Axis", 0},
    {u"graphVolumePriceHigherColor", "VolumePriceHigher", 0xFF00},
    {u"graphVolumePriceLowerColor", "VolumePriceLower", 255},
    {u"graphBollingerHighColor", "BollingerHigh", 0},
    {u"graphBollingerMediumColor", "BollingerMedium", 0},
    {u"graphBollingerLowColor", "BollingerLow", 0},
    {u"graphMAColor", "MA", 0},
    {u"graphRSI9Color", "RSI9", 0},
    {u"graphRSI14Color", "RSI14", 0},
    {u"graphRSI25Color", "RSI25", 0},
    {u"graphMACDFColor", "MACDFast", 0},
    {u"graphMACDSColor", "MACDSignal", 0},
    {u"graphTickHighColor", "TickHighColor", 255},
    {u"graphTickMediumColor", "TickMediumColor", 0xFFFF},
    {u"graphTickLowColor", "TickLowColor", 0xFF00},
};

bool Digit(QChar c) { return c >= u'0' && c <= u'9'; }

bool SameDay(const PackedTime& a, const PackedTime& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

// The text is copied into the QString, so the result does not depend on the buffer the time was
// formatted into.
QString Format(const PackedTime& t, const char16_t* format)
{
    return QStringView(t.FormatCTime(format)).toString();
}

// The fallback when no business-day test is set: day 0 is Sunday and 6 Saturday, so public
// holidays count as working days here.
bool Weekday(const PackedTime& t)
{
    const int d = PackedTimeWeekday(t);
    return d != 0 && d != 6;
}

} // namespace

// ---- settings ------------------------------------------------------------------------------------

std::array<COLORREF, CC_COUNT> ChartSettings::DefaultColours()
{
    std::array<COLORREF, CC_COUNT> c{};
    for (int i = 0; i < CC_COUNT; ++i) c[static_cast<std::size_t>(i)] = kColourKeys[i].def;
    return c;
}

// Packs the switches with indicator i in byte i: MA and Bollinger on give 0x00010001. PlotVolume
// only asks whether the word is non-zero, that is, whether some indicator is on.
std::uint32_t ChartSettings::IndicatorWord() const
{
    std::uint32_t w = 0;
    for (std::size_t i = 0; i < 4; ++i) w |= std::uint32_t(indicators[i]) << (8 * i);
    return w;
}

const char16_t* ChartColourKey(ChartColour c) { return kColourKeys[c].key; }
const char* ChartColourName(ChartColour c) { return kColourKeys[c].name; }

// Numbers outside their range are pulled to the nearest limit, since they later index name and
// step tables: a stored interval of 9 becomes 4. The switches are reduced to 0 or 1.
void ChartSettings::Read(const ProfileFile& profile, const std::u16string& section)
{
    interval = std::clamp(profile.GetInt(section, u"graphInterval", interval), 0, 4);
    type = std::clamp(profile.GetInt(section, u"graphType", type), 0, 2);
    style = std::clamp(profile.GetInt(section, u"graphStyle", style), 0, 2);
    period = std::clamp(profile.GetInt(section, u"graphPeriod", period), 0, 6);
    showVolume = profile.GetInt(section, u"graphShowVolume", 0) != 0;
    volumeColouring = profile.GetInt(section, u"graphVolumeColor", 0) != 0;
    indicators[CI_BOLLINGER] = profile.GetInt(section, u"graphBollinger", 0) != 0;
    indicators[CI_MA] = profile.GetInt(section, u"graphMA", 0) != 0;
    indicators[CI_MACD] = profile.GetInt(section, u"graphMACD", 0) != 0;
    indicators[CI_RSI] = profile.GetInt(section, u"graphRSI", 0) != 0;
    // A missing colour key falls back to the table's default, not to the colour currently set,
    // unlike interval, type, style and period above.
    for (int i = 0; i < CC_COUNT; ++i)
        colours[static_cast<std::size_t>(i)] =
            static_cast<COLORREF>(profile.GetInt(section, kColourKeys[i].key, static_cast<int>(kColourKeys[i].def)));
}

// Writes the same keys that Read takes, so a key added to one belongs in the other too. All writes
// go through the shared ProfileWriteGuard.
void ChartSettings::Write(const std::u16string& section) const
{
    ProfileWriteGuard& g = ProfileWriteGuard::Instance();
    g.WriteInt(section, u"graphInterval", interval);
    g.WriteInt(section, u"graphType", type);
    g.WriteInt(section, u"graphStyle", style);
    g.WriteInt(section, u"graphPeriod", period);
    g.WriteInt(section, u"graphShowVolume", showVolume ? 1 : 0);
    g.WriteInt(section, u"graphVolumeColor", volumeColouring ? 1 : 0);
    g.WriteInt(section, u"graphBollinger", indicators[CI_BOLLINGER]);
    g.WriteInt(section, u"graphMA", indicators[CI_MA]);
    g.WriteInt(section, u"graphMACD", indicators[CI_MACD]);
    g.WriteInt(section, u"graphRSI", indicators[CI_RSI]);
    for (int i = 0; i < CC_COUNT; ++i)
        g.WriteInt(section, kColourKeys[i].key, static_cast<int>(colours[static_cast<std::size_t>(i)]));
}

// ---- session and period ----------------------------------------------------------------------------

QString SessionHours::Text() const
{
    // The closing time comes first because the text labels a change of day on the time axis:
    // yesterday's close, then today's open, as in "18:45//10:00".
    return QString::asprintf("%02u:%02u//%02u:%02u", unsigned(closeHour), unsigned(closeMinute), unsigned(openHour),
                             unsigned(openMinute));
}

// The part before the semicolon is the opening time, the part after it the closing time. If either
// cannot be read the whole text is refused, so no half-filled hours get out.
std::optional<SessionHours> ParseSessionHours(QStringView value)
{
    const qsizetype split = value.indexOf(u';');
    if (split < 0) return std::nullopt;
    const auto part = [](QStringView text, int& hour, int& minute) {
        QString t;
        for (QChar c : text)
            if (c != u' ' && c != u'\t') t += c;
        // Both numbers need their two characters: a shorter text cannot be read.
        if (t.size() < 4) return false;
        // Taking the minute from the end lets a separator stand in the middle: "1000" and "10:00"
        // both give hour 10, minute 0.
        const qsizetype n = t.size();
        if (!Digit(t[0]) || !Digit(t[1]) || !Digit(t[n - 2]) || !Digit(t[n - 1])) return false;
        hour = (t[0].unicode() - u'0') * 10 + (t[1].unicode() - u'0');
        minute = (t[n - 2].unicode() - u'0') * 10 + (t[n - 1].unicode() - u'0');
        return hour <= 24 && minute <= 59;
    };
    SessionHours h;
    if (!part(value.left(split), h.openHour, h.openMinute)) return std::nullopt;
    if (!part(value.mid(split + 1), h.closeHour, h.closeMinute)) return std::nullopt;
    return h;
}

// The opening minute is excluded and the closing minute included: with 10:00 to 18:45, 10:00 is
// outside, 10:01 and 18:45 are inside. Because both limits lie on one day, hours that run past
// midnight would match no moment.
bool InSession(const SessionHours& hours, const PackedTime& moment, const ChartDayTest& isBusinessDay)
{
    if (isBusinessDay ? !isBusinessDay(moment) : !Weekday(moment)) return false;
    const int m = moment.hour * 60 + moment.minute;
    return m > hours.OpenMinutes() && m <= hours.CloseMinutes();
}

PackedTime ChartPeriodStart(const PackedTime& to, int interval, int period, const ChartDayTest& isBusinessDay)
{
    PackedTime from = to;
    // Cuts the time down to its step so that the bars fall on round times: 10:37 becomes 10:35 for
    // five minutes, 10:30 for fifteen and 10:00 for an hour. One-minute and daily intervals keep
    // the time as given.
    if (interval >= 1 && interval <= 3) {
        if (interval == 1) from.minute = static_cast<std::uint8_t>(from.minute / 5 * 5);
        if (interval == 2) from.minute = static_cast<std::uint8_t>(from.minute / 15 * 15);
        if (interval == 3) from.minute = 0;
        from.second = from.centisecond = 0;
    }
    switch (period) {
    case 0:
    case 1:
    case 2: {
        // Only business days use up the count, but each calendar day is stepped over. From a
        // Monday with period 0 the steps are Sunday, Saturday, Friday, and Friday is the start.
        int left = period + 1;
        // A calendar without business days must not hold the pane: a year is the bound.
        for (int guard = 0; left > 0 && guard < 366; ++guard) {
            PackedTimeAdd(from, PT_DAY, -1);
            if (isBusinessDay ? isBusinessDay(from) : Weekday(from)) --left;
        }
        break;
    }
    case 3: PackedTimeAdd(from, PT_DAY, -7); break;
    case 4: PackedTimeAdd(from, PT_DAY, -14); break;
    case 5: PackedTimeAdd(from, PT_MONTH, -1); break;
    default: PackedTimeAdd(from, PT_MONTH, -2); break;
    }
    return from;
}

QString ChartPeriodName(int period)
{
    static const char* const names[] = {"1 day", "2 days", "3 days", "1 week", "2 weeks", "1 month", "2 months"};
    return period >= 0 && period < 7 ? QString::fromLatin1(names[period]) : QString();
}

QString ChartIntervalName(int interval)
{
    static const char* const names[] = {"1 minute", "5 minutes", "15 minutes", "1 hour", "1 day"};
    return interval >= 0 && interval < 5 ? QString::fromLatin1(names[interval]) : QString();
}

// Compares the whole name exactly, case included. "1 day" is also a period name; here it gives
// interval 4.
int ChartIntervalOfName(const QString& name)
{
    for (int i = 0; i < 5; ++i)
        if (ChartIntervalName(i) == name) return i;
    return -1;
}

int ChartRefreshMs(int type, int interval)
{
    if (type == CHART_TYPE_TICK) return 0;
    // Each intraday interval refreshes after half its length, for instance 150000 ms for five
    // minutes. Daily bars have no refresh.
    static const int ms[] = {30000, 150000, 450000, 1800000, 0};
    return interval >= 0 && interval < 5 ? ms[interval] : 0;
}

// ---- the plotter -------------------------------------------------------------------------------------

ChartPlotter::ChartPlotter()
{
    surface.groups[0].series.resize(4);
    surface.groups[1].series.resize(1);
    surface.axisY2.shown = false;
    ApplyColours();
}

// Without a converter the price is rounded to five decimals, so 1.2345678 becomes 1.23457. It does
// not recognise kHole; callers must test for it first.
double ChartPlotter::ConvertPrice(double price) const
{
    if (convertPrice) return convertPrice(price);
    return std::round(price * 100000.0) / 100000.0;
}

// PlotBars and TooltipText must both use this test, because a tooltip's point number is a position
// among the counted bars. The index must lie inside the grid; only index 0 is answered without
// looking.
bool ChartPlotter::Counted(std::size_t index) const
{
    return index == 0 || (grid[index].valid && grid[index].close != kHole);
}

// Empties the drawn series only. The received bars and the grid stay, so a later Redraw shows them
// again.
void ChartPlotter::ClearData()
{
    surface.groups[0].series.assign(4, ChartSeries{});
    surface.groups[1].series.assign(1, ChartSeries{});
    ApplyColours();
}

// Appends placeholders strictly between the two times; neither end gets one. With five-minute
// bars, 10:00 to 10:15 gives n = 3 and so 10:05 and 10:10. Times that touch or run backwards add
// nothing.
void ChartPlotter::AddEmptyBars(const PackedTime& a, const PackedTime& b)
{
    static const int units[] = {PT_MINUTE, PT_MINUTE, PT_MINUTE, PT_HOUR, PT_DAY};
    static const int steps[] = {1, 5, 15, 1, 1};
    const int i = std::clamp(settings.interval, 0, 4);
    std::int64_t n = PackedTimeDiff(b, a, units[i]) / steps[i];
    PackedTime t = a;
    for (std::int64_t k = 1; k < n; ++k) {
        // The time advances before the tests below, so a skipped moment still uses up its step and
        // the following ones keep their distance.
        PackedTimeAdd(t, units[i], steps[i]);
        if (i < 4) {
            // Intraday placeholders are filtered only when session hours are known; without them
            // nights and weekends are filled too. Daily ones are tested for business days alone.
            if (session && !InSession(*session, t, isBusinessDay)) continue;
        } else if (isBusinessDay ? !isBusinessDay(t) : !Weekday(t)) {
            continue;
        }
        ChartBar bar;
        bar.time = t;
        bar.valid = 0;
        grid.push_back(bar);
    }
}

// Rebuilds the grid from scratch: the gap from the period's start, then each received bar and the
// gap before it, then the gap up to the end. Received bars are kept even outside the session, and
// the gaps are measured between neighbours, so the bars must be in time order.
void ChartPlotter::FillBarGrid()
{
    grid.clear();
    if (received.empty()) return;
    AddEmptyBars(from, received.front().time);
    grid.push_back(received.front());
    for (std::size_t i = 1; i < received.size(); ++i) {
        AddEmptyBars(received[i - 1].time, received[i].time);
        grid.push_back(received[i]);
    }
    AddEmptyBars(received.back().time, to);
}

void ChartPlotter::SetStyle(int style)
{
    settings.style = std::clamp(style, 0, 2);
    ChartGroup& g = surface.groups[0];
    g.kind = settings.style == 0 ? ChartKind::Candles : settings.style == 1 ? ChartKind::Bars : ChartKind::Line;
    // The old points are dropped, as a line needs one series and candles or bars need four. The
    // chart stays empty until the bars are plotted again.
    g.series.assign(settings.style == 2 ? 1 : 4, ChartSeries{});
    for (ChartSeries& s : g.series) s.colour = ToQColor(settings.colours[CC_CHART]);
}

// Plots the grid into group 0 and sets the X and price axes. PlotVolume and LabelTimeAxis build on
// these limits, so it has to run before them.
void ChartPlotter::PlotBars()
{
    ChartGroup& g = surface.groups[0];
    surface.axisX.labels.clear();
    surface.axisY.title = yTitle;
    g.kind = settings.style == 0 ? ChartKind::Candles : settings.style == 1 ? ChartKind::Bars : ChartKind::Line;
    const std::size_t seriesCount = settings.style == 2 ? 1 : 4;
    g.series.assign(seriesCount, ChartSeries{});
    for (ChartSeries& s : g.series) s.colour = ToQColor(settings.colours[CC_CHART]);
    g.hole = kHole;
    std::size_t count = 0;
    for (std::size_t i = 0; i < grid.size(); ++i) count += Counted(i) ? 1 : 0;
    for (ChartSeries& s : g.series) {
        s.x.reserve(count);
        s.y.reserve(count);
    }
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (std::size_t i = 0; i < grid.size(); ++i) {
        if (!Counted(i)) continue;
        const ChartBar& b = grid[i];
        const bool gap = !b.valid;
        const bool raw = b.close == kHole; // only the first bar can be counted with a hole
        // A first bar without data passes holes on. A first bar that is valid but has no close
        // keeps its values unconverted, so that its kHole survives.
        const auto value = [&](double v) { return gap ? kHole : raw ? v : ConvertPrice(v); };
        const double values[4] = {value(b.high), value(b.low), value(b.open), value(b.close)};
        if (seriesCount == 1) {
            // X is the grid position plus one, not a running count of the points, so bars left out
            // keep their slot and show as gaps.
            g.series[0].x.push_back(double(i + 1));
            g.series[0].y.push_back(values[3]);
        } else {
            for (std::size_t s = 0; s < 4; ++s) {
                g.series[s].x.push_back(double(i + 1));
                g.series[s].y.push_back(values[s]);
            }
        }
        // A line chart takes its price range from the closes alone; the other styles look at all
        // four values.
        for (std::size_t s = seriesCount == 1 ? 3 : 0; s < 4; ++s)
            if (values[s] != kHole) lo = std::min(lo, values[s]), hi = std::max(hi, values[s]);
    }
    surface.axisX.min = 0.5;
    surface.axisX.max = double(grid.size()) + 0.5;
    // No price was found, so the axis gets the range 0 to 1 instead of infinite limits.
    if (lo > hi) lo = 0, hi = 1;
    // Five percent of the range on each side: prices from 100 to 110 give an axis from 99.5 to
    // 110.5. A flat price uses one percent of itself, at least 0.01, because an axis without
    // height cannot be scaled.
    const double margin = hi > lo ? (hi - lo) * 0.05 : std::max(std::abs(hi) * 0.01, 0.01);
    surface.axisY.min = lo - margin;
    surface.axisY.max = hi + margin;

    const bool ma = settings.Indicator(CI_MA), bollinger = settings.Indicator(CI_BOLLINGER);
    if (ma || bollinger) {
        if (const auto range = IndicatorRange(grid)) {
            surface.axisY.max = std::max(surface.axisY.max, range->second);
            surface.axisY.min = std::min(surface.axisY.min, range->first);
        }
        // Without volume the second axis copies the price axis, so indicator prices need no
        // scaling. With volume, PlotVolume draws the indicators itself, once it has changed both
        // axes.
        if (!settings.showVolume) {
            surface.axisY2.min = surface.axisY.min;
            surface.axisY2.max = surface.axisY.max;
            PlotIndicators(grid, 1.0, 0.0);
        }
    }
}

std::optional<std::pair<double, double>> ChartPlotter::IndicatorRange(const std::vector<ChartBar>& bars) const
{
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    const auto take = [&](double v) {
        if (v == kHole) return;
        const double c = ConvertPrice(v);
        lo = std::min(lo, c), hi = std::max(hi, c);
    };
    for (const ChartBar& b : bars) {
        if (!b.valid) continue;
        if (settings.Indicator(CI_MA)) take(b.ma1), take(b.ma2);
        if (settings.Indicator(CI_BOLLINGER)) take(b.bollingerHigh), take(b.bollingerMedium), take(b.bollingerLow);
    }
    // No value was taken, so both limits are still infinite and must not reach the axis.
    if (lo > hi) return std::nullopt;
    return std::make_pair(lo, hi);
}

double ChartPlotter::MaxMacd(const std::vector<ChartBar>& bars)
{
    // By absolute value: an all-negative MACD keeps its sign instead of being mirrored.
    double m = 0.0;
    for (const ChartBar& b : bars) {
        if (!b.valid) continue;
        for (double v : {b.macdFast, b.macdSignal})
            if (v != kHole) m = std::max(m, std::abs(v));
    }
    return m;
}

// The series number starts at 1. Each bar gets a point, with a hole for an invalid one, so the
// curve stays aligned with the grid; the value function is called for valid bars only.
void ChartPlotter::PlotIndicator(int series, ChartColour colour, const std::vector<ChartBar>& bars,
                                 const std::function<double(const ChartBar&)>& value)
{
    ChartGroup& g = surface.groups[1];
    if (g.series.size() < 10) g.series.resize(10);
    ChartSeries& s = g.series[static_cast<std::size_t>(series - 1)];
    s = ChartSeries{};
    s.colour = ToQColor(settings.colours[colour]);
    s.x.resize(bars.size());
    s.y.resize(bars.size());
    for (std::size_t i = 0; i < bars.size(); ++i) {
        s.x[i] = double(i + 1);
        s.y[i] = bars[i].valid ? value(bars[i]) : kHole;
    }
}

// Slots 1 and 2 are the moving averages, 3 to 5 Bollinger, 6 to 8 RSI, 9 and 10 MACD. The second
// axis must have its final maximum before the call, since the lower third is derived from it.
void ChartPlotter::PlotIndicators(const std::vector<ChartBar>& bars, double scale, double offset)
{
    ChartGroup& g = surface.groups[1];
    g.visible = true;
    g.hole = kHole;
    if (g.series.size() < 10) g.series.resize(10);
    // All ten slots are emptied first, so an indicator that was switched off disappears. Volume
    // bars from slot 11 on are left alone.
    for (std::size_t s = 0; s < 10; ++s) g.series[s] = ChartSeries{};
    const double third = surface.axisY2.max / 3.0;
    // Maps a price onto the second axis. With a price axis from 80 to 110 and a volume axis up to
    // 60, the offset is 80 and the scale 2, so 95 lands on 30, halfway up both.
    const auto price = [&](double v) { return v == kHole ? kHole : (ConvertPrice(v) - offset) * scale; };
    if (settings.Indicator(CI_MA)) {
        PlotIndicator(1, CC_MA, bars, [&](const ChartBar& b) { return price(b.ma1); });
        PlotIndicator(2, CC_MA, bars, [&](const ChartBar& b) { return price(b.ma2); });
    }
    if (settings.Indicator(CI_BOLLINGER)) {
        PlotIndicator(3, CC_BOLLINGER_HIGH, bars, [&](const ChartBar& b) { return price(b.bollingerHigh); });
        PlotIndicator(4, CC_BOLLINGER_MEDIUM, bars, [&](const ChartBar& b) { return price(b.bollingerMedium); });
        PlotIndicator(5, CC_BOLLINGER_LOW, bars, [&](const ChartBar& b) { return price(b.bollingerLow); });
    }
    // RSI and MACD live in the lower third of the volume axis: without volume they are not drawn.
    if (!settings.showVolume) return;
    if (settings.Indicator(CI_RSI)) {
        // RSI runs from 0 to 100, so 100 reaches the top of the third: with a third of 20, an RSI
        // of 70 is drawn at 14.
        const auto rsi = [&](double v) { return v == kHole ? kHole : v * third * 0.01; };
        PlotIndicator(6, CC_RSI9, bars, [&](const ChartBar& b) { return rsi(b.rsi9); });
        PlotIndicator(7, CC_RSI14, bars, [&](const ChartBar& b) { return rsi(b.rsi14); });
        PlotIndicator(8, CC_RSI25, bars, [&](const ChartBar& b) { return rsi(b.rsi25); });
    }
    if (settings.Indicator(CI_MACD)) {
        const double largest = MaxMacd(bars);
        // The largest absolute value reaches the top of the third: with 0.5 as the largest and a
        // third of 20, 0.25 is drawn at 10. If all values are zero, holes avoid a division by
        // zero.
        const auto macd = [&](double v) { return v == kHole || largest == 0.0 ? kHole : v * third / largest; };
        PlotIndicator(9, CC_MACD_SIGNAL, bars, [&](const ChartBar& b) { return macd(b.macdSignal); });
        PlotIndicator(10, CC_MACD_FAST, bars, [&](const ChartBar& b) { return macd(b.macdFast); });
    }
}

// Needs the price limits that PlotBars or PlotTicks has just set, and widens them downwards. A
// second call without plotting the prices anew would widen them again.
void ChartPlotter::PlotVolume(const std::vector<ChartBar>& bars)
{
    ChartGroup& g = surface.groups[1];
    ChartAxis& y2 = surface.axisY2;
    g.visible = true;
    g.hole = kHole;
    y2.shown = true;
    y2.lineColour = ToQColor(settings.colours[CC_AXIS]);
    double largest = 0.0;
    for (const ChartBar& b : bars)
        if (b.valid && b.volume != kHole) largest = std::max(largest, b.volume);
    const bool thousands = largest > 1000;
    const double factor = thousands ? 0.001 : 1.0;
    y2.volumeNumbers = thousands ? 1000 : 1;
    y2.title = QStringLiteral("Volume");
    // The first ten series stay reserved for the indicators; each bar then has a series of its
    // own, a two-point line from zero up to its volume, so that it can have its own colour.
    g.series.assign(bars.size() + 10, ChartSeries{});
    const bool timeChart = settings.IsTimeChart();
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const ChartBar& b = bars[i];
        ChartSeries& s = g.series[i + 10];
        s.look = ChartSeries::Look::VolumeBar;
        s.x = {double(i + 1), double(i + 1)};
        s.y = {b.valid ? 0.0 : kHole, b.valid && b.volume != kHole ? b.volume * factor : kHole};
        // The lower colour is for a close below the previous entry's close. The first entry has no
        // predecessor and ticks are not compared, so both take the higher colour.
        const bool lower = settings.volumeColouring && timeChart && i > 0 && b.close < bars[i - 1].close;
        s.colour = ToQColor(settings.colours[lower ? CC_VOLUME_LOWER : CC_VOLUME_HIGHER]);
    }
    // The volume fills the lower third.
    y2.min = 0.0;
    // Three times the largest volume keeps the bars in the lower third: 25400 is shown in
    // thousands, truncated to 25, and gives a maximum of 75. A result of zero is replaced by 3 so
    // the axis keeps a height.
    y2.max = 3.0 * std::trunc(largest * factor);
    if (!(y2.max > 0)) y2.max = 3.0;
    // Room below the prices for the volume; the price numbers keep to the prices.
    ChartAxis& y = surface.axisY;
    // The price limits must be saved before the minimum is lowered, or the price numbers would
    // spread into the volume's area.
    y.dataMin = y.min;
    y.dataMax = y.max;
    y.placement = ChartAxis::kNumbersOverData;
    // Half the range is added below, which leaves the prices the upper two thirds: 100 to 130
    // becomes 85 to 130.
    y.min = y.min - (y.max - y.min) * 0.5;
    if (timeChart && settings.IndicatorWord() != 0) {
        const double span = y.max - y.min;
        if (span > 0) PlotIndicators(bars, y2.max / span, y.min);
    }
}

// Each tick is one point at its open value, coloured by where that lies against the tick's own
// high and close: at or above high, above close, or neither.
void ChartPlotter::PlotTicks()
{
    ChartGroup& g = surface.groups[0];
    g.kind = ChartKind::Line;
    g.hole = kHole;
    g.series.assign(1, ChartSeries{});
    ChartSeries& s = g.series[0];
    s.colour = ToQColor(settings.colours[CC_CHART]);
    s.look = ChartSeries::Look::Points;
    surface.axisX.labels.clear();
    surface.axisY.title = yTitle;
    const std::size_t n = received.size();
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (std::size_t i = 0; i < n; ++i) {
        const ChartBar& t = received[i];
        const double y = ConvertPrice(t.open);
        s.x.push_back(double(i + 1));
        s.y.push_back(y);
        lo = std::min(lo, y), hi = std::max(hi, y);
        const ChartColour c = y >= ConvertPrice(t.high) ? CC_TICK_HIGH
                              : y > ConvertPrice(t.close) ? CC_TICK_MEDIUM
                                                          : CC_TICK_LOW;
        s.pointColours[static_cast<int>(i)] = ToQColor(settings.colours[c]);
        // Every tenth tick is labelled with its time, but never the last one: 25 ticks get labels
        // at 10 and 20, 20 ticks only at 10.
        if ((i + 1) % 10 == 0 && i + 1 < n) surface.axisX.labels.emplace_back(double(i + 1), Format(t.time, u"%d %b %H:%M"));
    }
    surface.axisX.min = 0.5;
    surface.axisX.max = double(std::max<std::size_t>(n, 1)) + 0.5;
    if (lo > hi) lo = 0, hi = 1;
    const double margin = hi > lo ? (hi - lo) * 0.1 : std::max(std::abs(hi) * 0.01, 0.01);
    surface.axisY.min = lo - margin;
    surface.axisY.max = hi + margin;
}

// Picks the labels by period. Pixel distances come from the X axis limits, so the prices must have
// been plotted first.
void ChartPlotter::LabelTimeAxis()
{
    std::vector<std::pair<double, QString>>& labels = surface.axisX.labels;
    labels.clear();
    if (grid.empty()) return;
    const QFontMetrics fm(surface.labelFont);
    const QString sessionText = session ? session->Text() : QString();
    const int dateWidth = fm.horizontalAdvance(QStringLiteral("99 Dec"));
    const auto pixel = [&](std::size_t i) { return surface.ToPixel(0, double(i + 1), 0.0, area).x(); };
    const auto label = [&](std::size_t i, const QString& text) { labels.emplace_back(double(i + 1), text); };
    const int period = settings.period;
    if (period == 0) {
        PackedTime reference = grid.front().time;
        bool dated = false;
        for (std::size_t i = 0; i < grid.size(); ++i) {
            const PackedTime& t = grid[i].time;
            // A later day than the reference has begun: its first bar carries the closing and
            // opening times, and it becomes the new reference.
            if (!SameDay(t, reference) && PackedTimeCompare(t, reference) > 0) {
                label(i, sessionText);
                reference = t;
            } else if (t.minute == 0) {
                if (t.hour == 13 || t.hour == 16) label(i, Format(t, u"%H:%M"));
                else if (t.hour != 18) label(i, QStringLiteral(" "));
            } else {
                const int m = t.hour * 60 + t.minute;
                // The date is written once, at the first bar from 14:30 to 15:28 that is not on
                // the full hour, which puts it between the labels for 13:00 and 16:00.
                if (!dated && m > 14 * 60 + 29 && m < 15 * 60 + 29) {
                    label(i, Format(t, u"%d %b"));
                    dated = true;
                }
            }
        }
    } else if (period <= 2) {
        std::size_t dayStart = 0;
        for (std::size_t i = 1; i < grid.size(); ++i) {
            if (SameDay(grid[i].time, grid[i - 1].time)) continue;
            // A day is dated at its middle bar once the next day begins: for bars 0 to 7 with the
            // change at 8, that is bar 4.
            const std::size_t middle = (dayStart + i) / 2;
            label(middle, Format(grid[middle].time, u"%d %b"));
            const double room = pixel(i) - pixel(middle);
            // Both labels are centred, so half of each width must fit between them: 90 and 40
            // pixels need more than 65. Otherwise the change of day gets a blank label.
            const bool fits = (fm.horizontalAdvance(sessionText) + dateWidth) / 2.0 < room;
            label(i, fits ? sessionText : QStringLiteral(" "));
            dayStart = i;
        }
    } else {
        const bool mondays = period >= 5;
        std::optional<double> last;
        for (std::size_t i = 0; i < grid.size(); ++i) {
            if (i > 0 && SameDay(grid[i].time, grid[i - 1].time)) continue;
            // The two longest periods label Mondays only; a week whose Monday is not in the grid
            // gets no label.
            if (mondays && PackedTimeWeekday(grid[i].time) != 1) continue;
            const double at = pixel(i);
            // A date is left out if it would start within one date's width of the last one
            // written, so labels cannot overlap.
            if (!last || at - *last > dateWidth) {
                label(i, Format(grid[i].time, u"%d %b"));
                last = at;
            }
        }
    }
}

// Rebuilds the plot from the settings and the received data. Labels come last because PlotBars
// clears them and sets the X axis they are measured on.
void ChartPlotter::Redraw()
{
    surface.axisX.grid = surface.axisY.grid = settings.gridStyle;
    surface.axisX.shown = surface.axisY.shown = settings.axesShown;
    // The X-axis mode holds only without volume.
    surface.axisX.placement = settings.xAxisMode && !settings.showVolume ? ChartAxis::kLabelsBeside : ChartAxis::kLabelsCentred;
    surface.axisY.placement = ChartAxis::kLabelsCentred; // the volume's plot sets its own
    if (!settings.showVolume) {
        surface.axisY2.shown = false;
        // Removes old volume bars and indicators. This must precede PlotBars, which may fill the
        // group with indicators again.
        surface.groups[1].series.assign(1, ChartSeries{});
    }
    if (!settings.IsTimeChart()) {
        PlotTicks();
        if (settings.showVolume) PlotVolume(received);
        return;
    }
    FillBarGrid();
    PlotBars();
    if (settings.showVolume) PlotVolume(grid);
    LabelTimeAxis();
}

// Recolours the price series and the frame in place. Volume bars, indicators and single tick
// points get their colours while being plotted, so they change only at the next Redraw.
void ChartPlotter::ApplyColours()
{
    const auto c = [&](ChartColour k) { return ToQColor(settings.colours[k]); };
    for (ChartSeries& s : surface.groups[0].series) s.colour = c(CC_CHART);
    surface.background = c(CC_BACKGROUND);
    surface.plotBackground = c(CC_BACKGROUND);
    surface.axisX.gridColour = surface.axisY.gridColour = c(CC_GRID);
    surface.axisX.lineColour = surface.axisY.lineColour = c(CC_AXIS);
    surface.titleColour = c(CC_AXIS);
    if (settings.showVolume) surface.axisY2.lineColour = c(CC_AXIS);
}

ChartColourMap ChartPlotter::ExchangeColours() const
{
    ChartColourMap map;
    for (int i = 0; i < CC_COUNT; ++i)
        map[kColourKeys[i].name] = settings.colours[static_cast<std::size_t>(i)];
    return map;
}

// Names missing from the map keep their present colour, and unknown names are ignored.
void ChartPlotter::TakeColours(const ChartColourMap& colours)
{
    for (int i = 0; i < CC_COUNT; ++i) {
        const auto it = colours.find(kColourKeys[i].name);
        if (it != colours.end()) settings.colours[static_cast<std::size_t>(i)] = it->second;
    }
    ApplyColours();
}

// ---- texts ---------------------------------------------------------------------------------------------

QString ChartPlotter::TitleText() const
{
    if (!settings.IsTimeChart()) return QStringLiteral("Tick Chart");
    return QStringLiteral("Time Chart:") + QStringLiteral(" Frame = ") + ChartPeriodName(settings.period) +
           QStringLiteral(", Interval = ") + ChartIntervalName(settings.interval) + QStringLiteral(", Source = ") +
           (settings.type == CHART_TYPE_BIDASK ? QStringLiteral("Bid/Ask") : QStringLiteral("Trade"));
}

void ChartPlotter::SetTitle(const QString& statusText)
{
    status = statusText;
    surface.title = statusText.isEmpty() ? TitleText() : TitleText() + u'\n' + statusText;
}

QString ChartPlotter::TooltipText(int point) const
{
    QString text;
    if (point < 0) return text;
    // Prices and volumes in the program's number style ("1 956.5200", "12 345").
    const auto grouped = [](const QString& plain) {
        const std::optional<std::string> text = GroupNumberText(plain.toStdString());
        return text ? QString::fromStdString(*text) : plain;
    };
    const auto price = [&](double v) { return grouped(QString::asprintf("%.4f", ConvertPrice(v))); };
    const auto volume = [&](double v) { return grouped(QString::asprintf("%.0f", v)); };
    if (!settings.IsTimeChart()) {
        if (static_cast<std::size_t>(point) >= received.size()) return text;
        const ChartBar& t = received[static_cast<std::size_t>(point)];
        text = Format(t.time, u"%d %b %H:%M") + QStringLiteral("\r\nPrice: ") + price(t.open);
        if (settings.showVolume) text += QStringLiteral("\r\nVolume: ") + volume(t.volume);
    } else {
        int seen = -1;
        std::size_t i = 0;
        // Finds the grid bar behind the point by counting as PlotBars did: with bar 1 empty and
        // bars 0 and 2 filled, point 1 is bar 2. The short-circuit matters, as only counted bars
        // may advance the number.
        for (; i < grid.size(); ++i)
            if (Counted(i) && ++seen == point) break;
        if (i >= grid.size()) return text;
        const ChartBar& b = grid[i];
        text = Format(b.time, settings.interval == 4 ? u"%d %B" : u"%d %b %H:%M");
        if (settings.style == 2) {
            text += QStringLiteral("\r\nClose: ") + price(b.close);
        } else {
            text += QStringLiteral("\r\nOpen: ") + price(b.open) + QStringLiteral("\r\nClose: ") + price(b.close) +
                    QStringLiteral("\r\nHigh: ") + price(b.high) + QStringLiteral("\r\nLow: ") + price(b.low);
        }
        if (settings.showVolume) text += QStringLiteral("\r\nVolume: ") + volume(b.volume);
    }
    return text.left(159);
}
