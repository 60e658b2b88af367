// The alert box and pop-up windows over an environment without a server.
#include "AlertBox.h"
#include "AlertFiring.h"
#include "AlertBoxWnd.h"
#include "AlertsArea.h"
#include "AlertsDataEnv.h"
#include "DSConnectionManager.h"
#include "OffscreenApp.h"
#include "SchemeWrapper.h"
#include "Wait.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QPainter>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Static initialisation registers this before main runs, so the application set-up is in place
// before a test here builds a widget. GoogleTest takes ownership of the pointer, so it must not be
// deleted here.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new vornatest::OffscreenApp("alertui_tests"));

// Fired alerts reach the box through the environment's hook, as the program's own host does it.
class BoxHook final : public AlertBoxSink {
public:
    explicit BoxHook(CAlertListWnd& box) : box_(box) {}
    void OnAlertFired() override
    {
        // The call is queued to the box's own thread and runs only from its event loop, so a test
        // must process events before the timer is armed. With the box as context object, Qt drops
        // a pending call if the box is destroyed first.
        QMetaObject::invokeMethod(&box_, [this] { box_.ArmTimer(); }, Qt::QueuedConnection);
    }

private:
    CAlertListWnd& box_;
};

// Builds an alert with two heading and value pairs, four lines in all. ShowMessage and Option are
// left at their defaults; a test that wants the action text in the pop-up sets ShowMessage itself.
CAlertItem Fired(const QString& title, std::int32_t image, std::int32_t priceKind, std::int32_t rising)
{
    CAlertItem a;
    a.Type = CAlertItem::PriceLevel;
    a.Title = title;
    a.ImageId = image;
    a.PriceKind = priceKind;
    a.Rising = rising;
    a.TitleColor = rising ? 0x008000 : 0x0000C0;
    a.Message = title + QStringLiteral(" reached the level");
    AlertCardLine head;
    head.WidthPercent = 40;
    head.Background = AlertCardLine::Heading;
    head.Text = QStringLiteral("Instrument");
    AlertCardLine value;
    value.Text = title;
    // Copying the first heading keeps its width and background, so the two headings differ only in
    // text.
    AlertCardLine priceHead = head;
    priceHead.Text = QStringLiteral("Price");
    AlertCardLine price;
    price.Text = QStringLiteral("150.25");
    price.TextColor = rising ? 0x008000 : 0x0000FF;
    a.Lines = {head, value, priceHead, price};
    return a;
}

// Queued calls and timers make progress only while events are processed, so each check runs the
// event loop first. Waiting on the predicate alone would never see the box change.
bool Pump(const std::function<bool()>& pred)
{
    return vornatest::WaitUntil([&] {
        QCoreApplication::processEvents();
        return pred();
    });
}

class AlertBoxWindow : public ::testing::Test {
protected:
    AlertBoxWindow() : scheme(manager), env(nullptr, manager, scheme)
    {
        parent.resize(700, 200);
        box = new CAlertListWnd(env, &parent);
        // The box is one card unit high and ends at the parent's bottom edge, at y 200. The toggle
        // test relies on that edge staying put.
        box->setGeometry(0, 200 - box->CardUnit(), 700, box->CardUnit());
        parent.show();
        hook = std::make_unique<BoxHook>(*box);
        env.SetAlertBox(hook.get());
    }
    // The environment is destroyed after the hook, so the hook is detached here, while both still
    // exist.
    ~AlertBoxWindow() override { env.SetAlertBox(nullptr); }

