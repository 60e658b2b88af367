// The upper strip's other commands and messages: the dialogs some commands open, the broadcast of
// dropped data to every tab window, the font page's register, the colour notice; and the lower
// strip's Tabs Order telling the pane to lay itself out again.
#include "TabLoWnd.h"
#include "TabUpWnd.h"
#include "TabsOrderDlg.h"
#include "TabsTestSupport.h"

#include "ClipboardTarget.h"
#include "OptionPages.h"
#include "ResourceIds.h"

#include <QCoreApplication>
#include <QTabBar>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString News = QStringLiteral("  News  ");
const QString Trades = QStringLiteral("  Trades  ");
const QString Events = QStringLiteral("  Events  ");

// A tab window that counts the data offered to it.
class CountingWnd : public CPlaceholderTabWnd {
public:
    // The counter is held by reference and shared by several windows, so it must be declared
    // before the strip that owns them.
    explicit CountingWnd(const UpperTabInfo& info, int& counter) : CPlaceholderTabWnd(info), counter_(counter) {}
    int AcceptData(const DataTransferObject*, int keyState, int x, int y) override
    {
        EXPECT_EQ(keyState, 4);
        EXPECT_EQ(x, 5);
        EXPECT_EQ(y, 6);
        ++counter_;
        return 0;
    }

private:
    int& counter_;
};

// The main window as the strip sees it: it records the active-window notices.
class MainStub : public FeWidget {
public:
    // Each notice is kept as its wparam and lparam pair, in the order of arrival, so a test can
    // check both the count and the content.
    MainStub()
    {
        HandleMessage(UM_ACTIVEWINDOW, [this](FeMessage& m) -> std::intptr_t {
            notices.push_back({m.wparam, m.lparam});
            return 0;
        });
    }
    std::vector<std::pair<std::uintptr_t, std::intptr_t>> notices;
};

// Three commands run their dialogs but only two notices arrive: the assets history leaves the main
// window alone, while deactivating and restoring orders each send one. The pair of zeros is the
// notice that names no active window.
TEST(TabUpWndCommands, OrderDialogsRunAndTheMainWindowForgetsItsActiveWindow)
{
    TabsProfile profile;
    MainStub main;
    CTabUpWnd strip;
    strip.Create(&main, QRect(0, 0, 500, 300), 1);
    std::vector<unsigned> ran;
    for (unsigned id : {ID_ASSETS_HISTORY, ID_DEACTIVATE_ORDERS, ID_RESTORE_ORDERS})
        RegisterStripDialog(id, [&ran, id, &strip](QWidget* parent) {
            EXPECT_EQ(parent, &strip);
            ran.push_back(id);
        });
    ExecuteCommand(strip, ID_ASSETS_HISTORY);
    EXPECT_TRUE(main.notices.empty());
    ExecuteCommand(strip, ID_DEACTIVATE_ORDERS);
    ExecuteCommand(strip, ID_RESTORE_ORDERS);
    EXPECT_EQ(ran, (std::vector<unsigned>{ID_ASSETS_HISTORY, ID_DEACTIVATE_ORDERS, ID_RESTORE_ORDERS}));
    ASSERT_EQ(main.notices.size(), 2u);
    EXPECT_EQ(main.notices[0], (std::pair<std::uintptr_t, std::intptr_t>{0, 0}));
    // 6038 is taken and does nothing.
    EXPECT_TRUE(ExecuteCommand(strip, ID_UPPER_IGNORED));
}

// Only News and Trades get counting windows; Events keeps its default one and adds nothing, hence
// a count of 2 for three tabs. The strip answers 1 although each counting window answers 0, so its
// result does not come from theirs.
TEST(TabUpWndCommands, DroppedDataGoesToEveryTabWindow)
{
    TabsProfile profile;
    profile.Set("TabUpWnd", "VisibleTabs", "'  News  ,  Trades  ,  Events  '");
    int offered = 0;
    for (const QString& title : {News, Trades})
        RegisterUpperTabWindow(title, [&offered](const UpperTabContext& c) { return new CountingWnd(c.info, offered); });
    CTabUpWnd strip;
    strip.Create(nullptr, QRect(0, 0, 500, 300), 1);
    DataTransferObject source;
    EXPECT_EQ(strip.AcceptData(&source, 4, 5, 6), 1);
    EXPECT_EQ(offered, 2);
}

