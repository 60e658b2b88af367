#pragma once
// The program's application object: the start-up sequence (profile, resource library, messaging
// connection, login, the wait for the Data Server, the application-wide caches, the main window),
// the message loop with its exception barrier, the exit signals and the orderly shutdown. It owns
// no window of its own; it needs a QApplication (FeApplication) made before it.
#include "FeWindow.h"
#include "GlobalCaches.h"
#include "ProfileWriteGuard.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class FeFrame;
class QSocketNotifier;

// Command ids the application object handles.
inline constexpr unsigned ID_APP_CONNECT = 1065;
inline constexpr unsigned ID_APP_RELOGIN = 1066;
inline constexpr unsigned ID_INDICATOR_CONNECTION = 1068;
inline constexpr unsigned ID_FILE_PRINT_SETUP = 57606;
inline constexpr unsigned ID_HELP_INDEX = 57666;
inline constexpr unsigned ID_HELP_USING = 57668;

// Help commands of CAdminApp::WinHelp.
inline constexpr unsigned HELP_CMD_INDEX = 3;
inline constexpr unsigned HELP_CMD_HELPONHELP = 4;

// The test flag: set when the command line ends with the switch "AutoTest" after "-" or "/".
bool IsTestMode();
void SetTestMode(bool on);
// Whether the command line (the arguments after the program, joined by blanks) carries the switch:
// from a "-" or "/", the whole rest of the line equals "AutoTest" without regard to case.
bool ParseAutoTestSwitch(const QString& commandLine);

// Settings of one run; the program uses the defaults, tests shorten the waits.
struct AppOptions {
    // Installs the framework's services (window target, boxes, clipboard, ports) at start and
    // removes them at the end. Tests that install their own services turn it off.
    bool installFramework = true;
    // The pause after the login dialog before the Data Server is asked for its scheme.
    int loginPauseMs = 2000;
    // The poll interval of the "Waiting for DS..." dialog.
    int waitPollMs = 1000;
    // The waits while the application-wide caches are made (the currency caches' 12000 and
    // 1000 ms among them), and the two waits for the currency caches around the loading of the
    // main window.
    GlobalCacheOptions caches;
    std::int32_t reWaitMs = 3000;
    // The start page of help on help: a page of the program's help.
    QString helpStartPage = QStringLiteral("using.html");
};

class CAdminApp {
public:
    // `arguments`: the program's arguments (the first is the program itself).
    explicit CAdminApp(QStringList arguments, AppOptions options = {});
    ~CAdminApp();
    CAdminApp(const CAdminApp&) = delete;
    CAdminApp& operator=(const CAdminApp&) = delete;

    // The one live application object, or null.
    static CAdminApp* Instance();

    // The start-up sequence; true when the main window is up. After false, call ExitInstance.
    bool InitInstance();
    // The message loop; an exception that reaches it is shown and the loop is entered again.
    int Run();
    // The orderly shutdown; deletes only what exists. Returns the program's exit code.
    int ExitInstance();
    // InitInstance, Run (when started) and ExitInstance.
    int Main();

    // The main window while it exists.
    FeFrame* MainFrame() const { return frame_.get(); }

    // The application's command handlers (the end of the main window's command route).
    bool OnCmdMsg(unsigned id, CmdKind kind, CmdUI* ui);
    void OnAppAbout();
    void OnConnect();
    void OnRelogin();
    void OnUpdateStatus(CmdUI& ui);
    // Opens help: HELP_CMD_INDEX the contents of the help, HELP_CMD_HELPONHELP its start page.
    void WinHelp(std::uintptr_t data, unsigned command);
    // Print Setup: the page and printer settings of the program's printer.
    void OnPrintSetup();

    // The help file: the working directory + "/vorna.chm".
    const QString& HelpFilePath() const { return helpPath_; }

    // The exit signal (inherited descriptor, SIGTERM or SIGINT) arrived: closes the main window
    // without asking (once), or ends a start-up dialog.
    void OnExitSignal();
    // Ends every modal dialog that runs (an exit signal ends the program whatever is open).
    static void EndModalDialogs();

private:
    bool StartUp();
    void StartExitWatch();
    void CloseExitWatch();
    void ReWaitCurrencies();
    // The profile writes of the exit, from the main window's close to the end of ExitInstance,
    // are saved together in one replace.
    void HoldProfileForExit();
    void SaveHeldProfile();

    QStringList arguments_;
    AppOptions options_;
    QString helpPath_;
    bool frameworkInstalled_ = false;
    bool connectionStarted_ = false;
    bool cachesCreated_ = false;
    bool resourcesLoaded_ = false;
    bool started_ = false;
    bool exitPosted_ = false;
    bool exitRequested_ = false;
    bool online_ = false; // the start-up login succeeded (the caches' waits are made only then)
    std::unique_ptr<FeFrame> frame_;
    int exitFd_ = -1;
    std::unique_ptr<QSocketNotifier> exitNotifier_;
    std::unique_ptr<QSocketNotifier> signalNotifier_;
    std::unique_ptr<ProfileWriteGuard::Batch> exitBatch_;
};

