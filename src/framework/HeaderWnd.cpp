/*
 * Draws and runs the caption row over a list, where columns are resized, moved, hidden, sorted and
 * chosen. Header and list share one column set: a change of width, order or scroll offset is made
 * in the set, then ColumnsChanged refreshes both. Create runs once, at the first polish or show,
 * and loads the layout that the destructor saves. A mouse press picks resizing or dragging, moves
 * act on that choice, and the release applies it and resets the state. A second, simpler header
 * with fixed columns only lets its borders be dragged.
 */
#include "HeaderWnd.h"

#include "ResourceIds.h"
#include "ResourceLibrary.h"

#include "ColorTable.h"
#include "ColumnChooser.h"
#include "ColumnSet.h"
#include "Controls.h"
#include "TextMeasurer.h"
#include "UiGuard.h"

#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace {

// The colour made lighter (n > 0) or darker (n < 0) by n thousandths of the way to white or black.
COLORREF AdjustLuma(COLORREF c, int n)
{
    QColor q = ToQColor(c).toHsl();
    int l = q.lightness();
    // The step is a share of the distance left, so the result stays in range: lightness 100
    // becomes 100 + 155 * 600 / 1000 = 193 for n = 600, and 100 - 60 = 40 for n = -600.
    l = n > 0 ? l + (255 - l) * n / 1000 : l + l * n / 1000;
    q.setHsl(q.hslHue(), q.hslSaturation(), std::clamp(l, 0, 255));
    return ToColorRef(q.toRgb());
}

constexpr int kArrowSize = 8;
constexpr int kScrollStep = 30;
constexpr int kMinScrollInterval = 10;

// The caption carried while a column is dragged.
class DragCaption final : public QWidget {
public:
    DragCaption(QString text, QColor background, QColor light, QColor dark, QFont font, Qt::Alignment align)
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), text_(std::move(text)),
          background_(background), light_(light), dark_(dark), align_(align)
    {
        // The caption must neither take the focus nor receive mouse events: it hangs under the
        // pointer during the drag, and the header has to go on getting the moves and the release.
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFont(font);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QRect r = rect();
        p.fillRect(r, background_);
        p.setPen(Qt::black);
        p.drawText(r.adjusted(3, 0, -3, 0), int(align_ | Qt::AlignVCenter | Qt::TextSingleLine),
                   fontMetrics().elidedText(text_, Qt::ElideRight, std::max(0, r.width() - 6)));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        p.setPen(dark_);
        p.drawLine(r.left() + 1, r.bottom() - 1, r.right() - 1, r.bottom() - 1);
        p.drawLine(r.right() - 1, r.top() + 1, r.right() - 1, r.bottom() - 1);
        p.setPen(light_);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
    }

private:
    QString text_;
    QColor background_, light_, dark_;
    Qt::Alignment align_;
};

// One of the two arrows that show where a dragged column would land.
class InsertMark final : public QWidget {
public:
    explicit InsertMark(bool pointsDown)
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), down_(pointsDown)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const QPixmap arrow = LoadResBitmap(IDB_COLUMN_INSERT);
        // Without the bitmap the mark is 9 by 6 pixels, the size of the triangle that paintEvent
        // then draws itself.
        resize(arrow.isNull() ? QSize(9, 6) : arrow.size());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        // The library's arrow (pointing down); the upper mark is the same one upside down.
        if (const QPixmap arrow = LoadResBitmap(IDB_COLUMN_INSERT); !arrow.isNull()) {
            const QImage image = arrow.toImage();
            p.drawImage(rect(), down_ ? image : image.mirrored(false, true));
            return;
        }
        QPainterPath path;
        if (down_) {
            path.moveTo(0, 0);
            path.lineTo(9, 0);
            path.lineTo(4.5, 6);
        } else {
            path.moveTo(0, 6);
            path.lineTo(9, 6);
            path.lineTo(4.5, 0);
        }
        p.fillPath(path, Qt::red);
    }

private:
    bool down_;
};

} // namespace

// ---- ListHeaderWnd --------------------------------------------------------------------------

