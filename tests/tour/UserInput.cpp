/*
 * Drives the program with real input: it starts a private Xvfb server and an openbox window
 * manager as child processes and sends mouse and key events through XTEST on an X connection
 * separate from Qt's. StartScreen must succeed first; it leaves the server's name in DISPLAY,
 * where a Qt application created later picks it up. The functions in hands turn widgets into
 * screen points, send the events and then run Qt's event loop until the program has answered.
 * Shared state is one Screen record and a count of running popup walks, which the tour's window
 * watcher can ask for. Menu, combo and tab helpers are built from the same clicks and keys and
 * check the resulting widget state.
 */
#include "UserInput.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <QWindow>
#include <qguiapplication_platform.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// X's headers last: they define macros (None, Bool, Status, KeyPress) that clash with Qt's names.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace tour {

namespace {

// A pid of 0 or a null display means that part is not running; the start and stop functions rely
// on this to see what there is to do.
struct Screen {
    pid_t server = 0;
    pid_t windowManager = 0;
    Display* display = nullptr; // the tour's own connection, through which the input goes
    std::string name;           // ":N"
};

// The one instance behind every function here, built on first use.
Screen& TheScreen()
{
    static Screen s;
    return s;
}

// Starts a program that dies with the test process (a killed test leaves no server behind).
pid_t Spawn(const std::vector<std::string>& argv, int keepFd = -1)
{
    // Read before the fork, so the child can tell whether this process is still its parent.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died between fork and prctl, its death signal will never come; the changed
    // parent pid shows that, and the child ends itself.
    if (::getppid() != parent)
        ::_exit(127);
    const int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 0);
    ::dup2(devnull, 1);
    // With the variable set, the children's error output stays visible, which helps when a server
    // does not come up.
    if (!std::getenv("VORNA_TOUR_X_LOG"))
        ::dup2(devnull, 2);
    // Inherited descriptors would keep pipes and X connections of the test open in the child. Only
    // keepFd survives: Xvfb needs the pipe's write end to report its display number.
    for (int fd = 3; fd < 256; ++fd)
        if (fd != keepFd)
            ::close(fd);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // execvp reads the array up to a null pointer. It returns only on failure, and the child then
    // leaves with 127 without running the test's own exit handlers.
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

// Ends a child politely first: SIGTERM, then up to 100 looks 20 ms apart, about 2 seconds, then
// SIGKILL. The pid becomes 0, so a second call does nothing.
void Reap(pid_t& pid)
{
    // A failed fork leaves -1 here, and kill with -1 or 0 would signal whole groups of processes
    // instead of one child.
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = 0;
            return;
        }
        ::usleep(20000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = 0;
}

// A window manager that follows the EWMH convention sets this property on the root window once it
// is up, so its presence is the sign to wait for.
bool WindowManagerRunning(Display* d)
{
    // True asks for the atom only if it already exists; 0 means no client has named it yet, so no
    // manager can have set it.
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == 0)
        return false;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int rc = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &items,
                                      &after, &data);
    // A missing property also gives Success, with no items, so the count has to be checked as
    // well.
    const bool found = rc == Success && items == 1;
    if (data)
        XFree(data);
    return found;
}

// Null before StartScreen and after StopScreen, which is why several functions test it before
// sending.
Display* Dpy() { return TheScreen().display; }

// What the server has had sent is delivered to the program's own connection: a round trip on each.
void Deliver()
{
    if (!Dpy())
        return;
    // The order matters. This first trip makes the server work through the input sent here; the
    // reply on Qt's connection then arrives behind the events that input caused, so Qt has them to
    // read.
    XSync(Dpy(), False);
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        xcb_connection_t* c = x11->connection();
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
}

// X numbers the buttons 1 left, 2 middle, 3 right; any other Qt button falls back to the left one.
unsigned ButtonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::RightButton:
        return 3;
    case Qt::MiddleButton:
        return 2;
    default:
        return 1;
    }
}

