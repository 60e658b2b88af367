/*
 * Lets the user split a set of tab titles between a visible and a hidden list and order the
 * visible one, by buttons or by dragging. The two row lists in the model are the truth; the list
 * boxes only mirror them, and their selection is copied back whenever the user changes it. A
 * button command or a drop edits the model first and then refills both boxes from it. The lists
 * must be filled before OK counts, which RunModal does before it shows the dialog. In a drag, the
 * drop inserts the titles first and the source deletes its marked rows afterwards.
 */
#include "TabsOrderDlg.h"

#include "ResourceIds.h"
#include "ResourceLibrary.h"

#include "Controls.h"
#include "TabEntry.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// ---- TabOrderList ----

QStringList TabOrderList::Titles() const
{
    QStringList titles;
    for (const TabOrderRow& r : rows_)
        titles.push_back(r.title);
    return titles;
}

QStringList TabOrderList::SelectedTitles() const
{
    QStringList titles;
    for (const TabOrderRow& r : rows_)
        if (r.selected)
            titles.push_back(r.title);
    return titles;
}

// Row numbers come out in ascending order; the block test and the moves depend on this when they
// take front() and back() as the first and last selected row.
std::vector<int> TabOrderList::Selection() const
{
    std::vector<int> sel;
    for (int i = 0; i < Count(); ++i)
        if (rows_[static_cast<std::size_t>(i)].selected)
            sel.push_back(i);
    return sel;
}

bool TabOrderList::HasSelection() const
{
    return std::any_of(rows_.begin(), rows_.end(), [](const TabOrderRow& r) { return r.selected; });
}

// True when the selected rows have no gap: rows 2, 3, 4 give 4 - 2 + 1 = 3, equal to the count,
// while rows 2 and 4 give 3 against a count of 2. An empty selection is not a block.
bool TabOrderList::SelectionIsBlock() const
{
    const std::vector<int> sel = Selection();
    return !sel.empty() && sel.back() - sel.front() + 1 == static_cast<int>(sel.size());
}

// Rows out of range are ignored, so callers may select row 0 of an empty list.
void TabOrderList::Select(int row, bool on)
{
    if (row >= 0 && row < Count())
        rows_[static_cast<std::size_t>(row)].selected = on;
}

void TabOrderList::SetSelection(const std::vector<int>& rows)
{
    ClearSelection();
    for (int r : rows)
        Select(r);
}

void TabOrderList::ClearSelection()
{
    for (TabOrderRow& r : rows_)
        r.selected = false;
}

void TabOrderList::Insert(int row, const QString& title, bool selected)
{
    // A row past either end is pulled to the nearest end, so row 9 in a list of three inserts at
    // 3, after the last row.
    row = std::clamp(row, 0, Count());
    rows_.insert(rows_.begin() + row, TabOrderRow{title, selected, false});
}

// Returns the title of the erased row, so a caller can move it by passing the result straight to
// Insert or Append. A row out of range erases nothing and gives a null string.
QString TabOrderList::Remove(int row)
{
    if (row < 0 || row >= Count())
        return QString();
    QString title = rows_[static_cast<std::size_t>(row)].title;
    rows_.erase(rows_.begin() + row);
    return title;
}

// Fixes which rows leave the list if the drag ends as a move. The selection cannot serve for this,
// because a drop into the same list clears it and selects the new rows. The marks travel with
// their rows when others are inserted before them.
void TabOrderList::MarkSelected()
{
    for (TabOrderRow& r : rows_)
        r.marked = r.selected;
    dragSource_ = true;
}

// Runs after the drop. Dragging B to the end of A B C D first gives A B C D B, then the marked
// first B goes and A C D B remains.
void TabOrderList::EndDrag(bool moved)
{
    if (moved) {
        // Backwards, so that an erased row does not shift the ones still to be checked.
        for (int i = Count() - 1; i >= 0; --i)
            if (rows_[static_cast<std::size_t>(i)].marked)
                Remove(i);
    } else {
        for (TabOrderRow& r : rows_)
            r.marked = false;
    }
    dragSource_ = false;
}

