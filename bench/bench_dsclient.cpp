// Throughput of the Data-Server client: decoding and dispatching row events in process, and the
// client's side of a stream through the router to a subscription's row hook, fed by a feeder that
// is not the bottleneck, beside the floor of the same stream only counted.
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
#include <memory>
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

// The client's side of a stream from the Data Server: a feeder on the router's thread posts ready
// row events (as the Data Server sends them, from ".ds") to the workstation's subscription, and the
// client reads them off its socket, decodes and checks every row and calls the row hook. The feeder
// costs the router only the posting (no table to change, nothing to format), and its own rate is
// shown beside: the client's figure is the client's as long as the feeder's is well above it.
// Beside it, the floor: the same stream to the same session whose callback only counts the
// messages (the transport to the library's thread, no decoding, no hook).
struct FeedRig {
    std::filesystem::path dir;
    std::unique_ptr<vorna::sim::SimRouter> router;
    FakeClock clock;
    std::unique_ptr<DSConnectionManager> manager;
    std::unique_ptr<CommServSession> session;
    std::unique_ptr<DSCommServLink> link;
    std::unique_ptr<SchemeWrapper> scheme;
    std::unique_ptr<QuoteSource> source;
    std::atomic<bool> countOnly{false};
    std::atomic<std::uint64_t> counted{0};
    std::string client;       // the workstation's address at the router
    std::vector<vorna::sim::SimOut> batch; // the ready row events
    std::string error;

    explicit FeedRig(std::size_t rows)
    {
        namespace fs = std::filesystem;
        dir = fs::temp_directory_path() / ("bench-dsclient-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::ofstream(dir / "users.txt") << vorna::sim::MakeUserLine("BENCH@ROOT", "-", "pw", 16) << "\n";
        std::ofstream(dir / "router.ini") << "[Router]\nExtraPassword=" << vorna::sim::PasswordHash::Make("XP", 16).ToText() << "\n";
        std::error_code ec;
        fs::create_directory_symlink(fs::path(__FILE__).parent_path().parent_path() / "sim/data/tables", dir / "tables", ec);
        vorna::sim::SimConfig config;
        config.endpoint = "tcp://127.0.0.1:*";
        config.dataDir = dir.string();
        config.logToStderr = false;
        router = std::make_unique<vorna::sim::SimRouter>(config);
        if (!router->Start()) {
            error = "router did not start";
            return;
        }
        manager = std::make_unique<DSConnectionManager>(nullptr, &clock);
        session = std::make_unique<CommServSession>();
        CommServSettings settings;
        settings.endpoint = router->Endpoint();
        session->Open(settings);
        session->RegisterCallback("GUI3", [this](CommServMsg* m, CommServMsg* r) {
            if (countOnly.load(std::memory_order_relaxed)) {
                if (m) counted.fetch_add(1, std::memory_order_relaxed);
                return COMMSERV_RC_HANDLED;
            }
            manager->Dispatch(m, r);
            if (m) ChannelRegistry::Instance().Dispatch(m);
            return COMMSERV_RC_HANDLED;
        });
        session->Identify("BENCH@ROOT", "pw", "XP");
        link = std::make_unique<DSCommServLink>(*manager, session.get());
        manager->SetLink(link.get());
        scheme = std::make_unique<SchemeWrapper>(*manager);
        scheme->Open(true);
        manager->SetScheme(scheme.get());
        source = std::make_unique<QuoteSource>(*manager);
        source->Open(".ds", DSDataSource::Dynamic, "Quote", kFields, "issue_name", nullptr, nullptr, 0);
        for (int i = 0; i < 500 && !source->synced; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!source->synced) {
            error = "no subscription";
            return;
        }
        const std::vector<std::string> clients = router->Clients();
        if (clients.size() != 1) {
            error = "not one client";
            return;
        }
        client = clients[0];
        // Updates of existing row ids with changing prices, in the subscription's field order.
        batch.reserve(rows);
        for (std::size_t i = 0; i < rows; ++i) {
            vorna::sim::SimOut m;
            m.header = 8;
            m.type = DSMsg::UpdateRow;
            std::vector<std::uint8_t>& b = m.body;
            auto u32 = [&](std::uint32_t v) { for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k))); };
            auto text = [&](const char* t) { b.insert(b.end(), t, t + std::strlen(t) + 1); };
            u32(source->GetConnectionId());
            u32(static_cast<std::uint32_t>(1 + i % 1000));
            text("GAZP");
            text("BRKA");
            const std::uint8_t price[8] = {0, 0, 0, 0, 0x01, static_cast<std::uint8_t>(0x10 + i % 9), 0x50, 0};
            const std::uint8_t qty[8] = {0, 0, 0, 0, 0, 0, 0x10, 0};
            const std::uint8_t moment[8] = {0xE8, 0x07, 6, 3, 10, 15, 30, 0};
            b.insert(b.end(), price, price + 8);
            b.insert(b.end(), qty, qty + 8);
            b.insert(b.end(), moment, moment + 8);
            b.push_back('B');
            u32(1);
            batch.push_back(std::move(m));
        }
    }

    // Posts the batch on the router's thread; the seconds that took.
    double Feed()
    {
        double seconds = 0;
        router->Run([&](vorna::sim::ServiceHost& host) {
            const auto start = std::chrono::steady_clock::now();
            for (const vorna::sim::SimOut& m : batch) host.Post(".ds", client, m);
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
        return seconds;
    }

    ~FeedRig()
    {
        if (source) source->Close();
        if (session) session->Close();
        if (manager) manager->SetLink(nullptr);
        source.reset();
        scheme.reset();
        link.reset();
        session.reset();
        if (router) router->Stop();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void FeedRun(benchmark::State& state, bool countOnly)
{
    const std::size_t batch = 50000;
    FeedRig rig(batch);
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    rig.countOnly = countOnly;
    double feeding = 0;
    for (auto _ : state) {
        const std::uint64_t target = (countOnly ? rig.counted.load() : rig.source->rows.load()) + batch;
        feeding += rig.Feed();
        while ((countOnly ? rig.counted.load() : rig.source->rows.load()) < target) std::this_thread::yield();
    }
    rig.countOnly = false;
    const double rows = static_cast<double>(state.iterations() * batch);
    state.SetItemsProcessed(static_cast<std::int64_t>(rows));
    state.counters["rows/s"] = benchmark::Counter(rows, benchmark::Counter::kIsRate);
    // The feeder's own rate: rows posted per second of its time on the router's thread.
    state.counters["feeder rows/s"] = feeding > 0 ? rows / feeding : 0;
}

// The client: socket, library's thread, decoding, the scheme's check and the row hook.
void BM_FeederToRowHook(benchmark::State& state) { FeedRun(state, false); }
BENCHMARK(BM_FeederToRowHook)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The floor of the same stream: the messages reach the library's thread and are counted.
void BM_FeederToCountingCallback(benchmark::State& state) { FeedRun(state, true); }
BENCHMARK(BM_FeederToCountingCallback)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
