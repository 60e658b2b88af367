// The message callback driven directly, with the window target and the shell faked: which
// windows get what, which flags change, what goes into replies.
#include "CaseNames.h"
#include "ConnectionTestSupport.h"

#include "ChannelRegistry.h"
#include "Clock.h"
#include "Log.h"
#include "ScopedGlobals.h"
#include "SenderRefusals.h"
#include "WindowMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace conntest;

namespace {

// No router listens here: these tests feed the callback directly.
constexpr const char* kNowhere = "tcp://127.0.0.1:9";
// Window handles are plain numbers here. A window counts as alive once target_.Open() has been
// called for its id, and 0 stands for no window, as the SetMainWindow(0) and
// SetStartupProgressDialog(0) calls in TearDown use it.
constexpr WindowId kMain = 1;
constexpr WindowId kProgress = 2;
constexpr WindowId kDialog = 3;
constexpr WindowId kChatA = 10;
constexpr WindowId kChatB = 11;
// This id is registered as a chat window but never opened. It sits between the two live ones in
// the list, so a post loop that stops at a dead window would miss kChatB. kStateGone plays the
// same part in front of kStateWin.
constexpr WindowId kChatGone = 12;
constexpr WindowId kStateWin = 20;
constexpr WindowId kStateGone = 21;

// Every case starts off line with the main window, progress dialog, two chat windows and one state
// window open and the login dialog closed. A case delivers a message straight to the callback,
// then reads what target_ recorded, what ui_ was asked to show and which connection flags changed.
class RoutingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // What an earlier case of the process counted is written out of sight: each case counts
        // its own refusals.
        {
            // The inner scope ends this sink right after the flush, so the rest of SetUp logs as
            // usual.
            vornatest::ScopedLogSink quiet([](std::u16string_view) {});
            FlushSenderRefusals(true);
        }
        WorkDir();
        // The configured Data Server address differs on purpose from the literal ".ds". Cases that
        // send from ROOT.dsmain show that the configured address is obeyed, and those that send
        // from ".ds" show the same for the literal one. Both files must be on disk before Start(),
        // and a case that rewrites one has to call Start() again.
        WriteFile("QelGUI.ini", "[ROOT]\nDS=ROOT.dsmain\n[COMMSERV]\nEndpoint=" + std::string(kNowhere) +
                                 "\nExtraPassword=XYZ\n");
        // In normal mode the login name comes from these two parts and reads "FIRM@alice". In
        // local mode the file holds no names, so they have to arrive with a name event.
        WriteFile("USER.ini", localLogin_ ? "[Login]\nLocalLogin=1\n" : "[Login]\nName1=FIRM\nName3=alice\n");
        CommConnection::Start();
        SetWindowTarget(&target_);
        SetConnectionUi(&ui_);
        // The dialog state is a singleton that outlives a case. Without the reset, a text, a
        // request or a window id left by the previous case would decide the outcome of this one.
        LoginDialogState::Instance().Reset();
        for (WindowId w : {kMain, kProgress, kChatA, kChatB, kStateWin})
            target_.Open(w);
        SetMainWindow(kMain);
        SetStartupProgressDialog(kProgress);
        // The order of registration is the order in which the windows are told. Cases rely on it
        // when they expect kChatA in posts[0] and kChatB in posts[1].
        for (WindowId w : {kChatA, kChatGone, kChatB})
            CommConnection::AddChatWindow(w);
        for (WindowId w : {kStateGone, kStateWin})
            CommConnection::AddStateWindow(w);
    }
    // The window target, the connection UI, the event sink and the window lists are process-wide,
    // while the fakes behind them belong to one case. All are detached here so that the next case
    // cannot reach an object that is gone.
    void TearDown() override
    {
        for (WindowId w : {kChatA, kChatGone, kChatB})
            CommConnection::RemoveChatWindow(w);
        for (WindowId w : {kStateGone, kStateWin})
            CommConnection::RemoveStateWindow(w);
        CommServClose();
        SetMainWindow(0);
        SetStartupProgressDialog(0);
        SetWindowTarget(nullptr);
        SetConnectionUi(nullptr);
        SetDataServerEventSink(nullptr);
        // A registration may hold a pointer to the fixture itself, as in SteeringMessage, so it
        // must not survive the case.
        ChannelRegistry::Instance().Clear();
    }

    // Both steps are needed. The callback finds the dialog through the id in LoginDialogState and
    // posts to it only while the target has that window open. Closing it in the target alone is
    // enough to make the dialog count as closed.
    void OpenDialog()
    {
        target_.Open(kDialog);
        LoginDialogState::Instance().window = kDialog;
    }
    // Brings the workstation to " CONNECTED" with an accepted version, but not yet on line, which
    // takes the empty 0x8702 text. The posts caused by the event are thrown away so that a case
    // counts just its own.
    void Connect()
    {
        Msg up(kSystem, COMMSERV_EV_CONNECTED, "", "c", "msgcurver=60 msgprevver=60");
        Deliver(up);
        target_.Take();
    }

    // Read once, in SetUp, to choose the contents of USER.ini. Changing it in a test body has no
    // effect.
    bool localLogin_ = false;
    RecordingTarget target_;
    RecordingUi ui_;
};

// The flag is set in the constructor because GoogleTest constructs the fixture before it calls
// SetUp, where the flag is used.
class LocalRoutingTest : public RoutingTest {
protected:
    LocalRoutingTest() { localLogin_ = true; }
};

// ---------------------------------------------------------------- text command "exit"

struct ExitCase {
    const char* text;
    const char* sender;
    // True when exactly one UM_EXIT must reach the main window, false when nothing may be posted
    // at all.
    bool closes;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter
// when a case fails. It has to stay in the namespace of the struct.
void PrintTo(const ExitCase& c, std::ostream* os)
{
    *os << "\"" << c.text << "\" from \"" << c.sender << "\"" << (c.closes ? ": closes" : ": ignored");
}

// GoogleTest needs a unique name for each case of a suite. The text alone would not do, as "exit"
// comes three times, and neither would the sender, as ".ds" comes four times, so text, sender and
// outcome are joined. An empty sender is written as "nobody".
std::string ExitName(const ::testing::TestParamInfo<ExitCase>& info)
{
    const ExitCase& c = info.param;
    return conntest::CaseName({c.text, "from", *c.sender ? c.sender : "nobody", c.closes ? "closes" : "ignored"});
}

class ExitCommand : public RoutingTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitCommand, ClosesTheMainWindowOnlyForTheExactWordFromTheDataServer)
{
    const ExitCase& c = GetParam();
    Msg m(kText, 0, c.sender, "c", c.text);
    // A refused command is still reported as handled, so the return value does not tell the two
    // outcomes apart. Only the posts do.
    EXPECT_EQ(Deliver(m), COMMSERV_RC_HANDLED);
    auto posts = target_.Take();
    if (c.closes) {
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(posts[0].window, kMain);
        EXPECT_EQ(posts[0].message, UM_EXIT);
    } else {
        EXPECT_TRUE(posts.empty());
    }
}

