// The subscription state machine, the open and close requests and the routing of server events.
#include "DsTestSupport.h"
#include "SchemeWrapper.h"
#include "XHandle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace dstest;

namespace {

struct Fixture : ::testing::Test {
    FakeClock clock{1000000};
    FakeLink link;
    DSConnectionManager manager{&link, &clock};
    RecordingSource source{manager};
    LogCapture log;

    void OpenDynamic(const char* lower = "A", const char* upper = "Z")
    {
        source.Open(".ds", DSDataSource::Dynamic, "Issue", "name,type", "name", lower, upper, 0);
    }
    void Accept() { manager.OnOpenReply(nullptr, source.GetConnectionId()); }
    void Event(std::uint16_t type, const Bytes& body) { manager.DispatchEvent(type, body.data(), body.size()); }
};

} // namespace

TEST_F(Fixture, OpenRequestHasTheWireForm)
{
    manager.SeedConnectionId(0x01020304);
    source.Open(".ds", DSDataSource::Static, "Registry", "section,item_name", "section", "bl_currency", nullptr, 1);
    ASSERT_EQ(link.opens.size(), 1u);
    EXPECT_EQ(link.opens[0].address, ".ds");
    EXPECT_EQ(link.opens[0].id, 0x01020304u);
    const std::vector<std::uint8_t> expected = Bytes()
                                                   .u32(0x01020304)
                                                   .u8(2)
                                                   .c("Registry")
                                                   .c("section,item_name")
                                                   .c("section")
                                                   .c("bl_currency")
                                                   .c("") // a null bound is an open end
                                                   .u32(1)
                                                   .b;
    EXPECT_EQ(link.opens[0].body, expected);
    EXPECT_EQ(source.GetState(), DSDataSource::OpenSent);
}

TEST_F(Fixture, ConnectionIdsSkipZero)
{
    manager.SeedConnectionId(0xFFFFFFFFu);
    EXPECT_EQ(manager.NextConnectionId(), 0xFFFFFFFFu);
    EXPECT_EQ(manager.NextConnectionId(), 1u);
    EXPECT_EQ(manager.NextConnectionId(), 2u);
}

TEST_F(Fixture, RefusedSendIsRetriedOnlyAfterTenSeconds)
{
    link.acceptSends = false;
    OpenDynamic();
    EXPECT_EQ(source.GetState(), DSDataSource::Waiting);
    link.acceptSends = true;
    clock.AdvanceMs(9999);
    manager.Dispatch(nullptr); // an empty call of the messaging callback
    EXPECT_TRUE(link.opens.empty());
    clock.AdvanceMs(1);
    manager.Dispatch(nullptr);
    ASSERT_EQ(link.opens.size(), 1u);
    EXPECT_EQ(source.GetState(), DSDataSource::OpenSent);
}

// Before a login (the login dialog cancelled) nothing is sent, however long it waits; the first call
// of the messaging callback after the login sends the open, without waiting out a retry.
TEST_F(Fixture, OpenWaitsUnsentUntilTheSessionIsLoggedIn)
{
    link.loggedIn = false;
    OpenDynamic();
    EXPECT_EQ(source.GetState(), DSDataSource::Waiting);
    for (int i = 0; i < 5; ++i) {
        clock.AdvanceMs(10000);
        manager.Dispatch(nullptr);
    }
    EXPECT_TRUE(link.opens.empty());
    EXPECT_EQ(source.GetState(), DSDataSource::Waiting);
    // Opened again meanwhile (a new key range): nothing was asked for, so nothing is closed.
    OpenDynamic("B", "Y");
    source.Close();
    OpenDynamic();
    EXPECT_TRUE(link.closes.empty());
    link.loggedIn = true;
    clock.AdvanceMs(1);
    manager.Dispatch(nullptr);
    ASSERT_EQ(link.opens.size(), 1u);
    EXPECT_EQ(source.GetState(), DSDataSource::OpenSent);
    EXPECT_FALSE(log.Contains("OnOpened"));
    // Once asked for, the next open closes it first.
    OpenDynamic("B", "Y");
    EXPECT_EQ(link.closes.size(), 1u);
}

