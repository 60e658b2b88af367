/*
 * Keeps the instrument caches in name order and decides which rows each one holds. Incoming rows
 * pass through InsertRow and UpdateRow, where nameless rows and those failing a subclass's Keeps
 * are turned away before the base stores them. The full caches also forward accepted rows to an
 * attached view, and ListingIssueCache is such a view with its own settings. Look-ups and settings
 * take the manager's lock.
 */
#include "IssueCache.h"

FilteredIssueCache* theIssueCache = nullptr;

namespace {

// The typed text begins the name, with only A to Z folded (as the name order folds).
bool NamePrefix(QStringView rowText, QStringView typed) { return vorna::detail::StartsWithFoldAZ(rowText, typed); }

} // namespace

// ---- IssueCache -------------------------------------------------------------------------------

IssueCache::IssueCache(bool useSemaphores, DSConnectionManager& manager) : DSTableCache(useSemaphores, manager) {}
// Each concrete class closes in its own destructor, because after that its members and overrides
// are gone.
IssueCache::~IssueCache() { Close(); }

int IssueCache::CompareKeys(const IssueListRow& a, const IssueListRow& b) const
{
    // Only the names count; the id plays no part in the order, which lets IndexOfName search with
    // a key row that has nothing but a name.
    return CompareIssueNames(a.name, b.name);
}

bool IssueCache::PrefixMatches(QStringView rowText, QStringView typed) const { return NamePrefix(rowText, typed); }

void IssueCache::FormatListCell(const IssueListRow& row, std::int32_t, QString& text, const CurRate*) const
{
    text = row.name;
}

std::int32_t IssueCache::IndexOfName(const QString& name)
{
    // The lock covers the search only. Once it is released, rows may come or go and the returned
    // place may no longer fit.
    DSLockGuard lock(GetManager(), "IssueCache::IndexOfName");
    IssueListRow key;
    key.name = name;
    return FindKeyIndex(key);
}

int KeptIssueCache::InsertRow(IssueListRow& row)
{
    // Returning 0 reports that nothing was stored.
    if (row.name.isEmpty() || !Keeps(row)) return 0;
    return IssueCache::InsertRow(row);
}

int KeptIssueCache::UpdateRow(IssueListRow& row)
{
    // Tested before Keeps, so an update without a name leaves the held row as it was and does not
    // remove it.
    if (row.name.isEmpty()) return 0;
    if (Keeps(row)) return IssueCache::UpdateRow(row);
    // For example, an instrument that becomes an auction fails Keeps in NonAuctionIssueCache and
    // is taken out. Removal goes by id because the same update may also have changed the name.
    return DeleteRowById(row.id);
}

AuctionIssueCache::AuctionIssueCache(DSConnectionManager& manager) : KeptIssueCache(false, manager) {}
// Keeps is pure virtual in KeptIssueCache, so the cache must be closed while the final class still
// supplies it.
AuctionIssueCache::~AuctionIssueCache() { Close(); }
NonAuctionIssueCache::NonAuctionIssueCache(DSConnectionManager& manager) : KeptIssueCache(false, manager) {}
NonAuctionIssueCache::~NonAuctionIssueCache() { Close(); }
NonAuctionNonRepoIssueCache::NonAuctionNonRepoIssueCache(DSConnectionManager& manager) : KeptIssueCache(false, manager) {}
NonAuctionNonRepoIssueCache::~NonAuctionNonRepoIssueCache() { Close(); }
UnsignedNonAuctionIssueCache::UnsignedNonAuctionIssueCache(DSConnectionManager& manager) : KeptIssueCache(false, manager) {}
UnsignedNonAuctionIssueCache::~UnsignedNonAuctionIssueCache() { Close(); }
SignedRepoIssueCache::SignedRepoIssueCache(DSConnectionManager& manager) : KeptIssueCache(false, manager) {}
SignedRepoIssueCache::~SignedRepoIssueCache() { Close(); }

// ---- IssueByNameCache -------------------------------------------------------------------------

