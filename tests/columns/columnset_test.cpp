// The free column set: stored layout, hit tests, insert positions and moves, sort state.
#include "ColumnsTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Short forms for the tables below. NC is a separate bit that is joined to one of the three
// alignments.
constexpr std::uint32_t L = kColumnLeft;
constexpr std::uint32_t C = kColumnCentre;
constexpr std::uint32_t R = kColumnRight;
constexpr std::uint32_t NC = kColumnNoClip;

// Starting widths 41, 48, 41, 41 with the 7-pixel measurer: the sample or, where it is wider, the
// caption, and the padding the list leaves on either side of a cell's text.
const ColumnRecord kTestColumns[] = {
    {u"AAAA", 1, L | NC, u" Alpha "},
    {u"BBBBBB", 1, R, u"Beta"},
    {u"CC", 1, C, u"Gamma"},
    {u"DDDDD", 1, L, u"Delta"},
};

// The same with Gamma placed first whenever a layout is read.
const ColumnRecord kPinnedColumns[] = {
    {u"AAAA", 1, L, u"Alpha"},
    {u"BBBBBB", 1, R, u"Beta"},
    {u"CC", 1, C | kColumnFirst, u"Gamma"},
};

// Sets up the definitions only; no column is visible until a layout is loaded or definitions are
// shown. The count must match the array passed in, so the pinned records come with 3.
class TestColumns : public ColumnSet {
public:
    explicit TestColumns(const ColumnRecord* records = kTestColumns, int count = 4) { InitFromRecords(count, records); }
};

// Widths at 7 pixels a character plus 6 of padding: Alpha 5*7+6 = 41, Beta by its sample BBBBBB
// 6*7+6 = 48, Gamma by its caption because CC is narrower, 41. The blanks around Alpha in the
// record are gone from the name.
const std::vector<VisibleColumn> kAllColumns = {
    {"Alpha", 41, L | NC}, {"Beta", 48, R}, {"Gamma", 41, C}, {"Delta", 41, L}};

// Every column shown, at the widths 28, 42, 14 and 35 the geometry cases below are written for.
void ShowAllAtTestWidths(ColumnSet& set)
{
    // The right edges become 28, 70, 84 and 119. The width list has four entries, so the set may
    // not define more columns than that.
    set.ShowAllDefinitions();
    const int widths[] = {28, 42, 14, 35};
    for (int i = 0; i < set.GetCount(); ++i)
        set.SetWidth(i, widths[i]);
}

// The measurer is a base class, so it is installed before a test body creates its first set and
// stays until the test is over.
class ColumnSetTest : public ::testing::Test, public FixedMeasurerTest {};

// The answer and the columns are checked apart, because a load that answers false still leaves
// columns visible: those read so far, or all of them.
struct LoadCase {
    const char* title;
    std::string section; // lines of [TestHdr]
    bool answer;
    std::vector<VisibleColumn> visible;
};

TEST_F(ColumnSetTest, LoadLayoutReadsStoredLayouts)
{
    // Visible lists names that each end in a comma, and each name's key holds name, width and
    // alignment, of which the first letter counts. An unknown name or letter skips that column. A
    // value with too few fields stops the reading with false, so Beta after the short Alpha is not
    // reached. If no column was gained, all are shown at their starting widths. Stored columns
    // carry the alignment alone, which is why Alpha loses NC there but keeps it in the fallback.
    const LoadCase cases[] = {
        {"no section", "", true, kAllColumns},
        {"shown in stored order and form", "Visible=Delta,Alpha,\nDelta=Delta,50,R\nAlpha=Alpha,60,Center\n", true,
         {{"Delta", 50, R}, {"Alpha", 60, C}}},
        {"last name without its comma is dropped", "Visible=Delta,Alpha\nDelta=Delta,50,R\nAlpha=Alpha,60,C\n", true,
         {{"Delta", 50, R}}},
        {"only unknown names: every column", "Visible=Omega,alpha,\nalpha=alpha,60,L\n", true, kAllColumns},
        {"other alignment letter skips the column", "Visible=Delta,Alpha,\nDelta=Delta,50,X\nAlpha=Alpha,60,L\n", true,
         {{"Alpha", 60, L}}},
        {"short value ends the reading", "Visible=Delta,Alpha,Beta,\nDelta=Delta,50,R\nAlpha=Alpha,60\nBeta=Beta,10,L\n",
         false, {{"Delta", 50, R}}},
        {"short first value: every column", "Visible=Alpha,Beta,\nAlpha=Alpha\nBeta=Beta,10,L\n", false, kAllColumns},
        {"listed name without its key: every column", "Visible=Alpha,\n", false, kAllColumns},
        {"a name listed twice shows twice", "Visible=Beta,Beta,\nBeta=Beta,30,L\n", true, {{"Beta", 30, L}, {"Beta", 30, L}}},
        {"the key names the column, not the stored name", "Visible=Beta,\nBeta=Omega,30,R\n", true, {{"Beta", 30, R}}},
        {"unusable widths give the starting width",
         "Visible=Alpha,Beta,Gamma,Delta,\nAlpha=Alpha,-5,L\nBeta=Beta,wide,L\nGamma=Gamma,0,L\nDelta=Delta,70000,L\n", true,
         {{"Alpha", 41, L}, {"Beta", 48, L}, {"Gamma", 0, L}, {"Delta", 41, L}}},
        {"leading digits of a width count", "Visible=Beta,\nBeta=Beta,31px,L\n", true, {{"Beta", 31, L}}},
        {"over-long fields are cut, not refused", "Visible=Beta,\nBeta=Beta,31,R" + std::string(300, 'x') + "\n", true,
         {{"Beta", 31, R}}},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.title);
        // An empty section text gives an empty file, without even the heading.
        TempProfile profile(c.section.empty() ? std::string() : "[TestHdr]\n" + c.section);
        TestColumns set;
        EXPECT_EQ(set.LoadLayout(profile.File(), QStringLiteral("TestHdr")), c.answer);
        EXPECT_EQ(VisibleOf(set), c.visible);
    }
}