TEST_F(Fixture, OpenReplyErrorWaitsAndRetriesWithTheSameId)
{
    OpenDynamic();
    const auto id = source.GetConnectionId();
    manager.OnOpenReply("no such table", id);
    EXPECT_EQ(source.GetState(), DSDataSource::Waiting);
    EXPECT_TRUE(log.Contains("ERROR! DSOnline: OnOpened: table=Issue - error 'no such table'"));
    clock.AdvanceMs(10000);
    manager.Dispatch(nullptr);
    ASSERT_EQ(link.opens.size(), 2u);
    EXPECT_EQ(link.opens[1].id, id);
}

TEST_F(Fixture, AcceptedOpenWatchesTheChannelAndADropReopens)
{
    OpenDynamic();
    Accept();
    EXPECT_EQ(source.GetState(), DSDataSource::Opened);
    ASSERT_EQ(link.watched.size(), 1u);
    EXPECT_EQ(link.watched[0], std::make_pair(std::string(".ds"), source.GetConnectionId()));
    EXPECT_EQ(source.events, std::vector<std::string>{"connected"});

    manager.OnChannelDropped(source.GetConnectionId());
    EXPECT_EQ(source.GetState(), DSDataSource::Waiting);
    EXPECT_EQ(source.events.back(), "disconnected");
    manager.Dispatch(nullptr);
    EXPECT_EQ(link.opens.size(), 1u); // not before the retry time
    clock.AdvanceMs(10000);
    manager.Dispatch(nullptr);
    ASSERT_EQ(link.opens.size(), 2u);
    EXPECT_EQ(link.opens[1].id, source.GetConnectionId());
    Accept();
    EXPECT_EQ(source.GetState(), DSDataSource::Opened);
}

TEST_F(Fixture, LateRepliesChangeNothing)
{
    OpenDynamic();
    const auto id = source.GetConnectionId();
    source.Close();
    manager.OnOpenReply(nullptr, id); // after Close
    EXPECT_EQ(source.GetState(), DSDataSource::Closed);
    EXPECT_TRUE(link.watched.empty());

    // A success for a request overtaken by a channel drop does not mark the source open.
    OpenDynamic();
    manager.OnChannelDropped(source.GetConnectionId());
    Accept();
    EXPECT_EQ(source.GetState(), DSDataSource::Waiting);
}

TEST_F(Fixture, SecondOpenClosesTheFirstAndTakesANewId)
{
    OpenDynamic();
    Accept();
    const auto first = source.GetConnectionId();
    OpenDynamic("B", "C");
    ASSERT_EQ(link.closes.size(), 1u);
    EXPECT_EQ(link.closes[0].id, first);
    EXPECT_EQ(link.closes[0].body, Bytes().u32(first).b);
    EXPECT_EQ(link.unwatched.size(), 1u);
    EXPECT_NE(source.GetConnectionId(), first);
    EXPECT_EQ(manager.Find(first), nullptr);
    EXPECT_EQ(manager.Find(source.GetConnectionId()), &source);
    EXPECT_EQ(manager.SourceCount(), 1u);
}

TEST_F(Fixture, CloseByKindAndState)
{
    struct Case {
        std::int32_t kind;
        bool accepted;
        std::size_t closeRequests;
        std::size_t unwatches;
    };
    const Case cases[] = {
        {DSDataSource::Dynamic, true, 1, 1},
        {DSDataSource::Static, true, 0, 1}, // Static: forgotten, never closed at the server
        {DSDataSource::Dynamic, false, 1, 1},
    };
    for (const Case& c : cases) {
        FakeLink l;
        DSConnectionManager m(&l, &clock);
        RecordingSource s(m);
        s.Open(".ds", c.kind, "Trade", "", "id", nullptr, nullptr, 0);
        if (c.accepted) m.OnOpenReply(nullptr, s.GetConnectionId());
        s.Close();
        s.Close(); // safe in any state
        EXPECT_EQ(l.closes.size(), c.closeRequests) << c.kind;
        EXPECT_EQ(l.unwatched.size(), c.unwatches) << c.kind;
        EXPECT_EQ(s.GetConnectionId(), 0u);
        EXPECT_EQ(m.SourceCount(), 0u);
    }
}

