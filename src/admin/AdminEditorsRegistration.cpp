// The administrator's editor pages in the lower tab strip, registered by their class names in the
// strip's title table.
#include "EditorForms.h"
#include "EditorPages.h"
#include "IssueEditor.h"
#include "MessageSender.h"
#include "TabLoWnd.h"
#include "TabPages.h"

#include <functional>
#include <memory>


namespace {

template <class Page>
CFECurDlg* MakePage(const LowerTabContext& context)
{
    auto page = std::make_unique<Page>();
    if (!page->CreatePage(context.strip)) return nullptr;
    return page.release();
}

} // namespace

void RegisterAdminEditorPages()
{
    RegisterEditorForms();
    const std::pair<const char*, LowerTabMaker> makers[] = {
        {"CRegAdminDlg", &MakePage<CRegAdminDlg>},
        {"CFirmAdminDlg", &MakePage<CFirmAdminDlg>},
        {"CEventAdminDlg", &MakePage<CEventAdminDlg>},
        {"CMessageAdminDlg", &MakePage<CMessageAdminDlg>},
        {"CIssueAdminDlg", &MakePage<CIssueAdminDlg>},
    };
    for (const LowerTabInfo& info : LowerTabTable()) {
        for (const auto& [dialogClass, maker] : makers) {
            if (info.dialogClass && QString::fromLatin1(info.dialogClass) == QLatin1String(dialogClass))
                RegisterLowerTabPage(info.title, maker);
        }
    }
}
