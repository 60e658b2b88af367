// The tour of a saved order edited before it comes back: the firm's orders are deactivated, one of
// them is opened from Restore Orders in the quote answer dialog ("Edit Saved Order", by a double
// click and by the Edit button), changed, and restored; the simulator's live order carries the
// changes.
#include "TourSupport.h"

#include "Controls.h"
#include "DeactivateRestore.h"
#include "ListPane.h"
#include "ListWnd.h"
#include "NumericEdit.h"
#include "QuoteAnswerDlg.h"
#include "UserInput.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace tour {
namespace {

class TourSavedOrders : public TourTest {
protected:
    // The index of the firm's NVTK row of a saved-orders dialog; -1 when it is not listed.
    static std::int32_t NvtkRow(CSavedOrdersDlg& dlg)
    {
        for (std::int32_t i = 0;; ++i) {
            const auto row = dlg.Cache().RowCopy(i);
            if (!row) return -1;
            if (row->issue_name == u"NVTK") return i;
        }
    }
    // Runs the action inside a dialog the watcher is handling, and answers the quote answer dialog
    // it opens (the watcher does not look at windows above the one it handles). True when answered.
    bool AnswerWhile(const std::function<void()>& action, const std::function<void(CQuoteReplyDlg*)>& answer)
    {
        bool answered = false;
        WhileWatching(action, [&](QWidget* w) {
            auto* dlg = dynamic_cast<CQuoteReplyDlg*>(w);
            if (!dlg || answered)
                return CloseLikeAUser(w);
            answered = true;
            answer(dlg);
        });
        return answered;
    }
    // A saved-orders dialog closed by its Close button: Escape does nothing while its list has the
    // focus.
    static void CloseSavedOrders(CSavedOrdersDlg* dlg)
    {
        QPointer<CSavedOrdersDlg> guard(dlg);
        hands::Click(GetDlgItemAs<QPushButton>(dlg, 2));
        if (!hands::SettleUntil([&] { return !guard || !guard->isVisible(); }, 3000)) CloseLikeAUser(guard);
    }
    // Where row `row` of the list is drawn, away from its mark (the rows of these lists all show).
    static QPoint RowPoint(CFEListWnd* list, std::int32_t row)
    {
        const int h = list->GetRowHeight();
        return {list->width() / 2, (row - list->GetFirstRow()) * h + h / 2};
    }
};

TEST_F(TourSavedOrders, ASavedOrderIsEditedInTheQuoteAnswerDialogAndRestoredWithTheEdits)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());

    // Everything of the firm goes off the market first.
    int deactivated = 0;
    WhileWatching([&] { EXPECT_TRUE(ChooseMenuCommand(5486)); },
                  [&](QWidget* w) {
                      auto* dlg = dynamic_cast<CSavedOrdersDlg*>(w);
                      if (!dlg) return CloseLikeAUser(w);
                      EXPECT_FALSE(dlg->EditButton()->isVisible()) << "live orders are not edited here";
                      hands::SettleUntil([&] { return dlg->Cache().IsReady(); }, 5000);
                      EXPECT_GE(NvtkRow(*dlg), 0) << "the demo's NVTK ask of ROOT is not live";
                      hands::Click(dlg->SendButton());
                      hands::SettleUntil([&] {
                          const auto row = dlg->Cache().RowCopy(NvtkRow(*dlg));
                          return row && row->done;
                      });
                      for (std::int32_t i = 0; auto row = dlg->Cache().RowCopy(i); ++i) deactivated += row->done;
                      CloseSavedOrders(dlg);
                  });
    ASSERT_GE(deactivated, 1);

    // Restore Orders: the NVTK ask (3500 x 40, "hedge") is edited twice, then everything comes back.
    QString banner, firstPrice, editedPrice, answerPair;
    bool doubleClickOpened = false, restored = false;
    const auto answer = [&](const char* price, const char* qty, const char* memo) {
        return [&, price, qty, memo](CQuoteReplyDlg* dlg) {
            EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Edit Saved Order"));
            banner = dlg->BannerText();
            answerPair = GetDlgItemAs<QComboBox>(dlg, 5405)->currentText();
            if (firstPrice.isEmpty())
                firstPrice = dynamic_cast<NumericEdit*>(GetDlgItemAs<QLineEdit>(dlg, 5172))->GetValueText();
            TypeInto(dlg, 5172, QString::fromLatin1(price));
            TypeInto(dlg, 5379, QString::fromLatin1(qty));
            TypeInto(dlg, 5142, QString::fromLatin1(memo));
            Picture(dlg, QStringLiteral("Edit Saved Order - NVTK"));
            hands::Click(GetDlgItemAs<QPushButton>(dlg, 1));
        };
    };
    WhileWatching([&] { EXPECT_TRUE(ChooseMenuCommand(5488)); },
                  [&](QWidget* w) {
                      auto* dlg = dynamic_cast<CSavedOrdersDlg*>(w);
                      if (!dlg) return CloseLikeAUser(w);
                      hands::SettleUntil([&] { return dlg->Cache().IsReady() && NvtkRow(*dlg) >= 0; }, 5000);
                      const std::int32_t at = NvtkRow(*dlg);
                      ASSERT_GE(at, 0) << "the deactivated NVTK ask is not saved";
                      EXPECT_TRUE(dlg->EditButton()->isVisible());
                      CFEListWnd* list = dlg->Pane()->GetList();
                      // A double click on the row (away from its mark) opens the answer dialog.
                      EXPECT_TRUE(AnswerWhile([&] { hands::DoubleClick(list, RowPoint(list, at)); },
                                              answer("3505", "42", "first edit")));
                      hands::SettleUntil([&] { return dlg->Cache().RowCopy(at)->memo == u"first edit"; }, 3000);
                      doubleClickOpened = dlg->Cache().RowCopy(at)->memo == u"first edit";
                      // The Edit button opens it on the current row again.
                      hands::Click(list, RowPoint(list, at));
                      EXPECT_TRUE(AnswerWhile([&] { hands::Click(dlg->EditButton()); }, answer("3510", "45", "hedge, edited")));
                      const auto edited = dlg->Cache().RowCopy(NvtkRow(*dlg));
                      ASSERT_TRUE(edited);
                      editedPrice = SavedOrderCache::ColumnText(*edited, 0, 6);
                      EXPECT_TRUE(edited->selected) << "an edited row is still marked for Restore";
                      Picture(dlg, QStringLiteral("Restore Orders - edited"));
                      hands::Click(dlg->SendButton());
                      restored = hands::SettleUntil([&] {
                          const auto row = dlg->Cache().RowCopy(NvtkRow(*dlg));
                          return row && row->done;
                      });
                      Picture(dlg, QStringLiteral("Restore Orders - restored"));
                      CloseSavedOrders(dlg);
                  });
    EXPECT_TRUE(doubleClickOpened) << "a double click on a saved order did not open it for editing";
    EXPECT_EQ(banner, QStringLiteral("SELL"));
    EXPECT_EQ(answerPair, QStringLiteral("ROOR"));
    EXPECT_EQ(firstPrice, QStringLiteral("3500"));
    EXPECT_EQ(editedPrice, QStringLiteral("3510.00"));
    EXPECT_TRUE(restored);

    // The simulator's live order is the edited one.
    QString livePrice, liveQty, liveMemo;
    WhileWatching([&] { EXPECT_TRUE(ChooseMenuCommand(5486)); },
                  [&](QWidget* w) {
                      auto* dlg = dynamic_cast<CSavedOrdersDlg*>(w);
                      if (!dlg) return CloseLikeAUser(w);
                      hands::SettleUntil([&] { return dlg->Cache().IsReady() && NvtkRow(*dlg) >= 0; }, 5000);
                      if (const auto row = dlg->Cache().RowCopy(NvtkRow(*dlg))) {
                          livePrice = SavedOrderCache::ColumnText(*row, 1, 5);
                          liveQty = SavedOrderCache::ColumnText(*row, 1, 6);
                          liveMemo = row->memo;
                      }
                      Picture(dlg, QStringLiteral("Deactivate Orders - after the restore"));
                      CloseSavedOrders(dlg); // nothing is sent
                  });
    EXPECT_EQ(livePrice, QStringLiteral("3510.00"));
    EXPECT_EQ(liveQty, QStringLiteral("45"));
    EXPECT_EQ(liveMemo, QStringLiteral("hedge, edited"));
    ExitProgram();
}

} // namespace
} // namespace tour
