/*
 * Builds a workstation row from a reader, turns its fields into display text, exports it as a
 * one-row table and tests it against a filter. The filter reads the row through GetColumnText, so
 * numbers are matched as their decimal text. The text colour is held outside the rows, in one
 * atomic that LoadColors sets and GetTextColor reads.
 */
#include "WorkstationRow.h"

#include "CFEDataObject.h"
#include "CodePage.h"
#include "DataPorts.h"
#include "RowReader.h"
#include "TradeSupport.h"

#include <QList>

#include <atomic>

using vorna::detail::ReadNarrow;

namespace {

// Stays 0 until LoadColors first runs. Relaxed access is enough because no other data is published
// with the value.
std::atomic<std::uint32_t> gNormal{0};

} // namespace

// The id comes from the reader's row id, not from a field. Each read below consumes the next
// field, so their order must stay that of FieldList.
WorkstationRow::WorkstationRow(RowReader& reader) : id(reader.GetRowId())
{
    firmID = reader.GetNextUint32();
    firm_name = ReadNarrow(reader);
    name = ReadNarrow(reader);
    properties = ReadNarrow(reader);
    versions = ReadNarrow(reader);
    language_id = reader.GetNextUint8();
}

QString WorkstationRow::GetColumnText(int column) const
{
    switch (column) {
    case 0: return firm_name;
    case 1: return name;
    case 2: return properties;
    case 3: return versions;
    case 4: return QString::number(language_id);
    case 5: return QString::number(firmID);
    default: return {};
    }
}

void WorkstationRow::LoadColors() { gNormal.store(GetColorSource().GetColor(ColorGroup, 5), std::memory_order_relaxed); }

std::uint32_t WorkstationRow::GetTextColor() { return gNormal.load(std::memory_order_relaxed); }

// SetInt and SetCString address columns by the order of the AddColumn calls, from 0 for id to 6
// for firmID; a column inserted in between shifts the later numbers.
void WorkstationRow::ExportTo(CFEDataObject& object, void*) const
{
    object.classTag.clear();
    object.tableName = QStringLiteral("Workstation");
    object.AddColumn(QStringLiteral("id"), 7);
    object.AddColumn(QStringLiteral("firm_name"), CFEDataObject::TypeText8);
    object.AddColumn(QStringLiteral("name"), CFEDataObject::TypeText8);
    object.AddColumn(QStringLiteral("properties"), CFEDataObject::TypeText8);
    object.AddColumn(QStringLiteral("versions"), CFEDataObject::TypeText8);
    object.AddColumn(QStringLiteral("language_id"), 7);
    object.AddColumn(QStringLiteral("firmID"), 7);
    const std::int32_t row = object.AddRows(1);
    object.SetInt(0, row, id);
    object.SetCString(1, row, firm_name);
    object.SetCString(2, row, name);
    object.SetCString(3, row, properties);
    object.SetCString(4, row, versions);
    object.SetInt(5, row, language_id);
    object.SetInt(6, row, firmID);
}

// With ";ab;;;7", column 1 must contain "AB" and column 4 a "7", so language 17 passes too. A
// non-empty part beyond column 5 is sought in an empty text and rejects the row.
bool WorkstationMatchesFilter(const WorkstationRow& row, QStringView filter)
{
    int column = 0;
    for (QStringView part : filter.split(u';')) {
        if (!part.isEmpty()) {
            // One upper-casing for the part and the column text, so non-Latin letters match too.
            const QString wanted = part.toString().toUpper();
            if (!row.GetColumnText(column).toUpper().contains(wanted)) return false;
        }
        // Empty parts advance the column too; they hold the place of an unfiltered column.
        ++column;
    }
    return true;
}
