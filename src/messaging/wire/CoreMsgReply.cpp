/*
 * Reads, writes and interprets the common reply. Unpacking goes through local variables into a
 * CoreMsgReply, packing sends the same seven fields in the same order, and the functions after
 * them draw the user's text, the numbers in info_text and the dialogs' decisions from the filled
 * record.
 */
#include "CoreMsgReply.h"

#include "CodePage.h"

#include <cstdlib>
#include <cstring>

Result UnpackCoreMsgReply(CoreMsgReply& reply, MsgRecord& rec)
{
    MsgCursor cursor = rec.Cursor();
    std::uint8_t result = 0;
    std::uint32_t number = 0, codePage = 0;
    std::uint8_t moment[8];
    const char* info = nullptr;
    const char* text = nullptr;
    std::uint16_t status = 0;
    const Result r = UnpackFields(cursor, CoreMsgReply::kLetters, &result, &number, moment, &info, &text,
                                  &codePage, &status);
    // The record's read position moves on even when unpacking failed.
    rec.readPos = cursor.pos;
    if (r != 0) return r;
    const PackedTime t = PackedTime::FromBytes(moment);
    // The last check before the reply is written; doing it any later would leave a half-filled
    // reply on failure.
    if (PackedTimeValidate(t) != 0) return FieldError(2);
    reply.result = result;
    reply.number = number;
    reply.moment = t;
    CopyFixedText(reply.info_text, info, sizeof reply.info_text);
    CopyFixedText(reply.reply_text, text, sizeof reply.reply_text);
    reply.code_page = codePage;
    reply.status = status;
    return 0;
}

Result UnpackCoreMsgReply(CoreMsgReply& reply, const std::uint8_t* body, std::uint32_t length)
{
    MsgRecord rec;
    if (length > 0 && rec.SetBody(body, length) != 0) return R_NO_MEMORY;
    return UnpackCoreMsgReply(reply, rec);
}

Result PackCoreMsgReply(MsgRecord& rec, const CoreMsgReply& reply)
{
    std::uint8_t moment[8];
    reply.moment.ToBytes(moment);
    // strnlen keeps the read inside the array even if no NUL is in it; the string then supplies
    // the NUL that c_str needs.
    const std::string info(reply.info_text, strnlen(reply.info_text, sizeof reply.info_text));
    const std::string text(reply.reply_text, strnlen(reply.reply_text, sizeof reply.reply_text));
    return rec.Pack(CoreMsgReply::kLetters, int(reply.result), reply.number, static_cast<const void*>(moment),
                    info.c_str(), text.c_str(), reply.code_page, int(reply.status));
}

Result SetCoreMsgReplyTexts(CoreMsgReply& reply, std::string_view info, std::string_view text)
{
    // 255 bytes leave room for the NUL in the 256-byte arrays. Both texts are checked before
    // either is changed.
    if (info.size() > 255 || text.size() > 255) return R_OVERFLOW;
    if (info.find('\0') != std::string_view::npos || text.find('\0') != std::string_view::npos) return R_BAD_VALUE;
    // Clearing the whole array ends the new text with a NUL and leaves nothing of a longer old
    // one.
    std::memset(reply.info_text, 0, sizeof reply.info_text);
    std::memset(reply.reply_text, 0, sizeof reply.reply_text);
    std::memcpy(reply.info_text, info.data(), info.size());
    std::memcpy(reply.reply_text, text.data(), text.size());
    return 0;
}

std::u16string CoreMsgReplyText(const CoreMsgReply& reply)
{
    const std::string_view bytes(reply.reply_text, strnlen(reply.reply_text, sizeof reply.reply_text));
    return NarrowToWide(bytes, CodePageName(reply.code_page));
}

std::optional<long> ReplyInfoNumber(const CoreMsgReply& reply, const char* key)
{
    const std::string info(reply.info_text, strnlen(reply.info_text, sizeof reply.info_text));
    const std::string pattern = std::string(key) + "=";
    const auto at = info.find(pattern);
    if (at == std::string::npos) return std::nullopt;
    // Reading stops at the first character that is not part of the number: "id=57;flag=2" gives 57
    // for "id". A key with no digits after it gives 0, not none.
    return std::strtol(info.c_str() + at + pattern.size(), nullptr, 10);
}

std::int32_t ReplyFlag(const CoreMsgReply& reply)
{
    const auto v = ReplyInfoNumber(reply, "flag");
    return v ? static_cast<std::int32_t>(*v) : -1;
}

bool IsOrderReplyAccepted(const CoreMsgReply& reply)
{
    return reply.result == 0 && reply.status != REPLY_STATUS_NOT_ACCEPTED;
}

QuoteSideUpdate JudgeQuoteSideReply(const CoreMsgReply& reply, std::uint32_t currentNumber)
{
    QuoteSideUpdate u;
    // Set before the refusal test, so a refused side also gets its current number back.
    u.number = currentNumber;
    // Status 231 counts as handled even with a non-zero result. With current number 40 and reply
    // number 57, result 0 and status 0 give 57, status 231 keeps 40, and result 1 with status 0 is
    // refused with 40.
    if (reply.result != 0 && reply.status != REPLY_STATUS_KEEP_NUMBER) return u;
    u.handled = true;
    if (reply.result == 0 && reply.status != REPLY_STATUS_KEEP_NUMBER) u.number = reply.number;
    u.flag = ReplyFlag(reply);
    return u;
}
