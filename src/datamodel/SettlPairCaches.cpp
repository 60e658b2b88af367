/*
 * Keeps several client-side views of the settl_pair data: a full list searched by firm or pair
 * code, narrow lists cut down by filters, and a look-up from account to pairs. Filtering happens
 * in two places: range bounds limit what is requested, and the InsertRow, UpdateRow and DeleteRow
 * overrides drop single rows as they arrive. Filter setters store the new value under the
 * manager's lock, release it, then reopen the cache so that its content is rebuilt under the new
 * rule. Process-wide atomics carry the empty-combo switch, the two filter stores and the list
 * colour.
 */
#include "SettlPairCaches.h"

#include "CodePage.h"
#include "CommConnection.h"
#include "DataPorts.h"

#include <cstdio>
#include <cstring>

SettlPairListCache* theSettlPairCache = nullptr;

using vorna::detail::PutRangeBound;

namespace {

// Looked at only when a row arrives. Changing it reopens nothing here, so rows a cache already
// holds stay.
std::atomic<bool> gEmptyCustomerCombo{false};
// Not owned. SettlPairOrderCache copies this pointer once, in its constructor, so a store set
// later reaches only caches built after that, and the store must outlive those observing it.
std::atomic<FilterStoreView*> gCustomersStore{nullptr};
std::atomic<FilterStoreView*> gMarketMakingStore{nullptr};
std::atomic<std::uint32_t> gListTextColor{0};

std::string Narrow(const QString& text)
{
    return WideToNarrow(text.toStdU16String());
}

} // namespace

void SetEmptyCustomerCombo(bool on) { gEmptyCustomerCombo.store(on); }
bool IsEmptyCustomerCombo() { return gEmptyCustomerCombo.load(); }
FilterStoreView* GetCustomersFilterStore() { return gCustomersStore.load(); }
void SetCustomersFilterStore(FilterStoreView* store) { gCustomersStore.store(store); }
FilterStoreView* GetMarketMakingFilterStore() { return gMarketMakingStore.load(); }
void SetMarketMakingFilterStore(FilterStoreView* store) { gMarketMakingStore.store(store); }

// ---- SettlPairCache ------------------------------------------------------------------------------

SettlPairCache::SettlPairCache(bool useSemaphores, DSConnectionManager& manager) : DSTableCache(useSemaphores, manager)
{
    SetKeyPrefix(&SettlPairRow::KeyPrefix);
}
SettlPairCache::~SettlPairCache() = default;

// Tests rows from start to the end, then wraps to the top. With 5 rows and start 3 the order is 3,
// 4, 0, 1, 2. A start equal to the row count is accepted and goes straight to the wrap, so a
// search continued from behind the last row still works; a larger one gives -1, a negative one
// counts as 0. The lock ends on return, so the index holds only until the rows next change.
template <class Match>
std::int32_t SettlPairCache::SearchFirm(std::int32_t start, Match match)
{
    DSLockGuard lock(GetManager(), "SettlPairCache::Find");
    const std::int32_t count = GetRowCount();
    if (start > count) return -1;
    if (start < 0) start = 0;
    for (std::int32_t i = start; i < count; ++i)
        if (match(FixedText(RowAt(i).firm_name))) return i;
    if (start > 0)
        for (std::int32_t i = 0; i < count; ++i)
            if (match(FixedText(RowAt(i).firm_name))) return i;
    return -1;
}

std::int32_t SettlPairCache::FindPrefix(const QString& text, std::int32_t start)
{
    return SearchFirm(start, [&](const QString& firm) { return vorna::detail::StartsWithNoCase(firm, text); });
}

std::int32_t SettlPairCache::FindExact(const QString& text, std::int32_t start)
{
    return SearchFirm(start, [&](const QString& firm) { return firm == text; });
}

// Prefers the row of the given firm and falls back to the pair's first row. With P1/Alpha and
// P1/Beta held, asking for P1 and Beta gives Beta, while P1 and Gamma gives Alpha. On false, row
// is left untouched.
bool SettlPairCache::FindPair(const QString& settlPair, const QString& preferredFirm, SettlPairRow& row)
{
    DSLockGuard lock(GetManager(), "SettlPairCache::FindPair");
    SettlPairRow key(settlPair, preferredFirm);
    if (FindByKey(key)) {
        row = key;
        return true;
    }
    // The first row of that pair code: the rows are ordered by pair code first.
    SettlPairRow first(settlPair, QString());
    // The empty firm puts this key ahead of the pair's named firms. LowerBound may also land on
    // the next pair or behind the last row, hence both tests below.
    const std::int32_t i = LowerBound(first);
    if (i < GetRowCount() && std::strcmp(RowAt(i).settl_pair, first.settl_pair) == 0) {
        row = RowAt(i);
        return true;
    }
    return false;
}

