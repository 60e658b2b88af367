#pragma once
// The two windows of fired alerts: the alert box (a strip of cards at the foot of the upper tab
// strip) and the pop-up that shows a card's details while the pointer rests on it. Their rules
// live in AlertBox.h; these windows measure, paint and pass mouse input on.
#include "AlertItem.h"

#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class CAlertsDataEnv;
class QMenu;
class QPainter;
class QPushButton;

// 0x00BBGGRR as a colour.
QColor AlertColor(std::uint32_t colorRef);
// The card icon of an image id (the program's own drawings); a null pixmap for an unknown id.
QPixmap AlertIconPixmap(std::int32_t imageId);
// Sets the fired alert's CardRect to (0, 0, width, height) of its card in the font.
void MeasureAlertCard(CAlertItem& alert, const QFont& font);
// Draws the card at its CardRect: icon, price letter, title; inverted when selected.
void DrawAlertCard(QPainter& painter, const CAlertItem& alert, const QFont& font);

class CAlertListWnd;

// The hover pop-up: a frameless top-most window the program paints itself.
class CAlertPopupWnd final : public QWidget {
public:
    explicit CAlertPopupWnd(CAlertListWnd& box);
    // Shows the pop-up for card `index` of BoxAlerts; a negative index hides it. The same card
    // again does not rebuild it.
    void ShowFor(int index);
    int ShownIndex() const { return shown_; }
    const std::vector<AlertCardLine>& Cells() const { return cells_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    CAlertListWnd& box_;
    std::vector<AlertCardLine> cells_;
    int shown_ = -1;
};

// The alert box: every card of BoxAlerts that fits, repainted 500 ms after an alert fires.
class CAlertListWnd final : public QWidget {
public:
    static constexpr int CloseButtonId = 2;
    // The commands of the box's menu.
    static constexpr unsigned ManagerCommand = 1137;
    static constexpr unsigned RemoveSelectedCommand = 2;
    static constexpr unsigned RemoveAllCommand = 1;
    static constexpr int TimerMs = 500;

    CAlertListWnd(CAlertsDataEnv& env, QWidget* parent);
    ~CAlertListWnd() override;

    CAlertsDataEnv& Env() const { return env_; }
    int CardUnit() const { return cardUnit_; }
    // The client height in whole card rows; the card unit when the window is gone.
    int WholeCardHeight() const;
    bool IsBoxVisible() const;
    // Collapses the box to one pixel or opens it one card row high, keeping its bottom; the
    // parent lays its pages out again.
    void Toggle();
    // Repaint in 500 ms (user-interface thread).
    void ArmTimer();
    bool TimerArmed() const { return timer_.isActive(); }

    // The context menu's commands.
    void OnRemoveSelected();
    void OnRemoveAll();
    // The context menu as it would open now (the caller owns it).
    QMenu* BuildMenu();
    // Where "&Alerts Manager..." goes.
    void SetManagerHook(std::function<void(QWidget*)> hook) { managerHook_ = std::move(hook); }

    CAlertPopupWnd& Popup() { return *popup_; }
    int Anchor() const { return anchor_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    // The right click: selects the card under the pointer and opens the box's own menu. X11 sends
    // this event on the press, other systems on the release; the box takes it either way, so it
    // never reaches the tab strip below.
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    // Lays the cards out (dropping what does not fit) and paints them into the pixmap.
    void PaintCards(QPainter& painter);
    void Activate(int index, bool click);

    CAlertsDataEnv& env_;
    int cardUnit_;
    int anchor_ = -1;
    QTimer timer_;
    QPushButton* close_;
    QPointer<CAlertPopupWnd> popup_;
    std::function<void(QWidget*)> managerHook_;
    int pressed_ = -1;
    QPoint pressPos_;
};
