// The filter bars of the trades, orders and reports lists: the records each posts to its list
// window and when, what the window's records change in the bar, the saved settings, and that the
// program installs them as the windows' panels.
#include "CacheTestSupport.h"
#include "ListFilterBars.h"
#include "OffscreenApp.h"

#include "AlertItem.h"
#include "Controls.h"
#include "FeWindow.h"
#include "LookupControls.h"
#include "Profile.h"
#include "QtPump.h"
#include "TradesWnd.h"
#include "WindowMessages.h"

#include <QCheckBox>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Runs during static initialisation, before the test runner starts, so the environment is set up
// ahead of the first test. GoogleTest takes ownership of the object, so nothing here deletes it;
// the pointer only gives the call a place at namespace scope.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new vornatest::OffscreenApp("listfilterbars_tests", vornatest::OffscreenSettings().RunProfile()));

using cachetest::Bytes;
using cachetest::FakeLink;
using cachetest::Feed;
using cachetest::KeyRow;

// Names in a column 0, as the instrument and firm tables give them.
class Names final : public DSTableCache<KeyRow, RowStorage::Pointer> {
public:
    explicit Names(DSConnectionManager& m) : DSTableCache<KeyRow, RowStorage::Pointer>(false, m) {}
    // Closes here, while the overrides below still exist: once the base destructor runs, virtual
    // calls no longer reach this class.
    ~Names() override { Close(); }

protected:
    const char* GetTableName() const override { return "Names"; }
    // The order matches the bytes Fill writes for each row: the 32-bit key, then the text.
    const char* GetFieldList() const override { return "key,name"; }
    const char* GetKeyList() const override { return "key"; }
    // Compares instead of subtracting, so unsigned keys cannot wrap: keys 1 and 2 give -1, equal
    // keys give 0.
    int CompareKeys(const KeyRow& a, const KeyRow& b) const override { return a.key < b.key ? -1 : a.key > b.key; }
    QStringView SearchText(const KeyRow& row) const override { return row.name; }
    void FormatCell(const KeyRow& row, std::int32_t, QString& text) const override { text = row.name; }
};

// The list window: keeps every record its bar posts.
class ListWindow final : public FeWidget {
public:
    ListWindow()
    {
        HandleMessage(UM_POSTOBJECT, [this](FeMessage& m) -> std::intptr_t {
            // The second type is tried only when the first take yields nothing, so one message
            // adds to at most one of the vectors. A payload of neither type is dropped and still
            // answered with 1.
            if (auto s = m.TakePayload<FilterSelectionPayload>()) selections.push_back(s->value);
            else if (auto r = m.TakePayload<ReportsFilterRecord>()) reports.push_back(*r);
            return 1;
        });
    }
    std::vector<FilterSelection> selections;
    std::vector<ReportsFilterRecord> reports;
};

// Each test gets fresh tables, window and link, but the profile and the issue groups outlive a
// test and are therefore reset by hand.
class ListFilterBarsTest : public ::testing::Test {
public:
    ListFilterBarsTest() : manager(&link), issues(manager), firms(manager)
    {
        Fill(issues, {"GAZP", "SBER", "OFZ2601"});
        Fill(firms, {"BRKA", "BRKB"});
        ProfileFile profile = AppProfile();
        // Bars save their settings into these sections, so values left by an earlier test would
        // otherwise be the starting state of the next one.
        for (const char16_t* s : {u"TradesFilter", u"AllQuotesFilter", u"ReportsFilter"}) profile.DeleteSection(s);
        GetIssueGroups().clear();
    }
    ~ListFilterBarsTest() override { GetIssueGroups().clear(); }

    // Loads a table through the fake link as one complete replication: open, begin, rows, end.
    // Keys count from 1 in list order, so "SBER" in the instruments gets key 2; the same key goes
    // into the row's bytes and to Add.
    void Fill(Names& table, std::initializer_list<const char*> names)
    {
        table.OpenDynamic();
        Feed feed(manager, table);
        feed.Begin();
        std::uint32_t k = 1;
        for (const char* n : names) {
            Bytes b;
            b.u32(k).c(n);
            feed.Add(k++, b);
        }
        feed.ReplEnd();
    }
    // The caller deletes the returned bar itself, and does so before reading back the settings
    // that the bar saves.
    template <class Bar>
    Bar* Make(Bar* bar)
    {
        bar->CreateBar(&window);
        vornatest::Pump(); // the first refill
        return bar;
    }
    // Acts as a user picking an item. Qt does not emit activated when the index is set from code,
    // so it is emitted by hand. A text that is not in the box gives index -1, which clears the
    // selection.
    static void Choose(LookupComboBoxBase* box, const QString& text)
    {
        box->setCurrentIndex(box->findText(text));
        emit box->activated(box->currentIndex());
    }

