// The trading system goes away while the workstation is on line: "Reconnecting..." waits and then
// tells that the system cannot be reached; the user cancels it. When the system is back, the
// program does not log in by itself with the password it had: it stays NOT CONNECTED until the
// user logs in with File > Connect.
#include "TourSupport.h"

#include "CommServ.h"
#include "Controls.h"
#include "LoginDlg.h"
#include "LoginState.h"
#include "MainFrame.h"
#include "QtPump.h"
#include "Status.h"
#include "StatusPanes.h"
#include "UserInput.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tour {
namespace {

const QString kLoginAccepted = QStringLiteral("login of ROOT@ADMIN accepted");

class TourReconnectCancel : public TourTest {
protected:
    int LoginsAccepted() { return Simulator().Log().count(kLoginAccepted); }
};

TEST_F(TourReconnectCancel, CancelWhileTheSystemIsAwayKeepsTheProgramOffLineWhenItIsBack)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(hands::SettleUntil([&] { return ConnectionText().contains(QStringLiteral("ON LINE")); }, 20000))
        << "not on line after the login: \"" << ConnectionText().toStdString() << "\"";
    ASSERT_TRUE(vornatest::PumpUntil([&] { return LoginsAccepted() == 1; }, 10000)) << Simulator().Log().toStdString();

    // The system goes away: "Reconnecting..." opens and waits, then says the system cannot be
    // reached; the user presses Cancel.
    LoginSeen seen;
    WhileWatching(
        [&] {
            Simulator().Stop();
            hands::SettleUntil([&] { return seen.answered; }, 30000);
        },
        CancelLogin(seen, QStringLiteral("CONNECTFAILED"), QStringLiteral("Login - the system cannot be reached")));
    ASSERT_TRUE(seen.answered) << "the lost link opened no dialog";
    EXPECT_EQ(seen.title, QStringLiteral("Reconnecting..."));
    EXPECT_TRUE(seen.second.contains(QStringLiteral("CONNECTFAILED"))) << seen.second.toStdString();
    EXPECT_FALSE(seen.okEnabled);
    hands::Settle(500);
    EXPECT_TRUE(ConnectionText().contains(QStringLiteral("NOT CONNECTED"))) << ConnectionText().toStdString();

    // The system is back on the same address. The link comes up; the login it would send first on
    // the new link is not sent: the system logs no login, nothing opens, the status line stays.
    QString error;
    ASSERT_TRUE(Simulator().Restart(error)) << error.toStdString();
    std::vector<Seen> opened = WhileWatching(
        [&] {
            ASSERT_TRUE(vornatest::PumpUntil([] { return CommServDefaultSession().IsLinkUp(); }, 20000))
                << "the link did not come back to the restarted system";
            // The system checks a password on a thread of its own: time enough for it to log one.
            hands::Settle(5000);
        },
        [&](QWidget* w) { CloseLikeAUser(w); });
    EXPECT_EQ(LoginsAccepted(), 1) << "the cancelled login was taken again:\n" << Simulator().Log().toStdString();
    EXPECT_TRUE(opened.empty()) << "a window opened while the system came back: " << opened.front().caption.toStdString();
    EXPECT_TRUE(ConnectionText().contains(QStringLiteral("NOT CONNECTED"))) << ConnectionText().toStdString();
    Picture(Frame(), QStringLiteral("Main window - the system is back after Cancel"));

    // File > Connect: the user types the password, and the program goes on line.
    ASSERT_TRUE(LogInFromMenu(ID_APP_CONNECT).answered) << "File > Connect showed no login dialog";
    EXPECT_TRUE(hands::SettleUntil([&] { return ConnectionText().contains(QStringLiteral("ON LINE")); }, 30000))
        << "not on line after File > Connect: \"" << ConnectionText().toStdString() << "\"";
    EXPECT_EQ(LoginsAccepted(), 2);
    Picture(Frame(), QStringLiteral("Main window - on line after Connect"));
    ExitProgram();
}

} // namespace
} // namespace tour
