/*
 * Runs the chat calls of one page: the user's actions and the chat service's messages change call
 * rows in the calls cache and the screen fields together. One call at a time is current, held in
 * current_ with its address in peer_, and Activate moves the screen on to it or off it. A row's
 * state is 0 when open, 1 when connecting or held and 2 when ended. Service messages enter through
 * OnChatMessage, which parses them and passes them to the On... methods. Replacing a call means
 * NoticeRelease first, then new peer_ and current_, then Activate.
 */
#include "ChatConsole.h"

#include "CallsCache.h"
#include "CodePage.h"
#include "VoiceNotices.h"
#include "WindowMessages.h"

namespace {

constexpr const char* kClientSuffix = ".GUI3";
// Key sent with an error event when the error belongs to no row of the cache.
constexpr std::uint64_t kNoCallKey = 0xFFFFFFFFFFFFFFFFull;

// toString makes a deep copy, so the result does not depend on the converted buffer. A null
// pointer gives an empty string.
QString Wide(const char* narrow) { return QStringView(NarrowToWide(narrow ? narrow : "")).toString(); }

QString TrimRight(QString text)
{
    while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
    return text;
}

std::uint32_t Low(std::uint64_t key) { return static_cast<std::uint32_t>(key); }
std::uint32_t High(std::uint64_t key) { return static_cast<std::uint32_t>(key >> 32); }

} // namespace

// Puts a blank after the first ")", so "(12)345" becomes "(12) 345". Without a bracket the blank
// goes in front, and an empty phone comes back empty because the trim removes it.
QString ChatPhoneText(const QString& phone)
{
    QString text = phone;
    const qsizetype paren = text.indexOf(QLatin1Char(')'));
    text.insert(paren < 0 ? 0 : paren + 1, QLatin1Char(' '));
    return TrimRight(text);
}

// Drops leading blanks, including the one ChatPhoneText puts before a number without a bracket.
QString ChatDialNumber(const QString& shown)
{
    qsizetype i = 0;
    while (i < shown.size() && shown[i].isSpace()) ++i;
    return shown.mid(i);
}

QString ChatNameOfAddress(const QString& address)
{
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    const qsizetype dot = address.indexOf(QLatin1Char('.'));
    if (at < 1 || dot < 1 || dot <= at) return {};
    return address.mid(at + 1, dot - at - 1);
}

QString ChatShortAddress(const QString& address)
{
    const qsizetype dot = address.indexOf(QLatin1Char('.'));
    return dot < 0 ? address : address.left(dot);
}

// One slot shared by the whole process, 0 meaning that no call waits. OnIncomingCall fills it and
// AutoAnswer empties it; a second call arriving before that replaces the first.
std::uint64_t& PendingChatCall()
{
    static std::uint64_t pending = 0;
    return pending;
}

QString& PendingChatPeer()
{
    static QString peer;
    return peer;
}

ChatConsole::ChatConsole(CallsCache& calls, ChatLink& link, FirmLookup firms)
    : calls_(calls), link_(link), firms_(std::move(firms))
{
}

// Answers to sent texts may still arrive after this; clearing the flag makes their callbacks do
// nothing.
ChatConsole::~ChatConsole() { *alive_ = false; }

// Key 0 stands for no call and gives -1 without a search. Indexes are looked up afresh from the
// key because rows can be removed between two events.
std::int32_t ChatConsole::Find(std::uint64_t key) const
{
    if (key == 0) return -1;
    return calls_.FindCall(Low(key), High(key));
}

// ---- The user's actions --------------------------------------------------------------------------

void ChatConsole::SelectFirm(const QString& firm)
{
    screen_.users.clear();
    screen_.user.clear();
    screen_.dialEnabled = false;
    // An empty name keeps the firm already chosen, but its user list and phone are still reset.
    if (!firm.isEmpty()) screen_.firm = firm;
    screen_.phone.clear();
    if (!firms_) return;
    if (const std::optional<ChatFirm> found = firms_(screen_.firm)) {
        screen_.firmName = TrimRight(found->fullName);
        screen_.phone = ChatPhoneText(found->phone);
    }
}

