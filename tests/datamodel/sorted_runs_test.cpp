// The order of a load made while it comes (SortedRuns.h): runs merged on several threads, the
// helper that sorts and merges runs while rows are added, and the hints written in the id index's
// order. The table cache's use of them is tested with the cache (table_cache_test.cpp).
#include "RowIdIndex.h"
#include "RowSequence.h"
#include "SortedRuns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <memory>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

struct Item {
    int key;
    std::uint32_t id;
};
// Key, then id: a total order, as the cache's.
struct ItemLess {
    const std::atomic<int>* direction = nullptr; // -1 turns the key order round
    bool operator()(const Item* a, const Item* b) const
    {
        const int d = direction ? direction->load() : 1;
        if (a->key != b->key) return d > 0 ? a->key < b->key : a->key > b->key;
        return a->id < b->id;
    }
};

std::vector<Item> MakeItems(std::size_t n, int spread, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<Item> items(n);
    for (std::size_t i = 0; i < n; ++i) items[i] = {static_cast<int>(rng() % static_cast<unsigned>(spread)), static_cast<std::uint32_t>(i + 1)};
    return items;
}

std::vector<const Item*> Pointers(const std::vector<Item>& items)
{
    std::vector<const Item*> out;
    for (const Item& item : items) out.push_back(&item);
    return out;
}

// What `placed` was told, checked against the merged order: every index once, with its slot.
struct PlacedRecord {
    std::mutex mutex;
    std::vector<int> told;
    std::vector<const Item*> slot;
    explicit PlacedRecord(std::size_t n) : told(n, 0), slot(n, nullptr) {}
    auto Placer()
    {
        return [this](std::size_t index, const Item* const* slots, std::size_t count) {
            std::lock_guard<std::mutex> lock(mutex);
            for (std::size_t i = 0; i < count; ++i) {
                ++told[index + i];
                slot[index + i] = slots[i];
            }
        };
    }
};

// Runs of every shape: equal, shrinking as a helper leaves them, one alone, many short ones;
// keys spread and keys that crowd a few values. The merge gives the order a sort gives, and tells
// every place once.
TEST(SortRows, MergedRunsOfAnyLengthsGiveTheSortedOrder)
{
    for (std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{1000}, std::size_t{70001}, std::size_t{300000}}) {
        for (int spread : {1000000, 3}) {
            const std::vector<Item> items = MakeItems(n, spread, static_cast<unsigned>(n) + static_cast<unsigned>(spread));
            std::vector<const Item*> expect = Pointers(items);
            std::sort(expect.begin(), expect.end(), ItemLess{});
            std::vector<std::vector<std::size_t>> shapes(4);
            for (std::size_t at = 8192; at < n; at += 8192) shapes[0].push_back(at);
            for (std::size_t at = 0, len = std::max<std::size_t>(n / 2, 1); at + len < n; len = std::max<std::size_t>(len / 2, 1)) {
                at += len;
                shapes[1].push_back(at);
            }
            for (std::size_t at = 97; at < n; at += 97) shapes[3].push_back(at);
            for (auto& ends : shapes) {
                ends.push_back(n);
                std::vector<const Item*> in = Pointers(items);
                for (std::size_t r = 0, from = 0; r < ends.size(); from = ends[r++])
                    std::sort(in.begin() + static_cast<std::ptrdiff_t>(from), in.begin() + static_cast<std::ptrdiff_t>(ends[r]), ItemLess{});
                std::vector<const Item*> out(n);
                PlacedRecord record(n);
                ASSERT_TRUE(vorna::detail::MergeRuns(in.data(), ends, out.data(), ItemLess{}, record.Placer()))
                    << n << " " << spread << " " << ends.size();
                ASSERT_EQ(out, expect) << n << " " << spread << " " << ends.size();
                ASSERT_EQ(record.slot, expect);
                ASSERT_EQ(std::count(record.told.begin(), record.told.end(), 1), static_cast<std::ptrdiff_t>(n));
            }
        }
    }
}

