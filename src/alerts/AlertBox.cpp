/*
 * Works out the geometry and selection of the alert cards and their pop-up as plain functions on
 * data, with no window involved. LayoutAlertBox turns card sizes into places and the index of the
 * first card that stays; PlaceAlertCards writes that into the cards and drops the ones before it;
 * the hit test and the mouse functions then work on the rectangles so placed. Indexes run from
 * oldest to newest and shift when cards are dropped. For the pop-up, AlertPopupCells makes the
 * cells, LayoutAlertPopup sizes them and PlaceAlertPopup puts the result on the screen.
 */
#include "AlertBox.h"

#include "AlertsDataEnv.h"

#include <algorithm>

namespace {
constexpr int kCardGap = 4;

bool Contains(const AlertRect& r, QPoint p)
{
    return p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom;
}
} // namespace

int AlertCardUnit(int fontLineHeight) { return std::max(16, fontLineHeight + 2); }

int AlertWholeCardHeight(int clientHeight, int cardUnit)
{
    if (cardUnit <= 0) return 0;
    // Dividing first drops the part row: height 40 with unit 16 gives 2 * 16 = 32, and height 1
    // gives 0.
    return std::max(0, clientHeight) / cardUnit * cardUnit;
}

AlertBoxLayout LayoutAlertBox(const std::vector<QSize>& cardSizes, QSize client, int wholeCardHeight,
                              std::int32_t boxOrder)
{
    AlertBoxLayout out;
    const int n = static_cast<int>(cardSizes.size());
    out.place.assign(cardSizes.size(), QPoint(0, 0));
    out.usableWidth = client.width() - wholeCardHeight;
    int tallest = 0;
    for (const QSize& s : cardSizes) tallest = std::max(tallest, s.height());
    out.rowHeight = std::max(wholeCardHeight, tallest) + 1;
    // The 8 lets the last row run slightly over the bottom. With a client height of 16 and
    // rowHeight 17, (16 + 8) / 17 is 1; without it a box one unit high would have no row.
    out.rows = (client.height() + 8) / out.rowHeight;
    out.firstKept = 0;
    if (out.rows < 1 || n == 0) return out;
    const int W = out.usableWidth;
    const int H = out.rowHeight;

    // Left to right from the top row over the cards [from, to] taken in the given direction;
    // returns the last index placed, or -1.
    auto flow = [&](int first, int last, int step) {
        int x = 0, row = 0, placed = -1;
        for (int i = first; i != last + step; i += step) {
            const int w = cardSizes[i].width();
            // With W 110 and cards 50 wide, the first goes to x 0, the second to 54 (54 + 54 = 108
            // fits) and the third starts the next row.
            if (x + w + kCardGap > W) {
                x = 0;
                ++row;
            }
            if (row >= out.rows) break;
            out.place[i] = QPoint(x, row * H);
            x += w + kCardGap;
            placed = i;
        }
        return placed;
    };

    int oldestPlaced = -1;
    if (boxOrder == 0) {
        oldestPlaced = flow(n - 1, 0, -1);
    } else {
        int free = W, row = out.rows - 1;
        for (int i = n - 1; i >= 0; --i) {
            const int w = cardSizes[i].width();
            // The same cards from the right: the newest goes to x 56, the one before it to 2, the
            // third to the row above. With a single row that makes row -1 and stops the loop, so
            // two cards stay.
            if (free - w - kCardGap < 0) {
                free = W;
                --row;
            }
            if (row < 0) break;
            free -= w + kCardGap;
            out.place[i] = QPoint(free, row * H);
            oldestPlaced = i;
        }
        // The loop above settles which cards stay; this pass writes their places again from the
        // top left.
        if (oldestPlaced >= 0) flow(oldestPlaced, n - 1, 1);
    }
    out.firstKept = oldestPlaced < 0 ? 0 : oldestPlaced;
    return out;
}

void PlaceAlertCards(std::vector<CAlertItem>& cards, const AlertBoxLayout& layout)
{
    for (std::size_t i = 0; i < cards.size() && i < layout.place.size(); ++i) {
        AlertRect& r = cards[i].CardRect;
        const int w = r.right - r.left, h = r.bottom - r.top;
        r = AlertRect{layout.place[i].x(), layout.place[i].y(), layout.place[i].x() + w, layout.place[i].y() + h};
    }
    const int drop = std::clamp(layout.firstKept, 0, static_cast<int>(cards.size()));
    // Erased only after the loop, because layout.place is indexed by the cards' positions before
    // the drop.
    cards.erase(cards.begin(), cards.begin() + drop);
}

int AlertBoxHitTest(const std::vector<CAlertItem>& cards, QPoint point)
{
    for (int i = static_cast<int>(cards.size()) - 1; i >= 0; --i)
        if (Contains(cards[i].CardRect, point)) return i;
    return -1;
}

bool AlertBoxLeftClick(std::vector<CAlertItem>& cards, int hit, bool ctrl, bool shift, int& anchor)
{
    const int n = static_cast<int>(cards.size());
    if (hit < 0 || hit >= n) return false;
    if (ctrl) {
        anchor = hit;
        cards[hit].Selected = !cards[hit].Selected;
    } else if (shift) {
        // The anchor is not kept up to date when cards go; one at or past the end (or -1) is the last.
        const int from = static_cast<unsigned>(anchor) >= static_cast<unsigned>(n - 1) ? n - 1 : anchor;
        const int lo = std::min(from, hit), hi = std::max(from, hit);
        // The state copied is the lower card's, whichever end was clicked: with anchor 4 and hit 1
        // among six cards, card 1's state goes to cards 1 to 4.
        const std::int32_t value = cards[lo].Selected;
        for (int i = lo; i <= hi; ++i) cards[i].Selected = value;
    } else {
        anchor = hit;
        for (int i = 0; i < n; ++i) cards[i].Selected = (i == hit);
    }
    return true;
}

