#include "ListWnd.h"

#include "Clock.h"
#include "ColorTable.h"
#include "ColumnSet.h"
#include "DSConnectionManager.h"
#include "DSTableBase.h"
#include "InfoLabel.h"
#include "ListAutomation.h"
#include "ListPrint.h"
#include "ListRowPictures.h"
#include "Notifier.h"
#include "ResourceIds.h"
#include "TextMeasurer.h"
#include "UiGuard.h"

#include <QApplication>
#include <QBackingStore>
#include <QCursor>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOptionSlider>
#include <QTextLayout>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace {

// The coalesced refresh a listener posts to its list (repaint and scroll bars).
constexpr unsigned kListRefresh = kListRefreshMessage;
static_assert(kListRefresh > QEvent::User && kListRefresh < QEvent::MaxUser);

// Horizontal scroll step of the arrow keys and the scroll bar's arrows, in pixels.
constexpr int kHorzLine = 30;

// A display's frame (60 a second): changes from other threads reach the screen at most this often,
// however fast they come (a busy table sends thousands a second).
constexpr qint64 kFrameNs = 1000000000 / 60;

std::function<void(int)>& SearchBeep()
{
    static std::function<void(int)> beep = [](int) { GetNotifier().Beep(); };
    return beep;
}

// The two program-wide scroll tips (user-interface thread only).
QPointer<QLabel>& TipOf(bool vertical)
{
    static QPointer<QLabel> tips[2];
    return tips[vertical ? 1 : 0];
}

// A scroll bar that repaints only when what it shows changes, and when only its thumb moved, only
// where the thumb was and is. A list whose rows come and go many times a second sets a new range or
// position every frame, which mostly leaves the thumb where it was painted or moves it a pixel; the
// whole bar (its groove a gradient) costs far more to paint than the thumb's strip.
class ListScrollBar final : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void sliderChange(SliderChange change) override
    {
        if (change == SliderOrientationChange || !painted_) {
            QScrollBar::sliderChange(change);
            return;
        }
        const Look now = Current();
        if (now == *painted_)
            return;
        if (now.atMinimum != painted_->atMinimum || now.atMaximum != painted_->atMaximum || now.thumb.isEmpty() ||
            painted_->thumb.isEmpty()) {
            QScrollBar::sliderChange(change);
            return;
        }
        // The strip across the bar from the old thumb to the new one (a pixel more either way for
        // the thumb's edges).
        const QRect moved = now.thumb.united(painted_->thumb);
        update(orientation() == Qt::Vertical ? QRect(0, moved.top() - 1, width(), moved.height() + 2)
                                             : QRect(moved.left() - 1, 0, moved.width() + 2, height()));
    }
    void paintEvent(QPaintEvent* e) override
    {
        painted_ = Current();
        QScrollBar::paintEvent(e);
    }

private:
    struct Look {
        QRect thumb;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look&) const = default;
    };
    Look Current() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum()};
    }
    std::optional<Look> painted_;
};

} // namespace

void SetListSearchBeep(std::function<void(int)> beep)
{
    SearchBeep() = beep ? std::move(beep) : [](int) { GetNotifier().Beep(); };
}

// ---- lock ----------------------------------------------------------------------------------

CFEListWnd::ModelLock::ModelLock(CFEListWnd& list, const char* source) : model_(list.model_)
{
    if (model_)
        model_->GetManager().Lock(source);
}

CFEListWnd::ModelLock::~ModelLock()
{
    if (model_)
        model_->GetManager().Unlock();
}

// ---- listener --------------------------------------------------------------------------------

const TableListener CFEListWnd::kListener = {
    [](void* c) { static_cast<CFEListWnd*>(c)->OnModelReset(); },
    [](void* c, std::int32_t a, std::int32_t b) { static_cast<CFEListWnd*>(c)->OnModelMove(a, b); },
    [](void* c, std::int32_t r) { static_cast<CFEListWnd*>(c)->OnModelInsert(r); },
    [](void* c, std::int32_t r) { static_cast<CFEListWnd*>(c)->OnModelDelete(r); },
    [](void* c, std::int32_t r) { static_cast<CFEListWnd*>(c)->OnModelUpdate(r); },
};

// ---- construction ----------------------------------------------------------------------------

CFEListWnd::CFEListWnd(std::uint32_t flags, QWidget* parent)
    : CFEListWnd(flags, parent, ListState::Policy::Standard)
{
}

CFEListWnd::CFEListWnd(std::uint32_t flags, QWidget* parent, ListState::Policy policy)
    : CFECurWnd(flags, parent), state_((flags & FEW_MULTISELECT) != 0, policy)
{
    Init();
}

CFEListWnd::~CFEListWnd()
{
    DetachModel();
    HideScrollTip(true);
    HideScrollTip(false);
}

