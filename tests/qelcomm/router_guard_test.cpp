// The router against hostile peers: log lines a peer cannot forge or flood, a bound on waiting
// requests, slowed password guessing, and a receiver that does not read cut instead of being left
// short of messages.
#include "GuardSim.h"

#include "UserTable.h"

#include <gtest/gtest.h>

#include <zmq.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

using namespace qtest;

namespace {

TEST(RouterGuard, PeerTextsAreLoggedEscapedAndCannotForgeALine)
{
    GuardSim sim;
    ASSERT_TRUE(sim.router->Start());
    Peer peer(sim.router->Endpoint());
    peer.Hello("x\nlogin of ROOT@ADMIN accepted");
    peer.SendLogin("nobody\nlogin of ROOT@ADMIN accepted\r\\", "bad", 7);
    bool accepted = true;
    std::string text;
    ASSERT_TRUE(peer.LoginResult(7, accepted, text));
    EXPECT_FALSE(accepted);
    WireFrame msg; // before logging in: refused, with the label in the line
    msg.kind = FrameKind::Msg;
    msg.address = "SIM.test";
    peer.Send(msg);
    ASSERT_TRUE(WaitUntil([&] { return sim.Count("not logged in") == 1; }));
    for (const auto& line : sim.Log()) {
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        EXPECT_NE(line, "login of ROOT@ADMIN accepted");
    }
    EXPECT_EQ(sim.Count("login of nobody\\x0Alogin of ROOT@ADMIN accepted\\x0D\\\\ refused"), 1u);
    EXPECT_EQ(sim.Count("client x\\x0Alogin of ROOT@ADMIN accepted ("), 1u);
}

TEST(RouterGuard, RepeatedRefusalsAreCountedAndSummarised)
{
    GuardSim sim;
    ASSERT_TRUE(sim.router->Start());
    Peer peer(sim.router->Endpoint());
    for (int i = 0; i < 2000; ++i) peer.SendRaw("garbage");
    ASSERT_TRUE(WaitUntil([&] { return sim.Refusals("malformed frame") == 2000; })) << sim.Refusals("malformed frame");
    EXPECT_GT(sim.Count("more like"), 0u);
    EXPECT_LT(sim.Log().size(), 20u);
    for (const auto& line : sim.Log()) {
        if (line.find("more like") != std::string::npos) {
            EXPECT_NE(line.find("\" from 1 peer"), std::string::npos) << line;
        }
    }
}

TEST(RouterGuard, WaitingRequestsPerClientAreBoundedAndTheExcessRefused)
{
    GuardSim sim(64u * 1024u * 1024u, 5);
    ASSERT_TRUE(sim.router->Start());
    Peer silent(sim.router->Endpoint()); // logged in, never answers
    ASSERT_TRUE(silent.Login("BRKA@TRADER", "trader1"));
    Peer asker(sim.router->Endpoint());
    ASSERT_TRUE(asker.Login("BRKB@TRADER", "trader2"));
    for (std::uint64_t id = 1; id <= 8; ++id) {
        WireFrame req;
        req.kind = FrameKind::Msg;
        req.flags = kFlagWantsReply;
        req.id = id;
        req.type = 0x600;
        req.address = "BRKA@TRADER";
        asker.Send(req);
    }
    // The three beyond the bound are answered at once with the refusal; the five wait.
    std::vector<std::uint64_t> refused;
    while (refused.size() < 3) {
        WireFrame f;
        zmq::message_t keep;
        ASSERT_TRUE(asker.Recv(f, keep));
        if (f.kind != FrameKind::Reply) continue;
        EXPECT_EQ(std::string(f.text), "Too many requests waiting for replies");
        refused.push_back(f.id);
    }
    EXPECT_EQ(refused, (std::vector<std::uint64_t>{6, 7, 8}));
    EXPECT_EQ(sim.Count("requests wait for replies"), 1u);

    // When the receiver answers one, the asker may ask again.
    std::uint64_t token = 0;
    for (int seen = 0; seen < 5;) {
        WireFrame f;
        zmq::message_t keep;
        ASSERT_TRUE(silent.Recv(f, keep));
        if (f.kind != FrameKind::Msg || f.type != 0x600) continue;
        token = f.id;
        ++seen;
    }
    WireFrame answer;
    answer.kind = FrameKind::Reply;
    answer.id = token;
    silent.Send(answer);
    WireFrame got;
    zmq::message_t keep;
    do ASSERT_TRUE(asker.Recv(got, keep));
    while (got.kind != FrameKind::Reply);
    EXPECT_EQ(got.id, 5u);
    EXPECT_TRUE(got.text.empty());
    WireFrame again;
    again.kind = FrameKind::Msg;
    again.flags = kFlagWantsReply;
    again.id = 9;
    again.type = 0x600;
    again.address = "BRKA@TRADER";
    asker.Send(again);
    WireFrame f;
    do ASSERT_TRUE(silent.Recv(f, keep));
    while (f.kind != FrameKind::Msg);
    EXPECT_EQ(f.type, 0x600);
}

TEST(RouterGuard, FailedLoginsAreSlowedPerConnectionWithOneLogLine)
{
    GuardSim sim;
    ASSERT_TRUE(sim.router->Start());
    Peer guesser(sim.router->Endpoint());
    guesser.Hello();
    std::vector<std::chrono::milliseconds> took;
    for (std::uint64_t id = 1; id <= 6; ++id) {
        const auto start = SteadyClock::now();
        guesser.SendLogin("BRKA@TRADER", "guess" + std::to_string(id), id);
        bool accepted = true;
        std::string text;
        ASSERT_TRUE(guesser.LoginResult(id, accepted, text));
        EXPECT_FALSE(accepted);
        EXPECT_EQ(text, "Wrong user name or password");
        took.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start));
    }
    // The fourth failure waits 200 ms, then the wait doubles.
    EXPECT_GE(took[3].count(), 190);
    EXPECT_GE(took[4].count(), 390);
    EXPECT_GE(took[5].count(), 790);
    EXPECT_EQ(sim.Count("throttled"), 1u);
    // The three free failures: the first logged, the others in the summary of that kind.
    ASSERT_TRUE(WaitUntil([&] { return sim.Refusals("login of BRKA@TRADER refused: Wrong") == 3; }));

    // Attempts that do not wait for their answer are turned away without a check.
    for (std::uint64_t id = 100; id < 150; ++id) guesser.SendLogin("BRKA@TRADER", "guess", id);
    bool accepted = true;
    std::string text;
    ASSERT_TRUE(guesser.LoginResult(149, accepted, text));
    EXPECT_FALSE(accepted);
    EXPECT_EQ(text, "Login in progress");
    EXPECT_EQ(sim.Count("throttled"), 1u);

    // The same user from another connection is slowed too; another user is not.
    Peer other(sim.router->Endpoint());
    EXPECT_TRUE(other.Login("BRKB@TRADER", "trader2"));
    Peer same(sim.router->Endpoint());
    same.Hello();
    same.SendLogin("BRKA@TRADER", "trader1", 5);
    ASSERT_TRUE(same.LoginResult(5, accepted, text));
    EXPECT_FALSE(accepted);
    EXPECT_EQ(text, "Too many failed logins: try again later");
}

