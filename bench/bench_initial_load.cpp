// The initial load as the program meets it: the simulator holds a Quote table of a million rows
// (by default) and a table cache opens it through the router, from the open request to the cache's
// reset notice. Beside it, in the same run, the floor: the same load received by a subscription
// that only reads and counts its rows (the transport and the decoding, no cache), before and after
// the cache's load.
//
//   bench_initial_load [rows, default 1000000]
#include "CommServ.h"
#include "DSCommServLink.h"
#include "DSObservableSource.h"
#include "DSTableCache.h"
#include "DataServer.h"
#include "QuoteBenchRows.h"
#include "Router.h"
#include "SchemeWrapper.h"
#include "UserTable.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

namespace {

using SteadyClock = std::chrono::steady_clock;

// The floor: reads every row's fields and counts it.
class CountingSource : public DSObservableSource {
public:
    using DSObservableSource::DSObservableSource;
    std::atomic<std::uint64_t> rows{0};
    std::atomic<bool> loaded{false};
    void OnBegin() override {}
    void OnAddRow(RowReader& r) override
    {
        QuoteRow row(r);
        if (!r.Failed()) rows.fetch_add(1, std::memory_order_relaxed);
    }
    void OnUpdateRow(RowReader&) override {}
    void OnDeleteRow(RowReader&) override {}
    void OnReplEnd() override { loaded = true; }
    void OnSynchronized() override { loaded = true; }
};

// The cache, timing the work its load's end does (the sort, the id index's hints): the rest of
// its time is the receipt of the rows.
class TimedQuoteCache : public QuoteCache {
public:
    using QuoteCache::QuoteCache;
    SteadyClock::time_point endArrived{};
    SteadyClock::time_point endDone{};
    void OnReplEnd() override
    {
        endArrived = SteadyClock::now();
        QuoteCache::OnReplEnd();
        endDone = SteadyClock::now();
    }
};

std::atomic<bool> g_reset{false};
const TableListener kResetWatch = {
    [](void*) { g_reset = true; },
    [](void*, std::int32_t, std::int32_t) {},
    [](void*, std::int32_t) {},
    [](void*, std::int32_t) {},
    [](void*, std::int32_t) {},
};

// A data folder whose Quote table holds `rows` rows of 200 instruments in no key order.
std::filesystem::path MakeData(std::size_t rows)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("bench-initial-load-" + std::to_string(::getpid()));
    fs::create_directories(dir / "tables");
    std::ofstream(dir / "users.txt") << vorna::sim::MakeUserLine("BENCH@ROOT", "-", "pw", 16) << "\n";
    std::ofstream(dir / "router.ini") << "[Router]\nExtraPassword=" << vorna::sim::PasswordHash::Make("XP", 16).ToText()
                                      << "\n";
    std::ofstream out(dir / "tables" / "Quote.tsv");
    out << "# generated\nid\tmoment\ttype\tissueID\tissue_name\tfirm_name\tprice\tqty\n";
    std::mt19937_64 rng(7);
    char line[160];
    for (std::size_t i = 1; i <= rows; ++i) {
        const unsigned issue = static_cast<unsigned>(rng() % 200);
        const unsigned long long price = 1000000 + rng() % 1000000;
        std::snprintf(line, sizeof line, "%zu\t2026/06/14 10:30:00\t%c\t%u\tISSUE%03u\tFIRM1\t%llu.%05llu\t%u\n", i,
                      rng() % 2 ? 'B' : 'A', issue + 1, issue, price / 100000, price % 100000,
                      static_cast<unsigned>(rng() % 1000));
        out << line;
    }
    return dir;
}