void ChatConsole::SelectUser(const QString& user)
{
    screen_.user = user;
    screen_.dialEnabled = !user.isEmpty();
}

// The event goes out before Activate(false), which sets current_ to 0 and would lose the key.
void ChatConsole::NoticeRelease()
{
    if (!Shown()) return;
    VoiceCallEvent(kVoiceCallActive, 0, current_);
    Activate(false);
}

// Returns false when no user or firm is chosen. A failed opening still returns true, with the
// error written to the log.
bool ChatConsole::Dial(const QString& input)
{
    if (screen_.user.isEmpty() || screen_.firm.isEmpty()) return false;
    link_.WatchChannel();
    const QString address = screen_.firm + QLatin1Char('@') + screen_.user + QLatin1String(kClientSuffix);
    // A live call with that address is brought up instead of opening a second one.
    CCallsItem item;
    for (std::int32_t i = 0; calls_.GetCall(i, item); ++i) {
        if (item.callHigh != 0 || item.addr != address) continue;
        NoticeRelease();
        peer_ = address;
        current_ = ChatKey(item.callLow, 0);
        Activate(true);
        VoiceCallEvent(kVoiceCallActive, 1, current_);
        return true;
    }
    std::uint32_t id = 0;
    QString error;
    if (!link_.OpenCall(address, id, error)) {
        // The current call has not been released yet, so a failure leaves it on the screen and the
        // error goes to its log.
        ErrorToLog(current_, error);
        return true;
    }
    // Must run while current_ and peer_ still describe the old call, since Activate(false) sends
    // the hold with them.
    NoticeRelease();
    current_ = ChatKey(id, 0);
    peer_ = address;
    CCallsItem call;
    call.callLow = id;
    call.name = screen_.user;
    call.addr = address;
    call.state = 1;
    call.marked = true;
    // The row has to exist before Activate, which finds it by current_ and fills the screen from
    // it.
    calls_.AddCall(call);
    Activate(true);
    VoiceCallEvent(kVoiceCallActive, 0, current_);
    // Empty input returns at once, so a call can be placed without a first text.
    SendText(input);
    VoiceCallEvent(kVoiceCallPlaced, 0, current_);
    return true;
}

// Returns false when there is text but no call is shown. A missing or ended call counts as handled
// and leaves an error in the log.
bool ChatConsole::SendText(const QString& text)
{
    if (text.isEmpty()) return true;
    if (!Shown()) return false;
    const std::int32_t index = Find(current_);
    CCallsItem item;
    if (index < 0 || !calls_.GetCall(index, item) || item.state == 2) {
        ErrorToLog(current_, QStringLiteral("Error: Connection closed"));
        return true;
    }
    // The answer may come after the user has moved to another call, so the callback keeps the key
    // of the call it was sent on.
    const std::uint64_t key = current_;
    std::weak_ptr<bool> alive = alive_;
    QString error;
    const bool sent = link_.SendText(
        item.callLow, peer_, text,
        [this, alive, key, text](const QString& failure) {
            // The page may be gone by the time the answer comes.
            if (auto on = alive.lock(); on && *on) OnTextDelivered(key, text, failure);
        },
        error);
    if (!sent) ErrorToLog(key, error);
    return true;
}

QString ChatConsole::Advice() const
{
    if (Shown()) return QString();
    if (screen_.firm.isEmpty()) return QStringLiteral("Choose a firm to see its users on line");
    if (screen_.user.isEmpty())
        return screen_.users.isEmpty() ? QStringLiteral("No user of %1 is on line yet").arg(screen_.firm)
                                       : QStringLiteral("Choose a user on line, then Dial");
    return QStringLiteral("Dial to call %1").arg(screen_.user);
}

