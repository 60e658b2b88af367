/*
 * Keeps firms in name order and feeds a filtered view of them. FirmByNameCache supplies the
 * ordering, the look-up by name and the cell texts; FilteredFirmCache first drops rows that Keeps
 * refuses, then passes the others to the forwarders of FilteredCache, which apply the text filter
 * for the view.
 */
#include "FirmCache.h"

FilteredFirmCache* theFirmCache = nullptr;

FirmByNameCache::FirmByNameCache(bool useSemaphores, DSConnectionManager& manager)
    : DSTableCache(useSemaphores, manager)
{
    FirmRow::LoadColors();
}

FirmByNameCache::~FirmByNameCache() { Close(); }

int FirmByNameCache::CompareKeys(const FirmRow& a, const FirmRow& b) const
{
    // Names differing only in case are separate keys: "ABC" against "abc" gives -1, so IndexOfName
    // needs the exact spelling.
    const int c = QStringView(a.name).compare(QStringView(b.name), Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool FirmByNameCache::PrefixMatches(QStringView rowText, QStringView typed) const
{
    return vorna::detail::StartsWithFoldAZ(rowText, typed);
}

std::uint32_t FirmByNameCache::GetCellTextColor(std::int32_t)
{
    const FirmRow* row = CurrentRow();
    return row ? row->GetTextColor() : 0;
}

void FirmByNameCache::FormatCell(const FirmRow& row, std::int32_t column, QString& text) const
{
    text = row.GetColumnText(column);
}

void FirmByNameCache::FormatListCell(const FirmRow& row, std::int32_t column, QString& text, const CurRate*) const
{
    text = row.GetColumnText(column);
}

std::int32_t FirmByNameCache::IndexOfName(const QString& name)
{
    DSLockGuard lock(GetManager(), "FirmByNameCache::IndexOfName");
    FirmRow key(name);
    const std::int32_t i = FindKeyIndex(key);
    return i;
}

FilteredFirmCache::FilteredFirmCache(bool open, DSConnectionManager& manager) : FilteredCache(false, manager)
{
    if (open) OpenDynamic();
}

// Closes while this class's overrides and showDeleted_ still exist, before the base destructors
// run.
FilteredFirmCache::~FilteredFirmCache() { Close(); }

void FilteredFirmCache::SetShowDeleted(bool show)
{
    {
        DSLockGuard lock(GetManager(), "FilteredFirmCache::SetShowDeleted");
        showDeleted_ = show;
    }
    // Rows refused earlier were never stored, so Refilter could not bring them back; the table has
    // to be loaded again.
    Reopen();
}

bool FilteredFirmCache::GetShowDeleted() const
{
    DSLockGuard lock(GetManager(), "FilteredFirmCache::GetShowDeleted");
    return showDeleted_;
}

int FilteredFirmCache::InsertRow(FirmRow& row)
{
    if (!Keeps(row)) return 0;
    return InsertAndForward(row);
}

int FilteredFirmCache::UpdateRow(FirmRow& row)
{
    if (Keeps(row)) return UpdateAndForward(row);
    // A stored row can stop being kept through an update, so it is deleted rather than ignored,
    // which would leave its old values listed.
    return DeleteRow(row); // also from the view
}
