// The order dialogs' "Quote" caches on scripted events: the pick caches' subscription, order,
// filter, notices, texts and searches; the book orders; the single-order sources' subscription and
// their change posts.
#include "OrderQuoteCaches.h"

#include "CommonHelpers.h"
#include "OrderBookTestSupport.h"
#include "OrderSidesSupport.h"
#include "WindowMessages.h"

#include <gtest/gtest.h>

#include <thread>

using namespace sidetest;
using cachetest::Feed;
using cachetest::Notices;
using cachetest::OpenRequest;
using cachetest::RecordingListener;

namespace {

// The tests play the server: Load answers a cache's subscription from a second thread, Ids reads
// back the resulting order, and Pick builds rows that differ only in what the sorting and
// filtering look at. After a load, further events are fed directly on the test's thread.
class PickCacheTest : public booktest::BookFixture {
public:
    // Sets the cache's instrument while the server answers the new subscription with `rows`.
    template <class Cache>
    void Load(Cache& cache, const QString& issue, const std::vector<std::pair<std::uint32_t, PickQuote>>& rows)
    {
        // Counted before the thread starts and before SetIssue, so the new subscription can't be
        // mistaken for an old one or missed.
        const std::size_t before = link.Opens().size();
        std::thread server([&] {
            // In a lambda ASSERT leaves only the lambda: a timeout is recorded as a failure and
            // the thread ends, so it can still be joined.
            ASSERT_TRUE(vornatest::WaitUntil([&] { return link.Opens().size() > before; }, 5000));
            Feed feed(manager, cache);
            feed.Begin();
            for (const auto& [id, q] : rows) feed.Add(id, q.Fields());
            feed.ReplEnd();
            feed.Sync();
        });
        cache.SetIssue(issue);
        // The thread uses the arguments by reference, so it must end before Load returns. Callers
        // can then read the finished list.
        server.join();
    }

    template <class Cache>
    std::vector<std::uint32_t> Ids(Cache& cache)
    {
        // Held over the whole walk, so the row count and the rows read belong to the same state of
        // the list.
        DSLockGuard lock(manager);
        std::vector<std::uint32_t> out;
        for (std::int32_t i = 0; i < cache.GetRowCount(); ++i) out.push_back(cache.RowAt(i).id);
        return out;
    }

    // Quantity 1000, no reserve and typeWks 0 stay at the PickQuote defaults, which makes this an
    // ordinary order.
    static PickQuote Pick(char side, const char* price, int second, const char* pair = "BRKR")
    {
        PickQuote q;
        q.side = side;
        q.price = price;
        q.moment = Sec(second);
        q.pair = pair;
        return q;
    }
};

using IdList = std::vector<std::uint32_t>;

} // namespace

TEST_F(PickCacheTest, SubscribesToTheLoginFirmsOrdersOfTheInstrument)
{
    OwnAskPickCache asks(manager);
    Load(asks, QStringLiteral("GAZP"), {});
    const OpenRequest r = link.Opens().back();
    EXPECT_EQ(r.table, "Quote");
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.fields, "type,type_wks,price,qty,res_qty,settl_pair,moment");
    EXPECT_EQ(r.keys, "issue_name,firm_name");
    // Equal lower and upper bounds pin both keys to one value, with \x01 between the key parts.
    // The literal is split because B is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(r.lower, "GAZP\x01" "BRKA");
    EXPECT_EQ(r.upper, "GAZP\x01" "BRKA");
    EXPECT_EQ(r.flags, 0u);
    // The same instrument again: nothing.
    const std::size_t opens = link.Opens().size();
    asks.SetIssue(QStringLiteral("GAZP"));
    EXPECT_EQ(link.Opens().size(), opens);
}

