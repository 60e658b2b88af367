// The router thread: clients, authentication, routing, reply tokens, services, timers, scripting.
#include "Router.h"

#include "CommServ.h"
#include "CommWire.h"
#include "UserTable.h"

#include "CodePage.h"
#include "LogText.h"
#include "Profile.h"

#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <optional>
#include <mutex>
#include <set>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <zmq.hpp>

#include <linux/tcp.h> // TCP_INFO with the byte counts (glibc's netinet/tcp.h lacks them)
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>

namespace vorna::sim {

using vorna::detail::AddressKey;
using vorna::detail::DecodeFrame;
using vorna::detail::EncodeFrame;
using vorna::detail::FrameKind;
using vorna::detail::kFlagWantsReply;
using vorna::detail::WakeFd;
using vorna::detail::WireFrame;

std::vector<ServiceEntry>& ServiceRegistry()
{
    static std::vector<ServiceEntry> registry;
    return registry;
}

namespace {

using SteadyClock = std::chrono::steady_clock;
using TimePoint = SteadyClock::time_point;
using Ms = std::chrono::milliseconds;

std::string Hex(std::string_view bytes)
{
    return ToHex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// A text from a peer as it may go into the log: printable ASCII kept, anything else (line breaks
// included) escaped, long texts cut with their length, so a peer cannot forge or flood log lines.
std::string Printable(std::string_view text, std::size_t max = 80) { return LogText(text, max, true); }

// The bytes ZeroMQ puts on the wire before a frame of `size` bytes (ZMTP 3: flags, then a one-byte
// or an eight-byte length).
constexpr std::uint64_t WireHead(std::size_t size) { return size < 256 ? 2 : 9; }

// What the kernel counts on a TCP connection: bytes the peer acknowledged of what was sent to it,
// and bytes received from it. False when the descriptor is no TCP connection (or an old kernel).
bool TcpCounts(int fd, std::uint64_t& acked, std::uint64_t& received)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    if (fd < 0 || ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return false;
    if (length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received) return false;
    acked = info.tcpi_bytes_acked;
    received = info.tcpi_bytes_received;
    return true;
}

// Whether two byte strings are the same: inline, as a routing id or an address is a few bytes
// and each forwarded message compares three (a call to memcmp costs more than the comparison).
[[gnu::always_inline]] inline bool SameBytes(std::string_view a, std::string_view b)
{
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    if (n >= 8 && n <= 16) {
        std::uint64_t x0, x1, y0, y1;
        std::memcpy(&x0, p, 8);
        std::memcpy(&y0, q, 8);
        std::memcpy(&x1, p + n - 8, 8);
        std::memcpy(&y1, q + n - 8, 8);
        return ((x0 ^ y0) | (x1 ^ y1)) == 0;
    }
    if (n >= 4 && n < 8) {
        std::uint32_t x0, x1, y0, y1;
        std::memcpy(&x0, p, 4);
        std::memcpy(&y0, q, 4);
        std::memcpy(&x1, p + n - 4, 4);
        std::memcpy(&y1, q + n - 4, 4);
        return ((x0 ^ y0) | (x1 ^ y1)) == 0;
    }
    if (n < 4) {
        for (std::size_t i = 0; i < n; ++i)
            if (p[i] != q[i]) return false;
        return true;
    }
    return std::memcmp(p, q, n) == 0;
}

std::vector<std::uint8_t> TextsBody(const std::vector<std::string>& texts)
{
    std::vector<std::uint8_t> body;
    for (const auto& t : texts) {
        body.insert(body.end(), t.begin(), t.end());
        body.push_back(0);
    }
    return body;
}

} // namespace

class SimRouter::Impl final : public ServiceHost {
public:
    explicit Impl(SimConfig config) : config_(std::move(config)) {}

    ~Impl() override { Stop(); }

    // ---- life cycle ----

    bool Start()
    {
        if (thread_.joinable()) return true;
        if (!LoadData()) return false;
        try {
            // Connections are shared between two I/O threads: a flood over many connections
            // (a hundred guessing names) loads each half as much, so a good client's frames wait
            // behind fewer of the flood's, and both threads work at once on a machine with cores.
            ctx_ = std::make_unique<zmq::context_t>(kIoThreads);
            sock_ = std::make_unique<zmq::socket_t>(*ctx_, zmq::socket_type::router);
            sock_->set(zmq::sockopt::linger, 0);
            sock_->set(zmq::sockopt::router_mandatory, 1);
            // ZeroMQ's queue to a peer takes ten thousand messages, so a burst of small posts
            // flows on without waiting in the backlog (with a thousand, every burst's tail did);
            // its bytes are bounded by the peer's share of the cap (PipeHasRoom), and what a
            // slow receiver has not read yet waits in the router's queue of that client,
            // counted in bytes (SendFrame).
            sock_->set(zmq::sockopt::sndhwm, kPipeMessages);
            // What a peer sends waits in its pipe until this thread reads it, counted by ZeroMQ in
            // messages (a thousand, so a client posting in bulk keeps its rate: with 64, ZeroMQ
            // stopped and restarted reading its connection all the time) and here in bytes: a
            // peer whose frames waiting pass SimConfig::inboundBytes is cut (CheckInbound), so a
            // thousand 1 MB requests are no gigabyte when this thread falls behind.
            sock_->set(zmq::sockopt::rcvhwm, kInboundMessages);
            // A frame up to twice the largest the wire form allows comes through, to be refused
            // here with a log line and an answer (OnTooBig); a larger one ZeroMQ drops itself,
            // closing the connection without a word to anyone.
            sock_->set(zmq::sockopt::maxmsgsize, static_cast<std::int64_t>(2 * kMaxFrame));
            sock_->bind(bound_.empty() ? config_.endpoint : bound_);
            bound_ = sock_->get(zmq::sockopt::last_endpoint);
            const std::string monitorAddress = "inproc://sim-router-monitor";
            if (zmq_socket_monitor(sock_->handle(), monitorAddress.c_str(),
                                   ZMQ_EVENT_ACCEPTED | ZMQ_EVENT_DISCONNECTED | ZMQ_EVENT_CLOSED) != 0)
                throw zmq::error_t();
            monitor_ = std::make_unique<zmq::socket_t>(*ctx_, zmq::socket_type::pair);
            monitor_->set(zmq::sockopt::linger, 0);
            monitor_->connect(monitorAddress);
        } catch (const zmq::error_t& e) {
            SetError(std::string("cannot listen on ") + (bound_.empty() ? config_.endpoint : bound_) + ": " + e.what());
            monitor_.reset();
            sock_.reset();
            ctx_.reset();
            return false;
        }
        stop_ = false;
        std::lock_guard svcLock(svcMu_);
        services_.clear();
        serviceByKey_.clear();
        ++routeGen_;
        for (const auto& entry : ServiceRegistry()) {
            std::unique_ptr<Service> s;
            try {
                s = entry.make();
            } catch (const std::exception& e) {
                Log(std::string("service ") + entry.name + " failed to construct: " + e.what());
                continue;
            }
            for (const auto& a : s->Addresses()) serviceByKey_[AddressKey(a)] = s.get();
            services_.push_back(std::move(s));
        }
        for (auto& s : services_) Guard("start", [&] { s->Start(*this); });
        routerThreadId_ = std::thread::id{};
        hashStop_ = false;
        hasher_ = std::thread([this] { HashLoop(); });
        thread_ = std::thread([this] { Loop(); });
        Log("listening on " + bound_);
        return true;
    }

    void Stop()
    {
        if (!thread_.joinable()) return;
        // The password thread first: the results it posts still run on the router thread.
        {
            std::lock_guard lock(hashMu_);
            hashStop_ = true;
            hashJobs_.clear();
        }
        hashCv_.notify_all();
        if (hasher_.joinable()) hasher_.join();
        stop_ = true;
        wake_.Signal();
        thread_.join();
        for (auto& s : services_) Guard("stop", [&] { s->Stop(*this); });
        {
            std::lock_guard lock(svcMu_);
            serviceByKey_.clear();
            services_.clear();
        }
        clients_.clear();
        byAddress_.clear();
        ++routeGen_;
        tokens_.clear();
        deadlines_.clear();
        backlogged_.clear();
        overflowed_.clear();
        connections_.clear();
        unauthenticated_.clear();
        sweepFds_.clear();
        sweepPos_ = 0;
        watched_.clear();
        inboundTotal_ = 0;
        groupQuestions_.clear();
        ridOfFd_.clear();
        closeLater_.clear();
        probes_.clear();
        refusals_.clear();
        userThrottle_.clear();
        timers_.clear();
        timerQueue_.clear();
        trimAt_.clear();
        heldFds_.clear();
        lastFd_ = -1;
        zmq_socket_monitor(sock_->handle(), nullptr, 0);
        monitor_->close();
        monitor_.reset();
        sock_->close();
        sock_.reset();
        ctx_.reset(); // waits until the listener is closed, so Start can bind the port again
        Log("stopped");
    }

    bool Running() const { return thread_.joinable(); }
    std::string Endpoint() const { return bound_; }
    std::string LastError() const
    {
        std::lock_guard lock(errMu_);
        return lastError_;
    }

    // ---- scripting ----

    void SetReplyRule(const std::string& address, ReplyRule rule)
    {
        std::lock_guard lock(ruleMu_);
        rules_[AddressKey(address)] = std::move(rule);
    }

    void ClearReplyRules()
    {
        std::lock_guard lock(ruleMu_);
        rules_.clear();
    }

    // Runs fn on the router thread and waits (directly when already there).
    void Run(const std::function<void(ServiceHost&)>& fn)
    {
        if (std::this_thread::get_id() == routerThreadId_ || !thread_.joinable()) {
            fn(*this);
            return;
        }
        std::promise<void> done;
        auto fut = done.get_future();
        Submit([&] {
            fn(*this);
            done.set_value();
        });
        fut.wait();
    }

    bool CutClient(const std::string& address)
    {
        bool found = false;
        Run([&](ServiceHost&) {
            auto it = byAddress_.find(AddressKey(address));
            if (it == byAddress_.end()) return;
            found = true;
            const std::string rid = it->second;
            Cut(rid, "cut by the simulator");
        });
        return found;
    }

    std::uint64_t Held(const std::string& address)
    {
        std::uint64_t held = 0;
        Run([&](ServiceHost&) {
            for (const auto& [rid, c] : clients_)
                if (address.empty() || (c.authed && AddressKey(c.address) == AddressKey(address)))
                    held += c.backlogBytes + InPipe(c);
        });
        return held;
    }

    std::uint64_t CountGroupQuestions(const std::string& address)
    {
        std::uint64_t n = 0;
        Run([&](ServiceHost&) {
            for (const auto& [key, count] : groupQuestions_)
                if (address.empty() || key == AddressKey(address)) n += count;
        });
        return n;
    }

    std::vector<std::string> ClientList()
    {
        std::vector<std::string> out;
        Run([&](ServiceHost& h) { out = h.Clients(); });
        return out;
    }

    SimOut RequestAndWait(const std::string& from, const std::string& to, SimOut message, std::uint32_t timeoutMs)
    {
        auto result = std::make_shared<std::promise<SimOut>>();
        auto fut = result->get_future();
        bool sent = false;
        Run([&](ServiceHost& h) {
            sent = h.Request(from, to, std::move(message), [result](const SimOut& r) { result->set_value(r); },
                             timeoutMs);
        });
        if (!sent) {
            SimOut r;
            r.error = "Address not found: " + to;
            return r;
        }
        return fut.get();
    }

    Service* FindService(const std::string& address)
    {
        std::lock_guard lock(svcMu_);
        auto it = serviceByKey_.find(AddressKey(address));
        return it == serviceByKey_.end() ? nullptr : it->second;
    }

    // ---- ServiceHost ----

    void Reply(const SimMessage& request, SimOut reply) override
    {
        DeliverReply(request.replyToken, std::move(reply), CanonicalServiceAddress(request.to), "");
    }

    bool Post(const std::string& from, const std::string& to, SimOut m) override
    {
        const std::string key = AddressKey(to);
        if (auto it = byAddress_.find(key); it != byAddress_.end()) {
            SendFrame(it->second, MsgFrame(from, m, 0, 0));
            return true;
        }
        if (Service* s = ServiceAt(to)) {
            SimMessage msg{from, to, m.msgClass, m.header, m.type, std::move(m.body), 0};
            // Deferred, so a service posting to itself or another service never recurses.
            Submit([this, s, msg = std::move(msg)] { Guard("message", [&] { s->OnMessage(*this, msg); }); });
            return true;
        }
        return false;
    }