// The colour is loaded before the cache opens, so no cell is drawn with the initial 0. The result
// of the wait is ignored: after construction the list may still be empty or partly filled.
SettlPairListCache::SettlPairListCache(DSConnectionManager& manager, std::int32_t waitMs) : SettlPairCache(true, manager)
{
    SetTraceSynchronized(true);
    RefreshColors();
    OpenDynamic();
    WaitSynchronized(waitMs); // start-up goes on whether or not it came
}

// Closed here, not in a base class: once this destructor has finished, virtual calls no longer
// reach this class's overrides.
SettlPairListCache::~SettlPairListCache() { Close(); }

void SettlPairListCache::RefreshColors()
{
    gListTextColor.store(GetColorSource().GetColor(SettlPairRow::ColorGroup, 5), std::memory_order_relaxed);
}

std::uint32_t SettlPairListCache::GetCellTextColor(std::int32_t)
{
    return gListTextColor.load(std::memory_order_relaxed);
}

// ---- narrow caches ------------------------------------------------------------------------------

SettlPairDepoCache::SettlPairDepoCache(bool useSemaphores, DSConnectionManager& manager) : DSTableCache(useSemaphores, manager) {}
SettlPairDepoCache::~SettlPairDepoCache() = default;
// The pair code alone is the key, compared case-sensitively by code unit, so "B" sorts before "a".
int SettlPairDepoCache::CompareKeys(const SettlPairDepoRow& a, const SettlPairDepoRow& b) const
{
    return QStringView(a.settl_pair).compare(b.settl_pair);
}

SettlPairNameCache::SettlPairNameCache(bool useSemaphores, DSConnectionManager& manager) : DSTableCache(useSemaphores, manager) {}
SettlPairNameCache::~SettlPairNameCache() = default;
int SettlPairNameCache::CompareKeys(const SettlPairNameRow& a, const SettlPairNameRow& b) const
{
    return QStringView(a.settl_pair).compare(b.settl_pair);
}

SettlPairCurrencyCache::SettlPairCurrencyCache(bool useSemaphores, DSConnectionManager& manager)
    : DSTableCache(useSemaphores, manager)
{
}
SettlPairCurrencyCache::~SettlPairCurrencyCache() = default;
int SettlPairCurrencyCache::CompareKeys(const SettlPairCurrencyRow& a, const SettlPairCurrencyRow& b) const
{
    return QStringView(a.settl_pair).compare(b.settl_pair);
}

// ---- FilteredSettlPairDepoCache ------------------------------------------------------------------

FilteredSettlPairDepoCache::FilteredSettlPairDepoCache(bool useSemaphores, DSConnectionManager& manager)
    : SettlPairDepoCache(useSemaphores, manager)
{
    // Inside this constructor virtual calls already reach the InsertRow and UpdateRow below, so
    // the first load is filtered too. Overrides of a further derived class would not yet be in
    // effect.
    OpenDynamic();
}

FilteredSettlPairDepoCache::~FilteredSettlPairDepoCache() { Close(); }

int FilteredSettlPairDepoCache::InsertRow(SettlPairDepoRow& row)
{
    if (!row.hasDepository || IsEmptyCustomerCombo()) return 0;
    return SettlPairDepoCache::InsertRow(row);
}

// A held row that loses its depository has to leave the list, so that test comes before the switch
// and works even while the switch is on. With the switch on, held row 7 is still updated, but an
// update for row 8, not held, is dropped.
int FilteredSettlPairDepoCache::UpdateRow(SettlPairDepoRow& row)
{
    if (!row.hasDepository) return DeleteRowById(row.id);
    // An update of a pair not held inserts it: the EmptyCustomerCombo rule holds for it too.
    if (IsEmptyCustomerCombo() && FindIdIndex(row.id) < 0) return 0;
    return SettlPairDepoCache::UpdateRow(row);
}

// ---- SettlPairCurrencyFilterCache -------------------------------------------------------------

SettlPairCurrencyFilterCache::SettlPairCurrencyFilterCache(bool useSemaphores, DSConnectionManager& manager)
    : SettlPairCurrencyCache(useSemaphores, manager)
{
}

SettlPairCurrencyFilterCache::~SettlPairCurrencyFilterCache() { Close(); }

