#pragma once
// Table caches of the asset table "Asset" and their filtered forms:
// - AssetNameCache / FilteredAssetNameCache: the asset names of one account;
// - AssetAccountCache / AssetByAccountCache: whole rows of one account (by settlement pair);
// - AssetCache: a watch of one row by id that posts UM_ROWCHANGED to its owner window;
// - AssetRegistryCache: the registry item "reserve_asset" of section "bl_option";
// - AccountAssetCache / AssetPairListCache: the asset page's list, one row per asset and pair;
// - AssetByFirmCache: the login firm's assets (theAssetCache).
//
// Filter texts are written on the user-interface thread under the Data-Server lock and read by the
// row filters on the messaging thread under the same lock.
#include "AssetRow.h"
#include "DSTableCache.h"
#include "FilterSelection.h"
#include "RegistryCaches.h"
#include "SettlPairCaches.h"
#include "WindowTarget.h"

#include <QString>

#include <memory>
#include <string>

// ---- shared base of the caches of whole asset rows ---------------------------------------------

// Asset rows by value in the asset order; search text the firm code (prefix case-insensitive, exact
// case-sensitive); colour group 66 with the shared asset text colour; cell texts of AssetRow.
template <class Row>
class AssetRowCacheBase : public DSTableCache<Row, RowStorage::Value> {
    using Base = DSTableCache<Row, RowStorage::Value>;

public:
    explicit AssetRowCacheBase(bool useSemaphores, DSConnectionManager& manager) : Base(useSemaphores, manager)
    {
        AssetRow::LoadColors();
    }

    std::int32_t GetColorGroup() override { return AssetRow::ColorGroup; }
    void RefreshColors() override { AssetRow::LoadColors(); }
    std::uint32_t GetCellTextColor(std::int32_t) override { return AssetRow::GetTextColor(); }

    std::int32_t FindPrefix(const QString& text, std::int32_t start) override
    {
        return SearchFirm(start, [&](const QString& firm) { return vorna::detail::StartsWithNoCase(firm, text); });
    }
    std::int32_t FindExact(const QString& text, std::int32_t start) override
    {
        return SearchFirm(start, [&](const QString& firm) { return firm == text; });
    }

protected:
    const char* GetTableName() const override { return "Asset"; }
    const char* GetFieldList() const override { return AssetRow::FieldList; }
    int CompareKeys(const Row& a, const Row& b) const override { return AssetRow::Compare(a, b); }
    void FormatCell(const Row& row, std::int32_t column, QString& text) const override { text = row.GetColumnText(column); }
    void FormatListCell(const Row& row, std::int32_t column, QString& text, const CurRate*) const override
    {
        text = row.GetColumnText(column);
    }

private:
    template <class Match>
    std::int32_t SearchFirm(std::int32_t start, Match match)
    {
        DSLockGuard lock(this->GetManager(), "AssetCache::Find");
        const std::int32_t count = this->GetRowCount();
        if (start > count) return -1;
        if (start < 0) start = 0;
        for (std::int32_t i = start; i < count; ++i)
            if (match(FixedText(this->RowAt(i).firm_name))) return i;
        if (start > 0)
            for (std::int32_t i = 0; i < count; ++i)
                if (match(FixedText(this->RowAt(i).firm_name))) return i;
        return -1;
    }
};

// ---- asset names -----------------------------------------------------------------------------------

class AssetNameCache : public DSTableCache<AssetNameRow, RowStorage::Value> {
public:
    explicit AssetNameCache(bool useSemaphores, DSConnectionManager& manager = TheDSConnectionManager());
    ~AssetNameCache() override;
    std::int32_t GetColorGroup() override { return AssetRow::ColorGroup; }

protected:
    const char* GetTableName() const override { return "Asset"; }
    const char* GetFieldList() const override { return "name"; }
    const char* GetKeyList() const override { return "code, acct_num"; }
    int CompareKeys(const AssetNameRow& a, const AssetNameRow& b) const override;
    QStringView SearchText(const AssetNameRow& row) const override { return row.name; }
    void FormatListCell(const AssetNameRow& row, std::int32_t, QString& text, const CurRate*) const override { text = row.name; }
};

