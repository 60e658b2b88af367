#pragma once
// The simulator's message router: it stands for the exchange's messaging servers. Clients of the
// messaging library connect to it (frame layout in CommWire.h); it authenticates them against the
// user table of the data folder, stamps the true sender on every message, routes by address
// without regard to case, answers group membership, raises the system events of logins and
// departures, detects dead clients by their heartbeat and hosts the simulated services.
//
// Data folder: users.txt (UserTable.h) and router.ini:
//     [Router]
//     ExtraPassword=<salt>:<iterations>:<hash>   the installation's extra password, hashed
//     Version=msgcurver=60 msgprevver=60          text of the connected event
//     HeartbeatMisses=3                           missed heartbeats after which a client is dead
//
// Hostile peers are contained: passwords are checked on a thread of their own and failed logins
// are slowed per connection and per user; a client's waiting requests are bounded; a receiver
// that does not read is cut once its queue (what waits in the router and what it has not taken)
// passes SimConfig::queueBytes, or once it takes nothing for SimConfig::stallMs; what a client
// says it took is checked against what it was sent and what its side of the TCP connection
// acknowledged, and a client that says more is cut; a peer whose frames wait to be read past
// SimConfig::inboundBytes (a connection that has not logged in: past SimConfig::loginInboundBytes,
// what a login needs) is cut and its connection closed, and past SimConfig::totalInboundBytes of
// all connections together the ones holding most go first; a frame larger than the wire form
// allows is dropped and its sender told; connections that do not log in are closed after a
// deadline and their number is bounded; texts from peers are logged escaped and cut, and repeated
// refusals are summarised once a second, one line a kind whatever the number of peers.
#include "Service.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vorna::sim {

struct SimConfig {
    std::string endpoint = "tcp://127.0.0.1:5570"; // where to listen ("tcp://127.0.0.1:*" picks a port)
    std::string dataDir;
    std::function<void(const std::string& line)> logSink; // every log line (tests)
    bool logToStderr = true;
    // Bytes the router holds for one receiver that does not read; past it the receiver is cut
    // (it sees its link lost and loads again) rather than left short of messages.
    std::size_t queueBytes = 64u * 1024u * 1024u;
    // Bytes of one peer's frames that may wait for the router to read them (beside a thousand
    // messages); past it the peer is cut and its connection closed.
    std::size_t inboundBytes = 64u * 1024u * 1024u;
    // The same for a connection that has not logged in: a HELLO and a login need far less.
    std::size_t loginInboundBytes = 64u * 1024u;
    // The same for all connections together; past it the connections holding most are cut (those
    // not logged in first).
    std::size_t totalInboundBytes = 256u * 1024u * 1024u;
    // Requests one client may have waiting for replies; more are refused with a reply error.
    std::uint32_t maxOutstanding = 4096;
    // A receiver that takes nothing of what waits for it for this long is cut as one whose queue
    // is full.
    std::uint32_t stallMs = 30000;
    // Connections that have not logged in: each is closed after loginDeadlineMs, and past
    // maxUnauthenticated of them the oldest is closed to make room.
    std::uint32_t loginDeadlineMs = 30000;
    std::size_t maxUnauthenticated = 1000;
};

// Scripted behaviour of the replies that come from one address (a service or a client).
struct ReplyRule {
    std::uint32_t delayMs = 0;  // hold each reply this long
    bool drop = false;          // never deliver the reply
    std::string error;          // deliver it as failed with this text
    bool malformed = false;     // cut the body's last byte (an empty body becomes one 0xFF byte)
    int times = -1;             // how many replies the rule applies to (-1: all)
};

class SimRouter {
public:
    explicit SimRouter(SimConfig config);
    ~SimRouter();
    SimRouter(const SimRouter&) = delete;
    SimRouter& operator=(const SimRouter&) = delete;

    // Loads the data folder, binds and starts the router thread. False with LastError on failure.
    // After Stop, Start again listens on the same endpoint (the port chosen the first time).
    bool Start();
    void Stop();
    bool Running() const;
    // The endpoint bound, with the port resolved.
    std::string Endpoint() const;
    std::string LastError() const;

    // ---- scripting, from any thread ----
    void SetReplyRule(const std::string& address, ReplyRule rule);
    void ClearReplyRules();
    // Drops a client as a broken link would; false when the address is not connected.
    bool CutClient(const std::string& address);
    // Addresses logged in now.
    std::vector<std::string> Clients();
    // What the router holds for the client at `address` (for all clients when empty): frames that
    // wait for room in its pipe, and what it sent that the client has not taken by the router's
    // count (never less than what its side of the connection has not acknowledged).
    std::uint64_t HeldBytes(const std::string& address = {});
    // Group questions (does a group hold a user) the client at `address` has asked since the start
    // (all clients' when empty).
    std::uint64_t GroupQuestions(const std::string& address = {});
    // Sends a message from any address (e.g. ".Voice") to a client or a service.
    bool Post(const std::string& from, const std::string& to, SimOut message);
    // Sends a request from any address to a client and waits for its answer (error set on failure).
    SimOut Request(const std::string& from, const std::string& to, SimOut message, std::uint32_t timeoutMs);
    // The running service object answering the address, or null; valid until Stop.
    Service* FindService(const std::string& address);
    template <class T> T* Find(const std::string& address) { return dynamic_cast<T*>(FindService(address)); }
    // Runs fn on the router thread and waits for it.
    void Run(const std::function<void(ServiceHost& host)>& fn);
    // Handles each (peer routing id, frame bytes) as a frame that came from that peer, all in one
    // turn of the router thread, and waits (fuzzing). Answers go to the peer's socket; a peer that
    // has none is forgotten after the turn, as any unreachable one.
    void Receive(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& frames);

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace vorna::sim
