#pragma once
// The asset operations of the Data-Server table "AssetIO", newest first:
// - AssetIOCache (theAssetIOCache, the asset-history lists): only operations with an asset name,
//   and, when filterName is set, only those of that asset;
// - AssetIONotifyCache (theAssetIONotifyCache): every operation that names a firm; each one that
//   arrives or changes is also posted to the main window as UM_CLEARINGWARNING (a heap copy the
//   window owns), whose handler runs the clearing-warning check on the user-interface thread.
#include "AssetsHistoryItem.h"
#include "DSTableCache.h"

#include <vector>

class AssetIOCache : public DSTableCache<CAssetsHistoryItem, RowStorage::Value> {
public:
    static constexpr const char* TableName = "AssetIO";
    static constexpr const char* KeyList = "id";

    // Opens Dynamic when open is set; no semaphores.
    explicit AssetIOCache(bool open = true, DSConnectionManager& manager = TheDSConnectionManager());
    ~AssetIOCache() override;

    // Only operations of this asset (all when empty). Read on the messaging thread: set under the
    // lock; takes effect for the rows that come next.
    void SetFilterName(const QString& name);
    QString GetFilterName() const;

    int InsertRow(CAssetsHistoryItem& row) override;
    int UpdateRow(CAssetsHistoryItem& row) override;
    int DeleteRow(const CAssetsHistoryItem& row) override;
    // Lock held: whether the row belongs in this list.
    bool Passes(const CAssetsHistoryItem& row) const;

    std::int32_t GetColorGroup() override { return CAssetsHistoryItem::ColorGroup; }
    void RefreshColors() override { CAssetsHistoryItem::LoadColors(); }
    std::uint32_t GetCellTextColor(std::int32_t) override;

    // Copies of every row, first to last, taken under the lock.
    std::vector<CAssetsHistoryItem> CopyRows();

protected:
    const char* GetTableName() const override { return TableName; }
    const char* GetFieldList() const override { return CAssetsHistoryItem::FieldList; }
    const char* GetKeyList() const override { return KeyList; }
    // Moment descending; of two operations of the same moment the later one (the higher row id)
    // stands first.
    int CompareKeys(const CAssetsHistoryItem& a, const CAssetsHistoryItem& b) const override;
    QStringView SearchText(const CAssetsHistoryItem& row) const override { return row.firm_name; }
    void FormatCell(const CAssetsHistoryItem& row, std::int32_t column, QString& text) const override
    {
        text = row.GetColumnText(column);
    }
    void FormatListCell(const CAssetsHistoryItem& row, std::int32_t column, QString& text, const CurRate*) const override
    {
        text = row.GetListColumnText(column);
    }

    // The plain template operations, without the asset-name filter.
    int TemplateInsert(CAssetsHistoryItem& row) { return DSTableCache::InsertRow(row); }
    int TemplateUpdate(CAssetsHistoryItem& row) { return DSTableCache::UpdateRow(row); }
    int TemplateDelete(const CAssetsHistoryItem& row) { return DSTableCache::DeleteRow(row); }

private:
    QString filterName_;
};

class AssetIONotifyCache final : public AssetIOCache {
public:
    explicit AssetIONotifyCache(bool open = true, DSConnectionManager& manager = TheDSConnectionManager());
    ~AssetIONotifyCache() override;

    // A row without a firm is ignored. Otherwise a copy goes to the main window as
    // UM_CLEARINGWARNING (none when there is no main window), then the row is applied.
    int InsertRow(CAssetsHistoryItem& row) override;
    int UpdateRow(CAssetsHistoryItem& row) override;
    // Applied only for a row with a firm.
    int DeleteRow(const CAssetsHistoryItem& row) override;

    // Copies every row under the lock, then, with the lock released, runs CheckClearingWarning on
    // each copy in order (user-interface thread).
    void CheckClearingWarnings();

private:
    static void PostToMainWindow(const CAssetsHistoryItem& row);
};

extern AssetIOCache* theAssetIOCache;             // object 26 of the start-up order
extern AssetIONotifyCache* theAssetIONotifyCache; // object 27
