#pragma once
// The registry tab's list: the whole table "Registry" grouped by section. Beside its rows (in
// section, then item-name order) the cache keeps one entry per section, sorted by name, with the
// number of the section's rows and a folded mark. The list's indices are display lines: for each
// section its header line, then, unless folded, its rows.
//
// Row-index operations (FindPrefix, FindExact, FindByKey, IndexOfId, GetRowId) and the notices of
// row changes use row indices; list windows turn them into display lines with MapIndex. Whenever
// the set of sections changes while the cache is ready, the listeners also get a reset, so the
// lines they count stay in step with the rows.
#include "DSTableCache.h"
#include "RegistryAreaRow.h"

#include <vector>

struct SectionEntry {
    std::uint8_t folded = 1; // 1: only the header line shows
    std::int32_t count = 0;  // rows of this section in the cache
    QString name;
};

class RegistryAreaCache final : public DSTableCache<RegistryAreaRow, RowStorage::Value> {
public:
    static constexpr const char* TableName = "Registry";
    static constexpr const char* KeyList = "id";
    static constexpr int ItemCommand = 5308;

    // Opens Dynamic, without semaphores.
    explicit RegistryAreaCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~RegistryAreaCache() override;

    // Display lines: one per section plus the rows of every unfolded section.
    std::int32_t GetRowCount() override;
    // Makes current the row the line shows (a header: the first row of its section); 0 beyond the
    // last line.
    int SelectRow(std::int32_t line) override;
    // The display line of a row index; -1 out of range or when its section is folded.
    std::int32_t MapIndex(std::int32_t rowIndex) override;
    // Header lines only: the folded mark.
    bool IsRowChecked(std::int32_t line, bool& folded) override;
    bool SetRowChecked(std::int32_t line, bool folded) override;
    void SetAllChecked(bool folded) override;
    // A header line folds or unfolds (0); an item line, or a line beyond the last, gives 5308.
    int GetRowCommand(std::int32_t line) override;
    // The id of the row at a row index (0 out of range).
    std::uint32_t GetRowId(std::int32_t rowIndex) override;
    std::int32_t FindPrefix(const QString& text, std::int32_t start) override;
    std::int32_t FindExact(const QString& text, std::int32_t start) override;

    std::int32_t GetColorGroup() override { return RegistryAreaRow::ColorGroup; }
    void RefreshColors() override { RegistryAreaRow::LoadColors(); }
    std::uint32_t GetCellTextColor(std::int32_t) override { return RegistryAreaRow::GetTextColor(); }

    void OnBegin() override;
    int InsertRow(RegistryAreaRow& row) override;
    int UpdateRow(RegistryAreaRow& row) override;
    int DeleteRow(const RegistryAreaRow& row) override;
    int DeleteRowById(std::uint32_t rowId) override;

    // Copies taken under the lock, for readers and tests.
    std::vector<SectionEntry> GetSections() const;
    std::int32_t GetItemCount();

protected:
    const char* GetTableName() const override { return TableName; }
    const char* GetFieldList() const override { return RegistryAreaRow::FieldList; }
    const char* GetKeyList() const override { return KeyList; }
    int CompareKeys(const RegistryAreaRow& a, const RegistryAreaRow& b) const override;
    QStringView SearchText(const RegistryAreaRow& row) const override { return row.item_name; }
    void FormatCell(const RegistryAreaRow& row, std::int32_t column, QString& text) const override
    {
        text = row.GetColumnText(column);
    }
    void FormatListCell(const RegistryAreaRow& row, std::int32_t column, QString& text, const CurRate*) const override
    {
        text = row.GetColumnText(column);
    }

private:
    struct Line {
        std::int32_t entry = -1;    // -1: beyond the last line
        bool header = false;
        std::int32_t rowIndex = -1; // the row shown (a header: its section's first row)
    };
    Line Locate(std::int32_t line) const;
    std::int32_t RowCount() { return DSTableCache::GetRowCount(); }
    std::int32_t EntryIndex(const QString& section, bool& found) const;
    // Adds the row to its section's entry; true when a new entry was made.
    bool AddToSection(const QString& section);
    // Takes the row from its section's entry; true when the entry was removed.
    bool RemoveFromSection(const QString& section);
    // The rows are not const; only the template's reader is.
    RegistryAreaRow& MutableRow(std::int32_t index) { return const_cast<RegistryAreaRow&>(RowAt(index)); }

    std::vector<SectionEntry> sections_;
};
