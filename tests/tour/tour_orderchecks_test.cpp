// The checks of the order pages as a user meets them: an amount the system cannot hold is refused
// before it goes, in every display currency and from a quick order; a failed quick order handed to
// an order page takes that page as a choice of its instrument does (no yield of the bond shown
// before, a validity chosen); a bond's price set with the Bid and Ask buttons gets its yield; the
// status of a withdrawal goes once the page is opened again; and at 1280x1024 the Buy Order page
// fits its strip, its own orders in euros telling apart prices a few kopecks apart. Every case ends
// at what the simulator received (the firm's own orders as the program reads them back) or refused.
#include "OrderPageTour.h"

#include "Controls.h"
#include "DSConnectionManager.h"
#include "DSTableBase.h"
#include "ListWnd.h"
#include "MainFrame.h"
#include "NumericEdit.h"
#include "OrderBookGrid.h"
#include "OrderBookWnd.h"
#include "OrderDlg.h"
#include "PickLists.h"
#include "QuickOrderDlg.h"
#include "QuoteDetailHeader.h"
#include "UserInput.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <set>
#include <string>

namespace tour {
namespace {

// The program's own refusal; the simulator's is "Error: Amount too large".
const QString kRefused = QStringLiteral("Error: Amount is too large");
const QString kHuge = QStringLiteral("9999999999999999");

class TourOrderChecks : public OrderPageTour {
protected:
    // The page's display currency chosen in its own context menu ("USD Mode").
    bool ShowPageIn(CStockOrderDlg* page, const QString& currency)
    {
        if (page->GetViewCurrency() == currency) return true;
        return ChooseInContextMenu(page, EmptyPlaceOf(page), currency + QStringLiteral(" Mode")) && hands::SettleUntil([&] { return page->GetViewCurrency() == currency; }, 3000);
    }

    static QString Validity(QWidget* page) { return GetDlgItemAs<QComboBox>(page, 5344)->currentText().trimmed(); }

    // The book of the instrument in Quote Retrieval; its pane of the side.
    CQuotesPaneWnd* BookSide(const QString& issue, bool asks)
    {
        auto* grid = dynamic_cast<CQuoteContainer*>(OpenTab(UpperStrip(), QStringLiteral("Quote Retrieval")));
        CQuotesWnd* book = grid ? grid->Book(0) : nullptr;
        QComboBox* box = book && book->Header() ? book->Header()->Combo() : nullptr;
        if (!box || !hands::SettleUntil([&] { return box->findText(issue) >= 0; }, 20000) ||
            !hands::ChooseInCombo(box, issue)) {
            ADD_FAILURE() << "no book of " << issue.toStdString();
            return nullptr;
        }
        CQuotesPaneWnd* pane = asks ? book->AskPane() : book->BidPane();
        if (!pane || !hands::SettleUntil([&] {
                DSLockGuard lock(book->Manager());
                return pane->Side().Table().GetRowCount() > 0;
            })) {
            ADD_FAILURE() << "the book shows no " << (asks ? "asks" : "bids");
            return nullptr;
        }
        return pane;
    }

