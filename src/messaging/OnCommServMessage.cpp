#include "OnCommServMessage.h"

#include "ChannelRegistry.h"
#include "CodePage.h"
#include "CommConnection.h"
#include "ConnectionUi.h"
#include "DebugTrace.h"
#include "Log.h"
#include "LoginState.h"
#include "SenderRefusals.h"
#include "WindowMessages.h"

#include "Clock.h"

#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

using vorna::detail::WindowList;

constexpr std::uint16_t kNameRequest = 0x501;
constexpr std::uint16_t kNameReply = 0x502;
constexpr std::uint16_t kVoiceEcho = 0x505;
constexpr std::uint16_t kChatCall = 0x521;
constexpr std::uint16_t kChatText = 0x522;
constexpr std::uint16_t kChatHold = 0x523;
constexpr std::uint16_t kChatHangup = 0x524;
constexpr std::uint16_t kChatText2 = 0x525;
constexpr std::uint16_t kAdminMessage = 0x530;
constexpr std::uint16_t kServerTime = 0x8324;
constexpr std::uint16_t kServerError = 0x8700;
constexpr std::uint16_t kServerStatus = 0x8701;
constexpr std::uint16_t kLoadProgress = 0x8702;
constexpr std::uint16_t kTextExit = 0;
constexpr std::uint16_t kTextFailure = 0xFFFE;
constexpr const char* kCommanders = "Commanders";

std::atomic<DataServerEventSink*> g_sink{nullptr};

using TextPayload = PayloadOf<QString>;

QString Wide(const char* narrow) { return QStringView(NarrowToWide(narrow ? narrow : "")).toString(); }

std::unique_ptr<PostPayload> NewText(const QString& text) { return std::make_unique<TextPayload>(text); }

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y))
            return false;
    }
    return true;
}

// The word matches the keyword when it is a (case-blind) beginning of it. An empty word matches
// nothing.
bool WordMatches(std::string_view word, std::string_view keyword)
{
    return !word.empty() && word.size() <= keyword.size() && EqualsNoCase(word, keyword.substr(0, word.size()));
}

// Reads the body's one "c" text; null when the body does not hold one.
const char* ReadText(CommServMsg* message)
{
    const char* text = nullptr;
    if (!CommServMsgParse(message, "c", &text))
        return nullptr;
    return text;
}

void PostToLoginDialog(unsigned msg, std::unique_ptr<PostPayload> payload)
{
    PostToWindow(LoginDialogState::Instance().window.load(), msg, 0, 0, std::move(payload));
}

void PostCopies(WindowList list, unsigned msg, const CommServMsg* message)
{
    vorna::detail::ConnPostToList(list, msg, 0, 0, [message]() -> std::unique_ptr<PostPayload> {
        auto copy = std::make_unique<CommServMsgPayload>(*message);
        if (!copy->valid)
            return nullptr;
        return copy;
    });
}

// Calls, texts, holds and hang-ups are taken from the configured chat service only: the router
// stamps the true sender, so another workstation cannot pose as a call.
bool FromChatServ(const CommServMsg* message)
{
    return EqualsNoCase(message->address, CommConnection::GetChatServAddress());
}

// ---------------------------------------------------------------- senders

// What is dropped for its sender, one summary each: a flood of forged messages writes a line a
// burst, with the senders' addresses only (their texts stay out of the log).
enum class Refused { SystemEvent, Exit, LoginFailed, ConnectFailed, ServerTime, ServerError, ServerStatus, LoadProgress };

SenderRefusals& RefusalsOf(Refused kind)
{
    static constexpr const char16_t* kNotSystem = u"not from the Data Server nor an operator";
    static std::array<SenderRefusals, 8> all{{
        {u"connection events", u"not from the router, the Data Server nor an operator"},
        {u"text commands \"exit\"", kNotSystem},
        {u"text commands \"LOGINFAILED\"", kNotSystem},
        {u"text commands \"CONNECTFAILED\"", kNotSystem},
        {u"server times (0x8324)", kNotSystem},
        {u"server error texts (0x8700)", kNotSystem},
        {u"server status texts (0x8701)", kNotSystem},
        {u"load progress messages (0x8702)", kNotSystem},
    }};
    return all[static_cast<std::size_t>(kind)];
}

void Refuse(Refused kind, const char* sender) { RefusalsOf(kind).Count(sender, GetClock().NowMs()); }

