// One offscreen application and one temporary profile for the run.
#include "OffscreenApp.h"

namespace {
const auto* const g_app = ::testing::AddGlobalTestEnvironment(
    new vornatest::OffscreenApp("bookwnd_tests", vornatest::OffscreenSettings().RunProfile()));
}