// Inserts the dropped titles and leaves just them selected. In an appending list the row is
// ignored. Otherwise the row advances with each title, so X and Y dropped at row 1 of A B give A X
// Y B.
void TabOrderList::Drop(const QStringList& titles, int row)
{
    insertMark_ = -1;
    ClearSelection();
    row = std::clamp(row, 0, Count());
    for (const QString& title : titles) {
        if (append_) {
            Append(title, true);
        } else {
            Insert(row, title, true);
            ++row;
        }
    }
}

// Returns true when the mark changed and the box needs a repaint. An appending list shows no mark,
// since the drop position has no effect there.
bool TabOrderList::ShowInsertMark(int row)
{
    if (append_ || row == insertMark_)
        return false;
    // Dropping a block onto itself or directly at its edges would change nothing, so the mark
    // stays where it was. With rows 2 and 3 dragged within their own list, rows 2, 3 and 4 are
    // refused.
    if (row >= 0 && dragSource_ && SelectionIsBlock()) {
        const std::vector<int> sel = Selection();
        if (row >= sel.front() && row <= sel.back() + 1)
            return false;
    }
    insertMark_ = row;
    return true;
}

// ---- TabsOrderModel ----

bool TabsOrderModel::CanMoveUp() const
{
    // The block test comes first because it also rules out an empty selection, on which front()
    // would be undefined.
    return visible.SelectionIsBlock() && visible.Selection().front() > 0;
}

bool TabsOrderModel::CanMoveDown() const
{
    return visible.SelectionIsBlock() && visible.Selection().back() < visible.Count() - 1;
}

void TabsOrderModel::Show()
{
    const std::vector<int> from = hidden.Selection();
    if (from.empty())
        return;
    const std::vector<int> visSel = visible.Selection();
    // Shown tabs go in after the last selected visible tab, or at the end when none is selected.
    // With b and d selected in the hidden list and X selected in X Y, the result is X b d Y.
    const int at = visSel.empty() ? visible.Count() : visSel.back() + 1;
    visible.ClearSelection();
    // From the last to the first, each inserted at the same row: they keep their order.
    for (auto it = from.rbegin(); it != from.rend(); ++it)
        visible.Insert(at, hidden.Remove(*it), true);
}

void TabsOrderModel::Hide()
{
    const std::vector<int> from = visible.Selection();
    if (from.empty())
        return;
    hidden.ClearSelection();
    // From the last to the first, each added to the end of the hidden list (as the list box does).
    for (auto it = from.rbegin(); it != from.rend(); ++it)
        hidden.Append(visible.Remove(*it), true);
}

// Moves the one row above the block to below it, so the selected rows keep their order and
// selection. With C and D selected in A B C D (rows 2 and 3), B is taken from row 1 and put back
// at row 3: A C D B.
void TabsOrderModel::MoveUp()
{
    const std::vector<int> sel = visible.Selection();
    if (sel.empty() || sel.front() <= 0)
        return;
    const QString above = visible.Remove(sel.front() - 1);
    visible.Insert(sel.back(), above, false);
}

// Mirror image of MoveUp: the row below the block is put in front of it. With A and B selected in
// A B C, C is taken from row 2 and inserted at row 0: C A B.
void TabsOrderModel::MoveDown()
{
    const std::vector<int> sel = visible.Selection();
    if (sel.empty() || sel.back() >= visible.Count() - 1)
        return;
    const QString below = visible.Remove(sel.back() + 1);
    visible.Insert(sel.front(), below, false);
}

// ---- CTabsOrderDlg ----

CTabsOrderDlg::CTabsOrderDlg() : QDialog(nullptr)
{
    setWindowTitle(QStringLiteral("Tabs Order"));
    SetControlId(this, IDD_TABS_ORDER);
    BuildForm();
}

CTabsOrderDlg::~CTabsOrderDlg() = default;