void CFEListWnd::Init()
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    vbar_ = new ListScrollBar(Qt::Vertical, this);
    hbar_ = new ListScrollBar(Qt::Horizontal, this);
    for (QScrollBar* bar : {vbar_, hbar_}) {
        bar->setFocusPolicy(Qt::NoFocus);
        // A bar fills its own background: moving its thumb does not paint the list beneath it
        // (the rows are clipped away from there anyway).
        bar->setAutoFillBackground(true);
        bar->setTracking(false); // the list scrolls when the thumb is released
    }
    corner_ = new QWidget(this);
    corner_->setAutoFillBackground(true);
    corner_->setBackgroundRole(vbar_->backgroundRole());
    corner_->setHidden(true);
    vbar_->setEnabled(false);
    hbar_->setHidden(true);
    hbar_->setSingleStep(kHorzLine);
    connect(vbar_, &QScrollBar::actionTriggered, this, [this](int a) { OnVertAction(a); });
    connect(vbar_, &QScrollBar::valueChanged, this, [this](int v) { GuardUi([&] { OnVertValue(v); }); });
    connect(vbar_, &QScrollBar::sliderMoved, this, [this](int pos) {
        GuardUi([&] { ShowScrollTip(true, QStringLiteral("%1 of %2").arg(pos + 1).arg(GetRowCount())); });
    });
    connect(vbar_, &QScrollBar::sliderReleased, this, [this] { HideScrollTip(true); });
    connect(hbar_, &QScrollBar::actionTriggered, this, [this](int a) { OnHorzAction(a); });
    connect(hbar_, &QScrollBar::valueChanged, this, [this](int v) { GuardUi([&] { OnHorzValue(v); }); });
    connect(hbar_, &QScrollBar::sliderMoved, this, [this](int pos) {
        const int total = columns_ ? columns_->GetTotalWidth() : 0;
        const int page = std::max(1, clientWidth_);
        const int pages = (total + page - 1) / page;
        const int under = (pos + page - 1) / page + 1;
        ShowScrollTip(false, QStringLiteral("%1 of %2").arg(under).arg(pages));
    });
    connect(hbar_, &QScrollBar::sliderReleased, this, [this] { HideScrollTip(false); });

    frameTimer_ = new QTimer(this);
    frameTimer_->setSingleShot(true);
    frameTimer_->setTimerType(Qt::PreciseTimer);
    connect(frameTimer_, &QTimer::timeout, this, [this] { GuardUi([&] { ApplyRefresh(); }); });
    HandleMessage(kListRefresh, [this](FeMessage&) -> std::intptr_t {
        OnRefreshEvent();
        return 1;
    });
    HandleCommand(ID_EDIT_COPY, [this] {
        if (hasFocus_ && CanCopy())
            CopyRow(GetCurrentRow());
    });
    HandleUpdate(ID_EDIT_COPY, [this](CmdUI& ui) { ui.Enable(hasFocus_ && CanCopy()); });
    HandleCommand(ID_EDIT_CUT, [this] {
        if (!hasFocus_ || !CanCut())
            return;
        const std::int32_t current = GetCurrentRow();
        CutRow(current);
        {
            ModelLock lock(*this, "CFEListWnd::OnCut");
            state_.SetCurrentRow(std::max(current - 1, 0));
        }
        Redraw();
    });
    HandleUpdate(ID_EDIT_CUT, [this](CmdUI& ui) { ui.Enable(hasFocus_ && CanCut()); });
    HandleCommand(ID_EDIT_PASTE, [this] {
        if (!hasFocus_)
            return;
        PasteRow(GetCurrentRow());
        Redraw();
    });
    HandleUpdate(ID_EDIT_PASTE, [this](CmdUI& ui) { ui.Enable(hasFocus_ && CanPaste()); });
    HandleCommand(ID_REMOVE_ROW, [this] {
        if (hasFocus_ && CanRemove())
            RemoveRow(GetCurrentRow());
    });
    HandleUpdate(ID_REMOVE_ROW, [this](CmdUI& ui) { ui.Enable(hasFocus_ && CanRemove()); });
    InstallListOutputCommands(*this); // print or export, and the clipboard automation
    UpdateParentId();
}

void CFEListWnd::UpdateParentId()
{
    FeWindow* parent = AsFeWindow(parentWidget());
    parentId_ = parent ? parent->Id() : 0;
}

void CFEListWnd::AfterCreate()
{
    RecalcRowHeight();
    NotifySelection();
}

// ---- row actions ----------------------------------------------------------------------------

void CFEListWnd::CutRow(std::int32_t row)
{
    if (model_)
        model_->CutRow(row);
}

bool CFEListWnd::CopyRow(std::int32_t row)
{
    return model_ && model_->CopyRowToClipboard(row, const_cast<CurRate*>(&GetViewRate())) != 0;
}

void CFEListWnd::PasteRow(std::int32_t row)
{
    if (model_)
        model_->PasteFromClipboard(row);
}

void CFEListWnd::RemoveRow(std::int32_t row)
{
    if (model_)
        model_->RemoveRow(row);
}

bool CFEListWnd::CanCut() { return model_ && model_->CanCut() != 0; }
bool CFEListWnd::CanCopy() { return GetRowCount() > 0; }
bool CFEListWnd::CanPaste() { return MatchData(nullptr, 0, 0, 0) || (model_ && model_->CanPasteFromClipboard()); }
bool CFEListWnd::CanRemove() { return model_ && model_->CanRemove() != 0; }

void CFEListWnd::DragRow(std::int32_t row)
{
    if (model_)
        model_->StartRowDrag(row, const_cast<CurRate*>(&GetViewRate()));
}

void CFEListWnd::OnEnterKey() {}
void CFEListWnd::OnPlusKey() {}
void CFEListWnd::OnMinusKey() {}
bool CFEListWnd::OnEscapeKey() { return false; }
void CFEListWnd::PrintList() { PrintListWindow(*this); }
void CFEListWnd::ExportList() { ExportListWindow(*this); }

// ---- indices --------------------------------------------------------------------------------

std::int32_t CFEListWnd::ModelRowCount() { return model_ ? model_->GetRowCount() : 0; }

