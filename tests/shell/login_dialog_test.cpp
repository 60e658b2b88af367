// The login dialog on its own: the password checks before anything is sent, the login call, the
// server's answers and the reconnecting form. The login call and the beep are replaced by recorders.
#include "ShellTestSupport.h"

#include "CommConnection.h"
#include "CommServ.h"
#include "Controls.h"
#include "CapsLock.h"
#include "LoginDlg.h"
#include "LoginState.h"
#include "Profile.h"
#include "WindowMessages.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace shelltest;

namespace {

// The arguments of one call to the login function, kept so that a test can check how often it was
// called and with what.
struct LoginCall {
    std::string name;
    std::string password;
};

// Gives each test a fresh dialog with recorders in place of the login call and the beep. Both
// hooks and the LoginDialogState are shared by the whole process, so they are set before the
// dialog is built and cleared again after the test.
class LoginDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A mode or message left over from an earlier test would change the form that the
        // constructor builds.
        LoginDialogState::Instance().Reset();
        CommConnection::SetNames(QString(), QString());
        // The recorder reads result at the time of the call, so a test can still change the answer
        // after SetUp has built the dialog.
        CLoginDlg::SetLoginFunction([this](const std::string& name, const std::string& password) {
            calls.push_back({name, password});
            return result;
        });
        CLoginDlg::SetBeepFunction([this] { ++beeps; });
        dlg = std::make_unique<CLoginDlg>();
        dlg->show();
    }
    void TearDown() override
    {
        // The dialog goes first, while the recorders it may call are still installed. They capture
        // the fixture and must not outlive it, so they are removed next.
        dlg.reset();
        CLoginDlg::SetLoginFunction(nullptr);
        CLoginDlg::SetBeepFunction(nullptr);
        LoginDialogState::Instance().Reset();
    }

    QLineEdit* Edit(int id) { return GetDlgItemAs<QLineEdit>(dlg.get(), id); }
    QString Line(int id) { return GetDlgItemAs<QLabel>(dlg.get(), id)->text(); }
    QPushButton* Ok() { return GetDlgItemAs<QPushButton>(dlg.get(), LOGIN_CTRL_OK); }

    // Fills the two name fields and the password. The dialog joins the names with "@", so BRKA and
    // TRADER log in as "BRKA@TRADER".
    void Type(const QString& name1, const QString& name3, const QString& password)
    {
        Edit(LOGIN_CTRL_NAME1)->setText(name1);
        Edit(LOGIN_CTRL_NAME3)->setText(name3);
        Edit(LOGIN_CTRL_PASSWORD)->setText(password);
    }

    // Plays the server's answer by posting a message to the dialog. An empty optional sends no
    // payload at all, which is a different case from a payload holding an empty string.
    void Post(unsigned message, std::optional<QString> text)
    {
        std::unique_ptr<PostPayload> payload;
        if (text)
            payload = std::make_unique<PayloadOf<QString>>(*text);
        ASSERT_TRUE(PostFeMessage(dlg->Id(), message, 0, 0, std::move(payload)));
        // Delivers the queued message at once, so the caller can check the dialog right after Post
        // without running an event loop.
        QCoreApplication::sendPostedEvents(dlg.get());
    }

    // Members are built before SetUp runs, so the working directory is already in place when the
    // dialog is created.
    TempWorkDir work;
    std::vector<LoginCall> calls;
    // What the replaced login call returns: 1 means accepted and on its way to the server, 0 means
    // refused at once.
    int result = 1;
    int beeps = 0;
    std::unique_ptr<CLoginDlg> dlg;
};

