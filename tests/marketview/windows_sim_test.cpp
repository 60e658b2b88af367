// The trades, reports and orders windows and the market view against the simulated Data Server on
// loopback, as a user meets them: the seed trades listed, a filter record narrowing them, a live
// trade arriving with its notice, a dropped quote filtering the reports, instruments pasted into the
// market view and sorted by a column. The Trades window is also grabbed as a picture.
#include "CFEDataObject.h"
#include "IssueCache.h"
#include "MarketView.h"
#include "MarketViewWnd.h"
#include "OrdersWnd.h"
#include "OwnOrdersCache.h"
#include "PairsTestSupport.h"
#include "Profile.h"
#include "ReportsWnd.h"
#include "TradeCaches.h"
#include "TradesTestSupport.h"
#include "TradesWnd.h"
#include "ViewRate.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <vector>

namespace {

// A panel that records what the window asks of it.
class RecordingPanel final : public QWidget, public TradeFilterPanel {
public:
    explicit RecordingPanel(QWidget* parent) : QWidget(parent) {}
    QWidget* PanelWidget() override { return this; }
    // The height of 24 is what the first test expects back from PanelHeight(), with the list host
    // filling the other 300 - 24 = 276 pixels of the window.
    QSize sizeHint() const override { return {200, 24}; }
    void ApplyFilter(const FilterSelection& s) override { shown.push_back(s.text); }
    void ApplyReportsFilter(const ReportsFilterRecord& r) override { reports.push_back(r); }
    void SetMode(int mode) override { modes.push_back(mode); }
    std::int32_t GetActMask() override { return 5; }
    void SetMenuFlags(std::uint32_t f) override { flags = f; }
    std::vector<QString> shown;
    std::vector<ReportsFilterRecord> reports;
    std::vector<int> modes;
    // Starts with bits set, so that a later 0 or 0x80 can only have come from a SetMenuFlags call
    // by the window.
    std::uint32_t flags = 0xFFFF;
};

class WindowsSim : public pairstest::SimFixture {
public:
    void SetUp() override
    {
        pairstest::SimFixture::SetUp();
        // The panel gets the given parent, and Qt deletes a child with its parent, so the stored
        // pointer is only valid while that parent lives. A test that opens several windows finds
        // the panel made last here.
        SetFilterPanelFactory([this](TradeListKind, QWidget* parent) {
            panel = new RecordingPanel(parent);
            return panel;
        });
        SetNewRowNoticeHooks(
            [this](int event) {
                std::lock_guard<std::mutex> lock(noticeMutex);
                notices.push_back(event);
            },
            [] { return true; });
    }
    void TearDown() override
    {
        // Both lambdas hold this, so they are removed before the base fixture is torn down; a late
        // window or notice then cannot reach a dead fixture.
        SetFilterPanelFactory(nullptr);
        SetNewRowNoticeHooks(nullptr, nullptr);
        pairstest::SimFixture::TearDown();
    }

    // Waits with the user-interface events running; pred runs under the Data-Server lock.
    bool WaitUi(const std::function<bool()>& pred, int ms = 5000)
    {
        // Events are processed before the lock is taken, so the handlers do not run inside the
        // lock held here. Each poll then tests pred on a state that stays still while it looks. A
        // pred that calls Notices() takes noticeMutex inside this lock, so code holding
        // noticeMutex must not ask for the lock in turn.
        return vornatest::WaitUntil([&] {
            QApplication::processEvents();
            DSLockGuard lock(manager);
            return pred();
        }, ms);
    }
    std::vector<int> Notices()
    {
        std::lock_guard<std::mutex> lock(noticeMutex);
        return notices;
    }
    template <class Cache>
    std::set<QString> Issues(Cache& cache)
    {
        DSLockGuard lock(manager);
        // A set drops repeats, so comparing it with a one-name set shows that there is at least
        // one row and that every row is of that instrument.
        std::set<QString> out;
        for (std::int32_t i = 0; i < cache.GetRowCount(); ++i) out.insert(cache.RowAt(i).issue_name);
        return out;
    }
    static void PostFilter(TradeListWindow& w, const FilterSelection& s, bool fromDrop = false)
    {
        // The record is posted, not handled on the spot, so callers follow this with WaitUi before
        // checking its effect. The 1 marks it as coming from a drop.
        PostFeMessage(w.Id(), UM_POSTOBJECT, 0, fromDrop ? 1 : 0, std::make_unique<FilterSelectionPayload>(s));
    }

