// Folder tabs (titles, layout, hit test, notification, invalidation, painting order, a grabbed
// image).
#include "FolderTab.h"

#include "Controls.h"
#include "DialogsTestSupport.h"
#include "FeWindow.h"
#include "ResourceIds.h"
#include "ResourceLibrary.h"
#include "TextMeasurer.h"

#include <QLabel>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Each newline separates two titles, so three newlines give four titles even when the last one is
// empty. An empty string is the exception: it gives no title at all instead of one empty title.
TEST(FolderTabRow, TitlesComeFromTheNewlinePiecesOfOneString)
{
    const struct {
        const char* text;
        std::vector<QString> titles;
    } cases[] = {
        {"Limit\nMarket\nStop", {"Limit", "Market", "Stop"}},
        {"Limit\nMarket\nStop\n", {"Limit", "Market", "Stop", ""}},
        {"One", {"One"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitTabTitles(QString::fromLatin1(c.text)), c.titles) << c.text;

    // A load that fails, for empty text or an unknown string id, reports false and leaves the row
    // without tabs. The resource file is loaded before the title is looked up by its id; that
    // title holds one piece, so it makes one tab.
    CFolderTabCtrl ctrl;
    ctrl.Create(QRect(0, 0, 300, 60), nullptr, 5620, 0);
    EXPECT_FALSE(ctrl.LoadTabsFromText(QString()));
    EXPECT_FALSE(ctrl.LoadTabs(1)); // no such string
    EXPECT_EQ(ctrl.GetTabCount(), 0);
    ASSERT_TRUE(LoadResourceFile(QStringLiteral(VORNA_RESOURCE_FILE)));
    ASSERT_TRUE(ctrl.LoadTabs(IDS_MAINFRAME_TITLE));
    ASSERT_EQ(ctrl.GetTabCount(), 1);
    EXPECT_EQ(ctrl.GetTab(0)->text, *LoadResString(IDS_MAINFRAME_TITLE));
}

// Three tabs laid out with fixed-pitch text.
struct Row {
    // The order of these members matters: the scope refers to the measurer, so the measurer has to
    // be constructed before it and destroyed after it.
    FixedTextMeasurer measurer{7, 13};
    ScopedTextMeasurer scope{measurer};
    LogFont font;
    FolderTabRow row;
    Row(std::initializer_list<const char*> titles)
    {
        font.height = 11; // unscaled measurer widths
        for (const char* t : titles)
            row.AddTab(QString::fromLatin1(t));
        // The rectangles exist only after this call, and it measures the titles, so it comes after
        // the last AddTab and while the scope is in force.
        row.Layout(font);
    }
};

TEST(FolderTabRow, LaysTabsOutLeftToRightWithRaisedRectangles)
{
    // A tab is 7 pixels per character plus 8 of padding, and the row starts at x 2. "Buy" is 29
    // wide, so "Sell" starts at 31 with a width of 36, and "Quote" adds 43, which ends the row at
    // 110.
    Row r({"Buy", "Sell", "Quote"});
    const int w0 = 3 * 7 + 8;
    const int w1 = 4 * 7 + 8;
    EXPECT_EQ(r.row.GetTab(0)->rect, QRect(2, 2, w0, FolderTabRow::kMenuBarHeight));
    EXPECT_EQ(r.row.GetTab(1)->rect, QRect(2 + w0, 2, w1, FolderTabRow::kMenuBarHeight));
    // Raising adds 2 pixels at the left, the right and the top and keeps the bottom edge: the tab
    // at 31 becomes one from 29 that is 40 wide.
    EXPECT_EQ(r.row.GetTab(1)->raisedRect, QRect(w0, 0, w1 + 4, FolderTabRow::kMenuBarHeight + 2));
    EXPECT_EQ(r.row.RowWidth(), 2 + w0 + w1 + 5 * 7 + 8);
    // The two upper corners are cut by 2 pixels. The feet lie at y 22, which is top plus height,
    // one below what QRect calls the bottom, while the right side uses QRect's inclusive right
    // edge, 29.
    const QPolygon outline = FolderTabOutline(QRect(10, 2, 20, 20));
    EXPECT_EQ(outline, QPolygon({QPoint(10, 22), QPoint(10, 4), QPoint(12, 2), QPoint(27, 2), QPoint(29, 4), QPoint(29, 22)}));
}

TEST(FolderTabRow, HitTestUsesTheOutlineAndTheClientArea)
{
    Row r({"Buy", "Sell", "Quote"});
    const QRect client(0, 0, 400, 40);
    // This tab starts at (31, 2). Its outline runs from (31, 4) to (33, 2), so the rectangle's own
    // corner misses while (32, 5) hits. The last client area ends at x 30, which leaves the whole
    // tab outside.
    const QRect t1 = r.row.GetTab(1)->rect;
    EXPECT_EQ(r.row.HitTest(t1.center(), client), 1);
    EXPECT_EQ(r.row.HitTest(QPoint(t1.left(), t1.top()), client), -1); // the cut corner
    EXPECT_EQ(r.row.HitTest(QPoint(t1.left() + 1, t1.top() + 3), client), 1);
    EXPECT_EQ(r.row.HitTest(QPoint(300, 10), client), -1);               // right of the row
    EXPECT_EQ(r.row.HitTest(t1.center(), QRect(0, 0, t1.left(), 40)), -1); // outside the client area
}

TEST(FolderTabRow, SelectionInvalidatesTheOldNeighboursTheOldAndTheNewTab)
{
    // The list holds the old tab's existing neighbours, left then right, then the old tab and the
    // new one. The neighbours belong to it because the raised rectangle reaches 2 pixels over
    // them. Selecting the current tab again lists nothing, and an index outside the row returns -1
    // and lists nothing either.
    const struct {
        int count;
        int from;
        int to;
        int result;
        std::vector<int> invalidated;
    } cases[] = {
        {4, 2, 0, 0, {1, 3, 2, 0}},
        {3, 2, 0, 0, {1, 2, 0}},
        {3, 0, 2, 2, {1, 0, 2}},
        {3, 1, 1, 1, {}},
        {3, 1, 3, -1, {}},
        {3, 1, -1, -1, {}},
    };
    for (const auto& c : cases) {
        FolderTabRow row;
        for (int i = 0; i < c.count; ++i)
            row.AddTab(QStringLiteral("t"));
        // Sets the starting selection without a list, so that only the second call's invalidations
        // are compared.
        row.Select(c.from);
        std::vector<int> invalid;
        EXPECT_EQ(row.Select(c.to, &invalid), c.result);
        EXPECT_EQ(invalid, c.invalidated) << c.from << "->" << c.to;
    }
}

TEST(FolderTabRow, PaintingStopsAfterTheFirstTabBeyondTheRightEdge)
{
    // The tabs start at 2, 38, 74, 110 and 146. With the edge at 84, tab 2 is cut but still
    // painted, and tabs 3 and 4 are left out.
    Row r({"aaaa", "bbbb", "cccc", "dddd", "eeee"}); // 36 px each, from x 2
    const int right = 2 + 36 * 2 + 10;               // tab 2 ends beyond it
    // The selected tab is painted last so that its raised edges cover its neighbours. When it lies
    // beyond the edge, as tab 4 does next, it is not added to the order.
    r.row.Select(1);
    EXPECT_EQ(r.row.PaintOrder(right), (std::vector<int>{0, 2, 1}));
    r.row.Select(4);
    EXPECT_EQ(r.row.PaintOrder(right), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(r.row.PaintOrder(1000), (std::vector<int>{0, 1, 2, 3, 4}));
    FolderTabRow empty;
    EXPECT_TRUE(empty.PaintOrder(100).empty());
}

// A dialog that records the notifications of its folder tabs.
struct NotifiedDialog : FeWidget {
    std::vector<FolderTabNotify> seen;
    NotifiedDialog()
    {
        HandleMessage(WM_NOTIFY, [this](FeMessage& m) -> std::intptr_t {
            // The structure is copied because the message's pointer is good only during the call.
            // The copy still holds pointers to the control and its tab, so read them while the
            // control lives.
            seen.push_back(*reinterpret_cast<const FolderTabNotify*>(m.lparam));
            return 0;
        });
    }
};

// The font's lines are as high as the menu button less 4 (the cell), not its em: made at the cell
// height as a pixel size, the titles outgrew their 20-pixel tabs and ran into the focus frame.
TEST(CFolderTabCtrl, TitleLinesFitTheCellHeight)
{
    constexpr int kCell = FolderTabRow::kMenuButtonHeight - 4;
    {
        // The inner block ends the fixed measurer's scope, so the second control below is measured
        // with the one in force outside it.
        FixedTextMeasurer measurer{7, 13}; // lines 13 * |height| / 11 high
        ScopedTextMeasurer scope{measurer};
        CFolderTabCtrl tabs;
        tabs.Create(QRect(0, 0, 300, 30), nullptr, 5620, 0);
        EXPECT_EQ(tabs.NormalFont().height, -13); // 13 * 13 / 11 = 15 lines; 14 would give 16
    }
    CFolderTabCtrl tabs;
    tabs.Create(QRect(0, 0, 300, 30), nullptr, 5620, 0);
    const int line = GetTextMeasurer().TextHeight(tabs.NormalFont(), QStringLiteral("X"));
    // The real font's metrics vary, so the line height gets a range: never above the cell, and at
    // most 3 pixels below it.
    EXPECT_LE(line, kCell);
    EXPECT_GE(line, kCell - 3);
}

TEST(CFolderTabCtrl, TakesThePlaceholdersPlaceAndNotifiesOnlyForAnotherTab)
{
    NotifiedDialog dlg;
    dlg.resize(320, 120);
    auto* placeholder = new QLabel(&dlg);
    placeholder->setGeometry(10, 20, 280, 60);
    SetControlId(placeholder, 5620);
    // Declared after the dialog so that it is destroyed first: a Qt parent deletes the children it
    // still has, which must not happen to one on the stack.
    CFolderTabCtrl tabs;
    // An id without a control gives no place to take, so the call fails. With the right id the
    // tabs take over both the geometry and the id, and a lookup by 5620 no longer finds the label.
    EXPECT_FALSE(tabs.CreateOverControl(5621, &dlg));
    ASSERT_TRUE(tabs.CreateOverControl(5620, &dlg));
    EXPECT_EQ(GetDlgItem(&dlg, 5620), &tabs);
    EXPECT_EQ(tabs.geometry(), QRect(10, 20, 280, 60));
    EXPECT_EQ(tabs.Flags(), FTS_FRAME);
    ASSERT_TRUE(tabs.LoadTabsFromText(QStringLiteral("Limit\nMarket\nStop")));
    dlg.show();

    // Mouse positions are relative to the tab control, as the tab rectangles are, so no conversion
    // is needed.
    const auto click = [&](const QPoint& p) { QTest::mouseClick(&tabs, Qt::LeftButton, {}, p); };
    click(tabs.GetTab(0)->rect.center()); // the selected one
    click(tabs.GetTab(2)->rect.topLeft()); // a cut corner
    EXPECT_TRUE(dlg.seen.empty());
    EXPECT_EQ(tabs.SelectTab(1), 1); // selecting in code tells nobody
    EXPECT_TRUE(dlg.seen.empty());
    click(tabs.GetTab(2)->rect.center());
    ASSERT_EQ(dlg.seen.size(), 1u);
    EXPECT_EQ(dlg.seen[0].index, 2);
    EXPECT_EQ(dlg.seen[0].code, FTN_TABCHANGED);
    EXPECT_EQ(dlg.seen[0].idFrom, 5620);
    EXPECT_EQ(dlg.seen[0].from, &tabs);
    EXPECT_EQ(dlg.seen[0].tab->text, QStringLiteral("Stop"));
    EXPECT_EQ(tabs.GetSelectedTab(), 2);
}

TEST(CFolderTabCtrl, PaintsTheRowWithTheRaisedSelectedTabAndTheBaseLine)
{
    NotifiedDialog dlg;
    dlg.resize(300, 70);
    CFolderTabCtrl tabs;
    tabs.Create(QRect(5, 5, 290, 60), &dlg, 5620, FTS_FRAME);
    tabs.LoadTabsFromText(QStringLiteral("Limit\nMarket\nStop-loss"));
    const COLORREF bg = RGB(225, 235, 250);
    // Setting the background also colours the tabs already in the row, so the titles are loaded
    // first.
    tabs.SetBackground(bg);
    for (int i = 0; i < tabs.GetTabCount(); ++i)
        EXPECT_EQ(tabs.GetTab(i)->color, bg);
    tabs.SelectTab(1);
    dlg.show();
    const QImage shot = tabs.grab().toImage();
    EXPECT_TRUE(shot.save(QStringLiteral(DIALOGS_OUTPUT_DIR "/folder_tabs.png")));

    const FolderTabItem* sel = tabs.GetTab(1);
    const FolderTabItem* other = tabs.GetTab(0);
    // The last pixel row of the raised rectangle is where the base line runs. It is white beside
    // the selected tab and broken under it, so the tab joins the area below.
    const int baseY = sel->raisedRect.top() + sel->raisedRect.height() - 1;
    EXPECT_EQ(shot.pixelColor(1, baseY), QColor(Qt::white));                    // base line left of it
    EXPECT_EQ(shot.pixelColor(sel->raisedRect.center().x(), baseY), ToQColor(bg)); // the gap under it
    EXPECT_EQ(shot.pixelColor(sel->raisedRect.left() + 1, 0), ToQColor(bg)) << "raised above the row";
    EXPECT_EQ(shot.pixelColor(other->rect.left(), other->rect.center().y()), QColor(Qt::white)); // left side
    EXPECT_EQ(shot.pixelColor(0, 50), QColor(Qt::white)); // the frame's left edge
    EXPECT_EQ(shot.pixelColor(150, 40), ToQColor(bg));
}

} // namespace
