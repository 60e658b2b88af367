#include "DialogsTestSupport.h"

#include "Framework.h"
#include "Profile.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

class QtEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "dialogs_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<FeApplication>(argc, argv);
        InstallFramework();
        notifier_ = std::make_unique<dlgtest::RecordingNotifier>();
    }
    void TearDown() override
    {
        notifier_.reset();
        UninstallFramework();
        app_.reset();
    }

private:
    std::unique_ptr<FeApplication> app_;
    std::unique_ptr<dlgtest::RecordingNotifier> notifier_;
};

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

namespace dlgtest {

RecordingNotifier::RecordingNotifier() : previous_(&GetNotifier()) { SetNotifier(this); }
RecordingNotifier::~RecordingNotifier() { SetNotifier(previous_); }

BoxAnswer RecordingNotifier::MessageBox(const std::u16string& text, const std::u16string&, BoxButtons, BoxIcon)
{
    std::lock_guard lock(mutex_);
    texts_.push_back(QString::fromStdU16String(text));
    return BoxAnswer::Ok;
}

std::vector<QString> RecordingNotifier::Texts() const
{
    std::lock_guard lock(mutex_);
    return texts_;
}

TempProfile::TempProfile() : previousProfile_(AppProfilePath())
{
    SetAppProfilePath(dir_.filePath(QStringLiteral("USER.ini")).toStdString());
}

TempProfile::~TempProfile() { SetAppProfilePath(previousProfile_); }

} // namespace dlgtest
