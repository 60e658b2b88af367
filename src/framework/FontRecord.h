#pragma once
// Font records with the fourteen fields of the stored font form, and their QFont equivalent.
// Sizes are pixels at 96 dots per inch (a negative height is the character height, a positive one
// the cell height), so stored fonts give the same size on every screen.
#include <QFont>
#include <QString>

#include <cstdint>

struct LogFont {
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::int32_t escapement = 0;
    std::int32_t orientation = 0;
    std::int32_t weight = 0; // 0 default, 400 normal, 700 bold
    std::uint8_t italic = 0;
    std::uint8_t underline = 0;
    std::uint8_t strikeOut = 0;
    std::uint8_t charSet = 1; // default character set
    std::uint8_t outPrecision = 0;
    std::uint8_t clipPrecision = 0;
    std::uint8_t quality = 0;
    std::uint8_t pitchAndFamily = 0;
    QString faceName; // at most 31 characters

    friend bool operator==(const LogFont&, const LogFont&) = default;
};

// Character height in pixels of a point size at 96 dpi, as a negative height (8.5 pt -> -11).
std::int32_t HeightFromPoints(double points);

QFont ToQFont(const LogFont& lf);
// The fields a QFont does not know (character set, precisions, quality, pitch) come from base.
LogFont ToLogFont(const QFont& font, const LogFont& base = LogFont{});

// The program's user-interface font: "Arial Unicode MS", 8.5 points, character set 204.
LogFont ListLogFont();

// Maps the stored face names of the program to installed faces (call once the application exists).
void InstallFontSubstitutions();
