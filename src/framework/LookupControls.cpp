/*
 * Fills combo boxes and list boxes from one column of a data table, selects items from typed keys
 * and shows descriptions for the codes in a box. For a box that follows its table, a change runs a
 * listener callback that only posts a notice to the box's window; the box's handler then reads the
 * column under the table manager's lock and rebuilds its items. The callback and the handler share
 * a FollowState, which must stay alive as long as it is registered with the table. Some boxes
 * follow from construction, others only while they have the focus. The dialog exchange at the end
 * moves text between a box and a string.
 */
#include "LookupControls.h"

#include "Clock.h"
#include "Controls.h"
#include "DSConnectionManager.h"
#include "DSTableBase.h"
#include "Menus.h"
#include "ResourceIds.h"
#include "UiServices.h"

#include <QChildEvent>
#include <QCollator>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QSignalBlocker>
#include <QTimer>

#include <utility>

// ---- Shared pieces ----

namespace {

// The hook is a local static, made on first use, and is returned by reference so that
// SetLookupBeep can replace it in place.
std::function<void()>& BeepHook()
{
    static std::function<void()> hook;
    return hook;
}

void LookupBeep()
{
    if (BeepHook())
        BeepHook()();
    else
        GetDialogService().Beep();
}

// Base, Button and Window all get the colour because the role a control paints its background with
// depends on its kind and on whether it is editable. The text is fixed to black whatever the
// colour.
void SetPaletteColour(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Button, QPalette::Window})
        p.setColor(role, colour);
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::ButtonText, Qt::black);
    w->setPalette(p);
    w->update();
}

// A notice is posted only when none of its code is on its way; the handler clears the mark first.
void PostOnce(void* context, bool reset)
{
    // The context is the FollowState given to AddListener. Resets and refills have a mark each, so
    // a waiting refill does not hold back a reset.
    auto* s = static_cast<vorna::detail::FollowState*>(context);
    std::atomic<bool>& pending = reset ? s->resetPending : s->refillPending;
    // The exchange sets the mark and tells in one step whether it was set already: of ten changes
    // before the handler runs, the first posts and the other nine return here.
    if (pending.exchange(true))
        return;
    // Without a posted message no handler would clear the mark, and later changes would be
    // dropped; so a failed post takes it back.
    if (!PostToWindow(s->window, UM_NOTIFY, reset ? NOTIFY_TABLE_RESET : NOTIFY_REFILL, 0))
        pending = false;
}

// A reset has its own notice only for a box that asked for it through resetAsTableReset; for the
// others it is a refill like any other change.
void OnFollowReset(void* c) { PostOnce(c, static_cast<vorna::detail::FollowState*>(c)->resetAsTableReset); }
void OnFollowMove(void* c, std::int32_t, std::int32_t) { PostOnce(c, false); }
void OnFollowIndex(void* c, std::int32_t) { PostOnce(c, false); }

std::unique_ptr<QMenu> LookupMenu(QWidget* parent)
{
    std::unique_ptr<QMenu> menu = LoadMenuResource(IDR_LOOKUP_MENU, parent);
    // Callers use the popup at position 0 without a check, so a menu that did not load, or has no
    // popup there, is replaced by one of the same shape.
    if (!menu || !SubMenuAt(menu.get(), 0)) {
        menu = std::make_unique<QMenu>(parent);
        AppendMenuItem(AppendPopup(menu.get(), QStringLiteral("Lookup")), ID_LOOKUP_DESCRIPTIONS,
                       QStringLiteral("&Descriptions"));
    }
    return menu;
}

} // namespace

// Everything but a reset ends as the same refill notice: the row indexes the table passes are
// ignored, since a refill reads the whole column again.
const TableListener vorna::detail::LookupFollowListener = {OnFollowReset, OnFollowMove, OnFollowIndex, OnFollowIndex,
                                                           OnFollowIndex};

