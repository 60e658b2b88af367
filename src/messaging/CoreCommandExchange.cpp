/*
 * Sends a text command to the check service, waits for the answer and turns it into a severity and
 * a text for a message box or status line. The commands all go through CoreCommandExchange:
 * SendCoreCommand shows its outcome in a box, ConfirmCoreCommand and SendCoreExit ask first and
 * then call SendCoreCommand, and FetchCoreCommandList repeats the exchange page by page without a
 * box. Severity -1 marks a failed exchange, for which only the text has meaning.
 */
#include "CoreCommandExchange.h"

#include "CodePage.h"
#include "CommServRecord.h"
#include "Notifier.h"

namespace {

// Pairs construct with destruct, so every early return of the exchange releases both messages; a
// copy would destruct the same contents twice.
struct ScopedMsg
{
    CommServMsg msg;
    ScopedMsg() { CommServConstructMsg(&msg); }
    ~ScopedMsg() { CommServDestructMsg(&msg); }
    ScopedMsg(const ScopedMsg&) = delete;
    ScopedMsg& operator=(const ScopedMsg&) = delete;
};

QString FromNarrow(const char* text)
{
    return QStringView(NarrowToWide(text ? text : "")).toString();
}

QString MomentText(const PackedTime& moment)
{
    return QStringView(moment.FormatDateTime()).toString();
}

} // namespace

int CoreCommandExchange(const QString& command, PackedTime& moment, QString& replyText, CommServSession& session)
{
    ScopedMsg request, reply;
    const std::string narrow = WideToNarrow(command.toStdU16String());
    std::vector<std::uint8_t> body;
    if (PackCoreCommandBody(body, narrow) != 0 ||
        !CommServSetMsgBody(&request.msg, body.data(), static_cast<std::uint32_t>(body.size())) ||
        !CommServSetMsgToAddress(&request.msg, kCoreCommandAddress)) {
        replyText = QStringLiteral("CommServ Error: %1\n").arg(QStringLiteral("Send Failed"));
        return -1;
    }
    request.msg.msgClass = CORE_COMMAND_CLASS;
    request.msg.type = CORE_COMMAND_TYPE;
    const int sent = session.SendMsg(&request.msg, &reply.msg);
    // The reply's own error text is looked at before the send result, so the specific cause is
    // reported; a failed send without such a text ends in the parse error below.
    if (const char* error = CommServGetReplyError(&reply.msg)) {
        replyText = QStringLiteral("CommServ Error: %1\n").arg(FromNarrow(error));
        return -1;
    }
    MsgRecord rec;
    CoreMsgReply parsed;
    if (!sent || MsgRecordFromCommMsg(rec, reply.msg) != 0 || UnpackCoreMsgReply(parsed, rec) != 0) {
        // Never taken as success: a reply that does not read is an error.
        replyText = QString::fromLatin1(kReplyParseError);
        return -1;
    }
    // The caller's moment is written only here, so after a failure it keeps its earlier value.
    moment = parsed.moment;
    replyText = QStringView(CoreMsgReplyText(parsed)).toString() + FromNarrow(parsed.info_text);
    return parsed.result;
}

QString FormatCoreCommandResult(const PackedTime& moment, int severity, const QString& replyText)
{
    return QStringLiteral("%1\nseverity: %2\n%3").arg(MomentText(moment)).arg(severity).arg(replyText);
}

QString FormatRevokeStatus(const PackedTime& moment, int severity, const QString& replyText)
{
    // Tested first because a failed exchange filled in no moment to format.
    if (severity == -1) return replyText;
    return QStringLiteral("%1 severity %2 %3").arg(MomentText(moment)).arg(severity).arg(replyText);
}

bool ConfirmCoreCommand(const QString& command, CommServSession& session)
{
    const QString text = QStringLiteral("Confirm command execution with text: ") + command;
    if (GetNotifier().MessageBox(text.toStdU16String(), u"Confirmation", BoxButtons::OkCancel, BoxIcon::Question) !=
        BoxAnswer::Ok)
        return false;
    // The box shows the text without its prefix, which is added only here: "help 0" goes out as
    // "core help 0". True means confirmed, whatever severity came back.
    SendCoreCommand(QString::fromLatin1(CoreCommandText("").c_str()) + command, session);
    return true;
}

int SendCoreCommand(const QString& fullCommand, CommServSession& session)
{
    PackedTime moment;
    QString text;
    const int severity = CoreCommandExchange(fullCommand, moment, text, session);
    const QString shown = severity == -1 ? text : FormatCoreCommandResult(moment, severity, text);
    GetNotifier().MessageBox(shown.toStdU16String(), u"", BoxButtons::Ok,
                             severity == 0 ? BoxIcon::Information : BoxIcon::Error);
    return severity;
}

bool SendCoreExit(CommServSession& session)
{
    for (int i = 0; i < 3; ++i) {
        // Enter answers No: stopping the system takes three deliberate Yes answers.
        if (GetNotifier().MessageBox(u"DANGER: System will be stopped!\n\nDo You Want to Continue?", u"",
                                     BoxButtons::YesNo, BoxIcon::Error, BoxAnswer::No) != BoxAnswer::Yes)
            return false;
    }
    SendCoreCommand(QStringLiteral("core exit"), session);
    return true;
}

QStringList FetchCoreCommandList(QString& errorText, CommServSession& session)
{
    errorText.clear();
    HelpListPager pager;
    // The pager keeps the position: NextCommand names the page wanted, and Feed takes the reply
    // and moves the state on, which ends the loop once no page is needed.
    while (pager.GetState() == HelpListPager::State::NeedPage) {
        PackedTime moment;
        QString text;
        const std::string command = CoreCommandText(pager.NextCommand());
        const int severity = CoreCommandExchange(QString::fromLatin1(command.c_str()), moment, text, session);
        // Only a failed exchange stops here; other severities go to the pager, which may end in
        // Failed with its own text.
        if (severity == -1) {
            errorText = text;
            return {};
        }
        pager.Feed(severity, text.toStdU16String());
    }
    if (pager.GetState() == HelpListPager::State::Failed) {
        errorText = QStringView(pager.ErrorText()).toString();
        return {};
    }
    QStringList list;
    for (const auto& item : pager.Items()) list << QStringView(item).toString();
    return list;
}
