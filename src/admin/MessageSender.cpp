#include "MessageSender.h"

#include "CodePage.h"
#include "EditorForms.h"
#include "RequestCycle.h"
#include "VoiceNotices.h"

#include <string>

namespace {

std::string Narrow(const QString& text)
{
    return WideToNarrow(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

} // namespace

bool AdminMessageFields::Compose(CommServMsg& message) const
{
    message.type = kAdminMessageType;
    message.header = COMMSERV_HEADER_TEXT;
    const std::string to = Narrow(address);
    const std::string body = Narrow(text);
    // A text ends at its first NUL, as the receiver reads it.
    return CommServSetMsgToAddress(&message, to.c_str()) && CommServMsgCompose(&message, "c", body.c_str());
}

bool PostAdminMessage(const AdminMessageFields& fields)
{
    RequestMessaging& messaging = GetRequestMessaging();
    CommServMsg message{};
    if (!messaging.ConstructMsg(&message)) return false;
    const bool sent = fields.Compose(message) && messaging.PostMsg(&message);
    messaging.DestructMsg(&message);
    return sent;
}

CMessageAdminDlg::CMessageAdminDlg(QWidget* parent) : CAdminEditorDlg(parent) {}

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
    const bool sent = PostAdminMessage(fields_);
    SetStatus(QString::fromLatin1(sent ? kSendOkText : kRequestSendFailedText), !sent);
    if (!sent) VoiceBeep(kVoiceBeepError);
    UpdateData(false);
}

void CMessageAdminDlg::ClearFields()
{
    fields_.address.clear();
    fields_.text.clear();
}

void CMessageAdminDlg::OnCancel()
{
    ClearFields();
    SetStatus(QString(), false);
    UpdateData(false);
}
