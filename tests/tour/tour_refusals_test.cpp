// Orders the back server refuses, as a user meets them: the page shows the server's reason, keeps
// no order and nothing trades.
#include "TourSupport.h"

#include "Controls.h"
#include "DSConnectionManager.h"
#include "MainFrame.h"
#include "OrderDlg.h"
#include "TabLoWnd.h"
#include "TradeCaches.h"
#include "UserInput.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace tour {
namespace {

class TourRefusals : public TourTest {};

// A buy at the best ask would trade at once: sent without a customer the back server refuses it,
// because the trade would settle on no settlement pair.
TEST_F(TourRefusals, BuyWithoutACustomerIsRefusedWithTheServersReason)
{
    // The demo market stands still, so that every trade of the instrument is one of this case's.
    QStringList quiet;
    if (SimulatorProcess::HasOption(QStringLiteral("--activity")))
        quiet << QStringLiteral("--activity") << QStringLiteral("0");
    StartSimulator(quiet);
    ASSERT_TRUE(StartProgram());
    CStockOrderDlg* page = OpenBuyOrderFor(QStringLiteral("GAZP"));
    ASSERT_NE(page, nullptr);
    auto* issues = GetDlgItemAs<QComboBox>(page, 5127);
    ASSERT_TRUE(hands::SettleUntil([&] { return issues->currentText() == QStringLiteral("GAZP"); }, 5000));
    // The customer box is left empty (or emptied, when the page proposed one).
    auto* customer = GetDlgItemAs<QComboBox>(page, 5405);
    ASSERT_NE(customer, nullptr);
    if (!customer->currentText().trimmed().isEmpty()) {
        hands::Click(customer->lineEdit());
        hands::Key(Qt::Key_A, Qt::ControlModifier);
        hands::Key(Qt::Key_Delete);
        hands::Key(Qt::Key_Tab);
    }
    ASSERT_EQ(customer->currentText().trimmed(), QString());

    QString bestAsk;
    for (const auto& row : DemoTableRows(QStringLiteral("Issue")))
        if (row.at(QStringLiteral("name")) == QStringLiteral("GAZP"))
            bestAsk = row.at(QStringLiteral("ask_inside_price"));
    ASSERT_FALSE(bestAsk.isEmpty());
    TypeInto(page, 5172, bestAsk);
    TypeInto(page, 5379, QStringLiteral("10"));

    ASSERT_NE(theTradeCache, nullptr);
    const auto trades = [] { return theTradeCache->CountOfIssue(QStringLiteral("GAZP")); };
    const std::int32_t tradesBefore = trades();
    auto* send = GetDlgItemAs<QPushButton>(page, 5160);
    ASSERT_NE(send, nullptr);
    ASSERT_TRUE(send->isEnabled());
    // The refusal may come as a box; its text is read and it is closed with its button.
    QStringList boxes;
    WhileWatching([&] { hands::Click(send); },
                  [&](QWidget* w) {
                      if (auto* box = qobject_cast<QMessageBox*>(w)) {
                          boxes << box->text();
                          QAbstractButton* button = box->defaultButton() ? static_cast<QAbstractButton*>(box->defaultButton())
                                                                         : box->escapeButton();
                          if (button)
                              return hands::Click(button);
                      }
                      CloseLikeAUser(w);
                  });
    const QString reason = QStringLiteral("Error: Settlement pair (customer) is not given");
    const QString status = GetDlgItemAs<QLabel>(page, 1035)->text();
    std::printf("[tour] the page says \"%s\"; boxes: %s\n", qPrintable(status),
                qPrintable(boxes.join(QStringLiteral(" | "))));
    EXPECT_TRUE(status.contains(reason) || boxes.filter(reason).size() == 1)
        << "the page showed \"" << status.toStdString() << "\" and the boxes "
        << boxes.join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(status.contains(QStringLiteral("accepted"), Qt::CaseInsensitive)) << status.toStdString();
    EXPECT_EQ(page->EntrySide().currentNumber, 0u) << "the page holds a refused order as its own";
    Picture(Frame(), QStringLiteral("Buy Order - refused without a customer"));
    hands::Settle(1500);
    EXPECT_EQ(trades(), tradesBefore) << "the refused buy traded";

    // The same buy for a customer goes through and trades: the refusal was the customer's.
    hands::TypeIntoField(customer, QStringLiteral("ROOR"), /*tabOut=*/true);
    WhileWatching([&] { hands::Click(send); });
    EXPECT_EQ(GetDlgItemAs<QLabel>(page, 1035)->text(), QStringLiteral("Order accepted"));
    EXPECT_TRUE(hands::SettleUntil([&] { return trades() > tradesBefore; }, 5000))
        << "the buy at the best ask for ROOR did not trade";
    ExitProgram();
}

} // namespace
} // namespace tour
