// The Orders window's model: the login firm's range, the instrument filter, the name order, the
// settlement-pair search and the commands of a double-click.
#include "OwnOrdersCache.h"

#include "OrderBookTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace booktest;

namespace {

// Both helpers serve the tests below: Own builds a quote of the login firm, and Names reads back
// which rows the cache kept and in what order.
class OwnOrdersTest : public BookFixture {
public:
    // Rows are read through the cache's selection, so each must be selected before CurrentRow is
    // used. The last row stays selected afterwards.
    std::vector<QString> Names(FilteredAllQuotesCache& cache)
    {
        std::vector<QString> names;
        for (std::int32_t i = 0; i < cache.GetRowCount(); ++i) {
            EXPECT_TRUE(cache.SelectRow(i));
            names.push_back(cache.CurrentRow()->issue_name);
        }
        return names;
    }
    // Sets only the fields these tests depend on; the rest keep the defaults of Quote. Pass a pair
    // only where the settlement pair itself is tested.
    static Quote Own(const char* issue, char side, const char* pair = "P1")
    {
        Quote q;
        q.issue = issue;
        q.firm = "BRKA";
        q.side = side;
        q.pair = pair;
        return q;
    }
};

TEST_F(OwnOrdersTest, OpensTheLoginFirmsRangeOnlyWhenFiltered)
{
    struct Case {
        QString firm;
        std::string bound;
    };
    // An empty login firm must still bound the range: both ends become "-", so the open asks for
    // that one key and not for the whole table.
    for (const Case& c : {Case{QStringLiteral("BRKA"), "BRKA"}, Case{QString(), "-"}}) {
        CommConnection::SetNames(c.firm, QStringLiteral("U1"));
        // The link keeps its opens from one case to the next, so the count is compared with the
        // one taken here.
        const std::size_t before = link.Opens().size();
        FilteredAllQuotesCache cache(manager);
        EXPECT_EQ(link.Opens().size(), before); // made unopened
        cache.SetFilter(FilterSelection(QStringLiteral("GAZP")));
        ASSERT_EQ(link.Opens().size(), before + 1);
        const cachetest::OpenRequest r = link.Opens().back();
        EXPECT_EQ(r.table, "Quote");
        EXPECT_EQ(r.kind, 1);
        EXPECT_EQ(r.fields, std::string(CQuoteItem::FieldList) + ",type,quote_order");
        EXPECT_EQ(r.keys, "firm_name");
        EXPECT_EQ(r.lower, c.bound);
        EXPECT_EQ(r.upper, c.bound);
        EXPECT_EQ(r.flags, 0u);
    }
}

TEST_F(OwnOrdersTest, FilteredOutInstrumentsAreNeitherInsertedNorUpdated)
{
    FilteredAllQuotesCache cache(manager);
    FilterSelection group;
    group.mode = FilterSelection::Group;
    group.text = QStringLiteral("G");
    // Listed out of alphabetical order on purpose: the rows expected below come back as GAZP,
    // SBER, following neither this list nor the order of arrival.
    group.items = {QStringLiteral("SBER"), QStringLiteral("GAZP")};
    cache.SetFilter(group);
    Feed feed(manager, cache);
    feed.Begin();
    feed.ReplEnd();
    feed.Add(1, Own("SBER", 'B').Fields(true));
    feed.Add(2, Own("LKOH", 'A').Fields(true));
    feed.Add(3, Own("GAZP", 'A').Fields(true));
    feed.Add(4, Own("AFLT", 'B').Fields(true));
    // With the sort direction 0 the rows keep instrument-name order.
    EXPECT_EQ(Names(cache), (std::vector<QString>{QStringLiteral("GAZP"), QStringLiteral("SBER")}));
    // Row 2 was refused when added, so an update to it must not bring it in as a new row.
    feed.Update(2, Own("LKOH", 'B').Fields(true));
    EXPECT_EQ(cache.IndexOfId(2), -1);
    EXPECT_EQ(cache.GetRowCount(), 2);
}

TEST_F(OwnOrdersTest, SearchBySettlementPairAndRowCommands)
{
    AddIssue(1, MakeIssue("SIGN", IssueSigned));
    AddIssue(2, MakeIssue("PLAIN"));
    AddIssue(3, MakeIssue("AUC1", IssueAuction, "AUC_E"));
    FilteredAllQuotesCache cache(manager);
    cache.SetFilter(FilterSelection(QString())); // every instrument
    Feed feed(manager, cache);
    feed.Begin();
    feed.ReplEnd();
    feed.Add(1, Own("AUC1", 'B', "AP").Fields(true));
    feed.Add(2, Own("NONE", 'A', "NP").Fields(true));
    feed.Add(3, Own("PLAIN", 'A', "PP").Fields(true));
    feed.Add(4, Own("SIGN", 'A', "SA").Fields(true));
    feed.Add(5, Own("SIGZ", 'B', "SB").Fields(true));
    ASSERT_EQ(cache.GetRowCount(), 5);

    struct Case {
        std::uint32_t id;
        int command;
    };
    // Row 1 is an auction instrument and row 2 names one that was never added, so neither gives a
    // command. Rows 3 and 4 are both asks and differ by the signed flag.
    for (const Case& c : {Case{1, 0}, Case{2, 0}, Case{3, 5311}, Case{4, 5297}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(cache.GetRowCommand(cache.IndexOfId(c.id)), c.command);
    }
    // Five rows have indexes 0 to 4, so 5 is just past the end and must give no command.
    EXPECT_EQ(cache.GetRowCommand(5), 0);

    // A signed bid gives a buy order.
    Quote bid = Own("SIGN", 'B', "SB");
    // The update also renames the row from SIGZ to SIGN, which may move it, so its index is looked
    // up again by id.
    feed.Update(5, bid.Fields(true));
    EXPECT_EQ(cache.GetRowCommand(cache.IndexOfId(5)), 5296);

    // Pairs SA and SB both match the lower-case "s"; the search from row 0 returns the first, id
    // 4.
    EXPECT_EQ(cache.FindPrefix(QStringLiteral("s"), 0), cache.IndexOfId(4));
    EXPECT_EQ(cache.FindExact(QStringLiteral("PP"), 0), cache.IndexOfId(3));
    EXPECT_EQ(cache.FindExact(QStringLiteral("PLAIN"), 0), -1); // not the instrument
}

} // namespace

namespace {

TEST_F(OwnOrdersTest, TextColoursFollowTheColourOptions)
{
    FilteredAllQuotesCache cache(manager);
    cache.SetFilter(FilterSelection(QString()));
    Feed feed(manager, cache);
    feed.Begin();
    feed.ReplEnd();
    Quote stop = Own("AAA", 'B');
    // This alone sets the two rows' colours apart: AAA sorts to row 0 and takes colour 36, BBB to
    // row 1 and takes colour 5.
    stop.catalyst = 0;
    feed.Add(1, stop.Fields(true));
    feed.Add(2, Own("BBB", 'A').Fields(true));
    auto color = [&](std::int32_t row) {
        EXPECT_TRUE(cache.SelectRow(row));
        return cache.GetCellTextColor(0);
    };
    EXPECT_EQ(cache.GetColorGroup(), 42);
    EXPECT_EQ(color(0), ItemColors::Of(42, 36));
    EXPECT_EQ(color(1), ItemColors::Of(42, 5));

    DefaultColorSource changed(0x0000FF);
    SetColorSource(&changed);
    cache.RefreshColors();
    EXPECT_EQ(color(0), 0x0000FFu);
    EXPECT_EQ(color(1), 0x0000FFu);
    // The replacement source is local to this test, so the fixture's own is put back before it is
    // destroyed.
    SetColorSource(&colors);
}

} // namespace