ListHeaderWnd::ListHeaderWnd(std::uint32_t flags, ColumnSet* columns, QWidget* parent)
    : FeWidget(parent), flags_(flags), columns_(columns)
{
    // The list reports an activated item to its parent, which is this header. The message is
    // passed on to the window above under that window's id, so the owner hears of it as if the
    // list were its direct child.
    HandleMessage(UM_ITEMACTIVATED, [this](FeMessage& m) -> std::intptr_t {
        if (FeWindow* parent = AsFeWindow(parentWidget()))
            PostFeMessage(parent->Id(), UM_ITEMACTIVATED, m.wparam, m.lparam);
        return 1;
    });
    // The header stands between a window and its list: a list made under it starts in the
    // window's currency, not in the default one it would then pass up over the window's own.
    HandleMessage(UM_GETVIEWCURRENCY, [this](FeMessage&) -> std::intptr_t {
        QWidget* parent = parentWidget();
        return parent && SendFeMessage(parent, UM_ISFEWINDOW) != 0 ? SendFeMessage(parent, UM_GETVIEWCURRENCY) : 0;
    });
    // A currency change can come from above or from the list, so it is sent on both ways. The
    // parent or a descendant may answer by sending the same message back; forwarding_ ends that
    // round trip with 1. A null wparam is refused with 0, since it is read as a pointer to the
    // code.
    for (unsigned message : {UM_SETVIEWCURRENCY, UM_RESETCURRENCY})
        HandleMessage(message, [this, message](FeMessage& m) -> std::intptr_t {
            if (!m.wparam)
                return 0;
            // Copied because the pointer leads to the sender's own string, which the windows told
            // below might change while the code is still being passed round.
            const QString code = *reinterpret_cast<const QString*>(m.wparam);
            if (forwarding_)
                return 1;
            forwarding_ = true;
            if (flags_ & HDR_CURRENCYCOLOR)
                SetCurrencyBackground(code);
            else
                SetBackground(GetSysColor(COLOR_BTNFACE));
            const auto wparam = reinterpret_cast<std::uintptr_t>(&code);
            if (parentWidget())
                SendFeMessage(parentWidget(), message, wparam);
            SendToDescendants(this, message, wparam, 0, true);
            forwarding_ = false;
            return 1;
        });
    HandleCommandRange(ID_COLUMN_FIRST, ID_COLUMN_LAST, [this](unsigned id) { OnColumnCommand(id); });
    HandleCommand(ID_COLUMN_MORE, [this] { RunColumnChooser(); });
}

ListHeaderWnd::~ListHeaderWnd()
{
    scrollTimer_.stop();
    delete dragWindow_.data();
    HideMarks();
    // Saved only if Create ran, otherwise a layout that was never loaded would overwrite the
    // stored one. section_ was worked out in Create, since a virtual GetSettingsKey call from this
    // destructor would no longer reach a derived class.
    if (created_ && !section_.isEmpty())
        GetColumns()->SaveLayout(section_);
}

// The constructor fills columns_ from a ColumnSet pointer, so the cast only goes back to the real
// type.
ColumnSet* ListHeaderWnd::GetColumns() const { return static_cast<ColumnSet*>(columns_.get()); }

LogFont ListHeaderWnd::CaptionFont() const { return HeaderCaptionLogFont(); }

int ListHeaderWnd::GetHeaderHeight() const { return columns_->GetHeaderHeight(); }

// The order matters: the header height must be set before PlaceList, which puts the list under it,
// and the layout must be loaded before the test for an empty set. The list gets the columns only
// when they are complete.
void ListHeaderWnd::Create()
{
    if (created_)
        return;
    // Set before the work, so that events delivered while the list is shown do not start it a
    // second time.
    created_ = true;
    ColumnSet* columns = GetColumns();
    // Three pixels above and three below the text: a text height of 14 gives a header of 20.
    columns->SetHeaderHeight(GetTextMeasurer().TextHeight(CaptionFont(), QStringLiteral("X")) + 6);
    if (flags_ & HDR_PINFIRST)
        columns->SetLeftMargin(30);
    const QString key = GetSettingsKey();
    // With no key section_ stays empty, and the layout is neither loaded here nor saved by the
    // destructor.
    if (!key.isEmpty()) {
        section_ = key + QStringLiteral("Hdr");
        columns->LoadLayout(section_);
    }
    // No stored layout, or one without visible columns, would leave an empty header, so every
    // definition is shown.
    if (columns->GetCount() == 0)
        columns->ShowAllDefinitions();
    if (CFEListWnd* list = GetList()) {
        SetControlId(list, kListChildId);
        list->SetColumns(columns);
        PlaceList();
        list->show();
    }
    COLORREF background = GetSysColor(COLOR_BTNFACE);
    if (flags_ & HDR_CURRENCYCOLOR) {
        background = 0xFFFFFF;
        QWidget* parent = parentWidget();
        // The parent is first asked whether it is a framework window, because the answer to
        // UM_GETVIEWCURRENCY is used as a pointer. When there is no such parent, or it names no
        // currency, the header stays white.
        if (parent && SendFeMessage(parent, UM_ISFEWINDOW) != 0) {
            if (const auto* code = reinterpret_cast<const QString*>(SendFeMessage(parent, UM_GETVIEWCURRENCY))) {
                const QString copy = *code;
                if (CFEListWnd* list = GetList())
                    SendFeMessage(list, UM_SETVIEWCURRENCY, reinterpret_cast<std::uintptr_t>(&copy));
                SetCurrencyBackground(copy);
                return;
            }
        }
    }
    SetBackground(background);
}

