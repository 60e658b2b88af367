// A list window over a live table cache, offscreen: while another thread feeds the cache a stream
// of changes (90 % updates, 5 % inserts, 5 % deletes) at a set rate, the program measures how busy
// the user-interface thread is, how often the list paints, and how long a change to a shown row
// takes to reach the screen (from the moment its event was made to the end of the paint that shows
// it). Beside each run: the feeder alone, with no window (the floor of what the stream costs).
//
// Which changes count: an update or insert whose row is on the screen once it is applied (a row
// whose key changed counts where it lands). A change to a row off the screen is owed to no paint:
// the row shows its newest values whenever it scrolls in, perhaps long after the change. Nor is one
// whose row is pushed off the screen before the next paint. Counting those would charge the list
// with the time the row spent out of view.
//
//   bench_live_list [seconds per run, default 3 [case, 1 to 4: that one only, for a profiler
//                   [frames: that case in steps instead]]]
//
// In steps, for a profiler (under callgrind, collect '*UiFrame*'): the messaging thread sends a
// display frame's worth of the stream (the rate over 60) and stops; a frame later the
// user-interface thread handles what it was sent and paints, the other thread idle; and so on for
// that many frames. The events, their moments and so the texts painted are the same in every run,
// so the counts of a profiler are the same however busy the machine is. It prints the thread's
// processor time a frame, not a goal.
//
// Beside the staleness: how late a timer of the user-interface thread fires in the same run, the
// part of the delay that the machine's load, not the list, decides. For each tick more than 20 ms
// late and each change shown after 50 ms, what the thread did meanwhile: how long it ran (the
// program's own work: a long paint, a burst of events...), of that how long in the kernel and how
// many pages it faulted in, and how long it waited, with how often it blocked (a lock, its poll) or
// was preempted (another thread on its processor). Waiting without either is the host holding the
// processor; beside it the host's steal from the processors allowed and the feeder's longest lag.
// The timer's period is PROBE_MS milliseconds (default 5): its wake-ups are part of the thread's
// busy share, a few tenths of a percent at 5 ms.
//
// Goals: at 10,000 rows and 50,000 events/s the user-interface thread under 20 % busy, every
// change shown within 50 ms (99th percentile), at most the display's rate of paints; 100,000 rows at
// 100,000 events/s kept up with. With the program's own Trades (7 columns) and Market View (25
// columns) sets, their cells formatted as those windows show them, at 10,000 rows and 50,000
// events/s and the view in the middle of the list (rows come and go above it): under 10 % busy,
// the Market View under 8 %, on a quiet machine as on a busy one.
#include "ColumnSet.h"
#include "ColumnSets.h"
#include "DSConnectionManager.h"
#include "DSTableCache.h"
#include "Framework.h"
#include "ListWnd.h"
#include "MarketViewWnd.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPaintEvent>
#include <QTimer>
#include <QWidget>

#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point kStart = Clock::now();

// The period of the timer whose lateness shows how long the machine kept the user-interface thread
// waiting (milliseconds).
const int kProbeMs = std::getenv("PROBE_MS") ? std::atoi(std::getenv("PROBE_MS")) : 5;

std::uint32_t NowUs() { return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - kStart).count()); }

double ThreadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// What the calling thread did since the start: its processor time and how often it left the
// processor, of its own accord (it waited for something: a lock, the event loop's poll) or taken
// from it (the scheduler ran another thread: the machine's load).
struct ThreadUse {
    std::uint32_t at = 0; // microseconds since the start
    double cpu = 0;       // seconds
    long blocked = 0, preempted = 0;
    double systemMs = 0; // of the processor time, in the kernel (page faults, memory given back...)
    long faults = 0;     // pages the thread touched that the kernel had to give it

