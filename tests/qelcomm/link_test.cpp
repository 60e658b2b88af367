// The link to the router: loss and return, cut clients, departures, dead heartbeats, and peers
// that send garbage.
#include "SimHarness.h"

#include "CommWire.h"

#include <gtest/gtest.h>

#include <zmq.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

using namespace qtest;
using vorna::detail::EncodeFrame;
using vorna::detail::FrameKind;
using vorna::detail::WireFrame;

namespace {

struct LinkTest : ::testing::Test {
    Sim sim;
    Client a, b;
    void SetUp() override
    {
        ASSERT_TRUE(sim.router.Start()) << sim.router.LastError();
        ASSERT_TRUE(a.Open(sim.router.Endpoint()));
        ASSERT_TRUE(b.Open(sim.router.Endpoint()));
        ASSERT_TRUE(a.Login("ROOT@ADMIN", "admin1"));
        ASSERT_TRUE(b.Login("BRKA@TRADER", "trader1"));
        ASSERT_TRUE(a.rec.WaitEvent(COMMSERV_EV_CONNECTED));
        ASSERT_TRUE(b.rec.WaitEvent(COMMSERV_EV_CONNECTED));
    }

    bool EchoWorks(Client& c)
    {
        Msg req("SIM.test", 1);
        CommServMsgCompose(req.get(), "c", "ping");
        Msg reply;
        const bool ok = c.session.SendMsg(req.get(), reply.get()) && reply.Text() == "ping";
        if (!ok && CommServGetReplyError(reply.get())) {
            std::string all;
            for (const auto& l : c.Log()) all += l + "\n";
            for (const auto& l : sim.Log()) all += "sim: " + l + "\n";
            ADD_FAILURE() << CommServGetReplyError(reply.get()) << "\n" << all;
        }
        return ok;
    }
};

// A raw peer speaking the wire form directly.
struct RawPeer {
    zmq::context_t ctx{1};
    zmq::socket_t sock{ctx, zmq::socket_type::dealer};
    explicit RawPeer(const std::string& endpoint)
    {
        sock.set(zmq::sockopt::linger, 0);
        sock.connect(endpoint);
    }
    void Send(const WireFrame& f) { sock.send(EncodeFrame(f), zmq::send_flags::none); }
    void SendRaw(const std::string& bytes) { sock.send(zmq::buffer(bytes), zmq::send_flags::none); }
    bool Recv(WireFrame& f, zmq::message_t& keep, int ms = 2000)
    {
        sock.set(zmq::sockopt::rcvtimeo, ms);
        if (!sock.recv(keep)) return false;
        return vorna::detail::DecodeFrame(keep.data(), keep.size(), f);
    }
    // HELLO and LOGIN; true when the router accepts.
    bool Login(const char* name, const std::string& password, std::uint32_t heartbeat = 1000)
    {
        WireFrame hello;
        hello.kind = FrameKind::Hello;
        hello.aux = heartbeat;
        Send(hello);
        std::string body = password + std::string(1, '\0') + kExtra + std::string(1, '\0');
        WireFrame login;
        login.kind = FrameKind::Login;
        login.id = 42;
        login.address = name;
        login.body = reinterpret_cast<const std::uint8_t*>(body.data());
        login.bodyLength = static_cast<std::uint32_t>(body.size());
        Send(login);
        for (int i = 0; i < 10; ++i) {
            WireFrame f;
            zmq::message_t keep;
            if (!Recv(f, keep)) return false;
            if (f.kind == FrameKind::Result && f.id == 42) return f.aux == 1;
        }
        return false;
    }
};

TEST_F(LinkTest, RouterStopRaisesLossEventsAndRestartReconnects)
{
    a.rec.Clear();
    sim.router.Stop();
    ASSERT_TRUE(a.rec.WaitEvent(COMMSERV_EV_DISCONNECTED));
    ASSERT_TRUE(a.rec.WaitEvent(COMMSERV_EV_CONNECTED_LIST));
    EXPECT_TRUE(a.rec.Events(COMMSERV_EV_CONNECTED_LIST)[0].texts.empty()); // nothing reachable
    ASSERT_TRUE(a.rec.WaitEvent(COMMSERV_EV_ERROR));
    EXPECT_EQ(a.rec.Events(COMMSERV_EV_ERROR)[0].texts[0].rfind("CONNECTFAILED", 0), 0u);
    EXPECT_FALSE(a.session.IsLinkUp());
    Msg req("SIM.test", 1);
    Msg reply;
    EXPECT_FALSE(a.session.SendMsg(req.get(), reply.get()));
    EXPECT_FALSE(a.session.PostMsg(req.get()));

    // Back on the same port: the library logs in again by itself.
    ASSERT_TRUE(sim.router.Start()) << sim.router.LastError();
    ASSERT_TRUE(a.rec.WaitEvent(COMMSERV_EV_CONNECTED));
    EXPECT_EQ(a.rec.Events(COMMSERV_EV_CONNECTED)[0].texts, std::vector<std::string>{"msgcurver=60 msgprevver=60"});
    EXPECT_TRUE(EchoWorks(a));
    ASSERT_TRUE(b.rec.WaitEvent(COMMSERV_EV_CONNECTED, 2));
    EXPECT_TRUE(EchoWorks(b));
    // The events came in this order: lost, nothing reachable, cannot connect, connected again.
    std::vector<std::uint16_t> order;
    for (const auto& s : a.rec.All())
        if (s.msgClass == COMMSERV_CLASS_SYSTEM && s.type != COMMSERV_EV_GONE_LIST) order.push_back(s.type);
    const std::vector<std::uint16_t> expect = {COMMSERV_EV_DISCONNECTED, COMMSERV_EV_CONNECTED_LIST,
                                               COMMSERV_EV_ERROR, COMMSERV_EV_CONNECTED_LIST, COMMSERV_EV_CONNECTED};
    EXPECT_EQ(order, expect);
}

TEST_F(LinkTest, QuickRestartIsNoticedBeforeTheHeartbeatRunsOut)
{
    a.rec.Clear();
    sim.router.Stop();
    ASSERT_TRUE(sim.router.Start());
    ASSERT_TRUE(a.rec.WaitEvent(COMMSERV_EV_DISCONNECTED));
    ASSERT_TRUE(a.rec.WaitEvent(COMMSERV_EV_CONNECTED));
    EXPECT_TRUE(EchoWorks(a));
}

TEST_F(LinkTest, CutClientReconnectsAndOthersHearItWentAway)
{
    a.rec.Clear();
    b.rec.Clear();
    ASSERT_TRUE(sim.router.CutClient("brka@trader"));
    ASSERT_TRUE(b.rec.WaitEvent(COMMSERV_EV_DISCONNECTED));
    ASSERT_TRUE(a.rec.WaitEvent(COMMSERV_EV_GONE_LIST));
    EXPECT_EQ(a.rec.Events(COMMSERV_EV_GONE_LIST)[0].texts, std::vector<std::string>{"BRKA@TRADER"});
    ASSERT_TRUE(b.rec.WaitEvent(COMMSERV_EV_CONNECTED));
    EXPECT_TRUE(EchoWorks(b));
    EXPECT_FALSE(sim.router.CutClient("NOBODY"));
}

TEST_F(LinkTest, ClosedPeerIsListedGoneAndItsPendingRequestsFail)
{
    // b holds a request from a unanswered, then closes: a's send fails at once, not at its time-out.
    b.rec.handler = [](CommServMsg*, CommServMsg*) { return COMMSERV_RC_REPLY_LATER; };
    Client c;
    ASSERT_TRUE(c.Open(sim.router.Endpoint(), 5000));
    ASSERT_TRUE(c.Login("BRKB@TRADER", "trader2"));
    auto answer = std::async(std::launch::async, [&] {
        Msg req("BRKA@TRADER", 0x522);
        Msg reply;
        c.session.SendMsg(req.get(), reply.get());
        const char* e = CommServGetReplyError(reply.get());
        return std::string(e ? e : "");
    });
    ASSERT_TRUE(WaitUntil([&] { return !b.rec.Of(0, 0x522).empty(); }));
    const auto start = std::chrono::steady_clock::now();
    b.session.Close();
    EXPECT_NE(answer.get().find("BRKA@TRADER"), std::string::npos);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ASSERT_TRUE(a.rec.WaitEvent(COMMSERV_EV_GONE_LIST));
    EXPECT_EQ(a.rec.Events(COMMSERV_EV_GONE_LIST)[0].texts, std::vector<std::string>{"BRKA@TRADER"});
}

TEST_F(LinkTest, SilentPeerIsDetectedByItsHeartbeat)
{
    RawPeer raw(sim.router.Endpoint());
    ASSERT_TRUE(raw.Login("BRKB@TRADER", "trader2", 50)); // promises a heartbeat every 50 ms, then is silent
    a.rec.Clear();
    ASSERT_TRUE(a.rec.WaitEvent(COMMSERV_EV_GONE_LIST, 1, 3000));
    EXPECT_EQ(a.rec.Events(COMMSERV_EV_GONE_LIST)[0].texts, std::vector<std::string>{"BRKB@TRADER"});
    EXPECT_TRUE(sim.LogHas("missed its heartbeat"));
}

TEST_F(LinkTest, GarbageFromOnePeerDisturbsNoOne)
{
    RawPeer raw(sim.router.Endpoint());
    const std::string garbage[] = {
        "",                                       // empty
        "x",                                      // short
        std::string(24, '\xFF'),                  // wrong version
        std::string("\x01\x63") + std::string(22, '\0'), // unknown kind
        // a head claiming a 255-byte address in a 30-byte frame
        std::string("\x01\x05\0\0\0\0\0\0", 8) + std::string(12, '\0') + std::string("\xFF\0\0\0", 4) + "abcdef",
    };
    for (const auto& g : garbage) raw.SendRaw(g);
    // A message before logging in, and a reply to a request it never got.
    WireFrame hello;
    hello.kind = FrameKind::Hello;
    hello.aux = 1000;
    raw.Send(hello);
    WireFrame msg;
    msg.kind = FrameKind::Msg;
    msg.address = "ROOT@ADMIN";
    raw.Send(msg);
    ASSERT_TRUE(raw.Login("BRKB@TRADER", "trader2"));
    WireFrame reply;
    reply.kind = FrameKind::Reply;
    reply.id = 12345;
    raw.Send(reply);
    // Multi-part messages are dropped too.
    raw.sock.send(zmq::buffer(std::string("a")), zmq::send_flags::sndmore);
    raw.sock.send(zmq::buffer(std::string("b")), zmq::send_flags::none);

    EXPECT_TRUE(EchoWorks(a));
    EXPECT_TRUE(EchoWorks(b));
    EXPECT_TRUE(WaitUntil([&] { return sim.LogHas("malformed frame"); }));
    EXPECT_TRUE(sim.LogHas("not logged in"));
    // The raw peer's frames after its login travel on their own connection: the echoes above may
    // overtake them.
    EXPECT_TRUE(WaitUntil([&] { return sim.LogHas("to no request of it"); }));
    EXPECT_TRUE(WaitUntil([&] { return sim.LogHas("multi-part"); }));
    EXPECT_TRUE(a.rec.Of(0, 0).empty()); // the unauthenticated message never arrived
}

TEST_F(LinkTest, SenderCannotBeForged)
{
    // The wire carries no sender from a client; whatever a client puts in a message, the receiver
    // sees the router's stamp.
    RawPeer raw(sim.router.Endpoint());
    ASSERT_TRUE(raw.Login("BRKB@TRADER", "trader2"));
    WireFrame forged;
    forged.kind = FrameKind::Msg;
    forged.type = 0x530;
    forged.address = "ROOT@ADMIN";
    forged.text = "ROOT@ADMIN"; // no meaning on a message; dropped by the router
    raw.Send(forged);
    ASSERT_TRUE(WaitUntil([&] { return !a.rec.Of(0, 0x530).empty(); }));
    EXPECT_EQ(a.rec.Of(0, 0x530)[0].address, "BRKB@TRADER");
    EXPECT_FALSE(a.session.GroupContainsUser("Commanders", "BRKB@TRADER"));
}

TEST_F(LinkTest, MalformedFrameFromTheRouterIsDroppedWithALogLine)
{
    // A ROUTER that answers HELLO with garbage then WELCOME: the client logs and carries on.
    zmq::context_t ctx{1};
    zmq::socket_t fake(ctx, zmq::socket_type::router);
    fake.set(zmq::sockopt::linger, 0);
    fake.bind("tcp://127.0.0.1:*");
    Client c;
    ASSERT_TRUE(c.Open(fake.get(zmq::sockopt::last_endpoint)));
    zmq::message_t id, frame;
    fake.set(zmq::sockopt::rcvtimeo, 3000);
    ASSERT_TRUE(fake.recv(id));
    ASSERT_TRUE(fake.recv(frame));
    const std::string rid(static_cast<const char*>(id.data()), id.size());
    fake.send(zmq::buffer(rid), zmq::send_flags::sndmore);
    fake.send(zmq::buffer(std::string("\x01\x05garbage")), zmq::send_flags::none);
    WireFrame welcome;
    welcome.kind = FrameKind::Welcome;
    fake.send(zmq::buffer(rid), zmq::send_flags::sndmore);
    fake.send(EncodeFrame(welcome), zmq::send_flags::none);
    ASSERT_TRUE(WaitUntil([&] { return c.session.IsLinkUp(); }));
    bool logged = false;
    for (const auto& l : c.Log()) logged |= l.find("malformed frame") != std::string::npos;
    EXPECT_TRUE(logged);
}

} // namespace

