// What peers send and the router has not read yet: a connection that has not logged in may hold
// no more than a login needs, and all connections together are bounded, whatever each is allowed.
// The peers send one endless message of many parts, which ZeroMQ holds whole until its last part
// (never, here): only the router's count of what waits can stop them.
#include "GuardSim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace qtest;

namespace {

// Raw connections, each writing parts of one message that never ends until the router closes it.
class EndlessSenders {
public:
    EndlessSenders(const std::string& endpoint, int count, bool hello)
    {
        for (int i = 0; i < count; ++i) {
            peers_.push_back(std::make_unique<RawConnection>(endpoint));
            if (!peers_.back()->Ok()) ok_ = false;
            if (hello) {
                WireFrame f;
                f.kind = FrameKind::Hello;
                f.aux = 60000;
                f.address = "GUESS";
                ok_ = ok_ && peers_.back()->Send(f);
            }
        }
        for (auto& p : peers_)
            writers_.emplace_back([this, peer = p.get()] {
                const std::string part(16 * 1024, 'p');
                std::uint64_t sent = 0;
                while (peer->SendPart(part, true)) sent += part.size();
                sent_ += sent;
            });
    }
    ~EndlessSenders() { Stop(); }
    bool Ok() const { return ok_; }
    // Whether the router closed every connection (its side's end has come). A writer may still
    // be blocked meanwhile: the router's side took no more, and the kernel lets the writer know
    // only when that side's closed socket times out.
    bool AllClosedByTheRouter()
    {
        return std::all_of(peers_.begin(), peers_.end(), [](auto& p) { return p->ClosedByTheRouter(); });
    }
    void Stop()
    {
        for (auto& p : peers_) p->Abort();
        for (auto& w : writers_)
            if (w.joinable()) w.join();
    }
    std::uint64_t Sent() const { return sent_; }

private:
    std::vector<std::unique_ptr<RawConnection>> peers_;
    std::vector<std::thread> writers_;
    std::atomic<std::uint64_t> sent_{0};
    bool ok_ = true;
};

// Connections that never log in, whether they said HELLO or not, are cut once what they sent
// passes what a login needs (far below what a logged-in client may have waiting), and a good
// client is served meanwhile and after.
TEST(RouterInbound, AConnectionWithoutALoginHoldsNoMoreThanALoginNeeds)
{
    GuardSim sim(64u << 20, 4096, [](vorna::sim::SimConfig& config) {
        config.inboundBytes = 64u << 20;
        config.loginInboundBytes = 64u << 10;
    });
    ASSERT_TRUE(sim.router->Start());
    Client good;
    ASSERT_TRUE(good.Open(sim.router->Endpoint(), 30000, kSteadyLinkMs));
    ASSERT_TRUE(good.Login("BRKB@TRADER", "trader2"));
    {
        EndlessSenders strangers(sim.router->Endpoint(), 3, false);
        EndlessSenders hellos(sim.router->Endpoint(), 3, true);
        ASSERT_TRUE(strangers.Ok() && hellos.Ok());
        EXPECT_TRUE(strangers.AllClosedByTheRouter());
        EXPECT_TRUE(hellos.AllClosedByTheRouter());
    }
    ASSERT_TRUE(WaitUntil([&] { return sim.Refusals("cut: ") == 6; })) << sim.Refusals("cut: ");
    EXPECT_EQ(sim.Refusals("bytes it sent wait to be read, more than 65536 (it has not logged in)"), 6u);
    Msg ping("SIM.test", 1);
    Msg reply;
    EXPECT_TRUE(good.session.SendMsg(ping.get(), reply.get())) << CommServGetLastError();
    EXPECT_EQ(sim.router->Clients(), std::vector<std::string>{"BRKB@TRADER"});
}

// Each connection within its own bound, all of them together past the total: the ones holding
// most are cut, with the total in the line; a logged-in client that sends nothing big stays.
TEST(RouterInbound, AllConnectionsTogetherAreBounded)
{
    GuardSim sim(64u << 20, 4096, [](vorna::sim::SimConfig& config) {
        config.inboundBytes = 64u << 20;
        config.loginInboundBytes = 64u << 20; // no bound of their own to speak of
        config.totalInboundBytes = 4u << 20;
    });
    ASSERT_TRUE(sim.router->Start());
    Client good;
    ASSERT_TRUE(good.Open(sim.router->Endpoint(), 30000, kSteadyLinkMs));
    ASSERT_TRUE(good.Login("BRKB@TRADER", "trader2"));
    {
        EndlessSenders strangers(sim.router->Endpoint(), 4, true);
        ASSERT_TRUE(strangers.Ok());
        EXPECT_TRUE(strangers.AllClosedByTheRouter());
    }
    ASSERT_TRUE(WaitUntil([&] { return sim.Refusals("cut: ") >= 4; })) << sim.Refusals("cut: ");
    EXPECT_EQ(sim.Refusals("of all connections, more than 4194304"), sim.Refusals("cut: "));
    Msg ping("SIM.test", 1);
    Msg reply;
    EXPECT_TRUE(good.session.SendMsg(ping.get(), reply.get())) << CommServGetLastError();
    EXPECT_EQ(sim.router->Clients(), std::vector<std::string>{"BRKB@TRADER"});
}

} // namespace