    // A double click on another firm's row of the pane opens the quick order (trading against the
    // row); the customer is typed over, Send pressed. The quick order must fail and hand the order
    // over: true when it closed without an accepted order. `banner` gets the dialog's side.
    bool FailingQuickOrder(CQuotesPaneWnd* pane, const QString& customer, QString& banner)
    {
        std::int32_t row = -1;
        {
            DSLockGuard lock(pane->Side().Table().GetManager());
            for (std::int32_t i = 0; i < pane->Side().Table().GetRowCount() && row < 0; ++i)
                if (DoubleClickAction(pane->Side(), i) == BookClickAction::QuickOrder) row = i;
        }
        if (row < 0) {
            ADD_FAILURE() << "no row of another firm";
            return false;
        }
        CFEListWnd* list = pane->List();
        const int h = list->GetRowHeight();
        bool opened = false;
        int result = -1;
        WhileWatching([&] { hands::DoubleClick(list, QPoint(list->width() / 2, (row - list->GetFirstRow()) * h + h / 2)); },
                      [&](QWidget* w) {
                          auto* dlg = dynamic_cast<CQuickOrderDlg*>(w);
                          if (!dlg) return CloseLikeAUser(w);
                          opened = true;
                          banner = dlg->BannerText();
                          QObject::connect(dlg, &QDialog::finished, dlg, [&result](int r) { result = r; });
                          QPointer<CQuickOrderDlg> guard(dlg);
                          hands::Activate(dlg);
                          hands::TypeIntoField(GetDlgItemAs<QComboBox>(dlg, 5405), customer, /*tabOut=*/true);
                          Picture(dlg, QStringLiteral("Quick order - ") + banner + QStringLiteral(" for ") + customer);
                          WhileWatching([&] { hands::Click(GetDlgItemAs<QPushButton>(dlg, CQuickOrderDlg::kSendId)); },
                                        [&](QWidget* other) { CloseLikeAUser(other); });
                          hands::SettleUntil([&] { return result >= 0 || !guard || !guard->isVisible(); }, 10000);
                          if (guard && guard->isVisible()) CloseLikeAUser(guard);
                      },
                      300, [&] { return opened; });
        EXPECT_TRUE(opened) << "the double click opened no quick order";
        return opened && result != QDialog::Accepted;
    }
};

// Buy GAZP at 21.05 dollars (some 1947 roubles), 9 999 999 999 999 999 of them: some 1.9 * 10^19
// roubles, more than the system holds. In roubles, dollars and euros the page refuses it with its
// own text and the simulator receives nothing; ten of them at the same price go.
TEST_F(TourOrderChecks, AnAmountTheSystemCannotHoldIsRefusedBeforeItGoesInEveryCurrency)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    CStockOrderDlg* page = OpenOrderPageFor(QStringLiteral("Buy Order"), QStringLiteral("GAZP"));
    ASSERT_NE(page, nullptr);
    hands::TypeIntoField(GetDlgItemAs<QComboBox>(page, 5405), QStringLiteral("ROOR"), /*tabOut=*/true);
    const std::set<std::uint32_t> before = OwnIds(page);
    const struct {
        const char* currency;
        const char* price;
    } shown[] = {{"RUB", "1947.10"}, {"USD", "21.05"}, {"EUR", "19.52"}};
    for (const auto& c : shown) {
        SCOPED_TRACE(c.currency);
        ASSERT_TRUE(ShowPageIn(page, QString::fromLatin1(c.currency))) << "no " << c.currency << " Mode";
        TypeInto(page, 5172, QString::fromLatin1(c.price));
        TypeInto(page, 5379, kHuge);
        Press(page, 5160);
        std::printf("[tour] %s %s x %s: %s\n", c.price, c.currency, qPrintable(kHuge), qPrintable(Status(page)));
        EXPECT_EQ(Status(page), kRefused);
        EXPECT_EQ(page->EntrySide().currentNumber, 0u);
        Picture(Frame(), QStringLiteral("Buy Order - amount too large in ") + QString::fromLatin1(c.currency));
    }
    // Nothing reached the simulator: the firm's own buys are those of before.
    hands::Settle(500);
    EXPECT_EQ(OwnIds(page), before) << "a refused order reached the simulator";

