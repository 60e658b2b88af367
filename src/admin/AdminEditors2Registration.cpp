// The News and Workstation pages in the lower tab strip, registered by their class names in the
// strip's title table.
#include "NewsEditor.h"
#include "TabLoWnd.h"
#include "TabPages.h"
#include "WksEditor.h"

#include <memory>
#include <utility>

namespace {

template <class Page>
CFECurDlg* MakePage(const LowerTabContext& context)
{
    auto page = std::make_unique<Page>();
    if (!page->CreatePage(context.strip)) return nullptr;
    return page.release();
}

} // namespace

void RegisterAdminEditorPages2()
{
    const std::pair<const char*, LowerTabMaker> makers[] = {
        {"CNewsAdminDlg", &MakePage<CNewsAdminDlg>},
        {"CWksAdminDlg", &MakePage<CWksAdminDlg>},
    };
    for (const LowerTabInfo& info : LowerTabTable()) {
        for (const auto& [dialogClass, maker] : makers) {
            if (info.dialogClass && QString::fromLatin1(info.dialogClass) == QLatin1String(dialogClass))
                RegisterLowerTabPage(info.title, maker);
        }
    }
}
