/*
 * Reads, orders and draws the rows of the rights and participant lists. Each cache supplies the
 * comparison and cell texts through overrides, and its list cells reuse the plain cell text. The
 * normal text colour is shared by all of them, so a refresh through one cache changes it for the
 * others too; before the first refresh it is 0.
 */
#include "RightSaleCache.h"

#include "CodePage.h"
#include "DataPorts.h"
#include "RowReader.h"
#include "TradeSupport.h"

#include <atomic>

using vorna::detail::ReadNarrow;

namespace {

// Reduces the comparison to -1, 0 or 1. It is case-sensitive, so "Z" sorts before "a".
int Ordinal(QStringView a, QStringView b)
{
    const int c = a.compare(b, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Items 5 and 18 of colour group 46, shared by the rights and participant lists.
std::atomic<std::uint32_t> gNormal{0};
std::atomic<std::uint32_t> gDeleted{0};

void LoadRightsColors()
{
    ColorSource& colors = GetColorSource();
    gNormal.store(colors.GetColor(46, 5), std::memory_order_relaxed);
    gDeleted.store(colors.GetColor(46, 18), std::memory_order_relaxed);
}

} // namespace

RightSaleRow::RightSaleRow(RowReader& reader) : id(reader.GetRowId())
{
    // Reads must keep the order of RightSaleCache::FieldList, which differs from the order of the
    // members.
    issueID = reader.GetNextUint32();
    issue_name = ReadNarrow(reader);
    firmID = reader.GetNextUint32();
    firm_name = ReadNarrow(reader);
    r_sale = reader.GetNextChar();
    r_purchase = reader.GetNextChar();
}

RightSaleCache::RightSaleCache(bool useSemaphores, DSConnectionManager& manager) : DSTableCache(useSemaphores, manager) {}
RightSaleCache::~RightSaleCache() { Close(); }
// Closes before the base destructor runs, while GetKeyList still returns the purchase keys. The
// base then calls Close again, so Close has to tolerate a second call.
RightPurchaseCache::~RightPurchaseCache() { Close(); }

void RightSaleCache::RefreshColors() { LoadRightsColors(); }
std::uint32_t RightSaleCache::GetCellTextColor(std::int32_t) { return gNormal.load(std::memory_order_relaxed); }

int RightSaleCache::CompareKeys(const RightSaleRow& a, const RightSaleRow& b) const
{
    // The firm decides only between rights on the same instrument.
    const int c = Ordinal(a.issue_name, b.issue_name);
    return c != 0 ? c : Ordinal(a.firm_name, b.firm_name);
}

void RightSaleCache::FormatCell(const RightSaleRow& row, std::int32_t column, QString& text) const
{
    text = column == 0 ? row.firm_name : QString();
}

void RightSaleCache::FormatListCell(const RightSaleRow& row, std::int32_t column, QString& text, const CurRate*) const
{
    FormatCell(row, column, text);
}

ParticipantRow::ParticipantRow(RowReader& reader) : id(reader.GetRowId())
{
    number1 = reader.GetNextUint32();
    orderKey = ReadNarrow(reader);
    number2 = reader.GetNextUint32();
    text2 = ReadNarrow(reader);
    mark = reader.GetNextChar();
    text3 = ReadNarrow(reader);
}

ParticipantListCache::ParticipantListCache(bool useSemaphores, DSConnectionManager& manager)
    : DSTableCache(useSemaphores, manager)
{
}
ParticipantListCache::~ParticipantListCache() { Close(); }

void ParticipantListCache::MakeReady()
{
    // Held until the function returns, so the switch to ready happens under the manager's lock.
    DSLockGuard lock(GetManager(), "ParticipantListCache::MakeReady");
    OnReplEnd();
}

void ParticipantListCache::RefreshColors() { LoadRightsColors(); }
std::uint32_t ParticipantListCache::GetCellTextColor(std::int32_t) { return gNormal.load(std::memory_order_relaxed); }

int ParticipantListCache::CompareKeys(const ParticipantRow& a, const ParticipantRow& b) const
{
    return Ordinal(a.orderKey, b.orderKey);
}

void ParticipantListCache::FormatCell(const ParticipantRow& row, std::int32_t column, QString& text) const
{
    // The cast through unsigned char keeps a byte above 127 from being sign-extended: 0xE9 becomes
    // U+00E9, not U+FFE9.
    if (column == 0) text = QString(QChar(row.mark == 0 ? u'?' : static_cast<char16_t>(static_cast<unsigned char>(row.mark))));
    else if (column == 1) text = row.orderKey;
    else text.clear();
}

void ParticipantListCache::FormatListCell(const ParticipantRow& row, std::int32_t column, QString& text,
                                          const CurRate*) const
{
    FormatCell(row, column, text);
}
