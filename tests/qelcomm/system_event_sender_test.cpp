// System events (class 127) are the router's when they carry no sender. A peer's post of one (the
// router stamps it with the peer's address) changes nothing in the library: the session is not
// logged in by it, its link stays as it is, and the program gets the message as it was sent, with
// its sender, to judge for itself. Each burst of them writes one log line.
//
// A logged-in session is tested through the simulator; a session not logged in yet, or logging in
// again after its link was cut, through a stand-in router that forwards whatever it is told to,
// as a router that does not refuse a peer's system events would.
#include "GuardSim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using namespace qtest;

namespace {

constexpr const char* kTrader = "BRKA@TRADER";
constexpr const char* kVersion = "msgcurver=60 msgprevver=60";
constexpr const char* kIgnoredLine = "Ignored connected events (0xFF13)";
constexpr std::uint16_t kUserMessage = 0x530;

struct Forged {
    std::uint16_t type;
    std::vector<std::string> texts;
};

// Every system event the router or the library sends, with a body a forger would give it.
const std::vector<Forged>& ForgedEvents()
{
    static const std::vector<Forged> all = {
        {COMMSERV_EV_CONNECTED, {kVersion}},
        {COMMSERV_EV_CONNECTED_LIST, {}},
        {COMMSERV_EV_LOGINFAILED, {"Wrong user name or password"}},
        {COMMSERV_EV_DISCONNECTED, {}},
        {COMMSERV_EV_NAME, {kTrader}},
        {COMMSERV_EV_ERROR, {"CONNECTFAILED No link to the messaging server"}},
        {COMMSERV_EV_GONE_LIST, {"ROOT@ADMIN"}},
    };
    return all;
}

std::string TextsBody(const std::vector<std::string>& texts)
{
    std::string body;
    for (const auto& t : texts) body += t + std::string(1, '\0');
    return body;
}

std::string Describe(const Seen& s)
{
    std::string out = std::to_string(s.msgClass) + "/" + std::to_string(s.type) + " from \"" + s.address + "\":";
    for (const auto& t : s.texts) out += " [" + t + "]";
    return out;
}

// What the program must get: each forged event as it was sent, with its sender, then the marker;
// and no system event of the router's or the library's own.
void ExpectHandedOnAsSent(const std::vector<Seen>& all, const std::string& sender)
{
    std::vector<Seen> seen;
    for (const auto& s : all) {
        if (s.address == sender) seen.push_back(s);
        EXPECT_FALSE(s.msgClass == COMMSERV_CLASS_SYSTEM && s.address.empty()) << Describe(s);
    }
    std::vector<std::string> want;
    for (const auto& f : ForgedEvents()) {
        Seen s;
        s.msgClass = COMMSERV_CLASS_SYSTEM;
        s.type = f.type;
        s.address = sender;
        s.texts = f.texts;
        want.push_back(Describe(s));
    }
    Seen marker;
    marker.type = kUserMessage;
    marker.address = sender;
    marker.texts = {"end"};
    want.push_back(Describe(marker));
    std::vector<std::string> got;
    for (const auto& s : seen) got.push_back(Describe(s));
    EXPECT_EQ(got, want);
}

// The ignored-event lines of a client's log, and the events they count.
std::uint64_t IgnoredCounted(Client& c, std::size_t* lines = nullptr)
{
    std::uint64_t n = 0;
    std::size_t count = 0;
    for (const auto& line : c.Log()) {
        const auto at = line.find(kIgnoredLine);
        if (at == std::string::npos) continue;
        ++count;
        const auto colon = line.find(": ", at);
        if (colon != std::string::npos) n += std::strtoull(line.c_str() + colon + 2, nullptr, 10);
    }
    if (lines) *lines = count;
    return n;
}

// A router that welcomes its one client, answers its pings, keeps its logins for the test to
// answer, and sends it whatever the test gives, sender and all.
class StandInRouter {
public:
    StandInRouter()
    {
        sock_.set(zmq::sockopt::linger, 0);
        sock_.bind("tcp://127.0.0.1:*");
        endpoint_ = sock_.get(zmq::sockopt::last_endpoint);
        thread_ = std::thread([this] { Loop(); });
    }
    ~StandInRouter()
    {
        stop_ = true;
        thread_.join();
    }
    const std::string& Endpoint() const { return endpoint_; }

