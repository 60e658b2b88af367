// The tour's own orders: the Orders tab lists the demo login's orders at believable prices, a dropped
// instrument narrows it and its filter bar widens it again, and an order sent from the Buy Order
// page shows there until it is withdrawn. The favourite keys of the order page; a quick order from
// the aggregated-orders ladder, whose issue line stays in the middle.
#include "TourSupport.h"

#include "AggLadderModel.h"
#include "AggOrdersWnd.h"
#include "AggQuoteCache.h"
#include "Controls.h"
#include "DSConnectionManager.h"
#include "ListFilterBars.h"
#include "ListWnd.h"
#include "MainFrame.h"
#include "Menus.h"
#include "NumericEdit.h"
#include "OrderDlg.h"
#include "OrdersWnd.h"
#include "OwnOrdersCache.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "QtPump.h"
#include "QuickOrderDlg.h"
#include "TabLoWnd.h"
#include "TabUpWnd.h"
#include "UserInput.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QToolButton>

#include <map>

namespace tour {
namespace {

class TourBooks : public TourTest {
protected:
    // Chooses the instrument in an order page's instrument box once its list offers it.
    static bool ChooseIssue(QComboBox* issues, const QString& name)
    {
        if (!issues) return false;
        for (int tries = 0; tries < 20; ++tries) {
            if (hands::ChooseInCombo(issues, name)) return issues->currentText() == name;
            hands::Settle(500); // the reference lists are still coming
        }
        return false;
    }