    bool Request(const std::string& from, const std::string& to, SimOut m, std::function<void(const SimOut&)> done,
                 std::uint32_t timeoutMs) override
    {
        auto it = byAddress_.find(AddressKey(to));
        if (it == byAddress_.end()) return false;
        Waiting w;
        w.done = std::move(done);
        w.receiverKey = it->first;
        w.receiverRid = it->second;
        w.deadline = SteadyClock::now() + Ms(timeoutMs);
        const std::uint64_t token = AddToken(std::move(w));
        SendFrame(it->second, MsgFrame(from, m, kFlagWantsReply, token));
        return true;
    }

    std::uint64_t StartTimer(std::uint32_t delayMs, std::function<void()> fn, bool repeat) override
    {
        const std::uint64_t id = nextTimer_++;
        timers_[id] = Timer{std::move(fn), repeat ? delayMs : 0};
        timerQueue_.emplace(SteadyClock::now() + Ms(delayMs), id);
        return id;
    }

    void StopTimer(std::uint64_t id) override { timers_.erase(id); }

    void Defer(std::function<void()> fn) override { Submit(std::move(fn)); }

    std::vector<std::string> Clients() const override
    {
        std::vector<std::string> out;
        for (const auto& [rid, c] : clients_)
            if (c.authed) out.push_back(c.address);
        return out;
    }

    bool HasRoom(const std::string& address) const override
    {
        const auto a = byAddress_.find(AddressKey(address));
        if (a == byAddress_.end()) return true; // a service, or gone: no queue to wait for
        const auto c = clients_.find(a->second);
        if (c == clients_.end()) return true;
        if (c->second.overflowed) return false;
        // Well under the cap, so a paced sender never brings a reading client near its cut.
        return c->second.backlogBytes < std::min(kRoomWindow, config_.queueBytes / 4);
    }

    const std::string& DataDir() const override { return config_.dataDir; }

    void Log(const std::string& line) override
    {
        std::lock_guard lock(logMu_);
        if (config_.logToStderr) std::fprintf(stderr, "vorna-sim: %s\n", line.c_str());
        if (config_.logSink) config_.logSink(line);
    }

    void Receive(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& frames)
    {
        Run([&](ServiceHost&) {
            frameTime_ = SteadyClock::now();
            frameFd_ = -1;
            for (const auto& [peer, bytes] : frames) {
                zmq::message_t frame(bytes.data(), bytes.size());
                OnFrame(peer, frame, static_cast<std::uint8_t*>(frame.data()), frame.size());
            }
        });
    }

private:
    // Failed logins of one source (a connection or a user name) and the delay they earned.
    struct Throttle {
        std::uint32_t failures = 0;
        TimePoint notBefore{};   // no attempt is checked before this
        TimePoint lastFailure{};
        std::uint64_t refused = 0; // attempts refused while throttled, told once it ends
        bool told = false;         // the one log line of this throttled source is written
    };

    struct Client {
        std::string rid;
        std::string label;
        std::uint32_t heartbeatMs = 1000;
        TimePoint lastHeard;
        bool authed = false;
        std::string address;
        // Login: one password check at a time; a result for an older attempt is ignored.
        bool loginPending = false;
        std::uint64_t loginSeq = 0;
        Throttle throttle;
        // Reply tokens this client waits for, and the ones it is to answer.
        std::unordered_set<std::uint64_t> asked;
        std::unordered_set<std::uint64_t> owed;
        // Frames the library's queue had no room for, in order; their bytes are capped.
        std::deque<zmq::message_t> backlog;
        std::size_t backlogBytes = 0;
        bool overflowed = false; // cut for its queue: nothing more is queued for it
        // Bytes put into its pipe, and what it has taken (its READ, never more than its side of
        // the connection acknowledged, see OnRead): the difference still waits in ZeroMQ's queue
        // or on the way, and counts against the cap with the backlog. wireSent adds what ZeroMQ
        // puts before each frame on the wire, to compare with the kernel's count.
        std::uint64_t pipeSent = 0;
        std::uint64_t pipeRead = 0;
        std::uint64_t wireSent = 0;
        TimePoint stuckSince{}; // when its backlog last moved (or began)
        // Answers left to refused login attempts (LoginAnswerAllowed), and when they were counted.
        double loginAnswers = kLoginAnswerBurst;
        TimePoint loginAnswersAt{};
        // The connection, to close it when the client is dropped for not logging in.
        int fd = -1;
        std::string peer;
    };

    // A job for the password thread; the texts are wiped once checked.
    struct LoginJob {
        std::string rid;
        std::uint64_t seq = 0;
        std::uint64_t id = 0;
        std::string name;
        std::string password;
        std::string extra;
        std::uint32_t failures = 0; // of its connection when it asked
    };

    // Refusals of one kind, from any peer: the first is logged, the rest counted with the peers
    // they came from and summarised once a second, one line a kind however many peers send them.
    enum class Refusal {
        Malformed,
        Empty,
        MultiPart,
        UnknownKind,
        NotLoggedIn,
        NoRequest,
        NoAddress,
        TooMany,
        Login,
        MalformedLogin,
        Busy,
        LoginFlood,
        ForgedRead,
        InboundFull,
        TooBig,
        WrongLogin,
        Throttled
    };
    struct RefusalCount {
        std::string what; // the line logged
        std::uint64_t more = 0;
        std::unordered_set<std::string> peers; // of those counted in `more`, at most kMaxRefusalPeers
    };

    // A request waiting for its reply: from a client (rid, corr) or from the router side (done).
    struct Waiting {
        std::string requesterRid;
        std::uint64_t corr = 0;
        std::function<void(const SimOut&)> done;
        std::string receiverKey;
        std::string receiverRid; // empty when a service answers
        TimePoint deadline;
    };

    struct Timer {
        std::function<void()> fn;
        std::uint32_t period = 0;
    };

    template <class F> void Guard(const char* what, F&& f)
    {
        try {
            f();
        } catch (const std::exception& e) {
            Log(std::string("a service failed in ") + what + ": " + e.what());
        } catch (...) {
            Log(std::string("a service failed in ") + what);
        }
    }

    void SetError(const std::string& text)
    {
        {
            std::lock_guard lock(errMu_);
            lastError_ = text;
        }
        Log(text);
    }

    bool LoadData()
    {
        users_ = UserTable();
        extraPassword_.reset();
        versionText_ = "msgcurver=60 msgprevver=60";
        heartbeatMisses_ = 3;
        if (config_.dataDir.empty()) {
            SetError("no data folder");
            return false;
        }
        std::vector<std::string> errors;
        if (!users_.Load(config_.dataDir + "/users.txt", &errors)) {
            SetError("cannot read " + config_.dataDir + "/users.txt");
            return false;
        }
        for (const auto& e : errors) Log(LogText(e, 400));
        ProfileFile ini(config_.dataDir + "/router.ini");
        const std::string extra = Utf16ToUtf8(ini.GetString(u"Router", u"ExtraPassword"));
        PasswordHash h;
        if (PasswordHash::Parse(extra, h)) extraPassword_ = h;
        else Log("router.ini has no valid ExtraPassword: every login is refused");
        const std::string version = Utf16ToUtf8(ini.GetString(u"Router", u"Version"));
        if (!version.empty()) versionText_ = version;
        heartbeatMisses_ = static_cast<std::uint32_t>(std::clamp(ini.GetInt(u"Router", u"HeartbeatMisses", 3), 1, 100));
        return true;
    }

    // ---- frames ----

    static zmq::message_t Simple(FrameKind kind, std::uint64_t id, std::string_view text = {}, std::uint32_t aux = 0)
    {
        WireFrame f;
        f.kind = kind;
        f.id = id;
        f.text = text;
        f.aux = aux;
        return EncodeFrame(f);
    }

    static zmq::message_t MsgFrame(const std::string& from, const SimOut& m, std::uint16_t flags, std::uint64_t token)
    {
        WireFrame f;
        f.kind = FrameKind::Msg;
        f.msgClass = m.msgClass;
        f.header = m.header;
        f.type = m.type;
        f.flags = flags;
        f.id = token;
        f.address = from;
        f.body = m.body.data();
        f.bodyLength = static_cast<std::uint32_t>(m.body.size());
        return EncodeFrame(f);
    }

    static zmq::message_t EventFrame(std::uint16_t type, const std::vector<std::string>& texts)
    {
        SimOut m;
        m.msgClass = COMMSERV_CLASS_SYSTEM;
        m.type = type;
        m.body = TextsBody(texts);
        return MsgFrame("", m, 0, 0);
    }

    enum class Sent { Yes, Full, Gone };

    Sent TrySend(const std::string& rid, zmq::message_t& frame, Client* c = nullptr)
    {
        return TrySend(rid, frame, frame.size(), c);
    }

    // The routing id goes from its bytes (zmq_send makes its message; no wrapper to make and
    // close), the frame by ZeroMQ's own call: the same sends and errors as the wrappers', fewer
    // calls into the library per message.
    [[gnu::always_inline]] Sent TrySend(const std::string& rid, zmq::message_t& frame, std::size_t size, Client* c)
    {
        sentSinceRead_ = true;
        void* const s = sock_->handle();
        if (zmq_send(s, rid.data(), rid.size(), ZMQ_SNDMORE | ZMQ_DONTWAIT) < 0 ||
            // The routing id went in, so the pipe had room: the frame follows it.
            zmq_msg_send(frame.handle(), s, ZMQ_DONTWAIT) < 0) {
            const int error = zmq_errno();
            if (error == EAGAIN) return Sent::Full;
            if (error == EHOSTUNREACH) unreachable_.push_back(rid);
            else Log(std::string("send failed: ") + zmq_strerror(error));
            return Sent::Gone;
        }
        if (c) {
            c->pipeSent += size;
            c->wireSent += size + WireHead(size);
        }
        return Sent::Yes;
    }

    // Bytes sent to a client that it has not said it took.
    static std::uint64_t InPipe(const Client& c) { return c.pipeSent - c.pipeRead; }

    // ZeroMQ bounds its queue by messages only (a thousand 1 MB replies are a gigabyte): a frame
    // goes into a client's pipe while what it has not taken stays under the pipe's share of the
    // cap, or into an empty one whatever its size.
    bool PipeHasRoom(const Client& c, std::size_t size) const
    {
        const std::uint64_t inPipe = InPipe(c);
        return inPipe == 0 || inPipe + size <= PipeBudget();
    }

    std::uint64_t PipeBudget() const { return std::min<std::uint64_t>(kPipeBudget, config_.queueBytes / 2); }

    // To a client, in order: what its pipe has no room for waits in its backlog, and a client
    // whose backlog and pipe together pass the byte cap is cut (after this round, see Loop)
    // instead of losing messages unnoticed. Frames to peers that are not clients are dropped
    // when there is no room.
    void SendFrame(const std::string& rid, zmq::message_t&& frame)
    {
        auto it = clients_.find(rid);
        SendFrame(rid, it == clients_.end() ? nullptr : &it->second, std::move(frame));
    }

    // The same, the client's entry (null: not a client) found already.
    void SendFrame(const std::string& rid, Client* c, zmq::message_t&& frame)
    {
        SendFrame(rid, c, std::move(frame), frame.size());
    }

    // The same, the frame's size known (each of ZeroMQ's accessors is a call into the library).
    [[gnu::always_inline]] void SendFrame(const std::string& rid, Client* c, zmq::message_t&& frame, std::size_t size)
    {
        if (c && c->overflowed) return;
        if (!c || (c->backlog.empty() && PipeHasRoom(*c, size))) {
            if (TrySend(rid, frame, size, c) != Sent::Full) return;
            if (!c) {
                ++dropped_;
                return;
            }
        }
        c->backlogBytes += size + kFrameOverhead;
        c->backlog.push_back(std::move(frame));
        if (c->backlog.size() == 1) {
            backlogged_.insert(rid);
            c->stuckSince = SteadyClock::now();
        }
        if (c->backlogBytes + InPipe(*c) > config_.queueBytes)
            Overflow(*c, "it does not read and its queue passed " + std::to_string(config_.queueBytes) + " bytes (" +
                             std::to_string(c->backlog.size()) + " messages waiting, " + std::to_string(InPipe(*c)) +
                             " bytes not taken)");
    }

