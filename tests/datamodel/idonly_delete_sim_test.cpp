// Deletes that carry the row id alone, as the simulated Data Server sends them when told to: every
// form of table cache drops the row it holds, its filters deciding on the values it holds, and no
// field of the short record is read (no "ERROR! DSOnline" line).
#include "AssetCaches.h"
#include "AssetIOCache.h"
#include "AuctionQuote.h"
#include "CommConnection.h"
#include "FirmCache.h"
#include "IssueCache.h"
#include "Log.h"
#include "MemoryFilterStore.h"
#include "MyQuoteItem.h"
#include "OwnQuoteItem.h"
#include "PairsTestSupport.h"
#include "RegistryCaches.h"
#include "SettlPairCaches.h"
#include "WindowMessages.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace pairstest;

namespace {

// The program's log while alive.
class LogLines {
public:
    LogLines()
    {
        SetLogSink([this](std::u16string_view line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.emplace_back(line.begin(), line.end());
        });
    }
    ~LogLines() { SetLogSink({}); }
    std::vector<std::u16string> Containing(std::u16string_view part)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::u16string> out;
        for (const auto& l : lines_)
            if (l.find(part) != std::u16string::npos) out.push_back(l);
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<std::u16string> lines_;
};

class IdOnlyDeletes : public vornatest::SimDsFixture {
public:
    IdOnlyDeletes() : SimDsFixture(Options()) {}

    void SetUp() override
    {
        SimDsFixture::SetUp();
        if (HasFatalFailure()) return;
        CommConnection::SetNames(QStringLiteral("BRKA"), QStringLiteral("TRADER1"));
    }
    void TearDown() override
    {
        CommConnection::SetNames(QString(), QString());
        SimDsFixture::TearDown();
    }

    // From here on the server's deletes carry the subscription and row ids alone.
    void ShortDeletes() { router->Find<vorna::sim::DataServerService>(".ds")->SetIdOnlyDeletes(true); }

    // Waits until the cache holds (or no longer holds) the row.
    template <class Cache>
    bool WaitHeld(Cache& cache, std::uint32_t id, bool held = true)
    {
        return WaitFor([&] { return (cache.IndexOfId(id) >= 0) == held; });
    }

    // Not a field of a short delete was read.
    void ExpectNoReadErrors()
    {
        std::string errors;
        for (const std::u16string& line : log.Containing(u"DSOnline")) errors += QString::fromStdU16String(line).toStdString();
        EXPECT_EQ(errors, "");
    }

