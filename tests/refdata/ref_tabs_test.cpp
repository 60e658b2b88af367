// The reference-data tab windows against the simulated Data Server: each tab lists its table, the
// filter notices narrow the lists, live changes reach them, drops select rows, groups fold.
#include "RefdataTestSupport.h"

#include "CFEDataObject.h"
#include "ClipboardTarget.h"
#include "ColumnSet.h"
#include "Controls.h"
#include "FirmCache.h"
#include "GlobalCaches.h"
#include "IssueCache.h"
#include "ListWnd.h"
#include "RefTabs.h"
#include "RegistryAreaCache.h"
#include "SaveOrderCache.h"
#include "TabPages.h"
#include "WorkstationCache.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace refdatatest;

namespace {

// The size is set before Create(), and events are pumped after show(), so a caller gets a window
// laid out at w by h. Its rows may still be on their way, which is why the tests go on with
// WaitRows.
template <class W>
std::unique_ptr<W> Show(int w = 640, int h = 320)
{
    auto window = std::make_unique<W>();
    window->resize(w, h);
    window->Create();
    window->show();
    Pump();
    return window;
}

// The message parameter carries the address of the string, not a copy, so the string has to live
// until SendFeMessage returns. The tests pass named locals.
std::intptr_t Text(const QString& s) { return reinterpret_cast<std::intptr_t>(&s); }

// The names the list shows, in order (column 0 of the model).
std::vector<QString> Names(RefSim& sim, CFEListWnd* list, int column = 0)
{
    std::vector<QString> names;
    // Reads the rows present at this moment and does not wait. Callers first wait for the expected
    // count, or they would compare a half-filled list.
    for (std::int32_t i = 0; i < list->GetRowCount(); ++i) names.push_back(sim.Cell(list, i, column));
    return names;
}

using RefTabs = RefSim;

} // namespace

