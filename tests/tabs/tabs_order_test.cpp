// The Tabs Order dialog: its buttons' rules, the moves they make, and what the drags within and
// between its lists do in the tab-order format (a drag with the mouse itself is the tour's).
#include "TabEntry.h"
#include "TabsOrderDlg.h"
#include "TabsTestSupport.h"

#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Makes one title of each character, so an expected row order can be written as a word. An empty
// string gives no rows.
QStringList Rows(const char* letters)
{
    QStringList rows;
    for (const char* p = letters; *p; ++p)
        rows.push_back(QString(QLatin1Char(*p)));
    return rows;
}

TabsOrderModel ModelOf(const char* visible, const char* hidden)
{
    TabsOrderModel m;
    for (const QString& t : Rows(visible))
        m.visible.Append(t);
    for (const QString& t : Rows(hidden))
        m.hidden.Append(t);
    return m;
}

TEST(TabsOrderModel, ButtonRules)
{
    // The visible list has rows 0 to 4. Show needs a hidden selection and Hide a visible one. Up
    // and Down need a block without gaps and a free row on that side: {2, 4} lacks row 3, so
    // neither is allowed, and the whole list touches both ends.
    const struct {
        const char* name;
        std::vector<int> visibleSel;
        std::vector<int> hiddenSel;
        bool show, hide, up, down;
    } cases[] = {
        {"nothing selected", {}, {}, false, false, false, false},
        {"hidden row selected", {}, {0}, true, false, false, false},
        {"top row", {0}, {}, false, true, false, true},
        {"bottom row", {4}, {}, false, true, true, false},
        {"middle block", {1, 2, 3}, {}, false, true, true, true},
        {"a gap", {2, 4}, {}, false, true, false, false},
        {"whole list", {0, 1, 2, 3, 4}, {}, false, true, false, false},
    };
    for (const auto& c : cases) {
        // A new model for each case, so no selection carries over from the one before.
        TabsOrderModel m = ModelOf("abcde", "xy");
        m.visible.SetSelection(c.visibleSel);
        m.hidden.SetSelection(c.hiddenSel);
        EXPECT_EQ(m.CanShow(), c.show) << c.name;
        EXPECT_EQ(m.CanHide(), c.hide) << c.name;
        EXPECT_EQ(m.CanMoveUp(), c.up) << c.name;
        EXPECT_EQ(m.CanMoveDown(), c.down) << c.name;
    }
}

TEST(TabsOrderModel, ShowInsertsBelowTheVisibleSelectionOrAppends)
{
    TabsOrderModel m = ModelOf("abc", "xyz");
    m.visible.SetSelection({0});
    m.hidden.SetSelection({0, 2});
    m.Show();
    // Row 0 is selected, so x and z go in at rows 1 and 2 in their hidden order. The selection
    // passes from a to the inserted rows, which lets the user move them on at once.
    EXPECT_EQ(m.visible.Titles(), Rows("axzbc"));
    EXPECT_EQ(m.visible.Selection(), (std::vector<int>{1, 2}));
    EXPECT_EQ(m.hidden.Titles(), Rows("y"));

    TabsOrderModel n = ModelOf("abc", "xyz");
    n.hidden.SetSelection({1, 2});
    n.Show(); // nothing selected in the visible list: appended at its end, selected
    EXPECT_EQ(n.visible.Titles(), Rows("abcyz"));
    EXPECT_EQ(n.visible.Selection(), (std::vector<int>{3, 4}));
}

TEST(TabsOrderModel, HideMovesTheSelectionToTheHiddenList)
{
    TabsOrderModel m = ModelOf("abcd", "x");
    // x is selected beforehand to show that Hide replaces the old hidden selection rather than
    // adding to it.
    m.hidden.SetSelection({0});
    m.visible.SetSelection({1, 3});
    m.Hide();
    EXPECT_EQ(m.visible.Titles(), Rows("ac"));
    EXPECT_FALSE(m.visible.HasSelection());
    // Moved from the last to the first, each added at the end and selected.
    EXPECT_EQ(m.hidden.Titles(), Rows("xdb"));
    EXPECT_EQ(m.hidden.Selection(), (std::vector<int>{1, 2}));
}