// Qt's letter keys carry no case, so they map to the lower-case symbols: Key_C gives XK_c, and a
// capital comes from Shift held around it. NoSymbol tells the caller that the key has no mapping.
KeySym KeySymOf(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return XK_a + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return XK_0 + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return XK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Return: return XK_Return;
    case Qt::Key_Enter: return XK_KP_Enter;
    case Qt::Key_Escape: return XK_Escape;
    case Qt::Key_Tab: return XK_Tab;
    // The same physical key as Tab; Key adds the Shift that makes it go backwards.
    case Qt::Key_Backtab: return XK_Tab;
    case Qt::Key_Backspace: return XK_BackSpace;
    case Qt::Key_Delete: return XK_Delete;
    case Qt::Key_Insert: return XK_Insert;
    case Qt::Key_Home: return XK_Home;
    case Qt::Key_End: return XK_End;
    case Qt::Key_Left: return XK_Left;
    case Qt::Key_Right: return XK_Right;
    case Qt::Key_Up: return XK_Up;
    case Qt::Key_Down: return XK_Down;
    case Qt::Key_PageUp: return XK_Page_Up;
    case Qt::Key_PageDown: return XK_Page_Down;
    case Qt::Key_Space: return XK_space;
    case Qt::Key_Plus: return XK_plus;
    case Qt::Key_Minus: return XK_minus;
    case Qt::Key_Menu: return XK_Menu;
    // Printable ASCII has the same value in Qt and X, for instance 0x2f for the slash, so it
    // passes through unchanged.
    default: return key >= 0x20 && key < 0x7f ? KeySym(key) : NoSymbol;
    }
}

// XTEST takes key codes, not symbols, so the symbol is looked up in the server's current keyboard
// map first.
void SendKeySym(KeySym sym, bool down)
{
    const KeyCode code = XKeysymToKeycode(Dpy(), sym);
    if (code == 0) {
        ADD_FAILURE() << "the tour's keyboard has no key for keysym " << sym;
        return;
    }
    XTestFakeKeyEvent(Dpy(), code, down ? True : False, CurrentTime);
}

// Call it in pairs, down then up with the same modifiers: a key left down stays down on the server
// and would alter all later input.
void Modifiers(Qt::KeyboardModifiers modifiers, bool down)
{
    if (modifiers & Qt::ControlModifier)
        SendKeySym(XK_Control_L, down);
    if (modifiers & Qt::ShiftModifier)
        SendKeySym(XK_Shift_L, down);
    if (modifiers & Qt::AltModifier)
        SendKeySym(XK_Alt_L, down);
}

// Input sequences that open transient popups (a menu walked to its item, a combo's list) must not
// have those popups taken for windows to handle by the tour's window watcher.
int g_navigating = 0;

} // namespace

// A second call returns true at once and keeps the running screen, whatever size it asks for. On
// failure the reason is in error and what was started is ended again.
bool StartScreen(int width, int height, QString& error)
{
    Screen& s = TheScreen();
    if (s.display)
        return true;
    int fds[2];
    if (::pipe(fds) != 0) {
        error = QStringLiteral("no pipe for the X server's display number");
        return false;
    }
    // With -displayfd the server picks a free display number itself and writes it to the pipe, so
    // test processes running side by side do not collide. -noreset keeps it from resetting when
    // its last client leaves.
    s.server = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                      std::to_string(width) + "x" + std::to_string(height) + "x24", "-dpi", "96", "-nolisten", "tcp",
                      "-noreset", "+extension", "XTEST"},
                     fds[1]);
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    QElapsedTimer clock;
    clock.start();
    // The number may arrive in pieces, so reading goes on until the newline. The 200 ms poll lets
    // the 30 second limit be checked while nothing arrives.
    while (clock.elapsed() < 30000 && number.find('\n') == std::string::npos) {
        if (::poll(&p, 1, 200) > 0) {
            char buf[32];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            // End of file: the parent has closed its own write end, so a server that exits early
            // ends the wait here instead of running into the limit.
            if (n <= 0)
                break;
            number.append(buf, size_t(n));
        }
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        error = QStringLiteral("Xvfb did not start (is it installed?)");
        Reap(s.server);
        return false;
    }
    // The text "99" plus a newline becomes ":99". Putting it into the environment points openbox,
    // started below, at this server.
    s.name = ":" + number.substr(0, number.find('\n'));
    ::setenv("DISPLAY", s.name.c_str(), 1);
    s.display = XOpenDisplay(s.name.c_str());
    if (!s.display) {
        error = QStringLiteral("cannot open the X display ") + QString::fromStdString(s.name);
        Reap(s.server);
        return false;
    }
    int event = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(s.display, &event, &errorBase, &major, &minor)) {
        error = QStringLiteral("the X server has no XTEST extension");
        // From here on a connection is open, so the full stop is needed; the failures above had
        // only the server to end.
        StopScreen();
        return false;
    }
    // Activation by title bar and the frames measured by FrameOnScreen depend on a window manager
    // being there.
    s.windowManager = Spawn({"openbox", "--sm-disable"});
    clock.restart();
    while (!WindowManagerRunning(s.display)) {
        if (clock.elapsed() > 30000) {
            error = QStringLiteral("openbox did not start (is it installed?)");
            StopScreen();
            return false;
        }
        ::usleep(20000);
    }
    // The pointer starts in a corner, away from whatever opens in the middle.
    XTestFakeMotionEvent(s.display, -1, width - 1, height - 1, CurrentTime);
    XSync(s.display, False);
    // Registered only after success, since the failures have cleaned up already. The Screen record
    // was built before this, so at exit it is destroyed after StopScreen has used it.
    std::atexit(StopScreen);
    return true;
}

