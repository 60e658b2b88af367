// The communications console: calls in the calls list, what the page shows, what goes to the chat
// service and which notices the voice program hears.
#include "CallsCache.h"
#include "ChatConsole.h"
#include "ChatDlg.h"
#include "Controls.h"
#include "ResourceIds.h"
#include "RequestCycle.h"
#include "VoiceNotices.h"
#include "WindowMessages.h"

#include <gtest/gtest.h>

#include "CFEDataObject.h"
#include "ClipboardTarget.h"
#include "FeWindow.h"
#include "ListPrint.h"
#include "PackedTime.h"
#include "Profile.h"
#include "QtClipboard.h"
#include "QtPump.h"
#include "UiServices.h"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <deque>

namespace {

// The chat service as the console sees it: records what it is told; each open gives the next id
// or the scripted failure; texts wait until the test delivers them.
class FakeLink final : public ChatLink {
public:
    // A count is enough here: the incoming-call test expects exactly one watch after its first
    // call.
    void WatchChannel() override { ++watches; }
    void AskPresence(const QString& firm) override { asked.append(firm); }
    // The peer is recorded before the scripted failure is looked at, so a failed open still shows
    // in opened. On failure id is left untouched and no number of nextId is used up.
    bool OpenCall(const QString& peer, std::uint32_t& id, QString& error) override
    {
        opened.append(peer);
        if (!openError.isEmpty()) {
            error = openError;
            return false;
        }
        id = nextId++;
        return true;
    }
    // Accepts the text and parks its completion instead of running it, so a test can look at the
    // console between the sending and the outcome. Deliver must be called for the outcome to
    // arrive; until then the call's note holds no arrow line.
    bool SendText(std::uint32_t id, const QString& peer, const QString& text,
                  std::function<void(const QString&)> done, QString&) override
    {
        sent.append(QStringLiteral("%1 %2 %3").arg(id).arg(peer, text));
        pending.push_back(std::move(done));
        return true;
    }
    // The flag is written as a number: taking up call 7 gives "7:0", holding it would give "7:1".
    void Hold(std::uint32_t id, const QString&, bool hold) override { holds.append(QStringLiteral("%1:%2").arg(id).arg(hold)); }
    void HangUp(std::uint32_t id, const QString&) override { hangups.append(id); }
    void AnswerText(const CommServMsg&, bool held, const QString& refusal) override
    {
        answers.append(refusal.isEmpty() ? QStringLiteral("held=%1").arg(held) : refusal);
    }
    void Log(const QString& line) override { logged.append(line); }

    // Delivers the oldest text with that outcome.
    void Deliver(const QString& error = {})
    {
        // The callback leaves the queue before it runs, so one that sends another text finds the
        // queue already advanced. The queue must not be empty: front() of an empty deque is
        // undefined.
        auto done = std::move(pending.front());
        pending.pop_front();
        done(error);
    }

    int watches = 0;
    // Dialed calls start at 100, while the tests give incoming calls small ids such as 7 and 8, so
    // the two kinds cannot collide in the calls list.
    std::uint32_t nextId = 100;
    QString openError;
    QStringList asked, opened, sent, holds, answers, logged;
    QList<std::uint32_t> hangups;
    std::deque<std::function<void(const QString&)>> pending;
};

// Catches the posted voice notices: (type, body).
class VoiceCatcher final : public RequestMessaging {
public:
    int ConstructMsg(CommServMsg* m) override { return CommServConstructMsg(m); }
    void DestructMsg(CommServMsg* m) override { CommServDestructMsg(m); }
    // Only posted messages are recorded; a notice that went out through SendMsg would not appear
    // in posts.
    int SendMsg(CommServMsg*, CommServMsg*) override { return 0; }
    int PostMsg(CommServMsg* m) override
    {
        // The body is copied out, because the message stays the caller's and its buffer need not
        // outlive this call.
        posts.push_back({m->type, std::vector<std::uint8_t>(m->body, m->body + m->bodyLength)});
        return 1;
    }
    // The call events as "event/flag/low/high".
    QStringList Events() const
    {
        QStringList out;
        for (const auto& [type, body] : posts) {
            // Other notices share the posts list, so they are skipped by type, and a body of
            // another length is skipped rather than read past its end. The ten bytes are event,
            // flag, then four bytes each for the low and high half of the call key.
            if (type != kVoiceCallEventType || body.size() != 10) continue;
            std::uint32_t low = 0, high = 0;
            // The halves sit at offsets 2 and 6, which need not be aligned for a 32-bit read,
            // hence memcpy. The bytes are taken in the host's order.
            std::memcpy(&low, body.data() + 2, 4);
            std::memcpy(&high, body.data() + 6, 4);
            out.append(QStringLiteral("%1/%2/%3/%4").arg(body[0]).arg(body[1]).arg(low).arg(high));
        }
        return out;
    }
    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> posts;
};

class ChatConsoleTest : public ::testing::Test {
protected:
    // Points the shared messaging at the catcher and fixes the clock, so that start lines in the
    // notes are exactly "09:05".
    void SetUp() override
    {
        SetRequestMessaging(&voice_);
        // The slot lives outside the fixture, so a call left there by an earlier test could
        // otherwise be taken up by AutoAnswer in this one.
        PendingChatCall() = 0;
        console_.SetClock([] { return QStringLiteral("09:05"); });
        console_.SetFocusInside([this] { return focus_; });
    }
    // Runs before the fixture's members are destroyed, so the shared pointer never refers to a
    // dead voice_.
    void TearDown() override { SetRequestMessaging(nullptr); }

