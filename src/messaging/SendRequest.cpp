#include "SendRequest.h"

#include "CodePage.h"
#include "CommServRecord.h"
#include "Profile.h"

#include <cstring>

namespace {

std::string ReadRootAddress(CommServSession& session, const char16_t* key, const char* def)
{
    const char* ini = session.GetIniPath();
    if (!ini || !*ini) return def;
    const auto value = ProfileFile(std::string(ini)).Find(u"ROOT", key);
    if (!value) return def;
    // Addresses are 8-bit texts in the configured code page.
    std::string narrow = WideToNarrow(*value);
    if (narrow.size() > COMMSERV_ADDRESS_SIZE - 1) narrow.resize(COMMSERV_ADDRESS_SIZE - 1);
    return narrow;
}

// Holds a constructed message and releases it whatever happens.
struct ScopedMsg
{
    CommServMsg msg;
    ScopedMsg() { CommServConstructMsg(&msg); }
    ~ScopedMsg() { CommServDestructMsg(&msg); }
    ScopedMsg(const ScopedMsg&) = delete;
    ScopedMsg& operator=(const ScopedMsg&) = delete;
};

template <class Body>
int ApplyChecked(std::uint16_t kind, CommServMsg* message, const Body& record, CommServSession& session)
{
    if (!message || kind != CheckedKindOf(record)) return 0;
    const CheckedRequest req = MakeCheckedRequest(record);
    message->type = req.type;
    if (!CommServSetMsgBody(message, req.body.data(), static_cast<std::uint32_t>(req.body.size()))) return 0;
    if (!CommServSetMsgToAddress(message, CheckServSendAddress(session).c_str())) return 0;
    return 1;
}

// Composes a packed request in a message: type, header 13, address, body.
template <class Body>
bool Compose(CommServMsg& msg, std::uint16_t type, const Body& body, const std::string& address, QString& error)
{
    MsgRecord rec;
    rec.type = type;
    rec.header = COREMSG_HEADER;
    const Result packed = PackBody(rec, body);
    if (packed != 0) {
        error = packed == R_NO_MEMORY ? QStringLiteral("Out of memory") : QStringLiteral("Bad request field");
        return false;
    }
    if (rec.SetAddress(address.c_str()) != 0 || !MsgRecordToCommMsg(msg, rec)) {
        error = QStringLiteral("Send Failed");
        return false;
    }
    return true;
}

RequestOutcome ComposeFailure(const QString& text)
{
    RequestOutcome out;
    out.kind = RequestOutcome::Kind::SendFailed;
    out.text = text;
    return out;
}

std::uint16_t ComposeTypeOf(const MsgOrder&) { return CHECKED_KIND_ORDER; }
std::uint16_t ComposeTypeOf(const MsgTrade&) { return COREMSG_TRADE; }
std::uint16_t ComposeTypeOf(const MsgAssetOut&) { return CHECKED_KIND_ASSET_OUT; }

} // namespace

std::string BackServAddress(CommServSession& session)
{
    return ReadRootAddress(session, u"BackServ", "ROOT.BackServ");
}

std::string CheckServSendAddress(CommServSession& session)
{
    return ReadRootAddress(session, u"CheckServSend", "ROOT.master");
}

std::string RequestServiceAddress(RequestService service, CommServSession& session)
{
    return service == RequestService::CheckServer ? CheckServSendAddress(session) : BackServAddress(session);
}

int SendViaCheckServer(std::uint16_t kind, CommServMsg* message, const MsgOrder& record, CommServSession& session)
{
    return ApplyChecked(kind, message, record, session);
}

int SendViaCheckServer(std::uint16_t kind, CommServMsg* message, const MsgTrade& record, CommServSession& session)
{
    return ApplyChecked(kind, message, record, session);
}

int SendViaCheckServer(std::uint16_t kind, CommServMsg* message, const MsgAssetOut& record, CommServSession& session)
{
    return ApplyChecked(kind, message, record, session);
}

int SendViaCheckServer(std::uint16_t kind, CommServMsg* message, const MsgCryptoTest& record, CommServSession& session)
{
    return ApplyChecked(kind, message, record, session);
}

RequestOutcome JudgeCoreMsgReply(int sendResult, const CommServMsg* reply)
{
    RequestOutcome out;
    if (const char* error = reply ? CommServGetReplyError(reply) : nullptr) {
        out.kind = RequestOutcome::Kind::TransportError;
        out.text = QStringView(NarrowToWide(error)).toString();
        return out;
    }
    if (!sendResult || !reply) {
        out.kind = RequestOutcome::Kind::SendFailed;
        out.text = QStringLiteral("Send Failed");
        return out;
    }
    MsgRecord rec;
    if (MsgRecordFromCommMsg(rec, *reply) != 0 || UnpackCoreMsgReply(out.reply, rec) != 0) {
        out.kind = RequestOutcome::Kind::ParseError;
        out.text = QString::fromLatin1(kReplyParseError);
        out.reply = CoreMsgReply{};
        return out;
    }
    out.kind = RequestOutcome::Kind::Replied;
    out.text = QStringView(CoreMsgReplyText(out.reply)).toString();
    return out;
}

