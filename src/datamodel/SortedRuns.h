#pragma once
// The order of a load, made while its rows come. A table cache receiving a large load mostly waits
// for the next message, and the sort at the load's end holds up the reset the lists wait for. So
// the rows are sorted while they come: the receiving thread hands every RunRows rows to a helper
// thread (LoadRuns), which sorts them into a run and merges runs of equal length, so that the load's
// end finds a few long runs and only merges them (MergeRuns, on several threads). The receiving
// thread itself does no more than before: it keeps taking messages.
//
// The helper sorts at the lowest priority (SCHED_IDLE): the load's rows come through the router, the
// transport and the receiving thread, and a sort that took their processors would delay the rows it
// waits for. It uses the processor time they leave; what it has not reached when the load ends (or
// when the receiving thread must change a handed row) is taken back and sorted by the load's end,
// on several threads at the usual priority.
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
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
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

// A row beside the prefix of its key, while its chunk sorts.
template <class T>
struct PrefixedRow {
    KeyPrefixBits prefix;
    T row;
};

// Sorts a chunk of rows (stable: fewer comparisons than std::sort). When `less` gives a prefix of
// the keys, each row's is taken once and kept beside it while the chunk sorts: the prefixes decide
// most of the comparisons of the chunk's first passes without reaching the rows, only equal ones ask
// `less`; the order is the same. `keyed` is room the caller keeps for that.
template <class T, class Less>
void SortChunk(std::vector<T>& chunk, const Less& less, std::vector<PrefixedRow<T>>& keyed)
{
    if constexpr (KeyPrefixOrder<Less, T>) {
        if (!less.HasPrefix()) {
            std::stable_sort(chunk.begin(), chunk.end(), less);
            return;
        }
        keyed.resize(chunk.size());
        for (std::size_t i = 0; i < chunk.size(); ++i) keyed[i] = {less.Prefix(chunk[i]), chunk[i]};
        std::stable_sort(keyed.begin(), keyed.end(), [&less](const PrefixedRow<T>& a, const PrefixedRow<T>& b) {
            return a.prefix != b.prefix ? a.prefix < b.prefix : less(a.row, b.row);
        });
        for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = keyed[i].row;
    } else {
        std::stable_sort(chunk.begin(), chunk.end(), less);
    }
}

// A `placed` for sorts whose places nobody keeps.
struct NothingPlaced {
    template <class T>
    void operator()(std::size_t, const T*, std::size_t) const
    {
    }
};

