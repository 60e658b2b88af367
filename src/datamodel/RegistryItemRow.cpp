/*
 * Turns one server record into three wide texts and gives them out again, either as cell text by
 * column or as a one-row export table that also carries the row id.
 */
#include "RegistryItemRow.h"

#include "CFEDataObject.h"
#include "CodePage.h"
#include "RowReader.h"

#include <utility>

namespace {
QString ReadText(RowReader& reader)
{
    const char* text = reader.GetNextString();
    return text ? QStringView(NarrowToWide(text)).toString() : QString();
}
} // namespace

RegistryItemRow::RegistryItemRow(QString sectionText, QString itemName, QString itemValue, std::uint32_t rowId)
    : id(rowId), section(std::move(sectionText)), item_name(std::move(itemName)), item_value(std::move(itemValue))
{
}

RegistryItemRow::RegistryItemRow(RowReader& reader) : id(reader.GetRowId())
{
    // Each read takes the next field from the reader, so these three lines must keep the order
    // "section, item_name, item_value" that the caches request; swapping two would swap the texts
    // without any error.
    section = ReadText(reader);
    item_name = ReadText(reader);
    item_value = ReadText(reader);
}

QString RegistryItemRow::CellText(int column) const
{
    if (column == 0) return item_name;
    if (column == 1) return item_value;
    return QString();
}

void RegistryItemRow::ExportTo(CFEDataObject& object, void*) const
{
    object.classTag.clear();
    object.tableName = QStringLiteral("Registry");
    object.AddColumn(QStringLiteral("id"), 7);
    object.AddColumn(QStringLiteral("section"), CFEDataObject::TypeText8);
    object.AddColumn(QStringLiteral("item_name"), CFEDataObject::TypeText8);
    object.AddColumn(QStringLiteral("item_value"), CFEDataObject::TypeText8);
    const std::int32_t row = object.AddRows(1);
    object.SetInt(0, row, id);
    object.SetCString(1, row, section);
    object.SetCString(2, row, item_name);
    object.SetCString(3, row, item_value);
}
