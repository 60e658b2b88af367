/*
 * Provides lists over chosen sections of the registry, each set by a low and a high section bound
 * that its constructor hands down. One family orders its rows by item name alone, the other by
 * section and then name. Classes that open themselves do so at the end of their own constructor
 * and close in their own destructor, so that their overrides are in force for as long as rows can
 * arrive. Some lists filter rows as they come in, and one replaces each row by a row for its list
 * name.
 */
#include "RegistryCaches.h"

#include <cstring>
#include <utility>

namespace {

constexpr char kCurrency[] = "bl_currency";
constexpr char kBaseCurrency[] = "bl_base_currency";
constexpr char kPayCondition[] = "bl_pay_condition";
constexpr char kDepo[] = "bl_depo";
constexpr char kGroupAccountsB[] = "bl_group_accounts_B";
constexpr char kGroupAccountsD[] = "bl_group_accounts_D";
constexpr char kListFirst[] = "list-A";
constexpr char kListLast[] = "list-ZZZZZZZZZZZZZZZ";
constexpr char kDigitsInRow[] = "bl_digits_in_row";

// Exact and case-sensitive: "pct" does not match.
bool IsPct(const QString& text) { return text == u"PCT"; }

} // namespace

// ---- RegistrySectionCache ---------------------------------------------------------------------

RegistrySectionCache::RegistrySectionCache(bool useSemaphores, std::string lowSection, std::string highSection,
                                           DSConnectionManager& manager)
    : DSTableCache(useSemaphores, manager), low_(std::move(lowSection)), high_(std::move(highSection))
{
}

const char* RegistrySectionCache::WriteBound(const std::string& bound, char* buffer)
{
    // An empty bound gives null and leaves the buffer untouched.
    if (bound.empty()) return nullptr;
    // The section is copied as it stands (never used as a format), at most 1023 bytes.
    return vorna::detail::PutRangeBound(buffer, bound);
}

const char* RegistrySectionCache::GetRangeLow(char* buffer) { return WriteBound(low_, buffer); }
const char* RegistrySectionCache::GetRangeHigh(char* buffer) { return WriteBound(high_, buffer); }

void RegistrySectionCache::FormatCell(const RegistryItemRow& row, std::int32_t column, QString& text) const
{
    text = row.CellText(column);
}

void RegistrySectionCache::FormatListCell(const RegistryItemRow& row, std::int32_t column, QString& text,
                                          const CurRate*) const
{
    text = row.CellText(column);
}

// ---- the two families ---------------------------------------------------------------------

RegistryCache::RegistryCache(bool useSemaphores, std::string lowSection, std::string highSection,
                             DSConnectionManager& manager)
    : RegistrySectionCache(useSemaphores, std::move(lowSection), std::move(highSection), manager)
{
}

int RegistryCache::CompareKeys(const RegistryItemRow& a, const RegistryItemRow& b) const
{
    // The section is left out, which suits the subclasses here: each passes the same section as
    // both bounds. Over several sections, equal item names would compare as one key.
    return QString::compare(a.item_name, b.item_name, Qt::CaseSensitive);
}

CNameListSource::CNameListSource(bool useSemaphores, std::string lowSection, std::string highSection,
                                 DSConnectionManager& manager)
    : RegistrySectionCache(useSemaphores, std::move(lowSection), std::move(highSection), manager)
{
}

int CNameListSource::CompareKeys(const RegistryItemRow& a, const RegistryItemRow& b) const
{
    // Section first, so a range that spans several sections stays grouped by section.
    const int c = QString::compare(a.section, b.section, Qt::CaseSensitive);
    return c != 0 ? c : QString::compare(a.item_name, b.item_name, Qt::CaseSensitive);
}

bool CNameListSource::PrefixMatches(QStringView rowText, QStringView typed) const
{
    return vorna::detail::StartsWithFoldAZ(rowText, typed);
}

// ---- currencies ---------------------------------------------------------------------------

CurrencyCache::CurrencyCache(DSConnectionManager& manager) : CurrencyCache(DeferOpen{}, manager)
{
    // Opens only after the deferred constructor has finished setting up the cache.
    OpenDynamic();
}

CurrencyCache::CurrencyCache(DeferOpen, DSConnectionManager& manager) : RegistryCache(true, kCurrency, kCurrency, manager)
{
    // Set before any open, and in the deferred constructor, so the subclass gets it as well.
    SetSortedWhileLoading(true);
}

CurrencyCache::~CurrencyCache() { Close(); }

// Uses the deferred constructor because an open inside the base constructor would run with the
// base's InsertRow and let "PCT" rows in.
CurrencyNoPctCache::CurrencyNoPctCache(DSConnectionManager& manager) : CurrencyCache(DeferOpen{}, manager)
{
    OpenDynamic();
}

