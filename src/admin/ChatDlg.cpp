/*
 * Draws the Communications page and passes input to the ChatConsole, which holds the state; the
 * widgets are a copy of its ChatScreen. User actions, timers and chat window messages call the
 * console first and Show() after it, and Show() brings the widgets into line with the screen. Firm
 * table changes arrive on the messaging thread as posted notices that set a flag, and the combo is
 * refilled later on the user-interface thread. CreatePage must run before the page is used, since
 * it builds the controls and joins the listeners that the destructor leaves again. Export and
 * print read the log widget, so they give what Show() last drew there.
 */
#include "ChatDlg.h"

#include "CFEDataObject.h"
#include "CallsCache.h"
#include "Controls.h"
#include "DSConnectionManager.h"
#include "DataPorts.h"
#include "EditorRequest.h"
#include "FirmCache.h"
#include "ListPrint.h"
#include "OptionPagesPrint.h"
#include "PackedTime.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "TabLoWnd.h"
#include "ResourceIds.h"
#include "TabPages.h"
#include "TableListener.h"
#include "TradeSupport.h"
#include "UiServices.h"
#include "ViewRate.h"
#include "VoiceNotices.h"
#include "WindowMessages.h"

#include "CommConnection.h"
#include "OnCommServMessage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QUrl>

namespace {

constexpr const char16_t* kChatSection = u"Chat";
constexpr const char16_t* kIntercomKey = u"InterCntType";
constexpr const char16_t* kAutoAnswerKey = u"AutoAnsw";
// Applied by LogLines() to its copies for export and print; the log on the page keeps its full
// lines.
constexpr int kLogLineLimit = 256;

// ConsumeData treats "Chart" as a call to take up and reads a firm name from the other tables. The
// null entry ends the table.
const DropAcceptEntry kChatAccept[] = {{1, "Chart", "class_CCallsItem"},
                                       {1, "Limits", ""},
                                       {1, "Firm", ""},
                                       {1, "Trade", "class_CReportItem"},
                                       {1, "Quote", "class_CQuoteItem"},
                                       {0, nullptr, nullptr}};

// Changes of the firm table only mark the combo for a refill (messaging thread).
void PostFirmsChanged(void* context) { PostRefillNotice(context); }
// These two drop the row arguments so that one notice fits the listener's different signatures:
// whatever changed, the whole combo is refilled.
void PostFirmsChanged2(void* context, std::int32_t) { PostRefillNotice(context); }
void PostFirmsChanged3(void* context, std::int32_t, std::int32_t) { PostRefillNotice(context); }
// Fills the listener's last slot, so an event reported there causes no refill.
void IgnoreUpdate(void*, std::int32_t) {}
const TableListener kFirmListener = {PostFirmsChanged, PostFirmsChanged3, PostFirmsChanged2, PostFirmsChanged2,
                                     IgnoreUpdate};

// One dialer for the whole program, built on first use and returned by reference so that SetDialer
// can replace it.
CChatDlg::Dialer& TheDialer()
{
    // Blanks are taken out of a copy of the number: "(12) 345 678" is opened as "tel:(12)345678".
    static CChatDlg::Dialer dialer = [](const QString& number) {
        // The desktop's telephony handler gets the number as a link; nothing runs a command line.
        QDesktopServices::openUrl(QUrl(QStringLiteral("tel:") + QString(number).remove(QLatin1Char(' '))));
    };
    return dialer;
}

// The row starts with just its key, and a successful FindByKey supplies the rest. No firm table,
// an empty name and an unknown firm all give nullopt, which the console must be ready for.
std::optional<ChatFirm> LookUpFirm(const QString& name)
{
    if (!theFirmCache || name.isEmpty()) return std::nullopt;
    FirmRow row(name);
    if (!theFirmCache->FindByKey(row)) return std::nullopt;
    return ChatFirm{row.full_name, row.phone};
}

// Both parts are padded to two digits, so five past nine gives "09:05".
QString HoursMinutes()
{
    const PackedTime now = vorna::detail::ServerTimeNow();
    return QStringLiteral("%1:%2").arg(now.hour, 2, 10, QLatin1Char('0')).arg(now.minute, 2, 10, QLatin1Char('0'));
}

} // namespace