    // The Orders list as a user reads it: instrument -> the Bid or Ask cell, one line per order.
    static std::multimap<QString, QString> Shown(CAllQuotesWnd* orders)
    {
        std::multimap<QString, QString> out;
        FilteredAllQuotesCache* model = orders->OrdersModel();
        DSLockGuard lock(model->GetManager(), "tour");
        for (std::int32_t r = 0; r < model->GetRowCount(); ++r) {
            if (!model->SelectRow(r)) continue;
            QString name, bid, ask;
            model->GetListCellText(0, name, &orders->GetViewRate());
            model->GetListCellText(3, bid, &orders->GetViewRate());
            model->GetListCellText(4, ask, &orders->GetViewRate());
            out.emplace(name, bid.isEmpty() ? ask : bid);
        }
        return out;
    }

};

TEST_F(TourBooks, OrdersTabListsTheLoginsOrdersFiltersAndFollowsThem)
{
    StartSimulator();
    KeepInMinder({QStringLiteral("NVTK")});
    ASSERT_TRUE(StartProgram());
    auto* orders = dynamic_cast<CAllQuotesWnd*>(OpenTab(UpperStrip(), QStringLiteral("Orders")));
    ASSERT_NE(orders, nullptr);
    // The demo's resting orders of the exchange's own firm (outside the prices the living market
    // trades at), in roubles at their instruments' precision.
    std::map<QString, int> precision;
    for (const auto& issue : DemoTableRows(QStringLiteral("Issue"))) precision[issue.at(QStringLiteral("name"))] = issue.at(QStringLiteral("prec")).toInt();
    std::multimap<QString, QString> expected;
    for (const auto& quote : DemoTableRows(QStringLiteral("Quote"))) {
        if (quote.at(QStringLiteral("firm_name")) != QStringLiteral("ROOT")) continue;
        const QString name = quote.at(QStringLiteral("issue_name"));
        expected.emplace(name, QString::number(quote.at(QStringLiteral("price")).toDouble(), 'f', precision[name]));
    }
    ASSERT_GE(expected.size(), 3u) << "the demo's own orders are not read";
    ASSERT_TRUE(vornatest::PumpUntil([&] { return Shown(orders).size() >= expected.size(); }, 20000))
        << "the demo login's orders are not listed";
    // Orders opens in dollars; the user turns it to roubles: a click in the list, View > RUB Mode.
    // The framework's lists carry no meta-object of their own: found by their C++ type.
    const auto listIn = [](QWidget* page) -> CFEListWnd* {
        for (QWidget* w : page->findChildren<QWidget*>())
            if (auto* list = dynamic_cast<CFEListWnd*>(w))
                return list;
        return nullptr;
    };
    if (CFEListWnd* list = listIn(orders)) {
        hands::Activate(list);
        hands::Click(list, QPoint(std::min(40, list->width() / 2), list->GetRowHeight() / 2 + 2));
        QMenu* view = hands::OpenMenuBarMenu(Frame()->menuBar(), QStringLiteral("View"));
        EXPECT_TRUE(view && hands::ChooseInPopup(view, QStringLiteral("RUB Mode"))) << "the View menu offers no RUB Mode";
        vornatest::PumpUntil([&] { return Shown(orders) == expected; }, 20000);
    }
    EXPECT_EQ(Shown(orders), expected);
    Picture(Frame(), QStringLiteral("Orders - the demo login's orders"));

    // An instrument dropped from the Market Minder narrows the list and the bar shows it; the bar's
    // "All" widens it again.
    CFEListWnd* ordersList = listIn(orders);
    QWidget* dropOn = ordersList ? static_cast<QWidget*>(ordersList) : orders;
    ASSERT_TRUE(DragFromMinder(QStringLiteral("NVTK"), dropOn, dropOn->rect().center()))
        << "the Market Minder does not list NVTK";
    ASSERT_TRUE(vornatest::PumpUntil([&] {
        const auto shown = Shown(orders);
        return !shown.empty() && shown.count(QStringLiteral("NVTK")) == shown.size();
    })) << "the dropped instrument does not narrow the list";
    auto* all = GetDlgItemAs<QRadioButton>(orders, CTradesFilterDlg::kNoFilterRadioId);
    ASSERT_NE(all, nullptr);
    EXPECT_FALSE(all->isChecked());
    WhileWatching([&] { hands::Click(all); });
    EXPECT_TRUE(vornatest::PumpUntil([&] { return Shown(orders).size() >= expected.size(); })) << "All does not widen the list";

    // An order sent from the Buy Order page shows in the list, and goes when it is withdrawn.
    auto* page = dynamic_cast<CStockOrderDlg*>(OpenTab(LowerStrip(), QStringLiteral("Buy Order")));
    ASSERT_NE(page, nullptr);
    auto* issues = GetDlgItemAs<QComboBox>(page, 5127);
    ASSERT_TRUE(ChooseIssue(issues, QStringLiteral("LKOH"))) << "the Buy Order page does not offer LKOH";
    // Far below the market, so it rests in the book.
    const QString price = QStringLiteral("1000.00");
    hands::TypeIntoField(GetDlgItemAs<QComboBox>(page, 5405), QStringLiteral("ROOR"), /*tabOut=*/true);
    TypeInto(page, 5172, price);
    TypeInto(page, 5379, QStringLiteral("7"));
    auto* send = GetDlgItemAs<QPushButton>(page, 5160);
    ASSERT_TRUE(send->isEnabled());
    WhileWatching([&] { hands::Click(send); });
    auto* status = GetDlgItemAs<QLabel>(page, 1035);
    hands::SettleUntil([&] { return status->text() == QStringLiteral("Order accepted"); }, 5000);
    ASSERT_EQ(status->text(), QStringLiteral("Order accepted"));
    const auto listed = [&] {
        const auto shown = Shown(orders);
        const auto range = shown.equal_range(QStringLiteral("LKOH"));
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == price) return true;
        return false;
    };
    EXPECT_TRUE(vornatest::PumpUntil(listed, 20000)) << "the sent order is not in the Orders list";
    Picture(Frame(), QStringLiteral("Orders - a sent order listed"));

