// One offscreen application for the whole run.
#include "OffscreenApp.h"

namespace {
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new vornatest::OffscreenApp("admineditors_tests", vornatest::OffscreenSettings().RunProfile()));
}
