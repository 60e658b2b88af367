#pragma once
// The requests of the two-sided quote page, free of widgets: one request carries one side (the bid
// or the ask of the firm's quote in one instrument). What a side needs (new, change, withdraw or
// nothing), the checks before it goes, its body by the instrument's route, and what the reply
// makes of the side:
//
//   type word 0x8 and 0x800 set   MsgOrder packed (quote_order 2), type 22, [ROOT] BackServ
//   otherwise                     MsgQuote packed (with the side's server flag), type 24, BackServ
//   type word 0x4 set             refused: such an instrument is traded through the check service
//                                 and is never quoted from this page
//
// A reply with status 231 keeps the side's order number; otherwise result 0 confirms the side and
// makes the reply's number its order. In both cases "flag=N" in the reply's info text becomes the
// side's server flag (-1 without one), which its next MsgQuote carries.
#include "MyQuoteItem.h"
#include "OrderEntry.h"
#include "OrderRequest.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <string_view>

// The reply status that leaves the side's order number as it was.
inline constexpr std::uint16_t kQuoteStatusKeepNumber = 231;

// The text a side shows when its instrument is one the page never quotes.
inline constexpr const char* kQuoteSignedRefusal = "Error: Issue is traded through the check service";

// What the quote requests read beyond the order requests' look-ups.
struct QuoteRequestLookups {
    OrderRequestLookups order;
    // The pay condition is in the full list ("bl_pay_condition", with "PCT").
    std::function<bool(const QString& paycond)> payConditionKnown;
    static QuoteRequestLookups Live();
};

// One side of the page as its request sees it.
struct QuoteSideRequest {
    char action = 'N';           // 'N' new, 'U' change, 'D' withdraw
    bool bid = true;             // the bid ("B") or the ask ("A")
    std::uint32_t number = 0;    // the side's order number
    QString instrument;
    OrderParams params;          // price, qty, res_qty, paycond, delivery, memo, mm, ext_id, kind
    QString settlPair;
    int leave = 0;               // the validity list's selected value
    std::int32_t serverFlag = -1;
};

// The action of a side for "send both" (asked as a change): 'D' when price and quantity are both
// zero and the side has an order, ' ' when they are zero and it has none; 'N' without an order
// number; else 'U' when the side differs from the own order it was loaded from (price, quantity,
// reserved quantity, pay condition, settlement days, memo, settlement pair, validity), ' ' when not.
char QuoteSideAction(const OrderParams& current, std::uint32_t number, const CMyQuoteItem& loaded,
                     const QString& settlPair, int leave);

// The field a side lacks before it may go.
enum class QuoteField { None, Issue, Currency, RegDays };
// A side whose price and quantity are zero is not checked. An empty pay condition or settlement
// text becomes " "; then the instrument, the pay condition and the settlement days are checked in
// that order. The settlement days are asked only where they are sent: an order of a back-server
// instrument carries none (its box is off), so daysSent false leaves them unchecked.
QuoteField ValidateQuoteSide(const QString& instrument, OrderParams& params, bool daysSent = true);
// "Issue", "Currency", "Reg Days".
QString QuoteFieldName(QuoteField field);

// The question asked before a new or changed side goes whose price lies beyond the deviation limit:
// "BID! " or "ASK! " and the warning; empty when the side may go. The page shows prices in the
// instrument's own currency, so the check converts nothing.
QString QuoteDeviationQuestion(const QString& instrument, const BcdPrice& price, bool bid,
                               const OrderRequestLookups& lookups);

// A side composed for its route.
struct ComposedQuoteSide {
    RequestRoute route{RequestService::BackServer, COREMSG_QUOTE, false};
    MsgOrder order{};
    MsgQuote quote{};
};

enum class QuoteCompose {
    Send,       // the body is ready
    Refused,    // nothing goes; the status says why
    Held,       // nothing goes, no text: the pay condition is only in the full list (side stays pending)
};

// Composes the side's request. Refusals: "Error: Issue not found", the signed-trading refusal,
// "Error: Firm not found" (messageLine set for the order route, whose text goes to the page's
// message line).
QuoteCompose ComposeQuoteSide(const QuoteSideRequest& in, const QuoteRequestLookups& lookups, ComposedQuoteSide& out,
                              QString& status, bool* messageLine = nullptr);

// The number after "flag=" in an info text (leading blanks and a sign allowed, up to the first
// non-digit); -1 when there is none.
std::int32_t ParseServerFlag(std::string_view info);

// What one exchange makes of a side.
struct QuoteSideResult {
    bool sent = false;       // a reply came (parsed or not)
    bool beep = false;       // a failure to be sounded
    bool confirmed = false;  // the side is no longer pending
    bool flagTaken = false;  // serverFlag holds the side's new flag
    bool numberTaken = false;
    std::uint32_t number = 0;
    std::int32_t serverFlag = -1;
    QString status;
};

// Reads a finished exchange (transport error: its text and a beep; unreadable body: "COREMSG reply
// parse error"; a refusal: the server's text, the side stays pending).
QuoteSideResult JudgeQuoteReply(const RequestOutcome& outcome);

// Compose, send by the route, judge. Compose refusals beep (when beep is set) and send nothing.
QuoteSideResult SendQuoteSide(const QuoteSideRequest& in, const QuoteRequestLookups& lookups, CommServSession& session,
                              bool beep = true, bool* held = nullptr);
