#pragma once
// What a user's hands do, and nothing else: every action of the tour reaches the program as input
// the X server delivers (XTest: pointer moves, button presses and releases, key presses), at the
// screen position where the widget is drawn, with the event loop running in between. Nothing here
// calls a widget's method to act or sends an event to a widget; widgets are only read (where they
// are, what they show) to know where to point.
//
// The screen is a private Xvfb server with the openbox window manager, started once per process
// on a free display number and stopped when the process ends.
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QComboBox;
class QMenu;
class QMenuBar;
class QTabBar;
class QWidget;

namespace tour {

// Starts Xvfb (width x height) and openbox on a free display and points DISPLAY at it; false with the
// reason when either does not come up. Idempotent.
bool StartScreen(int width, int height, QString& error);
// Stops the window manager and the server (also done at exit).
void StopScreen();

namespace hands {

// True while the hands walk a menu or a combo's list: those popups are theirs, not windows for the
// tour's watcher to handle. A tour step that looks through menus holds a NavigatingScope.
bool Navigating();
struct NavigatingScope {
    NavigatingScope();
    ~NavigatingScope();
    NavigatingScope(const NavigatingScope&) = delete;
    NavigatingScope& operator=(const NavigatingScope&) = delete;
};

// With VORNA_TOUR_TRACE set, prints what the hands do and what the tour sees, with the time.
void Trace(const QString& what);

// Runs the event loop for at least `ms`, after the X server has delivered what was sent.
void Settle(int ms = 30);
// Runs the event loop until `done` holds or `ms` pass, but never less than `kLeastWait`; the last
// answer counts. A wait that runs out prints where it was made, so a failure's log shows which
// step waited in vain (and a tour that got slow shows where its time went).
// (The builtins, not std::source_location: the sanitized build's clang lacks what libstdc++'s needs.)
bool SettleUntil(const std::function<bool()>& done, int ms = 5000, const char* file = __builtin_FILE(),
                 int line = __builtin_LINE());
// On a busy two-core machine under the sanitizers, one step a user waits for (a dialog closing, a
// reply shown) can take several seconds. A wait ends as soon as its outcome shows, so a generous
// least deadline costs nothing when the program works and keeps a slow moment from failing a case.
inline constexpr int kLeastWait = 15000;

// The pointer goes to a point of the screen / of a widget (its centre when `at` is null).
void MoveTo(const QPoint& global);
QPoint GlobalPoint(QWidget* w, const QPoint& at = QPoint(-1, -1));

// Button presses at a point of a widget (its centre by default; with no widget, `at` is a point of
// the screen).
void Click(QWidget* w, const QPoint& at = QPoint(-1, -1), Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void DoubleClick(QWidget* w, const QPoint& at = QPoint(-1, -1));
void ClickAt(const QPoint& global, Qt::MouseButton button = Qt::LeftButton);
// A right press and release: on X11 the context menu is asked for on the press.
void RightClick(QWidget* w, const QPoint& at = QPoint(-1, -1));
void Press(const QPoint& global, Qt::MouseButton button = Qt::LeftButton);
void Release(Qt::MouseButton button = Qt::LeftButton);
// A drag with the left button from one point to another, in steps, as a hand moves.
void Drag(QWidget* from, const QPoint& fromAt, QWidget* to, const QPoint& toAt);

// A key (Qt::Key) with modifiers, pressed and released in whatever window has the keyboard.
void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Types the text key by key (Latin-1 letters, digits, punctuation).
void Type(const QString& text);

// Makes the top-level window of `w` the active one, as a user does: a click on its title bar.
bool Activate(QWidget* w);

// ---- Menus
// The menu of the menu bar whose title (without '&') is `title` opens by a click on it; the popup.
QMenu* OpenMenuBarMenu(QMenuBar* bar, const QString& title);
// The popup menu that is open now (the innermost), or null.
QMenu* OpenPopup();
// Chooses the item of the open popup `menu` by a click (sub-menus on the way are opened by a click
// on their item). False, with every menu closed, when the item is not there or is disabled.
bool ChooseInPopup(QMenu* menu, QAction* item);
// As above, the item named by its text (without '&' and accelerator text).
bool ChooseInPopup(QMenu* menu, const QString& text);
// Closes every open popup with Escape.
void CloseMenus();
// The item's text without '&' and without its accelerator text.
QString PlainText(const QAction* action);

// ---- Other controls
// Opens the combo's list by a click and clicks the entry whose text is `text` (the first that starts
// with it when none is equal); false when the list has no such entry (the list is closed again).
bool ChooseInCombo(QComboBox* combo, const QString& text);
// Clicks the tab's label; when it is scrolled out of the bar the bar's arrows are clicked until it
// shows. True when it became current.
bool ClickTabLabel(QTabBar* bar, int index);
// Clicks into an edit field, selects what it holds (Ctrl+A), types the text; with tabOut Tab follows.
void TypeIntoField(QWidget* field, const QString& text, bool tabOut = false);

// ---- Reading the screen back
// Where the window manager's frame of the top-level window of `w` lies on the screen, title bar
// and border included, as the X server has it (the window's ancestor just below the root); an
// empty rectangle when the window is not mapped.
QRect FrameOnScreen(QWidget* w);

} // namespace hands
} // namespace tour
