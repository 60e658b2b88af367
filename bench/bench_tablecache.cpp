// Table cache throughput, with the figures side by side in one run:
//   - initial load of 1,000,000 quote-like rows from server events, time to the reset notice;
//   - a steady stream (90 % updates, most keeping their place or moving a few rows, 5 % inserts,
//     5 % deletes at random places, one listener) on tables of 10,000, 100,000 and 1,000,000 rows;
//   - the floor: the same stream decoded into a hash table by id, without any order;
//   - the same streams applied to the model a Qt developer would reach for: a QStandardItemModel
//     behind a QSortFilterProxyModel with dynamic sorting, unfiltered and filtered (the cache then
//     feeds a filtered view of the same rows; the filtered pair runs in turns, several times).
// Events are built beforehand, their bodies one after the other in one buffer per stream (read in
// order, wherever earlier runs left the heap); every side decodes every row from its message. Rates are given by
// the processor time of the thread that applies the events (the machine may be shared), with the
// wall-clock rate beside them.
//
//   - memory and position look-up (GetRowId) at 1,000,000 rows, after the load and a stream of
//     changes, beside the floor: a plain sorted vector of the same rows (std::vector<QuoteRow>, grown
//     as the rows come, sorted once). Memory two ways: what each side holds (the cache: its rows'
//     pool, its order and its id index; the vector: its capacity), and the growth of the resident
//     memory of a fresh process of this program that builds that side alone (the events made and
//     the heap's free memory given back first), which also counts what growing left behind. Goals:
//     no more bytes per row than the vector, a look-up within 3x of the vector's, in order and at
//     random places.
//
// Usage: bench_tablecache [initial-rows [load|cache|filtered|memory|all [repeats, default 5]]]
//   load: the initial load only; cache: without the Qt peer; filtered: the filtered comparison only;
//   memory: the memory and position look-up only
// bench_tablecache stream rows [filtered|all [times]]: only the cache's stream over that many rows, for a profiler
// bench_tablecache side cache|vector rows: one side of the memory figures, in a process of its own
#include "DSTableCache.h"
#include "FilteredCache.h"
#include "QuoteBenchRows.h"
#include <unordered_map>

#include <QHash>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <chrono>
#include <malloc.h>
#include <ctime>
#include <time.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kIssues = 200;

// The same cache feeding a filtered view of itself.
class FilteredQuoteCache final : public FilteredCache<QuoteCache> {
public:
    explicit FilteredQuoteCache(DSConnectionManager& m) : FilteredCache(m) {}

    int InsertRow(QuoteRow& row) override { return InsertAndForward(row); }
    int UpdateRow(QuoteRow& row) override { return UpdateAndForward(row); }
};

class NullLink final : public DSLink {
public:
    bool SendOpen(const std::string&, const std::vector<std::uint8_t>&, std::uint32_t) override { return true; }
    void PostClose(const std::string&, const std::vector<std::uint8_t>&) override {}
    bool RequestScheme(const std::string&, std::vector<std::uint8_t>&, std::string&) override { return false; }
    void WatchChannel(const std::string&, std::uint32_t) override {}
    void UnwatchChannel(const std::string&, std::uint32_t) override {}
};

// ---- the event stream ------------------------------------------------------------------------

struct Key {
    int issue;
    char side;
    std::uint64_t price; // in units of the last decimal place
};

// An event's body lies in its stream's one buffer, the events one after the other: reading the
// stream walks memory in order, whatever state the heap was left in by earlier runs.
struct Event {
    std::uint16_t type;
    std::uint8_t* data;
    std::uint32_t size;
};

void Put32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutBcd(std::vector<std::uint8_t>& b, std::uint64_t v)
{
    std::uint8_t digits[16];
    for (int i = 15; i >= 0; --i, v /= 10) digits[i] = static_cast<std::uint8_t>(v % 10);
    for (int i = 0; i < 16; i += 2) b.push_back(static_cast<std::uint8_t>(digits[i] << 4 | digits[i + 1]));
}

