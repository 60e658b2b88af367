#pragma once
// A simulator in this process on an ephemeral loopback port, with the seed tables, the back server
// and the check service wired to them, and one logged-in messaging client.
#include "BackServ.h"
#include "CommServ.h"
#include "DataServer.h"
#include "Router.h"
#include "SimDataDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace reqtest {

inline std::string MakeDataDir()
{
    vornatest::SimDataDirSpec spec;
    spec.prefix = "vorna-requests";
    spec.users = {{"ROOT@ADMIN", "admin1", "Commanders"}};
    spec.extra = "ZQH";
    spec.hashRounds = 8;
    spec.routerIniExtra = "Version=msgcurver=60 msgprevver=60\nHeartbeatMisses=3\n";
    return vornatest::MakeSimDataDir(spec).string();
}

class RequestSim : public ::testing::Test
{
protected:
    std::string dataDir = MakeDataDir();
    vorna::sim::SimRouter router{Config()};
    CommServSession session;
    vorna::sim::RequestDesk* back = nullptr;
    vorna::sim::RequestDesk* master = nullptr;
    vorna::sim::DataServer* tables = nullptr;

    vorna::sim::SimConfig Config()
    {
        vorna::sim::SimConfig c;
        c.endpoint = "tcp://127.0.0.1:*";
        c.dataDir = dataDir;
        c.logToStderr = false;
        return c;
    }

    // Opens the client; iniText, when given, becomes the messaging configuration file.
    void Connect(const std::string& iniText = {})
    {
        ASSERT_TRUE(router.Start()) << router.LastError();
        auto* ds = router.Find<vorna::sim::DataServerService>(".ds");
        auto* b = router.Find<vorna::sim::BackServService>("ROOT.BackServ");
        auto* m = router.Find<vorna::sim::MasterService>("ROOT.master");
        ASSERT_TRUE(ds && b && m);
        tables = &ds->Data();
        back = &b->Desk();
        master = &m->Desk();
        // The services find the simulated tables themselves, as in the standalone simulator.

        CommServSettings s;
        s.endpoint = router.Endpoint();
        s.sendTimeoutMs = 3000;
        s.pingMs = 100;
        std::string ini;
        if (!iniText.empty()) {
            ini = dataDir + "/QelGUI.ini";
            std::ofstream(ini) << iniText;
        }
        ASSERT_TRUE(session.Open(s, ini.empty() ? nullptr : ini.c_str()));
        ASSERT_TRUE(session.RegisterCallback("GUI3", CommServCallbackFn([](CommServMsg*, CommServMsg*) { return COMMSERV_RC_HANDLED; })));
        ASSERT_NE(session.Identify("ROOT@ADMIN", "admin1", "ZQH"), 0) << CommServGetLastError();
    }

    void TearDown() override
    {
        session.Close();
        router.Stop();
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }
};

} // namespace reqtest
