/*
 * Holds the price ladder of one instrument, sorted as asks, issue line, bids, and derives best
 * prices, level sums, cell texts and colours from its rows. SetInstrument checks the name against
 * the list of the current view and OpenDynamic resets the figures and opens the source; rows then
 * arrive through OnAddRow and OnUpdateRow, and OnSynchronized adds the issue line after the load.
 * Level sums are measured from the best prices, so a moved best price calls for a full recount,
 * while other changes adjust one level. The callbacks in notices_ tell the owner to redraw the
 * indicator, centre or lay out again.
 */
#include "AggQuoteCache.h"

#include "CommonHelpers.h"
#include "CurRate.h"
#include "PriceDecimals.h"
#include "CurrencyLists.h"
#include "DataPorts.h"
#include "DSConnectionManager.h"
#include "FormatText.h"
#include "GlobalCaches.h"
#include "OrderBookCache.h"
#include "RowReader.h"
#include "TableListener.h"
#include "TradeSupport.h"
#include "ViewFunctions.h"
#include "XHandle.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The 30 colours of the ladder, shared by every cell (written on the user-interface thread).
std::array<std::atomic<std::uint32_t>, 128> gColors{};

// Background and text items of each side, by level 0 .. 4 and 5 (outside).
constexpr int kAskBack[AggQuoteCache::kLevels] = {87, 85, 83, 81, 79, 77};
constexpr int kAskFore[AggQuoteCache::kLevels] = {88, 86, 84, 82, 80, 78};
constexpr int kBidBack[AggQuoteCache::kLevels] = {91, 93, 95, 97, 99, 101};
constexpr int kBidFore[AggQuoteCache::kLevels] = {92, 94, 96, 98, 100, 102};
constexpr int kTradeBack = 89;
constexpr int kTradeFore = 90;
constexpr int kStopOrder = 36;
constexpr int kNew = 17;
constexpr int kUp = 13;
constexpr int kDown = 14;

// A value that cannot be converted reads as 0, so callers cannot tell it from a real zero.
double ToDouble(const std::uint8_t* value, BcdFormat format)
{
    double d = 0;
    return BcdToDouble(&d, value, format) == R_SUCCESS ? d : 0;
}

// Drops the fraction: 1250.75 becomes 1250. Values from 9.2e18 up are pinned to the largest 64-bit
// integer, because casting a double beyond that range is undefined.
std::int64_t Whole(const CQuoteItem::Quantity& qty)
{
    const double d = ToDouble(qty.data(), BCD_QUANTITY);
    return d >= 9.2e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(d);
}

// Top-to-bottom order of the ladder: asks, the issue line, bids, then rows of an unknown side.
int SideRank(char side) { return side == 'A' ? 0 : side == ' ' ? 1 : side == 'B' ? 2 : 3; }

} // namespace

// ---- AggLadderItem --------------------------------------------------------------------------------

AggLadderItem::AggLadderItem(RowReader& r, int view)
{
    // The reads must follow GetFieldList column by column. Only the leading columns differ between
    // the views; both lists end in type, issueID and lstg, which are read below, with type landing
    // in side.
    if (view == AggQuoteCache::QuoteView) {
        static_cast<CQuoteItem&>(*this) = CQuoteItem(r);
    } else {
        id = r.GetRowId();
        r.GetNextTime(moment);
        issue_name = vorna::detail::ReadNarrow(r);
        r.GetNextBCD(price.data(), BCD_PRICE);
        r.GetNextBCD(qty.data(), BCD_QUANTITY);
        // The aggregate list has no such column; 1 is the value that InsertRow and UpdateRow ask
        // for in the quote view while stop orders are hidden.
        catalyst = 1;
        isNew = false; // set by the timer only
    }
    side = r.GetNextChar();
    issueID = r.GetNextUint32();
    lstg = vorna::detail::ReadNarrow(r);
    // Converted once per row, so that finding best prices and levels needs no decimal conversion.
    // The whole quantity is an integer, so subtracting a row from a sum cancels exactly what
    // adding it contributed.
    priceValue = ToDouble(price.data(), BCD_PRICE);
    qtyWhole = Whole(qty);
}

