#pragma once
// Table caches of the Data-Server table "Trade":
// - TradeCache and FilteredTradeCache: the trades lists (one instrument, a list of instruments or
//   all), ordered by the trades list's sort column and direction;
// - TradeStatusCache and LastSaleTradeCache: the short trade rows; the application-wide
//   theTradeCache keeps only the trades that count as last sales;
// - PendingTradesCache and ConfirmedTradesCache: the login firm's open reports and its recently
//   confirmed trades (the third pane's lists), the latter aged by ExpireRows on the pane's timer;
// - TradeReportCache: the report lists of the report dialogs, filtered by issue, firms and kind.
#include "DSTableCache.h"
#include "FilterSelection.h"
#include "ReportItems.h"
#include "TradeItems.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class DSConnectionManager;

namespace vorna::detail {

// Caches whose order depends on a program-wide sort setting. Changing the setting and resorting
// every member happen under the Data-Server lock, so no binary search on the messaging thread ever
// runs over rows sorted by another order.
class ResortGroup {
public:
    struct Member {
        virtual ~Member() = default;
        virtual DSConnectionManager& MemberManager() = 0;
        // Lock held: sort the rows by the current setting and tell the listeners to reset.
        virtual void ResortRows() = 0;
    };
    void Add(Member* m);
    void Remove(Member* m);
    // Runs change with the lock of every member's manager held, then resorts every member.
    void ResortAll(const std::function<void()>& change);

private:
    std::mutex mutex_;
    std::vector<Member*> members_;
};

// Sorts a ready cache again by its order (lock held) and sends one reset; a cache still loading is
// sorted by its end of load anyway.
template <class Cache>
void ResortCache(Cache& cache)
{
    if (!cache.IsReady()) return;
    cache.OnReplBegin();
    cache.OnReplEnd();
}

} // namespace vorna::detail

// ---- the trades lists -----------------------------------------------------------------------------

class TradeCache : public DSTableCache<CTradeItem, RowStorage::Value>, public vorna::detail::ResortGroup::Member {
public:
    static constexpr const char* TableName = "Trade";
    static constexpr const char* KeyList = "issue_name";

    // Loads the trade colours; does not open.
    explicit TradeCache(bool useSemaphores, DSConnectionManager& manager = TheDSConnectionManager());
    ~TradeCache() override;

    std::int32_t GetColorGroup() override { return CTradeItem::ColorGroup; }
    void RefreshColors() override { CTradeItem::LoadColors(); }
    std::uint32_t GetCellTextColor(std::int32_t) override;

    // Runs change (the new sort setting) and resorts every live trades list under the lock.
    static void ResortAll(const std::function<void()>& change);
    // The trades list's resort of this cache (under the lock; nothing when the direction is 0).
    void Resort();

    DSConnectionManager& MemberManager() override { return GetManager(); }
    void ResortRows() override { vorna::detail::ResortCache(*this); }

protected:
    const char* GetTableName() const override { return TableName; }
    const char* GetFieldList() const override { return CTradeItem::FieldList; }
    const char* GetKeyList() const override { return KeyList; }
    int CompareKeys(const CTradeItem& a, const CTradeItem& b) const override;
    QStringView SearchText(const CTradeItem& row) const override { return row.issue_name; }
    void FormatCell(const CTradeItem& row, std::int32_t column, QString& text) const override;
    void FormatListCell(const CTradeItem& row, std::int32_t column, QString& text, const CurRate* rate) const override;
};

// A trades list of one instrument (mode 0 with a name), of a list of instruments (mode 1) or of all
// (mode 0, empty text). Repo trades never enter it.
class FilteredTradeCache : public TradeCache {
public:
    explicit FilteredTradeCache(bool useSemaphores, DSConnectionManager& manager = TheDSConnectionManager());
    ~FilteredTradeCache() override;

    // Copies the filter under the lock, then subscribes again with the new range.
    void SetFilter(const FilterSelection& selection);
    FilterSelection GetFilter();

    // Rows that fail the filter are dropped (an update does not remove the held row).
    int InsertRow(CTradeItem& row) override;
    int UpdateRow(CTradeItem& row) override;

