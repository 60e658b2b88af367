#pragma once
// The "Aggregated Orders" window of the upper tab strip: a grid of up to 4 x 4 cells, each the
// price ladder of one instrument (AggQuoteCache) under a header with the instrument chooser, the
// display currency, the last-trades and centring buttons, the aggregate / quote switch and the
// indicator bar of the price levels. Cell k keeps its settings in [CAggsWnd<k>] (Issue, Currency,
// ViewStop, State, ShowYield, fIndicator) and [ViewRate] CAggsWnd<k>; the grid's shape is [Aggs]
// X and Y, chosen in View > Aggregated Orders Layout.
#include "AggQuoteCache.h"
#include "CurWnd.h"
#include "FeDialog.h"
#include "HeaderWnd.h"

#include <QBasicTimer>
#include <QSize>
#include <QString>

#include <array>
#include <atomic>
#include <memory>

class AggLadderModel;
class CFESplitter;
class CAggsWnd;
class LookupComboBoxBase;
class QCheckBox;
class QLabel;
class QMenu;
class QToolButton;

// ---- widget-free -------------------------------------------------------------------------------------

inline constexpr int kAggGridMax = 4;
inline constexpr unsigned kAggGridCommand = 5442;
// Layout menu commands: 5507 .. 5510 columns 1 .. 4, 5511 .. 5514 rows 1 .. 4.
inline constexpr unsigned kAggColumnsFirst = 5507;
inline constexpr unsigned kAggRowsFirst = 5511;

// The indicator bar: the level sums of both sides drawn as bars left (bids) and right (asks) of a
// centre gap h wide, scaled to the width. Empty when every sum is 0.
struct AggIndicatorBar {
    int left = 0;  // x of the bar's left end
    int width = 0;
    int colorItem = 0;
};
std::vector<AggIndicatorBar> LayoutAggIndicator(const std::array<std::int64_t, 5>& bids,
                                                const std::array<std::int64_t, 5>& asks, int areaLeft, int areaWidth,
                                                int gap, int* gapLeft);

// The grid's fit (columns first, then rows, never below 1) and menu (the same rules as the quote
// grid, at most 4 by 4).
struct AggGridShape {
    int columns = 3;
    int rows = 1;
    friend bool operator==(const AggGridShape&, const AggGridShape&) = default;
};
AggGridShape FitAggGrid(AggGridShape wanted, const QSize& client, const QSize& cell);
// Commands of fixed grid shapes.
struct AggFixedShape {
    unsigned command;
    AggGridShape shape;
};
inline constexpr AggFixedShape kAggFixedShapes[] = {
    {5460, {1, 1}}, {5461, {1, 2}}, {5464, {2, 1}}, {5465, {2, 2}}, {5466, {2, 3}}};
void BuildAggGridMenu(QMenu* menu, const QSize& client, const QSize& cell);

// ---- the cell ------------------------------------------------------------------------------------------

// The header of a cell.
class CAggDetailDlg final : public CFECurDlg {
public:
    static constexpr int kComboId = 5130;
    static constexpr int kCurrencyId = 5083;
    static constexpr int kLastTradesId = 5484;
    static constexpr int kCentreId = 5485;
    static constexpr int kAggregateId = 5212;
    static constexpr int kIndicatorHeight = 7;

    explicit CAggDetailDlg(CAggsWnd* cell);
    ~CAggDetailDlg() override;

    // Builds the controls under the cell.
    void Build();
    void RefillCombo();
    // Takes the instrument: the combo's selection, the menu flags and the display currency.
    void SetInstrument(const QString& name);
    const QString& Instrument() const { return instrument_; }
    bool ShowsIndicator() const { return showIndicator_; }
    void SetShowIndicator(bool on);
    void SetAggregateChecked(bool on);
    QString CurrencyText() const { return currency_; }
    LookupComboBoxBase* Combo() const { return combo_; }
    QToolButton* LastTradesButton() const { return lastTrades_; }
    void SetCurrencySetting(const QString& code) { currencySetting_ = code; }
    const QString& CurrencySetting() const { return currencySetting_; }
    QSize GetPreferredSize() override;
    std::intptr_t OnMessage(FeMessage& m) override;
    // With the focus in the header the header is the active window: what it does not handle itself
    // (Window > Next Pane, the view switches) goes to its cell.
    bool OnCmdMsg(unsigned id, CmdKind kind, CmdUI* ui) override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    static const TableListener kListener;
    CAggsWnd* cell_;
    LookupComboBoxBase* combo_ = nullptr;
    QLabel* currencyLabel_ = nullptr;
    QToolButton* lastTrades_ = nullptr;
    QToolButton* centre_ = nullptr;
    QCheckBox* aggregate_ = nullptr;
    QString instrument_;
    QString currency_;
    QString currencySetting_;
    bool showIndicator_ = true;
    std::atomic<bool> refillPosted_{false};
    WindowId selfId_ = 0;
    bool joined_ = false;
};