void CFEListWnd::ApplyEffects(const ListState::Effects& e)
{
    NoteTopRow();
    if (e.notify)
        NotifySelection();
    if (!e.repaint && !e.scroll)
        return;
    if (QThread::currentThread() == thread()) {
        if (e.scroll)
            UpdateVertScroll();
        if (e.repaint)
            RequestPaintAll();
        return;
    }
    // Another thread (the caller holds the model's lock): never touch the widget; what the refresh
    // must do is noted and one refresh event at a time is queued.
    pendingScroll_ = pendingScroll_ || e.scroll;
    pendingRepaint_ = pendingRepaint_ || e.repaint;
    PostRefresh();
}

void CFEListWnd::PostRefresh()
{
    if (!refreshPending_.exchange(true))
        if (!PostFeMessage(Id(), kListRefresh))
            refreshPending_ = false;
}

void CFEListWnd::OnRefreshEvent()
{
    // While the frame runs, the refresh stays pending: the listeners post nothing more and note
    // their changes for the refresh at the frame's end.
    if (lastRefresh_.isValid()) {
        const qint64 left = kFrameNs - lastRefresh_.nsecsElapsed();
        if (left > 0) {
            if (!frameTimer_->isActive())
                frameTimer_->start(static_cast<int>((left + 999999) / 1000000));
            return;
        }
    }
    ApplyRefresh();
}

void CFEListWnd::ApplyRefresh()
{
    lastRefresh_.start();
    bool scroll, repaint;
    QRegion rows;
    {
        ModelLock lock(*this, "CFEListWnd::OnRefreshEvent");
        refreshPending_ = false; // a change noted after this posts a refresh of its own
        scroll = std::exchange(pendingScroll_, false);
        repaint = std::exchange(pendingRepaint_, false);
        if (repaint) {
            changedIds_.clear();
            rowsShifted_ = false;
        } else if (rowsShifted_ || !changedIds_.empty())
            MatchShownRows(rows);
        const std::int32_t from = std::exchange(dirtyFrom_, kNoDirtyFrom);
        if (from != kNoDirtyFrom && !repaint)
            rows += QRect(0, from * rowHeight_, clientWidth_, std::max(0, clientHeight_ - from * rowHeight_));
        if (std::exchange(anyDirtyRow_, false)) {
            // Runs of changed rows, each one band.
            const auto n = static_cast<std::int32_t>(dirtyRows_.size());
            for (std::int32_t r = 0; r < n;) {
                if (!dirtyRows_[static_cast<std::size_t>(r)]) {
                    ++r;
                    continue;
                }
                std::int32_t end = r;
                while (end < n && dirtyRows_[static_cast<std::size_t>(end)])
                    dirtyRows_[static_cast<std::size_t>(end++)] = false;
                if (!repaint)
                    rows += QRect(0, r * rowHeight_, clientWidth_, (end - r) * rowHeight_);
                r = end;
            }
        }
    }
    if (scroll)
        UpdateVertScroll();
    if (repaint)
        RequestPaintAll();
    else if (!rows.isEmpty()) // only the changed rows on the screen
        RequestPaint(rows);
}

std::int32_t CFEListWnd::PlacesOnScreen() const { return (clientHeight_ + rowHeight_ - 1) / rowHeight_; }

bool CFEListWnd::NoteChangedId(std::int32_t row)
{
    const std::uint32_t id = model_ && row >= 0 && row < ModelRowCount() ? model_->GetRowId(row) : 0;
    if (id == 0)
        return false;
    // A refresh long held up (a list whose thread is busy elsewhere) repaints everything instead.
    constexpr std::size_t kMostNoted = 4096;
    if (changedIds_.size() >= kMostNoted) {
        changedIds_.clear();
        if (QThread::currentThread() == thread())
            forgetPictures_ = true; // its changes repaint their rows themselves
        else {
            pendingRepaint_ = true;
            PostRefresh();
        }
        return true;
    }
    changedIds_.push_back(id);
    return true;
}

void CFEListWnd::NoteRowsShifted(std::int32_t row, std::int32_t kind, std::int32_t other)
{
    const std::int32_t first = state_.FirstRow();
    const std::int32_t places = PlacesOnScreen();
    const std::int32_t from = other >= 0 ? std::min(row, other) : row;
    // The rows whose picture cannot be copied: the one that came (or moved, its content new), and
    // the one pushed out at the foot of the view (a row off the screen gets no notice of its
    // changes: should it come back before the refresh, its picture may be old). A row coming in
    // there from below was not shown at the last refresh or paint, which dropped its pictures.
    // A moved row is noted wherever it went: below the view it may come back before the refresh.
    bool byId = true;
    const auto note = [&](std::int32_t index) {
        if (index >= first && index < ModelRowCount())
            byId = NoteChangedId(index) && byId;
    };
    if (kind != 2)
        note(row);
    if (other >= 0)
        note(other);
    if (first + places < ModelRowCount())
        note(first + places);
    if (!byId || QThread::currentThread() == thread()) {
        RepaintFrom(from - first);
        return;
    }
    rowsShifted_ = true;
    PostRefresh();
}

void CFEListWnd::MatchShownRows(QRegion& rows)
{
    const std::int32_t places = PlacesOnScreen();
    if (static_cast<std::int32_t>(paintedIds_.size()) != places)
        paintedIds_.assign(static_cast<std::size_t>(places), 0);
    movedRows_.resize(static_cast<std::size_t>(places), false);
    std::sort(changedIds_.begin(), changedIds_.end());
    const std::int32_t first = state_.FirstRow();
    const std::int32_t count = ModelRowCount();
    std::vector<std::uint32_t> shown(static_cast<std::size_t>(places), 0);
    for (std::int32_t p = 0; p < places; ++p) {
        const auto at = static_cast<std::size_t>(p);
        const std::uint32_t id = first + p < count ? model_->GetRowId(first + p) : 0;
        shown[at] = id;
        const bool changed = id != 0 && std::binary_search(changedIds_.begin(), changedIds_.end(), id);
        if (changed && pictures_)
            pictures_->Drop(id);
        if (id == paintedIds_[at] && !changed)
            continue;
        rows += QRect(0, p * rowHeight_, clientWidth_, rowHeight_);
        movedRows_[at] = id != 0 && !changed;
    }
    if (pictures_)
        pictures_->KeepOnly(shown);
    changedIds_.clear();
    rowsShifted_ = false;
}