    // The user picks BRKA and its TRADER and dials with a first line.
    void DialTrader(const QString& first = QStringLiteral("hello"))
    {
        // The order matters: presence counts for the selected firm, so the firm comes first, then
        // the user appears on line, and then the user can be selected and dialed.
        console_.SelectFirm(QStringLiteral("BRKA"));
        console_.OnPresence(QStringLiteral("BRKA"), QStringLiteral("TRADER"));
        console_.SelectUser(QStringLiteral("TRADER"));
        // Dial has to return true even when the service refuses to open the call, since the
        // failed-open test comes through here too. The assertion ends this helper, not the calling
        // test.
        ASSERT_TRUE(console_.Dial(first));
    }
    // With a bad index the test is marked as failed but runs on with a default item.
    CCallsItem Call(std::int32_t index)
    {
        CCallsItem item;
        EXPECT_TRUE(calls_.GetCall(index, item));
        return item;
    }

    // The console works on the cache, the link and the focus flag, so they are declared before it:
    // members are built in this order and destroyed in reverse, which lets the console go first.
    CallsCache calls_;
    FakeLink link_;
    VoiceCatcher voice_;
    bool focus_ = false;
    // One firm is known. Its name carries trailing blanks and its phone has no blank after the
    // bracket, so the tests can see both being tidied for the screen. Any other firm, BRKB
    // included, yields nothing.
    ChatConsole console_{calls_, link_, [](const QString& firm) -> std::optional<ChatFirm> {
                             if (firm != QLatin1String("BRKA")) return std::nullopt;
                             return ChatFirm{QStringLiteral("Alfa Brokers Ltd   "), QStringLiteral("(495)100-00-00")};
                         }};
};

TEST_F(ChatConsoleTest, DialOpensACallSendsTheFirstLineAndShowsItConnecting)
{
    DialTrader();
    // The address is built as firm, "@", user and the suffix ".GUI3".
    EXPECT_EQ(link_.opened, QStringList{QStringLiteral("BRKA@TRADER.GUI3")});
    ASSERT_EQ(calls_.GetRowCount(), 1);
    const CCallsItem call = Call(0);
    EXPECT_EQ(call.callLow, 100u);
    EXPECT_EQ(call.name, QStringLiteral("TRADER"));
    EXPECT_EQ(call.state, 1);
    EXPECT_TRUE(call.marked);
    // A live call's key has the id in its low half and 0 in its high half; the high half changes
    // when the call ends.
    EXPECT_EQ(console_.CurrentCall(), ChatKey(100, 0));
    const ChatScreen& s = console_.Screen();
    EXPECT_EQ(s.state, QStringLiteral("CONNECTING"));
    EXPECT_EQ(s.firmName, QStringLiteral("Alfa Brokers Ltd"));
    EXPECT_EQ(s.userName, QStringLiteral("TRADER"));
    EXPECT_TRUE(s.callControls);
    // The first line goes out with the dial, while the call is still connecting; it does not wait
    // for the peer.
    EXPECT_EQ(link_.sent, QStringList{QStringLiteral("100 BRKA@TRADER.GUI3 hello")});
    // The text shows with its arrow only once the service took it.
    EXPECT_TRUE(Call(0).note.isEmpty());
    link_.Deliver();
    EXPECT_EQ(Call(0).note, QStringLiteral(" --> hello"));
    EXPECT_EQ(console_.Screen().log, QStringLiteral(" --> hello"));
    // The whole list is compared, so an extra call event would fail the test as well as a missing
    // one. Both events carry the live key 100/0.
    EXPECT_EQ(voice_.Events(), (QStringList{QStringLiteral("0/0/100/0"), QStringLiteral("1/0/100/0")}));
}

// The chat service's message as the callback hands it to the page: a held copy of type `type`.
std::unique_ptr<CommServMsg, void (*)(CommServMsg*)> ChatMessage(std::uint16_t type, std::uint32_t id,
                                                                 const char* address, int hold)
{
    // The message is allocated here and owned by the returned pointer, whose deleter first
    // destructs the message's contents and then frees the structure itself.
    auto* m = new CommServMsg{};
    CommServConstructMsg(m);
    m->msgClass = 252;
    m->type = type;
    // The values follow the format in order: id, address, and the hold flag narrowed to one byte.
    CommServMsgCompose(m, "4c1", id, address, static_cast<std::uint8_t>(hold));
    return {m, [](CommServMsg* p) {
                CommServDestructMsg(p);
                delete p;
            }};
}

TEST_F(ChatConsoleTest, ADialedCallIsConnectingUntilThePeerTakesItUpAndThenFollowsThePeer)
{
    DialTrader();
    link_.Deliver();
    EXPECT_EQ(console_.Screen().state, QStringLiteral("CONNECTING"));
    // A text while the peer has not taken the call up is answered as held.
    EXPECT_TRUE(console_.OnText(100, QStringLiteral("who is it?")).held);

    // The peer's page brings the call up: the service relays its take-up (hold 0).
    console_.OnChatMessage(UM_CHAT_HOLD, ChatMessage(0x523, 100, "BRKA@TRADER.GUI3", 0).get(), false);
    // The take-up moves the entry from state 1 to 0. From here the console answers texts as not
    // held.
    EXPECT_EQ(Call(0).state, 0);
    EXPECT_EQ(Call(0).callHigh, 0u) << "a live call keeps its key";
    EXPECT_EQ(console_.Screen().state, QStringLiteral("ONLINE"));
    EXPECT_TRUE(console_.Screen().sendEnabled);
    EXPECT_FALSE(console_.OnText(100, QStringLiteral("here")).held);

    // The peer releases it, then takes it up again.
    console_.OnChatMessage(UM_CHAT_HOLD, ChatMessage(0x523, 100, "BRKA@TRADER.GUI3", 1).get(), false);
    // The entry is in state 1 again, the same value as while it was connecting, yet the page must
    // now say HOLD. The state alone therefore does not decide the text; it also matters whether
    // the peer has taken the call up before.
    EXPECT_EQ(Call(0).state, 1);
    EXPECT_EQ(console_.Screen().state, QStringLiteral("HOLD"));
    console_.OnChatMessage(UM_CHAT_HOLD, ChatMessage(0x523, 100, "BRKA@TRADER.GUI3", 0).get(), false);
    EXPECT_EQ(console_.Screen().state, QStringLiteral("ONLINE"));
    // Brought up again after a release, the call shows what it is now.
    console_.Release();
    // After the release no call is shown, so the screen has no state text, although the entry
    // stays in the calls list.
    EXPECT_TRUE(console_.Screen().state.isEmpty());
    console_.TakeCall(QStringLiteral("BRKA@TRADER.GUI3"), ChatKey(100, 0));
    EXPECT_EQ(console_.Screen().state, QStringLiteral("ONLINE"));
    // The lines are in order of arrival and joined by CR LF, including the one that came while the
    // call was not yet taken up. The first line gets no leading break because the note was empty.
    EXPECT_EQ(console_.Screen().log, QStringLiteral(" --> hello\r\nwho is it?\r\nhere"));
}

TEST_F(ChatConsoleTest, DialingALiveCallSwitchesToItAndAfterTheHangupOpensANewOne)
{
    DialTrader();
    console_.Release();
    // Key 0 means that no call is shown. The entry itself remains, only unmarked, which is what
    // the next dial finds.
    EXPECT_EQ(console_.CurrentCall(), 0u);
    EXPECT_FALSE(Call(0).marked);
    console_.SelectUser(QStringLiteral("TRADER"));
    // An empty first line sends no text, so the dial tests nothing but the choice between the old
    // call and a new one.
    console_.Dial(QString());
    EXPECT_EQ(link_.opened.size(), 1) << "the live call is brought up, not a second one";
    EXPECT_EQ(console_.CurrentCall(), ChatKey(100, 0));
    // The peer hangs up: the entry is stamped and stays shown.
    link_.Deliver();
    console_.OnPeerHangup(100);
    const CCallsItem ended = Call(0);
    EXPECT_EQ(ended.state, 2);
    // The stamp goes into the high half of the key. A nonzero high half is what tells an ended
    // entry from a live one with the same id.
    EXPECT_NE(ended.callHigh, 0u);
    // The stamp changes the entry's key, so the console must take over the new key too; with the
    // old one (100, 0) it would no longer find the shown call.
    EXPECT_EQ(console_.CurrentCall(), ChatKey(100, ended.callHigh));
    EXPECT_EQ(console_.Screen().state, QStringLiteral("HANGUP"));
    EXPECT_FALSE(console_.Screen().sendEnabled);
    console_.Release();
    console_.SelectUser(QStringLiteral("TRADER"));
    console_.Dial(QString());
    EXPECT_EQ(link_.opened.size(), 2) << "a stamped entry matches no dial";
    // The ended entry stays in the list next to the newly opened call.
    EXPECT_EQ(calls_.GetRowCount(), 2);
}

TEST_F(ChatConsoleTest, AFailedOpenAddsNoEntryAndLogsItsErrorWithTheNoCallKey)
{
    link_.openError = QStringLiteral("User not online: BRKA@TRADER.GUI3");
    DialTrader();
    EXPECT_EQ(calls_.GetRowCount(), 0);
    // The break belongs to the error text itself: it is there although the log was empty before.
    EXPECT_EQ(console_.Screen().log, QStringLiteral("\r\nERROR: User not online: BRKA@TRADER.GUI3"));
    // 4294967295 is 0xFFFFFFFF, so both halves of the key have all bits set. This key stands for
    // no call, as distinct from 0 for no call shown.
    EXPECT_EQ(voice_.Events(), QStringList{QStringLiteral("7/0/4294967295/4294967295")});
}

TEST_F(ChatConsoleTest, TextToAHungUpCallIsRefusedAndNothingIsSent)
{
    // Dialed without a first line, so that an empty sent list at the end speaks for the refused
    // text alone.
    DialTrader(QString());
    console_.OnPeerHangup(100);
    console_.SendText(QStringLiteral("anyone?"));
    EXPECT_TRUE(link_.sent.isEmpty());
    // The error is written into the ended call's own note, which was empty until then.
    EXPECT_EQ(Call(0).note, QStringLiteral("Error: Connection closed"));
}

// A line sent while no call is shown is no connection error: nothing is sent or logged, the line
// stays with the user, and the page says what to do at each step up to the call.
TEST_F(ChatConsoleTest, WithoutACallTheConsoleSaysWhatToDoAndALineIsNoError)
{
    EXPECT_EQ(console_.Advice(), QStringLiteral("Choose a firm to see its users on line"));
    // False means the line was not used up; the page relies on this to keep it in the input.
    EXPECT_FALSE(console_.SendText(QStringLiteral("hello?")));
    console_.SelectFirm(QStringLiteral("BRKA"));
    EXPECT_EQ(console_.Advice(), QStringLiteral("No user of BRKA is on line yet"));
    console_.OnPresence(QStringLiteral("BRKA"), QStringLiteral("TRADER"));
    EXPECT_EQ(console_.Advice(), QStringLiteral("Choose a user on line, then Dial"));
    console_.SelectUser(QStringLiteral("TRADER"));
    EXPECT_EQ(console_.Advice(), QStringLiteral("Dial to call TRADER"));
    // The advice for Send matches the general advice while no call is shown. They part later:
    // after the hang-up SendAdvice alone is checked, and it names the ended call.
    EXPECT_EQ(console_.SendAdvice(), console_.Advice()) << "Send is disabled until the call is dialed";
    EXPECT_FALSE(console_.SendText(QStringLiteral("hello?")));
    EXPECT_TRUE(console_.Screen().log.isEmpty());
    EXPECT_TRUE(link_.sent.isEmpty());
    EXPECT_TRUE(voice_.Events().isEmpty()) << "no error notice";

    ASSERT_TRUE(console_.Dial(QStringLiteral("hello?")));
    EXPECT_EQ(console_.Advice(), QString()) << "the call's state tells the rest";
    EXPECT_EQ(console_.SendAdvice(), QString());
    EXPECT_EQ(link_.sent, QStringList{QStringLiteral("100 BRKA@TRADER.GUI3 hello?")});
    console_.OnPeerHangup(100);
    EXPECT_EQ(console_.SendAdvice(), QStringLiteral("The call has ended"));
}

TEST_F(ChatConsoleTest, IncomingCallsTextsHoldsAndHangups)
{
    // The last argument asks for automatic answering. With false the result is false and the call
    // waits to be taken up; the auto-answer test passes true and gets true.
    EXPECT_FALSE(console_.OnIncomingCall(7, QStringLiteral("BRKB@TRADER.GUI3"), false));
    const CCallsItem call = Call(0);
    EXPECT_EQ(call.name, QStringLiteral("TRADER"));
    // An incoming call's note opens with the clock's time and a line break, unlike a dialed
    // call's, which starts empty.
    EXPECT_EQ(call.note, QStringLiteral("09:05\r\n"));
    EXPECT_EQ(call.state, 0);
    EXPECT_FALSE(call.marked);
    EXPECT_EQ(link_.watches, 1);

    // A text for a call that is not shown is logged and announced.
    const ChatConsole::TextAnswer answer = console_.OnText(7, QStringLiteral("hi there"));
    EXPECT_TRUE(answer.refusal.isEmpty());
    EXPECT_FALSE(answer.held);
    // A text is put after a line break whenever the note already holds something. The start line
    // ends with its own break, so an empty line appears between "09:05" and the first text.
    EXPECT_EQ(Call(0).note, QStringLiteral("09:05\r\n\r\nhi there"));
    // A text for no call is refused.
    EXPECT_EQ(console_.OnText(8, QStringLiteral("x")).refusal, QStringLiteral("Connection lost"));

    // Taken up from the calls pane, then held and taken up by the peer.
    console_.TakeCall(QStringLiteral("BRKB@TRADER.GUI3"), ChatKey(7, 0));
    EXPECT_EQ(console_.Screen().state, QStringLiteral("ONLINE"));
    // The firm is taken from the caller's address; BRKB is not known to the fixture's firm lookup.
    EXPECT_EQ(console_.Screen().firm, QStringLiteral("BRKB"));
    // Cleared so that the indexes below count from the hold.
    voice_.posts.clear();
    console_.OnHold(7, true);
    EXPECT_EQ(console_.Screen().state, QStringLiteral("HOLD"));
    EXPECT_TRUE(console_.OnText(7, QStringLiteral("still there?")).held);
    ASSERT_GE(voice_.posts.size(), 2u);
    EXPECT_EQ(voice_.posts[0].first, kVoiceSayType);
    const std::vector<std::uint8_t> spoken(voice_.posts[0].second);
    // The last byte is the terminating zero and is left out of the comparison. The spoken address
    // is the short one, without ".GUI3".
    EXPECT_EQ(std::string(spoken.begin(), spoken.end() - 1), "BRKB@TRADER");
    EXPECT_EQ(voice_.posts[1].first, kVoiceModeType);
    voice_.posts.clear();
    console_.OnHold(7, false);
    EXPECT_EQ(console_.Screen().state, QStringLiteral("ONLINE"));
    // Taking up may still post other notices, so only the spoken kind is ruled out.
    for (const auto& post : voice_.posts) EXPECT_NE(post.first, kVoiceSayType) << "taking up says nothing";

    // Our own hang-up removes the entry and tells the service.
    console_.HangUp();
    // This differs from a hang-up by the peer, after which a shown call stays in the list with a
    // stamp.
    EXPECT_EQ(calls_.GetRowCount(), 0);
    EXPECT_EQ(link_.hangups, QList<std::uint32_t>{7});
    EXPECT_EQ(console_.CurrentCall(), 0u);
    EXPECT_FALSE(console_.Screen().callControls);
}

TEST_F(ChatConsoleTest, APeerHangingUpAnUnseenCallWithOnlyItsStartLineLeavesNoTrace)
{
    console_.OnIncomingCall(7, QStringLiteral("BRKB@TRADER.GUI3"), false);
    console_.OnIncomingCall(8, QStringLiteral("BRKB@OTHER.GUI3"), false);
    console_.OnText(8, QStringLiteral("a line"));
    // Call 7 holds nothing but its "09:05" line and was never shown, so it is removed. Call 8 has
    // a text the user may not have read, so it must survive its hang-up.
    console_.OnPeerHangup(7);
    console_.OnPeerHangup(8);
    ASSERT_EQ(calls_.GetRowCount(), 1);
    EXPECT_EQ(Call(0).callLow, 8u);
    EXPECT_EQ(Call(0).state, 2) << "a call with text is kept, stamped";
}

TEST_F(ChatConsoleTest, ABadCallerAddressGivesAnEmptyNameAndALogLineThatKeepsPercentSigns)
{
    // Without an "@" no name can be cut from the address, yet the call still gets its entry.
    console_.OnIncomingCall(9, QStringLiteral("%s%n"), false);
    EXPECT_TRUE(Call(0).name.isEmpty());
    // The address is logged as data. Were the finished line used as a printf format, "%s" and "%n"
    // would be taken as conversions that read and write through missing arguments.
    EXPECT_EQ(link_.logged, QStringList{QStringLiteral("OnCall: Bad address '%s%n'\n")});
}

TEST_F(ChatConsoleTest, AutoAnswerTakesUpOnlyTheLaterOfTwoCalls)
{
    EXPECT_TRUE(console_.OnIncomingCall(7, QStringLiteral("BRKB@TRADER.GUI3"), true));
    EXPECT_TRUE(console_.OnIncomingCall(8, QStringLiteral("BRKA@TRADER.GUI3"), true));
    // The slot holds one call: 8 replaced 7 when it came in, so 7 is left unmarked in the list and
    // has to be taken up by hand.
    console_.AutoAnswer();
    EXPECT_EQ(console_.CurrentCall(), ChatKey(8, 0));
    EXPECT_FALSE(Call(0).marked);
    EXPECT_TRUE(Call(1).marked);
    console_.AutoAnswer(); // the slot is empty now
    EXPECT_EQ(console_.CurrentCall(), ChatKey(8, 0));
}

TEST_F(ChatConsoleTest, LosingTheChatChannelStampsEveryCallAndKeepsTheShownOne)
{
    // The dialed call takes row 0 with id 100 and the incoming one below takes row 1, so the loop
    // covers a shown and an unseen call.
    DialTrader(QString());
    console_.OnIncomingCall(7, QStringLiteral("BRKB@TRADER.GUI3"), false);
    console_.OnChannelLost();
    for (std::int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Call(i).state, 2) << i;
        EXPECT_NE(Call(i).callHigh, 0u) << i;
    }
    // As with a single hang-up, the shown call's key must follow its new stamp.
    EXPECT_EQ(console_.CurrentCall(), ChatKey(100, Call(0).callHigh));
    EXPECT_EQ(console_.Screen().state, QStringLiteral("HANGUP"));
    // The event carries the stamped key, not the live one, so its high half is read back from the
    // entry.
    EXPECT_TRUE(voice_.Events().contains(QStringLiteral("5/1/100/%1").arg(Call(0).callHigh)));
}