TEST_F(Fixture, DuplicatedIdLeavesBothSubscriptionsIntact)
{
    OpenDynamic();
    RecordingSource other(manager);
    other.Open(".ds", DSDataSource::Dynamic, "Firm", "name", "name", nullptr, nullptr, 0, source.GetConnectionId());
    EXPECT_TRUE(log.Contains("is duplicated in DSDataSource::Open"));
    EXPECT_EQ(other.GetState(), DSDataSource::Closed);
    other.Close();
    EXPECT_EQ(manager.Find(source.GetConnectionId()), &source);
}

TEST_F(Fixture, EventsReachTheirSubscription)
{
    OpenDynamic();
    const auto id = source.GetConnectionId();
    Event(DSMsg::Begin, Bytes().u32(id).u32(7).c("Issue"));
    Event(DSMsg::AddRow, Bytes().u32(id).u32(11).c("ABC").u32(1));
    Event(DSMsg::UpdateRow, Bytes().u32(id).u32(11).c("ABC").u32(2));
    Event(DSMsg::DeleteRow, Bytes().u32(id).u32(11).c("ABC").u32(2));
    Event(0x860E, Bytes().u32(id)); // not ours
    Event(DSMsg::LockMarker, Bytes());
    Event(DSMsg::ReplBegin, Bytes().u32(id));
    Event(DSMsg::ReplEnd, Bytes().u32(id));
    Event(DSMsg::Synchronized, Bytes().u32(id));
    Event(DSMsg::Error, Bytes().u32(id).c("bad key"));
    Event(DSMsg::Synchronized, Bytes().u32(id + 1000)); // nobody's: dropped silently
    const std::vector<std::string> expected = {"begin",     "begin2",  "info:7:Issue", "add:11", "update:11", "delete:11",
                                               "replbegin", "replend", "sync",         "error:bad key"};
    EXPECT_EQ(source.events, expected);
    EXPECT_TRUE(log.Lines().empty());
}

// Every kind of event, as a trader forges it and as the subscription's Data Server sends it: the
// router stamps the true sender, and only the Data Server the subscription was opened at, or the
// one that answered its open, is taken; the rest are counted into one log line a burst.
TEST_F(Fixture, EventsAreTakenOnlyFromTheDataServerOfTheirSubscription)
{
    OpenDynamic();
    const auto id = source.GetConnectionId();
    RecordingSource other{manager};
    other.Open(".ds", DSDataSource::Dynamic, "Firm", "name", "name", nullptr, nullptr, 0);
    const auto otherId = other.GetConnectionId();
    const auto from = [&](const char* sender, std::uint16_t type, const Bytes& body) {
        manager.DispatchEvent(type, body.data(), static_cast<std::uint32_t>(body.size()), sender);
    };
    const auto all = [&](const char* sender, std::uint32_t to) {
        from(sender, DSMsg::Begin, Bytes().u32(to).u32(0).c(""));
        from(sender, DSMsg::AddRow, Bytes().u32(to).u32(11).c("ABC").u32(1));
        from(sender, DSMsg::UpdateRow, Bytes().u32(to).u32(11).c("ABC").u32(2));
        from(sender, DSMsg::DeleteRow, Bytes().u32(to).u32(11));
        from(sender, DSMsg::ReplBegin, Bytes().u32(to));
        from(sender, DSMsg::ReplEnd, Bytes().u32(to));
        from(sender, DSMsg::Error, Bytes().u32(to).c("table closed"));
        from(sender, DSMsg::Synchronized, Bytes().u32(to));
    };
    const std::vector<std::string> everything = {"begin",     "begin2",  "info:0:", "add:11",  "update:11",
                                                 "delete:11", "replbegin", "replend", "error:table closed", "sync"};

    // Before the open is answered, the address it went to is the Data Server.
    all("BRKA@TRADER", id);
    all("ROOT.DS1", id);
    EXPECT_TRUE(source.events.empty());
    all(".DS", id);
    EXPECT_EQ(source.events, everything);

    // Answered by another address of the server: that one is taken too, the trader still not,
    // whatever subscription, unknown id, marker or broken body he sends.
    manager.OnOpenReply(nullptr, id, "ROOT.DS1");
    source.events.clear(); // "connected"
    for (std::uint32_t to = id - 3; to <= otherId + 3; ++to)
        all("BRKA@TRADER", to);
    from("BRKA@TRADER", DSMsg::LockMarker, Bytes());
    from("BRKA@TRADER", DSMsg::Begin, Bytes().u32(id));
    from("BRKA@TRADER", DSMsg::AddRow, Bytes().u16(1));
    from("", DSMsg::Synchronized, Bytes().u32(id));
    EXPECT_TRUE(source.events.empty());
    EXPECT_TRUE(other.events.empty());
    EXPECT_TRUE(log.Lines().empty()) << "each forged event was written on its own: " << log.Lines().front();
    all("root.ds1", id);
    EXPECT_EQ(source.events, everything);
    // Another subscription's Data Server is not this one's (a closed one is nobody's).
    from("ROOT.DS1", DSMsg::Synchronized, Bytes().u32(otherId));
    EXPECT_TRUE(other.events.empty());

    // One line for the burst once it is over: the count and the sender, nothing of the bodies.
    manager.Dispatch(nullptr);
    EXPECT_TRUE(log.Lines().empty()) << "written before the burst was over";
    clock.AdvanceMs(SenderRefusals::QuietMs);
    manager.Dispatch(nullptr);
    manager.Dispatch(nullptr);
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // Both senders' events before the answer, the trader's range of ids, his marker and broken
    // bodies, the nameless one and the other subscription's.
    const int events = 8 + 8 + 8 * static_cast<int>(otherId + 3 - (id - 3) + 1) + 3 + 1 + 1;
    EXPECT_EQ(lines[0], "Dropped Data-Server events: " + std::to_string(events) +
                            " from \"BRKA@TRADER\", \"ROOT.DS1\", \"\" in 0.0 s: not from the Data Server of their "
                            "subscription");
}

