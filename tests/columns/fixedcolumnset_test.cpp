// The fixed column set: fitting, border hit test and drag, stored layout, default header strip.
#include "ColumnsTestSupport.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Minima 34, 20, 27 (the sample and the cell padding on both sides) and maxima 68, 60, 54 with the
// 7-pixel measurer.
const ColumnRecord kTestColumns[] = {
    {u"AAAA", 2, kColumnLeft, u"A"},
    {u"BB", 3, kColumnRight, u"B"},
    {u"CCC", 2, kColumnCentre, u"C"},
};

// Opens the record-based setup of FixedColumnSet to the tests. Widths are set after the records,
// which first put each column at its minimum, and they may lie outside the limits on purpose, as
// in {100, 5, 200}. An empty list keeps the minima; at most three values make sense, one for each
// column.
class TestFixed : public FixedColumnSet {
public:
    explicit TestFixed(std::vector<int> widths = {})
    {
        InitFromRecords(3, kTestColumns);
        for (std::size_t i = 0; i < widths.size(); ++i)
            SetWidth(int(i), widths[i]);
    }
};

class FixedColumnSetTest : public ::testing::Test, public FixedMeasurerTest {};

TEST_F(FixedColumnSetTest, BuiltAtMinimumWidths)
{
    TestFixed set;
    EXPECT_EQ(set.GetCount(), 3);
    EXPECT_EQ(WidthsOf(set), (std::vector<int>{34, 20, 27}));
    EXPECT_EQ(set.GetMaxWidth(1), 60);
    EXPECT_EQ(set.GetHeaderHeight(), kLineHeight + 6);
    EXPECT_EQ(set.GetName(2), "C");
    EXPECT_EQ(set.GetKind(1), kColumnRight);
    EXPECT_EQ(set.GetDefinitionIndex(2), 2);
}

// Pixels are handed out or taken back one at a time, column after column. From 81 to 85 there are
// four to give, so the first column gets two and the others one each: 36, 21, 28. In the last case
// 185 must go: the first column gives 66 down to its minimum, the second is already below its own
// and gives nothing, and the third gives 119, ending at 81.
TEST_F(FixedColumnSetTest, FitToWidthStaysBetweenMinimaAndMaxima)
{
    struct Case {
        const char* title;
        std::vector<int> start;
        int width;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"below the minima", {}, 50, {34, 20, 27}},
        {"above the maxima", {}, 500, {68, 60, 54}},
        {"grows round-robin from the first", {}, 85, {36, 21, 28}},
        {"grows past a full column", {}, 118, {47, 32, 39}},
        {"shrinks round-robin from the first", {68, 60, 54}, 177, {66, 58, 53}},
        {"a column at its minimum gives nothing", {34, 40, 40}, 104, {34, 35, 35}},
        {"widths over their maxima come down", {100, 5, 200}, 120, {34, 5, 81}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TestFixed set(c.start);
        set.FitToWidth(c.width);
        EXPECT_EQ(WidthsOf(set), c.expected);
    }
}

// Borders lie at 40, 70 and 110, and a point up to 4 pixels away still hits, so 36 to 44 picks
// column 0 and 45 misses. The last border is left out because no column to its right could give or
// take width.
TEST_F(FixedColumnSetTest, BorderHitTestSparesTheLastColumn)
{
    TestFixed set({40, 30, 40});
    const std::pair<int, int> cases[] = {{35, -1}, {36, 0}, {44, 0}, {45, -1}, {66, 1}, {74, 1}, {108, -1}, {110, -1}};
    for (auto [x, column] : cases)
        EXPECT_EQ(set.HitTestBorder(QPoint(x, 3)), column) << "x " << x;
    // The offset is subtracted from the point: 30 - (-10) = 40, exactly on the first border.
    set.SetScrollOffset(-10);
    EXPECT_EQ(set.HitTestBorder(QPoint(30, 3)), 0);
}

