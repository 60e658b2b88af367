#include "Application.h"

#include "AboutDlg.h"
#include "AppMainWindow.h"
#include "AreaModules.h"
#include "ColorTable.h"
#include "CodePage.h"
#include "CommConnection.h"
#include "CommonHelpers.h"
#include "CommServ.h"
#include "ConfirmDlgs.h"
#include "ConnectionUi.h"
#include "CurWnd.h"
#include "DSCommServLink.h"
#include "DebugTrace.h"
#include "FeFrame.h"
#include "Framework.h"
#include "GlobalCaches.h"
#include "HelpViewer.h"
#include "ListPrint.h"
#include "LoginDlg.h"
#include "Notifier.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "ResourceIds.h"
#include "ResourceLibrary.h"
#include "SchemeWrapper.h"
#include "StartupDlgs.h"
#include "UiGuard.h"
#include "WindowMessages.h"
#include "XHandle.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_testMode{false};
CAdminApp* g_app = nullptr;
ShellConnectionUi g_connectionUi;
ShellClearingWarningUi g_clearingUi;

// SIGTERM and SIGINT reach the user-interface thread through this pair.
int g_signalPair[2] = {-1, -1};

extern "C" void OnTerminateSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    if (g_signalPair[1] >= 0) {
        [[maybe_unused]] auto n = ::write(g_signalPair[1], &byte, 1);
    }
    errno = saved;
}

void Drain(int fd)
{
    char buffer[64];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

// Wait cursor for the stretches of start-up without a dialog.
class WaitCursor {
public:
    void Begin()
    {
        if (!on_) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            on_ = true;
        }
    }
    void End()
    {
        if (on_) {
            QApplication::restoreOverrideCursor();
            on_ = false;
        }
    }
    ~WaitCursor() { End(); }

private:
    bool on_ = false;
};

// Ends the message loop once the main window has closed (its own exit path decides whether it
// closes). From the close on, the profile writes wait for the end of the exit (closing), unless the
// window stays (stayed).
class FrameCloseWatch final : public QObject {
public:
    FrameCloseWatch(QObject* parent, std::function<void()> closing, std::function<void()> stayed)
        : QObject(parent), closing_(std::move(closing)), stayed_(std::move(stayed))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            closing_();
            QPointer<QWidget> w = qobject_cast<QWidget*>(watched);
            QTimer::singleShot(0, this, [this, w] {
                if (!w || !w->isVisible())
                    QCoreApplication::quit();
                else
                    stayed_();
            });
        }
        return false;
    }

private:
    std::function<void()> closing_;
    std::function<void()> stayed_;
};

void ShowBox(const QString& text, const QString& caption)
{
    GetNotifier().MessageBox(text.toStdU16String(), caption.toStdU16String(), BoxButtons::Ok, BoxIcon::None);
}

} // namespace

bool IsTestMode() { return g_testMode.load(); }
void SetTestMode(bool on)
{
    g_testMode.store(on);
    SetFrameworkTestMode(on); // the working windows' test menu (1210) and list automation
}

