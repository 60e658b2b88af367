// The grid splitter: layout, bar hit codes, the minimum-size clamps and the lower-pane rule.
#include "Splitter.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// 1 x 2 in 400 x 300: column 0 is 150 wide (minimum 50), column 1 takes the rest (minimum 80).
SplitterGrid TwoColumns()
{
    SplitterGrid g(1, 2);
    // The border is 2 pixels and a bar 7, and all positions in these tests follow from these two
    // numbers.
    g.SetMetrics(2, 7);
    g.SetColumnInfo(0, 150, 50);
    g.SetColumnInfo(1, 0, 80);
    g.Layout(QSize(400, 300));
    return g;
}

TEST(SplitterGrid, LaysOutIdealSizesAndGivesTheRestToTheLast)
{
    const SplitterGrid g = TwoColumns();
    EXPECT_EQ(g.Column(0).cur, 150);
    // Column 1 starts at 159 and runs to 398, the client width less the right border, so it gets
    // 239 although its ideal size is 0. The pane's height is 300 less both borders.
    EXPECT_EQ(g.ColumnLeft(1), 2 + 150 + 7);
    EXPECT_EQ(g.Column(1).cur, 398 - 159);
    EXPECT_EQ(g.PaneRect(0, 1), QRect(159, 2, 239, 296));
}