TEST(TabsOrderModel, MovesShiftTheBlockOneRow)
{
    TabsOrderModel m = ModelOf("abcde", "");
    m.visible.SetSelection({1, 2});
    m.MoveUp();
    // The row above the block, a, goes below it, and the selection follows the titles to rows 0
    // and 1.
    EXPECT_EQ(m.visible.Titles(), Rows("bcade"));
    EXPECT_EQ(m.visible.Selection(), (std::vector<int>{0, 1}));
    m.MoveUp(); // at the top: nothing
    EXPECT_EQ(m.visible.Titles(), Rows("bcade"));
    // Three steps down take the block bc from the top to the bottom: abcde, adbce, adebc.
    m.MoveDown();
    m.MoveDown();
    m.MoveDown();
    EXPECT_EQ(m.visible.Titles(), Rows("adebc"));
    EXPECT_EQ(m.visible.Selection(), (std::vector<int>{3, 4}));
    m.MoveDown(); // at the bottom: nothing
    EXPECT_EQ(m.visible.Titles(), Rows("adebc"));
}

TEST(TabsOrderModel, InsertMarkOverTheDraggedBlockChangesNothing)
{
    TabsOrderModel m = ModelOf("abcdef", "");
    m.visible.SetSelection({2, 3});
    // Records the selected rows as the dragged block, which the insertion mark is then checked
    // against.
    m.visible.MarkSelected();
    // Inserting rows 2 and 3 before row 2, 3 or 4 would leave the order as it is. Row 4 belongs
    // here because it is the place just below the block.
    for (int row : {2, 3, 4})
        EXPECT_FALSE(m.visible.ShowInsertMark(row)) << row;
    EXPECT_EQ(m.visible.InsertMark(), -1);
    // The result tells whether the mark changed, not whether one is shown: the second call for row
    // 5 gives false with the mark still there.
    EXPECT_TRUE(m.visible.ShowInsertMark(5));
    EXPECT_FALSE(m.visible.ShowInsertMark(5)); // already there
    EXPECT_TRUE(m.visible.ShowInsertMark(1));
    // The hidden list never shows a mark.
    EXPECT_FALSE(m.hidden.ShowInsertMark(0));
}

// ---- The dialog ----

class DialogTest : public ::testing::Test {
protected:
    // Fills the inputs before the dialog runs, as the lists are built from them. The function
    // passed to RunModal stands in for the modal loop and returns at once, so the test goes on
    // with a filled, shown dialog.
    void Open(const QStringList& visible, const QStringList& hidden)
    {
        for (int i = 0; i < visible.size(); ++i)
            dlg.VisibleInput()[i] = visible[i];
        dlg.HiddenTitles() = hidden;
        dlg.RunModal([](CTabsOrderDlg& d) {
            d.show(); // the mouse reaches only shown lists
            return 0;
        });
    }
    // Reads the titles from the widget's rows, so these checks cover what the user sees and not
    // just the model.
    static QStringList ListTitles(QListWidget* list)
    {
        QStringList titles;
        for (int i = 0; i < list->count(); ++i)
            titles.push_back(list->item(i)->text());
        return titles;
    }
    // The steps of a drag of the selected rows of one list onto a row of another (or the same) list:
    // the source's drag data, the drag over the target (its insertion mark is kept), the drop, and
    // the end of the drag in the source. The mouse and the window system's drag loop that run these
    // steps are the tour's (tour_keys_test: a title dragged with the mouse).
    void Drag(CTabOrderListBox* from, CTabOrderListBox* to, int dropRow)
    {
        std::unique_ptr<QMimeData> data = dlg.BeginDrag(from);
        // A failed assert here leaves only this helper; the calling test goes on to its own
        // checks.
        ASSERT_NE(data, nullptr);
        // For an existing row the point lies just inside its top left corner. From the row count
        // on it lies near the bottom of the viewport, meant to be below the last row.
        const QPoint at = dropRow < to->count() ? to->visualItemRect(to->item(dropRow)).topLeft() + QPoint(3, 1)
                                                : QPoint(3, to->viewport()->height() - 2);
        bool moved = false;
        // A refused drag leaves marks without an entry and moved false, so the size of marks tells
        // a test whether the target accepted the drag.
        if (to->DragOver(at, data.get())) {
            // Taken before the drop, while the mark is still up. It is the visible list's mark
            // even when the target is the hidden list, and -1 stands for none.
            marks.push_back(dlg.Model().visible.InsertMark());
            moved = to->DropAt(at, data.get());
        }
        // Called after a refused drop too, so the source's drag is ended on every path past the
        // assert.
        dlg.EndDrag(from, moved);
    }

