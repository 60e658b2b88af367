// The order-book grid: its arithmetic without widgets, and the window's shape changes with the
// settings they save (books without instruments, no Data Server needed).
#include "OrderBookGrid.h"
#include "OrderBookWnd.h"
#include "Profile.h"
#include "Splitter.h"

#include <QApplication>
#include <QMenu>
#include "ColumnSet.h"
#include "ListWnd.h"

#include <gtest/gtest.h>

namespace {

const QSize kBook(100, 80);

TEST(QuoteGridMath, SizeOfAGrid)
{
    EXPECT_EQ(QuoteGridSize({1, 1}, kBook), QSize(100, 84));
    EXPECT_EQ(QuoteGridSize({3, 2}, kBook), QSize(312, 174)); // c*w + 6c - 6 by r*h + 10r - 6
    EXPECT_EQ(QuoteGridSize({4, 8}, kBook), QSize(418, 714));
}

TEST(QuoteGridMath, FitShrinksColumnsThenRowsNeverBelowOne)
{
    const struct {
        QuoteGridShape wanted;
        QSize client;
        QuoteGridShape expected;
    } cases[] = {
        {{4, 8}, {350, 2000}, {3, 8}},  // too narrow for four books
        {{4, 8}, {418, 714}, {4, 8}},   // exactly fits
        {{2, 8}, {1000, 300}, {2, 3}},  // too low: rows go
        {{4, 8}, {10, 10}, {1, 1}},     // nothing fits: one book all the same
        {{9, -3}, {2000, 2000}, {4, 1}}, // a stored shape outside the grid
        {{0, 40}, {2000, 2000}, {1, 8}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitQuoteGrid(c.wanted, c.client, kBook), c.expected)
            << c.wanted.columns << "x" << c.wanted.rows << " in " << c.client.width() << "x" << c.client.height();
}

TEST(QuoteGridMath, LayoutMenuOffersWhatFits)
{
    EXPECT_EQ(QuoteGridColumnItems(350, 100), 3);
    EXPECT_EQ(QuoteGridColumnItems(5000, 100), 4);
    EXPECT_EQ(QuoteGridRowItems(2000, 80), 8);
    EXPECT_EQ(QuoteGridRowItems(330, 80), 2); // two book heights per row item
    EXPECT_EQ(QuoteGridColumnItems(350, 0), 4); // a book without a size divides nothing by zero

    QMenu menu;
    menu.addAction(QStringLiteral("stale"));
    BuildQuoteGridMenu(&menu, QSize(250, 330), kBook);
    QStringList texts;
    for (QAction* a : menu.actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, (QStringList{"1 column", "2 columns", "-", "1 row", "2 rows"}));
    EXPECT_EQ(menu.actions().at(1)->data().toUInt(), 5809u);
    EXPECT_EQ(menu.actions().at(4)->data().toUInt(), 5801u);
}

// The grid window, each test on a fresh profile section.
class GridWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProfileFile profile = AppProfile();
        for (const std::u16string& s : profile.GetSectionNames()) profile.DeleteSection(s);
    }
};

TEST_F(GridWindow, StoredGridTooWideForTheWindowShrinks)
{
    ProfileFile profile = AppProfile();
    profile.WriteInt(u"Quotes", u"X", 4);
    profile.WriteInt(u"Quotes", u"Y", 8);
    CQuoteContainer grid;
    const QSize book = grid.BookMinimumSize();
    ASSERT_GT(book.width(), 0);
    grid.resize(3 * book.width() + 12, 8 * book.height() + 80);
    grid.ApplyLayout();
    EXPECT_EQ(grid.Shape(), (QuoteGridShape{3, 8}));
    ASSERT_NE(grid.Splitter(), nullptr);
    EXPECT_EQ(grid.Splitter()->GetColumnCount(), 3);
    EXPECT_EQ(grid.ShownBooks().size(), 24u);
}

