#pragma once
// The logic of the Communications page, free of widgets: the calls of this workstation (entries of
// theCallsCache keyed by call id and hang-up stamp), the firm and user chosen, the call shown, and
// what the page's controls show (ChatScreen). The page (ChatDlg) only draws the screen and passes
// the user's actions and the chat service's messages in. Every call event is told to the voice
// program (VoiceNotices). Everything here runs on the user-interface thread.
#include "CommServ.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class CallsCache;

// The chat service as the page uses it. The default (MakeCommServChatLink) speaks to [Root]
// ChatServ through the program's messaging session; tests give a fake.
class ChatLink {
public:
    virtual ~ChatLink() = default;
    // Watches the chat service's channel (its loss hangs every call up).
    virtual void WatchChannel() = 0;
    // Type 1281 posted to "$@<firm>.GUI3": every workstation of the firm answers who is logged in.
    virtual void AskPresence(const QString& firm) = 0;
    // Type 1313, synchronous: the new call's id, or false with the error text.
    virtual bool OpenCall(const QString& peer, std::uint32_t& id, QString& error) = 0;
    // Type 1314, asynchronous: done runs later on the user-interface thread with the error text
    // (empty when the peer took the text). It is not run when the send fails at once: the result
    // is then false with the error text.
    virtual bool SendText(std::uint32_t id, const QString& peer, const QString& text,
                          std::function<void(const QString& error)> done, QString& error) = 0;
    // Types 1315 (hold 1, take up 0) and 1316, posted.
    virtual void Hold(std::uint32_t id, const QString& peer, bool hold) = 0;
    virtual void HangUp(std::uint32_t id, const QString& peer) = 0;
    // Answers an incoming text (a held copy): body "1" with the held flag, or the refusal text.
    virtual void AnswerText(const CommServMsg& request, bool held, const QString& refusal) = 0;
    // A line in the messaging library's log.
    virtual void Log(const QString& line) = 0;
};

std::unique_ptr<ChatLink> MakeCommServChatLink();

// A firm as the page shows it.
struct ChatFirm {
    QString fullName;
    QString phone;
};

// What the page's controls show.
struct ChatScreen {
    QString firm;        // the firm combo's selection ("" none)
    QStringList users;   // 1017: the selected firm's online users
    QString user;        // the user list's selection
    QString log;         // 5124, lines joined by "\r\n"
    QString firmName;    // 5073
    QString userName;    // 5074
    QString state;       // 5075
    QString phone;       // 5170
    bool callControls = false; // Release, Hang up, Send enabled; firm combo, user list, Dial disabled
    bool sendEnabled = false;
    bool dialEnabled = false;
};

// Phone text as the page shows it: one blank right after the first ")" (at the front when there
// is none), trailing blanks removed.
QString ChatPhoneText(const QString& phone);
// The number handed to the dialer: the shown text without its leading blanks.
QString ChatDialNumber(const QString& shown);
// The user name of a caller's address: between its first "@" and its first ".", when both come
// after the first character; else empty.
QString ChatNameOfAddress(const QString& address);
// The peer's short address, up to its first ".": what the voice program speaks.
QString ChatShortAddress(const QString& address);

class ChatConsole {
public:
    using FirmLookup = std::function<std::optional<ChatFirm>(const QString& firm)>;

    ChatConsole(CallsCache& calls, ChatLink& link, FirmLookup firms);
    ~ChatConsole();
    ChatConsole(const ChatConsole&) = delete;
    ChatConsole& operator=(const ChatConsole&) = delete;

    const ChatScreen& Screen() const { return screen_; }
    std::uint64_t CurrentCall() const { return current_; }
    const QString& CurrentPeer() const { return peer_; }
    // Whether the keyboard focus is inside the page (text notices are skipped then for the shown call).
    void SetFocusInside(std::function<bool()> focusInside) { focusInside_ = std::move(focusInside); }
    // Called when the screen changed outside a call of the view (a text's answer arrived).
    void SetOnChange(std::function<void()> changed) { changed_ = std::move(changed); }
    // The server's hours and minutes, the start of an incoming call's log.
    void SetClock(std::function<QString()> hoursMinutes) { clock_ = std::move(hoursMinutes); }

    // ---- The user's actions ----
    // A firm chosen in the combo: the user list empties and the firm's name and phone show. The
    // page then asks who is online (after one second, and every minute while the combo has focus).
    void SelectFirm(const QString& firm);
    void SelectUser(const QString& user);
    // The presence query starts over: the user list empties.
    void ClearUsers() { screen_.users.clear(); }
    // Dials the selected user: switches to a live call with them or opens one, sending the input
    // line's text as its first line. False when no user is selected.
    bool Dial(const QString& input);
    // Sends a line on the shown call. False, with nothing sent or logged, when no call is shown:
    // the line stays with the user, and Advice() says what to do (a line sent while no call is
    // shown is no connection error). A shown call that ended logs "Error: Connection closed".
    bool SendText(const QString& text);
    // What the user does next while no call is shown (choose a firm, a user, press Dial); empty
    // while a call is shown, whose state the state text tells.
    QString Advice() const;
    // Why Send is disabled (empty while it is enabled).
    QString SendAdvice() const;
    void HangUp();
    void Release();
    // A calls-list row (its address and key) taken up from the calls pane.
    void TakeCall(const QString& address, std::uint64_t key);
    // The number to dial for Phone; empty when there is none.
    QString PhoneNumber() const { return ChatDialNumber(screen_.phone); }

    // ---- The chat service ----
    void OnPresence(const QString& firm, const QString& user);
    // Returns true when the call waits to be taken up automatically (auto-answer on).
    bool OnIncomingCall(std::uint32_t id, const QString& address, bool autoAnswer);
    // Takes up the pending call (the auto-answer timer).
    void AutoAnswer();
    // An incoming text: the answer for the sender (the held flag, or a refusal text).
    struct TextAnswer {
        bool held = false;
        QString refusal;
    };
    TextAnswer OnText(std::uint32_t id, const QString& text);
    void OnHold(std::uint32_t id, bool hold);
    void OnPeerHangup(std::uint32_t id);
    void OnChannelLost();
    // Reads one chat-service message (a held copy) of the window message `um` and handles it;
    // texts are answered through the link. Returns true when an incoming call waits for auto-answer.
    bool OnChatMessage(unsigned um, CommServMsg* message, bool autoAnswer);

private:
    std::int32_t Find(std::uint64_t key) const;
    bool Shown() const { return current_ != 0; }
    void Activate(bool on);
    void NoticeRelease();
    void ShowLog(std::uint64_t key);
    void ErrorToLog(std::uint64_t key, const QString& text);
    void AppendLine(std::int32_t index, const QString& text);
    void OnTextDelivered(std::uint64_t key, const QString& text, const QString& error);
    void SelectFirmOfPeer(bool activating);

    CallsCache& calls_;
    ChatLink& link_;
    FirmLookup firms_;
    std::function<bool()> focusInside_;
    std::function<QString()> clock_;
    std::function<void()> changed_;
    ChatScreen screen_;
    std::uint64_t current_ = 0;
    QString peer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The one pending call of the program (auto-answer): a later incoming call replaces it.
std::uint64_t& PendingChatCall();
QString& PendingChatPeer();

inline constexpr std::uint64_t ChatKey(std::uint32_t id, std::uint32_t stamp)
{
    return static_cast<std::uint64_t>(stamp) << 32 | id;
}