    RecordingPanel* panel = nullptr;
    std::mutex noticeMutex;
    std::vector<int> notices;
};

// A one-row universal table of an instrument, as a drop or paste carries it.
CFEDataObject InstrumentRow(const char* table, const char* tag, const char* issue, const char* firm = nullptr)
{
    CFEDataObject data;
    data.tableName = QString::fromLatin1(table);
    data.classTag = QString::fromLatin1(tag);
    data.AddColumn(QStringLiteral("issue_name"), CFEDataObject::TypeText8);
    if (firm) data.AddColumn(QStringLiteral("firm_name"), CFEDataObject::TypeText8);
    data.AddRows(1);
    const int c = data.FindColumn(QStringLiteral("issue_name"));
    const int f = data.FindColumn(QStringLiteral("firm_name"));
    data.SetString(c, 0, issue);
    if (firm) data.SetString(f, 0, firm);
    return data;
}

// Every currency known, none with a rate; the base currency (the default) is RUB.
class RubDefaultRates final : public ViewRateSource {
public:
    // The object registers itself as the rate source for as long as it lives. The tests declare it
    // before their windows, so that these are destroyed first and do not lose their source while
    // open.
    RubDefaultRates() { SetViewRateSource(this); }
    ~RubDefaultRates() override { SetViewRateSource(nullptr); }
    QString DefaultCurrency() override { return QStringLiteral("RUB"); }
    bool FindRate(CurRate&) override { return false; }
    std::vector<QString> MenuCurrencies(std::size_t) override { return {QStringLiteral("RUB"), QStringLiteral("USD")}; }
    void Join(WindowId) override {}
    void Leave(WindowId) override {}
};

QStringList MarketViewNames(CMarketViewWnd& w, DSConnectionManager& manager)
{
    DSLockGuard lock(manager);
    QStringList out;
    for (std::int32_t i = 0; i < w.Model()->GetRowCount(); ++i) out << w.Model()->RowAt(i).name;
    return out;
}

} // namespace

TEST_F(WindowsSim, TradesWindowListsTheSeedNarrowsByFilterAndAnnouncesALiveTrade)
{
    CTradesWnd w(&manager);
    w.resize(700, 300);
    w.Create();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(w.PanelHeight(), 24);
    EXPECT_EQ(w.Host()->geometry(), QRect(0, 24, 700, 276));
    w.SetBeepOnNew(true);

    const auto seed = static_cast<std::int32_t>(Data().RowCount("Trade"));
    ASSERT_GT(seed, 0);
    PostFilter(w, FilterSelection());
    ASSERT_TRUE(WaitUi([&] { return w.TradeModel()->IsReady() && w.TradeModel()->GetRowCount() == seed; }));
    EXPECT_EQ(w.List()->GetRowCount(), seed);
    EXPECT_EQ(panel->shown, std::vector<QString>{QString()});
    EXPECT_EQ(panel->flags, 0u);
    EXPECT_TRUE(Notices().empty()); // the initial load gives no notice

    // A single-instrument record from a drop narrows the list and switches the panel's mode.
    PostFilter(w, FilterSelection(QStringLiteral("GAZP")), true);
    const auto gazp = static_cast<std::int32_t>(Data().FindRows("Trade", "issue_name", "GAZP").size());
    // The count must lie strictly between nothing and the whole seed, or the narrowing could not
    // be told from an empty or an unfiltered list.
    ASSERT_GT(gazp, 0);
    ASSERT_LT(gazp, seed);
    ASSERT_TRUE(WaitUi([&] { return w.TradeModel()->IsReady() && w.TradeModel()->GetRowCount() == gazp; }));
    EXPECT_EQ(Issues(*w.TradeModel()), std::set<QString>{QStringLiteral("GAZP")});
    // A single 0 shows that only the dropped record set a mode; the first record, posted without
    // the drop mark, did not.
    EXPECT_EQ(panel->modes, std::vector<int>{0});
    EXPECT_TRUE(Notices().empty()); // nor does the reload after the filter change

    // A live trade of the instrument shows at the top with one notice; another instrument's none.
    const std::uint32_t live = Data().AddRow("Trade", {{"type", "Q"}, {"type_ext", "N"}, {"status", "2"},
                                                       {"issue_name", "GAZP"}, {"price", "1957.00000"},
                                                       {"qty", "7"}, {"init_name", "BRKA"}, {"conf_name", "DLTA"}});
    Data().AddRow("Trade", {{"type", "Q"}, {"type_ext", "N"}, {"status", "2"}, {"issue_name", "SBER"},
                            {"price", "250.00000"}, {"qty", "1"}});
    ASSERT_TRUE(WaitUi([&] { return w.TradeModel()->IndexOfId(live) == 0; }));
    ASSERT_TRUE(WaitUi([&] { return !Notices().empty(); }));
    EXPECT_EQ(Notices(), std::vector<int>{8});
    EXPECT_EQ(w.List()->GetRowCount(), gazp + 1);

    // Beep off: a further trade gives no notice.
    w.SetBeepOnNew(false);
    const std::uint32_t quiet = Data().AddRow("Trade", {{"type", "Q"}, {"type_ext", "N"}, {"status", "2"},
                                                        {"issue_name", "GAZP"}, {"price", "1958.00000"}, {"qty", "1"}});
    ASSERT_TRUE(WaitUi([&] { return w.TradeModel()->IndexOfId(quiet) == 0; }));
    EXPECT_EQ(Notices(), std::vector<int>{8});

    // The window as a picture: the panel strip, the captions and the rows are drawn.
    w.show();
    QApplication::processEvents();
    const QImage image = w.grab().toImage();
    ASSERT_FALSE(image.isNull());
    // Every third pixel in both directions is sampled. An unpainted window of one plain colour
    // would give a set of size 1, so more than 3 colours means that something was drawn.
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 3u);
    const QByteArray out = qgetenv("VORNA_MARKETVIEW_PNG");
    QTemporaryDir dir;
    EXPECT_TRUE(image.save(out.isEmpty() ? dir.filePath(QStringLiteral("trades.png")) : QString::fromLocal8Bit(out)));
}

