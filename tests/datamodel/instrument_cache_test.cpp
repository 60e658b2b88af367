// The instrument caches driven by scripted server events: the full cache with its filtered view,
// the listing view, the instrument-name lists, the light lists that keep some instruments, the
// exact look-up by name, searches and the price columns through a view rate.
#include "CurrencyLists.h"
#include "DataPorts.h"
#include "GlobalCaches.h"
#include "IssueCache.h"
#include "IssueNameCache.h"
#include "LookupCaches.h"
#include "XHandle.h"
#include "instrument_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

using namespace cachetest;
using instrtest::Issue;

namespace {

// Holds the manager's lock for the whole walk, so the row count and the rows read belong to one
// state even while another thread feeds the cache. One test calls this with the same lock already
// held, so it relies on a lock that its owning thread can take again.
template <class Cache>
std::vector<std::string> Names(Cache& cache)
{
    DSLockGuard lock(cache.GetManager());
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < cache.GetRowCount(); ++i) out.push_back(cache.RowAt(i).name.toStdString());
    return out;
}

using Strings = std::vector<std::string>;

// The ISIN is derived from the name, so Make("gazp") carries "RUgazp". That tells a fetched row
// from a miss, and GAZP from gazp. The other defaults pass the caches' tests: type 0 sets no flag
// bit, and the row is not marked deleted.
Issue Make(const std::string& name, std::uint32_t type = 0, const std::string& properties = {})
{
    Issue i;
    i.name = name;
    i.type = type;
    i.properties = properties;
    i.ISIN = "RU" + name;
    i.currency = "RUB";
    i.price_currency = "RUB";
    i.lstg = "L1";
    return i;
}

class InstrumentCacheTest : public ::testing::Test {
public:
    InstrumentCacheTest() : manager(&link) {}
    ~InstrumentCacheTest() override
    {
        // The globals point at objects local to a test body, which are gone by the time the
        // fixture is destroyed. Left set, they would dangle into the next test, and code that
        // expects a null theIssueCache would break.
        theIssueCache = nullptr;
        theCurrencyCache = nullptr;
        SetColorSource(nullptr);
    }

    // Sends a whole load: BEGIN, the rows, REPLEND, SYNCHRONIZED.
    template <class Cache, class Encode>
    void Load(Cache& cache, const std::vector<Issue>& rows, Encode encode)
    {
        Feed feed(manager, cache);
        feed.Begin();
        // Ids follow the position in the list, starting at 1 and counting nameless rows too. Later
        // Update and Delete calls rely on this: the second row of a load is always id 2, whatever
        // its sorted place in the cache.
        std::uint32_t id = 1;
        for (const Issue& i : rows) feed.Add(id++, encode(i));
        feed.ReplEnd();
        feed.Sync();
    }

    // Declared before the manager, which receives its address on construction. Members are
    // destroyed in reverse order, so the link also outlives the manager.
    FakeLink link;
    DSConnectionManager manager;
};

// The encoder must match the field list the cache opened: all fields for the full cache, name,
// type and deleted for the name lists, and those plus properties for the light lists.
const auto Full = [](const Issue& i) { return i.Full(); };
const auto NameFields = [](const Issue& i) { return i.Names(); };
const auto ListFields = [](const Issue& i) { return i.List(); };