// Closes before the base destructor does, while the filtering overrides still apply; the base then
// calls Close once more.
CurrencyNoPctCache::~CurrencyNoPctCache() { Close(); }

int CurrencyNoPctCache::InsertRow(RegistryItemRow& row)
{
    // A refused row returns 0 and never reaches the base.
    if (IsPct(row.item_name)) return 0;
    return CurrencyCache::InsertRow(row);
}

int CurrencyNoPctCache::UpdateRow(RegistryItemRow& row)
{
    // A row taken in under another name may be renamed to "PCT"; skipping the update alone would
    // leave it listed under its old name.
    if (IsPct(row.item_name)) {
        DeleteRowById(row.id);
        return 0;
    }
    return CurrencyCache::UpdateRow(row);
}

BaseCurrencyCache::BaseCurrencyCache(DSConnectionManager& manager) : RegistryCache(true, kBaseCurrency, kBaseCurrency, manager)
{
    SetSortedWhileLoading(true);
    OpenDynamic();
}

BaseCurrencyCache::~BaseCurrencyCache() { Close(); }

// ---- pay conditions -----------------------------------------------------------------------

PayConditionCache::PayConditionCache(DSConnectionManager& manager) : PayConditionCache(DeferOpen{}, manager)
{
    OpenDynamic();
}

PayConditionCache::PayConditionCache(DeferOpen, DSConnectionManager& manager)
    : RegistryCache(false, kPayCondition, kPayCondition, manager)
{
}

PayConditionCache::~PayConditionCache() { Close(); }

// Defers the base's open, so that the first load already passes through the filter below.
PayConditionNoPctCache::PayConditionNoPctCache(DSConnectionManager& manager) : PayConditionCache(DeferOpen{}, manager)
{
    OpenDynamic();
}

PayConditionNoPctCache::~PayConditionNoPctCache() { Close(); }

int PayConditionNoPctCache::InsertRow(RegistryItemRow& row)
{
    // The test is on the value here, whereas the currency list tests the item name.
    if (IsPct(row.item_value)) return 0;
    return PayConditionCache::InsertRow(row);
}

int PayConditionNoPctCache::UpdateRow(RegistryItemRow& row)
{
    // A row whose value became "PCT" leaves the list rather than showing its old value.
    if (IsPct(row.item_value)) {
        DeleteRowById(row.id);
        return 0;
    }
    return PayConditionCache::UpdateRow(row);
}

// ---- depositories -------------------------------------------------------------------------

DepoCache::DepoCache(DSConnectionManager& manager) : DepoCache(DeferOpen{}, manager)
{
    OpenDynamic();
}

DepoCache::DepoCache(DeferOpen, DSConnectionManager& manager) : RegistryCache(false, kDepo, kDepo, manager) {}

DepoCache::~DepoCache() { Close(); }

// InsertRow and UpdateRow both ask this one test, so a row is judged alike whichever way it comes.
bool DepoCache::Accepts(const RegistryItemRow& row) const { return !IsPct(row.item_value); }

int DepoCache::InsertRow(RegistryItemRow& row)
{
    if (!Accepts(row)) return 0;
    return RegistryCache::InsertRow(row);
}

int DepoCache::UpdateRow(RegistryItemRow& row)
{
    if (!Accepts(row)) {
        // A row accepted earlier can stop passing after a change, so it is taken out and not
        // merely ignored.
        DeleteRowById(row.id);
        return 0;
    }
    return RegistryCache::UpdateRow(row);
}

DepoFilteredCache::DepoFilteredCache(DSConnectionManager& manager) : DepoCache(DeferOpen{}, manager)
{
    OpenDynamic();
}

DepoFilteredCache::~DepoFilteredCache() { Close(); }

bool DepoFilteredCache::Accepts(const RegistryItemRow& row) const
{
    // Adds to the base test and does not replace it: a row named "KIV" is refused whatever its
    // value, and one with the value "PCT" whatever its name.
    return DepoCache::Accepts(row) && row.item_name != u"KIV" && row.item_name != u"T+N";
}

// ---- name lists ---------------------------------------------------------------------------

CRegistryNameList::CRegistryNameList(std::string section, DSConnectionManager& manager)
    : CNameListSource(true, section, section, manager)
{
    OpenDynamic();
}

CRegistryNameList::~CRegistryNameList() { Close(); }

GroupAccountsCache::GroupAccountsCache(DSConnectionManager& manager)
    : CNameListSource(true, kGroupAccountsB, kGroupAccountsD, manager)
{
    // The bounds differ, so the range takes in what sorts between them too: a section ending in
    // "_C" would fall inside.
    OpenDynamic();
}

