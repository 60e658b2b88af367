// Every send form through the router: synchronous, asynchronous, post, deferred reply, groups,
// scripted failures, ping ticks and the threads things happen on.
#include "TwoClients.h"

#include "Voice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace qtest;

namespace {

using SendTest = TwoClientsTest;

TEST_F(SendTest, SyncSendGetsTheServiceReply)
{
    Msg req("sim.TEST", 1, 0, COMMSERV_HEADER_COREMSG); // addresses compare without regard to case
    ASSERT_TRUE(CommServMsgCompose(req.get(), "4c", 77u, "hello"));
    Msg reply;
    ASSERT_TRUE(a.session.SendMsg(req.get(), reply.get())) << CommServGetReplyError(reply.get());
    EXPECT_EQ(CommServGetReplyError(reply.get()), nullptr);
    EXPECT_STREQ(reply->address, "SIM.test");
    EXPECT_EQ(reply->type, 1);
    EXPECT_EQ(reply->header, COMMSERV_HEADER_COREMSG);
    std::uint32_t n = 0;
    const char* text = nullptr;
    ASSERT_TRUE(CommServMsgParse(reply.get(), "4c", &n, &text));
    EXPECT_EQ(n, 77u);
    EXPECT_STREQ(text, "hello");
}

TEST_F(SendTest, ReplyErrorsCarryTheirText)
{
    struct Case {
        const char* to;
        std::uint16_t type;
        const char* expect;
    };
    const Case cases[] = {
        {"NO.such", 1, "Address not found"},
        {"SIM.test", 4, "Access denied"}, // the service refuses
    };
    for (const auto& k : cases) {
        Msg req(k.to, k.type);
        Msg reply;
        EXPECT_FALSE(a.session.SendMsg(req.get(), reply.get()));
        ASSERT_NE(CommServGetReplyError(reply.get()), nullptr);
        EXPECT_NE(std::string(CommServGetReplyError(reply.get())).find(k.expect), std::string::npos)
            << CommServGetReplyError(reply.get());
    }
    // A later good exchange clears the error of a reused reply message.
    Msg req("SIM.test", 1);
    Msg reply;
    EXPECT_FALSE(a.session.SendMsg(Msg("NO.such", 1).get(), reply.get()));
    EXPECT_TRUE(a.session.SendMsg(req.get(), reply.get()));
    EXPECT_EQ(CommServGetReplyError(reply.get()), nullptr);
}

TEST_F(SendTest, ScriptedReplies)
{
    vorna::sim::ReplyRule drop;
    drop.drop = true;
    drop.times = 1;
    sim.router.SetReplyRule("SIM.test", drop);
    Client slow;
    ASSERT_TRUE(slow.Open(sim.router.Endpoint(), 400));
    ASSERT_TRUE(slow.Login("BRKB@TRADER", "trader2"));
    Msg req("SIM.test", 1);
    Msg reply;
    EXPECT_FALSE(slow.session.SendMsg(req.get(), reply.get()));
    EXPECT_NE(std::string(CommServGetReplyError(reply.get())).find("timeout"), std::string::npos);
    // The rule was for one reply only.
    EXPECT_TRUE(slow.session.SendMsg(req.get(), reply.get()));

    vorna::sim::ReplyRule err;
    err.error = "Service busy";
    err.times = 1;
    sim.router.SetReplyRule("SIM.test", err);
    EXPECT_FALSE(a.session.SendMsg(req.get(), reply.get()));
    EXPECT_STREQ(CommServGetReplyError(reply.get()), "Service busy");

    vorna::sim::ReplyRule bad;
    bad.malformed = true;
    bad.times = 1;
    sim.router.SetReplyRule("SIM.test", bad);
    Msg text("SIM.test", 1);
    CommServMsgCompose(text.get(), "c", "abc");
    ASSERT_TRUE(a.session.SendMsg(text.get(), reply.get()));
    const char* t = nullptr;
    EXPECT_FALSE(CommServMsgParse(reply.get(), "c", &t)); // the text lost its terminator

    vorna::sim::ReplyRule late;
    late.delayMs = 150;
    late.times = 1;
    sim.router.SetReplyRule("SIM.test", late);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(a.session.SendMsg(req.get(), reply.get()));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(140));
}

TEST_F(SendTest, LateReplyAfterTimeoutIsDroppedAndNextExchangeIsClean)
{
    Client c;
    ASSERT_TRUE(c.Open(sim.router.Endpoint(), 400));
    ASSERT_TRUE(c.Login("BRKB@TRADER", "trader2"));
    Msg slow("SIM.test", 2);
    CommServMsgCompose(slow.get(), "4c", 700u, "late");
    Msg reply;
    EXPECT_FALSE(c.session.SendMsg(slow.get(), reply.get()));
    Msg quick("SIM.test", 1);
    CommServMsgCompose(quick.get(), "c", "quick");
    std::this_thread::sleep_for(std::chrono::milliseconds(400)); // the late reply arrives meanwhile
    ASSERT_TRUE(c.session.SendMsg(quick.get(), reply.get()));
    EXPECT_EQ(reply.Text(), "quick");
}

