// The tour's own orders: the Orders tab lists the demo login's orders at believable prices, a dropped
// instrument narrows it and its filter bar widens it again, and an order sent from the Buy Order
// page shows there until it is withdrawn. The favourite keys of the order page; a quick order from
// the aggregated-orders ladder.
#include "TourSupport.h"

#include "AggOrdersWnd.h"
#include "CFEDataObject.h"
#include "Controls.h"
#include "DSConnectionManager.h"
#include "ListFilterBars.h"
#include "MainFrame.h"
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

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>

#include <map>

namespace tour {
namespace {

class TourBooks : public TourTest {
protected:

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
    EXPECT_EQ(Shown(orders), expected);
    Picture(Frame(), QStringLiteral("Orders - the demo login's orders"));

    // A dropped instrument narrows the list and the bar shows it; the bar's "All" widens it again.
    CFEDataObject dropped;
    dropped.tableName = QStringLiteral("Issue");
    dropped.AddColumn(QStringLiteral("issue_name"), CFEDataObject::TypeText8);
    dropped.AddRows(1);
    dropped.SetCString(0, 0, QStringLiteral("NVTK"));
    EXPECT_EQ(orders->ConsumeData(dropped, 0, 0), 1);
    ASSERT_TRUE(vornatest::PumpUntil([&] {
        const auto shown = Shown(orders);
        return !shown.empty() && shown.count(QStringLiteral("NVTK")) == shown.size();
    })) << "the dropped instrument does not narrow the list";
    auto* all = GetDlgItemAs<QRadioButton>(orders, CTradesFilterDlg::kNoFilterRadioId);
    ASSERT_NE(all, nullptr);
    EXPECT_FALSE(all->isChecked());
    WhileWatching([&] { all->click(); });
    EXPECT_TRUE(vornatest::PumpUntil([&] { return Shown(orders).size() >= expected.size(); })) << "All does not widen the list";

    // An order sent from the Buy Order page shows in the list, and goes when it is withdrawn.
    auto* page = dynamic_cast<CStockOrderDlg*>(OpenTab(LowerStrip(), QStringLiteral("Buy Order")));
    ASSERT_NE(page, nullptr);
    auto* issues = GetDlgItemAs<QComboBox>(page, 5127);
    ASSERT_TRUE(vornatest::PumpUntil([&] {
        page->FillLookupLists();
        return issues->findText(QStringLiteral("LKOH")) >= 0;
    }));
    issues->setCurrentIndex(issues->findText(QStringLiteral("LKOH")));
    // Far below the market, so it rests in the book.
    const QString price = QStringLiteral("1000.00");
    TypeInto(page, 5172, price);
    TypeInto(page, 5379, QStringLiteral("7"));
    auto* send = GetDlgItemAs<QPushButton>(page, 5160);
    ASSERT_TRUE(send->isEnabled());
    WhileWatching([&] { send->click(); });
    ASSERT_EQ(GetDlgItemAs<QLabel>(page, 1035)->text(), QStringLiteral("Order accepted"));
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
    WhileWatching([&] { withdraw->click(); });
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
    ASSERT_TRUE(vornatest::PumpUntil([&] {
        page->FillLookupLists();
        return issues->findText(QStringLiteral("SBER")) >= 0;
    }));
    issues->setCurrentIndex(issues->findText(QStringLiteral("GAZP")));
    auto* qty = GetDlgItemAs<QLineEdit>(page, 5379);
    Frame()->activateWindow();
    qty->setFocus();
    QTest::keyClick(qty, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(issues->currentText(), QStringLiteral("SBER")) << "Ctrl+1 did not choose the favourite instrument";
    QTest::keyClick(qty, Qt::Key_5, Qt::AltModifier);
    EXPECT_EQ(GetDlgItemAs<QComboBox>(page, 5405)->currentText(), QStringLiteral("ROOR"))
        << "Alt+5 did not set the favourite customer";
    Picture(Frame(), QStringLiteral("Buy Order - favourite keys"));
    ExitProgram();
}

TEST_F(TourBooks, QuickOrderFromTheAggregatedLadder)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    CAggsWnd* cell = OpenAggregatedLadder(QStringLiteral("GAZP"));
    ASSERT_NE(cell, nullptr);
    auto* grid = dynamic_cast<CAggContainer*>(OpenTab(UpperStrip(), QStringLiteral("Aggregated Orders")));
    ASSERT_NE(grid, nullptr);
    CFEListWnd* ladder = cell->Ladder();
    // Tab in the ladder moves to the header's instrument chooser, Window > Next Pane back.
    Frame()->activateWindow();
    ladder->setFocus();
    QTest::keyClick(ladder, Qt::Key_Tab);
    EXPECT_TRUE(vornatest::PumpUntil([&] {
        return QApplication::focusWidget() && cell->Header()->isAncestorOf(QApplication::focusWidget());
    })) << "Tab in the ladder does not reach the header";
    ExecuteCommand(*cell, 57680);
    EXPECT_EQ(QApplication::focusWidget(), ladder);

    ladder->SelectRow(0, false); // the worst ask: a buy of every ask down to the issue line
    ASSERT_TRUE(QueryCommand(*ladder, 1134).enabled) << "Quick order... is not offered on an ask";

    bool opened = false;
    bool accepted = false;
    WhileWatching([&] { ExecuteCommand(*ladder, 1134); },
                  [&](QWidget* w) {
                      auto* dlg = dynamic_cast<CQuickOrderDlg*>(w);
                      if (!dlg) {
                          w->close();
                          return;
                      }
                      opened = true;
                      EXPECT_EQ(dlg->BannerText(), QStringLiteral("BUY"));
                      // A level of the aggregate view names no customer: the user types the own one.
                      auto* customer = GetDlgItemAs<QComboBox>(dlg, 5405);
                      ASSERT_NE(customer, nullptr);
                      customer->setEditText(QStringLiteral("ROOR"));
                      accepted = dlg->OnSend();
                      if (!accepted) {
                          ADD_FAILURE() << "quick order refused: " << dlg->StatusText().toStdString();
                          dlg->reject();
                      }
                  });
    EXPECT_TRUE(opened) << "1134 on the ladder opened no quick order";
    EXPECT_TRUE(accepted);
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

} // namespace
} // namespace tour
