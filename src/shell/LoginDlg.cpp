#include "LoginDlg.h"

#include "CapsLock.h"

#include "CodePage.h"
#include "CommConnection.h"
#include "CommServ.h"
#include "Controls.h"
#include "LoginState.h"
#include "ProfileWriteGuard.h"
#include "ResourceLibrary.h"
#include "UiGuard.h"
#include "WindowMessages.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>

namespace {

CLoginDlg::LoginFn& LoginOverride()
{
    static CLoginDlg::LoginFn fn;
    return fn;
}

std::function<void()>& BeepOverride()
{
    static std::function<void()> fn;
    return fn;
}

int DoLogin(const std::string& name, const std::string& password)
{
    if (LoginOverride())
        return LoginOverride()(name, password);
    return CommConnection::Login(name, password);
}

void Beep()
{
    if (BeepOverride())
        BeepOverride()();
    else
        PostVoiceBeep(16);
}

std::string Narrow(const QString& s) { return WideToNarrow(s.toStdU16String()); }

// Overwrites a text that held a password before it is dropped.
void Wipe(std::string& s)
{
    volatile char* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}

void Wipe(QString& s)
{
    s.fill(QChar(u' '));
    s.clear();
}

QString Text(const char16_t* s) { return QString::fromUtf16(s); }

// Takes the text payload of a posted message; empty when there is none.
QString TakeText(FeMessage& m)
{
    if (auto text = m.TakePayload<PayloadOf<QString>>())
        return text->value;
    return QString();
}

QPointer<CVersionWarningDlg>& VersionWarning()
{
    static QPointer<CVersionWarningDlg> dlg;
    return dlg;
}

} // namespace

PasswordCheck CheckPassword(const QString& password)
{
    if (password.isEmpty())
        return PasswordCheck::Empty;
    for (QChar c : password) {
        if (c.unicode() < 32 || c.unicode() > 127)
            return PasswordCheck::NonAscii;
    }
    return PasswordCheck::Ok;
}

void PostVoiceBeep(int kind)
{
    CommServMsg msg{};
    bool sent = false;
    if (CommServConstructMsg(&msg)) {
        msg.type = 1292;
        const std::uint32_t value = static_cast<std::uint32_t>(kind);
        sent = CommServSetMsgToAddress(&msg, ".Voice") && CommServMsgCompose(&msg, "4", value) &&
               CommServPostMsg(&msg);
        CommServDestructMsg(&msg);
    }
    if (!sent)
        QApplication::beep();
}

// ---------------------------------------------------------------- the login dialog

CLoginDlg::CLoginDlg(QWidget* parent) : FeWindowOf<QDialog>(parent)
{
    setWindowTitle(QStringLiteral("Login"));
    setModal(true);

    name1_ = new QLineEdit(this);
    name3_ = new QLineEdit(this);
    password_ = new QLineEdit(this);
    password_->setEchoMode(QLineEdit::Password);
    line1_ = new QLabel(this);
    line2_ = new QLabel(this);
    line2_->setWordWrap(true);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    ok_->setDefault(true);
    SetControlId(name1_, LOGIN_CTRL_NAME1);
    SetControlId(name3_, LOGIN_CTRL_NAME3);
    SetControlId(password_, LOGIN_CTRL_PASSWORD);
    SetControlId(line1_, LOGIN_CTRL_STATUS);
    SetControlId(line2_, LOGIN_CTRL_MESSAGE);
    SetControlId(ok_, LOGIN_CTRL_OK);
    SetControlId(cancel_, 2);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Firm:"), name1_);
    form->addRow(QStringLiteral("User:"), name3_);
    capsLock_ = new QLabel(Text(kLoginTextCapsLock), this);
    capsLock_->setObjectName(QStringLiteral("CapsLockWarning"));
    capsLock_->setVisible(false);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(password_, 1);
    passwordRow->addWidget(capsLock_);
    form->addRow(QStringLiteral("Password:"), passwordRow);
    password_->installEventFilter(this);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(ok_, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel_, QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(line1_);
    layout->addWidget(line2_);
    layout->addWidget(buttons);
    line1_->setMinimumWidth(280);

    connect(ok_, &QPushButton::clicked, this, [this] { GuardUi([this] { OnOK(); }); });
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });

    HandleMessage(UM_LOGINOK, [this](FeMessage&) -> std::intptr_t {
        accept();
        return 0;
    });
    HandleMessage(UM_LOGINFAILED, [this](FeMessage& m) -> std::intptr_t {
        const QString text = TakeText(m);
        Beep();
        // After a failure the user may type again, also in the reconnecting form.
        EnableInputs(true);
        SetLines(Text(kLoginTextFailed), text);
        return 0;
    });
    HandleMessage(UM_LOGINWAIT, [this](FeMessage& m) -> std::intptr_t {
        const QString text = TakeText(m);
        Beep();
        SetLines(Text(kLoginTextWait), text);
        return 0;
    });
    HandleMessage(UM_NOTIFY, [this](FeMessage& m) -> std::intptr_t {
        if (m.wparam != NOTIFY_LOGIN_NAME_RECEIVED)
            return 0;
        // Local-login mode: the server told us who is logged in.
        EnableInputs(true);
        line2_->clear();
        name1_->setText(CommConnection::GetName1());
        name3_->setText(CommConnection::GetName3());
        return 0;
    });
}

