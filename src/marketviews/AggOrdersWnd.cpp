/*
 * Shows order books as ladders, one or more at a time in a resizable grid of cells. A cell owns a
 * cache of quotes, a ladder model over that cache, a header with the instrument chooser and the
 * ladder's list. An instrument chosen in the header or dropped on the cell goes through
 * SelectIssue to the header and then to the cache, and the list redraws from the model. Cache and
 * table notices come on the messaging thread and are turned into posted UM_NOTIFY messages, so the
 * widgets are changed on the UI thread. The container saves its cells to the profile by index
 * before it takes a grid apart and loads them again after building the next one.
 */
#include "AggOrdersWnd.h"

#include "AggLadderModel.h"
#include "CFEDataObject.h"
#include "ClipboardTarget.h"
#include "ColorRef.h"
#include "ColumnSets.h"
#include "Controls.h"
#include "DSConnectionManager.h"
#include "GlobalCaches.h"
#include "IssueNameCache.h"
#include "LastTradesPopup.h"
#include "ListWnd.h"
#include "LookupControls.h"
#include "MarketMinder.h"
#include "Menus.h"
#include "OrderBookGrid.h"
#include "OrderBookWnd.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "ResourceIds.h"
#include "Splitter.h"
#include "TabPages.h"
#include "TabUpWnd.h"
#include "UiGuard.h"
#include "ViewFunctions.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimerEvent>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr int kViewAggLayoutPos = 1; // the layout sub-menu's place in the View menu
constexpr char16_t kGridSection[] = u"Aggs";
// These travel as the wparam of UM_NOTIFY: refill and indicator go to the header, centre and
// relayout to the cell.
constexpr std::uintptr_t kNotifyRefill = NOTIFY_REFILL;
constexpr std::uintptr_t kNotifyCentre = 5485;
constexpr std::uintptr_t kNotifyIndicator = 5486;
constexpr std::uintptr_t kNotifyRelayout = 1261;

// Cell 0 gives "CAggsWnd0". The name serves twice: as the cell's own profile section and as its
// key inside the "ViewRate" section.
std::u16string CellSection(int index) { return QStringLiteral("CAggsWnd%1").arg(index).toStdU16String(); }

// The ladder's columns are those of an order book's panes (Firm, Price, spin, Size under a notched
// strip without captions): fixed columns that always fill the ladder's width.
using AggColumnSet = FirmPriceSizeColumnSet;

// The ladder's list: a quick order against another firm's ask or bid (Enter, double-click, 1134
// "Quick order..." at the top of its menu), else the list's own double-click (the row's order-entry
// command). Its model is the cell's AggLadderModel: B blank rows above the cache's rows, so that
// the issue line stays in the middle while the list is centred; any scroll of the user ends that.
class CAggLadderList final : public CFEListWnd {
public:
    CAggLadderList(std::uint32_t flags, CAggsWnd* cell) : CFEListWnd(flags, nullptr), cell_(cell)
    {
        HandleCommand(BookCommand::QuickOrder, [this] { QuickOrder(); });
        HandleUpdate(BookCommand::QuickOrder, [this](CmdUI& ui) {
            // Without the program's quick-order dialog the command would do nothing.
            ui.Enable(HasBookQuickOrderRunner() && QuickOrderAllowed(cell_->Cache()->GetInstrument()) &&
                      IsQuotedRow(CurrentCacheRow()));
        });
        // The view commands go through the cell and not straight to the cache, so that the
        // header's check box and list and the ladder follow the change.
        HandleCommand(kViewAsQuote, [this] { cell_->SetView(AggQuoteCache::QuoteView); });
        HandleCommand(kViewAsAggregate, [this] { cell_->SetView(AggQuoteCache::AggregateView); });
        HandleUpdate(kViewAsQuote,
                     [this](CmdUI& ui) { ui.SetCheck(cell_->Cache()->GetView() == AggQuoteCache::QuoteView ? 1 : 0); });
        HandleUpdate(kViewAsAggregate, [this](CmdUI& ui) {
            ui.SetCheck(cell_->Cache()->GetView() == AggQuoteCache::AggregateView ? 1 : 0);
        });
        HandleCommand(kShowIndicator, [this] { cell_->ToggleIndicator(); });
        HandleUpdate(kShowIndicator, [this](CmdUI& ui) { ui.SetCheck(cell_->Header()->ShowsIndicator() ? 1 : 0); });
        HandleCommand(kYield, [this] { cell_->SetYieldMode(true); });
        HandleCommand(kPrice, [this] { cell_->SetYieldMode(false); });
        HandleUpdate(kYield, [this](CmdUI& ui) { ui.SetRadio(cell_->Cache()->GetYieldMode()); });
        HandleUpdate(kPrice, [this](CmdUI& ui) { ui.SetRadio(!cell_->Cache()->GetYieldMode()); });
        // Only the user's scrolling moves the scroll bar's actions.
        QObject::connect(VertScrollBar(), &QScrollBar::actionTriggered, this, [this](int) { centred_ = false; });
    }

    // The cell's constructor handles these same ids as plain numbers; a changed id has to change
    // in both places.
    static constexpr unsigned kViewAsQuote = 1124;
    static constexpr unsigned kViewAsAggregate = 1125;
    static constexpr unsigned kShowIndicator = 1126;
    static constexpr unsigned kYield = 1266;
    static constexpr unsigned kPrice = 1267;

    void SetLadder(AggLadderModel* ladder)
    {
        ladder_ = ladder;
        SetModel(ladder);
    }

    // The first row of the cache that the current display row shows (negative on a blank row).
    std::int32_t CurrentCacheRow() { return ladder_ ? ladder_->CacheRow(GetCurrentRow()) : GetCurrentRow(); }
    int BlankRows() const { return ladder_ ? ladder_->BlankRows() : 0; }
    bool IsCentred() const { return centred_; }

    // Centre now: the issue line in the middle, blank rows above the asks when there are few.
    void Centre()
    {
        centred_ = true;
        Layout();
        update();
    }

    // B, the first visible row while centred, the current row kept on a row of the cache.
    void Layout()
    {
        // Until SetLadder has run there is no model to measure.
        if (!ladder_) return;
        // Both lower limits matter while the list has no height yet: the inner one prevents a
        // division by zero, the outer one keeps at least one visible row.
        const int visible = std::max(1, ClientRect().height() / std::max(1, GetRowHeight()));
        int asks = 0, rows = 0;
        {
            // Both counts are read under one lock so that they describe the same state of the
            // book. The lock is released before the list is moved.
            DSLockGuard lock(ladder_->GetManager(), "CAggLadderList::Layout");
            asks = ladder_->Cache().AskCount();
            rows = ladder_->Cache().GetRowCount();
        }
        const int oldBlank = ladder_->BlankRows();
        const std::int32_t current = GetCurrentRow();
        const AggLadderLayout layout = LayoutAggLadder(visible, asks, rows, centred_, GetFirstRow());
        ladder_->SetBlankRows(layout.blank);
        // The base's ScrollTo is named on purpose: the override here stands for a scroll by the
        // user and would end the centring.
        CFEListWnd::ScrollTo(layout.first);
        // The same cache row stays current, never a blank one.
        const std::int32_t shifted = current + layout.blank - oldBlank;
        // Example: blank rows drop from 4 to 2 while display row 7 is current, with 10 cache rows,
        // 8 visible and the first row 0. The shifted row is 5, low is 2, high is 11, and the
        // limits become 2 and 7, so row 5 is selected and shows the same quote as before.
        const std::int32_t low = layout.blank, high = std::max(low, rows + layout.blank - 1);
        // The upper limit is raised to the lower one where needed, since std::clamp requires its
        // limits in order. The result also lies inside the visible part, so selecting it need not
        // scroll the list.
        const std::int32_t wanted = std::clamp(shifted, std::max(low, layout.first),
                                               std::max(std::max(low, layout.first), std::min(high, layout.first + visible - 1)));
        // Again the base's method, so that this correction does not count as a choice by the user.
        // With an empty cache the selection is left alone.
        if (rows > 0 && wanted != GetCurrentRow()) CFEListWnd::SelectRow(wanted, true);
    }

