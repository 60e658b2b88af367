/*
 * Orders the rows of an aggregated-orders cell and sends the cell's subscription again from its
 * stored parameters rather than from the class's own table, field and key names, which are empty.
 */
#include "QuoteCacheBase.h"

#include <functional>

int AggQuoteItem::Compare(const AggQuoteItem& a, const AggQuoteItem& b)
{
    // std::less gives a total order over pointers to unrelated objects, where a plain < is
    // unspecified.
    if (a.issue != b.issue) return std::less<const IssueRow*>()(a.issue, b.issue) ? -1 : 1;
    if (a.side != b.side) return static_cast<unsigned char>(a.side) < static_cast<unsigned char>(b.side) ? -1 : 1;
    if (a.price != b.price) return a.price < b.price ? -1 : 1;
    const int c = PackedTimeCompare(a.moment, b.moment);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

QuoteCacheBase::QuoteCacheBase(bool useSemaphores, DSConnectionManager& manager) : DSTableCache(useSemaphores, manager)
{
    CQuoteItem::LoadColors();
}

QuoteCacheBase::~QuoteCacheBase() { Close(); }

void QuoteCacheBase::Open(std::int32_t kind)
{
    DSTableCache::Open(kind);
}

void QuoteCacheBase::Reopen()
{
    DSLockGuard lock(GetManager(), "QuoteCacheBase::Reopen");
    if (GetState() == DSDataSource::Closed || GetTable().empty()) return;
    // Copies: Open replaces the stored parameters while it reads them.
    const std::string address = GetAddress(), table = GetTable(), fields = GetFields(), keys = GetKeys();
    const std::string lower = GetLowerBound(), upper = GetUpperBound();
    // The base Open is called directly, because this class's Open(kind) would subscribe with the
    // empty names.
    DSDataSource::Open(address.c_str(), GetKind(), table.c_str(), fields.c_str(), keys.c_str(), lower.c_str(),
                       upper.c_str(), GetFlags());
}
