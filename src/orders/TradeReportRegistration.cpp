// The trade report page joins the lower tab strip (kept apart from the page so the page's tests need
// no strip).
#include "TabLoWnd.h"
#include "TabPages.h"
#include "TradeReportDlg.h"

void RegisterTradeReportPages()
{
    RegisterLowerTabPage(QStringLiteral(" Trade Report "), [](const LowerTabContext& context) -> CFECurDlg* {
        auto* page = new CTradeDlg;
        page->setParent(context.strip, Qt::Widget);
        page->Create();
        return page;
    });
}
