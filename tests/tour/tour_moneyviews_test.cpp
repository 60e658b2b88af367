// Money on the market windows as a user sees it: an aggregated-orders cell turned to dollars is in
// dollars again after a restart; the ladder's issue line after a trade shows that trade's price with
// that trade's change; a bond shown in dollars in the Market View keeps its price in per cent of the
// nominal while a share beside it is converted.
#include "TourSupport.h"

#include "AggLadderModel.h"
#include "AggOrdersWnd.h"
#include "AggQuoteCache.h"
#include "Controls.h"
#include "DSConnectionManager.h"
#include "GlobalCaches.h"
#include "IssueCache.h"
#include "IssueRow.h"
#include "ListWnd.h"
#include "MainFrame.h"
#include "MarketView.h"
#include "MarketViewWnd.h"
#include "OrderDlg.h"
#include "Profile.h"
#include "QtPump.h"
#include "TabLoWnd.h"
#include "TabUpWnd.h"
#include "UserInput.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <cmath>

namespace tour {
namespace {

class TourMoneyViews : public TourTest {
protected:
    // The demo's rate of a currency (units of it for one unit of the base currency).
    static double DemoRate(const QString& currency)
    {
        for (const auto& row : DemoTableRows(QStringLiteral("Registry")))
            if (row.at(QStringLiteral("section")) == QStringLiteral("bl_currency") &&
                row.at(QStringLiteral("item_name")) == currency)
                return row.at(QStringLiteral("item_value")).toDouble();
        ADD_FAILURE() << "the demo has no rate of " << currency.toStdString();
        return 0;
    }

    // The issue line of a cell's ladder as the list paints it: each column's text, then its colour.
    static QStringList IssueLine(CAggsWnd* cell)
    {
        QStringList out;
        AggLadderModel* ladder = cell->LadderModel();
        DSLockGuard lock(ladder->GetManager(), "tour");
        std::int32_t line = -1;
        for (std::int32_t i = 0; i < cell->Cache()->GetRowCount() && line < 0; ++i)
            if (cell->Cache()->RowAt(i).side == ' ') line = i;
        if (line < 0 || !ladder->SelectRow(line + ladder->BlankRows())) return out;
        for (int column = 0; column < 4; ++column) {
            QString text;
            ladder->GetListCellText(column, text, &cell->Ladder()->GetViewRate());
            (void)ladder->GetCellTextColor(column);
            out << text;
        }
        return out;
    }

    // The instrument row the program holds now.
    static IssueRow Instrument(const QString& name)
    {
        IssueRow row(name);
        DSLockGuard lock(theIssueCache->GetManager(), "tour");
        row.Fetch();
        return row;
    }

    static QLabel* CurrencyLabel(CAggsWnd* cell)
    {
        return GetDlgItemAs<QLabel>(cell->Header(), CAggDetailDlg::kCurrencyId);
    }
};

// A cell turned to dollars from its ladder's menu is in dollars after the program starts again:
// the header names USD and the issue line's last price is the rouble price in dollars.
TEST_F(TourMoneyViews, AnAggregatedCellInDollarsComesBackInDollars)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    CAggsWnd* cell = OpenAggregatedLadder(QStringLiteral("GAZP"));
    ASSERT_NE(cell, nullptr);
    QLabel* label = CurrencyLabel(cell);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("RUB"));
    CFEListWnd* ladder = cell->Ladder();
    ASSERT_TRUE(ChooseInContextMenu(ladder, QPoint(20, ladder->GetRowHeight() / 2), QStringLiteral("USD Mode")))
        << "the ladder's menu offers no USD Mode";
    ASSERT_TRUE(hands::SettleUntil([&] { return label->text() == QStringLiteral("USD"); }, 3000))
        << "the cell's header names " << label->text().toStdString() << " after USD Mode";
    ExitProgram();
    {
        const ProfileFile stored(WorkPath().toStdString() + "/USER.ini");
        EXPECT_EQ(stored.GetString(u"CAggsWnd0", u"Currency"), u"USD");
        EXPECT_EQ(stored.GetString(u"ViewRate", u"CAggsWnd0"), u"USD");
    }

