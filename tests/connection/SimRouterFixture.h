#pragma once
// The program's connection module, callback and Data-Server client logged in as ROOT@ADMIN at a
// simulator's router in this process (its simulated Data Server serves the tables), and other
// users' connections that post to the program through the same router, which stamps their true
// sender.
#include "ConnectionTestSupport.h"

#include "DSCommServLink.h"
#include "Log.h"
#include "OnCommServMessage.h"
#include "Router.h"
#include "ScopedGlobals.h"
#include "Service.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace conntest {

inline constexpr const char* kSimExtra = "ZQH";
inline constexpr const char* kSimProgram = "ROOT@ADMIN";

// Another user's connection to the same router, which posts messages to the program.
class Peer {
public:
    bool LogIn(const std::string& endpoint, const char* user, const char* password)
    {
        CommServSettings settings;
        settings.endpoint = endpoint;
        settings.sendTimeoutMs = 10000;
        settings.linkTimeoutMs = 60000; // a flood may keep the router busy for a while
        user_ = user;
        return session_.Open(settings) && session_.Identify(user, password, kSimExtra) == 1;
    }
    // Posts a message of that class and type with a body built from field letters.
    void Post(std::uint8_t cls, std::uint16_t type, const char* letters = "", ...)
    {
        CommServMsg m{};
        CommServConstructMsg(&m);
        m.msgClass = cls;
        m.type = type;
        m.header = COMMSERV_HEADER_TEXT;
        CommServSetMsgToAddress(&m, kSimProgram);
        va_list args;
        va_start(args, letters);
        CommServMsgVCompose(&m, letters, args);
        va_end(args);
        EXPECT_EQ(session_.PostMsg(&m), 1);
        CommServDestructMsg(&m);
    }
    // A round trip through the router: what was posted before has been routed on.
    void Sync() { session_.GroupContainsUser("Commanders", user_.c_str()); }
    void Close() { session_.Close(); }

private:
    CommServSession session_;
    std::string user_;
};

class SimRouterTest : public ::testing::Test {
protected:
    static constexpr WindowId kMain = 1;
    static constexpr WindowId kProgress = 2;
    static constexpr WindowId kState = 3;

    // Starts the router and logs the program in. `commserv` adds lines to QelGUI.ini's [COMMSERV];
    // with `libraryLog` the messaging library's own log lines are kept beside the program's.
    void StartLoggedIn(const std::string& commserv = {}, bool libraryLog = false)
    {
        // What an earlier case of the process counted is written out of sight: each case counts
        // its own refusals.
        {
            vornatest::ScopedLogSink quiet([](std::u16string_view) {});
            FlushSenderRefusals(true);
        }
        WorkDir();
        // The connection tests' scripted ".ds" stands in for the Data Server elsewhere; here the
        // simulated one serves the tables.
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

        WriteFile("QelGUI.ini", "[COMMSERV]\nEndpoint=" + router_->Endpoint() + "\nExtraPassword=" + kSimExtra + "\n" +
                                    commserv + "[ROOT]\nDS=.ds\n");
        WriteFile("USER.ini", "[Login]\nName1=ROOT\nName3=ADMIN\n");
        CommConnection::Start();
        if (libraryLog)
            CommServDefaultSession().SetLogSink([this](const std::string& line) { Keep(line); });
        InstallDataServerClient();
        SetLogSink([this](std::u16string_view line) { Keep(std::string(line.begin(), line.end())); });
        ASSERT_EQ(CommConnection::Register(kSimProgram), 1);
        ASSERT_EQ(CommConnection::Login(kSimProgram, "admin1"), 1) << CommConnection::GetLastError();
        ASSERT_TRUE(vornatest::WaitUntil([] { return CommConnection::IsLoggedIn(); }));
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
        if (router_)
            vorna::sim::ServiceRegistry() = savedRegistry_;
    }

    std::vector<std::string> Log()
    {
        std::lock_guard lock(logMutex_);
        return log_;
    }
    std::vector<std::string> LinesWith(const std::string& part)
    {
        std::vector<std::string> out;
        for (std::string& l : Log())
            if (l.find(part) != std::string::npos)
                out.push_back(std::move(l));
        return out;
    }
    bool LogHas(const std::string& part) { return !LinesWith(part).empty(); }

    std::unique_ptr<vorna::sim::SimRouter> router_;
    RecordingTarget target_;
    RecordingUi ui_;

private:
    void Keep(std::string line)
    {
        std::lock_guard lock(logMutex_);
        log_.push_back(std::move(line));
    }

    std::vector<vorna::sim::ServiceEntry> savedRegistry_;
    std::mutex logMutex_;
    std::vector<std::string> log_;
};

} // namespace conntest