TEST_F(LoginDialogTest, PasswordIsCheckedBeforeAnythingIsSent)
{
    struct Case {
        QString password;
        const char16_t* first; // null: accepted and sent
    };
    // The allowed characters run from 32 to 127 inclusive. The cases sit on both sides of each
    // limit: 31 and 233 are refused, while the last password contains 32 and 127 and is sent.
    const Case cases[] = {
        {QString(), kLoginTextEmpty},
        {QStringLiteral("pass\u00E9"), kLoginTextNonAscii},          // above 127
        {QStringLiteral("pa\u0416ss"), kLoginTextNonAscii},          // far outside the 8-bit range
        {QStringLiteral("pa\tss"), kLoginTextNonAscii},              // a control character
        {QStringLiteral("pa\x1Fss"), kLoginTextNonAscii},            // just below the blank
        {QStringLiteral(" ~pass 127\x7F"), nullptr},                  // 32 and 127 are still allowed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        // All cases share the one dialog of the fixture, so the counts are cleared to belong to a
        // single attempt.
        calls.clear();
        beeps = 0;
        // An accepted login leaves OK disabled until the server answers. Enabling it here keeps
        // the cases independent of their order, since a click on a disabled button does nothing.
        Ok()->setEnabled(true);
        Type(QStringLiteral("BRKA"), QStringLiteral("TRADER"), c.password);
        Ok()->click();
        EXPECT_TRUE(Edit(LOGIN_CTRL_PASSWORD)->text().isEmpty()) << "emptied after every attempt";
        // A refused password must leave no trace in calls: the user gets two lines of text and one
        // beep, and OK stays usable.
        if (c.first) {
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(Line(LOGIN_CTRL_STATUS), QString::fromUtf16(c.first));
            EXPECT_EQ(Line(LOGIN_CTRL_MESSAGE), QString::fromUtf16(kLoginTextCheckKeyboard));
            EXPECT_EQ(beeps, 1);
            EXPECT_TRUE(Ok()->isEnabled());
        } else {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].name, "BRKA@TRADER");
            // The password arrives unchanged, with its leading blank neither trimmed nor replaced.
            EXPECT_EQ(calls[0].password, " ~pass 127\x7F");
            EXPECT_EQ(beeps, 0);
        }
    }
}

TEST_F(LoginDialogTest, AcceptedLoginSavesTheNamesAndWaitsForTheServer)
{
    Type(QStringLiteral("ROOT"), QStringLiteral("ADMIN"), QStringLiteral("admin1"));
    Ok()->click();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "ROOT@ADMIN");
    EXPECT_EQ(calls[0].password, "admin1");
    // A return value of 1 only means that the request was taken. The dialog stays open and waits
    // for UM_LOGINOK or UM_LOGINFAILED.
    EXPECT_EQ(Line(LOGIN_CTRL_STATUS), QString::fromUtf16(kLoginTextWait));
    EXPECT_TRUE(Line(LOGIN_CTRL_MESSAGE).isEmpty());
    EXPECT_FALSE(Ok()->isEnabled()) << "no second login while the first one is answered";
    EXPECT_TRUE(dlg->isVisible());
    // The name parts are stored separately in the profile, while CommConnection holds the joined
    // form.
    ProfileFile profile = AppProfile();
    EXPECT_EQ(profile.GetString(u"Login", u"Name1"), u"ROOT");
    EXPECT_EQ(profile.GetString(u"Login", u"Name3"), u"ADMIN");
    EXPECT_EQ(CommConnection::GetLoginName(), QStringLiteral("ROOT@ADMIN"));

    // The server refuses: OK again, the server's text on the second line, one beep.
    Post(UM_LOGINFAILED, QStringLiteral("Wrong user name or password"));
    EXPECT_TRUE(Ok()->isEnabled());
    EXPECT_EQ(Line(LOGIN_CTRL_STATUS), QStringLiteral("Login Failed.  Try Again"));
    EXPECT_EQ(Line(LOGIN_CTRL_MESSAGE), QStringLiteral("Wrong user name or password"));
    EXPECT_EQ(beeps, 1);

    // A second try, and the server's yes ends the dialog with OK.
    Type(QStringLiteral("ROOT"), QStringLiteral("ADMIN"), QStringLiteral("admin1"));
    Ok()->click();
    // The yes carries no text. It closes the dialog that the click alone had left open.
    Post(UM_LOGINOK, std::nullopt);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
}

TEST_F(LoginDialogTest, BothNamePartsEmptyLogInWithTheEmptyName)
{
    Type(QString(), QString(), QStringLiteral("x"));
    Ok()->click();
    ASSERT_EQ(calls.size(), 1u);
    // With both parts empty the name is "" and not a lone "@".
    EXPECT_EQ(calls[0].name, "");
}

TEST_F(LoginDialogTest, RefusedAtOnceShowsWrongLoginAndTheLibraryText)
{
    // The call itself fails here, so no server message follows. The dialog has to show the error
    // and enable OK again on its own.
    result = 0;
    Type(QStringLiteral("ROOT"), QStringLiteral("ADMIN"), QStringLiteral("admin1"));
    Ok()->click();
    EXPECT_EQ(Line(LOGIN_CTRL_STATUS), QStringLiteral("Wrong login"));
    EXPECT_EQ(Line(LOGIN_CTRL_MESSAGE).toStdString(), CommConnection::GetLastError());
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(Ok()->isEnabled());
    EXPECT_TRUE(AppProfile().GetString(u"Login", u"Name1").empty()) << "names are kept only after an accepted login";
}