// An empty function is accepted and turns the Phone button off, because OnPhone tests the dialer
// before it calls it.
void CChatDlg::SetDialer(Dialer dialer) { TheDialer() = std::move(dialer); }

// Sets up the logic, timers and message handlers but no widgets. Until CreatePage has built them
// the control pointers are null, which is why Show() and the change callback test them.
CChatDlg::CChatDlg(std::unique_ptr<ChatLink> link, QWidget* parent)
    : CFECurDlg(FEW_DROPTARGET, parent), link_(link ? std::move(link) : MakeCommServChatLink())
{
    helpId_ = 17;
    // The console keeps references to the calls list and the link. Both members are declared
    // before console_ in the class, so they are destroyed after it; keep that order.
    if (!theCallsCache) ownCalls_ = std::make_unique<CallsCache>();
    console_ = std::make_unique<ChatConsole>(theCallsCache ? *theCallsCache : *ownCalls_, *link_, &LookUpFirm);
    console_->SetClock(&HoursMinutes);
    console_->SetOnChange([this] {
        Show();
        // The answer came: the user goes on typing.
        if (input_ && isVisible()) {
            input_->setFocus();
            // Puts the cursor behind the text already typed and selects nothing, so the next key
            // does not overwrite the line.
            input_->end(false);
        }
    });
    console_->SetFocusInside([this] {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == this || isAncestorOf(focus));
    });
    presenceOnce_.setSingleShot(true);
    autoAnswer_.setSingleShot(true);
    connect(&presenceOnce_, &QTimer::timeout, this, [this] { AskPresence(); });
    // A query empties the user list, so the repeat is skipped while the focus is elsewhere, for
    // example on that list when the user is picking a name.
    connect(&presenceRepeat_, &QTimer::timeout, this, [this] {
        if (firms_ && firms_->hasFocus()) AskPresence();
    });
    connect(&autoAnswer_, &QTimer::timeout, this, [this] {
        console_->AutoAnswer();
        Show();
    });
    for (unsigned um : {UM_CHAT_USERS, UM_CHAT_CALL, UM_CHAT_TEXT, UM_CHAT_HOLD, UM_CHAT_HANGUP}) {
        // The handler owns the payload through copy, so message is valid just until the handler
        // returns. A hang-up is passed on even without a valid message; the other kinds are
        // dropped then.
        HandleMessage(um, [this, um](FeMessage& m) -> std::intptr_t {
            std::unique_ptr<CommServMsgPayload> copy = m.TakePayload<CommServMsgPayload>();
            CommServMsg* message = copy && copy->valid ? &copy->message : nullptr;
            if (um != UM_CHAT_HANGUP && !message) return 0;
            const bool autoAnswer =
                um == UM_CHAT_CALL && AppProfile().GetInt(kChatSection, kAutoAnswerKey, 0) != 0;
            // Starting a running timer restarts it. A second call arriving 2 seconds after the
            // first replaces it as the pending call and is taken up 3 seconds later, 5 seconds
            // after the first one came.
            if (console_->OnChatMessage(um, message, autoAnswer)) autoAnswer_.start(3000);
            Show();
            return 0;
        });
    }
    HandleMessage(UM_CHAT_REFRESH, [this](FeMessage&) -> std::intptr_t {
        VoiceSetIntercomType(intercomType_);
        return 0;
    });
    // A pending refill is done first, or a firm just added would not be found. Setting the index
    // from code does not emit activated, so OnFirmChosen is called by hand, and AskPresence then
    // asks at once instead of after a second. An unknown name gives index -1 and leaves the
    // console's firm unchanged.
    HandleMessage(UM_SELECTFIRM, [this](FeMessage& m) -> std::intptr_t {
        auto text = m.TakePayload<PayloadOf<QString>>();
        if (!text) return 0;
        if (firmsDirty_) RefillFirms();
        const int index = firms_->findText(text->value, Qt::MatchExactly | Qt::MatchCaseSensitive);
        firms_->setCurrentIndex(index);
        if (index >= 0) {
            OnFirmChosen();
            AskPresence();
        }
        return 0;
    });
    HandleMessage(UM_NOTIFY, [this](FeMessage& m) -> std::intptr_t {
        if (m.wparam == NOTIFY_REFILL) {
            // Marks the list and asks for a repaint; paintEvent does the refill. Several notices
            // before the next paint therefore cost one refill.
            firmsDirty_ = true;
            update();
        }
        return 0;
    });
    HandleUpdate(ID_FILE_PRINT, [this](CmdUI& ui) { ui.Enable(console_->CurrentCall() != 0); });
    HandleCommand(ID_FILE_PRINT, [this] { OnPrint(); });
}