std::string IssueName(int i)
{
    char name[16];
    std::snprintf(name, sizeof name, "ISSUE%03d", i);
    return name;
}

// Appends a row event's body to the buffer.
void RowBody(std::vector<std::uint8_t>& b, std::uint32_t conn, std::uint32_t id, const Key& k, std::uint64_t qty)
{
    Put32(b, conn);
    Put32(b, id);
    const std::string issue = IssueName(k.issue);
    b.insert(b.end(), issue.begin(), issue.end());
    b.push_back(0);
    const char firm[] = "FIRM1";
    b.insert(b.end(), firm, firm + sizeof firm);
    b.push_back(static_cast<std::uint8_t>(k.side));
    PutBcd(b, k.price);
    PutBcd(b, qty);
    const std::uint8_t moment[8] = {0xE8, 0x07, 6, 14, 10, 30, 0, 0};
    b.insert(b.end(), moment, moment + 8);
}

struct Stream {
    std::vector<std::uint8_t> bytes; // every body, in the order of the events
    std::vector<Event> initial;      // ADD of every starting row
    std::vector<Event> changes;

    // Adds an event whose body the call appends to `bytes` (the pointers are set by Seal).
    template <class Body>
    void Add(std::vector<Event>& to, std::uint16_t type, Body body)
    {
        const std::size_t at = bytes.size();
        body(bytes);
        to.push_back({type, reinterpret_cast<std::uint8_t*>(at), static_cast<std::uint32_t>(bytes.size() - at)});
    }
    void Seal()
    {
        for (auto* events : {&initial, &changes})
            for (Event& e : *events) e.data = bytes.data() + reinterpret_cast<std::size_t>(e.data);
    }
};

constexpr std::uint64_t kPriceSpan = 1000000;