void CTabsOrderDlg::BuildForm()
{
    visibleList_ = new CTabOrderListBox(this, false);
    hiddenList_ = new CTabOrderListBox(this, true);
    SetControlId(visibleList_, IDC_TABS_VISIBLE);
    SetControlId(hiddenList_, IDC_TABS_HIDDEN);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Visible tabs:"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Hidden tabs:"), this), 0, 2);
    grid->addWidget(visibleList_, 1, 0);
    grid->addWidget(hiddenList_, 1, 2);
    grid->setRowStretch(1, 1);
    auto* column = new QVBoxLayout;
    grid->addLayout(column, 1, 1);
    const struct {
        int id;
        const char* text;
    } buttons[] = {{IDC_TABS_SHOW, "<< Show"}, {IDC_TABS_HIDE, "Hide >>"}, {IDC_TABS_UP, "Up"}, {IDC_TABS_DOWN, "Down"}};
    for (const auto& b : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(b.text), this);
        SetControlId(button, b.id);
        // An auto-default button would take over the Enter key while it has the focus; without it,
        // Enter stays with OK.
        button->setAutoDefault(false);
        column->addWidget(button);
        // The lambda needs its own copy of the id, because the button table is gone once this
        // method returns.
        const int id = b.id;
        connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
    }
    column->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(ok, 1);     // IDOK
    SetControlId(cancel, 2); // IDCANCEL
    ok->setDefault(true);
    grid->addWidget(ok, 2, 0);
    grid->addWidget(cancel, 2, 2);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });

    for (CTabOrderListBox* list : {visibleList_, hiddenList_})
        connect(list, &QListWidget::itemSelectionChanged, this, [this, list] {
            // Changes made by Refresh itself must not be read back, or a half-filled box would
            // overwrite the selection in the model.
            if (refreshing_)
                return;
            TakeSelection(list);
            UpdateButtons();
        });
}

QPushButton* CTabsOrderDlg::Button(int id) const { return qobject_cast<QPushButton*>(GetDlgItem(this, id)); }

// Starts from an empty model, so a second run does not keep rows from the first. Visible rows are
// added in the order of the input container; the position itself is not used. The first row of
// each list is selected, so the Show and Hide buttons have something to act on from the start.
void CTabsOrderDlg::InitDialog()
{
    model_ = TabsOrderModel();
    for (const auto& [position, title] : visibleInput_)
        model_.visible.Append(title);
    model_.visible.Select(0);
    for (const QString& title : hiddenTitles_)
        model_.hidden.Append(title);
    model_.hidden.Select(0);
    filled_ = true;
    Refresh();
}

// The lists are filled before either path runs, so a scripted runner sees the same state as a user
// does. The result is the runner's or exec()'s dialog code.
int CTabsOrderDlg::RunModal(const std::function<int(CTabsOrderDlg&)>& runner)
{
    InitDialog();
    return runner ? runner(*this) : exec();
}

// Rebuilds both boxes so that box row i is again model row i, which TakeSelection relies on. Must
// follow each change to the model's rows.
void CTabsOrderDlg::Refresh()
{
    refreshing_ = true;
    for (CTabOrderListBox* list : {visibleList_, hiddenList_}) {
        const TabOrderList& m = ListModel(list);
        list->clear();
        for (const TabOrderRow& r : m.Rows())
            list->addItem(r.title);
        for (int i = 0; i < m.Count(); ++i)
            list->item(i)->setSelected(m.Rows()[static_cast<std::size_t>(i)].selected);
        list->viewport()->update();
    }
    refreshing_ = false;
    UpdateButtons();
}

void CTabsOrderDlg::UpdateButtons()
{
    if (QPushButton* b = Button(IDC_TABS_SHOW))
        b->setEnabled(model_.CanShow());
    if (QPushButton* b = Button(IDC_TABS_HIDE))
        b->setEnabled(model_.CanHide());
    if (QPushButton* b = Button(IDC_TABS_UP))
        b->setEnabled(model_.CanMoveUp());
    if (QPushButton* b = Button(IDC_TABS_DOWN))
        b->setEnabled(model_.CanMoveDown());
}

