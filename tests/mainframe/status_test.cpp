// The status line: its panes from the profile, the user pane texts, statistics colours over server
// time, the connection pane's colours, the progress bar and the pane update handlers of the frame.
#include "MainFrame.h"
#include "MainframeSupport.h"
#include "Status.h"
#include "StatusPanes.h"

#include "CommConnection.h"
#include "ConnectionUi.h"
#include "LoginDlg.h"
#include "LoginState.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

std::vector<unsigned> Ids(const std::vector<StatusPane>& panes)
{
    // The ids show both which panes exist and their order: 0 is the message pane, 1068 the
    // connection, 1070 upwards the user panes, 1069 the server time and 1067 the date.
    std::vector<unsigned> ids;
    for (const StatusPane& p : panes) ids.push_back(p.id);
    return ids;
}

PackedTime At(int hour, int minute, int second)
{
    // The date is fixed, so the distance between two results depends on the time of day alone. The
    // arguments must fit in 8 bits.
    PackedTime t;
    t.year = 2026;
    t.month = 12;
    t.day = 14;
    t.hour = std::uint8_t(hour);
    t.minute = std::uint8_t(minute);
    t.second = std::uint8_t(second);
    return t;
}

class StatusProfile : public ::testing::Test {
protected:
    TempProfile profile;
    // A new ProfileFile is built on each call, so the test keeps no reader of its own across a
    // write.
    ProfileFile File() const { return ProfileFile(profile.Path()); }
    void Write(std::u16string_view key, std::u16string_view value)
    {
        // A failed ASSERT leaves this helper but not the calling test, which goes on with the
        // failure recorded.
        ASSERT_TRUE(File().WriteString(u"Status", key, value));
    }
};

} // namespace

TEST_F(StatusProfile, OnlyVersionOnePointThreeReadsTheUserPanes)
{
    // With no Version key the entry is ignored, just as it is with version 1.2 below.
    Write(u"Control0", u"statistics;IDX;Index ;");
    EXPECT_EQ(Ids(LoadStatusPanes(File())), (std::vector<unsigned>{0, 1068, 1069, 1067}));
    Write(u"Version", u"1.2");
    EXPECT_EQ(Ids(LoadStatusPanes(File())), (std::vector<unsigned>{0, 1068, 1069, 1067}));
    Write(u"Version", u"1.3");
    const auto panes = LoadStatusPanes(File());
    // The user pane goes between the connection pane and the time.
    EXPECT_EQ(Ids(panes), (std::vector<unsigned>{0, 1068, 1070, 1069, 1067}));
    EXPECT_EQ(panes[1].name, QStringLiteral("login"));
    EXPECT_EQ(panes[1].tip, QStringLiteral("Connection"));
    // An empty tip takes the internal name.
    EXPECT_EQ(panes[2].tip, QStringLiteral("IDX"));
    EXPECT_EQ(panes[2].title, QStringLiteral("Index "));
    EXPECT_TRUE(panes[2].user);
}