TEST_F(LoginDialogTest, WaitWithoutTextShowsPleaseWaitAndAnEmptySecondLine)
{
    // Puts a text on the second line first, so that the next message can show that a wait without
    // text clears it.
    Post(UM_LOGINFAILED, QStringLiteral("first"));
    Post(UM_LOGINWAIT, std::nullopt);
    EXPECT_EQ(Line(LOGIN_CTRL_STATUS), QStringLiteral("Please Wait..."));
    EXPECT_TRUE(Line(LOGIN_CTRL_MESSAGE).isEmpty());
    Post(UM_LOGINWAIT, QStringLiteral("CONNECTFAILED router"));
    EXPECT_EQ(Line(LOGIN_CTRL_MESSAGE), QStringLiteral("CONNECTFAILED router"));
    // Each of the three posted messages beeps, the two waits as well as the failure.
    EXPECT_EQ(beeps, 3);
}

TEST_F(LoginDialogTest, ModeZeroOnlyCloses)
{
    // With performLogin at 0 the OK button accepts the dialog without calling the login function,
    // even though all fields are filled.
    LoginDialogState::Instance().performLogin = 0;
    Type(QStringLiteral("ROOT"), QStringLiteral("ADMIN"), QStringLiteral("admin1"));
    Ok()->click();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
}

TEST_F(LoginDialogTest, CancelKeepsTheIdentityWithAnEmptyPassword)
{
    // The flag is set by hand so that the test can see Cancel clear it.
    LoginDialogState::Instance().loginRequested = true;
    Type(QStringLiteral("ROOT"), QStringLiteral("ADMIN"), QStringLiteral("secret"));
    dlg->reject();
    // Cancel makes a login call too. It passes on the typed names but drops the typed password, so
    // "secret" must not appear in the record.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "ROOT@ADMIN");
    EXPECT_EQ(calls[0].password, "");
    EXPECT_FALSE(LoginDialogState::Instance().loginRequested.load());
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
}

TEST(LoginDialogForms, ReconnectingFormWaitsWithItsInputsOff)
{
    TempWorkDir work;
    LoginDialogState::Instance().Reset();
    // The mode and the text must be set before the dialog is built, because they decide which form
    // it shows.
    LoginDialogState::Instance().reconnectMode = true;
    LoginDialogState::Instance().SetMessageText(QStringLiteral("link lost"));
    int beeps = 0;
    CLoginDlg::SetBeepFunction([&beeps] { ++beeps; });
    {
        CLoginDlg dlg;
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Reconnecting..."));
        EXPECT_EQ(GetDlgItemAs<QLabel>(&dlg, LOGIN_CTRL_STATUS)->text(), QStringLiteral("Please Wait..."));
        EXPECT_EQ(GetDlgItemAs<QLabel>(&dlg, LOGIN_CTRL_MESSAGE)->text(), QStringLiteral("link lost"));
        for (int id : {LOGIN_CTRL_OK, LOGIN_CTRL_NAME1, LOGIN_CTRL_NAME3, LOGIN_CTRL_PASSWORD})
            EXPECT_FALSE(GetDlgItem(&dlg, id)->isEnabled()) << id;
        // The first dialog uses the flag up. The dialog in the second block relies on that to come
        // up in its normal form.
        EXPECT_FALSE(LoginDialogState::Instance().reconnectMode.load()) << "the form is shown once";

        // A failure gives the user the inputs back so a new password can be typed.
        PostFeMessage(dlg.Id(), UM_LOGINFAILED, 0, 0, std::make_unique<PayloadOf<QString>>(QStringLiteral("no")));
        // The message is only queued by PostFeMessage, so the inputs are still off until this call
        // delivers it.
        QCoreApplication::sendPostedEvents(&dlg);
        for (int id : {LOGIN_CTRL_OK, LOGIN_CTRL_PASSWORD})
            EXPECT_TRUE(GetDlgItem(&dlg, id)->isEnabled()) << id;
    }
    {
        // Nothing is reset between the blocks, so a normal title and an enabled OK prove that the
        // first dialog left no reconnect state behind.
        CLoginDlg dlg;
        dlg.show();
        EXPECT_NE(dlg.windowTitle(), QStringLiteral("Reconnecting..."));
        EXPECT_TRUE(GetDlgItem(&dlg, LOGIN_CTRL_OK)->isEnabled());
    }
    CLoginDlg::SetBeepFunction(nullptr);
    LoginDialogState::Instance().Reset();
}