    // An amount it holds goes, at the same price in dollars.
    ASSERT_TRUE(ShowPageIn(page, QStringLiteral("USD")));
    TypeInto(page, 5172, QStringLiteral("21.05"));
    TypeInto(page, 5379, QStringLiteral("10"));
    Press(page, 5160);
    ASSERT_EQ(Status(page), QStringLiteral("Order accepted"));
    const std::string held = OwnOrder(page, page->EntrySide().currentNumber);
    std::printf("[tour] 21.05 USD x 10: the simulator holds %s\n", held.c_str());
    EXPECT_EQ(held, "1947.10 x 10");
    ExitProgram();
}

// The Sell Order page shows OFZ2601 with the yield of a typed price. A quick order that sells GAZP
// into its best bid for another firm's customer (BRKR, typed by mistake) is refused by the
// simulator and handed to the Sell Order page: GAZP with no bond yield beside it, a validity chosen,
// the simulator's reason.
TEST_F(TourOrderChecks, AFailedQuickOrderHandedToTheSellPageTakesItAsAChoiceOfItsInstrument)
{
    StartSimulator({QStringLiteral("--activity"), QStringLiteral("0")});
    ASSERT_TRUE(StartProgram());
    CStockOrderDlg* sell = OpenOrderPageFor(QStringLiteral("Sell Order"), QStringLiteral("OFZ2601"));
    ASSERT_NE(sell, nullptr);
    TypeInto(sell, 5172, QStringLiteral("104.5"), true);
    ASSERT_TRUE(hands::SettleUntil([&] { return !Shown(sell, 5173).isEmpty(); }, 10000)) << "no yield for 104.5";
    std::printf("[tour] the Sell page: OFZ2601 at 104.5 yields %s\n", qPrintable(Shown(sell, 5173)));
    Picture(Frame(), QStringLiteral("Sell Order - OFZ2601 with its yield"));

    CQuotesPaneWnd* bids = BookSide(QStringLiteral("GAZP"), false);
    ASSERT_NE(bids, nullptr);
    QString banner;
    ASSERT_TRUE(FailingQuickOrder(bids, QStringLiteral("BRKR"), banner));
    EXPECT_EQ(banner, QStringLiteral("SELL"));
    ASSERT_TRUE(hands::SettleUntil([&] { return sell->isVisible() && sell->EntrySide().instrument == QStringLiteral("GAZP"); },
                                   5000))
        << "the Sell Order page did not take the quick order";
    hands::SettleUntil([&] { return !Status(sell).isEmpty(); }, 3000);
    std::printf("[tour] handed to the Sell page: \"%s\", price %s, yield \"%s\", validity \"%s\"\n",
                qPrintable(Status(sell)), qPrintable(Shown(sell, 5172)), qPrintable(Shown(sell, 5173)),
                qPrintable(Validity(sell)));
    Picture(Frame(), QStringLiteral("Sell Order - failed quick order handed over"));
    // The simulator's own reason: it received the order and refused it.
    EXPECT_TRUE(Status(sell).startsWith(QStringLiteral("Error")) && Status(sell).contains(QStringLiteral("BRKR")))
        << Status(sell).toStdString();
    EXPECT_TRUE(Shown(sell, 5173).isEmpty()) << "the bond's yield stays beside GAZP: " << Shown(sell, 5173).toStdString();
    EXPECT_FALSE(Validity(sell).isEmpty()) << "no validity chosen";
    EXPECT_EQ(sell->EntrySide().currentNumber, 0u);
    ExitProgram();
}

// OFZ2601 on the Buy Order page: the Bid button sets the best bid as the price and its yield comes,
// the same yield a price typed by hand gets; the Ask button likewise. The order then goes at that
// price.
TEST_F(TourOrderChecks, ABondsPriceSetWithTheBidAndAskButtonsGetsItsYield)
{
    StartSimulator({QStringLiteral("--activity"), QStringLiteral("0")});
    ASSERT_TRUE(StartProgram());
    CStockOrderDlg* page = OpenOrderPageFor(QStringLiteral("Buy Order"), QStringLiteral("OFZ2601"));
    ASSERT_NE(page, nullptr);
    hands::TypeIntoField(GetDlgItemAs<QComboBox>(page, 5405), QStringLiteral("ROOR"), /*tabOut=*/true);
    for (const int button : {5039, 5040}) {
        SCOPED_TRACE(button == 5040 ? "Bid" : "Ask");
        const QString earlier = Shown(page, 5173);
        Press(page, button);
        const QString price = Shown(page, 5172);
        ASSERT_FALSE(price.isEmpty()) << "the button set no price";
        ASSERT_TRUE(hands::SettleUntil([&] { return !Shown(page, 5173).isEmpty() && Shown(page, 5173) != earlier; },
                                       10000))
            << "no yield for " << price.toStdString() << " (\"" << Shown(page, 5173).toStdString() << "\")";
        const QString yield = Shown(page, 5173);
        std::printf("[tour] %s sets %s, yield %s\n", button == 5040 ? "Bid" : "Ask", qPrintable(price), qPrintable(yield));
        Picture(page, QStringLiteral("Buy Order - OFZ2601 ") + (button == 5040 ? "Bid" : "Ask") +
                          QStringLiteral(" with its yield"));
        // The same price typed by hand gets the same yield.
        TypeInto(page, 5172, QStringLiteral("100"), true);
        hands::SettleUntil([&] { return Shown(page, 5173) != yield; }, 10000);
        TypeInto(page, 5172, price, true);
        EXPECT_TRUE(hands::SettleUntil([&] { return Shown(page, 5173) == yield; }, 10000))
            << "typed " << price.toStdString() << " yields " << Shown(page, 5173).toStdString();
    }
    // The price the Bid button set goes as it shows (and rests: it crosses no ask).
    TypeInto(page, 5379, QStringLiteral("1"));
    const QString price = Shown(page, 5172);
    Press(page, 5160);
    ASSERT_EQ(Status(page), QStringLiteral("Order accepted"));
    const std::string held = OwnOrder(page, page->EntrySide().currentNumber, nullptr, 3);
    std::printf("[tour] the simulator holds %s\n", held.c_str());
    EXPECT_EQ(held, price.toStdString() + " x 1");
    ExitProgram();
}

// An order withdrawn from the Buy Order page: "Order deleted" shows; the page is left for the Sell
// Order page and opened again: the status of that withdrawal is gone.
TEST_F(TourOrderChecks, TheStatusOfAWithdrawalGoesWhenThePageIsOpenedAgain)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    CStockOrderDlg* page = OpenOrderPageFor(QStringLiteral("Buy Order"), QStringLiteral("GAZP"));
    ASSERT_NE(page, nullptr);
    hands::TypeIntoField(GetDlgItemAs<QComboBox>(page, 5405), QStringLiteral("ROOR"), /*tabOut=*/true);
    const std::uint32_t id = SendOrder(page, QStringLiteral("1900.50"), QStringLiteral("3"));
    ASSERT_NE(id, 0u);
    ASSERT_EQ(OwnOrder(page, id), "1900.50 x 3");
    Press(page, 1005);
    EXPECT_EQ(Status(page), QStringLiteral("Order deleted"));
    // The simulator no longer holds it.
    EXPECT_TRUE(hands::SettleUntil([&] { return OwnIds(page).count(id) == 0; }, 10000));
    Picture(Frame(), QStringLiteral("Buy Order - Order deleted"));

