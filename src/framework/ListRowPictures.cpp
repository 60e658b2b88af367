#include "ListRowPictures.h"

#include "ListCellText.h"
#include "ListPixelsWide.h"

#include <QFontMetrics>
#include <QPaintEngine>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

void RowInk::Merge()
{
    // In whole eights of pixels from the band's left, blended eight at a time (the band shows
    // where the layer is transparent, whichever way it is painted).
    for (Span& s : spans_) {
        s.left &= ~7;
        s.right = (s.right + 7) & ~7;
    }
    std::sort(spans_.begin(), spans_.end(), [](const Span& a, const Span& b) { return a.left < b.left; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < spans_.size(); ++i) {
        if (kept > 0 && spans_[i].left <= spans_[kept - 1].right) {
            Span& last = spans_[kept - 1];
            last.right = std::max(last.right, spans_[i].right);
            last.top = std::min(last.top, spans_[i].top);
            last.bottom = std::max(last.bottom, spans_[i].bottom);
        } else
            spans_[kept++] = spans_[i];
    }
    spans_.resize(kept);
    merged_ = true;
}

namespace {

// What an opaque colour keeps beneath a layer's pixel of each alpha (the engine's source over: the
// pixel plus the colour times the pixel's transparency), for the few colours of the bands lately
// painted (user-interface thread only).
const std::uint32_t* Beneath(QRgb colour)
{
    struct Table {
        QRgb colour = 0;
        bool made = false;
        std::array<std::uint32_t, 256> kept{};
    };
    static std::array<Table, 4> tables;
    static std::size_t next = 0;
    for (Table& t : tables)
        if (t.made && t.colour == colour)
            return t.kept.data();
    Table& t = tables[next++ % tables.size()];
    for (std::uint32_t a = 0; a < 256; ++a)
        t.kept[a] = ByteMul(colour, 255 - a);
    t.colour = colour;
    t.made = true;
    return t.kept.data();
}

// A line in the band's colour.
void FillLine(std::uint32_t* pixels, int count, std::uint32_t colour)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i band = _mm_set1_epi32(static_cast<int>(colour));
    for (; i + 8 <= count; i += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), band);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i + 4), band);
    }
#endif
    for (; i < count; ++i)
        pixels[i] = colour;
}

// A line of the layer over the colour, written over the pixels (never read): the layer's pixel plus
// the colour times its transparency, the colour itself where the layer is transparent. The same
// arithmetic four pixels at a time, each channel in 16 bits (every product and sum fits).
void BlendLine(std::uint32_t* pixels, const std::uint32_t* layer, int count, std::uint32_t colour,
               const std::uint32_t* beneath)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i band = _mm_set1_epi32(static_cast<int>(colour));
    const __m128i lowBytes = _mm_set1_epi32(0x00ff00ff);
    const __m128i redBlue = _mm_and_si128(band, lowBytes);
    const __m128i alphaGreen = _mm_and_si128(_mm_srli_epi32(band, 8), lowBytes);
    const __m128i opaque = _mm_set1_epi32(255);
    const __m128i half = _mm_set1_epi16(0x80);
    const auto times = [&](__m128i x, __m128i a) {
        const __m128i t = _mm_mullo_epi16(x, a);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
    };
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(layer + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), band);
            continue;
        }
        __m128i left = _mm_sub_epi32(opaque, _mm_srli_epi32(s, 24));
        left = _mm_or_si128(left, _mm_slli_epi32(left, 16)); // in both halves of each pixel
        const __m128i under = _mm_or_si128(times(redBlue, left), _mm_slli_epi16(times(alphaGreen, left), 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), _mm_add_epi32(s, under));
    }
#endif
    for (; i < count; ++i)
        pixels[i] = layer[i] != 0 ? layer[i] + beneath[layer[i] >> 24] : colour;
}

// The pixel `step` bytes on from `p`.
template <class Pixel>
Pixel* Below(Pixel* p, qsizetype step)
{
    using Byte = std::conditional_t<std::is_const_v<Pixel>, const uchar, uchar>;
    return reinterpret_cast<Pixel*>(reinterpret_cast<Byte*>(p) + step);
}

