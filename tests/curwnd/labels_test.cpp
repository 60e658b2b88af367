// The tip label and the link label.
#include "CurWndSupport.h"
#include "InfoLabel.h"
#include "StaticLink.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace curwndtest;

namespace {

// One pixel of exactly this colour is enough, since smoothed text also contains blended shades.
// The colour is converted first because a COLORREF keeps red in its low byte and a QRgb keeps blue
// there; the mask leaves out alpha.
bool HasColour(const QImage& image, COLORREF colour)
{
    const QRgb wanted = ToQColor(colour).rgb();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (wanted & 0xFFFFFF))
                return true;
    return false;
}

// A working window that fills itself with its background, holding a tip.
class Host : public CountingWnd {
public:
    using CountingWnd::CountingWnd;
    // Filling the whole window gives the pixels around the tip a known colour to compare with.
    void PaintContent(QPainter& painter) override { painter.fillRect(rect(), ToQColor(GetBackgroundColor())); }
};

// The visited mark and the opener are static in CStaticLink, so they outlast a link and a test.
// The fixture resets both before and after each test, or one test's click would colour the next
// one's links.
struct LinkFixture : ::testing::Test {
    LinkFixture()
    {
        CStaticLink::SetVisited(false);
        // The opener holds this fixture's address, so the destructor has to remove it before the
        // fixture is gone. Its answer, succeed, is read at the time of the click, which lets a
        // test change it between clicks.
        CStaticLink::SetOpener([this](const QString& target) {
            opened.push_back(target);
            return succeed;
        });
    }
    ~LinkFixture() override
    {
        CStaticLink::SetOpener(nullptr);
        CStaticLink::SetVisited(false);
    }
    FakeDialogs dialogs;
    std::vector<QString> opened;
    bool succeed = true;
};

} // namespace

TEST(InfoLabel, DrawsInTheTipColoursOverItsWindow)
{
    FakeRateSource rates;
    Host host(0);
    host.resize(200, 80);
    host.Create();
    // The tip is a child of host, which deletes it; nothing here has to.
    auto* tip = new CInfoLabel(QStringLiteral("12 of 345"), &host);
    tip->move(20, 20);
    // The label takes the size of its text here, so the geometry read below is the area it really
    // covers.
    tip->adjustSize();
    EXPECT_EQ(tip->font().family(), ToQFont(ListLogFont()).family());

    const QImage image = host.grab().toImage();
    image.save(QStringLiteral(TEST_OUTPUT_DIR "/info_label.png"));
    // One pixel in from the corner lies on the tip's background and clear of the text. The point
    // 2, 2 is outside the tip, which starts at 20, 20.
    const QPoint inside = tip->geometry().topLeft() + QPoint(1, 1);
    EXPECT_EQ(image.pixelColor(inside), ToQColor(kInfoBackgroundColor));
    EXPECT_EQ(image.pixelColor(2, 2), ToQColor(GetSysColor(COLOR_BTNFACE)));
    // The text colour is searched for in the tip's own image, so a match in the host's area cannot
    // count.
    EXPECT_TRUE(HasColour(tip->grab().toImage(), kInfoTextColor));
}

TEST_F(LinkFixture, ClickOpensTheTargetOrTheLabelsOwnText)
{
    // An empty target means that the link opens its own label text. A failed open must leave the
    // visited mark off and beep once.
    struct Case {
        const char* name;
        QString target;
        bool succeed;
        QString expectOpened;
        bool visited;
        int beeps;
    };
    const Case cases[] = {
        {"own text", QString(), true, QStringLiteral("www.example.org"), true, 0},
        {"explicit target", QStringLiteral("mailto:desk@example.org"), true, QStringLiteral("mailto:desk@example.org"),
         true, 0},
        {"cannot be opened", QString(), false, QStringLiteral("www.example.org"), false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mark is static and the first two cases turn it on, so without this reset the failing
        // case could not show that it stays off.
        CStaticLink::SetVisited(false);
        opened.clear();
        dialogs.beeps = 0;
        succeed = c.succeed;
        CStaticLink link(QStringLiteral("www.example.org"));
        link.SetTarget(c.target);
        link.resize(150, 20);
        // The full path of a mouse click is used here, where the later tests call Open directly.
        QTest::mouseClick(&link, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        EXPECT_EQ(opened, std::vector<QString>{c.expectOpened});
        EXPECT_EQ(link.Target(), c.expectOpened); // the empty target became the text
        EXPECT_EQ(CStaticLink::IsVisited(), c.visited);
        EXPECT_EQ(dialogs.beeps, c.beeps);
        EXPECT_EQ(link.TextColor(), c.visited ? CStaticLink::kVisitedColor : CStaticLink::kLinkColor);
    }
}

TEST_F(LinkFixture, OneOpenedLinkTurnsEveryLinkVisited)
{
    CStaticLink first(QStringLiteral("www.example.org"));
    CStaticLink second(QStringLiteral("Manual"));
    for (CStaticLink* l : {&first, &second})
        l->resize(150, 24);
    EXPECT_TRUE(HasColour(second.grab().toImage(), CStaticLink::kLinkColor));
    EXPECT_EQ(second.cursor().shape(), Qt::PointingHandCursor);

    // Only the first link is opened. The second is just drawn again and must take the new colour
    // from the shared mark.
    first.Open();
    const QImage after = second.grab().toImage();
    EXPECT_TRUE(HasColour(after, CStaticLink::kVisitedColor));
    EXPECT_FALSE(HasColour(after, CStaticLink::kLinkColor));
}

TEST_F(LinkFixture, APictureLabelKeepsTheNormalColours)
{
    CStaticLink link(QStringLiteral("www.example.org"));
    link.resize(150, 24);
    // The Picture style takes the label out of the link colours altogether: its text colour is
    // that of the palette, whatever the visited mark says.
    link.SetStaticStyle(CStaticLink::Picture);
    const QImage image = link.grab().toImage();
    EXPECT_FALSE(HasColour(image, CStaticLink::kLinkColor));
    EXPECT_EQ(link.TextColor(), ToColorRef(link.palette().color(QPalette::WindowText)));
    link.Open(); // a click still opens
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("www.example.org")});
}
