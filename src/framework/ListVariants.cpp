/*
 * Gives the common list window special behaviour for grouped rows, a list that may have no current
 * row, a current row tied to a record, and keys forwarded to a filter. The grouped list maps model
 * changes to lines, folds groups by key or mouse, and paints group and child rows differently. The
 * anchored list remembers its record's id: model changes first find or renew that record, then
 * adjust the indices, then scroll to it. Indices are read and changed under ModelLock, which
 * methods take again while a caller holds it, so it must allow nesting.
 */
#include "ListVariants.h"

#include "ColumnSet.h"
#include "DSTableBase.h"
#include "TextMeasurer.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Indices for ListColor, not colours themselves.
enum : std::int32_t { kBk = 2, kStripe = 3, kGrid = 4, kText = 5, kHighlightText = 6, kSelAct = 7, kSelInact = 8 };

constexpr COLORREF kButtonShadow = 0x808080;

} // namespace

// ---- CMultiRowListWnd -----------------------------------------------------------------------

CMultiRowListWnd::CMultiRowListWnd(std::uint32_t flags, QWidget* parent) : CFEListWnd(flags, parent) {}

// Detaches while the object is still of this class: in the base destructor, virtual calls would no
// longer reach the overrides here.
CMultiRowListWnd::~CMultiRowListWnd() { DetachModel(); }

void CMultiRowListWnd::OnRowInsertedOrDeleted(std::int32_t row, std::int32_t)
{
    DSTableBase* model = GetModel();
    if (!model)
        return;
    ModelLock lock(*this, "CMultiRowListWnd::OnRowInsertedOrDeleted");
    // The model's row numbers are not the lines on the screen; -1 means the row has no line, so
    // there is nothing to recompute.
    const std::int32_t line = model->MapIndex(row);
    if (line != -1 && State().IsInView(line))
        RecomputeIndices();
}

void CMultiRowListWnd::OnModelMove(std::int32_t, std::int32_t) { RecomputeIndices(); }

// The 2 has no effect, as the kind is ignored above; an update needs the same test as an
// insertion.
void CMultiRowListWnd::OnModelUpdate(std::int32_t row) { OnRowInsertedOrDeleted(row, 2); }

void CMultiRowListWnd::keyPressEvent(QKeyEvent* e)
{
    DSTableBase* model = GetModel();
    const bool ctrl = (e->modifiers() & Qt::ControlModifier) != 0;
    const bool keypad = (e->modifiers() & Qt::KeypadModifier) != 0;
    // Empty means the key is not a folding key and goes to the base class; true folds and false
    // unfolds. Ctrl widens only the keypad plus and minus to all groups, not the arrows.
    std::optional<bool> fold;
    bool all = false;
    if (e->key() == Qt::Key_Left)
        fold = true;
    else if (e->key() == Qt::Key_Right)
        fold = false;
    else if (keypad && e->key() == Qt::Key_Minus)
        fold = true, all = ctrl;
    else if (keypad && e->key() == Qt::Key_Plus)
        fold = false, all = ctrl;
    if (!fold || !model) {
        CFEListWnd::keyPressEvent(e);
        return;
    }
    // The model reports the changed lines with a reset.
    if (all)
        model->SetAllChecked(*fold);
    else
        model->SetRowChecked(GetCurrentRow(), *fold);
}

void CMultiRowListWnd::mousePressEvent(QMouseEvent* e)
{
    DSTableBase* model = GetModel();
    ColumnSetBase* columns = GetColumns();
    const QPoint pos = e->position().toPoint();
    // Only a left click in the margin, where the boxes are, is handled here; other clicks select
    // as in any list.
    if (e->button() != Qt::LeftButton || !model || !columns || pos.x() >= columns->GetLeftMargin()) {
        CFEListWnd::mousePressEvent(e);
        return;
    }
    std::int32_t row;
    {
        ModelLock lock(*this, "CMultiRowListWnd::OnButtonDown");
        // With rows of 16, y = 40 and first row 10, this gives 2 + 10 = 12. The first row and the
        // row count are read under one lock so that they belong together.
        row = pos.y() / GetRowHeight() + State().FirstRow();
        if (row >= ModelRowCount()) {
            setFocus(Qt::MouseFocusReason);
            return;
        }
    }
    SelectRow(row, true);
    setFocus(Qt::MouseFocusReason);
    bool folded = false;
    // False for a child row, which is then only selected.
    if (model->IsRowChecked(row, folded))
        model->SetRowChecked(row, !folded); // the box: a folded group unfolds and the other way
}

