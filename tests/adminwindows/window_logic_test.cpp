// The widget-free rules of the events, news and hot-line windows.
#include "CFEDataObject.h"
#include "EventsWnd.h"
#include "HotLineWnd.h"
#include "NewsWnd.h"
#include "AdminWindowsRegistration.h"
#include "TabPages.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Feeds small hand-made states and records to the functions and structs behind these windows and
// compares the results with worked values. Times are built here from plain numbers, and the filter
// tests pass in their own "now", so no result depends on the clock. The filter bar, the body fetch
// and the message stack keep state, so their calls build on each other and cannot be reordered;
// most other checks are single calls. The last test is different: it fills the shared table of
// window makers and empties it again at the end.
PackedTime At(int y, int mo, int d, int h, int mi, int s)
{
    PackedTime t;
    t.year = static_cast<std::uint16_t>(y);
    t.month = static_cast<std::uint8_t>(mo);
    t.day = static_cast<std::uint8_t>(d);
    t.hour = static_cast<std::uint8_t>(h);
    t.minute = static_cast<std::uint8_t>(mi);
    t.second = static_cast<std::uint8_t>(s);
    return t;
}

} // namespace

TEST(EventFilterBar, EmptyPickersAskForTheLastTenMinutesAndShowThem)
{
    EventFilterBarState bar;
    bar.firm = QStringLiteral("BRKA");
    bar.mode = 2;
    const PackedTime now = At(2024, 6, 3, 0, 5, 0);
    const EventFilterRecord r = bar.Apply(now);
    // Across midnight: 600 seconds back is the day before.
    EXPECT_EQ(r.from, At(2024, 6, 2, 23, 55, 0));
    EXPECT_EQ(r.to, now);
    // Apply writes the times it chose back into the bar. The assertion also guards the two
    // dereferences below.
    ASSERT_TRUE(bar.from && bar.to);
    EXPECT_EQ(*bar.from, r.from);
    EXPECT_EQ(*bar.to, r.to);
    EXPECT_EQ(r.mode, 2);
    EXPECT_EQ(r.firm, QStringLiteral("BRKA"));
    EXPECT_TRUE(bar.applied);

    // Given values are kept; an edit takes the applied mark away.
    bar.from = At(2024, 1, 1, 0, 0, 0);
    bar.Edited();
    EXPECT_FALSE(bar.applied);
    // A second Apply at the same time would give 23:55 of the day before if it worked the start
    // out again instead of keeping the given one.
    EXPECT_EQ(bar.Apply(now).from, At(2024, 1, 1, 0, 0, 0));
}

TEST(EventFilterBar, ResetSendsAModeOneFilterWithEmptyTexts)
{
    // Each field gets a value that Reset must not send, so a field carried over into the record
    // would show.
    EventFilterBarState bar;
    bar.from = At(2020, 1, 1, 0, 0, 0);
    bar.firm = QStringLiteral("F");
    bar.in_msg = QStringLiteral("LOGIN");
    bar.category = QStringLiteral("startup");
    bar.mode = 2;
    bar.applied = true;
    const PackedTime now = At(2024, 6, 3, 12, 0, 0);
    const EventFilterRecord r = bar.Reset(now);
    EXPECT_EQ(r.mode, 1);
    // The start is ten minutes before the given time, 12:00 less 600 seconds. The picker's date in
    // 2020 is not used.
    EXPECT_EQ(r.from, At(2024, 6, 3, 11, 50, 0));
    EXPECT_EQ(r.to, now);
    EXPECT_TRUE(r.firm.isEmpty() && r.in_msg.isEmpty() && r.category.isEmpty());
    EXPECT_FALSE(bar.applied);
    EXPECT_EQ(bar.mode, 2); // the bar's own mode stays as the user left it
}

