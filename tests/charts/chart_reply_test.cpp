// Replies of the chart service decoded into bars for the pending request they answer.
#include "ChartTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace charttest;

namespace {

// Feeds hand-built reply bodies to a chart service and checks what it posts to a recording pane. A
// typical case enters a pending request with Pend, builds a body with Header and AddBaseRecord,
// and hands it to Deliver with the serial of the request it answers. The service looks up the
// pending entry, reads the records by the mask kept there, and posts a status followed by the
// bars. Pend has to come before Deliver, since a reply without an entry is dropped. The session is
// never opened, so no case needs a server.
constexpr WindowId kPane = 42;

// 8 bytes of a 16-digit packed decimal.
std::vector<std::uint8_t> Packed(double value, BcdFormat format)
{
    // The EXPECT records a failure and goes on: gtest's ASSERT macros need a void function, and
    // this one returns the bytes.
    std::vector<std::uint8_t> b(8);
    EXPECT_EQ(BcdFromDouble(b.data(), format, value), R_SUCCESS);
    return b;
}

class ChartReplyTest : public ::testing::Test {
protected:
    // Replies for a pane that is not open are dropped, so without this the cases that expect posts
    // would see none.
    void SetUp() override { target.Open(kPane); }

    // Enters a pending request of the serial and mask, as a send would.
    void Pend(std::uint16_t serial, std::uint32_t mask = CHART_MASK_BASE)
    {
        ChartRequest r;
        r.serial = serial;
        // The reply carries only a serial and a count, so this mask alone tells the decoder which
        // values a record has. A body must be built to match it.
        r.fieldMask = mask;
        service.Pending().Insert(r, kPane);
    }

    // Four bytes, so the first record starts at offset 4. The count is written as given and may
    // disagree with the records that follow, which the broken cases use.
    static std::vector<std::uint8_t> Header(std::uint16_t serial, std::uint16_t count)
    {
        std::vector<std::uint8_t> body;
        PutLE(body, serial, 2);
        PutLE(body, count, 2);
        return body;
    }

    // One record of the base mask: unread head, low, high, close, open, volume, time.
    static void AddBaseRecord(std::vector<std::uint8_t>& body, double low, double high, double close, double open,
                              double volume, const PackedTime& time)
    {
        PutLE(body, 0xDEADBEEF, 4);
        // Low is bit 6 of the mask, high 5, close 4 and open 3; volume at bit 2 and time at bit 1
        // follow. With the head a record has 4 + 6 * 8 = 52 bytes.
        for (double price : {low, high, close, open}) {
            const auto p = Packed(price, BCD_PRICE);
            body.insert(body.end(), p.begin(), p.end());
        }
        const auto v = Packed(volume, BCD_QUANTITY);
        body.insert(body.end(), v.begin(), v.end());
        const auto t = time.Bytes();
        body.insert(body.end(), t.begin(), t.end());
    }

    static PackedTime Time(int minute)
    {
        PackedTime t;
        t.year = 2026;
        t.month = 12;
        t.day = 14;
        t.hour = 10;
        t.minute = static_cast<std::uint8_t>(minute);
        return t;
    }

    void Deliver(const std::vector<std::uint8_t>& body, std::uint16_t sentSerial)
    {
        ReplyMsg reply(body);
        service.OnChartReply(reply.get(), sentSerial);
    }

