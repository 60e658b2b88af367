/*
 * Keeps a live copy of one report row by subscribing to a range whose low and high bound are the
 * same id, and posts a message to a window for the changes applied to that row. SetWatchedId
 * stores the id before it opens the subscription, because the range methods read it from there.
 * The row overrides let the base class apply a change first, so a window told of it finds the
 * cache already up to date.
 */
#include "ReportTradeCaches.h"

#include "WindowMessages.h"

#include <cstdio>

ReportWatchCache::ReportWatchCache(DSConnectionManager& manager) : DSTableCache(false, manager) {}

ReportWatchCache::~ReportWatchCache() { Close(); }

void ReportWatchCache::SetWatchedId(std::uint32_t id, WindowId window)
{
    // A closed cache does not count as watching, so the same id opens it again.
    if (id != 0 && id == watched_.load() && GetState() != DSDataSource::Closed) return;
    if (id == 0) {
        watched_.store(0);
        Close();
        DSLockGuard lock(GetManager(), "ReportWatchCache::SetWatchedId");
        // A closed watch holds no row.
        while (GetRowCount() > 0) DeleteRowById(GetRowId(0));
        return;
    }
    watched_.store(id);
    window_.store(window);
    OpenDynamic();
}

bool ReportWatchCache::GetWatchedRow(CReportItem& row)
{
    DSLockGuard lock(GetManager(), "ReportWatchCache::GetWatchedRow");
    const std::int32_t index = FindIdIndex(watched_.load());
    if (index < 0) return false;
    row = RowAt(index);
    return true;
}

const char* ReportWatchCache::GetRangeLow(char* buffer)
{
    std::snprintf(buffer, RangeBufferSize, "%u", watched_.load());
    return buffer;
}

const char* ReportWatchCache::GetRangeHigh(char* buffer) { return GetRangeLow(buffer); }

int ReportWatchCache::CompareKeys(const CReportItem& a, const CReportItem& b) const
{
    return a.id < b.id ? -1 : (a.id > b.id ? 1 : 0);
}

void ReportWatchCache::Tell(std::uintptr_t change)
{
    // Read once, so the check and the post use the same window even if SetWatchedId stores another
    // in between.
    const WindowId window = window_.load();
    WindowTarget* target = GetWindowTarget();
    if (window != 0 && target && target->IsWindow(window))
        target->Post(window, UM_ROWCHANGED, reinterpret_cast<std::uintptr_t>(this), static_cast<std::intptr_t>(change));
}

int ReportWatchCache::InsertRow(CReportItem& row)
{
    const int done = DSTableCache::InsertRow(row);
    Tell(ROW_ADDED);
    return done;
}

int ReportWatchCache::UpdateRow(CReportItem& row)
{
    const int done = DSTableCache::UpdateRow(row);
    Tell(ROW_UPDATED);
    return done;
}

int ReportWatchCache::DeleteRow(const CReportItem& row)
{
    const int done = DSTableCache::DeleteRow(row);
    Tell(ROW_DELETED);
    return done;
}

void ReportWatchCache::OnBegin()
{
    // Looked up before the base call, since the load clears the rows.
    heldBeforeLoad_ = FindIdIndex(watched_.load()) >= 0;
    DSTableCache::OnBegin();
}

void ReportWatchCache::OnReplEnd()
{
    DSTableCache::OnReplEnd();
    const bool held = heldBeforeLoad_;
    heldBeforeLoad_ = false;
    if (!held) return;
    Tell(FindIdIndex(watched_.load()) >= 0 ? ROW_UPDATED : ROW_DELETED);
}