// An unchanged value returns early, whatever reopen says. A caller that stores a value with reopen
// false must therefore open the cache itself; repeating the call with true does nothing.
void SettlPairCurrencyFilterCache::SetFirstFilter(const QString& first, bool reopen)
{
    {
        DSLockGuard lock(GetManager(), "SettlPairCurrencyFilterCache::SetFirstFilter");
        if (first == first_) return;
        first_ = first;
    }
    if (reopen) OpenDynamic();
}

// Changes both values under one lock and with a single reopen, where two separate setters would
// load twice.
void SettlPairCurrencyFilterCache::SetFilters(const QString& first, const QString& second, bool reopen)
{
    {
        DSLockGuard lock(GetManager(), "SettlPairCurrencyFilterCache::SetFilters");
        if (first == first_ && second == second_) return;
        first_ = first;
        second_ = second;
    }
    if (reopen) OpenDynamic();
}

QString SettlPairCurrencyFilterCache::GetFirstFilter() const
{
    // The copy to return is made before the guard is released, so it cannot mix with a concurrent
    // set.
    DSLockGuard lock(GetManager());
    return first_;
}

QString SettlPairCurrencyFilterCache::GetSecondFilter() const
{
    DSLockGuard lock(GetManager());
    return second_;
}

// Builds one end of the key range: first value, byte 1 as separator, second value. Each is cut to
// three characters before the code page conversion. An empty first value becomes the literal XXX
// at both ends, so the range always stays within one first value.
const char* SettlPairCurrencyFilterCache::WriteBound(char* buffer, const char* secondDefault) const
{
    const std::string first = first_.isEmpty() ? std::string("XXX") : Narrow(first_.left(3));
    const std::string second = second_.isEmpty() ? std::string(secondDefault) : Narrow(second_.left(3));
    return PutRangeBound(buffer, first + '\x01' + second);
}

// With first "USD" and second empty the range runs from USD/A to USD/ZZZ; with second "EUR" both
// ends are USD/EUR and only that combination fits.
const char* SettlPairCurrencyFilterCache::GetRangeLow(char* buffer) { return WriteBound(buffer, "A"); }
const char* SettlPairCurrencyFilterCache::GetRangeHigh(char* buffer) { return WriteBound(buffer, "ZZZ"); }

// ---- SettlPairOrderCache ---------------------------------------------------------------------------

SettlPairOrderCache::SettlPairOrderCache(bool useSemaphores, DSConnectionManager& manager)
    : SettlPairCurrencyFilterCache(useSemaphores, manager), store_(GetCustomersFilterStore())
{
    if (store_) store_->AddObserver(this);
}

// Stops observing before closing, so a store change cannot reopen the cache while it is being torn
// down.
SettlPairOrderCache::~SettlPairOrderCache()
{
    if (store_) store_->RemoveObserver(this);
    Close();
}

// The third filter is not part of the range bounds; only Passes uses it. The reopen is still
// needed, because rows refused under the old value are not held and have to be delivered again.
void SettlPairOrderCache::SetThirdFilter(const QString& third)
{
    {
        DSLockGuard lock(GetManager(), "SettlPairOrderCache::SetThirdFilter");
        if (third == third_) return;
        third_ = third;
    }
    OpenDynamic();
}

QString SettlPairOrderCache::GetThirdFilter() const
{
    DSLockGuard lock(GetManager());
    return third_;
}

// Without a store every row passes.
bool SettlPairOrderCache::Passes(const SettlPairCurrencyRow& row) const
{
    return !store_ || store_->Contains(FirstFilterLocked(), third_, row.settl_pair);
}

int SettlPairOrderCache::InsertRow(SettlPairCurrencyRow& row)
{
    if (IsEmptyCustomerCombo() || !Passes(row)) return 0;
    return SettlPairCurrencyFilterCache::InsertRow(row);
}

int SettlPairOrderCache::UpdateRow(SettlPairCurrencyRow& row)
{
    if (!Passes(row)) return 0;
    return SettlPairCurrencyFilterCache::UpdateRow(row);
}

// A row that fails the filter was refused on insert too, so there is nothing to remove.
int SettlPairOrderCache::DeleteRow(const SettlPairCurrencyRow& row)
{
    if (!Passes(row)) return 0;
    return SettlPairCurrencyFilterCache::DeleteRow(row);
}

// A full reload, since rows the store used to exclude are not in memory.
void SettlPairOrderCache::OnFilterStoreChanged() { Reopen(); }

// ---- FilteredSettlPairNameCache ------------------------------------------------------------------

