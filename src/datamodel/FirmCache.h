#pragma once
// Table caches of the firm table "Firm", ordered by name (code unit by code unit): every firm
// (FirmByNameCache) and the application-wide theFirmCache, a FilteredFirmCache that can keep or
// drop deleted firms and feed an attached filtered view.
#include "DSTableCache.h"
#include "FilteredCache.h"
#include "FirmRow.h"

class FirmByNameCache : public DSTableCache<FirmRow, RowStorage::Value> {
public:
    static constexpr const char* TableName = "Firm";
    static constexpr const char* KeyList = "name";

    // Does not open; loads the firm colours.
    explicit FirmByNameCache(bool useSemaphores = false, DSConnectionManager& manager = TheDSConnectionManager());
    ~FirmByNameCache() override;

    std::int32_t GetColorGroup() override { return FirmRow::ColorGroup; }
    void RefreshColors() override { FirmRow::LoadColors(); }
    std::uint32_t GetCellTextColor(std::int32_t) override;
    // The place of the firm of exactly that name, or -1 (takes the lock).
    std::int32_t IndexOfName(const QString& name);

protected:
    const char* GetTableName() const override { return TableName; }
    const char* GetFieldList() const override { return FirmRow::FieldList; }
    const char* GetKeyList() const override { return KeyList; }
    int CompareKeys(const FirmRow& a, const FirmRow& b) const override;
    QStringView SearchText(const FirmRow& row) const override { return row.name; }
    bool PrefixMatches(QStringView rowText, QStringView typed) const override;
    void FormatCell(const FirmRow& row, std::int32_t column, QString& text) const override;
    void FormatListCell(const FirmRow& row, std::int32_t column, QString& text, const CurRate*) const override;
};

class FilteredFirmCache : public FilteredCache<FirmByNameCache> {
public:
    static constexpr int RowCommand = 5286;

    // showDeleted starts set; opens Dynamic when open is set.
    explicit FilteredFirmCache(bool open, DSConnectionManager& manager = TheDSConnectionManager());
    ~FilteredFirmCache() override;

    // Keeps (true) or drops deleted firms; an opened cache is opened again so the rows are read
    // anew under the new setting (a view, never opened, is refiltered by its owner).
    void SetShowDeleted(bool show);
    bool GetShowDeleted() const;

    // Deleted firms (a mark other than a blank) are kept only while showDeleted is set; an update
    // that marks a kept firm deleted removes it (and from the view) when it is not.
    int InsertRow(FirmRow& row) override;
    int UpdateRow(FirmRow& row) override;
    int GetRowCommand(std::int32_t) override { return RowCommand; }

private:
    bool Keeps(const FirmRow& row) const { return row.IsLive() || showDeleted_; }
    bool showDeleted_ = true;
};

// The application-wide firm cache (object 12 of the start-up order); null before start and after
// exit.
extern FilteredFirmCache* theFirmCache;
