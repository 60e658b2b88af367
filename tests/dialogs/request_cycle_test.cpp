// The request cycle against a fake messaging layer and against the simulated back server.
#include "RequestCycle.h"

#include "BackServ.h"
#include "CommServRecord.h"
#include "MsgBodies.h"
#include "RequestRoute.h"
#include "Router.h"
#include "SimDataDir.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The fields are copied out of the message, because the cycle destructs its messages before a test
// looks at what was sent.
struct Sent {
    bool posted = false;
    std::uint16_t type = 0;
    std::string address;
    std::vector<std::uint8_t> body;
};

// Messaging that records what the cycle does with its messages.
class FakeMessaging final : public RequestMessaging {
public:
    // Uses the library's own construction and also keeps the pointer in the live set, so a test
    // can see that each message was given back. The counter stays after destruction and tells how
    // many there were in total.
    int ConstructMsg(CommServMsg* m) override
    {
        const int ok = CommServConstructMsg(m);
        live.insert(m);
        ++constructed;
        return ok;
    }
    void DestructMsg(CommServMsg* m) override
    {
        // The set uses the pointer only as a key, and the entry goes before the message is
        // destructed.
        live.erase(m);
        CommServDestructMsg(m);
    }
    int SendMsg(CommServMsg* request, CommServMsg* reply) override
    {
        // The request is recorded whatever result is scripted, so a failing send still shows up in
        // the list. An empty body or error text leaves that part of the reply as it was
        // constructed.
        Record(*request, false);
        if (!replyBody.empty())
            CommServSetMsgBody(reply, replyBody.data(), static_cast<std::uint32_t>(replyBody.size()));
        if (!replyError.empty())
            CommServSetReplyError(reply, replyError.c_str());
        return sendResult;
    }
    // Posting has no reply parameter, so the cycle's reply message stays as constructed.
    int PostMsg(CommServMsg* request) override
    {
        Record(*request, true);
        return postResult;
    }

    void Record(const CommServMsg& m, bool posted)
    {
        Sent s;
        s.posted = posted;
        s.type = m.type;
        s.address = m.address;
        s.body.assign(m.body, m.body + m.bodyLength);
        sent.push_back(s);
    }

    std::set<CommServMsg*> live;
    int constructed = 0;
    std::vector<Sent> sent;
    int sendResult = 1;
    int postResult = 1;
    std::vector<std::uint8_t> replyBody;
    std::string replyError;
};

// The depth returns to zero only when begins and ends are paired, but it is also zero if neither
// was called. The separate count of begins tells these two apart.
class CountingWait final : public RequestWaitIndicator {
public:
    void BeginWait() override { ++depth, ++begun; }
    void EndWait() override { --depth; }
    int depth = 0;
    int begun = 0;
};

// A dialog's hooks as plain functions.
class ScriptedClient final : public RequestClient {
public:
    // Both hooks may stay unset. Without a compose function the base class decides, and without a
    // reply function the result passes through unchanged.
    std::function<bool(int, MsgRecord&, CommServMsg&, int&)> compose;
    std::function<void(MsgRecord&, const CommServMsg&, int&)> reply;
    int composeCalls = 0;
    int replyCalls = 0;

    bool ComposeRequest(int kind, MsgRecord& rec, CommServMsg& request, int& sync) override
    {
        // Counted before the hook runs, so a hook that throws is counted too.
        ++composeCalls;
        return compose ? compose(kind, rec, request, sync) : RequestClient::ComposeRequest(kind, rec, request, sync);
    }
    void HandleReply(MsgRecord& rec, const CommServMsg& r, int& result) override
    {
        ++replyCalls;
        if (reply)
            reply(rec, r, result);
    }
};

