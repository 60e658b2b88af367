#pragma once
// What the alert box and its hover pop-up decide without drawing anything: the card unit, where
// the cards of BoxAlerts go in the strip (and which old ones no longer fit), hit tests and the
// selection rules of the mouse, the pop-up's cells, their layout and the pop-up's place on the
// screen. The windows (AlertBoxWnd.h) only measure text and paint what these give them.
#include "AlertItem.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class CAlertsDataEnv;

// ---- the strip ------------------------------------------------------------------------------

// The height of one card row: 16, or the font's line height plus 2 when that is larger.
int AlertCardUnit(int fontLineHeight);
// The client height rounded down to whole card rows (the card unit while there is no window).
int AlertWholeCardHeight(int clientHeight, int cardUnit);

// Where each card of the box goes. Cards are given oldest first (as BoxAlerts holds them).
struct AlertBoxLayout {
    int rowHeight = 0;         // height of one row of cards, separators included
    int rows = 0;              // rows that fit (0: nothing is drawn)
    int usableWidth = 0;       // width left of the close button
    int firstKept = 0;         // cards before this index did not fit and leave the box
    std::vector<QPoint> place; // top-left of each card (meaningful from firstKept on)
};

// boxOrder 0: newest at the top left, older ones to its right and on the rows below. Any other
// value: the cards that fit are packed from the bottom right, then laid out again oldest first
// from the top left, so the newest ends the cards. When no card fits at all, none is dropped.
AlertBoxLayout LayoutAlertBox(const std::vector<QSize>& cardSizes, QSize client, int wholeCardHeight,
                              std::int32_t boxOrder);

// Applies a layout to the cards: CardRect of each kept card at its place, and the cards that did
// not fit removed from the front. The caller holds the list.
void PlaceAlertCards(std::vector<CAlertItem>& cards, const AlertBoxLayout& layout);

// The newest card whose CardRect holds the point; -1 when none.
int AlertBoxHitTest(const std::vector<CAlertItem>& cards, QPoint point);

// ---- selection (the caller holds BoxAlerts) --------------------------------------------------

// A left button release on card `hit` (-1: nothing happens). Ctrl flips the card and makes it the
// anchor; Shift gives the cards from the anchor (an anchor at or past the end, -1 included, counts
// as the last card) to the hit card the selection of the lower end of that range, the anchor
// staying; a plain click selects the hit card alone and makes it the anchor. True when anything
// may have changed.
bool AlertBoxLeftClick(std::vector<CAlertItem>& cards, int hit, bool ctrl, bool shift, int& anchor);
// A right button release: the hit card (possibly -1) becomes the anchor and the only selected one.
void AlertBoxRightClick(std::vector<CAlertItem>& cards, int hit, int& anchor);
// A move with the left button down over card `hit`: it becomes the anchor and is selected; true
// when its selection changed.
bool AlertBoxDragOver(std::vector<CAlertItem>& cards, int hit, int& anchor);

// "&Remove selected": the selected cards leave BoxAlerts, then the entries marked in a log window
// leave LogAlerts and the log views reload. Takes the locks itself.
void RemoveSelectedAlerts(CAlertsDataEnv& env);
// "Remove A&ll": every card leaves BoxAlerts (the log keeps them); true when there were any.
bool RemoveAllBoxAlerts(CAlertsDataEnv& env);

// ---- the card ---------------------------------------------------------------------------------

// The price letter of a card: "A" for an ask, "B" for a bid, "T" for any other non-zero price kind,
// empty for none.
QString AlertPriceLetter(std::int32_t priceKind);
// Green when rising, red otherwise (0x00BBGGRR).
std::uint32_t AlertPriceLetterColor(std::int32_t rising);
// The card's size: icon, title and 4 pixels of margin; the icon's height.
QSize AlertCardSize(QSize icon, int titleWidth);

// ---- the pop-up --------------------------------------------------------------------------------

inline constexpr int kAlertPopupWidth = 250;

// The cells of a card's pop-up: its Lines, then the user's message (when there is one) on a row
// of its own, then the "Left btn - Go" row (empty text when the alert opens nothing).
std::vector<AlertCardLine> AlertPopupCells(const CAlertItem& alert);

// Measures a cell's text when drawn in `allotted` with the cell's format: the rectangle the text
// takes, from the allotted top left.
using AlertCellMeasure = std::function<QRect(const AlertCardLine& cell, const QRect& allotted)>;

// Lays the cells out 250 pixels wide: a cell with a width percentage takes that share and the next
// cell goes beside it; a cell without one ends its row at the right edge. Sets each cell's Rect
// and returns the client size.
QSize LayoutAlertPopup(std::vector<AlertCardLine>& cells, const AlertCellMeasure& measure);

// The pop-up's screen rectangle: below the card (box is the alert box on the screen), kept inside
// the work area; when it would leave the work area at the bottom it opens above the card.
QRect PlaceAlertPopup(const QRect& box, const AlertRect& card, QSize popup, const QRect& workArea);
