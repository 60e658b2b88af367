// The bid and ask side caches of an order book, driven by scripted Data-Server events: the open
// request and its key range, the best-first order, notices, cell texts, colours, new quotes and
// the commands of a double-click.
#include "OrderBookCache.h"
#include "OrderBookTestSupport.h"

#include "CurRate.h"
#include "CurrencyLists.h"
#include "GlobalCaches.h"
#include "RegistryCaches.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace booktest;

namespace {

// Colour number as the tests expect it back: the group in the second byte, the item in the low
// one. Item 36 gives 42 * 256 + 36 = 10788. The shift binds tighter than the |, so no inner
// brackets are needed.
constexpr std::uint32_t Color(int item) { return static_cast<std::uint32_t>(42 << 8 | item); }

// Helpers shared by the cache tests. Open leaves a side subscribed with its load already ended, so
// a quote sent afterwards through Add arrives as a live change and not as part of a load.
class BookTest : public BookFixture {
public:
    // Opens the side on GAZP and ends an empty load.
    template <class Cache>
    std::unique_ptr<Cache> Open(const char* issue = "GAZP")
    {
        auto cache = std::make_unique<Cache>(manager);
        // The constructor sends no open request; naming the instrument does. The feed below plays
        // the server's answer to that request, so it has to come after this call.
        cache->SetIssue(QString::fromLatin1(issue));
        Feed feed(manager, *cache);
        feed.Begin();
        feed.ReplEnd();
        return cache;
    }
    template <class Cache>
    void Add(Cache& cache, std::uint32_t id, const Quote& q)
    {
        // A temporary feed sends one quote without BEGIN or REPL END around it, which makes it a
        // live insert.
        Feed(manager, cache).Add(id, q.Fields());
    }
    template <class Cache>
    std::vector<std::uint32_t> Ids(Cache& cache)
    {
        std::vector<std::uint32_t> ids;
        // Held over the whole loop so that the row count and the ids read after it belong to the
        // same state of the table.
        DSLockGuard lock(manager);
        for (std::int32_t i = 0; i < cache.GetRowCount(); ++i) ids.push_back(cache.GetRowId(i));
        return ids;
    }
    template <class Cache>
    QString Cell(Cache& cache, std::int32_t row, std::int32_t column, const CurRate* rate = nullptr)
    {
        QString text;
        // GetListCellText takes no row: it reads the row chosen by SelectRow, so the selection
        // must come first. EXPECT is used because an ASSERT cannot stand in a function that
        // returns a value.
        EXPECT_TRUE(cache.SelectRow(row));
        cache.GetListCellText(column, text, rate);
        return text;
    }
    template <class Cache>
    std::uint32_t TextColor(Cache& cache, std::int32_t row)
    {
        EXPECT_TRUE(cache.SelectRow(row));
        return cache.GetCellTextColor(0);
    }
    // A quote with the Quote defaults except for price, moment and firm. BRKB stands for another
    // firm, as the login firm in these tests is BRKA. The cell and command tests rely on both, for
    // instance on the default size of 1000.
    static Quote Q(const char* price, int second, const char* firm = "BRKB")
    {
        Quote q;
        q.price = price;
        q.moment = At(second);
        q.firm = firm;
        return q;
    }
};

// ---- the open request ----------------------------------------------------------------------------

TEST_F(BookTest, OpenRequestAndKeyRangeBytes)
{
    // One open request as the link should record it. A case is a side combined with the stop-order
    // switch, four in all.
    struct Case {
        bool ask;
        bool stops;
        std::string lower, upper;
        std::uint32_t flags;
    };
    const std::string zero = "0.00000", max = "99999999999.99999";
    // Each key is the issue, the side letter, the catalyst and the price, joined by byte 1.
    // Without stop orders the catalyst runs from 1 to 1, with them from 0 to 255. The literals are
    // split after each \x01 because a hex escape swallows the hex digits that follow: "\x01B"
    // would be the single byte 0x1B.
    const Case cases[] = {
        {false, false, "GAZP\x01" "B\x01" "1\x01" + zero, "GAZP\x01" "B\x01" "1\x01" + max, 1},
        {false, true, "GAZP\x01" "B\x01" "0\x01" + zero, "GAZP\x01" "B\x01" "255\x01" + max, 1},
        {true, false, "GAZP\x01" "A\x01" "1\x01" + zero, "GAZP\x01" "A\x01" "1\x01" + max, 0},
        {true, true, "GAZP\x01" "A\x01" "0\x01" + zero, "GAZP\x01" "A\x01" "255\x01" + max, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ask ? "ask" : "bid") + (c.stops ? " with stop orders" : ""));
        // Held through the common base, so the calls and checks below are the same for both sides.
        std::unique_ptr<OrderBookSide> side;
        if (c.ask) side = std::make_unique<AskBookCache>(manager);
        else side = std::make_unique<BidBookCache>(manager);
        // The link keeps the requests of the earlier cases too, so the check counts from here.
        const std::size_t before = link.Opens().size();
        side->SetIssue(QStringLiteral("GAZP"));
        if (c.stops) side->SetShowStopOrders(true);
        const auto opens = link.Opens();
        // SetIssue opens once and switching stop orders on opens a second time. The last request
        // therefore carries the final range, and it is the one examined below.
        ASSERT_EQ(opens.size(), before + (c.stops ? 2 : 1));
        const cachetest::OpenRequest& r = opens.back();
        EXPECT_EQ(r.table, "Quote");
        EXPECT_EQ(r.kind, 1); // Dynamic
        EXPECT_EQ(r.fields, "issue_name,firm_name,price,delivery_days,paycond,qty,res_qty,moment,dcc,settl_pair,memo,"
                            "order_type,catalyst,act_price,all_non,quote_order,yield,mm,ext_id,i_code,type_wks,leave");
        EXPECT_EQ(r.keys, "issue_name,type,catalyst,price");
        EXPECT_EQ(r.lower, c.lower);
        EXPECT_EQ(r.upper, c.upper);
        EXPECT_EQ(r.flags, c.flags);
    }
}