void CMultiRowListWnd::PaintContent(QPainter& painter)
{
    DSTableBase* model = GetModel();
    ColumnSetBase* columns = GetColumns();
    const QRect client = ClientRect();
    painter.setClipRect(client);
    if (!model || !columns) {
        painter.fillRect(client, ToQColor(ListColor(kBk)));
        return;
    }
    ModelLock lock(*this, "CMultiRowListWnd::PaintContent");
    // Added to x positions, so it is negative once the list is scrolled right: a content of 500 at
    // -100 ends at 400, and a client 450 wide gets 50 pixels of button face.
    const int offset = columns->GetScrollOffset();
    const int content = columns->GetTotalWidth(); // includes the margin
    const int h = GetRowHeight();
    // Right of the content the window shows the button face; the rows are drawn unscrolled and
    // moved by the scroll offset as a whole.
    if (content + offset < client.width())
        painter.fillRect(QRect(content + offset, 0, client.width() - content - offset, client.height()),
                         ToQColor(GetSysColor(COLOR_BTNFACE)));
    painter.save();
    painter.translate(offset, 0);
    const std::int32_t count = model->GetRowCount();
    const ListState& state = State();
    // Without the focus the selection shows only if the window's flags ask for it.
    const bool showSelection = HasListFocus() || (GetFlags() & FEW_KEEPSELECTION);
    const QColor bk = ToQColor(ListColor(kBk));
    int y = 0;
    std::int32_t i = state.FirstRow();
    // One row more than the whole visible ones, for the row cut off at the bottom edge.
    for (; i < state.FirstRow() + state.VisibleRows() + 1 && i < count; ++i, y += h) {
        bool folded = false;
        const bool group = model->IsRowChecked(i, folded);
        bool nextFolded = true;
        // The last row counts as followed by a group, so that its tree line ends instead of
        // running on below the list.
        const bool nextGroup = i + 1 < count ? model->IsRowChecked(i + 1, nextFolded) : true;
        const int m = columns->GetLeftMargin();
        painter.fillRect(QRect(0, y, m, h), bk);
        const bool highlighted = state.IsHighlighted(i) && showSelection;
        QColor fill = group ? bk : ToQColor(ListColor(kStripe));
        if (highlighted)
            fill = ToQColor(ListColor(HasListFocus() ? kSelAct : kSelInact));
        painter.fillRect(QRect(m, y, content - m, h), fill);
        // In a multi-select list several rows may be highlighted, but only the current one gets
        // the dotted frame. Its size is one less each way because a one-pixel pen draws a
        // rectangle one pixel larger.
        if (highlighted && HasListFocus() && i == state.CurrentRow()) {
            painter.setPen(QPen(ToQColor(ListColor(kHighlightText)), 1, Qt::DotLine));
            painter.drawRect(QRect(m, y, content - m - 1, h - 1));
        }
        // The cell calls name no row: they read the one selected here. If that fails, the row
        // keeps its empty band. Selected rows of a list without the focus are passed as not
        // highlighted, so they keep their normal text colours and grid lines.
        if (model->SelectRow(i))
            PaintGroupRow(painter, i, y, highlighted && HasListFocus(), group && folded, nextGroup);
    }
    // Below the last row: background.
    if (y < client.height())
        painter.fillRect(QRect(0, y, content, client.height() - y), bk);
    painter.restore();
}

// Walks the same rows, columns and text widths as the painting, so that what it reports is what is
// cut off on the screen. A change to the layout of group or child rows must be made in both.
std::vector<CutListCell> CMultiRowListWnd::FindCutCells()
{
    std::vector<CutListCell> cut;
    DSTableBase* model = GetModel();
    ColumnSetBase* columns = GetColumns();
    if (!model || !columns || columns->GetCount() == 0)
        return cut;
    const TextMeasurer& measure = GetTextMeasurer();
    ModelLock lock(*this, "CMultiRowListWnd::FindCutCells");
    const std::int32_t count = model->GetRowCount();
    const ListState& state = State();
    const int m = columns->GetLeftMargin();
    const int total = columns->GetTotalWidth();
    QString text;
    for (std::int32_t i = state.FirstRow(); i < state.FirstRow() + state.VisibleRows() + 1 && i < count; ++i) {
        bool folded = false;
        const bool group = model->IsRowChecked(i, folded);
        if (!model->SelectRow(i))
            continue;
        const auto check = [&](int column, int modelColumn, int room) {
            // Cleared first so that a cell the model leaves untouched counts as empty and does not
            // inherit the previous cell's text.
            text.clear();
            model->GetListCellText(modelColumn, text, &GetViewRate());
            if (text.isEmpty())
                return;
            const int width = measure.TextWidth(WindowFont(), text);
            if (width > room)
                cut.push_back({i, column, columns->GetName(column), text, width, room});
        };
        if (group) {
            // A group's text has the whole row right of the margin, not just its first column.
            check(0, 0, CellTextRoom(total - m));
            continue;
        }
        for (int j = 1; j < columns->GetCount(); ++j)
            check(j, columns->GetDefinitionIndex(j), CellTextRoom(columns->GetWidth(j)));
    }
    return cut;
}

