// A row's cells painted with their band on the window's image by the list itself (ComposeRow), and
// glyphs blended in many pens by one blender: pixel for pixel what the painter paints.
#include "ListRowPictures.h"
#include "ListWndGlyphs.h"

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace listcells;

namespace {

// A row's layer of cells alone: transparent but for premultiplied pixels of every alpha within
// the rectangles given (as a row's texts leave them), noted as its ink.
QImage LayerWithInk(const QSize& size, const std::vector<QRect>& inked, RowInk& ink, std::uint32_t seed)
{
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    std::mt19937 random(seed);
    for (const QRect& r : inked) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const int alpha = random() % 3 == 0 ? 0 : static_cast<int>(random() % 256);
                const auto part = [&] { return alpha == 0 ? 0 : static_cast<int>(random() % (alpha + 1)); };
                layer.setPixel(x, y, qRgba(part(), part(), part(), alpha));
            }
        ink.Add(r);
    }
    return layer;
}

// Against PaintBand and a source-over drawImage of the layer, clipped alike: the image's pixels
// are the same everywhere, inside the clip and out, in either format of a window's image, for
// ink in a few texts (overlapping ones among them, as an emphasised text's copies), ink anywhere
// (a text the painter drew; over a layer mostly clear, blended all across) and none, clipped to a
// part of the band or not.
TEST(ListCompose, PaintsARowAsThePainterDoes)
{
    const QSize size(203, 18);
    const QRgb grid = qRgb(223, 223, 223);
    const RowLook looks[] = {{qRgb(244, 244, 244), true, false, false, true},
                             {qRgb(255, 255, 255), true, false, false, true},
                             {qRgb(10, 36, 106), false, true, false, true}};
    struct Ink {
        const char* what;
        std::vector<QRect> rects;
        bool whole;
    };
    const Ink inks[] = {
        {"texts", {QRect(3, 4, 41, 10), QRect(60, 3, 9, 12), QRect(61, 4, 9, 12), QRect(150, 5, 53, 9)}, false},
        {"anywhere", {QRect(0, 0, 203, 18)}, true},
        {"anywhere, the layer mostly clear", {QRect(40, 6, 5, 4), QRect(131, 2, 3, 14)}, true},
        {"none", {}, false},
        {"at the edges", {QRect(0, 0, 5, 18), QRect(197, 17, 6, 1)}, false},
    };
    const QPoint at(3, 5); // the band's top left on the image
    const QRect clips[] = {QRect(at, size), QRect(at + QPoint(20, 0), QSize(90, 18)), QRect(at + QPoint(0, 4), QSize(203, 7))};
    std::uint32_t seed = 1;
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied})
        for (const RowLook& look : looks)
            for (const Ink& in : inks)
                for (const QRect& clip : clips) {
                    RowInk ink;
                    QImage layer(size.width(), 3 * size.height(), QImage::Format_ARGB32_Premultiplied);
                    layer.fill(qRgba(9, 9, 9, 9)); // other rows' bands: not to be read
                    const QImage band = LayerWithInk(size, in.rects, ink, seed++);
                    {
                        QPainter p(&layer);
                        p.setCompositionMode(QPainter::CompositionMode_Source);
                        p.drawImage(QPoint(0, size.height()), band);
                    }
                    if (in.whole)
                        ink.AddWhole();
                    QImage painted(size.width() + 10, size.height() + 12, format);
                    painted.fill(qRgb(1, 2, 3));
                    QImage ours = painted.copy();
                    {
                        // As a list paints its rows: from its own top left, its grid lines across the band.
                        QPainter p(&painted);
                        p.setClipRect(clip);
                        p.translate(at);
                        PaintBand(p, QRect(QPoint(0, 0), size), look, QColor::fromRgba(grid), QColor(Qt::black),
                                  size.width() - 1);
                        p.drawImage(0, 0, band);
                    }
                    ASSERT_TRUE(ComposeRow(ours, at, clip, layer, size.height(), size.width(), size.height(), look, grid, ink));
                    bool same = true;
                    QPoint differs;
                    for (int y = 0; same && y < painted.height(); ++y)
                        for (int x = 0; same && x < painted.width(); ++x)
                            if (painted.pixel(x, y) != ours.pixel(x, y)) {
                                same = false;
                                differs = QPoint(x, y);
                            }
                    EXPECT_TRUE(same) << "at " << differs.x() << "," << differs.y() << ": " << std::hex
                                      << painted.pixel(differs) << " painted, " << ours.pixel(differs) << " ours, layer "
                                      << band.pixel(differs - at) << "; format " << std::dec << format << ", fill "
                                      << std::hex << look.fill << std::dec
                                      << ", ink " << in.what << ", clip " << clip.x() << "," << clip.y() << " "
                                      << clip.width() << "x" << clip.height();
                }
}