TEST_F(WindowsSim, TradesWindowProfileEntries)
{
    ProfileFile profile = AppProfile();
    // The lower-case value is not the ON that the window accepts: it counts as off, and the entry
    // reads OFF once the window is gone.
    profile.WriteString(u"Trade", u"BeepOnNew", u"on");
    profile.WriteString(u"TradesWnd", u"ViewRate", u"USD");
    {
        CTradesWnd w(&manager);
        EXPECT_FALSE(w.BeepOnNew());
    }
    EXPECT_EQ(profile.GetString(u"Trade", u"BeepOnNew"), u"OFF");
    profile.WriteString(u"Trade", u"BeepOnNew", u"ON");
    {
        CTradesWnd w(&manager);
        EXPECT_TRUE(w.BeepOnNew());
    }
    EXPECT_EQ(profile.GetString(u"Trade", u"BeepOnNew"), u"ON");
}

TEST_F(WindowsSim, QuoteDroppedOnReportsFiltersByInstrumentAndFirm)
{
    CReportsWnd w(&manager);
    w.resize(600, 300);
    w.Create();
    ASSERT_NE(panel, nullptr);
    CFEDataObject quote = InstrumentRow("Quote", "class_CQuoteItem", "GAZP", "DLTA");
    // ConsumeData returns 1 when it takes the data and 0 when it refuses it. This quote is handled
    // within the call, as the panel is checked for the new record without a wait.
    EXPECT_EQ(w.ConsumeData(quote, 10, 100), 1);
    ASSERT_EQ(panel->reports.size(), 1u);
    EXPECT_EQ(panel->reports[0], ReportsFilterRecord(QStringLiteral("GAZP"), QStringLiteral("DLTA"), 5));
    ASSERT_TRUE(WaitUi([&] { return w.ReportModel()->IsReady(); }));
    {
        DSLockGuard lock(manager);
        for (std::int32_t i = 0; i < w.ReportModel()->GetRowCount(); ++i) {
            EXPECT_EQ(w.ReportModel()->RowAt(i).issue_name, QStringLiteral("GAZP"));
            EXPECT_TRUE(w.ReportModel()->RowAt(i).GetFirmPairText().contains(QStringLiteral("DLTA")));
        }
    }
    // This row has an issue_name column as well, yet it is refused and leaves the panel with one
    // record: the table or its tag decides, not the column alone.
    CFEDataObject news = InstrumentRow("News", "", "GAZP");
    EXPECT_EQ(w.ConsumeData(news, 10, 100), 0);
    EXPECT_EQ(panel->reports.size(), 1u);
}