void FlushRefusals(bool force)
{
    const std::int64_t now = GetClock().NowMs();
    for (int k = 0; k <= static_cast<int>(Refused::LoadProgress); ++k)
        RefusalsOf(static_cast<Refused>(k)).Flush(now, force);
}

// A message the workstation obeys only from the system's own senders: what it is refused as
// (none for the hot line's messages, which are dropped without a word). Only messages that would
// act are judged: an "exit" or an error text with no main window to take it is ignored anyway.
struct Guarded {
    std::optional<Refused> kind;
};

std::optional<Guarded> GuardOf(const CommServMsg* message)
{
    auto* m = const_cast<CommServMsg*>(message); // parsing reads only
    switch (message->msgClass) {
    case COMMSERV_CLASS_SYSTEM:
        // The router's and the library's own events carry no sender; one that does is a peer's post.
        if (message->address[0])
            return Guarded{Refused::SystemEvent};
        return std::nullopt;
    case COMMSERV_CLASS_TEXT: {
        if (message->type != kTextExit && message->type != kTextFailure)
            return std::nullopt;
        const char* text = ReadText(m);
        if (!text)
            return std::nullopt;
        if (message->type == kTextExit) {
            if (EqualsNoCase(text, "exit") && GetMainWindow() != 0)
                return Guarded{Refused::Exit};
            return std::nullopt;
        }
        std::string_view all(text);
        auto blank = all.find(' ');
        if (blank == std::string_view::npos)
            return std::nullopt;
        std::string_view word = all.substr(0, blank);
        if (WordMatches(word, "LOGINFAILED"))
            return Guarded{Refused::LoginFailed};
        if (WordMatches(word, "CONNECTFAILED"))
            return Guarded{Refused::ConnectFailed};
        return std::nullopt;
    }
    default:
        switch (message->type) {
        case kServerTime: return Guarded{Refused::ServerTime};
        case kServerError:
            if (GetMainWindow() != 0)
                return Guarded{Refused::ServerError};
            return std::nullopt;
        case kServerStatus: return Guarded{Refused::ServerStatus};
        case kLoadProgress: return Guarded{Refused::LoadProgress};
        case kAdminMessage: return Guarded{std::nullopt};
        default: return std::nullopt;
        }
    }
}

// The system's own senders: the Data Server (its configured address or ".ds") and the operators
// (members of "Commanders"). Only they may steer the workstation: close it, take it off line,
// set its status, clock, error boxes and loading state. The router stamps the true sender, so a
// trader cannot pose as either.
//
// Whether a sender is an operator is the router's answer, kept per sender: a flood of forged
// commands costs one question, not a round trip each on the thread that delivers every message
// (the Data Server's rows too). The first message of a sender not yet known waits for the answer
// (asked without waiting); the library's filter drops the messages of a sender known to be no
// operator before they queue. An answer lives kAnswerMs; all are forgotten when the link or the
// login changes, and a sender's when it leaves (who logs in under it next may have been moved
// into or out of the group meanwhile).
constexpr std::int64_t kAnswerMs = 30000;
constexpr std::int64_t kNoAnswerMs = 2000; // a question left unanswered counts as "no" this long
constexpr std::size_t kMaxAnswers = 4096;
constexpr std::size_t kMaxWaiting = 256; // messages of one sender waiting for its answer

enum class Verdict { Unknown, Yes, No };

