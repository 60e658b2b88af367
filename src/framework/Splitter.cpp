/*
 * A grid of panes is sized from ideal, minimum and current sizes, and its bars are dragged by way
 * of tracker rectangles that stand in for them until the button is released. SplitterGrid holds
 * the numbers: Layout turns ideal sizes into current ones, and the bar rectangles, hit test,
 * clamps and size changes read those current sizes, so a layout must come first. CFESplitter feeds
 * it mouse points: a press picks a bar, moves shift and clamp the trackers, and the release writes
 * new ideal sizes and lays the panes out again. The drag state is one hit code, where 0 means no
 * drag.
 */
#include "Splitter.h"

#include "Controls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {
bool IsRowHit(int hit) { return hit >= kSplitterHitRowFirst && hit < kSplitterHitRowFirst + kSplitterMaxCells; }
bool IsColumnHit(int hit)
{
    return hit >= kSplitterHitColumnFirst && hit < kSplitterHitColumnFirst + kSplitterMaxCells;
}
// The highest code is 301 + 15 * 14 + 14 = 525. The row, column and crossing ranges do not
// overlap, so a code is of one kind at most and the order of the tests does not matter.
bool IsCrossHit(int hit)
{
    return hit >= kSplitterHitCrossFirst && hit < kSplitterHitCrossFirst + kSplitterCrossPerRow * kSplitterMaxCells;
}
// The grid's constructor corrects a bad size instead of failing: 0 by 20 becomes 1 by 15, so a
// grid has at least one cell.
int Clamp15(int n) { return std::clamp(n, 1, kSplitterMaxCells); }
} // namespace

// ---- SplitterGrid ----

SplitterGrid::SplitterGrid(int rows, int cols)
    : rows_(static_cast<std::size_t>(Clamp15(rows))), cols_(static_cast<std::size_t>(Clamp15(cols)))
{
}

void SplitterGrid::SetRowInfo(int row, int ideal, int min)
{
    Info& i = RowRef(row);
    i.ideal = ideal;
    i.min = min;
}

void SplitterGrid::SetColumnInfo(int col, int ideal, int min)
{
    Info& i = ColumnRef(col);
    i.ideal = ideal;
    i.min = min;
}

void SplitterGrid::SetMetrics(int border, int bar)
{
    border_ = std::max(0, border);
    // A bar at least one pixel thick can still be hit. ColumnLeft and RowTop use new metrics at
    // once, but the pane sizes follow only at the next Layout.
    bar_ = std::max(1, bar);
}

namespace {
// Lays one direction out: all but the last take their ideal size; the last the remainder.
void LayoutLine(std::vector<SplitterGrid::Info>& line, int extent, int border, int bar)
{
    int pos = border;
    const int end = extent - border;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const bool last = i + 1 == line.size();
        int size = last ? end - pos : std::max(0, line[i].ideal);
        // Once the space runs out, this line and the ones after it get 0 rather than a negative
        // size. With extent 300, border 2, bar 7 and a first ideal of 100, the first item takes
        // 100, the next starts at 109, and as the last it gets 298 - 109 = 189.
        size = std::max(0, std::min(size, std::max(0, end - pos)));
        line[i].cur = size;
        pos += size + bar;
    }
}
} // namespace

void SplitterGrid::Layout(const QSize& client)
{
    client_ = client;
    LayoutLine(cols_, client.width(), border_, bar_);
    LayoutLine(rows_, client.height(), border_, bar_);
}

int SplitterGrid::ColumnLeft(int col) const
{
    int x = border_;
    for (int c = 0; c < col; ++c)
        x += Column(c).cur + bar_;
    return x;
}

int SplitterGrid::RowTop(int row) const
{
    int y = border_;
    for (int r = 0; r < row; ++r)
        y += Row(r).cur + bar_;
    return y;
}

QRect SplitterGrid::PaneRect(int row, int col) const
{
    return QRect(ColumnLeft(col), RowTop(row), Column(col).cur, Row(row).cur);
}

QRect SplitterGrid::RowBarRect(int row) const
{
    // The bar spans the whole client width, border included, so it overlaps the column bars;
    // HitTest relies on that overlap to find crossings.
    return QRect(0, RowTop(row) + Row(row).cur, client_.width(), bar_);
}

QRect SplitterGrid::ColumnBarRect(int col) const
{
    return QRect(ColumnLeft(col) + Column(col).cur, 0, bar_, client_.height());
}

