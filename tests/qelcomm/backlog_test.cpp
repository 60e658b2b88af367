// The library's backlog of received messages under floods: a filter drops what the program would
// refuse before it queues, a callback that takes nothing gives the link up after the pause limit
// (the router cuts such a client unseen otherwise) and hears of it before the stale backlog, a
// login asked meanwhile goes on a fresh link, and a group question can be asked without waiting.
#include "SimHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

using namespace qtest;

namespace {

// A receiving client whose callback can be held, counting what it is given.
class HeldReceiver {
public:
    explicit HeldReceiver(const std::string& endpoint, std::uint32_t pauseLimitMs)
    {
        CommServSettings s;
        s.endpoint = endpoint;
        s.sendTimeoutMs = 10000;
        s.pingMs = kPingMs;
        s.linkTimeoutMs = kSteadyLinkMs;
        s.queueBytes = 256u * 1024u;
        s.pauseLimitMs = pauseLimitMs;
        opened_ = session.Open(s);
        session.SetLogSink([this](const std::string& line) {
            std::lock_guard lock(mu_);
            log_.push_back(line);
        });
        opened_ = opened_ && session.RegisterCallback("TEST", [this](CommServMsg* m, CommServMsg*) -> std::uint32_t {
            if (!m) return COMMSERV_RC_HANDLED;
            std::unique_lock lock(mu_);
            if (m->msgClass == COMMSERV_CLASS_SYSTEM && !m->address[0]) {
                events_.push_back(m->type);
                return COMMSERV_RC_HANDLED;
            }
            if (m->type == 0x700) {
                ++taken_;
                cv_.wait(lock, [&] { return !held_; });
            } else if (std::strcmp(m->address, "ROOT@ADMIN") == 0) { // not the services' own
                others_.push_back(m->type);
            }
            return COMMSERV_RC_HANDLED;
        });
    }
    // The library's threads stop before what the callback and the log sink write to is gone.
    ~HeldReceiver()
    {
        Release();
        session.Close();
    }
    HeldReceiver(const HeldReceiver&) = delete;
    HeldReceiver& operator=(const HeldReceiver&) = delete;
    void Release()
    {
        {
            std::lock_guard lock(mu_);
            held_ = false;
        }
        cv_.notify_all();
    }
    bool Opened() const { return opened_; }
    bool LogHas(const std::string& part)
    {
        std::lock_guard lock(mu_);
        return std::any_of(log_.begin(), log_.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    std::vector<std::uint16_t> Events()
    {
        std::lock_guard lock(mu_);
        return events_;
    }
    std::vector<std::uint16_t> Others()
    {
        std::lock_guard lock(mu_);
        return others_;
    }
    std::uint32_t Taken()
    {
        std::lock_guard lock(mu_);
        return taken_;
    }

    CommServSession session;

private:
    bool opened_ = false;
    std::mutex mu_;
    std::condition_variable cv_;
    bool held_ = true;
    std::uint32_t taken_ = 0;
    std::vector<std::uint16_t> events_;
    std::vector<std::uint16_t> others_;
    std::vector<std::string> log_;
};

void PostMany(Client& sender, const char* to, std::uint16_t type, std::uint32_t count, std::size_t size)
{
    std::string body(size, 'q');
    for (std::uint32_t i = 0; i < count; ++i) {
        Msg m(to, type);
        CommServSetMsgBody(m.get(), body.data(), static_cast<std::uint32_t>(body.size()));
        ASSERT_TRUE(sender.session.PostMsg(m.get()));
    }
}

// A router, a sender logged in as ROOT@ADMIN and, once asked for, a receiver whose callback is held.
class Backlog : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim.router.Start()) << sim.router.LastError(); }

    // The sender logged in and the receiver opened with that pause limit (not yet logged in, so a
    // test may set its filter first).
    void OpenSenderAndReceiver(std::uint32_t pauseLimitMs)
    {
        ASSERT_TRUE(sender.Open(sim.router.Endpoint()));
        ASSERT_TRUE(sender.Login("ROOT@ADMIN", "admin1"));
        heldReceiver = std::make_unique<HeldReceiver>(sim.router.Endpoint(), pauseLimitMs);
        ASSERT_TRUE(heldReceiver->Opened());
    }
    void ReceiverLogsIn() { ASSERT_TRUE(heldReceiver->session.Identify("BRKA@TRADER", "trader1", kExtra)); }

    // Declared in this order so that the clients close before the router stops.
    Sim sim;
    Client sender;
    std::unique_ptr<HeldReceiver> heldReceiver;
};

