// The Registry caches against the simulated Data Server on loopback: the seed data in order, live
// changes, a reload between REPLBEGIN and REPLEND, and a restart of the simulator.
#include "CacheTestSupport.h"
#include "GlobalCaches.h"
#include "SimDsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

using namespace cachetest;
using Strings = std::vector<std::string>;

namespace {

// Runs the global Registry caches against a simulated server whose tables the tests edit through
// Data(). CreateCaches builds the caches on the fixture's manager and waits until they have
// loaded. Later changes in the server reach the caches in their own time, so a test waits with
// WaitFor until the rows show them and then checks rows and notices. Expected rows come from
// ServerItems, which reads the server's own data, or from lists written out in the test.
struct RegistryLoopback : vornatest::SimDsFixture {
    RegistryLoopback() : SimDsFixture(Options()) {}

    // Static because the base class constructor takes the result, before the members of this
    // struct exist.
    static vornatest::SimDsOptions Options()
    {
        vornatest::SimDsOptions o;
        o.dirPrefix = "datamodel-registry";
        o.user.name = "CACHE@ROOT";
        o.linkTimeoutMs = 1000;
        o.clockStartMs = 7000000;
        return o;
    }

    void TearDown() override
    {
        // The caches are global and would outlive the test. They were created on the fixture's
        // manager, so they go before the base class takes its part down.
        GlobalCaches::Destroy();
        SimDsFixture::TearDown();
    }

    // "item_name=item_value" of the cache's rows in order (lock held by the caller).
    static Strings Items(RegistrySectionCache& cache)
    {
        Strings out;
        for (std::int32_t i = 0; i < cache.GetRowCount(); ++i) {
            const RegistryItemRow& r = cache.RowAt(i);
            out.push_back((r.item_name + "=" + r.item_value).toStdString());
        }
        return out;
    }
    // The server's rows of a section as the cache should hold them (by item name, then id).
    Strings ServerItems(const std::string& section)
    {
        // The name and id form the sort key and the value rides along. Pairs compare from left to
        // right, so equal names are ordered by id, as a number: 9 comes before 10.
        std::vector<std::pair<std::pair<std::string, std::uint32_t>, std::string>> rows;
        for (std::uint32_t id : Data().FindRows("Registry", "section", section))
            rows.push_back({{Data().GetValue("Registry", id, "item_name"), id}, Data().GetValue("Registry", id, "item_value")});
        std::sort(rows.begin(), rows.end());
        Strings out;
        for (auto& r : rows) out.push_back(r.first.first + "=" + r.second);
        return out;
    }

    void CreateCaches()
    {
        GlobalCacheOptions options;
        options.manager = &manager;
        options.currencyWaitMs = 5000; // returns as soon as the currencies are synchronised
        options.baseCurrencyWaitMs = 5000;
        GlobalCaches::Create(options);
        ASSERT_NE(theCurrencyCache, nullptr);
        EXPECT_EQ(theCurrencyCache->WaitSynchronized(0), 1);
        // The waits in the options cover only the currency and base currency caches. The others
        // may still be loading when Create returns, so all of them are polled here.
        ASSERT_TRUE(WaitFor([] {
            for (RegistrySectionCache* c : AllCaches())
                if (!c->IsReady()) return false;
            return true;
        }));
    }

