// The program's start and end as a user meets them: the application object against the simulator's
// router in this process, with the real login dialog answered by a scripted user.
#include "ShellTestSupport.h"

#include "Application.h"
#include "ColorTable.h"
#include "CommConnection.h"
#include "CommServ.h"
#include "Controls.h"
#include "DSConnectionManager.h"
#include "DataServer.h"
#include "FeFrame.h"
#include "GlobalCaches.h"
#include "LoginDlg.h"
#include "Log.h"
#include "LoginState.h"
#include "Profile.h"
#include "ResourceIds.h"
#include "Router.h"
#include "SimDataDir.h"
#include "UiGuard.h"
#include "Wait.h"
#include "WindowMessages.h"
#include "XHandle.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <utility>

using namespace shelltest;

namespace {

TEST(AutoTestSwitch, OnlyAsTheLastThingOnTheLine)
{
    struct Case {
        const char* line;
        bool set;
    };
    const Case cases[] = {
        {"-AutoTest", true},       {"/autotest", true},         {"x -AUTOTEST", true},
        {"--AutoTest", true},      {"-AutoTest more", false},   {"AutoTest", false},
        {"-AutoTests", false},     {"", false},                 {"-Auto Test", false},
        {"-x /AutoTest", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseAutoTestSwitch(QString::fromLatin1(c.line)), c.set) << c.line;
}

// The program's log lines while alive.
class LogLines {
public:
    LogLines()
    {
        SetLogSink([this](std::u16string_view line) {
            std::lock_guard lock(mutex_);
            lines_ << QString::fromStdU16String(std::u16string(line));
        });
    }
    ~LogLines() { SetLogSink({}); }
    QStringList Lines()
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    QStringList lines_;
};

// The simulator with the demo's kind of user and a working folder whose QelGUI.ini points at it.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornatest::SimDataDirSpec spec;
        spec.prefix = "shell";
        spec.users = {{"TEST@ROOT", "pw", "-"}, {"FLOOD@TRADER", "pw", "-"}};
        spec.extra = "XP";
        dataDir = vornatest::MakeSimDataDir(spec);
        vorna::sim::SimConfig config;
        config.endpoint = "tcp://127.0.0.1:*";
        config.dataDir = dataDir.string();
        config.logToStderr = false;
        config.logSink = [this](const std::string& line) {
            std::lock_guard lock(routerLogMutex);
            routerLog.push_back(line);
        };
        router = std::make_unique<vorna::sim::SimRouter>(config);
        ASSERT_TRUE(router->Start()) << router->LastError();
        WriteConfig(QStringLiteral(VORNA_RESOURCE_FILE));
        LoginDialogState::Instance().Reset();
    }

    void TearDown() override
    {
        login.reset();
        app.reset();
        GlobalCaches::ClearHooks();
        LoginDialogState::Instance().Reset();
        unsetenv("QELExitEvent");
        unsetenv("QELMasterExitEvent");
        router.reset();
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }

    void WriteConfig(const QString& resourceFile)
    {
        // The profile cache knows a file by its inode, size and time: a rewrite in the same instant
        // on a reused inode must differ in size to be read again.
        static int writes = 0;
        const QString stamp = QStringLiteral("; %1\n").arg(QString(++writes, QLatin1Char('.')));
        work.Write(QStringLiteral("QelGUI.ini"),
                   (stamp + (QStringLiteral("[COMMSERV]\nEndpoint=%1\nSendTimeout=3000\nLOGFILE=%2\nExtraPassword=XP\n") +
                             commServExtra + QStringLiteral("[ROOT]\nDS=.ds\n[RESDLL]\nDLLNAME=%3\n"))
                       .arg(QString::fromStdString(router->Endpoint()), work.File(QStringLiteral("comm.log")),
                            resourceFile))
                       .toUtf8());
    }