class CAggsWnd final : public CFECurWnd {
public:
    static constexpr int kTimerMs = 10000;

    explicit CAggsWnd(DSConnectionManager* manager = nullptr);
    ~CAggsWnd() override;

    std::uint16_t GetCommandId() override { return 0xFFFF; }
    QSize GetPreferredSize() override;
    const DropAcceptEntry* GetAcceptTable() override;
    int ConsumeData(CFEDataObject& data, int x, int y) override;

    void LoadSettings(int index);
    void SaveSettings(int index);
    // Chooses an instrument (unknown and auction instruments are ignored; one that the aggregate
    // view cannot show turns the cell to the quote view).
    void SelectIssue(const QString& name);
    // 0 aggregate, 1 quote.
    void SetView(int view);
    // Centres the ladder: the issue line in the middle, blank rows above the asks when there are few.
    void CentreLadder();
    // 1126 "Show indicator": the header's indicator bar on or off.
    void ToggleIndicator();
    // 1266 "Yield" and 1267 "Price": the ladder's price column; every window of the cell re-reads
    // its colours.
    void SetYieldMode(bool on);
    // One tick of the 10-second timer.
    void Tick();

    AggQuoteCache* Cache() const { return cache_; }
    AggLadderModel* LadderModel() const { return ladderModel_; }
    CAggDetailDlg* Header() const { return header_; }
    CFEListWnd* Ladder() const { return ladder_->GetList(); }
    int Index() const { return index_; }

protected:
    void OnCreate() override;
    void resizeEvent(QResizeEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    void Layout();
    void ApplyInstrument(const QString& name);
    bool ListsReady() const;

    AggQuoteCache* cache_;
    AggLadderModel* ladderModel_;
    CAggDetailDlg* header_;
    FixedHeaderWnd* ladder_;
    QBasicTimer timer_;
    int index_ = 0;
    bool reloadPending_ = true;
    WindowId selfId_ = 0;
    std::atomic<bool> relayoutPosted_{false};
};

// ---- the grid ------------------------------------------------------------------------------------------

class CAggContainer final : public CFECurWnd {
public:
    explicit CAggContainer(DSConnectionManager* manager = nullptr);
    ~CAggContainer() override;

    std::uint16_t GetCommandId() override { return kAggGridCommand; }
    QString GetTitle() override { return QStringLiteral("Aggregated Orders"); }
    QSize GetPreferredSize() override;

    void ApplyLayout();
    void SetGrid(int columns, int rows);
    void SaveLayout();
    void RebuildLayoutMenu();
    AggGridShape Shape() const { return shape_; }
    CAggsWnd* Cell(int index) const { return cells_.at(std::size_t(index)).get(); }
    QSize CellMinimumSize() const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void RetireCells();
    // Rows and columns share the client area; the first time after the window is made the sizes
    // saved in [Aggs] (SpltrCyCur/Min<i>, SpltrCxCur/Min<i>) take their place.
    void EvenSizing();
    std::array<std::unique_ptr<CAggsWnd>, kAggGridMax * kAggGridMax> cells_;
    AggGridShape shape_;
    CFESplitter* splitter_ = nullptr;
    bool restoreSizes_ = true;
    bool aloneShown_ = false;
    bool layoutApplied_ = false;
    bool justLoaded_ = false;
};

// Registers the grid under its title in the upper tab strip (with its re-layout after a Tabs Order).
void RegisterAggregatedOrdersWindow();
