/*
 * Converts between stored LogFont records and QFont and supplies the interface font. Both
 * directions work in pixels at 96 dots per inch, so a font keeps its pixel size whatever the
 * screen's own resolution.
 */
#include "FontRecord.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

std::int32_t HeightFromPoints(double points)
{
    // One point is 96/72 pixels: 12 points give 16 pixels, returned as -16.
    return -static_cast<std::int32_t>(std::lround(points * 96.0 / 72.0));
}

QFont ToQFont(const LogFont& lf)
{
    QFont f(lf.faceName);
    // A zero height leaves QFont's default size, as setPixelSize takes only positive values.
    if (lf.height != 0)
        f.setPixelSize(std::abs(lf.height));
    f.setWeight(lf.weight > 0 ? static_cast<QFont::Weight>(std::clamp(lf.weight, 1, 1000)) : QFont::Normal);
    f.setItalic(lf.italic != 0);
    f.setUnderline(lf.underline != 0);
    f.setStrikeOut(lf.strikeOut != 0);
    return f;
}

LogFont ToLogFont(const QFont& font, const LogFont& base)
{
    LogFont lf = base;
    // pixelSize() is -1 for a font set in points; the pixels are then worked out from the points.
    int px = font.pixelSize();
    if (px <= 0 && font.pointSizeF() > 0)
        px = static_cast<int>(std::lround(font.pointSizeF() * 96.0 / 72.0));
    lf.height = px > 0 ? -px : 0;
    lf.width = 0;
    lf.weight = font.weight();
    lf.italic = font.italic() ? 1 : 0;
    lf.underline = font.underline() ? 1 : 0;
    lf.strikeOut = font.strikeOut() ? 1 : 0;
    lf.faceName = font.family().left(31);
    return lf;
}

LogFont ListLogFont()
{
    LogFont lf;
    lf.height = HeightFromPoints(8.5);
    lf.weight = 400;
    lf.charSet = 204;
    lf.faceName = QStringLiteral("Arial Unicode MS");
    return lf;
}

void InstallFontSubstitutions()
{
    for (const char* face : {"Arial Unicode MS", "Arial", "MS Sans Serif", "MS Shell Dlg", "Tahoma"})
        QFont::insertSubstitutions(QString::fromLatin1(face), QStringList{QStringLiteral("DejaVu Sans")});
    for (const char* face : {"Courier New", "Lucida Console"})
        QFont::insertSubstitutions(QString::fromLatin1(face), QStringList{QStringLiteral("DejaVu Sans Mono")});
}
