// The administration windows of the upper tab strip: the events and news tabs, and the hot line
// below the pages.
#include "EventsWnd.h"
#include "HotLineWnd.h"
#include "NewsWnd.h"
#include "TabPages.h"

void RegisterAdminWindows()
{
    RegisterUpperTabWindow(QStringLiteral("  Events  "), [](const UpperTabContext&) -> CFECurWnd* { return new CEventWnd; });
    RegisterUpperTabWindow(UpperTitles::News, [](const UpperTabContext&) -> CFECurWnd* { return new CNewsWnd; });
    SetHotLineMaker([] { return std::make_unique<HotLineWndHost>(); });
}