TEST_F(PickCacheTest, BestPriceFirstThenTheEarlierMoment)
{
    OwnAskPickCache asks(manager);
    OwnBidPickCache bids(manager);
    Load(asks, QStringLiteral("GAZP"),
         {{1, Pick('A', "11", 0)}, {2, Pick('A', "10", 50)}, {3, Pick('A', "10", 20)}, {4, Pick('A', "12", 1)}});
    Load(bids, QStringLiteral("GAZP"),
         {{5, Pick('B', "11", 30)}, {6, Pick('B', "12", 40)}, {7, Pick('B', "11", 10)}, {8, Pick('B', "9", 0)}});
    // Asks 3 and 2 share price 10, and second 20 comes before second 50. Among the bids 12 leads,
    // then 7 and 5 share 11 with seconds 10 and 30.
    EXPECT_EQ(Ids(asks), (IdList{3, 2, 1, 4}));
    EXPECT_EQ(Ids(bids), (IdList{6, 7, 5, 8}));
    // Live rows go to their place.
    Feed askFeed(manager, asks);
    // 10.5 belongs between 10 and 11, so the row enters at index 2 and not at the end.
    askFeed.Add(9, Pick('A', "10.5", 0).Fields());
    EXPECT_EQ(Ids(asks), (IdList{3, 2, 9, 1, 4}));
}

TEST_F(PickCacheTest, OnlyTheSidesOrdinaryOrdersAreKept)
{
    OwnAskPickCache asks(manager);
    Load(asks, QStringLiteral("GAZP"), {});
    Feed feed(manager, asks);
    PickQuote gate = Pick('A', "10", 0);
    // A nonzero typeWks alone keeps this ask out; its side and price would pass.
    gate.typeWks = 1;
    feed.Add(1, Pick('B', "10", 0).Fields()); // a bid
    feed.Add(2, gate.Fields());               // the firm's gateway order
    feed.Add(3, Pick('A', "10", 0).Fields());
    feed.Add(4, Pick('A', "11", 0).Fields());
    EXPECT_EQ(Ids(asks), (IdList{3, 4}));
    // An order that becomes a gateway order, or changes side, leaves the list.
    feed.Update(3, gate.Fields());
    feed.Update(4, Pick('B', "11", 0).Fields());
    EXPECT_EQ(Ids(asks), IdList{});
    // An update of an unknown ordinary ask inserts it.
    feed.Update(5, Pick('A', "9", 0).Fields());
    EXPECT_EQ(Ids(asks), (IdList{5}));
}

TEST_F(PickCacheTest, NoticesOnlyAfterTheLoadAndOneMoveForAPriceChange)
{
    OwnAskPickCache asks(manager);
    RecordingListener notices(asks);
    std::thread server;
    // Written out instead of using Load, because the notices must be checked between the adds and
    // the end of the load.
    const std::size_t before = link.Opens().size();
    server = std::thread([&] {
        ASSERT_TRUE(vornatest::WaitUntil([&] { return link.Opens().size() > before; }, 5000));
        Feed feed(manager, asks);
        feed.Begin();
        feed.Add(1, Pick('A', "12", 0).Fields());
        feed.Add(2, Pick('A', "10", 0).Fields());
        feed.Add(3, Pick('A', "11", 0).Fields());
        EXPECT_EQ(notices.Take(), Notices{}); // nothing during the load
        feed.ReplEnd();
        feed.Sync();
    });
    asks.SetIssue(QStringLiteral("GAZP"));
    // The reset is raised from the server thread, so the notices are read only after it has ended.
    server.join();
    EXPECT_EQ(notices.Take(), Notices{"reset"});
    EXPECT_EQ(Ids(asks), (IdList{2, 3, 1}));

    Feed feed(manager, asks);
    feed.Update(2, Pick('A', "13", 0).Fields()); // the best ask becomes the worst
    EXPECT_EQ(Ids(asks), (IdList{3, 1, 2}));
    // Asks 10, 11, 12 become 11, 12, 13: the row goes from index 0 to 2 as a single move, not as a
    // delete and an insert.
    EXPECT_EQ(notices.Take(), Notices{"move 0 2"});
    feed.Update(2, Pick('A', "10.5", 0).Fields()); // and the best again
    EXPECT_EQ(Ids(asks), (IdList{2, 3, 1}));
    // The row went from 2 back to 0, yet the notice reads the same: it names the lower index
    // first, not the start of the move.
    EXPECT_EQ(notices.Take(), Notices{"move 0 2"});
    // Price and moment stay the same and the pair takes no part in the order, so row 1 is only
    // updated.
    feed.Update(3, Pick('A', "11", 0, "CITR").Fields()); // no key change: in place
    EXPECT_EQ(notices.Take(), Notices{"update 1"});
    feed.Delete(3);
    EXPECT_EQ(notices.Take(), Notices{"delete 1"});
    feed.Delete(3); // gone already
    EXPECT_EQ(notices.Take(), Notices{});
}

