#pragma once
// The simulated auction desk: purchase rights of auction bids, deactivation and restoration of
// orders (ApplyAssetOut, the clearing centre's side, is declared with the other requests).
#include "BackServApply.h"

#include <optional>

namespace vorna::sim::backserv::auction {

// Type bit 0x100 and a token of "properties" that starts with "AUC_".
bool IsAuctionIssue(const DataServer& tables, std::uint32_t issueId);
// A refusal for a new or changed bid on an auction instrument of a firm whose purchase right is
// taken ("RightSale" r_purchase 'N'); a firm without a row may buy.
std::optional<CoreMsgReply> CheckBid(const DataServer& tables, const MsgOrder& m);
// The live order moves to "SaveOrder" (quoteID its id).
CoreMsgReply Deactivate(DataServer& tables, std::uint32_t quoteId);
// The saved order of that quoteID goes back to "Quote" with the request's values.
CoreMsgReply Restore(DataServer& tables, std::uint32_t quoteId, const RowValues& order);

} // namespace vorna::sim::backserv::auction
