// Glyphs blended onto the lists' row layers by the list itself (user-interface thread only): the
// busiest part of a busy list's paint is blending the glyphs of its changed cells, and the raster
// engine does it a pixel at a time, looking each glyph up by its font, position and transform.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRawFont>
#include <QRect>
#include <QRgb>

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace listcells {

// Each channel of a pixel times a out of 255, rounded as the raster engine rounds it.
inline std::uint32_t ByteMul(std::uint32_t x, std::uint32_t a)
{
    std::uint32_t t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

// A glyph of a text placed on the image: its pixels in the pen (premultiplied, `width` a line),
// its top left there and its size.
struct PlacedGlyph {
    const std::uint32_t* pixels = nullptr;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The glyphs of one font, each kept as its coverage at each fraction of a pixel it is drawn at
// (as the raster engine draws it there), blended onto a layer with the engine's own arithmetic.
// Used only once a sample of texts, colours and fractions blended so matches the engine pixel for
// pixel (tried once for the font and the painter's render hints); otherwise the engine draws.
class GlyphBlender {
public:
    GlyphBlender(const QRawFont& font, QPainter::RenderHints hints);
    bool IsFor(const QRawFont& font, QPainter::RenderHints hints) const { return hints_ == hints && font_ == font; }
    bool Usable() const { return usable_; }
    const QRawFont& Font() const { return font_; }
    // Blends `count` glyphs of the font at `at` plus their positions, in the opaque colour `pen`,
    // onto an ARGB32 premultiplied image within `clip`, as QPainter::drawGlyphRun would with a
    // solid pen and no transform; false, with nothing drawn, where it cannot (a position off the
    // grid of 64ths of a pixel or left of or above the image, a glyph too large).
    // Where it blended is added to `inked`.
    bool Blend(QImage& image, const QRect& clip, QRgb pen, const quint32* indexes, const QPointF* positions, int count,
               QPointF at, QRect* inked = nullptr);

private:
    struct Mask {
        int x = 0; // its top left from the pixel the glyph is drawn at
        int y = 0;
        int width = 0;
        int height = 0;
        bool valid = false;
        std::vector<std::uint8_t> coverage;
        // The coverage in a few pens: each pixel the pen times its coverage (premultiplied), the
        // glyph as drawn on a transparent image; blending it is drawing that image over.
        struct InPen {
            QRgb pen = 0;
            std::vector<std::uint32_t> pixels;
        };
        std::vector<InPen> inPens;
        std::size_t nextPen = 0; // the one replaced when a new pen comes
        const std::uint32_t* In(QRgb pen)
        {
            for (const InPen& p : inPens)
                if (p.pen == pen)
                    return p.pixels.data();
            return InNew(pen);
        }
        const std::uint32_t* InNew(QRgb pen);
    };
    struct Recent {
        std::uint64_t key = ~std::uint64_t{0};
        Mask* mask = nullptr;
    };
    // The mask of a glyph at those fractions (in 256ths of a pixel), made on first use.
    Mask& MaskFor(quint32 glyph, int fractionX, int fractionY)
    {
        const std::uint64_t key = (std::uint64_t{glyph} << 16) | static_cast<std::uint64_t>(fractionX << 8 | fractionY);
        const unsigned hash = glyph * 31u + static_cast<unsigned>(fractionX) * 7u + static_cast<unsigned>(fractionY);
        Recent& recent = recent_[hash & 255u];
        return recent.key == key ? *recent.mask : MaskLookedUp(recent, key, glyph, fractionX, fractionY);
    }
    Mask& MaskLookedUp(Recent& recent, std::uint64_t key, quint32 glyph, int fractionX, int fractionY);
    Mask& MakeMask(Mask& mask, quint32 glyph, int fractionX, int fractionY);
    bool MatchesTheEngine();

    QRawFont font_;
    QPainter::RenderHints hints_;
    int side_ = 64; // the image a glyph is drawn on to take its coverage
    bool usable_ = false;
    std::unordered_map<std::uint64_t, Mask> masks_;
    std::vector<PlacedGlyph> placed_; // the glyphs of the text being blended
    // The masks looked up lately, by a hash of their glyph and fractions: most texts are of a few
    // glyphs at a few fractions, found here without the map.
    std::vector<Recent> recent_ = std::vector<Recent>(256);
};

// Where a text of a row is drawn on its layer: blended there when the blender can. It notes where
// it blended, and whether a painter drew any of the text instead (anywhere in the clip).
struct GlyphBlendTarget {
    GlyphBlender* blender = nullptr;
    QImage* image = nullptr;
    QRect clip;
    QRgb pen = 0;
    mutable QRect inked;
    mutable bool painted = false;
    bool Blend(const QRect& within, const quint32* indexes, const QPointF* positions, int count, QPointF at) const
    {
        return blender && blender->Blend(*image, within, pen, indexes, positions, count, at, &inked);
    }
};

} // namespace listcells
