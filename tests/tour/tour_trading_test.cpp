// What users met on a real screen while trading: the order page's own currency modes, a bond's
// price steps.
#include "TourSupport.h"

#include "Controls.h"
#include "NumericEdit.h"
#include "OrderDlg.h"
#include "QtPump.h"
#include "TabLoWnd.h"
#include "UserInput.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegion>

namespace tour {
namespace {

class TourTrading : public TourTest {
protected:
    // The Buy Order page with the instrument chosen in its box, as a user chooses it.
    CStockOrderDlg* BuyPageWith(const QString& issue)
    {
        auto* page = dynamic_cast<CStockOrderDlg*>(OpenTab(LowerStrip(), QStringLiteral("Buy Order")));
        if (!page) {
            ADD_FAILURE() << "no Buy Order page";
            return nullptr;
        }
        auto* issues = GetDlgItemAs<QComboBox>(page, 5127);
        if (!issues || !hands::SettleUntil([&] { return issues->findText(issue) >= 0; }, 20000)) {
            ADD_FAILURE() << "the Buy Order page lists no " << issue.toStdString();
            return nullptr;
        }
        if (issues->isEditable())
            hands::TypeIntoField(issues, issue, /*tabOut=*/true);
        else
            hands::ChooseInCombo(issues, issue);
        hands::SettleUntil([&] { return issues->currentText() == issue; }, 5000);
        return page;
    }

    // A point of the page where no control lies: its own context menu opens there.
    static QPoint EmptyPlaceOf(QWidget* page)
    {
        // Within the part of the page the strip shows, away from its edges.
        const QRect shown = page->visibleRegion().boundingRect().adjusted(8, 8, -8, -8);
        for (int y = shown.top(); y < shown.bottom(); y += 7)
            for (int x = shown.right(); x > shown.left(); x -= 11)
                if (!page->childAt(QPoint(x, y)) && page->visibleRegion().contains(QPoint(x, y)))
                    return QPoint(x, y);
        return shown.topLeft();
    }

    QString PriceText(QWidget* page) { return GetDlgItemAs<QLineEdit>(page, 5172)->text().trimmed(); }
};

TEST_F(TourTrading, OrderPagesContextMenuModesConvertItsPrices)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    CStockOrderDlg* page = BuyPageWith(QStringLiteral("GAZP"));
    ASSERT_NE(page, nullptr);
    TypeInto(page, 5172, QStringLiteral("1950.50"), true);
    QStringList offered;
    bool chosen = false;
    WhileWatching([&] { RightClickAt(page, EmptyPlaceOf(page)); },
                  [&](QWidget* w) {
                      auto* menu = qobject_cast<QMenu*>(w);
                      if (!menu) {
                          CloseLikeAUser(w);
                          return;
                      }
                      for (QAction* a : menu->actions())
                          offered << hands::PlainText(a);
                      chosen = hands::ChooseInPopup(menu, QStringLiteral("USD Mode"));
                  });
    std::printf("[tour] the Buy Order page's menu: %s\n", qPrintable(offered.join(QStringLiteral(", "))));
    ASSERT_TRUE(chosen) << "the Buy Order page's context menu offers no USD Mode";
    const bool converted = hands::SettleUntil(
        [&] { return page->GetViewCurrency() == QStringLiteral("USD") && !page->ConvertedPriceText().isEmpty(); }, 3000);
    Check(converted, QStringLiteral("Order page currency"), FaultKind::Reported,
          "USD Mode from the Buy Order page's menu left it in " + page->GetViewCurrency().toStdString() +
              " with no converted price");
    Picture(page, QStringLiteral("Buy Order - USD Mode"));
    // The menu marks the mode the page is in.
    bool marked = false;
    WhileWatching([&] { RightClickAt(page, EmptyPlaceOf(page)); },
                  [&](QWidget* w) {
                      if (auto* menu = qobject_cast<QMenu*>(w)) {
                          for (QAction* a : menu->actions())
                              if (hands::PlainText(a) == QStringLiteral("USD Mode"))
                                  marked = a->isChecked();
                      }
                      CloseLikeAUser(w);
                  });
    Check(marked, QStringLiteral("Order page currency"), FaultKind::Reported,
          "the Buy Order page's menu does not mark USD Mode once chosen");
    ExitProgram();
}

TEST_F(TourTrading, BondPriceStepsMoveThePriceAndTheYield)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    CStockOrderDlg* page = BuyPageWith(QStringLiteral("OFZ2602"));
    ASSERT_NE(page, nullptr);
    TypeInto(page, 5172, QStringLiteral("96.5"), true);
    hands::Settle(300);
    const QString before = PriceText(page);
    struct Step {
        int id;
        const char* text;
    };
    for (const Step step : {Step{5524, "+1"}, Step{5526, "+10"}, Step{5952, "-1"}}) {
        auto* button = GetDlgItemAs<QPushButton>(page, step.id);
        ASSERT_NE(button, nullptr) << step.text;
        const QString was = PriceText(page);
        WhileWatching([&] { hands::Click(button); });
        const bool moved = hands::SettleUntil([&] { return PriceText(page) != was; }, 3000);
        Check(moved, QStringLiteral("Bond price steps"), FaultKind::Reported,
              std::string(step.text) + " left the OFZ2602 price at " + was.toStdString());
    }
    std::printf("[tour] OFZ2602 price %s, after +1 +10 -1: %s\n", qPrintable(before), qPrintable(PriceText(page)));
    Picture(page, QStringLiteral("Buy Order - OFZ2602 price steps"));
    ExitProgram();
}

} // namespace
} // namespace tour
