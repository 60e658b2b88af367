/*
 * Turns four kinds of body record into checked requests and back. The MakeCheckedRequest overloads
 * share one template, which takes the message type from the body's C++ type and the text from
 * BodyXml; the format and parse functions are typed fronts for FormatBodyXml and ParseBodyXml.
 */
#include "CheckedRequest.h"

namespace {

// Needs a CheckedKindOf overload for Body, so a new body type must get one, and a case in
// CheckedRequestType, or its type would be 0.
template <class Body> CheckedRequest Make(const Body& body)
{
    CheckedRequest r;
    r.type = CheckedRequestType(CheckedKindOf(body));
    const std::string text = BodyXml(body);
    r.body.assign(text.begin(), text.end());
    // The NUL is part of the body, whose size is therefore the text's length plus one.
    r.body.push_back(0);
    return r;
}

} // namespace

int FormatMsgTradeXml(char* buffer, std::size_t size, const MsgTrade& body)
{
    return FormatBodyXml(buffer, size, body);
}

int FormatMsgOrderXml(char* buffer, std::size_t size, const MsgOrder& body)
{
    return FormatBodyXml(buffer, size, body);
}

int FormatMsgAssetOutXml(char* buffer, std::size_t size, const MsgAssetOut& body)
{
    return FormatBodyXml(buffer, size, body);
}

int FormatMsgCryptoTestXml(char* buffer, std::size_t size, const MsgCryptoTest& body)
{
    return FormatBodyXml(buffer, size, body);
}

std::uint16_t CheckedRequestType(std::uint16_t kind)
{
    switch (kind) {
    case CHECKED_KIND_ORDER:
    case CHECKED_KIND_TRADE:
    case CHECKED_KIND_ASSET_OUT: return kind;
    case CHECKED_KIND_CRYPTO_TEST: return CHECKED_CRYPTO_TEST;
    default: return 0;
    }
}

CheckedRequest MakeCheckedRequest(const MsgOrder& body) { return Make(body); }
CheckedRequest MakeCheckedRequest(const MsgTrade& body) { return Make(body); }
CheckedRequest MakeCheckedRequest(const MsgAssetOut& body) { return Make(body); }
CheckedRequest MakeCheckedRequest(const MsgCryptoTest& body) { return Make(body); }

Result ParseMsgOrderXml(std::string_view text, MsgOrder& body) { return ParseBodyXml(text, body); }
Result ParseMsgTradeXml(std::string_view text, MsgTrade& body) { return ParseBodyXml(text, body); }
Result ParseMsgAssetOutXml(std::string_view text, MsgAssetOut& body) { return ParseBodyXml(text, body); }
Result ParseMsgCryptoTestXml(std::string_view text, MsgCryptoTest& body) { return ParseBodyXml(text, body); }
