/*
 * Reads one bond row, compares rows, formats the fields for a list and exports them as a one-row
 * table, with one text colour shared by all rows and 0 until LoadColors has run.
 */
#include "BondRow.h"

#include "CFEDataObject.h"
#include "CommonHelpers.h"
#include "DataPorts.h"
#include "RowReader.h"

#include <atomic>

namespace {
std::atomic<std::uint32_t> gNormal{0};
}

BondRow::BondRow(RowReader& reader) : id(reader.GetRowId())
{
    // These reads follow the order of FieldList, because the reader hands out one field after
    // another.
    issueID = reader.GetNextUint32();
    reader.GetNextTime(delivery_date);
    reader.GetNextBCD(nkd_1);
}

int BondRow::Compare(const BondRow& a, const BondRow& b)
{
    // The ids are compared rather than subtracted: they are unsigned, so 1 - 2 would wrap to a
    // large positive number.
    if (a.issueID != b.issueID) return a.issueID < b.issueID ? -1 : 1;
    return PackedTimeCompare(a.delivery_date, b.delivery_date);
}

QString BondRow::GetColumnText(int column) const
{
    switch (column) {
    case 0: return QString::number(issueID);
    case 1: return QStringView(delivery_date.FormatDate()).toString();
    case 2: {
        QString text = QString::fromStdString(nkd_1.ToText(5));
        FormatThousands(text);
        return text;
    }
    default: return {};
    }
}

void BondRow::LoadColors() { gNormal.store(GetColorSource().GetColor(ColorGroup, 5), std::memory_order_relaxed); }

std::uint32_t BondRow::GetTextColor() { return gNormal.load(std::memory_order_relaxed); }

void BondRow::ExportTo(CFEDataObject& object, void*) const
{
    object.classTag.clear();
    object.tableName = QStringLiteral("Bond");
    object.AddColumn(QStringLiteral("id"), 7);
    object.AddColumn(QStringLiteral("issueID"), 7);
    object.AddColumn(QStringLiteral("delivery_date"), CFEDataObject::TypeTime);
    object.AddColumn(QStringLiteral("nkd_1"), BCD_PRICE);
    const std::int32_t row = object.AddRows(1);
    object.SetInt(0, row, id);
    object.SetInt(1, row, issueID);
    object.SetTime(2, row, delivery_date);
    object.SetDecimal(3, row, nkd_1.data(), BCD_PRICE);
}
