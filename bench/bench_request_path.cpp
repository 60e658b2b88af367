// The request path as the program meets it: a caller, the simulator's router, and a service in
// another process; beside it, in the same run, the floor: bare ZeroMQ over the same two hops (a
// DEALER caller, a ROUTER forwarding by identity, a DEALER service in another process).
//
// Prints for each side the median and 99th percentile of a synchronous request-reply, the
// processor time per exchange of this process (caller and router, or caller and forwarder) and of
// the calling thread alone, and the rate of posted messages (all counted by the service); then our
// figures as a ratio of the floor's. Posts go in five rounds on each side; the median round counts. Goals: latency and processor time within 1.5x the floor, posts
// at least 60 % of the floor's rate.
//
//   bench_request_path [exchanges, default 20000] [posts, default 200000]
#include "CommServ.h"
#include "Router.h"
#include "UserTable.h"

#include <zmq.hpp>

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
double ThreadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Figures {
    double median = 0, p99 = 0;   // microseconds per exchange
    double processCpu = 0;        // microseconds of this process's processor time per exchange
    double threadCpu = 0;         // the same, of the calling thread
    double postsPerSecond = 0;
};

// Posts are sent in several rounds; the rate is the median round's (the machine may be shared).
constexpr int kPostRounds = 5;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Times `exchanges` calls of `exchange` after a warm-up.
template <class Exchange>
void MeasureExchanges(Figures& f, int exchanges, Exchange exchange)
{
    for (int i = 0; i < exchanges / 10; ++i) exchange();
    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(exchanges));
    const double p0 = ProcessCpu();
    const double t0 = ThreadCpu();
    for (int i = 0; i < exchanges; ++i) {
        const auto a = SteadyClock::now();
        exchange();
        us.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - a).count());
    }
    f.processCpu = (ProcessCpu() - p0) * 1e6 / exchanges;
    f.threadCpu = (ThreadCpu() - t0) * 1e6 / exchanges;
    std::sort(us.begin(), us.end());
    f.median = us[us.size() / 2];
    f.p99 = us[std::min(us.size() - 1, us.size() * 99 / 100)];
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

Figures Floor(int svcPipe, int exchanges, int posts)
{
    Figures f;
    zmq::context_t ctx(1);
    zmq::socket_t router(ctx, zmq::socket_type::router);
    router.set(zmq::sockopt::sndhwm, 0);
    router.set(zmq::sockopt::rcvhwm, 0);
    router.bind("tcp://127.0.0.1:*");
    const std::string endpoint = router.get(zmq::sockopt::last_endpoint);
    zmq::socket_t caller(ctx, zmq::socket_type::dealer);
    caller.set(zmq::sockopt::routing_id, "cli");
    caller.set(zmq::sockopt::sndhwm, 0);
    caller.connect(endpoint);
    // The service says hello before the forwarder runs, so it is known when the first request comes.
    SendLine(svcPipe, endpoint);
    {
        zmq::message_t from, body;
        if (!router.recv(from) || !router.recv(body)) std::abort();
    }
    std::atomic<bool> stop{false};
    std::thread forwarder([&] { ZmqForwarder(router, stop); });
    char request[17] = "R...sixteen byte";
    MeasureExchanges(f, exchanges, [&] {
        caller.send(zmq::buffer(request, sizeof request), zmq::send_flags::none);
        zmq::message_t reply;
        if (!caller.recv(reply)) std::abort();
    });
    const char post[9] = "P.......";
    std::vector<double> rates;
    for (int round = 1; round <= kPostRounds; ++round) {
        const auto start = SteadyClock::now();
        for (int i = 0; i < posts; ++i) caller.send(zmq::buffer(post, sizeof post), zmq::send_flags::none);
        caller.send(zmq::str_buffer("C"), zmq::send_flags::none);
        zmq::message_t count;
        if (!caller.recv(count)) std::abort();
        std::uint64_t got = 0;
        std::memcpy(&got, count.data(), std::min(count.size(), sizeof got));
        rates.push_back(posts / std::chrono::duration<double>(SteadyClock::now() - start).count());
        if (got != static_cast<std::uint64_t>(posts) * static_cast<std::uint64_t>(round))
            std::fprintf(stderr, "floor: %llu of %d posts counted\n", static_cast<unsigned long long>(got), posts * round);
    }
    f.postsPerSecond = Median(rates);
    caller.send(zmq::str_buffer("Q"), zmq::send_flags::none);
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the quit leaves before the sockets close
    stop = true;
    forwarder.join();
    return f;
}

// ---- ours: the messaging library through the simulator's router ------------------------------

