// The header window over a list: layout kept in the profile, sorting clicks, moving, hiding and
// resizing columns with the mouse, the pinned first column, the column menu, sideways scrolling
// while a caption is held beyond the edge, and the column chooser's rules.
#include "ListTestSupport.h"

#include "ColumnChooser.h"
#include "Controls.h"
#include "CurWnd.h"
#include "HeaderWnd.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "ResourceIds.h"

#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace liststest;

namespace {

// The four arrays run in parallel, one entry for each definition, and InitFromArrays is told the
// count 4: a new column needs an entry in each. ChooserTest uses them too.
const char16_t* const kSamples[] = {u"XXXXXXXXXX", u"XXXXXX", u"XXXXXXXX", u"XXXX"};
const int kFactors[] = {1, 1, 1, 1};
const std::uint32_t kKinds[] = {kColumnLeft, kColumnRight, kColumnCentre, kColumnLeft};
const char16_t* const kNames[] = {u"Name", u"Key", u"Third", u"Fourth"};

// Unlike ListFixture, this makes no call to ShowAllDefinitions. With no stored layout the header
// still comes up showing all four columns.
ColumnSet* FourColumns()
{
    auto* set = new ColumnSet;
    set->InitFromArrays(4, kSamples, kFactors, kKinds, kNames);
    return set;
}

// A header with a settings key that records what it reports.
class TestHeader final : public HeaderedListWnd {
public:
    TestHeader(std::uint32_t flags, QWidget* parent) : HeaderedListWnd(flags, FourColumns(), parent) {}
    // The layout is stored in the section named by this key plus "Hdr". The HeaderTest constructor
    // clears "TestListHdr", so the two names must change together.
    QString GetSettingsKey() override { return QStringLiteral("TestList"); }
    // Sorting is reported by definition, which stays with a column when it moves. The two reports
    // below, like GetSortColumn, use the position on display.
    void OnSortChanged(int definition, int descending) override { sorts.emplace_back(definition, descending); }
    void OnColumnResized(int position) override { resized.push_back(position); }
    void OnColumnsChanged(int position) override { changed.push_back(position); }
    std::vector<std::pair<int, int>> sorts;
    std::vector<int> resized;
    std::vector<int> changed;
};

class HeaderTest : public ListFixture {
protected:
    // Builds a fresh host and header. The list's model is set before the window is shown, and Pump
    // then delivers the show and resize events, so geometry can be read on return.
    TestHeader* Make(std::uint32_t flags, int width = 400)
    {
        host = std::make_unique<Recorder>();
        host->resize(width + 20, 300);
        // The host owns the header as its Qt parent, so host.reset() destroys it and leaves this
        // pointer dangling until the next Make.
        header = new TestHeader(flags, host.get());
        header->GetList()->SetModel(&cache);
        header->setGeometry(0, 0, width, 250);
        host->show();
        Pump();
        return header;
    }
    // Visible names in display order.
    QStringList Names() const
    {
        QStringList out;
        for (int i = 0; i < header->GetColumns()->GetCount(); ++i) out << header->GetColumns()->GetName(i);
        return out;
    }
    // The middle of a caption at a display position, moved sideways by dx. A negative dx lands in
    // the left half, which the tests use to drop a column before this one.
    QPoint Caption(int position, int dx = 0) const
    {
        const QRect r = header->GetColumns()->GetColumnRect(position);
        return QPoint(r.left() + r.width() / 2 + dx, header->GetHeaderHeight() / 2);
    }
    void Mouse(QEvent::Type type, QPoint pos)
    {
        // Qt reports a move with no button of its own but with the held ones in the button set,
        // and a release with the released button no longer in that set. The header must see the
        // same.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(pos), header->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(header, &e);
    }
    // Sends two moves between press and release, at the midpoint and at the end: a drag from x 100
    // to x 40 gives 100, 70, 40 and the release at 40.
    void Drag(QPoint from, QPoint to)
    {
        Mouse(QEvent::MouseButtonPress, from);
        Mouse(QEvent::MouseMove, (from + to) / 2);
        Mouse(QEvent::MouseMove, to);
        Mouse(QEvent::MouseButtonRelease, to);
    }

