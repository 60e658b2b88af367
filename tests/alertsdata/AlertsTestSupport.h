#pragma once
// Helpers of the alert tests: a per-test temporary folder and an environment over a Data-Server
// client without a server (its tables stay empty unless a test feeds them).
#include "AlertsDataEnv.h"
#include "DSConnectionManager.h"
#include "SchemeWrapper.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

namespace alertstest {

class TempDir {
public:
    TempDir()
    {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("vorna-alerts-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteAll(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// An environment whose manager has no link: nothing is sent, no row arrives.
struct OfflineEnv {
    OfflineEnv() : manager(nullptr), scheme(manager), env(std::make_unique<CAlertsDataEnv>(nullptr, manager, scheme))
    {
        // A locale that groups thousands with commas: the alerts keep the program's own style.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    ~OfflineEnv() { env.reset(); }
    DSConnectionManager manager;
    SchemeWrapper scheme;
    std::unique_ptr<CAlertsDataEnv> env;
};

} // namespace alertstest
