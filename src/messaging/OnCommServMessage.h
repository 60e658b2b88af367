#pragma once
// The one message callback of the program, registered under the client name "GUI3". The messaging
// library calls it on its own thread with every incoming message (and with a null message at each
// ping tick): Data-Server events go to the Data-Server client, gone channels to the ChannelRegistry,
// and system events, text commands and user messages become connection-state changes, replies and
// posted window messages.
#include <cstdint>

struct CommServMsg;

std::uint32_t OnCommServMessage(CommServMsg* message, CommServMsg* reply);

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
