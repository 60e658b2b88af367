#pragma once
// Accrued interest of a bond by delivery date: one row of the Data-Server table "Bond".
#include "BcdNumber.h"
#include "PackedTime.h"
#include "RowRecord.h"

#include <QString>

#include <cstdint>

class RowReader;

class BondRow : public RowRecord {
public:
    static constexpr const char* FieldList = "issueID, delivery_date, nkd_1";
    static constexpr int ColorGroup = 66;

    BondRow() = default;
    // Reads issueID, delivery_date and nkd_1.
    explicit BondRow(RowReader& reader);

    // issueID, then delivery_date (PackedTimeCompare); negative, 0 or positive.
    static int Compare(const BondRow& a, const BondRow& b);
    static bool Less(const BondRow& a, const BondRow& b) { return Compare(a, b) < 0; }

    // 0 issueID in decimal, 1 delivery_date dd/mm/yy, 2 nkd_1 with its five decimals and
    // thousands separators; others empty.
    QString GetColumnText(int column) const;

    static void LoadColors(); // item 5 of colour group 66
    static std::uint32_t GetTextColor();

    // Table "Bond", no class tag: id, issueID, delivery_date, nkd_1; one row.
    void ExportTo(CFEDataObject& object, void* context) const override;

    std::uint32_t id = 0;
    std::uint32_t issueID = 0; // row id of the instrument in "Issue"
    PackedTime delivery_date;
    BcdPrice nkd_1 = BcdPrice::Zero();
};