// An empty function brings back the dialog service's beep, because LookupBeep tests the hook
// before calling it.
void SetLookupBeep(std::function<void()> beep) { BeepHook() = std::move(beep); }

// Posts the code to the control's parent as a WM_COMMAND, so the parent handles it after the
// current event and not within it. Returns false where there is no parent or it is no FeWindow.
bool PostControlNotify(QWidget* control, unsigned code)
{
    FeWindow* parent = control ? AsFeWindow(control->parentWidget()) : nullptr;
    if (!parent)
        return false;
    return PostFeMessage(parent->Id(), WM_COMMAND, ControlNotifyCommand(ControlId(control), code), 0);
}

// Adds the key to the prefix typed so far and asks find for a match. A pause of kTypeAheadMs or
// longer starts a new prefix. A key without a match is taken off again, so the search goes on from
// what did match: after "BA" found an item and "BAX" did not, a following R looks for "BAR". The
// time is noted for a missed key too.
int vorna::detail::TypeAhead::Key(QChar c, const std::function<int(const QString&)>& find)
{
    const std::int64_t now = GetClock().NowMs();
    if (now - lastKeyMs_ >= kTypeAheadMs)
        prefix_.clear();
    lastKeyMs_ = now;
    prefix_ += c;
    const int found = find(prefix_);
    if (found < 0)
        prefix_.chop(1);
    return found;
}

// Gives the character a key adds to the type-ahead, or nothing where the key belongs to the
// control itself, as Return, Escape and Ctrl combinations do. With spaceIsKey the space bar is
// left to the control too.
std::optional<QChar> vorna::detail::TypeAheadChar(const QKeyEvent& e, bool spaceIsKey)
{
    const int key = e.key();
    if (key == Qt::Key_F1 || (e.modifiers() & Qt::ControlModifier) || key == Qt::Key_Return ||
        key == Qt::Key_Enter || key == Qt::Key_Escape)
        return std::nullopt;
    if (spaceIsKey && key == Qt::Key_Space)
        return std::nullopt;
    // Letters come from the key code and not from the event's text, so they are upper case
    // whatever Shift or Caps Lock say; the finders used with this ignore case.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QChar(static_cast<char16_t>(u'A' + (key - Qt::Key_A)));
    const QString t = e.text();
    if (t.size() == 1 && t[0].isPrint())
        return t[0];
    return std::nullopt;
}

// Reads the column's text from row 0 until SelectRow refuses a row. The lock is held for the whole
// loop, so the selected row and the table stay the same between SelectRow and GetCellText. Empty
// and repeated texts are kept; callers filter them.
QStringList vorna::detail::ReadTableColumn(DSTableBase& table, int column, const char* source)
{
    QStringList out;
    DSLockGuard lock(table.GetManager(), source);
    for (std::int32_t row = 0; table.SelectRow(row); ++row) {
        QString text;
        table.GetCellText(column, text, nullptr);
        out << text;
    }
    return out;
}

// Gives one description for each comma-separated part, in order, so the result lines up with the
// codes: "A, ,B" gives three entries. An empty or unknown code gives three spaces instead of being
// left out, and an empty text gives one such entry.
QStringList DescribeCodes(DSTableBase& table, int descriptionColumn, const QString& text)
{
    QStringList out;
    DSLockGuard lock(table.GetManager(), "DescribeCodes");
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QString code = part.trimmed();
        const std::int32_t row = code.isEmpty() ? -1 : table.FindPrefix(code, 0);
        QString description;
        if (row >= 0 && table.SelectRow(row))
            table.GetCellText(descriptionColumn, description, nullptr);
        else
            description = QStringLiteral("   ");
        out << description;
    }
    return out;
}

DescriptionPopup::~DescriptionPopup() { Close(); }

void DescriptionPopup::Close()
{
    if (label_)
        delete label_.data();
}