// One pair out of order anywhere (first, inside, last of a run, in the first, a middle or the last
// run) and the merge says so instead of giving a wrong order.
TEST(SortRows, MergeRunsFindsARunOutOfOrder)
{
    const std::size_t n = 200000;
    const std::vector<Item> items = MakeItems(n, 1 << 30, 5);
    std::vector<std::size_t> ends;
    for (std::size_t at = 8192; at < n; at += 8192) ends.push_back(at);
    ends.push_back(n);
    std::vector<const Item*> sorted = Pointers(items);
    for (std::size_t r = 0, from = 0; r < ends.size(); from = ends[r++])
        std::sort(sorted.begin() + static_cast<std::ptrdiff_t>(from), sorted.begin() + static_cast<std::ptrdiff_t>(ends[r]), ItemLess{});
    for (std::size_t at : {std::size_t{0}, std::size_t{4000}, std::size_t{8190}, std::size_t{8192 * 12 + 77}, n - 2}) {
        std::vector<const Item*> in = sorted;
        std::swap(in[at], in[at + 1]);
        std::vector<const Item*> out(n);
        EXPECT_FALSE(vorna::detail::MergeRuns(in.data(), ends, out.data(), ItemLess{}, vorna::detail::NothingPlaced{})) << at;
    }
}

using Runs = vorna::detail::LoadRuns<const Item*, ItemLess, RowIdIndex<Item>::IdHint>;

// Adds the items, ends the load and returns the merged order (empty when the runs did not hold).
std::vector<const Item*> EndLoad(Runs& runs, std::size_t n)
{
    if (!runs.Finish()) return {};
    Runs::Buffers buffers = runs.TakeBuffers(n);
    PlacedRecord record(n);
    if (!runs.Merge(buffers.order.get(), record.Placer())) return {};
    std::vector<const Item*> out(buffers.order.get(), buffers.order.get() + n);
    EXPECT_EQ(record.slot, out);
    return out;
}

// Rows added in runs of 64 come out in order, with and without the load's size announced (the
// helper then starts at once, does the work handed to it on its own thread and maps the end's
// memory), in a run length's multiple and not; a load of less than two runs starts no helper. The
// work is called on the helper whenever it starts; whether more() still says yes then depends on
// how soon the helper ran, so it is not asserted.
TEST(SortRows, LoadRunsGiveTheLoadsOrder)
{
    for (std::size_t n : {std::size_t{64}, std::size_t{6400}, std::size_t{10001}}) {
        for (bool announced : {false, true}) {
            const std::vector<Item> items = MakeItems(n, 500, static_cast<unsigned>(n));
            Runs runs(ItemLess{}, 64);
            runs.Start();
            std::atomic<bool> prepared{false};
            const std::thread::id self = std::this_thread::get_id();
            if (announced) runs.Reserve(n, [&](const std::function<bool()>& more) {
                (void)more;
                prepared = std::this_thread::get_id() != self;
            });
            for (const Item& item : items) runs.Add(&item);
            ASSERT_EQ(runs.Size(), n);
            std::vector<const Item*> expect = Pointers(items);
            std::sort(expect.begin(), expect.end(), ItemLess{});
            EXPECT_EQ(EndLoad(runs, n), expect) << n << " " << announced;
            EXPECT_EQ(prepared.load(), announced && n >= 128) << n;
            runs.Stop();
            EXPECT_FALSE(runs.Active());
        }
    }
}

// A key prefix (here the key's order in groups of 16 keys, so that prefixes both decide and tie, in
// both of its words):
// the chunks sort by it first, and the runs hold without the load's end sorting again (a run out of
// order would fail the merge) in the same order as without it. One that says it has none is not
// asked.
TEST(SortRows, LoadRunsWithAKeyPrefixGiveTheSameOrder)
{
    struct PrefixLess : ItemLess {
        bool has = true;
        bool HasPrefix() const { return has; }
        vorna::detail::KeyPrefixBits Prefix(const Item* item) const
        {
            EXPECT_TRUE(has);
            const auto group = static_cast<std::uint64_t>(static_cast<std::int64_t>(item->key) - INT_MIN) >> 4;
            return {group >> 2, (group & 3) << 62};
        }
    };
    using PrefixRuns = vorna::detail::LoadRuns<const Item*, PrefixLess, RowIdIndex<Item>::IdHint>;
    for (bool has : {true, false}) {
        for (bool announced : {false, true}) {
            const std::size_t n = 10001;
            const std::vector<Item> items = MakeItems(n, 500, static_cast<unsigned>(n) + has);
            PrefixLess less;
            less.has = has;
            PrefixRuns runs(less, 64);
            runs.Start();
            if (announced) runs.Reserve(n);
            for (const Item& item : items) runs.Add(&item);
            ASSERT_TRUE(runs.Finish());
            PrefixRuns::Buffers buffers = runs.TakeBuffers(n);
            ASSERT_TRUE(runs.Merge(buffers.order.get(), vorna::detail::NothingPlaced{})) << has << " " << announced;
            std::vector<const Item*> expect = Pointers(items);
            std::sort(expect.begin(), expect.end(), ItemLess{});
            EXPECT_EQ(std::vector<const Item*>(buffers.order.get(), buffers.order.get() + n), expect) << has << " " << announced;
            runs.Stop();
        }
    }
}