    // The client is cut after this round (see Loop); what waited for it is dropped now.
    void Overflow(Client& c, const std::string& why)
    {
        c.overflowed = true;
        overflowed_.push_back(c.rid);
        Log(ClientName(c.rid) + " cut: " + why);
        std::deque<zmq::message_t>().swap(c.backlog);
        c.backlogBytes = 0;
        backlogged_.erase(c.rid);
    }

    // Moves waiting frames into the pipes that have room again.
    void FlushBacklogs()
    {
        for (auto r = backlogged_.begin(); r != backlogged_.end();) {
            auto it = clients_.find(*r);
            if (it == clients_.end() || it->second.backlog.empty()) {
                r = backlogged_.erase(r);
                continue;
            }
            Client& c = it->second;
            bool gone = false;
            bool moved = false;
            while (!c.backlog.empty()) {
                const std::size_t size = c.backlog.front().size();
                if (!PipeHasRoom(c, size)) break;
                const Sent sent = TrySend(c.rid, c.backlog.front(), size, &c);
                if (sent == Sent::Full) break;
                moved = true;
                c.backlogBytes -= size + kFrameOverhead;
                c.backlog.pop_front();
                if (sent == Sent::Gone) {
                    gone = true;
                    break;
                }
            }
            if (moved) c.stuckSince = SteadyClock::now();
            if (gone) {
                std::deque<zmq::message_t>().swap(c.backlog);
                c.backlogBytes = 0;
            }
            r = c.backlog.empty() ? backlogged_.erase(r) : std::next(r);
        }
    }

    // Logs the first refusal of a kind; later ones, from any peer, are counted and summarised. The
    // line may be given as a function that makes it: made only when it is logged.
    template <class Line, class = std::enable_if_t<std::is_invocable_r_v<std::string, Line>>>
    void Refuse(const std::string& rid, Refusal kind, const Line& line)
    {
        if (auto it = refusals_.find(static_cast<int>(kind)); it != refusals_.end()) {
            Count(it->second, rid);
            return;
        }
        Refuse(rid, kind, line());
    }

    void Refuse(const std::string& rid, Refusal kind, const std::string& line)
    {
        auto it = refusals_.find(static_cast<int>(kind));
        if (it != refusals_.end()) {
            Count(it->second, rid);
            return;
        }
        refusals_.emplace(static_cast<int>(kind), RefusalCount{line, 0, {}});
        Log(line);
    }

    static void Count(RefusalCount& r, const std::string& rid)
    {
        ++r.more;
        if (r.peers.size() < kMaxRefusalPeers) r.peers.insert(rid);
    }

    void SummariseRefusals()
    {
        for (auto it = refusals_.begin(); it != refusals_.end();) {
            RefusalCount& r = it->second;
            if (!r.more) {
                it = refusals_.erase(it);
                continue;
            }
            const std::size_t peers = r.peers.size();
            Log(std::to_string(r.more) + " more like \"" + r.what + "\" from " +
                (peers >= kMaxRefusalPeers ? "at least " : "") + std::to_string(peers) + (peers == 1 ? " peer" : " peers"));
            r.more = 0;
            std::unordered_set<std::string>().swap(r.peers);
            ++it;
        }
    }

    std::string ClientName(const std::string& rid) const
    {
        auto it = clients_.find(rid);
        if (it == clients_.end()) return "peer " + Hex(rid);
        if (it->second.authed) return it->second.address;
        return "client " + Printable(it->second.label) + " (" + Hex(rid) + ")";
    }

    Service* ServiceAt(const std::string& address) const { return ServiceByKey(AddressKey(address)); }

    Service* ServiceByKey(const std::string& key) const
    {
        auto it = serviceByKey_.find(key);
        return it == serviceByKey_.end() ? nullptr : it->second;
    }

    std::string CanonicalServiceAddress(const std::string& address) const
    {
        Service* s = ServiceAt(address);
        if (!s) return address;
        for (const auto& a : s->Addresses())
            if (AddressKey(a) == AddressKey(address)) return a;
        return address;
    }

    // ---- the loop ----

    void Submit(std::function<void()> task)
    {
        {
            std::lock_guard lock(taskMu_);
            tasks_.push_back(std::move(task));
        }
        wake_.Signal();
    }

    // The loop sleeps in one poll() over the socket's notification descriptor and the wake
    // descriptor, with the time to the next timer at microsecond precision: zmq::poll takes whole
    // milliseconds (a timer due in under 1 ms made it spin) and polls every descriptor twice.
    void Loop()
    {
        routerThreadId_ = std::this_thread::get_id();
        pthread_setname_np(pthread_self(), "sim-router");
        const int zmqFd = sock_->get(zmq::sockopt::fd);
        const int monitorFd = monitor_->get(zmq::sockopt::fd);
        bool woken = true;
        bool monitorDue = true;
        while (!stop_) {
            if (woken) RunTasks();
            woken = false;
            try {
                // Read dry when its descriptor told of a change (nothing else takes its signal:
                // the monitor is read only here), or at the housekeeping pace while the loop does
                // not sleep. An empty read costs two system calls, which every round paid.
                if (monitorDue) {
                    monitorDue = false;
                    lastMonitorRead_ = SteadyClock::now();
                    ReadMonitor();
                }
            } catch (const zmq::error_t& e) {
                if (e.num() == ETERM) break;
            }
            bool drained = false;
            try {
                drained = ReceiveFrames() < kFramesPerRound;
            } catch (const zmq::error_t& e) {
                if (e.num() == ETERM) break;
            }
            RunTimers();
            RunProbes();
            Housekeeping();
            FlushBacklogs();
            // A removal tells others of it, and a send that finds its peer gone adds to the list:
            // each round takes the list as it stands, until nothing is added.
            while (!unreachable_.empty()) {
                const std::vector<std::string> gone = std::exchange(unreachable_, {});
                for (const auto& rid : gone) RemoveClient(rid, "unreachable");
            }
            CutOverflowed();
            // The notification descriptor only tells of a change since the socket was last read
            // dry: when it was sent on since, or not read dry, ask the socket itself before
            // sleeping, so no message waits behind a missed edge.
            try {
                if ((!drained || sentSinceRead_) && (sock_->get(zmq::sockopt::events) & ZMQ_POLLIN)) {
                    woken = true; // no sleep this round: look at the tasks all the same
                    monitorDue = SteadyClock::now() - lastMonitorRead_ > Ms(10);
                    continue;
                }
                sentSinceRead_ = false;
            } catch (const zmq::error_t& e) {
                if (e.num() == ETERM) break;
            }
            // No spinning for the next message: it costs the machine more than the wake-up saves.
            pollfd fds[3] = {{zmqFd, POLLIN, 0}, {wake_.Fd(), POLLIN, 0}, {monitorFd, POLLIN, 0}};
            const bool any = ::ppoll(fds, 3, &SleepTime(), nullptr) > 0;
            woken = any && (fds[1].revents & POLLIN);
            monitorDue = any && (fds[2].revents & POLLIN);
        }
        // Tasks submitted while stopping still run, so no waiter hangs.
        RunTasks();
    }

    // Whether ZeroMQ still has a pipe to the client: a frame it ignores (PONG) is sent straight
    // into it; one whose connection closed is unreachable and dropped now. The socket's commands
    // are taken first, so a pipe that ended is known to be gone. The id is a copy: a caller's may
    // live in a map entry that the removal erases.
    bool StillThere(std::string rid)
    {
        if (!clients_.count(rid)) return false;
        try {
            (void)sock_->get(zmq::sockopt::events);
        } catch (const zmq::error_t&) {
        }
        zmq::message_t probe = Simple(FrameKind::Pong, 0);
        // Counted as sent: a client still there takes it and counts it in its READ.
        if (TrySend(rid, probe, &clients_.find(rid)->second) != Sent::Gone) return true;
        RemoveClient(rid, "connection closed");
        return false;
    }

    void RunProbes()
    {
        const auto now = SteadyClock::now();
        while (!probes_.empty() && probes_.begin()->first <= now) {
            const std::string rid = probes_.begin()->second;
            probes_.erase(probes_.begin());
            (void)StillThere(rid);
        }
    }

    // Tells a client it is cut (straight into its pipe: its backlog goes with it) and drops it.
    void Cut(const std::string& rid, const std::string& reason)
    {
        zmq::message_t frame = Simple(FrameKind::Cut, 0, reason);
        (void)TrySend(rid, frame);
        RemoveClient(rid, reason);
    }

    // Clients whose queue passed the cap: told when their pipe has room (they also hear of it as
    // an unknown client at their next heartbeat), and gone for everyone else.
    void CutOverflowed()
    {
        std::vector<std::string> cut;
        cut.swap(overflowed_);
        for (const auto& rid : cut) {
            auto it = clients_.find(rid);
            if (it == clients_.end()) continue;
            CloseLater(it->second);
            Cut(rid, "queue full");
        }
    }

    // ---- connections that have not logged in ----

    static std::string PeerName(int fd)
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (fd < 0 || ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
        return std::string(reinterpret_cast<const char*>(&address), length);
    }

    // Closes a peer's TCP connection (ZeroMQ then drops its pipe and what it holds): only while
    // the descriptor still leads to the same peer, as ZeroMQ reuses descriptors.
    static void CloseConnection(int fd, const std::string& peer)
    {
        if (fd < 0 || peer.empty() || PeerName(fd) != peer) return;
        ::shutdown(fd, SHUT_RDWR);
    }

    // Every TCP connection is known from the socket's monitor (accepted, gone) by its descriptor:
    // one that has not logged in has a deadline, and when too many wait, the oldest goes. A
    // connection that never sends a frame is no client, and is closed all the same.
    struct Connection {
        TimePoint since;       // accepted, or logged out again
        std::string peer;      // getpeername's bytes: the descriptor still leads to it
        std::uint64_t seq = 0; // its place among those without a login (0: logged in)
        // Bytes of its frames (with ZeroMQ's heads) this thread has read, and their count when
        // what waits behind them was last looked at (see CheckInbound).
        std::uint64_t consumed = 0;
        std::uint64_t checkedAt = 0;
        std::uint64_t waiting = 0; // bytes waiting to be read at the last look, in inboundTotal_
        bool closing = false; // cut for what it sent: closed in a moment (CheckInbound)
    };

    void OnAccepted(int fd)
    {
        Connection& k = connections_[fd];
        if (k.seq) unauthenticated_.erase(k.seq);
        const std::string peer = PeerName(fd);
        // Frames read before the event was: counted already (see Consumed).
        const std::uint64_t consumed = k.peer == peer ? k.consumed : 0;
        SetWaiting(k, 0);
        k = Connection{SteadyClock::now(), peer, 0, consumed, consumed, 0, false};
        AwaitLogin(fd, k);
    }

    // ---- what peers send: ZeroMQ queues up to kInboundMessages of each, whatever their size ----

    // Bytes of a peer's frames this thread has read.
    // The last connection found is kept: frames come in runs from a peer (OnConnectionGone
    // forgets it; entries of the map do not move when it grows).
    [[gnu::always_inline]] void Consumed(int fd, std::uint64_t bytes)
    {
        if (fd < 0) return;
        if (fd != lastFd_) {
            auto it = connections_.find(fd);
            if (it == connections_.end()) { // read before its connection's event: counted all the same
                it = connections_.try_emplace(fd).first;
                it->second.since = SteadyClock::now();
                it->second.peer = PeerName(fd);
            }
            lastFd_ = fd;
            lastConnection_ = &it->second;
        }
        Connection& k = *lastConnection_;
        k.consumed += bytes;
        if (k.consumed - k.checkedAt >= kInboundCheckBytes) CheckInbound(fd); // before its frame is handled
    }

