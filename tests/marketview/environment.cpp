// One offscreen application and one temporary profile for the whole run (the profile's write gate
// is fixed to the first profile it sees).
#include "OffscreenApp.h"
#include "Profile.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new vornatest::OffscreenApp("marketview_tests", vornatest::OffscreenSettings().Plain().RunProfile()));

} // namespace
