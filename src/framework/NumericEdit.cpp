/*
 * Keeps a line edit holding a grouped number while the user types, and supplies the text rules for
 * that. A key first passes the filter in keyPressEvent; the line edit then changes its text and
 * signals OnEdited, which checks the limits, regroups the text or puts back lastGood_, the last
 * text that was accepted. Paste, cut, delete and undo from the context menu meet the same check.
 * Values set by the program go through SetValueText, which formats them but does not apply the
 * digit limits. The menu commands run through handlers registered once in Init.
 */
#include "NumericEdit.h"

#include "Controls.h"
#include "Menus.h"
#include "NumberLimits.h"
#include "NumberText.h"
#include "ResourceIds.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

#include <algorithm>

namespace {

bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool IsNonZeroDigit(QChar c) { return c >= QLatin1Char('1') && c <= QLatin1Char('9'); }

} // namespace

NumberFormat NumberFormat::Program()
{
    NumberFormat f;
    f.groupSeparator = QString::fromUtf8(kNumberGroupSeparator.data(), static_cast<qsizetype>(kNumberGroupSeparator.size()));
    f.leadingZero = true;
    return f;
}

NumberFormat NumberFormat::FromLocale(const QLocale& locale)
{
    NumberFormat f;
    // The C (POSIX) locale has no thousands separator, although QLocale names one for it; a user
    // whose locale is C, C.UTF-8 or POSIX sees numbers as the lists show them, ungrouped.
    if (locale.language() == QLocale::C || (locale.numberOptions() & QLocale::OmitGroupSeparator)) {
        f.groupSeparator.clear();
        return f;
    }
    QString sep = locale.groupSeparator().left(4);
    // With "." as separator, 1234.50 would be shown as "1.234.50", and removing the separators
    // would give "123450". A digit or "-" in the separator would spoil the value in the same way.
    bool unsafe = sep.isEmpty();
    for (QChar c : sep)
        if (c == QLatin1Char('.') || c == QLatin1Char('-') || IsDigit(c))
            unsafe = true;
    f.groupSeparator = unsafe ? QStringLiteral(" ") : sep;
    f.leadingZero = true;
    return f;
}

int CountDecimals(const QString& text)
{
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point < 0)
        return 0;
    // -1 tells a point just typed from no point at all, and being below zero it passes a limit of
    // 0 decimals.
    if (point == text.size() - 1)
        return -1;
    return static_cast<int>(text.size() - point - 1);
}

// Finds the first digit 1..9, moves the end back over trailing zeros when there is a point, and
// counts the digits between. "0.0120" gives 2 (the 1 and the 2); "1 200" has no point, so its
// zeros count and it gives 4.
int CountSignificantDigits(const QString& text)
{
    qsizetype first = -1;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (IsNonZeroDigit(text[i])) {
            first = i;
            break;
        }
    if (first < 0)
        return 0;
    qsizetype last = text.size() - 1;
    if (text.contains(QLatin1Char('.')))
        while (last > first && !IsNonZeroDigit(text[last]))
            --last;
    int count = 0;
    for (qsizetype i = first; i <= last; ++i)
        if (IsDigit(text[i]))
            ++count;
    return count;
}

QString RemoveGroupSeparators(const QString& text, const NumberFormat& format)
{
    if (format.groupSeparator.isEmpty())
        return text;
    QString out = text;
    out.remove(format.groupSeparator);
    return out;
}

std::optional<QString> FormatNumberText(const QString& text, const NumberFormat& format)
{
    const std::optional<std::string> grouped =
        GroupNumberText(text.toStdString(), format.groupSeparator.toStdString(), format.leadingZero);
    if (!grouped)
        return std::nullopt;
    const QString out = QString::fromStdString(*grouped);
    // Measured after grouping, so the separators use up part of the allowed length.
    if (out.size() > kMaxNumberTextLength)
        return std::nullopt;
    return out;
}

QString ProgramNumberText(const QString& plain)
{
    const std::optional<std::string> grouped = GroupNumberText(plain.toStdString());
    return grouped ? QString::fromStdString(*grouped) : plain;
}