    // Declaration order matters: the manager takes the link's address and the tables take the
    // manager. Destruction runs in reverse, so the tables close while both still exist.
    FakeLink link;
    DSConnectionManager manager;
    Names issues;
    Names firms;
    ListWindow window;
};

TEST_F(ListFilterBarsTest, TradesBarSavedWithoutAFilterPostsAnEmptyRecordAtItsFirstRefill)
{
    ProfileFile profile = AppProfile();
    profile.WriteString(u"TradesFilter", u"Issue", u"GAZP");
    // The value 2 is the mode without a filter, as the checked radio button below shows.
    profile.WriteString(u"TradesFilter", u"IsGroup", u"2");
    {
        auto* bar = Make(new CTradesFilterDlg(&issues));
        EXPECT_EQ(bar->IssueBox()->count(), 3);
        EXPECT_FALSE(bar->IssueBox()->isEnabled());
        EXPECT_FALSE(bar->GroupBox()->isEnabled());
        EXPECT_TRUE(bar->Radio(CTradesFilterDlg::NoFilter)->isChecked());
        // Records arrive through the event loop, so the test waits for the second one, up to the
        // limit, before it checks the exact count.
        vornatest::PumpUntil([&] { return window.selections.size() >= 2; }, 10000);
        // The first record has the saved text; the refill then posts the mode's record.
        ASSERT_EQ(window.selections.size(), 2u);
        EXPECT_EQ(window.selections[0].text, QStringLiteral("GAZP"));
        EXPECT_TRUE(window.selections[1].text.isEmpty());
        EXPECT_TRUE(bar->GetText().isEmpty());
        delete bar;
    }
    // The refill emptied the text, so the saved instrument is gone while the mode stays 2.
    EXPECT_EQ(profile.GetString(u"TradesFilter", u"Issue"), u"");
    EXPECT_EQ(profile.GetString(u"TradesFilter", u"IsGroup"), u"2");
}

TEST_F(ListFilterBarsTest, TradesBarPostsTheChosenInstrumentOrGroup)
{
    FilterSelection blue(QStringLiteral("Blue chips"));
    blue.mode = FilterSelection::Group;
    blue.items = QStringList{QStringLiteral("GAZP"), QStringLiteral("SBER")};
    GetIssueGroups().push_back(blue);
    auto* bar = Make(new CAllQuotesFilterDlg(&issues));
    // Drops what creation posted, so the counts below start from zero.
    window.selections.clear();
    Choose(bar->IssueBox(), QStringLiteral("SBER"));
    vornatest::Pump();
    ASSERT_EQ(window.selections.size(), 1u);
    EXPECT_EQ(window.selections[0].text, QStringLiteral("SBER"));
    EXPECT_EQ(bar->GetMode(), CTradesFilterDlg::Instrument);

    // Neither this switch nor the reload posts a record: the count of 2 below is the instrument's
    // record plus the chosen group's.
    bar->SetModeAndPost(CTradesFilterDlg::Group, false);
    bar->ReloadGroups();
    Choose(bar->GroupBox(), QStringLiteral("Blue chips"));
    vornatest::Pump();
    ASSERT_EQ(window.selections.size(), 2u);
    EXPECT_EQ(window.selections[1], blue);
    // The empty first item posts an empty text and stays in the group mode.
    Choose(bar->GroupBox(), QString());
    vornatest::Pump();
    ASSERT_EQ(window.selections.size(), 3u);
    EXPECT_TRUE(window.selections[2].text.isEmpty());
    EXPECT_EQ(bar->GetMode(), CTradesFilterDlg::Group);
    delete bar;
    // The group mode is saved as 1, in this bar's own section and not in TradesFilter.
    EXPECT_EQ(AppProfile().GetString(u"AllQuotesFilter", u"IsGroup"), u"1");
}

