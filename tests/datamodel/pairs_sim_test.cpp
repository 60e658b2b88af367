// Settlement-pair, asset and legal-limit caches against the simulated Data Server on loopback.
#include "CommConnection.h"
#include "GlobalCaches.h"
#include "PairsTestSupport.h"
#include "WindowMessages.h"

#include <gtest/gtest.h>

#include <set>

using namespace pairstest;

namespace {

// Server rows are edited through Data(), WaitFor polls until the cache under test has caught up,
// and its rows are then read under a DSLockGuard on manager. Some tests use local caches; others
// fill a global slot with GlobalCaches::CreateOne and release it with DestroyOne. Notices to
// windows are collected by a ScopedTarget, whose posts are compared in order. The login names in
// CommConnection and the empty-customer-combo flag are shared by the whole process, so they have
// to be put back before another test runs.
class PairsSim : public SimFixture {
public:
    void TearDown() override
    {
        // The flag is reset here and not at the end of the test that sets it, because a failed
        // ASSERT_ leaves the test body early and the flag would leak into later tests.
        SetEmptyCustomerCombo(false);
        SimFixture::TearDown();
    }
};

TEST_F(PairsSim, TheGlobalPairCacheFindsAPairByFirmAndPair)
{
    // The number selects which global cache is made: 14 fills theSettlPairCache, and further down
    // 15 fills theAssetCache and 29 theLegalLimitCache.
    ASSERT_TRUE(GlobalCaches::CreateOne(14, manager));
    ASSERT_NE(theSettlPairCache, nullptr);
    // Its constructor waited for the first synchronisation.
    EXPECT_EQ(theSettlPairCache->WaitSynchronized(0), 1);
    {
        DSLockGuard lock(manager);
        EXPECT_EQ(static_cast<std::size_t>(theSettlPairCache->GetRowCount()), Data().RowCount("SettlPair"));
    }
    // The pair code comes first and the firm second. The row serves as both key and result: a hit
    // fills in its remaining fields.
    SettlPairRow row(QStringLiteral("BRKR"), QStringLiteral("BRKB"));
    ASSERT_EQ(theSettlPairCache->FindByKey(row), 1);
    EXPECT_STREQ(row.depo_num, "DA00000003");
    EXPECT_STREQ(row.bank_num, "BA00000003");
    EXPECT_STREQ(row.curr_code, "RUB");

    // A pair added on the server is found once it arrives.
    Data().AddRow("SettlPair", {{"firm_name", "ZED"}, {"settl_pair", "ZEDU"}, {"depo_code", "DEP"},
                                {"depo_num", "DZ1"}, {"curr_code", "USD"}, {"depo_accounts", "DEP"}});
    // AddRow changes the server's table only; the cache learns of it asynchronously, so the
    // look-up has to wait until both counts agree.
    ASSERT_TRUE(WaitFor([&] { return theSettlPairCache->GetRowCount() == static_cast<std::int32_t>(Data().RowCount("SettlPair")); }));
    SettlPairRow added(QStringLiteral("ZEDU"), QStringLiteral("ZED"));
    ASSERT_EQ(theSettlPairCache->FindByKey(added), 1);
    EXPECT_STREQ(added.depo_num, "DZ1");
    // The pair code exists but under firm ZED, so a hit here would mean that the firm part of the
    // key is ignored.
    SettlPairRow wrongFirm(QStringLiteral("ZEDU"), QStringLiteral("BRKA"));
    EXPECT_EQ(theSettlPairCache->FindByKey(wrongFirm), 0);
    EXPECT_TRUE(GlobalCaches::DestroyOne(14));
    EXPECT_EQ(theSettlPairCache, nullptr);
}

TEST_F(PairsSim, CurrencyFilteredPairsComeFromTheirKeyRangeOnly)
{
    // This row has the wanted currency but another depository, so a cache that filtered by
    // currency alone would show it and fail the comparison below.
    Data().AddRow("SettlPair", {{"firm_name", "ZED"}, {"settl_pair", "ZEDE"}, {"depo_accounts", "NKC"}, {"curr_code", "USD"}});
    SettlPairCurrencyFilterCache cache(false, manager);
    cache.SetFilters(QStringLiteral("DEPOSITORY"), QStringLiteral("USD"), true); // "DEP", "USD"
    ASSERT_TRUE(WaitFor([&] { return cache.IsReady(); }));
    // The expected ids are worked out from the server's own table: the USD rows, narrowed to those
    // whose depo_accounts is DEP.
    std::set<std::uint32_t> want;
    for (std::uint32_t id : Data().FindRows("SettlPair", "curr_code", "USD"))
        if (Data().GetValue("SettlPair", id, "depo_accounts") == "DEP") want.insert(id);
    // Without this check two empty sets would compare equal and the test would prove nothing.
    ASSERT_FALSE(want.empty());
    DSLockGuard lock(manager);
    std::set<std::uint32_t> got;
    for (std::int32_t i = 0; i < cache.GetRowCount(); ++i) {
        got.insert(cache.RowAt(i).id);
        EXPECT_EQ(cache.RowAt(i).curr_code, QStringLiteral("USD"));
    }
    EXPECT_EQ(got, want);
    // The two key parts are joined by the byte 1, and the long depository name passed to
    // SetFilters has become DEP.
    EXPECT_EQ(cache.GetLowerBound(), "DEP\x01USD");
}

TEST_F(PairsSim, DepositoryPairListHonoursEmptyCustomerCombo)
{
    // The one row that the list must leave out, hence the server's row count less one below.
    const auto noDepo = Data().AddRow("SettlPair", {{"firm_name", "ZED"}, {"settl_pair", "ZEDN"}, {"depo_accounts", "NON"}});
    {
        FilteredSettlPairDepoCache cache(false, manager);
        ASSERT_TRUE(WaitFor([&] { return cache.IsReady(); }));
        DSLockGuard lock(manager);
        EXPECT_EQ(static_cast<std::size_t>(cache.GetRowCount()), Data().RowCount("SettlPair") - 1);
        EXPECT_EQ(cache.IndexOfId(noDepo), -1);
    }
    // The flag is set before the second cache is built, so that its load already runs under the
    // new setting.
    SetEmptyCustomerCombo(true);
    FilteredSettlPairDepoCache empty(false, manager);
    ASSERT_TRUE(WaitFor([&] { return empty.IsReady(); }));
    // Both an update of an existing row and a new DEP row are sent, since either could bring a row
    // into a list that must stay empty.
    Data().UpdateRow("SettlPair", 1, {{"settl_pair", "BRKX"}});
    Data().AddRow("SettlPair", {{"firm_name", "ZED"}, {"settl_pair", "ZEDD"}, {"depo_accounts", "DEP"}});
    // Nothing is expected to happen, so there is no condition to wait for; the pause gives the two
    // changes time to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    DSLockGuard lock(manager);
    EXPECT_EQ(empty.GetRowCount(), 0);
}

TEST_F(PairsSim, AssetWatchPostsWhenTheServerChangesItsRow)
{
    // Declared before the cache, so it catches the posts from the load onwards and is destroyed
    // after the cache.
    ScopedTarget scope;
    AssetCache cache(manager);
    // The first argument is the id of the watched row, the second the window that receives the
    // notices.
    cache.SetFilter(3, 501);
    ASSERT_TRUE(WaitFor([&] { return cache.IsReady() && cache.GetRowCount() == 1; }));
    // The load itself already posts one notice with value 0; the update then adds 1 and the delete
    // adds 2.
    EXPECT_EQ(scope.target.Kinds(UM_ROWCHANGED), std::vector<std::intptr_t>{0});
    Data().UpdateRow("Asset", 4, {{"free", "1.00"}}); // another row: no notice
    // Sent after the change to row 4, so a notice wrongly posted for that row would show up as an
    // extra value in the final list.
    Data().UpdateRow("Asset", 3, {{"free", "1234.00"}});
    ASSERT_TRUE(WaitFor([&] { return scope.target.Kinds(UM_ROWCHANGED).size() == 2; }));
    {
        DSLockGuard lock(manager);
        cache.SelectRow(0);
        QString text;
        cache.GetCellText(7, text, nullptr);
        EXPECT_EQ(text, QStringLiteral("1234")); // an instrument: no decimals
    }
    Data().DeleteRow("Asset", 3);
    ASSERT_TRUE(WaitFor([&] { return scope.target.Kinds(UM_ROWCHANGED).size() == 3; }));
    EXPECT_EQ(scope.target.Kinds(UM_ROWCHANGED), (std::vector<std::intptr_t>{0, 1, 2}));
    for (const auto& p : scope.target.Posts()) {
        EXPECT_EQ(p.window, 501u);
        // The notice carries the address of the posting cache in wparam, which lets a window with
        // several caches tell them apart.
        EXPECT_EQ(p.wparam, reinterpret_cast<std::uintptr_t>(&cache));
    }
}

TEST_F(PairsSim, LegalLimitWatchPostsWhenTheServerChangesItsRow)
{
    ScopedTarget scope;
    ASSERT_TRUE(GlobalCaches::CreateOne(29, manager));
    ASSERT_TRUE(WaitFor([&] { return theLegalLimitCache->IsReady(); }));
    LegalLimitRow key(QStringLiteral("BRKA"));
    // The look-up fills key from the global cache; its id then selects the row for the watch and
    // for the server update.
    ASSERT_EQ(theLegalLimitCache->FindByKey(key), 1);
    EXPECT_EQ(key.GetColumnText(1), QStringLiteral("3000000.00"));

    LegalLimitCache watch(false, manager);
    watch.SetFilter(key.id, 601);
    ASSERT_TRUE(WaitFor([&] { return watch.IsReady() && watch.GetRowCount() == 1; }));
    Data().UpdateRow("LegalLimit", key.id, {{"free", "10.50"}});
    ASSERT_TRUE(WaitFor([&] { return scope.target.Kinds(UM_ROWCHANGED).size() == 2; }));
    EXPECT_EQ(scope.target.Kinds(UM_ROWCHANGED), (std::vector<std::intptr_t>{0, 1}));
    {
        DSLockGuard lock(manager);
        EXPECT_EQ(watch.RowAt(0).GetColumnText(1), QStringLiteral("10.50"));
    }
    // The global cache follows the same change.
    ASSERT_TRUE(WaitFor([&] {
        // A new key row is made on every try, so the text compared comes from this look-up and not
        // from an earlier one.
        LegalLimitRow again(QStringLiteral("BRKA"));
        return theLegalLimitCache->FindByKey(again) && again.GetColumnText(1) == QStringLiteral("10.50");
    }));
    GlobalCaches::DestroyOne(29);
}

TEST_F(PairsSim, AssetByPairListHasOneRowPerAssetAndPairThroughUpdatesAndDeletes)
{
    // One depository account that serves three pairs, and a bank account of one of them.
    for (const char* pair : {"ZQ1", "ZQ2", "ZQ3"})
        Data().AddRow("SettlPair", {{"firm_name", "ZQF"}, {"settl_pair", pair}, {"depo_code", "DEP"},
                                    {"depo_num", "DZQ"}, {"bank_code", "NKC"},
                                    {"bank_num", std::string("B") + pair}, {"curr_code", "RUB"}});
    AssetPairListCache list(manager);
    // The list joins assets to pairs, so the pairs must be loaded as well before the row count can
    // serve as a baseline.
    ASSERT_TRUE(WaitFor([&] { return list.Pairs().BothLoaded() && list.IsReady(); }));
    // The simulated data already yields rows, so later counts are relative to this one. The lambda
    // keeps the lock just for the read.
    const std::int32_t before = [&] {
        DSLockGuard lock(manager);
        return list.GetRowCount();
    }();
    // Gives "pair=free" for every list row of one asset, in list order, so one asset that serves
    // three pairs gives three texts.
    auto rowsOf = [&](std::uint32_t id) {
        std::vector<std::string> out;
        for (std::int32_t i = 0; i < list.GetRowCount(); ++i)
            if (list.RowAt(i).id == id) out.push_back(list.RowAt(i).texts[0].toStdString() + "=" + list.RowAt(i).GetColumnText(7).toStdString());
        return out;
    };
    const auto shares = Data().AddRow("Asset", {{"code", "DEP"}, {"acct_num", "DZQ"}, {"name", "GAZP"},
                                                {"firm_name", "ZQF"}, {"active_type", "I"}, {"free", "5"}});
    const auto money = Data().AddRow("Asset", {{"code", "NKC"}, {"acct_num", "BZQ2"}, {"name", "RUB"},
                                               {"firm_name", "ZQF"}, {"active_type", "M"}, {"free", "7"}});
    // The shares sit on DZQ, the depository account of all three pairs, and give three rows; the
    // money on BZQ2 belongs to ZQ2 alone and gives one: 3 + 1 = 4.
    ASSERT_TRUE(WaitFor([&] { return list.GetRowCount() == before + 4; }));
    {
        DSLockGuard lock(manager);
        EXPECT_EQ(rowsOf(shares), (std::vector<std::string>{"ZQ1=5", "ZQ2=5", "ZQ3=5"}));
        // The money row shows two decimals where the shares show none: active_type decides the
        // form of the amount.
        EXPECT_EQ(rowsOf(money), (std::vector<std::string>{"ZQ2=7.00"}));
    }
    Data().UpdateRow("Asset", shares, {{"free", "6"}});
    ASSERT_TRUE(WaitFor([&] { return rowsOf(shares) == std::vector<std::string>{"ZQ1=6", "ZQ2=6", "ZQ3=6"}; }));
    Data().DeleteRow("Asset", shares);
    // Deleting one asset has to take out all three of its rows and leave the money row.
    ASSERT_TRUE(WaitFor([&] { return list.GetRowCount() == before + 1; }));
    DSLockGuard lock(manager);
    EXPECT_TRUE(rowsOf(shares).empty());
    EXPECT_EQ(rowsOf(money).size(), 1u);
}

TEST_F(PairsSim, AssetsOfAPairsDepositoryAccountAndTheComboNotices)
{
    ScopedTarget scope;
    ASSERT_TRUE(GlobalCaches::CreateOne(14, manager));
    // The call below takes only a pair code, so the firm comes from the login name, which must be
    // set first.
    CommConnection::SetNames(QStringLiteral("BRKB"), QStringLiteral("U1"));
    AssetByAccountCache cache(true, manager);
    cache.SetSettlPairAndNotify(700, QStringLiteral("SBER"), QStringLiteral("BRKR")); // BRKB's pair of that code
    // Cleared before the first ASSERT_ that could leave the test, so the login name does not reach
    // other tests.
    CommConnection::SetNames(QString(), QString());
    EXPECT_EQ(cache.GetAccountNumberFilter(), QStringLiteral("DA00000003"));
    // The literal is split because a hex escape takes in every hex digit that follows, and the D
    // and A of the account number are hex digits.
    EXPECT_EQ(cache.GetLowerBound(), "DEP\x01" "DA00000003");
    ASSERT_TRUE(WaitFor([&] { return cache.IsReady(); }));
    {
        DSLockGuard lock(manager);
        ASSERT_EQ(cache.GetRowCount(), 1); // only the asset of that name
        EXPECT_EQ(cache.RowAt(0).id, 12u);
    }
    ASSERT_TRUE(WaitFor([&] { return !scope.target.Kinds(UM_NOTIFY).empty(); }));
    Data().UpdateRow("Asset", 12, {{"free", "1.00"}});
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& p : scope.target.Posts())
            if (p.message == UM_NOTIFY && p.wparam == 21 && p.window == 700) return true;
        return false;
    }));
    // With a pair that cannot be found the call still returns true, but the cache ends closed and
    // empty instead of keeping the rows of the previous pair.
    EXPECT_TRUE(cache.SetSettlPair(QStringLiteral("SBER"), QStringLiteral("NOPE")));
    EXPECT_EQ(cache.GetState(), DSDataSource::Closed);
    DSLockGuard lock(manager);
    EXPECT_EQ(cache.GetRowCount(), 0);
    cache.RemoveListener(ContextOfWindow(700));
    GlobalCaches::DestroyOne(14);
}