bool NumberTextFits(const QString& text, int maxDecimals, int maxDigits)
{
    if (CountDecimals(text) > maxDecimals)
        return false;
    return maxDigits == -1 || CountSignificantDigits(text) <= maxDigits;
}

// ---- The widget ----

NumericEdit::NumericEdit(QWidget* parent) : FeWindowOf<QLineEdit>(parent), format_(NumberFormat::Program())
{
    Init();
}

NumericEdit::NumericEdit(const QLocale& locale, QWidget* parent)
    : FeWindowOf<QLineEdit>(parent), format_(NumberFormat::FromLocale(locale))
{
    Init();
}

NumericEdit::~NumericEdit() = default;

void NumericEdit::Init()
{
    setDragEnabled(false);
    setAcceptDrops(false);
    SetColour(colour_);
    // textEdited comes from the user's edits and not from setText, so values set by the program do
    // not reach OnEdited.
    QObject::connect(this, &QLineEdit::textEdited, this, [this](const QString& typed) { OnEdited(typed); });
    for (unsigned id : {ID_NUMEDIT_UNDO, ID_NUMEDIT_COPY, ID_NUMEDIT_CUT, ID_NUMEDIT_PASTE, ID_NUMEDIT_DELETE,
                        ID_NUMEDIT_SELECT_ALL, ID_NUMEDIT_RESTORE_QTY}) {
        // The command and its update handler share the id and the same enabling rule, so an item
        // is enabled exactly when RunMenuCommand would accept it.
        HandleCommand(id, [this, id] { RunMenuCommand(id); });
        HandleUpdate(id, [this, id](CmdUI& ui) { ui.Enable(IsMenuCommandEnabled(id)); });
    }
}

void NumericEdit::SetValueText(const QString& text)
{
    // lastGood_ is the grouped form, so a plain "1387175" is still formatted when "1 387 175" is
    // shown; the result is then the same text.
    if (text == lastGood_)
        return;
    const std::optional<QString> shown = FormatNumberText(text, format_);
    if (!shown)
        return;
    // Set together with the shown text, because OnEdited falls back to it when the next edit is
    // refused.
    lastGood_ = *shown;
    reformatting_ = true;
    setText(*shown);
    reformatting_ = false;
}

QString NumericEdit::GetValueText() const { return RemoveGroupSeparators(text(), format_); }

void NumericEdit::SetColour(const QColor& colour)
{
    colour_ = colour;
    QPalette p = palette();
    p.setColor(QPalette::Base, colour);
    p.setColor(QPalette::Text, Qt::black);
    setPalette(p);
    update();
}

void NumericEdit::OnEdited(const QString& typed)
{
    if (reformatting_)
        return;
    // Read before setText below, which moves the cursor to the end and drops the selection.
    const int cursor = cursorPosition();
    const int selStart = hasSelectedText() ? selectionStart() : -1;
    const int selLength = hasSelectedText() ? static_cast<int>(selectedText().size()) : 0;

    std::optional<QString> shown;
    // The limits come first, so that a number with too many digits gets the message naming its
    // limit; only a text within them is tried for grouping. refusal_ is replaced at each edit and
    // is empty again after an accepted one.
    refusal_ = NumberTextRefusal(typed, maxDecimals_, maxDigits_, maxWhole_);
    if (refusal_.isEmpty()) {
        shown = FormatNumberText(typed, format_);
        if (!shown)
            refusal_ = NumberTextUnreadable(RemoveGroupSeparators(typed, format_), kMaxNumberTextLength);
    }
    const QString next = shown ? *shown : lastGood_;
    if (shown)
        lastGood_ = *shown;
    // What was typed and undone is told under the field, and stays told while the user types on
    // there (until the field is emptied or left).
    if (!shown)
        ShowNumberRefusal(this, refusal_);
    else if (shown->isEmpty())
        HideNumberRefusal(this);
    // Shifting by the change in length keeps the cursor's distance from the end of the text. A 9
    // typed after "999" gives "9999" with the cursor at 4; the shown "9 999" is one longer, so the
    // cursor goes to 5. A refused character makes the shift -1, which puts the cursor back where
    // it was.
    const int shift = static_cast<int>(next.size() - typed.size());
    if (next != typed) {
        reformatting_ = true;
        setText(next);
        reformatting_ = false;
    }
    // Deleting near the front can also remove separators and zeros to the right of the cursor, and
    // the shifted position would then fall below 0.
    const auto clamp = [&](int p) { return std::clamp(p, 0, static_cast<int>(next.size())); };
    if (selStart >= 0)
        setSelection(clamp(selStart + shift), selLength);
    else
        setCursorPosition(clamp(cursor + shift));
    // setText clears the modified flag, so it is set again for an edit that came from the user.
    setModified(true);
}

