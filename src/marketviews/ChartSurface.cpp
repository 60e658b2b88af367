/*
 * Paints a chart of a price group and a value group over a shared x axis, into any painter, an
 * image or a recorded picture, and finds the data point nearest to a pixel. Render takes the plot
 * rectangle from PlotRect, draws title and axes around it, then clips to it and draws the value
 * group below the price group. Group 0 is scaled by axisY and the other group by axisY2. Drawing
 * and hit testing use the same linear mapping, so Nearest matches the picture only when given the
 * same area. Values that a group calls holes leave gaps, and axes without a usable range draw
 * nothing.
 */
#include "ChartSurface.h"

#include <QFontMetrics>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

// Every mapping divides by hi - lo, so empty, reversed, infinite and NaN ranges have to be refused
// before any scaling.
bool Usable(double lo, double hi) { return std::isfinite(lo) && std::isfinite(hi) && hi > lo; }

// About six round steps over the range.
double TickStep(double span)
{
    // Written as a negated comparison so that NaN is caught too.
    if (!(span > 0) || !std::isfinite(span)) return 1.0;
    const double raw = span / 6.0;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / mag;
    // Rounds to 1, 2, 5 or 10 times a power of ten. A span of 100 gives raw 16.67, mag 10 and f
    // 1.67, hence a step of 20.
    return (f < 1.5 ? 1.0 : f < 3.0 ? 2.0 : f < 7.0 ? 5.0 : 10.0) * mag;
}

QString PlainNumber(double v, double step)
{
    int decimals = 0;
    // Uses just enough decimals to tell neighbouring steps apart: 0.05 needs two, 0.2 needs one.
    // The small subtraction stops rounding noise in the logarithm from turning the one decimal of
    // a 0.1 step into two.
    if (step < 1.0) decimals = std::min(5, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    return QString::number(v, 'f', decimals);
}

const ChartAxis& AxisOf(const ChartSurface& s, int group) { return group == 0 ? s.axisY : s.axisY2; }

} // namespace

// volumeNumbers gives the unit of the value. With 1000 the value already counts thousands, so 250
// reads "250.0T" and 1500 reads "1.5M"; with 1 it counts single units, so 1500 reads "1.5T". Any
// other setting prints up to eight significant digits.
QString ChartAxisNumber(double value, int volumeNumbers)
{
    if (volumeNumbers == 1000) {
        if (value >= 1000) return QString::number(value * 0.001, 'f', 1) + u'M';
        if (value > 0) return QString::number(value, 'f', 1) + u'T';
        return QStringLiteral("0");
    }
    if (volumeNumbers == 1) {
        if (value >= 1000000) return QString::number(value * 0.000001, 'f', 1) + u'M';
        if (value >= 1000) return QString::number(value * 0.001, 'f', 1) + u'T';
        return QString::number(std::llround(value));
    }
    return QString::number(value, 'g', 8);
}

// Takes the margins, title lines, axis numbers and axis titles off the area. The number columns
// have the fixed width of a sample text, so the plot does not shift sideways when the values
// change.
QRect ChartSurface::PlotRect(const QRect& area) const
{
    const QFontMetrics tm(titleFont);
    const QFontMetrics labels(labelFont);
    const int titleLines = title.isEmpty() ? 0 : static_cast<int>(title.count(u'\n')) + 1;
    const int top = kMargin + (title.isEmpty() ? 0 : titleLines * tm.lineSpacing() + kMargin);
    const int numbers = labels.horizontalAdvance(QStringLiteral("00000.00")) + kMargin;
    const int left = kMargin + (axisY.shown ? numbers : 0) + (axisY.title.isEmpty() ? 0 : labels.height());
    const int right = kMargin + (axisY2.shown ? numbers : 0) + (axisY2.shown && !axisY2.title.isEmpty() ? labels.height() : 0);
    const int bottom = kMargin + (axisX.shown ? labels.height() + kMargin : 0);
    QRect r = area.adjusted(left, top, -right, -bottom);
    // An area smaller than its margins would give a zero or negative size and with it a flipped or
    // collapsed scale.
    if (r.width() < 1) r.setWidth(1);
    if (r.height() < 1) r.setHeight(1);
    return r;
}

