/*
 * Keeps a list of calls as table cache rows that its owner adds, changes and removes. The methods
 * that search or change rows hold the manager's lock while they work. Single changes go through
 * the base class by row id, while the change of all rows writes in place and sends one reset
 * notice. Each row supplies its own display text and text colour, and can export itself as a
 * one-row table.
 */
#include "CallsCache.h"

#include "CFEDataObject.h"
#include "DSConnectionManager.h"
#include "DataPorts.h"

#include <atomic>

CallsCache* theCallsCache = nullptr;

namespace {
// Shared by all items and filled by LoadColors; until that has run, GetTextColor returns 0.
// Relaxed order is enough because each colour is read on its own.
std::atomic<std::uint32_t> gStateNormal{0};
std::atomic<std::uint32_t> gStateHeld{0};
std::atomic<std::uint32_t> gStateOther{0};
std::atomic<std::uint32_t> gCallCounter{0};
} // namespace

CCallsItem::CCallsItem(RowReader&) {}

QString CCallsItem::GetColumnText(int column) const
{
    switch (column) {
    // The arrow is added only to the displayed text, so FindByName still matches a marked row by
    // its plain name.
    case 0: return marked ? QStringLiteral("--> ") + name : name;
    case 1: return addr;
    case 2: return QString::number(callLow);
    case 3: return QString::number(callHigh);
    default: return {};
    }
}

void CCallsItem::LoadColors()
{
    ColorSource& colors = GetColorSource();
    gStateNormal.store(colors.GetColor(ColorGroup, 5), std::memory_order_relaxed);
    gStateHeld.store(colors.GetColor(ColorGroup, 18), std::memory_order_relaxed);
    gStateOther.store(colors.GetColor(ColorGroup, 15), std::memory_order_relaxed);
}

std::uint32_t CCallsItem::GetTextColor() const
{
    if (state == 1) return gStateNormal.load(std::memory_order_relaxed);
    if (state == 2) return gStateHeld.load(std::memory_order_relaxed);
    return gStateOther.load(std::memory_order_relaxed);
}

void CCallsItem::ExportTo(CFEDataObject& object, void*) const
{
    object.classTag = QStringLiteral("class_CCallsItem");
    object.tableName = QStringLiteral("Chart");
    object.AddColumn(QStringLiteral("id"), 7);
    object.AddColumn(QStringLiteral("name"), CFEDataObject::TypeText8);
    object.AddColumn(QStringLiteral("addr"), CFEDataObject::TypeText8);
    object.AddColumn(QStringLiteral("callid"), CFEDataObject::TypeCallId);
    // Rows come after the columns because AddColumn drops every row.
    const std::int32_t row = object.AddRows(1);
    object.SetInt(0, row, id);
    object.SetCString(1, row, name);
    object.SetCString(2, row, addr);
    std::uint8_t callId[8];
    for (int i = 0; i < 4; ++i) {
        // Low half first, least significant byte first: callLow 0x11223344 is stored as 44 33 22
        // 11, with callHigh in bytes 4 to 7.
        callId[i] = static_cast<std::uint8_t>(callLow >> (8 * i));
        callId[4 + i] = static_cast<std::uint8_t>(callHigh >> (8 * i));
    }
    object.SetRaw(3, row, callId, CFEDataObject::TypeCallId);
}

CallsCache::CallsCache(DSConnectionManager& manager) : DSTableCache(false, manager)
{
    CCallsItem::LoadColors();
    // The list is filled by its owner, never loaded: it is complete (ready) from the start, so
    // every change is announced.
    DSLockGuard lock(GetManager(), "CallsCache::CallsCache");
    OnReplEnd();
}

// Closes while the object is still a CallsCache; from the base destructor, virtual calls would no
// longer reach this class.
CallsCache::~CallsCache() { Close(); }

// fetch_add returns the old count, so the first stamp is 1, distinct from the 0 that SetCallState
// writes for other states.
std::uint32_t CallsCache::NextCallStamp() { return gCallCounter.fetch_add(1, std::memory_order_relaxed) + 1; }

void CallsCache::AddCall(const CCallsItem& item)
{
    DSLockGuard lock(GetManager(), "CallsCache::AddCall");
    CCallsItem copy = item;
    // A rising sequence number as row id keeps the entries in call order.
    copy.id = nextId_++;
    InsertRow(copy);
}

void CallsCache::RemoveCall(std::uint32_t low, std::uint32_t high)
{
    DSLockGuard lock(GetManager(), "CallsCache::RemoveCall");
    // FindCall takes the lock again inside this one, so the lock must be re-entrant. Holding it
    // throughout keeps the index valid until the row's id is read.
    const std::int32_t i = FindCall(low, high);
    if (i >= 0) DeleteRowById(RowAt(i).id);
}

std::int32_t CallsCache::FindCall(std::uint32_t low, std::uint32_t high)
{
    DSLockGuard lock(GetManager(), "CallsCache::FindCall");
    for (std::int32_t i = 0; i < DSTableCache::GetRowCount(); ++i)
        if (RowAt(i).callLow == low && RowAt(i).callHigh == high) return i;
    return -1;
}

std::int32_t CallsCache::FindByName(const QString& name)
{
    DSLockGuard lock(GetManager(), "CallsCache::FindByName");
    for (std::int32_t i = 0; i < DSTableCache::GetRowCount(); ++i)
        if (RowAt(i).name == name) return i;
    return -1;
}

void CallsCache::SetCallState(std::int32_t index, std::int32_t state)
{
    DSLockGuard lock(GetManager(), "CallsCache::SetCallState");
    if (index < 0 || index >= DSTableCache::GetRowCount()) return;
    CCallsItem changed = RowAt(index);
    changed.state = state;
    // callHigh is half of the key FindCall compares, so the earlier pair stops matching. With the
    // counter at 7, state 2 gives 8; state 1 gives 0.
    changed.callHigh = state == 2 ? NextCallStamp() : 0;
    UpdateRow(changed); // same id, same place: an update notice
}

void CallsCache::SetAllToState2()
{
    DSLockGuard lock(GetManager(), "CallsCache::SetAllToState2");
    const bool ready = IsReady();
    for (std::int32_t i = 0; i < DSTableCache::GetRowCount(); ++i) {
        // The rows themselves are not const; only the template's reader is.
        CCallsItem& entry = const_cast<CCallsItem&>(RowAt(i));
        entry.state = 2;
        // Stamps rise in row order, and rows already in state 2 get a new one too.
        entry.callHigh = NextCallStamp();
    }
    if (ready) NotifyReset();
}

bool CallsCache::UpdateCall(std::int32_t index, const std::function<void(CCallsItem&)>& change)
{
    DSLockGuard lock(GetManager(), "CallsCache::UpdateCall");
    if (index < 0 || index >= DSTableCache::GetRowCount()) return false;
    CCallsItem changed = RowAt(index);
    // The callback runs under the lock on a copy, and must leave the id alone because UpdateRow
    // uses it to place the row.
    change(changed);
    UpdateRow(changed);
    return true;
}

bool CallsCache::GetCall(std::int32_t index, CCallsItem& item)
{
    DSLockGuard lock(GetManager(), "CallsCache::GetCall");
    if (index < 0 || index >= DSTableCache::GetRowCount()) return false;
    item = RowAt(index);
    return true;
}

// Ignores its argument and colours the cache's current row, so that must be set first; without one
// the result is 0.
std::uint32_t CallsCache::GetCellTextColor(std::int32_t)
{
    const CCallsItem* row = CurrentRow();
    return row ? row->GetTextColor() : 0;
}