    // Declared before the dialog, so it is set up first and destroyed after it.
    TabsProfile profile;
    CTabsOrderDlg dlg;
    std::vector<int> marks; // the visible list's insertion mark during each drag
};

TEST_F(DialogTest, OpensWithFirstRowsSelectedAndButtonsSet)
{
    Open({"a", "b", "c"}, {});
    EXPECT_EQ(ListTitles(dlg.VisibleList()), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(dlg.VisibleList()->item(0)->isSelected());
    EXPECT_EQ(dlg.HiddenList()->count(), 0);
    EXPECT_FALSE(dlg.Button(IDC_TABS_SHOW)->isEnabled()); // every tab visible
    EXPECT_TRUE(dlg.Button(IDC_TABS_HIDE)->isEnabled());
    // Row 0 is selected on opening: there is no row above it, but two below.
    EXPECT_FALSE(dlg.Button(IDC_TABS_UP)->isEnabled());
    EXPECT_TRUE(dlg.Button(IDC_TABS_DOWN)->isEnabled());
    // A drag reaches a list where the window system delivers it: on its viewport.
    for (CTabOrderListBox* list : {dlg.VisibleList(), dlg.HiddenList()})
        EXPECT_TRUE(list->viewport()->acceptDrops());
}

TEST_F(DialogTest, ButtonsFollowTheUsersSelection)
{
    Open({"a", "b", "c", "d", "e"}, {"x"});
    // Opening selects row 0. Without this the selection would be rows 0, 1 and 3.
    dlg.VisibleList()->clearSelection();
    dlg.VisibleList()->item(1)->setSelected(true);
    dlg.VisibleList()->item(3)->setSelected(true);
    // Rows 1 and 3 have a gap between them, so the block rule refuses both moves while Hide stays
    // allowed.
    EXPECT_FALSE(dlg.Button(IDC_TABS_UP)->isEnabled());
    EXPECT_FALSE(dlg.Button(IDC_TABS_DOWN)->isEnabled());
    EXPECT_TRUE(dlg.Button(IDC_TABS_HIDE)->isEnabled());
    QTest::mouseClick(dlg.Button(IDC_TABS_HIDE), Qt::LeftButton);
    EXPECT_EQ(ListTitles(dlg.VisibleList()), (QStringList{"a", "c", "e"}));
    // d is moved before b because Hide goes from the last selected row to the first.
    EXPECT_EQ(ListTitles(dlg.HiddenList()), (QStringList{"x", "d", "b"}));
}

TEST_F(DialogTest, OkReportsBothListsCancelNothing)
{
    Open({"a", "b"}, {"x"});
    dlg.Model().visible.SetSelection({0});
    dlg.OnCommand(IDC_TABS_HIDE);
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.GetVisibleTitles(), QStringList{"b"});
    // After Hide the hidden list holds x and a. The input, again x, stands before them, so x comes
    // twice.
    EXPECT_EQ(dlg.GetHiddenTitles(), (QStringList{"x", "x", "a"})); // input first, then the list
}

TEST_F(DialogTest, OkOfAnUnfilledDialogChangesNothing)
{
    // Open was not called, so the lists were never filled. Ending as rejected keeps their
    // emptiness from passing for the user's choice.
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_TRUE(dlg.GetVisibleTitles().isEmpty());
}

