#pragma once
// Where an order or a trade report goes, decided by the instrument's type word (the "type"
// column of "Issue").
#include <cstdint>

// Bits of the type word that decide the route.
constexpr std::uint32_t ISSUE_TYPE_CHECKED = 0x4;     // goes to the check service as XML text
constexpr std::uint32_t ISSUE_TYPE_ORDER_BOOK = 0x8;  // with 0x800: packed order to the back server
constexpr std::uint32_t ISSUE_TYPE_ORDER_BOOK2 = 0x800;

// Message types of the request family.
constexpr std::uint16_t COREMSG_FIRM = 1;
constexpr std::uint16_t COREMSG_ISSUE = 2;
constexpr std::uint16_t COREMSG_WORKSTATION = 3;
constexpr std::uint16_t COREMSG_TRADE = 5;
constexpr std::uint16_t COREMSG_REGISTRY = 7;
constexpr std::uint16_t COREMSG_NEWS = 8;
constexpr std::uint16_t COREMSG_RIGHT_SALE = 21;
constexpr std::uint16_t COREMSG_ORDER = 22;
constexpr std::uint16_t COREMSG_QUOTE = 24;
constexpr std::uint16_t COREMSG_CRYPTO_TEST = 26;
constexpr std::uint16_t CHECKED_ORDER = 2070;
constexpr std::uint16_t CHECKED_TRADE = 2053;
constexpr std::uint16_t CHECKED_ASSET_OUT = 39320;
constexpr std::uint16_t CHECKED_CRYPTO_TEST = 2074;   // the type the crypto-test text is built with
constexpr std::uint16_t CRYPTO_TEST_SEND_TYPE = 33794; // the type it is sent with (0x8402)
constexpr std::uint8_t COREMSG_HEADER = 13;

enum class RequestService
{
    BackServer,  // [ROOT] BackServ, default "ROOT.BackServ"
    CheckServer, // [ROOT] CheckServSend, default "ROOT.master"
};

struct RequestRoute
{
    RequestService service;
    std::uint16_t type;   // the message type sent: 2070, 2053, 22, 24 or 5
    bool checkedXml;      // the body is the XML text of the record rather than packed fields
    bool operator==(const RequestRoute&) const = default;
};

enum class RequestOrigin
{
    OrderDialog,  // 0x4: checked 2070; 0x8 and 0x800: packed 22; otherwise a quote, type 24
    QuickOrder,   // 0x4: checked 2070; otherwise packed 22 to the back server
    TradeReport,  // 0x4: checked 2053; otherwise packed 5 to the back server
};

// The route of a request from origin on an instrument with this type word.
RequestRoute RouteRequest(RequestOrigin origin, std::uint32_t typeWord);
