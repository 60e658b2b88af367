// The pictures of a list's rows kept between paints, the look of a row's band, and the layers the
// rows are painted on (user-interface thread only). Used by the list window's painting.
#pragma once

#include "ListWnd.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace listcells {

// How a row's band looks besides its cells, and the texts' colour.
struct RowLook {
    QRgb fill = 0;
    bool grid = false;        // the grid line along its top
    bool highlighted = false; // the cell texts in the highlight colour
    bool focusRect = false;
    bool bandless = false;    // a picture of the cells alone (see RowPictures)
    bool operator==(const RowLook&) const = default;
    // What a picture of the cells alone depends on: only the texts' colour.
    RowLook Cells() const { return {0, false, highlighted, false, true}; }
};

// Where a row's layer of cells may hold ink, in its band's coordinates: the rectangles its texts'
// glyphs were blended in, or the whole band where a painter drew (it may have drawn anywhere).
// Elsewhere the layer is transparent, so the row's band shows there as it is.
class RowInk {
public:
    struct Span {
        int left = 0; // [left, right) across, [top, bottom) down
        int right = 0;
        int top = 0;
        int bottom = 0;
    };
    void Clear()
    {
        spans_.clear();
        whole_ = false;
        merged_ = true;
    }
    void AddWhole() { whole_ = true; }
    void Add(const QRect& r)
    {
        if (r.isEmpty() || whole_)
            return;
        spans_.push_back({r.left(), r.right() + 1, r.top(), r.bottom() + 1});
        merged_ = false;
    }
    bool Whole() const { return whole_; }
    // The spans side by side, none overlapping another across (each pixel in one span at most),
    // in order from the left.
    const std::vector<Span>& Spans()
    {
        if (!merged_)
            Merge();
        return spans_;
    }

private:
    void Merge();
    std::vector<Span> spans_;
    bool whole_ = false;
    bool merged_ = true;
};

// What the window's image shows at a place of the rows, as ComposeRow left it: the band of a look
// all across, but for ink within the spans. Known only while nothing else painted there since.
struct ShownBand {
    bool known = false;
    RowLook look;
    QRgb grid = 0;
    int width = 0;
    RowInk ink;
};

// Makes the band of a layer at `top` transparent where its ink is (the rest is already).
void ClearInk(QImage& layer, int top, int height, RowInk& ink);

// Paints a row's band of cells alone (`layer`'s band at `layerTop`, ARGB32 premultiplied) over the
// band of its look on a raster image (RGB32 or ARGB32 premultiplied), `at` its top left there,
// within `clip` (of the image), as PaintBand and then QPainter::drawImage (source over) paint
// them: the band filled where the layer holds no ink, the layer blended where it may. False, with
// nothing painted, where it cannot be painted so exactly (a look with a focus rectangle, colours
// not opaque, an image or format not tried).
//
// With `shown` (what the image shows there now) of the same look, only the lines and pixels within
// either's ink are painted: the others show the band already. The rows below a row that came or
// went move by a place but keep the band of their places (the stripes go with the places), so
// mostly only their texts change. `shown` then tells what the image shows.
bool ComposeRow(QImage& image, QPoint at, const QRect& clip, const QImage& layer, int layerTop, int width, int height,
                const RowLook& look, QRgb grid, RowInk& ink, ShownBand* shown = nullptr);

// Least-recently used pictures kept for each slot are dropped after this long without a copy.
inline constexpr qint64 kPicturesIdleMs = 10000;

// Paints a row's band in its look: the fill, the grid line along its top or the focus rectangle.
void PaintBand(QPainter& painter, const QRect& at, const RowLook& look, const QColor& grid, const QColor& focus,
               int right);
// Whether a painter paints device pixels one for one on a raster image, where a layer of rows
// drawn on it lands pixel on pixel.
bool LayersDrawExactly(const QPainter& painter);
// Whether texts drawn on a transparent layer and the layer then drawn over a band look as the
// texts drawn on the band (tried once for each font and setting of the painter).
bool CellsBlendAsDrawn(const QPainter& painter);
// The layer the lists paint their rows on when they keep no pictures of them, at least that large.
QImage& SharedRowLayer(int width, int height);
// A transparent layer (ARGB32 premultiplied) for a list's pictures: several megabytes, mapped at
// once, so the list's first busy frames neither take a page fault for each of its thousands of
// pages (each dear in a virtual machine) nor fill its bands to make them transparent.
QImage TransparentLayer(int width, int height);

} // namespace listcells

