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
                       << "\nSendTimeout=20000\nLinkTimeout=60000\nLOGFILE=" << logFile << "\n";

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

    // The time-out of the file holds, not the default of 3 s: a reply held for 3.5 s still comes
    // (however slow the machine, it cannot come sooner, and the file gives it 20 s).
    vorna::sim::ReplyRule hold;
    hold.delayMs = 3500;
    hold.times = 1;
    sim.router.SetReplyRule("SIM.test", hold);
    EXPECT_TRUE(CommServSendMsg(&req, &reply)) << CommServGetLastError();
    EXPECT_EQ(CommServGetReplyError(&reply), nullptr);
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

namespace {

// A setting read from the file goes into the log cut, with its length said: a 10 MB endpoint
// writes a short line, not ten megabytes.
TEST(SessionLog, ALongEndpointFromTheFileIsCutWithItsLength)
{
    const std::string dir = MakeDataDir();
    const std::string ini = dir + "/QelGUI.ini";
    const std::string logFile = dir + "/commserv.log";
    const std::string endpoint = "tcp://127.0.0.1:" + std::string(10u << 20, '9');
    std::ofstream(ini) << "[commserv]\nEndpoint=" << endpoint << "\nLOGFILE=" << logFile << "\n";
    {
        CommServSession session;
        ASSERT_TRUE(session.OpenPath(ini.c_str()));
        session.Close();
    }
    std::ifstream in(logFile);
    std::string line;
    bool opened = false;
    while (std::getline(in, line)) {
        EXPECT_LT(line.size(), 1000u);
        if (line.find("opened, router tcp://127.0.0.1:999") == std::string::npos) continue;
        opened = true;
        EXPECT_NE(line.find("... (" + std::to_string(endpoint.size()) + " bytes)"), std::string::npos) << line;
    }
    EXPECT_TRUE(opened);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

} // namespace
