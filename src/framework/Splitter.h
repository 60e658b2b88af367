#pragma once
// The grid splitter of the main frame's panes and the order-book grids: m rows by n columns of
// panes aligned across the whole grid, separated by bars the user drags. A bar is never dragged so
// far that a pane becomes smaller than its minimum size; a column boundary dragged past a minimum
// leaves the columns as they were (no pane is ever removed).
//
// Bar hit codes: 101 + r for the bar below row r, 201 + c for the bar right of column c, and
// 301 + 15 r + c where the two cross.
//
// SplitterGrid is the widget-free geometry (sizes, layout, hit test, tracker clamps); CFESplitter
// is the widget over it. The splitter is no framework window on purpose: a pane's rate and
// stop-orders messages stop at it, so the windows in its cells keep settings of their own.
#include <QRect>
#include <QWidget>

#include <vector>

inline constexpr int kSplitterHitRowFirst = 101;
inline constexpr int kSplitterHitColumnFirst = 201;
inline constexpr int kSplitterHitCrossFirst = 301;
inline constexpr int kSplitterCrossPerRow = 15;
inline constexpr int kSplitterMaxCells = 15; // rows and columns each
inline constexpr int kSplitterFirstPaneId = 0xE900;

class SplitterGrid {
public:
    struct Info {
        int ideal = 0;
        int min = 0;
        int cur = 0;
    };

    // A grid of rows x cols (each 1..15) in a client area of the given size.
    SplitterGrid(int rows, int cols);

    int Rows() const { return static_cast<int>(rows_.size()); }
    int Columns() const { return static_cast<int>(cols_.size()); }
    void SetRowInfo(int row, int ideal, int min);
    void SetColumnInfo(int col, int ideal, int min);
    const Info& Row(int row) const { return rows_.at(static_cast<std::size_t>(row)); }
    const Info& Column(int col) const { return cols_.at(static_cast<std::size_t>(col)); }
    Info& RowRef(int row) { return rows_.at(static_cast<std::size_t>(row)); }
    Info& ColumnRef(int col) { return cols_.at(static_cast<std::size_t>(col)); }

    // The border around the panes and the thickness of a bar, in pixels.
    int Border() const { return border_; }
    int BarWidth() const { return bar_; }
    int BarHeight() const { return bar_; }
    void SetMetrics(int border, int bar);

    // Lays the grid out in a client area: every row and column but the last takes its ideal size,
    // the last takes what is left (never below 0). Sets the current sizes.
    void Layout(const QSize& client);
    QSize Client() const { return client_; }
    // Left edge of a column's panes and top edge of a row's, in client coordinates.
    int ColumnLeft(int col) const;
    int RowTop(int row) const;
    QRect PaneRect(int row, int col) const;

    // The bar under a client point: a hit code, or 0 on a pane or outside.
    int HitTest(const QPoint& p) const;
    // The tracker rectangles of a hit code with the bars at their laid-out places: the row bar
    // (first) and the column bar (second); an intersection has both.
    QRect RowBarRect(int row) const;
    QRect ColumnBarRect(int col) const;

    // The clamp of a column boundary tracker (the bar right of col) so that neither column falls
    // below its minimum. Moves the rectangle horizontally.
    void ClampColumnTracker(QRect& tracker, int col) const;
    // The same vertically for the bar below row.
    void ClampRowTracker(QRect& tracker, int row) const;
    // The main frame's lower-pane rule for the bar below row: the upper pane keeps its minimum; the
    // lower pane's rule follows its current height (see the .cpp).
    void ClampLowerPaneRowTracker(QRect& tracker, int row) const;

    // Ends a drag of the bar right of col at client x: false (nothing changed) when the column
    // would fall below its minimum or the next column below its own; otherwise the column's ideal
    // size becomes the new width and the next column's the rest of the pair's space.
    bool TrackColumnSize(int x, int col);
    bool TrackRowSize(int y, int row);

private:
    std::vector<Info> rows_;
    std::vector<Info> cols_;
    int border_ = 2;
    int bar_ = 7;
    QSize client_;
};

class CFESplitter : public QWidget {
public:
    explicit CFESplitter(QWidget* parent = nullptr);
    ~CFESplitter() override;

    // Makes the grid: rows x cols (each 1 to 15) as a child of the parent with the control id.
    // False for a size outside that range.
    bool CreateStatic(QWidget* parent, int rows, int cols, int id = kSplitterFirstPaneId);

    SplitterGrid& Grid() { return grid_; }
    const SplitterGrid& Grid() const { return grid_; }
    int GetRowCount() const { return grid_.Rows(); }
    int GetColumnCount() const { return grid_.Columns(); }

    // The window in cell (row, col); it becomes a child of the splitter with the cell's pane id
    // (first id + 16 row + col).
    void SetPane(int row, int col, QWidget* pane);
    QWidget* GetPane(int row, int col) const;
    static int IdFromRowCol(int row, int col) { return kSplitterFirstPaneId + 16 * row + col; }

    void SetRowInfo(int row, int ideal, int min) { grid_.SetRowInfo(row, ideal, min); }
    void GetRowInfo(int row, int& cur, int& min) const;
    void SetColumnInfo(int col, int ideal, int min) { grid_.SetColumnInfo(col, ideal, min); }
    void GetColumnInfo(int col, int& cur, int& min) const;
    // Lays the panes out in the current client area.
    void RecalcLayout();

    int HitTest(const QPoint& p) const { return grid_.HitTest(p); }

    // Tracking a bar: start with a hit code, move the trackers to a client point (clamped), stop
    // (accept: the sizes change and the grid lays out again). Mouse presses on a bar do the same.
    virtual void StartTracking(int hit);
    void TrackTo(const QPoint& p);
    void StopTracking(bool accept);
    bool IsTracking() const { return hit_ != 0; }
    int TrackingHit() const { return hit_; }
    QRect Tracker() const { return tracker_; }
    QRect Tracker2() const { return tracker2_; }

    // The clamps and the size changes the drag ends in; subclasses may replace them.
    virtual void ClampRowTracker(QRect& tracker, int row);
    virtual void TrackColumnSize(int x, int col);
    virtual void TrackRowSize(int y, int row);

protected:
    // Clamps the trackers of the bar being dragged (before they are drawn).
    void ClampTrackers();

    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void UpdateCursor(int hit);

    SplitterGrid grid_;
    std::vector<QWidget*> panes_; // row-major; not owned beyond Qt's parenting
    int hit_ = 0;                 // the hit code of the bar being dragged
    QPoint grabOffset_;           // the press point within the bar
    QRect tracker_;               // row bar (or the only one)
    QRect tracker2_;              // column bar of an intersection
};

// The splitter of the main frame's middle pane: the bar above the lower pane follows the lower
// pane's own rule (it keeps the lower tab strip's height in view).
class CFELowerPaneSplitter : public CFESplitter {
public:
    using CFESplitter::CFESplitter;
    void ClampRowTracker(QRect& tracker, int row) override;
};
