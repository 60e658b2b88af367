/*
 * Starts the simulator and the program under test on a real X screen, plays the user at its
 * windows and menus, and checks what that user would see. SetUp makes a temporary folder;
 * StartSimulator fills it with settings that carry the simulator's address, so StartProgram has to
 * come after it. Actions that may open windows are meant to run inside WhileWatching, whose timer
 * passes new top-level windows to HandleTopLevel to be recorded, pictured, checked and then
 * answered by a handler or closed. Check decides whether a finding fails the test or is only
 * printed as a known fault. One application serves the whole process, while program, simulator and
 * folder belong to a single test.
 */
#include "TourSupport.h"

#include "AggOrdersWnd.h"
#include "TabPages.h"
#include "AlertsManager.h"
#include "ColumnSet.h"
#include "Controls.h"
#include "DSConnectionManager.h"
#include "DSTableBase.h"
#include "Framework.h"
#include "HeaderWnd.h"
#include "ListWnd.h"
#include "LoginDlg.h"
#include "LoginState.h"
#include "LookupControls.h"
#include "MainFrame.h"
#include "MarketMinderWnd.h"
#include "OrderDlg.h"
#include "Menus.h"
#include "PooledThreads.h"
#include "QtPump.h"
#include "ResourceIds.h"
#include "StartupDlgs.h"
#include "Status.h"
#include "StatusPanes.h"
#include "TabLoWnd.h"
#include "TabUpWnd.h"
#include "UserInput.h"
#include "VornaProgram.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QDialogButtonBox>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace tour {

namespace {

// Deletes the application after the last test of the process.
class ApplicationEnvironment final : public ::testing::Environment {
public:
    void TearDown() override;
};

// Owns the one application of the process. TourApplication fills it on first use and
// ApplicationEnvironment empties it after the last test, so the application is destroyed while
// main still runs and not among the static objects at exit.
std::unique_ptr<FeApplication>& TheApplication()
{
    static std::unique_ptr<FeApplication> app;
    return app;
}

void ApplicationEnvironment::TearDown()
{
    TheApplication().reset();
    vornatest::WaitForPooledThreadsToEnd();
}

// googletest owns the environment from here on. The constant is there for its initialiser, which
// registers the environment before main runs the tests.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

// Tells whether a widget counts as a window the tour has to deal with. Null, hidden widgets and
// children inside another window answer false.
bool IsWatchable(QWidget* w)
{
    // Tool tips and the drag pixmaps come and go by themselves.
    return w && w->isVisible() && w->isWindow() && w->windowType() != Qt::ToolTip &&
           w->windowType() != Qt::Desktop;
}

// A snapshot of the windows on the screen. WhileWatching takes one before an action and treats
// what is missing from it as opened by the action. The pointers are for comparing only: a window
// in the set may be deleted later.
std::set<QWidget*> VisibleTopLevels()
{
    std::set<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (IsWatchable(w))
            out.insert(w);
    return out;
}

// The name a window goes by in messages, picture names and fault lookups. An untitled window gets
// its meta-object's class name, so a plain menu without a title is called "QMenu"; for a C++ class
// without a meta-object of its own that is the nearest Qt base.
QString CaptionOf(QWidget* w)
{
    QString caption = w->windowTitle();
    if (caption.isEmpty())
        caption = QString::fromLatin1(w->metaObject()->className());
    return caption;
}

} // namespace

// Closes a window as a user does: a box by its safe button (the escape button: Cancel / No), a
// dialog or menu by Escape, any other window by the window manager's Alt+F4. One that stays up is
// a failure, and is hidden so that the tour goes on.
void CloseLikeAUser(QWidget* w)
{
    // Closing may delete the window. The guarded pointer turns null then, which the wait below
    // counts as closed instead of reading a dead widget.
    QPointer<QWidget> window(w);
    if (qobject_cast<QMenu*>(w)) {
        hands::CloseMenus();
    } else if (auto* box = qobject_cast<QMessageBox*>(w); box && box->escapeButton()) {
        // A message box without an escape button does not come here: it falls through to the last
        // branch and, being a dialog, gets the Escape key.
        hands::Activate(box);
        hands::Click(box->escapeButton());
    } else {
        hands::Activate(w);
        if (qobject_cast<QDialog*>(w))
            hands::Key(Qt::Key_Escape);
        else
            hands::Key(Qt::Key_F4, Qt::AltModifier);
    }
    if (!hands::SettleUntil([&] { return !window || !window->isVisible(); }, 3000)) {
        // The wait gave up with the window still alive and visible, so the pointer can be used
        // here without another test.
        ADD_FAILURE() << "\"" << CaptionOf(window).toStdString() << "\" did not close as a user closes it";
        window->hide();
    }
}

