// The environment's tables against the simulator on loopback: decoding by the scheme, the rows
// each table ignores, evaluation only after the initial load, and the one-shot row read of an
// activation.
#include "AlertEvaluation.h"
#include "AlertFiring.h"
#include "AlertTables.h"
#include "AlertsDataEnv.h"
#include "ClipboardTarget.h"
#include "IssueRow.h"
#include "SimDsFixture.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

using vornatest::WaitUntil;

// For the "d" and "s" texts the type holds the digits before the point in the upper half and those
// after it in the lower: "d16.5" is 16 * 65536 + 5 = 1048581. An "s" also sets 0x8000, so "s26.2"
// is 26 * 65536 + 32768 + 2 = 1736706.
TEST(SchemeFieldTypeOf, FormatTexts)
{
    struct Case {
        const char* format;
        std::int32_t type;
        std::int32_t size;
    };
    const Case cases[] = {
        {"d16.5", 1048581, 16}, {"s26.2", 1736706, 26}, {"d16.0", 0x100000, 16}, {"u4", 7, 4},  {"u1", 7, 1},
        {"i1", 6, 1},           {"c31", 18, 1},         {"w255", 18, 1},         {"a0", 18, 1}, {"o255", 20, 2},
        {"t0", 14, 8},          {"x9", -1, 3},          {"", -1, 3},
    };
    for (const Case& c : cases) {
        // The 3 passed here is the size expected back for "x9" and the empty text, which have no
        // type and give -1.
        const SchemeFieldKind k = SchemeFieldType(c.format, 3);
        EXPECT_EQ(k.type, c.type) << c.format;
        EXPECT_EQ(k.size, c.size) << c.format;
    }
}

vornatest::SimDsOptions Options()
{
    vornatest::SimDsOptions o;
    o.dirPrefix = "alerts";
    o.scheme = vornatest::SimDsOptions::Scheme::Installed;
    return o;
}

// Each test changes the simulator's data through Data() and then looks at what env made of it.
// Table rows are read under DSLockGuard and the alert log under its own AlertsEnvLock.
class AlertTablesSim : public vornatest::SimDsFixture {
public:
    AlertTablesSim() : SimDsFixture(Options()) {}

protected:
    void SetUp() override
    {
        SimDsFixture::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so without this check the
        // code below would go on with a manager or scheme that may not be set up.
        if (HasFatalFailure()) return;
        // A locale that groups thousands with commas: the alerts keep the program's own style.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        env = std::make_unique<CAlertsDataEnv>(nullptr, manager, *scheme);
        // Names go by position, starting from Type 1: a fired alert of Type 1 is named "Change"
        // and one of Type 3 "News". The second entry is left blank.
        env->SetTypeNames({{QStringLiteral("Change"), {}}, {}, {QStringLiteral("News"), {}}});
        // All six tables must finish their first load before a test changes data, because rows
        // that belong to a load fire no alerts.
        for (DSTableBase* t : std::initializer_list<DSTableBase*>{env->IssueFeed.get(), env->NewsFeed.get(),
                                                                 env->QuoteFeed.get(), env->PickerIssues.get(),
                                                                 env->PickerFirms.get(), env->NewsSources.get()})
            ASSERT_EQ(t->WaitSynchronized(10000), 1);
    }
    void TearDown() override
    {
        // The environment was built on the manager and scheme of the base fixture, so it has to go
        // before the base takes them down.
        env.reset();
        SimDsFixture::TearDown();
    }

    // Takes the lock on each call, so it can be polled from a wait while alerts are still being
    // logged.
    std::size_t LogSize()
    {
        AlertsEnvLock hold(env->LogAlerts);
        return env->LogAlerts.records.size();
    }
    // Returns a copy, which stays valid after the lock is gone. An index past the end throws, so
    // wait for LogSize() to reach the entry first.
    CAlertItem LogAt(std::size_t i)
    {
        AlertsEnvLock hold(env->LogAlerts);
        return env->LogAlerts.records.at(i);
    }
    // Throws if the simulator has no instrument of that name, rather than going on with a wrong
    // id.
    std::uint32_t IssueId(const char* name) { return Data().FindRows("Issue", "name", name).at(0); }

