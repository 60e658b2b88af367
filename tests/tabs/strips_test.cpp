// The upper and lower tab strips: tabs from the stored list and back, activation with radio marks,
// messages, routing of opened alert items, the Tabs Order rebuild and its survival across a restart,
// the windows at the bottom of the upper strip, and the double-clicked row reaching a lower page.
#include "TabLoWnd.h"
#include "TabUpWnd.h"
#include "TabsOrderDlg.h"
#include "TabsTestSupport.h"

#include "CFEDataObject.h"
#include "ClipboardTarget.h"
#include "Controls.h"
#include "DropAcceptTable.h"
#include "Menus.h"
#include "ProfileWriteGuard.h"
#include "ResourceIds.h"
#include "ViewRate.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString News = QStringLiteral("  News  ");
const QString Trades = QStringLiteral("  Trades  ");
const QString Reports = QStringLiteral("  Reports  ");
const QString Events = QStringLiteral("  Events  ");
const QString QuoteRetrieval = QStringLiteral("  Quote Retrieval  ");
const QString LoNews = QStringLiteral(" News  ");
const QString QuoteUpdate = QStringLiteral(" Quote Update  ");

// Makes a strip from the profile in force, so a TabsProfile must exist first and must also outlive
// the result: the strip writes its list back when it is destroyed. The check is an EXPECT because
// a function that returns a value cannot use ASSERT; a failed Create still hands the strip back.
std::unique_ptr<CTabUpWnd> MakeUpper(QWidget* parent = nullptr)
{
    auto strip = std::make_unique<CTabUpWnd>();
    EXPECT_EQ(strip->Create(parent, QRect(0, 0, 600, 400), 1), 1);
    return strip;
}

std::unique_ptr<CTabLoWnd> MakeLower(QWidget* parent = nullptr)
{
    auto strip = std::make_unique<CTabLoWnd>();
    EXPECT_EQ(strip->Create(parent, QRect(0, 0, 600, 300), 2), 1);
    return strip;
}

// A window that records the messages and items it gets.
class RecordingWnd : public CPlaceholderTabWnd {
public:
    // Both messages go into one list and only the wparam is kept, so a test sees the order of
    // arrival but not which of the two messages came.
    explicit RecordingWnd(const UpperTabInfo& info) : CPlaceholderTabWnd(info)
    {
        HandleMessage(UM_SHOWNEWS, [this](FeMessage& m) -> std::intptr_t {
            shown.push_back(m.wparam);
            return 0;
        });
        HandleMessage(UM_SHOWREPORT, [this](FeMessage& m) -> std::intptr_t {
            shown.push_back(m.wparam);
            return 0;
        });
    }
    std::vector<std::uintptr_t> shown;
};

// The entry with the null names ends the table. The name "Issue" has to match the tableName that
// IssueRow sets, or the page would not be offered the row.
constexpr DropAcceptEntry kIssues[] = {{1, "Issue", ""}, {0, nullptr, nullptr}};

// A lower page that takes instrument rows.
class IssuePage : public CPlaceholderTabDlg {
public:
    using CPlaceholderTabDlg::CPlaceholderTabDlg;
    const DropAcceptEntry* GetAcceptTable() override { return kIssues; }
    // Only row 0 is read, with the column looked up by its name rather than by position. The
    // answer 1 reports the data as taken.
    int ConsumeData(CFEDataObject& data, int, int) override
    {
        QString name;
        data.GetText(data.FindColumn(QStringLiteral("issue_name")), 0, name);
        taken.push_back(name);
        return 1;
    }
    std::vector<QString> taken;
};

// Builds clipboard content with one row and one text column. The column and the row have to be
// there before cell (0, 0) can be set, and the object is serialized last so that the content
// includes the name.
ClipboardContent IssueRow(const QString& name)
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

// Lists the labels in the order of the tabs, which differs from the sorted order of Entries().
QStringList Labels(const vorna::detail::TabStrip& strip)
{
    QStringList labels;
    for (int i = 0; i < strip.GetItemCount(); ++i)
        labels.push_back(strip.GetItemText(i));
    return labels;
}

// ---- Creation and saving ----

