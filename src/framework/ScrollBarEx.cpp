/*
 * Draws and drives a scroll bar by hand while QScrollBar keeps the value, range and steps. The
 * part rectangles are computed afresh from the widget's size, and painting, hit testing and
 * dragging share them. A press stores the part hit in pressedPart_ and sets captured_; dragging
 * then follows mouse moves, while arrows and track repeat through timers and RepeatStep until the
 * release. Input handlers report through Notify, by signal and by a message to the parent, whereas
 * SetRange, SetPos and Step leave that to their caller.
 */
#include "ScrollBarEx.h"

#include "FeWindow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPolygon>
#include <QStyle>
#include <QTimerEvent>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr COLORREF kTrackColor = RGB(0xE8, 0xE8, 0xE8);
constexpr COLORREF kPagePressedColor = RGB(0x69, 0x69, 0x69);
constexpr COLORREF kHotThumbColor = RGB(0xDA, 0xEA, 0xF7);
constexpr COLORREF kDraggedThumbColor = RGB(0xC4, 0xDC, 0xF0);

QColor Sys(int index) { return ToQColor(GetSysColor(index)); }

// A button face with a raised (or, pressed, sunken) edge.
void DrawFace(QPainter& p, const QRect& r, const QColor& face, bool sunken)
{
    if (r.width() <= 0 || r.height() <= 0)
        return;
    p.fillRect(r, face);
    // Light falls from the top left; swapping the two roles makes the face look pressed in. The
    // dark lines are drawn second and so own the two shared corners.
    const QColor light = Sys(sunken ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
    const QColor dark = Sys(sunken ? COLOR_BTNHIGHLIGHT : COLOR_3DDKSHADOW);
    p.setPen(light);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(dark);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

} // namespace

// ---- CMemDC ----------------------------------------------------------------------------------

void CMemDC::Begin(QPainter& target, const QRect& rect)
{
    // While a buffer is active a second Begin changes nothing, so the first target and its drawing
    // are kept.
    if (IsActive())
        return;
    target_ = &target;
    rect_ = rect;
    // At least one pixel each way, because a painter cannot work on a null pixmap.
    bitmap_ = QPixmap(std::max(1, rect.width()), std::max(1, rect.height()));
    bitmap_.fill(Qt::transparent);
    painter_.emplace(&bitmap_);
}

void CMemDC::End(bool copy)
{
    if (!IsActive())
        return;
    // The painter has to finish before its pixmap is drawn. With copy false the drawing is simply
    // dropped. The target is held by plain pointer and must live until this call.
    painter_.reset();
    if (copy && target_)
        target_->drawPixmap(rect_.topLeft(), bitmap_);
    target_ = nullptr;
}

// ---- CScrollBarEx ----------------------------------------------------------------------------

CScrollBarEx::CScrollBarEx(Qt::Orientation orientation, int id, QWidget* parent, bool bordered)
    : QScrollBar(orientation, parent), id_(id), bordered_(bordered)
{
    setObjectName(QStringLiteral("ScrollBarEx"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background, so paintEvent has to cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (Horizontal())
        setFixedHeight(CrossExtent());
    else
        setFixedWidth(CrossExtent());
}

// With a style extent of 16 this gives 18, or 20 with a border, whose pixel on each side Inner
// takes off again.
int CScrollBarEx::CrossExtent() const { return style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 + (bordered_ ? 2 : 0); }

QSize CScrollBarEx::sizeHint() const
{
    const int along = 4 * style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return Horizontal() ? QSize(along, CrossExtent()) : QSize(CrossExtent(), along);
}

void CScrollBarEx::SetRange(int minimum, int maximum, bool redraw)
{
    // A maximum below the minimum collapses to an empty range at the minimum, which ThumbRect and
    // the drag code handle.
    setRange(minimum, std::max(minimum, maximum));
    if (redraw)
        update();
}

void CScrollBarEx::SetPos(int v, bool redraw)
{
    setValue(std::clamp(v, minimum(), maximum()));
    if (redraw)
        update();
}

void CScrollBarEx::Step(int delta)
{
    // In 64 bits, so a step near the ends of the range does not wrap round.
    const long long next = std::clamp<long long>(static_cast<long long>(value()) + delta, minimum(), maximum());
    setValue(static_cast<int>(next));
    update();
}

// The value means pixels for ThumbFixed and per cent of the track for ThumbPercent; other modes
// ignore it. Fitting to the track waits until ThumbLength, so the size may be set before the bar
// has its final length.
void CScrollBarEx::SetThumbSize(int mode, int v)
{
    thumbMode_ = mode;
    thumbValue_ = std::max(0, v);
    update();
}

// A disabled arrow is drawn in the shadow colour and a press on it captures nothing. Keys, wheel
// and track still move the bar that way.
void CScrollBarEx::EnableArrow(bool first, bool enabled)
{
    (first ? firstEnabled_ : secondEnabled_) = enabled;
    update();
}

// ---- geometry ----

QRect CScrollBarEx::Inner() const { return bordered_ ? rect().adjusted(1, 1, -1, -1) : rect(); }

int CScrollBarEx::ArrowLength() const
{
    // With an extent of 16, a bar 200 long gets arrows of 16, while one 20 long gets two of 10 and
    // no track.
    const QRect r = Inner();
    const int length = Horizontal() ? r.width() : r.height();
    // Squares of the system width; on a bar too short for both they share its length.
    return std::clamp(style()->pixelMetric(QStyle::PM_ScrollBarExtent), 0, std::max(0, length / 2));
}

QRect CScrollBarEx::FirstArrowRect() const
{
    const QRect r = Inner();
    const int a = ArrowLength();
    return Horizontal() ? QRect(r.left(), r.top(), a, r.height()) : QRect(r.left(), r.top(), r.width(), a);
}

QRect CScrollBarEx::SecondArrowRect() const
{
    const QRect r = Inner();
    const int a = ArrowLength();
    // QRect::right is the last pixel inside, hence the + 1: on a bar covering 0 to 199 with arrows
    // of 16, this one covers 184 to 199.
    return Horizontal() ? QRect(r.right() + 1 - a, r.top(), a, r.height())
                        : QRect(r.left(), r.bottom() + 1 - a, r.width(), a);
}

QRect CScrollBarEx::TrackRect() const
{
    const QRect r = Inner();
    const int a = ArrowLength();
    if (Horizontal())
        return QRect(r.left() + a, r.top(), std::max(0, r.width() - 2 * a), r.height());
    return QRect(r.left(), r.top() + a, r.width(), std::max(0, r.height() - 2 * a));
}

int CScrollBarEx::ThumbLength() const
{
    const QRect t = TrackRect();
    const int track = Horizontal() ? t.width() : t.height();
    int length;
    switch (thumbMode_) {
    case ThumbFixed: length = thumbValue_; break;
    // 25 per cent of a track of 168 is 42. The product is taken in 64 bits so that a large value
    // cannot overflow before the division.
    case ThumbPercent: length = static_cast<int>(static_cast<long long>(track) * thumbValue_ / 100); break;
    default: length = style()->pixelMetric(QStyle::PM_ScrollBarExtent); break;
    }
    return std::clamp(length, 0, track);
}

QRect CScrollBarEx::ThumbRect() const
{
    const QRect t = TrackRect();
    const int track = Horizontal() ? t.width() : t.height();
    const int thumb = ThumbLength();
    // The value's share of the range becomes the same share of the free track. Range 0 to 100,
    // value 50, track 168 and thumb 16 give 50 * 152 / 100 = 76; at 100 the offset is 152 and the
    // thumb touches the end.
    const long long span = static_cast<long long>(maximum()) - minimum();
    // An empty range keeps the thumb at the track's start instead of dividing by zero.
    const int offset = span <= 0 ? 0 : static_cast<int>((static_cast<long long>(value()) - minimum()) * (track - thumb) / span);
    if (Horizontal())
        return QRect(t.left() + offset, t.top(), thumb, t.height());
    return QRect(t.left(), t.top() + offset, t.width(), thumb);
}

int CScrollBarEx::HitTest(const QPoint& p) const
{
    const bool h = Horizontal();
    if (FirstArrowRect().contains(p))
        return h ? HitLeftArrow : HitTopArrow;
    if (SecondArrowRect().contains(p))
        return h ? HitRightArrow : HitBottomArrow;
    // Tested before the track, because the thumb lies inside it. What remains is before or behind
    // the thumb, so comparing with its start is enough to choose the side.
    const QRect thumb = ThumbRect();
    if (thumb.contains(p))
        return HitThumb;
    if (TrackRect().contains(p)) {
        const int start = h ? thumb.left() : thumb.top();
        if (Along(p) >= start)
            return h ? HitRightTrack : HitBottomTrack;
        return h ? HitLeftTrack : HitTopTrack;
    }
    return HitNone;
}

// ---- drawing ----

void CScrollBarEx::paintEvent(QPaintEvent*)
{
    QPainter target(this);
    CMemDC dc(target, rect());
    const QRect client = dc.ToLocal(rect());
    if (bordered_) {
        dc.Painter().setPen(Sys(COLOR_BTNSHADOW));
        // A one-pixel outline reaches one pixel beyond the given width and height, so the
        // rectangle is made smaller to keep it inside.
        dc.Painter().drawRect(client.adjusted(0, 0, -1, -1));
    }
    DrawFirstArrow(dc, client);
    DrawTrack(dc, client);
    DrawSecondArrow(dc, client);
    // Last, since the thumb lies on top of the track.
    DrawThumb(dc, client);
}

void CScrollBarEx::DrawArrow(QPainter& p, const QRect& r, bool first, bool pressed, bool enabled)
{
    DrawFace(p, r, Sys(COLOR_BTNFACE), pressed);
    // A quarter of the shorter side, so a 16 by 18 button gets 4. The sign of tip turns the
    // triangle: negative points left or up.
    const int size = std::max(2, std::min(r.width(), r.height()) / 4);
    QPoint c = r.center();
    if (pressed)
        c += QPoint(1, 1);
    QPolygon glyph;
    if (Horizontal()) {
        const int tip = first ? -size : size;
        glyph << QPoint(c.x() + tip, c.y()) << QPoint(c.x() - tip, c.y() - size) << QPoint(c.x() - tip, c.y() + size);
    } else {
        const int tip = first ? -size : size;
        glyph << QPoint(c.x(), c.y() + tip) << QPoint(c.x() - size, c.y() - tip) << QPoint(c.x() + size, c.y() - tip);
    }
    const QColor ink = enabled && isEnabled() ? Sys(COLOR_BTNTEXT) : Sys(COLOR_BTNSHADOW);
    p.setPen(ink);
    p.setBrush(ink);
    p.drawPolygon(glyph);
    // The painter is shared with the later steps; a brush left set would fill the dotted rectangle
    // that DrawThumb draws.
    p.setBrush(Qt::NoBrush);
}

void CScrollBarEx::DrawFirstArrow(CMemDC& dc, const QRect&)
{
    DrawArrow(dc.Painter(), dc.ToLocal(FirstArrowRect()), true, firstPressed_, firstEnabled_);
}

void CScrollBarEx::DrawSecondArrow(CMemDC& dc, const QRect&)
{
    DrawArrow(dc.Painter(), dc.ToLocal(SecondArrowRect()), false, secondPressed_, secondEnabled_);
}

void CScrollBarEx::DrawTrack(CMemDC& dc, const QRect&)
{
    QPainter& p = dc.Painter();
    const QRect track = dc.ToLocal(TrackRect());
    p.fillRect(track, ToQColor(kTrackColor));
    if (!pagePressed_)
        return;
    // The pressed page: the track between the thumb and the end the click was on.
    const QRect thumb = dc.ToLocal(ThumbRect());
    // pressedPart_ tells the side, while the thumb's place is read anew, so the shaded page
    // shrinks as the thumb steps towards the cursor. With the thumb at that end the page is empty.
    const bool before = pressedPart_ == HitLeftTrack || pressedPart_ == HitTopTrack;
    QRect page;
    if (Horizontal())
        page = before ? QRect(QPoint(track.left(), track.top()), QPoint(thumb.left() - 1, track.bottom()))
                      : QRect(QPoint(thumb.right() + 1, track.top()), track.bottomRight());
    else
        page = before ? QRect(track.topLeft(), QPoint(track.right(), thumb.top() - 1))
                      : QRect(QPoint(track.left(), thumb.bottom() + 1), track.bottomRight());
    p.fillRect(page, ToQColor(kPagePressedColor));
}

void CScrollBarEx::DrawThumb(CMemDC& dc, const QRect&)
{
    QPainter& p = dc.Painter();
    const QRect thumb = dc.ToLocal(ThumbRect());
    if (thumb.isEmpty() || !isEnabled())
        return;
    const QColor face = dragging_ ? ToQColor(kDraggedThumbColor) : hot_ ? ToQColor(kHotThumbColor) : Sys(COLOR_BTNFACE);
    DrawFace(p, thumb, face, false);
    // The mark is inset from the edge, so a thumb of 6 pixels or less in either direction goes
    // without it.
    if (BlinkOn() && thumb.width() > 6 && thumb.height() > 6) {
        p.setPen(QPen(Sys(COLOR_WINDOWTEXT), 1, Qt::DotLine));
        p.drawRect(thumb.adjusted(2, 2, -3, -3));
    }
}

// ---- input ----

void CScrollBarEx::mousePressEvent(QMouseEvent* e)
{
    if (!isEnabled() || e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    e->accept();
    setFocus(Qt::MouseFocusReason);
    const QPoint at = e->position().toPoint();
    // Stored before RepeatStep runs, which tests this position and not the event's.
    lastMouse_ = at;
    const int hit = HitTest(at);
    dragOffset_ = 0;
    bool repeat = false;
    switch (hit) {
    case HitThumb:
        dragging_ = captured_ = true;
        break;
    case HitLeftArrow:
    case HitTopArrow:
        if (firstEnabled_)
            captured_ = firstPressed_ = repeat = true;
        break;
    case HitRightArrow:
    case HitBottomArrow:
        if (secondEnabled_)
            captured_ = secondPressed_ = repeat = true;
        break;
    case HitLeftTrack:
    case HitRightTrack:
    case HitTopTrack:
    case HitBottomTrack:
        captured_ = pagePressed_ = repeat = true;
        break;
    default: break;
    }
    if (!captured_)
        return;
    // RepeatStep compares the cursor's part with this one, so it must be set before the first step
    // below.
    pressedPart_ = hit;
    if (repeat) {
        repeatPhase_ = 0;
        repeatTimer_ = startTimer(kRepeatDelayMs, Qt::PreciseTimer); // a coarse timer may fire 5 % early
        followTimer_ = startTimer(kFollowMs);
    }
    if (!dragging_) {
        // The first step comes at once; the timers bring the later ones.
        RepeatStep(true);
    } else {
        const QRect thumb = ThumbRect();
        // Keeps the grabbed point under the cursor. A thumb starting at 92 and pressed at 96 gives
        // 4; without it the thumb would jump at the first move.
        dragOffset_ = Along(at) - (Horizontal() ? thumb.left() : thumb.top());
    }
    hot_ = true;
    update();
}

void CScrollBarEx::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    if (!captured_)
        return;
    // Clears the whole press state and both repeat timers. There is no Notify, because steps and
    // drags have reported already. hot_ stays until the next move or leave event corrects it.
    pressedPart_ = HitNone;
    captured_ = false;
    StopRepeat();
    firstPressed_ = secondPressed_ = pagePressed_ = dragging_ = false;
    update();
}

void CScrollBarEx::mouseDoubleClickEvent(QMouseEvent* e)
{
    // A quick second click is another press.
    mousePressEvent(e);
}

void CScrollBarEx::mouseMoveEvent(QMouseEvent* e)
{
    e->accept();
    const QPoint at = e->position().toPoint();
    lastMouse_ = at;
    if (dragging_) {
        const QRect t = TrackRect();
        const int room = (Horizontal() ? t.width() : t.height()) - ThumbLength();
        const int trackStart = Horizontal() ? t.left() : t.top();
        // A thumb as long as its track cannot move: no division by zero.
        long long pos = minimum();
        // The inverse of ThumbRect. With range 0 to 100, track start 16, room 152 and offset 4, a
        // cursor at 111 gives 91 * 100 / 152 = 59. Positions beyond the track are clamped below.
        if (room > 0)
            pos = minimum() + (static_cast<long long>(Along(at)) - dragOffset_ - trackStart) *
                                  (static_cast<long long>(maximum()) - minimum()) / room;
        setValue(static_cast<int>(std::clamp<long long>(pos, minimum(), maximum())));
        update();
        Notify();
        return;
    }
    if (!firstPressed_ && !secondPressed_) {
        // Moves also arrive from outside the widget while a button is held, so the position has to
        // be tested.
        const bool inside = rect().contains(at);
        if (inside != hot_) {
            hot_ = inside;
            update();
        }
    }
}

void CScrollBarEx::leaveEvent(QEvent* e)
{
    QScrollBar::leaveEvent(e);
    // The hover look goes with the cursor (unless a press holds it).
    if (!captured_ && hot_) {
        hot_ = false;
    }
    update();
}

// With move false it just refreshes the pressed look as the cursor leaves or re-enters the part.
// With move true it also steps, provided the cursor is on the part. Paging thus halts when the
// thumb arrives under the cursor, as the hit is then HitThumb. Notify runs in either case, even if
// the value stayed the same.
void CScrollBarEx::RepeatStep(bool move)
{
    const int hit = HitTest(lastMouse_);
    const bool on = hit == pressedPart_;
    int delta = 0;
    switch (pressedPart_) {
    case HitLeftArrow:
    case HitTopArrow:
        firstPressed_ = on;
        delta = -singleStep();
        break;
    case HitRightArrow:
    case HitBottomArrow:
        secondPressed_ = on;
        delta = singleStep();
        break;
    case HitLeftTrack:
    case HitTopTrack:
        pagePressed_ = on;
        delta = -pageStep();
        break;
    case HitRightTrack:
    case HitBottomTrack:
        pagePressed_ = on;
        delta = pageStep();
        break;
    default: break;
    }
    if (on && move && delta != 0)
        Step(delta);
    update();
    Notify();
}

void CScrollBarEx::StopRepeat()
{
    // Zero stands for no timer, so this may be called when none is running.
    for (int* t : {&repeatTimer_, &followTimer_}) {
        if (*t)
            killTimer(*t);
        *t = 0;
    }
    repeatPhase_ = 0;
}

void CScrollBarEx::timerEvent(QTimerEvent* e)
{
    const int id = e->timerId();
    if (id == followTimer_) {
        RepeatStep(false);
    } else if (id == repeatTimer_) {
        // In phase 0 the firing merely ends the initial delay; from the next one on each firing
        // steps. After the press, the second step therefore comes after kRepeatDelayMs plus
        // kRepeatMs, and later ones follow at kRepeatMs.
        if (repeatPhase_ == 1)
            RepeatStep(true);
        killTimer(repeatTimer_);
        repeatTimer_ = startTimer(kRepeatMs, Qt::PreciseTimer);
        repeatPhase_ = 1;
    } else if (id == blinkTimer_) {
        blink_ = !blink_;
        update();
    } else {
        QScrollBar::timerEvent(e);
    }
}

void CScrollBarEx::keyPressEvent(QKeyEvent* e)
{
    const int before = value();
    switch (e->key()) {
    case Qt::Key_PageUp: Step(-pageStep()); break;
    case Qt::Key_PageDown: Step(pageStep()); break;
    case Qt::Key_End: SetPos(maximum()); break;
    case Qt::Key_Home: SetPos(minimum()); break;
    case Qt::Key_Right:
    case Qt::Key_Down: Step(singleStep()); break;
    case Qt::Key_Left:
    case Qt::Key_Up: Step(-singleStep()); break;
    default: e->ignore(); return;
    }
    // Accepted even at the end of the range, so the key does not pass on to the parent; the
    // message goes out just for a real change.
    e->accept();
    if (value() != before)
        Notify();
}

void CScrollBarEx::wheelEvent(QWheelEvent* e)
{
    // A sideways turn counts when there is no vertical one. The sign alone matters: a delta of -15
    // pages as far as one of -120.
    const int dy = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
    if (dy == 0) {
        e->ignore();
        return;
    }
    e->accept();
    // Turned towards the user the bar moves on, as the lists scroll; the parent hears of it as of
    // any other change.
    const int before = value();
    Step(dy < 0 ? pageStep() : -pageStep());
    if (value() != before)
        Notify();
}

void CScrollBarEx::focusInEvent(QFocusEvent* e)
{
    QScrollBar::focusInEvent(e);
    hasFocus_ = true;
    // Starts in the visible phase, so the focus mark need not wait for the first tick. The test
    // below prevents a second timer when focus arrives twice.
    blink_ = true;
    if (!blinkTimer_)
        blinkTimer_ = startTimer(kBlinkMs);
    update();
}

void CScrollBarEx::focusOutEvent(QFocusEvent* e)
{
    QScrollBar::focusOutEvent(e);
    hasFocus_ = false;
    blink_ = false;
    if (blinkTimer_)
        killTimer(blinkTimer_);
    // Zeroed so that the next focusInEvent starts a new timer.
    blinkTimer_ = 0;
    update();
}

void CScrollBarEx::contextMenuEvent(QContextMenuEvent* e)
{
    e->ignore(); // no menu of its own: the parent's, if any
}

// The signal goes first and the value is read again for the message, so a change made by a
// directly connected slot reaches the parent. id_ tells it which bar moved; without a parent there
// is just the signal.
void CScrollBarEx::Notify()
{
    setToolTip(QString::number(value()));
    emit positionNotified(id_, value());
    if (QWidget* parent = parentWidget())
        SendFeMessage(parent, UM_SCROLLBAREX, static_cast<std::uintptr_t>(id_), value());
}
