// Deactivate and restore: which orders are listed, their order, the key bounds and the request of
// one row.
#include "DeactivateRestore.h"

#include <gtest/gtest.h>

namespace {

// Checks saved orders from listing to request without a Data Server. Rows built here pass through
// the admission filter, the sort comparison, the key bounds and the composing of a MsgOrder. The
// last argument of the comparison and of the request, and the middle one of the bound, picks the
// mode: 0 restores, 1 deactivates. The defaults set here, quote_order 1 and catalyst 1, are what
// the filter admits, so a test changes only the field it is about.
SavedOrderRow Row(std::uint32_t id, const char* issue, char type, const char* price, int minute = 0)
{
    SavedOrderRow r;
    r.id = id;
    r.issue_name = QString::fromLatin1(issue);
    r.type = type;
    EXPECT_EQ(r.price.SetText(price), R_SUCCESS);
    r.moment.year = 2026;
    r.moment.month = 12;
    r.moment.day = 15;
    r.moment.hour = 10;
    r.moment.minute = static_cast<std::uint8_t>(minute);
    r.quote_order = 1;
    r.catalyst = 1;
    return r;
}

} // namespace

TEST(SavedOrders, OnlyPlainOwnOrdersOnKnownInstruments)
{
    const auto known = [](const QString& name) { return name == u"ROSN"; };
    SavedOrderRow r = Row(1, "ROSN", 'B', "10");
    EXPECT_TRUE(AdmitsSavedOrder(r, known));
    r.quote_order = 2;
    EXPECT_FALSE(AdmitsSavedOrder(r, known));
    // Each field goes back to its good value before the next one is spoiled, so every refusal has
    // a single cause.
    r.quote_order = 1;
    r.catalyst = 0;
    EXPECT_FALSE(AdmitsSavedOrder(r, known));
    r.catalyst = 1;
    r.issue_name = QStringLiteral("GONE");
    EXPECT_FALSE(AdmitsSavedOrder(r, known));
    EXPECT_TRUE(Row(2, "ROSN", 'A', "1").selected) << "every listed order starts marked";
}

TEST(SavedOrders, RestoreListsTheNewestFirstThenInstrumentSidePriceId)
{
    // Id 6 has the latest minute, 7, so restore puts it first despite its name. The rest share
    // minute 1: GAZP precedes SBER, side A precedes B, price 9 precedes 10, and ids 1 and 2 differ
    // only in the id.
    std::vector<SavedOrderRow> rows = {Row(5, "SBER", 'B', "10", 1), Row(4, "GAZP", 'B', "10", 1),
                                       Row(3, "GAZP", 'A', "10", 1),  Row(2, "GAZP", 'A', "9", 1),
                                       Row(1, "GAZP", 'A', "9", 1),   Row(6, "ZZZZ", 'B', "1", 7)};
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return CompareSavedOrders(a, b, 0) < 0; });
    std::vector<std::uint32_t> ids;
    for (const auto& r : rows) ids.push_back(r.id);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{6, 1, 2, 3, 4, 5}));
    // Deactivation ignores the moment.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return CompareSavedOrders(a, b, 1) < 0; });
    // With the moment out of the comparison the name leads, so ZZZZ (id 6) moves from first to
    // last.
    EXPECT_EQ(rows.front().id, 1u);
    EXPECT_EQ(rows.back().id, 6u);
}

TEST(SavedOrders, BoundsByMode)
{
    EXPECT_EQ(SavedOrderBound(QStringLiteral("ROOT"), 1, false), "ROOT");
    EXPECT_EQ(SavedOrderBound(QStringLiteral("ROOT"), 1, true), "ROOT");
    // Restore keys have two more parts after the firm, each preceded by \x01. A space fills them
    // in the lower bound and \x7F in the upper, so the range spans printable ASCII values of both.
    EXPECT_EQ(SavedOrderBound(QStringLiteral("ROOT"), 0, false), std::string("ROOT\x01 \x01 "));
    EXPECT_EQ(SavedOrderBound(QStringLiteral("ROOT"), 0, true), std::string("ROOT\x01\x7F\x01\x7F"));
    // Without a firm name the bound is empty even for the upper end of restore, with no separators
    // added.
    EXPECT_EQ(SavedOrderBound(QString(), 0, true), "");
}

