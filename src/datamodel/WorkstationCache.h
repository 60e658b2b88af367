#pragma once
// The workstation lists of the administration tab: WorkstationCache, the whole table
// "Workstation" ordered by firm, then workstation name; FilteredWorkstationCache, the one that
// subscribes and feeds an attached, never opened WorkstationCache (the list's model) with the rows
// that pass the ';'-separated per-column filter (WorkstationMatchesFilter).
#include "DSTableCache.h"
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

// Subscribes to the whole table (Dynamic, in the constructor) and keeps `view` in step: every row
// event is applied here and, for the rows that pass the filter, to the view; BEGIN, REPLEND and
// SYNCHRONIZED are passed on. The filter and the view are changed only under the Data-Server lock.
class FilteredWorkstationCache final : public WorkstationCache {
public:
    explicit FilteredWorkstationCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~FilteredWorkstationCache() override;

    // The view is not owned; null detaches it. Does not rebuild (call Refilter).
    void SetView(WorkstationCache* view);
    WorkstationCache* GetView() const;

    // Upper-cases the text; when it differs from the filter, stores it and rebuilds the view.
    void SetFilterText(const QString& text);
    QString GetFilterText() const;
    // Rebuilds the view from the rows that pass the filter, under the lock, with the busy cursor:
    // the view sends one reset. Nothing without a view.
    void Refilter();
    // Whether the row passes the current filter (lock held).
    bool MatchesFilter(const WorkstationRow& row) const { return WorkstationMatchesFilter(row, filterText_); }

    int InsertRow(WorkstationRow& row) override;
    int UpdateRow(WorkstationRow& row) override;
    int DeleteRow(const WorkstationRow& row) override;
    void OnBegin() override;
    void OnBegin2() override;
    void OnReplEnd() override;
    void OnSynchronized() override;

private:
    WorkstationCache* view_ = nullptr;
    QString filterText_;
};
