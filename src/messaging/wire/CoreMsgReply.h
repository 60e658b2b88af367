#pragma once
// The common reply to every request of the back server and the check service, letters "14tcc42".
#include "MsgRecord.h"
#include "PackedTime.h"
#include "ResultCodes.h"

#include <cstdint>
#include <optional>
#include <string>

struct CoreMsgReply
{
    std::uint8_t result = 0;      // 0 when the request was carried out; anything else is a refusal
    std::uint32_t number = 0;     // on success the id of the row created or changed
    PackedTime moment;            // the server's time of the action
    char info_text[256] = {};     // machine-readable "key=value" data ("id=", "flag=")
    char reply_text[256] = {};    // the text for the user, in code page code_page
    std::uint32_t code_page = 0;  // Windows code page of reply_text
    std::uint16_t status = 0;     // a further reply code (201, 231 are read by the order dialogs)

    static constexpr const char* kLetters = "14tcc42";
};

// Status values the order and quote dialogs read.
constexpr std::uint16_t REPLY_STATUS_NOT_ACCEPTED = 201;
constexpr std::uint16_t REPLY_STATUS_KEEP_NUMBER = 231;

// Reads a reply from the record's read position. 0; R_BODY_TOO_SHORT for a body shorter than its
// seven fields; FieldError(2) (0x80000702) for an impossible moment. Texts longer than 255 bytes
// are cut to 255. On failure the reply is left unchanged.
Result UnpackCoreMsgReply(CoreMsgReply& reply, MsgRecord& rec);
// The same from body bytes.
Result UnpackCoreMsgReply(CoreMsgReply& reply, const std::uint8_t* body, std::uint32_t length);
// The answering side: appends the reply's seven fields.
Result PackCoreMsgReply(MsgRecord& rec, const CoreMsgReply& reply);
// Sets both texts of a reply; texts longer than 255 bytes are refused with R_OVERFLOW.
Result SetCoreMsgReplyTexts(CoreMsgReply& reply, std::string_view info, std::string_view text);

// The text shown for a reply that does not parse.
inline constexpr const char* kReplyParseError = "COREMSG reply parse error";

// reply_text in UTF-16, converted from its code page (an unknown code page still converts).
std::u16string CoreMsgReplyText(const CoreMsgReply& reply);

// The decimal number after the first "key=" in info_text (read as strtol does, base 10), or none
// when the key is missing. ReplyFlag gives -1 for a missing "flag=".
std::optional<long> ReplyInfoNumber(const CoreMsgReply& reply, const char* key);
std::int32_t ReplyFlag(const CoreMsgReply& reply);

// The order and quick-order dialogs: accepted when result is 0 and status is not 201.
bool IsOrderReplyAccepted(const CoreMsgReply& reply);

// One side of the two-sided quote dialog.
struct QuoteSideUpdate
{
    bool handled = false;         // false: refused, the side keeps everything
    std::uint32_t number = 0;     // the side's order number after the reply
    std::int32_t flag = -1;       // the side's flag for its next request
};
// result not 0 and status not 231: refused. result 0 and status not 231: the number becomes the
// reply's. Otherwise (231) the number is kept. Whenever handled, the flag comes from "flag=".
QuoteSideUpdate JudgeQuoteSideReply(const CoreMsgReply& reply, std::uint32_t currentNumber);
