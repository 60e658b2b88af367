// The simulator's router under hostile load, as a program (not a Google Benchmark): two good
// clients run request-reply against the echo service while raw peers flood the router, and the
// program prints the good clients' latency before and during each flood, and the router's resident
// memory under a flood of replies nobody reads. The router runs in a child process so that its
// memory is its own.
//
//   bench_router_flood [flood size, default 100000]
//
// Floods: requests to a peer that never reads them; wrong passwords; malformed frames; requests
// for 1 KB replies that the asker never reads. Goal: the median during a flood at most twice the
// median before; the router's memory below its start plus its queue cap plus 16 MB.
#include "CommServ.h"
#include "CommWire.h"
#include "Router.h"
#include "UserTable.h"

#include <zmq.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
    for (const char* name : {"A@BENCH", "B@BENCH", "F@BENCH", "S@BENCH", "U@BENCH"})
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
    const std::string endpoint = router.Endpoint() + "\n";
    if (::write(out, endpoint.data(), endpoint.size()) < 0) _exit(2);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::string line = std::to_string(logBytes.load()) + "\n";
        if (::write(out, line.data(), line.size()) < 0) _exit(0); // the bench is gone
    }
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
    zmq::context_t ctx{1};
    zmq::socket_t sock{ctx, zmq::socket_type::dealer};
    explicit RawPeer(const std::string& endpoint)
    {
        sock.set(zmq::sockopt::linger, 0);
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
    std::vector<std::vector<double>> samples{8};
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
    {   // Requests for 1 KB replies that the asker never reads.
        const long rssBefore = RssKb(child);
        RawPeer asker(endpoint);
        if (!asker.Login("U@BENCH")) return 1;
        good.phase = 5;
        asker.Requests("SIM.test", flood, 1024);
        long peak = rssBefore;
        for (int i = 0; i < 60; ++i) {
            peak = std::max(peak, RssKb(child));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        report(5, (std::to_string(flood) + " 1 KB replies nobody reads").c_str());
        const long capKb = static_cast<long>(kQueueCap / 1024) + 16 * 1024;
        std::printf("    router resident memory: %ld KB before, peak %ld KB during; limit %ld KB (start + queue cap "
                    "%zu MB + 16 MB): %s\n",
                    rssBefore, peak, rssBefore + capKb, kQueueCap >> 20, peak <= rssBefore + capKb ? "within" : "OVER");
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