TEST_F(RefTabs, EachTabListsItsTable)
{
    // Both the maker and the expected count are functions, so each window is built inside the loop
    // and is gone before the next one. The count is evaluated after its window exists, which
    // matters for Info: its number is read from theRegistryCache at that point.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<CRefTabWnd>()> make;
        std::function<std::int32_t()> expected;
    };
    const std::vector<Case> cases = {
        {"Instruments", [] { return Show<CWideIssuesWnd>(); }, [&] { return std::int32_t(Seed("Issue")); }},
        {"Firms", [] { return Show<CParticipantsWnd>(); }, [&] { return std::int32_t(Seed("Firm")); }},
        {"Wks", [] { return Show<CWksWnd>(); }, [&] { return std::int32_t(Seed("Workstation")); }},
        {"Admin Assets", [] { return Show<CAdminAssetWnd>(); }, [&] { return std::int32_t(Seed("Asset")); }},
        {"Legal Limit", [] { return Show<CLegalLimitWnd>(); }, [&] { return std::int32_t(Seed("LegalLimit")); }},
        {"Admin Bonds", [] { return Show<CAdminBondWnd>(); }, [&] { return std::int32_t(Seed("Bond")); }},
        {"Info", [] { return Show<CInfoWnd>(); }, [&] { return std::int32_t(theRegistryCache->GetRowCount()); }},
        {"Admin Settlement Pairs", [] { return Show<CAdminSettlPairWnd>(); },
         [&] { return std::int32_t(Seed("SettlPair")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CRefTabWnd> window = c.make();
        ASSERT_NE(window->List(), nullptr);
        const std::int32_t expected = c.expected();
        // An expectation of 0 would be met by a list that never loaded, so the table itself must
        // hold rows.
        EXPECT_GT(expected, 0);
        EXPECT_TRUE(WaitRows(window->List(), expected)) << window->List()->GetRowCount() << " of " << expected;
        EXPECT_EQ(window->List()->Id(), window->List()->Id());
        EXPECT_EQ(ControlId(window->Host()), kTabHostId);
    }
}

TEST_F(RefTabs, IdentityAndLayout)
{
    auto issues = Show<CWideIssuesWnd>(600, 300);
    EXPECT_EQ(issues->GetCommandId(), 5290);
    EXPECT_EQ(issues->GetTitle(), QStringLiteral("Instruments"));
    EXPECT_EQ(issues->GetSettingsKey(), QStringLiteral("CWideIssuesWnd"));
    EXPECT_TRUE(issues->HasContent());
    ASSERT_NE(issues->FilterBar(), nullptr);
    // The bar's height is taken from the window, and the rest of the layout is derived from it: a
    // bar of 30 would leave the host at y 30 with a height of 300 - 30 = 270.
    const int bar = issues->FilterBarHeight();
    EXPECT_GT(bar, 0);
    EXPECT_EQ(issues->FilterBar()->geometry(), QRect(0, 0, 600, bar));
    EXPECT_EQ(issues->Host()->geometry(), QRect(0, bar, 600, 300 - bar));
    // The list under the host is the header's child 1002 and drops no rows itself.
    EXPECT_EQ(ControlId(issues->List()), 1002);
    EXPECT_EQ(issues->List()->GetFlags() & FEW_DROPTARGET, 0u);

    auto legal = Show<CLegalLimitWnd>(500, 200);
    EXPECT_EQ(legal->GetCommandId(), 6040);
    EXPECT_EQ(legal->FilterBar(), nullptr);
    // Without a filter bar the host starts at the top and takes the whole client area.
    EXPECT_EQ(legal->Host()->geometry(), QRect(0, 0, 500, 200));
}

TEST_F(RefTabs, InstrumentFiltersNarrowTheList)
{
    // Taken before the two rows below are added. Of those only ZDEAD is listed, so the unfiltered
    // list holds seed + 1 rows, and seed rows once deleted instruments are hidden.
    const std::int32_t seed = std::int32_t(Seed("Issue"));
    // One deleted instrument of a listing of its own, one without a name.
    ASSERT_NE(Data().AddRow("Issue", {{"name", "ZDEAD"}, {"deleted", "D"}, {"lstg", "Q9"}}), 0u);
    ASSERT_NE(Data().AddRow("Issue", {{"name", ""}, {"lstg", "L1"}}), 0u);
    auto window = Show<CWideIssuesWnd>();
    CFEListWnd* list = window->List();
    // Every named instrument, the deleted one too.
    ASSERT_TRUE(WaitRows(list, seed + 1));

    // For instruments the flag travels in the parameter itself, 0 to hide deleted rows and 1 to
    // show them. The firm notice differs: it takes the address of an int.
    SendFeMessage(window.get(), UM_NOTIFY, FILTER_ISSUE_DELETED, 0);
    EXPECT_TRUE(WaitRows(list, seed));
    for (const QString& name : Names(*this, list)) EXPECT_NE(name, QStringLiteral("ZDEAD"));

    // The one row of listing Q9 is the deleted ZDEAD, so deleted rows are let back in before the
    // listing filter is set.
    SendFeMessage(window.get(), UM_NOTIFY, FILTER_ISSUE_DELETED, 1);
    const QString listing = QStringLiteral("Q9");
    SendFeMessage(window.get(), UM_NOTIFY, FILTER_LISTING, Text(listing));
    ASSERT_TRUE(WaitRows(list, 1));
    EXPECT_EQ(Names(*this, list), std::vector<QString>{QStringLiteral("ZDEAD")});

    // The listing must match exactly; "B" is no listing of any row.
    const QString partial = QStringLiteral("B");
    SendFeMessage(window.get(), UM_NOTIFY, FILTER_LISTING, Text(partial));
    EXPECT_TRUE(WaitRows(list, 0));
    // A null string takes the listing filter off. Deleted rows are still shown at this point,
    // hence seed + 1 again and not seed.
    const QString none;
    SendFeMessage(window.get(), UM_NOTIFY, FILTER_LISTING, Text(none));
    EXPECT_TRUE(WaitRows(list, seed + 1));

    // The text filter, upper-cased, token by token.
    const QString text = QStringLiteral("sber");
    SendFeMessage(window.get(), UM_NOTIFY, FILTER_ISSUE_TEXT, Text(text));
    EXPECT_EQ(theIssueCache->GetFilterText(), QStringLiteral("SBER"));
    // The number of matches is not fixed here, just its bounds: at least one row, so the filter
    // did not empty the list, and fewer than seed, so it did narrow it. The names are then checked
    // one by one.
    ASSERT_TRUE(PumpUntil([&] { return list->GetRowCount() >= 1 && list->GetRowCount() < seed; }));
    for (const QString& name : Names(*this, list)) EXPECT_TRUE(name.contains(QStringLiteral("SBER"))) << name.toStdString();
}

TEST_F(RefTabs, LiveChangesReachTheInstrumentView)
{
    const std::int32_t seed = std::int32_t(Seed("Issue"));
    auto window = Show<CWideIssuesWnd>();
    CFEListWnd* list = window->List();
    ASSERT_TRUE(WaitRows(list, seed));
    // No seeded instrument is marked deleted, so the count stays at seed. The setting takes effect
    // further down, when the new row gets its mark.
    SendFeMessage(window.get(), UM_NOTIFY, FILTER_ISSUE_DELETED, 0);
    ASSERT_TRUE(WaitRows(list, seed));

    const std::uint32_t id = Data().AddRow("Issue", {{"name", "AANEW"}, {"lstg", "L1"}});
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WaitRows(list, seed + 1));
    // The new row has to come out first although it arrived last: live rows go in at their sorted
    // place and are not appended.
    EXPECT_EQ(Names(*this, list).front(), QStringLiteral("AANEW"));
    // Marked deleted while deleted rows are hidden: it leaves the view.
    ASSERT_TRUE(Data().UpdateRow("Issue", id, {{"deleted", "D"}}));
    EXPECT_TRUE(WaitRows(list, seed));
    // The global cache still holds it.
    EXPECT_GE(theIssueCache->IndexOfName(QStringLiteral("AANEW")), 0);
}

TEST_F(RefTabs, ClosingTheInstrumentsTabDetachesItsView)
{
    {
        // The window lives in this inner scope so that its destructor has run before the checks
        // that follow.
        auto window = Show<CWideIssuesWnd>();
        ASSERT_TRUE(WaitRows(window->List(), std::int32_t(Seed("Issue"))));
        EXPECT_EQ(theIssueCache->GetView(), window->View());
        const QString text = QStringLiteral("GAZ");
        // Leaves a filter text behind on purpose of the later check: after closing, the cache's
        // text must be empty again, which would prove nothing if it had never been set.
        SendFeMessage(window.get(), UM_NOTIFY, FILTER_ISSUE_TEXT, Text(text));
    }
    // The cache outlives the window. A view pointer left in it would be used for the next arriving
    // row, after the view is gone.
    EXPECT_EQ(theIssueCache->GetView(), nullptr);
    EXPECT_EQ(theIssueCache->GetFilterText(), QString());
    // Rows keep arriving into the global cache and feed no list.
    ASSERT_NE(Data().AddRow("Issue", {{"name", "AFTER"}}), 0u);
    EXPECT_TRUE(WaitFor([&] { return theIssueCache->IndexOfName(QStringLiteral("AFTER")) >= 0; }));
}

TEST_F(RefTabs, FirmFiltersAndLiveEdits)
{
    const std::int32_t seed = std::int32_t(Seed("Firm"));
    auto window = Show<CParticipantsWnd>();
    CFEListWnd* list = window->List();
    ASSERT_TRUE(WaitRows(list, seed));
    EXPECT_EQ(window->GetCommandId(), 5305);

    const std::uint32_t id = Data().AddRow("Firm", {{"name", "ZZFIRM"}});
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WaitRows(list, seed + 1));
    // The update is not waited for by itself. With deleted rows hidden, the count can fall from
    // seed + 1 to seed only when the mark has arrived too, so the next wait covers both.
    ASSERT_TRUE(Data().UpdateRow("Firm", id, {{"deleted", "D"}}));
    // The firm notice reads the flag through a pointer, so it needs a variable that lives through
    // the call.
    const int hide = 0;
    SendFeMessage(window.get(), UM_NOTIFY, FILTER_FIRM_DELETED, reinterpret_cast<std::intptr_t>(&hide));
    EXPECT_TRUE(WaitRows(list, seed));
    const int show = 1;
    SendFeMessage(window.get(), UM_NOTIFY, FILTER_FIRM_DELETED, reinterpret_cast<std::intptr_t>(&show));
    EXPECT_TRUE(WaitRows(list, seed + 1));

    // The lower-case text finds ZZFIRM, so the case of what was typed does not matter. The firm is
    // marked deleted and shows up because deleted rows were switched on just before.
    const QString text = QStringLiteral("zzf");
    SendFeMessage(window.get(), UM_NOTIFY, FILTER_FIRM_TEXT, Text(text));
    ASSERT_TRUE(WaitRows(list, 1));
    EXPECT_EQ(Names(*this, list), std::vector<QString>{QStringLiteral("ZZFIRM")});
    // The messages of the firm filter panel the tab does not use are taken and ignored.
    EXPECT_EQ(SendFeMessage(window.get(), 0x4F8, 1, 1), 0);
    EXPECT_EQ(list->GetRowCount(), 1);
}