// Login attempts sent faster than they are answered: a burst is answered, the rest are not, and
// each one left unanswered is counted in the log.
TEST(RouterGuard, LoginAttemptsFasterThanTheirAnswersAreNotAllAnswered)
{
    GuardSim sim;
    ASSERT_TRUE(sim.router->Start());
    Peer guesser(sim.router->Endpoint());
    guesser.Hello();
    constexpr std::uint64_t kAttempts = 2000;
    for (std::uint64_t id = 1; id <= kAttempts; ++id) guesser.SendLogin("BRKA@TRADER", "guess", id);
    auto unanswered = [&] { return sim.Refusals("not answered"); };
    std::uint64_t answered = 0;
    const auto until = SteadyClock::now() + std::chrono::seconds(20);
    while (answered + unanswered() < kAttempts && SteadyClock::now() < until) {
        WireFrame f;
        zmq::message_t keep;
        if (guesser.Recv(f, keep, 100) && f.kind == FrameKind::Result) ++answered;
    }
    EXPECT_EQ(answered + unanswered(), kAttempts);
    EXPECT_GE(answered, 64u);
    EXPECT_LT(answered, 300u);
}

// Names nobody has cost no password check: more guessing connections than the checks' queue
// holds leave a real user's login its way, and each guess is told what a wrong password is told.
TEST(RouterGuard, GuessedNamesCostNoCheckAndLeaveARealUsersLoginItsWay)
{
    GuardSim sim;
    { // real key stretching: a queue of checks would take its time
        std::ofstream users(sim.dataDir + "/users.txt");
        users << vorna::sim::MakeUserLine("BRKA@TRADER", "-", "trader1", 4096) << "\n";
    }
    ASSERT_TRUE(sim.router->Start());
    constexpr int kGuessers = 80;
    std::vector<std::unique_ptr<Peer>> guessers;
    auto welcomed = [](Peer& p) {
        p.Hello();
        WireFrame f;
        zmq::message_t keep;
        return p.Recv(f, keep) && f.kind == FrameKind::Welcome;
    };
    for (int i = 0; i < kGuessers; ++i) {
        guessers.push_back(std::make_unique<Peer>(sim.router->Endpoint()));
        ASSERT_TRUE(welcomed(*guessers.back()));
    }
    Peer user(sim.router->Endpoint());
    ASSERT_TRUE(welcomed(user));
    // All at once, the user last.
    for (std::size_t i = 0; i < guessers.size(); ++i) guessers[i]->SendLogin("NOBODY" + std::to_string(i) + "@FIRM", "trader1", 9);
    user.SendLogin("BRKA@TRADER", "trader1", 42);
    bool accepted = false;
    std::string text;
    ASSERT_TRUE(user.LoginResult(42, accepted, text));
    EXPECT_TRUE(accepted) << text;
    for (auto& g : guessers) {
        ASSERT_TRUE(g->LoginResult(9, accepted, text));
        EXPECT_FALSE(accepted);
        EXPECT_EQ(text, "Wrong user name or password");
    }
}