    void Send(const WireFrame& f)
    {
        zmq::message_t m = EncodeFrame(f);
        std::lock_guard lock(mu_);
        outbox_.emplace_back(static_cast<const char*>(m.data()), m.size());
    }
    void SendEvent(const std::string& sender, std::uint16_t type, const std::vector<std::string>& texts,
                   std::uint8_t cls = COMMSERV_CLASS_SYSTEM)
    {
        const std::string body = TextsBody(texts);
        WireFrame f;
        f.kind = FrameKind::Msg;
        f.msgClass = cls;
        f.type = type;
        f.address = sender;
        f.body = reinterpret_cast<const std::uint8_t*>(body.data());
        f.bodyLength = static_cast<std::uint32_t>(body.size());
        Send(f);
    }
    // Every forged event from `sender`, then a user message that marks their end.
    void SendForged(const std::string& sender)
    {
        for (const auto& f : ForgedEvents()) SendEvent(sender, f.type, f.texts);
        SendEvent(sender, kUserMessage, {"end"}, 0);
    }
    // The router's own answer to a good login.
    void Accept(std::uint64_t loginId)
    {
        SendEvent("", COMMSERV_EV_CONNECTED_LIST, {kTrader, "ROOT@ADMIN"});
        SendEvent("", COMMSERV_EV_CONNECTED, {kVersion});
        WireFrame result;
        result.kind = FrameKind::Result;
        result.id = loginId;
        result.aux = 1;
        Send(result);
    }
    void Cut()
    {
        WireFrame cut;
        cut.kind = FrameKind::Cut;
        cut.text = "cut by the test";
        Send(cut);
    }
    // The ids of the logins received so far.
    std::vector<std::uint64_t> Logins()
    {
        std::lock_guard lock(mu_);
        return logins_;
    }
    bool WaitLogins(std::size_t n)
    {
        return WaitUntil([&] { return Logins().size() >= n; });
    }

private:
    void SendTo(const std::string& rid, const void* data, std::size_t size)
    {
        sock_.send(zmq::buffer(rid), zmq::send_flags::sndmore);
        sock_.send(zmq::buffer(data, size), zmq::send_flags::none);
    }
    void Reply(const std::string& rid, FrameKind kind)
    {
        WireFrame f;
        f.kind = kind;
        zmq::message_t m = EncodeFrame(f);
        SendTo(rid, m.data(), m.size());
    }
    void Loop()
    {
        sock_.set(zmq::sockopt::rcvtimeo, 10);
        while (!stop_) {
            std::vector<std::string> out;
            std::string rid;
            {
                std::lock_guard lock(mu_);
                out.swap(outbox_);
                rid = rid_;
            }
            for (const auto& frame : out) SendTo(rid, frame.data(), frame.size());
            zmq::message_t id, raw;
            if (!sock_.recv(id) || !id.more() || !sock_.recv(raw)) continue;
            const std::string from(static_cast<const char*>(id.data()), id.size());
            WireFrame f;
            if (!DecodeFrame(raw.data(), raw.size(), f)) continue;
            if (f.kind == FrameKind::Hello) {
                {
                    std::lock_guard lock(mu_);
                    rid_ = from; // the client's latest connection
                }
                Reply(from, FrameKind::Welcome);
            } else if (f.kind == FrameKind::Ping) {
                Reply(from, FrameKind::Pong);
            } else if (f.kind == FrameKind::Login) {
                std::lock_guard lock(mu_);
                logins_.push_back(f.id);
            }
        }
    }

