#pragma once
// Saved orders: rows of the Data-Server table "SaveOrder" and the application-wide list of them
// (theSaveOrderCache), ordered by firm, instrument and type. The list is not opened at start: the
// first list window that shows it opens it.
#include "BcdNumber.h"
#include "DSTableCache.h"
#include "PackedTime.h"

#include <QString>

class SaveOrderRow : public RowRecord {
public:
    static constexpr const char* FieldList = "quoteID,moment,type,issue_name,firm_name,price,qty,paycond,dcc,settl_pair,lstg";
    static constexpr int ColorGroup = 52;

    // Empty texts, zero decimals, a blank as type and paycond.
    SaveOrderRow() = default;
    explicit SaveOrderRow(RowReader& reader);

    // 0 quoteID, 1 moment dd/mm/yyyy hh:mm:ss, 2 firm_name, 3 issue_name, 4 type, 5 price with all
    // its decimals, 6 qty, 7 paycond, 8 dcc, 9 settl_pair, 10 lstg; others empty.
    QString GetColumnText(int column) const;

    static void LoadColors(); // item 5 of colour group 52, for every cell
    static std::uint32_t GetTextColor();

    std::uint32_t id = 0;
    std::uint32_t quoteID = 0;
    PackedTime moment;
    char type = ' ';
    QString issue_name;
    QString firm_name;
    BcdPrice price = BcdPrice::Zero();
    BcdQuantity qty = BcdQuantity::Zero();
    char paycond = ' ';
    QString dcc;
    QString settl_pair;
    QString lstg;
};

class SaveOrderCache : public DSTableCache<SaveOrderRow, RowStorage::Value> {
public:
    static constexpr const char* TableName = "SaveOrder";
    static constexpr const char* KeyList = "firm_name,issue_name,type";

    // Does not open.
    explicit SaveOrderCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~SaveOrderCache() override;

    std::int32_t GetColorGroup() override { return SaveOrderRow::ColorGroup; }
    void RefreshColors() override { SaveOrderRow::LoadColors(); }
    std::uint32_t GetCellTextColor(std::int32_t) override { return SaveOrderRow::GetTextColor(); }

protected:
    const char* GetTableName() const override { return TableName; }
    const char* GetFieldList() const override { return SaveOrderRow::FieldList; }
    const char* GetKeyList() const override { return KeyList; }
    // firm_name, issue_name (code units), then type as a signed 8-bit value.
    int CompareKeys(const SaveOrderRow& a, const SaveOrderRow& b) const override;
    QStringView SearchText(const SaveOrderRow& row) const override { return row.firm_name; }
    void FormatCell(const SaveOrderRow& row, std::int32_t column, QString& text) const override
    {
        text = row.GetColumnText(column);
    }
    void FormatListCell(const SaveOrderRow& row, std::int32_t column, QString& text, const CurRate*) const override
    {
        text = row.GetColumnText(column);
    }
};

extern SaveOrderCache* theSaveOrderCache; // object 31 of the start-up order
