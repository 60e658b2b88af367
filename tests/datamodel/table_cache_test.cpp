// The table cache template, in both storage forms, driven by scripted server events.
#include "CacheTestSupport.h"
#include "DSTableCache.h"
#include "DataPorts.h"
#include "DebugTrace.h"
#include "RowIdIndex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>

using namespace cachetest;

namespace {

template <class Form>
class TableCacheTest : public ::testing::Test {
public:
    static constexpr RowStorage kForm = Form::value;
    using Cache = KeyCache<kForm>;

    TableCacheTest() : manager(&link), cache(manager, true), feed(manager, cache), listener(cache)
    {
        cache.OpenDynamic();
    }

    // Loads rows (id, key) in the given order and ends the load.
    void Load(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& rows)
    {
        feed.Begin();
        for (auto [id, key] : rows) feed.Add(id, Fields(key, "n" + std::to_string(key)));
        feed.ReplEnd();
        listener.Take();
    }
    std::vector<std::uint32_t> Ids()
    {
        DSLockGuard lock(manager);
        std::vector<std::uint32_t> ids;
        for (std::int32_t i = 0; i < cache.GetRowCount(); ++i) ids.push_back(cache.GetRowId(i));
        return ids;
    }
    std::vector<std::uint32_t> Keys()
    {
        DSLockGuard lock(manager);
        std::vector<std::uint32_t> keys;
        for (std::int32_t i = 0; i < cache.GetRowCount(); ++i) keys.push_back(cache.RowAt(i).key);
        return keys;
    }
    std::int32_t Count()
    {
        DSLockGuard lock(manager);
        return cache.GetRowCount();
    }

