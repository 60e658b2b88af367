/*
 * Gives the order list its text colours and row commands, both read from the row currently
 * selected in the base cache.
 */
#include "OwnOrdersCache.h"

#include "DataPorts.h"
#include "OrderBookCache.h"

FilteredAllQuotesCache::FilteredAllQuotesCache(DSConnectionManager& manager) : AllQuotesFilterCache(manager)
{
    FilteredAllQuotesCache::RefreshColors();
}

void FilteredAllQuotesCache::RefreshColors()
{
    AllQuotesFilterCache::RefreshColors();
    ColorSource& colors = GetColorSource();
    textColor_.store(colors.GetColor(CQuoteItem::ColorGroup, 5));
    stopColor_.store(colors.GetColor(CQuoteItem::ColorGroup, 36));
}

std::uint32_t FilteredAllQuotesCache::GetCellTextColor(std::int32_t)
{
    const AllQuotesRow* row = CurrentRow();
    if (!row) return 0;
    // The stop colour goes to rows whose catalyst is 0.
    return (row->catalyst == 0 ? stopColor_ : textColor_).load();
}

FilteredAllQuotesCache::~FilteredAllQuotesCache() { Close(); }

int FilteredAllQuotesCache::GetRowCommand(std::int32_t index)
{
    // Selection must succeed first, because CurrentRow is dereferenced below without a null test.
    if (!SelectRow(index)) return QuoteRowCommand::None;
    return QuoteRowCommandOf(*CurrentRow(), false);
}