    zmq::context_t ctx_{1};
    zmq::socket_t sock_{ctx_, zmq::socket_type::router};
    std::string endpoint_;
    std::atomic<bool> stop_{false};
    std::mutex mu_;
    std::string rid_;
    std::vector<std::string> outbox_;
    std::vector<std::uint64_t> logins_;
    std::thread thread_; // last: started once the rest is made
};

bool OpenOn(Client& c, const std::string& endpoint)
{
    // A long answer time: a login the test holds unanswered must not time out meanwhile.
    return c.Open(endpoint, 30000, kSteadyLinkMs) && WaitUntil([&] { return c.session.IsLinkUp(); });
}

std::size_t MarkersSeen(Client& c) { return c.rec.Of(0, kUserMessage).size(); }

// The link is up and nobody logged in: forged events, a connected event among them, leave the
// session logged out and its link up.
TEST(SystemEventSender, ASessionNotLoggedInStaysSoWhateverAPeerSends)
{
    StandInRouter router;
    Client c;
    ASSERT_TRUE(OpenOn(c, router.Endpoint()));
    router.SendForged(kTrader);
    ASSERT_TRUE(WaitUntil([&] { return MarkersSeen(c) == 1; }));
    EXPECT_FALSE(c.session.IsLoggedIn());
    EXPECT_TRUE(c.session.IsLinkUp());
    ExpectHandedOnAsSent(c.rec.All(), kTrader);

    // The log names the senders, escaped, and leaves the events' texts out.
    router.SendEvent("EVIL\nline", COMMSERV_EV_CONNECTED, {"forged text"});
    ASSERT_TRUE(WaitUntil([&] { return IgnoredCounted(c) == 2; }));
    std::string lines;
    for (const auto& line : c.Log())
        if (line.find(kIgnoredLine) != std::string::npos) lines += line + "\n";
    EXPECT_NE(lines.find("\"BRKA@TRADER\""), std::string::npos) << lines;
    EXPECT_NE(lines.find("\"EVIL\\x0Aline\""), std::string::npos) << lines;
    EXPECT_EQ(lines.find("forged text"), std::string::npos) << lines;
    EXPECT_EQ(lines.find(kVersion), std::string::npos) << lines;
    EXPECT_FALSE(c.session.IsLoggedIn());
}

// A login the router has not answered yet, the first one or the library's own after its link was
// cut: a peer's connected event does not complete it; the router's answer does.
TEST(SystemEventSender, ALoginInFlightIsCompletedOnlyByTheRouter)
{
    for (const bool afterCut : {false, true}) {
        SCOPED_TRACE(afterCut ? "automatic re-login after a cut" : "first login");
        StandInRouter router;
        Client c;
        ASSERT_TRUE(OpenOn(c, router.Endpoint()));
        auto login = std::async(std::launch::async, [&] { return c.Login(kTrader, "trader1"); });
        ASSERT_TRUE(router.WaitLogins(1));
        if (afterCut) {
            router.Accept(router.Logins()[0]);
            ASSERT_TRUE(login.get());
            ASSERT_TRUE(c.session.IsLoggedIn());
            router.Cut();
            // The library tells of the loss itself, then logs in again on the new connection.
            ASSERT_TRUE(c.rec.WaitEvent(COMMSERV_EV_DISCONNECTED));
            ASSERT_TRUE(WaitUntil([&] {
                for (const auto& s : c.rec.Events(COMMSERV_EV_CONNECTED_LIST))
                    if (s.texts.empty()) return true;
                return false;
            }));
            ASSERT_TRUE(router.WaitLogins(2));
            ASSERT_TRUE(c.session.IsLinkUp());
        }
        EXPECT_FALSE(c.session.IsLoggedIn());
        c.rec.Clear();

        router.SendForged(kTrader);
        ASSERT_TRUE(WaitUntil([&] { return MarkersSeen(c) == 1; }));
        EXPECT_FALSE(c.session.IsLoggedIn());
        EXPECT_TRUE(c.session.IsLinkUp());
        ExpectHandedOnAsSent(c.rec.All(), kTrader);
        if (!afterCut) {
            EXPECT_EQ(login.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
                << "the login waits for the router's answer";
        }

        c.rec.Clear();
        router.Accept(router.Logins().back());
        if (!afterCut) {
            EXPECT_TRUE(login.get());
        }
        ASSERT_TRUE(WaitUntil([&] { return c.session.IsLoggedIn(); }));
        ASSERT_TRUE(c.rec.WaitEvent(COMMSERV_EV_CONNECTED));
        const auto connected = c.rec.Events(COMMSERV_EV_CONNECTED);
        ASSERT_EQ(connected.size(), 1u);
        EXPECT_EQ(connected[0].address, "");
        EXPECT_EQ(connected[0].texts, std::vector<std::string>{kVersion});
    }
}

// On the simulator: a trader posts every system event to a logged-in operator. The operator's
// session stays logged in with its link up, raises nothing of its own, and still works.
TEST(SystemEventSender, ALoggedInSessionIsNotTakenDownByAPeersEvents)
{
    Sim sim;
    ASSERT_TRUE(sim.router.Start()) << sim.router.LastError();
    Client admin, trader;
    ASSERT_TRUE(admin.Open(sim.router.Endpoint(), 5000, kSteadyLinkMs));
    ASSERT_TRUE(trader.Open(sim.router.Endpoint(), 5000, kSteadyLinkMs));
    ASSERT_TRUE(admin.Login("ROOT@ADMIN", "admin1"));
    ASSERT_TRUE(trader.Login(kTrader, "trader1"));
    ASSERT_TRUE(admin.rec.WaitEvent(COMMSERV_EV_CONNECTED));
    admin.rec.Clear();

    auto post = [&](std::uint8_t cls, std::uint16_t type, const std::vector<std::string>& texts) {
        Msg m("ROOT@ADMIN", type, cls);
        for (const auto& t : texts) CommServMsgCompose(m.get(), "c", t.c_str());
        return trader.session.PostMsg(m.get()) != 0;
    };
    for (const auto& f : ForgedEvents()) ASSERT_TRUE(post(COMMSERV_CLASS_SYSTEM, f.type, f.texts));
    ASSERT_TRUE(post(0, kUserMessage, {"end"}));
    ASSERT_TRUE(WaitUntil([&] { return MarkersSeen(admin) == 1; }));
    EXPECT_TRUE(admin.session.IsLoggedIn());
    EXPECT_TRUE(admin.session.IsLinkUp());
    ExpectHandedOnAsSent(admin.rec.All(), kTrader);
    Msg req("SIM.test", 1);
    Msg reply;
    EXPECT_TRUE(admin.session.SendMsg(req.get(), reply.get())) << CommServGetLastError();

    // A flood of forged connected events: counted whole, in a line a burst, not a line each.
    constexpr int kFlood = 30;
    for (int i = 0; i < kFlood; ++i) ASSERT_TRUE(post(COMMSERV_CLASS_SYSTEM, COMMSERV_EV_CONNECTED, {kVersion}));
    ASSERT_TRUE(WaitUntil([&] { return IgnoredCounted(admin) == kFlood + 1; }));
    std::size_t lines = 0;
    IgnoredCounted(admin, &lines);
    EXPECT_LE(lines, 3u);
    EXPECT_TRUE(admin.session.IsLoggedIn());
}

} // namespace