void ListHeaderWnd::SetCurrencyBackground(const QString& code)
{
    // The code is kept so that OnMessage can look the colour up again after the colours or the
    // currency list change. Without a colour table the background is white.
    currency_ = code;
    hasCurrency_ = true;
    SetBackground(theColorTable ? theColorTable->GetColor(kCurrencyGroupId, theColorTable->FindItemIndex(code))
                                : 0xFFFFFF);
}

std::intptr_t ListHeaderWnd::OnMessage(FeMessage& m)
{
    const bool colours = (m.message == UM_OPTIONSCHANGED && m.wparam == ID_ALL_COLORS_CHANGED) ||
                         m.message == UM_CURRENCYLISTCHANGED;
    // Until a currency has been set there is nothing to look up, and the background chosen by
    // Create stays. The message goes on to the base class in either case.
    if (colours && (flags_ & HDR_CURRENCYCOLOR) && hasCurrency_)
        GuardUi([&] { SetCurrencyBackground(currency_); });
    return FeWidget::OnMessage(m);
}

bool ListHeaderWnd::event(QEvent* e)
{
    // Creation waits for the first polish or show because Create calls the virtual GetList and
    // GetSettingsKey, which would not reach a derived class from the constructor. It runs before
    // the base class handles the event, so the list is in place by then.
    if ((e->type() == QEvent::Polish || e->type() == QEvent::Show) && !created_)
        GuardUi([&] { Create(); });
    return FeWidget::event(e);
}

QString ListHeaderWnd::GetSettingsKey()
{
    // The nearest ancestor with a key of its own wins; windows with an empty key are passed over.
    // An empty result means the layout is not stored.
    for (QWidget* p = parentWidget(); p; p = p->parentWidget())
        if (auto* w = dynamic_cast<CFECurWnd*>(p)) {
            const QString key = w->GetSettingsKey();
            if (!key.isEmpty())
                return key;
        }
    return QString();
}

// Without an override the header works alone, so the callers test the list for null. The four
// hooks below it do nothing unless a derived class wants to hear of the change.
CFEListWnd* ListHeaderWnd::GetList() { return nullptr; }
void ListHeaderWnd::OnSortChanged(int, int) {}
void ListHeaderWnd::OnColumnResizing(int) {}
void ListHeaderWnd::OnColumnResized(int) {}
void ListHeaderWnd::OnColumnsChanged(int) {}

void ListHeaderWnd::SetSort(int definition, int descending)
{
    // Takes the index of a definition, not a visible position, so the sort stays with its column
    // when columns are moved. OnSortChanged is not called: this only sets what the arrow shows.
    sortDefinition_ = definition;
    descending_ = descending;
    update();
}

int ListHeaderWnd::GetSortColumn() const
{
    // Turns the sorted definition into its present visible position; -1 when nothing is sorted or
    // the sorted column is hidden, and then no arrow is drawn.
    if (sortDefinition_ < 0)
        return -1;
    const ColumnSet* columns = GetColumns();
    for (int i = 0; i < columns->GetCount(); ++i)
        if (columns->GetDefinitionIndex(i) == sortDefinition_)
            return i;
    return -1;
}

void ListHeaderWnd::SetBackground(COLORREF color)
{
    background_ = color;
    update();
}

void ListHeaderWnd::PlaceList()
{
    if (CFEListWnd* list = GetList())
        list->setGeometry(0, GetHeaderHeight(), width(), std::max(0, height() - GetHeaderHeight()));
}

void ListHeaderWnd::resizeEvent(QResizeEvent*) { PlaceList(); }

QSize ListHeaderWnd::sizeHint() const
{
    // The scroll bar's width is added so that the columns still fit beside it once the list shows
    // one.
    const int vbw = QScrollBar(Qt::Vertical).sizeHint().width();
    return QSize(GetColumns()->GetNarrowWidth() + vbw, 2 * GetHeaderHeight());
}

void ListHeaderWnd::ColumnsChanged()
{
    if (CFEListWnd* list = GetList()) {
        list->UpdateHorzScroll();
        list->update();
    }
    update();
}

void ListHeaderWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(ToQFont(CaptionFont()));
    const ColumnSet* columns = GetColumns();
    const int hh = GetHeaderHeight();
    const QColor bg = ToQColor(background_);
    const QColor light = ToQColor(AdjustLuma(background_, 600));
    const QColor dark = ToQColor(AdjustLuma(background_, -600));
    // Zero or negative: the columns slide left by the amount scrolled, and the left margin slides
    // with them.
    const int offset = columns->GetScrollOffset();
    const int margin = columns->GetLeftMargin();
    const int count = columns->GetCount();
    const int sortColumn = GetSortColumn();
    if (margin > 0)
        p.fillRect(QRect(offset, 1, margin, hh - 2), bg);
    int right = offset + margin;
    for (int i = 0; i < count; ++i) {
        const QRect r = columns->GetColumnRect(i);
        const QRect cell(r.left(), 1, r.width(), hh - 2);
        // Kept as left plus width, the first pixel after the cell, because QRect::right() is one
        // less. After the loop it marks where the frame ends and the tail begins.
        right = cell.left() + cell.width();
        const bool pressed = i == dragColumn_ && captured_;
        // The dragged column is shown inverted: a background of 0xF0F0F0 turns into 0x0F0F0F, with
        // white text on it.
        p.fillRect(cell, pressed ? ToQColor(background_ ^ 0xFFFFFF) : bg);
        QRect text = cell.adjusted(3, 0, -3, 0);
        if (i == sortColumn) {
            // The arrow points up when ascending, down when descending.
            const int ax = text.right() - kArrowSize;
            // The arrow is half as high as it is wide. In a header of 20 the cell is 18 high, so
            // it starts at 1 + (18 - 4) / 2 = 8 and ends at 12.
            const int ay = cell.top() + (cell.height() - kArrowSize / 2) / 2;
            QPainterPath path;
            if (descending_) {
                path.moveTo(ax, ay);
                path.lineTo(ax + kArrowSize, ay);
                path.lineTo(ax + kArrowSize / 2.0, ay + kArrowSize / 2.0);
            } else {
                path.moveTo(ax, ay + kArrowSize / 2.0);
                path.lineTo(ax + kArrowSize, ay + kArrowSize / 2.0);
                path.lineTo(ax + kArrowSize / 2.0, ay);
            }
            p.fillPath(path, dark);
            // Leaves the arrow's 8 pixels and a gap of 8 before it, so a long caption is elided
            // instead of running into the arrow.
            text.setRight(text.right() - 16);
        }
        p.setPen(pressed ? ToQColor(0xFFFFFF) : QColor(Qt::black));
        p.drawText(text, int(columns->GetAlignment(i) | Qt::AlignVCenter | Qt::TextSingleLine),
                   p.fontMetrics().elidedText(columns->GetName(i), Qt::ElideRight, std::max(0, text.width())));
        // The last column gets no dark line here, as the frame's right edge is drawn on that same
        // pixel column. Likewise the first column without a margin gets its light line from the
        // frame.
        if (i + 1 < count) {
            p.setPen(dark);
            p.drawLine(right - 1, cell.top(), right - 1, cell.bottom());
        }
        if (i > 0 || margin > 0) {
            p.setPen(light);
            p.drawLine(cell.left(), cell.top(), cell.left(), cell.bottom());
        }
    }
    // The frame round the columns, then the area right of them.
    const QRect frame(offset, 0, right - offset, hh);
    p.setPen(dark);
    p.drawLine(frame.left(), hh - 1, frame.right(), hh - 1);
    p.drawLine(frame.right(), 0, frame.right(), hh - 1);
    p.setPen(light);
    p.drawLine(frame.left(), 0, frame.right(), 0);
    p.drawLine(frame.left(), 0, frame.left(), hh - 1);
    if (right < width())
        p.fillRect(QRect(right, 0, width() - right, hh),
                   (flags_ & HDR_FACETAIL) ? ToQColor(GetSysColor(COLOR_BTNFACE)) : bg);
}

void ListHeaderWnd::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    if (CFEListWnd* list = GetList())
        list->setFocus(Qt::MouseFocusReason);
    const QPoint pos = e->position().toPoint();
    int i = -1;
    // The result is 0 on a border, with i the column to be resized, and 2 outside the columns; any
    // other value means inside column i.
    const int hit = GetColumns()->HitTestBorder(pos.x(), i);
    if (hit == 2 || i < 0)
        return; // outside all columns: not captured
    captured_ = true;
    if (hit == 0) {
        resizeColumn_ = i;
        CFEListWnd* list = GetList();
        // A column cannot be dragged narrower than two average characters of the list's font.
        minWidth_ = 2 * GetTextMeasurer().AverageCharWidth(list ? list->GetLogFont() : ListLogFont());
    } else if (!((flags_ & HDR_PINFIRST) && i == 0)) {
        // A pinned first column is captured but never becomes dragColumn_, so it can neither be
        // moved nor be sorted by a click on its caption.
        dragColumn_ = i;
        pressPoint_ = pos;
        scrollInterval_ = 1000; // every drag starts slow
        update();
    }
}

