/*
 * Keeps the state of one side of an order dialog: the order being entered (`current`) and a copy
 * of one own order (`loaded`). Setting an instrument runs Refilter, which subscribes the
 * own-orders source and waits for its load. SelectOwnOrder and FindOwnOrder then copy a source row
 * into `loaded`, and CopyLoadedToCurrent carries it on into `current` with its id. Rows are found
 * and copied under the Data-Server lock, while the wait for a load runs after Refilter has
 * released it.
 */
#include "OrderEntry.h"

#include "TableListener.h"

#include <chrono>

// ---- OrderParams ----------------------------------------------------------------------------------

void ClearEnteredOrder(OrderParams& order)
{
    order.issue_name.clear();
    order.paycond.clear();
    order.delivery.clear();
    order.settl_pair.clear();
    order.type.clear();
    order.memo.clear();
    order.price = BcdPrice16();
    order.qty = BcdQty16();
    order.res_qty = BcdQty16();
    order.act_price = BcdPrice16();
    order.all_non = 0;
    order.order_type = 1;
    order.catalyst = 1;
    order.leave = 0;
    order.mm = 0;
    order.ext_id = 0;
    order.type_wks = 0;
}

void ClearLoadedOrder(CMyQuoteItem& row)
{
    row.issue_name.clear();
    row.paycond.clear();
    row.dcc.clear();
    row.settl_pair.clear();
    row.type.clear();
    row.memo.clear();
    row.price = BcdPrice16();
    row.qty = BcdQty16();
    row.act_price = BcdPrice16();
    row.all_non = 0;
    row.order_type = 0;
    row.catalyst = 0;
    row.leave = 0;
}

QString DeliveryText(unsigned deliveryDays, const QString& dcc)
{
    // Days 2 with code "XY" give "2", days 0 with "XY" give "X", and days 0 with an empty code
    // give "0", so the text is never empty.
    if (deliveryDays != 0 || dcc.isEmpty()) return QString::number(deliveryDays);
    return dcc.left(1);
}

OrderParams OrderParams::FromRow(const CMyQuoteItem& row)
{
    OrderParams p;
    p.issue_name = row.issue_name;
    p.price = row.price;
    p.qty = row.qty;
    p.res_qty = row.res_qty;
    p.paycond = row.paycond;
    p.delivery = row.dcc; // the row keeps its settlement text already in this form
    p.settl_pair = row.settl_pair;
    p.type = row.type;
    p.memo = row.memo;
    p.all_non = row.all_non;
    p.order_type = row.order_type;
    p.catalyst = row.catalyst;
    p.act_price = row.act_price;
    p.max_asset = row.max_asset;
    p.i_code = row.i_code;
    p.mm = row.mm;
    p.ext_id = static_cast<std::int32_t>(row.ext_id);
    p.type_wks = row.type_wks;
    p.leave = row.leave;
    p.moment = row.moment;
    return p;
}

// ---- the wait for the source's load ---------------------------------------------------------------

// Counts the source's reset notices (each load ends with one; a new subscription over a loaded
// source first sends one for the emptied rows). Refilter waits without the Data-Server lock until
// the count it expects is reached.
struct QuoteEntrySide::LoadWatch {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t resets = 0;

    static void OnReset(void* context)
    {
        auto* self = static_cast<LoadWatch*>(context);
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            ++self->resets;
        }
        // Notified after the mutex is released, so the woken waiter can take it at once.
        self->changed.notify_all();
    }
    static void OnMove(void*, std::int32_t, std::int32_t) {}
    static void OnIndex(void*, std::int32_t) {}

    std::uint64_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return resets;
    }
    void WaitFor(std::uint64_t target, int ms)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate looks at the running count, so a reset that came before the wait began
        // still ends it. A timeout is not reported: the caller goes on with the rows the source
        // has by then.
        changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return resets >= target; });
    }
};

namespace {
const TableListener kLoadWatchListener{&QuoteEntrySide::LoadWatch::OnReset, &QuoteEntrySide::LoadWatch::OnMove,
                                       &QuoteEntrySide::LoadWatch::OnIndex, &QuoteEntrySide::LoadWatch::OnIndex,
                                       &QuoteEntrySide::LoadWatch::OnIndex};

int ComparePrices(const BcdPrice16& a, const BcdPrice16& b) { return BcdCompare(a.data(), BCD_PRICE, b.data(), BCD_PRICE); }
} // namespace

// ---- QuoteEntrySide -------------------------------------------------------------------------------

QuoteEntrySide::QuoteEntrySide(int sideValue, std::uint8_t showGate, DSConnectionManager& manager)
    : side(sideValue), showGateOrders(showGate), source_(std::make_unique<QuoteListCache>(manager)),
      watch_(std::make_unique<LoadWatch>())
{
    // The source keeps a raw pointer to the watch as its context, so the watch must live until
    // RemoveListener.
    source_->AddListener(&kLoadWatchListener, watch_.get());
    ResetAll();
}

QuoteEntrySide::~QuoteEntrySide()
{
    // Members are destroyed in reverse order, which would free `watch_` before `source_`.
    // Unhooking the listener and dropping the source here first keeps a late notice from reaching
    // a freed watch.
    source_->RemoveListener(watch_.get());
    source_.reset();
}