void CFEListWnd::RequestPaint(const QRegion& area)
{
    requested_ += area;
    update(area);
}

void CFEListWnd::RequestPaintAll()
{
    forgetPictures_ = true;
    requested_ = QRegion(rect());
    update();
}

void CFEListWnd::NoteDirtyRow(std::int32_t onScreen)
{
    if (onScreen < 0)
        return;
    const auto at = static_cast<std::size_t>(onScreen);
    if (at >= dirtyRows_.size())
        dirtyRows_.resize(at + 1, false);
    dirtyRows_[at] = true;
    anyDirtyRow_ = true;
}

void CFEListWnd::RecomputeIndices()
{
    ModelLock lock(*this, "CFEListWnd::Redraw");
    state_.SetGeometry(clientHeight_, rowHeight_);
    ApplyEffects(state_.Recompute(ModelRowCount()));
}

void CFEListWnd::Redraw()
{
    if (!listCreated_)
        return;
    RecomputeIndices();
    RequestPaintAll();
}

void CFEListWnd::OnRowInsertedOrDeleted(std::int32_t row, std::int32_t kind)
{
    ModelLock lock(*this, "CFEListWnd::OnRowInsertedOrDeleted");
    const auto change = kind == 0 ? ListState::Inserted : ListState::Deleted;
    const std::int32_t step = kind == 0 ? 1 : -1;
    const std::int32_t first = state_.FirstRow();
    ListState::Effects e = state_.OnRowInsertedOrDeleted(row, change, ModelRowCount());
    if (row < first) {
        // Every row on the screen took a new index; the stripes move with the indices, so the rows
        // keep their stripes and, when the view kept them where they were, nothing changes on the
        // screen: a busy table's changes above the view cost no paint. A view that had to move
        // (clamped at the list's end) shows other rows: repaint.
        stripePhase_ += static_cast<std::uint32_t>(step); // wraps: only its parity counts
        if (state_.FirstRow() != first + step)
            e.repaint = true;
        ApplyEffects(e);
        return;
    }
    if (state_.FirstRow() != first)
        e.repaint = true; // the view moved
    else if (e.repaint && !e.notify) {
        // A row in the view came or went: the rows above it stay as they are painted, those
        // below moved by a place.
        e.repaint = false;
        ApplyEffects(e);
        NoteRowsShifted(row, kind);
        return;
    }
    ApplyEffects(e);
}

void CFEListWnd::RepaintFrom(std::int32_t onScreen)
{
    const int top = std::max(0, onScreen) * rowHeight_;
    if (QThread::currentThread() == thread()) {
        RequestPaint(QRect(0, top, clientWidth_, std::max(0, clientHeight_ - top)));
        return;
    }
    dirtyFrom_ = std::min(dirtyFrom_, std::max(0, onScreen));
    PostRefresh();
}

void CFEListWnd::OnModelReset() { RecomputeIndices(); }

void CFEListWnd::NoteTopRow()
{
    const std::int32_t top = state_.FirstRow();
    topKnown_ = model_ && top >= 0 && top < ModelRowCount();
    if (topKnown_)
        topId_ = model_->GetRowId(top);
}

void CFEListWnd::OnModelMove(std::int32_t first, std::int32_t last)
{
    // A row moved between `first` and `last` (a busy table's rows change places all the time): a
    // row went from one end to the other and the rows between took the index next to their own.
    // When the row shown at the top is among them, it is found one place up or down, which tells
    // the way; the move is then a row going and one coming, each handled as such: the rows shown
    // stay where they are and only the rows from a place in the view where one went or came are
    // repainted. The current row is followed only when it is one of the rows shown.
    const std::int32_t top = state_.FirstRow();
    const std::int32_t current = state_.CurrentRow();
    if (model_ && topKnown_ && first < top && last >= top && (current < 0 || state_.IsInView(current))) {
        if (model_->GetRowId(top - 1) == topId_) { // the row at `first` went down to `last`
            CFEListWnd::OnRowInsertedOrDeleted(first, 2);
            CFEListWnd::OnRowInsertedOrDeleted(last, 0);
            return;
        }
        if (top + 1 < ModelRowCount() && model_->GetRowId(top + 1) == topId_) { // from `last` up to `first`
            CFEListWnd::OnRowInsertedOrDeleted(last, 2);
            CFEListWnd::OnRowInsertedOrDeleted(first, 0);
            return;
        }
    }
    ListState::Effects e = state_.OnMove(first, last, ModelRowCount());
    if (e.repaint && !e.notify && first >= top && state_.FirstRow() == top) {
        // The rows above the move's place on the screen are as they were.
        e.repaint = false;
        ApplyEffects(e);
        NoteRowsShifted(first, 1, last);
        return;
    }
    ApplyEffects(e);
}