// Merges the sorted runs in[ends[r - 1] .. ends[r]) (the first from 0; ends ascending, the last
// n) into out[0 .. n), telling placed(index, slots, count) where the merged slots end up (as the
// sorts do, see SortRows), while they are still in the processor's cache. The output is cut in
// parts by keys from a sample of the runs, each part merged on its own through a tree of losers.
// Returns false, `out` and the places told then meaningless, when some run is not in `less` order.
template <class T, class Less, class Placed>
bool MergeRuns(const T* in, const std::vector<std::size_t>& ends, T* out, Less less, Placed placed)
{
    static_assert(std::is_pointer_v<T>, "rows held by pointer: the rows are fetched ahead");
    const std::size_t runs = ends.size();
    if (runs == 0) return true;
    const std::size_t n = ends.back();
    auto runBegin = [&](std::size_t r) { return r == 0 ? std::size_t{0} : ends[r - 1]; };

    // A few parts per thread, so that threads the machine holds up leave theirs to others.
    const unsigned threads = SortThreads();
    const std::size_t parts = threads < 2 ? 1 : std::clamp<std::size_t>(n / 32768, 1, std::size_t{4} * threads);
    // cut[p * runs + r]: where part p begins in run r (part `parts`: the runs' ends).
    std::vector<std::size_t> cut((parts + 1) * runs);
    for (std::size_t r = 0; r < runs; ++r) {
        cut[r] = runBegin(r);
        cut[parts * runs + r] = ends[r];
    }
    if (parts > 1) {
        // Sixteen keys per part, taken from every run in proportion to its length.
        const std::size_t step = std::max<std::size_t>(1, n / (parts * 16));
        std::vector<T> sample;
        for (std::size_t i = step / 2; i < n; i += step) sample.push_back(in[i]);
        std::sort(sample.begin(), sample.end(), less);
        for (std::size_t p = 1; p < parts; ++p) {
            const T& key = sample[p * sample.size() / parts];
            for (std::size_t r = 0; r < runs; ++r) {
                const std::size_t at =
                    static_cast<std::size_t>(std::lower_bound(in + runBegin(r), in + ends[r], key, less) - in);
                // A run out of order can give cuts out of order; the pair at a cut is checked here,
                // the pairs inside a part as it is merged.
                if (at < cut[(p - 1) * runs + r]) return false;
                if (at > runBegin(r) && at < ends[r] && less(in[at], in[at - 1])) return false;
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
            const T* at;
            const T* end;
        };
        std::size_t leaves = 1;
        while (leaves < runs) leaves *= 2;
        std::vector<Source> src(leaves, Source{nullptr, nullptr});
        for (std::size_t r = 0; r < runs; ++r) src[r] = {in + cut[p * runs + r], in + cut[(p + 1) * runs + r]};
        // a comes before b; a source that is done comes after every other.
        auto first = [&](std::size_t a, std::size_t b) {
            if (src[a].at == src[a].end) return false;
            if (src[b].at == src[b].end) return true;
            return less(*src[a].at, *src[b].at);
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
            for (const T* q = s.at; q < s.end && q < s.at + kAhead; ++q) __builtin_prefetch(*q);
        T* to = out + partStart[p];
        T* told = to;
        T* const end = out + partStart[p + 1];
        while (to != end) {
            const std::size_t w = loser[0];
            Source& s = src[w];
            *to++ = *s.at;
            if (++s.at != s.end) {
                if (s.end - s.at > kAhead) __builtin_prefetch(s.at[kAhead]);
                if (less(*s.at, s.at[-1])) {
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
// that is not an appended row or a change in place that keeps the row's key (before which it calls
// Rest). At the load's end Finish, then Merge, when the runs still stand for every row.
//
// Every RunRows rows go to a helper thread, started with the first of them: it sorts them into a
// run and merges the last two runs while the one before is no longer than the last, so that a load
// of n rows ends with some log2(n / RunRows) runs (a merge that the load's end would follow at once
// is left to the end's merge, which runs on several threads). The helper only reads rows, and only
// those handed to it; they do not change while it works on them (Rest, Stop). It takes no lock of
// the cache's. `Less` never throws and may be called from any thread.
//
// When the load announced its size, the helper starts at once: it first does the work the caller
// hands it for the load's start (the table cache's: its id index and row pool, see Reserve), then
// maps the memory the load's end needs (two arrays, of T and of Spare, Buffers), so that the end
// finds it ready.
//
// When `Less` also gives a prefix of each row's key (KeyPrefixOrder), the chunks are sorted with
// the prefixes beside their rows (SortChunk); the runs hold the rows alone.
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

    // An empty cache: the rows that come next are kept in runs.
    void Start()
    {
        Stop();
        active_ = true;
    }
    // No more runs; the helper has finished (it touches no row after this) and the memory goes.
    void Stop() noexcept
    {
        if (!active_) return; // holds nothing
        active_ = false;
        Join(); // first: the helper reads the announced size until it ends
        added_ = 0;
        expected_ = 0;
        Pending().swap(pending_);
        taken_.clear();
        stop_ = false;
        hurry_.store(false, std::memory_order_relaxed);
        failed_ = false;
        prepare_ = {};
        handed_.clear();
        Rows().swap(sorted_);
        Rows().swap(scratch_);
        std::vector<PrefixedRow<T>>().swap(keyed_);
        ends_.clear();
        buffers_ = Buffers{};
    }
    // A load of n rows was announced. A load of several runs starts the helper now, which calls
    // prepare(more) first: work for the load that need not be the receiving thread's, which asks
    // more() between its steps and stops when it answers false (the load stopped or ended).
    void Reserve(std::size_t n, std::function<void(const std::function<bool()>& more)> prepare = {})
    {
        if (!active_ || helper_.joinable()) return;
        expected_ = n;
        if (n < 2 * runRows_) return;
        prepare_ = std::move(prepare);
        try {
            helper_ = std::thread([this] { Work(); });
        } catch (...) {
            prepare_ = {}; // the first run's chunk tries again
        }
    }

    // A row appended to the cache (never throws: a failure stops the runs).
    void Add(const T& row) noexcept
    {
        if (!active_) return;
        try {
            if (pending_.empty()) pending_.reserve(runRows_); // a run's room at once
            pending_.push_back(row);
            ++added_;
            if (pending_.size() == runRows_) Hand();
        } catch (...) {
            Stop();
        }
    }

    // Returns once the helper works on no row: the caller may then change a handed row in place,
    // keeping its key, before it adds the next row. The chunks the helper has not started come back
    // (the load's end sorts them), so the caller waits at most for the one it is sorting.
    void Rest()
    {
        if (!helper_.joinable()) return;
        std::unique_lock<std::mutex> lock(mutex_);
        TakeBack();
        yield_.store(true, std::memory_order_relaxed); // a merge in progress gives up
        rested_.wait(lock, [this] { return !busy_; });
        yield_.store(false, std::memory_order_relaxed);
    }

    // The helper stops at once (the load's end sorts every row); the memory it made stays for
    // TakeBuffers.
    void Quit() noexcept { Join(); }

    // At the load's end: the helper stops after the chunk it is sorting (a merge in progress is
    // left), and the chunks it did not reach and the last rows are sorted into runs of their own,
    // on several threads. False when the runs cannot be had (the helper failed to allocate).
    bool Finish()
    {
        if (helper_.joinable()) {
            bool taken = true;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                try {
                    TakeBack();
                } catch (...) {
                    taken = false;
                }
            }
            Join();
            if (!taken) return false;
        }
        if (failed_) return false;
        try {
            if (!pending_.empty()) taken_.push_back(std::move(pending_));
            pending_ = Pending();
            std::size_t rows = sorted_.size();
            std::vector<std::size_t> at;
            for (const Pending& chunk : taken_) {
                at.push_back(rows);
                rows += chunk.size();
            }
            sorted_.resize(rows);
            RunInParts(taken_.size(), SortThreads(), [&](std::size_t c) {
                Pending& chunk = taken_[c];
                std::vector<PrefixedRow<T>> keyed;
                SortChunk(chunk, less_, keyed);
                std::copy(chunk.begin(), chunk.end(), sorted_.begin() + static_cast<std::ptrdiff_t>(at[c]));
            });
            for (std::size_t c = 0; c < taken_.size(); ++c) ends_.push_back(at[c] + taken_[c].size());
            taken_.clear();
        } catch (...) {
            return false;
        }
        return true;
    }
    // After Finish: every run merged into out[0 .. Size()), `placed` told where the rows go (see
    // MergeRuns); false when some run is out of order.
    template <class Placed>
    bool Merge(T* out, Placed placed)
    {
        return MergeRuns(sorted_.data(), ends_, out, less_, placed);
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
    using Pending = std::vector<T>;
    using Rows = std::vector<T, LargePageAllocator<T>>;

    // Tells the helper to stop after the chunk it is sorting, and waits for it. A merge in progress
    // is left: its runs stay as they were, for the load's end to merge.
    void Join() noexcept
    {
        if (!helper_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        hurry_.store(true, std::memory_order_relaxed);
        wake_.notify_all();
        helper_.join();
    }

    // Under mutex_: the chunks the helper has not started become the receiving thread's.
    void TakeBack()
    {
        while (!handed_.empty()) {
            taken_.push_back(std::move(handed_.front()));
            handed_.pop_front();
        }
    }

    void Hand()
    {
        Pending chunk;
        chunk.swap(pending_);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            handed_.push_back(std::move(chunk));
        }
        if (!helper_.joinable()) {
            try {
                helper_ = std::thread([this] { Work(); });
            } catch (...) {
                // No thread to be had: the runs are dropped and the load's end sorts every row.
                Stop();
                return;
            }
        }
        wake_.notify_one();
    }

    // The helper thread: sorts each handed chunk into a run, merges runs, until told to stop.
    void Work()
    {
        pthread_setname_np(pthread_self(), "load-runs"); // for profilers
        if (prepare_) {
            try {
                prepare_([this] { return !hurry_.load(std::memory_order_relaxed); });
            } catch (...) {
                // Only a help: the receiving thread does the same work when it needs it.
            }
        }
        try {
            if (expected_ > 0) {
                sorted_.reserve(expected_);
                buffers_.order = LargeArray<T>(expected_);
                buffers_.spare = LargeArray<Spare>(expected_);
            }
        } catch (...) {
            // The memory comes later, when it is needed.
        }
        RunWhenIdle();
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return stop_ || !handed_.empty(); });
            if (stop_) break; // the chunks left are the receiving thread's
            Pending chunk = std::move(handed_.front());
            handed_.pop_front();
            busy_ = true;
            lock.unlock();
            if (!failed_) {
                try {
                    AddRun(chunk);
                } catch (...) {
                    failed_ = true; // this thread's until it is joined
                }
            }
            lock.lock();
            busy_ = false;
            rested_.notify_all();
        }
    }

    void AddRun(Pending& chunk)
    {
        SortChunk(chunk, less_, keyed_);
        sorted_.insert(sorted_.end(), chunk.begin(), chunk.end());
        ends_.push_back(sorted_.size());
        // The last two runs merge while the one before is no longer than the last, unless the load's
        // end comes before more rows than they hold: its merge on several threads takes them then.
        while (ends_.size() >= 2) {
            const std::size_t k = ends_.size();
            const std::size_t a = k >= 3 ? ends_[k - 3] : 0;
            const std::size_t b = ends_[k - 2];
            const std::size_t c = ends_[k - 1];
            if (b - a > c - b) break;
            if (GiveUp() || (expected_ > 0 && expected_ < c + (c - a) / 2)) break;
            if (!MergeTwo(a, b, c)) break;
            ends_.pop_back();
            ends_.back() = c;
        }
    }

    // A merge gives up when the load ends or the receiving thread waits to change a row.
    bool GiveUp() const
    {
        return hurry_.load(std::memory_order_relaxed) || yield_.load(std::memory_order_relaxed);
    }

    // sorted_[a .. b) and sorted_[b .. c), each in order, become one run in order; false, both
    // left as they were, when the load's end came meanwhile.
    bool MergeTwo(std::size_t a, std::size_t b, std::size_t c)
    {
        if (scratch_.size() < c - a) scratch_.resize(c - a);
        const T* x = sorted_.data() + a;
        const T* const xe = sorted_.data() + b;
        const T* y = xe;
        const T* const ye = sorted_.data() + c;
        T* o = scratch_.data();
        constexpr std::ptrdiff_t kAhead = 8; // rows fetched ahead in each run
        for (std::ptrdiff_t i = 0; i < kAhead && x + i < xe; ++i) __builtin_prefetch(x[i]);
        for (std::ptrdiff_t i = 0; i < kAhead && y + i < ye; ++i) __builtin_prefetch(y[i]);
        for (std::size_t k = 0; x != xe && y != ye; ++k) {
            if (k % 4096 == 4095 && GiveUp()) return false;
            if (less_(*y, *x)) {
                if (ye - y > kAhead) __builtin_prefetch(y[kAhead]);
                *o++ = *y++;
            } else {
                if (xe - x > kAhead) __builtin_prefetch(x[kAhead]);
                *o++ = *x++;
            }
        }
        o = std::copy(x, xe, o);
        o = std::copy(y, ye, o);
        std::copy(scratch_.data(), o, sorted_.data() + a);
        return true;
    }

    Less less_;
    const std::size_t runRows_;
    // The receiving thread's.
    bool active_ = false;
    std::size_t added_ = 0;
    std::size_t expected_ = 0; // announced rows; read by the helper, set before it starts
    std::function<void(const std::function<bool()>&)> prepare_; // the same
    Pending pending_;          // rows not yet handed
    std::thread helper_;
    // Shared, under mutex_.
    std::mutex mutex_;
    std::condition_variable wake_;   // a chunk, finish or stop for the helper
    std::condition_variable rested_; // the helper works on nothing
    std::deque<Pending> handed_;
    std::deque<Pending> taken_; // handed, not started, taken back: the receiving thread's
    bool busy_ = false;
    bool stop_ = false;
    std::atomic<bool> hurry_{false}; // stop_ set: a merge in progress gives up
    std::atomic<bool> yield_{false}; // Rest waits: the same
    // The helper's while it runs, the receiving thread's once it is joined.
    bool failed_ = false;
    Rows sorted_;                   // the runs, one after the other
    std::vector<std::size_t> ends_; // where each run ends in sorted_
    Rows scratch_;
    std::vector<PrefixedRow<T>> keyed_; // SortChunk's room
    Buffers buffers_;
};

} // namespace vorna::detail
