// A trader floods the administrator's workstation with forged commands (server error texts, load
// progress, text commands, connection events) through the simulator's router, then an operator
// sends a real error text. The workstation asks the router about each sender once, not once a
// message: the router counts the group questions the workstation asked, the operator's box is
// shown, the trader's flood is dropped and told in the log with its full count, and the library
// never had to stop reading for it.
#include "ConnectionTestSupport.h"

#include "DSCommServLink.h"
#include "Log.h"
#include "Router.h"
#include "Service.h"
#include "Wait.h"
#include "WindowMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

using namespace conntest;
using vornatest::WaitUntil;

namespace {

constexpr const char* kExtra = "ZQH";
constexpr const char* kProgram = "ROOT@ADMIN";
constexpr WindowId kMain = 1;
constexpr WindowId kProgress = 2;
constexpr WindowId kState = 3;

// Another user's connection to the same router, which posts messages to the program.
class Peer {
public:
    bool LogIn(const std::string& endpoint, const char* user, const char* password)
    {
        CommServSettings settings;
        settings.endpoint = endpoint;
        settings.sendTimeoutMs = 10000;
        settings.linkTimeoutMs = 60000;
        return session_.Open(settings) && session_.Identify(user, password, kExtra) == 1;
    }
    void Post(std::uint8_t cls, std::uint16_t type, const char* text)
    {
        CommServMsg m{};
        CommServConstructMsg(&m);
        m.msgClass = cls;
        m.type = type;
        m.header = COMMSERV_HEADER_TEXT;
        CommServSetMsgToAddress(&m, kProgram);
        CommServMsgCompose(&m, "c", text);
        EXPECT_EQ(session_.PostMsg(&m), 1);
        CommServDestructMsg(&m);
    }
    void Close() { session_.Close(); }

private:
    CommServSession session_;
};

class ForgedFlood : public ::testing::Test {
protected:
    void SetUp() override
    {
        WorkDir();
        auto& registry = vorna::sim::ServiceRegistry();
        savedRegistry_ = registry;
        std::erase_if(registry, [](const vorna::sim::ServiceEntry& e) { return std::strcmp(e.name, "DsStandIn") == 0; });
        vorna::sim::SimConfig config;
        config.endpoint = "tcp://127.0.0.1:*";
        config.dataDir = std::string(VORNA_SOURCE_DIR) + "/sim/data";
        config.logToStderr = false;
        router_ = std::make_unique<vorna::sim::SimRouter>(config);
        ASSERT_TRUE(router_->Start()) << router_->LastError();

        SetWindowTarget(&target_);
        SetConnectionUi(&ui_);
        LoginDialogState::Instance().Reset();
        for (WindowId w : {kMain, kProgress, kState})
            target_.Open(w);
        SetMainWindow(kMain);
        SetStartupProgressDialog(kProgress);
        CommConnection::AddStateWindow(kState);

        WriteFile("QelGUI.ini", "[COMMSERV]\nEndpoint=" + router_->Endpoint() + "\nExtraPassword=" + kExtra +
                                    "\nLinkTimeout=60000\n[ROOT]\nDS=.ds\n");
        WriteFile("USER.ini", "[Login]\nName1=ROOT\nName3=ADMIN\n");
        CommConnection::Start();
        CommServDefaultSession().SetLogSink([this](const std::string& line) {
            std::lock_guard lock(logMutex_);
            log_.push_back(line);
        });
        InstallDataServerClient();
        SetLogSink([this](std::u16string_view line) {
            std::lock_guard lock(logMutex_);
            log_.emplace_back(line.begin(), line.end());
        });
        ASSERT_EQ(CommConnection::Register(kProgram), 1);
        ASSERT_EQ(CommConnection::Login(kProgram, "admin1"), 1) << CommConnection::GetLastError();
        ASSERT_TRUE(WaitUntil([] { return CommConnection::IsLoggedIn(); }));
        target_.Take();
    }

    void TearDown() override
    {
        SetLogSink({});
        CommConnection::RemoveStateWindow(kState);
        CommServClose();
        ShutdownDataServerClient();
        if (router_)
            router_->Stop();
        SetMainWindow(0);
        SetStartupProgressDialog(0);
        SetWindowTarget(nullptr);
        SetConnectionUi(nullptr);
        vorna::sim::ServiceRegistry() = savedRegistry_;
    }

    bool LogHas(const std::string& part)
    {
        std::lock_guard lock(logMutex_);
        return std::any_of(log_.begin(), log_.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }

    std::vector<std::string> LinesWith(const std::string& part)
    {
        std::lock_guard lock(logMutex_);
        std::vector<std::string> out;
        for (const auto& l : log_)
            if (l.find(part) != std::string::npos)
                out.push_back(l);
        return out;
    }

    std::vector<vorna::sim::ServiceEntry> savedRegistry_;
    std::unique_ptr<vorna::sim::SimRouter> router_;
    RecordingTarget target_;
    RecordingUi ui_;
    std::mutex logMutex_;
    std::vector<std::string> log_;
};

TEST_F(ForgedFlood, TheOperatorsBoxShowsAndNoGroupQuestionIsAskedPerForgedMessage)
{
    Peer trader, oper;
    ASSERT_TRUE(trader.LogIn(router_->Endpoint(), "BRKA@TRADER", "trader1")) << CommServGetLastError();
    ASSERT_TRUE(oper.LogIn(router_->Endpoint(), "ROOT@OPER", "oper1")) << CommServGetLastError();
    const std::uint64_t questionsBefore = router_->GroupQuestions(kProgram);

    constexpr int kForged = 20000;
    for (int i = 0; i < kForged; ++i) {
        trader.Post(0, 0x8700, "Trading halted. Call +7 495 000-00-00 at once");
        if (i % 100 == 0) {
            trader.Post(0, 0x8702, "");
            trader.Post(COMMSERV_CLASS_TEXT, 0, "exit");
            trader.Post(COMMSERV_CLASS_SYSTEM, COMMSERV_EV_DISCONNECTED, "");
        }
    }
    oper.Post(0, 0x8700, "Trading halted by the operator");

    std::vector<Posted> posts;
    ASSERT_TRUE(WaitUntil([&] {
        for (Posted& p : target_.Take())
            posts.push_back(std::move(p));
        return !posts.empty();
    }, 60000)) << "the operator's box never came";
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].window, kMain);
    EXPECT_EQ(posts[0].wparam, POST_SERVER_ERROR);
    EXPECT_EQ(posts[0].Text(), QStringLiteral("Trading halted by the operator"));

    // One question about each sender (the answers are kept): not one a forged message.
    EXPECT_LE(router_->GroupQuestions(kProgram) - questionsBefore, 2u);
    EXPECT_TRUE(CommConnection::IsLoggedIn());
    EXPECT_TRUE(CommConnection::IsConnected());
    ASSERT_TRUE(WaitUntil([&] { return LogHas("Dropped server error texts (0x8700): "); }, 60000));
    const auto lines = LinesWith("Dropped server error texts (0x8700): ");
    std::uint64_t dropped = 0;
    for (const auto& l : lines) {
        EXPECT_NE(l.find(" from \"BRKA@TRADER\" in "), std::string::npos) << l;
        dropped += std::strtoull(l.c_str() + std::strlen("Dropped server error texts (0x8700): "), nullptr, 10);
    }
    EXPECT_EQ(dropped, static_cast<std::uint64_t>(kForged));
    EXPECT_FALSE(LogHas("reading from the router waits")) << "the forged messages filled the library's queue";
    EXPECT_FALSE(LogHas("Trading halted. Call"));
    trader.Close();
    oper.Close();
}

} // namespace
