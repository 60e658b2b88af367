// The book sides against the simulator over loopback: orders entered through the simulated back
// server reach the right side at the right place, and the stop-order switch widens the range.
#include "OrderBookCache.h"

#include "CacheTestSupport.h"
#include "MsgBodies.h"
#include "RequestRoute.h"
#include "SendRequest.h"
#include "SimDsFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class BookSim : public vornatest::SimDsFixture {
public:
    BookSim() : SimDsFixture(Options()) {}

    // The ids of the side's rows in order, read under the lock.
    std::vector<std::uint32_t> Ids(DSTableBase& table)
    {
        DSLockGuard lock(manager);
        std::vector<std::uint32_t> ids;
        for (std::int32_t i = 0; i < table.GetRowCount(); ++i) ids.push_back(table.GetRowId(i));
        return ids;
    }

    // A new day order of firm ROOT for its customer ROOR on GAZP (instrument 1 of the seed).
    static MsgOrder Order(char side, const char* price, std::uint8_t catalyst = 1)
    {
        MsgOrder order;
        InitMsgOrder(order);
        order.msg_action = 'N';
        order.type = side;
        order.issueID = 1;
        EXPECT_EQ(FillText(order.issue_name, "GAZP"), Result{0});
        order.firmID = 11;
        EXPECT_EQ(FillText(order.firm_name, "ROOT"), Result{0});
        EXPECT_EQ(order.price.SetText(price), Result{0});
        EXPECT_EQ(order.act_price.SetText(price), Result{0});
        EXPECT_EQ(order.qty.SetText("10"), Result{0});
        EXPECT_EQ(FillText(order.settl_pair, "ROOR"), Result{0});
        order.catalyst = catalyst;
        order.order_type = 1;
        order.quote_order = 1;
        order.leave = ORDER_LEAVE_DAY;
        return order;
    }

    std::uint32_t Enter(const MsgOrder& order)
    {
        const RequestOutcome out = SendBackServRequest(COREMSG_ORDER, order, session);
        EXPECT_TRUE(out.OrderAccepted()) << out.text.toStdString();
        return out.reply.number;
    }

private:
    static vornatest::SimDsOptions Options()
    {
        vornatest::SimDsOptions o;
        o.dirPrefix = "book";
        o.user.name = "BOOK@ROOT";
        o.scheme = vornatest::SimDsOptions::Scheme::Installed;
        return o;
    }
};

TEST_F(BookSim, NewOrderAppearsOnItsSideAtItsPlace)
{
    BidBookCache bid(manager);
    AskBookCache ask(manager);
    bid.SetIssue(QStringLiteral("GAZP"));
    ask.SetIssue(QStringLiteral("GAZP"));
    ASSERT_TRUE(WaitFor([&] { return bid.IsReady() && ask.IsReady(); }));
    // The seed: bids 1954.56 (1), 1952.61 (2), 1950.65 (3); asks 1958.48 (4), 1960.43 (5), 1962.39 (6).
    ASSERT_EQ(Ids(bid), (std::vector<std::uint32_t>{1, 2, 3}));
    ASSERT_EQ(Ids(ask), (std::vector<std::uint32_t>{4, 5, 6}));
    cachetest::RecordingListener bidNotices(bid);

    // A bid between the best and the second.
    const std::uint32_t newBid = Enter(Order('B', "1953.5"));
    ASSERT_TRUE(WaitFor([&] { return bid.GetRowCount() == 4; }));
    EXPECT_EQ(Ids(bid), (std::vector<std::uint32_t>{1, newBid, 2, 3}));
    EXPECT_EQ(bid.FirmNameAt(1), QStringLiteral("ROOT"));
    EXPECT_EQ(bidNotices.Take(), cachetest::Notices{"insert 1"});

    // A new best ask, and a stop order that the book does not show yet.
    const std::uint32_t stopAsk = Enter(Order('A', "1959", 0));
    const std::uint32_t newAsk = Enter(Order('A', "1957"));
    ASSERT_TRUE(WaitFor([&] { return ask.GetRowCount() == 4; }));
    EXPECT_EQ(Ids(ask), (std::vector<std::uint32_t>{newAsk, 4, 5, 6}));
    EXPECT_EQ(Ids(bid), (std::vector<std::uint32_t>{1, newBid, 2, 3})); // the other side untouched

    // Shown stop orders: the range is opened again and the stop order takes its place by price.
    ask.SetShowStopOrders(true);
    // Ready again only at the end of the new load (its BEGIN clears the mark).
    ASSERT_TRUE(WaitFor([&] { return ask.IsReady() && ask.GetRowCount() == 5; }));
    EXPECT_EQ(Ids(ask), (std::vector<std::uint32_t>{newAsk, 4, stopAsk, 5, 6}));
    ASSERT_TRUE(ask.SelectRow(2));
    QString price;
    ask.GetListCellText(1, price, nullptr);
    EXPECT_TRUE(price.startsWith(u'\'')) << price.toStdString(); // a stop order of type 1

    // Hidden again: back to the ordinary quotes.
    ask.SetShowStopOrders(false);
    ASSERT_TRUE(WaitFor([&] { return ask.IsReady() && ask.GetRowCount() == 4; }));
    EXPECT_EQ(Ids(ask), (std::vector<std::uint32_t>{newAsk, 4, 5, 6}));
}

} // namespace