// Maps a data point to pixels, with y growing upwards. An axis without a usable range puts the
// point in the middle of the plot instead of dividing by zero.
QPointF ChartSurface::ToPixel(int group, double x, double y, const QRect& area) const
{
    const QRect plot = PlotRect(area);
    const ChartAxis& ya = AxisOf(*this, group);
    const double xs = Usable(axisX.min, axisX.max) ? (x - axisX.min) / (axisX.max - axisX.min) : 0.5;
    const double ys = Usable(ya.min, ya.max) ? (y - ya.min) / (ya.max - ya.min) : 0.5;
    // QRect::bottom() is the last row inside the rectangle, so the lower edge is one more. For a
    // plot with top 10 and height 100, bottom() is 109: the axis minimum lands on 110 and the
    // maximum on 10.
    return {plot.left() + xs * plot.width(), plot.bottom() + 1 - ys * plot.height()};
}

void ChartSurface::Render(QPainter& p, const QRect& area) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(area, background);
    const QRect plot = PlotRect(area);
    p.fillRect(plot, plotBackground);
    if (!title.isEmpty()) {
        p.setFont(titleFont);
        p.setPen(titleColour);
        const QRect titleRect(area.left(), area.top() + kMargin, area.width(), plot.top() - area.top() - kMargin);
        p.drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop, title);
    }
    DrawAxes(p, plot);
    // Set only after the axes, whose numbers and labels lie outside the plot. The extra pixel
    // keeps points on the right and lower edges visible.
    p.setClipRect(plot.adjusted(0, 0, 1, 1));
    // The value group goes first so that prices stay on top of the volume bars.
    if (groups[1].visible) DrawValueGroup(p, plot);
    if (groups[0].visible) DrawPriceGroup(p, plot);
    p.restore();
}

QImage ChartSurface::RenderImage(const QSize& size) const
{
    // A new QImage has undefined pixels; the background fill in Render covers the whole image.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    Render(p, QRect(QPoint(0, 0), size));
    return image;
}

QPicture ChartSurface::RenderPicture(const QSize& size) const
{
    QPicture picture;
    QPainter p(&picture);
    Render(p, QRect(QPoint(0, 0), size));
    // The recording has to be finished before its bounding rectangle is replaced.
    p.end();
    // The whole area, not only what was drawn: a reader scales the picture by it.
    picture.setBoundingRect(QRect(QPoint(0, 0), size));
    return picture;
}

