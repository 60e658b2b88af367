// The main frame: placement and column widths per screen width, command routing, the server texts,
// load progress, title, display-currency reset, menu loop and the exit path.
#include "MainFrame.h"
#include "MainframeSupport.h"

#include "CommConnection.h"
#include "CurWnd.h"
#include "ViewRate.h"
#include "HelpViewer.h"
#include "UiServices.h"
#include "Menus.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "ResourceIds.h"
#include "Status.h"
#include "TableRegistry.h"

#include <QApplication>
#include <QMenuBar>
#include <QProgressBar>
#include <QSplitter>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

void Pump()
{
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// A column that answers the commands it was given and records what reached it.
class FakePane final : public MainPaneHook {
public:
    FakePane(std::vector<unsigned> handles, std::vector<std::string>& trail, std::string name, int minWidth = 120)
        : widget_(new FeWidget), handles_(std::move(handles)), trail_(trail), name_(std::move(name)), min_(minWidth)
    {
    }
    QWidget* Widget() override { return widget_; }
    QSize MinimumPaneSize() const override { return QSize(min_, 80); }
    bool RouteCommand(unsigned id, CmdKind, CmdUI*) override
    {
        trail_.push_back(name_);
        return std::find(handles_.begin(), handles_.end(), id) != handles_.end();
    }
    FeWidget* widget_;

private:
    std::vector<unsigned> handles_;
    std::vector<std::string>& trail_;
    std::string name_;
    int min_;
};

class FrameTest : public ::testing::Test {
protected:
    TempProfile profile;
    ScriptedNotifier boxes;

    std::unique_ptr<CMainFrame> MakeFrame(int screenWidth = 1280)
    {
        auto f = std::make_unique<CMainFrame>(profile.Path());
        f->SetScreenWidthForTest(screenWidth);
        f->SetExitQuestion([this](QWidget*, bool& dontAsk) {
            ++questions;
            dontAsk = checkDontAsk;
            return answerOk;
        });
        return f;
    }
    std::u16string Read(std::u16string_view section, std::u16string_view key)
    {
        return ProfileFile(profile.Path()).GetString(section, key);
    }
    void Write(std::u16string_view section, std::u16string_view key, std::u16string_view value)
    {
        ASSERT_TRUE(ProfileFile(profile.Path()).WriteString(section, key, value));
    }

    int questions = 0;
    bool checkDontAsk = false;
    bool answerOk = true;
};

} // namespace

TEST(FramePlacementText, FormatsAndParsesElevenNumbers)
{
    FramePlacement p;
    p.showCmd = 1;
    p.left = 10, p.top = 20, p.right = 810, p.bottom = 620;
    EXPECT_EQ(p.Format(), QStringLiteral("44,0,1,-1,-1,-1,-1,10,20,810,620,"));
    FramePlacement back;
    ASSERT_TRUE(FramePlacement::Parse(p.Format(), back));
    EXPECT_EQ(back.Format(), p.Format());

    // Saved while minimised: reopens maximised.
    p.showCmd = 2;
    EXPECT_EQ(p.Format(), QStringLiteral("44,0,3,-1,-1,-1,-1,10,20,810,620,"));

    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"44,0,1,-1,-1,-1,-1,10,20,810,620,", true},
        {"44,0,1,-1,-1,-1,-1,10,20,810,620", false}, // ten commas
        {"", false},
        {"44,0,1,-1,-1,-1,-1,10,20,810,620,junk", true},
    };
    for (const Case& c : cases) {
        FramePlacement out;
        EXPECT_EQ(FramePlacement::Parse(QString::fromLatin1(c.text), out), c.ok) << c.text;
    }
}

