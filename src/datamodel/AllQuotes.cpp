/*
 * Turns the login firm's quotes into cell texts, sort order and colours for the orders window. A
 * record is read by the AllQuotesRow constructor, passes the instrument filter in InsertRow or
 * UpdateRow and is ordered by CompareKeys, which rests on AllQuotesRow::Less. The sort column and
 * direction are program-wide atomics; AllQuotesSort::Set changes them through the resort group
 * that a list joins in its constructor and leaves in its destructor.
 */
#include "AllQuotes.h"

#include "CommonHelpers.h"
#include "CurrencyLists.h"
#include "DataPorts.h"
#include "FormatText.h"
#include "IssueRow.h"
#include "MyQuoteItem.h"
#include "RowReader.h"

#include <cstdlib>
#include <string>

using namespace vorna::detail;

namespace {

std::atomic<int> gColumn{0};
std::atomic<int> gDirection{0};

vorna::detail::ResortGroup& Group()
{
    static vorna::detail::ResortGroup group;
    return group;
}

// The sort key of a price: 0 converted into the base currency; 1 a bond-type instrument's own
// price; 2 no rate at all (its own price).
struct PriceKey {
    int group = 0;
    long double value = 0;
    int Compare(const PriceKey& o) const
    {
        // The group outweighs the value: {0, 500} comes before {1, 2}, since an unconverted price
        // can't be measured against a converted one.
        if (group != o.group) return group < o.group ? -1 : 1;
        return Cmp(value, o.value);
    }
};

PriceKey KeyOf(const AllQuotesRow& row, const BcdPrice16& price)
{
    // The price currency and the kind of price come from the instrument, fetched anew for both
    // rows at each price comparison.
    IssueRow issue(row.issue_name);
    issue.Fetch();
    const std::string text = price.ToText();
    const long double raw = std::strtold(text.c_str(), nullptr);
    if (!issue.HasConvertiblePrices()) return {1, raw};
    if (std::optional<long double> v = BaseCurrencyValue(price, issue.price_currency)) return {0, *v};
    return {2, raw};
}

// Sells after buys (ask true) or buys after sells.
int SideFirst(const AllQuotesRow& a, const AllQuotesRow& b, bool bidsFirst)
{
    const int sa = a.IsAsk(), sb = b.IsAsk();
    if (sa == sb) return 0;
    // With bidsFirst, a buy (0) against a sell (1) gives true == true and so -1, the buy first;
    // without it the same pair gives 1.
    return (sa < sb) == bidsFirst ? -1 : 1;
}

std::atomic<std::uint32_t> gText{0};
std::atomic<std::uint32_t> gStop{0};

} // namespace

const char* AllQuotesRow::FieldList()
{
    // The static string keeps the returned pointer valid after the call. Its last two fields must
    // stay in the order in which the constructor reads them.
    static const std::string list = std::string(CQuoteItem::FieldList) + ",type,quote_order";
    return list.c_str();
}

AllQuotesRow::AllQuotesRow(RowReader& reader) : CQuoteItem(reader)
{
    type = ReadCharText(reader);
    quoteOrderMark = reader.GetNextChar();
}

QString AllQuotesRow::GetShortColumnText(int column, const CurRate*) const
{
    switch (column) {
    case 0: return issue_name;
    case 1: return QString(); // no instrument-code list exists in the program
    case 2: return settl_pair;
    // Only the opposite letter blanks a price, so a row whose type is neither A nor B shows it in
    // both columns 3 and 4.
    case 3: return type != u"A" ? NonZeroText(price) : QString();
    case 4: return type != u"B" ? NonZeroText(price) : QString();
    case 5: return SettlementText(true);
    case 6: return NonZeroText(qty);
    case 7: return NonZeroText(res_qty);
    case 8: return QStringView(moment.FormatDateTime()).toString();
    case 9: return IsQuoteOrder() ? QString::number(order_type) : QString();
    case 10: return IsQuoteOrder() ? DecimalText(act_price) : QString();
    case 11: return memo;
    default: return QString();
    }
}

QString AllQuotesRow::GetColumnText(int column, const CurRate* viewRate) const
{
    auto converted = [&](const BcdPrice16& value) {
        IssueRow issue(issue_name);
        issue.Fetch();
        const BcdPrice16 shown = PriceInView(value, issue, viewRate);
        return issue.FormatDecimal(shown.data(), BCD_PRICE);
    };
    switch (column) {
    case 3:
    case 4:
        if ((column == 3 ? type == u"A" : type == u"B") || price.IsZero() || order_type == 0) return QString();
        return converted(price);
    case 5: return SettlementText(false);
    case 6: return FormatQtyAbbrev(qty, false);
    case 7: return FormatQtyAbbrev(res_qty, false);
    case 9: {
        if (!IsQuoteOrder()) return QString();
        // A non-zero order_type gives kind 0 with catalyst 1 and kind 2 otherwise; a zero one
        // gives 3 and 1. So order_type 2 with catalyst 0 is kind 2.
        const int kind = order_type != 0 ? (catalyst == 1 ? 0 : 2) : (catalyst == 1 ? 3 : 1);
        return FormatOrderKind(kind, all_non, leave);
    }
    case 10:
        if (!IsQuoteOrder() || catalyst == 1 || act_price.IsZero()) return QString();
        return converted(act_price);
    default: return GetShortColumnText(column, viewRate);
    }
}

