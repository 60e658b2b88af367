#pragma once
// The request cycle of the working dialogs: the one place where a dialog composes a request to a
// trading-system service, sends it and waits (or posts it), and hands the reply back. It is free of
// widgets: the dialog supplies the compose and reply hooks, the messaging operations and the wait
// indicator are injectable so that tests drive the cycle against a fake or the simulator.
#include "SendRequest.h"

#include "CommServ.h"
#include "MsgRecord.h"

#include <QString>

// The messaging operations the cycle uses.
class RequestMessaging {
public:
    virtual ~RequestMessaging() = default;
    virtual int ConstructMsg(CommServMsg* message) = 0;
    virtual void DestructMsg(CommServMsg* message) = 0;
    // Sends and waits for the reply on the calling thread; non-zero when sent and answered.
    virtual int SendMsg(CommServMsg* request, CommServMsg* reply) = 0;
    // Posts without waiting; non-zero when it went out.
    virtual int PostMsg(CommServMsg* request) = 0;
};

// The operations of one messaging session (the program's default session when none is named).
class SessionRequestMessaging final : public RequestMessaging {
public:
    explicit SessionRequestMessaging(CommServSession& session = CommServDefaultSession()) : session_(session) {}
    int ConstructMsg(CommServMsg* message) override;
    void DestructMsg(CommServMsg* message) override;
    int SendMsg(CommServMsg* request, CommServMsg* reply) override;
    int PostMsg(CommServMsg* request) override;
    CommServSession& Session() const { return session_; }

private:
    CommServSession& session_;
};

// The process-wide operations the dialogs use; tests replace them (null restores the default
// session's).
RequestMessaging& GetRequestMessaging();
void SetRequestMessaging(RequestMessaging* messaging);

// Shown while a request is under way (the application's wait cursor).
class RequestWaitIndicator {
public:
    virtual ~RequestWaitIndicator() = default;
    virtual void BeginWait() = 0;
    virtual void EndWait() = 0;
};

// The hooks of a dialog that sends requests.
class RequestClient {
public:
    virtual ~RequestClient() = default;
    // Fills the request (address, class, type, header byte and body) for the kind of request; the
    // record is the body builder, freed after the reply was handled. Clearing sync posts the request
    // instead of waiting. False: nothing is sent and the cycle ends with 0. Base: true, nothing composed.
    virtual bool ComposeRequest(int kind, MsgRecord& record, CommServMsg& request, int& sync);
    // The reply (meaningful only after a synchronous send) and the send result: non-zero sent, 0
    // failed; may change the result. Base: nothing.
    virtual void HandleReply(MsgRecord& record, const CommServMsg& reply, int& result);
};

// One cycle: wait indicator on; request and reply messages made; compose; send (sync) or post;
// HandleReply; record freed, both messages destroyed, wait indicator off; the result returned. An
// exception from a hook releases the messages, the record and the wait indicator on its way out.
int RunRequestCycle(RequestClient& client, int kind, RequestMessaging& messaging = GetRequestMessaging(),
                    RequestWaitIndicator* wait = nullptr);

// Status-line texts of the request dialogs.
inline constexpr const char* kRequestWaitText = "Wait...";
inline constexpr const char* kRequestSendFailedText = "Send Failed";

// What a request dialog shows around the cycle: while composing it disables itself and shows
// "Wait..."; after the reply the status text and it is enabled again.
class RequestFeedback {
public:
    virtual ~RequestFeedback() = default;
    virtual void SetRequestBusy(bool busy) = 0; // busy: the dialog is disabled
    virtual void ShowRequestStatus(const QString& text) = 0;
};

// The compose half: disable and "Wait...".
void BeginRequestFeedback(RequestFeedback& feedback);
// The reply half: judges the exchange (the messaging library's error text wins, then "Send Failed"
// for a failed send, "COREMSG reply parse error" for a reply that does not parse, else the reply's
// own text), shows the text, enables the dialog again and returns the outcome.
RequestOutcome FinishRequestFeedback(RequestFeedback& feedback, int result, const CommServMsg& reply);