// A shown call with sending disabled is one that has ended; with no call shown the hint is the one
// for dialling.
QString ChatConsole::SendAdvice() const
{
    if (screen_.sendEnabled) return QString();
    return Shown() ? QStringLiteral("The call has ended") : Advice();
}

// Sent text enters the call's note here, after delivery, and not in SendText; " --> " sets it
// apart from received text. The row is found again by key because the answer comes later.
void ChatConsole::OnTextDelivered(std::uint64_t key, const QString& text, const QString& error)
{
    if (!error.isEmpty()) {
        ErrorToLog(key, error);
    } else {
        calls_.UpdateCall(Find(key), [&](CCallsItem& call) {
            if (!call.note.isEmpty()) call.note += QStringLiteral("\r\n");
            if (!text.isEmpty()) call.note += QStringLiteral(" --> ") + text;
        });
        ShowLog(current_);
    }
    if (changed_) changed_();
}

void ChatConsole::ShowLog(std::uint64_t key)
{
    CCallsItem item;
    if (calls_.GetCall(Find(key), item)) screen_.log = item.note;
}

void ChatConsole::ErrorToLog(std::uint64_t key, const QString& text)
{
    const std::int32_t index = Find(key);
    if (index >= 0) {
        calls_.UpdateCall(index, [&](CCallsItem& call) {
            if (!call.note.isEmpty()) call.note += QStringLiteral("\r\nERROR: ");
            call.note += text;
        });
        if (key == current_) ShowLog(key);
        VoiceCallEvent(kVoiceCallErrorLog, Shown() ? 1 : 0, key);
        return;
    }
    // Without a row the error goes straight to the screen log, which lasts until another note
    // replaces it.
    screen_.log += QStringLiteral("\r\nERROR: ") + text;
    VoiceCallEvent(kVoiceCallErrorLog, Shown() ? 1 : 0, kNoCallKey);
}

// Takes the firm from the part of peer_ before "@". On release the firm stays selected but its
// full name is blanked.
void ChatConsole::SelectFirmOfPeer(bool activating)
{
    const qsizetype at = peer_.indexOf(QLatin1Char('@'));
    screen_.firm = at < 0 ? peer_ : peer_.left(at);
    screen_.firmName.clear();
    if (activating && firms_)
        if (const std::optional<ChatFirm> found = firms_(screen_.firm)) screen_.firmName = TrimRight(found->fullName);
}

// Needs current_ and peer_ set beforehand. Showing a call takes it off hold and releasing it puts
// it on hold, except that an ended call gets no hold message. Dialling is possible again after a
// release if a user is selected.
void ChatConsole::Activate(bool on)
{
    const std::int32_t index = Find(current_);
    CCallsItem item;
    if (calls_.GetCall(index, item)) {
        if (item.state != 2) link_.Hold(item.callLow, peer_, !on);
        calls_.UpdateCall(index, [on](CCallsItem& call) { call.marked = on; });
        screen_.callControls = on;
        screen_.sendEnabled = on;
        screen_.dialEnabled = !on && !screen_.user.isEmpty();
        screen_.log = on ? item.note : QString();
        SelectFirmOfPeer(on);
        screen_.userName = on ? item.name : QString();
        if (!on) screen_.state.clear();
        else if (item.state == 0) screen_.state = QStringLiteral("ONLINE");
        else if (item.state == 1) screen_.state = QStringLiteral("CONNECTING");
        else {
            screen_.state = QStringLiteral("HANGUP");
            screen_.sendEnabled = false;
        }
    }
    // Done even when the row was not found, so a release always leaves no current call.
    if (!on) current_ = 0;
}

