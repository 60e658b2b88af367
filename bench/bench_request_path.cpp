// The request path as the program meets it: a caller, the simulator's router, and a service in
// another process; beside it, in the same run, the floor: bare ZeroMQ over the same two hops (a
// DEALER caller, a ROUTER forwarding by identity, a DEALER service in another process). The floor
// sends frames of the same length as ours, and its caller and forwarder each have a context of
// their own, as our session and router do.
//
// Both sides are set up once, then measured in short rounds, taking turns (who goes first
// alternates): a shared machine's load then weighs on both alike. Prints for each side the median
// over the rounds of: the round's median synchronous request-reply; the processor time per
// exchange of this process (caller and router, or caller and forwarder) and of the calling thread
// alone; how often a thread of this process, of the service's process, and of both went to sleep
// per exchange (the thread hand-offs, which the load does not change); the rate of posted messages
// (all counted by the service). The 99th percentile is over all exchanges. Then the median of the
// per-round ratios ours / floor.
//
// Ours is called in two ways, each measured against the floor in the same round: the session's
// own call from the thread that opened it with one request built once (as the floor sends one
// buffer); and a program's way, the free functions on the default session (opened from a
// configuration file, a callback registered) from a thread started for the round, building and
// freeing its request and reply on every call.
// Goals: latency and processor time within 1.2x the floor however the library is called, posts
// at least 75 % of the floor's rate.
//
// For the posts it also prints the processor time per post of all threads of both processes and of
// the busiest one (the stage that bounds the rate where every thread has a core, as on a quiet
// machine); BENCH_THREADS=1 lists each round's busiest threads on standard error.
// BENCH_SIDE=floor, ours or program runs only that side's rounds (after the same warm-up), for a
// profiler or a system-call count of one side alone; no ratios are printed then.
//
//   bench_request_path [exchanges, default 20000] [posts, default 200000] [rounds, default 10]
#include "CommServ.h"
#include "CommWire.h"
#include "Router.h"
#include "UserTable.h"

#include <zmq.hpp>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::uint16_t kRequest = 1;
constexpr std::uint16_t kPost = 7;
constexpr std::uint16_t kCount = 9;

double ProcessCpu()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
// Times a thread of this process went to sleep: each is a wake-up to pay for, whatever the load.
double ProcessSleeps()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_nvcsw);
}
// The same for another process (the service): the sum over its threads, read from /proc.
double SleepsOf(pid_t pid)
{
    namespace fs = std::filesystem;
    double total = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::strtod(line.c_str() + 24, nullptr);
    }
    return total;
}
// Processor time of every thread of a process (nanoseconds, by thread id), with the threads' names.
struct ThreadTime {
    std::string name;
    double ns = 0;
    double sleeps = 0;
};
std::map<std::string, ThreadTime> ThreadTimes(pid_t pid)
{
    namespace fs = std::filesystem;
    std::map<std::string, ThreadTime> out;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        ThreadTime t;
        std::ifstream(task.path() / "schedstat") >> t.ns;
        std::getline(std::ifstream(task.path() / "comm"), t.name);
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) t.sleeps = std::strtod(line.c_str() + 24, nullptr);
        out[std::to_string(pid) + "/" + task.path().filename().string()] = t;
    }
    return out;
}
// The busiest thread of this process and of the service while `run` posts `posts` messages:
// its processor time per message, which bounds the rate where every thread has a core of its own
// (a quiet machine), whatever the load meant for this run.
template <class Run>
double BusiestPerPost(pid_t service, int posts, std::string& name, double& allNs, Run run)
{
    auto before = ThreadTimes(::getpid());
    before.merge(ThreadTimes(service));
    run();
    auto after = ThreadTimes(::getpid());
    after.merge(ThreadTimes(service));
    double most = 0;
    allNs = 0;
    std::vector<std::pair<double, std::string>> all;
    for (const auto& [id, t] : after) {
        const auto it = before.find(id);
        const double ns = t.ns - (it == before.end() ? 0 : it->second.ns);
        const double sleeps = t.sleeps - (it == before.end() ? 0 : it->second.sleeps);
        allNs += ns / posts;
        all.emplace_back(ns / posts, id + " " + t.name + " sleeps/1000 posts " + std::to_string(1000 * sleeps / posts));
        if (ns > most) {
            most = ns;
            name = t.name;
        }
    }
    if (std::getenv("BENCH_THREADS")) {
        std::sort(all.rbegin(), all.rend());
        for (std::size_t i = 0; i < all.size() && i < 8; ++i) std::fprintf(stderr, "  %6.0f ns/post %s\n", all[i].first, all[i].second.c_str());
        std::fprintf(stderr, "\n");
    }
    return most / posts;
}

double ThreadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One round of one side.
struct Round {
    double median = 0;     // microseconds per exchange
    double processCpu = 0; // microseconds of this process's processor time per exchange
    double threadCpu = 0;  // the same, of the calling thread
    double sleeps = 0;     // times a thread of this process went to sleep, per exchange
    double serviceSleeps = 0; // the same, of the service's process
    double allSleeps = 0;     // both: the whole exchange's thread hand-offs
    double postsPerSecond = 0;
    double busiestNs = 0;     // processor time per post of the busiest thread
    double allNs = 0;         // and of all threads of both processes
    std::string busiest;      // its name
};

// Every round of one side, and all its exchange times (for the 99th percentile).
struct Side {
    std::vector<Round> rounds;
    std::vector<double> all;

    double MedianOf(double Round::*field) const
    {
        std::vector<double> v;
        for (const Round& r : rounds) v.push_back(r.*field);
        return Median(v);
    }
    double P99() const
    {
        std::vector<double> v = all;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * 99 / 100)];
    }
};

// Times `exchanges` calls of `exchange` into a round.
template <class Exchange>
void MeasureExchanges(Side& side, Round& round, int exchanges, pid_t service, Exchange exchange)
{
    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(exchanges));
    const double p0 = ProcessCpu();
    const double t0 = ThreadCpu();
    const double s0 = ProcessSleeps();
    const double v0 = SleepsOf(service);
    for (int i = 0; i < exchanges; ++i) {
        const auto a = SteadyClock::now();
        exchange();
        us.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - a).count());
    }
    round.processCpu = (ProcessCpu() - p0) * 1e6 / exchanges;
    round.threadCpu = (ThreadCpu() - t0) * 1e6 / exchanges;
    round.sleeps = (ProcessSleeps() - s0) / exchanges;
    round.serviceSleeps = (SleepsOf(service) - v0) / exchanges;
    round.allSleeps = round.sleeps + round.serviceSleeps;
    round.median = Median(us);
    side.all.insert(side.all.end(), us.begin(), us.end());
}

// A child process that waits for its endpoint on a pipe, then runs `serve` until the pipe closes.
template <class Serve>
pid_t StartChild(int& writeEnd, Serve serve)
{
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    const pid_t child = ::fork(); // before this process starts any thread
    if (child == 0) {
        ::close(fds[1]);
        std::FILE* in = ::fdopen(fds[0], "r");
        char line[256];
        if (!std::fgets(line, sizeof line, in)) _exit(1);
        std::string endpoint(line);
        endpoint.pop_back();
        serve(endpoint, in);
        _exit(0);
    }
    ::close(fds[0]);
    writeEnd = fds[1];
    return child;
}

void SendLine(int fd, const std::string& text)
{
    const std::string line = text + "\n";
    if (::write(fd, line.data(), line.size()) < 0) std::abort();
}

// Our frames on the wire: the floor sends frames of the same length.
const char* const kService = "B@BENCH";
const char* const kRequestText = "...sixteen byte";

std::size_t FrameLength(const CommServMsg& m)
{
    return vorna::detail::kFrameHead + std::strlen(m.address) + m.bodyLength;
}

// ---- the floor: bare ZeroMQ ----------------------------------------------------------------

// The service: answers requests, counts posts, answers the count.
void ZmqService(const std::string& endpoint, std::FILE*)
{
    zmq::context_t ctx(1);
    zmq::socket_t s(ctx, zmq::socket_type::dealer);
    s.set(zmq::sockopt::routing_id, "svc");
    s.set(zmq::sockopt::rcvhwm, 0);
    s.connect(endpoint);
    s.send(zmq::str_buffer("hello"), zmq::send_flags::none);
    std::uint64_t posts = 0;
    for (;;) {
        zmq::message_t m;
        if (!s.recv(m)) continue;
        const char kind = m.size() ? *static_cast<const char*>(m.data()) : 'Q';
        if (kind == 'R') {
            s.send(m, zmq::send_flags::none);
        } else if (kind == 'P') {
            ++posts;
        } else if (kind == 'C') {
            s.send(zmq::buffer(&posts, sizeof posts), zmq::send_flags::none);
        } else {
            return;
        }
    }
}