namespace {

// Tells numbers from other cell text, so that only numbers count as cut numbers in CheckLists.
// After an optional sign or bracket a digit must follow: "1,234.50", "(250)" and "-3.5%" match,
// while "10:30", ".5" and an empty text do not.
bool IsNumberText(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^[-+(]?[0-9][0-9 ,.'’]*[)%]?$"));
    return number.match(text.trimmed()).hasMatch();
}

} // namespace

// ---------------------------------------------------------------- the process-wide pieces

QSize& ScreenSizeSetting()
{
    // One setting feeds both the screen TourApplication starts and the rectangle the on-screen
    // checks compare with, so the two agree as long as it is set early enough.
    static QSize size(kScreenWidth, kScreenHeight);
    return size;
}

// Call it before the first TourApplication(). The screen is started once with the size set by
// then; a later call would change only what ScreenRect answers, and the checks would measure
// against a screen that does not exist.
void SetScreenSize(const QSize& size) { ScreenSizeSetting() = size; }

// The area a window's frame has to lie in. On a screen 1600 wide, a window at x 1500 that is 200
// wide ends at 1699 and is not contained.
QRect ScreenRect() { return QRect(QPoint(0, 0), ScreenSizeSetting()); }

// Makes the application on the first call and returns the same one afterwards. The order inside
// matters: the screen must be up and the environment set before the application is constructed,
// because Qt picks its platform and connects to the display in that constructor.
FeApplication& TourApplication()
{
    auto& app = TheApplication();
    if (!app) {
        std::setvbuf(stdout, nullptr, _IONBF, 0); // what the tour prints survives a killed run
        // A real X server with a window manager: the program meets the screen, the input and the
        // window placement a user's desktop gives it.
        QString error;
        if (!StartScreen(ScreenSizeSetting().width(), ScreenSizeSetting().height(), error)) {
            std::fprintf(stderr, "[tour] no screen: %s\n", qPrintable(error));
            // Without a screen no test can run, so the whole process ends here rather than one
            // test failing after another.
            std::abort();
        }
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // A scale factor inherited from the caller's environment would make windows larger than
        // the screen size the checks reckon with.
        unsetenv("QT_SCALE_FACTOR");
        // A Qt application keeps referring to argc and argv for as long as it lives, so they are
        // static and outlast this call.
        static int argc = 1;
        static char name[] = "vorna";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<FeApplication>(argc, argv);
    }
    return *app;
}

// Answers true on the first call and false on later ones: std::exchange hands back the old value
// while it sets the new. Asking uses up the answer, so SetUp is the place that asks.
bool FirstStartInProcess()
{
    static bool used = false;
    return !std::exchange(used, true);
}

// Makes the folder on demand; one that is already there is fine. A folder that could not be made
// shows later, when Picture fails to save into it.
QString PictureFolder()
{
    const QString dir = QStringLiteral(VORNA_TOUR_PICTURES);
    QDir().mkpath(dir);
    return dir;
}

// Names the commands whose whole effect is a request sent out, so that an unchanged screen after
// one of them says nothing about whether it worked. An id not listed answers false.
bool CommandOnlySends(unsigned id)
{
    switch (id) {
    case 5268: // Refresh: every table asked again
    case 5515: // Refresh 1
        return true;
    default:
        return false;
    }
}

// Builds a handler for WhileWatching that prints to the given file. The path is copied into it,
// but `seen` is held by reference and must outlive the watch. Windows other than the print dialog
// are closed, and `seen` stays as it was.
std::function<void(QWidget*)> PrintToPdfFile(const QString& pdf, bool& seen)
{
    return [pdf, &seen](QWidget* w) {
        auto* dialog = qobject_cast<QPrintDialog*>(w);
        if (!dialog) {
            CloseLikeAUser(w);
            return;
        }
        // Set before any step that can fail, so the caller can tell "no print dialog came" from
        // "the dialog came but could not be used".
        seen = true;
        // The user chooses the PDF printer, types the file's name and presses Print.
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        // Both fields belong to Qt's own dialog and can be found only by their object names. If a
        // name is not found, the test below reports it instead of using a null pointer.
        auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        // The order of the tests counts: the printer is chosen within the condition, and only
        // after its box is known to exist.
        if (!printers || !hands::ChooseInCombo(printers, QStringLiteral("Print to File (PDF)")) || !file) {
            ADD_FAILURE() << "the print dialog offers no printing to a PDF file";
            CloseLikeAUser(dialog);
            return;
        }
        // Text typed into a disabled field would be lost, so the file field gets up to 2 s to
        // become enabled after the printer was chosen.
        hands::SettleUntil([&] { return file->isEnabled(); }, 2000);
        hands::TypeIntoField(file, pdf);
        // The button is found by its label without the mnemonic mark, "&Print" being read as
        // "Print". text() returns a copy, so removing the mark leaves the button itself alone.
        QAbstractButton* print = nullptr;
        for (auto* b : dialog->findChildren<QPushButton*>())
            if (b->isVisible() && b->text().remove(QLatin1Char('&')) == QStringLiteral("Print"))
                print = b;
        if (!print) {
            ADD_FAILURE() << "the print dialog has no Print button";
            CloseLikeAUser(dialog);
            return;
        }
        hands::Click(print);
    };
}

// Turns a caption into a file name of letters, digits, dots, underscores and hyphens. What follows
// a tab (a menu item's shortcut) is dropped, each run of other characters becomes one underscore,
// and underscores at the ends go: "Buy Order (2)" becomes "Buy_Order_2_" and then "Buy_Order_2". A
// caption with nothing left is "untitled".
QString SanitiseCaption(const QString& caption)
{
    QString text = caption.section(QLatin1Char('\t'), 0, 0).trimmed();
    text.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]+")), QStringLiteral("_"));
    while (text.startsWith(QLatin1Char('_')))
        text.remove(0, 1);
    while (text.endsWith(QLatin1Char('_')))
        text.chop(1);
    return text.isEmpty() ? QStringLiteral("untitled") : text;
}

// ---------------------------------------------------------------- the simulator

SimulatorProcess::~SimulatorProcess() { Stop(); }

// The * leaves the choice of port to the simulator, so tours running side by side do not collide.
// StartListening reads the address chosen back into endpoint_.
bool SimulatorProcess::Start(const QStringList& extra, QString& error)
{
    return StartListening(QStringLiteral("tcp://127.0.0.1:*"), extra, error);
}

// Brings the simulator up again at the address it had, with the same options, so a program that
// still holds the old address can find it. Stop has to come first, since QProcess does not start a
// process that is already running.
bool SimulatorProcess::Restart(QString& error)
{
    if (endpoint_.isEmpty()) {
        error = QStringLiteral("vorna-sim never started");
        return false;
    }
    // The members are passed by reference into the method that writes them. This works because the
    // address goes into the arguments before endpoint_ is given its new value, and extra_ is
    // merely assigned to itself.
    return StartListening(endpoint_, extra_, error);
}

// Returns all the simulator has written to its error stream so far, not just what is new. Reading
// empties the process's buffer, so the text is gathered in log_, where Stop also puts the last of
// it; a Restart adds to the same log.
QString SimulatorProcess::Log()
{
    if (process_.state() != QProcess::NotRunning)
        log_ += process_.readAllStandardError();
    return QString::fromLocal8Bit(log_);
}

// Starts the process and waits until it says where it listens. Returning true means endpoint_ is
// valid and the simulator can be connected to; on failure `error` holds the reason, with the
// simulator's own error output if it did start.
bool SimulatorProcess::StartListening(const QString& listen, const QStringList& extra, QString& error)
{
    extra_ = extra;
    process_.setProgram(QStringLiteral(VORNA_SIM_PROGRAM));
    QStringList args{QStringLiteral("--listen"), listen, QStringLiteral("--data"), SimulatorDataFolder()};
    process_.setArguments(args + extra);
    // Standard output is searched below for the address while the error stream is kept for Log, so
    // the two must not be merged.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start();
    if (!process_.waitForStarted(10000)) {
        error = QStringLiteral("vorna-sim did not start: ") + process_.errorString();
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    QByteArray out;
    while (timer.elapsed() < 30000) {
        // No event loop runs here, so this call is what lets QProcess take in data. The short wait
        // also gives the loop a chance to notice a process that has ended.
        process_.waitForReadyRead(200);
        // The announcement may arrive in pieces, so the output is gathered and searched as a whole
        // each time.
        out += process_.readAllStandardOutput();
        const int at = out.indexOf("listening on ");
        // The address counts only once its line is complete; without the newline a port could be
        // read with its last digits missing.
        const int end = at < 0 ? -1 : out.indexOf('\n', at);
        if (end > at) {
            endpoint_ = QString::fromLatin1(out.mid(at + 13, end - at - 13)).trimmed();
            return true;
        }
        // A process that has ended will say nothing more. The test comes after the read, so an
        // address already in the output is still found.
        if (process_.state() != QProcess::Running)
            break;
    }
    error = QStringLiteral("vorna-sim did not listen: ") + QString::fromLocal8Bit(process_.readAllStandardError());
    return false;
}

// Asks the simulator to end and kills it if it has not done so within 10 s. A second call returns
// at once, which is why both TearDown and the destructor may call it.
void SimulatorProcess::Stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
    // Read only after the process has ended, so that what it wrote while shutting down is in the
    // log too.
    log_ += process_.readAllStandardError();
}

bool SimulatorProcess::Running() const { return process_.state() == QProcess::Running; }

// Asks a separate, short-lived process for its usage text, so a simulator that is already running
// is not disturbed. Both output streams are searched, because usage may be printed on either.
bool SimulatorProcess::HasOption(const QString& option)
{
    QProcess p;
    p.start(QStringLiteral(VORNA_SIM_PROGRAM), {QStringLiteral("--help")});
    p.waitForFinished(10000);
    const QString usage = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    return usage.contains(option);
}

// ---------------------------------------------------------------- the test

void TourTest::SetUp()
{
    if (!FirstStartInProcess())
        GTEST_SKIP() << "the program's messaging session was opened before in this process; ctest runs each "
                        "tour case in a process of its own";
    TourApplication();
    // Each test gets a folder of its own for the settings, the profile and the log; it is deleted
    // together with work_.
    work_ = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("vorna-tour-XXXXXX")));
    ASSERT_TRUE(work_->isValid());
    // Kept because StartSimulator moves the process into the temporary folder, and TearDown must
    // leave it before it is deleted.
    previousDir_ = QDir::currentPath();
}

// googletest calls this after a skipped or failed SetUp as well, so app_ may be null and
// previousDir_ empty. The program is ended and destroyed before the simulator it talks to is
// stopped.
void TourTest::TearDown()
{
    if (app_ && !exited_) {
        // A test that ended early still ends the program in order.
        if (QWidget* modal = QApplication::activeModalWidget())
            CloseLikeAUser(modal);
        // Skipped when ExitProgram has done this already: exited_ keeps ExitInstance from running
        // twice for one program.
        app_->ExitInstance();
    }
    app_.reset();
    sim_.Stop();
    if (!previousDir_.isEmpty())
        QDir::setCurrent(previousDir_);
}

QString TourTest::WorkPath() const { return work_->path(); }

// Replaces the USER.ini in the test's folder by the demo's profile. Call it after StartSimulator,
// which writes that file afresh and would wipe out the copy, and before anything that appends to
// it, such as KeepInMinder.
bool TourTest::UseDemoProfile()
{
    const QString user = QDir(WorkPath()).filePath(QStringLiteral("USER.ini"));
    // QFile::copy refuses to overwrite, so the file StartSimulator wrote has to go first.
    QFile::remove(user);
    const bool copied = QFile::copy(QStringLiteral(VORNA_SOURCE_DIR "/config/demo-profile.ini"), user);
    EXPECT_TRUE(copied) << "the demo's first profile could not be copied to " << user.toStdString();
    return copied;
}