void NumericEdit::keyPressEvent(QKeyEvent* e)
{
    // The clipboard and undo shortcuts do nothing here: the menu offers them, validated.
    if (e->matches(QKeySequence::SelectAll)) {
        // Select all, so that what is typed next replaces the value.
        selectAll();
        e->accept();
        return;
    }
    if (e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Copy) || e->matches(QKeySequence::Cut) ||
        e->matches(QKeySequence::Undo) || e->matches(QKeySequence::Redo)) {
        e->accept();
        return;
    }
    // Arrows, Home and the like carry no text, so they pass both branches and reach the line edit.
    const QString t = e->text();
    if (t.size() == 1 && t[0].isPrint()) {
        const QChar c = t[0];
        bool take = IsDigit(c);
        // A selected part is replaced by the key, so only the text outside it counts.
        QString kept = text();
        if (hasSelectedText()) kept.remove(selectionStart(), selectedText().size());
        if (c == QLatin1Char('.'))
            take = !kept.contains(QLatin1Char('.'));
        else if (c == QLatin1Char('-'))
            take = allowNegative_ && !kept.contains(QLatin1Char('-'));
        // Only the character is judged here, not its place: with negatives allowed, a "-" typed
        // after "12" gets through, and OnEdited undoes it because "12-" is no number. A key
        // dropped here never reaches OnEdited and so shows no tip.
        if (!take) {
            e->accept();
            return;
        }
    } else if (t.size() == 1 && t[0].unicode() < 0x20 && e->key() != Qt::Key_Backspace && e->key() != Qt::Key_Tab &&
               e->key() != Qt::Key_Backtab && e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter &&
               e->key() != Qt::Key_Escape) {
        // Other control characters (Ctrl + letter) are swallowed.
        e->accept();
        return;
    }
    FeWindowOf<QLineEdit>::keyPressEvent(e);
}

bool NumericEdit::event(QEvent* e)
{
    if (e->type() == QEvent::ShortcutOverride) {
        // Keep the clipboard shortcuts away from window-wide accelerators: the edit swallows them.
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->matches(QKeySequence::Paste) || k->matches(QKeySequence::Copy) || k->matches(QKeySequence::Cut) ||
            k->matches(QKeySequence::Undo) || k->matches(QKeySequence::Redo) || k->matches(QKeySequence::SelectAll)) {
            // Accepting the override makes Qt deliver the key as an ordinary key press, which
            // keyPressEvent then handles or swallows.
            e->accept();
            return true;
        }
    }
    return FeWindowOf<QLineEdit>::event(e);
}

namespace {

// The menu when the resource library has none (the commands stay the same).
std::unique_ptr<QMenu> BuiltInMenu(QWidget* parent)
{
    auto menu = std::make_unique<QMenu>(parent);
    // The commands sit in a sub-menu, as in a loaded resource, so that SubMenuAt(menu, 0) finds
    // the popup in both cases.
    QMenu* sub = AppendPopup(menu.get(), QStringLiteral("Edit"));
    AppendMenuItem(sub, ID_NUMEDIT_UNDO, QStringLiteral("&Undo"));
    AppendSeparator(sub);
    AppendMenuItem(sub, ID_NUMEDIT_CUT, QStringLiteral("Cu&t"));
    AppendMenuItem(sub, ID_NUMEDIT_COPY, QStringLiteral("&Copy"));
    AppendMenuItem(sub, ID_NUMEDIT_PASTE, QStringLiteral("&Paste"));
    AppendMenuItem(sub, ID_NUMEDIT_DELETE, QStringLiteral("&Delete"));
    AppendSeparator(sub);
    AppendMenuItem(sub, ID_NUMEDIT_SELECT_ALL, QStringLiteral("Select &All"));
    return menu;
}

} // namespace