void ChatConsole::HangUp()
{
    if (!Shown()) return;
    VoiceCallEvent(kVoiceCallActive, 0, current_);
    CCallsItem item;
    if (calls_.GetCall(Find(current_), item) && item.state != 2) link_.HangUp(item.callLow, peer_);
    // Unlike a release, hanging up deletes the row and its note. The event and the message to the
    // peer come first because they need the key and the row.
    calls_.RemoveCall(Low(current_), High(current_));
    current_ = 0;
    peer_.clear();
    screen_.log.clear();
    screen_.userName.clear();
    screen_.state.clear();
    screen_.callControls = false;
    screen_.sendEnabled = false;
    screen_.dialEnabled = !screen_.user.isEmpty();
}

void ChatConsole::Release() { NoticeRelease(); }

void ChatConsole::TakeCall(const QString& address, std::uint64_t key)
{
    // Without this test, taking the call already shown would put it on hold and resume it.
    if (key == current_) return;
    NoticeRelease();
    peer_ = address;
    current_ = key;
    Activate(true);
    VoiceCallEvent(kVoiceCallActive, 1, current_);
}

// ---- The chat service ----------------------------------------------------------------------------

void ChatConsole::OnPresence(const QString& firm, const QString& user)
{
    if (firm != screen_.firm || user.isEmpty() || screen_.users.contains(user)) return;
    screen_.users.append(user);
}

bool ChatConsole::OnIncomingCall(std::uint32_t id, const QString& address, bool autoAnswer)
{
    link_.WatchChannel();
    CCallsItem call;
    call.callLow = id;
    call.addr = address;
    // The note opens with the time and a line break, which OnPeerHangup counts on when it looks
    // for calls without text.
    call.note = (clock_ ? clock_() : QString()) + QStringLiteral("\r\n");
    call.name = ChatNameOfAddress(address);
    if (call.name.isEmpty()) link_.Log(QStringLiteral("OnCall: Bad address '%1'\n").arg(address));
    calls_.AddCall(call);
    if (autoAnswer) {
        PendingChatCall() = ChatKey(id, 0);
        PendingChatPeer() = address;
    }
    VoiceCallEvent(kVoiceCallIncoming, Shown() ? 1 : 0, ChatKey(id, 0));
    // True means the call waits in the pending slot for AutoAnswer.
    return autoAnswer;
}

void ChatConsole::AutoAnswer()
{
    const std::uint64_t pending = PendingChatCall();
    if (pending == 0) return;
    // Emptied before the call is activated, so a repeated AutoAnswer finds nothing to do.
    PendingChatCall() = 0;
    NoticeRelease();
    current_ = pending;
    peer_ = PendingChatPeer();
    Activate(true);
    VoiceCallEvent(kVoiceCallActive, 1, current_);
}

// An unknown call gets a refusal text. Otherwise the text is stored and the answer says whether
// the call was in state 1.
ChatConsole::TextAnswer ChatConsole::OnText(std::uint32_t id, const QString& text)
{
    const std::uint64_t key = ChatKey(id, 0);
    const std::int32_t index = Find(key);
    CCallsItem item;
    if (!calls_.GetCall(index, item)) return {false, QStringLiteral("Connection lost")};
    calls_.UpdateCall(index, [&](CCallsItem& call) {
        if (!call.note.isEmpty()) call.note += QStringLiteral("\r\n");
        call.note += text;
    });
    if (key == current_) ShowLog(key);
    // The event is skipped when this call is current and the focus is inside the page; without a
    // focus test it is sent.
    if (!(key == current_ && focusInside_ && focusInside_())) VoiceCallEvent(kVoiceCallText, Shown() ? 1 : 0, key);
    return {item.state == 1, {}};
}