TEST_F(Fixture, MalformedEventsAreTracedAndDropped)
{
    OpenDynamic();
    const auto id = source.GetConnectionId();
    struct Case {
        std::uint16_t type;
        Bytes body;
        const char* trace;
    };
    const Case cases[] = {
        {DSMsg::Begin, Bytes().u32(id).u32(1), "ProcessBegin: cannot parse"},
        {DSMsg::Synchronized, Bytes().u8(1), "ProcessSychronized: cannot parse"},
        {DSMsg::Error, Bytes().u32(id).raw({'x'}), "ProcessError: cannot parse"},
        {DSMsg::ReplBegin, Bytes(), "ProcessReplBegin: cannot parse"},
        {DSMsg::ReplEnd, Bytes().u16(1), "ProcessReplEnd: cannot parse"},
        {DSMsg::AddRow, Bytes().u16(1), "OnRow: cannot parse"},
        {DSMsg::UpdateRow, Bytes().u32(id).u16(1), "PreParse: cannot parse message 0x860C"},
    };
    for (const Case& c : cases) {
        Event(c.type, c.body);
        EXPECT_TRUE(log.Contains(c.trace)) << c.trace;
    }
    EXPECT_TRUE(source.events.empty());
}

TEST_F(Fixture, RowOfAJustClosedSubscriptionIsNotRead)
{
    OpenDynamic();
    const auto id = source.GetConnectionId();
    source.Close();
    Event(DSMsg::AddRow, Bytes().u32(id).u32(5)); // no fields at all: would fail if read
    EXPECT_TRUE(source.events.empty());
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(Fixture, RowThatDoesNotMatchTheSchemeIsDroppedWhole)
{
    SchemeWrapper scheme(manager);
    link.schemeReply = Bytes()
                           .u32(1)
                           .u32(1)
                           .c("Issue")
                           .u32(4)
                           .c("id").c("u4")
                           .c("rev").c("u4")
                           .c("name").c("c7")
                           .c("type").c("u4")
                           .b;
    ASSERT_TRUE(scheme.Open(true));
    manager.SetScheme(&scheme);
    source.readText = true;
    OpenDynamic();
    const auto id = source.GetConnectionId();
    Event(DSMsg::AddRow, Bytes().u32(id).u32(1).c("ABC").u32(9));
    Event(DSMsg::AddRow, Bytes().u32(id).u32(2).c("DEF").u16(9));   // type cut short
    Event(DSMsg::UpdateRow, Bytes().u32(id).u32(3).raw({'G', 'H'})); // text without its end
    EXPECT_EQ(source.events, std::vector<std::string>{"add:1"});
    EXPECT_EQ(source.texts, std::vector<std::string>{"ABC"});
    EXPECT_TRUE(log.Contains("OnRow: table=Issue row 2 of message 0x860B does not decode; dropped"));
    EXPECT_TRUE(log.Contains("row 3 of message 0x860C"));
}

// Only adds and updates are checked against the scheme: a delete needs its row id alone, and a
// server that sends it short must still remove the row from every cache.
TEST_F(Fixture, DeleteIsReadForItsRowIdAloneWhateverFollows)
{
    SchemeWrapper scheme(manager);
    link.schemeReply = Bytes()
                           .u32(1)
                           .u32(1)
                           .c("Issue")
                           .u32(4)
                           .c("id").c("u4")
                           .c("rev").c("u4")
                           .c("name").c("c7")
                           .c("type").c("u4")
                           .b;
    ASSERT_TRUE(scheme.Open(true));
    manager.SetScheme(&scheme);
    OpenDynamic();
    const auto id = source.GetConnectionId();
    struct Case {
        const char* name;
        Bytes body;
    };
    const Case cases[] = {
        {"row id only", Bytes().u32(id).u32(11)},
        {"fields cut short", Bytes().u32(id).u32(12).c("DEF").u16(9)},
        {"text without its end", Bytes().u32(id).u32(13).raw({'G', 'H'})},
        {"whole row", Bytes().u32(id).u32(14).c("ABC").u32(9)},
    };
    for (const Case& c : cases) {
        source.events.clear();
        Event(DSMsg::DeleteRow, c.body);
        ASSERT_EQ(source.events.size(), 1u) << c.name;
        EXPECT_EQ(source.events[0].rfind("delete:", 0), 0u) << c.name;
    }
    EXPECT_FALSE(log.Contains("does not decode"));
    // An add cut short is still dropped.
    source.events.clear();
    Event(DSMsg::AddRow, Bytes().u32(id).u32(15));
    EXPECT_TRUE(source.events.empty());
}

TEST_F(Fixture, LockTimesOutWithCodeSixAndTheSourceName)
{
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        DSLockGuard lock(manager);
        held = true;
        while (!release) std::this_thread::yield();
    });
    while (!held) std::this_thread::yield();
    try {
        manager.Lock("FirmCache::SelectRow", 20);
        ADD_FAILURE() << "no time-out";
        manager.Unlock();
    } catch (const XHandle& e) {
        EXPECT_EQ(e.GetCode(), 6u);
        EXPECT_STREQ(e.GetSource(), "FirmCache::SelectRow");
    }
    release = true;
    holder.join();
    manager.Lock("again", 20); // free again, and re-entrant
    manager.Lock("again", 20);
    manager.Unlock();
    manager.Unlock();
}

TEST_F(Fixture, OpenReplyOnAnotherThreadWaitsForTheLockHolder)
{
    // The user-interface thread holds the lock around an open; the library's thread delivers the
    // reply meanwhile and must simply wait, and the open never waits for that thread.
    std::thread library;
    {
        DSLockGuard lock(manager, "test");
        OpenDynamic();
        const auto id = source.GetConnectionId();
        library = std::thread([&, id] { manager.OnOpenReply(nullptr, id); });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(source.GetState(), DSDataSource::OpenSent);
    }
    library.join();
    EXPECT_EQ(source.GetState(), DSDataSource::Opened);
}

TEST_F(Fixture, HooksMayCloseTheirOwnSubscription)
{
    struct ClosingSource : RecordingSource {
        using RecordingSource::RecordingSource;
        void OnBegin() override
        {
            RecordingSource::OnBegin();
            Close();
        }
    } closing(manager);
    closing.Open(".ds", DSDataSource::Dynamic, "News", "subject", "id", nullptr, nullptr, 0);
    const auto id = closing.GetConnectionId();
    Event(DSMsg::Begin, Bytes().u32(id).u32(0).c(""));
    EXPECT_EQ(closing.events, std::vector<std::string>{"begin"});
}
