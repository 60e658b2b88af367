// The administrator's editor pages in the lower tab strip, registered by their class names in the
// strip's title table.
#include "EditorForms.h"
#include "EditorPages.h"
#include "IssueEditor.h"
#include "MessageSender.h"
#include "TabLoWnd.h"
#include "TabPages.h"

void RegisterAdminEditorPages()
{
    RegisterEditorForms();
    RegisterLowerTabPagesByClass({
        {"CRegAdminDlg", &MakeCreatedPage<CRegAdminDlg>},
        {"CFirmAdminDlg", &MakeCreatedPage<CFirmAdminDlg>},
        {"CEventAdminDlg", &MakeCreatedPage<CEventAdminDlg>},
        {"CMessageAdminDlg", &MakeCreatedPage<CMessageAdminDlg>},
        {"CIssueAdminDlg", &MakeCreatedPage<CIssueAdminDlg>},
    });
}
