#pragma once
// The Data-Server client: subscriptions to tables (DSDataSource), the one Data-Server lock and the
// dispatcher of the server's events (DSConnectionManager).
//
// Threads: the messaging library's thread calls Dispatch and OnOpenReply and holds the lock while
// it calls into a subscription; the user-interface thread takes the lock in Open, Close and while
// it reads a table. Requests are sent with the lock held, so the link must never wait for the
// library's thread. Lock order: the Data-Server lock, then the subscription registry's lock.
#include "DSLink.h"
#include "SenderRefusals.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class Clock;
class DSConnectionManager;
class RowReader;
class SchemeWrapper;
struct CommServMsg;

// The error trace of the Data-Server client: printf-style, cut to 1023 characters, written to the
// program's log as "ERROR! DSOnline: <text>\n".
void DSOnlineError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Message types of the Data-Server protocol.
namespace DSMsg {
constexpr std::uint16_t Open = 0x8601;
constexpr std::uint16_t Close = 0x8602;
constexpr std::uint16_t Scheme = 0x8603;
constexpr std::uint16_t Begin = 0x860A;
constexpr std::uint16_t AddRow = 0x860B;
constexpr std::uint16_t UpdateRow = 0x860C;
constexpr std::uint16_t DeleteRow = 0x860D;
constexpr std::uint16_t LockMarker = 0x8614;
constexpr std::uint16_t Synchronized = 0x8615;
constexpr std::uint16_t Error = 0x8616;
constexpr std::uint16_t ReplBegin = 0x8617;
constexpr std::uint16_t ReplEnd = 0x8618;
constexpr std::uint8_t Header = 8;
} // namespace DSMsg

namespace vorna::detail {
// How one field of a row travels, from the scheme: a fixed number of bytes, a narrow text ending
// in NUL, or a UTF-16 text after its mark ending in a 0 unit.
struct RowFieldShape {
    enum Kind : std::uint8_t { Fixed, Text, Text16 } kind;
    std::uint16_t size; // bytes of a Fixed field
};
using RowShape = std::vector<RowFieldShape>;
// True when the fields of the shape can all be read from body[pos..length).
bool RowBodyFits(const RowShape& shape, const std::uint8_t* body, std::uint32_t length, std::uint32_t pos);
} // namespace vorna::detail

// One subscription to one Data-Server table or key range of it.
class DSDataSource {
public:
    enum Kind : std::int32_t { Dynamic = 1, Static = 2 };
    enum State : std::int32_t { Closed = 0, Waiting = 1, OpenSent = 2, Opened = 3 };

    explicit DSDataSource(DSConnectionManager& manager);
    DSDataSource(const DSDataSource&) = delete;
    DSDataSource& operator=(const DSDataSource&) = delete;
    // Closes the subscription.
    virtual ~DSDataSource();

    // The events of the subscription, called on the library's thread under the lock.
    virtual void OnError(const char* text);
    virtual void OnBegin() = 0;
    virtual void OnBeginInfo(std::uint32_t count, const char* text);
    virtual void OnAddRow(RowReader& reader) = 0;
    virtual void OnUpdateRow(RowReader& reader) = 0;
    virtual void OnDeleteRow(RowReader& reader) = 0;
    virtual void OnSynchronized() = 0;
    virtual void OnConnected();
    virtual void OnDisconnected();
    virtual void OnReplBegin();
    virtual void OnReplEnd();
    virtual void OnBegin2();

    // Subscribes: stores the parameters, closes the current subscription, takes a connection id
    // (a new one when connectionId is 0) and sends the open request (retried every 10 s until the
    // server accepts it). A null bound is an open end. Takes the lock (XHandle 6 on time-out).
    void Open(const char* address, std::int32_t kind, const char* table, const char* fields,
              const char* keys, const char* lowerBound, const char* upperBound, std::uint32_t flags,
              std::uint32_t connectionId = 0);
    // Ends the subscription (a Static one sends no close request); safe in any state.
    void Close();

    DSConnectionManager& GetManager() const { return manager_; }
    State GetState() const { return state_; }
    std::uint32_t GetConnectionId() const { return connectionId_; }
    std::int32_t GetKind() const { return kind_; }
    const std::string& GetAddress() const { return address_; }
    const std::string& GetTable() const { return table_; }
    const std::string& GetFields() const { return fields_; }
    const std::string& GetKeys() const { return keys_; }
    const std::string& GetLowerBound() const { return lowerBound_; }
    const std::string& GetUpperBound() const { return upperBound_; }
    std::uint32_t GetFlags() const { return flags_; }
    std::int64_t GetRetryTime() const { return retryTime_; }
    // The address the open reply came from (empty until the server accepted the open).
    const std::string& GetServer() const { return server_; }
    // Whether a message of `sender` comes from this subscription's Data Server: the address it was
    // opened at, or the one that answered the open (addresses compare without regard to case).
    bool IsFromItsServer(const char* sender) const;

    // The body of the open request ("41ccccc4") for the current parameters.
    std::vector<std::uint8_t> BuildOpenRequest() const;

private:
    friend class DSConnectionManager;
    void SetState(State state);
    void TryOpen(std::int64_t now);
    void OpenAgain(std::int64_t now);
    void OnOpened(const char* errorText, const char* sender);
    void OnChannelDropped();
    void SendClose();

    DSConnectionManager& manager_;
    std::string address_;
    std::int32_t kind_ = Dynamic;
    std::string table_;
    std::string fields_;
    std::string keys_;
    std::string lowerBound_;
    std::string upperBound_;
    std::uint32_t flags_ = 0;
    State state_ = Closed;
    std::uint32_t connectionId_ = 0;
    std::int64_t retryTime_ = 0;
    std::string server_; // the sender of the open reply
    vorna::detail::RowShape shape_; // empty: rows are not checked before the hooks see them
};

