#include "ListWndGlyphs.h"

#include "ListPixelsWide.h"

#include <QColor>
#include <QGlyphRun>

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace listcells {

namespace {

// A row of a glyph in its pen (each pixel the pen times the coverage) drawn over the pixels as the
// raster engine blends an opaque colour by a coverage: the colour times the coverage, plus the
// pixel times the rest (the colour where it covers whole, the pixel where not at all). Four pixels
// at a time, each channel in 16 bits (every product and sum fits): none where the glyph has no
// ink, a copy where the pixels beneath are transparent (a row's layer, but where two glyphs meet).
void BlendSpan(std::uint32_t* pixels, const std::uint32_t* glyph, int count)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi32(255);
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i lowBytes = _mm_set1_epi32(0x00ff00ff);
    const auto times = [&](__m128i x, __m128i a) {
        const __m128i t = _mm_mullo_epi16(x, a);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
    };
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(glyph + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xFFFF)
            continue;
        auto* at = reinterpret_cast<__m128i*>(pixels + i);
        const __m128i d = _mm_loadu_si128(at);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(d, zero)) == 0xFFFF) {
            _mm_storeu_si128(at, s);
            continue;
        }
        __m128i left = _mm_sub_epi32(opaque, _mm_srli_epi32(s, 24));
        left = _mm_or_si128(left, _mm_slli_epi32(left, 16)); // in both halves of each pixel
        const __m128i kept = _mm_or_si128(times(_mm_and_si128(d, lowBytes), left),
                                          _mm_slli_epi16(times(_mm_and_si128(_mm_srli_epi32(d, 8), lowBytes), left), 8));
        _mm_storeu_si128(at, _mm_add_epi32(s, kept));
    }
#endif
    for (; i < count; ++i) {
        const std::uint32_t s = glyph[i];
        if (s != 0)
            pixels[i] = s + ByteMul(pixels[i], 255 - qAlpha(s));
    }
}

// BlendSpan over `lines` lines of a glyph's rectangle: `stride` bytes from one line of the image
// to the next, `glyphStride` pixels on the glyph.
void BlendRect(std::uint32_t* pixels, qsizetype stride, const std::uint32_t* glyph, int glyphStride, int count,
               int lines)
{
    for (int l = 0; l < lines; ++l)
        BlendSpan(reinterpret_cast<std::uint32_t*>(reinterpret_cast<uchar*>(pixels) + l * stride),
                  glyph + l * glyphStride, count);
}

// Where a text's glyphs were blended: [left, right) across, [top, bottom) down.
struct InkBounds {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
};

// The limits of the image's pixels a text's glyphs are blended within: [left, right) across,
// [top, bottom) down.
struct Within {
    int left, top, right, bottom;
    explicit Within(const QRect& r)
        : left(r.left()), top(r.top()), right(r.left() + r.width()), bottom(r.top() + r.height())
    {
    }
};

// A glyph's rectangle within those limits: where it starts on the image and on the glyph's
// pixels, how many pixels across and lines down; false where it has none there. Added to the ink.
struct GlyphRect {
    std::uint32_t* to;
    const std::uint32_t* from;
    int count;
    int lines;
};
inline bool Place(const PlacedGlyph& g, const Within& within, uchar* bits, qsizetype stride, InkBounds& ink,
                  GlyphRect& r)
{
    const int left = std::max(g.x, within.left);
    const int top = std::max(g.y, within.top);
    const int right = std::min(g.x + g.width, within.right);
    const int bottom = std::min(g.y + g.height, within.bottom);
    if (left >= right || top >= bottom)
        return false;
    ink.left = std::min(ink.left, left);
    ink.top = std::min(ink.top, top);
    ink.right = std::max(ink.right, right);
    ink.bottom = std::max(ink.bottom, bottom);
    r = {reinterpret_cast<std::uint32_t*>(bits + top * stride) + left, g.pixels + (top - g.y) * g.width + (left - g.x),
         right - left, bottom - top};
    return true;
}

// The placed glyphs blended within `bounds`, four pixels at a time.
void BlendGlyphs(const PlacedGlyph* glyphs, std::size_t count, uchar* bits, qsizetype stride, const QRect& bounds,
                 InkBounds& ink)
{
    const Within within(bounds);
    GlyphRect r;
    for (const PlacedGlyph* g = glyphs; g != glyphs + count; ++g)
        if (Place(*g, within, bits, stride, ink, r))
            BlendRect(r.to, stride, r.from, g->width, r.count, r.lines);
}

