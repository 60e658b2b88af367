/*
 * Registers the market views as one area, whose window step fills the upper tab strip and then the
 * panes. Each tab listed here gets a maker that ignores its context and creates a new window when
 * called, so listing these tabs builds none of them.
 */
#include "MarketViewsArea.h"

#include "AggOrdersWnd.h"
#include "AreaModules.h"
#include "ChartWnd.h"
#include "MarketViewWnd.h"
#include "MinderRegistration.h"
#include "OrderBookGrid.h"
#include "OrdersWnd.h"
#include "ReportsWnd.h"
#include "TabPages.h"
#include "TradesWnd.h"

namespace {

void RegisterWindows()
{
    RegisterUpperTabWindow(QStringLiteral("  Orders  "), [](const UpperTabContext&) { return new CAllQuotesWnd; });
    RegisterUpperTabWindow(QStringLiteral("  Market View  "), [](const UpperTabContext&) { return new CMarketViewWnd; });
    RegisterUpperTabWindow(QStringLiteral("  Trades  "), [](const UpperTabContext&) { return new CTradesWnd; });
    RegisterUpperTabWindow(QStringLiteral("  Reports  "), [](const UpperTabContext&) { return new CReportsWnd; });
    RegisterOrderBookWindows();
    RegisterAggregatedOrdersWindow();
    RegisterMinderPanes();
    RegisterChartPane();
}

} // namespace

void RegisterMarketViewsArea()
{
    // The function is handed over as a pointer, not called here.
    RegisterAreaModule({"market views", RegisterWindows, nullptr, nullptr});
}