struct AsyncResult {
    std::promise<std::tuple<std::string, std::string, std::thread::id>> done;
    std::atomic<int> calls{0};
};

void OnAsync(CommServMsg* reply, void* context)
{
    auto* r = static_cast<AsyncResult*>(context);
    const char* err = CommServGetReplyError(reply);
    const char* text = nullptr;
    CommServMsgParse(reply, "c", &text);
    if (r->calls++ == 0) r->done.set_value({err ? err : "", text ? text : "", std::this_thread::get_id()});
}

TEST_F(SendTest, AsyncCompletionRunsOnceOnTheLibraryThread)
{
    AsyncResult r;
    {
        Msg req("SIM.test", 1);
        CommServMsgCompose(req.get(), "c", "async");
        ASSERT_TRUE(a.session.AsynchSendMsg(req.get(), &OnAsync, &r));
    } // the message may go right after the call
    auto fut = r.done.get_future();
    ASSERT_EQ(fut.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    auto [err, text, thread] = fut.get();
    EXPECT_EQ(err, "");
    EXPECT_EQ(text, "async");
    EXPECT_NE(thread, std::this_thread::get_id());
    ASSERT_TRUE(WaitUntil([&] { return a.rec.TickThread() != std::thread::id(); }));
    EXPECT_EQ(thread, a.rec.TickThread()); // the thread the callback runs on
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(r.calls.load(), 1);
}

TEST_F(SendTest, AsyncTimeoutAndUnknownAddressCompleteWithError)
{
    Client c;
    ASSERT_TRUE(c.Open(sim.router.Endpoint(), 400));
    ASSERT_TRUE(c.Login("BRKB@TRADER", "trader2"));
    vorna::sim::ReplyRule drop;
    drop.drop = true;
    sim.router.SetReplyRule("SIM.test", drop);
    for (const char* to : {"SIM.test", "NO.where"}) {
        AsyncResult r;
        Msg req(to, 1);
        ASSERT_TRUE(c.session.AsynchSendMsg(req.get(), &OnAsync, &r));
        auto fut = r.done.get_future();
        ASSERT_EQ(fut.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_NE(std::get<0>(fut.get()), "") << to;
    }
}

TEST_F(SendTest, PostReachesAnotherClientWithTheTrueSender)
{
    Msg post("brka@TRADER", 0x530, 0);
    CommServMsgCompose(post.get(), "c", "notice");
    ASSERT_TRUE(a.session.PostMsg(post.get()));
    ASSERT_TRUE(WaitUntil([&] { return !b.rec.Of(0, 0x530).empty(); }));
    const auto got = b.rec.Of(0, 0x530)[0];
    EXPECT_EQ(got.address, "ROOT@ADMIN");
    EXPECT_EQ(got.texts, std::vector<std::string>{"notice"});
    EXPECT_FALSE(got.wantsReply);
    // The receiver asks whether the sender is an operator.
    EXPECT_TRUE(b.session.GroupContainsUser("Commanders", got.address.c_str()));
    EXPECT_TRUE(b.session.GroupContainsUser("commanders", "root@admin"));
    EXPECT_FALSE(b.session.GroupContainsUser("Commanders", "BRKA@TRADER"));
    EXPECT_FALSE(b.session.GroupContainsUser("Commanders", "NOBODY"));
}

// A filter runs on the thread that holds the socket; a post it makes joins the queue (it cannot
// take the socket that thread holds) and arrives, as do the posts that follow it.
TEST_F(SendTest, APostFromTheFilterArrives)
{
    ASSERT_TRUE(b.session.SetFilter([&](const CommServMsg* m) {
        if (m->type == 0x531) {
            Msg answer("ROOT@ADMIN", 0x532, 0);
            CommServMsgCompose(answer.get(), "c", "from the filter");
            b.session.PostMsg(answer.get());
        }
        return true;
    }));
    for (int i = 0; i < 3; ++i) {
        Msg post("brka@TRADER", 0x531, 0);
        CommServMsgCompose(post.get(), "c", "ask");
        ASSERT_TRUE(a.session.PostMsg(post.get()));
    }
    ASSERT_TRUE(WaitUntil([&] { return a.rec.Of(0, 0x532).size() == 3 && b.rec.Of(0, 0x531).size() == 3; }));
    EXPECT_EQ(a.rec.Of(0, 0x532)[0].texts, std::vector<std::string>{"from the filter"});
    EXPECT_EQ(a.rec.Of(0, 0x532)[0].address, "BRKA@TRADER");
}

// The router keeps the entry of the last destination and sender between messages: once the
// address changes hands (its holder leaves, another connection logs in under it) posts reach the
// new holder, with the true sender, and none goes to the one that left or is lost meanwhile.
TEST_F(SendTest, PostsFollowAnAddressThatChangesHands)
{
    auto post = [&](std::uint32_t i) {
        Msg m("BRKA@TRADER", 8);
        CommServMsgCompose(m.get(), "4", i);
        return a.session.PostMsg(m.get());
    };
    for (std::uint32_t i = 0; i < 50; ++i) ASSERT_TRUE(post(i));
    ASSERT_TRUE(WaitUntil([&] { return b.rec.Of(0, 8).size() == 50; }));
    b.session.Close();
    ASSERT_TRUE(a.rec.WaitEvent(COMMSERV_EV_GONE_LIST, 1, 5000)); // the others hear it left
    ASSERT_TRUE(post(1000)); // nobody holds it: reported gone to the sender
    ASSERT_TRUE(a.rec.WaitEvent(COMMSERV_EV_GONE_LIST, 2, 5000));
    EXPECT_EQ(a.rec.Events(COMMSERV_EV_GONE_LIST)[1].texts, std::vector<std::string>{"BRKA@TRADER"});
    Client c;
    ASSERT_TRUE(c.Open(sim.router.Endpoint(), 30000, kSteadyLinkMs));
    ASSERT_TRUE(c.Login("BRKA@TRADER", "trader1"));
    for (std::uint32_t i = 50; i < 100; ++i) ASSERT_TRUE(post(i));
    ASSERT_TRUE(WaitUntil([&] { return c.rec.Of(0, 8).size() == 50; }));
    const auto got = c.rec.Of(0, 8);
    for (std::uint32_t i = 0; i < got.size(); ++i) {
        std::uint32_t v;
        std::memcpy(&v, got[i].body.data(), 4);
        EXPECT_EQ(v, 50 + i);
        EXPECT_EQ(got[i].address, "ROOT@ADMIN");
    }
    EXPECT_EQ(b.rec.Of(0, 8).size(), 50u);
}

TEST_F(SendTest, PostAndReplyKeepOrderAndPostToNobodyIsDropped)
{
    for (std::uint32_t i = 0; i < 200; ++i) {
        Msg post("BRKA@TRADER", 7);
        CommServMsgCompose(post.get(), "4", i);
        ASSERT_TRUE(a.session.PostMsg(post.get()));
    }
    Msg lost("NO.where", 7);
    EXPECT_TRUE(a.session.PostMsg(lost.get())); // sent; the router drops it with a log line
    ASSERT_TRUE(WaitUntil([&] { return b.rec.Of(0, 7).size() == 200; }));
    const auto got = b.rec.Of(0, 7);
    for (std::uint32_t i = 0; i < got.size(); ++i) {
        std::uint32_t v;
        std::memcpy(&v, got[i].body.data(), 4);
        EXPECT_EQ(v, i);
    }
    EXPECT_TRUE(WaitUntil([&] { return sim.LogHas("address not found: NO.where"); }));
}

// The callback is given each received message in an object the library fills for it: whatever
// a callback leaves in one (a reply error, a long body, other fields) is gone from the next, and
// short and long bodies alike arrive whole, in order, with their fields and the true sender.
TEST_F(SendTest, WhatACallbackLeavesInAMessageDoesNotReachTheNext)
{
    struct Case {
        std::uint8_t cls;
        std::uint8_t header;
        std::uint32_t length;
    };
    const Case cases[] = {{0, COMMSERV_HEADER_TEXT, 0},     {3, COMMSERV_HEADER_DS, 1},     {0, COMMSERV_HEADER_COREMSG, 511},
                          {0, COMMSERV_HEADER_TEXT, 512},   {5, COMMSERV_HEADER_TEXT, 513}, {0, COMMSERV_HEADER_DS, 70000},
                          {0, COMMSERV_HEADER_TEXT, 2048},  {0, COMMSERV_HEADER_TEXT, 2049}, {0, COMMSERV_HEADER_TEXT, 7},
                          {0, COMMSERV_HEADER_TEXT, 0},     {3, COMMSERV_HEADER_TEXT, 300}};
    struct Given {
        std::uint8_t header;
        bool clean; // no reply error, the address ends where the sender's does
    };
    std::mutex mu;
    std::vector<Given> given;
    const std::string junk(300, 'z');
    b.rec.handler = [&](CommServMsg* m, CommServMsg*) -> std::uint32_t {
        if (m->type < 0x600 || m->type >= 0x600 + std::size(cases)) return COMMSERV_RC_HANDLED;
        {
            std::lock_guard lock(mu);
            given.push_back({m->header, !CommServGetReplyError(m) && std::strlen(m->address) == std::strlen("ROOT@ADMIN")});
        }
        // What a careless callback leaves behind.
        CommServSetReplyError(m, "left by the callback");
        CommServMsgCompose(m, "%", junk.data(), static_cast<std::uint32_t>(junk.size()));
        std::memset(m->address, 'Z', sizeof m->address - 1);
        m->type = 0xFFFF;
        m->msgClass = 99;
        m->header = 99;
        return COMMSERV_RC_HANDLED;
    };
    std::vector<std::vector<std::uint8_t>> bodies;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::vector<std::uint8_t> body(cases[i].length);
        for (std::size_t k = 0; k < body.size(); ++k) body[k] = static_cast<std::uint8_t>(k * 7 + i);
        Msg post("BRKA@TRADER", static_cast<std::uint16_t>(0x600 + i), cases[i].cls, cases[i].header);
        ASSERT_TRUE(CommServSetMsgBody(post.get(), body.data(), cases[i].length));
        ASSERT_TRUE(a.session.PostMsg(post.get()));
        bodies.push_back(std::move(body));
    }
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(mu);
        return given.size() == std::size(cases);
    }));
    std::vector<Seen> got;
    for (const Seen& s : b.rec.All())
        if (s.type >= 0x600 && s.type < 0x600 + std::size(cases)) got.push_back(s);
    ASSERT_EQ(got.size(), std::size(cases));
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].type, 0x600 + i);
        EXPECT_EQ(got[i].msgClass, cases[i].cls);
        EXPECT_EQ(given[i].header, cases[i].header);
        EXPECT_EQ(got[i].address, "ROOT@ADMIN");
        EXPECT_EQ(got[i].body, bodies[i]);
        EXPECT_TRUE(given[i].clean);
    }
}