TEST_F(InstrumentCacheTest, OpensTheirTables)
{
    // The second argument decides whether the constructor opens the table, so this cache sends its
    // request at once and the one built with false below sends none. IssueCache has no such
    // argument and opens only through OpenDynamic. The construction order here fixes the indexes
    // checked in opens.
    FilteredIssueCache full(false, true, manager);
    SignedIssueNameCache signedNames(manager);
    RoutedIssueNameCache routedNames(manager);
    IssueCache light(false, manager);
    light.OpenDynamic();
    FilteredIssueCache unopened(false, false, manager);
    ListingIssueCache view(manager);
    const auto opens = link.Opens();
    ASSERT_EQ(opens.size(), 4u); // the view and the unopened cache send nothing
    EXPECT_EQ(opens[0].table, "Issue");
    EXPECT_EQ(opens[0].fields, IssueRow::GetFieldList());
    EXPECT_EQ(opens[0].keys, "name");
    EXPECT_EQ(opens[0].kind, DSDataSource::Dynamic);
    EXPECT_EQ(opens[1].fields, "name,type,deleted");
    EXPECT_EQ(opens[1].keys, "id");
    EXPECT_EQ(opens[2].fields, "name,type,deleted");
    EXPECT_EQ(opens[3].fields, "name,type,deleted,properties");
    EXPECT_EQ(opens[3].keys, "id");
    for (const auto& o : opens) {
        EXPECT_EQ(o.lower, "");
        EXPECT_EQ(o.upper, "");
        EXPECT_EQ(o.flags, 0u);
    }
    EXPECT_EQ(std::string(IssueRow::GetFieldList()).substr(0, 5), "name,");
    // Only the two ends of the long field list are pinned. "weight_average" has 14 characters,
    // hence the offset of size minus 14.
    EXPECT_EQ(std::string(IssueRow::GetFieldList()).substr(std::string(IssueRow::GetFieldList()).size() - 14), "weight_average");
}

TEST_F(InstrumentCacheTest, FullCacheFollowsTheStreamAndFetchIsExact)
{
    FilteredIssueCache cache(false, true, manager);
    Issue sber = Make("SBER", 0x808);
    sber.full_name = u"Сбербанк";
    sber.trade_price = "305.5";
    sber.prec = 2;
    sber.frac = -2;
    sber.cutoffdate = instrtest::Date(2025, 1, 31);
    // The ids become gazp 1, SBER 2, the nameless row 3, GAZP 4 and AFLT 5. The sorted order
    // differs: letter case is ignored first, then the tie between GAZP and gazp goes to the
    // smaller code unit, the capital G.
    Load(cache, {Make("gazp"), sber, Make(""), Make("GAZP"), Make("AFLT")}, Full);
    EXPECT_EQ(Names(cache), (Strings{"AFLT", "GAZP", "gazp", "SBER"})); // no nameless row

    // A row finds its data through this global, so it has to be set before the fetching
    // constructor runs. Passing true fetches at once; without it the caller runs Fetch and tests
    // the result, as done for gazp further down.
    theIssueCache = &cache;
    IssueRow row(QStringLiteral("SBER"), true);
    EXPECT_EQ(row.full_name, QStringLiteral("Сбербанк"));
    EXPECT_EQ(row.type, 0x808u);
    EXPECT_EQ(row.trade_price.ToText(), "305.50000");
    EXPECT_EQ(row.trade_change_delta.ToText(), "-1.50000");
    EXPECT_EQ(row.prec, 2);
    EXPECT_EQ(row.frac, -2);
    EXPECT_EQ(row.trade_change, 'U');
    EXPECT_EQ(row.cutoffdate, instrtest::Date(2025, 1, 31));
    EXPECT_TRUE(row.IsBackServTrading());

    // Look-ups by name are exact: no prefix, no other letter case.
    for (const char* other : {"SBE", "sber", "SBERX", ""}) {
        IssueRow miss(QString::fromUtf8(other), true);
        EXPECT_TRUE(miss.ISIN.isEmpty()) << other;
        // A miss keeps the name that was asked for, so a filled name does not prove that the
        // instrument exists. The empty ISIN does here, because Make gives one to every row.
        EXPECT_EQ(miss.name, QString::fromUtf8(other));
    }
    IssueRow lower(QStringLiteral("gazp"));
    ASSERT_TRUE(lower.Fetch());
    EXPECT_EQ(lower.ISIN, QStringLiteral("RUgazp"));
    EXPECT_EQ(cache.IndexOfName(QStringLiteral("gazp")), 2);
    EXPECT_EQ(cache.IndexOfName(QStringLiteral("GAZ")), -1);

    // An update that empties the name is ignored; a rename moves the row; a delete removes it.
    Feed feed(manager, cache);
    feed.Update(2, Make("").Full());
    EXPECT_EQ(Names(cache), (Strings{"AFLT", "GAZP", "gazp", "SBER"}));
    // The row is found by its id, not its name. Id 2 was SBER at index 3; under its new name it
    // has to move to index 1 to keep the list sorted for name look-ups.
    feed.Update(2, Make("ALRS", 0x808).Full());
    EXPECT_EQ(Names(cache), (Strings{"AFLT", "ALRS", "GAZP", "gazp"}));
    // The renamed row still carries 0x808, so false can come only from a look-up that no longer
    // finds the old name.
    EXPECT_FALSE(IssueRow(QStringLiteral("SBER"), true).IsBackServTrading());
    // Id 1 is the lower-case gazp. GAZP, which differs only in case, has to stay.
    feed.Delete(1, Make("gazp").Full());
    EXPECT_EQ(Names(cache), (Strings{"AFLT", "ALRS", "GAZP"}));
}

