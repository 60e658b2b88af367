// A receiver taking a run of messages reads them on its library's thread, the I/O thread letting
// go of the socket: nothing is lost or overtaken there, requests in the run are answered in their
// place, and what the receiver itself sends meanwhile (posts from its callback, synchronous
// requests from another thread) goes out and is answered.
#include "TwoClients.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace qtest;

namespace {

using RunReaderTest = TwoClientsTest;

constexpr std::uint16_t kItem = 0x509;  // a numbered item of the run, posted or asked
constexpr std::uint16_t kBack = 0x50A;  // a numbered post of the receiver to the sender
constexpr std::uint16_t kAsk = 0x50B;   // a numbered request of the receiver's other thread

TEST_F(RunReaderTest, PostsAndRequestsOfARunArriveInOrderWhileTheReceiverSendsToo)
{
    constexpr std::uint32_t kItems = 20000;
    constexpr std::uint32_t kAskEvery = 97; // each so many items is a synchronous request
    constexpr std::uint32_t kBackEvery = 50; // the receiver posts back on each so many items

    std::mutex mu;
    std::vector<std::uint32_t> items;   // what b's callback took, in order
    std::vector<bool> itemAsked;        // whether it came as a request
    std::vector<std::uint32_t> backs;   // b's posts as a took them
    std::atomic<std::uint32_t> taken{0};
    b.rec.handler = [&](CommServMsg* m, CommServMsg* reply) {
        std::uint32_t n = 0;
        if (m->type != kItem || !CommServMsgParse(m, "4", &n)) return COMMSERV_RC_HANDLED;
        {
            std::lock_guard lock(mu);
            items.push_back(n);
            itemAsked.push_back(reply != nullptr);
        }
        if (reply) CommServMsgCompose(reply, "4", n + 1);
        if (n % kBackEvery == 0) { // from the library's thread, while it reads the run
            Msg back("ROOT@ADMIN", kBack);
            CommServMsgCompose(back.get(), "4", n / kBackEvery);
            EXPECT_TRUE(b.session.PostMsg(back.get()));
        }
        ++taken;
        return COMMSERV_RC_HANDLED;
    };
    a.rec.handler = [&](CommServMsg* m, CommServMsg* reply) {
        std::uint32_t n = 0;
        if (m->type == kBack && CommServMsgParse(m, "4", &n)) {
            std::lock_guard lock(mu);
            backs.push_back(n);
        }
        if (m->type == kAsk && reply && CommServMsgParse(m, "4", &n)) CommServMsgCompose(reply, "4", 2 * n);
        return COMMSERV_RC_HANDLED;
    };

    // b's other thread asks a while the run comes in.
    std::atomic<bool> done{false};
    std::atomic<std::uint32_t> answered{0}, wrong{0};
    std::thread asker([&] {
        for (std::uint32_t i = 0; !done; ++i) {
            Msg ask("ROOT@ADMIN", kAsk);
            CommServMsgCompose(ask.get(), "4", i);
            Msg answer;
            std::uint32_t v = 0;
            if (b.session.SendMsg(ask.get(), answer.get()) && CommServMsgParse(answer.get(), "4", &v) && v == 2 * i)
                ++answered;
            else
                ++wrong;
        }
    });

    std::uint32_t askedWrong = 0;
    for (std::uint32_t n = 0; n < kItems; ++n) {
        Msg item("BRKA@TRADER", kItem);
        CommServMsgCompose(item.get(), "4", n);
        if (n % kAskEvery == kAskEvery - 1) {
            Msg answer;
            std::uint32_t v = 0;
            if (!a.session.SendMsg(item.get(), answer.get()) || !CommServMsgParse(answer.get(), "4", &v) || v != n + 1)
                ++askedWrong;
        } else {
            ASSERT_TRUE(a.session.PostMsg(item.get()));
        }
    }
    EXPECT_TRUE(WaitUntil([&] { return taken.load() == kItems; })) << taken.load() << " of " << kItems;
    done = true;
    asker.join();
    constexpr std::uint32_t kBacks = (kItems + kBackEvery - 1) / kBackEvery;
    EXPECT_TRUE(WaitUntil([&] {
        std::lock_guard lock(mu);
        return backs.size() == kBacks;
    }));

    EXPECT_EQ(askedWrong, 0u);
    EXPECT_EQ(wrong.load(), 0u);
    EXPECT_GT(answered.load(), 0u);
    std::lock_guard lock(mu);
    std::vector<std::uint32_t> expect(kItems);
    for (std::uint32_t i = 0; i < kItems; ++i) expect[i] = i;
    EXPECT_EQ(items, expect);
    for (std::uint32_t i = 0; i < items.size(); ++i)
        ASSERT_EQ(itemAsked[i], items[i] % kAskEvery == kAskEvery - 1) << "item " << items[i];
    std::vector<std::uint32_t> expectBacks(kBacks);
    for (std::uint32_t i = 0; i < kBacks; ++i) expectBacks[i] = i;
    EXPECT_EQ(backs, expectBacks);
}

} // namespace