TEST_F(PickCacheTest, CellTextsAndSearches)
{
    AddIssue(1, MakeIssue("GAZP", 0, {}, 12, 3));
    OwnBidPickCache bids(manager);
    PickQuote reserved = Pick('B', "12.5", 0, "CITR");
    reserved.qty = "2000000";
    reserved.resQty = "3000";
    // The falling prices 12.5, 11 and 10 fix the rows as CITR, BRKR, citx at 0, 1 and 2, which the
    // expected indexes below rely on.
    Load(bids, QStringLiteral("GAZP"), {{1, reserved}, {2, Pick('B', "11", 0, "BRKR")}, {3, Pick('B', "10", 0, "citx")}});
    EXPECT_EQ(OwnBidPickCache::Precision(), 3);
    struct Case {
        std::int32_t row, column;
        const char* text;
    };
    // 2000000 is shortened to "2 M" and 3000 to "3 T". A zero reserve shows as one space, and a
    // column past the last gives an empty text.
    for (const Case& c : {Case{0, 0, "CITR"}, Case{0, 2, "2 M"}, Case{0, 3, "3 T"}, Case{1, 2, "1 T"}, Case{1, 3, " "},
                          Case{1, 4, ""}}) {
        ASSERT_TRUE(bids.SelectRow(c.row));
        // The old content proves that the call overwrites the text even when the result is empty.
        QString text = QStringLiteral("stale");
        bids.GetListCellText(c.column, text, nullptr);
        EXPECT_EQ(text, QString::fromLatin1(c.text)) << c.row << "/" << c.column;
    }
    ASSERT_TRUE(bids.SelectRow(0));
    QString price;
    bids.GetCellText(1, price, nullptr);
    // The expected text is made by the same formatter with 3 decimals. The check for a non-empty
    // price below keeps two empty strings from passing as equal.
    BcdPrice16 value;
    ASSERT_EQ(value.SetText("12.5"), Result{0});
    EXPECT_EQ(price, FormatDecimal(value.data(), BCD_PRICE, 3));
    EXPECT_FALSE(price.isEmpty());

    // Prefix: case-insensitive, from the start index, wrapping; exact: case-sensitive.
    EXPECT_EQ(bids.FindPrefix(QStringLiteral("ci"), 0), 0);
    // Starting at 1 skips CITR at row 0 and finds citx at row 2; the next search starts at 2 and
    // wraps round to row 1.
    EXPECT_EQ(bids.FindPrefix(QStringLiteral("ci"), 1), 2);
    EXPECT_EQ(bids.FindPrefix(QStringLiteral("BR"), 2), 1);
    EXPECT_EQ(bids.FindPrefix(QStringLiteral("X"), 0), -1);
    EXPECT_EQ(bids.FindExact(QStringLiteral("citx"), 0), 2);
    EXPECT_EQ(bids.FindExact(QStringLiteral("CITX"), 0), -1);
    // A start equal to the row count of 3 is still accepted and wraps to row 0, while 4 finds
    // nothing although CITR exists.
    EXPECT_EQ(bids.FindExact(QStringLiteral("CITR"), 3), 0); // wraps from the end
    EXPECT_EQ(bids.FindExact(QStringLiteral("CITR"), 4), -1); // beyond the rows
}

