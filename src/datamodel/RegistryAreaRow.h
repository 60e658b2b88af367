#pragma once
// One row of the Data-Server table "Registry" with its area: section, item name, item value and
// the area character.
#include "RowRecord.h"

#include <QString>

#include <cstdint>

class RowReader;

class RegistryAreaRow : public RowRecord {
public:
    static constexpr const char* FieldList = "section,item_name,item_value,area";
    static constexpr int ColorGroup = 11;

    RegistryAreaRow() = default;
    RegistryAreaRow(std::uint32_t rowId, QString sectionText, QString itemName, QString itemValue, char areaChar = ' ');
    // Reads the fields of FieldList in order.
    explicit RegistryAreaRow(RowReader& reader);

    // 0 section, 1 item_name, 2 item_value, 3 area (one character; empty for none); others empty.
    QString GetColumnText(int column) const;

    // Item 5 of colour group 11, shared by every registry-area row.
    static void LoadColors();
    static std::uint32_t GetTextColor();

    // Table "Registry", no class tag: id, section, item_name, item_value, area; one row.
    void ExportTo(CFEDataObject& object, void* context) const override;

    std::uint32_t id = 0;
    QString section;
    QString item_name;
    QString item_value;
    char area = 0;
};