    auto* withdraw = GetDlgItemAs<QPushButton>(page, 1005);
    ASSERT_TRUE(withdraw->isEnabled());
    WhileWatching([&] { hands::Click(withdraw); });
    EXPECT_TRUE(vornatest::PumpUntil([&] { return !listed(); }, 20000)) << "the withdrawn order stays listed";
    ExitProgram();
}

TEST_F(TourBooks, FavouriteKeysOnTheOrderPage)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    // What the favourites dialog stores for its buttons.
    ProfileWriteGuard::Instance().Write(u"FavouriteInstruments", u"Button1", u"SBER");
    ProfileWriteGuard::Instance().Write(u"FavouriteCustomers", u"Button5", u"ROOR");
    auto* page = dynamic_cast<CStockOrderDlg*>(OpenTab(LowerStrip(), QStringLiteral("Buy Order")));
    ASSERT_NE(page, nullptr);
    auto* issues = GetDlgItemAs<QComboBox>(page, 5127);
    ASSERT_TRUE(ChooseIssue(issues, QStringLiteral("GAZP"))) << "the Buy Order page does not offer GAZP";
    ASSERT_GE(issues->findText(QStringLiteral("SBER")), 0);
    auto* qty = GetDlgItemAs<QLineEdit>(page, 5379);
    // The user clicks into the quantity and presses the favourite keys there.
    hands::Click(qty);
    ASSERT_TRUE(hands::SettleUntil([&] { return qty->hasFocus(); }, 2000)) << "a click does not put the focus in the quantity";
    hands::Key(Qt::Key_1, Qt::ControlModifier);
    EXPECT_TRUE(hands::SettleUntil([&] { return issues->currentText() == QStringLiteral("SBER"); }, 2000))
        << "Ctrl+1 did not choose the favourite instrument";
    if (!qty->hasFocus()) hands::Click(qty);
    hands::Key(Qt::Key_5, Qt::AltModifier);
    hands::SettleUntil([&] { return GetDlgItemAs<QComboBox>(page, 5405)->currentText() == QStringLiteral("ROOR"); }, 2000);
    EXPECT_EQ(GetDlgItemAs<QComboBox>(page, 5405)->currentText(), QStringLiteral("ROOR"))
        << "Alt+5 did not set the favourite customer";
    Picture(Frame(), QStringLiteral("Buy Order - favourite keys"));
    ExitProgram();
}

TEST_F(TourBooks, QuickOrderFromTheAggregatedLadder)
{
    StartSimulator();
    KeepInMinder({QStringLiteral("GAZP")});
    ASSERT_TRUE(StartProgram());
    CAggsWnd* cell = OpenAggregatedLadder(QStringLiteral("GAZP"));
    ASSERT_NE(cell, nullptr);
    auto* grid = dynamic_cast<CAggContainer*>(OpenTab(UpperStrip(), QStringLiteral("Aggregated Orders")));
    ASSERT_NE(grid, nullptr);
    CFEListWnd* ladder = cell->Ladder();
    // The worst ask, the first row: a buy of every ask down to the issue line. A click on it puts the
    // focus in the ladder; Tab moves to the header's instrument chooser, Window > Next Pane back.
    const QPoint firstRow(20, ladder->GetRowHeight() / 2);
    hands::Click(ladder, firstRow);
    ASSERT_TRUE(hands::SettleUntil([&] { return ladder->hasFocus(); }, 2000)) << "a click does not focus the ladder";
    hands::Key(Qt::Key_Tab);
    EXPECT_TRUE(hands::SettleUntil([&] {
        return QApplication::focusWidget() && cell->Header()->isAncestorOf(QApplication::focusWidget());
    })) << "Tab in the ladder does not reach the header";
    const MenuEntry nextPane = ReadMenuItem(57680);
    bool back = false;
    if (nextPane.enabled) {
        WhileWatching([&] { ChooseMenuCommand(57680); });
        back = hands::SettleUntil([&] { return QApplication::focusWidget() == ladder; }, 2000);
    }
    Check(back, QStringLiteral("Aggregated Orders Next Pane"), FaultKind::Reported,
          nextPane.enabled ? "Window > Next Pane does not bring the focus back to the ladder"
                           : "Window > Next Pane is disabled with the focus in the Aggregated Orders cell's header");

    // The ask's context menu offers Quick order..., which opens the quick order; the user types the
    // own customer (a level of the aggregate view names none) and sends.
    bool offered = false;
    bool opened = false;
    bool accepted = false;
    QString refused;
    const WindowHandler onWindow = ChooseFromMenuThen(1134, offered, [&](QWidget* w) {
        auto* dlg = dynamic_cast<CQuickOrderDlg*>(w);
        if (!dlg) {
            CloseLikeAUser(w);
            return;
        }
        opened = true;
        EXPECT_EQ(dlg->BannerText(), QStringLiteral("BUY"));
        QObject::connect(dlg, &QDialog::finished, [&](int result) { accepted = result == QDialog::Accepted; });
        auto* customer = GetDlgItemAs<QComboBox>(dlg, 5405);
        ASSERT_NE(customer, nullptr);
        hands::Activate(dlg);
        hands::TypeIntoField(customer, QStringLiteral("ROOR"));
        QPointer<CQuickOrderDlg> guard(dlg);
        // A box the sending raises (a price far from the market) is answered No.
        WhileWatching([&] { hands::Click(GetDlgItemAs<QPushButton>(dlg, CQuickOrderDlg::kSendId)); },
                      [&](QWidget* other) { CloseLikeAUser(other); });
        if (!hands::SettleUntil([&] { return !guard || !guard->isVisible(); }, 10000)) {
            refused = guard->StatusText();
            CloseLikeAUser(guard);
        }
    });
    WhileWatching([&] { RightClickAt(ladder, firstRow); }, onWindow, 300, [&] { return opened; });
    ASSERT_TRUE(offered) << "Quick order... is not offered on an ask";
    EXPECT_TRUE(opened) << "Quick order... on the ladder opened no quick order";
    EXPECT_TRUE(accepted) << "quick order refused: " << refused.toStdString();
    const AggGridShape shape = grid->Shape();
    ExitProgram();

    // What the next start restores: the grid's shape and the sizes of its rows and columns.
    const ProfileFile stored(WorkPath().toStdString() + "/USER.ini");
    EXPECT_EQ(stored.GetInt(u"Aggs", u"X", 0), shape.columns);
    EXPECT_EQ(stored.GetInt(u"Aggs", u"Y", 0), shape.rows);
    EXPECT_GT(stored.GetInt(u"Aggs", u"SpltrCxCur0", 0), 0);
    EXPECT_GT(stored.GetInt(u"Aggs", u"SpltrCyCur0", 0), 0);
    EXPECT_GT(stored.GetInt(u"Aggs", u"SpltrCxMin0", 0), 0);
}

