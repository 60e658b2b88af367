#pragma once
// The Registry read as a whole and through two special sections:
// - theRegistryCache (RegistryAllCache): every row of every section, sections shown by their titles
//   and statistics rows by the display names of their indices;
// - theStatIndicesCache (StatIndicesCache): the section "stat_indices", display names of the
//   statistics indices;
// - theFreeDayCache (FreeDayCache): the free-day calendar of the section "bl_day", looked up by date.
// Also the fixed section titles and the two text forms the status line uses.
#include "CFEDataObject.h"
#include "DSTableCache.h"
#include "PackedTime.h"
#include "RegistryItemRow.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

// ---- program-wide values ---------------------------------------------------------------------

// "statistics": the section and also its title, so a statistics row keeps its section name.
extern const QString StatisticsSection;
extern const QString CurrencyRateTitle; // "currency rate"
extern const QString DayVolumeItem;     // "day_volume"
// Item 5 of colour group 11, the text colour of every cell of the whole-Registry lists.
extern std::atomic<std::uint32_t> RegistryTextColor;
void LoadRegistryTextColor();

// The titles of the known sections, sorted by section (code-unit order).
const std::vector<std::pair<QString, QString>>& RegistrySectionTitles();
// Replaces a known section by its title; any other text stays.
void ApplySectionTitle(QString& section);

// "f1;f2;f3;f4;f5;f6..." -> "f1 (f6) f2" with f6 (the rest after the fifth ";") trimmed; the empty
// text when the text has fewer than five ";".
QString FormatStatisticsValue(const QString& text);
// A number text -> its whole part in the program's number style, the decimals cut off
// ("1234567.00" -> "1 234 567", "12.50" -> "12", "1234" -> "1 234"); empty stays empty, a text that
// is no number stays as it is.
QString GroupDigits(const QString& text);

// Writes one Registry row into a universal table: table "Registry", no class tag, columns "id"
// (type 7) and "section", "item_name", "item_value" (type 18), and "area" (type 18, empty) when
// withArea; one row.
void ExportRegistryRow(CFEDataObject& object, std::uint32_t id, const QString& section, const QString& itemName,
                       const QString& itemValue, bool withArea);

// ---- rows ------------------------------------------------------------------------------------

// One index of the section "stat_indices": its code and display name.
class StatIndexRow : public RowRecord {
public:
    StatIndexRow() = default;
    explicit StatIndexRow(QString itemName, QString itemValue = QString(), std::uint32_t rowId = 0)
        : id(rowId), item_name(std::move(itemName)), item_value(std::move(itemValue))
    {
    }
    // item_name, item_value as 8-bit texts.
    explicit StatIndexRow(RowReader& reader);

    std::uint32_t id = 0;
    QString item_name;
    QString item_value;
};

// A row of the whole Registry as shown: the section replaced by its title, and the item name of a
// statistics row by its index's display name (when the index is already known).
class SectionRow : public RegistryItemRow {
public:
    SectionRow() = default;
    SectionRow(QString section, QString itemName, QString itemValue, std::uint32_t rowId)
        : RegistryItemRow(std::move(section), std::move(itemName), std::move(itemValue), rowId)
    {
    }
    // Reads the three texts, then rewrites them (on the messaging thread, lock held).
    explicit SectionRow(RowReader& reader);

    int TestAttribute(int) const override { return 0; }
    // Table "Registry", columns id, section, item_name, item_value and an empty "area".
    void ExportTo(CFEDataObject& object, void* context) const override;
};

// One row of the section "bl_day": a listed date, which is a working day when off is set.
class FreeDayRow : public RegistryItemRow {
public:
    FreeDayRow() = default;
    // A key or record for FindDay: only the date is set.
    explicit FreeDayRow(const PackedTime& day) : date(day) {}
    // Reads the three texts; off when item_name is exactly "off"; the date parsed from item_value
    // (year/month/day with an optional time); a value that does not parse leaves the date as the
    // parser leaves it.
    explicit FreeDayRow(RowReader& reader);