CLoginDlg::~CLoginDlg()
{
    LoginDialogState& state = LoginDialogState::Instance();
    WindowId mine = Id();
    state.window.compare_exchange_strong(mine, 0);
}

int CLoginDlg::DoModal()
{
    LoginDialogState& state = LoginDialogState::Instance();
    if (CommConnection::IsLocalLogin())
        state.SetMessageText(QString());
    initialised_ = false;
    state.window = Id();
    const int r = exec();
    state.window = 0;
    return r;
}

void CLoginDlg::setVisible(bool visible)
{
    // Filled before it is shown, so its size holds the texts it opens with.
    if (visible && !initialised_) {
        initialised_ = true;
        OnInitDialog();
    }
    FeWindowOf<QDialog>::setVisible(visible);
}

void CLoginDlg::OnInitDialog()
{
    LoginDialogState& state = LoginDialogState::Instance();
    name1_->setText(CommConnection::GetName1());
    name3_->setText(CommConnection::GetName3());
    password_->clear();
    line1_->clear();
    // The failure that opened the dialog, once: a later opening shows the state as it is then.
    line2_->setText(state.TakeMessageText());
    EnableInputs(true);
    setWindowTitle(QStringLiteral("Login"));
    if (state.reconnectMode.exchange(false)) {
        EnableInputs(false);
        setWindowTitle(Text(kLoginTitleReconnecting));
        line1_->setText(Text(kLoginTextWait));
        // The link may have come back between the request and this opening, before the dialog was
        // there to hear it: it closes as if told.
        if (CommConnection::IsConnected())
            PostFeMessage(Id(), UM_LOGINOK, 0);
    }
    // Caps Lock goes off so the password is typed as meant; where the platform cannot switch it,
    // the dialog says while it is on.
    CapsLockControl& caps = GetCapsLockControl();
    if (caps.IsOn().value_or(false)) caps.TurnOff();
    ShowCapsLock(caps.IsOn().value_or(false));
    const QIcon icon = LoadResIcon(IDI_LOGIN);
    if (!icon.isNull())
        setWindowIcon(icon);
    password_->setFocus();
}

void CLoginDlg::ShowCapsLock(bool on)
{
    capsOn_ = on;
    capsLock_->setVisible(on);
}

bool CLoginDlg::CapsLockWarningShown() const { return capsLock_->isVisibleTo(const_cast<CLoginDlg*>(this)); }

bool CLoginDlg::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == password_ && e->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(e);
        if (const std::optional<bool> platform = GetCapsLockControl().IsOn()) {
            // The platform tells the state after the key is handled; a Caps Lock press toggles it.
            ShowCapsLock(key->key() == Qt::Key_CapsLock ? !*platform : *platform);
        } else if (key->key() == Qt::Key_CapsLock) {
            ShowCapsLock(!capsOn_);
        } else if (const std::optional<bool> seen =
                       CapsLockFromLetter(key->text(), (key->modifiers() & Qt::ShiftModifier) != 0)) {
            ShowCapsLock(*seen);
        }
    }
    return FeWindowOf<QDialog>::eventFilter(watched, e);
}

void CLoginDlg::EnableInputs(bool on)
{
    ok_->setEnabled(on);
    name1_->setEnabled(on);
    name3_->setEnabled(on);
    password_->setEnabled(on);
}

void CLoginDlg::SetLines(const QString& first, const QString& second)
{
    line1_->setText(first);
    line2_->setText(second);
}

void CLoginDlg::Refuse(const QString& first, const QString& second)
{
    SetLines(first, second);
    password_->clear();
    Beep();
}

QString CLoginDlg::LoginName() const
{
    const QString n1 = name1_->text();
    const QString n3 = name3_->text();
    if (n1.isEmpty() && n3.isEmpty())
        return QString();
    return n1 + QLatin1Char('@') + n3;
}

