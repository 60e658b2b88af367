/*
 * Holds a user's list of instruments with bid and ask, and colours a price for a while after it
 * moved. Names come in through Load or ConsumeData, and the prices stay zero until Refresh copies
 * them from the matching IssueRow. Refresh also ages the recent flags, which GetTextColor turns
 * into the up, down or normal colour. Methods that walk or change the rows take the manager's
 * lock, and Save writes back the names alone.
 */
#include "MarketMinder.h"

#include "CFEDataObject.h"
#include "DropAcceptTable.h"
#include "DataPorts.h"
#include "IssueCache.h"
#include "IssueRow.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "QuoteItem.h"

#include <algorithm>
#include <string>

// Shared by all entries and counted in seconds; read at every recomputation, so a new value takes
// effect with the next Refresh.
std::atomic<int> CMMItem::colorTime{300};

namespace {

std::atomic<std::uint32_t> gNormal{0};
std::atomic<std::uint32_t> gUp{0};
std::atomic<std::uint32_t> gDown{0};

// Page 2 gives section "MM2", and ItemKey(0) gives "Item0"; Load and Save must build the same
// names.
std::u16string Section(int page) { return u"MM" + QString::number(page).toStdU16String(); }
std::u16string ItemKey(int i) { return u"Item" + QString::number(i).toStdU16String(); }

// The mark counts only while the change is recent; a blank or other mark gives the normal colour
// even then.
std::uint32_t SideColor(bool recent, char mark)
{
    if (recent && mark == 'U') return gUp.load(std::memory_order_relaxed);
    if (recent && mark == 'D') return gDown.load(std::memory_order_relaxed);
    return gNormal.load(std::memory_order_relaxed);
}

} // namespace

const DropAcceptEntry* vorna::detail::MarketDropAccepts()
{
    return kInstrumentRowsAccept;
}

// ---- CMMItem -------------------------------------------------------------------------------------

CMMItem::CMMItem() : bid(Price::Zero()), ask(Price::Zero()) {}

CMMItem::CMMItem(const QString& issueName) : CMMItem() { name = issueName; }

void CMMItem::Refresh(const IssueRow& issue)
{
    name = issue.name;
    bid = issue.bid_inside_price;
    ask = issue.ask_inside_price;
    bidChanged = issue.bid_changed;
    askChanged = issue.ask_changed;
    bidMark = issue.bid_change;
    askMark = issue.ask_change;
    // Must come after the change times are copied, as the flags are derived from them.
    RecomputeRecent(CurrentServerTime());
}

// The recent flags are left out on purpose of comparison: they depend on the clock, not on the
// instrument, and RecomputeRecent handles them.
bool CMMItem::SameAs(const IssueRow& issue) const
{
    return name == issue.name && ask == issue.ask_inside_price && bid == issue.bid_inside_price &&
           askChanged == issue.ask_changed && bidChanged == issue.bid_changed && askMark == issue.ask_change &&
           bidMark == issue.bid_change;
}

bool CMMItem::RecomputeRecent(const PackedTime& now)
{
    // Read once, so that both sides are judged by the same span even if the setting changes
    // meanwhile.
    const int seconds = colorTime.load();
    const bool b = IsRecentMoment(bidChanged, seconds, now);
    const bool a = IsRecentMoment(askChanged, seconds, now);
    // Compared before the flags are overwritten; a flip means a colour may have to be redrawn
    // although no price moved.
    const bool flipped = b != bidRecent || a != askRecent;
    bidRecent = b;
    askRecent = a;
    return flipped;
}

QString CMMItem::GetColumnText(int column, const CurRate* viewRate) const
{
    switch (column) {
    case 0: return name;
    case 1: return vorna::detail::MinderPriceText(name, bid, viewRate);
    case 2: return vorna::detail::MinderPriceText(name, ask, viewRate);
    default: return {};
    }
}

std::uint32_t CMMItem::GetTextColor(int column) const
{
    if (column == 1) return SideColor(bidRecent, bidMark);
    if (column == 2) return SideColor(askRecent, askMark);
    return gNormal.load(std::memory_order_relaxed);
}

