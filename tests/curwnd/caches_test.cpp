// The windows' currencies from the real currency caches, fed as the messaging library's thread
// feeds them: the default currency, the rate menu without "PCT", and rates looked up again on the
// user-interface thread after the list changed.
#include "CacheTestSupport.h"
#include "CurWndSupport.h"
#include "GlobalCaches.h"
#include "Wait.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <thread>

using namespace cachetest;
using curwndtest::CountingWnd;

namespace {

// The three caches are built on the manager inherited from FakeLinkTest, and the global pointers
// are aimed at them for the length of one test. Windows and menus therefore read what the test
// feeds in, with no cache handed to them.
class CurrencyCachesTest : public FakeLinkTest {
protected:
    CurrencyCachesTest() : rates(manager), base(manager), noPct(manager)
    {
        theCurrencyCache = &rates;
        theBaseCurrencyCache = &base;
        theCurrencyNoPctCache = &noPct;
    }
    // The destructor body runs before the members are destroyed, so the globals are cleared while
    // the caches still exist and never point at a dead one.
    ~CurrencyCachesTest() override
    {
        theCurrencyCache = nullptr;
        theBaseCurrencyCache = nullptr;
        theCurrencyNoPctCache = nullptr;
    }

    // The events run on a thread of their own, as the messaging library's.
    template <class Events> static void OnLibraryThread(Events events) { std::thread(events).join(); }

    // Rows get consecutive ids from firstId on: with firstId 1, a list of CHF and EUR becomes ids
    // 1 and 2. A later Update has to use the id given here.
    void LoadCurrencies(Feed& feed, const std::vector<std::pair<const char*, const char*>>& rows, std::uint32_t firstId)
    {
        feed.Begin();
        std::uint32_t id = firstId;
        for (const auto& [code, rate] : rows)
            feed.Add(id++, RegistryFields("bl_currency", code, rate));
        feed.ReplEnd();
        feed.Sync();
    }

    CurrencyCache rates;
    BaseCurrencyCache base;
    CurrencyNoPctCache noPct;
};

} // namespace

TEST_F(CurrencyCachesTest, DefaultCurrencyAndMenuComeFromTheLists)
{
    // PCT is in the rows and the codes are out of alphabetical order, so the expected CHF, EUR,
    // USD shows both the dropping of PCT and the sorting.
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"EUR", "0.92"}, {"PCT", "1"}, {"USD", "1"}, {"CHF", "0.88"}};
    Feed noPctFeed(manager, noPct);
    Feed baseFeed(manager, base);
    // OnLibraryThread joins before it returns, so both lists are complete when the checks start
    // and the captured references stay valid.
    OnLibraryThread([&] {
        LoadCurrencies(noPctFeed, rows, 1);
        baseFeed.Begin();
        baseFeed.Add(50, RegistryFields("bl_base_currency", "base", "USD"));
        baseFeed.ReplEnd();
    });

    EXPECT_EQ(CFECurWnd::GetDefaultViewRate(), QStringLiteral("USD"));
    ViewRateMenu menu;
    menu.Refresh(0);
    std::vector<QString> codes;
    for (const auto& [id, code] : menu.Pairs())
        codes.push_back(code);
    EXPECT_EQ(codes, (std::vector<QString>{"CHF", "EUR", "USD"}));
    EXPECT_EQ(menu.Pairs().front().first, 1023u);
}

TEST_F(CurrencyCachesTest, AChangedListRefreshesTheRateOnTheUiThread)
{
    QWidget host;
    CountingWnd w(FEW_RATE, &host);
    w.Create();
    EXPECT_EQ(rates.ListenerCount(), 1u);
    w.SetViewRate(QStringLiteral("CHF"));
    ASSERT_TRUE(w.GetViewRate().IsUndefined()); // no rates yet

    Feed feed(manager, rates);
    OnLibraryThread([&] { LoadCurrencies(feed, {{"CHF", "0.88"}, {"EUR", "0.92"}}, 1); });
    // The cache is already loaded here, but no event has been processed on this thread since, so
    // the old state has to hold.
    EXPECT_TRUE(w.GetViewRate().IsUndefined()) << "the window changes on the UI thread only";
    ASSERT_TRUE(vornatest::WaitUntil([&] {
        QApplication::processEvents();
        return !w.GetViewRate().IsUndefined();
    }));
    EXPECT_EQ(w.GetViewRate().GetRate(), QStringLiteral("0.88"));

    // Id 1 is the CHF row, because the load above numbered its rows from 1.
    OnLibraryThread([&] { feed.Update(1, RegistryFields("bl_currency", "CHF", "0.9")); });
    ASSERT_TRUE(vornatest::WaitUntil([&] {
        QApplication::processEvents();
        return w.GetViewRate().GetRate() == QStringLiteral("0.9");
    }));

    // Destroy takes the window off the listener list at once, without waiting for its destructor.
    w.Destroy();
    EXPECT_EQ(rates.ListenerCount(), 0u);
}
