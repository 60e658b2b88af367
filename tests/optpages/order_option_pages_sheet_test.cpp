// The order-entry area's pages inside the options sheet: their places and the sheet's Apply.
#include "BuySellOptions.h"
#include "OptPagesFixture.h"
#include "OptionsSheet.h"
#include "QuoteTradePages.h"

#include "Controls.h"
#include "TradeCaches.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>

namespace {

// Checks the order-entry pages as the options sheet presents them: their order and tab titles, and
// which of them the sheet's OK applies. Registration and the confirmed-trades times outlive a
// single test, so the fixture resets both before and after each one. Pages must be registered
// before a sheet is built, which is why the constructor does it and the tests create their own
// sheet. Tests then find a page by its type, drive its controls by id and read the result back
// from the profile, the times and the recorded notices.
class OrderOptionPagesSheetTest : public optpages::ProfileTest {
protected:
    OrderOptionPagesSheetTest()
    {
        ClearOptionsPages();
        RegisterOrderOptionPages();
        ConfirmedTradesTimes::Set(300, 600);
    }
    ~OrderOptionPagesSheetTest() override
    {
        ClearOptionsPages();
        ConfirmedTradesTimes::Set(300, 600);
    }

    template <class T>
    int IndexOf(const COptionsSheet& sheet)
    {
        for (int i = 0; i < sheet.PageCount(); ++i)
            if (dynamic_cast<T*>(sheet.Page(i)))
                return i;
        // With no page of type T the answer is -1, which the chained asserts of the first test
        // reject: the first index must be at least 0 and each later one greater than the one
        // before.
        return -1;
    }
};

TEST_F(OrderOptionPagesSheetTest, PagesTakeTheirPlacesAndTitles)
{
    COptionsSheet sheet(main_.get());
    const int qr = IndexOf<CQRPropPage>(sheet);
    const int ta = IndexOf<CTAPropPage>(sheet);
    const int bs = IndexOf<CBuySellPropPage>(sheet);
    ASSERT_GE(qr, 0);
    ASSERT_GT(ta, qr);
    ASSERT_GT(bs, ta);
    auto* tabs = sheet.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabText(qr), QStringLiteral("Quote Retrieval"));
    EXPECT_EQ(tabs->tabText(ta), QStringLiteral("Trade Pane"));
    EXPECT_EQ(tabs->tabText(bs), QStringLiteral("Buy/Sell"));

    sheet.resize(560, 380);
    for (auto [index, name] : {std::pair{qr, "quote-retrieval"}, std::pair{ta, "trade-pane"}, std::pair{bs, "buy-sell"}}) {
        sheet.SetActivePage(index);
        sheet.grab().save(QStringLiteral(TEST_OUTPUT_DIR "/options-%1.png").arg(QString::fromLatin1(name)));
    }
}

TEST_F(OrderOptionPagesSheetTest, SheetOkAppliesOnlyTheChangedPages)
{
    COptionsSheet sheet(main_.get());
    auto* qr = dynamic_cast<CQRPropPage*>(sheet.Page(IndexOf<CQRPropPage>(sheet)));
    auto* ta = dynamic_cast<CTAPropPage*>(sheet.Page(IndexOf<CTAPropPage>(sheet)));
    ASSERT_TRUE(qr && ta);
    GetDlgItemAs<QCheckBox>(qr, CQRPropPage::kAbbreviationId)->click();
    // The trade pane's page is not the shown one when OK is pressed.
    GetDlgItemAs<QLineEdit>(ta, CTAPropPage::kRemoveTimeId)->setText(QStringLiteral("60"));
    sheet.accept();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    const ProfileFile profile = Profile();
    EXPECT_EQ(profile.GetInt(u"QuoteRetreival", u"UseAbbreviation", -1), 1);
    EXPECT_EQ(ConfirmedTradesTimes::RemoveTime(), 60);
    // The order-entry page was not touched: it wrote nothing.
    EXPECT_FALSE(profile.HasSection(u"UseEnterForSend"));
    // Two pages were changed, yet one pair of notices is expected: the quote page sends both, the
    // trade pane's page none. The vector comparison also fixes their order.
    EXPECT_EQ(notices_->notices, (std::vector<unsigned>{5306, 57649}));
}

} // namespace
