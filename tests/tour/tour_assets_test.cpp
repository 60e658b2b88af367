// The tour of assets and auctions: the Assets tab's detail panel, the asset history with a return
// of withdrawn assets, a withdrawal from the " Assets Withdrawal " page, an auction bid, the rights
// dialog, and the deactivation and restoration of the firm's orders.
#include "TourSupport.h"

#include "AssetHistoryDlg.h"
#include "AssetIOCache.h"
#include "AssetCaches.h"
#include "AssetViewDlg.h"
#include "AssetWithdrawDlg.h"
#include "AuctionOrderDlg.h"
#include "AuctionRightsDlg.h"
#include "Controls.h"
#include "MainFrame.h"
#include "DeactivateRestore.h"
#include "ListPane.h"
#include "ListWnd.h"
#include "NumericEdit.h"
#include "RefTabs.h"
#include "SettlPairCaches.h"
#include "TabLoWnd.h"
#include "TabUpWnd.h"
#include "UserInput.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTimer>

namespace tour {
namespace {

template <class T>
T* Find(QWidget* root)
{
    if (!root) return nullptr;
    if (auto* t = dynamic_cast<T*>(root)) return t;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (auto* t = dynamic_cast<T*>(w)) return t;
    return nullptr;
}

// The rows of the program's asset history, read under the lock.
std::vector<CAssetsHistoryItem> HistoryRows()
{
    std::vector<CAssetsHistoryItem> out;
    if (!theAssetIOCache) return out;
    DSLockGuard lock(theAssetIOCache->GetManager(), "tour");
    for (std::int32_t i = 0; i < theAssetIOCache->GetRowCount(); ++i) out.push_back(theAssetIOCache->RowAt(i));
    return out;
}

// Where row `row` of the list is drawn (the middle of the list's width); a row out of sight is
// brought into it first by clicks on the scroll bar's page area, as a user scrolls.
QPoint RowPoint(CFEListWnd* list, std::int32_t row)
{
    for (int tries = 0; tries < 100; ++tries) {
        const std::int32_t first = list->GetFirstRow();
        const std::int32_t shown = std::max<std::int32_t>(1, list->GetVisibleRows());
        if (row >= first && row < first + shown) break;
        QScrollBar* bar = list->VertScrollBar();
        if (!bar || !bar->isVisible()) break;
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.pageStep = bar->pageStep();
        option.singleStep = bar->singleStep();
        const QRect page = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                        row < first ? QStyle::SC_ScrollBarSubPage : QStyle::SC_ScrollBarAddPage, bar);
        if (page.isEmpty()) break;
        hands::Click(bar, page.center());
    }
    const int h = list->GetRowHeight();
    return {list->width() / 2, (row - list->GetFirstRow()) * h + h / 2};
}

// Clicks the row `indexOf` finds as a user does until `chosen` holds. The lists move while the market
// runs (a holding that comes in above shifts the rows under the pointer), so the row is looked up again
// before every click, and clicked again when the list took the click for another row.
bool ChooseListRow(CFEListWnd* list, const std::function<std::int32_t()>& indexOf, const std::function<bool()>& chosen)
{
    for (int tries = 0; tries < 6; ++tries) {
        const std::int32_t row = indexOf();
        if (row < 0) return false;
        hands::Click(list, RowPoint(list, row));
        if (hands::SettleUntil([&] { return list->GetCurrentRow() == indexOf() && chosen(); }, 5000)) return true;
        std::printf("[tour] the list took the click for row %d, the row wanted is %d now: clicked again\n",
                    list->GetCurrentRow(), indexOf());
    }
    return false;
}

// A saved-orders dialog closed by its Close button: Escape does nothing while its list has the focus.
void CloseSavedOrders(CSavedOrdersDlg* dlg)
{
    QPointer<CSavedOrdersDlg> guard(dlg);
    hands::Click(GetDlgItemAs<QPushButton>(dlg, 2));
    if (!hands::SettleUntil([&] { return !guard || !guard->isVisible(); }, 3000)) CloseLikeAUser(guard);
}

// A code typed into an editable combo, looked at and typed again while the box shows something
// else (a box that refills as it takes the focus may drop what was typed first); Tab then takes it.
void TypeCode(QComboBox* box, const QString& code)
{
    for (int tries = 0; tries < 3; ++tries) {
        hands::TypeIntoField(box, code);
        if (hands::SettleUntil([&] { return box->currentText() == code; }, 500)) break;
        std::printf("[tour] typed %s, the box shows \"%s\": typed again\n", qPrintable(code), qPrintable(box->currentText()));
    }
    EXPECT_EQ(box->currentText(), code);
    hands::Key(Qt::Key_Tab);
}

// Runs an action taken inside a dialog the watcher is handling (the watcher does not look at
// windows above the one it handles) and hands the modal window it opens to `answer`. True when one
// showed.
bool AnswerModal(const std::function<void()>& action, const std::function<void(QWidget*)>& answer)
{
    QWidget* below = QApplication::activeModalWidget();
    bool answered = false;
    QTimer poll;
    poll.setInterval(25);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (answered || !modal || modal == below || !modal->isVisible()) return;
        answered = true;
        answer(modal);
    });
    poll.start();
    action();
    hands::SettleUntil([&] { return answered && QApplication::activeModalWidget() == below; }, 5000);
    return answered;
}