    // What the kernel received on a connection beyond what this thread has read waits in
    // ZeroMQ's queue (or the kernel's): past SimConfig::inboundBytes (loginInboundBytes for a
    // connection that has not logged in) the peer is cut and its connection closed, and past
    // totalInboundBytes of all connections the ones holding most are, so a peer's big frames never
    // pile up while this thread falls behind, nor many peers' endless messages. Looked at every so
    // many bytes read, at the housekeeping pace for connections that had bytes waiting, and in
    // turn for all (a message of many parts is held whole before it is read at all).
    void CheckInbound(int fd)
    {
        auto it = connections_.find(fd);
        if (it == connections_.end()) return;
        Connection& k = it->second;
        k.checkedAt = k.consumed;
        std::uint64_t acked = 0, received = 0;
        if (k.closing || !TcpCounts(fd, acked, received)) return;
        const std::uint64_t read = k.consumed + kHandshakeBytes;
        const std::uint64_t waiting = received > read ? received - read : 0;
        SetWaiting(k, waiting);
        if (waiting > 0) watched_.insert(fd);
        else watched_.erase(fd);
        const std::size_t bound = k.seq ? config_.loginInboundBytes : config_.inboundBytes;
        if (waiting > bound && PeerName(fd) == k.peer) {
            CutInbound(fd, k, [&] {
                return std::to_string(waiting) + " bytes it sent wait to be read, more than " + std::to_string(bound) +
                       (k.seq ? " (it has not logged in)" : "");
            });
            return;
        }
        // All connections together: those not logged in first, then the ones holding most.
        while (inboundTotal_ > config_.totalInboundBytes) {
            int worst = -1;
            const Connection* w = nullptr;
            for (const auto& [cfd, ck] : connections_) {
                if (ck.closing || ck.waiting == 0) continue;
                if (!w || (ck.seq != 0) > (w->seq != 0) || ((ck.seq != 0) == (w->seq != 0) && ck.waiting > w->waiting)) {
                    worst = cfd;
                    w = &ck;
                }
            }
            if (!w || PeerName(worst) != w->peer) break;
            const std::uint64_t total = inboundTotal_;
            const std::uint64_t held = w->waiting;
            CutInbound(worst, connections_.at(worst), [&] {
                return std::to_string(held) + " bytes it sent wait to be read, of " + std::to_string(total) +
                       " of all connections, more than " + std::to_string(config_.totalInboundBytes);
            });
        }
    }

    // A connection's bytes waiting, kept in the total of all connections.
    void SetWaiting(Connection& k, std::uint64_t waiting)
    {
        inboundTotal_ -= k.waiting;
        k.waiting = waiting;
        inboundTotal_ += waiting;
    }

    template <class Why> void CutInbound(int fd, Connection& k, const Why& why)
    {
        std::string rid;
        if (auto r = ridOfFd_.find(fd); r != ridOfFd_.end()) rid = r->second;
        const std::string who = rid.empty() ? "a connection" : ClientName(rid);
        Refuse(rid.empty() ? "#" + std::to_string(fd) : rid, Refusal::InboundFull, [&] { return who + " cut: " + why(); });
        // A client is told, and its connection closed a moment later (at once, the cut would
        // be lost with it); meanwhile what it sends costs no more than a stranger's frames.
        k.closing = true;
        SetWaiting(k, 0); // no longer judged: it goes
        watched_.erase(fd);
        const auto now = SteadyClock::now();
        if (!rid.empty() && clients_.count(rid)) {
            closeLater_.emplace(now + Ms(kInboundCloseMs), std::make_pair(fd, k.peer));
            Cut(rid, kTextSendsTooFast);
        } else {
            CloseConnection(fd, k.peer);
        }
        trimAt_.insert(now + Ms(1000));
    }

    void OnConnectionGone(int fd)
    {
        // ZeroMQ frees the pipe of a client that held much once its connection is gone.
        if (heldFds_.erase(fd)) trimAt_.insert(SteadyClock::now() + Ms(500));
        if (fd == lastFd_) lastFd_ = -1;
        auto it = connections_.find(fd);
        if (it == connections_.end()) return;
        // Its client is gone with it: probed, so a user whose link broke may log in again at once
        // on a new connection instead of being refused until the old one misses its heartbeat.
        if (auto r = ridOfFd_.find(fd); r != ridOfFd_.end())
            if (auto c = clients_.find(r->second); c != clients_.end() && c->second.fd == fd && c->second.peer == it->second.peer)
                for (const int afterMs : {0, 50, 500}) probes_.emplace(SteadyClock::now() + Ms(afterMs), r->second);
        if (it->second.seq) unauthenticated_.erase(it->second.seq);
        SetWaiting(it->second, 0);
        watched_.erase(fd);
        connections_.erase(it);
        ridOfFd_.erase(fd);
    }

    void AwaitLogin(int fd, Connection& k)
    {
        k.seq = ++connectionSeq_;
        k.since = SteadyClock::now();
        unauthenticated_.emplace(k.seq, fd);
        while (unauthenticated_.size() > std::max<std::size_t>(config_.maxUnauthenticated, 1))
            CloseUnauthenticated(unauthenticated_.begin()->second);
    }

    // The client's connection: logged in (or out again).
    void SetLoggedIn(const Client& c, bool in)
    {
        auto it = connections_.find(c.fd);
        if (c.fd < 0 || it == connections_.end() || it->second.peer != c.peer) return;
        if (in && it->second.seq) {
            unauthenticated_.erase(it->second.seq);
            it->second.seq = 0;
        } else if (!in && !it->second.seq) {
            AwaitLogin(c.fd, it->second);
        }
    }

    // Counted, and summarised once a second: a flood of connections writes no line each.
    void CloseUnauthenticated(int fd)
    {
        auto it = connections_.find(fd);
        if (it == connections_.end()) return;
        const std::string peer = it->second.peer;
        if (auto r = ridOfFd_.find(fd); r != ridOfFd_.end()) {
            const std::string rid = r->second;
            auto c = clients_.find(rid);
            if (c != clients_.end() && c->second.fd == fd && c->second.peer == peer) {
                if (c->second.authed) { // it logged in before its connection was reported
                    unauthenticated_.erase(it->second.seq);
                    it->second.seq = 0;
                    return;
                }
                RemoveClient(rid, "no login");
            }
        }
        OnConnectionGone(fd);
        CloseConnection(fd, peer);
        ++closedUnauthenticated_;
    }

    // Events of the socket's monitor: each a 6-byte frame (event, value = the descriptor) and the
    // endpoint's frame.
    void ReadMonitor()
    {
        for (;;) {
            zmq::message_t event, endpoint;
            if (!monitor_->recv(event, zmq::recv_flags::dontwait)) return;
            if (event.more()) (void)monitor_->recv(endpoint, zmq::recv_flags::none);
            if (event.size() < 6) continue;
            std::uint16_t what = 0;
            std::int32_t value = 0;
            std::memcpy(&what, event.data(), 2);
            std::memcpy(&value, static_cast<const char*>(event.data()) + 2, 4);
            if (what == ZMQ_EVENT_ACCEPTED) OnAccepted(value);
            else OnConnectionGone(value);
        }
    }

    // Until the next timer, at most 20 ms (the housekeeping pace); 1 ms while frames wait for
    // room in a pipe, which raises no event when it drains.
    const timespec& SleepTime()
    {
        using namespace std::chrono;
        auto wait = duration_cast<microseconds>(backlogged_.empty() ? Ms(20) : Ms(1));
        if (!timerQueue_.empty()) {
            const auto until = ceil<microseconds>(timerQueue_.begin()->first - SteadyClock::now());
            wait = std::clamp(until, microseconds(0), wait);
        }
        sleep_.tv_sec = static_cast<time_t>(wait.count() / 1000000);
        sleep_.tv_nsec = static_cast<long>(wait.count() % 1000000) * 1000;
        return sleep_;
    }

    void RunTasks()
    {
        wake_.Drain(); // first: a task submitted after the swap signals again
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard lock(taskMu_);
            tasks.swap(tasks_);
        }
        for (auto& t : tasks) t();
    }

    // A message read and not yet handled: its routing id and its one frame (the last part, with
    // the bytes of all parts, when it came in several).
    struct Inbound {
        zmq::message_t id;
        zmq::message_t frame;
        std::uint8_t* data = nullptr;
        std::size_t size = 0;
        std::uint64_t bytes = 0;
        bool more = false;  // a frame followed the routing id
        bool extra = false; // more than one frame
    };

    // Reads one message into `in`; false when none waits (read dry).
    bool ReadOne(Inbound& in)
    {
        if (!sock_->recv(in.id, zmq::recv_flags::dontwait)) return false;
        in.more = in.id.more();
        in.extra = false;
        in.bytes = 0;
        if (!in.more) return true;
        (void)sock_->recv(in.frame, zmq::recv_flags::none);
        if (!in.frame.more()) return true;
        // One frame per message: drain and drop the rest (counted), the last part kept.
        in.bytes = in.frame.size() + WireHead(in.frame.size());
        while (in.frame.more()) {
            zmq::message_t part;
            (void)sock_->recv(part, zmq::recv_flags::none);
            in.frame = std::move(part);
            in.bytes += in.frame.size() + WireHead(in.frame.size());
        }
        in.extra = true;
        return true;
    }

    // Reads what waits and handles it, in order; returns how many messages came. Messages are
    // read in batches and then handled: the frames of a batch are asked for their bytes together,
    // so the processor fetches them (the I/O thread that wrote them holds them) all at once
    // instead of one after another, each stalling the handling of a frame. A batch starts at one
    // message and doubles while batches fill: a wake-up for one message reads it, handles it and
    // then reads the socket dry, with the same calls as reading one at a time.
    int ReceiveFrames()
    {
        int i = 0;
        int used = 0; // batch places that hold messages
        // What was read is let go on the way out (a throw included), not kept until the places
        // are read into again.
        struct Release {
            std::array<Inbound, kBatch>& batch;
            const int& used;
            ~Release()
            {
                for (int k = 0; k < used; ++k) {
                    batch[k].id.rebuild();
                    batch[k].frame.rebuild();
                }
            }
        } release{batch_, used};
        for (int limit = 1; i < kFramesPerRound; limit = std::min(2 * limit, kBatch)) {
            const int want = std::min(limit, kFramesPerRound - i);
            int n = 0;
            bool dry = false;
            for (; n < want; ++n)
                if (!ReadOne(batch_[n])) {
                    dry = true;
                    sentSinceRead_ = false; // read dry: only the sends that follow, the batch's, count
                    break;
                }
            used = std::max(used, n);
            // Each of ZeroMQ's accessors is a call into the library: asked once per frame, for
            // the whole batch before any is handled, and the bytes to come fetched meanwhile.
            for (int k = 0; k < n; ++k) {
                Inbound& in = batch_[k];
                if (!in.more) continue;
                in.size = in.frame.size();
                in.data = static_cast<std::uint8_t*>(in.frame.data());
                // Its head and address, which a forward reads and writes over.
                __builtin_prefetch(in.data, 1);
                if (in.size > 32) __builtin_prefetch(in.data + 32, 1);
                if (!in.extra) in.bytes = in.size + WireHead(in.size);
            }
            for (int k = 0; k < n; ++k, ++i) {
                Inbound& in = batch_[k];
                // The clock once per so many frames: its reads cost as much as routing a small frame.
                if ((i & 255) == 0) frameTime_ = SteadyClock::now();
                const std::string_view idBytes(static_cast<const char*>(in.id.data()), in.id.size());
                // Frames come in runs from a peer: its connection is asked for once per run and
                // round (a look-up in the message's properties and a number parsed cost as much as
                // routing a small frame). A peer that names itself and reconnects under the same
                // id within a run has that run's bytes counted to its old connection.
                if (i == 0 || !SameBytes(idBytes, runRid_)) {
                    runRid_.assign(idBytes);
                    runFd_ = zmq_msg_get(in.id.handle(), ZMQ_SRCFD);
                }
                frameFd_ = runFd_;
                const std::string& rid = runRid_; // assigned only here: it holds while the frame is handled
                if (!in.more) {
                    Refuse(rid, Refusal::Empty, "dropped an empty message from peer " + Hex(rid));
                    continue;
                }
                Consumed(frameFd_, in.bytes);
                if (in.extra) {
                    Refuse(rid, Refusal::MultiPart, "dropped a multi-part message from " + ClientName(rid));
                    continue;
                }
                OnFrame(rid, in.frame, in.data, in.size);
            }
            if (dry) break;
        }
        return i;
    }