TEST_F(ChatConsoleTest, ATextReplyAfterThePageIsGoneIsDropped)
{
    // Declared outside the block so that the callback outlives both the console and the link.
    std::function<void(const QString&)> late;
    {
        FakeLink link;
        // The firm lookup is an empty function here, so receiving, taking up and texting must work
        // without one. The console is declared after the link it uses and is destroyed before it.
        ChatConsole console(calls_, link, {});
        console.SetClock([] { return QStringLiteral("09:05"); });
        console.OnIncomingCall(7, QStringLiteral("BRKB@TRADER.GUI3"), false);
        console.TakeCall(QStringLiteral("BRKB@TRADER.GUI3"), ChatKey(7, 0));
        console.SendText(QStringLiteral("bye"));
        late = std::move(link.pending.front());
    }
    late(QString()); // must not touch the destroyed console
    // The calls cache outlives the console, so a reply that was still handled could add " --> bye"
    // to this note.
    EXPECT_EQ(Call(0).note, QStringLiteral("09:05\r\n"));
}

TEST_F(ChatConsoleTest, PresenceListsEachUserOfTheSelectedFirmOnce)
{
    console_.SelectFirm(QStringLiteral("BRKA"));
    console_.OnPresence(QStringLiteral("BRKA"), QStringLiteral("TRADER"));
    // A user already listed is not added again. The next two reports are dropped as well: one is
    // for another firm, and "brka" does not match because the case of the firm counts.
    console_.OnPresence(QStringLiteral("BRKA"), QStringLiteral("TRADER"));
    console_.OnPresence(QStringLiteral("BRKB"), QStringLiteral("TRADER"));
    console_.OnPresence(QStringLiteral("brka"), QStringLiteral("OTHER"));
    EXPECT_EQ(console_.Screen().users, QStringList{QStringLiteral("TRADER")});
    // The stored "(495)100-00-00" is shown with a blank after the bracket.
    EXPECT_EQ(console_.Screen().phone, QStringLiteral("(495) 100-00-00"));
}

