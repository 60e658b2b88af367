// Message objects: construct, copy, destruct, address and body.
// The body codec first: its result names must come before the C library's access-mode macros.
#include "MsgRecord.h"
#include "CommServRecord.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Manages the memory behind a message record and converts its body to and from typed fields. A
// message owns two heap blocks, the body and the reply error, which the setters allocate and
// CommServDestructMsg frees. Construction must come first, because later calls free or grow
// whatever those pointers hold. Setting a body replaces it and composing appends to it, while
// parsing reads through a cursor and leaves the body as it is. The last two functions carry a
// message over to the codec's record and back.
void ClearMsg(CommServMsg* m)
{
    m->msgClass = 0;
    m->type = 0;
    m->header = 0;
    std::memset(m->address, 0, sizeof m->address);
    // Owned pointers are dropped here, not freed: a caller whose message holds blocks frees them
    // first.
    m->body = nullptr;
    m->bodyLength = 0;
    m->bodyCapacity = 0;
    m->sessionId = 0;
    m->replyToken = 0;
    m->replyError = nullptr;
}

// Uses malloc because the text is later released with std::free; null when memory runs out.
char* DupText(const char* text)
{
    const std::size_t n = std::strlen(text) + 1;
    auto* p = static_cast<char*>(std::malloc(n));
    if (p) std::memcpy(p, text, n);
    return p;
}

} // namespace

// Accepts uninitialised storage, so it frees nothing: used on a message that still owns blocks, it
// would leak them.
int CommServConstructMsg(CommServMsg* message)
{
    if (!message) return 0;
    ClearMsg(message);
    return 1;
}

// The target is overwritten without freeing, so it must own nothing yet. Session id and reply
// token come along, which lets CommServReplyMsg answer from the copy after the original is gone.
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
    // The reply error may already be allocated by now, so a failure here has to release it.
    if (!CommServSetMsgBody(copy, source->body, source->bodyLength)) {
        CommServDestructMsg(copy);
        return 0;
    }
    return 1;
}

// Ends in the constructed state, so the message can be used again and a second call frees only
// nulls.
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
    // 255 characters still fit with their NUL; 256 are refused and the old address stays.
    if (n >= COMMSERV_ADDRESS_SIZE) return 0;
    std::memcpy(message->address, address, n + 1);
    return 1;
}

int CommServSetMsgBody(CommServMsg* message, const void* body, std::uint32_t length)
{
    if (!message) return 0;
    // An empty body keeps the buffer and its capacity for the next one.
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
    // The source may lie inside this message's own buffer, hence memmove.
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
    // Copied before the old text is freed, so running out of memory leaves the old error in place.
    if (text && !(copy = DupText(text))) return 0;
    std::free(reply->replyError);
    reply->replyError = copy;
    return 1;
}

// ---- bodies by field letters (the body codec does the letters) --------------------------------


int CommServMsgVCompose(CommServMsg* message, const char* letters, va_list args)
{
    if (!message || !letters) return 0;
    thread_local std::vector<std::uint8_t> fields;
    fields.clear();
    // Packed into scratch first: a bad field leaves the body untouched.
    if (Failed(PackFieldsV(fields, letters, args))) return 0;
    if (fields.empty()) return 1;
    const std::uint64_t need = std::uint64_t(message->bodyLength) + fields.size();
    if (need > COMMSERV_MAX_BODY) return 0;
    if (need > message->bodyCapacity) {
        // Doubling keeps repeated appends cheap. With capacity 5 and 600 bytes needed, it goes
        // 256, 512, 1024.
        std::uint64_t cap = std::max<std::uint64_t>(256, std::uint64_t(message->bodyCapacity) * 2);
        while (cap < need) cap *= 2;
        // Still enough room, since need was checked against the same limit.
        cap = std::min<std::uint64_t>(cap, COMMSERV_MAX_BODY);
        auto* p = static_cast<std::uint8_t*>(std::realloc(message->body, cap));
        if (!p) return 0;
        message->body = p;
        message->bodyCapacity = static_cast<std::uint32_t>(cap);
    }
    std::memcpy(message->body + message->bodyLength, fields.data(), fields.size());
    message->bodyLength = static_cast<std::uint32_t>(need);
    return 1;
}

int CommServMsgCompose(CommServMsg* message, const char* letters, ...)
{
    va_list args;
    va_start(args, letters);
    const int r = CommServMsgVCompose(message, letters, args);
    va_end(args);
    return r;
}

int CommServMsgVParse(CommServMsg* message, const char* letters, va_list args)
{
    if (!message || !letters) return 0;
    MsgCursor cursor{message->body, message->bodyLength, 0};
    return Failed(UnpackFieldsV(cursor, letters, args)) ? 0 : 1;
}

int CommServMsgParse(CommServMsg* message, const char* letters, ...)
{
    va_list args;
    va_start(args, letters);
    const int r = CommServMsgVParse(message, letters, args);
    va_end(args);
    return r;
}

int CommServMsgBeginPartialParse(CommServMsg* message, CommServParseContext* context)
{
    if (!message || !context) return 0;
    context->position = 0;
    context->active = 1;
    return 1;
}

int CommServMsgVPartialParse(CommServMsg* message, CommServParseContext* context, const char* letters,
                             va_list args)
{
    if (!message || !context || !context->active || !letters) return 0;
    // A failed read parks the position one past the end: for 10 bytes, 11 stops here, while 10
    // (all read) passes.
    if (context->position > message->bodyLength) return 0;
    MsgCursor cursor{message->body, message->bodyLength, context->position};
    if (Failed(UnpackFieldsV(cursor, letters, args))) {
        // Nothing more can be read from this body with this context.
        context->position = message->bodyLength + 1;
        return 0;
    }
    context->position = cursor.pos;
    return 1;
}

int CommServMsgPartialParse(CommServMsg* message, CommServParseContext* context, const char* letters, ...)
{
    va_list args;
    va_start(args, letters);
    const int r = CommServMsgVPartialParse(message, context, letters, args);
    va_end(args);
    return r;
}

void CommServMsgEndPartialParse(CommServMsg*, CommServParseContext* context)
{
    if (context) {
        context->position = 0;
        context->active = 0;
    }
}

// ---- records ------------------------------------------------------------------------------------

Result MsgRecordFromCommMsg(MsgRecord& record, const CommServMsg& message)
{
    record.type = message.type;
    record.header = message.header;
    if (const Result r = record.SetAddress(message.address); Failed(r)) return r;
    return record.SetBody(message.body, message.bodyLength);
}

// The class, session id and reply token are not in the record, so the message keeps its own. On
// failure the type and header have already changed.
int MsgRecordToCommMsg(CommServMsg& message, const MsgRecord& record)
{
    message.type = record.type;
    message.header = record.header;
    if (!CommServSetMsgToAddress(&message, record.address ? record.address : "")) return 0;
    return CommServSetMsgBody(&message, record.body, record.length);
}