    void RunTimers()
    {
        const auto now = SteadyClock::now();
        while (!timerQueue_.empty() && timerQueue_.begin()->first <= now) {
            const std::uint64_t id = timerQueue_.begin()->second;
            timerQueue_.erase(timerQueue_.begin());
            auto it = timers_.find(id);
            if (it == timers_.end()) continue;
            auto fn = it->second.fn;
            if (it->second.period) timerQueue_.emplace(now + Ms(it->second.period), id);
            else timers_.erase(it);
            Guard("timer", fn);
        }
    }

    void Housekeeping()
    {
        const auto now = SteadyClock::now();
        if (now - lastSweep_ < Ms(10)) return;
        lastSweep_ = now;
        std::vector<std::string> dead;
        for (const auto& [rid, c] : clients_)
            // A second of slack: a busy receiver's heartbeat may queue behind its traffic.
            if (now - c.lastHeard > Ms(std::uint64_t(c.heartbeatMs) * heartbeatMisses_ + 1000)) dead.push_back(rid);
        for (const auto& rid : dead) {
            Log(ClientName(rid) + " missed its heartbeat");
            Cut(rid, "heartbeat missed");
        }
        // Receivers that took nothing of what waits for them for too long.
        std::vector<Client*> stuck;
        for (const auto& rid : backlogged_)
            if (auto c = clients_.find(rid); c != clients_.end() && !c->second.overflowed &&
                                             now - c->second.stuckSince > Ms(config_.stallMs))
                stuck.push_back(&c->second);
        for (Client* c : stuck)
            Overflow(*c, "it took nothing of its queue for " + std::to_string(config_.stallMs) + " ms (" +
                             std::to_string(c->backlog.size()) + " messages waiting)");
        // Connections that have not logged in by their deadline, oldest first.
        while (!unauthenticated_.empty()) {
            auto k = connections_.find(unauthenticated_.begin()->second);
            if (k != connections_.end() && now - k->second.since <= Ms(config_.loginDeadlineMs)) break;
            if (k == connections_.end()) unauthenticated_.erase(unauthenticated_.begin());
            else CloseUnauthenticated(k->first);
        }
        for (auto it = closeLater_.begin(); it != closeLater_.end() && it->first <= now;) {
            CloseConnection(it->second.first, it->second.second);
            it = closeLater_.erase(it);
            trimAt_.insert(now + Ms(1000)); // its pipe is freed once ZeroMQ has seen it closed
        }
        SweepInbound(now);
        // What a client that held much left behind goes back to the system: the allocator keeps
        // freed blocks of a megabyte in its heaps otherwise (its threshold for mapping them on
        // their own rises with the first such block freed).
        if (!trimAt_.empty() && *trimAt_.begin() <= now) {
            trimAt_.erase(trimAt_.begin(), trimAt_.upper_bound(now));
            ::malloc_trim(0);
        }
        // The earliest deadlines first: the cost is the tokens that expire, not all that wait.
        while (!deadlines_.empty() && deadlines_.begin()->first < now) {
            const std::uint64_t token = deadlines_.begin()->second;
            std::optional<Waiting> w = TakeToken(token);
            if (w && w->done) {
                SimOut r;
                r.error = "Request timeout";
                Guard("reply", [&] { w->done(r); });
            }
        }
        if (now - lastDropReport_ > Ms(1000)) {
            lastDropReport_ = now;
            if (dropped_) {
                Log(std::to_string(dropped_) + " messages to peers that are no clients dropped: no room in their queue");
                dropped_ = 0;
            }
            SummariseRefusals();
            ExpireThrottles(now);
            if (closedUnauthenticated_) {
                Log(std::to_string(closedUnauthenticated_) + " connections closed without a login (" +
                    std::to_string(unauthenticated_.size()) + " wait for one)");
                closedUnauthenticated_ = 0;
            }
        }
    }

    // Every connection is looked at once a kInboundSweepMs, a slice each round rather than all at
    // once (a thousand idle connections would cost the clients a pause each time); connections
    // that had bytes waiting, every round.
    void SweepInbound(TimePoint now)
    {
        if (sweepPos_ >= sweepFds_.size() && now - lastInboundSweep_ >= Ms(kInboundSweepMs)) {
            lastInboundSweep_ = now;
            lastSlice_ = now;
            sweepFds_.clear();
            sweepFds_.reserve(connections_.size());
            for (const auto& entry : connections_) sweepFds_.push_back(entry.first);
            sweepPos_ = 0;
        }
        if (sweepPos_ < sweepFds_.size()) {
            const auto elapsed = std::chrono::duration_cast<Ms>(now - lastSlice_).count();
            const std::size_t slice =
                std::max<std::size_t>(1, sweepFds_.size() * static_cast<std::size_t>(std::max<long long>(elapsed, 1)) / kInboundSweepMs);
            lastSlice_ = now;
            for (std::size_t n = 0; n < slice && sweepPos_ < sweepFds_.size(); ++n) CheckInbound(sweepFds_[sweepPos_++]);
        }
        if (!watched_.empty()) {
            const std::vector<int> fds(watched_.begin(), watched_.end());
            for (const int fd : fds) CheckInbound(fd);
        }
    }

    // A frame larger than the wire form allows: dropped with one summarised line, and the sender
    // told where its head says it waits for an answer (a request, a login, a group question; the
    // requester of a reply). A post has nobody waiting.
    void OnTooBig(const std::string& rid, const zmq::message_t& raw)
    {
        Refuse(rid, Refusal::TooBig, [&] {
            return "dropped a frame of " + std::to_string(raw.size()) + " bytes from " + ClientName(rid) +
                   ": its body passes the " + std::to_string(COMMSERV_MAX_BODY) + " bytes allowed";
        });
        const auto* b = static_cast<const std::uint8_t*>(raw.data());
        if (raw.size() < vorna::detail::kFrameHead || b[0] != vorna::detail::kWireVersion || !clients_.count(rid)) return;
        const auto kind = static_cast<FrameKind>(b[1]);
        std::uint16_t flags = 0;
        std::uint64_t id = 0;
        std::memcpy(&flags, b + 6, sizeof flags); // little-endian, as this machine
        std::memcpy(&id, b + 8, sizeof id);
        if (kind == FrameKind::Msg && (flags & kFlagWantsReply)) {
            SendFrame(rid, Simple(FrameKind::Reply, id, kTextTooBig));
        } else if (kind == FrameKind::Login || kind == FrameKind::Group) {
            SendFrame(rid, Simple(FrameKind::Result, id, kTextTooBig, 0));
        } else if (kind == FrameKind::Reply) {
            auto t = tokens_.find(id);
            if (t == tokens_.end() || t->second.receiverRid != rid) return;
            SimOut r;
            r.error = kTextTooBig;
            DeliverReply(id, std::move(r), clients_.at(rid).address, rid);
        }
    }

    // Whether the frame's body is longer than the wire form allows (whatever else is wrong with it).
    static bool TooBig(const std::uint8_t* b, std::size_t size)
    {
        if (size > kMaxFrame) return true;
        if (size < vorna::detail::kFrameHead) return false;
        const std::size_t a = b[20] | (b[21] << 8), t = b[22] | (b[23] << 8);
        return size > vorna::detail::kFrameHead + a + t + COMMSERV_MAX_BODY;
    }

    // The sender's entry: the last one found is kept while no client comes or goes (frames come
    // in runs from a peer, and a look-up by its id costs a hash of it and a comparison).
    [[gnu::always_inline]] Client* FindClient(const std::string& rid)
    {
        if (senderGen_ == routeGen_ && senderClient_ && SameBytes(senderClient_->rid, rid)) return senderClient_;
        auto it = clients_.find(rid);
        if (it == clients_.end()) return nullptr;
        senderGen_ = routeGen_;
        senderClient_ = &it->second;
        return senderClient_;
    }

    // The frame (its bytes and size given, as read once) may be sent on as it is (see OnMsg): it
    // is not read after this.
    void OnFrame(const std::string& rid, zmq::message_t& raw, std::uint8_t* data, std::size_t size)
    {
        if (TooBig(data, size)) {
            OnTooBig(rid, raw);
            return;
        }
        WireFrame f;
        if (!DecodeFrame(data, size, f)) {
            std::string why;
            (void)DecodeFrame(data, size, f, &why);
            Refuse(rid, Refusal::Malformed,
                   "dropped a malformed frame of " + std::to_string(size) + " bytes from " + ClientName(rid) + ": " + why);
            return;
        }
        Client* found = FindClient(rid);
        if (!found) {
            if (f.kind == FrameKind::Hello) {
                found = &clients_.try_emplace(rid).first->second;
                found->rid = rid;
            } else {
                if (f.kind != FrameKind::Bye) SendFrame(rid, Simple(FrameKind::Cut, 0, "unknown client"));
                return;
            }
        }
        Client& c = *found;
        c.lastHeard = frameTime_;
        switch (f.kind) {
        case FrameKind::Hello:
            if (c.fd < 0 && frameFd_ >= 0) {
                c.fd = frameFd_;
                c.peer = PeerName(frameFd_);
                ridOfFd_[frameFd_] = rid;
            }
            c.label = std::string(f.address);
            c.heartbeatMs = std::clamp<std::uint32_t>(f.aux, 10, 60000);
            SendFrame(rid, Simple(FrameKind::Welcome, 0));
            break;
        case FrameKind::Ping:
            if (f.aux) c.heartbeatMs = std::clamp<std::uint32_t>(f.aux, 10, 60000);
            SendFrame(rid, Simple(FrameKind::Pong, 0));
            break;
        case FrameKind::Bye:
            RemoveClient(rid, "logged out");
            break;
        case FrameKind::Read:
            OnRead(c, f.id);
            break;
        case FrameKind::Login:
            OnLogin(c, f);
            break;
        case FrameKind::Msg:
            OnMsg(c, f, raw, data, size);
            break;
        case FrameKind::Reply:
            OnReply(c, f);
            break;
        case FrameKind::Group: {
            std::uint32_t yes = 0;
            ++groupQuestions_[c.authed ? AddressKey(c.address) : std::string()];
            if (c.authed) {
                const std::string user(reinterpret_cast<const char*>(f.body), f.bodyLength);
                yes = users_.InGroup(user, std::string(f.address)) ? 1 : 0;
            }
            SendFrame(rid, Simple(FrameKind::Result, f.id, {}, yes));
            break;
        }
        default:
            Refuse(rid, Refusal::UnknownKind, "dropped a frame of an unexpected kind from " + ClientName(rid));
            break;
        }
    }

    // What a client says it took (READ: the bytes of the frames it read, in all). A true client
    // never says more than it was sent, nor more than its side of the TCP connection acknowledged
    // (its READ travels behind the acknowledgement of what it read). A claim past either is a lie
    // meant to make room: the client is cut and told. Taken counts at most what the kernel saw
    // acknowledged less ZeroMQ's frame heads, so whatever a client says, what the router holds for
    // it (in its pipe, and the backlog behind) stays within its cap.
    void OnRead(Client& c, std::uint64_t claim)
    {
        if (claim <= c.pipeRead) return;
        std::uint64_t acked = 0, received = 0;
        const bool counted = TcpCounts(c.fd, acked, received) && PeerName(c.fd) == c.peer;
        const std::uint64_t could = counted ? std::min(c.pipeSent, acked) : c.pipeSent;
        if (claim > could + kReadTolerance) {
            Refuse(c.rid, Refusal::ForgedRead, [&] {
                return ClientName(c.rid) + " cut: it said it took " + std::to_string(claim) + " bytes, more than it could have (" +
                       std::to_string(c.pipeSent) + " sent" +
                       (counted ? ", " + std::to_string(acked) + " acknowledged by its side" : std::string()) + ")";
            });
            CloseLater(c);
            Cut(c.rid, kTextForgedRead);
            return;
        }
        const std::uint64_t heads = c.wireSent - c.pipeSent;
        const std::uint64_t bound = counted ? (acked > heads ? acked - heads : 0) : c.pipeSent;
        c.pipeRead = std::max(c.pipeRead, std::min({claim, bound, c.pipeSent}));
    }

    // The connection of a cut client goes after a grace: time to read what its pipe holds and the
    // cut. A peer that reads none of it keeps no pipe in the router's memory.
    void CloseLater(const Client& c)
    {
        if (c.fd >= 0) closeLater_.emplace(SteadyClock::now() + Ms(kCloseGraceMs), std::make_pair(c.fd, c.peer));
    }