TEST_F(ColumnSetTest, ColumnMarkedFirstLeadsWhateverItsStoredPlace)
{
    TempProfile profile("[PinHdr]\nVisible=Alpha,Beta,Gamma,\nAlpha=Alpha,10,L\nBeta=Beta,20,R\nGamma=Gamma,30,C\n");
    TestColumns set(kPinnedColumns, 3);
    ASSERT_TRUE(set.LoadLayout(profile.File(), QStringLiteral("PinHdr")));
    // Gamma is stored last but leads, the others keep their stored order, and its kind no longer
    // carries the mark that put it there.
    EXPECT_EQ(VisibleOf(set), (std::vector<VisibleColumn>{{"Gamma", 30, C}, {"Alpha", 10, L}, {"Beta", 20, R}}));

    // Falling back to every column keeps definition order and clears the mark.
    TempProfile fresh;
    TestColumns all(kPinnedColumns, 3);
    ASSERT_TRUE(all.LoadLayout(fresh.File(), QStringLiteral("PinHdr")));
    EXPECT_EQ(VisibleOf(all), (std::vector<VisibleColumn>{{"Alpha", 41, L}, {"Beta", 48, R}, {"Gamma", 41, C}}));
}

TEST_F(ColumnSetTest, SaveWritesShownColumnsAndKeepsHiddenKeys)
{
    TempProfile profile("[TestHdr]\nDelta=Delta,99,L\n");
    TestColumns set;
    // The section has a key for Delta but no Visible line, so all four columns appear and the
    // stored width of 99 is not used.
    ASSERT_TRUE(set.LoadLayout(profile.File(), QStringLiteral("TestHdr")));
    set.MoveVisible(2, 0); // Gamma, Alpha, Beta, Delta
    set.HideVisible(3);    // Delta hidden
    // Positions count visible columns, so after the move 1 means Alpha.
    set.SetWidth(1, 80);
    ASSERT_TRUE(set.SaveLayout(profile.Guard(), QStringLiteral("TestHdr")));

    // Delta's old line keeps its place and its 99 because a hidden column is not written. The
    // visible ones follow in their shown order, and the list of names comes last.
    const std::vector<std::pair<QString, QString>> expected = {
        {"Delta", "Delta,99,L"}, {"Gamma", "Gamma,41,C"}, {"Alpha", "Alpha,80,L"},
        {"Beta", "Beta,48,R"},   {"Visible", "Gamma,Alpha,Beta,"}};
    EXPECT_EQ(profile.Section(QStringLiteral("TestHdr")), expected);

    // Reading it back gives the same columns (the stored form keeps only the alignment).
    TestColumns again;
    // This file object was opened before the save, so the check also expects it to see what went
    // through the guard.
    ASSERT_TRUE(again.LoadLayout(profile.File(), QStringLiteral("TestHdr")));
    EXPECT_EQ(VisibleOf(again), (std::vector<VisibleColumn>{{"Gamma", 41, C}, {"Alpha", 80, L}, {"Beta", 48, R}}));
}