// The forwarder between the two: whatever one sends goes to the other.
void ZmqForwarder(zmq::socket_t& router, const std::atomic<bool>& stop)
{
    while (!stop) {
        zmq::pollitem_t item{router.handle(), 0, ZMQ_POLLIN, 0};
        if (zmq::poll(&item, 1, std::chrono::milliseconds(100)) <= 0) continue;
        zmq::message_t from, body;
        while (router.recv(from, zmq::recv_flags::dontwait)) {
            if (!router.recv(body)) break;
            const bool fromService = from.to_string_view() == "svc";
            if (!fromService || body.to_string_view() != "hello") {
                router.send(zmq::buffer(std::string(fromService ? "cli" : "svc")), zmq::send_flags::sndmore);
                router.send(body, zmq::send_flags::none);
            }
        }
    }
}

class Floor {
public:
    Floor(int svcPipe, std::size_t requestLength, std::size_t postLength)
        : svcPipe_(svcPipe), request_(requestLength, '.'), post_(postLength, '.')
    {
        request_[0] = 'R';
        post_[0] = 'P';
        router_.set(zmq::sockopt::sndhwm, 0);
        router_.set(zmq::sockopt::rcvhwm, 0);
        router_.bind("tcp://127.0.0.1:*");
        const std::string endpoint = router_.get(zmq::sockopt::last_endpoint);
        caller_.set(zmq::sockopt::routing_id, "cli");
        caller_.set(zmq::sockopt::sndhwm, 0);
        caller_.connect(endpoint);
        // The service says hello before the forwarder runs, so it is known when the first request comes.
        SendLine(svcPipe_, endpoint);
        zmq::message_t from, body;
        if (!router_.recv(from) || !router_.recv(body)) std::abort();
        forwarder_ = std::thread([this] { ZmqForwarder(router_, stop_); });
    }
    ~Floor()
    {
        caller_.send(zmq::str_buffer("Q"), zmq::send_flags::none);
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the quit leaves before the sockets close
        stop_ = true;
        forwarder_.join();
    }

    void Exchange()
    {
        caller_.send(zmq::buffer(request_), zmq::send_flags::none);
        zmq::message_t reply;
        if (!caller_.recv(reply)) std::abort();
    }

    double Posts(int posts)
    {
        const auto start = SteadyClock::now();
        for (int i = 0; i < posts; ++i) caller_.send(zmq::buffer(post_), zmq::send_flags::none);
        caller_.send(zmq::str_buffer("C"), zmq::send_flags::none);
        zmq::message_t count;
        if (!caller_.recv(count)) std::abort();
        const double rate = posts / std::chrono::duration<double>(SteadyClock::now() - start).count();
        std::uint64_t got = 0;
        std::memcpy(&got, count.data(), std::min(count.size(), sizeof got));
        posted_ += static_cast<std::uint64_t>(posts);
        if (got != posted_)
            std::fprintf(stderr, "floor: %llu of %llu posts counted\n", static_cast<unsigned long long>(got),
                         static_cast<unsigned long long>(posted_));
        return rate;
    }

private:
    int svcPipe_;
    std::string request_, post_;
    zmq::context_t routerCtx_{1}, callerCtx_{1};
    zmq::socket_t router_{routerCtx_, zmq::socket_type::router};
    zmq::socket_t caller_{callerCtx_, zmq::socket_type::dealer};
    std::atomic<bool> stop_{false};
    std::thread forwarder_;
    std::uint64_t posted_ = 0;
};

// ---- ours: the messaging library through the simulator's router ------------------------------

std::string MakeData()
{
    namespace fs = std::filesystem;
    const std::string dir = (fs::temp_directory_path() / ("vorna-path-" + std::to_string(::getpid()))).string();
    fs::create_directories(dir);
    std::ofstream(dir + "/users.txt") << vorna::sim::MakeUserLine("A@BENCH", "-", "a", 8) << "\n"
                                      << vorna::sim::MakeUserLine("B@BENCH", "-", "b", 8) << "\n"
                                      << vorna::sim::MakeUserLine("C@BENCH", "-", "c", 8) << "\n";
    std::ofstream(dir + "/router.ini") << "[Router]\nExtraPassword=" << vorna::sim::PasswordHash::Make("X", 8).ToText()
                                       << "\n";
    return dir;
}

