// The chat service through the program's messaging session: [Root] ChatServ, class byte 252,
// header byte 12, texts in the configured code page.
#include "ChatConsole.h"

#include "CodePage.h"
#include "CommConnection.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <string>

namespace {

// Every type below is sent in class 252 except kPresence, which AskPresence sends in class 0.
constexpr std::uint8_t kChatClass = 252;
constexpr std::uint16_t kPresence = 0x501, kOpen = 0x521, kText = 0x522, kHold = 0x523, kHangup = 0x524;

// The view carries its own length, so the conversion does not depend on a terminating zero. The
// result is a temporary at each call; c_str() on it stays valid only to the end of the full
// expression, which is long enough for the compose calls below.
std::string Narrow(const QString& text)
{
    return WideToNarrow(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

// A null pointer becomes an empty string. toString() makes the copy before the temporary behind
// the view is destroyed at the end of the statement.
QString Wide(const char* narrow) { return QStringView(NarrowToWide(narrow ? narrow : "")).toString(); }

// A message to the chat service, released when it goes out of scope.
struct ChatMsg {
    // The member initialiser zeroes msg before the library sees it. ok needs both the construction
    // and the address to succeed, so test it before composing or posting; class, type and header
    // are set either way.
    explicit ChatMsg(std::uint16_t type, const std::string& to = CommConnection::GetChatServAddress(),
                     std::uint8_t msgClass = kChatClass)
    {
        ok = CommServConstructMsg(&msg) && CommServSetMsgToAddress(&msg, to.c_str());
        msg.msgClass = msgClass;
        msg.type = type;
        msg.header = COMMSERV_HEADER_TEXT;
    }
    ~ChatMsg() { CommServDestructMsg(&msg); }
    // A copy would have the destructor release the same library message twice.
    ChatMsg(const ChatMsg&) = delete;
    ChatMsg& operator=(const ChatMsg&) = delete;
    CommServMsg msg{};
    bool ok = false;
};

using TextDone = std::function<void(const QString& error)>;

// Runs on the messaging library's thread: hands the outcome to the user-interface thread.
void OnTextReply(CommServMsg* reply, void* context)
{
    // Takes back the ownership that SendText gave up, so the closure is freed on every path,
    // including the early return when no application object exists.
    std::unique_ptr<TextDone> done(static_cast<TextDone*>(context));
    // No reply at all counts as a timeout. A reply without an error leaves the string empty, and
    // that is how the caller recognises success.
    const char* failure = reply ? CommServGetReplyError(reply) : "timeout";
    const QString error = failure ? Wide(failure) : QString();
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // A shared_ptr keeps the lambda copyable, which a captured unique_ptr would not. The closure
    // must hold a callable, since an empty std::function throws when called.
    QMetaObject::invokeMethod(app, [done = std::shared_ptr<TextDone>(std::move(done)), error] { (*done)(error); },
                              Qt::QueuedConnection);
}

class CommServChatLink final : public ChatLink {
public:
    void WatchChannel() override { CommConnection::WatchChatServ(); }

    void AskPresence(const QString& firm) override
    {
        // Goes to the firm's own address, not to the chat service: firm "ABC" gives "$@ABC."
        // followed by ClientName. It is posted, so no reply is waited for here.
        ChatMsg m(kPresence, "$@" + Narrow(firm) + "." + CommConnection::ClientName, 0);
        if (m.ok) CommServPostMsg(&m.msg);
    }

    // Sends synchronously: the calling thread waits for the reply that carries the call's id. On
    // false, error holds the reason and id must not be used.
    bool OpenCall(const QString& peer, std::uint32_t& id, QString& error) override
    {
        ChatMsg m(kOpen);
        CommServMsg reply{};
        CommServConstructMsg(&reply);
        // The zero fills the place where the later messages carry the call id, as none exists yet.
        bool ok = m.ok && CommServMsgCompose(&m.msg, "4c", 0u, Narrow(peer).c_str());
        if (!ok) error = QStringLiteral("Bad address");
        else if (!CommServSendMsg(&m.msg, &reply)) {
            // The reply's own error is preferred; the library's last error serves when the reply
            // names none.
            const char* failure = CommServGetReplyError(&reply);
            error = Wide(failure ? failure : CommServGetLastError());
            ok = false;
        } else if (!CommServMsgParse(&reply, "4", &id)) {
            error = QStringLiteral("Bad reply");
            ok = false;
        }
        CommServDestructMsg(&reply);
        return ok;
    }

    // True means only that the send was started; the outcome comes later through done. On false
    // the reason is in error and done is dropped uncalled by this method.
    bool SendText(std::uint32_t id, const QString& peer, const QString& text, TextDone done, QString& error) override
    {
        ChatMsg m(kText);
        if (!m.ok || !CommServMsgCompose(&m.msg, "4cc", id, Narrow(peer).c_str(), Narrow(text).c_str())) {
            error = QStringLiteral("Bad address");
            return false;
        }
        // The unique_ptr keeps the closure until the library has accepted the send, so a refused
        // send frees it on return. The completion may already have run and freed it when release()
        // is reached, which does no harm because release() only lets go of the pointer.
        auto context = std::make_unique<TextDone>(std::move(done));
        if (!CommServAsynchSendMsg(&m.msg, &OnTextReply, context.get())) {
            error = Wide(CommServGetLastError());
            return false;
        }
        context.release(); // the completion frees it
        return true;
    }

    void Hold(std::uint32_t id, const QString& peer, bool hold) override
    {
        ChatMsg m(kHold);
        if (m.ok && CommServMsgCompose(&m.msg, "4c1", id, Narrow(peer).c_str(), hold ? 1 : 0)) CommServPostMsg(&m.msg);
    }

    void HangUp(std::uint32_t id, const QString& peer) override
    {
        ChatMsg m(kHangup);
        if (m.ok && CommServMsgCompose(&m.msg, "4c", id, Narrow(peer).c_str())) CommServPostMsg(&m.msg);
    }

    // Class, type and header are echoed from the request. A non-empty refusal travels as the
    // reply's error and held is then not sent; otherwise the body is a single 1 or 0.
    void AnswerText(const CommServMsg& request, bool held, const QString& refusal) override
    {
        CommServMsg reply{};
        if (!CommServConstructMsg(&reply)) return;
        reply.msgClass = request.msgClass;
        reply.type = request.type;
        reply.header = request.header;
        if (!refusal.isEmpty()) CommServSetReplyError(&reply, Narrow(refusal).c_str());
        else CommServMsgCompose(&reply, "1", held ? 1 : 0);
        CommServReplyMsg(&request, &reply);
        CommServDestructMsg(&reply);
    }

    void Log(const QString& line) override { CommServPrint(Narrow(line).c_str()); }
};

} // namespace

std::unique_ptr<ChatLink> MakeCommServChatLink() { return std::make_unique<CommServChatLink>(); }
