// The Alert Log tab over an environment without a server: rows newest first, the note on one line,
// bold alerts with an action, marks by right press, and the box's "&Remove selected".
#include "AlertBox.h"
#include "AlertFiring.h"
#include "AlertLogWnd.h"
#include "AlertsDataEnv.h"
#include "DSConnectionManager.h"
#include "ResourceLibrary.h"
#include "SchemeWrapper.h"
#include "Wait.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <memory>

#include <gtest/gtest.h>

namespace {

// Feeds hand-made alerts through FireAlert into an environment and checks what a log window over
// it shows and stores. The fixture builds connection manager, environment and window in that
// order; a test fires alerts, pumps the event loop until the list has the expected row count, then
// reads. Cell texts come through the window's model under the data lock, while marks are read
// straight from env.LogAlerts under that list's own lock. Records stand oldest first and rows
// newest first, so with n records row r is record n - 1 - r.
CAlertItem Fired(const QString& title, std::int32_t option)
{
    CAlertItem a;
    a.Type = CAlertItem::PriceLevel;
    a.Title = title;
    a.ImageId = 1171;
    a.PriceKind = 1;
    a.Rising = 1;
    a.Option = option;
    a.Message = title + QStringLiteral(" reached the level");
    a.Price = QStringLiteral("150.25000");
    a.Currency = QStringLiteral("RUB");
    a.Quantity = QStringLiteral("10");
    a.MessageText = QStringLiteral("first\r\nsecond\nthird");
    return a;
}

// Runs the event loop before each look at the condition, because the list gets its rows while
// events are handled; without that the wait could never see a change. Callers assert the result,
// since reading rows that have not arrived would only give misleading failures.
bool Pump(const std::function<bool()>& pred)
{
    return vornatest::WaitUntil([&] {
        QCoreApplication::processEvents();
        return pred();
    });
}

class AlertLogWindow : public ::testing::Test {
protected:
    AlertLogWindow() : scheme(manager), env(nullptr, manager, scheme)
    {
        // Kinds count from one, so the second name belongs to CAlertItem::PriceLevel and is the
        // "Level" that column 7 shows for the alerts made by Fired.
        env.SetTypeNames({{QStringLiteral("Change"), {}}, {QStringLiteral("Level"), {}}});
        wnd = std::make_unique<CAlertLogWnd>(&env);
        wnd->resize(900, 200);
        wnd->Create();
        wnd->show();
    }
    ~AlertLogWindow() override { wnd.reset(); }

    QString Cell(int row, int column)
    {
        DSLockGuard lock(manager, "test");
        if (!wnd->Model().SelectRow(row)) return QStringLiteral("<none>");
        QString t;
        wnd->Model().GetCellText(column, t, nullptr);
        return t;
    }
    // The vertical middle of a row in list coordinates: with rows 20 px high, row 1 gives 20 + 10
    // = 30. A row number past the last one gives a point below the rows, which the menu test uses.
    QPoint RowPoint(int row) { return QPoint(200, row * wnd->List()->GetRowHeight() + wnd->List()->GetRowHeight() / 2); }