// Changing the stop-order switch cannot be done by filtering held rows, since the narrow range
// never asked the server for stop orders. The test follows the subscription through widening,
// narrowing and closing.
TEST_F(BookTest, StopOrderSwitchReopensWithTheNewRangeAndEmptyIssueCloses)
{
    auto bid = Open<BidBookCache>();
    Add(*bid, 1, Q("100", 1));
    RecordingListener listener(*bid);
    // Kept from before the switch, because afterwards the side reports the id of its new
    // subscription.
    const std::uint32_t firstId = bid->GetConnectionId();

    bid->SetShowStopOrders(true);
    // Eight bytes reach just past the first digit of the catalyst: four for GAZP, a separator, B,
    // a separator and 0.
    ASSERT_EQ(link.Opens().back().lower.substr(0, 8), std::string("GAZP\x01" "B\x01" "0", 8));
    EXPECT_NE(bid->GetConnectionId(), firstId); // a new subscription, the old one closed
    EXPECT_EQ(link.Closes().back(), firstId);
    // The server loads the wider range again: a stop order is now held.
    Feed feed(manager, *bid);
    feed.Begin();
    // Catalyst 0 lies outside the narrow range of 1 to 1, so this row can arrive under the wide
    // range alone. Its price is 0 and its level is held in the activation price.
    Quote stop = Q("0", 2);
    stop.catalyst = 0;
    stop.actPrice = "99";
    feed.Add(1, Q("100", 1).Fields());
    feed.Add(2, stop.Fields());
    feed.ReplEnd();
    // Quote 1 was sent before the switch and again in the new load, yet it counts once: the reload
    // replaces the old rows and does not add to them.
    EXPECT_EQ(bid->GetRowCount(), 2);

    bid->SetShowStopOrders(false);
    EXPECT_EQ(link.Opens().back().lower, std::string("GAZP\x01" "B\x01" "1\x01" "0.00000"));

    // An empty name ends the subscription and shows nothing of the old instrument.
    listener.Take();
    // Read before the name is cleared, to compare it with the id that the link sees closed.
    const std::uint32_t lastId = bid->GetConnectionId();
    bid->SetIssue(QString());
    EXPECT_EQ(link.Closes().back(), lastId);
    EXPECT_EQ(bid->GetRowCount(), 0);
    // The notices of the earlier steps were taken just above, so this list holds what clearing the
    // name caused: one reset, and no delete per row.
    EXPECT_EQ(listener.Take(), Notices{"reset"});
    EXPECT_EQ(bid->GetIssue(), QString());
}

