#pragma once
// One workstation of the Data-Server table "Workstation", and the per-column text filter of the
// workstation lists.
#include "RowRecord.h"

#include <QString>
#include <QStringView>

#include <cstdint>

class RowReader;

class WorkstationRow : public RowRecord {
public:
    static constexpr const char* FieldList = "firmID,firm_name,name,properties,versions,language_id";
    static constexpr int ColorGroup = 44;
    static constexpr int RowCommand = 5318;
    static constexpr int ColumnCount = 6;

    WorkstationRow() = default;
    // Reads the fields of FieldList in order.
    explicit WorkstationRow(RowReader& reader);

    // 0 firm_name, 1 name, 2 properties, 3 versions, 4 language_id, 5 firmID (both unsigned
    // decimal); others empty.
    QString GetColumnText(int column) const;

    // Item 5 of colour group 44, shared by every workstation row.
    static void LoadColors();
    static std::uint32_t GetTextColor();

    // Table "Workstation", no class tag: id, firm_name, name, properties, versions (8-bit texts),
    // language_id, firmID (integers); one row.
    void ExportTo(CFEDataObject& object, void* context) const override;

    std::uint32_t id = 0;
    std::uint32_t firmID = 0;
    QString firm_name;
    QString name;
    QString properties;
    QString versions;
    std::uint8_t language_id = 0;
};

// The workstation lists' text filter. The filter is split at ';'; part k applies to column k of
// the row (GetColumnText). Every part that is not empty must occur in its column's text, both
// upper-cased the same full Unicode way (blanks inside a part count). An empty filter, or one of
// empty parts only, passes every row.
bool WorkstationMatchesFilter(const WorkstationRow& row, QStringView filter);