TEST_F(WindowsSim, MarketViewTakesPastedInstrumentsOnceAndSortsByAColumn)
{
    FilteredIssueCache issues(false, true, manager);
    ASSERT_TRUE(WaitFor([&] { return issues.IsReady(); }));
    // The cache is published only once it is ready, and it is declared outside the window's block,
    // so the window goes first. The pointer is cleared at the end of the test, before the cache
    // itself is destroyed.
    theIssueCache = &issues;
    ProfileFile profile = AppProfile();
    profile.DeleteSection(u"Market View");
    // The sort is held statically, outside any window, so a value from an earlier test would still
    // apply here. With direction 0 the rows stay where the pastes put them.
    MarketViewSettings::SetSort(0, 0);
    {
        CMarketViewWnd w(&manager);
        w.resize(800, 300);
        w.Create();
        EXPECT_EQ(w.Model()->GetRowCount(), 0);
        // Each paste lands on the first row: SBER gives SBER; GAZP gives GAZP, SBER; the second
        // SBER takes the old row out and gives SBER, GAZP. All three calls return 1, the repeat
        // included.
        for (const char* name : {"SBER", "GAZP", "SBER"}) {
            CFEDataObject row = InstrumentRow("Issue", "", name);
            EXPECT_EQ(w.ConsumeData(row, 0, 0), 1) << name;
        }
        CFEDataObject unknown = InstrumentRow("Issue", "", "NOSUCH");
        EXPECT_EQ(w.ConsumeData(unknown, 0, 0), 0);
        auto names = [&] {
            DSLockGuard lock(manager);
            QStringList out;
            for (std::int32_t i = 0; i < w.Model()->GetRowCount(); ++i) out << w.Model()->RowAt(i).name;
            return out;
        };
        // A paste goes to the first shown row; SBER pasted again appears once, at its new place.
        EXPECT_EQ(names(), (QStringList{"SBER", "GAZP"}));
        // A drop goes to the row under the point: SBER dropped on the second row moves there.
        const QPoint second = w.List()->mapTo(&w, QPoint(5, w.List()->GetRowHeight() + 1));
        CFEDataObject again = InstrumentRow("Quote", "class_CQuoteItem", "SBER", "DLTA");
        EXPECT_EQ(w.ConsumeData(again, second.x(), second.y()), 1);
        EXPECT_EQ(names(), (QStringList{"GAZP", "SBER"}));
        CFEDataObject back = InstrumentRow("Issue", "", "SBER");
        EXPECT_EQ(w.ConsumeData(back, 0, 0), 1);
        EXPECT_EQ(names(), (QStringList{"SBER", "GAZP"}));

        // A click on the name caption: ascending, then descending.
        w.Host()->OnSortChanged(0, 0);
        EXPECT_EQ(MarketViewSettings::SortDirection(), 1);
        EXPECT_EQ(names(), (QStringList{"GAZP", "SBER"}));
        // The second argument is 0 for ascending and 1 for descending, while the stored direction
        // is 1 and -1, so this click is saved as "0,-1".
        w.Host()->OnSortChanged(0, 1);
        EXPECT_EQ(names(), (QStringList{"SBER", "GAZP"}));
    }
    // The items and the sort were saved; a new window reads them back.
    EXPECT_EQ(profile.GetString(u"Market View", u"Item0"), u"SBER");
    EXPECT_EQ(profile.GetString(u"Market View", u"Item1"), u"GAZP");
    // Neither the repeated SBER nor the refused NOSUCH left an entry of its own.
    EXPECT_FALSE(profile.Find(u"Market View", u"Item2").has_value());
    EXPECT_EQ(profile.GetString(u"Market View", u"MVISort"), u"0,-1");
    // The saved direction is turned round while the static settings are still at -1, so the 1
    // found below must have been read from the profile by the new window.
    profile.WriteString(u"Market View", u"MVISort", u"0,1");
    {
        CMarketViewWnd w(&manager);
        EXPECT_EQ(MarketViewSettings::SortColumn(), 0);
        EXPECT_EQ(MarketViewSettings::SortDirection(), 1);
        DSLockGuard lock(manager);
        ASSERT_EQ(w.Model()->GetRowCount(), 2);
        EXPECT_EQ(w.Model()->RowAt(0).name, QStringLiteral("GAZP"));
    }
    MarketViewSettings::SetSort(0, 0);
    theIssueCache = nullptr;
}