// The names of one account: both bounds code 0x01 account, an empty text replaced by the no-match
// text "@#$%^" so that an unset filter selects nothing.
class FilteredAssetNameCache final : public AssetNameCache {
public:
    static constexpr const char* NoMatch = "@#$%^";

    explicit FilteredAssetNameCache(bool useSemaphores = false, DSConnectionManager& manager = TheDSConnectionManager());
    ~FilteredAssetNameCache() override;

    // Stores both texts, opens Dynamic and, with semaphores, waits up to 1000 ms for the first
    // synchronisation.
    void SetFilter(const QString& code, const QString& account);

    const char* GetRangeLow(char* buffer) override;
    const char* GetRangeHigh(char* buffer) override;

private:
    std::string bound_ = std::string(NoMatch) + '\x01' + NoMatch;
};

// ---- whole rows of an account ---------------------------------------------------------------------

class AssetAccountCache : public AssetRowCacheBase<AssetRow> {
public:
    explicit AssetAccountCache(bool useSemaphores, DSConnectionManager& manager = TheDSConnectionManager());
    ~AssetAccountCache() override;

protected:
    const char* GetKeyList() const override { return "code, acct_num"; }
};

// The assets of one settlement pair's depository account, of one asset name.
class AssetByAccountCache final : public AssetAccountCache {
public:
    explicit AssetByAccountCache(bool useSemaphores = false, DSConnectionManager& manager = TheDSConnectionManager());
    ~AssetByAccountCache() override;

    // False when both texts are unchanged. Otherwise stores them and looks the pair up in
    // theSettlPairCache (the login firm's pair of that code, else the first firm's): found, the
    // account becomes its depository code and number and the cache opens Dynamic (with semaphores
    // it then waits up to 2000 ms for the first synchronisation); unknown, the cache is emptied and
    // closed. True.
    bool SetSettlPair(const QString& assetName, const QString& pair);
    // Moves the window's change listener: removes it, SetSettlPair, adds a listener that posts
    // UM_NOTIFY 42 to the window on a reset and 21 on any other change, then asks the window to
    // reload (UM_NOTIFY 42).
    void SetSettlPairAndNotify(WindowId window, const QString& assetName, const QString& pair);

    // "AR1" when the pair text is not empty, else 12 blanks.
    static QString GetAccountCode(const QString& pair);

    QString GetAccountCodeFilter() const;
    QString GetAccountNumberFilter() const;

    const char* GetRangeLow(char* buffer) override;
    const char* GetRangeHigh(char* buffer) override;

    // Only rows of the asset name are kept.
    int InsertRow(AssetRow& row) override;
    int UpdateRow(AssetRow& row) override;

protected:
    // Any column: "AR1" when the row's i_code is "AR1", else empty.
    void FormatCell(const AssetRow& row, std::int32_t column, QString& text) const override;
    void FormatListCell(const AssetRow& row, std::int32_t column, QString& text, const CurRate*) const override;

private:
    QString accountNumber_;
    QString accountCode_;
    QString assetName_;
    QString pair_;
    std::string bound_;
};

// "AR1".
QString DefaultAccountCode();

// ---- the watch of one row ---------------------------------------------------------------------------

// Watches the asset row whose id is the filter number (both bounds that id in decimal) and posts
// UM_ROWCHANGED (wparam this cache, lparam 0 added, 1 updated, 2 deleted) to the owner window for
// every row event, also before the end of the load and for rows it does not hold.
class AssetCache final : public AssetRowCacheBase<AssetRow> {
public:
    explicit AssetCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~AssetCache() override;

    // Same number while open: nothing. 0: the filter becomes 0 and the subscription closes (the
    // rows stay). Otherwise stores the number and the owner and opens Dynamic.
    void SetFilter(std::uint32_t number, WindowId owner);
    std::uint32_t GetFilter() const { return filter_; }

    const char* GetRangeLow(char* buffer) override;
    const char* GetRangeHigh(char* buffer) override;

    void OnAddRow(RowReader& reader) override;
    void OnUpdateRow(RowReader& reader) override;
    void OnDeleteRow(RowReader& reader) override;

protected:
    const char* GetKeyList() const override { return "id"; }

private:
    void Notify(std::intptr_t kind);
    std::uint32_t filter_ = 0;
    WindowId owner_ = 0;
};