// BlendLine over `lines` lines of a rectangle, each `stride` bytes below the one before on the
// image and `layerStride` on the layer.
void BlendLines(std::uint32_t* pixels, qsizetype stride, const std::uint32_t* layer, qsizetype layerStride, int count,
                int lines, std::uint32_t colour, const std::uint32_t* beneath)
{
    for (int l = 0; l < lines; ++l)
        BlendLine(Below(pixels, l * stride), Below(layer, l * layerStride), count, colour, beneath);
}

#if defined(VORNA_LIST_AVX2)
// FillLine and BlendLine eight pixels at a time, on processors that have the means.
[[gnu::target("avx2")]] void FillLineWide(std::uint32_t* pixels, int count, std::uint32_t colour)
{
    int i = 0;
    const __m256i band = _mm256_set1_epi32(static_cast<int>(colour));
    for (; i + 8 <= count; i += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i), band);
    for (; i < count; ++i)
        pixels[i] = colour;
}


// BlendLines, its constants set once for the rectangle. No test for a transparent stretch: the
// arithmetic gives the colour itself there, and the few such stretches within the ink cost less so
// than a branch that goes either way.
[[gnu::target("avx2")]] void BlendLinesWide(std::uint32_t* pixels, qsizetype stride, const std::uint32_t* layer,
                                            qsizetype layerStride, int count, int lines, std::uint32_t colour,
                                            const std::uint32_t* beneath)
{
    const __m256i band = _mm256_set1_epi32(static_cast<int>(colour));
    const __m256i lowBytes = _mm256_set1_epi32(0x00ff00ff);
    const __m256i redBlue = _mm256_and_si256(band, lowBytes);
    const __m256i alphaGreen = _mm256_and_si256(_mm256_srli_epi32(band, 8), lowBytes);
    const __m256i opaque = _mm256_set1_epi16(255);
    const __m256i half = _mm256_set1_epi16(0x80);
    // Each pixel's alpha into both halves of it (as 16-bit channels), in one shuffle.
    const __m256i alphas = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1, 3, -1, 3, -1, 7,
                                            -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
    for (int l = 0; l < lines; ++l) {
        std::uint32_t* out = Below(pixels, l * stride);
        const std::uint32_t* in = Below(layer, l * layerStride);
        int i = 0;
        for (; i + 8 <= count; i += 8) {
            const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
            const __m256i left = _mm256_sub_epi16(opaque, _mm256_shuffle_epi8(s, alphas)); // in both halves
            const __m256i under =
                _mm256_or_si256(Times(redBlue, left, half), _mm256_slli_epi16(Times(alphaGreen, left, half), 8));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_add_epi32(s, under));
        }
        if (i < count)
            BlendLine(out + i, in + i, count - i, colour, beneath);
    }
}

#endif

