// The tour's two-sided quotes: the Quote Update page shows the firm's quote of the demo market, a
// new quote sent from it stands on both sides of the instrument's book, a side is changed, a side
// the back server refuses keeps what was typed and says why, and both sides are withdrawn.
#include "TourSupport.h"

#include "Controls.h"
#include "DSConnectionManager.h"
#include "MainFrame.h"
#include "NumericEdit.h"
#include "OrderBookGrid.h"
#include "OrderBookWnd.h"
#include "PickLists.h"
#include "QtPump.h"
#include "QuoteDlg.h"
#include "TabLoWnd.h"
#include "TabUpWnd.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

namespace tour {
namespace {

class TourQuotes : public TourTest {
protected:
    static QString Text(QWidget* page, int id)
    {
        if (auto* numeric = dynamic_cast<NumericEdit*>(GetDlgItemAs<QLineEdit>(page, id))) return numeric->GetValueText();
        return GetDlgItemAs<QLabel>(page, id)->text();
    }
    void Press(QWidget* page, int id, const WindowHandler& handler = {})
    {
        auto* b = GetDlgItemAs<QPushButton>(page, id);
        ASSERT_NE(b, nullptr) << id;
        ASSERT_TRUE(b->isEnabled()) << id;
        WhileWatching([&] { b->click(); }, handler);
    }
    // The page chooses the instrument as a user does: from its list.
    static void Choose(CQuoteUpdateDlg* page, const QString& name)
    {
        auto* issues = GetDlgItemAs<QComboBox>(page, 5127);
        ASSERT_TRUE(vornatest::PumpUntil([&] {
            page->FillLookupLists();
            return issues->findText(name) >= 0;
        })) << "the page lists no " << name.toStdString();
        issues->setCurrentIndex(issues->findText(name));
        emit issues->textActivated(name);
    }
    // The book of the instrument in the first order book of Quote Retrieval.
    CQuotesWnd* Book(const QString& name)
    {
        auto* grid = dynamic_cast<CQuoteContainer*>(OpenTab(UpperStrip(), QStringLiteral("Quote Retrieval")));
        if (!grid || !grid->Book(0)) return nullptr;
        grid->Book(0)->SelectIssue(name);
        return grid->Book(0);
    }
    static bool InBook(CQuotesWnd* book, bool ask, std::uint32_t id)
    {
        CQuotesPaneWnd* pane = ask ? book->AskPane() : book->BidPane();
        DSLockGuard lock(book->Manager());
        return pane && pane->Side().Table().IndexOfId(id) >= 0;
    }
};

TEST_F(TourQuotes, TheFirmsQuoteIsSentChangedRefusedAndWithdrawn)
{
    StartSimulator();
    ASSERT_TRUE(StartProgram());
    auto* page = dynamic_cast<CQuoteUpdateDlg*>(OpenTab(LowerStrip(), QStringLiteral("Quote Update")));
    ASSERT_NE(page, nullptr) << "Quote Update is not the quote page";
    ExpectInsideMainWindow(page, QStringLiteral("Quote Update"));

    // The instruments offered: none traded through the check service, no auction.
    auto* issues = GetDlgItemAs<QComboBox>(page, 5127);
    Choose(page, QStringLiteral("TATN"));
    EXPECT_LT(issues->findText(QStringLiteral("GAZP")), 0) << "a signed-traded instrument is offered";
    EXPECT_LT(issues->findText(QStringLiteral("ROSN")), 0) << "an auction instrument is offered";

    // A back-server instrument: settlement "P" and the rouble's pay condition on both sides.
    EXPECT_EQ(GetDlgItemAs<QComboBox>(page, 5054)->currentText(), QStringLiteral("P"));
    EXPECT_EQ(GetDlgItemAs<QComboBox>(page, 5052)->currentText(), QStringLiteral("B"));
    EXPECT_FALSE(GetDlgItemAs<QComboBox>(page, 5052)->isEnabled());
    EXPECT_TRUE(GetDlgItemAs<QPushButton>(page, 5659)->isEnabled());

    // A new quote inside MTSS's spread: both sides accepted, both in the book.
    Choose(page, QStringLiteral("MTSS"));
    EXPECT_EQ(page->Bid().entry->currentNumber, 0u);
    TypeInto(page, 5041, QStringLiteral("2853.5"), true);
    TypeInto(page, 5051, QStringLiteral("30"), true);
    TypeInto(page, 5017, QStringLiteral("2857"), true);
    TypeInto(page, 5027, QStringLiteral("30"), true);
    Press(page, 1043);
    EXPECT_EQ(Text(page, 5669), QStringLiteral("Order accepted"));
    EXPECT_EQ(Text(page, 1036), QStringLiteral("Order accepted"));
    const std::uint32_t bidId = page->Bid().entry->currentNumber;
    const std::uint32_t askId = page->Ask().entry->currentNumber;
    ASSERT_NE(bidId, 0u);
    ASSERT_NE(askId, 0u);
    EXPECT_EQ(page->Bid().serverFlag, 1);
    EXPECT_FALSE(page->Bid().pending);
    EXPECT_EQ(Text(page, 5041).toDouble(), 2853.5) << "the price shown is not the one sent";
    EXPECT_TRUE(GetDlgItemAs<QPushButton>(page, 5689)->isEnabled());
    CQuotesWnd* book = Book(QStringLiteral("MTSS"));
    ASSERT_NE(book, nullptr);
    EXPECT_TRUE(vornatest::PumpUntil([&] { return InBook(book, false, bidId) && InBook(book, true, askId); }))
        << "the quote is not on both sides of MTSS's book";
    Picture(Frame(), QStringLiteral("Quote Update - MTSS quote on both sides of the book"));
    Picture(page, QStringLiteral("Quote Update page - MTSS quote sent"));

    EXPECT_EQ(page->Ask().entry->currentNumber, askId);

    // A change of the bid alone: only the bid goes.
    ASSERT_TRUE(vornatest::PumpUntil([&] { return page->Ask().entry->loaded.id == askId; }));
    TypeInto(page, 5051, QStringLiteral("40"), true);
    Press(page, 1043);
    EXPECT_EQ(Text(page, 5669), QStringLiteral("Order changed"));
    EXPECT_EQ(Text(page, 1036), QString()) << "the unchanged ask was sent";
    EXPECT_EQ(page->Bid().serverFlag, 2);
    EXPECT_EQ(page->Bid().entry->currentNumber, bidId);

    // An ask below the firm's own bid is refused: the ask keeps what was typed and says why.
    TypeInto(page, 5017, QStringLiteral("2852"), true);
    Press(page, 1043);
    EXPECT_TRUE(Text(page, 1036).startsWith(QStringLiteral("Quote refused: the ask 2852"))) << Text(page, 1036).toStdString();
    EXPECT_EQ(Text(page, 5017).toDouble(), 2852.0);
    EXPECT_TRUE(page->Ask().pending);
    EXPECT_EQ(page->Ask().entry->currentNumber, askId);
    EXPECT_TRUE(GetDlgItemAs<QLabel>(page, 1036)->styleSheet().contains(QStringLiteral("127, 0, 0")));
    Picture(page, QStringLiteral("Quote Update page - refused ask keeps its fields"));

    // Both sides withdrawn: they leave the book.
    Press(page, 5689);
    EXPECT_EQ(Text(page, 5669), QStringLiteral("Order deleted"));
    EXPECT_EQ(page->Bid().entry->currentNumber, 0u);
    Press(page, 1006);
    EXPECT_EQ(Text(page, 1036), QStringLiteral("Order deleted"));
    EXPECT_TRUE(vornatest::PumpUntil([&] { return !InBook(book, false, bidId) && !InBook(book, true, askId); }))
        << "a withdrawn side stays in the book";
    EXPECT_FALSE(GetDlgItemAs<QPushButton>(page, 5689)->isEnabled());
    Picture(page, QStringLiteral("Quote Update page - withdrawn"));
    ExitProgram();
}

} // namespace
} // namespace tour