CommServSettings Settings(const std::string& endpoint)
{
    CommServSettings s;
    s.endpoint = endpoint;
    s.sendTimeoutMs = 10000;
    s.pingMs = 1000;
    return s;
}

// The service: a session logged in as B that answers requests, counts posts, answers the count.
void OurService(const std::string& endpoint, std::FILE* in)
{
    CommServSession b;
    std::atomic<std::uint64_t> posts{0};
    if (!b.Open(Settings(endpoint))) _exit(3);
    b.RegisterCallback("BENCH", [&](CommServMsg* m, CommServMsg* reply) {
        if (!m) return COMMSERV_RC_HANDLED;
        if (m->type == kPost) posts.fetch_add(1, std::memory_order_relaxed);
        if (reply && m->type == kRequest) CommServSetMsgBody(reply, m->body, m->bodyLength);
        if (reply && m->type == kCount) CommServMsgCompose(reply, "4", static_cast<std::uint32_t>(posts.load()));
        return COMMSERV_RC_HANDLED;
    });
    if (!b.Identify("B@BENCH", "b", "X")) _exit(4);
    char line[16];
    (void)std::fgets(line, sizeof line, in); // the bench says when to go
    b.Close();
}

// A message to the service, built once.
struct BenchMsg {
    CommServMsg m;
    BenchMsg(std::uint16_t type, std::uint8_t header)
    {
        CommServConstructMsg(&m);
        CommServSetMsgToAddress(&m, kService);
        m.type = type;
        m.header = header;
    }
    ~BenchMsg() { CommServDestructMsg(&m); }
    BenchMsg(const BenchMsg&) = delete;
    BenchMsg& operator=(const BenchMsg&) = delete;
};