// The failure that opened the dialog is told by that dialog, whole, and once: the dialog a user
// opens later (File > Relogin) shows the state as it is then, not the old text.
TEST(LoginDialogForms, AFailureIsToldOnceAndWhole)
{
    TempWorkDir work;
    LoginDialogState& state = LoginDialogState::Instance();
    state.Reset();
    CLoginDlg::SetBeepFunction([] {});
    const QString failure = QStringLiteral(
        "LOGINFAILED Your session was ended by the trading system's operator at 14:02; log in again or call the "
        "exchange's help desk before you go on trading");
    state.reconnectMode = true;
    // Stores the failure text for the next dialog. The whole string must arrive there, including
    // its leading LOGINFAILED.
    state.RequestDialog(failure);
    {
        CLoginDlg dlg;
        dlg.show();
        auto* line = GetDlgItemAs<QLabel>(&dlg, LOGIN_CTRL_MESSAGE);
        EXPECT_EQ(line->text(), failure);
        // Filled before it was sized: the wrapped text has the room it needs.
        EXPECT_GE(line->height(), line->heightForWidth(line->width())) << "the failure text is cut";
        // The label must be taller than one line of its font. Together with the check above, this
        // shows that the text is wrapped and not merely cut off.
        EXPECT_GT(line->height(), line->fontMetrics().height()) << "the long text shows on one line";
    }
    {
        // The first dialog consumed both the text and the reconnect mode, so this one starts with
        // two empty lines and its password field enabled.
        CLoginDlg dlg;
        dlg.show();
        EXPECT_EQ(GetDlgItemAs<QLabel>(&dlg, LOGIN_CTRL_MESSAGE)->text(), QString());
        EXPECT_EQ(GetDlgItemAs<QLabel>(&dlg, LOGIN_CTRL_STATUS)->text(), QString());
        EXPECT_TRUE(GetDlgItem(&dlg, LOGIN_CTRL_PASSWORD)->isEnabled());
    }
    CLoginDlg::SetBeepFunction(nullptr);
    state.Reset();
}

} // namespace

namespace {

// A keyboard whose Caps Lock can (or cannot) be read and switched.
class FakeCapsLock final : public CapsLockControl {
public:
    explicit FakeCapsLock(std::optional<bool> state) : state_(state) {}
    std::optional<bool> IsOn() override { return state_; }
    bool TurnOff() override
    {
        // Counted before the state is looked at, so an attempt that fails is counted as well.
        ++turnOffs;
        if (!state_) return false;
        state_ = false;
        return true;
    }
    int turnOffs = 0;

private:
    std::optional<bool> state_;
};

// Installs a control for the length of a test. It is declared after the fake and before the
// dialog, so destruction runs in the order dialog, scope, fake, and the global pointer never
// refers to a fake that is gone.
struct CapsLockScope {
    explicit CapsLockScope(CapsLockControl* c) { SetCapsLockControl(c); }
    ~CapsLockScope() { SetCapsLockControl(nullptr); }
};

} // namespace

TEST(LoginCapsLock, TheDialogSwitchesCapsLockOffWhereThePlatformCan)
{
    FakeCapsLock caps(true);
    CapsLockScope scope(&caps);
    CLoginDlg dlg;
    dlg.show();
    // One call is enough: the fake reports success and then reads as off, so there is nothing left
    // to warn about.
    EXPECT_EQ(caps.turnOffs, 1);
    EXPECT_EQ(caps.IsOn(), std::optional<bool>(false));
    EXPECT_FALSE(dlg.CapsLockWarningShown());
}

