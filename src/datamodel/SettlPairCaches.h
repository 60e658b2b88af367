#pragma once
// Table caches of the settlement-pair table "SettlPair":
// - SettlPairListCache: the whole table (theSettlPairCache), ordered by pair code then firm code,
//   looked up by firm and pair;
// - the narrow caches SettlPairDepoCache, SettlPairNameCache and SettlPairCurrencyCache and the
//   pair lists of the dialogs built on them (filtered by depository, currency, account and the
//   customers filter store);
// - the account look-ups SettlPairDepoLookup and SettlPairBankLookup, paired in SettlPairCodeLookup.
//
// Filter texts are written on the user-interface thread under the Data-Server lock and read by the
// row filters on the messaging thread under the same lock.
#include "DSTableCache.h"
#include "SettlPairRow.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// ---- outside settings the pair lists read --------------------------------------------------------

// The administrator option "EmptyCustomerCombo": while on, the dialogs' pair lists ignore inserts.
// The main window sets it from [Admin Options]; off until then.
void SetEmptyCustomerCombo(bool on);
bool IsEmptyCustomerCombo();

// What the pair lists need of a profile-backed filter store (the customers filter, the
// market-making filter): the membership test and change notices. The stores themselves belong to
// the administration layer, which installs them at start.
class FilterStoreObserver {
public:
    virtual ~FilterStoreObserver() = default;
    // A list of the store changed (user-interface thread).
    virtual void OnFilterStoreChanged() = 0;
};

class FilterStoreView {
public:
    virtual ~FilterStoreView() = default;
    // True when the value is in the list of the key (or of the fallback key when the key has none),
    // or when neither key exists. Called on the messaging thread with the Data-Server lock held: it
    // must not block.
    virtual bool Contains(const QString& key, const QString& fallbackKey, const QString& value) const = 0;
    virtual void AddObserver(FilterStoreObserver* observer) = 0;
    virtual void RemoveObserver(FilterStoreObserver* observer) = 0;
};

// The installed stores (null until installed; a cache then lets every row pass). A store must
// outlive the caches that observe it.
FilterStoreView* GetCustomersFilterStore();
void SetCustomersFilterStore(FilterStoreView* store);
FilterStoreView* GetMarketMakingFilterStore();
void SetMarketMakingFilterStore(FilterStoreView* store);

// ---- the whole table ---------------------------------------------------------------------------

class SettlPairCache : public DSTableCache<SettlPairRow, RowStorage::Pointer> {
public:
    static constexpr const char* TableName = "SettlPair";
    static constexpr const char* KeyList = "firm_name,settl_pair";

    explicit SettlPairCache(bool useSemaphores, DSConnectionManager& manager = TheDSConnectionManager());
    ~SettlPairCache() override;

    // The search text is the firm code (not the pair code the rows are ordered by): prefix
    // case-insensitive, exact case-sensitive, from the start index to the end, then from the top.
    std::int32_t FindPrefix(const QString& text, std::int32_t start) override;
    std::int32_t FindExact(const QString& text, std::int32_t start) override;

    // The first row of the pair code for the firm, or when the firm has none, of any firm; copied
    // into `row`. False when no firm has the pair. Takes the lock.
    bool FindPair(const QString& settlPair, const QString& preferredFirm, SettlPairRow& row);

protected:
    const char* GetTableName() const override { return TableName; }
    const char* GetFieldList() const override { return SettlPairRow::FieldList; }
    const char* GetKeyList() const override { return KeyList; }
    int CompareKeys(const SettlPairRow& a, const SettlPairRow& b) const override { return SettlPairRow::Compare(a, b); }

private:
    template <class Match>
    std::int32_t SearchFirm(std::int32_t start, Match match);
};

// The class of theSettlPairCache: opens Dynamic at once and waits up to waitMs (1000 at start) for
// the first synchronisation, whatever comes of it.
class SettlPairListCache final : public SettlPairCache {
public:
    static constexpr int RowCommand = 5295;

    explicit SettlPairListCache(DSConnectionManager& manager = TheDSConnectionManager(), std::int32_t waitMs = 1000);
    ~SettlPairListCache() override;

    int GetRowCommand(std::int32_t) override { return RowCommand; }
    std::int32_t GetColorGroup() override { return SettlPairRow::ColorGroup; }
    // Item 5 of group 42 into the value shared by every list of this class.
    void RefreshColors() override;
    std::uint32_t GetCellTextColor(std::int32_t) override;

protected:
    void FormatCell(const SettlPairRow& row, std::int32_t column, QString& text) const override
    {
        row.GetShortColumnText(column, text);
    }
    void FormatListCell(const SettlPairRow& row, std::int32_t column, QString& text, const CurRate*) const override
    {
        row.GetListColumnText(column, text);
    }
};

// The application-wide pair cache (object 14 of the start-up order); null before start and after
// exit.
extern SettlPairListCache* theSettlPairCache;

// ---- narrow caches (never opened by themselves) ----------------------------------------------