    // The records are kept oldest first, so these become indexes 0, 1 and 2 in the tests. The
    // third has price kind 0, for which AlertPriceLetter gives an empty string.
    void FireThree()
    {
        FireAlert(env, Fired(QStringLiteral("ABCD"), 1172, CAlertItem::BidPrice, 1));
        FireAlert(env, Fired(QStringLiteral("EFGH"), 1174, CAlertItem::AskPrice, 0));
        FireAlert(env, Fired(QStringLiteral("News: results of IJKL"), 1169, 0, 0));
    }
    // Waits for the repaint the firing asked for; the painting places the cards.
    void WaitShown()
    {
        // The events processed before the first check deliver a waiting ArmTimer call, so an
        // unarmed timer means it has already run, not that it has yet to start. A failed ASSERT
        // here leaves only this helper, not the calling test.
        ASSERT_TRUE(Pump([&] { return !box->TimerArmed(); }));
        box->grab(); // paints now in any case
    }
    // Gives a point in the box's coordinates, valid only once a paint has placed the cards. The
    // lock ends on return, so the click that uses the point is not sent while the test holds it.
    QPoint CentreOf(int index)
    {
        AlertsEnvLock lock(env.BoxAlerts);
        const AlertRect r = env.BoxAlerts.records.at(index).CardRect;
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // Copies the marks out under the lock, in record order, so the comparison needs no lock.
    std::vector<int> Selected()
    {
        AlertsEnvLock lock(env.BoxAlerts);
        std::vector<int> s;
        for (const auto& a : env.BoxAlerts.records) s.push_back(a.Selected);
        return s;
    }

    // Members are destroyed in reverse order: parent goes first and deletes the box, its child,
    // while env, scheme and manager still exist. Moving parent above env would leave the box alive
    // after its environment.
    DSConnectionManager manager{nullptr};
    SchemeWrapper scheme;
    CAlertsDataEnv env;
    QWidget parent;
    CAlertListWnd* box = nullptr;
    std::unique_ptr<BoxHook> hook;
};

TEST_F(AlertBoxWindow, FiredAlertsAppearAsCardsAfterTheTimer)
{
    {
        // A baseline before any alert: an empty box paints white, so a pixel that is not white
        // later comes from a card.
        const QImage empty = box->grab().toImage();
        EXPECT_EQ(empty.pixelColor(5, 5), QColor(Qt::white));
    }
    FireThree();
    // The arming may still be waiting in the event queue, so the timer is checked at once and then
    // again while events are processed.
    EXPECT_TRUE(box->TimerArmed() || Pump([&] { return box->TimerArmed(); }));
    WaitShown();
    const QImage image = box->grab().toImage();

    // Held to the end of the test because cards below is a reference into the locked records.
    AlertsEnvLock lock(env.BoxAlerts);
    ASSERT_EQ(env.BoxAlerts.records.size(), 3u);
    // The default order puts the newest at the end of the cards, left to right.
    const auto& cards = env.BoxAlerts.records;
    EXPECT_EQ(cards[0].CardRect.left, 0);
    EXPECT_LT(cards[0].CardRect.right, cards[1].CardRect.left);
    EXPECT_LT(cards[1].CardRect.right, cards[2].CardRect.left);
    EXPECT_EQ(cards[0].CardRect.bottom - cards[0].CardRect.top, 16);
    // The icon is drawn inside the card; the separator after it is black in the middle.
    EXPECT_NE(image.pixelColor(5, 14), QColor(Qt::white));
    // Cards stand 4 pixels apart: one ending at 60 is followed by one starting at 64, so right + 2
    // samples 62, inside the gap.
    EXPECT_EQ(image.pixelColor(cards[0].CardRect.right + 2, 8), QColor(Qt::black));

    // Runs only when the variable names an output file; no check depends on it.
    if (const QByteArray shot = qgetenv("ALERTUI_SCREENSHOT"); !shot.isEmpty()) {
        // A look at the strip with its pop-up for the first card.
        box->Popup().ShowFor(0);
        QImage strip = box->grab().toImage();
        const QImage pop = box->Popup().grab().toImage();
        // The extra 20 in height leaves 10 pixels above the pop-up and 10 below it.
        QImage both(std::max(strip.width(), pop.width() + 10), strip.height() + pop.height() + 20,
                    QImage::Format_RGB32);
        both.fill(QColor(0x40, 0x40, 0x40));
        QPainter p(&both);
        p.drawImage(0, 0, strip);
        p.drawImage(cards[0].CardRect.left, strip.height() + 10, pop);
        // The painter must finish before the image it draws on is saved.
        p.end();
        both.save(QString::fromLocal8Bit(shot));
    }
}

TEST_F(AlertBoxWindow, NewestFirstOrderAndOverflowDropsOnlyFromTheBox)
{
    env.BoxOrder = 0;
    // Forty cards cannot fit in 700 pixels. The surplus leaves the box when the cards are placed,
    // which happens on painting, so the counts are read after WaitShown.
    for (int i = 0; i < 40; ++i) FireAlert(env, Fired(QStringLiteral("ISSUE%1").arg(i), 1176, 1, 1));
    WaitShown();
    // This lock hides the fixture's box member, so the widget cannot be reached by that name
    // below.
    AlertsEnvLock box(env.BoxAlerts);
    AlertsEnvLock log(env.LogAlerts);
    EXPECT_EQ(env.LogAlerts.records.size(), 40u);
    ASSERT_LT(env.BoxAlerts.records.size(), 40u);
    ASSERT_FALSE(env.BoxAlerts.records.empty());
    EXPECT_EQ(env.BoxAlerts.records.back().Title, "ISSUE39");
    EXPECT_EQ(env.BoxAlerts.records.back().CardRect.left, 0); // the newest at the left
    // What stays is the newest run of alerts, in order.
    const int kept = static_cast<int>(env.BoxAlerts.records.size());
    // With 7 cards kept, the oldest left is ISSUE33, since 33 to 39 is 7 alerts. A gap in the run
    // would shift this title.
    EXPECT_EQ(env.BoxAlerts.records.front().Title, QStringLiteral("ISSUE%1").arg(40 - kept));
}

TEST_F(AlertBoxWindow, ClicksSelectAndTheCloseButtonRemovesTheSelection)
{
    FireThree();
    WaitShown();
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, CentreOf(0));
    EXPECT_EQ(Selected(), (std::vector<int>{1, 0, 0}));
    QTest::mouseClick(box, Qt::LeftButton, Qt::ControlModifier, CentreOf(2));
    EXPECT_EQ(Selected(), (std::vector<int>{1, 0, 1}));
    // Card 0 is already marked, so Ctrl clears it and leaves card 2 alone; the plain click after
    // it then drops card 2 as well.
    QTest::mouseClick(box, Qt::LeftButton, Qt::ControlModifier, CentreOf(0));
    EXPECT_EQ(Selected(), (std::vector<int>{0, 0, 1}));
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, CentreOf(1));
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 0}));
    {
        // A mark in the log (made in a log window) goes with the same button.
        AlertsEnvLock lock(env.LogAlerts);
        // The marked log entry is ABCD while the box has EFGH selected, so the two lists must lose
        // different alerts. The lock's scope ends before the button is clicked.
        env.LogAlerts.records[0].Selected = 1;
    }
    // The button is found by type alone, so a second QPushButton inside the box could make this
    // pick the wrong one.
    auto* close = box->findChild<QPushButton*>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), "X");
    EXPECT_TRUE(close->isVisible());
    close->click();
    AlertsEnvLock lock(env.BoxAlerts);
    AlertsEnvLock log(env.LogAlerts);
    ASSERT_EQ(env.BoxAlerts.records.size(), 2u);
    EXPECT_EQ(env.BoxAlerts.records[0].Title, "ABCD");
    EXPECT_EQ(env.BoxAlerts.records[1].Title, "News: results of IJKL");
    ASSERT_EQ(env.LogAlerts.records.size(), 2u);
    EXPECT_EQ(env.LogAlerts.records[0].Title, "EFGH");
}

