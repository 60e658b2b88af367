#pragma once
// The order of a load, made while its rows come. A table cache receiving a large load mostly waits
// for the next message, and the sort at the load's end holds up the reset the lists wait for. So
// the rows are sorted while they come, as far as their keys' prefixes go: the receiving thread keeps
// each row's prefix beside it and hands every RunRows rows to a helper thread (LoadRuns), which
// sorts them into a run by prefix and merges runs of equal length, so that the load's end finds a
// few long runs, sorts the rows of equal prefixes in each and merges them (MergeSpans, on several
// threads). The receiving thread itself does little more than before: it keeps taking messages.
//
// The helper sorts at the lowest priority (SCHED_IDLE): the load's rows come through the router, the
// transport and the receiving thread, and a sort that took their processors would delay the rows it
// waits for. It uses the processor time they leave. On a busy machine such a thread may not run for
// a second or more, so nobody ever waits for it: it reads no row and calls no order of the
// cache's, works on memory of its own, and what it has not finished when the load ends (or stops)
// is taken from it and done by the load's end, on several threads at the usual priority.
//
// Runs are checked, never trusted: the last merge compares every row with the one before it in its
// run and gives up (returns false) at the first pair out of order, so a key order that changed
// during the load costs the full sort, not a wrong order.
#include "KeyPrefix.h"
#include "LargePages.h"

#include <algorithm>
#include <atomic>
#include <concepts>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <chrono>
#include <list>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <pthread.h>
#include <sched.h>

namespace vorna::detail {

// The processors this process may run on (at most 8): the threads of a large load's end.
unsigned SortThreads();

// Runs work(0) .. work(parts - 1) on up to `threads` threads (the caller's among them). Parts are
// handed out one at a time, so a thread the machine keeps waiting leaves its parts to the others.
template <class Work>
void RunInParts(std::size_t parts, unsigned threads, Work work)
{
    if (threads < 2 || parts < 2) {
        for (std::size_t i = 0; i < parts; ++i) work(i);
        return;
    }
    const std::size_t k = std::min<std::size_t>(threads, parts);
    std::atomic<std::size_t> next{0};
    auto take = [&] {
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < parts;) work(i);
    };
    std::vector<std::thread> workers;
    for (std::size_t t = 1; t < k; ++t)
        workers.emplace_back([&take] {
            pthread_setname_np(pthread_self(), "sort-parts"); // for profilers
            take();
        });
    take();
    for (std::thread& w : workers) w.join();
}

// The calling thread runs only when its processor has nothing else to run (SCHED_IDLE); a thread
// can never take the usual priority back, so only threads made for background work call it. Only a
// wish: where the system refuses, the thread keeps its priority.
inline void RunWhenIdle() noexcept
{
#ifdef SCHED_IDLE
    sched_param none{};
    (void)pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);
#endif
}

// An order of rows that may also give a prefix of each row's key (HasPrefix: whether it does), whose
// order agrees with it (KeyPrefix.h: a smaller prefix comes first; equal keys have equal prefixes).
template <class Less, class T>
concept KeyPrefixOrder = requires(const Less& less, const T& row) {
    { less.Prefix(row) } -> std::same_as<KeyPrefixBits>;
    { less.HasPrefix() } -> std::same_as<bool>;
};

// A row beside the prefix of its key (0 when the order gives none), from the moment it is added
// until the load's end merges it.
template <class T>
struct PrefixedRow {
    KeyPrefixBits prefix;
    T row;
};

// A `placed` for sorts whose places nobody keeps.
struct NothingPlaced {
    template <class T>
    void operator()(std::size_t, const T*, std::size_t) const
    {
    }
};

// A sorted run, in memory its owner keeps.
template <class E>
struct RunSpan {
    const E* begin;
    const E* end;
};

