// The list window over a live table cache, offscreen: notices to the parent, keys, mouse and
// multi-selection, type-ahead with a fake clock, the double-clicked row's command, horizontal
// scrolling, rows arriving from another thread while the list paints, and the painted colours.
#include "ListTestSupport.h"

#include "ClipboardTarget.h"
#include "ResourceIds.h"
#include "Clock.h"
#include "ColorTable.h"
#include "FeFrame.h"
#include "InfoLabel.h"
#include "ListWnd.h"
#include "UiGuard.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <thread>

using namespace liststest;

namespace {

// Counts the paint events of the widget it watches.
struct PaintCounter final : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        count += e->type() == QEvent::Paint;
        return false;
    }
};

class ListWndTest : public ListFixture {
protected:
    // A list of `width` x 160 pixels (10 rows) inside a recording parent, shown.
    template <class List = CFEListWnd>
    List* Make(std::uint32_t flags = 0, int width = 300)
    {
        host = std::make_unique<Recorder>();
        host->resize(width + 40, 220);
        auto* made = new List(flags, host.get());
        list = made;
        list->SetColumns(&columns);
        list->SetModel(&cache);
        list->setGeometry(0, 0, width + list->VertScrollBar()->sizeHint().width(), 10 * kRowHeight);
        host->show();
        // Let the window system settle (activation gives the list the focus) before the test.
        host->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(host.get()));
        Pump();
        return made;
    }
    void Focus(bool in = true)
    {
        QFocusEvent e(in ? QEvent::FocusIn : QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(list, &e);
    }
    QPoint RowPoint(int visibleRow, int x = 20) const { return QPoint(x, visibleRow * kRowHeight + kRowHeight / 2); }
    std::size_t Notices() const { return host->Params(UM_ITEMACTIVATED).size(); }
    // Runs `change` on a thread of its own, as the messaging thread feeds the caches.
    static void FromMessaging(const std::function<void()>& change)
    {
        std::thread messaging(change);
        messaging.join();
    }

    std::unique_ptr<Recorder> host;
    CFEListWnd* list = nullptr;
};

// White rows with green stripes in the cache's colour group while it lives, however the test ends.
struct StripedColours {
    static constexpr std::int32_t kGroup = 42;
    CColorTable table;
    StripedColours()
    {
        theColorTable = &table;
        table.SetColor(kGroup, 2, RGB(255, 255, 255)); // Bk
        table.SetColor(kGroup, 3, RGB(224, 240, 224)); // Stripe
    }
    ~StripedColours() { theColorTable = nullptr; }
    StripedColours(const StripedColours&) = delete;
    StripedColours& operator=(const StripedColours&) = delete;
};

std::vector<std::string> Numbered(int n)
{
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back("row" + std::to_string(100 + i));
    return names;
}

TEST_F(ListWndTest, NewListAndEveryFocusGainPostTheCurrentRow)
{
    Make(); // still empty
    ASSERT_TRUE(PumpUntil([&] { return Notices() >= 1; }));
    EXPECT_EQ(host->messages[0].wparam, 0u);
    EXPECT_EQ(static_cast<WindowId>(host->messages[0].lparam), list->Id());

    LoadNames(Numbered(5));
    list->SelectRow(3, false); // no notice asked for
    Focus(false);
    Pump();
    const std::size_t before = Notices();
    Focus();
    ASSERT_TRUE(PumpUntil([&] { return Notices() == before + 1; }));
    Focus(false);
    Focus();
    ASSERT_TRUE(PumpUntil([&] { return Notices() == before + 2; }));
    EXPECT_EQ(host->Params(UM_ITEMACTIVATED).back(), 3u);
}

TEST_F(ListWndTest, KeysMoveTheCurrentRowAndScroll)
{
    LoadNames(Numbered(30));
    Make();
    const std::size_t before = Notices();
    struct Step {
        Qt::Key key;
        int current, first;
    };
    const Step steps[] = {
        {Qt::Key_Down, 1, 0}, {Qt::Key_End, 29, 20},    {Qt::Key_Home, 0, 0},    {Qt::Key_PageDown, 9, 0},
        {Qt::Key_PageDown, 18, 9}, {Qt::Key_PageUp, 9, 9}, {Qt::Key_Up, 8, 8}, {Qt::Key_Up, 7, 7},
    };
    for (const Step& s : steps) {
        QTest::keyClick(list, s.key);
        EXPECT_EQ(list->GetCurrentRow(), s.current) << s.key;
        EXPECT_EQ(list->GetFirstRow(), s.first) << s.key;
    }
    EXPECT_EQ(list->VertScrollBar()->value(), 7);
    EXPECT_EQ(list->VertScrollBar()->maximum(), 20);
    // Every move told the parent.
    ASSERT_TRUE(PumpUntil([&] { return Notices() == before + std::size(steps); })) << Notices() << " " << before;
}

TEST_F(ListWndTest, EmptyModelIgnoresKeysClicksAndDoubleClicks)
{
    Make();
    Recorder main;
    SetMainWidget(&main);
    cache.rowCommand = 5308;
    Pump();
    const std::size_t before = Notices();
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_End, Qt::Key_PageDown, Qt::Key_Home})
        QTest::keyClick(list, key);
    QTest::mouseClick(list, Qt::LeftButton, {}, RowPoint(2));
    QTest::mouseDClick(list, Qt::LeftButton, {}, RowPoint(0));
    Pump();
    EXPECT_EQ(list->GetCurrentRow(), 0);
    EXPECT_EQ(Notices(), before);
    EXPECT_TRUE(main.commands.empty());
    SetMainWidget(nullptr);
}

TEST_F(ListWndTest, EscapeInAListClosesItsDialog)
{
    // A dialog whose list has the keyboard: Escape closes the dialog, as everywhere else.
    QDialog dialog;
    auto* inner = new CFEListWnd(0, &dialog);
    inner->SetColumns(&columns);
    inner->SetModel(&cache);
    dialog.show();
    inner->setFocus();
    Pump();
    bool rejected = false;
    QObject::connect(&dialog, &QDialog::rejected, [&] { rejected = true; });
    QTest::keyClick(inner, Qt::Key_Escape);
    Pump();
    EXPECT_TRUE(rejected) << "Escape in the list left its dialog open";
}

TEST_F(ListWndTest, ClicksWithShiftAndCtrlSelectRanges)
{
    LoadNames(Numbered(30));
    Make(FEW_MULTISELECT);
    QTest::mouseClick(list, Qt::LeftButton, {}, RowPoint(7));
    QTest::mouseClick(list, Qt::LeftButton, Qt::ShiftModifier, RowPoint(3));
    EXPECT_EQ(list->GetSelection(), (std::set<std::int32_t>{3, 4, 5, 6, 7}));
    QTest::mouseClick(list, Qt::LeftButton, {}, RowPoint(5));
    EXPECT_EQ(list->GetSelection(), (std::set<std::int32_t>{5}));
    QTest::mouseClick(list, Qt::LeftButton, Qt::ControlModifier, RowPoint(8));
    EXPECT_EQ(list->GetSelection(), (std::set<std::int32_t>{5, 8}));
    EXPECT_EQ(list->GetCurrentRow(), 8);
    EXPECT_TRUE(list->HasListFocus());
}

