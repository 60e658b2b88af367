/*
 * Drives a chart from request to paint. Naming an instrument clears the old data, reads its
 * session hours and sends a full request; the reply comes back as a window message whose bars go
 * to the plotter, and painting only renders the plotter's surface. Afterwards a time chart is kept
 * current by timed incremental requests, a tick chart by live trades posted from the messaging
 * thread. The flag incremental_ decides whether arriving bars are merged or replace what is held,
 * so it has to be set before the request goes out.
 */
#include "ChartWnd.h"

#include "CommConnection.h"
#include "CommonHelpers.h"
#include "FontRecord.h"
#include "IssueRow.h"
#include "OleDate.h"
#include "OrderBookGrid.h"
#include "OrderBookWnd.h"
#include "Profile.h"
#include "ResourceLibrary.h"
#include "TradeCaches.h"
#include "TradeItems.h"
#include "TradeSupport.h"
#include "UiGuard.h"
#include "UiServices.h"
#include "XHandle.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QTimerEvent>
#include <QToolTip>

#include <cstring>

using vorna::detail::PriceInView;
using vorna::detail::RegistryItemValue;
using vorna::detail::ServerTimeNow;

namespace {

double ToDouble(const BcdNumber<BCD_PRICE>& v) { return v.ToDouble(); }

// Turns a reply status into the chart title: the resource string if there is one, otherwise the
// English fallback. CHART_STATUS_DATA gives an empty text, which clears an earlier message.
QString StatusText(std::intptr_t status)
{
    const auto res = [](unsigned id, const char* fallback) {
        return LoadResString(id).value_or(QString::fromLatin1(fallback));
    };
    switch (status) {
    case CHART_STATUS_DATA: return QString();
    case CHART_STATUS_UNREACHABLE: return res(5767, "The chart service cannot be reached");
    case CHART_STATUS_EMPTY: return res(5769, "No chart data for this time");
    case CHART_STATUS_DENIED: return res(5768, "Access to the chart service is denied");
    default: return QStringLiteral("Unknown error");
    }
}

} // namespace

// ---- the live trades -------------------------------------------------------------------------------------

// The instrument's trades as they print: every new or changed trade that may count is posted to the
// pane as a copy; the pane checks the session (on its own thread) and plots it.
class ChartTradeSource final : public TradeCache {
public:
    // The name is cut to 1023 bytes, so Bound() writes at most 1024 bytes with the terminator.
    ChartTradeSource(CChartWnd& pane, DSConnectionManager& manager, const QString& issue)
        : TradeCache(false, manager), pane_(pane.Id()), issue_(issue.toLatin1().left(1023))
    {
    }
    // Closed here, while the overrides and members of this class still exist; in the base
    // destructor virtual calls would no longer reach them.
    ~ChartTradeSource() override { Close(); }

    // Both ends of the range are the same name, which narrows the source to this one instrument.
    const char* GetRangeLow(char* buffer) override { return Bound(buffer); }
    const char* GetRangeHigh(char* buffer) override { return Bound(buffer); }

    // Which rows reach the chart (messaging thread, lock held).
    static bool PassesNew(const CTradeItem& t)
    {
        // Status 18 counts only with type 'A', status 2 and 12 with any type; a type_ext of 'R'
        // rules the row out in each case.
        return ((t.status == 18 && t.type == 'A') || t.status == 2 || t.status == 12) && t.type_ext != 'R';
    }
    // Narrower than PassesNew: a row that changes to status 12 or 18 is not posted.
    static bool PassesUpdate(const CTradeItem& t) { return t.status == 2 && t.type_ext != 'R'; }

protected:
    int InsertRow(CTradeItem& row) override
    {
        // Rows that come in before the source is ready are not posted.
        if (IsReady() && PassesNew(row)) Post(row);
        return 0; // the chart keeps its own ticks
    }
    int UpdateRow(CTradeItem& row) override
    {
        if (IsReady() && PassesUpdate(row)) Post(row);
        return 0;
    }

private:
    const char* Bound(char* buffer) const
    {
        std::memcpy(buffer, issue_.constData(), static_cast<std::size_t>(issue_.size()));
        buffer[issue_.size()] = '\0';
        return buffer;
    }
    void Post(const CTradeItem& row) const
    {
        // The pane is addressed by its window id and receives its own copy of the row, so this
        // thread never touches the pane object.
        PostToWindow(pane_, UM_CHARTTICK, 0, 0, std::make_unique<PayloadOf<CTradeItem>>(row));
    }