TEST(SplitterGrid, HitCodesOfBarsAndCrossings)
{
    SplitterGrid g(3, 3);
    g.SetMetrics(2, 7);
    g.SetRowInfo(0, 100, 0);
    g.SetRowInfo(1, 80, 0);
    g.SetColumnInfo(0, 150, 0);
    g.SetColumnInfo(1, 100, 0);
    g.Layout(QSize(500, 400));
    // Row bar 0 spans y 102..108, column bar 0 x 152..158; row bar 1 y 189..195, column bar 1 x 259..265.
    const struct {
        // Row bars count from 101 and column bars from 201. A crossing is 301 plus 15 times the
        // row bar plus the column bar, so row bar 1 with column bar 0 gives 316. Panes give 0, and
        // so does a point outside the client area, even at a bar's height.
        QPoint p;
        int hit;
    } cases[] = {
        {{50, 50}, 0},     {{50, 105}, 101},  {{50, 190}, 102},  {{155, 50}, 201},  {{260, 300}, 202},
        {{155, 105}, 301}, {{262, 192}, 317}, {{155, 192}, 316}, {{600, 105}, 0},   {{50, 109}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(g.HitTest(c.p), c.hit) << c.p.x() << "," << c.p.y();
}

TEST(SplitterGrid, ColumnTrackerStopsAtBothMinimums)
{
    const SplitterGrid g = TwoColumns();
    // Column 1 starts at 159 and is 239 wide; the tracker's right edge may reach 159 + 239 - 80.
    const struct {
        // The lowest position is the border plus column 0's minimum, 2 + 50 = 52. The highest is
        // 159 + 239 - 80 = 318 for the right edge, so 311 for the left one. Both limits themselves
        // are allowed.
        int left;
        int clamped;
    } cases[] = {{100, 100}, {52, 52}, {30, 52}, {-40, 52}, {311, 311}, {350, 311}, {390, 311}};
    for (const auto& c : cases) {
        QRect t(c.left, 0, 7, 300);
        g.ClampColumnTracker(t, 0);
        EXPECT_EQ(t.left(), c.clamped) << c.left;
        EXPECT_EQ(t.width(), 7);
    }
}

TEST(SplitterGrid, ColumnSizeChangesOnlyWhenBothColumnsKeepTheirMinimum)
{
    SplitterGrid g = TwoColumns();
    // The first argument is the bar's position, not a width: 30 less the border leaves 28. At 350,
    // column 1 would start at 357 and keep only 41.
    EXPECT_FALSE(g.TrackColumnSize(30, 0)); // column 0 would be 28 wide
    EXPECT_FALSE(g.TrackColumnSize(350, 0)); // column 1 would keep less than 80
    // Laying out again shows that the refused calls did not change the stored ideal sizes either.
    g.Layout(g.Client());
    EXPECT_EQ(g.Column(0).cur, 150);
    EXPECT_EQ(g.Column(1).cur, 239);

    EXPECT_TRUE(g.TrackColumnSize(200, 0));
    g.Layout(g.Client());
    EXPECT_EQ(g.Column(0).cur, 198);
    EXPECT_EQ(g.Column(1).cur, 398 - (2 + 198 + 7));
}

TEST(SplitterGrid, RowTrackerAndRowSizeFollowTheSameRule)
{
    SplitterGrid g(2, 1);
    g.SetMetrics(2, 7);
    g.SetRowInfo(0, 100, 40);
    g.SetRowInfo(1, 0, 60);
    g.Layout(QSize(200, 300)); // row 1 at 109, 189 high
    QRect t(0, 10, 200, 7);
    g.ClampRowTracker(t, 0);
    // The border plus row 0's minimum, 2 + 40. At the other end the bar's own 7 pixels count as
    // well, which gives 231.
    EXPECT_EQ(t.top(), 42);
    t.moveTop(280);
    g.ClampRowTracker(t, 0);
    EXPECT_EQ(t.top(), 109 + 189 - 60 - 7);
    EXPECT_FALSE(g.TrackRowSize(20, 0));
    EXPECT_TRUE(g.TrackRowSize(150, 0));
    g.Layout(g.Client());
    EXPECT_EQ(g.Row(0).cur, 148);
}

// The middle pane's rule for the bar above its lower strip.
TEST(SplitterGrid, LowerPaneTrackerRule)
{
    // Row 1 ends at 398, so with a minimum of 100 the bar's limit is 398 - 100 - 7 = 291. Up to 49
    // pixels beyond it the bar is pushed back; from 50, half the minimum, it stays where it is.
    // With a minimum of 250 the pane is already too small, and the bar moves freely up to 398 -
    // 250 - 7 = 141.
    const struct {
        const char* name;
        int upperMin;
        int lowerMin;
        int top;
        int expected;
    } cases[] = {
        // Row 1 starts at 209 and is 189 high.
        {"above the lower pane goes back to its top", 0, 100, 150, 209},
        {"within the pane less its minimum stays", 0, 100, 230, 230},
        {"at the pane less its minimum stays", 0, 100, 282, 282},
        {"into the minimum is pushed back", 0, 100, 300, 291},
        {"deeper still pushed back", 0, 100, 340, 291},
        {"past half the minimum is left alone", 0, 100, 341, 341},
        {"upper minimum first", 120, 100, 50, 209},
        // Lower pane already below its minimum (189 < 250): free while the space below exceeds 1.
        {"squeezed, room below", 0, 250, 100, 100},
        {"squeezed, one pixel left", 0, 250, 142, 141},
        {"squeezed, no room", 0, 250, 200, 141},
    };
    for (const auto& c : cases) {
        SplitterGrid g(2, 1);
        g.SetMetrics(2, 7);
        g.SetRowInfo(0, 200, c.upperMin);
        g.SetRowInfo(1, 0, c.lowerMin);
        g.Layout(QSize(300, 400));
        // The expected values rest on this position, so the case stops here if the layout differs.
        ASSERT_EQ(g.RowTop(1), 209);
        QRect t(0, c.top, 300, 7);
        g.ClampLowerPaneRowTracker(t, 0);
        EXPECT_EQ(t.top(), c.expected) << c.name;
    }
}

QLabel* Cell(const QString& text, const char* color)
{
    auto* l = new QLabel(text);
    l->setAlignment(Qt::AlignCenter);
    // A flat background lets the test recognise a pane by the colour of one pixel.
    l->setAutoFillBackground(true);
    l->setStyleSheet(QStringLiteral("background:%1").arg(QLatin1String(color)));
    return l;
}

TEST(CFESplitter, DraggingABarNeverShrinksAPaneBelowItsMinimum)
{
    QWidget host;
    host.resize(400, 300);
    auto* s = new CFESplitter(&host);
    ASSERT_TRUE(s->CreateStatic(&host, 2, 2));
    // Fifteen is the highest count the crossing codes leave room for, and 16 rows are refused.
    EXPECT_FALSE(CFESplitter(&host).CreateStatic(&host, 16, 1));
    s->setGeometry(0, 0, 400, 300);
    const char* colors[] = {"#c8dcf0", "#f0dcc8", "#dcf0c8", "#f0c8dc"};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            s->SetPane(r, c, Cell(QStringLiteral("%1,%2").arg(r).arg(c), colors[r * 2 + c]));
    s->SetRowInfo(0, 120, 60);
    s->SetRowInfo(1, 0, 50);
    s->SetColumnInfo(0, 180, 70);
    s->SetColumnInfo(1, 0, 90);
    s->RecalcLayout();
    host.show();
    // Column 1 starts at 2 + 180 + 7 = 189 and row 1 at 2 + 120 + 7 = 129; both run to the border.
    EXPECT_EQ(s->GetPane(1, 1)->geometry(), QRect(189, 129, 209, 169));
    EXPECT_EQ(s->IdFromRowCol(1, 1), 0xE911);

    const QImage shot = host.grab().toImage();
    EXPECT_TRUE(shot.save(QStringLiteral(DIALOGS_OUTPUT_DIR "/splitter_2x2.png")));
    EXPECT_EQ(shot.pixelColor(90, 60), QColor(0xc8, 0xdc, 0xf0));
    EXPECT_EQ(shot.pixelColor(300, 200), QColor(0xf0, 0xc8, 0xdc));

    // Column bar (x 182..188): drag it far to the left; column 0 stops at its minimum.
    QTest::mousePress(s, Qt::LeftButton, {}, QPoint(185, 40));
    EXPECT_EQ(s->TrackingHit(), 201);
    QTest::mouseMove(s, QPoint(5, 40));
    // The tracker is clamped during the move, so the bar shown while dragging is already where the
    // release will put it.
    EXPECT_EQ(s->Tracker().left(), 2 + 70);
    QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(5, 40));
    int cur = 0, min = 0;
    s->GetColumnInfo(0, cur, min);
    EXPECT_EQ(cur, 70);
    EXPECT_FALSE(s->IsTracking());

    // The crossing: both bars move, each clamped on its own.
    QTest::mousePress(s, Qt::LeftButton, {}, QPoint(75, 125));
    // After the first drag the column bar covers x 72 to 78, and the row bar still covers y 122 to
    // 128, so the point (75, 125) lies on both.
    EXPECT_EQ(s->TrackingHit(), 301);
    QTest::mouseMove(s, QPoint(395, 295));
    QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(395, 295));
    s->GetColumnInfo(1, cur, min);
    EXPECT_EQ(cur, 90);
    s->GetRowInfo(1, cur, min);
    EXPECT_EQ(cur, 50);

    // Escape drops a drag without a change.
    s->GetRowInfo(0, cur, min);
    // The earlier drag has changed this row, so the comparison uses its current size and not the
    // 120 set at the start.
    const int before = cur;
    s->StartTracking(101);
    s->TrackTo(QPoint(10, 70));
    // False ends the tracking without applying the tracker's position; true, as in the next test,
    // applies it.
    s->StopTracking(false);
    s->GetRowInfo(0, cur, min);
    EXPECT_EQ(cur, before);
}

TEST(CFESplitter, TheLowerPaneVariantReplacesOnlyTheRowClamp)
{
    QWidget host;
    // Declared after its host so that it is destroyed first and the host does not try to delete an
    // object on the stack.
    CFELowerPaneSplitter s(&host);
    ASSERT_TRUE(s.CreateStatic(&host, 2, 1, 1000));
    s.resize(300, 400);
    s.SetRowInfo(0, 200, 0);
    s.SetRowInfo(1, 0, 100);
    s.RecalcLayout();
    s.StartTracking(101);
    // Row 0 has no minimum here, so the plain row clamp would allow this position; only the
    // replaced rule sends the bar back to 209.
    s.TrackTo(QPoint(10, 150)); // above the lower pane: back to its top
    EXPECT_EQ(s.Tracker().top(), 209);
    s.TrackTo(QPoint(10, 300));
    EXPECT_EQ(s.Tracker().top(), 291);
    s.StopTracking(true);
    int cur = 0, min = 0;
    s.GetRowInfo(1, cur, min);
    // With the bar at 291 row 1 starts at 298 and keeps its minimum of 100 up to the border at
    // 398.
    EXPECT_EQ(cur, 100);
}

} // namespace
