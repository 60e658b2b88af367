#pragma once
// The one message callback of the program, registered under the client name "GUI3". The messaging
// library calls it on its own thread with every incoming message (and with a null message at each
// ping tick): Data-Server events go to the Data-Server client, gone channels to the ChannelRegistry,
// and system events, text commands and user messages become connection-state changes, replies and
// posted window messages.
#include "CommServ.h"
#include "WindowTarget.h"

#include <cstdint>

std::uint32_t OnCommServMessage(CommServMsg* message, CommServMsg* reply);

// The library's filter of received messages (CommServSetFilter), installed with the callback: on
// the thread that reads them, it drops what the callback would refuse for its sender once the
// router has said the sender is no operator (counted as the callback counts it), so a flood of
// forged commands neither queues nor costs the callback a look.
bool KeepCommServMessage(const CommServMsg* message);

// Messages the callback obeys only from the system's own senders (the Data Server and the
// operators): text commands, connection events a peer posts, server times, error and status
// texts and load progress. Others are dropped and counted, one log line a kind a burst; the
// callback writes the lines that are due at every call. This writes them now with `force`
// (at the end of the program), else those that are due.
void FlushSenderRefusals(bool force);

// Receiver of every call of the callback before anything else looks at it: the Data-Server client
// retries its pending opens and handles its events (header byte 8, types 0x860A-0x8618) there.
// It must return normally; the callback goes on after it.
class DataServerEventSink {
public:
    virtual ~DataServerEventSink() = default;
    virtual void DispatchDataServer(const CommServMsg* message, CommServMsg* reply) = 0;
};

// Installs the sink (null removes it). Set before the callback is registered, cleared after close.
void SetDataServerEventSink(DataServerEventSink* sink);
DataServerEventSink* GetDataServerEventSink();

// A copy of an incoming message that travels with a posted window message (chat and hot-line
// windows). The receiver owns it; destroying the payload releases the copy.
struct CommServMsgPayload final : PostPayload {
    explicit CommServMsgPayload(const CommServMsg& source);
    ~CommServMsgPayload() override;
    CommServMsgPayload(const CommServMsgPayload&) = delete;
    CommServMsgPayload& operator=(const CommServMsgPayload&) = delete;
    CommServMsg message{};
    bool valid = false;
};

// The window message that closes a dialog with a button (the button's id in wparam).
constexpr unsigned WINDOW_COMMAND = 0x0111;
constexpr std::uintptr_t BUTTON_OK = 1;