    static ThreadUse Now()
    {
        rusage u{};
        getrusage(RUSAGE_THREAD, &u);
        return {NowUs(), ThreadCpu(), u.ru_nvcsw, u.ru_nivcsw,
                static_cast<double>(u.ru_stime.tv_sec) * 1000 + static_cast<double>(u.ru_stime.tv_usec) / 1000,
                u.ru_minflt + u.ru_majflt};
    }
};

// A long delay of the user-interface thread: how long it was, and what the thread did meanwhile.
struct Delay {
    double ms = 0;    // the delay
    double ranMs = 0; // of it, on the processor (the program's own work)
    long blocked = 0, preempted = 0;
    double systemMs = 0; // of the running, in the kernel
    long faults = 0;

    // What the thread did from `then` to `now`, a delay of `ms`.
    static Delay Of(double ms, const ThreadUse& then, const ThreadUse& now)
    {
        return {ms, std::min(ms, 1000 * (now.cpu - then.cpu)), now.blocked - then.blocked, now.preempted - then.preempted,
                now.systemMs - then.systemMs, now.faults - then.faults};
    }
    double WaitedMs() const { return std::max(0.0, ms - ranMs); }
};

// Delays of one kind: how many, their sum, how much of it the thread ran, and the longest.
struct Delays {
    std::size_t count = 0;
    Delay sum;
    Delay longest;

    void Add(const Delay& d)
    {
        ++count;
        sum.ms += d.ms;
        sum.ranMs += d.ranMs;
        sum.blocked += d.blocked;
        sum.preempted += d.preempted;
        sum.systemMs += d.systemMs;
        sum.faults += d.faults;
        if (d.ms > longest.ms) longest = d;
    }
    // How many, and what the thread did in all of them and in the longest. Waiting without
    // leaving the processor (neither blocked nor preempted) is the host holding the processor.
    void Print(const char* what) const
    {
        if (count == 0) {
            std::printf("%s: none", what);
            return;
        }
        const auto one = [](const Delay& d) {
            std::printf("%.1f ms: ran %.1f (%.1f in the kernel, %ld page faults), waited %.1f (blocked %ld times, "
                        "preempted %ld times)",
                        d.ms, d.ranMs, d.systemMs, d.faults, d.WaitedMs(), d.blocked, d.preempted);
        };
        std::printf("%s: %zu, in all ", what, count);
        one(sum);
        std::printf("; the longest ");
        one(longest);
    }
};

// A row: its key, a quantity and the moment its event was made (microseconds since the start).
class LiveRow : public RowRecord {
public:
    LiveRow() = default;
    explicit LiveRow(RowReader& r) : id(r.GetRowId())
    {
        key = r.GetNextUint32();
        qty = r.GetNextUint32();
        stamp = r.GetNextUint32();
    }
    std::uint32_t id = 0, key = 0, qty = 0, stamp = 0;
};

// The changes the screen owes and how long they took. `due` is reached by the feeder's thread (in
// its listener) and the user-interface thread (while a paint reads the rows), both with the
// Data-Server lock held; the rest belongs to the user-interface thread.
struct Shown {
    // Row id -> the moment of its oldest change on the screen that no paint has read yet.
    std::unordered_map<std::uint32_t, std::uint32_t> due;
    std::uint64_t leftScreen = 0;          // changes whose row left the screen before a paint read it
    std::vector<std::uint32_t> read;       // moments of the changes the paint under way read
    std::vector<double> staleMs;
    // The thread's use at each tick of the timer and the end of each paint, in order of time.
    std::vector<ThreadUse> uses;
    Delays stale; // changes shown later than the goal allows

    // A change made at `stamp` was shown at `now`.
    void NoteShown(std::uint32_t stamp, const ThreadUse& now)
    {
        const double ms = (now.at - stamp) / 1000.0;
        staleMs.push_back(ms);
        if (ms <= 50) return;
        // What the thread did since the last use noted at or before the change (a little before it:
        // the figure of its running is at most that much too high).
        const auto after = std::upper_bound(uses.begin(), uses.end(), stamp,
                                            [](std::uint32_t t, const ThreadUse& u) { return t < u.at; });
        if (after == uses.begin()) return;
        const ThreadUse& then = *(after - 1);
        stale.Add(Delay::Of(ms, then, now));
    }
};