// ---- order -----------------------------------------------------------------------------------------

TEST_F(BookTest, BestFirstOrderOnBothSidesDuringAndAfterTheLoad)
{
    // (id, price, second) in arrival order; equal prices keep the earlier moment first.
    struct In {
        // The same arrivals go to both sides. The ids do not follow the expected order, so rows
        // left in arrival order would fail.
        std::uint32_t id;
        const char* price;
        int second;
    };
    const std::vector<In> rows = {{1, "100", 5}, {2, "101.5", 9}, {3, "100", 2}, {4, "99.99", 1}, {5, "101.5", 3}};
    // Bids run from the highest price down: 101.5 (ids 5 and 2), 100 (ids 3 and 1), then 99.99.
    // Within a price the earlier second leads, so id 5 at second 3 precedes id 2 at second 9.
    const std::vector<std::uint32_t> bidOrder = {5, 2, 3, 1, 4};
    // This is not the bid order reversed. The prices turn round, but equal prices still put the
    // earlier moment first, so 5 stays ahead of 2 and 3 ahead of 1.
    const std::vector<std::uint32_t> askOrder = {4, 3, 1, 5, 2};

    // The order must not depend on how the rows came: the first pass sends them inside the load,
    // the second after its end.
    for (bool live : {false, true}) {
        SCOPED_TRACE(live ? "live inserts" : "initial load");
        auto bid = std::make_unique<BidBookCache>(manager);
        auto ask = std::make_unique<AskBookCache>(manager);
        bid->SetIssue(QStringLiteral("GAZP"));
        ask->SetIssue(QStringLiteral("GAZP"));
        Feed bf(manager, *bid), af(manager, *ask);
        bf.Begin();
        af.Begin();
        // Ending the load before the first row turns the rows below into live inserts, each of
        // which has to find its own place.
        if (live) {
            bf.ReplEnd();
            af.ReplEnd();
        }
        for (const In& r : rows) {
            bf.Add(r.id, Q(r.price, r.second).Fields());
            af.Add(r.id, Q(r.price, r.second).Fields());
        }
        if (!live) {
            bf.ReplEnd();
            af.ReplEnd();
        }
        EXPECT_EQ(Ids(*bid), bidOrder);
        EXPECT_EQ(Ids(*ask), askOrder);
    }
}

// A changed price or moment may move a row, and listeners should hear of it as one move, not as a
// delete and an insert. The listener is attached after the four inserts, so their notices do not
// appear.
TEST_F(BookTest, PriceChangeMovesTheRowWithOneMoveNotice)
{
    auto bid = Open<BidBookCache>();
    Add(*bid, 1, Q("103", 1));
    Add(*bid, 2, Q("102", 1));
    Add(*bid, 3, Q("101", 1));
    Add(*bid, 4, Q("100", 1));
    RecordingListener listener(*bid);
    Feed feed(manager, *bid);

    feed.Update(4, Q("104", 1).Fields()); // last to first
    // The two numbers are the lower and the higher index of the move, not the old and the new one:
    // this row went from 3 to 0, while the next one goes from 1 to 2.
    EXPECT_EQ(listener.Take(), (Notices{"move 0 3"}));
    EXPECT_EQ(Ids(*bid), (std::vector<std::uint32_t>{4, 1, 2, 3}));

    feed.Update(1, Q("101", 0).Fields()); // 1 to 2: same price as 3, earlier moment
    EXPECT_EQ(listener.Take(), (Notices{"move 1 2"}));
    EXPECT_EQ(Ids(*bid), (std::vector<std::uint32_t>{4, 2, 1, 3}));

    // Price and moment stay as they were and just the size differs, so the row keeps index 1 and
    // an update is enough.
    Quote sameKey = Q("102", 1);
    sameKey.qty = "7";
    feed.Update(2, sameKey.Fields()); // in place
    EXPECT_EQ(listener.Take(), (Notices{"update 1"}));

    feed.Delete(1);
    feed.Delete(99); // unknown id: nothing
    // Row 1 stood at index 2 after its move. One entry in the list also shows that the unknown id
    // raised no notice.
    EXPECT_EQ(listener.Take(), (Notices{"delete 2"}));
    EXPECT_EQ(Ids(*bid), (std::vector<std::uint32_t>{4, 2, 3}));
}

