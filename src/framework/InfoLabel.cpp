/*
 * The default constructor delegates to the text one, so palette and font are set in one place;
 * without auto-fill the background colour would not be painted.
 */
#include "InfoLabel.h"

#include "FontRecord.h"

#include <QPalette>

CInfoLabel::CInfoLabel(QWidget* parent) : CInfoLabel(QString(), parent) {}

CInfoLabel::CInfoLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, ToQColor(kInfoBackgroundColor));
    p.setColor(QPalette::WindowText, ToQColor(kInfoTextColor));
    setPalette(p);
    setAutoFillBackground(true);
    setFont(ToQFont(ListLogFont()));
}
