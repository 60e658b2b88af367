#pragma once
// Sending the requests of the back server and the check service, and reading their replies as the
// request dialogs do: a transport error text wins, a reply that does not parse is reported as
// "COREMSG reply parse error" (never taken as success), otherwise the reply's own text and result.
#include "CheckedRequest.h"
#include "CoreMsgReply.h"
#include "MsgBodies.h"
#include "RequestRoute.h"

#include "CommServ.h"

#include <QString>

#include <cstdint>
#include <string>

// [ROOT] BackServ and [ROOT] CheckServSend of the messaging configuration file (the session's
// GetIniPath), at most 255 bytes, defaults "ROOT.BackServ" and "ROOT.master".
std::string BackServAddress(CommServSession& session = CommServDefaultSession());
std::string CheckServSendAddress(CommServSession& session = CommServDefaultSession());
std::string RequestServiceAddress(RequestService service, CommServSession& session = CommServDefaultSession());

// Turns a message that holds a request composed for the back server into the checked request:
// the kind's type (2074 for the crypto test), the XML text and its NUL as the body, the address
// [ROOT] CheckServSend. The header byte and class stay. Returns 1, or 0 when the kind is not the
// record's or the message cannot take the body or address.
int SendViaCheckServer(std::uint16_t kind, CommServMsg* message, const MsgOrder& record,
                       CommServSession& session = CommServDefaultSession());
int SendViaCheckServer(std::uint16_t kind, CommServMsg* message, const MsgTrade& record,
                       CommServSession& session = CommServDefaultSession());
int SendViaCheckServer(std::uint16_t kind, CommServMsg* message, const MsgAssetOut& record,
                       CommServSession& session = CommServDefaultSession());
int SendViaCheckServer(std::uint16_t kind, CommServMsg* message, const MsgCryptoTest& record,
                       CommServSession& session = CommServDefaultSession());

// The outcome of one request.
struct RequestOutcome
{
    enum class Kind
    {
        SendFailed,     // nothing went out ("Send Failed", or the composing error)
        TransportError, // the messaging library's error text ("timeout", "Address not found" ...)
        ParseError,     // "COREMSG reply parse error"
        Replied,        // the reply parsed; see reply.result and reply.status
    };
    Kind kind = Kind::SendFailed;
    QString text;       // what the dialog shows in its status line
    CoreMsgReply reply; // meaningful when kind is Replied

    // The request was carried out (result 0).
    bool Succeeded() const { return kind == Kind::Replied && reply.result == 0; }
    // The order dialogs also refuse status 201.
    bool OrderAccepted() const { return kind == Kind::Replied && IsOrderReplyAccepted(reply); }
};

// Sends a composed request synchronously and reads the reply.
RequestOutcome ExchangeCoreMsg(CommServMsg* request, CommServSession& session = CommServDefaultSession());
// Reads a finished exchange: send result, reply message.
RequestOutcome JudgeCoreMsgReply(int sendResult, const CommServMsg* reply);

// A packed request of the given type to [ROOT] BackServ (header 13).
template <class Body>
RequestOutcome SendBackServRequest(std::uint16_t type, const Body& body, CommServSession& session = CommServDefaultSession());
// A checked request: composed as for the back server (type: the kind, or 5 for a trade, 26 for the
// crypto test), then turned into its XML text for [ROOT] CheckServSend.
template <class Body>
RequestOutcome SendCheckedRequest(const Body& body, CommServSession& session = CommServDefaultSession());

// An order from the order dialog, by the instrument's route: the MsgOrder goes checked (2070) or
// packed (22), the MsgQuote (type 24) when the route says so. The flag of the quote is -1.
RequestOutcome SendOrderByRoute(const RequestRoute& route, const MsgOrder& order, const MsgQuote& quote,
                                CommServSession& session = CommServDefaultSession());
// A trade report by its route: checked 2053 or packed type 5.
RequestOutcome SendTradeByRoute(const RequestRoute& route, const MsgTrade& trade,
                                CommServSession& session = CommServDefaultSession());

// The crypto test: the checked text of a blank MsgCryptoTest, sent as type 33794. Its reply body
// "OK" means success. The text is "Test OK", the transport error text, or "Test failed".
struct CryptoTestOutcome
{
    bool ok = false;
    QString text;
};
CryptoTestOutcome RunCryptoTest(CommServSession& session = CommServDefaultSession());
inline constexpr const char* kCryptoTestCaption = "Rezoz Test";