    // A user who answers the login dialog: the names and the password, then OK (or Cancel).
    void AnswerLogin(const QString& password, bool cancelAfterFailure = false)
    {
        login = std::make_unique<QTimer>();
        login->setInterval(10);
        QObject::connect(login.get(), &QTimer::timeout, [this, password, cancelAfterFailure] {
            auto* dlg = dynamic_cast<CLoginDlg*>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            auto* ok = GetDlgItemAs<QPushButton>(dlg, LOGIN_CTRL_OK);
            const QString first = GetDlgItemAs<QLabel>(dlg, LOGIN_CTRL_STATUS)->text();
            if (!typed) {
                GetDlgItemAs<QLineEdit>(dlg, LOGIN_CTRL_NAME1)->setText(QStringLiteral("TEST"));
                GetDlgItemAs<QLineEdit>(dlg, LOGIN_CTRL_NAME3)->setText(QStringLiteral("ROOT"));
                GetDlgItemAs<QLineEdit>(dlg, LOGIN_CTRL_PASSWORD)->setText(password);
                typed = true;
                ok->click();
                return;
            }
            if (++ticks > 3000) {
                // The server never answered: give up instead of hanging the test.
                ADD_FAILURE() << "login not answered: " << first.toStdString() << " / "
                              << GetDlgItemAs<QLabel>(dlg, LOGIN_CTRL_MESSAGE)->text().toStdString();
                dlg->reject();
                return;
            }
            const QString second = GetDlgItemAs<QLabel>(dlg, LOGIN_CTRL_MESSAGE)->text();
            if (cancelAfterFailure && !second.isEmpty()) {
                failureLine1 = first;
                failureLine2 = GetDlgItemAs<QLabel>(dlg, LOGIN_CTRL_MESSAGE)->text();
                cancelled.start();
                dlg->reject();
            }
        });
        login->start();
    }

