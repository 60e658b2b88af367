#pragma once
// The tour of the assembled program: the simulator with the demo data as a process of its own on a
// free loopback port, a working folder like the program's own (QelGUI.ini pointing at that port,
// the resource library, USER.ini), an offscreen screen of 1600x1000, and the program itself as
// app/VornaProgram assembles it, logged in through its real login dialog.
//
// Every window the tour opens is checked where a user would look (placement, rows, cut numbers) and
// drawn to <build>/tour/<caption>.png. Modal dialogs, boxes and pop-up menus are handled by a
// watcher that runs inside their own event loops, so a dialog never blocks the tour: one left open
// is closed by force and fails the test.
#include "Application.h"
#include "FeWindow.h"
#include "KnownFaults.h"
#include "QStringPrinter.h"

#include <gtest/gtest.h>

class CAlertsManagerDlg;
class CStockOrderDlg;
class ListHeaderWnd;
class QDialog;
class QListWidget;

#include <QPointer>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class CMainFrame;
class FeApplication;
class QWidget;
class CFEListWnd;
class CAggsWnd;

namespace vorna::detail {
class TabStrip;
}

namespace tour {

inline constexpr int kScreenWidth = 1600;
inline constexpr int kScreenHeight = 1000;

// The demo administrator (sim/data/users.txt).
inline const QString kDemoName1 = QStringLiteral("ROOT");
inline const QString kDemoName3 = QStringLiteral("ADMIN");
inline const QString kDemoPassword = QStringLiteral("admin1");

// vorna-sim as a process: the demo data, a free loopback port.
class SimulatorProcess {
public:
    ~SimulatorProcess();
    // Starts it with the extra arguments; false (with the reason) when it does not listen in time.
    bool Start(const QStringList& extra, QString& error);
    // Starts it again, after Stop, on the endpoint it had (as the trading system comes back).
    bool Restart(QString& error);
    void Stop();
    // What it has written to its log (standard error) so far, every run of it.
    QString Log();
    // "tcp://127.0.0.1:<port>".
    const QString& Endpoint() const { return endpoint_; }
    bool Running() const;
    // Whether the simulator offers the option (its usage text names it).
    static bool HasOption(const QString& option);

private:
    bool StartListening(const QString& listen, const QStringList& extra, QString& error);

    QProcess process_;
    QString endpoint_;
    QStringList extra_;
    QByteArray log_;
};

// A command item of the menu bar as the menu showed it when a user opened it.
struct MenuEntry {
    unsigned id = 0;
    QString path;     // "View > Currency > USD Mode\tF5": the menus' titles and the item's text
    bool enabled = false;
    bool checked = false;
};

// What one opened window showed.
struct Seen {
    QString caption;
    QString picture; // the PNG written
    bool topLevel = false;
    bool modal = false;
};

// What a user saw at a login dialog: its title, its two message lines, whether OK could be
// pressed, and the status line meanwhile.
struct LoginSeen {
    bool answered = false;
    QString title, first, second, status;
    bool okEnabled = true;
};

// How a window the watcher finds is handled after its checks and picture (default: closed).
using WindowHandler = std::function<void(QWidget* window)>;

class TourTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the simulator (extra arguments), writes the working folder and makes the application.
    void StartSimulator(const QStringList& extra = {});
    // Runs the program's start-up; the login dialog is answered by a user who types the demo
    // password (cancel: presses Cancel instead). True when the main window is up. After
    // ExitProgram it starts the program again, as a user does, on the profile the first run left.
    bool StartProgram(bool cancelLogin = false, const QStringList& arguments = {});
    // The program's own exit: File > Exit, the exit question answered with OK; then ExitInstance.
    void ExitProgram();
    // A handler that answers the exit question with its OK button (`asked` set when it showed).
    static WindowHandler AnswerExitWithOk(bool& asked);

    // ---- The login dialogs the program opens after its start ----
    // The status line's connection pane ("ON LINE", "NOT CONNECTED", ...).
    QString ConnectionText() const;
    bool OnLine() const { return ConnectionText().contains(QStringLiteral("ON LINE")); }
    // A user at the login dialog: reads it (its picture under "Login - <title>" with `picture`),
    // types the demo password and presses OK. Any other window fails the test and is closed.
    WindowHandler AnswerLogin(LoginSeen& seen, bool picture = false);
    // A user at "Reconnecting...": waits (bounded) until its second line contains `awaited`, reads
    // it, takes its picture under `picture` and presses Cancel. Other windows are closed.
    WindowHandler CancelLogin(LoginSeen& seen, const QString& awaited, const QString& picture);
    // Chooses the File menu's command (Connect, Relogin) and answers the login dialog it opens.
    LoginSeen LogInFromMenu(unsigned command, bool picture = false);