// ---- AggQuoteCache --------------------------------------------------------------------------------

// The instrument table's notices (messaging thread, lock held).
const TableListener AggQuoteCache::kIssueListener = {
    [](void* c) { static_cast<AggQuoteCache*>(c)->OnIssueChanged(true, -1); },
    [](void* c, std::int32_t, std::int32_t) { static_cast<AggQuoteCache*>(c)->OnIssueChanged(true, -1); },
    [](void* c, std::int32_t i) { static_cast<AggQuoteCache*>(c)->OnIssueChanged(false, i); },
    [](void* c, std::int32_t) { static_cast<AggQuoteCache*>(c)->OnIssueChanged(true, -1); },
    [](void* c, std::int32_t i) { static_cast<AggQuoteCache*>(c)->OnIssueChanged(false, i); },
};

// Without a table of its own the cache listens to theIssueCache. Joining comes last, since notices
// can arrive from the messaging thread as soon as the listener is in place.
AggQuoteCache::AggQuoteCache(DSConnectionManager& manager, DSTableBase* issues)
    : DSTableCache(false, manager), issues_(issues ? issues : theIssueCache)
{
    issue_.Clear();
    LoadColors();
    if (issues_) {
        DSLockGuard lock(GetManager(), "AggQuoteCache::Join");
        issues_->AddListener(&kIssueListener, this);
    }
}

// The listener goes first, so that no instrument notice reaches the cache while it closes.
AggQuoteCache::~AggQuoteCache()
{
    if (issues_) {
        DSLockGuard lock(GetManager(), "AggQuoteCache::Leave");
        issues_->RemoveListener(this);
    }
    Close();
}

void AggQuoteCache::SetNotices(Notices notices)
{
    // The callbacks are run from table events, so they are swapped under the same lock.
    DSLockGuard lock(GetManager(), "AggQuoteCache::SetNotices");
    notices_ = std::move(notices);
}

void AggQuoteCache::LoadColors()
{
    // The colour table is common to all caches: loading it here changes the colours of the other
    // cells too. The entries are atomic because the colours may be read on another thread
    // meanwhile.
    ColorSource& colors = GetColorSource();
    auto load = [&](int item) { gColors[std::size_t(item)].store(colors.GetColor(kColorGroup, item)); };
    for (int i = 0; i < kLevels; ++i) {
        load(kAskBack[i]);
        load(kAskFore[i]);
        load(kBidBack[i]);
        load(kBidFore[i]);
    }
    for (int item : {kTradeBack, kTradeFore, kStopOrder, kNew, kUp, kDown}) load(item);
}

std::uint32_t AggQuoteCache::Color(int item)
{
    return item >= 0 && item < int(gColors.size()) ? gColors[std::size_t(item)].load() : 0;
}

void AggQuoteCache::SetShowStopOrders(bool on)
{
    // An unchanged flag must not reopen the source. A changed one must, because the flag is part
    // of the key range built by GetRangeLow and GetRangeHigh.
    if (on == showStop_) return;
    showStop_ = on;
    // Without an instrument there is nothing to open yet; the flag takes effect at the opening.
    if (IsAcceptable()) OpenDynamic();
}

// Takes the instrument and marks in issue_.name whether the current view can show it: the name is
// emptied if it is missing from the view's list. instrument_ keeps the requested name either way,
// and the key range and the issue line use that one.
void AggQuoteCache::SetInstrument(const QString& name, bool reopen)
{
    DSLockGuard lock(GetManager(), "AggQuoteCache::SetInstrument");
    instrument_ = name;
    issue_ = IssueRow(name);
    // After a failed fetch only the name is put back, so that no data of a previous instrument
    // remains and the list lookup below still decides.
    if (!issue_.Fetch()) {
        issue_.Clear();
        issue_.name = name;
    }
    DSTableBase* list = view_ == AggregateView ? static_cast<DSTableBase*>(theRoutedIssueNameCache)
                                               : static_cast<DSTableBase*>(theNonAuctionIssueCache);
    if (name.isEmpty() || !list || list->FindExact(name, -1) < 0) issue_.name.clear();
    // With reopen false the source is left as it is; the new instrument takes effect at the next
    // opening.
    if (!reopen) return;
    if (IsAcceptable()) {
        OpenDynamic();
    } else {
        Close();
        OnBegin();
    }
}