TEST_F(PairsSim, LoginFirmAssetsSubscribeByFirm)
{
    // The firm must be set before the cache is created, because its key range is taken from the
    // login name; clearing the name afterwards leaves the range as it is.
    CommConnection::SetNames(QStringLiteral("BRKB"), QStringLiteral("U1"));
    ASSERT_TRUE(GlobalCaches::CreateOne(15, manager));
    CommConnection::SetNames(QString(), QString());
    ASSERT_NE(theAssetCache, nullptr);
    EXPECT_EQ(theAssetCache->GetKeys(), "firm_name");
    EXPECT_EQ(theAssetCache->GetLowerBound(), "BRKB");
    ASSERT_TRUE(WaitFor([&] { return theAssetCache->IsReady(); }));
    {
        DSLockGuard lock(manager);
        // The equal count shows that no row of the firm is missing, and the loop that no row of
        // another firm slipped in.
        ASSERT_EQ(static_cast<std::size_t>(theAssetCache->GetRowCount()), Data().FindRows("Asset", "firm_name", "BRKB").size());
        for (std::int32_t i = 0; i < theAssetCache->GetRowCount(); ++i)
            EXPECT_STREQ(theAssetCache->RowAt(i).firm_name, "BRKB");
    }
    GlobalCaches::DestroyOne(15);
}

} // namespace
