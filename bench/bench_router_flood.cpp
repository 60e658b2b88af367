// The simulator's router under hostile load, as a program (not a Google Benchmark): two good
// clients run request-reply against the echo service while raw peers flood the router, and the
// program prints the good clients' latency before and during each flood, and the router's resident
// memory under a flood of replies nobody reads. The router runs in a child process so that its
// memory is its own.
//
//   bench_router_flood [flood size, default 100000]
//
// Floods: requests to a peer that never reads them; wrong passwords; malformed frames; malformed
// logins (and the log they write); requests for 1 KB and for 1 MB replies that the asker never
// reads; Data-Server subscriptions of a client that never reads (as requests and as posts); many
// connections guessing unknown names while a real user logs in; connections that never log in.
// Goal: the median during a flood at most twice the median before; the router's memory below its
// start plus its queue cap plus 16 MB.
#include "CommServ.h"
#include "CommWire.h"
#include "DataServer.h"
#include "Router.h"
#include "UserTable.h"

#include <zmq.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;
using vorna::detail::EncodeFrame;
using vorna::detail::FrameKind;
using vorna::detail::kFlagWantsReply;
using vorna::detail::WireFrame;

constexpr const char* kExtra = "X";
constexpr std::size_t kQueueCap = 32u * 1024u * 1024u;

std::string MakeData()
{
    namespace fs = std::filesystem;
    const std::string dir = (fs::temp_directory_path() / ("vorna-flood-" + std::to_string(::getpid()))).string();
    fs::create_directories(dir);
    // Real key stretching (4096 rounds), so that password guessing costs what it costs.
    std::ofstream users(dir + "/users.txt");
    for (const char* name : {"A@BENCH", "B@BENCH", "F@BENCH", "S@BENCH", "U@BENCH", "V@BENCH", "W@BENCH", "X@BENCH"})
        users << vorna::sim::MakeUserLine(name, "-", "pw") << "\n";
    std::ofstream(dir + "/router.ini") << "[Router]\nExtraPassword=" << vorna::sim::PasswordHash::Make(kExtra, 4096).ToText()
                                       << "\n";
    return dir;
}

// The router's process: writes its endpoint and its log byte count to the pipe, then waits.
[[noreturn]] void RunRouter(const std::string& dataDir, int out)
{
    std::atomic<std::uint64_t> logBytes{0};
    vorna::sim::SimConfig config;
    config.endpoint = "tcp://127.0.0.1:*";
    config.dataDir = dataDir;
    config.logToStderr = false;
    config.queueBytes = kQueueCap;
    config.logSink = [&](const std::string& line) { logBytes += line.size() + 1; };
    vorna::sim::SimRouter router(config);
    if (!router.Start()) _exit(2);
    // A Quote table to subscribe to, changing as a market's would.
    router.Run([](vorna::sim::ServiceHost& host) {
        vorna::sim::DataServer* ds = vorna::sim::DataServerService::Of(host);
        if (!ds) _exit(2);
        for (int i = 0; i < 5000; ++i)
            ds->AddRow("Quote", {{"price", std::to_string(100 + i % 50)}, {"qty", "10"}, {"issue_name", "I" + std::to_string(i % 200)}});
        ds->StartLoad("Quote", "qty", 2000);
    });
    const std::string endpoint = router.Endpoint() + "\n";
    if (::write(out, endpoint.data(), endpoint.size()) < 0) _exit(2);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::string line = std::to_string(logBytes.load()) + "\n";
        if (::write(out, line.data(), line.size()) < 0) _exit(0); // the bench is gone
    }
}