// The word must match in full, without regard to case: "EXIT" closes, while "exi" and "exit now"
// do not. This is stricter than the failure texts below, where a beginning of the keyword is
// enough. On the sender's side ".ds", ".DS" and the configured ROOT.dsmain are obeyed.
INSTANTIATE_TEST_SUITE_P(Cases, ExitCommand,
                         ::testing::Values(ExitCase{"exit", ".ds", true},
                                           ExitCase{"EXIT", ".DS", true},
                                           ExitCase{"Exit", "ROOT.dsmain", true},
                                           ExitCase{"exit now", ".ds", false},
                                           ExitCase{"exi", ".ds", false},
                                           ExitCase{"", ".ds", false},
                                           // Not the Data Server, and no operators' group to ask.
                                           ExitCase{"exit", "ROOT.someone", false},
                                           ExitCase{"exit", "", false}),
                         ExitName);

TEST_F(RoutingTest, ExitWithoutMainWindowPostsNothing)
{
    SetMainWindow(0);
    Msg m(kText, 0, ".ds", "c", "exit");
    Deliver(m);
    EXPECT_EQ(target_.Count(), 0u);
}

// ---------------------------------------------------------------- failure texts (0xFFFE)

struct FailureCase {
    const char* text;
    bool dialogOpen;
    unsigned posted;          // 0: nothing posted to the dialog
    const char* postedText;   // the text that went with it
    const char* requested;    // nullptr: the dialog was not requested
    // False when the text was obeyed, since an obeyed failure also takes the connection flag down.
    // An ignored text must leave it up.
    bool connectedAfter;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << "\"" << c.text << "\" with the login dialog " << (c.dialogOpen ? "open" : "closed");
}

std::string FailureName(const ::testing::TestParamInfo<FailureCase>& info)
{
    const FailureCase& c = info.param;
    return conntest::CaseName({c.text, "dialog", c.dialogOpen ? "open" : "closed"});
}

class FailureText : public RoutingTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureText, FirstWordDecides)
{
    const FailureCase& c = GetParam();
    // Connected first, so that a text that was obeyed can be told from an ignored one by the flag
    // falling.
    Connect();
    if (c.dialogOpen)
        OpenDialog();
    Msg m(kText, 0xFFFE, "ROOT.dsmain", "c", c.text);
    Deliver(m);
    auto posts = target_.Take();
    LoginDialogState& dlg = LoginDialogState::Instance();
    // An obeyed failure produces a single post, to the dialog. With the dialog closed nothing is
    // posted and the text is kept in the dialog's state instead.
    if (c.posted) {
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(posts[0].window, kDialog);
        EXPECT_EQ(posts[0].message, c.posted);
        EXPECT_EQ(posts[0].Text(), QString::fromUtf8(c.postedText));
    } else {
        EXPECT_TRUE(posts.empty());
    }
    if (c.requested) {
        EXPECT_TRUE(dlg.loginRequested);
        EXPECT_EQ(dlg.MessageText(), QString::fromUtf8(c.requested));
    } else {
        EXPECT_FALSE(dlg.loginRequested);
    }
    EXPECT_EQ(CommConnection::IsConnected(), c.connectedAfter);
}

// An open dialog gets the text from the first blank on, with that blank kept: "loginfailed bad
// password" arrives as " bad password". The five letters of "LOGIN" are compared with the first
// five of the keyword and match, while the twelve of "LOGINFAILEDX" do not fit its eleven. A bare
// "LOGINFAILED" has no blank after the word and is ignored, so the workstation stays connected.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailureText,
    ::testing::Values(
        FailureCase{"loginfailed bad password", true, UM_LOGINFAILED, " bad password", nullptr, false},
        FailureCase{"LOGINFAILED", true, 0, "", nullptr, true},
        // The word is compared over its own length: a beginning of the keyword matches.
        FailureCase{"LOGIN x", true, UM_LOGINFAILED, " x", nullptr, false},
        FailureCase{"LOGINFAILEDX x", true, 0, "", nullptr, true},
        // An empty first word matches nothing.
        FailureCase{" LOGINFAILED x", true, 0, "", nullptr, true},
        FailureCase{"CONNECT no route", true, UM_LOGINWAIT, " no route", nullptr, false},
        // With the dialog closed, the whole text waits for the next status update.
        FailureCase{"loginfailed why", false, 0, "", "loginfailed why", false},
        FailureCase{"CONNECTFAILED down", false, 0, "", "CONNECTFAILED down", false},
        FailureCase{"HELLO there", false, 0, "", nullptr, true}),
    FailureName);

// A failure text takes the workstation off line and into the login dialog: only the Data Server
// (or an operator) may send one. Anyone else's is logged by sender and changes nothing.
struct SenderCase {
    const char* text;
    const char* sender;
    bool obeyed;
};

class FailureTextSender : public RoutingTest, public ::testing::WithParamInterface<SenderCase> {};

TEST_P(FailureTextSender, OnlyTheDataServerIsObeyed)
{
    const SenderCase& c = GetParam();
    std::vector<std::u16string> log;
    {
        // Refusals are counted and written later, so the flush with true has to happen while this
        // sink is still in place. It writes the counts at once, without waiting for the burst to
        // end.
        vornatest::ScopedLogSink useSink([&](std::u16string_view line) { log.emplace_back(line); });
        Connect();
        OpenDialog();
        Msg m(kText, 0xFFFE, c.sender, "c", c.text);
        Deliver(m);
        FlushSenderRefusals(true);
    }
    auto posts = target_.Take();
    EXPECT_EQ(posts.size(), c.obeyed ? 1u : 0u);
    EXPECT_EQ(CommConnection::IsConnected(), !c.obeyed);
    // This holds for both outcomes: an obeyed text went to the open dialog, so no later opening is
    // needed, and a refused one changes nothing.
    EXPECT_FALSE(LoginDialogState::Instance().loginRequested);
    if (c.obeyed) {
        EXPECT_TRUE(log.empty());
    } else {
        ASSERT_EQ(log.size(), 1u);
        const QString line = QString::fromStdU16String(log[0]);
        EXPECT_TRUE(line.startsWith(QStringLiteral("Dropped text commands"))) << line.toStdString();
        // Each text of this suite contains "reason", which makes the word a marker for message
        // content leaking into the log. The check for a line break below covers the sender
        // "A\nforged line", whose address must not begin a log line of its own.
        EXPECT_FALSE(line.contains(QStringLiteral("reason"))) << "the sender's text stays out of the log";
        EXPECT_FALSE(line.contains(QLatin1Char('\n')));
    }
}

