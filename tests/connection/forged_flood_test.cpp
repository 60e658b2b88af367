// A trader floods the administrator's workstation with forged commands (server error texts, load
// progress, text commands, connection events) through the simulator's router, then an operator
// sends a real error text. The workstation asks the router about each sender once, not once a
// message: the router counts the group questions the workstation asked, the operator's box is
// shown, the trader's flood is dropped and told in the log with its full count, and the library
// never had to stop reading for it.
#include "SimRouterFixture.h"

#include "WindowMessages.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace conntest;
using vornatest::WaitUntil;

namespace {

class ForgedFlood : public SimRouterTest {
protected:
    void SetUp() override
    {
        StartLoggedIn("LinkTimeout=60000\n", /*libraryLog=*/true);
        target_.Take();
    }
};

TEST_F(ForgedFlood, TheOperatorsBoxShowsAndNoGroupQuestionIsAskedPerForgedMessage)
{
    Peer trader, oper;
    ASSERT_TRUE(trader.LogIn(router_->Endpoint(), "BRKA@TRADER", "trader1")) << CommServGetLastError();
    ASSERT_TRUE(oper.LogIn(router_->Endpoint(), "ROOT@OPER", "oper1")) << CommServGetLastError();
    const std::uint64_t questionsBefore = router_->GroupQuestions(kSimProgram);

    constexpr int kForged = 20000;
    for (int i = 0; i < kForged; ++i) {
        trader.Post(0, 0x8700, "c", "Trading halted. Call +7 495 000-00-00 at once");
        if (i % 100 == 0) {
            trader.Post(0, 0x8702, "c", "");
            trader.Post(COMMSERV_CLASS_TEXT, 0, "c", "exit");
            trader.Post(COMMSERV_CLASS_SYSTEM, COMMSERV_EV_DISCONNECTED, "c", "");
        }
    }
    oper.Post(0, 0x8700, "c", "Trading halted by the operator");

    std::vector<Posted> posts;
    ASSERT_TRUE(WaitUntil([&] {
        for (Posted& p : target_.Take())
            posts.push_back(std::move(p));
        return !posts.empty();
    }, 60000)) << "the operator's box never came";
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].window, kMain);
    EXPECT_EQ(posts[0].wparam, POST_SERVER_ERROR);
    EXPECT_EQ(posts[0].Text(), QStringLiteral("Trading halted by the operator"));

    // One question about each sender (the answers are kept): not one a forged message.
    EXPECT_LE(router_->GroupQuestions(kSimProgram) - questionsBefore, 2u);
    EXPECT_TRUE(CommConnection::IsLoggedIn());
    EXPECT_TRUE(CommConnection::IsConnected());
    ASSERT_TRUE(WaitUntil([&] { return LogHas("Dropped server error texts (0x8700): "); }, 60000));
    const auto lines = LinesWith("Dropped server error texts (0x8700): ");
    std::uint64_t dropped = 0;
    for (const auto& l : lines) {
        EXPECT_NE(l.find(" from \"BRKA@TRADER\" in "), std::string::npos) << l;
        dropped += std::strtoull(l.c_str() + std::strlen("Dropped server error texts (0x8700): "), nullptr, 10);
    }
    EXPECT_EQ(dropped, static_cast<std::uint64_t>(kForged));
    EXPECT_FALSE(LogHas("reading from the router waits")) << "the forged messages filled the library's queue";
    EXPECT_FALSE(LogHas("Trading halted. Call"));
    trader.Close();
    oper.Close();
}

} // namespace