CChatDlg::~CChatDlg()
{
    // joined_ is set by CreatePage, so a page that was constructed but not created removes nothing
    // and leaves the stored intercom type alone. The listener is removed with the same window
    // context it was added with.
    if (joined_) {
        CommConnection::RemoveChatWindow(Id());
        if (theFirmCache) theFirmCache->RemoveListener(ContextOfWindow(Id()));
        ProfileWriteGuard& guard = WindowProfileWriteGuard();
        if (!guard.IsFailed()) guard.WriteInt(kChatSection, kIntercomKey, intercomType_);
    }
}

const DropAcceptEntry* CChatDlg::GetAcceptTable() { return kChatAccept; }

// There is no layout before BuildControls, and the size is then 0 by 0.
QSize CChatDlg::GetPreferredSize() { return layout() ? layout()->minimumSize() : QSize(0, 0); }

// Call once, from CreatePage. The widgets belong to the page through their Qt parent, so the raw
// pointers are not deleted by hand.
void CChatDlg::BuildControls()
{
    firms_ = new QComboBox(this);
    firms_->setMinimumContentsLength(10);
    users_ = new QListWidget(this);
    dial_ = new QPushButton(QStringLiteral("Dial"), this);
    hangUp_ = new QPushButton(QStringLiteral("Hang up"), this);
    release_ = new QPushButton(QStringLiteral("Release"), this);
    send_ = new QPushButton(QStringLiteral("Send"), this);
    phoneButton_ = new QPushButton(QStringLiteral("Phone"), this);
    input_ = new QLineEdit(this);
    input_->setMaxLength(kInputLimit);
    log_ = new QPlainTextEdit(this);
    log_->setReadOnly(true);
    firmName_ = new QLabel(this);
    userName_ = new QLabel(this);
    state_ = new QLabel(this);
    phone_ = new QLabel(this);
    QPalette red = state_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    state_->setPalette(red);
    voice_ = new QCheckBox(QStringLiteral("Voice"), this);
    for (int i = 0; i < 3; ++i) radios_[i] = new QRadioButton(QString::number(i + 1), this);
    const std::pair<QWidget*, int> ids[] = {
        {firms_, FirmCombo},     {users_, UserList},         {dial_, DialButton},     {hangUp_, HangUpButton},
        {release_, ReleaseButton}, {send_, SendButton},      {input_, InputLine},     {log_, LogText},
        {firmName_, FirmName},   {userName_, UserName},      {state_, StateText},     {phone_, PhoneText},
        {phoneButton_, PhoneButton}, {voice_, VoiceBox},     {radios_[0], Intercom1}, {radios_[1], Intercom2},
        {radios_[2], Intercom3}};
    // Gives the widgets the numeric ids of the header's enum.
    for (const auto& [w, id] : ids) SetControlId(w, id);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->addWidget(new QLabel(QStringLiteral("Firm"), this), 0, 0);
    grid->addWidget(firms_, 0, 1);
    grid->addWidget(firmName_, 0, 2, 1, 2);
    grid->addWidget(users_, 1, 0, 4, 2);
    grid->addWidget(new QLabel(QStringLiteral("User"), this), 1, 2);
    auto* who = new QHBoxLayout;
    who->addWidget(userName_);
    who->addWidget(state_);
    who->addStretch(1);
    grid->addLayout(who, 1, 3);
    grid->addWidget(log_, 2, 2, 2, 2);
    auto* line = new QHBoxLayout;
    line->addWidget(input_, 1);
    line->addWidget(send_);
    grid->addLayout(line, 4, 2, 1, 2);
    auto* buttons = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{dial_, release_, hangUp_}) buttons->addWidget(w);
    buttons->addStretch(1);
    grid->addLayout(buttons, 5, 0, 1, 4);
    auto* telephone = new QHBoxLayout;
    telephone->addWidget(new QLabel(QStringLiteral("Phone"), this));
    telephone->addWidget(phone_);
    telephone->addWidget(phoneButton_);
    telephone->addSpacing(12);
    telephone->addWidget(voice_);
    telephone->addWidget(new QLabel(QStringLiteral("Intercom"), this));
    for (QRadioButton* r : radios_) telephone->addWidget(r);
    telephone->addStretch(1);
    grid->addLayout(telephone, 6, 0, 1, 4);
    // A compact console at the top of the strip, whatever height the strip's tallest page gives it.
    for (QWidget* w : std::initializer_list<QWidget*>{users_, log_}) {
        w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Twelve text lines high, so extra height in the strip does not stretch the list and the
        // log; the empty row 7 below takes it.
        w->setFixedHeight(12 * fontMetrics().height());
    }
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 7, 0);
    grid->setRowStretch(7, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 3);

    // activated is emitted for a choice by the user and not for setCurrentIndex, so Show() and
    // RefillFirms can move the selection without starting a new presence query.
    connect(firms_, &QComboBox::activated, this, [this] { OnFirmChosen(); });
    connect(users_, &QListWidget::currentTextChanged, this, [this](const QString& text) {
        // This signal also comes when the list is changed from code. Without the test, the clear()
        // in Show() would pass an empty name to SelectUser, lose the console's selection and enter
        // Show() again.
        if (filling_) return;
        console_->SelectUser(text);
        Show();
    });
    connect(users_, &QListWidget::itemDoubleClicked, this, [this] { OnDial(); });
    connect(dial_, &QPushButton::clicked, this, [this] { OnDial(); });
    connect(send_, &QPushButton::clicked, this, [this] { OnSend(); });
    // Enter reaches OnSend even while the Send button is disabled, so OnSend has to test for a
    // shown call itself.
    connect(input_, &QLineEdit::returnPressed, this, [this] { OnSend(); });
    connect(hangUp_, &QPushButton::clicked, this, [this] {
        console_->HangUp();
        Show();
    });
    connect(release_, &QPushButton::clicked, this, [this] {
        console_->Release();
        Show();
    });
    connect(phoneButton_, &QPushButton::clicked, this, [this] { OnPhone(); });
    // clicked reports the user's clicks only; the starting mode is sent by CreatePage.
    connect(voice_, &QCheckBox::clicked, this, [](bool on) { VoiceSetMode(on ? 1 : 0); });
    // Buttons 0 to 2 stand for intercom types 1 to 3.
    for (int i = 0; i < 3; ++i)
        connect(radios_[i], &QRadioButton::clicked, this, [this, i] { OnIntercom(i + 1); });
}