    std::unique_ptr<CAlertsDataEnv> env;
};

TEST_F(AlertTablesSim, TablesDecodeTheSimulatorsRows)
{
    {
        DSLockGuard lock(manager);
        EXPECT_EQ(static_cast<std::size_t>(env->IssueFeed->GetRowCount()), Data().RowCount("Issue"));
        EXPECT_EQ(env->PickerIssues->GetRowCount(), env->IssueFeed->GetRowCount());
        EXPECT_EQ(static_cast<std::size_t>(env->PickerFirms->GetRowCount()), Data().RowCount("Firm"));
        EXPECT_EQ(static_cast<std::size_t>(env->NewsFeed->GetRowCount()), Data().RowCount("News"));
        EXPECT_EQ(static_cast<std::size_t>(env->QuoteFeed->GetRowCount()), Data().RowCount("Quote"));
        // With no rows the loop below would pass without having checked anything.
        ASSERT_GT(env->NewsSources->GetRowCount(), 0);
        for (std::int32_t i = 0; i < env->NewsSources->GetRowCount(); ++i)
            EXPECT_EQ(env->NewsSources->RowAt(i).section, QStringLiteral("bl_news"));
        // Issue rows by name; prices in the price format of the scheme.
        for (std::int32_t i = 1; i < env->IssueFeed->GetRowCount(); ++i)
            EXPECT_LE(CompareIssueNames(env->IssueFeed->RowAt(i - 1).name, env->IssueFeed->RowAt(i).name), 0);
    }
    const std::uint32_t id = IssueId("SBER");
    AlertIssueRow row;
    ASSERT_TRUE(env->IssueFeed->FindByName(QStringLiteral("SBER"), row));
    EXPECT_EQ(row.id, id);
    EXPECT_EQ(row.fullName.toStdString(), Data().GetValue("Issue", id, "full_name"));
    EXPECT_EQ(row.bid.priceFormat, BCD_PRICE);
    EXPECT_EQ(row.trade.quantityFormat, BCD_QUANTITY);
    // Compares prices as decimal numbers and not as text, so a different count of trailing zeros
    // does not matter. An empty text in the simulator stands for zero, which is what expected
    // starts from.
    for (const auto& [side, column] : {std::pair{&row.bid, "bid_inside_price"}, std::pair{&row.ask, "ask_inside_price"},
                                       std::pair{&row.trade, "trade_price"}}) {
        BcdPrice expected = BcdPrice::Zero();
        const std::string text = Data().GetValue("Issue", id, column);
        if (!text.empty()) {
            ASSERT_EQ(expected.SetText(text.c_str()), R_SUCCESS) << text;
        }
        EXPECT_EQ(BcdCompare(side->price.data(), BCD_PRICE, expected.data(), BCD_PRICE), 0) << column;
        EXPECT_EQ(side->priceCurrency, row.priceCurrency);
    }
    EXPECT_EQ(row.type, static_cast<std::uint32_t>(std::stoul(Data().GetValue("Issue", id, "type"))));
    // The lookup needs the whole name in the same case: neither the beginning "SBE" nor the
    // lower-case "sber" finds SBER.
    EXPECT_FALSE(env->IssueFeed->FindByName(QStringLiteral("SBE"), row));
    EXPECT_FALSE(env->IssueFeed->FindByName(QStringLiteral("sber"), row));

    // News subjects and bodies are wide in this scheme.
    const std::uint32_t news = Data().FindRows("News", "source_id", Data().GetValue("News", 1, "source_id")).at(0);
    {
        DSLockGuard lock(manager);
        // The index is -1 when the id is absent, so it has to be checked before RowAt uses it.
        const std::int32_t at = env->NewsFeed->IndexOfId(news);
        ASSERT_GE(at, 0);
        EXPECT_EQ(env->NewsFeed->RowAt(at).subject.toStdString(), Data().GetValue("News", news, "subject"));
        EXPECT_EQ(env->NewsFeed->RowAt(at).body.toStdString(), Data().GetValue("News", news, "body"));
    }
    // A quote of type 'B' is a bid.
    const std::uint32_t bid = Data().FindRows("Quote", "type", "B").at(0);
    {
        DSLockGuard lock(manager);
        const std::int32_t at = env->QuoteFeed->IndexOfId(bid);
        ASSERT_GE(at, 0);
        EXPECT_EQ(env->QuoteFeed->RowAt(at).isAsk, 0);
        EXPECT_EQ(env->QuoteFeed->RowAt(at).issueName.toStdString(), Data().GetValue("Quote", bid, "issue_name"));
    }
}

