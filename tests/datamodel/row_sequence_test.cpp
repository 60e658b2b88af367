// The blocked row sequence under the table cache, against a plain vector doing the same work:
// enough slots that blocks split, run empty and merge many times over.
#include "RowSequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

// Same contents in the same order, read both by index and in one pass.
template <class T, class Tags>
void ExpectSame(const RowSequence<T, Tags>& seq, const std::vector<T>& model)
{
    ASSERT_EQ(seq.size(), model.size());
    for (std::size_t i = 0; i < model.size(); ++i) ASSERT_EQ(seq[i], model[i]) << "index " << i;
    std::vector<T> walked;
    seq.for_each([&](const T& v) { walked.push_back(v); });
    ASSERT_EQ(walked, model);
}

// Random inserts, erases and searches on a sorted sequence: the index found, the slot reached and
// the slot handed back always agree with the vector. Growth then shrinkage runs the splits first,
// then the merges and the removal of empty blocks.
TEST(RowSequence, SortedInsertEraseAndSearchMatchAVector)
{
    using Seq = RowSequence<std::uint64_t>;
    const std::size_t block = Seq::MaxBlock;
    std::mt19937_64 rng(42);
    Seq seq;
    std::vector<std::uint64_t> model;
    auto less = [](std::uint64_t a, std::uint64_t b) { return a < b; };
    const std::size_t peak = block * 9 + 17;
    for (int phase = 0; phase < 2; ++phase) {
        const bool growing = phase == 0;
        for (int step = 0; step < static_cast<int>(peak) * 3; ++step) {
            const bool insert = model.empty() || (growing ? rng() % 100 < 70 : rng() % 100 < 25);
            if (growing && model.size() >= peak) break;
            if (!growing && model.empty()) break;
            if (insert) {
                const std::uint64_t v = rng() % (peak * 4);
                const std::size_t at = seq.lower_bound(v, less);
                ASSERT_EQ(at, static_cast<std::size_t>(std::lower_bound(model.begin(), model.end(), v) - model.begin()));
                seq.insert(at, v);
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), v);
            } else {
                const std::size_t at = rng() % model.size();
                ASSERT_EQ(seq.erase(at), model[at]);
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            }
            if (step % 997 == 0) ExpectSame(seq, model);
        }
        ExpectSame(seq, model);
    }
    EXPECT_TRUE(model.empty());
    EXPECT_TRUE(seq.empty());
    EXPECT_EQ(seq.lower_bound(std::uint64_t{5}, less), 0u);
}

// The load's path: appends and swap-removes out of order, then one sort; afterwards inserts at
// both ends and in the middle still land where a vector puts them.
TEST(RowSequence, AppendsThenSortThenEditsAtTheEdges)
{
    using Seq = RowSequence<int>;
    std::mt19937 rng(7);
    Seq seq;
    std::vector<int> model;
    const int n = static_cast<int>(Seq::MaxBlock) * 5 + 3;
    for (int i = 0; i < n; ++i) {
        const int v = static_cast<int>(rng() % 100000);
        seq.push_back(v);
        model.push_back(v);
    }
    for (int i = 0; i < 200; ++i) { // the unsorted delete: the last slot takes the freed place
        const std::size_t at = rng() % model.size();
        if (at + 1 == model.size()) {
            seq.pop_back();
        } else {
            seq[at] = seq.pop_back();
        }
        model[at] = model.back();
        model.pop_back();
    }
    ExpectSame(seq, model);
    seq.sort([](auto first, auto last, auto cmp) { std::sort(first, last, cmp); }, std::less<int>());
    std::sort(model.begin(), model.end());
    ExpectSame(seq, model);
    for (int v : {-1, 200000, 50000, -2, 50000}) {
        const std::size_t at = seq.lower_bound(v, std::less<int>());
        seq.insert(at, v);
        model.insert(std::lower_bound(model.begin(), model.end(), v), v);
    }
    seq.insert(seq.size(), 300000);
    model.push_back(300000);
    ExpectSame(seq, model);
    EXPECT_EQ(seq.back(), 300000);
    seq.clear();
    EXPECT_EQ(seq.size(), 0u);
    seq.insert(0, 5);
    EXPECT_EQ(seq[0], 5);
}

// Slots that are pointers to items keeping their block's tag, as the table cache's rows do.
struct Item {
    int key;
    SlotHint hint{};
};
struct ItemTags {
    void Set(Item* item, SlotHint hint) const { item->hint = hint; }
};

