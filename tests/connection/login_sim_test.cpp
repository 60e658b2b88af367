// The connection as a workstation meets it: the program's own connection module and callback
// against the simulator's router on loopback, with the shipped demo users and extra password.
//
// A scripted stand-in answers ".ds" here (it replaces the simulated Data Server for these tests):
// it records the text commands it receives, answers the local-mode login texts the way the trading
// system does, and announces the login name to a client when asked to.
#include "ConnectionTestSupport.h"

#include "Notifier.h"
#include "ProfileWriteGuard.h"
#include "Router.h"
#include "Service.h"
#include "Wait.h"
#include "WindowMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

using namespace conntest;
using vorna::sim::ServiceHost;
using vorna::sim::SimMessage;
using vorna::sim::SimOut;

namespace {

constexpr const char* kTrader = "BRKA@TRADER";
constexpr const char* kTraderPassword = "trader1";
constexpr const char* kExtra = "ZQH";

SimOut Event(std::uint16_t type, const std::string& text)
{
    SimOut m;
    m.msgClass = COMMSERV_CLASS_SYSTEM;
    m.type = type;
    m.body.assign(text.begin(), text.end());
    m.body.push_back(0);
    return m;
}

SimOut UserText(std::uint16_t type, const std::string& text, std::uint8_t cls = 0)
{
    SimOut m = Event(type, text);
    m.msgClass = cls;
    m.header = COMMSERV_HEADER_TEXT;
    return m;
}

// Value of "KEY=" in a blank-separated text.
std::string Field(const std::string& text, const std::string& key)
{
    auto pos = text.find(key + "=");
    if (pos == std::string::npos)
        return {};
    pos += key.size() + 1;
    return text.substr(pos, text.find(' ', pos) - pos);
}

class DsStandIn final : public vorna::sim::Service {
public:
    struct Received {
        std::string to;
        std::string sender;
        std::string text;
    };

    std::vector<std::string> Addresses() const override { return {".ds"}; }

    void OnMessage(ServiceHost& host, const SimMessage& m) override
    {
        if (m.msgClass != COMMSERV_CLASS_TEXT || m.type != 0)
            return;
        std::string text(m.body.begin(), std::find(m.body.begin(), m.body.end(), 0));
        {
            std::lock_guard lock(mutex_);
            received_.push_back({m.to, m.sender, text});
        }
        if (text.rfind("RELOGIN PWD=", 0) == 0) {
            bool ok = Field(text, "PWD") == kTraderPassword && Field(text, "EPWD") == kExtra &&
                      Field(text, "NAME") == kTrader;
            host.Post(".ds", m.sender,
                      ok ? Event(COMMSERV_EV_CONNECTED, "msgcurver=60 msgprevver=60")
                         : Event(COMMSERV_EV_LOGINFAILED, "Wrong user name or password"));
        } else if (text.rfind("RELOGIN NAME=", 0) == 0) {
            host.Post(".ds", m.sender, Event(COMMSERV_EV_CONNECTED, "msgcurver=60 msgprevver=60"));
        }
    }

    void OnClientLogin(ServiceHost& host, const std::string& address) override
    {
        std::lock_guard lock(mutex_);
        ++logins_;
        if (announceName_)
            host.Post(".ds", address, Event(COMMSERV_EV_NAME, address));
    }