TEST_F(AlertTablesSim, IgnoredRowsAndUpdates)
{
    const std::uint32_t id = IssueId("GAZP");
    // A deleted mark keeps the previous row in both Issue tables until the delete comes.
    ASSERT_TRUE(Data().UpdateRow("Issue", id, {{"deleted", "*"}, {"full_name", "gone"}}));
    // Clearing the mark lets updates through again. The wait for "back" also gives the rows a
    // known text to be compared with after the second mark.
    ASSERT_TRUE(Data().UpdateRow("Issue", id, {{"deleted", ""}, {"full_name", "back"}}));
    ASSERT_TRUE(WaitFor([&] {
        const std::int32_t at = env->IssueFeed->IndexOfId(id);
        return at >= 0 && env->IssueFeed->RowAt(at).fullName == QStringLiteral("back");
    }));
    ASSERT_TRUE(Data().UpdateRow("Issue", id, {{"deleted", "*"}, {"full_name", "gone"}}));
    // An added row with an empty name is not kept either; its arrival marks the update as handled.
    const std::uint32_t blank = Data().AddRow("Issue", {{"name", ""}});
    const std::uint32_t marker = Data().AddRow("Issue", {{"name", "ZZZZ"}});
    // Both tables are waited for, since each keeps its own rows and one may get the marker before
    // the other.
    ASSERT_TRUE(WaitFor([&] { return env->IssueFeed->IndexOfId(marker) >= 0 && env->PickerIssues->IndexOfId(marker) >= 0; }));
    {
        DSLockGuard lock(manager);
        EXPECT_EQ(env->IssueFeed->IndexOfId(blank), -1);
        // The casts give both tables one common type, which the list in the loop needs.
        for (auto* t : {static_cast<AlertIssueTableBase*>(env->IssueFeed.get()),
                        static_cast<AlertIssueTableBase*>(env->PickerIssues.get())}) {
            const std::int32_t at = t->IndexOfId(id);
            ASSERT_GE(at, 0);
            EXPECT_EQ(t->RowAt(at).fullName, QStringLiteral("back"));
        }
    }
    ASSERT_TRUE(Data().DeleteRow("Issue", id));
    // The marked row leaves both tables only now, with the real delete.
    ASSERT_TRUE(WaitFor([&] { return env->IssueFeed->IndexOfId(id) < 0 && env->PickerIssues->IndexOfId(id) < 0; }));

    // A News update changes nothing (and fires nothing).
    CAlertItem words;
    words.Type = 3;
    words.Enabled = 1;
    // The word occurs in the updated subject below, so the alert would fire if updates of news
    // were evaluated.
    words.Words = {QStringLiteral("Zebra")};
    env->AssignDefinitions({words});
    const std::uint32_t news = Data().FindRows("News", "source_id", Data().GetValue("News", 1, "source_id")).at(0);
    // Read before the update, because afterwards the simulator holds the new subject while the
    // table must still show this one.
    const std::string before = Data().GetValue("News", news, "subject");
    ASSERT_TRUE(Data().UpdateRow("News", news, {{"subject", "Zebra crossing"}}));
    // The marker's subject and body do not contain "Zebra", so the marker itself adds nothing to
    // the log.
    const std::uint32_t newsMarker = Data().AddRow("News", {{"source_id", "ZZ"}, {"subject", "marker"}, {"body", "x"}});
    ASSERT_TRUE(WaitFor([&] { return env->NewsFeed->IndexOfId(newsMarker) >= 0; }));
    {
        DSLockGuard lock(manager);
        EXPECT_EQ(env->NewsFeed->RowAt(env->NewsFeed->IndexOfId(news)).subject.toStdString(), before);
    }
    EXPECT_EQ(LogSize(), 0u);
}