TEST_F(InstrumentCacheTest, ViewNarrowsByTokensAndFollowsUpdates)
{
    FilteredIssueCache source(false, true, manager);
    FilteredIssueCache view(false, false, manager);
    Issue a = Make("AAA", 0, "PRF");
    a.ISIN = "XXY12Z";
    Issue b = Make("BBB", 0, "OTHER");
    b.ISIN = "XY12";
    Issue c = Make("CCC", 0, "prf;x");
    c.depo_accounts = "xy123";
    Load(source, {a, b, c}, Full);
    // Attaching fills the view from rows the source already holds, so the view may be attached
    // after the load.
    source.AttachView(&view);
    EXPECT_EQ(Names(view), (Strings{"AAA", "BBB", "CCC"})); // the empty filter passes every row

    RecordingListener listener(view);
    // Blanks and tabs split the text into XY12 and PRF, and a row needs both, in any fields. AAA
    // has XY12 inside its ISIN XXY12Z and PRF in its properties. BBB matches only the first token.
    // CCC matches through its accounts and its lower-case properties, since the row's text is
    // upper-cased as well.
    source.SetFilterText(QStringLiteral("xy12 \t prf"));
    EXPECT_EQ(source.GetFilterText(), QStringLiteral("XY12 \t PRF"));
    EXPECT_EQ(Names(view), (Strings{"AAA", "CCC"}));
    // Take also empties the list, so each check sees only the notices since the previous one. A
    // filter change arrives as one reset rather than as single inserts and deletes.
    EXPECT_EQ(listener.Take(), Notices{"reset"});
    source.SetFilterText(QStringLiteral("XY12 \t PRF")); // the same text: no rebuild
    EXPECT_EQ(listener.Take(), Notices{});
    EXPECT_EQ(Names(source), (Strings{"AAA", "BBB", "CCC"}));

    Feed feed(manager, source);
    // A passing row that stops matching leaves the view but stays in the source.
    c.properties = "none";
    feed.Update(3, c.Full());
    EXPECT_EQ(Names(view), (Strings{"AAA"}));
    EXPECT_EQ(Names(source), (Strings{"AAA", "BBB", "CCC"}));
    // Notices carry the index in the view, not in the source: CCC was at 1 here but is at 2 there.
    EXPECT_EQ(listener.Take(), Notices{"delete 1"});
    // A row that starts matching enters it; new rows enter when they pass.
    b.properties = "PRF";
    feed.Update(2, b.Full());
    Issue d = Make("DDD", 0, "PRF");
    d.registration_number = "xy12-1";
    feed.Add(4, d.Full());
    feed.Add(5, Make("EEE", 0, "PRF").Full());
    EXPECT_EQ(Names(view), (Strings{"AAA", "BBB", "DDD"}));
    // BBB enters at 1, behind AAA, and DDD at 2 through its registration number. EEE has PRF but
    // no XY12, so it causes no notice.
    EXPECT_EQ(listener.Take(), (Notices{"insert 1", "insert 2"}));
    feed.Delete(1, a.Full());
    EXPECT_EQ(Names(view), (Strings{"BBB", "DDD"}));

    // A reload of the source clears and refills the view with it.
    Load(source, {a, d}, Full);
    EXPECT_EQ(Names(view), (Strings{"AAA", "DDD"}));

    // Detaching clears the filter but leaves the view's rows as they were. An empty filter would
    // let ZZZ through, so its absence below shows that rows are no longer forwarded.
    source.DetachView();
    EXPECT_TRUE(source.GetFilterText().isEmpty());
    feed.Add(9, Make("ZZZ").Full());
    EXPECT_EQ(Names(view), (Strings{"AAA", "DDD"}));
}