void ListHeaderWnd::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    ColumnSet* columns = GetColumns();
    // With no button captured, a move only picks the pointer's shape. After a press, resizing and
    // dragging exclude each other, since mousePressEvent sets just one of the two columns.
    if (!captured_) {
        int i = -1;
        setCursor(columns->HitTestBorder(pos.x(), i) == 0 ? LoadResCursor(IDC_COLUMN_RESIZE, Qt::SplitHCursor) : QCursor(Qt::ArrowCursor));
        return;
    }
    if (resizeColumn_ >= 0) {
        const QRect r = columns->GetColumnRect(resizeColumn_);
        // Once the pointer goes past the minimum the move is ignored and the column keeps its last
        // accepted width.
        if (pos.x() > r.left() + minWidth_) {
            const int oldRight = r.left() + r.width();
            columns->SetWidth(resizeColumn_, pos.x() - r.left());
            const int offset = columns->GetScrollOffset();
            // For example, with offset -50 and the right edge dragged from 200 to 180, the new
            // offset is -30. The cap at 0 keeps the first column from leaving the left edge.
            if (offset < 0 && pos.x() < oldRight) // scrolled: the columns move right by what was taken
                columns->SetScrollOffset(std::min(0, offset + (oldRight - pos.x())));
            OnColumnResizing(resizeColumn_);
            ColumnsChanged();
        }
        return;
    }
    if (dragColumn_ < 0)
        return;
    const QPoint d = pos - pressPoint_;
    // The distance is rounded before the test: a move by (2, 2) is 2.83, rounds to 3 and still
    // counts as a click, while (3, 2) is 3.61, rounds to 4 and starts the drag.
    if (!dragWindow_ && std::lround(std::hypot(double(d.x()), double(d.y()))) > 3) {
        update();
        const QRect r = columns->GetColumnRect(dragColumn_);
        auto* w = new DragCaption(columns->GetName(dragColumn_), ToQColor(background_),
                                  ToQColor(AdjustLuma(background_, 600)), ToQColor(AdjustLuma(background_, -600)),
                                  ToQFont(CaptionFont()), columns->GetAlignment(dragColumn_));
        w->resize(r.width() + 1, GetHeaderHeight() - 1);
        dragWindow_ = w;
        w->show();
    }
    if (!dragWindow_)
        return;
    if (pos.x() < 0 || pos.x() >= width()) {
        const bool right = pos.x() >= width();
        // A running timer is left alone unless the side changes. Starting it again at each mouse
        // move would put off the next step for as long as the pointer keeps moving.
        if (!scrollTimer_.isActive() || scrollRight_ != right) {
            scrollRight_ = right;
            scrollTimer_.start(scrollInterval_, this);
        }
    } else {
        scrollTimer_.stop();
    }
    dropPosition_ = DropPosition(pos);
    // Positions are gaps between columns, so two of them leave the column where it is: for column
    // 2, the gap before it (2) and the gap after it (3). A pinned first column also rules out gap
    // 0.
    const bool noMove = dropPosition_ == dragColumn_ || dropPosition_ == dragColumn_ + 1 ||
                        ((flags_ & HDR_PINFIRST) && dropPosition_ == 0);
    if (dropPosition_ == -1) {
        setCursor(LoadResCursor(IDC_COLUMN_REMOVE, Qt::ForbiddenCursor)); // the column will be removed
        HideMarks();
    } else if (noMove) {
        setCursor(Qt::ArrowCursor);
        HideMarks();
    } else {
        setCursor(Qt::ArrowCursor);
        ShowMarks(dropPosition_);
    }
    const QPoint global = mapToGlobal(pos);
    dragWindow_->move(global.x() - dragWindow_->width() / 2, global.y() - GetHeaderHeight() + 4);
}

// Gives the gap a drop would use, from 0 to the column count (after the last column), or -1 for a
// drop that removes the column. The caller relies on -1 also when the gap's edge is scrolled out
// of view.
int ListHeaderWnd::DropPosition(const QPoint& point) const
{
    const ColumnSet* columns = GetColumns();
    const int hh = GetHeaderHeight();
    const int count = columns->GetCount();
    // The header's height is allowed as a margin round the whole widget, list included. With a
    // height of 20 and a width of 300, x = 315 is still inside and x = 325 gives -1. An empty set
    // stops here, because the last column's rectangle is needed below.
    if (count == 0 || !rect().adjusted(-hh, -hh, hh, hh).contains(point))
        return -1;
    const int position = columns->GetInsertPosition(point.x());
    const QRect last = columns->GetColumnRect(count - 1);
    const int edge = position < count ? columns->GetColumnRect(position).left() : last.left() + last.width();
    return edge >= 0 && edge <= width() ? position : -1;
}

