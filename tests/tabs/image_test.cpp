// An offscreen picture of both strips, one over the other as the main window's second pane holds
// them: the upper strip's painted labels, its page, the alert box and the hot line; the lower strip
// with a dialog page. The picture is written to the build folder for a person to look at.
#include "TabLoWnd.h"
#include "TabUpWnd.h"
#include "TabsTestSupport.h"

#include "ColorRef.h"
#include "ColorTable.h"

#include <cstdlib>

#include <QImage>
#include <QPixmap>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

int Distance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

TEST(TabStripsImage, BothStripsPaint)
{
    TabsProfile profile;
    CColorTable colors; // the labels' stripe and text colours
    theColorTable = &colors;
    profile.Set("TabUpWnd", "VisibleTabs", "'  Quote Retrieval  ,  Market View  ,  News  ,  Trades  ,  Alert Log  '");
    profile.Set("TabLoWnd", "VisibleTabs", "' Quote Update  , Buy Order  , Sell Order  , Trade Report '");
    QWidget pane;
    pane.resize(640, 480);
    CTabUpWnd upper;
    CTabLoWnd lower;
    upper.Create(&pane, QRect(0, 0, 640, 300), 1);
    lower.Create(&pane, QRect(0, 300, 640, 180), 2);
    upper.setGeometry(0, 0, 640, 300);
    lower.setGeometry(0, 300, 640, 180);
    pane.show();
    upper.ActivateTab(QStringLiteral("  News  "));
    lower.ActivateTab(QStringLiteral(" Buy Order  "));

    const QImage image = pane.grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(640, 480));
    const QString file = QStringLiteral(TEST_OUTPUT_DIR "/tab_strips.png");
    EXPECT_TRUE(image.save(file));

    // Each upper label is painted by the strip in its group's colours: mostly the group's stripe,
    // with its text in the group's text colour.
    ASSERT_EQ(upper.GetItemCount(), 5);
    for (int i = 0; i < upper.GetItemCount(); ++i) {
        const QRect label = upper.TabBar()->tabRect(i).translated(upper.TabBar()->mapTo(&pane, QPoint(0, 0)));
        ASSERT_TRUE(label.isValid()) << i;
        const QColor stripe = ToQColor(colors.GetColor(upper.LabelColorGroup(i), 3));
        const QColor text = ToQColor(colors.GetColor(upper.LabelColorGroup(i), 5));
        ASSERT_NE(stripe, text) << i;
        int stripePixels = 0;
        int textPixels = 0;
        for (int x = label.left(); x <= label.right(); ++x)
            for (int y = label.top(); y <= label.bottom(); ++y) {
                const QColor c = image.pixelColor(x, y);
                stripePixels += c == stripe;
                textPixels += Distance(c, text) < Distance(c, stripe); // anti-aliased strokes too
            }
        EXPECT_GT(stripePixels * 2, label.width() * label.height()) << i;
        EXPECT_GT(textPixels, 10) << i; // the title's strokes
    }
    // The chosen labels are the current ones, and the lower strip shows the page it chose.
    EXPECT_EQ(upper.TabBar()->tabText(upper.TabBar()->currentIndex()), QStringLiteral("  News  "));
    EXPECT_EQ(lower.TabBar()->tabText(lower.TabBar()->currentIndex()), QStringLiteral(" Buy Order  "));
    theColorTable = nullptr;
}

} // namespace