TEST_F(AlertTablesSim, RowsAfterTheLoadFireAlerts)
{
    CAlertItem change;
    change.Type = 1;
    change.Enabled = 1;
    // Only the best bid is watched, which is why the updates below change the bid columns.
    change.PriceMask = CAlertItem::BidPrice;
    change.Issues.text = QStringLiteral("SBER");
    CAlertItem news;
    news.Type = 3;
    news.Enabled = 1;
    news.Issues.text = QStringLiteral("ABCD");
    news.ShowMessage = 1;
    env->AssignDefinitions({change, news});

    const std::uint32_t id = IssueId("SBER");
    // The new price alone is not enough: the "U" in the alert column is what makes the alert fire,
    // and it gives the word "rose" in the message.
    ASSERT_TRUE(Data().UpdateRow("Issue", id, {{"bid_inside_price", "301.25"}, {"bid_change_alert", "U"}}));
    ASSERT_TRUE(WaitUntil([&] { return LogSize() == 1u; }));
    CAlertItem fired = LogAt(0);
    EXPECT_EQ(fired.Message, QStringLiteral("Best Bid price SBER rose"));
    // The price is written with the five decimals of the price format, so 301.25 becomes
    // 301.25000.
    EXPECT_EQ(fired.Price, QStringLiteral("301.25000"));
    EXPECT_EQ(fired.RowId, static_cast<std::int32_t>(id));
    EXPECT_EQ(fired.TypeName, QStringLiteral("Change"));

    // An update without a mark fires nothing; a word inside another word neither.
    ASSERT_TRUE(Data().UpdateRow("Issue", id, {{"bid_inside_price", "302"}, {"bid_change_alert", ""}}));
    // "ABCDE" contains "ABCD" only as part of a longer word. If this row fired, it would put an
    // extra entry in the log, and the RowId check below tells it from the row that should fire.
    Data().AddRow("News", {{"source_id", "RTR"}, {"subject", "ABCDE up"}, {"body", "none"}});
    const std::uint32_t hit = Data().AddRow("News", {{"source_id", "RTR"}, {"subject", "Results of ABCD"}, {"body", "b"}});
    ASSERT_TRUE(WaitUntil([&] { return LogSize() == 2u; }));
    fired = LogAt(1);
    // The title is the instrument name that was found, not the subject of the news.
    EXPECT_EQ(fired.Title, QStringLiteral("ABCD"));
    EXPECT_EQ(fired.RowId, static_cast<std::int32_t>(hit));
    EXPECT_EQ(fired.TypeName, QStringLiteral("News"));

    // The card of the news alert opens the news tab with the row read from the Data Server.
    int code = 0;
    CFEDataObject data;
    // The callback takes the place of the window that would open the tab. The owner pointer given
    // here must come back unchanged.
    env->SetActivationTarget(4, QStringLiteral("BRENK"), QStringLiteral("BLUE"), this,
                             [&](int c, void* owner, CFEDataObject& object) {
                                 EXPECT_EQ(owner, this);
                                 code = c;
                                 // Copied out because the checks run after the callback has
                                 // returned.
                                 data = object;
                                 return 1;
                             });
    // With 1 as the second argument the card goes to the callback; the drag test passes 0. The row
    // has been read and the callback has run by the time this returns, so no wait is needed.
    fired.Activate(env->GetActivationTarget(), 1, nullptr);
    EXPECT_EQ(code, 6);
    EXPECT_EQ(data.tableName, QStringLiteral("News"));
    EXPECT_EQ(data.classTag, QStringLiteral("Alert"));
    ASSERT_EQ(data.GetRowCount(), 1);
    QString subject;
    ASSERT_TRUE(data.GetText(data.FindColumn(QStringLiteral("subject")), 0, subject));
    EXPECT_EQ(subject, QStringLiteral("Results of ABCD"));
    EXPECT_GE(data.FindColumn(QStringLiteral("is_Ask")), 0);
    // Starts non-empty so that the check proves GetText wrote an empty text and did not just leave
    // the variable alone.
    QString issue = QStringLiteral("x");
    data.GetText(data.FindColumn(QStringLiteral("issue_name")), 0, issue);
    EXPECT_TRUE(issue.isEmpty());

    // The instrument card on an ask: "is_Ask" 1 and the instrument's name.
    CAlertItem onAsk = LogAt(0);
    // Works on a copy of the logged bid alert, turned into one on the ask by PriceKind 4.
    onAsk.PriceKind = 4;
    onAsk.Option = 1;
    // Reset, so that the 6 left by the news card cannot pass for a new call.
    code = 0;
    onAsk.Activate(env->GetActivationTarget(), 1, nullptr);
    EXPECT_EQ(code, 1);
    std::uint32_t isAsk = 0;
    ASSERT_TRUE(data.GetInt(data.FindColumn(QStringLiteral("is_Ask")), 0, isAsk));
    EXPECT_EQ(isAsk, 1u);
    data.GetText(data.FindColumn(QStringLiteral("issue_name")), 0, issue);
    EXPECT_EQ(issue, QStringLiteral("SBER"));
    // The two extra columns are "is_Ask" and "issue_name", added to those the scheme gives for the
    // Issue table.
    EXPECT_EQ(data.GetColumnCount(), static_cast<std::int32_t>(SchemeFindTable(*scheme, "Issue")->columns.size()) + 2);
}

