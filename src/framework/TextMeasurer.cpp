#include "TextMeasurer.h"

#include <QFontMetrics>
#include <QFontMetricsF>

#include <cmath>
#include <cstdlib>

namespace {
const TextMeasurer* g_measurer = nullptr;
} // namespace

int QtTextMeasurer::TextWidth(const LogFont& font, const QString& text) const
{
    // Rounded up: a text drawn in a room of this many pixels is never cut (rounding to the nearest
    // pixel would leave some texts a fraction of a pixel too wide and drawn with an ellipsis).
    return int(std::ceil(QFontMetricsF(ToQFont(font)).horizontalAdvance(text) - 1e-6));
}

int QtTextMeasurer::TextHeight(const LogFont& font, const QString&) const
{
    return QFontMetrics(ToQFont(font)).height();
}

int QtTextMeasurer::AverageCharWidth(const LogFont& font) const
{
    return QFontMetrics(ToQFont(font)).averageCharWidth();
}

int FixedTextMeasurer::Scale(const LogFont& font, int value) const
{
    if (font.height == 0)
        return value;
    return value * std::abs(font.height) / 11;
}

int FixedTextMeasurer::TextWidth(const LogFont& font, const QString& text) const
{
    return Scale(font, charWidth_) * int(text.size());
}

int FixedTextMeasurer::TextHeight(const LogFont& font, const QString&) const { return Scale(font, lineHeight_); }

int FixedTextMeasurer::AverageCharWidth(const LogFont& font) const { return Scale(font, charWidth_); }

const TextMeasurer& GetTextMeasurer()
{
    static const QtTextMeasurer qtMeasurer;
    return g_measurer ? *g_measurer : qtMeasurer;
}

void SetTextMeasurer(const TextMeasurer* measurer) { g_measurer = measurer; }

ScopedTextMeasurer::ScopedTextMeasurer(const TextMeasurer& measurer) : previous_(g_measurer)
{
    g_measurer = &measurer;
}

ScopedTextMeasurer::~ScopedTextMeasurer() { g_measurer = previous_; }

LogFont StockVariableFont()
{
    LogFont lf;
    lf.height = 13;
    lf.weight = 400;
    lf.charSet = 0;
    lf.faceName = QStringLiteral("MS Sans Serif");
    return lf;
}
