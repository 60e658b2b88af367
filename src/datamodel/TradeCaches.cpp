/*
 * Keeps several live, ordered views of the Data-Server table of trades, each with its own rule for
 * which rows it holds. Arriving rows pass through the InsertRow and UpdateRow overrides, which
 * test a filter, status or age before handing the row to the base cache; CompareKeys then gives
 * the order. Lists whose order depends on a program-wide sort setting join a ResortGroup, so that
 * the setting changes and the rows are sorted again in one locked step. The pending and confirmed
 * lists open themselves on construction, while the filtered and report lists subscribe when
 * SetFilter is called. Filters and rows are shared between threads, so the methods here that
 * search or walk the rows take the manager's lock first.
 */
#include "TradeCaches.h"

#include "DSConnectionManager.h"
#include "CurrencyLists.h"
#include "IssueCache.h"
#include "RegistryReference.h"

#include <algorithm>
#include <cstring>

using namespace vorna::detail;

LastSaleTradeCache* theTradeCache = nullptr;

namespace {

// Both times are in seconds. They are atomics because Set may run while another thread filters or
// ages rows.
std::atomic<int> gColorTime{300};
std::atomic<int> gRemoveTime{600};

ResortGroup& TradeGroup()
{
    // Built on first use, so a cache can register at any point of static initialisation. A cache
    // with static storage that registers in its constructor is also destroyed before the group.
    static ResortGroup group;
    return group;
}

} // namespace

// ---- resort groups ---------------------------------------------------------------------------------

namespace vorna::detail {

void ResortGroup::Add(Member* m)
{
    std::lock_guard<std::mutex> lock(mutex_);
    members_.push_back(m);
}

void ResortGroup::Remove(Member* m)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Removing a pointer that is not in the list changes nothing.
    members_.erase(std::remove(members_.begin(), members_.end(), m), members_.end());
}

// Holds mutex_ for the whole run, so members can neither join nor leave meanwhile. For the same
// reason change must not create or destroy a cache of this group or call ResortAll on it again:
// the mutex is not recursive.
void ResortGroup::ResortAll(const std::function<void()>& change)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<DSConnectionManager*> managers;
    // The default manager is in the list even when the group has no members, so change runs under
    // at least that lock. The search below adds other managers once each: three members on two
    // managers, one of them the default, give two locks.
    managers.push_back(&TheDSConnectionManager());
    for (Member* m : members_)
        if (std::find(managers.begin(), managers.end(), &m->MemberManager()) == managers.end())
            managers.push_back(&m->MemberManager());
    // Counts the locks actually taken. If the second Lock throws, locked is still 1 and the
    // handler releases just the first manager.
    std::size_t locked = 0;
    try {
        for (; locked < managers.size(); ++locked) managers[locked]->Lock("ResortGroup::ResortAll");
        // Must come after the last Lock and before the first resort: the rows are sorted by the
        // setting that change installs. If it throws, no member has been resorted and the locks
        // are released before the exception goes on.
        change();
        for (Member* m : members_) m->ResortRows();
    } catch (...) {
        while (locked > 0) managers[--locked]->Unlock();
        throw;
    }
    while (locked > 0) managers[--locked]->Unlock();
}

} // namespace vorna::detail

// ---- TradeCache ---------------------------------------------------------------------------------------

TradeCache::TradeCache(bool useSemaphores, DSConnectionManager& manager) : DSTableCache(useSemaphores, manager)
{
    CTradeItem::LoadColors();
    TradeGroup().Add(this);
}

// Leaving the group comes first. Remove waits for a running ResortAll to finish, and after it no
// resort can reach this object while it closes.
TradeCache::~TradeCache()
{
    TradeGroup().Remove(this);
    Close();
}

void TradeCache::ResortAll(const std::function<void()>& change) { TradeGroup().ResortAll(change); }

// The direction is tested here only; ResortAll calls ResortRows on its members whatever the
// direction is.
void TradeCache::Resort()
{
    DSLockGuard lock(GetManager(), "TradeCache::Resort");
    if (TradeListSort::Direction() != 0) ResortRows();
}

std::uint32_t TradeCache::GetCellTextColor(std::int32_t)
{
    const CTradeItem* row = CurrentRow();
    return row ? row->GetTextColor() : 0;
}