// Merges the sorted runs into out[0 .. the runs' rows), in `before` order (of the runs' elements;
// rowOf(element) is what is written out: a row, whose memory is fetched ahead, or any value),
// telling placed(index, slots, count) where the merged slots end up (as the sorts do, see
// SortRows), while they are still in the processor's cache.
// Equal elements keep the order of their runs (an earlier run's first), so runs of consecutive
// rows merge into the stable sort of them. The output is cut in parts by keys from a sample of the
// runs, each part merged on its own through a tree of losers. Returns false, `out` and the places
// told then meaningless, when some run is not in `before` order.
template <class E, class T, class Before, class RowOf, class Placed>
bool MergeSpans(const std::vector<RunSpan<E>>& spans, T* out, Before before, RowOf rowOf, Placed placed)
{
    constexpr bool kRows = std::is_pointer_v<T>; // rows: fetched ahead
    auto ahead = [&rowOf](const E& e) {
        if constexpr (kRows) __builtin_prefetch(rowOf(e));
    };
    const std::size_t runs = spans.size();
    if (runs == 0) return true;
    auto length = [&](std::size_t r) { return static_cast<std::size_t>(spans[r].end - spans[r].begin); };
    std::size_t n = 0;
    for (std::size_t r = 0; r < runs; ++r) n += length(r);

    // A few parts per thread, so that threads the machine holds up leave theirs to others.
    const unsigned threads = SortThreads();
    const std::size_t parts = threads < 2 ? 1 : std::clamp<std::size_t>(n / 32768, 1, std::size_t{4} * threads);
    // cut[p * runs + r]: where part p begins in run r (part `parts`: the runs' ends).
    std::vector<std::size_t> cut((parts + 1) * runs, 0);
    for (std::size_t r = 0; r < runs; ++r) cut[parts * runs + r] = length(r);
    if (parts > 1) {
        // Sixteen keys per part, taken from every run in proportion to its length.
        const std::size_t step = std::max<std::size_t>(1, n / (parts * 16));
        std::vector<E> sample;
        for (std::size_t r = 0, i = step / 2, from = 0; r < runs; from += length(r++))
            for (; i < from + length(r); i += step) sample.push_back(spans[r].begin[i - from]);
        std::sort(sample.begin(), sample.end(), before);
        for (std::size_t p = 1; p < parts; ++p) {
            const E& key = sample[p * sample.size() / parts];
            for (std::size_t r = 0; r < runs; ++r) {
                const E* b = spans[r].begin;
                const std::size_t at = static_cast<std::size_t>(std::lower_bound(b, spans[r].end, key, before) - b);
                // A run out of order can give cuts out of order; the pair at a cut is checked here,
                // the pairs inside a part as it is merged.
                if (at < cut[(p - 1) * runs + r]) return false;
                if (at > 0 && at < length(r) && before(b[at], b[at - 1])) return false;
                cut[p * runs + r] = at;
            }
        }
    }
    std::vector<std::size_t> partStart(parts + 1, 0);
    for (std::size_t p = 0; p < parts; ++p) {
        std::size_t rows = 0;
        for (std::size_t r = 0; r < runs; ++r) rows += cut[(p + 1) * runs + r] - cut[p * runs + r];
        partStart[p + 1] = partStart[p] + rows;
    }

    std::atomic<bool> inOrder{true};
    RunInParts(parts, threads, [&](std::size_t p) {
        if (!inOrder.load(std::memory_order_relaxed)) return;
        struct Source {
            const E* at;
            const E* end;
        };
        std::size_t leaves = 1;
        while (leaves < runs) leaves *= 2;
        std::vector<Source> src(leaves, Source{nullptr, nullptr});
        for (std::size_t r = 0; r < runs; ++r)
            src[r] = {spans[r].begin + cut[p * runs + r], spans[r].begin + cut[(p + 1) * runs + r]};
        // a comes before b (of equal elements, the earlier run's); a source that is done comes after
        // every other.
        auto first = [&](std::size_t a, std::size_t b) {
            if (src[a].at == src[a].end) return false;
            if (src[b].at == src[b].end) return true;
            return a < b ? !before(*src[b].at, *src[a].at) : before(*src[a].at, *src[b].at);
        };
        // loser[1 .. leaves): the source that lost at each node; loser[0]: the overall winner.
        std::vector<std::size_t> loser(leaves);
        {
            std::vector<std::size_t> winner(2 * leaves);
            for (std::size_t i = 0; i < leaves; ++i) winner[leaves + i] = i;
            for (std::size_t node = leaves; node-- > 1;) {
                const std::size_t a = winner[2 * node];
                const std::size_t b = winner[2 * node + 1];
                const bool aFirst = first(a, b);
                winner[node] = aFirst ? a : b;
                loser[node] = aFirst ? b : a;
            }
            loser[0] = winner[1];
        }
        constexpr std::ptrdiff_t kAhead = 8; // rows fetched ahead in their run
        constexpr std::ptrdiff_t kTell = 256; // slots told to `placed` at a time
        for (Source& s : src)
            for (const E* q = s.at; kRows && q < s.end && q < s.at + kAhead; ++q) ahead(*q);
        T* to = out + partStart[p];
        T* told = to;
        T* const end = out + partStart[p + 1];
        while (to != end) {
            const std::size_t w = loser[0];
            Source& s = src[w];
            *to++ = rowOf(*s.at);
            if (++s.at != s.end) {
                if (kRows && s.end - s.at > kAhead) ahead(s.at[kAhead]);
                if (before(*s.at, s.at[-1])) {
                    inOrder.store(false, std::memory_order_relaxed);
                    return;
                }
            }
            std::size_t winner = w;
            for (std::size_t node = (w + leaves) / 2; node > 0; node /= 2)
                if (first(loser[node], winner)) std::swap(loser[node], winner);
            loser[0] = winner;
            if (to - told == kTell || to == end) {
                placed(static_cast<std::size_t>(told - out), static_cast<const T*>(told), static_cast<std::size_t>(to - told));
                told = to;
            }
        }
    });
    return inOrder.load();
}

