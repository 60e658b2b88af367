// Row heights of the first and third panes per screen width, the first pane's rows as the market
// views register them (or labelled placeholders), and the minders' page arithmetic.
#include "PanesTestSupport.h"

#include "Controls.h"
#include "CurWnd.h"
#include "MainPanes.h"
#include "MarketMinderWnd.h"
#include "OptionPages.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"

#include <QApplication>
#include <QLabel>
#include <QSplitter>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {

// A profile file of the test's own with its write guard.
struct OwnProfile {
    // The order of these members matters: path is built from dir and guard from path, and members
    // are initialised in the order they are declared. They go in reverse order, so the guard is
    // gone before the temporary directory is removed.
    QTemporaryDir dir;
    std::string path = dir.filePath(QStringLiteral("USER.ini")).toStdString();
    ProfileWriteGuard guard{path};
    ProfileFile File() const { return ProfileFile(path); }
    // The result points at this object's guard, so the OwnProfile has to outlive the pane that is
    // given the access. The reader captures its own copy of the path and makes a new ProfileFile
    // at each call.
    PaneProfileAccess Access(int width, int height)
    {
        PaneProfileAccess a;
        const std::string p = path;
        a.profile = [p] { return ProfileFile(p); };
        a.guard = &guard;
        a.screenWidth = width;
        a.screenHeight = height;
        return a;
    }
    // A file that cannot be opened, for instance one not written yet, reads as an empty string,
    // the same as an empty file.
    QString Text() const
    {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

// Makers are set through a free function and outlast the pane, while those made in these tests
// capture locals by reference. Clearing them in a destructor also covers a test that an ASSERT
// ends early. Declared before the pane, this runs after the pane has gone.
struct MakersReset {
    ~MakersReset()
    {
        SetMainPaneContentMaker(MainPaneContent::MarketMinder, {});
        SetMainPaneContentMaker(MainPaneContent::FirmMinder, {});
    }
};

} // namespace

// Every case asks for a height of 900, so the equal share is 450 for two rows and 300 for three.
// In the case with only Pane3-0 stored, the other two rows get 300 each, the share of the whole
// height and not half of the remaining 800, so the heights need not add up to 900.
TEST(PaneRows, HeightsComeFromTheWidthSectionOnlyWhenTheRowCountMatches)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char16_t*, const char16_t*>> entries; // in [Res1280]
        int pane;
        int rows;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"first-seen width", {}, 1, 2, {450, 450}},
        {"stored rows", {{u"Pane3WinNum", u"3"}, {u"Pane3-0", u"100"}, {u"Pane3-1", u"250"}, {u"Pane3-2", u"550"}}, 3, 3,
         {100, 250, 550}},
        {"missing row takes the share", {{u"Pane3WinNum", u"3"}, {u"Pane3-0", u"100"}}, 3, 3, {100, 300, 300}},
        {"other row count", {{u"Pane1WinNum", u"3"}, {u"Pane1-0", u"10"}, {u"Pane1-1", u"20"}}, 1, 2, {450, 450}},
        {"other pane's keys", {{u"Pane3WinNum", u"2"}, {u"Pane3-0", u"10"}}, 1, 2, {450, 450}},
    };
    for (const Case& c : cases) {
        OwnProfile profile;
        for (const auto& [key, value] : c.entries) ASSERT_TRUE(profile.File().WriteString(u"Res1280", key, value));
        // Another width's section never counts.
        ASSERT_TRUE(profile.File().WriteString(u"Res1920", u"Pane1WinNum", u"2"));
        EXPECT_EQ(PaneRowHeightsFromProfile(profile.File(), c.pane, c.rows, 1280, 900), c.expected) << c.name;
    }
}

// The whole text is compared, so the order of the keys counts too: row count first, then the rows
// from 0 up. The second save adds its keys to the same section and leaves those of pane 3 as they
// were.
TEST(PaneRows, SavedHeightsHaveTheirExactProfileForm)
{
    OwnProfile profile;
    SavePaneRowHeights(profile.guard, 3, 1280, 3, {120, 240, 300});
    SavePaneRowHeights(profile.guard, 1, 1280, 2, {200, 460});
    EXPECT_EQ(profile.Text(), QStringLiteral("[Res1280]\nPane3WinNum=3\nPane3-0=120\nPane3-1=240\nPane3-2=300\n"
                                             "Pane1WinNum=2\nPane1-0=200\nPane1-1=460\n"));
    EXPECT_EQ(PaneRowHeightsFromProfile(profile.File(), 3, 3, 1280, 900), (std::vector<int>{120, 240, 300}));
}

// Width and height are taken separately, so the result may equal none of the sizes given: 120
// comes from the first and 300 from the third, whose width of -1 counts as 0.
TEST(PaneRows, LargestMinimumCountsNegativesAsZero)
{
    EXPECT_EQ(LargestMinimum({}), QSize(0, 0));
    EXPECT_EQ(LargestMinimum({QSize(-5, -1)}), QSize(0, 0));
    EXPECT_EQ(LargestMinimum({QSize(120, 40), QSize(80, 90), QSize(-1, 300)}), QSize(120, 300));
}

// MakersReset acts only at the end of its scope, so this test needs the makers to be unset already
// when it starts. Each row's content then holds a QLabel with the minder's name.
TEST(MainPane1, RowsWithoutMakersAreLabelledPlaceholders)
{
    MakersReset reset;
    OwnProfile profile; // outlives the pane, which saves into it when it goes
    CMainPane1Wnd pane;
    pane.SetProfileAccess(profile.Access(1280, 900));
    ASSERT_EQ(pane.RowCount(), 2);
    EXPECT_EQ(ControlId(pane.Splitter()), 1000);
    const auto* market = pane.Content(MainPaneContent::MarketMinder)->findChild<QLabel*>();
    const auto* firm = pane.Content(MainPaneContent::FirmMinder)->findChild<QLabel*>();
    ASSERT_TRUE(market && firm);
    EXPECT_EQ(market->text(), QStringLiteral("Market Minder"));
    EXPECT_EQ(firm->text(), QStringLiteral("Firm Minder"));
}

