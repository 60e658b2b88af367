// Throughput of the simulated market to one connected workstation: market events (orders that
// enter, move, fill and leave, trades, news) made as fast as the simulator can, and every row
// event they cause delivered through the router to the workstation's subscriptions of the tables
// a trader watches (Quote, Issue, Trade, Aggregate, News). Prints market events/s with a met/MISSED
// verdict against the goal (at least 20,000), and beside it, measured in the same run, the floor:
// the same number of events of a market over its own copy of the tables that nobody watches (the
// market's own work, nothing to deliver). The second case runs the same with the market reading
// each instrument's book from the tables at every event, as it once did.
#include "ChannelRegistry.h"
#include "Clock.h"
#include "CommServ.h"
#include "DSCommServLink.h"
#include "DSObservableSource.h"
#include "DataServer.h"
#include "Market.h"
#include "RowReader.h"
#include "Router.h"
#include "SchemeWrapper.h"
#include "UserTable.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

// Counts the rows of one table as they arrive.
class CountingSource : public DSObservableSource {
public:
    using DSObservableSource::DSObservableSource;
    std::atomic<std::uint64_t> rows{0};
    std::atomic<bool> synced{false};
    std::atomic<std::uint32_t> lastId{0};
    void OnBegin() override {}
    void OnAddRow(RowReader& r) override { Count(r); }
    void OnUpdateRow(RowReader& r) override { Count(r); }
    void OnDeleteRow(RowReader& r) override { Count(r); }
    void OnSynchronized() override { synced = true; }

private:
    void Count(RowReader& r)
    {
        lastId = r.GetRowId();
        rows.fetch_add(1, std::memory_order_relaxed);
    }
};

constexpr double kGoal = 20000; // market events/s