    WindowId pane_;
    QByteArray issue_;
};

// ---- the pane ------------------------------------------------------------------------------------------------

CChartWnd::CChartWnd(CQuotesWnd* book, QWidget* parent, DSConnectionManager& manager, ChartService& service)
    : CFECurWnd(FEW_RATE, parent), book_(book), manager_(manager), service_(service)
{
    setMouseTracking(true);
    // Qt does not erase the background under this attribute, so PaintContent has to cover the
    // whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A click gives the chart the focus, and so the keys: it becomes the active working window
    // (focusInEvent), so Ctrl+C, Ctrl+V and the other keys act on it, not on the window clicked
    // before.
    setFocusPolicy(Qt::ClickFocus);
    // Must be set before SetPeriod below, which hands it to ChartPeriodStart.
    plot_.isBusinessDay = [](const PackedTime& day) { return IsWorkingDay(day); };
    // Read once per pane: a later change of the profile value affects only panes created after it.
    keepPicture_ = AppProfile().GetInt(u"Quotes", u"Transparency", 0) == 1;

    // wparam tells which reply this is: bars come as a payload whose contents are moved out, any
    // other value means that lparam holds a status.
    HandleMessage(UM_CHARTREPLY, [this](FeMessage& m) -> std::intptr_t {
        if (m.wparam == CHART_REPLY_BARS) {
            if (auto bars = m.TakePayload<PayloadOf<std::vector<ChartBar>>>()) OnReplyBars(std::move(bars->value));
        } else {
            OnReplyStatus(m.lparam);
        }
        return 1;
    });
    HandleMessage(UM_CHARTTICK, [this](FeMessage& m) -> std::intptr_t {
        if (auto trade = m.TakePayload<PayloadOf<CTradeItem>>()) OnTick(trade->value);
        return 1;
    });
    HandleMessage(UM_CHARTCOLORS, [this](FeMessage& m) -> std::intptr_t {
        if (auto map = m.TakePayload<PayloadOf<ChartColourMap>>()) {
            plot_.TakeColours(map->value);
            ApplyColours();
        }
        return 1;
    });
    HandleMessage(UM_SETVIEWCURRENCY, [this](FeMessage& m) -> std::intptr_t {
        // The pointer is only borrowed, so the sender's string has to live until this handler
        // returns; null counts as the empty code.
        const auto* code = reinterpret_cast<const QString*>(m.wparam);
        SetViewCurrency(code ? *code : QString());
        return 1;
    });

    ApplyColours();
    SetStyle(plot_.settings.style);
    SetPeriod(plot_.settings.period);
    SetInterval(plot_.settings.interval);
    plot_.SetTitle(QString());
    incremental_ = false;
    // Set last: until then SetViewCurrency and resizeEvent do not redraw or request anything.
    created_ = true;
    // Each tick runs SetIssue again, so the timer goes on until an instrument with readable
    // session hours is set.
    retryTimer_.start(kRetryTimerMs, this);
}

CChartWnd::~CChartWnd()
{
    created_ = false;
    CloseTradeSource();
}

bool CChartWnd::TradeSourceOpen() const { return trades_ != nullptr; }

// A negative index means the defaults, and these take effect at once. For a book's own index the
// values are only read into the settings; SetIssue later works out the period from them.
void CChartWnd::LoadSettings(int index)
{
    plot_.settings.Read(AppProfile(), BookProfileSection(index));
    if (index < 0) {
        // The interval goes before the period because SetPeriod computes the start from the
        // clamped interval.
        SetInterval(plot_.settings.interval);
        SetPeriod(plot_.settings.period);
        SetStyle(plot_.settings.style);
        incremental_ = false;
    }
}

