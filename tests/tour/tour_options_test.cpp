// The tour's options sheet (every page, closed with OK and with Cancel) and the test mode's list
// automation (the program started with -AutoTest).
#include "TourSupport.h"

#include "ListWnd.h"
#include "MainFrame.h"
#include "Menus.h"
#include "OptionsSheet.h"
#include "QtPump.h"
#include "TabUpWnd.h"
#include "UserInput.h"

#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

namespace tour {
namespace {

class TourOptions : public TourTest {
protected:
    // Opens File > Options, shows every page (a picture each), then presses the button.
    int WalkOptions(QDialogButtonBox::StandardButton button)
    {
        int pages = 0;
        const auto seenNow = WhileWatching([&] { EXPECT_TRUE(ChooseMenuCommand(ID_VIEW_OPTIONS)); },
                                           [&](QWidget* w) {
                                               auto* tabs = w->findChild<QTabWidget*>();
                                               if (!tabs) {
                                                   ADD_FAILURE() << "File > Options opened no sheet";
                                                   CloseLikeAUser(w);
                                                   return;
                                               }
                                               for (int i = 0; i < tabs->count(); ++i) {
                                                   // The user clicks the page's tab label.
                                                   EXPECT_TRUE(hands::ClickTabLabel(tabs->tabBar(), i))
                                                       << tabs->tabText(i).toStdString();
                                                   EXPECT_EQ(tabs->currentIndex(), i) << tabs->tabText(i).toStdString();
                                                   Picture(w, QStringLiteral("Options - ") + tabs->tabText(i));
                                                   ++pages;
                                               }
                                               auto* box = w->findChild<QDialogButtonBox*>();
                                               ASSERT_NE(box, nullptr);
                                               ASSERT_NE(box->button(button), nullptr);
                                               hands::Click(box->button(button));
                                           });
        EXPECT_EQ(seenNow.size(), 1u);
        ExpectAlive(QStringLiteral("after the Options sheet closed"));
        return pages;
    }
};

TEST_F(TourOptions, EveryPageShownAndTheSheetClosesWithOkAndWithCancel)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    // The first close of a session once crashed the program (a page's list was reset while the
    // sheet was going, and the sheet walked pages already freed).
    EXPECT_GE(WalkOptions(QDialogButtonBox::Ok), 8);
    EXPECT_GE(WalkOptions(QDialogButtonBox::Cancel), 8);
    ExitProgram();
}

TEST_F(TourOptions, AutoTestOffersTheListAutomationInTheListMenu)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram(false, {QStringLiteral("-AutoTest")}));
    auto* strip = UpperStrip();
    ASSERT_NE(strip, nullptr);
    CFEListWnd* list = nullptr;
    for (int i = 0; i < strip->TabBar()->count() && !list; ++i) {
        if (strip->TabBar()->tabText(i).trimmed() != QStringLiteral("Instruments"))
            continue;
        ASSERT_TRUE(ClickTab(strip, i));
        ASSERT_GT(CheckLists(strip->GetPage(i), QStringLiteral("Instruments"), true), 0);
        for (QWidget* w : strip->GetPage(i)->findChildren<QWidget*>())
            if ((list = dynamic_cast<CFEListWnd*>(w)))
                break;
    }
    ASSERT_NE(list, nullptr);

    // A right click in the list: the test menu, with the automation commands.
    bool offered = false;
    bool rowsEnabled = false;
    WhileWatching([&] { RightClickAt(list, QPoint(40, list->GetRowHeight() / 2 + 2)); },
                  [&](QWidget* w) {
                      auto* menu = qobject_cast<QMenu*>(w);
                      if (!menu) {
                          ADD_FAILURE() << "the right click opened " << w->metaObject()->className();
                          CloseLikeAUser(w);
                          return;
                      }
                      offered = FindMenuItem(menu, 1204) && FindMenuItem(menu, 1207) && FindMenuItem(menu, 1212);
                      QAction* rows = FindMenuItem(menu, 1207);
                      rowsEnabled = rows && rows->isEnabled();
                      hands::CloseMenus();
                  });
    EXPECT_TRUE(offered) << "the list's menu under -AutoTest has no Copy Layout / Copy Rows / Run Clipboard Command";
    // The list runs them (Copy Rows copies the row count whatever has the focus).
    EXPECT_TRUE(rowsEnabled) << "Copy Rows is disabled in the list's menu";
    EXPECT_TRUE(QueryCommand(*list, 1207).enabled) << "Copy Rows is disabled in the list";
    ExitProgram();
}

} // namespace
} // namespace tour