// An empty sender is refused here, although Connect() sends its system event with an empty sender
// and is obeyed. The empty address passes for connection events, not for text commands.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailureTextSender,
    ::testing::Values(SenderCase{"LOGINFAILED reason", "ROOT.dsmain", true},
                      SenderCase{"LOGINFAILED reason", ".DS", true},
                      SenderCase{"LOGINFAILED reason", "BRKA@TRADER", false},
                      SenderCase{"CONNECTFAILED reason", "BRKA@TRADER", false},
                      SenderCase{"LOGINFAILED reason", "A\nforged line", false},
                      SenderCase{"LOGINFAILED reason", "", false}),
    [](const ::testing::TestParamInfo<SenderCase>& info) {
        return conntest::CaseName({info.param.text, "from", *info.param.sender ? info.param.sender : "nobody"});
    });

// ---------------------------------------------------------------- system events

TEST_F(RoutingTest, DisconnectWhileNotConnectedChangesNothing)
{
    // A text already waiting for the dialog must survive. Off line, both event types have to leave
    // the text, the request and the windows as they are, so a repeated disconnect cannot wipe the
    // reason of an earlier failure.
    LoginDialogState::Instance().SetMessageText(QStringLiteral("keep"));
    for (std::uint16_t type : {COMMSERV_EV_DISCONNECTED, COMMSERV_EV_CONNECTED_LIST}) {
        Msg m(kSystem, type, "");
        Deliver(m);
    }
    EXPECT_EQ(target_.Count(), 0u);
    EXPECT_FALSE(LoginDialogState::Instance().loginRequested);
    EXPECT_EQ(LoginDialogState::Instance().MessageText(), QStringLiteral("keep"));
}

TEST_F(RoutingTest, DisconnectWhileConnectedTellsStateWindowsAndRequestsTheDialog)
{
    Connect();
    // An empty 0x8702 text is the end of loading and sets the logged-in flag. Without it the later
    // check that this flag falls would pass for the wrong reason.
    Msg load(kUser, 0x8702, ".ds", "c", "");
    Deliver(load);
    target_.Take();
    ASSERT_TRUE(CommConnection::IsLoggedIn());

    Msg m(kSystem, COMMSERV_EV_DISCONNECTED, "");
    Deliver(m);
    EXPECT_FALSE(CommConnection::IsConnected());
    EXPECT_FALSE(CommConnection::IsLoggedIn());
    EXPECT_TRUE(LoginDialogState::Instance().loginRequested);
    auto posts = target_.Take();
    ASSERT_EQ(posts.size(), 1u) << "the gone state window is skipped";
    EXPECT_EQ(posts[0].window, kStateWin);
    EXPECT_EQ(posts[0].message, UM_LOGINWAIT);
}

TEST_F(RoutingTest, DisconnectWithDialogOpenPostsAnEmptyWaitText)
{
    Connect();
    OpenDialog();
    // The list event takes the same path as a disconnect when the workstation is connected. The
    // open dialog is told first, with an empty text, and the live state window is the second post.
    // As the dialog already knows, no request to open it is left behind.
    Msg m(kSystem, COMMSERV_EV_CONNECTED_LIST, "", "c", "ROOT");
    Deliver(m);
    auto posts = target_.Take();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].window, kDialog);
    EXPECT_EQ(posts[0].message, UM_LOGINWAIT);
    EXPECT_EQ(posts[0].Text(), QString());
    EXPECT_FALSE(LoginDialogState::Instance().loginRequested);
}

TEST_F(RoutingTest, ConnectedEventSetsVersionAndTellsDialogAndStateWindows)
{
    OpenDialog();
    // Set beforehand to show that a successful connection withdraws a pending request. Otherwise
    // the next status update would open the login dialog on a working connection.
    LoginDialogState::Instance().loginRequested = true;
    Msg m(kSystem, COMMSERV_EV_CONNECTED, "", "c", "msgcurver=61 msgprevver=60");
    Deliver(m);
    EXPECT_TRUE(CommConnection::IsConnected());
    EXPECT_TRUE(CommConnection::IsVersionDone());
    EXPECT_FALSE(LoginDialogState::Instance().loginRequested);
    auto posts = target_.Take();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].window, kDialog);
    EXPECT_EQ(posts[0].message, UM_LOGINOK);
    EXPECT_EQ(posts[1].window, kStateWin);
    EXPECT_EQ(posts[1].message, UM_LOGINOK);

    // The first event passed because its previous version is 60. This one names 61 alone, so the
    // version flag that was set before must be taken back: it follows the latest event.
    Msg other(kSystem, COMMSERV_EV_CONNECTED, "", "c", "msgcurver=61");
    Deliver(other);
    EXPECT_FALSE(CommConnection::IsVersionDone());
}

