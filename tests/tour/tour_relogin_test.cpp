// The tour's logins taken again: the trading system ends the workstation's login (an operator's
// "LOGINFAILED"), the user cancels the "Reconnecting..." dialog (the system lets the session go and
// the lists stand still), logs in with File > Connect and later with File > Relogin; after each
// login the lists move again. And the clearing warning of an asset operation shows its whole text.
#include "TourSupport.h"

#include "Application.h"
#include "CommConnection.h"
#include "CommServ.h"
#include "ConfirmDlgs.h"
#include "Controls.h"
#include "DSConnectionManager.h"
#include "DSTableBase.h"
#include "ListWnd.h"
#include "LoginDlg.h"
#include "LoginState.h"
#include "MainFrame.h"
#include "QtPump.h"
#include "Status.h"
#include "StatusPanes.h"
#include "TabUpWnd.h"
#include "UserInput.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdint>

namespace tour {
namespace {

// A connection of the trading system's own staff: the demo operator ROOT@OPER, one of the
// "Commanders", whose text commands the workstation obeys.
class OperatorConnection {
public:
    bool Start(const QString& endpoint)
    {
        CommServSettings s;
        s.endpoint = endpoint.toStdString();
        s.sendTimeoutMs = 5000;
        if (!session_.Open(s)) return false;
        session_.RegisterCallback("GUI3", CommServCallbackFn([](CommServMsg*, CommServMsg*) { return COMMSERV_RC_HANDLED; }));
        return session_.Identify("ROOT@OPER", "oper1", "ZQH") != 0;
    }

    // Ends a workstation's login as the system does: the failure text command.
    bool EndLogin(const char* workstation, const char* text)
    {
        CommServMsg m{};
        CommServConstructMsg(&m);
        m.msgClass = COMMSERV_CLASS_TEXT;
        m.type = 0xFFFE;
        m.header = COMMSERV_HEADER_TEXT;
        const bool sent = CommServSetMsgToAddress(&m, workstation) && CommServMsgCompose(&m, "c", text) &&
                          session_.PostMsg(&m);
        CommServDestructMsg(&m);
        return sent;
    }

private:
    CommServSession session_;
};

constexpr const char* kWorkstation = "ROOT@ADMIN"; // the router knows a client by its login name
constexpr const char* kEnded = "LOGINFAILED Session ended by the operator";

class TourRelogin : public TourTest {
protected:

    static CFEListWnd* FirstList(QWidget* page)
    {
        if (!page) return nullptr;
        for (QWidget* w : page->findChildren<QWidget*>())
            if (auto* list = dynamic_cast<CFEListWnd*>(w)) return list;
        return nullptr;
    }

    // What the list holds now: its row count, its largest row id, and its subscription's id.
    struct ListState {
        std::int32_t rows = 0;
        std::uint32_t maxId = 0;
        std::uint32_t subscription = 0;
        DSDataSource::State state = DSDataSource::Closed;
    };
    static ListState Read(CFEListWnd* list)
    {
        ListState s;
        DSTableBase* model = list ? list->GetModel() : nullptr;
        if (!model) return s;
        DSLockGuard lock(model->GetManager(), "tour");
        s.rows = model->GetRowCount();
        for (std::int32_t i = 0; i < s.rows; ++i) s.maxId = std::max(s.maxId, model->GetRowId(i));
        s.subscription = model->GetConnectionId();
        s.state = model->GetState();
        return s;
    }

