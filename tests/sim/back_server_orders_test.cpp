// The simulated back server's order rules over the demo data: an order names one of the firm's
// settlement pairs and is covered by the customer's money or securities, or it is refused with the
// server's text and changes nothing; what it carries is kept as sent; a changed order and a market
// order meet the book as a new order does.
#include "BackServApply.h"
#include "DataServer.h"
#include "MsgFieldCodec.h"
#include "RootOrder.h"
#include "SimDataDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

using vorna::sim::DataServer;
using vorna::sim::RowValues;
namespace backserv = vorna::sim::backserv;

using vornatest::Num;

namespace {

class BackServOrders : public ::testing::Test {
protected:
    DataServer ds{DataServer::SeedDir(std::string(VORNA_SOURCE_DIR) + "/sim/data")};
    const std::uint32_t gazp = ds.FindRows("Issue", "name", "GAZP").front();

    MsgOrder Order(char side, const std::string& price, const std::string& qty, const char* pair = "ROOR")
    {
        MsgOrder m = vornatest::RootOrder(gazp, "GAZP", side, price, qty, pair);
        m.quote_order = 2;
        m.leave = 1;
        return m;
    }
    CoreMsgReply Send(const MsgOrder& m) { return backserv::ApplyOrder(&ds, "ROOT@ADMIN", m); }
    std::string Ask() { return ds.GetValue("Issue", gazp, "ask_inside_price"); }
    std::string Bid() { return ds.GetValue("Issue", gazp, "bid_inside_price"); }
};

} // namespace

TEST_F(BackServOrders, AnOrderTheCustomerCannotCoverIsRefusedWithTheReason)
{
    const struct {
        const char* what;
        char side;
        const char* qty;
        const char* pair;
        const char* reason;
    } cases[] = {
        {"no settlement pair", 'B', "10", "", "Settlement pair"},
        {"another firm's pair", 'B', "10", "BRKR", "BRKR"},
        {"more money than the pair has", 'B', "9999999", "ROOR", "Not enough money"},
        {"an amount no figure holds", 'B', "999999999999999", "ROOR", "Error: Amount too large"},
        {"more securities than the pair holds", 'A', "4760", "ROOR", "Not enough securities"},
    };
    const std::size_t quotes = ds.RowCount("Quote"), trades = ds.RowCount("Trade");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CoreMsgReply r = Send(Order(c.side, c.side == 'B' ? Ask() : Bid(), c.qty, c.pair));
        EXPECT_NE(r.result, 0);
        EXPECT_NE(std::string(FieldText(r.reply_text)).find(c.reason), std::string::npos) << FieldText(r.reply_text);
        EXPECT_EQ(ds.RowCount("Quote"), quotes);
        EXPECT_EQ(ds.RowCount("Trade"), trades);
    }
    // What the pair holds (4750 GAZP free, 1.9 million roubles) goes.
    EXPECT_EQ(Send(Order('A', Bid(), "4750")).result, 0);
    EXPECT_EQ(Send(Order('B', "1000.00", "1000")).result, 0);
}

TEST_F(BackServOrders, AnOrderCarriesNoReservedQuantityOfItsOwn)
{
    const CoreMsgReply r = Send(Order('B', "1900.00", "30"));
    ASSERT_EQ(r.result, 0) << FieldText(r.reply_text);
    EXPECT_EQ(ds.GetValue("Quote", r.number, "qty"), "30");
    EXPECT_EQ(Num(ds.GetValue("Quote", r.number, "res_qty")), 0.0);

    // A one-side quote keeps the reserved quantity it sends, never more than its quantity.
    for (const auto& [sent, kept] : {std::pair{"7", 7.0}, std::pair{"50", 20.0}}) {
        MsgQuote q;
        InitMsgQuote(q);
        q.msg_action = 'N';
        q.type = 'B';
        q.issueID = gazp;
        ASSERT_EQ(FillText(q.issue_name, "GAZP"), Result{0});
        q.firmID = 11;
        ASSERT_EQ(FillText(q.settl_pair, "ROOR"), Result{0});
        ASSERT_EQ(q.price.SetText("1900.00"), Result{0});
        ASSERT_EQ(q.qty.SetText("20"), Result{0});
        ASSERT_EQ(q.res_qty.SetText(sent), Result{0});
        const CoreMsgReply a = backserv::ApplyQuote(&ds, "ROOT@ADMIN", q);
        ASSERT_EQ(a.result, 0) << FieldText(a.reply_text);
        EXPECT_EQ(Num(ds.GetValue("Quote", a.number, "res_qty")), kept) << sent;
        EXPECT_EQ(ds.GetValue("Quote", a.number, "firm_name"), "ROOT");
    }
}