    // The order of these members matters: scheme and env are built on manager, and the window
    // points at env, so each must be declared after what it uses and is destroyed before it.
    DSConnectionManager manager{nullptr};
    SchemeWrapper scheme;
    CAlertsDataEnv env;
    std::unique_ptr<CAlertLogWnd> wnd;
};

TEST_F(AlertLogWindow, NewestFirstNoteOnOneLineAndBoldWithAnAction)
{
    FireAlert(env, Fired(QStringLiteral("A"), 0));
    FireAlert(env, Fired(QStringLiteral("B"), 1));
    FireAlert(env, Fired(QStringLiteral("C"), 0));
    ASSERT_TRUE(Pump([&] { return wnd->List()->GetRowCount() == 3; }));
    EXPECT_EQ(Cell(0, 2), QStringLiteral("C reached the level"));
    EXPECT_EQ(Cell(1, 2), QStringLiteral("B reached the level"));
    EXPECT_EQ(Cell(2, 2), QStringLiteral("A reached the level"));
    // Each line-break character becomes one space, so "\r\n" leaves two spaces after "first" and
    // the lone "\n" leaves one after "second".
    EXPECT_EQ(Cell(0, 8), QStringLiteral("first  second third"));
    EXPECT_EQ(Cell(0, 7), QStringLiteral("Level"));
    EXPECT_EQ(Cell(0, 4), QStringLiteral("150.25000"));
    EXPECT_EQ(Cell(0, 1), QString());
    {
        DSLockGuard lock(manager, "test");
        // IsCellEmphasized takes only a column and speaks of the selected row. Row 1 is B, the one
        // alert fired with Option 1, and only its column 2 is expected bold, not its neighbour.
        ASSERT_TRUE(wnd->Model().SelectRow(1));
        EXPECT_TRUE(wnd->Model().IsCellEmphasized(2));
        EXPECT_FALSE(wnd->Model().IsCellEmphasized(3));
        ASSERT_TRUE(wnd->Model().SelectRow(0));
        EXPECT_FALSE(wnd->Model().IsCellEmphasized(2));
        EXPECT_EQ(wnd->Model().FindPrefix(QStringLiteral("C"), 0), -1); // typing selects nothing
    }
    EXPECT_EQ(wnd->GetTitle(), QStringLiteral("Alert Log"));
    EXPECT_EQ(wnd->GetCommandId(), 1195);
    EXPECT_EQ(wnd->GetSettingsKey(), QStringLiteral("CAlertLogWnd"));
    const QString dir = QDir(QStringLiteral(VORNA_SOURCE_DIR)).filePath(QStringLiteral("build/alerts-shots"));
    QDir().mkpath(dir);
    wnd->grab().save(dir + QStringLiteral("/alert-log.png"));
}

// The moment is written with its seconds; the column's starting width shows it whole.
TEST_F(AlertLogWindow, TheMomentShowsWholeWithItsSecondsAtTheStartingWidth)
{
    FireAlert(env, Fired(QStringLiteral("A"), 0));
    ASSERT_TRUE(Pump([&] { return wnd->List()->GetRowCount() == 1; }));
    EXPECT_EQ(Cell(0, 0).size(), 17) << Cell(0, 0).toStdString(); // dd/mm/yy hh:mm:ss
    for (const CutListCell& c : wnd->List()->FindCutCells())
        EXPECT_NE(c.caption, QStringLiteral("Moment"))
            << c.text.toStdString() << " needs " << c.textWidth << " px in " << c.room << " px";
}

TEST_F(AlertLogWindow, RightPressMarksShiftMarksAllAndRemoveSelectedEmptiesEveryLog)
{
    // A second window over the same environment: marks and removal act on the shared records, so
    // both lists have to follow. Being a local, it is gone before the fixture destroys env.
    CAlertLogWnd second(&env);
    for (const char* t : {"A", "B", "C"}) FireAlert(env, Fired(QString::fromLatin1(t), 0));
    ASSERT_TRUE(Pump([&] { return wnd->List()->GetRowCount() == 3 && second.List()->GetRowCount() == 3; }));
    QWidget* list = wnd->List();
    QTest::mouseClick(list, Qt::RightButton, Qt::NoModifier, RowPoint(1));
    {
        AlertsEnvLock lock(env.LogAlerts);
        EXPECT_EQ(env.LogAlerts.records[1].Selected, 1); // row 1 is entry 1 of 3
        EXPECT_EQ(env.LogAlerts.records[0].Selected, 0);
    }
    // Shift on a marked row unmarks every row; on an unmarked row marks every row.
    QTest::mouseClick(list, Qt::RightButton, Qt::ShiftModifier, RowPoint(1));
    {
        AlertsEnvLock lock(env.LogAlerts);
        for (const CAlertItem& a : env.LogAlerts.records) EXPECT_EQ(a.Selected, 0);
    }
    QTest::mouseClick(list, Qt::RightButton, Qt::ShiftModifier, RowPoint(0));
    {
        AlertsEnvLock lock(env.LogAlerts);
        for (const CAlertItem& a : env.LogAlerts.records) EXPECT_EQ(a.Selected, 1);
    }
    // Every row is marked at this point, so a plain right press takes the mark off row 2, which is
    // record 0, "A". The removal then drops B and C and leaves A alone in both windows.
    QTest::mouseClick(list, Qt::RightButton, Qt::NoModifier, RowPoint(2));
    RemoveSelectedAlerts(env);
    ASSERT_TRUE(Pump([&] { return wnd->List()->GetRowCount() == 1 && second.List()->GetRowCount() == 1; }));
    EXPECT_EQ(Cell(0, 2), QStringLiteral("A reached the level"));
}

// A right press as the window system delivers it (on X11 the menu event follows the press at once):
// on a row it marks the row and no menu opens; below the rows the list's own menu still does.
TEST_F(AlertLogWindow, ARightPressOnARowMarksItWithoutTheListMenu)
{
    ASSERT_TRUE(LoadResourceFile(QStringLiteral(VORNA_RESOURCE_FILE)));
    // Used as a scope guard: the deleter ignores its argument, and &env merely serves as a
    // non-null pointer, without which the deleter would not run. The library is thus freed also
    // when an ASSERT leaves the test early.
    const std::unique_ptr<void, void (*)(void*)> freed(&env, [](void*) { FreeResourceLibrary(); });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd.get()));
    for (const char* t : {"A", "B"}) FireAlert(env, Fired(QString::fromLatin1(t), 0));
    ASSERT_TRUE(Pump([&] { return wnd->List()->GetRowCount() == 2; }));
    QWidget* list = wnd->List();
    // Records the menu that opens (and closes it: it runs modally) for one right press.
    auto press = [&](QPoint inList) {
        auto shown = std::make_shared<QStringList>(); // the check may run after this press
        // A menu runs its own event loop inside the press, so the zero timer is what looks at it
        // and closes it; otherwise the press would not return. With no popup open the list stays
        // empty.
        QTimer::singleShot(0, [shown] {
            if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : m->actions())
                    if (!a->isSeparator()) *shown << a->text();
                m->close();
            }
        });
        // The press goes to the window handle and not to the list widget, so the point has to be
        // in window coordinates.
        const QPoint at = list->mapTo(wnd.get(), inList);
        QTest::mousePress(wnd->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
        QTest::mouseRelease(wnd->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
        // When no menu opened, no inner loop has run the timer for certain, so it gets its turn
        // here before the result is read.
        QCoreApplication::processEvents();
        return *shown;
    };
    EXPECT_EQ(press(RowPoint(0)), QStringList());
    {
        AlertsEnvLock lock(env.LogAlerts);
        EXPECT_EQ(env.LogAlerts.records[1].Selected, 1); // row 0 is the newest
        EXPECT_EQ(env.LogAlerts.records[0].Selected, 0);
    }
    const QStringList below = press(RowPoint(3)); // no row there
    EXPECT_TRUE(below.contains(QStringLiteral("&Copy"))) << below.join(u',').toStdString();
    {
        AlertsEnvLock lock(env.LogAlerts);
        EXPECT_EQ(env.LogAlerts.records[1].Selected, 1);
        EXPECT_EQ(env.LogAlerts.records[0].Selected, 0);
    }
}

TEST_F(AlertLogWindow, DetachedWhenTheEnvironmentGoes)
{
    // This test destroys an environment under a living window, so it makes its own; the fixture's
    // must outlast wnd. The scheme is declared first because env2 refers to it.
    auto scheme2 = std::make_unique<SchemeWrapper>(manager);
    auto env2 = std::make_unique<CAlertsDataEnv>(nullptr, manager, *scheme2);
    CAlertLogWnd log(env2.get());
    FireAlert(*env2, Fired(QStringLiteral("A"), 0));
    env2.reset();
    EXPECT_EQ(log.Model().Env(), nullptr);
    EXPECT_EQ(log.Model().GetRowCount(), 0);
    // Whatever the firing left in the event queue is delivered now, with the environment already
    // gone and the window still alive.
    QCoreApplication::processEvents();
}

} // namespace