    void Redraw() override
    {
        // Layout goes first, so that the blank rows match the current counts when the list
        // redraws.
        Layout();
        CFEListWnd::Redraw();
    }

    // The user's scroll: never above the first row of the cache; centring ends.
    void ScrollTo(std::int32_t first) override
    {
        const int blank = BlankRows();
        const std::int32_t visible = std::max(1, ClientRect().height() / std::max(1, GetRowHeight()));
        // With 30 rows, 10 visible and 3 blank, a request for 25 becomes 20 and a request for 0
        // becomes 3. When the rows all fit, the first limit can be negative, and the blank count
        // wins.
        first = std::max<std::int32_t>(std::min(first, GetRowCount() - visible), blank);
        // A request that moves nothing leaves the centring as it is.
        if (first == GetFirstRow()) return;
        centred_ = false;
        CFEListWnd::ScrollTo(first);
    }

    // Blank rows are never selected (Home and Up stop at the first row of the cache).
    void SelectRow(std::int32_t row, bool notify) override
    {
        const std::int32_t count = GetRowCount();
        const int blank = BlankRows();
        // The test keeps the limits of std::clamp in order: with nothing but blank rows, count - 1
        // would lie below blank, so the row is passed on unchanged.
        if (count > blank) row = std::clamp<std::int32_t>(row, blank, count - 1);
        const std::int32_t first = GetFirstRow();
        CFEListWnd::SelectRow(row, notify);
        // The base may scroll to bring the row into view. That counts as a scroll by the user, so
        // the next Layout must not pull the list back to the middle.
        if (GetFirstRow() != first) centred_ = false;
    }

    // Copy only where the current row has something to give.
    bool CanCopy() override { return ladder_ && ladder_->CanCopyRow(GetCurrentRow()); }

    // The ladder stays the active window while Tab moves the focus to the header: Window > Next
    // Pane (and back) belongs to the cell, which moves the focus between the two.
    bool OnCmdMsg(unsigned id, CmdKind kind, CmdUI* ui) override
    {
        if (CFEListWnd::OnCmdMsg(id, kind, ui)) return true;
        return (id == ID_NEXT_PANE || id == BookCommand::PreviousPane) && cell_->OnCmdMsg(id, kind, ui);
    }

    void OnEnterKey() override
    {
        if (cell_->Cache()->OpensQuickOrder(CurrentCacheRow(), GetLoginFirm())) QuickOrder();
    }

    void AdjustContextMenu(QMenu* popup) override
    {
        CFEListWnd::AdjustContextMenu(popup);
        AddViewItems(popup);
        if (!IsQuotedRow(CurrentCacheRow())) return;
        QAction* first = popup->actions().isEmpty() ? nullptr : popup->actions().first();
        // Made as every menu item is: choosing it runs the command through the menu's target.
        QAction* item = AppendMenuItem(popup, BookCommand::QuickOrder, QStringLiteral("Quick order..."));
        // The new item was appended at the end, so it is taken out and put back in front of the
        // former first item, with a separator between the two.
        popup->removeAction(item);
        popup->insertAction(first, item);
        popup->insertSeparator(first);
    }

    void QuickOrder()
    {
        // The order is prepared at the moment of the command and not carried over from the menu's
        // check, because the rows can change on the messaging thread while the menu is open.
        const std::optional<BookQuickOrder> order =
            cell_->Cache()->PrepareQuickOrder(CurrentCacheRow(), GetLoginFirm());
        if (!order) return; // the row went away or is no ask or bid: no dialog
        BookQuickOrderRequest request;
        request.order = *order;
        request.parent = this;
        request.viewCurrency = cell_->GetViewCurrency();
        RunBookQuickOrder(request);
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        CFEListWnd::resizeEvent(e);
        Layout();
    }

    void wheelEvent(QWheelEvent* e) override
    {
        // Cleared before the base scrolls, so that a layout that runs meanwhile does not bring the
        // issue line back to the middle.
        centred_ = false;
        CFEListWnd::wheelEvent(e);
    }

    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && GetModel()) {
            // The double click stands for the second press: the row under the pointer is the one chosen.
            mousePressEvent(e);
            // Returning here keeps one double click from running both the quick order and the
            // base's order-entry command.
            if (cell_->Cache()->OpensQuickOrder(CurrentCacheRow(), GetLoginFirm())) {
                QuickOrder();
                return;
            }
        }
        CFEListWnd::mouseDoubleClickEvent(e);
    }

private:
    bool IsQuotedRow(std::int32_t row)
    {
        // The prepared order is thrown away; what counts is whether the row yields one. The row is
        // tested first because a blank display row gives a negative cache row. No firm is passed,
        // unlike in QuickOrder.
        return row >= 0 && cell_->Cache()->PrepareQuickOrder(row, QString()).has_value();
    }

    // The view's items: Price and Yield after "&Print..." for a bond, the two views for an
    // instrument the aggregate view can show, and always the indicator switch.
    void AddViewItems(QMenu* popup)
    {
        const QString name = cell_->Cache()->GetInstrument();
        IssueRow issue(name);
        if (!name.isEmpty() && issue.Fetch() && issue.IsBondType()) {
            const QList<QAction*> actions = popup->actions();
            for (int i = 0; i < actions.size(); ++i) {
                // The text after a tab is the shortcut, so "&Print..." followed by a tab and a key
                // name still matches. Without such an item in the menu, Price and Yield are not
                // added.
                if (actions[i]->text().left(256).section(u'\t', 0, 0) != QStringLiteral("&Print...")) continue;
                // Null when the print item is the last one; Qt then appends the inserted actions
                // at the end.
                QAction* before = i + 1 < actions.size() ? actions[i + 1] : nullptr;
                QAction* price = AppendMenuItem(popup, kPrice, QStringLiteral("Price"));
                QAction* yield = AppendMenuItem(popup, kYield, QStringLiteral("Yield"));
                QAction* separator = AppendSeparator(popup);
                // The three go one after another in front of the same action, so they end up in
                // the order of this list: separator, Price, Yield.
                for (QAction* a : {separator, price, yield}) {
                    popup->removeAction(a);
                    popup->insertAction(before, a);
                }
                break;
            }
        }
        if (!name.isEmpty() && theRoutedIssueNameCache && theRoutedIssueNameCache->FindExact(name, -1) >= 0) {
            AppendSeparator(popup);
            AppendMenuItem(popup, kViewAsQuote, QStringLiteral("View As Quote"));
            AppendMenuItem(popup, kViewAsAggregate, QStringLiteral("View As Aggregate"));
        }
        AppendSeparator(popup);
        AppendMenuItem(popup, kShowIndicator, QStringLiteral("Show indicator"));
    }

    CAggsWnd* cell_;
    // The cell owns the model. It is null until the cell's OnCreate hands it over, which is why
    // the methods here test it.
    AggLadderModel* ladder_ = nullptr;
    // Cleared by the scroll bar, the wheel, ScrollTo and a selection that scrolls; Centre alone
    // sets it again.
    bool centred_ = true;
};

