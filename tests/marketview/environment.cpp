// One offscreen application and one temporary profile for the whole run (the profile's write gate
// is fixed to the first profile it sees).
#include "Profile.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

class MarketViewEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "marketview_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        dir_ = std::make_unique<QTemporaryDir>();
        SetAppProfilePath(dir_->filePath(QStringLiteral("USER.ini")).toStdString());
    }
    void TearDown() override
    {
        app_.reset();
        dir_.reset();
    }

private:
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<QTemporaryDir> dir_;
};

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new MarketViewEnvironment);

} // namespace