Stream MakeStream(std::uint32_t conn, std::size_t rows, std::size_t events, std::uint32_t seed)
{
    std::mt19937_64 rng(seed);
    std::vector<Key> keys;    // by id - 1
    std::vector<std::uint32_t> live;
    std::vector<std::size_t> place; // id - 1 -> index in live
    auto randomKey = [&] {
        return Key{static_cast<int>(rng() % kIssues), rng() % 2 ? 'B' : 'S', 1000000 + rng() % kPriceSpan};
    };
    Stream s;
    s.bytes.reserve((rows + events) * 64);
    s.initial.reserve(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        keys.push_back(randomKey());
        live.push_back(static_cast<std::uint32_t>(i + 1));
        place.push_back(i);
        const std::uint64_t qty = rng() % 1000;
        s.Add(s.initial, DSMsg::AddRow, [&](auto& b) { RowBody(b, conn, static_cast<std::uint32_t>(i + 1), keys.back(), qty); });
    }
    // A price step that moves a row past about three neighbours of its instrument and side.
    const std::uint64_t rowsPerGroup = std::max<std::uint64_t>(1, rows / (kIssues * 2));
    const std::uint64_t step = std::max<std::uint64_t>(1, 3 * kPriceSpan / rowsPerGroup);
    s.changes.reserve(events);
    for (std::size_t e = 0; e < events; ++e) {
        const unsigned r = static_cast<unsigned>(rng() % 100);
        if (r < 90 && !live.empty()) {
            const std::uint32_t id = live[rng() % live.size()];
            Key& k = keys[id - 1];
            if (rng() % 10 < 3) k.price = std::max<std::uint64_t>(1, k.price + rng() % (2 * step + 1) - step);
            const std::uint64_t qty = rng() % 1000;
            s.Add(s.changes, DSMsg::UpdateRow, [&](auto& b) { RowBody(b, conn, id, k, qty); });
        } else if (r < 95 || live.empty()) {
            keys.push_back(randomKey());
            const auto id = static_cast<std::uint32_t>(keys.size());
            place.push_back(live.size());
            live.push_back(id);
            const std::uint64_t qty = rng() % 1000;
            s.Add(s.changes, DSMsg::AddRow, [&](auto& b) { RowBody(b, conn, id, keys.back(), qty); });
        } else {
            const std::size_t at = rng() % live.size();
            const std::uint32_t id = live[at];
            live[at] = live.back();
            place[live[at] - 1] = at;
            live.pop_back();
            s.Add(s.changes, DSMsg::DeleteRow, [&](auto& b) { RowBody(b, conn, id, keys[id - 1], 0); });
        }
    }
    s.Seal();
    return s;
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Processor time of the calling thread: what the work costs whatever else runs on the machine.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// ---- our cache -------------------------------------------------------------------------------

struct Counter {
    std::uint64_t notices = 0;
    Clock::time_point resetAt;
};

const TableListener kCounting = {
    [](void* c) {
        auto* n = static_cast<Counter*>(c);
        ++n->notices;
        n->resetAt = Clock::now();
    },
    [](void* c, std::int32_t, std::int32_t) { ++static_cast<Counter*>(c)->notices; },
    [](void* c, std::int32_t) { ++static_cast<Counter*>(c)->notices; },
    [](void* c, std::int32_t) { ++static_cast<Counter*>(c)->notices; },
    [](void* c, std::int32_t) { ++static_cast<Counter*>(c)->notices; },
};

void Dispatch(DSConnectionManager& m, const Event& e)
{
    m.DispatchEvent(e.type, e.data, e.size);
}

void Marker(DSConnectionManager& m, std::uint16_t type, std::uint32_t conn, std::uint32_t rows = 0)
{
    std::vector<std::uint8_t> b;
    Put32(b, conn);
    if (type == DSMsg::Begin) {
        Put32(b, rows); // the server announces the rows of the load
        b.push_back(0);
    }
    m.DispatchEvent(type, b.data(), static_cast<std::uint32_t>(b.size()));
}

// Seconds from BEGIN to the reset notice.
double InitialLoad(std::size_t rows)
{
    NullLink link;
    DSConnectionManager manager(&link);
    QuoteCache cache(manager);
    cache.OpenDynamic();
    const Stream s = MakeStream(cache.GetConnectionId(), rows, 0, 7);
    Counter counter;
    cache.AddListener(&kCounting, &counter);
    const auto start = Clock::now();
    const std::clock_t cpuStart = std::clock();
    const double threadStart = ThreadSeconds();
    Marker(manager, DSMsg::Begin, cache.GetConnectionId(), static_cast<std::uint32_t>(s.initial.size()));
    for (const Event& e : s.initial) Dispatch(manager, e);
    const auto loaded = Clock::now();
    const double threadLoaded = ThreadSeconds();
    Marker(manager, DSMsg::ReplEnd, cache.GetConnectionId());
    cache.RemoveListener(&counter);
    std::printf("  rows in: %.0f ms (%.0f ms of processor time), sort and reset: %.0f ms; processor time of the whole "
                "load, all threads: %.0f ms\n",
                Seconds(start, loaded) * 1000, (threadLoaded - threadStart) * 1000, Seconds(loaded, counter.resetAt) * 1000,
                1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC);
    return Seconds(start, counter.resetAt);
}

struct Rate {
    double cpu = 0;  // events per second of the applying thread's processor time
    double wall = 0; // events per second of wall-clock time
    long faults = 0; // page faults of the applying thread meanwhile (fresh memory touched)
};

long ThreadFaults()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt + u.ru_majflt;
}

