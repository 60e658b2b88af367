#pragma once
// A firm's two-sided quote in the simulated back server: the bid and the ask a market maker keeps
// in one instrument are orders of the book with quote_order 2. A side that would cross the firm's
// own other side (a bid at or above its ask, an ask at or below its bid) is refused with the reason;
// an accepted side answers with "flag=<n>" in its info text, n counting the side's accepted
// requests (the workstation sends it back with its next quote of that side).
#include "BcdNumber.h"
#include "DataServer.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vorna::sim::backserv {

// The order's quote_order value that marks a side of a two-sided quote.
inline constexpr std::uint32_t kTwoSidedQuoteOrder = 2;

// The refusal text when the side (type 'B' or 'A') at that price would cross the firm's own other
// side of the instrument; none when it may go. `id` is the side's own order (0 for a new one).
std::optional<std::string> CheckQuoteSide(const DataServer& tables, std::uint32_t id, char type,
                                          const std::string& issue, const std::string& firm, const BcdPrice& price);

// The info text of an accepted side: "flag=<n>" (a new side starts at 1, each change adds one; a
// withdrawn side forgets its count).
std::string QuoteSideAccepted(char action, std::uint32_t id);

} // namespace vorna::sim::backserv