TEST(TabUpWnd, NoStoredListMakesAllTabsAndWritesThemBack)
{
    // The profile stands outside the inner block so that it outlives the strip. The checks after
    // the block then see what the strip's destructor wrote.
    TabsProfile profile;
    {
        auto strip = MakeUpper();
        EXPECT_EQ(Labels(*strip), UpperTabTitles());
        EXPECT_EQ(strip->Entries().size(), 20u);
        EXPECT_EQ(strip->GetCurSel(), 0);
        EXPECT_EQ(strip->GetItemText(0), QuoteRetrieval);
        // Label colours follow the table: Quote Retrieval 42, Aggregated Orders 70.
        EXPECT_EQ(strip->LabelColorGroup(0), 42);
        EXPECT_EQ(strip->LabelColorGroup(1), 70);
    }
    // The same list is checked in both forms: Raw gives the stored text with its quotes, Read the
    // titles joined by commas without them. The blanks around each title survive, since they lie
    // inside the quotes.
    EXPECT_EQ(profile.Raw("TabUpWnd", "VisibleTabs"), TabList::Format(UpperTabTitles()));
    EXPECT_EQ(profile.Read("TabUpWnd", "VisibleTabs"), UpperTabTitles().join(','));
}

// The cases cover a plain list, the older title Issues turning into Instruments, and a list with
// an unknown and a repeated title. In the third, Bogus is dropped and the second Trades ignored,
// so four stored titles give the two tabs Trades and News.
TEST(TabUpWnd, StoredListsGiveTheirTabsAndAreWrittenBackTheSame)
{
    const struct {
        const char* stored;
        QStringList labels;
        const char* written;
    } cases[] = {
        {"'  News  ,  Trades  '", {News, Trades}, "'  News  ,  Trades  '"},
        {"'  Trades  ,  Issues  '", {Trades, QStringLiteral("  Instruments  ")}, "'  Trades  ,  Instruments  '"},
        {"'  Trades  ,  Bogus  ,  Trades  ,  News  '", {Trades, News}, "'  Trades  ,  News  '"},
        // Nothing matches: an empty strip, written empty, which shows all tabs next time.
        {"'Nothing'", {}, ""},
    };
    for (const auto& c : cases) {
        // A new profile for each pass keeps the list written by one case from becoming the input
        // of the next.
        TabsProfile profile;
        profile.Set("TabUpWnd", "VisibleTabs", QString::fromUtf8(c.stored));
        {
            auto strip = MakeUpper();
            EXPECT_EQ(Labels(*strip), c.labels) << c.stored;
            EXPECT_EQ(strip->GetCurSel(), c.labels.isEmpty() ? -1 : 0) << c.stored;
            EXPECT_EQ(strip->Entries().size(), static_cast<std::size_t>(c.labels.size())) << c.stored;
        }
        EXPECT_EQ(profile.Raw("TabUpWnd", "VisibleTabs"), QString::fromUtf8(c.written)) << c.stored;
    }
}

// The file is changed after the strip has read News, and then the guard is marked as failed. A
// strip that still wrote on destruction would put News back; Trades remaining shows that the write
// was left out. Set goes to the file directly and is not held up by the guard.
TEST(TabUpWnd, FailedProfileWritesAreSkipped)
{
    TabsProfile profile;
    profile.Set("TabUpWnd", "VisibleTabs", "'  News  '");
    {
        auto strip = MakeUpper();
        profile.Set("TabUpWnd", "VisibleTabs", "'  Trades  '"); // changed behind the strip's back
        WindowProfileWriteGuard().MarkFailed();
    }
    EXPECT_EQ(profile.Raw("TabUpWnd", "VisibleTabs"), "'  Trades  '");
}