// A user whose connection closed (a link that broke) logs in again at once on a new one, without
// waiting for the old one to miss its heartbeat; while the old one is there, the new is refused.
TEST(RouterGuard, AUserWhoseConnectionClosedLogsInAgainAtOnce)
{
    const struct {
        const char* name;
        bool closeFirst;
        bool accepted;
        const char* text;
    } cases[] = {
        {"first connection closed", true, true, ""},
        {"first connection still there", false, false, "User already connected: BRKA@TRADER"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuardSim sim;
        ASSERT_TRUE(sim.router->Start());
        auto first = std::make_unique<Peer>(sim.router->Endpoint());
        ASSERT_TRUE(first->Login("BRKA@TRADER", "trader1", 60000)); // its heartbeat runs out in minutes
        if (c.closeFirst) {
            first.reset();
            // The close reaches the router on a path of its own, which a new connection's login
            // may overtake; the case is the login after the router knows (long before a heartbeat).
            ASSERT_TRUE(WaitUntil([&] { return sim.Count(" gone: ") == 1; }));
        }
        Peer second(sim.router->Endpoint());
        second.Hello();
        second.SendLogin("BRKA@TRADER", "trader1", 7);
        bool accepted = !c.accepted;
        std::string text;
        ASSERT_TRUE(second.LoginResult(7, accepted, text));
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(text, c.text);
    }
}

TEST(RouterGuard, AReceiverThatDoesNotReadIsCutNotLeftShortOfMessages)
{
    GuardSim sim(256u * 1024u, 4096, [](vorna::sim::SimConfig& c) { c.stallMs = 600000; });
    ASSERT_TRUE(sim.router->Start());
    Client watcher; // its link never times out here, however slow the machine: its posts all go
    ASSERT_TRUE(watcher.Open(sim.router->Endpoint(), 30000, kSteadyLinkMs));
    ASSERT_TRUE(watcher.Login("ROOT@ADMIN", "admin1"));
    Peer slow(sim.router->Endpoint());
    ASSERT_TRUE(slow.Login("BRKA@TRADER", "trader1", 60000));
    slow.sock.set(zmq::sockopt::rcvhwm, 100); // reads nothing meanwhile: its side fills quickly

    // Numbered 1 KB posts until the router gives up on the receiver. Each post after that is
    // answered with a notice the watcher must read: posting on until the watcher hears of the cut
    // could, on a slow machine, pile up notices past the watcher's own bound.
    std::string body(1024, 'r');
    std::uint32_t sent = 0;
    auto receiverCut = [&] { return sim.Count("BRKA@TRADER cut: ") > 0; };
    while (!receiverCut() && !watcher.rec.WaitEvent(COMMSERV_EV_GONE_LIST, 1, 0) && sent < 200000) {
        std::memcpy(body.data(), &sent, sizeof sent);
        Msg m("BRKA@TRADER", 0x700);
        CommServSetMsgBody(m.get(), body.data(), static_cast<std::uint32_t>(body.size()));
        ASSERT_TRUE(watcher.session.PostMsg(m.get()));
        ++sent;
    }
    ASSERT_TRUE(watcher.rec.WaitEvent(COMMSERV_EV_GONE_LIST, 1));
    EXPECT_EQ(watcher.rec.Events(COMMSERV_EV_GONE_LIST)[0].texts, std::vector<std::string>{"BRKA@TRADER"});
    EXPECT_EQ(sim.Count("it does not read and its queue passed"), 1u);

    // What it gets is a gapless run from the first message, then the cut.
    std::uint32_t expected = 0;
    bool cut = false;
    for (int pinged = 0; !cut;) {
        WireFrame f;
        zmq::message_t keep;
        if (!slow.Recv(f, keep, 2000)) {
            ASSERT_LT(pinged++, 15) << "no cut after " << expected << " messages";
            WireFrame ping;
            ping.kind = FrameKind::Ping;
            slow.Send(ping);
            continue;
        }
        if (f.kind == FrameKind::Cut) cut = true;
        if (f.kind != FrameKind::Msg || f.type != 0x700) continue;
        ASSERT_EQ(f.bodyLength, 1024u);
        std::uint32_t n = 0;
        std::memcpy(&n, f.body, sizeof n);
        ASSERT_EQ(n, expected);
        ++expected;
    }
    EXPECT_GT(expected, 0u);
    EXPECT_LT(expected, sent);
}

} // namespace

