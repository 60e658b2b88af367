/*
 * Shows an instrument's newest trades in a small window under a button, each with its price change
 * from the trade before it. OpenLastTradesPopup drives the steps: fetch the rows, select and order
 * them, look up the two currency rates, turn everything into text and show it.
 * BuildLastTradesLines depends on the newest-first order that SelectLastTrades leaves, because it
 * takes the next element as the older trade. One shared pointer tracks the open window, so a new
 * pop-up replaces the old one.
 */
#include "LastTradesPopup.h"

#include "CurRate.h"
#include "PriceDecimals.h"
#include "CurrencyLists.h"
#include "GlobalCaches.h"
#include "IssueCache.h"
#include "IssueRow.h"
#include "CommonHelpers.h"
#include "RegistryCaches.h"
#include "TradeCaches.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>

// ---- content --------------------------------------------------------------------------------------

bool IsShownLastTrade(const CTradeItem& trade)
{
    // Status and type count as a pair: 'A' with status 2 or 'B' with status 18 is not shown.
    return (trade.status == 2 && (trade.type == 'B' || trade.type == 'Q')) || (trade.status == 18 && trade.type == 'A');
}

std::vector<CTradeItem> SelectLastTrades(std::vector<CTradeItem> trades)
{
    // Newest first; at equal moments the higher id leads. Without that tie-break the order of
    // equal moments would be unspecified, as std::sort is not stable, and the deltas could change
    // sign.
    std::sort(trades.begin(), trades.end(), [](const CTradeItem& a, const CTradeItem& b) {
        if (const int c = PackedTimeCompare(a.affirm_moment, b.affirm_moment); c != 0)
            return c > 0;
        return a.id > b.id;
    });
    // Filtering comes before the cut, so trades that are not shown do not use up places in the
    // list.
    std::erase_if(trades, [](const CTradeItem& t) { return !IsShownLastTrade(t); });
    if (trades.size() > static_cast<std::size_t>(kLastTradesShown))
        trades.resize(static_cast<std::size_t>(kLastTradesShown));
    return trades;
}

namespace {

// Converts a price for display when both rates can be used (a rate that is missing or not a
// positive number leaves the value as it is, so a bad registry entry cannot stop the pop-up).
BcdPrice Converted(const BcdPrice& value, const CurRate& source, const CurRate& target)
{
    // Only receives the result; the two RateValue calls matter for their yes or no.
    double rate = 0;
    if (source.IsUndefined() || target.IsUndefined() || !source.RateValue(rate) || !target.RateValue(rate))
        return value;
    // Conversion works on a copy, so a failure can still return the original value untouched.
    BcdPrice out = value;
    if (ConvertCurrency(value.data(), out.data(), source, target, BCD_PRICE) != R_SUCCESS)
        return value;
    return out;
}

QString Price(const BcdPrice& value, const IssueRow* issue, const CurRate& source, const CurRate& target)
{
    // Without an instrument there is no precision to follow, so the default one is used.
    if (!issue) return FormatFixedDecimal(value.data(), BCD_PRICE, GetDefaultPricePrecision());
    // A converted price keeps as many decimals as tell two prices a step apart.
    const int shown = ConvertedPriceDecimals(issue->GetPrecision(), issue->GetPrecision(), source, target);
    // If an instrument with 2 decimals needs 4 after conversion, the price is written with 4 fixed
    // decimals; if 2 are enough, the instrument's own format stays.
    return shown > issue->GetPrecision() ? FormatFixedDecimal(value.data(), BCD_PRICE, shown)
                                         : issue->FormatDecimal(value.data(), BCD_PRICE);
}

} // namespace

