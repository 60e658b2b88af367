// The initial load as the program meets it: the simulator holds a Quote table of a million rows
// (by default) and a table cache opens it through the router, from the open request to the cache's
// reset notice. Beside it, in the same run, the floor: the same load received by a subscription
// that only reads and counts its rows (the transport and the decoding, no cache), in turns with the
// cache's loads. The goal, <= 1.2x the floor, is judged in every round (each a load of the cache
// between two of the floor), as it must hold for every load.
//
// After the rounds, the load's order alone (its sorts and merges on rows in memory), with and
// without the key's prefix beside each row.
//
// With `threads`, each load's processor time per thread (and the time each waited for a processor)
// is printed beside the rounds: where the cache's load spends more than the floor's.
//
//   bench_initial_load [rows, default 1000000 [rounds, default 5 [order: the order alone | threads]]]
#include "CommServ.h"
#include "DSCommServLink.h"
#include "DSObservableSource.h"
#include "DSTableCache.h"
#include "DataServer.h"
#include "QuoteBenchRows.h"
#include "Router.h"
#include "SchemeWrapper.h"
#include "UserTable.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

// Processor time, split into the code's own (user) and the kernel's on its behalf (system: mostly
// page faults, the mapping of fresh memory), and page faults: of the calling thread (between BEGIN
// and REPLEND the floor touches no fresh memory, the cache its rows' and index's), or of the whole
// process (the simulator, the transport and the client together, the cache's helper threads too).
struct ThreadUsage {
    double userMs = 0, systemMs = 0;
    double faults = 0;
    static ThreadUsage Now(int who = RUSAGE_THREAD)
    {
        rusage u{};
        getrusage(who, &u);
        auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
        return {ms(u.ru_utime), ms(u.ru_stime), static_cast<double>(u.ru_minflt + u.ru_majflt)};
    }
    double Ms() const { return userMs + systemMs; }
    ThreadUsage operator-(const ThreadUsage& o) const { return {userMs - o.userMs, systemMs - o.systemMs, faults - o.faults}; }
    ThreadUsage operator+(const ThreadUsage& o) const { return {userMs + o.userMs, systemMs + o.systemMs, faults + o.faults}; }
    ThreadUsage Half() const { return {userMs / 2, systemMs / 2, faults / 2}; }
};

// Every thread's scheduler figures (the kernel's schedstat: time run, time waited for a processor),
// read every 5 ms by a thread of its own, so that the threads a load starts and ends (the cache's
// helper, the end's threads) are counted too, up to one look short. Figures per thread name.
class ThreadWatch {
public:
    struct Times {
        double runMs = 0, waitMs = 0;
    };
    using Mark = std::map<int, Times>;
    ThreadWatch()
    {
        thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "bench-watch");
            while (!stop_.load()) {
                Look();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~ThreadWatch()
    {
        stop_ = true;
        thread_.join();
    }
    Mark Now()
    {
        Look();
        std::lock_guard<std::mutex> lock(mutex_);
        Mark m;
        for (const auto& [tid, t] : seen_) m[tid] = t.times;
        return m;
    }
    // From now on every look is kept, until Timeline prints them.
    void Record()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        history_.clear();
        recording_ = true;
    }
    // Each thread's share of a processor in every `stepMs` since Record (the named ones).
    void Timeline(const char* what, double stepMs, const std::vector<std::string>& names)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        recording_ = false;
        if (history_.empty()) return;
        std::printf("  %s, per %.0f ms: share of a processor run by", what, stepMs);
        for (const std::string& n : names) std::printf(" %s", n.c_str());
        std::printf("\n");
        const auto t0 = history_.front().at;
        std::size_t from = 0;
        for (std::size_t i = 1; i < history_.size(); ++i) {
            if (Ms(history_[from].at, history_[i].at) < stepMs && i + 1 < history_.size()) continue;
            const double span = Ms(history_[from].at, history_[i].at);
            std::printf("    %6.0f ms:", Ms(t0, history_[from].at));
            for (const std::string& n : names) {
                const auto a = history_[from].run.find(n);
                const auto b = history_[i].run.find(n);
                const double ra = a == history_[from].run.end() ? 0 : a->second;
                const double rb = b == history_[i].run.end() ? 0 : b->second;
                std::printf(" %4.0f%%", 100 * (rb - ra) / span);
            }
            std::printf("\n");
            from = i;
        }
        history_.clear();
    }
    // Per thread name, what each thread did since `from` (threads started since: all they did).
    std::map<std::string, Times> Since(const Mark& from)
    {
        Look();
        std::lock_guard<std::mutex> lock(mutex_);
        std::map<std::string, Times> by;
        for (const auto& [tid, t] : seen_) {
            if (t.name == "bench-watch") continue;
            const auto f = from.find(tid);
            const Times before = f == from.end() ? Times{} : f->second;
            Times& sum = by[t.name];
            sum.runMs += t.times.runMs - before.runMs;
            sum.waitMs += t.times.waitMs - before.waitMs;
        }
        return by;
    }

