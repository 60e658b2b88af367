/*
 * Works out row indices with plain arithmetic and tells the caller through Effects what to
 * repaint, scroll or announce. Operations that take a row count store it in count_ before
 * clamping, because ClampFirst and the current-row limits read it; visible_ comes from
 * SetGeometry. Select and Wheel move the view through ScrollTo, so one clamp governs them. The
 * type-ahead buffer at the end is separate: it drops stale text before adding a letter.
 */
#include "ListState.h"

#include <algorithm>

ListState::ListState(bool multiSelect, Policy policy) : multi_(multiSelect), policy_(policy)
{
    if (policy_ == Policy::NoCurrent)
        current_ = -1;
    // A multi-select list starts with its current row selected; under NoCurrent current_ is
    // already -1 here, so its selection starts empty.
    if (multi_ && current_ >= 0)
        selection_.insert(current_);
}

void ListState::SetGeometry(std::int32_t clientHeight, std::int32_t rowHeight)
{
    // The division drops a partly visible row: a height of 100 with rows of 16 gives 6. A row
    // height of 0 or less gives 0 instead of dividing by it.
    visible_ = rowHeight > 0 ? std::max(0, clientHeight) / rowHeight : 0;
}

void ListState::ClampFirst()
{
    // The upper bound must come before the lower one: 3 rows in a view of 10 give 3 - 10 = -7,
    // which the next test lifts to 0.
    if (count_ - visible_ < first_)
        first_ = count_ - visible_;
    if (first_ < 0)
        first_ = 0;
}

void ListState::DropSelectionBeyondCount()
{
    selection_.erase(selection_.lower_bound(std::max(count_, 0)), selection_.end());
}

ListState::Effects ListState::Resize(std::int32_t clientHeight, std::int32_t rowHeight)
{
    SetGeometry(clientHeight, rowHeight);
    ClampFirst();
    // A NoCurrent list at -1 stays there. For an empty list min gives -1 and max then gives 0, so
    // the order of the two lines matters.
    if (current_ >= 0 || policy_ == Policy::Standard) {
        current_ = std::min(current_, count_ - 1);
        current_ = std::max(current_, 0);
    }
    Effects e;
    e.repaint = true;
    e.scroll = true;
    return e;
}

ListState::Effects ListState::Recompute(std::int32_t rowCount, bool pullIntoView)
{
    Effects e;
    e.repaint = true;
    e.scroll = true;
    count_ = std::max(0, rowCount);
    ClampFirst();
    if (policy_ == Policy::NoCurrent && current_ < 0)
        return e; // no current row: nothing to clamp, nothing to tell
    const std::int32_t old = current_;
    current_ = std::max(std::min(current_, count_ - 1), 0);
    if (multi_)
        DropSelectionBeyondCount();
    // The view stays and the current row moves to its nearest edge: with rows 20 to 29 shown, a
    // current row 5 becomes 20. That counts as a change and is notified.
    if (policy_ == Policy::Standard && pullIntoView && visible_ > 0) {
        if (current_ < first_)
            current_ = first_;
        if (current_ >= first_ + visible_)
            current_ = first_ + visible_ - 1;
    }
    if (multi_ && policy_ == Policy::Standard)
        selection_.insert(current_);
    e.notify = current_ != old;
    return e;
}

ListState::Effects ListState::OnRowInsertedOrDeleted(std::int32_t row, RowChange kind, std::int32_t rowCount)
{
    const std::int32_t step = kind == Inserted ? 1 : -1;
    Effects e;
    e.scroll = true;
    if (policy_ == Policy::NoCurrent) {
        if (row < first_)
            first_ += step;
        if (current_ >= 0) {
            if (kind == Deleted && row == current_)
                current_ = -1;
            else if (row < current_)
                current_ += step;
        }
        count_ = std::max(0, rowCount);
        ClampFirst();
        e.repaint = IsInView(row);
        return e; // this list sends no notice for model changes
    }

    // Only a change above the view shifts the indices here.
    if (row < first_) {
        // Keep the same rows on the screen and the same row current.
        current_ += step;
        first_ += step;
        if (multi_) {
            // The selection is rebuilt in a second set, as a set's keys cannot be changed in
            // place. Deleting row 3 from {1, 3, 5} keeps 1, drops 3 and turns 5 into 4.
            std::set<std::int32_t> shifted;
            for (std::int32_t r : selection_) {
                if (kind == Deleted && r == row)
                    continue;
                if (r >= row && r + step >= 0)
                    shifted.insert(r + step);
                else if (r < row)
                    shifted.insert(r);
            }
            selection_.swap(shifted);
        }
    }
    count_ = std::max(0, rowCount);
    ClampFirst();
    // Taken after the shift, so a current row that merely got a new number is not announced; only
    // clamping or pulling it into view is.
    const std::int32_t old = current_;
    current_ = std::max(std::min(current_, count_ - 1), 0);
    if (visible_ > 0) {
        if (current_ < first_)
            current_ = first_;
        if (current_ >= first_ + visible_)
            current_ = first_ + visible_ - 1;
    }
    if (multi_) {
        DropSelectionBeyondCount();
        selection_.insert(current_);
    }
    e.notify = current_ != old;
    e.repaint = IsInView(row) || e.notify;
    return e;
}

