/*
 * Carries a registry row from the reader into its fields, and from there into list cells or a
 * one-row export object. The text colour belongs to no single row: it is one atomic value that
 * LoadColors stores and GetTextColor reads without a lock.
 */
#include "RegistryAreaRow.h"

#include "CFEDataObject.h"
#include "CodePage.h"
#include "DataPorts.h"
#include "RowReader.h"
#include "TradeSupport.h"

#include <atomic>
#include <string>
#include <utility>

using vorna::detail::ReadNarrow;

namespace {

// Relaxed order is enough, as no other data depends on this value. It stays 0 until LoadColors
// runs.
std::atomic<std::uint32_t> gNormal{0};

} // namespace

RegistryAreaRow::RegistryAreaRow(std::uint32_t rowId, QString sectionText, QString itemName, QString itemValue,
                                 char areaChar)
    : id(rowId), section(std::move(sectionText)), item_name(std::move(itemName)), item_value(std::move(itemValue)),
      area(areaChar)
{
}

RegistryAreaRow::RegistryAreaRow(RowReader& reader) : id(reader.GetRowId())
{
    // Each read consumes the next field, so these statements must change together with FieldList.
    // The id is not among the fields; it comes from the reader's row id.
    section = ReadNarrow(reader);
    item_name = ReadNarrow(reader);
    item_value = ReadNarrow(reader);
    area = reader.GetNextChar();
}

QString RegistryAreaRow::GetColumnText(int column) const
{
    switch (column) {
    case 0: return section;
    case 1: return item_name;
    case 2: return item_value;
    // An area of 0 means none and gives empty text, not a string holding a zero character.
    // toString makes a copy that outlives the temporary.
    case 3: return area ? QStringView(NarrowToWide(std::string(1, area))).toString() : QString();
    default: return {};
    }
}

void RegistryAreaRow::LoadColors() { gNormal.store(GetColorSource().GetColor(ColorGroup, 5), std::memory_order_relaxed); }

std::uint32_t RegistryAreaRow::GetTextColor() { return gNormal.load(std::memory_order_relaxed); }

void RegistryAreaRow::ExportTo(CFEDataObject& object, void*) const
{
    object.classTag.clear();
    object.tableName = QStringLiteral("Registry");
    object.AddColumn(QStringLiteral("id"), 7);
    object.AddColumn(QStringLiteral("section"), CFEDataObject::TypeText8);
    object.AddColumn(QStringLiteral("item_name"), CFEDataObject::TypeText8);
    object.AddColumn(QStringLiteral("item_value"), CFEDataObject::TypeText8);
    object.AddColumn(QStringLiteral("area"), CFEDataObject::TypeText8);
    const std::int32_t row = object.AddRows(1);
    // The column numbers here follow the order of the AddColumn calls above. The area goes through
    // GetColumnText, so a missing one is exported as empty text.
    object.SetInt(0, row, id);
    object.SetCString(1, row, section);
    object.SetCString(2, row, item_name);
    object.SetCString(3, row, item_value);
    object.SetCString(4, row, GetColumnText(3));
}