// The column order is a contract with the AggLadderItem constructor, which reads by position. A
// column added here needs its read at the same place.
const char* AggQuoteCache::GetFieldList() const
{
    if (view_ == AggregateView) return "moment,issue_name,price,qty,type,issueID,lstg";
    return "issue_name,firm_name,price,delivery_days,paycond,qty,res_qty,moment,dcc,settl_pair,memo,order_type,"
           "catalyst,act_price,all_non,quote_order,yield,mm,ext_id,i_code,type_wks,leave,type,issueID,lstg";
}

const char* AggQuoteCache::GetRangeLow(char* buffer)
{
    const QByteArray name = instrument_.toLatin1();
    // In the aggregate view both bounds are the bare name, so the range covers that one
    // instrument.
    if (view_ == AggregateView) return vorna::detail::PutRangeBound(buffer, name.toStdString());
    BcdNumber<BCD_PRICE> low = BcdNumber<BCD_PRICE>::Zero();
    (void)BcdClear(low.data(), BCD_PRICE);
    // The quote key is name, a number and price, separated by \x01. With stop orders the number
    // runs from 0 to 255, without them from 1 to 1; the price runs from cleared to the largest
    // value. Both bounds must keep the same layout.
    FormatText(buffer, RangeBufferSize, "%s\x01%u\x01%b", name.constData(), showStop_ ? 0u : 1u, low.data(), BCD_PRICE);
    return buffer;
}

const char* AggQuoteCache::GetRangeHigh(char* buffer)
{
    const QByteArray name = instrument_.toLatin1();
    if (view_ == AggregateView) return vorna::detail::PutRangeBound(buffer, name.toStdString());
    BcdNumber<BCD_PRICE> high = BcdNumber<BCD_PRICE>::Zero();
    (void)BcdSetMax(high.data(), BCD_PRICE);
    FormatText(buffer, RangeBufferSize, "%s\x01%u\x01%b", name.constData(), showStop_ ? 255u : 1u, high.data(), BCD_PRICE);
    return buffer;
}

// Starts the ladder anew. The figures are reset before Open, since InsertRow builds on them as
// soon as rows arrive.
void AggQuoteCache::OpenDynamic()
{
    DSLockGuard lock(GetManager(), "AggQuoteCache::OpenDynamic");
    if (GetState() != DSDataSource::Closed) Close();
    // InsertRow counts the asks up again from zero.
    askCount_ = 0;
    OnBegin();
    // Best prices before sums: the level of a row is its distance from the best price.
    RecomputeBest();
    RecomputeSums();
    OnReplBegin();
    Open(DSDataSource::Dynamic);
}

// ---- order -----------------------------------------------------------------------------------------

const std::uint8_t* AggQuoteCache::PriceOf(const AggLadderItem& row) const
{
    // A stop order is sorted and displayed by act_price, other rows by price.
    return IsStop(row) ? row.act_price.data() : row.price.data();
}

// Sorts by instrument, side, stop or not, price, then time. PrepareQuickOrder relies on this order
// when it walks from a row towards the issue line.
int AggQuoteCache::CompareKeys(const AggLadderItem& a, const AggLadderItem& b) const
{
    if (a.issueID != b.issueID) return a.issueID < b.issueID ? -1 : 1;
    if (a.side != b.side) return SideRank(a.side) < SideRank(b.side) ? -1 : (SideRank(a.side) > SideRank(b.side) ? 1 : 0);
    // Two issue lines of one instrument are equal whatever their time, so the line has a single
    // place in the order.
    if (a.side == ' ') return 0;
    const bool stopA = IsStop(a);
    const bool stopB = IsStop(b);
    // Stop orders sit at the outer ends of the ladder.
    if (stopA != stopB) return (a.side == 'A') == stopA ? -1 : 1;
    const std::uint8_t* pa = PriceOf(a);
    const std::uint8_t* pb = PriceOf(b);
    if (!BcdIsZero(pa, BCD_PRICE) && !BcdIsZero(pb, BCD_PRICE)) {
        const int c = BcdCompare(pa, BCD_PRICE, pb, BCD_PRICE);
        if (c != 0) return c > 0 ? -1 : 1; // higher prices first
    }
    // At equal prices the earlier row stands higher, on both sides alike.
    const int t = PackedTimeCompare(a.moment, b.moment);
    return t < 0 ? -1 : (t > 0 ? 1 : 0);
}