// The connection closes first, because Xlib by default ends the whole process when its server
// vanishes; the server goes last, after its client openbox. Calling it again does nothing.
void StopScreen()
{
    Screen& s = TheScreen();
    if (s.display) {
        XCloseDisplay(s.display);
        s.display = nullptr;
    }
    Reap(s.windowManager);
    Reap(s.server);
}

namespace hands {

bool Navigating() { return g_navigating > 0; }

void Trace(const QString& what)
{
    // The environment is read once, and times count from the first traced line, not from the start
    // of the process.
    static const bool on = std::getenv("VORNA_TOUR_TRACE") != nullptr;
    static QElapsedTimer clock;
    if (!on)
        return;
    if (!clock.isValid())
        clock.start();
    std::printf("[hands %7.3f] %s\n", clock.elapsed() / 1000.0, qPrintable(what));
}

// A count instead of a flag, so that an inner scope ending does not end the outer one.
NavigatingScope::NavigatingScope() { ++g_navigating; }

NavigatingScope::~NavigatingScope() { --g_navigating; }

// Runs at least one round, even for 0 ms. If an event opens a modal dialog, its loop runs inside
// processEvents, so this returns only after that dialog is closed, however small ms is.
void Settle(int ms)
{
    Deliver();
    QElapsedTimer clock;
    clock.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    } while (clock.elapsed() < ms);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool SettleUntil(const std::function<bool()>& done, int ms, const char* file, int line)
{
    // Raises short limits for slow machines; a condition that comes true returns at once, so the
    // longer limit costs time only when it fails.
    ms = std::max(ms, kLeastWait);
    Deliver();
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) {
            const bool last = done();
            if (!last)
                std::printf("[hands] waited %lld ms in vain at %s:%d\n", static_cast<long long>(clock.elapsed()),
                            QFileInfo(QString::fromUtf8(file)).fileName().toUtf8().constData(), line);
            return last;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
        // Repeated each round, because answers of the window manager, such as a change of focus,
        // come some time after the input.
        Deliver();
    }
    return true;
}

QPoint GlobalPoint(QWidget* w, const QPoint& at)
{
    if (!w)
        return at; // a point of the screen
    // (-1, -1) stands for "no point given" and selects the mark or the middle below; every other
    // point is taken in the widget's own coordinates.
    if (at != QPoint(-1, -1))
        return w->mapToGlobal(at);
    // A check box or radio button takes clicks on its mark and text only, not on the rest of its
    // row: a hand aims at the mark.
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(w);
        const QStyle::SubElement mark =
            qobject_cast<QCheckBox*>(w) ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator;
        // In a check box 300 pixels wide with a short label, the middle at x 150 would miss the
        // text. The style knows where the mark lies; an empty rectangle falls through to the
        // middle.
        const QRect r = w->style()->subElementRect(mark, &option, w);
        if (!r.isEmpty())
            return w->mapToGlobal(r.center());
    }
    return w->mapToGlobal(w->rect().center());
}

void MoveTo(const QPoint& global)
{
    if (!Dpy())
        return;
    // Screen -1 means the screen the pointer is already on.
    XTestFakeMotionEvent(Dpy(), -1, global.x(), global.y(), CurrentTime);
    Settle(15);
}