// Draws over the band PaintContent has already filled, with the model already standing on this
// row. The margin holds the box or tree line; right of it come the grid lines and then the texts.
void CMultiRowListWnd::PaintGroupRow(QPainter& painter, std::int32_t row, int y, bool highlighted, bool folded,
                                     bool nextIsGroup)
{
    DSTableBase* model = GetModel();
    ColumnSetBase* columns = GetColumns();
    bool dummy = false;
    const bool group = model->IsRowChecked(row, dummy);
    const int h = GetRowHeight();
    const int m = columns->GetLeftMargin();
    // Box and tree lines share this centre, so they join from row to row. With a margin of 18, y =
    // 32 and rows of 16, the centre is (9, 40), the box spans 5 to 13 across and 36 to 44 down,
    // and the stem runs from 44 to 47.
    const int c = m / 2;
    const int mid = y + h / 2;
    const int total = columns->GetTotalWidth();
    const QColor grid = ToQColor(ListColor(kGrid));
    const QColor black(Qt::black);
    const QFontMetrics metrics(painter.font());
    const auto drawText = [&](const QRect& r, std::uint32_t kind, const QString& text, const QColor& color) {
        if (text.isEmpty())
            return;
        painter.setPen(color);
        painter.drawText(r, int(ColumnAlignment(kind) | Qt::AlignVCenter | Qt::TextSingleLine),
                         ListCellShownText(metrics, WindowFont(), text, r.width()));
    };

    if (group) {
        // The box: a square with a minus, and a plus for a folded group.
        painter.setPen(ToQColor(kButtonShadow));
        painter.drawRect(QRect(c - 4, mid - 4, 8, 8));
        painter.setPen(ToQColor(ListColor(kText)));
        painter.drawLine(c - 2, mid, c + 2, mid);
        // A folded group has no child rows below it, so it gets the plus stroke and no stem.
        if (folded)
            painter.drawLine(c, mid - 2, c, mid + 2);
        else {
            painter.setPen(black);
            painter.drawLine(c, mid + 4, c, y + h - 1);
        }
    } else {
        // A child row hangs on the tree line; the last child ends it with a corner.
        painter.setPen(black);
        if (nextIsGroup) {
            painter.drawLine(c, y, c, mid);
            painter.drawLine(c, mid, m, mid);
        } else {
            painter.drawLine(c, y, c, y + h - 1);
        }
    }
    painter.setPen(grid);
    // In the margin a line is drawn only where a group ends, leaving the tree of one group
    // unbroken.
    if (nextIsGroup)
        painter.drawLine(0, y + h - 1, m, y + h - 1);
    // A highlighted row goes without these lines, which would cut into its fill and dotted frame.
    if (!highlighted) {
        painter.drawLine(m, y + h - 1, total, y + h - 1);
        painter.drawLine(m, y, m, y + h - 1);
    }
    if (columns->GetCount() == 0)
        return;
    QString text;
    const QColor highlight = ToQColor(ListColor(kHighlightText));
    if (group) {
        // Model column 0 across the whole row, aligned as visible column 0.
        model->GetListCellText(0, text, &GetViewRate());
        const int m0 = columns->GetDefinitionIndex(0);
        drawText(QRect(m + kCellTextPadding, y, CellTextRoom(total - m), h), columns->GetKind(0),
                 text, highlighted ? highlight : ToQColor(model->GetCellTextColor(m0)));
        return;
    }
    // Child rows show visible columns 1 onwards; column 0 belongs to the group rows.
    int x = m + columns->GetWidth(0);
    for (int j = 1; j < columns->GetCount(); ++j) {
        const int w = columns->GetWidth(j);
        const int mj = columns->GetDefinitionIndex(j);
        // Set again for each column, because drawText leaves the pen in the text's colour.
        painter.setPen(grid);
        painter.drawLine(x, y, x, y + h - 1);
        text.clear();
        model->GetListCellText(mj, text, &GetViewRate());
        drawText(QRect(x + kCellTextPadding, y, CellTextRoom(w), h), columns->GetKind(j), text,
                 highlighted ? highlight : ToQColor(model->GetCellTextColor(mj)));
        x += w;
    }
}