// Turns the strict order of Less into a three-way result; 0 means that neither row sorts before
// the other.
int TradeCache::CompareKeys(const CTradeItem& a, const CTradeItem& b) const
{
    if (a.Less(b)) return -1;
    if (b.Less(a)) return 1;
    return 0;
}

// A plain cell has no currency rate to offer and passes null; FormatListCell hands on the rate it
// was given.
void TradeCache::FormatCell(const CTradeItem& row, std::int32_t column, QString& text) const
{
    text = row.GetColumnText(column, nullptr);
}

void TradeCache::FormatListCell(const CTradeItem& row, std::int32_t column, QString& text, const CurRate* rate) const
{
    text = row.GetListColumnText(column, rate);
}

// ---- FilteredTradeCache ---------------------------------------------------------------------------

FilteredTradeCache::FilteredTradeCache(bool useSemaphores, DSConnectionManager& manager)
    : TradeCache(useSemaphores, manager)
{
}

// Closes here, while this class's overrides still apply. Once this body ends, virtual calls reach
// TradeCache's versions, which do not filter.
FilteredTradeCache::~FilteredTradeCache() { Close(); }

// The filter has to be stored before OpenDynamic, because the range methods read filter_ to build
// the new subscription. The inner scope ends so that this guard is released before the open.
void FilteredTradeCache::SetFilter(const FilterSelection& selection)
{
    {
        DSLockGuard lock(GetManager(), "FilteredTradeCache::SetFilter");
        filter_ = selection;
    }
    OpenDynamic();
}

FilterSelection FilteredTradeCache::GetFilter()
{
    DSLockGuard lock(GetManager(), "FilteredTradeCache::GetFilter");
    // The copy is made before the guard is released, so the caller gets a consistent filter.
    return filter_;
}

// Needed even with a range set: the range narrows by name only, and for a list of instruments it
// is open at both ends, so unwanted names and repos are rejected here.
bool FilteredTradeCache::Passes(const CTradeItem& row) const
{
    return filter_.Accepts(row.issue_name) && !row.IsRepo();
}

int FilteredTradeCache::InsertRow(CTradeItem& row) { return Passes(row) ? TradeCache::InsertRow(row) : 0; }

int FilteredTradeCache::UpdateRow(CTradeItem& row) { return Passes(row) ? TradeCache::UpdateRow(row) : 0; }

// A Single filter with the text ABC gives ABC as both the low and the high bound. Any other mode,
// or an empty text, gives null. The temporary from NarrowText lives until the end of the full
// expression, so its str() can be used only within the PutRangeBound call.
const char* FilteredTradeCache::GetRangeLow(char* buffer)
{
    if (filter_.mode != FilterSelection::Single || filter_.text.isEmpty()) return nullptr;
    return PutRangeBound(buffer, NarrowText(filter_.text).str());
}

const char* FilteredTradeCache::GetRangeHigh(char* buffer) { return GetRangeLow(buffer); }

// ---- TradeStatusCache ---------------------------------------------------------------------------------

TradeStatusCache::TradeStatusCache(bool useSemaphores, DSConnectionManager& manager)
    : DSTableCache(useSemaphores, manager)
{
}

TradeStatusCache::~TradeStatusCache() { Close(); }

int TradeStatusCache::CompareKeys(const TradeStateRow& a, const TradeStateRow& b) const
{
    return CmpLocale(a.issue_name, b.issue_name);
}

// Counts by one of two routes. In sorted rows equal names are adjacent, so with A, B, B, C the
// search for B starts at index 1, counts two rows and stops at C. Unsorted rows may have the name
// anywhere and need the full scan. A name without rows gives 0 on both routes.
std::int32_t TradeStatusCache::CountOfIssue(const QString& name)
{
    DSLockGuard lock(GetManager(), "TradeStatusCache::CountOfIssue");
    TradeStateRow key;
    key.issue_name = name;
    const std::int32_t count = GetRowCount();
    std::int32_t n = 0;
    if (IsSorted()) {
        // The first row of the name: ids break ties, and no id is below 0.
        for (std::int32_t i = LowerBound(key); i < count && RowAt(i).issue_name == name; ++i) ++n;
    } else {
        for (std::int32_t i = 0; i < count; ++i)
            if (RowAt(i).issue_name == name) ++n;
    }
    return n;
}