TEST(TabUpWndCommands, FontPageListsOnlyTheMarkedWindows)
{
    TabsProfile profile;
    profile.Set("TabUpWnd", "VisibleTabs", "'  News  ,  Events  '");
    CTabUpWnd strip;
    strip.Create(nullptr, QRect(0, 0, 500, 300), 1);
    EXPECT_EQ(FontWindowMap::Find(News), strip.FindWindowByTitle(News));
    EXPECT_EQ(FontWindowMap::Find(Events), nullptr);
}

// The events are processed once before the filter is installed, so that the paints caused by
// show() are not counted. After that, the count stays at 0 for the foreign notice and rises only
// with the colour one.
TEST(TabUpWndCommands, ColourNoticeRepaintsTheLabels)
{
    TabsProfile profile;
    CTabUpWnd strip;
    strip.Create(nullptr, QRect(0, 0, 500, 300), 1);
    strip.show();
    QCoreApplication::processEvents();
    int paints = 0;
    struct PaintCounter : QObject {
        int* n;
        explicit PaintCounter(int* count) : n(count) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++*n;
            // Returning false lets the event go on to the tab bar, so counting does not suppress
            // the painting.
            return false;
        }
    } counter(&paints);
    strip.TabBar()->installEventFilter(&counter);
    SendFeMessage(&strip, UM_OPTIONSCHANGED, 5299, 0); // another window kind's options: nothing
    QCoreApplication::processEvents();
    EXPECT_EQ(paints, 0);
    SendFeMessage(&strip, UM_OPTIONSCHANGED, ID_ALL_COLORS_CHANGED, 0);
    QCoreApplication::processEvents();
    EXPECT_GE(paints, 1);
    strip.TabBar()->removeEventFilter(&counter);
}

// Fifteen pages are shown, so the row at index 0 needs 14 moves to reach index 14, and Buy Order
// takes its place at the front. The strip lives in an inner block because the stored list is read
// after its destruction.
TEST(TabLoWndCommands, TabsOrderRebuildsThenTheMenuAndThePaneLayout)
{
    TabsProfile profile;
    std::vector<const char*> calls;
    {
        CTabLoWnd strip;
        strip.Create(nullptr, QRect(0, 0, 500, 200), 2);
        strip.SetMenuRebuild([&] { calls.push_back("menu"); });
        strip.SetRestoreLayoutHook([&] { calls.push_back("layout"); });
        vorna::detail::TabStrip::SetTabsOrderRunner([](CTabsOrderDlg& dlg) {
            dlg.Model().visible.SetSelection({0}); // " Quote Update  " to the bottom
            for (int i = 0; i < 14; ++i)
                dlg.OnCommand(IDC_TABS_DOWN);
            dlg.OnOK();
            return dlg.result();
        });
        EXPECT_TRUE(strip.RunTabsOrder());
        // The runner is static and would stay in force for later tests, so it is emptied as soon
        // as the dialog has run.
        vorna::detail::TabStrip::SetTabsOrderRunner({});
        EXPECT_EQ(calls, (std::vector<const char*>{"menu", "layout"}));
        EXPECT_EQ(strip.GetItemText(0), QStringLiteral(" Buy Order  "));
        EXPECT_EQ(strip.GetItemText(14), QStringLiteral(" Quote Update  "));
        EXPECT_EQ(strip.GetCurSel(), 0);
    }
    const QString stored = profile.Read("TabLoWnd", "VisibleTabs");
    EXPECT_TRUE(stored.startsWith(QStringLiteral(" Buy Order  ,")));
    EXPECT_TRUE(stored.endsWith(QStringLiteral(", Quote Update  ")));
}

// The height is the sum of the label's height, 15 and the placeholder page's 160, so it follows
// the font in use. A strip on which Create was not called has no pages and asks for 0 by 0.
TEST(TabLoWndCommands, RequiredSizeHoldsTheTallestPageBelowItsLabel)
{
    TabsProfile profile;
    CTabLoWnd strip;
    strip.Create(nullptr, QRect(0, 0, 500, 200), 2);
    const QSize size = strip.GetRequiredSize();
    EXPECT_EQ(size.width(), 320); // the placeholder pages' preferred size
    EXPECT_EQ(size.height(), strip.TabBar()->tabRect(0).height() + 15 + 160);
    CTabLoWnd empty;
    EXPECT_EQ(empty.GetRequiredSize(), QSize(0, 0));
}

} // namespace
