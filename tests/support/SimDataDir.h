#pragma once
// A throw-away data folder for a simulator: its users, the router's settings and (usually) the seed
// tables.
#include "PasswordHash.h"
#include "UserTable.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vornatest {

struct SimUser {
    std::string name = "TEST@ROOT"; // firm@user
    std::string password = "pw";
    std::string groups = "-";
};

struct SimDataDirSpec {
    std::string prefix = "vorna-sim";
    std::vector<SimUser> users{SimUser{}};
    std::string extra = "XP";            // the router's extra password
    std::uint32_t hashRounds = 16;       // cheap hashes: tests log in often
    std::string routerIniExtra;          // more lines of the [Router] section
    bool tables = true;                  // link in the seed tables
};

// The demo's data folder in the source tree.
inline const std::string& DemoDataDir()
{
    static const std::string dir = std::string(VORNA_SOURCE_DIR) + "/sim/data";
    return dir;
}

// A figure of a simulator row's text field (0 when it holds none).
inline double Num(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

// Makes <temp>/<prefix>-<pid>-<test name>-<n> with users.txt, router.ini and the tables.
inline std::filesystem::path MakeSimDataDir(const SimDataDirSpec& spec)
{
    namespace fs = std::filesystem;
    static int counter = 0;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::temp_directory_path() / (spec.prefix + "-" + std::to_string(::getpid()) + "-" +
                                                      (info ? info->name() : "") + "-" + std::to_string(++counter));
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (spec.tables)
        fs::create_directory_symlink(fs::path(VORNA_SOURCE_DIR) / "sim" / "data" / "tables", dir / "tables");
    std::ofstream users(dir / "users.txt");
    for (const SimUser& u : spec.users)
        users << vorna::sim::MakeUserLine(u.name, u.groups, u.password, spec.hashRounds) << "\n";
    std::ofstream(dir / "router.ini") << "[Router]\nExtraPassword="
                                      << vorna::sim::PasswordHash::Make(spec.extra, spec.hashRounds).ToText() << "\n"
                                      << spec.routerIniExtra;
    return dir;
}

} // namespace vornatest