    FakeLink link;
    DSConnectionManager manager;
    Cache cache;
    Feed feed;
    RecordingListener listener;
};

using Forms = ::testing::Types<std::integral_constant<RowStorage, RowStorage::Pointer>,
                               std::integral_constant<RowStorage, RowStorage::Value>>;
class FormNames {
public:
    template <class T>
    static std::string GetName(int) { return T::value == RowStorage::Pointer ? "Pointer" : "Value"; }
};
TYPED_TEST_SUITE(TableCacheTest, Forms, FormNames);

TYPED_TEST(TableCacheTest, InitialLoadIsSilentThenSortedWithOneReset)
{
    this->feed.Begin();
    for (auto [id, key] : std::vector<std::pair<int, int>>{{1, 30}, {2, 10}, {3, 20}, {4, 10}})
        this->feed.Add(id, Fields(key, "x"));
    EXPECT_TRUE(this->listener.Take().empty());
    EXPECT_FALSE(this->cache.IsReady());
    this->feed.ReplEnd();
    EXPECT_EQ(this->listener.Take(), Notices({"reset"}));
    EXPECT_TRUE(this->cache.IsReady());
    // Equal keys are ordered by row id.
    EXPECT_EQ(this->Ids(), (std::vector<std::uint32_t>{2, 4, 3, 1}));
}

TYPED_TEST(TableCacheTest, EmptyAndSingleRowLoadsStillSendOneReset)
{
    this->feed.Begin();
    this->feed.ReplEnd();
    EXPECT_EQ(this->listener.Take(), Notices({"reset"}));
    EXPECT_EQ(this->Count(), 0);
    EXPECT_EQ(this->cache.SelectRow(0), 0);
    this->feed.Begin(); // ready: the clear is announced
    this->feed.Add(7, Fields(1, "a"));
    this->feed.ReplEnd();
    EXPECT_EQ(this->listener.Take(), Notices({"reset", "reset"}));
    EXPECT_EQ(this->Ids(), (std::vector<std::uint32_t>{7}));
}

TYPED_TEST(TableCacheTest, SecondBeginClearsAndResetsOnlyWhenReady)
{
    this->feed.Begin();
    this->feed.Add(1, Fields(1, "a"));
    this->feed.Begin(); // not ready yet: cleared without a notice
    EXPECT_TRUE(this->listener.Take().empty());
    EXPECT_EQ(this->Count(), 0);
    this->feed.Add(2, Fields(2, "b"));
    this->feed.ReplEnd();
    EXPECT_EQ(this->listener.Take(), Notices({"reset"}));
    EXPECT_EQ(this->Ids(), (std::vector<std::uint32_t>{2}));
}

// One case per line: the update of row `id` to `key` and the notice it gives, starting from rows
// with keys 10..70 and ids 1..7 (index = id - 1).
TYPED_TEST(TableCacheTest, UpdateNotices)
{
    struct Case {
        std::uint32_t id, key;
        std::string notice;
        std::vector<std::uint32_t> ids;
    } cases[] = {
        {3, 30, "update 2", {1, 2, 3, 4, 5, 6, 7}},      // same key: in place
        {6, 25, "move 2 5", {1, 2, 6, 3, 4, 5, 7}},      // from index 5 to before index 2
        {3, 65, "move 2 5", {1, 2, 4, 5, 6, 3, 7}},      // from index 2 to before index 6
        {3, 35, "move 2 2", {1, 2, 3, 4, 5, 6, 7}},      // lands right after its old place
        {99, 45, "insert 4", {1, 2, 3, 4, 99, 5, 6, 7}}, // unknown id: inserted
        {1, 80, "move 0 6", {2, 3, 4, 5, 6, 7, 1}},      // first to last
        {7, 5, "move 0 6", {7, 1, 2, 3, 4, 5, 6}},       // last to first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice);
        this->Load({{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}, {6, 60}, {7, 70}});
        this->feed.Update(c.id, Fields(c.key, "u"));
        EXPECT_EQ(this->listener.Take(), Notices({c.notice}));
        EXPECT_EQ(this->Ids(), c.ids);
    }
}

TYPED_TEST(TableCacheTest, InsertAndDeleteNotices)
{
    this->Load({{1, 10}, {2, 20}, {3, 30}});
    this->feed.Add(4, Fields(20, "eq")); // equal key, larger id: after row 2
    this->feed.Add(0, Fields(20, "eq")); // equal key, smaller id: before row 2
    this->feed.Delete(42);               // unknown: ignored
    this->feed.Delete(1);
    EXPECT_EQ(this->listener.Take(), Notices({"insert 2", "insert 1", "delete 0"}));
    EXPECT_EQ(this->Ids(), (std::vector<std::uint32_t>{0, 2, 4, 3}));
}

TYPED_TEST(TableCacheTest, PrefixSearchWrapsAround)
{
    this->feed.Begin();
    const char* names[] = {"aa", "ab", "abc", "ac"};
    for (std::uint32_t i = 0; i < 4; ++i) this->feed.Add(i + 1, Fields(i, names[i]));
    this->feed.ReplEnd();
    EXPECT_EQ(this->cache.FindPrefix("ab", 2), 2);
    EXPECT_EQ(this->cache.FindPrefix("ab", 3), 1);
    EXPECT_EQ(this->cache.FindPrefix("ab", 4), 1);
    EXPECT_EQ(this->cache.FindPrefix("ab", 5), -1);
    EXPECT_EQ(this->cache.FindPrefix("AB", 0), 1); // case-insensitive
    EXPECT_EQ(this->cache.FindExact("AB", 0), -1); // case-sensitive
    EXPECT_EQ(this->cache.FindExact("abc", 3), 2);
    EXPECT_EQ(this->cache.FindPrefix("zz", 0), -1);
}

TYPED_TEST(TableCacheTest, SelectionAndCellTexts)
{
    this->Load({{1, 10}, {2, 200}});
    QString text = "untouched";
    EXPECT_EQ(this->cache.SelectRow(-1), 0);
    EXPECT_EQ(this->cache.SelectRow(2), 0);
    ASSERT_EQ(this->cache.SelectRow(1), 1);
    EXPECT_EQ(this->cache.GetCurrentId(), 2);
    this->cache.GetCellText(0, text, nullptr);
    EXPECT_EQ(text, "n200");
    EXPECT_EQ(this->cache.IsCellEmphasized(1), 1);
    EXPECT_EQ(this->cache.GetRowId(5), 0u);
    EXPECT_EQ(this->cache.IndexOfId(1), 0);
    EXPECT_EQ(this->cache.IndexOfId(9), -1);
    KeyRow key(0, 200, {});
    EXPECT_EQ(this->cache.FindByKey(key), 1);
    EXPECT_EQ(key.id, 2u);
    KeyRow missing(0, 15, {});
    EXPECT_EQ(this->cache.FindByKey(missing), 0);
}

// Changes that arrive between REPLBEGIN and REPLEND (rows partly unsorted) find their rows by id:
// nothing is lost or kept twice, and the end of the load restores the order.
TYPED_TEST(TableCacheTest, ChangesDuringReloadKeepEveryRowOnce)
{
    this->Load({{1, 10}, {2, 20}, {3, 30}, {4, 40}});
    this->feed.ReplBegin();
    this->feed.Add(5, Fields(5, "new"));   // appended at the end, unsorted
    this->feed.Update(5, Fields(50, "x")); // found by id, not by a search of the unsorted rows
    this->feed.Update(2, Fields(45, "y"));
    this->feed.Delete(3);
    this->feed.Update(6, Fields(1, "z"));  // unknown: added
    this->feed.Delete(5);
    EXPECT_TRUE(this->listener.Take().empty());
    this->feed.ReplEnd();
    EXPECT_EQ(this->listener.Take(), Notices({"reset"}));
    EXPECT_EQ(this->Ids(), (std::vector<std::uint32_t>{6, 1, 4, 2}));
    EXPECT_EQ(this->Keys(), (std::vector<std::uint32_t>{1, 10, 40, 45}));
}

// Loads of several runs' worth of rows (the pointer form sorts them in runs as they come, see
// SortedRuns.h) with what may come during a load: rows changed keeping their keys, keys changed,
// rows deleted, a second ADD of an id (pointer form: the row held changes), a reload over rows
// already held, a load that announces its size. The end gives one reset and the order of the key
// then the id; later changes find their rows.
TYPED_TEST(TableCacheTest, LargeLoadsEndInOrderWhateverCameMeanwhile)
{
    enum Meanwhile { Nothing, SameKeys, NewKeys, Deletes, SecondAdds, OverHeldRows, Announced };
    const std::uint32_t n = 3 * 8192 + 100;
    for (Meanwhile what : {Nothing, SameKeys, NewKeys, Deletes, SecondAdds, OverHeldRows, Announced}) {
        if (what == SecondAdds && TestFixture::kForm == RowStorage::Value) continue; // keeps both
        SCOPED_TRACE(what);
        std::mt19937 rng(static_cast<unsigned>(what) + 1);
        std::map<std::uint32_t, std::uint32_t> model; // id -> key
        std::map<std::uint32_t, std::string> renamed;
        if (what == OverHeldRows) {
            std::vector<std::pair<std::uint32_t, std::uint32_t>> held;
            for (std::uint32_t id = n + 1; id <= n + 1000; ++id) held.emplace_back(id, static_cast<std::uint32_t>(rng() % 1000));
            this->Load(held);
            for (auto [id, key] : held) model[id] = key;
            this->feed.ReplBegin();
        } else {
            this->feed.Begin(what == Announced ? n : 0);
        }
        this->listener.Take();
        for (std::uint32_t id = 1; id <= n; ++id) {
            const auto key = static_cast<std::uint32_t>(rng() % 1000);
            this->feed.Add(id, Fields(key, "a"));
            model[id] = key;
            if (id % 97 != 0) continue;
            const auto target = static_cast<std::uint32_t>(rng() % id + 1);
            const auto other = static_cast<std::uint32_t>(rng() % 1000);
            switch (what) {
            case SameKeys:
                this->feed.Update(target, Fields(model[target], "s" + std::to_string(target)));
                renamed[target] = "s" + std::to_string(target);
                break;
            case NewKeys:
                this->feed.Update(target, Fields(other, "k"));
                model[target] = other;
                break;
            case Deletes:
                this->feed.Delete(target);
                model.erase(target);
                break;
            case SecondAdds:
                this->feed.Add(target, Fields(other, "d"));
                model[target] = other;
                break;
            default:
                break;
            }
        }
        EXPECT_TRUE(this->listener.Take().empty());
        this->feed.ReplEnd();
        EXPECT_EQ(this->listener.Take(), Notices({"reset"}));
        auto expectIds = [&] {
            std::vector<std::pair<std::uint32_t, std::uint32_t>> order;
            for (auto [id, key] : model) order.emplace_back(key, id);
            std::sort(order.begin(), order.end());
            std::vector<std::uint32_t> ids;
            for (auto [key, id] : order) ids.push_back(id);
            return ids;
        };
        ASSERT_EQ(this->Ids(), expectIds());
        {
            DSLockGuard lock(this->manager);
            for (const auto& [id, name] : renamed) {
                const std::int32_t at = this->cache.IndexOfId(id);
                ASSERT_GE(at, 0) << id;
                EXPECT_EQ(this->cache.RowAt(at).name, QString::fromStdString(name)) << id;
            }
        }
        // After the load: changes found by id, moved and removed, the order kept.
        for (int step = 0; step < 300; ++step) {
            const auto id = static_cast<std::uint32_t>(rng() % n + 1);
            if (step % 5 == 0) {
                this->feed.Delete(id);
                model.erase(id);
            } else {
                const auto key = static_cast<std::uint32_t>(rng() % 1000);
                this->feed.Update(id, Fields(key, "u"));
                model[id] = key;
            }
        }
        ASSERT_EQ(this->Ids(), expectIds());
    }
}

// A cache closed or destroyed while a large load comes (its runs' helper at work): no row is read
// after, and a cache closed half way loads afresh once opened again.
TEST(ThreadedTableCache, ClosedOrDestroyedHalfWayThroughALargeLoad)
{
    FakeLink link;
    DSConnectionManager manager(&link);
    auto cache = std::make_unique<KeyCache<RowStorage::Pointer>>(manager, false);
    cache->OpenDynamic();
    auto feedHalf = [&](std::uint32_t rows) {
        Feed feed(manager, *cache);
        feed.Begin(2 * rows);
        for (std::uint32_t id = 1; id <= rows; ++id) feed.Add(id, Fields(rows - id, "h"));
    };
    feedHalf(5 * 8192);
    cache->Close();
    cache->OpenDynamic();
    {
        Feed feed(manager, *cache);
        feed.Begin();
        for (std::uint32_t id = 1; id <= 20000; ++id) feed.Add(id, Fields(id % 7, "x"));
        feed.ReplEnd();
    }
    {
        DSLockGuard lock(manager);
        ASSERT_EQ(cache->GetRowCount(), 20000);
        for (std::int32_t i = 1; i < cache->GetRowCount(); ++i) {
            const KeyRow& a = cache->RowAt(i - 1);
            const KeyRow& b = cache->RowAt(i);
            ASSERT_TRUE(a.key < b.key || (a.key == b.key && a.id < b.id)) << i;
        }
    }
    feedHalf(5 * 8192);
    cache.reset();
}

TYPED_TEST(TableCacheTest, RowThatDoesNotReadIsDropped)
{
    this->Load({{1, 10}});
    this->feed.Add(2, Bytes().u32(5)); // the name is missing
    this->feed.Update(1, Bytes().u8(1));
    EXPECT_TRUE(this->listener.Take().empty());
    EXPECT_EQ(this->Keys(), (std::vector<std::uint32_t>{10}));
}

TYPED_TEST(TableCacheTest, WaitsFollowSynchronizedAndReplEnd)
{
    EXPECT_EQ(this->cache.WaitSynchronized(0), 0);
    EXPECT_EQ(this->cache.WaitReplEnd(0), 0);
    this->feed.Begin();
    this->feed.ReplEnd();
    EXPECT_EQ(this->cache.WaitReplEnd(0), 1);
    EXPECT_EQ(this->cache.WaitSynchronized(0), 0);
    this->feed.Sync();
    EXPECT_EQ(this->cache.WaitSynchronized(0), 1);
    EXPECT_EQ(this->cache.WaitSynchronized(0), 1); // answers at once from then on
    this->cache.OpenDynamic();                     // until it is opened again
    EXPECT_EQ(this->cache.WaitSynchronized(0), 0);
    EXPECT_EQ(this->cache.WaitReplEnd(0), 0);

    // A waiting caller wakes as soon as the event comes from the messaging side.
    std::thread server([&] { this->feed.Sync(); });
    EXPECT_EQ(this->cache.WaitSynchronized(10000), 1);
    server.join();
}

TYPED_TEST(TableCacheTest, WaitWithoutSemaphoresThrows)
{
    typename TestFixture::Cache plain(this->manager, false);
    try {
        plain.WaitSynchronized(0);
        FAIL() << "no exception";
    } catch (const XHandle& e) {
        EXPECT_EQ(e.GetCode(), 5u);
        EXPECT_EQ(e.GetLine(), 16u);
    }
    EXPECT_THROW(plain.WaitReplEnd(0), XHandle);
}

TYPED_TEST(TableCacheTest, ServerErrorGoesToTheSinkAndKeepsRows)
{
    RecordingErrorSink sink;
    SetDataServerErrorSink(&sink);
    this->Load({{1, 10}});
    this->feed.Error("no such range");
    SetDataServerErrorSink(nullptr);
    ASSERT_EQ(sink.Texts().size(), 1u);
    EXPECT_EQ(sink.Texts()[0], u"Data Server Error:\n\nno such range");
    EXPECT_EQ(this->Keys(), (std::vector<std::uint32_t>{10}));
    EXPECT_TRUE(this->cache.IsReady());
}

TYPED_TEST(TableCacheTest, OpenSendsTheTextsAndTraces)
{
    std::vector<std::u16string> traces;
    SetDebugTraceSink([&](std::u16string_view line) { traces.emplace_back(line); });
    this->cache.OpenStatic();
    SetDebugTraceSink({});
    const OpenRequest r = this->link.Opens().back();
    EXPECT_EQ(r.address, ".ds");
    EXPECT_EQ(r.kind, 2);
    EXPECT_EQ(r.table, "Test");
    EXPECT_EQ(r.fields, "key,name");
    EXPECT_EQ(r.keys, "key");
    EXPECT_EQ(r.lower, "");
    EXPECT_EQ(r.upper, "");
    EXPECT_EQ(r.flags, 0u);
    ASSERT_FALSE(traces.empty());
    EXPECT_EQ(traces[0], u"Table Test - Open Static.\n");
}

TYPED_TEST(TableCacheTest, ReopenAllOpensEveryOpenCacheAgain)
{
    const std::size_t before = this->link.Opens().size();
    TableRegistry::Instance().ReopenAll();
    ASSERT_EQ(this->link.Opens().size(), before + 1);
    EXPECT_EQ(this->link.Opens().back().kind, 1);
    this->cache.Close();
    TableRegistry::Instance().ReopenAll(); // a closed cache stays closed
    EXPECT_EQ(this->link.Opens().size(), before + 1);
}

// The current row never refers to a row that is gone (pointer form); the value form keeps its copy.
TYPED_TEST(TableCacheTest, CurrentRowAfterDeleteAndBegin)
{
    this->Load({{1, 10}, {2, 20}});
    ASSERT_EQ(this->cache.SelectRow(1), 1);
    this->feed.Delete(2);
    QString text = "kept";
    this->cache.GetCellText(0, text, nullptr);
    if (TestFixture::kForm == RowStorage::Pointer) {
        EXPECT_EQ(this->cache.GetCurrentId(), -1);
        EXPECT_EQ(text, "kept");
    } else {
        EXPECT_EQ(this->cache.GetCurrentId(), 2);
        EXPECT_EQ(text, "n20");
    }
    ASSERT_EQ(this->cache.SelectRow(0), 1);
    this->feed.Begin();
    EXPECT_EQ(this->cache.GetCurrentId(), TestFixture::kForm == RowStorage::Pointer ? -1 : 1);
}

// Random streams against a model. A mirror list that follows only the notices must equal the
// cache after every checked event, and the cache must hold exactly the model's rows in order.
template <class Fixture>
void RunRandomStream(Fixture* self, std::uint32_t idCount, std::uint32_t keyCount, int steps, int checkEvery)
{
    struct Mirror {
        Fixture* t;
        std::vector<std::uint32_t> ids;
        bool broken = false;
    } mirror{self, {}, false};
    static const TableListener kMirror = {
        [](void* c) {
            auto* m = static_cast<Mirror*>(c);
            m->ids.clear();
            for (std::int32_t i = 0; i < m->t->cache.GetRowCount(); ++i) m->ids.push_back(m->t->cache.GetRowId(i));
        },
        [](void* c, std::int32_t f, std::int32_t l) {
            auto* m = static_cast<Mirror*>(c);
            if (f > l) m->broken = true;
            for (std::int32_t i = f; i <= l; ++i) m->ids[i] = m->t->cache.GetRowId(i);
        },
        [](void* c, std::int32_t i) {
            auto* m = static_cast<Mirror*>(c);
            m->ids.insert(m->ids.begin() + i, m->t->cache.GetRowId(i));
        },
        [](void* c, std::int32_t i) {
            auto* m = static_cast<Mirror*>(c);
            m->ids.erase(m->ids.begin() + i);
        },
        [](void* c, std::int32_t i) {
            auto* m = static_cast<Mirror*>(c);
            if (m->ids[i] != m->t->cache.GetRowId(i)) m->broken = true;
        },
    };
    self->cache.AddListener(&kMirror, &mirror);

    std::mt19937 rng(1234);
    std::map<std::uint32_t, std::uint32_t> model; // id -> key
    auto check = [&] {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> expect;
        for (auto [id, key] : model) expect.emplace_back(key, id);
        std::sort(expect.begin(), expect.end());
        std::vector<std::uint32_t> ids;
        for (auto& e : expect) ids.push_back(e.second);
        ASSERT_EQ(self->Ids(), ids);
        if (self->cache.IsReady()) {
            ASSERT_EQ(mirror.ids, ids);
            ASSERT_FALSE(mirror.broken);
        }
    };
    self->feed.Begin();
    self->feed.ReplEnd();
    for (int step = 0; step < steps; ++step) {
        const int op = static_cast<int>(rng() % 100);
        const std::uint32_t id = rng() % idCount + 1;
        const std::uint32_t key = rng() % keyCount;
        if (op < 2) {
            self->feed.ReplBegin();
        } else if (op < 5) {
            self->feed.ReplEnd();
        } else if (op < 6) {
            self->feed.Begin();
            model.clear();
        } else if (op < 40) {
            self->feed.Update(id, Fields(key, "u"));
            model[id] = key;
        } else if (op < 70) {
            if (!model.count(id)) {
                self->feed.Add(id, Fields(key, "a"));
                model[id] = key;
            }
        } else {
            self->feed.Delete(id, Fields(0, "d"));
            model.erase(id);
        }
        if (self->cache.IsReady() && step % checkEvery == 0) check();
        if (::testing::Test::HasFatalFailure()) return;
    }
    self->feed.ReplEnd();
    check();
    self->cache.RemoveListener(&mirror);
}

TYPED_TEST(TableCacheTest, RandomStreamMatchesModelAndNotices)
{
    RunRandomStream(this, 60, 40, 4000, 1);
}

// Thousands of rows: the rows' blocks split, merge and empty while the notices stay exact.
TYPED_TEST(TableCacheTest, LargeRandomStreamMatchesModelAndNotices)
{
    RunRandomStream(this, 6000, 3000, 40000, 500);
}

TEST(RowFreeList, AllocatesThirtyTwoRowsAtATimeAndReusesThem)
{
    struct Big {
        char bytes[40];
        std::uint32_t id;
    };
    auto& pool = RowFreeList<Big>::Instance();
    std::vector<Big*> rows;
    for (int i = 0; i < 33; ++i) rows.push_back(pool.New());
    EXPECT_EQ(pool.BlockCount(), 2u);
    EXPECT_EQ(pool.FreeCount(), 31u);
    for (Big* b : rows) pool.Delete(b);
    for (int i = 0; i < 64; ++i) rows[i % 33] = pool.New(), pool.Delete(rows[i % 33]);
    EXPECT_EQ(pool.BlockCount(), 2u);
    EXPECT_EQ(pool.FreeCount(), 64u);
}

// Rows freed together in scattered order: once every row is back and they were a large share,
// the pool hands out its rows in memory order again; a few rows freed alone change nothing.
TEST(RowFreeList, RowsFreedTogetherComeBackInMemoryOrder)
{
    struct Wide {
        char bytes[60];
        std::uint32_t id;
    };
    static_assert(sizeof(Wide) == 64); // as large as its slot
    auto& pool = RowFreeList<Wide>::Instance();
    std::vector<Wide*> rows;
    for (int i = 0; i < 1000; ++i) rows.push_back(pool.New());
    std::shuffle(rows.begin(), rows.end(), std::mt19937(5));
    auto freeAll = [&](std::size_t from) {
        pool.DeleteEach([&](auto&& visit) {
            for (std::size_t i = from; i < rows.size(); ++i) visit(rows[i]);
        });
        rows.resize(from);
    };
    freeAll(10); // 10 rows still held: the list stays as it was freed
    EXPECT_FALSE(pool.FreeListInOrder());
    freeAll(0);
    EXPECT_TRUE(pool.FreeListInOrder());
    const std::size_t blocks = pool.BlockCount();
    const std::size_t free = pool.FreeCount();

    // Taken again: one after the other in memory, from the first block's first row on.
    Wide* first = pool.New();
    Wide* second = pool.New();
    EXPECT_EQ(reinterpret_cast<char*>(second) - reinterpret_cast<char*>(first), static_cast<std::ptrdiff_t>(sizeof(Wide)));
    pool.Delete(second);
    pool.Delete(first);
    EXPECT_EQ(pool.BlockCount(), blocks);
    EXPECT_EQ(pool.FreeCount(), free);
}

// A large load's blocks made on another thread while rows are taken a batch at a time: every row
// goes out once, the rows of a block one after the other; a prepare stops when told, and once
// every row is back the list runs through the blocks in order again.
TEST(RowFreeList, BlocksPreparedByAnotherThreadGoOutWholeAndInOrder)
{
    struct Cell {
        char bytes[60];
        std::uint32_t id;
    };
    static_assert(sizeof(Cell) == 64); // as large as its slot: neighbours are a Cell apart
    auto& pool = RowFreeList<Cell>::Instance();
    std::vector<Cell*> taken;
    auto take = [&](std::size_t n) {
        void* memory[64];
        while (n > 0) {
            const std::size_t want = std::min<std::size_t>(n, 64);
            const std::size_t got = pool.AllocSome(memory, want);
            ASSERT_GE(got, 1u);
            ASSERT_LE(got, want);
            for (std::size_t i = 0; i < got; ++i) taken.push_back(::new (memory[i]) Cell{{}, static_cast<std::uint32_t>(taken.size())});
            n -= got;
        }
    };
    take(10); // a block of the list's own, most of it still free
    const std::size_t blocksBefore = pool.BlockCount();

    // Told to stop after two blocks.
    int asked = 0;
    pool.Prepare(pool.HeldCount() + 100000, [&] { return ++asked <= 2; });
    EXPECT_EQ(pool.BlockCount(), blocksBefore + 2);

    // The rest of a load prepared while it is taken.
    constexpr std::size_t kLoad = 20000;
    const std::size_t needed = pool.HeldCount() + kLoad;
    std::thread helper([&] { pool.Prepare(needed, [] { return true; }); });
    take(kLoad);
    helper.join();
    std::set<Cell*> distinct(taken.begin(), taken.end());
    EXPECT_EQ(distinct.size(), taken.size());
    // Rows taken one after the other lie side by side but where a block ends.
    std::size_t breaks = 0;
    for (std::size_t i = 1; i < taken.size(); ++i) breaks += taken[i] != taken[i - 1] + 1;
    EXPECT_LT(breaks, pool.BlockCount());
    EXPECT_LE(pool.HeldCount(), needed + needed / 2); // a block or two of room left over at most

    pool.DeleteEach([&](auto&& visit) {
        for (Cell* c : taken) visit(c);
    });
    EXPECT_EQ(pool.FreeCount(), pool.HeldCount());
    EXPECT_TRUE(pool.FreeListInOrder());
}

// Rows given back unused go out again in the order they were taken.
TEST(RowFreeList, RowsGivenBackUnusedGoOutAgainInTheirOrder)
{
    struct Mark {
        std::uint64_t value;
    };
    auto& pool = RowFreeList<Mark>::Instance();
    void* first[8];
    ASSERT_EQ(pool.AllocSome(first, 8), 8u);
    pool.FreeSome(first + 3, 5);
    void* again[5];
    ASSERT_EQ(pool.AllocSome(again, 5), 5u);
    EXPECT_TRUE(std::equal(again, again + 5, first + 3));
    pool.FreeSome(first, 3);
    pool.FreeSome(again, 5);
}

} // namespace