// FindTabIndex gives a position in the sorted entries, not on the strip: Events is the third tab
// but has index 0. The title must match exactly, blanks included, so "News" without them gives -1.
TEST(TabUpWnd, NewsFirstIsShownAndEntriesAreSortedForLookups)
{
    TabsProfile profile;
    profile.Set("TabUpWnd", "VisibleTabs", "'  News  ,  Trades  ,  Events  '");
    auto strip = MakeUpper();
    ASSERT_NE(strip->FindWindowByTitle(News), nullptr);
    // The strip itself is not shown here, so isVisible() would be false for every page.
    // isVisibleTo asks whether the page would appear once the strip does.
    EXPECT_TRUE(strip->FindWindowByTitle(News)->isVisibleTo(strip.get()));
    EXPECT_FALSE(strip->FindWindowByTitle(Trades)->isVisibleTo(strip.get()));
    // Code-unit order of the titles, found by binary search.
    EXPECT_EQ(strip->FindTabIndex(Events), 0);
    EXPECT_EQ(strip->FindTabIndex(News), 1);
    EXPECT_EQ(strip->FindTabIndex(Trades), 2);
    EXPECT_EQ(strip->FindTabIndex(Reports), -1);
    EXPECT_EQ(strip->FindTabIndex(QStringLiteral("News")), -1);
}

// The stored list puts News first, yet its control id is the higher one, because the ids are given
// out as the windows are made and not in the order of the labels.
TEST(TabUpWnd, TabWindowsGetFreshControlIdsAndHelpIds)
{
    TabsProfile profile;
    profile.Set("TabUpWnd", "VisibleTabs", "'  News  ,  Trades  '");
    auto strip = MakeUpper();
    auto* news = static_cast<CFECurWnd*>(strip->FindWindowByTitle(News));
    auto* trades = static_cast<CFECurWnd*>(strip->FindWindowByTitle(Trades));
    EXPECT_GT(ControlId(trades), 1000);
    EXPECT_GT(ControlId(news), ControlId(trades)); // made in table order: Trades before News
    EXPECT_EQ(news->GetHelpId(), 8);
    EXPECT_EQ(trades->GetHelpId(), 5);
}

// ---- Activation ----

TEST(TabUpWnd, ActivateCommandsSelectAndShowRadioMarks)
{
    TabsProfile profile;
    profile.Set("TabUpWnd", "VisibleTabs", "'  Trades  ,  News  '");
    auto strip = MakeUpper();
    EXPECT_TRUE(ExecuteCommand(*strip, 5302)); // News
    EXPECT_EQ(strip->GetCurSel(), 1);
    EXPECT_TRUE(strip->FindWindowByTitle(News)->isVisibleTo(strip.get()));

    // The radio flag says that the command's tab exists, the check that it is the current one.
    // News has both, Trades only the first, and the absent Reports neither.
    const CmdUI news = QueryCommand(*strip, 5302);
    EXPECT_TRUE(news.radio);
    EXPECT_TRUE(news.checked);
    const CmdUI trades = QueryCommand(*strip, 5313);
    EXPECT_TRUE(trades.radio);
    EXPECT_FALSE(trades.checked);
    // A tab that does not exist: nothing selected, the item left as it is.
    ExecuteCommand(*strip, 5309); // Reports
    EXPECT_EQ(strip->GetCurSel(), 1);
    const CmdUI reports = QueryCommand(*strip, 5309);
    EXPECT_FALSE(reports.radio);
    EXPECT_FALSE(reports.checked);
}

// The report message finds no tab, so the selection stays at 0 and nothing is forwarded. The news
// message selects tab 1 at once, but its item number 77 reaches the window only when the posted
// events are delivered.
TEST(TabUpWnd, ShowNewsAndReportActivateAndForwardOnlyWhenTheTabExists)
{
    TabsProfile profile;
    profile.Set("TabUpWnd", "VisibleTabs", "'  Trades  ,  News  '");
    RecordingWnd* news = nullptr;
    // The maker runs inside MakeUpper, so it must be registered before the strip is made. It also
    // stores the pointer the test uses later; the strip holds the window.
    RegisterUpperTabWindow(News, [&](const UpperTabContext& c) { return news = new RecordingWnd(c.info); });
    auto strip = MakeUpper();
    ASSERT_NE(news, nullptr);

    SendFeMessage(strip.get(), UM_SHOWREPORT, 9, 0); // no Reports tab: nothing
    EXPECT_EQ(strip->GetCurSel(), 0);
    SendFeMessage(strip.get(), UM_SHOWNEWS, 77, 0);
    EXPECT_EQ(strip->GetCurSel(), 1);
    EXPECT_TRUE(news->shown.empty()); // posted, not sent
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(news->shown, std::vector<std::uintptr_t>{77});
}