RequestOutcome ExchangeCoreMsg(CommServMsg* request, CommServSession& session)
{
    ScopedMsg reply;
    const int sent = session.SendMsg(request, &reply.msg);
    return JudgeCoreMsgReply(sent, &reply.msg);
}

template <class Body> RequestOutcome SendBackServRequest(std::uint16_t type, const Body& body, CommServSession& session)
{
    ScopedMsg request;
    QString error;
    if (!Compose(request.msg, type, body, BackServAddress(session), error)) return ComposeFailure(error);
    return ExchangeCoreMsg(&request.msg, session);
}

template <class Body> RequestOutcome SendCheckedRequest(const Body& body, CommServSession& session)
{
    ScopedMsg request;
    QString error;
    if (!Compose(request.msg, ComposeTypeOf(body), body, BackServAddress(session), error)) return ComposeFailure(error);
    if (!SendViaCheckServer(CheckedKindOf(body), &request.msg, body, session))
        return ComposeFailure(QStringLiteral("Send Failed"));
    return ExchangeCoreMsg(&request.msg, session);
}

template RequestOutcome SendBackServRequest(std::uint16_t, const MsgFirm&, CommServSession&);
template RequestOutcome SendBackServRequest(std::uint16_t, const MsgIssue&, CommServSession&);
template RequestOutcome SendBackServRequest(std::uint16_t, const MsgWorkstation&, CommServSession&);
template RequestOutcome SendBackServRequest(std::uint16_t, const MsgTrade&, CommServSession&);
template RequestOutcome SendBackServRequest(std::uint16_t, const MsgRegistry&, CommServSession&);
template RequestOutcome SendBackServRequest(std::uint16_t, const MsgNews&, CommServSession&);
template RequestOutcome SendBackServRequest(std::uint16_t, const MsgRightSale&, CommServSession&);
template RequestOutcome SendBackServRequest(std::uint16_t, const MsgOrder&, CommServSession&);
template RequestOutcome SendBackServRequest(std::uint16_t, const MsgQuote&, CommServSession&);
template RequestOutcome SendCheckedRequest(const MsgOrder&, CommServSession&);
template RequestOutcome SendCheckedRequest(const MsgTrade&, CommServSession&);
template RequestOutcome SendCheckedRequest(const MsgAssetOut&, CommServSession&);

RequestOutcome SendOrderByRoute(const RequestRoute& route, const MsgOrder& order, const MsgQuote& quote,
                                CommServSession& session)
{
    if (route.checkedXml) return SendCheckedRequest(order, session);
    if (route.type == COREMSG_ORDER) return SendBackServRequest(COREMSG_ORDER, order, session);
    return SendBackServRequest(COREMSG_QUOTE, quote, session);
}

RequestOutcome SendTradeByRoute(const RequestRoute& route, const MsgTrade& trade, CommServSession& session)
{
    if (route.checkedXml) return SendCheckedRequest(trade, session);
    return SendBackServRequest(COREMSG_TRADE, trade, session);
}

CryptoTestOutcome RunCryptoTest(CommServSession& session)
{
    CryptoTestOutcome out;
    MsgCryptoTest body;
    InitMsgCryptoTest(body);
    ScopedMsg request, reply;
    QString error;
    if (!Compose(request.msg, COREMSG_CRYPTO_TEST, body, BackServAddress(session), error) ||
        !SendViaCheckServer(CHECKED_KIND_CRYPTO_TEST, &request.msg, body, session)) {
        out.text = QStringLiteral("Test failed");
        return out;
    }
    request.msg.type = CRYPTO_TEST_SEND_TYPE;
    const int sent = session.SendMsg(&request.msg, &reply.msg);
    if (const char* e = CommServGetReplyError(&reply.msg)) {
        out.text = QStringView(NarrowToWide(e)).toString();
        return out;
    }
    // The body is the text "OK", with or without its NUL.
    std::string body8(reinterpret_cast<const char*>(reply.msg.body), reply.msg.body ? reply.msg.bodyLength : 0);
    if (!body8.empty() && body8.back() == '\0') body8.pop_back();
    out.ok = sent && body8 == kCryptoTestOk;
    out.text = out.ok ? QStringLiteral("Test OK") : QStringLiteral("Test failed");
    return out;
}