std::vector<LastTradesLine> BuildLastTradesLines(const std::vector<CTradeItem>& trades, const IssueRow* issue,
                                                 const CurRate& source, const CurRate& target)
{
    std::vector<LastTradesLine> lines;
    // The volume line needs the instrument's row; without it the list starts with the first trade.
    if (issue)
        lines.push_back({QStringLiteral("Today's vol"), QString(), FormatQtyAbbrev(issue->day_size, true), QString()});
    for (std::size_t i = 0; i < trades.size(); ++i) {
        const CTradeItem& trade = trades[i];
        // The oldest trade is compared with itself and so gets an empty delta. Prices 101, 100,
        // 100.5 from newest to oldest give +1, -0.5 and nothing.
        const CTradeItem& older = i + 1 < trades.size() ? trades[i + 1] : trade;
        const int order = BcdCompare(trade.price.data(), BCD_PRICE, older.price.data(), BCD_PRICE);
        BcdPrice difference = BcdPrice::Zero();
        // The smaller price is always subtracted from the larger, and the sign is put back from
        // order when the text is made.
        const BcdPrice& high = order < 0 ? older.price : trade.price;
        const BcdPrice& low = order < 0 ? trade.price : older.price;
        // A failed subtraction counts as no change, which leaves the delta empty.
        if (BcdSubMagnitude(difference.data(), BCD_PRICE, high.data(), BCD_PRICE, low.data(), BCD_PRICE) != R_SUCCESS)
            difference = BcdPrice::Zero();
        // The difference itself is converted, so rounding two converted prices separately cannot
        // show up as a change.
        const BcdPrice change = Converted(difference, source, target);
        QString delta;
        if (!change.IsZero()) {
            delta = Price(change, issue, source, target);
            if (order < 0)
                delta.prepend(u'-');
            else if (order > 0)
                delta.prepend(u'+');
        }
        lines.push_back({delta, Price(Converted(trade.price, source, target), issue, source, target), FormatQtyAbbrev(trade.qty, true),
                         QStringView(trade.affirm_moment.FormatDateHourMinute()).toString()});
    }
    return lines;
}

QRect LastTradesPopupRect(const QRect& button, const QRect& screen, int width)
{
    // Centred under the button with a gap of 5. A button at x 100, 40 wide, with a pop-up 280 wide
    // gives x -20, which the next test moves to 0 on a screen that starts at 0.
    QRect r(button.x() + (button.width() - width) / 2, button.y() + button.height() + 5, width, kLastTradesHeight);
    if (r.left() < screen.left())
        r.moveLeft(screen.left());
    // Uses x plus width because QRect::right() is one less than that. The right and bottom tests
    // run last, so they decide when the pop-up is larger than the screen.
    if (r.x() + r.width() > screen.x() + screen.width())
        r.moveLeft(screen.x() + screen.width() - r.width());
    if (r.top() < screen.top())
        r.moveTop(screen.top());
    if (r.y() + r.height() > screen.y() + screen.height())
        r.moveTop(screen.y() + screen.height() - r.height());
    return r;
}

// A header colour of 0 means none was given, so a black header also gets the default.
COLORREF LastTradesBackground(COLORREF headerBackground) { return headerBackground == 0 ? 0x66CCFF : headerBackground; }

// ---- the window -----------------------------------------------------------------------------------

namespace {
QPointer<LastTradesPopup>& CurrentPopup()
{
    // The window deletes itself on close; QPointer then turns null by itself, so Current() does
    // not return a dead window.
    static QPointer<LastTradesPopup> popup;
    return popup;
}
} // namespace

LastTradesPopup* LastTradesPopup::Current() { return CurrentPopup().data(); }

LastTradesPopup::LastTradesPopup(QWidget* button, QWidget* parent)
    : QTreeWidget(parent), button_(button)
{
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    // Closing frees the window, so callers must not keep the returned pointer beyond that.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::Box);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::StrongFocus);
    setColumnCount(4);
    setHeaderLabels({QStringLiteral("Delta"), QStringLiteral("Price"), QStringLiteral("Qty"), QStringLiteral("Moment")});
    header()->hide();
    // A stretched last column would upset the widths that ShowLastTradesPopup adds up.
    header()->setStretchLastSection(false);
    // These are minimum widths; ShowLastTradesPopup only widens them to fit the text.
    for (int c = 0; c < 4; ++c)
        setColumnWidth(c, c == 3 ? 100 : 60);
}

void LastTradesPopup::mousePressEvent(QMouseEvent* e)
{
    // Any press inside closes the pop-up; accepting the event keeps it from going on to the
    // parent.
    e->accept();
    close();
}

void LastTradesPopup::keyPressEvent(QKeyEvent* e)
{
    // Every key closes it, not just Escape, and none reaches the tree's own navigation.
    e->accept();
    close();
}