void DescriptionPopup::Show(QWidget* control, const QStringList& descriptions)
{
    Close();
    // The label is a child of the control, so it goes with the control if that is destroyed while
    // the popup is up.
    auto* label = new QLabel(control, Qt::ToolTip | Qt::WindowStaysOnTopHint);
    label->setAttribute(Qt::WA_ShowWithoutActivating);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setTextFormat(Qt::PlainText);
    label->setFont(control->font());
    label->setMargin(0);
    QString longest;
    for (const QString& d : descriptions)
        if (d.size() > longest.size())
            longest = d;
    const QFontMetrics fm(control->font());
    // One line for each description, with a pixel between lines: three descriptions in a font 14
    // pixels high make a label 45 high.
    const int lineHeight = fm.height() + 1;
    label->setText(descriptions.join(QStringLiteral(",\n")));
    label->setGeometry(QRect(control->mapToGlobal(control->rect().bottomRight()),
                             QSize(fm.horizontalAdvance(longest) + 10, static_cast<int>(descriptions.size()) * lineHeight)));
    label->show();
    // The label is also the timer's context, so a label deleted earlier by Close takes its pending
    // call with it.
    QTimer::singleShot(kDescriptionPopupMs, label, [label] { label->deleteLater(); });
    label_ = label;
}

// ---- LookupDescriptions ----

LookupDescriptions::LookupDescriptions(QComboBox* box, std::function<DSTableBase*()> table, int descriptionColumn)
    : QObject(box), box_(box), table_(std::move(table)), descriptionColumn_(descriptionColumn)
{
    // The filter sits on the box and on its edit, because a right click in the edit goes to the
    // edit first. Being a child of the box, this object is destroyed with it.
    box_->installEventFilter(this);
    if (QLineEdit* edit = box_->lineEdit())
        edit->installEventFilter(this);
}

void LookupDescriptions::Show()
{
    DSTableBase* table = table_ ? table_() : nullptr;
    if (!table)
        return;
    // The text is read and described before the focus moves, so the popup tells of what the box
    // held when it was asked for.
    const QStringList descriptions = DescribeCodes(*table, descriptionColumn_, box_->currentText());
    popup_.Close();
    box_->setFocus();
    popup_.Show(box_, descriptions);
}

bool LookupDescriptions::eventFilter(QObject* watched, QEvent* e)
{
    switch (e->type()) {
    case QEvent::ChildAdded:
        // A box made editable later gets its edit then.
        if (watched == box_ && box_->lineEdit() && static_cast<QChildEvent*>(e)->child() == box_->lineEdit())
            box_->lineEdit()->installEventFilter(this);
        break;
    case QEvent::ContextMenu:
        if (watched == box_ || watched == box_->lineEdit()) {
            std::unique_ptr<QMenu> menu = LookupMenu(box_);
            QMenu* items = SubMenuAt(menu.get(), 0);
            bool describe = false;
            // The flag is captured by reference; that holds because exec returns only when the
            // menu has closed, and the menu is destroyed before the function's end.
            if (QAction* entry = FindMenuItem(items, ID_LOOKUP_DESCRIPTIONS))
                connect(entry, &QAction::triggered, this, [&describe] { describe = true; });
            items->exec(static_cast<QContextMenuEvent*>(e)->globalPos());
            // Shown once the menu is gone, so that its closing does not take the focus from the box.
            if (describe)
                Show();
            // Consuming the event keeps the edit's own context menu from opening as well.
            return true;
        }
        break;
    case QEvent::FocusOut:
        // Opening a popup, such as the box's own list, takes the focus with PopupFocusReason; the
        // user has not left the box then, so the descriptions stay.
        if (watched == box_ && static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason)
            popup_.Close();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, e);
}

// ---- LookupComboBoxBase ----

LookupComboBoxBase::LookupComboBoxBase(QWidget* parent) : FeWindowOf<QComboBox>(parent) {}