// The accepted number is 60, as the current or the previous version. 61 with 60 passes, 61 with 59
// does not, and one key alone is enough if its number fits. A 60 without a key in front, as in
// "version 60", does not count.
TEST(VersionCheck, EitherNumberMustBeOurs)
{
    struct Case {
        const char* text;
        bool accepted;
    } cases[] = {
        {"msgcurver=60 msgprevver=60", true}, {"msgcurver=61 msgprevver=60", true},
        {"msgcurver=60", true},               {"msgcurver=61", false},
        {"msgprevver=59 msgcurver=61", false}, {"", false},
        {"version 60", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommConnection::IsVersionAccepted(c.text), c.accepted) << c.text;
}

TEST_F(RoutingTest, LoginFailedEventGoesToTheOpenDialogOrWaits)
{
    Connect();
    OpenDialog();
    Msg m(kSystem, COMMSERV_EV_LOGINFAILED, "", "c", "Wrong user name or password");
    Deliver(m);
    auto posts = target_.Take();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].message, UM_LOGINFAILED);
    EXPECT_EQ(posts[0].Text(), QStringLiteral("Wrong user name or password"));
    EXPECT_FALSE(CommConnection::IsConnected());

    // The id stays in LoginDialogState, but the window is gone, so the next failure must be kept
    // for later instead of being posted. The connection is already down at this point: unlike a
    // disconnect, an error event requests the dialog even then.
    target_.Close(kDialog);
    Msg again(kSystem, COMMSERV_EV_ERROR, "", "c", "CONNECTFAILED No link");
    Deliver(again);
    EXPECT_EQ(target_.Count(), 0u);
    EXPECT_TRUE(LoginDialogState::Instance().loginRequested);
    EXPECT_EQ(LoginDialogState::Instance().MessageText(), QStringLiteral("CONNECTFAILED No link"));
}

TEST_F(RoutingTest, NameEventIsIgnoredInNormalMode)
{
    Msg m(kSystem, COMMSERV_EV_NAME, "", "c", "OTHER@bob");
    Deliver(m);
    EXPECT_FALSE(CommConnection::IsNameReceived());
    // The name from USER.ini stays. In normal mode a name event may not change who the workstation
    // logs in as.
    EXPECT_EQ(CommConnection::GetLoginName(), QStringLiteral("FIRM@alice"));
}

// Everything before the first "@" is the first part and all the rest, further "@" included, the
// second: "A@b@c" gives "A" and "b@c". Without an "@" the whole text is the second part. The cases
// run on one connection, so "abc" after "FIRM@bob" also shows that an old first part is cleared.
TEST_F(LocalRoutingTest, NameEventSplitsAtTheFirstAt)
{
    struct Case {
        const char* name;
        const char* name1;
        const char* name3;
    } cases[] = {{"FIRM@bob", "FIRM", "bob"}, {"abc", "", "abc"}, {"A@b@c", "A", "b@c"}, {"@x", "", "x"}};
    for (const Case& c : cases) {
        Msg m(kSystem, COMMSERV_EV_NAME, "", "c", c.name);
        Deliver(m);
        EXPECT_TRUE(CommConnection::IsNameReceived());
        EXPECT_EQ(CommConnection::GetName1(), QString::fromUtf8(c.name1)) << c.name;
        EXPECT_EQ(CommConnection::GetName3(), QString::fromUtf8(c.name3)) << c.name;
    }
}

TEST_F(LocalRoutingTest, NameEventEnablesTheOpenDialog)
{
    OpenDialog();
    LoginDialogState::Instance().SetMessageText(QStringLiteral("Waiting for the login name"));
    Msg m(kSystem, COMMSERV_EV_NAME, "", "c", "FIRM@bob");
    Deliver(m);
    auto posts = target_.Take();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].window, kDialog);
    EXPECT_EQ(posts[0].message, UM_NOTIFY);
    EXPECT_EQ(posts[0].wparam, NOTIFY_LOGIN_NAME_RECEIVED);
    // The waiting text is cleared together with the notice, or the dialog would go on asking for a
    // name it already has.
    EXPECT_EQ(LoginDialogState::Instance().MessageText(), QString());
}

// Two empty parts give an empty name and not a lone "@". With one part missing the separator
// stays, which keeps "@abc" and "F@" distinct, and a name event's "abc" therefore reads back as
// "@abc".
TEST(LoginName, JoinsTheTwoParts)
{
    CommConnection::SetNames(QString(), QString());
    EXPECT_EQ(CommConnection::GetLoginName(), QString());
    CommConnection::SetNames(QString(), QStringLiteral("abc"));
    EXPECT_EQ(CommConnection::GetLoginName(), QStringLiteral("@abc"));
    CommConnection::SetNames(QStringLiteral("F"), QString());
    EXPECT_EQ(CommConnection::GetLoginName(), QStringLiteral("F@"));
}

// ---------------------------------------------------------------- user messages

TEST_F(RoutingTest, LoadProgressGoesToProgressDialogAndMainWindow)
{
    Connect();
    Msg progress(kUser, 0x8702, ".ds", "c", "37");
    Deliver(progress);
    auto posts = target_.Take();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].window, kProgress);
    EXPECT_EQ(posts[0].message, UM_LOADPROGRESS);
    EXPECT_EQ(posts[0].wparam, 37u);
    EXPECT_EQ(posts[1].window, kMain);
    EXPECT_EQ(posts[1].wparam, 37u);
    EXPECT_FALSE(CommConnection::IsLoggedIn());

    // The empty text ends the loading. The progress dialog is closed by a simulated press of its
    // OK button, while the main window gets 101, one above the highest percentage, so the end
    // cannot be mistaken for progress. The logged-in flag is set here and not by a number such as
    // 37.
    Msg done(kUser, 0x8702, ".ds", "c", "");
    Deliver(done);
    posts = target_.Take();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].window, kProgress);
    EXPECT_EQ(posts[0].message, WINDOW_COMMAND);
    EXPECT_EQ(posts[0].wparam, BUTTON_OK);
    EXPECT_EQ(posts[1].window, kMain);
    EXPECT_EQ(posts[1].message, UM_LOADPROGRESS);
    EXPECT_EQ(posts[1].wparam, 101u);
    EXPECT_TRUE(CommConnection::IsLoggedIn());
}

// An error text goes to the main window alone, a status text to the progress dialog and the main
// window. Each receiver must get a payload of its own, since one window letting go of its text
// must not take it from the other.
TEST_F(RoutingTest, ServerTextsGoAsOwnedCopies)
{
    Msg err(kUser, 0x8700, ".ds", "c", "Table locked");
    Deliver(err);
    Msg status(kUser, 0x8701, ".ds", "c", "Loading trades");
    Deliver(status);
    auto posts = target_.Take();
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[0].window, kMain);
    EXPECT_EQ(posts[0].wparam, POST_SERVER_ERROR);
    EXPECT_EQ(posts[0].Text(), QStringLiteral("Table locked"));
    EXPECT_EQ(posts[1].window, kProgress);
    EXPECT_EQ(posts[1].wparam, POST_SERVER_STATUS);
    EXPECT_EQ(posts[2].window, kMain);
    EXPECT_EQ(posts[2].Text(), QStringLiteral("Loading trades"));
    EXPECT_NE(posts[1].payload.get(), posts[2].payload.get());
}

