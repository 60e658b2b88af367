/*
 * Turns one asset operation read from the Data-Server into column texts for a list and into a
 * one-row table for export. The constructor fills the fields in the order the reader hands them
 * out, and the const methods then only read them. GetColumnText gives the plain text and
 * GetListColumnText puts the thousands separators on top of it. The text colour belongs to no
 * single row: LoadColors stores it in a shared atomic, which stays 0 until the first load.
 */
#include "AssetsHistoryItem.h"

#include "CFEDataObject.h"
#include "CommonHelpers.h"
#include "DataPorts.h"
#include "RowReader.h"

#include <atomic>

using namespace vorna::detail;

namespace {
std::atomic<std::uint32_t> gText{0};
} // namespace

CAssetsHistoryItem::CAssetsHistoryItem(RowReader& reader) : id(reader.GetRowId())
{
    // The reader hands out one field after another, so these reads must keep the order of
    // FieldList; a swapped pair would put values into the wrong members.
    reader.GetNextTime(moment);
    firm_name = ReadNarrow(reader);
    settl_pair = ReadNarrow(reader);
    name = ReadNarrow(reader);
    acct_num = ReadNarrow(reader);
    reader.GetNextBCD(free);
    opcode = reader.GetNextChar();
    status = reader.GetNextUint8();
    i_code = ReadNarrow(reader);
    active_type = reader.GetNextChar();
}

QString CAssetsHistoryItem::StatusName(int status)
{
    static const char* const kNames[] = {"ASS_TS",     "ASS_CC",     "ASS_TS_CC",  "ASS_CC_WAC", "ASS_CC_WFB",
                                         "ASS_CC_NFB", "ASS_CC_NTB", "ASS_CC_WMC", "ASS_CC_DVP", "ASS_CC_WCN",
                                         "ASS_CC_DCN", "ASS_CC_DWI", "ASS_CC_WFI"};
    // Status 12 is the last entry of kNames. Status 13 has no name and falls through to the empty
    // text.
    if (status >= 0 && status <= 12) return QString::fromLatin1(kNames[status]);
    if (status == 14) return QStringLiteral("DF");
    if (status == 15) return QStringLiteral("RF");
    return QString();
}

QString CAssetsHistoryItem::GetColumnText(int column) const
{
    switch (column) {
    case 0: return DateTimeText(moment);
    // The cast keeps a byte of 0x80 or more from turning into a negative value. ExportTo writes
    // the same character without the upper case.
    case 1: return opcode ? QString(QChar(static_cast<unsigned char>(opcode))).toUpper() : QString();
    case 2: return settl_pair;
    case 3: return name;
    case 5: return DecimalText(free);
    case 6: return acct_num;
    case 7: return StatusName(status);
    default: return QString();
    }
}

QString CAssetsHistoryItem::GetListColumnText(int column) const
{
    QString text = GetColumnText(column);
    if (column == 5) FormatThousands(text);
    return text;
}

std::uint32_t CAssetsHistoryItem::GetTextColor() const { return gText.load(std::memory_order_relaxed); }

void CAssetsHistoryItem::LoadColors() { gText.store(GetColorSource().GetColor(ColorGroup, 5), std::memory_order_relaxed); }

void CAssetsHistoryItem::ExportTo(CFEDataObject& object, void*) const
{
    object.classTag = QStringLiteral("class_CAssetsHistoryItem");
    object.tableName = QStringLiteral("AssetIO");
    object.AddColumn(QStringLiteral("id"), 7);
    object.AddColumn(QStringLiteral("moment"), 14);
    object.AddColumn(QStringLiteral("firm_name"), 18);
    object.AddColumn(QStringLiteral("settl_pair"), 18);
    object.AddColumn(QStringLiteral("issue_name"), 18);
    object.AddColumn(QStringLiteral("acct_num"), 18);
    object.AddColumn(QStringLiteral("free"), BCD_AMOUNT);
    object.AddColumn(QStringLiteral("opcode"), 18);
    object.AddColumn(QStringLiteral("status"), 7);
    // The columns must be complete before the row is added, since adding a column drops the rows.
    const int row = object.AddRows(1);
    object.SetInt(0, row, id);
    object.SetTime(1, row, moment);
    object.SetCString(2, row, firm_name);
    object.SetCString(3, row, settl_pair);
    object.SetCString(4, row, name);
    object.SetCString(5, row, acct_num);
    object.SetDecimal(6, row, free.data(), BCD_AMOUNT);
    object.SetCString(7, row, opcode ? QString(QChar(static_cast<unsigned char>(opcode))) : QString());
    object.SetInt(8, row, status);
}