GroupAccountsCache::~GroupAccountsCache() { Close(); }

GroupAccountsBCache::GroupAccountsBCache(DSConnectionManager& manager)
    : CNameListSource(true, kGroupAccountsB, kGroupAccountsB, manager)
{
    OpenDynamic();
}

GroupAccountsBCache::~GroupAccountsBCache() { Close(); }

ListSectionCache::ListSectionCache(DSConnectionManager& manager) : CNameListSource(true, kListFirst, kListLast, manager)
{
    // The list-name rows are few; keeping them in order at all times lets a removal find its
    // row by key during a load as well.
    SetSortedWhileLoading(true);
    OpenDynamic();
}

ListSectionCache::~ListSectionCache() { Close(); }

int ListSectionCache::RemoveOneRowOf(const QString& name)
{
    // Rows made from the same name have the same key, so it does not matter which of them is
    // found. Each source row hands in one name row, so each removal takes out just one.
    const std::int32_t i = FindKeyIndex(NameRow(name));
    if (i < 0) return 0;
    EraseAt(i);
    return 1;
}

int ListSectionCache::InsertRow(RegistryItemRow& row)
{
    // An id already in the map is an update. UpdateRow sends only ids missing from the map back
    // here, so the two cannot call each other endlessly.
    if (listOfRow_.count(row.id)) return UpdateRow(row);
    const QString name = ListNameOf(row.section);
    // Remembers the list name for the id, because a later delete brings only the id and the row
    // kept in the list is built from the name.
    listOfRow_.emplace(row.id, name);
    RegistryItemRow named = NameRow(name);
    return CNameListSource::InsertRow(named);
}

int ListSectionCache::UpdateRow(RegistryItemRow& row)
{
    auto it = listOfRow_.find(row.id);
    if (it == listOfRow_.end()) return InsertRow(row);
    const QString name = ListNameOf(row.section);
    RegistryItemRow named = NameRow(name);
    // Still the same list, so the map and the number of name rows stay as they are.
    if (it->second == name) return CNameListSource::UpdateRow(named);
    // The row moved to another list: its old list-name row goes, a new one comes.
    RemoveOneRowOf(it->second);
    // Changed only after the removal above, which needs the old name. If row 7 moves from list X
    // to list Y, one X row goes, 7 now maps to Y, and a Y row is inserted.
    it->second = name;
    return CNameListSource::InsertRow(named);
}

// Only the id counts; the map knows the list name, whatever section the given row carries.
int ListSectionCache::DeleteRow(const RegistryItemRow& row) { return DeleteRowById(row.id); }

int ListSectionCache::DeleteRowById(std::uint32_t rowId)
{
    auto it = listOfRow_.find(rowId);
    if (it == listOfRow_.end()) return 0;
    // Copied first, because erasing the entry destroys the string it refers to.
    const QString name = it->second;
    listOfRow_.erase(it);
    return RemoveOneRowOf(name);
}

void ListSectionCache::OnBegin()
{
    CNameListSource::OnBegin();
    // Ids left from an earlier load would make InsertRow treat the new load's rows as updates.
    listOfRow_.clear();
}

ListSectionCache2::ListSectionCache2(DSConnectionManager& manager) : CNameListSource(true, kListFirst, kListLast, manager)
{
    // Covers the same section range as ListSectionCache but passes its rows on unchanged, so it
    // needs neither the id map nor sorting during the load.
    OpenDynamic();
}

ListSectionCache2::~ListSectionCache2() { Close(); }

DigitsInRowCache::DigitsInRowCache(DSConnectionManager& manager) : CNameListSource(true, kDigitsInRow, kDigitsInRow, manager)
{
    OpenDynamic();
}

DigitsInRowCache::~DigitsInRowCache() { Close(); }

// ---- DigitsInRowHolder --------------------------------------------------------------------

DigitsInRowHolder::~DigitsInRowHolder() { Release(); }

// Creates the cache on the first call and returns the same one until Release; the manager matters
// only to the call that creates. The acquire load pairs with the release store, so a thread that
// sees the pointer also sees a fully built cache.
DigitsInRowCache* DigitsInRowHolder::Get(DSConnectionManager& manager)
{
    DigitsInRowCache* cache = cache_.load(std::memory_order_acquire);
    if (!cache) {
        cache = new DigitsInRowCache(manager);
        cache_.store(cache, std::memory_order_release);
    }
    return cache;
}

void DigitsInRowHolder::Release()
{
    // The pointer is cleared in the same step that takes it, so a second Release, such as the
    // destructor's, deletes null and does nothing. Pointers handed out by Get end here, and a
    // later Get builds a new cache.
    delete cache_.exchange(nullptr, std::memory_order_acq_rel);
}