// Messages that come before a callback is registered wait for it, short and long bodies alike,
// and reach it first, in order.
TEST_F(SendTest, WhatComesBeforeACallbackIsHeldForIt)
{
    CommServSession c;
    CommServSettings s;
    s.endpoint = sim.router.Endpoint();
    s.sendTimeoutMs = 30000;
    s.pingMs = kPingMs;
    s.linkTimeoutMs = kSteadyLinkMs;
    ASSERT_TRUE(c.Open(s));
    ASSERT_TRUE(c.Identify("BRKB@TRADER", "trader2", kExtra));
    const std::uint32_t lengths[] = {3, 600, 0, 2048, 2049, 40, 9000};
    // The filter sees each message as it is read, before it waits for a callback.
    std::atomic<std::size_t> read{0};
    ASSERT_TRUE(c.SetFilter([&](const CommServMsg* m) {
        if (m->type >= 0x610 && m->type < 0x610 + std::size(lengths)) read.fetch_add(1);
        return true;
    }));
    for (std::size_t i = 0; i < std::size(lengths); ++i) {
        std::vector<std::uint8_t> body(lengths[i], static_cast<std::uint8_t>(0x41 + i));
        Msg post("BRKB@TRADER", static_cast<std::uint16_t>(0x610 + i));
        ASSERT_TRUE(CommServSetMsgBody(post.get(), body.data(), lengths[i]));
        ASSERT_TRUE(a.session.PostMsg(post.get()));
    }
    ASSERT_TRUE(WaitUntil([&] { return read.load() == std::size(lengths); }));
    std::mutex mu;
    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> got;
    ASSERT_TRUE(c.RegisterCallback("TEST", [&](CommServMsg* m, CommServMsg*) -> std::uint32_t {
        if (m && m->type >= 0x610 && m->type < 0x610 + std::size(lengths) && std::strcmp(m->address, "ROOT@ADMIN") == 0) {
            std::lock_guard lock(mu);
            got.emplace_back(m->type, std::vector<std::uint8_t>(m->body, m->body + m->bodyLength));
        }
        return COMMSERV_RC_HANDLED;
    }));
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(mu);
        return got.size() == std::size(lengths);
    }));
    c.Close();
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].first, 0x610 + i);
        EXPECT_EQ(got[i].second, std::vector<std::uint8_t>(lengths[i], static_cast<std::uint8_t>(0x41 + i)));
    }
}