// ---- figures ---------------------------------------------------------------------------------------

int AggQuoteCache::PriceLevel(double price, bool ask) const
{
    // The level is the distance behind the side's best price, counted in steps of kTick times that
    // price. A row 2.5 steps behind is on level 2; one at the best price is on level 0.
    const double best = ask ? bestAsk_ : bestBid_;
    const double d = ask ? price - bestAsk_ : bestBid_ - price;
    const double scale = kTick * best;
    // Without a positive best price there is no step to divide by, so the row goes to the
    // outermost level. The negated test catches NaN as well.
    if (!(scale > 0)) return kLevels - 1;
    // The small addition keeps a price that lies exactly on a step from falling one level short
    // through rounding. At a best price of 100 it amounts to 0.0001 of a step.
    const double level = std::trunc((d + kTick * 0.01) / scale);
    // The outermost level also takes prices a whole step or more better than the best, whose level
    // would be negative, and keeps the index within the sums and colour tables.
    if (!(level >= 0) || level >= kLevels - 1) return kLevels - 1;
    return static_cast<int>(level);
}

std::int64_t AggQuoteCache::LevelSum(bool ask, int level) const
{
    if (level < 0 || level >= kLevels) return 0;
    return ask ? askSums_[std::size_t(level)] : bidSums_[std::size_t(level)];
}

// Only bids and asks that count take part. With no such asks the best ask stays kNoAsk, with no
// such bids the best bid stays 0.
void AggQuoteCache::RecomputeBest()
{
    bestAsk_ = kNoAsk;
    bestBid_ = 0;
    for (std::int32_t i = 0; i < GetRowCount(); ++i) {
        const AggLadderItem& row = RowAt(i);
        if ((row.side != 'A' && row.side != 'B') || !Counts(row)) continue;
        const double p = row.priceValue;
        if (row.side == 'A' && p < bestAsk_) bestAsk_ = p;
        if (row.side == 'B' && p > bestBid_) bestBid_ = p;
    }
    // An ask priced at practically zero would give a zero step and push the asks to the outermost
    // level, so the best bid stands in: ask 0 and bid 99.5 give a best ask of 99.5. InsertRow
    // applies the same rule.
    if (bestAsk_ < 0.001) bestAsk_ = bestBid_;
}

// The level is worked out from the best prices of this moment. Taking a row out with sign -1
// therefore hits the right level only if the best price of its side has not moved since it was
// added; otherwise use RecomputeSums.
void AggQuoteCache::AddToSum(char side, double price, std::int64_t qty, int sign)
{
    const bool ask = side == 'A';
    (ask ? askSums_ : bidSums_)[std::size_t(PriceLevel(price, ask))] += sign * qty;
}

void AggQuoteCache::AddToSum(const AggLadderItem& row, int sign)
{
    if ((row.side != 'A' && row.side != 'B') || !Counts(row)) return;
    AddToSum(row.side, row.priceValue, row.qtyWhole, sign);
}

// Expects current best prices; after a change that may move them, call RecomputeBest first.
void AggQuoteCache::RecomputeSums()
{
    askSums_.fill(0);
    bidSums_.fill(0);
    for (std::int32_t i = 0; i < GetRowCount(); ++i) AddToSum(RowAt(i), 1);
}

void AggQuoteCache::Indicator(bool erase) const
{
    if (notices_.indicator) notices_.indicator(erase);
}