// Merges the sorted runs in[ends[r - 1] .. ends[r]) (the first from 0; ends ascending, the last
// n) into out[0 .. n), as MergeSpans. Returns false when some run is not in `less` order.
template <class T, class Less, class Placed>
bool MergeRuns(const T* in, const std::vector<std::size_t>& ends, T* out, Less less, Placed placed)
{
    static_assert(std::is_pointer_v<T>, "rows held by pointer: the rows are fetched ahead");
    std::vector<RunSpan<T>> spans;
    for (std::size_t r = 0, from = 0; r < ends.size(); from = ends[r++]) spans.push_back({in + from, in + ends[r]});
    return MergeSpans(spans, out, less, [](const T& row) { return row; }, placed);
}

// Memory for a large load's end, mapped at once (see AllocateLarge); null when empty.
template <class T>
struct LargeArray {
    static_assert(std::is_trivial_v<T>);
    struct Free {
        void operator()(T* p) const noexcept { FreeLarge(p); }
    };
    LargeArray() = default;
    explicit LargeArray(std::size_t n) : data(static_cast<T*>(AllocateLarge(n * sizeof(T), true))), size(n) {}
    T* get() const { return data.get(); }
    std::unique_ptr<T, Free> data;
    std::size_t size = 0;
};

// The rows of a load in the order of `Less`, made while they come. Started on an empty cache
// (Start); the receiving thread adds every appended row (Add), and stops it (Stop) at any change
// that is not an appended row or a change in place that keeps the row's key. At the load's end
// Finish, then Merge, when the runs still stand for every row.
//
// The receiving thread keeps each row's key prefix beside it (when `Less` gives one, see
// KeyPrefixOrder), taken as the row is added, while the row is in the processor's cache. Every
// RunRows rows go to a helper thread, started with the first of them, which sorts them into a run
// by their prefixes alone, and merges the last two runs while the one before is no longer than
// the last, so that a load of n rows ends with some log2(n / RunRows) runs (a merge that the load's
// end would follow at once is left to the end's merge, which runs on several threads). Both keep
// rows of equal prefixes in the order they came.
//
// The helper never reads a row nor calls `Less` (which may point into the cache), and works only
// on memory of its own: a chunk it sorts stays handed (it sorts a copy), and what it made is
// published under the mutex in a step of its own, held by nobody for longer than a few pointer
// moves. So nobody ever waits for it: Finish and Stop take what it published, the chunk it sorts
// and the chunks it has not reached, and it drops whatever it is doing when it next runs. Such a
// step can still be cut short by a busy machine, leaving the lock held until the helper runs
// again: the receiving thread hands a chunk only when it finds the lock free, and otherwise leaves
// it beside the lock for the helper's next look (LeaveBeside), so the rows never wait. It holds
// its state through a shared_ptr of its own and is left to end on its own (detached): at idle
// priority, on a busy machine, it may not run for a second or more. A change in place that keeps
// a row's key changes nothing of the runs (the row's prefix stays).
//
// The load's end then, on several threads at the usual priority: sorts the chunks taken back (by
// prefix, then `Less`); in every run sorts each group of rows of equal prefixes with `Less`
// (such a group came in that order, so the result is the stable sort); and merges the runs
// comparing prefixes first, `Less` only for equal ones. The rows of an order without a prefix go
// to no helper: the end sorts every chunk so.
//
// When the load announced its size, the helper starts at once: it first does the work the caller
// hands it for the load's start (the table cache's: its id index and row pool, see Reserve), then
// maps the memory the load's end needs (two arrays, of T and of Spare, Buffers), so that the end
// finds it ready, and the room of the chunks still to come (Stock); all at the usual priority and
// stopping when asked. This part, which reaches the caller's memory, is the only one anybody waits
// for (Finish, Quit, Stop); then the helper turns to idle priority. The chunks it copied and the
// first-level runs it merged, emptied, become spares for the next chunks and copies, taken under
// the mutex the receiving thread takes anyway to hand a chunk.
template <class T, class Less, class Spare>
class LoadRuns {
    static_assert(std::is_pointer_v<T>, "rows held by pointer: the rows are fetched ahead");

public:
    // 8,192 rows of a table cache's size (some 0.5 MB) are still in the processor's cache while
    // their run is sorted.
    static constexpr std::size_t RunRows = 8192;

