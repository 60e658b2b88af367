/*
 * Shows a quote cache with blank rows above it by shifting row indices. Calls that take a display
 * row subtract the shift and give a neutral answer for a blank row, while indices found by the
 * cache and its notices get the shift added. Calls without an index use the row last chosen with
 * SelectRow, which therefore has to come first under the same lock. Changing the shift moves every
 * display index, so it resets the listeners.
 */
#include "AggLadderModel.h"

#include "CFEDataObject.h"
#include "DSDataTransfer.h"

#include <algorithm>

AggLadderLayout LayoutAggLadder(int visibleRows, int asks, int rows, bool centred, int first)
{
    AggLadderLayout out;
    // With 20 visible rows and 4 asks there are 6 blank rows, so the row after the asks is display
    // row 10, the middle. With 15 asks there are none, and a centred view of 30 rows starts at row
    // 5, which again puts row 15 in the middle.
    out.blank = std::max(0, visibleRows / 2 - asks);
    out.first = centred ? asks - visibleRows / 2 : first;
    // The lower limit is applied last because the upper one is negative when everything fits: 5
    // rows, 6 blanks and 20 visible rows give -9, which becomes 0.
    out.first = std::max(0, std::min(out.first, rows + out.blank - visibleRows));
    return out;
}

// The cache's notices (messaging thread or the cache's own reload, lock held), shifted by B.
const TableListener AggLadderModel::kRelay = {
    [](void* c) {
        auto* m = static_cast<AggLadderModel*>(c);
        m->NotifyReset();
        // Called after the listeners know of the change, since it may lay the list out again and
        // alter the shift.
        if (m->changed_) m->changed_();
    },
    [](void* c, std::int32_t first, std::int32_t last) {
        auto* m = static_cast<AggLadderModel*>(c);
        // A move keeps the number of rows, so changed_ is not called.
        m->NotifyMove(first + m->blank_.load(), last + m->blank_.load());
    },
    [](void* c, std::int32_t index) {
        auto* m = static_cast<AggLadderModel*>(c);
        m->NotifyInsert(index + m->blank_.load());
        if (m->changed_) m->changed_();
    },
    [](void* c, std::int32_t index) {
        auto* m = static_cast<AggLadderModel*>(c);
        m->NotifyDelete(index + m->blank_.load());
        if (m->changed_) m->changed_();
    },
    [](void* c, std::int32_t index) {
        auto* m = static_cast<AggLadderModel*>(c);
        m->NotifyUpdate(index + m->blank_.load());
    },
};

AggLadderModel::AggLadderModel(AggQuoteCache& cache, std::function<void()> changed)
    : DSTableBase(cache.GetManager()), cache_(cache), changed_(std::move(changed))
{
    // Joined in the body, when changed_ and blank_ are ready, because a notice may arrive from
    // another thread at once. The cache must outlive this model, whose destructor still uses it.
    cache_.AddListener(&kRelay, this);
}

AggLadderModel::~AggLadderModel() { cache_.RemoveListener(this); }

void AggLadderModel::SetBlankRows(int blank)
{
    DSLockGuard lock(GetManager(), "AggLadderModel::SetBlankRows");
    blank = std::max(0, blank);
    // An unchanged value causes no reset. The reset goes to this model's own listeners and not
    // through kRelay, so calling this from changed_ does not call changed_ again.
    if (blank_.exchange(blank) == blank) return;
    NotifyReset();
}

int AggLadderModel::SelectRow(std::int32_t index)
{
    // A row out of range leaves the earlier selection in place.
    if (index < 0 || index >= GetRowCount()) return 0;
    blankCurrent_ = !IsCacheRow(index);
    // Choosing a blank row does not touch the cache's own current row; blankCurrent_ hides it from
    // the calls that follow.
    return blankCurrent_ ? 1 : cache_.SelectRow(CacheRow(index));
}

std::int32_t AggLadderModel::IndexOfId(std::uint32_t rowId)
{
    const std::int32_t i = cache_.IndexOfId(rowId);
    // The -1 must not be shifted: with 6 blanks it would become 5, a blank row.
    return i < 0 ? -1 : i + blank_.load();
}