// Returns whether any flag flipped, so that the caller can tell if a redraw is needed.
bool AggQuoteCache::RecomputeNewFlags()
{
    DSLockGuard lock(GetManager(), "AggQuoteCache::RecomputeNewFlags");
    // Read once, so that all rows are judged against the same instant.
    const PackedTime now = CurrentServerTime();
    const int colorTime = QuoteListSettings::colorTime.load();
    bool changed = false;
    for (std::int32_t i = 0; i < GetRowCount(); ++i) {
        // Changing the row in place is possible because isNew plays no part in CompareKeys and so
        // cannot upset the order.
        auto& row = const_cast<AggLadderItem&>(RowAt(i));
        if (row.side == ' ') continue;
        const bool recent = IsRecentMoment(row.moment, colorTime, now);
        if (recent != row.isNew) {
            row.isNew = recent;
            changed = true;
        }
    }
    return changed;
}

// ---- row events ------------------------------------------------------------------------------------

void AggQuoteCache::OnAddRow(RowReader& reader)
{
    AggLadderItem row(reader, view_);
    // A row that was not read completely is dropped before it can touch the table or the sums.
    if (reader.Failed()) return;
    InsertRow(row);
}

void AggQuoteCache::OnUpdateRow(RowReader& reader)
{
    AggLadderItem row(reader, view_);
    if (reader.Failed()) return;
    UpdateRow(row);
}

// Adds the row and carries the figures along without a full scan, unless it improves a best price.
int AggQuoteCache::InsertRow(AggLadderItem& row)
{
    // The same filter stands in UpdateRow; with stop orders hidden, a row let in by only one of
    // them would disturb the ladder.
    if (view_ == QuoteView && !showStop_ && row.catalyst != 1) return 0;
    if (row.side == 'A') ++askCount_;
    // The base method gets the row by non-const reference, so the figures are taken from a copy
    // made beforehand.
    const AggLadderItem copy = row;
    const int placed = DSTableCache::InsertRow(row);
    if ((copy.side == 'A' || copy.side == 'B') && Counts(copy)) {
        double ask = bestAsk_;
        double bid = bestBid_;
        const double p = copy.priceValue;
        if (copy.side == 'A' && p < ask) ask = p;
        if (copy.side == 'B' && p > bid) bid = p;
        if (ask < 0.001) ask = bid;
        // With a best ask of 100, a new ask at 101 only adds to its own level, while one at 99
        // shifts the base of every ask level and forces a recount.
        const bool moved = ask < bestAsk_ || bid > bestBid_;
        bestAsk_ = ask;
        bestBid_ = bid;
        if (moved) {
            // While the table loads, the recount is put off, since repeating it at each better
            // price would scan the rows again and again. OnSynchronized makes up for it.
            if (IsReady()) RecomputeSums();
        } else {
            AddToSum(copy, 1);
        }
    }
    if (IsReady()) Indicator(false);
    return placed;
}

int AggQuoteCache::UpdateRow(AggLadderItem& row)
{
    if (view_ == QuoteView && !showStop_ && row.catalyst != 1) return 0;
    // Side, price and quantity are saved because the base call below may alter the row.
    const bool counted = (row.side == 'A' || row.side == 'B') && Counts(row);
    const char side = row.side;
    const double price = row.priceValue;
    const std::int64_t qty = row.qtyWhole;
    // A level whose price stays (the usual change: its quantity) leaves the best prices and every
    // other level as they are: its own sum is corrected in place, which is what a full recount
    // would give.
    bool inPlace = false;
    if (counted) {
        const std::int32_t old = FindIdIndex(row.id);
        if (old >= 0) {
            const AggLadderItem& o = RowAt(old);
            inPlace = o.side == side && Counts(o) && o.priceValue == price;
            // The old quantity has to leave the sum before the base call replaces the row that o
            // refers to. A change from 500 to 300 thus takes 500 off here and adds 300 afterwards.
            if (inPlace) AddToSum(o, -1);
        }
    }
    const int done = DSTableCache::UpdateRow(row);
    if (inPlace) {
        AddToSum(side, price, qty, 1);
    } else if (counted) {
        // The price or side changed, or the row was not there before, so the best price may have
        // moved either way.
        RecomputeBest();
        RecomputeSums();
    }
    Indicator(true);
    return done;
}