// Leaves the button down, so each call needs a Release; Drag uses this to let the program see the
// press before the pointer moves.
void Press(const QPoint& global, Qt::MouseButton button)
{
    MoveTo(global);
    XTestFakeButtonEvent(Dpy(), ButtonOf(button), True, CurrentTime);
    Settle(10);
}

void Release(Qt::MouseButton button)
{
    XTestFakeButtonEvent(Dpy(), ButtonOf(button), False, CurrentTime);
    Settle(30);
}

void ClickAt(const QPoint& global, Qt::MouseButton button)
{
    if (!Dpy())
        return;
    Trace(QStringLiteral("click %1 at %2,%3").arg(ButtonOf(button)).arg(global.x()).arg(global.y()));
    MoveTo(global);
    // Press and release reach the server together: what the press opens (a context menu, a modal
    // dialog) runs its own loop, in which the release then arrives as a user's would.
    XTestFakeButtonEvent(Dpy(), ButtonOf(button), True, CurrentTime);
    XTestFakeButtonEvent(Dpy(), ButtonOf(button), False, CurrentTime);
    Settle(40);
}

void Click(QWidget* w, const QPoint& at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    const QPoint global = GlobalPoint(w, at);
    if (modifiers != Qt::NoModifier) {
        MoveTo(global);
        // Sent without settling in between: the server handles one connection's requests in order,
        // so the click carries the modifiers, and they are up again before a dialog opened by the
        // click runs its loop.
        Modifiers(modifiers, true);
        XTestFakeButtonEvent(Dpy(), ButtonOf(button), True, CurrentTime);
        XTestFakeButtonEvent(Dpy(), ButtonOf(button), False, CurrentTime);
        Modifiers(modifiers, false);
        Settle(40);
        return;
    }
    ClickAt(global, button);
}

void DoubleClick(QWidget* w, const QPoint& at)
{
    MoveTo(GlobalPoint(w, at));
    // Both clicks go out in one go, since settling between them could exceed the double-click
    // interval and make them two single clicks.
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(Dpy(), 1, True, CurrentTime);
        XTestFakeButtonEvent(Dpy(), 1, False, CurrentTime);
    }
    Settle(60);
}

void RightClick(QWidget* w, const QPoint& at) { Click(w, at, Qt::RightButton); }

void Drag(QWidget* from, const QPoint& fromAt, QWidget* to, const QPoint& toAt)
{
    if (!Dpy() || !from || !to)
        return;
    const QPoint start = GlobalPoint(from, fromAt);
    const QPoint end = GlobalPoint(to, toAt);
    Press(start, Qt::LeftButton);
    // The hand moves on in steps from a timer: once the pointer passes the drag distance the
    // program starts its drag, whose own loop runs until the button goes up, and the steps and the
    // release must reach the server while that loop runs. A pause at the end point before the
    // release lets the target answer the drag's position.
    const int steps = 12;
    // With a 25 ms timer the pointer arrives at tick 12, after 300 ms, and the button goes up at
    // tick 15, after 375 ms.
    const int pause = 3;
    int step = 0;
    bool released = false;
    QTimer hand;
    hand.setInterval(25);
    QObject::connect(&hand, &QTimer::timeout, [&] {
        ++step;
        if (step <= steps) {
            // Multiplying before dividing keeps the steps even and ends exactly on the target:
            // from x 100 to 340 the first step is 120 and the twelfth 340.
            const QPoint p = start + (end - start) * step / steps;
            XTestFakeMotionEvent(Dpy(), -1, p.x(), p.y(), CurrentTime);
        } else if (step == steps + pause) {
            XTestFakeButtonEvent(Dpy(), 1, False, CurrentTime);
            released = true;
            hand.stop();
        }
        // Inside the program's drag loop no Settle runs for this step, so the request has to be
        // pushed to the server here.
        XSync(Dpy(), False);
    });
    hand.start();
    // The timer's function uses locals by reference, so this function must not return before the
    // release or before the timer is stopped.
    if (!SettleUntil([&] { return released; }, 10000)) {
        hand.stop();
        // Otherwise the button would stay down for everything the test does next.
        XTestFakeButtonEvent(Dpy(), 1, False, CurrentTime);
        ADD_FAILURE() << "the drag's steps did not run";
    }
    Settle(100);
}

