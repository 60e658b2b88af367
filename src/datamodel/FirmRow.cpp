/*
 * Fills one firm from a Data-Server reader, gives its texts for lists and searches, picks its text
 * colour and writes it out as a one-row table. The reading constructor takes the fields in
 * FieldList order, and the other row methods work from the members it stored. The colours are
 * shared by all rows and stay 0 until LoadColors has run.
 */
#include "FirmRow.h"

#include "CFEDataObject.h"
#include "CodePage.h"
#include "DataPorts.h"
#include "RowReader.h"
#include "SearchText.h"
#include "TradeSupport.h"

#include <atomic>

using vorna::detail::ReadNarrow;

namespace {

// Each colour is read and written whole, but the three do not change as one: a reader running
// during LoadColors may meet a new normal colour and an old deleted one.
std::atomic<std::uint32_t> gNormal{0};
std::atomic<std::uint32_t> gModified{0};
std::atomic<std::uint32_t> gDeleted{0};

} // namespace

FirmRow::FirmRow(RowReader& reader) : id(reader.GetRowId())
{
    // The reads go through the record in sequence, so their order must stay that of FieldList;
    // full_name alone is read as 16-bit text.
    name = ReadNarrow(reader);
    properties = ReadNarrow(reader);
    full_name = QStringView(reader.GetNextString16()).toString();
    phone = ReadNarrow(reader);
    city = ReadNarrow(reader);
    connect_addresses = ReadNarrow(reader);
    deleted = reader.GetNextChar();
    modified = reader.GetNextChar() == '*';
    trade_on_off = reader.GetNextChar();
}

QString FirmRow::TradeMarkText() const
{
    // The table's column is a number 0 or 1; the character forms '0' and '1' mean the same.
    if (trade_on_off == '0' || trade_on_off == 0) return QStringLiteral("Off");
    if (trade_on_off == '1' || trade_on_off == 1) return QStringLiteral("On");
    return {};
}

QString FirmRow::GetColumnText(int column) const
{
    switch (column) {
    case 0: return name;
    case 1: return phone;
    case 2: return properties;
    case 3: return full_name;
    case 4: return TradeMarkText();
    default: return {};
    }
}

QString FirmRow::GetSearchText() const { return JoinSearchFields(*this); }

void FirmRow::LoadColors()
{
    ColorSource& colors = GetColorSource();
    gNormal.store(colors.GetColor(ColorGroup, 5), std::memory_order_relaxed);
    gModified.store(colors.GetColor(ColorGroup, 15), std::memory_order_relaxed);
    gDeleted.store(colors.GetColor(ColorGroup, 18), std::memory_order_relaxed);
}

std::uint32_t FirmRow::GetTextColor() const
{
    // The modified mark wins, so a firm both modified and deleted shows the modified colour.
    if (modified) return gModified.load(std::memory_order_relaxed);
    return (deleted == ' ' ? gNormal : gDeleted).load(std::memory_order_relaxed);
}

void FirmRow::ExportTo(CFEDataObject& object, void*) const
{
    object.classTag.clear();
    object.tableName = QStringLiteral("Firm");
    object.AddColumn(QStringLiteral("id"), 7);
    object.AddColumn(QStringLiteral("firm_name"), 18);
    object.AddColumn(QStringLiteral("phone"), 18);
    object.AddColumn(QStringLiteral("properties"), 18);
    object.AddColumn(QStringLiteral("full_name"), 20);
    object.AddColumn(QStringLiteral("city"), 18);
    object.AddColumn(QStringLiteral("connect_addresses"), 18);
    object.AddColumn(QStringLiteral("deleted"), 7);
    const int row = object.AddRows(1);
    // The first argument is the column's place in the AddColumn calls above; a column added in the
    // middle shifts the later ones.
    object.SetInt(0, row, id);
    object.SetCString(1, row, name);
    object.SetCString(2, row, phone);
    object.SetCString(3, row, properties);
    object.SetCString(4, row, full_name);
    object.SetCString(5, row, city);
    object.SetCString(6, row, connect_addresses);
    object.SetInt(7, row, deleted == '*' ? 1u : 0u);
}
