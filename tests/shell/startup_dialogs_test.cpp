// The start-up dialogs: the wait dialog's progress and poll, the progress dialog's messages.
#include "ShellTestSupport.h"

#include "Controls.h"
#include "StartupDlgs.h"
#include "WindowMessages.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

using namespace shelltest;

namespace {

TEST(StartupWaitDialog, ProgressRunsRoundOncePerTickAndThePollEndsIt)
{
    bool over = false;
    int polls = 0;
    // The poll reads `over` by reference, so the test can change its answer between ticks.
    CStartupWaitDlg dlg(nullptr, QStringLiteral("Waiting for DS..."), [&] {
        ++polls;
        return over;
    }, 60000);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Waiting for DS..."));
    auto* bar = GetDlgItemAs<QProgressBar>(&dlg, CStartupWaitDlg::IDC_PROGRESS);
    ASSERT_NE(bar, nullptr);
    std::vector<int> seen;
    for (int i = 0; i < 101; ++i) {
        // The tick is called directly, so the counts below do not depend on real time.
        dlg.OnTimer();
        seen.push_back(bar->value());
    }
    // `seen[i]` is the bar after i + 1 ticks: 1 after the first, 99 after the 99th, 0 after the
    // 100th and 1 again after the 101st.
    EXPECT_EQ(seen[0], 1);
    EXPECT_EQ(seen[98], 99);
    EXPECT_EQ(seen[99], 0) << "after 99 comes 0";
    EXPECT_EQ(seen[100], 1);
    // As many polls as ticks: neither building nor showing the dialog asks the poll.
    EXPECT_EQ(polls, 101);
    EXPECT_TRUE(dlg.isVisible());

    // A changed answer closes nothing by itself; the dialog takes it up on its next tick.
    over = true;
    dlg.OnTimer();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST(StartupWaitDialog, ClosedByTheUserMeansCancel)
{
    // This poll never says the wait is over, so the result can only come from the close.
    CStartupWaitDlg dlg(nullptr, QStringLiteral("Waiting for DS..."), [] { return false; }, 60000);
    dlg.show();
    dlg.close();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST(StartupProgressDialog, ShowsProgressAndStatusTextsAndEndsOnOk)
{
    CStartupProgressDlg dlg;
    dlg.show();
    PostFeMessage(dlg.Id(), UM_LOADPROGRESS, 42, 0);
    PostFeMessage(dlg.Id(), UM_POSTOBJECT, POST_SERVER_STATUS, 0,
                  std::make_unique<PayloadOf<QString>>(QStringLiteral("Loading Issue")));
    // A server error text is not the progress dialog's business.
    PostFeMessage(dlg.Id(), UM_POSTOBJECT, POST_SERVER_ERROR, 0,
                  std::make_unique<PayloadOf<QString>>(QStringLiteral("error text")));
    // Delivers what is queued for the dialog at once, without an event loop. The error text was
    // posted after the status text, so a dialog that took it would show "error text" below.
    QCoreApplication::sendPostedEvents(&dlg);
    EXPECT_EQ(dlg.Position(), 42);
    EXPECT_EQ(dlg.StatusText(), QStringLiteral("Loading Issue"));
    EXPECT_EQ(GetDlgItemAs<QLabel>(&dlg, CStartupProgressDlg::IDC_STATUS)->text(), QStringLiteral("Loading Issue"));
    // Progress and status texts leave the dialog open; only the command that follows ends it.
    EXPECT_TRUE(dlg.isVisible());

    // The end of the load arrives as the OK command posted by the messaging thread.
    ASSERT_TRUE(GetWindowTarget()->Post(dlg.Id(), WM_COMMAND, 1, 0));
    QCoreApplication::sendPostedEvents(&dlg);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST(StartupProgressDialog, EndOfLoadBeforeTheWindowExistedIsNotLost)
{
    // The function says from the start that the load is over, and no OK command is posted here.
    // The dialog has to find this out by asking, so events are pumped until it hides, for 5000 ms
    // at the longest.
    CStartupProgressDlg dlg(nullptr, [] { return true; });
    dlg.show();
    EXPECT_TRUE(PumpUntil([&] { return !dlg.isVisible(); }, 5000));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

} // namespace