// Looks for the whole text, case included, beginning after start and wrapping round, so the item
// at start is tried last: with 5 items and start 3 the order is 4, 0, 1, 2, 3. A start out of
// range, such as -1, begins at item 0. Returns -1 when nothing matches.
int LookupComboBoxBase::FindExact(int start, const QString& text) const
{
    const int n = count();
    if (n == 0)
        return -1;
    const int first = (start < 0 || start >= n) ? 0 : start + 1;
    for (int k = 0; k < n; ++k) {
        const int i = (first + k) % n;
        if (itemText(i) == text)
            return i;
    }
    return -1;
}

// Without a match the index is -1, which leaves the box with no item selected.
int LookupComboBoxBase::SelectExact(int start, const QString& text)
{
    const int index = FindExact(start, text);
    setCurrentIndex(index);
    return index;
}

// The prefix match ignores case, as Qt's does unless told otherwise, and takes the first item that
// fits. Text that fits no item is kept only by an editable box; a fixed one ends with nothing
// selected.
void LookupComboBoxBase::SelectPrefixOrSetText(const QString& text)
{
    const int index = findText(text, Qt::MatchStartsWith);
    setCurrentIndex(index);
    if (index < 0 && isEditable())
        setEditText(text);
}

// Orders by the rules of the application's default locale and ignores case, so "abc" and "ABC"
// compare as equal.
int LookupComboBoxBase::CompareItem(const QString& a, const QString& b)
{
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator.compare(a, b);
}

void LookupComboBoxBase::keyPressEvent(QKeyEvent* e)
{
    // An editable combo's keys belong to its edit.
    const std::optional<QChar> c = isEditable() ? std::nullopt : vorna::detail::TypeAheadChar(*e, false);
    if (!c) {
        FeWindowOf<QComboBox>::keyPressEvent(e);
        return;
    }
    const int found = typeAhead_.Key(*c, [this](const QString& p) { return findText(p, Qt::MatchStartsWith); });
    if (found < 0) {
        LookupBeep();
    } else {
        setCurrentIndex(found);
        // The parent is told on each match, even when the key leads to the item already selected.
        PostControlNotify(this, CBN_SELCHANGE_CODE);
    }
    e->accept();
}

// ---- LookupComboBox ----

LookupComboBox::LookupComboBox(DSTableBase* table, int itemColumn, int descriptionColumn, QWidget* parent)
    : LookupComboBoxBase(parent), table_(table), itemColumn_(itemColumn), descriptionColumn_(descriptionColumn),
      follow_(std::make_unique<vorna::detail::FollowState>())
{
    // The window id must be set before Join, since a listener callback may post to it as soon as
    // the table knows it.
    follow_->window = Id();
    HandleMessage(UM_NOTIFY, [this](FeMessage& m) -> std::intptr_t {
        switch (m.wparam) {
        case NOTIFY_REFILL:
            // The mark is cleared before the read: a change that comes during Refill then posts a
            // new notice instead of being taken for one already on its way.
            follow_->refillPending = false;
            Refill();
            return 0;
        case NOTIFY_EMPTY_ITEM:
            emptyText_ = EmptyItemText();
            // The caller gets a pointer to the member, so it holds only until the next such
            // request or the end of the box.
            return reinterpret_cast<std::intptr_t>(&emptyText_);
        case NOTIFY_TABLE_RESET:
            // Only a box that asked for resets as such acts on them.
            if (!follow_->resetAsTableReset)
                return 0;
            follow_->resetPending = false;
            OnTableReset();
            return 0;
        default:
            return 0;
        }
    });
    HandleCommand(ID_LOOKUP_DESCRIPTIONS, [this] { ShowDescriptions(); });
}

// The table holds a pointer to follow_, so it must be taken off the table before the members are
// destroyed. A joined table must therefore still exist here.
LookupComboBox::~LookupComboBox() { Leave(); }

