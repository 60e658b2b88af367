#pragma once
// What a chart pane knows and does without its window: its settings (kept per order book in the
// profile), the instrument's session hours, the requested period, the bars received, the time
// chart's bar grid, and the plotting of bars, ticks, volume, indicators and time-axis labels into a
// ChartSurface. CChartWnd (ChartWnd.h) wraps it with timers, requests and the live trades.
#include "ChartRequest.h"
#include "ChartSurface.h"
#include "ColorRef.h"
#include "PackedTime.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class ProfileFile;

// The 18 colours of a chart, in the order of their profile keys.
enum ChartColour : int {
    CC_CHART,
    CC_BACKGROUND,
    CC_GRID,
    CC_AXIS,
    CC_VOLUME_HIGHER,
    CC_VOLUME_LOWER,
    CC_BOLLINGER_HIGH,
    CC_BOLLINGER_MEDIUM,
    CC_BOLLINGER_LOW,
    CC_MA,
    CC_RSI9,
    CC_RSI14,
    CC_RSI25,
    CC_MACD_FAST,
    CC_MACD_SIGNAL,
    CC_TICK_HIGH,
    CC_TICK_MEDIUM,
    CC_TICK_LOW,
    CC_COUNT
};

// The indicator switches: one byte each of one word, lowest first.
enum ChartIndicator : int { CI_MA = 0, CI_MACD = 1, CI_BOLLINGER = 2, CI_RSI = 3 };

struct ChartSettings {
    int interval = 3; // 0 one minute, 1 five minutes, 2 fifteen minutes, 3 one hour, 4 one day
    int type = CHART_TYPE_TRADES;
    int style = 0;    // 0 candles, 1 OHLC bars, 2 closing-price line
    int period = 3;   // 0 1 day, 1 2 days, 2 3 days, 3 1 week, 4 2 weeks, 5 1 month, 6 2 months
    std::array<std::uint8_t, 4> indicators{}; // by ChartIndicator
    bool showVolume = false;
    bool volumeColouring = false;
    bool axesShown = true; // not stored
    bool gridStyle = true; // not stored
    bool xAxisMode = true; // not stored
    std::array<COLORREF, CC_COUNT> colours = DefaultColours();

    static std::array<COLORREF, CC_COUNT> DefaultColours();
    bool Indicator(ChartIndicator i) const { return indicators[static_cast<std::size_t>(i)] != 0; }
    std::uint32_t IndicatorWord() const;
    bool IsTimeChart() const { return type != CHART_TYPE_TICK; }

    // Reads the keys of a section (missing keys keep the current values; volume and indicators
    // default to off), in the order of the table.
    void Read(const ProfileFile& profile, const std::u16string& section);
    void Write(const std::u16string& section) const;
};

// The profile keys of the colours.
const char16_t* ChartColourKey(ChartColour c);

// The named colour map the dialogs edit: ordered by name ("Axis" first).
using ChartColourMap = std::map<std::string, COLORREF>;
const char* ChartColourName(ChartColour c);

// The times of a trading day: a trade counts when it is later than the opening minute and not later
// than the closing minute.
struct SessionHours {
    int openHour = 0, openMinute = 0, closeHour = 0, closeMinute = 0;
    int OpenMinutes() const { return openHour * 60 + openMinute; }
    int CloseMinutes() const { return closeHour * 60 + closeMinute; }
    // "%02u:%02u//%02u:%02u" of closing and opening time.
    QString Text() const;
};

// The Registry's text of the times ("1000;1845", blanks ignored): the hour is read from the first
// two and the minute from the last two characters of each part. Outside data: a text that is too
// short, not digits where they are read, or out of the clock cannot be read (nullopt).
std::optional<SessionHours> ParseSessionHours(QStringView value);

using ChartDayTest = std::function<bool(const PackedTime& date)>;
// The moment is on a business day and inside the session.
bool InSession(const SessionHours& hours, const PackedTime& moment, const ChartDayTest& isBusinessDay);

// The start of a period ending at `to`: the intraday intervals of 5 and 15 minutes and one hour cut
// `to` to their step first; periods 0..2 go back 1..3 business days, the others 7 or 14 days, one or
// two months.
PackedTime ChartPeriodStart(const PackedTime& to, int interval, int period, const ChartDayTest& isBusinessDay);

// Names shown in titles and the properties dialog.
QString ChartPeriodName(int period);
QString ChartIntervalName(int interval);
// The interval of a name, -1 for none.
int ChartIntervalOfName(const QString& name);
// The refresh of a time chart's interval in ms (0: none).
int ChartRefreshMs(int type, int interval);

class ChartPlotter {
public:
    ChartSettings settings;
    std::optional<SessionHours> session;
    PackedTime from, to, nextFrom;
    std::vector<ChartBar> received; // bars or ticks as they arrived
    std::vector<ChartBar> grid;     // the time chart's bars with the empty ones
    ChartSurface surface;
    QString yTitle;   // "Price, <currency>" or empty
    QString status;   // the last status text under the title
    QRect area{0, 0, 400, 300}; // the pane's client area

    // Instrument price to the view currency (default: rounded to 5 decimals).
    std::function<double(double)> convertPrice;
    // Business days (default: Monday to Friday).
    ChartDayTest isBusinessDay;

    ChartPlotter();

    double ConvertPrice(double price) const;

    // ---- data ----
    void ClearData();
    void FillBarGrid();
    void AddEmptyBars(const PackedTime& a, const PackedTime& b);
    // Plots the current data by the chart type.
    void Redraw();

    // ---- plotting ----
    void SetStyle(int style);
    void PlotBars();
    void PlotIndicators(const std::vector<ChartBar>& bars, double scale, double offset);
    void PlotVolume(const std::vector<ChartBar>& bars);
    void PlotTicks();
    void LabelTimeAxis();
    void ApplyColours();
    ChartColourMap ExchangeColours() const;         // the pane's colours for the dialogs
    void TakeColours(const ChartColourMap& colours); // from the dialogs, applied

    // The largest absolute MACD value of the valid bars (0 when none).
    static double MaxMacd(const std::vector<ChartBar>& bars);
    // The lowest and highest MA / Bollinger values shown (converted); nullopt when none.
    std::optional<std::pair<double, double>> IndicatorRange(const std::vector<ChartBar>& bars) const;

    // ---- texts ----
    QString TitleText() const;
    // The chart title: the title text, and the status text on a line of its own when given.
    void SetTitle(const QString& statusText);
    // The tooltip of a price point (0-based), cut to 159 characters; empty outside the data.
    QString TooltipText(int point) const;
    // The number of ticks a pane of that width keeps.
    static int TickCount(int width) { return width / 16; }

    // Whether a time chart counts the grid bar (valid with a close, or the first bar).
    bool Counted(std::size_t index) const;

private:
    void PlotIndicator(int series, ChartColour colour, const std::vector<ChartBar>& bars,
                       const std::function<double(const ChartBar&)>& value);
};
