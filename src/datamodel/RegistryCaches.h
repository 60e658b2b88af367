#pragma once
// Table caches of sections of the Data-Server table "Registry" (section, item name, item value).
//
// Two families over one row type, both kept by value:
// - RegistryCache: rows ordered by item name; lists of one section (currencies, base currency, pay
//   conditions, depositories);
// - CNameListSource: rows ordered by section, then item name; name lists that may span several
//   sections (group accounts, the "list-" sections, digits per row).
// Texts compare by UTF-16 code unit, case-sensitively; the row id breaks ties.
//
// Every constructor that opens does so last, so no event reaches a half-built cache; subclasses
// that change row operations are built with DeferOpen and open themselves. Destructors close the
// subscription first, so no event reaches a half-destroyed cache.
#include "DSTableCache.h"
#include "RegistryItemRow.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

// Passed by subclasses to a base constructor that would otherwise open at once.
struct DeferOpen {};

// Base of every Registry section cache: the Registry open request (table "Registry", fields
// "section, item_name, item_value", keys "section"), the section bounds, the cell texts
// (column 0 item name, 1 item value), colour group 0.
class RegistrySectionCache : public DSTableCache<RegistryItemRow, RowStorage::Value> {
public:
    // An empty bound is an open end; a one-section cache passes the section twice.
    RegistrySectionCache(bool useSemaphores, std::string lowSection, std::string highSection,
                         DSConnectionManager& manager);

    const char* GetRangeLow(char* buffer) override;
    const char* GetRangeHigh(char* buffer) override;
    std::int32_t GetColorGroup() override { return 0; }

    static constexpr const char* TableName = "Registry";
    static constexpr const char* FieldList = "section, item_name, item_value";
    static constexpr const char* KeyList = "section";

protected:
    const char* GetTableName() const override { return TableName; }
    const char* GetFieldList() const override { return FieldList; }
    const char* GetKeyList() const override { return KeyList; }
    void FormatCell(const RegistryItemRow& row, std::int32_t column, QString& text) const override;
    void FormatListCell(const RegistryItemRow& row, std::int32_t column, QString& text, const CurRate*) const override;

private:
    static const char* WriteBound(const std::string& bound, char* buffer);
    std::string low_;
    std::string high_;
};

// Rows ordered by item name; no search text (only an empty typed text is found).
class RegistryCache : public RegistrySectionCache {
public:
    RegistryCache(bool useSemaphores, std::string lowSection, std::string highSection,
                  DSConnectionManager& manager = TheDSConnectionManager());

protected:
    int CompareKeys(const RegistryItemRow& a, const RegistryItemRow& b) const override;
};

// Rows ordered by section, then item name; searched by item name (prefix search folds A-Z only).
class CNameListSource : public RegistrySectionCache {
public:
    CNameListSource(bool useSemaphores, std::string lowSection, std::string highSection,
                    DSConnectionManager& manager = TheDSConnectionManager());

protected:
    int CompareKeys(const RegistryItemRow& a, const RegistryItemRow& b) const override;
    QStringView SearchText(const RegistryItemRow& row) const override { return row.item_name; }
    bool PrefixMatches(QStringView rowText, QStringView typed) const override;
};

// ---- RegistryCache family ---------------------------------------------------------------------

// Section "bl_currency": item name = currency code, item value = rate text. With semaphores; every
// row goes to its sorted place at once, also during the initial load.
class CurrencyCache : public RegistryCache {
public:
    explicit CurrencyCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~CurrencyCache() override;

protected:
    CurrencyCache(DeferOpen, DSConnectionManager& manager);
};

// The currencies without the pseudo-currency "PCT": an insert of "PCT" is dropped, an update that
// renames a row to "PCT" removes it.
class CurrencyNoPctCache final : public CurrencyCache {
public:
    explicit CurrencyNoPctCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~CurrencyNoPctCache() override;
    int InsertRow(RegistryItemRow& row) override;
    int UpdateRow(RegistryItemRow& row) override;
};

// Section "bl_base_currency", with semaphores, rows at their sorted place at all times.
class BaseCurrencyCache final : public RegistryCache {
public:
    explicit BaseCurrencyCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~BaseCurrencyCache() override;
};

// Section "bl_pay_condition", without semaphores.
class PayConditionCache : public RegistryCache {
public:
    explicit PayConditionCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~PayConditionCache() override;

protected:
    PayConditionCache(DeferOpen, DSConnectionManager& manager);
};