LastSaleTradeCache::LastSaleTradeCache(DSConnectionManager& manager) : TradeStatusCache(false, manager) {}

LastSaleTradeCache::~LastSaleTradeCache() { Close(); }

int LastSaleTradeCache::InsertRow(TradeStateRow& row) { return row.IsLastSale() ? TradeStatusCache::InsertRow(row) : 0; }

// An update can end a trade's membership, so a failing row is deleted by id instead of being
// ignored as in InsertRow.
int LastSaleTradeCache::UpdateRow(TradeStateRow& row)
{
    if (row.IsLastSale()) return TradeStatusCache::UpdateRow(row);
    return DeleteRowById(row.id);
}

// ---- PendingTradesCache ----------------------------------------------------------------------------

PendingTradesCache::PendingTradesCache(DSConnectionManager& manager) : DSTableCache(false, manager)
{
    CReportItem::LoadColors();
    // Opening from the constructor works because the class is final: virtual calls made now
    // already reach the overrides below. The colours are loaded first, so they exist before any
    // row is shown.
    OpenDynamic();
}

PendingTradesCache::~PendingTradesCache() { Close(); }

int PendingTradesCache::InsertRow(PendingTradeRow& row)
{
    return Passes(row) ? DSTableCache::InsertRow(row) : 0;
}

// A report that no longer needs action leaves the list through this path.
int PendingTradesCache::UpdateRow(PendingTradeRow& row)
{
    if (Passes(row)) return DSTableCache::UpdateRow(row);
    return DeleteRowById(row.id);
}

// Lower rank comes first, so rank 0 precedes rank 2 whatever their ids. Within one rank the
// swapped arguments put id 9 before id 7.
int PendingTradesCache::CompareKeys(const PendingTradeRow& a, const PendingTradeRow& b) const
{
    if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
    return Cmp(b.id, a.id); // newest first
}

int PendingTradesCache::GetRowCommand(std::int32_t index)
{
    // One lock covers both the selection and the read of the current row, so no other thread can
    // change the rows between them.
    DSLockGuard lock(GetManager(), "PendingTradesCache::GetRowCommand");
    if (!SelectRow(index)) return 0;
    return CurrentRow()->IsRepo() ? 5772 : 5312;
}

std::uint32_t PendingTradesCache::GetCellTextColor(std::int32_t)
{
    const PendingTradeRow* row = CurrentRow();
    return row ? row->GetTextColor() : 0;
}

void PendingTradesCache::FormatCell(const PendingTradeRow& row, std::int32_t column, QString& text) const
{
    text = row.GetPaneColumnText(column);
}

void PendingTradesCache::FormatListCell(const PendingTradeRow& row, std::int32_t column, QString& text,
                                        const CurRate*) const
{
    text = row.GetPaneColumnText(column);
}

// ---- ConfirmedTradesCache --------------------------------------------------------------------------

int ConfirmedTradesTimes::ColorTime() { return gColorTime.load(std::memory_order_relaxed); }
int ConfirmedTradesTimes::RemoveTime() { return gRemoveTime.load(std::memory_order_relaxed); }

// The two stores are independent: a reader running at the same time may see the new colour time
// with the old remove time.
void ConfirmedTradesTimes::Set(int colorTime, int removeTime)
{
    gColorTime.store(colorTime, std::memory_order_relaxed);
    gRemoveTime.store(removeTime, std::memory_order_relaxed);
}

ConfirmedTradesCache::ConfirmedTradesCache(DSConnectionManager& manager) : DSTableCache(false, manager)
{
    CReportItem::LoadColors();
    OpenDynamic();
}

ConfirmedTradesCache::~ConfirmedTradesCache() { Close(); }