#if defined(VORNA_LIST_AVX2)

// Eight pixels of a glyph over the image's: a copy where the image's are all transparent (most of
// a glyph, blended on a row's clear layer), else the engine's blend of all eight (where the glyph
// has no ink it gives the pixel itself, where the pixel is transparent the glyph's: no test for
// either is worth its branch where two glyphs meet). `alphas` puts each pixel's alpha into both
// 16-bit halves of it.
[[gnu::target("avx2")]] inline void Over8(std::uint32_t* pixels, const std::uint32_t* glyph, __m256i alphas,
                                          __m256i lowBytes, __m256i opaque, __m256i half)
{
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(glyph));
    auto* at = reinterpret_cast<__m256i*>(pixels);
    const __m256i d = _mm256_loadu_si256(at);
    if (_mm256_testz_si256(d, d)) {
        _mm256_storeu_si256(at, s);
        return;
    }
    const __m256i left = _mm256_sub_epi16(opaque, _mm256_shuffle_epi8(s, alphas));
    const __m256i kept =
        _mm256_or_si256(Times(_mm256_and_si256(d, lowBytes), left, half),
                        _mm256_slli_epi16(Times(_mm256_and_si256(_mm256_srli_epi32(d, 8), lowBytes), left, half), 8));
    _mm256_storeu_si256(at, _mm256_add_epi32(s, kept));
}

// Over8 four pixels at a time.
[[gnu::target("avx2")]] inline void Over4(std::uint32_t* pixels, const std::uint32_t* glyph, __m128i alphas,
                                          __m128i lowBytes, __m128i opaque, __m128i half)
{
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(glyph));
    auto* at = reinterpret_cast<__m128i*>(pixels);
    const __m128i d = _mm_loadu_si128(at);
    if (_mm_testz_si128(d, d)) {
        _mm_storeu_si128(at, s);
        return;
    }
    const auto times = [&](__m128i x, __m128i a) {
        const __m128i t = _mm_mullo_epi16(x, a);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
    };
    const __m128i left = _mm_sub_epi16(opaque, _mm_shuffle_epi8(s, alphas));
    const __m128i kept = _mm_or_si128(times(_mm_and_si128(d, lowBytes), left),
                                      _mm_slli_epi16(times(_mm_and_si128(_mm_srli_epi32(d, 8), lowBytes), left), 8));
    _mm_storeu_si128(at, _mm_add_epi32(s, kept));
}

// BlendRect eight pixels at a time where the processor has the means (the rest four at a time,
// then one): a glyph eight pixels wide, the most common, is one step a line, one four wide too.
[[gnu::target("avx2"), gnu::always_inline]] inline void BlendRectWide(std::uint32_t* pixels, qsizetype stride,
                                                                     const std::uint32_t* glyph, int glyphStride,
                                                                     int count, int lines)
{
    const __m256i alphas = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1, 3, -1, 3, -1,
                                            7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
    const __m256i lowBytes = _mm256_set1_epi32(0x00ff00ff);
    const __m256i opaque = _mm256_set1_epi16(255);
    const __m256i half = _mm256_set1_epi16(0x80);
    const __m128i alphas4 = _mm256_castsi256_si128(alphas);
    const __m128i lowBytes4 = _mm256_castsi256_si128(lowBytes);
    const __m128i opaque4 = _mm256_castsi256_si128(opaque);
    const __m128i half4 = _mm256_castsi256_si128(half);
    const auto next = [stride](std::uint32_t* p) {
        return reinterpret_cast<std::uint32_t*>(reinterpret_cast<uchar*>(p) + stride);
    };
    if (count == 8) {
        for (int l = 0; l < lines; ++l, pixels = next(pixels), glyph += glyphStride)
            Over8(pixels, glyph, alphas, lowBytes, opaque, half);
        return;
    }
    if (count == 4) {
        for (int l = 0; l < lines; ++l, pixels = next(pixels), glyph += glyphStride)
            Over4(pixels, glyph, alphas4, lowBytes4, opaque4, half4);
        return;
    }
    for (int l = 0; l < lines; ++l, pixels = next(pixels), glyph += glyphStride) {
        int i = 0;
        for (; i + 8 <= count; i += 8)
            Over8(pixels + i, glyph + i, alphas, lowBytes, opaque, half);
        if (i + 4 <= count) {
            Over4(pixels + i, glyph + i, alphas4, lowBytes4, opaque4, half4);
            i += 4;
        }
        if (i < count) // cut by the clip
            BlendSpan(pixels + i, glyph + i, count - i);
    }
}