long FdCount(pid_t pid)
{
    std::error_code ec;
    long n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

long RssKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// A raw peer: speaks the wire form, reads nothing unless asked.
struct RawPeer {
    std::shared_ptr<zmq::context_t> ctx;
    zmq::socket_t sock;
    explicit RawPeer(const std::string& endpoint, std::shared_ptr<zmq::context_t> shared = {}, bool reconnect = true)
        : ctx(shared ? std::move(shared) : std::make_shared<zmq::context_t>(1)), sock(*ctx, zmq::socket_type::dealer)
    {
        sock.set(zmq::sockopt::linger, 0);
        if (!reconnect) sock.set(zmq::sockopt::reconnect_ivl, -1);
        sock.set(zmq::sockopt::sndhwm, 0);
        sock.connect(endpoint);
    }
    void Send(const WireFrame& f) { sock.send(EncodeFrame(f), zmq::send_flags::none); }
    void Hello()
    {
        WireFrame hello;
        hello.kind = FrameKind::Hello;
        hello.aux = 60000;
        Send(hello);
    }
    void SendLogin(const char* name, const std::string& password, std::uint64_t id)
    {
        const std::string body = password + std::string(1, '\0') + kExtra + std::string(1, '\0');
        WireFrame login;
        login.kind = FrameKind::Login;
        login.id = id;
        login.address = name;
        login.body = reinterpret_cast<const std::uint8_t*>(body.data());
        login.bodyLength = static_cast<std::uint32_t>(body.size());
        Send(login);
    }
    bool Login(const char* name)
    {
        Hello();
        SendLogin(name, "pw", 1);
        sock.set(zmq::sockopt::rcvtimeo, 30000);
        for (;;) {
            zmq::message_t m;
            if (!sock.recv(m)) return false;
            WireFrame f;
            if (vorna::detail::DecodeFrame(m.data(), m.size(), f) && f.kind == FrameKind::Result && f.id == 1)
                return f.aux == 1;
        }
    }
    // Data-Server opens of the whole Quote table (Dynamic), as requests or as posts.
    void Opens(int count, bool asPosts)
    {
        for (int i = 0; i < count; ++i) {
            std::vector<std::uint8_t> body;
            const std::uint32_t id = static_cast<std::uint32_t>(i) + 1;
            for (int b = 0; b < 4; ++b) body.push_back(static_cast<std::uint8_t>(id >> (8 * b)));
            body.push_back(1); // Dynamic
            for (const char* text : {"Quote", "", "", "", ""}) body.insert(body.end(), text, text + std::strlen(text) + 1);
            body.insert(body.end(), 4, 0);
            WireFrame f;
            f.kind = FrameKind::Msg;
            f.header = COMMSERV_HEADER_DS;
            f.type = 0x8601;
            f.flags = asPosts ? 0 : kFlagWantsReply;
            f.id = id;
            f.address = ".ds";
            f.body = body.data();
            f.bodyLength = static_cast<std::uint32_t>(body.size());
            Send(f);
        }
    }
    void Requests(const char* to, int count, std::size_t bodyBytes)
    {
        const std::vector<std::uint8_t> body(bodyBytes, 0x55);
        for (int i = 0; i < count; ++i) {
            WireFrame f;
            f.kind = FrameKind::Msg;
            f.type = 1;
            f.flags = kFlagWantsReply;
            f.id = static_cast<std::uint64_t>(i) + 100;
            f.address = to;
            f.body = body.data();
            f.bodyLength = static_cast<std::uint32_t>(body.size());
            Send(f);
        }
    }
};

// Two good clients timing echo requests, each sample tagged with the phase it fell in.
struct GoodClients {
    std::atomic<int> phase{0};
    std::atomic<bool> stop{false};
    std::mutex mu;
    std::vector<std::vector<double>> samples{16};
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};

    void Start(const std::string& endpoint)
    {
        for (const char* name : {"A@BENCH", "B@BENCH"}) {
            threads.emplace_back([this, endpoint, name] {
                CommServSession session;
                CommServSettings s;
                s.endpoint = endpoint;
                s.sendTimeoutMs = 30000;
                if (!session.Open(s) || !session.Identify(name, "pw", kExtra)) {
                    std::fprintf(stderr, "%s cannot log in\n", name);
                    std::_Exit(1);
                }
                while (!stop) {
                    CommServMsg req, reply;
                    CommServConstructMsg(&req);
                    CommServConstructMsg(&reply);
                    CommServSetMsgToAddress(&req, "SIM.test");
                    req.type = 1;
                    CommServMsgCompose(&req, "c", "ping");
                    const int p = phase.load();
                    const auto t0 = SteadyClock::now();
                    const bool ok = session.SendMsg(&req, &reply) && !CommServGetReplyError(&reply);
                    const double ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
                    CommServDestructMsg(&req);
                    CommServDestructMsg(&reply);
                    if (!ok) ++failures;
                    {
                        std::lock_guard lock(mu);
                        if (p == phase.load()) samples[static_cast<std::size_t>(p)].push_back(ms);
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                session.Close();
            });
        }
    }
    void Stop()
    {
        stop = true;
        for (auto& t : threads) t.join();
    }
    double Median(int p)
    {
        std::lock_guard lock(mu);
        auto v = samples[static_cast<std::size_t>(p)];
        if (v.empty()) return -1;
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        return v[v.size() / 2];
    }
    std::size_t Count(int p)
    {
        std::lock_guard lock(mu);
        return samples[static_cast<std::size_t>(p)].size();
    }
};

} // namespace

int main(int argc, char** argv)
{
    const int flood = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const std::string dataDir = MakeData();
    int fds[2];
    if (::pipe(fds) != 0) return 1;
    const pid_t child = ::fork(); // before any thread
    if (child == 0) {
        ::close(fds[0]);
        RunRouter(dataDir, fds[1]);
    }
    ::close(fds[1]);
    std::FILE* fromRouter = ::fdopen(fds[0], "r");
    char buf[256];
    if (!std::fgets(buf, sizeof buf, fromRouter)) return 1;
    std::string endpoint(buf);
    endpoint.pop_back();
    std::atomic<std::uint64_t> logBytes{0};
    std::thread logReader([&] {
        char line[64];
        while (std::fgets(line, sizeof line, fromRouter)) logBytes = std::strtoull(line, nullptr, 10);
    });
    logReader.detach();

    GoodClients good;
    good.Start(endpoint);
    auto window = [&](int phase, int ms) {
        good.phase = phase;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
    window(0, 2000); // warm-up, not counted
    window(1, 3000);
    const double before = good.Median(1);
    std::printf("good clients, before any flood: median %.3f ms (%zu requests)\n", before, good.Count(1));
    int worst = 0;
    double worstRatio = 0;
    auto report = [&](int phase, const char* what) {
        const double m = good.Median(phase);
        const double ratio = before > 0 ? m / before : 0;
        std::printf("  during %-44s median %.3f ms (%zu requests), %.2fx before%s\n", what, m, good.Count(phase), ratio,
                    ratio <= 2.0 ? "" : "  <-- over 2x");
        if (ratio > worstRatio) {
            worstRatio = ratio;
            worst = phase;
        }
    };

    {   // Requests to a peer that never reads them.
        RawPeer sink(endpoint), flooder(endpoint);
        if (!sink.Login("S@BENCH") || !flooder.Login("F@BENCH")) return 1;
        good.phase = 2;
        flooder.Requests("S@BENCH", flood, 16);
        window(2, 3000);
        report(2, (std::to_string(flood) + " requests to a peer that never reads").c_str());
    }
    {   // Wrong passwords, sent without waiting for the answers.
        RawPeer guesser(endpoint);
        guesser.Hello();
        good.phase = 3;
        for (int i = 0; i < 2000; ++i) guesser.SendLogin("A@BENCH", "guess" + std::to_string(i), 1000u + i);
        window(3, 3000);
        report(3, "2000 wrong passwords from one connection");
    }
    {   // Malformed frames, and what they write into the log.
        RawPeer garbage(endpoint);
        const std::uint64_t logBefore = logBytes;
        good.phase = 4;
        for (int i = 0; i < flood; ++i) garbage.sock.send(zmq::buffer(std::string("garbage")), zmq::send_flags::none);
        window(4, 3000);
        report(4, (std::to_string(flood) + " malformed frames").c_str());
        std::printf("    log written for them: %llu bytes\n", static_cast<unsigned long long>(logBytes - logBefore));
    }
    // A flood while the router's memory is watched: its peak against the start plus the cap.
    auto memoryPhase = [&](int phase, const std::string& what, int ms, const std::function<void()>& flood) {
        const long rssBefore = RssKb(child);
        good.phase = phase;
        flood();
        long peak = rssBefore;
        for (int waited = 0; waited < ms; waited += 50) {
            peak = std::max(peak, RssKb(child));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        report(phase, what.c_str());
        const long capKb = static_cast<long>(kQueueCap / 1024) + 16 * 1024;
        std::printf("    router resident memory: %ld KB before, peak %ld KB during; limit %ld KB (start + queue cap "
                    "%zu MB + 16 MB): %s\n",
                    rssBefore, peak, rssBefore + capKb, kQueueCap >> 20, peak <= rssBefore + capKb ? "within" : "OVER");
    };
    {   // Malformed logins (no password texts), and what they write into the log.
        RawPeer bad(endpoint);
        bad.Hello();
        const std::uint64_t logBefore = logBytes;
        good.phase = 6;
        WireFrame login;
        login.kind = FrameKind::Login;
        login.address = "A@BENCH";
        for (int i = 0; i < flood; ++i) {
            login.id = static_cast<std::uint64_t>(i) + 1;
            bad.Send(login);
        }
        window(6, 3000);
        report(6, (std::to_string(flood) + " malformed logins").c_str());
        std::printf("    log written for them: %llu bytes\n", static_cast<unsigned long long>(logBytes - logBefore));
    }
    {   // Requests for 1 KB replies that the asker never reads.
        RawPeer asker(endpoint);
        if (!asker.Login("U@BENCH")) return 1;
        memoryPhase(5, std::to_string(flood) + " 1 KB replies nobody reads", 3000,
                    [&] { asker.Requests("SIM.test", flood, 1024); });
    }
    {   // Big bodies: 900 replies of 1 MB that the asker never reads (ZeroMQ alone holds a thousand).
        RawPeer asker(endpoint);
        if (!asker.Login("V@BENCH")) return 1;
        memoryPhase(7, "900 1 MB replies nobody reads", 3000, [&] { asker.Requests("SIM.test", 900, 1u << 20); });
    }
    {   // Data-Server subscriptions of a client that never reads: 10,000 requests, 50,000 posts.
        RawPeer opener(endpoint);
        if (!opener.Login("W@BENCH")) return 1;
        memoryPhase(8, "10000 Quote opens by a client that never reads", 4000, [&] { opener.Opens(10000, false); });
    }
    {
        RawPeer opener(endpoint);
        if (!opener.Login("X@BENCH")) return 1;
        memoryPhase(9, "50000 Quote opens sent as posts, never read", 4000, [&] { opener.Opens(50000, true); });
    }
    {   // Many connections guessing unknown names every 5 ms while a real user logs in.
        auto ctx = std::make_shared<zmq::context_t>(2);
        std::vector<std::unique_ptr<RawPeer>> guessers;
        for (int i = 0; i < 100; ++i) {
            guessers.push_back(std::make_unique<RawPeer>(endpoint, ctx));
            guessers.back()->Hello();
        }
        std::atomic<bool> stop{false};
        good.phase = 10;
        std::thread flooder([&] {
            std::uint64_t n = 0;
            while (!stop) {
                for (auto& g : guessers) {
                    ++n;
                    g->SendLogin(("NOBODY" + std::to_string(n)).c_str(), "pw", n);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        int loggedIn = 0, tries = 0;
        std::vector<double> loginMs;
        for (; tries < 16; ++tries) {
            CommServSession user;
            CommServSettings us;
            us.endpoint = endpoint;
            us.sendTimeoutMs = 10000;
            const auto t0 = SteadyClock::now();
            const bool ok = user.Open(us) && user.Identify("S@BENCH", "pw", kExtra);
            loginMs.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count());
            loggedIn += ok ? 1 : 0;
            if (!ok) std::printf("    a real user's login refused: %s\n", CommServGetLastError());
            user.Close();
        }
        window(10, 500);
        stop = true;
        flooder.join();
        report(10, "100 connections guessing names every 5 ms");
        std::sort(loginMs.begin(), loginMs.end());
        std::printf("    a real user's logins meanwhile: %d of %d accepted, median %.1f ms, slowest %.1f ms\n", loggedIn,
                    tries, loginMs[loginMs.size() / 2], loginMs.back());
    }
    {   // Connections that say HELLO and never log in.
        auto ctx = std::make_shared<zmq::context_t>(2);
        ctx->set(zmq::ctxopt::max_sockets, 4096);
        const long fdsBefore = FdCount(child);
        std::vector<std::unique_ptr<RawPeer>> idle;
        long fdPeak = fdsBefore;
        memoryPhase(11, "2000 connections that never log in", 3000, [&] {
            for (int i = 0; i < 2000; ++i) {
                // Held, as a peer that means to keep its descriptors would: closed, it does not
                // come back on its own (a reconnecting crowd is another flood, of connections).
                idle.push_back(std::make_unique<RawPeer>(endpoint, ctx, false));
                idle.back()->Hello();
                if (i % 100 == 99) fdPeak = std::max(fdPeak, FdCount(child));
            }
        });
        fdPeak = std::max(fdPeak, FdCount(child));
        std::printf("    router descriptors: %ld before, peak %ld with 2000 idle connections (at most 1000 wait for a login)\n",
                    fdsBefore, fdPeak);
    }
    good.Stop();
    std::printf("worst flood: %.2fx the median before (goal at most 2x); good requests failed: %d\n", worstRatio,
                good.failures.load());
    (void)worst;
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
    return 0;
}