// Puts the column strip and the list together over one column set. The strip owns the set and the
// list borrows it, so the list has to give it up first on destruction.
class CAggLadderWnd final : public FixedHeaderWnd {
public:
    CAggLadderWnd(std::uint32_t flags, CAggsWnd* cell)
        : FixedHeaderWnd(flags, new AggColumnSet, cell), list_(new CAggLadderList(flags, cell))
    {
        list_->setParent(this);
        SetControlId(list_, kListChildId);
        list_->SetColumns(GetColumns());
    }
    // The list lets go of the columns before the header deletes them.
    ~CAggLadderWnd() override { list_->SetColumns(nullptr); }

    CFEListWnd* GetList() override { return list_; }

private:
    CAggLadderList* list_;
};

// The routable instruments and the non-auction ones both have their first load behind them.
template <class Table>
bool Ready(Table* table)
{
    return table && table->IsReady();
}

} // namespace

// ---- widget-free -----------------------------------------------------------------------------------

std::vector<AggIndicatorBar> LayoutAggIndicator(const std::array<std::int64_t, 5>& bids,
                                                const std::array<std::int64_t, 5>& asks, int areaLeft, int areaWidth,
                                                int gap, int* gapLeft)
{
    // Bid bars run leftwards from the gap and ask bars rightwards, with widths in proportion to
    // the sums. Example: bids 30 and 10, asks 40 and 20, left 5, width 210, gap 10. One pixel
    // stands for 0.5, the gap starts at 85, the bids take 60 and 20 pixels down to 5, and the asks
    // start at 95 and take 80 and 40 up to 215.
    std::vector<AggIndicatorBar> bars;
    std::int64_t sb = 0, sa = 0;
    for (int i = 0; i < 5; ++i) {
        sb += bids[std::size_t(i)];
        sa += asks[std::size_t(i)];
    }
    if (gapLeft) *gapLeft = -1;
    // Without room or without quantities there are no bars and gapLeft stays -1, which the caller
    // takes as nothing to paint. The test also keeps both divisions below from dividing by zero.
    if (areaWidth <= gap || sb + sa <= 0) return bars;
    const double w = double(sb + sa) / double(areaWidth - gap);
    const int x0 = areaLeft + int(double(sb) / w);
    if (gapLeft) *gapLeft = x0;
    // Colour items for levels 0 to 4, going outwards from the gap.
    static constexpr int kBidBack[5] = {91, 93, 95, 97, 99};
    static constexpr int kAskBack[5] = {87, 85, 83, 81, 79};
    int bidEnd = x0;
    int askEnd = x0 + gap;
    for (int i = 0; i < 5; ++i) {
        if (bids[std::size_t(i)] > 0) {
            // A level with a quantity keeps at least one pixel: 1 out of 1000 over 200 pixels
            // would come to 0.2 and be cut to nothing.
            const int len = std::max(1, int(double(bids[std::size_t(i)]) / w));
            bars.push_back({bidEnd - len, len, kBidBack[i]});
            bidEnd -= len;
        }
        if (asks[std::size_t(i)] > 0) {
            const int len = std::max(1, int(double(asks[std::size_t(i)]) / w));
            bars.push_back({askEnd, len, kAskBack[i]});
            askEnd += len;
        }
    }
    return bars;
}

// Takes away columns until the width fits, then rows until the height fits, and stops at one of
// each, so the result is at least 1 x 1 even in a window smaller than a cell.
AggGridShape FitAggGrid(AggGridShape s, const QSize& client, const QSize& cell)
{
    // A stored shape is outside input: only 16 cells exist.
    s.columns = std::clamp(s.columns, 1, kAggGridMax);
    s.rows = std::clamp(s.rows, 1, kAggGridMax);
    // Three columns of 200 need 3 * 200 + 18 - 6 = 612 pixels, so a client 500 wide drops to two
    // columns, which need 412. The container's GetPreferredSize uses the same sum, and the two
    // must stay in step.
    auto size = [&](const AggGridShape& g) {
        return QSize(g.columns * cell.width() + 6 * g.columns - 6, g.rows * cell.height() + 10 * g.rows - 6);
    };
    while (client.width() < size(s).width() && s.columns >= 2) --s.columns;
    while (client.height() < size(s).height() && s.rows > 1) --s.rows;
    return s;
}

void BuildAggGridMenu(QMenu* menu, const QSize& client, const QSize& cell)
{
    if (!menu) return;
    menu->clear();
    const int columns = std::clamp(client.width() / std::max(1, cell.width()), 0, kAggGridMax);
    // The ids run on from kAggColumnsFirst without a gap, because the container's range handler
    // gets the count back as id minus first plus 1.
    for (int k = 1; k <= columns; ++k) AppendMenuItem(menu, kAggColumnsFirst + unsigned(k - 1), QuoteGridItemText(k, true));
    AppendSeparator(menu);
    // The menu asks for two cell heights per row, which is stricter than FitAggGrid. With 700
    // pixels and cells of 150 it offers 2 rows, while FitAggGrid would accept 4.
    const int rows = std::clamp(client.height() / std::max(1, 2 * cell.height()), 0, kAggGridMax);
    for (int k = 1; k <= rows; ++k) AppendMenuItem(menu, kAggRowsFirst + unsigned(k - 1), QuoteGridItemText(k, false));
}

// ---- CAggDetailDlg ---------------------------------------------------------------------------------

// The non-auction instruments' notices (messaging thread, lock held): one refill posted.
const TableListener CAggDetailDlg::kListener = {
    [](void* c) {
        // exchange returns the former value, so only the first notice since the last refill posts
        // a message. A load that reports a thousand rows in a burst need not queue a thousand
        // refills.
        auto* d = static_cast<CAggDetailDlg*>(c);
        if (!d->refillPosted_.exchange(true)) PostFeMessage(d->selfId_, UM_NOTIFY, kNotifyRefill, 0);
    },
    [](void* c, std::int32_t, std::int32_t) {
        auto* d = static_cast<CAggDetailDlg*>(c);
        if (!d->refillPosted_.exchange(true)) PostFeMessage(d->selfId_, UM_NOTIFY, kNotifyRefill, 0);
    },
    [](void* c, std::int32_t) {
        auto* d = static_cast<CAggDetailDlg*>(c);
        if (!d->refillPosted_.exchange(true)) PostFeMessage(d->selfId_, UM_NOTIFY, kNotifyRefill, 0);
    },
    [](void* c, std::int32_t) {
        auto* d = static_cast<CAggDetailDlg*>(c);
        if (!d->refillPosted_.exchange(true)) PostFeMessage(d->selfId_, UM_NOTIFY, kNotifyRefill, 0);
    },
    [](void*, std::int32_t) {},
};