int SplitterGrid::HitTest(const QPoint& p) const
{
    if (!QRect(QPoint(0, 0), client_).contains(p))
        return 0;
    // Rows and columns are searched separately because both bars contain a point at a crossing.
    // The last row and column have no bar after them. Row bar 1 with column bar 2 gives 301 + 15 +
    // 2 = 318.
    int row = -1;
    for (int r = 0; r + 1 < Rows(); ++r)
        if (RowBarRect(r).contains(p))
            row = r;
    int col = -1;
    for (int c = 0; c + 1 < Columns(); ++c)
        if (ColumnBarRect(c).contains(p))
            col = c;
    if (row >= 0 && col >= 0)
        return kSplitterHitCrossFirst + kSplitterCrossPerRow * row + col;
    if (row >= 0)
        return kSplitterHitRowFirst + row;
    if (col >= 0)
        return kSplitterHitColumnFirst + col;
    return 0;
}

void SplitterGrid::ClampColumnTracker(QRect& tracker, int col) const
{
    if (col < 0 || col + 1 >= Columns())
        return;
    // The left edge in the coordinates of the column's panes: at least the column's minimum.
    const int left = tracker.left() - ColumnLeft(col);
    if (left < Column(col).min)
        tracker.translate(Column(col).min - left, 0);
    // The right edge in the next column's coordinates: at most its size less its minimum.
    const int right = tracker.left() + bar_ - ColumnLeft(col + 1);
    // The right edge is 0 while the bar is at its laid-out place, so it measures how far the bar
    // has moved right, and the limit is what the next column can give up. With a current size of
    // 189 and a minimum of 50, the bar may move 139 pixels.
    const int limit = Column(col + 1).cur - Column(col + 1).min;
    // This test runs after the left one, so when the pair is too small for both minimums the next
    // column's minimum wins.
    if (right > limit)
        tracker.translate(-(right - limit), 0);
}

void SplitterGrid::ClampRowTracker(QRect& tracker, int row) const
{
    if (row < 0 || row + 1 >= Rows())
        return;
    const int top = tracker.top() - RowTop(row);
    if (top < Row(row).min)
        tracker.translate(0, Row(row).min - top);
    const int bottom = tracker.top() + bar_ - RowTop(row + 1);
    const int limit = Row(row + 1).cur - Row(row + 1).min;
    if (bottom > limit)
        tracker.translate(0, -(bottom - limit));
}

void SplitterGrid::ClampLowerPaneRowTracker(QRect& tracker, int row) const
{
    if (row < 0 || row + 1 >= Rows())
        return;
    // The upper pane keeps its minimum as everywhere.
    const int top = tracker.top() - RowTop(row);
    if (top < Row(row).min)
        tracker.translate(0, Row(row).min - top);
    const Info& lower = Row(row + 1);
    const int lowerTop = RowTop(row + 1);
    // A lower pane that is already below its minimum would give the ordinary clamp a negative
    // limit, so the space is measured from the bottom of the client area instead.
    if (lower.cur < lower.min) {
        // Already squeezed: the tracker may move while the space below it still holds the minimum.
        const int space = client_.height() - bar_ - tracker.top() - lower.min;
        // The shift leaves exactly 2 pixels beyond the minimum, which is the default border. With
        // client height 300, bar 7, minimum 50 and tracker top 250, the space is -7 and the
        // tracker moves up 9 to 241; the lower pane then runs from 248 to 298, its minimum of 50.
        if (space <= 1)
            tracker.translate(0, space - 2);
        return;
    }
    // The tracker's lower edge (exclusive, as a rectangle's bottom) in the lower pane's coordinates.
    const int b = tracker.top() + tracker.height() - lowerTop;
    if (b < 0) {
        tracker.translate(0, -(tracker.top() - lowerTop));
        return;
    }
    // Between the minimum and half of it the tracker is pulled back to the minimum; from half
    // onward it is left where the cursor put it. With a current height of 200 and a minimum of 60,
    // an edge at 150 returns to 140, while one at 175 stays, and TrackRowSize then refuses it on
    // release.
    if (b <= lower.cur - lower.min || b >= lower.cur - lower.min / 2)
        return;
    tracker.translate(0, lower.cur - b - lower.min);
}

bool SplitterGrid::TrackColumnSize(int x, int col)
{
    if (col < 0 || col + 1 >= Columns())
        return false;
    const int width = x - ColumnLeft(col);
    Info& a = ColumnRef(col);
    Info& b = ColumnRef(col + 1);
    if (width < a.min || a.cur + b.cur < width + b.min)
        return false;
    // Only ideal sizes change here; the current ones follow at the next Layout. Working from the
    // current sizes keeps the pair's total, so the other columns do not move: with 100 and 189, a
    // width of 140 leaves 149 for the neighbour.
    b.ideal = a.cur + b.cur - width;
    a.ideal = width;
    return true;
}

bool SplitterGrid::TrackRowSize(int y, int row)
{
    if (row < 0 || row + 1 >= Rows())
        return false;
    const int height = y - RowTop(row);
    Info& a = RowRef(row);
    Info& b = RowRef(row + 1);
    if (height < a.min || a.cur + b.cur < height + b.min)
        return false;
    b.ideal = a.cur + b.cur - height;
    a.ideal = height;
    return true;
}

