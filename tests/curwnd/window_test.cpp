// The working window's own behaviour: the paint guard, faults of handlers, context menus and menu
// requests, the stop-orders switch, help ids and colours.
#include "CurWndSupport.h"
#include "ColorTable.h"
#include "ColumnSet.h"
#include "FeDialog.h"
#include "FeFrame.h"
#include "HeaderWnd.h"
#include "Menus.h"
#include "ResourceIds.h"
#include "UiGuard.h"
#include "XHandle.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QApplication>
#include <QPainter>
#include <QTimer>

#include <initializer_list>

#include <gtest/gtest.h>

using namespace curwndtest;

namespace {

// Paints with its rate; a rate that is not defined throws as a conversion would.
class RatedPainter : public CountingWnd {
public:
    using CountingWnd::CountingWnd;
    // paints is raised before anything can throw and painted only after the fill, so a difference
    // between them is a paint that ended in an exception.
    void PaintContent(QPainter& painter) override
    {
        ++paints;
        // A code of 0 means that no fault is raised, and the rate check below then decides alone.
        if (throwCode)
            throw XHandle(throwCode);
        GetViewRate().Check();
        painter.fillRect(rect(), ToQColor(GetBackgroundColor()));
        ++painted;
    }
    std::uint32_t throwCode = 0;
    int paints = 0;
    int painted = 0;
};

// The command id decides what the window adds to a menu: an ordinary id gives an item with the
// title, the separator id gives a separator and 0xFFFF gives nothing.
class MenuWnd : public CountingWnd {
public:
    MenuWnd(std::uint32_t flags, QWidget* parent, std::uint16_t command)
        : CountingWnd(flags, parent), command_(command)
    {
    }
    std::uint16_t GetCommandId() override { return command_; }
    QString GetTitle() override { return QStringLiteral("Window %1").arg(command_); }
    // Keeps the popup it was given, so a test can check that the window got the very menu that is
    // then shown.
    void AdjustContextMenu(QMenu* popup) override { adjusted = popup; }
    QMenu* adjusted = nullptr;

private:
    std::uint16_t command_;
};

// The ids come in menu order. Separators are included, since the rate separator has an id of its
// own, 1040.
std::vector<unsigned> Ids(QMenu* menu)
{
    std::vector<unsigned> ids;
    for (QAction* a : menu->actions())
        ids.push_back(CommandIdOf(a));
    return ids;
}

// RUB is the default and has a rate. USD is offered in the menu without one, so choosing it sets
// the code but leaves the rate undefined. The two menu codes get the ids 1023 and 1024 in this
// order.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rates.SetDefault(QStringLiteral("RUB"));
        rates.SetRate(QStringLiteral("RUB"), QStringLiteral("1"));
        rates.SetMenuCodes({QStringLiteral("RUB"), QStringLiteral("USD")});
    }
    FakeRateSource rates;
    BoxRecorder boxes;
};

} // namespace

TEST_F(WindowTest, APaintThatMeetsAnUndefinedRateFallsBackToTheDefault)
{
    QWidget host;
    RatedPainter w(FEW_RATE, &host);
    w.resize(40, 20);
    w.Create();
    w.SetViewRate(QStringLiteral("GBP")); // no rate known
    ASSERT_TRUE(w.GetViewRate().IsUndefined());

    // The paint throws at the rate check. The window catches that, changes from GBP to the default
    // RUB and shows no box, because an undefined rate is an expected state.
    w.grab();
    EXPECT_EQ(w.paints, 1);
    EXPECT_EQ(w.painted, 0);
    EXPECT_EQ(w.GetViewCurrency(), QStringLiteral("RUB"));
    EXPECT_TRUE(boxes.Texts().empty());

    // The paint that failed is not repeated within the same grab; the next one finds a defined
    // rate and gets to the end.
    w.grab();
    EXPECT_EQ(w.painted, 1);
}

TEST_F(WindowTest, OtherFaultsOfPaintingAndHandlersShowTheLastChanceBox)
{
    RatedPainter w(0);
    w.resize(40, 20);
    w.Create();
    // This fault is not the undefined rate, so the window must report it and leave its currency
    // alone.
    w.throwCode = 4;
    w.grab();
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], LastChanceText(XHandle(4)));
    EXPECT_EQ(w.GetViewCurrency(), QString());

    // A message handler that throws: the sender gets 0 and the box shows.
    w.HandleMessage(UM_NOTIFY, [](FeMessage&) -> std::intptr_t { throw XHandle(7); });
    EXPECT_EQ(SendFeMessage(&w, UM_NOTIFY, 1), 0);
    ASSERT_EQ(boxes.Texts().size(), 2u);
    EXPECT_EQ(boxes.Texts()[1], LastChanceText(XHandle(7)));
}