    RecordingTarget target;
    CommServSession unused;
    // Declared after the session and the target it refers to, so it is destroyed before them.
    ChartService service{unused, &target};
};

TEST_F(ChartReplyTest, RecordsAreReadByTheMaskFromTheHighestBitDown)
{
    Pend(7);
    auto body = Header(7, 2);
    // The first record spelt out: 12.5 as 16.5 is 0000000001250000, 300 as 16.0 ends in 0300.
    PutLE(body, 0, 4);
    const std::uint8_t low[8] = {0, 0, 0, 0, 0x01, 0x25, 0, 0};
    body.insert(body.end(), low, low + 8);
    // High, close and open, all different, so that a wrong reading order shows in the bar.
    for (double price : {13.0, 12.75, 12.6}) {
        const auto p = Packed(price, BCD_PRICE);
        body.insert(body.end(), p.begin(), p.end());
    }
    const std::uint8_t volume[8] = {0, 0, 0, 0, 0, 0, 0x03, 0x00};
    body.insert(body.end(), volume, volume + 8);
    const auto t = Time(1).Bytes();
    body.insert(body.end(), t.begin(), t.end());
    // The second one has a packed zero volume: a hole like any other value.
    AddBaseRecord(body, 11.0, 12.0, 11.5, 11.25, 0, Time(2));
    Deliver(body, 7);

    const auto posts = target.Posts();
    ASSERT_EQ(posts.size(), 2u);
    // One reply gives two posts: the status with wparam 0 and no vector, then the vector under
    // CHART_REPLY_BARS.
    EXPECT_EQ(posts[0].message, UM_CHARTREPLY);
    EXPECT_EQ(posts[0].wparam, 0u);
    EXPECT_EQ(posts[0].lparam, CHART_STATUS_DATA);
    EXPECT_FALSE(posts[0].hasBars);
    EXPECT_EQ(posts[1].wparam, CHART_REPLY_BARS);
    ASSERT_TRUE(posts[1].hasBars);
    const auto& bars = posts[1].bars;
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_DOUBLE_EQ(bars[0].low, 12.5);
    EXPECT_DOUBLE_EQ(bars[0].high, 13.0);
    EXPECT_DOUBLE_EQ(bars[0].close, 12.75);
    EXPECT_DOUBLE_EQ(bars[0].open, 12.6);
    EXPECT_DOUBLE_EQ(bars[0].volume, 300);
    EXPECT_EQ(bars[0].time, Time(1));
    EXPECT_EQ(bars[0].valid, 1);
    EXPECT_DOUBLE_EQ(bars[0].ma1, 0.0); // not in the mask: as a new bar has it
    EXPECT_DOUBLE_EQ(bars[1].volume, CHART_HOLE);
    EXPECT_DOUBLE_EQ(bars[1].open, 11.25);
    EXPECT_EQ(bars[1].time, Time(2));
    EXPECT_FALSE(service.Pending().Find(7).has_value()); // delivered: no longer pending
}

TEST_F(ChartReplyTest, EveryIndicatorBitLandsInItsMember)
{
    Pend(1, CHART_MASK_ALL);
    auto body = Header(1, 1);
    PutLE(body, 0, 4);
    // Counting down follows the order of the values in a record. All numbers differ, so two
    // swapped members show as two wrong values, and none is zero, which would decode to a hole.
    for (unsigned bit = 16; bit >= 2; --bit) { // the value of bit n is n
        const auto p = Packed(bit, bit == 2 ? BCD_QUANTITY : BCD_PRICE);
        body.insert(body.end(), p.begin(), p.end());
    }
    const auto t = Time(3).Bytes();
    body.insert(body.end(), t.begin(), t.end());
    Deliver(body, 1);
    const auto posts = target.Posts();
    ASSERT_EQ(posts.size(), 2u);
    ASSERT_EQ(posts[1].bars.size(), 1u);
    const ChartBar& b = posts[1].bars[0];
    // Ordered by bit, so bit n stands at index n - 2: volume (2) at 0, macdSignal (16) at 14. Time
    // is bit 1 and no double, so it is compared separately.
    const double got[] = {b.volume, b.open, b.close, b.high, b.low, b.ma1, b.ma2, b.bollingerHigh,
                          b.bollingerLow, b.bollingerMedium, b.rsi9, b.rsi14, b.rsi25, b.macdFast, b.macdSignal};
    for (unsigned bit = 2; bit <= 16; ++bit) EXPECT_DOUBLE_EQ(got[bit - 2], bit) << "bit " << bit;
    EXPECT_EQ(b.time, Time(3));
}

TEST_F(ChartReplyTest, NoRecordsGiveStatusTwoThenAnEmptyVector)
{
    Pend(3);
    Deliver(Header(3, 0), 3);
    const auto posts = target.Posts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].lparam, CHART_STATUS_EMPTY);
    // An empty answer still delivers a vector, which tells it from an error reply, where hasBars
    // stays false.
    EXPECT_TRUE(posts[1].hasBars);
    EXPECT_TRUE(posts[1].bars.empty());
}