void Key(int key, Qt::KeyboardModifiers modifiers)
{
    if (!Dpy())
        return;
    if (key == Qt::Key_Backtab)
        modifiers |= Qt::ShiftModifier;
    // Checked before any modifier is pressed, so an unknown key leaves none held.
    const KeySym sym = KeySymOf(key);
    if (sym == NoSymbol) {
        ADD_FAILURE() << "the tour's keyboard has no key " << key;
        return;
    }
    Trace(QStringLiteral("key %1 (modifiers %2)").arg(QKeySequence(key).toString()).arg(int(modifiers)));
    Modifiers(modifiers, true);
    SendKeySym(sym, true);
    SendKeySym(sym, false);
    Modifiers(modifiers, false);
    Settle(30);
}

void Type(const QString& text)
{
    if (!Dpy())
        return;
    Trace(QStringLiteral("type \"%1\"").arg(text));
    for (const QChar c : text) {
        // For printable Latin-1 characters the X symbol equals the character code; a newline is
        // the exception and becomes Return. Codes above 0xff do not follow this and are reported
        // below.
        const KeySym sym = c == QLatin1Char('\n') ? XK_Return : KeySym(c.unicode());
        const KeyCode code = XKeysymToKeycode(Dpy(), sym);
        if (code == 0 || c.unicode() > 0xff) {
            ADD_FAILURE() << "the tour's keyboard cannot type '" << QString(c).toStdString() << "'";
            continue;
        }
        // Level 0 is what the key gives unshifted. For "A" it is "a", which differs, so Shift is
        // held; for "a" it matches and no Shift is sent.
        const bool shift = XkbKeycodeToKeysym(Dpy(), code, 0, 0) != sym;
        if (shift)
            SendKeySym(XK_Shift_L, true);
        XTestFakeKeyEvent(Dpy(), code, True, CurrentTime);
        XTestFakeKeyEvent(Dpy(), code, False, CurrentTime);
        if (shift)
            SendKeySym(XK_Shift_L, false);
        Settle(2);
    }
    Settle(30);
}

// An active window is left alone, which avoids a needless click. True means the window really
// became active, within the wait's limit.
bool Activate(QWidget* w)
{
    if (!w)
        return false;
    QWidget* window = w->window();
    if (window->isActiveWindow())
        return true;
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    // More than 4 pixels above the contents means a title bar. With the frame's top at 100 and the
    // contents at 124, the click goes to y 112; without a title bar it goes just inside the
    // window's top edge.
    if (inner.top() > frame.top() + 4) {
        // The middle of the title bar: no button lies there.
        ClickAt(QPoint(frame.left() + frame.width() / 2, frame.top() + (inner.top() - frame.top()) / 2));
    } else {
        ClickAt(window->mapToGlobal(QPoint(window->width() / 2, 2)));
    }
    return SettleUntil([&] { return window->isActiveWindow(); }, 3000);
}

QString PlainText(const QAction* action)
{
    QString text = action->text().section(QLatin1Char('\t'), 0, 0);
    // A doubled ampersand is a real one, so it is parked as a control character while the mnemonic
    // marks are removed: "R&&D &List\tF5" becomes "R&D List".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text.trimmed();
}

// Null also when the popup on show is not a menu, such as a combo box's list.
QMenu* OpenPopup() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

void CloseMenus()
{
    // One Escape closes one level of nested menus; the bound of 8 keeps a popup that ignores the
    // key from holding the test here.
    for (int i = 0; i < 8 && QApplication::activePopupWidget(); ++i)
        Key(Qt::Key_Escape);
    SettleUntil([] { return !QApplication::activePopupWidget(); }, 2000);
    // Escape out of a menu bar's menu leaves the bar holding the keyboard (its keyboard mode): one
    // more Escape gives the keyboard back to the window that had it, as a user presses it.
    if (qobject_cast<QMenuBar*>(QApplication::focusWidget())) {
        Key(Qt::Key_Escape);
        SettleUntil([] { return !qobject_cast<QMenuBar*>(QApplication::focusWidget()); }, 2000);
    }
}