    // After a login: the list's rows are asked for again (a new subscription, open), come back at
    // least as many as before, and then a trade made after the login shows: the list moves.
    void ExpectListMovesAfterLogin(CFEListWnd* list, const ListState& before, const QString& when)
    {
        SCOPED_TRACE(when.toStdString());
        const bool reopened = vornatest::PumpUntil([&] {
            const ListState now = Read(list);
            return now.subscription != before.subscription && now.state == DSDataSource::Opened &&
                   now.rows >= before.rows;
        }, 30000);
        ASSERT_TRUE(reopened) << "the Trades list was not asked for again after the login";
        // The reload comes in id order right after the open: what comes later is a new trade.
        hands::Settle(1000);
        const ListState loaded = Read(list);
        const bool moved = vornatest::PumpUntil([&] { return Read(list).maxId > loaded.maxId; }, 30000);
        EXPECT_TRUE(moved) << "no new trade showed in the Trades list within 30 s of the login";
        EXPECT_TRUE(OnLine()) << "the status line says \"" << ConnectionText().toStdString() << "\"";
    }
};

TEST_F(TourRelogin, TheSystemEndsTheLoginCancelThenConnectAndReloginAndTheListsMoveAfterEach)
{
    StartSimulator(); // the demo market trades on its own
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(hands::SettleUntil([&] { return OnLine(); }, 20000)) << "not on line after the login";
    CFEListWnd* trades = FirstList(OpenTab(UpperStrip(), QStringLiteral("Trades")));
    ASSERT_NE(trades, nullptr) << "the Trades tab shows no list";
    ASSERT_TRUE(vornatest::PumpUntil([&] { return Read(trades).rows > 0; }, 20000)) << "the Trades list is empty";

    // An operator of the system ends the workstation's login: "Reconnecting..." opens, waiting, with
    // Cancel its only way out; the user presses Cancel.
    OperatorConnection oper;
    ASSERT_TRUE(oper.Start(Simulator().Endpoint())) << CommServGetLastError();
    LoginSeen asked;
    WhileWatching(
        [&] {
            ASSERT_TRUE(oper.EndLogin(kWorkstation, kEnded));
            hands::SettleUntil([&] { return asked.answered; }, 20000);
        },
        CancelLogin(asked, QStringLiteral("Session ended by the operator"), QStringLiteral("Login - the system ended the login")));
    ASSERT_TRUE(asked.answered) << "the ended login opened no dialog";
    EXPECT_EQ(asked.title, QStringLiteral("Reconnecting..."));
    EXPECT_TRUE(asked.second.contains(QStringLiteral("Session ended by the operator"))) << asked.second.toStdString();
    EXPECT_FALSE(asked.okEnabled);
    EXPECT_FALSE(asked.status.contains(QStringLiteral("ON LINE")));
    // Cancelled: nothing logged in, and the status line says so. The system still held the
    // session, which kept feeding the lists under NOT CONNECTED: it ends it now, and the Trades list
    // stands still while the market trades on.
    hands::Settle(500);
    EXPECT_FALSE(OnLine()) << "ON LINE after the login was cancelled";
    EXPECT_TRUE(ConnectionText().contains(QStringLiteral("NOT CONNECTED"))) << ConnectionText().toStdString();
    EXPECT_TRUE(vornatest::PumpUntil(
        [&] { return Simulator().Log().contains(QStringLiteral("ROOT@ADMIN gone: logged out")); }, 10000))
        << "the system still holds the cancelled session:\n" << Simulator().Log().toStdString();
    hands::Settle(2000); // what was already on its way when the session ended
    const ListState cancelled = Read(trades);
    const bool movedAfterCancel = vornatest::PumpUntil([&] { return Read(trades).maxId > cancelled.maxId; }, 10000);
    EXPECT_FALSE(movedAfterCancel) << "a new trade showed in the Trades list under NOT CONNECTED";
    EXPECT_TRUE(ConnectionText().contains(QStringLiteral("NOT CONNECTED"))) << ConnectionText().toStdString();
    Picture(Frame(), QStringLiteral("Main window - login cancelled"));

    // File > Connect: the login dialog shows the state as it is (the failure was told), the user
    // logs in, and the lists are live again.
    ListState before = Read(trades);
    const LoginSeen connect = LogInFromMenu(ID_APP_CONNECT, /*picture=*/true);
    ASSERT_TRUE(connect.answered) << "File > Connect showed no login dialog";
    EXPECT_EQ(connect.title, QStringLiteral("Login"));
    EXPECT_TRUE(connect.second.isEmpty()) << "the login dialog shows an earlier failure: " << connect.second.toStdString();
    ASSERT_TRUE(hands::SettleUntil([&] { return OnLine(); }, 30000)) << "not on line after File > Connect";
    ExpectListMovesAfterLogin(trades, before, QStringLiteral("after File > Connect"));
    Picture(Frame(), QStringLiteral("Main window - connected again"));

    // File > Relogin: the same dialog, its lines empty; after the login the lists move again.
    before = Read(trades);
    const LoginSeen relogin = LogInFromMenu(ID_APP_RELOGIN, /*picture=*/true);
    ASSERT_TRUE(relogin.answered) << "File > Relogin showed no login dialog";
    EXPECT_TRUE(relogin.first.isEmpty()) << relogin.first.toStdString();
    EXPECT_TRUE(relogin.second.isEmpty()) << "the Relogin dialog shows an earlier failure: " << relogin.second.toStdString();
    ASSERT_TRUE(hands::SettleUntil([&] { return OnLine(); }, 30000)) << "not on line after File > Relogin";
    ExpectListMovesAfterLogin(trades, before, QStringLiteral("after File > Relogin"));
    ExitProgram();
}

// An asset operation of the login firm, booked today (at midnight, so the case holds at any hour,
// also in the first minutes of a day), waits for its clearing (status 3): after the login the
// clearing warning shows, with its whole text in view.
class TourClearingWarning : public TourRelogin {
protected:
    void SetUp() override
    {
        const QString copied = CopyDemoData(data_);
        ASSERT_FALSE(copied.isEmpty());
        QFile table(copied + QStringLiteral("/tables/AssetIO.tsv"));
        ASSERT_TRUE(table.open(QIODevice::Append));
        table.write("4\ttoday\tROOT\tROOR\tLKOH\tAR1\tI\tDEP\tDA00000016\t10.00\to\t0\t3\n");
        table.close();
        SetSimulatorDataFolder(copied);
        TourRelogin::SetUp();
    }
    void TearDown() override
    {
        TourRelogin::TearDown();
        SetSimulatorDataFolder(QString());
    }