TEST(TabUpWnd, RightClickMenuOffersTabsOrder)
{
    TabsProfile profile;
    auto strip = MakeUpper();
    std::unique_ptr<QMenu> menu = strip->MakeStripMenu();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(CommandIdOf(menu->actions()[0]), ID_TABS_ORDER);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("&Tabs Order..."));
}

// ---- Routing of opened items ----

TEST(OpenTabWithItem, LowerStripFirstThenUpper)
{
    // Code 6 tries the lower News page and then the upper News tab; code 1 knows only the lower
    // Quote Update page. The upper strip has a News tab in every case, so "quote update without
    // its page" giving 0 shows that code 1 does not fall through to it.
    const struct {
        const char* name;
        const char* lowerTabs; // stored list of the lower strip
        int code;
        int result;
        int lowerTaken; // items taken by the lower " News  " or " Quote Update  " page
        int upperTaken; // items taken by the upper "  News  " window
    } cases[] = {
        {"news to the lower page", "' News  '", 6, 1, 1, 0},
        {"news falls through to the upper tab", "' Quote Update  '", 6, 1, 0, 1},
        {"quote update", "' Quote Update  '", 1, 1, 1, 0},
        {"quote update without its page", "' News  '", 1, 0, 0, 0},
        {"unknown code", "' News  ,  Quote Update  '", 7, 0, 0, 0},
        {"code 0", "' News  '", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        TabsProfile profile;
        profile.Set("TabUpWnd", "VisibleTabs", "'  Trades  ,  News  '");
        profile.Set("TabLoWnd", "VisibleTabs", QString::fromUtf8(c.lowerTabs));
        auto upper = MakeUpper();
        auto lower = MakeLower();
        CFEDataObject item;
        EXPECT_EQ(OpenTabWithItemInPane(c.code, lower.get(), upper.get(), &item), c.result) << c.name;
        int lowerTaken = 0;
        // Only one of the two pages may be there. For the other, FindWindowByTitle gives null, the
        // cast keeps it null, and the page adds nothing to the sum.
        for (const QString& t : {LoNews, QuoteUpdate})
            if (auto* p = dynamic_cast<CPlaceholderTabDlg*>(lower->FindWindowByTitle(t)))
                lowerTaken += p->TakenCount();
        EXPECT_EQ(lowerTaken, c.lowerTaken) << c.name;
        auto* news = dynamic_cast<CPlaceholderTabWnd*>(upper->FindWindowByTitle(News));
        ASSERT_NE(news, nullptr);
        EXPECT_EQ(news->TakenCount(), c.upperTaken) << c.name;
        if (c.upperTaken) {
            EXPECT_EQ(upper->GetItemText(upper->GetCurSel()), News) << c.name;
        }
        if (c.lowerTaken) {
            // Of the codes in the table only 6 and 1 can be taken by the lower strip, so a code
            // other than 6 means Quote Update here.
            EXPECT_EQ(lower->GetItemText(lower->GetCurSel()), c.code == 6 ? LoNews : QuoteUpdate) << c.name;
        }
    }
}

// Both ways of having nowhere to put the item give 0: a strip without a News tab, and no strip at
// all.
TEST(OpenTabWithItem, UpperStripWithoutNewsTakesNothing)
{
    TabsProfile profile;
    profile.Set("TabUpWnd", "VisibleTabs", "'  Trades  '");
    auto upper = MakeUpper();
    CFEDataObject item;
    EXPECT_EQ(CTabUpWnd::OpenTabWithItem(6, upper.get(), &item), 0);
    EXPECT_EQ(CTabUpWnd::OpenTabWithItem(6, nullptr, &item), 0);
    EXPECT_EQ(CTabLoWnd::OpenTabWithItem(6, nullptr, &item), 0);
}

// ---- Tabs Order ----

// Runs the dialog through a script instead of a modal loop.
class ScriptedTabsOrder {
public:
    // The runner is static, so it is emptied again in the destructor, also when a test returns
    // early. A script that captures locals by reference needs them declared before this object, so
    // that they are still alive when the runner is taken out.
    explicit ScriptedTabsOrder(std::function<int(CTabsOrderDlg&)> script)
    {
        vorna::detail::TabStrip::SetTabsOrderRunner(std::move(script));
    }
    ~ScriptedTabsOrder() { vorna::detail::TabStrip::SetTabsOrderRunner({}); }
};

// Selects the rows of the titles in a list of the dialog.
void SelectTitles(TabOrderList& list, const QStringList& titles)
{
    list.ClearSelection();
    for (int i = 0; i < list.Count(); ++i)
        if (titles.contains(list.Rows()[static_cast<std::size_t>(i)].title))
            list.Select(i);
}

// The script starts from News, Trades, Reports. Hiding News leaves Trades, Reports; showing Events
// puts it below the selected Reports; moving Reports up one place gives Reports, Trades, Events.
// The test then checks that the kept window is reused and that the order reaches the file when the
// strip is destroyed.
TEST(TabsOrder, HideShowAndReorderRebuildTheStripAndSurviveARestart)
{
    TabsProfile profile;
    profile.Set("TabUpWnd", "VisibleTabs", "'  News  ,  Trades  ,  Reports  '");
    int menuRebuilds = 0;
    QStringList visibleInput;
    QStringList hiddenInput;
    {
        auto strip = MakeUpper();
        strip->SetMenuRebuild([&] { ++menuRebuilds; });
        // A QPointer turns null when its widget is deleted, so the test can ask after the rebuild
        // whether a window is gone without touching freed memory.
        QPointer<QWidget> news = strip->FindWindowByTitle(News);
        QPointer<QWidget> trades = strip->FindWindowByTitle(Trades);
        const int tradesId = ControlId(trades);
        ScriptedTabsOrder script([&](CTabsOrderDlg& dlg) {
            visibleInput = dlg.Model().visible.Titles();
            hiddenInput = dlg.Model().hidden.Titles();
            TabsOrderModel& m = dlg.Model();
            SelectTitles(m.visible, {News});
            dlg.OnCommand(IDC_TABS_HIDE);
            SelectTitles(m.hidden, {Events});
            // Reports has to be selected again before each step that depends on it: here it sets
            // where Events is inserted, and below it is the row to move.
            SelectTitles(m.visible, {Reports}); // shown titles go below the visible selection
            dlg.OnCommand(IDC_TABS_SHOW);
            SelectTitles(m.visible, {Reports});
            dlg.OnCommand(IDC_TABS_UP);
            dlg.OnOK();
            return dlg.result();
        });
        EXPECT_TRUE(ExecuteCommand(*strip, ID_TABS_ORDER));
        EXPECT_EQ(visibleInput, (QStringList{News, Trades, Reports}));
        // Twenty titles in the table less the three visible ones leave 17.
        EXPECT_EQ(hiddenInput.size(), 17);
        EXPECT_EQ(hiddenInput.front(), QuoteRetrieval); // table order
        EXPECT_EQ(Labels(*strip), (QStringList{Reports, Trades, Events}));
        EXPECT_EQ(strip->GetCurSel(), 0);
        EXPECT_TRUE(news.isNull()); // the hidden tab's window is gone
        EXPECT_EQ(trades.data(), strip->FindWindowByTitle(Trades)); // a kept tab keeps its window
        EXPECT_EQ(ControlId(trades), tradesId);
        EXPECT_GT(ControlId(strip->FindWindowByTitle(Events)), tradesId); // a new tab gets a new id
        EXPECT_EQ(menuRebuilds, 1);
        // Radio marks follow the new positions.
        ExecuteCommand(*strip, 5285);
        // Command 5285 belongs to Events, which was hidden at the start and now stands third, at
        // position 2.
        EXPECT_EQ(strip->GetCurSel(), 2);
        EXPECT_TRUE(QueryCommand(*strip, 5285).checked);
        // Written only when the strip goes.
        EXPECT_EQ(profile.Raw("TabUpWnd", "VisibleTabs"), "'  News  ,  Trades  ,  Reports  '");
    }
    EXPECT_EQ(profile.Raw("TabUpWnd", "VisibleTabs"), "'  Reports  ,  Trades  ,  Events  '");
    // A second strip on the same profile stands for the restarted program: all it knows of the
    // order is what the first one wrote.
    auto again = MakeUpper();
    EXPECT_EQ(Labels(*again), (QStringList{Reports, Trades, Events}));
}

// The script hides both pages in the dialog's model and then rejects. The labels and the living
// Buy Order page show that the model's changes reach the strip only through OK. The command still
// counts as handled.
TEST(TabsOrder, CancelLeavesTheStripAsItWas)
{
    TabsProfile profile;
    profile.Set("TabLoWnd", "VisibleTabs", "' Buy Order  , Sell Order  '");
    auto strip = MakeLower();
    QPointer<QWidget> buy = strip->FindWindowByTitle(QStringLiteral(" Buy Order  "));
    ScriptedTabsOrder script([](CTabsOrderDlg& dlg) {
        dlg.Model().visible.SetSelection({0, 1});
        dlg.OnCommand(IDC_TABS_HIDE);
        dlg.reject();
        return dlg.result();
    });
    EXPECT_TRUE(ExecuteCommand(*strip, ID_TABS_ORDER));
    EXPECT_EQ(Labels(*strip), (QStringList{" Buy Order  ", " Sell Order  "}));
    EXPECT_FALSE(buy.isNull());
}

TEST(TabsOrder, HidingEveryTabLeavesAnEmptyStripWrittenEmpty)
{
    TabsProfile profile;
    int relayouts = 0;
    // The hook is registered outside the strip and holds a reference to the local counter, so the
    // last line of the test takes it out again.
    CTabUpWnd::RegisterRelayout(QuoteRetrieval, [&](QWidget*) { ++relayouts; });
    {
        auto strip = MakeUpper();
        ScriptedTabsOrder script([](CTabsOrderDlg& dlg) {
            // All the indexes are gathered first and hidden with one command, since hiding row by
            // row would shift the ones that remain.
            std::vector<int> all;
            for (int i = 0; i < dlg.Model().visible.Count(); ++i)
                all.push_back(i);
            dlg.Model().visible.SetSelection(all);
            dlg.OnCommand(IDC_TABS_HIDE);
            dlg.OnOK();
            return dlg.result();
        });
        EXPECT_TRUE(ExecuteCommand(*strip, ID_TABS_ORDER));
        EXPECT_EQ(strip->GetItemCount(), 0);
        EXPECT_EQ(strip->GetCurSel(), -1);
        EXPECT_TRUE(strip->Entries().empty());
        // With no tab left there is no page to lay out, so the rebuild must not call the hook of
        // the Quote Retrieval tab it has just removed.
        EXPECT_EQ(relayouts, 0);
    }
    EXPECT_EQ(profile.Raw("TabUpWnd", "VisibleTabs"), "");
    CTabUpWnd::RegisterRelayout(QuoteRetrieval, {});
}

// ---- Bottom windows ----

TEST(TabUpWnd, HotLineAndAlertBoxSitBelowThePages)
{
    // From top to bottom the strip holds the page, the alert box and the hot line. QRect::bottom()
    // is the last row inside the rectangle, so bottom() + 1 equal to the next top means that two
    // windows touch without a gap or an overlap.
    TabsProfile profile;
    auto strip = MakeUpper();
    strip->resize(600, 400);
    QWidget* hot = GetDlgItem(strip.get(), kHotLineControlId);
    QWidget* box = GetDlgItem(strip.get(), kAlertBoxControlId);
    ASSERT_NE(hot, nullptr);
    ASSERT_NE(box, nullptr);
    QWidget* page = strip->GetPage(strip->GetCurSel());
    const QRect display = strip->GetDisplayRect();
    EXPECT_EQ(hot->geometry().bottom(), display.bottom());
    EXPECT_EQ(hot->width(), display.width());
    EXPECT_EQ(box->geometry().bottom() + 1, hot->geometry().top());
    EXPECT_GT(box->height(), 1);
    EXPECT_EQ(page->geometry().bottom() + 1, box->geometry().top());
    EXPECT_TRUE(strip->Alerts()->IsAlertBoxVisible());
}

// With the box off, the page reaches down to the hot line. Switching it on moves the page's bottom
// edge up, which the strict comparison checks. The setting is read back while the strip still
// lives, so the toggle is stored at once, unlike the list of tabs.
TEST(TabUpWnd, AlertBoxOffStartsOnePixelAndTheToggleIsKept)
{
    TabsProfile profile;
    profile.Set("Alerts", "ShowAlertBox", "0");
    auto strip = MakeUpper();
    strip->resize(600, 400);
    EXPECT_FALSE(strip->Alerts()->IsAlertBoxVisible());
    EXPECT_FALSE(QueryCommand(*strip, ID_TOGGLE_ALERT_BOX).checked);
    QWidget* page = strip->GetPage(strip->GetCurSel());
    QWidget* hot = GetDlgItem(strip.get(), kHotLineControlId);
    EXPECT_EQ(page->geometry().bottom() + 1, hot->geometry().top()); // no room for the box

    ExecuteCommand(*strip, ID_TOGGLE_ALERT_BOX);
    EXPECT_TRUE(strip->Alerts()->IsAlertBoxVisible());
    EXPECT_TRUE(QueryCommand(*strip, ID_TOGGLE_ALERT_BOX).checked);
    EXPECT_EQ(profile.Read("Alerts", "ShowAlertBox"), "1");
    EXPECT_LT(page->geometry().bottom() + 1, hot->geometry().top());
    ExecuteCommand(*strip, ID_TOGGLE_ALERT_BOX);
    EXPECT_EQ(profile.Read("Alerts", "ShowAlertBox"), "0");
}

// ---- Lower strip ----

TEST(TabLoWnd, NoStoredListMakesAllPagesAndWritesThemBack)
{
    TabsProfile profile;
    {
        auto strip = MakeLower();
        EXPECT_EQ(Labels(*strip), LowerTabTitles());
        EXPECT_EQ(strip->GetItemText(strip->GetCurSel()), QuoteUpdate);
        // The communications page carries its form's id.
        EXPECT_EQ(ControlId(strip->FindWindowByTitle(QStringLiteral(" Communications  "))), 5225);
        auto* buy = dynamic_cast<CFECurDlg*>(strip->FindWindowByTitle(QStringLiteral(" Buy Order  ")));
        ASSERT_NE(buy, nullptr);
        EXPECT_EQ(buy->GetCommandId(), 5296);
        // The title carries the shortcut key after a tab character, the form in which Qt menus
        // show it in a column of its own.
        EXPECT_EQ(buy->GetTitle(), QStringLiteral("Buy Order\tF9"));
        EXPECT_EQ(buy->GetSettingsKey(), QStringLiteral("CStockBuyOrderDlg"));
    }
    EXPECT_EQ(profile.Raw("TabLoWnd", "VisibleTabs"), TabList::Format(LowerTabTitles()));
}

// The option has to be in the profile before the strip is made, because its pages are made then. A
// new profile and a new strip for each value keep the first pass from affecting the second.
TEST(TabLoWnd, GateOrdersOptionReachesBothOrderPages)
{
    for (const char* option : {"0", "1"}) {
        TabsProfile profile;
        profile.Set("Options", "ShowGateOrders", option);
        auto strip = MakeLower();
        for (const char* title : {" Buy Order  ", " Sell Order  "}) {
            auto* page = dynamic_cast<CPlaceholderTabDlg*>(strip->FindWindowByTitle(QString::fromUtf8(title)));
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->ShowGateOrders(), option[0] == '1') << title;
        }
    }
}