namespace {

// A callback that hangs longer than the link's time-out while messages stream in: the library
// holds no more than its byte bound of them (the rest waits at the router), does not take its own
// pause for a silent router, and delivers every message in order once the callback goes on.
TEST(LinkQueue, AHungCallbackFillsTheBoundedQueueAndTheLinkStays)
{
    Sim sim;
    ASSERT_TRUE(sim.router.Start()) << sim.router.LastError();
    Client sender;
    ASSERT_TRUE(sender.Open(sim.router.Endpoint()));
    ASSERT_TRUE(sender.Login("ROOT@ADMIN", "admin1"));

    std::mutex mu;
    std::condition_variable cv;
    bool hung = true;
    std::vector<std::uint32_t> got;
    std::atomic<int> losses{0};
    std::vector<std::string> log;
    std::mutex logMu;
    CommServSession session;
    CommServSettings s;
    s.endpoint = sim.router.Endpoint();
    s.sendTimeoutMs = 5000;
    s.pingMs = kPingMs;
    s.linkTimeoutMs = kLinkTimeoutMs;
    s.queueBytes = 256u * 1024u;
    ASSERT_TRUE(session.Open(s));
    session.SetLogSink([&](const std::string& line) {
        std::lock_guard lock(logMu);
        log.push_back(line);
    });
    ASSERT_TRUE(session.RegisterCallback("TEST", [&](CommServMsg* m, CommServMsg*) -> std::uint32_t {
        if (!m) return COMMSERV_RC_HANDLED;
        if (m->msgClass == COMMSERV_CLASS_SYSTEM && m->type == COMMSERV_EV_DISCONNECTED) ++losses;
        if (m->type != 0x700 || m->bodyLength < 4) return COMMSERV_RC_HANDLED;
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return !hung; });
        std::uint32_t n = 0;
        std::memcpy(&n, m->body, sizeof n);
        got.push_back(n);
        return COMMSERV_RC_HANDLED;
    }));
    ASSERT_TRUE(session.Identify("BRKA@TRADER", "trader1", kExtra));

    constexpr std::uint32_t kCount = 3000; // 3 MB: past the library's bound, far below the router's cap
    std::string body(1024, 'q');
    for (std::uint32_t i = 0; i < kCount; ++i) {
        std::memcpy(body.data(), &i, sizeof i);
        Msg m("BRKA@TRADER", 0x700);
        CommServSetMsgBody(m.get(), body.data(), static_cast<std::uint32_t>(body.size()));
        ASSERT_TRUE(sender.session.PostMsg(m.get()));
    }
    auto logHas = [&](const std::string& part) {
        std::lock_guard lock(logMu);
        return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    };
    ASSERT_TRUE(WaitUntil([&] { return logHas("reading from the router waits"); }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(kLinkTimeoutMs * 2));
    {
        std::lock_guard lock(mu);
        hung = false;
    }
    cv.notify_all();
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(mu);
        return got.size() == kCount;
    }, 20000));
    for (std::uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(got[i], i);
    EXPECT_EQ(losses.load(), 0);
    EXPECT_TRUE(session.IsLoggedIn());
    EXPECT_TRUE(logHas("caught up"));
    session.Close();
}

} // namespace
