/*
 * Keeps money limits per firm as cached rows, and can narrow the subscription to a single row on
 * behalf of one window. SetFilter stores the id and the owner under the lock, then opens or
 * closes; the range methods turn that id into the bounds, and the row handlers post to the owner
 * through Notify. With filter 0 there are no bounds, which is how the global cache gets the whole
 * table. The text colour is shared by all instances.
 */
#include "LegalLimitCache.h"

#include "CodePage.h"
#include "CommonHelpers.h"
#include "DataPorts.h"
#include "RowReader.h"
#include "WindowMessages.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

LegalLimitGlobalCache* theLegalLimitCache = nullptr;

namespace {

std::atomic<std::uint32_t> gTextColor{0};

QString AmountText(const LegalLimitRow::Amount& amount)
{
    if (amount.IsZero()) return {};
    return QString::fromStdString(amount.ToText(2, false));
}

} // namespace

// The reads must follow the order of FieldList, since fields are taken one after the other:
// firm_name, free, freeCC, totalCC. A null firm becomes an empty name.
LegalLimitRow::LegalLimitRow(RowReader& r) : id(r.GetRowId())
{
    const char* firm = r.GetNextString();
    firm_name = firm ? QStringView(NarrowToWide(firm)).toString() : QString();
    r.GetNextBCD(free);
    r.GetNextBCD(freeCC);
    r.GetNextBCD(totalCC);
}

QString LegalLimitRow::GetColumnText(int column) const
{
    switch (column) {
    case 0: return firm_name;
    case 1: return AmountText(free);
    case 2: return AmountText(freeCC);
    case 3: return AmountText(totalCC);
    default: return {};
    }
}

QString LegalLimitRow::GetListColumnText(int column) const
{
    QString text = GetColumnText(column);
    // Only the amounts are grouped; digits in a firm name stay as they are.
    if (column >= 1 && column <= 3) FormatThousands(text);
    return text;
}

LegalLimitCache::LegalLimitCache(bool useSemaphores, DSConnectionManager& manager) : DSTableCache(useSemaphores, manager)
{
    RefreshColors();
}

// Closes here, while this class's overrides still exist; from the base destructor virtual calls
// would no longer reach them.
LegalLimitCache::~LegalLimitCache() { Close(); }

int LegalLimitCache::CompareKeys(const LegalLimitRow& a, const LegalLimitRow& b) const
{
    // The cache orders by firm although the table's key is the id, so two rows with the same firm
    // compare equal.
    return QStringView(a.firm_name).compare(b.firm_name);
}

void LegalLimitCache::SetFilter(std::uint32_t rowId, WindowId owner)
{
    {
        DSLockGuard lock(GetManager(), "LegalLimitCache::SetFilter");
        // The state counts too: the same id on a closed cache goes on and opens it again.
        if (rowId == filter_ && GetState() != DSDataSource::Closed) return;
        filter_ = rowId;
        owner_ = rowId ? owner : 0;
    }
    if (rowId == 0) Close();
    else OpenDynamic();
}

const char* LegalLimitCache::GetRangeLow(char* buffer)
{
    if (!filter_) return nullptr;
    const std::string id = std::to_string(filter_);
    // Copies the ending 0 as well: id 4711 takes 5 bytes, and the largest id, 4294967295, needs a
    // buffer of 11.
    std::memcpy(buffer, id.c_str(), id.size() + 1);
    return buffer;
}

// With the low bound equal to the high one, the range holds just the watched id.
const char* LegalLimitCache::GetRangeHigh(char* buffer) { return GetRangeLow(buffer); }

void LegalLimitCache::RefreshColors()
{
    gTextColor.store(GetColorSource().GetColor(LegalLimitRow::ColorGroup, 5), std::memory_order_relaxed);
}

std::uint32_t LegalLimitCache::GetCellTextColor(std::int32_t) { return gTextColor.load(std::memory_order_relaxed); }

void LegalLimitCache::Notify(std::intptr_t kind)
{
    if (owner_) PostToWindow(owner_, UM_ROWCHANGED, reinterpret_cast<std::uintptr_t>(this), kind);
}

void LegalLimitCache::OnAddRow(RowReader& reader)
{
    DSTableCache::OnAddRow(reader);
    Notify(ROW_ADDED);
}

void LegalLimitCache::OnUpdateRow(RowReader& reader)
{
    DSTableCache::OnUpdateRow(reader);
    Notify(ROW_UPDATED);
}

void LegalLimitCache::OnDeleteRow(RowReader& reader)
{
    DSTableCache::OnDeleteRow(reader);
    Notify(ROW_DELETED);
}

LegalLimitGlobalCache::LegalLimitGlobalCache(DSConnectionManager& manager) : LegalLimitCache(true, manager)
{
    // No filter is set yet, so both bounds are null and the whole table is requested.
    OpenDynamic();
}

LegalLimitGlobalCache::~LegalLimitGlobalCache() { Close(); }