class TourAssets : public TourTest {
protected:
};

TEST_F(TourAssets, AssetViewHistoryReturnAndWithdrawal)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());

    // The Assets tab: choosing the firm's pair shows its accounts in the detail panel.
    QWidget* assets = OpenTab(UpperStrip(), QStringLiteral("Assets"));
    ASSERT_NE(assets, nullptr);
    auto* view = Find<CAssetViewDlg>(assets);
    ASSERT_NE(view, nullptr) << "the Assets tab has no detail panel";
    ExpectInsideMainWindow(view, QStringLiteral("asset view"));
    CFEListWnd* list = nullptr;
    for (QWidget* w : assets->findChildren<QWidget*>())
        if (auto* l = dynamic_cast<CFEListWnd*>(w); l && l->isVisible() && dynamic_cast<AssetPairListCache*>(l->GetModel()))
            list = l;
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(hands::SettleUntil([&] { return list->GetModel() && list->GetModel()->GetRowCount() > 0; }, 10000));
    const auto rootRow = [&] {
        auto* source = static_cast<AssetPairListCache*>(list->GetModel());
        DSLockGuard lock(source->GetManager(), "tour");
        for (std::int32_t i = 0; i < source->GetRowCount(); ++i)
            if (source->RowAt(i).texts[0] == u"ROOR") return i;
        return std::int32_t(-1);
    };
    ASSERT_GE(rootRow(), 0) << "the firm's pair ROOR is not listed";
    EXPECT_TRUE(ChooseListRow(list, rootRow, [&] { return view->Text(5098) == u"DA00000016"; }))
        << "depository account shown: " << view->Text(5098).toStdString();
    EXPECT_EQ(view->Text(5034), QStringLiteral("NKC"));
    EXPECT_EQ(view->Text(5033), QStringLiteral("BA00000016"));
    EXPECT_EQ(view->Text(5907), QStringLiteral("RUB"));
    EXPECT_TRUE(view->Text(5104).contains(QStringLiteral("DA00000016"))) << view->Text(5104).toStdString();
    Picture(Frame(), QStringLiteral("Assets - asset view"));

    // The history from the bar's "History...": the carried-out GAZP withdrawal comes back.
    auto* historyButton = GetDlgItemAs<QPushButton>(assets, CAssetsHistoryDlg::Command);
    ASSERT_NE(historyButton, nullptr);
    ASSERT_TRUE(historyButton->isEnabled());
    QString boxText;
    bool returnable = false;
    bool historyShown = false;
    const auto seenHistory = WhileWatching([&] { hands::Click(historyButton); },
                                           [&](QWidget* w) {
                                               auto* dlg = dynamic_cast<CAssetsHistoryDlg*>(w);
                                               if (!dlg) return CloseLikeAUser(w);
                                               historyShown = true;
                                               std::int32_t index = -1;
                                               const auto rows = HistoryRows();
                                               for (std::size_t i = 0; i < rows.size(); ++i)
                                                   if (rows[i].name == u"GAZP" && rows[i].status == 14) index = std::int32_t(i);
                                               if (index < 0) return CloseLikeAUser(dlg);
                                               CFEListWnd* rowsList = dlg->Pane()->GetList();
                                               hands::Click(rowsList, RowPoint(rowsList, index));
                                               returnable = hands::SettleUntil(
                                                   [&] { return dlg->ReturnButtonWidget()->isEnabled(); }, 2000);
                                               QPointer<CAssetsHistoryDlg> guard(dlg);
                                               if (returnable) {
                                                   // Return asks the system, then tells in a box of its own.
                                                   AnswerModal([&] { hands::Click(dlg->ReturnButtonWidget()); },
                                                               [&](QWidget* box) {
                                                                   if (auto* b = qobject_cast<QMessageBox*>(box)) {
                                                                       boxText = b->text();
                                                                       if (QAbstractButton* ok = b->button(QMessageBox::Ok))
                                                                           return hands::Click(ok);
                                                                   }
                                                                   CloseLikeAUser(box);
                                                               });
                                               }
                                               if (guard) CloseLikeAUser(guard);
                                           },
                                           300, [&] { return historyShown; });
    ASSERT_FALSE(seenHistory.empty()) << "History... opened nothing";
    EXPECT_EQ(seenHistory.front().caption, QStringLiteral("Assets History"));
    EXPECT_TRUE(returnable) << "a carried-out withdrawal cannot be returned";
    EXPECT_TRUE(boxText.startsWith(QStringLiteral("Request for assets return"))) << boxText.toStdString();
    EXPECT_TRUE(hands::SettleUntil(
        [&] {
            for (const auto& r : HistoryRows())
                if (r.name == u"GAZP" && r.status == 15) return true;
            return false;
        },
        5000))
        << "the returned withdrawal's row did not change to RF";

    // A withdrawal of money from the lower strip's page shows in the history.
    auto* page = dynamic_cast<CAssetWithDrawDlg*>(OpenTab(LowerStrip(), QStringLiteral("Assets Withdrawal")));
    ASSERT_NE(page, nullptr) << "Assets Withdrawal is no page of its own";
    ExpectInsideMainWindow(page, QStringLiteral("Assets Withdrawal"));
    EXPECT_FALSE(page->MoneyAmount()->isEnabled()) << "amounts are open without a customer";
    hands::TypeIntoField(page->CustomerBox(), QStringLiteral("ROOR"));
    EXPECT_EQ(page->CustomerBox()->currentText(), QStringLiteral("ROOR"));
    hands::Click(page->MoneyRadio());
    EXPECT_TRUE(hands::SettleUntil([&] { return !page->Form().availableMoney.isEmpty(); }, 5000));
    EXPECT_EQ(page->Form().currency, QStringLiteral("RUB"));
    hands::TypeIntoField(page->MoneyAmount(), QStringLiteral("5000"));
    const std::size_t before = HistoryRows().size();
    WhileWatching([&] { hands::Click(page->WithdrawButton()); });
    EXPECT_EQ(GetDlgItemAs<QLabel>(page, 1035)->text(), QStringLiteral("Assets withdrawn"));
    EXPECT_TRUE(hands::SettleUntil([&] { return HistoryRows().size() == before + 1; }, 5000));
    bool listed = false;
    for (const auto& r : HistoryRows())
        if (r.name == u"RUB" && r.opcode == 'o' && QString::fromStdString(r.free.ToText(2, true)) == u"5000.00") listed = true;
    EXPECT_TRUE(listed) << "the withdrawal is not in the history";
    EXPECT_TRUE(hands::SettleUntil([&] { return page->Form().availableMoney == u"1895000.00"; }, 5000))
        << "available money after the withdrawal: " << page->Form().availableMoney.toStdString();
    Picture(Frame(), QStringLiteral("Assets Withdrawal - sent"));

    // The history shows it.
    WhileWatching([&] { hands::Click(historyButton); });
    ExitProgram();
}