// A post is never answered, so the router tells its sender when nobody holds the address: the report
// of a gone address, to the sender alone. A bare node name whose addresses live is not reported
// (that would tell the sender the whole node left). An empty address never leaves the library.
TEST_F(SendTest, APostToNobodyIsReportedGoneToItsSenderAlone)
{
    Msg lost("NO.where", 7);
    ASSERT_TRUE(a.session.PostMsg(lost.get()));
    ASSERT_TRUE(a.rec.WaitEvent(COMMSERV_EV_GONE_LIST, 1, 5000));
    EXPECT_EQ(a.rec.Events(COMMSERV_EV_GONE_LIST)[0].texts, std::vector<std::string>{"NO.where"});

    Msg node("root", 7);
    ASSERT_TRUE(a.session.PostMsg(node.get()));
    Msg after("no.WHERE.else", 7); // the router keeps order: this report comes after any for "root"
    ASSERT_TRUE(a.session.PostMsg(after.get()));
    ASSERT_TRUE(a.rec.WaitEvent(COMMSERV_EV_GONE_LIST, 2, 5000));
    const auto gone = a.rec.Events(COMMSERV_EV_GONE_LIST);
    ASSERT_EQ(gone.size(), 2u);
    EXPECT_EQ(gone[1].texts, std::vector<std::string>{"no.WHERE.else"});
    EXPECT_TRUE(b.rec.Events(COMMSERV_EV_GONE_LIST).empty());

    Msg nobody("", 7);
    EXPECT_FALSE(a.session.PostMsg(nobody.get()));
    EXPECT_STREQ(CommServGetLastError(), "No address");
}