// Starts the simulator and then lays out the folder the program runs in. The assertions leave only
// this method, so a caller that goes on has to ask HasFatalFailure() first.
void TourTest::StartSimulator(const QStringList& extra)
{
    QString error;
    ASSERT_TRUE(sim_.Start(extra, error)) << error.toStdString();

    // The program's folder, as the build makes it beside the program and the demo adds USER.ini.
    QFile shipped(QStringLiteral(VORNA_SOURCE_DIR "/config/QelGUI.ini"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QString ini = QString::fromUtf8(shipped.readAll());
    // The simulator's port is known only now, so the shipped settings are patched here. (?m) lets
    // ^ and $ match at each line: the value of an Endpoint= line is replaced and the rest of the
    // file stays as shipped.
    ini.replace(QRegularExpression(QStringLiteral("(?m)^Endpoint=.*$")), QStringLiteral("Endpoint=") + sim_.Endpoint());
    ini.replace(QRegularExpression(QStringLiteral("(?m)^LOGFILE=.*$")),
                QStringLiteral("LOGFILE=") + work_->filePath(QStringLiteral("comm.log")));
    QFile out(work_->filePath(QStringLiteral("QelGUI.ini")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(ini.toUtf8());
    out.close();
    ASSERT_TRUE(QFile::copy(QStringLiteral(VORNA_RESOURCE_FILE),
                            work_->filePath(QFileInfo(QStringLiteral(VORNA_RESOURCE_FILE)).fileName())));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VORNA_SOURCE_DIR "/config/password.ini"),
                            work_->filePath(QStringLiteral("password.ini"))));
    QFile user(work_->filePath(QStringLiteral("USER.ini")));
    // Opening for writing empties the file. The names are filled in beforehand, so the user played
    // in StartProgram has only the password to type.
    ASSERT_TRUE(user.open(QIODevice::WriteOnly));
    user.write("[Login]\nName1=" + kDemoName1.toUtf8() + "\nName3=" + kDemoName3.toUtf8() + "\n");
    user.close();
    // The program is started from this folder, where its settings files now lie. TearDown goes
    // back to the folder before.
    QDir::setCurrent(work_->path());
}

// Starts the program and gets it through its login. InitInstance shows modal dialogs and does not
// return while they are up, so the user is played by a timer that fires inside their event loops.
// Returns true when start-up succeeded and there is a main window.
bool TourTest::StartProgram(bool cancelLogin, const QStringList& arguments)
{
    // A user at the login dialog: types the password and presses OK (or presses Cancel). Any other
    // dialog that stays up during start-up is drawn, reported and closed, so start-up never hangs.
    bool typed = false;
    // When a dialog was first noticed, in milliseconds on `clock`. The time limits for the
    // different dialogs below are reckoned from it.
    std::map<QWidget*, qint64> firstSeen;
    int escapes = 0; // Escape pressed again on a login dialog that stayed up
    QElapsedTimer clock;
    clock.start();
    QTimer user;
    user.setInterval(20);
    bool acting = false; // the user's own input runs the event loop, in which the timer fires again
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || acting)
            return;
        acting = true;
        // Clears the flag on whichever return the slot takes. Were it left set, the user would do
        // nothing more and start-up would wait at the next dialog.
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{acting};
        if (auto* login = dynamic_cast<CLoginDlg*>(modal)) {
            if (cancelLogin && !firstSeen.count(login)) {
                // A user who does not log in cancels every login dialog start-up shows.
                firstSeen[login] = clock.elapsed();
                if (!typed)
                    Picture(login, login->windowTitle().isEmpty() ? QStringLiteral("Login") : login->windowTitle());
                // The flag stands for "the login dialog was dealt with", not just for typing: the
                // check after InitInstance reads it for a cancelled login too.
                typed = true;
                hands::Activate(login);
                hands::Key(Qt::Key_Escape);
                return;
            }
            if (cancelLogin && clock.elapsed() - firstSeen[login] > 5000 && escapes < 3) {
                // Still up 5 s after Escape: on a busy machine the key can reach the screen before
                // the window manager has given the dialog the focus. A user presses it again.
                ++escapes;
                // Starts the 5 s anew for the next try. If the first Escape came at 2 s, the
                // repeats follow just after 7, 12 and 17 s; then the dialog is left alone until
                // the clock passes a minute.
                firstSeen[login] = clock.elapsed();
                std::printf("[tour] the login dialog is still up 5 s after Escape: pressed again\n");
                hands::Activate(login);
                hands::Key(Qt::Key_Escape);
                return;
            }
            if (typed) {
                if (clock.elapsed() > 60000) {
                    ADD_FAILURE() << "the login dialog is still up a minute after OK";
                    CloseLikeAUser(login);
                }
                return;
            }
            // Set before the input, so that the password is typed once. While the login goes on
            // the dialog is still up, and the later ticks only keep an eye on the time.
            typed = true;
            Picture(login, login->windowTitle().isEmpty() ? QStringLiteral("Login") : login->windowTitle());
            if (cancelLogin) {
                hands::Activate(login);
                hands::Key(Qt::Key_Escape);
                return;
            }
            auto* password = GetDlgItemAs<QLineEdit>(login, LOGIN_CTRL_PASSWORD);
            auto* ok = GetDlgItemAs<QPushButton>(login, LOGIN_CTRL_OK);
            if (!password || !ok) {
                ADD_FAILURE() << "the login dialog has no password field or OK button";
                CloseLikeAUser(login);
                return;
            }
            hands::TypeIntoField(password, kDemoPassword);
            hands::Click(ok);
            return;
        }
        // These dialogs belong to a normal start and go by themselves. They are pictured once and
        // count as a failure only when one stays for over a minute.
        if (dynamic_cast<CStartupWaitDlg*>(modal) || dynamic_cast<CStartupProgressDlg*>(modal)) {
            if (!firstSeen.count(modal)) {
                firstSeen[modal] = clock.elapsed();
                Picture(modal, CaptionOf(modal));
            } else if (clock.elapsed() - firstSeen[modal] > 60000) {
                ADD_FAILURE() << "start-up dialog \"" << CaptionOf(modal).toStdString() << "\" up for a minute";
                CloseLikeAUser(modal);
            }
            return;
        }
        if (!firstSeen.count(modal)) {
            // An unknown dialog gets 3 s to go by itself before it is a failure. Closing it lets
            // InitInstance carry on, so the test ends with a report instead of hanging.
            firstSeen[modal] = clock.elapsed();
        } else if (clock.elapsed() - firstSeen[modal] > 3000) {
            QString text = CaptionOf(modal);
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                text += QStringLiteral(": ") + box->text();
            ADD_FAILURE() << "unexpected dialog during start-up: " << text.toStdString();
            Picture(modal, CaptionOf(modal));
            CloseLikeAUser(modal);
        }
    });
    user.start();
    // A start after ExitProgram is a restart: the program that ended goes before the next is made.
    app_.reset();
    exited_ = false;
    app_ = AssembleProgram(QStringList{QStringLiteral("vorna")} + arguments);
    // The timer above works while this call runs: the login is answered before it returns.
    const bool started = app_->InitInstance();
    // From here on windows are the business of WhileWatching and its handlers; two users at once
    // would get in each other's way.
    user.stop();
    EXPECT_TRUE(typed) << "the login dialog never showed";
    if (started && Frame())
        vornatest::PumpUntil([&] { return Frame()->isVisible(); }, 20000);
    return started && Frame() != nullptr;
}

// Builds the handler for the exit question. `asked` is held by reference and must outlive the
// watch; it becomes true for whatever window comes, so a wrong window shows up as a missing button
// and not as a missing question.
WindowHandler TourTest::AnswerExitWithOk(bool& asked)
{
    return [&asked](QWidget* w) {
        asked = true;
        // The question's OK button, as the user answers it.
        QAbstractButton* ok = nullptr;
        for (auto* b : w->findChildren<QAbstractButton*>())
            if (b->isVisible() && (b->text().remove(QLatin1Char('&')) == QStringLiteral("OK") ||
                                   b->text().remove(QLatin1Char('&')) == QStringLiteral("Yes")))
                ok = b;
        if (ok) {
            hands::Activate(w);
            hands::Click(ok);
        } else {
            ADD_FAILURE() << "the exit question has no OK button: \"" << CaptionOf(w).toStdString() << "\" ("
                          << w->metaObject()->className() << ")";
            CloseLikeAUser(w);
        }
    };
}

// The text of the status bar's connection pane, or an empty text while there is no main window or
// status bar.
QString TourTest::ConnectionText() const
{
    return Frame() && Frame()->Status() ? Frame()->Status()->PaneText(ID_STATUS_CONNECT) : QString();
}

