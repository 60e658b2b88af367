// The filter stores with the data model's pair lists: re-opens after a change and the rows the
// order dialogs' pair list admits.
#include "FilterStores.h"

#include "CacheTestSupport.h"
#include "ProfileWriteGuard.h"
#include "SettlPairCaches.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace cachetest;

namespace {

// Ties a CustomersFilter store to live pair lists over the fake link. One test registers caches as
// observers and counts the table opens that a list change causes; the other installs the store
// globally and checks which rows an order cache lets through. Tests that install a store rely on
// TearDown to take it out again.
class StoreObserversTest : public FakeLinkTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath("USER.ini").toStdString();
        guard_ = std::make_unique<ProfileWriteGuard>(path_);
    }
    // The installed store is a local of the test body and already destroyed here, so the global
    // pointer has to be cleared.
    void TearDown() override { SetCustomersFilterStore(nullptr); }

    QTemporaryDir dir_;
    std::string path_;
    std::unique_ptr<ProfileWriteGuard> guard_;
};

TEST_F(StoreObserversTest, EveryTableObserverIsReopenedOncePerChange)
{
    CustomersFilter store(path_, guard_.get());
    SettlPairCurrencyFilterCache first(false, manager), second(false, manager);
    // The different first filters show up in the lower key, which tells the two caches' opens
    // apart.
    first.SetFirstFilter("AAA", false);
    second.SetFirstFilter("BBB", false);
    store.AddObserver(&first);
    store.AddObserver(&second);
    const std::size_t opens = link.Opens().size();
    store.SetList("ACC", {"P1"});
    auto after = link.Opens();
    ASSERT_EQ(after.size(), opens + 2);
    EXPECT_EQ(after[opens].lower, std::string("AAA\x01" "A")); // registration order
    EXPECT_EQ(after[opens + 1].lower, std::string("BBB\x01" "A"));

    EXPECT_TRUE(store.RemoveObserver(&first));
    EXPECT_FALSE(store.RemoveObserver(&first));
    store.Remove("ACC"); // no notice
    store.SetList("ACC", {"P2"});
    // Two opens came from the first change and one from this one, as only the second cache is
    // still registered.
    EXPECT_EQ(link.Opens().size(), opens + 3);
    store.RemoveObserver(&second);
}

TEST_F(StoreObserversTest, TheOrderPairListAdmitsTheInstrumentsOrTheAccountsCustomers)
{
    CustomersFilter store(path_, guard_.get());
    store.SetList("DEP", {"P1", "P2"});
    store.SetList("SBER", {"P3"});
    SetCustomersFilterStore(&store);

    // Builds a new cache per call, so each result reflects the store as it stands then.
    auto pairsFor = [&](const QString& instrument) {
        SettlPairOrderCache cache(false, manager);
        cache.SetThirdFilter(instrument);
        cache.SetFilters("DEP", QString(), true);
        Load(cache, {{1, Bytes().c("P1").c("RUB")}, {2, Bytes().c("P2").c("RUB")}, {3, Bytes().c("P3").c("RUB")},
                     {4, Bytes().c("P4").c("RUB")}});
        return Ids(cache);
    };
    EXPECT_EQ(pairsFor("SBER"), std::vector<std::uint32_t>{3});        // the instrument's own list
    EXPECT_EQ(pairsFor("GAZP"), (std::vector<std::uint32_t>{1, 2}));   // inherits the account's
    EXPECT_EQ(pairsFor(""), (std::vector<std::uint32_t>{1, 2}));
    // SBER still has its own list, but GAZP now has neither its own nor the account's.
    store.Remove("DEP");
    EXPECT_EQ(pairsFor("GAZP"), (std::vector<std::uint32_t>{1, 2, 3, 4})); // nothing held: all pass
}

} // namespace