class SettlPairDepoCache : public DSTableCache<SettlPairDepoRow, RowStorage::Value> {
public:
    explicit SettlPairDepoCache(bool useSemaphores, DSConnectionManager& manager = TheDSConnectionManager());
    ~SettlPairDepoCache() override;
    std::int32_t GetColorGroup() override { return 0; }

protected:
    const char* GetTableName() const override { return "SettlPair"; }
    const char* GetFieldList() const override { return "settl_pair,depo_accounts"; }
    const char* GetKeyList() const override { return "id"; }
    int CompareKeys(const SettlPairDepoRow& a, const SettlPairDepoRow& b) const override;
    QStringView SearchText(const SettlPairDepoRow& row) const override { return row.settl_pair; }
    void FormatListCell(const SettlPairDepoRow& row, std::int32_t column, QString& text, const CurRate*) const override
    {
        row.GetColumnText(column, text);
    }
};

class SettlPairNameCache : public DSTableCache<SettlPairNameRow, RowStorage::Value> {
public:
    explicit SettlPairNameCache(bool useSemaphores, DSConnectionManager& manager = TheDSConnectionManager());
    ~SettlPairNameCache() override;
    std::int32_t GetColorGroup() override { return 0; }

protected:
    const char* GetTableName() const override { return "SettlPair"; }
    const char* GetFieldList() const override { return "settl_pair"; }
    const char* GetKeyList() const override { return "id"; }
    int CompareKeys(const SettlPairNameRow& a, const SettlPairNameRow& b) const override;
    QStringView SearchText(const SettlPairNameRow& row) const override { return row.settl_pair; }
};

class SettlPairCurrencyCache : public DSTableCache<SettlPairCurrencyRow, RowStorage::Value> {
public:
    explicit SettlPairCurrencyCache(bool useSemaphores, DSConnectionManager& manager = TheDSConnectionManager());
    ~SettlPairCurrencyCache() override;
    std::int32_t GetColorGroup() override { return 42; }

protected:
    const char* GetTableName() const override { return "SettlPair"; }
    const char* GetFieldList() const override { return "settl_pair,curr_code"; }
    const char* GetKeyList() const override { return "depo_accounts,curr_code"; }
    int CompareKeys(const SettlPairCurrencyRow& a, const SettlPairCurrencyRow& b) const override;
    QStringView SearchText(const SettlPairCurrencyRow& row) const override { return row.settl_pair; }
    // Column 0 is the pair, in lists and in the look-up combos that read cells.
    void FormatCell(const SettlPairCurrencyRow& row, std::int32_t column, QString& text) const override
    {
        if (column == 0) text = row.settl_pair;
    }
    void FormatListCell(const SettlPairCurrencyRow& row, std::int32_t column, QString& text, const CurRate*) const override
    {
        if (column == 0) text = row.settl_pair;
    }
};

// ---- the pair lists of the dialogs -----------------------------------------------------------

// The asset-withdrawal dialog's list: the pairs that have a depository. Opens Dynamic at once.
class FilteredSettlPairDepoCache final : public SettlPairDepoCache {
public:
    explicit FilteredSettlPairDepoCache(bool useSemaphores = false, DSConnectionManager& manager = TheDSConnectionManager());
    ~FilteredSettlPairDepoCache() override;

    // Pairs without a depository are not inserted; nothing is inserted while EmptyCustomerCombo is
    // on. An update of a held pair that lost its depository removes it.
    int InsertRow(SettlPairDepoRow& row) override;
    int UpdateRow(SettlPairDepoRow& row) override;
};

// Pairs of one depository account group and one currency: keys "depo_accounts,curr_code", bounds
// first[:3] 0x01 second[:3], with "XXX" for an empty first filter and "A" .. "ZZZ" for an empty
// second one. Not opened until a setter asks.
class SettlPairCurrencyFilterCache : public SettlPairCurrencyCache {
public:
    explicit SettlPairCurrencyFilterCache(bool useSemaphores, DSConnectionManager& manager = TheDSConnectionManager());
    ~SettlPairCurrencyFilterCache() override;

    // Nothing when unchanged; else stores and, when reopen is set, opens Dynamic.
    void SetFirstFilter(const QString& first, bool reopen);
    // Nothing when both are unchanged; else stores both and, when reopen is set, opens Dynamic.
    void SetFilters(const QString& first, const QString& second, bool reopen);
    QString GetFirstFilter() const;
    QString GetSecondFilter() const;

    const char* GetRangeLow(char* buffer) override;
    const char* GetRangeHigh(char* buffer) override;

protected:
    // Lock held.
    const QString& FirstFilterLocked() const { return first_; }

private:
    const char* WriteBound(char* buffer, const char* secondDefault) const;
    QString first_;
    QString second_;
};