void CLoginDlg::OnOK()
{
    LoginDialogState& state = LoginDialogState::Instance();
    CommConnection::SetNames(name1_->text(), name3_->text());
    QString password = password_->text();
    password_->clear();

    switch (CheckPassword(password)) {
    case PasswordCheck::Empty:
        Refuse(Text(kLoginTextEmpty), Text(kLoginTextCheckKeyboard));
        return;
    case PasswordCheck::NonAscii:
        Wipe(password);
        Refuse(Text(kLoginTextNonAscii), Text(kLoginTextCheckKeyboard));
        return;
    case PasswordCheck::Ok:
        break;
    }
    if (state.performLogin == 0) {
        Wipe(password);
        accept();
        return;
    }

    SetLines(Text(kLoginTextWait), QString());
    std::string name = Narrow(LoginName());
    std::string narrowPassword = Narrow(password);
    Wipe(password);
    const int r = DoLogin(name, narrowPassword);
    Wipe(narrowPassword);
    if (r) {
        if (!CommConnection::IsLocalLogin()) {
            ProfileWriteGuard& guard = ProfileWriteGuard::Instance();
            guard.Write(u"Login", u"Name1", name1_->text().toStdU16String());
            guard.Write(u"Login", u"Name3", name3_->text().toStdU16String());
        }
        ok_->setEnabled(false);
        if (WindowId main = GetMainWindow())
            SendFeMessage(main, UM_NOTIFY, NOTIFY_SET_TITLE, 0);
        return; // the server's answer closes the dialog
    }
    // The override of the tests never reaches the library, so only a real login can find no server.
    const bool noServer = !LoginOverride() && CommConnection::LoginFoundNoServer();
    Refuse(Text(noServer ? kLoginTextNoServer : kLoginTextWrong),
           QStringView(NarrowToWide(CommConnection::GetLastError())).toString());
}

void CLoginDlg::OnCancel()
{
    CommConnection::SetNames(name1_->text(), name3_->text());
    // An empty password keeps the identity with the library without logging in.
    DoLogin(Narrow(LoginName()), std::string());
    password_->clear();
    LoginDialogState::Instance().loginRequested = false;
}

void CLoginDlg::reject()
{
    GuardUi([this] { OnCancel(); });
    QDialog::reject();
}

void CLoginDlg::SetLoginFunction(LoginFn login) { LoginOverride() = std::move(login); }
void CLoginDlg::SetBeepFunction(std::function<void()> beep) { BeepOverride() = std::move(beep); }

// ---------------------------------------------------------------- version warning

CVersionWarningDlg::CVersionWarningDlg(QWidget* parent) : FeWindowOf<QDialog>(parent)
{
    setWindowTitle(QStringLiteral("Version warning"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* text = new QLabel(QStringLiteral("The trading system uses another message version than this "
                                           "workstation.\nSome functions may not work. Please install the "
                                           "workstation's current version."),
                            this);
    text->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SetControlId(buttons->button(QDialogButtonBox::Ok), 1);
    SetControlId(buttons->button(QDialogButtonBox::Cancel), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(buttons);
}

void CVersionWarningDlg::done(int r)
{
    QDialog::done(r);
    CommConnection::OnVersionWarningClosed();
}

// ---------------------------------------------------------------- the shell's connection UI

bool ShellConnectionUi::RunLoginDialog()
{
    CLoginDlg dlg(GetMainWidget());
    return dlg.DoModal() == QDialog::Accepted;
}

void ShellConnectionUi::OpenReconnectDialog()
{
    // Run modally from inside the status-line update, the dialog would hold that update (and the
    // frame's pane timer with it) until it closed: the connection pane would keep its old text and
    // the clock would stop. It runs from the event loop instead, right after the update.
    if (reconnectQueued_ || !QCoreApplication::instance())
        return;
    reconnectQueued_ = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [this] {
        reconnectQueued_ = false;
        LoginDialogState& state = LoginDialogState::Instance();
        if (state.IsOpen() || QCoreApplication::closingDown()) {
            // The open dialog hears of the connection itself; a later login must not open waiting.
            state.reconnectMode = false;
            return;
        }
        GuardUi([this] { RunLoginDialog(); });
    });
}

bool ShellConnectionUi::VersionWarningExists() { return !VersionWarning().isNull(); }

void ShellConnectionUi::ShowVersionWarning()
{
    auto* dlg = new CVersionWarningDlg(nullptr);
    VersionWarning() = dlg;
    dlg->setEnabled(true);
    dlg->show();
}

void ShellConnectionUi::EnableMainWindow(bool enable)
{
    if (QWidget* w = GetMainWidget())
        w->setEnabled(enable);
}