void ChartSurface::DrawAxes(QPainter& p, const QRect& plot) const
{
    p.setFont(labelFont);
    const QFontMetrics fm(labelFont);
    // Divides by the x range without a check, so it may be called only after the axisX test
    // further down.
    const auto toX = [&](double x) { return plot.left() + (x - axisX.min) / (axisX.max - axisX.min) * plot.width(); };
    const auto valueAxis = [&](const ChartAxis& a, bool left) {
        if (!a.shown || !Usable(a.min, a.max)) return;
        p.setPen(a.lineColour);
        const int edge = left ? plot.left() : plot.right() + 1;
        p.drawLine(edge, plot.top(), edge, plot.bottom() + 1);
        // Numbers over the data only: none beside the room left for the volume.
        const bool overData = a.placement == ChartAxis::kNumbersOverData && a.dataMax > a.dataMin;
        const double low = overData ? std::max(a.min, a.dataMin) : a.min;
        const double high = overData ? std::min(a.max, a.dataMax) : a.max;
        const double step = TickStep(high - low);
        // Starts at the first multiple of the step inside the range: from 21.3 with step 5 that is
        // 25. The tolerance keeps the last number when repeated addition has carried v slightly
        // past high.
        for (double v = std::ceil(low / step) * step; v <= high + step * 1e-6; v += step) {
            const double y = plot.bottom() + 1 - (v - a.min) / (a.max - a.min) * plot.height();
            // Only the left axis draws grid lines; the right one has its own scale, and a second
            // set would fall between them.
            if (left && a.grid) {
                p.setPen(QPen(a.gridColour, 0, Qt::DotLine));
                p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            }
            // The grid line has changed the pen, so the number needs its colour set again.
            p.setPen(a.lineColour);
            const QString text = a.volumeNumbers ? ChartAxisNumber(v, a.volumeNumbers) : PlainNumber(v, step);
            const int w = fm.horizontalAdvance(text);
            const int tx = left ? edge - kMargin - w : edge + kMargin;
            p.drawText(QPointF(tx, y + fm.ascent() / 2.0 - 1), text);
        }
        if (!a.title.isEmpty()) {
            // The translation and rotation apply to the title alone; without the save and restore,
            // everything drawn later would be turned as well.
            p.save();
            const int x = left ? plot.left() - fm.horizontalAdvance(QStringLiteral("00000.00")) - 2 * kMargin
                               : plot.right() + fm.horizontalAdvance(QStringLiteral("00000.00")) + 2 * kMargin + fm.ascent();
            p.translate(x, plot.center().y());
            p.rotate(-90);
            // After the turn the text runs upwards, and starting half its width back centres it on
            // the plot's height.
            p.drawText(QPointF(-fm.horizontalAdvance(a.title) / 2.0, 0), a.title);
            p.restore();
        }
    };
    valueAxis(axisY, true);
    valueAxis(axisY2, false);
    if (!axisX.shown || !Usable(axisX.min, axisX.max)) return;
    p.setPen(axisX.lineColour);
    p.drawLine(plot.left(), plot.bottom() + 1, plot.right() + 1, plot.bottom() + 1);
    for (const auto& [x, text] : axisX.labels) {
        if (x < axisX.min || x > axisX.max) continue;
        const double px = toX(x);
        if (axisX.grid) {
            p.setPen(QPen(axisX.gridColour, 0, Qt::DotLine));
            p.drawLine(QPointF(px, plot.top()), QPointF(px, plot.bottom()));
        }
        p.setPen(axisX.lineColour);
        p.drawLine(QPointF(px, plot.bottom() + 1), QPointF(px, plot.bottom() + 4));
        // Trimming serves only the test for a blank label, which still gets its grid line and
        // mark. The text is measured and drawn untrimmed.
        const QString shown = text.trimmed();
        if (shown.isEmpty()) continue;
        const int w = fm.horizontalAdvance(text);
        // Beside the mark, a label that would run past the plot ends at its right edge.
        const double tx = axisX.placement == ChartAxis::kLabelsBeside ? std::min(px + 2.0, plot.right() + 1.0 - w) : px - w / 2.0;
        p.drawText(QPointF(tx, plot.bottom() + 4 + fm.ascent()), text);
    }
}

// Draws a series as line runs broken at holes, then adds point markers where wanted. When x and y
// differ in length, the surplus values are ignored.
void ChartSurface::DrawLine(QPainter& p, const QRect& plot, int group, const ChartSeries& s) const
{
    const ChartGroup& g = groups[group];
    const ChartAxis& ya = AxisOf(*this, group);
    if (!Usable(axisX.min, axisX.max) || !Usable(ya.min, ya.max)) return;
    const double kx = plot.width() / (axisX.max - axisX.min);
    const double ky = plot.height() / (ya.max - ya.min);
    const auto at = [&](std::size_t i) {
        return QPointF(plot.left() + (s.x[i] - axisX.min) * kx, plot.bottom() + 1 - (s.y[i] - ya.min) * ky);
    };
    const std::size_t n = std::min(s.x.size(), s.y.size());
    QPolygon run;
    // Width 0 is a cosmetic pen: one pixel wide under any painter scaling.
    p.setPen(QPen(s.colour, 0));
    const auto flush = [&] {
        // A lone point between two holes makes no line and shows only if markers are drawn.
        if (run.size() > 1) p.drawPolyline(run);
        run.clear();
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (g.IsHole(s.y[i]) || g.IsHole(s.x[i])) {
            flush();
            continue;
        }
        run.append(at(i).toPoint());
    }
    // The last run has no hole behind it to end it, so it is drawn here.
    flush();
    // Markers appear for the Points look and also for any series with at least one coloured point.
    // In that case every point that is no hole gets one, in the series colour unless its index has
    // its own.
    if (s.look != ChartSeries::Look::Points && s.pointColours.empty()) return;
    // One drawn marker per colour, copied to every point of that colour.
    std::map<QRgb, QImage> markers;
    const auto marker = [&](const QColor& colour) -> const QImage& {
        // The first request for a colour inserts a null image, which is then painted once and
        // reused.
        QImage& m = markers[colour.rgba()];
        if (m.isNull()) {
            m = QImage(9, 9, QImage::Format_ARGB32_Premultiplied);
            m.fill(Qt::transparent);
            QPainter mp(&m);
            mp.setRenderHint(QPainter::Antialiasing, true);
            mp.setPen(QPen(colour.darker(150), 1));
            mp.setBrush(colour);
            mp.drawEllipse(QPointF(4.5, 4.5), 3.5, 3.5);
        }
        return m;
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (g.IsHole(s.y[i])) continue;
        const auto c = s.pointColours.find(static_cast<int>(i));
        const QPoint centre = at(i).toPoint();
        // The marker is 9 pixels wide, so going back 4 puts its middle pixel on the point.
        p.drawImage(centre - QPoint(4, 4), marker(c != s.pointColours.end() ? c->second : s.colour));
    }
}