// Makes the box follow from now until its end; the focus handlers no longer join or leave. The
// reset mode is set before Join because the reset callback reads it. The children call this in
// their own constructors, where the virtual Refill already reaches their version.
void LookupComboBox::FollowForLife(bool resetAsTableReset)
{
    followsForLife_ = true;
    follow_->resetAsTableReset = resetAsTableReset;
    Join();
    Refill();
}

// Joining twice does nothing, so the listener is registered at most once and the one removal in
// Leave is enough.
void LookupComboBox::Join()
{
    if (joined_ || !table_)
        return;
    table_->AddListener(&vorna::detail::LookupFollowListener, follow_.get());
    joined_ = true;
}

void LookupComboBox::Leave()
{
    if (!joined_)
        return;
    table_->RemoveListener(follow_.get());
    joined_ = false;
}

// Moves the box to another table, or to none with null. A following box leaves the old table
// first, while table_ still points to it, and is refilled at once; any other keeps its items until
// its next refill.
void LookupComboBox::SetSource(DSTableBase* table)
{
    // Read before Leave, which clears joined_.
    const bool follow = followsForLife_ || joined_;
    Leave();
    table_ = table;
    if (follow) {
        Join();
        Refill();
    }
}

QStringList LookupComboBox::ReadColumn() const
{
    return table_ ? vorna::detail::ReadTableColumn(*table_, itemColumn_, "LookupComboBox::Refill") : QStringList();
}

void LookupComboBox::Refill()
{
    QStringList items;
    const QString empty = EmptyItemText();
    if (addEmptyItem_ && !empty.isEmpty())
        items << empty;
    // Starting from the empty item's text keeps a row with the same text from being added again.
    // With "(all)" as that item, rows A, B, an empty one and A give "(all)", A, B.
    QSet<QString> seen(items.begin(), items.end());
    for (const QString& text : ReadColumn())
        if (!text.isEmpty() && !seen.contains(text)) {
            seen.insert(text);
            items << text;
        }
    // A table that changes often (prices) would otherwise rebuild the list under the user's typing:
    // the same items keep the box as it is.
    QStringList shown;
    for (int i = 0; i < count(); ++i)
        shown << itemText(i);
    if (items == shown)
        return;

    // Text, cursor and selection are read before clear, which empties the edit too. With the
    // signals blocked, listeners do not see the passing states of the rebuild.
    const QString remembered = currentText();
    QLineEdit* edit = lineEdit();
    const int cursor = edit ? edit->cursorPosition() : 0;
    const int selStart = edit ? edit->selectionStart() : -1;
    const int selLength = edit ? edit->selectedText().size() : 0;
    const QSignalBlocker quiet(this);
    clear();
    addItems(items);
    if (SelectExact(-1, remembered) < 0 && isEditable())
        setEditText(remembered);
    // What the user is typing keeps its cursor and its completion.
    if (edit && edit->text() == remembered) {
        // selectionStart is -1 when nothing is selected; then only the cursor is put back, since
        // setSelection places the cursor itself.
        if (selStart >= 0 && selLength > 0)
            edit->setSelection(selStart, selLength);
        else
            edit->setCursorPosition(cursor);
    }
}

// The descriptions are read for the text as typed; only then does the selection turn it into the
// first item that begins with it.
void LookupComboBox::ShowDescriptions()
{
    if (!table_)
        return;
    const QString text = currentText();
    const QStringList descriptions = DescribeCodes(*table_, descriptionColumn_, text);
    popup_.Close();
    SelectPrefixOrSetText(text);
    setFocus();
    popup_.Show(this, descriptions);
}

void LookupComboBox::focusInEvent(QFocusEvent* e)
{
    FeWindowOf<QComboBox>::focusInEvent(e);
    // For a box that follows for life there is nothing to join. A return from a popup is no new
    // entry, because focusOutEvent did not leave for it either.
    if (followsForLife_ || e->reason() == Qt::PopupFocusReason)
        return;
    Join();
    if (refillWhenFocused_)
        Refill();
}