    struct Buffers {
        LargeArray<T> order;
        LargeArray<Spare> spare;
    };

    explicit LoadRuns(Less less, std::size_t runRows = RunRows) : less_(less), runRows_(std::max<std::size_t>(runRows, 2)) {}
    ~LoadRuns() { Stop(); }
    LoadRuns(const LoadRuns&) = delete;
    LoadRuns& operator=(const LoadRuns&) = delete;

    bool Active() const { return active_; }
    // The rows added since Start.
    std::size_t Size() const { return added_; }
    std::size_t RunLength() const { return runRows_; }

    // For tests: the helper calls hold() before each chunk it sorts and each merge it makes (it may
    // block there: the helper a busy machine gives no processor). Such a helper keeps the usual
    // priority, so that a test that lets it on is not held up by a busy machine. Kept for the
    // helpers started after. With `locked`, the hold before a chunk comes while the helper still
    // holds the lock it takes the chunk under (where a busy machine may also leave it waiting).
    void HoldHelperWith(std::function<void()> hold, bool locked = false)
    {
        hold_ = std::move(hold);
        holdLocked_ = locked;
    }

    // An empty cache: the rows that come next are kept in runs.
    void Start()
    {
        Stop();
        active_ = true;
        if constexpr (KeyPrefixOrder<Less, T>) prefixed_ = less_.HasPrefix();
        else prefixed_ = false;
    }
    // No more runs; the work for the load's start has ended (the helper touches nothing of the
    // caller's after this) and the memory goes.
    void Stop() noexcept
    {
        if (!active_) return; // holds nothing
        active_ = false;
        (void)Release();
        added_ = 0;
        expected_ = 0;
        Run().swap(pending_);
        taken_.clear();
        held_.clear();
        spans_.clear();
        buffers_ = Buffers{};
    }
    // A load of n rows was announced. A load of several runs starts the helper now, which calls
    // prepare(more) first: work for the load that need not be the receiving thread's, which asks
    // more() between its steps and stops when it answers false (the load stopped or ended).
    void Reserve(std::size_t n, std::function<void(const std::function<bool()>& more)> prepare = {})
    {
        if (!active_ || shared_) return;
        expected_ = n;
        if (n < 2 * runRows_) return;
        Launch(std::move(prepare), n); // without a thread the first run's chunk tries again
    }

    // A row appended to the cache (never throws: a failure stops the runs).
    void Add(const T& row) noexcept
    {
        if (!active_) return;
        try {
            if (pending_.empty()) pending_.reserve(runRows_); // a run's room at once
            pending_.push_back({PrefixOf(row), row});
            ++added_;
            if (pending_.size() == runRows_) Hand();
        } catch (...) {
            Stop();
        }
    }

    // The helper stops (the load's end sorts every row); the memory it made stays for TakeBuffers.
    void Quit() noexcept { (void)Release(); }

