/*
 * Keeps live lists of assets, cut down by range bounds, by tests on arriving rows, or both. The
 * setters store a new filter under the Data-Server lock and open the list again after letting the
 * lock go; the range methods then give out the stored key. AssetPairListCache differs: it waits
 * for two settlement pair lists and turns an asset into one row for each matching pair, so its
 * rows can share an id. Some lists also post messages to a window when they change.
 */
#include "AssetCaches.h"

#include "CodePage.h"
#include "CommConnection.h"
#include "WindowMessages.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

AssetByFirmCache* theAssetCache = nullptr;

using vorna::detail::PutRangeBound;

namespace {

std::atomic<AssetPairListCache*> gPairList{nullptr};

std::string Narrow(const QString& text) { return WideToNarrow(text.toStdU16String()); }

bool IsAR1(const char* iCode) { return std::strcmp(iCode, "AR1") == 0; }

// The change listener of a data-bound combo box: UM_NOTIFY 42 after a reset, 21 after any other
// change; the context is the window id.
void PostNotify(void* context, std::uintptr_t code)
{
    if (const WindowId window = static_cast<WindowId>(reinterpret_cast<std::uintptr_t>(context)))
        PostToWindow(window, UM_NOTIFY, code, 0);
}
const TableListener kComboListener = {
    [](void* c) { PostNotify(c, 42); },
    [](void* c, std::int32_t, std::int32_t) { PostNotify(c, 21); },
    [](void* c, std::int32_t) { PostNotify(c, 21); },
    [](void* c, std::int32_t) { PostNotify(c, 21); },
    [](void* c, std::int32_t) { PostNotify(c, 21); },
};

} // namespace

// ---- AssetNameCache ------------------------------------------------------------------------------

AssetNameCache::AssetNameCache(bool useSemaphores, DSConnectionManager& manager) : DSTableCache(useSemaphores, manager) {}
AssetNameCache::~AssetNameCache() = default;

int AssetNameCache::CompareKeys(const AssetNameRow& a, const AssetNameRow& b) const
{
    return QStringView(a.name).compare(b.name);
}

FilteredAssetNameCache::FilteredAssetNameCache(bool useSemaphores, DSConnectionManager& manager)
    : AssetNameCache(useSemaphores, manager)
{
}

// Closing belongs here, while this class's overrides can still be called; in a base destructor
// they are already gone.
FilteredAssetNameCache::~FilteredAssetNameCache() { Close(); }

void FilteredAssetNameCache::SetFilter(const QString& code, const QString& account)
{
    {
        DSLockGuard lock(GetManager(), "FilteredAssetNameCache::SetFilter");
        // The two key fields are joined by the byte 1, and NoMatch takes the place of an empty
        // one, so the key has two parts in either case.
        bound_ = (code.isEmpty() ? std::string(NoMatch) : Narrow(code)) + '\x01' +
                 (account.isEmpty() ? std::string(NoMatch) : Narrow(account));
    }
    OpenDynamic();
    if (UsesSemaphores()) WaitSynchronized(1000);
}

const char* FilteredAssetNameCache::GetRangeLow(char* buffer) { return PutRangeBound(buffer, bound_); }
const char* FilteredAssetNameCache::GetRangeHigh(char* buffer) { return PutRangeBound(buffer, bound_); }

// ---- AssetAccountCache, AssetByAccountCache ---------------------------------------------------------

AssetAccountCache::AssetAccountCache(bool useSemaphores, DSConnectionManager& manager)
    : AssetRowCacheBase(useSemaphores, manager)
{
}
AssetAccountCache::~AssetAccountCache() = default;

AssetByAccountCache::AssetByAccountCache(bool useSemaphores, DSConnectionManager& manager)
    : AssetAccountCache(useSemaphores, manager)
{
}

AssetByAccountCache::~AssetByAccountCache() { Close(); }