CAggDetailDlg::CAggDetailDlg(CAggsWnd* cell) : CFECurDlg(FEW_RATE), cell_(cell)
{
    // Read before the listener joins below, since its notices use this id on the messaging thread.
    selfId_ = Id();
    HandleMessage(UM_NOTIFY, [this](FeMessage& m) -> std::intptr_t {
        if (m.wparam == kNotifyRefill) {
            // Cleared before the refill and not after it: a notice that comes while the combo is
            // being filled then posts another refill and is not lost.
            refillPosted_ = false;
            RefillCombo();
        } else if (m.wparam == kNotifyIndicator) {
            update();
        }
        return 0;
    });
    HandleCommand(kCentreId, [this] { cell_->CentreLadder(); });
    HandleCommand(kLastTradesId, [this] {
        OpenLastTradesPopup(lastTrades_, instrument_, currency_, GetBackgroundColor(), cell_->Cache()->GetManager());
    });
    HandleCommand(kAggregateId, [this] {
        // Qt emits clicked after the box has changed, so isChecked already tells the state the
        // user asked for.
        if (!aggregate_->isChecked()) {
            cell_->SetView(AggQuoteCache::QuoteView);
        } else if (!instrument_.isEmpty() && theRoutedIssueNameCache &&
                   theRoutedIssueNameCache->FindExact(instrument_, -1) < 0) {
            SetAggregateChecked(false); // the aggregate view cannot show this instrument
        } else {
            cell_->SetView(AggQuoteCache::AggregateView);
        }
    });
    if (theNonAuctionIssueCache) {
        DSLockGuard lock(theNonAuctionIssueCache->GetManager(), "CAggDetailDlg::Join");
        theNonAuctionIssueCache->AddListener(&kListener, this);
        // Remembered so that the destructor leaves the table only if the listener really joined
        // it.
        joined_ = true;
    }
}

CAggDetailDlg::~CAggDetailDlg()
{
    if (joined_ && theNonAuctionIssueCache) {
        // Notices run with this lock held, so none can be under way during the removal, and none
        // reaches the header afterwards.
        DSLockGuard lock(theNonAuctionIssueCache->GetManager(), "CAggDetailDlg::Leave");
        theNonAuctionIssueCache->RemoveListener(this);
    }
}

void CAggDetailDlg::Build()
{
    auto* row = new QHBoxLayout(this);
    // The larger bottom margin keeps a strip free of controls, where paintEvent draws the
    // indicator.
    row->setContentsMargins(4, 2, 4, 2 + kIndicatorHeight + 2);
    row->setSpacing(4);
    combo_ = new LookupComboBoxBase(this);
    SetControlId(combo_, kComboId);
    combo_->setMinimumContentsLength(9);
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    row->addWidget(combo_);
    currencyLabel_ = new QLabel(this);
    SetControlId(currencyLabel_, kCurrencyId);
    currencyLabel_->setMinimumWidth(30);
    row->addWidget(currencyLabel_);
    lastTrades_ = new QToolButton(this);
    lastTrades_->setText(QStringLiteral("T"));
    lastTrades_->setToolTip(QStringLiteral("Last trades"));
    SetControlId(lastTrades_, kLastTradesId);
    row->addWidget(lastTrades_);
    aggregate_ = new QCheckBox(QStringLiteral("Aggregate"), this);
    SetControlId(aggregate_, kAggregateId);
    row->addWidget(aggregate_);
    row->addStretch(1);
    centre_ = new QToolButton(this);
    centre_->setText(QStringLiteral("\u2195"));
    centre_->setToolTip(QStringLiteral("Centre"));
    SetControlId(centre_, kCentreId);
    row->addWidget(centre_);
    // Qt emits activated for a choice by the user and not for changes made by code, so refilling
    // the combo does not select an instrument in the cell.
    QObject::connect(combo_, &QComboBox::activated, this, [this](int) {
        if (combo_->currentIndex() >= 0) cell_->SelectIssue(combo_->currentText());
    });
    // The buttons run their command ids instead of calling the cell directly, so a click takes the
    // same path as the handlers registered in the constructor.
    QObject::connect(lastTrades_, &QToolButton::clicked, this, [this] { ExecuteCommand(*this, kLastTradesId); });
    QObject::connect(centre_, &QToolButton::clicked, this, [this] { ExecuteCommand(*this, kCentreId); });
    QObject::connect(aggregate_, &QCheckBox::clicked, this, [this] { ExecuteCommand(*this, kAggregateId); });
    // A refill that arrived before the combo existed did nothing, so the list is filled here once.
    RefillCombo();
}

QSize CAggDetailDlg::GetPreferredSize()
{
    // Before Build there is no layout to ask, and a fixed size stands in.
    const QSize hint = layout() ? layout()->sizeHint() : QSize(200, 30);
    return {hint.width(), hint.height()};
}

void CAggDetailDlg::RefillCombo()
{
    if (!combo_) return;
    const QSignalBlocker quiet(combo_);
    combo_->clear();
    if (theNonAuctionIssueCache) {
        // Held for the whole walk, so that rows do not come or go between GetRowCount and the
        // reading of a row.
        DSLockGuard lock(theNonAuctionIssueCache->GetManager(), "CAggDetailDlg::RefillCombo");
        QString name;
        for (std::int32_t i = 0; i < theNonAuctionIssueCache->GetRowCount(); ++i) {
            if (!theNonAuctionIssueCache->SelectRow(i)) continue;
            name.clear();
            // The instrument lists give their names in the list form only.
            theNonAuctionIssueCache->GetListCellText(0, name, nullptr);
            combo_->addItem(name);
        }
    }
    // Clearing the combo dropped its choice, so the current instrument is looked up and chosen
    // again.
    combo_->SelectExact(-1, instrument_);
}

