#pragma once
// What the firms' orders commit of their holdings, as the trading server keeps it in "Asset" and
// "LegalLimit", shared by the back server and the market:
//  - a bid on an auction instrument (type flag 0x100, a properties token "AUC_...") draws on the
//    money of the pair's bank account: the money it commits (its max_asset, in the pair's currency);
//  - a buy of an instrument traded through the back server (type flags 0x8 and 0x800 together)
//    draws on the firm's legal limit: its amount leaves the limit's free while it rests; other
//    buys draw on the money of the pair's bank account in the pair's currency; every sell draws on
//    the securities of the pair's depository account;
//  - an accepted order moves its commitment from free to blocked (a legal limit has free only);
//    a cancel, or a change down, moves it back; a change up needs the difference free;
//  - a trade settles: each order's block for the traded quantity comes back and the buyer pays the
//    trade's amount and receives the securities, the seller delivers them and is paid (through the
//    back server the legal limits take the money's place: the buyer's falls by the amount, the
//    seller's rises by it);
//  - an amount that does not fit (trades::kMostHundredths) is refused as too large, never wrapped;
//  - free never exceeds the total: an asset's total is free plus blocked, never below zero blocked;
//    a legal limit's free never above its totalCC.
// A buy's commitment is the amount at the order's own price (bonds with the accrued interest of
// their delivery date), so a fill at a better price gives the difference back. A market order
// rests nowhere: it blocks nothing, is checked at the worst price of the book it reaches, and
// settles trade by trade.
#include "DataServer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace vorna::sim::holdings {

// Whether an instrument is traded by auction: type flag 0x100 and a token of its properties
// that starts with "AUC_".
bool AuctionTraded(std::uint32_t type, const std::string& properties);

// What decides an order's commitment.
struct Terms {
    std::string firm;
    std::string pair; // settlement pair (the customer)
    char side = 'B';  // 'B' buy, 'A' sell
    std::uint32_t issueId = 0;
    double price = 0; // the order's price; of a market order, the worst price it reaches
    std::uint64_t qty = 0;
    std::int64_t maxAsset = 0; // the money a bid commits (max_asset), in hundredths
};

// Where a commitment is kept and how much of it, in hundredths (of money or of securities).
struct Commitment {
    std::string table; // "Asset" or "LegalLimit"
    std::uint32_t row = 0;
    std::int64_t amount = 0;
    bool money = true;
    std::string unit; // the currency or the instrument, for texts
};

// The refusal of an order whose amount does not fit.
inline constexpr const char* kTextTooLarge = "Error: Amount too large";

// The commitment of an order's terms, or the refusal text when its pair or limit is missing or its
// amount does not fit. A
// holding the firm does not have yet commits against an empty row (row 0, nothing free).
std::variant<Commitment, std::string> Assess(const DataServer& tables, const Terms& terms);

// The free amount where a commitment is kept (0 for a missing row).
std::int64_t FreeOf(const DataServer& tables, const Commitment& c);

// The order's commitment when it fits what is free there, plus `back` (what the same order blocks
// there now, given back by a change); else the refusal text.
std::variant<Commitment, std::string> Admit(const DataServer& tables, const Terms& terms, std::int64_t back = 0);
// The refusal text of Admit, or none when the order fits.
std::optional<std::string> Check(const DataServer& tables, const Terms& terms, std::int64_t back = 0);

// A market maker's holding brought back up when an order of its own does not fit (its clearing
// bank tops it up): an asset to at least its opening figure ("initial", free plus blocked), a legal
// limit to its total less what the firm's resting orders commit; either at least to what the order
// needs. Ordinary customers' orders never come here: theirs are refused. True when the order now
// fits; nothing changes when it already did.
bool Replenish(DataServer& tables, const Terms& terms, std::int64_t back = 0);

// The terms of a resting order (a "Quote" row) for its present quantity; none when there is no row.
std::optional<Terms> TermsOf(const DataServer& tables, std::uint32_t quoteId);

// Blocks what an order commits (after it was checked) / gives it back.
void Block(DataServer& tables, const Commitment& c);
void Unblock(DataServer& tables, const Commitment& c);

// Blocks what a resting order commits for its present quantity.
void BlockOrder(DataServer& tables, std::uint32_t quoteId);
// Gives back what a resting order blocks, for `qty` of it (all of it when none).
void ReleaseOrder(DataServer& tables, std::uint32_t quoteId, std::optional<std::uint64_t> qty = std::nullopt);
// The same for an order of these terms (its row's, as TermsOf reads them).
void ReleaseTerms(DataServer& tables, Terms terms, std::optional<std::uint64_t> qty = std::nullopt);
// Gives back what the order blocks and takes it out of the book; false when there is no such row.
bool WithdrawOrder(DataServer& tables, std::uint32_t quoteId);

// The price a market order reaches for its quantity: the worst of the other side's prices it
// would take (other firms' ordinary orders), the last price when that side is empty.
double MarketReach(const DataServer& tables, std::uint32_t issueId, char side, std::uint64_t qty, const std::string& firm);

// One side of a trade: the firm, the settlement pair and the order whose block the trade uses
// (0: an order that blocked nothing).
struct Party {
    std::string firm, pair;
    std::uint32_t quoteId = 0;
    // The order's terms as its row holds them, when the caller has them (else they are read).
    const Terms* terms = nullptr;
};

// Settles a trade of `qty` at `price` (call it before the orders' quantities change).
void Settle(DataServer& tables, std::uint32_t issueId, const std::string& price, std::uint64_t qty, const Party& buyer,
            const Party& seller);

// The money a bid names (a max_asset text) in hundredths; more than trades::kMostHundredths when it
// does not fit, so it is refused.
std::int64_t BidMoney(const std::string& maxAsset);

// The date `days` ahead of today as the tables write it: the calendar sum once a second, not once
// an order or a trade.
const std::string& DeliveryDay(int days);

// Amounts of the tables in hundredths and back.
std::int64_t Hundredths(const std::string& text);
std::string HundredthsText(std::int64_t v);

} // namespace vorna::sim::holdings