TEST_F(SendTest, BurstsFromSeveralThreadsAllArrive)
{
    // Hand-over between callers and the I/O thread must not lose a wake-up under load.
    std::atomic<int> got{0};
    b.rec.handler = [&](CommServMsg* m, CommServMsg*) {
        if (m->type == 8) ++got;
        return COMMSERV_RC_HANDLED;
    };
    constexpr int kThreads = 4, kEach = 5000;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&] {
            Msg post("BRKA@TRADER", 8);
            CommServMsgCompose(post.get(), "4", 1u);
            for (int i = 0; i < kEach; ++i) EXPECT_TRUE(a.session.PostMsg(post.get()));
        });
    for (auto& p : posters) p.join();
    const bool all = WaitUntil([&] { return got.load() == kThreads * kEach; }, 120000);
    std::string logs;
    for (const auto& l : sim.Log()) logs += "sim: " + l + "\n";
    for (const auto& l : a.Log()) logs += "a: " + l + "\n";
    for (const auto& l : b.Log()) logs += "b: " + l + "\n";
    EXPECT_TRUE(all) << got.load() << "\n" << logs;
}

TEST_F(SendTest, ClientAnswersASyncRequestFromItsCallback)
{
    b.rec.handler = [](CommServMsg* m, CommServMsg* reply) {
        if (m->type == 0x505 && reply) {
            const char* text = nullptr;
            CommServMsgParse(m, "c", &text);
            CommServMsgCompose(reply, "c", text);
        }
        return COMMSERV_RC_HANDLED;
    };
    Msg req("BRKA@TRADER", 0x505);
    CommServMsgCompose(req.get(), "c", "echo me");
    Msg reply;
    ASSERT_TRUE(a.session.SendMsg(req.get(), reply.get()));
    EXPECT_EQ(reply.Text(), "echo me");
    EXPECT_STREQ(reply->address, "BRKA@TRADER");
    EXPECT_TRUE(b.rec.Of(0, 0x505)[0].wantsReply);
}

// A client answering a run of requests reads the next one itself while idle: a callback that sends
// its own synchronous request meanwhile still gets its answer, and requests and posts from one
// sender reach the callback in the order sent.
TEST_F(SendTest, ARunOfRequestsIsAnsweredInOrderWhileTheCallbackSendsItsOwn)
{
    std::mutex mu; // the socket between the threads is no ordering the thread checker sees
    std::vector<std::uint32_t> seen;
    b.rec.handler = [&](CommServMsg* m, CommServMsg* reply) {
        if (m->type != 0x508 && m->type != 0x509) return COMMSERV_RC_HANDLED;
        std::uint32_t n = 0;
        CommServMsgParse(m, "4", &n);
        {
            std::lock_guard lock(mu);
            seen.push_back(n);
        }
        if (!reply) return COMMSERV_RC_HANDLED;
        Msg inner("sim.TEST", 1, 0, COMMSERV_HEADER_COREMSG);
        CommServMsgCompose(inner.get(), "4c", n, "inner");
        Msg answer;
        std::uint32_t echoed = 0;
        if (n % 5 == 0 && b.session.SendMsg(inner.get(), answer.get())) CommServMsgParse(answer.get(), "4", &echoed);
        CommServMsgCompose(reply, "44", n, echoed);
        return COMMSERV_RC_HANDLED;
    };
    constexpr std::uint32_t kRequests = 60;
    std::uint32_t next = 0;
    for (std::uint32_t i = 0; i < kRequests; ++i) {
        Msg post("BRKA@TRADER", 0x509);
        CommServMsgCompose(post.get(), "4", next++);
        ASSERT_TRUE(a.session.PostMsg(post.get()));
        const std::uint32_t n = next++;
        Msg req("BRKA@TRADER", 0x508);
        CommServMsgCompose(req.get(), "4", n);
        Msg reply;
        ASSERT_TRUE(a.session.SendMsg(req.get(), reply.get())) << CommServGetReplyError(reply.get());
        std::uint32_t got = 0, echoed = 0;
        ASSERT_TRUE(CommServMsgParse(reply.get(), "44", &got, &echoed));
        EXPECT_EQ(got, n);
        EXPECT_EQ(echoed, n % 5 == 0 ? n : 0u) << "the callback's own request, during request " << n;
    }
    std::lock_guard lock(mu);
    ASSERT_EQ(seen.size(), 2 * kRequests);
    for (std::uint32_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], i);
}