// The title is compared without mnemonics or shortcut. An unknown title gives null without a
// failure, while a menu that does not open on the click fails the test. The menu is still open on
// return.
QMenu* OpenMenuBarMenu(QMenuBar* bar, const QString& title)
{
    if (!bar)
        return nullptr;
    const NavigatingScope busy;
    for (QAction* a : bar->actions()) {
        if (!a->menu() || !a->isVisible() || PlainText(a) != title)
            continue;
        // A click on the bar while one of its menus is open could close that menu instead of
        // opening the wanted one.
        CloseMenus();
        Activate(bar);
        ClickAt(bar->mapToGlobal(bar->actionGeometry(a).center()));
        QMenu* menu = a->menu();
        if (!SettleUntil([&] { return menu->isVisible(); }, 3000)) {
            ADD_FAILURE() << "the menu " << title.toStdString() << " did not open on a click";
            return nullptr;
        }
        Settle(30);
        return menu;
    }
    return nullptr;
}

namespace {

// Depth-first search. On success chain holds the sub-menu entries to click, outermost first,
// without the item itself: for USD Mode under View > Currency, starting at View, it holds just
// Currency. Entries of branches without the item are taken off again.
bool ChainTo(QMenu* menu, QAction* item, std::vector<QAction*>& chain)
{
    for (QAction* a : menu->actions()) {
        if (a == item)
            return true;
        if (a->menu() && a->isVisible()) {
            chain.push_back(a);
            if (ChainTo(a->menu(), item, chain))
                return true;
            chain.pop_back();
        }
    }
    return false;
}

// Takes the first match in depth-first order, and a sub-menu's own title matches before its
// contents are searched.
QAction* FindByText(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        if (PlainText(a) == text)
            return a;
        if (a->menu())
            if (QAction* inner = FindByText(a->menu(), text))
                return inner;
    }
    return nullptr;
}

} // namespace

// Walks to the item through its sub-menus by clicks. True means the item was clicked; what the
// command then did is for the caller to check.
bool ChooseInPopup(QMenu* menu, QAction* item)
{
    if (!menu || !item)
        return false;
    QMenu* current = menu;
    {
        const NavigatingScope busy;
        std::vector<QAction*> chain;
        if (!ChainTo(menu, item, chain)) {
            CloseMenus();
            return false;
        }
        for (QAction* sub : chain) {
            ClickAt(current->mapToGlobal(current->actionGeometry(sub).center()));
            QMenu* next = sub->menu();
            if (!SettleUntil([&] { return next->isVisible(); }, 3000)) {
                ADD_FAILURE() << "the sub-menu " << PlainText(sub).toStdString() << " did not open";
                CloseMenus();
                return false;
            }
            current = next;
        }
        // The item as the open menu shows it now.
        Settle(20);
        // Checked only now because update handlers that run as a menu opens can hide or disable
        // the item.
        if (!item->isVisible() || !item->isEnabled() || item->isSeparator()) {
            CloseMenus();
            return false;
        }
    }
    // The navigating scope has ended before this click, so a dialog the item opens is left to the
    // window watcher.
    ClickAt(current->mapToGlobal(current->actionGeometry(item).center()));
    return true;
}

bool ChooseInPopup(QMenu* menu, const QString& text)
{
    if (!menu)
        return false;
    QAction* item = FindByText(menu, text);
    if (!item) {
        CloseMenus();
        return false;
    }
    return ChooseInPopup(menu, item);
}