// A row painted over the place where another was composed before (rows moving by a place): with
// what the place shows, only the lines and pixels within either row's ink are painted, and the
// image is then pixel for pixel the band and the new row's layer painted afresh, for ink at
// different heights (each text's lines its own), ink that overlaps or misses the old, ink that
// covers the old across in fewer lines (the old lines above and below it go back to the band), ink
// in one row only, ink anywhere, the same look or another (painted all over), clipped or not.
TEST(ListCompose, RepaintsOnlyTheInkOfTheRowsThatWereAndAre)
{
    const QSize size(211, 18);
    const QRgb grid = qRgb(223, 223, 223);
    const RowLook stripe{qRgb(244, 244, 244), true, false, false, true};
    const RowLook plain{qRgb(255, 255, 255), true, false, false, true};
    struct Ink {
        std::vector<QRect> rects;
        bool whole = false;
    };
    const Ink layouts[] = {
        {{QRect(3, 4, 41, 10), QRect(60, 2, 9, 14), QRect(150, 5, 53, 9)}},
        {{QRect(10, 6, 30, 6), QRect(44, 3, 20, 12), QRect(100, 0, 17, 18), QRect(190, 9, 21, 9)}},
        {{QRect(0, 1, 211, 2), QRect(80, 12, 8, 6)}},
        {{QRect(2, 6, 45, 5), QRect(97, 7, 27, 4), QRect(186, 11, 25, 3)}},
        {{}},
        {{QRect(0, 0, 211, 18)}, true},
    };
    const QPoint at(5, 3);
    const QRect clips[] = {QRect(at, size), QRect(at + QPoint(30, 2), QSize(120, 13))};
    std::uint32_t seed = 100;
    int checked = 0;
    for (const Ink& was : layouts)
        for (const Ink& is : layouts)
            for (const RowLook* then : {&stripe, &plain})
                for (const QRect& clip : clips) {
                    const auto layerOf = [&](const Ink& in, RowInk& ink) {
                        QImage layer = LayerWithInk(size, in.rects, ink, seed++);
                        if (in.whole)
                            ink.AddWhole();
                        return layer;
                    };
                    RowInk oldInk, newInk;
                    const QImage oldLayer = layerOf(was, oldInk);
                    const QImage newLayer = layerOf(is, newInk);
                    QImage ours(size.width() + 9, size.height() + 7, QImage::Format_RGB32);
                    ours.fill(qRgb(1, 2, 3));
                    QImage painted = ours.copy();
                    ShownBand shown;
                    // The old row composed whole, then the new one over it within the clip.
                    ASSERT_TRUE(ComposeRow(ours, at, ours.rect(), oldLayer, 0, size.width(), size.height(), *then, grid,
                                           oldInk, &shown));
                    ASSERT_TRUE(shown.known);
                    ASSERT_TRUE(ComposeRow(ours, at, clip, newLayer, 0, size.width(), size.height(), stripe, grid, newInk,
                                           &shown));
                    {
                        QPainter p(&painted);
                        p.translate(at);
                        PaintBand(p, QRect(QPoint(0, 0), size), *then, QColor::fromRgba(grid), QColor(Qt::black),
                                  size.width() - 1);
                        p.drawImage(0, 0, oldLayer);
                        p.resetTransform();
                        p.setClipRect(clip);
                        p.translate(at);
                        PaintBand(p, QRect(QPoint(0, 0), size), stripe, QColor::fromRgba(grid), QColor(Qt::black),
                                  size.width() - 1);
                        p.drawImage(0, 0, newLayer);
                    }
                    QPoint differs(-1, -1);
                    for (int y = 0; differs.x() < 0 && y < painted.height(); ++y)
                        for (int x = 0; differs.x() < 0 && x < painted.width(); ++x)
                            if (painted.pixel(x, y) != ours.pixel(x, y))
                                differs = QPoint(x, y);
                    EXPECT_EQ(differs, QPoint(-1, -1))
                        << std::hex << painted.pixel(differs) << " painted, " << ours.pixel(differs) << " ours; layouts "
                        << std::dec << (&was - layouts) << " then " << (&is - layouts) << ", same look "
                        << (then == &stripe) << ", clip " << clip.x() << "," << clip.y();
                    // What the place shows now is known only where the whole band was painted.
                    EXPECT_EQ(shown.known, clip.contains(QRect(at, size)));
                    ++checked;
                }
    EXPECT_EQ(checked, 144);
}