// The row's band and layer painted on the image, within `area` (of the image, within the band):
// the band's colour, then, within the spans where the layer may hold ink, the layer over it. With
// `before`, the colour only within the ink shown before (the band shows elsewhere), less the lines
// of a span of the ink to show that covers it across. A pixel within both inks may be written
// twice, the second time while it is still in the cache; the rectangles are painted as they are,
// with nothing worked out line by line.
void Compose(QImage& image, QPoint at, const QRect& area, const QImage& layer, int layerTop, const RowLook& look,
             QRgb grid, const RowInk::Span* spans, std::size_t count, const RowInk::Span* before = nullptr,
             std::size_t beforeCount = 0)
{
    auto fill = FillLine;
    auto blend = BlendLines;
#if defined(VORNA_LIST_AVX2)
    if (Wide()) {
        fill = FillLineWide;
        blend = BlendLinesWide;
    }
#endif
    const int first = area.top() - at.y();
    const int last = area.bottom() + 1 - at.y(); // the band's lines [first, last)
    const int left = area.left();
    const int end = area.right() + 1; // of the image, [left, end)
    // The image's own pixels, as the painter painting on it reaches them (no copy made).
    uchar* bits = const_cast<uchar*>(image.constBits());
    const qsizetype stride = image.bytesPerLine();
    const auto line = [&](int row) { return reinterpret_cast<std::uint32_t*>(bits + (at.y() + row) * stride); };
    const auto colour = [&](int row) -> std::uint32_t { return look.grid && row == 0 ? grid : look.fill; };
    // A span of the band within the area: [from, to) of the image, its lines [top, bottom).
    struct Clipped {
        int from, to, top, bottom;
        bool empty() const { return from >= to || top >= bottom; }
    };
    const auto clip = [&](const RowInk::Span& s) {
        return Clipped{std::max(left, at.x() + s.left), std::min(end, at.x() + s.right), std::max(first, s.top),
                       std::min(last, s.bottom)};
    };
    const auto fillSpan = [&](const Clipped& c) {
        for (int row = c.top; row < c.bottom; ++row)
            fill(line(row) + c.from, c.to - c.from, colour(row));
    };
    if (before) {
        // Both lists run from the left, none overlapping another across: the span of the ink to
        // show that reaches past an old span's left is the only one that may cover it.
        const RowInk::Span* next = spans;
        for (const RowInk::Span* s = before; s != before + beforeCount; ++s) {
            Clipped c = clip(*s);
            if (c.empty())
                continue;
            while (next != spans + count && next->right <= s->left)
                ++next;
            if (next != spans + count && next->left <= s->left && next->right >= s->right) {
                // Its lines within the new span are blended over below.
                const Clipped above{c.from, c.to, c.top, std::min(c.bottom, next->top)};
                if (!above.empty())
                    fillSpan(above);
                c.top = std::max(c.top, next->bottom);
                if (c.empty())
                    continue;
            }
            fillSpan(c);
        }
    } else if (left < end && first < last)
        fillSpan({left, end, first, last});
    const uchar* layerBits = layer.constBits();
    const qsizetype layerStride = layer.bytesPerLine();
    const std::uint32_t* beneath[2] = {nullptr, nullptr}; // the fill's, the grid's
    // The lines [top, bottom) of a span, all in one colour.
    const auto blendLines = [&](const Clipped& c, int top, int bottom) {
        if (top >= bottom)
            return;
        const bool onGrid = look.grid && top == 0;
        const std::uint32_t*& under = beneath[onGrid ? 1 : 0];
        if (!under)
            under = Beneath(onGrid ? grid : look.fill);
        const auto* source = reinterpret_cast<const std::uint32_t*>(layerBits + (layerTop + top) * layerStride); // from at.x()
        blend(line(top) + c.from, stride, source + (c.from - at.x()), layerStride, c.to - c.from, bottom - top,
              colour(top), under);
    };
    for (const RowInk::Span* s = spans; s != spans + count; ++s) {
        const Clipped c = clip(*s);
        if (c.empty())
            continue;
        if (look.grid && c.top == 0) { // the grid line, then the lines below it
            blendLines(c, 0, 1);
            blendLines(c, 1, c.bottom);
        } else
            blendLines(c, c.top, c.bottom);
    }
}

// Whether Compose paints on images of the format as the painter paints the band and draws the
// layer over it: tried once for each format, on a layer of every alpha over two looks.
bool ComposesAsPainted(QImage::Format format)
{
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied)
        return false;
    static int tried[2] = {-1, -1}; // unknown, else whether it does
    int& known = tried[format == QImage::Format_RGB32 ? 0 : 1];
    if (known >= 0)
        return known == 1;
    const int width = 67;
    const int height = 9;
    QImage layer(width, height, QImage::Format_ARGB32_Premultiplied);
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(layer.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int alpha = (y * width + x) % 263 < 256 ? (y * width + x) % 263 : (x % 2 ? 0 : 255);
            const auto part = [&](int shift) { return alpha == 0 ? 0 : static_cast<int>((seed >> shift) % (alpha + 1)); };
            line[x] = qRgba(part(4), part(12), part(20), alpha);
        }
    }
    const RowLook looks[] = {{qRgb(244, 244, 244), true, false, false, false}, {qRgb(10, 36, 106), false, true, false, false}};
    const QRgb grid = qRgb(223, 223, 223);
    bool alike = true;
    for (const RowLook& look : looks) {
        QImage painted(width + 3, height + 4, format);
        painted.fill(qRgb(1, 2, 3));
        QImage ours = painted;
        const QPoint at(0, 2);
        {
            QPainter p(&painted);
            PaintBand(p, QRect(at, layer.size()), look, QColor::fromRgba(grid), QColor(Qt::black), width - 1);
            p.drawImage(at, layer);
        }
        const RowInk::Span whole{0, width, 0, height};
        Compose(ours, at, QRect(at, layer.size()), layer, 0, look, grid, &whole, 1);
        for (int y = 0; alike && y < painted.height(); ++y)
            alike = std::memcmp(painted.constScanLine(y), ours.constScanLine(y), static_cast<std::size_t>(painted.width()) * 4) == 0;
    }
    known = alike ? 1 : 0;
    return alike;
}

} // namespace