// Reads what the login dialog shows into `seen`.
static void ReadLogin(CLoginDlg* login, LoginSeen& seen)
{
    // LogInFromMenu waits for this flag, so a result with `answered` false means that no login
    // dialog was read.
    seen.answered = true;
    seen.title = login->windowTitle();
    seen.first = GetDlgItemAs<QLabel>(login, LOGIN_CTRL_STATUS)->text();
    seen.second = GetDlgItemAs<QLabel>(login, LOGIN_CTRL_MESSAGE)->text();
    seen.okEnabled = GetDlgItem(login, LOGIN_CTRL_OK)->isEnabled();
}

// Builds a handler that notes what the login dialog shows and then logs in. Both `seen` and the
// test object are held by reference and must outlive the watch. The reading comes first, because
// typing and pressing OK may change the texts.
WindowHandler TourTest::AnswerLogin(LoginSeen& seen, bool picture)
{
    return [&seen, picture, this](QWidget* w) {
        auto* login = dynamic_cast<CLoginDlg*>(w);
        if (!login) {
            ADD_FAILURE() << "expected the login dialog, saw \"" << w->windowTitle().toStdString() << "\"";
            CloseLikeAUser(w);
            return;
        }
        ReadLogin(login, seen);
        seen.status = ConnectionText();
        if (picture) Picture(login, QStringLiteral("Login - ") + seen.title);
        hands::TypeIntoField(GetDlgItemAs<QLineEdit>(login, LOGIN_CTRL_PASSWORD), kDemoPassword);
        hands::Click(GetDlgItemAs<QPushButton>(login, LOGIN_CTRL_OK));
    };
}

// Builds a handler that waits for a message in the login dialog, notes and pictures it, and then
// cancels. After 20 s it goes on without the message, so the caller judges by `seen`. A window of
// another kind is closed without a failure and leaves `seen` untouched.
WindowHandler TourTest::CancelLogin(LoginSeen& seen, const QString& awaited, const QString& picture)
{
    return [&seen, awaited, picture, this](QWidget* w) {
        auto* login = dynamic_cast<CLoginDlg*>(w);
        if (!login) {
            CloseLikeAUser(w);
            return;
        }
        auto* second = GetDlgItemAs<QLabel>(login, LOGIN_CTRL_MESSAGE);
        vornatest::PumpUntil([&] { return second->text().contains(awaited); }, 20000);
        ReadLogin(login, seen);
        seen.status = ConnectionText();
        Picture(login, picture);
        hands::Activate(login);
        hands::Click(GetDlgItemAs<QPushButton>(login, 2)); // Cancel
    };
}

// Chooses a menu command that should bring up the login dialog, and returns what the dialog
// showed.
LoginSeen TourTest::LogInFromMenu(unsigned command, bool picture)
{
    LoginSeen seen;
    WhileWatching(
        [&] {
            EXPECT_TRUE(ChooseMenuCommand(command)) << "the File menu does not offer command " << command;
            // The dialog may open only after the menu has closed. Waiting inside the action keeps
            // the watch going until the handler has read the dialog, for at most 15 s.
            vornatest::PumpUntil([&] { return seen.answered; }, 15000);
        },
        AnswerLogin(seen, picture));
    return seen;
}

// Ends the program as File > Exit does, through its question and its closing window to
// ExitInstance. After it StartProgram may be called again in the same test.
void TourTest::ExitProgram()
{
    ASSERT_NE(Frame(), nullptr);
    // The window may be deleted as it closes; the guarded pointer is null then, which the wait
    // below takes as closed.
    QPointer<CMainFrame> frame = Frame();
    bool asked = false;
    WhileWatching([&] { ChooseMenuCommand(ID_APP_EXIT); }, AnswerExitWithOk(asked));
    EXPECT_TRUE(asked) << "File > Exit asked nothing";
    const bool closed = vornatest::PumpUntil([&] { return !frame || !frame->isVisible(); }, 10000);
    EXPECT_TRUE(closed) << "the main window stayed open after Exit";
    if (!closed)
        return; // the program's loop would run on: TearDown ends it
    app_->Run(); // the loop ends at once: the window is closed
    // Set before ExitInstance is called, so that TearDown does not call it a second time.
    exited_ = true;
    EXPECT_EQ(app_->ExitInstance(), 0);
}

// Null before StartProgram, after the program was destroyed, and when its main window is of
// another type. The callers rely on null here rather than on a flag.
CMainFrame* TourTest::Frame() const { return app_ ? dynamic_cast<CMainFrame*>(app_->MainFrame()) : nullptr; }

namespace {

// The framework's windows carry no meta-object of their own: found by their C++ type.
template <class T>
T* FindDescendant(QWidget* root)
{
    // A null root is allowed, so the strips can be asked for without a main window and are null
    // then.
    if (!root)
        return nullptr;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (auto* t = dynamic_cast<T*>(w))
            return t;
    return nullptr;
}

} // namespace

// Searched anew at each call, so no pointer to a strip outlives a restart of the program.
vorna::detail::TabStrip* TourTest::UpperStrip() const { return FindDescendant<CTabUpWnd>(Frame()); }

vorna::detail::TabStrip* TourTest::LowerStrip() const { return FindDescendant<CTabLoWnd>(Frame()); }

// ---------------------------------------------------------------- what a user does

bool TourTest::ClickTab(vorna::detail::TabStrip* strip, int index)
{
    return hands::ClickTabLabel(strip->TabBar(), index);
}

// Clicks the tab with that title and returns its page, or null with a failure when there is none.
// The titles on the bar are compared without the blanks around them, so `title` must be given
// without blanks. The click is watched: a window that opens with the tab is recorded and closed.
QWidget* TourTest::OpenTab(vorna::detail::TabStrip* strip, const QString& title)
{
    QTabBar* bar = strip->TabBar();
    for (int i = 0; i < bar->count(); ++i)
        if (bar->tabText(i).trimmed() == title) {
            WhileWatching([&] { EXPECT_TRUE(ClickTab(strip, i)); });
            return strip->GetPage(i);
        }
    ADD_FAILURE() << "no tab " << title.toStdString();
    return nullptr;
}

void TourTest::ClickRow(QListWidget* list, int row)
{
    ASSERT_NE(list->item(row), nullptr) << "the list has no row " << row;
    // An item's rectangle is in the coordinates of the list's viewport, so the click goes there
    // and not to the list widget, whose frame would shift it.
    hands::Click(list->viewport(), list->visualItemRect(list->item(row)).center());
    EXPECT_TRUE(hands::SettleUntil([&] { return list->currentRow() == row; }, 2000))
        << "a click did not select row " << row;
}

void TourTest::ClickOk(QDialog* dlg)
{
    // The button is found by its standard role, not its label, so another wording on it does not
    // matter.
    auto* buttons = dlg->findChild<QDialogButtonBox*>();
    QPushButton* ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
    if (!ok) {
        ADD_FAILURE() << "\"" << dlg->windowTitle().toStdString() << "\" has no OK button";
        CloseLikeAUser(dlg);
        return;
    }
    hands::Activate(dlg);
    hands::Click(ok);
}

// Right-clicks and chooses the item in the menu that opens. False means that no menu came or that
// it lacks the item. A dialog the item brings up reaches the same handler and is closed, so this
// suits items that act at once.
bool TourTest::ChooseInContextMenu(QWidget* w, const QPoint& at, const QString& item)
{
    bool chosen = false;
    WhileWatching([&] { RightClickAt(w, at); },
                  [&](QWidget* opened) {
                      auto* menu = qobject_cast<QMenu*>(opened);
                      if (!menu) {
                          CloseLikeAUser(opened);
                          return;
                      }
                      // When the item is not there the menu is closed by hand; left open it would
                      // keep the watch waiting.
                      chosen = hands::ChooseInPopup(menu, item);
                      if (!chosen)
                          hands::CloseMenus();
                  });
    return chosen;
}

void TourTest::ToggleColumn(ListHeaderWnd* header, const QString& name)
{
    EXPECT_TRUE(ChooseInContextMenu(header, QPoint(header->width() / 2, header->GetHeaderHeight() / 2), name))
        << "the header's menu offers no " << name.toStdString();
}

CStockOrderDlg* TourTest::OpenBuyOrderFor(const QString& issue)
{
    return OpenOrderPageFor(QStringLiteral("Buy Order"), issue);
}

QWidget* TourTest::OpenLowerTab(const QString& title)
{
    auto* strip = LowerStrip();
    QTabBar* bar = strip->TabBar();
    for (int i = 0; i < bar->count(); ++i)
        if (bar->tabText(i).trimmed() == title) {
            WhileWatching([&] { EXPECT_TRUE(ClickTab(strip, i)); });
            return strip->GetPage(i);
        }
    ADD_FAILURE() << "no lower tab " << title.toStdString();
    return nullptr;
}