// With no reply to fill, nobody is waiting for an answer, so the text is dropped without bothering
// a chat window and still counts as handled.
TEST_F(RoutingTest, ChatTextWithoutReplyPostsNothing)
{
    Msg m(kUser, 0x522, "ROOT.ChatServ", "4c", 7u, "hello");
    EXPECT_EQ(Deliver(m), COMMSERV_RC_HANDLED);
    EXPECT_EQ(target_.Count(), 0u);
}

// The callback returns "reply later" and leaves the reply empty, and the first live chat window
// becomes responsible for the answer. The posted copy needs its own body, because the window reads
// it after the callback has returned and the original may be gone.
TEST_F(RoutingTest, ChatTextWithReplyGoesToOneWindowWhichAnswersIt)
{
    for (std::uint16_t type : {0x522, 0x525}) {
        Msg m(kUser, type, "ROOT.ChatServ", "4c", 7u, "hello");
        Reply reply;
        EXPECT_EQ(Deliver(m, reply.get()), COMMSERV_RC_REPLY_LATER);
        EXPECT_EQ(reply.get()->bodyLength, 0u) << "the communications window answers later";
        auto posts = target_.Take();
        ASSERT_EQ(posts.size(), 1u) << "two windows would answer twice";
        EXPECT_EQ(posts[0].window, kChatA);
        EXPECT_EQ(posts[0].message, UM_CHAT_TEXT);
        const CommServMsg* copy = posts[0].Copy();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->type, type);
        EXPECT_STREQ(copy->address, "ROOT.ChatServ");
        EXPECT_NE(copy->body, m.get()->body);
    }
}

TEST_F(RoutingTest, ChatTextWithNoChatWindowIsRefusedAtOnce)
{
    // kChatGone stays registered. A list that holds only dead windows must count as no window at
    // all, or the caller would be left waiting for an answer that nobody gives.
    CommConnection::RemoveChatWindow(kChatA);
    CommConnection::RemoveChatWindow(kChatB);
    Msg m(kUser, 0x522, "ROOT.ChatServ", "4c", 7u, "hello");
    Reply reply;
    EXPECT_EQ(Deliver(m, reply.get()), COMMSERV_RC_HANDLED);
    ASSERT_NE(CommServGetReplyError(reply.get()), nullptr);
    EXPECT_STREQ(CommServGetReplyError(reply.get()), "Connection lost");
    EXPECT_EQ(target_.Count(), 0u);
}

TEST_F(RoutingTest, ChatMessagesFromAnyoneButTheChatServiceAreRefused)
{
    for (std::uint16_t type : {0x521, 0x522, 0x523, 0x524}) {
        // The body names an administrator, but the decision rests on the sender's address. One
        // body layout serves the four types because the refusal comes before the body matters.
        Msg m(kUser, type, "BRKA@TRADER", "4c1", 7u, "ROOT@ADMIN.GUI3", 1);
        Reply reply;
        EXPECT_EQ(Deliver(m, reply.get()), COMMSERV_RC_HANDLED) << type;
        // The call (0x521) and the text (0x522) must come back with an error. For the other two
        // types the case requires only that nothing is posted.
        if (type <= 0x522) {
            ASSERT_NE(CommServGetReplyError(reply.get()), nullptr) << type;
            EXPECT_STREQ(CommServGetReplyError(reply.get()), "Access denied");
        }
        EXPECT_EQ(target_.Count(), 0u) << type;
    }
}

// The callback answers a call itself by copying its number into the reply, 4 bytes and nothing
// else. The call is then shown in both live chat windows, unlike a chat text, which goes to one.
TEST_F(RoutingTest, ChatCallIsAnsweredWithItsNumber)
{
    Msg m(kUser, 0x521, "ROOT.ChatServ", "4c", 4242u, "FIRM@bob");
    Reply reply;
    EXPECT_EQ(Deliver(m, reply.get()), COMMSERV_RC_HANDLED);
    std::uint32_t id = 0;
    ASSERT_TRUE(CommServMsgParse(reply.get(), "4", &id));
    EXPECT_EQ(id, 4242u);
    EXPECT_EQ(reply.get()->bodyLength, 4u);
    auto posts = target_.Take();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].message, UM_CHAT_CALL);
}

TEST_F(RoutingTest, OtherChatMessagesReachTheChatWindows)
{
    struct Case {
        std::uint16_t type;
        unsigned message;
    } cases[] = {{0x502, UM_CHAT_USERS}, {0x523, UM_CHAT_HOLD}, {0x524, UM_CHAT_HANGUP}};
    for (const Case& c : cases) {
        Msg m(kUser, c.type, "ROOT.ChatServ", "ccc", "F", "u", "");
        Deliver(m);
        auto posts = target_.Take();
        ASSERT_EQ(posts.size(), 2u) << c.type;
        EXPECT_EQ(posts[0].message, c.message);
        EXPECT_NE(posts[0].Copy(), nullptr);
    }
}

// The text is echoed into the reply just for the sender ".Voice". The same message from "ROOT.x"
// leaves the reply empty and the windows untouched.
TEST_F(RoutingTest, VoiceEchoAnswersOnlyTheVoiceProgramAndRefreshesTheChatWindows)
{
    Msg voice(kUser, 0x505, ".Voice", "c", "ring");
    Reply reply;
    Deliver(voice, reply.get());
    const char* text = nullptr;
    ASSERT_TRUE(CommServMsgParse(reply.get(), "c", &text));
    EXPECT_STREQ(text, "ring");
    // Every live chat window hears it, with nothing to free.
    auto posts = target_.Take();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].window, kChatA);
    EXPECT_EQ(posts[1].window, kChatB);
    for (const auto& post : posts) {
        EXPECT_EQ(post.message, UM_CHAT_REFRESH);
        EXPECT_EQ(post.payload, nullptr);
    }

    Msg other(kUser, 0x505, "ROOT.x", "c", "ring");
    Reply none;
    Deliver(other, none.get());
    EXPECT_EQ(none.get()->bodyLength, 0u);
    EXPECT_EQ(target_.Count(), 0u) << "only the voice program refreshes the chat windows";
}