// ---- cell texts, emphasis and colours ---------------------------------------------------------------

TEST_F(BookTest, CellTextsOfTheBookColumns)
{
    AddIssue(1, MakeIssue("GAZP", 0, {}, 12, 5)); // five significant digits
    // The fourth argument is 1 here and 12 for the share above; the yield-mode cases below depend
    // on this difference.
    Issue bond = MakeIssue("OFZ1", 0, {}, 1, 3);
    AddIssue(2, bond);
    // Each case starts from the same quote at price 100 and states in its lambda just what it
    // changes, so a wrong text points at that one field.
    struct Case {
        const char* name;
        std::function<void(Quote&)> change;
        bool yieldMode;
        int column;
        const char* text;
    };
    // The firm column has three forms: the name for another firm, an arrow for the own firm, and
    // the settlement pair for an own quote order. The price column reads the activation price for
    // a stop order, so 99 becomes 99.00000, with an apostrophe in front for order type 1. A zero
    // price is left blank.
    const Case cases[] = {
        {"another firm", [](Quote&) {}, false, 0, "BRKB"},
        {"own quote", [](Quote& q) { q.firm = "BRKA"; }, false, 0, "---->"},
        {"own quote order with pair", [](Quote& q) { q.firm = "BRKA", q.quoteOrder = 1; }, false, 0, "P1"},
        {"price with the instrument's five decimals", [](Quote& q) { q.price = "101.5"; }, false, 1, "101.50000"},
        {"zero price", [](Quote& q) { q.price = "0"; }, false, 1, ""},
        {"stop order shows its activation price", [](Quote& q) { q.catalyst = 0, q.actPrice = "99"; }, false, 1, "99.00000"},
        {"stop order of type 1", [](Quote& q) { q.catalyst = 0, q.actPrice = "99", q.orderType = 1; }, false, 1, "'99.00000"},
        {"settlement by days", [](Quote&) {}, false, 2, "T3"},
        {"settlement by dcc", [](Quote& q) { q.days = 0, q.dcc = "KIV"; }, false, 2, "TK"},
        {"size", [](Quote&) {}, false, 3, "1000"},
        {"all or none size", [](Quote& q) { q.allNon = 1; }, false, 3, "a1000"},
        {"yield mode, not a bond: reserved size", [](Quote&) {}, true, 1, "500"},
        {"yield mode, bond: the yield", [](Quote& q) { q.issue = "OFZ1"; }, true, 1, "7.250"},
        {"yield mode leaves the firm", [](Quote&) {}, true, 0, "BRKB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Quote q = Q("100", 1);
        c.change(q);
        auto bid = Open<BidBookCache>(q.issue.c_str());
        // Turning the switch on opens a new subscription, which is why a second empty load is
        // played below after the one in Open. Without the wide range the two stop-order cases
        // would not belong to the book.
        bid->SetShowStopOrders(true);
        Feed feed(manager, *bid);
        feed.Begin();
        feed.ReplEnd();
        feed.Add(1, q.Fields());
        // Set after the row has arrived, so the case also shows that the mode applies to rows
        // already held.
        bid->SetYieldMode(c.yieldMode);
        EXPECT_EQ(Cell(*bid, 0, c.column), QString::fromUtf8(c.text));
    }
}

TEST_F(BookTest, OnlyTheFirstRowIsBold)
{
    auto ask = Open<AskBookCache>();
    Add(*ask, 1, Q("100", 1));
    Add(*ask, 2, Q("101", 1));
    Add(*ask, 3, Q("102", 1));
    // Row 0 comes round again at the end to show that the emphasis follows the current selection
    // and is not used up by the first visit.
    for (std::int32_t row : {0, 1, 2, 0}) {
        ASSERT_TRUE(ask->SelectRow(row));
        for (std::int32_t column = 0; column < 4; ++column) EXPECT_EQ(ask->IsCellEmphasized(column), row == 0 ? 1 : 0);
    }
    EXPECT_FALSE(ask->SelectRow(3)); // outside: false, and nothing is bold any more
    EXPECT_EQ(ask->IsCellEmphasized(0), 0);
}

TEST_F(BookTest, TextColoursAndNewQuotesWithTheServerClock)
{
    auto bid = Open<BidBookCache>();
    bid->SetShowStopOrders(true);
    Feed feed(manager, *bid);
    feed.Begin();
    feed.ReplEnd();
    // The clock is set before the quotes arrive, since their age is judged against it from the
    // start.
    clock.Set(At(1000));
    Quote fresh = Q("101", 701); // 299 seconds old
    Quote old = Q("100", 600);   // 400 seconds old
    Quote stop = Q("102", 990);  // a young stop order
    stop.catalyst = 0;
    feed.Add(1, fresh.Fields());
    feed.Add(2, old.Fields());
    feed.Add(3, stop.Fields());
    // An ASSERT, because the checks below address the quotes by index: 0 is the stop order, 1 the
    // fresh quote and 2 the old one.
    ASSERT_EQ(Ids(*bid), (std::vector<std::uint32_t>{3, 1, 2}));
    EXPECT_EQ(bid->GetColorGroup(), 42);
    EXPECT_EQ(bid->GetRowColor(0), -1);
    EXPECT_EQ(TextColor(*bid, 0), Color(36)); // StopOrder
    EXPECT_EQ(TextColor(*bid, 1), Color(17)); // New
    EXPECT_EQ(TextColor(*bid, 2), Color(5));  // Text

    // Exactly 300 seconds old is still new; the first tick after that turns it to Text.
    EXPECT_FALSE(bid->RecomputeNewFlags(At(1001)));
    EXPECT_EQ(TextColor(*bid, 1), Color(17));
    // The fresh quote is now 1002 - 701 = 301 seconds old. The result tells whether some row
    // changed its state, so the tick at 1003 below gives false: nothing is left to change.
    EXPECT_TRUE(bid->RecomputeNewFlags(At(1002)));
    EXPECT_EQ(TextColor(*bid, 1), Color(5));
    // A stop order keeps its colour whatever its age.
    EXPECT_EQ(TextColor(*bid, 0), Color(36));
    EXPECT_FALSE(bid->RecomputeNewFlags(At(1003)));
    // The default tick reads the server clock.
    clock.Set(At(700));
    // With the clock back at 700 the quote of second 600 is 100 seconds old and becomes new again.
    // The state is worked out afresh in both directions, not just cleared with age.
    EXPECT_TRUE(bid->RecomputeNewFlags());
    EXPECT_EQ(TextColor(*bid, 2), Color(17));

    // Colours changed in the options: the rows read the new ones.
    DefaultColorSource grey(0x123456);
    // The source is passed by address and `grey` is a local, so the fixture's source has to be put
    // back before the test returns. The check in between is an EXPECT, which lets a failing test
    // still reach that step.
    SetColorSource(&grey);
    bid->RefreshColors();
    EXPECT_EQ(TextColor(*bid, 2), 0x123456u);
    SetColorSource(&colors);
    bid->RefreshColors();
}

// ---- double-click commands ----------------------------------------------------------------------------

TEST_F(BookTest, RowCommands)
{
    AddIssue(1, MakeIssue("SIGN", IssueSigned));
    AddIssue(2, MakeIssue("PLAIN"));
    AddIssue(3, MakeIssue("REPO1", 0, "MM,REPO"));
    AddIssue(4, MakeIssue("AUC1", IssueAuction, "AUC_A"));
    // The command of a double-click depends on the instrument, on whose quote it is and on the
    // side; `ask` picks the cache to open.
    struct Case {
        const char* issue;
        const char* firm;
        bool ask;
        int command;
    };
    // Own quotes give 5296 on the bid and 5297 on the ask of a signed instrument, and 5311 on an
    // unsigned one whatever the side. Another firm's quote gives 5312, or 5772 when the
    // instrument's list contains REPO. An auction instrument gives 0 for both firms, and so does
    // NONE, which was not added to the instruments.
    const Case cases[] = {
        {"SIGN", "BRKA", false, 5296}, {"SIGN", "BRKA", true, 5297},  {"PLAIN", "BRKA", false, 5311},
        {"PLAIN", "BRKA", true, 5311}, {"PLAIN", "BRKB", false, 5312}, {"SIGN", "BRKB", true, 5312},
        {"REPO1", "BRKB", true, 5772}, {"REPO1", "BRKA", false, 5311}, {"AUC1", "BRKA", false, 0},
        {"AUC1", "BRKB", true, 0},     {"NONE", "BRKA", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.issue) + " " + c.firm + (c.ask ? " ask" : " bid"));
        std::unique_ptr<OrderBookSide> side;
        if (c.ask) side = Open<AskBookCache>(c.issue);
        else side = Open<BidBookCache>(c.issue);
        Quote q = Q("100", 1, c.firm);
        q.issue = c.issue;
        // The feed needs the data-source interface, while Table() hands out a table. The cast to a
        // reference throws if the table is not such a source, so a mistake here cannot pass
        // unnoticed.
        Feed(manager, dynamic_cast<DSDataSource&>(side->Table())).Add(1, q.Fields());
        EXPECT_EQ(side->Table().GetRowCommand(0), c.command);
        EXPECT_EQ(side->Table().GetRowCommand(1), 0); // no such row
    }
}