    // Every case starts without a stored layout (the run's profile is shared).
    HeaderTest() { ProfileWriteGuard::Instance().DeleteSection(u"TestListHdr"); }
    // As a member of the derived class it is destroyed before ListFixture's cache, which the list
    // uses as its model.
    std::unique_ptr<Recorder> host;
    TestHeader* header = nullptr;
};

TEST_F(HeaderTest, LayoutIsReadAtCreationAndWrittenAtDestruction)
{
    Make(0);
    EXPECT_EQ(Names(), (QStringList{"Name", "Key", "Third", "Fourth"}));
    EXPECT_EQ(ControlId(header->GetList()), 1002);
    EXPECT_EQ(header->GetList()->geometry().top(), header->GetHeaderHeight());
    ExecuteCommand(*header, ID_COLUMN_FIRST + 1); // hide "Key"
    // With "Key" hidden, "Fourth" is at position 2. It is dropped left of the middle of "Name" and
    // so goes before it.
    Drag(Caption(2), Caption(0, -10));           // "Fourth" to the front
    EXPECT_EQ(Names(), (QStringList{"Fourth", "Name", "Third"}));
    // Destroying the header writes the layout, so this must come before the second Make, which
    // reads it.
    host.reset();
    Make(0);
    EXPECT_EQ(Names(), (QStringList{"Fourth", "Name", "Third"}));
}

// A working window with a settings key that shows a plain headered list (whose list has no key).
class KeyedWindow final : public CFECurWnd {
public:
    // The header is a child of the window, so the reset of the window in the test destroys it as
    // well and has its layout written.
    KeyedWindow() : CFECurWnd(0), header(new HeaderedListWnd(0, FourColumns(), this)) {}
    QString GetSettingsKey() override { return QStringLiteral("TestKeyedWnd"); }
    HeaderedListWnd* header;
};

TEST_F(HeaderTest, AListWithoutAKeyKeepsItsLayoutUnderItsWindowsKey)
{
    // The HeaderTest constructor clears only "TestListHdr", so this test removes its own section,
    // before and after.
    ProfileWriteGuard::Instance().DeleteSection(u"TestKeyedWndHdr");
    auto window = std::make_unique<KeyedWindow>();
    window->resize(400, 250);
    window->show();
    Pump();
    EXPECT_EQ(window->header->GetSettingsKey(), QStringLiteral("TestKeyedWnd"));
    ExecuteCommand(*window->header, ID_COLUMN_FIRST + 1); // hide "Key"
    window->header->GetColumns()->SetWidth(0, 123);
    window.reset(); // as at exit

    // The names are stored in display order with a comma after each one, the last included. A
    // hidden column is simply absent.
    EXPECT_EQ(QString::fromStdU16String(AppProfile().GetString(u"TestKeyedWndHdr", u"Visible", u"")),
              QStringLiteral("Name,Third,Fourth,"));
    window = std::make_unique<KeyedWindow>(); // as at the next start
    window->show();
    Pump();
    const ColumnSet* columns = window->header->GetColumns();
    ASSERT_EQ(columns->GetCount(), 3);
    EXPECT_EQ(columns->GetName(1), QStringLiteral("Third"));
    EXPECT_EQ(columns->GetWidth(0), 123);
    window.reset();
    ProfileWriteGuard::Instance().DeleteSection(u"TestKeyedWndHdr");
}

TEST_F(HeaderTest, PassesTheListsNoticeOnAndPaintsItsCaptions)
{
    LoadNames({"alpha", "beta", "gamma", "delta"});
    Make(HDR_SORT);
    ASSERT_TRUE(PumpUntil([&] { return !host->Params(UM_ITEMACTIVATED).empty(); }));
    // The notice comes to the host by way of the header, yet its lparam still carries the id of
    // the list that sent it.
    EXPECT_EQ(static_cast<WindowId>(host->messages[0].lparam), header->GetList()->Id());
    QTest::mouseClick(header, Qt::LeftButton, {}, Caption(0));
    header->GetList()->SelectRow(2, false);
    const QImage image = host->grab().toImage();
    // The picture is kept for viewing by eye. The save itself is checked, so the output directory
    // must exist and be writable.
    EXPECT_TRUE(image.save(QStringLiteral(TEST_OUTPUT_DIR "/header-list.png")));
    // The captions sit on the button face, framed.
    EXPECT_EQ(ToColorRef(image.pixelColor(Caption(1).x(), 3)), GetSysColor(COLOR_BTNFACE));
}

TEST_F(HeaderTest, ClicksSortAndASmallDragIsAClick)
{
    Make(HDR_SORT);
    // Three clicks on one caption sort ascending, descending and ascending again. Going to another
    // column starts with ascending, hence the final {2, 0}.
    QTest::mouseClick(header, Qt::LeftButton, {}, Caption(1));
    QTest::mouseClick(header, Qt::LeftButton, {}, Caption(1));
    QTest::mouseClick(header, Qt::LeftButton, {}, Caption(1));
    Drag(Caption(2), Caption(2, 3)); // within 3 pixels
    EXPECT_EQ(header->sorts, (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {1, 0}, {2, 0}}));
    EXPECT_EQ(header->GetSortColumn(), 2);
    EXPECT_EQ(Names(), (QStringList{"Name", "Key", "Third", "Fourth"}));
}

