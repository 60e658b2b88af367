#pragma once
// The simulator in this process on an ephemeral loopback port, one logged-in messaging session and
// a Data-Server client (connection manager, link, optional scheme) wired to it.
#include "ChannelRegistry.h"
#include "Clock.h"
#include "CommServ.h"
#include "DSCommServLink.h"
#include "DataServer.h"
#include "Router.h"
#include "SchemeWrapper.h"
#include "SimDataDir.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vornatest {

struct SimDsOptions {
    std::string dirPrefix = "simds";
    SimUser user;                    // the only user, logged in at start
    std::string extra = "XP";        // the router's extra password
    std::uint32_t pingMs = 20;
    std::uint32_t linkTimeoutMs = 0; // 0: the session's default
    // >= 0: the manager runs on `clock`, a fake clock starting there; < 0: the process clock.
    std::int64_t clockStartMs = -1;
    enum class Scheme { None, Made, Installed };
    // Made: `scheme` exists, not yet read; Installed: read at start and set on the manager.
    Scheme scheme = Scheme::None;
    std::size_t queueBytes = 0;       // the router's cap of one receiver's queue (0: its default)
    std::vector<SimUser> otherUsers;  // more users of the data folder, not logged in
};

class SimDsFixture : public ::testing::Test {
public:
    explicit SimDsFixture(SimDsOptions options = {})
        : options_(std::move(options)),
          clock(options_.clockStartMs < 0 ? 0 : options_.clockStartMs),
          manager(nullptr, options_.clockStartMs < 0 ? nullptr : &clock)
    {
    }

    void SetUp() override
    {
        SimDataDirSpec spec;
        spec.prefix = options_.dirPrefix;
        spec.users = {options_.user};
        spec.users.insert(spec.users.end(), options_.otherUsers.begin(), options_.otherUsers.end());
        spec.extra = options_.extra;
        dir = MakeSimDataDir(spec);
        vorna::sim::SimConfig config;
        config.endpoint = "tcp://127.0.0.1:*";
        config.dataDir = dir.string();
        config.logToStderr = false;
        if (options_.queueBytes) config.queueBytes = options_.queueBytes;
        router = std::make_unique<vorna::sim::SimRouter>(config);
        ASSERT_TRUE(router->Start()) << router->LastError();

        CommServSettings settings;
        settings.endpoint = router->Endpoint();
        settings.pingMs = options_.pingMs;
        if (options_.linkTimeoutMs) settings.linkTimeoutMs = options_.linkTimeoutMs;
        ASSERT_TRUE(session.Open(settings));
        ASSERT_TRUE(session.RegisterCallback("GUI3", [this](CommServMsg* m, CommServMsg* r) {
            manager.Dispatch(m, r);
            if (m) ChannelRegistry::Instance().Dispatch(m);
            return COMMSERV_RC_HANDLED;
        }));
        ASSERT_TRUE(session.Identify(options_.user.name.c_str(), options_.user.password.c_str(),
                                     options_.extra.c_str()));
        link = std::make_unique<DSCommServLink>(manager, &session);
        manager.SetLink(link.get());
        // The login's connected event reaches the callback after Identify returns; opened before it,
        // every subscription would be asked for again when it comes.
        WaitUntil([&] { return manager.LoginsTaken() > 0; }, 10000, 5);
        if (options_.scheme != SimDsOptions::Scheme::None) scheme = std::make_unique<SchemeWrapper>(manager);
        if (options_.scheme == SimDsOptions::Scheme::Installed) {
            ASSERT_TRUE(scheme->Open(true));
            manager.SetScheme(scheme.get()); // rows are checked against the scheme
        }
    }

    void TearDown() override
    {
        session.Close();
        manager.SetLink(nullptr);
        link.reset();
        router.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    vorna::sim::DataServer& Data() { return router->Find<vorna::sim::DataServerService>(".ds")->Data(); }

    // Waits (bounded) until pred holds; pred runs under the Data-Server lock.
    bool WaitFor(const std::function<bool()>& pred, int ms = 30000)
    {
        return WaitUntil([&] {
            DSLockGuard lock(manager);
            return pred();
        }, ms);
    }

    // Waits until the simulator sees this many subscriptions.
    bool WaitSubscriptions(std::size_t n, int ms = 30000)
    {
        return WaitUntil([&] { return Data().SubscriptionCount() == n; }, ms, 5);
    }

private:
    SimDsOptions options_;

public:
    std::filesystem::path dir;
    std::unique_ptr<vorna::sim::SimRouter> router;
    FakeClock clock;
    DSConnectionManager manager;
    CommServSession session;
    std::unique_ptr<DSCommServLink> link;
    std::unique_ptr<SchemeWrapper> scheme;
};

} // namespace vornatest