// The work handed to the helper for the load's start ends when the load stops before it is done.
TEST(SortRows, LoadRunsStopTheStartsWorkWithTheLoad)
{
    Runs runs(ItemLess{}, 64);
    runs.Start();
    std::atomic<bool> working{false};
    runs.Reserve(1000, [&](const std::function<bool()>& more) {
        working = true;
        while (more()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!working) std::this_thread::yield();
    runs.Stop(); // returns: the work was told to stop
    EXPECT_FALSE(runs.Active());
}

// A load stopped half way leaves nothing behind, and the next load starts afresh; rows added
// around a change in place of a handed row (nothing to wait for: the helper reads no row) keep
// their order.
TEST(SortRows, LoadRunsStopAndStartAgain)
{
    std::vector<Item> items = MakeItems(9000, 300, 9);
    Runs runs(ItemLess{}, 128);
    runs.Start();
    for (std::size_t i = 0; i < items.size(); ++i) runs.Add(&items[i]);
    std::vector<const Item*> expect = Pointers(items);
    std::sort(expect.begin(), expect.end(), ItemLess{});
    EXPECT_EQ(EndLoad(runs, items.size()), expect);

    runs.Start(); // stops the last load first
    for (std::size_t i = 0; i < 3000; ++i) runs.Add(&items[i]);
    runs.Stop(); // the helper may be busy: it is left to drop its work
    EXPECT_FALSE(runs.Active());
    EXPECT_EQ(runs.Size(), 0u);
    runs.Add(&items[0]); // not kept: no load under way
    EXPECT_EQ(runs.Size(), 0u);

    runs.Start();
    for (std::size_t i = 0; i < 700; ++i) runs.Add(&items[i]);
    std::vector<const Item*> part = Pointers(items);
    part.resize(700);
    std::sort(part.begin(), part.end(), ItemLess{});
    EXPECT_EQ(EndLoad(runs, 700), part);
}

// A key order that turns round during the load: the rows of an order without a prefix are all
// sorted at the load's end, in the order as it is then; never a wrong order (the merge also finds
// a run out of order: MergeRunsFindsARunOutOfOrder).
TEST(SortRows, LoadRunsFindAKeyOrderChangedDuringTheLoad)
{
    const std::vector<Item> items = MakeItems(4000, 1 << 20, 11);
    std::atomic<int> direction{1};
    Runs runs(ItemLess{&direction}, 256);
    runs.Start();
    for (std::size_t i = 0; i < 2000; ++i) runs.Add(&items[i]);
    direction = -1;
    for (std::size_t i = 2000; i < items.size(); ++i) runs.Add(&items[i]);
    std::vector<const Item*> expect = Pointers(items);
    std::sort(expect.begin(), expect.end(), ItemLess{&direction});
    EXPECT_EQ(EndLoad(runs, items.size()), expect);
    runs.Stop();
}

// Holds a load's helper where it calls its hold (before each chunk it sorts, each merge it makes):
// a helper the machine gives no processor, or one that got so far. Owned by the helpers' holds
// too, as they may outlive the test.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int permits = 0; // holds passed before the gate opens
    int arrived = 0; // holds reached
    bool open = false;
    void Pass()
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++arrived;
        changed.notify_all();
        changed.wait(lock, [this] { return open || permits > 0; });
        if (!open) --permits;
    }
    void Allow(int k)
    {
        std::lock_guard<std::mutex> lock(mutex);
        permits += k;
        changed.notify_all();
    }
    // The helper is held at its k-th hold: it did what came before.
    void WaitArrived(int k)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return arrived >= k; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
    bool HasArrived(int k)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return arrived >= k;
    }
    // Opens the gate unless Done() comes first: a load held up by the held helper ends then, and
    // its test fails instead of hanging.
    std::thread Watchdog(std::chrono::seconds limit)
    {
        return std::thread([this, limit] {
            std::unique_lock<std::mutex> lock(mutex);
            if (changed.wait_for(lock, limit, [this] { return done; })) return;
            timedOut = true;
            open = true;
            changed.notify_all();
        });
    }
    void Done()
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        changed.notify_all();
    }
    bool done = false;
    bool timedOut = false;
};

