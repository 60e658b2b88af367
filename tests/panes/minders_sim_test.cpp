// The minders and the third pane against the simulated Data Server on loopback, as a user meets
// them: instruments dropped on the Market Minder show their live best prices and stay in the
// profile; the Firm Minder's tabs follow their firms' quotes and take a dropped firm; the trade
// lists of the third pane keep their times in the profile.
#include "PanesTestSupport.h"

#include "CFEDataObject.h"
#include "ClipboardTarget.h"
#include "ColumnSets.h"
#include "FirmMinderWnd.h"
#include "GlobalCaches.h"
#include "MainPanes.h"
#include "MarketMinder.h"
#include "MarketMinderWnd.h"
#include "MarketView.h"
#include "MarketViewWnd.h"
#include "PairsTestSupport.h"
#include "ResourceIds.h"
#include "SimDsFixture.h"
#include "TradeCaches.h"

#include <QApplication>
#include <QFocusEvent>
#include <QTabBar>

#include <set>

namespace {

// Base fixture for the tests against the simulator. It makes the instrument cache and gives the
// panes their Data Server manager. Its helpers take the Data-Server lock, so a test can read a
// cache that is filled while it runs.
class MindersSim : public vornatest::SimDsFixture {
public:
    MindersSim() : SimDsFixture(Options()) {}

    void SetUp() override
    {
        vornatest::SimDsFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so the failure has to
        // be asked for here before its manager is used.
        if (HasFatalFailure()) return;
        vorna::detail::ResetSharedColumnSetSaveFlag();
        SetMindersManager(&manager);
        SetMainPanesManager(&manager);
        ASSERT_TRUE(GlobalCaches::CreateOne(9, manager));
        ASSERT_NE(theIssueCache, nullptr);
        // Tests drop instruments and tick the minders straight away. Without this wait they could
        // meet an issue cache that is still empty.
        ASSERT_TRUE(WaitFor([] { return theIssueCache->IsReady() && theIssueCache->GetRowCount() > 0; }));
    }
    // GoogleTest calls this even when SetUp failed, so cache 9 may never have been made. The order
    // undoes SetUp: the cache goes while the manager is still set, then the panes let go of the
    // manager, and the base fixture comes last.
    void TearDown() override
    {
        GlobalCaches::DestroyOne(9);
        SetMindersManager(nullptr);
        SetMainPanesManager(nullptr);
        vornatest::SimDsFixture::TearDown();
    }

    // Waits with the user-interface events running; pred runs under the Data-Server lock.
    bool WaitUi(const std::function<bool()>& pred, int ms = 5000)
    {
        // Events are processed before the lock is taken, so their handlers do not run under it.
        // The lock is released between two tries, which lets new data in while the test waits.
        return vornatest::WaitUntil([&] {
            QApplication::processEvents();
            DSLockGuard lock(manager);
            return pred();
        }, ms);
    }