bool AssetByAccountCache::SetSettlPair(const QString& assetName, const QString& pair)
{
    {
        DSLockGuard lock(GetManager(), "AssetByAccountCache::SetSettlPair");
        // Asking again for the same names costs no new subscription. A result of true tells that
        // the names changed, not that the pair was found.
        if (assetName == assetName_ && pair == pair_) return false;
        assetName_ = assetName;
        pair_ = pair;
    }
    SettlPairRow found;
    // The pair record supplies depo_code and depo_num, the account whose assets are listed. A null
    // cache pointer counts as an unknown pair.
    const bool known = theSettlPairCache && theSettlPairCache->FindPair(pair, CommConnection::GetName1(), found);
    if (!known) {
        Close();
        DSLockGuard lock(GetManager(), "AssetByAccountCache::SetSettlPair");
        OnBegin(); // the rows go; listeners hear a reset when the list was ready
        return true;
    }
    {
        DSLockGuard lock(GetManager(), "AssetByAccountCache::SetSettlPair");
        accountCode_ = FixedText(found.depo_code);
        accountNumber_ = FixedText(found.depo_num);
        // The key names the account only. The asset name isn't part of it, which is why InsertRow
        // and UpdateRow test the name.
        bound_ = std::string(found.depo_code) + '\x01' + found.depo_num;
    }
    OpenDynamic();
    if (UsesSemaphores()) {
        WaitSynchronized(2000);
        std::this_thread::yield();
    }
    return true;
}

void AssetByAccountCache::SetSettlPairAndNotify(WindowId window, const QString& assetName, const QString& pair)
{
    void* context = ContextOfWindow(window);
    // The listener is off during the switch, so the window gets no message for each change on the
    // way. The single 42 at the end stands for them all and is posted even when the names were the
    // same.
    RemoveListener(context);
    SetSettlPair(assetName, pair);
    AddListener(&kComboListener, context);
    PostToWindow(window, UM_NOTIFY, 42, 0);
}

QString AssetByAccountCache::GetAccountCode(const QString& pair)
{
    return pair.isEmpty() ? QString(12, QChar(u' ')) : QStringLiteral("AR1");
}

QString DefaultAccountCode() { return QStringLiteral("AR1"); }

QString AssetByAccountCache::GetAccountCodeFilter() const
{
    DSLockGuard lock(GetManager());
    return accountCode_;
}

QString AssetByAccountCache::GetAccountNumberFilter() const
{
    DSLockGuard lock(GetManager());
    return accountNumber_;
}

const char* AssetByAccountCache::GetRangeLow(char* buffer) { return PutRangeBound(buffer, bound_); }
const char* AssetByAccountCache::GetRangeHigh(char* buffer) { return PutRangeBound(buffer, bound_); }

int AssetByAccountCache::InsertRow(AssetRow& row)
{
    if (FixedText(row.name) != assetName_) return 0;
    return AssetAccountCache::InsertRow(row);
}

int AssetByAccountCache::UpdateRow(AssetRow& row)
{
    // An update can rename a held row out of the filter. It then has to leave the list, as
    // ignoring the update would keep the old version.
    if (FixedText(row.name) != assetName_) return DeleteRowById(row.id);
    return AssetAccountCache::UpdateRow(row);
}

void AssetByAccountCache::FormatCell(const AssetRow& row, std::int32_t, QString& text) const
{
    text = IsAR1(row.i_code) ? QStringLiteral("AR1") : QString();
}

void AssetByAccountCache::FormatListCell(const AssetRow& row, std::int32_t column, QString& text, const CurRate*) const
{
    FormatCell(row, column, text);
}

// ---- AssetCache --------------------------------------------------------------------------------------

AssetCache::AssetCache(DSConnectionManager& manager) : AssetRowCacheBase(false, manager) {}

AssetCache::~AssetCache() { Close(); }

