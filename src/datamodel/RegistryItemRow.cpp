#include "RegistryItemRow.h"

#include "CodePage.h"
#include "RowReader.h"

#include <utility>

namespace {
QString ReadText(RowReader& reader)
{
    const char* text = reader.GetNextString();
    return text ? QString::fromStdU16String(NarrowToWide(text)) : QString();
}
} // namespace

RegistryItemRow::RegistryItemRow(QString sectionText, QString itemName, QString itemValue, std::uint32_t rowId)
    : id(rowId), section(std::move(sectionText)), item_name(std::move(itemName)), item_value(std::move(itemValue))
{
}

RegistryItemRow::RegistryItemRow(RowReader& reader) : id(reader.GetRowId())
{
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
