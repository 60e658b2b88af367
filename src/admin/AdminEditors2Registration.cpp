// The News and Workstation pages in the lower tab strip, registered by their class names in the
// strip's title table.
#include "NewsEditor.h"
#include "TabLoWnd.h"
#include "TabPages.h"
#include "WksEditor.h"

void RegisterAdminEditorPages2()
{
    RegisterLowerTabPagesByClass({
        {"CNewsAdminDlg", &MakeCreatedPage<CNewsAdminDlg>},
        {"CWksAdminDlg", &MakeCreatedPage<CWksAdminDlg>},
    });
}