// ---- searches and reads by index -------------------------------------------------------------------------

TEST_F(BookTest, FirmSearchWrapsAndReadsOutsideTheRowsAreEmpty)
{
    auto ask = Open<AskBookCache>();
    Add(*ask, 1, Q("100", 1, "ALFA"));
    Add(*ask, 2, Q("101", 1, "BRKB"));
    Add(*ask, 3, Q("102", 1, "alpha"));
    // The search ignores case: from row 1 on, "al" passes BRKB and finds "alpha" at row 2.
    EXPECT_EQ(ask->FindPrefix(QStringLiteral("al"), 1), 2);
    // Start index 3 equals the row count and is still accepted, so a caller may continue with the
    // last hit plus one. The search then goes round to ALFA at row 0; one step further, at 4, it
    // gives -1.
    EXPECT_EQ(ask->FindPrefix(QStringLiteral("AL"), 3), 0); // from the start index to the end, then from 0
    EXPECT_EQ(ask->FindPrefix(QStringLiteral("al"), 4), -1); // beyond the rows
    EXPECT_EQ(ask->FindPrefix(QStringLiteral("zz"), 0), -1);
    EXPECT_EQ(ask->FindExact(QStringLiteral("BRKB"), 0), 1);
    EXPECT_EQ(ask->IndexOfId(3), 2);
    EXPECT_EQ(ask->IndexOfId(9), -1);
    EXPECT_EQ(ask->FirmNameAt(1), QStringLiteral("BRKB"));
    EXPECT_EQ(ask->FirmNameAt(3), QString());
    EXPECT_EQ(ask->FirmNameAt(-1), QString());
    // A row outside the table reads as id 0 and not as an error, so callers must not take 0 for a
    // quote.
    EXPECT_EQ(ask->GetRowId(3), 0u);
}