TEST_F(ListWndTest, ClickJustBelowTheLastRowSelectsIt)
{
    LoadNames(Numbered(5));
    Make();
    QTest::mouseClick(list, Qt::LeftButton, {}, RowPoint(5)); // the band under row 4
    EXPECT_EQ(list->GetCurrentRow(), 4);
    QTest::mouseClick(list, Qt::LeftButton, {}, RowPoint(1));
    QTest::mouseClick(list, Qt::LeftButton, {}, RowPoint(8)); // further down: only the focus
    EXPECT_EQ(list->GetCurrentRow(), 1);
}

TEST_F(ListWndTest, TypeAheadSearchesThePrefixAndBeepsOnAMiss)
{
    LoadNames({"alpha", "beta", "bravo", "charlie", "delta"});
    Make();
    FakeClock clock(10000);
    SetClock(&clock);
    std::vector<int> beeps;
    SetListSearchBeep([&](int kind) { beeps.push_back(kind); });
    TheTypeAheadBuffer().Clear();

    QTest::keyClick(list, Qt::Key_B); // one letter: from the next row
    EXPECT_EQ(list->GetCurrentRow(), 1);
    clock.AdvanceMs(1400);
    QTest::keyClick(list, Qt::Key_R); // within the time: "BR" from the current row
    EXPECT_EQ(list->GetCurrentRow(), 2);
    clock.AdvanceMs(1500);
    QTest::keyClick(list, Qt::Key_C); // after it: a new search "C"
    EXPECT_EQ(list->GetCurrentRow(), 3);
    QTest::keyClick(list, Qt::Key_Z); // "CZ" matches nothing: beep, buffer emptied
    QTest::keyClick(list, Qt::Key_D); // so "D" starts a new search
    EXPECT_EQ(list->GetCurrentRow(), 4);
    EXPECT_EQ(cache.searches, (std::vector<std::string>{"B@1", "BR@1", "C@3", "CZ@3", "D@4"}));
    EXPECT_EQ(beeps, (std::vector<int>{16}));

    SetListSearchBeep(nullptr);
    SetClock(nullptr);
    TheTypeAheadBuffer().Clear();
}

TEST_F(ListWndTest, DoubleClickPostsTheRowCommandThenPasteToTheMainWindow)
{
    LoadNames(Numbered(5));
    Make();
    Recorder main;
    SetMainWidget(&main);
    cache.rowCommand = 5308;
    QTest::mouseDClick(list, Qt::LeftButton, {}, RowPoint(2));
    ASSERT_TRUE(PumpUntil([&] { return main.commands.size() == 2; }));
    EXPECT_EQ(main.commands, (std::vector<unsigned>{5308, 57637}));
    EXPECT_EQ(list->GetCurrentRow(), 2);

    main.commands.clear();
    cache.rowCommand = 0; // a row without a command does nothing
    QTest::mouseDClick(list, Qt::LeftButton, {}, RowPoint(3));
    Pump();
    EXPECT_TRUE(main.commands.empty());
    SetMainWidget(nullptr);
}

