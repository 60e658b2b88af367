// The application-wide caches: creation order, waits, exit order, hooks of other layers.
#include "CacheTestSupport.h"
#include "GlobalCaches.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace cachetest;

namespace {

// The caches are process-wide, so each test must leave none behind. The destructor body runs while
// link and manager still exist, which the caches need for closing. Clearing the hooks matters too,
// because they may capture a test's local variables by reference.
class GlobalCachesTest : public ::testing::Test {
public:
    GlobalCachesTest() : manager(&link) {}
    ~GlobalCachesTest() override
    {
        GlobalCaches::Destroy();
        GlobalCaches::ClearHooks();
    }
    FakeLink link;
    DSConnectionManager manager;
};

TEST_F(GlobalCachesTest, CreatesInOrderAndDeletesInExitOrder)
{
    std::vector<std::string> events;
    // The hook stands in for object 3 and notes how many subscriptions were open when it ran. A
    // count of 2 places it right after objects 1 and 2.
    GlobalCaches::SetHook(3, [&] { events.push_back("colour table made after " + std::to_string(link.Opens().size())); },
                          [&] { events.push_back("colour table deleted"); });
    GlobalCacheOptions options;
    options.manager = &manager;
    options.currencyWaitMs = 1; // nothing answers: every wait times out and start-up goes on
    options.baseCurrencyWaitMs = 1;
    options.statIndicesWaitMs = 1;
    options.registryWaitMs = 1;
    options.settlPairWaitMs = 1;
    GlobalCaches::Create(options);

    // Every object that subscribes at start, in creation order: 13 (the call list) is never opened,
    // 31 (the saved orders) waits for a window.
    struct Open {
        int number;
        const char* table;
        const char* low;
    };
    // Numbers absent here opened nothing by the time Create returned; 3 is absent because the hook
    // above takes its place.
    const std::vector<Open> want = {
        {1, "Registry", "bl_currency"}, {2, "Registry", "bl_base_currency"}, {4, "Registry", "bl_digits_in_row"},
        {5, "Registry", "bl_currency"}, {6, "Registry", "bl_day"}, {7, "Registry", "stat_indices"},
        {8, "Registry", " "}, {9, "Issue", ""}, {10, "Issue", ""}, {11, "Issue", ""}, {12, "Firm", ""},
        {14, "SettlPair", ""}, {15, "Asset", ""}, {16, "Registry", "bl_pay_condition"},
        {17, "Registry", "bl_pay_condition"}, {18, "Registry", "bl_group_accounts_B"},
        {19, "Registry", "bl_group_accounts_D"}, {20, "Registry", "bl_group_accounts_B"}, {21, "Registry", "bl_depo"},
        {22, "Registry", "bl_depo"}, {23, "Registry", "list-A"}, {24, "Registry", "list-A"}, {26, "AssetIO", ""},
        {27, "AssetIO", ""}, {28, "Bond", ""}, {29, "LegalLimit", ""}, {30, "Trade", ""}, {32, "Issue", ""},
        {33, "Issue", ""}};
    const auto opens = link.Opens();
    // This must stop the test on a mismatch, since the loop below indexes both lists with the same
    // i.
    ASSERT_EQ(opens.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(opens[i].table, want[i].table) << want[i].number;
        EXPECT_EQ(opens[i].lower, want[i].low) << want[i].number;
    }
    EXPECT_EQ(events, (std::vector<std::string>{"colour table made after 2"}));
    ASSERT_NE(theCurrencyCache, nullptr);
    ASSERT_NE(theDigitsInRowCache.Cache(), nullptr);
    ASSERT_NE(theListCache2, nullptr);
    ASSERT_NE(theCallsCache, nullptr);
    ASSERT_NE(theSaveOrderCache, nullptr);

    // Map each connection id to its global's number, then read the close order.
    std::map<std::uint32_t, int> numberOf;
    // Relies on the open order checked above: the i-th open belongs to the i-th entry. A close
    // with an unknown id would be read as number 0, which matches no entry expected below.
    for (std::size_t i = 0; i < opens.size(); ++i) numberOf[opens[i].id] = want[i].number;
    GlobalCaches::Destroy();
    std::vector<int> closed;
    for (std::uint32_t id : link.Closes()) closed.push_back(numberOf[id]);
    // This is neither the creation order nor its reverse: 20 goes before 19 and 18, 26 and 27
    // before 24, and 4 waits until after 30.
    EXPECT_EQ(closed, (std::vector<int>{1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 20, 19, 18, 21, 22, 23, 26,
                                        27, 24, 28, 29, 30, 4, 32, 33}));
    // The global pointers are reset as well, so code running after the exit can test them for
    // null.
    EXPECT_EQ(theCurrencyCache, nullptr);
    EXPECT_EQ(theDigitsInRowCache.Cache(), nullptr);
    EXPECT_EQ(theTradeCache, nullptr);
    EXPECT_EQ(events.size(), 1u); // the colour table is not deleted here
    GlobalCaches::Destroy();      // a second exit finds nothing to delete
    // The count is unchanged after the second call, so every subscription was closed exactly once.
    EXPECT_EQ(link.Closes().size(), want.size());
}

TEST_F(GlobalCachesTest, StartGoesOnAfterTheCurrencyWaits)
{
    GlobalCacheOptions options;
    options.manager = &manager;
    options.currencyWaitMs = 120;
    options.baseCurrencyWaitMs = 10;
    options.statIndicesWaitMs = 1;
    options.registryWaitMs = 1;
    options.settlPairWaitMs = 1;
    const auto start = std::chrono::steady_clock::now();
    GlobalCaches::Create(options);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The two currency waits run one after the other, so both time-outs add up: 120 + 10 = 130 ms.
    // Only a lower bound is checked, as the other waits and a slow machine can add to it.
    EXPECT_GE(waited, std::chrono::milliseconds(130));
    EXPECT_NE(theListCache2, nullptr); // made after the waits
}

TEST_F(GlobalCachesTest, ExitOrderListsEveryObjectButTheColourTable)
{
    int count = 0;
    // The call also sets count to the length of the returned array.
    const int* order = GlobalCaches::ExitOrder(count);
    std::vector<int> sorted(order, order + count);
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> expect;
    // Comparing the sorted order with the full run of numbers finds a forgotten object as well as
    // one listed twice. An object added to the caches needs its place in the exit order too, or
    // this fails.
    for (int n = 1; n <= GlobalCaches::ObjectCount; ++n)
        if (n != 3) expect.push_back(n);
    EXPECT_EQ(sorted, expect);
}

} // namespace