void ChartSurface::DrawPriceGroup(QPainter& p, const QRect& plot) const
{
    const ChartGroup& g = groups[0];
    if (g.series.empty()) return;
    // Bars and candles need four series in the order high, low, open, close. With fewer, the first
    // series is drawn as a plain line.
    if (g.kind == ChartKind::Line || g.series.size() < 4) {
        DrawLine(p, plot, 0, g.series[0]);
        return;
    }
    if (!Usable(axisX.min, axisX.max) || !Usable(axisY.min, axisY.max)) return;
    const double kx = plot.width() / (axisX.max - axisX.min);
    const double ky = plot.height() / (axisY.max - axisY.min);
    const auto px = [&](double x) { return plot.left() + (x - axisX.min) * kx; };
    const auto py = [&](double y) { return plot.bottom() + 1 - (y - axisY.min) * ky; };
    const ChartSeries &hi = g.series[0], &lo = g.series[1], &op = g.series[2], &cl = g.series[3];
    // All four values of a bar are placed at the x of the high series, so only its x length
    // counts.
    const std::size_t n = std::min({hi.y.size(), lo.y.size(), op.y.size(), cl.y.size(), hi.x.size()});
    // Half the body width is 35 % of the pixels per x unit: 3 at 10 pixels per unit, and never
    // less than 1.
    const double half = std::max(1.0, std::floor(kx * 0.35));
    // One batch per pen and brush: thousands of bars stay one drawing call each.
    // Whole pixels: the raster engine's fast paths.
    std::vector<QLine> wicks, ticks;
    std::vector<QRect> rising, falling;
    wicks.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // One missing value drops the whole bar, as no part of it could be drawn correctly.
        if (g.IsHole(hi.y[i]) || g.IsHole(lo.y[i]) || g.IsHole(op.y[i]) || g.IsHole(cl.y[i])) continue;
        const int x = static_cast<int>(std::lround(px(hi.x[i])));
        const int yo = static_cast<int>(std::lround(py(op.y[i]))), yc = static_cast<int>(std::lround(py(cl.y[i])));
        const int h = static_cast<int>(half);
        wicks.emplace_back(x, static_cast<int>(std::lround(py(hi.y[i]))), x, static_cast<int>(std::lround(py(lo.y[i]))));
        if (g.kind == ChartKind::Bars) {
            // The open is marked to the left of the stem and the close to the right.
            ticks.emplace_back(x - h, yo, x, yo);
            // Below 3 pixels per x unit the bodies would run into each other, so only the wicks
            // remain.
            ticks.emplace_back(x, yc, x + h, yc);
        } else if (kx >= 3.0) {
            // Pixel rows grow downwards, so the smaller of the two is the top, whichever of open
            // and close is higher. An unchanged price counts as rising.
            const QRect body(QPoint(x - h, std::min(yo, yc)), QPoint(x + h, std::max(yo, yc)));
            (cl.y[i] < op.y[i] ? falling : rising).push_back(body);
        }
    }
    p.setPen(QPen(hi.colour, 0));
    p.drawLines(wicks.data(), static_cast<int>(wicks.size()));
    if (!ticks.empty()) p.drawLines(ticks.data(), static_cast<int>(ticks.size()));
    if (!rising.empty()) {
        // Bodies are drawn after the wicks, and filling the rising ones with the plot background
        // hides the wick inside them, so they look hollow.
        p.setBrush(plotBackground);
        p.drawRects(rising.data(), static_cast<int>(rising.size()));
    }
    if (!falling.empty()) {
        p.setBrush(hi.colour);
        p.drawRects(falling.data(), static_cast<int>(falling.size()));
    }
    p.setBrush(Qt::NoBrush);
}

