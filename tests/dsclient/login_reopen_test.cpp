// A login taken again: the server has forgotten the session's subscriptions, so every one that is
// not closed is asked for again at once, under a new id; and which messages say a login was taken.
#include "CommServ.h"
#include "DsTestSupport.h"
#include "SimDsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

using namespace dstest;

namespace {

struct Reopen : ::testing::Test {
    FakeClock clock{1000000};
    FakeLink link;
    DSConnectionManager manager{&link, &clock};
    LogCapture log;

    static void OpenOn(RecordingSource& s, const char* table, std::int32_t kind = DSDataSource::Dynamic)
    {
        s.Open(".ds", kind, table, "name", "name", nullptr, nullptr, 0);
    }

    // The connected event of a login, with the sender the router or a service gives it.
    static CommServMsg Connected(const char* sender, std::uint8_t msgClass = COMMSERV_CLASS_SYSTEM,
                                 std::uint16_t type = COMMSERV_EV_CONNECTED)
    {
        CommServMsg m{};
        m.msgClass = msgClass;
        m.type = type;
        std::strncpy(m.address, sender, sizeof m.address - 1);
        return m;
    }
};

} // namespace

// Opened, sent and waiting subscriptions alike are live again after the login; a closed one stays
// closed. The old ids are closed at the server, and what still comes for them finds nothing.
TEST_F(Reopen, EveryOpenSubscriptionIsAskedForAgainUnderANewId)
{
    RecordingSource opened(manager), sent(manager), waiting(manager), refused(manager), closed(manager),
        once(manager);
    OpenOn(opened, "Issue");
    manager.OnOpenReply(nullptr, opened.GetConnectionId());
    OpenOn(sent, "Quote");
    OpenOn(refused, "Firm");
    manager.OnOpenReply("not logged in", refused.GetConnectionId()); // retry 10 s later
    OpenOn(once, "Registry", DSDataSource::Static);
    manager.OnOpenReply(nullptr, once.GetConnectionId());
    OpenOn(closed, "News");
    closed.Close();
    link.loggedIn = false;
    OpenOn(waiting, "Trade"); // waits unsent
    link.loggedIn = true;
    ASSERT_EQ(opened.GetState(), DSDataSource::Opened);
    ASSERT_EQ(refused.GetState(), DSDataSource::Waiting);

    const std::uint32_t oldOpened = opened.GetConnectionId(), oldSent = sent.GetConnectionId(),
                        oldRefused = refused.GetConnectionId(), oldWaiting = waiting.GetConnectionId(),
                        oldOnce = once.GetConnectionId();
    link.opens.clear();
    link.closes.clear();
    CommServMsg event = Connected("");
    manager.Dispatch(&event);

    // All five go out at once, none waits for a retry time; the closed one does not.
    ASSERT_EQ(link.opens.size(), 5u);
    for (RecordingSource* s : {&opened, &sent, &refused, &waiting, &once})
        EXPECT_EQ(s->GetState(), DSDataSource::OpenSent) << s->GetTable();
    EXPECT_EQ(closed.GetState(), DSDataSource::Closed);
    // Those asked for under the earlier login get new ids; the ones never sent keep theirs.
    EXPECT_NE(opened.GetConnectionId(), oldOpened);
    EXPECT_NE(sent.GetConnectionId(), oldSent);
    EXPECT_NE(once.GetConnectionId(), oldOnce);
    EXPECT_EQ(refused.GetConnectionId(), oldRefused);
    EXPECT_EQ(waiting.GetConnectionId(), oldWaiting);
    // The old dynamic subscriptions are closed (a static one holds nothing at the server).
    std::vector<std::uint32_t> closedIds;
    for (const auto& c : link.closes) closedIds.push_back(c.id);
    EXPECT_EQ(closedIds, (std::vector<std::uint32_t>{oldOpened, oldSent}));
    EXPECT_EQ(manager.Find(oldOpened), nullptr);
    EXPECT_EQ(manager.Find(opened.GetConnectionId()), &opened);
    EXPECT_EQ(manager.SourceCount(), 5u);

    // A late answer to the old request changes nothing; the answer to the new one opens it, and
    // its BEGIN and rows arrive under the new id.
    manager.OnOpenReply(nullptr, oldSent);
    EXPECT_EQ(sent.GetState(), DSDataSource::OpenSent);
    manager.OnOpenReply(nullptr, opened.GetConnectionId());
    EXPECT_EQ(opened.GetState(), DSDataSource::Opened);
    const Bytes oldRow = Bytes().u32(oldOpened).u32(7).c("OLD");
    manager.DispatchEvent(DSMsg::AddRow, oldRow.data(), oldRow.size());
    const Bytes begin = Bytes().u32(opened.GetConnectionId()).u32(0).c("");
    manager.DispatchEvent(DSMsg::Begin, begin.data(), begin.size());
    const Bytes row = Bytes().u32(opened.GetConnectionId()).u32(8).c("NEW");
    manager.DispatchEvent(DSMsg::AddRow, row.data(), row.size());
    EXPECT_EQ(opened.events, (std::vector<std::string>{"connected", "connected", "begin", "begin2", "info:0:", "add:8"}));
}

