// Replies between clients through the router: each reply reaches the client that asked, with its
// own correlation, stamped with the replier's address; scripted rules for a client's replies take
// effect between replies and end when used up; a reply to a requester that left goes nowhere and
// the replier carries on. Bursts of posts around the requests are read in batches by the router
// and must keep their order.
#include "SimHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <thread>

using namespace qtest;

namespace {

std::uint32_t Number(const std::uint8_t* body, std::size_t size)
{
    std::uint32_t v = 0;
    std::memcpy(&v, body, std::min<std::size_t>(size, 4));
    return v;
}

struct RouterClientReplies : ::testing::Test {
    Sim sim;
    Client root, a, b;
    void SetUp() override
    {
        ASSERT_TRUE(sim.router.Start()) << sim.router.LastError();
        for (Client* c : {&root, &a, &b}) ASSERT_TRUE(c->Open(sim.router.Endpoint(), 30000, kSteadyLinkMs));
        ASSERT_TRUE(root.Login("ROOT@ADMIN", "admin1"));
        ASSERT_TRUE(a.Login("BRKA@TRADER", "trader1"));
        ASSERT_TRUE(b.Login("BRKB@TRADER", "trader2"));
        // B answers each request with its number plus one million.
        b.rec.handler = [](CommServMsg* m, CommServMsg* reply) {
            if (m && reply) CommServMsgCompose(reply, "4", Number(m->body, m->bodyLength) + 1000000u);
            return COMMSERV_RC_HANDLED;
        };
    }

    // A request to B with a number; the number B answered, or the reply's error text.
    static std::pair<std::uint32_t, std::string> Ask(Client& from, std::uint32_t n)
    {
        Msg req("brkb@trader", 1);
        Msg reply;
        CommServMsgCompose(req.get(), "4", n);
        const bool ok = from.session.SendMsg(req.get(), reply.get()) != 0;
        std::uint32_t got = 0;
        if (ok) CommServMsgParse(reply.get(), "4", &got);
        return {got, ok ? std::string() : std::string(CommServGetReplyError(reply.get()))};
    }
};

TEST_F(RouterClientReplies, EachCallerGetsItsOwnAnswerStampedWithTheReplierWhilePostsFlowInOrder)
{
    // Two callers ask at once while A also floods B with posts: the router reads requests, posts
    // and B's replies in batches of many, and hands every reply to the caller that asked.
    constexpr std::uint32_t kAsks = 300, kPosts = 3000;
    std::atomic<int> wrong{0};
    auto ask = [&](Client& from, std::uint32_t base) {
        for (std::uint32_t i = 0; i < kAsks; ++i) {
            Msg req("brkb@trader", 1);
            Msg reply;
            CommServMsgCompose(req.get(), "4", base + i);
            std::uint32_t got = 0;
            if (!from.session.SendMsg(req.get(), reply.get()) || !CommServMsgParse(reply.get(), "4", &got) ||
                got != base + i + 1000000u || std::string(reply->address) != "BRKB@TRADER")
                ++wrong;
        }
    };
    std::thread posts([&] {
        for (std::uint32_t i = 0; i < kPosts; ++i) {
            Msg m("BRKB@TRADER", 8);
            CommServMsgCompose(m.get(), "4", i);
            if (!a.session.PostMsg(m.get())) return;
        }
    });
    std::thread fromRoot([&] { ask(root, 0); });
    ask(a, 500000);
    fromRoot.join();
    posts.join();
    EXPECT_EQ(wrong.load(), 0);
    ASSERT_TRUE(WaitUntil([&] { return b.rec.Of(0, 8).size() >= kPosts; }));
    const auto got = b.rec.Of(0, 8);
    ASSERT_EQ(got.size(), kPosts);
    for (std::uint32_t i = 0; i < kPosts; ++i) {
        EXPECT_EQ(Number(got[i].body.data(), got[i].body.size()), i);
        EXPECT_EQ(got[i].address, "BRKA@TRADER");
    }
}

TEST_F(RouterClientReplies, ARuleForAClientsRepliesAppliesFromTheNextReplyAndEndsWhenUsedUp)
{
    EXPECT_EQ(Ask(root, 1), std::make_pair(1000001u, std::string()));
    vorna::sim::ReplyRule busy;
    busy.error = "Trader busy";
    busy.times = 2;
    sim.router.SetReplyRule("BRKB@TRADER", busy);
    EXPECT_EQ(Ask(root, 2).second, "Trader busy");
    EXPECT_EQ(Ask(a, 3).second, "Trader busy");
    EXPECT_EQ(Ask(root, 4), std::make_pair(1000004u, std::string()));
    // A rule for another address leaves B's replies alone.
    vorna::sim::ReplyRule other;
    other.error = "Not B";
    sim.router.SetReplyRule("BRKA@TRADER", other);
    EXPECT_EQ(Ask(root, 5), std::make_pair(1000005u, std::string()));
    sim.router.ClearReplyRules();
    EXPECT_EQ(Ask(a, 6), std::make_pair(1000006u, std::string()));
}

TEST_F(RouterClientReplies, AReplyToACallerThatLeftGoesNowhereAndTheReplierCarriesOn)
{
    // B holds its answer until the caller (ROOT) has gone, then answers: the router has no one to
    // give it to, and B's next reply, to A, arrives as usual.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> asked{false};
    b.rec.handler = [&, released](CommServMsg* m, CommServMsg* reply) {
        if (!m || !reply) return COMMSERV_RC_HANDLED;
        const std::uint32_t n = Number(m->body, m->bodyLength);
        if (n == 7) {
            asked = true;
            released.wait();
        }
        CommServMsgCompose(reply, "4", n + 1000000u);
        return COMMSERV_RC_HANDLED;
    };
    Msg req("BRKB@TRADER", 1);
    CommServMsgCompose(req.get(), "4", 7u);
    ASSERT_TRUE(root.session.AsynchSendMsg(req.get(), [](CommServMsg*, void*) {}, nullptr));
    ASSERT_TRUE(WaitUntil([&] { return asked.load(); }));
    root.session.Close();
    ASSERT_TRUE(WaitUntil([&] {
        const auto now = sim.router.Clients();
        return std::find(now.begin(), now.end(), "ROOT@ADMIN") == now.end();
    }));
    release.set_value();
    EXPECT_EQ(Ask(a, 8), std::make_pair(1000008u, std::string()));
    EXPECT_EQ(Ask(a, 9), std::make_pair(1000009u, std::string()));
}

} // namespace