// ---- CFESplitter ----

CFESplitter::CFESplitter(QWidget* parent) : QWidget(parent), grid_(1, 1), panes_(1, nullptr)
{
    // Without mouse tracking Qt sends moves only while a button is down, and the cursor would not
    // change over a bar.
    setMouseTracking(true);
}

CFESplitter::~CFESplitter() = default;

bool CFESplitter::CreateStatic(QWidget* parent, int rows, int cols, int id)
{
    if (rows < 1 || cols < 1 || rows > kSplitterMaxCells || cols > kSplitterMaxCells)
        return false;
    if (parent != parentWidget())
        setParent(parent);
    SetControlId(this, id);
    // The new grid starts with default metrics and zero sizes, so SetMetrics, SetRowInfo and
    // SetColumnInfo must be called after this method, followed by RecalcLayout.
    grid_ = SplitterGrid(rows, cols);
    panes_.assign(static_cast<std::size_t>(rows * cols), nullptr);
    RecalcLayout();
    // Qt hides a widget when its parent changes, so it has to be shown again.
    show();
    return true;
}

void CFESplitter::SetPane(int row, int col, QWidget* pane)
{
    if (row < 0 || col < 0 || row >= grid_.Rows() || col >= grid_.Columns())
        return;
    // Null empties the cell, and the widget that was there stays a child of the splitter. The
    // geometry set below comes from the last layout.
    panes_[static_cast<std::size_t>(row * grid_.Columns() + col)] = pane;
    if (pane) {
        if (pane->parentWidget() != this)
            pane->setParent(this);
        SetControlId(pane, IdFromRowCol(row, col));
        pane->setGeometry(grid_.PaneRect(row, col));
    }
}

QWidget* CFESplitter::GetPane(int row, int col) const
{
    if (row < 0 || col < 0 || row >= grid_.Rows() || col >= grid_.Columns())
        return nullptr;
    return panes_[static_cast<std::size_t>(row * grid_.Columns() + col)];
}

// Reports the current size, not the ideal one, so a SetRowInfo is visible here only after a
// layout. An index outside the grid throws from the vector's at().
void CFESplitter::GetRowInfo(int row, int& cur, int& min) const
{
    cur = grid_.Row(row).cur;
    min = grid_.Row(row).min;
}

void CFESplitter::GetColumnInfo(int col, int& cur, int& min) const
{
    cur = grid_.Column(col).cur;
    min = grid_.Column(col).min;
}

void CFESplitter::RecalcLayout()
{
    grid_.Layout(size());
    for (int r = 0; r < grid_.Rows(); ++r)
        for (int c = 0; c < grid_.Columns(); ++c)
            if (QWidget* p = GetPane(r, c))
                p->setGeometry(grid_.PaneRect(r, c));
    update();
}

void CFESplitter::StartTracking(int hit)
{
    if (!(IsRowHit(hit) || IsColumnHit(hit) || IsCrossHit(hit)))
        return;
    hit_ = hit;
    tracker_ = tracker2_ = QRect();
    if (IsRowHit(hit)) {
        tracker_ = grid_.RowBarRect(hit - kSplitterHitRowFirst);
    } else if (IsColumnHit(hit)) {
        tracker_ = grid_.ColumnBarRect(hit - kSplitterHitColumnFirst);
    } else {
        const int n = hit - kSplitterHitCrossFirst;
        tracker_ = grid_.RowBarRect(n / kSplitterCrossPerRow);
        tracker2_ = grid_.ColumnBarRect(n % kSplitterCrossPerRow);
    }
    // With no offset, TrackTo places the bar's leading edge at the given point; a mouse press sets
    // its own offset after this call.
    grabOffset_ = QPoint(0, 0);
    update();
}

void CFESplitter::TrackTo(const QPoint& p)
{
    if (!hit_)
        return;
    const QPoint q = p - grabOffset_;
    if (IsRowHit(hit_)) {
        tracker_.moveTop(q.y());
    } else if (IsColumnHit(hit_)) {
        tracker_.moveLeft(q.x());
    } else {
        tracker_.moveTop(q.y());
        tracker2_.moveLeft(q.x());
    }
    ClampTrackers();
    update();
}

void CFESplitter::ClampTrackers()
{
    if (IsRowHit(hit_)) {
        // The call goes through the virtual method, so a subclass's row rule also holds at
        // crossings; column trackers go straight to the grid.
        ClampRowTracker(tracker_, hit_ - kSplitterHitRowFirst);
    } else if (IsColumnHit(hit_)) {
        grid_.ClampColumnTracker(tracker_, hit_ - kSplitterHitColumnFirst);
    } else if (IsCrossHit(hit_)) {
        const int n = hit_ - kSplitterHitCrossFirst;
        ClampRowTracker(tracker_, n / kSplitterCrossPerRow);
        grid_.ClampColumnTracker(tracker2_, n % kSplitterCrossPerRow);
    }
}