    // One instrument: its name at both ends; otherwise open ends.
    const char* GetRangeLow(char* buffer) override;
    const char* GetRangeHigh(char* buffer) override;

    bool Passes(const CTradeItem& row) const;

private:
    FilterSelection filter_; // written and read under the Data-Server lock
};

// ---- the short trade rows ----------------------------------------------------------------------------

class TradeStatusCache : public DSTableCache<TradeStateRow, RowStorage::Value> {
public:
    static constexpr const char* TableName = "Trade";
    static constexpr const char* KeyList = "id";

    // Does not open.
    explicit TradeStatusCache(bool useSemaphores = false, DSConnectionManager& manager = TheDSConnectionManager());
    ~TradeStatusCache() override;

    std::int32_t GetColorGroup() override { return 44; }
    // The rows of one instrument (takes the lock).
    std::int32_t CountOfIssue(const QString& name);

protected:
    const char* GetTableName() const override { return TableName; }
    const char* GetFieldList() const override { return TradeStateRow::FieldList; }
    const char* GetKeyList() const override { return KeyList; }
    // Instrument names in the locale's order (names equal to the locale ordered by code units).
    int CompareKeys(const TradeStateRow& a, const TradeStateRow& b) const override;
    QStringView SearchText(const TradeStateRow& row) const override { return row.issue_name; }
};

// The class of theTradeCache: only the trades that count as last sales; an update that stops
// counting removes the trade.
class LastSaleTradeCache final : public TradeStatusCache {
public:
    explicit LastSaleTradeCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~LastSaleTradeCache() override;
    int InsertRow(TradeStateRow& row) override;
    int UpdateRow(TradeStateRow& row) override;
};

// ---- the third pane's report lists ----------------------------------------------------------------

// A pending report; its urgency rank is fixed when the row is read, so the order the binary search
// relies on does not drift with the clock.
class PendingTradeRow : public CReportItem {
public:
    PendingTradeRow() = default;
    explicit PendingTradeRow(RowReader& reader) : CReportItem(reader), rank(PaneRank()) {}
    int rank = 2;
};

// A confirmed trade and its recent mark (1 while new).
class ConfirmedTradeRow : public CReportItem {
public:
    ConfirmedTradeRow() = default;
    explicit ConfirmedTradeRow(RowReader& reader) : CReportItem(reader) {}
    // Changed only by ExpireRows under the lock; not part of the order.
    mutable std::int32_t mark = 1;
};

// The report rows that wait for the login firm, most urgent first.
class PendingTradesCache final : public DSTableCache<PendingTradeRow, RowStorage::Value> {
public:
    // Loads the pane colours and opens Dynamic.
    explicit PendingTradesCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~PendingTradesCache() override;

    static bool Passes(const CReportItem& row) { return row.NeedsAction(); }
    int InsertRow(PendingTradeRow& row) override;
    int UpdateRow(PendingTradeRow& row) override;

    // 0 when the row cannot be selected; 5772 for a repo; else 5312.
    int GetRowCommand(std::int32_t index) override;
    std::int32_t GetColorGroup() override { return CReportItem::ColorGroup; }
    void RefreshColors() override { CReportItem::LoadColors(); }
    std::uint32_t GetCellTextColor(std::int32_t) override;

protected:
    const char* GetTableName() const override { return "Trade"; }
    const char* GetFieldList() const override { return ReportFieldList(); }
    const char* GetKeyList() const override { return "issue_name"; }
    int CompareKeys(const PendingTradeRow& a, const PendingTradeRow& b) const override;
    QStringView SearchText(const PendingTradeRow& row) const override { return row.issue_name; }
    void FormatCell(const PendingTradeRow& row, std::int32_t column, QString& text) const override;
    void FormatListCell(const PendingTradeRow& row, std::int32_t column, QString& text, const CurRate*) const override;
};

// The confirmed-trades pane's settings in seconds (program-wide; the pane reads them from its
// profile section): ColorTime 300, RemoveTime 600.
struct ConfirmedTradesTimes {
    static int ColorTime();
    static int RemoveTime();
    static void Set(int colorTime, int removeTime);
};

