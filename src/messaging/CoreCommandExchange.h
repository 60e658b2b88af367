#pragma once
// The administrator's core commands: one exchange with the check service at "ROOT.master", the
// confirmation and result boxes around it, the revoke page's form, and the console's "help" list.
#include "CoreCommandBody.h"
#include "CoreMsgReply.h"

#include "CommServ.h"
#include "PackedTime.h"

#include <QString>
#include <QStringList>

// Sends the command text (narrowed to the configured code page) as class 126, type 0, one "c" text,
// to "ROOT.master" and waits. Returns the severity (the reply's result; 0 is success) and sets the
// moment and the reply text (reply_text from its code page followed by info_text). A transport
// error gives -1 and "CommServ Error: <text>\n"; a reply that does not parse gives -1 and
// "COREMSG reply parse error".
int CoreCommandExchange(const QString& command, PackedTime& moment, QString& replyText,
                        CommServSession& session = CommServDefaultSession());

// "%s\nseverity: %d\n%s" of the moment (dd/mm/yy hh:mm:ss), the severity and the text.
QString FormatCoreCommandResult(const PackedTime& moment, int severity, const QString& replyText);
// The revoke page's status text: "%s severity %d %s", or the error text for -1.
QString FormatRevokeStatus(const PackedTime& moment, int severity, const QString& replyText);

// Asks "Confirm command execution with text: " and the text (caption "Confirmation", OK and
// Cancel); on OK sends "core " and the text with SendCoreCommand. False when cancelled.
bool ConfirmCoreCommand(const QString& command, CommServSession& session = CommServDefaultSession());
// Runs the exchange and shows its outcome: the error text for -1, else the result form above, with
// the error icon when the severity is not 0 and the information icon when it is. Returns the severity.
int SendCoreCommand(const QString& fullCommand, CommServSession& session = CommServDefaultSession());
// "core exit": sent only after "DANGER: System will be stopped!\n\nDo You Want to Continue?" was
// answered Yes three times in a row. False when any answer was No.
bool SendCoreExit(CommServSession& session = CommServDefaultSession());

// The console's command list: "core help <pos>" page by page until the list is whole, a page adds
// nothing, or a reply is refused or out of place. On failure the list is empty and errorText says
// why.
QStringList FetchCoreCommandList(QString& errorText, CommServSession& session = CommServDefaultSession());
