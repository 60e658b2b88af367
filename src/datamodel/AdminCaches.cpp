/*
 * Sets up the asset list of all accounts, gives it its search text and passes the asset page's two
 * filters on to its model.
 */
#include "AdminCaches.h"

#include "AssetCaches.h"
#include "DSConnectionManager.h"
#include "SettlPairRow.h"

AssetAccountListCache::AssetAccountListCache(bool useSemaphores, bool open, DSConnectionManager& manager)
    : DSTableCache(useSemaphores, manager)
{
    AssetRow::LoadColors();
    SetKeyPrefix(&AssetRow::KeyPrefix);
    SetTraceSynchronized(true);
    if (open) Open(DSDataSource::Dynamic);
}

AssetAccountListCache::~AssetAccountListCache() { Close(); }

QStringView AssetAccountListCache::SearchText(const AssetRow& row) const
{
    // Searches run under the lock, one row at a time.
    searchText_ = FixedText(row.firm_name);
    // The returned view points into the member, so the next search call invalidates it.
    return searchText_;
}

void PassFilterToModel(AssetPairListCache& model, const FilterSelectionPair& pair)
{
    model.SetFilters(pair.instrument, pair.second);
}