// Expects a position from DropPosition that is not -1, which also means there is at least one
// column. The marks are made at the first call and then only moved, until HideMarks deletes them.
void ListHeaderWnd::ShowMarks(int position)
{
    const ColumnSet* columns = GetColumns();
    const int count = columns->GetCount();
    const QRect last = columns->GetColumnRect(count - 1);
    const int x = position < count ? columns->GetColumnRect(position).left() : last.left() + last.width();
    for (int k = 0; k < 2; ++k) {
        if (!marks_[k])
            marks_[k] = new InsertMark(k == 1);
        QWidget* mark = marks_[k];
        // One under the header's bottom edge pointing up, one over its top edge pointing down.
        const QPoint at = mapToGlobal(QPoint(x - mark->width() / 2, k == 0 ? GetHeaderHeight() : -mark->height()));
        mark->move(at);
        mark->show();
    }
}

void ListHeaderWnd::HideMarks()
{
    for (QPointer<QWidget>& mark : marks_) {
        // Deleting a null pointer does nothing, so this may be called when no marks are shown.
        delete mark.data();
        mark = nullptr;
    }
}

// What the release does depends on how far the press got: a drag window means a drop, a dragged
// column without one means a click, and otherwise a resize ends. The state is reset last, as each
// branch still needs the column it began with.
void ListHeaderWnd::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !captured_)
        return;
    ColumnSet* columns = GetColumns();
    if (dragWindow_) {
        delete dragWindow_.data();
        dragWindow_ = nullptr;
        HideMarks();
        scrollTimer_.stop();
        const int position = dropPosition_;
        if (position == -1) {
            // Dropped outside: the column is hidden.
            const int definition = columns->GetDefinitionIndex(dragColumn_);
            const int width = columns->GetWidth(dragColumn_);
            columns->HideVisible(dragColumn_);
            // The list cannot stay sorted by a hidden column, so the sort passes to the first
            // visible one and keeps its direction. With no column left the sort is not touched.
            if (definition == sortDefinition_ && columns->GetCount() > 0) {
                sortDefinition_ = columns->GetDefinitionIndex(0);
                OnSortChanged(sortDefinition_, descending_);
            }
            // The scroll offset gives back the width that was removed: -100 with a column of 60
            // becomes -40, and with a column of 150 it stops at 0.
            const int offset = columns->GetScrollOffset();
            if (offset < 0)
                columns->SetScrollOffset(std::min(0, width + offset));
        } else if (!((flags_ & HDR_PINFIRST) && position == 0) && position != dragColumn_ &&
                   position != dragColumn_ + 1) {
            columns->MoveVisible(dragColumn_, position);
        }
        // Called after every drop, even one that left the column in its place, so an override must
        // not take it as proof of a change.
        OnColumnsChanged(dragColumn_);
        ColumnsChanged();
    } else if ((flags_ & HDR_SORT) && dragColumn_ >= 0) {
        // A click (or a drag that never left 3 pixels): sort by the caption.
        const int definition = columns->GetDefinitionIndex(dragColumn_);
        // A second click on the same caption turns the direction round; another caption starts
        // ascending.
        if (definition == sortDefinition_)
            descending_ = descending_ ? 0 : 1;
        else {
            sortDefinition_ = definition;
            descending_ = 0;
        }
        OnSortChanged(sortDefinition_, descending_);
    } else if (resizeColumn_ >= 0) {
        OnColumnResized(resizeColumn_);
    }
    captured_ = false;
    dragColumn_ = -1;
    resizeColumn_ = -1;
    dropPosition_ = -1;
    unsetCursor();
    update();
}

void ListHeaderWnd::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == scrollTimer_.timerId())
        AutoScrollStep(scrollRight_);
    else
        FeWidget::timerEvent(e);
}

void ListHeaderWnd::AutoScrollStep(bool right)
{
    // The marks stand at screen positions that no longer match a gap once the columns scroll. The
    // next mouse move inside the header shows them again.
    HideMarks();
    ColumnSet* columns = GetColumns();
    // Counted here as a positive distance, the negative of the stored offset.
    const int old = -columns->GetScrollOffset();
    int s = old;
    if (!right)
        s = std::max(0, s - kScrollStep);
    else {
        CFEListWnd* list = GetList();
        const int vbw = list ? list->VertScrollBar()->sizeHint().width() : 0;
        // The limit leaves room for the list's vertical scroll bar: with columns of 500, a width
        // of 300 and a bar of 17 it is 217, so a step from 200 goes to 217 and not to 230.
        s = std::min(s + kScrollStep, std::max(0, columns->GetTotalWidth() - width() + vbw));
    }
    // At either end nothing moves, and the interval is not shortened either.
    if (s == old)
        return;
    // Each step comes sooner, down to a floor.
    scrollInterval_ = std::max(kMinScrollInterval, scrollInterval_ * 2 / 3);
    // The new interval takes effect only by starting the timer again. From 1000 the waits go to
    // 666, 444, 296 milliseconds and so on.
    if (scrollTimer_.isActive())
        scrollTimer_.start(scrollInterval_, this);
    columns->SetScrollOffset(-s);
    ColumnsChanged();
}