// Opens an order page and puts the issue into its box. The name must be listed before it is typed,
// so the box gets up to 20 s to fill. Returns null, with a failure, if page, box or issue is
// missing.
CStockOrderDlg* TourTest::OpenOrderPageFor(const QString& tab, const QString& issue)
{
    auto* page = dynamic_cast<CStockOrderDlg*>(OpenTab(LowerStrip(), tab));
    auto* issues = page ? GetDlgItemAs<QComboBox>(page, 5127) : nullptr;
    if (!issues) {
        ADD_FAILURE() << "the " << tab.toStdString() << " page did not open with its Issue box";
        return nullptr;
    }
    if (!hands::SettleUntil([&] { return issues->findText(issue) >= 0; }, 20000)) {
        ADD_FAILURE() << "the " << tab.toStdString() << " page lists no " << issue.toStdString();
        return nullptr;
    }
    // Leaving the field with Tab completes the entry. The page takes the instrument a little
    // later, hence the wait that follows; a caller that depends on it can compare
    // EntrySide().instrument.
    hands::TypeIntoField(issues, issue, /*tabOut=*/true);
    hands::SettleUntil([&] { return page->EntrySide().instrument == issue; }, 5000);
    return page;
}

// Finds a point on the bare page, where a click meets no control. The search starts at the top
// right and goes left in steps of 11 pixels and down in steps of 7. If nothing is free, the top
// left of the area is returned, whatever lies there.
QPoint TourTest::EmptyPlaceOf(QWidget* page)
{
    // Within the part of the page the strip shows, away from its edges.
    const QRect shown = page->visibleRegion().boundingRect().adjusted(8, 8, -8, -8);
    for (int y = shown.top(); y < shown.bottom(); y += 7)
        for (int x = shown.right(); x > shown.left(); x -= 11)
            if (!page->childAt(QPoint(x, y)) && page->visibleRegion().contains(QPoint(x, y)))
                return QPoint(x, y);
    return shown.topLeft();
}

// Opens the Alerts Manager from the alert box's menu, lets `drive` work in it, pictures it and
// presses OK. Returns whether the dialog opened. A missing menu item goes through Check, so it can
// be listed as a known fault.
bool TourTest::InAlertsManager(const std::function<void(CAlertsManagerDlg&)>& drive, const QString& picture)
{
    auto* upper = dynamic_cast<CTabUpWnd*>(UpperStrip());
    QWidget* box = upper && upper->Alerts() ? upper->Alerts()->GetAlertBoxWnd() : nullptr;
    if (!box) {
        ADD_FAILURE() << "no alert box";
        return false;
    }
    bool ran = false;
    bool offered = false;
    QStringList menuItems;
    // Used by two watches, the one around the menu choice and the outer one, since the dialog may
    // turn up during either. `ran` makes sure it is driven once; other windows are closed.
    const WindowHandler manager = [&](QWidget* w) {
        auto* dlg = dynamic_cast<CAlertsManagerDlg*>(w);
        if (!dlg || ran) {
            CloseLikeAUser(w);
            return;
        }
        // Set before `drive`, whose input runs the event loop: a second window that comes
        // meanwhile is closed and not driven.
        ran = true;
        hands::Activate(dlg);
        drive(*dlg);
        Picture(dlg, picture);
        ClickOk(dlg);
    };
    WhileWatching(
        [&] { RightClickAt(box, QPoint(10, box->height() / 2)); },
        [&](QWidget* w) {
            if (auto* menu = qobject_cast<QMenu*>(w)) {
                QAction* item = nullptr;
                for (QAction* a : menu->actions()) {
                    // Gathered for the message below, so a failure shows what the menu did offer.
                    menuItems << hands::PlainText(a);
                    if (hands::PlainText(a) == QStringLiteral("Alerts Manager...")) item = a;
                }
                offered = item != nullptr;
                if (!item) {
                    hands::CloseMenus();
                    return;
                }
                // The manager may open while the choice is still being made (the box's menu is not
                // modal): it is watched from here too.
                WhileWatching([&] { hands::ChooseInPopup(menu, item); }, manager, 300);
                return;
            }
            manager(w);
        },
        // The dialog opens after the menu: a sanitizer build on a busy machine takes seconds to
        // build it.
        5000);
    Check(offered, QStringLiteral("Alert box menu"), FaultKind::Reported,
          "a right click on the alert box opens no menu with \"Alerts Manager...\" (menu shown: " +
              menuItems.join(QStringLiteral(", ")).toStdString() + "): the Alerts Manager cannot be opened");
    // Asked only when the item was there. Without it the dialog cannot open, and the same trouble
    // would be reported twice, the second time past the list of known faults.
    if (offered) {
        EXPECT_TRUE(ran) << "the alerts manager did not open from the alert box's menu";
    }
    return ran;
}

void TourTest::TypeInto(QWidget* page, int id, const QString& text, bool tabOut)
{
    auto* edit = GetDlgItemAs<QLineEdit>(page, id);
    ASSERT_NE(edit, nullptr) << id;
    hands::TypeIntoField(edit, text, tabOut);
}

// Opens the menus from left to right until one holds the command, and chooses it there. False when
// there is no main window, when no menu offers the command, or when the choice did not succeed. It
// does not watch for windows itself: wrap it in WhileWatching when the command may open one.
bool TourTest::ChooseMenuCommand(unsigned id)
{
    CMainFrame* frame = Frame();
    if (!frame)
        return false;
    for (QAction* top : frame->menuBar()->actions()) {
        QMenu* menu = top->menu();
        if (!menu || !top->isVisible())
            continue;
        // Which menu holds the item is known only once it has opened: some fill themselves then.
        QMenu* open = hands::OpenMenuBarMenu(frame->menuBar(), hands::PlainText(top));
        if (!open)
            continue;
        hands::Settle(20);
        if (QAction* item = FindMenuItem(open, id))
            return hands::ChooseInPopup(open, item);
        // The menu has to close before the next one is opened.
        hands::CloseMenus();
    }
    return false;
}

// Opens the menus as a user does and lists their commands with path, enabled and checked state. A
// title in `only` limits this to one menu; an empty one reads them all. Items of a disabled
// sub-menu are missing, since it cannot be opened.
std::vector<MenuEntry> TourTest::ReadMenuBar(const QString& only)
{
    std::vector<MenuEntry> out;
    CMainFrame* frame = Frame();
    if (!frame)
        return out;
    // Keeps a WhileWatching around this call from taking the menus opened here for windows to
    // handle: its scan does nothing while the hands are navigating.
    const hands::NavigatingScope looking;
    // Lists the plain items of an open menu first and then goes into its sub-menus. These are
    // collected beforehand, so no click opens anything while the actions are being gone through.
    std::function<void(QMenu*, const QString&)> walk = [&](QMenu* menu, const QString& path) {
        // Sub-menus fill themselves as they open: each is opened by a click on its item.
        std::vector<std::pair<QAction*, QString>> subs;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            if (a->menu()) {
                subs.emplace_back(a, path + QStringLiteral(" > ") + hands::PlainText(a));
                continue;
            }
            // Items without a command number are left out. The text keeps what follows a tab, so
            // an entry can read "File > Open", a tab and "Ctrl+O"; SanitiseCaption cuts that part
            // off.
            if (const unsigned id = CommandIdOf(a))
                out.push_back({id, path + QStringLiteral(" > ") + a->text().remove(QLatin1Char('&')), a->isEnabled(),
                               a->isChecked()});
        }
        for (auto& [a, subPath] : subs) {
            if (!a->isEnabled())
                continue;
            hands::ClickAt(menu->mapToGlobal(menu->actionGeometry(a).center()));
            QMenu* sub = a->menu();
            if (!hands::SettleUntil([&] { return sub->isVisible(); }, 3000)) {
                ADD_FAILURE() << "the sub-menu " << subPath.toStdString() << " did not open on a click";
                continue;
            }
            hands::Settle(20);
            walk(sub, subPath);
        }
    };
    // The titles are gathered before anything is opened, and each menu is then looked up again by
    // its title.
    QStringList titles;
    for (QAction* top : frame->menuBar()->actions())
        if (top->menu() && top->isVisible() && (only.isEmpty() || hands::PlainText(top) == only))
            titles << hands::PlainText(top);
    for (const QString& title : titles) {
        QMenu* menu = hands::OpenMenuBarMenu(frame->menuBar(), title);
        if (!menu)
            continue;
        hands::Settle(20);
        walk(menu, title);
        hands::CloseMenus();
    }
    return out;
}