TEST(SavedOrders, RequestOfOneRow)
{
    SavedOrderRow r = Row(77, "ROSN", 'A', "3400.5");
    r.quoteID = 12;
    r.issueID = 5;
    r.firmID = 11;
    r.firm_name = QStringLiteral("ROOT");
    r.settl_pair = QStringLiteral("ROOR");
    r.memo = QStringLiteral("memo");
    r.ext_id = 9;
    r.paycond = 'T';
    r.order_type = 1;
    ASSERT_EQ(r.qty.SetText("10"), R_SUCCESS);
    ASSERT_EQ(r.max_asset.SetText("34005"), R_SUCCESS);
    const MsgOrder deactivate = ComposeSavedOrderRequest(r, 1);
    EXPECT_EQ(deactivate.msg_action, 'S');
    EXPECT_EQ(deactivate.id, 77u) << "the live order's own id";
    const MsgOrder restore = ComposeSavedOrderRequest(r, 0);
    EXPECT_EQ(restore.msg_action, 'R');
    EXPECT_EQ(restore.id, 12u) << "the order the saved row came from";
    // Only the action and the id depend on the mode; everything checked in this loop must be equal
    // in both requests.
    for (const MsgOrder* m : {&deactivate, &restore}) {
        EXPECT_EQ(m->type, 'A');
        EXPECT_EQ(m->issueID, 5u);
        EXPECT_EQ(m->firmID, 11u);
        EXPECT_STREQ(m->issue_name, "ROSN");
        EXPECT_STREQ(m->settl_pair, "ROOR");
        EXPECT_EQ(m->price.ToText(), "3400.50000");
        EXPECT_EQ(m->qty.ToText(), "10");
        EXPECT_EQ(m->max_asset.ToText(2, true), "34005.00");
        EXPECT_EQ(m->leave, 1);
        // The row carries ext_id 9, yet neither request passes it on.
        EXPECT_EQ(m->ext_id, 0u);
        EXPECT_EQ(m->mm, 0);
        EXPECT_EQ(m->type_wks, 0);
    }
}

TEST(SavedOrders, AnEditedRowRestoresWithItsEditsOnly)
{
    SavedOrderRow r = Row(77, "ROSN", 'A', "3400.5");
    r.quoteID = 12;
    r.settl_pair = QStringLiteral("ROOR");
    r.paycond = 'B';
    ASSERT_EQ(r.qty.SetText("10"), R_SUCCESS);
    CQuoteItem edited = r.AsQuoteItem();
    EXPECT_EQ(edited.leave, 1) << "a saved order comes back for the day unless edited";
    ASSERT_EQ(edited.price.SetText("3390"), R_SUCCESS);
    ASSERT_EQ(edited.qty.SetText("15"), R_SUCCESS);
    edited.memo = QStringLiteral("edited");
    edited.leave = 65000;
    edited.all_non = 1;
    edited.i_code = QStringLiteral("AR1");
    edited.issue_name = QStringLiteral("GAZP"); // the dialog never changes it; the row keeps its own
    // The edits are copied back field by field: price 3390, quantity 15 and the rest reach the
    // row, while GAZP is dropped.
    r.TakeEdits(edited);
    EXPECT_EQ(r.issue_name, QStringLiteral("ROSN"));
    const MsgOrder restore = ComposeSavedOrderRequest(r, 0);
    EXPECT_EQ(restore.price.ToText(), "3390.00000");
    EXPECT_EQ(restore.qty.ToText(), "15");
    EXPECT_STREQ(restore.memo, "edited");
    EXPECT_STREQ(restore.i_code, "AR1");
    EXPECT_EQ(restore.all_non, 1);
    EXPECT_EQ(restore.leave, 65000) << "the validity chosen in the edit goes with the restored order";
    EXPECT_EQ(ComposeSavedOrderRequest(r, 1).leave, 1) << "deactivation always sends 1";
}