TEST_F(InstrumentCacheTest, FilterChangesWhileRowsArrive)
{
    FilteredIssueCache source(false, true, manager);
    FilteredIssueCache view(false, false, manager);
    const std::string names[] = {"AAA", "BBB", "CCC"};
    Load(source, {Make("AAA"), Make("BBB"), Make("CCC")}, Full);
    source.AttachView(&view);
    // The messaging thread forwards rows while the user-interface thread changes the filter.
    std::thread feeder([&] {
        Feed feed(manager, source);
        // The ids cycle through 1, 2, 3 while the properties alternate, so each row keeps entering
        // and leaving the matching set. The last three updates, 597 to 599, leave AAA and CCC with
        // PRF and BBB with OTHER.
        for (int i = 0; i < 600; ++i) feed.Update(1 + i % 3, Make(names[i % 3], 0, i % 2 ? "PRF" : "OTHER").Full());
    });
    // The last pass, i = 199, sets "prf". The call after the join repeats that text and so
    // triggers no rebuild: the final view has to be right from the rows forwarded during the race.
    for (int i = 0; i < 200; ++i) source.SetFilterText(i % 2 ? QStringLiteral("prf") : QStringLiteral("other"));
    feeder.join();
    source.SetFilterText(QStringLiteral("prf"));
    // Keeps the source and the view in one state while the expected names are worked out and
    // compared.
    DSLockGuard lock(manager);
    Strings expected;
    for (std::int32_t i = 0; i < source.GetRowCount(); ++i)
        if (source.MatchesFilter(source.RowAt(i))) expected.push_back(source.RowAt(i).name.toStdString());
    EXPECT_EQ(Names(view), expected);
    // Without this, an empty view and an empty expectation would agree and prove nothing.
    EXPECT_FALSE(expected.empty());
}

TEST_F(InstrumentCacheTest, FilterIsUpperCasedBeyondLatin)
{
    FilteredIssueCache source(false, true, manager);
    FilteredIssueCache view(false, false, manager);
    Issue a = Make("AAA");
    a.full_name = u"Газпром нефть";
    Load(source, {a, Make("BBB")}, Full);
    source.AttachView(&view);
    // The filter is typed in lower case while the name starts with a capital, so both sides need
    // upper-casing that covers Cyrillic. The prefix search further down folds Latin letters only.
    source.SetFilterText(QStringLiteral("газпром"));
    EXPECT_EQ(Names(view), (Strings{"AAA"}));
}

TEST_F(InstrumentCacheTest, ListingViewKeepsOneLevelAndLiveInstruments)
{
    FilteredIssueCache source(false, true, manager);
    ListingIssueCache view(manager);
    Issue a = Make("AAA");
    Issue b = Make("BBB");
    b.lstg = "B1";
    Issue c = Make("CCC");
    c.deleted = '*';
    Load(source, {a, b, c}, Full);
    source.AttachView(&view);
    EXPECT_EQ(Names(view), (Strings{"AAA", "BBB", "CCC"})); // show-deleted starts set

    // The settings belong to the view, but its rows come from the source, so each change is
    // followed by Refilter on the source.
    view.SetShowDeleted(false);
    source.Refilter();
    EXPECT_EQ(Names(view), (Strings{"AAA", "BBB"}));
    view.SetListingFilter(QStringLiteral("B1"));
    source.Refilter();
    EXPECT_EQ(Names(view), (Strings{"BBB"}));
    view.SetListingFilter(QStringLiteral("b1")); // exact, case-sensitive
    source.Refilter();
    EXPECT_EQ(Names(view), Strings{});

    // An empty level lifts the listing test and brings AAA back, so the update that marks it
    // deleted really removes a row. Show-deleted is still off, which keeps CCC out.
    view.SetListingFilter(QString());
    source.Refilter();
    Feed feed(manager, source);
    a.deleted = '*';
    feed.Update(1, a.Full()); // deleted: leaves the view, stays in the source
    EXPECT_EQ(Names(view), (Strings{"BBB"}));
    EXPECT_EQ(Names(source), (Strings{"AAA", "BBB", "CCC"}));
    EXPECT_EQ(view.GetRowCommand(0), 5289);
    EXPECT_EQ(source.GetRowCommand(0), 5289);
}