void AssetCache::SetFilter(std::uint32_t number, WindowId owner)
{
    {
        DSLockGuard lock(GetManager(), "AssetCache::SetFilter");
        // The same number is skipped only while the list is open; after a close it subscribes
        // again. Number 0 closes the list and leaves the owner as it was.
        if (number == filter_ && GetState() != DSDataSource::Closed) return;
        filter_ = number;
        if (number != 0) owner_ = owner;
    }
    if (number == 0) Close();
    else OpenDynamic();
}

const char* AssetCache::GetRangeLow(char* buffer) { return PutRangeBound(buffer, std::to_string(filter_)); }
const char* AssetCache::GetRangeHigh(char* buffer) { return PutRangeBound(buffer, std::to_string(filter_)); }

void AssetCache::Notify(std::intptr_t kind)
{
    // The address tells the receiver which list changed. Posted messages are handled later, so it
    // must not be used once this list is destroyed.
    if (owner_) PostToWindow(owner_, UM_ROWCHANGED, reinterpret_cast<std::uintptr_t>(this), kind);
}

void AssetCache::OnAddRow(RowReader& reader)
{
    // The base handles the row before the message is posted, so the window finds the list already
    // changed.
    AssetRowCacheBase::OnAddRow(reader);
    Notify(ROW_ADDED);
}

void AssetCache::OnUpdateRow(RowReader& reader)
{
    AssetRowCacheBase::OnUpdateRow(reader);
    Notify(ROW_UPDATED);
}

void AssetCache::OnDeleteRow(RowReader& reader)
{
    AssetRowCacheBase::OnDeleteRow(reader);
    Notify(ROW_DELETED);
}

// ---- AssetRegistryCache ------------------------------------------------------------------------------

AssetRegistryCache::AssetRegistryCache(DSConnectionManager& manager) : RegistryCache(true, "bl_option", "bl_option", manager) {}

AssetRegistryCache::~AssetRegistryCache() { Close(); }

int AssetRegistryCache::InsertRow(RegistryItemRow& row)
{
    return IsReserveAsset(row) ? RegistryCache::InsertRow(row) : 0;
}

int AssetRegistryCache::UpdateRow(RegistryItemRow& row)
{
    return IsReserveAsset(row) ? RegistryCache::UpdateRow(row) : DeleteRowById(row.id);
}

int AssetRegistryCache::DeleteRow(const RegistryItemRow& row)
{
    return IsReserveAsset(row) ? RegistryCache::DeleteRow(row) : 0;
}

// ---- AccountAssetCache, AssetPairListCache --------------------------------------------------------------

AccountAssetCache::AccountAssetCache(bool useSemaphores, DSConnectionManager& manager)
    : AssetRowCacheBase(useSemaphores, manager)
{
}
AccountAssetCache::~AccountAssetCache() = default;

AssetPairListCache::AssetPairListCache(DSConnectionManager& manager)
    : AccountAssetCache(false, manager), pairs_([this] { PairsLoaded(); }, manager)
{
    // Every row goes to its sorted place at once: one asset gives several rows of one id, which
    // only an ordered list can tell apart.
    SetSortedWhileLoading(true);
    gPairList.store(this);
}

AssetPairListCache::~AssetPairListCache()
{
    // The pair lists close first, because their load callback would open this list again.
    pairs_.Depo().Close();
    pairs_.Bank().Close();
    Close();
    AssetPairListCache* self = this;
    // Clears the pointer only if it still names this object; a list created later keeps its place.
    gPairList.compare_exchange_strong(self, nullptr);
}

AssetPairListCache* AssetPairListCache::Instance() { return gPairList.load(); }

void AssetPairListCache::PairsLoaded() { OpenDynamic(); }

void AssetPairListCache::SetFilters(const FilterSelection& instrumentFilter, const FilterSelection& secondFilter)
{
    {
        DSLockGuard lock(GetManager(), "AssetPairListCache::SetFilters");
        instrumentFilter_ = instrumentFilter;
        secondFilter_ = secondFilter;
    }
    // Until both pair lists are loaded the filters are only stored, and they apply when
    // PairsLoaded opens the list. Opening sooner would lose assets, since InsertRow makes rows
    // only from the pairs it finds.
    if (pairs_.BothLoaded()) OpenDynamic();
}