TEST_F(RoutingTest, ServerTimeSetsDeltaInWholeSeconds)
{
    // The local clock is held at 10:00:00 with 700 milliseconds. Those are left out of the sum:
    // the server's 10:00:05 gives 5, where the exact difference would be 4.3. The time source is
    // process-wide, so the old one is put back at the end.
    LocalTimeSource old = SetLocalTimeSource([] { return LocalDateTime{2024, 3, 1, 10, 0, 0, 700}; });
    Msg m(kUser, 0x8324, ".ds", "211111", 2024, 3, 1, 10, 0, 5);
    Deliver(m);
    EXPECT_EQ(CommConnection::GetDelta(), 5);

    // From 29 February 23:59:00 to 1 March 10:00:00 is 10 hours and 1 minute, hence -36060. The
    // case crosses the end of a leap-year February, which plain arithmetic on day numbers would
    // get wrong.
    Msg behind(kUser, 0x8324, ".ds", "211111", 2024, 2, 29, 23, 59, 0);
    Deliver(behind);
    EXPECT_EQ(CommConnection::GetDelta(), -36060);

    // A time that is no date leaves the offset alone.
    Msg bad(kUser, 0x8324, ".ds", "211111", 2024, 13, 1, 10, 0, 0);
    Deliver(bad);
    EXPECT_EQ(CommConnection::GetDelta(), -36060);
    SetLocalTimeSource(old);
}

TEST_F(RoutingTest, MalformedBodiesAreIgnored)
{
    // Connected and with the dialog open, a half-read message would show itself at once as a
    // fallen flag or a post.
    Connect();
    OpenDialog();
    // Three ways to be malformed: a failure event with no body, a progress text of one byte
    // without its terminator, and a chat call whose body has 2 bytes where its number takes 4. The
    // call gets no reply either, as there is no number to send back.
    Msg failed(kSystem, COMMSERV_EV_LOGINFAILED, "");
    Deliver(failed);
    Msg load(kUser, 0x8702, ".ds", "1", 0x41); // a text without its terminator
    Deliver(load);
    Msg call(kUser, 0x521, "ROOT.ChatServ", "2", 1);
    Reply reply;
    Deliver(call, reply.get());
    EXPECT_EQ(target_.Count(), 0u);
    EXPECT_TRUE(CommConnection::IsConnected());
    EXPECT_EQ(reply.get()->bodyLength, 0u);
}

// ---------------------------------------------------------------- who may steer the workstation

// A message the workstation obeys, as the system sends it and as a trader forges it: the trader's
// changes nothing and is written to the log once a burst, by kind, with the sender's address.
struct SteeringCase {
    const char* name;
    const char* kind; // as the log line names it
    // Builds a fresh message for the given sender, so that the forged and the genuine one differ
    // in the address alone.
    std::function<std::unique_ptr<Msg>(const char* sender)> make;
};

void PrintTo(const SteeringCase& c, std::ostream* os) { *os << c.name; }

class SteeringMessage : public RoutingTest, public ::testing::WithParamInterface<SteeringCase> {
protected:
    // What a message could change: what the windows were told, the connection's flags, the
    // server's clock offset, the login dialog's request and the channels it fired.
    struct State {
        std::size_t posts;
        bool connected, loggedIn, requested;
        std::int32_t delta;
        int fired;
        bool operator==(const State&) const = default;
    };
    // Reading the state also empties the recorded posts, so each call counts those since the
    // previous one. Two results can be compared only if nothing else called Take() in between.
    State Now()
    {
        return {target_.Take().size(), CommConnection::IsConnected(), CommConnection::IsLoggedIn(),
                LoginDialogState::Instance().loginRequested.load(), CommConnection::GetDelta(), fired_};
    }
    // Static because the registry takes a plain function and a context pointer; the fixture comes
    // back through the latter.
    static void Fired(const char*, void* self) { ++static_cast<SteeringMessage*>(self)->fired_; }
    int fired_ = 0;
};

TEST_P(SteeringMessage, IsObeyedFromTheSystemAndAForgedOneChangesNothingAndIsLoggedOnce)
{
    const SteeringCase& c = GetParam();
    // The clock starts at a fixed time and moves only when told to, which makes the length of a
    // burst exact. It must be in place before the first refusal is counted.
    FakeClock clock(1000);
    vornatest::ScopedClock useClock(&clock);
    std::vector<QString> log;
    vornatest::ScopedLogSink useSink(
        [&](std::u16string_view line) { log.push_back(QString::fromStdU16String(std::u16string(line))); });
    Connect();
    // Sets the flag directly, so that the disconnect cases have a logged-in state to take away.
    // The channel registered next lets the "DataServerGone" case show its effect, which is neither
    // a post nor a flag.
    vorna::detail::ConnSetLoggedIn(true);
    ChannelRegistry::Instance().Register(".ds", &SteeringMessage::Fired, this);
    const State before = Now();

    for (int i = 0; i < 3; ++i)
        Deliver(*c.make("BRKA@TRADER"));
    EXPECT_EQ(Now(), before) << "a trader's message changed the workstation";
    // A call without a message is the tick on which finished bursts are written. No time has
    // passed since the last refusal, so nothing may be logged yet.
    OnCommServMessage(nullptr, nullptr); // a ping tick before the burst is over
    EXPECT_TRUE(log.empty()) << log.front().toStdString();
    // After this much silence the burst is over. The first tick below writes the line and the
    // second must not write it again.
    clock.AdvanceMs(SenderRefusals::QuietMs);
    OnCommServMessage(nullptr, nullptr);
    OnCommServMessage(nullptr, nullptr);
    ASSERT_EQ(log.size(), 1u);
    // Three refusals at the same fake time give "3 from" and "0.0 s". The reason names the router
    // for connection events only, because that is the kind the router may send as well.
    EXPECT_EQ(log[0], QStringLiteral("Dropped %1: 3 from \"BRKA@TRADER\" in 0.0 s: %2")
                          .arg(QString::fromUtf8(c.kind),
                               QString::fromUtf8(std::string_view(c.kind) == "connection events"
                                                     ? "not from the router, the Data Server nor an operator"
                                                     : "not from the Data Server nor an operator")));

    // The Data Server's own is obeyed.
    Deliver(*c.make(".ds"));
    EXPECT_NE(Now(), before) << "the Data Server's message changed nothing";
}

// For messages whose body is one terminated text. Events without a body and the server time, which
// has numeric fields, are built directly in the table.
std::unique_ptr<Msg> Text(std::uint8_t cls, std::uint16_t type, const char* sender, const char* text)
{
    return std::make_unique<Msg>(cls, type, sender, "c", text);
}

