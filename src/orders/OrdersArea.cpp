#include "OrdersArea.h"

#include "AreaModules.h"
#include "AssetsRegistration.h"
#include "BuySellOptions.h"
#include "FilterPage.h"
#include "FilterStores.h"
#include "IssueSelectDlg.h"
#include "MarketMakingFilter.h"
#include "OrderDlg.h"
#include "QuickOrderDlg.h"
#include "QuoteDlg.h"
#include "TradeReportDlg.h"
#include "YieldRequest.h"

namespace {

void RegisterWindows()
{
    RegisterFilterPage();
    InstallIssueSelectDialog();
    RegisterMarketMakingPage();
    RegisterTradeReportPages();
    RegisterOrderDialogs();
    RegisterQuoteDialogs();
    RegisterOrderOptionPages();
    // The order books' quick orders open the quick-order dialog.
    InstallQuickOrderRunner();
    RegisterAssetAndAuctionWindows();
}

void Start()
{
    // The stores first: the market-making list and the order dialogs' pair lists read them.
    CreateFilterStores();
    CreateMarketMakingFilter();
    LoadYieldServiceAddress();
}

void Exit()
{
    DestroyMarketMakingFilter();
    DestroyFilterStores();
}

} // namespace

void RegisterOrdersArea()
{
    RegisterAreaModule({"order entry", RegisterWindows, Start, Exit});
}