// Composes a new-firm request to the back server's address in the record and the message.
bool ComposeNewFirm(MsgRecord& rec, CommServMsg& request, const char* name, const std::string& address)
{
    // Each step can fail, and false then declines the request. The record gets its type, header,
    // packed body and address before it is converted, since the message takes its content from the
    // record and later changes to the record would not reach it.
    MsgFirm f;
    InitMsgFirm(f);
    f.msg_action = 'N';
    if (FillText(f.name, name) != 0)
        return false;
    rec.type = COREMSG_FIRM;
    rec.header = COREMSG_HEADER;
    return PackMsgFirm(rec, f) == 0 && rec.SetAddress(address.c_str()) == 0 && MsgRecordToCommMsg(request, rec);
}

// Builds the body of a reply as the server would send it: a result of 0 means success and another
// value a refusal with the given text.
std::vector<std::uint8_t> ReplyBytes(std::uint8_t result, const char* text)
{
    CoreMsgReply r;
    r.result = result;
    r.number = 77;
    // The non-fatal EXPECT form is needed here, because ASSERT returns without a value and does
    // not compile in a function that returns one.
    EXPECT_EQ(SetCoreMsgReplyTexts(r, "id=77", text), Result{0});
    MsgRecord rec;
    EXPECT_EQ(PackCoreMsgReply(rec, r), Result{0});
    // Only the used length of the record's body is copied, and the copy outlives the local record.
    return {rec.body, rec.body + rec.length};
}

TEST(RequestCycle, ADeclinedComposeSendsNothingAndLeavesNoMessage)
{
    FakeMessaging net;
    CountingWait wait;
    ScriptedClient client;
    // Returning false ends the cycle before anything is sent. Both messages exist by then and have
    // to be released, and the wait indicator, which was begun once, has to be ended. The reply
    // hook is not called and the result is 0.
    client.compose = [](int, MsgRecord&, CommServMsg&, int&) { return false; };
    EXPECT_EQ(RunRequestCycle(client, 3, net, &wait), 0);
    EXPECT_TRUE(net.sent.empty());
    EXPECT_EQ(net.constructed, 2); // request and reply
    EXPECT_TRUE(net.live.empty());
    EXPECT_EQ(client.replyCalls, 0);
    EXPECT_EQ(wait.begun, 1);
    EXPECT_EQ(wait.depth, 0);
}

TEST(RequestCycle, SyncSendHandsTheReplyToTheDialogWhichMayChangeTheResult)
{
    FakeMessaging net;
    // The reply must be set before the cycle runs, because the fake copies it into the reply
    // message during the send.
    net.replyBody = ReplyBytes(0, "Firm added");
    ScriptedClient client;
    int seenKind = -1;
    client.compose = [&](int kind, MsgRecord& rec, CommServMsg& req, int& sync) {
        seenKind = kind;
        // The cycle starts with sync set to 1, so a dialog that leaves it alone gets a send that
        // waits for the answer.
        EXPECT_EQ(sync, 1);
        return ComposeNewFirm(rec, req, "NEWF", "ROOT.BackServ");
    };
    QString text;
    // The result comes in as what SendMsg returned, here 1, and whatever the hook leaves in it
    // becomes the cycle's return value. The successful reply turns it into 5, a number the
    // messaging layer does not return here.
    client.reply = [&](MsgRecord& rec, const CommServMsg& reply, int& result) {
        EXPECT_EQ(rec.type, COREMSG_FIRM); // the record lives until the reply was handled
        EXPECT_EQ(result, 1);
        const RequestOutcome out = JudgeCoreMsgReply(result, &reply);
        text = out.text;
        result = out.Succeeded() ? 5 : 0;
    };
    EXPECT_EQ(RunRequestCycle(client, 9, net), 5);
    EXPECT_EQ(seenKind, 9);
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_FALSE(net.sent[0].posted);
    EXPECT_EQ(net.sent[0].type, COREMSG_FIRM);
    EXPECT_EQ(net.sent[0].address, "ROOT.BackServ");
    EXPECT_FALSE(net.sent[0].body.empty());
    EXPECT_EQ(text, QStringLiteral("Firm added"));
    EXPECT_TRUE(net.live.empty());
}

