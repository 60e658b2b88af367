// The trade caches driven by scripted server events: the trades-list filter and its key range, the
// last-sale rule of theTradeCache over a Registry cache, the pending reports' urgency order and the
// confirmed trades' insert test and ageing on a fake server clock.
#include "CacheTestSupport.h"
#include "GlobalCaches.h"
#include "RegistryReference.h"
#include "TradeCaches.h"
#include "TradesTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace cachetest;
using namespace tradetest;

namespace {

// Each test puts a cache over the fake link, plays a snapshot of rows between Begin and ReplEnd,
// and in some cases follows it with single updates, new rows or clock steps. What comes out is
// compared as row ids in list order, recorded notices, row commands, cell texts or the last open
// request on the link. Much of the state is global: the registry and trade cache pointers, the
// trade list's sort, the confirmed trades' times and, through guards, the login firm and the
// server clock. A test therefore sets up what its cache reads before feeding rows, because rows
// are tested and ordered as they arrive.
class TradeCachesTest : public FakeLinkTest {};

using IdList = std::vector<std::uint32_t>;

// A Registry cache (as theRegistryCache) loaded with the given rows.
struct RegistryFixture {
    // Row ids follow the order of the given rows, starting at 1. The global pointer is set after
    // ReplEnd, so code that reads it finds the complete set of rows.
    RegistryFixture(DSConnectionManager& manager, const std::vector<std::array<std::string, 3>>& rows)
        : cache(std::make_unique<RegistryAllCache>(manager, 0)), feed(manager, *cache)
    {
        feed.Begin();
        std::uint32_t id = 1;
        for (const auto& r : rows) feed.Add(id++, RegistryFields(r[0], r[1], r[2]));
        feed.ReplEnd();
        theRegistryCache = cache.get();
    }
    // The destructor body runs before the members are destroyed, so the global pointer is already
    // null when the cache goes.
    ~RegistryFixture() { theRegistryCache = nullptr; }
    // Must stay declared ahead of feed: members are built in declaration order, and feed is
    // constructed from *cache.
    std::unique_ptr<RegistryAllCache> cache;
    Feed feed;
};

} // namespace