TEST(ChatTexts, PhoneNamesAndShortAddresses)
{
    EXPECT_EQ(ChatPhoneText(QStringLiteral("(012)345  ")), QStringLiteral("(012) 345"));
    // A number without a bracketed code gets a leading blank for display, which ChatDialNumber has
    // to strip again before dialing.
    EXPECT_EQ(ChatPhoneText(QStringLiteral("+7 495 100")), QStringLiteral(" +7 495 100"));
    EXPECT_EQ(ChatDialNumber(QStringLiteral(" +7 495 100")), QStringLiteral("+7 495 100"));
    EXPECT_EQ(ChatNameOfAddress(QStringLiteral("BRKA@TRADER.GUI3")), QStringLiteral("TRADER"));
    // An address without a firm before the "@" gives no name, and neither does one with its dot
    // before the "@", as in the next case.
    EXPECT_EQ(ChatNameOfAddress(QStringLiteral("@TRADER.GUI3")), QString());
    EXPECT_EQ(ChatNameOfAddress(QStringLiteral("BRKA.GUI3@X")), QString());
    EXPECT_EQ(ChatShortAddress(QStringLiteral("BRKA@TRADER.GUI3")), QStringLiteral("BRKA@TRADER"));
}

TEST(ChatPage, PrintIsEnabledOnlyWhileACallIsShownAndPhoneDialsTheShownNumber)
{
    VoiceCatcher voice;
    SetRequestMessaging(&voice);
    auto owned = std::make_unique<FakeLink>();
    // The page owns the link from the next line on; this reference is good for as long as the page
    // lives.
    FakeLink& link = *owned;
    CChatDlg page(std::move(owned));
    ASSERT_TRUE(page.CreatePage(nullptr));
    EXPECT_FALSE(QueryCommand(page, ID_FILE_PRINT).enabled);

    QStringList dialed;
    // The dialer is set for the class, not for this page, and it writes to a local list, so it has
    // to be taken out again before the test ends.
    CChatDlg::SetDialer([&](const QString& number) { dialed.append(number); });
    GetDlgItemAs<QPushButton>(&page, CChatDlg::PhoneButton)->click();
    EXPECT_TRUE(dialed.isEmpty()) << "no firm, no number: nothing is dialed";

    page.Console().OnIncomingCall(7, QStringLiteral("BRKB@TRADER.GUI3"), false);
    page.Console().TakeCall(QStringLiteral("BRKB@TRADER.GUI3"), ChatKey(7, 0));
    EXPECT_TRUE(QueryCommand(page, ID_FILE_PRINT).enabled);
    EXPECT_EQ(link.holds, QStringList{QStringLiteral("7:0")}) << "taking a call up tells the service";
    CChatDlg::SetDialer(nullptr);
    SetRequestMessaging(nullptr);
}