// A bid on the auction instrument ROSN: refused while the firm has no purchase right, accepted once
// the rights dialog gave it back; then the firm's orders are deactivated and restored.
TEST_F(TourAssets, AuctionBidRightsDeactivateAndRestore)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());

    const auto bid = [&](QString& status, int& listed) {
        const auto seen = WhileWatching([&] { EXPECT_TRUE(ChooseMenuCommand(CIPODlg::Command)); },
                                        [&](QWidget* w) {
                                            auto* dlg = dynamic_cast<CIPODlg*>(w);
                                            if (!dlg) return CloseLikeAUser(w);
                                            // The dialog's own auction list loads as it opens.
                                            EXPECT_TRUE(hands::SettleUntil(
                                                [&] { return dlg->IssueBox()->findText(QStringLiteral("ROSN")) >= 0; }, 5000));
                                            // The instrument is typed, as a trader who knows its code does;
                                            // Tab takes it (Return would press the default New).
                                            ASSERT_NE(dlg->IssueBox()->lineEdit(), nullptr);
                                            TypeCode(dlg->IssueBox(), QStringLiteral("ROSN"));
                                            EXPECT_EQ(dlg->KindText(), QStringLiteral("Common Price"));
                                            EXPECT_EQ(dlg->Pane()->PriceCaption(), QStringLiteral("Price"));
                                            // The demo's administrator keeps the customer list empty
                                            // (Empty Customer Box): the pair is typed.
                                            ASSERT_NE(dlg->PairBox()->lineEdit(), nullptr);
                                            TypeCode(dlg->PairBox(), QStringLiteral("ROOR"));
                                            EXPECT_EQ(GetDlgItemAs<QLabel>(dlg, 5396)->text(), QStringLiteral("RUB"));
                                            TypeInto(dlg, 5172, QStringLiteral("3400"));
                                            TypeInto(dlg, 5379, QStringLiteral("10"));
                                            EXPECT_EQ(dlg->Form().amount, QStringLiteral("34000.00"));
                                            EXPECT_TRUE(dlg->NewButton()->isEnabled());
                                            hands::Click(dlg->NewButton());
                                            hands::SettleUntil([&] { return !dlg->Status().isEmpty(); }, 3000);
                                            status = dlg->Status();
                                            // A refused bid never reaches the pane: only an accepted one is awaited.
                                            if (status == QStringLiteral("Order accepted"))
                                                hands::SettleUntil([&] { return dlg->Order().Bids().GetRowCount() > 0; }, 3000);
                                            listed = dlg->Order().Bids().GetRowCount();
                                            Picture(dlg, QStringLiteral("Auction Order - after the bid"));
                                            CloseLikeAUser(dlg);
                                        });
        ASSERT_FALSE(seen.empty()) << "Admin > Auction Order opened nothing";
    };

    QString status;
    int listed = 0;
    bid(status, listed);
    EXPECT_TRUE(status.contains(QStringLiteral("no right to buy"))) << status.toStdString();
    EXPECT_EQ(listed, 0);

    // The rights dialog gives ROOT its purchase right on ROSN back.
    QString rightsStatus;
    bool listedWithout = false;
    WhileWatching([&] { EXPECT_TRUE(ChooseMenuCommand(CIPOParticipDlg::Command)); },
                  [&](QWidget* w) {
                      auto* dlg = dynamic_cast<CIPOParticipDlg*>(w);
                      if (!dlg) return CloseLikeAUser(w);
                      EXPECT_TRUE(hands::ChooseInCombo(dlg->IssueBox(), QStringLiteral("ROSN")));
                      listedWithout = hands::SettleUntil(
                          [&] {
                              for (const auto& r : dlg->NoPurchase().Rows())
                                  if (r.firm_name == u"ROOT") return true;
                              return false;
                          },
                          5000);
                      Picture(dlg, QStringLiteral("Auction Participation Rights - ROSN"));
                      CFEListWnd* noPurchase = dlg->NoPurchasePane()->GetList();
                      hands::Click(noPurchase, RowPoint(noPurchase, 0));
                      hands::Click(GetDlgItemAs<QPushButton>(dlg, 5419)); // "Give purchase right"
                      hands::SettleUntil([&] { return !dlg->Status().isEmpty(); }, 3000);
                      rightsStatus = dlg->Status();
                      hands::SettleUntil([&] { return dlg->NoPurchase().Rows().empty(); }, 5000);
                      EXPECT_TRUE(dlg->NoPurchase().Rows().empty()) << "ROOT still has no purchase right";
                      CloseLikeAUser(dlg);
                  });
    EXPECT_TRUE(listedWithout) << "ROOT is not listed without purchase right on ROSN";
    EXPECT_EQ(rightsStatus, QStringLiteral("Right updated"));

    bid(status, listed);
    EXPECT_EQ(status, QStringLiteral("Order accepted"));
    EXPECT_EQ(listed, 1) << "the bid is not in the bids pane";

    // Deactivate takes the bid off the market; restore brings it back.
    const auto run = [&](unsigned command, int& rows, int& done) {
        WhileWatching([&] { EXPECT_TRUE(ChooseMenuCommand(command)); },
                      [&](QWidget* w) {
                          auto* dlg = dynamic_cast<CSavedOrdersDlg*>(w);
                          if (!dlg) return CloseLikeAUser(w);
                          hands::SettleUntil([&] { return dlg->Cache().IsReady(); }, 5000);
                          rows = dlg->Cache().GetRowCount();
                          if (rows > 0) {
                              hands::Click(dlg->SendButton());
                              const auto countDone = [&] {
                                  int n = 0;
                                  for (std::int32_t i = 0; i < rows; ++i)
                                      if (auto row = dlg->Cache().RowCopy(i); row && row->done) ++n;
                                  return n;
                              };
                              hands::SettleUntil([&] { return countDone() == rows; }, 3000);
                              done = countDone();
                              Picture(dlg, dlg->windowTitle() + QStringLiteral(" - sent"));
                          }
                          CloseSavedOrders(dlg);
                      });
    };
    // The firm's live orders are the bid and the demo's own orders of the login firm: every one
    // listed starts marked, so all of them go and come back.
    int rows = 0, done = 0;
    run(5486, rows, done);
    const int live = rows;
    EXPECT_GE(live, 1) << "the firm's live bid is not listed for deactivation";
    EXPECT_EQ(done, live);
    run(5486, rows, done);
    EXPECT_EQ(rows, 0) << "the deactivated orders are still live";
    run(5488, rows, done);
    EXPECT_EQ(rows, live) << "the deactivated orders are not saved";
    EXPECT_EQ(done, live);
    run(5488, rows, done);
    EXPECT_EQ(rows, 0) << "the restored orders are still saved";
    run(5486, rows, done);
    EXPECT_EQ(rows, live) << "the restored orders are not live again";
    ExitProgram();
}