// The order matters: the controls must exist before the intercom button is set and before
// RefillFirms and Show() fill them, and joined_ is set after both registrations so that the
// destructor undoes them.
bool CChatDlg::CreatePage(QWidget* strip)
{
    if (strip) setParent(strip, Qt::Widget);
    SetControlId(this, static_cast<int>(Template));
    BuildControls();
    // Opening: the firm table's changes, the chat window list, the voice mode and intercom notices.
    if (theFirmCache) theFirmCache->AddListener(&kFirmListener, ContextOfWindow(Id()));
    CommConnection::AddChatWindow(Id());
    joined_ = true;
    VoiceSetMode(voice_->isChecked() ? 1 : 0);
    intercomType_ = AppProfile().GetInt(kChatSection, kIntercomKey, 2);
    // A stored value outside 1 to 3 becomes 2. The next line relies on this: a stored 0 would
    // index radios_ at -1.
    if (intercomType_ < 1 || intercomType_ > 3) intercomType_ = 2;
    radios_[intercomType_ - 1]->setChecked(true);
    VoiceSetIntercomType(intercomType_);
    Create();
    RefillFirms();
    Show();
    return true;
}

// Takes effect at once but is kept in memory; the destructor writes it to the profile.
void CChatDlg::OnIntercom(int type)
{
    intercomType_ = type;
    VoiceSetIntercomType(type);
}

