// The router keeps the last sender's and the last destination's entries between messages: posts to
// addresses of one length that differ in a byte or in case, and posts from senders whose turns
// interleave, each reach their own receiver, in order, stamped with their true sender.
#include "SimHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace qtest;

namespace {

std::uint32_t Number(const Seen& s)
{
    std::uint32_t v = 0;
    std::memcpy(&v, s.body.data(), std::min<std::size_t>(s.body.size(), 4));
    return v;
}

struct RouterKeptEntries : ::testing::Test {
    Sim sim;
    Client root, a, b;
    void SetUp() override
    {
        ASSERT_TRUE(sim.router.Start()) << sim.router.LastError();
        ASSERT_TRUE(root.Open(sim.router.Endpoint(), 30000, kSteadyLinkMs));
        ASSERT_TRUE(a.Open(sim.router.Endpoint(), 30000, kSteadyLinkMs));
        ASSERT_TRUE(b.Open(sim.router.Endpoint(), 30000, kSteadyLinkMs));
        ASSERT_TRUE(root.Login("ROOT@ADMIN", "admin1"));
        ASSERT_TRUE(a.Login("BRKA@TRADER", "trader1"));
        ASSERT_TRUE(b.Login("BRKB@TRADER", "trader2"));
    }
};

TEST_F(RouterKeptEntries, AddressesOfOneLengthThatDifferInAByteOrInCaseReachTheirOwn)
{
    // Runs of one address and changes at every post, so the kept destination is both reused and
    // compared with an address of its length that differs in one byte (or only in case).
    const char* const to[] = {"BRKA@TRADER", "BRKA@TRADER", "BRKB@TRADER", "brkb@trader", "BRKA@TRADEr",
                              "BRKB@TRADER", "BRKA@TRADER", "BRKB@TRADEr", "BRKB@TRADER"};
    constexpr std::uint32_t kPosts = 900;
    std::vector<std::uint32_t> forA, forB;
    for (std::uint32_t i = 0; i < kPosts; ++i) {
        const char* address = to[i % std::size(to)];
        Msg m(address, 8);
        ASSERT_TRUE(CommServMsgCompose(m.get(), "4", i));
        ASSERT_TRUE(root.session.PostMsg(m.get()));
        (address[3] == 'A' ? forA : forB).push_back(i);
    }
    ASSERT_TRUE(WaitUntil([&] { return a.rec.Of(0, 8).size() + b.rec.Of(0, 8).size() >= kPosts; }));
    for (auto [client, expected] : {std::pair{&a, &forA}, std::pair{&b, &forB}}) {
        const auto got = client->rec.Of(0, 8);
        ASSERT_EQ(got.size(), expected->size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(Number(got[i]), (*expected)[i]) << i;
            EXPECT_EQ(got[i].address, "ROOT@ADMIN");
        }
    }
}

TEST_F(RouterKeptEntries, PostsOfSendersWhoseTurnsInterleaveCarryTheirTrueSender)
{
    // Two senders at once: the router meets their frames in runs of each and alternating, and
    // the sender it kept must never stamp another's message. The body says who sent it.
    constexpr std::uint32_t kPosts = 2000;
    auto send = [&](Client& from, std::uint32_t tag) {
        for (std::uint32_t i = 0; i < kPosts; ++i) {
            Msg m("ROOT@ADMIN", 8);
            if (!CommServMsgCompose(m.get(), "4", tag + i) || !from.session.PostMsg(m.get())) return;
        }
    };
    std::thread fromA([&] { send(a, 0); });
    std::thread fromB([&] { send(b, 1u << 20); });
    fromA.join();
    fromB.join();
    ASSERT_TRUE(WaitUntil([&] { return root.rec.Of(0, 8).size() >= 2 * kPosts; }));
    const auto got = root.rec.Of(0, 8);
    ASSERT_EQ(got.size(), 2 * kPosts);
    std::uint32_t nextA = 0, nextB = 0;
    for (const Seen& s : got) {
        const std::uint32_t n = Number(s);
        if (n < (1u << 20)) {
            EXPECT_EQ(s.address, "BRKA@TRADER") << n;
            EXPECT_EQ(n, nextA++);
        } else {
            EXPECT_EQ(s.address, "BRKB@TRADER") << n;
            EXPECT_EQ(n - (1u << 20), nextB++);
        }
    }
    EXPECT_EQ(nextA, kPosts);
    EXPECT_EQ(nextB, kPosts);
}

} // namespace