TEST(LoginCapsLock, WhereItCannotTheDialogSaysWhileItIsOn)
{
    // Without a readable state the dialog has to work out Caps Lock from the keys typed into the
    // password field.
    FakeCapsLock caps(std::nullopt);
    CapsLockScope scope(&caps);
    CLoginDlg dlg;
    dlg.show();
    QLineEdit* password = GetDlgItemAs<QLineEdit>(&dlg, LOGIN_CTRL_PASSWORD);
    ASSERT_NE(password, nullptr);
    EXPECT_FALSE(dlg.CapsLockWarningShown());
    QTest::keyClick(password, Qt::Key_A, Qt::NoModifier); // types "a": off
    EXPECT_FALSE(dlg.CapsLockWarningShown());
    // The letter before told the dialog that Caps Lock was off, so this key press means on. The
    // second press further down turns it back.
    QTest::keyClick(password, Qt::Key_CapsLock);
    EXPECT_TRUE(dlg.CapsLockWarningShown());
    auto* label = dlg.findChild<QLabel*>(QStringLiteral("CapsLockWarning"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Caps Lock is on"));
    QTest::keyClick(password, Qt::Key_CapsLock);
    EXPECT_FALSE(dlg.CapsLockWarningShown());
    // An upper-case letter without Shift: Caps Lock was switched on elsewhere.
    QTest::keyClicks(password, QStringLiteral("B"), Qt::NoModifier);
    EXPECT_TRUE(dlg.CapsLockWarningShown());
    // An upper-case letter with Shift held is what a keyboard types with Caps Lock off, so the
    // warning goes away again.
    QTest::keyClicks(password, QStringLiteral("C"), Qt::ShiftModifier);
    EXPECT_FALSE(dlg.CapsLockWarningShown());
}

// Caps Lock is on exactly when the letter's case disagrees with Shift. "A" without Shift and "a"
// with Shift both mean on, while a digit or an empty text tells nothing and gives no value.
TEST(LoginCapsLock, LettersTellTheStateOtherKeysDoNot)
{
    EXPECT_EQ(CapsLockFromLetter(QStringLiteral("a"), false), std::optional<bool>(false));
    EXPECT_EQ(CapsLockFromLetter(QStringLiteral("A"), false), std::optional<bool>(true));
    EXPECT_EQ(CapsLockFromLetter(QStringLiteral("a"), true), std::optional<bool>(true));
    EXPECT_EQ(CapsLockFromLetter(QStringLiteral("A"), true), std::optional<bool>(false));
    EXPECT_EQ(CapsLockFromLetter(QStringLiteral("1"), false), std::nullopt);
    EXPECT_EQ(CapsLockFromLetter(QString(), false), std::nullopt);
}

namespace {

// A loopback port nobody listens on (taken from the system, then let go).
int UnusedPort()
{
    // If no socket can be had, fd is -1, bind fails on it and the function ends up returning 0.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which asks the system to pick a free one when
    // binding.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // getsockname reads back the port that bind chose. It runs only if bind succeeded, because
    // otherwise there is no port to read.
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    ::close(fd);
    // The port is stored in network byte order and must be converted before it goes into the
    // endpoint text. 0 means failure, which the caller checks with ASSERT_GT.
    return ok ? ntohs(a.sin_port) : 0;
}

} // namespace

TEST(LoginWithoutServer, SaysTheTradingSystemCannotBeReachedNotWrongLogin)
{
    TempWorkDir work;
    const int port = UnusedPort();
    ASSERT_GT(port, 0);
    // The file is written before CommConnection::Start, so the endpoint with the unused port is
    // there when the connection starts up.
    work.Write(QStringLiteral("QelGUI.ini"), QStringLiteral("[COMMSERV]\nEndpoint=tcp://127.0.0.1:%1\nSendTimeout=300\n"
                                                            "ExtraPassword=ZQH\n")
                                                 .arg(port)
                                                 .toUtf8());
    LoginDialogState::Instance().Reset();
    // Only the beep is replaced here. The login goes through CommConnection, because the test is
    // about what a failed connection looks like in the dialog.
    CLoginDlg::SetBeepFunction([] {});
    CommConnection::Start();
    // Register returns 1 although nothing listens on the port, so the missing server shows up only
    // at the login itself.
    ASSERT_EQ(CommConnection::Register("ROOT@ADMIN"), 1) << "attaching needs no server";
    {
        CLoginDlg dlg;
        dlg.show();
        GetDlgItemAs<QLineEdit>(&dlg, LOGIN_CTRL_NAME1)->setText(QStringLiteral("ROOT"));
        GetDlgItemAs<QLineEdit>(&dlg, LOGIN_CTRL_NAME3)->setText(QStringLiteral("ADMIN"));
        GetDlgItemAs<QLineEdit>(&dlg, LOGIN_CTRL_PASSWORD)->setText(QStringLiteral("admin1"));
        dlg.OnOK();
        // This flag separates an unreachable server from a refused login, which would show "Wrong
        // login" on the same line.
        EXPECT_TRUE(CommConnection::LoginFoundNoServer());
        EXPECT_EQ(GetDlgItemAs<QLabel>(&dlg, LOGIN_CTRL_STATUS)->text(), QStringLiteral("The trading system cannot be reached"));
        // The library says what it saw.
        EXPECT_FALSE(GetDlgItemAs<QLabel>(&dlg, LOGIN_CTRL_MESSAGE)->text().isEmpty());
        EXPECT_TRUE(GetDlgItemAs<QPushButton>(&dlg, LOGIN_CTRL_OK)->isEnabled()) << "the user may try again";
    }
    // The connection is closed after the block has destroyed the dialog, and the shared hook and
    // state are then put back for the tests that follow.
    CommServClose();
    CLoginDlg::SetBeepFunction(nullptr);
    LoginDialogState::Instance().Reset();
}