namespace {

TEST(SortRows, LargeInputsSortedInPiecesEndWholeAndOrdered)
{
    for (std::size_t n : {std::size_t{10}, std::size_t{70000}, std::size_t{300001}}) {
        std::mt19937 rng(static_cast<unsigned>(n));
        std::vector<std::pair<int, int>> v(n);
        for (std::size_t i = 0; i < n; ++i) v[i] = {static_cast<int>(rng() % 1000), static_cast<int>(i)};
        auto expect = v;
        std::sort(expect.begin(), expect.end());
        vorna::detail::SortRows(v.begin(), v.end(), [](const auto& a, const auto& b) { return a < b; });
        EXPECT_EQ(v, expect) << n;
    }
}

// Rows held by pointer go through buckets; many equal keys crowd one bucket, and every row is
// still there once, in order.
TEST(SortRows, LargePointerInputsSortedThroughBucketsKeepEveryRow)
{
    for (std::size_t n : {std::size_t{65536}, std::size_t{300001}}) {
        for (int spread : {1000000, 3}) {
            std::mt19937 rng(static_cast<unsigned>(n + static_cast<std::size_t>(spread)));
            std::vector<int> keys(n);
            for (int& k : keys) k = static_cast<int>(rng() % static_cast<unsigned>(spread));
            std::vector<const int*> rows;
            for (const int& k : keys) rows.push_back(&k);
            vorna::detail::SortRows(rows.begin(), rows.end(), [](const int* a, const int* b) { return *a < *b; });
            EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](const int* a, const int* b) { return *a < *b; }))
                << n << " " << spread;
            std::sort(rows.begin(), rows.end());
            EXPECT_EQ(std::adjacent_find(rows.begin(), rows.end()), rows.end()) << n << " " << spread;
            EXPECT_EQ(rows.front(), keys.data());
            EXPECT_EQ(rows.back(), keys.data() + n - 1);
        }
    }
}