void CAggDetailDlg::SetInstrument(const QString& name)
{
    // The combo exists only after Build; the rest of the method also works without it.
    if (combo_) {
        const QSignalBlocker quiet(combo_);
        combo_->SelectExact(-1, name);
    }
    instrument_ = name;
    IssueRow issue(name);
    const bool known = !name.isEmpty() && issue.Fetch();
    // The flag 0x80 goes with an instrument priced in PCT and also with no instrument at all.
    // PercentQuoteFlag supplies the ladder's flags separately.
    const std::uint32_t flags = name.isEmpty() || (known && issue.price_currency == u"PCT") ? 0x80u : 0u;
    // The cases are tried in order. No instrument keeps the present currency, a PCT price gives
    // PCT, and an instrument unknown or absent from the non-auction list gives an empty one. After
    // that the saved setting wins over the instrument's own currency unless it is PCT. A setting
    // of EUR on an instrument in SEK gives EUR; a setting of PCT there gives SEK.
    QString currency;
    if (name.isEmpty()) currency = GetViewCurrency();
    else if (flags == 0x80u) currency = QStringLiteral("PCT");
    else if (!known || !theNonAuctionIssueCache || theNonAuctionIssueCache->FindExact(name, -1) < 0) currency.clear();
    else if (!currencySetting_.isEmpty() && currencySetting_ != u"PCT") currency = currencySetting_;
    else currency = issue.price_currency;
    SetMenuFlags(flags);
    // The message carries a pointer to a local string, so it has to be sent and not posted.
    // OnMessage then updates the label before this call returns.
    SendFeMessage(this, UM_SETVIEWCURRENCY, reinterpret_cast<std::uintptr_t>(&currency));
    // With no instrument chosen the box stays enabled; otherwise the instrument must be in the
    // routed list, the same condition SelectIssue sets for keeping the aggregate view.
    if (aggregate_)
        aggregate_->setEnabled(name.isEmpty() ||
                               (theRoutedIssueNameCache && theRoutedIssueNameCache->FindExact(name, -1) >= 0));
    update();
}

std::intptr_t CAggDetailDlg::OnMessage(FeMessage& m)
{
    const std::intptr_t result = CFECurDlg::OnMessage(m);
    // The base handles the message first, and the new currency is read back only when it reports
    // success. The copy is what the last-trades popup is opened with.
    if (m.message == UM_SETVIEWCURRENCY && result) {
        currency_ = GetViewCurrency();
        if (currencyLabel_) currencyLabel_->setText(currency_);
    }
    return result;
}

bool CAggDetailDlg::OnCmdMsg(unsigned id, CmdKind kind, CmdUI* ui)
{
    if (CFECurDlg::OnCmdMsg(id, kind, ui)) return true;
    // What the header does not handle goes to the cell, so the view and pane commands also work
    // while the focus is in the header.
    return cell_ && cell_->OnCmdMsg(id, kind, ui);
}

void CAggDetailDlg::SetShowIndicator(bool on)
{
    showIndicator_ = on;
    update();
}

void CAggDetailDlg::SetAggregateChecked(bool on)
{
    if (!aggregate_) return;
    // Only the shown state changes: with signals blocked, SetView can call this without the box
    // answering with a command of its own.
    const QSignalBlocker quiet(aggregate_);
    aggregate_->setChecked(on);
}

void CAggDetailDlg::paintEvent(QPaintEvent* e)
{
    CFECurDlg::paintEvent(e);
    if (!showIndicator_ || !cell_) return;
    const QRect area = rect().adjusted(5, 2, -5, -2);
    // The bars lie in the strip that Build's bottom margin keeps free.
    const int top = area.bottom() - kIndicatorHeight;
    std::array<std::int64_t, 5> bids{}, asks{};
    {
        AggQuoteCache* cache = cell_->Cache();
        // The ten sums are read under one lock, so bids and asks belong to the same state of the
        // book. Painting happens after the release and does not hold up the messaging thread.
        DSLockGuard lock(cache->GetManager(), "CAggDetailDlg::Indicator");
        for (int i = 0; i < 5; ++i) {
            bids[std::size_t(i)] = cache->LevelSum(false, i);
            asks[std::size_t(i)] = cache->LevelSum(true, i);
        }
    }
    int gapLeft = -1;
    const std::vector<AggIndicatorBar> bars =
        LayoutAggIndicator(bids, asks, area.left(), area.width(), kIndicatorHeight, &gapLeft);
    if (gapLeft < 0) return;
    QPainter painter(this);
    for (const AggIndicatorBar& bar : bars)
        painter.fillRect(QRect(bar.left, top, bar.width, kIndicatorHeight), ToQColor(AggQuoteCache::Color(bar.colorItem)));
    // The gap is a square as wide as the strip is high, matching the gap width passed to
    // LayoutAggIndicator.
    painter.fillRect(QRect(gapLeft, top, kIndicatorHeight, kIndicatorHeight), ToQColor(AggQuoteCache::Color(89)));
}

void CAggDetailDlg::mousePressEvent(QMouseEvent* e)
{
    CFECurDlg::mousePressEvent(e);
    // A left press on the header itself starts a drag of the chosen instrument; without a choice
    // there is nothing to drag.
    if (e->button() != Qt::LeftButton || !combo_ || combo_->currentIndex() < 0) return;
    CFEDataObject data;
    data.classTag = QStringLiteral("class_CQuoteDetailDlg");
    data.tableName = QStringLiteral("Issue");
    // ConsumeData looks for this same column name, which lets the instrument be dragged from one
    // cell to another.
    data.AddColumn(QStringLiteral("issue_name"), 18);
    const std::int32_t r = data.AddRows(1);
    data.SetCString(data.FindColumn(QStringLiteral("issue_name")), r, combo_->currentText());
    ClipboardContent content;
    content.universal = data.WriteToGlobal();
    if (ClipboardTarget* target = GetClipboardTarget()) target->StartDrag(content);
}

// ---- CAggsWnd --------------------------------------------------------------------------------------

CAggsWnd::CAggsWnd(DSConnectionManager* manager)
    : CFECurWnd(FEW_RATE | FEW_DROPTARGET | FEW_STOPORDERS), cache_(new AggQuoteCache(ManagerOf(manager))),
      ladderModel_(nullptr), header_(new CAggDetailDlg(this)),
      ladder_(new CAggLadderWnd(FEW_RATE | FEW_LISTMENU, this))
{
    selfId_ = Id();
    SetControlId(ladder_, 1001);
    header_->setParent(this);
    // The cache's notices come on the messaging thread: they only post to the cell.
    const WindowId self = selfId_;
    // The notices capture window ids instead of widget pointers, so the messaging thread has no
    // widget in hand.
    const WindowId headerId = header_->Id();
    AggQuoteCache::Notices notices;
    notices.indicator = [headerId](bool) { PostFeMessage(headerId, UM_NOTIFY, kNotifyIndicator, 0); };
    notices.centre = [self] { PostFeMessage(self, UM_NOTIFY, kNotifyCentre, 0); };
    notices.relayout = [self] { PostFeMessage(self, UM_NOTIFY, kNotifyRelayout, 0); };
    cache_->SetNotices(std::move(notices));
    // Rows come and go on the messaging thread: one layout of the ladder is posted at a time.
    ladderModel_ = new AggLadderModel(*cache_, [this, self] {
        if (!relayoutPosted_.exchange(true)) PostFeMessage(self, UM_NOTIFY, kNotifyRelayout, 0);
    });
    HandleMessage(UM_NOTIFY, [this](FeMessage& m) -> std::intptr_t {
        if (m.wparam == kNotifyCentre) CentreLadder();
        if (m.wparam == kNotifyRelayout) {
            // Cleared before the redraw, so that rows which change during the layout post another
            // one.
            relayoutPosted_ = false;
            Ladder()->Redraw();
        }
        return 0;
    });
    // Next and previous pane (Tab in the ladder, Window > Next Pane) both move the focus between the
    // ladder and the header's instrument chooser.
    const auto otherPane = [this] {
        const QWidget* focus = QApplication::focusWidget();
        if (focus && (focus == Ladder() || Ladder()->isAncestorOf(focus))) {
            // Before Build there is no combo, and the header itself takes the focus.
            if (header_->Combo())
                header_->Combo()->setFocus(Qt::TabFocusReason);
            else
                header_->setFocus(Qt::TabFocusReason);
        } else {
            Ladder()->setFocus(Qt::TabFocusReason);
        }
    };
    HandleCommand(ID_NEXT_PANE, otherPane);
    HandleCommand(BookCommand::PreviousPane, otherPane);
    HandleCommand(1124, [this] { SetView(AggQuoteCache::QuoteView); });
    HandleCommand(1125, [this] { SetView(AggQuoteCache::AggregateView); });
    HandleCommand(1126, [this] { ToggleIndicator(); });
    HandleCommand(1266, [this] { SetYieldMode(true); });
    HandleCommand(1267, [this] { SetYieldMode(false); });
    HandleMessage(UM_SETSTOPORDERSVIEW, [this](FeMessage& m) -> std::intptr_t {
        cache_->SetShowStopOrders(m.wparam != 0);
        Ladder()->Redraw();
        return 1;
    });
}