TEST_F(HeaderTest, DroppingTheSortColumnOutsideHidesItAndSortsByTheFirst)
{
    Make(HDR_SORT);
    QTest::mouseClick(header, Qt::LeftButton, {}, Caption(1, 5)); // sort by "Key" ...
    QTest::mouseClick(header, Qt::LeftButton, {}, Caption(1, 5)); // ... descending
    // Outside the header window (the list below belongs to it) by more than a header height.
    Drag(Caption(1), QPoint(Caption(1).x(), header->height() + header->GetHeaderHeight() + 5));
    EXPECT_EQ(Names(), (QStringList{"Name", "Third", "Fourth"}));
    // The sort falls to definition 0 and keeps its direction: "Key" was descending, so "Name" is
    // sorted with 1 as well.
    EXPECT_EQ(header->sorts.back(), (std::pair<int, int>{0, 1}));
    EXPECT_EQ(header->GetSortColumn(), 0);
    EXPECT_FALSE(header->IsDragging());
}

TEST_F(HeaderTest, MovingAColumnKeepsTheSortArrowOnIt)
{
    Make(HDR_SORT);
    QTest::mouseClick(header, Qt::LeftButton, {}, Caption(3));
    const QRect last = header->GetColumns()->GetColumnRect(3);
    // The drop point is two pixels inside the right edge of the last column, in its right half, so
    // "Name" lands after "Fourth".
    Drag(Caption(0), QPoint(last.left() + last.width() - 2, 5)); // "Name" to the end
    EXPECT_EQ(Names(), (QStringList{"Key", "Third", "Fourth", "Name"}));
    // GetSortColumn gives a position: "Fourth" is definition 3 but stands at position 2 once
    // "Name" has left the front.
    EXPECT_EQ(header->GetSortColumn(), 2); // still "Fourth"
    EXPECT_EQ(header->changed.back(), 0);
}

TEST_F(HeaderTest, PinnedFirstColumnCannotBeDraggedHiddenOrSorted)
{
    Make(HDR_SORT | HDR_PINFIRST);
    EXPECT_EQ(header->GetColumns()->GetLeftMargin(), 30);
    QTest::mouseClick(header, Qt::LeftButton, {}, Caption(0));
    EXPECT_TRUE(header->sorts.empty());
    Drag(Caption(0), QPoint(Caption(0).x(), header->height() + header->GetHeaderHeight() + 5));
    EXPECT_EQ(Names(), (QStringList{"Name", "Key", "Third", "Fourth"}));
    Drag(Caption(2), Caption(0, -5)); // a drop before the pinned column is no move
    EXPECT_EQ(Names(), (QStringList{"Name", "Key", "Third", "Fourth"}));
    // The pin also holds against the command itself, not just against the mouse and the disabled
    // menu item.
    ExecuteCommand(*header, ID_COLUMN_FIRST + 0);
    EXPECT_EQ(Names().size(), 4);
    const std::unique_ptr<QMenu> menu = header->BuildColumnMenu();
    const QList<QAction*> items = menu->actions();
    // The items are indexed up to 5 below, so a wrong count has to end the test here.
    ASSERT_EQ(items.size(), 6); // four columns, a separator, "More..."
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_TRUE(items[1]->isEnabled());
    EXPECT_EQ(items[5]->text(), "More...");
    EXPECT_EQ(items[5]->data().toUInt(), ID_COLUMN_MORE);
}