std::string MakeData()
{
    namespace fs = std::filesystem;
    const std::string dir = (fs::temp_directory_path() / ("vorna-path-" + std::to_string(::getpid()))).string();
    fs::create_directories(dir);
    std::ofstream(dir + "/users.txt") << vorna::sim::MakeUserLine("A@BENCH", "-", "a", 8) << "\n"
                                      << vorna::sim::MakeUserLine("B@BENCH", "-", "b", 8) << "\n";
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

std::uint64_t AskCount(CommServSession& a)
{
    CommServMsg q, r;
    CommServConstructMsg(&q);
    CommServConstructMsg(&r);
    CommServSetMsgToAddress(&q, "B@BENCH");
    q.type = kCount;
    q.header = COMMSERV_HEADER_COREMSG;
    std::uint32_t n = 0;
    if (a.SendMsg(&q, &r)) CommServMsgParse(&r, "4", &n);
    CommServDestructMsg(&q);
    CommServDestructMsg(&r);
    return n;
}

Figures Ours(int svcPipe, const std::string& dataDir, int exchanges, int posts)
{
    Figures f;
    vorna::sim::SimConfig config;
    config.endpoint = "tcp://127.0.0.1:*";
    config.dataDir = dataDir;
    config.logToStderr = false;
    vorna::sim::SimRouter router(config);
    if (!router.Start()) std::abort();
    SendLine(svcPipe, router.Endpoint());
    CommServSession a;
    if (!a.Open(Settings(router.Endpoint())) || !a.Identify("A@BENCH", "a", "X")) std::abort();
    // The service is there once it answers.
    for (const auto giveUp = SteadyClock::now() + std::chrono::seconds(20); AskCount(a) == 0;) {
        CommServMsg probe;
        CommServConstructMsg(&probe);
        CommServSetMsgToAddress(&probe, "B@BENCH");
        probe.type = kPost;
        probe.header = COMMSERV_HEADER_TEXT;
        a.PostMsg(&probe);
        CommServDestructMsg(&probe);
        if (SteadyClock::now() > giveUp) std::abort();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::uint64_t probes = AskCount(a);

    CommServMsg req, reply;
    CommServConstructMsg(&req);
    CommServConstructMsg(&reply);
    CommServSetMsgToAddress(&req, "B@BENCH");
    req.type = kRequest;
    req.header = COMMSERV_HEADER_COREMSG;
    CommServMsgCompose(&req, "c", "...sixteen byte");
    MeasureExchanges(f, exchanges, [&] {
        if (!a.SendMsg(&req, &reply)) std::abort();
    });
    CommServDestructMsg(&req);
    CommServDestructMsg(&reply);

    CommServMsg post;
    CommServConstructMsg(&post);
    CommServSetMsgToAddress(&post, "B@BENCH");
    post.type = kPost;
    post.header = COMMSERV_HEADER_TEXT;
    CommServMsgCompose(&post, "44", 1u, 2u);
    std::vector<double> rates;
    std::uint64_t before = probes;
    for (int round = 0; round < kPostRounds; ++round) {
        const auto start = SteadyClock::now();
        for (int i = 0; i < posts; ++i)
            if (!a.PostMsg(&post)) std::abort();
        std::uint64_t got = 0;
        for (const auto giveUp = start + std::chrono::seconds(60); SteadyClock::now() < giveUp;) {
            got = AskCount(a) - before;
            if (got >= static_cast<std::uint64_t>(posts)) break;
        }
        rates.push_back(static_cast<double>(got) / std::chrono::duration<double>(SteadyClock::now() - start).count());
        if (got != static_cast<std::uint64_t>(posts)) std::fprintf(stderr, "ours: %llu of %d posts counted\n",
                                                                  static_cast<unsigned long long>(got), posts);
        before += got;
    }
    f.postsPerSecond = Median(rates);
    CommServDestructMsg(&post);
    SendLine(svcPipe, "stop");
    a.Close();
    router.Stop();
    return f;
}

void Print(const char* name, const Figures& f)
{
    std::printf("%-26s median %7.1f us  p99 %7.1f us  cpu/exchange: process %6.1f us, caller thread %6.1f us  "
                "posts %9.0f/s\n",
                name, f.median, f.p99, f.processCpu, f.threadCpu, f.postsPerSecond);
}

} // namespace

int main(int argc, char** argv)
{
    const int exchanges = argc > 1 ? std::max(100, std::atoi(argv[1])) : 20000;
    const int posts = argc > 2 ? std::max(100, std::atoi(argv[2])) : 200000;
    const std::string dataDir = MakeData();
    int zmqPipe = -1, ourPipe = -1;
    const pid_t zmqChild = StartChild(zmqPipe, ZmqService);
    const pid_t ourChild = StartChild(ourPipe, OurService);

    const Figures floor = Floor(zmqPipe, exchanges, posts);
    const Figures ours = Ours(ourPipe, dataDir, exchanges, posts);
    ::close(zmqPipe);
    ::close(ourPipe);
    ::waitpid(zmqChild, nullptr, 0);
    ::waitpid(ourChild, nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);

    std::printf("synchronous request-reply to a service in another process, two hops, %d exchanges; %d posts\n",
                exchanges, posts);
    Print("bare ZeroMQ (floor)", floor);
    Print("library through router", ours);
    auto verdict = [](bool ok) { return ok ? "met" : "MISSED"; };
    std::printf("ratios to the floor: median %.2fx (goal <= 1.5x: %s), process cpu %.2fx (goal <= 1.5x: %s), caller "
                "thread cpu %.2fx, posts %.0f %% (goal >= 60 %%: %s)\n",
                ours.median / floor.median, verdict(ours.median <= 1.5 * floor.median), ours.processCpu / floor.processCpu,
                verdict(ours.processCpu <= 1.5 * floor.processCpu), ours.threadCpu / floor.threadCpu,
                100 * ours.postsPerSecond / floor.postsPerSecond, verdict(ours.postsPerSecond >= 0.6 * floor.postsPerSecond));
    std::printf("(one run on a shared machine: compare the ratios, not the absolute figures)\n");
    return 0;
}