void CMMItem::LoadColors()
{
    ColorSource& colors = GetColorSource();
    gNormal.store(colors.GetColor(ColorGroup, 5), std::memory_order_relaxed);
    gUp.store(colors.GetColor(ColorGroup, 13), std::memory_order_relaxed);
    gDown.store(colors.GetColor(ColorGroup, 14), std::memory_order_relaxed);
}

void CMMItem::ExportTo(CFEDataObject& object, void*) const
{
    object.classTag = QStringLiteral("class_CMMItem");
    object.tableName = QStringLiteral("Issue");
    object.AddColumn(QStringLiteral("issue_name"), 18);
    object.AddColumn(QStringLiteral("bid_price"), BCD_PRICE);
    object.AddColumn(QStringLiteral("ask_price"), BCD_PRICE);
    // The column numbers below follow the order of the AddColumn calls above, so a column added in
    // between shifts them. The name column is the one ConsumeData looks for.
    const int row = object.AddRows(1);
    object.SetCString(0, row, name);
    object.SetDecimal(1, row, bid.data(), BCD_PRICE);
    object.SetDecimal(2, row, ask.data(), BCD_PRICE);
}

// ---- MarketMinderCache -------------------------------------------------------------------------------

MarketMinderCache::MarketMinderCache(DSConnectionManager& manager) : DSTableCache(false, manager)
{
    // A local list: every entry stays where it is put, and the list is ready from the start.
    SetSortedWhileLoading(true);
    DSLockGuard lock(GetManager(), "MarketMinderCache");
    // No server load will ever end for this list, so the end is signalled here.
    OnReplEnd();
    CMMItem::LoadColors();
}

MarketMinderCache::~MarketMinderCache() = default;

int MarketMinderCache::CompareKeys(const CMMItem& a, const CMMItem& b) const
{
    // Compared rather than subtracted, because the ids are unsigned: 1 - 2 would wrap to a large
    // number instead of going below zero.
    return a.id < b.id ? -1 : (a.id > b.id ? 1 : 0);
}

// On success the caller's row is overwritten with the stored entry; when the id is not found it is
// left untouched and 0 is returned.
int MarketMinderCache::FindByKey(CMMItem& row)
{
    DSLockGuard lock(GetManager(), "MarketMinderCache::FindByKey");
    const std::int32_t i = FindIdIndex(row.id);
    if (i < 0) return 0;
    row = RowAt(i);
    return 1;
}

// ---- MarketMinderList --------------------------------------------------------------------------------

MarketMinderList::MarketMinderList(DSConnectionManager& manager) : MarketMinderCache(manager) {}

MarketMinderList::~MarketMinderList() = default;

void MarketMinderList::Load(int page) { Load(page, AppProfile()); }

void MarketMinderList::Load(int page, const ProfileFile& profile)
{
    DSLockGuard lock(GetManager(), "MarketMinderList::Load");
    // Not ready while filling: one reset at the end instead of a notice per entry.
    OnReplBegin();
    OnBegin();
    for (int i = 0;; ++i) {
        const std::u16string name = profile.GetString(Section(page), ItemKey(i));
        // The first gap ends the list: with Item0, Item1 and Item3 set, Item3 is never read.
        if (name.empty()) break;
        CMMItem entry(QStringView(name).toString());
        // Appending at the current count keeps the profile's order. The entry has only its name,
        // so its prices are zero until the next Refresh.
        PlaceAt(GetRowCount(), entry);
    }
    OnReplEnd();
}

void MarketMinderList::Save(int page) { Save(page, ProfileWriteGuard::Instance()); }

void MarketMinderList::Save(int page, ProfileWriteGuard& guard)
{
    // The names are copied under the lock and written after it is released, so profile writes do
    // not hold it.
    std::vector<std::u16string> names;
    {
        DSLockGuard lock(GetManager(), "MarketMinderList::Save");
        for (std::int32_t i = 0; i < GetRowCount(); ++i) names.push_back(RowAt(i).name.toStdU16String());
    }
    const std::u16string section = Section(page);
    for (std::size_t i = 0; i < names.size(); ++i) guard.Write(section, ItemKey(static_cast<int>(i)), names[i]);
    // Marks the end for Load. If five names shrink to three, Item0 to Item2 are written and Item3
    // is deleted; the old Item4 may remain, but Load stops before it.
    guard.DeleteKey(section, ItemKey(static_cast<int>(names.size())));
}