void CChartWnd::LoadDefaults()
{
    LoadSettings(-1);
    ApplyColours();
}

void CChartWnd::SaveSettings(int index) { plot_.settings.Write(BookProfileSection(index)); }

bool CChartWnd::ReadSessionHours()
{
    // Dropped first, so that any failure below leaves no session; without one, OnTick and
    // OnRefreshTimer do nothing.
    plot_.session.reset();
    IssueRow row(issue_, false);
    if (issue_.isEmpty() || !row.Fetch()) return false;
    const std::optional<QString> value = RegistryItemValue(QStringLiteral("t_rules"), QStringLiteral("list-") + row.lstg);
    if (!value) return false;
    plot_.session = ParseSessionHours(*value);
    return plot_.session.has_value();
}

void CChartWnd::SetIssue(const QString& name)
{
    issue_ = name;
    IssueRow row(name, false);
    // No instrument counts as percent; an instrument whose row cannot be fetched does not.
    const bool percent = name.isEmpty() || (row.Fetch() && row.price_currency == u"PCT");
    // The book's menu learns whether the instrument is quoted in percent.
    if (book_) book_->SetMenuFlags(percent ? 0x80 : 0);
    // The source goes before the data, so the old instrument posts nothing more. Ticks already in
    // the queue are caught by the name check in OnTick.
    CloseTradeSource();
    plot_.received.clear();
    plot_.grid.clear();
    plot_.ClearData();
    update();
    // Without session hours nothing is requested and the chart stays empty; the retry timer calls
    // this method again every 2000 ms. A running timer is left alone so that its beat does not
    // start over.
    if (!ReadSessionHours()) {
        if (!retryTimer_.isActive()) retryTimer_.start(kRetryTimerMs, this);
        return;
    }
    retryTimer_.stop();
    incremental_ = false;
    UpdatePriceConversion();
    // Moves the range up to the present server time, so that Request asks for a fresh period.
    SetPeriod(plot_.settings.period);
    Request();
}

// Builds the function that turns a raw price into the shown one. It holds copies of the row and
// the rate, so it has to be rebuilt whenever the instrument or the view currency changes. If the
// row cannot be fetched it is left null, and RedrawChart tries again.
void CChartWnd::UpdatePriceConversion()
{
    IssueRow row(issue_, false);
    if (!row.Fetch()) {
        plot_.convertPrice = nullptr;
        return;
    }
    const CurRate rate = GetViewRate();
    plot_.convertPrice = [row, rate](double price) -> double {
        // Without a conversion the price is rounded to five decimals: 1.2345678 becomes 123456.78,
        // then 123457, then 1.23457.
        if (rate.IsUndefined() || !row.HasConvertiblePrices()) return std::round(price * 100000.0) / 100000.0;
        try {
            BcdNumber<BCD_PRICE> value;
            // A price that does not fit the decimal type gives 0.0, as does a conversion that
            // throws.
            if (value.SetDouble(price) != 0) return 0.0;
            return ToDouble(PriceInView(value, row, &rate));
        } catch (const XHandle&) {
            return 0.0;
        }
    };
}

void CChartWnd::SetPeriod(int period)
{
    plot_.settings.period = std::clamp(period, 0, 6);
    plot_.to = ServerTimeNow();
    plot_.from = ChartPeriodStart(plot_.to, plot_.settings.interval, plot_.settings.period, plot_.isBusinessDay);
    // The first refresh starts where the full request ends.
    plot_.nextFrom = plot_.to;
}

void CChartWnd::SetInterval(int interval)
{
    plot_.settings.interval = std::clamp(interval, 0, 4);
    refreshTimer_.stop();
    // The rate depends on the chart type too, so the type has to be set before this method runs. A
    // result of 0 or less leaves the timer stopped.
    refreshMs_ = ChartRefreshMs(plot_.settings.type, plot_.settings.interval);
    if (refreshMs_ > 0) refreshTimer_.start(refreshMs_, this);
}