int AggQuoteCache::DeleteRow(const AggLadderItem& row)
{
    if (row.side == 'A') --askCount_;
    const int done = DSTableCache::DeleteRow(row);
    const double p = row.priceValue;
    // The row may have been the last one at the best price, so the next best has to be searched,
    // after the base call has removed the row. Comparing doubles for equality works here because
    // the best price is itself a copy of some row's priceValue.
    if ((row.side == 'A' && p == bestAsk_) || (row.side == 'B' && p == bestBid_)) {
        RecomputeBest();
        RecomputeSums();
    } else {
        AddToSum(row, -1);
    }
    Indicator(true);
    return done;
}

// Puts in the row between asks and bids that displays the last trade, with the instrument's data
// read afresh.
void AggQuoteCache::PlaceIssueLine()
{
    if (!issue_.name.isEmpty()) {
        IssueRow fresh(issue_.name);
        if (fresh.Fetch()) issue_ = fresh;
    }
    AggLadderItem line;
    line.issue_name = instrument_;
    line.catalyst = 1;
    line.side = ' ';
    // An unknown instrument still gets its line, under issueID 1 and marked with '?'.
    const bool known = !issue_.name.isEmpty() && issue_.id != 0;
    line.issueID = known ? issue_.id : 1;
    line.paycond = known ? ' ' : '?';
    // The base method is called directly: the line has no quantity to count, and OnSynchronized
    // sends the notices itself.
    DSTableCache::UpdateRow(line);
}

void AggQuoteCache::OnSynchronized()
{
    DSTableCache::OnSynchronized();
    // The line must be in the table before the centre notice, as the ladder is centred on it.
    PlaceIssueLine();
    if (notices_.centre) notices_.centre();
    Indicator(true);
    // Rows loaded before a better price arrived were summed on levels that no longer hold, because
    // InsertRow skips the recount during the load. The best prices themselves were kept current.
    RecomputeSums();
}

void AggQuoteCache::OnIssueChanged(bool any, std::int32_t index)
{
    // With any set, index is -1 and the notice is taken to concern this instrument without a
    // lookup.
    if (issue_.name.isEmpty()) return;
    if (!any) {
        // An insert or update counts only for this cache's instrument.
        if (!issues_ || !issues_->SelectRow(index)) return;
        QString name;
        // Column 0 of the instrument table is compared with the name.
        issues_->GetCellText(0, name, nullptr);
        if (name != issue_.name) return;
    }
    Indicator(true);
    if (IsReady()) NotifyReset();
    if (notices_.relayout) notices_.relayout();
}

// ---- look ------------------------------------------------------------------------------------------

QString AggQuoteCache::PriceText(const std::uint8_t* value, BcdFormat format, const CurRate* view) const
{
    // Zero is displayed as blank. Otherwise the price is converted to the view's currency where
    // the instrument allows it and a rate is found.
    if (BcdIsZero(value, format)) return {};
    const bool convert = IsAcceptable() && view && !view->IsUndefined() && issue_.HasConvertiblePrices();
    if (convert && issue_.price_currency != view->GetCurrency()) {
        CurRate source;
        source.SetCurrency(issue_.price_currency);
        if (theCurrencyCache && FindCurrencyRate(*theCurrencyCache, source) && !source.IsUndefined()) {
            std::uint8_t shown[BCD_MAX_BYTES] = {};
            try {
                if (ConvertCurrency(value, shown, source, *view, format) == R_SUCCESS) {
                    // The high-precision setting adds one decimal, up to 6 in all: a precision of
                    // 2 becomes 3, one of 6 stays 6.
                    const int decimals = std::min(issue_.GetPrecision() + (QuoteListSettings::hiPrecision.load() ? 1 : 0), 6);
                    return FormatFixedDecimal(shown, format,
                                              ConvertedPriceDecimals(decimals, issue_.GetPrecision(), source, *view));
                }
            } catch (const XHandle&) {
            }
        }
    }
    // Also the way out when the rate is missing or the conversion fails or throws: the price then
    // appears in the instrument's own currency.
    return issue_.FormatDecimal(value, format);
}