// Also ends the connecting phase: a dialled call starts in state 1, and a message with hold off
// moves it to 0, shown as ONLINE.
void ChatConsole::OnHold(std::uint32_t id, bool hold)
{
    const std::uint64_t key = ChatKey(id, 0);
    const std::int32_t index = Find(key);
    if (index < 0) return;
    calls_.SetCallState(index, hold ? 1 : 0);
    if (key != current_) return;
    screen_.state = hold ? QStringLiteral("HOLD") : QStringLiteral("ONLINE");
    if (hold) {
        VoiceSay(ChatShortAddress(peer_));
        VoiceCallEvent(kVoiceCallHeld, 0, key);
    } else {
        VoiceCallEvent(kVoiceCallActive, Shown() ? 1 : 0, key);
    }
}

void ChatConsole::OnPeerHangup(std::uint32_t id)
{
    const std::uint64_t key = ChatKey(id, 0);
    const std::int32_t index = Find(key);
    CCallsItem item;
    if (!calls_.GetCall(index, item)) return;
    // A call nobody looked at and that holds only its start line leaves no trace.
    if (key != current_ && item.note.size() <= 10) {
        VoiceCallEvent(kVoiceCallActive, 0, key);
        calls_.RemoveCall(id, 0);
        return;
    }
    // The ended row is kept so that its log can still be read.
    calls_.SetCallState(index, 2);
    if (key != current_) return;
    VoiceCallEvent(kVoiceCallActive, 1, key);
    calls_.GetCall(index, item);
    current_ = ChatKey(item.callLow, item.callHigh);
    VoiceCallEvent(kVoiceCallPeerGone, 0, current_);
    screen_.state = QStringLiteral("HANGUP");
    screen_.sendEnabled = false;
    VoiceSay(ChatShortAddress(peer_));
}

void ChatConsole::OnChannelLost()
{
    // Row index and shown flag are taken before the states change, then current_ is read back from
    // that same row, or becomes 0 if there is none.
    const std::int32_t shown = Find(current_);
    const bool wasShown = Shown();
    calls_.SetAllToState2();
    if (!wasShown) return;
    CCallsItem item;
    current_ = calls_.GetCall(shown, item) ? ChatKey(item.callLow, item.callHigh) : 0;
    screen_.state = QStringLiteral("HANGUP");
    screen_.sendEnabled = false;
    VoiceSay(ChatShortAddress(peer_));
    VoiceCallEvent(kVoiceCallPeerGone, Shown() ? 1 : 0, current_);
}

// Returns true just for an incoming call that is to be answered automatically. Messages that
// cannot be parsed are dropped, except texts.
bool ChatConsole::OnChatMessage(unsigned um, CommServMsg* message, bool autoAnswer)
{
    std::uint32_t id = 0;
    const char* address = nullptr;
    switch (um) {
    case UM_CHAT_USERS: {
        const char *firm = nullptr, *user = nullptr, *third = nullptr;
        if (message && CommServMsgParse(message, "ccc", &firm, &user, &third)) OnPresence(Wide(firm), Wide(user));
        return false;
    }
    case UM_CHAT_CALL:
        if (message && CommServMsgParse(message, "4c", &id, &address))
            return OnIncomingCall(id, Wide(address), autoAnswer);
        return false;
    case UM_CHAT_TEXT: {
        if (!message) return false;
        const char* text = nullptr;
        // A text that cannot be parsed is still answered, with this refusal.
        TextAnswer answer{false, QStringLiteral("Bad request")};
        if (CommServMsgParse(message, "4cc", &id, &address, &text)) answer = OnText(id, Wide(text));
        link_.AnswerText(*message, answer.held, answer.refusal);
        return false;
    }
    case UM_CHAT_HOLD: {
        std::uint8_t hold = 0;
        if (message && CommServMsgParse(message, "4c1", &id, &address, &hold)) OnHold(id, hold != 0);
        return false;
    }
    case UM_CHAT_HANGUP:
        // A hangup without a message stands for the loss of the whole channel and ends all calls,
        // not one.
        if (!message) OnChannelLost();
        else if (CommServMsgParse(message, "4c", &id, &address)) OnPeerHangup(id);
        return false;
    default: return false;
    }
}
