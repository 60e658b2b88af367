#pragma once
// The demo's market scenario (sim/data/market.ini), as the simulator reads it.
#include "Market.h"
#include "SimDataDir.h"

#include <gtest/gtest.h>

#include <string>

namespace vornatest {

inline vorna::sim::MarketScenario DemoScenario()
{
    vorna::sim::MarketScenario s;
    std::string error;
    EXPECT_TRUE(vorna::sim::MarketScenario::Load(DemoDataDir() + "/market.ini", s, error)) << error;
    return s;
}

} // namespace vornatest
