#pragma once
// The auction order dialog's rules, free of widgets: the auction kind of an instrument, the amount
// rule, when a bid may go, and the bid itself (a MsgOrder 'B', always checked kind 2070).
#include "FirmRow.h"
#include "IssueRow.h"
#include "MsgBodies.h"
#include "OrderLookups.h"

#include <QString>

#include <functional>
#include <optional>

// The first auction token of the instrument's properties, as a whole item, in the order AUC_A,
// AUC_E, AUC_M, AUC_Y, AUC_PO, AUC_P; empty for an unknown instrument, one without type bit 0x100
// or without a token.
QString AuctionKind(const std::optional<IssueRow>& issue);
// "Common Price", "Standard", "Mixed", "Yield", "Price Cut-off #1", "Price Cut-off #2"; empty.
QString AuctionKindText(const QString& kind);

// What the dialog holds of a bid, as the edits show it.
struct AuctionBidForm {
    QString instrument;
    QString settlPair;
    int market = 0; // 0 limit bid, 1 market bid
    QString price, yield, quantity, amount, maxAmount, marketAmount;
    bool allOrNone = false;
    QString memo;
};

// The amount rule: a limit bid's amount becomes price x quantity, except that for AUC_A an amount
// already at or above it is kept; a market bid's price becomes market amount / quantity (left as it
// is while the quantity is empty or zero).
void ApplyAmountRule(AuctionBidForm& form, const QString& kind);

// Zero, empty or unreadable.
bool IsAmountTextEmpty(const QString& text);
// A settlement pair is chosen and the amount that applies (amount or market amount) is set.
bool CanSendBid(const AuctionBidForm& form);

struct AuctionPair {
    QString currency;
    QString bankCode, bankNum;
};

struct AuctionLookups : TradingLookups {
    std::function<std::optional<AuctionPair>(const QString&)> pair;
    // The first letter of the pay condition whose value is the currency; empty when none is.
    std::function<QString(const QString& currency)> payCondition;
    static AuctionLookups Live();
};

// The bid of the action ('N', 'U', 'D'); current is the chosen bid's id (0 for none). False with
// "Error: Firm not found", "Error: Issue not found", "Error: Customer not found", "Error: Customer's
// currency does not match issue's one" (or a bad number) when nothing may go.
bool ComposeAuctionBid(char action, std::uint32_t current, const AuctionBidForm& form, const AuctionLookups& lookups,
                       MsgOrder& out, QString& error);
