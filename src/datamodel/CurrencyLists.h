#pragma once
// The currency lists of the Registry: the section "bl_currency" (item name = currency code, item
// value = rate text; it also carries the pseudo-currency "PCT", prices in per cent, which is never
// offered as a currency) and the section "bl_base_currency" (its one item is the base currency).
#include "CurRate.h"
#include "RegistryCaches.h"
#include "RegistryItemRow.h"

#include <QString>

#include <string>

const char* GetCurrencyListName();     // "bl_currency"
const char* GetBaseCurrencyListName(); // "bl_base_currency"

// A Registry row used only as a search key: section "bl_currency", the code as item name, an empty
// value and no row id (all ones). Orders and compares as the Registry rows, by item name.
class CurrencyKey : public RegistryItemRow {
public:
    explicit CurrencyKey(const QString& code);
};

// True when the row's item name is not "PCT".
bool IsNotPct(const RegistryItemRow& row);

// The rate look-up of a currency cache: resets the record (undefined, rate empty, currency kept),
// then, under the Data-Server lock, looks the currency up by exact item name; when found its item
// value becomes the rate and the result is true.
bool FindCurrencyRate(RegistryCache& cache, CurRate& rate);

// The item value of the cache's first row (the base currency); empty when the cache has no row.
QString GetBaseCurrencyText(RegistryCache& cache);

// The currency list of the trade dialog: the currencies without "PCT" whose code occurs in a filter
// text (as a substring); an empty filter lets every currency but "PCT" in. Changing the filter
// re-opens the table, so the list fills again under the new filter.
class TextFilterCache final : public CurrencyCache {
public:
    explicit TextFilterCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~TextFilterCache() override;

    // Stores the text and re-opens the table (Dynamic) when it differs from the stored one.
    void SetFilterAndReopen(const QString& filter);
    QString GetFilter();

    int InsertRow(RegistryItemRow& row) override;
    int UpdateRow(RegistryItemRow& row) override;

private:
    bool Admits(const RegistryItemRow& row) const;
    QString filter_; // written and read under the Data-Server lock
};

// An owned 8-bit copy of a UTF-16 text in the configured code page.
class NarrowText {
public:
    explicit NarrowText(const QString& text);
    const char* c_str() const { return text_.c_str(); }
    operator const char*() const { return text_.c_str(); }
    const std::string& str() const { return text_; }

private:
    std::string text_;
};

// Copies the text in the 8-bit code page into a fixed field, cut to the field's size less one byte
// (the field ends in a NUL).
void CutFieldBytes(char* field, std::size_t size, const QString& text);
template <std::size_t N> void CutField(char (&field)[N], const QString& text) { CutFieldBytes(field, N, text); }
