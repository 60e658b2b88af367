// The tour of the program's one number style: a bid on the demo's auction instrument CHMF, and the
// auction dialog's total, its bid list and its amount edit read in the same grouped style.
#include "TourSupport.h"

#include "AuctionOrderDlg.h"
#include "Controls.h"
#include "ListPane.h"
#include "ListWnd.h"
#include "UserInput.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tour {
namespace {

// A code typed into an editable combo, typed again while the box shows something else (a box that
// refills as it takes the focus may drop what was typed first); Tab then takes it.
void TypeCode(QComboBox* box, const QString& code)
{
    for (int tries = 0; tries < 3; ++tries) {
        hands::TypeIntoField(box, code);
        if (hands::SettleUntil([&] { return box->currentText() == code; }, 500)) break;
    }
    EXPECT_EQ(box->currentText(), code);
    hands::Key(Qt::Key_Tab);
}

// The price, quantity and amount of the bid list's first row as the list draws them.
QStringList ShownBid(CFEListWnd* list)
{
    QStringList out;
    DSTableBase* model = list->GetModel();
    if (!model) return out;
    DSLockGuard lock(model->GetManager(), "tour");
    if (model->GetRowCount() < 1 || !model->SelectRow(0)) return out;
    for (int column : {2, 3, 4}) {
        QString text;
        model->GetListCellText(column, text, &list->GetViewRate());
        out << text;
    }
    return out;
}

class TourNumbers : public TourTest {};

// CHMF (total 4897889912) bid at 1025 for 1500: the total, the list's price, quantity and amount
// and the amount edit all group their digits by threes with blanks.
TEST_F(TourNumbers, AuctionTotalAndBidListAreGrouped)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());

    QString status, total, amountEdit;
    QStringList shown;
    int rowsChecked = 0;
    const auto seen = WhileWatching([&] { EXPECT_TRUE(ChooseMenuCommand(CIPODlg::Command)); },
                                    [&](QWidget* w) {
                                        auto* dlg = dynamic_cast<CIPODlg*>(w);
                                        if (!dlg) return CloseLikeAUser(w);
                                        EXPECT_TRUE(hands::SettleUntil(
                                            [&] { return dlg->IssueBox()->findText(QStringLiteral("CHMF")) >= 0; }, 10000));
                                        ASSERT_NE(dlg->IssueBox()->lineEdit(), nullptr);
                                        TypeCode(dlg->IssueBox(), QStringLiteral("CHMF"));
                                        total = GetDlgItemAs<QLabel>(dlg, 5364)->text();
                                        // The demo keeps the customer list empty: the pair is typed.
                                        ASSERT_NE(dlg->PairBox()->lineEdit(), nullptr);
                                        TypeCode(dlg->PairBox(), QStringLiteral("ROOR"));
                                        TypeInto(dlg, 5172, QStringLiteral("1025"));
                                        TypeInto(dlg, 5379, QStringLiteral("1500"));
                                        amountEdit = GetDlgItemAs<QLineEdit>(dlg, 5011)->text();
                                        EXPECT_TRUE(dlg->NewButton()->isEnabled());
                                        hands::Click(dlg->NewButton());
                                        hands::SettleUntil([&] { return !dlg->Status().isEmpty(); }, 10000);
                                        status = dlg->Status();
                                        CFEListWnd* list = dlg->Pane()->GetList();
                                        ASSERT_NE(list, nullptr);
                                        hands::SettleUntil([&] { return ShownBid(list).size() == 3; }, 10000);
                                        hands::Settle();
                                        shown = ShownBid(list);
                                        // No figure of the list is cut in its cell.
                                        rowsChecked = CheckLists(dlg, QStringLiteral("Auction Order"), true);
                                        Picture(dlg, QStringLiteral("Auction Order - grouped figures CHMF"));
                                        CloseLikeAUser(dlg);
                                    });
    ASSERT_FALSE(seen.empty()) << "Admin > Auction Order opened nothing";
    EXPECT_EQ(total, QStringLiteral("4 897 889 912"));
    EXPECT_EQ(amountEdit, QStringLiteral("1 537 500.00"));
    EXPECT_EQ(status, QStringLiteral("Order accepted"));
    ASSERT_EQ(shown.size(), 3) << "the bid is not in the bids pane";
    EXPECT_EQ(shown[0], QStringLiteral("1 025.00")) << "the price in the instrument's two decimals";
    EXPECT_EQ(shown[1], QStringLiteral("1 500"));
    EXPECT_EQ(shown[2], amountEdit) << "the list's amount reads as the dialog's amount edit";
    EXPECT_GE(rowsChecked, 1);
    ExitProgram();
}

} // namespace
} // namespace tour
