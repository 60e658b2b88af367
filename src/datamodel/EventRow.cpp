/*
 * Turns a server record into an event row, and the row into column texts or a universal data
 * block. One text colour is shared by all rows: LoadColors stores it and GetTextColor reads it.
 * EventFilterRecord::Passes decides whether a row fits the user's filter, where an empty field
 * places no condition.
 */
#include "EventRow.h"

#include "CFEDataObject.h"
#include "CodePage.h"
#include "DataPorts.h"
#include "RowReader.h"
#include "TradeSupport.h"

#include <atomic>

using vorna::detail::ReadNarrow;

namespace {

// Relaxed order is enough for this value because no other data is published through it.
std::atomic<std::uint32_t> gNormal{0};

} // namespace

EventRow::EventRow(RowReader& reader) : id(reader.GetRowId())
{
    // Reads are positional and must follow the order of FieldList; the id is not in that list and
    // comes from the reader's row id.
    reader.GetNextTime(moment);
    firm = ReadNarrow(reader);
    wks = ReadNarrow(reader);
    category = ReadNarrow(reader);
    severity = reader.GetNextUint8();
    in_msg = ReadNarrow(reader);
    out_msg = ReadNarrow(reader);
}

QString EventRow::GetColumnText(int column) const
{
    switch (column) {
    case 0: return QStringView(moment.FormatDateTime()).toString();
    case 1: return firm;
    case 2: return wks;
    case 3: return category;
    case 4: return QString::number(severity);
    case 5: return in_msg;
    case 6: return out_msg;
    default: return {};
    }
}

void EventRow::LoadColors() { gNormal.store(GetColorSource().GetColor(ColorGroup, 5), std::memory_order_relaxed); }

std::uint32_t EventRow::GetTextColor() { return gNormal.load(std::memory_order_relaxed); }

void EventRow::ExportTo(CFEDataObject& object, void*) const
{
    object.classTag.clear();
    object.tableName = QStringLiteral("Event");
    object.AddColumn(QStringLiteral("id"), 7);
    object.AddColumn(QStringLiteral("moment"), CFEDataObject::TypeTime);
    object.AddColumn(QStringLiteral("firm"), CFEDataObject::TypeText8);
    object.AddColumn(QStringLiteral("wks"), CFEDataObject::TypeText8);
    object.AddColumn(QStringLiteral("category"), CFEDataObject::TypeText8);
    object.AddColumn(QStringLiteral("severity"), 7);
    object.AddColumn(QStringLiteral("in_msg"), CFEDataObject::TypeText8);
    object.AddColumn(QStringLiteral("out_msg"), CFEDataObject::TypeText8);
    const std::int32_t row = object.AddRows(1);
    // The first argument is the column's position in the AddColumn calls above. As id takes 0,
    // each index is one higher than in GetColumnText: moment is 1 here and 0 there.
    object.SetInt(0, row, id);
    object.SetTime(1, row, moment);
    object.SetCString(2, row, firm);
    object.SetCString(3, row, wks);
    object.SetCString(4, row, category);
    object.SetInt(5, row, severity);
    object.SetCString(6, row, in_msg);
    object.SetCString(7, row, out_msg);
}

bool EventFilterRecord::Passes(const EventRow& row) const
{
    if (mode != 1 && mode != 2) return false;
    auto equal = [](const QString& want, const QString& have) { return want.isEmpty() || want == have; };
    auto occurs = [](const QString& want, const QString& have) { return want.isEmpty() || have.contains(want); };
    if (!equal(firm, row.firm) || !equal(wks, row.wks) || !equal(category, row.category)) return false;
    if (!severity.isEmpty()) {
        bool ok = false;
        // Compared as a number, so " 3 " matches severity 3. Text that is no number, even a lone
        // blank, lets no row in.
        const int wanted = severity.trimmed().toInt(&ok);
        if (!ok || wanted != row.severity) return false;
    }
    if (mode == 1) return equal(in_msg, row.in_msg) && equal(out_msg, row.out_msg);
    // Case-sensitive like mode 1, but a part is enough: "fill" passes "Order filled" here and
    // fails there.
    return occurs(in_msg, row.in_msg) && occurs(out_msg, row.out_msg);
}