TEST_F(HeaderTest, MenuCommandAppendsAHiddenColumnBeyondTheVisibleCount)
{
    Make(0);
    // The command toggles a column by its definition. Definitions do not shift as columns
    // disappear, so the numbers stay valid through all three calls.
    ExecuteCommand(*header, ID_COLUMN_FIRST + 3);
    ExecuteCommand(*header, ID_COLUMN_FIRST + 2);
    ExecuteCommand(*header, ID_COLUMN_FIRST + 1);
    EXPECT_EQ(Names(), (QStringList{"Name"}));
    // "Fourth" comes back first and gives "Name, Fourth". "Key" is then inserted at position 1,
    // between them.
    ExecuteCommand(*header, ID_COLUMN_FIRST + 3); // d = 3 > 1 visible: at the end
    ExecuteCommand(*header, ID_COLUMN_FIRST + 1); // d = 1: at position 1
    EXPECT_EQ(Names(), (QStringList{"Name", "Key", "Fourth"}));
    ExecuteCommand(*header, ID_COLUMN_FIRST + 40); // no such definition
    EXPECT_EQ(Names().size(), 3);
}

TEST_F(HeaderTest, DraggingABorderResizes)
{
    Make(0);
    const QRect r = header->GetColumns()->GetColumnRect(0);
    // One past the column's last pixel; a press here still takes hold of the border of column 0.
    const int right = r.left() + r.width();
    Drag(QPoint(right, 5), QPoint(right + 25, 5));
    EXPECT_EQ(header->GetColumns()->GetWidth(0), r.width() + 25);
    // Followed exactly, the pointer would leave a width of 2, so a result above 2 shows that the
    // minimum was applied.
    Drag(QPoint(right + 25, 5), QPoint(r.left() + 2, 5)); // never below the minimum
    EXPECT_GT(header->GetColumns()->GetWidth(0), 2);
    // Each drag sends two moves but gives one report, so two drags leave two entries.
    EXPECT_EQ(header->resized, (std::vector<int>{0, 0}));
}

TEST_F(HeaderTest, HeldBeyondTheRightEdgeScrollsFasterEachStepAndStopsAtTheEnd)
{
    Make(0, 100); // narrower than the columns
    ColumnSet& set = *header->GetColumns();
    Mouse(QEvent::MouseButtonPress, Caption(0));
    Mouse(QEvent::MouseMove, QPoint(110, 5)); // beyond the right edge: dragging, timer running
    ASSERT_TRUE(header->IsDragging());
    EXPECT_EQ(header->AutoScrollInterval(), 1000);
    const int vbw = header->GetList()->VertScrollBar()->sizeHint().width();
    // The end position adds the width of the vertical scroll bar, so the last column can be
    // scrolled clear of it.
    const int end = set.GetTotalWidth() - header->width() + vbw;
    // Three full steps of 30 must fit before the end. This also guarantees the three entries that
    // the checks after the loop read.
    ASSERT_GT(end, 90);
    std::vector<int> intervals, offsets;
    // The steps are called directly instead of waiting for the timer. The limit of 40 ends the
    // loop if scrolling gets stuck.
    for (int i = 0; i < 40 && -set.GetScrollOffset() < end; ++i) {
        header->AutoScrollStep(true);
        intervals.push_back(header->AutoScrollInterval());
        offsets.push_back(set.GetScrollOffset());
    }
    // Each step cuts the interval to two thirds in whole numbers: 1000, 666, 444, 296.
    EXPECT_EQ(std::vector<int>(intervals.begin(), intervals.begin() + 3), (std::vector<int>{666, 444, 296}));
    EXPECT_EQ(std::vector<int>(offsets.begin(), offsets.begin() + 3), (std::vector<int>{-30, -60, -90}));
    // The last step is shortened to stop exactly at the end: with an end of 100 the offsets would
    // run -30, -60, -90, -100.
    EXPECT_EQ(set.GetScrollOffset(), -end);
    header->AutoScrollStep(true); // at the end nothing changes
    EXPECT_EQ(set.GetScrollOffset(), -end);
    EXPECT_GE(header->AutoScrollInterval(), 10);
    Mouse(QEvent::MouseButtonRelease, QPoint(60, 5));
    // The next drag starts slow again.
    Mouse(QEvent::MouseButtonPress, Caption(1));
    EXPECT_EQ(header->AutoScrollInterval(), 1000);
    Mouse(QEvent::MouseButtonRelease, Caption(1));
}