    // At the load's end: the helper's runs, the chunk it sorts and those it did not reach and the
    // last rows are taken, without waiting for the helper, and made runs in the order of the whole
    // key, on several threads: each chunk sorted (by prefix, then `Less`), and in each of the
    // helper's runs each group of equal prefixes sorted with `Less` (the group came in that order,
    // so this gives the stable sort; a run's rows came one after the other and lie close together
    // in memory, so the groups' rows are compared in the processor's cache). False when they cannot
    // be had (no memory).
    bool Finish()
    {
        try {
            Taken t = Release();
            if (!pending_.empty()) taken_.push_back(std::make_shared<Run>(std::move(pending_)));
            pending_ = Run();
            // In the order the rows came: the helper's runs, the chunk it sorts, the chunks it did
            // not reach (those left beside its lock among them), then the receiving thread's own.
            struct Source {
                std::shared_ptr<Run> run;        // ends in the whole key's order
                std::shared_ptr<const Run> from; // the helper may still read it: copied into `run`
                bool sorted;                     // by prefix (a helper's run), else as the rows came
            };
            std::vector<Source> sources;
            for (std::size_t r = 0; r < t.runs.size(); ++r) {
                if (t.merging && r + 2 >= t.runs.size()) sources.push_back({nullptr, std::move(t.runs[r]), true});
                else sources.push_back({std::move(t.runs[r]), nullptr, true});
            }
            if (t.sorting) sources.push_back({nullptr, std::move(t.sorting), false});
            for (auto& chunk : t.handed) sources.push_back({std::move(chunk), nullptr, false});
            for (auto& chunk : taken_) sources.push_back({std::move(chunk), nullptr, false});
            taken_.clear();

            // Each source's share of the work: a chunk whole, a sorted run in pieces of whole groups.
            struct Piece {
                std::size_t source;
                std::size_t begin, end;
            };
            constexpr std::size_t kPiece = 16384;
            std::vector<Piece> pieces;
            held_.clear();
            for (std::size_t i = 0; i < sources.size(); ++i) {
                Source& src = sources[i];
                if (src.from) src.run = std::make_shared<Run>(src.from->size()); // filled by its pieces
                const Run& rows = src.from ? *src.from : *src.run;
                held_.push_back(src.run);
                if (!src.sorted) {
                    pieces.push_back({i, 0, rows.size()});
                    continue;
                }
                for (std::size_t at = 0; at < rows.size();) {
                    std::size_t to = std::min(at + kPiece, rows.size());
                    while (to < rows.size() && rows[to].prefix == rows[to - 1].prefix) ++to;
                    pieces.push_back({i, at, to});
                    at = to;
                }
            }
            const Less less = less_;
            RunInParts(pieces.size(), SortThreads(), [&](std::size_t k) {
                const Piece& piece = pieces[k];
                const Source& src = sources[piece.source];
                Keyed* const first = src.run->data() + piece.begin;
                Keyed* const last = src.run->data() + piece.end;
                if (src.from) std::copy(src.from->data() + piece.begin, src.from->data() + piece.end, first);
                // A chunk as the helper would have sorted it, then as its runs: only rows of equal
                // prefixes are read (none, for a prefix that holds the whole key). Without a
                // prefix the chunk is one group.
                if (!src.sorted && prefixed_) std::stable_sort(first, last, ByPrefix{});
                SortGroups(first, last, less);
            });
            spans_.clear();
            for (const auto& run : held_)
                if (!run->empty()) spans_.push_back({run->data(), run->data() + run->size()});
        } catch (...) {
            return false;
        }
        return true;
    }
    // After Finish: every run merged into out[0 .. Size()), comparing prefixes first and `Less` only
    // for equal ones, `placed` told where the rows go (see MergeSpans); false when some run is out
    // of order.
    template <class Placed>
    bool Merge(T* out, Placed placed)
    {
        const Less less = less_;
        return MergeSpans(
            spans_, out,
            [less](const Keyed& a, const Keyed& b) { return a.prefix != b.prefix ? a.prefix < b.prefix : less(a.row, b.row); },
            [](const Keyed& e) { return e.row; }, placed);
    }
    // Memory for the end of a load of n rows: the helper's when it made enough, else new. After
    // Finish or Quit.
    Buffers TakeBuffers(std::size_t n)
    {
        Buffers b = std::move(buffers_);
        buffers_ = Buffers{};
        if (b.order.size < n) b.order = LargeArray<T>(n);
        if (b.spare.size < n) b.spare = LargeArray<Spare>(n);
        return b;
    }

private:
    using Keyed = PrefixedRow<T>;
    // Large runs in large pages, mapped at once; elements left unset until written (every one is
    // written before it is read).
    template <class E>
    struct RunAllocator : LargePageAllocator<E, true> {
        template <class U>
        struct rebind {
            using other = RunAllocator<U>;
        };
        RunAllocator() = default;
        template <class U>
        RunAllocator(const RunAllocator<U>&) noexcept
        {
        }
        template <class U, class... Args>
        void construct(U* p, Args&&... args)
        {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
        template <class U>
        void construct(U* p) noexcept
        {
            ::new (static_cast<void*>(p)) U;
        }
    };
    using Run = std::vector<Keyed, RunAllocator<Keyed>>;
    // Chunks in the order their rows came; a list, so that they move between owners without
    // allocating (splice).
    using Chunks = std::list<std::shared_ptr<Run>>;