class Ours {
public:
    Ours(int svcPipe, const std::string& dataDir) : svcPipe_(svcPipe), router_(Config(dataDir))
    {
        CommServConstructMsg(&reply_);
        CommServMsgCompose(&request_.m, "c", kRequestText);
        CommServMsgCompose(&post_.m, "44", 1u, 2u);
        if (!router_.Start()) std::abort();
        SendLine(svcPipe_, router_.Endpoint());
        if (!a_.Open(Settings(router_.Endpoint())) || !a_.Identify("A@BENCH", "a", "X")) std::abort();
        // The program's way: the default session, opened from its configuration file.
        const std::string ini = dataDir + "/QelGUI.ini";
        std::ofstream(ini) << "[COMMSERV]\nEndpoint=" << router_.Endpoint() << "\nSendTimeout=10000\n";
        if (!CommServOpenPath(ini.c_str())) std::abort();
        CommServRegisterCallback("BENCH", [](CommServMsg*, CommServMsg*) { return COMMSERV_RC_HANDLED; });
        if (!CommServIdentify("C@BENCH", "c", "X")) std::abort();
        // The service is there once it answers.
        for (const auto giveUp = SteadyClock::now() + std::chrono::seconds(20); AskCount() == 0;) {
            a_.PostMsg(&post_.m);
            if (SteadyClock::now() > giveUp) std::abort();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        counted_ = AskCount();
    }
    ~Ours()
    {
        CommServDestructMsg(&reply_);
        SendLine(svcPipe_, "stop");
        CommServClose();
        a_.Close();
        router_.Stop();
    }

    std::size_t RequestLength() const { return FrameLength(request_.m); }
    std::size_t PostLength() const { return FrameLength(post_.m); }

    void Exchange()
    {
        if (!a_.SendMsg(&request_.m, &reply_)) std::abort();
    }

    // The same request as a program makes it: built, sent and freed on every call.
    static void ProgramExchange()
    {
        CommServMsg request, reply;
        CommServConstructMsg(&request);
        CommServConstructMsg(&reply);
        CommServSetMsgToAddress(&request, kService);
        request.type = kRequest;
        request.header = COMMSERV_HEADER_COREMSG;
        CommServMsgCompose(&request, "c", kRequestText);
        if (!CommServSendMsg(&request, &reply)) std::abort();
        CommServDestructMsg(&reply);
        CommServDestructMsg(&request);
    }

    double Posts(int posts)
    {
        const auto start = SteadyClock::now();
        for (int i = 0; i < posts; ++i)
            if (!a_.PostMsg(&post_.m)) std::abort();
        std::uint64_t got = 0;
        for (const auto giveUp = start + std::chrono::seconds(60); SteadyClock::now() < giveUp;) {
            got = AskCount() - counted_;
            if (got >= static_cast<std::uint64_t>(posts)) break;
        }
        const double rate = static_cast<double>(got) / std::chrono::duration<double>(SteadyClock::now() - start).count();
        if (got != static_cast<std::uint64_t>(posts))
            std::fprintf(stderr, "ours: %llu of %d posts counted\n", static_cast<unsigned long long>(got), posts);
        counted_ += got;
        return rate;
    }

private:
    static vorna::sim::SimConfig Config(const std::string& dataDir)
    {
        vorna::sim::SimConfig config;
        config.endpoint = "tcp://127.0.0.1:*";
        config.dataDir = dataDir;
        config.logToStderr = false;
        return config;
    }

    std::uint64_t AskCount()
    {
        BenchMsg q(kCount, COMMSERV_HEADER_COREMSG);
        CommServMsg r;
        CommServConstructMsg(&r);
        std::uint32_t n = 0;
        if (a_.SendMsg(&q.m, &r)) CommServMsgParse(&r, "4", &n);
        CommServDestructMsg(&r);
        return n;
    }

    int svcPipe_;
    vorna::sim::SimRouter router_;
    CommServSession a_;
    BenchMsg request_{kRequest, COMMSERV_HEADER_COREMSG};
    BenchMsg post_{kPost, COMMSERV_HEADER_TEXT};
    CommServMsg reply_;
    std::uint64_t counted_ = 0;
};

void Print(const char* name, const Side& s)
{
    std::printf("%-24s median %7.1f us  p99 %7.1f us  cpu/exchange: process %6.1f us, caller thread %6.1f us  "
                "sleeps/exchange %4.1f (service %4.1f, both %4.1f)",
                name, s.MedianOf(&Round::median), s.P99(), s.MedianOf(&Round::processCpu), s.MedianOf(&Round::threadCpu),
                s.MedianOf(&Round::sleeps), s.MedianOf(&Round::serviceSleeps), s.MedianOf(&Round::allSleeps));
    if (const double posts = s.MedianOf(&Round::postsPerSecond); posts > 0)
        std::printf("  posts %9.0f/s (processor time per post: all threads %.0f ns, the busiest %.0f ns: %s)", posts,
                    s.MedianOf(&Round::allNs), s.MedianOf(&Round::busiestNs), s.rounds.back().busiest.c_str());
    std::printf("\n");
}

// Ours / floor in each round.
std::vector<double> RatiosOf(const Side& ours, const Side& floor, double Round::*field)
{
    std::vector<double> v;
    for (std::size_t i = 0; i < ours.rounds.size(); ++i) v.push_back(ours.rounds[i].*field / floor.rounds[i].*field);
    std::sort(v.begin(), v.end());
    return v;
}
// Their median.
double RatioOf(const Side& ours, const Side& floor, double Round::*field) { return Median(RatiosOf(ours, floor, field)); }
// Their range, for the reader: "a-b".
std::string RangeOf(const Side& ours, const Side& floor, double Round::*field)
{
    const auto v = RatiosOf(ours, floor, field);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.2f-%.2f", v.empty() ? 0 : v.front(), v.empty() ? 0 : v.back());
    return buf;
}

} // namespace