void CChatDlg::paintEvent(QPaintEvent* e)
{
    // The refill runs before the base class paints.
    if (firmsDirty_) RefillFirms();
    CFECurDlg::paintEvent(e);
}

void CChatDlg::focusInEvent(QFocusEvent* e)
{
    CFECurDlg::focusInEvent(e);
    // The combo is disabled while the call controls are on, and the focus then stays on the page
    // itself.
    if (firms_ && firms_->isEnabled()) firms_->setFocus();
}

void CChatDlg::RefillFirms()
{
    firmsDirty_ = false;
    if (!firms_) return;
    QStringList names;
    if (theFirmCache) {
        // The lock keeps the row count and the rows consistent while the messaging thread may
        // change the table. The names are copied, and the lock is released before the combo is
        // touched.
        DSLockGuard lock(theFirmCache->GetManager(), "CChatDlg::RefillFirms");
        for (std::int32_t i = 0; i < theFirmCache->GetRowCount(); ++i) names.append(theFirmCache->RowAt(i).name);
    }
    filling_ = true;
    firms_->clear();
    firms_->addItems(names);
    // Clearing the combo lost its selection, so the console's firm is looked up again by name. If
    // it has left the table, findText gives -1 and nothing is selected.
    firms_->setCurrentIndex(firms_->findText(console_->Screen().firm, Qt::MatchExactly | Qt::MatchCaseSensitive));
    filling_ = false;
}

// Stopping both timers first means that stepping through three firms within a second asks once,
// for the last of them. After that the query repeats every 60 seconds, subject to the focus test
// in the constructor.
void CChatDlg::OnFirmChosen()
{
    presenceOnce_.stop();
    presenceRepeat_.stop();
    // With nothing selected the console gets an empty firm, for which AskPresence sends no query.
    console_->SelectFirm(firms_->currentIndex() >= 0 ? firms_->currentText() : QString());
    presenceOnce_.start(1000);
    presenceRepeat_.start(60000);
    Show();
}

void CChatDlg::AskPresence()
{
    // A direct call makes the waiting one-second query needless; left running, it would empty the
    // list again just after the first answers.
    presenceOnce_.stop();
    console_->ClearUsers(); // the list starts empty; the answers fill it
    const QString firm = console_->Screen().firm;
    if (!firm.isEmpty()) link_->AskPresence(firm);
    Show();
}

