// The watched report of the report pages against the simulator.
#include "ReportTradeCaches.h"

#include "SimDsFixture.h"

#include <gtest/gtest.h>

namespace {

vornatest::SimDsOptions Options()
{
    vornatest::SimDsOptions o;
    o.dirPrefix = "watch";
    return o;
}

class ReportWatchTest : public vornatest::SimDsFixture {
protected:
    ReportWatchTest() : SimDsFixture(Options()) {}

    std::uint32_t AddReport(const char* status)
    {
        // Reports made here differ in id and status only.
        return Data().AddRow("Trade", {{"type", "B"}, {"status", status}, {"issueID", "2"}, {"issue_name", "SBER"},
                                       {"price", "100"}, {"qty", "5"}, {"init_name", "TEST"}, {"conf_name", "BRK1"}});
    }
};

} // namespace

TEST_F(ReportWatchTest, HoldsOnlyTheWatchedRowAndFollowsIt)
{
    // This report is there to be left out: it has the same values and status as the watched one,
    // so a row count of 1 shows that the source selects by id.
    const std::uint32_t other = AddReport("1");
    const std::uint32_t id = AddReport("1");
    ASSERT_NE(id, 0u);
    ASSERT_NE(other, 0u);
    // Counted before the watch opens: an open watch adds exactly one subscription, and closing it
    // has to bring the number back to this base.
    const std::size_t base = Data().SubscriptionCount();
    ReportWatchCache watch(manager);
    watch.SetWatchedId(id, 0);
    ASSERT_TRUE(WaitFor([&] { return watch.IsReady(); }));
    EXPECT_EQ(watch.GetRowCount(), 1);
    CReportItem row;
    ASSERT_TRUE(watch.GetWatchedRow(row));
    EXPECT_EQ(row.id, id);
    EXPECT_EQ(row.status, 1);

    // The same id while open: no new subscription.
    watch.SetWatchedId(id, 0);
    EXPECT_TRUE(WaitSubscriptions(base + 1));

    ASSERT_TRUE(Data().UpdateRow("Trade", id, {{"status", "2"}}));
    // The row count belongs to the condition, since an update has to replace the held row and not
    // add a second one.
    ASSERT_TRUE(WaitFor([&] { return watch.GetRowCount() == 1 && watch.RowAt(0).status == 2; }));

    // 0 closes the source and forgets the row.
    watch.SetWatchedId(0, 0);
    EXPECT_TRUE(WaitSubscriptions(base));
    EXPECT_EQ(watch.GetRowCount(), 0);
    EXPECT_FALSE(watch.GetWatchedRow(row));
}
