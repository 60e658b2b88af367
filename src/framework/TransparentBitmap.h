#pragma once
// A bitmap drawn with one colour transparent, the colour of its top-left pixel, optionally mirrored.
// The header windows' insertion mark and the tabs order dialog draw their small images with it.
//
// Placement follows the platform's signed extents: (x, y) is where the bitmap's own top-left pixel
// would land unmirrored; mirrored horizontally the image covers the w columns left of x, mirrored
// vertically the h rows above y. So an image and its horizontal mirror drawn at the same point meet
// back to back there.
#include <QImage>
#include <QPixmap>
#include <QRect>

class QPainter;

class CTransparentBitmap {
public:
    CTransparentBitmap() = default;
    explicit CTransparentBitmap(const QImage& image) { Attach(image); }

    void Attach(const QImage& image);
    // From the resource library's bitmaps; false when the id is missing.
    bool LoadBitmap(unsigned id);
    bool IsNull() const { return image_.isNull(); }

    // The size, read from the bitmap once and kept.
    int GetWidth();
    int GetHeight();

    // The mask: white (1) where the pixel has the key colour of pixel (0, 0), black (0) elsewhere.
    // Made on the first draw; MakeMask makes it again.
    const QImage& MakeMask();
    bool HasMask() const { return !mask_.isNull(); }

    // Draws the bitmap at (x, y) with the key colour transparent, mirrored as asked.
    void Draw(QPainter& painter, int x, int y, bool mirrorHorizontally = false, bool mirrorVertically = false);
    // The area the draw covers.
    QRect DrawRect(int x, int y, bool mirrorHorizontally, bool mirrorVertically);

private:
    QImage image_;
    QImage mask_;
    QImage keyed_; // the image with the key colour made transparent, built with the mask
    int width_ = 0;
    int height_ = 0;
};
