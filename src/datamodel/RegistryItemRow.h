#pragma once
// One item of one section of the Data-Server table "Registry": section, item name, item value.
#include "RowRecord.h"

#include <QString>

#include <cstdint>

class RowReader;

class RegistryItemRow : public RowRecord {
public:
    // Three empty texts and id 0.
    RegistryItemRow() = default;
    RegistryItemRow(QString section, QString itemName, QString itemValue, std::uint32_t rowId);
    // Reads section, item_name and item_value as 8-bit texts; a field that cannot be read gives the
    // empty text (the reader is then marked failed).
    explicit RegistryItemRow(RowReader& reader);

    // Column 0 item_name, column 1 item_value, any other the empty text.
    QString CellText(int column) const;
    // Table "Registry", no class tag; columns id (32-bit), section, item_name, item_value (8-bit
    // texts); one row.
    void ExportTo(CFEDataObject& object, void* context) const override;

    std::uint32_t id = 0;
    QString section;
    QString item_name;
    QString item_value;
};
