#pragma once
// The yield calculation of the order dialogs: an asynchronous request to the yield service (by
// default "<.yield"), whose answer reaches the asking window as UM_YIELDREPLY.
//
// Request: message type 1793, body "d" (a 32-bit length, then the block). Block, little-endian,
// 48 bytes:
//    0  2  selector: which pair of the dialog asks (0 price, 1 activation price); returned as sent
//    2  8  instrument name, 8-bit text, at most 7 characters then NUL
//   10  6  zero
//   16  8  double: the moment of the request (local time), OLE automation date
//   24  2  kind: 1 yield given, price wanted; 2 price given, yield wanted
//   26  8  price, 16.5 packed decimal (kind 2; zero otherwise)
//   34  8  yield, signed 16.5 packed decimal (kind 1; zero otherwise)
//   42  6  zero
// Reply: 52 bytes; bytes 4 to 51 are the block with the wanted value filled in. UM_YIELDREPLY
// carries a copy of those 48 bytes as its payload (PayloadOf<YieldBlock>), wparam and lparam 0.
#include "CommServ.h"
#include "OleDate.h"
#include "PackedTime.h"
#include "WindowTarget.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class ProfileFile;

constexpr std::uint16_t YIELD_REQUEST_TYPE = 1793;
constexpr std::size_t YIELD_BLOCK_SIZE = 48;
constexpr std::size_t YIELD_REPLY_SIZE = 52;
constexpr std::size_t YIELD_ISSUE_CHARS = 7;
inline constexpr char YIELD_DEFAULT_ADDRESS[] = "<.yield";
constexpr std::size_t YIELD_ADDRESS_CHARS = 127;

enum YieldKind : std::uint16_t {
    YIELD_KIND_PRICE_WANTED = 1, // the yield is given
    YIELD_KIND_YIELD_WANTED = 2, // the price is given
};

// Offsets in the block.
constexpr std::size_t YIELD_OFS_SELECTOR = 0;
constexpr std::size_t YIELD_OFS_ISSUE = 2;
constexpr std::size_t YIELD_OFS_MOMENT = 16;
constexpr std::size_t YIELD_OFS_KIND = 24;
constexpr std::size_t YIELD_OFS_PRICE = 26;
constexpr std::size_t YIELD_OFS_YIELD = 34;

using YieldBlock = std::array<std::uint8_t, YIELD_BLOCK_SIZE>;


// The block of a request. `value` points at 8 bytes: the price (16.5) for kind 2, the yield
// (signed 16.5) for kind 1; any other kind (or a null value) leaves both value fields zero.
YieldBlock MakeYieldBlock(const QString& issue, std::uint16_t kind, const std::uint8_t* value,
                          std::uint16_t selector, const PackedTime& moment);

// Readers of a block (an answer or a request).
std::uint16_t YieldBlockSelector(const YieldBlock& block);
std::uint16_t YieldBlockKind(const YieldBlock& block);
std::string YieldBlockIssue(const YieldBlock& block);
double YieldBlockMoment(const YieldBlock& block);

// [ROOT] YieldServ of the profile (default "<.yield", cut to 127 characters). The program reads it
// once at start (LoadYieldServiceAddress over "QelGUI.ini" in the working directory); until then
// the first request reads it.
std::string ReadYieldServiceAddress(const ProfileFile& profile);
void LoadYieldServiceAddress();
void SetYieldServiceAddress(const std::string& address);
std::string YieldServiceAddress();

// Builds the block with the current local time and sends it asynchronously to the yield service
// with OnYieldReply as completion and the receiver as its context. Returns the result of the
// asynchronous send (non-zero: sent).
int RequestYieldCalc(const QString& issue, std::uint16_t kind, const std::uint8_t* value, WindowId receiver,
                     std::uint16_t selector, CommServSession& session = CommServDefaultSession());

// The completion (messaging library's thread): a reply error, a body that is not 52 bytes or a
// receiver that is gone is dropped; otherwise bytes 4 to 51 are posted to the receiver.
void OnYieldReply(CommServMsg* reply, void* context);