    void RefuseLogin(Client& c, std::uint64_t id, const std::string& name, const std::string& text, bool log = true)
    {
        if (log) Log("login of " + Printable(name) + " refused: " + text);
        SendFrame(c.rid, EventFrame(COMMSERV_EV_LOGINFAILED, {text}));
        SendFrame(c.rid, Simple(FrameKind::Result, id, text, 0));
    }

    // The delay a source has earned: the first few failures cost nothing, then it doubles.
    static Ms ThrottleDelay(std::uint32_t failures)
    {
        if (failures <= kFreeLoginFailures) return Ms(0);
        const std::uint32_t doublings = std::min<std::uint32_t>(failures - kFreeLoginFailures - 1, 10);
        return std::min(Ms(kFirstLoginDelayMs << doublings), Ms(kMaxLoginDelayMs));
    }

    // True when the source may not try now; the first refusal of a throttled source is logged,
    // the rest are counted and told when the throttle ends.
    // The source's name is made only for its one line: a flood of attempts costs no text each.
    // `key` tells sources apart in the summary of such lines (a connection's id, a user's name).
    template <class Source> bool Throttled(Throttle& t, const std::string& key, const Source& source, TimePoint now)
    {
        if (now >= t.notBefore) return false;
        if (!t.told) {
            t.told = true;
            Refuse(key, Refusal::Throttled, [&] {
                return "failed logins from " + source() + " throttled after " + std::to_string(t.failures) + " failures";
            });
        }
        ++t.refused;
        return true;
    }

    void CountFailure(Throttle& t, TimePoint now)
    {
        ++t.failures;
        t.lastFailure = now;
        t.notBefore = now + ThrottleDelay(t.failures);
    }

    void EndThrottle(Throttle& t, const std::string& source)
    {
        if (t.refused) Log(std::to_string(t.refused) + " login attempts from " + source + " refused while throttled");
        t = Throttle{};
    }

    // A source that has not failed for a while starts afresh.
    void ExpireThrottles(TimePoint now)
    {
        for (auto it = userThrottle_.begin(); it != userThrottle_.end();) {
            if (now - it->second.lastFailure > Ms(kThrottleMemoryMs) && now >= it->second.notBefore) {
                EndThrottle(it->second, "user " + Printable(it->first));
                it = userThrottle_.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& [rid, c] : clients_)
            if (c.throttle.failures && now - c.throttle.lastFailure > Ms(kThrottleMemoryMs) && now >= c.throttle.notBefore)
                EndThrottle(c.throttle, ClientName(rid));
    }

    void OnLogin(Client& c, const WireFrame& f)
    {
        const std::string name(f.address);
        // Body: password NUL extra-password NUL.
        const char* b = reinterpret_cast<const char*>(f.body);
        const std::uint32_t n = f.bodyLength;
        const void* nul1 = n ? std::memchr(b, 0, n) : nullptr;
        const void* nul2 = nul1 ? std::memchr(static_cast<const char*>(nul1) + 1, 0,
                                              n - (static_cast<const char*>(nul1) - b) - 1)
                                : nullptr;
        if (c.authed) {
            ReleaseAddress(c, "logged in again");
            const std::string rid = c.rid;
            SetLoggedIn(c, false);
            if (clients_.find(rid) == clients_.end()) return; // the oldest waiting, and closed
        }
        if (c.loginPending) {
            if (!LoginAnswerAllowed(c)) return;
            Refuse(c.rid, Refusal::Login, [&] { return "refused a login from " + ClientName(c.rid) + ": a login is being checked"; });
            SendFrame(c.rid, Simple(FrameKind::Result, f.id, "Login in progress", 0));
            return;
        }
        if (!nul2) {
            Refuse(c.rid, Refusal::MalformedLogin, [&] { return "login of " + Printable(name) + " refused: Malformed login"; });
            RefuseLogin(c, f.id, name, "Malformed login", false);
            return;
        }
        const auto now = SteadyClock::now();
        const std::string userKey = AddressKey(name);
        auto ut = userThrottle_.find(userKey);
        const bool throttledConn = Throttled(c.throttle, c.rid, [&] { return ClientName(c.rid); }, now);
        const bool throttledUser = !throttledConn && ut != userThrottle_.end() &&
                                   Throttled(ut->second, "user " + userKey, [&] { return "user " + Printable(name); }, now);
        if (throttledConn || throttledUser) {
            if (LoginAnswerAllowed(c)) RefuseLogin(c, f.id, name, kTextThrottled, false);
            return;
        }
        // A name nobody has costs no check: a flood of made-up names would keep the password
        // thread busy and the machine with it. Its refusal comes after the time a check takes, so
        // the answer's timing does not tell which names exist.
        if (!users_.Find(name)) {
            c.loginPending = true;
            StartTimer(
                CheckMs(),
                [this, rid = c.rid, seq = ++c.loginSeq, id = f.id, name] { FinishLogin(rid, seq, id, name, {}); },
                false);
            return;
        }
        {
            std::lock_guard lock(hashMu_);
            if (hashJobs_.size() >= kMaxHashJobs) {
                // Full: a connection that has failed less takes the place of the waiting one that
                // has failed most (a user's first try goes before a guesser's tenth, whatever the
                // names: no name's existence shows); else this one is refused.
                auto most = std::max_element(hashJobs_.begin(), hashJobs_.end(),
                                             [](const LoginJob& a, const LoginJob& b) { return a.failures < b.failures; });
                if (most->failures <= c.throttle.failures) {
                    RefuseBusy(c, f.id, name, now);
                    return;
                }
                LoginJob evicted = std::move(*most);
                hashJobs_.erase(most);
                std::fill(evicted.password.begin(), evicted.password.end(), '\0');
                std::fill(evicted.extra.begin(), evicted.extra.end(), '\0');
                if (auto e = clients_.find(evicted.rid); e != clients_.end() && e->second.loginSeq == evicted.seq) {
                    e->second.loginPending = false;
                    RefuseBusy(e->second, evicted.id, evicted.name, now);
                }
            }
            LoginJob job;
            job.failures = c.throttle.failures;
            job.rid = c.rid;
            job.seq = ++c.loginSeq;
            job.id = f.id;
            job.name = name;
            job.password.assign(b, static_cast<const char*>(nul1));
            job.extra.assign(static_cast<const char*>(nul1) + 1, static_cast<const char*>(nul2));
            hashJobs_.push_back(std::move(job));
        }
        c.loginPending = true;
        hashCv_.notify_one();
    }

    // Attempts refused at once (one is being checked, or the connection is throttled) are answered
    // at a rate: a client waits for its answer before it tries again, so a burst is all it needs.
    // Past it, a peer that sends faster than it is answered gets no answer (counted and
    // summarised), and its flood costs the router no reply each.
    bool LoginAnswerAllowed(Client& c)
    {
        const double seconds = std::chrono::duration<double>(frameTime_ - c.loginAnswersAt).count();
        c.loginAnswers = std::min(kLoginAnswerBurst, c.loginAnswers + std::max(seconds, 0.0) * kLoginAnswersPerSecond);
        c.loginAnswersAt = frameTime_;
        if (c.loginAnswers >= 1) {
            c.loginAnswers -= 1;
            return true;
        }
        Refuse(c.rid, Refusal::LoginFlood, [&] {
            return "login attempts from " + ClientName(c.rid) + " not answered: it sends them faster than they are answered";
        });
        return false;
    }

    // A refusal for being busy counts as a failure of the connection: a flood of connections
    // cannot keep the checks' queue full for free. The user name is not charged: others may name it.
    void RefuseBusy(Client& c, std::uint64_t id, const std::string& name, TimePoint now)
    {
        CountFailure(c.throttle, now);
        Refuse(c.rid, Refusal::Busy, [&] { return "login of " + Printable(name) + " refused: Server busy: try again later"; });
        RefuseLogin(c, id, name, "Server busy: try again later", false);
    }

    // The password thread: the key stretching of a check costs milliseconds, which the routing
    // thread must not spend. It reads the user table and the extra password, fixed while it runs.
    void HashLoop()
    {
        pthread_setname_np(pthread_self(), "sim-passwords"); // for profilers and debuggers
        {   // What a check costs on this machine, before the first one comes (see CheckMs).
            const auto start = SteadyClock::now();
            (void)users_.Verify({}, {});
            TimeCheck(start, true);
        }
        for (;;) {
            LoginJob job;
            {
                std::unique_lock lock(hashMu_);
                hashCv_.wait(lock, [&] { return hashStop_ || !hashJobs_.empty(); });
                if (hashStop_) return;
                // The connection that has failed least first (the oldest of those).
                auto next = std::min_element(hashJobs_.begin(), hashJobs_.end(), [](const LoginJob& a, const LoginJob& b) {
                    return a.failures < b.failures;
                });
                job = std::move(*next);
                hashJobs_.erase(next);
            }
            const auto start = SteadyClock::now();
            const SimUser* user = job.name.empty() ? nullptr : users_.Verify(job.name, job.password);
            const bool extraOk = extraPassword_ && extraPassword_->Matches(job.extra);
            TimeCheck(start, false);
            std::fill(job.password.begin(), job.password.end(), '\0');
            std::fill(job.extra.begin(), job.extra.end(), '\0');
            std::string accepted = user && extraOk ? user->name : std::string();
            Submit([this, rid = std::move(job.rid), seq = job.seq, id = job.id, name = std::move(job.name),
                    accepted = std::move(accepted)] { FinishLogin(rid, seq, id, name, accepted); });
        }
    }

    // A check's time, kept as a moving mean: the calibration (a name's work alone) counts twice
    // for the extra password's.
    void TimeCheck(TimePoint start, bool calibration)
    {
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - start).count();
        const auto took = static_cast<std::uint64_t>(us) * (calibration && extraPassword_ ? 2 : 1);
        const std::uint64_t mean = checkMicros_.load();
        checkMicros_ = calibration || mean == 0 ? took : (7 * mean + took) / 8;
    }

    // How long the answer to a name nobody has waits: what a check of a real name takes.
    std::uint32_t CheckMs() const
    {
        return static_cast<std::uint32_t>((checkMicros_.load() + 999) / 1000);
    }

    // Back on the router thread with the outcome of a check (accepted: the user's name, or empty).
    void FinishLogin(const std::string& rid, std::uint64_t seq, std::uint64_t id, const std::string& name,
                     const std::string& accepted)
    {
        auto it = clients_.find(rid);
        if (it == clients_.end() || it->second.loginSeq != seq || !it->second.loginPending) return; // left meanwhile
        Client& c = it->second;
        const auto now = SteadyClock::now();
        const std::string userKey = AddressKey(name);
        if (accepted.empty()) {
            CountFailure(c.throttle, now);
            Throttle* user = nullptr;
            if (userThrottle_.size() < kMaxThrottledUsers || userThrottle_.count(userKey)) {
                user = &userThrottle_[userKey];
                CountFailure(*user, now);
            }
            const Ms delay = std::max(ThrottleDelay(c.throttle.failures), user ? ThrottleDelay(user->failures) : Ms(0));
            const bool log = c.throttle.failures <= kFreeLoginFailures;
            if (delay.count() == 0) {
                c.loginPending = false;
                // The first failures of each connection are logged, summarised with those of others.
                if (log) Refuse(rid, Refusal::WrongLogin, [&] { return "login of " + Printable(name) + " refused: Wrong user name or password"; });
                RefuseLogin(c, id, name, "Wrong user name or password", false);
                return;
            }
            if (!c.throttle.told) {
                c.throttle.told = true;
                Refuse(rid, Refusal::Throttled, [&] {
                    return "failed logins from " + ClientName(rid) + " throttled after " + std::to_string(c.throttle.failures) +
                           " failures";
                });
            }
            // The answer waits: a client that waits for it cannot try faster than the delay.
            StartTimer(
                static_cast<std::uint32_t>(delay.count()),
                [this, rid, seq, id, name] {
                    auto cit = clients_.find(rid);
                    if (cit == clients_.end() || cit->second.loginSeq != seq) return;
                    cit->second.loginPending = false;
                    RefuseLogin(cit->second, id, name, "Wrong user name or password", false);
                },
                false);
            return;
        }
        c.loginPending = false;
        const std::string key = AddressKey(accepted);
        // The user's last connection may have closed unseen (its link broke): then it goes now.
        if (auto held = byAddress_.find(key); held != byAddress_.end() && held->second != rid) (void)StillThere(held->second);
        if (byAddress_.count(key) || serviceByKey_.count(key)) {
            RefuseLogin(c, id, name, "User already connected: " + accepted);
            return;
        }
        if (c.throttle.failures) EndThrottle(c.throttle, ClientName(rid));
        if (auto ut = userThrottle_.find(userKey); ut != userThrottle_.end()) {
            EndThrottle(ut->second, "user " + Printable(name));
            userThrottle_.erase(ut);
        }
        c.authed = true;
        c.address = accepted;
        byAddress_[key] = c.rid;
        ++routeGen_;
        SetLoggedIn(c, true);
        Log("login of " + c.address + " accepted");
        std::vector<std::string> connected = Clients();
        for (const auto& s : services_)
            for (const auto& a : s->Addresses()) connected.push_back(a);
        SendFrame(c.rid, EventFrame(COMMSERV_EV_CONNECTED_LIST, connected));
        SendFrame(c.rid, EventFrame(COMMSERV_EV_CONNECTED, {versionText_}));
        SendFrame(c.rid, Simple(FrameKind::Result, id, {}, 1));
        const std::string address = c.address;
        for (auto& s : services_) Guard("login", [&] { s->OnClientLogin(*this, address); });
    }