// The processor time the host took from the processors this program may run on (steal, in
// milliseconds since the machine started): a virtual machine's processors wait for the host's.
double StolenMs()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
    std::FILE* f = std::fopen("/proc/stat", "r");
    if (!f) return 0;
    char line[512];
    double ticks = 0;
    while (std::fgets(line, sizeof line, f)) {
        int cpu = -1;
        unsigned long long v[8] = {};
        if (std::sscanf(line, "cpu%d %llu %llu %llu %llu %llu %llu %llu %llu", &cpu, &v[0], &v[1], &v[2], &v[3], &v[4],
                        &v[5], &v[6], &v[7]) == 9 &&
            cpu >= 0 && cpu < CPU_SETSIZE && CPU_ISSET(cpu, &allowed))
            ticks += static_cast<double>(v[7]);
    }
    std::fclose(f);
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The text of a cell of a row in one of the column sets (column: its definition index).
using CellFormat = void (*)(const LiveRow& row, std::int32_t column, QString& text);

// An instrument name of four to six capitals, one per key range.
QString Instrument(std::uint32_t key)
{
    std::uint32_t n = key / 97;
    QString name;
    for (int i = 0; i < 4 + static_cast<int>(key % 3); ++i, n /= 26) name += QChar(u'A' + static_cast<char16_t>(n % 26));
    return name;
}

QString Moment(std::uint32_t stamp)
{
    const std::uint32_t s = stamp / 1000000;
    return QString::asprintf("16/12/26 %02u:%02u:%02u", 9 + s / 3600 % 9, s / 60 % 60, s % 60);
}

// The trades list's columns: instrument, type, trade and affirm moments, price (5 decimals),
// quantity, status.
void TradesCell(const LiveRow& row, std::int32_t column, QString& text)
{
    const double price = 10 + (row.key % 100000) / 100.0 + (row.qty % 1000) / 100000.0;
    switch (column) {
    case 0: text = Instrument(row.key); break;
    case 1: text = row.key % 5 ? QStringLiteral("Q") : QStringLiteral("N"); break;
    case 2: text = Moment(row.stamp); break;
    case 3: if (row.qty % 3) text = Moment(row.stamp + 500000); break;
    case 4: text = QString::number(price, 'f', 5); break;
    case 5: text = QString::number(row.qty % 100000 + 1); break;
    case 6: text = row.qty % 7 ? QStringLiteral("CS") : QStringLiteral("KIV"); break;
    default: break;
    }
}

// The market view's columns: instrument, tick, prices at 4 or 5 decimals, signed changes, the
// moment, volumes and the count of trades.
void MarketViewCell(const LiveRow& row, std::int32_t column, QString& text)
{
    const double last = 10 + (row.key % 100000) / 100.0 + (row.qty % 1000) / 10000.0;
    const double change = (static_cast<int>(row.qty % 2001) - 1000) / 10000.0;
    switch (column) {
    case 0: text = Instrument(row.key); break;
    case 1: text = change > 0 ? QStringLiteral("+") : change < 0 ? QStringLiteral("-") : QString(); break;
    case 2: case 7: case 8: text = QString::number(last + (column - 2) * 0.01, 'f', 4); break;
    case 3: text = QString::asprintf("%+.4f", change); break;
    case 4: text = Moment(row.stamp); break;
    case 5: case 6: case 9: case 10: case 14: case 17: case 24:
        text = QString::number(last + column * 0.001, 'f', 5);
        break;
    case 11: case 12: case 13: text = QString::number((row.qty % 100000) * 10.0 + column, 'f', 4); break;
    case 15: case 16: case 18: case 19: text = QString::asprintf("%+.5f", change * (column - 13)); break;
    case 20: case 21: case 22: text = QString::number((row.qty % 997) / 1000.0, 'f', 5); break;
    case 23: text = QString::number(row.qty % 9999); break;
    default: break;
    }
}

