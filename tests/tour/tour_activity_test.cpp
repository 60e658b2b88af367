// The tour's living market: with the simulator's market activity on, the main window a few seconds
// later shows other figures in the minders and in the order book.
#include "TourSupport.h"

#include "MainFrame.h"
#include "QtPump.h"
#include "TabUpWnd.h"

#include <QImage>
#include <QTabBar>

namespace tour {
namespace {

class TourActivity : public TourTest {};

TEST_F(TourActivity, MindersAndBookChangeWhileTheMarketLives)
{
    if (!SimulatorProcess::HasOption(QStringLiteral("--activity")))
        GTEST_SKIP() << "vorna-sim has no --activity option yet: the check of a living market (minders and "
                        "book changing on their own) runs once the simulator offers it";
    StartSimulator({QStringLiteral("--activity"), QStringLiteral("50")});
    ASSERT_TRUE(StartProgram());
    CMainFrame* frame = Frame();
    QWidget* minders = frame->Pane(0)->Widget();
    auto* strip = UpperStrip();
    ASSERT_TRUE(ClickTab(strip, 0)); // the order book (Quote Retrieval) is the first tab
    QWidget* book = strip->GetPage(0);
    vornatest::PumpUntil([] { return false; }, 2000);
    Picture(frame, QStringLiteral("Main window - market activity 1"));
    const QImage mindersBefore = minders->grab().toImage();
    const QImage bookBefore = book->grab().toImage();
    const bool minderChanged =
        vornatest::PumpUntil([&] { return minders->grab().toImage() != mindersBefore; }, 20000);
    const bool bookChanged = vornatest::PumpUntil([&] { return book->grab().toImage() != bookBefore; }, 20000);
    Picture(frame, QStringLiteral("Main window - market activity 2"));
    EXPECT_TRUE(minderChanged) << "the minders showed nothing new in 20 s of market activity";
    EXPECT_TRUE(bookChanged) << "the order book showed nothing new in 20 s of market activity";
    ExitProgram();
}

} // namespace
} // namespace tour