// BlendGlyphs with BlendRectWide, within one function: its constants are set once for the text.
[[gnu::target("avx2")]] void BlendGlyphsWide(const PlacedGlyph* glyphs, std::size_t count, uchar* bits,
                                             qsizetype stride, const QRect& bounds, InkBounds& ink)
{
    const Within within(bounds);
    GlyphRect r;
    for (const PlacedGlyph* g = glyphs; g != glyphs + count; ++g)
        if (Place(*g, within, bits, stride, ink, r))
            BlendRectWide(r.to, stride, r.from, g->width, r.count, r.lines);
}

#endif

} // namespace

GlyphBlender::GlyphBlender(const QRawFont& font, QPainter::RenderHints hints) : font_(font), hints_(hints)
{
    if (!font_.isValid())
        return;
    side_ = std::max(64, 4 * static_cast<int>(std::ceil(font_.ascent() + font_.descent())));
    usable_ = true;
    usable_ = MatchesTheEngine();
    masks_.clear();
    std::fill(recent_.begin(), recent_.end(), Recent{});
}

const std::uint32_t* GlyphBlender::Mask::InNew(QRgb pen)
{
    constexpr std::size_t kPens = 4;
    InPen& p = inPens.size() < kPens ? inPens.emplace_back() : inPens[nextPen++ % kPens];
    p.pen = pen;
    p.pixels.resize(coverage.size());
    for (std::size_t i = 0; i < coverage.size(); ++i)
        p.pixels[i] = ByteMul(pen, coverage[i]);
    return p.pixels.data();
}

GlyphBlender::Mask& GlyphBlender::MaskLookedUp(Recent& recent, std::uint64_t key, quint32 glyph, int fractionX,
                                               int fractionY)
{
    Mask* found = nullptr;
    if (auto it = masks_.find(key); it != masks_.end())
        found = &it->second;
    else
        found = &MakeMask(masks_[key], glyph, fractionX, fractionY);
    recent = {key, found};
    return *found;
}

GlyphBlender::Mask& GlyphBlender::MakeMask(Mask& mask, quint32 glyph, int fractionX, int fractionY)
{
    // Drawn opaque on a transparent image, a glyph leaves its coverage as the pixels' alpha.
    QImage image(side_, side_, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const int origin = side_ / 2;
    {
        QPainter p(&image);
        p.setRenderHints(hints_);
        p.setPen(QColor(0, 0, 0));
        QGlyphRun run;
        run.setRawFont(font_);
        const quint32 index = glyph;
        const QPointF zero(0, 0);
        run.setRawData(&index, &zero, 1);
        p.drawGlyphRun(QPointF(origin + fractionX / 256.0, origin + fractionY / 256.0), run);
    }
    int left = side_, top = side_, right = -1, bottom = -1;
    for (int y = 0; y < side_; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < side_; ++x)
            if (qAlpha(line[x]) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    if (right < 0) { // a blank
        mask.valid = true;
        return mask;
    }
    if (left == 0 || top == 0 || right == side_ - 1 || bottom == side_ - 1)
        return mask; // it may reach past the image: not valid
    mask.x = left - origin;
    mask.y = top - origin;
    const int inked = right - left + 1;
    mask.width = (inked + 3) & ~3; // whole fours, blended four at a time (no coverage: the pixel kept)
    mask.height = bottom - top + 1;
    mask.coverage.assign(static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height), 0);
    for (int y = 0; y < mask.height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(top + y)) + left;
        for (int x = 0; x < inked; ++x)
            mask.coverage[static_cast<std::size_t>(y * mask.width + x)] = static_cast<std::uint8_t>(qAlpha(line[x]));
    }
    mask.valid = true;
    return mask;
}

