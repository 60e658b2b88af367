// The common reply of the back server and the check service: any body is read or refused, and
// what is read gives its texts and flags without reading past the body.
#include "CoreMsgReply.h"
#include "FuzzInput.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> body(data, data + size);
    CoreMsgReply reply;
    if (Failed(UnpackCoreMsgReply(reply, body.data(), static_cast<std::uint32_t>(body.size())))) return 0;
    if (std::strlen(reply.info_text) > 255 || std::strlen(reply.reply_text) > 255) std::abort();
    (void)CoreMsgReplyText(reply);
    (void)ReplyInfoNumber(reply, "id");
    (void)ReplyFlag(reply);
    (void)IsOrderReplyAccepted(reply);
    (void)JudgeQuoteSideReply(reply, 7);
    return 0;
}