TEST(RequestCycle, ClearingSyncPostsAndTheReplyHookSeesThePostResultAndAnEmptyReply)
{
    // A failed post goes the same way as a successful one: the reply hook still runs, and the
    // cycle returns the post's result when the hook does not change it.
    for (const int postResult : {1, 0}) {
        FakeMessaging net;
        net.postResult = postResult;
        ScriptedClient client;
        client.compose = [](int, MsgRecord& rec, CommServMsg& req, int& sync) {
            // Clearing sync is the only difference from a normal request; the message is composed
            // in the same way.
            sync = 0;
            return ComposeNewFirm(rec, req, "POST", "ROOT.BackServ");
        };
        // The start values -1 and 99 cannot come from the cycle, so they would remain visible if
        // the hook were not called.
        int seenResult = -1;
        std::uint32_t replyLength = 99;
        client.reply = [&](MsgRecord&, const CommServMsg& reply, int& result) {
            seenResult = result;
            replyLength = reply.bodyLength;
        };
        EXPECT_EQ(RunRequestCycle(client, 0, net), postResult);
        ASSERT_EQ(net.sent.size(), 1u);
        EXPECT_TRUE(net.sent[0].posted);
        EXPECT_EQ(seenResult, postResult);
        EXPECT_EQ(replyLength, 0u);
        EXPECT_TRUE(net.live.empty());
    }
}

TEST(RequestCycle, AnExceptionFromAHookReleasesTheMessagesAndTheWaitIndicator)
{
    // The two runs throw on either side of the send: from compose nothing has gone out yet, from
    // the reply hook one request has. In both, the exception reaches the caller with both messages
    // released and the wait indicator back at depth 0.
    for (const bool inCompose : {true, false}) {
        FakeMessaging net;
        CountingWait wait;
        ScriptedClient client;
        client.compose = [&](int, MsgRecord& rec, CommServMsg& req, int&) {
            if (inCompose)
                throw std::runtime_error("compose");
            return ComposeNewFirm(rec, req, "X", "ROOT.BackServ");
        };
        client.reply = [](MsgRecord&, const CommServMsg&, int&) { throw std::runtime_error("reply"); };
        EXPECT_THROW(RunRequestCycle(client, 0, net, &wait), std::runtime_error);
        EXPECT_TRUE(net.live.empty());
        EXPECT_EQ(wait.depth, 0);
        EXPECT_EQ(net.sent.size(), inCompose ? 0u : 1u);
    }
}

// The status texts a request dialog shows, for each way an exchange can end.
TEST(RequestCycle, FeedbackShowsWaitThenTheJudgedText)
{
    // The result is what the messaging layer returned, the body and error are what it put into the
    // reply. The text is chosen in this order: a transport error, then the general send failure,
    // then a reply that cannot be parsed, then the server's own text.
    struct Case {
        const char* name;
        int result;
        std::vector<std::uint8_t> body;
        std::string error;
        QString text;
    };
    // One byte less than the packed length is enough to make the reply unreadable, even though the
    // send itself returned 1.
    std::vector<std::uint8_t> cut = ReplyBytes(0, "never");
    cut.resize(cut.size() - 1);
    const std::vector<Case> cases = {
        {"failed send", 0, {}, "", QStringLiteral("Send Failed")},
        {"transport error wins", 0, {}, "Address not found", QStringLiteral("Address not found")},
        {"short reply", 1, cut, "", QStringLiteral("COREMSG reply parse error")},
        {"refusal", 1, ReplyBytes(3, "Firm not found"), "", QStringLiteral("Firm not found")},
        {"success", 1, ReplyBytes(0, "Done"), "", QStringLiteral("Done")},
    };
    // Keeps the calls in order, so the test can compare the whole sequence and not just the last
    // state.
    struct Recorder final : RequestFeedback {
        std::vector<QString> texts;
        std::vector<bool> busy;
        void SetRequestBusy(bool b) override { busy.push_back(b); }
        void ShowRequestStatus(const QString& t) override { texts.push_back(t); }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No cycle runs here, so the test constructs and destructs the reply itself.
        CommServMsg reply;
        CommServConstructMsg(&reply);
        if (!c.body.empty())
            CommServSetMsgBody(&reply, c.body.data(), static_cast<std::uint32_t>(c.body.size()));
        if (!c.error.empty())
            CommServSetReplyError(&reply, c.error.c_str());
        Recorder fb;
        BeginRequestFeedback(fb);
        // The outcome is still read after the reply has been destructed, so it must not depend on
        // the message's memory.
        const RequestOutcome out = FinishRequestFeedback(fb, c.result, reply);
        CommServDestructMsg(&reply);
        EXPECT_EQ(fb.texts, (std::vector<QString>{QStringLiteral("Wait..."), c.text}));
        // Busy is switched on once and off once in every case, the failures included, so the
        // dialog becomes usable again.
        EXPECT_EQ(fb.busy, (std::vector<bool>{true, false}));
        EXPECT_EQ(out.Succeeded(), std::string(c.name) == "success");
    }
}