void CTabsOrderDlg::TakeSelection(CTabOrderListBox* list)
{
    TabOrderList& m = ListModel(list);
    // Bounded by both counts, so a box that is out of step with its model cannot lead to a null
    // item.
    for (int i = 0; i < m.Count() && i < list->count(); ++i)
        m.Select(i, list->item(i)->isSelected());
}

TabOrderList& CTabsOrderDlg::ListModel(CTabOrderListBox* list)
{
    // Any box other than the hidden one maps to the visible list.
    return list == hiddenList_ ? model_.hidden : model_.visible;
}

void CTabsOrderDlg::OnCommand(int id)
{
    switch (id) {
    case IDC_TABS_SHOW: model_.Show(); break;
    case IDC_TABS_HIDE: model_.Hide(); break;
    case IDC_TABS_UP: model_.MoveUp(); break;
    case IDC_TABS_DOWN: model_.MoveDown(); break;
    // An unknown id leaves the model alone, so no refresh is needed.
    default: return;
    }
    Refresh();
}

void CTabsOrderDlg::OnOK()
{
    // A dialog whose lists were never filled would answer "no tab visible": it changes nothing.
    if (!filled_) {
        reject();
        return;
    }
    hiddenTitles_.append(model_.hidden.Titles());
    visibleResult_ = model_.visible.Titles();
    done(QDialog::Accepted);
}

// Returns null when nothing is selected, and then no drag starts. Otherwise the rows are marked as
// well as encoded, so each successful call needs a matching EndDrag to remove or unmark them.
std::unique_ptr<QMimeData> CTabsOrderDlg::BeginDrag(CTabOrderListBox* list)
{
    TabOrderList& m = ListModel(list);
    if (!m.HasSelection())
        return nullptr;
    m.MarkSelected();
    auto data = std::make_unique<QMimeData>();
    data->setData(QString::fromLatin1(TabOrderFormat::kMimeType), TabOrderFormat::Encode(m.SelectedTitles()));
    return data;
}

void CTabsOrderDlg::EndDrag(CTabOrderListBox* list, bool moved)
{
    ListModel(list).EndDrag(moved);
    Refresh();
}

// Data in another format is refused without touching the model. When source and target are the
// same list, the dragged titles stand in it twice until EndDrag removes the marked rows.
bool CTabsOrderDlg::DropData(CTabOrderListBox* list, const QMimeData* data, int row)
{
    const QString mime = QString::fromLatin1(TabOrderFormat::kMimeType);
    if (!data || !data->hasFormat(mime))
        return false;
    const QStringList titles = TabOrderFormat::Decode(data->data(mime));
    TabOrderList& m = ListModel(list);
    m.Drop(titles, row);
    Refresh();
    return true;
}

// ---- CTabOrderListBox ----

CTabOrderListBox::CTabOrderListBox(CTabsOrderDlg* dialog, bool append)
    : QListWidget(dialog), dialog_(dialog), append_(append), scrollTimer_(new QTimer(this))
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Our own drag handling: the view's is off. That also turns the viewport's drops off, so they
    // are turned on after it (the viewport is where the drag events arrive).
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setDropIndicatorShown(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    scrollTimer_->setInterval(kAutoScrollMs);
    connect(scrollTimer_, &QTimer::timeout, this, [this] { OnAutoScroll(); });
}

bool CTabOrderListBox::AutoScrollRunning() const { return scrollTimer_->isActive(); }

