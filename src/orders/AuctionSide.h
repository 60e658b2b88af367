#pragma once
// The bid being edited in the auction order dialog, over a live copy of the login firm's own bids
// on the chosen instrument (AuctionBuyQuoteCache: only "B" rows, each change posted to the dialog).
//
// The market and stop flags and the bid's order_type and catalyst describe one thing:
//   market 0 stop 0 <-> order_type 1 catalyst 1     market 1 stop 1 <-> order_type 0 catalyst 0
//   market 0 stop 1 <-> order_type 1 catalyst 0     market 1 stop 0 <-> order_type 0 catalyst 1
#include "AuctionQuote.h"
#include "OrderEntry.h"

#include <QString>

#include <cstdint>
#include <memory>

class AuctionOrder : public OrderEntryObject {
public:
    // How long a change of instrument waits for the bid list's load.
    static constexpr int FilterWaitMs = 1000;

    explicit AuctionOrder(DSConnectionManager& manager = TheDSConnectionManager());
    ~AuctionOrder() override;
    AuctionOrder(const AuctionOrder&) = delete;
    AuctionOrder& operator=(const AuctionOrder&) = delete;

    // Clears the bid being edited (max_asset and moment stay), both flags and the current row id.
    void ResetCurrent() override;
    // Clears the copied row (and the bid's mm) and the copied row id.
    void ResetLoaded() override;
    void ResetAll() override;
    // Flags from the bid's parameters: market 0 for order_type 1 or 2, else 1; stop 0 for catalyst 1.
    void ShowKind() override;
    // Gives the bid list the instrument unless it has it already, then waits for the load.
    void Refilter() override;
    void Reopen() override;
    void SetInstrument(const QString& name) override;
    void SetSettlPair(const QString& text) override;
    // Copies bid `index` of the list into the copied row; false (nothing changed) when there is no
    // such row, e.g. it vanished after the click.
    bool SelectOwnOrder(std::int32_t index) override;

    // The bid's order_type and catalyst from the flags.
    void TakeKind();
    // The copied row becomes the bid being edited; its id the current row id.
    void TakeCopiedRow();
    // The window told of every change of the bid list (UM_ROWCHANGED); opens the list.
    void SetOwner(WindowId dialog);

    AuctionBuyQuoteCache& Bids() { return *bids_; }

    static constexpr int side = 0; // bids
    OrderParams current;
    CMyQuoteItem loaded;
    QString instrument;
    QString settlPair;
    int market = 0; // 0 limit, 1 market
    int stop = 0;
    std::uint32_t copiedRowId = 0;
    std::uint32_t currentRowId = 0; // the bid being changed; 0 for a new one

private:
    std::unique_ptr<AuctionBuyQuoteCache> bids_;
    QString filteredInstrument_; // the instrument the bid list was last given
};
