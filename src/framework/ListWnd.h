#pragma once
// The virtual list window: a working window that shows the rows of a table model through a column
// set. It keeps no copy of any row, only indices (ListState), and asks the model for the row count,
// cell texts, colours and emphasis while it paints, under the model's lock (the Data-Server lock).
//
// Threads. The model's listeners run on the messaging library's thread with the Data-Server lock
// held. The list's callbacks there only change the indices (guarded by that same lock), post the
// selection notice and post ONE coalesced refresh event to the list; they never touch a widget. Every
// change of the indices on the user-interface thread (keys, mouse, scrolling, recomputation) also
// takes the lock, so the two threads never see half-changed indices.
//
// Messages:
//   UM_ITEMACTIVATED  posted to the direct parent when the current row changes and on every focus
//                     gain: wparam = current row, lparam = the list's WindowId.
//   UM_HSCROLLED      posted to the parent after a horizontal scroll (window flag 0x400).
//   WM_COMMAND        a double-clicked row (both presses on it) posts its model's row command and
//                     then paste (57637) to the main window, after copying the row to the clipboard.
#include "CurWnd.h"
#include "ListState.h"
#include "TableListener.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class ColumnSetBase;
class DSTableBase;
class QImage;
class QLabel;
class QScrollBar;
class QTimer;

// A list with window flag 0x400 posts this to its parent after every horizontal scroll.
inline constexpr unsigned UM_HSCROLLED = 0x4FA;
// The list's own refresh event, posted (at most one at a time) by its listeners on another thread.
inline constexpr unsigned kListRefreshMessage = 0x7A00;

// How a failed type-ahead search is signalled (kind 16). The program installs the voice program's
// beep; the default is the notifier's beep.
void SetListSearchBeep(std::function<void(int kind)> beep);

// A cell whose text does not fit its column: the list draws it cut, with an ellipsis.
struct CutListCell {
    std::int32_t row = 0; // model row
    int column = 0;       // visible position
    QString caption;      // the column's caption
    QString text;         // the whole text
    int textWidth = 0;    // pixels the whole text needs
    int room = 0;         // pixels the column leaves for text
};

// The text a list draws in a cell that leaves `room` pixels: the whole text when its width (by the
// program's measurer, in `font`) fits, else the text cut with an ellipsis in the painter's metrics.
QString ListCellShownText(const QFontMetrics& metrics, const LogFont& font, const QString& text, int room);
// Draws a text whole in a cell, `copies` times one pixel apart to the right, laid out once and placed
// as QPainter::drawText(cell, flags, text) places it, when it is one plain line whose width in the
// painter's font fits the cell; false, with nothing drawn, otherwise.
bool DrawListCellText(QPainter& painter, const QRect& cell, int flags, const QString& text, int copies = 1);

class CFEListWnd : public CFECurWnd {
public:
    explicit CFEListWnd(std::uint32_t flags = 0, QWidget* parent = nullptr);
    ~CFEListWnd() override;

    // ---- Row actions, forwarded to the model ----
    virtual void CutRow(std::int32_t row);
    virtual bool CopyRow(std::int32_t row);
    virtual void PasteRow(std::int32_t row);
    virtual void RemoveRow(std::int32_t row);
    virtual bool CanCut();
    virtual bool CanCopy();
    virtual bool CanPaste();
    virtual bool CanRemove();
    virtual void DragRow(std::int32_t row);
    // Hooks of the Enter, numeric-pad +, numeric-pad - and Escape keys; nothing in the base.
    // Escape's hook says whether it took the key: one it leaves goes on to the list's window.
    virtual void OnEnterKey();
    virtual void OnPlusKey();
    virtual void OnMinusKey();
    virtual bool OnEscapeKey();
    // Scrolls so that `first` is the top row (clamped).
    virtual void ScrollTo(std::int32_t first);
    // Printing and export of the list (ListPrint.h); subclasses may replace them.
    virtual void PrintList();
    virtual void ExportList();
    // Makes a row current (clamped); Shift and Ctrl of the input being handled act on the selection
    // of a multi-select list. With notify, the selection notice follows.
    virtual void SelectRow(std::int32_t row, bool notify);
    // The column set is not owned; set it and the model before the list is first painted.
    virtual void SetColumns(ColumnSetBase* columns);
    // Joins the model's listeners (null: none); the model is not owned and must outlive the list.
    virtual void SetModel(DSTableBase* model);
    virtual void DetachModel();
    // A row was inserted (kind 0) or deleted (kind 2); called with the Data-Server lock held, on any
    // thread.
    virtual void OnRowInsertedOrDeleted(std::int32_t row, std::int32_t kind);
    // Row height from the window font; the column set gets the font; Redraw.
    virtual void RecalcRowHeight();