TEST_F(BookTest, AnInstrumentWithoutQuotesIsAnEmptyBook)
{
    const std::size_t opens = link.Opens().size();
    BidBookCache bid(manager);
    // The placeholder name before the first SetIssue is a dash, unlike the empty name that remains
    // after an instrument is cleared.
    EXPECT_EQ(bid.GetIssue(), QStringLiteral("-"));
    EXPECT_EQ(link.Opens().size(), opens); // made unopened
    bid.SetIssue(QStringLiteral("EMPTY"));
    Feed feed(manager, bid);
    feed.Begin();
    feed.ReplEnd();
    // Ready means that the load has ended, not that rows exist; a book without quotes must get
    // there too.
    EXPECT_TRUE(bid.IsReady());
    EXPECT_EQ(bid.GetRowCount(), 0);
    EXPECT_FALSE(bid.SelectRow(0));
    EXPECT_EQ(bid.GetRowCommand(0), 0);
}

} // namespace

// ---- quick order and the double-click --------------------------------------------------------------

namespace {

// Adds nothing to the fixture; it gives the quick-order tests a suite name of their own.
class QuickOrderTest : public BookTest {};

TEST_F(QuickOrderTest, SumsTheSizesFromTheBestRowDownToTheChosenOne)
{
    auto ask = Open<AskBookCache>();
    auto bid = Open<BidBookCache>();
    const char* sizes[] = {"100", "20", "3", "4000"};
    // Both sides get the same four quotes at prices 100 to 103. Id 1 is thus the best ask but the
    // worst bid, which makes the sums run through the sizes in opposite directions.
    for (std::uint32_t i = 0; i < 4; ++i) {
        Quote q = Q(i == 0 ? "100" : i == 1 ? "101" : i == 2 ? "102" : "103", 1, "BRKB");
        q.qty = sizes[i];
        Add(*ask, i + 1, q);
        Add(*bid, i + 1, q);
    }
    struct Case {
        bool askBook;
        std::int32_t row;
        std::uint32_t id;
        const char* quantity;
        char side;
    };
    // The order takes the opposite side of the quote clicked: an ask gives B, a bid gives A. On
    // the bid side row 0 is id 4 with 4000, and row 3 adds up 4000 + 3 + 20 + 100 = 4123.
    const Case cases[] = {
        {true, 2, 3, "123", 'B'}, // third ask: rows 0, 1 and 2
        {true, 0, 1, "100", 'B'}, // the best ask alone
        {false, 0, 4, "4000", 'A'},
        {false, 3, 1, "4123", 'A'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.askBook ? "ask " : "bid ") + std::to_string(c.row));
        // The two caches are different types, so one branch is cast to the common base to give the
        // conditional a single type.
        OrderBookSide& side = c.askBook ? static_cast<OrderBookSide&>(*ask) : *bid;
        const std::optional<BookQuickOrder> order = side.PrepareQuickOrder(c.row);
        // Checked with ASSERT because the lines below read through the optional.
        ASSERT_TRUE(order.has_value());
        EXPECT_EQ(order->quote.id, c.id);
        EXPECT_EQ(order->side, c.side);
        EXPECT_EQ(order->quantity.ToText(), c.quantity);
        EXPECT_EQ(order->quote.firm_name, QStringLiteral("BRKA")); // the login firm places it
    }
    EXPECT_FALSE(ask->PrepareQuickOrder(4).has_value());
    EXPECT_FALSE(ask->PrepareQuickOrder(-1).has_value());
}