TEST_F(InstrumentCacheTest, SignedAndRoutedNameListsFollowTheTypeWord)
{
    SignedIssueNameCache signedNames(manager);
    RoutedIssueNameCache routed(manager);
    // Bit 0x4 alone marks a signed instrument. 0x808 needs both of its bits, so HALF with 0x8 is
    // left out. The routed list takes either kind, the signed list only the first. The last row
    // has bit 0x4, so nothing but its missing name excludes it.
    const std::vector<Issue> rows = {Make("PLAIN"), Make("SIGNED", 0x4), Make("BACK", 0x808), Make("HALF", 0x8),
                                     Make("", 0x4)};
    Load(signedNames, rows, NameFields);
    Load(routed, rows, NameFields);
    EXPECT_EQ(Names(signedNames), Strings{"SIGNED"});
    EXPECT_EQ(Names(routed), (Strings{"BACK", "SIGNED"}));

    Feed signedFeed(manager, signedNames);
    Feed routedFeed(manager, routed);
    // Clearing bit 0x4 removes the instrument; setting it adds one that was left out.
    signedFeed.Update(2, Make("SIGNED", 0x0).Names());
    signedFeed.Update(1, Make("PLAIN", 0x4).Names());
    EXPECT_EQ(Names(signedNames), Strings{"PLAIN"});
    // Losing 0x8 leaves BACK with 0x800 only, so it drops out, while HALF gains the bit it lacked.
    // HALF was not kept at the load, so the update alone has to bring it in.
    routedFeed.Update(3, Make("BACK", 0x800).Names());
    routedFeed.Update(4, Make("HALF", 0x808).Names());
    EXPECT_EQ(Names(routed), (Strings{"HALF", "SIGNED"}));
    // A nameless update is ignored (the cached row keeps its name).
    signedFeed.Update(1, Make("", 0x4).Names());
    EXPECT_EQ(Names(signedNames), Strings{"PLAIN"});
    EXPECT_EQ(signedNames.IndexOfName(QStringLiteral("PLAIN")), 0);

    QString text;
    // Cell texts are read from the selected row, so a row has to be selected first. The name comes
    // back for column 3 as well.
    ASSERT_TRUE(signedNames.SelectRow(0));
    signedNames.GetCellText(3, text, nullptr);
    EXPECT_EQ(text, QStringLiteral("PLAIN"));
}