void AlertBoxRightClick(std::vector<CAlertItem>& cards, int hit, int& anchor)
{
    anchor = hit;
    for (int i = 0; i < static_cast<int>(cards.size()); ++i) cards[i].Selected = (i == hit);
}

bool AlertBoxDragOver(std::vector<CAlertItem>& cards, int hit, int& anchor)
{
    if (hit < 0 || hit >= static_cast<int>(cards.size())) return false;
    anchor = hit;
    // Dragging over cards only adds to the selection; a card already selected reports no change,
    // which saves a repaint.
    if (cards[hit].Selected) return false;
    cards[hit].Selected = 1;
    return true;
}

void RemoveSelectedAlerts(CAlertsDataEnv& env)
{
    {
        // This lock ends with its block, before LogAlerts is locked, so the two are not held
        // together here.
        AlertsEnvLock lock(env.BoxAlerts);
        std::erase_if(env.BoxAlerts.records, [](const CAlertItem& a) { return a.Selected != 0; });
    }
    AlertsEnvLock lock(env.LogAlerts);
    std::erase_if(env.LogAlerts.records, [](const CAlertItem& a) { return a.Selected != 0; });
    env.RefreshLogViews();
}

bool RemoveAllBoxAlerts(CAlertsDataEnv& env)
{
    AlertsEnvLock lock(env.BoxAlerts);
    if (env.BoxAlerts.records.empty()) return false;
    env.BoxAlerts.records.clear();
    return true;
}

QString AlertPriceLetter(std::int32_t priceKind)
{
    switch (priceKind) {
    case 0: return {};
    case CAlertItem::AskPrice: return QStringLiteral("A");
    case CAlertItem::BidPrice: return QStringLiteral("B");
    default: return QStringLiteral("T");
    }
}

std::uint32_t AlertPriceLetterColor(std::int32_t rising) { return rising ? 0x008000u : 0x0000FFu; }

QSize AlertCardSize(QSize icon, int titleWidth)
{
    return {std::max(0, icon.width()) + std::max(0, titleWidth) + 4, std::max(0, icon.height())};
}

std::vector<AlertCardLine> AlertPopupCells(const CAlertItem& alert)
{
    std::vector<AlertCardLine> cells = alert.Lines;
    if (!alert.MessageText.isEmpty()) {
        AlertCardLine m;
        // Zero makes LayoutAlertPopup take the cell to the right edge and end the row after it.
        m.WidthPercent = 0;
        m.Format = AlertCardLine::Left;
        m.Background = AlertCardLine::Heading;
        m.TextColor = AlertCardLine::Black;
        m.Text = alert.MessageText;
        cells.push_back(m);
    }
    AlertCardLine go;
    go.WidthPercent = 30;
    go.Format = AlertCardLine::Centred;
    go.Background = 0x585858;
    go.TextColor = 0xFFFFFF;
    if (alert.ShowMessage || alert.Option) go.Text = QStringLiteral("Left btn - Go");
    cells.push_back(go);
    return cells;
}

QSize LayoutAlertPopup(std::vector<AlertCardLine>& cells, const AlertCellMeasure& measure)
{
    int x = 2, y = 2;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        AlertCardLine& cell = cells[i];
        // A 30 percent cell at x 2 ends at 2 + 250 * 30 / 100 = 77. After the shift by one below
        // it spans 3 to 78, and the next cell starts from x 80.
        const int right = cell.WidthPercent ? x + kAlertPopupWidth * cell.WidthPercent / 100 : kAlertPopupWidth;
        const QRect allotted(QPoint(x, y), QPoint(right - 1, y + 1000 - 1));
        const QRect m = measure ? measure(cell, allotted) : QRect(allotted.topLeft(), QSize(0, 0));
        const int measuredRight = m.x() + m.width();
        AlertRect r{x, y, std::max(measuredRight, right), m.y() + m.height()};
        r.left += 1;
        r.top += 1;
        r.right += 1;
        r.bottom += 1;
        if (cell.WidthPercent) {
            x = r.right + 2;
            // Cells with a percentage leave y alone so that they stay side by side; the last cell
            // must still close its row, or its height would be missing from the returned size.
            if (i + 1 == cells.size()) y = r.bottom + 2;
        } else {
            r.right = kAlertPopupWidth;
            x = 2;
            y = r.bottom + 2;
        }
        cell.Rect = r;
    }
    return {kAlertPopupWidth, y + 1};
}

QRect PlaceAlertPopup(const QRect& box, const AlertRect& card, QSize popup, const QRect& workArea)
{
    int left = box.x() + card.left;
    int top = box.y() + card.bottom + 2;
    const int w = popup.width(), h = popup.height();
    const int waRight = workArea.x() + workArea.width(), waBottom = workArea.y() + workArea.height();
    if (left < workArea.x()) left = workArea.x();
    if (left + w > waRight) left = waRight - w;
    if (top < workArea.y()) top = workArea.y();
    // With the box at y 980, a card from 0 to 17, a work area ending at 1000 and a pop-up 100
    // high, top is 999 and 1099 passes the end, so it becomes 980 + 0 - 100 - 2 = 878.
    if (top + h > waBottom) top = box.y() + card.top - h - 2;
    return {left, top, w, h};
}
