// The tour's logins: a cancelled login, then Connect from the File menu; Relogin.
#include "TourSupport.h"

#include "CommConnection.h"
#include "Controls.h"
#include "LoginDlg.h"
#include "LoginState.h"
#include "MainFrame.h"
#include "QtPump.h"
#include "TabUpWnd.h"
#include "UserInput.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

namespace tour {
namespace {

class TourLogin : public TourTest {
protected:
    // The Instruments tab shows the demo's instruments.
    int InstrumentRows()
    {
        auto* strip = UpperStrip();
        const QTabBar* bar = strip->TabBar();
        for (int i = 0; i < bar->count(); ++i) {
            if (bar->tabText(i).trimmed() == QStringLiteral("Instruments")) {
                ClickTab(strip, i);
                return CheckLists(strip->GetPage(i), QStringLiteral("Instruments"), true);
            }
        }
        ADD_FAILURE() << "no Instruments tab";
        return 0;
    }
};

TEST_F(TourLogin, CancelledLoginOpensTheWindowUnconnectedAndConnectLogsInLater)
{
    StartSimulator();
    QElapsedTimer startUp;
    startUp.start();
    ASSERT_TRUE(StartProgram(/*cancelLogin=*/true));
    // The main window comes at once after Cancel, not after the tables have been refused one by one.
    Check(startUp.elapsed() < 10000, QStringLiteral("Cancelled login"), FaultKind::Reported,
          "the main window came " + std::to_string(startUp.elapsed() / 1000) + " s after the login was cancelled");
    EXPECT_FALSE(CommConnection::IsLoggedIn());
    Picture(Frame(), QStringLiteral("Main window - not logged in"));

    // The program stays up while it is not logged in (it once fell over some 16 s after a
    // cancelled login, when the tabs' tables were refused).
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000) {
        vornatest::PumpUntil([] { return false; }, 500);
        ASSERT_NE(Frame(), nullptr);
    }
    ExpectAlive(QStringLiteral("20 s after a cancelled login"));

    // File > Connect: the login dialog, the password, and the program is on line with its tables.
    EXPECT_TRUE(LogInFromMenu(ID_APP_CONNECT).answered) << "File > Connect showed no login dialog";
    EXPECT_TRUE(vornatest::PumpUntil([] { return CommConnection::IsLoggedIn(); }, 30000)) << "not on line after Connect";
    EXPECT_GT(InstrumentRows(), 0);
    Picture(Frame(), QStringLiteral("Main window - connected later"));
    ExitProgram();
}

TEST_F(TourLogin, ReloginFromTheFileMenu)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(CommConnection::IsLoggedIn());
    EXPECT_FALSE(QueryCommand(*Frame(), ID_APP_CONNECT).enabled) << "Connect is offered while connected";
    // The login dialog comes when the server asks for the password again.
    EXPECT_TRUE(LogInFromMenu(ID_APP_RELOGIN).answered) << "File > Relogin asked for no password";
    Check(vornatest::PumpUntil([] { return CommConnection::IsLoggedIn(); }, 30000), QStringLiteral("1066"),
          FaultKind::Silent, "not on line after File > Relogin and the password");
    ExpectAlive(QStringLiteral("after Relogin"));
    ExitProgram();
}

} // namespace
} // namespace tour