TEST_F(AlertBoxWindow, MenuGraysRemoveAllOnlyWhenEmpty)
{
    // The flag is written only if the item is found. Each call therefore starts with the opposite
    // of the expected value: true before the empty box, false before the filled one, so a missing
    // item fails the test.
    auto texts = [&](bool& allEnabled) {
        // The caller owns the menu that BuildMenu returns; the texts are copied out before it is
        // deleted.
        std::unique_ptr<QMenu> menu(box->BuildMenu());
        QStringList t;
        for (QAction* a : menu->actions()) {
            t << a->text();
            if (a->text() == "Remove A&ll") allEnabled = a->isEnabled();
        }
        return t;
    };
    bool enabled = true;
    EXPECT_EQ(texts(enabled), (QStringList{"&Alerts Manager...", "&Remove selected", "Remove A&ll"}));
    EXPECT_FALSE(enabled);
    FireThree();
    texts(enabled);
    EXPECT_TRUE(enabled);
    box->OnRemoveAll();
    AlertsEnvLock lock(env.BoxAlerts);
    EXPECT_TRUE(env.BoxAlerts.records.empty());
    AlertsEnvLock log(env.LogAlerts);
    EXPECT_EQ(env.LogAlerts.records.size(), 3u);
}

// The host below the box, like the tab strip with its "&Tabs Order..." menu: it must never see the
// right click on the box.
class StripStandIn final : public QWidget {
public:
    int menus = 0;

protected:
    // Qt passes an ignored context-menu event on to the parent widget, so a count above zero means
    // the box let the event through.
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        ++menus;
        e->accept();
    }
};