TEST_F(ListFilterBarsTest, TradesBarMirrorsTheWindowsRecordsWithoutPosting)
{
    auto* bar = Make(new CTradesFilterDlg(&issues));
    // Lets records still queued from creation arrive before they are counted; a late one would
    // look like a post made by ApplyFilter.
    vornatest::Pump();
    const std::size_t posted = window.selections.size();
    bar->ApplyFilter(FilterSelection(QStringLiteral("OFZ2601")));
    EXPECT_EQ(bar->IssueBox()->currentText(), QStringLiteral("OFZ2601"));
    EXPECT_EQ(bar->GetText(), QStringLiteral("OFZ2601"));
    EXPECT_EQ(bar->GetMode(), CTradesFilterDlg::NoFilter); // the mode is not the record's to change
    // A wrongly posted record would show up only after the event loop has run.
    vornatest::Pump();
    EXPECT_EQ(window.selections.size(), posted);
    delete bar;
}

TEST_F(ListFilterBarsTest, ReportsBarKeepsItsMaskWhenARecordTurnsTheMaskOff)
{
    ProfileFile profile = AppProfile();
    // Written before the bar is made, because the bar takes its starting mask from the profile.
    profile.WriteString(u"ReportsFilter", u"UseAct", u"1");
    profile.WriteString(u"ReportsFilter", u"Act", u"6");
    auto* bar = Make(new CReportsFilterDlg(&issues, &firms));
    ASSERT_FALSE(window.reports.empty());
    EXPECT_EQ(window.reports[0].actMask, 6);
    EXPECT_EQ(bar->GetActMask(), 6);
    bar->ApplyReportsFilter(ReportsFilterRecord(QStringLiteral("GAZP"), QStringLiteral("brka"), -1));
    EXPECT_FALSE(bar->UseMaskBox()->isChecked());
    // GetActMask gives the mask in force, -1 while the box is unchecked; GetMask keeps the stored
    // 6 for when it is checked again.
    EXPECT_EQ(bar->GetActMask(), -1);
    EXPECT_EQ(bar->GetMask(), 6);
    EXPECT_EQ(bar->IssueBox()->currentText(), QStringLiteral("GAZP"));
    EXPECT_EQ(bar->ContraBox()->currentText(), QStringLiteral("BRKA")); // the firm ignoring case
    EXPECT_FALSE(bar->NoFilterBox()->isChecked());
    // Checking the box again brings the mask back.
    window.reports.clear();
    bar->OnUseMask(true);
    vornatest::Pump();
    ASSERT_EQ(window.reports.size(), 1u);
    // The firm is posted as the record spelled it, "brka", although the combo shows "BRKA".
    EXPECT_EQ(window.reports[0], ReportsFilterRecord(QStringLiteral("GAZP"), QStringLiteral("brka"), 6));
    // A record of the same instrument changes neither combo.
    bar->ApplyReportsFilter(ReportsFilterRecord(QStringLiteral("GAZP"), QStringLiteral("BRKB"), 6));
    EXPECT_EQ(bar->ContraBox()->currentText(), QStringLiteral("BRKA"));
    // No filter: both texts emptied and posted.
    window.reports.clear();
    bar->OnNoFilter();
    vornatest::Pump();
    ASSERT_EQ(window.reports.size(), 1u);
    // Only the two texts are cleared; the mask of 6 stays in force.
    EXPECT_EQ(window.reports[0], ReportsFilterRecord(QString(), QString(), 6));
    delete bar;
    // Saved as 1 because the box was checked again after the record had turned it off.
    EXPECT_EQ(profile.GetString(u"ReportsFilter", u"UseAct"), u"1");
    EXPECT_EQ(profile.GetString(u"ReportsFilter", u"Act"), u"6");
}

TEST_F(ListFilterBarsTest, TheProgramInstallsTheBarsAsTheListWindowsPanels)
{
    // Comes before the window is created, so that the factory is in place when the panel is
    // needed.
    RegisterListFilterBars();
    {
        CTradesWnd trades(&manager);
        trades.resize(600, 300);
        trades.Create();
        // The cast gives null both for a missing panel and for a panel of another type.
        EXPECT_NE(dynamic_cast<CTradesFilterDlg*>(trades.Panel()), nullptr);
        EXPECT_GT(trades.PanelHeight(), 0);
    }
    // The factory outlasts this test, so it is removed once the window is gone and later windows
    // do not get these bars.
    SetFilterPanelFactory(nullptr);
}

} // namespace