CAggsWnd::~CAggsWnd()
{
    // The members go in order of use: timer, list, header, model, cache. The header and the list
    // reach the cache through the cell, so they are deleted here by hand; left to Qt, child
    // widgets would go after this body, when the cache is already gone.
    timer_.stop();
    ladder_->GetList()->SetModel(nullptr);
    delete ladder_;
    ladder_ = nullptr;
    delete header_;
    header_ = nullptr;
    // The model was built on a reference to the cache, so it goes first.
    delete ladderModel_;
    delete cache_;
}

void CAggsWnd::OnCreate()
{
    header_->Build();
    header_->Create();
    // The cast holds because the constructor puts a CAggLadderWnd here, whose list is a
    // CAggLadderList.
    static_cast<CAggLadderList*>(Ladder())->SetLadder(ladderModel_);
    ladder_->Create();
    header_->show();
    ladder_->show();
    timer_.start(kTimerMs, this);
    Layout();
}

QSize CAggsWnd::GetPreferredSize()
{
    const QSize h = header_->GetPreferredSize();
    // A header of 260 x 40 gives 260 x 160: the header's width, but at least 180, and 120 pixels
    // for the ladder.
    return {std::max(h.width(), 180), h.height() + 120};
}

const DropAcceptEntry* CAggsWnd::GetAcceptTable() { return vorna::detail::MarketDropAccepts(); }

int CAggsWnd::ConsumeData(CFEDataObject& data, int, int)
{
    const int column = data.FindColumn(QStringLiteral("issue_name"));
    // Returns 0 for data without the column or with an empty name, otherwise 1. Whether the name
    // is an instrument the cell can show is left to SelectIssue.
    if (column < 0) return 0;
    QString name;
    data.GetText(column, data.GetCurrentRow(), name);
    if (name.isEmpty()) return 0;
    SelectIssue(name);
    return 1;
}

bool CAggsWnd::ListsReady() const { return Ready(theRoutedIssueNameCache) && Ready(theNonAuctionIssueCache); }

void CAggsWnd::LoadSettings(int index)
{
    // Kept because Tick calls this method again with the same index once the instrument lists have
    // arrived.
    index_ = index;
    const ProfileFile profile = AppProfile();
    const std::u16string section = CellSection(index);
    const QString issue = QStringView(profile.GetString(section, u"Issue", u"")).toString();
    // The options go into the cache before ApplyInstrument, so the instrument is applied with the
    // saved view, yield mode and stop-order setting already in place.
    cache_->SetView(profile.GetInt(section, u"State", 0));
    cache_->SetYieldMode(profile.GetInt(section, u"ShowYield", 0) != 0);
    cache_->SetShowStopOrders(profile.GetInt(section, u"ViewStop", 1) != 0);
    ApplyInstrument(issue);
    header_->SetAggregateChecked(cache_->GetView() == AggQuoteCache::AggregateView);
    const QString viewRate = QStringView(profile.GetString(u"ViewRate", section, u"")).toString();
    SetViewRate(viewRate);
    // The header's SetInstrument looks the name up in both lists. Before they are loaded it would
    // clear the currency and disable the check box, so this part waits for the second call from
    // Tick.
    if (ListsReady()) {
        // The header takes the saved display currency as its setting, so that choosing the
        // instrument keeps it instead of falling back to the instrument's own currency; a profile
        // that kept only the view rate gives that.
        QString currency = QStringView(profile.GetString(section, u"Currency", u"")).toString();
        if (currency.isEmpty()) currency = viewRate;
        // Has to come before SetInstrument, which reads this setting when it picks the currency.
        header_->SetCurrencySetting(currency);
        header_->SetInstrument(issue);
        header_->SetShowIndicator(profile.GetInt(section, u"fIndicator", 1) != 0);
        reloadPending_ = false;
    }
}

void CAggsWnd::SaveSettings(int index)
{
    ProfileWriteGuard& guard = ProfileWriteGuard::Instance();
    const std::u16string section = CellSection(index);
    // Until the lists are ready the header has no instrument while the cache already has the saved
    // one. Falling back to the cache keeps an early save from wiping out the stored name.
    guard.Write(section, u"Issue", header_->Instrument().isEmpty() ? cache_->GetInstrument().toStdU16String()
                                                                   : header_->Instrument().toStdU16String());
    // The display currency the cell shows (the header's and the ladder's alike), written once.
    guard.Write(section, u"Currency", GetViewCurrency().toStdU16String());
    guard.WriteInt(section, u"ViewStop", cache_->GetShowStopOrders() ? 1 : 0);
    guard.WriteInt(section, u"fIndicator", header_->ShowsIndicator() ? 1 : 0);
    guard.WriteInt(section, u"State", cache_->GetView());
    guard.WriteInt(section, u"ShowYield", cache_->GetYieldMode() ? 1 : 0);
    guard.Write(u"ViewRate", section, GetViewCurrency().toStdU16String());
}

void CAggsWnd::ApplyInstrument(const QString& name)
{
    cache_->SetInstrument(name, true);
    Ladder()->SetMenuFlags(PercentQuoteFlag(name));
    Ladder()->Redraw();
}

void CAggsWnd::SelectIssue(const QString& name)
{
    IssueRow issue(name);
    // An unknown name or an auction instrument leaves the cell as it was.
    if (!issue.Fetch() || issue.IsAuction()) return;
    // The header has to know the instrument before SetView runs below, because SetView takes the
    // name from it.
    header_->SetInstrument(name);
    if (cache_->GetView() == AggQuoteCache::AggregateView &&
        (!theRoutedIssueNameCache || theRoutedIssueNameCache->FindExact(name, -1) < 0)) {
        SetView(AggQuoteCache::QuoteView);
        // SetView has already applied the instrument under the quote view.
        return;
    }
    // Yield mode belongs to bonds; AddViewItems offers the switch back to Price only for them, so
    // another instrument must not inherit it.
    if (!issue.IsBondType()) cache_->SetYieldMode(false);
    ApplyInstrument(name);
}

