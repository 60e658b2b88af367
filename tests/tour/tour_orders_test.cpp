// The tour's order entry: a buy typed on the Buy Order page in the instrument's own currency, sent,
// shown among the page's own orders, changed and withdrawn; a quick order from a book's quote.
#include "TourSupport.h"

#include "Controls.h"
#include "DSConnectionManager.h"
#include "MainFrame.h"
#include "NumericEdit.h"
#include "OrderBookGrid.h"
#include "OrderBookWnd.h"
#include "OrderDlg.h"
#include "PickLists.h"
#include "QtPump.h"
#include "QuickOrderDlg.h"
#include "TabLoWnd.h"
#include "TabUpWnd.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

namespace tour {
namespace {

class TourOrders : public TourTest {
protected:

    static QString Status(QWidget* page) { return GetDlgItemAs<QLabel>(page, 1035)->text(); }
    void Press(QWidget* page, int id)
    {
        auto* b = GetDlgItemAs<QPushButton>(page, id);
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isEnabled()) << id;
        WhileWatching([&] { b->click(); });
    }
};

TEST_F(TourOrders, BuyTypedInRoublesIsSentAsTypedChangedAndWithdrawn)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    auto* page = dynamic_cast<CStockOrderDlg*>(OpenTab(LowerStrip(), QStringLiteral("Buy Order")));
    ASSERT_NE(page, nullptr);

    auto* issues = GetDlgItemAs<QComboBox>(page, 5127);
    ASSERT_TRUE(vornatest::PumpUntil([&] {
        page->FillLookupLists();
        return issues->findText(QStringLiteral("GAZP")) >= 0;
    })) << "the page lists no GAZP";
    issues->setCurrentIndex(issues->findText(QStringLiteral("GAZP")));
    EXPECT_EQ(page->GetViewCurrency(), QStringLiteral("RUB")); // prices in the instrument's currency
    TypeInto(page, 5172, QStringLiteral("1950.50"));
    TypeInto(page, 5379, QStringLiteral("10"));
    EXPECT_EQ(dynamic_cast<NumericEdit*>(GetDlgItemAs<QLineEdit>(page, 5172))->GetValueText(), QStringLiteral("1950.50"));
    EXPECT_TRUE(page->ConvertedPriceText().isEmpty()); // nothing converted: what is shown is sent
    Press(page, 5160);
    EXPECT_EQ(Status(page), QStringLiteral("Order accepted"));
    const std::uint32_t id = page->EntrySide().currentNumber;
    ASSERT_NE(id, 0u);

    // The order is in the page's own orders, at the price typed.
    QuoteListCache& own = page->EntrySide().Source();
    ASSERT_TRUE(vornatest::PumpUntil([&] {
        DSLockGuard lock(own.GetManager());
        return own.IndexOfId(id) >= 0;
    })) << "the order is not among the own orders";
    {
        DSLockGuard lock(own.GetManager());
        const CMyQuoteItem& row = own.RowAt(own.IndexOfId(id));
        EXPECT_EQ(row.price.ToText(2), "1950.50");
    }
    EXPECT_TRUE(page->OwnOrders()->isVisible());
    Picture(Frame(), QStringLiteral("Buy Order - GAZP 1950.50 RUB sent"));

    TypeInto(page, 5379, QStringLiteral("20"));
    Press(page, 1043);
    EXPECT_EQ(Status(page), QStringLiteral("Order changed"));
    Press(page, 1005);
    EXPECT_EQ(page->EntrySide().currentNumber, 0u) << Status(page).toStdString();
    EXPECT_TRUE(vornatest::PumpUntil([&] {
        DSLockGuard lock(own.GetManager());
        return own.IndexOfId(id) < 0;
    })) << "the withdrawn order stays listed";
    Picture(Frame(), QStringLiteral("Buy Order - withdrawn"));
    ExitProgram();
}

TEST_F(TourOrders, QuickOrderFromABooksQuote)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    auto* grid = dynamic_cast<CQuoteContainer*>(OpenTab(UpperStrip(), QStringLiteral("Quote Retrieval")));
    ASSERT_NE(grid, nullptr);
    CQuotesWnd* book = grid->Book(0);
    ASSERT_NE(book, nullptr);
    book->SelectIssue(QStringLiteral("GAZP"));
    CQuotesPaneWnd* asks = book->AskPane();
    ASSERT_NE(asks, nullptr);
    ASSERT_TRUE(vornatest::PumpUntil([&] {
        DSLockGuard lock(book->Manager());
        return asks->Side().Table().GetRowCount() > 0;
    })) << "the book shows no asks";
    asks->List()->SelectRow(0, false);

    bool opened = false;
    bool accepted = false;
    WhileWatching([&] { asks->QuickOrder(); },
                  [&](QWidget* w) {
                      auto* dlg = dynamic_cast<CQuickOrderDlg*>(w);
                      if (!dlg) {
                          w->close();
                          return;
                      }
                      opened = true;
                      EXPECT_EQ(dlg->BannerText(), QStringLiteral("BUY"));
                      accepted = dlg->OnSend();
                      if (!accepted) {
                          ADD_FAILURE() << "quick order refused: " << dlg->StatusText().toStdString();
                          dlg->reject();
                      }
                  });
    EXPECT_TRUE(opened) << "double-click or 1134 opened no quick order";
    EXPECT_TRUE(accepted);
    ExitProgram();
}

} // namespace
} // namespace tour
