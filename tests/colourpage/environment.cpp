// One offscreen application for the whole run, with the framework's services.
#include "OffscreenApp.h"
#include "Framework.h"
#include "Notifier.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new vornatest::OffscreenApp("colourpage_tests", vornatest::OffscreenSettings().Answer(BoxAnswer::Ok)));

} // namespace