// Takes one quote through add, update and delete. The size of an increase and the text of a
// withdrawal both need the row as it was before the change.
TEST_F(AlertTablesSim, QuoteEventsFireWithTheRowBeforeTheUpdate)
{
    CAlertItem volume;
    volume.Type = 6;
    volume.Enabled = 1;
    // The three flags match the three steps below, so each step must add exactly one log entry.
    volume.Activity = CAlertItem::AddQuote | CAlertItem::IncreaseVolume | CAlertItem::WithdrawQuote;
    volume.Issues.text = QStringLiteral("SBER");
    volume.Firms.text = QStringLiteral("BRKA");
    env->AssignDefinitions({volume});
    const std::uint32_t id = Data().AddRow("Quote", {{"type", "A"}, {"issue_name", "SBER"}, {"firm_name", "BRKA"},
                                                     {"price", "310"}, {"qty", "1000"}, {"visible", "1"}});
    ASSERT_TRUE(WaitUntil([&] { return LogSize() == 1u; }));
    EXPECT_EQ(LogAt(0).Message, QStringLiteral("BRKA added SBER Ask"));
    // The alert carries the id of the instrument's row, not of the quote that set it off.
    EXPECT_EQ(LogAt(0).RowId, static_cast<std::int32_t>(IssueId("SBER")));
    ASSERT_TRUE(Data().UpdateRow("Quote", id, {{"qty", "2500"}}));
    ASSERT_TRUE(WaitUntil([&] { return LogSize() == 2u; }));
    EXPECT_EQ(LogAt(1).Message, QStringLiteral("BRKA increased SBER Ask quantity"));
    // The step is new minus old quantity, 2500 - 1000 = 1500. Thousands are split by a space
    // although the default locale set in SetUp would use a comma.
    EXPECT_EQ(LogAt(1).Quantity, QStringLiteral("2 500 (+1 500)"));
    ASSERT_TRUE(Data().DeleteRow("Quote", id));
    ASSERT_TRUE(WaitUntil([&] { return LogSize() == 3u; }));
    // The quote is gone by now, yet the message still names its firm, instrument and side.
    EXPECT_EQ(LogAt(2).Message, QStringLiteral("BRKA withdrew SBER Ask"));
    // Another firm's quote on the same instrument fires nothing.
    Data().AddRow("Quote", {{"type", "B"}, {"issue_name", "SBER"}, {"firm_name", "CITX"}, {"price", "300"}, {"qty", "1"}});
    // A quote that is passed over leaves no trace in the log, so a news row added after it serves
    // as the signal to look.
    const std::uint32_t marker = Data().AddRow("News", {{"source_id", "ZZ"}, {"subject", "marker"}, {"body", "x"}});
    ASSERT_TRUE(WaitFor([&] { return env->NewsFeed->IndexOfId(marker) >= 0; }));
    EXPECT_EQ(LogSize(), 3u);
}