    static std::vector<RegistrySectionCache*> AllCaches()
    {
        // The list is built anew on each call from the current global pointers. Call it only after
        // CreateCaches, since its users dereference every entry.
        return {theCurrencyCache,      theBaseCurrencyCache,   theDigitsInRowCache.Cache(), theCurrencyNoPctCache,
                thePayConditionCache,  thePayConditionNoPctCache, theGroupAccountsCache,   theGroupAccountsDCache,
                theGroupAccountsBCache, theDepoCache,           theDepoFilteredCache,        theListCache,
                theListCache2};
    }
};

TEST_F(RegistryLoopback, CachesFillWithTheSeedInOrderAndFollowChanges)
{
    // The seed's lists are L1 and B1 (one converted row per item); the test adds lists A and B.
    Data().AddRow("Registry", {{"section", "list-B"}, {"item_name", "GAZP"}, {"item_value", "1"}});
    Data().AddRow("Registry", {{"section", "list-A"}, {"item_name", "SBER"}, {"item_value", "1"}});
    CreateCaches();
    {
        DSLockGuard lock(manager);
        EXPECT_EQ(Items(*theCurrencyCache), ServerItems("bl_currency"));
        // The written-out list backs up the comparison above, which would also pass if server and
        // cache were both empty.
        EXPECT_EQ(Items(*theCurrencyCache), (Strings{"CNY=0.078740", "EUR=0.010025", "PCT=1.000000", "RUB=1.000000",
                                                     "USD=0.010811"}));
        EXPECT_EQ(Items(*theCurrencyNoPctCache), (Strings{"CNY=0.078740", "EUR=0.010025", "RUB=1.000000", "USD=0.010811"}));
        EXPECT_EQ(Items(*theBaseCurrencyCache), ServerItems("bl_base_currency"));
        EXPECT_EQ(Items(*thePayConditionCache), (Strings{"B=RUB", "REPO=PCT", "T0=T+0", "T1=T+1", "T2=T+2"}));
        EXPECT_EQ(Items(*thePayConditionNoPctCache), (Strings{"B=RUB", "T0=T+0", "T1=T+1", "T2=T+2"}));
        EXPECT_EQ(Items(*theDepoCache), (Strings{"DEP=2", "KIV=0", "T+N=1"}));
        EXPECT_EQ(Items(*theDepoFilteredCache), (Strings{"DEP=2"}));
        EXPECT_EQ(Items(*theDigitsInRowCache.Cache()), ServerItems("bl_digits_in_row"));
        // NKC stands before DEP because its section, bl_group_accounts_B, sorts before
        // bl_group_accounts_D.
        EXPECT_EQ(Items(*theGroupAccountsCache), (Strings{"NKC=Bank accounts", "DEP=Depo accounts"}));
        EXPECT_EQ(Items(*theGroupAccountsBCache), (Strings{"NKC=Bank accounts"}));
        EXPECT_EQ(Items(*theGroupAccountsDCache), (Strings{"DEP=Depo accounts"}));
        // One row per item: B1 has two items and L1 three. B precedes B1 because a shorter name
        // sorts before its own extension.
        EXPECT_EQ(Items(*theListCache), (Strings{"A=", "B=", "B1=", "B1=", "L1=", "L1=", "L1="}));
        EXPECT_EQ(Items(*theListCache2), (Strings{"SBER=1", "GAZP=1", "day_volume=1956150.34", "t_rules=0000;2359",
                                                  "day_volume=16381510.20", "t_rules=0000;2359",
                                                  "trade_last_sale=ABCQ"})); // by section first
    }

    RecordingListener currencies(*theCurrencyCache);
    const std::uint32_t aud = Data().AddRow("Registry", {{"section", "bl_currency"}, {"item_name", "AUD"}, {"item_value", "60.5"}});
    const auto usd = Data().FindRows("Registry", "item_name", "USD").at(0);
    ASSERT_TRUE(Data().UpdateRow("Registry", usd, {{"item_value", "93.000000"}}));
    const auto repo = Data().FindRows("Registry", "item_name", "REPO").at(0);
    ASSERT_TRUE(Data().UpdateRow("Registry", repo, {{"item_value", "T+3"}})); // no longer "PCT"
    const auto sber = Data().FindRows("Registry", "item_name", "SBER").at(0);
    ASSERT_TRUE(Data().DeleteRow("Registry", sber));                          // the last item of list A
    // Waits for the effect of the last change made: SBER was the only item of list A, so the name
    // A must go.
    ASSERT_TRUE(WaitFor([&] { return Items(*theListCache) == Strings{"B=", "B1=", "B1=", "L1=", "L1=", "L1="}; }));
    DSLockGuard lock(manager);
    // The listener was attached after the load and hears only live changes. AUD goes in at row 0
    // and shifts the five older rows down, so USD moves from 4 to 5 before its update.
    EXPECT_EQ(currencies.Take(), Notices({"insert 0", "update 5"}));
    EXPECT_EQ(Items(*theCurrencyCache), ServerItems("bl_currency"));
    EXPECT_EQ(Items(*thePayConditionNoPctCache), (Strings{"B=RUB", "REPO=T+3", "T0=T+0", "T1=T+1", "T2=T+2"}));
    EXPECT_NE(aud, 0u);
}

TEST_F(RegistryLoopback, ReloadBetweenReplBeginAndReplEndGivesOneReset)
{
    CreateCaches();
    RecordingListener currencies(*theCurrencyCache);
    RecordingListener depos(*theDepoCache);
    // The server's Registry is replaced: one currency goes, one changes, one comes.
    std::vector<vorna::sim::RowValues> rows;
    for (std::uint32_t id = 1; id <= Data().RowCount("Registry") + 2; ++id) {
        const std::string section = Data().GetValue("Registry", id, "section");
        // An id without a section adds nothing to the new table, so the walk can pass over unused
        // ids.
        if (section.empty()) continue;
        std::string name = Data().GetValue("Registry", id, "item_name");
        std::string value = Data().GetValue("Registry", id, "item_value");
        if (name == "CNY") continue;
        if (name == "EUR") value = "0.010101";
        // Rows keep their ids, so the reload presents the same rows again rather than new ones
        // with equal names.
        rows.push_back({{"id", std::to_string(id)}, {"section", section}, {"item_name", name}, {"item_value", value}});
    }
    rows.push_back({{"id", "900"}, {"section", "bl_currency"}, {"item_name", "AED"}, {"item_value", "0.0397"}});
    Data().Reload("Registry", rows);
    ASSERT_TRUE(WaitFor([&] { return Items(*theCurrencyCache) == ServerItems("bl_currency"); }));
    // Rows can be read while a load is still running, so matching contents alone do not show that
    // it has ended. The reset is sent only at the end.
    ASSERT_TRUE(WaitFor([&] { return theCurrencyCache->IsReady(); }));
    // Each section's cache follows the reload on its own: the depository list's notice may come later.
    ASSERT_TRUE(WaitFor([&] { return depos.Count() > 0; }));
    DSLockGuard lock(manager);
    // One reset covers the lost CNY, the changed EUR and the new AED; no notice is sent for the
    // single rows.
    EXPECT_EQ(currencies.Take(), Notices({"reset"}));
    EXPECT_EQ(depos.Take(), Notices({"reset"})); // its section did not change: still one reset
    EXPECT_EQ(Items(*theCurrencyCache),
              (Strings{"AED=0.0397", "EUR=0.010101", "PCT=1.000000", "RUB=1.000000", "USD=0.010811"}));
}

TEST_F(RegistryLoopback, CachesReloadAfterASimulatorRestart)
{
    CreateCaches();
    router->Stop();
    // Each cache must first be seen to lose its connection. Otherwise the Opened state checked
    // later could be left over from before the stop.
    ASSERT_TRUE(WaitFor([&] {
        for (RegistrySectionCache* c : AllCaches())
            if (c->GetState() != DSDataSource::Waiting) return false;
        return true;
    }));
    ASSERT_TRUE(router->Start()) << router->LastError();
    // Polls in real time for at most 500 times 10 ms, or 5 seconds; the assertion below catches a
    // login that never came.
    for (int i = 0; i < 500 && !session.IsLoggedIn(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(session.IsLoggedIn());
    // The restarted server has a currency more.
    Data().AddRow("Registry", {{"section", "bl_currency"}, {"item_name", "KZT"}, {"item_value", "0.18"}});
    // The subscriptions are sent again once their retry time has come.
    ASSERT_TRUE(WaitFor([&] {
        // Each poll moves the fixture's clock on by one second, so the retry time comes without
        // the test waiting for it in real time.
        clock.AdvanceMs(1000);
        return theCurrencyCache->GetState() == DSDataSource::Opened && theCurrencyCache->IsReady() &&
               Items(*theCurrencyCache) == ServerItems("bl_currency");
    })) << theCurrencyCache->GetState();
    ASSERT_TRUE(WaitFor([&] {
        for (RegistrySectionCache* c : AllCaches())
            if (c->GetState() != DSDataSource::Opened || !c->IsReady()) return false;
        return true;
    }));
    DSLockGuard lock(manager);
    EXPECT_EQ(Items(*thePayConditionCache), ServerItems("bl_pay_condition"));
    // The five seed currencies and KZT.
    EXPECT_EQ(Items(*theCurrencyCache).size(), 6u);
}

} // namespace