void MarketMinderList::InsertAt(std::int32_t position, CMMItem entry)
{
    DSLockGuard lock(GetManager(), "MarketMinderList::InsertAt");
    for (std::int32_t i = 0; i < GetRowCount(); ++i) {
        if (RowAt(i).name != entry.name) continue;
        // Copied before EraseAt, which takes the old row out of the list.
        entry = RowAt(i); // the new entry takes over the old one's values
        EraseAt(i);
        break;
    }
    // Clamped after the erase, as the count may have dropped by one. Moving A in A, B, C to
    // position 3 leaves B, C, clamps 3 to 2 and gives B, C, A.
    position = std::clamp(position, 0, GetRowCount());
    PlaceAt(position, entry);
}

bool MarketMinderList::Refresh()
{
    DSLockGuard lock(GetManager(), "MarketMinderList::Refresh");
    // One moment for the whole pass, so that all unchanged entries are aged against the same time.
    const PackedTime now = CurrentServerTime();
    bool changed = false;
    for (std::int32_t i = 0; i < GetRowCount(); ++i) {
        CMMItem& entry = EntryAt(i);
        IssueRow issue(entry.name);
        // An unknown instrument keeps its place in the list, so its prices can return once it is
        // found again.
        if (!issue.Fetch()) {
            entry.bid = CMMItem::Price::Zero();
            entry.ask = CMMItem::Price::Zero();
            changed = true;
        } else if (entry.SameAs(issue)) {
            // The call stands left of the || so that it always runs; the other way round, an
            // earlier change would skip it and leave this entry's flags stale.
            changed = entry.RecomputeRecent(now) || changed;
        } else {
            entry.Refresh(issue);
            changed = true;
        }
    }
    return changed;
}

// Only row 0 of the table is used, however many it has. A missing column, an empty name, an
// unknown instrument or an auction returns 0 and leaves the list as it was.
int MarketMinderList::ConsumeData(CFEDataObject& table, std::intptr_t first, std::intptr_t)
{
    const int column = table.FindColumn(QStringLiteral("issue_name"));
    if (column < 0) return 0;
    QString name;
    if (!table.GetText(column, 0, name) || name.isEmpty()) return 0;
    IssueRow issue(name);
    if (!issue.Fetch() || issue.IsAuction()) return 0;
    InsertAt(static_cast<std::int32_t>(first), CMMItem(name));
    // The inserted entry may carry only a name; this fills in its prices at once.
    Refresh();
    return 1;
}

const DropAcceptEntry* MarketMinderList::GetAcceptTable() { return vorna::detail::MarketDropAccepts(); }

int MarketMinderList::PasteFromClipboard(std::intptr_t)
{
    return CanAcceptData(nullptr, 0, 0, 0) ? AcceptData(nullptr, 1, 0, 0) : 0;
}

bool MarketMinderList::CanPasteFromClipboard() { return CanAcceptData(nullptr, 0, 0, 0); }

void MarketMinderList::CutRow(std::int32_t index)
{
    // The row is removed only after a successful copy, so a failed copy does not lose the entry.
    if (CopyRowToClipboard(index, nullptr)) RemoveRow(index);
}

void MarketMinderList::RemoveRow(std::int32_t index)
{
    DSLockGuard lock(GetManager(), "MarketMinderList::RemoveRow");
    // Checked under the lock, so the count cannot change before the erase; an index out of range
    // is ignored.
    if (index >= 0 && index < GetRowCount()) EraseAt(index);
}

void MarketMinderList::GetCellText(std::int32_t column, QString& text, const CurRate* viewRate)
{
    // Works on the current row, so one must be selected before the call; the same holds for the
    // list text and the colour below.
    text = CurrentRow()->GetColumnText(column, viewRate);
}

void MarketMinderList::GetListCellText(std::int32_t column, QString& text, const CurRate* viewRate)
{
    text = CurrentRow()->GetColumnText(column, viewRate);
}

std::uint32_t MarketMinderList::GetCellTextColor(std::int32_t column)
{
    return CurrentRow()->GetTextColor(column);
}
