// The alert box's placement, selection and pop-up rules, without windows.
#include "AlertBox.h"
#include "AlertsDataEnv.h"
#include "DSConnectionManager.h"
#include "SchemeWrapper.h"

#include <gtest/gtest.h>

namespace {

std::vector<CAlertItem> Cards(const std::vector<int>& widths, int height = 16)
{
    std::vector<CAlertItem> out;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        CAlertItem a;
        a.Title = QString::number(i);
        a.CardRect = AlertRect{0, 0, widths[i], height};
        out.push_back(a);
    }
    return out;
}

std::vector<QSize> Sizes(const std::vector<CAlertItem>& cards)
{
    std::vector<QSize> s;
    for (const auto& c : cards) s.emplace_back(c.CardRect.right - c.CardRect.left, c.CardRect.bottom - c.CardRect.top);
    return s;
}

std::vector<QString> Titles(const std::vector<CAlertItem>& cards)
{
    std::vector<QString> t;
    for (const auto& c : cards) t.push_back(c.Title);
    return t;
}

TEST(AlertBoxLayout, CardUnitAndWholeHeight)
{
    EXPECT_EQ(AlertCardUnit(10), 16);
    EXPECT_EQ(AlertCardUnit(17), 19);
    EXPECT_EQ(AlertWholeCardHeight(39, 19), 38);
    EXPECT_EQ(AlertWholeCardHeight(37, 19), 19);
    EXPECT_EQ(AlertWholeCardHeight(18, 19), 0);
    EXPECT_EQ(AlertWholeCardHeight(1, 19), 0);
}

// Client 220 x 20, whole-card height 20: usable width 200, row height 21, one row.
TEST(AlertBoxLayout, OrderZeroPutsTheNewestAtTheLeft)
{
    auto cards = Cards({40, 50, 60}); // oldest first
    const auto layout = LayoutAlertBox(Sizes(cards), QSize(220, 20), 20, 0);
    EXPECT_EQ(layout.rows, 1);
    EXPECT_EQ(layout.rowHeight, 21);
    EXPECT_EQ(layout.firstKept, 0);
    EXPECT_EQ(layout.place[2], QPoint(0, 0));
    EXPECT_EQ(layout.place[1], QPoint(64, 0));
    EXPECT_EQ(layout.place[0], QPoint(118, 0));
}

TEST(AlertBoxLayout, OtherOrderPutsTheNewestAtTheEndOfTheCards)
{
    auto cards = Cards({40, 50, 60});
    const auto layout = LayoutAlertBox(Sizes(cards), QSize(220, 20), 20, 1);
    EXPECT_EQ(layout.firstKept, 0);
    EXPECT_EQ(layout.place[0], QPoint(0, 0));
    EXPECT_EQ(layout.place[1], QPoint(44, 0));
    EXPECT_EQ(layout.place[2], QPoint(98, 0));
}

TEST(AlertBoxLayout, CardsThatDoNotFitLeaveTheBoxButNotTheLog)
{
    // 200 usable pixels: 60+4, 60+4, 60+4 fit (192); the fourth newest does not.
    for (int order : {0, 1}) {
        SCOPED_TRACE(order);
        auto cards = Cards({60, 60, 60, 60, 60});
        const auto layout = LayoutAlertBox(Sizes(cards), QSize(220, 20), 20, order);
        EXPECT_EQ(layout.firstKept, 2);
        PlaceAlertCards(cards, layout);
        EXPECT_EQ(Titles(cards), (std::vector<QString>{"2", "3", "4"}));
        const int newestLeft = cards.back().CardRect.left;
        EXPECT_EQ(newestLeft, order == 0 ? 0 : 128);
        EXPECT_EQ(cards.back().CardRect.right - newestLeft, 60);
    }

    // Through the environment: the log keeps every alert.
    DSConnectionManager manager(nullptr);
    SchemeWrapper scheme(manager);
    CAlertsDataEnv env(nullptr, manager, scheme);
    env.BoxAlerts.records = Cards({60, 60, 60, 60, 60});
    env.LogAlerts.records = env.BoxAlerts.records;
    PlaceAlertCards(env.BoxAlerts.records, LayoutAlertBox(Sizes(env.BoxAlerts.records), QSize(220, 20), 20, 0));
    EXPECT_EQ(env.BoxAlerts.records.size(), 3u);
    EXPECT_EQ(env.LogAlerts.records.size(), 5u);
}

TEST(AlertBoxLayout, TwoRowsAndATooLowBox)
{
    // Two rows (client 42 high, whole height 40, row height 41, (42+8)/41 = 1 row only).
    auto sizes = Sizes(Cards({100, 100, 100}));
    EXPECT_EQ(LayoutAlertBox(sizes, QSize(240, 42), 40, 0).rows, 1);
    // Rows of 21 in a box 40 high: (40+8)/21 = 2 rows; order 0 wraps the third newest.
    auto layout = LayoutAlertBox(sizes, QSize(240, 40), 20, 0);
    EXPECT_EQ(layout.rows, 2);
    EXPECT_EQ(layout.place[2], QPoint(0, 0));
    EXPECT_EQ(layout.place[1], QPoint(104, 0));
    EXPECT_EQ(layout.place[0], QPoint(0, 21));
    // A collapsed box (1 pixel, whole height 0): rows of 17, (1+8)/17 = 0 -> nothing placed or dropped.
    layout = LayoutAlertBox(sizes, QSize(240, 1), 0, 0);
    EXPECT_EQ(layout.rows, 0);
    EXPECT_EQ(layout.firstKept, 0);
}

