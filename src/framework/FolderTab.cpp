/*
 * Shows a row of folder-shaped tabs and tells the parent window when a click changes the
 * selection. FolderTabRow holds titles, geometry, colour and selection without painting;
 * CFolderTabCtrl measures the row again whenever tabs are added and paints from the stored shapes.
 * A left click runs through HitTest and SelectTab and is then sent to the parent as WM_NOTIFY,
 * whereas SelectTab called from code repaints but sends nothing. Create chooses the fonts and lays
 * the row out again, so tabs may be added before or after it.
 */
#include "FolderTab.h"

#include "Controls.h"
#include "FeWindow.h"
#include "ResourceLibrary.h"
#include "TextMeasurer.h"
#include "UiGuard.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// A font whose lines are at most `cell` pixels high. A font record's positive height names the
// cell (the whole line), while a Qt pixel size names the em, which lines exceed by a fifth or so:
// made at the cell height as a pixel size, the titles would outgrow their tabs.
LogFont FontForCellHeight(LogFont f, int cell)
{
    const TextMeasurer& measure = GetTextMeasurer();
    // A negative height names the em, so the size shrinks until the measured line fits. If lines
    // were a fifth taller than the em, a cell of 16 would reject 14 (16.8) and return 13 (15.6).
    for (int px = cell; px > 1; --px) {
        f.height = -px;
        if (measure.TextHeight(f, QStringLiteral("X")) <= cell)
            return f;
    }
    // Reached when no size fitted, or when cell is 1 or less and the loop never ran.
    f.height = -1;
    return f;
}

} // namespace

QPolygon FolderTabOutline(const QRect& r)
{
    // Rectangle edges as the row keeps them: right and bottom exclusive.
    const int left = r.left();
    const int top = r.top();
    const int right = r.left() + r.width();
    const int bottom = r.top() + r.height();
    QPolygon poly;
    // For a rectangle at (2, 2), 50 wide and 20 high, the points are (2,22), (2,4), (4,2), (49,2),
    // (51,4) and (51,22): a box with both upper corners cut.
    poly << QPoint(left, bottom) << QPoint(left, top + 2) << QPoint(left + 2, top) << QPoint(right - 3, top)
         << QPoint(right - 1, top + 2) << QPoint(right - 1, bottom);
    return poly;
}

std::vector<QString> SplitTabTitles(const QString& text)
{
    std::vector<QString> out;
    // Splitting an empty string would give one empty title, so it is caught here. Empty pieces
    // within a text are kept, so "A\n\nB" gives three tabs and B keeps index 2.
    if (text.isEmpty())
        return out;
    for (const QString& piece : text.split(QLatin1Char('\n')))
        out.push_back(piece);
    return out;
}

// ---- FolderTabRow ----

int FolderTabRow::AddTab(const QString& text)
{
    FolderTabItem item;
    item.text = text;
    // The new tab takes the row's current colour but has no geometry until Layout runs.
    item.color = background_;
    tabs_.push_back(item);
    return Count() - 1;
}

const FolderTabItem* FolderTabRow::GetTab(int index) const
{
    return index >= 0 && index < Count() ? &tabs_[static_cast<std::size_t>(index)] : nullptr;
}

void FolderTabRow::Layout(const LogFont& font)
{
    const TextMeasurer& measure = GetTextMeasurer();
    // Starting at 2 leaves room for the first tab's raised shape, which begins 2 pixels further
    // left, at 0. A title 40 wide gives w = 48: the tab spans 2 to 50, its raised form 0 to 52,
    // and the next tab starts at 50. The 8 extra pixels are the 4 on each side that DrawTab leaves
    // around the title.
    int x = 2;
    for (FolderTabItem& t : tabs_) {
        const int w = measure.TextWidth(font, t.text) + 8;
        t.rect = QRect(x, 2, w, kMenuBarHeight);
        t.region = FolderTabOutline(t.rect);
        t.raisedRect = QRect(x - 2, 0, w + 4, kMenuBarHeight + 2);
        t.raisedRegion = FolderTabOutline(t.raisedRect);
        x += w;
    }
    // The right edge of the last tab, including the 2 pixel margin on the left.
    rowWidth_ = tabs_.empty() ? 0 : x;
}

int FolderTabRow::Select(int index, std::vector<int>* invalidated)
{
    // An index out of range leaves the selection as it was, so -1 cannot be used to clear it.
    if (index < 0 || index >= Count())
        return -1;
    if (index == selected_)
        return index;
    // The raised shape overlaps both neighbours by 2 pixels, so they need repainting along with
    // the old tab. Going from 1 to 2 among four tabs lists 0, 2, 1, 2; the repeat only asks for
    // the same repaint twice.
    if (invalidated) {
        const int old = selected_;
        if (old - 1 >= 0 && old - 1 < Count())
            invalidated->push_back(old - 1);
        if (old + 1 < Count())
            invalidated->push_back(old + 1);
        if (old >= 0 && old < Count())
            invalidated->push_back(old);
        invalidated->push_back(index);
    }
    selected_ = index;
    return index;
}