// Turns a viewport point into an insertion row: the row under the point, count() for the empty
// space below the rows, or 0 outside the viewport. It also has a side effect, as it may start the
// auto-scroll timer, so a caller that is finishing a drag must stop the timer afterwards.
int CTabOrderListBox::RowFromPoint(const QPoint& p)
{
    int row = -1;
    if (const QModelIndex index = indexAt(p); index.isValid()) {
        row = index.row();
    } else {
        QScrollBar* bar = verticalScrollBar();
        const int barWidth = bar ? bar->sizeHint().width() : 0;
        const bool barShown = bar && bar->isVisible();
        if (barShown && p.x() >= viewport()->width() && p.x() < viewport()->width() + barWidth) {
            // A point over the vertical scroll bar counts as the row beside it, found by shifting
            // the point left by the bar's width.
            const QModelIndex moved = indexAt(p - QPoint(barWidth, 0));
            if (moved.isValid())
                row = moved.row();
        }
        if (row < 0)
            row = viewport()->rect().contains(p) ? count() : 0;
    }
    // Hovering over the top visible row (not the first) starts scrolling up.
    const QModelIndex top = indexAt(QPoint(1, 1));
    if (top.isValid() && row == top.row() && row > 0 && !scrollTimer_->isActive())
        scrollTimer_->start();
    return row;
}

// Each tick brings one more row into view at the top and moves the insert mark to it. The timer
// ends itself once row 0 is at the top, so the row computed below is never negative.
void CTabOrderListBox::OnAutoScroll()
{
    const QModelIndex top = indexAt(QPoint(1, 1));
    if (!top.isValid() || top.row() == 0) {
        scrollTimer_->stop();
        return;
    }
    const int row = top.row() - 1;
    scrollToItem(item(row), QAbstractItemView::PositionAtTop);
    SetInsertMark(row);
}

// A negative row removes the mark. Either way the viewport is repainted only when the mark really
// changed, which matters because drag moves arrive in quick succession.
void CTabOrderListBox::SetInsertMark(int row)
{
    TabOrderList& m = append_ ? dialog_->Model().hidden : dialog_->Model().visible;
    if (row < 0) {
        if (m.InsertMark() >= 0) {
            m.ForgetInsertMark();
            viewport()->update();
        }
        return;
    }
    if (m.ShowInsertMark(row))
        viewport()->update();
}

// Extended selection would reduce a multiple selection to the clicked row on press, before it is
// known whether a drag follows. A left press on a selected row is therefore held back; any other
// press on a row goes to the base class at once, and clickFlag_ records that.
void CTabOrderListBox::mousePressEvent(QMouseEvent* e)
{
    const QModelIndex index = indexAt(e->position().toPoint());
    if (!index.isValid()) {
        e->accept(); // a click outside every row is swallowed
        return;
    }
    if (!item(index.row())->isSelected() || e->button() != Qt::LeftButton) {
        QListWidget::mousePressEvent(e);
        clickFlag_ = true;
        heldPress_.reset();
        return;
    }
    // On a selected row the click waits: a drag keeps the whole selection.
    heldPress_.reset(static_cast<QMouseEvent*>(e->clone()));
    clickFlag_ = false;
    e->accept();
}

void CTabOrderListBox::mouseReleaseEvent(QMouseEvent* e)
{
    // No move came in between, so it was a plain click: the held press is delivered now, ahead of
    // its release, and the base class sees a complete click.
    if (!clickFlag_ && heldPress_)
        QListWidget::mousePressEvent(heldPress_.get());
    heldPress_.reset();
    QListWidget::mouseReleaseEvent(e);
}

void CTabOrderListBox::mouseMoveEvent(QMouseEvent* e)
{
    clickFlag_ = true;
    if (e->buttons() & Qt::LeftButton) {
        // The press has become a drag, so it must not be replayed on release; that would collapse
        // the selection being dragged.
        heldPress_.reset();
        StartDrag();
        return;
    }
    QListWidget::mouseMoveEvent(e);
}

void CTabOrderListBox::StartDrag()
{
    std::unique_ptr<QMimeData> data = dialog_->BeginDrag(this);
    if (!data)
        return;
    auto* drag = new QDrag(this);
    // The drag object takes ownership of the data.
    drag->setMimeData(data.release());
    // Blocks until the drag ends, so the target's DropData has already inserted the titles when
    // EndDrag runs. Any result other than a move, such as a cancelled drag, only clears the marks.
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    dialog_->EndDrag(this, action == Qt::MoveAction);
}