private:
    struct Seen {
        std::string name;
        Times times;
    };
    void Look()
    {
        std::map<int, Seen> now;
        if (DIR* d = opendir("/proc/self/task")) {
            while (dirent* e = readdir(d)) {
                if (e->d_name[0] == '.') continue;
                const std::string dir = std::string("/proc/self/task/") + e->d_name;
                std::ifstream comm(dir + "/comm");
                std::ifstream stat(dir + "/schedstat");
                Seen s;
                double run = 0, wait = 0;
                if (!std::getline(comm, s.name) || !(stat >> run >> wait)) continue;
                s.times = {run / 1e6, wait / 1e6};
                now[std::atoi(e->d_name)] = s;
            }
            closedir(d);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& [tid, s] : now) seen_[tid] = s; // threads that ended keep their last figures
        if (recording_) {
            // Run time per name, of the threads seen (an ended thread keeps its last figure).
            Look_ look{SteadyClock::now(), {}};
            for (const auto& [tid, s] : seen_) look.run[s.name] += s.times.runMs;
            history_.push_back(std::move(look));
        }
    }
    static double Ms(SteadyClock::time_point a, SteadyClock::time_point b)
    {
        return std::chrono::duration<double, std::milli>(b - a).count();
    }
    struct Look_ {
        SteadyClock::time_point at;
        std::map<std::string, double> run;
    };
    bool recording_ = false;
    std::vector<Look_> history_;
    std::mutex mutex_;
    std::map<int, Seen> seen_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The floor: reads every row's fields and counts it.
class CountingSource : public DSObservableSource {
public:
    using DSObservableSource::DSObservableSource;
    std::atomic<std::uint64_t> rows{0};
    std::atomic<bool> loaded{false};
    ThreadUsage atBegin, atEnd; // the receiving thread's at BEGIN and REPLEND
    void OnBegin() override { atBegin = ThreadUsage::Now(); }
    void OnAddRow(RowReader& r) override
    {
        QuoteRow row(r);
        if (!r.Failed()) rows.fetch_add(1, std::memory_order_relaxed);
    }
    void OnUpdateRow(RowReader&) override {}
    void OnDeleteRow(RowReader&) override {}
    void OnReplEnd() override
    {
        atEnd = ThreadUsage::Now();
        loaded = true;
    }
    void OnSynchronized() override { loaded = true; }
};