void CFESplitter::StopTracking(bool accept)
{
    if (!hit_)
        return;
    const int hit = hit_;
    // The code is cleared first, so the drag has ended before the layout and repaint below; the
    // local copy still tells which bar it was.
    hit_ = 0;
    if (accept) {
        if (IsRowHit(hit)) {
            TrackRowSize(tracker_.top(), hit - kSplitterHitRowFirst);
        } else if (IsColumnHit(hit)) {
            TrackColumnSize(tracker_.left(), hit - kSplitterHitColumnFirst);
        } else {
            const int n = hit - kSplitterHitCrossFirst;
            TrackRowSize(tracker_.top(), n / kSplitterCrossPerRow);
            TrackColumnSize(tracker2_.left(), n % kSplitterCrossPerRow);
        }
        // A refused size leaves the ideal sizes as they were, so this layout then returns the bar
        // to its old place.
        RecalcLayout();
    }
    tracker_ = tracker2_ = QRect();
    update();
}

void CFESplitter::ClampRowTracker(QRect& tracker, int row) { grid_.ClampRowTracker(tracker, row); }

void CFESplitter::TrackColumnSize(int x, int col) { grid_.TrackColumnSize(x, col); }

void CFESplitter::TrackRowSize(int y, int row) { grid_.TrackRowSize(y, row); }

void CFESplitter::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    RecalcLayout();
}

void CFESplitter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Button));
    // Each bar with a light edge on its leading side and a dark one on its trailing side.
    for (int r = 0; r + 1 < grid_.Rows(); ++r) {
        const QRect b = grid_.RowBarRect(r);
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(b.left(), b.top() + 1, b.right(), b.top() + 1);
        p.setPen(pal.color(QPalette::Dark));
        // QRect's bottom is its last pixel row, so with a 7 pixel bar the light line lies at
        // offset 1 and the dark one at offset 5.
        p.drawLine(b.left(), b.bottom() - 1, b.right(), b.bottom() - 1);
    }
    for (int c = 0; c + 1 < grid_.Columns(); ++c) {
        const QRect b = grid_.ColumnBarRect(c);
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(b.left() + 1, b.top(), b.left() + 1, b.bottom());
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(b.right() - 1, b.top(), b.right() - 1, b.bottom());
    }
    if (hit_) {
        // The tracker as a hatched band where the bar will land.
        const QBrush hatch(pal.color(QPalette::Shadow), Qt::Dense4Pattern);
        if (!tracker_.isNull())
            p.fillRect(tracker_, hatch);
        if (!tracker2_.isNull())
            p.fillRect(tracker2_, hatch);
    }
}

void CFESplitter::UpdateCursor(int hit)
{
    if (IsRowHit(hit))
        setCursor(Qt::SplitVCursor);
    else if (IsColumnHit(hit))
        setCursor(Qt::SplitHCursor);
    else if (IsCrossHit(hit))
        setCursor(Qt::SizeAllCursor);
    else
        unsetCursor();
}

void CFESplitter::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    const QPoint p = e->position().toPoint();
    const int hit = HitTest(p);
    if (!hit)
        return;
    StartTracking(hit);
    // Keep the grab point inside the bar, so the bar does not jump to the cursor.
    const QRect ref = IsColumnHit(hit) ? tracker_ : (tracker2_.isNull() ? tracker_ : tracker2_);
    grabOffset_ = QPoint(IsRowHit(hit) ? 0 : p.x() - ref.left(), IsColumnHit(hit) ? 0 : p.y() - tracker_.top());
    TrackTo(p);
}

void CFESplitter::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (hit_)
        TrackTo(p);
    else
        UpdateCursor(HitTest(p));
}

void CFESplitter::mouseReleaseEvent(QMouseEvent* e)
{
    if (hit_ && e->button() == Qt::LeftButton) {
        // The trackers take the release point before the sizes are read from them, in case no move
        // event reported it.
        TrackTo(e->position().toPoint());
        StopTracking(true);
    }
}

void CFESplitter::keyPressEvent(QKeyEvent* e)
{
    if (hit_ && e->key() == Qt::Key_Escape) {
        // Cancelling leaves the ideal sizes and the layout untouched; only the trackers disappear.
        StopTracking(false);
        return;
    }
    QWidget::keyPressEvent(e);
}

// Only the row clamp differs; the size check on release is still the base one, so a tracker this
// rule lets past the minimum changes nothing.
void CFELowerPaneSplitter::ClampRowTracker(QRect& tracker, int row) { Grid().ClampLowerPaneRowTracker(tracker, row); }
