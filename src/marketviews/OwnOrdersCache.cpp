#include "OwnOrdersCache.h"

#include "OrderBookCache.h"

FilteredAllQuotesCache::FilteredAllQuotesCache(DSConnectionManager& manager) : AllQuotesFilterCache(manager) {}

FilteredAllQuotesCache::~FilteredAllQuotesCache() { Close(); }

int FilteredAllQuotesCache::GetRowCommand(std::int32_t index)
{
    if (!SelectRow(index)) return QuoteRowCommand::None;
    return QuoteRowCommandOf(*CurrentRow(), false);
}
