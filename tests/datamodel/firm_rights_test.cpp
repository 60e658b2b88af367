// The caches of the auction participation rights: sale and purchase rights from scripted server
// events, and the participant list that its dialog fills.
#include "RightSaleCache.h"
#include "instrument_test_support.h"

#include <gtest/gtest.h>

using namespace cachetest;

namespace {

// The values carry no names, so their order must match the field list of the subscription:
// issueID, issue_name, firmID, firm_name, r_sale, r_purchase.
Bytes Right(std::uint32_t issueId, const std::string& issue, std::uint32_t firmId, const std::string& firm, char sale,
            char purchase)
{
    return Bytes().u32(issueId).c(issue).u32(firmId).c(firm).u8(static_cast<std::uint8_t>(sale)).u8(static_cast<std::uint8_t>(purchase));
}

std::vector<std::string> Texts(DSTableBase& cache, int column)
{
    // One test calls this with the manager's lock already held, so it relies on the same thread
    // being able to take that lock again.
    DSLockGuard lock(cache.GetManager());
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < cache.GetRowCount(); ++i) {
        // GetCellText reads the selected row, so each row is selected first. The selection is left
        // on the last row.
        cache.SelectRow(i);
        QString text;
        cache.GetCellText(column, text, nullptr);
        out.push_back(text.toStdString());
    }
    return out;
}

using Strings = std::vector<std::string>;

TEST(FirmRights, SaleAndPurchaseListsByInstrumentThenFirm)
{
    FakeLink link;
    DSConnectionManager manager(&link);
    RightSaleCache sale(true, manager);
    RightPurchaseCache purchase(true, manager);
    sale.OpenDynamic();
    purchase.OpenDynamic();
    // The opens are recorded in call order, so entry 0 belongs to the sale list and entry 1 to the
    // purchase list.
    const auto opens = link.Opens();
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0].table, "RightSale");
    EXPECT_EQ(opens[0].fields, "issueID,issue_name,firmID,firm_name,r_sale,r_purchase");
    EXPECT_EQ(opens[0].keys, "issueID,r_sale");
    EXPECT_EQ(opens[1].keys, "issueID,r_purchase");

    Feed feed(manager, sale);
    feed.Begin();
    feed.Add(1, Right(7, "SBER", 3, "CITX", 'Y', 'N'));
    feed.Add(2, Right(2, "GAZP", 3, "citx", 'Y', 'N'));
    feed.Add(3, Right(7, "SBER", 1, "BRKA", 'Y', 'Y'));
    feed.Add(4, Right(2, "GAZP", 1, "BRKA", 'Y', 'N'));
    feed.ReplEnd();
    feed.Sync();
    // The expected rows have ids 4, 2, 3, 1: GAZP before SBER, and BRKA before the other firm
    // within each instrument.
    EXPECT_EQ(Texts(sale, 0), (Strings{"BRKA", "citx", "BRKA", "CITX"}));
    EXPECT_EQ(Texts(sale, 1), (Strings{"", "", "", ""}));
    // With a timeout of 0 this succeeds only because the load has already finished.
    EXPECT_EQ(sale.WaitSynchronized(0), 1);
    // Row 1 holds "citx" and is passed over, so this search respects letter case.
    EXPECT_EQ(sale.FindExact(QStringLiteral("CITX"), 0), 3);

    // Instrument name and firm name together are the key; the ids and rights are filled in from
    // the row found, the third one sent.
    RightSaleRow key;
    key.issue_name = QStringLiteral("SBER");
    key.firm_name = QStringLiteral("BRKA");
    ASSERT_TRUE(sale.FindByKey(key));
    EXPECT_EQ(key.id, 3u);
    EXPECT_EQ(key.firmID, 1u);
    EXPECT_EQ(key.issueID, 7u);
    EXPECT_EQ(key.r_purchase, 'Y');
}

TEST(FirmRights, ParticipantListIsReadyAndSorted)
{
    FakeLink link;
    DSConnectionManager manager(&link);
    ParticipantListCache list(false, manager);
    // This list has no subscription to complete it, so it is declared ready by hand; the last
    // check confirms that nothing was opened.
    list.MakeReady();
    EXPECT_TRUE(list.IsReady());
    RecordingListener listener(list);
    DSLockGuard lock(manager);
    ParticipantRow b;
    b.id = 1;
    b.orderKey = QStringLiteral("b");
    b.mark = 'S';
    ParticipantRow a;
    a.id = 2;
    a.orderKey = QStringLiteral("A");
    list.InsertRow(b);
    list.InsertRow(a);
    // Both rows go in at 0: "b" into the empty list, then "A" in front of it, pushing "b" to 1.
    EXPECT_EQ(listener.Take(), (Notices{"insert 0", "insert 0"}));
    EXPECT_EQ(Texts(list, 1), (Strings{"A", "b"}));
    // The mark of the first row was never set, and it shows as "?".
    EXPECT_EQ(Texts(list, 0), (Strings{"?", "S"}));
    EXPECT_TRUE(link.Opens().empty());
}

} // namespace
