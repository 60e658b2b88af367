#pragma once
// The order book of one instrument: the detail header on top, the bid list on the left half and
// the ask list on the right half below it, and, where a chart pane can be made, a chart of the same
// instrument that takes the place of the two lists. Up to 32 books sit in the order-book grid;
// each keeps its settings in the profile section [CQuotesWnd<n>] of its index n.
//
// The books read their side caches (OrderBookCache.h) only under the Data-Server lock; the lists
// paint only their visible rows. What a double-click or a quick order does is decided by the
// widget-free DoubleClickAction / PrepareQuickOrder of the side caches.
#include "CurWnd.h"
#include "HeaderWnd.h"
#include "ListVariants.h"
#include "OrderBookCache.h"

#include <QBasicTimer>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CQuoteContainer;
class QPicture;
class CQuoteDetailDlg;
class CQuotesWnd;
class DSConnectionManager;

// Commands of the books.
namespace BookCommand {
inline constexpr unsigned ChartProperties = 1144;
inline constexpr unsigned Quotes = 1147;
inline constexpr unsigned Chart = 1148;
inline constexpr unsigned QuickOrder = 1134;
inline constexpr unsigned Yield = 1266;
inline constexpr unsigned Price = 1267;
inline constexpr unsigned PreviousPane = 57681;
} // namespace BookCommand

// Child ids of a book.
inline constexpr int kBookBidPaneId = 1001;
inline constexpr int kBookAskPaneId = 1002;
inline constexpr int kBookChartPaneId = 5506;
inline constexpr int kBookNewFlagsTimerMs = 10000;

// ---- seams towards the order entry and the chart ----------------------------------------------------

// What the quick-order dialog of the order entry gets: the row (its firm already the login firm),
// the order's side, the summed quantity, the parent pane, the grid's order tab strip (null outside
// a grid) and the pane's display currency. The order entry installs the runner; without one a quick
// order does nothing. The runner runs the dialog modally; an XHandle it throws (an instrument the
// dialog does not know) is caught by the book.
struct BookQuickOrderRequest {
    BookQuickOrder order;
    QWidget* parent = nullptr;
    QWidget* orderTabs = nullptr;
    QString viewCurrency;
};
using BookQuickOrderRunner = std::function<void(const BookQuickOrderRequest&)>;
void SetBookQuickOrderRunner(BookQuickOrderRunner runner);
// Whether the order entry installed its dialog; runs it (false without one or for an instrument the
// dialog does not know). The aggregated-orders ladder opens the same dialog.
bool HasBookQuickOrderRunner();
bool RunBookQuickOrder(const BookQuickOrderRequest& request);

// The chart pane of a book, as the book drives it. The chart area installs a maker; without one (or
// when the maker gives null) the first book that tries marks the chart unusable for the whole run.
class BookChartPane {
public:
    virtual ~BookChartPane() = default;
    virtual QWidget* Widget() = 0;
    virtual void SetIssue(const QString& name) = 0;
    virtual void LoadDefaults() = 0; // the stored defaults, applied
    virtual void LoadSettings(int index) = 0;
    virtual void SaveSettings(int index) = 0;
    virtual void SetChartFont(const LogFont& font) = 0;
    virtual void SetViewCurrency(const QString& code) = 0;
    virtual void Refresh() = 0;
    virtual void RunProperties() = 0;
    // The chart's picture for transparency mode ([Quotes] Transparency = 1); null otherwise.
    virtual const QPicture* TransparencyPicture() const { return nullptr; }
};
using BookChartMaker = std::function<std::unique_ptr<BookChartPane>(CQuotesWnd& book, QWidget* parent)>;
void SetBookChartMaker(BookChartMaker maker);
// Program-wide: true until the first chart pane fails to be made.
bool IsBookChartUsable();
namespace vorna::detail {
// Tests start again as after program start.
void ResetBookChartUsable();
} // namespace vorna::detail

// ---- shared by a book and its detail header -----------------------------------------------------------

// The profile section of the book of index n: "CQuotesWnd<n>"; the books' defaults (a negative
// index): "CQuotesWndDefault".
std::u16string BookProfileSection(int index);
// A bond's context menu: after its "&Print..." item a separator, "Price" and "Yield", and a closing
// separator when asked. The menu of any other instrument (or of none) is left alone.
void InsertPriceYieldItems(QMenu* menu, const QString& issue, bool closingSeparator);

// ---- the side panes -----------------------------------------------------------------------------------

class CQuotesPaneWnd;

// The list of a side pane.
class CQuotesListWnd final : public CBSOListWnd {
public:
    CQuotesListWnd(std::uint32_t flags, CQuotesPaneWnd* pane);

    // Enter: a quick order under the condition of a double-click.
    void OnEnterKey() override;
    void PaintContent(QPainter& painter) override;
    void AdjustContextMenu(QMenu* popup) override;
    LogFont GetLogFont() override;
    std::intptr_t OnMessage(FeMessage& m) override;

    // What a double-click on the current row does, then does it.
    void ActivateRow(bool fromEnter);

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    CQuotesPaneWnd* pane_;
};

class CQuotesPaneWnd : public FixedHeaderWnd {
public:
    static constexpr std::uint32_t kFlags = 0x31;

    ~CQuotesPaneWnd() override;

    OrderBookSide& Side() { return *side_; }
    CQuotesListWnd* List() const { return list_; }
    CFEListWnd* GetList() override;
    CQuotesWnd* Book() const { return book_; }
    const char* SideName() const { return side_->IsAskSide() ? "Ask" : "Bid"; }

