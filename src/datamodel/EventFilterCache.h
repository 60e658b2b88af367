#pragma once
// The event window's list: the events of one time range (Data-Server key "moment") that pass the
// window's filter record, in row-id order.
#include "DSTableCache.h"
#include "EventRow.h"

class EventFilterCache : public DSTableCache<EventRow, RowStorage::Value> {
public:
    static constexpr const char* TableName = "Event";
    static constexpr const char* KeyList = "moment";

    // Both ends of the range at the latest time, opened Static: no rows until a filter is set.
    explicit EventFilterCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~EventFilterCache() override;

    // Copies the record (texts and time range) and opens again.
    void SetFilter(const EventFilterRecord& record);
    EventFilterRecord GetFilter() const;

    // "%t" of the range's start and of its end.
    const char* GetRangeLow(char* buffer) override;
    const char* GetRangeHigh(char* buffer) override;
    int InsertRow(EventRow& row) override;

    int GetRowCommand(std::int32_t) override { return EventRow::RowCommand; }
    std::int32_t GetColorGroup() override { return EventRow::ColorGroup; }
    void RefreshColors() override { EventRow::LoadColors(); }
    std::uint32_t GetCellTextColor(std::int32_t) override { return EventRow::GetTextColor(); }

protected:
    const char* GetTableName() const override { return TableName; }
    const char* GetFieldList() const override { return EventRow::FieldList; }
    const char* GetKeyList() const override { return KeyList; }
    int CompareKeys(const EventRow& a, const EventRow& b) const override
    {
        return a.id == b.id ? 0 : (a.id < b.id ? -1 : 1);
    }
    void FormatCell(const EventRow& row, std::int32_t column, QString& text) const override
    {
        text = row.GetColumnText(column);
    }
    void FormatListCell(const EventRow& row, std::int32_t column, QString& text, const CurRate*) const override
    {
        text = row.GetColumnText(column);
    }

private:
    EventFilterRecord filter_;
};
