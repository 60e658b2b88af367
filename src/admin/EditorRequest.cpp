/*
 * Carries an editor page's input into a packed request and the service's reply back to the page.
 * Text goes through the field copiers into a message body, the composed record goes into a
 * CommServMsg, and JudgeEditorReply reduces the send result and reply to a status, a failure flag
 * and perhaps an id. NarrowFieldFits has to be asked before CopyNarrowField, because the copy cuts
 * without telling. The functions keep no state between calls.
 */
#include "EditorRequest.h"

#include "CFEDataObject.h"

#include "CodePage.h"
#include "CommServRecord.h"
#include "RequestCycle.h"

#include <algorithm>
#include <cstring>

std::optional<std::uint32_t> ReadRecordIdText(const QString& text)
{
    const QString head = text.left(19);
    qsizetype i = 0;
    while (i < head.size() && (head[i] == u' ' || head[i] == u'\t' || head[i] == u'\n' || head[i] == u'\r' ||
                               head[i] == u'\v' || head[i] == u'\f'))
        ++i;
    bool negative = false;
    if (i < head.size() && (head[i] == u'+' || head[i] == u'-')) {
        negative = head[i] == u'-';
        ++i;
    }
    std::uint64_t value = 0;
    for (; i < head.size() && head[i] >= u'0' && head[i] <= u'9'; ++i) {
        value = value * 10 + static_cast<std::uint64_t>(head[i].unicode() - u'0');
        // 4294967295 passes, 4294967296 gives nullopt.
        if (value > 0xFFFFFFFFull) return std::nullopt; // at most 19 digits: no wrap before this
    }
    // "-0" still reads as 0, while "-5" is refused instead of wrapping to a huge id.
    if (negative && value != 0) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

void CopyNarrowField(char* field, std::size_t n, const QString& text)
{
    if (n == 0) return;
    std::memset(field, 0, n);
    const std::string narrow =
        WideToNarrow(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
    // A text ends at its first NUL, as the field will be read.
    const std::size_t len = std::min({narrow.size(), n - 1, std::strlen(narrow.c_str())});
    // With n = 8 a ten-byte text leaves seven bytes; the eighth stays zero from the memset and
    // ends the string.
    std::memcpy(field, narrow.data(), len);
}

bool NarrowFieldFits(std::size_t n, const QString& text)
{
    if (n == 0) return text.isEmpty();
    const std::string narrow =
        WideToNarrow(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
    // Bytes after conversion are counted, not characters, since a code page may need more than one
    // byte for a character.
    return narrow.size() <= n - 1;
}

void CopyWideField(char16_t* field, std::size_t n, const QString& text)
{
    if (n == 0) return;
    std::fill(field, field + n, u'\0');
    std::size_t len = std::min(static_cast<std::size_t>(text.size()), n - 1);
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    for (std::size_t k = 0; k < len; ++k) {
        if (units[k] == u'\0') break;
        field[k] = units[k];
    }
}

std::string EditorBackServAddress()
{
    RequestMessaging& messaging = GetRequestMessaging();
    if (auto* session = dynamic_cast<SessionRequestMessaging*>(&messaging)) return BackServAddress(session->Session());
    return BackServAddress();
}

bool ComposeEditorMessage(const MsgRecord& record, CommServMsg& request)
{
    // Nonzero means success here, the reverse of PackBody and SetAddress, where zero does.
    return MsgRecordToCommMsg(request, record) != 0;
}

EditorReplyView JudgeEditorReply(int result, const CommServMsg& reply, ReplyTextCoding coding)
{
    const RequestOutcome outcome = JudgeCoreMsgReply(result, &reply);
    EditorReplyView view;
    view.status = outcome.text;
    // Without a reply the view keeps its defaults: failed, and no new id.
    if (outcome.kind != RequestOutcome::Kind::Replied) return view;
    if (coding == ReplyTextCoding::AnsiCodePage) {
        const char* text = outcome.reply.reply_text;
        // The bound stops the read at the array's end when the text fills it without a NUL.
        const std::u16string status = NarrowToWide(std::string_view(text, strnlen(text, sizeof outcome.reply.reply_text)));
        view.status = QStringView(status).toString();
    }
    view.failed = outcome.reply.result != 0;
    if (!view.failed) view.newId = outcome.reply.number;
    return view;
}

QString DroppedColumnText(const CFEDataObject& data, const char* column)
{
    QString text;
    const int c = data.FindColumn(QString::fromLatin1(column));
    if (c >= 0) data.GetText(c, -1, text);
    return text;
}

std::uint32_t DroppedColumnNumber(const CFEDataObject& data, const char* column)
{
    std::uint32_t value = 0;
    const int c = data.FindColumn(QString::fromLatin1(column));
    if (c >= 0) data.GetInt(c, -1, value);
    return value;
}
