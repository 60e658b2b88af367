// A picture of the main frame with its status line, for a person to look at; the test checks the
// colours where the connection pane and a statistics pane are drawn.
#include "MainFrame.h"
#include "MainframeSupport.h"
#include "Status.h"

#include "Profile.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

bool HasColour(const QImage& image, const QRect& r, QColor c)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.pixelColor(x, y) == c) return true;
    return false;
}

} // namespace

TEST(MainFrameGrab, StatusLineShowsStatesInColour)
{
    TempProfile profile;
    ProfileFile file(profile.Path());
    ASSERT_TRUE(file.WriteString(u"Placement", u"MainFrame", u"44,0,1,-1,-1,-1,-1,0,0,1000,600,"));
    ASSERT_TRUE(file.WriteString(u"Status", u"Version", u"1.3"));
    ASSERT_TRUE(file.WriteString(u"Status", u"Control0", u"statistics;IDX;Index ;Market index"));
    ASSERT_TRUE(file.WriteString(u"Status", u"Control1", u"list-L1;day_volume;Volume ;"));

    CMainFrame frame(profile.Path());
    frame.SetScreenWidthForTest(1000);
    ASSERT_TRUE(frame.LoadFrame());
    CStatus* status = frame.Status();
    status->SetRegistryLookup([](const QString& s, const QString& i) -> std::optional<QString> {
        if (s == QStringLiteral("statistics") && i == QStringLiteral("IDX")) return QStringLiteral("1520.4;a;b;c;d;+12.5");
        if (s == QStringLiteral("list-L1") && i == QStringLiteral("day_volume")) return QStringLiteral("98765432.00");
        return std::nullopt;
    });
    frame.UpdateStatusPanes();
    PostFeMessage(frame.Id(), UM_POSTOBJECT, POST_SERVER_STATUS, 0,
                  std::make_unique<PayloadOf<QString>>(QStringLiteral("Loading table Trade")));
    QCoreApplication::processEvents();
    ASSERT_EQ(status->PaneText(1068), QStringLiteral(" NOT CONNECTED"));

    const QImage image = frame.grab().toImage();
    const QString path = QStringLiteral(TEST_OUTPUT_DIR "/mainframe.png");
    EXPECT_TRUE(image.save(path));
    const QPoint offset = status->mapTo(&frame, QPoint(0, 0));
    // White on red for " NOT CONNECTED".
    const QRect conn = status->PaneRect(1).translated(offset).adjusted(2, 2, -2, -2);
    EXPECT_TRUE(HasColour(image, conn, QColor(0xFF, 0, 0)));
    EXPECT_TRUE(HasColour(image, conn, QColor(0xFF, 0xFF, 0xFF)));
    // The change of the statistics pane in the rising colour.
    const QRect stats = status->PaneRect(2).translated(offset).adjusted(1, 1, -1, -1);
    EXPECT_TRUE(HasColour(image, stats, QColor(0, 0x80, 0)));

    // " CONNECTED" turns the pane yellow.
    status->SetPaneText(1068, QStringLiteral(" CONNECTED"));
    const QImage yellow = frame.grab().toImage();
    EXPECT_TRUE(HasColour(yellow, conn, QColor(0xFF, 0xFF, 0)));
    yellow.save(QStringLiteral(TEST_OUTPUT_DIR "/mainframe-connected.png"));
}