// ---- against the simulator ----

class RequestCycleSim : public ::testing::Test {
protected:
    // A fatal failure in here skips the test body, but TearDown still runs, so that has to cope
    // with a router or session that was only partly set up.
    void SetUp() override
    {
        vornatest::SimDataDirSpec spec;
        spec.prefix = "vorna-dialogs";
        spec.users = {{"ROOT@ADMIN", "admin1", "Commanders"}};
        spec.extra = "ZQH";
        spec.hashRounds = 8;
        dir_ = vornatest::MakeSimDataDir(spec);
        vorna::sim::SimConfig c;
        // The star leaves the choice of port open. The client therefore takes the real endpoint
        // from the router, after it has started.
        c.endpoint = "tcp://127.0.0.1:*";
        c.dataDir = dir_.string();
        c.logToStderr = false;
        router_ = std::make_unique<vorna::sim::SimRouter>(c);
        ASSERT_TRUE(router_->Start()) << router_->LastError();
        // This points into a service owned by the router and is good only as long as the router
        // exists.
        back_ = &router_->Find<vorna::sim::BackServService>("ROOT.BackServ")->Desk();
        CommServSettings s;
        s.endpoint = router_->Endpoint();
        s.sendTimeoutMs = 3000;
        s.pingMs = 100;
        ASSERT_TRUE(session_.Open(s));
        ASSERT_TRUE(session_.RegisterCallback(
            "GUI3", CommServCallbackFn([](CommServMsg*, CommServMsg*) { return COMMSERV_RC_HANDLED; })));
        // The user and password must be the ones written to the data directory above, and the
        // session has to be open before it can identify itself.
        ASSERT_NE(session_.Identify("ROOT@ADMIN", "admin1", "ZQH"), 0);
    }
    void TearDown() override
    {
        // The client closes first, then the router goes, and only then is its data directory
        // removed. The error code overload reports a failed removal without throwing, so clean-up
        // cannot fail the test.
        session_.Close();
        router_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::filesystem::path dir_;
    std::unique_ptr<vorna::sim::SimRouter> router_;
    vorna::sim::RequestDesk* back_ = nullptr;
    CommServSession session_;
};

// A firm editor's cycle: compose, wait for the back server, show its answer.
class FirmEditor final : public RequestClient, public RequestFeedback {
public:
    // The editor keeps a reference to the session and the bare name pointer, so both must outlive
    // it.
    FirmEditor(CommServSession& s, const char* name) : session_(s), name_(name) {}
    bool ComposeRequest(int, MsgRecord& rec, CommServMsg& request, int& sync) override
    {
        // Feedback begins in the compose hook, which runs before the send, so the busy state and
        // the wait text are set while the answer is outstanding.
        BeginRequestFeedback(*this);
        sync = post ? 0 : 1;
        return ComposeNewFirm(rec, request, name_, BackServAddress(session_));
    }
    void HandleReply(MsgRecord&, const CommServMsg& reply, int& result) override
    {
        // A posted request brings back an empty reply, which holds no answer to judge.
        if (post)
            return;
        outcome = FinishRequestFeedback(*this, result, reply);
    }
    void SetRequestBusy(bool b) override { busy = b; }
    void ShowRequestStatus(const QString& t) override { status = t; }