// Only the connected event of a login says so: the router's own (no sender), or in local-login mode
// the one of the server the subscriptions are opened with. The same type from anyone else, or in
// another class, reopens nothing.
TEST_F(Reopen, OnlyTheConnectedEventOfALoginReopens)
{
    RecordingSource s(manager);
    OpenOn(s, "Issue");
    manager.OnOpenReply(nullptr, s.GetConnectionId());
    const struct {
        const char* sender;
        std::uint8_t msgClass;
        std::uint16_t type;
        bool reopens;
    } cases[] = {
        {"", COMMSERV_CLASS_SYSTEM, COMMSERV_EV_CONNECTED, true},
        {".DS", COMMSERV_CLASS_SYSTEM, COMMSERV_EV_CONNECTED, true}, // addresses compare blind to case
        {"BRKA@TRADER.GUI3", COMMSERV_CLASS_SYSTEM, COMMSERV_EV_CONNECTED, false},
        {"", COMMSERV_CLASS_TEXT, COMMSERV_EV_CONNECTED, false},
        {"", 0, COMMSERV_EV_CONNECTED, false},
        {"", COMMSERV_CLASS_SYSTEM, COMMSERV_EV_CONNECTED_LIST, false},
        {"", COMMSERV_CLASS_SYSTEM, COMMSERV_EV_NAME, false},
    };
    for (const auto& c : cases) {
        const std::uint32_t before = s.GetConnectionId();
        link.opens.clear();
        CommServMsg m = Connected(c.sender, c.msgClass, c.type);
        EXPECT_EQ(manager.IsLoginTaken(m), c.reopens) << "\"" << c.sender << "\" " << int(c.msgClass) << " " << c.type;
        manager.Dispatch(&m);
        EXPECT_EQ(link.opens.size(), c.reopens ? 1u : 0u) << "\"" << c.sender << "\"";
        EXPECT_EQ(s.GetConnectionId() != before, c.reopens);
        manager.OnOpenReply(nullptr, s.GetConnectionId());
        EXPECT_EQ(s.GetState(), DSDataSource::Opened);
    }
}

// Without a link to send on (not logged in after all), a reopened subscription waits unsent and
// goes with the first call after the login, as any waiting one does.
TEST_F(Reopen, AReopenThatCannotBeSentWaitsForTheLogin)
{
    RecordingSource s(manager);
    OpenOn(s, "Issue");
    manager.OnOpenReply(nullptr, s.GetConnectionId());
    link.loggedIn = false;
    link.opens.clear();
    manager.OnLoginTaken();
    EXPECT_EQ(s.GetState(), DSDataSource::Waiting);
    EXPECT_TRUE(link.opens.empty());
    link.loggedIn = true;
    manager.Dispatch(nullptr);
    ASSERT_EQ(link.opens.size(), 1u);
    EXPECT_EQ(link.opens[0].id, s.GetConnectionId());
}

namespace {

struct ReopenSim : vornatest::SimDsFixture {
    ReopenSim() : SimDsFixture(Options()) {}
    static vornatest::SimDsOptions Options()
    {
        vornatest::SimDsOptions o;
        o.dirPrefix = "dsreopen";
        o.linkTimeoutMs = 1000; // slow builds (sanitizers) must not see a lost link
        return o;
    }
    static int Count(const RecordingSource& s, const std::string& event)
    {
        return static_cast<int>(std::count(s.events.begin(), s.events.end(), event));
    }
};

} // namespace

// The workstation logs in again on its live session (File > Relogin, or Connect after a cancelled
// login): the simulated Data Server drops the session's subscriptions, as the trading system does.
// The subscription is asked for again when the login is taken, loads again, and follows the
// changes made after it; the server holds it once, not an orphan beside it.
TEST_F(ReopenSim, ALoginTakenAgainBringsTheSubscriptionBackLive)
{
    RecordingSource firms(manager);
    firms.readText = true;
    firms.Open(".ds", DSDataSource::Dynamic, "Firm", "name", "name", nullptr, nullptr, 0);
    ASSERT_TRUE(WaitFor([&] { return Count(firms, "sync") == 1; }));
    ASSERT_TRUE(WaitSubscriptions(1));

    const vornatest::SimUser user;
    ASSERT_TRUE(session.Identify(user.name.c_str(), user.password.c_str(), "XP")) << CommServGetLastError();
    ASSERT_TRUE(WaitFor([&] { return Count(firms, "sync") == 2; })) << "the subscription did not load again";
    ASSERT_TRUE(WaitSubscriptions(1));

    Data().AddRow("Firm", {{"name", "NEWCO"}});
    EXPECT_TRUE(WaitFor([&] { return std::find(firms.texts.begin(), firms.texts.end(), "NEWCO") != firms.texts.end(); }))
        << "a firm added after the login never arrived";
    EXPECT_EQ(Data().SubscriptionCount(), 1u);
}
