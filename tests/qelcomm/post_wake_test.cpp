// Posts handed to the I/O thread as it falls asleep and as it comes back: none waits for a wake
// that never comes, none is lost or overtaken.
#include "TwoClients.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

using namespace qtest;

namespace {

using PostWakeTest = TwoClientsTest;

TEST_F(PostWakeTest, PostsInSmallBurstsEachArriveWithoutAnotherPostBehindThem)
{
    // Each burst is waited for before the next is posted: the I/O thread has gone to sleep, or is
    // about to, when the next comes (bursts of 1 to 7 catch it at different points of its round).
    // A burst left in the queue without a wake would never arrive, as nothing posts after it.
    struct Got {
        std::mutex mu;
        std::vector<std::uint32_t> numbers;
        std::vector<std::string> senders;
    } got;
    std::atomic<std::size_t> count{0};
    b.rec.handler = [&](CommServMsg* m, CommServMsg*) {
        std::uint32_t n = 0;
        if (m->type == 0x508 && CommServMsgParse(m, "4", &n)) {
            std::lock_guard lock(got.mu);
            got.numbers.push_back(n);
            got.senders.emplace_back(m->address);
            ++count;
        }
        return COMMSERV_RC_HANDLED;
    };
    std::uint32_t next = 0;
    for (int round = 0; round < 300; ++round) {
        const std::uint32_t burst = 1 + static_cast<std::uint32_t>(round % 7);
        for (std::uint32_t i = 0; i < burst; ++i) {
            Msg post("BRKA@TRADER", 0x508);
            CommServMsgCompose(post.get(), "4", next++);
            ASSERT_TRUE(a.session.PostMsg(post.get()));
        }
        ASSERT_TRUE(WaitUntil([&] { return count.load() == next; })) << "round " << round << ": " << count.load()
                                                                       << " of " << next;
    }
    std::lock_guard lock(got.mu);
    std::vector<std::uint32_t> expect(next);
    for (std::uint32_t i = 0; i < next; ++i) expect[i] = i;
    EXPECT_EQ(got.numbers, expect);
    EXPECT_EQ(got.senders, std::vector<std::string>(next, "ROOT@ADMIN"));
}

} // namespace