// What the dragged column gains or loses is balanced by the columns to its right, within their
// limits. With {41, 30, 40} and x 30, the first column stops at its minimum 34 and frees 7 pixels.
// These go out singly, starting with column 1 for an even x and column 2 for an odd one, hence 34
// and 43 against 33 and 44.
TEST_F(FixedColumnSetTest, DragBorderKeepsTheTotalWidth)
{
    struct Case {
        const char* title;
        std::vector<int> start;
        int k, x;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"second-to-last right: only the last column gives", {40, 30, 40}, 1, 80, {40, 40, 30}},
        {"second-to-last left: only the last column takes", {40, 30, 40}, 1, 60, {40, 20, 50}},
        {"not below the column's minimum", {40, 30, 40}, 1, 45, {40, 20, 50}},
        {"no more than the right columns can take", {40, 30, 52}, 1, 50, {40, 28, 54}},
        {"not past the minima of the right columns", {40, 30, 40}, 1, 200, {40, 43, 27}},
        {"hand-out starts at the column x picks (even x)", {41, 30, 40}, 0, 30, {34, 34, 43}},
        {"hand-out starts at the column x picks (odd x)", {41, 30, 40}, 0, 31, {34, 33, 44}},
        {"take-back skips columns at their minimum", {40, 30, 40}, 0, 200, {63, 20, 27}},
        {"the last column has no border", {40, 30, 40}, 2, 80, {40, 30, 40}},
        {"widths below their minima: nothing moves", {10, 5, 5}, 0, 100, {10, 5, 5}},
        {"a negative x ends at once", {10, 5, 5}, 0, -300, {10, 5, 5}},
        {"columns over their maxima take nothing", {100, 5, 200}, 0, 50, {50, 55, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TestFixed set(c.start);
        // Taken from the starting widths, because the total must hold even where these lie outside
        // the limits.
        const int total = set.GetTotalWidth();
        set.DragBorder(c.k, QPoint(c.x, 5));
        EXPECT_EQ(WidthsOf(set), c.expected);
        EXPECT_EQ(set.GetTotalWidth(), total);
    }
}

TEST_F(FixedColumnSetTest, DragFollowsTheScrolledPoint)
{
    TestFixed set({40, 30, 40});
    set.SetScrollOffset(-20);
    set.DragBorder(1, QPoint(60, 5)); // 80 in column space
    EXPECT_EQ(WidthsOf(set), (std::vector<int>{40, 40, 30}));
}

// Saves, reads back, then loads sections with unusual values. The stored order does not move the
// columns of a fixed set: "B,A," changes widths and alignments in place, and the unlisted C keeps
// its own.
TEST_F(FixedColumnSetTest, LayoutRoundTripAndStoredValues)
{
    TempProfile profile;
    TestFixed set({40, 30, 40});
    ASSERT_TRUE(FixedColumnSet::SaveLayout(set, profile.Guard(), "CQuotesWnd1Bid"));
    const std::vector<std::pair<QString, QString>> expected = {
        {"A", "A,40,L"}, {"B", "B,30,R"}, {"C", "C,40,C"}, {"Visible", "A,B,C,"}};
    EXPECT_EQ(profile.Section("CQuotesWnd1Bid"), expected);

    TestFixed again;
    ASSERT_TRUE(FixedColumnSet::LoadLayout(again, profile.File(), "CQuotesWnd1Bid"));
    EXPECT_EQ(WidthsOf(again), (std::vector<int>{40, 30, 40}));

    struct Case {
        const char* title;
        std::string section;
        bool answer;
        std::vector<int> widths;
        std::vector<std::uint32_t> kinds;
    };
    // An unknown letter discards the entire entry, so A stays at 34 and does not take the 50. A
    // value that is too short stops the load with false, but what was read before it stays: A
    // keeps 50 and centre.
    const Case cases[] = {
        {"width and alignment taken", "Visible=B,A,\nA=A,50,R\nB=B,40,C\n", true, {50, 40, 27},
         {kColumnRight, kColumnCentre, kColumnCentre}},
        {"widths held to minimum and maximum", "Visible=A,B,C,\nA=A,0,L\nB=B,500,L\nC=C,-4,L\n", true, {34, 60, 27},
         {kColumnLeft, kColumnLeft, kColumnLeft}},
        {"unknown names and letters skipped", "Visible=Z,A,B,\nZ=Z,50,L\nA=A,50,Q\nB=B,40,L\n", true, {34, 40, 27},
         {kColumnLeft, kColumnLeft, kColumnCentre}},
        {"short value ends the reading", "Visible=A,B,\nA=A,50,C\nB=B\n", false, {50, 20, 27},
         {kColumnCentre, kColumnRight, kColumnCentre}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempProfile stored("[Pane]\n" + c.section);
        TestFixed loaded;
        EXPECT_EQ(FixedColumnSet::LoadLayout(loaded, stored.File(), "Pane"), c.answer);
        EXPECT_EQ(WidthsOf(loaded), c.widths);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(loaded.GetKind(i), c.kinds[std::size_t(i)]) << i;
    }
}

// Columns 0 and 1 meet between x 39 and 40, where the dark edge of one adjoins the light edge of
// the next. The three widths end at 110, so x 115 must keep the magenta fill.
TEST_F(FixedColumnSetTest, DefaultHeaderFramesEachColumn)
{
    TestFixed set({40, 30, 40});
    const int h = set.GetHeaderHeight();
    QImage image(120, h + 4, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    {
        QPainter painter(&image);
        set.DrawHeader(painter, QColor(Qt::yellow));
    }
    EXPECT_EQ(image.pixelColor(10, 1), QColor(Qt::white));         // light top edge
    EXPECT_EQ(image.pixelColor(39, 10), QColor(0x69, 0x69, 0x69)); // dark right edge of column 0
    EXPECT_EQ(image.pixelColor(40, 10), QColor(Qt::white));         // light left edge of column 1
    EXPECT_EQ(image.pixelColor(2, 3), QColor(Qt::yellow));          // filled inside
    EXPECT_EQ(image.pixelColor(115, 5), QColor(Qt::magenta));       // nothing right of the columns
    EXPECT_EQ(image.pixelColor(10, 0), QColor(Qt::magenta));        // the strip starts at y 1
}

} // namespace