    ASSERT_TRUE(StartProgram());
    auto* grid = dynamic_cast<CAggContainer*>(OpenTab(UpperStrip(), QStringLiteral("Aggregated Orders")));
    ASSERT_NE(grid, nullptr);
    cell = grid->Cell(0);
    ASSERT_NE(cell, nullptr);
    label = CurrencyLabel(cell);
    ASSERT_NE(label, nullptr);
    // The cell reads its settings again once the instrument lists are in (at its next tick).
    const bool back = hands::SettleUntil(
        [&] { return cell->Header()->Instrument() == QStringLiteral("GAZP") && label->text() == QStringLiteral("USD"); },
        30000);
    EXPECT_TRUE(back) << "after a restart the cell shows " << cell->Header()->Instrument().toStdString() << " in "
                      << label->text().toStdString();
    // The issue line's last price in dollars, as the demo's rates give it.
    const IssueRow gazp = Instrument(QStringLiteral("GAZP"));
    const double roubles = QString::fromStdString(gazp.trade_price.ToText()).toDouble();
    ASSERT_GT(roubles, 0);
    const double dollars = roubles * DemoRate(QStringLiteral("USD")) / DemoRate(QStringLiteral("RUB"));
    QStringList line;
    const bool inDollars = hands::SettleUntil(
        [&] {
            line = IssueLine(cell);
            return line.size() == 4 && std::abs(line[1].toDouble() - dollars) < 0.01;
        },
        10000);
    EXPECT_TRUE(inDollars) << "the issue line shows " << line.join(u" | ").toStdString() << ", " << dollars
                           << " USD expected";
    Picture(Frame(), QStringLiteral("Aggregated Orders - GAZP in USD after a restart"));
    ExitProgram();
}

// A buy at the best ask trades; the ladder's issue line then shows that trade's price, with the
// change and the size of the same trade beside it. The market stands still otherwise: a trade of
// the simulator's own at the same price would show its own size on the line.
TEST_F(TourMoneyViews, TheIssueLineAfterATradeShowsThatTrade)
{
    StartSimulator({QStringLiteral("--activity"), QStringLiteral("0")});
    ASSERT_TRUE(StartProgram());
    CAggsWnd* cell = OpenAggregatedLadder(QStringLiteral("GAZP"));
    ASSERT_NE(cell, nullptr);
    const IssueRow before = Instrument(QStringLiteral("GAZP"));
    const QString ask = before.FormatDecimal(before.ask_inside_price.data(), BCD_PRICE);
    ASSERT_GT(ask.toDouble(), 0) << "GAZP has no ask to buy at";

    CStockOrderDlg* page = OpenBuyOrderFor(QStringLiteral("GAZP"));
    ASSERT_NE(page, nullptr);
    hands::TypeIntoField(GetDlgItemAs<QComboBox>(page, 5405), QStringLiteral("ROOR"), /*tabOut=*/true);
    TypeInto(page, 5172, ask);
    TypeInto(page, 5379, QStringLiteral("1"));
    auto* send = GetDlgItemAs<QPushButton>(page, 5160);
    ASSERT_TRUE(send && send->isEnabled());
    WhileWatching([&] { hands::Click(send); }, [&](QWidget* w) { CloseLikeAUser(w); });

    // The trade reaches the instrument's row: its last price is the ask bought.
    IssueRow after;
    const bool traded = hands::SettleUntil(
        [&] {
            after = Instrument(QStringLiteral("GAZP"));
            return PackedTimeCompare(after.trade_moment, before.trade_moment) != 0 &&
                   std::abs(QString::fromStdString(after.trade_price.ToText()).toDouble() - ask.toDouble()) < 1e-6;
        },
        20000);
    ASSERT_TRUE(traded) << "the buy at " << ask.toStdString() << " did not trade";
    // The line on the screen: the change of this trade beside this trade's price.
    const QString change = after.FormatDecimal(after.trade_change_delta.data(), BCD_SIGNED_PRICE);
    const QString price = after.FormatDecimal(after.trade_price.data(), BCD_PRICE);
    QStringList line;
    const bool shown = hands::SettleUntil(
        [&] {
            line = IssueLine(cell);
            return line.size() == 4 && line[1] == price;
        },
        10000);
    EXPECT_TRUE(shown) << "the issue line shows " << line.join(u" | ").toStdString() << " after a trade at "
                       << price.toStdString();
    ASSERT_EQ(line.size(), 4);
    EXPECT_EQ(line[0], change) << "the issue line pairs " << price.toStdString() << " with the change "
                               << line[0].toStdString();
    EXPECT_EQ(line[3], QStringLiteral("1")) << "the issue line's size is not the trade's";
    Picture(Frame(), QStringLiteral("Aggregated Orders - GAZP issue line after a trade"));
    ExitProgram();
}