// ---- the reserve-asset option ----------------------------------------------------------------------

// Registry section "bl_option", only the item "reserve_asset" (exact, case-sensitive). With
// semaphores; its dialog opens it.
class AssetRegistryCache final : public RegistryCache {
public:
    explicit AssetRegistryCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~AssetRegistryCache() override;

    // Other items are dropped; an update that renames the held item removes it.
    int InsertRow(RegistryItemRow& row) override;
    int UpdateRow(RegistryItemRow& row) override;
    int DeleteRow(const RegistryItemRow& row) override;

    static bool IsReserveAsset(const RegistryItemRow& row) { return row.item_name == u"reserve_asset"; }
};

// ---- the asset page's list ------------------------------------------------------------------------

class AccountAssetCache : public AssetRowCacheBase<AccountAssetRow> {
public:
    explicit AccountAssetCache(bool useSemaphores, DSConnectionManager& manager = TheDSConnectionManager());
    ~AccountAssetCache() override;

protected:
    const char* GetKeyList() const override { return "code, acct_num"; }
};

// One row per asset and settlement pair that uses its account: an instrument asset ('I') repeats
// once per pair whose depository account is the asset's account, a money asset ('M') once per pair
// whose bank account is; the pair and its currency are the row's first two texts. Opens only after
// both pair look-ups have finished their first load (and again after each later load of either).
// One instance at a time is reachable program-wide.
class AssetPairListCache final : public AccountAssetCache {
public:
    explicit AssetPairListCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~AssetPairListCache() override;

    static AssetPairListCache* Instance();

    // Stores both filters and opens again (when the pair look-ups have loaded).
    void SetFilters(const FilterSelection& instrumentFilter, const FilterSelection& secondFilter);

    int InsertRow(AccountAssetRow& row) override;
    int UpdateRow(AccountAssetRow& row) override;
    int DeleteRow(const AccountAssetRow& row) override;
    int DeleteRowById(std::uint32_t rowId) override;
    // Copies the row under the lock and remembers its index (the column texts look at the row
    // before it).
    int SelectRow(std::int32_t index) override;

    SettlPairCodeLookup& Pairs() { return pairs_; }

    // settl_pair (code units), firm_name, active_type descending, name, i_code, code, acct_num.
    static int ComparePairRows(const AccountAssetRow& a, const AccountAssetRow& b);

protected:
    int CompareKeys(const AccountAssetRow& a, const AccountAssetRow& b) const override { return ComparePairRows(a, b); }
    // The other lists' form: 0 settl_pair, 1 code, 2 i_code, 3 acct_num, 4 name, 5 i_code,
    // 6 firm_name, 7 to 12 texts three to eight.
    void FormatCell(const AccountAssetRow& row, std::int32_t column, QString& text) const override;
    // The asset page's form: 0 settl_pair (empty under the same pair), 1 name (empty under the same
    // name and pair), 2 "AR1" for an instrument whose i_code is "AR1", 3 free, 4 blocked,
    // 5 free plus blocked, 6 initial, 7 to 12 texts three to eight.
    void FormatListCell(const AccountAssetRow& row, std::int32_t column, QString& text, const CurRate*) const override;

private:
    bool AcceptsInstrument(const AccountAssetRow& row) const;
    void PairsLoaded();
    AccountAssetRow& MutableRow(std::int32_t index) { return const_cast<AccountAssetRow&>(RowAt(index)); }

    FilterSelection instrumentFilter_;
    FilterSelection secondFilter_;
    std::int32_t selected_ = -1;
    SettlPairCodeLookup pairs_;
};

// ---- the login firm's assets ------------------------------------------------------------------------

// "Asset" keyed "firm_name", both bounds the login firm (Name1) as 8-bit text. Opens Dynamic at
// once; no semaphores.
class AssetByFirmCache final : public AssetRowCacheBase<AssetRow> {
public:
    explicit AssetByFirmCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~AssetByFirmCache() override;

    const char* GetRangeLow(char* buffer) override;
    const char* GetRangeHigh(char* buffer) override;

protected:
    const char* GetKeyList() const override { return "firm_name"; }

private:
    std::string firm_;
};

// The application-wide asset cache (object 15 of the start-up order); null before start and after
// exit.
extern AssetByFirmCache* theAssetCache;