void CFEListWnd::OnModelInsert(std::int32_t row) { OnRowInsertedOrDeleted(row, 0); }
void CFEListWnd::OnModelDelete(std::int32_t row) { OnRowInsertedOrDeleted(row, 2); }
void CFEListWnd::OnModelUpdate(std::int32_t row)
{
    if (!state_.OnUpdate(row).repaint)
        return;
    // Only the row's band is repainted. Noted as a place on the screen: a row inserted or deleted
    // above the view before the refresh keeps the same rows on the screen.
    const std::int32_t onScreen = row - state_.FirstRow();
    // Noted by its id too: its picture, if any, no longer shows it.
    const bool byId = NoteChangedId(row);
    if (QThread::currentThread() == thread()) {
        RequestPaint(QRect(0, onScreen * rowHeight_, clientWidth_, rowHeight_));
        return;
    }
    if (!byId)
        NoteDirtyRow(onScreen);
    PostRefresh();
}

void CFEListWnd::SelectRow(std::int32_t row, bool notify)
{
    ModelLock lock(*this, "CFEListWnd::SelectRow");
    ListState::Effects e = state_.Select(row, ModelRowCount(), (inputModifiers_ & Qt::ShiftModifier) != 0,
                                         (inputModifiers_ & Qt::ControlModifier) != 0);
    if (!notify)
        e.notify = false;
    ApplyEffects(e);
}

void CFEListWnd::ScrollTo(std::int32_t first)
{
    ModelLock lock(*this, "CFEListWnd::ScrollTo");
    ApplyEffects(state_.ScrollTo(first, ModelRowCount()));
}

void CFEListWnd::SelectRowById(std::uint32_t id, bool notify)
{
    std::int32_t found = 0;
    if (model_) {
        ModelLock lock(*this, "CFEListWnd::SelectRowById");
        for (std::int32_t i = 0; model_->SelectRow(i); ++i)
            if (static_cast<std::uint32_t>(model_->GetCurrentId()) == id) {
                found = i;
                break;
            }
    }
    SelectRow(found, notify);
}

void CFEListWnd::NotifySelection()
{
    std::int32_t current;
    {
        ModelLock lock(*this, "CFEListWnd::NotifySelection");
        current = state_.CurrentRow();
    }
    const WindowId parent = parentId_;
    if (current >= 0 && parent != 0)
        PostFeMessage(parent, UM_ITEMACTIVATED, static_cast<std::uintptr_t>(current),
                      static_cast<std::intptr_t>(Id()));
}

void CFEListWnd::InvalidateRow(std::int32_t row)
{
    if (row < 0)
        return;
    const std::int32_t first = GetFirstRow();
    RequestPaint(QRect(0, (row - first) * rowHeight_, clientWidth_, rowHeight_));
}

std::int32_t CFEListWnd::GetCurrentRow()
{
    ModelLock lock(*this);
    return state_.CurrentRow();
}

std::int32_t CFEListWnd::GetFirstRow()
{
    ModelLock lock(*this);
    return state_.FirstRow();
}

std::int32_t CFEListWnd::GetRowCount()
{
    ModelLock lock(*this);
    return ModelRowCount();
}

std::int32_t CFEListWnd::GetVisibleRows()
{
    ModelLock lock(*this);
    return state_.VisibleRows();
}

std::set<std::int32_t> CFEListWnd::GetSelection()
{
    ModelLock lock(*this);
    return state_.Selection();
}

// ---- model and columns ----------------------------------------------------------------------

void CFEListWnd::SetColumns(ColumnSetBase* columns)
{
    columns_ = columns;
    if (listCreated_) {
        if (columns_)
            columns_->SetFont(WindowFont());
        LayoutScrollBars();
        UpdateHorzScroll();
        RequestPaintAll();
    }
}

void CFEListWnd::SetModel(DSTableBase* model)
{
    DetachModel();
    model_ = model;
    if (model_)
        model_->AddListener(&kListener, this); // takes the lock
    if (listCreated_)
        Redraw();
}

void CFEListWnd::DetachModel()
{
    if (model_)
        model_->RemoveListener(this); // under the lock: no notice reaches the list after this
}

int CFEListWnd::MaxCellWidth(std::int32_t modelColumn)
{
    if (!model_)
        return 0;
    const TextMeasurer& measure = GetTextMeasurer();
    int widest = 0;
    ModelLock lock(*this, "CFEListWnd::MaxCellWidth");
    QString text;
    for (std::int32_t r = 0; model_->SelectRow(r); ++r) {
        text.clear();
        model_->GetListCellText(modelColumn, text, &GetViewRate());
        if (!text.isEmpty())
            widest = std::max(widest, measure.TextWidth(WindowFont(), text));
    }
    return widest;
}

std::vector<CutListCell> CFEListWnd::FindCutCells()
{
    std::vector<CutListCell> cut;
    if (!model_ || !columns_)
        return cut;
    const TextMeasurer& measure = GetTextMeasurer();
    // Cells a model draws itself are drawn on a scratch picture only to learn which they are.
    QImage scratch(std::max(1, columns_->GetTotalWidth()), std::max(1, rowHeight_), QImage::Format_RGB32);
    QPainter painter(&scratch);
    painter.setFont(ToQFont(WindowFont()));
    ModelLock lock(*this, "CFEListWnd::FindCutCells");
    const std::int32_t count = model_->GetRowCount();
    const std::int32_t first = state_.FirstRow();
    // The rows painted: the last may show in part.
    const int onScreen = (ClientRect().height() + rowHeight_ - 1) / std::max(1, rowHeight_);
    const std::int32_t last = std::min<std::int32_t>(count, first + std::max(0, onScreen));
    QString text;
    for (std::int32_t r = first; r < last; ++r) {
        if (!model_->SelectRow(r))
            continue;
        int x = 0;
        for (int j = 0; j < columns_->GetCount(); ++j) {
            const int m = columns_->GetDefinitionIndex(j);
            const int w = columns_->GetWidth(j);
            const QRect cell(x + kCellTextPadding, 0, CellTextRoom(w), rowHeight_);
            x += w;
            text.clear();
            model_->GetListCellText(m, text, &GetViewRate());
            if (text.isEmpty() || model_->DrawCell(&painter, &cell, m))
                continue;
            const int width = measure.TextWidth(WindowFont(), text);
            if (width > cell.width())
                cut.push_back({r, j, columns_->GetName(j), text, width, cell.width()});
        }
    }
    return cut;
}

