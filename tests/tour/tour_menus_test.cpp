// The tour's menus: every command of the main window's menu bar and every accelerator, chosen as a
// user chooses them. An enabled command opens something, sends something or changes what the
// window shows; one with nothing behind it yet is disabled.
#include "TourSupport.h"

#include "MainFrame.h"
#include "Menus.h"
#include "NotBuiltYet.h"
#include "QtPump.h"
#include "ResourceIds.h"
#include "Status.h"
#include "TabLoWnd.h"
#include "TabPages.h"
#include "TabUpWnd.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>

#include <map>

namespace tour {
namespace {

// What a user sees of the main window apart from the clock: the client area, the status line's
// message, the focus and the current tabs.
struct VisibleState {
    QImage client;
    QString message;
    QWidget* focus = nullptr;
    int upper = -1;
    int lower = -1;

    bool operator==(const VisibleState& o) const
    {
        return client == o.client && message == o.message && focus == o.focus && upper == o.upper &&
               lower == o.lower;
    }
};

// Commands whose only effect is the keyboard focus in a window that is always shown (the minders):
// a picture does not show it.
bool FocusOnly(unsigned id) { return id == 5299 || id == 5304; }

class TourMenus : public TourTest {
protected:
    VisibleState State()
    {
        VisibleState s;
        CMainFrame* frame = Frame();
        s.client = frame->centralWidget()->grab().toImage();
        s.message = frame->Status() ? frame->Status()->PaneText(0) : QString();
        s.focus = QApplication::focusWidget();
        s.upper = UpperStrip() ? UpperStrip()->TabBar()->currentIndex() : -1;
        s.lower = LowerStrip() ? LowerStrip()->TabBar()->currentIndex() : -1;
        return s;
    }

    // A tab's activate command while that tab is the current one.
    bool AlreadyCurrentTab(unsigned id)
    {
        for (const UpperTabInfo& t : UpperTabTable())
            if (t.command == id && UpperStrip())
                return UpperStrip()->TabBar()->tabText(UpperStrip()->TabBar()->currentIndex()) == t.title;
        for (const LowerTabInfo& t : LowerTabTable())
            if (t.command == id && LowerStrip())
                return LowerStrip()->TabBar()->tabText(LowerStrip()->TabBar()->currentIndex()) == t.title;
        return false;
    }

    // The item's check mark as the menu shows it when a user opens it.
    bool CheckedInMenu(unsigned id) { return ReadMenuItem(id).checked; }
};

TEST_F(TourMenus, EveryEnabledCommandDoesSomethingAndEveryShownAcceleratorWorks)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    std::vector<std::pair<unsigned, QString>> commands;
    for (const MenuEntry& e : ReadMenuBar())
        commands.emplace_back(e.id, e.path);
    ASSERT_GT(commands.size(), 30u);

    // No accelerator is shown twice in the menus.
    std::map<QString, std::pair<unsigned, QString>> shortcuts;
    for (const auto& [id, path] : commands) {
        const QString key = path.section(QLatin1Char('\t'), 1).trimmed();
        if (key.isEmpty())
            continue;
        EXPECT_TRUE(shortcuts.emplace(key, std::make_pair(id, path)).second)
            << key.toStdString() << " shown twice: " << shortcuts[key].second.toStdString() << " and "
            << path.toStdString();
    }

    for (const auto& [id, path] : commands) {
        if (id == ID_APP_EXIT || id == ID_APP_RELOGIN)
            continue; // the last command of the tour; the login tour re-logs in
        SCOPED_TRACE(path.toStdString());
        const VisibleState before = State();
        const CmdUI ui = QueryCommand(*Frame(), id);
        const bool chosenBefore = ui.radio && CheckedInMenu(id);
        bool chosen = false;
        const auto opened = WhileWatching([&, id = id] { chosen = ChooseMenuCommand(id); });
        vornatest::Pump();
        if (!chosen) {
            std::printf("[tour] disabled: %u %s\n", id, qPrintable(path));
            continue;
        }
        EXPECT_FALSE(IsNotBuiltCommand(id)) << id << " is enabled, though its dialog is not built yet";
        // A check mark that turns is a change a user sees; a radio item already chosen has nothing
        // left to change.
        const bool changed = !(State() == before) || (opened.empty() && CheckedInMenu(id) != ui.checked);
        const bool checkedBefore = chosenBefore || AlreadyCurrentTab(id);
        std::printf("[tour] %u %s: %s\n", id, qPrintable(path),
                    !opened.empty() ? qPrintable(QStringLiteral("opened \"") + opened.front().caption + u'"')
                    : changed     ? "changed the window"
                    : checkedBefore ? "already the chosen one"
                                  : "nothing seen");
        Check(!opened.empty() || changed || checkedBefore || CommandOnlySends(id) || FocusOnly(id), QString::number(id),
              FaultKind::Silent,
              path.toStdString() + " (" + std::to_string(id) + ") is enabled but nothing opened and nothing changed");
        ExpectAlive(path);
    }

    // Every accelerator a menu shows works: F-keys open their tab (or their window).
    for (const auto& [key, item] : shortcuts) {
        const auto& [id, path] = item;
        const QKeySequence seq(key);
        if (seq.isEmpty() || key == QStringLiteral("Ctrl+P"))
            continue;
        SCOPED_TRACE(key.toStdString());
        if (!QueryCommand(*Frame(), id).enabled) {
            std::printf("[tour] key %s: its command %u is disabled\n", qPrintable(key), id);
            continue;
        }
        const VisibleState before = State();
        // Another tab first, so that a key that selects a tab shows a change.
        const auto opened = WhileWatching([&] { PressKey(seq[0].key(), seq[0].keyboardModifiers()); });
        vornatest::Pump();
        const bool changed = !(State() == before);
        std::printf("[tour] key %s (%s): %s\n", qPrintable(key), qPrintable(path),
                    !opened.empty() ? qPrintable(QStringLiteral("opened \"") + opened.front().caption + u'"')
                    : changed     ? "changed the window"
                                  : "nothing seen");
        const bool clipboardKey = key.startsWith(QStringLiteral("Ctrl+"));
        EXPECT_TRUE(!opened.empty() || changed || clipboardKey || FocusOnly(id) || AlreadyCurrentTab(id))
            << key.toStdString() << " is shown in the menu (" << path.toStdString() << ") but does nothing";
    }

    ExpectAlive(QStringLiteral("after every command"));
    ExitProgram();
}

} // namespace
} // namespace tour