int AssetPairListCache::ComparePairRows(const AccountAssetRow& a, const AccountAssetRow& b)
{
    if (int c = QStringView(a.texts[0]).compare(b.texts[0])) return c;
    if (int c = std::strcmp(a.firm_name, b.firm_name)) return c;
    // Higher types come first. The cast matters where char is signed: byte 200 would otherwise
    // count as -56 and sort behind 1.
    const auto ta = static_cast<unsigned char>(a.active_type), tb = static_cast<unsigned char>(b.active_type);
    if (ta != tb) return ta > tb ? -1 : 1;
    if (int c = std::strcmp(a.name, b.name)) return c;
    if (int c = std::strcmp(a.i_code, b.i_code)) return c;
    if (int c = std::strcmp(a.code, b.code)) return c;
    return std::strcmp(a.acct_num, b.acct_num);
}

bool AssetPairListCache::AcceptsInstrument(const AccountAssetRow& row) const
{
    return !row.IsInstrument() || instrumentFilter_.Accepts(FixedText(row.name));
}

int AssetPairListCache::InsertRow(AccountAssetRow& row)
{
    // A known id is an update. The two methods call each other without looping, since UpdateRow
    // comes back here only when no row with the id is held.
    if (FindIdIndex(row.id) >= 0) return UpdateRow(row);
    if (!AcceptsInstrument(row)) return 0;
    // Instruments find their pairs through the Depo lookup, money through Bank; a row of neither
    // kind gets no place in the list.
    SettlPairAccountLookup* lookup = row.IsInstrument() ? static_cast<SettlPairAccountLookup*>(&pairs_.Depo())
                                     : row.IsMoney()    ? static_cast<SettlPairAccountLookup*>(&pairs_.Bank())
                                                        : nullptr;
    if (!lookup) return 0;
    std::vector<AccountAssetRow> copies;
    lookup->ForEachPairOf(FixedText(row.code), FixedText(row.acct_num), [&](const SettlPairAccountRow& pair) {
        if (!secondFilter_.Accepts(pair.curr_code)) return;
        AccountAssetRow copy(static_cast<const AssetRow&>(row));
        copy.texts[0] = pair.settl_pair;
        copy.texts[1] = pair.curr_code;
        copies.push_back(std::move(copy));
    });
    // One asset becomes a row for each accepted pair: with three pairs on its account and one
    // currency refused, two rows are placed and the result is 1.
    for (AccountAssetRow& copy : copies) PlaceAt(LowerBound(copy), copy);
    return copies.empty() ? 0 : 1;
}

int AssetPairListCache::UpdateRow(AccountAssetRow& row)
{
    if (!AcceptsInstrument(row)) return 0;
    // The pair texts of every row of this asset.
    std::vector<std::array<QString, 8>> held;
    // The texts are copied out first because erasing and placing below shift the indexes. They
    // also tell apart the rows that share this id.
    for (std::int32_t i = 0; i < GetRowCount(); ++i)
        if (RowAt(i).id == row.id) held.push_back(RowAt(i).texts);
    if (held.empty()) return InsertRow(row);
    for (const auto& texts : held) {
        AccountAssetRow updated(static_cast<const AssetRow&>(row));
        updated.texts = texts;
        std::int32_t i = 0;
        while (i < GetRowCount() && !(RowAt(i).id == row.id && RowAt(i).texts == texts)) ++i;
        if (i == GetRowCount()) continue;
        // Amounts take no part in the order, so a change of amounts alone overwrites the row where
        // it stands. A change in a compared field, such as active_type, moves it.
        if (ComparePairRows(RowAt(i), updated) == 0) {
            MutableRow(i) = std::move(updated);
            if (IsReady()) NotifyUpdate(i);
        } else {
            EraseAt(i);
            PlaceAt(LowerBound(updated), updated);
        }
    }
    return 1;
}