LastTradesPopup* ShowLastTradesPopup(QWidget* button, const std::vector<LastTradesLine>& lines, COLORREF headerBackground)
{
    if (LastTradesPopup* old = CurrentPopup().data()) {
        // The shared pointer is emptied first, so nothing finds the old window through Current()
        // while it is being deleted.
        CurrentPopup().clear();
        delete old;
    }
    QWidget* parent = button ? button->window() : nullptr;
    auto* popup = new LastTradesPopup(button, parent);
    CurrentPopup() = popup;

    QPalette palette = popup->palette();
    const QColor background = ToQColor(LastTradesBackground(headerBackground));
    // Base colours the area behind the rows, Window the rest of the widget.
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::Text, ToQColor(kLastTradesTextColor));
    popup->setPalette(palette);
    popup->setAutoFillBackground(true);

    for (const LastTradesLine& line : lines) {
        auto* item = new QTreeWidgetItem(popup, {line.delta, line.price, line.qty, line.moment});
        for (int c = 0; c < 3; ++c)
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(3, Qt::AlignLeft | Qt::AlignVCenter);
    }

    // Without a button the place is an empty rectangle at the origin, and LastTradesPopupRect then
    // moves the pop-up inside the primary screen.
    QRect place(0, 0, 0, 0);
    QRect screen(0, 0, 1024, 768);
    if (button) {
        place = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
        if (QScreen* s = button->screen())
            screen = s->geometry();
    } else if (QScreen* s = QGuiApplication::primaryScreen()) {
        screen = s->geometry();
    }
    // The style and font must be applied before the columns are measured, or the size hints could
    // be wrong.
    popup->ensurePolished();
    int columns = 0;
    for (int c = 0; c < popup->columnCount(); ++c) {
        popup->setColumnWidth(c, std::max(popup->columnWidth(c), popup->sizeHintForColumn(c)));
        columns += popup->columnWidth(c);
    }
    // The frame takes room on both sides: columns of 60, 60, 60 and 100 with a frame of 1 need
    // 282, and kLastTradesWidth is the lower limit.
    const int width = std::max(kLastTradesWidth, columns + 2 * popup->frameWidth());
    popup->setGeometry(LastTradesPopupRect(place, screen, width));
    popup->show();
    return popup;
}

std::vector<CTradeItem> FetchLastTrades(const QString& instrument, DSConnectionManager& manager, int waitMs)
{
    std::vector<CTradeItem> rows;
    FilteredTradeCache cache(true, manager);
    // The filter is set before opening, so the cache asks for this instrument's trades only.
    cache.SetFilter(FilterSelection(instrument));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cache.Open(DSDataSource::Static);
    // With waitMs at 0 or less there is no wait, and the result is whatever rows are present by
    // then.
    if (waitMs > 0)
        cache.WaitSynchronized(waitMs);
    QApplication::restoreOverrideCursor();
    // Locked only after the wait, and held over both the count and the copying so that they agree.
    // The rows are copied because the cache ends with this function; the lock, declared later, is
    // released before it.
    DSLockGuard lock(cache.GetManager(), "FetchLastTrades");
    const std::int32_t count = cache.GetRowCount();
    rows.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i)
        rows.push_back(cache.RowAt(i));
    return rows;
}

void OpenLastTradesPopup(QWidget* button, const QString& instrument, const QString& displayCurrency,
                         COLORREF headerBackground, DSConnectionManager& manager, int waitMs, IssueByNameCache* issues,
                         RegistryCache* currencies)
{
    // The pop-up already open for this button stays, and nothing is fetched again.
    if (LastTradesPopup* open = LastTradesPopup::Current(); open && button && open->Button() == button)
        return;
    if (instrument.isEmpty())
        return;
    const std::vector<CTradeItem> trades = SelectLastTrades(FetchLastTrades(instrument, manager, waitMs));

    if (!issues)
        issues = theIssueCache;
    if (!currencies)
        currencies = theCurrencyCache;
    IssueRow issue(instrument);
    // If the instrument is not found, the trades are still shown, with default precision and no
    // volume line.
    const bool found = issues && issue.FetchFrom(issues);
    CurRate source(displayCurrency);
    CurRate target(displayCurrency);
    // Per-cent prices stay as they are: the source is then the display currency itself.
    if (found && issue.HasConvertiblePrices() && !issue.price_currency.isEmpty() && issue.price_currency != displayCurrency)
        source.SetCurrency(issue.price_currency);
    // Without a currency table no rates are looked up, and Converted leaves prices unchanged where
    // a rate is unusable.
    if (currencies) {
        FindCurrencyRate(*currencies, source);
        FindCurrencyRate(*currencies, target);
    }
    ShowLastTradesPopup(button, BuildLastTradesLines(trades, found ? &issue : nullptr, source, target), headerBackground);
}