TEST_F(QuickOrderTest, ASizeSumThatDoesNotFitGivesNoOrder)
{
    auto ask = Open<AskBookCache>();
    Quote big = Q("100", 1);
    // This size fits on its own, but adding the 1 of the next row carries into one more digit. Row
    // 0 therefore still gives an order and row 1 gives none, rather than one with a cut-off
    // quantity.
    big.qty = "9999999999999999";
    Add(*ask, 1, big);
    Quote next = Q("101", 1);
    next.qty = "1";
    Add(*ask, 2, next);
    EXPECT_TRUE(ask->PrepareQuickOrder(0).has_value());
    EXPECT_FALSE(ask->PrepareQuickOrder(1).has_value());
}

TEST_F(QuickOrderTest, DoubleClickGivesTheQuickOrderOnlyForAnotherFirmsQuoteOfATradableInstrument)
{
    AddIssue(1, MakeIssue("SIGN", IssueSigned));
    AddIssue(2, MakeIssue("BACK", IssueBackServ | IssueBackServ2));
    AddIssue(3, MakeIssue("HALF", IssueBackServ)); // one back-server bit alone is not enough
    // Also signed, to show that being an auction instrument outweighs the flag that allows SIGN.
    AddIssue(4, MakeIssue("AUC1", IssueAuction | IssueSigned, "AUC_A"));
    struct Case {
        const char* issue;
        const char* firm;
        BookClickAction action;
        bool allowed;
    };
    // Whether quick orders are allowed depends on the instrument alone, the action also on the
    // firm. SIGN with BRKA shows the difference: allowed, yet the double-click runs the row
    // command because the quote is the firm's own.
    const Case cases[] = {
        {"SIGN", "BRKB", BookClickAction::QuickOrder, true},  {"SIGN", "BRKA", BookClickAction::RowCommand, true},
        {"BACK", "BRKB", BookClickAction::QuickOrder, true},  {"HALF", "BRKB", BookClickAction::RowCommand, false},
        {"AUC1", "BRKB", BookClickAction::RowCommand, false}, {"NONE", "BRKB", BookClickAction::RowCommand, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.issue) + " " + c.firm);
        auto bid = Open<BidBookCache>(c.issue);
        Quote q = Q("100", 1, c.firm);
        q.issue = c.issue;
        Add(*bid, 1, q);
        EXPECT_EQ(DoubleClickAction(*bid, 0), c.action);
        EXPECT_EQ(QuickOrderAllowed(QString::fromLatin1(c.issue)), c.allowed);
    }
}

} // namespace

