// Events from the messaging side while the user-interface side reads: the notices are exactly the
// scripted ones and every read under the lock sees a consistent, ordered table. These cases are
// the ones to run under ThreadSanitizer.
#include "CacheTestSupport.h"
#include "RegistryCaches.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace cachetest;

namespace {

template <RowStorage Form>
void RunScriptedStream()
{
    FakeLink link;
    DSConnectionManager manager(&link);
    KeyCache<Form> cache(manager, true);
    cache.OpenDynamic();
    RecordingListener listener(cache);
    Feed feed(manager, cache);
    std::atomic<bool> done{false};

    std::thread messaging([&] {
        feed.Begin();
        for (std::uint32_t i = 0; i < 100; ++i) feed.Add(i + 1, Fields((i * 37) % 100 * 10, "r" + std::to_string(i)));
        feed.ReplEnd();
        feed.Sync();
        feed.Update(1, Fields(0, "renamed")); // same key
        feed.Update(2, Fields(5, "r1"));      // from index 37 to index 1
        feed.Add(200, Fields(995, "last"));
        feed.Delete(1, Fields(0, ""));
        feed.Update(999, Fields(1, "unknown"));
        feed.Update(200, Fields(0, "first")); // from the end to the front
        feed.ReplBegin();
        feed.Add(300, Fields(2, "reloaded"));
        feed.Delete(2, Fields(0, ""));
        feed.ReplEnd();
        done = true;
    });

    ASSERT_EQ(cache.WaitSynchronized(10000), 1);
    int reads = 0;
    while (!done || reads < 3) {
        DSLockGuard lock(manager, "paint");
        ++reads;
        if (!cache.IsReady()) continue;
        std::uint32_t previous = 0;
        for (std::int32_t i = 0; i < cache.GetRowCount(); ++i) {
            ASSERT_EQ(cache.SelectRow(i), 1);
            QString text;
            cache.GetCellText(0, text, nullptr);
            const std::uint32_t key = cache.RowAt(i).key;
            ASSERT_LE(previous, key) << "row " << i;
            previous = key;
            ASSERT_EQ(static_cast<std::uint32_t>(cache.GetCurrentId()), cache.GetRowId(i));
        }
        cache.FindPrefix("r3", 0);
    }
    messaging.join();
    EXPECT_EQ(listener.Take(), Notices({"reset", "update 0", "move 1 37", "insert 100", "delete 0", "insert 0",
                                        "move 0 100", "reset"}));
    DSLockGuard lock(manager);
    EXPECT_EQ(cache.GetRowCount(), 101);
    EXPECT_EQ(cache.GetRowId(0), 200u);
    EXPECT_EQ(cache.GetRowId(1), 999u);
    EXPECT_EQ(cache.GetRowId(2), 300u);
}

TEST(ThreadedTableCache, PointerFormStreamFromAnotherThread) { RunScriptedStream<RowStorage::Pointer>(); }
TEST(ThreadedTableCache, ValueFormStreamFromAnotherThread) { RunScriptedStream<RowStorage::Value>(); }

// Registry caches made on one thread while their rows arrive on another; deleting them while
// events still come is safe (no event reaches a cache being destroyed).
TEST(ThreadedTableCache, RegistryCachesLiveAndDieUnderAStream)
{
    FakeLink link;
    DSConnectionManager manager(&link);
    for (int round = 0; round < 20; ++round) {
        auto names = std::make_unique<ListSectionCache>(manager);
        auto depo = std::make_unique<DepoFilteredCache>(manager);
        const std::uint32_t namesId = names->GetConnectionId();
        const std::uint32_t depoId = depo->GetConnectionId();
        std::atomic<bool> stop{false};
        std::thread messaging([&] {
            // Events addressed by connection id: after a cache closes they find nothing.
            for (std::uint32_t i = 0; !stop; ++i) {
                for (std::uint32_t id : {namesId, depoId}) {
                    Bytes b = Bytes().u32(id).u32(i % 50 + 1);
                    b.c(id == namesId ? "list-" + std::string(1, static_cast<char>('A' + i % 5)) : "bl_depo")
                        .c(i % 3 ? "KIV" : "DEP")
                        .c(i % 7 ? "1" : "PCT");
                    const std::uint16_t type = i % 4 == 3 ? DSMsg::DeleteRow : i % 4 == 2 ? DSMsg::UpdateRow : DSMsg::AddRow;
                    manager.DispatchEvent(type, b.b.data(), static_cast<std::uint32_t>(b.b.size()));
                    if (i == 20) {
                        Bytes end = Bytes().u32(id);
                        manager.DispatchEvent(DSMsg::ReplEnd, end.b.data(), static_cast<std::uint32_t>(end.b.size()));
                    }
                }
            }
        });
        while (true) {
            DSLockGuard lock(manager, "paint");
            if (names->GetRowCount() > 0 && depo->IsReady()) break;
        }
        if (round % 2) names.reset();
        else depo.reset();
        stop = true;
        messaging.join();
    }
}

} // namespace