// The pair list of the order, report, auction and asset dialogs: a currency-filtered list whose
// rows must also be in the customers filter store (key: the first filter, fallback: the third
// filter, value: the pair code). Observes the store for its life; a change reopens the list.
class SettlPairOrderCache final : public SettlPairCurrencyFilterCache, private FilterStoreObserver {
public:
    explicit SettlPairOrderCache(bool useSemaphores = false, DSConnectionManager& manager = TheDSConnectionManager());
    ~SettlPairOrderCache() override;

    // Stores the text and opens Dynamic when it changed.
    void SetThirdFilter(const QString& third);
    QString GetThirdFilter() const;

    // Inserts are ignored while EmptyCustomerCombo is on; inserts, updates and deletes pass only
    // rows the customers filter contains.
    int InsertRow(SettlPairCurrencyRow& row) override;
    int UpdateRow(SettlPairCurrencyRow& row) override;
    int DeleteRow(const SettlPairCurrencyRow& row) override;

private:
    void OnFilterStoreChanged() override;
    bool Passes(const SettlPairCurrencyRow& row) const;
    FilterStoreView* store_;
    QString third_;
};

// The pairs of one account: field "settl_pair", keys "depo_code,depo_num" or "bank_code,bank_num",
// both bounds code 0x01 number. Opened by its setters.
class FilteredSettlPairNameCache final : public SettlPairNameCache {
public:
    explicit FilteredSettlPairNameCache(bool useSemaphores = false, DSConnectionManager& manager = TheDSConnectionManager());
    ~FilteredSettlPairNameCache() override;

    // Store the account and open Dynamic.
    void SetDepoAccount(const QString& code, const QString& num);
    void SetBankAccount(const QString& code, const QString& num);

    const char* GetRangeLow(char* buffer) override;
    const char* GetRangeHigh(char* buffer) override;

protected:
    const char* GetKeyList() const override { return bank_ ? "bank_code,bank_num" : "depo_code,depo_num"; }

private:
    void SetAccount(bool bank, const QString& code, const QString& num);
    bool bank_ = false;
    std::string bound_; // code 0x01 number, 8-bit
};

// ---- account look-ups ---------------------------------------------------------------------------

class SettlPairCodeLookup;

// Pairs by account: "SettlPair", key "id", ordered by account code then number (case-sensitive).
class SettlPairAccountLookup : public DSTableCache<SettlPairAccountRow, RowStorage::Value> {
public:
    SettlPairAccountLookup(SettlPairCodeLookup* whole, bool bank, DSConnectionManager& manager);
    ~SettlPairAccountLookup() override;

    std::int32_t GetColorGroup() override { return 42; }
    // Lock held: calls `each` for every pair of the account, in order.
    void ForEachPairOf(const QString& code, const QString& num,
                       const std::function<void(const SettlPairAccountRow&)>& each);
    SettlPairCodeLookup* Whole() const { return whole_; }

    void OnReplEnd() override;

protected:
    const char* GetTableName() const override { return "SettlPair"; }
    const char* GetFieldList() const override;
    const char* GetKeyList() const override { return "id"; }
    int CompareKeys(const SettlPairAccountRow& a, const SettlPairAccountRow& b) const override;
    QStringView SearchText(const SettlPairAccountRow& row) const override { return row.settl_pair; }

private:
    SettlPairCodeLookup* whole_;
    bool bank_;
};

class SettlPairDepoLookup final : public SettlPairAccountLookup {
public:
    explicit SettlPairDepoLookup(SettlPairCodeLookup* whole, DSConnectionManager& manager = TheDSConnectionManager())
        : SettlPairAccountLookup(whole, false, manager)
    {
    }
};

class SettlPairBankLookup final : public SettlPairAccountLookup {
public:
    explicit SettlPairBankLookup(SettlPairCodeLookup* whole, DSConnectionManager& manager = TheDSConnectionManager())
        : SettlPairAccountLookup(whole, true, manager)
    {
    }
};

// The depository and the bank look-up side by side, both opened Dynamic at construction. Each part
// reports its end of load; once both parts have loaded, every further end of load of either part
// calls onLoaded (messaging thread, lock held).
class SettlPairCodeLookup {
public:
    explicit SettlPairCodeLookup(std::function<void()> onLoaded = {}, DSConnectionManager& manager = TheDSConnectionManager());
    ~SettlPairCodeLookup();
    SettlPairCodeLookup(const SettlPairCodeLookup&) = delete;
    SettlPairCodeLookup& operator=(const SettlPairCodeLookup&) = delete;

    SettlPairDepoLookup& Depo() { return depo_; }
    SettlPairBankLookup& Bank() { return bank_; }
    // Both parts have finished their first load.
    bool BothLoaded() const { return depoLoaded_.load() && bankLoaded_.load(); }

    // The flag that belongs to the owner.
    std::uint32_t flag = 0;

private:
    friend class SettlPairAccountLookup;
    void PartLoaded(bool bank);

    std::function<void()> onLoaded_;
    std::atomic<bool> depoLoaded_{false};
    std::atomic<bool> bankLoaded_{false};
    SettlPairDepoLookup depo_;
    SettlPairBankLookup bank_;
};
