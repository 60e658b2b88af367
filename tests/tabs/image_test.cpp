// An offscreen picture of both strips, one over the other as the main window's second pane holds
// them: the upper strip's painted labels, its page, the alert box and the hot line; the lower strip
// with a dialog page. The picture is written to the build folder for a person to look at.
#include "TabLoWnd.h"
#include "TabUpWnd.h"
#include "TabsTestSupport.h"

#include "ColorTable.h"

#include <QImage>
#include <QPixmap>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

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

    // The labels are painted by the strip: the label row is not one flat colour.
    const QRect label = upper.TabBar()->tabRect(0);
    ASSERT_TRUE(label.isValid());
    const QColor corner = image.pixelColor(1, 1);
    bool varied = false;
    for (int x = label.left(); x < upper.TabBar()->tabRect(upper.GetItemCount() - 1).right() && !varied; ++x)
        for (int y = label.top(); y <= label.bottom() && !varied; ++y)
            varied = image.pixelColor(x, y) != corner;
    EXPECT_TRUE(varied);
    theColorTable = nullptr;
}

} // namespace