// The process's resident memory, in MB.
double ResidentMb()
{
    long pages = 0;
    long resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

template <class Apply>
Rate Measure(std::size_t events, Apply apply)
{
    const long faults = ThreadFaults();
    const auto start = Clock::now();
    const double cpuStart = ThreadSeconds();
    apply();
    return {static_cast<double>(events) / (ThreadSeconds() - cpuStart),
            static_cast<double>(events) / Seconds(start, Clock::now()), ThreadFaults() - faults};
}

// Writes the subscription's connection id into every event of the stream.
void Address(Stream& s, std::uint32_t conn)
{
    for (auto* events : {&s.initial, &s.changes})
        for (Event& e : *events)
            for (int i = 0; i < 4; ++i) e.data[i] = static_cast<std::uint8_t>(conn >> (8 * i));
}

// Events per second of the stream; with a filter, through a cache that feeds a filtered view.
template <class Cache>
Rate OurStream(Stream& s, const QString& filter = {})
{
    NullLink link;
    DSConnectionManager manager(&link);
    Cache cache(manager);
    Cache view(manager);
    if constexpr (std::is_same_v<Cache, FilteredQuoteCache>) {
        cache.AttachView(&view);
        cache.SetFilterText(filter);
    }
    cache.OpenDynamic();
    Address(s, cache.GetConnectionId());
    Marker(manager, DSMsg::Begin, cache.GetConnectionId(), static_cast<std::uint32_t>(s.initial.size()));
    for (const Event& e : s.initial) Dispatch(manager, e);
    Marker(manager, DSMsg::ReplEnd, cache.GetConnectionId());
    Counter counter;
    cache.AddListener(&kCounting, &counter);
    const std::size_t events = s.changes.size();
    const Rate rate = Measure(events, [&] {
        for (const Event& e : s.changes) Dispatch(manager, e);
    });
    cache.RemoveListener(&counter);
    if (counter.notices != events) std::fprintf(stderr, "warning: %llu notices for %zu events\n",
                                                static_cast<unsigned long long>(counter.notices), events);
    if constexpr (std::is_same_v<Cache, FilteredQuoteCache>) cache.DetachView();
    return rate;
}

// The floor: every row decoded and kept in a hash table by id, in no order, nobody told.
Rate FloorStream(const Stream& s, std::size_t rows)
{
    std::unordered_map<std::uint32_t, QuoteRow> byId;
    byId.reserve(rows + s.changes.size());
    auto apply = [&](const Event& e) {
        RowReader reader(e.data, e.size, 4);
        reader.ReadRowId();
        QuoteRow row(reader);
        if (e.type == DSMsg::DeleteRow) byId.erase(row.id);
        else byId[row.id] = row;
    };
    for (const Event& e : s.initial) apply(e);
    return Measure(s.changes.size(), [&] {
        for (const Event& e : s.changes) apply(e);
    });
}

// The middle of several figures.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// ---- the peer --------------------------------------------------------------------------------

qlonglong SortKey(const QuoteRow& r)
{
    // Instrument, side and price in one number, the way the sort role would carry them.
    const int issue = std::atoi(r.issue + 5);
    std::uint64_t price = 0;
    for (std::uint8_t byte : r.price) price = price * 100 + (byte >> 4) * 10 + (byte & 15);
    return static_cast<qlonglong>((static_cast<std::uint64_t>(issue) << 40) | (std::uint64_t(r.side == 'S') << 39) | price);
}

QList<QStandardItem*> Items(const QuoteRow& r)
{
    auto* name = new QStandardItem(QString::fromLatin1(r.issue));
    name->setData(SortKey(r), Qt::UserRole);
    auto* qty = new QStandardItem();
    qty->setData(QByteArray(reinterpret_cast<const char*>(r.qty), 8), Qt::DisplayRole);
    auto* price = new QStandardItem();
    price->setData(QByteArray(reinterpret_cast<const char*>(r.price), 8), Qt::DisplayRole);
    return {name, new QStandardItem(QString(QChar(r.side))), price, qty, new QStandardItem(QString::fromLatin1(r.firm))};
}

// With a filter, the proxy keeps only the rows whose instrument name contains it.
Rate PeerStream(std::size_t rows, std::size_t events, const QString& filter = {})
{
    const Stream s = MakeStream(1, rows, events, 11);
    QStandardItemModel model(0, 5);
    QHash<std::uint32_t, QStandardItem*> byId;
    byId.reserve(static_cast<qsizetype>(rows + events));
    for (const Event& e : s.initial) {
        RowReader reader(e.data, e.size, 4);
        reader.ReadRowId();
        QuoteRow row(reader);
        QList<QStandardItem*> items = Items(row);
        byId.insert(row.id, items[0]);
        model.appendRow(items);
    }
    QSortFilterProxyModel proxy;
    proxy.setDynamicSortFilter(true);
    proxy.setSortRole(Qt::UserRole);
    proxy.setFilterKeyColumn(0);
    proxy.setFilterFixedString(filter);
    proxy.setSourceModel(&model);
    proxy.sort(0);

    return Measure(events, [&] {
        for (const Event& e : s.changes) {
            RowReader reader(e.data, e.size, 4);
            reader.ReadRowId();
            QuoteRow row(reader);
            if (e.type == DSMsg::AddRow) {
                QList<QStandardItem*> items = Items(row);
                byId.insert(row.id, items[0]);
                model.appendRow(items);
            } else if (e.type == DSMsg::UpdateRow) {
                QStandardItem* first = byId.value(row.id);
                const int at = first->row();
                const qlonglong key = SortKey(row);
                if (first->data(Qt::UserRole).toLongLong() != key) {
                    first->setData(key, Qt::UserRole);
                    model.item(at, 2)->setData(QByteArray(reinterpret_cast<const char*>(row.price), 8), Qt::DisplayRole);
                }
                model.item(at, 3)->setData(QByteArray(reinterpret_cast<const char*>(row.qty), 8), Qt::DisplayRole);
            } else {
                QStandardItem* first = byId.take(row.id);
                model.removeRow(first->row());
            }
        }
    });
}

// Filtered, 10,000 rows: the cache feeding a filtered view against the filtered Qt peer.
void FilteredPair(int repeats)
{
    // Filtered, 10,000 rows: the instruments ISSUE010..ISSUE019, a twentieth of the rows. The cache
    // and the peer run in turns; the ratio is the median of each pair's.
    const QString filter = QStringLiteral("ISSUE01");
    // What the runs before left behind. The filtered pair used to run 20-50 % slower on our side
    // after the million-row runs than before them in the same process: the row pool kept the rows
    // those tables freed, in the order they were freed, and handed them out again, so the pair's
    // 10,000 rows lay across the 60 MB the large tables had held, a cache miss on nearly every row
    // reached. The pool now lays its free list out in memory order once every row is back. The
    // heap's free chunks are not the cause: the runs touch almost no fresh memory (their page
    // faults are printed), and malloc_trim, which gives ~150 MB back, changes neither side's rate.
    const struct mallinfo2 heap = mallinfo2();
    auto& pool = RowFreeList<QuoteRow>::Instance();
    std::printf("\nbefore the filtered runs: heap %zu MB, %zu MB of it free chunks left by the runs before; %.0f MB "
                "resident; row pool %zu rows, %zu free, handed out in memory order: %s\n",
                heap.arena >> 20, heap.fordblks >> 20, ResidentMb(), pool.HeldCount(), pool.FreeCount(),
                pool.FreeListInOrder() ? "yes" : "no");
    Stream s = MakeStream(0, 10000, 1000000, 11);
    std::vector<double> ourCpu, ourWall, peerCpu, peerWall, ratio;
    for (int r = 0; r < repeats; ++r) {
        const double rss = ResidentMb();
        const Rate ours = OurStream<FilteredQuoteCache>(s, filter);
        const Rate qt = PeerStream(10000, 50000, filter);
        ourCpu.push_back(ours.cpu);
        ourWall.push_back(ours.wall);
        peerCpu.push_back(qt.cpu);
        peerWall.push_back(qt.wall);
        ratio.push_back(ours.cpu / qt.cpu);
        std::printf("  run %d: %.0f MB resident before; cache %.0f events/s, %ld page faults; Qt peer %.0f events/s, %ld page "
                    "faults; %.1fx\n",
                    r + 1, rss, ours.cpu, ours.faults, qt.cpu, qt.faults, ours.cpu / qt.cpu);
    }
    const double filteredRatio = Median(ratio);
    std::printf("filtered, 10000 rows: cache %.0f (%.0f), Qt peer %.0f (%.0f) events/s: %.1fx (target >= 20x: %s)\n",
                Median(ourCpu), Median(ourWall), Median(peerCpu), Median(peerWall), filteredRatio,
                filteredRatio >= 20 ? "met" : "MISSED");
}

// ---- memory and position look-up, beside a plain sorted vector ------------------------------

std::size_t ResidentBytes()
{
    long pages = 0;
    long resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// What one side of the memory figures took: the growth of its process's resident memory, and the
// figures the side accounts for itself, in bytes.
struct Grown {
    double resident = 0;
    double held[3] = {};
};

// The cache loaded from the stream, then the stream's changes applied.
void LoadAndStream(QuoteCache& cache, DSConnectionManager& manager, Stream& s)
{
    cache.OpenDynamic();
    Address(s, cache.GetConnectionId());
    Marker(manager, DSMsg::Begin, cache.GetConnectionId(), static_cast<std::uint32_t>(s.initial.size()));
    for (const Event& e : s.initial) Dispatch(manager, e);
    Marker(manager, DSMsg::ReplEnd, cache.GetConnectionId());
    for (const Event& e : s.changes) Dispatch(manager, e);
}

// The floor: the rows read into a vector as they come (grown as they come, as a plain
// implementation grows it), sorted once in the cache's order (key, then id).
void LoadVector(std::vector<QuoteRow>& rows, const Stream& s, const QuoteCache& order)
{
    for (const Event& e : s.initial) {
        RowReader reader(e.data, e.size, 4);
        reader.ReadRowId();
        rows.emplace_back(reader);
    }
    std::sort(rows.begin(), rows.end(), [&](const QuoteRow& a, const QuoteRow& b) { return order.Less(a, b) || (!order.Less(b, a) && a.id < b.id); });
}

// Nanoseconds per look-up of `lookup(i)` over the positions given, the best of several passes.
template <class Lookup>
double NsPerLookup(const std::vector<std::int32_t>& at, Lookup lookup, std::uint64_t& sink)
{
    double best = 1e18;
    for (int pass = 0; pass < 5; ++pass) {
        const double start = ThreadSeconds();
        std::uint64_t sum = 0;
        for (std::int32_t i : at) sum += lookup(i);
        best = std::min(best, (ThreadSeconds() - start) * 1e9 / static_cast<double>(at.size()));
        sink += sum;
    }
    return best;
}

// One side of the memory figures in this process, which runs nothing else: the events are made
// first and the heap's free memory given back, then the side is built; prints the growth of the
// resident memory and the side's own figures.
int SideMain(const char* side, std::size_t rows)
{
    Stream s = MakeStream(0, rows, 300000, 11);
    NullLink link;
    DSConnectionManager manager(&link);
    QuoteCache cache(manager); // the vector's side uses its key order only
    malloc_trim(0);
    const std::size_t before = ResidentBytes();
    Grown g;
    std::vector<QuoteRow> v;
    if (std::strcmp(side, "vector") == 0) {
        LoadVector(v, s, cache);
        g.held[0] = static_cast<double>(v.capacity() * sizeof(QuoteRow));
    } else {
        LoadAndStream(cache, manager, s);
        const auto bytes = cache.GetStorageBytes();
        g.held[0] = static_cast<double>(RowFreeList<QuoteRow>::Instance().HeldCount() * sizeof(QuoteRow));
        g.held[1] = static_cast<double>(bytes.order);
        g.held[2] = static_cast<double>(bytes.index);
    }
    g.resident = static_cast<double>(ResidentBytes()) - static_cast<double>(before);
    std::printf("side %.0f %.0f %.0f %.0f\n", g.resident, g.held[0], g.held[1], g.held[2]);
    return 0;
}

// Runs this program as `side <side> <rows>` and reads its figures.
Grown FreshSide(const char* side, std::size_t rows)
{
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return {};
    const std::string command = std::string("'") + self + "' side " + side + " " + std::to_string(rows);
    Grown g;
    std::fflush(stdout);
    if (std::FILE* p = popen(command.c_str(), "r")) {
        if (std::fscanf(p, "side %lf %lf %lf %lf", &g.resident, &g.held[0], &g.held[1], &g.held[2]) != 4) g = {};
        pclose(p);
    }
    return g;
}

void MemoryAndLookup(std::size_t rows)
{
    Stream s = MakeStream(0, rows, 300000, 11);
    const double n = static_cast<double>(rows);
    std::printf("\nmemory and position look-up, %zu rows (after the load and %zu changes), beside a plain sorted vector "
                "of the rows\n", rows, s.changes.size());
    const Grown vec = FreshSide("vector", rows);
    const Grown ours = FreshSide("cache", rows);
    const double vecPerRow = vec.held[0] / n;
    const double ourPerRow = (ours.held[0] + ours.held[1] + ours.held[2]) / n;
    std::printf("  bytes held per row: cache %.1f (rows in the pool %.1f, order %.1f, id index %.1f), vector %.1f; goal "
                "cache <= vector: %s\n",
                ourPerRow, ours.held[0] / n, ours.held[1] / n, ours.held[2] / n, vecPerRow,
                ourPerRow <= vecPerRow ? "met" : "MISSED");
    std::printf("  growth of the resident memory per row, each side built in a fresh process: cache %.1f, vector %.1f; "
                "goal cache <= vector: %s\n",
                ours.resident / n, vec.resident / n, ours.resident <= vec.resident ? "met" : "MISSED");

    // Look-ups in this process: the cache and the vector side by side.
    NullLink link;
    DSConnectionManager manager(&link);
    QuoteCache cache(manager);
    LoadAndStream(cache, manager, s);
    std::vector<QuoteRow> v;
    LoadVector(v, s, cache);
    DSTableBase& model = cache; // as a list reaches it
    const auto count = std::min<std::int32_t>(cache.GetRowCount(), static_cast<std::int32_t>(v.size()));
    std::vector<std::int32_t> inOrder(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) inOrder[static_cast<std::size_t>(i)] = i;
    std::vector<std::int32_t> random = inOrder;
    std::shuffle(random.begin(), random.end(), std::mt19937(3));
    std::uint64_t sink = 0;
    const double ourSeq = NsPerLookup(inOrder, [&](std::int32_t i) { return model.GetRowId(i); }, sink);
    const double vecSeq = NsPerLookup(inOrder, [&](std::int32_t i) { return v[static_cast<std::size_t>(i)].id; }, sink);
    const double ourRnd = NsPerLookup(random, [&](std::int32_t i) { return model.GetRowId(i); }, sink);
    const double vecRnd = NsPerLookup(random, [&](std::int32_t i) { return v[static_cast<std::size_t>(i)].id; }, sink);
    std::printf("  GetRowId, ns per look-up by processor time: in order cache %.1f, vector %.1f (%.1fx); at random places "
                "cache %.1f, vector %.1f (%.1fx); goal within 3x: %s (%llu)\n",
                ourSeq, vecSeq, ourSeq / vecSeq, ourRnd, vecRnd, ourRnd / vecRnd,
                ourSeq <= 3 * vecSeq && ourRnd <= 3 * vecRnd ? "met" : "MISSED", static_cast<unsigned long long>(sink % 10));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 3 && std::strcmp(argv[1], "side") == 0) return SideMain(argv[2], std::strtoull(argv[3], nullptr, 10));
    if (argc > 2 && std::strcmp(argv[1], "stream") == 0) {
        const std::size_t rows = std::strtoull(argv[2], nullptr, 10);
        const bool filtered = argc > 3 && std::strcmp(argv[3], "filtered") == 0;
        const int times = argc > 4 ? std::max(1, std::atoi(argv[4])) : 1;
        Stream s = MakeStream(0, rows, 2000000, 11);
        for (int t = 0; t < times; ++t) {
            const Rate r = filtered ? OurStream<FilteredQuoteCache>(s, QStringLiteral("ISSUE01")) : OurStream<QuoteCache>(s);
            std::printf("%zu rows%s: %.0f events/s (%.0f wall)\n", rows, filtered ? ", filtered" : "", r.cpu, r.wall);
        }
        return 0;
    }
    const std::size_t initialRows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    // First, while no thread but this one runs (its children are forked).
    const bool memoryOnly = argc > 2 && std::strcmp(argv[2], "memory") == 0;
    if (memoryOnly || argc <= 2 || std::strcmp(argv[2], "all") == 0) MemoryAndLookup(initialRows);
    if (memoryOnly) return 0;
    const double load = InitialLoad(initialRows);
    std::printf("initial load, %zu rows: %.0f ms to the reset notice (target < 1000 ms)\n", initialRows, load * 1000);
    if (argc > 2 && std::strcmp(argv[2], "load") == 0) return 0;
    const bool oursOnly = argc > 2 && std::strcmp(argv[2], "cache") == 0;
    const bool filteredOnly = argc > 2 && std::strcmp(argv[2], "filtered") == 0;

    // The machine may be shared: the cache and the floor run in turns, several times, and the
    // figures are the medians of the rates and of the ratios of each pair of neighbouring runs.
    const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    struct Size {
        std::size_t rows, ourEvents, peerEvents;
        double target;
    } sizes[] = {{10000, 1000000, 50000, 0}, {100000, 500000, 20000, 1000000}, {1000000, 300000, 0, 300000}};
    std::printf("\nevents/s by processor time, medians of %d runs in turns (wall clock in brackets)\n", repeats);
    if (!filteredOnly)
        std::printf("%-9s %24s %24s %9s %24s %8s  %s\n", "rows", "cache", "hash floor", "floor/c", "Qt peer", "c/peer",
                    "target");
    for (const Size& z : sizes) {
        if (filteredOnly) break;
        Stream s = MakeStream(0, z.rows, z.ourEvents, 11);
        std::vector<double> ourCpu, ourWall, floorCpu, floorWall, ratio;
        for (int r = 0; r < repeats; ++r) {
            const Rate ours = OurStream<QuoteCache>(s);
            const Rate floor = FloorStream(s, z.rows);
            ourCpu.push_back(ours.cpu);
            ourWall.push_back(ours.wall);
            floorCpu.push_back(floor.cpu);
            floorWall.push_back(floor.wall);
            ratio.push_back(floor.cpu / ours.cpu);
        }
        const bool peer = !oursOnly && z.peerEvents > 0;
        const Rate qt = peer ? PeerStream(z.rows, z.peerEvents) : Rate{};
        const double cpu = Median(ourCpu);
        char target[64] = "-";
        if (z.target > 0) std::snprintf(target, sizeof target, ">= %.0f: %s", z.target, cpu >= z.target ? "met" : "MISSED");
        std::printf("%-9zu %12.0f (%9.0f) %12.0f (%9.0f) %8.2fx %12.0f (%9.0f) %7.1fx  %s\n", z.rows, cpu,
                    Median(ourWall), Median(floorCpu), Median(floorWall), Median(ratio), qt.cpu, qt.wall,
                    peer ? cpu / qt.cpu : 0.0, target);
    }
    if (oursOnly) return 0;
    FilteredPair(repeats);
    return 0;
}
