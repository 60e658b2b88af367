// The tour's options sheet (every page, closed with OK and with Cancel) and the test mode's list
// automation (the program started with -AutoTest).
#include "TourSupport.h"

#include "ListWnd.h"
#include "MainFrame.h"
#include "Menus.h"
#include "OptionsSheet.h"
#include "QtPump.h"
#include "TabUpWnd.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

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
                                                   w->close();
                                                   return;
                                               }
                                               for (int i = 0; i < tabs->count(); ++i) {
                                                   QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                                                                     tabs->tabBar()->tabRect(i).center());
                                                   vornatest::Pump();
                                                   EXPECT_EQ(tabs->currentIndex(), i) << tabs->tabText(i).toStdString();
                                                   Picture(w, QStringLiteral("Options - ") + tabs->tabText(i));
                                                   ++pages;
                                               }
                                               auto* box = w->findChild<QDialogButtonBox*>();
                                               ASSERT_NE(box, nullptr);
                                               QTest::mouseClick(box->button(button), Qt::LeftButton);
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
    WhileWatching(
        [&] {
            const QPoint at(40, list->GetRowHeight() / 2 + 2);
            QContextMenuEvent e(QContextMenuEvent::Mouse, at, list->mapToGlobal(at));
            QApplication::sendEvent(list, &e);
        },
        [&](QWidget* w) {
            auto* menu = qobject_cast<QMenu*>(w);
            ASSERT_NE(menu, nullptr) << "the right click opened " << w->metaObject()->className();
            offered = FindMenuItem(menu, 1204) && FindMenuItem(menu, 1207) && FindMenuItem(menu, 1212);
            QAction* rows = FindMenuItem(menu, 1207);
            if (!rows || !rows->isEnabled()) {
                menu->close();
                return;
            }
            menu->close();
        });
    EXPECT_TRUE(offered) << "the list's menu under -AutoTest has no Copy Layout / Copy Rows / Run Clipboard Command";
    // The list runs them (Copy Rows copies the row count whatever has the focus).
    EXPECT_TRUE(QueryCommand(*list, 1207).enabled) << "Copy Rows is disabled in the list";
    ExitProgram();
}

} // namespace
} // namespace tour