TEST(MainPane1, RegisteredWindowsFillTheRowsWithHelpIdsAndFontNames)
{
    MakersReset reset;
    CFECurWnd* made[2] = {nullptr, nullptr};
    SetMainPaneContentMaker(MainPaneContent::MarketMinder, [&](QWidget* parent) {
        // The window is made as a child of the parent handed in, so Qt deletes it with that parent
        // and made only borrows the pointer. Nothing here may delete it.
        made[0] = new CFECurWnd(0, parent);
        made[0]->setMinimumSize(150, 60);
        return MainPaneContentWindow{made[0], made[0]};
    });
    SetMainPaneContentMaker(MainPaneContent::FirmMinder, [&](QWidget* parent) {
        made[1] = new CFECurWnd(0, parent);
        made[1]->setMinimumSize(90, 80);
        return MainPaneContentWindow{made[1], made[1]};
    });
    OwnProfile profile; // outlives the pane, which saves into it when it goes
    CMainPane1Wnd pane;
    pane.SetProfileAccess(profile.Access(1280, 900));
    ASSERT_TRUE(made[0] && made[1]);
    EXPECT_EQ(pane.Content(MainPaneContent::MarketMinder), made[0]);
    EXPECT_EQ(pane.Content(MainPaneContent::FirmMinder), made[1]);
    // Neither maker sets a help id or a font name, so these values show what the pane itself does
    // with the windows it takes.
    EXPECT_EQ(made[0]->GetHelpId(), 25);
    EXPECT_EQ(made[1]->GetHelpId(), 26);
    EXPECT_EQ(FontWindowMap::Find(QStringLiteral("  Market Minder  ")), made[0]);
    EXPECT_EQ(FontWindowMap::Find(QStringLiteral("  Firm Minder  ")), made[1]);
    // The pane is as wide as the wider minder and as high as the higher one.
    EXPECT_EQ(pane.GetPreferredSize(), QSize(150, 80));
}

TEST(MainPane1, FirstSeenWidthGivesEqualRowsAndTheHeightsAreKeptWhenThePaneGoes)
{
    MakersReset reset;
    OwnProfile profile;
    {
        // The inner scope ends the pane's life before the profile is read again, because the
        // heights are written when the pane goes.
        CMainPane1Wnd pane;
        pane.SetProfileAccess(profile.Access(1280, 900));
        pane.resize(300, 600);
        pane.show();
        pane.RestoreLayout();
        QApplication::processEvents();
        const std::vector<int> equal = pane.RowHeights();
        ASSERT_EQ(equal.size(), 2u);
        EXPECT_LE(std::abs(equal[0] - equal[1]), 1);

        // Heights stored for this width are taken as they stand to each other.
        ASSERT_TRUE(profile.File().WriteString(u"Res1280", u"Pane1WinNum", u"2"));
        ASSERT_TRUE(profile.File().WriteString(u"Res1280", u"Pane1-0", u"150"));
        ASSERT_TRUE(profile.File().WriteString(u"Res1280", u"Pane1-1", u"450"));
        pane.RestoreLayout();
        QApplication::processEvents();
        const std::vector<int> stored = pane.RowHeights();
        // 450 to 150 is 3 to 1. The ratio is compared instead of the pixels, since the splitter's
        // handle may take part of the 600 pixels.
        EXPECT_NEAR(double(stored[1]) / stored[0], 3.0, 0.1);
    }
    // Written when the pane goes: the row count and the heights as they were laid out.
    const ProfileFile file = profile.File();
    EXPECT_EQ(file.GetInt(u"Res1280", u"Pane1WinNum", 0), 2);
    EXPECT_GT(file.GetInt(u"Res1280", u"Pane1-0", 0), 100);
    // The slack of 10 allows for rounding: a first row of 149 needs a second one above 3 * 149 -
    // 10 = 437.
    EXPECT_GT(file.GetInt(u"Res1280", u"Pane1-1", 0), 3 * file.GetInt(u"Res1280", u"Pane1-0", 0) - 10);
}

TEST(MarketMinderPages, CountNamesAndDropRows)
{
    // Zero and negative counts give one page, so the Market Minder is never without a page.
    for (const auto& [stored, expected] : std::vector<std::pair<int, int>>{{4, 4}, {1, 1}, {0, 1}, {-3, 1}})
        EXPECT_EQ(MarketMinderPageCount(stored), expected) << stored;

    // A name of 31 characters is the longest one shown. One of 32, or an empty one, gives way to
    // the page's number counted from one, so index 2 shows "3".
    const QString name31(31, u'x');
    const QString name32(32, u'x');
    EXPECT_EQ(MarketMinderTabText(0, QStringLiteral("Banks")), QStringLiteral("Banks"));
    EXPECT_EQ(MarketMinderTabText(1, name31), name31);
    EXPECT_EQ(MarketMinderTabText(2, name32), QStringLiteral("3"));
    EXPECT_EQ(MarketMinderTabText(3, QString()), QStringLiteral("4"));

    // Header 20 px, rows 16 px, first shown row 5.
    EXPECT_EQ(MarketMinderDropRow(20, 20, 16, 5), 5);
    EXPECT_EQ(MarketMinderDropRow(52, 20, 16, 5), 7);
    EXPECT_EQ(MarketMinderDropRow(35, 20, 16, 0), 0);
}