// The age limit is inclusive: with a RemoveTime of 600, a trade of 12:00:00 still passes at
// 12:10:00 and fails at 12:10:01. Either side of the trade may be the login firm.
bool ConfirmedTradesCache::Passes(const CReportItem& row, const PackedTime& serverTime)
{
    if (row.type != 'Q' && row.type != 'A' && row.type != 'I') return false;
    if (row.status != 2 && row.status != 18) return false;
    const QString firm = LoginFirm();
    if (row.initiator.name != firm && row.confirmer.name != firm) return false;
    return PackedTimeCompareShifted(serverTime, row.trade_moment, PT_SECOND, ConfirmedTradesTimes::RemoveTime()) <= 0;
}

int ConfirmedTradesCache::InsertRow(ConfirmedTradeRow& row)
{
    if (!Passes(row, ServerTimeNow())) return 0;
    // A row starts marked even if it is already older than ColorTime; the next ExpireRows pass
    // corrects that.
    row.mark = 1;
    return DSTableCache::InsertRow(row);
}

int ConfirmedTradesCache::UpdateRow(ConfirmedTradeRow& row)
{
    if (Passes(row, ServerTimeNow())) return DSTableCache::UpdateRow(row);
    return DeleteRowById(row.id);
}

void ConfirmedTradesCache::ExpireRows() { ExpireRows(ServerTimeNow()); }

// Ages count from affirm_moment, whereas Passes counts from trade_moment. With times of 300 and
// 600, a trade affirmed at 12:00:00 keeps mark 1 up to 12:05:00, has mark 0 from 12:05:01 and is
// removed at 12:10:01. Removal is tested first, so it wins if RemoveTime is the shorter time.
void ConfirmedTradesCache::ExpireRows(const PackedTime& serverTime)
{
    DSLockGuard lock(GetManager(), "ConfirmedTradesCache::ExpireRows");
    // Both times are read once, so one pass judges all rows by the same limits even if Set runs
    // meanwhile.
    const int removeTime = ConfirmedTradesTimes::RemoveTime();
    const int colorTime = ConfirmedTradesTimes::ColorTime();
    // While the cache is still loading, marks are updated without notices.
    const bool ready = IsReady();
    std::int32_t i = 0;
    // The count is read again on each turn because EraseAt shrinks the list.
    while (i < GetRowCount()) {
        const ConfirmedTradeRow& row = RowAt(i);
        if (row.status != 2 && row.status != 18) {
            ++i;
            continue;
        }
        if (PackedTimeCompareShifted(serverTime, row.affirm_moment, PT_SECOND, removeTime) > 0) {
            EraseAt(i); // the next row moves into this place and is visited next
            continue;
        }
        const std::int32_t mark =
            PackedTimeCompareShifted(serverTime, row.affirm_moment, PT_SECOND, colorTime) <= 0 ? 1 : 0;
        if (mark != row.mark) {
            row.mark = mark;
            if (ready) NotifyUpdate(i);
        }
        ++i;
    }
}

int ConfirmedTradesCache::CompareKeys(const ConfirmedTradeRow& a, const ConfirmedTradeRow& b) const
{
    return Cmp(b.id, a.id);
}

// Only row.id has to be set on entry. A hit overwrites the whole row, including its mark, and
// returns 1; a miss leaves it untouched and returns 0.
int ConfirmedTradesCache::FindByKey(ConfirmedTradeRow& row)
{
    DSLockGuard lock(GetManager(), "ConfirmedTradesCache::FindByKey");
    const std::int32_t i = FindIdIndex(row.id);
    if (i < 0) return 0;
    row = RowAt(i);
    return 1;
}

int ConfirmedTradesCache::GetRowCommand(std::int32_t)
{
    // Works on a copy, so that the instrument is fetched after the lock is released.
    ConfirmedTradeRow current;
    {
        DSLockGuard lock(GetManager(), "ConfirmedTradesCache::GetRowCommand");
        current = *CurrentRow();
    }
    IssueRow issue(current.issue_name);
    const bool known = issue.Fetch();
    return known && current.IsRepo() ? 5772 : 5312;
}

// With no current row this gives the unmarked colour, where the other lists return 0.
std::uint32_t ConfirmedTradesCache::GetCellTextColor(std::int32_t)
{
    const ConfirmedTradeRow* row = CurrentRow();
    return CReportItem::Color(row && row->mark ? 13 : 5);
}

void ConfirmedTradesCache::FormatCell(const ConfirmedTradeRow& row, std::int32_t column, QString& text) const
{
    text = row.GetConfirmedColumnText(column);
}