    // What the helper and the receiving thread share, kept by both (the helper may outlive the
    // LoadRuns). Under mutex, unless said otherwise.
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;  // a chunk or stop for the helper
        std::condition_variable begun; // the start's work has ended
        // Set before the thread starts.
        std::size_t expected = 0; // announced rows: the memory to map, the merges worth making
        std::function<void(const std::function<bool()>&)> prepare;
        std::function<void()> hold;
        bool holdLocked = false;
        std::atomic<bool> stop{false}; // set under mutex; read without it by the work to give up
        bool started = false;          // the start's work has ended: the helper reaches no more of the caller's
        Buffers buffers;               // the helper's until `started`
        Chunks handed;
        // Chunks the receiving thread found no lock to hand under (the helper held it), left
        // here without it, in order: whoever next holds the lock puts them after `handed`
        // (Collect). Owned by whoever took it out.
        std::atomic<Chunks*> leftBeside{nullptr};
        std::shared_ptr<Run> sorting;           // the chunk the helper sorts a copy of
        // Emptied runs of a chunk's room, nobody else's: the room of the receiving thread's next
        // chunks and of the helper's copies of them. A load's chunks then go round a few blocks of
        // memory instead of each taking fresh memory (a page fault per page, on the receiving
        // thread, in a process's first load).
        std::vector<std::shared_ptr<Run>> spares;
        std::size_t chunksHanded = 0;
        std::size_t runRows = 0; // set before the thread starts
        bool stock = false;      // set before the thread starts: the start's work makes spares
        std::vector<std::shared_ptr<Run>> runs; // sorted by prefix, in the order the rows came
        bool merging = false;                   // the helper reads the last two runs
        ~Shared() { delete leftBeside.load(std::memory_order_acquire); }
    };
    // What the receiving thread took from the helper.
    struct Taken {
        std::vector<std::shared_ptr<Run>> runs;
        bool merging = false;
        std::shared_ptr<Run> sorting;
        Chunks handed;
    };

    KeyPrefixBits PrefixOf(const T& row) const
    {
        if constexpr (KeyPrefixOrder<Less, T>) {
            if (prefixed_) return less_.Prefix(row);
        }
        return {};
    }

    // Starts the helper (false when no thread is to be had).
    bool Launch(std::function<void(const std::function<bool()>&)> prepare, std::size_t expected) noexcept
    {
        try {
            auto shared = std::make_shared<Shared>();
            shared->expected = expected;
            shared->prepare = std::move(prepare);
            shared->hold = hold_;
            shared->holdLocked = holdLocked_;
            shared->runRows = runRows_;
            shared->stock = prefixed_;
            shared->started = !shared->prepare && expected == 0; // no start's work to wait for
            helper_ = std::thread([shared] { Work(shared); });
            shared_ = std::move(shared);
            return true;
        } catch (...) {
            return false;
        }
    }

    // Tells the helper to stop and takes what it has: waits only for the start's work, which runs
    // at the usual priority and stops when asked.
    Taken Release() noexcept
    {
        Taken t;
        if (!shared_) return t;
        std::shared_ptr<Shared> s = std::move(shared_);
        {
            std::unique_lock<std::mutex> lock(s->mutex);
            s->stop.store(true, std::memory_order_relaxed);
            s->wake.notify_all();
            s->begun.wait(lock, [&s] { return s->started; });
            Collect(*s);
            t.runs.swap(s->runs);
            t.merging = s->merging;
            t.sorting = std::move(s->sorting);
            t.handed.swap(s->handed);
            buffers_ = std::move(s->buffers);
        }
        helper_.detach(); // it ends on its own, touching only its Shared
        return t;
    }

    void Hand()
    {
        auto chunk = std::make_shared<Run>(std::move(pending_));
        pending_ = Run();
        // Once a chunk stayed here for want of a helper, the later ones stay too: the end puts
        // the helper's rows before this thread's, and equal keys keep the order they came in.
        if (prefixed_ && taken_.empty() && (shared_ || Launch({}, 0))) {
            Chunks one;
            one.push_back(std::move(chunk));
            std::shared_ptr<Run> spare;
            {
                // Never waits for the lock: the helper takes it too, and at idle priority on a
                // busy machine it may be left without a processor while it holds it, for a second
                // or more. The chunk is then left beside the lock.
                std::unique_lock<std::mutex> lock(shared_->mutex, std::try_to_lock);
                if (!lock.owns_lock()) {
                    LeaveBeside(*shared_, one);
                    return;
                }
                Collect(*shared_); // those left before go first
                ++shared_->chunksHanded;
                shared_->handed.splice(shared_->handed.end(), one);
                spare = TakeSpare(*shared_);
            }
            shared_->wake.notify_one();
            if (spare) pending_.swap(*spare); // empty, with a chunk's room
            return;
        }
        taken_.push_back(std::move(chunk)); // no helper: the load's end sorts it
    }

    // A chunk not handed, left beside the lock for the helper's next look (never waits). The
    // wake-up may come before the helper waits for it, so the helper looks every few milliseconds
    // too. The chunks stay in order: what was left before and not yet collected comes first.
    static void LeaveBeside(Shared& s, Chunks& chunks)
    {
        auto fresh = std::make_unique<Chunks>(); // before anything moves: a failure loses nothing
        std::unique_ptr<Chunks> box(s.leftBeside.exchange(nullptr, std::memory_order_acquire));
        if (!box) box = std::move(fresh);
        box->splice(box->end(), chunks);
        s.leftBeside.store(box.release(), std::memory_order_release);
        s.wake.notify_one();
    }
    // Under the mutex: what the receiving thread left beside it goes after the handed chunks.
    static void Collect(Shared& s) noexcept
    {
        std::unique_ptr<Chunks> box(s.leftBeside.exchange(nullptr, std::memory_order_acquire));
        if (!box) return;
        s.chunksHanded += box->size();
        s.handed.splice(s.handed.end(), *box);
    }