// Set on a helper's thread by its hold: an order called there is a fault.
thread_local bool t_onHelper = false;

// The key alone (rows of equal keys: the order they came decides, as a stable sort), with a key
// prefix of a chosen kind. Counts calls where none may come: the order on a helper's thread, the
// prefix elsewhere than on the adding thread.
struct KeyOnlyLess {
    enum class Prefix { Same, Grouped, Key };
    Prefix kind = Prefix::Grouped;
    std::thread::id adder;
    std::shared_ptr<std::atomic<int>> wrongThread = std::make_shared<std::atomic<int>>(0);
    bool operator()(const Item* a, const Item* b) const
    {
        if (t_onHelper) ++*wrongThread;
        return a->key < b->key;
    }
    bool HasPrefix() const { return true; }
    vorna::detail::KeyPrefixBits Prefix(const Item* item) const
    {
        if (std::this_thread::get_id() != adder) ++*wrongThread;
        const auto key = static_cast<std::uint64_t>(static_cast<std::int64_t>(item->key) - INT_MIN);
        if (kind == Prefix::Same) return {0, 7};
        if (kind == Prefix::Grouped) return {0, key >> 4};
        return {key >> 8, key << 56}; // the whole key, across both words
    }
};
using KeyOnlyRuns = vorna::detail::LoadRuns<const Item*, KeyOnlyLess, RowIdIndex<Item>::IdHint>;

std::function<void()> HoldAt(const std::shared_ptr<Gate>& gate)
{
    return [gate] {
        t_onHelper = true;
        gate->Pass();
    };
}

// Whatever the helper did when the load ends (nothing: never given a processor; some chunks
// sorted; held in a merge, whose runs it still reads; all it could, free to run), the end gives
// the stable sort of the rows as they came, with every prefix equal, some equal, or none (keys all
// different), and the helper never calls the order, the prefix is taken only as a row is added.
// 64 rows a run: a merge follows every second chunk, so the k-th hold is known.
TEST(SortRows, LoadRunsEndInTheStableOrderWhereverTheHelperIs)
{
    struct Case {
        const char* name;
        int allowed; // holds passed before the end; -1: the helper is never held
    };
    const Case cases[] = {
        {"never ran", 0},
        {"one run, the second chunk in hand", 1},
        {"a merge of two runs under way", 2},
        {"runs merged, more in hand", 5},
        {"free", -1},
    };
    for (auto kind : {KeyOnlyLess::Prefix::Same, KeyOnlyLess::Prefix::Grouped, KeyOnlyLess::Prefix::Key}) {
        for (const Case& c : cases) {
            for (bool announced : {false, true}) {
                const std::size_t n = 1000;
                std::vector<Item> items = MakeItems(n, 40, 21);
                if (kind == KeyOnlyLess::Prefix::Key) {
                    for (std::size_t i = 0; i < n; ++i) items[i].key = static_cast<int>((i * 7919) % n) - 500;
                }
                KeyOnlyLess less;
                less.kind = kind;
                less.adder = std::this_thread::get_id();
                KeyOnlyRuns runs(less, 64);
                auto gate = std::make_shared<Gate>();
                if (c.allowed >= 0) {
                    runs.HoldHelperWith(HoldAt(gate));
                    gate->Allow(c.allowed);
                } else {
                    runs.HoldHelperWith([] { t_onHelper = true; });
                }
                runs.Start();
                if (announced) runs.Reserve(n);
                for (const Item& item : items) runs.Add(&item);
                if (c.allowed > 0) gate->WaitArrived(c.allowed + 1);
                ASSERT_TRUE(runs.Finish());
                KeyOnlyRuns::Buffers buffers = runs.TakeBuffers(n);
                PlacedRecord record(n);
                ASSERT_TRUE(runs.Merge(buffers.order.get(), record.Placer())) << c.name;
                std::vector<const Item*> expect = Pointers(items);
                std::stable_sort(expect.begin(), expect.end(), [](const Item* a, const Item* b) { return a->key < b->key; });
                const std::vector<const Item*> out(buffers.order.get(), buffers.order.get() + n);
                EXPECT_EQ(out, expect) << c.name << " " << static_cast<int>(kind) << " " << announced;
                EXPECT_EQ(record.slot, expect) << c.name;
                runs.Stop();
                gate->Open(); // the helper drops what it did when it runs
                EXPECT_EQ(less.wrongThread->load(), 0) << c.name << " " << static_cast<int>(kind);
            }
        }
    }
}