std::string SenderKey(const char* sender)
{
    std::string key(sender ? sender : "");
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

class OperatorAnswers {
public:
    static OperatorAnswers& Instance()
    {
        static OperatorAnswers answers;
        return answers;
    }

    Verdict Peek(const std::string& key, std::int64_t now)
    {
        std::lock_guard lock(mu_);
        auto it = answers_.find(key);
        if (it == answers_.end() || now >= it->second.untilMs)
            return Verdict::Unknown;
        return it->second.yes ? Verdict::Yes : Verdict::No;
    }

    // False when the answer is of a question asked before everything was forgotten.
    bool Store(const std::string& key, bool yes, std::int64_t untilMs, std::uint64_t era)
    {
        std::lock_guard lock(mu_);
        if (era != era_)
            return false;
        if (answers_.size() >= kMaxAnswers && !answers_.count(key))
            answers_.clear(); // only logged-in users send: never reached but by a crowd of them
        answers_[key] = Answer{yes, untilMs};
        return true;
    }

    void Forget(const std::string& key)
    {
        std::lock_guard lock(mu_);
        answers_.erase(key);
    }

    void Clear()
    {
        std::lock_guard lock(mu_);
        answers_.clear();
        ++era_;
    }

    std::uint64_t Era()
    {
        std::lock_guard lock(mu_);
        return era_;
    }

private:
    struct Answer {
        bool yes = false;
        std::int64_t untilMs = 0;
    };
    std::mutex mu_;
    std::unordered_map<std::string, Answer> answers_;
    std::uint64_t era_ = 0;
};

bool IsDataServer(std::string_view from)
{
    return EqualsNoCase(from, CommConnection::GetDSAddress()) || EqualsNoCase(from, ".ds");
}

// Messages waiting for the answer about their sender, in order (the library's thread only).
struct Waiting {
    std::vector<std::unique_ptr<CommServMsgPayload>> messages;
    std::uint64_t era = 0;
    std::uintptr_t question = 0; // the question's number, its completion's context
};
std::mutex g_waitingMutex;
std::unordered_map<std::string, Waiting> g_waiting;
std::uintptr_t g_lastQuestion = 0;

std::uint32_t Obey(CommServMsg* message, CommServMsg* reply);

void OnOperatorAnswer(CommServMsg* answer, void* context)
{
    const auto question = reinterpret_cast<std::uintptr_t>(context);
    std::uint32_t yes = 0;
    const bool answered = !CommServGetReplyError(answer) && CommServMsgParse(answer, "4", &yes);
    std::string key;
    Waiting waiting;
    {
        std::lock_guard lock(g_waitingMutex);
        auto it = std::find_if(g_waiting.begin(), g_waiting.end(), [&](const auto& w) { return w.second.question == question; });
        if (it == g_waiting.end())
            return; // asked again since, after a change of link or login
        key = it->first;
        waiting = std::move(it->second);
        g_waiting.erase(it);
    }
    const std::int64_t now = GetClock().NowMs();
    const bool stored = OperatorAnswers::Instance().Store(key, answered && yes == 1,
                                                           now + (answered ? kAnswerMs : kNoAnswerMs), waiting.era);
    // Asked before the link or login changed: its messages came on a link that is gone.
    if (!stored)
        return;
    for (auto& held : waiting.messages)
        if (held->valid)
            Obey(&held->message, nullptr);
}

// Whether the message's sender may command: Yes, No, or Unknown when the message now waits for
// the router's answer (a copy of it is obeyed or refused then).
Verdict Judge(CommServMsg* message)
{
    std::string_view from = message->address;
    if (from.empty())
        return Verdict::No;
    if (IsDataServer(from))
        return Verdict::Yes;
    OperatorAnswers& answers = OperatorAnswers::Instance();
    const std::string key = SenderKey(message->address);
    const Verdict known = answers.Peek(key, GetClock().NowMs());
    if (known != Verdict::Unknown)
        return known;
    std::lock_guard lock(g_waitingMutex);
    auto [it, first] = g_waiting.try_emplace(key);
    const std::uint64_t era = answers.Era();
    if (!first && it->second.era != era) {
        // Asked on a link or login that is gone: its messages go with it, the question is asked again.
        it->second.messages.clear();
        first = true;
    }
    if (first) {
        it->second.era = era;
        it->second.question = ++g_lastQuestion;
        if (!CommServAsynchGroupContainsUser(kCommanders, message->address, OnOperatorAnswer,
                                             reinterpret_cast<void*>(it->second.question))) {
            g_waiting.erase(it);
            return Verdict::No; // no link to ask on
        }
    }
    if (it->second.messages.size() >= kMaxWaiting)
        return Verdict::No; // a flood before the answer: past the first ones, refused
    auto copy = std::make_unique<CommServMsgPayload>(*message);
    if (!copy->valid)
        return Verdict::No;
    it->second.messages.push_back(std::move(copy));
    return Verdict::Unknown;
}

// Link and login changes from the router: the answers kept may no longer hold.
void TrackSenders(CommServMsg* message)
{
    if (message->msgClass != COMMSERV_CLASS_SYSTEM || message->address[0])
        return;
    switch (message->type) {
    case COMMSERV_EV_CONNECTED:
    case COMMSERV_EV_DISCONNECTED: {
        OperatorAnswers::Instance().Clear();
        std::lock_guard lock(g_waitingMutex);
        g_waiting.clear(); // their answers, if any come, find nobody waiting
        return;
    }
    case COMMSERV_EV_GONE_LIST: {
        CommServParseContext cursor;
        if (!CommServMsgBeginPartialParse(message, &cursor))
            return;
        const char* gone = nullptr;
        while (CommServMsgPartialParse(message, &cursor, "c", &gone) && gone)
            OperatorAnswers::Instance().Forget(SenderKey(gone));
        CommServMsgEndPartialParse(message, &cursor);
        return;
    }
    default:
        return;
    }
}

// ---------------------------------------------------------------- system events

void OnSystemEvent(CommServMsg* message)
{
    LoginDialogState& dlg = LoginDialogState::Instance();
    switch (message->type) {
    case COMMSERV_EV_NAME: {
        if (!CommConnection::IsLocalLogin())
            return;
        const char* text = ReadText(message);
        if (!text)
            return;
        auto [name1, name3] = CommConnection::SplitLoginName(Wide(text));
        vorna::detail::ConnOnNameReceived(name1, name3);
        if (dlg.IsOpen()) {
            dlg.SetMessageText(QString());
            PostToWindow(dlg.window.load(), UM_NOTIFY, NOTIFY_LOGIN_NAME_RECEIVED, 0);
        }
        return;
    }
    case COMMSERV_EV_LOGINFAILED: {
        const char* text = ReadText(message);
        if (!text)
            return;
        vorna::detail::ConnSetConnected(false);
        vorna::detail::ConnSetNameReceived(false);
        if (dlg.IsOpen())
            PostToLoginDialog(UM_LOGINFAILED, NewText(Wide(text)));
        else
            dlg.RequestDialog(Wide(text));
        return;
    }
    case COMMSERV_EV_DISCONNECTED:
    case COMMSERV_EV_CONNECTED_LIST: {
        if (!CommConnection::IsConnected())
            return;
        dlg.SetMessageText(QString());
        vorna::detail::ConnSetLoggedIn(false);
        vorna::detail::ConnSetConnected(false);
        vorna::detail::ConnSetNameReceived(false);
        if (dlg.IsOpen())
            PostToLoginDialog(UM_LOGINWAIT, NewText(QString()));
        else
            dlg.RequestDialog(QString());
        vorna::detail::ConnPostToList(WindowList::State, UM_LOGINWAIT, 0, 0, nullptr);
        return;
    }
    case COMMSERV_EV_CONNECTED: {
        const char* text = ReadText(message);
        if (!text)
            return;
        vorna::detail::ConnSetVersionDone(CommConnection::IsVersionAccepted(text));
        vorna::detail::ConnSetConnected(true);
        if (dlg.IsOpen())
            PostToLoginDialog(UM_LOGINOK, nullptr);
        dlg.loginRequested = false;
        dlg.SetMessageText(QString()); // an earlier failure is over
        vorna::detail::ConnPostToList(WindowList::State, UM_LOGINOK, 0, 0, nullptr);
        return;
    }
    case COMMSERV_EV_ERROR: {
        const char* text = ReadText(message);
        if (!text)
            return;
        vorna::detail::ConnSetConnected(false);
        if (dlg.IsOpen())
            PostToLoginDialog(UM_LOGINWAIT, NewText(Wide(text)));
        else
            dlg.RequestDialog(Wide(text));
        return;
    }
    default:
        return; // 0xFF18 and others: only the channel registry looks at them
    }
}

// ---------------------------------------------------------------- text commands

void OnTextCommand(CommServMsg* message)
{
    LoginDialogState& dlg = LoginDialogState::Instance();
    if (message->type == kTextExit) {
        const char* text = ReadText(message);
        if (!text || !EqualsNoCase(text, "exit"))
            return;
        WindowId main = GetMainWindow();
        if (main == 0)
            return;
        PostToWindow(main, UM_EXIT, 0, 0); // from the system: judged before (Obey)
        return;
    }
    if (message->type != kTextFailure)
        return;
    const char* text = ReadText(message);
    if (!text)
        return;
    std::string_view all(text);
    auto blank = all.find(' ');
    if (blank == std::string_view::npos)
        return;
    std::string_view word = all.substr(0, blank);
    const bool loginFailed = WordMatches(word, "LOGINFAILED");
    if (!loginFailed && !WordMatches(word, "CONNECTFAILED"))
        return;
    QString rest = Wide(text + blank); // from the blank on, the blank included
    if (loginFailed) {
        vorna::detail::ConnSetConnected(false);
        vorna::detail::ConnSetNameReceived(false);
        if (dlg.IsOpen())
            PostToLoginDialog(UM_LOGINFAILED, NewText(rest));
        else
            dlg.RequestDialog(Wide(text));
    } else if (WordMatches(word, "CONNECTFAILED")) {
        vorna::detail::ConnSetConnected(false);
        if (dlg.IsOpen())
            PostToLoginDialog(UM_LOGINWAIT, NewText(rest));
        else
            dlg.RequestDialog(Wide(text));
    }
}

// ---------------------------------------------------------------- user messages

std::uint32_t OnUserMessage(CommServMsg* message, CommServMsg* reply)
{
    switch (message->type) {
    case kNameRequest:
        CommConnection::ReplyNames(message->address);
        break;
    case kNameReply:
        PostCopies(WindowList::Chat, UM_CHAT_USERS, message);
        break;
    case kVoiceEcho: {
        if (!EqualsNoCase(message->address, ".Voice"))
            break;
        // The voice program's question shows it listens: the communications page tells it the
        // intercom type again, which it otherwise hears only when the page opens or the type changes.
        vorna::detail::ConnPostToList(WindowList::Chat, UM_CHAT_REFRESH, 0, 0, nullptr);
        if (!reply)
            break;
        const char* text = ReadText(message);
        if (text)
            CommServMsgCompose(reply, "c", text);
        break;
    }
    case kChatCall: {
        if (!reply)
            break;
        if (!FromChatServ(message)) {
            CommServSetReplyError(reply, "Access denied");
            break;
        }
        std::uint32_t callId = 0;
        const char* text = nullptr;
        if (!CommServMsgParse(message, "4c", &callId, &text))
            break;
        PostCopies(WindowList::Chat, UM_CHAT_CALL, message);
        CommServMsgCompose(reply, "4", callId);
        break;
    }
    case kChatText:
    case kChatText2: {
        if (!reply)
            break;
        if (!FromChatServ(message)) {
            CommServSetReplyError(reply, "Access denied");
            break;
        }
        // One chat window answers it, exactly once; with none the sender hears at once.
        auto copy = std::make_unique<CommServMsgPayload>(*message);
        if (copy->valid && vorna::detail::ConnPostToFirst(WindowList::Chat, UM_CHAT_TEXT, std::move(copy)))
            return COMMSERV_RC_REPLY_LATER; // the communications window answers it
        CommServSetReplyError(reply, "Connection lost");
        break;
    }
    case kChatHold:
        if (FromChatServ(message))
            PostCopies(WindowList::Chat, UM_CHAT_HOLD, message);
        break;
    case kChatHangup:
        if (FromChatServ(message))
            PostCopies(WindowList::Chat, UM_CHAT_HANGUP, message);
        break;
    case kAdminMessage:
        PostCopies(WindowList::Commanders, UM_ADMINMESSAGE, message);
        break;
    case kServerTime: {
        std::uint16_t year = 0;
        std::uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
        if (!CommServMsgParse(message, "211111", &year, &month, &day, &hour, &minute, &second))
            break;
        PackedTime server;
        server.year = year;
        server.month = month;
        server.day = day;
        server.hour = hour;
        server.minute = minute;
        server.second = second;
        if (PackedTimeIsEmpty(server) || Failed(PackedTimeValidate(server)))
            break;
        PackedTime local;
        PackedTimeNow(local);
        vorna::detail::ConnSetDelta(PackedTimeDiff(server, local, PT_SECOND));
        break;
    }
    case kServerError: {
        WindowId main = GetMainWindow();
        if (main == 0)
            break;
        const char* text = ReadText(message);
        if (text)
            PostToWindow(main, UM_POSTOBJECT, POST_SERVER_ERROR, 0, NewText(Wide(text)));
        break;
    }
    case kServerStatus: {
        const char* text = ReadText(message);
        if (!text)
            break;
        QString status = Wide(text);
        if (WindowId progress = GetStartupProgressDialog())
            PostToWindow(progress, UM_POSTOBJECT, POST_SERVER_STATUS, 0, NewText(status));
        if (WindowId main = GetMainWindow())
            PostToWindow(main, UM_POSTOBJECT, POST_SERVER_STATUS, 0, NewText(status));
        break;
    }
    case kLoadProgress: {
        const char* text = ReadText(message);
        if (!text)
            break;
        long n;
        WindowId progress = GetStartupProgressDialog();
        if (*text) {
            n = std::strtol(text, nullptr, 10);
            if (progress)
                PostToWindow(progress, UM_LOADPROGRESS, static_cast<std::uintptr_t>(n), 0);
        } else {
            // Loading is complete: only now is the workstation on line.
            n = 101;
            if (progress)
                PostToWindow(progress, WINDOW_COMMAND, BUTTON_OK, 0);
            vorna::detail::ConnSetLoggedIn(true);
        }
        if (WindowId main = GetMainWindow())
            PostToWindow(main, UM_LOADPROGRESS, static_cast<std::uintptr_t>(n), 0);
        break;
    }
    default:
        break;
    }
    return COMMSERV_RC_HANDLED;
}

std::uint32_t Route(CommServMsg* message, CommServMsg* reply)
{
    if (DataServerEventSink* sink = g_sink.load(std::memory_order_acquire)) {
        // The Data-Server client never stops the routing of a message.
        try {
            sink->DispatchDataServer(message, reply);
        } catch (...) {
            DebugTrace(u"OnCommServMessage: Data-Server dispatch failed\n");
        }
    }
    FlushRefusals(false);
    if (!message)
        return COMMSERV_RC_HANDLED;
    return Obey(message, reply);
}

// A message that commands is taken only from the system's own senders, before it can fire a
// channel or change a flag (reply: null for a message obeyed after the answer about its sender).
std::uint32_t Obey(CommServMsg* message, CommServMsg* reply)
{
    TrackSenders(message);
    if (std::optional<Guarded> guard = GuardOf(message)) {
        const Verdict verdict = Judge(message);
        if (verdict == Verdict::Unknown)
            return COMMSERV_RC_HANDLED; // obeyed or refused once the router has answered
        if (verdict == Verdict::No) {
            if (guard->kind)
                Refuse(*guard->kind, message->address);
            return COMMSERV_RC_HANDLED;
        }
    }
    ChannelRegistry::Instance().Dispatch(message);
    switch (message->msgClass) {
    case COMMSERV_CLASS_SYSTEM:
        OnSystemEvent(message);
        return COMMSERV_RC_HANDLED;
    case COMMSERV_CLASS_TEXT:
        OnTextCommand(message);
        return COMMSERV_RC_HANDLED;
    default:
        return OnUserMessage(message, reply);
    }
}

} // namespace