// The demo's yield auction OFZ2701: the instrument combo offers exactly the demo's auctions, the
// customer combo the pairs of the instrument's depository and settlement currency; the bid goes in
// yield and the bids pane heads its third column "Yield".
TEST_F(TourAssets, YieldAuctionBid)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    // The customer list is filled only while Admin > Empty Customer Box is off.
    if (IsEmptyCustomerCombo()) {
        EXPECT_TRUE(ChooseMenuCommand(5539));
    }
    ASSERT_FALSE(IsEmptyCustomerCombo());

    QStringList auctions;
    std::map<QString, QString> ofz;
    for (const auto& r : DemoTableRows(QStringLiteral("Issue"))) {
        const bool auctionBit = r.at(QStringLiteral("type")).toUInt() & 0x100;
        const bool token = r.at(QStringLiteral("properties")).split(QRegularExpression(QStringLiteral("[ ,;]")))
                               .filter(QRegularExpression(QStringLiteral("^AUC_(A|E|M|Y|PO|P)$")))
                               .size() > 0;
        if (auctionBit && token) auctions << r.at(QStringLiteral("name"));
        if (r.at(QStringLiteral("name")) == u"OFZ2701") ofz = r;
    }
    auctions.sort();
    ASSERT_FALSE(ofz.empty()) << "the demo has no yield auction OFZ2701";
    QStringList customers;
    for (const auto& r : DemoTableRows(QStringLiteral("SettlPair")))
        if (r.at(QStringLiteral("depo_accounts")) == ofz.at(QStringLiteral("depo_accounts"))
            && r.at(QStringLiteral("curr_code")) == ofz.at(QStringLiteral("settl_currency"))
            && !customers.contains(r.at(QStringLiteral("settl_pair"))))
            customers << r.at(QStringLiteral("settl_pair"));
    customers.sort();

    const auto items = [](QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            if (!box->itemText(i).trimmed().isEmpty()) out << box->itemText(i);
        out.sort();
        return out;
    };
    QString status, shownYield, captionBack;
    const auto seen = WhileWatching([&] { EXPECT_TRUE(ChooseMenuCommand(CIPODlg::Command)); },
                                    [&](QWidget* w) {
                                        auto* dlg = dynamic_cast<CIPODlg*>(w);
                                        if (!dlg) return CloseLikeAUser(w);
                                        EXPECT_TRUE(hands::SettleUntil([&] { return items(dlg->IssueBox()) == auctions; }, 5000))
                                            << "auctions offered: " << items(dlg->IssueBox()).join(u',').toStdString();
                                        EXPECT_TRUE(hands::ChooseInCombo(dlg->IssueBox(), QStringLiteral("OFZ2701")));
                                        EXPECT_EQ(dlg->KindText(), QStringLiteral("Yield"));
                                        EXPECT_EQ(dlg->Pane()->PriceCaption(), QStringLiteral("Yield"));
                                        EXPECT_EQ(items(dlg->PairBox()), customers);
                                        auto* price = dynamic_cast<NumericEdit*>(GetDlgItemAs<QWidget>(dlg, 5172));
                                        auto* yield = dynamic_cast<NumericEdit*>(GetDlgItemAs<QWidget>(dlg, 5173));
                                        ASSERT_TRUE(price && yield);
                                        EXPECT_FALSE(price->isEnabled());
                                        EXPECT_TRUE(yield->isEnabled());
                                        EXPECT_EQ(dlg->Form().price, QStringLiteral("1000.00000")) << "a yield bid is priced at the nominal";

                                        EXPECT_TRUE(hands::ChooseInCombo(dlg->PairBox(), QStringLiteral("ROOR")));
                                        EXPECT_EQ(GetDlgItemAs<QLabel>(dlg, 5396)->text(), QStringLiteral("RUB"));
                                        hands::TypeIntoField(yield, QStringLiteral("8.75"));
                                        TypeInto(dlg, 5379, QStringLiteral("120"));
                                        EXPECT_EQ(dlg->Form().amount, QStringLiteral("120000.00"));
                                        EXPECT_TRUE(dlg->NewButton()->isEnabled());
                                        hands::Click(dlg->NewButton());
                                        hands::SettleUntil([&] { return !dlg->Status().isEmpty(); }, 3000);
                                        status = dlg->Status();
                                        AuctionBuyQuoteCache& bids = dlg->Order().Bids();
                                        hands::SettleUntil([&] { return bids.GetRowCount() > 0; }, 5000);
                                        {
                                            DSLockGuard lock(bids.GetManager(), "tour");
                                            if (bids.SelectRow(0)) bids.GetCellText(2, shownYield, nullptr);
                                        }
                                        hands::Settle();
                                        Picture(dlg, QStringLiteral("Auction Order - yield auction OFZ2701"));
                                        // A price auction heads the column "Price" again.
                                        EXPECT_TRUE(hands::ChooseInCombo(dlg->IssueBox(), QStringLiteral("ROSN")));
                                        captionBack = dlg->Pane()->PriceCaption();
                                        CloseLikeAUser(dlg);
                                    });
    ASSERT_FALSE(seen.empty()) << "Admin > Auction Order opened nothing";
    EXPECT_EQ(status, QStringLiteral("Order accepted"));
    EXPECT_EQ(shownYield, QStringLiteral("8.750")) << "the bid's yield in the instrument's precision";
    EXPECT_EQ(captionBack, QStringLiteral("Price"));
    ExitProgram();
}

} // namespace
} // namespace tour