// Processor time of the calling thread (s): what the market's events cost whatever else the
// machine runs.
double ThreadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void BM_MarketEventsToOneWorkstation(benchmark::State& state)
{
    const bool keepBooks = state.range(0) != 0;
    namespace fs = std::filesystem;
    // The source tree's demo data (run from the build folder when the compiler saw a relative path).
    const fs::path source = fs::absolute(fs::path(__FILE__).parent_path().parent_path() / "sim/data");
    const fs::path dir = fs::temp_directory_path() / ("bench-sim-market-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "users.txt") << vorna::sim::MakeUserLine("BENCH@ROOT", "-", "pw", 16) << "\n";
    std::ofstream(dir / "router.ini") << "[Router]\nExtraPassword=" << vorna::sim::PasswordHash::Make("XP", 16).ToText() << "\n";
    std::error_code ec;
    fs::create_directory_symlink(source / "tables", dir / "tables", ec);

    vorna::sim::MarketScenario scenario;
    std::string error;
    if (!vorna::sim::MarketScenario::Load((source / "market.ini").string(), scenario, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    vorna::sim::SimConfig config;
    config.endpoint = "tcp://127.0.0.1:*";
    config.dataDir = dir.string();
    config.logToStderr = false;
    vorna::sim::SimRouter router(config);
    if (!router.Start()) {
        state.SkipWithError("router did not start");
        return;
    }
    FakeClock clock;
    DSConnectionManager manager(nullptr, &clock);
    {
        CommServSession session;
        CommServSettings settings;
        settings.endpoint = router.Endpoint();
        session.Open(settings);
        session.RegisterCallback("GUI3", [&](CommServMsg* m, CommServMsg* r) {
            manager.Dispatch(m, r);
            if (m) ChannelRegistry::Instance().Dispatch(m);
            return COMMSERV_RC_HANDLED;
        });
        session.Identify("BENCH@ROOT", "pw", "XP");
        DSCommServLink link(manager, &session);
        manager.SetLink(&link);
        SchemeWrapper scheme(manager);
        scheme.Open(true);
        manager.SetScheme(&scheme);
        std::vector<std::unique_ptr<CountingSource>> sources;
        for (const char* table : {"Quote", "Issue", "Trade", "Aggregate", "News"}) {
            sources.push_back(std::make_unique<CountingSource>(manager));
            sources.back()->Open(".ds", DSDataSource::Dynamic, table, "", "", nullptr, nullptr, 0);
        }
        auto synced = [&] {
            for (const auto& s : sources)
                if (!s->synced) return false;
            return true;
        };
        for (int i = 0; i < 1000 && !synced(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!synced()) {
            state.SkipWithError("no subscription");
        } else {
            vorna::sim::DataServer& tables = router.Find<vorna::sim::DataServerService>(".ds")->Data();
            vorna::sim::Market market(tables, scenario, 1);
            market.KeepBooks(keepBooks);
            if (market.Empty() || !market.Skipped().empty())
                state.SkipWithError("the demo data do not hold the scenario's instruments and firms");
            CountingSource& news = *sources.back();
            const std::size_t batch = 20000;
            std::uint64_t rowsBefore = 0;
            for (const auto& s : sources) rowsBefore += s->rows.load();
            double seconds = 0, cpu = 0, stepping = 0;
            for (auto _ : state) {
                if (market.Empty()) break;
                const auto start = std::chrono::steady_clock::now();
                const double cpuStart = ThreadSeconds();
                for (std::size_t i = 0; i < batch; ++i) market.Step();
                cpu += ThreadSeconds() - cpuStart;
                stepping += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                // A last news item marks the end: the router delivers in order, so once the
                // workstation has it, it has every row event before it.
                const std::uint32_t marker = tables.AddRow("News", {{"source_id", "BENCH"}, {"subject", "end"}});
                while (news.lastId.load() != marker) std::this_thread::yield();
                seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            std::uint64_t rows = 0;
            for (const auto& s : sources) rows += s->rows.load();
            const double events = static_cast<double>(state.iterations() * batch);
            state.SetItemsProcessed(static_cast<std::int64_t>(events));
            state.counters["market events/s"] = benchmark::Counter(events, benchmark::Counter::kIsRate);
            state.counters["row events/s"] =
                benchmark::Counter(static_cast<double>(rows - rowsBefore), benchmark::Counter::kIsRate);
            // The floor: as many events of a market over its own tables, watched by nobody.
            vorna::sim::DataServer own{vorna::sim::DataServer::SeedDir(source.string())};
            vorna::sim::Market alone(own, scenario, 1);
            alone.KeepBooks(keepBooks);
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = ThreadSeconds();
            for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(events); ++i) alone.Step();
            const double aloneCpu = ThreadSeconds() - cpuStart;
            const double aloneSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const double rate = seconds > 0 ? events / seconds : 0;
            const double floor = aloneSeconds > 0 ? events / aloneSeconds : 0;
            state.counters["floor events/s"] = benchmark::Counter(floor);
            // Per second of the market thread's processor time: what a core of its own would sustain.
            state.counters["events/cpu-s"] = benchmark::Counter(cpu > 0 ? events / cpu : 0);
            state.counters["floor events/cpu-s"] = benchmark::Counter(aloneCpu > 0 ? events / aloneCpu : 0);
            // Where a slow run's time went: the market thread's share of the processor while it made
            // the events (below 1: it waited for a core or a lock), and the time after them until
            // the workstation had every row (the router and the workstation's reading behind).
            state.counters["market cpu share"] = benchmark::Counter(stepping > 0 ? cpu / stepping : 0);
            state.counters["delivery tail %"] = benchmark::Counter(seconds > 0 ? 100.0 * (seconds - stepping) / seconds : 0);
            char label[160];
            std::snprintf(label, sizeof label, "%s: %.0f market events/s, floor (unwatched) %.0f/s, goal >= %.0f: %s",
                          keepBooks ? "books kept" : "books read every event", rate, floor, kGoal,
                          rate >= kGoal ? "met" : "MISSED");
            state.SetLabel(label);
        }
        for (auto& s : sources) s->Close();
        session.Close();
        manager.SetLink(nullptr);
    }
    router.Stop();
    fs::remove_all(dir, ec);
}
// 1: the market keeps its books (as the simulator runs); 0: it reads them at every event.
BENCHMARK(BM_MarketEventsToOneWorkstation)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