TEST_F(FrameTest, ColumnWidthsComeFromTheSectionOfTheScreenWidth)
{
    Write(u"Res1280-NEW", u"MainFrameWinNum", u"3");
    Write(u"Res1280-NEW", u"MainFrame-0", u"300");
    Write(u"Res1280-NEW", u"MainFrame-2", u"500");
    Write(u"Res1024-NEW", u"MainFrameWinNum", u"2");
    Write(u"Res1024-NEW", u"MainFrame-0", u"300");
    const ProfileFile p(profile.Path());
    const std::vector<int> mins = {110, 120, 130};
    // Saved for this width: the values, a missing one the screen height divided by three.
    EXPECT_EQ(ColumnWidthsFromProfile(p, 1280, 900, mins), (std::vector<int>{300, 300, 500}));
    // Another column count, or a width never seen: every column its minimum.
    EXPECT_EQ(ColumnWidthsFromProfile(p, 1024, 900, mins), mins);
    EXPECT_EQ(ColumnWidthsFromProfile(p, 1600, 900, mins), mins);
}

TEST(FrameColumns, WithoutSavedWidthsTheRoomIsSharedAndNoColumnGoesBelowItsMinimum)
{
    const struct {
        int room;
        std::vector<int> minimums;
        std::vector<int> widths;
    } cases[] = {
        {1500, {100, 100, 100}, {500, 500, 500}},  // equal shares
        {1600, {160, 703, 170}, {448, 703, 449}},  // the wide middle keeps its minimum, the rest share
        {1280, {160, 703, 170}, {288, 703, 289}},
        {1000, {160, 703, 170}, {160, 703, 170}},  // smaller than the minimums: the minimums
        {1300, {600, 300, 200}, {600, 350, 350}},  // two passes: 600 fixed, then 350 each
        {1000, {600, 300, 200}, {600, 300, 200}},  // every column fixed in turn
        {0, {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShareColumnWidths(c.room, c.minimums), c.widths) << c.room;
}

TEST(FramePlacementFit, TheNormalPlaceShowsWholeOnTheScreen)
{
    const QRect screen(0, 0, 1920, 1080);
    const QMargins frame(4, 28, 4, 4);
    const QSize minimum(400, 300);
    const struct {
        const char* name;
        QRect normal;
        QRect fitted;
    } cases[] = {
        {"fits: unchanged", QRect(100, 100, 800, 600), QRect(100, 100, 800, 600)},
        {"as large as the screen: shrunk inside, title bar on it", QRect(0, 0, 1920, 1080), QRect(4, 28, 1912, 1048)},
        {"off the right and bottom: moved in", QRect(1500, 900, 800, 600), QRect(1116, 476, 800, 600)},
        {"title bar above the screen: moved down", QRect(50, 0, 800, 600), QRect(50, 28, 800, 600)},
        {"saved on a larger screen", QRect(200, 100, 2400, 1400), QRect(4, 28, 1912, 1048)},
        {"smaller than the minimum: the minimum", QRect(10, 40, 100, 100), QRect(10, 40, 400, 300)},
    };
    for (const auto& c : cases) EXPECT_EQ(FitNormalRect(c.normal, screen, frame, minimum), c.fitted) << c.name;
    // A first start: centred with a margin all round, frame included.
    const QRect first = FirstNormalRect(screen, frame, minimum);
    EXPECT_TRUE(screen.contains(first.marginsAdded(frame)));
    EXPECT_LT(first.width(), 1900);
    EXPECT_EQ(first.center().x(), screen.center().x());
}

TEST_F(FrameTest, FirstRunOpensMaximisedAndPlacementRoundTrips)
{
    {
        auto f = MakeFrame();
        ASSERT_TRUE(f->LoadFrame());
        EXPECT_TRUE(f->windowState() & Qt::WindowMaximized);
        EXPECT_EQ(Read(u"Names", u"MainFrame"), u"QEL Client-Server Workstation2");
        EXPECT_EQ(f->windowTitle(), QStringLiteral("VORNA Administrator"));
        EXPECT_EQ(f->Status(), TheStatus());
        EXPECT_EQ(f->findChild<CStatus*>(), f->Status());
    }
    Write(u"Placement", u"MainFrame", u"44,0,1,-1,-1,-1,-1,40,40,640,540,");
    Write(u"OnExit", u"ShowDialog", u"0");
    QList<int> saved;
    {
        auto f = MakeFrame();
        ASSERT_TRUE(f->LoadFrame());
        Pump();
        EXPECT_FALSE(f->windowState() & Qt::WindowMaximized);
        EXPECT_EQ(f->geometry(), QRect(40, 40, 600, 500));
        f->Splitter()->setSizes({250, 350, 390});
        Pump();
        saved = f->Splitter()->sizes();
        f->close(); // the exit path saves placement and widths
        Pump();
        EXPECT_FALSE(f->isVisible());
    }
    EXPECT_EQ(Read(u"Placement", u"MainFrame"), u"44,0,1,-1,-1,-1,-1,40,40,640,540,");
    EXPECT_EQ(Read(u"Res1280-NEW", u"MainFrameWinNum"), u"3");
    EXPECT_EQ(Read(u"Res1280-NEW", u"MainFrame-1"), QString::number(saved[1]).toStdU16String());
    {
        auto f = MakeFrame();
        ASSERT_TRUE(f->LoadFrame());
        Pump();
        EXPECT_EQ(f->Splitter()->sizes(), saved);
    }
    {
        // The same profile on a screen of another width: the columns start at their minimum width.
        auto f = MakeFrame(1920);
        ASSERT_TRUE(f->LoadFrame());
        EXPECT_FALSE(ProfileFile(profile.Path()).HasSection(u"Res1920-NEW"));
    }
}

TEST_F(FrameTest, CommandsGoToTheActiveWindowThenThePanesThenTheApplication)
{
    std::vector<std::string> trail;
    auto f = MakeFrame();
    auto* p1 = new FakePane({601}, trail, "pane1");
    auto* p2 = new FakePane({601, 602}, trail, "pane2");
    auto* p3 = new FakePane({603}, trail, "pane3");
    f->SetPane(0, std::unique_ptr<MainPaneHook>(p1));
    f->SetPane(1, std::unique_ptr<MainPaneHook>(p2));
    f->SetPane(2, std::unique_ptr<MainPaneHook>(p3));
    f->SetApplicationRoute([&](unsigned id, CmdKind, CmdUI*) {
        trail.push_back("app");
        return id == 604;
    });
    ASSERT_TRUE(f->LoadFrame());
    // The columns stand side by side: their widths add up, the tallest one gives the height.
    EXPECT_EQ(f->minimumSize(), QSize(120 * 3 + 64, 80));

    auto* active = new FeWidget(p2->widget_);
    int activeRan = 0;
    active->HandleCommand(601, [&] { ++activeRan; });
    SendFeMessage(f->Id(), UM_ACTIVEWINDOW, 0, static_cast<std::intptr_t>(active->Id()));

    struct Case {
        unsigned id;
        std::vector<std::string> trail;
        bool handled;
    } cases[] = {
        {601, {}, true},                                   // the active window first
        {602, {"pane1", "pane2"}, true},                   // then the panes in order
        {604, {"pane1", "pane2", "pane3", "app"}, true},   // the application last
        {605, {"pane1", "pane2", "pane3", "app"}, false},  // nobody
    };
    for (const Case& c : cases) {
        trail.clear();
        EXPECT_EQ(ExecuteCommand(*f, c.id), c.handled) << c.id;
        EXPECT_EQ(trail, c.trail) << c.id;
    }
    EXPECT_EQ(activeRan, 1);

    // A gone active window is skipped: the command falls to pane 1.
    delete active;
    trail.clear();
    EXPECT_TRUE(ExecuteCommand(*f, 601));
    EXPECT_EQ(trail, (std::vector<std::string>{"pane1"}));
    EXPECT_EQ(activeRan, 1);
}

TEST_F(FrameTest, ServerStatusTextShowsForFiveSecondsAndTheNextOneRestarts)
{
    auto f = MakeFrame();
    ASSERT_TRUE(f->LoadFrame());
    PostFeMessage(f->Id(), UM_POSTOBJECT, POST_SERVER_STATUS, 0,
                  std::make_unique<PayloadOf<QString>>(QStringLiteral("Loading tables")));
    Pump();
    EXPECT_EQ(f->Status()->PaneText(0), QStringLiteral("Loading tables"));
    ASSERT_NE(f->StatusTextTimer(), nullptr);
    QTimer* first = f->StatusTextTimer();
    EXPECT_EQ(first->interval(), 5000);
    EXPECT_TRUE(first->isActive());

    // A second text replaces the first and starts the 5000 ms again; it is cut at 128 characters.
    const QString longText(200, u'x');
    PostFeMessage(f->Id(), UM_POSTOBJECT, POST_SERVER_STATUS, 0, std::make_unique<PayloadOf<QString>>(longText));
    Pump();
    ASSERT_NE(f->StatusTextTimer(), nullptr);
    EXPECT_NE(f->StatusTextTimer(), first);
    EXPECT_TRUE(f->StatusTextTimer()->isActive());
    EXPECT_EQ(f->Status()->PaneText(0), longText.left(128));

    f->OnTimer(CMainFrame::kStatusTextTimer);
    EXPECT_EQ(f->StatusTextTimer(), nullptr);
    EXPECT_EQ(f->Status()->PaneText(0), QString());
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(FrameTest, ServerErrorTextShowsAnErrorBoxAndOtherKindsAreIgnored)
{
    auto f = MakeFrame();
    ASSERT_TRUE(f->LoadFrame());
    PostFeMessage(f->Id(), UM_POSTOBJECT, POST_SERVER_ERROR, 0,
                  std::make_unique<PayloadOf<QString>>(QStringLiteral("Table Trade is closed")));
    PostFeMessage(f->Id(), UM_POSTOBJECT, 0x8702, 0, std::make_unique<PayloadOf<QString>>(QStringLiteral("ignored")));
    Pump();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Table Trade is closed"));
    EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("VORNA"));
    EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Error);
    EXPECT_EQ(f->Status()->PaneText(0), QString());
}

TEST_F(FrameTest, LoadProgressDrivesTheBarAndTheEndResetsTheDisplayCurrency)
{
    auto f = MakeFrame();
    ASSERT_TRUE(f->LoadFrame());
    auto* view = new FeWidget(f->Pane(1)->Widget());
    auto* inner = new FeWidget(view);
    std::vector<QString> resets;
    for (FeWidget* w : {view, inner})
        w->HandleMessage(UM_RESETCURRENCY, [&](FeMessage& m) -> std::intptr_t {
            resets.push_back(*reinterpret_cast<const QString*>(m.wparam));
            return 0;
        });

    SendFeMessage(f->Id(), UM_LOADPROGRESS, 0, 0);
    ASSERT_NE(f->Status()->ProgressBar(), nullptr);
    EXPECT_EQ(f->Status()->ProgressBar()->maximum(), 105);
    EXPECT_EQ(f->Status()->ProgressBar()->value(), 5);
    SendFeMessage(f->Id(), UM_LOADPROGRESS, 100, 0);
    EXPECT_EQ(f->Status()->ProgressBar()->value(), 105);
    Pump();
    EXPECT_TRUE(resets.empty());

    // lparam 1 (the load had already ended): the bar stays, the currency is reset all the same.
    SendFeMessage(f->Id(), UM_LOADPROGRESS, 101, 1);
    EXPECT_NE(f->Status()->ProgressBar(), nullptr);
    Pump();
    EXPECT_EQ(resets, (std::vector<QString>{QStringLiteral("USD"), QStringLiteral("USD")}));

    SendFeMessage(f->Id(), UM_LOADPROGRESS, 101, 0);
    EXPECT_EQ(f->Status()->ProgressBar(), nullptr);
}

TEST_F(FrameTest, TitleNotificationNamesTheLoginAndReachesEveryWindow)
{
    auto f = MakeFrame();
    ASSERT_TRUE(f->LoadFrame());
    auto* w = new FeWidget(f->Pane(0)->Widget());
    int seen = 0;
    w->HandleMessage(UM_NOTIFY, [&](FeMessage& m) -> std::intptr_t {
        if (m.wparam == NOTIFY_SET_TITLE) ++seen;
        return 0;
    });
    CommConnection::SetNames(QStringLiteral("BRKA"), QStringLiteral("ADMIN"));
    SendFeMessage(f->Id(), UM_NOTIFY, NOTIFY_SET_TITLE, 0);
    EXPECT_EQ(f->windowTitle(), QStringLiteral("VORNA Administrator - [BRKA ADMIN]"));
    EXPECT_EQ(seen, 1);
    CommConnection::SetNames(QString(), QString());
}

TEST_F(FrameTest, MenuLoopAsksTheActiveWindowForItsRateItems)
{
    auto f = MakeFrame();
    ASSERT_TRUE(f->LoadFrame());
    auto* w = new FeWidget(f->Pane(1)->Widget());
    std::vector<std::pair<QMenu*, std::intptr_t>> calls;
    w->HandleMessage(UM_BUILDMENU, [&](FeMessage& m) -> std::intptr_t {
        calls.emplace_back(reinterpret_cast<QMenu*>(m.wparam), m.lparam);
        return 0;
    });
    QMenu* view = SubMenuAt(f->menuBar(), 3);
    ASSERT_NE(view, nullptr);
    // No active window: nothing is asked.
    QMetaObject::invokeMethod(view, "aboutToShow");
    EXPECT_TRUE(calls.empty());
    SendFeMessage(f->Id(), UM_ACTIVEWINDOW, 0, static_cast<std::intptr_t>(w->Id()));
    // The other menus hold no rate items: opening them asks nothing.
    QMetaObject::invokeMethod(SubMenuAt(f->menuBar(), 0), "aboutToShow");
    QMetaObject::invokeMethod(SubMenuAt(f->menuBar(), 0), "aboutToHide");
    EXPECT_TRUE(calls.empty());
    QMetaObject::invokeMethod(view, "aboutToShow");
    QMetaObject::invokeMethod(view, "aboutToHide");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, view); // the fourth menu gets the items
    EXPECT_EQ(calls[0].second, 1);
    EXPECT_EQ(calls[1].second, 2);
}

