// The auction bid side: the flags and the bid's kind in step, and the list of the login firm's own
// bids on one instrument against the simulator.
#include "AuctionSide.h"

#include "CommConnection.h"
#include "SimDsFixture.h"

#include <gtest/gtest.h>

TEST(AuctionOrderKind, FlagsAndParametersStayInStep)
{
    AuctionOrder order;
    struct Case {
        int market, stop, orderType, catalyst;
    };
    // Each flag is the opposite of its field: market 1 gives order_type 0, and stop 1 gives
    // catalyst 0. So {1, 0, 0, 1} is a market bid without a stop.
    const Case table[] = {{0, 0, 1, 1}, {1, 1, 0, 0}, {0, 1, 1, 0}, {1, 0, 0, 1}};
    for (const Case& c : table) {
        order.market = c.market;
        order.stop = c.stop;
        order.TakeKind();
        EXPECT_EQ(order.current.order_type, c.orderType);
        EXPECT_EQ(order.current.catalyst, c.catalyst);
        // Neither flag can be -1 after a proper conversion, so ShowKind must write both of them to
        // pass.
        order.market = order.stop = -1;
        order.ShowKind();
        EXPECT_EQ(order.market, c.market);
        EXPECT_EQ(order.stop, c.stop);
    }
    // Order type 2 (at the average price) counts as a limit.
    order.current.order_type = 2;
    order.ShowKind();
    EXPECT_EQ(order.market, 0);
}

TEST(AuctionOrderKind, ResetKeepsMaxAssetAndClearsTheRest)
{
    AuctionOrder order;
    ASSERT_EQ(order.current.max_asset.SetText("500"), R_SUCCESS);
    ASSERT_EQ(order.current.price.SetText("12"), R_SUCCESS);
    // The kind is moved to market on both sides, the field and the flag, so that the reset has to
    // bring back order_type 1 and market 0 together.
    order.current.order_type = 0;
    order.market = 1;
    order.currentRowId = 9;
    order.ResetCurrent();
    EXPECT_EQ(order.current.max_asset.ToText(), "500.00");
    EXPECT_TRUE(order.current.price.IsClear());
    EXPECT_EQ(order.current.order_type, 1);
    EXPECT_EQ(order.current.catalyst, 1);
    EXPECT_EQ(order.market, 0);
    EXPECT_EQ(order.currentRowId, 0u);
}

namespace {

vornatest::SimDsOptions Options()
{
    vornatest::SimDsOptions o;
    o.dirPrefix = "auction";
    return o;
}

// Logs in as TEST and adds four quotes on LKOH. Two are bids of TEST, one is a TEST quote of type
// A, and one is a bid of another firm, so just two may be listed. The login names are static and
// are cleared again in TearDown.
class AuctionBidsTest : public vornatest::SimDsFixture {
protected:
    AuctionBidsTest() : SimDsFixture(Options()) {}
    void SetUp() override
    {
        SimDsFixture::SetUp();
        CommConnection::SetNames(QStringLiteral("TEST"), QStringLiteral("U1"));
        for (const char* type : {"B", "A", "B"})
            Data().AddRow("Quote", {{"type", type}, {"issueID", "3"}, {"issue_name", "LKOH"}, {"firmID", "10"},
                                    {"firm_name", "TEST"}, {"price", "2500"}, {"qty", "10"}, {"order_type", "1"},
                                    {"catalyst", "1"}, {"settl_pair", "CUST1"}});
        // Another firm's bid on the same instrument stays out.
        Data().AddRow("Quote", {{"type", "B"}, {"issueID", "3"}, {"issue_name", "LKOH"}, {"firmID", "11"},
                                {"firm_name", "BRK1"}, {"price", "2400"}, {"qty", "5"}});
    }
    void TearDown() override
    {
        CommConnection::SetNames(QString(), QString());
        SimDsFixture::TearDown();
    }
};

} // namespace

TEST_F(AuctionBidsTest, OnlyTheLoginFirmsBidsOfTheInstrumentAreListed)
{
    AuctionOrder order(manager);
    order.SetInstrument(QStringLiteral("LKOH"));
    // The list is filled from the simulator through events, so its rows count only once it reports
    // ready.
    ASSERT_TRUE(WaitFor([&] { return order.Bids().IsReady(); }));
    EXPECT_EQ(order.Bids().GetRowCount(), 2);

    // Taking over a bid has two steps: selecting it sets copiedRowId, and TakeCopiedRow then makes
    // it the current bid. Index 1 is the last of the two rows.
    ASSERT_TRUE(order.SelectOwnOrder(1));
    EXPECT_NE(order.copiedRowId, 0u);
    order.TakeCopiedRow();
    EXPECT_EQ(order.currentRowId, order.copiedRowId);
    EXPECT_EQ(order.current.settl_pair, QStringLiteral("CUST1"));
    EXPECT_EQ(order.current.type, QStringLiteral("B"));

    // A row that vanished after the click selects nothing and changes nothing.
    const std::uint32_t copied = order.copiedRowId;
    // Index 2 is one past the last row, just what a click on a removed row would pass.
    EXPECT_FALSE(order.SelectOwnOrder(2));
    EXPECT_EQ(order.copiedRowId, copied);

    // The same instrument again does not subscribe anew.
    const std::size_t subscriptions = Data().SubscriptionCount();
    order.SetInstrument(QStringLiteral("LKOH"));
    EXPECT_EQ(Data().SubscriptionCount(), subscriptions);
    EXPECT_EQ(order.Bids().GetRowCount(), 2);
}
