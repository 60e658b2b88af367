/*
 * Replaces message boxes with a record, gives tests a working folder emptied of files, and waits
 * while events keep running. A RecordingNotifier takes the place of the current notifier, and a
 * TempWorkDir switches the current directory and the profile path; both put the earlier values
 * back when destroyed, so nested ones must end in reverse order. The folder is shared by the whole
 * run, so two TempWorkDir objects alive together see the same files.
 */
#include "ShellTestSupport.h"
#include "OffscreenApp.h"

#include "Framework.h"
#include "Profile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace shelltest {

namespace {

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new vornatest::OffscreenApp("shell_tests", vornatest::OffscreenSettings().Answer(BoxAnswer::Ok)));

QString TempRoot()
{
    const QString shm = QStringLiteral("/dev/shm");
    return QDir(shm).exists() ? shm + QStringLiteral("/shell-test-XXXXXX") : QString();
}

} // namespace

RecordingNotifier::RecordingNotifier() : previous_(&GetNotifier()) { SetNotifier(this); }

RecordingNotifier::~RecordingNotifier() { SetNotifier(previous_); }

BoxAnswer RecordingNotifier::MessageBox(const std::u16string& text, const std::u16string& caption, BoxButtons,
                                        BoxIcon, std::optional<BoxAnswer>)
{
    // The lock lets a box be raised on one thread while a test reads the list on another; Boxes()
    // therefore returns a copy.
    std::lock_guard lock(mutex_);
    boxes_.push_back({QString::fromStdU16String(text), QString::fromStdU16String(caption)});
    return BoxAnswer::Ok;
}

std::vector<Box> RecordingNotifier::Boxes() const
{
    std::lock_guard lock(mutex_);
    return boxes_;
}

// One folder for the whole run, emptied for each test: the profile's write guard is made once per
// process and keeps the profile path it was made with.
QTemporaryDir& RunDir()
{
    static QTemporaryDir dir(TempRoot().isEmpty() ? QDir::tempPath() + QStringLiteral("/shell-test-XXXXXX")
                                                  : TempRoot());
    return dir;
}

TempWorkDir::TempWorkDir() : previous_(QDir::currentPath()), previousProfile_(AppProfilePath())
{
    QDir dir(RunDir().path());
    // Only files are removed, hidden ones included; a subfolder made by a test stays for the next.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(name);
    QDir::setCurrent(dir.path());
    SetAppProfilePath(dir.filePath(QStringLiteral("USER.ini")).toStdString());
}

TempWorkDir::~TempWorkDir()
{
    QDir::setCurrent(previous_);
    SetAppProfilePath(previousProfile_);
}

QString TempWorkDir::Path() const { return RunDir().path(); }
QString TempWorkDir::File(const QString& name) const { return QDir(RunDir().path()).filePath(name); }

void TempWorkDir::Write(const QString& name, const QByteArray& content) const
{
    QFile f(File(name));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
}

bool PumpUntil(const std::function<bool()>& pred, int ms)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (pred())
            return true;
        // The predicate is asked once more at the deadline, so a condition met at the last moment
        // still counts, and even ms = 0 evaluates it.
        if (timer.elapsed() >= ms)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

} // namespace shelltest
