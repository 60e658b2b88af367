// The tour of money shown in another currency, on a 1920x1080 screen: a quick order from a ladder or
// a book shown in dollars or euros sends the row's own price; the Buy Order page in dollars sends the
// price it shows after "=", keeps a loaded order's price when only its quantity changes, fits its
// strip, and comes back in dollars after a restart. Every case ends at what the simulator holds: the
// order as the program reads it back among the firm's own orders.
#include "OrderPageTour.h"

#include "AggLadderModel.h"
#include "AggOrdersWnd.h"
#include "AggQuoteCache.h"
#include "Controls.h"
#include "DSConnectionManager.h"
#include "FolderTab.h"
#include "ListWnd.h"
#include "MainFrame.h"
#include "NumericEdit.h"
#include "OrderBookGrid.h"
#include "OrderBookWnd.h"
#include "OrderDlg.h"
#include "PickLists.h"
#include "Profile.h"
#include "QuickOrderDlg.h"
#include "QuoteDetailHeader.h"
#include "UserInput.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace tour {
namespace {

class TourMoneyOrders : public OrderPageTour {
protected:
    void SetUp() override
    {
        SetScreenSize(QSize(1920, 1080));
        OrderPageTour::SetUp();
    }

    // The firm's own order of the page's instrument and side at that price, as "price x qty".
    static std::string OwnOrderAt(CStockOrderDlg* page, const BcdPrice& price)
    {
        QuoteListCache& own = page->EntrySide().Source();
        std::string found;
        hands::SettleUntil(
            [&] {
                DSLockGuard lock(own.GetManager(), "tour");
                for (std::int32_t i = 0; i < own.GetRowCount(); ++i) {
                    const CMyQuoteItem& row = own.RowAt(i);
                    if (BcdCompare(row.price.data(), BCD_PRICE, price.data(), BCD_PRICE) == 0) {
                        found = row.price.ToText(2) + " x " + row.qty.ToText(0);
                        return true;
                    }
                }
                return false;
            },
            10000);
        return found;
    }