// The ladder shows its issue line, between the asks and the bids, in the middle of its window: with
// few asks, blank rows above them. So it opens, and so the centre button puts it.
TEST_F(TourBooks, TheAggregatedLadderShowsItsIssueLineInTheMiddle)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    CAggsWnd* cell = OpenAggregatedLadder(QStringLiteral("GAZP"));
    ASSERT_NE(cell, nullptr);
    CFEListWnd* ladder = cell->Ladder();
    // The issue line's place among the visible rows, and the middle of the window.
    const auto line = [&] {
        int asks = 0;
        {
            DSLockGuard lock(cell->Cache()->GetManager(), "tour");
            asks = cell->Cache()->AskCount();
        }
        return cell->LadderModel()->BlankRows() + asks - ladder->GetFirstRow();
    };
    const auto middle = [&] { return ladder->ClientRect().height() / std::max(1, ladder->GetRowHeight()) / 2; };
    ASSERT_GT(middle(), 4) << "the ladder shows too few rows to tell its middle";
    EXPECT_TRUE(hands::SettleUntil([&] { return line() == middle(); }, 5000))
        << "the issue line shows in row " << line() << ", the middle is row " << middle();
    Picture(Frame(), QStringLiteral("Aggregated Orders - GAZP ladder centred"));

    // The user picks a row, then presses the centre button.
    hands::Click(ladder, QPoint(20, (middle() + 1) * ladder->GetRowHeight() + ladder->GetRowHeight() / 2));
    auto* centre = GetDlgItemAs<QToolButton>(cell->Header(), CAggDetailDlg::kCentreId);
    ASSERT_NE(centre, nullptr) << "the cell has no centre button";
    WhileWatching([&] { hands::Click(centre); });
    EXPECT_TRUE(hands::SettleUntil([&] { return line() == middle(); }, 3000))
        << "after the centre button the issue line shows in row " << line() << ", the middle is row " << middle();
    ExitProgram();
}

} // namespace
} // namespace tour
