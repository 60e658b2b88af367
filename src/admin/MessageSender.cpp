/*
 * Turns the page's two texts into one message for the messaging library and watches for word that
 * its address is gone. OnOK reads the fields, starts the watch and then posts; a report comes in
 * through the channel registry, crosses to the page as a posted message and is compared with
 * watched_. That string is the state shared by these paths: while it is set, an entry stands in
 * the registry, and StopWatching removes both together.
 */
#include "MessageSender.h"

#include "ChannelRegistry.h"
#include "CodePage.h"
#include "EditorForms.h"
#include "RequestCycle.h"
#include "VoiceNotices.h"
#include "WindowMessages.h"

#include <string>

namespace {

// The view covers the QString's own UTF-16 units without copying them, so it holds only for the
// length of this call.
std::string Narrow(const QString& text)
{
    return WideToNarrow(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

static_assert(sizeof(void*) >= sizeof(WindowId), "the page's id travels as the registry's context");

// The context is the page's id and not a pointer to it, so a late report can name a destroyed page
// without touching its memory.
void* ContextOf(WindowId id) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(id)); }

// On the messaging thread: the page learns of it on its own thread (a page gone by then drops it).
void OnAddressGone(const char* address, void* context)
{
    const auto page = static_cast<WindowId>(reinterpret_cast<std::uintptr_t>(context));
    PostFeMessage(page, UM_POSTOBJECT, 0, 0, std::make_unique<PayloadOf<std::string>>(address ? address : ""));
}

} // namespace

std::string AdminMessageFields::WireAddress() const { return Narrow(address); }

bool AdminMessageFields::Compose(CommServMsg& message) const
{
    message.type = kAdminMessageType;
    message.header = COMMSERV_HEADER_TEXT;
    const std::string to = WireAddress();
    const std::string body = Narrow(text);
    // A text ends at its first NUL, as the receiver reads it.
    return CommServSetMsgToAddress(&message, to.c_str()) && CommServMsgCompose(&message, "c", body.c_str());
}

bool PostAdminMessage(const AdminMessageFields& fields)
{
    RequestMessaging& messaging = GetRequestMessaging();
    CommServMsg message{};
    // A message that was constructed is destructed below whether composing and posting worked or
    // not; a failed construction returns without that step.
    if (!messaging.ConstructMsg(&message)) return false;
    const bool sent = fields.Compose(message) && messaging.PostMsg(&message);
    messaging.DestructMsg(&message);
    return sent;
}

CMessageAdminDlg::CMessageAdminDlg(QWidget* parent) : CAdminEditorDlg(parent)
{
    watchEnd_.setSingleShot(true);
    connect(&watchEnd_, &QTimer::timeout, this, [this] { StopWatching(); });
    HandleMessage(UM_POSTOBJECT, [this](FeMessage& m) -> std::intptr_t {
        const auto gone = m.TakePayload<PayloadOf<std::string>>();
        // A report for an earlier address may still be queued when the next send starts, so it
        // counts only if its text equals the address watched now.
        if (!gone || watched_.empty() || gone->value != watched_) return 0;
        StopWatching();
        SetStatus(QString::fromLatin1(kSendAddressGoneText), true);
        VoiceBeep(kVoiceBeepError);
        return 0;
    });
}

CMessageAdminDlg::~CMessageAdminDlg() { StopWatching(); }

void CMessageAdminDlg::Watch(const std::string& address)
{
    watched_ = address;
    ChannelRegistry::Instance().Register(address.c_str(), &OnAddressGone, ContextOf(Id()));
    watchEnd_.start(kSendReportWindowMs);
}

void CMessageAdminDlg::StopWatching()
{
    watchEnd_.stop();
    if (watched_.empty()) return;
    // The entry is found by the address and context it was registered with, so watched_ is cleared
    // only after this call.
    ChannelRegistry::Instance().Unregister(watched_.c_str(), ContextOf(Id()));
    watched_.clear();
}

bool CMessageAdminDlg::CreatePage(QWidget* strip)
{
    if (!BuildPage(kMessageTemplate, strip)) return false;
    BindText(5009, &fields_.address);
    BindText(1016, &fields_.text);
    ConnectButtons(false);
    return true;
}

void CMessageAdminDlg::OnOK()
{
    UpdateData(true);
    StopWatching();
    // Listening starts before the post, so that an answer at once cannot come first.
    const std::string to = fields_.WireAddress();
    // An empty address is not watched, because an empty watched_ stands for no watch.
    if (!to.empty()) Watch(to);
    const bool sent = PostAdminMessage(fields_);
    if (!sent) StopWatching();
    SetStatus(QString::fromLatin1(sent ? kSendOkText : kRequestSendFailedText), !sent);
    if (!sent) VoiceBeep(kVoiceBeepError);
    UpdateData(false);
}

void CMessageAdminDlg::ClearFields()
{
    StopWatching();
    fields_.address.clear();
    fields_.text.clear();
}

void CMessageAdminDlg::OnCancel()
{
    ClearFields();
    SetStatus(QString(), false);
    UpdateData(false);
}
