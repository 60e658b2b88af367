#pragma once
// The owner-drawn scroll bar: arrows, track and thumb drawn by the program through an off-screen
// picture (CMemDC), with auto-repeat, thumb dragging, keys, wheel, a blinking focus mark, a hover
// look and a tip with the position. Every position change is told to the parent (UM_SCROLLBAREX
// with the control id and the position) and by the positionNotified signal.
#include "ColorRef.h"

#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QScrollBar>

#include <optional>

// The parent's notice of a new position: wparam = the control id, lparam = the position.
inline constexpr unsigned UM_SCROLLBAREX = 0x8B0;

// An off-screen picture of a rectangle of a target painter: drawing goes to the picture, in
// coordinates where the rectangle's top-left corner is (0, 0); End copies it to the target at the
// rectangle. Destroying an active one copies it.
class CMemDC {
public:
    CMemDC() = default;
    CMemDC(QPainter& target, const QRect& rect) { Begin(target, rect); }
    ~CMemDC() { End(true); }
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    // Starts a picture of the rectangle's size; does nothing while one is active.
    void Begin(QPainter& target, const QRect& rect);
    // Ends the picture, copying it to the target when asked; does nothing when not active.
    void End(bool copy);

    bool IsActive() const { return painter_.has_value(); }
    // The painter of the picture; only while active.
    QPainter& Painter() { return *painter_; }
    // A rectangle of target coordinates in the picture's coordinates.
    QRect ToLocal(const QRect& r) const { return r.translated(-rect_.topLeft()); }
    const QPixmap& Picture() const { return bitmap_; }

private:
    QPainter* target_ = nullptr;
    QRect rect_;
    QPixmap bitmap_;
    std::optional<QPainter> painter_;
};

class CScrollBarEx : public QScrollBar {
    Q_OBJECT
public:
    // Hit codes of the parts.
    enum Hit : int {
        HitNone = -1,
        HitLeftArrow = 0,
        HitRightArrow = 1,
        HitLeftTrack = 2,
        HitRightTrack = 3,
        HitThumb = 10,
        HitTopArrow = 30,
        HitBottomArrow = 31,
        HitTopTrack = 32,
        HitBottomTrack = 33,
    };
    // How the thumb's length is found.
    enum ThumbMode : int { ThumbSystem = 0, ThumbFixed = 1, ThumbPercent = 2 };

    static constexpr int kRepeatDelayMs = 700; // the first automatic step comes after this plus one repeat
    static constexpr int kRepeatMs = 80;
    static constexpr int kFollowMs = 50; // the pressed look follows the cursor
    static constexpr int kBlinkMs = 500;

    // `bordered` adds a frame of one pixel around the control.
    CScrollBarEx(Qt::Orientation orientation, int id, QWidget* parent = nullptr, bool bordered = false);

    int Id() const { return id_; }
    // The extent across the long axis: the system's scroll bar width plus 2, plus 2 with a border.
    int CrossExtent() const;
    QSize sizeHint() const override;

    // The position is always clamped into the range.
    void SetRange(int minimum, int maximum, bool redraw = true);
    void SetPos(int value, bool redraw = true);
    int GetPos() const { return value(); }
    void SetPageStep(int page) { setPageStep(page); }
    void SetLineStep(int line) { setSingleStep(line); }
    // Position + delta, clamped; redrawn.
    void Step(int delta);
    void SetThumbSize(int mode, int value);
    void EnableArrow(bool first, bool enabled);

    // ---- geometry (client coordinates) ----
    int ArrowLength() const;
    QRect FirstArrowRect() const;
    QRect SecondArrowRect() const;
    QRect TrackRect() const;
    int ThumbLength() const;
    QRect ThumbRect() const;
    int HitTest(const QPoint& p) const;

    // ---- state, for drawing and tests ----
    bool IsHot() const { return hot_; }
    bool IsDragging() const { return dragging_; }
    bool IsFirstPressed() const { return firstPressed_; }
    bool IsSecondPressed() const { return secondPressed_; }
    bool IsPagePressed() const { return pagePressed_; }
    int PressedPart() const { return pressedPart_; }
    bool BlinkOn() const { return hasFocus_ && blink_; }
    // The tip's text: the last notified position.
    QString TipText() const { return toolTip(); }

signals:
    void positionNotified(int id, int position);

protected:
    // The drawing steps, each given the off-screen picture and the client rectangle in its
    // coordinates; run in the order first arrow, track, second arrow, thumb.
    virtual void DrawFirstArrow(CMemDC& dc, const QRect& client);
    virtual void DrawSecondArrow(CMemDC& dc, const QRect& client);
    virtual void DrawTrack(CMemDC& dc, const QRect& client);
    virtual void DrawThumb(CMemDC& dc, const QRect& client);

    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    bool Horizontal() const { return orientation() == Qt::Horizontal; }
    int Along(const QPoint& p) const { return Horizontal() ? p.x() : p.y(); }
    QRect Inner() const; // the client rectangle inside the border
    void RepeatStep(bool move);
    void Notify();
    void StopRepeat();
    void DrawArrow(QPainter& p, const QRect& r, bool first, bool pressed, bool enabled);

    int id_ = 0;
    bool bordered_ = false;
    int thumbMode_ = ThumbSystem;
    int thumbValue_ = 0;
    bool firstEnabled_ = true;
    bool secondEnabled_ = true;
    bool firstPressed_ = false;
    bool secondPressed_ = false;
    bool pagePressed_ = false;
    bool dragging_ = false;
    bool captured_ = false;
    bool hot_ = false;
    int pressedPart_ = HitNone;
    int dragOffset_ = 0;
    QPoint lastMouse_; // where the cursor was last seen: the repeat steps follow it
    int repeatPhase_ = 0;
    bool hasFocus_ = false;
    bool blink_ = false;
    int repeatTimer_ = 0; // the auto-repeat (first after the delay, then every kRepeatMs)
    int followTimer_ = 0;
    int blinkTimer_ = 0;
};
