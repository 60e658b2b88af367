#include "AppMainWindow.h"

#include "Application.h"
#include "ClearingWarning.h"
#include "CommConnection.h"
#include "FeFrame.h"
#include "Menus.h"
#include "Notifier.h"
#include "ResourceIds.h"
#include "ResourceLibrary.h"

#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

namespace {

// The main window until the full frame is in place: the frame resource's menu and title, the
// connection state, the server's texts, and the close without asking.
class AppFrame final : public FeFrame {
public:
    AppFrame()
    {
        HandleMessage(UM_EXIT, [this](FeMessage&) -> std::intptr_t {
            close();
            return 0;
        });
        HandleMessage(UM_NOTIFY, [this](FeMessage& m) -> std::intptr_t {
            if (m.wparam == NOTIFY_SET_TITLE)
                SetTitle();
            return 0;
        });
        HandleMessage(UM_POSTOBJECT, [this](FeMessage& m) -> std::intptr_t {
            auto text = m.TakePayload<PayloadOf<QString>>();
            if (!text)
                return 0;
            if (m.wparam == POST_SERVER_ERROR)
                GetNotifier().MessageBox(text->value.toStdU16String(),
                                         QApplication::applicationName().toStdU16String(), BoxButtons::Ok,
                                         BoxIcon::Error);
            else if (m.wparam == POST_SERVER_STATUS)
                statusBar()->showMessage(text->value, 5000);
            return 0;
        });
        HandleMessage(UM_CLEARINGWARNING, [](FeMessage& m) -> std::intptr_t {
            OnClearingWarningPosted(std::move(m.payload));
            return 0;
        });
        HandleMessage(UM_LOADPROGRESS, [this](FeMessage&) -> std::intptr_t {
            RefreshStatus();
            return 0;
        });
    }

    bool Load()
    {
        if (!LoadMenuBar(menuBar(), IDR_MAINFRAME))
            return false;
        BindMenu(menuBar(), *this);
        setWindowIcon(LoadResIcon(IDR_MAINFRAME));
        connection_ = new QLabel(this);
        connection_->setMinimumWidth(140);
        statusBar()->addPermanentWidget(connection_);
        auto* body = new QLabel(this);
        body->setAlignment(Qt::AlignCenter);
        body->setText(QStringLiteral("Workstation ready."));
        setCentralWidget(body);
        SetTitle();
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { RefreshStatus(); });
        timer->start(2000);
        RefreshStatus();
        resize(1024, 700);
        show();
        return true;
    }

    bool OnCmdMsg(unsigned id, CmdKind kind, CmdUI* ui) override
    {
        if (FeFrame::OnCmdMsg(id, kind, ui))
            return true;
        CAdminApp* app = CAdminApp::Instance();
        return app && app->OnCmdMsg(id, kind, ui);
    }

private:
    void SetTitle()
    {
        QString title = LoadResString(IDS_MAINFRAME_TITLE).value_or(QApplication::applicationName());
        const QString n1 = CommConnection::GetName1();
        const QString n3 = CommConnection::GetName3();
        if (!n1.isEmpty() || !n3.isEmpty())
            title += QStringLiteral(" - [%1 %2]").arg(n1, n3);
        setWindowTitle(title);
    }

    void RefreshStatus()
    {
        CmdUI ui;
        ui.id = ID_INDICATOR_CONNECTION;
        if (CAdminApp* app = CAdminApp::Instance())
            app->OnCmdMsg(ID_INDICATOR_CONNECTION, CmdKind::Update, &ui);
        if (connection_ && ui.hasText)
            connection_->setText(ui.text);
    }

    QLabel* connection_ = nullptr;
};

} // namespace

std::unique_ptr<FeFrame> NewAppMainWindow() { return std::make_unique<AppFrame>(); }

bool LoadAppMainWindow(FeFrame& frame)
{
    auto* own = dynamic_cast<AppFrame*>(&frame);
    return own && own->Load();
}
