#pragma once
// The messaging client library: the CommServ* operations over ZeroMQ.
//
// A process talks to one message router (named in QelGUI.ini [COMMSERV]). The free CommServ*
// functions work on the process's default session; tests and tools that need several clients in
// one process create more `CommServSession` objects, which offer the same operations.
//
// Threads: each open session runs two threads of its own. The I/O thread owns the ZeroMQ socket,
// sends what other threads hand it, matches replies to waiting synchronous sends and keeps the
// heartbeat. While it sleeps, a thread making a synchronous send borrows the socket: it sends its
// request and reads the answer itself (for at most 2 ms), which saves two thread hand-offs; a reply
// is sent the same way by the thread that gives it. The dispatch thread (the "library's thread")
// calls the registered callback one message at a time, calls it with a null message at each ping
// tick, and runs the completions of asynchronous sends. A synchronous send therefore never waits for
// the dispatch thread. A filter (CommServSetFilter) runs on whichever thread reads the message.
//
// Messages are records the caller holds (a local or a member), prepared with CommServConstructMsg
// and released with CommServDestructMsg. The library owns the body buffer and the private fields.
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// Class bytes.
constexpr std::uint8_t COMMSERV_CLASS_SYSTEM = 127; // system events 0xFF10..0xFF18
constexpr std::uint8_t COMMSERV_CLASS_TEXT = 126;   // text commands
// Header bytes set on outgoing messages.
constexpr std::uint8_t COMMSERV_HEADER_DS = 8;       // Data-Server requests
constexpr std::uint8_t COMMSERV_HEADER_TEXT = 12;    // text commands and user messages
constexpr std::uint8_t COMMSERV_HEADER_COREMSG = 13; // COREMSG requests
// System event types (class 127).
constexpr std::uint16_t COMMSERV_EV_NAME = 0xFF10;         // "c" login name
constexpr std::uint16_t COMMSERV_EV_LOGINFAILED = 0xFF11;  // "c" failure text
constexpr std::uint16_t COMMSERV_EV_DISCONNECTED = 0xFF12; // link to the router lost
constexpr std::uint16_t COMMSERV_EV_CONNECTED = 0xFF13;    // "c" version text "msgcurver=.. msgprevver=.."
constexpr std::uint16_t COMMSERV_EV_CONNECTED_LIST = 0xFF14; // "c"... addresses still connected
constexpr std::uint16_t COMMSERV_EV_ERROR = 0xFF17;        // "c" error text ("CONNECTFAILED ...")
constexpr std::uint16_t COMMSERV_EV_GONE_LIST = 0xFF18;    // "c"... addresses gone
// Return codes of the message callback.
constexpr std::uint32_t COMMSERV_RC_HANDLED = 0xA205B064;     // done; a filled reply is sent now
constexpr std::uint32_t COMMSERV_RC_REPLY_LATER = 0xA205B066; // the receiver answers later (CommServReplyMsg)

// Room of the address field: at most 255 bytes and the NUL.
constexpr std::size_t COMMSERV_ADDRESS_SIZE = 256;
// Largest body the library sends or accepts.
constexpr std::uint32_t COMMSERV_MAX_BODY = 16u * 1024u * 1024u;

struct CommServMsg {
    std::uint8_t msgClass;                 // 127 system events, 126 text commands, other: user messages
    std::uint16_t type;                    // message type within the class
    std::uint8_t header;                   // 8 Data Server, 12 text/user, 13 COREMSG
    char address[COMMSERV_ADDRESS_SIZE];   // destination when sending, sender when received
    std::uint8_t* body;                    // null when empty; owned by the message
    std::uint32_t bodyLength;

    // Private to the library; set by construct, copy, receive and send.
    std::uint32_t bodyCapacity;
    std::uint32_t sessionId;  // session a received message came through (0: none)
    std::uint64_t replyToken; // non-zero: the sender waits for a reply to this message
    char* replyError;         // null, or the failure text of a reply (owned)
};

