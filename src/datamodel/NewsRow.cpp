/*
 * Turns a "News" record into display texts, a text colour, an export table and clipboard content.
 * The constructor reads the fields and strips the critical marker at once, so later output sees
 * the subject without it. The colours are shared atomics that stay 0 until LoadColors has run.
 */
#include "NewsRow.h"

#include "CFEDataObject.h"
#include "ClipboardTarget.h"
#include "CodePage.h"
#include "DataPorts.h"
#include "RowReader.h"
#include "TradeSupport.h"

#include <atomic>

using vorna::detail::ReadNarrow;

namespace {

std::atomic<std::uint32_t> gNormal{0};
std::atomic<std::uint32_t> gOwnImportant{0};
std::atomic<std::uint32_t> gImportant{0};

} // namespace

NewsRow::NewsRow(RowReader& reader) : id(reader.GetRowId())
{
    // The reads follow the order of FieldList, since the reader hands out fields one after
    // another; changing one means changing both.
    reader.GetNextTime(moment);
    source_id = ReadNarrow(reader);
    subject = QStringView(reader.GetNextString16()).toString();
    keywords = ReadNarrow(reader);
    important = reader.GetNextUint8() == 1;
    TakeCriticalMarker();
}

// "!QEL!Rates" becomes "Rates" with critical set; a subject without the marker keeps its text and
// leaves the flag as it was, and only one marker is taken off.
void NewsRow::TakeCriticalMarker()
{
    const QString marker = QString::fromUtf16(CriticalMarker);
    if (!subject.startsWith(marker)) return;
    subject.remove(0, marker.size());
    critical = true;
}

QString NewsRow::GetColumnText(int column) const
{
    switch (column) {
    case 0: return QStringView(moment.FormatDateHourMinute()).toString();
    case 1: return source_id;
    case 2: return subject;
    default: return {};
    }
}

void NewsRow::LoadColors()
{
    ColorSource& colors = GetColorSource();
    gNormal.store(colors.GetColor(ColorGroup, 5), std::memory_order_relaxed);
    gOwnImportant.store(colors.GetColor(ColorGroup, 15), std::memory_order_relaxed);
    gImportant.store(colors.GetColor(ColorGroup, 16), std::memory_order_relaxed);
}

std::uint32_t NewsRow::GetTextColor() const
{
    // Importance is tested first, so a "QEL" item of normal priority still gets the normal colour.
    if (!important) return gNormal.load(std::memory_order_relaxed);
    return (source_id == u"QEL" ? gOwnImportant : gImportant).load(std::memory_order_relaxed);
}

void NewsRow::ExportTo(CFEDataObject& object, void*) const
{
    object.classTag.clear();
    object.tableName = QStringLiteral("News");
    object.AddColumn(QStringLiteral("id"), 7);
    object.AddColumn(QStringLiteral("moment"), CFEDataObject::TypeTime);
    object.AddColumn(QStringLiteral("source_id"), CFEDataObject::TypeText8);
    object.AddColumn(QStringLiteral("subject"), CFEDataObject::TypeText16);
    const std::int32_t row = object.AddRows(1);
    // The column numbers are the positions of the AddColumn calls above, so both must change
    // together.
    object.SetInt(0, row, id);
    object.SetTime(1, row, moment);
    object.SetCString(2, row, source_id);
    object.SetCString(3, row, subject);
}

void NewsRow::CopyToClipboard(void*, void* context) const
{
    ClipboardTarget* target = GetClipboardTarget();
    if (!target) return;
    CFEDataObject object;
    ExportTo(object, context);
    const QString text = GetColumnText(0) + u'\n' + GetColumnText(1) + u'\n';
    ClipboardContent content;
    content.universal = object.WriteToGlobal();
    content.text8 = WideToNarrow(text.toStdU16String());
    target->Put(content);
}
