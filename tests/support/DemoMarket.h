#pragma once
// The demo's market scenario (sim/data/market.ini), as the simulator reads it.
#include "Market.h"
#include "PackedTime.h"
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

// The simulator's clock stands still at one moment for the guard's life, so that two runs of a
// market write the same moments.
class FixedMarketClock {
public:
    FixedMarketClock()
    {
        previous_ = SetLocalTimeSource([] { return LocalDateTime{2024, 6, 3, 12, 0, 0, 0}; });
    }
    ~FixedMarketClock() { SetLocalTimeSource(previous_); }
    FixedMarketClock(const FixedMarketClock&) = delete;
    FixedMarketClock& operator=(const FixedMarketClock&) = delete;

private:
    LocalTimeSource previous_;
};

} // namespace vornatest