TEST_F(WindowsSim, InstrumentQuotedInPercentDroppedOnTradesEmptiesTheRateMenus)
{
    // The price currency PCT differs from the currency RUB, which makes this the instrument quoted
    // in percent. The row is added before the issue cache is built, so the window can find it by
    // name.
    Data().AddRow("Issue", {{"name", "OFZP"}, {"currency", "RUB"}, {"price_currency", "PCT"}, {"settl_currency", "RUB"},
                            {"issue_type", "1"}, {"type", "52"}, {"prec", "2"}, {"lstg", "B1"}});
    FilteredIssueCache issues(false, true, manager);
    ASSERT_TRUE(WaitFor([&] { return issues.IsReady(); }));
    theIssueCache = &issues;
    {
        CTradesWnd w(&manager);
        w.resize(600, 300);
        w.Create();
        CFEDataObject pct = InstrumentRow("Issue", "", "OFZP");
        EXPECT_EQ(w.ConsumeData(pct, 0, 0), 1);
        EXPECT_EQ(w.List()->GetMenuFlags(), 0x80u);
        EXPECT_EQ(panel->flags, 0x80u);
        EXPECT_EQ(panel->modes, std::vector<int>{0});
        // A record of a plain instrument, and one of a group, clear the flags again.
        CFEDataObject gazp = InstrumentRow("Issue", "", "GAZP");
        EXPECT_EQ(w.ConsumeData(gazp, 0, 0), 1);
        EXPECT_EQ(w.List()->GetMenuFlags(), 0u);
        FilterSelection group(QStringLiteral("OFZP"));
        group.mode = FilterSelection::Group;
        group.items = QStringList{QStringLiteral("OFZP")};
        PostFilter(w, group);
        // Set by hand after the group record is posted but before events run, so the 0 found below
        // can only come from handling that record. The flags clear although the group holds OFZP
        // itself: a group does not raise them.
        w.List()->SetMenuFlags(0x80);
        ASSERT_TRUE(WaitUi([&] { return panel->shown.size() == 3; }));
        EXPECT_EQ(w.List()->GetMenuFlags(), 0u);
    }
    theIssueCache = nullptr;
}

TEST_F(WindowsSim, ReportsWindowSelectsTheReportNamedByShowReport)
{
    CReportsWnd w(&manager);
    w.resize(600, 300);
    w.Create();
    PostFeMessage(w.Id(), UM_POSTOBJECT, 0, 0, std::make_unique<ReportsFilterRecord>(QString(), QString(), -1));
    ASSERT_TRUE(WaitUi([&] { return w.ReportModel()->IsReady() && w.ReportModel()->GetRowCount() > 2; }));
    std::uint32_t id = 0;
    std::int32_t index = 0;
    {
        DSLockGuard lock(manager);
        // The last of at least three rows is chosen, so a selection left at the top of the list
        // cannot pass for the right one.
        index = w.ReportModel()->GetRowCount() - 1;
        id = w.ReportModel()->GetRowId(index);
    }
    // The report id travels in the last argument. The row is checked without a wait, so the
    // message must be handled before SendFeMessage returns.
    SendFeMessage(&w, UM_SHOWREPORT, 0, static_cast<std::intptr_t>(id));
    EXPECT_EQ(w.List()->GetCurrentRow(), index);
    // A report dragged within the list (below the panel) is taken and changes nothing.
    CFEDataObject report = InstrumentRow("Trade", "class_CReportItem", "SBER", "ECHO");
    EXPECT_EQ(w.ConsumeData(report, 10, w.PanelHeight() + 10), 1);
    EXPECT_TRUE(panel->reports.size() == 1u && panel->reports[0].instrument.isEmpty());
}

TEST_F(WindowsSim, OrdersWindowListsTheLoginFirmsOrdersOfTheFilteredInstrument)
{
    tradetest::LoginFirmGuard firm(QStringLiteral("BRKA"));
    const auto own = Data().FindRows("Quote", "firm_name", "BRKA");
    ASSERT_FALSE(own.empty());
    CAllQuotesWnd w(&manager);
    w.resize(600, 300);
    w.Create();
    PostFilter(w, FilterSelection());
    ASSERT_TRUE(WaitUi([&] {
        return w.OrdersModel()->IsReady() && w.OrdersModel()->GetRowCount() == static_cast<std::int32_t>(own.size());
    }));
    PostFilter(w, FilterSelection(QStringLiteral("GAZP")));
    // The reload is over once only the instrument's rows are left.
    ASSERT_TRUE(WaitUi([&] {
        FilteredAllQuotesCache& m = *w.OrdersModel();
        // An empty list is treated as still loading, because the loop below would otherwise accept
        // it at once. All this runs under the lock that WaitUi takes.
        if (!m.IsReady() || m.GetRowCount() == 0) return false;
        for (std::int32_t i = 0; i < m.GetRowCount(); ++i)
            if (m.RowAt(i).issue_name != QStringLiteral("GAZP")) return false;
        return true;
    }));
    EXPECT_EQ(panel->shown.size(), 2u);
    DSLockGuard lock(manager);
    for (std::int32_t i = 0; i < w.OrdersModel()->GetRowCount(); ++i) {
        EXPECT_EQ(w.OrdersModel()->RowAt(i).issue_name, QStringLiteral("GAZP"));
        EXPECT_EQ(w.OrdersModel()->RowAt(i).firm_name, QStringLiteral("BRKA"));
    }
}

