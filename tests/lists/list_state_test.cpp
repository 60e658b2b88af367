// The index rules of the virtual list, with plain numbers: inserts and deletes above, inside and
// below the view, multi-select with Shift and Ctrl, the wheel, the list without a current row, and
// the shared type-ahead buffer with its expiry.
#include "ListState.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// A list of `count` rows, `visible` rows high, scrolled to `first` with `current` current.
ListState Make(int count, int visible, int first, int current, bool multi = false,
               ListState::Policy policy = ListState::Policy::Standard)
{
    ListState s(multi, policy);
    s.SetGeometry(visible * 10, 10);
    s.Recompute(count);
    s.ScrollTo(first, count);
    if (current >= 0) s.Select(current, count);
    return s;
}

struct ChangeCase {
    const char* name;
    int row;
    ListState::RowChange kind;
    int newCount;
    int first, current; // expected
    bool notify;
};

TEST(ListState, InsertsAndDeletesKeepTheViewAndTheCurrentIndex)
{
    // 20 rows, 5 visible from row 10, row 12 current.
    const ChangeCase cases[] = {
        // Above the view: the same rows stay on the screen, the same row stays current.
        {"insert above", 3, ListState::Inserted, 21, 11, 13, false},
        {"delete above", 3, ListState::Deleted, 19, 9, 11, false},
        // Between the first visible row and the current row: the index is kept, no notice.
        {"insert in view", 11, ListState::Inserted, 21, 10, 12, false},
        {"delete in view", 11, ListState::Deleted, 19, 10, 12, false},
        // Below: nothing moves.
        {"insert below", 18, ListState::Inserted, 21, 10, 12, false},
        // Deleting the tail pulls the view and the current row back (the current row falls off).
        {"tail gone", 19, ListState::Deleted, 12, 7, 11, true},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ListState s = Make(20, 5, 10, 12);
        const ListState::Effects e = s.OnRowInsertedOrDeleted(c.row, c.kind, c.newCount);
        EXPECT_EQ(s.FirstRow(), c.first);
        EXPECT_EQ(s.CurrentRow(), c.current);
        EXPECT_EQ(e.notify, c.notify);
        EXPECT_TRUE(e.scroll);
    }
}

TEST(ListState, RepaintOnlyWhenTheChangedRowIsInView)
{
    ListState s = Make(20, 5, 10, 12);
    EXPECT_FALSE(s.OnRowInsertedOrDeleted(18, ListState::Inserted, 21).repaint);
    EXPECT_TRUE(s.OnRowInsertedOrDeleted(15, ListState::Inserted, 22).repaint); // first + visible
    EXPECT_FALSE(s.OnUpdate(9).repaint);
    EXPECT_TRUE(s.OnUpdate(10).repaint);
    EXPECT_FALSE(s.OnMove(0, 5, 22).repaint);
    EXPECT_TRUE(s.OnMove(0, 10, 22).repaint);
}

TEST(ListState, RecomputeClampsAndPullsTheCurrentRowIntoView)
{
    ListState s = Make(20, 5, 10, 12);
    // The model shrank to 3 rows: the view goes to the top, the current row to the last row.
    ListState::Effects e = s.Recompute(3);
    EXPECT_EQ(s.FirstRow(), 0);
    EXPECT_EQ(s.CurrentRow(), 2);
    EXPECT_TRUE(e.notify);
    // An empty model keeps row 0 current and the view at the top.
    e = s.Recompute(0);
    EXPECT_EQ(s.FirstRow(), 0);
    EXPECT_EQ(s.CurrentRow(), 0);
    EXPECT_TRUE(e.notify);
    EXPECT_FALSE(s.Recompute(0).notify);
    // Scrolled away from the current row, a recomputation brings it back into view.
    ListState t = Make(50, 5, 0, 1);
    t.ScrollTo(30, 50);
    EXPECT_TRUE(t.Recompute(50).notify);
    EXPECT_EQ(t.CurrentRow(), 30);
}

TEST(ListState, SelectClampsScrollsAndIgnoresTheCurrentRow)
{
    ListState s = Make(20, 5, 0, 0);
    EXPECT_FALSE(s.Select(0, 20).notify);
    ListState::Effects e = s.Select(7, 20); // below the view: it becomes the last visible row
    EXPECT_TRUE(e.notify);
    EXPECT_TRUE(e.scroll);
    EXPECT_EQ(s.FirstRow(), 3);
    s.Select(1, 20); // above the view: it becomes the first
    EXPECT_EQ(s.FirstRow(), 1);
    s.Select(99, 20);
    EXPECT_EQ(s.CurrentRow(), 19);
    EXPECT_EQ(s.FirstRow(), 15);
    s.Select(-4, 20);
    EXPECT_EQ(s.CurrentRow(), 0);
    // Nothing to select in an empty model: row 0 stays, no notice.
    ListState empty = Make(0, 5, 0, -1);
    EXPECT_FALSE(empty.Select(3, 0).notify);
    EXPECT_EQ(empty.CurrentRow(), 0);
}