    // CFECurWnd
    void Redraw() override;
    void PaintContent(QPainter& painter) override;
    std::intptr_t OnMessage(FeMessage& m) override;

    // ---- Plain operations ----
    // Posts UM_ITEMACTIVATED to the parent when there is a current row (any thread).
    void NotifySelection();
    void InvalidateRow(std::int32_t row);
    // Selects the first row whose id is `id`, row 0 when there is none.
    void SelectRowById(std::uint32_t id, bool notify);
    // Largest text width of a model column over all rows (0 for an empty model).
    int MaxCellWidth(std::int32_t modelColumn);
    // The cells of the rows on the screen, in every visible column, whose text (as the list paints
    // it: its display currency, its font, the cell padding) does not fit the column's width; cells
    // the model draws itself are left out. Empty without a model or columns.
    virtual std::vector<CutListCell> FindCutCells();
    void UpdateVertScroll();
    void UpdateHorzScroll();

    // ---- Reading the state (each takes the lock) ----
    std::int32_t GetCurrentRow();
    std::int32_t GetFirstRow();
    std::int32_t GetRowCount();
    std::int32_t GetVisibleRows();
    std::set<std::int32_t> GetSelection();
    int GetRowHeight() const { return rowHeight_; }
    bool HasListFocus() const { return hasFocus_; }
    DSTableBase* GetModel() const { return model_; }
    ColumnSetBase* GetColumns() const { return columns_; }
    // The area the rows are drawn in (the widget less its scroll bars).
    QRect ClientRect() const;
    QScrollBar* VertScrollBar() const { return vbar_; }
    QScrollBar* HorzScrollBar() const { return hbar_; }

protected:
    // Lists whose current row may be -1 make their state with that policy.
    CFEListWnd(std::uint32_t flags, QWidget* parent, ListState::Policy policy);

    // The Data-Server lock of the model for a scope (nothing without a model). The timed form
    // throws XHandle code 6 on the user-interface thread; the listeners already hold it.
    class ModelLock {
    public:
        explicit ModelLock(CFEListWnd& list, const char* source = "CFEListWnd");
        ~ModelLock();
        ModelLock(const ModelLock&) = delete;
        ModelLock& operator=(const ModelLock&) = delete;

    private:
        DSTableBase* model_;
    };

    // The indices; callers hold the model's lock.
    ListState& State() { return state_; }
    // The model's row count under the caller's lock (0 without a model).
    std::int32_t ModelRowCount();
    // Acts on what a state change asks: the selection notice, a repaint and the scroll bars. From
    // the messaging thread the repaint and the scroll bars are posted as one coalesced refresh.
    void ApplyEffects(const ListState::Effects& e);
    // The recomputation (Redraw's index part), callable with the lock held on any thread.
    virtual void RecomputeIndices();

    // The listener callbacks: called with the lock held, on the thread that changed the model.
    virtual void OnModelReset();
    virtual void OnModelMove(std::int32_t first, std::int32_t last);
    virtual void OnModelInsert(std::int32_t row);
    virtual void OnModelDelete(std::int32_t row);
    virtual void OnModelUpdate(std::int32_t row);

    // The Shift and Ctrl state of the input being handled (none for calls from code).
    Qt::KeyboardModifiers InputModifiers() const { return inputModifiers_; }
    // Colour item of the model's colour group (the built-in default when there is no table).
    COLORREF ListColor(std::int32_t item);
    // Paints the rows from `first` on; the multi-row list replaces it.
    void PaintRows(QPainter& painter);
    // Horizontal scrolling: the new offset (clamped), the notice and the scroll bar.
    void SetHorzOffset(int offset);
    void ShowScrollTip(bool vertical, const QString& text);
    void HideScrollTip(bool vertical);

    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