TEST_F(WindowsSim, MarketViewComesBackSortedAndInItsCurrencyAfterARestart)
{
    RubDefaultRates rates;
    FilteredIssueCache issues(false, true, manager);
    ASSERT_TRUE(WaitFor([&] { return issues.IsReady(); }));
    theIssueCache = &issues;
    ProfileFile profile = AppProfile();
    profile.DeleteSection(u"Market View");
    // The order expected below, TATN, GAZP, RZD0301, is neither this saved order nor an order by
    // name, so it must come from the sort by Bid.
    profile.WriteString(u"Market View", u"Item0", u"RZD0301");
    profile.WriteString(u"Market View", u"Item1", u"TATN");
    profile.WriteString(u"Market View", u"Item2", u"GAZP");
    profile.WriteString(u"Market View", u"MVISort", u"5,-1"); // Bid, descending
    profile.WriteString(u"ViewRate", u"CMarketViewWnd", u"USD");
    {
        CMarketViewWnd w(&manager);
        w.resize(800, 300);
        w.Create();
        EXPECT_EQ(MarketViewNames(w, manager), (QStringList{"TATN", "GAZP", "RZD0301"}));
        EXPECT_EQ(w.GetViewCurrency(), QStringLiteral("USD"));
        EXPECT_EQ(w.List()->GetViewCurrency(), QStringLiteral("USD"));
    }
    EXPECT_EQ(profile.GetString(u"ViewRate", u"CMarketViewWnd"), u"USD");

    // Made before the instrument list was there: the first refresh with figures sorts the rows.
    theIssueCache = nullptr;
    {
        CMarketViewWnd w(&manager);
        w.resize(800, 300);
        w.Create();
        // The window was built without instruments to look up, so its rows had no figures to sort
        // by. The cache is supplied only now, and RefreshNow() must both return true and put the
        // rows in order.
        theIssueCache = &issues;
        EXPECT_TRUE(w.RefreshNow());
        EXPECT_EQ(MarketViewNames(w, manager), (QStringList{"TATN", "GAZP", "RZD0301"}));
    }
    profile.DeleteSection(u"Market View");
    MarketViewSettings::SetSort(0, 0);
    theIssueCache = nullptr;
}

TEST_F(WindowsSim, TradesAndOrdersOpenInUsdOnAFreshProfile)
{
    RubDefaultRates rates;
    ProfileFile profile = AppProfile();
    // Trades and orders keep the currency under their own section with the key ViewRate, while
    // reports use the section ViewRate with the window's name as key. Entries left by other tests
    // are deleted, as they would hide the default.
    profile.DeleteKey(u"TradesWnd", u"ViewRate");
    profile.DeleteKey(u"OrdersWnd", u"ViewRate");
    profile.DeleteKey(u"ViewRate", u"ReportsWnd");
    CTradesWnd trades(&manager);
    trades.Create();
    // The rate source names RUB as its default, so USD here is the windows' own choice.
    EXPECT_EQ(trades.GetViewCurrency(), QStringLiteral("USD"));
    CAllQuotesWnd orders(&manager);
    orders.Create();
    EXPECT_EQ(orders.GetViewCurrency(), QStringLiteral("USD"));
    CReportsWnd reports(&manager);
    reports.Create();
    EXPECT_EQ(reports.GetViewCurrency(), QStringLiteral("USD"));
    // A saved choice comes back.
    profile.WriteString(u"TradesWnd", u"ViewRate", u"EUR");
    // EUR is not among the menu currencies of RubDefaultRates, yet the saved value is used as it
    // stands.
    CTradesWnd again(&manager);
    again.Create();
    EXPECT_EQ(again.GetViewCurrency(), QStringLiteral("EUR"));
}