void ClearInk(QImage& layer, int top, int height, RowInk& ink)
{
    // The layer's own pixels, as the painter painting on it reaches them (no copy made).
    uchar* bits = const_cast<uchar*>(layer.constBits());
    const qsizetype stride = layer.bytesPerLine();
    const RowInk::Span whole{0, layer.width(), 0, height};
    const RowInk::Span* spans = &whole;
    std::size_t count = 1;
    if (!ink.Whole()) {
        spans = ink.Spans().data();
        count = ink.Spans().size();
    }
    for (const RowInk::Span* s = spans; s != spans + count; ++s) {
        const int left = std::max(0, s->left);
        const int right = std::min(layer.width(), s->right);
        for (int row = std::max(0, s->top); left < right && row < std::min(height, s->bottom); ++row)
            if (top + row >= 0 && top + row < layer.height())
                std::memset(bits + (top + row) * stride + left * 4, 0, static_cast<std::size_t>(right - left) * 4);
    }
}

bool ComposeRow(QImage& image, QPoint at, const QRect& clip, const QImage& layer, int layerTop, int width, int height,
                const RowLook& look, QRgb grid, RowInk& ink, ShownBand* shown)
{
    if (look.focusRect || qAlpha(look.fill) != 255 || (look.grid && qAlpha(grid) != 255) ||
        layer.format() != QImage::Format_ARGB32_Premultiplied || layerTop < 0 || layerTop + height > layer.height() ||
        width > layer.width() || !ComposesAsPainted(image.format()))
        return false;
    const QRect band(at, QSize(width, height));
    const QRect area = band & clip & image.rect();
    const RowInk::Span whole{0, width, 0, height};
    const RowInk::Span* spans = &whole;
    std::size_t count = 1;
    if (!ink.Whole()) {
        spans = ink.Spans().data();
        count = ink.Spans().size();
    }
    const RowInk::Span* before = nullptr;
    std::size_t beforeCount = 0;
    if (shown && shown->known && shown->look == look && shown->grid == grid && shown->width == width) {
        before = &whole;
        beforeCount = 1;
        if (!shown->ink.Whole()) {
            beforeCount = shown->ink.Spans().size();
            if (beforeCount > 0)
                before = shown->ink.Spans().data();
        }
    }
    if (!area.isEmpty())
        Compose(image, at, area, layer, layerTop, look, grid, spans, count, before, beforeCount);
    if (shown && area == band) {
        shown->known = true;
        shown->look = look;
        shown->grid = grid;
        shown->width = width;
        shown->ink = ink; // its memory kept
    } else if (shown && !area.isEmpty())
        shown->known = false;
    return true;
}

QImage TransparentLayer(int width, int height)
{
    const qsizetype stride = qsizetype{4} * std::max(0, width);
    const auto bytes = static_cast<std::size_t>(stride * std::max(0, height));
    // Fresh pages of the kernel are zero: transparent. Mapped in one call rather than by a page
    // fault each as the rows are first painted (older kernels ignore the advice: faults then). No
    // large pages: making room for them may cost the kernel far longer on a busy machine.
    void* memory = bytes > 0 ? ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                             : MAP_FAILED;
    if (memory == MAP_FAILED) { // as any image: null where there is no memory for it
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }
#ifdef MADV_POPULATE_WRITE
    (void)::madvise(memory, bytes, MADV_POPULATE_WRITE);
#else
    (void)::madvise(memory, bytes, 23); // MADV_POPULATE_WRITE, Linux 5.14
#endif
    struct Mapping {
        void* memory;
        std::size_t bytes;
    };
    return QImage(static_cast<uchar*>(memory), width, height, stride, QImage::Format_ARGB32_Premultiplied,
                  [](void* info) {
                      const auto* m = static_cast<Mapping*>(info);
                      ::munmap(m->memory, m->bytes);
                      delete m;
                  },
                  new Mapping{memory, bytes});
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
