// The main window's Window menu follows the tabs: a tab the Tabs Order dialog hides leaves the menu,
// one it shows again comes back, and every item left there activates its tab.
#include "PanesTestSupport.h"

#include "MainFrame.h"
#include "MainPanes.h"
#include "Menus.h"
#include "Profile.h"
#include "TabLoWnd.h"
#include "TabPages.h"
#include "TabUpWnd.h"
#include "TabsOrderDlg.h"

#include <QApplication>
#include <QMenuBar>

#include <memory>

namespace {

constexpr unsigned kNewsCommand = 5302;   // "  News  " of the upper strip
constexpr unsigned kTradesCommand = 5313; // "  Trades  "
constexpr unsigned kFirmCommand = 5286;   // " Firm  " of the lower strip
const QString kFirmPage = QStringLiteral(" Firm  ");

void Settle()
{
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

template <class T>
T* Only(QWidget& root)
{
    for (QWidget* w : root.findChildren<QWidget*>())
        if (auto* t = dynamic_cast<T*>(w)) return t;
    return nullptr;
}

// Runs the Tabs Order dialog as a user: the titles are moved from one list to the other, then OK.
void ScriptTabsOrder(const QStringList& hide, const QStringList& show)
{
    vorna::detail::TabStrip::SetTabsOrderRunner([hide, show](CTabsOrderDlg& dlg) {
        for (const QString& title : hide) {
            dlg.Model().visible.SetSelection({static_cast<int>(dlg.Model().visible.Titles().indexOf(title))});
            dlg.OnCommand(IDC_TABS_HIDE);
        }
        for (const QString& title : show) {
            dlg.Model().hidden.SetSelection({static_cast<int>(dlg.Model().hidden.Titles().indexOf(title))});
            dlg.OnCommand(IDC_TABS_SHOW);
        }
        dlg.OnOK();
        return dlg.result();
    });
}

class WindowMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = std::make_unique<CMainFrame>(AppProfilePath());
        frame->SetScreenWidthForTest(1280);
        frame->SetExitQuestion([](QWidget*, bool&) { return true; });
        frame->SetPane(1, MakeMainPane2());
        ASSERT_TRUE(frame->LoadFrame());
        Settle();
        upper = Only<CTabUpWnd>(*frame);
        lower = Only<CTabLoWnd>(*frame);
        ASSERT_TRUE(upper && lower);
        menu = SubMenuAt(frame->menuBar(), 4);
        ASSERT_NE(menu, nullptr);
    }
    void TearDown() override
    {
        vorna::detail::TabStrip::SetTabsOrderRunner({});
        frame->ExitNow();
        frame.reset();
    }

    panestest::PanesProfile profile;
    std::unique_ptr<CMainFrame> frame;
    CTabUpWnd* upper = nullptr;
    CTabLoWnd* lower = nullptr;
    QMenu* menu = nullptr;
};

} // namespace

TEST_F(WindowMenu, HiddenTabsLeaveTheMenuAndShownOnesComeBack)
{
    ASSERT_NE(FindMenuItem(menu, kNewsCommand), nullptr);
    ASSERT_NE(FindMenuItem(menu, kTradesCommand), nullptr);
    ASSERT_NE(FindMenuItem(menu, kFirmCommand), nullptr);
    const int items = static_cast<int>(menu->actions().size());

    ScriptTabsOrder({UpperTitles::News}, {});
    ASSERT_TRUE(upper->RunTabsOrder());
    Settle();
    EXPECT_FALSE(upper->HasTab(UpperTitles::News));
    EXPECT_EQ(FindMenuItem(menu, kNewsCommand), nullptr);
    EXPECT_NE(FindMenuItem(menu, kTradesCommand), nullptr);
    EXPECT_EQ(static_cast<int>(menu->actions().size()), items - 1);
    // The first item stays, once.
    EXPECT_EQ(CommandIdOf(menu->actions().front()), 57680u);

    ScriptTabsOrder({kFirmPage}, {});
    ASSERT_TRUE(lower->RunTabsOrder());
    Settle();
    EXPECT_EQ(FindMenuItem(menu, kFirmCommand), nullptr);

    ScriptTabsOrder({}, {UpperTitles::News});
    ASSERT_TRUE(upper->RunTabsOrder());
    Settle();
    QAction* news = FindMenuItem(menu, kNewsCommand);
    ASSERT_NE(news, nullptr);
    EXPECT_EQ(static_cast<int>(menu->actions().size()), items - 1); // News back, Firm still gone

    // The item left in the menu activates its tab.
    news->trigger();
    Settle();
    EXPECT_EQ(upper->GetItemText(upper->GetCurSel()), UpperTitles::News);
}
