// The glyphs a list blends onto a row's layer itself: pixel for pixel what the painter draws there.
#include "ListCellText.h"
#include "ListWndGlyphs.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <gtest/gtest.h>

using namespace listcells;

namespace {

// A cell text drawn on a transparent layer (clipped to a band cut at the foot) by the painter, and
// with its glyphs blended by the list: the two layers are the same, for texts of digits, capitals,
// accents and signs another font may give, at every alignment (whole pixels, 64ths and 128ths),
// in colours light and dark, emphasised (the copy a pixel to the right blends over the first) or not.
TEST(ListGlyphBlend, BlendsOnALayerAsThePainterDraws)
{
    const QFont fonts[] = {QFont(QStringLiteral("DejaVu Sans"), 9), QFont(QStringLiteral("DejaVu Sans Mono"), 11),
                           QFont(QStringLiteral("DejaVu Serif"), 10, QFont::Bold)};
    const QString texts[] = {QStringLiteral("GAZP"), QStringLiteral("1234.56789"), QStringLiteral("+0.00120"),
                             QStringLiteral("16/12/26 10:31:05"), QStringLiteral("\u00DCml\u00E4ut \u00B1Last"),
                             QStringLiteral("Wj\u2026")};
    const QRgb pens[] = {qRgb(0, 0, 0), qRgb(0, 128, 0), qRgb(200, 30, 90), qRgb(255, 255, 255)};
    const QRect cells[] = {QRect(5, 2, 220, 16), QRect(7, 3, 231, 17), QRect(6, 1, 99, 15)};
    const int alignments[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    int blended = 0;
    for (const QFont& font : fonts) {
        const QRawFont raw = QRawFont::fromFont(font);
        for (const QString& text : texts) {
            CellLine line;
            ASSERT_TRUE(line.Lay(text, font, Qt::LeftToRight)) << text.toStdString();
            for (const QRect& cell : cells)
                for (const int alignment : alignments)
                    for (const QRgb pen : pens)
                        for (const int copies : {1, 2}) {
                            const int flags = alignment | Qt::AlignVCenter | Qt::TextSingleLine;
                            const QRect band(0, 0, 260, cell.bottom()); // its last line cut
                            QImage drawn(260, 24, QImage::Format_ARGB32_Premultiplied);
                            drawn.fill(Qt::transparent);
                            QImage ours = drawn.copy();
                            {
                                QPainter p(&drawn);
                                p.setClipRect(band);
                                p.setPen(QColor::fromRgba(pen));
                                line.Draw(p, cell, flags, copies);
                            }
                            {
                                QPainter p(&ours);
                                p.setClipRect(band);
                                p.setPen(QColor::fromRgba(pen));
                                GlyphBlender blender(raw, p.renderHints());
                                ASSERT_TRUE(blender.Usable()) << font.family().toStdString();
                                const GlyphBlendTarget target{&blender, &ours, band, pen, {}, false};
                                line.Draw(p, cell, flags, copies, &target);
                                for (const QGlyphRun& run : line.Runs())
                                    blended += run.rawFont() == raw;
                            }
                            ASSERT_TRUE(drawn == ours)
                                << font.family().toStdString() << " \"" << text.toStdString() << "\" in "
                                << cell.width() << "x" << cell.height() << ", alignment " << alignment << ", pen "
                                << std::hex << pen << std::dec << ", copies " << copies;
                        }
        }
    }
    EXPECT_GT(blended, 0); // the list's own blending was tried, not the painter's alone
}

// Where it cannot place a glyph as the engine does (left of the image, or off the grid of
// fractions it keeps), it draws nothing and says so: the painter draws the text.
TEST(ListGlyphBlend, LeavesToThePainterWhatItCannotPlace)
{
    const QFont font(QStringLiteral("DejaVu Sans"), 9);
    const QRawFont raw = QRawFont::fromFont(font);
    GlyphBlender blender(raw, QPainter::Antialiasing | QPainter::TextAntialiasing);
    ASSERT_TRUE(blender.Usable());
    const QList<quint32> indexes = raw.glyphIndexesForString(QStringLiteral("42"));
    const QList<QPointF> positions = {QPointF(0, 10), QPointF(7, 10)};
    QImage layer(40, 20, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    const QImage empty = layer.copy();
    EXPECT_FALSE(blender.Blend(layer, layer.rect(), qRgb(0, 0, 0), indexes.constData(), positions.constData(), 2,
                               QPointF(-3, 2)));
    EXPECT_FALSE(blender.Blend(layer, layer.rect(), qRgb(0, 0, 0), indexes.constData(), positions.constData(), 2,
                               QPointF(2 + 1 / 1024.0, 2)));
    EXPECT_FALSE(blender.Blend(layer, layer.rect(), qRgba(0, 0, 0, 128), indexes.constData(), positions.constData(),
                               2, QPointF(2, 2)));
    EXPECT_TRUE(layer == empty);
    EXPECT_TRUE(blender.Blend(layer, layer.rect(), qRgb(0, 0, 0), indexes.constData(), positions.constData(), 2,
                              QPointF(2, 2)));
    EXPECT_FALSE(layer == empty);
}

} // namespace
