// The simulated clearing centre and auction desk over the demo data: withdrawals move holdings and
// are booked, a carried-out withdrawal comes back once, deactivated orders move to "SaveOrder" and
// back, and a firm without purchase right cannot bid in an auction.
#include "AssetAuctionDesk.h"
#include "CodePage.h"
#include "DataServer.h"

#include <gtest/gtest.h>

#include <cstring>

using vorna::sim::DataServer;
using vorna::sim::RowValues;
namespace backserv = vorna::sim::backserv;

namespace {

// Each call throws the former server away and loads the demo data afresh, so no test sees
// another's changes. A reference from an earlier call is dead after the next one; a test should
// call this once and keep the result.
DataServer& Demo()
{
    static DataServer* ds = nullptr;
    delete ds;
    ds = new DataServer(DataServer::SeedDir(std::string(VORNA_SOURCE_DIR) + "/sim/data"));
    return *ds;
}

// Copies at most N - 1 characters and leaves the last byte alone, so the message must start
// zeroed, as `m{}` makes it. A shorter text is padded with zeros, so nothing of a longer one
// remains when a field is filled again.
template <std::size_t N> void Put(char (&field)[N], const char* text) { std::strncpy(field, text, N - 1); }

// A request of firm ROOT on its pair ROOR. In these tests the action is 'o' to withdraw and 'r' to
// bring back, and the type is 'M' with money and 'I' with securities. The amount goes in as text,
// and one that does not parse fails the test.
MsgAssetOut Out(char action, const char* name, char type, const char* amount)
{
    MsgAssetOut m{};
    m.msg_action = action;
    Put(m.f_name, "ROOT");
    Put(m.settl_pair, "ROOR");
    Put(m.name, name);
    m.active_type = type;
    EXPECT_EQ(m.free.SetText(amount), R_SUCCESS);
    return m;
}

std::string Free(DataServer& ds, std::uint32_t asset) { return ds.GetValue("Asset", asset, "free"); }

} // namespace

TEST(ClearingDesk, WithdrawalMovesTheHoldingAndIsBooked)
{
    DataServer& ds = Demo();
    const std::size_t booked = ds.RowCount("AssetIO");
    // Asset row 78 is the rouble holding that the request below draws on; the test relies on that
    // row number in the demo data.
    const double before = std::strtod(Free(ds, 78).c_str(), nullptr);
    const CoreMsgReply r = backserv::ApplyAssetOut(&ds, Out('o', "RUB", 'M', "5000"));
    ASSERT_EQ(r.result, 0) << FieldText(r.reply_text);
    EXPECT_EQ(ds.RowCount("AssetIO"), booked + 1);
    EXPECT_EQ(std::strtod(Free(ds, 78).c_str(), nullptr), before - 5000);
    // The reply's number is the id of the new "AssetIO" row, so the booking is read through it.
    EXPECT_EQ(ds.GetValue("AssetIO", r.number, "status"), "14");
    EXPECT_EQ(ds.GetValue("AssetIO", r.number, "opcode"), "o");
    EXPECT_EQ(ds.GetValue("AssetIO", r.number, "acct_num"), "BA00000016");

    // More than is free, an unknown pair or asset, and a zero amount change nothing.
    for (const MsgAssetOut& bad : {Out('o', "RUB", 'M', "99999999"), Out('o', "OFZ2701", 'I', "1"), Out('o', "RUB", 'M', "0")}) {
        // The count stays at one more than at the start, from the withdrawal that succeeded: a
        // refused request books nothing.
        EXPECT_NE(backserv::ApplyAssetOut(&ds, bad).result, 0);
        EXPECT_EQ(ds.RowCount("AssetIO"), booked + 1);
    }
    // One rouble on ROOR would be covered, so with only the pair changed the refusal must come
    // from the pair.
    MsgAssetOut other = Out('o', "RUB", 'M', "1");
    Put(other.settl_pair, "BRKR");
    EXPECT_NE(backserv::ApplyAssetOut(&ds, other).result, 0) << "another firm's pair";
}

