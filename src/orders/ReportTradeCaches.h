#pragma once
// The report a report dialog shows, watched live: a subscription of the Data-Server table "Trade"
// narrowed to one row id. Each applied change of that row is posted to the dialog as UM_ROWCHANGED
// (wParam the cache, lParam 0 added, 1 updated, 2 deleted), also while the first load is under way;
// a reload that no longer brings the row tells it deleted.
// The filtered report list of the dialogs is TradeReportCache (TradeCaches.h).
#include "DSTableCache.h"
#include "ReportItems.h"
#include "WindowTarget.h"

#include <atomic>
#include <cstdint>

class ReportWatchCache final : public DSTableCache<CReportItem, RowStorage::Value> {
public:
    // Without semaphores; does not open.
    explicit ReportWatchCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~ReportWatchCache() override;

    // The same id while open: nothing. A non-zero id is stored with the window and the subscription
    // opened again (Dynamic); 0 forgets the id and closes the subscription.
    void SetWatchedId(std::uint32_t id, WindowId window);
    std::uint32_t WatchedId() const { return watched_.load(); }
    // The watched row's copy; false when the cache holds no row.
    bool GetWatchedRow(CReportItem& row);

    // Both bounds are the watched id in decimal.
    const char* GetRangeLow(char* buffer) override;
    const char* GetRangeHigh(char* buffer) override;

    int InsertRow(CReportItem& row) override;
    int UpdateRow(CReportItem& row) override;
    int DeleteRow(const CReportItem& row) override;

    std::int32_t GetColorGroup() override { return CReportItem::ColorGroup; }

    // A load of the table (the first, or again after a new login) clears the rows and brings them
    // anew: when the watched row was held before it and the load ends without it, the row is told
    // deleted (the system no longer has the report); when it comes back, updated.
    void OnBegin() override;
    void OnReplEnd() override;

protected:
    const char* GetTableName() const override { return "Trade"; }
    // The report row's own fields, so that every row read is a whole CReportItem.
    const char* GetFieldList() const override { return ReportFieldList(); }
    const char* GetKeyList() const override { return "id"; }
    int CompareKeys(const CReportItem& a, const CReportItem& b) const override;
    QStringView SearchText(const CReportItem& row) const override { return row.issue_name; }

private:
    void Tell(std::uintptr_t change);
    std::atomic<std::uint32_t> watched_{0};
    std::atomic<WindowId> window_{0};
    bool heldBeforeLoad_ = false; // under the lock: the watched row was there when a load began
};
