/*
 * Keeps sorted copies of asset operations in two caches that share ordering, colours and row
 * copying but differ in which rows they admit. The base tests each row event with Passes before
 * handing it to the table template. The derived cache tests only the firm name, posts a copy of
 * inserted and updated rows to the main window, and reaches the template through the Template
 * helpers, so the asset-name filter never applies there.
 */
#include "AssetIOCache.h"

#include "ClearingWarning.h"
#include "ConnectionUi.h"
#include "DSConnectionManager.h"
#include "WindowMessages.h"

#include <memory>

AssetIOCache* theAssetIOCache = nullptr;
AssetIONotifyCache* theAssetIONotifyCache = nullptr;

AssetIOCache::AssetIOCache(bool open, DSConnectionManager& manager) : DSTableCache(false, manager)
{
    CAssetsHistoryItem::LoadColors();
    if (open) Open(DSDataSource::Dynamic);
}

AssetIOCache::~AssetIOCache() { Close(); }

void AssetIOCache::SetFilterName(const QString& name)
{
    DSLockGuard lock(GetManager(), "AssetIOCache::SetFilterName");
    filterName_ = name;
}

QString AssetIOCache::GetFilterName() const
{
    DSLockGuard lock(GetManager(), "AssetIOCache::GetFilterName");
    return filterName_;
}

int AssetIOCache::CompareKeys(const CAssetsHistoryItem& a, const CAssetsHistoryItem& b) const
{
    // Moments decide first; with equal moments, ids 7 and 9 put 9 ahead. Zero needs both to match.
    if (const int c = PackedTimeCompare(a.moment, b.moment); c != 0) return c > 0 ? -1 : 1;
    return a.id == b.id ? 0 : (a.id > b.id ? -1 : 1);
}

bool AssetIOCache::Passes(const CAssetsHistoryItem& row) const
{
    // An empty name is refused even with no filter set; otherwise the match is exact and
    // case-sensitive.
    const QString asset = row.GetColumnText(3);
    return !asset.isEmpty() && (filterName_.isEmpty() || asset == filterName_);
}

int AssetIOCache::InsertRow(CAssetsHistoryItem& row) { return Passes(row) ? TemplateInsert(row) : 0; }
int AssetIOCache::UpdateRow(CAssetsHistoryItem& row) { return Passes(row) ? TemplateUpdate(row) : 0; }
int AssetIOCache::DeleteRow(const CAssetsHistoryItem& row) { return Passes(row) ? TemplateDelete(row) : 0; }

std::uint32_t AssetIOCache::GetCellTextColor(std::int32_t)
{
    const CAssetsHistoryItem* row = CurrentRow();
    return row ? row->GetTextColor() : 0;
}

std::vector<CAssetsHistoryItem> AssetIOCache::CopyRows()
{
    // One lock spans the count and the copying, so the indexes stay valid throughout the loop.
    DSLockGuard lock(GetManager(), "AssetIOCache::CopyRows");
    std::vector<CAssetsHistoryItem> rows;
    rows.reserve(static_cast<std::size_t>(GetRowCount()));
    for (std::int32_t i = 0; i < GetRowCount(); ++i) rows.push_back(RowAt(i));
    return rows;
}

// Passes false to the base so that Open runs here: while the base constructor runs, virtual calls
// would not reach this class's row overrides.
AssetIONotifyCache::AssetIONotifyCache(bool open, DSConnectionManager& manager) : AssetIOCache(false, manager)
{
    if (open) Open(DSDataSource::Dynamic);
}

AssetIONotifyCache::~AssetIONotifyCache() { Close(); }

void AssetIONotifyCache::PostToMainWindow(const CAssetsHistoryItem& row)
{
    const WindowId main = GetMainWindow();
    if (!main) return;
    auto copy = std::make_unique<PayloadOf<CAssetsHistoryItem>>(row);
    // Taken before the move below empties the pointer; moving it leaves the heap object, and so
    // this address, unchanged.
    const auto wparam = reinterpret_cast<std::uintptr_t>(&copy->value);
    // The window owns the copy; a failed post frees it.
    PostToWindow(main, UM_CLEARINGWARNING, wparam, 0, std::move(copy));
}

int AssetIONotifyCache::InsertRow(CAssetsHistoryItem& row)
{
    if (row.firm_name.isEmpty()) return 0;
    PostToMainWindow(row);
    return TemplateInsert(row);
}

int AssetIONotifyCache::UpdateRow(CAssetsHistoryItem& row)
{
    if (row.firm_name.isEmpty()) return 0;
    PostToMainWindow(row);
    return TemplateUpdate(row);
}

int AssetIONotifyCache::DeleteRow(const CAssetsHistoryItem& row)
{
    return row.firm_name.isEmpty() ? 0 : TemplateDelete(row);
}

void AssetIONotifyCache::CheckClearingWarnings()
{
    // No dialog while the lock is held: rows keep arriving while a warning waits for the user.
    for (const CAssetsHistoryItem& row : CopyRows()) CheckClearingWarning(row);
}
