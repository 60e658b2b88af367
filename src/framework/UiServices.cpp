/*
 * Puts Qt's dialogs, help and message boxes behind services that can be replaced; GetDialogService
 * hands out the installed service or else the real one. QtNotifier::MessageBox waits for the
 * user's answer on the UI thread alone. On another thread it queues the box and returns a cautious
 * answer at once, and without a widget application it logs the text instead. Small converters
 * translate buttons, icons and answers to Qt's values and back.
 */
#include "UiServices.h"

#include "HelpViewer.h"

#include "Log.h"
#include "UiGuard.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSpacerItem>
#include <QPrintDialog>
#include <QThread>

#include <algorithm>
#include <atomic>

namespace {
DialogService g_realDialogs;
std::atomic<DialogService*> g_dialogs{nullptr};

// Boxes need a widget application; without one there is nothing to show them on.
bool HaveWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// HaveWidgets comes first because it also proves that instance() is not null before thread() is
// called on it.
bool OnUiThread() { return HaveWidgets() && QThread::currentThread() == QCoreApplication::instance()->thread(); }

// The answer when nobody chose: the one that agrees to nothing. YesNo has no Cancel, so it gives
// No; an Ok box has just the one answer.
BoxAnswer CautiousAnswer(BoxButtons buttons)
{
    switch (buttons) {
    case BoxButtons::Ok: return BoxAnswer::Ok;
    case BoxButtons::YesNo: return BoxAnswer::No;
    default: return BoxAnswer::Cancel;
    }
}

QMessageBox::StandardButtons ButtonsOf(BoxButtons b)
{
    switch (b) {
    case BoxButtons::Ok: return QMessageBox::Ok;
    case BoxButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case BoxButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case BoxButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case BoxButtons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon IconOf(BoxIcon i)
{
    switch (i) {
    case BoxIcon::None: return QMessageBox::NoIcon;
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::Warning: return QMessageBox::Warning;
    case BoxIcon::Error: return QMessageBox::Critical;
    case BoxIcon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

BoxAnswer AnswerOf(int button, BoxButtons buttons)
{
    switch (button) {
    case QMessageBox::Ok: return BoxAnswer::Ok;
    case QMessageBox::Yes: return BoxAnswer::Yes;
    case QMessageBox::No: return BoxAnswer::No;
    case QMessageBox::Retry: return BoxAnswer::Retry;
    case QMessageBox::Cancel: return BoxAnswer::Cancel;
    default: return CautiousAnswer(buttons); // closed by Escape
    }
}

QMessageBox::StandardButton StandardButtonOf(BoxAnswer answer)
{
    switch (answer) {
    case BoxAnswer::Ok: return QMessageBox::Ok;
    case BoxAnswer::Cancel: return QMessageBox::Cancel;
    case BoxAnswer::Yes: return QMessageBox::Yes;
    case BoxAnswer::No: return QMessageBox::No;
    case BoxAnswer::Retry: return QMessageBox::Retry;
    }
    return QMessageBox::Ok;
}

BoxAnswer ShowBox(const QString& text, const QString& caption, BoxButtons buttons, BoxIcon icon,
                  std::optional<BoxAnswer> defaultButton)
{
    // The main window owns the box; when there is none the parent is null and the box stands
    // alone.
    QMessageBox box(IconOf(icon), caption, text, ButtonsOf(buttons), GetMainWidget());
    KeepTitleWhole(box);
    // Enter answers the default button, and the first when the caller names none.
    box.setDefaultButton(StandardButtonOf(DefaultBoxAnswer(buttons, defaultButton)));
    return AnswerOf(box.exec(), buttons);
}
} // namespace

std::optional<QString> DialogService::GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                                      const QString& filter)
{
    const QString s = QFileDialog::getOpenFileName(parent, caption, dir, filter);
    // Qt returns an empty name when the user cancels, and callers get that as no value.
    return s.isEmpty() ? std::nullopt : std::optional<QString>(s);
}

std::optional<QString> DialogService::GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                                      const QString& filter)
{
    const QString s = QFileDialog::getSaveFileName(parent, caption, dir, filter);
    return s.isEmpty() ? std::nullopt : std::optional<QString>(s);
}

std::optional<QColor> DialogService::GetColor(QWidget* parent, const QColor& initial)
{
    const QColor c = QColorDialog::getColor(initial, parent);
    // A cancelled colour dialog returns an invalid colour.
    return c.isValid() ? std::optional<QColor>(c) : std::nullopt;
}

std::optional<QFont> DialogService::GetFont(QWidget* parent, const QFont& initial)
{
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, initial, parent);
    // After a cancel getFont returns the initial font, so ok alone tells it from a real choice.
    return ok ? std::optional<QFont>(f) : std::nullopt;
}

bool DialogService::RunPrintDialog(QWidget* parent, QPrinter& printer)
{
    QPrintDialog dlg(&printer, parent);
    return dlg.exec() == QDialog::Accepted;
}

void DialogService::ShowHelp(int contextId)
{
    ShowHelpTopic(contextId);
}

void DialogService::Beep() { QApplication::beep(); }

int TitleBarWidth(const QString& title)
{
    // Icon, three buttons and the margins of a usual title bar.
    constexpr int kTitleBarExtras = 130;
    // Measured in bold, which is usually the wider form, so a bold title fits too. A title 240
    // pixels wide gives 370.
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + kTitleBarExtras;
}

void KeepTitleWhole(QWidget& window)
{
    // The title must be set before this call; a later change is not followed.
    const int width = TitleBarWidth(window.windowTitle());
    // A message box sizes itself to its text when it shows: a spacer across its grid holds it open.
    if (qobject_cast<QMessageBox*>(&window)) {
        // The spacer takes a new row below the others, spans all columns and has no height, so it
        // widens the box without moving its content. The layout owns it from then on.
        if (auto* grid = qobject_cast<QGridLayout*>(window.layout()))
            grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                          grid->columnCount());
        return;
    }
    // Only ever raises the minimum: a window that already asks for more keeps it.
    window.setMinimumWidth(std::max(window.minimumWidth(), width));
}