    ASSERT_NE(OpenTab(LowerStrip(), QStringLiteral("Sell Order")), nullptr);
    ASSERT_EQ(OpenTab(LowerStrip(), QStringLiteral("Buy Order")), page);
    ASSERT_TRUE(page->isVisible());
    Picture(Frame(), QStringLiteral("Buy Order - opened again"));
    EXPECT_EQ(Status(page), QString()) << "the withdrawal's status stays";
    // A status of the form as it stands is kept while the page is away: a refusal stays.
    TypeInto(page, 5172, QStringLiteral("21"));
    TypeInto(page, 5379, kHuge);
    ASSERT_TRUE(hands::SettleUntil([&] { return page->EntrySide().instrument == QStringLiteral("GAZP"); }, 1000));
    Press(page, 5160);
    ASSERT_EQ(Status(page), kRefused);
    ASSERT_NE(OpenTab(LowerStrip(), QStringLiteral("Sell Order")), nullptr);
    ASSERT_EQ(OpenTab(LowerStrip(), QStringLiteral("Buy Order")), page);
    EXPECT_EQ(Status(page), kRefused);
    ExitProgram();
}

// The Buy Order page at 1280x1024.
class TourOrderChecksSmall : public TourOrderChecks {
protected:
    void SetUp() override
    {
        SetScreenSize(QSize(1280, 1024));
        TourOrderChecks::SetUp();
    }
};

