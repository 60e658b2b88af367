/*
 * Derives what drawing needs from the attached image as late as possible and keeps it. MakeMask
 * builds the mask and the keyed copy together, and Draw calls it when there is no mask yet. Attach
 * drops both and zeroes the size, so nothing of the previous image survives.
 */
#include "TransparentBitmap.h"

#include "ResourceLibrary.h"

#include <QPainter>

void CTransparentBitmap::Attach(const QImage& image)
{
    // The keyed copy needs an alpha channel to hold transparent pixels, whatever format came in.
    image_ = image.convertToFormat(QImage::Format_ARGB32);
    mask_ = QImage();
    keyed_ = QImage();
    width_ = height_ = 0;
}

bool CTransparentBitmap::LoadBitmap(unsigned id)
{
    const QPixmap pm = LoadResBitmap(id);
    if (pm.isNull())
        return false;
    Attach(pm.toImage());
    return true;
}

int CTransparentBitmap::GetWidth()
{
    if (width_ == 0 || height_ == 0) {
        width_ = image_.width();
        height_ = image_.height();
    }
    return width_;
}

int CTransparentBitmap::GetHeight()
{
    // Called for its effect: it fills both sizes.
    GetWidth();
    return height_;
}

const QImage& CTransparentBitmap::MakeMask()
{
    mask_ = QImage();
    keyed_ = QImage();
    if (image_.isNull())
        return mask_;
    const QRgb key = image_.pixel(0, 0);
    mask_ = QImage(image_.size(), QImage::Format_Mono);
    mask_.setColor(0, qRgb(0, 0, 0));
    mask_.setColor(1, qRgb(255, 255, 255));
    // QImage copies on write, so clearing pixels here leaves image_ intact for another MakeMask.
    keyed_ = image_;
    for (int y = 0; y < image_.height(); ++y) {
        for (int x = 0; x < image_.width(); ++x) {
            // Compared without the alpha channel, as the platform compares colours.
            const bool isKey = (image_.pixel(x, y) & 0xFFFFFF) == (key & 0xFFFFFF);
            mask_.setPixel(x, y, isKey ? 1 : 0);
            if (isKey)
                keyed_.setPixel(x, y, qRgba(0, 0, 0, 0));
        }
    }
    return mask_;
}

QRect CTransparentBitmap::DrawRect(int x, int y, bool mirrorHorizontally, bool mirrorVertically)
{
    const int w = GetWidth();
    const int h = GetHeight();
    // An image 10 wide drawn at x = 50 covers columns 50 to 59, or 40 to 49 when mirrored
    // horizontally.
    return QRect(mirrorHorizontally ? x - w : x, mirrorVertically ? y - h : y, w, h);
}

void CTransparentBitmap::Draw(QPainter& painter, int x, int y, bool mirrorHorizontally, bool mirrorVertically)
{
    if (image_.isNull())
        return;
    if (mask_.isNull())
        MakeMask();
    const QRect target = DrawRect(x, y, mirrorHorizontally, mirrorVertically);
    // Where the mask is white the target keeps its pixels; elsewhere the bitmap's (mirrored) pixels.
    const QImage shown = keyed_.mirrored(mirrorHorizontally, mirrorVertically);
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(target.topLeft(), shown);
    painter.restore();
}