// A cursor for reading a body piece by piece.
struct CommServParseContext {
    std::uint32_t position;
    std::uint32_t active;
};

// Called on the library's thread with each incoming message and, when the sender waits, a reply to
// fill (else null); called with both null at every ping tick. A system event (class 127) with an
// empty address is the router's or the library's own; one with an address is a peer's post, which
// the library hands on as it came and never acts on itself. Returns COMMSERV_RC_HANDLED, or
// COMMSERV_RC_REPLY_LATER when the receiver keeps a copy and answers it with CommServReplyMsg.
using CommServCallback = std::uint32_t (*)(CommServMsg* message, CommServMsg* reply);
using CommServCallbackFn = std::function<std::uint32_t(CommServMsg* message, CommServMsg* reply)>;
// Completion of an asynchronous send: called once, on the library's thread, with the reply (its
// reply error set on failure) and the context given to the send.
using CommServCompletion = void (*)(CommServMsg* reply, void* context);

// Transport settings, read from [COMMSERV] of the configuration file by CommServOpenPath.
struct CommServSettings {
    std::string endpoint;                // Endpoint: the router, e.g. tcp://127.0.0.1:5570
    std::uint32_t sendTimeoutMs = 3000;  // SendTimeout: synchronous sends, identify, group queries
    std::uint32_t linkTimeoutMs = 0;     // LinkTimeout: silence that means the link is lost
                                         // (0: three pings, at least 3000 ms)
    std::uint32_t pingMs = 1000;         // ping tick and heartbeat interval (CommServSetPing)
    std::string logFile;                 // LOGFILE: the library's log (empty: standard error)
    // Received messages the callback has not taken yet, in bytes at most; past it the router's
    // link is not read until the callback has caught up by half (the router holds the rest, and
    // cuts this client once that passes its own cap).
    std::size_t queueBytes = 16u * 1024u * 1024u;
    // Reading that has waited this long for the callback gives the link up (the router cuts such
    // a client, which would go unseen while nothing is read): the client says goodbye, drops what
    // the lost link brought, tells the callback the link is lost and logs in again (PauseLimit).
    std::uint32_t pauseLimitMs = 10000;
};

// Judges a received message on the thread that reads it (the I/O thread, or a caller reading its
// own answer), before it is queued for the callback: false drops it there, so messages a program
// refuses anyway cost no room in the queue. Quick, and never calls the library.
using CommServFilterFn = std::function<bool(const CommServMsg* message)>;

namespace vorna::detail {
class CommSession;
}

class CommServSession {
public:
    CommServSession();
    ~CommServSession(); // closes
    CommServSession(const CommServSession&) = delete;
    CommServSession& operator=(const CommServSession&) = delete;

    int OpenPath(const char* iniPath);
    int Open(const CommServSettings& settings, const char* iniPath = nullptr);
    int SetPing(std::uint32_t intervalMs);
    const char* GetIniPath() const;
    // Logs in; the login held is taken again by itself after a lost link. With no password, the
    // extra password alone logs in again with the last good login's password. With neither, the
    // client only attaches under the name: a login held is given up (the router lets it go, and
    // nothing logs in again until the next login with a password).
    int Identify(const char* name, const char* password, const char* extraPassword);
    int RegisterCallback(const char* clientName, CommServCallback callback);
    int RegisterCallback(const char* clientName, CommServCallbackFn callback);
    int SendMsg(CommServMsg* request, CommServMsg* reply);
    int AsynchSendMsg(CommServMsg* message, CommServCompletion completion, void* context);
    int PostMsg(CommServMsg* message);
    int GroupContainsUser(const char* group, const char* address);
    // The same question without waiting: the completion gets a reply whose body is one "4"
    // integer (1: a member, 0: not), or whose reply error is set when no answer came.
    int AsynchGroupContainsUser(const char* group, const char* address, CommServCompletion completion, void* context);
    // Installs the filter of received messages (empty: every message is queued).
    int SetFilter(CommServFilterFn filter);
    void Print(const char* text);
    void PrintW(const char16_t* text);
    void Close();

