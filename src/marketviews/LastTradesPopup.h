#pragma once
// The last-trades pop-up of an aggregated-orders cell header: a small borderless list just below
// the header's last-trades button with the instrument's day volume and its latest trades (change
// to the previous trade, price, quantity, time). The trades are fetched for this one look with a
// table cache opened static, waited for and destroyed within the command. Any click or key closes
// the pop-up. One pop-up exists at a time, program-wide.
//
// The content and the placement are widget-free (SelectLastTrades, BuildLastTradesLines,
// LastTradesPopupRect); LastTradesPopup is the thin list window.
#include "ColorRef.h"
#include "DSConnectionManager.h"
#include "TradeItems.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QTreeWidget>

#include <vector>

class CurRate;
class IssueByNameCache;
class IssueRow;
class RegistryCache;

// At most this many trades are shown.
inline constexpr int kLastTradesShown = 5;

// Whether a trade is one the pop-up shows: status 2 with type 'B' or 'Q', or status 18 with 'A'.
bool IsShownLastTrade(const CTradeItem& trade);
// Newest affirm_moment first (equal moments: the larger row id first), only the shown trades, at
// most kLastTradesShown.
std::vector<CTradeItem> SelectLastTrades(std::vector<CTradeItem> trades);

// One line of the list: change, price, quantity, moment.
struct LastTradesLine {
    QString delta;
    QString price;
    QString qty;
    QString moment;
    bool operator==(const LastTradesLine&) const = default;
};

// The lines for trades already selected (newest first). The issue null: no day-volume line and the
// default precision. Prices and changes are converted from `source` to `target` when both rates
// are usable, else shown unconverted.
std::vector<LastTradesLine> BuildLastTradesLines(const std::vector<CTradeItem>& trades, const IssueRow* issue,
                                                 const CurRate& source, const CurRate& target);

inline constexpr int kLastTradesWidth = 290;
inline constexpr int kLastTradesHeight = 110;

// The pop-up's place for a button (screen coordinates): 290 (or `width`) x 110, centred on the
// button, 5 pixels below it, then kept on the screen (left edge, right edge, top edge, bottom edge,
// in that order).
QRect LastTradesPopupRect(const QRect& button, const QRect& screen, int width = kLastTradesWidth);

// The background of the list: the header's colour, or 0x66CCFF when that is black.
COLORREF LastTradesBackground(COLORREF headerBackground);
inline constexpr COLORREF kLastTradesTextColor = 0x5800;

class LastTradesPopup : public QTreeWidget {
public:
    // The open pop-up, or null.
    static LastTradesPopup* Current();

    QWidget* Button() const { return button_; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    friend LastTradesPopup* ShowLastTradesPopup(QWidget*, const std::vector<LastTradesLine>&, COLORREF);
    LastTradesPopup(QWidget* button, QWidget* parent);

    QPointer<QWidget> button_;
};

// The instrument's trades read from a static table cache made for this call (waits at most waitMs
// for the table; a time-out gives what arrived).
std::vector<CTradeItem> FetchLastTrades(const QString& instrument, DSConnectionManager& manager, int waitMs);

// Replaces any open pop-up with one for the button showing the lines; the header's background
// colour gives the list's. Each column is as wide as its widest text when that is more than its
// usual width (the day-volume label is wider than the change column), and the pop-up then widens
// to hold them: no text is cut.
LastTradesPopup* ShowLastTradesPopup(QWidget* button, const std::vector<LastTradesLine>& lines,
                                     COLORREF headerBackground);

// The header's last-trades command: nothing when the pop-up already belongs to this button or the
// instrument is empty; otherwise fetch, select, format in the header's display currency and show.
// issues and currencies null: theIssueCache and theCurrencyCache.
void OpenLastTradesPopup(QWidget* button, const QString& instrument, const QString& displayCurrency,
                         COLORREF headerBackground, DSConnectionManager& manager = TheDSConnectionManager(),
                         int waitMs = 3000, IssueByNameCache* issues = nullptr, RegistryCache* currencies = nullptr);