double Ms(SteadyClock::time_point a, SteadyClock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Waits for `done` (no timed sleep decides anything: it only paces the look).
template <class Done>
bool WaitFor(Done done, int seconds)
{
    const auto giveUp = SteadyClock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (SteadyClock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    namespace fs = std::filesystem;
    const fs::path dir = MakeData(rows);
    vorna::sim::SimConfig config;
    config.endpoint = "tcp://127.0.0.1:*";
    config.dataDir = dir.string();
    config.logToStderr = false;
    // The router's own cap of one receiver's queue (64 MB), far below a million rows: the load goes
    // out as the client takes it.
    vorna::sim::SimRouter router(config);
    if (!router.Start()) {
        std::fprintf(stderr, "the router did not start\n");
        return 1;
    }
    DSConnectionManager manager(nullptr);
    CommServSession session;
    CommServSettings settings;
    settings.endpoint = router.Endpoint();
    settings.sendTimeoutMs = 60000;
    session.Open(settings);
    session.RegisterCallback("GUI3", [&](CommServMsg* m, CommServMsg* r) {
        manager.Dispatch(m, r);
        return COMMSERV_RC_HANDLED;
    });
    if (!session.Identify("BENCH@ROOT", "pw", "XP")) {
        std::fprintf(stderr, "no login\n");
        return 1;
    }
    DSCommServLink link(manager, &session);
    manager.SetLink(&link);
    SchemeWrapper scheme(manager);
    scheme.Open(true);
    manager.SetScheme(&scheme);

    // The floor is measured before and after the cache, so neither side alone meets the load the
    // simulator and the heap are fresh for: the cache's figure is set against their mean.
    auto measureFloor = [&] {
        CountingSource source(manager);
        const auto start = SteadyClock::now();
        source.Open(".ds", DSDataSource::Static, "Quote", kQuoteFields, kQuoteKeys, nullptr, nullptr, 0);
        if (!WaitFor([&] { return source.loaded.load(); }, 60)) std::fprintf(stderr, "floor: no end of load\n");
        const double ms = Ms(start, SteadyClock::now());
        if (source.rows.load() != rows)
            std::fprintf(stderr, "floor: %llu of %zu rows\n", static_cast<unsigned long long>(source.rows.load()), rows);
        source.Close();
        return ms;
    };
    const double floorBeforeMs = measureFloor();
    double cacheMs = 0;
    double receiptMs = 0;
    double endMs = 0;
    {
        TimedQuoteCache cache(manager);
        int context = 0;
        cache.AddListener(&kResetWatch, &context);
        const auto start = SteadyClock::now();
        cache.OpenDynamic();
        if (!WaitFor([] { return g_reset.load(); }, 60)) std::fprintf(stderr, "cache: no reset\n");
        cacheMs = Ms(start, SteadyClock::now());
        {
            DSLockGuard lock(manager, "bench");
            receiptMs = Ms(start, cache.endArrived);
            endMs = Ms(cache.endArrived, cache.endDone);
            if (static_cast<std::size_t>(cache.GetRowCount()) != rows)
                std::fprintf(stderr, "cache: %d of %zu rows\n", cache.GetRowCount(), rows);
        }
        cache.RemoveListener(&context);
        cache.Close();
    }
    const double floorAfterMs = measureFloor();
    const double floorMs = (floorBeforeMs + floorAfterMs) / 2;
    session.Close();
    manager.SetLink(nullptr);
    router.Stop();
    std::error_code ec;
    fs::remove_all(dir, ec);

    std::printf("initial load of %zu rows from the simulator through the router\n", rows);
    std::printf("  rows read and counted (floor): %8.0f ms (before the cache %.0f ms, after it %.0f ms)\n", floorMs,
                floorBeforeMs, floorAfterMs);
    std::printf("  into a table cache, to reset:  %8.0f ms (%.2fx the floor, goal <= 1.2x: %s; target < 2000 ms: %s)\n",
                cacheMs, cacheMs / floorMs, cacheMs <= 1.2 * floorMs ? "met" : "MISSED", cacheMs < 2000 ? "met" : "MISSED");
    std::printf("    of which the rows' receipt:  %8.0f ms, the load's end (sort, hints): %.0f ms\n", receiptMs, endMs);
    return 0;
}