bool CTabOrderListBox::DragOver(const QPoint& p, const QMimeData* data)
{
    if (!data || !data->hasFormat(QString::fromLatin1(TabOrderFormat::kMimeType)))
        return false;
    SetInsertMark(RowFromPoint(p));
    return true;
}

bool CTabOrderListBox::DropAt(const QPoint& p, const QMimeData* data)
{
    scrollTimer_->stop();
    SetInsertMark(-1);
    const int row = RowFromPoint(p);
    // Stopped a second time because RowFromPoint may have just restarted it; otherwise the list
    // would go on scrolling after the drop.
    scrollTimer_->stop();
    return dialog_->DropData(this, data, row);
}

void CTabOrderListBox::DragLeave()
{
    SetInsertMark(-1);
    scrollTimer_->stop();
}

void CTabOrderListBox::dragEnterEvent(QDragEnterEvent* e)
{
    TabOrderList& m = append_ ? dialog_->Model().hidden : dialog_->Model().visible;
    // Forgets a mark left from an earlier pass, so that the first row hovered counts as a change
    // and is painted.
    m.ForgetInsertMark();
    dragMoveEvent(e);
}

void CTabOrderListBox::dragMoveEvent(QDragMoveEvent* e)
{
    if (!DragOver(e->position().toPoint(), e->mimeData())) {
        e->ignore();
        return;
    }
    // Forces a move whatever action was proposed, since the source deletes its rows only when the
    // drag reports a move.
    e->setDropAction(Qt::MoveAction);
    e->accept();
}

void CTabOrderListBox::dragLeaveEvent(QDragLeaveEvent* e)
{
    DragLeave();
    e->accept();
}

void CTabOrderListBox::dropEvent(QDropEvent* e)
{
    if (!DropAt(e->position().toPoint(), e->mimeData())) {
        e->ignore();
        return;
    }
    // This action becomes the result of exec() in StartDrag and so makes the source remove its
    // marked rows.
    e->setDropAction(Qt::MoveAction);
    e->accept();
}

void CTabOrderListBox::paintEvent(QPaintEvent* e)
{
    QListWidget::paintEvent(e);
    const TabOrderList& m = append_ ? dialog_->Model().hidden : dialog_->Model().visible;
    const int row = m.InsertMark();
    if (row < 0 || count() == 0)
        return;
    int y;
    // A mark at or past the end has no row of its own, so the line goes just below the last row.
    if (row >= count())
        y = visualItemRect(item(count() - 1)).bottom() + 1;
    else
        y = visualItemRect(item(row)).top();
    const int right = viewport()->width();
    QPainter p(viewport());
    // A red dotted line across the list with an arrow head at each end.
    QPen pen(QColor(255, 0, 0));
    pen.setDashPattern({4.0, 4.0});
    p.setPen(pen);
    p.drawLine(0, y, right, y);
    // The library's arrow at the line's start and, mirrored, at its end.
    if (const QPixmap arrow = LoadResBitmap(IDB_LIST_INSERT); !arrow.isNull()) {
        const int top = y - arrow.height() / 2;
        p.drawPixmap(0, top, arrow);
        p.drawImage(right - arrow.width(), top, arrow.toImage().mirrored(true, false));
        return;
    }
    // Without the bitmap, two small filled triangles are drawn instead, 4 pixels deep and pointing
    // inwards from each edge.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 0, 0));
    const QPolygon leftHead({QPoint(0, y - 4), QPoint(4, y), QPoint(0, y + 4)});
    const QPolygon rightHead({QPoint(right - 1, y - 4), QPoint(right - 5, y), QPoint(right - 1, y + 4)});
    p.drawPolygon(leftHead);
    p.drawPolygon(rightHead);
}