TEST_F(InstrumentCacheTest, LightListsKeepTheirInstruments)
{
    const std::vector<Issue> rows = {
        Make("PLAIN"),
        Make("AUCT", 0x100, "AUC_E"),
        Make("AUCWORD", 0x0, "AUC_E"), // the word without the bit is no auction
        Make("REPO", 0x0, "REPO"),
        Make("SREPO", 0x4, "REPO"),
        Make("SIGNED", 0x4),
        Make("", 0x0),
    };
    struct Case {
        const char* what;
        std::function<std::unique_ptr<IssueCache>(DSConnectionManager&)> make;
        // The unfiltered list keeps even the nameless row, which sorts first; the narrowed ones
        // drop it. SREPO stays in the "non-auction non-repo" list because that one leaves out only
        // repo instruments without bit 0x4.
        Strings kept;
    } cases[] = {
        {"all", [](auto& m) { return std::make_unique<IssueCache>(false, m); },
         {"", "AUCT", "AUCWORD", "PLAIN", "REPO", "SIGNED", "SREPO"}},
        {"auction", [](auto& m) { return std::make_unique<AuctionIssueCache>(m); }, {"AUCT"}},
        {"non-auction", [](auto& m) { return std::make_unique<NonAuctionIssueCache>(m); },
         {"AUCWORD", "PLAIN", "REPO", "SIGNED", "SREPO"}},
        {"non-auction non-repo", [](auto& m) { return std::make_unique<NonAuctionNonRepoIssueCache>(m); },
         {"AUCWORD", "PLAIN", "SIGNED", "SREPO"}},
        {"unsigned non-auction", [](auto& m) { return std::make_unique<UnsignedNonAuctionIssueCache>(m); },
         {"AUCWORD", "PLAIN", "REPO"}},
        {"signed repo", [](auto& m) { return std::make_unique<SignedRepoIssueCache>(m); }, {"SREPO"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto cache = c.make(manager);
        cache->OpenDynamic();
        // Load sees each list only as an IssueCache, so the rule for keeping rows has to work
        // through the base class.
        Load(*cache, rows, ListFields);
        EXPECT_EQ(Names(*cache), c.kept);
    }

    SignedRepoIssueCache repos(manager);
    repos.OpenDynamic();
    Load(repos, rows, ListFields);
    Feed feed(manager, repos);
    feed.Update(5, Make("SREPO", 0x0, "REPO").List()); // no longer signed: leaves
    // REPO was turned away at the load and is now taken in from this update. The word counts as
    // the second item of the property list too.
    feed.Update(4, Make("REPO", 0x4, "X;REPO").List()); // now signed: enters
    EXPECT_EQ(Names(repos), Strings{"REPO"});
}

TEST_F(InstrumentCacheTest, PrefixSearchFoldsOnlyLatinLetters)
{
    IssueCache cache(false, manager);
    cache.OpenDynamic();
    Issue cyr = Make("x");
    cyr.name = "\xC0\xE1\xE2"; // "Абв" in the configured 8-bit code page
    // The sorted order is Alpha1 at 0, beta at 1 and the Cyrillic name at 2; these are the indexes
    // expected below.
    Load(cache, {Make("Alpha1"), Make("beta"), cyr}, ListFields);
    EXPECT_EQ(cache.FindPrefix(QStringLiteral("al"), 0), 0);
    EXPECT_EQ(cache.FindPrefix(QStringLiteral("AL"), 0), 0);
    EXPECT_EQ(cache.FindPrefix(QStringLiteral("BET"), 0), 1);
    EXPECT_EQ(cache.FindPrefix(QStringLiteral("Alpha12"), 0), -1); // longer than the name
    EXPECT_EQ(cache.FindPrefix(QStringLiteral("Аб"), 0), 2);
    EXPECT_EQ(cache.FindPrefix(QStringLiteral("аб"), 0), -1);
    // The exact search folds nothing, so a different first letter is already a miss, although the
    // prefix search accepts it.
    EXPECT_EQ(cache.FindExact(QStringLiteral("alpha1"), 0), -1);
    EXPECT_EQ(cache.FindExact(QStringLiteral("Alpha1"), 0), 0);
    ASSERT_TRUE(cache.SelectRow(1));
    QString text;
    cache.GetListCellText(5, text, nullptr);
    EXPECT_EQ(text, QStringLiteral("beta"));
}

class FixedColors final : public ColorSource {
public:
    // Packs both arguments into one number, so a result shows what was asked for: group 44 with
    // item 5 gives 44005.
    std::uint32_t GetColor(int group, int item) override { return static_cast<std::uint32_t>(group * 1000 + item); }
};

TEST_F(InstrumentCacheTest, CellTextsAndColours)
{
    FixedColors colors;
    SetColorSource(&colors);
    FilteredIssueCache cache(false, true, manager);
    Issue live = Make("LIVE");
    live.issue_type = 4;
    Issue gone = Make("GONE");
    gone.deleted = '*';
    Load(cache, {live, gone}, Full);
    EXPECT_EQ(cache.GetColorGroup(), 44);
    // GONE sorts before LIVE, so the live row is at index 1 and the deleted one at 0.
    ASSERT_TRUE(cache.SelectRow(1));
    QString text;
    cache.GetCellText(0, text, nullptr);
    EXPECT_EQ(text, QStringLiteral("LIVE"));
    cache.GetListCellText(8, text, nullptr); // the administration columns
    EXPECT_EQ(text, QStringLiteral("FMT"));
    EXPECT_EQ(cache.GetCellTextColor(0), 44005u);
    ASSERT_TRUE(cache.SelectRow(0));
    // A deleted row asks for item 18 of the same group, where the live row asked for item 5.
    EXPECT_EQ(cache.GetCellTextColor(0), 44018u);
}

TEST_F(InstrumentCacheTest, PriceColumnsConvertIntoTheViewCurrency)
{
    CurrencyCache currencies(manager);
    {
        Feed feed(manager, currencies);
        // This feed stops at ReplEnd without a Sync, and the rates can already be looked up then.
        feed.Begin();
        feed.Add(1, RegistryFields("bl_currency", "AAA", "2"));
        feed.Add(2, RegistryFields("bl_currency", "BBB", "30"));
        feed.ReplEnd();
    }
    FilteredIssueCache cache(false, true, manager);
    Issue share = Make("SHARE");
    share.price_currency = "AAA";
    share.trade_price = "100";
    share.previous_close = "0.5";
    Issue bond = share;
    bond.name = "BOND";
    bond.issue_type = 1;
    Issue stray = share;
    stray.name = "STRAY";
    stray.price_currency = "ZZZ"; // no rate
    Load(cache, {share, bond, stray}, Full);
    // The row is fetched through the first global; the rate of the instrument's own currency comes
    // from the second. Both are needed before a price can be converted.
    theIssueCache = &cache;
    theCurrencyCache = &currencies;

    CurRate bbb(QStringLiteral("BBB"));
    ASSERT_TRUE(FindCurrencyRate(currencies, bbb));
    // Has the same currency code as the rate above but never receives a value, so the prices are
    // shown unconverted instead of failing.
    CurRate undefinedRate(QStringLiteral("BBB"));
    // ZZZ is not in the currency cache. The rate is set by hand so that it counts as defined, and
    // only the match with the instrument's own currency can prevent a conversion.
    CurRate same(QStringLiteral("ZZZ"));
    same.SetRate(QStringLiteral("5"));
    struct Case {
        const char* name;
        const CurRate* rate;
        // Column 8 is the trade price and column 7 the previous close. A converted price is price
        // * view rate / own rate: 100 * 30 / 2 = 1500 and 0.5 * 30 / 2 = 7.5.
        const char* column8;
        const char* column7;
    } cases[] = {
        {"SHARE", nullptr, "100.00000", "0.50000"},
        {"SHARE", &undefinedRate, "100.00000", "0.50000"},
        {"SHARE", &bbb, "1500.00000", "7.50000"},
        {"BOND", &bbb, "100.00000", "0.50000"}, // bond prices are never converted
        {"STRAY", &same, "100.00000", "0.50000"}, // the same currency needs no rate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.rate ? " " + c.rate->GetCurrency().toStdString() : ""));
        IssueRow row(QString::fromUtf8(c.name), true);
        QString text;
        row.GetColumnText(8, text, c.rate);
        EXPECT_EQ(text.toStdString(), c.column8);
        row.GetColumnText(7, text, c.rate);
        EXPECT_EQ(text.toStdString(), c.column7);
    }
    // An instrument whose currency has no rate cannot be converted: code 2, as every conversion.
    IssueRow stranded(QStringLiteral("STRAY"), true);
    QString text;
    try {
        stranded.GetColumnText(8, text, &bbb);
        // Reached only when nothing was thrown; without it a silent return would pass the test.
        ADD_FAILURE() << "no exception";
    } catch (const XHandle& e) {
        EXPECT_EQ(e.GetCode(), 2u);
    }
}

} // namespace