void CFEListWnd::RecalcRowHeight()
{
    measuredFont_ = WindowFont();
    const int height = std::max(1, GetTextMeasurer().TextHeight(WindowFont(), QStringLiteral("X")) + 2);
    if (columns_)
        columns_->SetFont(WindowFont());
    {
        // The listeners read the row height too.
        ModelLock lock(*this, "CFEListWnd::RecalcRowHeight");
        rowHeight_ = height;
        state_.SetGeometry(clientHeight_, rowHeight_);
    }
    Redraw();
}

// ---- scroll bars ----------------------------------------------------------------------------

QRect CFEListWnd::ClientRect() const { return QRect(0, 0, clientWidth_, clientHeight_); }

void CFEListWnd::LayoutScrollBars()
{
    const int vbw = vbar_->sizeHint().width();
    const int hbh = hbar_->sizeHint().height();
    const int total = columns_ ? columns_->GetTotalWidth() : 0;
    const bool needH = total > width() - vbw;
    hbar_->setHidden(!needH);
    const int w = std::max(0, width() - vbw);
    const int h = std::max(0, height() - (needH ? hbh : 0));
    vbar_->setGeometry(w, 0, vbw, h);
    if (needH) {
        hbar_->setGeometry(0, h, w, hbh);
        corner_->setGeometry(w, h, vbw, hbh);
    }
    corner_->setHidden(!needH);
    ModelLock lock(*this, "CFEListWnd::OnSize");
    clientWidth_ = w;
    clientHeight_ = h;
}

void CFEListWnd::UpdateVertScroll()
{
    std::int32_t count, visible, first;
    {
        ModelLock lock(*this, "CFEListWnd::UpdateVertScroll");
        count = state_.RowCount();
        visible = state_.VisibleRows();
        first = state_.FirstRow();
    }
    const QSignalBlocker block(vbar_);
    vbar_->setRange(0, std::max(0, count - visible));
    vbar_->setPageStep(std::max(1, visible));
    vbar_->setValue(first);
    vbar_->setEnabled(count > visible); // kept, disabled, when nothing scrolls
}

void CFEListWnd::UpdateHorzScroll()
{
    const int total = columns_ ? columns_->GetTotalWidth() : 0;
    const bool needH = total > clientWidth_;
    if (needH == hbar_->isHidden())
        LayoutScrollBars();
    const QSignalBlocker block(hbar_);
    hbar_->setRange(0, std::max(0, total - clientWidth_));
    hbar_->setPageStep(std::max(1, clientWidth_));
    hbar_->setValue(columns_ ? -columns_->GetScrollOffset() : 0);
}

void CFEListWnd::OnVertAction(int action)
{
    // Page steps move by one row less than a page; the arrows by one row.
    const std::int32_t visible = GetVisibleRows();
    const int step = std::max(1, visible - 1);
    if (action == QAbstractSlider::SliderPageStepAdd)
        vbar_->setSliderPosition(vbar_->value() + step);
    else if (action == QAbstractSlider::SliderPageStepSub)
        vbar_->setSliderPosition(vbar_->value() - step);
}

void CFEListWnd::OnVertValue(int value)
{
    HideScrollTip(true);
    ScrollTo(value);
    EndVertScroll();
}

void CFEListWnd::EndVertScroll()
{
    if (hasFocus_)
        InvalidateRow(GetCurrentRow());
    NotifySelection();
}

void CFEListWnd::OnHorzAction(int) {}

void CFEListWnd::OnHorzValue(int value)
{
    HideScrollTip(false);
    SetHorzOffset(-value);
    EndHorzScroll();
}

void CFEListWnd::EndHorzScroll()
{
    RequestPaintAll();
    if (QWidget* p = parentWidget())
        p->update();
}

void CFEListWnd::SetHorzOffset(int offset)
{
    if (!columns_)
        return;
    const int total = columns_->GetTotalWidth();
    offset = std::min(offset, 0);
    offset = std::max(offset, std::min(0, clientWidth_ - total));
    columns_->SetScrollOffset(offset);
    if ((GetFlags() & FEW_HSCROLLNOTICE) && parentId_ != 0)
        PostFeMessage(parentId_, UM_HSCROLLED);
    UpdateHorzScroll();
    RequestPaintAll();
    if (QWidget* p = parentWidget())
        p->update();
}

void CFEListWnd::ShowScrollTip(bool vertical, const QString& text)
{
    QPointer<QLabel>& tip = TipOf(vertical);
    if (!tip) {
        // An info label in the tip colours, as a top-most tool window of its own.
        tip = new CInfoLabel;
        tip->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        tip->setAttribute(Qt::WA_ShowWithoutActivating);
        tip->setFrameStyle(QFrame::Box | QFrame::Plain);
        tip->setAlignment(Qt::AlignCenter);
        tip->setAutoFillBackground(true);
    }
    tip->setFont(font());
    tip->setText(text);
    const QPoint cursor = QCursor::pos();
    const int h = rowHeight_;
    int x;
    if (vertical)
        x = cursor.x() - 7 * h;
    else // left of the cursor when it is nearer the right edge, else right of it
        x = mapFromGlobal(cursor).x() > width() / 2 ? cursor.x() - 7 * h : cursor.x() + h;
    tip->setGeometry(x, cursor.y() - 8, 6 * h, h + 2);
    tip->show();
}

