#include "AppMainWindow.h"

#include "Application.h"
#include "ConfirmDlgs.h"
#include "MainFrame.h"

std::unique_ptr<FeFrame> NewAppMainWindow()
{
    auto frame = std::make_unique<CMainFrame>();
    // Commands no window takes end at the application object.
    frame->SetApplicationRoute([](unsigned id, CmdKind kind, CmdUI* ui) {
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