void CChartWnd::SetStyle(int style)
{
    plot_.SetStyle(style);
    update();
}

void CChartWnd::SetShowVolume(bool on)
{
    if (plot_.settings.showVolume == on) return;
    plot_.settings.showVolume = on;
    plot_.area = rect();
    update();
}

void CChartWnd::ApplyColours()
{
    plot_.ApplyColours();
    update();
}

void CChartWnd::ApplyFont(const LogFont& font)
{
    const QFont f = ToQFont(font);
    plot_.surface.titleFont = f;
    plot_.surface.labelFont = f;
    if (plot_.settings.IsTimeChart()) plot_.LabelTimeAxis();
    update();
}

// Sends one request for the range with the present settings. The answer arrives later as
// UM_CHARTREPLY, so nothing may count on new data when this returns.
void CChartWnd::Send(const PackedTime& from, const PackedTime& to)
{
    ChartPaneSettings pane;
    pane.window = Id();
    pane.chartType = plot_.settings.type;
    pane.interval = plot_.settings.interval;
    pane.indicators = plot_.settings.IndicatorWord();
    pane.tickCount = TickCount();
    ++requests_;
    service_.SendChartRequest(issue_, OleDateFromPackedTime(from), OleDateFromPackedTime(to), pane);
}

// Asks for the whole stored range but leaves incremental_ as it is; a caller whose reply must
// replace the bars clears the flag first, as SetIssue and resizeEvent do.
void CChartWnd::Request()
{
    if (issue_.isEmpty()) return;
    Send(plot_.from, plot_.to);
}

void CChartWnd::OnRefreshTimer()
{
    if (!plot_.settings.IsTimeChart() || issue_.isEmpty() || !plot_.session) return;
    incremental_ = true;
    const PackedTime now = ServerTimeNow();
    Send(plot_.nextFrom, now);
    // The next range starts one second after this one ends, so the ranges do not overlap: a
    // refresh up to 10:00:00 is followed by one from 10:00:01.
    plot_.nextFrom = now;
    PackedTimeAdd(plot_.nextFrom, PT_SECOND, 1);
}

void CChartWnd::OnReplyStatus(std::intptr_t status)
{
    // Nothing new in a refresh is no news: the title keeps what it says.
    if (status == CHART_STATUS_EMPTY && incremental_) return;
    if (!CommConnection::IsConnected()) return;
    plot_.SetTitle(StatusText(status));
    update();
}

// Merges a refresh or takes over a full reply. For a refresh the window slides: its start is
// worked out again from nextFrom, bars before that start are dropped (one exactly on it stays) and
// the new ones are added at the end.
void CChartWnd::OnReplyBars(std::vector<ChartBar> bars)
{
    if (incremental_) {
        const PackedTime start = ChartPeriodStart(plot_.nextFrom, plot_.settings.interval, plot_.settings.period,
                                                  plot_.isBusinessDay);
        plot_.from = start;
        std::erase_if(plot_.received, [&](const ChartBar& b) { return PackedTimeCompare(b.time, start) < 0; });
        plot_.received.insert(plot_.received.end(), bars.begin(), bars.end());
        // The end only moves forward, never back.
        if (PackedTimeCompare(plot_.nextFrom, plot_.to) > 0) plot_.to = plot_.nextFrom;
    } else {
        plot_.received = std::move(bars);
    }
    RedrawChart();
}

void CChartWnd::RedrawChart()
{
    ++redraws_;
    plot_.area = rect();
    if (!plot_.convertPrice) UpdatePriceConversion();
    plot_.Redraw();
    // A tick chart opens its live trades only here, after the plotted data; repeated calls do no
    // harm because OpenTradeSource returns when a source exists.
    if (plot_.settings.IsTimeChart()) CloseTradeSource();
    else OpenTradeSource();
    if (keepPicture_) {
        picture_ = plot_.surface.RenderPicture(size());
        if (book_) book_->ChartPictureChanged();
    }
    update();
}

