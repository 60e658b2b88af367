// One offscreen application for the whole run (the repaint requests need widgets and an event loop).
#include "OffscreenApp.h"
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new vornatest::OffscreenApp("orderbook_tests", vornatest::OffscreenSettings().Plain()));

} // namespace