    void AnnounceNames(bool on)
    {
        std::lock_guard lock(mutex_);
        announceName_ = on;
    }
    std::vector<Received> Texts()
    {
        std::lock_guard lock(mutex_);
        return received_;
    }
    // Logins the router accepted (it tells the services of each).
    int Logins()
    {
        std::lock_guard lock(mutex_);
        return logins_;
    }

private:
    std::mutex mutex_;
    int logins_ = 0;
    bool announceName_ = false;
    std::vector<Received> received_;
};

VORNA_SIM_SERVICE(DsStandIn)

using vornatest::WaitUntil;

QString Pane()
{
    QString text;
    CommConnection::UpdateStatus([&](const QString& t) { text = t; });
    return text;
}

class LoginSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WorkDir();
        // The stand-in goes last, so its ".ds" wins over the simulated Data Server's; the simulated
        // one is taken out meanwhile, as it would end every login's loading itself, which these
        // tests script.
        auto& registry = vorna::sim::ServiceRegistry();
        savedRegistry_ = registry;
        std::erase_if(registry, [](const vorna::sim::ServiceEntry& e) {
            return std::strcmp(e.name, "vorna::sim::DataServerService") == 0;
        });
        std::stable_partition(registry.begin(), registry.end(),
                              [](const vorna::sim::ServiceEntry& e) { return std::strcmp(e.name, "DsStandIn") != 0; });
        vorna::sim::SimConfig config;
        config.endpoint = "tcp://127.0.0.1:*";
        config.dataDir = std::string(VORNA_SOURCE_DIR) + "/sim/data";
        config.logToStderr = false;
        config.logSink = [this](const std::string& line) {
            std::lock_guard lock(logMutex_);
            routerLog_.push_back(line);
        };
        router_ = std::make_unique<vorna::sim::SimRouter>(config);
        ASSERT_TRUE(router_->Start()) << router_->LastError();
        ds_ = router_->Find<DsStandIn>(".ds");
        ASSERT_NE(ds_, nullptr);