TEST(BookOrder, BidsAndAsksBestFirstThenEarlier)
{
    auto quote = [](const char* price, int second) {
        CQuoteItem q;
        EXPECT_EQ(q.price.SetText(price), Result{0});
        q.moment = Sec(second);
        return q;
    };
    struct Case {
        const char* priceA;
        int secondA;
        const char* priceB;
        int secondB;
        bool bidLess, askLess;
    };
    // Price decides before time: 11 at second 9 beats 10 at second 0 among bids and loses among
    // asks. At equal prices the earlier one is less on both sides. Identical quotes are less in
    // neither direction, as a strict ordering for sorting requires.
    for (const Case& c : {Case{"11", 9, "10", 0, true, false}, Case{"10", 0, "11", 9, false, true},
                          Case{"10", 1, "10", 2, true, true}, Case{"10", 2, "10", 1, false, false},
                          Case{"10", 1, "10", 1, false, false}}) {
        const CQuoteItem a = quote(c.priceA, c.secondA), b = quote(c.priceB, c.secondB);
        EXPECT_EQ(QuoteBookBidLess(a, b), c.bidLess) << c.priceA << "@" << c.secondA << " " << c.priceB << "@" << c.secondB;
        EXPECT_EQ(QuoteBookAskLess(a, b), c.askLess) << c.priceA << "@" << c.secondA << " " << c.priceB << "@" << c.secondB;
    }
}

class SingleSourceTest : public booktest::BookFixture {};

TEST_F(SingleSourceTest, FollowsOneOrderAndPostsEveryChangeAfterApplyingIt)
{
    // Declared before the sources so that it outlives them; its default list contains window 7,
    // which both watch for.
    ScopedTarget target;
    SingleBidSource bid(manager);
    SingleAskSource ask(manager);
    bid.Watch(4711, 7);
    OpenRequest r = link.Opens().back();
    EXPECT_EQ(r.table, "Quote");
    EXPECT_EQ(r.fields, CQuoteItem::FieldList);
    EXPECT_EQ(r.keys, "id");
    // The id is sent as decimal text, and equal bounds narrow the subscription to that one order.
    EXPECT_EQ(r.lower, "4711");
    EXPECT_EQ(r.upper, "4711");
    EXPECT_EQ(r.flags, 1u);
    ask.Watch(12, 7);
    EXPECT_EQ(link.Opens().back().flags, 0u);
    EXPECT_EQ(link.Opens().back().lower, "12");

    // Watching the same order again changes nothing; another order subscribes again.
    std::size_t opens = link.Opens().size();
    // Counted again after the ask's subscription, so only what the bid does from here on is
    // measured.
    bid.Watch(4711, 7);
    EXPECT_EQ(link.Opens().size(), opens);
    bid.Watch(4712, 7);
    EXPECT_EQ(link.Opens().size(), opens + 1);
    EXPECT_EQ(bid.WatchedId(), 4712u);

    Feed feed(manager, bid);
    feed.Begin();
    feed.ReplEnd();
    // Discards whatever the empty load posted, leaving just the three live changes below to be
    // compared.
    target.recorder.Take();
    booktest::Quote q;
    q.firm = "BRKA";
    feed.Add(4712, q.Fields());
    q.price = "101";
    feed.Update(4712, q.Fields());
    feed.Delete(4712, q.Fields());
    std::vector<std::intptr_t> changes;
    for (const auto& post : target.recorder.Take()) {
        EXPECT_EQ(post.window, 7u);
        EXPECT_EQ(post.message, UM_ROWCHANGED);
        // The source's address tells a window that watches both a bid and an ask which of them
        // changed.
        EXPECT_EQ(post.wparam, reinterpret_cast<std::uintptr_t>(&bid));
        changes.push_back(post.lparam);
    }
    // One post for each event and in their order: 0 for the add, 1 for the update and 2 for the
    // delete.
    EXPECT_EQ(changes, (std::vector<std::intptr_t>{0, 1, 2}));

    // Id 0 ends the subscription and empties the source.
    feed.Add(4712, q.Fields());
    const std::size_t closes = link.Closes().size();
    // The row was added again just before, so the empty count below shows that Watch(0) removed it
    // and not the earlier delete.
    bid.Watch(0, 7);
    EXPECT_EQ(link.Closes().size(), closes + 1);
    EXPECT_EQ(bid.GetRowCount(), 0);
    EXPECT_EQ(bid.WatchedId(), 0u);
}
