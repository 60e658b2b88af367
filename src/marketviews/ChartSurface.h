#pragma once
// The chart surface: a small 2-D chart of our own, painted with QPainter, that renders into any
// paint device (a widget, a QImage for tests and pictures, a QPicture for the book's transparency
// mode). It knows nothing of bars or trades: the chart pane's plotting routines fill it.
//
// What it draws:
//   - group 1 (prices) on the axis Y: a line with holes (kind Line), or OHLC bars / candles from
//     four series high, low, open, close whose point p belongs together (kinds Bars and Candles);
//     points may carry colours of their own (drawn as markers);
//   - group 2 (indicators and volume) on the axis Y2: lines with holes and volume bars (a series of
//     two points at one x: from the first y to the second);
//   - the shared axis X with only the labels it is given, grid lines, titles and the chart title.
// A y equal to the group's hole value (or NaN) is a gap.
#include <QColor>
#include <QFont>
#include <QPicture>
#include <QPointF>
#include <QRect>
#include <QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

class QImage;
class QPainter;

enum class ChartKind { Line, Bars, Candles };

struct ChartSeries {
    enum class Look { Line, Points, VolumeBar };
    std::vector<double> x;
    std::vector<double> y;
    QColor colour = Qt::black;
    Look look = Look::Line;
    std::map<int, QColor> pointColours; // by 0-based point: drawn as a marker of that colour

    void Resize(std::size_t n) { x.assign(n, 0.0), y.assign(n, 0.0); }
};

struct ChartGroup {
    ChartKind kind = ChartKind::Line;
    double hole = 666.6;
    std::vector<ChartSeries> series;
    bool visible = true;

    bool IsHole(double v) const { return v != v || v == hole; }
};

struct ChartAxis {
    double min = 0.0; // lowest value shown
    double max = 1.0; // highest value shown
    bool shown = true;
    QString title;
    // Only these labels are drawn on the axis X; a value axis draws its own numbers when empty.
    std::vector<std::pair<double, QString>> labels;
    bool grid = false;
    QColor gridColour = Qt::black;
    QColor lineColour = Qt::black;
    // Where the labels of the axis X stand (the chart's X-axis mode): beside their marks (to the
    // right, reading on from the mark) or centred on them.
    static constexpr int kLabelsCentred = 0;
    static constexpr int kLabelsBeside = 3;
    // A value axis whose numbers (and grid lines) stand only between the lower and upper end of
    // its data: the price axis of a chart with volume, whose lower part is the volume's room.
    static constexpr int kNumbersOverData = 2;
    int placement = kLabelsCentred;
    // The lower and upper end of the data (used with kNumbersOverData).
    double dataMin = 0.0;
    double dataMax = 0.0;
    // Numbers of a volume axis: 0 plain numbers; 1 volumes as they are ("1.5T" from 1000, "2.0M"
    // from a million); 1000 volumes already in thousands ("0.5T", "1.5M" from 1000).
    int volumeNumbers = 0;
};

class ChartSurface {
public:
    static constexpr int kMargin = 6;

    QString title;
    QColor titleColour = Qt::black;
    QColor background = Qt::white;     // around the plot
    QColor plotBackground = Qt::white; // inside the plot
    QFont titleFont;
    QFont labelFont;
    ChartAxis axisX, axisY, axisY2;
    ChartGroup groups[2];

    // Draws the whole chart into the rectangle.
    void Render(QPainter& painter, const QRect& area) const;
    QImage RenderImage(const QSize& size) const;
    QPicture RenderPicture(const QSize& size) const;

    // The plotting rectangle inside the area (without the title and the axis texts).
    QRect PlotRect(const QRect& area) const;
    // The pixel of the value (x, y) of a group (0 or 1) inside the area.
    QPointF ToPixel(int group, double x, double y, const QRect& area) const;

    struct Hit {
        int series = 0; // 0-based
        int point = 0;  // 0-based
        double distance = 0.0;
    };
    // The point of the group nearest to the pixel (gaps left out); none when the group is empty.
    std::optional<Hit> Nearest(int group, const QPointF& pixel, const QRect& area) const;

private:
    void DrawAxes(QPainter& p, const QRect& plot) const;
    void DrawPriceGroup(QPainter& p, const QRect& plot) const;
    void DrawValueGroup(QPainter& p, const QRect& plot) const;
    void DrawLine(QPainter& p, const QRect& plot, int group, const ChartSeries& s) const;
};

// The text of a value axis number (see ChartAxis::volumeNumbers).
QString ChartAxisNumber(double value, int volumeNumbers);
