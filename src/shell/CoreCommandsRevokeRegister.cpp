// The revoke page joins the lower tab strip (kept apart from the page so the page's tests need no
// strip).
#include "CoreCommandsRevoke.h"

#include "TabLoWnd.h"
#include "TabPages.h"

void RegisterRevokeAdminPage()
{
    RegisterLowerTabPage(QStringLiteral(" Revoke  "), [](const LowerTabContext& context) -> CFECurDlg* {
        auto* page = new CRevokeAdminDlg;
        // The page builds its own controls: it becomes a part of the strip and is created.
        page->setParent(context.strip, Qt::Widget);
        page->Create();
        return page;
    });
}