void CChartWnd::OpenTradeSource()
{
    if (trades_ || issue_.isEmpty()) return;
    trades_ = std::make_unique<ChartTradeSource>(*this, manager_, issue_);
    trades_->Open(DSDataSource::Dynamic);
}

void CChartWnd::CloseTradeSource() { trades_.reset(); }

// Adds one live trade to a tick chart. Trades of another instrument, outside the session or older
// than the newest tick are dropped; one with the same time as the newest is kept.
void CChartWnd::OnTick(const CTradeItem& trade)
{
    if (plot_.settings.IsTimeChart() || trade.issue_name != issue_) return;
    if (!plot_.session || !InSession(*plot_.session, trade.affirm_moment, plot_.isBusinessDay)) return;
    if (PackedTimeCompare(trade.affirm_moment, plot_.to) < 0) return;
    IssueRow row(issue_, false);
    if (!row.Fetch()) return;
    ChartBar tick;
    // A tick uses the bar's fields in its own way: open holds the trade price, close the inside
    // bid and high the inside ask, both taken from the instrument's row at this moment.
    tick.open = ToDouble(trade.price);
    tick.close = ToDouble(row.bid_inside_price);
    tick.high = ToDouble(row.ask_inside_price);
    if (plot_.settings.showVolume) tick.volume = trade.qty.ToDouble();
    tick.time = trade.affirm_moment;
    plot_.received.push_back(tick);
    plot_.to = trade.affirm_moment;
    // The width limits the ticks: with room for 120, the 121st pushes out the oldest. A count
    // below zero is treated as zero.
    const auto keep = static_cast<std::size_t>(std::max(0.0, TickCount()));
    while (plot_.received.size() > keep && !plot_.received.empty()) plot_.received.erase(plot_.received.begin());
    plot_.area = rect();
    plot_.PlotTicks();
    if (plot_.settings.showVolume) plot_.PlotVolume(plot_.received);
    if (keepPicture_) {
        picture_ = plot_.surface.RenderPicture(size());
        if (book_) book_->ChartPictureChanged();
    }
    update();
}

void CChartWnd::SetViewCurrency(const QString& code)
{
    const QString before = GetViewCurrency();
    // An empty code stands for the default rate, so it is resolved before the comparison;
    // otherwise a request for the default already in use would redraw for nothing.
    const QString wanted = code.isEmpty() ? GetDefaultViewRate() : code;
    if (wanted == before && !before.isEmpty()) return;
    if (!ApplyViewRate(code)) return;
    const CurRate& rate = GetViewRate();
    plot_.yTitle = rate.IsUndefined() ? QString() : QStringLiteral("Price, ") + rate.GetCurrency();
    // Has to follow ApplyViewRate, since the conversion copies the rate now in force.
    UpdatePriceConversion();
    if (created_) {
        // The received bars stay, so RedrawChart can plot them in the new currency without another
        // request.
        plot_.ClearData();
        RedrawChart();
    }
}

void CChartWnd::ApplyProperties(const ChartProperties& values)
{
    ChartSettings& s = plot_.settings;
    const int oldType = s.type;
    // Kind 1 is a tick chart whatever the source says; for other kinds, source 1 gives bid/ask and
    // anything else trades. Set first because SetInterval chooses the refresh rate by type.
    s.type = values.kind == 1 ? CHART_TYPE_TICK : values.source == 1 ? CHART_TYPE_BIDASK : CHART_TYPE_TRADES;
    SetInterval(values.interval);
    SetPeriod(values.period);
    SetStyle(values.style);
    SetShowVolume(values.showVolume);
    values.ApplyTo(s);
    if (values.coloursChanged) {
        plot_.TakeColours(values.colours);
        ApplyColours();
    }
    incremental_ = false;
    // Data of the old type must not be mixed with the new; with the type unchanged the bars stay
    // until the reply replaces them.
    if (oldType != s.type) {
        CloseTradeSource();
        plot_.received.clear();
    }
    if (values.saveDefaults) {
        SaveSettings(-1);
        if (book_ && book_->Container())
            PostFeMessage(book_->Container()->Id(), UM_REFRESHPANES, reinterpret_cast<std::uintptr_t>(book_));
    }
    plot_.SetTitle(QString());
    Request();
}

