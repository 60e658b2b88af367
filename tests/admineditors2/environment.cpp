// One offscreen application for the whole run.
#include "OffscreenApp.h"

namespace {
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new vornatest::OffscreenApp("admineditors2_tests"));
}