void ChartSurface::DrawValueGroup(QPainter& p, const QRect& plot) const
{
    const ChartGroup& g = groups[1];
    if (!Usable(axisX.min, axisX.max) || !Usable(axisY2.min, axisY2.max)) return;
    const double kx = plot.width() / (axisX.max - axisX.min);
    const double ky = plot.height() / (axisY2.max - axisY2.min);
    // At 10 pixels per x unit half is 3 and a volume bar covers x - 3 to x + 4, 8 pixels. When
    // half is 0 the bar is still 2 pixels wide.
    const int half = static_cast<int>(std::floor(kx * 0.3));
    // Volume bars first (under the lines), grouped by colour, in whole pixels.
    std::map<QRgb, std::vector<QRect>> bars;
    for (const ChartSeries& s : g.series) {
        // Each volume bar is a series of its own: one x, and two y values for its ends in either
        // order.
        if (s.look != ChartSeries::Look::VolumeBar || s.y.size() < 2 || s.x.empty()) continue;
        if (g.IsHole(s.y[0]) || g.IsHole(s.y[1])) continue;
        const int x = static_cast<int>(std::lround(plot.left() + (s.x[0] - axisX.min) * kx));
        const int y0 = static_cast<int>(std::lround(plot.bottom() + 1 - (s.y[0] - axisY2.min) * ky));
        const int y1 = static_cast<int>(std::lround(plot.bottom() + 1 - (s.y[1] - axisY2.min) * ky));
        bars[s.colour.rgb()].push_back(QRect(QPoint(x - half, std::min(y0, y1)), QPoint(x + half + 1, std::max(y0, y1))));
    }
    p.setPen(Qt::NoPen);
    for (const auto& [rgb, rects] : bars) {
        p.setBrush(QColor::fromRgb(rgb));
        p.drawRects(rects.data(), static_cast<int>(rects.size()));
    }
    p.setBrush(Qt::NoBrush);
    // Second pass, so that lines are never covered by a bar from a later series.
    for (const ChartSeries& s : g.series)
        if (s.look != ChartSeries::Look::VolumeBar) DrawLine(p, plot, 1, s);
}

// Measures every point that is no hole with ToPixel. There is no distance limit, so the caller has
// to judge whether the hit is close enough; without any such point the result is empty.
std::optional<ChartSurface::Hit> ChartSurface::Nearest(int group, const QPointF& pixel, const QRect& area) const
{
    const ChartGroup& g = groups[group];
    std::optional<Hit> best;
    for (std::size_t s = 0; s < g.series.size(); ++s) {
        const ChartSeries& series = g.series[s];
        const std::size_t n = std::min(series.x.size(), series.y.size());
        for (std::size_t i = 0; i < n; ++i) {
            if (g.IsHole(series.y[i])) continue;
            const QPointF at = ToPixel(group, series.x[i], series.y[i], area);
            const double d = std::hypot(at.x() - pixel.x(), at.y() - pixel.y());
            // The strict comparison lets the earlier series and the earlier point win when
            // distances are equal.
            if (!best || d < best->distance) best = Hit{static_cast<int>(s), static_cast<int>(i), d};
        }
    }
    return best;
}