TEST_F(StatusProfile, TenPanesAtMostAndAMalformedEntryEndsTheUserPanes)
{
    Write(u"Version", u"1.3");
    // Eleven valid entries are written, Control0 to Control10, one more than the limit.
    for (int i = 0; i <= 10; ++i)
        Write((u"Control" + QString::number(i).toStdU16String()), (u"s;i" + QString::number(i).toStdU16String() + u";t;"));
    const auto panes = LoadStatusPanes(File());
    // Two leading panes, ten user panes and two trailing ones make 14, so the user panes occupy
    // indexes 2 to 11.
    ASSERT_EQ(panes.size(), 14u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(panes[2 + i].id, 1070u + unsigned(i));
    EXPECT_EQ(panes[11].internal, QStringLiteral("i9")); // Control10 is never read

    // Fewer than three ";": no further user panes, but the time and date stay.
    Write(u"Control1", u"bad;entry");
    // Control0 still loads as 1070, but reading stops at the bad Control1, so the valid entries
    // from Control2 on are not reached.
    EXPECT_EQ(Ids(LoadStatusPanes(File())), (std::vector<unsigned>{0, 1068, 1070, 1069, 1067}));
    // A missing key ends them too.
    ASSERT_TRUE(File().DeleteKey(u"Status", u"Control0"));
    EXPECT_EQ(Ids(LoadStatusPanes(File())), (std::vector<unsigned>{0, 1068, 1069, 1067}));
}

TEST_F(StatusProfile, SavedPanesReadBackTheSame)
{
    // This key lies beyond the two panes saved below, so it would survive if saving merely
    // overwrote the keys it needs.
    Write(u"Control7", u"left;over;from;before");
    std::vector<StatusPane> panes = LoadStatusPanes(File());
    StatusPane a = *ParseStatusPane(QStringLiteral("statistics;IDX;Index: ;Market index"));
    StatusPane b = *ParseStatusPane(QStringLiteral("list-L1;day_volume;Volume ;"));
    // Index 2 is the first place after the message and connection panes, where loading puts user
    // panes too.
    panes.insert(panes.begin() + 2, {a, b});
    ProfileWriteGuard guard(profile.Path());
    SaveStatusPanes(panes, guard);
    EXPECT_EQ(File().GetString(u"Status", u"Version"), u"1.3");
    // The key number counts user panes alone: this pane is at index 3 of the vector but is stored
    // as Control1. Its empty tip is written out as the internal name.
    EXPECT_EQ(File().GetString(u"Status", u"Control1"), u"list-L1;day_volume;Volume ;day_volume");
    EXPECT_FALSE(File().Find(u"Status", u"Control7")); // old keys go
    const auto back = LoadStatusPanes(File());
    // The four fixed panes plus the two saved ones.
    ASSERT_EQ(back.size(), 6u);
    a.id = 1070;
    b.id = 1071;
    EXPECT_EQ(back[2].name, a.name);
    EXPECT_EQ(back[2].tip, a.tip);
    EXPECT_EQ(back[3].internal, b.internal);
    EXPECT_EQ(back[3].id, 1071u);
}

TEST(StatusValue, FormatsBySection)
{
    // A statistics value is split at semicolons: the first field is shown, then the sixth, trimmed
    // and in parentheses, so "10;a;b;c;d; +2 ;x" becomes "10 (+2) ". A day_volume loses its
    // decimals and is grouped in threes from the right. Other items pass through unchanged.
    struct Case {
        const char* section;
        const char* item;
        const char* value;
        const char* shown;
    } cases[] = {
        {"statistics", "IDX", "10;a;b;c;d; +2 ;x", "10 (+2) "},
        {"statistics", "IDX", "10;a;b;c", "10;a;b;c"},      // fewer than five fields: unchanged
        {"statistics", "IDX", "10;a;b;c;d", ""},            // no sixth field
        {"list-L1", "day_volume", "1234567.00", "1 234 567"},
        {"list-B1", "day_volume", "98765432", "98 765 432"}, // no decimals: every digit stays
        {"list-L1", "other", "1234567.00", "1234567.00"},
        {"currency rate", "USD", "31.5", "31.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatStatusValue(QString::fromLatin1(c.section), QString::fromLatin1(c.item),
                                    QString::fromLatin1(c.value)),
                  QString::fromLatin1(c.shown))
            << c.value;
}

TEST(StatusValue, ConnectionPaneColoursFollowTheState)
{
    // A COLORREF keeps red in its lowest byte, so 0x0000FF is red and 0x00FFFF yellow: white on
    // red without a connection, black on yellow when connected. The leading space is part of the
    // state text.
    EXPECT_EQ(ConnectionPaneColors(QStringLiteral(" NOT CONNECTED")).text, 0xFFFFFFu);
    EXPECT_EQ(ConnectionPaneColors(QStringLiteral(" NOT CONNECTED")).background, COLORREF(0x0000FF));
    EXPECT_EQ(ConnectionPaneColors(QStringLiteral(" CONNECTED")).text, 0u);
    EXPECT_EQ(ConnectionPaneColors(QStringLiteral(" CONNECTED")).background, COLORREF(0x00FFFF));
    EXPECT_EQ(ConnectionPaneColors(QStringLiteral(" ON LINE")).text, 0u);
    // On line the background is an empty optional, so the caller must check it before using it as
    // a colour.
    EXPECT_FALSE(ConnectionPaneColors(QStringLiteral(" ON LINE")).background);
}

TEST(StatusValue, ProgressPositions)
{
    // Positions are shifted up by 5, so even progress 0 gives a visible bar. Values above 100 give
    // no position.
    EXPECT_EQ(ProgressPosition(0), 5);
    EXPECT_EQ(ProgressPosition(100), 105);
    EXPECT_EQ(ProgressPosition(101), std::nullopt);
}

TEST_F(StatusProfile, StatisticsPaneColoursRisingAndFallingForFiveMinutesOfServerTime)
{
    Write(u"Version", u"1.3");
    Write(u"Control0", u"statistics;IDX;Index ;");
    ProfileWriteGuard guard(profile.Path());
    CStatus status(File(), guard);
    // The lookup and the clock below capture their variables by reference, so assigning to value
    // or now changes what the next PaneSegments call sees.
    QString value = QStringLiteral("10;a;b;c;d;+2");
    status.SetRegistryLookup([&](const QString& s, const QString& i) -> std::optional<QString> {
        if (s == QStringLiteral("statistics") && i == QStringLiteral("IDX")) return value;
        return std::nullopt;
    });
    PackedTime now = At(10, 0, 0);
    status.SetServerClock([&] { return now; });

    auto seg = [](const char* t, COLORREF c) { return PaneSegment{QString::fromLatin1(t), c}; };
    // Index 2 is the first user pane. On this first look there is no earlier value to compare
    // with, so "10" is normal, while the change takes its colour from its own sign.
    EXPECT_EQ(status.PaneSegments(2), (std::vector<PaneSegment>{seg("Index ", kStatusNormal), seg("10", kStatusNormal),
                                                                 seg(" (", kStatusNormal), seg("+2", kStatusRising),
                                                                 seg(")", kStatusNormal)}));
    // Going from 10 to 12 colours the value as rising from 10:00:30, although the change field is
    // negative: the two colours are decided separately.
    value = QStringLiteral("12;a;b;c;d;-1");
    now = At(10, 0, 30);
    auto s = status.PaneSegments(2);
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[1], seg("12", kStatusRising));
    EXPECT_EQ(s[3], seg("-1", kStatusFalling));
    now = At(10, 5, 30); // exactly 300 s later: still coloured
    EXPECT_EQ(status.PaneSegments(2)[1].color, kStatusRising);
    // At 301 s the colour lapses. The call one second earlier saw the same 12 and must not have
    // restarted the five minutes.
    now = At(10, 5, 31);
    EXPECT_EQ(status.PaneSegments(2)[1].color, kStatusNormal);

    // The clock stands still here, so it is the drop from 12 to 11 that brings a colour back. A
    // change of 0 stays normal.
    value = QStringLiteral("11;a;b;c;d;0");
    s = status.PaneSegments(2);
    EXPECT_EQ(s[1], seg("11", kStatusFalling));
    EXPECT_EQ(s[3], seg("0", kStatusNormal));
    // An unsigned change loses its first character as the sign: "2" reads as 0.
    value = QStringLiteral("11;a;b;c;d;2");
    EXPECT_EQ(status.PaneSegments(2)[3].color, kStatusNormal);

    // The text joins the title and the formatted value, including the blank after the parenthesis
    // that the segments leave out. No pane has id 1071, and asking for it gives an empty text.
    EXPECT_EQ(status.GetPaneText(1070), QStringLiteral("Index 11 (2) "));
    EXPECT_EQ(status.GetPaneText(1071), QString());
    // A missing registry row leaves the pane blank.
    value.clear();
    status.SetRegistryLookup([](const QString&, const QString&) { return std::nullopt; });
    EXPECT_TRUE(status.PaneSegments(2).empty());
    EXPECT_EQ(status.GetPaneText(1070), QString());
}

