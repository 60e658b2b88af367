// The messaging library through the simulator's router on loopback: latency of a synchronous
// request-reply (median and 99th percentile) and the rate of posted small messages.
#include "CommServ.h"
#include "Router.h"
#include "UserTable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using SteadyClock = std::chrono::steady_clock;

// One router and two sessions logged in to it, all in this process and shared by both benchmarks,
// so a message crosses loopback but never leaves the process.
struct World {
    std::string dataDir;
    std::unique_ptr<vorna::sim::SimRouter> router;
    CommServSession sender, receiver;
    // Atomic because the callback raises it while the benchmark thread polls it. It is never
    // reset, so a reader must compare against a value taken earlier.
    std::atomic<std::uint64_t> received{0};

    // The order matters: the user and router files are written and closed before the router is
    // built on their directory, and the endpoint can be asked for only once the router has
    // started. Any failure aborts, as no benchmark can run without both logins.
    World()
    {
        namespace fs = std::filesystem;
        dataDir = (fs::temp_directory_path() / ("vorna-bench-" + std::to_string(::getpid()))).string();
        fs::create_directories(dataDir);
        std::ofstream(dataDir + "/users.txt") << vorna::sim::MakeUserLine("A@BENCH", "-", "a", 8) << "\n"
                                              << vorna::sim::MakeUserLine("B@BENCH", "-", "b", 8) << "\n";
        std::ofstream(dataDir + "/router.ini")
            << "[Router]\nExtraPassword=" << vorna::sim::PasswordHash::Make("X", 8).ToText() << "\n";
        vorna::sim::SimConfig config;
        // The * lets ZeroMQ pick a free port, so the sessions take the real address from
        // Endpoint() below.
        config.endpoint = "tcp://127.0.0.1:*";
        config.dataDir = dataDir;
        config.logToStderr = false;
        router = std::make_unique<vorna::sim::SimRouter>(config);
        if (!router->Start()) std::abort();
        CommServSettings s;
        s.endpoint = router->Endpoint();
        s.sendTimeoutMs = 5000;
        s.pingMs = 1000;
        if (!sender.Open(s) || !receiver.Open(s)) std::abort();
        // Registered before the login, so the handler is in place when the first post arrives. The
        // message may be null, and such calls are not counted.
        receiver.RegisterCallback("BENCH", [this](CommServMsg* m, CommServMsg*) {
            if (m) received.fetch_add(1, std::memory_order_relaxed);
            return COMMSERV_RC_HANDLED;
        });
        if (!sender.Identify("A@BENCH", "a", "X") || !receiver.Identify("B@BENCH", "b", "X")) std::abort();
    }
    // The sessions close while the router still runs, and the directory goes last, once nothing
    // uses it.
    ~World()
    {
        sender.Close();
        receiver.Close();
        router->Stop();
        std::filesystem::remove_all(dataDir);
    }
};

World& TheWorld()
{
    // Built on the first call and kept until exit: the library may run a benchmark function
    // several times, and setup and login are then paid once, outside the timed loops.
    static World world;
    return world;
}

void BM_SyncRequestReply(benchmark::State& state)
{
    World& w = TheWorld();
    CommServMsg req, reply;
    CommServConstructMsg(&req);
    CommServConstructMsg(&reply);
    CommServSetMsgToAddress(&req, "SIM.test");
    req.type = 1;
    req.header = COMMSERV_HEADER_COREMSG;
    CommServMsgCompose(&req, "4c", 12345u, "sixteen bytes..");
    std::vector<double> us;
    us.reserve(200000);
    for (auto _ : state) {
        const auto t0 = SteadyClock::now();
        if (!w.sender.SendMsg(&req, &reply)) state.SkipWithError("send failed");
        us.push_back(std::chrono::duration<double, std::micro>(SteadyClock::now() - t0).count());
    }
    std::sort(us.begin(), us.end());
    if (us.size() >= 1000) { // the final run, not the calibration ones
        const double median = us[us.size() / 2];
        // With 1000 samples the median is us[500] and this is us[990]; the min keeps the index
        // inside the vector.
        const double p99 = us[std::min(us.size() - 1, us.size() * 99 / 100)];
        state.counters["median_us"] = median;
        state.counters["p99_us"] = p99;
        std::printf("sync request-reply over %zu exchanges: median %.1f us, 99th percentile %.1f us (target: median < 150 us)\n",
                    us.size(), median, p99);
    }
    CommServDestructMsg(&req);
    CommServDestructMsg(&reply);
}
// Wall time, since the caller's processor time would leave out its wait for the reply.
BENCHMARK(BM_SyncRequestReply)->MinTime(1.0)->UseRealTime();

void BM_PostedMessages(benchmark::State& state)
{
    World& w = TheWorld();
    const std::uint64_t batch = static_cast<std::uint64_t>(state.range(0));
    CommServMsg post;
    CommServConstructMsg(&post);
    CommServSetMsgToAddress(&post, "B@BENCH");
    post.type = 7;
    post.header = COMMSERV_HEADER_TEXT;
    CommServMsgCompose(&post, "44", 1u, 2u);
    std::uint64_t total = 0;
    double seconds = 0;
    for (auto _ : state) {
        // The target is relative to this: if 200000 were already received, a batch of 100000 is
        // complete at 300000.
        const std::uint64_t start = w.received.load();
        const auto t0 = SteadyClock::now();
        for (std::uint64_t i = 0; i < batch; ++i)
            if (!w.sender.PostMsg(&post)) state.SkipWithError("post failed");
        // The clock runs until the last post has arrived, so the rate is that of delivery, not of
        // queueing.
        while (w.received.load() < start + batch) {
            if (SteadyClock::now() - t0 > std::chrono::seconds(30)) {
                state.SkipWithError("posts lost");
                break;
            }
            std::this_thread::yield();
        }
        seconds += std::chrono::duration<double>(SteadyClock::now() - t0).count();
        total += batch;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(total));
    // Needs at least two batches, so a run of a single iteration prints nothing.
    if (seconds > 0 && total > static_cast<std::uint64_t>(batch))
        std::printf("posted %llu messages of 8 bytes, all received, at %.0f messages/s (target: >= 300000)\n",
                    static_cast<unsigned long long>(total), total / seconds);
    CommServDestructMsg(&post);
}
BENCHMARK(BM_PostedMessages)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
