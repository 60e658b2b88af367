#pragma once
// Text measuring for layout code (column widths, header heights). Layout asks one program-wide
// measurer, so tests can install a fixed-pitch one and get the same pixel widths on every machine.
#include "FontRecord.h"

#include <QString>

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // Width in pixels of the text drawn in the font (nothing added for margins): a room of this
    // width holds the whole text.
    virtual int TextWidth(const LogFont& font, const QString& text) const = 0;
    // Height in pixels of one line of the text in the font.
    virtual int TextHeight(const LogFont& font, const QString& text) const = 0;
    // Average character width of the font.
    virtual int AverageCharWidth(const LogFont& font) const = 0;
};

// Measures with QFontMetrics of the font made from the record (needs a QGuiApplication).
class QtTextMeasurer final : public TextMeasurer {
public:
    int TextWidth(const LogFont& font, const QString& text) const override;
    int TextHeight(const LogFont& font, const QString& text) const override;
    int AverageCharWidth(const LogFont& font) const override;
};

// Every character is charWidth pixels wide and every line lineHeight high, whatever the font;
// a font with a height other than 0 scales both by |height| / 11 (so a bigger font measures wider).
class FixedTextMeasurer final : public TextMeasurer {
public:
    FixedTextMeasurer(int charWidth, int lineHeight) : charWidth_(charWidth), lineHeight_(lineHeight) {}
    int TextWidth(const LogFont& font, const QString& text) const override;
    int TextHeight(const LogFont& font, const QString& text) const override;
    int AverageCharWidth(const LogFont& font) const override;

private:
    int Scale(const LogFont& font, int value) const;
    int charWidth_;
    int lineHeight_;
};

// The measurer in use: the installed one, else a QtTextMeasurer.
const TextMeasurer& GetTextMeasurer();
// Installs a measurer (not owned; null goes back to the Qt one). UI thread only.
void SetTextMeasurer(const TextMeasurer* measurer);

// Installs a measurer for one scope and puts the previous one back.
class ScopedTextMeasurer {
public:
    explicit ScopedTextMeasurer(const TextMeasurer& measurer);
    ~ScopedTextMeasurer();
    ScopedTextMeasurer(const ScopedTextMeasurer&) = delete;
    ScopedTextMeasurer& operator=(const ScopedTextMeasurer&) = delete;

private:
    const TextMeasurer* previous_;
};

// The small variable-pitch stock font of the platform (the order-book panes size their header strip
// from it): "MS Sans Serif", 13 pixels cell height, normal weight.
LogFont StockVariableFont();