// ---- the fixed header ----

const char16_t* const kFixedSamples[] = {u"XXXXXX", u"XXXXXX", u"XXXXXX"};
const int kFixedFactors[] = {3, 3, 3};
const std::uint32_t kFixedKinds[] = {kColumnLeft, kColumnLeft, kColumnRight};
const char16_t* const kFixedNames[] = {u"Bid", u"Ask", u"Qty"};

class TestFixedHeader final : public FixedHeaderWnd {
public:
    explicit TestFixedHeader(QWidget* parent) : FixedHeaderWnd(0, MakeSet(), parent), list_(new CFEListWnd(0, this))
    {
        // The list draws from the same column set as the header, so a border moved in the header
        // moves the list's cells too.
        list_->SetColumns(GetColumns());
    }
    CFEListWnd* GetList() override { return list_; }

private:
    // Static because it runs for the base class's constructor argument, before any part of this
    // object exists.
    static FixedColumnSet* MakeSet()
    {
        auto* set = new FixedColumnSet;
        set->InitFromArrays(3, kFixedSamples, kFixedFactors, kFixedKinds, kFixedNames);
        return set;
    }
    CFEListWnd* list_;
};

TEST_F(HeaderTest, FixedHeaderFillsTheWidthAndMovesBordersWithinIt)
{
    host = std::make_unique<Recorder>();
    auto* fixed = new TestFixedHeader(host.get());
    fixed->setGeometry(0, 0, 300, 200);
    host->resize(320, 220);
    host->show();
    Pump();
    FixedColumnSet& set = *fixed->GetColumns();
    const int hh = set.GetHeaderHeight();
    CFEListWnd* list = fixed->GetList();
    EXPECT_EQ(list->geometry(), QRect(0, hh, 300, 200 - hh));
    // The columns fill the client width of the list, which need not be the full width of the
    // header.
    EXPECT_EQ(set.GetTotalWidth(), list->ClientRect().width());
    const int total = set.GetTotalWidth();
    const int w0 = set.GetWidth(0);
    const QPoint border(set.GetWidth(0) - 1, hh / 2);
    QTest::mousePress(fixed, Qt::LeftButton, {}, border);
    // Built by hand because Mouse() sends to the member header, which is null in this test. The
    // event has to carry the held left button.
    QMouseEvent move(QEvent::MouseMove, QPointF(border + QPoint(10, 0)), fixed->mapToGlobal(QPointF(border + QPoint(10, 0))),
                     Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(fixed, &move);
    QTest::mouseRelease(fixed, Qt::LeftButton, {}, border + QPoint(10, 0));
    // The new width is the pointer's x: with a width of 100 the press is at 99, the move ends at
    // 109 and the width becomes 109.
    EXPECT_EQ(set.GetWidth(0), border.x() + 10); // the border follows the pointer
    EXPECT_GT(set.GetWidth(0), w0);
    // What column 0 gains is taken from the other columns, so the total stays as it was.
    EXPECT_EQ(set.GetTotalWidth(), total);
    // Commands reach the list first.
    EXPECT_TRUE(ExecuteCommand(*fixed, ID_REMOVE_ROW));
}

// ---- the column chooser ----

class ChooserTest : public ::testing::Test {
protected:
    ChooserTest()
    {
        set.InitFromArrays(4, kSamples, kFactors, kKinds, kNames);
        set.ShowAllDefinitions();
        // The argument is a display position; it matches the definition number here because
        // nothing has moved yet.
        set.HideVisible(2); // "Third" hidden
    }
    static ColumnChooserState::Data Fixed(int chars, bool shown = true)
    {
        ColumnChooserState::Data d;
        d.chars = chars;
        d.shown = shown;
        return d;
    }
    ColumnSet set;
};

TEST_F(ChooserTest, LinesWidthsAndTheAutomaticWidthOfAnEmptyColumn)
{
    // The last argument is the width of one character in pixels, so the widths below are
    // characters times 7.
    ColumnChooserState state(set, false, 7);
    ASSERT_EQ(state.Lines().size(), 4u);
    EXPECT_EQ(state.Lines()[2].name, "Fourth");
    EXPECT_EQ(state.Lines()[3].name, "Third");
    EXPECT_FALSE(state.Lines()[3].shown);
    // Out of range: the selection stays on the line and nothing changes.
    EXPECT_FALSE(state.Select(1, Fixed(1)));
    EXPECT_FALSE(state.Select(1, Fixed(1025)));
    EXPECT_EQ(state.Selected(), 0);
    EXPECT_TRUE(state.Select(3, Fixed(1024)));
    ColumnChooserState::Data automatic;
    automatic.automatic = true;
    automatic.shown = true;
    automatic.alignment = 2;
    EXPECT_TRUE(state.Select(1, automatic)); // "Third": shown, automatic, right-aligned
    // Selecting the current line again stores its data without moving.
    EXPECT_TRUE(state.Select(1, Fixed(3, true))); // "Key": 3 characters
    // The callback gives the width of a definition's contents. "Third" is the automatic column and
    // gets 0, while the 100 for "Name" has no effect because its width is fixed.
    state.Apply(set, [](int definition) { return definition == 0 ? 100 : 0; });
    ASSERT_EQ(set.GetCount(), 4);
    EXPECT_EQ(set.GetWidth(0), 1024 * 7);
    EXPECT_EQ(set.GetWidth(1), 21);
    EXPECT_EQ(set.GetName(3), "Third");
    EXPECT_EQ(set.GetWidth(3), 14); // all cells empty: two characters
    EXPECT_EQ(set.GetKind(3) & kColumnAlignMask, 2u);
}

TEST_F(ChooserTest, PinnedLineNeitherMovesNorLetsOthersPassIt)
{
    ColumnChooserState state(set, true, 7);
    EXPECT_TRUE(state.Lines()[0].pinned);
    EXPECT_FALSE(state.CanDown(0));
    EXPECT_FALSE(state.CanUp(1));
    EXPECT_TRUE(state.CanDown(1));
    ASSERT_TRUE(state.Select(2, state.DataOf(0)));
    state.MoveUp();
    // The selection follows the moved line, from 2 to 1.
    EXPECT_EQ(state.Selected(), 1);
    EXPECT_EQ(state.Lines()[1].name, "Fourth");
    state.SetShown(0, false); // the pinned column stays shown
    EXPECT_TRUE(state.Lines()[0].shown);
}

TEST_F(ChooserTest, DialogStaysOnALineWithABadWidthAndOkStoresTheLast)
{
    ColumnChooserState state(set, false, 7);
    CColumnChooserDlg dialog(state);
    auto* list = GetDlgItemAs<QListWidget>(&dialog, CColumnChooserDlg::IDC_LIST);
    auto* width = GetDlgItemAs<QLineEdit>(&dialog, CColumnChooserDlg::IDC_WIDTH);
    ASSERT_TRUE(list && width);
    EXPECT_EQ(list->item(3)->checkState(), Qt::Unchecked);
    width->setText("1");
    list->setCurrentRow(2);
    // The width 1 is refused, so the dialog puts the selection back on the line that still needs
    // correcting.
    EXPECT_EQ(list->currentRow(), 0);
    width->setText("12");
    list->setCurrentRow(3);
    EXPECT_EQ(list->currentRow(), 3);
    list->item(3)->setCheckState(Qt::Checked);
    width->setText("5");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // 12 characters of 7 pixels; the refused width of 1 left no trace.
    EXPECT_EQ(state.Lines()[0].width, 84);
    EXPECT_TRUE(state.Lines()[3].shown);
    EXPECT_EQ(state.Lines()[3].width, 35);
}

} // namespace