// The callback takes nothing past the pause limit: the client says goodbye, logs in again on a
// new link, and once the callback goes on it hears first that the link was lost, the backlog of
// the lost link being dropped rather than delivered; what comes after the new login arrives.
TEST_F(Backlog, ACallbackThatTakesNothingGivesTheLinkUpAndHearsOfItFirst)
{
    ASSERT_NO_FATAL_FAILURE(OpenSenderAndReceiver(300));
    ASSERT_NO_FATAL_FAILURE(ReceiverLogsIn());
    HeldReceiver& receiver = *heldReceiver;

    constexpr std::uint32_t kCount = 3000; // 3 MB, past the receiver's bound of 256 KB
    PostMany(sender, "BRKA@TRADER", 0x700, kCount, 1024);
    ASSERT_TRUE(WaitUntil([&] { return receiver.LogHas("reading waited for the callback for 300 ms"); }, 30000));
    // Logged in again on the new link while the callback is still held.
    ASSERT_TRUE(WaitUntil([&] { return receiver.session.IsLoggedIn(); }, 30000));
    const std::size_t eventsBefore = receiver.Events().size();
    receiver.Release();
    ASSERT_TRUE(WaitUntil([&] { return receiver.LogHas("messages of a lost link that the callback had not taken"); }));
    ASSERT_TRUE(WaitUntil([&] {
        const auto e = receiver.Events();
        return std::find(e.begin() + static_cast<long>(std::min(eventsBefore, e.size())), e.end(), COMMSERV_EV_CONNECTED) != e.end();
    }));
    EXPECT_LT(receiver.Taken(), kCount) << "the lost link's backlog was delivered";
    const auto events = receiver.Events();
    EXPECT_EQ(events[eventsBefore], COMMSERV_EV_DISCONNECTED);
    EXPECT_NE(std::find(events.begin() + static_cast<long>(eventsBefore), events.end(), COMMSERV_EV_CONNECTED), events.end());

    Msg after("BRKA@TRADER", 0x701);
    ASSERT_TRUE(sender.session.PostMsg(after.get()));
    EXPECT_TRUE(WaitUntil([&] { return receiver.Others() == std::vector<std::uint16_t>{0x701}; }));
}

// A login asked while reading waits for the callback would wait behind all that is not read: it
// goes on a fresh link and is answered.
TEST_F(Backlog, ALoginAskedWhileReadingWaitsIsAnswered)
{
    ASSERT_NO_FATAL_FAILURE(OpenSenderAndReceiver(600000));
    ASSERT_NO_FATAL_FAILURE(ReceiverLogsIn());
    HeldReceiver& receiver = *heldReceiver;
    PostMany(sender, "BRKA@TRADER", 0x700, 3000, 1024);
    ASSERT_TRUE(WaitUntil([&] { return receiver.LogHas("reading from the router waits"); }, 30000));

    auto login = std::async(std::launch::async, [&] {
        const int ok = receiver.session.Identify("BRKA@TRADER", "trader1", kExtra);
        return ok ? std::string() : std::string(CommServGetLastError());
    });
    ASSERT_TRUE(WaitUntil([&] { return receiver.LogHas("a login was asked while reading waited for the callback"); }));
    receiver.Release();
    EXPECT_EQ(login.get(), "");
    EXPECT_TRUE(receiver.session.IsLoggedIn());
}

// Messages the filter drops never queue: a held callback with a flood of them behind it does not
// make the library stop reading, and what the filter keeps arrives in order.
TEST_F(Backlog, WhatTheFilterDropsTakesNoRoomInTheQueue)
{
    ASSERT_NO_FATAL_FAILURE(OpenSenderAndReceiver(600000));
    HeldReceiver& receiver = *heldReceiver;
    std::atomic<std::uint64_t> judged{0};
    ASSERT_TRUE(receiver.session.SetFilter([&](const CommServMsg* m) {
        ++judged;
        return m->type != 0x777;
    }));
    ASSERT_NO_FATAL_FAILURE(ReceiverLogsIn());

    PostMany(sender, "BRKA@TRADER", 0x700, 1, 16); // holds the callback
    PostMany(sender, "BRKA@TRADER", 0x777, 20000, 1024); // 20 MB, far past the bound of 256 KB
    PostMany(sender, "BRKA@TRADER", 0x701, 1, 16);
    ASSERT_TRUE(WaitUntil([&] { return judged.load() >= 20002; }, 60000));
    EXPECT_FALSE(receiver.LogHas("reading from the router waits"));
    receiver.Release();
    ASSERT_TRUE(WaitUntil([&] { return !receiver.Others().empty(); }));
    EXPECT_EQ(receiver.Others(), std::vector<std::uint16_t>{0x701});
    EXPECT_EQ(receiver.Taken(), 1u);
}

// The group question without waiting: the completion runs on the library's thread with the
// answer as a "4" integer.
TEST_F(Backlog, AGroupQuestionWithoutWaitingIsAnswered)
{
    Client c;
    ASSERT_TRUE(c.Open(sim.router.Endpoint()));
    ASSERT_TRUE(c.Login("BRKA@TRADER", "trader1"));
    struct Answer {
        std::promise<std::pair<std::string, std::uint32_t>> got;
    };
    auto ask = [&](const char* who) {
        Answer a;
        auto f = a.got.get_future();
        EXPECT_TRUE(c.session.AsynchGroupContainsUser("Commanders", who, [](CommServMsg* reply, void* context) {
            std::uint32_t yes = 7;
            const char* error = CommServGetReplyError(reply);
            CommServMsgParse(reply, "4", &yes);
            static_cast<Answer*>(context)->got.set_value({error ? error : "", yes});
        }, &a));
        return f.get();
    };
    EXPECT_EQ(ask("ROOT@ADMIN"), std::make_pair(std::string(), 1u));
    EXPECT_EQ(ask("BRKB@TRADER"), std::make_pair(std::string(), 0u));
    EXPECT_EQ(sim.router.GroupQuestions("BRKA@TRADER"), 2u);
}

} // namespace