ListState::Effects ListState::OnMove(std::int32_t a, std::int32_t b, std::int32_t rowCount)
{
    if (a <= first_ + visible_ && b >= first_)
        return Recompute(rowCount);
    return {};
}

ListState::Effects ListState::OnUpdate(std::int32_t row) const
{
    Effects e;
    e.repaint = IsInView(row);
    return e;
}

ListState::Effects ListState::Select(std::int32_t row, std::int32_t rowCount, bool shift, bool ctrl)
{
    Effects e;
    count_ = std::max(0, rowCount);
    row = std::max(std::min(row, count_ - 1), 0);
    // Shift and Ctrl have no effect either on the row that is already current.
    if (row == current_)
        return e;
    if (multi_) {
        // The anchor stays put during Shift: from anchor 5, Shift to 8 selects 5 to 8, and Shift
        // to 3 then selects 3 to 5. Without an anchor Shift acts as a plain selection.
        if (!shift || anchor_ < 0) {
            anchor_ = row;
            if (!ctrl)
                selection_.clear();
            selection_.insert(row); // Ctrl adds rows; it never removes one
        } else {
            selection_.clear();
            const std::int32_t lo = std::min(anchor_, row);
            const std::int32_t hi = std::max(anchor_, row);
            for (std::int32_t r = lo; r <= hi; ++r)
                selection_.insert(r);
        }
    }
    current_ = row;
    e.notify = true;
    e.repaint = true;
    // Scrolls no further than needed: with 10 rows visible from 0, row 12 makes row 3 the first
    // and itself the last whole row.
    if (row >= first_ + visible_)
        e.scroll = ScrollTo(row - visible_ + 1, count_).scroll;
    else if (row < first_)
        e.scroll = ScrollTo(row, count_).scroll;
    return e;
}

ListState::Effects ListState::ScrollTo(std::int32_t first, std::int32_t rowCount)
{
    Effects e;
    count_ = std::max(0, rowCount);
    first = std::min(first, count_ - visible_);
    first = std::max(first, 0);
    if (first == first_)
        return e;
    first_ = first;
    e.repaint = true;
    e.scroll = true;
    return e;
}

ListState::Effects ListState::Wheel(std::int32_t delta, std::int32_t rowCount)
{
    Effects e;
    // Small deltas add up across calls: a remainder of 80 plus 60 gives 140, one row up with 20
    // left over. Division and remainder both round toward zero, so -140 mirrors this.
    std::int32_t sum = std::int32_t(wheel_) + delta;
    if (sum >= 120 || sum <= -120) {
        const std::int32_t target = first_ - sum / 120;
        if (target >= 0 && target <= rowCount - 1)
            e = ScrollTo(target, rowCount);
        sum %= 120;
    }
    wheel_ = static_cast<std::int16_t>(std::clamp(sum, -32768, 32767));
    return e;
}

// ---- type-ahead -------------------------------------------------------------------------------

std::optional<TypeAheadBuffer::Search> TypeAheadBuffer::Add(const QString& typed, std::int64_t nowMs,
                                                              std::int32_t currentRow)
{
    Expire(nowMs);
    if (typed.size() == 1) {
        const QChar c = typed.at(0);
        text_ += (c >= u'a' && c <= u'z') ? c.toUpper() : c;
    }
    // Every call restarts the expiry time, even for a key that added no character.
    last_ = nowMs;
    if (text_.isEmpty())
        return std::nullopt;
    // A longer text may still match the current row; a first letter looks for the next match.
    return Search{text_, text_.size() >= 2 ? currentRow : currentRow + 1};
}

void TypeAheadBuffer::Expire(std::int64_t nowMs)
{
    if (!text_.isEmpty() && nowMs - last_ >= kExpireMs)
        text_.clear();
}

TypeAheadBuffer& TheTypeAheadBuffer()
{
    static TypeAheadBuffer buffer;
    return buffer;
}
