#include "TestSupport.h"

#include "Framework.h"
#include "Profile.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// One offscreen application for the whole run, with the framework's services installed.
class QtEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "framework_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<FeApplication>(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("VORNA"));
        InstallFramework();
        // No real box may block a test: boxes nobody expects are only recorded.
        unexpected_ = std::make_unique<RecordingNotifier>();
    }
    void TearDown() override
    {
        unexpected_.reset();
        UninstallFramework();
        app_.reset();
    }

private:
    std::unique_ptr<FeApplication> app_;
    std::unique_ptr<RecordingNotifier> unexpected_;
};

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

RecordingNotifier::RecordingNotifier() : previous_(&GetNotifier()) { SetNotifier(this); }

RecordingNotifier::~RecordingNotifier() { SetNotifier(previous_); }

BoxAnswer RecordingNotifier::MessageBox(const std::u16string& text, const std::u16string& caption, BoxButtons,
                                        BoxIcon)
{
    std::lock_guard lock(mutex_);
    boxes_.push_back({QString::fromStdU16String(text), QString::fromStdU16String(caption)});
    return BoxAnswer::Ok;
}

std::vector<RecordedBox> RecordingNotifier::Boxes() const
{
    std::lock_guard lock(mutex_);
    return boxes_;
}

namespace {
// Profile writes sync every file; on a memory file system that costs nothing, so tests stay fast.
QString TempRoot()
{
    const QString shm = QStringLiteral("/dev/shm");
    return QDir(shm).exists() ? shm + QStringLiteral("/framework-test-XXXXXX") : QString();
}
} // namespace

TempWorkDir::TempWorkDir()
    : dir_(TempRoot().isEmpty() ? QTemporaryDir() : QTemporaryDir(TempRoot())), previous_(QDir::currentPath()),
      previousProfile_(AppProfilePath())
{
    QDir::setCurrent(dir_.path());
    SetAppProfilePath(dir_.filePath(QStringLiteral("USER.ini")).toStdString());
}

TempWorkDir::~TempWorkDir()
{
    QDir::setCurrent(previous_);
    SetAppProfilePath(previousProfile_);
}

void TempWorkDir::Write(const QString& name, const QByteArray& content) const
{
    QFile f(File(name));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
}