// The cache, timing the work its load's end does (the sort, the id index's hints): the rest of
// its time is the receipt of the rows.
class TimedQuoteCache : public QuoteCache {
public:
    using QuoteCache::QuoteCache;
    SteadyClock::time_point endArrived{};
    SteadyClock::time_point endDone{};
    ThreadUsage atBegin, atEnd; // the receiving thread's at BEGIN and REPLEND
    void OnBegin() override
    {
        atBegin = ThreadUsage::Now();
        QuoteCache::OnBegin();
    }
    void OnReplEnd() override
    {
        atEnd = ThreadUsage::Now();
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

// With `threads`: the start and end of each load on standard error, beside the transport's own lines.
void Stamp(bool on, const char* what)
{
    if (!on) return;
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    tm local{};
    localtime_r(&t.tv_sec, &local);
    timespec m{};
    clock_gettime(CLOCK_MONOTONIC, &m);
    std::fprintf(stderr, "bench: %02d:%02d:%02d.%03ld %s (monotonic %ld.%06ld)\n", local.tm_hour, local.tm_min, local.tm_sec,
                 t.tv_nsec / 1000000, what, static_cast<long>(m.tv_sec), m.tv_nsec / 1000);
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

// The load's order alone, as its runs make it (the helper's sorts and merges, the end's merge), on
// rows in memory shaped like the bench's: the key order reached through a virtual call as the
// cache's is, with and without the key's prefix beside each row. Process processor time and wall
// clock per load; the two orders are checked equal.
struct KeyOrder {
    virtual ~KeyOrder() = default;
    virtual int CompareKeys(const QuoteRow& a, const QuoteRow& b) const = 0;
};
struct QuoteOrder : KeyOrder {
    int CompareKeys(const QuoteRow& a, const QuoteRow& b) const override { return QuoteCache::Keys(a, b); }
};
struct ReverseOrder : KeyOrder {
    int CompareKeys(const QuoteRow& a, const QuoteRow& b) const override { return QuoteCache::Keys(b, a); }
};
[[gnu::noinline]] const KeyOrder* OrderFor(bool reverse)
{
    static const QuoteOrder quote;
    static const ReverseOrder backwards;
    if (reverse) return &backwards;
    return &quote;
}
struct ByKeys {
    const KeyOrder* order;
    bool operator()(const QuoteRow* a, const QuoteRow* b) const
    {
        const int c = order->CompareKeys(*a, *b);
        return c != 0 ? c < 0 : a->id < b->id;
    }
};
struct ByPrefixThenKeys : ByKeys {
    bool HasPrefix() const { return true; }
    vorna::detail::KeyPrefixBits Prefix(const QuoteRow* r) const { return QuoteCache::KeyPrefix(*r); }
};

struct SortFigures {
    double processMs = 0, wallMs = 0;
    std::vector<const QuoteRow*> order;
};
template <class Less>
SortFigures SortInRuns(const std::vector<QuoteRow>& rows, Less less)
{
    using Runs = vorna::detail::LoadRuns<const QuoteRow*, Less, std::uint64_t>;
    const std::size_t n = rows.size();
    SortFigures f;
    const ThreadUsage start = ThreadUsage::Now(RUSAGE_SELF);
    const auto wallStart = SteadyClock::now();
    {
        Runs runs(less);
        runs.Start();
        runs.Reserve(n);
        for (const QuoteRow& r : rows) runs.Add(&r);
        bool ok = runs.Finish();
        auto buffers = runs.TakeBuffers(n);
        ok = ok && runs.Merge(buffers.order.get(), vorna::detail::NothingPlaced{});
        if (ok) f.order.assign(buffers.order.get(), buffers.order.get() + n);
    }
    f.wallMs = Ms(wallStart, SteadyClock::now());
    f.processMs = (ThreadUsage::Now(RUSAGE_SELF) - start).Ms();
    return f;
}

void SortAlone(std::size_t n, bool reverse)
{
    std::vector<QuoteRow> rows(n);
    std::mt19937_64 rng(7);
    for (std::size_t i = 0; i < n; ++i) {
        QuoteRow& r = rows[i];
        r.id = static_cast<std::uint32_t>(i + 1);
        std::snprintf(r.issue, sizeof r.issue, "ISSUE%03u", static_cast<unsigned>(rng() % 200));
        std::uint64_t price = 1000000 + rng() % 1000000;
        r.side = rng() % 2 ? 'B' : 'A';
        for (int b = 7; b >= 0; --b, price >>= 8) r.price[b] = static_cast<std::uint8_t>(price);
    }
    const KeyOrder* order = OrderFor(reverse);
    std::vector<double> plainMs, prefixMs, plainWall, prefixWall;
    bool same = true;
    for (int rep = 0; rep < 5; ++rep) {
        SortFigures a = SortInRuns(rows, ByKeys{order});
        SortFigures b = SortInRuns(rows, ByPrefixThenKeys{{order}});
        same = same && a.order.size() == n && a.order == b.order;
        plainMs.push_back(a.processMs);
        prefixMs.push_back(b.processMs);
        plainWall.push_back(a.wallMs);
        prefixWall.push_back(b.wallMs);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double perRow = 1e6 / static_cast<double>(std::max<std::size_t>(n, 1));
    std::printf("  the load's order alone (runs sorted and merged as the rows come, %zu rows in memory, 5 loads each): "
                "processor time per row %.0f ns with the key's prefix against %.0f ns without (%.2fx), wall %.0f ms "
                "against %.0f ms, medians; orders %s\n",
                n, perRow * median(prefixMs), perRow * median(plainMs), median(prefixMs) / median(plainMs),
                median(prefixWall), median(plainWall), same ? "identical" : "DIFFER");
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (argc > 3 && std::strcmp(argv[3], "order") == 0) {
        SortAlone(rows, argc > 99);
        return 0;
    }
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

    // The floor and the cache take turns, the floor first and last, so each of the cache's loads has
    // a floor just before and just after it and neither side alone meets the load the simulator and
    // the heap are fresh for: each round's ratio is the cache's time against the mean of its two
    // floors, and the figure is the median of the rounds' ratios, with their spread beside it.
    std::unique_ptr<ThreadWatch> watch;
    if (argc > 3 && std::strcmp(argv[3], "threads") == 0) watch = std::make_unique<ThreadWatch>();
    std::vector<std::map<std::string, ThreadWatch::Times>> floorThreads, cacheThreads;
    const bool timeline = watch && argc > 4 && std::strcmp(argv[4], "timeline") == 0;
    struct Floor {
        double ms = 0;
        ThreadUsage busy; // the receiving thread's from BEGIN to REPLEND
        ThreadUsage process; // the process's, from the open to the end of the load
    };
    auto measureFloor = [&] {
        CountingSource source(manager);
        const ThreadWatch::Mark mark = watch ? watch->Now() : ThreadWatch::Mark{};
        const ThreadUsage processStart = ThreadUsage::Now(RUSAGE_SELF);
        const auto start = SteadyClock::now();
        if (watch && timeline) watch->Record();
        Stamp(watch != nullptr, "floor: open");
        source.Open(".ds", DSDataSource::Static, "Quote", kQuoteFields, kQuoteKeys, nullptr, nullptr, 0);
        if (!WaitFor([&] { return source.loaded.load(); }, 60)) std::fprintf(stderr, "floor: no end of load\n");
        Stamp(watch != nullptr, "floor: loaded");
        if (watch && timeline) watch->Timeline("floor", 50, {"sim-router", "ZMQbg/IO/0", "ZMQbg/IO/1", "commserv-io", "commserv-disp"});
        Floor floor{Ms(start, SteadyClock::now()), {}, ThreadUsage::Now(RUSAGE_SELF) - processStart};
        if (watch) floorThreads.push_back(watch->Since(mark));
        if (source.rows.load() != rows)
            std::fprintf(stderr, "floor: %llu of %zu rows\n", static_cast<unsigned long long>(source.rows.load()), rows);
        {
            DSLockGuard lock(manager, "bench");
            floor.busy = source.atEnd - source.atBegin;
        }
        source.Close();
        return floor;
    };
    struct Round {
        double cacheMs = 0, receiptMs = 0, endMs = 0, floorMs = 0;
        ThreadUsage receiptBusy, floorBusy; // the receiving thread's during the receipt
        ThreadUsage cacheProcess, floorProcess; // the process's per load
        double Ratio() const { return cacheMs / floorMs; }
    };
    auto measureCache = [&](Round& round) {
        TimedQuoteCache cache(manager);
        int context = 0;
        g_reset = false;
        cache.AddListener(&kResetWatch, &context);
        const ThreadWatch::Mark mark = watch ? watch->Now() : ThreadWatch::Mark{};
        const ThreadUsage processStart = ThreadUsage::Now(RUSAGE_SELF);
        const auto start = SteadyClock::now();
        if (watch && timeline) watch->Record();
        Stamp(watch != nullptr, "cache: open");
        cache.OpenDynamic();
        if (!WaitFor([] { return g_reset.load(); }, 60)) std::fprintf(stderr, "cache: no reset\n");
        Stamp(watch != nullptr, "cache: reset");
        if (watch && timeline)
            watch->Timeline("cache", 50,
                            {"sim-router", "ZMQbg/IO/0", "ZMQbg/IO/1", "commserv-io", "commserv-disp", "load-runs", "sort-parts"});
        round.cacheMs = Ms(start, SteadyClock::now());
        round.cacheProcess = ThreadUsage::Now(RUSAGE_SELF) - processStart;
        if (watch) cacheThreads.push_back(watch->Since(mark));
        {
            DSLockGuard lock(manager, "bench");
            round.receiptMs = Ms(start, cache.endArrived);
            round.endMs = Ms(cache.endArrived, cache.endDone);
            round.receiptBusy = cache.atEnd - cache.atBegin;
            if (static_cast<std::size_t>(cache.GetRowCount()) != rows)
                std::fprintf(stderr, "cache: %d of %zu rows\n", cache.GetRowCount(), rows);
        }
        cache.RemoveListener(&context);
        cache.Close();
    };
    std::vector<Round> done(static_cast<std::size_t>(rounds));
    Floor floorBefore = measureFloor();
    for (Round& round : done) {
        measureCache(round);
        const Floor floorAfter = measureFloor();
        round.floorMs = (floorBefore.ms + floorAfter.ms) / 2;
        round.floorBusy = (floorBefore.busy + floorAfter.busy).Half();
        round.floorProcess = (floorBefore.process + floorAfter.process).Half();
        floorBefore = floorAfter;
    }
    session.Close();
    manager.SetLink(nullptr);
    router.Stop();
    std::error_code ec;
    fs::remove_all(dir, ec);

    std::printf("initial load of %zu rows from the simulator through the router, %d rounds\n", rows, rounds);
    for (std::size_t i = 0; i < done.size(); ++i) {
        const Round& r = done[i];
        std::printf("  round %zu: floor %5.0f ms, cache %5.0f ms (receipt %5.0f, load's end %4.0f): %.2fx %s; receiving thread busy "
                    "%4.0f ms (floor) / %4.0f ms (cache, of which system %3.0f ms, %6.0f page faults)\n",
                    i + 1, r.floorMs, r.cacheMs, r.receiptMs, r.endMs, r.Ratio(), r.Ratio() <= 1.2 ? "met" : "MISSED",
                    r.floorBusy.Ms(), r.receiptBusy.Ms(),
                    r.receiptBusy.systemMs, r.receiptBusy.faults);
    }
    auto median = [&](auto field) {
        std::vector<double> v;
        for (const Round& r : done) v.push_back(field(r));
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double ratio = median([](const Round& r) { return r.Ratio(); });
    const double cacheMs = median([](const Round& r) { return r.cacheMs; });
    double low = done.front().Ratio();
    double high = low;
    for (const Round& r : done) {
        low = std::min(low, r.Ratio());
        high = std::max(high, r.Ratio());
    }
    std::printf("  rows read and counted (floor): %8.0f ms, median\n", median([](const Round& r) { return r.floorMs; }));
    std::printf("  into a table cache, to reset:  %8.0f ms, median (target < 2000 ms: %s)\n", cacheMs,
                cacheMs < 2000 ? "met" : "MISSED");
    std::printf("    of which the rows' receipt:  %8.0f ms, the load's end (sort, hints): %.0f ms, medians\n",
                median([](const Round& r) { return r.receiptMs; }), median([](const Round& r) { return r.endMs; }));
    // Per row, so that runs of other sizes compare; the system share is the kernel's work for the
    // thread (page faults above all), which the rounds' first load pays most of.
    const double perRow = 1e6 / static_cast<double>(std::max<std::size_t>(rows, 1)); // ms -> ns per row
    std::printf("  the receiving thread's processor time during the receipt, per row: floor %.0f ns (system %.0f), cache %.0f ns "
                "(user %.0f, system %.0f), medians\n",
                perRow * median([](const Round& r) { return r.floorBusy.Ms(); }),
                perRow * median([](const Round& r) { return r.floorBusy.systemMs; }),
                perRow * median([](const Round& r) { return r.receiptBusy.Ms(); }),
                perRow * median([](const Round& r) { return r.receiptBusy.userMs; }),
                perRow * median([](const Round& r) { return r.receiptBusy.systemMs; }));
    std::printf("  the process's processor time per load (simulator, transport, client, the cache's helpers), per row: "
                "floor %.0f ns, cache %.0f ns, medians\n",
                perRow * median([](const Round& r) { return r.floorProcess.Ms(); }),
                perRow * median([](const Round& r) { return r.cacheProcess.Ms(); }));
    // The goal holds for every load, not for a typical one: each round is judged, and the verdict is
    // that of the worst round.
    std::size_t over = 0;
    for (const Round& r : done) over += r.Ratio() > 1.2 ? 1 : 0;
    std::printf("  cache against floor: %.2fx, median of %d rounds (spread %.2fx-%.2fx); goal <= 1.2x in every round: %s "
                "(%zu of %d rounds over)\n",
                ratio, rounds, low, high, high <= 1.2 ? "met" : "MISSED", over, rounds);
    if (watch) {
        // Per thread name: the median over the floor's loads and over the cache's.
        std::map<std::string, bool> names;
        for (const auto& m : floorThreads)
            for (const auto& [name, t] : m) names[name] = true;
        for (const auto& m : cacheThreads)
            for (const auto& [name, t] : m) names[name] = true;
        auto medianOf = [](const std::vector<std::map<std::string, ThreadWatch::Times>>& loads, const std::string& name,
                           bool wait) {
            std::vector<double> v;
            for (const auto& m : loads) {
                const auto f = m.find(name);
                v.push_back(f == m.end() ? 0.0 : wait ? f->second.waitMs : f->second.runMs);
            }
            std::sort(v.begin(), v.end());
            return v.empty() ? 0.0 : v[v.size() / 2];
        };
        std::printf("  per thread, ms per load (medians; run / waited for a processor): floor | cache\n");
        for (const auto& [name, unused] : names) {
            const double fr = medianOf(floorThreads, name, false), cr = medianOf(cacheThreads, name, false);
            if (fr < 1 && cr < 1) continue;
            std::printf("    %-16s %6.0f / %5.0f | %6.0f / %5.0f\n", name.c_str(), fr, medianOf(floorThreads, name, true), cr,
                        medianOf(cacheThreads, name, true));
        }
        return 0;
    }
    SortAlone(rows, argc > 99);
    return 0;
}