namespace {

// Two currencies for the rate menu, both with rates.
class TwoCurrencies final : public ViewRateSource {
public:
    TwoCurrencies() { SetViewRateSource(this); }
    ~TwoCurrencies() override { SetViewRateSource(nullptr); }
    QString DefaultCurrency() override { return QStringLiteral("USD"); }
    bool FindRate(CurRate& rate) override
    {
        rate.SetRate(QStringLiteral("1"));
        return true;
    }
    std::vector<QString> MenuCurrencies(std::size_t) override { return {QStringLiteral("USD"), QStringLiteral("RUB")}; }
    void Join(WindowId) override {}
    void Leave(WindowId) override {}
};

QAction* ItemWithText(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

// Opens the menu and clicks the item with the text as a user does (the menu closes on the click,
// before Qt triggers the item). False when the item is not there.
bool ClickMenuItem(QMenu* menu, const QString& text)
{
    menu->popup(QPoint(10, 10));
    Pump();
    QAction* item = ItemWithText(menu, text);
    if (!item) {
        menu->hide();
        return false;
    }
    const QPoint at = menu->actionGeometry(item).center();
    QTest::mouseMove(menu, at);
    QTest::mouseClick(menu, Qt::LeftButton, {}, at);
    Pump();
    return true;
}

} // namespace

// View > "RUB Mode" on the active working window: the click closes the menu (whose items go with
// the menu loop's end) and still sets the window's mode; the next opening marks it. Repeated, since
// an item deleted while Qt was about to trigger it crashed only now and then.
TEST_F(FrameTest, ViewMenuRateModesActOnTheActiveWindowAndMarkItsMode)
{
    TwoCurrencies currencies;
    auto f = MakeFrame();
    ASSERT_TRUE(f->LoadFrame());
    auto* w = new CFECurWnd(FEW_RATE, f->Pane(1)->Widget());
    w->Create();
    w->SetViewRate(QStringLiteral("USD"));
    ASSERT_EQ(w->GetViewCurrency(), QStringLiteral("USD"));
    SendFeMessage(f->Id(), UM_ACTIVEWINDOW, 0, static_cast<std::intptr_t>(w->Id()));
    QMenu* view = SubMenuAt(f->menuBar(), 3);
    ASSERT_NE(view, nullptr);

    for (int round = 0; round < 5; ++round) {
        for (const QString& code : {QStringLiteral("RUB"), QStringLiteral("USD")}) {
            ASSERT_TRUE(ClickMenuItem(view, code + QStringLiteral(" Mode"))) << round;
            EXPECT_FALSE(view->isVisible());
            EXPECT_EQ(w->GetViewCurrency(), code) << round;
            // Closed, the menu holds no rate items.
            EXPECT_EQ(ItemWithText(view, code + QStringLiteral(" Mode")), nullptr);
            // Opened again, it marks the window's mode and no other.
            view->popup(QPoint(10, 10));
            Pump();
            QAction* rub = ItemWithText(view, QStringLiteral("RUB Mode"));
            QAction* usd = ItemWithText(view, QStringLiteral("USD Mode"));
            ASSERT_NE(rub, nullptr);
            ASSERT_NE(usd, nullptr);
            EXPECT_EQ(rub->isChecked(), code == QStringLiteral("RUB"));
            EXPECT_EQ(usd->isChecked(), code == QStringLiteral("USD"));
            view->hide();
            Pump();
        }
    }
    // Exactly one set of items however often the menu opened.
    view->popup(QPoint(10, 10));
    Pump();
    int rateItems = 0;
    for (QAction* a : view->actions())
        if (a->text().endsWith(QStringLiteral(" Mode"))) ++rateItems;
    EXPECT_EQ(rateItems, 2);
    view->hide();
    Pump();
}

TEST_F(FrameTest, ExitQuestionCancelKeepsTheWindowButRemembersDoNotAsk)
{
    auto f = MakeFrame();
    ASSERT_TRUE(f->LoadFrame());
    answerOk = false;
    checkDontAsk = true;
    EXPECT_FALSE(f->CloseAsked());
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(Read(u"OnExit", u"ShowDialog"), u"0");
    EXPECT_TRUE(Read(u"Placement", u"MainFrame").empty());

    // Next time nobody is asked and the window closes, saving its placement and column widths in
    // one replace of the profile.
    const std::uint64_t replaces = vorna::detail::ProfileReplaceCount();
    EXPECT_TRUE(f->CloseAsked());
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(vorna::detail::ProfileReplaceCount() - replaces, 1u);
    EXPECT_FALSE(Read(u"Placement", u"MainFrame").empty());
    EXPECT_EQ(Read(u"Res1280-NEW", u"MainFrameWinNum"), u"3");
}

TEST_F(FrameTest, ExitFromTheServerClosesWithoutAsking)
{
    auto f = MakeFrame();
    ASSERT_TRUE(f->LoadFrame());
    PostFeMessage(f->Id(), UM_EXIT, 0, 0);
    Pump();
    EXPECT_EQ(questions, 0);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(Read(u"Res1280-NEW", u"MainFrameWinNum"), u"3");
    EXPECT_FALSE(Read(u"Placement", u"MainFrame").empty());

    // The window's own close button asks first.
    auto g = MakeFrame();
    ASSERT_TRUE(g->LoadFrame());
    answerOk = false;
    g->close();
    Pump();
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(g->isVisible());

    // Answered with OK, the same close ends the window (the exit's own close is not swallowed by
    // the close that asked).
    answerOk = true;
    g->close();
    Pump();
    EXPECT_EQ(questions, 2);
    EXPECT_FALSE(g->isVisible());
}

TEST_F(FrameTest, EmptyCustomerComboTogglesAndIsSaved)
{
    Write(u"Admin Options", u"EmptyCustomerCombo", u"0");
    auto f = MakeFrame();
    ASSERT_TRUE(f->LoadFrame());
    EXPECT_FALSE(QueryCommand(*f, ID_EMPTY_CUSTOMER_COMBO).checked);
    ASSERT_TRUE(ExecuteCommand(*f, ID_EMPTY_CUSTOMER_COMBO));
    EXPECT_TRUE(QueryCommand(*f, ID_EMPTY_CUSTOMER_COMBO).checked);
    EXPECT_EQ(Read(u"Admin Options", u"EmptyCustomerCombo"), u"8");
    ASSERT_TRUE(ExecuteCommand(*f, ID_EMPTY_CUSTOMER_COMBO));
    EXPECT_EQ(Read(u"Admin Options", u"EmptyCustomerCombo"), u"0");
}

TEST_F(FrameTest, ActiveWindowIsNamedByIdAndAGoneWindowIsNeverHandedOut)
{
    auto f = MakeFrame();
    ASSERT_TRUE(f->LoadFrame());
    auto* a = new FeWidget(f->Pane(0)->Widget());
    auto* b = new FeWidget(f->Pane(2)->Widget());

    SendFeMessage(f->Id(), UM_ACTIVEWINDOW, 0, static_cast<std::intptr_t>(a->Id()));
    EXPECT_EQ(SendFeMessage(f->Id(), UM_ACTIVEWINDOW, 1, 0), static_cast<std::intptr_t>(a->Id()));
    EXPECT_EQ(f->ActiveWorkingWindow(), a);

    SendFeMessage(f->Id(), UM_ACTIVEWINDOW, 0, static_cast<std::intptr_t>(b->Id()));
    EXPECT_EQ(f->ActiveWorkingWindow(), b);

    delete b;
    EXPECT_EQ(f->ActiveWorkingWindow(), nullptr);
    EXPECT_EQ(SendFeMessage(f->Id(), UM_ACTIVEWINDOW, 1, 0), 0);
}

TEST_F(FrameTest, ReopenNoticeReopensEveryTableOnlyWhenAsked)
{
    struct Entry final : TableRegistryEntry {
        int reopened = 0;
        void Reopen() override { ++reopened; }
    } entry;
    TableRegistry::Instance().Add(&entry);
    auto f = MakeFrame();
    SendFeMessage(f->Id(), UM_NOTIFY, NOTIFY_REOPEN_ALL, 0);
    EXPECT_EQ(entry.reopened, 0);
    SendFeMessage(f->Id(), UM_NOTIFY, NOTIFY_REOPEN_ALL, 1);
    EXPECT_EQ(entry.reopened, 1);
    TableRegistry::Instance().Remove(&entry);
}

// Help > Help Topics opens the contents in the help window; a context id opens its page, links lead
// on, and an id without a page gives the "Help Error" box.
TEST_F(FrameTest, HelpMenuOpensTheShippedPagesAndAMissingTopicSaysSo)
{
    auto f = MakeFrame();
    ASSERT_TRUE(f->LoadFrame());
    QAction* topics = FindMenuItem(SubMenuAt(f->menuBar(), 5), ID_HELP_FINDER);
    ASSERT_NE(topics, nullptr);
    ASSERT_TRUE(topics->isEnabled());
    topics->trigger();
    Pump();
    ASSERT_NE(HelpWindow(), nullptr);
    EXPECT_TRUE(HelpWindow()->isVisible());
    EXPECT_TRUE(HelpWindow()->isWindow());
    EXPECT_EQ(HelpBrowser()->documentTitle(), QStringLiteral("Help contents"));
    EXPECT_TRUE(boxes.boxes.empty());

    // Every page the contents link to is shipped.
    for (int id : {1, 3, 4, 5, 6, 8, 14, 15, 16, 17, 25, 26, 31}) {
        EXPECT_TRUE(FindHelpPage(HelpPageFile(id))) << id;
    }
    EXPECT_TRUE(ShowHelpTopic(25));
    EXPECT_EQ(HelpBrowser()->documentTitle(), QStringLiteral("Market Minder"));
    EXPECT_FALSE(HelpBrowser()->toPlainText().isEmpty());
    // F1 on a window reaches the same pages through the dialog service.
    GetDialogService().ShowHelp(31);
    EXPECT_EQ(HelpBrowser()->documentTitle(), QStringLiteral("Options"));
    EXPECT_TRUE(boxes.boxes.empty());

    EXPECT_FALSE(ShowHelpTopic(9999));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Help Error"));
    EXPECT_TRUE(boxes.boxes[0].text.contains(QStringLiteral("topic9999.html")));
    // A name that tries to leave the help folder finds nothing.
    EXPECT_FALSE(FindHelpPage(QStringLiteral("../strings.json")));
    CloseHelpWindow();
}
