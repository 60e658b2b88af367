// One offscreen application for the run and one temporary profile (the profile's write gate is
// fixed to the first profile it sees).
#include "OffscreenApp.h"
#include "Profile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class ProfileEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        dir_ = std::make_unique<QTemporaryDir>();
        SetAppProfilePath(dir_->filePath(QStringLiteral("USER.ini")).toStdString());
    }
    void TearDown() override { dir_.reset(); }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

const auto* const g_app = ::testing::AddGlobalTestEnvironment(new vornatest::OffscreenApp("charts_tests"));
const auto* const g_profile = ::testing::AddGlobalTestEnvironment(new ProfileEnvironment);

} // namespace