QString AggQuoteCache::ColumnText(const AggLadderItem& row, int column, const CurRate* view) const
{
    // The issue line uses the same columns for the last trade: change, price, direction and size.
    if (row.side == ' ') {
        if (!IsAcceptable()) return {};
        switch (column) {
        case 0: return PriceText(issue_.trade_change_delta.data(), BCD_SIGNED_PRICE, view);
        case 1: return PriceText(issue_.trade_price.data(), BCD_PRICE, view);
        case 2: {
            const double d = ToDouble(issue_.trade_change_delta.data(), BCD_SIGNED_PRICE);
            return d > 0 ? QStringLiteral("Up") : d < 0 ? QStringLiteral("Dn") : QString();
        }
        case 3: return issue_.trade_size.IsZero() ? QString() : FormatQtyAbbrev(issue_.trade_size, true);
        default: return {};
        }
    }
    // In yield mode the price column displays the yield. The issue line has returned above, so it
    // keeps its trade price.
    if (column == 1 && yieldMode_) column = 4;
    switch (column) {
    case 0: {
        // Rows of other firms carry the firm's name; own rows carry the settlement pair if they
        // have a quote_order, otherwise an arrow.
        if (row.firm_name != GetLoginFirm()) return row.firm_name;
        return row.quote_order != 0 && !row.settl_pair.isEmpty() ? row.settl_pair : QStringLiteral("---->");
    }
    case 1: {
        QString text = PriceText(PriceOf(row), BCD_PRICE, view);
        if (IsStop(row) && row.order_type == 1 && !text.isEmpty()) text.prepend(u'\'');
        return text;
    }
    case 2:
        if (view_ != QuoteView) return {};
        // For paycond C, 3 days give C3, 0 days with a dcc starting with M give CM, and 0 days
        // with an empty dcc give C0.
        if (row.delivery_days > 0 || row.dcc.isEmpty())
            return QString::asprintf("%c%u", row.paycond, unsigned(row.delivery_days));
        return QString::asprintf("%c%c", row.paycond, row.dcc.at(0).toLatin1());
    case 3: return row.qty.IsZero() ? QString() : FormatQtyAbbrev(row.qty, !QuoteListSettings::useAbbreviation.load());
    case 4: return issue_.IsBondType() ? issue_.FormatDecimal(row.yield.data(), BCD_SIGNED_PRICE) : QString();
    default: return {};
    }
}

int AggQuoteCache::BackgroundItem(const AggLadderItem& row) const
{
    if (row.side != 'A' && row.side != 'B') return kTradeBack;
    const bool ask = row.side == 'A';
    // A stop order is not measured against the best price; it takes the outermost colour.
    const int level = IsStop(row) ? kLevels - 1 : PriceLevel(row.priceValue, ask);
    return ask ? kAskBack[level] : kBidBack[level];
}

int AggQuoteCache::TextItem(const AggLadderItem& row, int) const
{
    if (row.side != 'A' && row.side != 'B') {
        const double d = ToDouble(issue_.trade_change_delta.data(), BCD_SIGNED_PRICE);
        return d > 0 ? kUp : d < 0 ? kDown : kTradeFore;
    }
    // Order of precedence: a stop order keeps its colour even when new, and a new row hides its
    // level colour.
    if (IsStop(row)) return kStopOrder;
    if (row.isNew) return kNew;
    const bool ask = row.side == 'A';
    const int level = PriceLevel(row.priceValue, ask);
    return ask ? kAskFore[level] : kBidFore[level];
}

std::int32_t AggQuoteCache::GetRowColor(std::int32_t index)
{
    DSLockGuard lock(GetManager(), "AggQuoteCache::GetRowColor");
    if (index < 0 || index >= GetRowCount()) return -1;
    return static_cast<std::int32_t>(Color(BackgroundItem(RowAt(index))));
}

std::uint32_t AggQuoteCache::GetCellTextColor(std::int32_t column)
{
    const AggLadderItem* row = CurrentRow();
    if (!row) return Color(kTradeFore);
    // Only column 0 reads the instrument again, so drawing the line costs one fetch instead of one
    // per column. If the fetch fails, the previous data stay.
    if (row->side == ' ' && column == 0 && !issue_.name.isEmpty()) {
        IssueRow fresh(issue_.name);
        if (fresh.Fetch()) issue_ = fresh;
    }
    return Color(TextItem(*row, column));
}

