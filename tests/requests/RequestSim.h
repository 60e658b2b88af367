#pragma once
// A simulator in this process on an ephemeral loopback port, with the seed tables, the back server
// and the check service wired to them, and one logged-in messaging client.
#include "BackServ.h" // first: see ResultCodes.h
#include "CommServ.h"
#include "DataServer.h"
#include "Router.h"
#include "UserTable.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace reqtest {

inline std::string MakeDataDir()
{
    namespace fs = std::filesystem;
    static int counter = 0;
    const fs::path dir =
        fs::temp_directory_path() / ("vorna-requests-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::create_directory_symlink(fs::path(VORNA_SOURCE_DIR) / "sim" / "data" / "tables", dir / "tables");
    std::ofstream(dir / "users.txt") << vorna::sim::MakeUserLine("ROOT@ADMIN", "Commanders", "admin1", 8) << "\n";
    std::ofstream(dir / "router.ini") << "[Router]\nExtraPassword=" << vorna::sim::PasswordHash::Make("ZQH", 8).ToText()
                                      << "\nVersion=msgcurver=60 msgprevver=60\nHeartbeatMisses=3\n";
    return dir.string();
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
        back->SetTables(tables);
        master->SetTables(tables);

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