class LiveCache final : public DSTableCache<LiveRow, RowStorage::Pointer> {
public:
    LiveCache(DSConnectionManager& m, Shown* shown, CellFormat format = nullptr)
        : DSTableCache(false, m), shown_(shown), format_(format)
    {
    }
    ~LiveCache() override { Close(); }

protected:
    const char* GetTableName() const override { return "Live"; }
    const char* GetFieldList() const override { return "key,qty,moment"; }
    const char* GetKeyList() const override { return "key"; }
    int CompareKeys(const LiveRow& a, const LiveRow& b) const override { return a.key < b.key ? -1 : a.key > b.key ? 1 : 0; }
    void FormatListCell(const LiveRow& row, std::int32_t column, QString& text, const CurRate*) const override
    {
        if (format_)
            format_(row, column, text);
        else
            text = QString::number(column == 0 ? row.key : row.qty);
        if (column != 0 || !shown_) return;
        // A paint reads the row: the change it owed is shown when that paint is over.
        if (auto it = shown_->due.find(row.id); it != shown_->due.end()) {
            shown_->read.push_back(it->second);
            shown_->due.erase(it);
        }
    }

private:
    Shown* shown_;
    CellFormat format_;
};

class NullLink final : public DSLink {
public:
    bool SendOpen(const std::string&, const std::vector<std::uint8_t>&, std::uint32_t) override { return true; }
    void PostClose(const std::string&, const std::vector<std::uint8_t>&) override {}
    bool RequestScheme(const std::string&, std::vector<std::uint8_t>&, std::string&) override { return false; }
    void WatchChannel(const std::string&, std::uint32_t) override {}
    void UnwatchChannel(const std::string&, std::uint32_t) override {}
};

void Put32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Send(DSConnectionManager& m, std::uint16_t type, std::uint32_t conn, std::uint32_t id = 0, std::uint32_t key = 0,
          std::uint32_t qty = 0, std::uint32_t stamp = NowUs())
{
    std::vector<std::uint8_t> b;
    Put32(b, conn);
    if (type == DSMsg::Begin) {
        Put32(b, 0);
        b.push_back(0);
    } else if (type == DSMsg::AddRow || type == DSMsg::UpdateRow || type == DSMsg::DeleteRow) {
        Put32(b, id);
        Put32(b, key);
        Put32(b, qty);
        Put32(b, stamp);
    }
    m.DispatchEvent(type, b.data(), static_cast<std::uint32_t>(b.size()));
}

// The user-interface thread handles what a frame brought: the list's refresh, then its paint (a
// separate function, so a profiler can collect this part alone).
[[gnu::noinline]] void UiFrame(const std::uint64_t& paints)
{
    const std::uint64_t before = paints;
    QCoreApplication::processEvents();
    for (int i = 0; i < 4 && paints == before; ++i)
        QCoreApplication::processEvents();
}

struct RunResult {
    double eventsPerSecond = 0; // reached by the feeder
    double uiBusy = 0;          // share of the run the user-interface thread spent on the processor
    double paintsPerSecond = 0;
    double paintBusy = 0;       // share of the run the user-interface thread spent painting the list
    double paintedShare = 0;    // the area painted a second, in whole views (the list's client area)
    double p50 = 0, p99 = 0;    // milliseconds from a shown row's change to its paint
    std::size_t samples = 0;
    std::uint64_t leftScreen = 0; // changes on the screen whose row left it before a paint
    double uiMsPerFrame = 0;      // in steps: the thread's processor time a frame
    double lateP99 = 0;         // milliseconds a timer of the user-interface thread came late
    double lateMax = 0;         // its longest wait: one stall of the thread delays every change then due
    Delays lateTicks;           // the timer's ticks more than 20 ms late: the time since the tick before
    Delays stale;               // the changes shown later than 50 ms
    long blocked = 0, preempted = 0; // the thread's leaving the processor in the run
    double stolenMs = 0;        // the host's steal from the processors the program may use, in the run
    double feederBehindMs = 0;  // the feeder's longest lag behind its schedule
};

