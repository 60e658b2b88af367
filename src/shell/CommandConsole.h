#pragma once
// The command console: the list of core commands fetched page by page with "help <pos>", and
// typed commands run after a confirmation, each answer shown as text.
#include "CommServ.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

// Sends "core " + text and waits. On success the result is the reply text; a refusal gives
// "<date time> (severity: n): <text>" and a transport error "CommServ Error: ...\n", both false.
bool CoreCommandConsoleRun(const QString& text, QString& result, CommServSession& session = CommServDefaultSession());

using ConsoleSender = std::function<bool(const QString& text, QString& result)>;

struct ConsoleCommandList {
    QStringList items;  // the list cut at commas, when no error
    QString error;      // an error, a "Bad pos" text or a short answer; empty when none
    QStringList sent;   // the texts sent, in order
};

// Fetches the list: "help 0", then the next position until the total is reached. Each answer
// holds the total length (5 characters), its own position (5 characters) and its text. Stops on a
// failure, an answer of 9 characters or fewer, a position other than asked ("Bad pos %d (%d) "),
// and a page that adds nothing (so a header-only answer cannot repeat the request for ever).
ConsoleCommandList FetchConsoleCommandList(const ConsoleSender& send);

// The text of a console run: the first blank-separated word of the command box, a blank and the
// parameters, with trailing blanks removed.
QString ConsoleCommandText(const QString& commandText, const QString& parameters);

class CCoreCommandDlg : public QDialog {
public:
    static constexpr int kIdd = 1198;
    CCoreCommandDlg(ConsoleSender send, QWidget* parent = nullptr);

    // Fetches the command list (the dialog does it when it opens).
    void LoadCommands();
    // OK: confirm and run; the dialog stays open.
    void accept() override;

    QComboBox* CommandBox() const { return command_; }
    QLineEdit* ParametersEdit() const { return params_; }
    QString ResultText() const;

private:
    ConsoleSender send_;
    QComboBox* command_ = nullptr;
    QLineEdit* params_ = nullptr;
    QPlainTextEdit* result_ = nullptr;
};

// Runs the console modally over the session.
void RunCoreCommandConsole(QWidget* parent, CommServSession& session = CommServDefaultSession());
