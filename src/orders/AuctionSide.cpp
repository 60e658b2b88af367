#include "AuctionSide.h"

#include "DSConnectionManager.h"

AuctionOrder::AuctionOrder(DSConnectionManager& manager) : bids_(std::make_unique<AuctionBuyQuoteCache>(manager))
{
    ResetAll();
}

AuctionOrder::~AuctionOrder() { bids_.reset(); }

void AuctionOrder::ResetCurrent()
{
    current.issue_name.clear();
    current.paycond.clear();
    current.delivery.clear();
    current.settl_pair.clear();
    current.type.clear();
    current.memo.clear();
    current.price = BcdPrice16();
    current.qty = BcdQty16();
    current.res_qty = BcdQty16();
    current.act_price = BcdPrice16();
    current.all_non = 0;
    current.order_type = 1;
    current.catalyst = 1;
    current.mm = 0;
    current.ext_id = 0;
    current.type_wks = 0;
    current.leave = 0;
    market = 0;
    stop = 0;
    currentRowId = 0;
}

void AuctionOrder::ResetLoaded()
{
    loaded.issue_name.clear();
    loaded.paycond.clear();
    loaded.dcc.clear();
    loaded.settl_pair.clear();
    loaded.type.clear();
    loaded.memo.clear();
    loaded.price = BcdPrice16();
    loaded.qty = BcdQty16();
    loaded.act_price = BcdPrice16();
    loaded.all_non = 0;
    loaded.order_type = 0;
    loaded.catalyst = 0;
    loaded.leave = 0;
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
