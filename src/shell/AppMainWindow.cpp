#include "AppMainWindow.h"

#include "Application.h"
#include "AreaModules.h"
#include "ConfirmDlgs.h"
#include "CoreCommandsRevoke.h"
#include "MainFrame.h"
#include "MainPanes.h"
#include "OptionsSheet.h"
#include "RefTabs.h"

std::unique_ptr<FeFrame> NewAppMainWindow()
{
    // The windows of the tab strips register by title before the strips are built.
    static const bool registered = [] {
        RegisterRefTabWindows();
        RegisterRevokeAdminPage();
        RegisterAreaWindows();
        return true;
    }();
    (void)registered;
    auto frame = std::make_unique<CMainFrame>();
    // The first column's minders come from makers the market views register before this.
    frame->SetPane(0, MakeMainPane1());
    frame->SetPane(1, MakeMainPane2());
    frame->SetPane(2, MakeMainPane3());
    // Commands no window takes end at the application object.
    CMainFrame* main = frame.get();
    frame->SetApplicationRoute([main](unsigned id, CmdKind kind, CmdUI* ui) {
        if (id == ID_VIEW_OPTIONS) {
            if (kind == CmdKind::Execute)
                RunOptionsSheet(main, main->Status());
            return true;
        }
        CAdminApp* app = CAdminApp::Instance();
        return app && app->OnCmdMsg(id, kind, ui);
    });
    frame->SetExitQuestion([](QWidget* parent, bool& dontAsk) {
        CExitConfirmDlg dlg(parent);
        const bool ok = dlg.exec() == QDialog::Accepted;
        dontAsk = dlg.Check() != 0;
        return ok;
    });
    return frame;
}

bool LoadAppMainWindow(FeFrame& frame)
{
    auto* main = dynamic_cast<CMainFrame*>(&frame);
    return main && main->LoadFrame();
}