int main(int argc, char** argv)
{
    const int exchanges = argc > 1 ? std::max(100, std::atoi(argv[1])) : 20000;
    const int posts = argc > 2 ? std::max(100, std::atoi(argv[2])) : 200000;
    const int rounds = argc > 3 ? std::clamp(std::atoi(argv[3]), 1, 1000) : 10;
    const int perRound = std::max(10, exchanges / rounds);
    const int postsPerRound = std::max(10, posts / rounds);
    const std::string dataDir = MakeData();
    int zmqPipe = -1, ourPipe = -1;
    const pid_t zmqChild = StartChild(zmqPipe, ZmqService);
    const pid_t ourChild = StartChild(ourPipe, OurService);

    Side floorSide, ourSide, programSide;
    std::size_t requestLength = 0, postLength = 0;
    {
        Ours ours(ourPipe, dataDir);
        requestLength = ours.RequestLength();
        postLength = ours.PostLength();
        Floor floor(zmqPipe, requestLength, postLength);
        const std::string only = std::getenv("BENCH_SIDE") ? std::getenv("BENCH_SIDE") : "";
        for (int i = 0; i < perRound; ++i) {
            if (only.empty() || only == "floor") floor.Exchange();
            if (only.empty() || only == "ours") ours.Exchange();
            if (only.empty() || only == "program") Ours::ProgramExchange();
        }
        for (int r = 0; r < rounds; ++r) {
            Round f, o, p;
            const bool listThreads = std::getenv("BENCH_THREADS") != nullptr;
            std::string unused;
            double unusedNs = 0;
            auto runFloor = [&] {
                if (listThreads) std::fprintf(stderr, "floor exchanges:\n");
                BusiestPerPost(zmqChild, listThreads ? perRound : 1, unused, unusedNs,
                               [&] { MeasureExchanges(floorSide, f, perRound, zmqChild, [&] { floor.Exchange(); }); });
                f.busiestNs = BusiestPerPost(zmqChild, postsPerRound, f.busiest, f.allNs,
                                             [&] { f.postsPerSecond = floor.Posts(postsPerRound); });
            };
            auto runOurs = [&] {
                if (listThreads) std::fprintf(stderr, "our exchanges:\n");
                BusiestPerPost(ourChild, listThreads ? perRound : 1, unused, unusedNs,
                               [&] { MeasureExchanges(ourSide, o, perRound, ourChild, [&] { ours.Exchange(); }); });
                o.busiestNs = BusiestPerPost(ourChild, postsPerRound, o.busiest, o.allNs,
                                             [&] { o.postsPerSecond = ours.Posts(postsPerRound); });
            };
            auto runProgram = [&] { // from a thread of its own, started for the round
                if (listThreads) std::fprintf(stderr, "program's exchanges:\n");
                BusiestPerPost(ourChild, listThreads ? perRound : 1, unused, unusedNs, [&] {
                    std::thread caller([&] {
                        pthread_setname_np(pthread_self(), "bench-program");
                        MeasureExchanges(programSide, p, perRound, ourChild, &Ours::ProgramExchange);
                    });
                    caller.join();
                });
            };
            if (only == "floor") {
                runFloor();
            } else if (only == "ours") {
                runOurs();
            } else if (only == "program") {
                runProgram();
            } else if (r % 2 == 0) {
                runFloor();
                runOurs();
                runProgram();
            } else {
                runProgram();
                runOurs();
                runFloor();
            }
            floorSide.rounds.push_back(f);
            ourSide.rounds.push_back(o);
            programSide.rounds.push_back(p);
        }
    }
    ::close(zmqPipe);
    ::close(ourPipe);
    ::waitpid(zmqChild, nullptr, 0);
    ::waitpid(ourChild, nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);

    std::printf("synchronous request-reply to a service in another process, two hops, frames of %zu bytes: %d rounds "
                "of %d exchanges and %d posts (%zu bytes) on each side, taking turns\n",
                requestLength, rounds, perRound, postsPerRound, postLength);
    Print("bare ZeroMQ (floor)", floorSide);
    Print("library through router", ourSide);
    Print("program's calls", programSide);
    if (std::getenv("BENCH_SIDE") && *std::getenv("BENCH_SIDE")) return 0; // one side alone: nothing to compare
    auto verdict = [](bool ok) { return ok ? "met" : "MISSED"; };
    std::printf("median of per-round ratios to the floor (goals: latency and process cpu <= 1.2x, posts >= 75 %%):\n");
    for (const auto& [name, side] : {std::pair<const char*, const Side*>{"library through router", &ourSide},
                                     std::pair<const char*, const Side*>{"program's calls", &programSide}}) {
        const double latency = RatioOf(*side, floorSide, &Round::median);
        const double cpu = RatioOf(*side, floorSide, &Round::processCpu);
        std::printf("  %-24s latency %.2fx (%s; rounds %s), process cpu %.2fx (%s), calling thread cpu %.2fx\n", name,
                    latency, verdict(latency <= 1.2), RangeOf(*side, floorSide, &Round::median).c_str(), cpu,
                    verdict(cpu <= 1.2), RatioOf(*side, floorSide, &Round::threadCpu));
    }
    const double postShare = RatioOf(ourSide, floorSide, &Round::postsPerSecond);
    std::printf("  %-24s posts %.0f %% (%s; rounds %s); processor time per post %.2fx the floor's, of the busiest "
                "thread %.2fx\n",
                "library through router", 100 * postShare, verdict(postShare >= 0.75),
                RangeOf(ourSide, floorSide, &Round::postsPerSecond).c_str(), RatioOf(ourSide, floorSide, &Round::allNs),
                RatioOf(ourSide, floorSide, &Round::busiestNs));
    return 0;
}
