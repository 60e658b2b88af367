// One aggregated-orders cell against the simulated Data Server: the instrument box lists the
// instruments by name, picking one names it and shows its ladder, and a dropped instrument is named
// in the box as well.
#include "AggOrdersWnd.h"
#include "CFEDataObject.h"
#include "IssueCache.h"
#include "IssueNameCache.h"
#include "LookupCaches.h"
#include "LookupControls.h"
#include "PairsTestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

class AggCellSim : public pairstest::SimFixture {
public:
    void SetUp() override
    {
        pairstest::SimFixture::SetUp();
        issues = std::make_unique<FilteredIssueCache>(false, true, manager);
        nonAuction = std::make_unique<NonAuctionIssueCache>(manager);
        nonAuction->OpenDynamic();
        routed = std::make_unique<RoutedIssueNameCache>(manager);
        ASSERT_TRUE(WaitFor([&] { return issues->IsReady() && nonAuction->IsReady() && routed->IsReady(); }));
        theIssueCache = issues.get();
        theNonAuctionIssueCache = nonAuction.get();
        theRoutedIssueNameCache = routed.get();
    }
    void TearDown() override
    {
        theIssueCache = nullptr;
        theNonAuctionIssueCache = nullptr;
        theRoutedIssueNameCache = nullptr;
        routed.reset();
        nonAuction.reset();
        issues.reset();
        pairstest::SimFixture::TearDown();
    }

    static CFEDataObject Dropped(const char* issue)
    {
        CFEDataObject data;
        data.tableName = QStringLiteral("Issue");
        data.classTag = QStringLiteral("class_CMMItem");
        data.AddColumn(QStringLiteral("issue_name"), CFEDataObject::TypeText8);
        data.AddRows(1);
        data.SetString(data.FindColumn(QStringLiteral("issue_name")), 0, issue);
        return data;
    }

    std::unique_ptr<FilteredIssueCache> issues;
    std::unique_ptr<NonAuctionIssueCache> nonAuction;
    std::unique_ptr<RoutedIssueNameCache> routed;
};

} // namespace

TEST_F(AggCellSim, TheInstrumentBoxNamesEveryInstrumentAndTheChosenOne)
{
    CAggsWnd cell(&manager);
    cell.resize(300, 400);
    cell.Create();
    QApplication::processEvents();
    LookupComboBoxBase* combo = cell.Header()->Combo();
    ASSERT_NE(combo, nullptr);
    std::int32_t rows = 0;
    {
        DSLockGuard lock(manager);
        rows = nonAuction->GetRowCount();
    }
    ASSERT_GT(rows, 2);
    ASSERT_EQ(combo->count(), rows);
    for (int i = 0; i < combo->count(); ++i) EXPECT_FALSE(combo->itemText(i).isEmpty()) << i;

    // The user picks SBER in the box: the cell takes it and the box names it.
    const int sber = combo->findText(QStringLiteral("SBER"));
    ASSERT_GE(sber, 0);
    combo->setCurrentIndex(sber);
    emit combo->activated(sber);
    EXPECT_EQ(cell.Header()->Instrument(), QStringLiteral("SBER"));
    EXPECT_EQ(cell.Cache()->GetInstrument(), QStringLiteral("SBER"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("SBER"));
    EXPECT_EQ(cell.Header()->CurrencyText(), QStringLiteral("RUB"));

    // A dropped instrument is named in the box too, also after a refill of the list.
    CFEDataObject gazp = Dropped("GAZP");
    EXPECT_EQ(cell.ConsumeData(gazp, 0, 0), 1);
    EXPECT_EQ(cell.Header()->Instrument(), QStringLiteral("GAZP"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("GAZP"));
    cell.Header()->RefillCombo();
    EXPECT_EQ(combo->count(), rows);
    EXPECT_EQ(combo->currentText(), QStringLiteral("GAZP"));
}