// A sort that tells where its rows end up writes their hints as it goes, in buckets sorted on
// several threads for large loads: afterwards every row is found from its hint at its index. Small
// and bucketed loads, spread keys and keys that crowd one bucket.
TEST(SortRows, HintsWrittenWhileSortingFindEveryRowAtItsPlace)
{
    struct Item {
        int key;
        SlotHint hint{};
    };
    struct ItemTags {
        void Set(Item* item, SlotHint hint) const { item->hint = hint; }
    };
    using Seq = RowSequence<Item*, ItemTags>;
    auto less = [](const Item* a, const Item* b) { return a->key != b->key ? a->key < b->key : std::less<const Item*>()(a, b); };
    for (std::size_t n : {std::size_t{5000}, std::size_t{200001}}) {
        for (int spread : {1000000, 3}) {
            std::mt19937 rng(static_cast<unsigned>(n) + static_cast<unsigned>(spread));
            std::vector<Item> items(n);
            Seq seq;
            for (Item& item : items) {
                item.key = static_cast<int>(rng() % static_cast<unsigned>(spread));
                seq.push_back(&item);
            }
            for (Item& item : items) item.hint = {~0u, 0}; // no block has this tag: a hint left unwritten is not found
            seq.sort([](auto first, auto last, auto cmp, auto placed) { vorna::detail::SortRows(first, last, cmp, placed); },
                     less);
            std::vector<Item*> expect;
            for (Item& item : items) expect.push_back(&item);
            std::sort(expect.begin(), expect.end(), less);
            ASSERT_EQ(seq.size(), n);
            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_EQ(seq[i], expect[i]) << n << " " << spread << " index " << i;
                const auto w = seq.find(expect[i], expect[i]->hint);
                ASSERT_TRUE(w.has_value()) << n << " " << spread << " index " << i;
                ASSERT_EQ(seq.index_of(*w), i) << n << " " << spread;
            }
        }
    }
}

} // namespace

