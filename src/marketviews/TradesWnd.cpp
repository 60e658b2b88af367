/*
 * Binds the shared list window to a filtered trade cache, taking only the instrument from a drop
 * and passing each selection record on to the cache.
 */
#include "TradesWnd.h"

#include "ColumnSets.h"
#include "MarketMinder.h"
#include "TradeCaches.h"

CTradesWnd::CTradesWnd(DSConnectionManager* manager)
    : TradeListWindow(TradeListKind::Trades, new TradesColumnSet, new FilteredTradeCache(false, ManagerOf(manager)))
{
    HandleMessage(UM_NOTIFY, [](FeMessage&) -> std::intptr_t { return 0; });
    SetViewRate(ReadRateEntry());
}

// Must come before the base destructor, as insert notices call the IsModelReady override below.
CTradesWnd::~CTradesWnd() { LeaveListeners(); }

FilteredTradeCache* CTradesWnd::TradeModel() const { return static_cast<FilteredTradeCache*>(Model()); }

const DropAcceptEntry* CTradesWnd::GetAcceptTable() { return vorna::detail::MarketDropAccepts(); }

int CTradesWnd::ConsumeData(CFEDataObject& data, int, int) { return FilterByDroppedInstrument(data); }

void CTradesWnd::SetModelFilter(const FilterSelection* selection, const ReportsFilterRecord*)
{
    // A null selection leaves the current filter as it is.
    if (selection) TradeModel()->SetFilter(*selection);
}

bool CTradesWnd::IsModelReady() { return TradeModel()->IsReady(); }