// Reads the present state of one command, opening as few menus as it can. An empty entry comes
// back when no menu shows the command.
MenuEntry TourTest::ReadMenuItem(unsigned id)
{
    // Only the menu that holds the item is opened, when that is known before it opens.
    QString only;
    if (CMainFrame* frame = Frame())
        for (QAction* top : frame->menuBar()->actions())
            if (top->menu() && FindMenuItem(top->menu(), id))
                only = hands::PlainText(top);
    for (const MenuEntry& e : ReadMenuBar(only))
        if (e.id == id)
            return e;
    // The menu picked beforehand may no longer show the item once it has opened, so all menus are
    // read then. With `only` empty the first loop has done that already.
    if (!only.isEmpty())
        for (const MenuEntry& e : ReadMenuBar())
            if (e.id == id)
                return e;
    return {};
}

// Builds a handler that chooses command `id` in a menu and leaves the windows that follow to
// `next`. `offered` is held by reference; it becomes false when the item is missing or disabled,
// and the menu is closed then. A window that is not a menu goes straight to `next`.
WindowHandler TourTest::ChooseFromMenuThen(unsigned id, bool& offered, WindowHandler next)
{
    return [this, id, &offered, next](QWidget* w) {
        auto* menu = qobject_cast<QMenu*>(w);
        if (!menu)
            return next(w);
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (CommandIdOf(a) == id)
                item = a;
        offered = item && item->isEnabled();
        if (!offered)
            return hands::CloseMenus();
        // The item's dialog may keep this call from returning until it is closed, so a watch of
        // its own has to be running to let `next` answer it.
        WhileWatching([&] { hands::ChooseInPopup(menu, item); }, next);
    };
}

void TourTest::RightClickAt(QWidget* w, const QPoint& at)
{
    hands::Activate(w);
    hands::RightClick(w, at);
}

// Puts an instrument into the first cell of the Aggregated Orders tab and waits until its ladder
// shows asks. If the cell's own box does not list the name, Check reports it and a row is dragged
// from the Market Minder instead. Returns null, with a failure, if neither way gives asks.
CAggsWnd* TourTest::OpenAggregatedLadder(const QString& issue)
{
    auto* grid = dynamic_cast<CAggContainer*>(OpenTab(UpperStrip(), QStringLiteral("Aggregated Orders")));
    CAggsWnd* cell = grid ? grid->Cell(0) : nullptr;
    if (!cell) {
        ADD_FAILURE() << "the Aggregated Orders tab has no cell";
        return nullptr;
    }
    // The user picks the instrument in the cell's own box once it lists the market's names.
    QComboBox* box = cell->Header() ? cell->Header()->Combo() : nullptr;
    const bool listed = box && hands::SettleUntil([&] { return box->findText(issue) >= 0; }, 20000);
    Check(listed, QStringLiteral("Aggregated Orders instrument box"), FaultKind::Reported,
          "the Aggregated Orders cell's instrument box does not list " + issue.toStdString());
    if (listed) {
        hands::ChooseInCombo(box, issue);
    } else if (!DragFromMinder(issue, cell->Ladder(), cell->Ladder()->rect().center())) {
        // The other way in: a minder row dropped on the cell.
        ADD_FAILURE() << "the Market Minder does not list " << issue.toStdString()
                      << " either, to drop it on the Aggregated Orders cell";
        return nullptr;
    }
    // The instrument is waited for before the asks. Asks alone prove nothing, as they could still
    // be those of the instrument shown before.
    const bool shown = hands::SettleUntil([&] { return cell->Cache()->GetInstrument() == issue; }, 10000);
    const bool asks = shown && vornatest::PumpUntil([&] {
        // Held for a single look only and let go between tries, so that new data can get into the
        // cache while the test waits.
        DSLockGuard lock(cell->Cache()->GetManager(), "tour");
        return cell->Cache()->AskCount() > 0;
    });
    if (!asks) {
        ADD_FAILURE() << "the ladder of " << issue.toStdString() << " shows no asks";
        return nullptr;
    }
    return cell;
}

// Adds the names to the profile as Item0, Item1 and so on in a section of their own. The file is
// opened for appending, so this comes after StartSimulator and UseDemoProfile, which both write
// USER.ini afresh and would drop the section.
void TourTest::KeepInMinder(const QStringList& names)
{
    QFile user(work_->filePath(QStringLiteral("USER.ini")));
    ASSERT_TRUE(user.open(QIODevice::Append));
    QByteArray section = "[MM0]\n";
    for (int i = 0; i < names.size(); ++i)
        section += "Item" + QByteArray::number(i) + "=" + names[i].toUtf8() + "\n";
    user.write(section);
}

// Drags a name from the visible Market Minder onto a widget. A name that is not listed within 10 s
// gives false without a failure, so the caller can report it in its own words; a row that is
// listed but out of sight is a failure, as nothing is scrolled here.
bool TourTest::DragFromMinder(const QString& name, QWidget* target, const QPoint& at)
{
    CMarketMinder* minder = nullptr;
    for (QWidget* w : Frame()->findChildren<QWidget*>())
        if (auto* m = dynamic_cast<CMarketMinder*>(w); m && m->isVisible())
            minder = m;
    CMarketMinderWnd* page = minder ? minder->CurrentPage() : nullptr;
    if (!page || !hands::SettleUntil([&] { return page->Items().contains(name); }, 10000))
        return false;
    CFEListWnd* list = page->List();
    const int index = int(page->Items().indexOf(name));
    const int h = list->GetRowHeight();
    // The middle of the row, counted from the first row shown: index 5 with first row 2 and a
    // height of 20 gives y = 3 * 20 + 10 = 70.
    const QPoint row(20, (index - list->GetFirstRow()) * h + h / 2);
    if (!list->rect().contains(row)) {
        ADD_FAILURE() << name.toStdString() << " lies out of sight in the Market Minder";
        return false;
    }
    hands::Drag(list, row, target, at);
    return true;
}

void TourTest::PressKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Keys go to the window that has the focus, so the main window is brought forward first.
    hands::Activate(Frame());
    hands::Key(key, modifiers);
}

namespace {

// A menu of the menu bar or one of its sub-menus: the hands open and walk those themselves.
bool IsMenuBarMenu(QMenu* menu, int depth = 0)
{
    // Follows a menu upwards through whatever holds its action. A sub-menu of File is held by the
    // File menu, which the menu bar holds, so the answer is true one level up; a context menu held
    // by nothing gives false. The depth limit ends the walk if menus hold each other in a ring.
    if (!menu || depth > 8)
        return false;
    for (QObject* holder : menu->menuAction()->associatedObjects()) {
        if (qobject_cast<QMenuBar*>(holder))
            return true;
        if (IsMenuBarMenu(qobject_cast<QMenu*>(holder), depth + 1))
            return true;
    }
    return false;
}

} // namespace

