// The application-wide caches: creation order, waits, exit order, hooks of other layers.
#include "CacheTestSupport.h"
#include "GlobalCaches.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace cachetest;

namespace {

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
    GlobalCaches::SetHook(3, [&] { events.push_back("colour table made after " + std::to_string(link.Opens().size())); },
                          [&] { events.push_back("colour table deleted"); });
    GlobalCacheOptions options;
    options.manager = &manager;
    options.currencyWaitMs = 1; // nothing answers: both waits time out and start-up goes on
    options.baseCurrencyWaitMs = 1;
    GlobalCaches::Create(options);

    const std::vector<std::string> lows = {"bl_currency",         "bl_base_currency",    "bl_digits_in_row",
                                           "bl_currency",         "bl_pay_condition",    "bl_pay_condition",
                                           "bl_group_accounts_B", "bl_group_accounts_D", "bl_group_accounts_B",
                                           "bl_depo",             "bl_depo",             "list-A",
                                           "list-A"};
    const auto opens = link.Opens();
    ASSERT_EQ(opens.size(), lows.size());
    for (std::size_t i = 0; i < lows.size(); ++i) {
        EXPECT_EQ(opens[i].table, "Registry");
        EXPECT_EQ(opens[i].lower, lows[i]) << i;
    }
    EXPECT_EQ(events, (std::vector<std::string>{"colour table made after 2"}));
    ASSERT_NE(theCurrencyCache, nullptr);
    ASSERT_NE(theDigitsInRowCache.Cache(), nullptr);
    ASSERT_NE(theListCache2, nullptr);

    // Map each connection id to its global's number, then read the close order.
    const std::vector<int> numbers = {1, 2, 4, 5, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    std::map<std::uint32_t, int> numberOf;
    for (std::size_t i = 0; i < opens.size(); ++i) numberOf[opens[i].id] = numbers[i];
    GlobalCaches::Destroy();
    std::vector<int> closed;
    for (std::uint32_t id : link.Closes()) closed.push_back(numberOf[id]);
    EXPECT_EQ(closed, (std::vector<int>{1, 2, 5, 16, 17, 20, 19, 18, 21, 22, 23, 24, 4}));
    EXPECT_EQ(theCurrencyCache, nullptr);
    EXPECT_EQ(theDigitsInRowCache.Cache(), nullptr);
    EXPECT_EQ(events.size(), 1u); // the colour table is not deleted here
    GlobalCaches::Destroy();      // a second exit finds nothing to delete
    EXPECT_EQ(link.Closes().size(), 13u);
}

TEST_F(GlobalCachesTest, StartGoesOnAfterTheCurrencyWaits)
{
    GlobalCacheOptions options;
    options.manager = &manager;
    options.currencyWaitMs = 120;
    options.baseCurrencyWaitMs = 10;
    const auto start = std::chrono::steady_clock::now();
    GlobalCaches::Create(options);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(130));
    EXPECT_NE(theListCache2, nullptr); // made after the waits
}

TEST_F(GlobalCachesTest, ExitOrderListsEveryObjectButTheColourTable)
{
    int count = 0;
    const int* order = GlobalCaches::ExitOrder(count);
    std::vector<int> sorted(order, order + count);
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> expect;
    for (int n = 1; n <= GlobalCaches::ObjectCount; ++n)
        if (n != 3) expect.push_back(n);
    EXPECT_EQ(sorted, expect);
}

} // namespace