IssueByNameCache::IssueByNameCache(bool useSemaphores, DSConnectionManager& manager)
    : DSTableCache(useSemaphores, manager)
{
    IssueRow::LoadColors();
}

IssueByNameCache::~IssueByNameCache() { Close(); }

std::uint32_t IssueByNameCache::GetCellTextColor(std::int32_t)
{
    // The colour belongs to the current row, whatever the column; without a current row it is 0.
    const IssueRow* row = CurrentRow();
    return row ? row->GetTextColor() : 0;
}

bool IssueByNameCache::PrefixMatches(QStringView rowText, QStringView typed) const { return NamePrefix(rowText, typed); }

void IssueByNameCache::FormatCell(const IssueRow& row, std::int32_t column, QString& text) const
{
    row.GetColumnText(column, text, nullptr);
}

void IssueByNameCache::FormatListCell(const IssueRow& row, std::int32_t column, QString& text, const CurRate*) const
{
    row.GetAdminColumnText(column, text);
}

std::int32_t IssueByNameCache::IndexOfName(const QString& name)
{
    DSLockGuard lock(GetManager(), "IssueByNameCache::IndexOfName");
    return FindKeyIndex(IssueRow(name));
}

// ---- FilteredIssueCache -----------------------------------------------------------------------

FilteredIssueCache::FilteredIssueCache(bool useSemaphores, bool open, DSConnectionManager& manager)
    : FilteredCache(useSemaphores, manager)
{
    // During this constructor the overrides of a further derived class are not yet active.
    // ListingIssueCache therefore passes false for open, or rows could get past its Keeps.
    if (open) OpenDynamic();
}

FilteredIssueCache::~FilteredIssueCache() { Close(); }

int FilteredIssueCache::InsertRow(IssueRow& row)
{
    if (row.name.isEmpty()) return 0;
    return InsertAndForward(row);
}

int FilteredIssueCache::UpdateRow(IssueRow& row)
{
    if (row.name.isEmpty()) return 0;
    return UpdateAndForward(row);
}

// ---- ListingIssueCache ------------------------------------------------------------------------

ListingIssueCache::ListingIssueCache(DSConnectionManager& manager) : FilteredIssueCache(false, false, manager) {}
ListingIssueCache::~ListingIssueCache() { Close(); }

void ListingIssueCache::SetListingFilter(const QString& lstg)
{
    DSLockGuard lock(GetManager(), "ListingIssueCache::SetListingFilter");
    // Only stores the setting; rows already held are not tested again until the source is
    // refiltered.
    listingFilter_ = lstg;
}

void ListingIssueCache::SetShowDeleted(bool show)
{
    DSLockGuard lock(GetManager(), "ListingIssueCache::SetShowDeleted");
    showDeleted_ = show;
}

QString ListingIssueCache::GetListingFilter() const
{
    DSLockGuard lock(GetManager(), "ListingIssueCache::GetListingFilter");
    return listingFilter_;
}

bool ListingIssueCache::GetShowDeleted() const
{
    DSLockGuard lock(GetManager(), "ListingIssueCache::GetShowDeleted");
    return showDeleted_;
}

bool ListingIssueCache::Keeps(const IssueRow& row) const
{
    // Both conditions must hold, and the level must match exactly. With showDeleted_ off and the
    // filter "1", a live row of level "1" stays, while a deleted one or one of level "2" does not.
    return (row.deleted == ' ' || showDeleted_) && (listingFilter_.isEmpty() || listingFilter_ == row.lstg);
}

int ListingIssueCache::InsertRow(IssueRow& row)
{
    if (row.name.isEmpty() || !Keeps(row)) return 0;
    return FilteredIssueCache::InsertRow(row);
}

int ListingIssueCache::UpdateRow(IssueRow& row)
{
    if (row.name.isEmpty()) return 0;
    // A held row can stop matching: under the filter "1", an update from level "1" to "2" removes
    // it by id.
    if (Keeps(row)) return FilteredIssueCache::UpdateRow(row);
    return DeleteRowById(row.id);
}