    std::unique_ptr<QTemporaryDir> data_;
};

TEST_F(TourClearingWarning, TheWarningShowsItsWholeText)
{
    StartSimulator();
    // Start-up without a login shows no warning; File > Connect logs in, and the warning follows.
    ASSERT_TRUE(StartProgram(/*cancelLogin=*/true));
    LoginSeen seen;
    int warnings = 0;
    QString text;
    bool whole = false, inside = false;
    const WindowHandler login = AnswerLogin(seen, /*picture=*/true);
    WhileWatching(
        [&] {
            EXPECT_TRUE(ChooseMenuCommand(ID_APP_CONNECT)) << "File > Connect is not offered";
            vornatest::PumpUntil([&] { return warnings > 0; }, 30000);
        },
        [&](QWidget* w) {
            auto* warning = dynamic_cast<CClearingWarningDlg*>(w);
            if (!warning) {
                login(w);
                return;
            }
            auto* label = GetDlgItemAs<QLabel>(warning, CClearingWarningDlg::IDC_TEXT);
            if (++warnings == 1) {
                text = label->text();
                whole = label->height() >= label->heightForWidth(label->width());
                inside = warning->rect().contains(label->geometry());
                Picture(warning, QStringLiteral("Clearing warning"));
            }
            // "Do not show this warning again", then OK.
            hands::Activate(warning);
            hands::Click(GetDlgItemAs<QCheckBox>(warning, CClearingWarningDlg::IDC_CHECK));
            hands::Click(GetDlgItemAs<QPushButton>(warning, 1));
        },
        1000);
    ASSERT_TRUE(seen.answered) << "File > Connect showed no login dialog";
    ASSERT_GT(warnings, 0) << "no clearing warning for the operation waiting for its clearing";
    EXPECT_TRUE(text.contains(QStringLiteral("DA00000016"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("LKOH"))) << text.toStdString();
    EXPECT_TRUE(whole) << "the warning shows only part of its text";
    EXPECT_TRUE(inside) << "the warning's text reaches past the dialog";
    ExitProgram();
}

} // namespace
} // namespace tour