int FolderTabRow::HitTest(const QPoint& p, const QRect& client) const
{
    if (!client.contains(p))
        return -1;
    // The plain shapes are tested, not the raised one, so a click where the selected tab overlaps
    // its neighbour goes to the neighbour.
    for (int i = 0; i < Count(); ++i)
        if (tabs_[static_cast<std::size_t>(i)].region.containsPoint(p, Qt::WindingFill))
            return i;
    return -1;
}

std::vector<int> FolderTabRow::PaintOrder(int clientRight) const
{
    // The selected tab comes last so that its raised shape covers the edges of its neighbours.
    // With right edges 50, 100 and 150 and a client width of 90, selecting tab 0 gives 1, 0;
    // selecting tab 2 gives 0, 1, because the loop stops before reaching it.
    std::vector<int> order;
    bool reachedSelected = false;
    for (int i = 0; i < Count(); ++i) {
        if (i == selected_) {
            reachedSelected = true;
            continue;
        }
        order.push_back(i);
        const QRect& r = tabs_[static_cast<std::size_t>(i)].rect;
        // Tested after the tab is added, so one cut off by the client edge is still painted.
        if (r.left() + r.width() > clientRight)
            break;
    }
    if (reachedSelected)
        order.push_back(selected_);
    return order;
}

void FolderTabRow::SetBackground(COLORREF color)
{
    // Kept besides the tabs' own colours for tabs added later and for erasing the control.
    background_ = color;
    for (FolderTabItem& t : tabs_)
        t.color = color;
}

// ---- CFolderTabCtrl ----

CFolderTabCtrl::CFolderTabCtrl(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SFFolderTab"));
    setCursor(Qt::ArrowCursor);
}

CFolderTabCtrl::~CFolderTabCtrl() = default;

bool CFolderTabCtrl::Create(const QRect& rect, QWidget* parent, int id, std::uint32_t flags)
{
    flags_ = flags;
    // Qt hides a widget when its parent changes; the show at the end makes it visible again. A
    // null parent leaves the present one in place.
    if (parent && parentWidget() != parent)
        setParent(parent);
    setGeometry(rect);
    SetControlId(this, id);
    // The platform's dialog and menu font at the menu button height less 4, normal weight.
    LogFont f;
    f.faceName = QStringLiteral("MS Shell Dlg");
    f.weight = 400;
    f.charSet = 1;
    f = FontForCellHeight(f, FolderTabRow::kMenuButtonHeight - 4);
    normalFont_ = f;
    // Both fonts are equal, so a title measured with the normal font also fits when its tab is
    // selected.
    selectedFont_ = f;
    Relayout();
    show();
    return true;
}

bool CFolderTabCtrl::CreateOverControl(int controlId, QWidget* dialog)
{
    QWidget* placeholder = GetDlgItem(dialog, controlId);
    if (!placeholder)
        return false;
    // The placeholder may be nested deeper in the dialog, so its position is mapped to dialog
    // coordinates, and this must happen before it is deleted.
    const QRect rect(placeholder->mapTo(dialog, QPoint(0, 0)), placeholder->size());
    // Deleted at once, so that the id belongs to one control only when Create takes it over.
    delete placeholder;
    return Create(rect, dialog, controlId, FTS_FRAME);
}

bool CFolderTabCtrl::LoadTabs(unsigned stringId)
{
    const std::optional<QString> text = LoadResString(stringId);
    return text && LoadTabsFromText(*text);
}

bool CFolderTabCtrl::LoadTabsFromText(const QString& text)
{
    const std::vector<QString> titles = SplitTabTitles(text);
    if (titles.empty())
        return false;
    // Titles are appended to the tabs already there; loading does not clear the row.
    for (const QString& t : titles)
        row_.AddTab(t);
    Relayout();
    return true;
}

int CFolderTabCtrl::AddTab(const QString& text)
{
    const int index = row_.AddTab(text);
    Relayout();
    return index;
}

void CFolderTabCtrl::Relayout()
{
    row_.Layout(normalFont_);
    update();
}

int CFolderTabCtrl::SelectTab(int index)
{
    std::vector<int> invalid;
    const int result = row_.Select(index, &invalid);
    // The raised rectangle encloses the plain one, so it serves both for the tab that drops back
    // and for the one that rises.
    for (const int i : invalid)
        if (const FolderTabItem* t = row_.GetTab(i))
            update(t->raisedRect);
    return result;
}

void CFolderTabCtrl::SetBackground(COLORREF color)
{
    row_.SetBackground(color);
    update();
}

