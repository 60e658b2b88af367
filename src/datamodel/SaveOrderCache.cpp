/*
 * Turns a server row into an in-memory order by reading its columns one after another, renders its
 * fields as cell text on demand, and gives the table cache its sort order. Building the cache
 * loads the text colour into a process-wide atomic, which painting then reads without a lock.
 */
#include "SaveOrderCache.h"

#include "CodePage.h"
#include "DataPorts.h"
#include "RowReader.h"
#include "TradeSupport.h"

#include <atomic>
#include <string>

SaveOrderCache* theSaveOrderCache = nullptr;

using vorna::detail::ReadNarrow;

namespace {

// A zero char gives a null string, not a one-character text holding NUL.
QString CharText(char c) { return c ? QStringView(NarrowToWide(std::string(1, c))).toString() : QString(); }

std::atomic<std::uint32_t> gNormal{0};

} // namespace

SaveOrderRow::SaveOrderRow(RowReader& reader) : id(reader.GetRowId())
{
    // The reader hands out columns in sequence, so these reads must keep the order and types of
    // FieldList.
    quoteID = reader.GetNextUint32();
    reader.GetNextTime(moment);
    type = reader.GetNextChar();
    issue_name = ReadNarrow(reader);
    firm_name = ReadNarrow(reader);
    reader.GetNextBCD(price);
    reader.GetNextBCD(qty);
    paycond = reader.GetNextChar();
    dcc = ReadNarrow(reader);
    settl_pair = ReadNarrow(reader);
    lstg = ReadNarrow(reader);
}

QString SaveOrderRow::GetColumnText(int column) const
{
    switch (column) {
    // Shown as signed: a stored 4294967295 appears as -1.
    case 0: return QString::number(static_cast<std::int32_t>(quoteID));
    case 1: return QStringView(moment.FormatDateLongTime()).toString();
    case 2: return firm_name;
    case 3: return issue_name;
    case 4: return CharText(type);
    case 5: return QString::fromStdString(price.ToText());
    case 6: return QString::fromStdString(qty.ToText());
    case 7: return CharText(paycond);
    case 8: return dcc;
    case 9: return settl_pair;
    case 10: return lstg;
    default: return {};
    }
}

void SaveOrderRow::LoadColors() { gNormal.store(GetColorSource().GetColor(ColorGroup, 5), std::memory_order_relaxed); }

std::uint32_t SaveOrderRow::GetTextColor() { return gNormal.load(std::memory_order_relaxed); }

SaveOrderCache::SaveOrderCache(DSConnectionManager& manager) : DSTableCache(false, manager)
{
    SaveOrderRow::LoadColors();
}

SaveOrderCache::~SaveOrderCache() { Close(); }

int SaveOrderCache::CompareKeys(const SaveOrderRow& a, const SaveOrderRow& b) const
{
    if (const int c = a.firm_name.compare(b.firm_name); c != 0) return c;
    if (const int c = a.issue_name.compare(b.issue_name); c != 0) return c;
    // Whether plain char is signed depends on the platform; the cast fixes the order, so byte 0xE0
    // counts as -32 and sorts before 'A' (65).
    const auto ta = static_cast<signed char>(a.type);
    const auto tb = static_cast<signed char>(b.type);
    return ta == tb ? 0 : (ta < tb ? -1 : 1);
}