    // Table "Registry", the four Registry columns.
    void ExportTo(CFEDataObject& object, void* context) const override;

    PackedTime date;
    std::int32_t off = 0;
};

// ---- caches ----------------------------------------------------------------------------------

// Section "stat_indices", ordered by item name, searched by item name. With semaphores; the
// constructor opens and waits for the first load (1000 ms; the result is not looked at).
class StatIndicesCache final : public DSTableCache<StatIndexRow, RowStorage::Value> {
public:
    explicit StatIndicesCache(DSConnectionManager& manager = TheDSConnectionManager(), std::int32_t waitMs = 1000);
    ~StatIndicesCache() override;

    const char* GetRangeLow(char* buffer) override;
    const char* GetRangeHigh(char* buffer) override;
    std::int32_t GetColorGroup() override { return 11; }

protected:
    const char* GetTableName() const override { return "Registry"; }
    const char* GetFieldList() const override { return "item_name,item_value"; }
    const char* GetKeyList() const override { return "section"; }
    int CompareKeys(const StatIndexRow& a, const StatIndexRow& b) const override;
    QStringView SearchText(const StatIndexRow& row) const override { return row.item_name; }
};

// Every section of the Registry (from " " upward), ordered by section (as shown), then item name,
// searched by item name. With semaphores; the constructor loads the text colour, opens and waits
// for the first load (1000 ms; the result is not looked at).
class RegistryAllCache final : public DSTableCache<SectionRow, RowStorage::Value> {
public:
    explicit RegistryAllCache(DSConnectionManager& manager = TheDSConnectionManager(), std::int32_t waitMs = 1000);
    ~RegistryAllCache() override;

    const char* GetRangeLow(char* buffer) override;
    std::int32_t GetColorGroup() override { return 11; }
    void RefreshColors() override { LoadRegistryTextColor(); }
    std::uint32_t GetCellTextColor(std::int32_t) override { return RegistryTextColor.load(); }

    // Column 2 in the list form: a statistics value by FormatStatisticsValue, then a day volume of a
    // "list-" section by GroupDigits.
    static QString ListValueText(const SectionRow& row);

protected:
    const char* GetTableName() const override { return "Registry"; }
    const char* GetFieldList() const override { return "section,item_name,item_value"; }
    const char* GetKeyList() const override { return "section"; }
    int CompareKeys(const SectionRow& a, const SectionRow& b) const override;
    QStringView SearchText(const SectionRow& row) const override { return row.item_name; }
    void FormatCell(const SectionRow& row, std::int32_t column, QString& text) const override;
    void FormatListCell(const SectionRow& row, std::int32_t column, QString& text, const CurRate*) const override;
};

// Section "bl_day", ordered by date, without semaphores; opens in its constructor.
class FreeDayCache final : public DSTableCache<FreeDayRow, RowStorage::Value> {
public:
    explicit FreeDayCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~FreeDayCache() override;

    const char* GetRangeLow(char* buffer) override;
    const char* GetRangeHigh(char* buffer) override;
    std::int32_t GetColorGroup() override { return 0; }

    // The listed row of the record's date (any time of that day at or before the record's time):
    // fills the record and returns 1; 0 when the date is not listed. Takes the lock itself.
    int FindDay(FreeDayRow& record);

protected:
    const char* GetTableName() const override { return "Registry"; }
    const char* GetFieldList() const override { return "section, item_name, item_value"; }
    const char* GetKeyList() const override { return "section"; }
    int CompareKeys(const FreeDayRow& a, const FreeDayRow& b) const override;
    void FormatCell(const FreeDayRow& row, std::int32_t column, QString& text) const override;
    void FormatListCell(const FreeDayRow& row, std::int32_t column, QString& text, const CurRate*) const override;
};

extern FreeDayCache* theFreeDayCache;         // made by start-up as object 6
extern StatIndicesCache* theStatIndicesCache; // object 7; exists before any SectionRow is read
extern RegistryAllCache* theRegistryCache;    // object 8