namespace {

// The id index against a plain map: ids in sequence, in strides that share one home run, and far
// apart, through growth and deletes that shift entries back; every hint but the empty entries' mark
// is kept as given.
TEST(RowIdIndex, FollowsAMapThroughSetsAndErasesInEveryStride)
{
    using Index = RowIdIndex<int>;
    for (std::uint32_t stride : {1u, 8u, 1024u, 2654435761u}) {
        Index index;
        std::unordered_map<std::uint32_t, std::uint32_t> model;
        std::mt19937 rng(stride);
        for (int step = 0; step < 20000; ++step) {
            const std::uint32_t id = static_cast<std::uint32_t>(rng() % 4000) * stride + 1;
            const std::uint32_t hint = step % 97 == 0 ? Index::Vacant : static_cast<std::uint32_t>(rng());
            if (rng() % 3 == 0) {
                index.Erase(id);
                model.erase(id);
            } else if (step % 2) {
                index.Set(id, hint);
                model[id] = hint == Index::Vacant ? Index::NoHint : hint;
            } else {
                const auto [e, entered] = index.TryInsert(id);
                EXPECT_EQ(entered, !model.count(id)) << stride << " " << id;
                if (entered) model[id] = Index::NoHint;
                EXPECT_EQ(e->hint, model[id]) << stride << " " << id;
            }
        }
        ASSERT_EQ(index.Size(), model.size()) << stride;
        for (std::uint32_t k = 0; k < 4000; ++k) {
            const std::uint32_t id = k * stride + 1;
            const auto it = model.find(id);
            const Index::Entry* e = index.FindEntry(id);
            ASSERT_EQ(e != nullptr, it != model.end()) << stride << " " << id;
            if (e) {
                EXPECT_EQ(e->hint, it->second) << stride << " " << id;
            }
        }
    }
}

} // namespace

