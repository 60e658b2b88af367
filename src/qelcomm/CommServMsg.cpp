// Message objects: construct, copy, destruct, address and body.
#include "CommServ.h"

#include <cstdlib>
#include <cstring>

namespace {

void ClearMsg(CommServMsg* m)
{
    m->msgClass = 0;
    m->type = 0;
    m->header = 0;
    std::memset(m->address, 0, sizeof m->address);
    m->body = nullptr;
    m->bodyLength = 0;
    m->bodyCapacity = 0;
    m->sessionId = 0;
    m->replyToken = 0;
    m->replyError = nullptr;
}

char* DupText(const char* text)
{
    const std::size_t n = std::strlen(text) + 1;
    auto* p = static_cast<char*>(std::malloc(n));
    if (p) std::memcpy(p, text, n);
    return p;
}

} // namespace

int CommServConstructMsg(CommServMsg* message)
{
    if (!message) return 0;
    ClearMsg(message);
    return 1;
}

int CommServConstructMsgCopy(CommServMsg* copy, const CommServMsg* source)
{
    if (!copy || !source) return 0;
    ClearMsg(copy);
    copy->msgClass = source->msgClass;
    copy->type = source->type;
    copy->header = source->header;
    std::memcpy(copy->address, source->address, sizeof copy->address);
    copy->address[COMMSERV_ADDRESS_SIZE - 1] = '\0';
    copy->sessionId = source->sessionId;
    copy->replyToken = source->replyToken;
    if (source->replyError && !(copy->replyError = DupText(source->replyError))) return 0;
    if (!CommServSetMsgBody(copy, source->body, source->bodyLength)) {
        CommServDestructMsg(copy);
        return 0;
    }
    return 1;
}

void CommServDestructMsg(CommServMsg* message)
{
    if (!message) return;
    std::free(message->body);
    std::free(message->replyError);
    ClearMsg(message);
}

int CommServSetMsgToAddress(CommServMsg* message, const char* address)
{
    if (!message) return 0;
    if (!address) address = "";
    const std::size_t n = std::strlen(address);
    if (n >= COMMSERV_ADDRESS_SIZE) return 0;
    std::memcpy(message->address, address, n + 1);
    return 1;
}

int CommServSetMsgBody(CommServMsg* message, const void* body, std::uint32_t length)
{
    if (!message) return 0;
    if (!body || length == 0) {
        message->bodyLength = 0;
        return 1;
    }
    if (length > COMMSERV_MAX_BODY) return 0;
    if (length > message->bodyCapacity) {
        auto* p = static_cast<std::uint8_t*>(std::realloc(message->body, length));
        if (!p) return 0;
        message->body = p;
        message->bodyCapacity = length;
    }
    std::memmove(message->body, body, length);
    message->bodyLength = length;
    return 1;
}

const char* CommServGetReplyError(const CommServMsg* reply)
{
    return reply ? reply->replyError : nullptr;
}

int CommServSetReplyError(CommServMsg* reply, const char* text)
{
    if (!reply) return 0;
    char* copy = nullptr;
    if (text && !(copy = DupText(text))) return 0;
    std::free(reply->replyError);
    reply->replyError = copy;
    return 1;
}