void CFEListWnd::HideScrollTip(bool vertical)
{
    QPointer<QLabel>& tip = TipOf(vertical);
    delete tip.data();
    tip = nullptr;
}

// ---- events ---------------------------------------------------------------------------------

std::intptr_t CFEListWnd::OnMessage(FeMessage& m)
{
    if (m.message == UM_OPTIONSCHANGED && m.wparam == ID_ALL_COLORS_CHANGED && model_)
        model_->RefreshColors();
    return CFECurWnd::OnMessage(m);
}

bool CFEListWnd::event(QEvent* e)
{
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Tab) {
        // Tab goes to the next pane: the command is posted to the parent of the list's parent.
        QWidget* parent = parentWidget();
        if (FeWindow* host = AsFeWindow(parent ? parent->parentWidget() : nullptr))
            PostFeMessage(host->Id(), WM_COMMAND, ID_NEXT_PANE);
        return true;
    }
    // A deferred delete ends in `delete this` inside the base: nothing of the list may be touched after.
    if (e->type() == QEvent::DeferredDelete) return CFECurWnd::event(e);
    const bool handled = CFECurWnd::event(e);
    if (!listCreated_ && IsCreated()) {
        listCreated_ = true;
        LayoutScrollBars();
        AfterCreate();
    }
    switch (e->type()) {
    case QEvent::FontChange:
        if (listCreated_ && !(measuredFont_ == WindowFont())) {
            RecalcRowHeight();
            NotifySelection();
        }
        break;
    case QEvent::ParentChange:
        UpdateParentId();
        break;
    default:
        break;
    }
    return handled;
}

void CFEListWnd::resizeEvent(QResizeEvent*)
{
    LayoutScrollBars();
    if (columns_)
        columns_->FitToWidth(clientWidth_);
    {
        ModelLock lock(*this, "CFEListWnd::OnSize");
        state_.Resize(clientHeight_, rowHeight_);
        NoteTopRow();
    }
    UpdateVertScroll();
    UpdateHorzScroll();
    RequestPaintAll();
}

void CFEListWnd::keyPressEvent(QKeyEvent* e)
{
    inputModifiers_ = e->modifiers();
    HandleListKey(e);
    inputModifiers_ = Qt::NoModifier;
}

void CFEListWnd::HandleListKey(QKeyEvent* e)
{
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool ctrl = (mods & Qt::ControlModifier) != 0;
    const bool keypad = (mods & Qt::KeypadModifier) != 0;
    std::int32_t current, visible, count;
    {
        ModelLock lock(*this, "CFEListWnd::OnKeyDown");
        current = state_.CurrentRow();
        visible = state_.VisibleRows();
        count = ModelRowCount();
    }
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: OnEnterKey(); return;
    case Qt::Key_Escape:
        // A key the list has no use for goes on to its dialog, which closes on it.
        if (!OnEscapeKey())
            e->ignore();
        return;
    case Qt::Key_PageUp:
        if (visible >= 2)
            SelectRow(current - visible + 1, true);
        return;
    case Qt::Key_PageDown:
        if (visible >= 2)
            SelectRow(current + visible - 1, true);
        return;
    case Qt::Key_End:
        if (count >= 2)
            SelectRow(count - 1, true);
        return;
    case Qt::Key_Home: SelectRow(0, true); return;
    case Qt::Key_Up: SelectRow(current - 1, true); return;
    case Qt::Key_Down: SelectRow(current + 1, true); return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (columns_) {
            SetHorzOffset(columns_->GetScrollOffset() + (e->key() == Qt::Key_Left ? kHorzLine : -kHorzLine));
            EndHorzScroll();
        }
        return;
    case Qt::Key_Delete: ExecuteCommand(*this, (mods & Qt::ShiftModifier) ? ID_EDIT_CUT : ID_REMOVE_ROW); return;
    default: break;
    }
    if (keypad && e->key() == Qt::Key_Plus) {
        OnPlusKey();
        return;
    }
    if (keypad && e->key() == Qt::Key_Minus) {
        OnMinusKey();
        return;
    }
    if (ctrl) {
        if (e->key() == Qt::Key_C)
            ExecuteCommand(*this, ID_EDIT_COPY);
        else if (e->key() == Qt::Key_V)
            ExecuteCommand(*this, ID_EDIT_PASTE);
        else if (e->key() == Qt::Key_X)
            ExecuteCommand(*this, ID_EDIT_CUT);
        return;
    }
    TypeAhead(e);
}

void CFEListWnd::TypeAhead(QKeyEvent* e)
{
    QString typed = e->text();
    if (e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z)
        typed = QChar(char16_t(e->key())); // the upper-case letter
    // Keys that give no single character (Shift, function keys) neither type nor search.
    if (typed.size() != 1 || !typed.at(0).isPrint())
        return;
    TypeAheadBuffer& buffer = TheTypeAheadBuffer();
    const std::optional<TypeAheadBuffer::Search> search = buffer.Add(typed, GetClock().NowMs(), GetCurrentRow());
    if (!search)
        return;
    const std::int32_t found = model_ ? model_->FindPrefix(search->text, search->start) : -1;
    if (found >= 0) {
        SelectRow(found, true);
        return;
    }
    SearchBeep()(16);
    buffer.Clear(); // the next keystroke starts a new search
}

