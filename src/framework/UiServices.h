#pragma once
// The program's common dialogs, help and beep behind one service that tests replace, and the
// message-box notifier of the GUI.
#include "Notifier.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

class QEvent;
class QPrinter;
class QWidget;

class DialogService {
public:
    virtual ~DialogService() = default;
    // Nothing when the user cancelled.
    virtual std::optional<QString> GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                                   const QString& filter);
    virtual std::optional<QString> GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                                   const QString& filter);
    virtual std::optional<QColor> GetColor(QWidget* parent, const QColor& initial);
    virtual std::optional<QFont> GetFont(QWidget* parent, const QFont& initial);
    // True when the user confirmed; the printer then holds the choices.
    virtual bool RunPrintDialog(QWidget* parent, QPrinter& printer);
    // Help for a context id (0 or less: the contents).
    virtual void ShowHelp(int contextId);
    virtual void Beep();
};

DialogService& GetDialogService();
void SetDialogService(DialogService* service); // null restores the real dialogs

// The width a window needs for the window manager to show its whole title: the title in a bold
// form of the program's font, and room for the icon and the buttons of the title bar.
int TitleBarWidth(const QString& title);
// Makes a dialog or message box at least that wide, so a short message or a narrow form does not
// cut its title.
void KeepTitleWhole(QWidget& window);
// F1 without modifiers, pressed or about to be taken as a shortcut: the key that opens the help of
// the window that has the focus. A window that shows help accepts the shortcut question for it, so
// the main window's F1 (the help contents) does not take the key first.
bool IsHelpKey(const QEvent* e);
// Answers the shortcut question for the help key: true (and the event accepted) when e is one.
bool AcceptHelpShortcut(QEvent* e);

// Message boxes with QMessageBox, owned by the main window. A box asked for on another thread is
// shown later on the UI thread; the caller then gets the cautious answer (Ok, else Cancel or No).
class QtNotifier final : public Notifier {
public:
    BoxAnswer MessageBox(const std::u16string& text, const std::u16string& caption, BoxButtons buttons,
                         BoxIcon icon, std::optional<BoxAnswer> defaultButton) override;
    void Beep() override;
};