    // The program's messaging session is opened once per process, as in the program; ctest runs
    // every case in a process of its own. A case that starts the program after another did in the
    // same process (the whole binary run at once) runs again in a process of its own, and its result
    // there is this case's result. True when the case is to run here.
    static bool FirstStartInProcess()
    {
        static bool used = false;
        return !std::exchange(used, true);
    }
    static bool RunsHere()
    {
        if (FirstStartInProcess())
            return true;
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString name = QString::fromLatin1(info->test_suite_name()) + u'.' + QString::fromLatin1(info->name());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Descriptors handed to an earlier start mean nothing in the new process.
        environment.remove(QStringLiteral("QELMasterExitEvent"));
        environment.remove(QStringLiteral("QELExitEvent"));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--gtest_filter=") + name});
        const bool ended = child.waitForFinished(-1);
        const QByteArray output = child.readAll();
        EXPECT_TRUE(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
            << name.toStdString() << " in a process of its own:\n" << output.toStdString();
        EXPECT_TRUE(output.contains("[       OK ]")) << "the case did not run:\n" << output.toStdString();
        return false;
    }

    AppOptions FastOptions() const
    {
        AppOptions o;
        o.installFramework = false; // the test's own services stay
        o.loginPauseMs = 0;
        o.waitPollMs = 50;
        return o;
    }

    // A start that cannot reach the Data Server waits little for its caches.
    AppOptions ShortWaitOptions() const
    {
        AppOptions o = FastOptions();
        o.caches.currencyWaitMs = o.caches.baseCurrencyWaitMs = 50;
        o.caches.statIndicesWaitMs = o.caches.registryWaitMs = o.caches.settlPairWaitMs = 50;
        o.reWaitMs = 50;
        return o;
    }

    std::size_t Subscriptions() { return router->Find<vorna::sim::DataServerService>(".ds")->Data().SubscriptionCount(); }

    // How often the router logged a line that holds `part`.
    int RouterLogged(const std::string& part)
    {
        std::lock_guard lock(routerLogMutex);
        return static_cast<int>(std::count_if(routerLog.begin(), routerLog.end(),
                                              [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }

    QString StatusLine()
    {
        CmdUI status;
        app->OnCmdMsg(ID_INDICATOR_CONNECTION, CmdKind::Update, &status);
        return status.text;
    }

    std::mutex routerLogMutex;
    std::vector<std::string> routerLog;
    QString commServExtra; // more lines of [COMMSERV]
    TempWorkDir work;
    std::filesystem::path dataDir;
    std::unique_ptr<vorna::sim::SimRouter> router;
    std::unique_ptr<CAdminApp> app;
    std::unique_ptr<QTimer> login;
    bool typed = false;
    int ticks = 0;
    QString failureLine1;
    QString failureLine2;
    QElapsedTimer cancelled; // since the login dialog was cancelled
};

TEST_F(ApplicationTest, FullStartReachesTheMainWindowAndEndsInOrder)
{
    if (!RunsHere())
        return;
    RecordingNotifier boxes;
    int masterPipe[2];
    ASSERT_EQ(::pipe2(masterPipe, O_CLOEXEC | O_NONBLOCK), 0);
    int exitPipe[2];
    ASSERT_EQ(::pipe2(exitPipe, O_CLOEXEC), 0);
    setenv("QELMasterExitEvent", QByteArray::number(masterPipe[1], 16).constData(), 1);
    setenv("QELExitEvent", QByteArray::number(exitPipe[0], 16).constData(), 1);

    // In the middle of the exit order (after objects 1 to 24, 26 and 27 are gone): the messaging
    // link is still up and the closed caches' subscriptions are gone at the Data Server.
    bool linkUpAtMidExit = false;
    std::size_t subscriptionsAtStart = 0;
    std::size_t subscriptionsAtMidExit = 0;
    GlobalCaches::SetHook(25, [] {}, [&] {
        linkUpAtMidExit = CommServDefaultSession().IsLinkUp();
        vornatest::WaitUntil([&] { return Subscriptions() < subscriptionsAtStart; }, 5000);
        subscriptionsAtMidExit = Subscriptions();
    });

    AnswerLogin(QStringLiteral("pw"));
    app = std::make_unique<CAdminApp>(QStringList{QStringLiteral("vorna"), QStringLiteral("-AutoTest")}, FastOptions());
    ASSERT_TRUE(app->InitInstance()) << (boxes.Boxes().empty() ? "" : boxes.Boxes()[0].text.toStdString());
    EXPECT_TRUE(IsTestMode());
    EXPECT_TRUE(CommConnection::IsConnected());
    EXPECT_TRUE(CommConnection::IsLoggedIn());

    FeFrame* frame = app->MainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->windowTitle().endsWith(QStringLiteral(" - [TEST ROOT]"))) << frame->windowTitle().toStdString();
    EXPECT_EQ(GetMainWidget(), frame);

    // The application-wide caches are made and filled from the simulator's seed.
    ASSERT_NE(theCurrencyCache, nullptr);
    ASSERT_NE(theIssueCache, nullptr);
    ASSERT_NE(theFirmCache, nullptr);
    ASSERT_NE(theColorTable, nullptr);
    auto& data = router->Find<vorna::sim::DataServerService>(".ds")->Data();
    EXPECT_TRUE(PumpUntil([&] {
        return theIssueCache->GetRowCount() == static_cast<int>(data.RowCount("Issue")) &&
               theFirmCache->GetRowCount() == static_cast<int>(data.RowCount("Firm"));
    }));
    EXPECT_GT(theIssueCache->GetRowCount(), 0);
    EXPECT_GT(theCurrencyCache->GetRowCount(), 0);
    subscriptionsAtStart = Subscriptions();
    EXPECT_GT(subscriptionsAtStart, 10u);

    // A program exception in a command shows its box; the window is usable again afterwards.
    frame->HandleCommand(0x7F01, [] { throw XHandle(4, nullptr, 0, nullptr, 16); });
    int later = 0;
    frame->HandleCommand(0x7F02, [&later] { ++later; });
    frame->setEnabled(false);
    ASSERT_TRUE(PostFeMessage(frame->Id(), WM_COMMAND, 0x7F01));
    ASSERT_TRUE(PostFeMessage(frame->Id(), WM_COMMAND, 0x7F02));
    EXPECT_TRUE(PumpUntil([&] { return later == 1; }));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, LastChanceText(XHandle(4, nullptr, 0, nullptr, 16)));
    EXPECT_TRUE(boxes.Boxes()[0].text.startsWith(QStringLiteral("(XHandle):\n")));
    EXPECT_TRUE(boxes.Boxes()[0].text.endsWith(QStringLiteral("\nGeneric error.\nPlease contact the QEL Help desk\n")));
    EXPECT_TRUE(frame->isEnabled());

    // The connection pane's text comes from the application's update handler.
    CmdUI status;
    ASSERT_TRUE(app->OnCmdMsg(ID_INDICATOR_CONNECTION, CmdKind::Update, &status));
    EXPECT_EQ(status.text, QStringLiteral(" ON LINE"));

    // The starting program signals the exit descriptor: the window closes without asking.
    const std::uint64_t replacesBeforeExit = vorna::detail::ProfileReplaceCount();
    const char byte = 1;
    ASSERT_EQ(::write(exitPipe[1], &byte, 1), 1);
    EXPECT_TRUE(PumpUntil([&] { return !frame->isVisible(); }));

    const std::string client = router->Clients().empty() ? std::string() : router->Clients()[0];
    EXPECT_EQ(app->ExitInstance(), 0) << "ExitInstance after a start that never ran its loop";
    EXPECT_TRUE(linkUpAtMidExit);
    EXPECT_LT(subscriptionsAtMidExit, subscriptionsAtStart);
    EXPECT_EQ(theIssueCache, nullptr);
    EXPECT_EQ(theColorTable, nullptr);
    EXPECT_TRUE(vornatest::WaitUntil([&] { return router->Clients().empty(); }, 5000)) << client;

    // The master exit descriptor was signalled once, with the eight-byte count of an event.
    std::uint64_t count = 0;
    EXPECT_EQ(::read(masterPipe[0], &count, sizeof count), static_cast<ssize_t>(sizeof count));
    EXPECT_EQ(count, 1u);

    // The login name and the time offset are kept for the next start.
    ProfileFile profile(work.File(QStringLiteral("USER.ini")).toStdString());
    EXPECT_EQ(profile.GetString(u"Login", u"Name1"), u"TEST");
    EXPECT_EQ(profile.GetString(u"Login", u"Name3"), u"ROOT");
    EXPECT_TRUE(profile.GetString(u"Time", u"Delta", u"none") != u"none");
    // Everything the exit wrote (the windows' states, the login settings) was saved in one replace.
    EXPECT_EQ(vorna::detail::ProfileReplaceCount() - replacesBeforeExit, 1u);
    QFile file(work.File(QStringLiteral("USER.ini")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_TRUE(saved.contains("MainFrame=44,") && saved.contains("Name1=TEST")) << saved.toStdString();
    ::close(masterPipe[0]);
    ::close(exitPipe[1]);
}

TEST_F(ApplicationTest, WrongPasswordShowsTheRefusalAndCancelOpensTheWindowUnconnected)
{
    if (!RunsHere())
        return;
    RecordingNotifier boxes;
    LogLines log;
    AnswerLogin(QStringLiteral("wrong"), true);
    // The program's own pause and waits: unconnected, none of them is made.
    AppOptions options = FastOptions();
    // A pause far longer than any busy machine's delay: a main window that came after it made it.
    options.loginPauseMs = 20000;
    options.caches = GlobalCacheOptions{};
    options.reWaitMs = 30000;
    app = std::make_unique<CAdminApp>(QStringList{QStringLiteral("vorna")}, options);
    ASSERT_TRUE(app->InitInstance());
    ASSERT_TRUE(cancelled.isValid());
    EXPECT_LT(cancelled.elapsed(), 15000) << "the main window came after the login pause";
    EXPECT_FALSE(IsTestMode());

    // The refusal, in any of its three forms: the messaging servers' answer with their text on the
    // second line (a link notice after it may set the first line back to waiting), or the library's
    // refusal at once with its last error there.
    const bool answered = failureLine1 == QStringLiteral("Login Failed.  Try Again") ||
                          failureLine1 == QStringLiteral("Please Wait...");
    EXPECT_TRUE(answered || failureLine1 == QStringLiteral("Wrong login")) << failureLine1.toStdString();
    if (answered)
        EXPECT_EQ(failureLine2, QStringLiteral("Wrong user name or password"));
    else
        EXPECT_FALSE(failureLine2.trimmed().isEmpty());

    // Cancelled: the main window is up, not connected.
    ASSERT_NE(app->MainFrame(), nullptr);
    EXPECT_TRUE(app->MainFrame()->isVisible());
    EXPECT_FALSE(CommConnection::IsLoggedIn());
    CmdUI status;
    app->OnCmdMsg(ID_INDICATOR_CONNECTION, CmdKind::Update, &status);
    EXPECT_EQ(status.text, QStringLiteral(" NOT CONNECTED"));
    CmdUI connect;
    app->OnCmdMsg(ID_APP_CONNECT, CmdKind::Update, &connect);
    EXPECT_TRUE(connect.enabled);

    // The tables wait for a login: none is asked for, so the server refuses none.
    const QElapsedTimer idle = [] { QElapsedTimer t; t.start(); return t; }();
    while (idle.elapsed() < 1500) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    EXPECT_EQ(Subscriptions(), 0u);
    for (const QString& line : log.Lines())
        EXPECT_FALSE(line.contains(QStringLiteral("OnOpened")) || line.contains(QStringLiteral("not logged in")))
            << line.toStdString();

    // SIGTERM closes the program in order.
    std::raise(SIGTERM);
    EXPECT_TRUE(PumpUntil([&] { return !app->MainFrame()->isVisible(); }));
    EXPECT_EQ(app->ExitInstance(), 0);
    for (const Box& b : boxes.Boxes())
        ADD_FAILURE() << "unexpected box: " << b.text.toStdString();
}

TEST_F(ApplicationTest, ResourceLibraryOfAnotherVersionEndsTheStartWithItsBox)
{
    RecordingNotifier boxes;
    WriteConfig(QStringLiteral(FIXTURE_OTHER_VERSION_RCC));
    app = std::make_unique<CAdminApp>(QStringList{QStringLiteral("vorna")}, FastOptions());
    EXPECT_FALSE(app->InitInstance());
    EXPECT_EQ(app->MainFrame(), nullptr);
    EXPECT_NE(app->ExitInstance(), 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("Initialization error"));
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("Application version: " VORNA_PRODUCT_VERSION
                                                     "\nResource version: 3.2.0.15"));
    EXPECT_TRUE(router->Clients().empty()) << "no connection was opened";
}

TEST_F(ApplicationTest, MissingResourceLibraryEndsTheStartWithItsBox)
{
    RecordingNotifier boxes;
    WriteConfig(work.File(QStringLiteral("NoSuch.rcc")));
    app = std::make_unique<CAdminApp>(QStringList{QStringLiteral("vorna")}, FastOptions());
    EXPECT_FALSE(app->InitInstance());
    EXPECT_NE(app->ExitInstance(), 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, QStringLiteral("Initialization error"));
    // Without a readable library the box has only the program's line.
    EXPECT_EQ(boxes.Boxes()[0].text, QStringLiteral("Application version: " VORNA_PRODUCT_VERSION));
}

} // namespace

namespace {

TEST_F(ApplicationTest, SigtermWhileTheExitQuestionIsUpEndsTheProgramAndKeepsTheProfile)
{
    if (!RunsHere())
        return;
    RecordingNotifier boxes;
    AnswerLogin(QStringLiteral("pw"));
    app = std::make_unique<CAdminApp>(QStringList{QStringLiteral("vorna")}, FastOptions());
    ASSERT_TRUE(app->InitInstance());
    FeFrame* frame = app->MainFrame();
    ASSERT_NE(frame, nullptr);

    // The user chooses Exit; while the question waits for an answer, SIGTERM comes.
    bool questionSeen = false;
    QTimer signaller;
    signaller.setInterval(10);
    QObject::connect(&signaller, &QTimer::timeout, [&] {
        if (questionSeen || !qobject_cast<QDialog*>(QApplication::activeModalWidget())) return;
        questionSeen = true;
        std::raise(SIGTERM);
    });
    signaller.start();
    bool returned = false;
    QTimer::singleShot(0, [&] {
        frame->OnCmdMsg(ID_APP_EXIT, CmdKind::Execute, nullptr);
        returned = true; // the question's own loop has ended
    });
    EXPECT_TRUE(PumpUntil([&] { return returned && !frame->isVisible(); }, 10000))
        << "the program stayed up with the exit question open";
    EXPECT_TRUE(questionSeen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(app->ExitInstance(), 0);
    ProfileFile profile(work.File(QStringLiteral("USER.ini")).toStdString());
    EXPECT_EQ(profile.GetString(u"Login", u"Name1"), u"TEST");
}

} // namespace

namespace {

// What the user sees after the program lost its link while on line: the status line leaves ON
// LINE, the program logs in again by itself (the router logs the login) and asks for its tables
// again, comes back ON LINE when the server's loading ends (held by the server meanwhile, so the
// state in between stays on the screen), no dialog is left open, and File > Relogin works.
class LinkLossTest : public ApplicationTest {
protected:
    void StartOnLine()
    {
        AnswerLogin(QStringLiteral("pw"));
        app = std::make_unique<CAdminApp>(QStringList{QStringLiteral("vorna"), QStringLiteral("-AutoTest")}, FastOptions());
        ASSERT_TRUE(app->InitInstance()) << (boxes.Boxes().empty() ? "" : boxes.Boxes()[0].text.toStdString());
        ASSERT_TRUE(PumpUntil([&] { return StatusLine() == QStringLiteral(" ON LINE"); }, 30000))
            << StatusLine().toStdString();
        ASSERT_EQ(RouterLogged("login of TEST@ROOT accepted"), 1);
        login.reset();
        ds = router->Find<vorna::sim::DataServerService>(".ds");
        ASSERT_NE(ds, nullptr);
        loginsTaken = TheDSConnectionManager().LoginsTaken();
        opens = ds->OpenCount();
        // The server holds the end of its loading after the next login.
        ds->HoldLoadingEnd(true);
    }

    void ExpectBackOnLineAndRelogin()
    {
        // A login dialog the program opens meanwhile ("Reconnecting...") is left to close itself.
        QStringList dialogs;
        QTimer watcher;
        watcher.setInterval(10);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (auto* dlg = dynamic_cast<CLoginDlg*>(QApplication::activeModalWidget()))
                if (dialogs.isEmpty() || dialogs.back() != dlg->windowTitle())
                    dialogs << dlg->windowTitle();
        });
        watcher.start();
        EXPECT_TRUE(PumpUntil([&] { return StatusLine() != QStringLiteral(" ON LINE"); }, 20000))
            << "still ON LINE after the link was lost";
        // Logged in again by itself: the router logs the login, the tables are asked for again.
        EXPECT_TRUE(PumpUntil([&] { return RouterLogged("login of TEST@ROOT accepted") == 2; }, 30000));
        EXPECT_TRUE(PumpUntil([&] { return TheDSConnectionManager().LoginsTaken() > loginsTaken && ds->OpenCount() > opens; },
                              30000));
        EXPECT_TRUE(PumpUntil([&] { return StatusLine() == QStringLiteral(" CONNECTED"); }, 30000))
            << StatusLine().toStdString();

        // The server's loading ends: ON LINE again, no dialog left open.
        ds->HoldLoadingEnd(false);
        vorna::sim::SimOut loaded;
        loaded.header = COMMSERV_HEADER_TEXT;
        loaded.type = 0x8702;
        loaded.body = {0};
        ASSERT_TRUE(router->Post(".ds", "TEST@ROOT", loaded));
        EXPECT_TRUE(PumpUntil([&] { return StatusLine() == QStringLiteral(" ON LINE"); }, 30000))
            << StatusLine().toStdString();
        EXPECT_TRUE(PumpUntil([] { return QApplication::activeModalWidget() == nullptr; }, 30000))
            << "a dialog stayed open: " << dialogs.join(u'|').toStdString();
        watcher.stop();

        // File > Relogin: the login dialog is answered, the router logs a third login, ON LINE again.
        CmdUI relogin;
        ASSERT_TRUE(app->OnCmdMsg(ID_APP_RELOGIN, CmdKind::Update, &relogin));
        EXPECT_TRUE(relogin.enabled);
        typed = false;
        ticks = 0;
        AnswerLogin(QStringLiteral("pw"));
        ASSERT_TRUE(app->OnCmdMsg(ID_APP_RELOGIN, CmdKind::Execute, nullptr));
        login.reset();
        EXPECT_TRUE(typed);
        EXPECT_TRUE(PumpUntil([&] { return RouterLogged("login of TEST@ROOT accepted") == 3; }, 30000));
        EXPECT_TRUE(PumpUntil([&] { return StatusLine() == QStringLiteral(" ON LINE"); }, 30000))
            << StatusLine().toStdString();
        for (const Box& b : boxes.Boxes())
            ADD_FAILURE() << "unexpected box: " << b.text.toStdString();

        std::raise(SIGTERM);
        EXPECT_TRUE(PumpUntil([&] { return !app->MainFrame()->isVisible(); }));
        EXPECT_EQ(app->ExitInstance(), 0);
    }

    RecordingNotifier boxes;
    vorna::sim::DataServerService* ds = nullptr;
    int loginsTaken = 0;
    std::size_t opens = 0;
};

// The router cuts the workstation while it is on line ("queue full" after a flood, or any broken
// link).
TEST_F(LinkLossTest, ACutWorkstationLeavesOnLineLogsInAgainAndReloginWorks)
{
    if (!RunsHere())
        return;
    ASSERT_NO_FATAL_FAILURE(StartOnLine());
    ASSERT_TRUE(router->CutClient("TEST@ROOT"));
    ExpectBackOnLineAndRelogin();
}

// The program's callback takes nothing (here: it waits for the Data-Server lock, which the test
// holds) while a peer floods the workstation past what the library keeps: reading waits past the
// pause limit of QelGUI.ini, the library gives the link up and logs in again before the callback
// goes on, and the callback hears of the lost link first.
TEST_F(LinkLossTest, AHeldCallbackGivesTheLinkUpAndTheProgramComesBackOnLine)
{
    if (!RunsHere())
        return;
    commServExtra = QStringLiteral("PauseLimit=1000\n");
    WriteConfig(QStringLiteral(VORNA_RESOURCE_FILE));
    ASSERT_NO_FATAL_FAILURE(StartOnLine());

    CommServSession flooder;
    CommServSettings settings;
    settings.endpoint = router->Endpoint();
    settings.sendTimeoutMs = 10000;
    settings.linkTimeoutMs = 60000;
    ASSERT_TRUE(flooder.Open(settings));
    ASSERT_EQ(flooder.Identify("FLOOD@TRADER", "pw", "XP"), 1);
    {
        // Held on this thread, which runs no events meanwhile.
        DSLockGuard hold(TheDSConnectionManager());
        const auto post = [&](std::uint16_t type, std::size_t size) {
            CommServMsg m{};
            CommServConstructMsg(&m);
            m.type = type;
            CommServSetMsgToAddress(&m, "TEST@ROOT");
            std::string body(size, 'q');
            CommServSetMsgBody(&m, body.data(), static_cast<std::uint32_t>(body.size()));
            const int r = flooder.PostMsg(&m);
            CommServDestructMsg(&m);
            return r;
        };
        ASSERT_EQ(post(DSMsg::LockMarker, 4), 1); // the callback waits for the lock here
        for (int i = 0; i < 24 * 1024; ++i) // 24 MB, past the library's 16 MB
            ASSERT_EQ(post(0x700, 1024), 1);
        EXPECT_TRUE(vornatest::WaitUntil([&] { return RouterLogged("login of TEST@ROOT accepted") == 2; }, 60000))
            << "the library did not log in again while the callback was held";
    }
    ExpectBackOnLineAndRelogin();
    flooder.Close();
}

} // namespace