bool IsHelpKey(const QEvent* e)
{
    // The type is checked before the cast below, since just key events may be read as QKeyEvent.
    if (!e || (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride))
        return false;
    const auto* key = static_cast<const QKeyEvent*>(e);
    // The keypad flag is ignored, but F1 with Shift, Ctrl or Alt is not the help key.
    return key->key() == Qt::Key_F1 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool AcceptHelpShortcut(QEvent* e)
{
    if (!e || e->type() != QEvent::ShortcutOverride || !IsHelpKey(e))
        return false;
    // Accepting makes Qt send the key as a KeyPress next, so a window that calls this must also
    // handle that event.
    e->accept();
    return true;
}

DialogService& GetDialogService()
{
    // Pairs with the release in SetDialogService, so a thread that sees the new pointer also sees
    // the service fully built.
    DialogService* s = g_dialogs.load(std::memory_order_acquire);
    return s ? *s : g_realDialogs;
}

// The service is not owned and must outlive its use; null goes back to the real dialogs.
void SetDialogService(DialogService* service) { g_dialogs.store(service, std::memory_order_release); }

BoxAnswer QtNotifier::MessageBox(const std::u16string& text, const std::u16string& caption, BoxButtons buttons,
                                 BoxIcon icon, std::optional<BoxAnswer> defaultButton)
{
    const QString t = QStringView(text).toString();
    const QString c = QStringView(caption).toString();
    if (OnUiThread())
        return ShowBox(t, c, buttons, icon, defaultButton);
    if (!HaveWidgets()) {
        WriteLog((c + QStringLiteral(": ") + t).toStdU16String());
        // The caller gets No or Cancel where the buttons offer it, so a question nobody saw is not
        // taken as agreed.
        return CautiousAnswer(buttons);
    }
    // The lambda holds copies of the texts because this call returns before the box opens. What
    // the user then clicks is not passed back; the caller has already gone on with the cautious
    // answer.
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [t, c, buttons, icon, defaultButton] { ShowBox(t, c, buttons, icon, defaultButton); },
            Qt::QueuedConnection);
    return CautiousAnswer(buttons);
}

void QtNotifier::Beep() { GetDialogService().Beep(); }