// At 1280x1024 the Buy Order page fits its strip as it opens, with GAZP chosen and with orders, in
// roubles, dollars and euros (no sideways scroll bar, the right column whole). Two buys at 1947.50
// and 1947.10 roubles go; in euros its own orders show them as two different prices, each as the
// page's price edit shows it once loaded.
TEST_F(TourOrderChecksSmall, TheBuyPageFitsAt1280AndItsOwnOrdersTellConvertedPricesApart)
{
    StartSimulator({QStringLiteral("--activity"), QStringLiteral("0")});
    ASSERT_TRUE(StartProgram());
    auto* opened = dynamic_cast<CStockOrderDlg*>(OpenTab(LowerStrip(), QStringLiteral("Buy Order")));
    ASSERT_NE(opened, nullptr);
    const auto fits = [&](CStockOrderDlg* page, const QString& when) {
        hands::Settle(300);
        Picture(Frame(), QStringLiteral("Buy Order at 1280x1024 ") + when);
        for (QWidget* w = page->parentWidget(); w; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << "the page scrolls sideways " << when.toStdString();
            }
        }
        for (int right : {1006, 5690, 5684}) {
            QWidget* w = GetDlgItem(page, right);
            ASSERT_NE(w, nullptr) << right;
            const QRect at(w->mapTo(page, QPoint(0, 0)), w->size());
            EXPECT_TRUE(QRect(QPoint(0, 0), page->size()).contains(at)) << right << " is cut " << when.toStdString();
            EXPECT_LE(w->mapTo(Frame(), QPoint(w->width(), 0)).x(), Frame()->width()) << right << " " << when.toStdString();
        }
    };
    fits(opened, QStringLiteral("as it opens"));
    CStockOrderDlg* page = OpenOrderPageFor(QStringLiteral("Buy Order"), QStringLiteral("GAZP"));
    ASSERT_NE(page, nullptr);
    fits(page, QStringLiteral("with GAZP"));
    hands::TypeIntoField(GetDlgItemAs<QComboBox>(page, 5405), QStringLiteral("ROOR"), /*tabOut=*/true);
    std::uint32_t ids[2] = {0, 0};
    const char* prices[2] = {"1947.50", "1947.10"};
    for (int i = 0; i < 2; ++i) {
        ids[i] = SendOrder(page, QString::fromLatin1(prices[i]), QStringLiteral("4"));
        ASSERT_NE(ids[i], 0u);
        EXPECT_EQ(OwnOrder(page, ids[i]), std::string(prices[i]) + " x 4");
    }
    for (const char* currency : {"RUB", "USD", "EUR"}) {
        SCOPED_TRACE(currency);
        ASSERT_TRUE(ShowPageIn(page, QString::fromLatin1(currency)));
        fits(page, QStringLiteral("in ") + QString::fromLatin1(currency));
    }
    // In euros: the own orders' price cells, as the list draws them.
    CFEListWnd* list = page->OwnOrders() ? page->OwnOrders()->GetList() : nullptr;
    ASSERT_NE(list, nullptr);
    QString cells[2];
    {
        DSTableBase* model = list->GetModel();
        DSLockGuard lock(model->GetManager(), "tour");
        QuoteListCache& own = page->EntrySide().Source();
        for (int i = 0; i < 2; ++i) {
            const std::int32_t row = own.IndexOfId(ids[i]);
            ASSERT_GE(row, 0);
            ASSERT_TRUE(model->SelectRow(row));
            model->GetListCellText(3, cells[i], &list->GetViewRate());
        }
    }
    std::printf("[tour] in EUR the own orders show 1947.50 RUB as %s and 1947.10 RUB as %s\n", qPrintable(cells[0]),
                qPrintable(cells[1]));
    EXPECT_NE(cells[0], cells[1]) << "two orders read alike";
    CheckLists(page, QStringLiteral("Buy Order own orders in EUR"), true);
    // The page is taller than its row: the user scrolls down to its own orders.
    QScrollArea* area = nullptr;
    for (QWidget* w = page->parentWidget(); w && !area; w = w->parentWidget()) area = qobject_cast<QScrollArea*>(w);
    ASSERT_NE(area, nullptr);
    QScrollBar* bar = area->verticalScrollBar();
    for (int i = 0; i < 20 && bar->isVisible() && bar->value() < bar->maximum(); ++i)
        hands::Click(bar, QPoint(bar->width() / 2, bar->height() - bar->width() - 4));
    Picture(Frame(), QStringLiteral("Buy Order at 1280x1024 - own orders in EUR"));
    // Each, loaded, shows in the price edit as the list shows it, and its roubles after "=".
    const int h = list->GetRowHeight();
    for (int i = 0; i < 2; ++i) {
        std::int32_t index = -1;
        {
            DSLockGuard lock(page->EntrySide().Source().GetManager(), "tour");
            index = page->EntrySide().Source().IndexOfId(ids[i]);
        }
        ASSERT_GE(index, 0);
        const QPoint at(list->width() / 3, (index - list->GetFirstRow()) * h + h / 2);
        ASSERT_TRUE(list->visibleRegion().contains(at)) << "order " << i << " is out of sight";
        WhileWatching([&] { hands::DoubleClick(list, at); });
        ASSERT_TRUE(hands::SettleUntil([&] { return page->EntrySide().currentNumber == ids[i]; }, 3000));
        EXPECT_EQ(Shown(page, 5172), cells[i]);
        EXPECT_EQ(page->ConvertedPriceText(), QStringLiteral("= %1 RUB").arg(QString::fromLatin1(prices[i])));
    }
    ExitProgram();
}

} // namespace
} // namespace tour