// Test mode wins over the flags: with FEW_LISTMENU set the window still gets the test menu.
// FEW_RATE does not change the choice.
TEST_F(WindowTest, ContextMenuResourceByFlagsAndTestMode)
{
    struct Case {
        std::uint32_t flags;
        bool testMode;
        unsigned menu;
    };
    const Case cases[] = {
        {0, false, IDR_WINDOW_MENU},
        {FEW_RATE, false, IDR_WINDOW_MENU},
        {FEW_LISTMENU, false, IDR_LIST_MENU},
        {0, true, IDR_TEST_MENU},
        {FEW_LISTMENU, true, IDR_TEST_MENU},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " test mode " << c.testMode);
        // The mode belongs to the whole process, not to a window, so it is set anew for each case
        // and switched off after the loop for the tests that follow.
        SetFrameworkTestMode(c.testMode);
        CountingWnd w(c.flags);
        EXPECT_EQ(w.ContextMenuId(), c.menu);
        // The call fills in popup, the menu to show, and returns the menu that has to be kept
        // while popup is in use.
        QMenu* popup = nullptr;
        std::unique_ptr<QMenu> menu = w.BuildContextMenu(popup);
        ASSERT_NE(menu, nullptr);
        EXPECT_NE(popup, nullptr);
    }
    SetFrameworkTestMode(false);
}

TEST_F(WindowTest, ContextMenuCollectsRateAndStopOrderItems)
{
    QWidget host;
    // The id 0xFFFF keeps the window's own item out, so the added items are just those of the
    // rates and the stop orders.
    MenuWnd w(FEW_RATE | FEW_STOPORDERS_ON, &host, 0xFFFF);
    w.Create();
    QMenu* popup = nullptr;
    std::unique_ptr<QMenu> menu = w.BuildContextMenu(popup);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(w.adjusted, popup);
    const std::vector<unsigned> ids = Ids(popup);
    // The items of the menu resource come first and do not matter here. The last four are the rate
    // separator, RUB, USD and the stop-orders item, in the order in which they are added.
    const std::vector<unsigned> tail(ids.end() - 4, ids.end());
    EXPECT_EQ(tail, (std::vector<unsigned>{1040, 1023, 1024, ID_VIEW_STOP_ORDERS}));
    QAction* stops = FindMenuItem(popup, ID_VIEW_STOP_ORDERS);
    EXPECT_EQ(stops->text(), QStringLiteral("View Stop Orders"));
    EXPECT_TRUE(stops->isChecked());

    // With neither flag the same call must leave out both groups. popup is reused and points into
    // the second menu from here on.
    MenuWnd plain(0, nullptr, 0xFFFF);
    std::unique_ptr<QMenu> other = plain.BuildContextMenu(popup);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(FindMenuItem(popup, 1040), nullptr);
    EXPECT_EQ(FindMenuItem(popup, ID_VIEW_STOP_ORDERS), nullptr);
}

TEST_F(WindowTest, OwnCommandItemsOfAWindowTree)
{
    CountingWnd pane(0);
    // The tree is pane over first, which holds the separator window, and then two siblings of
    // first. The separator's place between 5001 and 5002 shows the order of the walk; the 0xFFFF
    // window leaves no trace.
    auto* first = new MenuWnd(0, &pane, 5001);
    new MenuWnd(0, first, ViewRateMenu::SeparatorId);
    new MenuWnd(0, &pane, 0xFFFF);
    auto* flagged = new MenuWnd(0, &pane, 5002);
    QMenu menu;
    BuildMenuOfTree(&pane, &menu);
    // Depth first: a child's own descendants come before its next sibling.
    EXPECT_EQ(Ids(&menu), (std::vector<unsigned>{5001, 1040, 5002}));
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("Window 5001"));
    EXPECT_TRUE(menu.actions()[1]->isSeparator());

    // Menu flags join every request the window handles.
    QMenu own;
    // The request below carries no bits at all, so the item appears only because the window adds
    // its own flags to it.
    flagged->SetMenuFlags(BUILDMENU_OWNITEM);
    SendFeMessage(flagged, UM_BUILDMENU, reinterpret_cast<std::uintptr_t>(&own), 0);
    EXPECT_EQ(Ids(&own), std::vector<unsigned>{5002});
    // A null window is allowed here and simply has no tree to walk.
    BuildMenuOfTree(nullptr, &own);
}