    // The helper thread: the start's work, then at idle priority sorts each handed chunk into a run
    // and merges runs, until told to stop.
    static void Work(std::shared_ptr<Shared> s)
    {
        pthread_setname_np(pthread_self(), "load-runs"); // for profilers
        {
            std::unique_lock<std::mutex> lock(s->mutex);
            if (!s->started) {
                lock.unlock();
                Begin(*s);
                lock.lock();
                s->started = true;
                s->begun.notify_all();
            }
        }
        if (!s->hold) RunWhenIdle();
        try {
            Help(*s);
        } catch (...) {
            // Only a help: what it has not made, the load's end sorts.
        }
    }

    static void Begin(Shared& s)
    {
        auto more = [&s] { return !s.stop.load(std::memory_order_relaxed); };
        // Between the steps of the caller's work, a few chunks' room ready for the receiving thread.
        auto stockThenMore = [&s, &more] {
            Stock(s, kSpares);
            return more();
        };
        if (s.prepare) {
            try {
                s.prepare(stockThenMore);
            } catch (...) {
                // Only a help: the receiving thread does the same work when it needs it.
            }
            s.prepare = {}; // it refers to the caller's memory
        }
        try {
            if (s.expected > 0 && more()) {
                s.buffers.order = LargeArray<T>(s.expected);
                s.buffers.spare = LargeArray<Spare>(s.expected);
            }
        } catch (...) {
            // The memory comes later, when it is needed.
        }
        Stock(s, ~std::size_t{0});
    }

    // Spares made (at the usual priority, in the start's work) while fewer than `ahead` wait and
    // the announced rows' chunks have not all had one: a first load's chunks are then fresh memory
    // mapped here, on a thread of its own, not by the receiving thread's faults, whether or not the
    // helper later runs to give its chunks back. Stops when asked.
    static void Stock(Shared& s, std::size_t ahead) noexcept
    {
        if (!s.stock || s.expected == 0) return;
        const std::size_t chunks = s.expected / s.runRows;
        try {
            while (!s.stop.load(std::memory_order_relaxed)) {
                {
                    std::lock_guard<std::mutex> lock(s.mutex);
                    if (s.spares.size() >= ahead || s.chunksHanded + s.spares.size() >= chunks) return;
                }
                auto spare = std::make_shared<Run>();
                spare->reserve(s.runRows);
                std::lock_guard<std::mutex> lock(s.mutex);
                s.spares.push_back(std::move(spare));
            }
        } catch (...) {
            // The receiving thread makes the chunks it finds no room for.
        }
    }

    // A type of its own, not a function: the sorts then compare inline instead of calling through
    // a pointer for every pair.
    struct ByPrefix {
        bool operator()(const Keyed& a, const Keyed& b) const { return a.prefix < b.prefix; }
    };

    // How often a waiting helper looks for chunks left beside the lock without a wake-up it saw.
    static constexpr std::chrono::milliseconds kLookBeside{5};

    // A few spare runs are kept (mutex held).
    static constexpr std::size_t kSpares = 4;
    static std::shared_ptr<Run> TakeSpare(Shared& s) noexcept
    {
        if (s.spares.empty()) return nullptr;
        std::shared_ptr<Run> spare = std::move(s.spares.back());
        s.spares.pop_back();
        return spare;
    }
    // A run of a chunk's room that nobody else holds (nobody takes one but under the mutex, held
    // here) becomes a spare, emptied; anything else just goes.
    static void Recycle(Shared& s, std::shared_ptr<Run>&& run) noexcept
    {
        std::shared_ptr<Run> r = std::move(run);
        if (!r || r.use_count() != 1 || r->capacity() != s.runRows || s.spares.size() >= kSpares) return;
        try {
            s.spares.reserve(kSpares);
        } catch (...) {
            return;
        }
        r->clear();
        s.spares.push_back(std::move(r));
    }

