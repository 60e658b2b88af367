/*
 * Sets the trade list window over an orders cache, passes each filter selection to that cache and
 * turns dropped data into an instrument filter.
 */
#include "OrdersWnd.h"

#include "ColumnSets.h"
#include "MarketMinder.h"
#include "OwnOrdersCache.h"

CAllQuotesWnd::CAllQuotesWnd(DSConnectionManager* manager)
    : TradeListWindow(TradeListKind::Orders, new OrdersColumnSet, new FilteredAllQuotesCache(ManagerOf(manager)))
{
    SetViewRate(ReadRateEntry());
}

// Leaves the listeners before the base class destructor starts.
CAllQuotesWnd::~CAllQuotesWnd() { LeaveListeners(); }

// The cast relies on the constructor having given the base a FilteredAllQuotesCache.
FilteredAllQuotesCache* CAllQuotesWnd::OrdersModel() const { return static_cast<FilteredAllQuotesCache*>(Model()); }

const DropAcceptEntry* CAllQuotesWnd::GetAcceptTable() { return vorna::detail::MarketDropAccepts(); }

int CAllQuotesWnd::ConsumeData(CFEDataObject& data, int, int) { return FilterByDroppedInstrument(data); }

void CAllQuotesWnd::SetModelFilter(const FilterSelection* selection, const ReportsFilterRecord*)
{
    if (selection) OrdersModel()->SetFilter(*selection);
}

bool CAllQuotesWnd::IsModelReady() { return OrdersModel()->IsReady(); }