namespace {

// ZeroMQ holds up to ten thousand messages for a peer whatever their size: the cap counts what the
// receiver has not said it took, so a peer asking for big replies it never reads is cut near the
// cap, while a library client taking the same stream is paced by what it tells and never cut.
TEST(RouterGuard, TheCapCountsWhatTheReceiverHasNotTakenPipeIncluded)
{
    constexpr std::size_t kCap = 4u << 20;
    constexpr std::size_t kBody = 256u << 10;
    constexpr int kReplies = 100; // 25 MB: far beyond the cap, far below ZeroMQ's count of messages
    GuardSim sim(kCap, 4096, [](vorna::sim::SimConfig& c) { c.stallMs = 600000; });
    ASSERT_TRUE(sim.router->Start());

    Client reader; // a link that the machine's load never makes time out
    std::atomic<std::size_t> got{0};
    reader.rec.handler = [&](CommServMsg* m, CommServMsg*) {
        if (m->type == 3 && m->bodyLength == kBody) ++got;
        return COMMSERV_RC_HANDLED;
    };
    ASSERT_TRUE(reader.Open(sim.router->Endpoint(), 30000, kSteadyLinkMs));
    ASSERT_TRUE(reader.Login("BRKB@TRADER", "trader2"));
    std::vector<std::uint8_t> body(kBody, 'p');
    for (std::size_t round = 1; round <= kReplies / 10; ++round) { // 2.5 MB a round: more than goes untold
        for (int i = 0; i < 10; ++i) {
            Msg m("SIM.test", 3); // posted back to the sender
            CommServSetMsgBody(m.get(), body.data(), static_cast<std::uint32_t>(body.size()));
            ASSERT_TRUE(reader.session.PostMsg(m.get()));
        }
        ASSERT_TRUE(WaitUntil([&] { return got == round * 10; }, 120000)) << round << ": " << got << "\n" << [&] {
            std::string all;
            for (const auto& l : sim.Log()) all += "router: " + l + "\n";
            for (const auto& l : reader.Log()) all += "reader: " + l + "\n";
            return all;
        }();
    }
    EXPECT_EQ(sim.Count("cut"), 0u);

    Peer greedy(sim.router->Endpoint());
    ASSERT_TRUE(greedy.Login("BRKA@TRADER", "trader1", 60000));
    greedy.sock.set(zmq::sockopt::rcvhwm, 1);
    greedy.sock.set(zmq::sockopt::rcvbuf, 64 * 1024);
    for (int i = 0; i < kReplies; ++i) greedy.Ask(1, kBody, 100u + static_cast<std::uint64_t>(i));
    ASSERT_TRUE(WaitUntil([&] { return sim.Count("BRKA@TRADER cut: it does not read") == 1; }, 120000))
        << "no cut with " << kReplies << " replies of " << kBody << " bytes unread";
    EXPECT_EQ(sim.Count("BRKB@TRADER cut"), 0u);
}

// A receiver that takes nothing of what waits for it is cut after the stall limit, below its cap.
TEST(RouterGuard, AReceiverThatTakesNothingIsCutAfterTheStallLimit)
{
    GuardSim sim(64u << 20, 4096, [](vorna::sim::SimConfig& c) { c.stallMs = 300; });
    ASSERT_TRUE(sim.router->Start());
    Client watcher;
    ASSERT_TRUE(watcher.Open(sim.router->Endpoint(), 30000, kSteadyLinkMs));
    ASSERT_TRUE(watcher.Login("ROOT@ADMIN", "admin1"));
    Peer stuck(sim.router->Endpoint());
    ASSERT_TRUE(stuck.Login("BRKA@TRADER", "trader1", 60000));
    stuck.sock.set(zmq::sockopt::rcvhwm, 1);
    std::vector<std::uint8_t> body(64u << 10, 's');
    for (int i = 0; i < 400; ++i) { // 25 MB: more than what goes on the way untold, less than the cap
        Msg m("BRKA@TRADER", 0x700);
        CommServSetMsgBody(m.get(), body.data(), static_cast<std::uint32_t>(body.size()));
        ASSERT_TRUE(watcher.session.PostMsg(m.get()));
    }
    ASSERT_TRUE(watcher.rec.WaitEvent(COMMSERV_EV_GONE_LIST, 1, 10000));
    EXPECT_EQ(sim.Count("BRKA@TRADER cut: it took nothing of its queue for 300 ms"), 1u);
}

// Idle connections that stay closed once the router closes them, each watched for its disconnect:
// the first `saying` say HELLO (and are known to the router in that order), the rest say nothing.
struct IdleConnections {
    std::vector<std::unique_ptr<Peer>> peers;
    std::vector<std::unique_ptr<zmq::socket_t>> events;