void CChartWnd::ShowProperties()
{
    const ChartProperties values = ChartProperties::Of(plot_.settings, plot_.ExchangeColours());
    // The dialog works on a copy of the settings. Its first callback applies values while it is
    // still open, colours come back as a posted message, and accepting applies the final values.
    CChartPropDlg dlg(
        values, [this](const ChartProperties& v) { ApplyProperties(v); },
        [this](const ChartColourMap& map) {
            PostToWindow(Id(), UM_CHARTCOLORS, 0, 0, std::make_unique<PayloadOf<ChartColourMap>>(map));
        },
        [this] {
            // The book's font command: the chosen font is the chart's and is kept with the book.
            if (book_) book_->ChooseFont();
        },
        this);
    if (dlg.exec() == QDialog::Accepted) ApplyProperties(dlg.Values());
}

QString CChartWnd::TooltipAt(const QPoint& pixel) const
{
    const auto hit = plot_.surface.Nearest(0, QPointF(pixel), rect());
    if (!hit || hit->distance > 4.0) return QString();
    const ChartGroup& g = plot_.surface.groups[0];
    // In a tick chart x is the tick's number counted from 1, so x = 5 means point 4.
    const auto& series = g.series[static_cast<std::size_t>(hit->series)];
    // The point's place among the plotted points; the tick chart's points are its ticks.
    const int point = plot_.settings.IsTimeChart() ? hit->point
                                                    : static_cast<int>(series.x[static_cast<std::size_t>(hit->point)]) - 1;
    return plot_.TooltipText(point);
}

// Paints into the same rectangle that TooltipAt searches; the two must agree, or tooltips would
// miss the drawn points.
void CChartWnd::PaintContent(QPainter& painter) { plot_.surface.Render(painter, rect()); }

void CChartWnd::resizeEvent(QResizeEvent* e)
{
    CFECurWnd::resizeEvent(e);
    plot_.area = rect();
    // A time chart keeps its bars at any width and is only painted anew.
    if (!created_ || plot_.settings.IsTimeChart()) return;
    // The tick count follows the width: a new full request.
    CloseTradeSource();
    plot_.received.clear();
    plot_.grid.clear();
    plot_.ClearData();
    incremental_ = false;
    Request();
}

void CChartWnd::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == retryTimer_.timerId()) {
        // SetIssue stops this timer itself once the session hours can be read.
        SetIssue(issue_);
        return;
    }
    if (e->timerId() == refreshTimer_.timerId()) {
        OnRefreshTimer();
        return;
    }
    CFECurWnd::timerEvent(e);
}

void CChartWnd::focusInEvent(QFocusEvent* e)
{
    SetActiveFEWindow(this);
    CFECurWnd::focusInEvent(e);
}

void CChartWnd::contextMenuEvent(QContextMenuEvent* e)
{
    // Left to the parent, the order book: its menu is the one that names the chart's commands
    // and runs them on this book.
    e->ignore();
}

bool CChartWnd::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QString text = TooltipAt(help->pos());
        if (text.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), this);
        return true;
    }
    return CFECurWnd::event(e);
}

void RegisterChartPane()
{
    // The pane gets the book's own connection manager and, by the constructor's default argument,
    // the shared chart service. The caller owns the returned pane.
    SetBookChartMaker([](CQuotesWnd& book, QWidget* parent) -> std::unique_ptr<BookChartPane> {
        auto pane = std::make_unique<CChartWnd>(&book, parent, book.Manager());
        pane->Create();
        return pane;
    });
}