void ConfirmedTradesCache::FormatListCell(const ConfirmedTradeRow& row, std::int32_t column, QString& text,
                                          const CurRate*) const
{
    text = row.GetConfirmedColumnText(column);
}

// ---- TradeReportCache -----------------------------------------------------------------------------

vorna::detail::ResortGroup& ReportCacheRegistry::Group()
{
    // Separate from the trades lists' group, so a new report sort setting does not resort those
    // lists.
    static ResortGroup group;
    return group;
}

void ReportCacheRegistry::ResortAll(const std::function<void()>& change) { Group().ResortAll(change); }

TradeReportCache::TradeReportCache(DSConnectionManager& manager) : DSTableCache(false, manager)
{
    CReportItem::LoadColors();
    ReportCacheRegistry::Group().Add(this);
}

TradeReportCache::~TradeReportCache()
{
    // Same order as in TradeCache: leave the group first, then close.
    ReportCacheRegistry::Group().Remove(this);
    Close();
}

void TradeReportCache::SetFilter(const Filter& filter)
{
    {
        DSLockGuard lock(GetManager(), "TradeReportCache::SetFilter");
        issue_ = filter.issue;
        firms_ = filter.firms;
        // A separate flag is needed because -1 cast to unsigned has every bit set, and such a mask
        // would still reject rows whose KindMaskBit is negative.
        useMask_ = filter.mask != -1;
        mask_ = static_cast<std::uint32_t>(filter.mask);
    }
    OpenDynamic();
}

// Does not compare the issue: the subscription range limits that, and UpdateRow checks it again.
// The firms text is a case-sensitive substring of the firm pair, not an exact match.
bool TradeReportCache::Passes(const CReportItem& row) const
{
    if (row.issue_name.isEmpty()) return false;
    if (!firms_.isEmpty() && !row.GetFirmPairText().contains(firms_, Qt::CaseSensitive)) return false;
    if (useMask_) {
        const int bit = row.KindMaskBit();
        // With mask 5, bit 2 passes (5 & 4 is 4) and bit 1 fails (5 & 2 is 0). The negative test
        // must come first, since shifting by a negative count is undefined.
        if (bit < 0 || !(mask_ & (1u << bit))) return false;
    }
    return true;
}

int TradeReportCache::InsertRow(CReportItem& row) { return Passes(row) ? DSTableCache::InsertRow(row) : 0; }

// An empty issue_ accepts every instrument. A failing update returns 0 and leaves any held row as
// it was, unlike PendingTradesCache, which deletes it.
int TradeReportCache::UpdateRow(CReportItem& row)
{
    if (!Passes(row) || (!issue_.isEmpty() && issue_ != row.issue_name)) return 0;
    return DSTableCache::UpdateRow(row);
}

const char* TradeReportCache::GetRangeLow(char* buffer) { return PutRangeBound(buffer, NarrowText(issue_).str()); }
const char* TradeReportCache::GetRangeHigh(char* buffer) { return PutRangeBound(buffer, NarrowText(issue_).str()); }

int TradeReportCache::GetRowCommand(std::int32_t index)
{
    DSLockGuard lock(GetManager(), "TradeReportCache::GetRowCommand");
    if (!SelectRow(index)) return 0;
    return CurrentRow()->IsRepo() ? 5772 : 5312;
}

std::uint32_t TradeReportCache::GetCellTextColor(std::int32_t)
{
    const CReportItem* row = CurrentRow();
    return row ? row->GetTextColor() : 0;
}

// Less follows the report list's sort setting, so that setting should change only inside
// ReportCacheRegistry::ResortAll; otherwise searches would run over rows in the old order.
int TradeReportCache::CompareKeys(const CReportItem& a, const CReportItem& b) const
{
    if (a.Less(b)) return -1;
    if (b.Less(a)) return 1;
    return 0;
}

void TradeReportCache::FormatCell(const CReportItem& row, std::int32_t column, QString& text) const
{
    text = row.GetColumnText(column, nullptr);
}

void TradeReportCache::FormatListCell(const CReportItem& row, std::int32_t column, QString& text,
                                      const CurRate* rate) const
{
    text = row.GetListColumnText(column, rate);
}