// A stream of posts goes out from the posting thread while the socket is free, and through the
// I/O thread's queue whenever that thread holds it (its ticks, the asynchronous requests among the
// posts, what comes the other way). Whichever way each goes, the receiver sees one thread's posts
// and requests in the order sent, and what is posted to the poster meanwhile reaches it, in order.
TEST_F(SendTest, AStreamOfPostsKeepsItsOrderWhateverWayEachGoes)
{
    constexpr std::uint32_t kPosts = 20000, kEvery = 500, kBack = 2000;
    std::mutex mu; // the numbers as b's callback saw them (-1 - n: the request after post n)
    std::vector<std::int64_t> seen;
    b.rec.handler = [&](CommServMsg* m, CommServMsg* reply) {
        std::uint32_t n = 0;
        if ((m->type == 0x550 || m->type == 0x551) && CommServMsgParse(m, "4", &n)) {
            std::lock_guard lock(mu);
            seen.push_back(m->type == 0x550 ? std::int64_t{n} : -1 - std::int64_t{n});
        }
        if (reply && m->type == 0x551) CommServMsgCompose(reply, "4", n);
        return COMMSERV_RC_HANDLED;
    };
    std::atomic<int> answered{0};
    auto onAnswer = [](CommServMsg* reply, void* context) {
        if (!CommServGetReplyError(reply)) ++*static_cast<std::atomic<int>*>(context);
    };
    std::thread back([&] { // b posts to the poster all the while
        for (std::uint32_t i = 0; i < kBack; ++i) {
            Msg post("ROOT@ADMIN", 0x552);
            CommServMsgCompose(post.get(), "4", i);
            EXPECT_TRUE(b.session.PostMsg(post.get()));
        }
    });
    int asked = 0;
    for (std::uint32_t i = 0; i < kPosts; ++i) {
        Msg post("BRKA@TRADER", 0x550);
        CommServMsgCompose(post.get(), "4", i);
        ASSERT_TRUE(a.session.PostMsg(post.get())) << i;
        if (i % kEvery == kEvery - 1) { // queued for the I/O thread, whatever the socket's state
            Msg req("BRKA@TRADER", 0x551);
            CommServMsgCompose(req.get(), "4", i);
            ASSERT_TRUE(a.session.AsynchSendMsg(req.get(), onAnswer, &answered));
            ++asked;
        }
    }
    back.join();
    ASSERT_TRUE(WaitUntil([&] { return answered.load() == asked; }, 60000)) << answered.load() << " of " << asked;
    std::vector<std::int64_t> expect;
    for (std::uint32_t i = 0; i < kPosts; ++i) {
        expect.push_back(i);
        if (i % kEvery == kEvery - 1) expect.push_back(-1 - std::int64_t{i});
    }
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(mu);
        return seen.size() >= expect.size();
    }, 60000));
    {
        std::lock_guard lock(mu);
        EXPECT_EQ(seen, expect);
    }
    ASSERT_TRUE(WaitUntil([&] { return a.rec.Of(0, 0x552).size() >= kBack; }, 60000));
    const auto got = a.rec.Of(0, 0x552);
    ASSERT_EQ(got.size(), kBack);
    for (std::uint32_t i = 0; i < kBack; ++i) {
        std::uint32_t v = 0;
        ASSERT_EQ(got[i].body.size(), 4u);
        std::memcpy(&v, got[i].body.data(), 4);
        ASSERT_EQ(v, i);
    }
}

// A client making requests back to back reads its socket itself, one request after another, and the
// I/O thread stops watching it meanwhile. What comes to the client unasked, during the run and after
// it (posts, and a request it must answer), still reaches its callback: all of it, in order.
TEST_F(SendTest, WhatComesUnaskedDuringAndAfterARunOfRequestsIsDeliveredInOrder)
{
    constexpr std::uint32_t kRequests = 200;
    constexpr std::uint32_t kPosts = 100;
    std::thread poster([&] { // the other client posts to the requester during the run
        for (std::uint32_t i = 0; i < kPosts; ++i) {
            Msg post("ROOT@ADMIN", 0x540);
            CommServMsgCompose(post.get(), "4", i);
            EXPECT_TRUE(b.session.PostMsg(post.get()));
        }
    });
    for (std::uint32_t n = 0; n < kRequests; ++n) {
        Msg req("sim.TEST", 1, 0, COMMSERV_HEADER_COREMSG);
        CommServMsgCompose(req.get(), "4c", n, "run");
        Msg reply;
        ASSERT_TRUE(a.session.SendMsg(req.get(), reply.get())) << n << ": " << CommServGetReplyError(reply.get());
        std::uint32_t got = 0;
        ASSERT_TRUE(CommServMsgParse(reply.get(), "4", &got));
        ASSERT_EQ(got, n);
    }
    poster.join();
    // After the run: one more post, and a request the requester's callback answers.
    Msg last("ROOT@ADMIN", 0x540);
    CommServMsgCompose(last.get(), "4", kPosts);
    ASSERT_TRUE(b.session.PostMsg(last.get()));
    a.rec.handler = [](CommServMsg* m, CommServMsg* reply) {
        if (m->type == 0x541 && reply) CommServMsgCompose(reply, "c", "answered");
        return COMMSERV_RC_HANDLED;
    };
    Msg ask("ROOT@ADMIN", 0x541);
    Msg answer;
    ASSERT_TRUE(b.session.SendMsg(ask.get(), answer.get())) << CommServGetReplyError(answer.get());
    const char* text = nullptr;
    ASSERT_TRUE(CommServMsgParse(answer.get(), "c", &text));
    EXPECT_STREQ(text, "answered");
    ASSERT_TRUE(WaitUntil([&] { return a.rec.Of(0, 0x540).size() >= kPosts + 1; }));
    const auto posts = a.rec.Of(0, 0x540);
    ASSERT_EQ(posts.size(), kPosts + 1);
    for (std::uint32_t i = 0; i < posts.size(); ++i) {
        std::uint32_t v = 0;
        ASSERT_EQ(posts[i].body.size(), 4u);
        std::memcpy(&v, posts[i].body.data(), 4);
        EXPECT_EQ(v, i);
        EXPECT_EQ(posts[i].address, "BRKA@TRADER");
    }
}