// Pictures of the rows on the screen, painted once and copied while only their place changes. A
// busy list's rows come and go within the view many times a second, and each time the rows below
// move by one place: painting them again costs far more than copying them.
//
// A picture holds a row's cells on a transparent band when they are texts alone (see PaintRows):
// copied, it is drawn over the band of the place it goes to (the stripes follow the place, not
// the row), so one picture serves the row in any stripe, marked or not. A row whose model draws a
// cell itself is kept with its band, and copied only to a place that gives it the same look; there
// is room for two pictures of each row shown.
//
// A picture is kept only while its row stays on the screen with no notice of a change: the
// refresh drops the pictures of the rows changed, and of those no longer shown.
struct CFEListWnd::RowPictures {
    struct Picture {
        std::uint32_t id = 0; // 0: free
        listcells::RowLook look;
        std::uint64_t used = 0;
        listcells::RowInk ink; // of a picture of its cells alone
        bool clear = true;     // its band transparent but within its ink (else anything)
    };
    QImage image; // the pictures one band above the other
    // What the window's image shows at each place (see ShownBand), for that image with the list at
    // that place in the window; kept here, with the pictures of a busy list.
    struct Shown {
        const uchar* bits = nullptr;
        QSize size;
        qsizetype stride = 0;
        QPoint origin;
        std::vector<listcells::ShownBand> bands; // by place
        // Forgets everything unless the image is the one the records are of.
        void For(const QImage& screen, QPoint at, std::size_t places)
        {
            if (screen.constBits() != bits || screen.size() != size || screen.bytesPerLine() != stride || at != origin) {
                bits = screen.constBits();
                size = screen.size();
                stride = screen.bytesPerLine();
                origin = at;
                Forget();
            }
            if (bands.size() != places)
                bands.resize(places);
        }
        void Forget()
        {
            for (listcells::ShownBand& b : bands)
                b.known = false;
        }
    } shown;
    int rowHeight = 1;
    std::vector<Picture> kept;
    std::vector<qint64> setting; // what every row was painted with (columns, widths, colours)
    QFont font;
    std::uint64_t paints = 0;
    QElapsedTimer lastCopy;

    // Every slot starts transparent with no ink.
    RowPictures(int width, int rowHeight_, int count)
        : image(listcells::TransparentLayer(width, rowHeight_ * count)), rowHeight(rowHeight_),
          kept(static_cast<std::size_t>(count))
    {
        lastCopy.start();
    }
    bool Fits(int width, int height, int count) const
    {
        return image.width() == width && rowHeight == height && kept.size() == static_cast<std::size_t>(count);
    }
    QRect Band(int slot) const { return QRect(0, slot * rowHeight, image.width(), rowHeight); }
    // The row's picture for a place of that look: of its cells alone, else with that band.
    int Find(std::uint32_t id, const listcells::RowLook& look)
    {
        const listcells::RowLook cells = look.Cells();
        for (std::size_t i = 0; i < kept.size(); ++i)
            if (kept[i].id == id && (kept[i].look == cells || kept[i].look == look)) {
                kept[i].used = paints;
                return static_cast<int>(i);
            }
        return -1;
    }
    // A slot to paint the row in that look: its picture there, else a free one or the least
    // recently used. Without `keepOthers` the row's other pictures go (a row painted afresh).
    int Take(std::uint32_t id, const listcells::RowLook& look, bool keepOthers)
    {
        std::size_t best = kept.size();
        for (std::size_t i = 0; i < kept.size(); ++i) {
            Picture& p = kept[i];
            if (p.id == id && p.look == look) {
                best = i;
                continue;
            }
            if (p.id == id && !keepOthers)
                p.id = 0;
        }
        if (best == kept.size()) {
            best = 0;
            for (std::size_t i = 0; i < kept.size(); ++i) {
                if (kept[i].id == 0) {
                    best = i;
                    break;
                }
                if (kept[i].used < kept[best].used)
                    best = i;
            }
        }
        Picture& p = kept[best];
        p.id = id;
        p.look = look;
        p.used = paints;
        return static_cast<int>(best);
    }
    void Drop(std::uint32_t id)
    {
        for (Picture& p : kept)
            if (p.id == id)
                p.id = 0;
    }
    // Drops the pictures of the rows not among `shown`.
    void KeepOnly(const std::vector<std::uint32_t>& shown)
    {
        for (Picture& p : kept)
            if (p.id != 0 && std::find(shown.begin(), shown.end(), p.id) == shown.end())
                p.id = 0;
    }
    void Clear()
    {
        for (Picture& p : kept)
            p.id = 0;
    }
};