void CAggsWnd::SetView(int view)
{
    cache_->SetView(view);
    header_->SetAggregateChecked(view == AggQuoteCache::AggregateView);
    header_->RefillCombo();
    // The instrument is applied again under the new view, taken from the header or, while that has
    // none, from the cache.
    ApplyInstrument(header_->Instrument().isEmpty() ? cache_->GetInstrument() : header_->Instrument());
    update();
}

void CAggsWnd::CentreLadder() { static_cast<CAggLadderList*>(Ladder())->Centre(); }

void CAggsWnd::ToggleIndicator() { header_->SetShowIndicator(!header_->ShowsIndicator()); }

void CAggsWnd::SetYieldMode(bool on)
{
    cache_->SetYieldMode(on);
    // A mode switched on its own has to tell the child windows. LoadSettings and SelectIssue set
    // the mode on the cache directly, since ApplyInstrument redraws right after them.
    SendToDescendants(this, UM_OPTIONSCHANGED, ID_ALL_COLORS_CHANGED, 0, true);
    Ladder()->Redraw();
}

void CAggsWnd::Tick()
{
    if (cache_->RecomputeNewFlags()) Ladder()->Redraw();
    if (!ListsReady()) {
        // Set on a tick that finds the lists still loading. The first tick after they are ready
        // runs LoadSettings once more, which then fills the header.
        reloadPending_ = true;
        return;
    }
    if (reloadPending_) LoadSettings(index_);
    reloadPending_ = false;
}

void CAggsWnd::Layout()
{
    // A cell without a width has nothing to share out; resizeEvent lays it out once it has one.
    if (width() == 0) return;
    const int h = header_->GetPreferredSize().height();
    header_->setGeometry(0, 0, width(), h);
    // In a cell shorter than its header the ladder gets height 0 instead of a negative one.
    ladder_->setGeometry(0, h, width(), std::max(0, height() - h));
}

void CAggsWnd::resizeEvent(QResizeEvent* e)
{
    CFECurWnd::resizeEvent(e);
    Layout();
    // Posted so that the centring runs after this resize has been dealt with. It also means that a
    // resize ends a position the user had scrolled to.
    PostFeMessage(selfId_, UM_NOTIFY, kNotifyCentre, 0);
}

void CAggsWnd::focusInEvent(QFocusEvent* e)
{
    CFECurWnd::focusInEvent(e);
    Ladder()->setFocus();
}

void CAggsWnd::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == timer_.timerId()) GuardUi([&] { Tick(); });
    else CFECurWnd::timerEvent(e);
}

// ---- CAggContainer -------------------------------------------------------------------------------

CAggContainer::CAggContainer(DSConnectionManager* manager) : CFECurWnd(0)
{
    // The cells are made once and stay with the container. A grid shows the first columns * rows
    // of them, and the others stay hidden.
    for (auto& cell : cells_) {
        cell = std::make_unique<CAggsWnd>(manager);
        cell->hide();
    }
    const ProfileFile profile = AppProfile();
    // Taken as stored; SetGrid passes the shape through FitAggGrid, which brings it into range
    // before a grid is built from it.
    shape_.columns = profile.GetInt(kGridSection, u"X", shape_.columns);
    shape_.rows = profile.GetInt(kGridSection, u"Y", shape_.rows);
    HandleCommandRange(kAggColumnsFirst, kAggColumnsFirst + kAggGridMax - 1,
                       [this](unsigned id) { SetGrid(int(id - kAggColumnsFirst) + 1, shape_.rows); });
    HandleCommandRange(kAggRowsFirst, kAggRowsFirst + kAggGridMax - 1,
                       [this](unsigned id) { SetGrid(shape_.columns, int(id - kAggRowsFirst) + 1); });
    // One range covers both groups of ids, so it relies on the column ids lying below
    // kAggRowsFirst. The third column id marks its item when the grid has 3 columns.
    HandleUpdateRange(kAggColumnsFirst, kAggRowsFirst + kAggGridMax - 1, [this](CmdUI& ui) {
        if (ui.id < kAggRowsFirst) ui.SetRadio(int(ui.id - kAggColumnsFirst) + 1 == shape_.columns);
        else ui.SetRadio(int(ui.id - kAggRowsFirst) + 1 == shape_.rows);
    });
    // The fixed shapes 1 x 1, 1 x 2, 2 x 1, 2 x 2 and 2 x 3 (columns x rows).
    for (const AggFixedShape& fixed : kAggFixedShapes) {
        HandleCommand(fixed.command, [this, fixed] { SetGrid(fixed.shape.columns, fixed.shape.rows); });
        HandleUpdate(fixed.command, [this, fixed](CmdUI& ui) { ui.SetRadio(shape_ == fixed.shape); });
    }
    HandleMessage(UM_OPTIONSCHANGED, [](FeMessage&) -> std::intptr_t { return 0; });
    justLoaded_ = true; // the first grid built from the stored layout does not write it back
}

CAggContainer::~CAggContainer()
{
    // Must come first, because it reads the splitter's sizes and the cells' settings, both gone a
    // few statements later.
    SaveLayout();
    // The cells go before the splitter that may hold them.
    for (auto& cell : cells_) cell.reset();
    delete splitter_;
}

QSize CAggContainer::CellMinimumSize() const { return cells_[0]->GetPreferredSize(); }

QSize CAggContainer::GetPreferredSize()
{
    const QSize c = CellMinimumSize();
    return {shape_.columns * c.width() + 6 * shape_.columns - 6, shape_.rows * c.height() + 10 * shape_.rows - 6};
}

void CAggContainer::ApplyLayout()
{
    // Set before the grid is built, so that a resize during or after the work does not start a
    // second first build.
    layoutApplied_ = true;
    // Copied because shape_ still has to describe the old grid for RetireCells and is then reset
    // to 0 x 0.
    const AggGridShape wanted = shape_;
    // A grid already built lets go of its cells under its own shape first: the splitter deleted
    // below would otherwise take the cells it holds with it.
    if (splitter_ || aloneShown_) {
        RetireCells();
        delete splitter_;
        splitter_ = nullptr;
        aloneShown_ = false;
    }
    shape_ = {0, 0}; // the stored shape is built even when it equals the member
    SetGrid(wanted.columns, wanted.rows);
}

void CAggContainer::RetireCells()
{
    // Counts by the shape still shown, so this has to run before shape_ changes; otherwise the
    // wrong cells would be saved and released.
    const int n = shape_.columns * shape_.rows;
    for (int k = 0; k < n && k < int(cells_.size()); ++k) {
        CAggsWnd* cell = cells_[std::size_t(k)].get();
        cell->SaveSettings(k);
        cell->hide();
        // Takes the cell out of the splitter. The container's unique_ptr owns it, and a splitter
        // deleted with the cell still inside would delete it too.
        cell->setParent(nullptr);
    }
}

