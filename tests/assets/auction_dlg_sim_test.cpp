// The auction order dialog against the simulator: its instrument combo follows the dialog's own
// list of auction instruments, its customer combo the pairs of the chosen instrument that the
// customers filter admits, and the bids pane heads its third column by the auction's kind.
#include "AuctionOrderDlg.h"

#include "Controls.h"
#include "DecimalFields.h"
#include "OrderCachesFixture.h"
#include "QtPump.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "MemoryFilterStore.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using MemoryCustomers = MemoryFilterStore;

QStringList Items(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        if (!box->itemText(i).trimmed().isEmpty()) out << box->itemText(i);
    out.sort();
    return out;
}

class AuctionDlgTest : public vornatest::OrderCachesFixture {
protected:
    AuctionDlgTest() : OrderCachesFixture("auctiondlg", {1, 2, 9, 12, 14, 15, 16, 17}) {}

    void SetUp() override
    {
        SetCustomersFilterStore(&customers);
        SetUpCaches();
    }
    void TearDown() override
    {
        dlg.reset();
        TearDownCaches();
        SetCustomersFilterStore(nullptr);
    }

    void Open() { dlg = std::make_unique<CIPODlg>(nullptr, manager); }
    bool ComboHolds(QComboBox* box, const QStringList& want)
    {
        return vornatest::PumpUntil([&] { return Items(box) == want; }, 10000);
    }
    void Choose(const QString& issue)
    {
        dlg->IssueBox()->setCurrentIndex(dlg->IssueBox()->findText(issue));
        dlg->OnIssueChosen();
    }

    MemoryCustomers customers;
    std::unique_ptr<CIPODlg> dlg;
};

} // namespace

TEST_F(AuctionDlgTest, InstrumentComboFollowsTheAuctionInstruments)
{
    Open();
    const QStringList demo{QStringLiteral("CHMF"), QStringLiteral("OFZ2701"), QStringLiteral("ROSN")};
    ASSERT_TRUE(ComboHolds(dlg->IssueBox(), demo)) << Items(dlg->IssueBox()).join(u',').toStdString();

    // A new auction comes in while the dialog is open; one that loses its token (or only has the
    // word without the auction bit) is not offered.
    Data().AddRow("Issue", {{"name", "AUCNEW"}, {"type", "256"}, {"properties", "X,AUC_E"}, {"currency", "RUB"},
                            {"price_currency", "RUB"}, {"settl_currency", "RUB"}, {"depo_accounts", "DEP"}});
    Data().AddRow("Issue", {{"name", "AUCWORD"}, {"type", "0"}, {"properties", "AUC_E"}});
    Data().UpdateRow("Issue", 14, {{"properties", "FD"}}); // CHMF
    EXPECT_TRUE(ComboHolds(dlg->IssueBox(),
                           {QStringLiteral("AUCNEW"), QStringLiteral("OFZ2701"), QStringLiteral("ROSN")}))
        << Items(dlg->IssueBox()).join(u',').toStdString();
}

TEST_F(AuctionDlgTest, CustomerComboHoldsThePairsTheCustomersFilterAdmits)
{
    customers.lists[QStringLiteral("DEP")] = {QStringLiteral("BRKR"), QStringLiteral("BRKU"), QStringLiteral("ROOR")};
    Open();
    ASSERT_TRUE(ComboHolds(dlg->IssueBox(), {QStringLiteral("CHMF"), QStringLiteral("OFZ2701"), QStringLiteral("ROSN")}));
    EXPECT_FALSE(dlg->PairBox()->isEnabled()) << "no instrument, no customer";

    // The instrument's depository and settlement currency: BRKU (dollars) stays out.
    Choose(QStringLiteral("OFZ2701"));
    EXPECT_EQ(dlg->Pairs().GetThirdFilter(), QStringLiteral("OFZ2701"));
    EXPECT_EQ(Items(dlg->PairBox()), (QStringList{QStringLiteral("BRKR"), QStringLiteral("ROOR")}));
    dlg->PairBox()->setCurrentIndex(dlg->PairBox()->findText(QStringLiteral("BRKR")));
    dlg->OnSettlPairChosen();
    EXPECT_EQ(GetDlgItemAs<QLabel>(dlg.get(), 5396)->text(), QStringLiteral("RUB"));

    // A change of the filter reaches the open dialog.
    customers.lists[QStringLiteral("DEP")] = {QStringLiteral("CITR")};
    customers.Change();
    EXPECT_TRUE(ComboHolds(dlg->PairBox(), {QStringLiteral("CITR")})) << Items(dlg->PairBox()).join(u',').toStdString();
}

