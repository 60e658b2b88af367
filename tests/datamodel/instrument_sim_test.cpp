// The application-wide instrument and firm caches against the simulated Data Server on loopback:
// they load the seed data, follow live edits, feed a filtered view, and IssueRow::Fetch answers by
// name.
#include "LookupCaches.h"
#include "SimDsFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

namespace {

// Each test gets its own simulated server and its own set of cache globals. SetUp starts the
// server through the base class and then fills the six globals. The tests change rows through
// Data() and wait for the caches to follow, and TearDown deletes the caches before the base class
// shuts down.
class InstrumentSim : public vornatest::SimDsFixture {
public:
    InstrumentSim() : SimDsFixture(Options()) {}

    // Static because its result is an argument of the base constructor, which runs before any part
    // of this object exists.
    static vornatest::SimDsOptions Options()
    {
        vornatest::SimDsOptions o;
        o.dirPrefix = "instruments";
        o.user.name = "INSTR@ROOT";
        o.scheme = vornatest::SimDsOptions::Scheme::Installed;
        return o;
    }

    void SetUp() override
    {
        SimDsFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the caches would be built on a connection that never came up.
        if (HasFatalFailure()) return;

        // The six instrument and firm globals, made as the start-up makes them.
        theIssueCache = new FilteredIssueCache(false, true, manager);
        theSignedIssueNameCache = new SignedIssueNameCache(manager);
        theRoutedIssueNameCache = new RoutedIssueNameCache(manager);
        theFirmCache = new FilteredFirmCache(true, manager);
        theNonAuctionIssueCache = new NonAuctionIssueCache(manager);
        // The two non-auction caches are opened by an explicit call. The other four get none here,
        // yet the tests wait for them to become ready as well.
        theNonAuctionIssueCache->OpenDynamic();
        theNonAuctionNonRepoIssueCache = new NonAuctionNonRepoIssueCache(manager);
        theNonAuctionNonRepoIssueCache->OpenDynamic();
    }

    void TearDown() override
    {
        // The caches were built on `manager`, so they go before the base class tears down.
        // GoogleTest runs TearDown even after a failed SetUp; deleting a null global then does
        // nothing.
        Delete(theIssueCache);
        Delete(theSignedIssueNameCache);
        Delete(theRoutedIssueNameCache);
        Delete(theFirmCache);
        Delete(theNonAuctionIssueCache);
        Delete(theNonAuctionNonRepoIssueCache);
        SimDsFixture::TearDown();
    }

    // The result is a set, so row order and duplicate names do not show in a comparison. The
    // function takes no lock of its own.
    template <class Cache>
    static std::set<std::string> Names(Cache& cache)
    {
        std::set<std::string> out;
        for (std::int32_t i = 0; i < cache.GetRowCount(); ++i) out.insert(cache.RowAt(i).name.toStdString());
        return out;
    }
    // The names of the simulator's rows of a table that pass a test of one column.
    std::set<std::string> SeedNames(const std::string& table, const std::function<bool(std::uint32_t id)>& keep = {})
    {
        std::set<std::string> out;
        // Ids may have gaps, so the scan goes 50 past the row count: with 20 rows it asks for ids
        // 1 to 70. An id without a row gives an empty name and is skipped.
        for (std::uint32_t id = 1; id <= Data().RowCount(table) + 50; ++id) {
            const std::string name = Data().GetValue(table, id, "name");
            // `keep` runs only for ids that have a name. Filters built on TypeOf rely on this,
            // since std::stoul throws on an empty text.
            if (!name.empty() && (!keep || keep(id))) out.insert(name);
        }
        return out;
    }
    std::uint32_t TypeOf(std::uint32_t id) { return static_cast<std::uint32_t>(std::stoul(Data().GetValue("Issue", id, "type"))); }
    // Takes the first match; at(0) throws when the table has no row of that name.
    std::uint32_t IdOf(const std::string& table, const std::string& name) { return Data().FindRows(table, "name", name).at(0); }