    // The cache's issue, the menu flags of the percent quote, open or close, list to row 0.
    void SetIssue(const QString& name);
    // The quick order against the list's selected row (nothing when it cannot be prepared).
    void QuickOrder();
    // The firm of a row, empty outside the rows.
    QString FirmOfRow(std::int32_t row) { return side_->FirmNameAt(row); }
    // The stop-order switch into the cache (it reopens an open side), list to row 0.
    void SetShowStopOrders(bool show);

    // [CQuotesWnd<n><Side>] column layout; [CQuotesWnd<n>] Issue and ViewStop into the cache.
    void LoadSettings(int index);
    void SaveSettings(int index);

    COLORREF GetRateColor(const QString& code) override;
    LogFont GetLogFont() override;
    std::intptr_t OnMessage(FeMessage& m) override;
    QSize minimumSizeHint() const override;
    // In transparency mode the header strip stands on button face over the book's chart picture.
    void PaintHeader(QPainter& painter) override;

protected:
    CQuotesPaneWnd(CQuotesWnd* book, std::unique_ptr<OrderBookSide> side);

private:
    CQuotesWnd* book_;
    std::unique_ptr<OrderBookSide> side_;
    CQuotesListWnd* list_;
    QString openedIssue_; // the instrument the side was last opened with
    bool showStop_ = false;
};

class CQuotesBidWnd final : public CQuotesPaneWnd {
public:
    CQuotesBidWnd(CQuotesWnd* book, DSConnectionManager& manager);
};

class CQuotesAskWnd final : public CQuotesPaneWnd {
public:
    CQuotesAskWnd(CQuotesWnd* book, DSConnectionManager& manager);
};

// ---- the book -------------------------------------------------------------------------------------------

class CQuotesWnd final : public CFECurWnd {
public:
    static constexpr std::uint32_t kFlags = 0x13;

    explicit CQuotesWnd(DSConnectionManager* manager = nullptr);
    ~CQuotesWnd() override;

    // Builds the header, the panes and (where possible) the chart pane as children, places them and
    // starts the new-flag timer. The children are made once; later calls only place the window.
    void CreateBook(QWidget* parent, const QRect& rect, int id);
    bool IsBookCreated() const { return built_; }

    void SetContainer(CQuoteContainer* grid) { container_ = grid; }
    CQuoteContainer* Container() const { return container_; }

    // The instrument chosen or dropped: unknown and auction instruments are refused silently.
    void SelectIssue(const QString& name);
    // The same without the check (a name from the profile is used as it is).
    void SetIssue(const QString& name);
    QString GetIssue() const;

    void SetYieldMode(bool on);
    bool GetYieldMode();
    void ShowChart(bool show);
    bool IsChartShown() const { return chartShown_; }

    void LoadSettings(int index);
    void SaveSettings(int index);

    // After a font change: row metrics, the header's layout and size, the window's layout.
    void Relayout();
    // Out of the grid: the new-flag timer stops and both sides let their instrument go (the next
    // LoadSettings opens them again).
    void Retire();
    // The chart's defaults again (the grid's UM_REFRESHPANES).
    void InitChart();
    // Timer 108: the new flags of both sides; the list of a side whose flags changed repaints.
    void RecomputeNewFlags();
    // The items the book adds to a context menu (chart items when the chart can be used).
    void AddBookMenuItems(QMenu* menu);
    // Transparency mode: the chart's last picture, which the side panes paint behind their headers
    // (null when the mode is off or the chart has drawn nothing yet).
    const QPicture* TransparencyPicture() const;
    // The chart drew a new picture: the side panes' headers repaint.
    void ChartPictureChanged();
    // The font command (1081): the font dialog on the book's own font, which the chart takes and
    // which is kept under [Font] CQuotesWndChart<n>.
    void ChooseFont();
    // The book's own font when one was chosen or loaded, else the font the book uses.
    LogFont ChartFont();

    CQuoteDetailDlg* Header() const { return header_; }
    CQuotesPaneWnd* BidPane() const { return bid_; }
    CQuotesPaneWnd* AskPane() const { return ask_; }
    BookChartPane* ChartPane() const { return chart_.get(); }
    DSConnectionManager& Manager() const { return manager_; }

    // CFECurWnd
    QString GetSettingsKey() override { return QString(); }
    LogFont GetLogFont() override;
    QSize GetPreferredSize() override;
    QSize minimumSizeHint() const override;
    const DropAcceptEntry* GetAcceptTable() override;
    int ConsumeData(CFEDataObject& data, int x, int y) override;
    void AdjustContextMenu(QMenu* popup) override;
    std::intptr_t OnMessage(FeMessage& m) override;

    // The focus cycle of 57680 (forward) and 57681 (backward).
    void NextPane(bool backward);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void InstallCommands();
    void PlaceChildren();
    void ShowQuotes();

    DSConnectionManager& manager_;
    CQuoteDetailDlg* header_;
    CQuotesPaneWnd* bid_;
    CQuotesPaneWnd* ask_;
    std::unique_ptr<BookChartPane> chart_;
    CQuoteContainer* container_ = nullptr;
    bool chartShown_ = false;
    bool built_ = false;
    bool fontSet_ = false;
    QBasicTimer newFlagsTimer_;
    QSize headerSize_{0, 0};
};

// The payload of UM_SELECTISSUE.
using SelectIssuePayload = PayloadOf<QString>;
