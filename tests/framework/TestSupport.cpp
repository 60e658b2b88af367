/*
 * Sets up the process-wide state the framework tests run in and puts it back afterwards. The
 * notifier and the working folder each remember what was active when constructed and restore it
 * when destroyed, so nested ones must end in reverse order.
 */
#include "TestSupport.h"
#include "OffscreenApp.h"

#include "Framework.h"
#include "Profile.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// Registered during static initialization, before the tests run; GoogleTest takes ownership of the
// object.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new vornatest::OffscreenApp("framework_tests", vornatest::OffscreenSettings().Answer(BoxAnswer::Ok)));

} // namespace

RecordingNotifier::RecordingNotifier() : previous_(&GetNotifier()) { SetNotifier(this); }

RecordingNotifier::~RecordingNotifier() { SetNotifier(previous_); }

BoxAnswer RecordingNotifier::MessageBox(const std::u16string& text, const std::u16string& caption, BoxButtons,
                                        BoxIcon, std::optional<BoxAnswer>)
{
    std::lock_guard lock(mutex_);
    boxes_.push_back({QString::fromStdU16String(text), QString::fromStdU16String(caption)});
    return BoxAnswer::Ok;
}

std::vector<RecordedBox> RecordingNotifier::Boxes() const
{
    std::lock_guard lock(mutex_);
    // The copy is made under the lock, so the caller can read it while further boxes are recorded.
    return boxes_;
}

namespace {
// Profile writes sync every file; on a memory file system that costs nothing, so tests stay fast.
QString TempRoot()
{
    // An empty result makes the caller use QTemporaryDir's default place.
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
    // This runs before dir_ is destroyed, so the process has left the folder when it is deleted.
    QDir::setCurrent(previous_);
    SetAppProfilePath(previousProfile_);
}

void TempWorkDir::Write(const QString& name, const QByteArray& content) const
{
    QFile f(File(name));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
}
