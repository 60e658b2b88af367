#pragma once
// One asset operation of the Data-Server table "AssetIO" as the asset history lists it.
#include "RowRecord.h"
#include "TradeSupport.h"

#include <QString>

class CAssetsHistoryItem : public RowRecord {
public:
    static constexpr const char* FieldList =
        "moment,firm_name,settl_pair,name,acct_num,free,opcode,status,i_code,active_type";
    static constexpr int ColorGroup = 66;

    CAssetsHistoryItem() = default;
    explicit CAssetsHistoryItem(RowReader& reader);

    // The name of an operation status ("ASS_TS" ... "RF"); empty for a status without a name.
    static QString StatusName(int status);

    // 0 moment ("dd/mm/yy hh:mm:ss", empty when empty); 1 opcode in upper case; 2 settl_pair; 3 name;
    // 4 empty (there is no instrument-code list); 5 free with all decimals; 6 acct_num; 7 the status
    // name. Others empty.
    QString GetColumnText(int column) const;
    // The same as the asset-history list draws it: free (5) in the program's number style
    // ("1 387 175.000000"). GetColumnText stays the plain text that copies, exports and code take.
    QString GetListColumnText(int column) const;
    // Item 5 of colour group 66.
    std::uint32_t GetTextColor() const;
    static void LoadColors();

    // Class tag "class_CAssetsHistoryItem", table "AssetIO", nine columns, one row.
    void ExportTo(CFEDataObject& object, void* context) const override;

    std::uint32_t id = 0;
    PackedTime moment{};
    QString firm_name;
    QString settl_pair;
    QString name;
    QString acct_num;
    BcdAmount26 free;
    char opcode = 0;
    std::uint8_t status = 0;
    QString i_code;
    char active_type = 0;
};