    CommServSession& session_;
    const char* name_;
    bool post = false;
    bool busy = false;
    QString status;
    RequestOutcome outcome;
};

TEST_F(RequestCycleSim, ASentRequestIsAnsweredAndARefusalShowsTheServersText)
{
    SessionRequestMessaging net(session_);
    FirmEditor editor(session_, "DLGF");
    // Nothing is scripted yet, so the service handles this request itself and gives the firm a
    // number other than 0.
    EXPECT_EQ(RunRequestCycle(editor, 0, net), 1);
    EXPECT_TRUE(editor.outcome.Succeeded()) << editor.status.toStdString();
    EXPECT_NE(editor.outcome.reply.number, 0u);
    EXPECT_FALSE(editor.busy);

    vorna::sim::ScriptedReply refusal;
    refusal.result = 4;
    refusal.replyText = "Firm exists";
    back_->Script(refusal);
    // A refusal still returns 1, because the exchange worked. Whether the server accepted the
    // request is told only by the outcome.
    EXPECT_EQ(RunRequestCycle(editor, 0, net), 1);
    EXPECT_EQ(editor.status, QStringLiteral("Firm exists"));
    EXPECT_FALSE(editor.outcome.Succeeded());

    // Each script is set just before the cycle it is meant for. This one shortens the reply body,
    // the next one answers with a transport error, whose text is shown as it is.
    vorna::sim::ScriptedReply cut;
    cut.shortBody = true;
    back_->Script(cut);
    RunRequestCycle(editor, 0, net);
    EXPECT_EQ(editor.status, QStringLiteral("COREMSG reply parse error"));

    vorna::sim::ScriptedReply busy;
    busy.transportError = "Service busy";
    back_->Script(busy);
    RunRequestCycle(editor, 0, net);
    EXPECT_EQ(editor.status, QStringLiteral("Service busy"));
}

TEST_F(RequestCycleSim, APostedRequestReachesTheServiceWithoutWaiting)
{
    SessionRequestMessaging net(session_);
    FirmEditor editor(session_, "PSTF");
    editor.post = true;
    // Earlier requests are cleared so that exactly one can be expected below.
    back_->ClearReceived();
    EXPECT_NE(RunRequestCycle(editor, 0, net), 0);
    // The post returns without waiting for the service, so the test has to wait until the request
    // has arrived before it reads the list.
    ASSERT_TRUE(vornatest::WaitUntil([&] { return !back_->Received().empty(); }));
    const auto got = back_->Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, COREMSG_FIRM);
    // Position 0 means the sender starts with the user's name; more text may follow it.
    EXPECT_EQ(got[0].sender.find("ROOT@ADMIN"), 0u);
}

TEST_F(RequestCycleSim, AnUnknownAddressFailsWithTheLibrarysText)
{
    SessionRequestMessaging net(session_);
    struct Lost final : RequestClient {
        QString text;
        bool ComposeRequest(int, MsgRecord& rec, CommServMsg& request, int&) override
        {
            // Composing succeeds, since the address is only text at this point. The failure comes
            // from the send.
            return ComposeNewFirm(rec, request, "LOST", "ROOT.Nowhere");
        }
        void HandleReply(MsgRecord&, const CommServMsg& reply, int& result) override
        {
            // The hook runs after a failed send as well, with a result of 0, and so can fetch the
            // error text.
            text = JudgeCoreMsgReply(result, &reply).text;
        }
    } lost;
    EXPECT_EQ(RunRequestCycle(lost, 0, net), 0);
    // The wording belongs to the library and is not fixed here; the text only has to exist and
    // must not be the one for an unreadable reply.
    EXPECT_FALSE(lost.text.isEmpty());
    EXPECT_NE(lost.text, QStringLiteral("COREMSG reply parse error"));
}

} // namespace