// Chooses the command that fits a row; 0 means none, as for the issue line, auctions and unknown
// instruments.
int AggQuoteCache::GetRowCommand(std::int32_t index)
{
    DSLockGuard lock(GetManager(), "AggQuoteCache::GetRowCommand");
    if (index < 0 || index >= GetRowCount()) return 0;
    const AggLadderItem& row = RowAt(index);
    if (row.side != 'A' && row.side != 'B') return 0;
    IssueRow issue(row.issue_name);
    if (!issue.Fetch() || issue.IsAuction()) return 0;
    // Another firm's row leads to a report, an own row to changing the own order or quote.
    if (row.firm_name != GetLoginFirm()) return issue.IsRepo() ? QuoteRowCommand::RepoReport : QuoteRowCommand::TradeReport;
    if (issue.IsSignedTrading()) return row.side == 'A' ? QuoteRowCommand::SellOrder : QuoteRowCommand::BuyOrder;
    return QuoteRowCommand::QuoteUpdate;
}

void AggQuoteCache::FormatCell(const AggLadderItem& row, std::int32_t column, QString& text) const
{
    // No view currency is passed, so prices come out unconverted, unlike in FormatListCell.
    text = ColumnText(row, column, nullptr);
}

void AggQuoteCache::FormatListCell(const AggLadderItem& row, std::int32_t column, QString& text, const CurRate* rate) const
{
    text = ColumnText(row, column, rate);
}

// ---- quick order from the ladder ---------------------------------------------------------------------

bool AggQuoteCache::OpensQuickOrder(std::int32_t index, const QString& loginFirm)
{
    // The firm is copied out under the lock, so that QuickOrderAllowed runs after the lock is
    // released.
    QString firm;
    {
        DSLockGuard lock(GetManager(), "AggQuoteCache::OpensQuickOrder");
        if (index < 0 || index >= GetRowCount()) return false;
        const AggLadderItem& row = RowAt(index);
        if ((row.side != 'A' && row.side != 'B') || !Counts(row)) return false;
        firm = row.firm_name;
    }
    return firm != loginFirm && QuickOrderAllowed(instrument_);
}

// An empty optional means that the row is not the issue line, which differs from a line whose name
// is empty.
std::optional<QString> AggQuoteCache::IssueLineInstrument(std::int32_t index)
{
    DSLockGuard lock(GetManager(), "AggQuoteCache::IssueLineInstrument");
    if (index < 0 || index >= GetRowCount() || RowAt(index).side != ' ') return std::nullopt;
    return RowAt(index).issue_name;
}

// Builds an order that takes the chosen row and the better-priced rows between it and the issue
// line. With asks of 5 at 103, 10 at 102 and 20 at 101, choosing 102 gives a quantity of 30 at
// 102.
std::optional<BookQuickOrder> AggQuoteCache::PrepareQuickOrder(std::int32_t index, const QString& loginFirm)
{
    DSLockGuard lock(GetManager(), "AggQuoteCache::PrepareQuickOrder");
    if (index < 0 || index >= GetRowCount()) return std::nullopt;
    const AggLadderItem& chosen = RowAt(index);
    if ((chosen.side != 'A' && chosen.side != 'B') || !Counts(chosen)) return std::nullopt;
    BookQuickOrder order;
    order.quote = chosen;
    order.quantity = chosen.qty;
    // Asks stand above the issue line, bids below it: the walk goes towards it.
    const std::int32_t step = chosen.side == 'A' ? 1 : -1;
    for (std::int32_t j = index + step; j >= 0 && j < GetRowCount(); j += step) {
        const AggLadderItem& row = RowAt(j);
        // Rows that do not count are passed over without ending the walk; the first counting row
        // of another side ends it.
        if (!Counts(row)) continue;
        if (row.side != chosen.side) break;
        if (BcdAdd(order.quantity.data(), BCD_QUANTITY, order.quantity.data(), BCD_QUANTITY, row.qty.data(),
                   BCD_QUANTITY) != R_SUCCESS)
            return std::nullopt; // never an order with a wrong size
    }
    // Taking an ask means buying, taking a bid means selling. The quote keeps the chosen row's
    // price but goes out under the login firm.
    order.side = chosen.side == 'A' ? 'B' : 'A';
    order.quote.firm_name = loginFirm;
    return order;
}