    // Runs the quick order the action opens: the first tab (join the row's side), the firm's own
    // customer when none is proposed, Send. What the dialog showed goes to `price` and `converted`.
    bool SendQuickOrder(const std::function<void()>& action, bool fromMenu, QString& price, QString& converted,
                        QString& banner, BcdPrice* rowPrice = nullptr)
    {
        bool opened = false, accepted = false, offered = !fromMenu;
        QString refused;
        const WindowHandler onDialog = [&](QWidget* w) {
            auto* dlg = dynamic_cast<CQuickOrderDlg*>(w);
            if (!dlg) return CloseLikeAUser(w);
            opened = true;
            QObject::connect(dlg, &QDialog::finished, [&](int result) { accepted = result == QDialog::Accepted; });
            hands::Activate(dlg);
            auto* tabs = dynamic_cast<CFolderTabCtrl*>(GetDlgItem(dlg, CQuickOrderDlg::kTabId));
            if (tabs && tabs->GetTabCount() > 0) hands::Click(tabs, tabs->GetTab(0)->rect.center());
            hands::SettleUntil([&] { return dlg->Form().mode == 0; }, 2000);
            price = Shown(dlg, 5172);
            converted = GetDlgItemAs<QLabel>(dlg, 5654)->text();
            banner = dlg->BannerText();
            if (rowPrice) *rowPrice = dlg->Form().rowPrice.price; // the row as the book handed it
            Picture(dlg, QStringLiteral("Quick order - ") + converted);
            if (auto* pair = GetDlgItemAs<QComboBox>(dlg, 5405); pair && pair->currentText().trimmed().isEmpty())
                hands::TypeIntoField(pair, QStringLiteral("ROOR"));
            QPointer<CQuickOrderDlg> guard(dlg);
            WhileWatching([&] { hands::Click(GetDlgItemAs<QPushButton>(dlg, CQuickOrderDlg::kSendId)); },
                          [&](QWidget* other) { CloseLikeAUser(other); });
            if (!hands::SettleUntil([&] { return !guard || !guard->isVisible(); }, 10000)) {
                refused = guard->StatusText();
                CloseLikeAUser(guard);
            }
        };
        WhileWatching(action, fromMenu ? ChooseFromMenuThen(BookCommand::QuickOrder, offered, onDialog) : onDialog, 300,
                      [&] { return opened; });
        EXPECT_TRUE(offered) << "Quick order... is not offered";
        EXPECT_TRUE(opened) << "no quick order opened";
        EXPECT_TRUE(accepted) << "quick order refused: " << refused.toStdString();
        return accepted;
    }
};

// The ladder in dollars: a right press on the best bid, "Quick order...", joining the bid. The dialog
// shows the row's price in dollars with its roubles after "=", and the order rests at the row's
// own rouble price. The book in euros: a double click on the best ask, joining it, the same.
TEST_F(TourMoneyOrders, QuickOrdersFromALadderInDollarsAndABookInEurosSendTheRowsOwnPrice)
{
    // A still market: the row pressed is the row whose price the case expects.
    StartSimulator({QStringLiteral("--activity"), QStringLiteral("0")});
    ASSERT_TRUE(StartProgram());

    CAggsWnd* cell = OpenAggregatedLadder(QStringLiteral("GAZP"));
    ASSERT_NE(cell, nullptr);
    CFEListWnd* ladder = cell->Ladder();
    const int h = ladder->GetRowHeight();
    const auto rowPoint = [&](std::int32_t cacheRow) {
        return QPoint(ladder->width() / 3, (cacheRow + cell->LadderModel()->BlankRows() - ladder->GetFirstRow()) * h + h / 2);
    };
    // The best bid: the first bid below the issue line.
    const auto bestBid = [&](BcdPrice& price) {
        DSLockGuard lock(cell->Cache()->GetManager(), "tour");
        for (std::int32_t i = 0; i < cell->Cache()->GetRowCount(); ++i)
            if (cell->Cache()->RowAt(i).side == 'B') {
                price = cell->Cache()->RowAt(i).price;
                return i;
            }
        return -1;
    };
    BcdPrice bid;
    std::int32_t bidRow = bestBid(bid);
    ASSERT_GE(bidRow, 0) << "the GAZP ladder shows no bid";
    ASSERT_TRUE(ChooseInContextMenu(ladder, rowPoint(bidRow), QStringLiteral("USD Mode"))) << "the ladder offers no USD Mode";
    ASSERT_TRUE(hands::SettleUntil([&] { return cell->GetViewCurrency() == QStringLiteral("USD"); }, 3000));
    Picture(Frame(), QStringLiteral("Aggregated Orders - GAZP in USD"));
    bidRow = bestBid(bid);
    const std::string rubles = bid.ToText(2);

    QString price, converted, banner;
    ASSERT_TRUE(SendQuickOrder([&] { RightClickAt(ladder, rowPoint(bidRow)); }, true, price, converted, banner));
    std::printf("[tour] ladder in USD, bid %s RUB: the quick order showed %s %s\n", rubles.c_str(), qPrintable(price),
                qPrintable(converted));
    EXPECT_EQ(banner, QStringLiteral("BUY"));
    EXPECT_EQ(converted, QStringLiteral("= %1 RUB").arg(QString::fromStdString(rubles)));
    EXPECT_LT(price.toDouble(), bid.ToDouble() / 10) << "the row's roubles shown as dollars";
    // The order rests at the row's own price.
    CStockOrderDlg* buy = OpenOrderPageFor(QStringLiteral("Buy Order"), QStringLiteral("GAZP"));
    ASSERT_NE(buy, nullptr);
    const std::string rested = OwnOrderAt(buy, bid);
    std::printf("[tour] the simulator holds ROOT's GAZP buy %s\n", rested.c_str());
    EXPECT_TRUE(rested.rfind(rubles + " x ", 0) == 0) << "no own buy at " << rubles << ": " << rested;

    // The book, in euros: a double click on the best ask of another firm.
    auto* grid = dynamic_cast<CQuoteContainer*>(OpenTab(UpperStrip(), QStringLiteral("Quote Retrieval")));
    ASSERT_NE(grid, nullptr);
    CQuotesWnd* book = grid->Book(0);
    ASSERT_NE(book, nullptr);
    QComboBox* box = book->Header() ? book->Header()->Combo() : nullptr;
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(hands::SettleUntil([&] { return box->findText(QStringLiteral("GAZP")) >= 0; }, 20000));
    ASSERT_TRUE(hands::ChooseInCombo(box, QStringLiteral("GAZP")));
    CQuotesPaneWnd* asks = book->AskPane();
    ASSERT_NE(asks, nullptr);
    ASSERT_TRUE(hands::SettleUntil([&] {
        DSLockGuard lock(book->Manager());
        return asks->Side().Table().GetRowCount() > 0;
    })) << "the book shows no asks";
    CFEListWnd* list = asks->List();
    const int rh = list->GetRowHeight();
    ASSERT_TRUE(ChooseInContextMenu(list, QPoint(list->width() / 2, rh / 2), QStringLiteral("EUR Mode")))
        << "the book's asks offer no EUR Mode";
    ASSERT_TRUE(hands::SettleUntil([&] { return asks->GetViewCurrency() == QStringLiteral("EUR"); }, 3000));
    std::int32_t row = -1;
    {
        DSLockGuard lock(book->Manager());
        for (std::int32_t i = 0; i < asks->Side().Table().GetRowCount() && row < 0; ++i)
            if (DoubleClickAction(asks->Side(), i) == BookClickAction::QuickOrder) row = i;
    }
    ASSERT_GE(row, 0) << "no ask of another firm";
    Picture(Frame(), QStringLiteral("Quote Retrieval - GAZP in EUR"));
    BcdPrice ask;
    ASSERT_TRUE(SendQuickOrder(
        [&] { hands::DoubleClick(list, QPoint(list->width() / 2, (row - list->GetFirstRow()) * rh + rh / 2)); }, false,
        price, converted, banner, &ask));
    const std::string askRubles = ask.ToText(2);
    std::printf("[tour] book in EUR, ask %s RUB: the quick order showed %s %s\n", askRubles.c_str(), qPrintable(price),
                qPrintable(converted));
    EXPECT_EQ(banner, QStringLiteral("SELL"));
    EXPECT_EQ(converted, QStringLiteral("= %1 RUB").arg(QString::fromStdString(askRubles)));
    CStockOrderDlg* sell = OpenOrderPageFor(QStringLiteral("Sell Order"), QStringLiteral("GAZP"));
    ASSERT_NE(sell, nullptr);
    const std::string offered = OwnOrderAt(sell, ask);
    std::printf("[tour] the simulator holds ROOT's GAZP sell %s\n", offered.c_str());
    EXPECT_TRUE(offered.rfind(askRubles + " x ", 0) == 0) << "no own sell at " << askRubles << ": " << offered;
    ExitProgram();
}

// The Buy Order page in dollars: a loaded order changed in quantity only keeps its price to the
// kopeck; a price typed in dollars goes as the roubles the page shows after "="; the page fits its
// strip at 1920x1080; after a restart it comes back in dollars.
TEST_F(TourMoneyOrders, TheBuyPageInDollarsSendsWhatItShowsAndComesBackInDollars)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    CStockOrderDlg* page = OpenOrderPageFor(QStringLiteral("Buy Order"), QStringLiteral("GAZP"));
    ASSERT_NE(page, nullptr);
    hands::TypeIntoField(GetDlgItemAs<QComboBox>(page, 5405), QStringLiteral("ROOR"), /*tabOut=*/true);
    const std::uint32_t id = SendOrder(page, QStringLiteral("1947.50"), QStringLiteral("10"));
    ASSERT_NE(id, 0u);
    EXPECT_EQ(OwnOrder(page, id), "1947.50 x 10");