TEST(TabLoWnd, ActivationFitsThePaneFirstAndBondCommandsDoNothing)
{
    TabsProfile profile;
    auto strip = MakeLower();
    std::vector<QString> order;
    // The hook notes the label that is current when it is called. Seeing Quote Update here, and
    // Message only after the command, proves that the fitting comes before the change of tab.
    strip->SetFitHook([&](bool on) {
        EXPECT_TRUE(on);
        order.push_back(strip->GetItemText(strip->GetCurSel()));
    });
    ExecuteCommand(*strip, 5298); // " Message  "
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(order[0], QuoteUpdate); // fitted before the label changed
    EXPECT_EQ(strip->GetItemText(strip->GetCurSel()), QStringLiteral(" Message  "));
    EXPECT_TRUE(QueryCommand(*strip, 5298).checked);
    // The two bond commands must leave the current tab alone, stay unchecked and not call the fit
    // hook, so the count of calls is still 1 after the loop.
    for (unsigned bond : {5293u, 5294u}) {
        ExecuteCommand(*strip, bond);
        EXPECT_EQ(strip->GetItemText(strip->GetCurSel()), QStringLiteral(" Message  "));
        EXPECT_FALSE(QueryCommand(*strip, bond).checked);
    }
    EXPECT_EQ(order.size(), 1u);
}