TEST_F(ListWndTest, CopyAndDragHandTheRowToTheClipboard)
{
    LoadNames(Numbered(5));
    Make();
    ClipboardTarget* previous = GetClipboardTarget();
    MemoryClipboard clipboard;
    SetClipboardTarget(&clipboard);
    Focus(false);
    EXPECT_FALSE(QueryCommand(*list, ID_EDIT_COPY).enabled); // only with the focus
    Focus();
    EXPECT_TRUE(QueryCommand(*list, ID_EDIT_COPY).enabled);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(clipboard.Get().universal.has_value());

    // Pressing a row and moving away with the button held drags that row.
    const QPoint from = RowPoint(2);
    QMouseEvent press(QEvent::MouseButtonPress, from, list->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(list, &press);
    const QPoint to = from + QPoint(QApplication::startDragDistance() + 2, 0);
    QMouseEvent move(QEvent::MouseMove, to, list->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(list, &move);
    EXPECT_EQ(clipboard.DragCount(), 1);
    EXPECT_EQ(list->GetCurrentRow(), 2);
    SetClipboardTarget(previous);
}

// Rows change while the button is down, from the messaging thread as the market sends them; the drag
// starts only once the pointer has moved far enough. It carries the row pressed, wherever that row
// went meanwhile; a row gone by then is not replaced by whatever took its place.
TEST_F(ListWndTest, ADragCarriesTheRowPressedThoughRowsChangeBeforeItStarts)
{
    // The ids of the rows the list drags.
    struct DragRecordingList final : CFEListWnd {
        using CFEListWnd::CFEListWnd;
        void DragRow(std::int32_t row) override { dragged.push_back(GetModel()->GetRowId(row)); }
        std::vector<std::uint32_t> dragged;
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<std::uint32_t> dragged;
    };
    const Case cases[] = {
        {"a row arrives above it, in view", [&] { feed.Add(100, cachetest::Fields(5, "new")); }, {3}},
        {"the row above it goes", [&] { feed.Delete(2); }, {3}},
        {"a row arrives below it", [&] { feed.Add(101, cachetest::Fields(45, "new")); }, {3}},
        {"the row itself goes", [&] { feed.Delete(3); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadNames(Numbered(5)); // ids 1..5 at rows 0..4, all in view
        auto* recording = Make<DragRecordingList>();
        const QPoint from = RowPoint(2);
        QMouseEvent press(QEvent::MouseButtonPress, from, list->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(list, &press);
        ASSERT_EQ(IdAt(list->GetCurrentRow()), 3u);
        FromMessaging(c.change);
        const QPoint to = from + QPoint(QApplication::startDragDistance() + 2, 0);
        QMouseEvent move(QEvent::MouseMove, to, list->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(list, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, list->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(list, &release);
        EXPECT_EQ(recording->dragged, c.dragged);
        host.reset();
    }
}

// A double click opens its row only when both presses chose that row. Between two quick presses at
// one place the rows can move under the pointer (a row arrives above it, keys move the view): the
// second press then lands on another row and is a plain click on it, which keeps the focus in the
// list.
TEST_F(ListWndTest, ADoubleClickOpensOnlyTheRowBothPressesChose)
{
    struct Case {
        const char* name;
        std::int32_t top;    // the first row shown
        int at;              // the row on the screen pressed twice
        std::function<void()> between;
        bool opens;
    };
    const Case cases[] = {
        {"nothing", 10, 0, [] {}, true},
        {"a row arrives below the view", 10, 0, [&] { FromMessaging([&] { feed.Add(100, cachetest::Fields(2000, "new")); }); }, true},
        // The view keeps its rows when one arrives above it.
        {"a row arrives above the view", 10, 0, [&] { FromMessaging([&] { feed.Add(100, cachetest::Fields(5, "new")); }); }, true},
        {"a row arrives above the pressed one, in view", 0, 2, [&] { FromMessaging([&] { feed.Add(100, cachetest::Fields(5, "new")); }); }, false},
        // Up keys from the top row shown bring the rows above it into view.
        {"keys scroll the view", 10, 0, [&] { for (int i = 0; i < 3; ++i) QTest::keyClick(list, Qt::Key_Up); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadNames(Numbered(30));
        Make();
        list->ScrollTo(c.top);
        Recorder main;
        SetMainWidget(&main);
        cache.rowCommand = 5772;
        QTest::mouseClick(list, Qt::LeftButton, {}, RowPoint(c.at));
        ASSERT_EQ(list->GetCurrentRow(), c.top + c.at);
        c.between();
        QTest::mouseDClick(list, Qt::LeftButton, {}, RowPoint(c.at));
        Pump();
        if (c.opens)
            EXPECT_EQ(main.commands, (std::vector<unsigned>{5772, 57637}));
        else
            EXPECT_TRUE(main.commands.empty());
        EXPECT_EQ(list->GetCurrentRow(), list->GetFirstRow() + c.at); // the row under the pointer
        EXPECT_TRUE(list->hasFocus());
        SetMainWidget(nullptr);
        host.reset();
    }
}

// A click on a list that kept the focus while a click elsewhere made another window the active
// working window (a click on a page's label takes no focus) makes the list's window the active one
// again, so Edit > Copy copies its row.
TEST_F(ListWndTest, AClickOnAListThatKeptTheFocusMakesItTheActiveWorkingWindow)
{
    LoadNames(Numbered(5));
    Make();
    ASSERT_TRUE(list->hasFocus());
    FeFrame main;
    SetMainWidget(&main);
    Recorder page;
    CFECurWnd::SetActiveFEWindow(&page);
    ASSERT_EQ(CFECurWnd::GetActiveFEWindow(), &page);
    QTest::mouseClick(list, Qt::LeftButton, {}, RowPoint(1));
    EXPECT_EQ(CFECurWnd::GetActiveFEWindow(), list);
    SetMainWidget(nullptr);
}

TEST_F(ListWndTest, ThumbDragShowsATipAndScrollsOnRelease)
{
    LoadNames(Numbered(30));
    Make();
    QScrollBar* bar = list->VertScrollBar();
    const auto tipLabel = []() -> CInfoLabel* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* label = dynamic_cast<CInfoLabel*>(w); label && label->isVisible()) return label;
        return nullptr;
    };
    const auto tip = [&] { return tipLabel() ? tipLabel()->text() : QString(); };
    bar->setSliderDown(true);
    bar->setSliderPosition(5);
    EXPECT_EQ(tip(), "6 of 30");
    // The tip is an info label: drawn in the tooltip colours, in the list's font.
    ASSERT_NE(tipLabel(), nullptr);
    EXPECT_EQ(tipLabel()->font(), list->font());
    const QImage picture = tipLabel()->grab().toImage();
    EXPECT_EQ(picture.pixelColor(2, picture.height() / 2), ToQColor(kInfoBackgroundColor));
    EXPECT_EQ(list->GetFirstRow(), 0); // nothing scrolls while the thumb is held
    bar->setSliderDown(false);
    EXPECT_EQ(list->GetFirstRow(), 5);
    EXPECT_EQ(tip(), "");
}

TEST_F(ListWndTest, HorizontalScrollClampsAndTellsTheParent)
{
    LoadNames(Numbered(3));
    Make(FEW_HSCROLLNOTICE, 60); // narrower than the columns
    const int total = columns.GetTotalWidth();
    ASSERT_GT(total, 60);
    ASSERT_FALSE(list->HorzScrollBar()->isHidden());
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_EQ(columns.GetScrollOffset(), -30);
    EXPECT_EQ(list->HorzScrollBar()->value(), 30);
    for (int i = 0; i < 20; ++i) QTest::keyClick(list, Qt::Key_Right);
    EXPECT_EQ(columns.GetScrollOffset(), 60 - total); // no further than the last column's edge
    for (int i = 0; i < 20; ++i) QTest::keyClick(list, Qt::Key_Left);
    EXPECT_EQ(columns.GetScrollOffset(), 0);
    ASSERT_TRUE(PumpUntil([&] { return host->Params(UM_HSCROLLED).size() == 41; }));
}

// Where the two bars meet the list shows the bars' own background, never what the screen held
// before; without the horizontal bar the vertical one reaches the bottom and no square is left.
TEST_F(ListWndTest, TheSquareWhereTheTwoBarsMeetIsPaintedAsTheBars)
{
    LoadNames(Numbered(30));
    Make(0, 60); // narrower than the columns: both bars
    ASSERT_FALSE(list->HorzScrollBar()->isHidden());
    const QRect v = list->VertScrollBar()->geometry();
    const QRect h = list->HorzScrollBar()->geometry();
    const QRect corner(v.left(), h.top(), v.width(), h.height());
    ASSERT_EQ(corner.bottomRight(), list->rect().bottomRight());
    const QColor barBackground = list->VertScrollBar()->palette().color(list->VertScrollBar()->backgroundRole());
    const QImage image = list->grab().toImage();
    for (const QPoint& p : {corner.topLeft(), corner.center(), corner.bottomRight()})
        EXPECT_EQ(image.pixelColor(p).rgb(), barBackground.rgb()) << p.x() << "," << p.y();

    // Wide enough again: the horizontal bar goes, the vertical one reaches the bottom.
    list->setGeometry(0, 0, columns.GetTotalWidth() + list->VertScrollBar()->sizeHint().width() + 10, 10 * kRowHeight);
    Pump();
    ASSERT_TRUE(list->HorzScrollBar()->isHidden());
    EXPECT_EQ(list->VertScrollBar()->geometry().bottom(), list->rect().bottom());
    for (QWidget* child : list->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child != list->VertScrollBar() && child->isVisible()) {
            EXPECT_FALSE(child->geometry().intersects(list->VertScrollBar()->geometry()));
        }
    }
    host.reset();
}

TEST_F(ListWndTest, WheelScrollsWholeRows)
{
    LoadNames(Numbered(30));
    Make();
    list->ScrollTo(10);
    const auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(20, 20), list->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(list, &e);
    };
    wheel(60);
    wheel(60);
    EXPECT_EQ(list->GetFirstRow(), 9);
    wheel(-120);
    EXPECT_EQ(list->GetFirstRow(), 10);
    EXPECT_EQ(list->GetCurrentRow(), 0); // scrolling does not move the current row
}

// Rows arrive on another thread while the user-interface thread paints and reads the indices. All
// inserts and deletes happen above the first visible row, so the same rows stay on the screen and
// the same row stays current whatever the interleaving.
TEST_F(ListWndTest, RowsFromAnotherThreadKeepTheSameRowsInView)
{
    LoadNames(Numbered(40)); // keys 10 .. 400
    Make();
    list->ScrollTo(20);
    list->SelectRow(25, false);
    const std::uint32_t firstId = IdAt(20);
    const std::uint32_t currentId = IdAt(25);

    std::atomic<bool> done{false};
    std::thread messaging([&] {
        for (std::uint32_t i = 0; i < 200; ++i) {
            // Keys 1..9 sort before every loaded row; ids from 1000 up.
            feed.Add(1000 + i, cachetest::Fields(1 + i % 9, "new"));
            if (i % 2) feed.Delete(1000 + i - 1);
            feed.Add(5000 + i, cachetest::Fields(10000 + i, "tail")); // below the view
        }
        done = true;
    });
    int reads = 0;
    while (!done || reads < 3) {
        ++reads;
        list->repaint(); // paints under the lock while rows arrive
        const std::int32_t current = list->GetCurrentRow();
        ASSERT_GE(current, 0);
        QCoreApplication::processEvents();
    }
    messaging.join();
    ASSERT_TRUE(PumpUntil([&] { return list->GetRowCount() == 40 + 100 + 200; }));
    EXPECT_EQ(IdAt(list->GetFirstRow()), firstId);
    EXPECT_EQ(IdAt(list->GetCurrentRow()), currentId);
    EXPECT_EQ(list->GetCurrentRow(), 125);
    // The coalesced refresh brings the scroll bar up to date. The value can be right before the
    // last rows below the view are counted in, so both are waited for.
    ASSERT_TRUE(PumpUntil([&] {
        return list->VertScrollBar()->value() == 120 && list->VertScrollBar()->maximum() == 340 - 10;
    })) << list->VertScrollBar()->value() << " " << list->VertScrollBar()->maximum();
}

// However many rows arrive while the user-interface thread is busy, the list gets one refresh.
TEST_F(ListWndTest, ListenersQueueOneRefreshForManyChanges)
{
    LoadNames(Numbered(10));
    Make();
    Pump();
    struct Counter final : QObject {
        int refreshes = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Type(kListRefreshMessage)) ++refreshes;
            return false;
        }
    } counter;
    list->installEventFilter(&counter);
    std::thread messaging([&] {
        for (std::uint32_t i = 0; i < 50; ++i) feed.Add(100 + i, cachetest::Fields(1000 + i, "more"));
    });
    messaging.join();
    Pump();
    EXPECT_EQ(counter.refreshes, 1);
    EXPECT_EQ(list->VertScrollBar()->maximum(), 60 - 10);
    list->removeEventFilter(&counter);
}

// Changes from the messaging thread repaint only what they change on the screen: an update of a
// shown row its own band (two rows apart two bands, not the rows between), rows arriving below the
// view only the scroll bar, a row above the view nothing (the shown rows stay where they are, with
// their stripes), a row arriving inside the view the rows from its place down.
TEST_F(ListWndTest, RefreshRepaintsOnlyWhatChangedOnTheScreen)
{
    LoadNames(Numbered(20));
    Make();
    Pump();
    // The rows' area only: the scroll bars repaint themselves (and what lies under them).
    struct Paints final : QObject {
        QRect view;
        std::vector<QRect> rects;
        std::vector<QRegion> regions;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint) {
                const QRegion r = static_cast<QPaintEvent*>(e)->region().intersected(view);
                if (!r.isEmpty()) {
                    rects.push_back(r.boundingRect());
                    regions.push_back(r);
                }
            }
            return false;
        }
    } paints;
    const QRect view = list->ClientRect();
    paints.view = view;
    list->installEventFilter(&paints);
    // The refresh may wait for the end of a display frame: the test waits for what it expects.
    auto fromMessaging = [&](const std::function<void()>& change, const std::function<bool()>& arrived) {
        paints.rects.clear();
        paints.regions.clear();
        std::thread messaging(change);
        messaging.join();
        EXPECT_TRUE(PumpUntil(arrived));
        Pump();
    };
    auto band = [&](int onScreen) { return QRect(0, onScreen * kRowHeight, view.width(), kRowHeight); };

    fromMessaging([&] { feed.Update(4, cachetest::Fields(40, "row103 changed")); }, // shown at index 3
                  [&] { return !paints.rects.empty(); });
    ASSERT_EQ(paints.rects.size(), 1u);
    EXPECT_EQ(paints.rects[0], band(3));

    fromMessaging(
        [&] {
            feed.Update(2, cachetest::Fields(20, "row101 changed"));
            feed.Update(8, cachetest::Fields(80, "row107 changed"));
        },
        [&] { return !paints.regions.empty(); });
    ASSERT_EQ(paints.regions.size(), 1u);
    EXPECT_EQ(paints.regions[0], QRegion(band(1)) + band(7));

    fromMessaging(
        [&] {
            for (std::uint32_t i = 0; i < 5; ++i) feed.Add(100 + i, cachetest::Fields(1000 + i, "below"));
        },
        [&] { return list->VertScrollBar()->maximum() == 25 - 10; });
    EXPECT_TRUE(paints.rects.empty());

    {
        DSLockGuard lock(manager, "test");
        EXPECT_EQ(list->GetFirstRow(), 0);
    }
    list->SelectRow(15, false); // scrolls the view down to rows 6..15
    Pump();
    const QImage before = list->grab(view).toImage();
    fromMessaging([&] { feed.Add(200, cachetest::Fields(1, "above")); },
                  [&] { return list->VertScrollBar()->maximum() == 26 - 10; });
    EXPECT_TRUE(paints.rects.empty());
    EXPECT_EQ(IdAt(list->GetFirstRow()), 7u); // the same rows stay on the screen
    EXPECT_TRUE(list->grab(view).toImage() == before) << "the rows on the screen changed their look";
    paints.rects.clear();
    paints.regions.clear();

    // Key 95 lands between the rows of keys 90 and 100: the fourth row on the screen.
    fromMessaging([&] { feed.Add(201, cachetest::Fields(95, "inside")); }, [&] { return !paints.regions.empty(); });
    ASSERT_EQ(paints.regions.size(), 1u);
    EXPECT_EQ(paints.regions[0], QRegion(QRect(0, 3 * kRowHeight, view.width(), view.height() - 3 * kRowHeight)));
    EXPECT_EQ(IdAt(list->GetFirstRow() + 3), 201u);
    paints.rects.clear();
    paints.regions.clear();

    // Rows moving past the view, down and up, leave the rows on the screen where they are.
    const std::uint32_t top = IdAt(list->GetFirstRow());
    const QImage beforeMoves = list->grab(view).toImage();
    paints.rects.clear();
    paints.regions.clear();
    fromMessaging(
        [&] {
            feed.Update(200, cachetest::Fields(5000, "from above to below"));
            feed.Update(100, cachetest::Fields(2, "from below to above"));
        },
        [&] { return IdAt(0) == 100u; });
    EXPECT_TRUE(paints.rects.empty());
    EXPECT_EQ(IdAt(list->GetFirstRow()), top);
    EXPECT_TRUE(list->grab(view).toImage() == beforeMoves) << "the rows on the screen changed their look";
    list->removeEventFilter(&paints);
}

// Rows coming and going above the view keep the look of the rows shown: the stripes stay with
// their rows (odd or even counts of changes alike), and rows scrolled into view go on alternating.
TEST_F(ListWndTest, RowsAboveTheViewLeaveTheStripesOfTheShownRows)
{
    const StripedColours colours;
    LoadNames(Numbered(40));
    Make();
    Focus(false);
    list->SelectRow(25, false); // the view shows rows 16..25
    list->ScrollTo(16);
    Pump();
    const QRect view = list->ClientRect();
    const QImage before = list->grab(view).toImage();
    const std::uint32_t shownId = IdAt(list->GetFirstRow());
    auto stripeAt = [&](const QImage& image, int onScreen) {
        return ToColorRef(image.pixelColor(250, onScreen * kRowHeight + kRowHeight / 2));
    };
    EXPECT_NE(stripeAt(before, 0), stripeAt(before, 1));

    std::thread messaging([&] {
        feed.Add(100, cachetest::Fields(1, "above one"));
        feed.Add(101, cachetest::Fields(2, "above two"));
        feed.Add(102, cachetest::Fields(3, "above three"));
        feed.Delete(101);
    });
    messaging.join();
    ASSERT_TRUE(PumpUntil([&] { return list->VertScrollBar()->maximum() == 42 - 10; }));
    Pump();
    EXPECT_EQ(IdAt(list->GetFirstRow()), shownId);
    EXPECT_TRUE(list->grab(view).toImage() == before);

    // A row scrolled into view takes the other stripe than its neighbour.
    list->ScrollTo(list->GetFirstRow() - 1);
    Pump();
    const QImage scrolled = list->grab(view).toImage();
    EXPECT_NE(stripeAt(scrolled, 0), stripeAt(scrolled, 1));
    EXPECT_EQ(stripeAt(scrolled, 1), stripeAt(before, 0));
    host.reset();
}

// Rows coming, going and moving inside the view move the rows below them by a place: those rows
// are copied from pictures kept of them rather than painted again (their texts are not measured
// again), in either stripe, and the screen shows what a fresh paint shows, stripes, grid and
// selection included (the stripes stay with the places, so a row moved by one place shows in its
// other look).
TEST_F(ListWndTest, RowsMovingInsideTheViewAreCopiedAndLookAsPaintedAfresh)
{
    const StripedColours colours;
    struct Counting final : TextMeasurer {
        FixedTextMeasurer fixed{7, 14};
        mutable std::atomic<int> widths{0};
        int TextWidth(const LogFont& font, const QString& text) const override
        {
            ++widths;
            return fixed.TextWidth(font, text);
        }
        int TextHeight(const LogFont& font, const QString& text) const override { return fixed.TextHeight(font, text); }
        int AverageCharWidth(const LogFont& font) const override { return fixed.AverageCharWidth(font); }
    } counting;
    const ScopedTextMeasurer counted(counting);
    LoadNames(Numbered(40)); // ids 1..40, keys 10..400
    Make();
    list->SelectRow(19, false); // the current row among those that move
    list->ScrollTo(16);         // the view shows rows 16..25 (keys 170..260)
    Pump();
    PaintCounter paints;
    list->installEventFilter(&paints);
    const QRect view = list->ClientRect();
    // What the window's backing store holds of the rows, and what a paint of every row draws.
    auto screen = [&] {
        const auto* store = static_cast<const QImage*>(list->window()->backingStore()->paintDevice());
        return store->copy(QRect(list->mapTo(list->window(), view.topLeft()), view.size()))
            .convertToFormat(QImage::Format_RGB32);
    };
    auto fresh = [&] { return list->grab(view).toImage().convertToFormat(QImage::Format_RGB32); };
    ASSERT_TRUE(screen() == fresh());
    // Each round: what the messaging thread changes, and how many texts the paint after it may
    // measure (two a row painted anew: the rows that came or changed, and the foot of the view;
    // none counted while the pictures are first made, in both looks of the current row).
    struct Round {
        const char* what;
        std::function<void()> change;
        int mostMeasured;
    };
    const Round rounds[] = {
        {"a row arriving at the third place", [&] { feed.Add(100, cachetest::Fields(185, "inside")); }, 0},
        {"that row leaving", [&] { feed.Delete(100); }, 0},
        {"another arriving there", [&] { feed.Add(101, cachetest::Fields(185, "again")); }, 2},
        {"that one leaving", [&] { feed.Delete(101); }, 2},
        {"a third arriving there", [&] { feed.Add(102, cachetest::Fields(185, "third")); }, 2},
        {"a row moving down inside the view", [&] { feed.Update(18, cachetest::Fields(235, "moved down")); }, 4},
        {"two rows coming and one going",
         [&] {
             feed.Add(103, cachetest::Fields(215, "one"));
             feed.Delete(22);
             feed.Add(104, cachetest::Fields(245, "two"));
         },
         4},
    };
    for (const Round& round : rounds) {
        const int before = paints.count;
        counting.widths = 0;
        std::thread messaging(round.change);
        messaging.join();
        ASSERT_TRUE(PumpUntil([&] { return paints.count > before; })) << round.what;
        Pump();
        if (round.mostMeasured > 0) {
            EXPECT_LE(counting.widths, round.mostMeasured) << round.what;
        }
        EXPECT_TRUE(screen() == fresh()) << round.what << ": the screen differs from a fresh paint";
    }
    // A shown row changed on its way below the view and back in at its foot within one frame (a
    // row below the view leaving, then one inside it): it shows as changed.
    auto keyAt = [&](std::int32_t index) {
        DSLockGuard lock(manager, "test");
        QString text;
        cache.SelectRow(index);
        cache.GetListCellText(1, text, nullptr);
        return text.toUInt();
    };
    const std::int32_t first = list->GetFirstRow();
    const std::uint32_t movedId = IdAt(first + 1); // back eight places down: in the same stripe
    const std::uint32_t belowId = IdAt(first + 11); // first + 10 once the row moved
    const std::uint32_t leavingId = IdAt(first + 5);
    const std::uint32_t below = (keyAt(first + 11) + keyAt(first + 12)) / 2; // first + 11 once moved
    const int before = paints.count;
    std::thread messaging([&] {
        feed.Update(movedId, cachetest::Fields(below, "out and back"));
        feed.Delete(belowId);
        feed.Delete(leavingId);
    });
    messaging.join();
    ASSERT_TRUE(PumpUntil([&] { return paints.count > before; }));
    Pump();
    EXPECT_EQ(IdAt(first + 9), movedId);
    EXPECT_TRUE(screen() == fresh()) << "a row back at the foot of the view shows its old look";
    list->removeEventFilter(&paints);
    host.reset();
}

// A cell the model draws itself may depend on the band beneath (the alert log inverts a selected
// alert's card): its row keeps its band, and shows it in the stripe of each place it moves to.
TEST_F(ListWndTest, ACellTheModelDrawsIsDrawnOnTheBandOfItsPlace)
{
    const StripedColours colours;
    cache.drawCell = [](QPainter& painter, const QRect& cell, std::int32_t column) {
        if (column != 0)
            return false;
        painter.save();
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.fillRect(cell, Qt::white);
        painter.restore();
        return true;
    };
    LoadNames(Numbered(40));
    Make();
    Focus(false);
    list->ScrollTo(16);
    Pump();
    const QRect view = list->ClientRect();
    auto screen = [&] {
        const auto* store = static_cast<const QImage*>(list->window()->backingStore()->paintDevice());
        return store->copy(QRect(list->mapTo(list->window(), view.topLeft()), view.size()))
            .convertToFormat(QImage::Format_RGB32);
    };
    // Each place's drawn cell shows its band inverted, its stripe alternating with the places.
    auto expectInvertedBands = [&](const char* when) {
        const QImage shown = screen();
        EXPECT_TRUE(shown == list->grab(view).toImage().convertToFormat(QImage::Format_RGB32)) << when;
        for (int place = 0; place < 10; ++place) {
            const QColor band = shown.pixelColor(view.width() - 2, place * kRowHeight + kRowHeight / 2);
            const QColor cell = shown.pixelColor(6, place * kRowHeight + kRowHeight / 2);
            EXPECT_EQ(cell.rgb() & 0xFFFFFF, ~band.rgb() & 0xFFFFFF) << when << ", place " << place;
        }
    };
    expectInvertedBands("before any change");
    PaintCounter paints;
    list->installEventFilter(&paints);
    const auto change = [&](const std::function<void()>& what) {
        const int before = paints.count;
        FromMessaging(what);
        ASSERT_TRUE(PumpUntil([&] { return paints.count > before; }));
        Pump();
    };
    const std::uint32_t top = IdAt(list->GetFirstRow());
    for (const std::uint32_t id : {100u, 101u}) {
        change([&] { feed.Add(id, cachetest::Fields(185, "inside")); }); // rows below move a place
        ASSERT_EQ(IdAt(list->GetFirstRow()), top);
        expectInvertedBands("after a row came");
        change([&] { feed.Delete(id); }); // and back
        expectInvertedBands("after it went");
    }
    list->removeEventFilter(&paints);
    host.reset();
}

// The vertical scroll bar paints when its thumb moves, not for every new range or position: a row
// arriving below the view of a long list leaves the thumb where it is.
TEST_F(ListWndTest, TheScrollBarPaintsOnlyWhenItsThumbMoves)
{
    LoadNames(Numbered(2000));
    Make();
    Pump();
    PaintCounter paints;
    QScrollBar* bar = list->VertScrollBar();
    bar->installEventFilter(&paints);
    std::thread messaging([&] { feed.Add(5000, cachetest::Fields(100000, "below")); });
    messaging.join();
    ASSERT_TRUE(PumpUntil([&] { return bar->maximum() == 2001 - 10; }));
    Pump();
    EXPECT_EQ(paints.count, 0);

    list->ScrollTo(1000);
    ASSERT_TRUE(PumpUntil([&] { return paints.count > 0; }));
    bar->removeEventFilter(&paints);
}

// A cell's text is laid out once and drawn as the painter's rectangle form draws it: the same
// pixels for each alignment, font and emphasis (a second copy a pixel to the right), clipped
// alike in a cell lower than the font; it fits exactly when the Qt measurer says so. A text that
// form would expand (a tab, a break) or that ends in a blank is left to the caller.
TEST(ListCellText, DrawsAsThePaintersRectangleFormAndFitsAsTheQtMeasurer)
{
    const QFont fonts[] = {QFont(QStringLiteral("DejaVu Sans"), 9), QFont(QStringLiteral("DejaVu Sans Mono"), 11),
                           QFont(QStringLiteral("DejaVu Serif"), 10, QFont::Bold)};
    const QString texts[] = {QStringLiteral("GAZP"), QStringLiteral("1234.56789"), QStringLiteral("+0.00120"),
                             QStringLiteral("16/12/26 10:31:05"), QStringLiteral(" lead"),
                             QStringLiteral("\u00DCml\u00E4ut \u00B1Last"), QStringLiteral("i")};
    const int alignments[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    const QRect cells[] = {QRect(5, 2, 220, 16), QRect(7, 3, 230, 8)};
    for (const QFont& font : fonts)
        for (const QString& text : texts)
            for (int alignment : alignments)
                for (const QRect& cell : cells)
                    for (int copies : {1, 2}) {
                        const int flags = alignment | Qt::AlignVCenter | Qt::TextSingleLine;
                        QImage ours(260, 24, QImage::Format_RGB32), reference(260, 24, QImage::Format_RGB32);
                        ours.fill(Qt::white);
                        reference.fill(Qt::white);
                        {
                            QPainter p(&ours);
                            p.setFont(font);
                            ASSERT_TRUE(DrawListCellText(p, cell, flags, text, copies)) << text.toStdString();
                        }
                        {
                            QPainter p(&reference);
                            p.setFont(font);
                            for (int i = 0; i < copies; ++i) p.drawText(cell.translated(i, 0), flags, text);
                        }
                        EXPECT_TRUE(ours == reference) << font.family().toStdString() << " '" << text.toStdString()
                                                       << "' alignment " << alignment << " copies " << copies
                                                       << " cell height " << cell.height();
                    }

    QImage image(200, 24, QImage::Format_RGB32);
    QPainter p(&image);
    const QString text = QStringLiteral("16/12/26 10:31:05");
    const int width = int(std::ceil(QFontMetricsF(p.font()).horizontalAdvance(text) - 1e-6));
    EXPECT_TRUE(DrawListCellText(p, QRect(0, 0, width, 16), Qt::AlignLeft, text));
    EXPECT_FALSE(DrawListCellText(p, QRect(0, 0, width - 1, 16), Qt::AlignLeft, text));
    for (const char* odd : {"a\tb", "a\nb", "trailing ", ""})
        EXPECT_FALSE(DrawListCellText(p, QRect(0, 0, 180, 16), Qt::AlignLeft, QString::fromLatin1(odd))) << odd;
}

// With the Qt measurer a list keeps its cells' layouts (and cut texts) from paint to paint; what it
// paints is what the plain path paints, which lays every text out anew and asks the measurer (here
// one that measures as the Qt one): whole, cut for each room as the column narrows and widens
// again, texts the painter's rectangle form must draw (a tab, a trailing blank), and numbers, moments
// and signs, which the list lays out and cuts without the text shaper.
TEST_F(ListWndTest, KeptCellLayoutsPaintAsFreshOnesAtEveryColumnWidth)
{
    struct AsQt final : TextMeasurer {
        QtTextMeasurer qt;
        int TextWidth(const LogFont& f, const QString& t) const override { return qt.TextWidth(f, t); }
        int TextHeight(const LogFont& f, const QString& t) const override { return qt.TextHeight(f, t); }
        int AverageCharWidth(const LogFont& f) const override { return qt.AverageCharWidth(f); }
    };
    const QtTextMeasurer qtMeasurer;
    const AsQt fresh;
    LoadNames({"GAZP", "16/12/26 10:31:05", "a rather long instrument name", "tab\there", "blank ", "\u00DCml\u00E4ut",
               "iiiiiiiiiiiiiiiiiiiiiiii", "WWWWWWWWWWWW", "-17.5 (3%)", "  1234.56789"});
    cache.listKeySuffix = QStringLiteral(" \u00B1Last"); // the right-aligned column cut too
    std::optional<ScopedTextMeasurer> measuring(std::in_place, qtMeasurer);
    Make(0, 400);
    measuring.reset();
    const QRect view = list->ClientRect();
    auto paintedWith = [&](const TextMeasurer& m) {
        const ScopedTextMeasurer use(m);
        return list->grab(view).toImage();
    };
    const int wide = columns.GetWidth(0);
    // The narrowest leave room for a character and the ellipsis, and for less than the ellipsis.
    for (const int width : {wide, 60, wide, 35, 60, wide + 40, 20, 9}) {
        columns.SetWidth(0, width);
        columns.SetWidth(1, width / 2);
        const QImage kept = paintedWith(qtMeasurer);
        EXPECT_TRUE(kept == paintedWith(fresh)) << "column width " << width;
        EXPECT_TRUE(kept == paintedWith(qtMeasurer)) << "column width " << width << ", painted again";
    }
}

// A thumb that moves repaints the strip of the bar it moved over, and the bar then looks as one
// painted whole: what the window shows of it after each scroll is what a whole repaint shows.
TEST_F(ListWndTest, AMovingThumbRepaintsItsStripAndTheBarLooksAsPaintedWhole)
{
    LoadNames(Numbered(400));
    Make();
    Pump();
    QScrollBar* bar = list->VertScrollBar();
    struct Paints final : QObject {
        std::vector<QRect> rects;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint) rects.push_back(static_cast<QPaintEvent*>(e)->region().boundingRect());
            return false;
        }
    } paints;
    bar->installEventFilter(&paints);
    // What the window shows of the bar (its backing store), not a fresh rendering of it.
    auto shown = [&] {
        const QRect r(bar->mapTo(host.get(), QPoint()), bar->size());
        return QGuiApplication::primaryScreen()->grabWindow(host->winId()).toImage().copy(r);
    };
    // Some of these leave the thumb where it is, some move it a pixel, some reach an end.
    for (const std::int32_t first : {1, 2, 40, 41, 200, 390, 389, 0, 200}) {
        list->ScrollTo(first);
        Pump();
        const QImage moved = shown();
        bar->repaint();
        EXPECT_TRUE(moved == shown()) << "scrolled to " << first;
    }
    paints.rects.clear();
    list->ScrollTo(230);
    Pump();
    ASSERT_EQ(paints.rects.size(), 1u);
    EXPECT_LT(paints.rects[0].height(), bar->height() / 2) << "the whole bar repainted for a thumb move";
    bar->removeEventFilter(&paints);
}