// What a receiver posts to the requester before answering reaches the requester before the answer:
// the answer may go out on the socket at once, but never past posts still queued for it. The
// completion of an asynchronous send runs in the same queue as the messages, so their order shows.
TEST_F(SendTest, PostsBeforeAReplyArriveBeforeIt)
{
    constexpr std::uint32_t kPosts = 3;
    b.rec.handler = [this](CommServMsg* m, CommServMsg* reply) {
        if (m->type != 0x506 || !reply) return COMMSERV_RC_HANDLED;
        for (std::uint32_t i = 0; i < kPosts; ++i) {
            Msg post(m->address, 0x507);
            CommServMsgCompose(post.get(), "4", i);
            EXPECT_TRUE(b.session.PostMsg(post.get()));
        }
        return COMMSERV_RC_HANDLED;
    };
    struct Order {
        std::mutex mu;
        std::vector<int> seen; // -1: the reply, else the post's number
        std::atomic<int> replies{0};
        void Add(int what)
        {
            std::lock_guard lock(mu);
            seen.push_back(what);
        }
    } order;
    a.rec.handler = [&](CommServMsg* m, CommServMsg*) {
        std::uint32_t i = 0;
        if (m->type == 0x507 && CommServMsgParse(m, "4", &i)) order.Add(static_cast<int>(i));
        return COMMSERV_RC_HANDLED;
    };
    auto onReply = [](CommServMsg*, void* context) {
        auto* o = static_cast<Order*>(context);
        o->Add(-1);
        ++o->replies;
    };
    constexpr int kRounds = 30; // the reply races the posts' hand-over each time
    for (int round = 1; round <= kRounds; ++round) {
        Msg req("BRKA@TRADER", 0x506);
        ASSERT_TRUE(a.session.AsynchSendMsg(req.get(), onReply, &order));
        ASSERT_TRUE(WaitUntil([&] { return order.replies.load() == round; })) << round;
    }
    std::vector<int> expect;
    for (int round = 0; round < kRounds; ++round) {
        for (std::uint32_t i = 0; i < kPosts; ++i) expect.push_back(static_cast<int>(i));
        expect.push_back(-1);
    }
    std::lock_guard lock(order.mu);
    EXPECT_EQ(order.seen, expect);
}

TEST_F(SendTest, DeferredReplyPairsWithItsRequest)
{
    // The receiver keeps copies and answers later, from another thread, in reverse order.
    std::mutex mu;
    std::vector<CommServMsg*> held;
    b.rec.handler = [&](CommServMsg* m, CommServMsg* reply) -> std::uint32_t {
        if (m->type != 0x522 || !reply) return COMMSERV_RC_HANDLED;
        auto* copy = new CommServMsg;
        CommServConstructMsgCopy(copy, m);
        std::lock_guard lock(mu);
        held.push_back(copy);
        return COMMSERV_RC_REPLY_LATER;
    };
    std::vector<std::future<std::string>> answers;
    for (const char* text : {"first", "second"}) {
        answers.push_back(std::async(std::launch::async, [&, text] {
            Msg req("BRKA@TRADER", 0x522);
            CommServMsgCompose(req.get(), "c", text);
            Msg reply;
            if (!a.session.SendMsg(req.get(), reply.get())) return std::string("failed");
            return reply.Text();
        }));
    }
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(mu);
        return held.size() == 2;
    }));
    std::thread answerer([&] {
        std::lock_guard lock(mu);
        for (auto it = held.rbegin(); it != held.rend(); ++it) {
            const char* text = nullptr;
            CommServMsgParse(*it, "c", &text);
            Msg reply;
            CommServMsgCompose(reply.get(), "c", (std::string("re ") + text).c_str());
            EXPECT_TRUE(CommServReplyMsg(*it, reply.get()));
            CommServDestructMsg(*it);
            delete *it;
        }
    });
    answerer.join();
    EXPECT_EQ(answers[0].get(), "re first");
    EXPECT_EQ(answers[1].get(), "re second");
}