// The page with a fake chat service, the voice notices caught and the print settings in a
// directory of its own.
class ChatPageTest : public ::testing::Test {
protected:
    class StubDialogs final : public DialogService {
    public:
        // Answers as if the user had pressed OK. The onShow hook runs first, so a test can
        // redirect the printer just as a user would in the dialog.
        bool RunPrintDialog(QWidget*, QPrinter& printer) override
        {
            ++shown;
            if (onShow) onShow(printer);
            return true;
        }
        int shown = 0;
        std::function<void(QPrinter&)> onShow;
    };

    void SetUp() override
    {
        // Fixes the time at 09:05 on 7 March 2026 and keeps the former source for TearDown. The
        // start lines in the exported text depend on it.
        previousTime_ = SetLocalTimeSource([] { return LocalDateTime{2026, 3, 7, 9, 5, 4, 0}; });
        previousCalls_ = theCallsCache;
        // Has to be in place before the page is created further down.
        theCallsCache = &calls_; // the program's calls list, as the page finds it
        PendingChatCall() = 0;
        SetRequestMessaging(&voice_);
        SetDialogService(&dialogs_);
        exportPath_ = dir_.filePath(QStringLiteral("chat.txt"));
        SetPrint(u"Filename", exportPath_.toStdU16String());
        // The starting point for each test is to export to the file and not to print; the print
        // tests change these two switches as they need.
        SetPrint(u"File", u"1");
        SetPrint(u"Hardcopy", u"0");
        auto owned = std::make_unique<FakeLink>();
        // A plain pointer for looking at the link; the page owns it, so it is not valid after
        // page_ is reset.
        link_ = owned.get();
        page_ = std::make_unique<CChatDlg>(std::move(owned));
        ASSERT_TRUE(page_->CreatePage(nullptr));
        page_->resize(700, 400);
        page_->show();
    }
    void TearDown() override
    {
        // The page goes first, while the dialogs, the messaging and the calls list it may still
        // use are in place; only then are the shared pointers put back.
        page_.reset();
        SetDialogService(nullptr);
        SetRequestMessaging(nullptr);
        theCallsCache = previousCalls_;
        SetLocalTimeSource(previousTime_);
    }
    static void SetPrint(std::u16string_view key, std::u16string_view value)
    {
        // A failed write is reported, but the assertion ends only this helper and not the SetUp
        // that called it.
        ASSERT_TRUE(AppProfile().WriteString(u"Print", key, value));
    }
    // An incoming call from BRKB's TRADER with these lines, brought up on the page as the Calls
    // pane does it: its row dropped on the page.
    void ShowCall(const QStringList& lines)
    {
        page_->Console().OnIncomingCall(7, QStringLiteral("BRKB@TRADER.GUI3"), false);
        for (const QString& line : lines) page_->Console().OnText(7, line);
        CCallsItem call;
        // A live call is looked up by its id and a high half of 0.
        ASSERT_TRUE(calls_.GetCall(calls_.FindCall(7, 0), call));
        CFEDataObject row;
        call.ExportTo(row, nullptr);
        ASSERT_TRUE(DropOn(row));
    }
    QString Log() const { return GetDlgItemAs<QPlainTextEdit>(page_.get(), CChatDlg::LogText)->toPlainText(); }
    QString State() const { return GetDlgItemAs<QLabel>(page_.get(), CChatDlg::StateText)->text(); }
    std::vector<std::vector<std::uint8_t>> Posted(std::uint16_t type) const
    {
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& [t, body] : voice_.posts)
            if (t == type) out.push_back(body);
        return out;
    }
    // Releases a drag of the rows over the page; whether the page took them.
    bool DropOn(const CFEDataObject& rows)
    {
        ClipboardContent content;
        content.universal = rows.WriteToGlobal();
        // The events below hold a bare pointer to this data, so it must live until both have been
        // handled.
        std::unique_ptr<QMimeData> mime(ToMimeData(content));
        const QPoint at = page_->rect().center();
        // An enter comes before the drop, as in a real drag, so the page's check on entering takes
        // part in the outcome.
        QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page_.get(), &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page_.get(), &drop);
        // Lets queued work finish, so that callers see the page as it is after the drop.
        vornatest::Pump();
        return drop.isAccepted();
    }

    CallsCache calls_;
    CallsCache* previousCalls_ = nullptr;
    LocalTimeSource previousTime_;
    QTemporaryDir dir_;
    QString exportPath_;
    VoiceCatcher voice_;
    StubDialogs dialogs_;
    FakeLink* link_ = nullptr;
    std::unique_ptr<CChatDlg> page_;
};

