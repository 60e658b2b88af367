#pragma once
// The chart pane of an order book (`CChartWnd`): a working window that keeps the chart's settings
// (per book in [CQuotesWnd<n>], defaults in [CQuotesWndDefault]), reads the instrument's session hours
// from the Registry, asks the chart service for bars or ticks (full requests, and incremental ones on
// the refresh timer of a time chart), follows the instrument's trades as live ticks, and paints its
// ChartPlotter's surface. A picture of the chart is kept for the book's transparency mode.
//
// Messages: UM_CHARTREPLY (ChartRequest.h), UM_CHARTTICK (payload PayloadOf<CTradeItem>),
// UM_CHARTCOLORS (payload PayloadOf<ChartColourMap>), UM_SETVIEWCURRENCY (the framework's).
#include "ChartDialogs.h"
#include "ChartPlot.h"
#include "ChartRequest.h"
#include "CurWnd.h"
#include "OrderBookWnd.h"

#include <QBasicTimer>
#include <QPicture>

#include <memory>
#include <optional>

class ChartTradeSource;
class CTradeItem;
class DSConnectionManager;

class CChartWnd final : public CFECurWnd, public BookChartPane {
public:
    static constexpr int kRetryTimerMs = 2000;

    CChartWnd(CQuotesWnd* book, QWidget* parent, DSConnectionManager& manager, ChartService& service = TheChartService());
    ~CChartWnd() override;

    // ---- BookChartPane ----
    QWidget* Widget() override { return this; }
    void SetIssue(const QString& name) override;
    void LoadDefaults() override;
    void LoadSettings(int index) override;
    void SaveSettings(int index) override;
    void SetChartFont(const LogFont& font) override { ApplyFont(font); }
    void SetViewCurrency(const QString& code) override;
    void Refresh() override { Request(); }
    void RunProperties() override { ShowProperties(); }
    const QPicture* TransparencyPicture() const override { return keepPicture_ && !picture_.isNull() ? &picture_ : nullptr; }

    // ---- operations ----
    // Re-reads the axis options and sends a full request.
    void Request();
    void SetInterval(int interval);
    void SetPeriod(int period);
    void SetStyle(int style);
    void SetShowVolume(bool on);
    void ApplyColours();
    void ApplyFont(const LogFont& font);
    void ApplyProperties(const ChartProperties& values);
    void ShowProperties();
    // Plots the data by type (and keeps the picture).
    void RedrawChart();
    double TickCount() const { return ChartPlotter::TickCount(width()); }

    ChartPlotter& Plotter() { return plot_; }
    const QString& Issue() const { return issue_; }
    bool Incremental() const { return incremental_; }
    bool RefreshTimerActive() const { return refreshTimer_.isActive(); }
    int RefreshMs() const { return refreshMs_; }
    bool RetryTimerActive() const { return retryTimer_.isActive(); }
    bool TradeSourceOpen() const;
    int Redraws() const { return redraws_; }
    int RequestsSent() const { return requests_; }
    const QPicture& Picture() const { return picture_; }
    // The tooltip's text for a pixel of the pane (empty: none within 4 pixels).
    QString TooltipAt(const QPoint& pixel) const;

    // ---- message handlers (public for the trade source and tests) ----
    void OnReplyStatus(std::intptr_t status);
    void OnReplyBars(std::vector<ChartBar> bars);
    // A trade passed by the source (status and type already checked).
    void OnTick(const CTradeItem& trade);
    // The next refresh of the timer (timer 1), as the timer runs it.
    void OnRefreshTimer();

    // CFECurWnd
    void PaintContent(QPainter& painter) override;
    QString GetSettingsKey() override { return QString(); }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    bool event(QEvent* e) override;
    // A right click on the chart opens its book's menu (the chart commands, the book's rates).
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void Send(const PackedTime& from, const PackedTime& to);
    bool ReadSessionHours();
    void CloseTradeSource();
    void OpenTradeSource();
    void UpdatePriceConversion();

    CQuotesWnd* book_;
    DSConnectionManager& manager_;
    ChartService& service_;
    ChartPlotter plot_;
    QString issue_;
    bool incremental_ = false;
    bool keepPicture_ = false;
    bool created_ = false;
    int refreshMs_ = 0;
    int redraws_ = 0;
    int requests_ = 0;
    QBasicTimer refreshTimer_;
    QBasicTimer retryTimer_;
    std::unique_ptr<ChartTradeSource> trades_;
    QPicture picture_;
};

// Installs the chart pane maker of the order books (the program calls it at start).
void RegisterChartPane();