// ---- the price in the window's display currency -------------------------------------------------------

namespace {

// Adds a loaded currency cache with AAA at 2 and BBB at 30, and makes it the global one for the
// length of a test.
class BookCurrencyTest : public BookTest {
public:
    BookCurrencyTest() : currencies(manager)
    {
        Feed feed(manager, currencies);
        feed.Begin();
        feed.Add(1, cachetest::RegistryFields("bl_currency", "AAA", "2"));
        feed.Add(2, cachetest::RegistryFields("bl_currency", "BBB", "30"));
        feed.ReplEnd();
        theCurrencyCache = &currencies;
    }
    ~BookCurrencyTest() override
    {
        // The global pointer refers to the member below. The destructor body runs before members
        // are destroyed, so the pointer is cleared while the cache still exists.
        theCurrencyCache = nullptr;
        // This setting is static and would otherwise carry over into the tests that run next.
        QuoteListSettings::hiPrecision = false;
    }
    CurrencyCache currencies;
};

TEST_F(BookCurrencyTest, PriceColumnFollowsTheViewRate)
{
    Issue share = MakeIssue("SHARE", 0, {}, 12, 2);
    share.priceCurrency = "AAA";
    AddIssue(1, share);
    // Same currency and precision as the share; the fourth argument alone makes it a bond, so a
    // different result comes from that.
    Issue bond = MakeIssue("BOND", 0, {}, 1, 2);
    bond.priceCurrency = "AAA";
    AddIssue(2, bond);

    // A CurRate starts with just its code; FindCurrencyRate fills in the rate from the cache and
    // reports whether it was there.
    CurRate bbb(QStringLiteral("BBB"));
    ASSERT_TRUE(FindCurrencyRate(currencies, bbb));
    CurRate aaa(QStringLiteral("AAA"));
    ASSERT_TRUE(FindCurrencyRate(currencies, aaa));
    CurRate missing(QStringLiteral("ZZZ"));
    EXPECT_FALSE(FindCurrencyRate(currencies, missing)); // a code the cache lacks stays undefined
    EXPECT_TRUE(missing.IsUndefined());

    struct Case {
        const char* issue;
        const CurRate* rate;
        bool hiPrecision;
        const char* text;
    };
    const Case cases[] = {
        {"SHARE", nullptr, false, "100.00"}, // no display currency
        {"SHARE", &aaa, false, "100.00"},    // the instrument's own currency
        {"SHARE", &missing, false, "100.00"}, // an undefined display currency converts nothing
        {"SHARE", &bbb, false, "1500.00"},  // 100 / 2 * 30 with the instrument's two decimals
        {"SHARE", &bbb, true, "1500.000"},  // one decimal more
        {"BOND", &bbb, false, "100.00"},     // bond prices are never converted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.issue) + (c.rate ? " " + c.rate->GetCurrency().toStdString() : "") +
                     (c.hiPrecision ? " high precision" : ""));
        // Written for every case, false included, so that no case inherits the precision of the
        // one before.
        QuoteListSettings::hiPrecision = c.hiPrecision;
        auto ask = Open<AskBookCache>(c.issue);
        Quote q = Q("100", 1);
        q.issue = c.issue;
        Add(*ask, 1, q);
        EXPECT_EQ(Cell(*ask, 0, 1, c.rate), QString::fromLatin1(c.text));
    }
}

} // namespace