TEST_F(SendTest, ServiceAsksTheClientBackAndTheClientAnswersLater)
{
    CommServMsg held;
    CommServConstructMsg(&held);
    std::atomic<bool> have{false};
    a.rec.handler = [&](CommServMsg* m, CommServMsg* reply) -> std::uint32_t {
        if (m->type != 5 || !reply) return COMMSERV_RC_HANDLED;
        CommServConstructMsgCopy(&held, m);
        have = true;
        return COMMSERV_RC_REPLY_LATER;
    };
    auto answer = std::async(std::launch::async, [&] {
        Msg req("SIM.test", 5);
        CommServMsgCompose(req.get(), "c", "question");
        Msg reply;
        return a.session.SendMsg(req.get(), reply.get()) ? reply.Text() : std::string("failed");
    });
    ASSERT_TRUE(WaitUntil([&] { return have.load(); }));
    EXPECT_STREQ(held.address, "SIM.test");
    Msg reply;
    CommServMsgCompose(reply.get(), "c", "answer");
    ASSERT_TRUE(CommServReplyMsg(&held, reply.get()));
    EXPECT_EQ(answer.get(), "answer");
    EXPECT_FALSE(CommServReplyMsg(Msg().get(), reply.get())); // nothing to answer
    CommServDestructMsg(&held);
}

TEST_F(SendTest, SyncSendIsNotBlockedByABusyCallback)
{
    // The callback waits for a lock the sending thread holds during its synchronous send.
    std::mutex dsLock;
    std::atomic<bool> entered{false}, left{false};
    a.rec.handler = [&](CommServMsg* m, CommServMsg*) {
        if (m->type == 9) {
            entered = true;
            { std::lock_guard lock(dsLock); }
            left = true; // after the unlock: the test's end may take the lock's stack at once
        }
        return COMMSERV_RC_HANDLED;
    };
    std::unique_lock hold(dsLock);
    Msg poke("ROOT@ADMIN", 9);
    ASSERT_TRUE(b.session.PostMsg(poke.get()));
    ASSERT_TRUE(WaitUntil([&] { return entered.load(); }));
    Msg req("SIM.test", 1);
    CommServMsgCompose(req.get(), "c", "through");
    Msg reply;
    EXPECT_TRUE(a.session.SendMsg(req.get(), reply.get()));
    EXPECT_EQ(reply.Text(), "through");
    hold.unlock();
    // The lock lives on this stack: the callback must be through with it before the test ends.
    EXPECT_TRUE(WaitUntil([&] { return left.load(); }));
}

TEST_F(SendTest, PingTicksCallTheCallbackWithNullOnItsThread)
{
    const int before = a.rec.Ticks();
    ASSERT_TRUE(WaitUntil([&] { return a.rec.Ticks() >= before + 3; }));
    // The ping changed while running: the ticks go on at its pace (how fast is the bench's to say).
    a.session.SetPing(20);
    const int now = a.rec.Ticks();
    ASSERT_TRUE(WaitUntil([&] { return a.rec.Ticks() >= now + 10; }));
}

TEST_F(SendTest, VoiceRecordsWhatItIsTold)
{
    Msg notice(".voice", 0x600);
    CommServMsgCompose(notice.get(), "c", "call BRKA@TRADER");
    ASSERT_TRUE(a.session.PostMsg(notice.get()));
    auto* voice = sim.router.Find<vorna::sim::VoiceService>(".Voice");
    ASSERT_NE(voice, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return voice->Received().size() == 1; }));
    const auto got = voice->Received()[0];
    EXPECT_EQ(got.sender, "ROOT@ADMIN");
    EXPECT_EQ(got.type, 0x600);
    EXPECT_EQ(std::string(got.body.begin(), got.body.end() - 1), "call BRKA@TRADER");

    // The router speaks for the voice program too: an echo request the client answers.
    b.rec.handler = [](CommServMsg* m, CommServMsg* reply) {
        const char* text = nullptr;
        if (reply && CommServMsgParse(m, "c", &text)) CommServMsgCompose(reply, "c", text);
        return COMMSERV_RC_HANDLED;
    };
    vorna::sim::SimOut ask;
    ask.type = 0x505;
    ask.body = {'h', 'i', 0};
    const auto answer = sim.router.Request(".Voice", "BRKA@TRADER", ask, 2000);
    EXPECT_EQ(answer.error, "");
    EXPECT_EQ(answer.body, ask.body);
    EXPECT_EQ(b.rec.Of(0, 0x505)[0].address, ".Voice");
}

TEST_F(SendTest, SendsFailAtOnceWhenClosed)
{
    a.session.Close();
    Msg req("SIM.test", 1);
    Msg reply;
    EXPECT_FALSE(a.session.SendMsg(req.get(), reply.get()));
    EXPECT_NE(CommServGetReplyError(reply.get()), nullptr);
    EXPECT_FALSE(a.session.PostMsg(req.get()));
    EXPECT_FALSE(a.session.AsynchSendMsg(req.get(), &OnAsync, nullptr));
}

} // namespace
