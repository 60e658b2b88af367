// One offscreen application for the whole run, with the framework's services and the program's
// resource library (the context menus come from it).
#include "OffscreenApp.h"
#include "Framework.h"
#include "Notifier.h"
#include "ResourceLibrary.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new vornatest::OffscreenApp("controls_tests", vornatest::OffscreenSettings().Resources(VORNA_RESOURCE_FILE).Answer(BoxAnswer::Ok)));

} // namespace
