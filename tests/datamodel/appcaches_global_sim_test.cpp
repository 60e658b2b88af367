// The application-wide caches against the simulated Data Server on loopback: every subscription of
// the start, with the exact request texts and in order, the currency waits, and the exit that
// closes every subscription while the connection still stands.
#include "CacheTestSupport.h"
#include "CommConnection.h"
#include "GlobalCaches.h"
#include "SimDsFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace cachetest;

namespace {

// Passes every request to the real link and keeps the open requests taken apart, and the closes.
class TappedLink final : public DSLink {
public:
    explicit TappedLink(DSLink& inner) : inner_(inner) {}
    bool SendOpen(const std::string& address, const std::vector<std::uint8_t>& body, std::uint32_t id) override
    {
        recorder.SendOpen(address, body, id);
        return inner_.SendOpen(address, body, id);
    }
    void PostClose(const std::string& address, const std::vector<std::uint8_t>& body) override
    {
        recorder.PostClose(address, body);
        inner_.PostClose(address, body);
    }
    bool RequestScheme(const std::string& address, std::vector<std::uint8_t>& reply, std::string& error) override
    {
        return inner_.RequestScheme(address, reply, error);
    }
    void WatchChannel(const std::string& a, std::uint32_t id) override { inner_.WatchChannel(a, id); }
    void UnwatchChannel(const std::string& a, std::uint32_t id) override { inner_.UnwatchChannel(a, id); }
    FakeLink recorder;

private:
    DSLink& inner_;
};

struct GlobalSim : vornatest::SimDsFixture {
    std::unique_ptr<TappedLink> tap;

    GlobalSim() : SimDsFixture(SimOptions()) {}

    static vornatest::SimDsOptions SimOptions()
    {
        vornatest::SimDsOptions o;
        o.dirPrefix = "appcaches-global";
        o.user.name = "FA@ROOT";
        o.linkTimeoutMs = 1000;
        o.clockStartMs = 9000000;
        return o;
    }

    void SetUp() override
    {
        SimDsFixture::SetUp();
        if (HasFatalFailure()) return;
        tap = std::make_unique<TappedLink>(*link);
        manager.SetLink(tap.get());
        CommConnection::SetNames("FA", "ROOT");
    }

    void TearDown() override
    {
        GlobalCaches::Destroy();
        SimDsFixture::TearDown(); // unhooks the manager before the tap goes
        tap.reset();
        CommConnection::SetNames("", "");
    }