        SetWindowTarget(&target_);
        SetConnectionUi(&ui_);
        LoginDialogState::Instance().Reset();
        target_.Open(kMain);
        target_.Open(kState);
        SetMainWindow(kMain);
        CommConnection::AddStateWindow(kState);
        CommConnection::AddCommandersWindow(kState);
    }

    void TearDown() override
    {
        CommConnection::RemoveStateWindow(kState);
        CommConnection::RemoveCommandersWindow(kState);
        CommServClose();
        if (router_)
            router_->Stop();
        SetMainWindow(0);
        SetWindowTarget(nullptr);
        SetConnectionUi(nullptr);
        vorna::sim::ServiceRegistry() = savedRegistry_;
    }

    // The workstation's configuration: this router, and the Data Server's configured address
    // deliberately not ".ds".
    void Configure(const std::string& user, const std::string& extra = kExtra)
    {
        WriteFile("QelGUI.ini", "[COMMSERV]\nEndpoint=" + router_->Endpoint() +
                                    "\nLinkTimeout=1500\nExtraPassword=" + extra + "\n[ROOT]\nDS=ROOT.dsconf\n");
        WriteFile("USER.ini", user);
    }

    // What a user sees start to finish in the normal mode, up to the end of loading.
    void LogInNormally()
    {
        Configure("[Login]\nName1=BRKA\nName3=TRADER\n");
        CommConnection::Start();
        ASSERT_EQ(CommConnection::Register(CommConnection::GetLoginName().toStdString()), 1);
        ASSERT_EQ(CommConnection::Login(CommConnection::GetLoginName().toStdString(), kTraderPassword), 1)
            << CommConnection::GetLastError();
        ASSERT_TRUE(WaitUntil([] { return CommConnection::IsConnected(); }));
        ASSERT_TRUE(router_->Post(".ds", kTrader, UserText(0x8702, "")));
        ASSERT_TRUE(WaitUntil([] { return CommConnection::IsLoggedIn(); }));
    }

    // How many lines of the router's log contain the text.
    int RouterLogged(const std::string& text)
    {
        std::lock_guard lock(logMutex_);
        return static_cast<int>(std::count_if(routerLog_.begin(), routerLog_.end(),
                                              [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }
    bool RouterHolds(const std::string& address)
    {
        const std::vector<std::string> clients = router_->Clients();
        return std::find(clients.begin(), clients.end(), address) != clients.end();
    }

    static constexpr WindowId kMain = 1;
    static constexpr WindowId kState = 2;
    static constexpr WindowId kDialog = 3;
    std::vector<vorna::sim::ServiceEntry> savedRegistry_;
    std::unique_ptr<vorna::sim::SimRouter> router_;
    DsStandIn* ds_ = nullptr;
    RecordingTarget target_;
    RecordingUi ui_;
    std::mutex logMutex_;
    std::vector<std::string> routerLog_;
};

TEST_F(LoginSimTest, NormalLoginGoesFromNotConnectedToConnectedToOnLine)
{
    Configure("[Login]\nName1=BRKA\nName3=TRADER\n");
    CommConnection::Start();
    ASSERT_EQ(CommConnection::Register(CommConnection::GetLoginName().toStdString()), 1);
    EXPECT_EQ(Pane(), QStringLiteral(" NOT CONNECTED"));

    ASSERT_EQ(CommConnection::Login(kTrader, kTraderPassword), 1) << CommConnection::GetLastError();
    ASSERT_TRUE(WaitUntil([] { return CommConnection::IsConnected(); }));
    EXPECT_TRUE(CommConnection::IsVersionDone());
    EXPECT_EQ(Pane(), QStringLiteral(" CONNECTED"));

    ASSERT_TRUE(router_->Post(".ds", kTrader, UserText(0x8702, "40")));
    ASSERT_TRUE(WaitUntil([&] {
        for (const Posted& p : target_.Take())
            if (p.message == UM_LOADPROGRESS && p.wparam == 40)
                return true;
        return false;
    }));
    EXPECT_EQ(Pane(), QStringLiteral(" CONNECTED")) << "progress is not the end of loading";

    ASSERT_TRUE(router_->Post(".ds", kTrader, UserText(0x8702, "")));
    ASSERT_TRUE(WaitUntil([] { return CommConnection::IsLoggedIn(); }));
    EXPECT_EQ(Pane(), QStringLiteral(" ON LINE"));
    EXPECT_EQ(ui_.warnings, 0);

    // The re-login command identifies again with the held name and no password.
    target_.Take();
    CommConnection::Relogin();
    ASSERT_TRUE(WaitUntil([&] {
        for (const Posted& p : target_.Take())
            if (p.window == kState && p.message == UM_LOGINOK)
                return true;
        return false;
    }));
    EXPECT_EQ(Pane(), QStringLiteral(" CONNECTED")) << "loading starts over";
}

TEST_F(LoginSimTest, BadPasswordFailsAndTheTextReachesTheDialog)
{
    Configure("[Login]\nName1=BRKA\nName3=TRADER\n");
    CommConnection::Start();
    ASSERT_EQ(CommConnection::Register(kTrader), 1);

    // Dialog closed: the text waits in the dialog's state for the next status update.
    EXPECT_EQ(CommConnection::Login(kTrader, "wrong"), 0);
    EXPECT_NE(CommConnection::GetLastError().find("Wrong user name or password"), std::string::npos);
    ASSERT_TRUE(WaitUntil([] { return LoginDialogState::Instance().loginRequested.load(); }));
    EXPECT_EQ(LoginDialogState::Instance().MessageText(), QStringLiteral("Wrong user name or password"));
    EXPECT_FALSE(CommConnection::IsConnected());

    // Dialog open: it is told at once.
    LoginDialogState::Instance().Reset();
    target_.Open(kDialog);
    LoginDialogState::Instance().window = kDialog;
    EXPECT_EQ(CommConnection::Login(kTrader, "wrong"), 0);
    bool told = WaitUntil([&] {
        for (const Posted& p : target_.Take())
            if (p.window == kDialog && p.message == UM_LOGINFAILED)
                return p.Text() == QStringLiteral("Wrong user name or password");
        return false;
    });
    EXPECT_TRUE(told);
    EXPECT_EQ(Pane(), QStringLiteral(" NOT CONNECTED"));
}

TEST_F(LoginSimTest, MissingExtraPasswordSettingRefusesBeforeAnythingIsSent)
{
    Configure("[Login]\nName1=BRKA\nName3=TRADER\n", "");
    CommConnection::Start();
    ASSERT_EQ(CommConnection::Register(kTrader), 1);
    EXPECT_EQ(CommConnection::Login(kTrader, kTraderPassword), 0);
    EXPECT_NE(CommConnection::GetLastError().find("ExtraPassword"), std::string::npos);
    EXPECT_TRUE(router_->Clients().empty());
}

TEST_F(LoginSimTest, LocalLoginGetsTheNameAndLogsInThroughTheDataServerTexts)
{
    Configure("[Login]\nLocalLogin=1\n");
    ds_->AnnounceNames(true);
    CommConnection::Start();
    ASSERT_EQ(CommConnection::Register(""), 1);

    // Another program on the machine holds the login: it logs this link in. (The router has no
    // machine-local login of its own, so the test does it on the program's session.)
    ASSERT_EQ(CommServIdentify(kTrader, kTraderPassword, kExtra), 1) << CommServGetLastError();
    ASSERT_TRUE(WaitUntil([] { return CommConnection::IsNameReceived(); }));
    EXPECT_EQ(CommConnection::GetName1(), QStringLiteral("BRKA"));
    EXPECT_EQ(CommConnection::GetName3(), QStringLiteral("TRADER"));

    ASSERT_EQ(CommConnection::Login(CommConnection::GetLoginName().toStdString(), kTraderPassword), 1);
    ASSERT_TRUE(WaitUntil([&] { return ds_->Texts().size() == 1 && CommConnection::IsConnected(); }));
    auto got = ds_->Texts();
    EXPECT_EQ(got[0].to, ".ds") << "the login goes to the literal address, not [ROOT] DS";
    EXPECT_EQ(got[0].sender, kTrader);
    EXPECT_EQ(got[0].text, "RELOGIN PWD=trader1 EPWD=ZQH NAME=BRKA@TRADER");
    EXPECT_EQ(Pane(), QStringLiteral(" CONNECTED"));

    // On the router's thread, so the Data Server cannot answer before the flag is looked at.
    router_->Run([](vorna::sim::ServiceHost&) {
        CommConnection::Relogin();
        EXPECT_FALSE(CommConnection::IsConnected());
    });
    ASSERT_TRUE(WaitUntil([&] { return ds_->Texts().size() == 2 && CommConnection::IsConnected(); }));
    got = ds_->Texts();
    EXPECT_EQ(got[1].to, ".DS") << "the re-login goes to the upper-case literal";
    EXPECT_EQ(got[1].text, "RELOGIN NAME=BRKA@TRADER");

    ASSERT_TRUE(router_->Post(".ds", kTrader, UserText(0x8702, "")));
    ASSERT_TRUE(WaitUntil([] { return CommConnection::IsLoggedIn(); }));
    EXPECT_EQ(Pane(), QStringLiteral(" ON LINE"));

    // Local mode keeps the names out of the profile.
    CommConnection::Stop();
    EXPECT_EQ(ReadFile("USER.ini").find("Name1"), std::string::npos);
}

TEST_F(LoginSimTest, LocalLoginWithWrongPasswordIsRefusedByTheDataServer)
{
    Configure("[Login]\nLocalLogin=1\n");
    ds_->AnnounceNames(true);
    CommConnection::Start();
    ASSERT_EQ(CommConnection::Register(""), 1);
    ASSERT_EQ(CommServIdentify(kTrader, kTraderPassword, kExtra), 1);
    ASSERT_TRUE(WaitUntil([] { return CommConnection::IsNameReceived(); }));

    ASSERT_EQ(CommConnection::Login(kTrader, "nope"), 1) << "the text was posted";
    ASSERT_TRUE(WaitUntil([] { return LoginDialogState::Instance().loginRequested.load(); }));
    EXPECT_EQ(LoginDialogState::Instance().MessageText(), QStringLiteral("Wrong user name or password"));
    EXPECT_FALSE(CommConnection::IsConnected());
    EXPECT_FALSE(CommConnection::IsNameReceived());
}

TEST_F(LoginSimTest, StoppedServerBringsTheLostConnectionPathAndAReloginRequest)
{
    LogInNormally();
    target_.Take();
    EXPECT_EQ(Pane(), QStringLiteral(" ON LINE"));

    router_->Stop();
    ASSERT_TRUE(WaitUntil([] { return !CommConnection::IsConnected(); }));
    EXPECT_FALSE(CommConnection::IsLoggedIn());
    ASSERT_TRUE(WaitUntil([&] {
        for (const Posted& p : target_.Take())
            if (p.window == kState && p.message == UM_LOGINWAIT)
                return true;
        return false;
    }));
    EXPECT_TRUE(LoginDialogState::Instance().loginRequested);

    EXPECT_EQ(Pane(), QStringLiteral(" NOT CONNECTED"));
    EXPECT_EQ(ui_.loginRuns, 1) << "the status update opens the login dialog";
    EXPECT_TRUE(ui_.reconnectSeen);

    // The server comes back: the link logs in again by itself and the state windows hear of it.
    ASSERT_TRUE(router_->Start()) << router_->LastError();
    ASSERT_TRUE(WaitUntil([] { return CommConnection::IsConnected(); }, 8000));
    EXPECT_EQ(Pane(), QStringLiteral(" CONNECTED"));
}

// The Data Server ends the login ("LOGINFAILED"); the user cancels the dialog that opens. Nothing
// logs in (the library would have taken the last good password no one typed): the name stays, the
// status line says the workstation is not connected. A login with the password then takes it
// again, and an earlier failure's text is not kept for a later dialog.
TEST_F(LoginSimTest, CancelAfterTheSystemEndedTheLoginKeepsTheNameWithoutALogin)
{
    LogInNormally();
    // The router tells the services of a login on its own way, after the client has its answer.
    ASSERT_TRUE(WaitUntil([&] { return ds_->Logins() == 1; })) << ds_->Logins();
    ASSERT_TRUE(router_->Post(".ds", kTrader, UserText(0xFFFE, "LOGINFAILED Session ended", COMMSERV_CLASS_TEXT)));
    // The library's thread drops the connection, then asks for the dialog: both are awaited, as the
    // status line's next tick would find them.
    ASSERT_TRUE(WaitUntil([] {
        return !CommConnection::IsConnected() && LoginDialogState::Instance().loginRequested.load();
    }));
    EXPECT_EQ(Pane(), QStringLiteral(" NOT CONNECTED"));
    EXPECT_EQ(ui_.loginRuns, 1) << "the status update opens the reconnecting dialog";

    // Cancel: the dialog's call with the empty password. The router still held the session, which
    // fed the lists under " NOT CONNECTED": it ends now.
    ASSERT_TRUE(RouterHolds(kTrader));
    ASSERT_EQ(CommConnection::Login(kTrader, ""), 1) << CommConnection::GetLastError();
    EXPECT_TRUE(WaitUntil([&] { return RouterLogged("BRKA@TRADER gone: logged out") == 1; }))
        << "the router still holds the cancelled session";
    EXPECT_FALSE(RouterHolds(kTrader));
    // The link comes back without the login; a question to the router comes back after anything
    // sent before it was handled.
    ASSERT_TRUE(WaitUntil([] { return CommServDefaultSession().IsLinkUp(); }));
    CommServGroupContainsUser("Commanders", kTrader);
    EXPECT_EQ(ds_->Logins(), 1) << "a cancelled dialog logged in";
    EXPECT_EQ(RouterLogged("login of BRKA@TRADER accepted"), 1);
    EXPECT_FALSE(CommConnection::IsConnected());
    EXPECT_FALSE(CommConnection::IsLoggedIn());
    EXPECT_EQ(Pane(), QStringLiteral(" NOT CONNECTED"));
    EXPECT_EQ(CommConnection::GetLoginName(), QString::fromLatin1(kTrader));

    // A failure kept while the dialog was closed, then a login with the password: the login takes,
    // the kept text goes, and the end of loading puts the workstation on line.
    LoginDialogState::Instance().RequestDialog(QStringLiteral("Session ended"));
    ASSERT_EQ(CommConnection::Login(kTrader, kTraderPassword), 1) << CommConnection::GetLastError();
    ASSERT_TRUE(WaitUntil([] { return CommConnection::IsConnected(); }));
    EXPECT_TRUE(WaitUntil([&] { return ds_->Logins() == 2; })) << ds_->Logins();
    EXPECT_TRUE(LoginDialogState::Instance().MessageText().isEmpty());
    EXPECT_FALSE(LoginDialogState::Instance().loginRequested);
    ASSERT_TRUE(router_->Post(".ds", kTrader, UserText(0x8702, "")));
    ASSERT_TRUE(WaitUntil([] { return CommConnection::IsLoggedIn(); }));
    EXPECT_EQ(Pane(), QStringLiteral(" ON LINE"));
}

// The link is lost and the "Reconnecting..." dialog tells that the server cannot be reached; the
// user cancels it. When the server is back, the library does not log in with the password it held:
// the workstation stays " NOT CONNECTED" until the user logs in with a password.
TEST_F(LoginSimTest, CancelAfterALostLinkLogsInNoMoreWhenTheServerIsBack)
{
    LogInNormally();
    ASSERT_EQ(RouterLogged("login of BRKA@TRADER accepted"), 1);
    router_->Stop();
    ASSERT_TRUE(WaitUntil([] {
        return !CommConnection::IsConnected() && LoginDialogState::Instance().loginRequested.load();
    }));
    EXPECT_EQ(Pane(), QStringLiteral(" NOT CONNECTED"));
    EXPECT_TRUE(ui_.reconnectSeen) << "no \"Reconnecting...\" dialog";
    // The library gives up reaching the router: the dialog's message line says so.
    ASSERT_TRUE(WaitUntil([] { return LoginDialogState::Instance().MessageText().startsWith(QStringLiteral("CONNECTFAILED")); }, 8000))
        << LoginDialogState::Instance().MessageText().toStdString();

    // Cancel.
    ASSERT_EQ(CommConnection::Login(kTrader, ""), 1) << CommConnection::GetLastError();
    EXPECT_EQ(Pane(), QStringLiteral(" NOT CONNECTED"));

    // The server is back: the link comes up, and a question to the router comes back after the
    // login the library would send at once on the new link.
    ASSERT_TRUE(router_->Start()) << router_->LastError();
    ds_ = router_->Find<DsStandIn>(".ds");
    ASSERT_TRUE(WaitUntil([] { return CommServDefaultSession().IsLinkUp(); }, 8000));
    CommServGroupContainsUser("Commanders", kTrader);
    EXPECT_EQ(RouterLogged("login of BRKA@TRADER accepted"), 1) << "the cancelled login was taken again";
    EXPECT_FALSE(RouterHolds(kTrader));
    EXPECT_EQ(ds_->Logins(), 0);
    EXPECT_FALSE(CommConnection::IsConnected());
    EXPECT_EQ(Pane(), QStringLiteral(" NOT CONNECTED"));

    // A login with the password (File > Connect) takes it again.
    ASSERT_EQ(CommConnection::Login(kTrader, kTraderPassword), 1) << CommConnection::GetLastError();
    ASSERT_TRUE(WaitUntil([] { return CommConnection::IsConnected(); }));
    EXPECT_EQ(RouterLogged("login of BRKA@TRADER accepted"), 2);
    EXPECT_EQ(Pane(), QStringLiteral(" CONNECTED"));
}

TEST_F(LoginSimTest, ServerTimeOffsetIsSavedAndRestoredByTheNextStart)
{
    LocalTimeSource old = SetLocalTimeSource([] { return LocalDateTime{2025, 6, 2, 10, 0, 0, 0}; });
    LogInNormally();
    SimOut time;
    time.header = COMMSERV_HEADER_TEXT;
    time.type = 0x8324;
    time.body = {0xE9, 0x07, 6, 2, 10, 0, 5}; // 2025/06/02 10:00:05
    ASSERT_TRUE(router_->Post(".ds", kTrader, time));
    ASSERT_TRUE(WaitUntil([] { return CommConnection::GetDelta() == 5; }));
    CommConnection::Stop();
    EXPECT_NE(ReadFile("USER.ini").find("Delta=5"), std::string::npos);
    EXPECT_FALSE(ProfileWriteGuard::Instance().IsFailed());

    // The next run knows the server's time before the server speaks.
    CommConnection::Start();
    EXPECT_EQ(CommConnection::GetDelta(), 5);
    EXPECT_EQ(theServerTime, (PackedTime{2025, 6, 2, 10, 0, 5, 0}));
    SetLocalTimeSource(old);
}

TEST_F(LoginSimTest, ExitAndAdministratorMessagesObeyOnlyTheOperators)
{
    LogInNormally();
    target_.Take();

    // Two other users on line: a trader and an operator.
    struct Peer {
        CommServSession session;
        std::string user;
    };
    auto connect = [&](Peer& peer, const char* user, const char* password) {
        CommServSettings settings;
        settings.endpoint = router_->Endpoint();
        ASSERT_TRUE(peer.session.Open(settings));
        ASSERT_EQ(peer.session.Identify(user, password, kExtra), 1) << CommServGetLastError();
        peer.user = user;
    };
    Peer trader, admin;
    connect(trader, "BRKB@TRADER", "trader2");
    connect(admin, "ROOT@ADMIN", "admin1");
    auto sendFrom = [&](Peer& peer, std::uint8_t cls, std::uint16_t type, const char* text) {
        CommServMsg m{};
        CommServConstructMsg(&m);
        m.msgClass = cls;
        m.type = type;
        m.header = COMMSERV_HEADER_TEXT;
        CommServSetMsgToAddress(&m, kTrader);
        CommServMsgCompose(&m, "c", text);
        EXPECT_EQ(peer.session.PostMsg(&m), 1);
        CommServDestructMsg(&m);
        // A round trip through the router: what was posted before has been routed on.
        peer.session.GroupContainsUser("Commanders", peer.user.c_str());
    };
    // What the messages sent here may lead to; the load's own progress notices may still come in.
    std::vector<unsigned> got;
    auto waitFor = [&](unsigned message) {
        return WaitUntil([&] {
            for (const Posted& p : target_.Take())
                if (p.message == UM_EXIT || p.message == UM_ADMINMESSAGE)
                    got.push_back(p.message);
            return std::count(got.begin(), got.end(), message) > 0;
        });
    };

    // A trader's "exit" and hot-line message are dropped; the operator's message, which the
    // workstation receives after them, is the first thing that arrives.
    sendFrom(trader, COMMSERV_CLASS_TEXT, 0, "exit");
    sendFrom(trader, 0, 0x530, "halt trading");
    sendFrom(admin, 0, 0x530, "halt trading");
    ASSERT_TRUE(waitFor(UM_ADMINMESSAGE));
    EXPECT_EQ(got, (std::vector<unsigned>{UM_ADMINMESSAGE}));

    sendFrom(admin, COMMSERV_CLASS_TEXT, 0, "EXIT");
    EXPECT_TRUE(waitFor(UM_EXIT));
}

} // namespace

namespace {

TEST_F(LoginSimTest, NameRequestIsAnsweredWithBothParts)
{
    LogInNormally();
    CommServSession peer;
    CommServSettings settings;
    settings.endpoint = router_->Endpoint();
    ASSERT_TRUE(peer.Open(settings));
    std::mutex mutex;
    std::vector<std::string> answer;
    peer.RegisterCallback("peer", CommServCallbackFn([&](CommServMsg* m, CommServMsg*) -> std::uint32_t {
        const char *a = nullptr, *b = nullptr, *c = nullptr;
        if (m && m->type == 0x502 && CommServMsgParse(m, "ccc", &a, &b, &c)) {
            std::lock_guard lock(mutex);
            answer = {m->address, a, b, c};
        }
        return COMMSERV_RC_HANDLED;
    }));
    ASSERT_EQ(peer.Identify("ROOT@OPER", "oper1", kExtra), 1);
    CommServMsg ask{};
    CommServConstructMsg(&ask);
    ask.type = 0x501;
    ask.header = COMMSERV_HEADER_TEXT;
    CommServSetMsgToAddress(&ask, kTrader);
    EXPECT_EQ(peer.PostMsg(&ask), 1);
    CommServDestructMsg(&ask);
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(mutex);
        return !answer.empty();
    }));
    EXPECT_EQ(answer, (std::vector<std::string>{kTrader, "BRKA", "TRADER", ""}));
    peer.Close();
}

class RecordingNotifier final : public Notifier {
public:
    BoxAnswer MessageBox(const std::u16string& text, const std::u16string&,
                         BoxButtons, BoxIcon, std::optional<BoxAnswer>) override
    {
        texts.push_back(text);
        return BoxAnswer::Ok;
    }
    std::vector<std::u16string> texts;
};

TEST_F(LoginSimTest, FailedIdentificationAtStartShowsTheLibrarysText)
{
    Configure("[Login]\nName1=BRKA\nName3=TRADER\n");
    CommConnection::Start();
    RecordingNotifier notifier;
    SetNotifier(&notifier);
    std::string tooLong(300, 'x');
    EXPECT_EQ(CommConnection::Register(tooLong), 0);
    SetNotifier(nullptr);
    ASSERT_EQ(notifier.texts.size(), 1u);
    EXPECT_FALSE(notifier.texts[0].empty());
}

} // namespace