int AllQuotesRow::Compare(const AllQuotesRow& o, int column) const
{
    // Sort keys are numbered apart from the display columns: key 7 is the moment that column 8
    // shows, key 10 the memo of column 11.
    switch (column) {
    case 0: return CmpText(issue_name, o.issue_name);
    case 1:
    case 2: return CmpText(settl_pair, o.settl_pair);
    case 3:
    case 4: {
        // The side decides first and the price only between rows of one side, so in ascending
        // order key 3 puts the buys in front and key 4 the sells.
        if (const int s = SideFirst(*this, o, column == 3)) return s;
        return KeyOf(*this, price).Compare(KeyOf(o, o.price));
    }
    case 5: return CmpText(SettlementText(false), o.SettlementText(false));
    case 6: return CmpDecimal(qty, o.qty);
    case 7: return CmpTime(moment, o.moment);
    case 8:
    case 9: {
        if (IsQuoteOrder() != o.IsQuoteOrder()) return IsQuoteOrder() ? 1 : -1;
        if (!IsQuoteOrder()) return 0;
        if (column == 8) return CmpText(GetShortColumnText(8, nullptr), o.GetShortColumnText(8, nullptr));
        return KeyOf(*this, act_price).Compare(KeyOf(o, o.act_price));
    }
    case 10: return CmpText(memo, o.memo);
    default: return 0;
    }
}

bool AllQuotesRow::Less(const AllQuotesRow& a, const AllQuotesRow& b)
{
    const int d = AllQuotesSort::Direction();
    if (d == 0) return CmpText(a.issue_name, b.issue_name) < 0;
    int c = a.Compare(b, AllQuotesSort::Column());
    // Negating the whole result turns the side and price groups around too. Equal rows stay 0 and
    // are less in neither direction, as sorting requires.
    if (d < 0) c = -c;
    return c < 0;
}

std::uint32_t AllQuotesRow::GetAllQuotesTextColor() const
{
    return (catalyst != 0 ? gText : gStop).load(std::memory_order_relaxed);
}

int AllQuotesSort::Column() { return gColumn.load(std::memory_order_acquire); }
int AllQuotesSort::Direction() { return gDirection.load(std::memory_order_acquire); }

void AllQuotesSort::Set(int column, int direction)
{
    Group().ResortAll([&] {
        gColumn.store(column, std::memory_order_release);
        gDirection.store(direction, std::memory_order_release);
    });
}

// ---- AllQuotesFilterCache ---------------------------------------------------------------------------

AllQuotesFilterCache::AllQuotesFilterCache(DSConnectionManager& manager) : DSTableCache(false, manager)
{
    ColorSource& colors = GetColorSource();
    gText.store(colors.GetColor(42, 5), std::memory_order_relaxed);
    gStop.store(colors.GetColor(42, 36), std::memory_order_relaxed);
    Group().Add(this);
}

AllQuotesFilterCache::~AllQuotesFilterCache()
{
    // Leaves the group first, so that a resort can't reach a list that is being closed.
    Group().Remove(this);
    Close();
}

void AllQuotesFilterCache::SetFilter(const FilterSelection& selection)
{
    {
        DSLockGuard lock(GetManager(), "AllQuotesFilterCache::SetFilter");
        filter_ = selection;
    }
    // Rows are filtered only as they arrive, so the new selection needs a fresh subscription to
    // show in the list.
    OpenDynamic();
}

void AllQuotesFilterCache::Resort()
{
    DSLockGuard lock(GetManager(), "AllQuotesFilterCache::Resort");
    if (AllQuotesSort::Direction() != 0) ResortRows();
}

const char* AllQuotesFilterCache::GetRangeLow(char* buffer)
{
    QString firm = LoginFirm();
    if (firm.isEmpty()) firm = QStringLiteral("-");
    FormatText(buffer, static_cast<int>(RangeBufferSize), "%s", NarrowText(firm).c_str());
    return buffer;
}

// Equal bounds limit the subscription to one firm_name key.
const char* AllQuotesFilterCache::GetRangeHigh(char* buffer) { return GetRangeLow(buffer); }

int AllQuotesFilterCache::InsertRow(AllQuotesRow& row)
{
    return filter_.Accepts(row.issue_name) ? DSTableCache::InsertRow(row) : 0;
}

int AllQuotesFilterCache::UpdateRow(AllQuotesRow& row)
{
    return filter_.Accepts(row.issue_name) ? DSTableCache::UpdateRow(row) : 0;
}

std::uint32_t AllQuotesFilterCache::GetCellTextColor(std::int32_t)
{
    const AllQuotesRow* row = CurrentRow();
    return row ? row->GetAllQuotesTextColor() : 0;
}

int AllQuotesFilterCache::CompareKeys(const AllQuotesRow& a, const AllQuotesRow& b) const
{
    // Two calls of Less make the three-way answer. With direction 0, two quotes of one instrument
    // compare as 0.
    if (AllQuotesRow::Less(a, b)) return -1;
    if (AllQuotesRow::Less(b, a)) return 1;
    return 0;
}

void AllQuotesFilterCache::FormatCell(const AllQuotesRow& row, std::int32_t column, QString& text) const
{
    text = row.GetShortColumnText(column, nullptr);
}

void AllQuotesFilterCache::FormatListCell(const AllQuotesRow& row, std::int32_t column, QString& text,
                                          const CurRate* rate) const
{
    text = row.GetColumnText(column, rate);
}
