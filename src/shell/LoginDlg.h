#pragma once
// The login dialog: asks for the password, logs in through the connection module and waits for the
// server's answer; in its reconnecting form it waits while the connection is being restored. Also
// the shell's side of the connection layer (running this dialog and the version warning).
#include "ConnectionUi.h"
#include "FeWindow.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

inline constexpr int IDD_LOGIN = 1049;
inline constexpr unsigned IDI_LOGIN = 1250;

// What the password check finds before anything is sent.
enum class PasswordCheck { Ok, Empty, NonAscii };
// Empty, or a character outside 32 to 127 (a non-ASCII or control character).
PasswordCheck CheckPassword(const QString& password);

// The texts of the dialog's two message lines.
inline constexpr const char16_t* kLoginTextEmpty = u"Error: password is empty";
inline constexpr const char16_t* kLoginTextNonAscii = u"Non ASCII symbol in password";
inline constexpr const char16_t* kLoginTextCheckKeyboard = u"Please, Check keyboard state";
inline constexpr const char16_t* kLoginTextWait = u"Please Wait...";
inline constexpr const char16_t* kLoginTextWrong = u"Wrong login";
inline constexpr const char16_t* kLoginTextNoServer = u"The trading system cannot be reached";
inline constexpr const char16_t* kLoginTextFailed = u"Login Failed.  Try Again";
inline constexpr const char16_t* kLoginTitleReconnecting = u"Reconnecting...";
inline constexpr const char16_t* kLoginTextCapsLock = u"Caps Lock is on";

class CLoginDlg : public FeWindowOf<QDialog> {
public:
    // Logs in with narrow texts (CommConnection::Login unless replaced).
    using LoginFn = std::function<int(const std::string& name, const std::string& password)>;

    explicit CLoginDlg(QWidget* parent = nullptr);
    ~CLoginDlg() override;

    // Runs the dialog modally; QDialog::Accepted when it ended with OK. While it runs, the
    // connection layer's callback reaches it through LoginDialogState.
    int DoModal();

    // The buttons.
    void OnOK();
    void OnCancel();

    // Replaces the login call and the beep (tests); null restores the program's own.
    static void SetLoginFunction(LoginFn login);
    static void SetBeepFunction(std::function<void()> beep);

    void reject() override; // Escape and the close box act as Cancel
    // The first showing fills the controls before the dialog takes its size.
    void setVisible(bool visible) override;

    // "Caps Lock is on" beside the password while it is (where it could not be switched off).
    bool CapsLockWarningShown() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void OnInitDialog();
    void SetLines(const QString& first, const QString& second);
    void Refuse(const QString& first, const QString& second);
    void EnableInputs(bool on);
    QString LoginName() const;

    QLineEdit* name1_;
    QLineEdit* name3_;
    QLineEdit* password_;
    QLabel* line1_;
    QLabel* line2_;
    QLabel* capsLock_;
    QPushButton* ok_;
    QPushButton* cancel_;
    bool initialised_ = false;
    bool capsOn_ = false; // as last seen: from the platform, else from the keys typed
    void ShowCapsLock(bool on);
};

// Posts the beep notice to the voice program (".Voice", type 1292, one 32-bit value: the kind);
// a system beep when it cannot be sent.
void PostVoiceBeep(int kind = 16);

// The version warning: the server speaks another message version. Modeless; OK and Cancel close it
// and give the main window back.
class CVersionWarningDlg : public FeWindowOf<QDialog> {
public:
    static constexpr int IDD = 1046;
    explicit CVersionWarningDlg(QWidget* parent = nullptr);

protected:
    void done(int r) override;
};

// The shell's implementation of what the connection layer asks of the user interface.
class ShellConnectionUi final : public ConnectionUi {
public:
    bool RunLoginDialog() override;
    // Queued behind the status-line update; one at a time, and not over a login dialog already open.
    void OpenReconnectDialog() override;
    bool VersionWarningExists() override;
    void ShowVersionWarning() override;
    void EnableMainWindow(bool enable) override;

private:
    bool reconnectQueued_ = false;
};
