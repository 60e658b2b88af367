// The tab strip: pages shown, hidden and resized, commands to the page first, drags that open the
// tab under the cursor and drop into a dialog page, its font in the profile.
#include "TabCtrl.h"

#include "CFEDataObject.h"
#include "CurWnd.h"
#include "DialogsTestSupport.h"
#include "DropAcceptTable.h"
#include "FeDialog.h"
#include "Menus.h"
#include "QtClipboard.h"
#include "ResourceIds.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace dlgtest;

namespace {

// The table is handed out as a bare pointer with no length, so the entry with id 0 and null names
// marks its end and must stay last.
constexpr DropAcceptEntry kIssues[] = {{1, "Issue", ""}, {0, nullptr, nullptr}};

class DropDlg : public CFECurDlg {
public:
    DropDlg() : CFECurDlg(FEW_DROPTARGET) {}
    const DropAcceptEntry* GetAcceptTable() override { return kIssues; }
    // Only row 0 is read, which is enough because IssueRows builds one-row tables; the drop
    // position is ignored.
    int ConsumeData(CFEDataObject& data, int, int) override
    {
        QString name;
        data.GetText(data.FindColumn(QStringLiteral("issue_name")), 0, name);
        taken.push_back(name);
        return 1;
    }
    std::vector<QString> taken;
};

// A working window that takes every issue row (but sits in a strip, which never offers it one).
class IssueWnd : public CFECurWnd {
public:
    IssueWnd() : CFECurWnd(FEW_DROPTARGET) {}
    const DropAcceptEntry* GetAcceptTable() override { return kIssues; }
};

// Builds a one-row Issue table whose single text column is the one DropDlg::ConsumeData looks up,
// so the column name must match in both places. Only the universal format of the clipboard content
// is filled in.
ClipboardContent IssueRows(const QString& name)
{
    CFEDataObject o;
    o.tableName = QStringLiteral("Issue");
    o.AddColumn(QStringLiteral("issue_name"), CFEDataObject::TypeText8);
    o.AddRows(1);
    o.SetCString(0, 0, name);
    ClipboardContent c;
    c.universal = o.WriteToGlobal();
    return c;
}

// A strip of three tabs: a plain widget, a working window and a dialog.
struct Strip {
    // Declared before host so that it is destroyed after it: host deletes the strip as its child,
    // and a strip writes its font to the profile when destroyed.
    TempProfile profile;
    FakeRateSource rates;
    QWidget host;
    CFETabCtrl* tabs = new CFETabCtrl(7, &host);
    QWidget* plain = new QWidget;
    IssueWnd* wnd = new IssueWnd;
    DropDlg* dlg = new DropDlg;