bool ChooseInCombo(QComboBox* combo, const QString& text)
{
    if (!combo)
        return false;
    int index = -1;
    {
        const NavigatingScope busy;
        Activate(combo);
        // An editable combo opens its list on its arrow, at the right end.
        const QPoint at = combo->isEditable() ? QPoint(combo->width() - 8, combo->height() / 2) : QPoint(-1, -1);
        Click(combo, at);
        QAbstractItemView* view = combo->view();
        if (!SettleUntil([&] { return view->isVisible(); }, 3000)) {
            ADD_FAILURE() << "the list of the combo box did not open on a click";
            return false;
        }
        Settle(30);
        // The entry is looked up in the open list: some lists fill themselves as they open.
        index = combo->findText(text);
        // An exact match wins; failing that, the first entry that begins with the text is taken,
        // so "USD" can choose "USD Mode".
        if (index < 0)
            for (int i = 0; i < combo->count(); ++i)
                if (combo->itemText(i).startsWith(text)) {
                    index = i;
                    break;
                }
        if (index < 0) {
            Key(Qt::Key_Escape);
            return false;
        }
        const QModelIndex target = view->model()->index(index, combo->modelColumn(), view->rootIndex());
        const QRect r = view->visualRect(target);
        if (!view->viewport()->rect().contains(r)) {
            // Out of sight in the list: the keys walk to it, as a user does in a long list.
            const int from = view->currentIndex().isValid() ? view->currentIndex().row() : 0;
            // The sign gives the direction: from row 2 to row 9 is 7 times Down, from 9 to 2 is 7
            // times Up.
            const int steps = index - from;
            for (int i = 0; i < std::abs(steps); ++i)
                Key(steps > 0 ? Qt::Key_Down : Qt::Key_Up);
        }
    }
    // Measured again, as the keys may have scrolled the list. The choice itself is made outside
    // the scope, so a window it opens is not taken for part of the walk.
    QAbstractItemView* view = combo->view();
    const QModelIndex target = view->model()->index(index, combo->modelColumn(), view->rootIndex());
    const QRect r = view->visualRect(target);
    if (view->viewport()->rect().contains(r))
        Click(view->viewport(), r.center());
    else
        Key(Qt::Key_Return);
    SettleUntil([&] { return !view->isVisible(); }, 2000);
    // Judged by the combo's current entry, not by the click, so a choice the program undoes counts
    // as failed.
    return combo->currentIndex() == index;
}

bool ClickTabLabel(QTabBar* bar, int index)
{
    if (!bar || index < 0 || index >= bar->count())
        return false;
    Activate(bar);
    // A label partly out of view also counts as not there yet. The loop stops early when the
    // needed arrow is missing or disabled, as at the end of the bar, and 60 clicks bound it
    // otherwise.
    for (int tries = 0; tries < 60 && !bar->rect().contains(bar->tabRect(index)); ++tries) {
        // The bar's scroll arrows: the right one when the label lies beyond the right edge.
        const bool right = bar->tabRect(index).right() > bar->width();
        QToolButton* arrow = nullptr;
        for (QToolButton* b : bar->findChildren<QToolButton*>())
            if (b->isVisible() && (b->arrowType() == (right ? Qt::RightArrow : Qt::LeftArrow)))
                arrow = b;
        if (!arrow || !arrow->isEnabled())
            break;
        Click(arrow);
    }
    const QRect r = bar->tabRect(index);
    // If scrolling could not bring the whole label in, the part that shows is still enough to
    // click; only a label wholly out of sight fails.
    QRect visible = r.intersected(bar->rect());
    if (visible.isEmpty())
        return false;
    Click(bar, visible.center());
    SettleUntil([&] { return bar->currentIndex() == index; }, 2000);
    return bar->currentIndex() == index;
}

void TypeIntoField(QWidget* field, const QString& text, bool tabOut)
{
    if (!field)
        return;
    // In an editable combo the inner line edit holds the text and gets the focus, so it is the one
    // to click and wait for.
    QWidget* target = field;
    if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->lineEdit())
        target = combo->lineEdit();
    Activate(target);
    Click(target);
    SettleUntil([&] { return target->hasFocus(); }, 2000);
    // With everything selected, the first typed character replaces the old text.
    Key(Qt::Key_A, Qt::ControlModifier);
    Type(text);
    // Leaving the field is what makes many fields commit their text.
    if (tabOut)
        Key(Qt::Key_Tab);
}

// Asks the X server, not Qt, for the outer rectangle. It is empty when the window is hidden, not
// viewable or cannot be queried.
QRect FrameOnScreen(QWidget* w)
{
    if (!Dpy() || !w || !w->window()->isVisible())
        return {};
    XSync(Dpy(), False);
    ::Window window = ::Window(w->window()->winId());
    // A window manager usually puts a window inside a frame window of its own. Climbing until the
    // parent is the root finds that outermost frame, whose position is then in screen coordinates.
    for (;;) {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(Dpy(), window, &root, &parent, &children, &count))
            return {};
        if (children)
            XFree(children);
        if (parent == 0 || parent == root)
            break;
        window = parent;
    }
    XWindowAttributes a;
    if (!XGetWindowAttributes(Dpy(), window, &a) || a.map_state != IsViewable)
        return {};
    // X leaves the border out of width and height, so it is added on both sides: 400 wide with a
    // border of 1 gives 402.
    return QRect(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width);
}

} // namespace hands
} // namespace tour