// UTF-16LE bytes of an ASCII text.
QByteArray Le(const QString& text) { return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2); }

// Enter in the input line with no call shown keeps the line and shows what to do, with no error in
// the log; the state text and the disabled Send say the same.
TEST_F(ChatPageTest, EnterWithoutACallKeepsTheLineAndSaysWhatToDo)
{
    auto* input = GetDlgItemAs<QLineEdit>(page_.get(), CChatDlg::InputLine);
    auto* send = GetDlgItemAs<QPushButton>(page_.get(), CChatDlg::SendButton);
    EXPECT_EQ(State(), QStringLiteral("Choose a firm to see its users on line"));
    EXPECT_FALSE(send->isEnabled());
    // A disabled button cannot explain itself, so the tooltip repeats the state text; once a call
    // is shown it is empty.
    EXPECT_EQ(send->toolTip(), State());
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("hello"));
    QTest::keyClick(input, Qt::Key_Return);
    vornatest::Pump();
    EXPECT_EQ(input->text(), QStringLiteral("hello"));
    EXPECT_EQ(Log(), QString());
    EXPECT_TRUE(link_->sent.isEmpty());
    EXPECT_TRUE(Posted(kVoiceCallEventType).empty()) << "no error notice";
    // The page's own text colour is the reference, so the check does not depend on the platform's
    // theme.
    const QColor plain = page_->palette().color(QPalette::WindowText);
    EXPECT_EQ(GetDlgItemAs<QLabel>(page_.get(), CChatDlg::StateText)->palette().color(QPalette::WindowText), plain)
        << "advice is not drawn as an alarm";

    // A shown call's state is in red again.
    ShowCall({QStringLiteral("hi")});
    EXPECT_EQ(State(), QStringLiteral("ONLINE"));
    EXPECT_EQ(GetDlgItemAs<QLabel>(page_.get(), CChatDlg::StateText)->palette().color(QPalette::WindowText),
              QColor(Qt::red));
    EXPECT_EQ(send->toolTip(), QString());
}