// Runs `action` while a timer looks for the windows it opens, and returns a record of each one
// dealt with. A window gets `handler`, or is closed as a user would close it when there is none.
// The call then waits for `settleMs` and for as long as a new modal window or pop-up is up, within
// a limit, so that what opens late is caught too.
std::vector<Seen> TourTest::WhileWatching(const std::function<void()>& action, const WindowHandler& handler,
                                          int settleMs, const std::function<bool()>& until)
{
    std::vector<Seen> out;
    // Windows already up are none of this watch's business, above all those of a handler it is
    // called from.
    const std::set<QWidget*> before = VisibleTopLevels();
    // Run from a handler, the windows it works in stay up meanwhile (and one of them may close,
    // uncovering another): only what the action opened is waited for.
    const auto isNew = [&](QWidget* w) { return w && !before.count(w); };
    const auto opened = [&] {
        return isNew(QApplication::activeModalWidget()) || isNew(QApplication::activePopupWidget());
    };
    // `firstSeen` tells how long a window has been up, `handled` when its handler began, and
    // `handling` whether that handler is still running.
    std::map<QWidget*, qint64> firstSeen;
    std::map<QPointer<QWidget>, qint64> handled;
    std::set<QWidget*> handling; // windows whose handler is running now
    QElapsedTimer clock;
    clock.start();
    // A handler acts with the hands, and what it does may open a window in turn (a menu item's
    // dialog): a timer does not fire again while its own slot runs, so each handler gets a timer of
    // its own that watches for the windows it opens.
    // A watch started from inside a handler takes over until it ends: the windows its action opens
    // are its own.
    static int watches = 0;
    // The outermost watch has depth 1. When its handler starts another, `watches` is 2 and the
    // outer scan holds still because 2 > 1; Leave brings the count back to 1 and the outer watch
    // goes on.
    const int depth = ++watches;
    struct Leave {
        ~Leave() { --watches; }
    } leave;
    std::function<void()> scan = [&] {
        if (hands::Navigating() || watches > depth)
            return; // the hands walking a menu or a list, or a watch of a handler's own
        // Guarded pointers, because handling one window may delete others further on in the list.
        std::vector<QPointer<QWidget>> shown;
        for (QWidget* w : VisibleTopLevels())
            shown.emplace_back(w);
        for (const QPointer<QWidget>& guard : shown) {
            QWidget* w = guard.data();
            if (!w || !w->isVisible() || before.count(w))
                continue;
            // A menu bar's menu stays open between the hands' steps (opened, then its item chosen):
            // it is never a window for the handler.
            if (IsMenuBarMenu(qobject_cast<QMenu*>(w)))
                continue;
            // Nor is a combo box's open list: the hands open and close it themselves.
            if (w->inherits("QComboBoxPrivateContainer"))
                continue;
            // Nor a typed field's completion list, which comes and goes with the typing.
            if (w->windowType() == Qt::Popup && qobject_cast<QAbstractItemView*>(w))
                continue;
            if (handled.count(QPointer<QWidget>(w))) {
                // A window still up 5 s after its handler began is a failure and is hidden so the
                // watch can end. One whose handler is still at work is left alone.
                if (clock.elapsed() - handled[QPointer<QWidget>(w)] > 5000 && !handling.count(w)) {
                    ADD_FAILURE() << "\"" << CaptionOf(w).toStdString() << "\" stayed open after it was closed";
                    w->hide();
                }
                continue;
            }
            // A modal window below another one waits for that one.
            if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != w && w->isModal())
                continue;
            // The first sighting only notes the time; a later tick handles the window once it has
            // been up for 150 ms. Seen at 100 ms, it is taken from 250 ms on.
            auto [it, fresh] = firstSeen.emplace(w, clock.elapsed());
            if (fresh || clock.elapsed() - it->second < 150)
                continue; // let it lay itself out and fill
            // Noted before the handler runs, since the inner timer scans meanwhile and would
            // otherwise handle the same window again.
            handled[QPointer<QWidget>(w)] = clock.elapsed();
            QTimer inner;
            inner.setInterval(25);
            QObject::connect(&inner, &QTimer::timeout, [&] { scan(); });
            inner.start();
            handling.insert(w);
            HandleTopLevel(w, handler, out);
            handling.erase(w);
        }
    };
    QTimer watch;
    watch.setInterval(25);
    QObject::connect(&watch, &QTimer::timeout, [&] { scan(); });
    watch.start();
    action();
    QElapsedTimer settle;
    settle.start();
    const auto awaited = [&] { return until && !until() && settle.elapsed() < 20000; };
    while (settle.elapsed() < settleMs || opened() || awaited()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (settle.elapsed() > 15000) {
            // A pop-up is asked for before a modal window: it lies on top and takes the input, so
            // it has to be closed first.
            QWidget* w = nullptr;
            if (isNew(QApplication::activePopupWidget()))
                w = QApplication::activePopupWidget();
            else if (isNew(QApplication::activeModalWidget()))
                w = QApplication::activeModalWidget();
            if (w) {
                ADD_FAILURE() << "\"" << CaptionOf(w).toStdString() << "\" left open";
                CloseLikeAUser(w);
            }
            break;
        }
    }
    watch.stop();
    // Non-modal windows that opened and are still up were handled (closed) by now; anything else
    // new and visible was missed by the watcher.
    for (QWidget* w : VisibleTopLevels()) {
        if (!before.count(w) && !handled.count(QPointer<QWidget>(w))) {
            HandleTopLevel(w, handler, out);
            vornatest::Pump();
        }
    }
    // `out` holds the records of this watch, `seen` those of the whole test. A watch inside a
    // handler ends first, so its records come before those of the watch around it.
    seen.insert(seen.end(), out.begin(), out.end());
    return out;
}

// Records, checks and pictures one new window, and then has it answered. The handler comes last
// because the window may be gone after it.
void TourTest::HandleTopLevel(QWidget* w, const WindowHandler& handler, std::vector<Seen>& out)
{
    hands::Trace("window \"" + CaptionOf(w) + "\" (" + QString::fromLatin1(w->metaObject()->className()) + ")");
    Seen s;
    s.caption = CaptionOf(w);
    s.topLevel = true;
    // A menu counts as modal too, because it holds the input while it is open.
    s.modal = w->isModal() || qobject_cast<QMenu*>(w);
    const QRect screen = ScreenRect();
    // The frame's geometry includes the title bar and border the window manager adds, so a window
    // whose inside just fits can still reach over the edge.
    EXPECT_TRUE(screen.contains(w->frameGeometry()))
        << "\"" << s.caption.toStdString() << "\" lies outside the screen: " << w->frameGeometry().x() << ","
        << w->frameGeometry().y() << " " << w->frameGeometry().width() << "x" << w->frameGeometry().height();
    // Only dialogs, boxes and pop-up menus are windows of their own.
    Check(qobject_cast<QDialog*>(w) || qobject_cast<QMenu*>(w) || w == Frame(), s.caption, FaultKind::OwnWindow,
          "\"" + s.caption.toStdString() + "\" (" + w->metaObject()->className() +
              ") opened as a window of its own; it belongs inside the main window");
    if (!qobject_cast<QMenu*>(w)) {
        s.picture = Picture(w, s.caption);
        // No rows are asked for, as a dialog's list may rightly be empty; what it does show must
        // not be cut.
        CheckLists(w, s.caption, false);
    }
    out.push_back(s);
    QPointer<QWidget> guard(w);
    if (handler)
        handler(w);
    else
        CloseLikeAUser(w);
    (void)guard;
}

// ---------------------------------------------------------------- what a user checks

void TourTest::ExpectInsideMainWindow(QWidget* w, const QString& what)
{
    // Checks that a pane is a visible child of the main window and that the part of it a user sees
    // lies on the screen. The first test leaves the method, since the rest read the widget.
    ASSERT_NE(w, nullptr) << what.toStdString() << ": no window";
    EXPECT_FALSE(w->isWindow()) << what.toStdString() << " is a window of its own";
    EXPECT_EQ(w->window(), Frame()) << what.toStdString() << " does not lie in the main window";
    EXPECT_TRUE(w->isVisible()) << what.toStdString() << " is not shown";
    // What the user sees of it: a page taller than its room scrolls inside it.
    QRect onScreen(w->mapToGlobal(QPoint(0, 0)), w->size());
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        onScreen &= QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
    const QRect screen = ScreenRect();
    Check(screen.contains(onScreen), what, FaultKind::OffScreen,
          QStringLiteral("%1 reaches outside the screen: %2,%3 %4x%5")
              .arg(what)
              .arg(onScreen.x())
              .arg(onScreen.y())
              .arg(onScreen.width())
              .arg(onScreen.height())
              .toStdString());
}

void TourTest::ExpectMainWindowOnScreen()
{
    CMainFrame* frame = Frame();
    ASSERT_NE(frame, nullptr);
    const QRect r = frame->frameGeometry();
    const QRect screen = ScreenRect();
    // The smallest size is in the message because a minimum larger than the screen explains why
    // the window does not fit.
    Check(screen.contains(r), QStringLiteral("Main window"), FaultKind::OffScreen,
          QStringLiteral("the main window (%1,%2 %3x%4, at least %5x%6) does not fit the %7x%8 screen")
              .arg(r.x())
              .arg(r.y())
              .arg(r.width())
              .arg(r.height())
              .arg(frame->minimumWidth())
              .arg(frame->minimumHeight())
              .arg(screen.width())
              .arg(screen.height())
              .toStdString());
}

// The one place where a finding becomes a failure. A failed check is only printed if its place and
// kind are in KnownFaults.h. A check that passes although it is listed there prints that the fault
// is mended, so the entry can be removed.
void TourTest::Check(bool ok, const QString& where, FaultKind kind, const std::string& message)
{
    const KnownFault* known = FindKnownFault(where, kind);
    if (ok) {
        if (known)
            std::printf("[tour] mended: %s: %s (remove it from KnownFaults.h)\n", known->where, known->what);
        return;
    }
    if (known) {
        std::printf("[tour] known fault: %s: %s\n    %s\n", known->where, known->what, message.c_str());
        return;
    }
    ADD_FAILURE() << message;
}

