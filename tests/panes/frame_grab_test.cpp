// The main window with its three columns filled, against the simulator: the minders registered by
// the market views in the first column, the tab strips in the middle, the trade and call lists on
// the right. The picture is saved for a person to look at.
#include "PanesTestSupport.h"

#include "FirmMinderWnd.h"
#include "GlobalCaches.h"
#include "MainFrame.h"
#include "MainPanes.h"
#include "MarketMinder.h"
#include "MarketMinderWnd.h"
#include "MinderRegistration.h"
#include "Profile.h"
#include "SimDsFixture.h"
#include "Status.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScrollArea>
#include <QSplitter>

namespace {

class FrameSim : public vornatest::SimDsFixture {
public:
    FrameSim() : SimDsFixture(Options()) {}
    void SetUp() override
    {
        vornatest::SimDsFixture::SetUp();
        if (HasFatalFailure()) return;
        SetMindersManager(&manager);
        SetMainPanesManager(&manager);
        ASSERT_TRUE(GlobalCaches::CreateOne(9, manager));
        ASSERT_TRUE(GlobalCaches::CreateOne(13, manager));
        ASSERT_TRUE(WaitFor([] { return theIssueCache->IsReady() && theIssueCache->GetRowCount() > 0; }));
    }
    void TearDown() override
    {
        SetMainPaneContentMaker(MainPaneContent::MarketMinder, {});
        SetMainPaneContentMaker(MainPaneContent::FirmMinder, {});
        GlobalCaches::DestroyOne(13);
        GlobalCaches::DestroyOne(9);
        SetMindersManager(nullptr);
        SetMainPanesManager(nullptr);
        vornatest::SimDsFixture::TearDown();
    }

private:
    static vornatest::SimDsOptions Options()
    {
        vornatest::SimDsOptions o;
        o.dirPrefix = "paneframe";
        o.user.name = "PANES@ROOT";
        o.scheme = vornatest::SimDsOptions::Scheme::Installed;
        return o;
    }
};

template <class T>
T* Only(QWidget& root)
{
    // The windows have no meta-object of their own: look at every widget.
    T* only = nullptr;
    for (QWidget* w : root.findChildren<QWidget*>())
        if (auto* t = dynamic_cast<T*>(w)) {
            if (only) return nullptr;
            only = t;
        }
    return only;
}

} // namespace

TEST_F(FrameSim, MainWindowShowsTheMindersAndTheTradeLists)
{
    panestest::PanesProfile profile;
    profile.Set("Placement", "MainFrame", QStringLiteral("44,0,1,-1,-1,-1,-1,0,0,1280,760,"));
    profile.Set("Res1280-NEW", "MainFrameWinNum", QStringLiteral("3"));
    profile.Set("Res1280-NEW", "MainFrame-0", QStringLiteral("300"));
    profile.Set("Res1280-NEW", "MainFrame-1", QStringLiteral("650"));
    profile.Set("Res1280-NEW", "MainFrame-2", QStringLiteral("330"));
    profile.Set("MMinder", "NumTabs", QStringLiteral("3"));
    profile.Set("MM0", "Name", QStringLiteral("Shares"));
    profile.Set("MM0", "Item0", QStringLiteral("GAZP"));
    profile.Set("MM0", "Item1", QStringLiteral("SBER"));
    profile.Set("MM0", "Item2", QStringLiteral("LKOH"));
    profile.Set("OwnQuotes", "NumTabs", QStringLiteral("2"));
    profile.Set("OwnQuotes", "Company0", QStringLiteral("BRKA"));
    profile.Set("OwnQuotes", "Company1", QStringLiteral("CITX"));

    RegisterMinderPanes();
    auto frame = std::make_unique<CMainFrame>(AppProfilePath());
    frame->SetScreenWidthForTest(1280);
    frame->SetPane(0, MakeMainPane1());
    frame->SetPane(1, MakeMainPane2());
    frame->SetPane(2, MakeMainPane3());
    ASSERT_TRUE(frame->LoadFrame());

    CMarketMinder* market = Only<CMarketMinder>(*frame);
    COwnQuotes* firm = Only<COwnQuotes>(*frame);
    ASSERT_TRUE(market && firm);
    ASSERT_EQ(market->GetItemText(0), QStringLiteral("Shares"));
    ASSERT_TRUE(vornatest::WaitUntil([&] {
        QApplication::processEvents();
        market->Tick();
        DSLockGuard lock(manager);
        CMarketMinderWnd* page = market->CurrentPage();
        return page->Model()->GetRowCount() == 3 && !page->Model()->RowAt(0).GetColumnText(1, nullptr).isEmpty() &&
               firm->Page()->Cache()->IsReady() && firm->Page()->Cache()->GetRowCount() > 0;
    }));
    for (int i = 0; i < 5; ++i) QApplication::processEvents();

    // The first column: the Market Minder above the Firm Minder, both with room to show rows.
    QWidget* pane1 = frame->Pane(0)->Widget();
    EXPECT_TRUE(pane1->isAncestorOf(market));
    EXPECT_TRUE(pane1->isAncestorOf(firm));
    EXPECT_LT(market->mapTo(pane1, QPoint(0, 0)).y(), firm->mapTo(pane1, QPoint(0, 0)).y());
    EXPECT_GT(market->CurrentPage()->List()->height(), 3 * market->CurrentPage()->List()->GetRowHeight());
    EXPECT_GT(firm->Page()->List()->height(), 3 * firm->Page()->List()->GetRowHeight());
    EXPECT_GE(frame->Splitter()->sizes().front(), market->minimumSizeHint().width());

    const QImage image = frame->grab().toImage();
    EXPECT_TRUE(image.save(QStringLiteral(TEST_OUTPUT_DIR "/mainframe-panes.png")));
    frame->ExitNow();
    frame.reset();
    // The rows of the first and third columns are kept for the screen width.
    EXPECT_EQ(profile.Get("Res1280", "Pane1WinNum"), QStringLiteral("2"));
    EXPECT_EQ(profile.Get("Res1280", "Pane3WinNum"), QStringLiteral("3"));
}

