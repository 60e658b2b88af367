// The pick lists: their size by row count, the pick sent to the owner, and the window's life
// (Enter picks, Esc closes without a pick, an emptied model closes it).
#include "PickLists.h"

#include "OrderBookTestSupport.h"
#include "OrderQuoteCaches.h"
#include "OrderSidesSupport.h"
#include "WindowMessages.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace sidetest;

namespace {

// A framework window that records the picks it is sent.
class Owner final : public FeWidget {
public:
    // Each pick arrives as a message whose wparam is the order's id and whose lparam is the code
    // of the list variant. Tests read both from `picks`, and an empty vector means that the list
    // closed without a pick.
    Owner()
    {
        HandleMessage(UM_PICKQUOTE, [this](FeMessage& m) {
            picks.push_back({m.wparam, m.lparam});
            return std::intptr_t{1};
        });
    }
    std::vector<std::pair<std::uintptr_t, std::intptr_t>> picks;
};

class PickListTest : public booktest::BookFixture {
public:
    // Row i gets the id 10 + i and the price 100 + i, so later steps can delete orders by known
    // ids. The side letter must fit the cache that is passed in. A failed count returns from this
    // helper only, not from the test.
    template <class Cache>
    void Load(Cache& cache, int rows, char side)
    {
        std::vector<std::pair<std::uint32_t, PickQuote>> list;
        for (int i = 0; i < rows; ++i) {
            PickQuote q;
            q.side = side;
            q.price = std::to_string(100 + i);
            list.push_back({static_cast<std::uint32_t>(10 + i), q});
        }
        LoadPick(link, manager, cache, QStringLiteral("GAZP"), list);
        ASSERT_EQ(cache.GetRowCount(), rows);
    }
    static void Settle()
    {
        // Several passes are made because handling one event can post another, such as a model
        // change that leads to a resize or a close.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
};

} // namespace

TEST(PickListSize, TwelveRowsAtMostThenAScrollBar)
{
    PickListMetrics m;
    m.columnsWidth = 200;
    m.frameWidth = 3;
    m.frameHeight = 4;
    m.scrollBarWidth = 16;
    m.captionHeight = 15;
    m.rowHeight = 10;
    struct Case {
        std::int32_t count;
        bool close;
        std::int32_t rows;
        bool scrollBar;
        int width, height;
    };
    // The width is 200 for the columns plus 3 of frame on either side, 206 in all. The height is 4
    // + 4 of frame, 15 of caption and 10 a row, so 3 rows need 53. From 13 rows on the height
    // stays at 143 and the scroll bar adds 16, giving 222. With no rows the list is to close, and
    // its size is not checked.
    for (const Case& c : {Case{0, true, 0, false, 0, 0}, Case{1, false, 1, false, 206, 33}, Case{3, false, 3, false, 206, 53},
                          Case{12, false, 12, false, 206, 143}, Case{13, false, 12, true, 222, 143},
                          Case{500, false, 12, true, 222, 143}}) {
        const PickListSize s = ComputePickListSize(c.count, m);
        EXPECT_EQ(s.close, c.close) << c.count;
        EXPECT_EQ(s.rows, c.rows) << c.count;
        EXPECT_EQ(s.scrollBar, c.scrollBar) << c.count;
        if (!c.close) {
            EXPECT_EQ(s.size, QSize(c.width, c.height)) << c.count;
        }
    }
}

TEST(PickListVariants, TitlesAndPickCodes)
{
    EXPECT_EQ(PickListTitle(PickListVariant::Asks), QStringLiteral("Asks"));
    EXPECT_EQ(PickListTitle(PickListVariant::Bids), QStringLiteral("Bids"));
    EXPECT_EQ(PickListLParam(PickListVariant::Asks), 65);
    EXPECT_EQ(PickListLParam(PickListVariant::Bids), 66);
    // The codes are the characters 'A' and 'B'. The quote dialog's list sends the same code as the
    // asks list, so an owner cannot tell those two apart by the lparam.
    EXPECT_EQ(PickListLParam(PickListVariant::QuoteDialog), 65);
}

TEST_F(PickListTest, EnterPicksTheCurrentOrderAndCloses)
{
    struct Case {
        PickListVariant variant;
        char side;
        std::intptr_t code;
    };
    for (const Case& c : {Case{PickListVariant::Asks, 'A', 65}, Case{PickListVariant::Bids, 'B', 66}}) {
        // Owner and caches are declared before the list, so the list is destroyed first and never
        // outlives the model it shows or the window it reports to.
        Owner owner;
        OwnAskPickCache asks(manager);
        OwnBidPickCache bids(manager);
        // The two addresses have different types, so one branch is cast to the common base for the
        // conditional expression to compile; the other then converts by itself.
        DSTableBase* model = c.side == 'A' ? static_cast<DSTableBase*>(&asks) : &bids;
        if (c.side == 'A') Load(asks, 3, 'A');
        else Load(bids, 3, 'B');
        CPickListWnd list(c.variant);
        list.CreatePickList(QRect(10, 10, 50, 50), owner.Id(), nullptr, model);
        list.show();
        Settle();
        EXPECT_EQ(list.windowTitle(), PickListTitle(c.variant));
        EXPECT_EQ(list.height(), 3 * list.GetRowHeight());
        EXPECT_EQ(list.GetVisibleRows(), 3);
        ASSERT_NE(list.VertScrollBar(), nullptr);
        EXPECT_FALSE(list.VertScrollBar()->isEnabled()); // nothing to scroll
        // Row 1 is selected instead of the first row, which shows that Enter sends the current row
        // and not simply the top one. The pick carries that row's id, not its index.
        list.SelectRow(1, false);
        QTest::keyClick(&list, Qt::Key_Return);
        Settle();
        ASSERT_EQ(owner.picks.size(), 1u);
        EXPECT_EQ(owner.picks[0].first, model->GetRowId(1));
        EXPECT_EQ(owner.picks[0].second, c.code);
        EXPECT_FALSE(list.isVisible());
    }
}

TEST_F(PickListTest, ThirteenOrdersShowTwelveRows)
{
    OwnAskPickCache asks(manager);
    Load(asks, 13, 'A');
    Owner owner;
    CPickListWnd list(PickListVariant::Asks);
    list.CreatePickList(QRect(10, 10, 50, 50), owner.Id(), nullptr, &asks);
    list.show();
    Settle();
    EXPECT_EQ(list.height(), 12 * list.GetRowHeight());
    EXPECT_EQ(list.GetVisibleRows(), 12);
    ASSERT_NE(list.VertScrollBar(), nullptr);
    EXPECT_TRUE(list.VertScrollBar()->isEnabled());
    // Thirteen rows less the twelve visible ones leave one step to scroll.
    EXPECT_EQ(list.VertScrollBar()->maximum(), 1);
    list.close();
}

TEST_F(PickListTest, EscapeAndAnEmptiedModelCloseWithoutAPick)
{
    OwnBidPickCache bids(manager);
    Load(bids, 2, 'B');
    Owner owner;
    CPickListWnd list(PickListVariant::Bids);
    list.CreatePickList(QRect(10, 10, 50, 50), owner.Id(), nullptr, &bids);
    list.show();
    Settle();
    QTest::keyClick(&list, Qt::Key_Escape);
    Settle();
    EXPECT_FALSE(list.isVisible());

    // Shown again; its orders go one by one.
    list.CreatePickList(QRect(10, 10, 50, 50), owner.Id(), nullptr, &bids);
    list.show();
    Settle();
    ASSERT_TRUE(list.isVisible());
    cachetest::Feed feed(manager, bids);
    // With one of two orders gone the list shrinks to the height of one row and stays open. Only
    // the second delete empties the model and closes it.
    feed.Delete(10);
    Settle();
    EXPECT_TRUE(list.isVisible());
    EXPECT_EQ(list.height(), list.GetRowHeight());
    feed.Delete(11);
    Settle();
    EXPECT_FALSE(list.isVisible());
    EXPECT_TRUE(owner.picks.empty());
}

// A press on another of the program's windows ends the list without a pick, even when the list
// never became the active window (no deactivation then comes); a press on the list itself does not.
TEST_F(PickListTest, APressOnAnotherWindowClosesTheListWithoutAPick)
{
    OwnBidPickCache bids(manager);
    Load(bids, 3, 'B');
    Owner owner;
    QWidget page;
    page.setGeometry(200, 200, 100, 100);
    page.show();
    CPickListWnd list(PickListVariant::Bids);
    list.CreatePickList(QRect(10, 10, 50, 50), owner.Id(), nullptr, &bids);
    list.show();
    Settle();
    ASSERT_TRUE(list.isVisible());
    QTest::mousePress(&list, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&list, Qt::LeftButton, {}, QPoint(5, 5));
    Settle();
    EXPECT_TRUE(list.isVisible()) << "a press on the list closed it";
    // The press alone has to close the list, so the matching release is sent only after the list
    // has been found hidden.
    QTest::mousePress(&page, Qt::LeftButton, {}, QPoint(50, 50));
    Settle();
    EXPECT_FALSE(list.isVisible());
    EXPECT_TRUE(owner.picks.empty());
    QTest::mouseRelease(&page, Qt::LeftButton, {}, QPoint(50, 50));

    // Shown again, it watches again; hidden, a press elsewhere finds nothing to close.
    list.show();
    // This time show() is called without CreatePickList, so the list must start watching for
    // presses whenever it is shown, not just when it is set up.
    Settle();
    QTest::mousePress(&page, Qt::LeftButton, {}, QPoint(50, 50));
    Settle();
    EXPECT_FALSE(list.isVisible());
    QTest::mousePress(&page, Qt::LeftButton, {}, QPoint(50, 50));
    Settle();
    EXPECT_FALSE(list.isVisible());
    EXPECT_TRUE(owner.picks.empty());
}

TEST_F(PickListTest, TheQuoteDialogsListTellsWhenItEmpties)
{
    OwnAskPickCache asks(manager);
    Load(asks, 1, 'A');
    Owner owner;
    CPickListWnd list(PickListVariant::QuoteDialog);
    std::vector<bool> empties;
    list.onEmptyChanged = [&](bool empty) { empties.push_back(empty); };
    list.CreatePickList(QRect(10, 10, 50, 50), owner.Id(), nullptr, &asks);
    list.show();
    Settle();
    // Reports made while the list was set up and shown are dropped, so the first entry left comes
    // from the changes below.
    empties.clear();
    cachetest::Feed feed(manager, asks);
    PickQuote q;
    feed.Add(20, q.Fields());
    Settle();
    feed.Delete(20);
    // Deleting order 20 still leaves order 10, so the list is empty only after this second delete.
    // The first report must therefore say not empty and the last one empty.
    feed.Delete(10);
    Settle();
    ASSERT_FALSE(empties.empty());
    EXPECT_FALSE(empties.front());
    EXPECT_TRUE(empties.back());
}

// ---- the own-orders pane of the order dialog --------------------------------------------------------

#include "Controls.h"
#include "ListVariants.h"
#include "OrderEntry.h"

TEST_F(PickListTest, OwnOrdersPaneShowsTheSidesSourceOverTheFrame)
{
    QuoteEntrySide side(0, 0, manager);
    QWidget dialog;
    dialog.resize(400, 300);
    COwnOrdersPane pane(side);
    // The count is taken after the pane is constructed, so the one new subscription must come from
    // CreateOver.
    const std::size_t opens = link.Opens().size();
    const QRect frame(10, 20, 300, 120);
    pane.CreateOver(&dialog, frame);
    // The source was not open: the pane opened it.
    ASSERT_EQ(link.Opens().size(), opens + 1);
    EXPECT_EQ(link.Opens().back().table, "Quote");
    EXPECT_EQ(pane.parentWidget(), &dialog);
    EXPECT_EQ(ControlId(&pane), 1000);
    EXPECT_EQ(pane.geometry(), frame);
    EXPECT_FALSE(pane.isHidden());
    auto* list = dynamic_cast<CBSOListWnd*>(pane.GetList());
    ASSERT_NE(list, nullptr);
    // The list shows the side's own source and no copy of it, so the rows the user sees are the
    // ones FindOwnOrder searches.
    EXPECT_EQ(list->GetModel(), &side.Source());
    EXPECT_EQ(list->GetCurrentRow(), -1); // no current row while empty
    EXPECT_EQ(pane.GetCommandId(), list->GetCommandId());

    // An open source is not opened again.
    COwnOrdersPane second(side);
    second.CreateOver(&dialog, frame);
    EXPECT_EQ(link.Opens().size(), opens + 1);
}