TEST(ClearingDesk, ACarriedOutWithdrawalComesBackOnce)
{
    DataServer& ds = Demo();
    const double before = std::strtod(Free(ds, 76).c_str(), nullptr);
    const CoreMsgReply r = backserv::ApplyAssetOut(&ds, Out('r', "GAZP", 'I', "250"));
    ASSERT_EQ(r.result, 0) << FieldText(r.reply_text);
    // Bringing back adds no booking of its own: it finds the withdrawal of the same asset and
    // amount, here row 1 of the demo data, and moves that row to status "15".
    EXPECT_EQ(r.number, 1u);
    EXPECT_EQ(ds.GetValue("AssetIO", 1, "status"), "15");
    EXPECT_EQ(std::strtod(Free(ds, 76).c_str(), nullptr), before + 250);
    // The same request again finds that row already brought back, so the holding cannot be
    // credited twice.
    EXPECT_NE(backserv::ApplyAssetOut(&ds, Out('r', "GAZP", 'I', "250")).result, 0) << "returned twice";
    EXPECT_NE(backserv::ApplyAssetOut(&ds, Out('r', "RUB", 'M', "1")).result, 0) << "no withdrawal of that amount";
}

TEST(AuctionDesk, DeactivateAndRestoreMoveTheOrder)
{
    DataServer& ds = Demo();
    const RowValues order = {{"type", "B"},        {"issueID", "5"},      {"issue_name", "ROSN"}, {"firmID", "11"},
                             {"firm_name", "ROOT"}, {"price", "3400"},    {"qty", "10"},          {"res_qty", "10"},
                             {"quote_order", "1"}, {"order_type", "1"},   {"catalyst", "1"},      {"settl_pair", "ROOR"}};
    // AddRow gives 0 when it fails; any other value is the new row's id.
    const std::uint32_t id = ds.AddRow("Quote", order);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(backserv::auction::Deactivate(ds, id).result, 0);
    // A removed row reads as empty text, which is how the test knows that the order has left the
    // book.
    EXPECT_TRUE(ds.GetValue("Quote", id, "issue_name").empty());
    // The saved row has an id of its own and keeps the order's former id in "quoteID", so it is
    // looked up by that column.
    const auto saved = ds.FindRows("SaveOrder", "quoteID", std::to_string(id));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(ds.GetValue("SaveOrder", saved[0], "firm_name"), "ROOT");
    EXPECT_NE(backserv::auction::Deactivate(ds, id).result, 0) << "an order that is gone";

    // Restore takes the former id to find the saved row, and the order's values to enter it again.
    // The reply gives the id in "Quote" to use from here on, so the test does not count on getting
    // the old one back.
    const CoreMsgReply restored = backserv::auction::Restore(ds, id, order);
    ASSERT_EQ(restored.result, 0);
    EXPECT_EQ(ds.GetValue("Quote", restored.number, "issue_name"), "ROSN");
    EXPECT_TRUE(ds.FindRows("SaveOrder", "quoteID", std::to_string(id)).empty());
    EXPECT_NE(backserv::auction::Restore(ds, id, order).result, 0) << "restored twice";
}

TEST(AuctionDesk, AFirmWithoutPurchaseRightCannotBid)
{
    DataServer& ds = Demo();
    MsgOrder m{};
    m.msg_action = 'N';
    m.type = 'B';
    m.issueID = 5; // ROSN, AUC_A; ROOT's purchase right is taken in the demo data
    Put(m.firm_name, "ROOT");
    // A value is the refusal and an empty result lets the bid pass. Each check below departs from
    // this refused bid in one respect: the firm, then the issue, then the side.
    EXPECT_TRUE(backserv::auction::CheckBid(ds, m).has_value());
    Put(m.firm_name, "DLTA");
    EXPECT_FALSE(backserv::auction::CheckBid(ds, m).has_value()) << "a firm without a row may buy";
    m.issueID = 1; // GAZP, no auction
    Put(m.firm_name, "ROOT");
    EXPECT_FALSE(backserv::auction::CheckBid(ds, m).has_value());
    // Back to the firm and issue that were refused at first, so only the side can make the
    // difference.
    m.issueID = 5;
    m.type = 'A';
    EXPECT_FALSE(backserv::auction::CheckBid(ds, m).has_value()) << "only bids are checked";
}
