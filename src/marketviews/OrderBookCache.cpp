/*
 * Orders quotes by price and then moment, picks what a double-click on a row starts, and writes
 * the key bounds that BookCache subscribes with.
 */
#include "OrderBookCache.h"

#include "CurrencyLists.h"
#include "FormatText.h"
#include "IssueRow.h"
#include "PackedTime.h"

namespace {

// Equal prices: the earlier moment first.
int ByMoment(const CQuoteItem& a, const CQuoteItem& b)
{
    const int c = PackedTimeCompare(a.moment, b.moment);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int ByPrice(const CQuoteItem& a, const CQuoteItem& b)
{
    const int c = BcdCompare(a.price.data(), BCD_PRICE, b.price.data(), BCD_PRICE);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

int BidQuoteItem::Compare(const CQuoteItem& a, const CQuoteItem& b)
{
    // ByPrice gives exactly -1, 0 or 1, so negating it is enough: bids at 101 and 100 compare as
    // -1, which puts 101 first.
    if (const int c = ByPrice(a, b)) return -c;
    return ByMoment(a, b);
}

int AskQuoteItem::Compare(const CQuoteItem& a, const CQuoteItem& b)
{
    if (const int c = ByPrice(a, b)) return c;
    return ByMoment(a, b);
}

int QuoteRowCommandOf(const CQuoteItem& row, bool tradeReports)
{
    IssueRow issue(row.issue_name);
    if (!issue.Fetch() || issue.IsAuction()) return QuoteRowCommand::None;
    // This test precedes the signed-trading one, so another firm's quote in a signed instrument
    // still gives a report. With tradeReports off it falls through.
    if (tradeReports && !row.IsLoginFirm())
        return issue.IsRepo() ? QuoteRowCommand::RepoReport : QuoteRowCommand::TradeReport;
    if (issue.IsSignedTrading()) return row.IsAsk() ? QuoteRowCommand::SellOrder : QuoteRowCommand::BuyOrder;
    return QuoteRowCommand::QuoteUpdate;
}

bool QuickOrderAllowed(const QString& issueName)
{
    IssueRow issue(issueName);
    if (!issue.Fetch() || issue.IsAuction()) return false;
    return issue.IsSignedTrading() || issue.IsBackServTrading();
}

BookClickAction DoubleClickAction(OrderBookSide& side, std::int32_t index)
{
    if (!QuickOrderAllowed(side.GetIssue())) return BookClickAction::RowCommand;
    // Outside the rows the firm is empty, which counts as another firm; PrepareQuickOrder then
    // returns nothing for that index.
    return side.FirmNameAt(index) != GetLoginFirm() ? BookClickAction::QuickOrder : BookClickAction::RowCommand;
}

namespace vorna::detail {

const char* WriteBookBound(char* buffer, const QString& issue, char side, unsigned catalyst, bool maxPrice)
{
    const BcdNumber<BCD_PRICE> price = maxPrice ? BcdNumber<BCD_PRICE>::Max() : BcdNumber<BCD_PRICE>::Zero();
    const NarrowText name(issue);
    // The format's %b takes two arguments, the price bytes and their format.
    FormatText(buffer, static_cast<int>(BidQuoteCache::RangeBufferSize),
               "%s\x01%c\x01%u\x01%b", name.c_str(), side, catalyst, price.data(), BCD_PRICE);
    return buffer;
}

} // namespace vorna::detail
