#pragma once
// The legal limits of the Data-Server table "LegalLimit": one row of money limits per firm.
// - LegalLimitCache: ordered by firm, looked up by firm; a dialog's instance watches one row by id
//   and posts UM_ROWCHANGED to its window;
// - LegalLimitGlobalCache: the whole table (theLegalLimitCache), opened at start.
#include "BcdNumber.h"
#include "DSTableCache.h"
#include "RowRecord.h"
#include "WindowTarget.h"

#include <QString>

#include <cstdint>

class LegalLimitRow : public RowRecord {
public:
    using Amount = BcdNumber<BCD_AMOUNT>;
    static constexpr const char* FieldList = "firm_name,free,freeCC,totalCC";
    static constexpr int ColorGroup = 73;

    // Empty firm, zero amounts, id 0.
    LegalLimitRow() = default;
    // The key of a look-up by firm.
    explicit LegalLimitRow(const QString& firm) : firm_name(firm) {}
    explicit LegalLimitRow(RowReader& reader);

    // 0 firm_name, 1 free, 2 freeCC, 3 totalCC (an amount is empty when zero, else with its two
    // decimals); any other column empty.
    QString GetColumnText(int column) const;
    // The same as a list draws it: the amounts with thousands separators.
    QString GetListColumnText(int column) const;

    std::uint32_t id = 0;
    QString firm_name;
    Amount free = Amount::Zero();
    Amount freeCC = Amount::Zero();
    Amount totalCC = Amount::Zero();
};

class LegalLimitCache : public DSTableCache<LegalLimitRow, RowStorage::Value> {
public:
    static constexpr const char* TableName = "LegalLimit";
    static constexpr const char* KeyList = "id";

    // Does not open: a dialog opens it with SetFilter once it knows the row to watch.
    explicit LegalLimitCache(bool useSemaphores = false, DSConnectionManager& manager = TheDSConnectionManager());
    ~LegalLimitCache() override;

    // Watches the row of that id (both bounds the id in decimal) and posts its changes to the owner
    // window. Same id while open: nothing. 0: the watch stops and the subscription closes.
    void SetFilter(std::uint32_t rowId, WindowId owner);
    std::uint32_t GetFilter() const { return filter_; }

    // The whole table while no row is watched.
    const char* GetRangeLow(char* buffer) override;
    const char* GetRangeHigh(char* buffer) override;

    std::int32_t GetColorGroup() override { return LegalLimitRow::ColorGroup; }
    // Item 5 of group 73 into the value shared by every legal-limit cache.
    void RefreshColors() override;
    std::uint32_t GetCellTextColor(std::int32_t) override;

    // After the template's handling, UM_ROWCHANGED (wparam this cache, lparam 0 added, 1 updated,
    // 2 deleted) to the owner window when there is one.
    void OnAddRow(RowReader& reader) override;
    void OnUpdateRow(RowReader& reader) override;
    void OnDeleteRow(RowReader& reader) override;

protected:
    const char* GetTableName() const override { return TableName; }
    const char* GetFieldList() const override { return LegalLimitRow::FieldList; }
    const char* GetKeyList() const override { return KeyList; }
    int CompareKeys(const LegalLimitRow& a, const LegalLimitRow& b) const override;
    QStringView SearchText(const LegalLimitRow& row) const override { return row.firm_name; }
    void FormatCell(const LegalLimitRow& row, std::int32_t column, QString& text) const override
    {
        text = row.GetColumnText(column);
    }
    void FormatListCell(const LegalLimitRow& row, std::int32_t column, QString& text, const CurRate*) const override
    {
        text = row.GetListColumnText(column);
    }

private:
    void Notify(std::intptr_t kind);
    std::uint32_t filter_ = 0;
    WindowId owner_ = 0;
};

// The class of theLegalLimitCache: the whole table, with semaphores, opened Dynamic at once and
// not waited for.
class LegalLimitGlobalCache final : public LegalLimitCache {
public:
    explicit LegalLimitGlobalCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~LegalLimitGlobalCache() override;
};

// The application-wide legal-limit cache (object 29 of the start-up order); null before start and
// after exit.
extern LegalLimitGlobalCache* theLegalLimitCache;