// Returns the outer menu, which owns the popup that is really shown; the caller must keep it alive
// as long as the popup is in use. A resource without a first popup is replaced by the built-in
// menu, so the popup is there for the steps below.
std::unique_ptr<QMenu> NumericEdit::BuildContextMenu()
{
    std::unique_ptr<QMenu> menu = LoadMenuResource(IDR_NUMERIC_EDIT_MENU, this);
    if (!menu || !SubMenuAt(menu.get(), 0))
        menu = BuiltInMenu(this);
    QMenu* popup = SubMenuAt(menu.get(), 0);
    if (restoreQuantity_) {
        // Taken before the new items are appended. Both are then moved in front of it in turn,
        // which gives restore, separator, old first item. In an empty popup it is null, and
        // insertAction then adds at the end.
        QAction* first = popup->actions().value(0);
        QAction* restore = AppendMenuItem(popup, ID_NUMEDIT_RESTORE_QTY, QStringLiteral("Restore required quantity"));
        QAction* sep = AppendSeparator(popup);
        for (QAction* a : {restore, sep}) {
            popup->removeAction(a);
            popup->insertAction(first, a);
        }
    }
    // Sets the states at once, so that the returned menu is right even before it is shown. Items
    // with id 0 have no command and are left alone.
    for (QAction* a : popup->actions())
        if (const unsigned id = CommandIdOf(a))
            a->setEnabled(IsMenuCommandEnabled(id));
    BindMenu(popup, *this);
    return menu;
}

bool NumericEdit::IsMenuCommandEnabled(unsigned id) const
{
    switch (id) {
    case ID_NUMEDIT_UNDO:
        return isUndoAvailable();
    case ID_NUMEDIT_COPY:
    case ID_NUMEDIT_CUT:
    case ID_NUMEDIT_DELETE:
        return hasSelectedText();
    case ID_NUMEDIT_PASTE: {
        const QMimeData* data = QApplication::clipboard()->mimeData();
        // Any non-empty text enables the item; whether it is a number is found out only after
        // pasting.
        return data && data->hasText() && !data->text().isEmpty();
    }
    case ID_NUMEDIT_SELECT_ALL:
        return !text().isEmpty();
    case ID_NUMEDIT_RESTORE_QTY:
        return restoreQuantity_;
    default:
        return false;
    }
}

bool NumericEdit::RunMenuCommand(unsigned id)
{
    // Checked again here, so that a direct call follows the same rules as the menu and an unknown
    // id ends here.
    if (!IsMenuCommandEnabled(id))
        return false;
    switch (id) {
    case ID_NUMEDIT_UNDO:
        undo();
        break;
    case ID_NUMEDIT_COPY:
        copy();
        break;
    case ID_NUMEDIT_CUT:
        cut();
        break;
    case ID_NUMEDIT_PASTE:
        paste(); // reaches OnEdited like typing: a text that is no number is undone
        break;
    case ID_NUMEDIT_DELETE:
        del();
        break;
    case ID_NUMEDIT_SELECT_ALL:
        selectAll();
        break;
    case ID_NUMEDIT_RESTORE_QTY: {
        // The command goes in the high 16 bits and the control id in the low ones: 1239 is 0x04D7,
        // so control id 5 gives 0x04D70005. The mask keeps a negative or large control id from
        // spilling into the command half.
        const std::uintptr_t wparam =
            (static_cast<std::uintptr_t>(ID_NUMEDIT_RESTORE_QTY) << 16) | (static_cast<unsigned>(ControlId(this)) & 0xFFFFu);
        SendFeMessage(parentWidget(), WM_COMMAND, wparam, static_cast<std::intptr_t>(Id()));
        break;
    }
    default:
        return false;
    }
    return true;
}

void NumericEdit::contextMenuEvent(QContextMenuEvent* e)
{
    // The local pointer keeps the menu alive until TrackPopupMenu has returned, by which time the
    // chosen command has run.
    std::unique_ptr<QMenu> menu = BuildContextMenu();
    TrackPopupMenu(SubMenuAt(menu.get(), 0), e->globalPos(), *this);
    e->accept();
}
