// The trade and repo report pages join the lower tab strip (kept apart from the pages so their tests
// need no strip).
#include "RepoReportDlg.h"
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
    RegisterLowerTabPage(QStringLiteral(" Repo Report "), [](const LowerTabContext& context) -> CFECurDlg* {
        auto* page = new CRepoReportDlg;
        page->setParent(context.strip, Qt::Widget);
        page->Create();
        return page;
    });
}