TEST_F(RefTabs, DroppedTradeSelectsItsInstrument)
{
    auto window = Show<CWideIssuesWnd>();
    CFEListWnd* list = window->List();
    ASSERT_TRUE(WaitRows(list, std::int32_t(Seed("Issue"))));
    // The position of SBER is worked out from the list as shown, so the check on the current row
    // does not depend on how many instruments are seeded.
    const std::vector<QString> names = Names(*this, list);
    const auto sber = std::find(names.begin(), names.end(), QStringLiteral("SBER"));
    ASSERT_NE(sber, names.end());

    // Builds a drop the way a drag source would: one row with one filled column, under a table
    // name and a class tag, written in the universal format. The column is looked up again by name
    // because SetCString takes its index.
    auto dropped = [](const char* table, const char* tag, const char* column, const QString& value) {
        CFEDataObject data;
        data.tableName = QString::fromLatin1(table);
        data.classTag = QString::fromLatin1(tag);
        data.AddColumn(QString::fromLatin1(column), 18);
        const std::int32_t row = data.AddRows(1);
        data.SetCString(data.FindColumn(QString::fromLatin1(column)), row, value);
        DataTransferObject object;
        object.content.universal = data.WriteToGlobal();
        return object;
    };

    // A trade is taken: its instrument becomes current and the tab is brought forward.
    const DataTransferObject trade = dropped("Trade", "class_CTradeItem", "issue_name", QStringLiteral("sber"));
    ASSERT_TRUE(window->MatchData(&trade, 0, 5, 5));
    EXPECT_EQ(window->ReadData(&trade, 0, 5, 5), 1);
    // The dropped name is lower-case and still finds SBER, so the lookup ignores case.
    EXPECT_EQ(list->GetCurrentRow(), std::int32_t(sber - names.begin()));
    // The command that brings the tab forward is awaited through the event loop, not expected on
    // return from ReadData.
    ASSERT_TRUE(PumpUntil([&] { return !main->commands.empty(); }));
    EXPECT_EQ(main->commands, std::vector<unsigned>{5290});

    // A firm row is not in the instruments' accept table.
    const DataTransferObject firm = dropped("Firm", "", "firm_name", QStringLiteral("HELX"));
    EXPECT_FALSE(window->MatchData(&firm, 0, 5, 5));
    // A name that matches no row is not consumed and selects nothing.
    list->SelectRow(0, false);
    const DataTransferObject unknown = dropped("Issue", "ONLY_ISSUE", "issue_name", QStringLiteral("NOSUCH"));
    EXPECT_EQ(window->ReadData(&unknown, 0, 5, 5), 0);
    EXPECT_EQ(list->GetCurrentRow(), 0);
    // Gives a wrongly sent command time to arrive. The one command counted is still that of the
    // trade.
    Pump();
    EXPECT_EQ(main->commands.size(), 1u);

    // The firms tab takes a firm row.
    auto firms = Show<CParticipantsWnd>();
    ASSERT_TRUE(WaitRows(firms->List(), std::int32_t(Seed("Firm"))));
    // This is the same object the instruments tab refused, so what is accepted depends on the tab
    // and not on the data alone.
    EXPECT_TRUE(firms->MatchData(&firm, 0, 5, 5));
    EXPECT_EQ(firms->ReadData(&firm, 0, 5, 5), 1);
    EXPECT_EQ(Cell(firms->List(), firms->List()->GetCurrentRow(), 0), QStringLiteral("HELX"));
}
