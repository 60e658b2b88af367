// The session: the router link (I/O thread), the callback and completions (dispatch thread), and
// the blocking operations of the calling threads. Frame layout and conversation: CommWire.h.
#include "MsgRecord.h"
#include "CommServ.h"
#include "CommWire.h"

#include "CodePage.h"
#include "Log.h"
#include "LogText.h"
#include "Profile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <pthread.h>
#include <sys/epoll.h>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__)
#define VORNA_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VORNA_TSAN 1
#endif
#endif
#if defined(VORNA_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

namespace vorna::detail {

namespace {

using SteadyClock = std::chrono::steady_clock;
using TimePoint = SteadyClock::time_point;
using Ms = std::chrono::milliseconds;

// How long a calling thread waits on the socket itself for its answer before it hands the socket
// back to the I/O thread and sleeps; short, as meanwhile the I/O thread's pings wait.
constexpr Ms kLeadTime{2};
// How long a synchronous caller waits (blocked, not spinning) for the socket while another holds
// it, before it leaves its request to the I/O thread's queue instead.
constexpr std::chrono::microseconds kSocketWait{200};
// The same for a post in a stream of posts (see PostDirect): the I/O thread's tick is short.
constexpr std::chrono::microseconds kPostWait{50};
// While threads borrow the socket one after another (at most kTurnGap apart), they read it by
// turns: the I/O thread's sleep does not watch it, and looks at it every kTurnTick instead (see
// turns_). A borrower then spares the two changes of the sleep's set and the read to the dry end.
constexpr Ms kTurnGap{2};
constexpr Ms kTurnTick{1};
// A tick that finds the socket held waits twice as long for the next, up to this: a run of
// requests keeps the socket held nearly all the time, and its holder reads it.
constexpr Ms kTurnTickMax{4};
// Within this the I/O thread skips a tick when a borrower holds the socket (it reads it itself);
// past it, the I/O thread waits for the socket, for its heartbeat and its queue.
constexpr Ms kTurnSkipMax{20};
// What the I/O thread's sleep watches.
constexpr std::uint32_t kWatchSocket = 0;
constexpr std::uint32_t kWatchWake = 1;

thread_local std::string t_lastError;

// Takes `mu` within `wait`. The timed wait of std::timed_mutex is pthread_mutex_clocklock, which
// ThreadSanitizer (GCC 12's and clang 14's) does not intercept: it missed the lock, reported the
// unlock as one of a mutex nobody holds, and every field the lock guards as raced. The lock itself
// is sound; it is announced to the sanitizer here, so that it checks the same code that ships.
bool TryLockFor(std::timed_mutex& mu, std::chrono::microseconds wait)
{
#if defined(VORNA_TSAN)
    void* const m = mu.native_handle(); // the address the unlock's interceptor sees
    __tsan_mutex_pre_lock(m, __tsan_mutex_try_lock);
    const bool got = mu.try_lock_for(wait);
    __tsan_mutex_post_lock(m, __tsan_mutex_try_lock | (got ? 0u : __tsan_mutex_try_lock_failed), 0);
    return got;
#else
    return mu.try_lock_for(wait);
#endif
}

void SetLastError(std::string text) { t_lastError = std::move(text); }

const char* kTextNotOpen = "The messaging library is not open";
const char* kTextNotConnected = "Not connected to the messaging server";
const char* kTextNoAddress = "No address";
const char* kTextConnectionLost = "Connection to the messaging server lost";
const char* kTextTimeout = "Request timeout: no answer from the messaging server";
const char* kTextClosed = "The messaging library was closed";

std::string LogStamp()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

std::optional<std::uint32_t> ParseMs(const std::string& text)
{
    if (text.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<unsigned>(c - '0');
        if (v > 3600000) return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

// Set while the program's filter runs, on the thread that holds the socket: what the filter sends
// joins the queue instead of taking the socket's lock, which that thread holds already.
thread_local bool t_judging = false;

// A message handed to the dispatch thread: a received message, or a completion with its reply.
struct DispatchItem {
    CommServMsg* msg = nullptr; // heap, constructed; owned by the item (null: a received message's record)
    CommServCompletion completion = nullptr;
    void* context = nullptr;
    std::uint64_t link = 0;   // the link a received message came on (0: the library's own item)
    std::size_t at = 0;       // msg null: where its record starts in the bytes handed over with it
    std::size_t bytes = 0;    // what it holds against the bound of what waits (see ItemBytes)
    bool request = false;     // a received message whose sender waits for a reply
};

CommServMsg* NewMsg()
{
    auto* m = new CommServMsg;
    CommServConstructMsg(m);
    return m;
}

void DeleteMsg(CommServMsg* m)
{
    if (!m) return;
    CommServDestructMsg(m);
    delete m;
}

// A received message goes to the dispatch thread as a record, written one after another into
// bytes that travel with the batch: its fields, then its address and body. The dispatch thread
// copies each into the one message object it hands the callback. A message object per received
// message (even pooled) was written by one thread and read by the other at another place each
// time: three or four cache misses a message on each side, more than all else its handling cost.
// A body longer than kRecordBody goes in a message object of its own instead, copied once.
struct RecordHead {
    std::uint64_t replyToken;
    std::uint32_t bodyLength;
    std::uint16_t type;
    std::uint8_t msgClass;
    std::uint8_t header;
    std::uint8_t addressLength;
};
constexpr std::uint32_t kRecordBody = 2048;
// The room the dispatch thread's message keeps for its body between messages, as records need.
constexpr std::uint32_t kBodyRoom = kRecordBody;
// Record bytes kept for the next batch; a burst's larger room is kept while bursts need it (a
// backlog then fills the room it has instead of growing a fresh one by doubling, batch after
// batch) and given back once none has needed it for kRecordHold.
constexpr std::size_t kRecordRoom = 1u << 20;
constexpr std::chrono::milliseconds kRecordHold{1000};

// What came back for a request.
struct Outcome {
    bool ok = false;
    std::string error;
    std::uint32_t aux = 0;
    std::uint8_t msgClass = 0;
    std::uint8_t header = 0;
    std::uint16_t type = 0;
    std::string address;
    std::vector<std::uint8_t> body;
};

// A request waiting for its answer: a blocked caller, or a completion to run.
struct Pending {
    bool internal = false; // the library's own re-login
    bool group = false;    // a group question: its completion gets the answer as a "4" body
    CommServCompletion completion = nullptr;
    void* context = nullptr;
    TimePoint deadline;
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    Outcome outcome;
};

// Open sessions by id, so a held message can be answered through the session it came from.
std::mutex g_registryMutex;
std::unordered_map<std::uint32_t, std::weak_ptr<CommSession>> g_sessions;
std::atomic<std::uint32_t> g_nextSessionId{1};

} // namespace

class CommSession : public std::enable_shared_from_this<CommSession> {
public:
    CommSession(const CommServSettings& settings, std::string iniPath, std::uint32_t pingMs)
        : settings_(settings), iniPath_(std::move(iniPath)), id_(g_nextSessionId++), pingMs_(pingMs)
    {
        epFd_ = ::epoll_create1(EPOLL_CLOEXEC);
        if (epFd_ < 0) throw std::runtime_error("epoll_create1 failed");
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u32 = kWatchWake;
        ::epoll_ctl(epFd_, EPOLL_CTL_ADD, wake_.Fd(), &ev);
        CommServConstructMsg(&judged_);
        CommServConstructMsg(&delivered_);
        outQ_.reserve(256); // the queue and its twin keep their room (see TakeOutgoing)
        taken_.reserve(256);
        if (!settings_.logFile.empty()) logFile_ = std::fopen(settings_.logFile.c_str(), "a");
    }

    ~CommSession()
    {
        Close();
        CommServDestructMsg(&judged_);
        CommServDestructMsg(&delivered_);
        if (logFile_) std::fclose(logFile_);
        if (epFd_ >= 0) ::close(epFd_);
    }

    void Start()
    {
        {
            std::lock_guard lock(g_registryMutex);
            g_sessions[id_] = shared_from_this();
        }
        auto self = shared_from_this();
        io_ = std::thread([self] { self->IoLoop(); });
        dispatch_ = std::thread([self] { self->DispatchLoop(); });
        Log("opened, router " + LogText(settings_.endpoint)); // from a file: any length
    }

    void Close()
    {
        if (closed_.exchange(true)) return;
        stop_ = true;
        wake_.Signal();
        {
            std::lock_guard lock(dqMu_);
            dqCv_.notify_all();
        }
        if (io_.joinable()) {
            if (io_.get_id() == std::this_thread::get_id()) io_.detach();
            else io_.join();
        }
        if (dispatch_.joinable()) {
            if (dispatch_.get_id() == std::this_thread::get_id()) dispatch_.detach();
            else dispatch_.join();
        }
        FailAllPending(kTextClosed, false);
        HandOver(); // the threads are gone: this thread holds what they held
        {
            std::lock_guard lock(dqMu_);
            for (auto& item : dq_) DeleteMsg(item.msg);
            dq_.clear();
            dqRecords_.clear();
            for (auto* m : held_) DeleteMsg(m);
            held_.clear();
        }
        std::lock_guard lock(g_registryMutex);
        g_sessions.erase(id_);
    }

    const std::string& IniPath() const { return iniPath_; }
    std::uint32_t Id() const { return id_; }
    bool LinkUp() const { return linkUp_; }
    bool LoggedIn() const { return loggedIn_; }

    void SetPing(std::uint32_t ms) { pingMs_ = ms; }

    void SetSink(std::function<void(const std::string&)> sink)
    {
        std::lock_guard lock(logMu_);
        sink_ = std::move(sink);
    }

    void Log(const std::string& text)
    {
        std::lock_guard lock(logMu_);
        const std::string line = LogStamp() + " " + text;
        if (logFile_) {
            std::fprintf(logFile_, "%s\n", line.c_str());
            std::fflush(logFile_);
        } else if (!sink_) {
            std::fprintf(stderr, "commserv: %s\n", line.c_str());
        }
        if (sink_) sink_(text);
    }

    // ---- operations of the calling threads ----

    int Identify(const char* name, const char* password, const char* extra)
    {
        std::string user = name ? name : "";
        std::string pwd = password ? password : "";
        std::string epwd = extra ? extra : "";
        if (user.size() > kMaxWireAddress) {
            SetLastError("Login name too long");
            return 0;
        }
        if (pwd.empty() && epwd.empty()) {
            // Attach without logging in: the router knows the client, which may only identify. A
            // login held is given up: its credentials go, so nothing logs in again by itself, and
            // the I/O thread ends it at the router (see GiveUpLogin).
            {
                std::lock_guard lock(credMu_);
                clientName_ = user;
                ForgetLogin();
            }
            Enqueue(zmq::message_t(), 0, OutKind::GiveUpLogin);
            return 1;
        }
        if (pwd.empty()) {
            // A re-login: the password of the last good login of the same name, if any.
            std::lock_guard lock(credMu_);
            if (haveCreds_ && AddressKey(user) == AddressKey(loginName_)) pwd = password_;
        }
        auto pending = std::make_shared<Pending>();
        const std::uint64_t corr = NextCorr();
        std::vector<std::uint8_t> body;
        body.insert(body.end(), pwd.begin(), pwd.end());
        body.push_back(0);
        body.insert(body.end(), epwd.begin(), epwd.end());
        body.push_back(0);
        WireFrame f;
        f.kind = FrameKind::Login;
        f.id = corr;
        f.address = user;
        f.body = body.data();
        f.bodyLength = static_cast<std::uint32_t>(body.size());
        zmq::message_t frame = EncodeFrame(f);
        std::fill(body.begin(), body.end(), 0);
        {
            std::lock_guard lock(credMu_);
            tryName_ = user;
            tryPassword_ = pwd;
            tryExtra_ = epwd;
        }
        Outcome out = Exchange(corr, pending, std::move(frame), OutKind::Login);
        if (!out.ok) {
            SetLastError(out.error);
            return 0;
        }
        if (out.aux != 1) {
            SetLastError(out.error.empty() ? "Login failed" : out.error);
            return 0;
        }
        return 1;
    }

    int SendMsg(CommServMsg* request, CommServMsg* reply)
    {
        if (!request || !reply) {
            SetLastError("No message");
            return 0;
        }
        auto pending = std::make_shared<Pending>();
        const std::uint64_t corr = NextCorr();
        Outcome out;
        if (!linkUp_) {
            out.error = kTextNotConnected;
        } else {
            out = Exchange(corr, pending, EncodeMsg(request, corr, kFlagWantsReply), OutKind::Request);
        }
        FillReply(reply, out);
        if (!out.ok) {
            SetLastError(out.error);
            return 0;
        }
        return 1;
    }

    int AsynchSendMsg(CommServMsg* message, CommServCompletion completion, void* context)
    {
        if (!message) return 0;
        if (!linkUp_) {
            SetLastError(kTextNotConnected);
            return 0;
        }
        const std::uint64_t corr = AwaitAnswer(completion, context, false);
        EnqueueMade([&] { return EncodeMsg(message, corr, kFlagWantsReply); }, corr, OutKind::Request);
        return 1;
    }

    int PostMsg(CommServMsg* message)
    {
        if (!message) return 0;
        // A post to nobody would only be dropped by the router: refused here, where the caller hears it.
        if (!message->address[0]) {
            SetLastError(kTextNoAddress);
            return 0;
        }
        if (!linkUp_) {
            SetLastError(kTextNotConnected);
            return 0;
        }
        zmq::message_t frame = EncodeMsg(message, 0, 0);
        if (!PostDirect(frame)) Enqueue(std::move(frame), 0, OutKind::Plain);
        return 1;
    }

    int SendReply(std::uint64_t token, const CommServMsg* reply)
    {
        if (token == 0) return 0;
        WireFrame f;
        f.kind = FrameKind::Reply;
        f.id = token;
        if (reply) {
            f.msgClass = reply->msgClass;
            f.header = reply->header;
            f.type = reply->type;
            f.body = reply->body;
            f.bodyLength = reply->bodyLength;
            if (reply->replyError) f.text = reply->replyError;
        }
        if (!linkUp_) return 0;
        zmq::message_t frame = EncodeFrame(f);
        if (!SendDirect(frame)) Enqueue(std::move(frame), 0, OutKind::Plain);
        return 1;
    }

    int AsynchGroupContainsUser(const char* group, const char* address, CommServCompletion completion, void* context)
    {
        if (!group || !address || !completion) return 0;
        if (!linkUp_) {
            SetLastError(kTextNotConnected);
            return 0;
        }
        const std::string g = group;
        const std::string a = address;
        if (g.size() > kMaxWireAddress || a.size() > kMaxWireAddress) return 0;
        const std::uint64_t corr = AwaitAnswer(completion, context, true);
        Enqueue(GroupQuestion(corr, g, a), corr, OutKind::Request);
        return 1;
    }

    // A new correlation number whose answer goes to `completion` (a group question's answer is
    // handed on as a "4" integer), or an error once the send time-out passes.
    std::uint64_t AwaitAnswer(CommServCompletion completion, void* context, bool group)
    {
        const std::uint64_t corr = NextCorr();
        auto pending = std::make_shared<Pending>();
        pending->group = group;
        pending->completion = completion;
        pending->context = context;
        pending->deadline = SteadyClock::now() + Ms(settings_.sendTimeoutMs);
        std::lock_guard lock(pendMu_);
        pending_[corr] = std::move(pending);
        return corr;
    }

    // The router's question whether `address` is in `group`, answered under `corr`.
    static zmq::message_t GroupQuestion(std::uint64_t corr, const std::string& group, const std::string& address)
    {
        WireFrame f;
        f.kind = FrameKind::Group;
        f.id = corr;
        f.address = group;
        f.body = reinterpret_cast<const std::uint8_t*>(address.data());
        f.bodyLength = static_cast<std::uint32_t>(address.size());
        return EncodeFrame(f);
    }

    void SetFilter(CommServFilterFn filter)
    {
        std::lock_guard lock(filterMu_);
        filter_ = std::move(filter);
        filterVersion_.fetch_add(1, std::memory_order_release);
    }

    int GroupContainsUser(const char* group, const char* address)
    {
        if (!group || !address || !linkUp_) return 0;
        const std::string g = group;
        const std::string a = address;
        if (g.size() > kMaxWireAddress || a.size() > kMaxWireAddress) return 0;
        auto pending = std::make_shared<Pending>();
        const std::uint64_t corr = NextCorr();
        Outcome out = Exchange(corr, pending, GroupQuestion(corr, g, a), OutKind::Request);
        if (!out.ok) {
            SetLastError(out.error);
            return 0;
        }
        return out.aux == 1 ? 1 : 0;
    }

    int RegisterCallback(const char* clientName, CommServCallbackFn callback)
    {
        {
            std::lock_guard lock(credMu_);
            if (clientName && *clientName && clientName_.empty()) clientName_ = clientName;
        }
        {
            std::lock_guard lock(cbMu_);
            callback_ = std::move(callback);
        }
        std::lock_guard lock(dqMu_);
        ++cbVersion_;
        dqCv_.notify_all();
        return 1;
    }

private:
    enum class OutKind { Plain, Request, Login, GiveUpLogin };

    struct OutItem {
        // The frame made in its place (see EnqueueMade).
        template <class Make>
        OutItem(Make&& make, std::uint64_t c, OutKind k) : frame(make()), corr(c), kind(k)
        {
        }
        zmq::message_t frame;
        std::uint64_t corr = 0;
        OutKind kind = OutKind::Plain;
    };

    std::uint64_t NextCorr() { return nextCorr_++; }

    zmq::message_t EncodeMsg(const CommServMsg* m, std::uint64_t corr, std::uint16_t flags)
    {
        WireFrame f;
        f.kind = FrameKind::Msg;
        f.msgClass = m->msgClass;
        f.header = m->header;
        f.type = m->type;
        f.flags = flags;
        f.id = corr;
        f.address = std::string_view(m->address, strnlen(m->address, COMMSERV_ADDRESS_SIZE - 1));
        f.body = m->body;
        f.bodyLength = m->bodyLength;
        return EncodeFrame(f);
    }

    void Enqueue(zmq::message_t frame, std::uint64_t corr, OutKind kind)
    {
        EnqueueMade([&] { return std::move(frame); }, corr, kind); // moved once, into its place
    }

    // Enqueue for a frame made by `make`, made in its place in the queue: a post spares a move of
    // its frame and the close of the emptied one (the lock is held a little longer, once a post).
    template <class Make> void EnqueueMade(Make&& make, std::uint64_t corr, OutKind kind)
    {
        bool signal = false;
        {
            std::lock_guard lock(outMu_);
            outQ_.emplace_back(std::forward<Make>(make), corr, kind);
            if (!wakeSignaled_) {
                wakeSignaled_ = true;
                signal = true;
            }
        }
        if (signal) wake_.Signal();
    }

    // Takes the socket for a thread other than the I/O thread, to send on it directly: when the
    // link is up and nothing queued must go first. The I/O thread, once awake, goes first (a thread
    // sending in a loop must not keep it out); while it holds the socket, this waits up to `wait`,
    // blocked on the lock; else the frame joins the queue.
    std::unique_lock<std::timed_mutex> BorrowSocket(std::chrono::microseconds wait)
    {
        if (t_judging || ioWants_.load(std::memory_order_acquire)) return {};
        if (wait.count() > 0 ? !TryLockFor(sockMu_, wait) : !sockMu_.try_lock()) return {};
        std::unique_lock sockLock(sockMu_, std::adopt_lock);
        if (!sock_ || !linkUp_ || !backlog_.empty()) return {};
        std::lock_guard lock(outMu_);
        if (!outQ_.empty()) return {};
        return sockLock;
    }

    // Sends a frame on the borrowed socket, sparing the I/O thread a wake-up. False when the frame
    // is still to be sent. Never waits for the socket: the library's thread has messages to deliver.
    bool SendDirect(zmq::message_t& frame)
    {
        auto sockLock = BorrowSocket(std::chrono::microseconds(0));
        if (!sockLock || !SendNow(frame)) return false; // high-water mark: the I/O thread keeps it
        if (ByTurns()) return true; // the I/O thread looks at the socket at its next tick anyway
        if (CameMeanwhile()) wake_.Signal();
        return true;
    }

    // After a send on the borrowed socket, which may have taken the edge the I/O thread sleeps
    // on: whether anything came that the I/O thread must be woken to read.
    bool CameMeanwhile()
    {
        bool more = true;
        try {
            more = sock_->get(zmq::sockopt::events) & ZMQ_POLLIN;
        } catch (const zmq::error_t&) {
        }
        if (!more) sentSinceRead_ = false;
        return more;
    }

    // A post sent on the borrowed socket by the calling thread, as a bare client sends: a stream of
    // posts costs no hand-off to the I/O thread, nor its wake-ups. The send may take the edge the
    // I/O thread's sleep waits on. A post alone then asks the socket whether anything came (see
    // SendDirect); posts that follow one another within kTurnGap spare that question (a system
    // call each): the socket is read by turns (see turns_), left out of the sleep's set and read by
    // the I/O thread every tick, which then waits for the socket while posters hold it (they do not
    // read it). False when the frame is still to be sent.
    bool PostDirect(zmq::message_t& frame)
    {
        // In a stream, the I/O thread takes the socket only for its tick's short round: waited for,
        // as the posts queued meanwhile would keep it busy sending them for as long as posts come.
        // Not for another borrower (a caller waits on it for its answer), and once a hold outlasted
        // the wait, not again until a post went out directly.
        const bool wait = postStream_.load(std::memory_order_relaxed) && ioHolds_.load(std::memory_order_relaxed) &&
                          !postWaitMissed_.load(std::memory_order_relaxed);
        auto sockLock = BorrowSocket(wait ? kPostWait : std::chrono::microseconds(0));
        if (!sockLock) {
            if (wait) postWaitMissed_.store(true, std::memory_order_relaxed);
            return false;
        }
        if (postWaitMissed_.load(std::memory_order_relaxed)) postWaitMissed_.store(false, std::memory_order_relaxed);
        if (!SendNow(frame)) return false; // high-water mark: the I/O thread keeps it
        // Paused, the socket is not read until the I/O thread is woken to read it dry.
        if (paused_ || ByTurns()) return true;
        const TimePoint now = SteadyClock::now();
        const bool run = lastPost_ != TimePoint{} && now - lastPost_ < kTurnGap;
        lastPost_ = now;
        if (!run && !turns_) {
            if (CameMeanwhile()) {
                sockLock.unlock();
                wake_.Signal();
            }
            return true;
        }
        SetWatch(false);
        lastLead_ = now;
        postedByTurns_.store(true, std::memory_order_relaxed);
        postStream_.store(true, std::memory_order_relaxed);
        if (turns_) return true; // the I/O thread sleeps by ticks already
        turns_ = true;
        sockLock.unlock();
        wake_.Signal(); // its sleep watched the socket: it goes back to sleep by ticks
        return true;
    }

    // The calling thread of a synchronous exchange sends its request itself and waits on the
    // socket for the answer (for at most kLeadTime), as a bare ZeroMQ client would: no thread
    // hand-off on either way. The I/O thread's sleep does not watch the socket meanwhile. False
    // when the request is still to be sent.
    bool SendAndLead(zmq::message_t& frame, const std::shared_ptr<Pending>& pending)
    {
        if (pausedFlag_.load(std::memory_order_acquire)) return false; // the socket is not read now
        auto sockLock = BorrowSocket(kSocketWait);
        if (!sockLock || paused_) return false;
        if (!SendNow(frame)) return false; // high-water mark: the I/O thread keeps it
        // After the send, not before: the request is on its way while the system call runs. An
        // answer quicker than that only wakes the I/O thread to wait for the socket.
        SetWatch(false); // already out of it while read by turns
        const TimePoint leadEnd = std::min(pending->deadline, SteadyClock::now() + kLeadTime);
        try {
            while (!stop_ && !Answered(*pending)) {
                const auto left = std::chrono::ceil<Ms>(leadEnd - SteadyClock::now()).count();
                if (left <= 0) break;
                // ZeroMQ's own blocking receive sleeps on the socket's notification and keeps
                // its edge right, as it does for a bare client.
                sock_->set(zmq::sockopt::rcvtimeo, static_cast<int>(left));
                zmq::message_t raw;
                if (!sock_->recv(raw)) break;
                TakeFrame(raw);
            }
        } catch (const zmq::error_t&) {
        }
        const bool wake = EndLead(Answered(*pending));
        sockLock.unlock();
        if (wake) wake_.Signal();
        return true;
    }

    // Whether borrowers read the socket by turns now (socket's holder; see turns_).
    bool ByTurns() const { return turns_ && !watching_; }

    // A borrower that waited on the socket gives it back (holding it still). Reading by turns,
    // it leaves it as it is. Otherwise, when the last borrower gave it back a moment ago, reading
    // by turns starts: the socket stays out of the sleep's set and true is returned, for the I/O
    // thread to be woken once the socket is given back (it then looks at it every tick). Else,
    // or when the borrower's wait ended without what it waited for (the I/O thread reads it
    // then, at once), the socket is read to the dry end, for its notification to tell of the
    // next message, and goes back into the sleep's set (true: the I/O thread reads the rest).
    // readOn: read by turns, what waits is read on all the same (not a request read alone).
    bool EndLead(bool got, bool readOn = false)
    {
        const TimePoint now = SteadyClock::now();
        const bool again = lastLead_ != TimePoint{} && now - lastLead_ < kTurnGap;
        bool wake = false;
        if (!got) {
            turns_ = false;
        } else {
            lastLead_ = now;
            if (!turns_ && again && !paused_ && !stop_) {
                turns_ = true;
                wake = true;
            }
        }
        if (!turns_) {
            bool drained = false;
            try {
                drained = ReceiveFrames();
            } catch (const zmq::error_t&) {
            }
            SetWatch(!paused_); // not while the callback is behind (see Paused)
            wake = !drained;
        } else if (readOn) {
            bool drained = false;
            try {
                drained = ReceiveFrames();
            } catch (const zmq::error_t&) {
            }
            wake = !drained;
        }
        HandOver();
        return wake;
    }

    static bool Answered(Pending& p)
    {
        std::lock_guard lock(p.mu);
        return p.done;
    }

    // Sends a request and blocks the calling thread until its answer or the time-out. Only the
    // I/O thread answers, so this never waits for the dispatch thread.
    Outcome Exchange(std::uint64_t corr, const std::shared_ptr<Pending>& pending, zmq::message_t frame,
                     OutKind kind)
    {
        if (closed_) {
            Outcome o;
            o.error = kTextNotOpen;
            return o;
        }
        pending->deadline = SteadyClock::now() + Ms(settings_.sendTimeoutMs);
        {
            std::lock_guard lock(pendMu_);
            pending_[corr] = pending;
        }
        if (kind != OutKind::Request || !SendAndLead(frame, pending)) Enqueue(std::move(frame), corr, kind);
        std::unique_lock lock(pending->mu);
        if (!pending->cv.wait_until(lock, pending->deadline, [&] { return pending->done; })) {
            lock.unlock();
            bool mine;
            {
                std::lock_guard plock(pendMu_);
                mine = pending_.erase(corr) > 0;
            }
            lock.lock();
            if (mine) {
                Outcome o;
                o.error = kTextTimeout;
                return o;
            }
            pending->cv.wait(lock, [&] { return pending->done; }); // being answered right now
        }
        return std::move(pending->outcome);
    }

    static void FillReply(CommServMsg* reply, const Outcome& out)
    {
        reply->msgClass = out.msgClass;
        reply->header = out.header;
        reply->type = out.type;
        CommServSetMsgToAddress(reply, out.address.c_str());
        CommServSetMsgBody(reply, out.body.data(), static_cast<std::uint32_t>(out.body.size()));
        reply->sessionId = 0;
        reply->replyToken = 0;
        CommServSetReplyError(reply, out.ok ? nullptr : out.error.c_str());
    }

    // Takes a pending request out of the table and hands it its outcome (I/O thread, or Close).
    void Complete(std::uint64_t corr, Outcome&& out)
    {
        std::shared_ptr<Pending> p;
        {
            std::lock_guard lock(pendMu_);
            auto it = pending_.find(corr);
            if (it == pending_.end()) return; // timed out already; a late answer is dropped
            p = std::move(it->second);
            pending_.erase(it);
        }
        Resolve(p, std::move(out));
    }

    void Resolve(const std::shared_ptr<Pending>& p, Outcome&& out)
    {
        if (p->internal) {
            if (!out.ok || out.aux != 1) ReloginFailed(out.ok ? out.error : std::string(), !out.ok ? out.error : std::string());
            return;
        }
        if (p->completion) {
            CommServMsg* reply = NewMsg();
            if (p->group && out.ok) {
                const std::uint32_t yes = out.aux == 1 ? 1 : 0;
                out.body.assign(reinterpret_cast<const std::uint8_t*>(&yes), reinterpret_cast<const std::uint8_t*>(&yes) + 4);
                out.error.clear();
            }
            FillReply(reply, out);
            PushDispatch(DispatchItem{reply, p->completion, p->context});
            return;
        }
        {
            std::lock_guard lock(p->mu);
            p->outcome = std::move(out);
            p->done = true;
        }
        p->cv.notify_all(); // p is held here, so the waiter's Pending outlives the call
    }

    void FailAllPending(const char* text, bool keepLogin)
    {
        std::vector<std::shared_ptr<Pending>> all;
        {
            std::lock_guard lock(pendMu_);
            for (auto it = pending_.begin(); it != pending_.end();) {
                if (keepLogin && it->first == waitingLoginCorr_) {
                    ++it;
                    continue;
                }
                all.push_back(std::move(it->second));
                it = pending_.erase(it);
            }
        }
        for (auto& p : all) {
            Outcome o;
            o.error = text;
            Resolve(p, std::move(o));
        }
    }

    // Items for the dispatch thread are made by whoever holds the socket (the I/O thread, or a
    // caller reading its own answer) and handed over a few dozen at a time, and always before
    // the socket changes hands: one lock and one wake-up per batch, not per message, in order.
    // Their bytes are counted into queuedBytes_ with the batch too: the counter, shared with the
    // dispatch thread, then moves once a batch instead of bouncing between two cores per message.
    void PushDispatch(DispatchItem item)
    {
        item.bytes = MsgBytes(item.msg);
        readyBytes_ += item.bytes;
        ready_.push_back(item);
        if (ready_.size() >= kHandOverBatch) HandOver();
    }

    // A received message for the dispatch thread: a record (see RecordHead), or a message object
    // of its own when its body is long.
    void PushReceived(const WireFrame& f)
    {
        DispatchItem item;
        item.link = linkNo_;
        item.request = (f.flags & kFlagWantsReply) != 0;
        if (f.bodyLength > kRecordBody) {
            item.msg = NewMsg();
            if (!FillFromFrame(item.msg, f)) {
                Log("dropped a message: no memory for its body");
                DeleteMsg(item.msg);
                return;
            }
            item.bytes = MsgBytes(item.msg);
        } else {
            const RecordHead head{item.request ? f.id : 0, f.bodyLength, f.type, f.msgClass, f.header,
                                  static_cast<std::uint8_t>(f.address.size())};
            const std::size_t size = sizeof head + f.address.size() + f.bodyLength;
            item.at = readyRecords_.size();
            readyRecords_.resize(item.at + ((size + 7) & ~std::size_t{7})); // each record 8-aligned
            std::uint8_t* p = readyRecords_.data() + item.at;
            std::memcpy(p, &head, sizeof head);
            std::memcpy(p + sizeof head, f.address.data(), f.address.size());
            if (f.bodyLength) std::memcpy(p + sizeof head + f.address.size(), f.body, f.bodyLength);
            // Counted as the message object it becomes, so the bound holds as many as before.
            item.bytes = sizeof(CommServMsg) + f.bodyLength;
        }
        readyBytes_ += item.bytes;
        ready_.push_back(item);
        if (ready_.size() >= kHandOverBatch) HandOver();
    }

    void HandOver()
    {
        if (ready_.empty()) return;
        queuedBytes_.fetch_add(readyBytes_, std::memory_order_relaxed); // before the dispatch thread can take them
        readyBytes_ = 0;
        {
            std::lock_guard lock(dqMu_);
            // Copied, even into an empty queue (a swap would do): the socket's holder then writes
            // its next records into bytes in its own cache, not into those the dispatch thread
            // read last, a miss a record; the copy is one run of a few kilobytes.
            const std::size_t base = dqRecords_.size();
            const std::size_t first = dq_.size();
            dqRecords_.insert(dqRecords_.end(), readyRecords_.begin(), readyRecords_.end());
            dq_.insert(dq_.end(), ready_.begin(), ready_.end());
            if (base)
                for (std::size_t i = first; i < dq_.size(); ++i)
                    if (!dq_[i].msg) dq_[i].at += base;
            if (dispatchWaiting_) dqCv_.notify_one();
        }
        ready_.clear();
        readyRecords_.clear();
    }

    // A message's fields as a frame brings them (false: no memory for its body).
    bool FillFromFrame(CommServMsg* m, const WireFrame& f) const
    {
        m->msgClass = f.msgClass;
        m->header = f.header;
        m->type = f.type;
        std::memcpy(m->address, f.address.data(), f.address.size());
        m->address[f.address.size()] = '\0';
        m->sessionId = id_;
        m->replyToken = (f.flags & kFlagWantsReply) ? f.id : 0;
        return CommServSetMsgBody(m, f.body, f.bodyLength) != 0;
    }

    // The same from a record, into a message that held another before: what the callback may
    // have left in it (a reply error, a long body) goes (false: no memory for its body).
    bool FillFromRecord(CommServMsg* m, const std::uint8_t* p) const
    {
        RecordHead head;
        std::memcpy(&head, p, sizeof head);
        std::free(m->replyError);
        m->replyError = nullptr;
        if (m->bodyCapacity > kBodyRoom) {
            std::free(m->body);
            m->body = nullptr;
            m->bodyCapacity = 0;
        }
        m->msgClass = head.msgClass;
        m->header = head.header;
        m->type = head.type;
        std::memcpy(m->address, p + sizeof head, head.addressLength);
        m->address[head.addressLength] = '\0';
        m->sessionId = id_;
        m->replyToken = head.replyToken;
        return CommServSetMsgBody(m, p + sizeof head + head.addressLength, head.bodyLength) != 0;
    }

    void RaiseEvent(std::uint16_t type, const std::vector<std::string>& texts)
    {
        CommServMsg* m = NewMsg();
        m->msgClass = COMMSERV_CLASS_SYSTEM;
        m->type = type;
        m->sessionId = id_;
        for (const auto& t : texts) CommServMsgCompose(m, "c", t.c_str());
        PushDispatch(DispatchItem{m, nullptr, nullptr});
    }

    // ---- I/O thread ----

    void NewSocket()
    {
        if (sock_) {
            // Out of the sleep's set first: ZeroMQ closes the descriptor later, on a thread of its own.
            ::epoll_ctl(epFd_, EPOLL_CTL_DEL, sockFd_, nullptr);
            sock_->close();
        }
        sock_ = std::make_unique<zmq::socket_t>(ctx_, zmq::socket_type::dealer);
        sock_->set(zmq::sockopt::linger, 0);
        sock_->set(zmq::sockopt::immediate, 1);
        sock_->set(zmq::sockopt::sndhwm, 1000000);
        sock_->set(zmq::sockopt::rcvhwm, 1000000);
        sock_->set(zmq::sockopt::reconnect_ivl, 50);
        sock_->set(zmq::sockopt::reconnect_ivl_max, 500);
        sock_->set(zmq::sockopt::maxmsgsize,
                   static_cast<std::int64_t>(kFrameHead + kMaxWireAddress + kMaxWireText + COMMSERV_MAX_BODY));
        try {
            sock_->connect(settings_.endpoint);
        } catch (const zmq::error_t& e) {
            Log(std::string("cannot connect to the router: ") + e.what());
        }
        sockFd_ = sock_->get(zmq::sockopt::fd);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u32 = kWatchSocket;
        ::epoll_ctl(epFd_, EPOLL_CTL_ADD, sockFd_, &ev);
        watching_ = true; // the I/O thread's next round sets it as the state asks
        sentSinceRead_ = false;
        backlog_.clear();
        lastHelloSent_ = TimePoint{};
        takenBytes_ = 0;
        toldBytes_ = 0;
    }

    bool SendNow(zmq::message_t& frame)
    {
        sentSinceRead_ = true;
        try {
            auto r = sock_->send(frame, zmq::send_flags::dontwait);
            return r.has_value();
        } catch (const zmq::error_t& e) {
            Log(std::string("send failed: ") + e.what());
            return true; // not retried
        }
    }

    void SendHello()
    {
        std::string name;
        {
            std::lock_guard lock(credMu_);
            name = clientName_;
        }
        WireFrame f;
        f.kind = FrameKind::Hello;
        f.aux = pingMs_;
        f.address = name;
        zmq::message_t m = EncodeFrame(f);
        SendNow(m);
        lastHelloSent_ = SteadyClock::now();
    }

    void SendLogin(std::uint64_t corr, const std::string& user, const std::string& pwd, const std::string& epwd)
    {
        std::vector<std::uint8_t> body(pwd.begin(), pwd.end());
        body.push_back(0);
        body.insert(body.end(), epwd.begin(), epwd.end());
        body.push_back(0);
        WireFrame f;
        f.kind = FrameKind::Login;
        f.id = corr;
        f.address = user;
        f.body = body.data();
        f.bodyLength = static_cast<std::uint32_t>(body.size());
        zmq::message_t m = EncodeFrame(f);
        std::fill(body.begin(), body.end(), 0);
        SendNow(m);
    }

    // sayBye: the router may still hold this client (it went silent here, not cut there): it is
    // told on the old connection, so it lets the user go before the re-login on the new one.
    // keepLogin: a login a caller waits for is sent on the new link instead of failing.
    // When the callback is behind, what the lost link brought and it has not taken is dropped
    // (see DispatchLoop): the callback hears of the loss at once instead of after all of it, and
    // a program loads again after a new login anyway.
    void LinkDown(const std::string& reason, bool sayBye = false, bool keepLogin = false)
    {
        if (sayBye && linkUp_ && sock_) {
            WireFrame f;
            f.kind = FrameKind::Bye;
            zmq::message_t m = EncodeFrame(f);
            SendNow(m);
            sock_->set(zmq::sockopt::linger, 200); // closed by NewSocket: the BYE still goes out
        }
        const bool wasUp = linkUp_.exchange(false);
        loggedIn_ = false;
        if (wasUp) {
            ++linkNo_;
            const bool behind = paused_ || QueuedBytes() > settings_.queueBytes / 4;
            Log("link to the router lost: " + reason);
            if (behind) DropStale();
            RaiseEvent(COMMSERV_EV_DISCONNECTED, {});
            RaiseEvent(COMMSERV_EV_CONNECTED_LIST, {}); // nothing is reachable now
            downSince_ = SteadyClock::now();
            ff17Sent_ = false;
        }
        FailAllPending(wasUp ? kTextConnectionLost : kTextNotConnected, !wasUp || keepLogin);
        if (wasUp && !keepLogin) waitingLogin_ = false;
        NewSocket();
        SendHello();
    }

    // Drops what the lost links brought that the callback has not taken: what waits for the
    // dispatch thread goes now (so reading may go on), what it holds in hand it skips.
    void DropStale()
    {
        staleBelow_.store(linkNo_, std::memory_order_release);
        pausedSince_ = SteadyClock::now();
        std::size_t dropped = 0;
        // Returns the bytes of the messages dropped.
        auto drop = [&](std::vector<DispatchItem>& items) {
            auto keep = std::stable_partition(items.begin(), items.end(), [&](const DispatchItem& item) {
                return item.link == 0 || item.link >= linkNo_;
            });
            std::size_t bytes = 0;
            for (auto it = keep; it != items.end(); ++it) {
                bytes += ItemBytes(*it);
                DeleteMsg(it->msg);
                ++dropped;
            }
            items.erase(keep, items.end());
            return bytes;
        };
        readyBytes_ -= drop(ready_);
        {
            std::lock_guard lock(dqMu_);
            queuedBytes_.fetch_sub(drop(dq_), std::memory_order_relaxed);
            // What the dispatch thread has in hand came on the lost links too: it is skipped, not
            // delivered, and no longer holds the new link's reading back while the callback is.
            inHandStale_.store(true, std::memory_order_relaxed);
        }
        if (dropped) Log("dropped " + std::to_string(dropped) + " messages of a lost link that the callback had not taken");
    }

    void OnFrame(const void* data, std::size_t size)
    {
        WireFrame f;
        std::string why;
        if (!DecodeFrame(data, size, f, &why)) {
            Log("dropped a malformed frame of " + std::to_string(size) + " bytes from the router: " + why);
            return;
        }
        heard_ = true; // the time is taken once per round of frames (ReceiveFrames)
        switch (f.kind) {
        case FrameKind::Welcome:
            if (!linkUp_) OnWelcome();
            break;
        case FrameKind::Pong:
            break;
        case FrameKind::Result: {
            Outcome o;
            o.ok = true;
            o.aux = f.aux;
            o.error = std::string(f.text);
            if (f.id == waitingLoginCorr_) OnLoginResult(f.aux == 1);
            Complete(f.id, std::move(o));
            break;
        }
        case FrameKind::Reply: {
            Outcome o;
            o.ok = f.text.empty();
            o.error = std::string(f.text);
            o.msgClass = f.msgClass;
            o.header = f.header;
            o.type = f.type;
            o.address = std::string(f.address);
            o.body.assign(f.body, f.body + f.bodyLength);
            Complete(f.id, std::move(o));
            break;
        }
        case FrameKind::Msg:
            if (f.msgClass == COMMSERV_CLASS_SYSTEM) OnSystemEvent(f.type, f.address);
            if (Filtered(f)) PushReceived(f);
            break;
        case FrameKind::Cut:
            LinkDown("dropped by the router (" + std::string(f.text) + ")");
            break;
        default:
            Log("dropped a frame of an unexpected kind from the router");
            break;
        }
    }

    // Whether the program's filter keeps the message (see CommServFilterFn). The filter is copied
    // to the socket's holder when it changes, so judging a message takes no lock here.
    bool Filtered(const WireFrame& f)
    {
        if (filterVersion_.load(std::memory_order_acquire) != filterSeen_) {
            std::lock_guard lock(filterMu_);
            filterSeen_ = filterVersion_.load(std::memory_order_relaxed);
            heldFilter_ = filter_;
        }
        if (!heldFilter_) return true;
        if (!FillFromFrame(&judged_, f)) {
            Log("dropped a message: no memory for its body");
            return false;
        }
        bool keep = true;
        struct Judging {
            Judging() { t_judging = true; }
            ~Judging() { t_judging = false; }
        } judging;
        RunGuarded([&] { keep = heldFilter_(&judged_); }, "filter");
        return keep;
    }

    // The router's own events carry no sender; it stamps a peer's message with the peer's
    // address, so a system event with a sender is a peer's post, whatever its type says. The
    // library acts only on the router's; a peer's is handed on with its sender for the program
    // to judge (in its local-login mode the Data Server itself answers the login this way).
    void OnSystemEvent(std::uint16_t type, std::string_view sender)
    {
        if (type != COMMSERV_EV_CONNECTED) return; // the only event the library acts on
        if (sender.empty()) {
            loggedIn_ = true;
            return;
        }
        const auto now = SteadyClock::now();
        if (ignored_.count == 0) {
            ignored_.first = now;
            ignored_.senders.clear();
            ignored_.moreSenders = false;
        }
        ignored_.last = now;
        ++ignored_.count;
        const bool known = std::any_of(ignored_.senders.begin(), ignored_.senders.end(),
                                       [&](const std::string& a) { return AddressKey(a) == AddressKey(sender); });
        if (!known) {
            if (ignored_.senders.size() < IgnoredEvents::kNamed) ignored_.senders.emplace_back(sender);
            else ignored_.moreSenders = true;
        }
    }

    // One log line a burst of ignored events, not one an event: a peer flooding forged events
    // cannot flood the log. Written once none came for kQuiet, or kMax after the burst began;
    // what is left, when the I/O thread ends.
    void FlushIgnoredEvents(TimePoint now, bool force)
    {
        if (ignored_.count == 0) return;
        if (!force && now - ignored_.last < IgnoredEvents::kQuiet && now - ignored_.first < IgnoredEvents::kMax) return;
        std::string line = "Ignored connected events (0xFF13) for the session's login: " +
                           std::to_string(ignored_.count) + " from ";
        for (std::size_t i = 0; i < ignored_.senders.size(); ++i) {
            if (i) line += ", ";
            line += "\"" + LogText(ignored_.senders[i], kMaxWireAddress, true) + "\"";
        }
        if (ignored_.moreSenders) line += " and other senders";
        const auto spanMs = std::chrono::duration_cast<Ms>(ignored_.last - ignored_.first).count();
        line += " in " + std::to_string(spanMs / 1000) + "." + std::to_string(spanMs % 1000 / 100) +
                " s: not from the router; handed on with their sender";
        ignored_.count = 0;
        ignored_.senders.clear();
        ignored_.moreSenders = false;
        Log(line);
    }

    void OnWelcome()
    {
        linkUp_ = true;
        ff17Sent_ = false;
        Log("link to the router is up");
        // Log in again with the held credentials, or send the login a caller is waiting for.
        std::string user, pwd, epwd;
        bool relogin = false;
        if (waitingLogin_) {
            std::lock_guard lock(pendMu_);
            if (!pending_.count(waitingLoginCorr_)) waitingLogin_ = false; // its caller gave up
        }
        {
            std::lock_guard lock(credMu_);
            if (waitingLogin_) {
                user = tryName_;
                pwd = tryPassword_;
                epwd = tryExtra_;
            } else if (haveCreds_) {
                user = loginName_;
                pwd = password_;
                epwd = extra_;
                relogin = true;
            }
        }
        if (waitingLogin_) {
            SendLogin(waitingLoginCorr_, user, pwd, epwd);
        } else if (relogin) {
            reloginDue_ = false;
            SendRelogin(user, pwd, epwd);
        }
        std::fill(pwd.begin(), pwd.end(), '\0');
    }

    void SendRelogin(const std::string& user, const std::string& pwd, const std::string& epwd)
    {
        auto p = std::make_shared<Pending>();
        p->internal = true;
        p->deadline = SteadyClock::now() + Ms(settings_.sendTimeoutMs);
        const std::uint64_t corr = NextCorr();
        {
            std::lock_guard lock(pendMu_);
            pending_[corr] = p;
        }
        waitingLoginCorr_ = corr;
        reloginCorr_ = corr;
        SendLogin(corr, user, pwd, epwd);
    }

    // A re-login refused for a passing reason, tried again after a pause (I/O thread).
    void RetryRelogin(TimePoint now)
    {
        if (!reloginDue_ || now < reloginAt_ || !linkUp_ || waitingLogin_) return;
        reloginDue_ = false;
        std::string user, pwd, epwd;
        {
            std::lock_guard lock(credMu_);
            if (!haveCreds_) return;
            user = loginName_;
            pwd = password_;
            epwd = extra_;
        }
        SendRelogin(user, pwd, epwd);
        std::fill(pwd.begin(), pwd.end(), '\0');
    }

    // The automatic re-login was refused (routerText) or got no answer (failure). Only a refusal
    // of the credentials ends it: the router may still hold this user on the connection just
    // lost ("User already connected") or be busy, and a link lost meanwhile logs in again when it
    // is back. Dropping the credentials there left the session logged out for good.
    void ReloginFailed(const std::string& routerText, const std::string& failure)
    {
        if (failure == kTextConnectionLost || failure == kTextNotConnected || failure == kTextClosed) return;
        const bool transient = !failure.empty() || routerText.rfind("User already connected", 0) == 0 ||
                               routerText.rfind("Server busy", 0) == 0 || routerText.rfind("Login in progress", 0) == 0;
        if (transient && reloginTries_ < kReloginTries) {
            ++reloginTries_;
            reloginAt_ = SteadyClock::now() + kReloginPause;
            reloginDue_ = true;
            Log("automatic re-login refused (" + (routerText.empty() ? failure : routerText) + "): tried again shortly");
            return;
        }
        Log("automatic re-login failed");
        std::lock_guard lock(credMu_);
        haveCreds_ = false;
    }

    // The last good login, wiped (credMu_ held).
    void ForgetLogin()
    {
        std::fill(password_.begin(), password_.end(), '\0');
        std::fill(extra_.begin(), extra_.end(), '\0');
        password_.clear();
        extra_.clear();
        loginName_.clear();
        haveCreds_ = false;
    }

    // The caller attached without a login (I/O thread, in the order of the calls): a login the
    // router holds, or an automatic re-login under way, ends there. The router is told (BYE) and a
    // new connection attaches without one, so what the login received, its subscriptions among it,
    // stops coming. A re-login that got in before the credentials went is let go the same way.
    void GiveUpLogin()
    {
        {
            std::lock_guard lock(credMu_);
            ForgetLogin();
        }
        reloginDue_ = false;
        reloginTries_ = 0;
        if (!linkUp_) return; // nothing held: the next welcome finds no credentials
        bool inFlight;
        {
            std::lock_guard lock(pendMu_);
            inFlight = waitingLoginCorr_ != 0 && pending_.count(waitingLoginCorr_) != 0;
        }
        if (!loggedIn_ && !inFlight) return;
        LinkDown("the login was given up", true);
    }

    void OnLoginResult(bool ok)
    {
        waitingLogin_ = false;
        std::lock_guard lock(credMu_);
        if (ok) reloginTries_ = 0;
        if (!ok && waitingLoginCorr_ == reloginCorr_) {
            // The automatic re-login: ReloginFailed decides about the credentials.
            loggedIn_ = false;
        } else if (ok) {
            if (waitingLoginCorr_ && !tryName_.empty()) {
                loginName_ = tryName_;
                password_ = tryPassword_;
                extra_ = tryExtra_;
            }
            haveCreds_ = true;
            loggedIn_ = true;
        } else {
            haveCreds_ = false;
            loggedIn_ = false;
        }
        std::fill(tryPassword_.begin(), tryPassword_.end(), '\0');
        tryPassword_.clear();
        tryName_.clear();
    }

    // Takes what the producers queued. The flag stays set: while the I/O thread is awake they
    // queue without a signal, and it looks again before it sleeps (see QueueWaits).
    void TakeOutgoing()
    {
        // The emptied queue goes back to the producers with its room, so a stream of posts does
        // not grow a new queue from nothing after every hand-over.
        std::vector<OutItem>& items = taken_;
        items.clear();
        {
            std::lock_guard lock(outMu_);
            items.swap(outQ_);
        }
        for (auto& item : items) {
            if (item.kind == OutKind::GiveUpLogin) {
                FlushBacklog(); // what was handed over before goes first
                GiveUpLogin();
                continue;
            }
            if (item.kind == OutKind::Login) {
                waitingLoginCorr_ = item.corr;
                // Its answer would wait behind all that is not read: it goes on a fresh link.
                if (linkUp_ && paused_) LinkDown("a login was asked while reading waited for the callback", true, true);
                if (!linkUp_) {
                    waitingLogin_ = true; // sent when the router welcomes us
                    continue;
                }
                waitingLogin_ = false;
            } else if (item.kind == OutKind::Request && !linkUp_) {
                Outcome o;
                o.error = kTextNotConnected;
                Complete(item.corr, std::move(o));
                continue;
            } else if (!linkUp_) {
                continue; // a post or reply while the link is down is lost
            }
            // Sent as it comes while nothing waits before it; only what the high-water mark holds
            // back is moved to the backlog.
            if (backlog_.empty() && SendNow(item.frame)) continue;
            backlog_.push_back(std::move(item.frame));
        }
        items.clear();
        FlushBacklog();
    }

    // Reads what the router sent; true when the socket has nothing left.
    bool ReceiveFrames()
    {
        // The clock is read once per round, not per frame: on a virtual machine a read costs as
        // much as handling a small frame.
        struct Heard {
            CommSession& s;
            ~Heard()
            {
                if (s.heard_) s.lastHeard_ = SteadyClock::now();
                s.heard_ = false;
            }
        } heard{*this};
        struct Told {
            CommSession& s;
            ~Told()
            {
                if (s.takenBytes_ - s.toldBytes_ >= kReadStep) s.TellTaken();
            }
        } told{*this};
        for (int i = 0; i < 1024; ++i) { // bounded, so heartbeats keep their pace
            if (Paused()) return true; // the rest waits in the socket (see Paused)
            zmq::message_t raw;
            auto r = sock_->recv(raw, zmq::recv_flags::dontwait);
            if (!r) {
                // Read dry: the notification descriptor tells of the next message.
                sentSinceRead_ = false;
                return true;
            }
            TakeFrame(raw);
        }
        return false;
    }

    // Received messages not yet delivered hold at most settings_.queueBytes: past it the socket
    // is not read until the callback has taken half of them, so a hung callback costs bounded
    // memory here; what the router holds meanwhile counts against its cap of this client.
    bool Paused()
    {
        if (!paused_ && QueuedBytes() > settings_.queueBytes) {
            paused_ = true;
            pausedSince_ = SteadyClock::now();
            pausedFlag_.store(true, std::memory_order_release);
            SetWatch(false);
            Log("the callback is behind by " + std::to_string(QueuedBytes() >> 20) + " MB: reading from the router waits");
        } else if (paused_ && QueuedBytes() <= settings_.queueBytes / 2) {
            paused_ = false;
            pausedFlag_.store(false, std::memory_order_release);
            resumeSignaled_ = false;
            SetWatch(true);
            Log("the callback caught up: reading from the router again");
        }
        return paused_;
    }

    // Received and not yet delivered, with what is not yet handed over (socket's holder).
    std::size_t QueuedBytes() const { return WaitingBytes() + readyBytes_; }

    // Handed over and not yet delivered: what waits for the dispatch thread and what it has in hand
    // (but for what the lost links brought, which it skips).
    std::size_t WaitingBytes() const
    {
        return queuedBytes_.load(std::memory_order_relaxed) +
               (inHandStale_.load(std::memory_order_relaxed) ? 0 : inHand_.load(std::memory_order_relaxed));
    }

    // What a delivered item holds, for the bound above.
    static std::size_t ItemBytes(const DispatchItem& item) { return item.bytes; }
    static std::size_t MsgBytes(const CommServMsg* m) { return sizeof(CommServMsg) + (m ? m->bodyCapacity : 0); }

    void TakeFrame(zmq::message_t& raw)
    {
        std::size_t size = raw.size();
        takenBytes_ += size;
        while (raw.more()) { // one frame per message: drop stray parts
            zmq::message_t part;
            if (!sock_->recv(part, zmq::recv_flags::dontwait)) break;
            raw = std::move(part);
            size = raw.size();
            takenBytes_ += size;
            Log("dropped a multi-part message from the router");
        }
        OnFrame(raw.data(), size);
    }

    // Tells the router what this client has taken (READ): it holds back what would put more than
    // its cap's share on the way.
    void TellTaken()
    {
        WireFrame f;
        f.kind = FrameKind::Read;
        f.id = takenBytes_;
        zmq::message_t m = EncodeFrame(f);
        if (SendNow(m)) toldBytes_ = takenBytes_;
    }

    // Whether the I/O thread's sleep wakes for the socket (never while another thread waits on it
    // for its answer: both would wake, and the I/O thread only to wait for the socket's lock). The
    // set is changed only when it differs (socket's holder).
    void SetWatch(bool watch)
    {
        if (watch == watching_) return;
        epoll_event ev{};
        ev.events = watch ? static_cast<std::uint32_t>(EPOLLIN) : 0u;
        ev.data.u32 = kWatchSocket;
        ::epoll_ctl(epFd_, EPOLL_CTL_MOD, sockFd_, &ev);
        watching_ = watch;
    }

    void FlushBacklog()
    {
        while (!backlog_.empty()) {
            if (!SendNow(backlog_.front())) return; // high-water mark: wait for room
            backlog_.pop_front();
        }
    }

    void Housekeeping()
    {
        const auto now = SteadyClock::now();
        FlushIgnoredEvents(now, false);
        const std::uint32_t ping = std::max<std::uint32_t>(pingMs_, 10);
        // Default: three pings, at least 3 s (a long burst of posts delays the answer to a ping).
        const std::uint32_t linkTimeout =
            settings_.linkTimeoutMs ? settings_.linkTimeoutMs : std::max<std::uint32_t>(3 * ping, 3000);
        if (linkUp_) {
            if (now - lastPingSent_ >= Ms(ping)) {
                WireFrame f;
                f.kind = FrameKind::Ping;
                f.aux = ping;
                zmq::message_t m = EncodeFrame(f);
                SendNow(m);
                lastPingSent_ = now;
                if (takenBytes_ != toldBytes_) TellTaken();
            }
            if (paused_) lastHeard_ = now; // not reading by choice: what waits is not silence
            // ...but not for ever: the router cuts a client that takes nothing, unseen here.
            if (paused_ && now - pausedSince_ > Ms(settings_.pauseLimitMs))
                LinkDown("reading waited for the callback for " + std::to_string(settings_.pauseLimitMs) + " ms", true);
            else if (now - lastHeard_ > Ms(linkTimeout))
                LinkDown("no answer for " + std::to_string(linkTimeout) + " ms", true);
            RetryRelogin(now);
        } else {
            // Knock often while down: the first knocks go nowhere until TCP is connected.
            if (now - lastHelloSent_ >= Ms(std::min<std::uint32_t>(ping, 20))) SendHello();
            if (!ff17Sent_ && now - downSince_ > Ms(linkTimeout)) {
                ff17Sent_ = true;
                Log("cannot reach the router at " + LogText(settings_.endpoint));
                RaiseEvent(COMMSERV_EV_ERROR, {"CONNECTFAILED No link to the messaging server"});
            }
        }
        // Asynchronous sends past their time-out.
        std::vector<std::shared_ptr<Pending>> expired;
        {
            std::lock_guard lock(pendMu_);
            for (auto it = pending_.begin(); it != pending_.end();) {
                if ((it->second->completion || it->second->internal) && it->second->deadline < now) {
                    if (it->first == waitingLoginCorr_) waitingLogin_ = false;
                    expired.push_back(std::move(it->second));
                    it = pending_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& p : expired) {
            Outcome o;
            o.error = kTextTimeout;
            Resolve(p, std::move(o));
        }
    }

    // Before the I/O thread sleeps: true when something was queued while it was awake (it goes
    // round again, no system call on either side); else the flag is cleared, and the next
    // producer wakes the sleep. One wake per batch, however quickly the thread comes back.
    bool QueueWaits()
    {
        std::lock_guard lock(outMu_);
        if (!outQ_.empty()) return true;
        wakeSignaled_ = false;
        return false;
    }

    void IoLoop()
    {
        pthread_setname_np(pthread_self(), "commserv-io"); // for profilers and debuggers
        std::unique_lock sockLock(sockMu_);
        ioHolds_.store(true, std::memory_order_relaxed);
        downSince_ = SteadyClock::now();
        lastHeard_ = downSince_;
        NewSocket();
        SendHello();
        bool woken = true;    // the queue may hold something
        bool signaled = true; // the wake descriptor was written to: drained before the queue is taken
        TimePoint lastRound = SteadyClock::now();
        while (!stop_) {
            postedByTurns_.store(false, std::memory_order_relaxed); // until a poster borrows the socket again
            try {
                if (signaled) wake_.Drain();
                signaled = false;
                if (woken) TakeOutgoing();
                woken = false;
                FlushBacklog();
                const bool drained = ReceiveFrames();
                Housekeeping();
                // Reading by turns ends once no borrower came for kTurnGap; the socket was just
                // read dry, and goes back into the sleep's set below.
                lastRound = SteadyClock::now();
                if (turns_ && lastRound - lastLead_ >= kTurnGap) turns_ = false;
                if (!turns_) postStream_.store(false, std::memory_order_relaxed);
                // The notification descriptor only tells of a change since the socket was last
                // read dry: when it was sent on since, or not read dry, ask the socket itself
                // before sleeping, so no message waits behind a missed edge. (Read by turns, it is
                // looked at every tick instead.)
                if (!paused_ && (!drained || (!turns_ && (sentSinceRead_ || !backlog_.empty())))) {
                    const int events = sock_->get(zmq::sockopt::events);
                    if ((events & ZMQ_POLLIN) || (!backlog_.empty() && (events & ZMQ_POLLOUT))) {
                        HandOver();
                        woken = true; // no sleep this round: look at the queue all the same
                        continue;
                    }
                    sentSinceRead_ = false;
                }
            } catch (const zmq::error_t& e) {
                if (e.num() == ETERM) break;
            }
            if (QueueWaits()) {
                HandOver(); // what was read goes to the dispatch thread as if this thread slept
                woken = true;
                continue;
            }
            // One epoll_wait() over the socket's notification descriptor and the wake descriptor;
            // the socket is free for a calling thread to send on meanwhile. Read by turns, the
            // sleep ends every tick too; a tick finding the socket held skips (its holder reads it).
            const bool ticking = turns_;
            SetWatch(!paused_);
            int timeout =
                ticking ? static_cast<int>(kTurnTick.count()) : static_cast<int>(std::clamp<std::uint32_t>(pingMs_ / 4, 1, 20));
            HandOver();
            ioHolds_.store(false, std::memory_order_relaxed);
            sockLock.unlock();
            for (;;) {
                epoll_event events[2];
                const int n = ::epoll_wait(epFd_, events, 2, timeout);
                for (int i = 0; i < n; ++i)
                    if (events[i].data.u32 == kWatchWake) woken = signaled = true;
                // A poster holding the socket does not read it: the tick waits for it.
                if (ticking && n == 0 && !stop_ && SteadyClock::now() - lastRound < kTurnSkipMax &&
                    !postedByTurns_.load(std::memory_order_relaxed)) {
                    if (sockLock.try_lock()) break;
                    timeout = std::min(2 * timeout, static_cast<int>(kTurnTickMax.count()));
                    continue;
                }
                ioWants_.store(true, std::memory_order_release);
                sockLock.lock();
                ioWants_.store(false, std::memory_order_release);
                break;
            }
            ioHolds_.store(true, std::memory_order_relaxed);
        }
        // Leave politely: the router forgets us at once instead of waiting for the heartbeat.
        wake_.Drain();
        TakeOutgoing();
        FlushBacklog();
        if (linkUp_) {
            WireFrame f;
            f.kind = FrameKind::Bye;
            zmq::message_t m = EncodeFrame(f);
            SendNow(m);
            sock_->set(zmq::sockopt::linger, 200);
        }
        sock_->close();
        sock_.reset();
        linkUp_ = false;
        loggedIn_ = false;
        HandOver();
        FlushIgnoredEvents(SteadyClock::now(), true);
    }

    // ---- dispatch thread ----

    void DispatchLoop()
    {
        pthread_setname_np(pthread_self(), "commserv-disp");
        auto nextTick = SteadyClock::now() + Ms(pingMs_);
        // The batch taken is handed back empty with its room at the next take: items pass between
        // the threads without an allocation (made on one thread, freed on the other) per few dozen.
        std::vector<DispatchItem> batch;
        std::vector<std::uint8_t> records; // the batch's records, handed back the same way
        TimePoint recordsNeeded{};         // when a batch last needed more than kRecordRoom
        std::uint64_t seenVersion = 0;
        CommServCallbackFn cb;
        bool serving = false; // the last batch held a request to this client: more may follow
        while (true) {
            if (serving && cb && !stop_) serving = LeadIdle(seenVersion);
            {
                std::unique_lock lock(dqMu_);
                dispatchWaiting_ = true;
                dqCv_.wait_until(lock, nextTick,
                                 [&] { return stop_ || !dq_.empty() || cbVersion_ != seenVersion; });
                dispatchWaiting_ = false;
                if (stop_) break;
                batch.swap(dq_);
                records.swap(dqRecords_);
                if (cbVersion_ != seenVersion) {
                    seenVersion = cbVersion_;
                    std::lock_guard cbLock(cbMu_);
                    cb = callback_;
                    if (cb) {
                        std::vector<DispatchItem> first;
                        first.reserve(held_.size() + batch.size());
                        for (CommServMsg* m : held_) {
                            DispatchItem item;
                            item.msg = m;
                            item.bytes = MsgBytes(m);
                            item.request = m->replyToken != 0;
                            first.push_back(item);
                        }
                        first.insert(first.end(), batch.begin(), batch.end());
                        batch.swap(first);
                        held_.clear();
                    }
                }
                // The batch's bytes move from the queue to the hand (see WaitingBytes).
                std::size_t bytes = 0;
                for (const auto& item : batch) bytes += ItemBytes(item);
                queuedBytes_.fetch_sub(bytes, std::memory_order_relaxed);
                inHand_.store(bytes, std::memory_order_relaxed);
                inHandStale_.store(false, std::memory_order_relaxed);
            }
            std::size_t n = 0;
            std::uint64_t stale = 0;
            std::size_t taken = 0; // bytes delivered and not yet counted off inHand_
            for (auto& item : batch) {
                taken += ItemBytes(item);
                if ((++n & 255) == 0) {
                    inHand_.fetch_sub(std::exchange(taken, 0), std::memory_order_relaxed);
                    ResumeReading();
                }
                if (stop_) {
                    DeleteMsg(item.msg);
                    continue;
                }
                if (item.link && item.link < staleBelow_.load(std::memory_order_acquire)) {
                    ++stale; // its link is gone: no reply can go back on it
                    DeleteMsg(item.msg);
                    continue;
                }
                if (item.completion) {
                    RunGuarded([&] { item.completion(item.msg, item.context); }, "completion");
                    DeleteMsg(item.msg);
                } else if (!cb) {
                    CommServMsg* m = item.msg;
                    if (!m && !FillFromRecord(m = NewMsg(), records.data() + item.at)) {
                        Log("dropped a message: no memory for its body");
                        DeleteMsg(m);
                        continue;
                    }
                    std::lock_guard lock(dqMu_);
                    if (held_.size() < 100000) {
                        queuedBytes_.fetch_add(MsgBytes(m), std::memory_order_relaxed); // still waiting
                        held_.push_back(m);
                    } else {
                        DeleteMsg(m);
                    }
                } else if (item.msg) {
                    serving |= item.request;
                    Deliver(cb, item.msg);
                    DeleteMsg(item.msg);
                } else if (FillFromRecord(&delivered_, records.data() + item.at)) {
                    serving |= item.request;
                    Deliver(cb, &delivered_);
                } else {
                    Log("dropped a message: no memory for its body");
                }
            }
            inHand_.store(0, std::memory_order_relaxed);
            batch.clear();
            if (stale) Log("dropped " + std::to_string(stale) + " messages of a lost link that the callback had not taken");
            ResumeReading();
            const auto now = SteadyClock::now();
            // The room of both record buffers (this one and the queue's, which trade places) goes
            // back a while after the last burst that needed it: what a backlog held is kept no
            // longer than that, and a backlog that lasts reuses it.
            if (records.size() > kRecordRoom) recordsNeeded = now;
            records.clear();
            if (records.capacity() > kRecordRoom && now - recordsNeeded > kRecordHold)
                std::vector<std::uint8_t>().swap(records);
            if (now >= nextTick) {
                if (cb) RunGuarded([&] { cb(nullptr, nullptr); }, "callback tick");
                nextTick = now + Ms(std::max<std::uint32_t>(pingMs_, 1));
            }
        }
        for (auto& item : batch) DeleteMsg(item.msg);
    }

    // While this client serves requests, the idle dispatch thread waits on the socket itself for
    // the next one (for at most kLeadTime, as a synchronous caller waits for its answer): a
    // request is then read and answered here, without a hand-off from the I/O thread, whose
    // sleep does not watch the socket meanwhile. The callback runs after the socket is handed
    // back, free to send. False when nothing came.
    bool LeadIdle(std::uint64_t seenVersion)
    {
        {
            std::lock_guard lock(dqMu_);
            if (!dq_.empty() || cbVersion_ != seenVersion) return true;
        }
        if (pausedFlag_.load(std::memory_order_acquire)) return false;
        auto sockLock = BorrowSocket(std::chrono::microseconds(0));
        if (!sockLock || paused_) return false;
        SetWatch(false); // already out of it while read by turns
        bool got = false;
        try {
            sock_->set(zmq::sockopt::rcvtimeo, static_cast<int>(kLeadTime.count()));
            zmq::message_t raw;
            got = !stop_ && sock_->recv(raw);
            if (got) TakeFrame(raw);
        } catch (const zmq::error_t&) {
        }
        // A request read alone is answered at once; anything else (a stream's message) is read on
        // with whatever waits behind it, for the callback to take a batch, not one at a time.
        const bool asked = got && !ready_.empty() && ready_.back().request;
        const bool wake = EndLead(got, got && !asked);
        sockLock.unlock();
        if (wake) wake_.Signal();
        return got;
    }

    // The I/O thread waits for the callback to catch up (see Paused): woken once half is taken.
    void ResumeReading()
    {
        if (pausedFlag_.load(std::memory_order_acquire) && WaitingBytes() <= settings_.queueBytes / 2 &&
            !resumeSignaled_.exchange(true))
            wake_.Signal();
    }

    template <class F> void RunGuarded(F&& f, const char* what)
    {
        try {
            f();
        } catch (const std::exception& e) {
            Log(std::string(what) + " threw: " + e.what());
        } catch (...) {
            Log(std::string(what) + " threw");
        }
    }

    void Deliver(const CommServCallbackFn& cb, CommServMsg* msg)
    {
        const std::uint64_t token = msg->replyToken;
        CommServMsg reply;
        if (token) CommServConstructMsg(&reply);
        std::uint32_t rc = COMMSERV_RC_HANDLED;
        bool threw = true;
        RunGuarded(
            [&] {
                rc = cb(msg, token ? &reply : nullptr);
                threw = false;
            },
            "callback");
        if (token && threw) CommServSetReplyError(&reply, "The receiver failed");
        if (token && (threw || rc != COMMSERV_RC_REPLY_LATER)) SendReply(token, &reply);
        if (token) CommServDestructMsg(&reply);
    }

    CommServSettings settings_;
    std::string iniPath_;
    const std::uint32_t id_;
    std::atomic<std::uint32_t> pingMs_;
    std::atomic<bool> closed_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> linkUp_{false};
    std::atomic<bool> loggedIn_{false};
    std::atomic<std::uint64_t> nextCorr_{1};

    zmq::context_t ctx_{1};
    // The socket and what goes with it: the I/O thread's, under sockMu_ (held by the I/O thread
    // except while it sleeps in poll; a calling thread may then send a request directly).
    std::timed_mutex sockMu_;
    std::unique_ptr<zmq::socket_t> sock_;
    int sockFd_ = -1;
    // The I/O thread sleeps in epoll_wait on this set: the wake descriptor, and the socket's
    // notification descriptor except while a calling thread waits on the socket itself.
    int epFd_ = -1;
    // The socket was sent on since it was last read dry: a send may take the notification's edge.
    bool sentSinceRead_ = false;
    // The sleep's set watches the socket (socket's holder).
    bool watching_ = true;
    // Borrowers read the socket by turns (see kTurnGap): the I/O thread's sleep leaves it out and
    // ends every tick. Set by a borrower, ended by the I/O thread (socket's holder).
    bool turns_ = false;
    TimePoint lastLead_{}; // when the last borrower gave the socket back with what it waited for
    TimePoint lastPost_{}; // when a post last asked whether anything came (see PostDirect)
    std::atomic<bool> ioWants_{false}; // the I/O thread has woken and waits for sockMu_
    // A poster borrowed the socket since the I/O thread's last round (see PostDirect): it reads
    // nothing, so the I/O thread's tick waits for the socket instead of skipping.
    std::atomic<bool> postedByTurns_{false};
    // Posters read the socket by turns (set by them, ended with the turns by the I/O thread).
    std::atomic<bool> postStream_{false};
    std::atomic<bool> ioHolds_{false};        // the I/O thread holds the socket (not a borrower)
    std::atomic<bool> postWaitMissed_{false}; // a poster's wait for it ran out (see PostDirect)
    std::deque<zmq::message_t> backlog_;
    WakeFd wake_;
    std::thread io_;
    std::thread dispatch_;

    // I/O thread state (or the socket's holder's).
    std::uint64_t takenBytes_ = 0; // frames taken from the router on this connection
    std::uint64_t toldBytes_ = 0;  // the last count told it
    bool paused_ = false;          // the callback is behind: the socket is not read
    TimePoint pausedSince_{};
    // Links in order (the socket's holder's); received messages of a link below staleBelow_ are
    // dropped by the dispatch thread (see LinkDown).
    std::uint64_t linkNo_ = 1;
    std::atomic<std::uint64_t> staleBelow_{0};
    std::atomic<bool> pausedFlag_{false};
    std::atomic<bool> resumeSignaled_{false};
    std::atomic<std::size_t> queuedBytes_{0}; // handed to the dispatch thread, not yet taken by it
    std::atomic<std::size_t> inHand_{0};      // taken by it, not yet delivered (counted every 256)
    std::atomic<bool> inHandStale_{false};    // what it has in hand came on links lost since
    bool reloginDue_ = false;
    TimePoint reloginAt_{};
    std::uint32_t reloginTries_ = 0;
    std::atomic<std::uint64_t> reloginCorr_{0};
    static constexpr std::uint32_t kReloginTries = 20;
    static constexpr Ms kReloginPause{500};
    TimePoint lastHeard_{};
    bool heard_ = false; // a frame came in this round of ReceiveFrames
    TimePoint lastPingSent_{};
    TimePoint lastHelloSent_{};
    TimePoint downSince_{};
    bool ff17Sent_ = false;
    // Connected events of peers not acted on, counted for one log line a burst (socket's holder).
    struct IgnoredEvents {
        static constexpr Ms kQuiet{2000};
        static constexpr Ms kMax{30000};
        static constexpr std::size_t kNamed = 4; // senders named in the line; more are only said to be there
        std::uint64_t count = 0;
        TimePoint first{};
        TimePoint last{};
        std::vector<std::string> senders;
        bool moreSenders = false;
    } ignored_;
    bool waitingLogin_ = false;
    std::atomic<std::uint64_t> waitingLoginCorr_{0};

    std::mutex outMu_;
    std::vector<OutItem> outQ_;
    std::vector<OutItem> taken_; // I/O thread: the queue last taken, emptied
    // Producers need not wake the I/O thread: it was woken, or is awake and looks at the queue
    // before it sleeps (see QueueWaits).
    bool wakeSignaled_ = false;

    std::mutex pendMu_;
    std::unordered_map<std::uint64_t, std::shared_ptr<Pending>> pending_;

    std::mutex credMu_;
    std::string clientName_;
    std::string loginName_, password_, extra_; // the last good login, for automatic re-login
    bool haveCreds_ = false;
    std::string tryName_, tryPassword_, tryExtra_; // the login in flight

    std::mutex cbMu_;
    CommServCallbackFn callback_;

    std::mutex filterMu_;
    CommServFilterFn filter_;
    std::atomic<std::uint64_t> filterVersion_{0};
    std::uint64_t filterSeen_ = 0;     // the socket's holder's copy, and its version
    CommServFilterFn heldFilter_;

    std::mutex dqMu_;
    std::condition_variable dqCv_;
    std::vector<DispatchItem> dq_;
    std::vector<CommServMsg*> held_; // received before a callback was registered
    static constexpr std::size_t kHandOverBatch = 64;
    std::vector<std::uint8_t> dqRecords_; // the records of dq_'s received messages
    std::vector<DispatchItem> ready_; // made for the dispatch thread, not yet handed over (socket's holder)
    std::vector<std::uint8_t> readyRecords_; // their records (socket's holder)
    CommServMsg judged_;              // a received message as the filter sees it (socket's holder)
    std::size_t readyBytes_ = 0;      // their bytes, not yet in queuedBytes_ (socket's holder)
    CommServMsg delivered_; // the message the callback is given (dispatch thread)
    bool dispatchWaiting_ = false;
    std::uint64_t cbVersion_ = 0;

    std::mutex logMu_;
    std::FILE* logFile_ = nullptr;
    std::function<void(const std::string&)> sink_;
};

namespace {

CommServSettings ReadSettings(const std::string& iniPath, std::uint32_t pingMs)
{
    CommServSettings s;
    s.pingMs = pingMs;
    ProfileFile ini(iniPath);
    auto get = [&](const char16_t* key) { return Trimmed(Utf16ToUtf8(ini.GetString(u"COMMSERV", key))); };
    s.endpoint = get(u"Endpoint");
    if (s.endpoint.empty()) s.endpoint = "tcp://127.0.0.1:5570";
    if (auto v = ParseMs(get(u"SendTimeout"))) s.sendTimeoutMs = *v;
    if (auto v = ParseMs(get(u"LinkTimeout"))) s.linkTimeoutMs = *v;
    if (auto v = ParseMs(get(u"PauseLimit")); v && *v > 0) s.pauseLimitMs = *v;
    s.logFile = get(u"LOGFILE");
    return s;
}

} // namespace

} // namespace vorna::detail

using vorna::detail::CommSession;

CommServSession::CommServSession() = default;

namespace {
// Holds the flag over a session's handle for a copy or a swap of it (a few instructions).
class HandleFlag {
public:
    explicit HandleFlag(std::atomic<bool>& busy) : busy_(busy)
    {
        while (busy_.exchange(true, std::memory_order_acquire))
            while (busy_.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
    ~HandleFlag() { busy_.store(false, std::memory_order_release); }
    HandleFlag(const HandleFlag&) = delete;
    HandleFlag& operator=(const HandleFlag&) = delete;

private:
    std::atomic<bool>& busy_;
};
} // namespace

std::shared_ptr<CommSession> CommServSession::LoadImpl() const
{
    const HandleFlag hold(implBusy_);
    return impl_;
}

// Returns the session it replaces, to be let go outside the flag.
std::shared_ptr<CommSession> CommServSession::SwapImpl(std::shared_ptr<CommSession> next)
{
    {
        const HandleFlag hold(implBusy_);
        impl_.swap(next);
    }
    return next;
}

CommServSession::~CommServSession() { Close(); }

int CommServSession::OpenPath(const char* iniPath)
{
    if (!iniPath || !*iniPath) {
        vorna::detail::SetLastError("No configuration path");
        return 0;
    }
    std::uint32_t ping;
    {
        std::lock_guard lock(mu_);
        ping = pingMs_;
    }
    return Open(vorna::detail::ReadSettings(iniPath, ping), iniPath);
}

int CommServSession::Open(const CommServSettings& settings, const char* iniPath)
{
    std::lock_guard lock(mu_);
    if (LoadImpl()) {
        vorna::detail::SetLastError("The messaging library is already open");
        return 0;
    }
    pingMs_ = settings.pingMs ? settings.pingMs : 1000;
    iniPath_ = iniPath ? iniPath : "";
    try {
        auto impl = std::make_shared<CommSession>(settings, iniPath_, pingMs_);
        impl->Start();
        SwapImpl(impl);
    } catch (const std::exception& e) {
        vorna::detail::SetLastError(std::string("Cannot open the messaging library: ") + e.what());
        return 0;
    }
    return 1;
}

int CommServSession::SetPing(std::uint32_t intervalMs)
{
    if (intervalMs == 0) return 0;
    {
        std::lock_guard lock(mu_);
        pingMs_ = intervalMs;
    }
    if (auto impl = LoadImpl()) impl->SetPing(intervalMs);
    return 1;
}

const char* CommServSession::GetIniPath() const
{
    std::lock_guard lock(mu_);
    return iniPath_.c_str(); // stable until the next open
}

#define COMMSERV_IMPL_OR(fail)                                                                      \
    auto impl = LoadImpl();                                                                         \
    if (!impl) {                                                                                    \
        vorna::detail::SetLastError(vorna::detail::kTextNotOpen);                                   \
        return fail;                                                                                \
    }

int CommServSession::Identify(const char* name, const char* password, const char* extraPassword)
{
    COMMSERV_IMPL_OR(0)
    return impl->Identify(name, password, extraPassword);
}

int CommServSession::RegisterCallback(const char* clientName, CommServCallback callback)
{
    if (!callback) return RegisterCallback(clientName, CommServCallbackFn{});
    return RegisterCallback(clientName, CommServCallbackFn(callback));
}

int CommServSession::RegisterCallback(const char* clientName, CommServCallbackFn callback)
{
    COMMSERV_IMPL_OR(0)
    return impl->RegisterCallback(clientName, std::move(callback));
}

int CommServSession::SendMsg(CommServMsg* request, CommServMsg* reply)
{
    auto impl = LoadImpl();
    if (!impl) {
        vorna::detail::SetLastError(vorna::detail::kTextNotOpen);
        if (reply) CommServSetReplyError(reply, vorna::detail::kTextNotOpen);
        return 0;
    }
    return impl->SendMsg(request, reply);
}

int CommServSession::AsynchSendMsg(CommServMsg* message, CommServCompletion completion, void* context)
{
    COMMSERV_IMPL_OR(0)
    return impl->AsynchSendMsg(message, completion, context);
}

int CommServSession::PostMsg(CommServMsg* message)
{
    COMMSERV_IMPL_OR(0)
    return impl->PostMsg(message);
}

int CommServSession::GroupContainsUser(const char* group, const char* address)
{
    COMMSERV_IMPL_OR(0)
    return impl->GroupContainsUser(group, address);
}

int CommServSession::AsynchGroupContainsUser(const char* group, const char* address, CommServCompletion completion,
                                              void* context)
{
    COMMSERV_IMPL_OR(0)
    return impl->AsynchGroupContainsUser(group, address, completion, context);
}

int CommServSession::SetFilter(CommServFilterFn filter)
{
    COMMSERV_IMPL_OR(0)
    impl->SetFilter(std::move(filter));
    return 1;
}

void CommServSession::Print(const char* text)
{
    const std::string line = Utf16ToUtf8(NarrowToWide(text ? text : ""));
    if (auto impl = LoadImpl()) impl->Log(line);
    else std::fprintf(stderr, "commserv: %s\n", line.c_str());
}

void CommServSession::PrintW(const char16_t* text)
{
    const std::string line = Utf16ToUtf8(text ? std::u16string_view(text) : std::u16string_view());
    if (auto impl = LoadImpl()) impl->Log(line);
    else std::fprintf(stderr, "commserv: %s\n", line.c_str());
}

void CommServSession::Close()
{
    auto impl = SwapImpl(nullptr);
    if (impl) impl->Close();
}

bool CommServSession::IsLinkUp() const
{
    auto impl = LoadImpl();
    return impl && impl->LinkUp();
}

bool CommServSession::IsLoggedIn() const
{
    auto impl = LoadImpl();
    return impl && impl->LoggedIn();
}

void CommServSession::SetLogSink(std::function<void(const std::string&)> sink)
{
    if (auto impl = LoadImpl()) impl->SetSink(std::move(sink));
}

// ---- the default session and the free functions ---------------------------------------------------

CommServSession& CommServDefaultSession()
{
    static CommServSession session;
    return session;
}

int CommServOpenPath(const char* iniPath)
{
    const int r = CommServDefaultSession().OpenPath(iniPath);
    // The program's log goes to the library's log from now on.
    if (r) SetLogSink([](std::u16string_view line) { CommServPrintW(std::u16string(line).c_str()); });
    return r;
}

int CommServSetPing(std::uint32_t ms) { return CommServDefaultSession().SetPing(ms); }
const char* CommServGetIniPath() { return CommServDefaultSession().GetIniPath(); }
int CommServIdentify(const char* name, const char* password, const char* extraPassword)
{
    return CommServDefaultSession().Identify(name, password, extraPassword);
}
int CommServRegisterCallback(const char* clientName, CommServCallback callback)
{
    return CommServDefaultSession().RegisterCallback(clientName, callback);
}
int CommServSendMsg(CommServMsg* request, CommServMsg* reply) { return CommServDefaultSession().SendMsg(request, reply); }
int CommServAsynchSendMsg(CommServMsg* message, CommServCompletion completion, void* context)
{
    return CommServDefaultSession().AsynchSendMsg(message, completion, context);
}
int CommServPostMsg(CommServMsg* message) { return CommServDefaultSession().PostMsg(message); }
int CommServGroupContainsUser(const char* group, const char* address)
{
    return CommServDefaultSession().GroupContainsUser(group, address);
}
int CommServAsynchGroupContainsUser(const char* group, const char* address, CommServCompletion completion, void* context)
{
    return CommServDefaultSession().AsynchGroupContainsUser(group, address, completion, context);
}
int CommServSetFilter(CommServFilterFn filter) { return CommServDefaultSession().SetFilter(std::move(filter)); }
void CommServPrint(const char* text) { CommServDefaultSession().Print(text); }
void CommServPrintW(const char16_t* text) { CommServDefaultSession().PrintW(text); }

void CommServClose()
{
    SetLogSink({});
    CommServDefaultSession().Close();
}

const char* CommServGetLastError() { return vorna::detail::t_lastError.c_str(); }

int CommServReplyMsg(const CommServMsg* request, CommServMsg* reply)
{
    if (!request || request->replyToken == 0) return 0;
    std::shared_ptr<CommSession> session;
    {
        std::lock_guard lock(vorna::detail::g_registryMutex);
        auto it = vorna::detail::g_sessions.find(request->sessionId);
        if (it != vorna::detail::g_sessions.end()) session = it->second.lock();
    }
    if (!session) return 0;
    return session->SendReply(request->replyToken, reply);
}
