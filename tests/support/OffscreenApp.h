#pragma once
// One offscreen Qt application for a whole test run, with the window framework installed and
// message boxes recorded instead of shown. A test folder registers it once, in one .cpp:
//
//     const auto* const g_env = ::testing::AddGlobalTestEnvironment(new vornatest::OffscreenApp("area_tests"));
//
// Tests read or script the boxes through vornatest::Boxes().
#include "Framework.h"
#include "Notifier.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <mutex>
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
                         BoxIcon) override
    {
        std::lock_guard lock(mutex_);
        boxes_.push_back({text, caption, buttons});
        if (answer_)
            return *answer_;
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
    int beeps_ = 0;
};

inline RecordingNotifier& Boxes()
{
    static RecordingNotifier notifier;
    return notifier;
}

class OffscreenApp final : public ::testing::Environment {
public:
    explicit OffscreenApp(const char* name) : name_(name) {}

    void SetUp() override
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        argv_[0] = name_.data();
        app_ = std::make_unique<FeApplication>(argc_, argv_);
        InstallFramework();
        previous_ = &GetNotifier();
        SetNotifier(&Boxes());
    }
    void TearDown() override
    {
        SetNotifier(previous_ == &Boxes() ? nullptr : previous_);
        UninstallFramework();
        app_.reset();
    }

private:
    std::string name_;
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    std::unique_ptr<FeApplication> app_;
    Notifier* previous_ = nullptr;
};

} // namespace vornatest