    void Open(const std::string& endpoint, int count, int saying)
    {
        for (int i = 0; i < count; ++i) {
            peers.push_back(std::make_unique<Peer>(endpoint, false));
            const std::string monitor = "inproc://idle" + std::to_string(i);
            ASSERT_EQ(zmq_socket_monitor(peers.back()->sock.handle(), monitor.c_str(), ZMQ_EVENT_DISCONNECTED), 0);
            events.push_back(std::make_unique<zmq::socket_t>(peers.back()->ctx, zmq::socket_type::pair));
            events.back()->connect(monitor);
            if (i >= saying) continue; // a connection, no client
            peers.back()->Hello("idle" + std::to_string(i), 60000);
            WireFrame f;
            zmq::message_t keep;
            ASSERT_TRUE(peers.back()->Recv(f, keep)); // WELCOME: known to the router, in this order
        }
    }
    // The connection was closed by the router, not only forgotten: its socket sees the disconnect.
    bool Closed(std::size_t i)
    {
        events[i]->set(zmq::sockopt::rcvtimeo, 30000);
        zmq::message_t event;
        return static_cast<bool>(events[i]->recv(event));
    }
};

// Past the bound of connections waiting for their login the oldest is closed, and a real user who
// logs in meanwhile is not: the newest connection is the last to go. (The deadline is far off
// here, so no login races it on a slow machine.)
TEST(RouterGuard, ConnectionsWithoutALoginAreBoundedOldestFirst)
{
    GuardSim sim(64u << 20, 4096, [](vorna::sim::SimConfig& c) {
        c.maxUnauthenticated = 4;
        c.loginDeadlineMs = 600000;
    });
    ASSERT_TRUE(sim.router->Start());
    IdleConnections idle;
    idle.Open(sim.router->Endpoint(), 7, 6); // six say HELLO, the seventh nothing at all
    Client user;
    ASSERT_TRUE(user.Open(sim.router->Endpoint(), 30000, kSteadyLinkMs));
    ASSERT_TRUE(user.Login("BRKA@TRADER", "trader1"));
    // Eight connections for four places: the four oldest go, whatever order the silent one and the
    // user's were seen in.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(idle.Closed(i)) << "connection " << i << " was not closed";
    ASSERT_TRUE(WaitUntil([&] { return sim.Sum("connections closed without a login") >= 4; }));
    EXPECT_EQ(sim.Sum("connections closed without a login"), 4u);
    EXPECT_TRUE(user.session.IsLoggedIn());
    Msg ping("SIM.test", 1);
    Msg reply;
    EXPECT_TRUE(user.session.SendMsg(ping.get(), reply.get()));
}

// Connections that never log in (with a HELLO or without a word) are closed after the deadline and
// their closing is summarised; a user logged in meanwhile is served on.
TEST(RouterGuard, ConnectionsWithoutALoginHaveADeadline)
{
    GuardSim sim(64u << 20, 4096, [](vorna::sim::SimConfig& c) { c.loginDeadlineMs = 600; });
    ASSERT_TRUE(sim.router->Start());
    Client user;
    ASSERT_TRUE(user.Open(sim.router->Endpoint(), 30000, kSteadyLinkMs));
    ASSERT_TRUE(user.Login("BRKA@TRADER", "trader1"));
    IdleConnections idle;
    idle.Open(sim.router->Endpoint(), 4, 3);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(idle.Closed(i)) << "connection " << i << " was not closed";
    ASSERT_TRUE(WaitUntil([&] { return sim.Sum("connections closed without a login") >= 4; }));
    EXPECT_EQ(sim.Sum("connections closed without a login"), 4u);
    EXPECT_LE(sim.Count("connections closed without a login"), 4u); // summarised, never a line each
    EXPECT_TRUE(user.session.IsLoggedIn());
    Msg ping("SIM.test", 1);
    Msg reply;
    EXPECT_TRUE(user.session.SendMsg(ping.get(), reply.get()));
}

TEST(RouterGuard, MalformedLoginsAreSummarised)
{
    GuardSim sim;
    ASSERT_TRUE(sim.router->Start());
    Peer peer(sim.router->Endpoint());
    peer.Hello();
    WireFrame login;
    login.kind = FrameKind::Login;
    login.address = "BRKA@TRADER";
    for (std::uint64_t id = 1; id <= 2000; ++id) {
        login.id = id;
        peer.Send(login); // no body: no password texts
    }
    ASSERT_TRUE(WaitUntil([&] { return sim.Refusals("login of BRKA@TRADER refused: Malformed login") == 2000; }));
    EXPECT_GT(sim.Count("more like \"login of BRKA@TRADER refused: Malformed login"), 0u);
    EXPECT_LT(sim.Log().size(), 20u);
}

} // namespace