int AssetPairListCache::DeleteRow(const AccountAssetRow& row) { return DeleteRowById(row.id); }

int AssetPairListCache::DeleteRowById(std::uint32_t rowId)
{
    int erased = 0;
    // All pair rows of the asset go, and the index is looked up again after each erase because the
    // rows have shifted. Three erased rows still give 1.
    for (std::int32_t i; (i = FindIdIndex(rowId)) >= 0; ++erased) EraseAt(i);
    return erased ? 1 : 0;
}

int AssetPairListCache::SelectRow(std::int32_t index)
{
    DSLockGuard lock(GetManager(), "AssetPairListCache::SelectRow");
    const int done = AccountAssetCache::SelectRow(index);
    // FormatListCell finds the row above through this position, so a row must be selected before
    // its list cells are formatted.
    selected_ = done ? index : -1;
    return done;
}

void AssetPairListCache::FormatCell(const AccountAssetRow& row, std::int32_t column, QString& text) const
{
    switch (column) {
    case 0: text = row.texts[0]; break;
    case 1: text = FixedText(row.code); break;
    case 2: text = FixedText(row.i_code); break;
    case 3: text = FixedText(row.acct_num); break;
    case 4: text = FixedText(row.name); break;
    case 5: text = FixedText(row.i_code); break;
    case 6: text = FixedText(row.firm_name); break;
    // Columns 7 to 12 map to texts 2 to 7, past the pair in 0 and the currency in 1.
    default: text = column >= 7 && column <= 12 ? row.texts[column - 5] : QString(); break;
    }
}

void AssetPairListCache::FormatListCell(const AccountAssetRow& row, std::int32_t column, QString& text, const CurRate*) const
{
    auto* self = const_cast<AssetPairListCache*>(this);
    // The first row has nothing above it. The upper bound covers a list that shrank since the
    // selection: with 5 rows left, position 5 reads row 4 and position 6 reads none.
    const AccountAssetRow* previous =
        selected_ > 0 && selected_ <= self->GetRowCount() ? &self->RowAt(selected_ - 1) : nullptr;
    switch (column) {
    case 0: text = previous && previous->texts[0] == row.texts[0] ? QString() : row.texts[0]; break;
    case 1:
        // The name is blanked only below the same pair and name. After (P1, X), a row (P1, Y)
        // shows Y with no pair, and (P2, X) shows both.
        text = previous && previous->texts[0] == row.texts[0] && std::strcmp(previous->name, row.name) == 0
                   ? QString()
                   : FixedText(row.name);
        break;
    case 2: text = row.IsInstrument() && IsAR1(row.i_code) ? QStringLiteral("AR1") : QString(); break;
    case 3: text = row.GetAmountText(1); break;
    case 4: text = row.GetAmountText(2); break;
    case 5: text = row.GetAmountText(3); break;
    case 6: text = row.GetAmountText(4); break;
    default: text = column >= 7 && column <= 12 ? row.texts[column - 5] : QString(); break;
    }
}

// ---- AssetByFirmCache ------------------------------------------------------------------------------------

AssetByFirmCache::AssetByFirmCache(DSConnectionManager& manager)
    : AssetRowCacheBase(false, manager), firm_(Narrow(CommConnection::GetName1()).substr(0, 1023))
{
    // The initializer has already set firm_, which the range methods give out, so the list can
    // open here. The name is read once and cut to 1023 bytes; later changes of it aren't followed.
    OpenDynamic();
}

AssetByFirmCache::~AssetByFirmCache() { Close(); }

const char* AssetByFirmCache::GetRangeLow(char* buffer) { return PutRangeBound(buffer, firm_); }
const char* AssetByFirmCache::GetRangeHigh(char* buffer) { return PutRangeBound(buffer, firm_); }