// ---- CBSOListWnd ----------------------------------------------------------------------------

CBSOListWnd::CBSOListWnd(std::uint32_t flags, QWidget* parent)
    : CFEListWnd(flags, parent, ListState::Policy::NoCurrent)
{
}

CBSOListWnd::~CBSOListWnd() { DetachModel(); }

// ---- CFEListRAWnd ---------------------------------------------------------------------------

CFEListRAWnd::CFEListRAWnd(std::uint32_t flags, QWidget* parent) : CFEListWnd(flags, parent) {}

// Detached before the anchor fields go, since they are destroyed ahead of the base class.
CFEListRAWnd::~CFEListRAWnd() { DetachModel(); }

std::int32_t CFEListRAWnd::GetAnchorId()
{
    ModelLock lock(*this);
    return anchorId_;
}

// Only the validity is reset. The id is kept, so a forced restore after the next reset looks for
// the same record in the new model; until then FollowAnchor does nothing.
void CFEListRAWnd::SetModel(DSTableBase* model)
{
    {
        ModelLock lock(*this, "CFEListRAWnd::SetModel");
        anchorValid_ = false;
    }
    CFEListWnd::SetModel(model);
}

// Takes the current row as the truth and stores its record's id, the reverse of
// RestoreAnchoredRow. Without force a valid anchor is left alone.
void CFEListRAWnd::AnchorCurrentRow(bool force)
{
    if (anchorValid_ && !force)
        return;
    ModelLock lock(*this, "CFEListRAWnd::AnchorCurrentRow");
    DSTableBase* model = GetModel();
    const std::int32_t count = ModelRowCount();
    const std::int32_t current = std::max(std::min(State().CurrentRow(), count - 1), 0);
    State().SetCurrentRow(current);
    // -1 stands for no record, as when the table is empty or there is no model.
    anchorId_ = model && model->SelectRow(current) ? model->GetCurrentId() : -1;
    anchorValid_ = true;
}

// Finds the anchored record's present index and makes it current. If the record is gone, or there
// was none, row 0 becomes current and the new anchor, and the selection notice is sent.
void CFEListRAWnd::RestoreAnchoredRow(bool force)
{
    if (anchorValid_ && !force)
        return;
    ModelLock lock(*this, "CFEListRAWnd::RestoreAnchoredRow");
    DSTableBase* model = GetModel();
    const std::int32_t index = model && anchorId_ != -1 ? model->IndexOfId(static_cast<std::uint32_t>(anchorId_)) : -1;
    if (index == -1 && anchorId_ != -1 && ModelRowCount() == 0) {
        // An empty table (a reload has just begun) has lost no row: the anchor waits for the rows.
        State().SetCurrentRow(0);
    } else if (index == -1) {
        State().SetCurrentRow(0);
        AnchorCurrentRow(force);
        NotifySelection();
    } else {
        State().SetCurrentRow(index);
    }
    anchorValid_ = true;
}

// Unlike RestoreAnchoredRow, leaves the current row as it is when the record is not found, and
// sends no notice.
void CFEListRAWnd::FollowAnchor()
{
    DSTableBase* model = GetModel();
    if (!model || !anchorValid_ || anchorId_ == -1)
        return;
    const std::int32_t index = model->IndexOfId(static_cast<std::uint32_t>(anchorId_));
    if (index != -1)
        State().SetCurrentRow(index);
}

// Moves the view, never the current row, and just far enough to make it the first or last whole
// row.
void CFEListRAWnd::BringCurrentIntoView()
{
    ListState& s = State();
    const std::int32_t current = s.CurrentRow();
    if (current >= s.FirstRow() + s.VisibleRows())
        ApplyEffects(s.ScrollTo(current - s.VisibleRows() + 1, ModelRowCount()));
    else if (current < s.FirstRow())
        ApplyEffects(s.ScrollTo(current, ModelRowCount()));
}

void CFEListRAWnd::RecomputeIndices()
{
    ModelLock lock(*this, "CFEListRAWnd::Redraw");
    State().SetGeometry(ClientRect().height(), GetRowHeight());
    // False keeps the current row on its record; pulling it into view would switch to another one.
    // The view is moved to the row below, once the new geometry and count are in place.
    ListState::Effects e = State().Recompute(ModelRowCount(), false);
    e.repaint = true;
    ApplyEffects(e);
    BringCurrentIntoView();
}

void CFEListRAWnd::OnModelReset()
{
    // Must come before the recomputation, which clamps and scrolls to whatever row is current.
    RestoreAnchoredRow(true);
    RecomputeIndices();
}

