// Throughput of the Data-Server client: decoding and dispatching row events in process, and the
// full path from the simulated Data Server through the router to a subscription's row hook.
#include "ChannelRegistry.h"
#include "Clock.h"
#include "CommServ.h"
#include "DSCommServLink.h"
#include "DSObservableSource.h"
#include "DataServer.h"
#include "RowReader.h"
#include "Router.h"
#include "SchemeWrapper.h"
#include "UserTable.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

// A quote-like row read the way a table cache reads it, then one update notice.
class QuoteSource : public DSObservableSource {
public:
    using DSObservableSource::DSObservableSource;
    struct Row {
        std::uint32_t id;
        char issue[8];
        char firm[8];
        std::uint8_t price[8];
        std::uint8_t qty[8];
        std::uint8_t moment[8];
        char type;
        std::uint32_t issueId;
    } last{};
    std::atomic<std::uint64_t> rows{0};

    void Read(RowReader& r)
    {
        last.id = r.GetRowId();
        const char* issue = r.GetNextString();
        const char* firm = r.GetNextString();
        r.GetNextBCD(last.price, 0x100005);
        r.GetNextBCD(last.qty, 0x100000);
        r.GetNextTime(last.moment);
        last.type = r.GetNextChar();
        last.issueId = r.GetNextUint32();
        if (r.Failed()) return;
        std::strncpy(last.issue, issue, sizeof last.issue - 1);
        std::strncpy(last.firm, firm, sizeof last.firm - 1);
        NotifyUpdate(0);
        rows.fetch_add(1, std::memory_order_relaxed);
    }
    void OnBegin() override {}
    void OnAddRow(RowReader& r) override { Read(r); }
    void OnUpdateRow(RowReader& r) override { Read(r); }
    void OnDeleteRow(RowReader& r) override { Read(r); }
    void OnSynchronized() override { synced = true; }
    std::atomic<bool> synced{false};
};

std::uint64_t g_notices = 0;
const TableListener kCounter = {
    [](void*) { ++g_notices; },
    [](void*, std::int32_t, std::int32_t) { ++g_notices; },
    [](void*, std::int32_t) { ++g_notices; },
    [](void*, std::int32_t) { ++g_notices; },
    [](void*, std::int32_t) { ++g_notices; },
};

class NullLink : public DSLink {
public:
    bool SendOpen(const std::string&, const std::vector<std::uint8_t>&, std::uint32_t) override { return true; }
    void PostClose(const std::string&, const std::vector<std::uint8_t>&) override {}
    bool RequestScheme(const std::string&, std::vector<std::uint8_t>& reply, std::string&) override
    {
        reply = vorna::sim::DataServer().SchemeReply();
        return true;
    }
    void WatchChannel(const std::string&, std::uint32_t) override {}
    void UnwatchChannel(const std::string&, std::uint32_t) override {}
};

const char* kFields = "issue_name,firm_name,price,qty,moment,type,issueID";

void BM_DecodeAndDispatchRows(benchmark::State& state)
{
    FakeClock clock;
    NullLink link;
    DSConnectionManager manager(&link, &clock);
    SchemeWrapper scheme(manager);
    scheme.Open(true);
    manager.SetScheme(&scheme); // rows are checked against the scheme, as in the program
    QuoteSource source(manager);
    source.Open(".ds", DSDataSource::Dynamic, "Quote", kFields, "issue_name", nullptr, nullptr, 0);
    manager.OnOpenReply(nullptr, source.GetConnectionId());
    int context = 0;
    source.AddListener(&kCounter, &context);

    // One update event as the server sends it.
    std::vector<std::uint8_t> body;
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) body.push_back(static_cast<std::uint8_t>(v >> (8 * i))); };
    auto text = [&](const char* t) { body.insert(body.end(), t, t + std::strlen(t) + 1); };
    u32(source.GetConnectionId());
    u32(42);
    text("GAZP");
    text("BRKA");
    const std::uint8_t price[8] = {0, 0, 0, 0, 0x01, 0x25, 0x50, 0};
    const std::uint8_t qty[8] = {0, 0, 0, 0, 0, 0, 0x10, 0};
    const std::uint8_t moment[8] = {0xE8, 0x07, 6, 3, 10, 15, 30, 0};
    body.insert(body.end(), price, price + 8);
    body.insert(body.end(), qty, qty + 8);
    body.insert(body.end(), moment, moment + 8);
    body.push_back('B');
    u32(1);

    for (auto _ : state) {
        manager.DispatchEvent(0x860C, body.data(), static_cast<std::uint32_t>(body.size()));
    }
    if (source.rows.load() != static_cast<std::uint64_t>(state.iterations())) state.SkipWithError("rows were dropped");
    state.SetItemsProcessed(state.iterations());
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeAndDispatchRows);

void BM_SimulatorToRowHook(benchmark::State& state)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("bench-dsclient-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "users.txt") << vorna::sim::MakeUserLine("BENCH@ROOT", "-", "pw", 16) << "\n";
    std::ofstream(dir / "router.ini") << "[Router]\nExtraPassword=" << vorna::sim::PasswordHash::Make("XP", 16).ToText() << "\n";
    std::error_code ec;
    fs::create_directory_symlink(fs::path(__FILE__).parent_path().parent_path() / "sim/data/tables", dir / "tables", ec);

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
        QuoteSource source(manager);
        int context = 0;
        source.AddListener(&kCounter, &context);
        source.Open(".ds", DSDataSource::Dynamic, "Quote", kFields, "issue_name", nullptr, nullptr, 0);
        for (int i = 0; i < 500 && !source.synced; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!source.synced) {
            state.SkipWithError("no subscription");
        } else {
            auto* ds = router.Find<vorna::sim::DataServerService>(".ds");
            const std::size_t batch = 50000;
            for (auto _ : state) {
                const std::uint64_t target = source.rows.load() + batch;
                ds->Data().Burst("Quote", "price", batch);
                while (source.rows.load() < target) std::this_thread::yield();
            }
            state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batch));
            state.counters["rows/s"] =
                benchmark::Counter(static_cast<double>(state.iterations() * batch), benchmark::Counter::kIsRate);
        }
        source.Close();
        session.Close();
        manager.SetLink(nullptr);
    }
    router.Stop();
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_SimulatorToRowHook)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