std::unique_ptr<QMenu> ListHeaderWnd::BuildColumnMenu()
{
    auto menu = std::make_unique<QMenu>();
    const ColumnSet* columns = GetColumns();
    // The loop also ends at ID_COLUMN_LAST, so definitions beyond the command range get no entry
    // and no id of another command is used.
    for (int d = 0; d < columns->GetDefinitionCount() && ID_COLUMN_FIRST + unsigned(d) <= ID_COLUMN_LAST; ++d) {
        QAction* a = menu->addAction(columns->GetDefinitionName(d));
        a->setData(ID_COLUMN_FIRST + unsigned(d));
        a->setCheckable(true);
        const int position = columns->FindVisible(columns->GetDefinitionName(d));
        a->setChecked(position >= 0);
        // A pinned first column stays checked but cannot be switched off.
        a->setEnabled(!((flags_ & HDR_PINFIRST) && position == 0));
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("More..."))->setData(ID_COLUMN_MORE);
    return menu;
}

void ListHeaderWnd::contextMenuEvent(QContextMenuEvent* e)
{
    GuardUi([&] {
        std::unique_ptr<QMenu> menu = BuildColumnMenu();
        // exec returns null when the menu is closed without a choice. Otherwise the entry's id
        // runs as a command and reaches the handlers registered in the constructor.
        if (QAction* chosen = menu->exec(e->globalPos()))
            ExecuteCommand(*this, chosen->data().toUInt());
    });
    e->accept();
}

void ListHeaderWnd::OnColumnCommand(unsigned id)
{
    ColumnSet* columns = GetColumns();
    const int d = int(id - ID_COLUMN_FIRST);
    // The command range may be larger than the number of definitions, so an id without a
    // definition is ignored.
    if (d < 0 || d >= columns->GetDefinitionCount())
        return;
    const int position = columns->FindVisible(columns->GetDefinitionName(d));
    if (position >= 0) {
        // Tested again although the menu disables the entry, because the command may also arrive
        // by another way.
        if ((flags_ & HDR_PINFIRST) && position == 0)
            return;
        columns->HideVisible(position);
        if (d == sortDefinition_ && columns->GetCount() > 0) {
            sortDefinition_ = columns->GetDefinitionIndex(0);
            OnSortChanged(sortDefinition_, descending_);
        }
    } else {
        columns->ShowDefinition(d, d); // beyond the visible count: at the end
    }
    OnColumnsChanged(0);
    ColumnsChanged();
}

void ListHeaderWnd::RunColumnChooser()
{
    CFEListWnd* list = GetList();
    const int charWidth = GetTextMeasurer().AverageCharWidth(list ? list->GetLogFont() : ListLogFont());
    ColumnChooserState state(*GetColumns(), (flags_ & HDR_PINFIRST) != 0, charWidth);
    CColumnChooserDlg dialog(state, this);
    // Cancelling returns before Apply, so neither the hook nor the repaint runs.
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The function gives the widest cell of a definition as the list measures it, or 0 when the
    // header has no list.
    state.Apply(*GetColumns(), [list](int definition) { return list ? list->MaxCellWidth(definition) : 0; });
    OnColumnsChanged(0);
    ColumnsChanged();
}

// ---- HeaderedListWnd ------------------------------------------------------------------------

HeaderedListWnd::HeaderedListWnd(std::uint32_t flags, ColumnSet* columns, QWidget* parent)
    : HeaderedListWnd(flags, columns, parent, nullptr)
{
}

// A list passed in is used as it is; otherwise one is made with the same flags except
// FEW_DROPTARGET.
HeaderedListWnd::HeaderedListWnd(std::uint32_t flags, ColumnSet* columns, QWidget* parent, CFEListWnd* list)
    : ListHeaderWnd(flags, columns, parent), list_(list ? list : new CFEListWnd(flags & ~FEW_DROPTARGET, nullptr))
{
    // The header becomes the list's Qt parent and so its owner, also for a list handed in by the
    // caller, who must not delete it after the header has.
    list_->setParent(this);
}

HeaderedListWnd::~HeaderedListWnd()
{
    // The list is a child widget and is deleted only by QWidget's destructor, after the header's
    // columns_ member is gone. Detaching it here keeps it from using the columns in between.
    list_->SetColumns(nullptr);
}