bool GlyphBlender::Blend(QImage& image, const QRect& clip, QRgb pen, const quint32* indexes, const QPointF* positions,
                         int count, QPointF at, QRect* inked)
{
    if (!usable_ || count <= 0 || qAlpha(pen) != 255 || image.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    placed_.clear();
    // The glyphs of a few scripts at every fraction; emptied only here, while no mask is held.
    constexpr std::size_t kMostMasks = 16384;
    if (masks_.size() + static_cast<std::size_t>(count) > kMostMasks) {
        masks_.clear();
        std::fill(recent_.begin(), recent_.end(), Recent{});
    }
    for (int i = 0; i < count; ++i) {
        // A glyph drawn at whole pixels and a fraction looks as it does at any other whole pixels
        // and that fraction (the engine keeps positions in 64ths of a pixel: a fraction in 256ths
        // is rounded alike wherever it is).
        const double x = (at.x() + positions[i].x()) * 256;
        const double y = (at.y() + positions[i].y()) * 256;
        if (!(x >= 0 && y >= 0 && x < 1e9 && y < 1e9))
            return false;
        // Whole 256ths only (within that range the conversion cuts off the fraction, if any).
        const auto fixedX = static_cast<std::int64_t>(x);
        const auto fixedY = static_cast<std::int64_t>(y);
        if (static_cast<double>(fixedX) != x || static_cast<double>(fixedY) != y)
            return false;
        Mask& mask = MaskFor(indexes[i], static_cast<int>(fixedX & 255), static_cast<int>(fixedY & 255));
        if (!mask.valid)
            return false;
        placed_.push_back({mask.In(pen), static_cast<int>(fixedX >> 8) + mask.x, static_cast<int>(fixedY >> 8) + mask.y,
                           mask.width, mask.height});
    }
    InkBounds ink;
    auto blend = BlendGlyphs;
#if defined(VORNA_LIST_AVX2)
    if (Wide())
        blend = BlendGlyphsWide;
#endif
    blend(placed_.data(), placed_.size(), image.bits(), image.bytesPerLine(), clip & image.rect(), ink);
    if (inked && ink.left < ink.right)
        *inked |= QRect(ink.left, ink.top, ink.right - ink.left, ink.bottom - ink.top);
    return true;
}

bool GlyphBlender::MatchesTheEngine()
{
    const QString sample = QStringLiteral("0123456789.,:+-/ %()AMWgjy\u00C5\u2026");
    const QList<quint32> indexes = font_.glyphIndexesForString(sample);
    const QList<QPointF> advances = font_.advancesForGlyphIndexes(indexes);
    if (indexes.isEmpty() || advances.size() != indexes.size())
        return false;
    QList<QPointF> positions;
    qreal x = 0;
    for (const QPointF& a : advances) {
        positions.push_back(QPointF(x, font_.ascent()));
        x += a.x();
    }
    const QSize size(static_cast<int>(x) + 16, static_cast<int>(font_.ascent() + font_.descent()) + 8);
    QGlyphRun run;
    run.setRawFont(font_);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    const QRgb pens[] = {qRgb(0, 0, 0), qRgb(200, 30, 90), qRgb(255, 255, 255), qRgb(10, 36, 106)};
    const QPointF offsets[] = {{2, 1}, {2.25, 1}, {2.5, 1.5}, {2 + 21 / 64.0, 1 + 3 / 64.0}, {2 + 1 / 128.0, 1 + 37 / 128.0},
                               {2 + 131 / 256.0, 1 + 255 / 256.0}};
    for (const QRgb pen : pens)
        for (const QPointF& at : offsets) {
            QImage engine(size, QImage::Format_ARGB32_Premultiplied);
            engine.fill(Qt::transparent);
            QImage ours = engine;
            const QRect clip(0, 0, size.width(), size.height() - 2); // cut at the foot, as a band may
            {
                QPainter p(&engine);
                p.setRenderHints(hints_);
                p.setClipRect(clip);
                p.setPen(QColor::fromRgba(pen));
                for (int copy = 0; copy < 2; ++copy) // the second a pixel to the right: an emphasis
                    p.drawGlyphRun(at + QPointF(copy, 0), run);
            }
            for (int copy = 0; copy < 2; ++copy)
                if (!Blend(ours, clip, pen, indexes.constData(), positions.constData(), static_cast<int>(indexes.size()),
                           at + QPointF(copy, 0)))
                    return false;
            if (engine != ours)
                return false;
        }
    return true;
}

} // namespace listcells