// The name is used as the test name, so it must be unique and made of letters and digits. Refusals
// are counted by kind and not by content: "37" and the empty end-of-loading text share one kind,
// as do all connection events, while the two failure words are kept apart.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SteeringMessage,
    ::testing::Values(
        SteeringCase{"Exit", "text commands \"exit\"", [](const char* s) { return Text(kText, 0, s, "exit"); }},
        SteeringCase{"LoginFailedText", "text commands \"LOGINFAILED\"",
                     [](const char* s) { return Text(kText, 0xFFFE, s, "LOGINFAILED wrong password"); }},
        SteeringCase{"ConnectFailedText", "text commands \"CONNECTFAILED\"",
                     [](const char* s) { return Text(kText, 0xFFFE, s, "CONNECTFAILED no route"); }},
        SteeringCase{"ServerError", "server error texts (0x8700)",
                     [](const char* s) { return Text(kUser, 0x8700, s, "Trading halted, call +7 495 000-00-00"); }},
        SteeringCase{"ServerStatus", "server status texts (0x8701)",
                     [](const char* s) { return Text(kUser, 0x8701, s, "MARKET CLOSED"); }},
        SteeringCase{"ServerTime", "server times (0x8324)",
                     [](const char* s) { return std::make_unique<Msg>(kUser, 0x8324, s, "211111", 2031, 1, 2, 10, 0, 0); }},
        SteeringCase{"LoadProgress", "load progress messages (0x8702)",
                     [](const char* s) { return Text(kUser, 0x8702, s, "37"); }},
        SteeringCase{"LoadingComplete", "load progress messages (0x8702)",
                     [](const char* s) { return Text(kUser, 0x8702, s, ""); }},
        SteeringCase{"LoginFailedEvent", "connection events",
                     [](const char* s) { return Text(kSystem, COMMSERV_EV_LOGINFAILED, s, "Wrong password"); }},
        SteeringCase{"Disconnected", "connection events",
                     [](const char* s) { return std::make_unique<Msg>(kSystem, COMMSERV_EV_DISCONNECTED, s); }},
        SteeringCase{"Connected", "connection events",
                     [](const char* s) { return Text(kSystem, COMMSERV_EV_CONNECTED, s, "msgcurver=60 msgprevver=60"); }},
        SteeringCase{"NoneStillConnected", "connection events",
                     [](const char* s) { return std::make_unique<Msg>(kSystem, COMMSERV_EV_CONNECTED_LIST, s); }},
        SteeringCase{"LinkError", "connection events",
                     [](const char* s) { return Text(kSystem, COMMSERV_EV_ERROR, s, "CONNECTFAILED down"); }},
        SteeringCase{"DataServerGone", "connection events", [](const char* s) {
                         return std::make_unique<Msg>(kSystem, COMMSERV_EV_GONE_LIST, s, "cc", ".ds", "");
                     }}),
    [](const ::testing::TestParamInfo<SteeringCase>& info) { return std::string(info.param.name); });

TEST_F(RoutingTest, RefusalsOfSeveralSendersAndKindsAreOneLineAKindNamingTheSenders)
{
    FakeClock clock(0);
    vornatest::ScopedClock useClock(&clock);
    std::vector<QString> log;
    vornatest::ScopedLogSink useSink(
        [&](std::u16string_view line) { log.push_back(QString::fromStdU16String(std::u16string(line))); });
    // A steady flood: one line when the burst is MaxMs old, though it never pauses.
    const char* senders[] = {"BRKA@TRADER", "BRKB@TRADER", "C@X", "D@X", "E@X", "F\n@X"};
    // The six senders take turns with the status text, and every second pass adds an error text
    // from BRKA@TRADER. A pass lasts 1/500 of MaxMs, so the limit is reached after 500 passes,
    // with 500 status and 250 error texts counted. The remaining 100 passes begin new bursts.
    for (int i = 0; i < 600; ++i) {
        Deliver(*Text(kUser, 0x8701, senders[i % 6], "MARKET CLOSED"));
        if (i % 2 == 0) Deliver(*Text(kUser, 0x8700, "BRKA@TRADER", "Trading halted"));
        clock.AdvanceMs(SenderRefusals::MaxMs / 500);
    }
    // With false just the bursts that are due are written. The second ones are a fifth of MaxMs
    // old and have not been quiet long enough, so the log stays at two lines.
    FlushSenderRefusals(false);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("Dropped server error texts (0x8700): 250 from \"BRKA@TRADER\" in ")))
        << log[0].toStdString();
    // Four senders are named and the other two only counted, which keeps the line short however
    // many take part. The 500th text comes 499 passes after the first, hence 29.9 s.
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("Dropped server status texts (0x8701): 500 from \"BRKA@TRADER\", "
                                                 "\"BRKB@TRADER\", \"C@X\", \"D@X\" and 2 other senders in 29.9 s")))
        << log[1].toStdString();
    // The rest of the flood goes with the program's end; no sender's text is in the log.
    FlushSenderRefusals(true);
    // What the last 100 passes left behind: 50 error texts and 100 status texts, again one line
    // for each kind.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_TRUE(log[2].contains(QStringLiteral(": 50 from"))) << log[2].toStdString();
    EXPECT_TRUE(log[3].contains(QStringLiteral(": 100 from"))) << log[3].toStdString();
    for (const QString& line : log)
        EXPECT_FALSE(line.contains(QStringLiteral("CLOSED")) || line.contains(QStringLiteral("halted")) ||
                     line.contains(QLatin1Char('\n')))
            << line.toStdString();
}

// ---------------------------------------------------------------- order of the callback

class RecordingSink final : public DataServerEventSink {
public:
    // The call is recorded before the exception is thrown, so a failing call is seen too. A tick
    // without a message is recorded as 0.
    void DispatchDataServer(const CommServMsg* message, CommServMsg*) override
    {
        calls.push_back(message ? message->type : 0);
        if (fail)
            throw std::runtime_error("boom");
    }
    std::vector<std::uint16_t> calls;
    bool fail = false;
};

TEST_F(RoutingTest, DataServerSinkSeesEveryCallFirstAndCannotStopTheRouting)
{
    RecordingSink sink;
    SetDataServerEventSink(&sink);
    EXPECT_EQ(OnCommServMessage(nullptr, nullptr), COMMSERV_RC_HANDLED);
    // From here on the sink throws. The end of loading must still be processed, which the
    // logged-in flag shows.
    sink.fail = true;
    Msg progress(kUser, 0x8702, ".ds", "c", "");
    Deliver(progress);
    EXPECT_EQ(sink.calls, (std::vector<std::uint16_t>{0, 0x8702}));
    EXPECT_TRUE(CommConnection::IsLoggedIn());
}