TEST_F(DialogTest, DragWithinTheVisibleListMovesTheBlock)
{
    Open({"a", "b", "c", "d", "e"}, {});
    dlg.VisibleList()->clearSelection();
    dlg.VisibleList()->item(0)->setSelected(true);
    dlg.VisibleList()->item(1)->setSelected(true);
    // The drop row is counted before the block is taken out. Row 4 is e, so a and b land just
    // above it, and with two rows gone from above they end at rows 2 and 3.
    Drag(dlg.VisibleList(), dlg.VisibleList(), 4);
    EXPECT_EQ(marks, std::vector<int>{4});
    EXPECT_EQ(ListTitles(dlg.VisibleList()), (QStringList{"c", "d", "a", "b", "e"}));
    EXPECT_EQ(dlg.Model().visible.Selection(), (std::vector<int>{2, 3}));
    // The source flag must not outlast the drag, or the list would still count as the origin of a
    // later one.
    EXPECT_FALSE(dlg.Model().visible.DragSource());
}

TEST_F(DialogTest, DragOfABlockOntoItselfShowsNoMarkAndMovesNothing)
{
    Open({"a", "b", "c", "d"}, {});
    dlg.VisibleList()->clearSelection();
    dlg.VisibleList()->item(1)->setSelected(true);
    dlg.VisibleList()->item(2)->setSelected(true);
    Drag(dlg.VisibleList(), dlg.VisibleList(), 3); // just below the block
    // One entry means the drag was accepted, and its value -1 that no mark was shown. Accepting a
    // drag and showing a mark are separate results.
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0], -1);
    EXPECT_EQ(ListTitles(dlg.VisibleList()), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(dlg.Model().visible.Selection(), (std::vector<int>{1, 2}));
}

TEST_F(DialogTest, DragOntoTheHiddenListAppendsAndRemovesFromTheVisible)
{
    Open({"a", "b", "c"}, {"x"});
    dlg.VisibleList()->clearSelection();
    dlg.VisibleList()->item(1)->setSelected(true);
    // The drop is aimed at row 0, on x, yet b is added after it: the hidden list takes no account
    // of the drop position.
    Drag(dlg.VisibleList(), dlg.HiddenList(), 0);
    EXPECT_EQ(ListTitles(dlg.VisibleList()), (QStringList{"a", "c"}));
    EXPECT_EQ(ListTitles(dlg.HiddenList()), (QStringList{"x", "b"}));
    EXPECT_TRUE(dlg.HiddenList()->item(1)->isSelected());
    // The dropped title arrives selected, which is what enables Show.
    EXPECT_TRUE(dlg.Button(IDC_TABS_SHOW)->isEnabled());
}

TEST_F(DialogTest, DragFromHiddenInsertsAtTheDropRow)
{
    Open({"a", "b", "c"}, {"x", "y"});
    dlg.HiddenList()->clearSelection();
    dlg.HiddenList()->item(0)->setSelected(true);
    dlg.HiddenList()->item(1)->setSelected(true);
    // Row 1 is b, so x and y go in above it as a block, keeping their order, and leave the hidden
    // list empty.
    Drag(dlg.HiddenList(), dlg.VisibleList(), 1);
    EXPECT_EQ(ListTitles(dlg.VisibleList()), (QStringList{"a", "x", "y", "b", "c"}));
    EXPECT_EQ(dlg.HiddenList()->count(), 0);
}

TEST_F(DialogTest, DropOfOtherDataIsRefused)
{
    Open({"a", "b"}, {});
    QMimeData text;
    // The text equals a title in the list on purpose: the data's format decides, not its content.
    text.setText(QStringLiteral("a"));
    EXPECT_FALSE(dlg.VisibleList()->DragOver(QPoint(3, 3), &text));
    // DropAt refuses by itself and does not rely on an earlier DragOver.
    EXPECT_FALSE(dlg.VisibleList()->DropAt(QPoint(3, 3), &text));
    EXPECT_EQ(ListTitles(dlg.VisibleList()), (QStringList{"a", "b"}));
}