    Strip()
    {
        // Qt::Widget clears the dialog's own window type, so it can sit in the strip as a child
        // instead of opening as a separate window.
        dlg->setWindowFlags(Qt::Widget);
        tabs->AddItem(QStringLiteral("  Plain  "), plain);
        tabs->AddItem(QStringLiteral("  Window  "), wnd);
        tabs->AddItem(QStringLiteral("  Dialog  "), dlg);
        tabs->setGeometry(0, 0, 400, 300);
        host.resize(400, 300);
        host.show();
        tabs->SelectTab(0);
    }
    // tabRect is in the tab bar's coordinates while the drag events are sent to the strip, so the
    // bar's position has to be added.
    QPoint TabCentre(int i) const { return tabs->TabBar()->tabRect(i).center() + tabs->TabBar()->pos(); }
};

TEST(CFETabCtrl, ShowsOnePageAndResizesEveryPageIncludingHiddenOnes)
{
    Strip s;
    EXPECT_TRUE(s.plain->isVisible());
    EXPECT_FALSE(s.wnd->isVisible());
    s.tabs->SelectTab(2);
    EXPECT_EQ(s.tabs->GetCurSel(), 2);
    EXPECT_TRUE(s.dlg->isVisible());
    EXPECT_FALSE(s.plain->isVisible());
    EXPECT_EQ(s.tabs->GetPage(1), s.wnd);
    EXPECT_EQ(s.tabs->GetPage(3), nullptr);

    s.tabs->resize(500, 420);
    const QRect display = s.tabs->GetDisplayRect();
    // QRect::bottom() is the last row inside the rectangle, so a strip 420 high ends at row 419
    // and a page that stops two rows short of it ends at 417.
    EXPECT_EQ(display.bottom(), 420 - 1 - 2);
    for (QWidget* page : {s.plain, static_cast<QWidget*>(s.wnd), static_cast<QWidget*>(s.dlg)})
        EXPECT_EQ(page->geometry(), display);

    // A click on a tab shows its page.
    QTest::mouseClick(s.tabs->TabBar(), Qt::LeftButton, {}, s.tabs->TabBar()->tabRect(1).center());
    EXPECT_TRUE(s.wnd->isVisible());
    EXPECT_FALSE(s.dlg->isVisible());

    // A page deleted by its owner leaves its tab without a window.
    delete s.plain;
    EXPECT_EQ(s.tabs->GetPage(0), nullptr);
    // Selecting and resizing a tab whose page is gone has no check of its own: the test would be
    // likely to crash here if the strip still used the deleted widget.
    s.tabs->SelectTab(0);
    s.tabs->resize(300, 300);
}

TEST(CFETabCtrl, CommandsGoToTheShownPageFirst)
{
    Strip s;
    int pageRuns = 0;
    int stripRuns = 0;
    // Both the page and the strip handle 5000, and only the strip handles 5001; the two counters
    // show which handler ran.
    s.wnd->HandleCommand(5000, [&] { ++pageRuns; });
    s.tabs->HandleCommand(5000, [&] { ++stripRuns; });
    s.tabs->HandleCommand(5001, [&] { ++stripRuns; });
    s.tabs->SelectTab(1);
    EXPECT_TRUE(ExecuteCommand(*s.tabs, 5000));
    EXPECT_EQ(pageRuns, 1);
    EXPECT_EQ(stripRuns, 0);
    EXPECT_TRUE(ExecuteCommand(*s.tabs, 5001));
    EXPECT_EQ(stripRuns, 1);
    s.tabs->SelectTab(0); // a plain page has no routing: the strip's own handler runs
    EXPECT_TRUE(ExecuteCommand(*s.tabs, 5000));
    EXPECT_EQ(stripRuns, 2);
}

TEST(CFETabCtrl, PasteAndDropsReachOnlyADialogPage)
{
    Strip s;
    ASSERT_TRUE(GetClipboardTarget()->Put(IssueRows(QStringLiteral("GAZP"))));
    s.tabs->SelectTab(1);
    EXPECT_TRUE(QueryCommand(*s.wnd, ID_EDIT_PASTE).enabled); // the window alone would take them
    EXPECT_FALSE(QueryCommand(*s.tabs, ID_EDIT_PASTE).enabled);
    DataTransferObject rows;
    rows.content = IssueRows(QStringLiteral("SBER"));
    const QPoint inPage = s.tabs->GetDisplayRect().center();
    // The window's own accept table lists these rows, yet the strip refuses them both when asked
    // and when handed them, where 0 means nothing was taken.
    EXPECT_FALSE(s.tabs->CanAcceptData(&rows, 1, inPage.x(), inPage.y()));
    EXPECT_EQ(s.tabs->AcceptData(&rows, 1, inPage.x(), inPage.y()), 0);

    s.tabs->SelectTab(2);
    EXPECT_TRUE(QueryCommand(*s.tabs, ID_EDIT_PASTE).enabled);
    ExecuteCommand(*s.tabs, ID_EDIT_PASTE);
    EXPECT_EQ(s.dlg->taken, std::vector<QString>{QStringLiteral("GAZP")});
}

TEST(CFETabCtrl, DraggingOverATabOpensItAndTheDropGoesToItsPage)
{
    Strip s;
    s.tabs->SelectTab(0);
    // The events below keep only a raw pointer to this data, so it has to outlive them all.
    std::unique_ptr<QMimeData> mime(ToMimeData(IssueRows(QStringLiteral("LKOH"))));
    const QPoint overDialogTab = s.TabCentre(2);

    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s.tabs, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(s.tabs->GetCurSel(), 0); // still over the first tab
    QDragMoveEvent move(overDialogTab, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s.tabs, &move);
    EXPECT_EQ(s.tabs->GetCurSel(), 2); // the tab under the cursor opened before the drop
    EXPECT_TRUE(s.dlg->isVisible());
    EXPECT_TRUE(move.isAccepted());
    // The drop lands on the tab itself, outside the page area, and still has to be handed to the
    // page that the move opened.
    QDropEvent drop(QPointF(overDialogTab), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s.tabs, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(s.dlg->taken, std::vector<QString>{QStringLiteral("LKOH")});

    // A new drag over the working window's tab: it opens, but the drop is refused.
    QDragEnterEvent again(QPoint(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s.tabs, &again);
    QDragMoveEvent toWindow(s.TabCentre(1), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s.tabs, &toWindow);
    EXPECT_EQ(s.tabs->GetCurSel(), 1);
    // IssueWnd lists Issue rows too, so the refusal comes from the strip and not from the page's
    // table.
    EXPECT_FALSE(toWindow.isAccepted());
}

TEST(CFETabCtrl, NoContextMenuHelpAndOwnMenuItem)
{
    // Qt passes an ignored context menu event on to the parent widget, so the host's count stays 0
    // only if the strip itself accepts it.
    struct MenuHost : QWidget {
        int menus = 0;
        void contextMenuEvent(QContextMenuEvent*) override { ++menus; }
    } host;
    FakeDialogs dialogs;
    struct Named : CFETabCtrl {
        using CFETabCtrl::CFETabCtrl;
        std::uint16_t GetCommandId() override { return 5300; }
        QString GetTitle() override { return QStringLiteral("Tabs"); }
    };
    auto* tabs = new Named(7, &host);
    auto* page = new CFECurWnd(0);
    tabs->AddItem(QStringLiteral("a"), page);
    host.show();
    QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(3, 3), tabs->mapToGlobal(QPoint(3, 3)));
    QApplication::sendEvent(tabs, &right);
    EXPECT_EQ(host.menus, 0);

    EXPECT_EQ(SendFeMessage(tabs, UM_SETHELPID, 31), 1);
    EXPECT_EQ(page->GetHelpId(), 31);
    QTest::keyClick(tabs, Qt::Key_F1);
    EXPECT_EQ(dialogs.helps, std::vector<int>{31});

    QMenu menu;
    // The menu's address travels as an integer in the message parameter, so the menu must live
    // until the call returns. For BUILDMENU_ADDRATES the strip adds nothing and answers 0; for
    // BUILDMENU_OWNITEM it adds one action carrying the 5300 from GetCommandId.
    EXPECT_EQ(SendFeMessage(tabs, UM_BUILDMENU, reinterpret_cast<std::uintptr_t>(&menu), BUILDMENU_ADDRATES), 0);
    EXPECT_TRUE(menu.actions().isEmpty());
    SendFeMessage(tabs, UM_BUILDMENU, reinterpret_cast<std::uintptr_t>(&menu), BUILDMENU_OWNITEM);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(CommandIdOf(menu.actions()[0]), 5300u);
}

TEST(CFETabCtrl, FontComesFromTheProfileAndGoesBackAtDestruction)
{
    TempProfile profile;
    {
        // The inner scope ends the strip's life before the profile is read, since the font is
        // written back at destruction.
        CFETabCtrl tabs;
        tabs.Create();
        EXPECT_EQ(tabs.GetLogFont(), ListLogFont());
        EXPECT_EQ(tabs.TabBar()->font().family(), QStringLiteral("Arial Unicode MS"));
    }
    EXPECT_EQ(profile.Read(QStringLiteral("Font"), QStringLiteral("CFETabCtrl")), FormatLogFont(ListLogFont()));

    LogFont bold = ListLogFont();
    bold.weight = 700;
    bold.faceName = QStringLiteral("DejaVu Sans");
    profile.Write(QStringLiteral("Font"), QStringLiteral("CFETabCtrl"), FormatLogFont(bold));
    CFETabCtrl tabs;
    tabs.Create();
    EXPECT_EQ(tabs.GetLogFont(), bold);
    EXPECT_EQ(tabs.TabBar()->font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_TRUE(tabs.TabBar()->font().bold());
}

} // namespace
