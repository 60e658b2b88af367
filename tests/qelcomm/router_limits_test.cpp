// The router's memory against peers that lie or flood: what a client says it took is checked, a
// peer's frames waiting to be read are bounded in bytes, a frame over the wire form's size is
// refused with an answer, and refusals from many peers make one summary line a kind.
#include "GuardSim.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace qtest;

namespace {

// A READ frame saying the peer took `bytes` in all.
void SendRead(Peer& peer, std::uint64_t bytes)
{
    WireFrame read;
    read.kind = FrameKind::Read;
    read.id = bytes;
    peer.Send(read);
}

// The CUT frame the router sends, and its text; false when none came.
bool WaitCut(Peer& peer, std::string& text)
{
    for (;;) {
        WireFrame f;
        zmq::message_t keep;
        if (!peer.Recv(f, keep)) return false;
        if (f.kind == FrameKind::Cut) {
            text = std::string(f.text);
            return true;
        }
    }
}

// A client that says it took more than it could have is cut and told, and what the router held
// for it is gone: a claim beyond what it was sent, and a claim within that but beyond what its side
// of the connection received (it reads nothing: the replies wait in the router).
TEST(RouterLimits, AClientThatSaysItTookMoreThanItCouldIsCutAndTold)
{
    const struct {
        const char* name;
        std::uint64_t claim; // 0: 12 MB, of the 16 MB the router put into its pipe
    } cases[] = {
        {"more than it was sent", std::uint64_t{1} << 40},
        {"sent, but never received by its side", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuardSim sim(64u << 20, 4096, [](vorna::sim::SimConfig& config) { config.stallMs = 600000; });
        ASSERT_TRUE(sim.router->Start());
        Peer forger(sim.router->Endpoint(), true, [](zmq::socket_t& sock) {
            sock.set(zmq::sockopt::rcvhwm, 1); // its side holds a reply or two and a little more
            sock.set(zmq::sockopt::rcvbuf, 64 * 1024);
        });
        ASSERT_TRUE(forger.Login("BRKA@TRADER", "trader1", 60000));
        constexpr std::size_t kBody = 256u << 10;
        for (int i = 0; i < 100; ++i) forger.Ask(1, kBody, 100u + static_cast<std::uint64_t>(i)); // 25 MB of replies
        // The router answers the requests before it reads the READ behind them: by then 16 MB of
        // replies are in the forger's pipe, far more than its side can have received.
        const std::uint64_t claim = c.claim ? c.claim : 12u << 20;
        SendRead(forger, claim);
        ASSERT_TRUE(WaitUntil([&] { return sim.Count("BRKA@TRADER cut: it said it took") == 1; }));
        EXPECT_EQ(sim.Count("BRKA@TRADER cut: it said it took " + std::to_string(claim) + " bytes"), 1u);
        EXPECT_EQ(sim.router->HeldBytes(), 0u);
        EXPECT_TRUE(sim.router->Clients().empty());
        std::string text;
        ASSERT_TRUE(WaitCut(forger, text)) << [&] { std::string all; for (auto& l : sim.Log()) all += l + "\n"; return all; }();
        EXPECT_EQ(text, "Read more than was sent");
    }
}

// A peer whose big frames pile up while the router's thread is busy is cut past the inbound byte
// bound and its connection closed, however few messages they are (ZeroMQ would queue a thousand);
// the others are served on.
TEST(RouterLimits, FramesWaitingToBeReadAreBoundedInBytes)
{
    GuardSim sim(256u << 20, 4096, [](vorna::sim::SimConfig& config) {
        config.inboundBytes = 8u << 20;
        config.stallMs = 600000;
    });
    ASSERT_TRUE(sim.router->Start());
    Client other;
    ASSERT_TRUE(other.Open(sim.router->Endpoint(), 30000, kSteadyLinkMs));
    ASSERT_TRUE(other.Login("BRKB@TRADER", "trader2"));
    RawConnection flooder(sim.router->Endpoint());
    ASSERT_TRUE(flooder.Ok());
    WireFrame hello;
    hello.kind = FrameKind::Hello;
    hello.aux = 60000;
    ASSERT_TRUE(flooder.Send(hello));
    const std::string body = std::string("trader1") + '\0' + kExtra + '\0';
    WireFrame login;
    login.kind = FrameKind::Login;
    login.id = 1;
    login.address = "BRKA@TRADER";
    login.body = reinterpret_cast<const std::uint8_t*>(body.data());
    login.bodyLength = static_cast<std::uint32_t>(body.size());
    ASSERT_TRUE(flooder.Send(login));
    ASSERT_TRUE(WaitUntil([&] { return sim.router->Clients().size() == 2; }));

    // 48 requests of 1 MB while the router's thread is held: every byte of them is in the router's
    // process or its kernel, beyond what the flooder's own kernel may still hold (a few MB).
    const std::vector<std::uint8_t> big(1u << 20, 'f');
    std::promise<bool> written;
    std::thread writer([&] {
        bool ok = true;
        for (int i = 0; ok && i < 48; ++i) {
            WireFrame req;
            req.kind = FrameKind::Msg;
            req.type = 1;
            req.flags = kFlagWantsReply;
            req.id = 100u + static_cast<std::uint64_t>(i);
            req.address = "SIM.test";
            req.body = big.data();
            req.bodyLength = static_cast<std::uint32_t>(big.size());
            ok = flooder.Send(req);
        }
        written.set_value(ok);
    });
    auto done = written.get_future();
    sim.router->Run([&](vorna::sim::ServiceHost&) { done.wait(); });
    writer.join();
    ASSERT_TRUE(done.get());

    ASSERT_TRUE(WaitUntil([&] { return sim.Count("BRKA@TRADER cut: ") == 1; }));
    EXPECT_EQ(sim.Count("bytes it sent wait to be read, more than 8388608"), 1u);
    EXPECT_TRUE(flooder.ClosedByTheRouter());
    ASSERT_TRUE(WaitUntil([&] { return sim.router->Clients() == std::vector<std::string>{"BRKB@TRADER"}; }));
    Msg ping("SIM.test", 1);
    Msg reply;
    EXPECT_TRUE(other.session.SendMsg(ping.get(), reply.get())) << CommServGetLastError();
}

// Frames over the largest the wire form allows are dropped with one summarised line; a request,
// a login and a group question are answered "Frame too big"; the connection stays and serves on.
TEST(RouterLimits, AFrameTooBigIsRefusedWithAnAnswerAndOneLogLine)
{
    GuardSim sim;
    ASSERT_TRUE(sim.router->Start());
    Peer peer(sim.router->Endpoint());
    ASSERT_TRUE(peer.Login("BRKA@TRADER", "trader1", 60000));
    const std::vector<std::uint8_t> big(COMMSERV_MAX_BODY + 1, 'b');
    const struct {
        const char* name;
        FrameKind kind;
        std::uint16_t flags;
        FrameKind answer; // Cut: none
    } cases[] = {
        {"request", FrameKind::Msg, kFlagWantsReply, FrameKind::Reply},
        {"login", FrameKind::Login, 0, FrameKind::Result},
        {"group question", FrameKind::Group, 0, FrameKind::Result},
        {"post", FrameKind::Msg, 0, FrameKind::Cut},
    };
    std::uint64_t id = 500;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WireFrame f;
        f.kind = c.kind;
        f.flags = c.flags;
        f.id = ++id;
        f.address = "SIM.test";
        f.body = big.data();
        f.bodyLength = static_cast<std::uint32_t>(big.size());
        peer.Send(f);
        // An echo behind it: its answer comes after the refusal's, if any.
        peer.Ask(1, 4, 900 + id);
        std::vector<std::pair<FrameKind, std::string>> answers;
        for (;;) {
            WireFrame got;
            zmq::message_t keep;
            ASSERT_TRUE(peer.Recv(got, keep));
            if (got.kind == FrameKind::Reply && got.id == 900 + id) break;
            if (got.id == id) answers.emplace_back(got.kind, std::string(got.text));
        }
        if (c.answer == FrameKind::Cut) {
            EXPECT_TRUE(answers.empty());
        } else {
            ASSERT_EQ(answers.size(), 1u);
            EXPECT_EQ(answers[0].first, c.answer);
            EXPECT_EQ(answers[0].second, "Frame too big");
        }
    }
    EXPECT_EQ(sim.router->Clients(), std::vector<std::string>{"BRKA@TRADER"});
    // Each refusal is in the log once: a line of its own, or counted in a summary of that kind (a
    // line of its own again when none came in the second before: on a slow machine, maybe each).
    const std::string line = "dropped a frame of " + std::to_string(big.size() + 24 + 8) +
                             " bytes from BRKA@TRADER: its body passes the 16777216 bytes allowed";
    ASSERT_TRUE(WaitUntil([&] { return sim.Refusals(line) == 4; })) << sim.Refusals(line);
    EXPECT_EQ(sim.Refusals("dropped a frame of"), 4u);
}

// Refusals of one kind from many peers: the first is logged, the rest summarised in one line a
// second for the kind, with the number of peers, never a line a peer.
TEST(RouterLimits, RefusalsFromManyPeersMakeOneSummaryAKind)
{
    GuardSim sim;
    ASSERT_TRUE(sim.router->Start());
    constexpr int kPeers = 40, kEach = 50;
    const auto start = SteadyClock::now();
    {
        std::vector<std::unique_ptr<Peer>> peers;
        for (int i = 0; i < kPeers; ++i) peers.push_back(std::make_unique<Peer>(sim.router->Endpoint()));
        for (int n = 0; n < kEach; ++n)
            for (auto& p : peers) p->SendRaw("garbage");
        ASSERT_TRUE(WaitUntil([&] { return sim.Refusals("dropped a malformed frame") == kPeers * kEach; }))
            << sim.Refusals("dropped a malformed frame");
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(SteadyClock::now() - start).count();
    std::size_t summaries = 0;
    std::uint64_t peersCounted = 0;
    for (const auto& line : sim.Log()) {
        if (line.find("malformed") == std::string::npos) continue;
        const auto from = line.find("\" from ");
        if (line.find("more like") == std::string::npos || from == std::string::npos) continue;
        ++summaries;
        peersCounted += std::stoull(line.substr(from + 7));
    }
    // A line of its own, then summaries only: again a line of its own only after a second without
    // one (never here, unless the machine stalls), never a line a peer.
    EXPECT_LE(sim.Count("malformed") - summaries, 1u + static_cast<std::size_t>(seconds));
    EXPECT_LE(summaries, static_cast<std::size_t>(seconds) + 2);
    EXPECT_GE(peersCounted, static_cast<std::uint64_t>(kPeers)); // each peer counted in some summary
}

} // namespace