// A stream of changes from the messaging thread, faster than the display, repaints the list at most
// once a frame (60 a second), and a paint follows the last change.
TEST_F(ListWndTest, ChangesFromAnotherThreadPaintAtMostOnceAFrame)
{
    // Paints are counted by the list itself: an event filter would also read the events the
    // messaging thread posts, through Qt's queue, which the thread sanitizer cannot follow.
    struct CountingList final : CFEListWnd {
        using CFEListWnd::CFEListWnd;
        void paintEvent(QPaintEvent* e) override
        {
            ++count;
            CFEListWnd::paintEvent(e);
        }
        std::atomic<int> count{0};
    };
    LoadNames(Numbered(20));
    CountingList& paints = *Make<CountingList>();
    Pump();
    std::atomic<bool> done{false};
    std::atomic<int> beforeLast{0}; // paints begun before the last change
    QElapsedTimer clock;
    clock.start();
    std::thread messaging([&] {
        for (int i = 0; i < 300; ++i) {
            feed.Update(4, cachetest::Fields(40, "row103 v" + std::to_string(i))); // shown at index 3
            if (i == 299) beforeLast = paints.count.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    messaging.join();
    const qint64 elapsed = clock.elapsed();
    const int during = paints.count;
    // The frames the stream lasted, one the refresh at its start, one the paint under way.
    EXPECT_LE(during, elapsed * 60 / 1000 + 2) << during << " paints in " << elapsed << " ms";
    EXPECT_GE(during, 1);
    EXPECT_TRUE(PumpUntil([&] { return paints.count > beforeLast; })) << "the last change was not painted";
}

TEST_F(ListWndTest, ATextAsWideAsItsColumnsSampleShowsWholeAndCutCellsOnTheScreenAreReported)
{
    // The fixture's "Name" sample has 12 characters of 7 pixels: its column starts 84 pixels wide
    // plus the padding the painter leaves on either side.
    std::vector<std::string> names = Numbered(20);
    names[0] = "abcdefghijkl";        // as wide as the sample
    names[15] = "abcdefghijklmnopqr"; // wider, off the screen at first
    LoadNames(names);
    Make(0, 400);
    ASSERT_EQ(columns.GetWidth(0), 84 + 2 * kCellTextPadding);
    EXPECT_TRUE(list->FindCutCells().empty());

    list->ScrollTo(10);
    std::vector<CutListCell> cut = list->FindCutCells();
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].row, 15);
    EXPECT_EQ(cut[0].column, 0);
    EXPECT_EQ(cut[0].caption, QStringLiteral("Name"));
    EXPECT_EQ(cut[0].text, QStringLiteral("abcdefghijklmnopqr"));
    EXPECT_EQ(cut[0].textWidth, 18 * 7);
    EXPECT_EQ(cut[0].room, 84);

    // One pixel narrower and the sample-wide text no longer fits.
    list->ScrollTo(0);
    columns.SetWidth(0, 84 + 2 * kCellTextPadding - 1);
    cut = list->FindCutCells();
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].row, 0);
    EXPECT_EQ(cut[0].room, 83);
}

