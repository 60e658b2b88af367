// One offscreen application for the whole run, with the framework's services.
#include "Framework.h"
#include "Notifier.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// No real box may block a test.
class SilentNotifier final : public Notifier {
public:
    BoxAnswer MessageBox(const std::u16string&, const std::u16string&, BoxButtons, BoxIcon) override
    {
        return BoxAnswer::Ok;
    }
};

class ColourPageEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "colourpage_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<FeApplication>(argc, argv);
        InstallFramework();
        previous_ = &GetNotifier();
        SetNotifier(&silent_);
    }
    void TearDown() override
    {
        SetNotifier(previous_);
        UninstallFramework();
        app_.reset();
    }

private:
    std::unique_ptr<FeApplication> app_;
    SilentNotifier silent_;
    Notifier* previous_ = nullptr;
};

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new ColourPageEnvironment);

} // namespace