TEST_F(StatusProfile, FrameFeedsTheTimeDateAndUserPanes)
{
    Write(u"Version", u"1.3");
    Write(u"Control0", u"currency rate;EUR;EUR ;Euro rate");
    // The previous time source is kept and put back at the end. The inner block destroys the frame
    // first, so it lives entirely under the fixed time.
    const LocalTimeSource previous = SetLocalTimeSource([] {
        LocalDateTime t;
        t.year = 2026, t.month = 3, t.day = 7, t.hour = 9, t.minute = 5, t.second = 4;
        return t;
    });
    {
        CMainFrame frame(profile.Path());
        ASSERT_TRUE(frame.LoadFrame());
        CStatus* status = frame.Status();
        status->SetRegistryLookup([](const QString& s, const QString& i) -> std::optional<QString> {
            if (s == QStringLiteral("currency rate") && i == QStringLiteral("EUR")) return QStringLiteral("1.0832");
            return std::nullopt;
        });
        // The lookup has to be installed before this update for pane 1070 to show the rate.
        frame.UpdateStatusPanes();
        // Day, month and two-digit year, each padded: 7 March 2026 becomes 07/03/26.
        EXPECT_EQ(status->PaneText(1067), QStringLiteral("07/03/26"));
        // Not connected: no server time, and the connection pane says so.
        ASSERT_FALSE(CommConnection::IsConnected());
        EXPECT_EQ(status->PaneText(1069), QString());
        EXPECT_EQ(status->PaneText(1068), QStringLiteral(" NOT CONNECTED"));
        EXPECT_EQ(status->PaneText(1070), QStringLiteral("EUR 1.0832"));
        // Widths, rectangles and hit tests take a pane's index, not its id, so PaneIndex has to
        // translate 1070 first.
        EXPECT_GT(status->PaneWidth(status->PaneIndex(1070)), 0);
        // Tool tips name the pane under the point; the message pane has none.
        const int user = status->PaneIndex(1070);
        EXPECT_EQ(status->HitTestPane(status->PaneRect(user).center()), user);
        // The message pane is reported as -1, not as its index 0.
        EXPECT_EQ(status->HitTestPane(status->PaneRect(0).center()), -1);
        EXPECT_EQ(status->Panes()[user].tip, QStringLiteral("Euro rate"));

        // The progress bar lies over the connection pane.
        status->SetProgress(40);
        // The bar is looked up after SetProgress has been called. Its geometry must match index 1,
        // the connection pane, and progress 40 stands at 45 because of the shift by 5.
        ASSERT_NE(status->ProgressBar(), nullptr);
        EXPECT_EQ(status->ProgressBar()->geometry(), status->PaneRect(1));
        EXPECT_EQ(status->ProgressBar()->value(), 45);
    }
    SetLocalTimeSource(previous);
}