TEST_F(ListWndTest, PaintShowsStripesGridSelectionAndRowColours)
{
    StripedColours colours;
    CColorTable& table = colours.table;
    constexpr std::int32_t g = StripedColours::kGroup;
    table.SetColor(g, 4, RGB(160, 160, 160)); // Grid
    table.SetColor(g, 7, RGB(0, 80, 200));    // SelectionAct
    table.SetColor(g, 8, RGB(200, 200, 200)); // SelectionInact
    LoadNames({"alpha", "beta", "bravo", "charlie", "delta", "echo", "foxtrot"});
    cache.colouredRow = 5;
    cache.rowColor = static_cast<std::int32_t>(RGB(250, 220, 120));
    Make();
    Focus(false); // the offscreen window may have given the list the focus when it was shown
    list->SelectRow(2, false);

    const auto pixel = [&](const QImage& image, int visibleRow, int x = 250, int dy = kRowHeight / 2) {
        return ToColorRef(image.pixelColor(x, visibleRow * kRowHeight + dy));
    };
    QImage image = list->grab().toImage();
    EXPECT_EQ(pixel(image, 0), RGB(255, 255, 255));
    EXPECT_EQ(pixel(image, 1), RGB(224, 240, 224));
    EXPECT_EQ(pixel(image, 1, 250, 0), RGB(160, 160, 160)); // grid line on the row's top edge
    EXPECT_EQ(pixel(image, 2), RGB(255, 255, 255));         // current, but the list has no focus
    EXPECT_EQ(pixel(image, 5), RGB(250, 220, 120));         // the model's own row colour
    EXPECT_EQ(pixel(image, 8), RGB(255, 255, 255));         // past the last row: background only

    Focus();
    image = list->grab().toImage();
    EXPECT_EQ(pixel(image, 2), RGB(0, 80, 200));
    EXPECT_TRUE(image.save(QStringLiteral(TEST_OUTPUT_DIR "/list-window.png")));

    // Without the focus a list with flag 0x4 keeps showing its selection, inactive.
    Focus(false);
    host.reset();
    Make(FEW_KEEPSELECTION);
    Focus(false);
    list->SelectRow(3, false);
    image = list->grab().toImage();
    EXPECT_EQ(pixel(image, 3), RGB(200, 200, 200));
    host.reset();
}

} // namespace