    [[gnu::always_inline]] void OnMsg(Client& c, const WireFrame& f, zmq::message_t& raw, std::uint8_t* data, std::size_t size)
    {
        const bool wants = f.flags & kFlagWantsReply;
        if (!c.authed) {
            Refuse(c.rid, Refusal::NotLoggedIn, "refused a message from " + ClientName(c.rid) + ": not logged in");
            if (wants) SendFrame(c.rid, Simple(FrameKind::Reply, f.id, "Access denied: not logged in"));
            return;
        }
        if (wants && c.asked.size() >= config_.maxOutstanding) {
            Refuse(c.rid, Refusal::TooMany,
                   "refused a request from " + c.address + ": " + std::to_string(c.asked.size()) +
                       " requests wait for replies");
            SendFrame(c.rid, Simple(FrameKind::Reply, f.id, kTextTooMany));
            return;
        }
        // The client the last message went to, while no client or service came or went: the
        // same address as it came (no service answers it, or it would not be kept).
        if (destGen_ == routeGen_ && destClient_ && SameBytes(f.address, destAddress_)) {
            ForwardMsg(c, f, raw, data, size, destKey_, destClient_->rid, destClient_);
            return;
        }
        const std::string to(f.address);
        const std::string key = AddressKey(to);
        if (Service* s = ServiceByKey(key)) {
            SimMessage m;
            m.sender = c.address;
            m.to = to;
            m.msgClass = f.msgClass;
            m.header = f.header;
            m.type = f.type;
            m.body.assign(f.body, f.body + f.bodyLength);
            if (wants) {
                Waiting w;
                w.requesterRid = c.rid;
                w.corr = f.id;
                w.receiverKey = key;
                w.deadline = SteadyClock::now() + Ms(kTokenLifeMs);
                m.replyToken = AddToken(std::move(w));
            }
            Guard("message", [&] { s->OnMessage(*this, m); });
            return;
        }
        auto it = byAddress_.find(key);
        if (it == byAddress_.end() && !wants && PostToFirm(c, f, key)) return;
        if (it == byAddress_.end()) {
            if (wants) {
                SendFrame(c.rid, Simple(FrameKind::Reply, f.id, "Address not found: " + to));
                return;
            }
            Refuse(c.rid, Refusal::NoAddress,
                   "dropped a message from " + c.address + ": address not found: " + Printable(to));
            // The sender hears the address is not there, as it hears of peers that leave. A bare
            // node name is not reported while addresses under it live: the node is there.
            if (!to.empty() && !NodeIsLive(key)) SendFrame(c.rid, EventFrame(COMMSERV_EV_GONE_LIST, {to}));
            return;
        }
        Client* dest = nullptr;
        if (auto d = clients_.find(it->second); d != clients_.end()) {
            dest = &d->second;
            destGen_ = routeGen_;
            destClient_ = dest;
            destAddress_.assign(f.address);
            destKey_ = key;
        }
        ForwardMsg(c, f, raw, data, size, key, it->second, dest);
    }

    // RestampForward on the frame's bytes as read once (ZeroMQ's accessors are calls into the
    // library): the true sender in place of the destination and its text, the token as the id,
    // when the frame keeps its size.
    [[gnu::always_inline]] static bool Restamp(std::uint8_t* p, std::size_t size, const WireFrame& f, std::string_view sender, std::uint64_t id)
    {
        if (sender.size() > vorna::detail::kMaxWireAddress || vorna::detail::kFrameHead + sender.size() + f.bodyLength != size)
            return false;
        if constexpr (std::endian::native == std::endian::little) std::memcpy(p + 8, &id, sizeof id);
        else
            for (int i = 0; i < 8; ++i) p[8 + i] = static_cast<std::uint8_t>(id >> (8 * i));
        p[20] = static_cast<std::uint8_t>(sender.size());
        p[21] = static_cast<std::uint8_t>(sender.size() >> 8);
        p[22] = p[23] = 0;
        if (!sender.empty()) std::memmove(p + vorna::detail::kFrameHead, sender.data(), sender.size());
        return true;
    }

    // A message of a client to the client at rid (its entry: dest, null if it has none).
    [[gnu::always_inline]] void ForwardMsg(Client& c, const WireFrame& f, zmq::message_t& raw, std::uint8_t* data, std::size_t size,
                    const std::string& key, const std::string& rid, Client* dest)
    {
        std::uint64_t token = 0;
        if (f.flags & kFlagWantsReply) {
            Waiting w;
            w.requesterRid = c.rid;
            w.corr = f.id;
            w.receiverKey = key;
            w.receiverRid = rid;
            w.deadline = frameTime_ + Ms(kTokenLifeMs); // the round's clock: a life of minutes
            token = AddToken(std::move(w), &c, dest);
        }
        // The true sender in place of the destination, and the token.
        if (Restamp(data, size, f, c.address, token)) {
            SendFrame(rid, dest, std::move(raw), size);
            return;
        }
        WireFrame out = f;
        out.address = c.address;
        out.id = token;
        out.text = {};
        SendFrame(rid, dest, EncodeFrame(out));
    }

    // Whether a name without a "." is the node of a live address ("<node>.<rest>").
    bool NodeIsLive(const std::string& key) const
    {
        if (key.find('.') != std::string::npos) return false;
        const std::string prefix = key + ".";
        auto under = [&](const std::string& k) { return k.compare(0, prefix.size(), prefix) == 0; };
        for (const auto& entry : byAddress_)
            if (under(entry.first)) return true;
        for (const auto& entry : serviceByKey_)
            if (under(entry.first)) return true;
        return false;
    }

    // "$@<firm>.<client>" reaches every workstation of the firm: a post to each logged-in client
    // whose address starts with "<firm>@" (the sender too, as on the real network). False when
    // the address is not of that form.
    bool PostToFirm(const Client& c, const WireFrame& f, const std::string& key)
    {
        if (key.size() < 3 || key.compare(0, 2, "$@") != 0) return false;
        const std::size_t dot = key.find('.', 2);
        if (dot == std::string::npos || dot == 2) return false;
        const std::string prefix = key.substr(2, dot - 2) + "@";
        WireFrame out = f;
        out.address = c.address;
        out.id = 0;
        out.text = {};
        for (const auto& [address, rid] : byAddress_)
            if (address.compare(0, prefix.size(), prefix) == 0) SendFrame(rid, EncodeFrame(out));
        return true;
    }

    void OnReply(Client& c, const WireFrame& f)
    {
        auto it = tokens_.find(f.id);
        if (it == tokens_.end() || it->second.receiverRid != c.rid) {
            Refuse(c.rid, Refusal::NoRequest, "dropped a reply from " + ClientName(c.rid) + " to no request of it");
            return;
        }
        // A client waits and no reply is scripted: the reply goes on from the frame as read, the
        // token taken with the entries at hand (Forward's outcome, without a copy of the reply).
        if (!it->second.done && !AnyReplyRule()) {
            ReplyFromFrame(it, c, f);
            return;
        }
        SimOut r;
        r.msgClass = f.msgClass;
        r.header = f.header;
        r.type = f.type;
        r.body.assign(f.body, f.body + f.bodyLength);
        r.error = std::string(f.text);
        DeliverReply(f.id, std::move(r), c.address, c.rid);
    }

    bool AnyReplyRule()
    {
        std::lock_guard lock(ruleMu_);
        return !rules_.empty();
    }

    // The reply of client c (which owes the token at `it`) to the client that asked, whose
    // correlation id it takes, with c's address; dropped when the requester is gone.
    void ReplyFromFrame(std::unordered_map<std::uint64_t, Waiting>::iterator it, Client& c, const WireFrame& f)
    {
        const std::uint64_t token = it->first;
        const std::string requesterRid = std::move(it->second.requesterRid);
        const std::uint64_t corr = it->second.corr;
        deadlines_.erase({it->second.deadline, token});
        tokens_.erase(it);
        c.owed.erase(token);
        auto requester = clients_.find(requesterRid);
        if (requesterRid.empty() || requester == clients_.end()) return;
        requester->second.asked.erase(token);
        WireFrame out;
        out.kind = FrameKind::Reply;
        out.id = corr;
        out.msgClass = f.msgClass;
        out.header = f.header;
        out.type = f.type;
        out.address = c.address;
        out.text = f.text;
        out.body = f.body;
        out.bodyLength = f.bodyLength;
        SendFrame(requesterRid, &requester->second, EncodeFrame(out));
    }

    // Hands a reply to whoever waits for the token, after the scripted rule of the replier.
    void DeliverReply(std::uint64_t token, SimOut r, const std::string& replier, const std::string& replierRid)
    {
        auto it = tokens_.find(token);
        if (token == 0 || it == tokens_.end()) return;
        if (!replierRid.empty() && it->second.receiverRid != replierRid) return;
        ReplyRule rule;
        bool haveRule = false;
        {
            std::lock_guard lock(ruleMu_);
            auto rit = rules_.find(AddressKey(replier));
            if (rit != rules_.end() && rit->second.times != 0) {
                rule = rit->second;
                haveRule = true;
                if (rit->second.times > 0 && --rit->second.times == 0) rules_.erase(rit);
            }
        }
        if (haveRule) {
            if (rule.drop) {
                TakeToken(token); // the requester times out
                return;
            }
            if (!rule.error.empty()) r.error = rule.error;
            if (rule.malformed) {
                if (r.body.empty()) r.body.push_back(0xFF);
                else r.body.pop_back();
            }
            if (rule.delayMs) {
                std::optional<Waiting> w = TakeToken(token);
                w->deadline = SteadyClock::now() + Ms(kTokenLifeMs);
                const std::uint64_t held = AddToken(std::move(*w));
                StartTimer(
                    rule.delayMs, [this, held, r = std::move(r), replier]() mutable { Forward(held, std::move(r), replier); },
                    false);
                return;
            }
        }
        Forward(token, std::move(r), replier);
    }

    void Forward(std::uint64_t token, SimOut r, const std::string& replier)
    {
        std::optional<Waiting> taken = TakeToken(token);
        if (!taken) return;
        Waiting& w = *taken;
        if (w.done) {
            Guard("reply", [&] { w.done(r); });
            return;
        }
        if (!clients_.count(w.requesterRid)) return;
        WireFrame f;
        f.kind = FrameKind::Reply;
        f.id = w.corr;
        f.msgClass = r.msgClass;
        f.header = r.header;
        f.type = r.type;
        f.address = replier;
        f.text = r.error;
        f.body = r.body.data();
        f.bodyLength = static_cast<std::uint32_t>(r.body.size());
        SendFrame(w.requesterRid, EncodeFrame(f));
    }

    // A logged-in client gives up its address: the others hear it is gone.
    void ReleaseAddress(Client& c, const std::string& reason)
    {
        if (!c.authed) return;
        const std::string address = c.address;
        const std::string key = AddressKey(address);
        byAddress_.erase(key);
        ++routeGen_;
        c.authed = false;
        c.address.clear();
        Log(address + " gone: " + reason);
        // Requests it was to answer fail now instead of at their time-out.
        const std::vector<std::uint64_t> orphaned(c.owed.begin(), c.owed.end());
        for (auto token : orphaned) {
            SimOut r;
            r.error = "Address gone: " + address;
            Forward(token, std::move(r), address);
        }
        for (const auto& [rid, other] : clients_)
            if (other.authed && rid != c.rid) SendFrame(rid, EventFrame(COMMSERV_EV_GONE_LIST, {address}));
        for (auto& s : services_) Guard("gone", [&] { s->OnClientGone(*this, address); });
    }

