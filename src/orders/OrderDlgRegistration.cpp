// The buy and sell order pages join the lower tab strip (kept apart from the pages so their tests
// need no strip).
#include "OrderDlg.h"
#include "TabLoWnd.h"
#include "TabPages.h"

void RegisterOrderDialogs()
{
    RegisterLowerTabPage(QStringLiteral(" Buy Order  "), [](const LowerTabContext& context) -> CFECurDlg* {
        auto* page = new CStockBuyOrderDlg(context.showGateOrders ? 1 : 0);
        page->setParent(context.strip, Qt::Widget);
        page->Create();
        return page;
    });
    RegisterLowerTabPage(QStringLiteral(" Sell Order  "), [](const LowerTabContext& context) -> CFECurDlg* {
        auto* page = new CStockSellOrderDlg(context.showGateOrders ? 1 : 0);
        page->setParent(context.strip, Qt::Widget);
        page->Create();
        return page;
    });
}
