/*
 * Holds the events of one time range that pass a filter record. SetFilter replaces the record and
 * opens the table again; GetRangeLow and GetRangeHigh give the range as text, while InsertRow
 * tests the other fields on each arriving row.
 */
#include "EventFilterCache.h"

#include "DSConnectionManager.h"
#include "FormatText.h"

EventFilterCache::EventFilterCache(DSConnectionManager& manager) : DSTableCache(false, manager)
{
    EventRow::LoadColors();
    PackedTimeSetMax(filter_.from);
    PackedTimeSetMax(filter_.to);
    Open(DSDataSource::Static);
}

EventFilterCache::~EventFilterCache() { Close(); }

void EventFilterCache::SetFilter(const EventFilterRecord& record)
{
    // The record is read on the messaging thread: changed only under the lock.
    DSLockGuard lock(GetManager(), "EventFilterCache::SetFilter");
    filter_ = record;
    Open(DSDataSource::Static);
}

EventFilterRecord EventFilterCache::GetFilter() const
{
    DSLockGuard lock(GetManager(), "EventFilterCache::GetFilter");
    return filter_;
}

const char* EventFilterCache::GetRangeLow(char* buffer)
{
    FormatText(buffer, static_cast<int>(RangeBufferSize), "%t", &filter_.from);
    return buffer;
}

const char* EventFilterCache::GetRangeHigh(char* buffer)
{
    FormatText(buffer, static_cast<int>(RangeBufferSize), "%t", &filter_.to);
    return buffer;
}

// A refused row is not stored and gives 0. Passes does not test from and to, so the range must
// already be applied by the key.
int EventFilterCache::InsertRow(EventRow& row) { return filter_.Passes(row) ? DSTableCache::InsertRow(row) : 0; }