FilteredSettlPairNameCache::FilteredSettlPairNameCache(bool useSemaphores, DSConnectionManager& manager)
    : SettlPairNameCache(useSemaphores, manager)
{
}

FilteredSettlPairNameCache::~FilteredSettlPairNameCache() { Close(); }

// Narrows the cache to one account: the same bound serves as low and high end. Code "D1" and
// number "42" give D1, byte 1, 42. There is no test for an unchanged account, so each call
// reloads.
void FilteredSettlPairNameCache::SetAccount(bool bank, const QString& code, const QString& num)
{
    {
        DSLockGuard lock(GetManager(), "FilteredSettlPairNameCache::SetAccount");
        bank_ = bank;
        bound_ = Narrow(code) + '\x01' + Narrow(num);
    }
    OpenDynamic();
}

void FilteredSettlPairNameCache::SetDepoAccount(const QString& code, const QString& num) { SetAccount(false, code, num); }
void FilteredSettlPairNameCache::SetBankAccount(const QString& code, const QString& num) { SetAccount(true, code, num); }
const char* FilteredSettlPairNameCache::GetRangeLow(char* buffer) { return PutRangeBound(buffer, bound_); }
const char* FilteredSettlPairNameCache::GetRangeHigh(char* buffer) { return PutRangeBound(buffer, bound_); }

// ---- account look-ups --------------------------------------------------------------------------------

SettlPairAccountLookup::SettlPairAccountLookup(SettlPairCodeLookup* whole, bool bank, DSConnectionManager& manager)
    : DSTableCache(false, manager), whole_(whole), bank_(bank)
{
}

SettlPairAccountLookup::~SettlPairAccountLookup() { Close(); }

// The two lists differ only in their last two columns and keep the same positions, so one row type
// serves both kinds of account.
const char* SettlPairAccountLookup::GetFieldList() const
{
    return bank_ ? "settl_pair, curr_code, bank_code, bank_num" : "settl_pair, curr_code, depo_code, depo_num";
}

// Several pairs may share an account, so 0 means the same account, not the same row.
int SettlPairAccountLookup::CompareKeys(const SettlPairAccountRow& a, const SettlPairAccountRow& b) const
{
    if (int c = QStringView(a.code).compare(b.code)) return c;
    return QStringView(a.num).compare(b.num);
}

// Calls each for the pairs of one account, by binary search when sorted and by a full scan
// otherwise. The reference passed points into the cache, so the callback must copy what it keeps
// and must not add or remove rows.
void SettlPairAccountLookup::ForEachPairOf(const QString& code, const QString& num,
                                           const std::function<void(const SettlPairAccountRow&)>& each)
{
    const SettlPairAccountRow key(code, num); // id 0: before every row of the account
    if (IsSorted()) {
        for (std::int32_t i = LowerBound(key); i < GetRowCount(); ++i) {
            const SettlPairAccountRow& row = RowAt(i);
            // Equal accounts lie together: with A/1, A/2, A/2, B/1 and key A/2 the walk starts at
            // index 1 and stops at 3.
            if (CompareKeys(row, key) != 0) break;
            each(row);
        }
        return;
    }
    // During a load the rows are not yet in order.
    for (std::int32_t i = 0; i < GetRowCount(); ++i)
        if (CompareKeys(RowAt(i), key) == 0) each(RowAt(i));
}

void SettlPairAccountLookup::OnReplEnd()
{
    // The base finishes the load first, because the call below may run a callback that queries
    // this part.
    DSTableCache::OnReplEnd();
    if (whole_) whole_->PartLoaded(bank_);
}

// onLoaded_ is in place before either part opens, since the end of a load calls it.
SettlPairCodeLookup::SettlPairCodeLookup(std::function<void()> onLoaded, DSConnectionManager& manager)
    : onLoaded_(std::move(onLoaded)), depo_(this, manager), bank_(this, manager)
{
    depo_.OpenDynamic();
    bank_.OpenDynamic();
}

// Both parts hold a pointer to this object, so they are closed while the flags and the callback
// still exist.
SettlPairCodeLookup::~SettlPairCodeLookup()
{
    depo_.Close();
    bank_.Close();
}

// The first part to finish only sets its flag; the second finds both set and runs onLoaded_. The
// flags are not cleared here, so a later reload of either part runs it again, and the callback
// must cope with repeated calls. It runs on the thread that reported the end of the load.
void SettlPairCodeLookup::PartLoaded(bool bank)
{
    (bank ? bankLoaded_ : depoLoaded_).store(true);
    if (BothLoaded() && onLoaded_) onLoaded_();
}