    // The keys of the base list (after a variant had its say).
    void HandleListKey(QKeyEvent* e);
    void TypeAhead(QKeyEvent* e);

private:
    static const TableListener kListener;
    void Init();
    void AfterCreate();
    void LayoutScrollBars();
    // The refresh event: applied at once when the last refresh is a frame old, else when the
    // frame is over (the changes of the frame gather meanwhile).
    void OnRefreshEvent();
    void ApplyRefresh();
    // Queues the refresh event unless one is queued already (any thread).
    void PostRefresh();
    // Notes a changed row by its place on the screen (lock held).
    void NoteDirtyRow(std::int32_t onScreen);
    // Repaints the rows from a place on the screen down (lock held, any thread).
    void RepaintFrom(std::int32_t onScreen);
    // Rows moved on the screen: a row came or went at `row` (kind 0 or 2), or one moved between
    // `row` and `other` (kind 1). The rows whose look may have changed are noted by their ids
    // and the refresh finds where the others went (lock held, any thread).
    void NoteRowsShifted(std::int32_t row, std::int32_t kind, std::int32_t other = -1);
    // Notes a row whose content changed by its id; false when the model has no row ids.
    bool NoteChangedId(std::int32_t row);
    // The places on the screen, the last one perhaps shown in part.
    std::int32_t PlacesOnScreen() const;
    // Matches the rows now on the screen against those painted (refresh, lock held): the places
    // whose row changed or moved join `rows`; a row that only moved may be copied from its picture.
    void MatchShownRows(QRegion& rows);
    // Asks for a repaint of an area / of everything (the pictures are forgotten).
    void RequestPaint(const QRegion& area);
    void RequestPaintAll();
    // The image a paint draws on when it is the window's own backing store (null: a grab, a print).
    QImage* ScreenImage(QPainter& painter);
    // Remembers the id of the row shown at the top (lock held).
    void NoteTopRow();
    void OnVertAction(int action);
    void OnVertValue(int value);
    void OnHorzAction(int action);
    void OnHorzValue(int value);
    void EndVertScroll();
    void EndHorzScroll();
    void UpdateParentId();
    // The focus, and the active working window, for a click on the list.
    void TakeFocusByClick();
    // A row chosen by a left press: its index then and its row id (0 when the model has none).
    struct PressedRow {
        std::int32_t index = -1; // -1: the press chose no row
        std::uint32_t id = 0;
    };
    // The current row as the press that chose it leaves it: its index and id (lock held).
    PressedRow CurrentPressedRow();
    // Where the row a press chose is now: the same row by id, wherever rows came or went since;
    // -1 when it is gone (lock held).
    std::int32_t IndexOfPressedRow(const PressedRow& row);
    static bool SameRow(const PressedRow& a, const PressedRow& b);

    ListState state_;
    DSTableBase* model_ = nullptr;
    ColumnSetBase* columns_ = nullptr;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    int rowHeight_ = 1;
    bool hasFocus_ = false;
    bool listCreated_ = false;
    LogFont measuredFont_;
    QScrollBar* vbar_ = nullptr;
    QScrollBar* hbar_ = nullptr;
    // Where the two bars meet: the rows are clipped away from there and the list paints opaquely,
    // so the square would otherwise show whatever the screen held.
    QWidget* corner_ = nullptr;
    Qt::KeyboardModifiers inputModifiers_;
    QPoint dragStart_;
    bool dragArmed_ = false;
    // The row the armed drag carries: the row pressed, not whatever the current index points to
    // when the pointer has moved far enough (rows arriving above it move it meanwhile).
    PressedRow dragRow_;
    // The row the last left press chose, for the double click it may begin; none after a double
    // click, which ends the pair (and none before the first press).
    std::optional<PressedRow> lastPress_;
    std::atomic<WindowId> parentId_{0};
    std::atomic<bool> refreshPending_{false};
    // What the coalesced refresh must do (guarded by the model's lock): the scroll bars, the whole
    // view, or only the rows on the screen that changed (by their place on the screen).
    bool pendingScroll_ = false;
    bool pendingRepaint_ = false;
    std::vector<bool> dirtyRows_;
    bool anyDirtyRow_ = false;
    static constexpr std::int32_t kNoDirtyFrom = INT32_MAX;
    std::int32_t dirtyFrom_ = kNoDirtyFrom; // the rows from this place on the screen down
    // Rows are striped by their index less this phase (guarded by the model's lock): a row coming
    // or going above the view moves the phase with the indices, so the rows shown keep their look.
    std::uint32_t stripePhase_ = 0;
    // The id of the row at the top of the view after the last change of the indices (lock held).
    std::uint32_t topId_ = 0;
    bool topKnown_ = false;
    // Refreshes from other threads come at most once a frame of the display.
    QTimer* frameTimer_ = nullptr;
    QElapsedTimer lastRefresh_;
    // The area of the paint under way (empty outside a paint: everything).
    QRegion paintRegion_;
    // Rows kept as pictures (see ListRowPictures.h): a busy list whose rows come and go
    // within the view copies the rows that only moved instead of painting them again.
    struct RowPictures;
    std::unique_ptr<RowPictures> pictures_;
    // Guarded by the model's lock: ids of rows shown whose look may have changed since the last
    // refresh, and whether rows moved on the screen.
    std::vector<std::uint32_t> changedIds_;
    bool rowsShifted_ = false;
    // The ids of the rows the screen shows (0: none, or not known), by place (user-interface thread).
    std::vector<std::uint32_t> paintedIds_;
    // The places whose row only moved since it was painted: its picture may be copied.
    std::vector<bool> movedRows_;
    // The area the list asked to repaint since its last paint; a paint of anything more (another
    // window's update(), an expose) paints every row afresh.
    QRegion requested_;
    bool forgetPictures_ = false;
    bool screenPaint_ = false; // the paint under way is the screen's
    bool rowsPainted_ = false; // the paint under way painted rows (a variant may paint its own way)
};