void CFEListWnd::mousePressEvent(QMouseEvent* e)
{
    inputModifiers_ = e->modifiers();
    const QPoint pos = e->position().toPoint();
    std::int32_t row = 0, count = 0;
    {
        ModelLock lock(*this, "CFEListWnd::OnButtonDown");
        count = ModelRowCount();
        row = pos.y() / rowHeight_ + state_.FirstRow();
    }
    if (e->button() == Qt::LeftButton) {
        // A click in the band just below the last row selects the last row.
        if (count > 0 && row <= count) {
            SelectRow(row, true);
            TakeFocusByClick();
            PressedRow pressed;
            {
                ModelLock lock(*this, "CFEListWnd::OnButtonDown");
                pressed = CurrentPressedRow();
            }
            lastPress_ = pressed;
            const int column = columns_ ? columns_->ColumnAt(pos.x()) : -1;
            if (!(model_ && model_->OnCellClick(GetCurrentRow(), column))) {
                dragArmed_ = true;
                dragStart_ = pos;
                dragRow_ = pressed;
            }
        } else {
            TakeFocusByClick();
            lastPress_ = PressedRow{};
        }
    } else if (e->button() == Qt::RightButton) {
        TakeFocusByClick();
        if (count > 0)
            SelectRow(row, true);
        CFECurWnd::mousePressEvent(e); // the context menu follows
    }
    inputModifiers_ = Qt::NoModifier;
}

void CFEListWnd::mouseMoveEvent(QMouseEvent* e)
{
    // The row is dragged once the pointer leaves the press point with the button held.
    if (dragArmed_ && (e->buttons() & Qt::LeftButton) &&
        (e->position().toPoint() - dragStart_).manhattanLength() >= QApplication::startDragDistance()) {
        dragArmed_ = false;
        std::int32_t row;
        {
            ModelLock lock(*this, "CFEListWnd::OnMouseMove");
            row = IndexOfPressedRow(dragRow_);
        }
        if (row >= 0)
            DragRow(row);
    }
}

void CFEListWnd::TakeFocusByClick()
{
    setFocus(Qt::MouseFocusReason);
    // A list that kept the focus while a click elsewhere made another window the active working
    // window (a click on a page's label) gets no focus event: the click says it all the same.
    SetActiveFEWindow(this);
}

CFEListWnd::PressedRow CFEListWnd::CurrentPressedRow()
{
    const std::int32_t current = state_.CurrentRow();
    if (!model_ || current < 0 || current >= ModelRowCount())
        return {};
    return {current, model_->GetRowId(current)};
}

std::int32_t CFEListWnd::IndexOfPressedRow(const PressedRow& row)
{
    if (!model_ || row.index < 0)
        return -1;
    if (row.id == 0) // a model without row ids: the place is all there is
        return row.index < ModelRowCount() ? row.index : -1;
    // The place first: the row is mostly still there.
    if (row.index < ModelRowCount() && model_->GetRowId(row.index) == row.id)
        return row.index;
    return model_->IndexOfId(row.id);
}

bool CFEListWnd::SameRow(const PressedRow& a, const PressedRow& b)
{
    if (a.id != 0 || b.id != 0)
        return a.id == b.id;
    return a.index == b.index;
}

void CFEListWnd::mouseReleaseEvent(QMouseEvent*) { dragArmed_ = false; }

void CFEListWnd::mouseDoubleClickEvent(QMouseEvent* e)
{
    dragArmed_ = false;
    if (e->button() != Qt::LeftButton || !model_)
        return;
    // The double click stands for the second press: the row under the pointer is the one chosen.
    // It opens that row only when the first press chose it too. Rows come and go in a busy list,
    // and keys move the view, between two quick presses at one place: then the second press
    // lands on another row, and is a click on it, not a double click on a row nobody pressed twice.
    const std::optional<PressedRow> first = std::exchange(lastPress_, std::nullopt);
    mousePressEvent(e);
    dragArmed_ = false;
    const std::optional<PressedRow> second = std::exchange(lastPress_, std::nullopt);
    if (first && second && !SameRow(*first, *second))
        return;
    std::int32_t current, command = 0;
    {
        ModelLock lock(*this, "CFEListWnd::OnDoubleClick");
        current = state_.CurrentRow();
        if (current < 0 || current >= ModelRowCount())
            return;
        command = model_->GetRowCommand(current);
    }
    if (command == 0 || !CopyRow(current))
        return;
    // The main window opens the command's window, which then takes the copied row by paste.
    if (FeWindow* main = AsFeWindow(GetMainWidget())) {
        PostFeMessage(main->Id(), WM_COMMAND, static_cast<std::uintptr_t>(command));
        PostFeMessage(main->Id(), WM_COMMAND, ID_EDIT_PASTE);
    }
}

void CFEListWnd::wheelEvent(QWheelEvent* e)
{
    {
        ModelLock lock(*this, "CFEListWnd::OnMouseWheel");
        ApplyEffects(state_.Wheel(e->angleDelta().y(), ModelRowCount()));
    }
    e->accept();
}

void CFEListWnd::focusInEvent(QFocusEvent* e)
{
    if (!hasFocus_) {
        hasFocus_ = true;
        RequestPaintAll(); // the highlighted rows change colour
    }
    SetActiveFEWindow(this);
    CFECurWnd::focusInEvent(e);
    NotifySelection(); // every focus gain tells the parent
}

void CFEListWnd::focusOutEvent(QFocusEvent* e)
{
    hasFocus_ = false;
    RequestPaintAll();
    CFECurWnd::focusOutEvent(e);
}
