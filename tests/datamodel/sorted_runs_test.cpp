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

// The helper rests between rows (the cache changes a row there, see the cache's tests); a load
// stopped half way leaves nothing behind, and the next load starts afresh.
TEST(SortRows, LoadRunsRestStopAndStartAgain)
{
    std::vector<Item> items = MakeItems(9000, 300, 9);
    Runs runs(ItemLess{}, 128);
    runs.Start();
    for (std::size_t i = 0; i < 5000; ++i) runs.Add(&items[i]);
    runs.Rest();
    for (std::size_t i = 5000; i < items.size(); ++i) runs.Add(&items[i]);
    std::vector<const Item*> expect = Pointers(items);
    std::sort(expect.begin(), expect.end(), ItemLess{});
    EXPECT_EQ(EndLoad(runs, items.size()), expect);

    runs.Start(); // stops the last load first
    for (std::size_t i = 0; i < 3000; ++i) runs.Add(&items[i]);
    runs.Stop(); // the helper may be busy: it stops before this returns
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

// A key order that turns round during the load: runs the helper sorted before it are no longer in
// order, and the end's merge finds them (the caller then sorts every row); the chunks the helper
// had not reached when the receiving thread rested came back and are sorted at the end, in the
// order as it is then. Which of the two the helper did depends on how soon it ran, so either
// outcome is allowed, never a wrong order (MergeRunsFindsARunOutOfOrder: a run out of order is
// always found).
TEST(SortRows, LoadRunsFindAKeyOrderChangedDuringTheLoad)
{
    const std::vector<Item> items = MakeItems(4000, 1 << 20, 11);
    std::atomic<int> direction{1};
    Runs runs(ItemLess{&direction}, 256);
    runs.Start();
    for (std::size_t i = 0; i < 2000; ++i) runs.Add(&items[i]);
    runs.Rest();
    direction = -1;
    for (std::size_t i = 2000; i < items.size(); ++i) runs.Add(&items[i]);
    const std::vector<const Item*> out = EndLoad(runs, items.size());
    if (!out.empty()) {
        std::vector<const Item*> expect = Pointers(items);
        std::sort(expect.begin(), expect.end(), ItemLess{&direction});
        EXPECT_EQ(out, expect);
    }
    runs.Stop();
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