    // Gives the distinct firm names as copies, so the result can be compared after the lock is
    // released.
    std::set<QString> Firms(OwnQuotesCache& cache)
    {
        DSLockGuard lock(manager);
        std::set<QString> out;
        // Header lines of instruments with several quotes carry no firm.
        for (std::int32_t i = 0; i < cache.GetRowCount(); ++i)
            if (!cache.RowAt(i).firm_name.isEmpty()) out.insert(cache.RowAt(i).firm_name);
        return out;
    }
    // Unlike Firms, this takes every row, header lines included. Tests also call it inside a
    // WaitUi predicate, where the same thread already holds the lock, so the lock has to allow
    // being taken twice by one thread.
    std::set<QString> Issues(OwnQuotesCache& cache)
    {
        DSLockGuard lock(manager);
        std::set<QString> out;
        for (std::int32_t i = 0; i < cache.GetRowCount(); ++i) out.insert(cache.RowAt(i).issue_name);
        return out;
    }

private:
    // Static because it runs in the constructor's initialiser list, before the base class exists.
    static vornatest::SimDsOptions Options()
    {
        vornatest::SimDsOptions o;
        o.dirPrefix = "panes";
        o.user.name = "PANES@ROOT";
        o.scheme = vornatest::SimDsOptions::Scheme::Installed;
        return o;
    }
};

// What a drag of one row of a table carries.
DataTransferObject Dragged(const char* table, const char* tag, std::vector<std::pair<const char*, QString>> cells)
{
    // All columns are added before the single row, and each cell is then found by its column name,
    // so the order of the cells does not matter. An empty value is still written, which gives a
    // column that is present but empty.
    CFEDataObject data;
    data.tableName = QString::fromLatin1(table);
    data.classTag = QString::fromLatin1(tag);
    for (const auto& cell : cells) data.AddColumn(QString::fromLatin1(cell.first), CFEDataObject::TypeText8);
    data.AddRows(1);
    for (const auto& cell : cells)
        data.SetString(data.FindColumn(QString::fromLatin1(cell.first)), 0, cell.second.toLatin1().constData());
    DataTransferObject out;
    out.content.universal = data.WriteToGlobal();
    return out;
}

// Drops on the minder at a point of the page's list, given as a row of the list.
int DropOnRow(CMarketMinder& minder, const DataTransferObject& source, int row)
{
    // The point is the middle of the row, counted from the list's own top: row 1 with rows of 16
    // pixels gives y = 24. It is then mapped to the minder, whose coordinates both calls take. A
    // refusal by CanAcceptData gives 0 without trying the drop, otherwise the answer is that of
    // AcceptData.
    CMarketMinderWnd* page = minder.CurrentPage();
    CFEListWnd* list = page->List();
    const QPoint inList(10, row * list->GetRowHeight() + list->GetRowHeight() / 2);
    const QPoint at = list->mapTo(&minder, inList);
    if (!minder.CanAcceptData(&source, 0, at.x(), at.y())) return 0;
    return minder.AcceptData(&source, 0, at.x(), at.y());
}

// A time on a fixed day, the same day the simulator rows in these tests use for their changes. The
// fields not set here stay zero.
PackedTime At(int hour, int minute, int second)
{
    PackedTime t{};
    t.year = 2024;
    t.month = 6;
    t.day = 3;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

} // namespace

TEST_F(MindersSim, DroppedInstrumentsShowLivePricesAndStayInTheProfile)
{
    panestest::PanesProfile profile;
    profile.Set("MMinder", "NumTabs", QStringLiteral("2"));
    profile.Set("MM0", "Name", QStringLiteral("Banks"));
    // 32 characters are one too many for a tab, so this page must show its number, "2".
    profile.Set("MM1", "Name", QString(32, u'n'));
    // The clock stands still at 12:00:00 until the test moves it, so the age of a price change
    // does not depend on how long the test runs.
    pairstest::FixedLocalTime clock(At(12, 0, 0));
    {
        CMarketMinder minder;
        minder.resize(320, 240);
        minder.CreateMinder();
        minder.show();
        ASSERT_EQ(minder.PageCount(), 2);
        EXPECT_EQ(minder.GetItemText(0), QStringLiteral("Banks"));
        EXPECT_EQ(minder.GetItemText(1), QStringLiteral("2"));
        CMarketMinderWnd* page = minder.CurrentPage();
        ASSERT_EQ(page, minder.Page(0));

        const auto instrument = [](const char* name) {
            return Dragged("Issue", "", {{"issue_name", QString::fromLatin1(name)}});
        };
        // GAZP goes into the empty list. SBER, dropped on row 0 as well, is put in above it, which
        // gives SBER, GAZP.
        EXPECT_EQ(DropOnRow(minder, instrument("GAZP"), 0), 1);
        EXPECT_EQ(DropOnRow(minder, instrument("SBER"), 0), 1);
        EXPECT_EQ(page->Items(), (QStringList{QStringLiteral("SBER"), QStringLiteral("GAZP")}));
        // A quote of an instrument already listed moves it to the row under the drop.
        EXPECT_EQ(DropOnRow(minder, Dragged("Quote", "class_CQuoteItem", {{"issue_name", QStringLiteral("SBER")}}), 1), 1);
        // SBER left row 0 and came in at row 1, so the list still has two names and no duplicate.
        EXPECT_EQ(page->Items(), (QStringList{QStringLiteral("GAZP"), QStringLiteral("SBER")}));
        // Unknown instruments and foreign tables are refused.
        EXPECT_EQ(DropOnRow(minder, instrument("NOPE"), 0), 0);
        // This drag has the issue_name column that an instrument drag has, so the table name is
        // what gets it refused.
        EXPECT_EQ(DropOnRow(minder, Dragged("Firm", "", {{"issue_name", QStringLiteral("LKOH")}}), 0), 0);
        EXPECT_EQ(page->Items().size(), 2);

        const auto bidText = [&](int row) {
            DSLockGuard lock(manager);
            return page->Model()->RowAt(row).GetColumnText(1, nullptr);
        };
        EXPECT_FALSE(bidText(0).isEmpty());
        const std::uint32_t gazp = Data().FindRows("Issue", "name", "GAZP").front();
        // The change is stamped ten seconds before the fixed clock, so its mark must still count
        // as recent.
        Data().UpdateRow("Issue", gazp,
                         {{"bid_inside_price", "1961.00000"}, {"bid_change", "D"}, {"bid_changed", "2024/06/03 11:59:50"}});
        QString seen;
        // The rows take their prices in Tick, so the predicate ticks on every try. Waiting alone
        // would let the new price reach the cache but not the page.
        ASSERT_TRUE(WaitUi([&] {
            minder.Tick();
            seen = page->Model()->RowAt(0).GetColumnText(1, nullptr);
            return seen.startsWith(QStringLiteral("1961"));
        })) << seen.toStdString() << " was " << bidText(0).toStdString();
        {
            DSLockGuard lock(manager);
            const CMMItem& row = page->Model()->RowAt(0);
            EXPECT_EQ(row.bidMark, 'D');
            EXPECT_TRUE(row.bidRecent);
        }
        // 300 seconds after the change the mark's colour is gone at the next tick.
        clock.Set(At(12, 4, 51));
        // The clock now stands 301 seconds after 11:59:50, just past the limit. The simulator's
        // row has not changed since, so the passing of time alone must clear the mark.
        EXPECT_TRUE(minder.Tick());
        {
            DSLockGuard lock(manager);
            EXPECT_FALSE(page->Model()->RowAt(0).bidRecent);
        }
        // An instrument that leaves the Issue table keeps its row with empty prices.
        Data().DeleteRow("Issue", gazp);
        // The row is found by its place in the list, not by the instrument, so it can still be
        // read once GAZP has gone from the table.
        ASSERT_TRUE(WaitUi([&] {
            minder.Tick();
            return page->Model()->RowAt(0).GetColumnText(1, nullptr).isEmpty();
        }));
        EXPECT_EQ(page->Items().size(), 2);
    }
    // The list is kept for the page, and a later load stops after the last name.
    EXPECT_EQ(profile.Get("MM0", "Item0"), QStringLiteral("GAZP"));
    EXPECT_EQ(profile.Get("MM0", "Item1"), QStringLiteral("SBER"));
    // The empty entry after the last name is what ends the list at the next load.
    EXPECT_EQ(profile.Get("MM0", "Item2"), QString());
    // CreateMinder is not called here: the constructor alone makes the pages and reads their lists
    // from the profile.
    CMarketMinder again;
    EXPECT_EQ(again.Page(0)->Items(), (QStringList{QStringLiteral("GAZP"), QStringLiteral("SBER")}));
    EXPECT_TRUE(again.Page(1)->Items().isEmpty());
}

TEST_F(MindersSim, RebuildKeepsEveryListAndFollowsTheNewPageCount)
{
    panestest::PanesProfile profile;
    // A stored count of 0 still gives one page, as the checks below show.
    profile.Set("MMinder", "NumTabs", QStringLiteral("0"));
    profile.Set("MM0", "Item0", QStringLiteral("LKOH"));
    CMarketMinder minder;
    minder.resize(320, 240);
    minder.CreateMinder();
    ASSERT_EQ(minder.PageCount(), 1);
    ASSERT_EQ(minder.GetItemCount(), 1);
    // Row 5 lies far below the only row, so the name is added at the end.
    EXPECT_EQ(DropOnRow(minder, Dragged("Issue", "", {{"issue_name", QStringLiteral("SBER")}}), 5), 1);
    EXPECT_EQ(minder.Page(0)->Items(), (QStringList{QStringLiteral("LKOH"), QStringLiteral("SBER")}));

    profile.Set("MMinder", "NumTabs", QStringLiteral("3"));
    profile.Set("MM2", "Name", QStringLiteral("Bonds"));
    // The message makes the minder read its page count and names again before it returns, so the
    // checks need no wait. The test itself wrote only LKOH to the profile. SBER came from the drop
    // and has to survive the rebuild as well.
    SendFeMessage(&minder, UM_OPTIONSCHANGED, 5299, 0);
    ASSERT_EQ(minder.PageCount(), 3);
    EXPECT_EQ(minder.GetItemText(2), QStringLiteral("Bonds"));
    EXPECT_EQ(minder.Page(0)->Items(), (QStringList{QStringLiteral("LKOH"), QStringLiteral("SBER")}));
    EXPECT_EQ(minder.GetCurSel(), 0);
}

TEST_F(MindersSim, OnlyTheCurrentPageFollowsThePrices)
{
    panestest::PanesProfile profile;
    profile.Set("MMinder", "NumTabs", QStringLiteral("2"));
    profile.Set("MM0", "Item0", QStringLiteral("GAZP"));
    profile.Set("MM1", "Item0", QStringLiteral("SBER"));
    CMarketMinder minder;
    minder.resize(320, 240);
    minder.CreateMinder();
    const auto bid = [&](int page) {
        DSLockGuard lock(manager);
        return minder.Page(page)->Model()->RowAt(0).GetColumnText(1, nullptr);
    };
    ASSERT_TRUE(bid(0).isEmpty() && bid(1).isEmpty()); // loaded names carry no prices yet
    // One tick without a wait is enough, because SetUp returned only after the issue cache was
    // filled. It fills the rows of page 0, the current one, and leaves page 1 as it was loaded.
    EXPECT_TRUE(minder.Tick());
    EXPECT_FALSE(bid(0).isEmpty());
    EXPECT_TRUE(bid(1).isEmpty());
    // Brought to the front, the other page catches up on the next tick.
    minder.SelectTab(1);
    EXPECT_TRUE(minder.Tick());
    EXPECT_FALSE(bid(1).isEmpty());
}

TEST_F(MindersSim, FirmMinderTabsFollowTheirFirmsAndTakeADroppedFirm)
{
    panestest::PanesProfile profile;
    profile.Set("OwnQuotes", "NumTabs", QStringLiteral("2"));
    profile.Set("OwnQuotes", "Company0", QStringLiteral("BRKA"));
    // The second tab has a currency but no firm. The firm dropped on it later must leave this
    // currency in place.
    profile.Set("ViewRate", "OwnQuotes1", QStringLiteral("USD"));
    {
        COwnQuotes minder(&manager);
        minder.resize(320, 240);
        minder.CreateMinder();
        minder.show();
        ASSERT_EQ(minder.GetItemCount(), 2);
        EXPECT_EQ(minder.GetItemText(0), QStringLiteral("BRKA"));
        EXPECT_EQ(minder.GetItemText(1), QString());
        // All tabs share one page and one cache, so this reference stays good across the tab
        // changes below. What changes with the tab is the firm whose quotes the cache lists.
        OwnQuotesCache& cache = *minder.Page()->Cache();
        ASSERT_TRUE(WaitUi([&] { return cache.IsReady() && cache.GetRowCount() > 0; }));
        EXPECT_EQ(Firms(cache), std::set<QString>{QStringLiteral("BRKA")});

        // A new quote of the firm shows as its instrument's line.
        const std::uint32_t seed = Data().FindRows("Quote", "firm_name", "BRKA").front();
        // The new row copies the columns of a real BRKA quote, so that it is complete and belongs
        // to the same firm. Only issue_name differs, and the wait below looks for that name.
        vorna::sim::RowValues quote;
        for (const char* column : {"moment", "type", "issueID", "issue_name", "i_code", "firmID", "firm_name", "wks", "price",
                                   "qty", "res_qty", "paycond", "dcc", "delivery_days", "settl_pair", "visible", "lstg",
                                   "order_type", "catalyst", "all_non", "type_wks"})
            quote[column] = Data().GetValue("Quote", seed, column);
        quote["issue_name"] = "VTBR";
        Data().AddRow("Quote", quote);
        ASSERT_TRUE(WaitUi([&] { return Issues(cache).count(QStringLiteral("VTBR")) == 1; }));

        // The tab without a firm lists nothing.
        minder.SelectTab(1);
        // A tab without a firm has an empty text, but its page holds "-" as the firm. The wait
        // also asks for IsReady, since a list that is still loading can be empty too.
        EXPECT_EQ(minder.Page()->GetFirm(), QStringLiteral("-"));
        ASSERT_TRUE(WaitUi([&] { return cache.IsReady() && cache.GetRowCount() == 0; }));

        // A report names its firm in init_repowndata_name, a quote in firm_name; an empty name is refused.
        const QPoint inPage = minder.Page()->mapTo(&minder, QPoint(20, 40));
        const DataTransferObject empty = Dragged("Quote", "class_CQuoteItem", {{"firm_name", QString()}});
        // AcceptData is called without asking CanAcceptData first, so this shows that the drop
        // itself refuses an empty name.
        EXPECT_EQ(minder.AcceptData(&empty, 0, inPage.x(), inPage.y()), 0);
        // The report carries two firms on purpose: CITX on the tab shows that init_repowndata_name
        // was used and firm_name was not.
        const DataTransferObject report =
            Dragged("Trade", "class_CReportItem", {{"init_repowndata_name", QStringLiteral("CITX")}, {"firm_name", QStringLiteral("BRKA")}});
        ASSERT_TRUE(minder.CanAcceptData(&report, 0, inPage.x(), inPage.y()));
        EXPECT_EQ(minder.AcceptData(&report, 0, inPage.x(), inPage.y()), 1);
        // The drop changes the firm of the current tab, the second one, which had none. The cache
        // then has to load again, hence the wait before its firms are compared.
        EXPECT_EQ(minder.GetItemText(1), QStringLiteral("CITX"));
        ASSERT_TRUE(WaitUi([&] { return cache.IsReady() && cache.GetRowCount() > 0; }));
        EXPECT_EQ(Firms(cache), std::set<QString>{QStringLiteral("CITX")});
        EXPECT_EQ(minder.Page()->GetViewCurrency(), QStringLiteral("USD"));

        // Back on the first tab: its firm and its own currency.
        minder.SelectTab(0);
        EXPECT_EQ(minder.Page()->GetFirm(), QStringLiteral("BRKA"));
        // The second tab keeps its currency in its own entry while the first one is shown.
        EXPECT_EQ(minder.Pairs()[1].rate, QStringLiteral("USD"));
    }
    EXPECT_EQ(profile.Get("OwnQuotes", "NumTabs"), QStringLiteral("2"));
    EXPECT_EQ(profile.Get("OwnQuotes", "Company0"), QStringLiteral("BRKA"));
    EXPECT_EQ(profile.Get("OwnQuotes", "Company1"), QStringLiteral("CITX"));
    EXPECT_EQ(profile.Get("ViewRate", "OwnQuotes1"), QStringLiteral("USD"));
}

// The display currency each page and tab keeps in the profile is the one it and its list show when
// made; the parent's currency does not replace it at creation.
TEST_F(MindersSim, MinderPagesAndFirmTabsShowTheCurrencyTheProfileKeeps)
{
    panestest::PanesProfile profile;
    profile.Set("MMinder", "NumTabs", QStringLiteral("2"));
    profile.Set("MM0", "Item0", QStringLiteral("GAZP"));
    // Both pages list the same instrument, and below both tabs have the same firm, so the currency
    // is the only thing that tells them apart.
    profile.Set("MM1", "Item0", QStringLiteral("GAZP"));
    profile.Set("ViewRate", "CMarketMinderWnd0", QStringLiteral("USD"));
    profile.Set("ViewRate", "CMarketMinderWnd1", QStringLiteral("RUB"));
    profile.Set("OwnQuotes", "NumTabs", QStringLiteral("2"));
    profile.Set("OwnQuotes", "Company0", QStringLiteral("BRKA"));
    profile.Set("OwnQuotes", "Company1", QStringLiteral("BRKA"));
    profile.Set("ViewRate", "OwnQuotes0", QStringLiteral("USD"));
    profile.Set("ViewRate", "OwnQuotes1", QStringLiteral("RUB"));
    {
        CMarketMinder minder;
        minder.resize(320, 240);
        minder.CreateMinder();
        ASSERT_EQ(minder.PageCount(), 2);
        EXPECT_EQ(minder.Page(0)->GetViewCurrency(), QStringLiteral("USD"));
        EXPECT_EQ(minder.Page(0)->List()->GetViewRate().GetCurrency(), QStringLiteral("USD"));
        EXPECT_EQ(minder.Page(1)->GetViewCurrency(), QStringLiteral("RUB"));
        EXPECT_EQ(minder.Page(1)->List()->GetViewRate().GetCurrency(), QStringLiteral("RUB"));
    }
    // Read after the minder has gone: making and destroying it must leave both stored currencies
    // as they were.
    EXPECT_EQ(profile.Get("ViewRate", "CMarketMinderWnd0"), QStringLiteral("USD"));
    EXPECT_EQ(profile.Get("ViewRate", "CMarketMinderWnd1"), QStringLiteral("RUB"));
    {
        COwnQuotes minder(&manager);
        minder.resize(320, 240);
        minder.CreateMinder();
        minder.show();
        // The firm tabs share this one list, so the pointer is taken once and the list has to
        // change its currency at every tab change. In the Market Minder each page has a list of
        // its own.
        CFEListWnd* list = minder.Page()->List();
        EXPECT_EQ(minder.Page()->GetViewCurrency(), QStringLiteral("USD"));
        EXPECT_EQ(list->GetViewRate().GetCurrency(), QStringLiteral("USD")) << "the firm tab's list shows another currency";
        minder.SelectTab(1);
        EXPECT_EQ(list->GetViewRate().GetCurrency(), QStringLiteral("RUB"));
        minder.SelectTab(0);
        EXPECT_EQ(list->GetViewRate().GetCurrency(), QStringLiteral("USD"));
    }
    EXPECT_EQ(profile.Get("ViewRate", "OwnQuotes0"), QStringLiteral("USD"));
    EXPECT_EQ(profile.Get("ViewRate", "OwnQuotes1"), QStringLiteral("RUB"));
}

TEST_F(MindersSim, FirmMinderWithoutTabsListsNothing)
{
    panestest::PanesProfile profile;
    // A count of 0 is taken as it stands here, while the Market Minder turns it into one page. The
    // page still exists without tabs and has "-" as its firm.
    profile.Set("OwnQuotes", "NumTabs", QStringLiteral("0"));
    COwnQuotes minder(&manager);
    minder.resize(320, 240);
    minder.CreateMinder();
    EXPECT_EQ(minder.GetItemCount(), 0);
    EXPECT_EQ(minder.Page()->GetFirm(), QStringLiteral("-"));
    // The wait is for IsReady alone, so the count below is that of a finished load that found
    // nothing.
    ASSERT_TRUE(WaitUi([&] { return minder.Page()->Cache()->IsReady(); }));
    EXPECT_EQ(minder.Page()->Cache()->GetRowCount(), 0);
}

TEST_F(MindersSim, FirmMinderShowsStopOrdersOnlyWhileSwitchedOn)
{
    panestest::PanesProfile profile;
    profile.Set("OwnQuotes", "NumTabs", QStringLiteral("1"));
    profile.Set("OwnQuotes", "Company0", QStringLiteral("BRKA"));
    // Has to be stored before the minder is made, because the switch is already expected to be off
    // right after CreateMinder.
    profile.Set("COwnQuotesWnd", "fViewStop", QStringLiteral("0"));
    // A stop order (catalyst 0) of the firm.
    const std::uint32_t seed = Data().FindRows("Quote", "firm_name", "BRKA").front();
    vorna::sim::RowValues quote;
    for (const char* column : {"moment", "type", "issueID", "issue_name", "i_code", "firmID", "firm_name", "wks", "price",
                               "qty", "res_qty", "paycond", "dcc", "delivery_days", "settl_pair", "visible", "lstg",
                               "order_type", "catalyst", "all_non", "type_wks"})
        quote[column] = Data().GetValue("Quote", seed, column);
    quote["issue_name"] = "VTBR";
    quote["catalyst"] = "0";
    // The order is added before the minder exists, so the very first load has to leave it out.
    Data().AddRow("Quote", quote);

    COwnQuotes minder(&manager);
    minder.resize(320, 240);
    minder.CreateMinder();
    OwnQuotesCache& cache = *minder.Page()->Cache();
    EXPECT_FALSE(cache.ShowsStopOrders());
    EXPECT_FALSE(minder.Page()->GetStopOrdersView());
    // Waiting for the firm's other rows first gives the next check its meaning: in an empty list
    // the stop order would be absent anyway.
    ASSERT_TRUE(WaitUi([&] { return cache.IsReady() && cache.GetRowCount() > 0; }));
    EXPECT_EQ(Issues(cache).count(QStringLiteral("VTBR")), 0u);

    // The window's switch reopens the list with the stop orders.
    EXPECT_EQ(SendFeMessage(minder.Page(), UM_SETSTOPORDERSVIEW, 1, 0), 1);
    // The switch turns at once, but the rows come only with the reopened list, so they need the
    // wait below.
    EXPECT_TRUE(cache.ShowsStopOrders());
    ASSERT_TRUE(WaitUi([&] { return cache.IsReady() && Issues(cache).count(QStringLiteral("VTBR")) == 1; }));
}

TEST_F(MindersSim, ThirdPaneListsTradesAndKeepsTheConfirmedTradeTimes)
{
    panestest::PanesProfile profile;
    profile.Set("CBQWnd", "ColorTime", QStringLiteral("120"));
    profile.Set("CBQWnd", "RemoveTime", QStringLiteral("240"));
    {
        CMainPane3Wnd pane(&manager);
        // The times are static, not members of the pane. Once the pane is made they hold the
        // values stored in the profile.
        EXPECT_EQ(ConfirmedTradesTimes::ColorTime(), 120);
        EXPECT_EQ(ConfirmedTradesTimes::RemoveTime(), 240);
        ASSERT_EQ(pane.RowCount(), 3);
        EXPECT_TRUE(pane.Confirmed()->TimerRunning());
        EXPECT_EQ(pane.Pending()->GetSettingsKey(), QStringLiteral("CGlassWnd"));
        EXPECT_EQ(pane.Calls()->GetModel(), theCallsCache);
        auto* pending = dynamic_cast<PendingTradesCache*>(pane.Pending()->GetModel());
        ASSERT_NE(pending, nullptr);
        ASSERT_TRUE(WaitUi([&] { return pending->IsReady(); }));
        EXPECT_GT(pane.GetPreferredSize().width(), 0);
        // The options page changes them in between.
        ConfirmedTradesTimes::Set(60, 90);
    }
    // Written when the pane went. The profile had 120 and 240, so 60 and 90 show that the times in
    // force at that moment are saved, not those read at the start.
    EXPECT_EQ(profile.Get("CBQWnd", "ColorTime"), QStringLiteral("60"));
    EXPECT_EQ(profile.Get("CBQWnd", "RemoveTime"), QStringLiteral("90"));
    // The static times outlive this test, so they are set to 300 and 600 here, or later tests
    // would start with 60 and 90.
    ConfirmedTradesTimes::Set(300, 600);
}

// Copy of an instrument row, then Edit > Paste (the command the menu, the list's context menu and
// Ctrl+V all give) in another minder page and in the Market View.
TEST_F(MindersSim, ACopiedInstrumentRowPastesIntoAnotherPageAndTheMarketView)
{
    // Declared first so that it outlives the minder and the view, which use it as the clipboard
    // target until the previous one is put back at the end.
    MemoryClipboard clipboard;
    ClipboardTarget* previous = GetClipboardTarget();
    SetClipboardTarget(&clipboard);
    panestest::PanesProfile profile;
    profile.Set("MMinder", "NumTabs", QStringLiteral("2"));
    profile.Set("MM0", "Item0", QStringLiteral("GAZP"));
    profile.Set("MM0", "Item1", QStringLiteral("SBER"));
    {
        CMarketMinder minder;
        minder.resize(320, 240);
        minder.CreateMinder();
        minder.show();
        // Sends the focus event straight to the widget, so the test does not depend on the window
        // system making a window active. sendEvent returns only after the event has been handled.
        const auto focus = [](QWidget* w) {
            QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
            QApplication::sendEvent(w, &in);
        };
        CFEListWnd* first = minder.Page(0)->List();
        focus(first);
        // Row 1 is SBER, as GAZP stands in row 0. Every later check for SBER rests on this choice.
        first->SelectRow(1, false);
        ASSERT_TRUE(ExecuteCommand(*first, ID_EDIT_COPY));
        ASSERT_TRUE(clipboard.HasUniversal());

        // The second page takes it at the top; nothing is pasted without a block.
        minder.SelectTab(1);
        CFEListWnd* second = minder.Page(1)->List();
        focus(second);
        // Paste is asked for at the list and at the minder around it, and both have to offer it
        // for the current page.
        EXPECT_TRUE(QueryCommand(*second, ID_EDIT_PASTE).enabled);
        EXPECT_TRUE(QueryCommand(minder, ID_EDIT_PASTE).enabled);
        ASSERT_TRUE(ExecuteCommand(*second, ID_EDIT_PASTE));
        EXPECT_EQ(minder.Page(1)->Items(), QStringList{QStringLiteral("SBER")});
        EXPECT_EQ(second->GetRowCount(), 1);

        // The Market View takes the same block.
        CMarketViewWnd view(&manager);
        view.resize(600, 200);
        view.Create();
        CFEListWnd* list = view.List();
        focus(list);
        EXPECT_TRUE(QueryCommand(*list, ID_EDIT_PASTE).enabled);
        // The first paste left the block on the clipboard, so it can be pasted a second time
        // without another copy.
        ASSERT_TRUE(ExecuteCommand(*list, ID_EDIT_PASTE));
        {
            DSLockGuard lock(manager);
            ASSERT_EQ(view.Model()->GetRowCount(), 1);
            EXPECT_EQ(view.Model()->RowAt(0).name, QStringLiteral("SBER"));
        }

        // A block of another table is refused.
        ClipboardContent news;
        // The block has an issue_name column with an instrument's name in it, so only the table
        // name News sets it apart from one that can be pasted.
        CFEDataObject data;
        data.tableName = QStringLiteral("News");
        data.AddColumn(QStringLiteral("issue_name"), CFEDataObject::TypeText8);
        data.AddRows(1);
        data.SetString(0, 0, "LKOH");
        news.universal = data.WriteToGlobal();
        ASSERT_TRUE(clipboard.Put(news));
        EXPECT_FALSE(QueryCommand(*second, ID_EDIT_PASTE).enabled);
        // ExecuteCommand returns true although the command is disabled, so its result does not say
        // that anything was pasted. The unchanged list in the next line shows the refusal.
        ASSERT_TRUE(ExecuteCommand(*second, ID_EDIT_PASTE));
        EXPECT_EQ(minder.Page(1)->Items(), QStringList{QStringLiteral("SBER")});
    }
    // Done after the inner scope, when the minder and the view that used the test's clipboard are
    // gone.
    SetClipboardTarget(previous);
}
