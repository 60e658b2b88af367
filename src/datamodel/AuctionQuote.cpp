/*
 * Lists a firm's quotes on one instrument, with prices and amounts turned into the view currency
 * when a rate is given. A cell text starts in GetAuctionColumnText; GetAuctionListText groups its
 * figures for drawing, and the caches pass a rate only on that second path. AuctionBuyQuoteCache
 * narrows the range to its instrument and the login firm, passes over rows that are not buy quotes
 * and posts a message to its window for the others.
 */
#include "AuctionQuote.h"

#include "CommonHelpers.h"
#include "CurRate.h"
#include "CurrencyLists.h"
#include "FormatText.h"
#include "GlobalCaches.h"
#include "IssueRow.h"
#include "SettlPairCaches.h"
#include "WindowMessages.h"

using namespace vorna::detail;

namespace {
std::atomic<bool> gNoConversion{false};
} // namespace

bool AuctionAmountSettings::NoConversion() { return gNoConversion.load(std::memory_order_relaxed); }
void AuctionAmountSettings::SetNoConversion(bool on) { gNoConversion.store(on, std::memory_order_relaxed); }

QString GroupedQtyAbbrev(const BcdQuantity& quantity)
{
    QString text = FormatQtyAbbrev(quantity, false);
    FormatLeadingFigure(text);
    return text;
}

QString AuctionQuoteItem::GetAuctionColumnText(int column, const CurRate* viewRate) const
{
    switch (column) {
    case 1: return OrderKindText();
    case 2: {
        if (price.IsZero()) return QString();
        IssueRow issue(issue_name);
        issue.Fetch();
        const BcdPrice16 shown = PriceInView(price, issue, viewRate);
        return issue.FormatDecimal(shown.data(), BCD_PRICE);
    }
    case 3: return qty.IsZero() ? QString() : FormatQtyAbbrev(qty, false);
    case 4: {
        if (max_asset.IsZero()) return QString();
        // The amount stays as it is unless every test below passes: a defined rate, conversion
        // allowed, the pair found for the login firm and a rate text for its currency.
        // NoConversion is not asked for the price in column 2.
        BcdAmount26 amount = max_asset;
        if (viewRate && !viewRate->IsUndefined() && !AuctionAmountSettings::NoConversion()) {
            SettlPairRow pair;
            if (theSettlPairCache && theSettlPairCache->FindPair(settl_pair, LoginFirm(), pair)) {
                const QString currency = QString::fromLatin1(pair.curr_code);
                if (CurrencyRateText(currency)) amount = AmountInView(max_asset, currency, viewRate);
            }
        }
        return DecimalText(amount, 2);
    }
    default: return GetListColumnText(column, viewRate);
    }
}

QString AuctionQuoteItem::GetAuctionListText(int column, const CurRate* viewRate) const
{
    QString text = GetAuctionColumnText(column, viewRate);
    if (column >= 2 && column <= 4) FormatLeadingFigure(text);
    return text;
}

AuctionQuoteCache::AuctionQuoteCache(bool useSemaphores, DSConnectionManager& manager)
    : DSTableCache(useSemaphores, manager)
{
    CMyQuoteItem::LoadColors();
}

AuctionQuoteCache::~AuctionQuoteCache() { Close(); }

std::uint32_t AuctionQuoteCache::GetCellTextColor(std::int32_t)
{
    const AuctionQuoteItem* row = CurrentRow();
    return row ? row->GetTextColor() : 0;
}

int AuctionQuoteCache::CompareKeys(const AuctionQuoteItem& a, const AuctionQuoteItem& b) const
{
    if (a.Less(b)) return -1;
    if (b.Less(a)) return 1;
    return 0;
}

void AuctionQuoteCache::FormatCell(const AuctionQuoteItem& row, std::int32_t column, QString& text) const
{
    text = row.GetAuctionColumnText(column, nullptr);
}

void AuctionQuoteCache::FormatListCell(const AuctionQuoteItem& row, std::int32_t column, QString& text,
                                       const CurRate* rate) const
{
    text = row.GetAuctionListText(column, rate);
}

AuctionBuyQuoteCache::AuctionBuyQuoteCache(DSConnectionManager& manager) : AuctionQuoteCache(true, manager) {}

// Closes while the overrides of this class still exist; from the base destructor virtual calls
// would no longer reach them.
AuctionBuyQuoteCache::~AuctionBuyQuoteCache() { Close(); }

void AuctionBuyQuoteCache::Attach(WindowId window)
{
    // The window is stored before opening, so that rows arriving from then on can be reported to
    // it.
    window_.store(window);
    OpenDynamic();
}

void AuctionBuyQuoteCache::SetIssue(const QString& name)
{
    {
        DSLockGuard lock(GetManager(), "AuctionBuyQuoteCache::SetIssue");
        // GetRangeLow builds the range from issue_, so the new name must be in place before
        // OpenDynamic.
        issue_ = name;
    }
    OpenDynamic();
}

const char* AuctionBuyQuoteCache::GetRangeLow(char* buffer)
{
    FormatText(buffer, static_cast<int>(RangeBufferSize), "%s\x01%s", NarrowText(issue_).c_str(),
               NarrowText(LoginFirm()).c_str());
    return buffer;
}

// The same text at both ends limits the range to one key: for instrument ABC and firm F1 that is
// ABC, the byte 1 and F1.
const char* AuctionBuyQuoteCache::GetRangeHigh(char* buffer) { return GetRangeLow(buffer); }

void AuctionBuyQuoteCache::Tell(std::intptr_t change)
{
    // Read once, so that the window tested and the window posted to are the same even if Attach
    // runs in between.
    const WindowId window = window_.load();
    WindowTarget* target = GetWindowTarget();
    if (window != 0 && target && target->IsWindow(window))
        target->Post(window, UM_ROWCHANGED, reinterpret_cast<std::uintptr_t>(this), change);
}

int AuctionBuyQuoteCache::InsertRow(AuctionQuoteItem& row)
{
    // A row of another type never reaches the base, so it is neither stored nor reported. The base
    // call comes before Tell so that the cache has handled the row when the message is posted.
    if (row.type != u"B") return 0;
    const int done = AuctionQuoteCache::InsertRow(row);
    Tell(ROW_ADDED);
    return done;
}

int AuctionBuyQuoteCache::UpdateRow(AuctionQuoteItem& row)
{
    if (row.type != u"B") return 0;
    const int done = AuctionQuoteCache::UpdateRow(row);
    Tell(ROW_UPDATED);
    return done;
}

int AuctionBuyQuoteCache::DeleteRow(const AuctionQuoteItem& row)
{
    if (row.type != u"B") return 0;
    const int done = AuctionQuoteCache::DeleteRow(row);
    Tell(ROW_DELETED);
    return done;
}