TEST_F(DialogTest, RowsUnderPoints)
{
    Open({"a", "b", "c"}, {});
    CTabOrderListBox* list = dlg.VisibleList();
    // Makes the list high enough to leave free space below three rows, which the second point
    // needs.
    list->resize(200, 300);
    const QRect second = list->visualItemRect(list->item(1));
    EXPECT_EQ(list->RowFromPoint(second.center()), 1);
    // The row count, here 3, stands for the place after the last row.
    EXPECT_EQ(list->RowFromPoint(QPoint(5, list->viewport()->height() - 3)), 3); // below the last row
    EXPECT_EQ(list->RowFromPoint(QPoint(-20, -20)), 0);                        // outside the list
    EXPECT_FALSE(list->AutoScrollRunning()); // the top visible row is row 0
}

TEST_F(DialogTest, HoveringOverTheTopRowScrollsUpRowByRow)
{
    QStringList many;
    // Thirty rows are meant to overflow the list so that it can scroll; the assert on top below
    // confirms it.
    for (int i = 0; i < 30; ++i)
        many.push_back(QStringLiteral("  Tab %1  ").arg(i));
    Open(many, {});
    CTabOrderListBox* list = dlg.VisibleList();
    list->scrollToBottom();
    // Lets pending layout and scrolling take effect before the top row is read.
    QCoreApplication::processEvents();
    const int top = list->indexAt(QPoint(1, 1)).row();
    ASSERT_GT(top, 1);
    // The lookup has a side effect: a point on the top row, with more rows above it, starts the
    // automatic scrolling.
    EXPECT_EQ(list->RowFromPoint(QPoint(3, 2)), top);
    EXPECT_TRUE(list->AutoScrollRunning());
    // Ticks are called directly, so the test does not wait for time to pass. The mark moves with
    // the scrolling to the new top row.
    list->OnAutoScroll(); // one tick
    EXPECT_EQ(list->indexAt(QPoint(1, 1)).row(), top - 1);
    EXPECT_EQ(dlg.Model().visible.InsertMark(), top - 1);
    // After the first tick, top - 1 more reach row 0. The two extra ones show that further ticks
    // do no harm at the end.
    for (int i = 0; i < top + 1; ++i)
        list->OnAutoScroll();
    EXPECT_EQ(list->indexAt(QPoint(1, 1)).row(), 0);
    EXPECT_FALSE(list->AutoScrollRunning()); // stops at the first row
}

TEST_F(DialogTest, PictureWithAnInsertionMark)
{
    Open({"  Quote Retrieval  ", "  News  ", "  Trades  ", "  Reports  "}, {"  Events  ", "  Registry  "});
    dlg.resize(420, 260);
    // The new size must reach the lists before the row positions are measured.
    QCoreApplication::processEvents();
    CTabOrderListBox* list = dlg.VisibleList();
    list->clearSelection();
    list->item(0)->setSelected(true);
    QMimeData data;
    // The data is encoded by hand, without BeginDrag: the target needs only the format, not a drag
    // begun in this dialog.
    data.setData(QString::fromLatin1(TabOrderFormat::kMimeType), TabOrderFormat::Encode({"  Events  "}));
    const QPoint at = list->visualItemRect(list->item(2)).topLeft() + QPoint(3, 1);
    ASSERT_TRUE(list->DragOver(at, &data));
    EXPECT_EQ(dlg.Model().visible.InsertMark(), 2);
    const QImage image = dlg.grab().toImage();
    // The folder must exist already, since saving an image does not create it.
    EXPECT_TRUE(image.save(QStringLiteral(TEST_OUTPUT_DIR "/tabs_order.png")));
    // The mark is drawn in red across the list at the top of row 2.
    const QPoint line = list->viewport()->mapTo(&dlg, QPoint(list->viewport()->width() / 2,
                                                              list->visualItemRect(list->item(2)).top()));
    // Looks at 13 pixels along the line, from 6 left to 6 right of the middle. One pure red pixel
    // is enough, so the mark need not be solid there.
    bool red = false;
    for (int dx = -6; dx <= 6 && !red; ++dx)
        red = image.pixelColor(line + QPoint(dx, 0)) == QColor(255, 0, 0);
    EXPECT_TRUE(red);
    // Leaving the list without a drop must take the mark away, or it would stay drawn with no drag
    // going on.
    list->DragLeave();
    EXPECT_EQ(dlg.Model().visible.InsertMark(), -1);
}

} // namespace
