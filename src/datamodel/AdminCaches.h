#pragma once
// Pieces of the administration tab windows that live in the data model: the admin asset list (every
// asset row of every account, pooled records), the pair of filters the asset page's filter bar
// hands to its list, and the sorted-name test of the tab order.
#include "AssetRow.h"
#include "DSTableCache.h"
#include "FilterSelection.h"

#include <QString>

#include <algorithm>

class AssetPairListCache;

// The whole table "Asset" keyed "code,acct_num", in the asset order, records from the AssetRow
// pool (32 at a time, never returned to the system): a stream of asset changes allocates nothing.
class AssetAccountListCache : public DSTableCache<AssetRow, RowStorage::Pointer> {
public:
    static constexpr const char* TableName = "Asset";
    static constexpr const char* KeyList = "code,acct_num";

    // Opens Dynamic when open is set (the admin asset tab's list does).
    explicit AssetAccountListCache(bool useSemaphores = false, bool open = false,
                                   DSConnectionManager& manager = TheDSConnectionManager());
    ~AssetAccountListCache() override;

    std::int32_t GetColorGroup() override { return AssetRow::ColorGroup; }
    void RefreshColors() override { AssetRow::LoadColors(); }
    std::uint32_t GetCellTextColor(std::int32_t) override { return AssetRow::GetTextColor(); }

protected:
    const char* GetTableName() const override { return TableName; }
    const char* GetFieldList() const override { return AssetRow::FieldList; }
    const char* GetKeyList() const override { return KeyList; }
    int CompareKeys(const AssetRow& a, const AssetRow& b) const override { return AssetRow::Compare(a, b); }
    // The firm name.
    QStringView SearchText(const AssetRow& row) const override;
    void FormatCell(const AssetRow& row, std::int32_t column, QString& text) const override
    {
        text = row.GetColumnText(column);
    }
    void FormatListCell(const AssetRow& row, std::int32_t column, QString& text, const CurRate*) const override
    {
        text = row.GetListColumnText(column);
    }

private:
    // The search text of the row last asked (the firm field is 8-bit, the search wants wide text).
    mutable QString searchText_;
};

// The instrument filter and the second filter (tested against each settlement pair's currency)
// that the asset filter bar posts to its window; each text becomes a filter of mode 0.
struct FilterSelectionPair {
    FilterSelectionPair() = default;
    FilterSelectionPair(const QString& instrumentText, const QString& secondText)
        : instrument(instrumentText), second(secondText)
    {
    }
    FilterSelection instrument;
    FilterSelection second;
};

// Hands the pair to the asset page's list model, which copies both filters and opens again.
void PassFilterToModel(AssetPairListCache& model, const FilterSelectionPair& pair);

// Binary search over entries sorted by their `name` (code units): true when one has exactly that
// name. False for an empty range.
template <class It>
bool ContainsName(It first, It last, const QString& name)
{
    auto it = std::lower_bound(first, last, name, [](const auto& entry, const QString& n) { return entry.name.compare(n) < 0; });
    return it != last && it->name == name;
}