void CChatDlg::OnDial()
{
    // Leaves before the input line is cleared, so text typed before a user is chosen is kept.
    if (console_->Screen().user.isEmpty()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString text = input_->text();
    // The console sends this text as the call's first line, so it must not stay behind to be sent
    // again. Opening a call waits for the service, hence the wait cursor around Dial.
    input_->clear();
    console_->Dial(text);
    QApplication::restoreOverrideCursor();
    Show();
}

void CChatDlg::OnSend()
{
    const QString text = input_->text();
    if (text.isEmpty()) return;
    // No call to send on: the line stays for Dial, and the state text says what to do.
    if (console_->CurrentCall() == 0) return;
    input_->clear();
    // Draws the emptied line now instead of when control gets back to the event loop.
    input_->repaint();
    console_->SendText(text);
    Show();
}

void CChatDlg::OnPhone()
{
    const QString number = console_->PhoneNumber();
    if (!number.isEmpty() && TheDialer()) TheDialer()(number);
}

// Takes a dropped or activated row: a call to show, or just a firm to select. Both ways end like a
// choice in the combo, except that presence is asked at once. It returns 1 even when the firm or
// the call id was not found.
int CChatDlg::ConsumeData(CFEDataObject& data, int, int)
{
    if (data.tableName == QLatin1String("Chart")) {
        const int column = data.FindColumn(QStringLiteral("callid"));
        std::uint8_t raw[8] = {};
        if (column >= 0 && data.GetRaw(column, 0, raw, CFEDataObject::TypeCallId)) {
            std::uint64_t key = 0;
            // The lowest byte comes first, so the loop runs down from byte 7. Bytes 05 00 00 00 01
            // 00 00 00 give 0x0000000100000005, which by ChatKey is call id 5 with stamp 1.
            for (int i = 7; i >= 0; --i) key = key << 8 | raw[i];
            console_->TakeCall(DroppedColumnText(data, "addr"), key);
        }
        // The call's firm (or the one chosen before, when the call was already shown).
        if (firmsDirty_) RefillFirms();
        firms_->setCurrentIndex(firms_->findText(console_->Screen().firm, Qt::MatchExactly | Qt::MatchCaseSensitive));
    } else {
        if (firmsDirty_) RefillFirms();
        firms_->setCurrentIndex(
            firms_->findText(DroppedColumnText(data, "firm_name"), Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
    OnFirmChosen();
    AskPresence();
    setFocus();
    return 1;
}

// Copies the console's screen into the widgets. The combo, user list and log are compared first
// and left alone when equal, which keeps selection and scroll position through the frequent calls.
void CChatDlg::Show()
{
    if (!firms_) return;
    const ChatScreen& s = console_->Screen();
    if (firms_->currentText() != s.firm || firms_->currentIndex() < 0) {
        filling_ = true;
        firms_->setCurrentIndex(firms_->findText(s.firm, Qt::MatchExactly | Qt::MatchCaseSensitive));
        filling_ = false;
    }
    QStringList shown;
    for (int i = 0; i < users_->count(); ++i) shown.append(users_->item(i)->text());
    if (shown != s.users) {
        filling_ = true;
        // filling_ is set around the rebuild so that the list's signals do not reach SelectUser;
        // the console's user is then selected again if still listed.
        users_->clear();
        users_->addItems(s.users);
        const auto found = users_->findItems(s.user, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (!found.isEmpty()) users_->setCurrentItem(found.front());
        filling_ = false;
    }
    QString log = s.log;
    // The widget returns its text with "\n" between lines. Without the conversion a log of two or
    // more lines would differ each time, be set again and jump to its end.
    log.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (log_->toPlainText() != log) {
        log_->setPlainText(log);
        // Scrolls to the newest line after a change.
        log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
    }
    firmName_->setText(s.firmName);
    userName_->setText(s.userName);
    // The state of the shown call in red; with no call shown, what to do next in the plain colour.
    const QString advice = console_->Advice();
    QPalette palette = state_->palette();
    // this-> is needed because the local variable palette hides the method of that name.
    palette.setColor(QPalette::WindowText, s.state.isEmpty() ? this->palette().color(QPalette::WindowText) : QColor(Qt::red));
    state_->setPalette(palette);
    state_->setText(s.state.isEmpty() ? advice : s.state);
    send_->setToolTip(console_->SendAdvice());
    phone_->setText(s.phone);
    release_->setEnabled(s.callControls);
    hangUp_->setEnabled(s.callControls);
    send_->setEnabled(s.sendEnabled);
    // The firm and user stay fixed while the call controls are on, opposite to Release and Hang
    // up. Dial also needs the console's own flag.
    firms_->setEnabled(!s.callControls);
    users_->setEnabled(!s.callControls);
    dial_->setEnabled(!s.callControls && s.dialEnabled);
}

// An empty log gives one empty line, not an empty list.
QStringList CChatDlg::LogLines() const
{
    QStringList lines = log_->toPlainText().split(QLatin1Char('\n'));
    for (QString& line : lines) line.truncate(kLogLineLimit);
    return lines;
}

// Errors are thrown, not returned, and lines written before a failed write are not taken back.
void CChatDlg::ExportConversation()
{
    const PrintOptions options = PrintOptions::Read();
    QString why;
    std::unique_ptr<QFile> file = OpenListExportFile(options.filename, &why);
    // Told as the list windows tell it: the command's guard shows the text and nothing is printed.
    if (!file)
        throw ListExportError("The list export file " + options.filename.toStdString() + " cannot be opened: " +
                              why.toStdString());
    for (const QString& line : LogLines()) {
        const QString text = line + QStringLiteral("\r\n");
        // Writes the UTF-16 units as they lie in memory, two bytes each: "ab" with its line end is
        // 4 units and 8 bytes.
        const QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        if (file->write(bytes) != bytes.size())
            throw ListExportError("The list export could not be written: " + file->errorString().toStdString());
    }
}

bool PaintChatConversation(QPainter& painter, int pageHeight, const std::function<bool()>& newPage,
                           const QString& stamp, const QString& heading, const QStringList& lines)
{
    const QFontMetrics metrics = painter.fontMetrics();
    const int cx = metrics.horizontalAdvance(QLatin1Char('X'));
    const int lh = metrics.height() + metrics.leading();
    // drawText takes the baseline, so the ascent is added to the top of the line.
    painter.drawText(0, metrics.ascent(), stamp);
    painter.drawText(24 * cx, metrics.ascent(), heading);
    painter.drawLine(0, lh + 1, (24 + static_cast<int>(heading.size())) * cx, lh + 1);
    int n = 2;
    for (const QString& line : lines) {
        if (n * lh > pageHeight - lh) {
            if (!newPage()) return false;
            n = 0;
        }
        painter.drawText(0, n * lh + metrics.ascent(), line);
        ++n;
    }
    return true;
}

// Day first, with a two-digit year: 5 March 2024 at 9:07 gives "05/03/24 09:07". The casts match
// the unsigned formats.
QString CChatDlg::PrintStamp() const
{
    const PackedTime now = vorna::detail::ServerTimeNow();
    return QString::asprintf("%02u/%02u/%02u %02u:%02u", unsigned(now.day), unsigned(now.month),
                             unsigned(now.year % 100), unsigned(now.hour), unsigned(now.minute));
}

QString CChatDlg::PrintHeading() const
{
    // Both names go into one arg call, so a "%2" inside the first name is not replaced by the
    // second.
    return QStringLiteral("@%1 to %2").arg(CommConnection::GetName3(), ChatShortAddress(console_->CurrentPeer()));
}

bool CChatDlg::PrintConversation(QPrinter& printer)
{
    printer.setDocName(QStringLiteral("QEL Communication"));
    QPainter painter;
    if (!painter.begin(&printer)) {
        CommServPrint("Chat printing error\n");
        return false;
    }
    // Must follow begin(), which resets the painter's state, and come before the painting, which
    // measures its lines with this font.
    painter.setFont(CreatePrintFont(&printer));
    if (!PaintChatConversation(painter, printer.height(), [&printer] { return printer.newPage(); }, PrintStamp(),
                               PrintHeading(), LogLines())) {
        CommServPrint("Chat printing error\n");
        // A page that could not be started drops the whole job; no partial conversation is
        // reported as printed.
        printer.abort();
        painter.end();
        return false;
    }
    return painter.end();
}

void CChatDlg::OnPrint()
{
    // Repeats the menu item's condition, for a command that arrives while no call is shown.
    if (console_->CurrentCall() == 0) return;
    const PrintOptions options = PrintOptions::Read();
    // File and paper are separate options and both may be on. The export comes first, so when it
    // throws, the print dialog does not open.
    if (options.file) ExportConversation();
    if (options.hardcopy) {
        QPrinter& printer = ApplicationPrinter();
        ProposePrintFileName(printer, QStringLiteral("Communications"));
        if (GetDialogService().RunPrintDialog(this, printer)) PrintConversation(printer);
    }
}

void RegisterChatPage()
{
    // Takes the title from the tab table, and registers the page for each row that names this
    // class; rows without a class are skipped.
    for (const LowerTabInfo& info : LowerTabTable()) {
        if (!info.dialogClass || QString::fromLatin1(info.dialogClass) != QLatin1String("CChatDlg")) continue;
        RegisterLowerTabPage(info.title, [](const LowerTabContext& context) -> CFECurDlg* {
            auto page = std::make_unique<CChatDlg>();
            if (!page->CreatePage(context.strip)) return nullptr;
            // The page is freed if CreatePage fails; on success ownership passes to the caller.
            return page.release();
        });
    }
}