// Notes which changes the screen owes. Told of every change on the feeder's thread with the lock
// held, after the list (subscribed first) has moved its own indices.
struct Watch {
    LiveCache* cache = nullptr;
    CFEListWnd* list = nullptr;
    Shown* shown = nullptr;
    std::int32_t onScreen = 0;        // rows the window shows, the last one perhaps in part
    std::uint32_t id = 0, stamp = 0;  // the row and moment of the event being applied

    bool OnScreen(std::int32_t index) const
    {
        const std::int32_t first = list->GetFirstRow();
        return index >= first && index < first + onScreen;
    }
    // The event's row changed and now stands at `index`.
    void Changed(std::int32_t index)
    {
        if (OnScreen(index)) shown->due.try_emplace(id, stamp);
    }
    // Rows shifted: a row that left the screen is owed nothing until it changes there again.
    void Shifted()
    {
        for (auto it = shown->due.begin(); it != shown->due.end();) {
            if (OnScreen(cache->IndexOfId(it->first))) {
                ++it;
                continue;
            }
            ++shown->leftScreen;
            it = shown->due.erase(it);
        }
    }
    static Watch& Of(void* c) { return *static_cast<Watch*>(c); }
    static const TableListener kListener;
};
// Defined once the class is complete (its functions are called from the lambdas).
const TableListener Watch::kListener = {
    [](void* c) { Of(c).shown->due.clear(); },
    [](void* c, std::int32_t, std::int32_t) {
        Watch& w = Of(c);
        w.Changed(w.cache->IndexOfId(w.id));
        w.Shifted();
    },
    [](void* c, std::int32_t row) {
        Of(c).Changed(row);
        Of(c).Shifted();
    },
    [](void* c, std::int32_t) { Of(c).Shifted(); },
    [](void* c, std::int32_t row) { Of(c).Changed(row); },
};

// The 99th percentile of a sample (sorts it).
double P99(std::vector<double>& v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * 99 / 100)];
}

// The columns a run shows and where its view stands.
struct Layout {
    const char* name = "two number columns";
    ColumnSetBase* (*make)() = nullptr; // null: the two number columns
    CellFormat format = nullptr;
    int width = 400;
    bool middle = false; // the view in the middle of the list, else at its top
};