TEST(AlertBoxLayout, HitTestPrefersTheNewestAndMissesGaps)
{
    auto cards = Cards({40, 50});
    PlaceAlertCards(cards, LayoutAlertBox(Sizes(cards), QSize(220, 20), 20, 0));
    EXPECT_EQ(AlertBoxHitTest(cards, QPoint(5, 5)), 1);
    EXPECT_EQ(AlertBoxHitTest(cards, QPoint(49, 15)), 1);
    EXPECT_EQ(AlertBoxHitTest(cards, QPoint(52, 5)), -1); // the gap
    EXPECT_EQ(AlertBoxHitTest(cards, QPoint(55, 5)), 0);
    EXPECT_EQ(AlertBoxHitTest(cards, QPoint(55, 16)), -1); // below the card
    EXPECT_EQ(AlertBoxHitTest({}, QPoint(0, 0)), -1);
}

std::vector<int> SelectedOf(const std::vector<CAlertItem>& cards)
{
    std::vector<int> s;
    for (const auto& c : cards) s.push_back(c.Selected);
    return s;
}

TEST(AlertBoxSelection, ClickRules)
{
    auto cards = Cards({10, 10, 10, 10, 10});
    int anchor = -1;
    // Shift with the anchor at -1: the range runs from the last card, value of the lower end (0).
    cards[4].Selected = 1;
    AlertBoxLeftClick(cards, 2, false, true, anchor);
    EXPECT_EQ(SelectedOf(cards), (std::vector<int>{0, 0, 0, 0, 0}));
    cards[2].Selected = 1;
    AlertBoxLeftClick(cards, 4, false, true, anchor); // anchor -1 = last; range 4..4
    EXPECT_EQ(SelectedOf(cards), (std::vector<int>{0, 0, 1, 0, 0}));
    // Plain click: exactly one selected.
    AlertBoxLeftClick(cards, 1, false, false, anchor);
    EXPECT_EQ(SelectedOf(cards), (std::vector<int>{0, 1, 0, 0, 0}));
    EXPECT_EQ(anchor, 1);
    // Shift from the anchor: the lower end's value spreads to the range.
    AlertBoxLeftClick(cards, 3, false, true, anchor);
    EXPECT_EQ(SelectedOf(cards), (std::vector<int>{0, 1, 1, 1, 0}));
    // Ctrl flips and moves the anchor.
    AlertBoxLeftClick(cards, 2, true, false, anchor);
    EXPECT_EQ(SelectedOf(cards), (std::vector<int>{0, 1, 0, 1, 0}));
    EXPECT_EQ(anchor, 2);
    AlertBoxLeftClick(cards, 0, true, false, anchor);
    EXPECT_EQ(SelectedOf(cards), (std::vector<int>{1, 1, 0, 1, 0}));
    // A click on no card changes nothing.
    EXPECT_FALSE(AlertBoxLeftClick(cards, -1, false, false, anchor));
    EXPECT_EQ(SelectedOf(cards), (std::vector<int>{1, 1, 0, 1, 0}));
    // An anchor beyond the end (cards removed since) counts as the last card.
    anchor = 9;
    AlertBoxLeftClick(cards, 3, false, true, anchor);
    EXPECT_EQ(SelectedOf(cards), (std::vector<int>{1, 1, 0, 1, 1}));
    // Right click on a card selects it alone; outside every card clears all.
    AlertBoxRightClick(cards, 2, anchor);
    EXPECT_EQ(SelectedOf(cards), (std::vector<int>{0, 0, 1, 0, 0}));
    AlertBoxRightClick(cards, -1, anchor);
    EXPECT_EQ(SelectedOf(cards), (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(anchor, -1);
    // Dragging over a card selects it once.
    EXPECT_TRUE(AlertBoxDragOver(cards, 3, anchor));
    EXPECT_FALSE(AlertBoxDragOver(cards, 3, anchor));
    EXPECT_EQ(anchor, 3);
}

TEST(AlertBoxSelection, RemoveSelectedTakesMarkedLogEntriesToo)
{
    DSConnectionManager manager(nullptr);
    SchemeWrapper scheme(manager);
    CAlertsDataEnv env(nullptr, manager, scheme);
    env.BoxAlerts.records = Cards({10, 10, 10});
    env.LogAlerts.records = Cards({10, 10, 10});
    env.BoxAlerts.records[1].Selected = 1;
    env.LogAlerts.records[0].Selected = 1;
    env.LogAlerts.records[2].Selected = 1;
    RemoveSelectedAlerts(env);
    EXPECT_EQ(Titles(env.BoxAlerts.records), (std::vector<QString>{"0", "2"}));
    EXPECT_EQ(Titles(env.LogAlerts.records), (std::vector<QString>{"1"}));
    EXPECT_TRUE(RemoveAllBoxAlerts(env));
    EXPECT_TRUE(env.BoxAlerts.records.empty());
    EXPECT_FALSE(RemoveAllBoxAlerts(env));
    EXPECT_EQ(env.LogAlerts.records.size(), 1u);
}

TEST(AlertBoxCard, PriceLetterColourAndSize)
{
    EXPECT_EQ(AlertPriceLetter(0), QString());
    EXPECT_EQ(AlertPriceLetter(2), "B");
    EXPECT_EQ(AlertPriceLetter(4), "A");
    EXPECT_EQ(AlertPriceLetter(1), "T");
    EXPECT_EQ(AlertPriceLetter(6), "T");
    EXPECT_EQ(AlertPriceLetterColor(1), 0x008000u);
    EXPECT_EQ(AlertPriceLetterColor(0), 0x0000FFu);
    EXPECT_EQ(AlertCardSize(QSize(16, 16), 0), QSize(20, 16));
    EXPECT_EQ(AlertCardSize(QSize(0, 0), 30), QSize(34, 0)); // an icon the program lacks
}

// A fake text measure: 5 pixels a character on one line of 10 pixels.
QRect Measure(const AlertCardLine& cell, const QRect& allotted)
{
    return {allotted.topLeft(), QSize(5 * static_cast<int>(cell.Text.size()), 10)};
}

TEST(AlertPopup, CellsOfAnAlertWithAnAction)
{
    CAlertItem a;
    AlertCardLine h;
    h.WidthPercent = 40;
    h.Text = "Price";
    AlertCardLine v;
    v.WidthPercent = 0;
    v.Text = "150";
    a.Lines = {h, v};
    a.MessageText = "Call the desk";
    a.ShowMessage = 1;
    auto cells = AlertPopupCells(a);
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[2].Text, "Call the desk");
    EXPECT_EQ(cells[2].WidthPercent, 0);
    EXPECT_EQ(cells[2].Background, 0xD4C4B4u);
    EXPECT_EQ(cells[3].Text, "Left btn - Go");
    EXPECT_EQ(cells[3].Format, 0x811);

    const QSize size = LayoutAlertPopup(cells, Measure);
    // Row 1: "Price" in 100 px (40 %), then the value to the right edge.
    EXPECT_EQ(cells[0].Rect, (AlertRect{3, 3, 103, 13}));
    EXPECT_EQ(cells[1].Rect, (AlertRect{106, 3, 250, 13}));
    // Row 2: the message across; row 3: "Left btn - Go" 75 px wide.
    EXPECT_EQ(cells[2].Rect, (AlertRect{3, 16, 250, 26}));
    EXPECT_EQ(cells[3].Rect, (AlertRect{3, 29, 78, 39}));
    EXPECT_EQ(cells[3].Rect.right - cells[3].Rect.left, 75);
    // The last row lies inside the pop-up.
    EXPECT_EQ(size, QSize(250, 42));
    EXPECT_LT(cells[3].Rect.bottom, size.height());
}

TEST(AlertPopup, NoActionLeavesTheLastCellEmptyAndLongTextWidensItsCell)
{
    CAlertItem a;
    AlertCardLine h;
    h.WidthPercent = 10; // 25 px allotted, text 50 px
    h.Text = "Instrument";
    a.Lines = {h};
    auto cells = AlertPopupCells(a);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_TRUE(cells[1].Text.isEmpty());
    LayoutAlertPopup(cells, Measure);
    EXPECT_EQ(cells[0].Rect, (AlertRect{3, 3, 53, 13}));
    EXPECT_EQ(cells[1].Rect.left, 56); // beside the widened cell
    a.Option = 2;
    EXPECT_EQ(AlertPopupCells(a).back().Text, "Left btn - Go");
}

TEST(AlertPopup, PlacementKeepsInsideTheWorkArea)
{
    const QRect work(0, 0, 1000, 700);
    const AlertRect card{100, 0, 160, 16};
    // Below the card.
    EXPECT_EQ(PlaceAlertPopup(QRect(10, 500, 800, 20), card, QSize(250, 60), work), QRect(110, 518, 250, 60));
    // Near the bottom: above the card.
    EXPECT_EQ(PlaceAlertPopup(QRect(10, 660, 800, 20), card, QSize(250, 60), work), QRect(110, 598, 250, 60));
    // Past the right edge: moved left; left of the area: moved right.
    EXPECT_EQ(PlaceAlertPopup(QRect(850, 100, 200, 20), card, QSize(250, 60), work).x(), 750);
    EXPECT_EQ(PlaceAlertPopup(QRect(-300, 100, 200, 20), card, QSize(250, 60), work).x(), 0);
    // Above the area: moved down.
    EXPECT_EQ(PlaceAlertPopup(QRect(0, -100, 200, 20), card, QSize(250, 60), work).y(), 0);
}

} // namespace