    GlobalCacheOptions Options(std::int32_t currencyMs)
    {
        GlobalCacheOptions o;
        o.manager = &manager;
        o.currencyWaitMs = currencyMs;
        o.baseCurrencyWaitMs = 200;
        o.statIndicesWaitMs = 2000;
        o.registryWaitMs = 2000;
        o.settlPairWaitMs = 2000;
        return o;
    }
};

struct Want {
    int number;
    const char* table;
    const char* fields;
    const char* keys;
    const char* low;
    const char* high;
};

TEST_F(GlobalSim, StartOpensEverySubscriptionAndExitClosesThemFirst)
{
    GlobalCaches::Create(Options(5000));

    const std::vector<Want> want = {
        {1, "Registry", "section, item_name, item_value", "section", "bl_currency", "bl_currency"},
        {2, "Registry", "section, item_name, item_value", "section", "bl_base_currency", "bl_base_currency"},
        {4, "Registry", "section, item_name, item_value", "section", "bl_digits_in_row", "bl_digits_in_row"},
        {5, "Registry", "section, item_name, item_value", "section", "bl_currency", "bl_currency"},
        {6, "Registry", nullptr, "section", "bl_day", "bl_day"},
        {7, "Registry", nullptr, "section", "stat_indices", "stat_indices"},
        {8, "Registry", nullptr, "section", " ", ""},
        {9, "Issue", nullptr, nullptr, "", ""},
        {10, "Issue", nullptr, nullptr, "", ""},
        {11, "Issue", nullptr, nullptr, "", ""},
        {12, "Firm", nullptr, nullptr, "", ""},
        {14, "SettlPair", nullptr, nullptr, "", ""},
        {15, "Asset", "code, acct_num, name, firm_name, active_type, free, blocked, initial, accounts, i_code",
         "firm_name", "FA", "FA"},
        {16, "Registry", nullptr, "section", "bl_pay_condition", "bl_pay_condition"},
        {17, "Registry", nullptr, "section", "bl_pay_condition", "bl_pay_condition"},
        {18, "Registry", nullptr, "section", "bl_group_accounts_B", "bl_group_accounts_D"},
        {19, "Registry", nullptr, "section", "bl_group_accounts_D", "bl_group_accounts_D"},
        {20, "Registry", nullptr, "section", "bl_group_accounts_B", "bl_group_accounts_B"},
        {21, "Registry", nullptr, "section", "bl_depo", "bl_depo"},
        {22, "Registry", nullptr, "section", "bl_depo", "bl_depo"},
        {23, "Registry", nullptr, "section", "list-A", "list-ZZZZZZZZZZZZZZZ"},
        {24, "Registry", nullptr, "section", "list-A", "list-ZZZZZZZZZZZZZZZ"},
        {26, "AssetIO", "moment,firm_name,settl_pair,name,acct_num,free,opcode,status,i_code,active_type", "id", "", ""},
        {27, "AssetIO", "moment,firm_name,settl_pair,name,acct_num,free,opcode,status,i_code,active_type", "id", "", ""},
        {28, "Bond", "issueID, delivery_date, nkd_1", "id", "", ""},
        {29, "LegalLimit", "firm_name,free,freeCC,totalCC", "id", "", ""},
        {30, "Trade", "issue_name,status,lstg,affirm_moment,type", "id", "", ""},
        {32, "Issue", nullptr, nullptr, "", ""},
        {33, "Issue", nullptr, nullptr, "", ""},
    };
    const auto opens = tap->recorder.Opens();
    ASSERT_EQ(opens.size(), want.size());
    std::map<std::uint32_t, int> numberOf;
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].number);
        const OpenRequest& r = opens[i];
        numberOf[r.id] = want[i].number;
        EXPECT_EQ(r.address, ".ds");
        EXPECT_EQ(r.kind, DSDataSource::Dynamic);
        EXPECT_EQ(r.flags, 0u);
        EXPECT_EQ(r.table, want[i].table);
        if (want[i].fields) {
            EXPECT_EQ(r.fields, want[i].fields);
        }
        if (want[i].keys) {
            EXPECT_EQ(r.keys, want[i].keys);
        }
        EXPECT_EQ(r.lower, want[i].low);
        EXPECT_EQ(r.upper, want[i].high);
    }
    // The server took every one of them.
    ASSERT_TRUE(WaitSubscriptions(want.size()));
    ASSERT_NE(theCallsCache, nullptr);
    EXPECT_EQ(theSaveOrderCache->GetState(), DSDataSource::Closed); // until a window shows it

    // The seed rows reach the caches, and the default price precision reads the digits list.
    ASSERT_NE(theBondCache, nullptr);
    // Rows arrive in batches; wait for the whole seed, not just the first batch.
    const std::size_t bonds = Data().RowCount("Bond");
    EXPECT_TRUE(vornatest::WaitUntil([&] { return static_cast<std::size_t>(theBondCache->GetRowCount()) == bonds; }));
    EXPECT_EQ(static_cast<std::size_t>(theBondCache->GetRowCount()), bonds);

    // Exit: every subscription closes while the connection is still open.
    GlobalCaches::Destroy();
    ASSERT_TRUE(WaitSubscriptions(0));
    std::vector<int> closed;
    for (std::uint32_t id : tap->recorder.Closes()) closed.push_back(numberOf[id]);
    EXPECT_EQ(closed, (std::vector<int>{1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 20, 19, 18, 21, 22, 23, 26,
                                        27, 24, 28, 29, 30, 4, 32, 33}));
    EXPECT_EQ(theAssetIONotifyCache, nullptr);
}

TEST_F(GlobalSim, CurrencyWaitIsShortWhenTheListCameAndRunsOutWhenItDidNot)
{
    // The seed has currencies: the wait ends with the first synchronisation, far below its limit.
    auto start = std::chrono::steady_clock::now();
    GlobalCaches::Create(Options(20000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15000));
    EXPECT_GT(theCurrencyCache->GetRowCount(), 0);
    GlobalCaches::Destroy();
    ASSERT_TRUE(WaitSubscriptions(0));

    // Without the connection no subscription is answered: the wait runs its full (injected) time
    // and start-up goes on.
    session.Close();
    GlobalCacheOptions quick = Options(300);
    quick.baseCurrencyWaitMs = quick.statIndicesWaitMs = quick.registryWaitMs = quick.settlPairWaitMs = 1;
    start = std::chrono::steady_clock::now();
    GlobalCaches::Create(quick);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_NE(theNonAuctionNonRepoIssueCache, nullptr); // the last object was made
}

} // namespace