TEST_F(StatusProfile, TheReconnectQuestionFollowsTheLostLinkOnTheLineWhichGoesOnWhileItIsUp)
{
    // The object is installed globally, so it must outlive the frame and be unregistered before
    // this function ends.
    ShellConnectionUi ui;
    SetConnectionUi(&ui);
    // The login state is shared by the whole process, so a request left by another test must be
    // cleared first. The replaced login and beep functions keep the dialog from doing a real login
    // or making a sound.
    LoginDialogState::Instance().Reset();
    CLoginDlg::SetLoginFunction([](const std::string&, const std::string&) { return 0; });
    CLoginDlg::SetBeepFunction([] {});
    {
        CMainFrame frame(profile.Path());
        ASSERT_TRUE(frame.LoadFrame());
        CStatus* status = frame.Status();
        // This sets the connection state directly, without a link, to give the line a connected
        // state to lose.
        vorna::detail::ConnSetConnected(true);
        frame.UpdateStatusPanes();
        ASSERT_EQ(status->PaneText(1068), QStringLiteral(" CONNECTED"));

        // The link is lost while the login dialog is closed: the next update asks for it. A
        // watch finds the dialog when it comes, answers it, and notes whether the update waited.
        bool updating = false;
        // Copies updating at the moment the dialog is found. That flag is true just while
        // UpdateStatusPanes runs, so a dialog run inside the call would leave this true.
        bool askedInsideUpdate = false;
        bool asked = false;
        QString title;
        QString whileAsked;
        // A timer can reach the dialog because its timeouts are also delivered by the modal
        // dialog's own event loop.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dlg = dynamic_cast<CLoginDlg*>(QApplication::activeModalWidget());
            if (!dlg || asked) return;
            // The flag is set and the timer stopped before the handler processes events itself, or
            // its own timeouts could enter it again.
            asked = true;
            askedInsideUpdate = updating;
            poll.stop();
            title = dlg->windowTitle();
            // While the question is up the line keeps following the connection.
            vorna::detail::ConnSetConnected(true);
            // Nothing here calls UpdateStatusPanes, so the text can change only if the frame keeps
            // updating while the dialog is up. The wait ends as soon as it does, or after 5 s.
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 5000 && status->PaneText(1068) != QStringLiteral(" CONNECTED"))
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            whileAsked = status->PaneText(1068);
            // Closing the dialog ends its modal loop and lets the waiting code below continue.
            dlg->reject();
        });
        poll.start();
        vorna::detail::ConnSetConnected(false);
        // The request is made before the update that has to notice it. The dialog itself must come
        // later, from the event loop, after the update has returned.
        LoginDialogState::Instance().RequestDialog(QStringLiteral("link lost"));
        updating = true;
        frame.UpdateStatusPanes();
        updating = false;
        // The test has processed no events since the link was lost, so this text comes from the
        // update call itself.
        EXPECT_EQ(status->PaneText(1068), QStringLiteral(" NOT CONNECTED")) << "the line is told before the question";
        EXPECT_FALSE(askedInsideUpdate) << "the update waited for the dialog";

        // The handler runs to its end inside processEvents, so title and whileAsked are filled in
        // by the time the loop sees asked set. The 8 s limit keeps a dialog that never comes from
        // hanging the test.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 8000 && !asked) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(asked);
        EXPECT_EQ(title, QStringLiteral("Reconnecting..."));
        EXPECT_EQ(whileAsked, QStringLiteral(" CONNECTED"));
    }
    // The frame is gone by now. The shared connection state, login hooks and dialog state are put
    // back for later tests, and the connection UI is unregistered before ui is destroyed.
    vorna::detail::ConnSetConnected(false);
    CLoginDlg::SetLoginFunction(nullptr);
    CLoginDlg::SetBeepFunction(nullptr);
    LoginDialogState::Instance().Reset();
    SetConnectionUi(nullptr);
}
