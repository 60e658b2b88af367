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
#include "QuickOrderDlg.h"
#include "QuoteDetailHeader.h"
#include "TabLoWnd.h"
#include "TabUpWnd.h"
#include "UserInput.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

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
        WhileWatching([&] { hands::Click(b); });
    }
};

TEST_F(TourOrders, BuyTypedInRoublesIsSentAsTypedChangedAndWithdrawn)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    auto* page = dynamic_cast<CStockOrderDlg*>(OpenTab(LowerStrip(), QStringLiteral("Buy Order")));
    ASSERT_NE(page, nullptr);

    auto* issues = GetDlgItemAs<QComboBox>(page, 5127);
    ASSERT_NE(issues, nullptr);
    // The list fills itself as it opens; until the instruments have come it has no GAZP.
    bool chosen = false;
    for (int tries = 0; tries < 10 && !chosen; ++tries) {
        chosen = hands::ChooseInCombo(issues, QStringLiteral("GAZP"));
        if (!chosen) hands::Settle(500);
    }
    ASSERT_TRUE(chosen) << "the page lists no GAZP";
    EXPECT_EQ(issues->currentText(), QStringLiteral("GAZP"));
    EXPECT_EQ(page->GetViewCurrency(), QStringLiteral("RUB")); // prices in the instrument's currency
    // The customer whose settlement pair the order goes on (the back server refuses an order
    // without one).
    hands::TypeIntoField(GetDlgItemAs<QComboBox>(page, 5405), QStringLiteral("ROOR"), /*tabOut=*/true);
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
    ASSERT_TRUE(hands::SettleUntil([&] {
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
    EXPECT_TRUE(hands::SettleUntil([&] {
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
    // The book's instrument is chosen in its header's box.
    QComboBox* box = book->Header() ? book->Header()->Combo() : nullptr;
    ASSERT_NE(box, nullptr) << "the book has no instrument box";
    ASSERT_TRUE(hands::SettleUntil([&] { return box->findText(QStringLiteral("GAZP")) >= 0; }, 20000))
        << "the book's instrument box does not list GAZP";
    ASSERT_TRUE(hands::ChooseInCombo(box, QStringLiteral("GAZP")));
    CQuotesPaneWnd* asks = book->AskPane();
    ASSERT_NE(asks, nullptr);
    ASSERT_TRUE(hands::SettleUntil([&] {
        DSLockGuard lock(book->Manager());
        return asks->Side().Table().GetRowCount() > 0;
    })) << "the book shows no asks";
    // A double click on another firm's ask (the login firm's own rows open the order itself).
    std::int32_t row = -1;
    {
        DSLockGuard lock(book->Manager());
        for (std::int32_t i = 0; i < asks->Side().Table().GetRowCount() && row < 0; ++i)
            if (DoubleClickAction(asks->Side(), i) == BookClickAction::QuickOrder) row = i;
    }
    ASSERT_GE(row, 0) << "no ask of another firm to answer with a quick order";
    CFEListWnd* list = asks->List();
    ASSERT_LT(row - list->GetFirstRow(), list->GetVisibleRows()) << "the ask is out of sight";
    const int h = list->GetRowHeight();
    const QPoint onRow(list->width() / 2, (row - list->GetFirstRow()) * h + h / 2);

    bool opened = false;
    bool accepted = false;
    WhileWatching([&] { hands::DoubleClick(list, onRow); },
                  [&](QWidget* w) {
                      auto* dlg = dynamic_cast<CQuickOrderDlg*>(w);
                      if (!dlg) return CloseLikeAUser(w);
                      opened = true;
                      EXPECT_EQ(dlg->BannerText(), QStringLiteral("BUY"));
                      int result = -1;
                      const auto watch = QObject::connect(dlg, &QDialog::finished, dlg, [&result](int r) { result = r; });
                      QPointer<CQuickOrderDlg> guard(dlg);
                      // Only a pair of the login firm is proposed; with none, the user types ROOT's own.
                      if (auto* pair = GetDlgItemAs<QComboBox>(dlg, 5405); pair && pair->currentText().trimmed().isEmpty())
                          hands::TypeIntoField(pair, QStringLiteral("ROOR"), /*tabOut=*/true);
                      hands::Click(GetDlgItemAs<QPushButton>(dlg, CQuickOrderDlg::kSendId));
                      hands::SettleUntil([&] { return result >= 0 || !guard || !guard->isVisible(); }, 5000);
                      accepted = result == QDialog::Accepted;
                      if (!accepted && guard) {
                          ADD_FAILURE() << "quick order refused: " << guard->StatusText().toStdString();
                          CloseLikeAUser(guard);
                      }
                      QObject::disconnect(watch);
                  });
    EXPECT_TRUE(opened) << "double-click or 1134 opened no quick order";
    EXPECT_TRUE(accepted);
    ExitProgram();
}

} // namespace
} // namespace tour