// A load's chunks go round a few blocks of memory: the start's work makes them ahead of the rows
// announced, the helper gives back each chunk it copied and the runs it merged. A block given out
// again while its rows were still wanted (a run, the chunk the helper copies, one the end sorts) or
// not emptied would show as a wrong order. The helper is let through its first two chunks and held
// at its first merge before the rest of the rows come (so the rest go into the chunks it gave back),
// or runs free at the usual priority; loads one after the other on the same runs, announced too
// low, exactly, too high or not at all.
TEST(SortRows, LoadRunsReuseTheirChunksWithoutLosingARow)
{
    const std::size_t n = 3000; // 46 chunks of 64 rows and a part
    const std::size_t announced[] = {0, 500, n, 2 * n};
    KeyOnlyLess less;
    less.adder = std::this_thread::get_id();
    for (bool free : {false, true}) {
        KeyOnlyRuns runs(less, 64);
        std::vector<std::shared_ptr<Gate>> gates;
        for (unsigned load = 0; load < 8; ++load) {
            const std::size_t told = announced[load % 4];
            std::vector<Item> items = MakeItems(n, 50, 100 + load);
            auto gate = std::make_shared<Gate>();
            gates.push_back(gate);
            if (free) gate->Open();
            else gate->Allow(2);
            runs.HoldHelperWith(HoldAt(gate));
            runs.Start();
            if (told) runs.Reserve(told);
            for (std::size_t i = 0; i < n; ++i) {
                if (i == 128 && !free) gate->WaitArrived(3); // two chunks copied, sorted and given back
                runs.Add(&items[i]);
            }
            ASSERT_TRUE(runs.Finish());
            KeyOnlyRuns::Buffers buffers = runs.TakeBuffers(n);
            ASSERT_TRUE(runs.Merge(buffers.order.get(), vorna::detail::NothingPlaced{}));
            std::vector<const Item*> expect = Pointers(items);
            std::stable_sort(expect.begin(), expect.end(), [](const Item* a, const Item* b) { return a->key < b->key; });
            EXPECT_EQ(std::vector<const Item*>(buffers.order.get(), buffers.order.get() + n), expect)
                << "announced " << told << (free ? ", free helper" : ", held helper") << ", load " << load;
            runs.Stop();
        }
        for (auto& gate : gates) gate->Open();
    }
    EXPECT_EQ(less.wrongThread->load(), 0);
}

// A helper held (the machine gives it no processor) never holds up the load: Stop, a new Start,
// another load's end and the LoadRuns' end all return while it is held, and it ends on its own
// once it runs, having kept only its own memory (run under the address and thread sanitizers).
TEST(SortRows, LoadRunsNeverWaitForAHeldHelper)
{
    const std::vector<Item> items = MakeItems(2000, 100, 5);
    auto gate = std::make_shared<Gate>();
    KeyOnlyLess less;
    less.adder = std::this_thread::get_id();
    {
        KeyOnlyRuns runs(less, 64);
        runs.HoldHelperWith(HoldAt(gate));
        gate->Allow(3);
        runs.Start();
        for (const Item& item : items) runs.Add(&item);
        gate->WaitArrived(4); // in a merge, its runs' memory shared
        runs.Stop();
        runs.Start(); // a second helper, held at once
        runs.Reserve(items.size());
        for (const Item& item : items) runs.Add(&item);
        ASSERT_TRUE(runs.Finish());
        KeyOnlyRuns::Buffers buffers = runs.TakeBuffers(items.size());
        ASSERT_TRUE(runs.Merge(buffers.order.get(), vorna::detail::NothingPlaced{}));
        std::vector<const Item*> expect = Pointers(items);
        std::stable_sort(expect.begin(), expect.end(), [](const Item* a, const Item* b) { return a->key < b->key; });
        EXPECT_EQ(std::vector<const Item*>(buffers.order.get(), buffers.order.get() + items.size()), expect);
        runs.Start(); // a third, stopped by the end of the LoadRuns
        for (const Item& item : items) runs.Add(&item);
    }
    gate->Open();
    EXPECT_EQ(less.wrongThread->load(), 0);
}