TEST_F(BackServOrders, AChangeToACrossingPriceTradesAsANewOrderDoes)
{
    const std::string ask = Ask();
    const CoreMsgReply r = Send(Order('B', "1900.00", "10"));
    ASSERT_EQ(r.result, 0) << FieldText(r.reply_text);
    const std::size_t trades = ds.RowCount("Trade");

    MsgOrder change = Order('B', ask, "10");
    change.msg_action = 'U';
    change.id = r.number;
    const CoreMsgReply u = Send(change);
    ASSERT_EQ(u.result, 0) << FieldText(u.reply_text);
    ASSERT_EQ(ds.RowCount("Trade"), trades + 1);
    const auto t = static_cast<std::uint32_t>(trades + 1);
    EXPECT_EQ(ds.GetValue("Trade", t, "price"), ask);
    EXPECT_EQ(ds.GetValue("Trade", t, "init_quoteID"), std::to_string(r.number));
    EXPECT_TRUE(ds.GetValue("Quote", r.number, "issue_name").empty()); // filled
    EXPECT_LT(Num(ds.GetValue("Issue", gazp, "bid_inside_price")), Num(Ask())); // never crossed
}

TEST_F(BackServOrders, AMarketOrderTakesTheBookAtItsPricesAndKeepsNoRest)
{
    // The two best asks and ten more than they hold.
    std::vector<std::pair<double, double>> asks;
    for (const auto& [id, q] : ds.Select("Quote", "issue_name", "GAZP", {"type", "price", "qty", "catalyst"}))
        if (q.at("type") == "A" && q.at("catalyst") == "1") asks.emplace_back(Num(q.at("price")), Num(q.at("qty")));
    std::sort(asks.begin(), asks.end());
    ASSERT_GE(asks.size(), 3u);
    const double all = [&] { double s = 0; for (const auto& a : asks) s += a.second; return s; }();
    const std::size_t trades = ds.RowCount("Trade"), quotes = ds.RowCount("Quote");

    MsgOrder m = Order('B', "0", std::to_string(static_cast<long long>(all) + 10));
    m.order_type = 0; // market
    const CoreMsgReply r = Send(m);
    ASSERT_EQ(r.result, 0) << FieldText(r.reply_text);
    ASSERT_EQ(ds.RowCount("Trade"), trades + asks.size());
    for (std::size_t i = 0; i < asks.size(); ++i)
        EXPECT_EQ(Num(ds.GetValue("Trade", static_cast<std::uint32_t>(trades + 1 + i), "price")), asks[i].first);
    EXPECT_TRUE(ds.GetValue("Quote", r.number, "issue_name").empty()); // the ten left are not kept
    EXPECT_EQ(ds.RowCount("Quote"), quotes - asks.size());
    EXPECT_EQ(Num(ds.GetValue("Issue", gazp, "ask_inside_price")), 0.0);
}

TEST_F(BackServOrders, ABondIsPaidAsAPerCentOfItsNominalAndItsOrdersCarryTheYield)
{
    const std::uint32_t ofz = ds.FindRows("Issue", "name", "OFZ2601").front();
    MsgOrder m = Order('B', ds.GetValue("Issue", ofz, "ask_inside_price"), "10");
    m.issueID = ofz;
    ASSERT_EQ(FillText(m.issue_name, "OFZ2601"), Result{0});
    const std::size_t trades = ds.RowCount("Trade");
    ASSERT_EQ(Send(m).result, 0);
    ASSERT_EQ(ds.RowCount("Trade"), trades + 1);
    const auto t = static_cast<std::uint32_t>(trades + 1);
    // Ten bonds of 1000 at about 104 per cent: some ten thousand roubles and the accrued interest.
    const double price = Num(ds.GetValue("Trade", t, "price"));
    EXPECT_NEAR(Num(ds.GetValue("Trade", t, "volume")), (price * 10 + Num(ds.GetValue("Trade", t, "nkd_1"))) * 10, 0.005);
    EXPECT_GT(Num(ds.GetValue("Trade", t, "volume")), 10000.0);

    // A bid below par rests with its yield; a lower price is a higher yield.
    std::vector<double> yields;
    for (const char* p : {"99.000", "98.000"}) {
        MsgOrder bid = Order('B', p, "10");
        bid.issueID = ofz;
        ASSERT_EQ(FillText(bid.issue_name, "OFZ2601"), Result{0});
        const CoreMsgReply r = Send(bid);
        ASSERT_EQ(r.result, 0) << FieldText(r.reply_text);
        yields.push_back(Num(ds.GetValue("Quote", r.number, "yield")));
    }
    EXPECT_GT(yields[0], 1.0);
    EXPECT_GT(yields[1], yields[0]);
}
