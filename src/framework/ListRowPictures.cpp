#include "ListRowPictures.h"

#include "ListCellText.h"

#include <QFontMetrics>
#include <QPaintEngine>
#include <QPen>
#include <QTransform>

#include <cmath>
#include <cstdlib>

namespace listcells {

// Paints a row's band in its look: the fill, the grid line along its top or the focus rectangle.
void PaintBand(QPainter& painter, const QRect& at, const RowLook& look, const QColor& grid, const QColor& focus,
               int right)
{
    painter.fillRect(at, QColor::fromRgba(look.fill));
    if (look.focusRect) {
        painter.setPen(QPen(focus, 1, Qt::DotLine));
        painter.drawRect(at.adjusted(0, 0, -1, -1));
    }
    if (look.grid) // a row of pixels, as a line draws it
        painter.fillRect(QRect(0, at.top(), right + 1, 1), grid);
}

// Whether a painter paints device pixels one for one on a raster image, where a layer of rows
// drawn on it lands pixel on pixel.
bool LayersDrawExactly(const QPainter& painter)
{
    const QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* device = painter.device();
    const QTransform t = painter.deviceTransform();
    return engine && engine->type() == QPaintEngine::Raster && device && device->devicePixelRatio() == 1 &&
           t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy());
}

// Whether texts drawn on a transparent layer and the layer then drawn over a band look as the
// texts drawn on the band: so with grey anti-aliasing, which blends each glyph's coverage alike
// on either (two glyphs' edges on one pixel may round a level apart); not with coloured
// (sub-pixel) anti-aliasing or blending corrected for gamma, which need the band beneath. Tried
// once for each font and setting of the painter, on a sample of texts and colours.
bool CellsBlendAsDrawn(const QPainter& painter)
{
    struct Tried {
        QFont font;
        QPainter::RenderHints hints;
        Qt::LayoutDirection direction;
        bool alike;
    };
    auto* tried = &KeptWithTheApplication<std::vector<Tried>>(); // fonts go with the application object
    const QFont font = painter.font();
    for (const Tried& t : *tried)
        if (t.hints == painter.renderHints() && t.direction == painter.layoutDirection() && t.font == font)
            return t.alike;
    const QString sample = QStringLiteral("0123456789 +-.,:/%() AaBgMWjy\u00C5\u00E9\u2026");
    const QFontMetrics metrics(font);
    const QSize size(metrics.horizontalAdvance(sample) + 8, metrics.height() + 4);
    bool alike = !size.isEmpty();
    const QColor pens[] = {QColor(0, 0, 0), QColor(200, 30, 90), QColor(255, 255, 255)};
    const QColor bands[] = {QColor(255, 255, 255), QColor(224, 240, 224), QColor(10, 36, 106)};
    for (int i = 0; alike && i < 3; ++i) {
        const auto draw = [&](QImage& on) {
            QPainter p(&on);
            p.setFont(font);
            p.setRenderHints(painter.renderHints());
            p.setLayoutDirection(painter.layoutDirection());
            p.setPen(pens[i]);
            p.drawText(QRect(QPoint(2, 1), size), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, sample);
        };
        QImage direct(size, QImage::Format_RGB32);
        direct.fill(bands[i]);
        draw(direct);
        QImage layer(size, QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        draw(layer);
        QImage blended(size, QImage::Format_RGB32);
        blended.fill(bands[i]);
        QPainter(&blended).drawImage(0, 0, layer);
        constexpr int kRounding = 2;
        for (int y = 0; alike && y < size.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(direct.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(blended.constScanLine(y));
            for (int x = 0; alike && x < size.width(); ++x)
                alike = std::abs(qRed(a[x]) - qRed(b[x])) <= kRounding &&
                        std::abs(qGreen(a[x]) - qGreen(b[x])) <= kRounding &&
                        std::abs(qBlue(a[x]) - qBlue(b[x])) <= kRounding;
        }
    }
    tried->push_back({font, painter.renderHints(), painter.layoutDirection(), alike});
    return alike;
}

// The layer the lists paint their rows on when they keep no pictures of them, at least that large
// (user-interface thread only).
QImage& SharedRowLayer(int width, int height)
{
    QImage* layer = &KeptWithTheApplication<QImage>();
    if (layer->width() < width || layer->height() < height)
        *layer = QImage(std::max(width, layer->width()), std::max(height, layer->height()),
                        QImage::Format_ARGB32_Premultiplied);
    return *layer;
}

} // namespace listcells