// Checks the lists shown in `w` and returns the row count of the first one, or 0 if none is shown.
// With `expectRows`, that first list gets up to 20 s to fill.
int TourTest::CheckLists(QWidget* w, const QString& what, bool expectRows)
{
    QList<CFEListWnd*> lists;
    // findChildren does not return the widget itself, so a list passed in directly is added here.
    if (auto* self = dynamic_cast<CFEListWnd*>(w))
        lists.push_back(self);
    for (QWidget* child : w->findChildren<QWidget*>())
        if (auto* list = dynamic_cast<CFEListWnd*>(child))
            lists.push_back(list);
    // Lists on hidden pages, or without a model or columns, are passed over. Visibility is asked
    // relative to `w`, so the answer does not depend on whether `w` itself is on the screen.
    QList<CFEListWnd*> shown;
    for (CFEListWnd* l : lists)
        if (l->isVisibleTo(w) && l->GetModel() && l->GetColumns())
            shown.push_back(l);
    if (shown.isEmpty()) {
        Check(!expectRows, what, FaultKind::NoRows, what.toStdString() + ": no list with a table shown");
        return 0;
    }
    if (expectRows) {
        Check(vornatest::PumpUntil([&] { return shown.front()->GetRowCount() > 0; }, 20000), what, FaultKind::NoRows,
              what.toStdString() + ": the list shows no rows, though its table has rows in the demo data");
    }
    vornatest::Pump();
    // -1 stands for "not set yet", as 0 is a proper row count for the first list.
    int firstRows = -1;
    for (CFEListWnd* list : shown) {
        DSTableBase* model = list->GetModel();
        ColumnSetBase* columns = list->GetColumns();
        const QFontMetrics metrics(list->font());
        QStringList empty;
        QStringList cut;
        std::int32_t rows = 0;
        {
            // Held while the cells are read, so the rows counted are still the rows read. It is
            // let go before the checks below.
            DSLockGuard lock(model->GetManager(), "tour");
            rows = model->GetRowCount();
            // At most 200 rows are read, which bounds how long the lock is held on a long table.
            const std::int32_t sample = std::min<std::int32_t>(rows, 200);
            for (int j = 0; j < columns->GetCount(); ++j) {
                // The column's place in the list and its index in the table's definition are two
                // numbers: width and name go by place, the cell's text by definition.
                const int def = columns->GetDefinitionIndex(j);
                // 6 pixels of the width are not counted as room for text. A column of 60 has room
                // for 54, so a number 55 wide counts as cut.
                const int room = columns->GetWidth(j) - 6;
                bool any = false;
                for (std::int32_t r = 0; r < sample; ++r) {
                    if (!model->SelectRow(r))
                        continue;
                    QString text;
                    model->GetListCellText(def, text, &list->GetViewRate());
                    if (text.trimmed().isEmpty())
                        continue;
                    any = true;
                    if (IsNumberText(text) && metrics.horizontalAdvance(text) > room)
                        cut << QStringLiteral("%1 \"%2\" (%3 px in %4 px)")
                                   .arg(columns->GetName(j), text)
                                   .arg(metrics.horizontalAdvance(text))
                                   .arg(room);
                }
                if (!any && sample > 0)
                    empty << columns->GetName(j);
            }
        }
        // Only the first list sets the count that is returned.
        if (firstRows < 0)
            firstRows = rows;
        // Every cell on the screen shows its whole text at the default widths, as the list paints it.
        QStringList whole;
        for (const CutListCell& c : list->FindCutCells())
            whole << QStringLiteral("%1 \"%2\" (%3 px in %4 px)").arg(c.caption, c.text).arg(c.textWidth).arg(c.room);
        // Long findings are shortened: with nine cut cells the message has the first six and
        // "...".
        if (whole.size() > 6)
            whole = whole.mid(0, 6) << QStringLiteral("...");
        Check(whole.isEmpty(), what, FaultKind::CutText,
              what.toStdString() + ": texts cut at the default width: " + whole.join(QStringLiteral("; ")).toStdString());
        if (cut.size() > 6)
            cut = cut.mid(0, 6) << QStringLiteral("...");
        Check(cut.isEmpty(), what, FaultKind::CutNumbers,
              what.toStdString() + ": numbers cut at the default width: " + cut.join(QStringLiteral("; ")).toStdString());
        // A column without any text is printed but is no failure, since the data may simply have
        // nothing for it.
        if (!empty.isEmpty())
            std::printf("[tour] %s: columns empty in all %d rows: %s\n", qPrintable(what), int(rows),
                        qPrintable(empty.join(QStringLiteral(", "))));
    }
    return firstRows < 0 ? 0 : firstRows;
}

// Draws the widget into a PNG file named after the caption and returns its path. grab() has the
// widget paint itself, so windows lying over it do not show. Captions that give the same file name
// overwrite each other, and the last picture stays.
QString TourTest::Picture(QWidget* w, const QString& caption)
{
    const QString path = QDir(PictureFolder()).filePath(SanitiseCaption(caption) + QStringLiteral(".png"));
    const QPixmap pixmap = w->grab();
    EXPECT_FALSE(pixmap.isNull()) << caption.toStdString() << ": nothing to draw";
    EXPECT_TRUE(pixmap.save(path, "PNG")) << path.toStdString();
    return path;
}

// Checks that the program came through a step: its window is there, a command's state can still be
// asked for, and the window paints when told to.
void TourTest::ExpectAlive(const QString& when)
{
    CMainFrame* frame = Frame();
    ASSERT_NE(frame, nullptr) << when.toStdString() << ": the main window is gone";
    EXPECT_TRUE(frame->isVisible()) << when.toStdString() << ": the main window is not shown";
    EXPECT_TRUE(QueryCommand(*frame, ID_APP_ABOUT).enabled) << when.toStdString() << ": commands no longer answer";
    EXPECT_FALSE(frame->grab().isNull()) << when.toStdString() << ": the main window does not paint";
}

namespace {
QString& DataFolderOverride()
{
    // Empty means that no other folder was set and the demo data in the source tree is used.
    static QString folder;
    return folder;
}
} // namespace

// The folder is handed to the simulator as an argument when it starts, so set it before Start or
// Restart; a running simulator keeps the one it was given.
void SetSimulatorDataFolder(const QString& folder) { DataFolderOverride() = folder; }

// Makes a copy of the demo data that a test may change. `dir` owns the folder, which is deleted
// with it, so it must live as long as a simulator uses the data. An empty path comes back, with a
// failure, when the copy did not succeed.
QString CopyDemoData(std::unique_ptr<QTemporaryDir>& dir)
{
    namespace fs = std::filesystem;
    dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid()) {
        ADD_FAILURE() << "no temporary folder for the demo data";
        return {};
    }
    std::error_code error;
    // The target exists already, so the contents of the data folder land directly in it. Passing
    // an error code makes the copy report trouble through it instead of throwing a filesystem
    // error.
    fs::copy(fs::path(VORNA_SOURCE_DIR) / "sim" / "data", fs::path(dir->path().toStdString()),
             fs::copy_options::recursive, error);
    if (error) {
        ADD_FAILURE() << "the demo data was not copied: " << error.message();
        return {};
    }
    return dir->path();
}

// Both the simulator's start and DemoTableRows ask here, so the rows a test expects come from the
// folder the simulator is given.
QString SimulatorDataFolder()
{
    return DataFolderOverride().isEmpty() ? QStringLiteral(VORNA_SOURCE_DIR "/sim/data") : DataFolderOverride();
}

// Reads a table of the demo data as one map per row, from column name to cell. The first line that
// is neither empty nor a # comment gives the names. A file that cannot be opened gives no rows and
// no failure.
std::vector<std::map<QString, QString>> DemoTableRows(const QString& table)
{
    const QString folder = SimulatorDataFolder().isEmpty() ? QStringLiteral(VORNA_SOURCE_DIR "/sim/data") : SimulatorDataFolder();
    QFile file(folder + QStringLiteral("/tables/") + table + QStringLiteral(".tsv"));
    std::vector<std::map<QString, QString>> rows;
    if (!file.open(QIODevice::ReadOnly)) return rows;
    QStringList header;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const QStringList cells = line.split(u'\t');
        if (header.isEmpty()) {
            header = cells;
            continue;
        }
        std::map<QString, QString>& row = rows.emplace_back();
        // A short line leaves its last columns out of the map, and cells beyond the header are
        // dropped: with the columns id and name, the line "7" gives only id = 7.
        for (qsizetype i = 0; i < header.size() && i < cells.size(); ++i) row[header[i]] = cells[i];
    }
    return rows;
}

} // namespace tour