// The pictures' layer starts transparent all over (its slots are taken as clear, with no ink), in
// the format the rows are painted on, and paints as any image does.
TEST(ListCompose, APicturesLayerStartsTransparent)
{
    QImage layer = TransparentLayer(1403, 57);
    ASSERT_EQ(layer.size(), QSize(1403, 57));
    ASSERT_EQ(layer.format(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < layer.height(); ++y)
        for (int x = 0; x < layer.width(); ++x)
            ASSERT_EQ(layer.pixel(x, y), 0u) << x << "," << y;
    QImage painted(layer.size(), QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::transparent);
    for (QImage* on : {&layer, &painted}) {
        QPainter p(on);
        p.fillRect(QRect(5, 50, 1398, 7), QColor(10, 36, 106));
    }
    EXPECT_TRUE(layer == painted);
    EXPECT_TRUE(TransparentLayer(0, 10).isNull());
}

// A picture's band taken for a new row is cleared where its texts left ink, whole lines of each
// span (the ink's last line among them) and across the whole band where a painter drew, and
// nowhere else: away from the ink and in the bands above and below (other rows' pictures) every
// pixel is kept, whether the band is the layer's first, one in the middle or its last, and where
// a text's ink reaches past the layer's right edge or below its band.
TEST(ListCompose, ClearsAPicturesBandWhereItsInkWas)
{
    const int width = 203, height = 18, bands = 3;
    struct Case {
        const char* what;
        int band;
        std::vector<QRect> rects; // in the band's coordinates
        bool whole;
    };
    const Case cases[] = {
        {"texts, the first band", 0, {QRect(3, 4, 41, 10), QRect(60, 3, 9, 12), QRect(150, 5, 53, 9)}, false},
        {"texts, a middle band", 1, {QRect(3, 4, 41, 10), QRect(100, 0, 8, 18), QRect(190, 5, 20, 13)}, false},
        {"ink below the band, the last band", 2, {QRect(17, 6, 30, 16), QRect(96, 17, 31, 1)}, false},
        {"anywhere, a middle band", 1, {QRect(40, 6, 5, 4)}, true},
    };
    for (const Case& c : cases) {
        QImage layer(width, height * bands, QImage::Format_ARGB32_Premultiplied);
        std::mt19937 random(7);
        for (int y = 0; y < layer.height(); ++y)
            for (int x = 0; x < layer.width(); ++x)
                layer.setPixel(x, y, qRgba(0, 0, 0, static_cast<int>(random() % 255) + 1)); // no clear pixel
        const int top = c.band * height;
        RowInk ink;
        for (const QRect& r : c.rects)
            ink.Add(r);
        if (c.whole)
            ink.AddWhole();
        const QImage before = layer.copy();
        ClearInk(layer, top, height, ink);
        const QRect band(0, top, width, height);
        int cleared = 0;
        for (int y = 0; y < layer.height(); ++y)
            for (int x = 0; x < width; ++x) {
                const bool inked = c.whole || std::any_of(c.rects.begin(), c.rects.end(), [&](const QRect& r) {
                                       return r.translated(0, top).contains(x, y);
                                   });
                if (!band.contains(x, y)) {
                    ASSERT_EQ(layer.pixel(x, y), before.pixel(x, y))
                        << c.what << ": outside the band at " << x << "," << y;
                } else if (inked) {
                    ASSERT_EQ(layer.pixel(x, y), 0u) << c.what << ": ink left at " << x << "," << y;
                } else if (std::none_of(c.rects.begin(), c.rects.end(), [&](const QRect& r) {
                               // The spans are whole groups of eight pixels across.
                               return r.translated(0, top).adjusted(-8, 0, 8, 0).contains(x, y);
                           })) {
                    ASSERT_EQ(layer.pixel(x, y), before.pixel(x, y)) << c.what << ": away from the ink at " << x << ","
                                                                     << y;
                }
                cleared += layer.pixel(x, y) == 0;
            }
        if (c.whole)
            EXPECT_EQ(cleared, width * height) << c.what;
        else
            EXPECT_LT(cleared, width * height / 2) << c.what; // near the spans only, not the band whole
    }
}

// A look it cannot paint so (a focus rectangle) is left to the painter: nothing painted.
TEST(ListCompose, LeavesAFocusRectangleToThePainter)
{
    QImage layer(40, 10, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QImage image(40, 10, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    const QImage before = image.copy();
    RowInk ink;
    const RowLook focused{qRgb(10, 36, 106), false, true, true, true};
    EXPECT_FALSE(ComposeRow(image, QPoint(0, 0), image.rect(), layer, 0, 40, 10, focused, qRgb(0, 0, 0), ink));
    EXPECT_TRUE(image == before);
}

// One blender blends its glyphs in more pens than it keeps each glyph in, over what it blended
// before (an emphasised text's copy a pixel to the right): each as the painter draws it, and
// where it says it left ink, the rest of the layer untouched.
TEST(ListCompose, BlendsGlyphsInManyPensAsThePainterDraws)
{
    const QRawFont raw = QRawFont::fromFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    const QPainter::RenderHints hints = QPainter::Antialiasing | QPainter::TextAntialiasing;
    GlyphBlender blender(raw, hints);
    ASSERT_TRUE(blender.Usable());
    const QString text = QStringLiteral("-1234.5678 +0.00120");
    const QList<quint32> indexes = raw.glyphIndexesForString(text);
    QList<QPointF> positions;
    qreal x = 0;
    for (const QPointF& a : raw.advancesForGlyphIndexes(indexes)) {
        positions.push_back(QPointF(x, raw.ascent()));
        x += a.x();
    }
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    const QRgb pens[] = {qRgb(0, 0, 0),     qRgb(0, 128, 0), qRgb(200, 30, 90), qRgb(255, 255, 255),
                         qRgb(10, 36, 106), qRgb(255, 0, 0), qRgb(0, 0, 0),     qRgb(200, 30, 90)};
    for (int round = 0; round < 2; ++round)
        for (const QRgb pen : pens) {
            QImage drawn(static_cast<int>(x) + 12, 20, QImage::Format_ARGB32_Premultiplied);
            drawn.fill(Qt::transparent);
            QImage ours = drawn.copy();
            const QRect clip(0, 0, drawn.width(), 18);
            {
                QPainter p(&drawn);
                p.setRenderHints(hints);
                p.setClipRect(clip);
                p.setPen(QColor::fromRgba(pen));
                p.drawGlyphRun(QPointF(2, 2), run);
                p.drawGlyphRun(QPointF(3, 2), run);
            }
            QRect inked;
            for (const qreal left : {2.0, 3.0})
                ASSERT_TRUE(blender.Blend(ours, clip, pen, indexes.constData(), positions.constData(),
                                          static_cast<int>(indexes.size()), QPointF(left, 2), &inked));
            EXPECT_TRUE(drawn == ours) << "pen " << std::hex << pen << ", round " << round;
            for (int y = 0; y < ours.height(); ++y)
                for (int x2 = 0; x2 < ours.width(); ++x2)
                    if (ours.pixel(x2, y) != 0) {
                        ASSERT_TRUE(inked.contains(x2, y)) << "ink outside what it reported at " << x2 << "," << y;
                    }
        }
}

} // namespace