// The Market View in dollars: the bond's prices stay in per cent of its nominal, the share's are
// converted at the demo's rate. The market stands still: the view takes the instrument's figures
// only every 5 seconds, so in a moving market its cells may show the figures of a moment ago while
// the instrument's row already holds a newer trade.
TEST_F(TourMoneyViews, ABondInDollarsKeepsItsPerCentPriceInTheMarketView)
{
    StartSimulator({QStringLiteral("--activity"), QStringLiteral("0")});
    const QStringList names = {QStringLiteral("OFZ2601"), QStringLiteral("GAZP")};
    KeepInMinder(names);
    ASSERT_TRUE(StartProgram());
    auto* view = dynamic_cast<CMarketViewWnd*>(OpenTab(UpperStrip(), QStringLiteral("Market View")));
    ASSERT_NE(view, nullptr);
    CFEListWnd* list = view->List();
    for (const QString& name : names) {
        const std::int32_t before = list->GetRowCount();
        ASSERT_TRUE(DragFromMinder(name, list, QPoint(list->width() / 2, list->height() - 10)))
            << "the Market Minder does not list " << name.toStdString();
        ASSERT_TRUE(hands::SettleUntil([&] { return list->GetRowCount() > before; }, 5000))
            << name.toStdString() << " dropped on the Market View does not show there";
    }
    ASSERT_TRUE(ChooseInContextMenu(list, QPoint(20, list->GetRowHeight() / 2), QStringLiteral("USD Mode")))
        << "the Market View's menu offers no USD Mode";
    ASSERT_TRUE(hands::SettleUntil([&] { return list->GetViewCurrency() == QStringLiteral("USD"); }, 3000));
    hands::Settle(300);

    // The Last and Bid cells as the list shows them, by instrument.
    const ColumnSet* columns = view->Host()->GetColumns();
    const auto cells = [&](const QString& caption) {
        std::map<QString, QString> out;
        const int visible = columns->FindVisible(caption);
        if (visible < 0) return out;
        const int column = columns->GetDefinitionIndex(visible);
        MarketViewCache* model = view->Model();
        DSLockGuard lock(model->GetManager(), "tour");
        for (std::int32_t r = 0; r < model->GetRowCount(); ++r) {
            if (!model->SelectRow(r)) continue;
            QString text;
            model->GetListCellText(column, text, &list->GetViewRate());
            out[model->RowAt(r).name] = text;
        }
        return out;
    };
    const double usd = DemoRate(QStringLiteral("USD")) / DemoRate(QStringLiteral("RUB"));
    for (const QString& caption : {QStringLiteral("Last"), QStringLiteral("Bid")}) {
        SCOPED_TRACE(caption.toStdString());
        const std::map<QString, QString> shown = cells(caption);
        ASSERT_EQ(shown.size(), 2u) << "the Market View shows no " << caption.toStdString() << " column";
        const IssueRow bond = Instrument(QStringLiteral("OFZ2601"));
        const IssueRow share = Instrument(QStringLiteral("GAZP"));
        const auto value = [&](const IssueRow& row) {
            return QString::fromStdString((caption == QStringLiteral("Last") ? row.trade_price : row.bid_inside_price).ToText())
                .toDouble();
        };
        ASSERT_GT(value(bond), 0);
        EXPECT_NEAR(shown.at(QStringLiteral("OFZ2601")).toDouble(), value(bond), 0.01)
            << "OFZ2601 shows " << shown.at(QStringLiteral("OFZ2601")).toStdString() << " in USD mode";
        EXPECT_NEAR(shown.at(QStringLiteral("GAZP")).toDouble(), value(share) * usd, 0.01)
            << "GAZP shows " << shown.at(QStringLiteral("GAZP")).toStdString() << " in USD mode";
    }
    Picture(Frame(), QStringLiteral("Market View - a bond and a share in USD"));
    ExitProgram();
}

} // namespace
} // namespace tour
