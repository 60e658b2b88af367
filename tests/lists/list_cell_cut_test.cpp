// A figure too wide for its cell, drawn cut without a layout kept: the same pixels as the cut the
// list's text cache lays out and keeps, and the same text as the font's metrics cut.
#include "FontRecord.h"
#include "ListCellText.h"
#include "ListWndGlyphs.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <gtest/gtest.h>

using namespace listcells;

namespace {

// Every room from nothing to the whole text, at each alignment, plain and emphasised, painted and
// blended: DrawPlainCut draws exactly what the cache's cut line (or, where that line does not fit,
// the painter's own rectangle form) draws, and draws nothing where it declines.
TEST(ListCellCut, DrawsACutFigureAsTheKeptCutLine)
{
    const QFont fonts[] = {QFont(QStringLiteral("DejaVu Sans"), 9), QFont(QStringLiteral("DejaVu Sans Mono"), 11),
                           QFont(QStringLiteral("DejaVu Serif"), 10, QFont::Bold)};
    const QString texts[] = {QStringLiteral("1234.56789"), QStringLiteral("-0.00120"),
                             QStringLiteral("16/12/26 10:31:05"), QStringLiteral("(99.5 %)"), QStringLiteral("12"),
                             QStringLiteral("7"), QStringLiteral("GAZP 12"), QStringLiteral("12 ")};
    const int alignments[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    int cut = 0;
    int declined = 0;
    for (const QFont& font : fonts) {
        CellTextCache cache(font, Qt::LeftToRight);
        const QFontMetrics metrics(font);
        const QRawFont raw = QRawFont::fromFont(font);
        GlyphBlender blender(raw, QPainter::Antialiasing | QPainter::TextAntialiasing);
        for (const QString& text : texts) {
            const int whole = metrics.horizontalAdvance(text);
            for (int room = 0; room <= whole + 2; ++room)
                for (const int alignment : alignments)
                    for (const int copies : {1, 2})
                        for (const bool blended : {false, true}) {
                            const int flags = alignment | Qt::AlignVCenter | Qt::TextSingleLine;
                            const QRect cell(4, 1, room, 16);
                            const QRect band(0, 0, 200, 18);
                            QImage expected(200, 18, QImage::Format_ARGB32_Premultiplied);
                            expected.fill(Qt::transparent);
                            QImage ours = expected.copy();
                            const bool blend = blended && blender.Usable();
                            bool drawn = false;
                            {
                                QPainter p(&ours);
                                p.setFont(font);
                                p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
                                p.setClipRect(band);
                                const GlyphBlendTarget target{&blender, &ours, band, qRgb(0, 0, 0), {}, false};
                                drawn = cache.DrawPlainCut(p, cell, flags, text, copies, blend ? &target : nullptr);
                            }
                            if (!drawn) {
                                ++declined;
                                EXPECT_TRUE(ours == expected) << "drew though it declined";
                                continue;
                            }
                            ++cut;
                            {
                                // What the list drew before: the text's kept entry, cut for the room.
                                QPainter p(&expected);
                                p.setFont(font);
                                p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
                                p.setClipRect(band);
                                CellTextCache::Entry& e = cache.Find(text);
                                ASSERT_FALSE(e.whole.FitsIn(cell)) << "a whole text drawn cut";
                                cache.Shown(e, text, metrics, LogFont{}, cell.width());
                                ASSERT_EQ(e.cut, metrics.elidedText(text, Qt::ElideRight, room));
                                ASSERT_TRUE(e.cutLine.FitsIn(cell));
                                const GlyphBlendTarget target{&blender, &expected, band, qRgb(0, 0, 0), {}, false};
                                e.cutLine.Draw(p, cell, flags, copies, blend ? &target : nullptr);
                            }
                            ASSERT_TRUE(ours == expected)
                                << font.family().toStdString() << " \"" << text.toStdString() << "\" in " << room
                                << ", alignment " << alignment << ", copies " << copies << ", blended " << blended;
                        }
        }
    }
    EXPECT_GT(cut, 100);     // cut figures were drawn so
    EXPECT_GT(declined, 100); // and texts it does not cut (fitting, one character, letters) left alone
}

} // namespace