// Owns the Data-Server lock, numbers the subscriptions and routes the server's events to them.
class DSConnectionManager {
public:
    // How long a user-interface caller waits for the lock before XHandle code 6.
    static constexpr std::int64_t LockTimeoutMs = 5000;
    // The pause before a failed or dropped open is sent again.
    static constexpr std::int64_t RetryDelayMs = 10000;

    // link and clock may be set later; without a clock the process-wide one is used. The id
    // counter is seeded from the clock.
    explicit DSConnectionManager(DSLink* link = nullptr, Clock* clock = nullptr);
    DSConnectionManager(const DSConnectionManager&) = delete;
    DSConnectionManager& operator=(const DSConnectionManager&) = delete;
    ~DSConnectionManager();

    void SetLink(DSLink* link) { link_ = link; }
    DSLink* GetLink() const { return link_; }
    void SetClock(Clock* clock) { clock_ = clock; }
    std::int64_t NowMs() const;
    // The scheme used to check row bodies before a subscription reads them (none: not checked).
    void SetScheme(const SchemeWrapper* scheme) { scheme_ = scheme; }
    const SchemeWrapper* GetScheme() const { return scheme_; }

    // The lock. Lock waits at most timeoutMs and then throws XHandle code 6 with the source name;
    // LockWait waits as long as it takes (the library's thread, destructors).
    void Lock(const char* source, std::int64_t timeoutMs = LockTimeoutMs);
    void LockWait();
    void Unlock();

    // Called first by the messaging callback for every message (null for an empty call): reopens
    // every subscription when the message says a login was taken, retries pending opens, then
    // handles Data-Server events, then writes the line of dropped events when it is due. Returns 0.
    std::uint32_t Dispatch(const CommServMsg* message, CommServMsg* reply = nullptr);
    // The same for an event already taken apart (type and body). With a sender (the router's
    // stamp), an event is taken only from the Data Server of the subscription it names, and the
    // lock marker and events of no subscription only from the Data Server of some subscription;
    // others are dropped and counted in one log line a burst. Without one (events fed from this
    // process) nothing is checked.
    void DispatchEvent(std::uint16_t type, const std::uint8_t* body, std::uint32_t length,
                       const char* sender = nullptr);
    // Writes the line of events dropped for their sender when it is due (now with `force`).
    void FlushDroppedEvents(bool force = false);
    // Sends every pending open whose retry time has come.
    void RetryPending();
    // A login was taken (the first, a new one on the live session, or the library's own after a
    // lost link): the server keeps no subscription of the session's earlier login, so every one
    // that is not closed is asked for again at once, under a new id (its BEGIN reloads its rows).
    void OnLoginTaken();
    // How many logins were taken so far (any thread): a test waits for its own login's event before
    // it opens anything, so the event does not reopen what it opened.
    int LoginsTaken() const { return loginsTaken_.load(); }
    // Whether a message is the connected event of a login taken: the system event 0xFF13 as the
    // router sends it (no sender), or as a subscription's server sends it in local-login mode.
    bool IsLoginTaken(const CommServMsg& message);

    // Completion of an open request, on the library's thread; `sender` is the reply's sender (the
    // Data Server that answered), null when unknown.
    void OnOpenReply(const char* errorText, std::uint32_t connectionId, const char* sender = nullptr);
    // The subscription registry reports the channel of a subscription gone.
    void OnChannelDropped(std::uint32_t connectionId);

    DSDataSource* Find(std::uint32_t connectionId) const;
    std::uint32_t NextConnectionId();
    void SeedConnectionId(std::uint32_t value) { idCounter_ = value; }
    std::size_t SourceCount() const { return sources_.size(); }

private:
    friend class DSDataSource;
    // 0 registered; 1 the id is held by another subscription.
    int Register(DSDataSource& source, std::uint32_t oldId, std::uint32_t newId);
    void Unregister(DSDataSource& source);
    void ProcessRow(std::uint16_t type, const std::uint8_t* body, std::uint32_t length, const char* sender);
    // Under the lock: whether `sender` is the Data Server of some subscription.
    bool FromSomeDataServer(const char* sender) const;

    std::recursive_timed_mutex mutex_;
    DSLink* link_;
    Clock* clock_;
    const SchemeWrapper* scheme_ = nullptr;
    std::map<std::uint32_t, DSDataSource*> byId_;
    std::vector<DSDataSource*> sources_;
    std::atomic<int> loginsTaken_{0};
    std::uint32_t idCounter_;
    std::atomic<int> waiting_{0}; // subscriptions in state 1: the retry walk runs only when some are
    SenderRefusals dropped_{u"Data-Server events", u"not from the Data Server of their subscription"};
};

// The process-wide manager (made on first use, before start-up).
DSConnectionManager& TheDSConnectionManager();
// The manager a window or editor was handed, or the process-wide one when it was handed none.
inline DSConnectionManager& ManagerOf(DSConnectionManager* manager)
{
    return manager ? *manager : TheDSConnectionManager();
}

// Holds the Data-Server lock for a scope; the timed form throws XHandle code 6 with the source.
class DSLockGuard {
public:
    DSLockGuard(DSConnectionManager& manager, const char* source) : manager_(manager) { manager_.Lock(source); }
    explicit DSLockGuard(DSConnectionManager& manager) : manager_(manager) { manager_.LockWait(); }
    ~DSLockGuard() { manager_.Unlock(); }
    DSLockGuard(const DSLockGuard&) = delete;
    DSLockGuard& operator=(const DSLockGuard&) = delete;

private:
    DSConnectionManager& manager_;
};