// Checks the two halves of the filter separately: the key range requested from the server, and the
// test made on each arriving row. The feed sends the same four rows whatever range was asked for,
// so with the range "A" to "A" row 2 (B) still arrives and the cache itself has to drop it.
TEST_F(TradeCachesTest, FilteredTradesRangeAndFilter)
{
    struct Case {
        const char* name;
        FilterSelection filter;
        // The one value is expected as both the lower and the upper key; null is compared as an
        // empty string at both ends.
        const char* bound; // null: open ends
        IdList kept;          // of rows 1 A, 2 B, 3 A repo, 4 (no name)
    };
    FilterSelection one(QStringLiteral("A"));
    FilterSelection all;
    FilterSelection emptyList;
    // Group mode with no items keeps nothing, unlike the default selection, which keeps every
    // named instrument that is not a repo.
    emptyList.mode = FilterSelection::Group;
    FilterSelection both = emptyList;
    // Two names do not fit one key range, so the ends stay open and the choice between instruments
    // falls wholly to the row test.
    both.items = QStringList{QStringLiteral("A"), QStringLiteral("B")};
    FilterSelection none;
    none.mode = FilterSelection::None;
    const Case cases[] = {
        {"one instrument", one, "A", {1}},
        {"all", all, nullptr, {2, 1}},
        {"empty list", emptyList, nullptr, {}},
        {"list of A and B", both, nullptr, {2, 1}},
        {"mode 2", none, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilteredTradeCache cache(false, manager);
        cache.SetFilter(c.filter);
        // The link outlives the loop and collects the opens of all cases, so the last one belongs
        // to the cache just filtered.
        const OpenRequest open = link.Opens().back();
        EXPECT_EQ(open.table, "Trade");
        EXPECT_EQ(open.fields, CTradeItem::FieldList);
        EXPECT_EQ(open.keys, "issue_name");
        EXPECT_EQ(open.kind, 1);
        EXPECT_EQ(open.lower, c.bound ? c.bound : "");
        EXPECT_EQ(open.upper, c.bound ? c.bound : "");
        Feed feed(manager, cache);
        feed.Begin();
        Trade a, b, repo, nameless;
        b.issue = "B";
        a.issue = repo.issue = "A";
        repo.typeExt = 'R';
        nameless.issue = "";
        feed.Add(1, a.Fields());
        feed.Add(2, b.Fields());
        feed.Add(3, repo.Fields());
        feed.Add(4, nameless.Fields());
        feed.ReplEnd();
        // Higher ids come first, hence {2, 1}. Row 3 fails as a repo and row 4 for its empty name,
        // even in the "all" case.
        EXPECT_EQ(Ids(cache), c.kept);
    }
}

// An update that no longer passes the row test is ignored here and does not delete the row: the
// quantity stays 5, not 6. The pending and confirmed caches below do the opposite and remove such
// a row.
TEST_F(TradeCachesTest, FilteredTradeUpdateToRepoKeepsTheOldRow)
{
    FilteredTradeCache cache(false, manager);
    cache.SetFilter(FilterSelection(QStringLiteral("A")));
    Feed feed(manager, cache);
    feed.Begin();
    Trade a;
    a.issue = "A";
    a.qty = "5";
    feed.Add(1, a.Fields());
    feed.ReplEnd();
    a.typeExt = 'R';
    a.qty = "6";
    feed.Update(1, a.Fields());
    DSLockGuard lock(manager);
    ASSERT_EQ(cache.GetRowCount(), 1);
    EXPECT_EQ(cache.RowAt(0).qty.ToText(), "5");
}

// The sort belongs to TradeListSort and not to a cache, so one Set call reorders both open lists
// and each of them reports a single reset.
TEST_F(TradeCachesTest, TradeListSortResortsEveryListAtOnce)
{
    FilteredTradeCache first(false, manager), second(false, manager);
    RecordingListener heardFirst(first), heardSecond(second);
    for (FilteredTradeCache* cache : {&first, &second}) {
        cache->SetFilter(FilterSelection());
        Feed feed(manager, *cache);
        feed.Begin();
        const char* qtys[] = {"30", "10", "20"};
        for (std::uint32_t id = 1; id <= 3; ++id) {
            Trade t;
            t.qty = qtys[id - 1];
            feed.Add(id, t.Fields());
        }
        feed.ReplEnd();
    }
    EXPECT_EQ(Ids(first), (IdList{3, 2, 1}));
    // Drops the notices of the loading phase, so that the later Take calls see just what the sort
    // change caused.
    heardFirst.Take();
    heardSecond.Take();
    // Quantities 30, 10 and 20 belong to ids 1, 2 and 3, so ascending order gives 2, 3, 1.
    TradeListSort::Set(5, 1); // qty ascending
    EXPECT_EQ(Ids(first), (IdList{2, 3, 1}));
    EXPECT_EQ(Ids(second), (IdList{2, 3, 1}));
    EXPECT_EQ(heardFirst.Take(), (Notices{"reset"}));
    EXPECT_EQ(heardSecond.Take(), (Notices{"reset"}));
    // A new row lands at its place in the new order.
    Feed feed(manager, first);
    Trade t;
    // 15 falls between 10 (id 2) and 20 (id 3), so id 9 lands at index 1.
    t.qty = "15";
    feed.Add(9, t.Fields());
    EXPECT_EQ(Ids(first), (IdList{2, 9, 3, 1}));
    // Brings back the default order, highest id first. The setting is shared, so leaving it
    // changed would carry over to lists opened by later tests.
    TradeListSort::Set(-1, -1);
    EXPECT_EQ(Ids(first), (IdList{9, 3, 2, 1}));
}

// A trade counts as a last sale when its status and type qualify and its affirm moment lies on the
// server's current day inside the window given by the t_rules row of its list. The lstg value "L1"
// is looked up under "list-L1".
TEST_F(TradeCachesTest, LastSaleRuleReadsTheRegistry)
{
    // Blanks inside the rule are ignored: this reads as 1000;1845, a window from 10:00 to 18:45
    // with both ends included, exact to the second. The L2 rule has the same digits without the
    // separator and yields no window, so nothing qualifies.
    RegistryFixture registry(manager, {{"list-L1", "t_rules", " 1 0 00 ;18 4 5 "},
                                       {"list-L2", "t_rules", "10001845"},
                                       {"list-L3", "t_rules", "0900;1000"},
                                       {"list-L3", "trade_last_sale", "D"}});
    ServerClock clock(At(2024, 6, 3, 12));
    struct Case {
        const char* name;
        std::uint8_t status;
        const char* lstg;
        PackedTime affirm;
        char type;
        bool lastSale;
    } cases[] = {
        {"inside, Q", 2, "L1", At(2024, 6, 3, 12), 'Q', true},
        {"from, included", 12, "L1", At(2024, 6, 3, 10, 0), 'A', true},
        {"to, included", 18, "L1", At(2024, 6, 3, 18, 45), 'B', true},
        {"a second after", 2, "L1", At(2024, 6, 3, 18, 45, 1), 'Q', false},
        {"before", 2, "L1", At(2024, 6, 3, 9, 59, 59), 'Q', false},
        {"another day", 2, "L1", At(2024, 6, 4, 12), 'Q', false},
        {"D without letters", 2, "L1", At(2024, 6, 3, 12), 'D', false},
        {"status 1", 1, "L1", At(2024, 6, 3, 12), 'Q', false},
        {"no ';'", 2, "L2", At(2024, 6, 3, 12), 'Q', false},
        {"no rules", 2, "L9", At(2024, 6, 3, 12), 'Q', false},
        {"letters of the list", 2, "L3", At(2024, 6, 3, 9, 30), 'D', true},
        {"not in the letters", 2, "L3", At(2024, 6, 3, 9, 30), 'Q', false},
    };
    for (const Case& c : cases) {
        // The row id stands ahead of the fields, and ReadRowId has to consume it before
        // TradeStateRow reads the rest from the same reader.
        Bytes b = Bytes().u32(1);
        Bytes f = TradeState("GAZP", c.status, c.lstg, c.affirm, c.type);
        b.b.insert(b.b.end(), f.b.begin(), f.b.end());
        RowReader reader(b.b.data(), static_cast<std::uint32_t>(b.b.size()));
        reader.ReadRowId();
        EXPECT_EQ(TradeStateRow(reader).IsLastSale(), c.lastSale) << c.name;
    }
}

TEST_F(TradeCachesTest, TheTradeCacheKeepsOnlyLastSales)
{
    // Has to exist before the trade cache gets rows, since the last-sale test reads its rules
    // through theRegistryCache.
    RegistryFixture registry(manager, {{"list-L1", "t_rules", "1000;1845"}});
    ServerClock clock(At(2024, 6, 3, 12));
    ASSERT_TRUE(GlobalCaches::CreateOne(30, manager));
    ASSERT_NE(theTradeCache, nullptr);
    const OpenRequest open = link.Opens().back();
    EXPECT_EQ(open.fields, "issue_name,status,lstg,affirm_moment,type");
    EXPECT_EQ(open.keys, "id");
    EXPECT_EQ(open.kind, 1);
    {
        // This listener and the feed live in an inner scope, so both are gone before DestroyOne
        // removes the cache they refer to.
        RecordingListener heard(*theTradeCache);
        Feed feed(manager, *theTradeCache);
        feed.Begin();
        feed.Add(1, TradeState("SBER", 2, "L1", At(2024, 6, 3, 11), 'Q'));
        feed.Add(2, TradeState("GAZP", 2, "L1", At(2024, 6, 3, 11), 'Q'));
        feed.Add(3, TradeState("GAZP", 1, "L1", At(2024, 6, 3, 11), 'Q'));
        feed.Add(4, TradeState("GAZP", 18, "L1", At(2024, 6, 3, 12), 'A'));
        feed.ReplEnd();
        // Ordered by instrument and then by ascending id: GAZP 2 and 4, then SBER 1. Row 3 is left
        // out because of its status 1.
        EXPECT_EQ(Ids(*theTradeCache), (IdList{2, 4, 1}));
        EXPECT_EQ(theTradeCache->CountOfIssue(QStringLiteral("GAZP")), 2);
        EXPECT_EQ(theTradeCache->CountOfIssue(QStringLiteral("SBER")), 1);
        EXPECT_EQ(theTradeCache->CountOfIssue(QStringLiteral("LKOH")), 0);
        heard.Take();
        // Status 5 fails the last-sale test, so the update turns into a delete of row 2, which
        // stood at index 0.
        feed.Update(2, TradeState("GAZP", 5, "L1", At(2024, 6, 3, 11), 'Q')); // cancelled
        EXPECT_EQ(heard.Take(), (Notices{"delete 0"}));
        EXPECT_EQ(Ids(*theTradeCache), (IdList{4, 1}));
    }
    EXPECT_TRUE(GlobalCaches::DestroyOne(30));
    EXPECT_EQ(theTradeCache, nullptr);
    EXPECT_FALSE(GlobalCaches::CreateOne(25, manager));
}

// The list runs from the lowest rank to the highest, and within one rank from the higher id to the
// lower. That gives 3 (rank 1), 4 and 2 (rank 2), 5 (rank 3) and 1 (rank 5).
TEST_F(TradeCachesTest, PendingReportsByUrgency)
{
    LoginFirmGuard firm(QStringLiteral("BRKA"));
    ServerClock clock(At(2024, 6, 3, 12));
    PendingTradesCache cache(manager);
    const OpenRequest open = link.Opens().back();
    EXPECT_EQ(open.fields, ReportFieldList());
    Feed feed(manager, cache);
    feed.Begin();
    Report plain;                         // rank 2
    Report repoSoon = plain;              // rank 5
    repoSoon.typeExt = 'R';
    repoSoon.status = 21;
    // Three days after the server's date, which gives rank 5; the otherwise equal repo due in six
    // days gets rank 1.
    repoSoon.delivery = At(2024, 6, 6);
    Report repoLate = repoSoon;           // rank 1
    repoLate.delivery = At(2024, 6, 9);
    Report repoOpen = repoSoon;           // rank 3
    repoOpen.status = 1;
    Report done = plain;                  // needs nothing: not kept
    done.status = 2;
    Report others = plain;                // not the firm's
    others.initName = "ECHO";
    feed.Add(1, repoSoon.Fields());
    feed.Add(2, plain.Fields());
    feed.Add(3, repoLate.Fields());
    feed.Add(4, plain.Fields());
    feed.Add(5, repoOpen.Fields());
    feed.Add(6, done.Fields());
    feed.Add(7, others.Fields());
    feed.ReplEnd();
    EXPECT_EQ(Ids(cache), (IdList{3, 4, 2, 5, 1}));
    // An update whose status leaves the test removes the row.
    feed.Update(2, done.Fields());
    EXPECT_EQ(Ids(cache), (IdList{3, 4, 5, 1}));
    // Index 0 is now the repo with id 3 and index 1 the plain report with id 4. With four rows
    // left, index 4 is past the end and, like -1, yields command 0.
    EXPECT_EQ(cache.GetRowCommand(0), 5772);
    EXPECT_EQ(cache.GetRowCommand(1), 5312);
    EXPECT_EQ(cache.GetRowCommand(4), 0);
    EXPECT_EQ(cache.GetRowCommand(-1), 0);
}

// Insertion is judged by the trade moment, ageing by the affirm moment. A row is new until more
// than 300 seconds have passed since it was affirmed, and is removed once more than 600 have
// passed. Both limits are exclusive, so a row exactly at the limit stays as it is.
TEST_F(TradeCachesTest, ConfirmedTradesInsertAndAgeOnTheServerClock)
{
    LoginFirmGuard firm(QStringLiteral("BRKA"));
    ConfirmedTradesTimes::Set(300, 600);
    ServerClock clock(At(2024, 6, 3, 12, 0, 0));
    ConfirmedTradesCache cache(manager);
    RecordingListener heard(cache);
    Feed feed(manager, cache);
    feed.Begin();
    // Both minutes are within 11:00 to 11:59 of the clock's day. Status 2 and the default type
    // pass the insert test, so each case below spoils one thing at a time.
    auto confirmed = [](int tradeMin, int affirmMin) {
        Report r;
        r.status = 2;
        r.tradeMoment = At(2024, 6, 3, 11, tradeMin);
        r.affirmMoment = At(2024, 6, 3, 11, affirmMin);
        return r;
    };
    feed.Add(1, confirmed(57, 58).Fields()); // affirmed 2 minutes ago
    feed.Add(2, confirmed(50, 51).Fields()); // traded exactly RemoveTime ago: still in
    feed.Add(3, confirmed(50, 50).Fields());
    Report stale = confirmed(49, 49);
    stale.tradeMoment = At(2024, 6, 3, 11, 49, 59); // traded more than RemoveTime ago
    feed.Add(4, stale.Fields());
    Report noTime = confirmed(55, 55);
    noTime.tradeMoment = {}; // never inserted
    feed.Add(5, noTime.Fields());
    Report wrongType = confirmed(55, 55);
    wrongType.type = 'T';
    feed.Add(6, wrongType.Fields());
    Report pending = confirmed(55, 55);
    pending.status = 1;
    feed.Add(7, pending.Fields());
    Report emptyAffirm = confirmed(58, 58);
    emptyAffirm.affirmMoment = {};
    feed.Add(8, emptyAffirm.Fields());
    feed.ReplEnd();
    // Sorted by affirm moment, oldest first: the empty one, 11:50, 11:51, 11:58. The rows due to
    // expire first are therefore at the front.
    EXPECT_EQ(Ids(cache), (IdList{8, 3, 2, 1}));
    {
        DSLockGuard lock(manager);
        // Rows come in marked as new whatever their age, even row 3, affirmed ten minutes ago;
        // ExpireRows is what clears the mark.
        for (std::int32_t i = 0; i < cache.GetRowCount(); ++i) EXPECT_EQ(cache.RowAt(i).mark, 1);
    }
    heard.Take();

    // First pass: the empty affirm moment is removed; rows 3 and 2 stay (10 and 9 minutes) but are
    // no longer new; row 1 stays new.
    cache.ExpireRows();
    EXPECT_EQ(Ids(cache), (IdList{3, 2, 1}));
    // The update indexes are counted after the delete: once row 8 has gone, rows 3 and 2 are at 0
    // and 1.
    EXPECT_EQ(heard.Take(), (Notices{"delete 0", "update 0", "update 1"}));

    // A minute later the two older rows, one right after the other, pass RemoveTime together.
    clock.AdvanceSeconds(61);
    cache.ExpireRows();
    EXPECT_EQ(Ids(cache), (IdList{1}));
    EXPECT_EQ(heard.Take(), (Notices{"delete 0", "delete 0"}));
    {
        DSLockGuard lock(manager);
        EXPECT_EQ(cache.RowAt(0).mark, 1);
    }
    // Row 1 (affirmed at 11:58) stops being new after 12:03 and goes after 12:08, without new data.
    clock.Set(At(2024, 6, 3, 12, 3, 1));
    cache.ExpireRows();
    EXPECT_EQ(heard.Take(), (Notices{"update 0"}));
    // A second pass at the same time is silent: the notice comes when the mark changes, not on
    // each pass over an old row.
    cache.ExpireRows();
    EXPECT_EQ(heard.Take(), Notices{});
    clock.Set(At(2024, 6, 3, 12, 8, 0));
    cache.ExpireRows();
    EXPECT_EQ(Ids(cache), (IdList{1}));
    clock.Set(At(2024, 6, 3, 12, 8, 1));
    cache.ExpireRows();
    EXPECT_EQ(Ids(cache), IdList{});
    // The notices were not taken after the pass at 12:08:00, so a single delete here also shows
    // that pass to have been silent.
    EXPECT_EQ(heard.Take(), (Notices{"delete 0"}));
}

TEST_F(TradeCachesTest, ConfirmedTradeUpdateOutOfTheTestDeletes)
{
    LoginFirmGuard firm(QStringLiteral("DLTA"));
    ServerClock clock(At(2024, 6, 3, 12));
    ConfirmedTradesCache cache(manager);
    Feed feed(manager, cache);
    feed.Begin();
    Report r;
    r.status = 18;
    r.type = 'I';
    r.tradeMoment = r.affirmMoment = At(2024, 6, 3, 11, 59);
    feed.Add(1, r.Fields());
    feed.ReplEnd();
    EXPECT_EQ(Ids(cache), (IdList{1}));
    EXPECT_EQ(cache.GetRowCommand(0), 5312);
    r.status = 5;
    feed.Update(1, r.Fields());
    EXPECT_EQ(Ids(cache), IdList{});
}

// A report has to pass the instrument, the firms text and the kind mask together. The firms text
// is searched for in the two firm names joined by a dash.
TEST_F(TradeCachesTest, ReportDialogListFilter)
{
    LoginFirmGuard firm(QStringLiteral("BRKA"));
    TradeReportCache cache(manager);
    // Kinds: 1 own Q buy (bit 10), 2 other firms' A sell (bit 13), 3 own repo '7' (bit 11).
    TradeReportCache::Filter filter;
    filter.issue = QStringLiteral("GAZP");
    filter.firms = QStringLiteral("A-D");
    // Bits 10 and 11 let through the firm's own Q buys and its own '7' repos. Row 2 has bit 13,
    // which is not set, and its "ECHO-DLTA" does not hold "A-D" either.
    filter.mask = (1 << 10) | (1 << 11);
    cache.SetFilter(filter);
    EXPECT_EQ(link.Opens().back().lower, "GAZP");
    EXPECT_EQ(link.Opens().back().upper, "GAZP");
    Feed feed(manager, cache);
    feed.Begin();
    Report own;
    Report others;
    others.initName = "ECHO";
    others.confName = "DLTA";
    others.type = 'A';
    others.initAction = 'S';
    Report repo = own;
    repo.typeExt = 'R';
    repo.repoAction = '7';
    Report otherFirms = own;
    otherFirms.confName = "ECHO"; // "BRKA-ECHO" does not hold "A-D"
    feed.Add(1, own.Fields());
    feed.Add(2, others.Fields());
    feed.Add(3, repo.Fields());
    feed.Add(4, otherFirms.Fields());
    feed.ReplEnd();
    EXPECT_EQ(Ids(cache), (IdList{3, 1}));
    // An update of another instrument is ignored.
    Report moved = own;
    moved.issue = "SBER";
    // Row 1 is at index 1, below the higher id 3, and must keep its old instrument.
    feed.Update(1, moved.Fields());
    {
        DSLockGuard lock(manager);
        EXPECT_EQ(cache.RowAt(1).issue_name, QStringLiteral("GAZP"));
    }
    EXPECT_EQ(cache.GetRowCommand(0), 5772);
    EXPECT_EQ(cache.GetRowCommand(1), 5312);
}

// What the Trades and Reports lists draw is grouped; the cell text that copies take is not.
TEST_F(TradeCachesTest, ListsDrawQuantitiesAndVolumesGrouped)
{
    LoginFirmGuard firm(QStringLiteral("BRKA"));
    FilteredTradeCache trades(false, manager);
    trades.SetFilter(FilterSelection(QStringLiteral("GAZP")));
    TradeReportCache reports(manager);
    TradeReportCache::Filter filter;
    filter.issue = QStringLiteral("GAZP");
    reports.SetFilter(filter);
    {
        Feed feed(manager, trades);
        feed.Begin();
        Trade t;
        t.qty = "2500000";
        feed.Add(1, t.Fields());
        feed.ReplEnd();
    }
    {
        Feed feed(manager, reports);
        feed.Begin();
        Report r;
        r.qty = "2500000";
        r.volume = "251250000";
        feed.Add(1, r.Fields());
        feed.ReplEnd();
    }
    DSLockGuard lock(manager);
    QString cell, drawn;
    // GetCellText and GetListCellText take a column but no row; they read the row selected here,
    // so the selection has to come first.
    ASSERT_TRUE(trades.SelectRow(0));
    trades.GetCellText(5, cell, nullptr);
    trades.GetListCellText(5, drawn, nullptr);
    EXPECT_EQ(cell, QStringLiteral("2500000"));
    EXPECT_EQ(drawn, QStringLiteral("2 500 000"));
    ASSERT_TRUE(reports.SelectRow(0));
    // Empties both strings so that text left from the trades list cannot pass for the report's.
    cell.clear();
    drawn.clear();
    reports.GetCellText(6, cell, nullptr);
    reports.GetListCellText(6, drawn, nullptr);
    EXPECT_EQ(cell, QStringLiteral("251250000.00 RUB"));
    EXPECT_EQ(drawn, QStringLiteral("251 250 000.00 RUB"));
}