    static void Help(Shared& s)
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        while (true) {
            const auto ready = [&s] {
                Collect(s);
                return s.stop.load(std::memory_order_relaxed) || !s.handed.empty();
            };
            while (!s.wake.wait_for(lock, kLookBeside, ready)) {
            }
            if (s.stop.load(std::memory_order_relaxed)) return; // the chunks left are the receiving thread's
            std::shared_ptr<const Run> chunk = s.handed.front();
            s.sorting = std::move(s.handed.front());
            s.handed.pop_front();
            std::shared_ptr<Run> run = TakeSpare(s);
            if (s.hold && s.holdLocked) s.hold();
            lock.unlock();
            if (s.hold && !s.holdLocked) s.hold();
            if (!run) run = std::make_shared<Run>();
            run->assign(chunk->begin(), chunk->end());
            chunk.reset();
            std::stable_sort(run->begin(), run->end(), ByPrefix{});
            lock.lock();
            if (s.stop.load(std::memory_order_relaxed)) return;
            s.runs.push_back(std::move(run));
            Recycle(s, std::move(s.sorting));
            // The last two runs merge while the one before is no longer than the last, unless the
            // load's end comes before more rows than they hold: its merge on several threads takes
            // them then.
            while (s.runs.size() >= 2) {
                const std::size_t k = s.runs.size();
                const std::size_t last = s.runs[k - 1]->size();
                const std::size_t before = s.runs[k - 2]->size();
                if (before > last) break;
                std::size_t rows = 0;
                for (const auto& r : s.runs) rows += r->size();
                if (s.expected > 0 && s.expected < rows + (before + last) / 2) break;
                std::shared_ptr<Run> a = s.runs[k - 2];
                std::shared_ptr<Run> b = s.runs[k - 1];
                s.merging = true;
                lock.unlock();
                if (s.hold) s.hold();
                std::shared_ptr<Run> merged = MergeTwo(*a, *b, s.stop);
                lock.lock();
                s.merging = false;
                if (s.stop.load(std::memory_order_relaxed)) return;
                s.runs.pop_back();
                s.runs.back() = std::move(merged);
                Recycle(s, std::move(a));
                Recycle(s, std::move(b));
            }
        }
    }

    // Two runs, each in prefix order, become one: of equal prefixes a's rows first (they came
    // first). Null when told to stop meanwhile.
    static std::shared_ptr<Run> MergeTwo(const Run& a, const Run& b, const std::atomic<bool>& stop)
    {
        auto out = std::make_shared<Run>(a.size() + b.size());
        const Keyed* x = a.data();
        const Keyed* const xe = x + a.size();
        const Keyed* y = b.data();
        const Keyed* const ye = y + b.size();
        Keyed* o = out->data();
        for (std::size_t k = 0; x != xe && y != ye; ++k) {
            if (k % 4096 == 4095 && stop.load(std::memory_order_relaxed)) return nullptr;
            if (y->prefix < x->prefix) *o++ = *y++;
            else *o++ = *x++;
        }
        o = std::copy(x, xe, o);
        std::copy(y, ye, o);
        return out;
    }

    // Rows sorted by prefix, those of equal prefixes in the order they came: each such group
    // sorted with `less`, stably, gives the stable sort by the whole key.
    static void SortGroups(Keyed* first, Keyed* last, const Less& less)
    {
        auto byRow = [&less](const Keyed& a, const Keyed& b) { return less(a.row, b.row); };
        for (Keyed* g = first; g != last;) {
            Keyed* e = g + 1;
            while (e != last && e->prefix == g->prefix) ++e;
            if (e - g > 1) {
                for (Keyed* p = g; p != e; ++p) __builtin_prefetch(p->row);
                if (e - g <= 16) {
                    // Insertion: few comparisons and no memory for a handful of rows.
                    for (Keyed* p = g + 1; p != e; ++p) {
                        const Keyed v = *p;
                        Keyed* q = p;
                        for (; q != g && less(v.row, q[-1].row); --q) *q = q[-1];
                        *q = v;
                    }
                } else {
                    std::stable_sort(g, e, byRow);
                }
            }
            g = e;
        }
    }

    Less less_;
    const std::size_t runRows_;
    std::function<void()> hold_;
    bool holdLocked_ = false;
    // The receiving thread's.
    bool active_ = false;
    bool prefixed_ = false; // the order gives prefixes: chunks go to the helper
    std::size_t added_ = 0;
    std::size_t expected_ = 0; // announced rows
    Run pending_;              // rows not yet handed
    std::vector<std::shared_ptr<Run>> taken_; // chunks no helper sorts
    std::thread helper_;
    std::shared_ptr<Shared> shared_; // null once the helper is told to stop
    Buffers buffers_;
    // After Finish: the runs in the whole key's order, and the memory they are in.
    std::vector<std::shared_ptr<Run>> held_;
    std::vector<RunSpan<Keyed>> spans_;
};

} // namespace vorna::detail
