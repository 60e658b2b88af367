#pragma once
// The workstation lists of the administration tab: WorkstationCache, the whole table
// "Workstation" ordered by firm, then workstation name; FilteredWorkstationCache, the one that
// subscribes and feeds an attached, never opened FilteredWorkstationCache (the list's model) with
// the rows that pass the ';'-separated per-column filter (WorkstationMatchesFilter).
#include "DSTableCache.h"
#include "FilteredCache.h"
#include "WorkstationRow.h"

class WorkstationCache : public DSTableCache<WorkstationRow, RowStorage::Value> {
public:
    static constexpr const char* TableName = "Workstation";
    static constexpr const char* KeyList = "id";

    // Does not open; loads the workstation row colour.
    explicit WorkstationCache(bool useSemaphores = false, DSConnectionManager& manager = TheDSConnectionManager());
    ~WorkstationCache() override;

    std::int32_t GetColorGroup() override { return WorkstationRow::ColorGroup; }
    void RefreshColors() override { WorkstationRow::LoadColors(); }
    std::uint32_t GetCellTextColor(std::int32_t) override { return WorkstationRow::GetTextColor(); }
    int GetRowCommand(std::int32_t) override { return WorkstationRow::RowCommand; }

protected:
    const char* GetTableName() const override { return TableName; }
    const char* GetFieldList() const override { return WorkstationRow::FieldList; }
    const char* GetKeyList() const override { return KeyList; }
    // firm_name, then name, code unit by code unit.
    int CompareKeys(const WorkstationRow& a, const WorkstationRow& b) const override;
    QStringView SearchText(const WorkstationRow& row) const override { return row.firm_name; }
    void FormatCell(const WorkstationRow& row, std::int32_t column, QString& text) const override
    {
        text = row.GetColumnText(column);
    }
    void FormatListCell(const WorkstationRow& row, std::int32_t column, QString& text, const CurRate*) const override
    {
        text = row.GetColumnText(column);
    }
};

// The workstation list with an attachable filtered view (a second instance, never opened) that holds
// the rows passing the ';'-separated per-column filter; the filter is its only difference from the
// other filtered caches.
class FilteredWorkstationCache final : public FilteredCache<WorkstationCache> {
public:
    // Opens Dynamic when open is set.
    explicit FilteredWorkstationCache(bool open, DSConnectionManager& manager = TheDSConnectionManager());
    ~FilteredWorkstationCache() override;

    bool MatchesFilter(const WorkstationRow& row) const override { return WorkstationMatchesFilter(row, FilterText()); }
};