std::int32_t AggLadderModel::FindPrefix(const QString& text, std::int32_t start)
{
    // A start among the blanks gives a negative cache row, so the search begins at the first cache
    // row.
    const std::int32_t i = cache_.FindPrefix(text, std::max(0, CacheRow(start)));
    return i < 0 ? -1 : i + blank_.load();
}

std::uint32_t AggLadderModel::GetRowId(std::int32_t index)
{
    // The shift is never negative, so this test also rejects negative indices. Rows past the end
    // are passed on to the cache.
    return IsCacheRow(index) ? cache_.GetRowId(CacheRow(index)) : 0;
}

void AggLadderModel::GetCellText(std::int32_t column, QString& text, const CurRate* viewRate)
{
    // For a blank row the text stays as the caller passed it; it is not emptied.
    if (!blankCurrent_) cache_.GetCellText(column, text, viewRate);
}

void AggLadderModel::GetListCellText(std::int32_t column, QString& text, const CurRate* viewRate)
{
    if (!blankCurrent_) cache_.GetListCellText(column, text, viewRate);
}

std::int32_t AggLadderModel::GetRowColor(std::int32_t index)
{
    return IsCacheRow(index) ? cache_.GetRowColor(CacheRow(index)) : -1;
}

int AggLadderModel::IsRowMarked(std::int32_t index) { return IsCacheRow(index) ? cache_.IsRowMarked(CacheRow(index)) : 0; }

int AggLadderModel::DrawCell(void* painter, const void* rect, std::int32_t column)
{
    return blankCurrent_ ? 0 : cache_.DrawCell(painter, rect, column);
}

int AggLadderModel::OnCellClick(std::int32_t index, std::int32_t column)
{
    return IsCacheRow(index) ? cache_.OnCellClick(CacheRow(index), column) : 0;
}

int AggLadderModel::OnCellDblClick(std::int32_t index, std::int32_t column)
{
    return IsCacheRow(index) ? cache_.OnCellDblClick(CacheRow(index), column) : 0;
}

void AggLadderModel::CutRow(std::int32_t index)
{
    if (IsCacheRow(index)) cache_.CutRow(CacheRow(index));
}

void AggLadderModel::ExportCurrentRow(CFEDataObject& object, void* context)
{
    if (!blankCurrent_) cache_.ExportCurrentRow(object, context);
}

bool AggLadderModel::CanCopyRow(std::int32_t display)
{
    if (!IsCacheRow(display)) return false;
    const std::optional<QString> line = cache_.IssueLineInstrument(CacheRow(display));
    // A value, even an empty one, means the issue line, which can be copied only when it names an
    // instrument. Other rows need only exist in the cache.
    if (line) return !line->isEmpty();
    DSLockGuard lock(GetManager(), "AggLadderModel::CanCopyRow");
    return CacheRow(display) < cache_.GetRowCount();
}

int AggLadderModel::CopyRowToClipboard(std::int32_t index, void* context)
{
    if (!IsCacheRow(index)) return 0;
    const std::optional<QString> line = cache_.IssueLineInstrument(CacheRow(index));
    // A quote or level row is copied by the cache itself; only the issue line is built here.
    if (!line) return cache_.CopyRowToClipboard(CacheRow(index), context);
    DSDataTransfer* transfer = GetDSDataTransfer();
    if (line->isEmpty() || !transfer) return 0;
    // The issue line stands for the instrument, as the header's instrument box gives it.
    return transfer->CopyToClipboard([&](CFEDataObject& object) {
        object.classTag = QStringLiteral("class_CQuoteDetailDlg");
        object.tableName = QStringLiteral("Issue");
        object.AddColumn(QStringLiteral("issue_name"), CFEDataObject::TypeText8);
        // The column is added first, so that column 0 exists when the new row is filled.
        object.SetCString(0, object.AddRows(1), *line);
    }) ? 1 : 0;
}

int AggLadderModel::StartRowDrag(std::int32_t index, void* context)
{
    return IsCacheRow(index) ? cache_.StartRowDrag(CacheRow(index), context) : 0;
}

void AggLadderModel::RemoveRow(std::int32_t index)
{
    if (IsCacheRow(index)) cache_.RemoveRow(CacheRow(index));
}

int AggLadderModel::GetRowCommand(std::int32_t index)
{
    // A blank row answers 0 without asking the cache.
    return IsCacheRow(index) ? cache_.GetRowCommand(CacheRow(index)) : 0;
}