TEST(NewsBodyFetch, OnlyTheItemTheSelectionRestsOnIsFetched)
{
    NewsBodyFetch fetch;
    std::vector<std::int32_t> fetched;
    const auto idle = [&] {
        // Idle gives an id only on the turn when a fetch is due, so the vector records both which
        // items are fetched and how often.
        if (auto id = fetch.Idle()) fetched.push_back(*id);
    };
    // Arrow keys faster than two idle turns: nothing is fetched on the way.
    for (std::int32_t id : {7, 6, 5, 4}) {
        // Each new selection starts the wait again, so the single idle turn after it is not enough
        // to fetch.
        fetch.Select(id);
        idle();
    }
    EXPECT_TRUE(fetched.empty());
    // The second idle turn in a row without a new selection: 4 has now rested long enough, and 7,
    // 6 and 5 are never fetched.
    idle();
    EXPECT_EQ(fetched, std::vector<std::int32_t>{4});
    // Resting on the shown item fetches nothing more.
    idle();
    idle();
    // Selecting the item already fetched must not start another wait, which is why nothing is
    // pending at the end.
    fetch.Select(4);
    idle();
    idle();
    EXPECT_EQ(fetched, std::vector<std::int32_t>{4});
    EXPECT_FALSE(fetch.Pending());
}

TEST(NewsKeywords, OnlyLineEndedInstrumentNamesAreTaken)
{
    const std::set<QString> known = {QStringLiteral("GAZP"), QStringLiteral("SBER"), QStringLiteral("LKOH")};
    const auto isInstrument = [&](const QString& name) { return known.count(name) > 0; };
    struct Case {
        const char* keywords;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"GAZP\nSBER\n", {QStringLiteral("GAZP"), QStringLiteral("SBER")}},
        {"GAZP\nLKOH", {QStringLiteral("GAZP")}},       // the last line has no line feed
        {"dividend\nSBER\n", {QStringLiteral("SBER")}}, // not an instrument
        {"SBER\nSBER\n", {QStringLiteral("SBER")}},     // named twice, taken once
        {"gazp\n", {}},                                  // names compare exactly
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keywords);
        // List comparison also checks order and repeats, so a name taken twice would fail here.
        EXPECT_EQ(NewsKeywordInstruments(QString::fromLatin1(c.keywords), isInstrument), c.expected);
    }
}

TEST(NewsBody, RulesOfDashesOrEqualsTurnWrappingOff)
{
    EXPECT_TRUE(NewsBodyWantsNoWrap(QStringLiteral("Table\n-----\n1 2")));
    // The run may stand in the middle of a line, and three signs are enough.
    EXPECT_TRUE(NewsBodyWantsNoWrap(QStringLiteral("a === b")));
    // Two dashes and two equals signs are not added up: neither run reaches three.
    EXPECT_FALSE(NewsBodyWantsNoWrap(QStringLiteral("a -- b == c")));
}

TEST(NewsDrop, AlertNewsOpensTheItemOtherDataFiltersByInstrument)
{
    CFEDataObject alert;
    alert.tableName = QStringLiteral("News");
    alert.classTag = QStringLiteral("Alert");
    alert.AddColumn(QStringLiteral("id"), 7);
    alert.SetInt(0, alert.AddRows(1), 42);
    const NewsDropRequest show = NewsDropFor(alert);
    EXPECT_EQ(show.kind, NewsDropRequest::ShowItem);
    // The id is read from the "id" column of the dropped row.
    EXPECT_EQ(show.id, 42u);

    CFEDataObject issue;
    issue.tableName = QStringLiteral("Issue");
    issue.classTag = QStringLiteral("ONLY_ISSUE");
    issue.AddColumn(QStringLiteral("issue_name"), CFEDataObject::TypeText8);
    issue.SetCString(0, issue.AddRows(1), QStringLiteral("GAZP"));
    const NewsDropRequest filter = NewsDropFor(issue);
    EXPECT_EQ(filter.kind, NewsDropRequest::FilterInstrument);
    EXPECT_EQ(filter.instrument, QStringLiteral("GAZP"));

    CFEDataObject other;
    other.tableName = QStringLiteral("Firm");
    other.AddColumn(QStringLiteral("name"), CFEDataObject::TypeText8);
    other.SetCString(0, other.AddRows(1), QStringLiteral("FA"));
    // A text column alone is not enough: a row of the Firm table with a "name" column asks for
    // nothing.
    EXPECT_EQ(NewsDropFor(other).kind, NewsDropRequest::None);
}

