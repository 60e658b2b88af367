/*
 * Runs a request from composing to reply handling, with cleanup tied to scope. RunRequestCycle
 * works on the messaging object it is given, by default the one from GetRequestMessaging, while
 * CycleMessages and WaitScope undo their work on every way out. The feedback functions are not
 * called by the cycle; their caller places them around it.
 */
#include "RequestCycle.h"

#include <atomic>

namespace {

// Not owned: an object set here must outlive its use. Null selects the default messaging.
std::atomic<RequestMessaging*> g_messaging{nullptr};

// The two messages of one cycle, destroyed whatever way the cycle ends.
class CycleMessages {
public:
    explicit CycleMessages(RequestMessaging& m) : m_(m)
    {
        // Success is noted per message, so if only the request was made, only the request is
        // destroyed.
        requestMade_ = m_.ConstructMsg(&request) != 0;
        replyMade_ = m_.ConstructMsg(&reply) != 0;
    }
    ~CycleMessages()
    {
        if (replyMade_)
            m_.DestructMsg(&reply);
        if (requestMade_)
            m_.DestructMsg(&request);
    }
    CycleMessages(const CycleMessages&) = delete;
    CycleMessages& operator=(const CycleMessages&) = delete;
    bool Made() const { return requestMade_ && replyMade_; }

    CommServMsg request{};
    CommServMsg reply{};

private:
    RequestMessaging& m_;
    bool requestMade_ = false;
    bool replyMade_ = false;
};

class WaitScope {
public:
    explicit WaitScope(RequestWaitIndicator* w) : w_(w)
    {
        if (w_)
            w_->BeginWait();
    }
    ~WaitScope()
    {
        if (w_)
            w_->EndWait();
    }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

private:
    RequestWaitIndicator* w_;
};

} // namespace

int SessionRequestMessaging::ConstructMsg(CommServMsg* message) { return CommServConstructMsg(message); }
void SessionRequestMessaging::DestructMsg(CommServMsg* message) { CommServDestructMsg(message); }
int SessionRequestMessaging::SendMsg(CommServMsg* request, CommServMsg* reply) { return session_.SendMsg(request, reply); }
int SessionRequestMessaging::PostMsg(CommServMsg* request) { return session_.PostMsg(request); }

RequestMessaging& GetRequestMessaging()
{
    static SessionRequestMessaging defaultMessaging;
    // Acquire pairs with the release in SetRequestMessaging, so a thread that sees the pointer
    // also sees the object as it was set up before.
    RequestMessaging* m = g_messaging.load(std::memory_order_acquire);
    return m ? *m : defaultMessaging;
}

void SetRequestMessaging(RequestMessaging* messaging) { g_messaging.store(messaging, std::memory_order_release); }

bool RequestClient::ComposeRequest(int, MsgRecord&, CommServMsg&, int&) { return true; }
void RequestClient::HandleReply(MsgRecord&, const CommServMsg&, int&) {}

int RunRequestCycle(RequestClient& client, int kind, RequestMessaging& messaging, RequestWaitIndicator* wait)
{
    // Declared first and so destroyed last: the record goes, then the messages, and only then does
    // the wait end.
    const WaitScope waitScope(wait);
    CycleMessages msgs(messaging);
    // A message that could not be made cannot carry a request: the cycle ends as a failed send
    // would, before anything is composed.
    if (!msgs.Made())
        return 0;
    int sync = 1;
    int result = 1;
    MsgRecord record;
    record.Init();
    // A refusal skips HandleReply as well as the send.
    if (!client.ComposeRequest(kind, record, msgs.request, sync))
        return 0;
    result = sync ? messaging.SendMsg(&msgs.request, &msgs.reply) : messaging.PostMsg(&msgs.request);
    // Runs after a failed send too. The result goes by reference, so a hook that changes 1 to 0
    // makes the cycle return 0.
    client.HandleReply(record, msgs.reply, result);
    return result;
}

void BeginRequestFeedback(RequestFeedback& feedback)
{
    feedback.SetRequestBusy(true);
    feedback.ShowRequestStatus(QString::fromLatin1(kRequestWaitText));
}

RequestOutcome FinishRequestFeedback(RequestFeedback& feedback, int result, const CommServMsg& reply)
{
    RequestOutcome outcome = JudgeCoreMsgReply(result, &reply);
    feedback.ShowRequestStatus(outcome.text);
    // Enabled last, so the outcome text is set before the dialog takes input again.
    feedback.SetRequestBusy(false);
    return outcome;
}
