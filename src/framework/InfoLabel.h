#pragma once
// The label of floating tips (the list scroll position, the pop-up hints of lookup controls): the
// text in the tooltip colours, in the program's list font.
#include "ColorRef.h"

#include <QLabel>

// The tooltip colours, fixed like the other system colours so tips look the same on every desktop.
inline constexpr COLORREF kInfoTextColor = RGB(0, 0, 0);
inline constexpr COLORREF kInfoBackgroundColor = RGB(255, 255, 225);

class CInfoLabel : public QLabel {
public:
    explicit CInfoLabel(QWidget* parent = nullptr);
    explicit CInfoLabel(const QString& text, QWidget* parent = nullptr);
};