// Through appends, swap-removes, a sort, then inserts that split blocks and erases that merge and
// empty them: every slot is found again from its hint at its index, and a search started at any
// slot gives the same place as a search over the whole sequence.
TEST(RowSequence, TagsFindEverySlotAndNearSearchesAgreeWithTheWholeSearch)
{
    using Seq = RowSequence<Item*, ItemTags>;
    std::mt19937 rng(99);
    std::vector<std::unique_ptr<Item>> items;
    auto make = [&](int key) {
        items.push_back(std::make_unique<Item>(Item{key}));
        return items.back().get();
    };
    auto less = [](const Item* a, const Item* b) { return a->key != b->key ? a->key < b->key : std::less<const Item*>()(a, b); };
    auto before = [](Item* const& s, const Item& k) { return s->key < k.key; };
    Seq seq;
    std::vector<Item*> model;
    auto check = [&](const char* stage) {
        ASSERT_EQ(seq.size(), model.size()) << stage;
        for (std::size_t i = 0; i < model.size(); ++i) {
            const auto w = seq.find(model[i], model[i]->hint);
            ASSERT_TRUE(w.has_value()) << stage << " index " << i;
            ASSERT_EQ(seq.index_of(*w), i) << stage;
            ASSERT_EQ(seq.at(*w), model[i]) << stage;
        }
    };
    const int n = static_cast<int>(Seq::MaxBlock) * 4 + 5;
    for (int i = 0; i < n; ++i) {
        model.push_back(make(static_cast<int>(rng() % 5000)));
        seq.push_back(model.back());
    }
    for (int i = 0; i < 300; ++i) {
        const std::size_t at = rng() % model.size();
        ASSERT_EQ(seq.swap_remove(at), model[at]);
        model[at] = model.back();
        model.pop_back();
    }
    check("appended");
    seq.sort([](auto first, auto last, auto cmp) { std::sort(first, last, cmp); }, less);
    std::sort(model.begin(), model.end(), less);
    check("sorted");
    for (int step = 0; step < 6 * n; ++step) {
        const bool grow = step < 3 * n ? rng() % 100 < 75 : rng() % 100 < 20;
        if (grow || model.empty()) {
            Item* item = make(static_cast<int>(rng() % 5000));
            const std::size_t at = static_cast<std::size_t>(
                std::lower_bound(model.begin(), model.end(), item, less) - model.begin());
            seq.insert(at, item);
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), item);
        } else {
            const std::size_t at = rng() % model.size();
            ASSERT_EQ(seq.erase(at), model[at]);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        }
        if (step % 1001 == 0) check("edited");
        if (model.empty()) continue;
        // A near search from a random slot for a key near it, far from it, or off either end.
        Item* from = model[rng() % model.size()];
        const int spread = step % 3 == 0 ? 6000 : 40;
        const Item key{from->key + static_cast<int>(rng() % (2 * spread + 1)) - spread};
        const auto w = seq.find(from, from->hint);
        ASSERT_TRUE(w.has_value());
        ASSERT_EQ(seq.lower_bound_near(*w, key, before), seq.lower_bound(key, before)) << "step " << step;
    }
    check("end");
    // A hint that names no block, or a block that does not hold the slot, finds nothing.
    Item stranger{1, {1u << 30, 0}};
    EXPECT_FALSE(seq.find(&stranger, stranger.hint).has_value());
    if (!model.empty()) stranger.hint = model.front()->hint;
    EXPECT_FALSE(seq.find(&stranger, stranger.hint).has_value());
}

// Moves of one slot, a few places (mostly inside its block, sometimes over a block's edge) or
// anywhere: the order is a vector's erase and insert, the moved slot is handed back and found from
// its hint at its new index, and every slot the moves shifted is still found.
TEST(RowSequence, MovesMatchEraseAndInsertAndKeepEverySlotFound)
{
    using Seq = RowSequence<Item*, ItemTags>;
    std::mt19937 rng(5);
    std::vector<std::unique_ptr<Item>> items;
    Seq seq;
    std::vector<Item*> model;
    const int n = static_cast<int>(Seq::MaxBlock) * 3 + 7;
    for (int i = 0; i < n; ++i) {
        items.push_back(std::make_unique<Item>(Item{i}));
        seq.push_back(items.back().get());
        model.push_back(items.back().get());
    }
    seq.sort([](auto first, auto last, auto cmp) { std::sort(first, last, cmp); },
             [](const Item* a, const Item* b) { return a->key < b->key; });
    for (int step = 0; step < 6000; ++step) {
        const std::size_t from = rng() % model.size();
        std::size_t to = rng() % model.size();
        if (step % 3 != 0) {
            const long near = static_cast<long>(from) + static_cast<long>(rng() % 9) - 4;
            to = static_cast<std::size_t>(std::clamp<long>(near, 0, static_cast<long>(model.size()) - 1));
        }
        Item* moving = model[from];
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(from));
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(to), moving);
        ASSERT_EQ(seq.move(from, to), moving) << "step " << step;
        const auto w = seq.find(moving, moving->hint);
        ASSERT_TRUE(w.has_value()) << "step " << step;
        ASSERT_EQ(seq.index_of(*w), to) << "step " << step;
        if (step % 500 == 0 || step == 5999) {
            ExpectSame(seq, model);
            for (std::size_t i = 0; i < model.size(); ++i) {
                const auto at = seq.find(model[i], model[i]->hint);
                ASSERT_TRUE(at.has_value()) << "step " << step << " index " << i;
                ASSERT_EQ(seq.index_of(*at), i);
            }
        }
    }
}

} // namespace