// Null when no pop-up is open or when the open one is not a menu.
QMenu* OpenMenu()
{
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

QStringList Texts(QMenu* menu)
{
    QStringList t;
    for (QAction* a : menu->actions()) t << a->text();
    return t;
}

// X11 sends the context-menu event on the right press, through the window as the window system
// delivers it: the box selects the card, opens its own menu, and the strip below sees nothing.
TEST(AlertBoxMenu, ARightPressOpensTheBoxMenuAndNotTheStripBelow)
{
    DSConnectionManager manager{nullptr};
    SchemeWrapper scheme(manager);
    CAlertsDataEnv env(nullptr, manager, scheme);
    StripStandIn strip;
    strip.resize(700, 200);
    // The strip owns the box, and env is declared before the strip, so the box is deleted first.
    auto* box = new CAlertListWnd(env, &strip);
    box->setGeometry(0, 200 - box->CardUnit(), 700, box->CardUnit());
    int managerRuns = 0;
    box->SetManagerHook([&](QWidget* owner) {
        EXPECT_EQ(owner, box);
        ++managerRuns;
    });
    strip.show();
    // The press below goes through windowHandle(), which needs a native window that is already on
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    FireAlert(env, Fired(QStringLiteral("ABCD"), 1172, CAlertItem::BidPrice, 1));
    FireAlert(env, Fired(QStringLiteral("EFGH"), 1174, CAlertItem::AskPrice, 0));
    // No sink is set on this environment, so no timer asks for a repaint; the grab paints
    // directly.
    box->grab(); // places the cards
    QPoint second;
    {
        AlertsEnvLock lock(env.BoxAlerts);
        const AlertRect r = env.BoxAlerts.records.at(1).CardRect;
        second = QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // The press is sent to the top window, so the point is moved from box to strip coordinates: y
    // grows by 200 minus the card unit.
    const QPoint inWindow = box->mapTo(&strip, second);
    box->Popup().ShowFor(1); // the pointer rests on the card
    // Sending the press to the window rather than to the widget lets Qt create the context-menu
    // event itself, which is the path under test.
    QTest::mousePress(strip.windowHandle(), Qt::RightButton, Qt::NoModifier, inWindow);
    QCoreApplication::processEvents();

    EXPECT_EQ(strip.menus, 0);
    EXPECT_FALSE(box->Popup().isVisible()); // it would lie over the menu
    QMenu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("AlertListMenu"));
    EXPECT_EQ(Texts(menu), (QStringList{"&Alerts Manager...", "&Remove selected", "Remove A&ll"}));
    EXPECT_EQ(menu->actions().at(0)->data().toUInt(), 1137u);
    {
        AlertsEnvLock lock(env.BoxAlerts);
        EXPECT_EQ(env.BoxAlerts.records[0].Selected, 0);
        EXPECT_EQ(env.BoxAlerts.records[1].Selected, 1);
    }
    // The trigger runs the hook before it returns, so the count can be checked at once. The lock
    // above has been released by then.
    menu->actions().at(0)->trigger();
    EXPECT_EQ(managerRuns, 1);
    // Closed before the release, so a menu found afterwards can only be a new one.
    menu->close();
    QTest::mouseRelease(strip.windowHandle(), Qt::RightButton, Qt::NoModifier, inWindow);
    QCoreApplication::processEvents();
    EXPECT_EQ(OpenMenu(), nullptr); // the release opens no second menu

    // Where the event comes after the release instead, the same happens once.
    QContextMenuEvent late(QContextMenuEvent::Mouse, QPoint(2, 2), box->mapToGlobal(QPoint(2, 2)));
    // Delivered directly, without the event queue. The menu is still open when this returns, so
    // opening it does not block the handler.
    QCoreApplication::sendEvent(box, &late);
    EXPECT_TRUE(late.isAccepted());
    EXPECT_EQ(strip.menus, 0);
    menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    menu->close();
    QCoreApplication::processEvents();
}

TEST_F(AlertBoxWindow, HoverShowsThePopupBelowTheCardAndLeavingHidesIt)
{
    {
        CAlertItem a = Fired(QStringLiteral("ABCD"), 1172, CAlertItem::BidPrice, 1);
        // Only this card has an action, so the pop-up's last cell is filled for index 0 and empty
        // for index 1.
        a.ShowMessage = 1;
        a.MessageText = QStringLiteral("Call the desk");
        FireAlert(env, a);
    }
    FireAlert(env, Fired(QStringLiteral("EFGH"), 1174, CAlertItem::AskPrice, 0));
    WaitShown();
    box->Popup().ShowFor(0);
    ASSERT_TRUE(box->Popup().isVisible());
    EXPECT_EQ(box->Popup().ShownIndex(), 0);
    const auto& cells = box->Popup().Cells();
    // Four lines from the alert, then the message cell and the action cell.
    ASSERT_EQ(cells.size(), 6u);
    EXPECT_EQ(cells[4].Text, "Call the desk");
    EXPECT_EQ(cells[5].Text, "Left btn - Go");
    EXPECT_GE(cells[5].Rect.right - cells[5].Rect.left, 75); // wider only when the font needs it
    EXPECT_LT(cells[5].Rect.bottom, box->Popup().height());
    EXPECT_EQ(box->Popup().width(), 250);

    // The same card again keeps the window; another card rebuilds it without the action row text.
    QWidget* before = &box->Popup();
    box->Popup().ShowFor(0);
    EXPECT_EQ(&box->Popup(), before);
    box->Popup().ShowFor(1);
    EXPECT_EQ(box->Popup().ShownIndex(), 1);
    EXPECT_TRUE(box->Popup().Cells().back().Text.isEmpty());
    // Index -1 stands for no card: it hides the pop-up and resets the shown index.
    box->Popup().ShowFor(-1);
    EXPECT_FALSE(box->Popup().isVisible());
    EXPECT_EQ(box->Popup().ShownIndex(), -1);
}

TEST_F(AlertBoxWindow, ToggleCollapsesAndReopensOneRow)
{
    const int unit = box->CardUnit();
    // The bottom edge is the fixed point of both toggles. With the bottom at 200, the collapsed
    // box is 1 pixel high at y 199, and reopening moves y back up to 200 minus the unit.
    const int bottom = box->y() + box->height();
    EXPECT_TRUE(box->IsBoxVisible());
    EXPECT_EQ(box->WholeCardHeight(), unit);
    box->Toggle();
    EXPECT_FALSE(box->IsBoxVisible());
    EXPECT_EQ(box->height(), 1);
    EXPECT_EQ(box->y() + box->height(), bottom);
    box->Toggle();
    EXPECT_TRUE(box->IsBoxVisible());
    EXPECT_EQ(box->height(), unit);
    EXPECT_EQ(box->y() + box->height(), bottom);
}

} // namespace