TEST(ListState, ShiftRangeThenPlainClickThenCtrlAdd)
{
    ListState s = Make(20, 10, 0, -1, true);
    EXPECT_EQ(s.Selection(), (std::set<int>{0})); // a new multi-select list holds row 0
    s.Select(7, 20);
    s.Select(3, 20, /*shift*/ true);
    EXPECT_EQ(s.Selection(), (std::set<int>{3, 4, 5, 6, 7}));
    EXPECT_EQ(s.AnchorRow(), 7);
    s.Select(5, 20);
    EXPECT_EQ(s.Selection(), (std::set<int>{5}));
    s.Select(8, 20, false, /*ctrl*/ true);
    EXPECT_EQ(s.Selection(), (std::set<int>{5, 8}));
    EXPECT_TRUE(s.IsHighlighted(5));
    EXPECT_FALSE(s.IsHighlighted(6));
    // A shrinking model drops selected rows beyond its end.
    s.Recompute(6);
    EXPECT_EQ(s.Selection(), (std::set<int>{5}));
}

TEST(ListState, SelectionFollowsRowsInsertedAboveTheView)
{
    ListState s = Make(30, 5, 10, -1, true);
    s.Select(11, 30);
    s.Select(12, 30, false, true);
    s.OnRowInsertedOrDeleted(2, ListState::Inserted, 31);
    EXPECT_EQ(s.Selection(), (std::set<int>{12, 13}));
    EXPECT_EQ(s.CurrentRow(), 13);
}

TEST(ListState, WheelStepsOf120)
{
    ListState s = Make(20, 5, 10, 12);
    EXPECT_FALSE(s.Wheel(60, 20).scroll);
    EXPECT_EQ(s.FirstRow(), 10);
    EXPECT_TRUE(s.Wheel(60, 20).scroll); // two halves make one row up
    EXPECT_EQ(s.FirstRow(), 9);
    EXPECT_EQ(s.WheelRemainder(), 0);
    s.Wheel(-120, 20);
    EXPECT_EQ(s.FirstRow(), 10);
    s.Wheel(-250, 20); // two rows down, the rest kept
    EXPECT_EQ(s.FirstRow(), 12);
    EXPECT_EQ(s.WheelRemainder(), -10);
    // Past the top nothing moves, and the remainder still drops its whole steps.
    ListState top = Make(20, 5, 0, 0);
    EXPECT_FALSE(top.Wheel(240, 20).scroll);
    EXPECT_EQ(top.FirstRow(), 0);
    EXPECT_EQ(top.WheelRemainder(), 0);
}

TEST(ListState, ResizeClampsWithoutNotice)
{
    ListState s = Make(20, 5, 15, 17);
    s.Resize(100, 10); // 10 rows fit now
    EXPECT_EQ(s.VisibleRows(), 10);
    EXPECT_EQ(s.FirstRow(), 10);
    EXPECT_EQ(s.CurrentRow(), 17);
}

TEST(ListState, NoCurrentRowList)
{
    ListState s = Make(10, 5, 0, -1, false, ListState::Policy::NoCurrent);
    EXPECT_EQ(s.CurrentRow(), -1);
    EXPECT_FALSE(s.Recompute(10).notify);
    EXPECT_EQ(s.CurrentRow(), -1);
    s.Select(4, 10);
    // A row above the current one moves it along; deleting the current row leaves none, silently.
    ListState::Effects e = s.OnRowInsertedOrDeleted(1, ListState::Inserted, 11);
    EXPECT_EQ(s.CurrentRow(), 5);
    EXPECT_FALSE(e.notify);
    e = s.OnRowInsertedOrDeleted(5, ListState::Deleted, 10);
    EXPECT_EQ(s.CurrentRow(), -1);
    EXPECT_FALSE(e.notify);
    // The next Down (current + 1) selects row 0.
    EXPECT_TRUE(s.Select(s.CurrentRow() + 1, 10).notify);
    EXPECT_EQ(s.CurrentRow(), 0);
    // The current row is never pulled into view by a recomputation.
    s.ScrollTo(5, 10);
    EXPECT_FALSE(s.Recompute(10).notify);
    EXPECT_EQ(s.CurrentRow(), 0);
    EXPECT_EQ(s.FirstRow(), 5);
}

TEST(TypeAhead, PrefixWithinTheExpiryAndAfterIt)
{
    TypeAheadBuffer b;
    auto s = b.Add("a", 1000, 4);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->text, "A");
    EXPECT_EQ(s->start, 5); // one letter: from the next row
    s = b.Add("b", 2400, 4);
    EXPECT_EQ(s->text, "AB");
    EXPECT_EQ(s->start, 4); // two letters: from the current row
    s = b.Add("b", 2400 + TypeAheadBuffer::kExpireMs, 4);
    EXPECT_EQ(s->text, "B");
    EXPECT_EQ(s->start, 5);
    // A key that gives no single character adds nothing.
    b.Clear();
    EXPECT_FALSE(b.Add("", 9000, 0));
    s = b.Add("7", 9001, 0);
    EXPECT_EQ(s->text, "7");
    b.Expire(9001 + 1499);
    EXPECT_EQ(b.Text(), "7");
    b.Expire(9001 + 1500);
    EXPECT_EQ(b.Text(), "");
}

} // namespace