TEST_F(ChartReplyTest, BrokenRepliesAreRefusedWholeAndPostNothing)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> body;
    };
    std::vector<Case> cases;
    cases.push_back({"no header", {0x05, 0x00, 0x01}});
    {
        auto body = Header(5, 2); // two records announced, one and a half there
        AddBaseRecord(body, 1, 2, 3, 4, 5, Time(1));
        // 4 + 52 + 26 = 82 bytes, where two records need 4 + 2 * 52 = 108. The one complete record
        // must not be posted by itself.
        body.insert(body.end(), 26, 0);
        cases.push_back({"short", body});
    }
    {
        auto body = Header(5, 1);
        AddBaseRecord(body, 1, 2, 3, 4, 5, Time(1));
        // Header 4, head 4 and low 8 put the high price at offset 16, so this is its fourth byte,
        // at 19.
        body[4 + 4 + 8 + 3] = 0x0A; // a nibble above 9 in the high price
        cases.push_back({"bad decimal", body});
    }
    for (const Case& c : cases) {
        // Entered anew for each case: without an entry the reply would be dropped for that reason,
        // and its broken body would prove nothing.
        Pend(5);
        Deliver(c.body, 5);
        EXPECT_TRUE(target.Posts().empty()) << c.what;
    }
}

TEST_F(ChartReplyTest, BytesAfterTheCountedRecordsAreNotRead)
{
    Pend(6);
    auto body = Header(6, 1);
    AddBaseRecord(body, 1, 2, 3, 4, 5, Time(1));
    AddBaseRecord(body, 9, 9, 9, 9, 9, Time(2));
    Deliver(body, 6);
    const auto posts = target.Posts();
    ASSERT_EQ(posts.size(), 2u);
    ASSERT_EQ(posts[1].bars.size(), 1u);
    // The arguments run low, high, close, open, so open is 4. It lies above the high of 2 and is
    // still delivered: prices are not checked against each other.
    EXPECT_DOUBLE_EQ(posts[1].bars[0].open, 4);
}

TEST_F(ChartReplyTest, AReplyForNoPendingRequestOrAnotherSerialIsDropped)
{
    // Never pending (or answered already).
    auto body = Header(9, 1);
    AddBaseRecord(body, 1, 2, 3, 4, 5, Time(1));
    Deliver(body, 9);
    EXPECT_TRUE(target.Posts().empty());

    // The reply names request 11 while it answers request 10: neither is touched.
    Pend(10);
    Pend(11, CHART_MASK_ALL);
    auto other = Header(11, 1);
    AddBaseRecord(other, 1, 2, 3, 4, 5, Time(1));
    Deliver(other, 10);
    EXPECT_TRUE(target.Posts().empty());
    EXPECT_TRUE(service.Pending().Find(10).has_value());
    EXPECT_TRUE(service.Pending().Find(11).has_value());
}

TEST_F(ChartReplyTest, AReplyForAClosedPaneIsDroppedUndecoded)
{
    Pend(4);
    target.Destroy(kPane);
    auto body = Header(4, 1);
    AddBaseRecord(body, 1, 2, 3, 4, 5, Time(1));
    Deliver(body, 4);
    EXPECT_TRUE(target.Posts().empty());
    // The entry is gone although nothing was posted, unlike with the mismatched serial above,
    // where both entries stay.
    EXPECT_FALSE(service.Pending().Find(4).has_value());
}

TEST_F(ChartReplyTest, ErrorRepliesPostTheirStatusesAndKeepTheEntry)
{
    Pend(8);
    // An empty body is shorter than the header, yet the statuses are posted: an error is handled
    // without needing a readable body.
    ReplyMsg reply({});
    CommServSetReplyError(reply.get(), "timeout, and Access denied");
    service.OnChartReply(reply.get(), 8);
    const auto posts = target.Posts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].lparam, CHART_STATUS_UNREACHABLE);
    EXPECT_EQ(posts[1].lparam, CHART_STATUS_DENIED);
    EXPECT_FALSE(posts[1].hasBars);
    EXPECT_TRUE(service.Pending().Find(8).has_value());
}

} // namespace