// Sell Order is brought forward first, so the paste can reach the Quote Update page only if
// command 5311 makes that page current again. The two commands therefore have to run in this
// order.
TEST(TabLoWnd, DoubleClickedRowReachesThePageThroughCommandAndPaste)
{
    TabsProfile profile;
    MemoryClipboard clipboard;
    // The target is a plain pointer to a local object, so it is cleared at the end of the test,
    // before the clipboard goes out of scope.
    SetClipboardTarget(&clipboard);
    IssuePage* page = nullptr;
    RegisterLowerTabPage(QuoteUpdate, [&](const LowerTabContext& c) -> CFECurDlg* {
        page = new IssuePage(c.info, c.showGateOrders);
        // The page is created as a child of the strip it is given, so the raw pointer kept by the
        // test is valid only while the strip lives.
        page->CreatePage(c.strip);
        return page;
    });
    auto strip = MakeLower();
    ExecuteCommand(*strip, 5297); // another page first
    ASSERT_NE(page, nullptr);
    clipboard.Put(IssueRow(QStringLiteral("BOND01")));
    // What the main window does with the list's two posted commands.
    EXPECT_TRUE(ExecuteCommand(*strip, 5311));
    EXPECT_TRUE(ExecuteCommand(*strip, ID_EDIT_PASTE));
    EXPECT_EQ(page->taken, std::vector<QString>{QStringLiteral("BOND01")});
    SetClipboardTarget(nullptr);
}

} // namespace