    // Takes the pointer by reference so that the global itself becomes null and no later test sees
    // a dangling cache.
    template <class T>
    static void Delete(T*& global)
    {
        delete global;
        global = nullptr;
    }
};

TEST_F(InstrumentSim, GlobalsLoadTheSeedData)
{
    ASSERT_NE(theIssueCache, nullptr);
    ASSERT_NE(theFirmCache, nullptr);
    const auto issues = SeedNames("Issue");
    // With no seed rows, an empty cache would pass the comparison below without having loaded
    // anything.
    ASSERT_FALSE(issues.empty());
    EXPECT_TRUE(WaitFor([&] { return theIssueCache->IsReady() && Names(*theIssueCache) == issues; }));
    EXPECT_TRUE(WaitFor([&] { return theFirmCache->IsReady() && Names(*theFirmCache) == SeedNames("Firm"); }));
    const auto signedNames = SeedNames("Issue", [&](std::uint32_t id) { return (TypeOf(id) & 0x4) != 0; });
    ASSERT_FALSE(signedNames.empty());
    EXPECT_TRUE(WaitFor([&] { return theSignedIssueNameCache->IsReady() && Names(*theSignedIssueNameCache) == signedNames; }));
    const auto routed = SeedNames("Issue", [&](std::uint32_t id) {
        const std::uint32_t t = TypeOf(id);
        // Bit 0x4 is enough alone, while 0x8 and 0x800 count only together: 0x4 and 0x808 pass,
        // 0x8 and 0x800 do not.
        return (t & 0x4) || ((t & 0x8) && (t & 0x800));
    });
    EXPECT_TRUE(WaitFor([&] { return theRoutedIssueNameCache->IsReady() && Names(*theRoutedIssueNameCache) == routed; }));
    EXPECT_TRUE(WaitFor([&] { return theNonAuctionIssueCache->IsReady() && theNonAuctionNonRepoIssueCache->IsReady(); }));

    // Every row sorts after the one before it.
    DSLockGuard lock(manager);
    // The comparison is strict, so it also rules out two rows with equal names, which the set
    // comparison above cannot notice.
    for (std::int32_t i = 1; i < theIssueCache->GetRowCount(); ++i)
        EXPECT_LT(CompareIssueNames(theIssueCache->RowAt(i - 1).name, theIssueCache->RowAt(i).name), 0);
}

TEST_F(InstrumentSim, FetchByNameAndLiveEdits)
{
    ASSERT_TRUE(WaitFor([&] { return theIssueCache->IsReady() && theSignedIssueNameCache->IsReady(); }));
    const std::uint32_t gazp = IdOf("Issue", "GAZP");
    IssueRow row(QStringLiteral("GAZP"), true);
    // Expected values are read back from the simulator, so the test does not depend on the exact
    // seed values.
    EXPECT_EQ(row.ISIN.toStdString(), Data().GetValue("Issue", gazp, "ISIN"));
    EXPECT_EQ(row.full_name.toStdString(), Data().GetValue("Issue", gazp, "full_name"));
    EXPECT_EQ(row.type, TypeOf(gazp));
    EXPECT_EQ(row.trade_price.ToText(), Data().GetValue("Issue", gazp, "trade_price"));
    EXPECT_EQ(row.id, gazp);
    EXPECT_TRUE(IssueRow(QStringLiteral("GAZ"), true).ISIN.isEmpty()); // no look-up by prefix

    // A new instrument arrives; a signed one leaves the signed list when its bit is cleared.
    const std::uint32_t added = Data().AddRow("Issue", {{"name", "NEWI"}, {"ISIN", "RU000NEW"}, {"type", "4"},
                                                        {"issue_type", "12"}});
    ASSERT_NE(added, 0u);
    ASSERT_TRUE(WaitFor([&] { return IssueRow(QStringLiteral("NEWI"), true).ISIN == u"RU000NEW"; }));
    // Type 4 has the 0x4 bit, so the new row must join the signed list too. Seeing it there first
    // gives the later wait for its absence a meaning; otherwise that wait could succeed before the
    // row had ever arrived.
    ASSERT_TRUE(WaitFor([&] { return theSignedIssueNameCache->IndexOfName(QStringLiteral("NEWI")) >= 0; }));
    Data().UpdateRow("Issue", added, {{"type", "0"}});
    EXPECT_TRUE(WaitFor([&] { return theSignedIssueNameCache->IndexOfName(QStringLiteral("NEWI")) < 0; }));
    EXPECT_TRUE(WaitFor([&] { return IssueRow(QStringLiteral("NEWI"), true).type == 0; }));
    Data().DeleteRow("Issue", added);
    EXPECT_TRUE(WaitFor([&] { return theIssueCache->IndexOfName(QStringLiteral("NEWI")) < 0; }));

    // Firms follow too.
    ASSERT_TRUE(WaitFor([&] { return theFirmCache->IsReady(); }));
    const std::uint32_t firm = Data().AddRow("Firm", {{"name", "NEWF"}, {"city", "Perm"}, {"trade_on_off", "1"}});
    ASSERT_TRUE(WaitFor([&] { return theFirmCache->IndexOfName(QStringLiteral("NEWF")) >= 0; }));
    // Only the name is set; FindByKey fills in the other columns, as the checks of the city and
    // the on/off text show.
    FirmRow key(QStringLiteral("NEWF"));
    ASSERT_TRUE(theFirmCache->FindByKey(key));
    EXPECT_EQ(key.city, QStringLiteral("Perm"));
    EXPECT_EQ(key.GetColumnText(4), QStringLiteral("On"));
    Data().UpdateRow("Firm", firm, {{"city", "Omsk"}});
    EXPECT_TRUE(WaitFor([&] {
        // A fresh row for every poll, so the city comes from this look-up and not from an earlier
        // one.
        FirmRow k(QStringLiteral("NEWF"));
        return theFirmCache->FindByKey(k) && k.city == u"Omsk";
    }));
}

TEST_F(InstrumentSim, FilteredViewNarrowsAndFollowsTheServer)
{
    ASSERT_TRUE(WaitFor([&] { return theIssueCache->IsReady(); }));
    FilteredIssueCache view(false, false, manager);
    theIssueCache->AttachView(&view);
    {
        // Both lists are read under one lock, so no live change can fall between the two reads.
        // The block releases it before the steps that need server updates to come in.
        DSLockGuard lock(manager);
        EXPECT_EQ(Names(view), Names(*theIssueCache));
    }
    const std::uint32_t sber = IdOf("Issue", "SBER");
    const std::string isin = Data().GetValue("Issue", sber, "ISIN");
    // Both words must match, and letter case does not count: "sber" finds SBER, and the ISIN must
    // fit as well. That is why changing only the ISIN below removes the row although its name
    // still matches.
    theIssueCache->SetFilterText(QString::fromStdString("sber " + isin));
    {
        DSLockGuard lock(manager);
        EXPECT_EQ(Names(view), std::set<std::string>{"SBER"});
    }
    // The server changes SBER's ISIN: it no longer matches and leaves the view, not the source.
    Data().UpdateRow("Issue", sber, {{"ISIN", "RU000CHANGED"}});
    EXPECT_TRUE(WaitFor([&] { return view.GetRowCount() == 0; }));
    EXPECT_GE(theIssueCache->IndexOfName(QStringLiteral("SBER")), 0);
    Data().UpdateRow("Issue", sber, {{"ISIN", isin}});
    // The filter text is still in force, so the restored ISIN alone brings the row back.
    EXPECT_TRUE(WaitFor([&] { return Names(view) == std::set<std::string>{"SBER"}; }));
    // The view is a local object, so the source has to let go of it before it is destroyed. The
    // checks since AttachView are EXPECTs, which do not return early past this call.
    theIssueCache->DetachView();
}

} // namespace