TEST_F(AlertTablesSim, RowsOfALaterLoadAreNoNews)
{
    CAlertItem words;
    words.Type = 3;
    words.Enabled = 1;
    words.Words = {QStringLiteral("Zebra")};
    env->AssignDefinitions({words});
    // The table is loaded again (as after a lost connection) with one more row that matches.
    std::vector<vorna::sim::RowValues> rows;
    for (std::uint32_t id = 1; id <= 100; ++id) {
        // Ids run from 1 to 100 whether or not a row exists; an empty id column means there is
        // none, and it is skipped.
        if (Data().GetValue("News", id, "id").empty()) continue;
        rows.push_back({{"id", std::to_string(id)},
                        {"source_id", Data().GetValue("News", id, "source_id")},
                        {"subject", Data().GetValue("News", id, "subject")},
                        {"body", Data().GetValue("News", id, "body")}});
    }
    // The id 500 lies beyond the copied range, so it cannot clash with a row that was there
    // before.
    rows.push_back({{"id", "500"}, {"source_id", "RTR"}, {"subject", "Zebra seen"}, {"body", "b"}});
    Data().Reload("News", rows);
    // Both conditions are needed: the row may be in the table while the load is still going on,
    // and the check below is meant for the state after its end.
    ASSERT_TRUE(WaitFor([&] { return env->NewsFeed->IndexOfId(500) >= 0 && env->NewsFeed->IsReady(); }));
    EXPECT_EQ(LogSize(), 0u);
    // Once the load has ended, a new row is news again.
    Data().AddRow("News", {{"source_id", "RTR"}, {"subject", "Another zebra"}, {"body", "b"}});
    ASSERT_TRUE(WaitUntil([&] { return LogSize() == 1u; }));
    // The match ignores case, and the title keeps the spelling of the alert's own word: "zebra" in
    // the subject gives "Zebra".
    EXPECT_EQ(LogAt(0).Title, QStringLiteral("Zebra"));
}

TEST_F(AlertTablesSim, DraggedCardCarriesTheRowAsUniversalTable)
{
    MemoryClipboard clipboard;
    SetClipboardTarget(&clipboard);
    // The callback is there only to complete the target; this test looks at what reaches the
    // clipboard target.
    env->SetActivationTarget(4, {}, QStringLiteral("BLUE"), nullptr, [](int, void*, CFEDataObject&) { return 1; });
    CAlertItem card;
    card.Type = 1;
    card.RowId = static_cast<std::int32_t>(IssueId("GAZP"));
    card.PriceKind = 2; // no code applies, a drag goes all the same
    // The 0 asks for a drag. No wait follows, as the drag has been handed over when the call
    // returns.
    card.Activate(env->GetActivationTarget(), 0, nullptr);
    // Reset before the first ASSERT, since a failing one leaves the test at once and the global
    // target would then point to a local object that is gone.
    SetClipboardTarget(nullptr);
    ASSERT_EQ(clipboard.DragCount(), 1);
    ASSERT_TRUE(clipboard.Dragged().universal.has_value());
    // Built from the dragged bytes alone, so the checks see what a receiver of the drag would
    // read.
    CFEDataObject dragged(*clipboard.Dragged().universal);
    EXPECT_EQ(dragged.tableName, QStringLiteral("Issue"));
    QString name;
    dragged.GetText(dragged.FindColumn(QStringLiteral("name")), 0, name);
    EXPECT_EQ(name, QStringLiteral("GAZP"));
    // Starts at 7 so that the 0 checked below must have come from the row.
    std::uint32_t isAsk = 7;
    ASSERT_TRUE(dragged.GetInt(dragged.FindColumn(QStringLiteral("is_Ask")), 0, isAsk));
    EXPECT_EQ(isAsk, 0u);

    // A row id the server does not have: nothing is dragged (the read ends without a row).
    card.RowId = 999999;
    SetClipboardTarget(&clipboard);
    card.Activate(env->GetActivationTarget(), 0, nullptr);
    SetClipboardTarget(nullptr);
    // Still 1 from the first drag: the read that found no row did not start another.
    EXPECT_EQ(clipboard.DragCount(), 1);
}

} // namespace