TEST_F(ChatPageTest, RefreshSendsTheIntercomNoticeOfTheStoredTypeAgain)
{
    GetDlgItemAs<QRadioButton>(page_.get(), CChatDlg::Intercom3)->click();
    EXPECT_EQ(page_->IntercomType(), 3);
    // Drops whatever the click has already sent, so that the counts below belong to the refresh
    // alone.
    voice_.posts.clear();
    SendFeMessage(page_.get(), UM_CHAT_REFRESH);
    const auto sent = Posted(kVoiceIntercomType);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<std::uint8_t>{0, 0, 0, 0})) << "type 3 is told as 0";
    EXPECT_EQ(voice_.posts.size(), 1u) << "nothing else is told";
}

TEST_F(ChatPageTest, PrintExportsTheConversationLineByLineAppendingToTheExportFile)
{
    // Longer than the 256 characters that an exported line keeps: the remaining 44 must not reach
    // the file, not even as a line of their own.
    const QString longLine = QString(300, QLatin1Char('x'));
    ShowCall({QStringLiteral("first"), QStringLiteral("second \u00e9t\u00e9"), longLine});
    ASSERT_TRUE(ExecuteCommand(*page_, ID_FILE_PRINT));
    EXPECT_EQ(dialogs_.shown, 0) << "Hardcopy 0 prints nothing";
    QFile file(exportPath_);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file starts with the byte-order mark FF FE. The empty line after "09:05" comes from the
    // note, where the start line ends with a break and the first text begins with one.
    const QByteArray once = QByteArray("\xFF\xFE", 2) + Le(QStringLiteral("09:05\r\n\r\nfirst\r\nsecond \u00e9t\u00e9\r\n")) +
                            Le(longLine.left(256) + QStringLiteral("\r\n"));
    EXPECT_EQ(file.readAll(), once);
    file.close();

    // A second print appends the same lines, without a second byte-order mark.
    ASSERT_TRUE(ExecuteCommand(*page_, ID_FILE_PRINT));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // mid(2) leaves out the two bytes of the mark, so the expected file is the mark followed by
    // the same lines twice.
    EXPECT_EQ(file.readAll(), once + once.mid(2));
}

TEST_F(ChatPageTest, AnExportFileThatCannotBeOpenedIsReportedAndNothingIsPrinted)
{
    // The directory does not exist, so the file cannot be created whatever rights the user has.
    SetPrint(u"Filename", dir_.filePath(QStringLiteral("no-such-dir/chat.txt")).toStdU16String());
    // With printing switched on as well, the test shows that a failed export also keeps the print
    // dialog from opening.
    SetPrint(u"Hardcopy", u"1");
    ShowCall({QStringLiteral("first")});
    EXPECT_THROW(page_->ExportConversation(), ListExportError);
    EXPECT_FALSE(ExecuteCommand(*page_, ID_FILE_PRINT)); // caught by the command's guard, shown in a box
    EXPECT_EQ(dialogs_.shown, 0);
}

TEST_F(ChatPageTest, PrintGoesToThePrinterAsTheQelCommunicationDocument)
{
    SetPrint(u"File", u"0");
    SetPrint(u"Hardcopy", u"1");
    QStringList lines;
    // With the start line and the empty line after it this makes 152 lines.
    for (int i = 1; i <= 150; ++i) lines.append(QStringLiteral("line %1").arg(i));
    ShowCall(lines);
    const QString pdf = dir_.filePath(QStringLiteral("chat.pdf"));
    // Turns the output into a PDF file, so the test needs no printer and can read the result back.
    dialogs_.onShow = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    };
    ASSERT_TRUE(ExecuteCommand(*page_, ID_FILE_PRINT));
    EXPECT_EQ(dialogs_.shown, 1);
    EXPECT_FALSE(QFile::exists(exportPath_)) << "File 0 exports nothing";
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_EQ(ApplicationPrinter().docName(), QStringLiteral("QEL Communication"));
    // 152 lines do not fit on one page.
    EXPECT_GE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 2);
}

// The pages as the printer gets them, painted on pictures of a small page: the stamp and the
// heading over a rule, then every line once, in order, a new page only when a line would pass
// the bottom.
TEST(ChatPrint, PagesHoldTheLinesInOrderUnderTheHeading)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    // A size in pixels keeps the line height the same whatever the resolution of the paint device.
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    const int lh = metrics.height() + metrics.leading();
    const int pageHeight = 10 * lh; // lines 0..9 fit: line n starts a new page when n * lh > 9 * lh
    QStringList lines;
    for (int i = 1; i <= 20; ++i) lines.append(QStringLiteral("line %1").arg(i));

    // Holds the first page from the start; the callback below adds the later ones.
    std::vector<QImage> pages(1, QImage(400, pageHeight, QImage::Format_RGB32));
    pages.back().fill(Qt::white);
    QPainter painter(&pages.back());
    painter.setFont(font);
    ASSERT_TRUE(PaintChatConversation(painter, pageHeight, [&] {
        // The painter must let go of its image before the vector grows, because growing may move
        // the images it paints on.
        painter.end();
        pages.emplace_back(400, pageHeight, QImage::Format_RGB32);
        pages.back().fill(Qt::white);
        painter.begin(&pages.back());
        // begin() resets the painter to its defaults, so the font has to be set again or the later
        // pages would use other line heights.
        painter.setFont(font);
        return true;
    }, QStringLiteral("07/03/26 09:05"), QStringLiteral("@ADMIN to BRKB@TRADER"), lines));
    painter.end();
    for (std::size_t i = 0; i < pages.size(); ++i)
        pages[i].save(QStringLiteral(TEST_OUTPUT_DIR "/chat-print-page%1.png").arg(i + 1));
    // Eight lines under the heading (lines 2..9), ten on the next page, the last two on a third.
    ASSERT_EQ(pages.size(), 3u);
    // Counts the dark pixels of one pixel row; the limit of 128 leaves out the faint edges of
    // smoothed letters.
    auto dark = [](const QImage& page, int y) {
        int count = 0;
        for (int x = 0; x < page.width(); ++x) count += qGray(page.pixel(x, y)) < 128;
        return count;
    };
    auto inked = [&](const QImage& page, int line) {
        for (int y = line * lh; y < (line + 1) * lh; ++y)
            if (dark(page, y) > 0) return true;
        return false;
    };
    // The rule runs under line 0 as wide as the stamp's column and the heading, on the first page only.
    EXPECT_GE(dark(pages[0], lh + 1), (24 + 21) * metrics.horizontalAdvance(QLatin1Char('X')) - 1);
    EXPECT_LT(dark(pages[1], lh + 1), 100) << "no rule on later pages";
    EXPECT_TRUE(inked(pages[0], 9));
    EXPECT_TRUE(inked(pages[1], 0));
    EXPECT_TRUE(inked(pages[1], 9));
    EXPECT_TRUE(inked(pages[2], 1));
    EXPECT_FALSE(inked(pages[2], 2));

    // A page that cannot be started ends the painting with a failure.
    QImage one(400, pageHeight, QImage::Format_RGB32);
    QPainter again(&one);
    again.setFont(font);
    // The 20 lines need a second page, so the callback is sure to be asked and its refusal must
    // come back as the result.
    EXPECT_FALSE(PaintChatConversation(again, pageHeight, [] { return false; }, QString(), QString(), lines));
}