namespace {

// A row keyed by a text alone (bytes compared as strcmp does, ties by row id).
class TextRow : public RowRecord {
public:
    TextRow() = default;
    explicit TextRow(RowReader& r) : id(r.GetRowId())
    {
        const char* n = r.GetNextString();
        std::strncpy(name, n ? n : "", sizeof name - 1);
    }
    std::uint32_t id = 0;
    char name[24] = {};
};

// The same cache with or without a key prefix (the text's first bytes).
class TextCache final : public DSTableCache<TextRow, RowStorage::Pointer> {
public:
    TextCache(DSConnectionManager& m, bool prefix) : DSTableCache(false, m)
    {
        if (prefix) SetKeyPrefix([](const TextRow& r) { return TextPrefix(r.name); });
        OpenDynamic();
    }
    ~TextCache() override { Close(); }
    static vorna::detail::KeyPrefixBits Prefix(const char* text) { return TextPrefix(text); }

protected:
    const char* GetTableName() const override { return "Texts"; }
    const char* GetFieldList() const override { return "name"; }
    const char* GetKeyList() const override { return "name"; }
    int CompareKeys(const TextRow& a, const TextRow& b) const override { return std::strcmp(a.name, b.name); }
};

// Names whose prefixes are equal, differ only in their last byte, are empty or short, or whose
// bytes are above 0x7f (strcmp compares them unsigned); names longer than 8 and 16 bytes.
const std::vector<std::string> kPrefixNames = {
    "", "A", "AB", "ABCDEFG", "ABCDEFGH", "ABCDEFGI", "ABCDEFGG", "ABCDEFGH0", "ABCDEFGHA", "ABCDEFGHIJKLMNOP",
    "ABCDEFGHIJKLMNOQ", "ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOPR", "ABCDEFGHIJKLMNO\xff\x01", "ABCDEFG\x7f", "ABCDEFG\x80",
    "ABCDEFG\xff", "\x01", "\xff", "\xff\xff\xff\xff\xff\xff\xff\xff\xff", "ISSUE000", "ISSUE001", "ISSUE1", "Z",
};

int Sign(int v) { return (v > 0) - (v < 0); }

} // namespace

