/*
 * Registers the application environment during static initialization, before any test runs;
 * GoogleTest owns it.
 */
#include "OffscreenApp.h"

#include <gtest/gtest.h>

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new vornatest::OffscreenApp("quotes_tests"));
