#pragma once
// The indices of a virtual list, without a widget: first visible row, current row, Shift anchor and
// the selection of a multi-select list, with the rules that keep them right while rows are
// inserted, deleted and reloaded underneath. The list window holds one of these under the
// Data-Server lock (both the user-interface thread and the table listeners on the messaging thread
// change it) and turns the answers into repaints, scroll bars and selection notices.
//
// Row counts are passed in by the caller (read from the model under the same lock), so the rules
// are tested with plain numbers.
#include <QString>

#include <cstdint>
#include <optional>
#include <set>

class ListState {
public:
    // How the current row behaves.
    enum class Policy {
        Standard,  // always a current row (0 for an empty list), pulled into view by recomputation
        NoCurrent, // the current row may be -1 (none); deleting it leaves none; never pulled into view
    };
    enum RowChange { Inserted = 0, Deleted = 2 };

    // What an operation asks of the window.
    struct Effects {
        bool notify = false;  // the current row changed: post the selection notice
        bool repaint = false; // the visible rows changed
        bool scroll = false;  // first row or row count changed: the scroll bar needs its new values
    };

    explicit ListState(bool multiSelect = false, Policy policy = Policy::Standard);

    bool IsMultiSelect() const { return multi_; }
    Policy GetPolicy() const { return policy_; }

    std::int32_t FirstRow() const { return first_; }
    std::int32_t RowCount() const { return count_; }
    std::int32_t VisibleRows() const { return visible_; }
    std::int32_t CurrentRow() const { return current_; }
    std::int32_t AnchorRow() const { return anchor_; }
    const std::set<std::int32_t>& Selection() const { return selection_; }
    bool IsSelected(std::int32_t row) const { return multi_ && selection_.count(row) != 0; }
    // The current row or, in a multi-select list, a selected row.
    bool IsHighlighted(std::int32_t row) const { return row == current_ || IsSelected(row); }

    // The client height and row height give the number of whole visible rows.
    void SetGeometry(std::int32_t clientHeight, std::int32_t rowHeight);
    // The size changed: visible rows recomputed, first and current row clamped (no notice).
    Effects Resize(std::int32_t clientHeight, std::int32_t rowHeight);

    // Full recomputation against the model's row count (after a reset, a move, a font change ...).
    // Without pullIntoView the current row is only clamped to the rows (the caller scrolls to it).
    Effects Recompute(std::int32_t rowCount, bool pullIntoView = true);
    // A row was inserted or deleted at `row`; rowCount is the model's count after the change.
    Effects OnRowInsertedOrDeleted(std::int32_t row, RowChange kind, std::int32_t rowCount);
    // A moved range [a, b]: repaint when it touches the visible rows (then recompute).
    Effects OnMove(std::int32_t a, std::int32_t b, std::int32_t rowCount);
    // An updated row: repaint when visible.
    Effects OnUpdate(std::int32_t row) const;
    // True when the row lies in the band that is shown (first row to first row + visible rows).
    bool IsInView(std::int32_t row) const { return first_ <= row && row <= first_ + visible_; }

    // Makes a row current (clamped to the rows); Shift and Ctrl act on the selection of a
    // multi-select list. Nothing when the row already is current.
    Effects Select(std::int32_t row, std::int32_t rowCount, bool shift = false, bool ctrl = false);
    // Scrolls so that `first` is the top row (clamped); nothing when unchanged.
    Effects ScrollTo(std::int32_t first, std::int32_t rowCount);
    // Wheel delta in 1/8 degree steps (120 = one row); positive scrolls up.
    Effects Wheel(std::int32_t delta, std::int32_t rowCount);
    std::int16_t WheelRemainder() const { return wheel_; }

    // Puts the current row straight (used by the anchored list when it finds its row again).
    void SetCurrentRow(std::int32_t row) { current_ = row; }

private:
    void ClampFirst();
    void DropSelectionBeyondCount();

    bool multi_;
    Policy policy_;
    std::int16_t wheel_ = 0;
    std::set<std::int32_t> selection_;
    std::int32_t first_ = 0;
    std::int32_t count_ = 0;
    std::int32_t visible_ = 1;
    std::int32_t current_ = 0;
    std::int32_t anchor_ = -1;
};

// The type-ahead buffer that all lists share: letters typed within 1500 ms of each other form one
// search text. The clock is passed in, so the expiry is tested without waiting.
class TypeAheadBuffer {
public:
    static constexpr std::int64_t kExpireMs = 1500;

    struct Search {
        QString text;
        std::int32_t start; // the row the model starts its search from (it wraps to row 0)
    };

    // Adds one keystroke (its character; a key that gives no single character adds nothing) at
    // the time nowMs; the search to run from the current row, or nothing when the buffer is empty.
    std::optional<Search> Add(const QString& typed, std::int64_t nowMs, std::int32_t currentRow);
    // A search that found nothing empties the buffer at once.
    void Clear() { text_.clear(); }
    const QString& Text() const { return text_; }
    // The buffer as the timer would leave it at nowMs.
    void Expire(std::int64_t nowMs);

private:
    QString text_;
    std::int64_t last_ = 0;
};

// The one buffer of the program (user-interface thread only).
TypeAheadBuffer& TheTypeAheadBuffer();