// The prefix agrees with strcmp for every pair of the names: a smaller prefix is a smaller name,
// equal names have equal prefixes, and only names that share their first 16 bytes share a prefix.
TEST(KeyPrefix, TextPrefixAgreesWithTheTextOrder)
{
    for (const std::string& a : kPrefixNames) {
        for (const std::string& b : kPrefixNames) {
            SCOPED_TRACE(a + " / " + b);
            const vorna::detail::KeyPrefixBits pa = TextCache::Prefix(a.c_str());
            const vorna::detail::KeyPrefixBits pb = TextCache::Prefix(b.c_str());
            const int order = Sign(std::strcmp(a.c_str(), b.c_str()));
            if (pa != pb) {
                EXPECT_EQ(pa < pb ? -1 : 1, order);
            }
            EXPECT_EQ(pa == pb, a.substr(0, 16) == b.substr(0, 16));
        }
    }
}

// Loads of several runs' worth of rows, announced or not, with names from the table (and the same
// names with a further byte): a cache with a key prefix ends in exactly the order of one without,
// which is the names' strcmp order, then the row ids.
TEST(ThreadedTableCache, AKeyPrefixLeavesTheLoadsOrderAsItWas)
{
    FakeLink link;
    DSConnectionManager manager(&link);
    TextCache plain(manager, false);
    TextCache prefixed(manager, true);
    const std::uint32_t n = 5 * 8192 + 17;
    for (std::uint32_t announced : {0u, n}) {
        SCOPED_TRACE(announced);
        std::mt19937 rng(announced + 3);
        std::vector<std::pair<std::string, std::uint32_t>> model;
        Feed plainFeed(manager, plain);
        Feed prefixedFeed(manager, prefixed);
        plainFeed.Begin(announced);
        prefixedFeed.Begin(announced);
        for (std::uint32_t id = 1; id <= n; ++id) {
            std::string name = kPrefixNames[rng() % kPrefixNames.size()];
            if (rng() % 2) name += static_cast<char>('0' + rng() % 3);
            model.emplace_back(name, id);
            plainFeed.Add(id, Bytes().c(name));
            prefixedFeed.Add(id, Bytes().c(name));
        }
        plainFeed.ReplEnd();
        prefixedFeed.ReplEnd();
        std::sort(model.begin(), model.end(), [](const auto& a, const auto& b) {
            const int c = std::strcmp(a.first.c_str(), b.first.c_str());
            return c != 0 ? c < 0 : a.second < b.second;
        });
        std::vector<std::uint32_t> expect;
        for (const auto& [name, id] : model) expect.push_back(id);
        const std::vector<std::uint32_t> withPrefix = FakeLinkTest::Ids(prefixed);
        EXPECT_EQ(FakeLinkTest::Ids(plain), expect);
        EXPECT_EQ(withPrefix, expect);
    }
}