// The login firm's trades confirmed a short while ago, newest first.
class ConfirmedTradesCache final : public DSTableCache<ConfirmedTradeRow, RowStorage::Value> {
public:
    explicit ConfirmedTradesCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~ConfirmedTradesCache() override;

    // Type 'Q', 'A' or 'I'; status 2 or 18; the login firm on one side; the server time not later
    // than trade_moment plus RemoveTime.
    static bool Passes(const CReportItem& row, const PackedTime& serverTime);
    int InsertRow(ConfirmedTradeRow& row) override;
    int UpdateRow(ConfirmedTradeRow& row) override;

    // The pane's timer pass (every 10000 ms), under the lock: rows of status 2 or 18 whose
    // affirm_moment lies more than RemoveTime back are removed; the others' marks follow ColorTime
    // (an update notice when a mark changes). Reads the server time itself.
    void ExpireRows();
    void ExpireRows(const PackedTime& serverTime);

    // The current row's command: 5772 for a repo of a known instrument, else 5312.
    int GetRowCommand(std::int32_t index) override;
    int FindByKey(ConfirmedTradeRow& row) override;
    std::int32_t GetColorGroup() override { return CReportItem::ColorGroup; }
    void RefreshColors() override { CReportItem::LoadColors(); }
    std::uint32_t GetCellTextColor(std::int32_t) override;

protected:
    const char* GetTableName() const override { return "Trade"; }
    const char* GetFieldList() const override { return ReportFieldList(); }
    const char* GetKeyList() const override { return "issue_name"; }
    int CompareKeys(const ConfirmedTradeRow& a, const ConfirmedTradeRow& b) const override;
    QStringView SearchText(const ConfirmedTradeRow& row) const override { return row.issue_name; }
    void FormatCell(const ConfirmedTradeRow& row, std::int32_t column, QString& text) const override;
    void FormatListCell(const ConfirmedTradeRow& row, std::int32_t column, QString& text, const CurRate*) const override;
};

// ---- the report dialogs' lists ----------------------------------------------------------------------

// Resorts every live report list (the report list's sort setting).
struct ReportCacheRegistry {
    static void ResortAll(const std::function<void()>& change);
    static vorna::detail::ResortGroup& Group();
};

class TradeReportCache final : public DSTableCache<CReportItem, RowStorage::Value>,
                               public vorna::detail::ResortGroup::Member {
public:
    struct Filter {
        QString issue;
        QString firms;
        std::int32_t mask = -1; // -1: no mask
    };

    // Does not open.
    explicit TradeReportCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~TradeReportCache() override;

    // Stores the filter under the lock, then subscribes again.
    void SetFilter(const Filter& filter);
    bool Passes(const CReportItem& row) const;

    int InsertRow(CReportItem& row) override;
    int UpdateRow(CReportItem& row) override;
    const char* GetRangeLow(char* buffer) override;
    const char* GetRangeHigh(char* buffer) override;
    int GetRowCommand(std::int32_t index) override;
    std::int32_t GetColorGroup() override { return CReportItem::ColorGroup; }
    void RefreshColors() override { CReportItem::LoadColors(); }
    std::uint32_t GetCellTextColor(std::int32_t) override;

    DSConnectionManager& MemberManager() override { return GetManager(); }
    void ResortRows() override { vorna::detail::ResortCache(*this); }

protected:
    const char* GetTableName() const override { return "Trade"; }
    const char* GetFieldList() const override { return ReportFieldList(); }
    const char* GetKeyList() const override { return "issue_name"; }
    int CompareKeys(const CReportItem& a, const CReportItem& b) const override;
    QStringView SearchText(const CReportItem& row) const override { return row.issue_name; }
    void FormatCell(const CReportItem& row, std::int32_t column, QString& text) const override;
    void FormatListCell(const CReportItem& row, std::int32_t column, QString& text, const CurRate*) const override;

private:
    QString issue_;
    QString firms_;
    bool useMask_ = false;
    std::uint32_t mask_ = 0;
};

// ---- the application-wide trade cache ---------------------------------------------------------------

extern LastSaleTradeCache* theTradeCache; // object 30 of the start-up order