void CFEListRAWnd::OnModelMove(std::int32_t first, std::int32_t last)
{
    RestoreAnchoredRow(true);
    CFEListWnd::OnModelMove(first, last);
}

void CFEListRAWnd::OnModelInsert(std::int32_t row)
{
    // The model already holds the new row: with first row 10 and current row 12, an insertion at 3
    // finds the record at 13. The shift below then makes that 14, and FollowAnchor sets it back to
    // 13.
    RestoreAnchoredRow(true);
    OnRowInsertedOrDeleted(row, 0);
    // The shift above the view has moved the index once more: the anchor is the truth.
    FollowAnchor();
    BringCurrentIntoView();
}

void CFEListRAWnd::OnModelDelete(std::int32_t row)
{
    // The model has already lost the row. A deletion above leaves the same record one index lower;
    // deleting the current row passes the anchor to the row above. For row 0 this gives -1, which
    // AnchorCurrentRow raises to 0.
    if (row <= State().CurrentRow()) {
        State().SetCurrentRow(State().CurrentRow() - 1);
        AnchorCurrentRow(true);
    }
    OnRowInsertedOrDeleted(row, 2);
    FollowAnchor();
    BringCurrentIntoView();
}

void CFEListRAWnd::keyPressEvent(QKeyEvent* e)
{
    // Held across both calls so that no model change can come between the move of the current row
    // and the storing of its id.
    ModelLock lock(*this, "CFEListRAWnd::OnKeyDown");
    CFEListWnd::keyPressEvent(e);
    AnchorCurrentRow(true);
}

void CFEListRAWnd::mousePressEvent(QMouseEvent* e)
{
    ModelLock lock(*this, "CFEListRAWnd::OnButtonDown");
    CFEListWnd::mousePressEvent(e);
    AnchorCurrentRow(true);
}

void CFEListRAWnd::SelectAndAnchor(std::int32_t row)
{
    ModelLock lock(*this, "CFEListRAWnd::SelectAndAnchor");
    SelectRow(row, true);
    // Forced, so the anchor is renewed even if the row was already current and the selection did
    // not change.
    AnchorCurrentRow(true);
}

// ---- CFEListFilterWnd -----------------------------------------------------------------------

CFEListFilterWnd::CFEListFilterWnd(std::uint32_t flags, QWidget* parent) : CFEListWnd(flags, parent) {}

CFEListFilterWnd::~CFEListFilterWnd() { DetachModel(); }

// Turns a key into the code sent to the filter, or 0 for a key the list should handle itself.
int CFEListFilterWnd::FilterKeyCode(const QKeyEvent& e)
{
    const int key = e.key();
    const bool keypad = (e.modifiers() & Qt::KeypadModifier) != 0;
    // The digit 5 gives 53 on the main block and 96 + 5 = 101 on the keypad, so the receiver can
    // tell them apart.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keypad ? 96 + (key - Qt::Key_0) : key;
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return key;
    // Keypad operators stop here, although they type the same characters as keys in the table
    // below.
    if (keypad || e.text().size() != 1)
        return 0;
    // The punctuation keys of the main block, by the character they type (either shift state).
    switch (e.text().at(0).unicode()) {
    case ';': case ':': return 186;
    case '=': case '+': return 187;
    case ',': case '<': return 188;
    case '-': case '_': return 189;
    case '.': case '>': return 190;
    case '/': case '?': return 191;
    case '`': case '~': return 192;
    case '[': case '{': return 219;
    case '\\': case '|': return 220;
    case ']': case '}': return 221;
    case '\'': case '"': return 222;
    default: return 0;
    }
}

void CFEListFilterWnd::keyPressEvent(QKeyEvent* e)
{
    const int code = FilterKeyCode(*e);
    // Ctrl combinations stay with the list even when the key has a filter code.
    if (code == 0 || (e->modifiers() & Qt::ControlModifier)) {
        CFEListWnd::keyPressEvent(e);
        return;
    }
    const char16_t typed = e->text().size() == 1 ? e->text().at(0).unicode() : char16_t(code);
    // The low 16 bits hold the repeat count, at least 1, and the bits above them the typed
    // character: a single "a" gives 97 * 65536 + 1 = 6356993, beside the code 65.
    const std::intptr_t lparam = std::intptr_t(std::max(1, e->count()) & 0xFFFF) | (std::intptr_t(typed) << 16);
    QWidget* parent = parentWidget();
    // The receiver is the parent's parent, so the list must sit two levels below the window that
    // filters; with no such window nothing is sent.
    if (QWidget* host = parent ? parent->parentWidget() : nullptr)
        SendFeMessage(host, UM_FILTERKEY, static_cast<std::uintptr_t>(code), lparam);
}