TEST_F(ColumnSetTest, NothingIsWrittenAfterTheWriteGuardFailed)
{
    TempProfile profile;
    TestColumns set;
    set.ShowAllDefinitions();
    profile.Guard().MarkFailed();
    // A guard that has failed is not an error to the column set: it answers true and leaves the
    // file alone. Only the empty section shows that nothing was written.
    EXPECT_TRUE(set.SaveLayout(profile.Guard(), QStringLiteral("TestHdr")));
    EXPECT_TRUE(profile.Section(QStringLiteral("TestHdr")).empty());
}

TEST_F(ColumnSetTest, HitTestBorderZones)
{
    // Right edges at 28, 70, 84 and 119 (plus margin and offset in the second block).
    struct Case {
        int margin, offset, x, answer, column;
    };
    // Answer 0 is a column's right border, 1 the inside of a column and 2 outside all of them. The
    // border zone reaches 5 pixels to either side: for the edge at 28 it runs from 23 to 33, and
    // 34 is already inside column 1. After the last edge it ends at 124. With margin 30 and offset
    // -10 the columns begin at 20, so the first edge is at 48 and 53 still hits it.
    const Case cases[] = {
        {0, 0, -1, 2, -1}, {0, 0, 0, 1, 0},   {0, 0, 22, 1, 0},  {0, 0, 23, 0, 0},  {0, 0, 28, 0, 0},
        {0, 0, 33, 0, 0},  {0, 0, 34, 1, 1},  {0, 0, 70, 0, 1},  {0, 0, 76, 1, 2},  {0, 0, 79, 0, 2},
        {0, 0, 124, 0, 3}, {0, 0, 125, 2, -1}, {30, -10, 19, 2, -1}, {30, -10, 20, 1, 0}, {30, -10, 53, 0, 0},
    };
    TestColumns set;
    ShowAllAtTestWidths(set);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "margin " << c.margin << " offset " << c.offset << " x " << c.x);
        set.SetLeftMargin(c.margin);
        set.SetScrollOffset(c.offset);
        // Neither a column nor -1, so the check shows that the call sets the value on a miss too.
        int column = 99;
        EXPECT_EQ(set.HitTestBorder(c.x, column), c.answer);
        EXPECT_EQ(column, c.column);
    }
}

TEST_F(ColumnSetTest, InsertPositionsAndColumnRectangles)
{
    TestColumns set;
    ShowAllAtTestWidths(set);
    // The position changes at a column's middle. Column 0 has its middle at 14, so 13 inserts
    // before it and 14 after it; column 1 runs from 28 to 70 with its middle at 49. Points beyond
    // either end give the first or the last position.
    const std::pair<int, int> positions[] = {{-50, 0}, {13, 0}, {14, 1}, {48, 1}, {49, 2}, {119, 4}, {500, 4}};
    for (auto [x, position] : positions)
        EXPECT_EQ(set.GetInsertPosition(x), position) << "x " << x;

    set.SetLeftMargin(30);
    set.SetScrollOffset(-10);
    set.SetHeaderHeight(20);
    // The left edge is margin 30, offset -10 and the 28 pixels of column 0, together 48. The total
    // width below counts the margin but not the scrolling.
    EXPECT_EQ(set.GetColumnRect(1), QRect(48, 0, 42, 20));
    EXPECT_TRUE(set.GetColumnRect(4).isNull());
    EXPECT_TRUE(set.GetColumnRect(-1).isNull());
    EXPECT_EQ(set.GetTotalWidth(), 30 + 119);
    // There is no border zone here: a column owns its left edge and not its right one, so 47 is
    // still column 0, 48 is column 1, and 139, which is 20 + 119, is past the end.
    EXPECT_EQ(set.ColumnAt(19), -1);
    EXPECT_EQ(set.ColumnAt(47), 0);
    EXPECT_EQ(set.ColumnAt(48), 1);
    EXPECT_EQ(set.ColumnAt(138), 3);
    EXPECT_EQ(set.ColumnAt(139), -1);
}

TEST_F(ColumnSetTest, MoveVisibleCountsTheTargetBeforeRemoval)
{
    struct Case {
        int from, to;
        std::vector<QString> order;
    };
    // The target is a gap in the order before the move. From 0 to 3 puts Alpha before Delta, which
    // is place 2 once Alpha has left its old one. Moving 1 to 1 or to 2 therefore changes nothing,
    // 4 is the end, and 5 is out of range and ignored.
    const Case cases[] = {
        {2, 0, {"Gamma", "Alpha", "Beta", "Delta"}}, {0, 3, {"Beta", "Gamma", "Alpha", "Delta"}},
        {0, 4, {"Beta", "Gamma", "Delta", "Alpha"}}, {3, 0, {"Delta", "Alpha", "Beta", "Gamma"}},
        {1, 1, {"Alpha", "Beta", "Gamma", "Delta"}}, {1, 2, {"Alpha", "Beta", "Gamma", "Delta"}},
        {5, 0, {"Alpha", "Beta", "Gamma", "Delta"}}, {0, 5, {"Alpha", "Beta", "Gamma", "Delta"}},
    };
    for (const Case& c : cases) {
        TestColumns set;
        set.ShowAllDefinitions();
        set.MoveVisible(c.from, c.to);
        std::vector<QString> order;
        for (const VisibleColumn& v : VisibleOf(set))
            order.push_back(v.name);
        EXPECT_EQ(order, c.order) << "from " << c.from << " to " << c.to;
    }
}