TEST_F(GridWindow, SameShapeIsANoOpAndASmallerOneSavesTheLeavingBooks)
{
    CQuoteContainer grid;
    const QSize book = grid.BookMinimumSize();
    grid.resize(3 * book.width() + 40, 3 * book.height() + 60);
    grid.SetGrid(2, 2);
    CFESplitter* splitter = grid.Splitter();
    ASSERT_NE(splitter, nullptr);
    grid.SetGrid(2, 2);
    EXPECT_EQ(grid.Splitter(), splitter); // nothing rebuilt

    grid.Book(3)->SetYieldMode(true);
    grid.Book(1)->SetYieldMode(false);
    grid.SetGrid(1, 1);
    EXPECT_EQ(grid.Splitter(), nullptr);
    EXPECT_EQ(grid.ShownBooks(), std::vector<CQuotesWnd*>{grid.Book(0)});
    const ProfileFile profile = AppProfile();
    EXPECT_EQ(profile.GetString(u"CQuotesWnd3", u"ShowYield"), u"1"); // under its old index
    EXPECT_EQ(profile.GetString(u"CQuotesWnd1", u"ShowYield"), u"0");
    EXPECT_TRUE(profile.HasSection(u"CQuotesWnd2"));
}

TEST_F(GridWindow, OneBookWritesNoPaneSizesButTheShape)
{
    {
        CQuoteContainer grid;
        grid.resize(800, 600);
        grid.ApplyLayout();
        EXPECT_EQ(grid.Splitter(), nullptr);
    }
    const ProfileFile profile = AppProfile();
    EXPECT_EQ(profile.GetString(u"Quotes", u"X"), u"1");
    EXPECT_EQ(profile.GetString(u"Quotes", u"Y"), u"1");
    for (const std::u16string& section : profile.GetSectionNames())
        EXPECT_NE(QString::fromStdU16String(section).left(3), QStringLiteral("Res")) << QString::fromStdU16String(section).toStdString();
}

TEST_F(GridWindow, PaneSizesComeBackAfterARestart)
{
    const QSize book = [] {
        CQuotesWnd probe;
        return probe.minimumSizeHint();
    }();
    int storedHeight = 0;
    {
        CQuoteContainer grid;
        grid.resize(2 * book.width() + 40, 2 * book.height() + 400);
        grid.SetGrid(2, 2);
        grid.SizePanes();
        ASSERT_NE(grid.Splitter(), nullptr);
        grid.Splitter()->SetRowInfo(0, book.height() + 100, book.height());
        grid.Splitter()->RecalcLayout();
        int min = 0;
        grid.Splitter()->GetRowInfo(0, storedHeight, min);
    }
    CQuoteContainer grid;
    grid.resize(2 * book.width() + 40, 2 * book.height() + 400);
    grid.ApplyLayout();
    ASSERT_EQ(grid.Shape(), (QuoteGridShape{2, 2}));
    int cur = 0, min = 0;
    grid.Splitter()->GetRowInfo(0, cur, min);
    EXPECT_EQ(cur, storedHeight);
}

} // namespace

// The book's font comes after the grid placed it: the columns measured in that font still fill the
// side's list, so prices are not cut to "195...".
TEST_F(GridWindow, BookColumnsFillTheirSideAfterTheFontArrives)
{
    CQuoteContainer grid;
    grid.resize(800, 600);
    grid.ApplyLayout();
    grid.show();
    QApplication::processEvents();
    CQuotesWnd* book = grid.Book(0);
    book->Relayout();
    QApplication::processEvents();
    for (CQuotesPaneWnd* pane : {book->BidPane(), book->AskPane()}) {
        const FixedColumnSet* set = pane->GetColumns();
        ASSERT_GT(pane->GetList()->ClientRect().width(), set->GetMinTotalWidth());
        EXPECT_EQ(set->GetTotalWidth(), pane->GetList()->ClientRect().width()) << pane->SideName();
    }
}