    CMainFrame* Frame() const;
    CAdminApp* App() const { return app_.get(); }
    vorna::detail::TabStrip* UpperStrip() const;
    vorna::detail::TabStrip* LowerStrip() const;

    // ---- What a user does ----
    // Clicks the label of tab `index` of the strip; true when it became current.
    bool ClickTab(vorna::detail::TabStrip* strip, int index);
    // Opens the tab of that title (blanks around it aside) by its label; its page.
    QWidget* OpenTab(vorna::detail::TabStrip* strip, const QString& title);
    // Selects all of a page's edit field and types the text, as a user does; with tabOut the focus
    // then leaves the field, as the Tab key takes it.
    static void TypeInto(QWidget* page, int id, const QString& text, bool tabOut = false);
    // Clicks the row of a list box, as a user selects it; fails when it does not become current.
    static void ClickRow(QListWidget* list, int row);
    // Clicks a dialog's OK button (a failure, and the dialog closed as a user closes it, without one).
    static void ClickOk(QDialog* dlg);
    // A right click on the list header's captions opens its column menu; the column `name` is
    // chosen there (shown when hidden, hidden when shown).
    void ToggleColumn(ListHeaderWnd* header, const QString& name);
    // Opens the Buy Order tab and types the instrument into its Issue box once the box lists it
    // (the focus then goes on with Tab); the page, or null with a failure.
    CStockOrderDlg* OpenBuyOrderFor(const QString& issue);
    // Clicks the label of the lower tab of that title, watching what opens; its page (null, with a
    // failure, when the strip has no such tab).
    QWidget* OpenLowerTab(const QString& title);
    // The same for the order page of the tab `tab` ("Buy Order", "Sell Order"); waits until the
    // page has taken the instrument.
    CStockOrderDlg* OpenOrderPageFor(const QString& tab, const QString& issue);
    // A point of the page where no control lies: its own context menu opens there.
    static QPoint EmptyPlaceOf(QWidget* page);
    // Opens the Alerts Manager as a user does (a right click on the alert box, "Alerts Manager...")
    // and lets `drive` work in it; its picture is taken under `picture`, then OK. False (with the
    // failure reported) when it could not be opened.
    bool InAlertsManager(const std::function<void(CAlertsManagerDlg&)>& drive, const QString& picture);
    // Chooses a menu item of the main window's menu bar the way a user does (the menu opens, its
    // update handlers run, the item is triggered); the watcher handles what opens.
    bool ChooseMenuCommand(unsigned id);
    // Opens every menu of the menu bar and every sub-menu with clicks, as a user looks through them,
    // and reads their command items; every menu is closed again. With `only`, just that menu.
    std::vector<MenuEntry> ReadMenuBar(const QString& only = {});
    // The item as the menu shows it when a user opens it (id 0 when no menu holds it).
    MenuEntry ReadMenuItem(unsigned id);
    // Presses a key (with modifiers) in the main window.
    void PressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // A right click at a point of `w`, as a user gives it with the main window active: the button
    // goes down and up, then the context menu is asked for there. Run it inside WhileWatching.
    void RightClickAt(QWidget* w, const QPoint& at);
    // A right click at a point of `w` and `item` chosen in the context menu that opens, as a user
    // does; false when no menu opened or it does not offer the item (the menu is closed then).
    bool ChooseInContextMenu(QWidget* w, const QPoint& at, const QString& item);
    // Opens the Aggregated Orders tab and shows the instrument in its first cell, chosen in the
    // cell's box (when the box does not offer it, a known fault, dropped from the Market Minder when
    // that lists it); the cell once its ladder has asks (null, with a failure, when it has none).
    CAggsWnd* OpenAggregatedLadder(const QString& issue);
    // The user's profile keeps these instruments in the Market Minder's first list, as an earlier
    // session left them. Call after StartSimulator, before StartProgram.
    void KeepInMinder(const QStringList& names);
    // Drags the instrument's row of the Market Minder's list on show onto a point of `target`, as a
    // user drops it; false (no failure) when the minder does not list it.
    bool DragFromMinder(const QString& name, QWidget* target, const QPoint& at);