// A helper the machine leaves without a processor while it holds the lock the chunks are handed
// under never holds up the rows: the chunks wait, in order, and go with a later one or to the load's
// end, which still gives the stable order. Held at its first chunk, under that lock, after the rows
// that brought it there.
TEST(SortRows, LoadRunsKeepTakingRowsWhileTheHelperHoldsItsLock)
{
    const std::size_t n = 20000;
    const std::vector<Item> items = MakeItems(n, 100, 9);
    auto gate = std::make_shared<Gate>();
    KeyOnlyLess less;
    less.adder = std::this_thread::get_id();
    KeyOnlyRuns runs(less, 64);
    runs.HoldHelperWith(HoldAt(gate), true);
    runs.Start();
    std::size_t added = 0;
    while (added < n && !gate->HasArrived(1)) runs.Add(&items[added++]);
    const bool held = gate->HasArrived(1); // else the helper got no processor for the whole load
    std::thread watchdog = gate->Watchdog(std::chrono::seconds(60));
    while (added < n) runs.Add(&items[added++]);
    gate->Done();
    watchdog.join();
    EXPECT_FALSE(gate->timedOut) << "rows waited for the helper's lock";
    gate->Open();
    ASSERT_TRUE(runs.Finish());
    KeyOnlyRuns::Buffers buffers = runs.TakeBuffers(n);
    ASSERT_TRUE(runs.Merge(buffers.order.get(), vorna::detail::NothingPlaced{}));
    std::vector<const Item*> expect = Pointers(items);
    std::stable_sort(expect.begin(), expect.end(), [](const Item* a, const Item* b) { return a->key < b->key; });
    EXPECT_EQ(std::vector<const Item*>(buffers.order.get(), buffers.order.get() + n), expect) << "held " << held;
    runs.Stop();
    EXPECT_EQ(less.wrongThread->load(), 0);
}

// Hints given in any order, some for ids not held, reach exactly the held ids' entries, with the
// parts written on several threads; ids in sequence, in strides that share one home run, and far
// apart. Enough hints for several shares grouped on their own, of unequal sizes.
TEST(SortRows, HintsWrittenInTheIdIndexOrderReachEveryHeldId)
{
    using Index = RowIdIndex<int>;
    constexpr std::uint32_t kIds = 200003;
    for (std::uint32_t stride : {1u, 8u, 1024u, 2654435761u}) {
        Index index;
        std::vector<Index::IdHint> hints;
        for (std::uint32_t k = 0; k < kIds; ++k) {
            const std::uint32_t id = k * stride + 1;
            if (k % 10 != 3) index.Set(id);
            hints.push_back({id, k});
        }
        std::shuffle(hints.begin(), hints.end(), std::mt19937(stride));
        index.SetHints(hints.data(), hints.size(), [](std::size_t parts, auto work) { vorna::detail::RunInParts(parts, 4, work); });
        for (std::uint32_t k = 0; k < kIds; ++k) {
            const Index::Entry* e = index.FindEntry(k * stride + 1);
            if (k % 10 == 3) {
                EXPECT_EQ(e, nullptr) << stride << " " << k;
            } else {
                ASSERT_NE(e, nullptr) << stride << " " << k;
                EXPECT_EQ(e->hint, k) << stride << " " << k;
            }
        }
    }
}

// An order made elsewhere, laid out by the sequence: every slot at its index, and found there
// from the hint the layout gives its index.
TEST(SortRows, OrderLaidOutFindsEverySlotFromItsLayoutHint)
{
    struct NoTags {
        void Set(int*, SlotHint) const {}
    };
    std::vector<int> values(50000);
    RowSequence<int*, NoTags> seq;
    for (int& v : values) seq.push_back(&v);
    std::vector<int*> order;
    for (int& v : values) order.push_back(&v);
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    const std::vector<int*> expect = order;
    seq.assign_order(order.data());
    ASSERT_EQ(seq.size(), expect.size());
    for (std::size_t i = 0; i < expect.size(); ++i) {
        ASSERT_EQ(seq[i], expect[i]) << i;
        const auto w = seq.find(expect[i], RowSequence<int*, NoTags>::layout_hint(i));
        ASSERT_TRUE(w.has_value()) << i;
        ASSERT_EQ(seq.index_of(*w), i);
    }
}

} // namespace
