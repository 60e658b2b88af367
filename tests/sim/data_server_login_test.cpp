// The simulated Data Server tells a client the end of its loading after every login, also the
// automatic one of a link that came back after the server restarted (no scheme is read again).
#include "CommServ.h"
#include "Router.h"
#include "SimDataDir.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr std::uint16_t kLoadProgress = 0x8702;

TEST(DataServerLogin, EveryLoginEndsWithTheEndOfLoadingAlsoAfterARestart)
{
    vornatest::SimDataDirSpec spec;
    spec.prefix = "vorna-dslogin";
    spec.users = {{"ROOT@ADMIN", "admin1", "Commanders"}};
    spec.extra = "ZQH";
    spec.hashRounds = 8;
    const std::filesystem::path dir = vornatest::MakeSimDataDir(spec);
    vorna::sim::SimConfig config;
    config.endpoint = "tcp://127.0.0.1:*";
    config.dataDir = dir.string();
    config.logToStderr = false;
    auto router = std::make_unique<vorna::sim::SimRouter>(config);
    ASSERT_TRUE(router->Start()) << router->LastError();

    std::atomic<int> loadsEnded{0};
    CommServSession session;
    CommServSettings s;
    s.endpoint = router->Endpoint();
    s.pingMs = 50;
    s.linkTimeoutMs = 300;
    ASSERT_TRUE(session.Open(s));
    ASSERT_TRUE(session.RegisterCallback("GUI3", CommServCallbackFn([&](CommServMsg* m, CommServMsg*) {
        if (m && m->type == kLoadProgress && m->bodyLength >= 1 && m->body[0] == 0) ++loadsEnded;
        return COMMSERV_RC_HANDLED;
    })));
    ASSERT_NE(session.Identify("ROOT@ADMIN", "admin1", "ZQH"), 0) << CommServGetLastError();
    // Nothing asked for the scheme: the login alone brings the end of loading.
    ASSERT_TRUE(vornatest::WaitUntil([&] { return loadsEnded == 1; }));

    router->Stop();
    ASSERT_TRUE(vornatest::WaitUntil([&] { return !session.IsLinkUp(); }));
    ASSERT_TRUE(router->Start()) << router->LastError();
    // The library logs in again by itself; the new server answers that login like any other.
    EXPECT_TRUE(vornatest::WaitUntil([&] { return loadsEnded == 2; }, 10000));
    EXPECT_TRUE(session.IsLoggedIn());

    session.Close();
    router.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

} // namespace
