// The Quote Update page in the room the lower pane gives it: the sides stand beside each other when
// both fit, the ask goes below the bid when they do not, and no control reaches past the page's
// visible width either way.
#include "QuoteDlg.h"

#include "Controls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// The controls whose right edge lies beyond the part of the page a user sees.
QStringList CutControls(CQuoteUpdateDlg& page)
{
    const auto* area = page.findChild<QScrollArea*>();
    const int visible = area ? area->viewport()->width() : page.width();
    QStringList cut;
    for (QWidget* w : page.findChildren<QWidget*>()) {
        if (!w->isVisible() || ControlId(w) == 0) continue;
        const QRect r(w->mapTo(area ? area->viewport() : static_cast<QWidget*>(&page), QPoint(0, 0)), w->size());
        if (r.right() >= visible) cut << QString::number(ControlId(w));
    }
    return cut;
}

TEST(QuotePageLayout, TheSidesStandBesideEachOtherOrTheAskGoesBelowTheBid)
{
    CQuoteUpdateDlg page;
    page.Create();
    page.resize(1000, 420);
    page.show();
    QApplication::processEvents();
    EXPECT_FALSE(page.SidesStacked());
    const QRect bidBox(GetDlgItem(&page, 5041)->mapTo(&page, QPoint(0, 0)), QSize());
    const QRect askBox(GetDlgItem(&page, 5017)->mapTo(&page, QPoint(0, 0)), QSize());
    EXPECT_GT(askBox.left(), bidBox.left()) << "the ask does not stand beside the bid";
    EXPECT_TRUE(CutControls(page).isEmpty()) << CutControls(page).join(u' ').toStdString();

    // The lower pane's room on the screens the program is used on: one side wide, never both.
    const int oneSide = page.GetPreferredSize().width();
    EXPECT_LE(oneSide, 420) << "one side is wider than the lower pane of a 1280-pixel screen";
    for (const int width : {oneSide, 420, 520}) {
        page.resize(width, 420);
        QApplication::processEvents();
        EXPECT_TRUE(page.SidesStacked()) << width;
        const int bidY = GetDlgItem(&page, 5041)->mapTo(&page, QPoint(0, 0)).y();
        const int askY = GetDlgItem(&page, 5017)->mapTo(&page, QPoint(0, 0)).y();
        EXPECT_GT(askY, bidY) << width << ": the ask is not below the bid";
        EXPECT_TRUE(CutControls(page).isEmpty()) << width << ": cut " << CutControls(page).join(u' ').toStdString();
        // The page scrolls down to the ask's buttons rather than cutting them off.
        const auto* area = page.findChild<QScrollArea*>();
        ASSERT_NE(area, nullptr);
        EXPECT_GT(area->verticalScrollBar()->maximum(), 0) << width;
        EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << width << ": the page scrolls sideways";
    }

    // Wide again: side by side again.
    page.resize(1000, 420);
    QApplication::processEvents();
    EXPECT_FALSE(page.SidesStacked());
}

} // namespace
