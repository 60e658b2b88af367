#pragma once
// The price ladder as its list shows it: B blank rows above the first row of the cell's
// AggQuoteCache, so that the issue line can sit in the middle of the window even when there are
// few asks. Display row r is cache row r - B; every row operation of the list reaches the cache at
// r - B, and the cache's notices reach the list shifted by B.
#include "AggQuoteCache.h"

#include <atomic>
#include <functional>

// The ladder's layout for V whole visible rows, A asks and N cache rows: B = V / 2 - A (at least 0)
// and, while centred, the first visible row T = A - V / 2 limited to 0 .. N + B - V.
struct AggLadderLayout {
    int blank = 0;
    int first = 0;
};
AggLadderLayout LayoutAggLadder(int visibleRows, int asks, int rows, bool centred, int first);

class AggLadderModel final : public DSTableBase {
public:
    // Joins the cache's notices for its life; `changed` is called (messaging thread, lock held) after
    // every insert, delete or reset of the cache, so that the list lays the ladder out again.
    AggLadderModel(AggQuoteCache& cache, std::function<void()> changed);
    ~AggLadderModel() override;

    // Lock held or taken here; a change tells the listeners to reset.
    void SetBlankRows(int blank);
    int BlankRows() const { return blank_.load(); }
    // The cache row of display row r (negative for a blank row).
    std::int32_t CacheRow(std::int32_t display) const { return display - blank_.load(); }
    AggQuoteCache& Cache() const { return cache_; }
    // Whether Copy has something at display row r: a row of the cache (a blank row has nothing).
    bool CanCopyRow(std::int32_t display);

    // ---- DSTableBase ----
    void Open(std::int32_t) override {}
    void OpenDynamic() override {}
    void OpenStatic() override {}
    int WaitSynchronized(std::int32_t timeoutMs) override { return cache_.WaitSynchronized(timeoutMs); }
    std::int32_t GetRowCount() override { return cache_.GetRowCount() + blank_.load(); }
    // A blank row can be selected: it has no texts.
    int SelectRow(std::int32_t index) override;
    std::int32_t IndexOfId(std::uint32_t rowId) override;
    std::int32_t FindPrefix(const QString& text, std::int32_t start) override;
    std::uint32_t GetRowId(std::int32_t index) override;
    std::int32_t GetCurrentId() override { return blankCurrent_ ? -1 : cache_.GetCurrentId(); }
    void GetCellText(std::int32_t column, QString& text, const CurRate* viewRate) override;
    void GetListCellText(std::int32_t column, QString& text, const CurRate* viewRate) override;
    int IsCellEmphasized(std::int32_t column) override { return blankCurrent_ ? 0 : cache_.IsCellEmphasized(column); }
    std::int32_t GetRowColor(std::int32_t index) override;
    int IsRowMarked(std::int32_t index) override;
    int DrawCell(void* painter, const void* rect, std::int32_t column) override;
    int OnCellClick(std::int32_t index, std::int32_t column) override;
    int OnCellDblClick(std::int32_t index, std::int32_t column) override;
    void CutRow(std::int32_t index) override;
    void ExportCurrentRow(CFEDataObject& object, void* context) override;
    // A quote or level as the quote lists copy it; the issue line as its instrument (an Issue row
    // by name); a blank row copies nothing.
    int CopyRowToClipboard(std::int32_t index, void* context) override;
    int StartRowDrag(std::int32_t index, void* context) override;
    int PasteFromClipboard(std::intptr_t unused) override { return cache_.PasteFromClipboard(unused); }
    bool CanPasteFromClipboard() override { return cache_.CanPasteFromClipboard(); }
    void RemoveRow(std::int32_t index) override;
    int CanCut() override { return cache_.CanCut(); }
    bool HasRows() override { return cache_.HasRows(); }
    int CanRemove() override { return cache_.CanRemove(); }
    int GetRowCommand(std::int32_t index) override;
    std::int32_t GetColorGroup() override { return cache_.GetColorGroup(); }
    void RefreshColors() override { cache_.RefreshColors(); }
    std::uint32_t GetCellTextColor(std::int32_t column) override
    {
        return blankCurrent_ ? 0 : cache_.GetCellTextColor(column);
    }

    // ---- DSDataSource: never subscribed ----
    void OnBegin() override {}
    void OnAddRow(RowReader&) override {}
    void OnUpdateRow(RowReader&) override {}
    void OnDeleteRow(RowReader&) override {}
    void OnSynchronized() override {}

private:
    static const TableListener kRelay;
    bool IsCacheRow(std::int32_t index) const { return index >= blank_.load(); }

    AggQuoteCache& cache_;
    std::function<void()> changed_;
    std::atomic<int> blank_{0};
    bool blankCurrent_ = false; // the current row is a blank one (lock held)
};
