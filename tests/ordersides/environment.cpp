// One offscreen application for the whole run: the pick lists are real windows.
#include "OffscreenApp.h"

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new vornatest::OffscreenApp("ordersides_tests"));