void LookupComboBox::focusOutEvent(QFocusEvent* e)
{
    FeWindowOf<QComboBox>::focusOutEvent(e);
    if (e->reason() == Qt::PopupFocusReason)
        return;
    popup_.Close();
    if (!followsForLife_)
        Leave();
}

void LookupComboBox::contextMenuEvent(QContextMenuEvent* e)
{
    std::unique_ptr<QMenu> menu = LookupMenu(this);
    TrackPopupMenu(SubMenuAt(menu.get(), 0), e->globalPos(), *this);
    e->accept();
}

bool LookupComboBox::event(QEvent* e)
{
    // The edit part is made when the box becomes editable and polished before it is first shown.
    if (e->type() == QEvent::ChildPolished && lineEdit() &&
        static_cast<QChildEvent*>(e)->child() == lineEdit())
        lineEdit()->installEventFilter(this);
    return LookupComboBoxBase::event(e);
}

bool LookupComboBox::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::ContextMenu && watched == lineEdit()) {
        contextMenuEvent(static_cast<QContextMenuEvent*>(e));
        return true;
    }
    return LookupComboBoxBase::eventFilter(watched, e);
}

// ---- The children ----

LiveLookupComboBox::LiveLookupComboBox(DSTableBase* table, int itemColumn, int descriptionColumn, QWidget* parent)
    : LookupComboBox(table, itemColumn, descriptionColumn, parent)
{
    // Resets come as plain refills here, which keep the text and the selection where they can.
    FollowForLife(false);
}

ColoredLookupComboBox::ColoredLookupComboBox(DSTableBase* table, int itemColumn, int descriptionColumn,
                                             QWidget* parent)
    : LookupComboBox(table, itemColumn, descriptionColumn, parent)
{
    SetColour(colour_);
    FollowForLife(true);
}

// Unlike the base version it always rebuilds, and it remembers the selected item, not text typed
// without a selection. The empty item is added even when its text is empty.
void ColoredLookupComboBox::Refill()
{
    const QString remembered = currentIndex() >= 0 ? itemText(currentIndex()) : QString();
    const QSignalBlocker quiet(this);
    clear();
    if (addEmptyItem_)
        addItem(EmptyItemText());
    QSet<QString> seen;
    // The set drops repeats among the rows; FindExact drops a row that equals the empty item.
    for (const QString& text : ReadColumn())
        if (!text.isEmpty() && !seen.contains(text) && FindExact(-1, text) < 0) {
            seen.insert(text);
            addItem(text);
        }
    const int index = FindExact(-1, remembered);
    setCurrentIndex(index >= 0 ? index : -1);
}

// Keeps the text for the next table reset, which selects it in place of the first item; it serves
// for one reset. State 2 means that a text is waiting.
void ColoredLookupComboBox::SelectAfterReset(const QString& text)
{
    pending_ = text;
    resetState_ = 2;
}

void ColoredLookupComboBox::OnTableReset()
{
    Refill();
    // A text set beforehand is selected without posting CBN_SELCHANGE_CODE to the parent; if no
    // item equals it, nothing is selected.
    if (resetState_ == 2) {
        SelectExact(-1, pending_);
        resetState_ = 0;
        return;
    }
    // The first item after the empty one is chosen: with an empty item, A and B that is index 1.
    // If only the empty item is there, 1 is not below the count of 1 and nothing is selected. The
    // parent is told in either case.
    const int first = addEmptyItem_ ? 1 : 0;
    setCurrentIndex(first < count() ? first : -1);
    PostControlNotify(this, CBN_SELCHANGE_CODE);
}

void ColoredLookupComboBox::SetColour(const QColor& colour)
{
    colour_ = colour;
    SetPaletteColour(this, colour);
}