    // For tests and tools: whether the router link is up and this client logged in.
    bool IsLinkUp() const;
    bool IsLoggedIn() const;
    // Every line written to the library's log also goes here (tests; may be empty).
    void SetLogSink(std::function<void(const std::string& line)> sink);

private:
    // The open session, or null. Every call takes a copy under a flag of its own (a few
    // instructions, where the free atomic functions on a shared_ptr hash into a shared lock table).
    std::shared_ptr<vorna::detail::CommSession> LoadImpl() const;
    std::shared_ptr<vorna::detail::CommSession> SwapImpl(std::shared_ptr<vorna::detail::CommSession> next);
    mutable std::atomic<bool> implBusy_{false};
    std::shared_ptr<vorna::detail::CommSession> impl_; // under implBusy_
    mutable std::mutex mu_;                            // guards the fields below
    std::uint32_t pingMs_ = 1000;
    std::string iniPath_;
};

// The session the free functions use.
CommServSession& CommServDefaultSession();

// Session operations on the default session.
int CommServOpenPath(const char* iniPath);
int CommServSetPing(std::uint32_t intervalMs);
const char* CommServGetIniPath();
int CommServIdentify(const char* name, const char* password, const char* extraPassword);
int CommServRegisterCallback(const char* clientName, CommServCallback callback);
int CommServSendMsg(CommServMsg* request, CommServMsg* reply);
int CommServAsynchSendMsg(CommServMsg* message, CommServCompletion completion, void* context);
int CommServPostMsg(CommServMsg* message);
int CommServGroupContainsUser(const char* group, const char* address);
int CommServAsynchGroupContainsUser(const char* group, const char* address, CommServCompletion completion, void* context);
int CommServSetFilter(CommServFilterFn filter);
void CommServPrint(const char* text);
void CommServPrintW(const char16_t* text);
void CommServClose();

// The text of the last failure on the calling thread ("" when none).
const char* CommServGetLastError();

// Answers a held message (received or a copy of it) through the session it came from.
int CommServReplyMsg(const CommServMsg* request, CommServMsg* reply);
// Null when the exchange succeeded, else the failure text ("timeout", "Address not found", ...).
const char* CommServGetReplyError(const CommServMsg* reply);
// Marks a reply as failed with a text (a receiver refusing a request).
int CommServSetReplyError(CommServMsg* reply, const char* text);

// Message objects. Every operation returns non-zero on success.
int CommServConstructMsg(CommServMsg* message);
int CommServConstructMsgCopy(CommServMsg* copy, const CommServMsg* source);
void CommServDestructMsg(CommServMsg* message);
int CommServSetMsgToAddress(CommServMsg* message, const char* address); // 0 when longer than 255
int CommServSetMsgBody(CommServMsg* message, const void* body, std::uint32_t length);

// Bodies by field letters ("1" "2" "4" integers, "c" 8-bit text, "o" UTF-16 text, "t" time,
// "%" raw block with its length, "d" 32-bit length and block). Compose appends; parse reads from
// the start; texts and blocks read point into the message's body and live as long as it.
int CommServMsgVCompose(CommServMsg* message, const char* letters, va_list args);
int CommServMsgCompose(CommServMsg* message, const char* letters, ...);
int CommServMsgVParse(CommServMsg* message, const char* letters, va_list args);
int CommServMsgParse(CommServMsg* message, const char* letters, ...);
int CommServMsgBeginPartialParse(CommServMsg* message, CommServParseContext* context);
int CommServMsgVPartialParse(CommServMsg* message, CommServParseContext* context, const char* letters,
                             va_list args);
int CommServMsgPartialParse(CommServMsg* message, CommServParseContext* context, const char* letters, ...);
void CommServMsgEndPartialParse(CommServMsg* message, CommServParseContext* context);