bool ParseAutoTestSwitch(const QString& commandLine)
{
    for (qsizetype i = 0; i < commandLine.size(); ++i) {
        const QChar c = commandLine.at(i);
        if (c != QLatin1Char('-') && c != QLatin1Char('/'))
            continue;
        if (commandLine.mid(i + 1).compare(QLatin1String("AutoTest"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- the object

CAdminApp::CAdminApp(QStringList arguments, AppOptions options)
    : arguments_(std::move(arguments)), options_(std::move(options))
{
    g_app = this;
}

CAdminApp::~CAdminApp()
{
    CloseExitWatch();
    if (g_app == this)
        g_app = nullptr;
}

CAdminApp* CAdminApp::Instance() { return g_app; }

int CAdminApp::Main()
{
    int code = 1;
    if (InitInstance())
        code = Run();
    const int exitCode = ExitInstance();
    return started_ ? code : exitCode;
}

bool CAdminApp::InitInstance()
{
    try {
        started_ = StartUp();
        return started_;
    } catch (...) {
        ReportCurrentException();
        return false;
    }
}

bool CAdminApp::StartUp()
{
    if (options_.installFramework && !frameworkInstalled_) {
        InstallFramework();
        frameworkInstalled_ = true;
    }
    // SIGTERM and SIGINT close the program in order from here on.
    StartExitWatch();

    // The profile, and at once the test whether it can be written.
    SetAppProfilePath(QDir::current().filePath(QStringLiteral("USER.ini")).toStdString());
    ProfileWriteGuard::Instance();
    helpPath_ = QDir::current().filePath(QStringLiteral("vorna.chm"));

    if (!LoadResourceLibrary())
        return false;
    resourcesLoaded_ = true;

    WaitCursor cursor;
    cursor.Begin();

    SetTestMode(ParseAutoTestSwitch(arguments_.mid(1).join(QLatin1Char(' '))));

    // The connection: the shell's dialogs, the Data-Server client's hook before the callback is
    // registered, then the library.
    SetConnectionUi(&g_connectionUi);
    SetClearingWarningUi(&g_clearingUi);
    InstallDataServerClient();
    CommConnection::Start();
    connectionStarted_ = true;
    DebugTrace(u"Start-up: no starter window to close on this platform\n");

    if (!CommConnection::Register(WideToNarrow(CommConnection::GetLoginName().toStdU16String())))
        return false;

    bool loggedIn = false;
    if (!CommConnection::IsLocalLogin()) {
        cursor.End();
        loggedIn = CommConnection::ShowLoginDialog(1);
        cursor.Begin();
    }
    if (exitRequested_)
        return false;
    // A cancelled login opens the main window at once, unconnected: no server answers a session
    // that is not logged in, so there is nothing to pause or wait for.
    const bool connecting = loggedIn || CommConnection::IsLocalLogin();
    if (connecting && options_.loginPauseMs > 0) {
        // The pause after the login shows the start-up progress instead of a blank screen.
        cursor.End();
        QElapsedTimer paused;
        paused.start();
        const int pauseMs = options_.loginPauseMs;
        CStartupWaitDlg pause(nullptr, QStringLiteral("Starting..."), [paused, pauseMs] { return paused.elapsed() >= pauseMs; },
                              std::min(100, pauseMs));
        pause.exec();
        cursor.Begin();
        if (exitRequested_)
            return false;
    }

    // Without a login the Data Server answers nobody: a cancelled login opens the main window
    // unconnected instead of waiting for the scheme; the scheme is read after a later login.
    if (connecting && !TheSchemeWrapper().Open(false)) {
        cursor.End();
        CStartupWaitDlg wait(nullptr, QStringLiteral("Waiting for DS..."), [] { return TheSchemeWrapper().Open(false); },
                             options_.waitPollMs);
        if (wait.exec() != QDialog::Accepted || exitRequested_)
            return false;
        cursor.Begin();
    }

    if (CommConnection::IsLocalLogin()) {
        // The name comes from the server; the wait can be cancelled.
        if (!CommConnection::IsNameReceived()) {
            cursor.End();
            CStartupWaitDlg wait(nullptr, QStringLiteral("Waiting for the login name..."),
                                 [] { return CommConnection::IsNameReceived(); }, options_.waitPollMs);
            if (wait.exec() != QDialog::Accepted || exitRequested_)
                return false;
        }
        cursor.End();
        loggedIn = CommConnection::ShowLoginDialog(1);
        cursor.Begin();
    }

    {
        CStartupProgressDlg progress(nullptr, [] { return CommConnection::IsLoggedIn(); });
        SetStartupProgressDialog(progress.Id());
        if (loggedIn && !CommConnection::IsLoggedIn()) {
            cursor.End();
            const int r = progress.exec();
            SetStartupProgressDialog(0);
            if (r != QDialog::Accepted || exitRequested_)
                return false;
        }
        SetStartupProgressDialog(0);
    }
    cursor.Begin();

    // The application-wide objects; the colour table is ours to make (and to delete, later).
    GlobalCaches::SetHook(3, [] {
        if (!theColorTable)
            theColorTable = new CColorTable;
    }, [] {});
    cachesCreated_ = true;
    // Unconnected, the caches are made without waiting for their first rows: their open requests
    // wait, unsent, until a login succeeds (File > Connect).
    online_ = loggedIn;
    GlobalCacheOptions caches = options_.caches;
    if (!online_)
        caches.currencyWaitMs = caches.baseCurrencyWaitMs = caches.statIndicesWaitMs = caches.registryWaitMs =
            caches.settlPairWaitMs = 0;
    GlobalCaches::Create(caches);
    StartAreaModules();

    frame_ = NewAppMainWindow();
    if (!frame_)
        return false;
    SetMainWidget(frame_.get());
    SetMainWindow(frame_->Id());
    frame_->installEventFilter(
        new FrameCloseWatch(frame_.get(), [this] { HoldProfileForExit(); }, [this] { SaveHeldProfile(); }));

    ReWaitCurrencies();
    if (!LoadAppMainWindow(*frame_))
        return false;
    ReWaitCurrencies();

    if (!CommConnection::GetName1().isEmpty())
        SendFeMessage(frame_->Id(), UM_NOTIFY, NOTIFY_SET_TITLE, 0);
    if (CommConnection::IsLoggedIn())
        PostFeMessage(frame_->Id(), UM_LOADPROGRESS, 101, 1);
    GlobalCaches::CheckClearingWarnings();

    // The exit descriptor handed over by the starting program.
    exitFd_ = InheritedDescriptor("QELExitEvent");
    if (exitFd_ >= 0) {
        exitNotifier_ = std::make_unique<QSocketNotifier>(exitFd_, QSocketNotifier::Read);
        QObject::connect(exitNotifier_.get(), &QSocketNotifier::activated, [this] {
            exitNotifier_->setEnabled(false); // signalled for good: one close is enough
            OnExitSignal();
        });
    }
    if (exitRequested_)
        OnExitSignal();
    return true;
}

void CAdminApp::ReWaitCurrencies()
{
    if (!online_)
        return;
    if (theCurrencyCache)
        theCurrencyCache->WaitSynchronized(options_.reWaitMs);
    if (theBaseCurrencyCache)
        theBaseCurrencyCache->WaitSynchronized(options_.reWaitMs);
}

void CAdminApp::StartExitWatch()
{
    if (signalNotifier_)
        return;
    if (g_signalPair[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_signalPair) != 0) {
        g_signalPair[0] = g_signalPair[1] = -1;
        return;
    }
    signalNotifier_ = std::make_unique<QSocketNotifier>(g_signalPair[0], QSocketNotifier::Read);
    QObject::connect(signalNotifier_.get(), &QSocketNotifier::activated, [this] {
        Drain(g_signalPair[0]);
        OnExitSignal();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminateSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void CAdminApp::CloseExitWatch()
{
    if (signalNotifier_) {
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        signalNotifier_.reset();
    }
    exitNotifier_.reset();
    if (exitFd_ >= 0) {
        ::close(exitFd_);
        exitFd_ = -1;
    }
}

void CAdminApp::EndModalDialogs()
{
    // The innermost first; each ends its own loop once the stack unwinds to it.
    for (int guard = 0; guard < 64; ++guard) {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible()) break;
        dlg->done(QDialog::Rejected);
        dlg->hide();
    }
}

void CAdminApp::OnExitSignal()
{
    if (frame_) {
        // Posted once: the frame closes without asking when it gets to it.
        if (!exitPosted_) {
            exitPosted_ = true;
            PostFeMessage(frame_->Id(), UM_EXIT, 0, 0);
        }
        // Whatever dialog runs (the exit question too) ends now, or its loop would keep the
        // program alive after the frame has closed.
        EndModalDialogs();
        return;
    }
    // Still starting: end the dialog that runs; start-up then gives up.
    exitRequested_ = true;
    if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        dlg->reject();
}

// ---------------------------------------------------------------- loop

namespace {

std::atomic<bool> g_inMessageLoop{false};

// Qt ends the process with exit(1) from inside the loop when the X server goes away. Exit handlers
// would then destroy the process-wide caches while the messaging thread and the program's objects
// still live (a crash on the way out); the process ends at once instead, with that status.
void EndAtOnceFromTheLoop()
{
    if (!g_inMessageLoop.load()) return;
    std::fflush(nullptr);
    std::_Exit(1);
}

// Registered when the loop first runs, after the process-wide objects made during start-up: exit
// handlers run in the reverse order of registration, so this one comes before their destructors.
void WatchExitFromTheLoop()
{
    static const bool registered = std::atexit(EndAtOnceFromTheLoop) == 0;
    (void)registered;
}

struct InMessageLoop {
    InMessageLoop() { g_inMessageLoop = true; }
    ~InMessageLoop() { g_inMessageLoop = false; }
};

} // namespace

int CAdminApp::Run()
{
    QApplication::setQuitOnLastWindowClosed(false);
    if (!frame_ || !frame_->isVisible())
        return 0;
    WatchExitFromTheLoop();
    const InMessageLoop inLoop;
    for (;;) {
        try {
            return QApplication::exec();
        } catch (const XHandle& x) {
            ShowBox(LastChanceText(x), QApplication::applicationName());
            if (QWidget* w = GetMainWidget())
                w->setEnabled(true);
        } catch (const std::u16string& text) {
            ShowBox(QStringView(text).toString(), QApplication::applicationName());
        } catch (const QString& text) {
            ShowBox(text, QApplication::applicationName());
        }
    }
}

// ---------------------------------------------------------------- shutdown

void CAdminApp::HoldProfileForExit()
{
    if (!exitBatch_)
        exitBatch_ = std::make_unique<ProfileWriteGuard::Batch>(ProfileWriteGuard::Instance());
}

void CAdminApp::SaveHeldProfile() { exitBatch_.reset(); }

int CAdminApp::ExitInstance()
{
    // Everything the exit writes (the windows' states, the section maps, the login settings) is
    // saved once, below, instead of one replace of the whole profile per value.
    HoldProfileForExit();
    // The main window is gone before the objects it shows.
    if (frame_) {
        SetMainWindow(0);
        SetMainWidget(nullptr);
        frame_.reset();
    }
    CloseExitWatch();
    ExitAreaModules();

    ProfileWriteGuard::Instance().ReportAtExit();
    if (cachesCreated_) {
        GlobalCaches::Destroy();
        cachesCreated_ = false;
    }
    // The master exit descriptor tells the starting program that we are done.
    const int master = InheritedDescriptor("QELMasterExitEvent");
    if (master >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(master, &one, sizeof one);
        ::close(master);
    }
    if (connectionStarted_) {
        CommServClose();
        ShutdownDataServerClient();
    }
    delete theColorTable;
    theColorTable = nullptr;
    if (connectionStarted_) {
        CommConnection::Stop(); // saves the login name and the time offset
        connectionStarted_ = false;
    }
    SaveHeldProfile();
    ProfileWriteGuard::Instance().ReportAtExit(); // a failure of that save, unless reported already
    if (resourcesLoaded_) {
        FreeResourceLibrary();
        resourcesLoaded_ = false;
    }
    SetConnectionUi(nullptr);
    SetClearingWarningUi(nullptr);
    SetStartupProgressDialog(0);
    if (frameworkInstalled_) {
        UninstallFramework();
        frameworkInstalled_ = false;
    }
    return started_ ? 0 : 1;
}

// ---------------------------------------------------------------- commands

bool CAdminApp::OnCmdMsg(unsigned id, CmdKind kind, CmdUI* ui)
{
    switch (id) {
    case ID_APP_ABOUT:
        if (kind == CmdKind::Execute)
            OnAppAbout();
        return true;
    case ID_APP_CONNECT:
        if (kind == CmdKind::Execute)
            OnConnect();
        else if (kind == CmdKind::Update && ui)
            ui->Enable(!CommConnection::IsConnected());
        return true;
    case ID_APP_RELOGIN:
        if (kind == CmdKind::Execute)
            OnRelogin();
        else if (kind == CmdKind::Update && ui)
            ui->Enable(CommConnection::IsConnected());
        return true;
    case ID_INDICATOR_CONNECTION:
        if (kind == CmdKind::Update && ui)
            OnUpdateStatus(*ui);
        return kind != CmdKind::Execute;
    case ID_FILE_PRINT_SETUP:
        if (kind == CmdKind::Execute)
            OnPrintSetup();
        return true;
    case ID_HELP_INDEX:
    case ID_HELP_USING:
        if (kind == CmdKind::Execute)
            WinHelp(0, id == ID_HELP_INDEX ? HELP_CMD_INDEX : HELP_CMD_HELPONHELP);
        return true;
    default:
        return false;
    }
}

void CAdminApp::OnAppAbout()
{
    CAboutDlg dlg(GetMainWidget());
    dlg.exec();
}

void CAdminApp::OnConnect()
{
    if (CommConnection::ShowLoginDialog(1))
        TheSchemeWrapper().Open(false); // when start-up went on without a login
    GlobalCaches::CheckClearingWarnings();
}

void CAdminApp::OnRelogin()
{
    // The program keeps no password: outside local-login mode a re-login asks for it again in the
    // login dialog (an identification without one is refused and leaves the program off line).
    if (CommConnection::IsLocalLogin()) {
        CommConnection::Relogin();
        return;
    }
    // Taking the login again, the server lets go of the session's subscriptions: the Data-Server
    // client asks for every one again when the login is taken, whichever way it came.
    CommConnection::ShowLoginDialog(1);
    GlobalCaches::CheckClearingWarnings();
}

void CAdminApp::OnUpdateStatus(CmdUI& ui)
{
    CommConnection::UpdateStatus([&ui](const QString& text) { ui.SetText(text); });
}

void CAdminApp::WinHelp(std::uintptr_t, unsigned command)
{
    // The help is the program's own pages (the help window says "Help Error" for a missing one):
    // the index is their contents page, help on help the start page of the help.
    if (command == HELP_CMD_HELPONHELP)
        ShowHelpPage(options_.helpStartPage);
    else
        ShowHelpTopic(0);
}

void CAdminApp::OnPrintSetup()
{
    // The one printer every print of the program goes to: what is chosen here holds for the
    // prints that follow.
    QPageSetupDialog dlg(&ApplicationPrinter(), GetMainWidget());
    dlg.exec();
}