LookupComboBoxEx::LookupComboBoxEx(DSTableBase* table, int itemColumn, QWidget* parent)
    : FeWindowOf<QComboBox>(parent), table_(table), itemColumn_(itemColumn),
      follow_(std::make_unique<vorna::detail::FollowState>())
{
    // Comes first because a combo box has a completer only once it is editable.
    setEditable(true);
    setDuplicatesEnabled(true);
    // Return in the edit then does not add the typed text to the items, which come from the table
    // alone.
    setInsertPolicy(QComboBox::NoInsert);
    if (QCompleter* c = completer()) {
        c->setCompletionMode(QCompleter::InlineCompletion);
        c->setCaseSensitivity(Qt::CaseSensitive);
    }
    SetColour(colour_);
    follow_->window = Id();
    HandleMessage(UM_NOTIFY, [this](FeMessage& m) -> std::intptr_t {
        if (m.wparam == NOTIFY_REFILL) {
            follow_->refillPending = false;
            Refill();
        }
        return 0;
    });
    if (table_)
        table_->AddListener(&vorna::detail::LookupFollowListener, follow_.get());
    Refill();
}

LookupComboBoxEx::~LookupComboBoxEx()
{
    // follow_ is freed with the members right after this, so the table must let go of it here.
    if (table_)
        table_->RemoveListener(follow_.get());
}

// Rows are taken as they are, empty and repeated ones included, so an item's index equals its
// row's at the time of the read.
void LookupComboBoxEx::Refill()
{
    const QString typed = currentText();
    const QSignalBlocker quiet(this);
    clear();
    if (table_)
        addItems(vorna::detail::ReadTableColumn(*table_, itemColumn_, "LookupComboBoxEx::Refill"));
    // No item is selected after a refill; what the user typed stays in the edit.
    setCurrentIndex(-1);
    setEditText(typed);
}

void LookupComboBoxEx::SetColour(const QColor& colour)
{
    colour_ = colour;
    SetPaletteColour(this, colour);
    // The edit gets the palette itself as well, so that both parts show the same colour.
    if (QLineEdit* edit = lineEdit())
        SetPaletteColour(edit, colour);
}

// ---- List boxes ----

LookupListBoxBase::LookupListBoxBase(QWidget* parent) : FeWindowOf<QListWidget>(parent) {}

// Gives the first item that begins with the text, ignoring case, or -1. An empty text matches the
// first item, so callers that mean "none" must test for it.
int LookupListBoxBase::FindPrefix(const QString& text) const
{
    for (int i = 0; i < count(); ++i)
        if (item(i)->text().startsWith(text, Qt::CaseInsensitive))
            return i;
    return -1;
}

void LookupListBoxBase::keyPressEvent(QKeyEvent* e)
{
    // The space bar stays with the list widget, which uses it to toggle a checkable item.
    const std::optional<QChar> c = vorna::detail::TypeAheadChar(*e, true);
    if (!c) {
        FeWindowOf<QListWidget>::keyPressEvent(e);
        return;
    }
    const int found = typeAhead_.Key(*c, [this](const QString& p) { return FindPrefix(p); });
    if (found < 0) {
        LookupBeep();
    } else {
        setCurrentRow(found);
        PostControlNotify(this, CBN_SELCHANGE_CODE);
    }
    e->accept();
}

CDSListBox::CDSListBox(DSTableBase* table, int itemColumn, int descriptionColumn, QWidget* parent, bool checkable)
    : LookupListBoxBase(parent), table_(table), itemColumn_(itemColumn), descriptionColumn_(descriptionColumn),
      checkable_(checkable)
{
    // This box does not register with the table; it refills when the message arrives.
    HandleMessage(UM_NOTIFY, [this](FeMessage& m) -> std::intptr_t {
        if (m.wparam == NOTIFY_REFILL) {
            Refill();
        } else if (m.wparam == NOTIFY_EMPTY_ITEM) {
            emptyText_ = EmptyItemText();
            return reinterpret_cast<std::intptr_t>(&emptyText_);
        }
        return 0;
    });
    HandleCommand(ID_LOOKUP_DESCRIPTIONS, [this] { ShowDescriptions(); });
}

