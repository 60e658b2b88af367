#pragma once
// Test support: a router in this process and two clients logged in to it (a as ROOT@ADMIN, b as
// BRKA@TRADER), with links the machine's load never makes time out and a generous answer time:
// the tests that use it are about what arrives, not how soon (the tests of time-outs open clients
// of their own).
#include "SimHarness.h"

#include <gtest/gtest.h>

namespace qtest {

struct TwoClientsTest : ::testing::Test {
    Sim sim;
    Client a, b;
    void SetUp() override
    {
        ASSERT_TRUE(sim.router.Start()) << sim.router.LastError();
        ASSERT_TRUE(a.Open(sim.router.Endpoint(), 30000, kSteadyLinkMs));
        ASSERT_TRUE(b.Open(sim.router.Endpoint(), 30000, kSteadyLinkMs));
        ASSERT_TRUE(a.Login("ROOT@ADMIN", "admin1"));
        ASSERT_TRUE(b.Login("BRKA@TRADER", "trader1"));
    }
};

} // namespace qtest