QString HeaderedListWnd::GetSettingsKey()
{
    // A list seldom has a key of its own: then the layout is kept under the window that shows it.
    const QString key = list_->GetSettingsKey();
    return key.isEmpty() ? ListHeaderWnd::GetSettingsKey() : key;
}

// ---- FixedHeaderWnd -------------------------------------------------------------------------

FixedHeaderWnd::FixedHeaderWnd(std::uint32_t flags, FixedColumnSet* columns, QWidget* parent)
    : CFECurWnd(flags, parent), columns_(columns)
{
    HandleMessage(UM_ITEMACTIVATED, [this](FeMessage& m) -> std::intptr_t {
        if (FeWindow* parent = AsFeWindow(parentWidget()))
            PostFeMessage(parent->Id(), UM_ITEMACTIVATED, m.wparam, m.lparam);
        return 1;
    });
}

FixedHeaderWnd::~FixedHeaderWnd() = default;

FixedColumnSet* FixedHeaderWnd::GetColumns() const { return static_cast<FixedColumnSet*>(columns_.get()); }

CFEListWnd* FixedHeaderWnd::GetList() { return nullptr; }

void FixedHeaderWnd::PaintHeader(QPainter& painter)
{
    painter.setFont(ToQFont(GetLogFont()));
    const QColor bg = ToQColor(GetBackgroundColor());
    GetColumns()->DrawHeader(painter, bg);
    const int total = GetColumns()->GetTotalWidth();
    const int vbw = QScrollBar(Qt::Vertical).sizeHint().width();
    // Carries the header's background on over the width of a vertical scroll bar, so the strip
    // above the list's bar is not left unpainted.
    painter.fillRect(QRect(total, 0, vbw, GetColumns()->GetHeaderHeight()), bg);
}

void FixedHeaderWnd::PaintContent(QPainter& painter) { PaintHeader(painter); }

QSize FixedHeaderWnd::GetPreferredSize()
{
    const int vbw = QScrollBar(Qt::Vertical).sizeHint().width();
    return QSize(GetColumns()->GetTotalWidth() + vbw, 2 * GetColumns()->GetHeaderHeight());
}

QSize FixedHeaderWnd::minimumSizeHint() const
{
    const int vbw = QScrollBar(Qt::Vertical).sizeHint().width();
    // Uses the smallest total width of the columns and a single header height, so a layout may
    // squeeze the list away but not the captions.
    return QSize(GetColumns()->GetMinTotalWidth() + vbw, GetColumns()->GetHeaderHeight());
}

bool FixedHeaderWnd::OnCmdMsg(unsigned id, CmdKind kind, CmdUI* ui)
{
    // Commands go to the list first.
    if (CFEListWnd* list = GetList(); list && list->OnCmdMsg(id, kind, ui))
        return true;
    return CFECurWnd::OnCmdMsg(id, kind, ui);
}

void FixedHeaderWnd::resizeEvent(QResizeEvent*)
{
    const int hh = GetColumns()->GetHeaderHeight();
    if (CFEListWnd* list = GetList()) {
        // The id is given here, at each resize, and not in the constructor, where GetList could
        // not reach a derived class's override.
        SetControlId(list, kListChildId);
        list->setGeometry(0, hh, width(), std::max(0, height() - hh));
    }
}

void FixedHeaderWnd::focusInEvent(QFocusEvent*)
{
    // The header has no use for the keyboard itself, so the focus is handed on to the list.
    if (CFEListWnd* list = GetList())
        list->setFocus();
}

void FixedHeaderWnd::mousePressEvent(QMouseEvent* e)
{
    if (CFEListWnd* list = GetList())
        list->setFocus(Qt::MouseFocusReason);
    // Holds the border's index, or a negative value when the press met none; the move and release
    // handlers take a negative value as no drag.
    if (e->button() == Qt::LeftButton)
        dragBorder_ = GetColumns()->HitTestBorder(e->position().toPoint());
    else
        CFECurWnd::mousePressEvent(e);
}

void FixedHeaderWnd::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    if (dragBorder_ < 0) {
        setCursor(GetColumns()->HitTestBorder(pos) >= 0 ? LoadResCursor(IDC_COLUMN_RESIZE, Qt::SizeHorCursor) : QCursor(Qt::ArrowCursor));
        return;
    }
    GetColumns()->DragBorder(dragBorder_, pos);
    update();
}

void FixedHeaderWnd::mouseReleaseEvent(QMouseEvent*)
{
    if (dragBorder_ < 0)
        return;
    dragBorder_ = -1;
    // The list is asked to repaint once the border has its final place; during the drag only the
    // header's own update is requested.
    if (CFEListWnd* list = GetList())
        list->update();
}