    // A handler for a right click's menu: its item `id` is chosen (`offered` tells whether it was
    // there and enabled), and what the item opens goes to `next`, also while the choice is still
    // being made (some menus run their command inside the click).
    WindowHandler ChooseFromMenuThen(unsigned id, bool& offered, WindowHandler next);

    // Runs an action; every top-level window that shows while it runs (or within settleMs after)
    // is checked, drawn and handed to `handler` (closed when none). Returns what was seen. With
    // `until`, the watch also goes on until it holds (at most 20 s): for a window the action must
    // open, which on a busy machine may show well after settleMs.
    std::vector<Seen> WhileWatching(const std::function<void()>& action, const WindowHandler& handler = {},
                                    int settleMs = 300, const std::function<bool()>& until = {});

    // ---- What a user checks ----
    // A child of the main window (not a window of its own), shown, inside the screen.
    void ExpectInsideMainWindow(QWidget* w, const QString& what);
    // The lists of `w` that have rows: the first row has text in its columns (columns empty in
    // every row are reported), and no number is cut. Waits (bounded) for rows when
    // `expectRows`; returns the number of rows of the first list.
    int CheckLists(QWidget* w, const QString& what, bool expectRows);
    // Draws the widget to <build>/tour/<caption>.png; returns the path.
    QString Picture(QWidget* w, const QString& caption);

    // A check whose failure may be a known fault (KnownFaults.h): a known one is reported, any other
    // fails the test.
    void Check(bool ok, const QString& where, FaultKind kind, const std::string& message);
    // The main window lies inside the screen.
    void ExpectMainWindowOnScreen();

    // The program is alive: its main window answers a command query and paints.
    void ExpectAlive(const QString& when);

    // The folder the program runs in.
    QString WorkPath() const;
    // A first start of the demo: its first profile (config/demo-profile.ini) in place of USER.ini.
    // Call before StartProgram; false (with a failure) when it cannot be copied.
    bool UseDemoProfile();
    SimulatorProcess& Simulator() { return sim_; }

    // The seen windows of the whole test (captions).
    std::vector<Seen> seen;

private:
    void HandleTopLevel(QWidget* w, const WindowHandler& handler, std::vector<Seen>& out);

    std::unique_ptr<QTemporaryDir> work_;
    QString previousDir_;
    SimulatorProcess sim_;
    std::unique_ptr<CAdminApp> app_;
    bool exited_ = false;
};

// "Quote Retrieval" -> "Quote_Retrieval": letters, digits, '-', '_' and blanks made '_'.
QString SanitiseCaption(const QString& caption);

// The folder the pictures go to (<build>/tour).
QString PictureFolder();

// The Qt application of the process, made once on the tour's X server.
FeApplication& TourApplication();
// The size of the X server's screen (1600x1000 unless set before the first test of the process).
void SetScreenSize(const QSize& size);
QRect ScreenRect();

// Closes a window as a user does: a box by its safe button, a dialog or menu by Escape, another
// window by the window manager's Alt+F4. One that stays up fails the test.
void CloseLikeAUser(QWidget* w);

// The messaging session is opened once per process (as in the program); ctest runs each case in a
// process of its own. A second start in one process is skipped.
bool FirstStartInProcess();

// Copies the demo data of the source tree into a new temporary folder `dir` (a case that changes
// the demo for its simulator); returns the folder, empty with a failure when it could not.
QString CopyDemoData(std::unique_ptr<QTemporaryDir>& dir);

// The data folder the next simulator starts with (empty: the demo data of the source tree).
void SetSimulatorDataFolder(const QString& folder);
QString SimulatorDataFolder();

// The rows of a demo table (<data folder>/tables/<table>.tsv, the demo of the source tree unless
// another folder is set) as column -> text, in the file's order; checks compute what they expect
// from these instead of counting the demo by hand.
std::vector<std::map<QString, QString>> DemoTableRows(const QString& table);

// Commands that only send (every table asked again): their answer comes later, so the tour sees
// no window and no change for them.
bool CommandOnlySends(unsigned id);

// Answers the print dialog as a user who prints to a file: the page goes to `pdf` as a PDF and
// `seen` is set; any other window that opens is closed.
std::function<void(QWidget*)> PrintToPdfFile(const QString& pdf, bool& seen);

} // namespace tour
