#pragma once
// The whole table "Bond" (theBondCache), ordered by instrument row id, then delivery date.
#include "BondRow.h"
#include "DSTableCache.h"

class BondCache : public DSTableCache<BondRow, RowStorage::Value> {
public:
    static constexpr const char* TableName = "Bond";
    static constexpr const char* KeyList = "id";

    // Opens Dynamic when open is set; no semaphores.
    explicit BondCache(bool open = true, DSConnectionManager& manager = TheDSConnectionManager());
    ~BondCache() override;

    std::int32_t GetColorGroup() override { return BondRow::ColorGroup; }
    void RefreshColors() override { BondRow::LoadColors(); }
    std::uint32_t GetCellTextColor(std::int32_t) override { return BondRow::GetTextColor(); }

    // The bond list's column 0: the name of the instrument whose row id is issueID in
    // theIssueCache, or the number when there is none.
    static QString InstrumentText(const BondRow& row);

protected:
    const char* GetTableName() const override { return TableName; }
    const char* GetFieldList() const override { return BondRow::FieldList; }
    const char* GetKeyList() const override { return KeyList; }
    int CompareKeys(const BondRow& a, const BondRow& b) const override { return BondRow::Compare(a, b); }
    void FormatCell(const BondRow& row, std::int32_t column, QString& text) const override;
    void FormatListCell(const BondRow& row, std::int32_t column, QString& text, const CurRate*) const override;
};

extern BondCache* theBondCache; // object 28 of the start-up order
