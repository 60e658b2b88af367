#pragma once
// The own-order lists of the order dialogs:
// - the own-orders pane of the buy and sell order dialog (COwnOrdersPane): the side's own orders
//   of its instrument in a list pane with its own header;
// - the pick lists "Asks" and "Bids" of the two-sided quote dialog (CPickListWnd): small top-level
//   lists of the firm's own asks or bids of the instrument; Enter or a double click sends the
//   chosen order to the owner as UM_PICKQUOTE (wparam the row id, lparam 65 asks, 66 bids) and
//   closes the list; Esc, a click elsewhere or an empty list close it without a pick.
// The sizing and the pick are widget-free (ComputePickListSize, SendPick); the window is thin.
#include "ListPane.h"
#include "ListWnd.h"
#include "WindowTarget.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class CBSOListWnd;
class ColumnSetBase;
class DSTableBase;
class QuoteEntrySide;

// At most this many rows show; more get a scroll bar.
constexpr std::int32_t PICK_LIST_MAX_ROWS = 12;

enum class PickListVariant {
    Asks,        // "Asks", picks with lparam 65
    Bids,        // "Bids", picks with lparam 66
    QuoteDialog, // the quote dialog's own list: lparam 65, tells its owner when it becomes empty
};

QString PickListTitle(PickListVariant variant);
std::intptr_t PickListLParam(PickListVariant variant);

// What the window's size is made of (pixels).
struct PickListMetrics {
    int columnsWidth = 0;   // the column set's total width
    int frameWidth = 0;     // one side of the dialog frame
    int frameHeight = 0;    // top or bottom of the dialog frame
    int scrollBarWidth = 0; // the vertical scroll bar
    int captionHeight = 0;  // the small caption
    int rowHeight = 1;
};

struct PickListSize {
    bool close = false; // the model is empty: the list closes
    std::int32_t rows = 0;
    bool scrollBar = false;
    QSize size;
};

// n = the row count, at most 12: width = columns + 2 frames (+ the scroll bar beyond 12 rows),
// height = caption + 2 frames + n rows. An empty model closes the list.
PickListSize ComputePickListSize(std::int32_t rowCount, const PickListMetrics& metrics);

// Under the model's lock: when `row` exists, sends UM_PICKQUOTE (its id, lparam) to the owner and
// answers true.
bool SendPick(DSTableBase& model, std::int32_t row, WindowId owner, std::intptr_t lparam);

class CPickListWnd : public CFEListWnd {
public:
    explicit CPickListWnd(PickListVariant variant);
    ~CPickListWnd() override;

    // Makes the window (a top-level tool window with a small caption and a vertical scroll bar) at
    // the rectangle's place, over the model, and sizes it. `parent` owns the window's lifetime
    // when given.
    void CreatePickList(const QRect& rect, WindowId owner, QWidget* parent, DSTableBase* model);
    // The current row goes to the owner (when it exists), then the window closes.
    void Pick();
    // Recomputes the size from the model (closes the list when it is empty).
    void RecalcSize();

    PickListVariant Variant() const { return variant_; }
    WindowId Owner() const { return owner_; }
    // The quote dialog's list: told after each insertion or deletion whether the list is empty.
    std::function<void(bool empty)> onEmptyChanged;

protected:
    void OnEnterKey() override;
    bool OnEscapeKey() override;
    void OnRowInsertedOrDeleted(std::int32_t row, std::int32_t kind) override;
    void OnModelReset() override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    PickListMetrics Metrics();
    void RequestResize(); // any thread

    const PickListVariant variant_;
    WindowId owner_ = 0;
    std::int32_t lastRowCount_ = -1;
    std::unique_ptr<ColumnSetBase> columns_;
};

// The own orders of the buy and sell order dialog's side: a list pane (flags 5, the order-book
// columns) whose list starts without a current row and shows the side's own-orders source.
class COwnOrdersPane final : public CListPaneWnd {
public:
    static constexpr std::uint32_t Style = 5;
    static constexpr int ControlId = 1000;
    static constexpr int FrameId = 5136; // the dialog's frame the pane covers

    explicit COwnOrdersPane(QuoteEntrySide& side);
    ~COwnOrdersPane() override;

    // Opens the side's source when it is not open yet, then creates the pane as the visible child
    // 1000 of the dialog over the frame's rectangle.
    void CreateOver(QWidget* dialog, const QRect& frame);
    // The list's.
    std::uint16_t GetCommandId() override;

private:
    QuoteEntrySide& side_;
};