TEST_F(ChatPageTest, ADroppedFirmRowPicksItsFirmAndAsksWhoIsOnline)
{
    auto* firms = GetDlgItemAs<QComboBox>(page_.get(), CChatDlg::FirmCombo);
    firms->addItems({QStringLiteral("BRKA"), QStringLiteral("BRKB")}); // as the firm table fills it
    firms->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
    // signal is sent by hand to make BRKA the chosen firm.
    emit firms->activated(0);
    struct Case {
        const char* table;
        const char* tag;
        const char* firm;
        const char* selected; // the firm chosen after the drop, whose users are asked for
    };
    const Case cases[] = {
        {"Firm", "", "BRKB", "BRKB"},
        {"Limits", "", "BRKA", "BRKA"},
        {"Quote", "class_CQuoteItem", "BRKB", "BRKB"},
        {"Trade", "class_CReportItem", "BRKA", "BRKA"},
        {"Firm", "", "NONE", "BRKA"}, // a firm the combo does not hold: the one chosen before stays
    };
    // The cases run on one page, so their order counts: the last one expects BRKA because the case
    // before it chose that firm.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.table << " " << c.firm);
        link_->asked.clear();
        CFEDataObject rows;
        rows.tableName = QString::fromLatin1(c.table);
        rows.classTag = QString::fromLatin1(c.tag);
        // Puts firm_name in column 1, whereas the refused rows further down have it in column 0.
        rows.AddColumn(QStringLiteral("id"), 7);
        rows.AddColumn(QStringLiteral("firm_name"), CFEDataObject::TypeText8);
        rows.SetCString(1, rows.AddRows(1), QString::fromLatin1(c.firm));
        // Even a firm that the combo does not hold is accepted as a drop; it just leaves the
        // choice alone, and the query goes out again for the firm still chosen.
        ASSERT_TRUE(DropOn(rows));
        EXPECT_EQ(firms->currentText(), QString::fromLatin1(c.selected));
        EXPECT_EQ(link_->asked, QStringList{QString::fromLatin1(c.selected)}) << "the presence query goes at once";
    }
}

TEST_F(ChatPageTest, ADroppedCallsRowBringsItsCallUpAndRowsOfOtherKindsAreRefused)
{
    page_->Console().OnIncomingCall(7, QStringLiteral("BRKB@TRADER.GUI3"), false);
    page_->Console().OnIncomingCall(8, QStringLiteral("BRKA@DEALER.GUI3"), false);
    CCallsItem call;
    // Row 1 is the second call, 8, so the test would notice a page that simply brought up the
    // first one.
    ASSERT_TRUE(calls_.GetCall(1, call));
    CFEDataObject callRow;
    call.ExportTo(callRow, nullptr);
    ASSERT_TRUE(DropOn(callRow));
    EXPECT_EQ(page_->Console().CurrentCall(), ChatKey(8, 0));
    EXPECT_EQ(State(), QStringLiteral("ONLINE"));
    EXPECT_EQ(GetDlgItemAs<QLabel>(page_.get(), CChatDlg::UserName)->text(), QStringLiteral("DEALER"));
    EXPECT_EQ(link_->holds, QStringList{QStringLiteral("8:0")}) << "taking it up tells the service";

    // Rows the page does not take change nothing.
    struct Refused {
        const char* table;
        const char* tag;
    };
    // The table name alone does not decide: a "Quote" row was taken with the tag class_CQuoteItem
    // but is refused with class_COwnQuoteItem. Each row names a valid firm, so a refusal can only
    // come from its kind.
    for (const Refused& r : {Refused{"Issue", ""}, Refused{"Quote", "class_COwnQuoteItem"}, Refused{"Chart", ""}}) {
        CFEDataObject rows;
        rows.tableName = QString::fromLatin1(r.table);
        rows.classTag = QString::fromLatin1(r.tag);
        rows.AddColumn(QStringLiteral("firm_name"), CFEDataObject::TypeText8);
        rows.SetCString(0, rows.AddRows(1), QStringLiteral("BRKB"));
        EXPECT_FALSE(DropOn(rows)) << r.table << " " << r.tag;
    }
    EXPECT_EQ(page_->Console().CurrentCall(), ChatKey(8, 0));
    // Still the one hold from taking up call 8: the refused drops told the service nothing.
    EXPECT_EQ(link_->holds.size(), 1);
}

} // namespace
