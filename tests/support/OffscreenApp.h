#pragma once
// One offscreen Qt application for a whole test run, with the window framework installed and
// message boxes recorded instead of shown. A test folder registers it once, in one .cpp:
//
//     const auto* const g_env = ::testing::AddGlobalTestEnvironment(new vornatest::OffscreenApp("area_tests"));
//
// or, with what the folder's windows need besides (OffscreenSettings):
//
//     new vornatest::OffscreenApp("area_tests", vornatest::OffscreenSettings().Resources(VORNA_RESOURCE_FILE).RunProfile())
//
// Tests read or script the boxes through vornatest::Boxes().
#include "Framework.h"
#include "Notifier.h"
#include "PooledThreads.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "ResourceLibrary.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vornatest {

// Records every box and answers with a settable button (Yes / Ok by default).
class RecordingNotifier final : public Notifier {
public:
    struct Box {
        std::u16string text;
        std::u16string caption;
        BoxButtons buttons;
    };

    BoxAnswer MessageBox(const std::u16string& text, const std::u16string& caption, BoxButtons buttons,
                         BoxIcon, std::optional<BoxAnswer>) override
    {
        std::lock_guard lock(mutex_);
        boxes_.push_back({text, caption, buttons});
        if (answer_)
            return *answer_;
        if (fallback_)
            return *fallback_;
        return buttons == BoxButtons::YesNo || buttons == BoxButtons::YesNoCancel ? BoxAnswer::Yes : BoxAnswer::Ok;
    }
    void Beep() override
    {
        std::lock_guard lock(mutex_);
        ++beeps_;
    }

    std::vector<Box> Taken()
    {
        std::lock_guard lock(mutex_);
        auto taken = std::move(boxes_);
        boxes_.clear();
        return taken;
    }
    int Beeps()
    {
        std::lock_guard lock(mutex_);
        return beeps_;
    }
    // The answer to give from now on; reset by Clear().
    void Answer(BoxAnswer answer)
    {
        std::lock_guard lock(mutex_);
        answer_ = std::make_unique<BoxAnswer>(answer);
    }
    // The answer of the whole run where no test set one (Clear keeps it).
    void Fallback(BoxAnswer answer)
    {
        std::lock_guard lock(mutex_);
        fallback_ = answer;
    }
    void Clear()
    {
        std::lock_guard lock(mutex_);
        boxes_.clear();
        beeps_ = 0;
        answer_.reset();
    }

private:
    std::mutex mutex_;
    std::vector<Box> boxes_;
    std::unique_ptr<BoxAnswer> answer_;
    std::optional<BoxAnswer> fallback_;
    int beeps_ = 0;
};

inline RecordingNotifier& Boxes()
{
    static RecordingNotifier notifier;
    return notifier;
}

// What a folder's run needs besides the offscreen application, set in a chain:
// OffscreenSettings().Resources(VORNA_RESOURCE_FILE).RunProfile().
struct OffscreenSettings {
    bool framework = true;              // the framework's services and recorded boxes; false: a plain QApplication
    const char* resourceFile = nullptr; // the program's resource library (menus, dialogs), loaded for the run
    bool runProfile = false;            // the profile's write gate, started on the run's own temporary
                                        // profile (the gate keeps the first path it sees); every run's
                                        // profile lies in /dev/shm where present, since writes sync the file
    std::optional<BoxAnswer> answer;    // every box's answer (default: Yes to a question, else Ok)

    OffscreenSettings& Plain() { framework = false; return *this; }
    OffscreenSettings& Resources(const char* file) { resourceFile = file; return *this; }
    OffscreenSettings& RunProfile() { runProfile = true; return *this; }
    OffscreenSettings& Answer(BoxAnswer a) { answer = a; return *this; }
};

class OffscreenApp final : public ::testing::Environment {
public:
    explicit OffscreenApp(const char* name, OffscreenSettings settings = OffscreenSettings()) : name_(name), settings_(settings) {}

    void SetUp() override
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        argv_[0] = name_.data();
        if (settings_.framework) {
            app_ = std::make_unique<FeApplication>(argc_, argv_);
            QCoreApplication::setApplicationName(QStringLiteral("VORNA"));
            InstallFramework();
            previous_ = &GetNotifier();
            SetNotifier(&Boxes());
            if (settings_.answer)
                Boxes().Fallback(*settings_.answer);
        } else {
            app_ = std::make_unique<QApplication>(argc_, argv_);
        }
        if (settings_.resourceFile) {
            ASSERT_TRUE(LoadResourceFile(QString::fromUtf8(settings_.resourceFile)));
        }
        // Every run gets a profile of its own: ctest runs a folder's tests side by side in one
        // working directory, and a shared USER.ini there lets one test's settings leak into another.
        const bool shm = QDir(QStringLiteral("/dev/shm")).exists();
        profileDir_ = shm ? std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/%1-XXXXXX").arg(QString::fromStdString(name_)))
                          : std::make_unique<QTemporaryDir>();
        SetAppProfilePath(profileDir_->filePath(QStringLiteral("USER.ini")).toStdString());
        if (settings_.runProfile)
            ProfileWriteGuard::Instance();
    }
    void TearDown() override
    {
        if (settings_.resourceFile)
            FreeResourceLibrary();
        if (settings_.framework) {
            SetNotifier(previous_ == &Boxes() ? nullptr : previous_);
            UninstallFramework();
        }
        app_.reset();
        WaitForPooledThreadsToEnd();
        profileDir_.reset();
    }

private:
    std::string name_;
    OffscreenSettings settings_;
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> app_;
    Notifier* previous_ = nullptr;
    std::unique_ptr<QTemporaryDir> profileDir_;
};

} // namespace vornatest
