// The owner-drawn scroll bar and its off-screen painting: geometry and hit codes, the pictures it
// draws, presses with auto-repeat, dragging, keys and wheel, and the notices its parent gets.
#include "FeWindow.h"
#include "QtPump.h"
#include "ScrollBarEx.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// A framework window holding a bar; it records the notices.
class Host : public FeWidget {
public:
    // wparam carries the bar's id and lparam its position, so a notice from the fixture's bar at
    // 51 is stored as (77, 51).
    Host()
    {
        HandleMessage(UM_SCROLLBAREX, [this](FeMessage& m) -> std::intptr_t {
            notices.emplace_back(static_cast<int>(m.wparam), static_cast<int>(m.lparam));
            return 1;
        });
    }
    std::vector<std::pair<int, int>> notices;
};

void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    // Qt reports the buttons held after the event: a release leaves none. A move keeps the button
    // in the held set but names no button as its cause.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), type == QEvent::MouseMove ? Qt::NoButton : button,
                  held, Qt::NoModifier);
    // sendEvent delivers at once, so callers can check the bar on the next line without pumping
    // events.
    QApplication::sendEvent(w, &e);
}

void Key(QWidget* w, int key)
{
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void Wheel(QWidget* w, int delta)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    // The pixel delta stays empty and only the angle delta is given; 120 units make one notch of a
    // common wheel.
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

QRgb Face() { return ToQColor(GetSysColor(COLOR_BTNFACE)).rgb(); }

// Holds a shown bar inside a recording parent. The tests derive expected pixels from Arrow()
// because the arrow length comes from the style and differs between platforms.
struct ScrollBarExTest : ::testing::Test {
    // A vertical bar 300 pixels long, range 0..100, a fixed thumb of 20 pixels.
    ScrollBarExTest()
    {
        host.resize(100, 320);
        // The host is the parent and deletes the bar, so the raw pointer needs no delete. 77 is
        // the id that notices carry.
        bar = new CScrollBarEx(Qt::Vertical, 77, &host);
        bar->setGeometry(0, 0, bar->CrossExtent(), 300);
        bar->SetRange(0, 100);
        bar->SetPageStep(10);
        bar->SetLineStep(1);
        bar->SetThumbSize(CScrollBarEx::ThumbFixed, 20);
        host.show();
        vornatest::Pump();
    }
    int Arrow() const { return bar->style()->pixelMetric(QStyle::PM_ScrollBarExtent); }
    int Mid() const { return bar->width() / 2; }

    Host host;
    CScrollBarEx* bar = nullptr;
};

TEST_F(ScrollBarExTest, ExtentAcrossIsTheSystemWidthPlusTwoAndTwoMoreWithABorder)
{
    EXPECT_EQ(bar->CrossExtent(), Arrow() + 2);
    CScrollBarEx bordered(Qt::Horizontal, 1, nullptr, true);
    EXPECT_EQ(bordered.CrossExtent(), Arrow() + 4);
    EXPECT_EQ(bordered.height(), Arrow() + 4);
}

TEST_F(ScrollBarExTest, ThumbFollowsThePositionAndEachPartAnswersItsHitCode)
{
    const int a = Arrow();
    const int track = 300 - 2 * a;
    EXPECT_EQ(bar->TrackRect(), QRect(0, a, bar->width(), track));

    bar->SetPos(50);
    // The thumb's top can travel over track - 20 pixels. With 16-pixel arrows the track is 268, so
    // position 50 gives 50 * 248 / 100 = 124 and start is 140.
    const int start = a + 50 * (track - 20) / 100; // truncated
    EXPECT_EQ(bar->ThumbRect(), QRect(0, start, bar->width(), 20));

    // Each boundary is tested from both sides. With 16-pixel arrows the thumb covers 140 to 159,
    // so 139 is still the upper track and 160 the lower one; 400 lies outside the bar.
    const struct {
        int y;
        int hit;
    } cases[] = {
        {0, CScrollBarEx::HitTopArrow},
        {a - 1, CScrollBarEx::HitTopArrow},
        {299, CScrollBarEx::HitBottomArrow},
        {a, CScrollBarEx::HitTopTrack},
        {start - 1, CScrollBarEx::HitTopTrack},
        {start, CScrollBarEx::HitThumb},
        {start + 19, CScrollBarEx::HitThumb},
        {start + 20, CScrollBarEx::HitBottomTrack},
        {300 - a - 1, CScrollBarEx::HitBottomTrack},
        {400, CScrollBarEx::HitNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bar->HitTest(QPoint(Mid(), c.y)), c.hit) << "y " << c.y;

    // Horizontal bars answer their own codes.
    CScrollBarEx h(Qt::Horizontal, 2);
    h.resize(300, h.CrossExtent());
    h.SetRange(0, 10);
    h.SetPos(0);
    EXPECT_EQ(h.HitTest(QPoint(1, 3)), CScrollBarEx::HitLeftArrow);
    EXPECT_EQ(h.HitTest(QPoint(298, 3)), CScrollBarEx::HitRightArrow);
    EXPECT_EQ(h.HitTest(QPoint(a, 3)), CScrollBarEx::HitThumb);
    EXPECT_EQ(h.HitTest(QPoint(200, 3)), CScrollBarEx::HitRightTrack);
    // At the end of the range the thumb has left this point, so the same pixel that answered
    // HitThumb now answers HitLeftTrack.
    h.SetPos(10);
    EXPECT_EQ(h.HitTest(QPoint(a, 3)), CScrollBarEx::HitLeftTrack);
}

TEST_F(ScrollBarExTest, ThumbSizeModesAndRangesThatWouldDivideByZero)
{
    const int track = 300 - 2 * Arrow();
    bar->SetThumbSize(CScrollBarEx::ThumbPercent, 25);
    EXPECT_EQ(bar->ThumbLength(), track / 4);
    bar->SetThumbSize(CScrollBarEx::ThumbFixed, 5000);
    EXPECT_EQ(bar->ThumbLength(), track) << "a thumb never outgrows its track";
    bar->SetThumbSize(CScrollBarEx::ThumbSystem, 0);
    EXPECT_EQ(bar->ThumbLength(), Arrow());

    // An empty range: the thumb rests at the track's start and a drag does not move it.
    bar->SetRange(7, 7);
    EXPECT_EQ(bar->GetPos(), 7);
    EXPECT_EQ(bar->ThumbRect().top(), Arrow());
    // A thumb filling its track: dragging it leaves the position at the minimum.
    bar->SetRange(0, 100);
    // The thumb's room is now track - track = 0 pixels, the divisor when a drag is turned into a
    // position, so this case needs its own answer.
    bar->SetThumbSize(CScrollBarEx::ThumbPercent, 100);
    const QPoint on = bar->ThumbRect().center();
    Mouse(bar, QEvent::MouseButtonPress, on);
    Mouse(bar, QEvent::MouseMove, on + QPoint(0, 40));
    Mouse(bar, QEvent::MouseButtonRelease, on + QPoint(0, 40));
    EXPECT_EQ(bar->GetPos(), 0);

    // Positions are clamped into the range, and steps near the ends do not wrap round.
    bar->SetRange(-5, 5);
    bar->SetPos(99);
    EXPECT_EQ(bar->GetPos(), 5);
    bar->SetRange(0, std::numeric_limits<int>::max());
    // From here a step of 10 would pass the largest int, and signed overflow is undefined in C++,
    // so the step has to be limited without forming that sum as an int.
    bar->SetPos(std::numeric_limits<int>::max() - 1);
    bar->Step(10);
    EXPECT_EQ(bar->GetPos(), std::numeric_limits<int>::max());
}

TEST_F(ScrollBarExTest, PictureShowsTheThumbWhereThePositionPutsItAndThePressedPage)
{
    bar->SetPos(0);
    QImage top = bar->grab().toImage();
    bar->SetPos(100);
    QImage bottom = bar->grab().toImage();
    bottom.save(QStringLiteral(TEST_OUTPUT_DIR "/scrollbar_at_end.png")); // for a person to look at
    const int a = Arrow();
    const int x = Mid();
    // The thumb's face at the track's start, then at its end; the track's colour where it left.
    EXPECT_EQ(top.pixel(x, a + 10), Face());
    EXPECT_NE(bottom.pixel(x, a + 10), Face());
    EXPECT_EQ(bottom.pixel(x, 300 - a - 10), Face());
    EXPECT_NE(top.pixel(x, 300 - a - 10), Face());
    // At position 0 the thumb ends 20 pixels below the arrow, so a + 40 is bare track in the first
    // picture, as a + 10 is in the second.
    EXPECT_EQ(top.pixel(x, a + 10 + 30), bottom.pixel(x, a + 10)) << "the bare track looks the same";

    // Pressing the track below the thumb darkens that page while the button is held.
    bar->SetPos(0);
    const QColor bare = top.pixelColor(x, 200);
    Mouse(bar, QEvent::MouseButtonPress, QPoint(x, 200));
    ASSERT_TRUE(bar->IsPagePressed());
    // The press has also moved the bar one page, from 0 to 10. With 16-pixel arrows the thumb then
    // covers 40 to 59, so pixel 200 is still in the pressed page.
    const QImage pressed = bar->grab().toImage();
    EXPECT_LT(pressed.pixelColor(x, 200).lightness(), bare.lightness());
    Mouse(bar, QEvent::MouseButtonRelease, QPoint(x, 200));
    EXPECT_FALSE(bar->IsPagePressed());
    EXPECT_EQ(bar->grab().toImage().pixelColor(x, 250), bare);

    // Under the cursor the thumb takes the hover colour; it goes when the cursor leaves.
    bar->SetPos(0);
    // Pixel 5 lies on the top arrow, not on the thumb: being hot belongs to the whole bar, and the
    // thumb's colour follows it.
    Mouse(bar, QEvent::MouseMove, QPoint(x, 5));
    ASSERT_TRUE(bar->IsHot());
    EXPECT_NE(bar->grab().toImage().pixel(x, a + 10), Face());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bar, &leave);
    EXPECT_FALSE(bar->IsHot());
    EXPECT_EQ(bar->grab().toImage().pixel(x, a + 10), Face());
}

TEST_F(ScrollBarExTest, ArrowPressStepsAtOnceThenRepeatsAfterTheDelayUntilReleased)
{
    bar->SetPos(50);
    std::vector<qint64> stepsAt;
    QElapsedTimer clock;
    int last = 50;
    QObject::connect(bar, &CScrollBarEx::positionNotified, [&](int, int pos) {
        // Notices may repeat a position, so only changes are timed.
        if (pos != last) {
            stepsAt.push_back(clock.elapsed());
            last = pos;
        }
    });
    clock.start();
    Mouse(bar, QEvent::MouseButtonPress, QPoint(Mid(), 300 - 3)); // the bottom arrow
    EXPECT_EQ(bar->GetPos(), 51) << "one line at once";
    EXPECT_TRUE(bar->IsSecondPressed());
    ASSERT_FALSE(host.notices.empty());
    EXPECT_EQ(host.notices.back(), std::make_pair(77, 51));
    EXPECT_EQ(bar->TipText(), QStringLiteral("51"));

    ASSERT_TRUE(vornatest::PumpUntil([&] { return bar->GetPos() >= 53; }, 10000));
    ASSERT_GE(stepsAt.size(), 3u);
    // stepsAt[0] is the immediate step of the press, so index 1 is the first automatic one. It is
    // due after the delay and one repeat interval; 20 ms are allowed for timers that fire early.
    EXPECT_GE(stepsAt[1], CScrollBarEx::kRepeatDelayMs + CScrollBarEx::kRepeatMs - 20)
        << "the automatic steps wait for the delay";

    Mouse(bar, QEvent::MouseButtonRelease, QPoint(Mid(), 300 - 3));
    EXPECT_EQ(bar->PressedPart(), CScrollBarEx::HitNone);
    EXPECT_FALSE(bar->IsSecondPressed());
    const int released = bar->GetPos();
    // The condition is never true, so this only lets three repeat intervals go by while events are
    // handled.
    vornatest::PumpUntil([] { return false; }, 3 * CScrollBarEx::kRepeatMs);
    EXPECT_EQ(bar->GetPos(), released) << "no step after the release";
}

TEST_F(ScrollBarExTest, CursorLeavingThePressedPartStopsItsStepsAndADisabledArrowIgnoresClicks)
{
    bar->SetPos(50);
    const QPoint below(Mid(), 250);
    Mouse(bar, QEvent::MouseButtonPress, below);
    EXPECT_EQ(bar->GetPos(), 60) << "one page at once";
    // The cursor goes to the top arrow while the button is held: the page is no longer pressed.
    Mouse(bar, QEvent::MouseMove, QPoint(Mid(), 2));
    // Waits instead of checking at once, so the bar may drop the pressed state on a later timer
    // tick.
    ASSERT_TRUE(vornatest::PumpUntil([&] { return !bar->IsPagePressed(); }, 5000));
    // Lasts the first delay plus three repeats, long enough for steps to show if they went on.
    vornatest::PumpUntil([] { return false; }, CScrollBarEx::kRepeatDelayMs + 3 * CScrollBarEx::kRepeatMs);
    EXPECT_EQ(bar->GetPos(), 60);
    Mouse(bar, QEvent::MouseButtonRelease, QPoint(Mid(), 2));

    bar->EnableArrow(true, false);
    Mouse(bar, QEvent::MouseButtonPress, QPoint(Mid(), 2));
    Mouse(bar, QEvent::MouseButtonRelease, QPoint(Mid(), 2));
    EXPECT_EQ(bar->GetPos(), 60);
    EXPECT_FALSE(bar->IsFirstPressed());

    bar->setEnabled(false);
    Mouse(bar, QEvent::MouseButtonPress, below);
    Mouse(bar, QEvent::MouseButtonRelease, below);
    EXPECT_EQ(bar->GetPos(), 60) << "a disabled bar ignores presses";
}

TEST_F(ScrollBarExTest, DraggingTheThumbMapsTheCursorOntoTheRangeAndClamps)
{
    const int a = Arrow();
    // The thumb's travel in pixels. With 16-pixel arrows it is 248, so moving by 124 gives 124 *
    // 100 / 248 = 50.
    const int room = 300 - 2 * a - 20;
    bar->SetPos(0);
    const QPoint grip(Mid(), a + 5); // five pixels into the thumb
    Mouse(bar, QEvent::MouseButtonPress, grip);
    ASSERT_TRUE(bar->IsDragging());
    host.notices.clear();
    Mouse(bar, QEvent::MouseMove, QPoint(Mid(), a + 5 + room / 2));
    EXPECT_EQ(bar->GetPos(), (room / 2) * 100 / room);
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(host.notices.back().second, bar->GetPos());
    Mouse(bar, QEvent::MouseMove, QPoint(Mid(), 1000));
    EXPECT_EQ(bar->GetPos(), 100);
    Mouse(bar, QEvent::MouseMove, QPoint(Mid(), -1000));
    EXPECT_EQ(bar->GetPos(), 0);
    Mouse(bar, QEvent::MouseButtonRelease, QPoint(Mid(), -1000));
    EXPECT_FALSE(bar->IsDragging());
}

TEST_F(ScrollBarExTest, KeysAndWheelMoveByLinesAndPagesAndTellTheParent)
{
    const struct {
        int key;
        int from;
        int to;
    } cases[] = {
        {Qt::Key_PageUp, 50, 40},  {Qt::Key_PageDown, 50, 60}, {Qt::Key_Home, 50, 0}, {Qt::Key_End, 50, 100},
        {Qt::Key_Down, 50, 51},    {Qt::Key_Right, 50, 51},    {Qt::Key_Up, 50, 49},  {Qt::Key_Left, 50, 49},
        {Qt::Key_PageDown, 95, 100}, {Qt::Key_Up, 0, 0},
    };
    for (const auto& c : cases) {
        bar->SetPos(c.from);
        // Drops whatever SetPos may have reported, so the count covers the key alone.
        host.notices.clear();
        Key(bar, c.key);
        EXPECT_EQ(bar->GetPos(), c.to) << "key " << c.key << " from " << c.from;
        // Up from 0 cannot move and must send nothing; PageDown from 95 moves by 5, cut at 100,
        // and still sends one.
        EXPECT_EQ(host.notices.size(), c.from == c.to ? 0u : 1u) << "notice only when it moved";
    }

    bar->SetPos(50);
    host.notices.clear();
    // A notch moves a page of 10, not a line: 50 to 60, then two notches back to 40.
    Wheel(bar, -120); // towards the user: on, as a list scrolls
    EXPECT_EQ(bar->GetPos(), 60);
    Wheel(bar, 120);
    Wheel(bar, 120);
    EXPECT_EQ(bar->GetPos(), 40);
    EXPECT_EQ(host.notices.size(), 3u);
}

TEST_F(ScrollBarExTest, FocusMarkBlinks)
{
    bar->setFocus();
    host.activateWindow();
    // Real focus depends on the window system, so the event is also sent directly.
    QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
    QApplication::sendEvent(bar, &in);
    ASSERT_TRUE(bar->BlinkOn());
    ASSERT_TRUE(vornatest::PumpUntil([&] { return !bar->BlinkOn(); }, 5000));
    ASSERT_TRUE(vornatest::PumpUntil([&] { return bar->BlinkOn(); }, 5000));
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(bar, &out);
    EXPECT_FALSE(bar->BlinkOn());
}

TEST(MemDC, DrawsOffScreenAndCopiesToTheRectangleOnEnd)
{
    QImage target(40, 30, QImage::Format_ARGB32);
    target.fill(Qt::white);
    {
        QPainter p(&target);
        // Declared after p, so it is destroyed first and copies while p is still painting on
        // target.
        CMemDC dc(p, QRect(10, 5, 20, 10));
        ASSERT_TRUE(dc.IsActive());
        // Local coordinates start at the rectangle's corner: (10, 5) becomes (0, 0).
        EXPECT_EQ(dc.ToLocal(QRect(10, 5, 20, 10)), QRect(0, 0, 20, 10));
        dc.Painter().fillRect(QRect(0, 0, 20, 10), Qt::red);
        dc.Begin(p, QRect(0, 0, 40, 30)); // already active: ignored
        EXPECT_EQ(dc.Picture().size(), QSize(20, 10));
        EXPECT_EQ(target.pixelColor(15, 8), QColor(Qt::white)) << "nothing reaches the target before the end";
    } // the destructor copies
    // The rectangle covers x 10 to 29 and y 5 to 14, so these two pixels are its first and last
    // corners and the next two lie one pixel outside.
    EXPECT_EQ(target.pixelColor(10, 5), QColor(Qt::red));
    EXPECT_EQ(target.pixelColor(29, 14), QColor(Qt::red));
    EXPECT_EQ(target.pixelColor(9, 5), QColor(Qt::white));
    EXPECT_EQ(target.pixelColor(30, 14), QColor(Qt::white));

    // Ended without copying, the target stays as it was; a second end does nothing.
    QImage untouched(10, 10, QImage::Format_ARGB32);
    untouched.fill(Qt::white);
    QPainter p(&untouched);
    CMemDC dc(p, untouched.rect());
    dc.Painter().fillRect(untouched.rect(), Qt::blue);
    dc.End(false);
    // The first end discarded the picture, so this one must not copy it although it asks to.
    dc.End(true);
    p.end();
    EXPECT_EQ(untouched.pixelColor(5, 5), QColor(Qt::white));
}

} // namespace
