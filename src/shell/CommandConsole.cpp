/*
 * Runs core commands typed by the user and shows their answers. RunCoreCommandConsole binds the
 * dialog to a session through a sender callback, fills the command box from the paged help list,
 * then runs the dialog modally. Each OK builds one text, asks for confirmation, checks the text
 * and sends it. The fetch and the dialog reach the core only through the callback, so they work
 * with another sender too.
 */
#include "CommandConsole.h"

#include "Controls.h"
#include "CoreCommandExchange.h"
#include "CoreCommands.h"
#include "Notifier.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kHeaderLength = 10;

} // namespace

bool CoreCommandConsoleRun(const QString& text, QString& result, CommServSession& session)
{
    // The exchange waits for the reply, so the wait cursor covers it; qApp is tested so that this
    // also runs without an application object.
    if (qApp) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    PackedTime moment;
    QString reply;
    const int severity = CoreCommandExchange(QStringLiteral("core ") + text, moment, reply, session);
    if (qApp) QApplication::restoreOverrideCursor();
    if (severity == -1) {
        result = reply; // "CommServ Error: ...\n" or the parse error
        return false;
    }
    if (severity == 0) {
        result = reply;
        return true;
    }
    result = QStringView(moment.FormatDateTime()).toString() + QStringLiteral(" (severity: %1): ").arg(severity) +
             reply;
    return false;
}

// Joins the pages before cutting at commas, so a name split between two pages comes out whole.
// With a total of 12, the page "exit,hel" at position 0 moves p to 8, "help 8" brings "p,us", p
// reaches 12 and the items are exit, help and us.
ConsoleCommandList FetchConsoleCommandList(const ConsoleSender& send)
{
    ConsoleCommandList out;
    int p = 0;
    QString list;
    QString answer;
    for (;;) {
        const QString text = QStringLiteral("help %1").arg(p);
        out.sent << text;
        answer.clear();
        // A failed send or an answer too short for the 10-character header ends the fetch, its
        // text kept as the error.
        if (!send(text, answer) || answer.size() <= 9) {
            out.error = answer;
            break;
        }
        const int total = answer.left(5).trimmed().toInt();
        const int q = answer.mid(5, 5).trimmed().toInt();
        // The echoed position must match, or text would be joined at the wrong place.
        if (q != p) {
            out.error = QStringLiteral("Bad pos %1 (%2) ").arg(q).arg(p) + answer;
            break;
        }
        if (list.size() != p) list = list.leftJustified(p, u' ', true);
        const QString page = answer.mid(kHeaderLength);
        list += page;
        p = int(list.size());
        if (page.isEmpty()) break; // a page that adds nothing would be asked for again and again
        if (p >= total) break;
    }
    // After an error the pages already read are discarded and items stays empty.
    if (out.error.isEmpty() && !list.isEmpty()) out.items = list.split(u',');
    return out;
}

QString ConsoleCommandText(const QString& commandText, const QString& parameters)
{
    // Text after the first word is dropped: "help 0" with the parameters "20 " gives "help 20",
    // and empty parameters leave just "help".
    const QString word = commandText.trimmed().section(u' ', 0, 0, QString::SectionSkipEmpty);
    QString text = word + u' ' + parameters;
    while (text.endsWith(u' ')) text.chop(1);
    return text;
}

CCoreCommandDlg::CCoreCommandDlg(ConsoleSender send, QWidget* parent) : QDialog(parent), send_(std::move(send))
{
    setWindowTitle(QStringLiteral("Command Console"));
    SetControlId(this, kIdd);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    command_ = new QComboBox(this);
    command_->setEditable(true);
    SetControlId(command_, 1199);
    params_ = new QLineEdit(this);
    SetControlId(params_, 1200);
    form->addRow(QStringLiteral("Command:"), command_);
    form->addRow(QStringLiteral("Parameters:"), params_);
    layout->addLayout(form);
    result_ = new QPlainTextEdit(this);
    result_->setReadOnly(true);
    SetControlId(result_, 1201);
    layout->addWidget(result_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Close, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    SetControlId(ok, 1);
    // OK runs only a command that was chosen or typed.
    ok->setEnabled(false);
    connect(command_, &QComboBox::currentTextChanged, ok,
            [ok](const QString& text) { ok->setEnabled(!text.trimmed().isEmpty()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &CCoreCommandDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(520, 320);
}

QString CCoreCommandDlg::ResultText() const { return result_->toPlainText(); }

void CCoreCommandDlg::LoadCommands()
{
    const ConsoleCommandList list = FetchConsoleCommandList(send_);
    command_->clear();
    if (!list.error.isEmpty()) {
        result_->setPlainText(list.error);
        return;
    }
    command_->addItems(list.items);
    // Nothing is chosen: the list may begin with "exit", and one Enter must not stop the core.
    command_->setCurrentIndex(-1);
}

// Does not call QDialog::accept, which would close the dialog. A declined question or a text that
// CheckCoreCommandText rejects ends it before anything is sent.
void CCoreCommandDlg::accept()
{
    if (command_->currentText().trimmed().isEmpty()) return; // nothing chosen: nothing to run
    const QString text = ConsoleCommandText(command_->currentText(), params_->text());
    const std::u16string question = u"Confirm command execution with text: " + text.toStdU16String();
    if (GetNotifier().MessageBox(question, u"Confirmation", BoxButtons::OkCancel, BoxIcon::Question) != BoxAnswer::Ok)
        return;
    if (!CheckCoreCommandText(text)) return;
    QString result;
    // The return value is not needed: CoreCommandConsoleRun fills the result on success and on
    // failure alike.
    send_(text, result);
    result_->setPlainText(result);
}

void RunCoreCommandConsole(QWidget* parent, CommServSession& session)
{
    // The session is captured by reference, which holds because the dialog lives only within this
    // call.
    CCoreCommandDlg dialog([&session](const QString& text, QString& result) {
        return CoreCommandConsoleRun(text, result, session);
    }, parent);
    dialog.LoadCommands();
    dialog.exec();
}