// The pay conditions whose item value is not "PCT". A row whose value becomes "PCT" leaves the
// cache; a delete removes the row whatever its value.
class PayConditionNoPctCache final : public PayConditionCache {
public:
    explicit PayConditionNoPctCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~PayConditionNoPctCache() override;
    int InsertRow(RegistryItemRow& row) override;
    int UpdateRow(RegistryItemRow& row) override;
};

// Section "bl_depo" without the rows whose item value is "PCT" (as the pay-condition filter).
class DepoCache : public RegistryCache {
public:
    explicit DepoCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~DepoCache() override;
    int InsertRow(RegistryItemRow& row) override;
    int UpdateRow(RegistryItemRow& row) override;

protected:
    DepoCache(DeferOpen, DSConnectionManager& manager);
    // True when the row may be held.
    virtual bool Accepts(const RegistryItemRow& row) const;
};

// DepoCache without the depositories "KIV" and "T+N" (on insert and on update).
class DepoFilteredCache final : public DepoCache {
public:
    explicit DepoFilteredCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~DepoFilteredCache() override;

protected:
    bool Accepts(const RegistryItemRow& row) const override;
};

// ---- CNameListSource family -------------------------------------------------------------------

// One Registry section as a name list, with semaphores; "bl_group_accounts_D" unless told.
class CRegistryNameList final : public CNameListSource {
public:
    explicit CRegistryNameList(std::string section = "bl_group_accounts_D",
                               DSConnectionManager& manager = TheDSConnectionManager());
    ~CRegistryNameList() override;
};

// Sections "bl_group_accounts_B" to "bl_group_accounts_D", with semaphores.
class GroupAccountsCache final : public CNameListSource {
public:
    explicit GroupAccountsCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~GroupAccountsCache() override;
};

// Section "bl_group_accounts_B", with semaphores.
class GroupAccountsBCache final : public CNameListSource {
public:
    explicit GroupAccountsBCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~GroupAccountsBCache() override;
};

// The named lists: sections "list-A" to "list-ZZZZZZZZZZZZZZZ". Each Registry item of a list
// section is held as a list-name row: section and item name both the list's name (the section
// without "list-"), empty item value, id -1. The cache remembers which list each server row gave,
// so a delete or a change of section removes that row's list-name row, and a name goes when its
// last server row goes.
class ListSectionCache final : public CNameListSource {
public:
    static constexpr std::uint32_t NoId = 0xFFFFFFFFu;

    explicit ListSectionCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~ListSectionCache() override;

    int InsertRow(RegistryItemRow& row) override;
    int UpdateRow(RegistryItemRow& row) override;
    int DeleteRow(const RegistryItemRow& row) override;
    int DeleteRowById(std::uint32_t rowId) override;
    void OnBegin() override;

    // The list name of a section: the section without its first five characters.
    static QString ListNameOf(const QString& section) { return section.mid(5); }

private:
    int RemoveOneRowOf(const QString& name);
    RegistryItemRow NameRow(const QString& name) const { return RegistryItemRow(name, name, QString(), NoId); }
    std::unordered_map<std::uint32_t, QString> listOfRow_; // server row id -> its list name
};

// The same sections, rows as they come.
class ListSectionCache2 final : public CNameListSource {
public:
    explicit ListSectionCache2(DSConnectionManager& manager = TheDSConnectionManager());
    ~ListSectionCache2() override;
};

// Section "bl_digits_in_row", with semaphores.
class DigitsInRowCache final : public CNameListSource {
public:
    explicit DigitsInRowCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~DigitsInRowCache() override;
};

// Holds the one digits cache: Get makes it when the holder is empty, Release deletes it (a second
// call does nothing). Used on the user-interface thread; Cache may be read from any thread.
class DigitsInRowHolder {
public:
    constexpr DigitsInRowHolder() = default;
    ~DigitsInRowHolder();
    DigitsInRowHolder(const DigitsInRowHolder&) = delete;
    DigitsInRowHolder& operator=(const DigitsInRowHolder&) = delete;

    DigitsInRowCache* Get(DSConnectionManager& manager = TheDSConnectionManager());
    void Release();
    DigitsInRowCache* Cache() const { return cache_.load(std::memory_order_acquire); }

private:
    std::atomic<DigitsInRowCache*> cache_{nullptr};
};