QString CDSListBox::CurrentText() const
{
    const QListWidgetItem* current = currentItem();
    // A list can have a current item that is not selected; that counts as no text.
    if (!current || !current->isSelected())
        return QString();
    // An owner that labels its items with marks keeps the item's own text beside the label.
    const QVariant own = current->data(Qt::UserRole);
    return own.typeId() == QMetaType::QString ? own.toString() : current->text();
}

void CDSListBox::Refill()
{
    const QString remembered = CurrentText();
    const QSignalBlocker quiet(this);
    clear();
    auto add = [this](const QString& text) {
        // Given the list as parent, the item is appended to it at once and belongs to it.
        auto* item = new QListWidgetItem(text, this);
        if (checkable_) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    };
    if (addEmptyItem_)
        add(EmptyItemText());
    if (table_) {
        QSet<QString> seen;
        for (const QString& text : vorna::detail::ReadTableColumn(*table_, itemColumn_, "CDSListBox::Refill"))
            if (!text.isEmpty() && !seen.contains(text)) {
                seen.insert(text);
                add(text);
            }
    }
    // Without the test an empty text would match the first item and select it; -1 leaves the list
    // with no current row.
    const int index = remembered.isEmpty() ? -1 : FindPrefix(remembered);
    setCurrentRow(index);
}

void CDSListBox::ShowDescriptions()
{
    if (!table_)
        return;
    const QStringList descriptions = DescribeCodes(*table_, descriptionColumn_, CurrentText());
    popup_.Close();
    setFocus();
    popup_.Show(this, descriptions);
}

void CDSListBox::focusOutEvent(QFocusEvent* e)
{
    FeWindowOf<QListWidget>::focusOutEvent(e);
    if (e->reason() != Qt::PopupFocusReason)
        popup_.Close();
}

void CDSListBox::contextMenuEvent(QContextMenuEvent* e)
{
    std::unique_ptr<QMenu> menu = LookupMenu(this);
    TrackPopupMenu(SubMenuAt(menu.get(), 0), e->globalPos(), *this);
    e->accept();
}

// ---- Dialog data exchange ----

namespace {

// Saving copies the box's text, with the empty item's label stored as an empty string: "(all)"
// becomes "". Loading does the reverse, so an empty string selects the empty item. exactLoad
// matters only for a box with an empty item and a text that is not empty.
void ExchangeLookup(bool save, LookupComboBox& combo, QString& text, bool exactLoad)
{
    const QString empty = combo.EmptyItemText();
    if (save) {
        text = combo.currentText();
        if (!empty.isEmpty() && text == empty)
            text.clear();
        return;
    }
    if (empty.isEmpty()) {
        combo.SelectPrefixOrSetText(text);
        return;
    }
    if (text.isEmpty()) {
        combo.SelectPrefixOrSetText(empty);
        return;
    }
    // A box that follows only while focused may not have been filled yet, so it is refilled once
    // before the text is taken as missing.
    if (combo.FindExact(-1, text) < 0)
        combo.Refill();
    if (exactLoad)
        combo.SelectExact(-1, text);
    else
        combo.SelectPrefixOrSetText(text);
}

} // namespace

// With an empty item in the box, a text that equals no item leaves nothing selected.
void DDX_LookupCombo(bool save, LookupComboBox& combo, QString& text) { ExchangeLookup(save, combo, text, true); }

// With an empty item in the box, a text may also match by its beginning, and an editable box keeps
// one that matches nothing.
void DDX_LookupComboText(bool save, LookupComboBox& combo, QString& text) { ExchangeLookup(save, combo, text, false); }