TEST_F(ColumnSetTest, ShowHideAndFindByName)
{
    TestColumns set;
    EXPECT_EQ(set.GetCount(), 0); // nothing shown until a layout is read
    ASSERT_EQ(set.GetDefinitionCount(), 4);
    EXPECT_EQ(set.GetDefinitionName(0), "Alpha");
    // The definition reports the bare alignment, while the same column once visible, checked
    // below, still has its no-clip bit.
    EXPECT_EQ(set.GetDefinitionKind(0), L); // alignment bits only
    EXPECT_EQ(set.GetDefinitionWidth(1), 48);

    set.ShowDefinition(3, 0);
    set.ShowDefinition(0, 99); // past the end: appended
    set.ShowDefinition(7, 0);  // no such definition
    EXPECT_EQ(VisibleOf(set), (std::vector<VisibleColumn>{{"Delta", 41, L}, {"Alpha", 41, L | NC}}));
    // Visible place 1 leads back to definition 0, as the two orders are independent.
    EXPECT_EQ(set.GetDefinitionIndex(1), 0);
    EXPECT_EQ(set.FindVisible("Alpha"), 1);
    EXPECT_EQ(set.FindVisible("alpha"), -1);
    EXPECT_EQ(set.GetNarrowWidth(), 10);
    set.HideVisible(0);
    EXPECT_EQ(set.FindVisible("Delta"), -1);
    set.ClearVisible();
    EXPECT_EQ(set.GetCount(), 0);
}

TEST(ListSort, CaptionClicksSetColumnAndDirection)
{
    struct Case {
        ListSortState before;
        int column, descending;
        ListSortState after;
    };
    // A 0 sorts with direction 1 and a 1 with direction -1. In the third case the column changes
    // to 5 while the direction stays -1.
    const Case cases[] = {
        {{-1, -1}, 3, 0, {3, 1}},
        {{3, 1}, 3, 1, {3, -1}},
        {{3, -1}, 5, 7, {5, -1}}, // any other value keeps the direction
        {{0, 0}, 2, 0, {2, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ApplySortChange(c.before, c.column, c.descending), c.after);
    }
}

TEST_F(ColumnSetTest, SortPositionFollowsTheColumnNotItsPlace)
{
    TestColumns set;
    set.ShowAllDefinitions();
    set.MoveVisible(3, 0); // Delta (definition 3) now shown first
    // The sort state names a column by its definition, so number 3 is found at place 0 after the
    // move and Alpha, definition 0, at place 1.
    EXPECT_EQ(VisibleSortPosition(set, {3, 1}), 0);
    EXPECT_EQ(VisibleSortPosition(set, {0, -1}), 1);
    EXPECT_EQ(VisibleSortPosition(set, {0, 0}), -1); // unsorted: no arrow
    set.HideVisible(0);
    // The state still names Delta, but a hidden column has no place for the arrow.
    EXPECT_EQ(VisibleSortPosition(set, {3, 1}), -1);
}

TEST(ListSort, EachListKindKeepsItsOwnState)
{
    const SortedListKind kinds[] = {SortedListKind::Trades, SortedListKind::Reports, SortedListKind::Orders,
                                    SortedListKind::MarketView};
    // The states outlive a test, so they are kept here and put back at the end.
    std::vector<ListSortState> saved;
    for (SortedListKind k : kinds)
        saved.push_back(GetListSortState(k));
    // All four are set before any is read. If two kinds shared a state, the later value would show
    // up under the earlier kind, since each gets a column number of its own from 2 to 5.
    for (int i = 0; i < 4; ++i)
        SetListSortState(kinds[i], {i + 2, i % 2 ? -1 : 1});
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(GetListSortState(kinds[i]), (ListSortState{i + 2, i % 2 ? -1 : 1})) << i;
    for (int i = 0; i < 4; ++i)
        SetListSortState(kinds[i], saved[std::size_t(i)]);
}

} // namespace
