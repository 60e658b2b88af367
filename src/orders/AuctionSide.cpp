/*
 * Holds the auction order being entered and owns the list of bids it is chosen from. Setting the
 * instrument refilters that list. SelectOwnOrder copies a row into loaded, and TakeCopiedRow then
 * makes that copy the current order, so it must follow a successful selection.
 */
#include "AuctionSide.h"

#include "DSConnectionManager.h"

AuctionOrder::AuctionOrder(DSConnectionManager& manager) : bids_(std::make_unique<AuctionBuyQuoteCache>(manager))
{
    ResetAll();
}

AuctionOrder::~AuctionOrder() { bids_.reset(); }

void AuctionOrder::ResetCurrent()
{
    ClearEnteredOrder(current);
    market = 0;
    stop = 0;
    currentRowId = 0;
}

void AuctionOrder::ResetLoaded()
{
    ClearLoadedOrder(loaded);
    current.mm = 0;
    copiedRowId = 0;
}

void AuctionOrder::ResetAll()
{
    ResetCurrent();
    ResetLoaded();
    ResetExtra();
}

void AuctionOrder::ShowKind()
{
    market = current.order_type == 1 || current.order_type == 2 ? 0 : 1;
    stop = current.catalyst == 1 ? 0 : 1;
}

void AuctionOrder::TakeKind()
{
    current.order_type = market == 0 ? 1 : 0;
    current.catalyst = stop == 0 ? 1 : 0;
}

void AuctionOrder::Refilter()
{
    // Calls with an unchanged name return here, without a new filter or another wait of up to
    // FilterWaitMs.
    if (filteredInstrument_ == instrument) return;
    filteredInstrument_ = instrument;
    bids_->SetIssue(instrument);
    // A list that does not load in time fills later; its changes still reach the dialog.
    bids_->WaitReplEnd(FilterWaitMs);
}

void AuctionOrder::Reopen() { bids_->Reopen(); }

void AuctionOrder::SetInstrument(const QString& name)
{
    instrument = name;
    Refilter();
}

void AuctionOrder::SetSettlPair(const QString& text) { settlPair = text; }

bool AuctionOrder::SelectOwnOrder(std::int32_t index)
{
    DSLockGuard lock(bids_->GetManager(), "AuctionOrder::SelectOwnOrder");
    if (!bids_->SelectRow(index)) return false;
    const CMyQuoteItem& row = *bids_->CurrentRow();
    // Copied while the lock is held, so later changes to the list cannot affect what TakeCopiedRow
    // reads.
    loaded = row;
    copiedRowId = row.id;
    return true;
}

void AuctionOrder::TakeCopiedRow()
{
    current = OrderParams::FromRow(loaded);
    currentRowId = loaded.id;
}

void AuctionOrder::SetOwner(WindowId dialog) { bids_->Attach(dialog); }