TEST_F(RoutingTest, GoneListFiresTheRegistryFromTheCallback)
{
    // The registry takes a plain function pointer, so the lambda cannot capture and has to count
    // in a static. It is reset because a static keeps its value when the test is repeated in one
    // process.
    static int fired;
    fired = 0;
    ChannelRegistry::Instance().Register(".ds", [](const char*, void*) { ++fired; }, nullptr);
    // The channel must match exactly: "ds" without the dot fires nothing, ".ds" fires once.
    Msg other(kSystem, COMMSERV_EV_GONE_LIST, "", "cc", "ds", "");
    Deliver(other);
    EXPECT_EQ(fired, 0);
    Msg gone(kSystem, COMMSERV_EV_GONE_LIST, "", "cc", ".ds", "");
    Deliver(gone);
    EXPECT_EQ(fired, 1);
}

// Watching twice must not double the hang-ups: the two posts are one for each live chat window.
// The empty payload means every call and not a particular one. The drop also ends the watch, so
// the same event delivered again posts nothing.
TEST_F(RoutingTest, ChatServDropHangsUpEveryCallOnce)
{
    CommConnection::WatchChatServ();
    CommConnection::WatchChatServ(); // watched once only
    EXPECT_TRUE(CommConnection::IsChatServWatched());
    Msg gone(kSystem, COMMSERV_EV_GONE_LIST, "", "c", "ROOT");
    Deliver(gone);
    EXPECT_FALSE(CommConnection::IsChatServWatched());
    auto posts = target_.Take();
    ASSERT_EQ(posts.size(), 2u);
    for (const Posted& p : posts) {
        EXPECT_EQ(p.message, UM_CHAT_HANGUP);
        EXPECT_EQ(p.payload, nullptr);
    }
    Deliver(gone);
    EXPECT_EQ(target_.Count(), 0u);
}

// ---------------------------------------------------------------- status line

TEST_F(RoutingTest, StatusTextFollowsTheConnection)
{
    // UpdateStatus() hands the text to the function it is given; the other cases here pass nullptr
    // when they want its side effects alone.
    QString pane;
    auto set = [&](const QString& t) { pane = t; };
    CommConnection::UpdateStatus(set);
    EXPECT_EQ(pane, QStringLiteral(" NOT CONNECTED"));
    Connect();
    CommConnection::UpdateStatus(set);
    EXPECT_EQ(pane, QStringLiteral(" CONNECTED"));
    Msg progress(kUser, 0x8702, ".ds", "c", "50");
    Deliver(progress);
    CommConnection::UpdateStatus(set);
    EXPECT_EQ(pane, QStringLiteral(" CONNECTED"));
    Msg done(kUser, 0x8702, ".ds", "c", "");
    Deliver(done);
    CommConnection::UpdateStatus(set);
    EXPECT_EQ(pane, QStringLiteral(" ON LINE"));
    EXPECT_EQ(ui_.warnings, 0);
}

TEST_F(RoutingTest, VersionWarningShowsOnceAndItsCloseGivesTheMainWindowBack)
{
    // Neither 59 nor 58 is the accepted 60. The mismatch is noted now, but the warning waits for a
    // status update after the end of loading.
    Msg up(kSystem, COMMSERV_EV_CONNECTED, "", "c", "msgcurver=59 msgprevver=58");
    Deliver(up);
    CommConnection::UpdateStatus(nullptr);
    EXPECT_EQ(ui_.warnings, 0) << "not before the end of loading";
    Msg done(kUser, 0x8702, ".ds", "c", "");
    Deliver(done);
    CommConnection::UpdateStatus(nullptr);
    EXPECT_EQ(ui_.warnings, 1);
    EXPECT_FALSE(ui_.mainEnabled);
    CommConnection::UpdateStatus(nullptr);
    EXPECT_EQ(ui_.warnings, 1);

    // The fake's window is marked closed first and the close reported afterwards. Only the report
    // enables the main window, which was disabled while the warning was open.
    ui_.warningOpen = false;
    CommConnection::OnVersionWarningClosed();
    EXPECT_TRUE(ui_.mainEnabled);

    // A second login with the same mismatch shows nothing more this run.
    Deliver(up);
    Deliver(done);
    CommConnection::UpdateStatus(nullptr);
    EXPECT_EQ(ui_.warnings, 1);
    EXPECT_TRUE(ui_.mainEnabled);
}

TEST_F(RoutingTest, RequestedLoginOpensTheDialogInReconnectModeOnce)
{
    Connect();
    Msg lost(kSystem, COMMSERV_EV_DISCONNECTED, "");
    Deliver(lost);
    CommConnection::UpdateStatus(nullptr);
    EXPECT_EQ(ui_.loginRuns, 1);
    EXPECT_TRUE(ui_.reconnectSeen);
    // The first update used up the request, so the second finds none and the dialog is not run
    // twice.
    CommConnection::UpdateStatus(nullptr);
    EXPECT_EQ(ui_.loginRuns, 1);

    // Not while the dialog is open already.
    OpenDialog();
    LoginDialogState::Instance().loginRequested = true;
    // With the dialog already open the request is dropped and not kept, or a second dialog would
    // appear as soon as the user closed the first.
    CommConnection::UpdateStatus(nullptr);
    EXPECT_EQ(ui_.loginRuns, 1);
    EXPECT_FALSE(LoginDialogState::Instance().loginRequested);
}

// ---------------------------------------------------------------- login without the setting

TEST_F(RoutingTest, LoginWithoutExtraPasswordSettingFailsClearly)
{
    // Replaces the settings from SetUp by ones without the extra password; the second Start()
    // makes them count. The error has to name the missing setting, so the user knows what to add,
    // and must not repeat the password that was typed.
    WriteFile("QelGUI.ini", "[ROOT]\nDS=.ds\n[COMMSERV]\nEndpoint=" + std::string(kNowhere) + "\n");
    CommConnection::Start();
    EXPECT_EQ(CommConnection::Login("FIRM@alice", "secret"), 0);
    EXPECT_NE(CommConnection::GetLastError().find("ExtraPassword"), std::string::npos);
    EXPECT_EQ(CommConnection::GetLastError().find("secret"), std::string::npos);
}

} // namespace