// The main window fits the screens administrators use: its minimum is smaller than the screen, and
// shown at the screen's size the status line and the lower strip lie inside it.
TEST_F(FrameSim, MainWindowFitsTheScreen)
{
    RegisterMinderPanes();
    for (const QSize screen : {QSize(1280, 1024), QSize(1600, 1000), QSize(1920, 1080)}) {
        panestest::PanesProfile profile;
        profile.Set("Placement", "MainFrame",
                    QStringLiteral("44,0,1,-1,-1,-1,-1,0,0,%1,%2,").arg(screen.width()).arg(screen.height()));
        auto frame = std::make_unique<CMainFrame>(AppProfilePath());
        frame->SetScreenWidthForTest(screen.width());
        frame->SetPane(0, MakeMainPane1());
        frame->SetPane(1, MakeMainPane2());
        frame->SetPane(2, MakeMainPane3());
        ASSERT_TRUE(frame->LoadFrame());
        // The test's own screen is smaller than these: the frame fits its placement to that one, so
        // it is given the size of the screen it stands for.
        frame->resize(screen);
        for (int i = 0; i < 5; ++i) QApplication::processEvents();

        const QString at = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
        EXPECT_LE(frame->minimumSize().height(), screen.height() - 60) << at.toStdString();
        EXPECT_LE(frame->minimumSize().width(), screen.width()) << at.toStdString();
        EXPECT_EQ(frame->size(), screen) << at.toStdString();
        const QRect inside(QPoint(0, 0), screen);
        const QRect status(frame->Status()->mapTo(frame.get(), QPoint(0, 0)), frame->Status()->size());
        EXPECT_TRUE(frame->Status()->isVisible());
        EXPECT_TRUE(inside.contains(status)) << at.toStdString();
        auto* pane2 = dynamic_cast<CMainPane2Wnd*>(frame->Pane(1)->Widget());
        ASSERT_NE(pane2, nullptr);
        QWidget* lower = pane2->LowerArea();
        const QRect lowerRect(lower->mapTo(frame.get(), QPoint(0, 0)), lower->size());
        EXPECT_TRUE(inside.contains(lowerRect)) << at.toStdString();
        EXPECT_LE(lowerRect.bottom(), status.top()) << at.toStdString();
        EXPECT_GT(pane2->UpperRowHeight(), pane2->LowerRowHeight()) << at.toStdString();

        const QImage image = frame->grab().toImage();
        EXPECT_TRUE(image.save(QStringLiteral(TEST_OUTPUT_DIR "/mainframe-%1.png").arg(at)));
        frame->ExitNow();
    }
}