    ASSERT_TRUE(ChooseInContextMenu(page, EmptyPlaceOf(page), QStringLiteral("USD Mode"))) << "the page offers no USD Mode";
    ASSERT_TRUE(hands::SettleUntil([&] { return page->GetViewCurrency() == QStringLiteral("USD"); }, 3000));

    // A double click on the order in the page's own orders.
    CFEListWnd* own = page->OwnOrders() ? page->OwnOrders()->GetList() : nullptr;
    ASSERT_NE(own, nullptr);
    std::int32_t index = -1;
    {
        DSLockGuard lock(page->EntrySide().Source().GetManager(), "tour");
        index = page->EntrySide().Source().IndexOfId(id);
    }
    ASSERT_GE(index, 0);
    const int h = own->GetRowHeight();
    WhileWatching([&] { hands::DoubleClick(own, QPoint(own->width() / 3, (index - own->GetFirstRow()) * h + h / 2)); });
    ASSERT_TRUE(hands::SettleUntil([&] { return page->EntrySide().currentNumber == id; }, 3000)) << "the order did not load";
    std::printf("[tour] the loaded 1947.50 RUB buy shows %s %s\n", qPrintable(Shown(page, 5172)),
                qPrintable(page->ConvertedPriceText()));
    EXPECT_EQ(page->ConvertedPriceText(), QStringLiteral("= 1947.50 RUB"));
    EXPECT_TRUE(Shown(page, 5172).startsWith(QStringLiteral("21.05"))) << Shown(page, 5172).toStdString();

