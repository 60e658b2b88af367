/*
 * Keeps a list of instruments in the order the user gives them and turns each row into cell text,
 * colours, sort keys and an export record. InsertItem makes a row from a name and opens its two
 * quote lists; Refresh then fetches the instrument's data by name, sums the lists and updates the
 * recent flags. ColumnText formats a cell through PriceCell, and ColorItem derives the colour from
 * that text. The colour time, sort choice and colours are shared by the whole program, and a new
 * sort choice moves rows only when Resort runs.
 */
#include "MarketView.h"

#include "CFEDataObject.h"
#include "CommonHelpers.h"
#include "CurRate.h"
#include "PriceDecimals.h"
#include "CurrencyLists.h"
#include "GlobalCaches.h"
#include "XHandle.h"
#include "DataPorts.h"
#include "MarketMinder.h"
#include "TradeCaches.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <array>
#include <cstdlib>
#include <optional>
#include <string>

using namespace vorna::detail;

namespace {

// Each setting is read and written as one atomic value. Relaxed order is enough because no other
// data is published through them.
std::atomic<int> gColorTime{300};
std::atomic<int> gSortColumn{0};
std::atomic<int> gSortDirection{0};
// Slot 0 holds item 5, slot 1 item 13 and slot 2 item 14; LoadColors and Color must agree on this
// order. The slots are zero until LoadColors has run.
std::array<std::atomic<std::uint32_t>, 3> gColors{}; // items 5, 13, 14

template <BcdFormat F>
long double Value(const BcdNumber<F>& v)
{
    // The decimal goes through its text form into a binary number, so the result is approximate.
    // It serves ordering and sign tests; the amounts put on screen are computed with the Bcd
    // functions instead.
    const std::string text = v.ToText();
    return std::strtold(text.c_str(), nullptr);
}

// Recent: the time is set and the server time is not later than it plus the colour time.
bool Recent(const PackedTime& changed, const PackedTime& now, int colorTime)
{
    // With a colour time of 300, a change at 10:00:00 still counts at 10:05:00 and stops counting
    // at 10:05:01. A time that was never set is not recent, whatever the clock says.
    return !PackedTimeIsEmpty(changed) && PackedTimeCompareShifted(now, changed, PT_SECOND, colorTime) <= 0;
}

// A key of one row for a column that is compared in one currency.
struct MoneyKey {
    int group = 0; // 0 with a rate, 1 without any
    long double value = 0;
    // The group decides before the value, so a converted amount is never measured against an
    // unconverted one. Descending order negates the result, which brings group 1 to the top.
    int Compare(const MoneyKey& o) const
    {
        if (group != o.group) return group < o.group ? -1 : 1;
        return Cmp(value, o.value);
    }
};

MoneyKey Money(const CMVItem& row, long double amount)
{
    // Per-cent prices are no money: they sort among themselves, after the others.
    if (!row.HasConvertiblePrices()) return MoneyKey{1, amount};
    // The amount is divided by the rate of its own currency: 150 at a rate of 1.5 becomes 100.
    // Without such a rate the amount is treated as dollars, and without a dollar rate either it
    // stays as it is and moves to group 1.
    std::optional<long double> rate = CurrencyRateValue(row.price_currency);
    if (!rate) rate = CurrencyRateValue(QStringLiteral("USD"));
    if (!rate) return MoneyKey{1, amount};
    return MoneyKey{0, amount / *rate};
}

// A zero divisor gives 0 instead of an infinity or a NaN. A NaN compares false with everything and
// would break the ordering that sorting relies on.
long double Ratio(long double a, long double b) { return b != 0 ? a / b : 0; }

int Sign(long double v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

} // namespace

// ---- settings -----------------------------------------------------------------------------------------

int MarketViewSettings::ColorTime() { return gColorTime.load(std::memory_order_relaxed); }
void MarketViewSettings::SetColorTime(int seconds) { gColorTime.store(seconds, std::memory_order_relaxed); }
int MarketViewSettings::SortColumn() { return gSortColumn.load(std::memory_order_relaxed); }
int MarketViewSettings::SortDirection() { return gSortDirection.load(std::memory_order_relaxed); }
// Only stores the choice. The rows keep their places until MarketViewCache::Resort reads it
// through CompareKeys.
void MarketViewSettings::SetSort(int column, int direction)
{
    gSortColumn.store(column, std::memory_order_relaxed);
    gSortDirection.store(direction, std::memory_order_relaxed);
}

// ---- CMVItem ---------------------------------------------------------------------------------------------

CMVItem::CMVItem() = default;

CMVItem::CMVItem(const QString& itemName, DSConnectionManager& manager)
{
    // Clearing comes before the name is set, so the name is the one instrument field that starts
    // with a value.
    Clear();
    name = itemName;
    bidQuotes = QtyListRef::Adopt(new BidQtyCache(manager));
    askQuotes = QtyListRef::Adopt(new AskQtyCache(manager));
    for (QuoteQtyCache* list : {bidQuotes.get(), askQuotes.get()}) {
        // The list gets its issue before it is opened, so that the opening already knows which
        // instrument it is for.
        list->SetIssue(itemName);
        list->OpenDynamic();
    }
}

CMVItem::~CMVItem() = default;

void CMVItem::Refresh(const IssueRow& issue) { Refresh(issue, ServerTimeNow()); }

void CMVItem::Refresh(const IssueRow& issue, const PackedTime& serverTime)
{
    // Assigns only the IssueRow part of the object. The quote lists, their totals and the recent
    // flags belong to CMVItem and survive; the flags are then worked out again because they depend
    // on the change times just copied.
    static_cast<IssueRow&>(*this) = issue;
    RecomputeRecent(serverTime);
}

// The flags can flip merely because time passes, with no new data. That is why
// MarketViewCache::Refresh calls this for rows whose instrument is unchanged too.
bool CMVItem::RecomputeRecent(const PackedTime& now)
{
    const int colorTime = MarketViewSettings::ColorTime();
    const bool t = Recent(trade_changed, now, colorTime);
    const bool b = Recent(bid_changed, now, colorTime);
    const bool a = Recent(ask_changed, now, colorTime);
    const bool changed = t != tradeRecent || b != bidRecent || a != askRecent;
    tradeRecent = t;
    bidRecent = b;
    askRecent = a;
    return changed;
}

// The precision is compared along with the prices because it sets the decimals of the price cells:
// equal prices can still need new text.
bool CMVItem::SameAs(const IssueRow& o) const
{
    return name == o.name && trade_price == o.trade_price && ask_inside_price == o.ask_inside_price &&
           bid_inside_price == o.bid_inside_price && average_price == o.average_price && open_price == o.open_price &&
           market_price == o.market_price && trade_changed == o.trade_changed && ask_changed == o.ask_changed &&
           bid_changed == o.bid_changed && trade_change == o.trade_change && ask_change == o.ask_change &&
           bid_change == o.bid_change && GetPrecision() == o.GetPrecision() && weight_average == o.weight_average;
}

BcdQty16 CMVItem::SumBids() const { return bidQuotes ? bidQuotes->SumQty() : BcdQty16::Zero(); }
BcdQty16 CMVItem::SumAsks() const { return askQuotes ? askQuotes->SumQty() : BcdQty16::Zero(); }

int CMVItem::Compare(const CMVItem& o, int column) const
{
    // The field reader runs on both rows, and each result is divided by the rate of its own row's
    // currency. So 150 at a rate of 1.5 ties with 100 at a rate of 1.
    auto money = [&](auto field) { return Money(*this, field(*this)).Compare(Money(o, field(o))); };
    switch (column) {
    case 0: return CmpText(name, o.name);
    // Only the direction counts here: rises of 0.5 and 3 tie, and both come after an unchanged
    // price.
    case 1: return Cmp(Sign(Value(trade_change_delta)), Sign(Value(o.trade_change_delta)));
    case 2: return money([](const CMVItem& r) { return Value(r.trade_price); });
    case 3: return money([](const CMVItem& r) { return Value(r.trade_change_delta); });
    case 4: return CmpTime(trade_moment, o.trade_moment);
    case 5: return money([](const CMVItem& r) { return Value(r.bid_inside_price); });
    case 6: return money([](const CMVItem& r) { return Value(r.ask_inside_price); });
    case 7: return money([](const CMVItem& r) { return Value(r.max_trade_price); });
    case 8: return money([](const CMVItem& r) { return Value(r.min_trade_price); });
    case 9: return money([](const CMVItem& r) { return Value(r.average_price); });
    case 10: return money([](const CMVItem& r) { return Value(r.market_price); });
    case 11: return CmpDecimal(day_size, o.day_size);
    case 12: return CmpDecimal(bidTotal, o.bidTotal);
    case 13: return CmpDecimal(askTotal, o.askTotal);
    case 14: return money([](const CMVItem& r) { return Value(r.previous_close); });
    case 15: return money([](const CMVItem& r) { return Value(r.trade_price) - Value(r.previous_close); });
    case 16: {
        // Both prices of a row are in the same currency, so it cancels out and no rate is needed.
        // A trade at 110 after a close of 100 gives 0.1; a row without a previous close gives 0
        // and ties with an unchanged one.
        auto f = [](const CMVItem& r) { return Ratio(Value(r.trade_price) - Value(r.previous_close), Value(r.previous_close)); };
        return Cmp(f(*this), f(o));
    }
    case 17: return money([](const CMVItem& r) { return Value(r.open_price); });
    case 18: return money([](const CMVItem& r) { return Value(r.trade_price) - Value(r.open_price); });
    case 19: {
        auto f = [](const CMVItem& r) { return Ratio(Value(r.trade_price) - Value(r.open_price), Value(r.open_price)); };
        return Cmp(f(*this), f(o));
    }
    case 20: return money([](const CMVItem& r) {
        // A spread needs both sides. With one missing the key is 0, where ColumnText leaves the
        // cell empty.
        return r.ask_inside_price.IsZero() || r.bid_inside_price.IsZero()
                   ? 0.0L
                   : Value(r.ask_inside_price) - Value(r.bid_inside_price);
    });
    case 21: {
        auto f = [](const CMVItem& r) {
            return Ratio(Value(r.ask_inside_price) - Value(r.bid_inside_price), Value(r.ask_inside_price));
        };
        return Cmp(f(*this), f(o));
    }
    case 22: {
        // Compares the full ratio, while ColumnText cuts the percentage to a whole number. Rows
        // that show the same text can therefore still have a fixed order between them.
        auto f = [](const CMVItem& r) { return Ratio(Value(r.trade_size), Value(r.total_amt)); };
        return Cmp(f(*this), f(o));
    }
    case 23: {
        // The global pointer is read once, so the pointer tested is the one used. Without a trade
        // cache the rows all tie on this column.
        LastSaleTradeCache* trades = theTradeCache;
        if (!trades) return 0;
        return Cmp(trades->CountOfIssue(name), trades->CountOfIssue(o.name));
    }
    case 24: return money([](const CMVItem& r) { return Value(r.weight_average); });
    default: return 0;
    }
}

void CMVItem::ExportTo(CFEDataObject& object, void*) const
{
    object.classTag = QStringLiteral("class_CMVItem");
    object.tableName = QStringLiteral("Issue");
    object.AddColumn(QStringLiteral("id"), 7);
    object.AddColumn(QStringLiteral("issue_name"), 18);
    object.AddColumn(QStringLiteral("bid_price"), BCD_PRICE);
    object.AddColumn(QStringLiteral("ask_price"), BCD_PRICE);
    object.AddColumn(QStringLiteral("trade_price"), BCD_PRICE);
    // The setters below address columns by the order of the AddColumn calls, so a column added in
    // the middle shifts each index after it. The name issue_name must stay as it is, since
    // ConsumeData looks up a column of that name.
    const int row = object.AddRows(1);
    object.SetInt(0, row, id);
    object.SetCString(1, row, name);
    // SetDecimal leaves the cell null for a zero value.
    object.SetDecimal(2, row, bid_inside_price.data(), BCD_PRICE);
    object.SetDecimal(3, row, ask_inside_price.data(), BCD_PRICE);
    object.SetDecimal(4, row, trade_price.data(), BCD_PRICE);
}

namespace {

using SignedPriceNumber = BcdNumber<BCD_SIGNED_PRICE>;

// A difference of two prices, signed; zero when it does not fit.
SignedPriceNumber Difference(const IssueRow::Price& a, const IssueRow::Price& b)
{
    // The result uses the signed format so that a fall in price keeps its minus sign, which
    // ColorItem later reads from the text.
    SignedPriceNumber d = SignedPriceNumber::Zero();
    if (BcdSub(d.data(), BCD_SIGNED_PRICE, a.data(), BCD_PRICE, b.data(), BCD_PRICE) != R_SUCCESS)
        return SignedPriceNumber::Zero();
    return d;
}

// a x 100 / b with five decimals, signed; empty when b is zero.
QString PercentText(const std::uint8_t* a, BcdFormat formatA, const std::uint8_t* b, BcdFormat formatB)
{
    // Without a base there is no percentage, so the cell stays empty and the division below never
    // sees a zero divisor.
    if (BcdIsZero(b, formatB)) return {};
    // The multiplier has to be a BCD number as well. It is built on the first call and then shared
    // by later ones.
    static const BcdNumber<BCD_QUANTITY> hundred = [] {
        BcdNumber<BCD_QUANTITY> h = BcdNumber<BCD_QUANTITY>::Zero();
        (void)h.SetText("100");
        return h;
    }();
    SignedPriceNumber scaled = SignedPriceNumber::Zero();
    SignedPriceNumber ratio = SignedPriceNumber::Zero();
    // Multiplying before dividing keeps two more digits of the quotient. For a trade at 110 and a
    // close of 100 the difference 10 becomes 1000, and 1000 / 100 gives "10.00000". A result that
    // does not fit, in either step, ends in an empty cell.
    if (BcdMul(scaled.data(), BCD_SIGNED_PRICE, a, formatA, hundred.data(), BCD_QUANTITY) != R_SUCCESS) return {};
    if (BcdDiv(ratio.data(), BCD_SIGNED_PRICE, scaled.data(), BCD_SIGNED_PRICE, b, formatB) != R_SUCCESS) return {};
    return QString::fromStdString(ratio.ToText(5));
}

} // namespace

bool CMVItem::PriceRate(CurRate& source) const
{
    // The currency has to be set before the lookup, because the source object carries both the
    // question and the answer. False means no usable rate, and ColumnText then blanks every column
    // but the name.
    source.SetCurrency(price_currency);
    return theCurrencyCache && FindCurrencyRate(*theCurrencyCache, source) && !source.IsUndefined();
}

QString CMVItem::PriceCell(const std::uint8_t* value, BcdFormat format, const CurRate& source, const CurRate* view,
                           int decimals) const
{
    if (BcdIsZero(value, format)) return {};
    std::uint8_t shown[BCD_MAX_BYTES] = {};
    // The scratch buffer is large enough for any format and starts as a copy of the value, so the
    // formatting below works the same way whether or not a conversion replaces it.
    std::memcpy(shown, value, BcdByteCount(format));
    int precision = GetPrecision();
    // Conversion is skipped when there is no defined display currency, when the price is a
    // percentage rather than money, or when both currencies are the same. The value then keeps its
    // exact digits and the instrument's precision.
    if (view && !view->IsUndefined() && HasConvertiblePrices() && view->GetCurrency() != price_currency) {
        try {
            if (ConvertCurrency(value, shown, source, *view, format) != R_SUCCESS) return {};
        } catch (const XHandle&) {
            return {}; // the display currency has no usable rate: nothing believable to show
        }
        // The instrument's decimals may not suit the new currency, so the number is worked out
        // again from both rates.
        precision = ConvertedPriceDecimals(precision, GetPrecision(), source, *view);
    }
    // A negative count selects the precision found above. Columns 9 and 10 pass 5 and get five
    // decimals whatever the instrument's precision is.
    return decimals < 0 ? FormatFixedDecimal(shown, format, precision)
                        : QString::fromStdString(BcdToString(shown, format, decimals));
}

QString CMVItem::ColumnText(int column, const CurRate* view) const
{
    // The name is answered before the rate is looked up, so a row stays recognisable when all its
    // other cells are blank.
    if (column == 0) return name;
    CurRate source;
    if (!PriceRate(source)) return {};
    // The format is taken from the type of the argument, so plain prices and signed differences
    // share one path and a caller cannot pair a value with the wrong format.
    auto price = [&](const auto& v, int decimals = -1) {
        return PriceCell(v.data(), std::decay_t<decltype(v)>::format(), source, view, decimals);
    };
    switch (column) {
    case 1: {
        const int sign = trade_change_delta.IsZero() ? 0 : (Value(trade_change_delta) < 0 ? -1 : 1);
        return sign > 0 ? QStringLiteral("+") : sign < 0 ? QStringLiteral("-") : QString();
    }
    case 2: return price(trade_price);
    case 3: return price(trade_change_delta);
    case 4:
        if (PackedTimeIsEmpty(trade_moment)) return {};
        // Day, month and two-digit year: 7 March 2025 at 09:05:00 becomes "07/03/25 09:05:00".
        return QString::asprintf("%02u/%02u/%02u %02u:%02u:%02u", unsigned(trade_moment.day), unsigned(trade_moment.month),
                                 unsigned(trade_moment.year % 100), unsigned(trade_moment.hour),
                                 unsigned(trade_moment.minute), unsigned(trade_moment.second));
    case 5: return price(bid_inside_price);
    case 6: return price(ask_inside_price);
    case 7: return price(max_trade_price);
    case 8: return price(min_trade_price);
    case 9: return price(average_price, 5);
    case 10: return price(market_price, 5);
    case 11: return day_size.IsZero() ? QString() : FormatQtyAbbrev(day_size, true);
    case 12: return bidTotal.IsZero() ? QString() : FormatQtyAbbrev(bidTotal, true);
    case 13: return askTotal.IsZero() ? QString() : FormatQtyAbbrev(askTotal, true);
    case 14: return price(previous_close);
    // Without a previous close the difference would be the whole trade price, so the cell stays
    // empty. An unchanged price also shows nothing, because PriceCell returns empty text for zero.
    case 15: return previous_close.IsZero() ? QString() : price(Difference(trade_price, previous_close));
    case 16: {
        const SignedPriceNumber d = Difference(trade_price, previous_close);
        return PercentText(d.data(), BCD_SIGNED_PRICE, previous_close.data(), BCD_PRICE);
    }
    case 17: return price(open_price);
    case 18: return open_price.IsZero() ? QString() : price(Difference(trade_price, open_price));
    case 19: {
        const SignedPriceNumber d = Difference(trade_price, open_price);
        return PercentText(d.data(), BCD_SIGNED_PRICE, open_price.data(), BCD_PRICE);
    }
    case 20:
        if (ask_inside_price.IsZero() || bid_inside_price.IsZero()) return {};
        return price(Difference(ask_inside_price, bid_inside_price));
    case 21: {
        if (ask_inside_price.IsZero() || bid_inside_price.IsZero()) return {};
        const SignedPriceNumber d = Difference(ask_inside_price, bid_inside_price);
        return PercentText(d.data(), BCD_SIGNED_PRICE, ask_inside_price.data(), BCD_PRICE);
    }
    case 22: {
        if (trade_size.IsZero() || total_amt.IsZero()) return {};
        // A whole number of percent, written with five decimals.
        const QString percent = PercentText(trade_size.data(), Quantity::format(), total_amt.data(), Quantity::format());
        if (percent.isEmpty()) return {};
        const qsizetype point = percent.indexOf(u'.');
        // Cuts the fraction off and does not round: a trade of 15 out of 40 is 37.5 percent and is
        // shown as "37.00000".
        return (point < 0 ? percent : percent.left(point)) + QStringLiteral(".00000");
    }
    case 23: {
        LastSaleTradeCache* trades = theTradeCache;
        if (!trades) return {};
        return QString::number(trades->CountOfIssue(name));
    }
    case 24: return price(weight_average);
    default: return {};
    }
}

int CMVItem::ColorItem(int column) const
{
    // The sign of the text made without a display currency: "+1.5" is up, "-0.2" down.
    const QString text = ColumnText(column, nullptr);
    // A digit must follow the sign, so the lone "+" or "-" of column 1 does not count and that
    // column gets item 5.
    if (text.size() >= 2 && text[1].isDigit()) {
        if (text[0] == u'+') return 13;
        if (text[0] == u'-') return 14;
    }
    // The bid and ask prices carry no sign, so their direction comes from the change marks of the
    // instrument. Other columns get a blank mark and fall through to the plain text item.
    const char mark = column == 5 ? bid_change : column == 6 ? ask_change : ' ';
    if (mark == 'U') return 13;
    if (mark == 'D') return 14;
    return 5;
}

void CMVItem::LoadColors()
{
    ColorSource& colors = GetColorSource();
    gColors[0].store(colors.GetColor(ColorGroup, 5), std::memory_order_relaxed);
    gColors[1].store(colors.GetColor(ColorGroup, 13), std::memory_order_relaxed);
    gColors[2].store(colors.GetColor(ColorGroup, 14), std::memory_order_relaxed);
}

// An item other than 13 and 14 falls back to the text colour, so an unknown number still gives a
// usable answer.
std::uint32_t CMVItem::Color(int item)
{
    switch (item) {
    case 13: return gColors[1].load(std::memory_order_relaxed);
    case 14: return gColors[2].load(std::memory_order_relaxed);
    default: return gColors[0].load(std::memory_order_relaxed);
    }
}

// ---- MarketViewCache ----------------------------------------------------------------------------------

MarketViewCache::MarketViewCache(DSConnectionManager& manager) : DSTableCache(false, manager)
{
    // Telling the base that rows arrive in order keeps the end of a load from moving them. The
    // user's order depends on this flag, and Resort lifts it only for a moment.
    SetSortedWhileLoading(true);
    DSLockGuard lock(GetManager(), "MarketViewCache");
    // Ends a load that never began, since this list subscribes to nothing and would otherwise wait
    // for its first data.
    OnReplEnd();
    CMVItem::LoadColors();
}

MarketViewCache::~MarketViewCache()
{
    // Closes the list while the overrides of this class still exist; once this destructor is done,
    // virtual calls no longer reach them.
    Close();
    // The rows (and the lists only they hold) go with the base; lists released elsewhere go now.
    QuoteQtyCache::DeleteReleased();
}

// Row events are turned away with 0 so that they cannot disturb the user's order. Rows enter
// through InsertItem and PlaceAt.
int MarketViewCache::InsertRow(CMVItem&) { return 0; }
int MarketViewCache::UpdateRow(CMVItem&) { return 0; }

void MarketViewCache::InsertItem(std::int32_t position, const QString& itemName)
{
    CMVItem item(itemName, GetManager());
    DSLockGuard lock(GetManager(), "MarketViewCache::InsertItem");
    for (std::int32_t i = 0; i < GetRowCount(); ++i) {
        if (RowAt(i).name != itemName) continue;
        // Must come before the erase, which ends the life of the row being read. The lists just
        // opened for the new item are dropped here in favour of the old row's lists.
        item = RowAt(i); // the new item takes over the old one's values (and lists)
        EraseAt(i);
        break;
    }
    // The position counts in the list after the erase. Moving A to 2 in A, B, C leaves B, C and
    // then gives B, C, A. The clamp also uses the reduced count, so a position of 3 ends in the
    // same place.
    PlaceAt(std::clamp(position, 0, GetRowCount()), item);
}

bool MarketViewCache::Refresh()
{
    QuoteQtyCache::DeleteReleased();
    DSLockGuard lock(GetManager(), "MarketViewCache::Refresh");
    // One time for the whole pass, so that every row is judged recent or not at the same instant.
    const PackedTime now = ServerTimeNow();
    bool changed = false;
    for (std::int32_t i = 0; i < GetRowCount(); ++i) {
        CMVItem& item = ItemAt(i);
        IssueRow issue(item.name);
        // The quote sums are not taken for an instrument that cannot be fetched. Its other fields
        // keep their last values, and the row counts as changed on each such pass.
        if (!issue.Fetch()) {
            item.trade_price = IssueRow::Price::Zero();
            item.bid_inside_price = IssueRow::Price::Zero();
            item.ask_inside_price = IssueRow::Price::Zero();
            changed = true;
            continue;
        }
        // The sums come from the quote lists and not from the instrument, so they are checked on
        // their own; SameAs would not notice a change in them.
        const BcdQty16 bids = item.SumBids();
        const BcdQty16 asks = item.SumAsks();
        if (bids != item.bidTotal) {
            item.bidTotal = bids;
            changed = true;
        }
        if (asks != item.askTotal) {
            item.askTotal = asks;
            changed = true;
        }
        if (item.SameAs(issue)) {
            // The call stands to the left of the || on purpose. The other way round, a change
            // found in an earlier row would skip it and leave this row's flags stale.
            changed = item.RecomputeRecent(now) || changed;
        } else {
            item.Refresh(issue, now);
            changed = true;
        }
    }
    return changed;
}

void MarketViewCache::Resort()
{
    DSLockGuard lock(GetManager(), "MarketViewCache::Resort");
    // Direction 0 means the user's own order, which must not be touched.
    if (MarketViewSettings::SortDirection() == 0) return;
    // The rows stay where they are put, except here: the end of this load sorts them once.
    SetSortedWhileLoading(false);
    // A load without any rows: its end sorts what is already in the list, using CompareKeys.
    OnReplBegin();
    OnReplEnd();
    // Restores the setting of the constructor; otherwise the end of a later load would sort the
    // list again.
    SetSortedWhileLoading(true);
}

int MarketViewCache::CompareKeys(const CMVItem& a, const CMVItem& b) const
{
    const int d = MarketViewSettings::SortDirection();
    // With sorting off every pair ties, so no row has a reason to move.
    if (d == 0) return 0;
    const int e = a.Compare(b, MarketViewSettings::SortColumn());
    return d > 0 ? e : -e;
}

int MarketViewCache::ConsumeData(CFEDataObject& table, std::intptr_t first, std::intptr_t)
{
    const int column = table.FindColumn(QStringLiteral("issue_name"));
    if (column < 0) return 0;
    QString itemName;
    // Only the first row of the dropped table is read, so one drop adds at most one instrument.
    if (!table.GetText(column, 0, itemName) || itemName.isEmpty()) return 0;
    IssueRow issue(itemName);
    // The name is checked against the known instruments before anything is inserted, so a refused
    // drop leaves the list as it was.
    if (!issue.Fetch() || issue.IsAuction()) return 0;
    InsertItem(static_cast<std::int32_t>(first), itemName);
    // A new row has only its name so far. Refreshing now fills in prices and sums without waiting
    // for the timer.
    Refresh();
    return 1;
}

const DropAcceptEntry* MarketViewCache::GetAcceptTable() { return MarketDropAccepts(); }

int MarketViewCache::PasteFromClipboard(std::intptr_t)
{
    return CanAcceptData(nullptr, 0, 0, 0) ? AcceptData(nullptr, 1, 0, 0) : 0;
}

bool MarketViewCache::CanPasteFromClipboard() { return CanAcceptData(nullptr, 0, 0, 0); }

void MarketViewCache::RemoveRow(std::int32_t index)
{
    DSLockGuard lock(GetManager(), "MarketViewCache::RemoveRow");
    // The index is checked under the lock, because the row count could change between a check
    // outside it and the erase.
    if (index >= 0 && index < GetRowCount()) EraseAt(index);
}

void MarketViewCache::CutRow(std::int32_t index)
{
    // The row is removed only after the copy succeeded, so a failed copy does not lose it.
    if (CopyRowToClipboard(index, nullptr)) RemoveRow(index);
}

int MarketViewCache::FindByKey(CMVItem& row)
{
    DSLockGuard lock(GetManager(), "MarketViewCache::FindByKey");
    // The rows are in the user's order and not sorted by name, so every one may have to be looked
    // at. A hit copies the whole row, sharing its quote lists; without one the caller's row is
    // left alone.
    for (std::int32_t i = 0; i < GetRowCount(); ++i) {
        if (RowAt(i).name == row.name) {
            row = RowAt(i);
            return 1;
        }
    }
    return 0;
}

void MarketViewCache::FormatCell(const CMVItem& row, std::int32_t column, QString& text) const
{
    // No display currency is passed, so these prices stay in the instrument's own currency.
    // FormatListCell is the variant that converts.
    text = row.ColumnText(column, nullptr);
}

void MarketViewCache::FormatListCell(const CMVItem& row, std::int32_t column, QString& text, const CurRate* rate) const
{
    text = row.ColumnText(column, rate);
}

std::uint32_t MarketViewCache::GetCellTextColor(std::int32_t column)
{
    const CMVItem* row = CurrentRow();
    return row ? Color(row->ColorItem(column)) : Color(5);
}

std::uint32_t MarketViewCache::Color(int item) { return CMVItem::Color(item); }
