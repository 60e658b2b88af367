// The free CommServ* functions on the process's default session, opened from QelGUI.ini.
#include "SimHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>

using namespace qtest;

namespace {

std::atomic<int> g_ticks{0};
std::atomic<int> g_connected{0};

std::uint32_t OnMessage(CommServMsg* m, CommServMsg*)
{
    if (!m) ++g_ticks;
    else if (m->msgClass == COMMSERV_CLASS_SYSTEM && m->type == COMMSERV_EV_CONNECTED) ++g_connected;
    return COMMSERV_RC_HANDLED;
}

TEST(DefaultSession, OpensFromTheIniFileAndWritesItsLog)
{
    Sim sim;
    ASSERT_TRUE(sim.router.Start());
    const std::string ini = sim.dataDir + "/QelGUI.ini";
    const std::string logFile = sim.dataDir + "/commserv.log";
    std::ofstream(ini) << "[ROOT]\nDS=.ds\n[commserv]\nEndpoint=" << sim.router.Endpoint()
                       << "\nSendTimeout=700\nLinkTimeout=2000\nLOGFILE=" << logFile << "\n";

    ASSERT_TRUE(CommServOpenPath(ini.c_str()));
    EXPECT_STREQ(CommServGetIniPath(), ini.c_str());
    EXPECT_FALSE(CommServOpenPath(ini.c_str())); // once
    ASSERT_TRUE(CommServSetPing(100));
    ASSERT_TRUE(CommServIdentify("GUI3", nullptr, nullptr));
    ASSERT_TRUE(CommServRegisterCallback("GUI3", &OnMessage));
    ASSERT_TRUE(CommServIdentify("ROOT@ADMIN", "admin1", kExtra));
    ASSERT_TRUE(WaitUntil([] { return g_connected.load() == 1; }));
    ASSERT_TRUE(WaitUntil([] { return g_ticks.load() >= 3; }));

    CommServMsg req, reply;
    CommServConstructMsg(&req);
    CommServConstructMsg(&reply);
    CommServSetMsgToAddress(&req, "SIM.test");
    req.type = 1;
    CommServMsgCompose(&req, "c", "default");
    ASSERT_TRUE(CommServSendMsg(&req, &reply));
    const char* text = nullptr;
    ASSERT_TRUE(CommServMsgParse(&reply, "c", &text));
    EXPECT_STREQ(text, "default");
    EXPECT_TRUE(CommServGroupContainsUser("Commanders", "ROOT@ADMIN"));
    EXPECT_TRUE(CommServPostMsg(&req));

    // The time-out of the file holds: a dropped reply fails after about 700 ms.
    vorna::sim::ReplyRule drop;
    drop.drop = true;
    sim.router.SetReplyRule("SIM.test", drop);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(CommServSendMsg(&req, &reply));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(650));
    EXPECT_LT(took, std::chrono::milliseconds(3000));
    CommServDestructMsg(&req);
    CommServDestructMsg(&reply);

    CommServPrint("narrow line");
    CommServPrintW(u"wide line \u0416");
    CommServClose();
    CommServClose(); // harmless
    EXPECT_FALSE(CommServPostMsg(&req));

    std::ifstream in(logFile);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_NE(all.str().find("narrow line"), std::string::npos);
    EXPECT_NE(all.str().find("wide line \xD0\x96"), std::string::npos); // UTF-8 in the file
    EXPECT_EQ(all.str().find("admin1"), std::string::npos);
    EXPECT_EQ(all.str().find("default"), std::string::npos); // bodies are not logged
}

} // namespace