    void RemoveClient(const std::string& rid, const std::string& reason)
    {
        auto it = clients_.find(rid);
        if (it == clients_.end()) return;
        if (it->second.backlogBytes + InPipe(it->second) >= kTrimBytes) { // see Housekeeping
            trimAt_.insert(SteadyClock::now() + Ms(1000));
            if (it->second.fd >= 0) heldFds_.insert(it->second.fd);
        }
        ReleaseAddress(it->second, reason);
        const std::vector<std::uint64_t> asked(it->second.asked.begin(), it->second.asked.end());
        for (auto token : asked) TakeToken(token);
        // A token it still owes belongs to a request of a service or the router: it times out.
        const std::vector<std::uint64_t> owed(it->second.owed.begin(), it->second.owed.end());
        for (auto token : owed)
            if (auto t = tokens_.find(token); t != tokens_.end()) t->second.receiverRid.clear();
        it->second.owed.clear();
        backlogged_.erase(rid);
        if (auto r = ridOfFd_.find(it->second.fd); r != ridOfFd_.end() && r->second == rid) ridOfFd_.erase(r);
        clients_.erase(it);
        ++routeGen_;
    }

    // ---- reply tokens: kept with their deadline and in the sets of both clients they concern ----

    std::uint64_t AddToken(Waiting w)
    {
        Client* requester = nullptr;
        Client* receiver = nullptr;
        if (auto c = clients_.find(w.requesterRid); !w.requesterRid.empty() && c != clients_.end()) requester = &c->second;
        if (auto c = clients_.find(w.receiverRid); !w.receiverRid.empty() && c != clients_.end()) receiver = &c->second;
        return AddToken(std::move(w), requester, receiver);
    }

    // The same, the entries of the requester and the receiver (null: none) found already.
    std::uint64_t AddToken(Waiting w, Client* requester, Client* receiver)
    {
        const std::uint64_t token = nextToken_++;
        deadlines_.emplace(w.deadline, token);
        if (requester) requester->asked.insert(token);
        if (receiver) receiver->owed.insert(token);
        tokens_.emplace(token, std::move(w));
        return token;
    }

    std::optional<Waiting> TakeToken(std::uint64_t token)
    {
        auto it = tokens_.find(token);
        if (it == tokens_.end()) return std::nullopt;
        std::optional<Waiting> w(std::move(it->second));
        tokens_.erase(it);
        deadlines_.erase({w->deadline, token});
        if (auto c = clients_.find(w->requesterRid); !w->requesterRid.empty() && c != clients_.end())
            c->second.asked.erase(token);
        if (auto c = clients_.find(w->receiverRid); !w->receiverRid.empty() && c != clients_.end())
            c->second.owed.erase(token);
        return w;
    }

    static constexpr std::uint32_t kTokenLifeMs = 120000;
    static constexpr std::size_t kMaxFrame = vorna::detail::kFrameHead + vorna::detail::kMaxWireAddress +
                                             vorna::detail::kMaxWireText + COMMSERV_MAX_BODY;
    static constexpr int kIoThreads = 2;
    static constexpr int kPipeMessages = 10000;         // the library's queue per peer, to it
    static constexpr int kInboundMessages = 1000;       // and from it
    // ...and in bytes, by the router's own count (CheckInbound): every so many bytes read from a
    // connection, and at this pace for all; the handshake's bytes are not frames.
    static constexpr std::uint64_t kInboundCheckBytes = 1u << 20;
    static constexpr std::uint32_t kInboundSweepMs = 100;
    static constexpr std::uint64_t kHandshakeBytes = 1024;
    static constexpr std::uint32_t kInboundCloseMs = 200; // a peer cut for what it sent: its cut goes out first
    static constexpr std::uint64_t kTrimBytes = 1u << 20; // a client that held this much: trim after it
    static constexpr std::size_t kFrameOverhead = 64;   // counted per queued frame beside its bytes
    static constexpr std::size_t kRoomWindow = std::size_t{4} << 20; // backlog a paced sender may leave
    static constexpr std::uint64_t kPipeBudget = std::uint64_t{16} << 20; // not yet taken, at most (and half the cap)
    static constexpr std::uint32_t kCloseGraceMs = 10000; // a cut receiver's time to read what it was sent
    static constexpr std::size_t kMaxRefusalPeers = 4096; // told as "at least" past it
    static constexpr std::uint32_t kFreeLoginFailures = 3;
    static constexpr std::uint32_t kFirstLoginDelayMs = 200;
    static constexpr std::uint32_t kMaxLoginDelayMs = 5000;
    static constexpr std::uint32_t kThrottleMemoryMs = 60000;
    static constexpr std::size_t kMaxThrottledUsers = 10000;
    static constexpr std::size_t kMaxHashJobs = 64;
    static constexpr double kLoginAnswerBurst = 64;      // refused login attempts answered at once
    // and then each second: a client that waits for its answers never needs more (the library
    // tries a re-login every half second), and each answer to a flood costs a send
    static constexpr double kLoginAnswersPerSecond = 2;
    static constexpr const char* kTextThrottled = "Too many failed logins: try again later";
    static constexpr const char* kTextTooMany = "Too many requests waiting for replies";
    static constexpr const char* kTextForgedRead = "Read more than was sent";
    static constexpr const char* kTextSendsTooFast = "Sends faster than it is read";
    static constexpr const char* kTextTooBig = "Frame too big";
    // What a READ may say beyond what could have been taken before it is a lie: a few frames.
    static constexpr std::uint64_t kReadTolerance = 64u * 1024u;

    SimConfig config_;
    std::unique_ptr<zmq::context_t> ctx_;
    std::unique_ptr<zmq::socket_t> sock_;
    std::string bound_;
    std::thread thread_;
    std::atomic<std::thread::id> routerThreadId_{};
    std::atomic<bool> stop_{false};
    WakeFd wake_;
    timespec sleep_{};

    std::mutex taskMu_;
    std::deque<std::function<void()>> tasks_;

    mutable std::mutex errMu_;
    std::string lastError_;
    std::mutex logMu_;

    UserTable users_;
    std::optional<PasswordHash> extraPassword_;
    std::string versionText_;
    std::uint32_t heartbeatMisses_ = 3;

    std::unordered_map<std::string, Client> clients_;     // by routing id
    std::unordered_map<std::string, std::string> byAddress_; // address key -> routing id
    std::mutex svcMu_;
    std::vector<std::unique_ptr<Service>> services_;
    std::unordered_map<std::string, Service*> serviceByKey_;
    std::unordered_map<std::uint64_t, Waiting> tokens_;
    std::set<std::pair<TimePoint, std::uint64_t>> deadlines_;
    std::uint64_t nextToken_ = 1;
    std::map<std::uint64_t, Timer> timers_;
    std::multimap<TimePoint, std::uint64_t> timerQueue_;
    std::uint64_t nextTimer_ = 1;
    std::vector<std::string> unreachable_;
    TimePoint lastSweep_{};
    TimePoint frameTime_{}; // when the frames of this round came, to a few hundred frames
    TimePoint lastMonitorRead_{};
    static constexpr int kFramesPerRound = 4096; // read in one round, so timers keep their pace
    static constexpr int kBatch = 32;            // messages read before they are handled (ReceiveFrames)
    bool sentSinceRead_ = false; // a send may take the notification's edge (see Loop)
    std::array<Inbound, kBatch> batch_; // messages read and not yet handled (ReceiveFrames)
    std::uint64_t dropped_ = 0;
    TimePoint lastDropReport_{};
    std::set<std::string> backlogged_;    // clients with frames waiting in their backlog
    std::vector<std::string> overflowed_; // clients to cut for their queue after this round
    std::map<int, RefusalCount> refusals_; // by kind
    std::unordered_map<std::string, Throttle> userThrottle_; // by address key of the name tried
    std::unordered_map<std::string, std::uint64_t> groupQuestions_; // by the asker's address key
    int frameFd_ = -1; // the connection the frame in hand came on
    // Bumped whenever a client, an address or a service comes or goes: the entries kept below
    // (pointers into clients_, which stay valid while their entry is there) are good while it holds.
    std::uint64_t routeGen_ = 1;
    std::uint64_t senderGen_ = 0;
    Client* senderClient_ = nullptr; // the last sender found (FindClient)
    std::uint64_t destGen_ = 0;
    Client* destClient_ = nullptr;   // the client the last message went to, by its address as it came
    std::string destAddress_;
    std::string destKey_;
    std::string runRid_; // the peer of the frames being read, and its connection
    int runFd_ = -1;
    std::unique_ptr<zmq::socket_t> monitor_;        // the socket's connection events
    std::unordered_map<int, Connection> connections_; // by descriptor
    std::map<std::uint64_t, int> unauthenticated_;   // connections not logged in, oldest first
    std::unordered_map<int, std::string> ridOfFd_;   // the client that said HELLO on a connection
    std::uint64_t connectionSeq_ = 0;
    std::uint64_t closedUnauthenticated_ = 0;
    std::multimap<TimePoint, std::pair<int, std::string>> closeLater_; // connections of cut receivers
    std::multimap<TimePoint, std::string> probes_; // clients whose connection closed, to look for (StillThere)
    TimePoint lastInboundSweep_{};
    TimePoint lastSlice_{};
    std::vector<int> sweepFds_; // the sweep's connections, looked at in slices
    std::size_t sweepPos_ = 0;
    std::unordered_set<int> watched_; // connections that had bytes waiting at their last look
    std::uint64_t inboundTotal_ = 0;  // bytes waiting to be read, of all connections
    std::set<TimePoint> trimAt_;     // when to give freed memory back (after big holders left)
    std::unordered_set<int> heldFds_; // connections of clients that held much, removed: trim when gone
    int lastFd_ = -1;                  // the connection Consumed last counted on
    Connection* lastConnection_ = nullptr;

    std::thread hasher_;
    std::mutex hashMu_;
    std::condition_variable hashCv_;
    std::deque<LoginJob> hashJobs_;
    bool hashStop_ = false;
    std::atomic<std::uint64_t> checkMicros_{0}; // a password check's time (TimeCheck)

    std::mutex ruleMu_;
    std::unordered_map<std::string, ReplyRule> rules_;
};

SimRouter::SimRouter(SimConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}
SimRouter::~SimRouter() { impl_->Stop(); }
bool SimRouter::Start() { return impl_->Start(); }
void SimRouter::Stop() { impl_->Stop(); }
bool SimRouter::Running() const { return impl_->Running(); }
std::string SimRouter::Endpoint() const { return impl_->Endpoint(); }
std::string SimRouter::LastError() const { return impl_->LastError(); }
void SimRouter::SetReplyRule(const std::string& address, ReplyRule rule) { impl_->SetReplyRule(address, std::move(rule)); }
void SimRouter::ClearReplyRules() { impl_->ClearReplyRules(); }
bool SimRouter::CutClient(const std::string& address) { return impl_->CutClient(address); }
std::vector<std::string> SimRouter::Clients() { return impl_->ClientList(); }
std::uint64_t SimRouter::GroupQuestions(const std::string& address) { return impl_->CountGroupQuestions(address); }
std::uint64_t SimRouter::HeldBytes(const std::string& address) { return impl_->Held(address); }
bool SimRouter::Post(const std::string& from, const std::string& to, SimOut message)
{
    bool ok = false;
    impl_->Run([&](ServiceHost& h) { ok = h.Post(from, to, std::move(message)); });
    return ok;
}
SimOut SimRouter::Request(const std::string& from, const std::string& to, SimOut message, std::uint32_t timeoutMs)
{
    return impl_->RequestAndWait(from, to, std::move(message), timeoutMs);
}
Service* SimRouter::FindService(const std::string& address) { return impl_->FindService(address); }
void SimRouter::Run(const std::function<void(ServiceHost&)>& fn) { impl_->Run(fn); }
void SimRouter::Receive(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& frames)
{
    impl_->Receive(frames);
}

} // namespace vorna::sim