    LogLines log;

private:
    static vornatest::SimDsOptions Options()
    {
        vornatest::SimDsOptions o;
        o.dirPrefix = "idonly";
        o.user.name = "DEL@ROOT";
        o.scheme = vornatest::SimDsOptions::Scheme::Installed; // rows are checked against the scheme
        return o;
    }
};

// The two asset-operation lists filter deletes by the asset name and by the firm: a short delete
// still removes each row from the list that holds it.
TEST_F(IdOnlyDeletes, AssetOperationsLeaveBothListsThatHoldThem)
{
    AssetIOCache operations(true, manager);
    AssetIONotifyCache notify(true, manager);
    const auto both = Data().AddRow("AssetIO", {{"firm_name", "ROOT"}, {"name", "GAZP"}, {"acct_num", "A1"}});
    const auto noFirm = Data().AddRow("AssetIO", {{"name", "SBER"}, {"acct_num", "A2"}});
    const auto noName = Data().AddRow("AssetIO", {{"firm_name", "ROOT"}, {"acct_num", "A3"}});
    ASSERT_TRUE(WaitHeld(operations, both) && WaitHeld(operations, noFirm) && WaitHeld(notify, both) &&
                WaitHeld(notify, noName));
    {
        DSLockGuard lock(manager);
        EXPECT_EQ(operations.IndexOfId(noName), -1);
        EXPECT_EQ(notify.IndexOfId(noFirm), -1);
    }
    const std::int32_t operationsBefore = operations.GetRowCount();
    const std::int32_t notifyBefore = notify.GetRowCount();

    ShortDeletes();
    for (const auto id : {both, noFirm, noName}) ASSERT_TRUE(Data().DeleteRow("AssetIO", id));
    EXPECT_TRUE(WaitHeld(operations, both, false) && WaitHeld(operations, noFirm, false));
    EXPECT_TRUE(WaitHeld(notify, both, false) && WaitHeld(notify, noName, false));
    DSLockGuard lock(manager);
    EXPECT_EQ(operations.GetRowCount(), operationsBefore - 2);
    EXPECT_EQ(notify.GetRowCount(), notifyBefore - 2);
    ExpectNoReadErrors();
}

// The reserve-asset option list keeps only the "reserve_asset" item of its section.
TEST_F(IdOnlyDeletes, ReserveAssetOptionLeavesTheOptionList)
{
    AssetRegistryCache options(manager);
    options.OpenDynamic();
    const auto reserve = Data().AddRow("Registry", {{"section", "bl_option"}, {"item_name", "reserve_asset"}, {"item_value", "N"}});
    const auto other = Data().AddRow("Registry", {{"section", "bl_option"}, {"item_name", "other_option"}, {"item_value", "1"}});
    ASSERT_TRUE(WaitHeld(options, reserve));
    ShortDeletes();
    ASSERT_TRUE(Data().DeleteRow("Registry", other)); // never held: nothing changes
    ASSERT_TRUE(Data().DeleteRow("Registry", reserve));
    EXPECT_TRUE(WaitHeld(options, reserve, false));
    ExpectNoReadErrors();
}

// The order dialogs' lists keep one side of the login firm's orders (and the auction list its
// bids) and tell their window of each row that goes.
TEST_F(IdOnlyDeletes, OwnOrderListsDropTheOrderAndTellTheirWindow)
{
    ScopedTarget windows;
    QuoteListCache bids(manager);
    bids.SetOwner(7);
    bids.SetFilter(QStringLiteral("GAZP"), QStringLiteral("B"), false);
    AuctionBuyQuoteCache auction(manager);
    auction.Attach(8);
    auction.SetIssue(QStringLiteral("AUC1"));
    const auto bid = Data().AddRow("Quote", {{"type", "B"}, {"issue_name", "GAZP"}, {"firm_name", "BRKA"}, {"price", "1.5"}, {"qty", "1"}});
    const auto buy = Data().AddRow("Quote", {{"type", "B"}, {"issue_name", "AUC1"}, {"firm_name", "BRKA"}, {"price", "2"}, {"qty", "1"}});
    ASSERT_TRUE(WaitHeld(bids, bid) && WaitHeld(auction, buy));

    ShortDeletes();
    ASSERT_TRUE(Data().DeleteRow("Quote", bid));
    ASSERT_TRUE(Data().DeleteRow("Quote", buy));
    EXPECT_TRUE(WaitHeld(bids, bid, false));
    EXPECT_TRUE(WaitHeld(auction, buy, false));
    auto lastTo = [&](WindowId window) {
        std::intptr_t last = -1;
        for (const auto& p : windows.target.Posts())
            if (p.window == window && p.message == UM_ROWCHANGED) last = p.lparam;
        return last;
    };
    EXPECT_EQ(lastTo(7), 2); // a row deleted
    EXPECT_EQ(lastTo(8), 2);
    ExpectNoReadErrors();
}

// The order page's pair list keeps the pairs of the customers filter.
TEST_F(IdOnlyDeletes, PairOfTheCustomersFilterLeavesTheOrderPairList)
{
    MemoryFilterStore store;
    store.lists[QStringLiteral("DEP")] = {QStringLiteral("ZDP1")};
    SetCustomersFilterStore(&store);
    {
        SettlPairOrderCache pairs(false, manager);
        pairs.SetFilters(QStringLiteral("DEP"), QStringLiteral("RUB"), true);
        const auto pair = Data().AddRow(
            "SettlPair", {{"firm_name", "ZED"}, {"settl_pair", "ZDP1"}, {"depo_accounts", "DEP"}, {"curr_code", "RUB"}});
        ASSERT_TRUE(WaitHeld(pairs, pair));
        ShortDeletes();
        ASSERT_TRUE(Data().DeleteRow("SettlPair", pair));
        EXPECT_TRUE(WaitHeld(pairs, pair, false));
    }
    SetCustomersFilterStore(nullptr);
    ExpectNoReadErrors();
}

// A firm's bid and ask share one line of its own-quotes list, under the id of the first (a signed
// instrument gives each quote a line under a header): each short delete takes its own side away,
// and the last takes the line and any header with it.
TEST_F(IdOnlyDeletes, OwnQuoteLinesLoseTheSideOfTheDeletedQuote)
{
    FilteredIssueCache issues(false, true, manager);
    theIssueCache = &issues;
    ASSERT_TRUE(WaitFor([&] { return issues.IsReady(); }));
    struct Case {
        const char* issue;
        bool signedLines; // GAZP is traded signed: one line per quote
    } cases[] = {{"SBER", false}, {"GAZP", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.issue);
        OwnQuotesCacheBase lines(false, manager);
        lines.SetFirm(QStringLiteral("ZED"));
        auto quote = [&](const char* side, const char* price) {
            return Data().AddRow("Quote", {{"type", side}, {"issue_name", c.issue}, {"firm_name", "ZED"}, {"settl_pair", "ZEDR"},
                                           {"price", price}, {"qty", "1"}, {"catalyst", "1"}});
        };
        const auto bid = quote("B", "100");
        ASSERT_TRUE(WaitFor([&] { return lines.GetRowCount() > 0; })); // the bid's line first
        const auto ask = quote("A", "200");
        // "bid id/ask id" of each quote line.
        auto sides = [&] {
            DSLockGuard lock(manager);
            std::vector<std::string> out;
            for (std::int32_t i = 0; i < lines.GetRowCount(); ++i)
                if (!lines.RowAt(i).IsHeader())
                    out.push_back(std::to_string(lines.RowAt(i).bidId) + "/" + std::to_string(lines.RowAt(i).askId));
            return out;
        };
        auto text = [](std::uint32_t b, std::uint32_t a) { return std::to_string(b) + "/" + std::to_string(a); };
        const std::vector<std::string> both =
            c.signedLines ? std::vector<std::string>{text(bid, 0), text(0, ask)} : std::vector<std::string>{text(bid, ask)};
        ASSERT_TRUE(vornatest::WaitUntil([&] { return sides() == both; }, 30000)) << testing::PrintToString(sides());

        ShortDeletes();
        ASSERT_TRUE(Data().DeleteRow("Quote", ask));
        EXPECT_TRUE(vornatest::WaitUntil([&] { return sides() == std::vector<std::string>{text(bid, 0)}; }, 30000))
            << testing::PrintToString(sides());
        ASSERT_TRUE(Data().DeleteRow("Quote", bid));
        EXPECT_TRUE(WaitFor([&] { return lines.GetRowCount() == 0; })) << testing::PrintToString(sides());
        router->Find<vorna::sim::DataServerService>(".ds")->SetIdOnlyDeletes(false);
    }
    theIssueCache = nullptr;
    ExpectNoReadErrors();
}

// The pointer form finds its rows by id anyway; the filtered form's view loses the row too.
TEST_F(IdOnlyDeletes, PointerAndFilteredFormsDropTheRowEverywhere)
{
    SettlPairListCache pairs(manager, 0);
    FilteredFirmCache firms(true, manager);
    FilteredFirmCache view(false, manager);
    firms.AttachView(&view);
    const auto pair = Data().AddRow("SettlPair", {{"firm_name", "ZED"}, {"settl_pair", "ZDP2"}, {"curr_code", "RUB"}});
    const auto firm = Data().AddRow("Firm", {{"name", "ZDEL"}});
    ASSERT_TRUE(WaitHeld(pairs, pair) && WaitHeld(firms, firm) && WaitHeld(view, firm));

    ShortDeletes();
    ASSERT_TRUE(Data().DeleteRow("SettlPair", pair));
    ASSERT_TRUE(Data().DeleteRow("Firm", firm));
    EXPECT_TRUE(WaitHeld(pairs, pair, false));
    EXPECT_TRUE(WaitHeld(firms, firm, false) && WaitHeld(view, firm, false));
    firms.DetachView();
    ExpectNoReadErrors();
}

// A cache whose rows are not its table's rows (one list name for the rows of a list section)
// still finds its own by the id of the deleted row: the name goes with the last row of its list.
TEST_F(IdOnlyDeletes, ListNameGoesWithTheLastRowOfItsList)
{
    ListSectionCache lists(manager);
    auto has = [&](const char* name) {
        for (std::int32_t i = 0; i < lists.GetRowCount(); ++i)
            if (lists.RowAt(i).item_name == QLatin1String(name)) return true;
        return false;
    };
    const auto first = Data().AddRow("Registry", {{"section", "list-ZDEL"}, {"item_name", "GAZP"}});
    const auto second = Data().AddRow("Registry", {{"section", "list-ZDEL"}, {"item_name", "SBER"}});
    ASSERT_TRUE(WaitFor([&] { return has("ZDEL"); }));
    ShortDeletes();
    ASSERT_TRUE(Data().DeleteRow("Registry", first));
    Data().AddRow("Registry", {{"section", "list-ZMARK"}, {"item_name", "X"}}); // arrives after that delete
    ASSERT_TRUE(WaitFor([&] { return has("ZMARK"); }));
    {
        DSLockGuard lock(manager);
        EXPECT_TRUE(has("ZDEL")); // one row of the list is left
    }
    ASSERT_TRUE(Data().DeleteRow("Registry", second));
    EXPECT_TRUE(WaitFor([&] { return !has("ZDEL"); }));
    ExpectNoReadErrors();
}

} // namespace
