/*
 * Looks up rates and the base currency in Registry caches, and keeps a currency list narrowed by a
 * filter text. Rows enter that list through InsertRow and UpdateRow, which test them before the
 * base class stores them. A changed filter re-opens the table, so the reloaded rows meet the new
 * test.
 */
#include "CurrencyLists.h"

#include "CodePage.h"
#include "DSConnectionManager.h"

namespace {
const QString kPct = QStringLiteral("PCT");
}

const char* GetCurrencyListName() { return "bl_currency"; }
const char* GetBaseCurrencyListName() { return "bl_base_currency"; }

CurrencyKey::CurrencyKey(const QString& code)
    : RegistryItemRow(QString::fromLatin1(GetCurrencyListName()), code, QString(), 0xFFFFFFFFu)
{
}

bool IsNotPct(const RegistryItemRow& row) { return row.item_name != kPct; }

bool FindCurrencyRate(RegistryCache& cache, CurRate& rate)
{
    rate.SetRate(QString());
    CurrencyKey key(rate.GetCurrency());
    if (!cache.FindByKey(key)) return false;
    rate.SetRate(key.item_value);
    return true;
}

QString GetBaseCurrencyText(RegistryCache& cache)
{
    // Held across both calls, so that no event changes the current row between selecting and
    // reading it.
    DSLockGuard lock(cache.GetManager(), "GetBaseCurrencyText");
    if (!cache.SelectRow(0)) return QString();
    const RegistryItemRow* row = cache.CurrentRow();
    return row ? row->item_value : QString();
}

// ---- TextFilterCache ----------------------------------------------------------------------------

TextFilterCache::TextFilterCache(DSConnectionManager& manager) : CurrencyCache(DeferOpen{}, manager)
{
    // Opened here, not in the base constructor, so that events find filter_ built and these
    // overrides in force.
    OpenDynamic();
}

// Ends the events before filter_ is destroyed, since InsertRow and UpdateRow read it.
TextFilterCache::~TextFilterCache() { Close(); }

void TextFilterCache::SetFilterAndReopen(const QString& filter)
{
    DSLockGuard lock(GetManager(), "TextFilterCache::SetFilterAndReopen");
    if (filter == filter_) return;
    filter_ = filter;
    OpenDynamic();
}

QString TextFilterCache::GetFilter()
{
    DSLockGuard lock(GetManager(), "TextFilterCache::GetFilter");
    return filter_;
}

bool TextFilterCache::Admits(const RegistryItemRow& row) const
{
    // With the filter "EUR,USD", USD passes and GBP does not.
    return filter_.isEmpty() || filter_.contains(row.item_name);
}

int TextFilterCache::InsertRow(RegistryItemRow& row)
{
    if (!IsNotPct(row) || !Admits(row)) return 0;
    return CurrencyCache::InsertRow(row);
}

int TextFilterCache::UpdateRow(RegistryItemRow& row)
{
    if (!IsNotPct(row)) return DeleteRowById(row.id);
    if (!Admits(row)) return 0;
    return CurrencyCache::UpdateRow(row);
}

// ---- NarrowText ---------------------------------------------------------------------------------

NarrowText::NarrowText(const QString& text) : text_(WideToNarrow(text.toStdU16String())) {}

void CutFieldBytes(char* field, std::size_t size, const QString& text)
{
    std::memset(field, 0, size);
    const std::string bytes = NarrowText(text).str();
    // The last byte keeps its zero: size 4 cuts EURO to EUR and a NUL. The size must be at least
    // 1.
    std::memcpy(field, bytes.data(), std::min(bytes.size(), size - 1));
}