// What the screen shows is what a fresh paint of the rows shows, whatever the rows did in between:
// rows coming, going and moving above, inside and below the view and across its top row, and rows
// changing in place, from the messaging thread, while the user scrolls and moves the current row.
// The screen is the window's backing store, painted only where the list asked for a repaint; a
// row that moved without its band being repainted would leave one row's cells beside another's.
TEST_F(ListWndTest, TheScreenShowsTheRowsAsAFreshPaintAfterAnyChanges)
{
    LoadNames(Numbered(60)); // keys 10 .. 600, ids 1 .. 60
    Make();
    list->ScrollTo(20);
    list->SelectRow(25, false);
    Pump();
    const QRect view = list->ClientRect();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The list as the screen shows it, and as it paints afresh, with no change between the two.
    auto shown = [&] {
        const QPoint at = list->mapTo(host.get(), view.topLeft());
        return screen->grabWindow(host->winId(), at.x(), at.y(), view.width(), view.height()).toImage();
    };
    auto fresh = [&] { return list->grab(view).toImage(); };
    auto same = [&] {
        DSLockGuard lock(manager, "test");
        return shown().convertToFormat(QImage::Format_RGB32) == fresh().convertToFormat(QImage::Format_RGB32);
    };
    ASSERT_TRUE(same()) << "the screen differs from a fresh paint before any change";

    std::mt19937 random(20261216);
    std::vector<std::uint32_t> ids;
    for (std::uint32_t id = 1; id <= 60; ++id) ids.push_back(id);
    std::uint32_t nextId = 1000;
    for (int round = 0; round < 300; ++round) {
        const std::int32_t first = list->GetFirstRow();
        // The changes come while the list paints: the thread runs as the events are processed.
        std::atomic<bool> through{false};
        std::thread messaging([&] {
            const int changes = 1 + static_cast<int>(random() % 6);
            for (int c = 0; c < changes; ++c) {
                // Keys around the view's top (first * 10 or so) half of the time.
                const std::uint32_t key = random() % 2 ? static_cast<std::uint32_t>(std::max(1, first * 10 + static_cast<int>(random() % 120) - 60))
                                                       : 1 + static_cast<std::uint32_t>(random() % 900);
                const std::uint32_t id = ids[random() % ids.size()];
                const std::string name = "r" + std::to_string(key) + "/" + std::to_string(round);
                switch (random() % 4) {
                case 0:
                    feed.Add(nextId, cachetest::Fields(key, name));
                    ids.push_back(nextId++);
                    break;
                case 1:
                    if (ids.size() > 30) {
                        feed.Delete(id);
                        ids.erase(std::find(ids.begin(), ids.end(), id));
                    }
                    break;
                case 2: feed.Update(id, cachetest::Fields(key, name)); break; // moves the row
                default: {
                    // The same key, a new text: changes in place.
                    std::uint32_t held = 0;
                    {
                        DSLockGuard lock(manager, "test");
                        const std::int32_t at = cache.IndexOfId(id);
                        if (at >= 0) held = cache.RowAt(at).key;
                    }
                    if (held) feed.Update(id, cachetest::Fields(held, name + " same key"));
                }
                }
                if (c % 2) std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            through = true;
        });
        while (!through) QCoreApplication::processEvents();
        messaging.join();
        if (round % 7 == 3) list->SelectRow(list->GetFirstRow() + static_cast<std::int32_t>(random() % 10), false);
        if (round % 11 == 5) list->ScrollTo(static_cast<std::int32_t>(random() % 40));
        // The refresh waits for the end of a display frame at most.
        const bool agree = PumpUntil(same, 1000);
        ASSERT_TRUE(agree) << "round " << round << ": the screen shows other rows than a fresh paint; rows "
                           << list->GetFirstRow() << " on";
    }
}