// One run; without a window the feeder runs alone.
RunResult Run(std::size_t rows, double rate, double seconds, bool withWindow, const Layout& layout = {},
              int frames = 0)
{
    NullLink link;
    DSConnectionManager manager(&link);
    Shown shown;
    LiveCache cache(manager, withWindow ? &shown : nullptr, layout.format);
    cache.OpenDynamic();
    const std::uint32_t conn = cache.GetConnectionId();
    std::mt19937 rng(5);
    const std::uint32_t keySpan = static_cast<std::uint32_t>(rows * 10);
    std::vector<std::uint32_t> live;
    std::vector<std::uint32_t> keys(1, 0);
    Send(manager, DSMsg::Begin, conn);
    for (std::uint32_t id = 1; id <= rows; ++id) {
        keys.push_back(static_cast<std::uint32_t>(rng() % keySpan));
        live.push_back(id);
        Send(manager, DSMsg::AddRow, conn, id, keys.back(), 0);
    }
    Send(manager, DSMsg::ReplEnd, conn);

    std::unique_ptr<ColumnSetBase> owned;
    if (layout.make) {
        owned.reset(layout.make());
    } else {
        auto* set = new ColumnSet;
        const char16_t* const samples[] = {u"XXXXXXXXXX", u"XXXXXXXX"};
        const int factors[] = {1, 1};
        const std::uint32_t kinds[] = {kColumnLeft, kColumnRight};
        const char16_t* const names[] = {u"Key", u"Qty"};
        set->InitFromArrays(2, samples, factors, kinds, names);
        owned.reset(set);
    }
    ColumnSetBase& columns = *owned;
    if (auto* set = dynamic_cast<ColumnSet*>(&columns)) set->ShowAllDefinitions();
    QWidget host;
    CFEListWnd* list = nullptr;
    // Counts the paints and lets each one run, so that the changes it read are stamped when it is over.
    struct PaintCounter final : QObject {
        std::uint64_t paints = 0;
        double cpu = 0;
        double area = 0;
        Shown* shown = nullptr;
        bool eventFilter(QObject* list, QEvent* e) override
        {
            if (e->type() != QEvent::Paint) return false;
            ++paints;
            for (const QRect& r : static_cast<QPaintEvent*>(e)->region()) area += static_cast<double>(r.width()) * r.height();
            const double before = ThreadCpu();
            list->event(e);
            cpu += ThreadCpu() - before;
            const ThreadUse now = ThreadUse::Now();
            for (std::uint32_t stamp : shown->read) shown->NoteShown(stamp, now);
            shown->read.clear();
            shown->uses.push_back(now);
            return true;
        }
    } counter;
    counter.shown = &shown;
    Watch watch;
    if (withWindow) {
        list = new CFEListWnd(0, &host);
        list->SetColumns(&columns);
        list->SetModel(&cache);
        host.resize(layout.width, 900);
        list->setGeometry(0, 0, layout.width, 900);
        host.show();
        list->installEventFilter(&counter);
        QCoreApplication::processEvents();
        if (layout.middle) {
            list->SelectRow(static_cast<std::int32_t>(rows / 2), false);
            list->ScrollTo(static_cast<std::int32_t>(rows / 2));
            QCoreApplication::processEvents();
        }
        watch = Watch{&cache, list, &shown, (list->ClientRect().height() + list->GetRowHeight() - 1) / list->GetRowHeight()};
        cache.AddListener(&Watch::kListener, &watch);
    }

    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> sent{0};
    // The stream's n-th event, made at `stamp`.
    const auto sendOne = [&](std::uint64_t n, std::uint32_t stamp) {
        const unsigned r = rng() % 100;
        if (r < 90 && !live.empty()) {
            const std::uint32_t id = live[rng() % live.size()];
            if (rng() % 10 < 3) keys[id] = static_cast<std::uint32_t>(rng() % keySpan);
            watch.id = id;
            watch.stamp = stamp;
            Send(manager, DSMsg::UpdateRow, conn, id, keys[id], static_cast<std::uint32_t>(n), stamp);
        } else if (r < 95 || live.empty()) {
            keys.push_back(static_cast<std::uint32_t>(rng() % keySpan));
            live.push_back(static_cast<std::uint32_t>(keys.size() - 1));
            watch.id = live.back();
            watch.stamp = stamp;
            Send(manager, DSMsg::AddRow, conn, live.back(), keys.back(), 0, stamp);
        } else {
            const std::size_t at = rng() % live.size();
            Send(manager, DSMsg::DeleteRow, conn, live[at]);
            live[at] = live.back();
            live.pop_back();
        }
    };
    if (frames > 0) {
        // In steps: a frame's events from another thread, then the frame's work on this one.
        const auto perFrame = static_cast<std::uint64_t>(rate / 60);
        std::uint64_t n = 0;
        double cpu = 0;
        for (int f = 0; f < frames; ++f) {
            std::thread messaging([&] {
                for (std::uint64_t k = 0; k < perFrame; ++k, ++n)
                    sendOne(n, static_cast<std::uint32_t>(n * 1000000 / static_cast<std::uint64_t>(rate)));
            });
            messaging.join();
            std::this_thread::sleep_for(std::chrono::microseconds(17000)); // the list's frame is over
            const double before = ThreadCpu();
            UiFrame(counter.paints);
            cpu += ThreadCpu() - before;
        }
        if (withWindow) cache.RemoveListener(&watch);
        RunResult r;
        r.uiMsPerFrame = 1000 * cpu / frames;
        r.paintsPerSecond = static_cast<double>(counter.paints) / frames; // here: paints a frame
        if (list) {
            const QRect client = list->ClientRect();
            r.paintedShare = counter.area / std::max(1.0, static_cast<double>(client.width()) * client.height()) / frames;
            list->SetModel(nullptr);
        }
        return r;
    }
    std::atomic<double> feederBehindMs{0};
    std::thread feeder([&] {
        // Pacing by the clock: behind the schedule it sends without pause, ahead it sleeps.
        const auto start = Clock::now();
        std::uint64_t n = 0;
        double behind = 0; // the most events it was behind, at least a burst's worth being usual
        while (!stop) {
            const double due = std::chrono::duration<double>(Clock::now() - start).count() * rate;
            behind = std::max(behind, due - static_cast<double>(n));
            feederBehindMs = 1000 * behind / rate;
            if (static_cast<double>(n) >= due) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            for (int burst = 0; burst < 64 && static_cast<double>(n) < due; ++burst, ++n)
                sendOne(n, NowUs());
            sent = n;
        }
    });
    const double cpu0 = ThreadCpu();
    const ThreadUse use0 = ThreadUse::Now();
    const double stolen0 = StolenMs();
    QElapsedTimer wall;
    wall.start();
    // The floor of the staleness: how late a 5 ms timer of the same thread fires on this machine.
    std::vector<double> late;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QElapsedTimer sinceProbe;
    sinceProbe.start();
    Delays lateTicks;
    ThreadUse lastTick = use0;
    shown.uses.push_back(use0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double sinceMs = static_cast<double>(sinceProbe.nsecsElapsed()) / 1e6;
        sinceProbe.start();
        late.push_back(std::max(0.0, sinceMs - kProbeMs));
        // A long delay: what the thread did since the tick before, running or waiting.
        const ThreadUse now = ThreadUse::Now();
        if (sinceMs - kProbeMs > 20)
            lateTicks.Add(Delay::Of(sinceMs, lastTick, now));
        lastTick = now;
        shown.uses.push_back(now);
    });
    probe.start(kProbeMs);
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    probe.stop();
    const double cpu = ThreadCpu() - cpu0;
    const ThreadUse use1 = ThreadUse::Now();
    const double stolen = StolenMs() - stolen0;
    const double elapsed = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    stop = true;
    feeder.join();
    if (withWindow) cache.RemoveListener(&watch);
    RunResult r;
    r.eventsPerSecond = static_cast<double>(sent.load()) / elapsed;
    r.uiBusy = cpu / elapsed;
    r.paintsPerSecond = static_cast<double>(counter.paints) / elapsed;
    r.paintBusy = counter.cpu / elapsed;
    if (list) {
        const QRect client = list->ClientRect();
        r.paintedShare = counter.area / std::max(1.0, static_cast<double>(client.width()) * client.height()) / elapsed;
    }
    r.lateP99 = P99(late);
    r.lateMax = late.empty() ? 0 : late.back();
    if (!shown.staleMs.empty()) {
        r.p99 = P99(shown.staleMs);
        r.p50 = shown.staleMs[shown.staleMs.size() / 2];
        r.samples = shown.staleMs.size();
    }
    r.leftScreen = shown.leftScreen;
    r.lateTicks = lateTicks;
    r.stale = shown.stale;
    r.blocked = use1.blocked - use0.blocked;
    r.preempted = use1.preempted - use0.preempted;
    r.stolenMs = stolen;
    r.feederBehindMs = feederBehindMs;
    if (list) list->SetModel(nullptr);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 3.0;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    FeApplication app(argc, argv);
    InstallFramework();
    const Layout trades{"the Trades window's columns", [] { return static_cast<ColumnSetBase*>(new TradesColumnSet); },
                        TradesCell, 700, true};
    const Layout marketView{"the Market View's columns",
                            [] { return static_cast<ColumnSetBase*>(new MarketViewColumnSet); }, MarketViewCell, 1400,
                            true};
    struct Case {
        std::size_t rows;
        double rate;
        Layout layout;
        double goal; // UI busy, a share
    } cases[] = {{10000, 50000, {}, 0.2}, {100000, 100000, {}, 0.2}, {10000, 50000, trades, 0.1},
                 {10000, 50000, marketView, 0.08}};
    std::printf("list window, 900 pixels high, over a live cache; %.0f s per run\n", seconds);
    const int only = argc > 2 ? std::atoi(argv[2]) : 0;
    const int frames = argc > 3 && only > 0 ? std::max(1, std::atoi(argv[3])) : 0;
    for (const Case& c : cases) {
        if (only > 0 && &c != &cases[only - 1]) continue;
        if (frames > 0) {
            const RunResult r = Run(c.rows, c.rate, seconds, true, c.layout, frames);
            std::printf("%s, %d pixels wide, view at the %s, in steps: %zu rows, %d frames of %.0f events: the "
                        "user-interface thread %.3f ms a frame (%.1f %% of a 60th of a second), %.2f paints a frame "
                        "covering %.2f views (a profiler's run: no goal)\n",
                        c.layout.name, c.layout.width, c.layout.middle ? "middle" : "top", c.rows, frames,
                        c.rate / 60, r.uiMsPerFrame, r.uiMsPerFrame * 6, r.paintsPerSecond, r.paintedShare);
            continue;
        }
        const RunResult alone = Run(c.rows, c.rate, seconds, false);
        const RunResult r = Run(c.rows, c.rate, seconds, true, c.layout);
        std::printf("%s, %d pixels wide, view at the %s:\n  ", c.layout.name, c.layout.width,
                    c.layout.middle ? "middle" : "top");
        std::printf("%zu rows at %.0f events/s: fed %.0f/s (alone %.0f/s, %.0f %%); UI busy %.1f %% (goal < %.0f %%: %s); "
                    "of which painting %.1f %%; %.0f paints/s (goal <= 60: %s) covering %.1f views a second; shown after p50 %.1f ms, p99 %.1f ms over %zu changes on the screen "
                    "(goal p99 <= 50 ms: %s; %llu more left the screen before a paint); a 5 ms timer of the same "
                    "thread came %.1f ms late (p99), %.1f ms at most\n",
                    c.rows, c.rate, r.eventsPerSecond, alone.eventsPerSecond, 100 * r.eventsPerSecond / alone.eventsPerSecond,
                    100 * r.uiBusy, 100 * c.goal, r.uiBusy < c.goal ? "met" : "MISSED", 100 * r.paintBusy,
                    r.paintsPerSecond, r.paintsPerSecond <= 60 ? "met" : "MISSED", r.paintedShare, r.p50, r.p99, r.samples, r.p99 <= 50 ? "met" : "MISSED",
                    static_cast<unsigned long long>(r.leftScreen), r.lateP99, r.lateMax);
        // Whose the long delays are: the thread running (the program's work) or waiting (for a
        // processor the machine gave others, or for the lock).
        std::printf("  the user-interface thread left the processor %ld times of its accord, was preempted %ld times; "
                    "the host took %.0f ms of the allowed processors' time; the feeder fell %.1f ms behind its schedule "
                    "at most\n  ",
                    r.blocked, r.preempted, r.stolenMs, r.feederBehindMs);
        r.lateTicks.Print("timer ticks over 20 ms late");
        std::printf("\n  ");
        r.stale.Print("changes shown after 50 ms");
        std::printf("\n");
    }
    std::printf("(a shared machine: the feeder's own rate beside it shows what the load allowed)\n");
    UninstallFramework();
    return 0;
}
