#pragma once
// Checked requests: the same body records written out as XML text and sent to the check service
// ([ROOT] CheckServSend, default "ROOT.master"). One element per line, each line ended by a line
// feed, no declaration; values are escaped so that no text can add or change an element.
#include "MsgBodies.h"
#include "RequestRoute.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Kinds a caller passes.
constexpr std::uint16_t CHECKED_KIND_ORDER = 2070;
constexpr std::uint16_t CHECKED_KIND_TRADE = 2053;
constexpr std::uint16_t CHECKED_KIND_ASSET_OUT = 39320;
constexpr std::uint16_t CHECKED_KIND_CRYPTO_TEST = 26;

// The buffers the texts are usually built in. The buffer forms below refuse (-1) rather than cut a
// text that does not fit; the senders build the whole text, whatever its length.
constexpr std::size_t ORDER_XML_BUFFER = 620;
constexpr std::size_t TRADE_XML_BUFFER = 922;
constexpr std::size_t ASSET_OUT_XML_BUFFER = 226;

// The XML text into buffer (size bytes with the NUL): its length, or -1 when it does not fit.
int FormatMsgTradeXml(char* buffer, std::size_t size, const MsgTrade& body);
int FormatMsgOrderXml(char* buffer, std::size_t size, const MsgOrder& body);
int FormatMsgAssetOutXml(char* buffer, std::size_t size, const MsgAssetOut& body);
int FormatMsgCryptoTestXml(char* buffer, std::size_t size, const MsgCryptoTest& body);

// The message type a kind is sent with: the kind itself, 2074 for the crypto test (which its
// command then sends as 33794); 0 for any other kind.
std::uint16_t CheckedRequestType(std::uint16_t kind);

// A checked request ready for the wire: type and body (the XML text and its NUL).
struct CheckedRequest
{
    std::uint16_t type = 0;
    std::vector<std::uint8_t> body;
};
CheckedRequest MakeCheckedRequest(const MsgOrder& body);
CheckedRequest MakeCheckedRequest(const MsgTrade& body);
CheckedRequest MakeCheckedRequest(const MsgAssetOut& body);
CheckedRequest MakeCheckedRequest(const MsgCryptoTest& body);
// The kind each body goes as.
constexpr std::uint16_t CheckedKindOf(const MsgOrder&) { return CHECKED_KIND_ORDER; }
constexpr std::uint16_t CheckedKindOf(const MsgTrade&) { return CHECKED_KIND_TRADE; }
constexpr std::uint16_t CheckedKindOf(const MsgAssetOut&) { return CHECKED_KIND_ASSET_OUT; }
constexpr std::uint16_t CheckedKindOf(const MsgCryptoTest&) { return CHECKED_KIND_CRYPTO_TEST; }

// The receiving side: a body read back from its text (a trailing NUL is allowed). 0, R_BAD_VALUE
// for a text of another shape, FieldError(n) for a wrong field.
Result ParseMsgOrderXml(std::string_view text, MsgOrder& body);
Result ParseMsgTradeXml(std::string_view text, MsgTrade& body);
Result ParseMsgAssetOutXml(std::string_view text, MsgAssetOut& body);
Result ParseMsgCryptoTestXml(std::string_view text, MsgCryptoTest& body);

// The reply body of the crypto test that means success.
inline constexpr const char* kCryptoTestOk = "OK";
