#pragma once
// Checks of a drawn page as a user looks at it: every control shows whole inside the picture, no
// two controls cover each other, the texts typed show, and a status line drawn as an error is red.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

#include <vector>

namespace vornatest {

// A control a user reads or types into; parts of another control (a combo's edit) do not count.
inline bool IsPageControl(const QWidget* w, const QWidget* page)
{
    const bool control = qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
                         qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
                         qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QLabel*>(w);
    if (!control) return false;
    for (const QWidget* p = w->parentWidget(); p && p != page; p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractItemView*>(p) ||
            qobject_cast<const QPlainTextEdit*>(p))
            return false;
    return true;
}

inline QRect RectOnPage(const QWidget* w, const QWidget* page)
{
    return QRect(w->mapTo(page, QPoint(0, 0)), w->size());
}

// Every shown control lies inside the picture and no two of them overlap.
inline void ExpectControlsWholeAndApart(const QWidget* page, const QImage& shot)
{
    const QRect picture(QPoint(0, 0), shot.deviceIndependentSize().toSize());
    std::vector<const QWidget*> controls;
    for (const QWidget* w : page->findChildren<QWidget*>())
        if (w->isVisible() && IsPageControl(w, page)) controls.push_back(w);
    ASSERT_FALSE(controls.empty());
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const QRect r = RectOnPage(controls[i], page);
        EXPECT_TRUE(picture.contains(r)) << controls[i]->metaObject()->className() << " "
                                         << controls[i]->objectName().toStdString() << " is cut off";
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(r.intersects(RectOnPage(controls[j], page)))
                << controls[i]->metaObject()->className() << " covers " << controls[j]->metaObject()->className();
    }
}

// How many pixels of the area are plainly red.
inline int RedPixels(const QImage& shot, const QRect& area)
{
    const QImage img = shot.convertToFormat(QImage::Format_RGB32);
    const qreal ratio = shot.devicePixelRatio();
    const QRect px(QPoint(int(area.left() * ratio), int(area.top() * ratio)), area.size() * ratio);
    int n = 0;
    for (int y = std::max(0, px.top()); y <= std::min(img.height() - 1, px.bottom()); ++y)
        for (int x = std::max(0, px.left()); x <= std::min(img.width() - 1, px.right()); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90) ++n;
        }
    return n;
}

// The label showing exactly that text, or null.
inline const QLabel* LabelWithText(const QWidget* page, const QString& text)
{
    for (const QLabel* l : page->findChildren<QLabel*>())
        if (l->isVisible() && l->text() == text) return l;
    return nullptr;
}

// The status line shows the text, in red when it reports an error and not red otherwise.
inline void ExpectStatusDrawn(const QWidget* page, const QImage& shot, const QString& text, bool error)
{
    const QLabel* status = LabelWithText(page, text);
    ASSERT_NE(status, nullptr) << "no status line shows \"" << text.toStdString() << "\"";
    const int red = RedPixels(shot, RectOnPage(status, page));
    if (error) EXPECT_GT(red, 10) << "the error status is not drawn in red";
    else EXPECT_EQ(red, 0) << "a plain status is drawn in red";
}

} // namespace vornatest