// Each order command has to move the keyboard focus into the page's first field as well as show
// the page. The second field is there to show that the first one is chosen, and not just any
// field.
TEST(TabLoWnd, AnOrderPageOpenedByItsKeyTakesTheTypingInItsFirstField)
{
    TabsProfile profile;
    profile.Set("TabLoWnd", "VisibleTabs", "' Quote Update  , Buy Order  , Sell Order  '");
    // Order pages with a caption and two fields: the typing belongs in the first.
    const QString titles[] = {QStringLiteral(" Buy Order  "), QStringLiteral(" Sell Order  ")};
    for (const QString& title : titles)
        RegisterLowerTabPage(title, [](const LowerTabContext& c) -> CFECurDlg* {
            auto* page = new CPlaceholderTabDlg(c.info, c.showGateOrders);
            page->CreatePage(c.strip);
            auto* first = new QLineEdit(page);
            // The object name lets the test find this field again with findChild, apart from the
            // second one, which has no name.
            first->setObjectName(QStringLiteral("first"));
            page->layout()->addWidget(first);
            page->layout()->addWidget(new QLineEdit(page));
            return page;
        });
    {
        auto strip = MakeLower();
        strip->resize(900, 420);
        strip->show();
        strip->activateWindow();
        // QApplication::focusWidget() is null while no window of the program is active, so the
        // test waits for activation before it sends a command.
        ASSERT_TRUE(QTest::qWaitForWindowActive(strip.get()));
        for (const auto& [command, title] : {std::pair{5296u, titles[0]}, std::pair{5297u, titles[1]}}) {
            SCOPED_TRACE(title.toStdString());
            ASSERT_TRUE(ExecuteCommand(*strip, command));
            QWidget* page = strip->FindWindowByTitle(title);
            ASSERT_NE(page, nullptr);
            auto* first = page->findChild<QLineEdit*>(QStringLiteral("first"));
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(QApplication::focusWidget(), first);
            // The keys go to whichever widget has the focus, not to the field directly, so the
            // text arriving in the first field confirms the whole path.
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("SBER"));
            EXPECT_EQ(first->text(), QStringLiteral("SBER"));
        }
    }
    // A null maker takes the test's own out of the register, so that strips made later do not get
    // these pages.
    for (const QString& title : titles) RegisterLowerTabPage(title, nullptr);
}