void QuoteEntrySide::ResetCurrent()
{
    ClearEnteredOrder(current);
    kindRadio = 0;
    activationCheck = 0;
    currentNumber = 0;
}

void QuoteEntrySide::ResetLoaded()
{
    ClearLoadedOrder(loaded);
    // CopyLoadedToCurrent fills this value from the loaded row, so it is cleared along with that
    // row.
    current.mm = 0;
    selectedNumber = 0;
}

void QuoteEntrySide::ResetAll()
{
    ResetCurrent();
    ResetLoaded();
    ResetExtra();
}

void QuoteEntrySide::TakeKind()
{
    if ((kindRadio != 0 && kindRadio != 1) || (activationCheck != 0 && activationCheck != 1)) return;
    current.order_type = kindRadio == 0 ? 1 : 0;
    current.catalyst = activationCheck == 1 ? 0 : 1;
}

void QuoteEntrySide::ShowKind()
{
    // Type 2 shares the limit radio, so ShowKind followed by TakeKind turns a 2 into 1.
    kindRadio = current.order_type == 1 || current.order_type == 2 ? 0 : 1;
    activationCheck = current.catalyst != 1 ? 1 : 0;
}

void QuoteEntrySide::Refilter()
{
    // The gate setting is not part of this comparison; a change of it gets through only by
    // `forceRefilter_`.
    if (!forceRefilter_ && filteredInstrument_ == instrument) return;
    forceRefilter_ = false;
    std::uint64_t target = 0;
    {
        // Held across the new subscription, so no event of the source comes between reading its
        // state and asking again: a loaded source first sends a reset for its emptied rows.
        DSLockGuard lock(source_->GetManager(), "QuoteEntrySide::Refilter");
        // The target is fixed before SetFilter, so resets sent during that call count too. With 3
        // resets so far, a loaded source gives 5 and one not yet loaded gives 4.
        target = watch_->Count() + (source_->IsReady() ? 2 : 1);
        // Stored before the wait: after a timeout, another call for the same instrument returns at
        // once and does not wait again.
        filteredInstrument_ = instrument;
        source_->SetFilter(instrument, SideLetter(), showGateOrders != 0);
    }
    watch_->WaitFor(target, RefilterWaitMs);
}

void QuoteEntrySide::SetShowGateOrders(int on)
{
    if (showGateOrders == on) return;
    showGateOrders = on;
    forceRefilter_ = true;
    Refilter();
}

void QuoteEntrySide::Reopen() { source_->Reopen(); }

void QuoteEntrySide::SetInstrument(const QString& name)
{
    instrument = name;
    Refilter();
}

void QuoteEntrySide::SetSettlPair(const QString& text) { settlPair = text; }

void QuoteEntrySide::SetOwner(WindowId dialog) { source_->SetOwner(dialog); }

void QuoteEntrySide::LoadRow(std::int32_t index)
{
    source_->SelectRow(index);
    // A copy, so `loaded` can be read later without the lock and does not follow changes in the
    // source.
    loaded = source_->RowAt(index);
    selectedNumber = loaded.id;
}

bool QuoteEntrySide::SelectOwnOrder(std::int32_t index)
{
    // One lock spans the range check and the load, so the row cannot vanish between them.
    DSLockGuard lock(source_->GetManager(), "QuoteEntrySide::SelectOwnOrder");
    if (index < 0 || index >= source_->GetRowCount()) return false;
    LoadRow(index);
    return true;
}

std::int32_t QuoteEntrySide::FindOwnOrder(bool fallback)
{
    if (instrument.isEmpty()) return -1;
    // Runs before the lock is taken, because it may wait for a load that must not be held up by
    // this thread.
    Refilter();
    DSLockGuard lock(source_->GetManager(), "QuoteEntrySide::FindOwnOrder");
    const std::int32_t count = source_->GetRowCount();
    if (currentNumber != 0) {
        for (std::int32_t i = 0; i < count; ++i) {
            if (source_->RowAt(i).id == currentNumber) {
                LoadRow(i);
                return i;
            }
        }
    }
    if (!fallback || count == 0) return -1;
    const bool buying = IsBuyingSide();
    std::int32_t best = 0;
    for (std::int32_t i = 1; i < count; ++i) {
        const CMyQuoteItem& row = source_->RowAt(i);
        const CMyQuoteItem& top = source_->RowAt(best);
        const int c = ComparePrices(row.price, top.price);
        const bool better = buying ? c > 0 : c < 0;
        // Buying with prices 101.50, 101.75, 101.75 and moments 10:00, 10:05, 10:02, `best` goes
        // 0, 1, 2: a higher price wins, then the earlier moment. Selling keeps row 0. On a full
        // tie the lower index stays.
        if (better || (c == 0 && PackedTimeCompare(row.moment, top.moment) < 0)) best = i;
    }
    // Only `loaded` and `selectedNumber` change here; `currentNumber` keeps its value until
    // CopyLoadedToCurrent.
    LoadRow(best);
    return best;
}

void QuoteEntrySide::CopyLoadedToCurrent()
{
    // The radio and check values are not touched, so ShowKind has to follow for them to match the
    // new order.
    current = OrderParams::FromRow(loaded);
    currentNumber = loaded.id;
}