void CFolderTabCtrl::DrawTab(QPainter& p, int index, bool selected)
{
    const FolderTabItem* t = row_.GetTab(index);
    if (!t)
        return;
    const QRect r = selected ? t->raisedRect : t->rect;
    const QPolygon& outline = selected ? t->raisedRegion : t->region;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addPolygon(QPolygonF(outline));
    path.closeSubpath();
    p.fillPath(path, ToQColor(t->color));

    const int left = r.left();
    const int top = r.top();
    // Lines include their end points, so the edges are drawn on the last column and row inside the
    // exclusive bounds.
    const int right = r.left() + r.width() - 1; // last column inside the tab
    const int bottom = r.top() + r.height() - 1;
    p.setPen(ToQColor(GetSysColor(COLOR_BTNHIGHLIGHT)));
    p.drawLine(left, bottom, left, top + 2);
    p.drawLine(left, top + 2, left + 2, top);
    p.drawLine(left + 2, top, right - 2, top);
    p.setPen(ToQColor(GetSysColor(COLOR_3DDKSHADOW)));
    p.drawLine(right - 2, top, right, top + 2);
    p.drawLine(right, top + 2, right, bottom);
    p.setPen(ToQColor(GetSysColor(COLOR_BTNSHADOW)));
    p.drawLine(right - 1, top + 2, right - 1, bottom);

    p.setFont(ToQFont(selected ? selectedFont_ : normalFont_));
    p.setPen(ToQColor(GetSysColor(selected ? COLOR_WINDOWTEXT : COLOR_BTNTEXT)));
    // The line is taller than the text rectangle (the tab less 4 on each side) but fits the tab:
    // centred on the rectangle, the title is drawn whole rather than cut at its top and bottom.
    const QRect textRect = r.adjusted(4, 4, -4, -4);
    p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, t->text);
    if (selected) {
        QPen focus(ToQColor(GetSysColor(COLOR_WINDOWTEXT)), 1, Qt::DotLine);
        p.setPen(focus);
        p.setBrush(Qt::NoBrush);
        // An outline drawn with a 1 pixel pen reaches one pixel past the rectangle's width and
        // height, so 3 off the right and bottom matches the 2 pixel inset at the left and top.
        p.drawRect(r.adjusted(2, 2, -3, -3));
    }
}

void CFolderTabCtrl::paintEvent(QPaintEvent*)
{
    GuardUi([&] {
        QPainter p(this);
        // Erasing: the control's background.
        p.fillRect(rect(), ToQColor(row_.Background()));
        const std::vector<int> order = row_.PaintOrder(width());
        for (const int i : order)
            DrawTab(p, i, i == row_.Selected());

        p.setPen(QPen(Qt::white, 1));
        QRect client = rect();
        if (flags_ & FTS_FRAME) {
            // The raised tab fills rows 0 to kMenuBarHeight + 1, so the frame starts on the row
            // right below it.
            client.setTop(client.top() + FolderTabRow::kMenuBarHeight + 2);
            // A raised soft edge on the left, bottom and right sides.
            p.setPen(ToQColor(GetSysColor(COLOR_BTNHIGHLIGHT)));
            p.drawLine(client.left(), client.top(), client.left(), client.bottom());
            p.setPen(ToQColor(GetSysColor(COLOR_BTNSHADOW)));
            p.drawLine(client.left(), client.bottom(), client.right(), client.bottom());
            p.drawLine(client.right(), client.top(), client.right(), client.bottom());
            p.setPen(QPen(Qt::white, 1));
        }
        // The base line, with a gap under the selected tab.
        if (const FolderTabItem* sel = row_.GetTab(row_.Selected())) {
            // The last row of the raised tab. Leaving the line open there joins the tab to the
            // page below; with no selection the line is not drawn at all.
            const int y = sel->raisedRect.top() + sel->raisedRect.height() - 1;
            p.drawLine(client.left(), y, sel->raisedRect.left(), y);
            p.drawLine(sel->raisedRect.left() + sel->raisedRect.width(), y, client.right(), y);
        }
    });
}

void CFolderTabCtrl::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    GuardUi([&] {
        const int hit = row_.HitTest(e->position().toPoint(), rect());
        // A click beside the tabs or on the selected tab changes nothing and sends no notice.
        if (hit < 0 || hit == row_.Selected())
            return;
        // Selected before the notice goes out, so the parent's handler already finds the new tab
        // selected.
        SelectTab(hit);
        FolderTabNotify n;
        n.from = this;
        n.idFrom = ControlId(this);
        n.code = FTN_TABCHANGED;
        n.index = hit;
        n.tab = row_.GetTab(hit);
        // The notice lives on the stack, which works because sending is a direct call; a handler
        // must not keep the pointer. A parent that is not a framework window gets nothing.
        SendFeMessage(parentWidget(), WM_NOTIFY, static_cast<std::uintptr_t>(n.idFrom),
                      reinterpret_cast<std::intptr_t>(&n));
    });
}
