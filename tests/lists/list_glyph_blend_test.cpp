// The glyphs a list blends onto a row's layer itself: pixel for pixel what the painter draws there.
#include "ListCellText.h"
#include "ListWndGlyphs.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <gtest/gtest.h>

#include <iterator>
#include <optional>

using namespace listcells;

namespace {

// What a layer holds before its texts: clear (a row of cells alone), a row's band, or pixels that
// change from one to the next, clear, faint, half and opaque mixed within each group of eight
// blended together, so a group is copied only where all of it is clear.
enum class Beneath { Clear, Band, Mixed };

void Fill(QImage& layer, Beneath beneath)
{
    if (beneath == Beneath::Clear) {
        layer.fill(Qt::transparent);
        return;
    }
    if (beneath == Beneath::Band) {
        layer.fill(QColor(244, 244, 244));
        return;
    }
    const QRgb mixed[] = {0, qPremultiply(qRgba(200, 40, 10, 30)), 0, 0, qRgb(12, 90, 200),
                          qPremultiply(qRgba(255, 255, 255, 128)), 0, qRgb(250, 250, 250), 0};
    for (int y = 0; y < layer.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < layer.width(); ++x)
            line[x] = (x / 8 + y) % 3 == 0 ? 0 : mixed[(x + 2 * y) % std::size(mixed)]; // some groups all clear
    }
}

// A cell text drawn on a layer (clipped to a band cut at the foot) by the painter, and with its
// glyphs blended by the list: the two layers are the same, for texts of digits, capitals, accents
// and signs another font may give (glyphs four, eight, twelve and more pixels wide, and cut by the
// cell), at every alignment (whole pixels, 64ths and 128ths), in colours light and dark,
// emphasised (the copy a pixel to the right blends over the first) or not, over each of the above.
TEST(ListGlyphBlend, BlendsOnALayerAsThePainterDraws)
{
    const QFont fonts[] = {QFont(QStringLiteral("DejaVu Sans"), 9), QFont(QStringLiteral("DejaVu Sans Mono"), 11),
                           QFont(QStringLiteral("DejaVu Serif"), 10, QFont::Bold)};
    const QString texts[] = {QStringLiteral("GAZP"), QStringLiteral("1234.56789"), QStringLiteral("+0.00120"),
                             QStringLiteral("16/12/26 10:31:05"), QStringLiteral("\u00DCml\u00E4ut \u00B1Last"),
                             QStringLiteral("Wj\u2026")};
    // More pens than a glyph keeps its coverage in: the first one goes when the fifth comes.
    const QRgb pens[] = {qRgb(0, 0, 0), qRgb(0, 128, 0), qRgb(200, 30, 90), qRgb(255, 255, 255), qRgb(10, 36, 106)};
    const QRect cells[] = {QRect(5, 2, 220, 16), QRect(7, 3, 231, 17), QRect(6, 1, 99, 15)};
    const int alignments[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    int blended = 0, tried = 0;
    for (const QFont& font : fonts) {
        const QRawFont raw = QRawFont::fromFont(font);
        std::optional<GlyphBlender> blender;
        for (const QString& text : texts) {
            CellLine line;
            ASSERT_TRUE(line.Lay(text, font, Qt::LeftToRight)) << text.toStdString();
            for (const QRect& cell : cells)
                for (const int alignment : alignments)
                    for (const QRgb pen : pens)
                        for (const int copies : {1, 2})
                            for (const Beneath beneath : {Beneath::Clear, Beneath::Band, Beneath::Mixed}) {
                                const int flags = alignment | Qt::AlignVCenter | Qt::TextSingleLine;
                                const QRect band(0, 0, 260, cell.bottom()); // its last line cut
                                QImage drawn(260, 24, QImage::Format_ARGB32_Premultiplied);
                                Fill(drawn, beneath);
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
                                    // One for the font, its glyphs kept from text to text.
                                    if (!blender)
                                        blender.emplace(raw, p.renderHints());
                                    ASSERT_TRUE(blender->IsFor(raw, p.renderHints()));
                                    ASSERT_TRUE(blender->Usable()) << font.family().toStdString();
                                    const GlyphBlendTarget target{&*blender, &ours, band, pen, {}, false};
                                    line.Draw(p, cell, flags, copies, &target);
                                    blended += !target.painted;
                                    ++tried;
                                }
                                ASSERT_TRUE(drawn == ours)
                                    << font.family().toStdString() << " \"" << text.toStdString() << "\" in "
                                    << cell.width() << "x" << cell.height() << ", alignment " << alignment << ", pen "
                                    << std::hex << pen << std::dec << ", copies " << copies << ", beneath "
                                    << static_cast<int>(beneath);
                            }
        }
    }
    // Blended by the list, not drawn by the painter, but for glyphs another font gives.
    EXPECT_GT(blended, tried * 9 / 10);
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