TEST_F(WindowTest, StopOrdersSwitchReachesParentAndChildrenOfCapableWindows)
{
    struct Case {
        const char* name;
        std::uint32_t flags;
        bool initial;
        bool capable;
    };
    const Case cases[] = {
        {"initially on", FEW_STOPORDERS_ON, true, true},
        {"initially off", FEW_STOPORDERS_OFF, false, true},
        {"not capable", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The parent and the two windows below start switched off and can all show stop orders, so
        // a change in them can only come from the window in the middle.
        CountingWnd parent(FEW_STOPORDERS_OFF);
        auto* w = new CountingWnd(c.flags, &parent);
        auto* child = new CountingWnd(FEW_STOPORDERS_OFF, w);
        auto* grandchild = new CountingWnd(FEW_STOPORDERS_OFF, child);
        EXPECT_EQ(w->GetStopOrdersView(), c.initial);

        // A window that cannot show stop orders leaves the switch to others (the menu item then
        // reaches a window it works in, or shows disabled).
        EXPECT_EQ(ExecuteCommand(*w, ID_VIEW_STOP_ORDERS), c.capable);
        // A capable window flips its state; one that is not capable stays at false.
        EXPECT_EQ(w->GetStopOrdersView(), c.capable ? !c.initial : false);
        // Starting on, the command turns the window off and the others were off already, so they
        // read false. Starting off, it turns on and they must all follow to true.
        const bool spread = c.capable && !c.initial; // off -> on reaches the others, all off before
        EXPECT_EQ(parent.GetStopOrdersView(), spread);
        EXPECT_EQ(child->GetStopOrdersView(), spread);
        EXPECT_EQ(grandchild->GetStopOrdersView(), spread); // passed on by the child
        // Setting the state the window already has answers 0. This also stops the message from
        // going round between parent and children.
        EXPECT_EQ(SendFeMessage(w, UM_SETSTOPORDERSVIEW, w->GetStopOrdersView() ? 1 : 0), 0);
    }
}

TEST_F(WindowTest, HelpIdsReachEveryDescendantAndTheHelpKey)
{
    FakeDialogs dialogs;
    CountingWnd top(0);
    auto* mid = new CountingWnd(0, &top);
    // The plain widget in between does not know the message, so the id must be passed to
    // descendants through it and not just from one framework window to the next.
    auto* deep = new CountingWnd(0, new QWidget(mid)); // under a widget of no framework class
    EXPECT_EQ(SendFeMessage(&top, UM_SETHELPID, 42), 1);
    EXPECT_EQ(mid->GetHelpId(), 42);
    EXPECT_EQ(deep->GetHelpId(), 42);
    // The id is already held, so the answer is 0 where the first call, which changed it, gave 1.
    EXPECT_EQ(SendFeMessage(&top, UM_SETHELPID, 42), 0);

    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(deep, &f1);
    // Only the middle window and what lies below it get the new id, and the key goes to the middle
    // window. The recorded helps are therefore 42 from the first key and 0 from the second.
    SendFeMessage(mid, UM_SETHELPID, static_cast<std::uintptr_t>(-1));
    QCoreApplication::sendEvent(mid, &f1);
    EXPECT_EQ(dialogs.helps, (std::vector<int>{42, 0})); // -1 opens the contents
}

// The colour of USD can be changed behind the window's back, which shows when the window asks for
// it again.
class ColouredWnd : public CountingWnd {
public:
    using CountingWnd::CountingWnd;
    COLORREF GetRateColor(const QString& code) override { return code == QStringLiteral("USD") ? usd : 0x123456; }
    COLORREF usd = 0x00FF00;
};

TEST_F(WindowTest, BackgroundFollowsTheRateAndTheColourOptions)
{
    QWidget host;
    ColouredWnd w(FEW_RATE, &host);
    w.Create();
    w.SetViewRate(QStringLiteral("USD"));
    EXPECT_EQ(w.GetBackgroundColor(), 0x00FF00u);
    w.usd = 0x0000FF;
    // The window keeps the colour it looked up. A notice about some other option is answered with
    // 0 and leaves the old green, although GetRateColor would now give another colour.
    EXPECT_EQ(SendFeMessage(&w, UM_OPTIONSCHANGED, 5299), 0);
    EXPECT_EQ(w.GetBackgroundColor(), 0x00FF00u);
    // This notice makes the window look up its colour again; the answer 1 tells that it was taken.
    EXPECT_EQ(SendFeMessage(&w, UM_OPTIONSCHANGED, ID_ALL_COLORS_CHANGED), 1);
    EXPECT_EQ(w.GetBackgroundColor(), 0x0000FFu);

    ColouredWnd plain(0);
    plain.Create();
    // A window without rates has no currency to colour by, so the same notice leaves it the button
    // face.
    SendFeMessage(&plain, UM_OPTIONSCHANGED, ID_ALL_COLORS_CHANGED);
    EXPECT_EQ(plain.GetBackgroundColor(), GetSysColor(COLOR_BTNFACE));

    // Without a colour table every currency is grey.
    EXPECT_EQ(CurrencyColor(QStringLiteral("USD")), 0x808080u);
}

// A page that handles the options notice itself, as the order pages do.
class OwnOptionsPage final : public CFECurDlg {
public:
    // The handler takes the notice and does not pass it to the base class, so the page's colour
    // has to be refreshed by some way other than this message.
    explicit OwnOptionsPage(QWidget* parent) : CFECurDlg(FEW_RATE, parent)
    {
        HandleMessage(UM_OPTIONSCHANGED, [this](FeMessage&) -> std::intptr_t {
            ++notices;
            return 0;
        });
    }
    int notices = 0;
};

TEST_F(WindowTest, WindowsTakeTheColourOfACurrencyTheColourTableLearnsAfterThem)
{
    // The table is local to the test and the windows find it through the global pointer, which is
    // therefore cleared at the end while the table still exists.
    CColorTable table; // a fresh profile: the currency group knows PCT, RUR and USD only
    theColorTable = &table;
    const QString rub = QStringLiteral("RUB");
    QWidget top;
    top.resize(300, 200);
    CountingWnd window(FEW_RATE, &top);
    OwnOptionsPage page(&top);
    CountingWnd listWindow(FEW_RATE, &top);
    auto* columns = new ColumnSet;
    // The four arrays run in parallel with one entry per column, which must agree with the count
    // of 1 passed below.
    const char16_t* const samples[] = {u"XXXX"};
    const int factors[] = {1};
    const std::uint32_t kinds[] = {kColumnLeft};
    const char16_t* const names[] = {u"Code"};
    columns->InitFromArrays(1, samples, factors, kinds, names);
    // The header is a child of listWindow and gets no message of its own below, so its colour has
    // to follow that of its parent.
    auto* header = new HeaderedListWnd(HDR_CURRENCYCOLOR, columns, &listWindow);
    window.Create();
    page.Create();
    listWindow.Create();
    top.show();
    QCoreApplication::processEvents();
    // The message carries the address of rub as a number, so the string must be alive while the
    // message is handled.
    for (auto* w : std::initializer_list<QWidget*>{&window, &page, &listWindow})
        SendFeMessage(w, UM_SETVIEWCURRENCY, reinterpret_cast<std::uintptr_t>(&rub));
    const COLORREF unknown = 0x808080;
    // Grey is the colour of a code the table does not know. All three start with it, so a change
    // further down must come from the table.
    ASSERT_EQ(window.GetBackgroundColor(), unknown);
    ASSERT_EQ(page.GetBackgroundColor(), unknown);
    ASSERT_EQ(header->GetBackground(), unknown);

    // The currency list brings RUB: the group learns it, and every window shows its colour.
    CColorGroup* group = table.Current()[CColorTableBase::FindGroupPos(table.Current(), kCurrencyGroupId)].get();
    // The cast relies on the group with this id being the currency group. The table keeps
    // ownership, as get only lends the pointer.
    static_cast<CCurrencyColorGroup*>(group)->ApplyCurrencyCodes({rub});
    // Queued events are delivered before the checks, so a window told by a posted notice has
    // caught up by then.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const COLORREF known = table.GetColor(kCurrencyGroupId, table.FindItemIndex(rub));
    // The test does not fix which colour RUB gets, only that it is no longer the grey of an
    // unknown code.
    ASSERT_NE(known, unknown);
    EXPECT_EQ(window.GetBackgroundColor(), known);
    EXPECT_EQ(page.GetBackgroundColor(), known);
    // The page is drawn with its palette, so the new colour must get there as well as into the
    // stored background.
    EXPECT_EQ(page.palette().color(QPalette::Window), ToQColor(known));
    EXPECT_EQ(header->GetBackground(), known);

    // Colours applied on the options page reach the page too, though it handles the notice itself.
    table.SetColor(kCurrencyGroupId, table.FindItemIndex(rub), 0x123456);
    SendToDescendants(&top, UM_OPTIONSCHANGED, ID_ALL_COLORS_CHANGED, 0, true);
    EXPECT_EQ(window.GetBackgroundColor(), 0x123456u);
    EXPECT_EQ(page.GetBackgroundColor(), 0x123456u);
    EXPECT_EQ(header->GetBackground(), 0x123456u);
    // The count covers the whole test: the one notice sent above reached the page's handler, and
    // the learning of RUB earlier did not arrive as this message.
    EXPECT_EQ(page.notices, 1);
    theColorTable = nullptr;
}

TEST_F(WindowTest, TheActiveWindowIsKeptByTheMainWindow)
{
    EXPECT_EQ(CFECurWnd::GetActiveFEWindow(), nullptr); // no main window: nobody to ask
    FeFrame main;
    QWidget* previous = GetMainWidget();
    // The main widget is a global, so the earlier one is put back at the end, before the local
    // frame is destroyed.
    SetMainWidget(&main);
    {
        // The inner block lets the pane die while the frame lives on.
        CountingWnd pane(0, &main);
        CFECurWnd::SetActiveFEWindow(&pane);
        EXPECT_EQ(main.ActiveWorkingWindow(), AsFeWindow(&pane));
        EXPECT_EQ(CFECurWnd::GetActiveFEWindow(), &pane);
        CFECurWnd::SetActiveFEWindow(nullptr);
        EXPECT_EQ(CFECurWnd::GetActiveFEWindow(), nullptr);
        // The pane is made active again just before it goes, since after the null above the frame
        // would have nothing to forget.
        CFECurWnd::SetActiveFEWindow(&pane);
    }
    // A window that is gone is never handed out.
    EXPECT_EQ(CFECurWnd::GetActiveFEWindow(), nullptr);
    SetMainWidget(previous);
}

// The menu is modal: sendEvent comes back only when the popup has closed. The clicks on it must
// therefore be arranged before the event is sent.
TEST_F(WindowTest, ARightClickMenuShowsTheMarksAndRunsTheChosenCommand)
{
    QWidget host;
    CountingWnd w(FEW_RATE | FEW_STOPORDERS_ON, &host);
    w.resize(60, 40);
    w.Create();
    w.SetViewRate(QStringLiteral("RUB"));

    bool rubMarked = false;
    bool stopsMarked = false;
    bool picked = false;
    // The zero timer cannot fire until an event loop runs, and the next one to run is that of the
    // open popup.
    QTimer::singleShot(0, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup) { // never leave a menu open: the test would wait for it
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* menu = qobject_cast<QMenu*>(top))
                    menu->close();
            // picked stays false on this path, so the test fails at the assertion after the menu
            // instead of hanging.
            return;
        }
        // The marks are read from the open menu itself, which shows that item states are updated
        // before it appears. Item 1023 is RUB, the code set above.
        rubMarked = FindMenuItem(popup, 1023)->isChecked();
        stopsMarked = FindMenuItem(popup, ID_VIEW_STOP_ORDERS)->isChecked();
        FindMenuItem(popup, 1024)->trigger(); // "USD Mode"
        // Triggering an action from code does not close the menu, so it is closed here to end its
        // loop.
        popup->close();
        picked = true;
    });
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), w.mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(&w, &click);

    ASSERT_TRUE(picked);
    EXPECT_TRUE(rubMarked);
    EXPECT_TRUE(stopsMarked);
    EXPECT_EQ(w.GetViewCurrency(), QStringLiteral("USD"));
}