TEST_F(AuctionDlgTest, YieldAuctionHeadsTheBidsPriceColumnYield)
{
    Open();
    ASSERT_TRUE(ComboHolds(dlg->IssueBox(), {QStringLiteral("CHMF"), QStringLiteral("OFZ2701"), QStringLiteral("ROSN")}));
    EXPECT_EQ(dlg->Pane()->PriceCaption(), QStringLiteral("Price"));
    Choose(QStringLiteral("OFZ2701"));
    EXPECT_EQ(dlg->KindText(), QStringLiteral("Yield"));
    EXPECT_EQ(dlg->Pane()->PriceCaption(), QStringLiteral("Yield"));
    EXPECT_EQ(dlg->Form().price, QStringLiteral("1000.00000")) << "a yield bid is priced at the nominal";
    EXPECT_TRUE(dlg->Form().yield.isEmpty());
    Choose(QStringLiteral("ROSN"));
    EXPECT_EQ(dlg->KindText(), QStringLiteral("Common Price"));
    EXPECT_EQ(dlg->Pane()->PriceCaption(), QStringLiteral("Price"));
    Choose(QStringLiteral(" "));
    EXPECT_EQ(dlg->Pane()->PriceCaption(), QStringLiteral("Price"));
}

// The money texts are grouped as the dialog's numeric edits group (one style in one dialog).
TEST_F(AuctionDlgTest, MoneyTextsTakeTheStyleOfTheEdits)
{
    customers.lists[QStringLiteral("DEP")] = {QStringLiteral("BRKR")};
    Open();
    ASSERT_TRUE(ComboHolds(dlg->IssueBox(), {QStringLiteral("CHMF"), QStringLiteral("OFZ2701"), QStringLiteral("ROSN")}));
    Choose(QStringLiteral("ROSN"));
    ASSERT_TRUE(ComboHolds(dlg->PairBox(), {QStringLiteral("BRKR")}));
    dlg->PairBox()->setCurrentIndex(dlg->PairBox()->findText(QStringLiteral("BRKR")));
    dlg->OnSettlPairChosen();
    const auto text = [&](int id) { return GetDlgItemAs<QLabel>(dlg.get(), id)->text(); };
    ASSERT_EQ(text(5383), GroupedNumberText(QStringLiteral("1387175.00")));
    EXPECT_EQ(text(5145), GroupedNumberText(QStringLiteral("612825.00")));

    auto* price = GetDlgItemAs<QLineEdit>(dlg.get(), 5172);
    auto* quantity = GetDlgItemAs<QLineEdit>(dlg.get(), 5379);
    QTest::keyClicks(price, QStringLiteral("1900"));
    QTest::keyClicks(quantity, QStringLiteral("1000"));
    EXPECT_EQ(GetDlgItemAs<QLineEdit>(dlg.get(), 5011)->text(), GroupedNumberText(QStringLiteral("1900000.00")));
    EXPECT_EQ(text(5146), GroupedNumberText(QStringLiteral("2000000.00")));
    EXPECT_EQ(text(5144), GroupedNumberText(QStringLiteral("2000000.00")));
}

// The instrument's total amount is abbreviated and grouped as every other figure of the dialog.
TEST_F(AuctionDlgTest, TotalIsInTheProgramStyle)
{
    Open();
    ASSERT_TRUE(ComboHolds(dlg->IssueBox(), {QStringLiteral("CHMF"), QStringLiteral("OFZ2701"), QStringLiteral("ROSN")}));
    const auto total = [&] { return GetDlgItemAs<QLabel>(dlg.get(), 5364)->text(); };
    const std::pair<const char*, const char*> cases[] = {
        {"ROSN", "3 029 179 284"}, // the demo's 3029179284
        {"OFZ2701", "20 M"},       // 20000000
        {"CHMF", "4 897 889 912"},
    };
    for (auto [issue, shown] : cases) {
        Choose(QString::fromLatin1(issue));
        EXPECT_EQ(total(), QString::fromUtf8(shown)) << issue;
    }
    Choose(QStringLiteral(" "));
    EXPECT_TRUE(total().isEmpty()) << "no instrument, no total";
}

// The instrument can be typed: a known one is taken as if chosen, an unknown one is named at once and
// leaves nothing to bid on; neither is added to the list.
TEST_F(AuctionDlgTest, TypedInstrumentIsTakenAndAnUnknownOneIsNamed)
{
    Open();
    const QStringList auctions{QStringLiteral("CHMF"), QStringLiteral("OFZ2701"), QStringLiteral("ROSN")};
    ASSERT_TRUE(ComboHolds(dlg->IssueBox(), auctions));
    QLineEdit* edit = dlg->IssueBox()->lineEdit();
    ASSERT_NE(edit, nullptr);
    const auto type = [&](const QString& text) {
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    };

    type(QStringLiteral("OFZ2701"));
    EXPECT_EQ(dlg->KindText(), QStringLiteral("Yield"));
    EXPECT_EQ(dlg->Form().price, QStringLiteral("1000.00000"));
    EXPECT_TRUE(dlg->PairBox()->isEnabled());
    EXPECT_TRUE(dlg->Status().isEmpty());

    type(QStringLiteral("NOSUCH"));
    EXPECT_EQ(dlg->Status(), QStringLiteral("Error: Issue not found"));
    EXPECT_TRUE(dlg->KindText().isEmpty());
    EXPECT_FALSE(dlg->PairBox()->isEnabled());
    EXPECT_FALSE(dlg->NewButton()->isEnabled());
    EXPECT_EQ(Items(dlg->IssueBox()), auctions) << "a typed text is never added to the list";
}
