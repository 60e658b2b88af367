// The tour's living market: with the simulator's market activity on, the main window a few seconds
// later shows other figures in the minders and in the order book.
#include "TourSupport.h"

#include "MainFrame.h"
#include "OrderBookGrid.h"
#include "OrderBookWnd.h"
#include "QtPump.h"
#include "QuoteDetailHeader.h"
#include "TabUpWnd.h"
#include "UserInput.h"

#include <QComboBox>
#include <QImage>

#include <cstdio>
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
    // The minder's first page holds the instruments the market trades most, as a user keeps them.
    KeepInMinder({QStringLiteral("GAZP"), QStringLiteral("SBER"), QStringLiteral("LKOH"), QStringLiteral("GMKN"),
                  QStringLiteral("ROSN"), QStringLiteral("TATN"), QStringLiteral("MOEX"), QStringLiteral("AFLT")});
    ASSERT_TRUE(StartProgram());
    CMainFrame* frame = Frame();
    QWidget* minders = frame->Pane(0)->Widget();
    // The order book a user opens on an instrument the market trades.
    auto* strip = UpperStrip();
    ASSERT_TRUE(ClickTab(strip, 0)); // the order book (Quote Retrieval) is the first tab
    auto* grid = dynamic_cast<CQuoteContainer*>(strip->GetPage(0));
    ASSERT_NE(grid, nullptr);
    CQuotesWnd* book = grid->Book(0);
    ASSERT_NE(book, nullptr);
    // The user picks GAZP in the book's own instrument box once it lists the market's names.
    QComboBox* box = book->Header() ? book->Header()->Combo() : nullptr;
    ASSERT_NE(box, nullptr) << "the order book has no instrument box";
    ASSERT_TRUE(hands::SettleUntil([&] { return box->findText(QStringLiteral("GAZP")) >= 0; }, 20000))
        << "the order book's instrument box does not list GAZP";
    ASSERT_TRUE(hands::ChooseInCombo(box, QStringLiteral("GAZP")));
    ASSERT_TRUE(hands::SettleUntil([&] { return book->GetIssue() == QStringLiteral("GAZP"); }, 10000))
        << "the book did not take GAZP from its box";
    hands::SettleUntil([&] { return book->BidPane()->List()->GetRowCount() > 0; }, 5000);
    hands::Settle(500);
    Picture(frame, QStringLiteral("Main window - market activity 1"));
    const QImage mindersBefore = minders->grab().toImage();
    const QImage bookBefore = book->grab().toImage();
    const bool bookChanged = vornatest::PumpUntil([&] { return book->grab().toImage() != bookBefore; }, 20000);
    const bool minderChanged =
        vornatest::PumpUntil([&] { return minders->grab().toImage() != mindersBefore; }, 20000);
    Picture(frame, QStringLiteral("Main window - market activity 2"));
    EXPECT_TRUE(bookChanged) << "the order book showed nothing new in 20 s of market activity";
    EXPECT_TRUE(minderChanged) << "the minder showed nothing new in 20 s of market activity";
    ExitProgram();
}

} // namespace
} // namespace tour