std::uint32_t OnCommServMessage(CommServMsg* message, CommServMsg* reply)
{
    // Nothing may escape into the messaging library's thread.
    try {
        return Route(message, reply);
    } catch (const std::exception& e) {
        DebugTrace(u"OnCommServMessage: %S\n", e.what());
    } catch (...) {
        DebugTrace(u"OnCommServMessage: unknown exception\n");
    }
    return COMMSERV_RC_HANDLED;
}

void FlushSenderRefusals(bool force) { FlushRefusals(force); }

bool KeepCommServMessage(const CommServMsg* message)
{
    if (!message || !message->address[0])
        return true;
    std::optional<Guarded> guard = GuardOf(message);
    if (!guard)
        return true;
    if (IsDataServer(message->address))
        return true;
    if (OperatorAnswers::Instance().Peek(SenderKey(message->address), GetClock().NowMs()) != Verdict::No)
        return true; // an operator, or not known yet: the callback judges it
    if (guard->kind)
        Refuse(*guard->kind, message->address);
    return false;
}

void SetDataServerEventSink(DataServerEventSink* sink) { g_sink.store(sink, std::memory_order_release); }
DataServerEventSink* GetDataServerEventSink() { return g_sink.load(std::memory_order_acquire); }

CommServMsgPayload::CommServMsgPayload(const CommServMsg& source)
{
    valid = CommServConstructMsgCopy(&message, &source) != 0;
}

CommServMsgPayload::~CommServMsgPayload()
{
    if (valid)
        CommServDestructMsg(&message);
}