TEST(HotLineRules, CriticalTextTimeAndColours)
{
    NewsRow row;
    row.moment = At(2026, 12, 14, 9, 5, 7);
    row.subject = QStringLiteral("Trading halted");
    // The long form has seconds and two spaces before the subject, while the time column below
    // stops at the minute. Both write day, month and a two-digit year.
    EXPECT_EQ(CriticalNewsText(row), QStringLiteral("(14/12/26 09:05:07)  Trading halted"));
    EXPECT_EQ(HotLineTimeText(row.moment), QStringLiteral("14/12/26 09:05"));

    struct Case {
        const char* source;
        std::int32_t kind;
        int item;
    };
    // The source matters only for kind 1, where QEL gets 15 and the others, the empty source
    // included, get 16. Kind 2 gives 5 for both sources tried.
    for (const Case& c : std::vector<Case>{{"QEL", 1, 15}, {"EXCH", 1, 16}, {"QEL", 2, 5}, {"EXCH", 2, 5}, {"", 1, 16}}) {
        SCOPED_TRACE(std::string(c.source) + " " + std::to_string(c.kind));
        EXPECT_EQ(HotLineTextColorItem(QString::fromLatin1(c.source), c.kind), c.item);
    }
    // Zero and negative values are raised to 1, and 4 passes unchanged.
    EXPECT_EQ(NormalizeStackAdmin(0), 1);
    EXPECT_EQ(NormalizeStackAdmin(-3), 1);
    EXPECT_EQ(NormalizeStackAdmin(4), 4);
}

TEST(HotLineRules, AdminMessagesNewestFirstAndBounded)
{
    HotLineAdminStack stack;
    stack.Push(At(2026, 1, 1, 0, 0, 0), QStringLiteral("first"));
    stack.Push(At(2026, 1, 1, 0, 0, 1), QStringLiteral("second"));
    EXPECT_EQ(stack.Front().text, QStringLiteral("second"));
    // Taking the front off removes the newest message and uncovers the one before it.
    stack.PopFront();
    EXPECT_EQ(stack.Front().text, QStringLiteral("first"));
    // One message is still on the stack, so this goes past the limit by six. The oldest fall off
    // the far end, and the front is the last number pushed, kMaxMessages + 4.
    for (std::size_t i = 0; i < HotLineAdminStack::kMaxMessages + 5; ++i) stack.Push(PackedTime{}, QString::number(i));
    EXPECT_EQ(stack.Size(), HotLineAdminStack::kMaxMessages);
    EXPECT_EQ(stack.Front().text, QString::number(HotLineAdminStack::kMaxMessages + 4));
}

TEST(HotLineRules, LayoutInRowUnits)
{
    // The width is cx = 1000 and the row unit is b = 20. Each cell starts 2 down and is b - 2 = 18
    // high. The text starts at 7b = 140 and is 1000 - 260 - 6 = 734 wide, so it ends at 874, 6
    // short of the first button.
    const std::array<QRect, 5> r = HotLineLayout(1000, 20);
    EXPECT_EQ(r[0], QRect(0, 2, 40, 18));     // count
    EXPECT_EQ(r[1], QRect(40, 2, 100, 18));   // time
    EXPECT_EQ(r[2], QRect(140, 2, 734, 18));  // text: cx - 13b - 6
    EXPECT_EQ(r[3], QRect(880, 2, 96, 18));   // button 1
    EXPECT_EQ(r[4], QRect(980, 2, 20, 18));   // "X"
}

TEST(AdminWindowsRegistration, TheStripMakesTheseWindowsByTitle)
{
    RegisterAdminWindows();
    for (const char* title : {"  Events  ", "  News  "}) {
        SCOPED_TRACE(title);
        const UpperTabInfo* info = FindUpperTab(QString::fromLatin1(title));
        ASSERT_NE(info, nullptr);
        // Both pointers of the context are null, since the test asks the window only for its
        // command and its settings key.
        std::unique_ptr<CFECurWnd> window(MakeUpperTabWindow(UpperTabContext{nullptr, nullptr, *info}));
        ASSERT_NE(window, nullptr);
        // The window made must agree with the table entry it was found by, in its command here and
        // in its settings key below.
        EXPECT_EQ(window->GetCommandId(), info->command);
        EXPECT_EQ(window->GetSettingsKey(), QString::fromLatin1(info->windowClass));
    }
    // The temporary host lives to the end of this statement, so the cast pointer may be compared
    // but not kept.
    EXPECT_NE(dynamic_cast<HotLineWndHost*>(MakeHotLineHost().get()), nullptr);
    // The makers are shared by the whole program, so they are taken out again and later tests do
    // not see them.
    ClearTabMakers();
    SetHotLineMaker({});
}