void CAggContainer::SetGrid(int columns, int rows)
{
    const AggGridShape fit = FitAggGrid({columns, rows}, size(), CellMinimumSize());
    if (splitter_ || aloneShown_) {
        // Compared after fitting: a request for 4 columns where only the 2 already shown fit
        // changes nothing.
        if (fit == shape_) return;
        RetireCells();
        delete splitter_;
        splitter_ = nullptr;
        aloneShown_ = false;
    }
    shape_ = fit;
    // A single cell fills the container directly, without a splitter; aloneShown_ records that
    // such a grid stands.
    if (shape_.columns == 1 && shape_.rows == 1) {
        CAggsWnd* cell = cells_[0].get();
        cell->setParent(this);
        cell->setGeometry(rect());
        SetControlId(cell, 1001);
        cell->Create();
        // Loading comes after Create, when the header's controls and the ladder's model are in
        // place to take the settings.
        cell->LoadSettings(0);
        cell->show();
        aloneShown_ = true;
    } else {
        splitter_ = new CFESplitter(this);
        splitter_->CreateStatic(this, shape_.rows, shape_.columns, kSplitterFirstPaneId);
        splitter_->setGeometry(rect());
        for (int r = 0; r < shape_.rows; ++r)
            for (int c = 0; c < shape_.columns; ++c) {
                // Cells are numbered along the rows, and their settings follow the number, not the
                // place. Cell 2 ends the first row of a 3-column grid and starts the second row of
                // a 2-column one.
                const int k = r * shape_.columns + c;
                CAggsWnd* cell = cells_[std::size_t(k)].get();
                cell->setParent(splitter_);
                // A provisional size; EvenSizing hands out the real ones when the grid is
                // complete.
                cell->setGeometry(0, 0, 200, 100);
                SetControlId(cell, CFESplitter::IdFromRowCol(r, c));
                splitter_->SetPane(r, c, cell);
                cell->Create();
                cell->LoadSettings(k);
                cell->show();
            }
        EvenSizing();
        splitter_->show();
    }
    if (justLoaded_) justLoaded_ = false;
    else SaveLayout();
}

void CAggContainer::EvenSizing()
{
    // Leaving here keeps restoreSizes_ set, so the saved sizes wait until the window has a usable
    // size.
    if (!splitter_ || width() < 6 || height() < 6) return;
    const QSize cell = CellMinimumSize();
    // The even share is set first and serves as the fallback for rows and columns without a saved
    // size. A width of 812 with 2 columns gives 406 - 6 = 400 for each.
    for (int r = 0; r < shape_.rows; ++r) splitter_->SetRowInfo(r, std::max(1, height() / shape_.rows), cell.height());
    for (int c = 0; c < shape_.columns; ++c)
        splitter_->SetColumnInfo(c, std::max(1, width() / shape_.columns - 6), cell.width());
    // The saved sizes are applied once. Later resizes spread the cells evenly again.
    if (restoreSizes_) {
        restoreSizes_ = false;
        const ProfileFile profile = AppProfile();
        const auto saved = [&](const char* key, int i) {
            return profile.GetInt(kGridSection, QStringLiteral("%1%2").arg(QLatin1String(key)).arg(i).toStdU16String(), 0);
        };
        for (int r = 0; r < shape_.rows; ++r) {
            const int cur = saved("SpltrCyCur", r), min = saved("SpltrCyMin", r);
            // A key not in the profile reads as 0, and the row then keeps its even share.
            if (cur != 0 && min != 0) splitter_->SetRowInfo(r, cur, min);
        }
        for (int c = 0; c < shape_.columns; ++c) {
            const int cur = saved("SpltrCxCur", c), min = saved("SpltrCxMin", c);
            if (cur != 0 && min != 0) splitter_->SetColumnInfo(c, cur, min);
        }
    }
    splitter_->RecalcLayout();
}

void CAggContainer::SaveLayout()
{
    // The shape is 0 x 0 while ApplyLayout rebuilds the grid, and that must not be stored.
    if (shape_.columns < 1 || shape_.rows < 1) return;
    ProfileWriteGuard& guard = ProfileWriteGuard::Instance();
    guard.WriteInt(kGridSection, u"X", shape_.columns);
    guard.WriteInt(kGridSection, u"Y", shape_.rows);
    if (splitter_) {
        const auto write = [&](const char* key, int i, int value) {
            guard.WriteInt(kGridSection, QStringLiteral("%1%2").arg(QLatin1String(key)).arg(i).toStdU16String(), value);
        };
        for (int r = 0; r < shape_.rows; ++r) {
            int cur = 0, min = 0;
            splitter_->GetRowInfo(r, cur, min);
            write("SpltrCyCur", r, cur);
            write("SpltrCyMin", r, min);
        }
        for (int c = 0; c < shape_.columns; ++c) {
            int cur = 0, min = 0;
            splitter_->GetColumnInfo(c, cur, min);
            write("SpltrCxCur", c, cur);
            write("SpltrCxMin", c, min);
        }
    }
    // Before a grid has been shown the cells have not loaded their settings, and saving them would
    // overwrite the stored ones with blank values.
    if (!splitter_ && !aloneShown_) return;
    for (int k = 0; k < shape_.columns * shape_.rows; ++k) cells_[std::size_t(k)]->SaveSettings(k);
}

void CAggContainer::RebuildLayoutMenu()
{
    auto* main = qobject_cast<QMainWindow*>(GetMainWidget());
    // Without a main window there is no menu to rebuild. A View menu that is not found is passed
    // on as null, which BuildAggGridMenu accepts.
    if (!main) return;
    QMenu* view = SubMenuAt(main->menuBar(), kMainMenuViewPos);
    BuildAggGridMenu(view ? SubMenuAt(view, kViewAggLayoutPos) : nullptr, size(), CellMinimumSize());
}

void CAggContainer::resizeEvent(QResizeEvent* e)
{
    CFECurWnd::resizeEvent(e);
    // The strip makes the window before its page has a size; the first size on show builds the grid.
    // The grid built now has its sizes already (the saved ones, the first time).
    const bool built = !layoutApplied_ && isVisible() && !e->size().isEmpty();
    if (built) ApplyLayout();
    if (splitter_) {
        splitter_->setGeometry(rect());
        // Skipped right after a build: a second pass would replace the restored sizes with even
        // ones, as the restore happens once.
        if (!built) EvenSizing();
    } else if (aloneShown_) {
        cells_[0]->setGeometry(rect());
    }
    // The number of columns and rows offered depends on the window's size, so the menu is rebuilt
    // after a resize.
    RebuildLayoutMenu();
}

void RegisterAggregatedOrdersWindow()
{
    RegisterUpperTabWindow(UpperTitles::AggregatedOrders, [](const UpperTabContext&) -> CFECurWnd* {
        return new CAggContainer;
    });
    CTabUpWnd::RegisterRelayout(UpperTitles::AggregatedOrders, [](QWidget* window) {
        // The callback receives a plain QWidget, so the cast picks out the container and ignores
        // other windows.
        if (auto* grid = dynamic_cast<CAggContainer*>(window)) grid->ApplyLayout();
    });
}