    // The page fits the strip: no scroll bar, the right column whole.
    Picture(Frame(), QStringLiteral("Buy Order - GAZP in USD at 1920x1080"));
    for (QWidget* w = page->parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << "the page scrolls sideways in USD";
        }
    }
    // The converted price shows whole.
    auto* converted = GetDlgItemAs<QLabel>(page, 5654);
    EXPECT_GE(converted->width(), converted->fontMetrics().horizontalAdvance(converted->text()))
        << "\"" << converted->text().toStdString() << "\" is cut";
    for (int id2 : {1006, 5690}) {
        QWidget* right = GetDlgItem(page, id2);
        ASSERT_NE(right, nullptr);
        const QRect at(right->mapTo(page, QPoint(0, 0)), right->size());
        EXPECT_TRUE(page->visibleRegion().boundingRect().contains(at)) << id2 << " is cut";
    }

    TypeInto(page, 5379, QStringLiteral("12"));
    Press(page, 1043);
    EXPECT_EQ(Status(page), QStringLiteral("Order changed"));
    const std::string changed = OwnOrder(page, id, "12");
    std::printf("[tour] after Modify the simulator holds %s\n", changed.c_str());
    EXPECT_EQ(changed, "1947.50 x 12");

    // A new order typed in dollars.
    Press(page, 1005); // the loaded order goes; the form is cleared
    ASSERT_TRUE(hands::SettleUntil([&] { return page->EntrySide().currentNumber == 0; }, 3000));
    if (page->EntrySide().instrument != QStringLiteral("GAZP"))
        page = OpenOrderPageFor(QStringLiteral("Buy Order"), QStringLiteral("GAZP"));
    ASSERT_NE(page, nullptr);
    if (page->GetViewCurrency() != QStringLiteral("USD")) {
        ASSERT_TRUE(ChooseInContextMenu(page, EmptyPlaceOf(page), QStringLiteral("USD Mode")));
    }
    if (GetDlgItemAs<QComboBox>(page, 5405)->currentText().trimmed().isEmpty())
        hands::TypeIntoField(GetDlgItemAs<QComboBox>(page, 5405), QStringLiteral("ROOR"), /*tabOut=*/true);
    TypeInto(page, 5172, QStringLiteral("21.05"));
    EXPECT_EQ(page->ConvertedPriceText(), QStringLiteral("= 1947.10 RUB"));
    const std::uint32_t typed = SendOrder(page, QStringLiteral("21.05"), QStringLiteral("5"));
    ASSERT_NE(typed, 0u);
    const std::string sent = OwnOrder(page, typed);
    std::printf("[tour] 21.05 USD typed: the simulator holds %s\n", sent.c_str());
    EXPECT_EQ(sent, "1947.10 x 5");

    // The page's currency is kept for the next run.
    ExitProgram();
    const ProfileFile stored(WorkPath().toStdString() + "/USER.ini");
    EXPECT_EQ(QString::fromStdU16String(stored.GetString(u"ViewRate", u"CStockBuyOrderDlg")), QStringLiteral("USD"));
    ASSERT_TRUE(StartProgram());
    auto* again = dynamic_cast<CStockOrderDlg*>(OpenTab(LowerStrip(), QStringLiteral("Buy Order")));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetViewCurrency(), QStringLiteral("USD")) << "the Buy Order page came back in another currency";
    ExitProgram();
}

} // namespace
} // namespace tour
