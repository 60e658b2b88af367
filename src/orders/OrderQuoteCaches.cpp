/*
 * Orders and filters "Quote" rows for the order dialogs and asks the server whether a single order
 * stands. SetIssue stores an instrument name and then opens the subscription, and GetRangeLow
 * builds the key range from that stored name. Rows that arrive pass through InsertRow and
 * UpdateRow, where Admits decides what stays, and CompareKeys puts the best price first.
 * OrderPresenceCheck works the same way with an order id, but loads once and reads the answer from
 * the rows. In both, the value the range is built from must be stored before the open call.
 */
#include "OrderQuoteCaches.h"

#include "CommonHelpers.h"
#include "CurrencyLists.h"
#include "FormatText.h"
#include "IssueRow.h"
#include "RowReader.h"
#include "WindowMessages.h"

using namespace vorna::detail;

namespace {

int ComparePrices(const BcdPrice16& a, const BcdPrice16& b) { return BcdCompare(a.data(), BCD_PRICE, b.data(), BCD_PRICE); }

// Best price first (descending for bids), then the earlier moment.
template <class Row>
bool BestFirst(const Row& a, const Row& b, bool descending)
{
    // Price decides alone unless it is equal: bids at 101 and 100 put 101 first, asks put 100
    // first. The moment breaks ties in the same direction for both sides.
    const int c = ComparePrices(a.price, b.price);
    if (c != 0) return descending ? c > 0 : c < 0;
    return PackedTimeCompare(a.moment, b.moment) < 0;
}

} // namespace

namespace vorna::detail {
void PostRowChanged(WindowId owner, const void* source, std::intptr_t change)
{
    if (owner != 0) PostToWindow(owner, UM_ROWCHANGED, reinterpret_cast<std::uintptr_t>(source), change);
}
} // namespace vorna::detail

bool QuoteBookBidLess(const CQuoteItem& a, const CQuoteItem& b) { return BestFirst(a, b, true); }
bool QuoteBookAskLess(const CQuoteItem& a, const CQuoteItem& b) { return BestFirst(a, b, false); }
bool OwnPickBidLess(const OwnPickRow& a, const OwnPickRow& b) { return BestFirst(a, b, true); }
bool OwnPickAskLess(const OwnPickRow& a, const OwnPickRow& b) { return BestFirst(a, b, false); }

// ---- OwnPickRow -----------------------------------------------------------------------------------

OwnPickRow::OwnPickRow(RowReader& reader) : id(reader.GetRowId())
{
    // These reads must follow the order of FieldList exactly, because the reader hands out fields
    // by position.
    type = static_cast<char>(reader.GetNextChar());
    type_wks = reader.GetNextUint8();
    reader.GetNextBCD(price);
    reader.GetNextBCD(qty);
    reader.GetNextBCD(res_qty);
    settl_pair = ReadNarrow(reader);
    reader.GetNextTime(moment);
}

QString OwnPickRow::GetColumnText(int column, int precision) const
{
    switch (column) {
    case 0: return settl_pair;
    case 1: return FormatDecimal(price.data(), BCD_PRICE, precision);
    case 2: return FormatQtyAbbrev(qty, false);
    case 3: return res_qty.IsZero() ? QStringLiteral(" ") : FormatQtyAbbrev(res_qty, false);
    default: return QString();
    }
}

// ---- OwnPickCache ---------------------------------------------------------------------------------

template <char Side>
std::atomic<int> OwnPickCache<Side>::precision_{0};

template <char Side>
OwnPickCache<Side>::OwnPickCache(DSConnectionManager& manager) : DSTableCache(true, manager)
{
}

template <char Side>
int OwnPickCache<Side>::CompareKeys(const OwnPickRow& a, const OwnPickRow& b) const
{
    // BestFirst only tells whether one row comes before the other, so it is asked both ways. Two
    // rows with the same price and moment compare as 0.
    const bool bids = Side == 'B';
    if (BestFirst(a, b, bids)) return -1;
    if (BestFirst(b, a, bids)) return 1;
    return 0;
}

template <char Side>
void OwnPickCache<Side>::SetIssue(const QString& name)
{
    {
        // The lock covers only the comparison and later the store, so it is not held during the
        // fetch or the wait. GetRangeLow takes the same mutex through GetIssue, and holding it
        // across OpenDynamic could block on it.
        std::lock_guard<std::mutex> lock(issueMutex_);
        if (name == issue_) return;
    }
    IssueRow issue(name);
    if (issue.Fetch()) precision_.store(issue.GetPrecision());
    {
        std::lock_guard<std::mutex> lock(issueMutex_);
        issue_ = name;
    }
    OpenDynamic();
    WaitSynchronized(2000);
}

template <char Side>
QString OwnPickCache<Side>::GetIssue() const
{
    std::lock_guard<std::mutex> lock(issueMutex_);
    return issue_;
}

template <char Side>
const char* OwnPickCache<Side>::GetRangeLow(char* buffer)
{
    QString firm = LoginFirm();
    // Without a login firm a dash fills the second key part, so the key still has two parts, such
    // as the instrument, 0x01 and "-".
    if (firm.isEmpty()) firm = QStringLiteral("-");
    FormatText(buffer, static_cast<int>(RangeBufferSize), "%s\x01%s", NarrowText(GetIssue()).c_str(),
               NarrowText(firm).c_str());
    return buffer;
}

template <char Side>
int OwnPickCache<Side>::InsertRow(OwnPickRow& row)
{
    // A row of the other side, or one with a non-zero type_wks, is dropped here and reported as 0.
    if (!Admits(row)) return 0;
    return DSTableCache::InsertRow(row);
}

template <char Side>
int OwnPickCache<Side>::UpdateRow(OwnPickRow& row)
{
    // A stored row can stop qualifying through an update, for example when type_wks goes from 0 to
    // 1, so it is removed by id rather than updated.
    if (!Admits(row)) return DeleteRowById(row.id);
    return DSTableCache::UpdateRow(row);
}

template class OwnPickCache<'A'>;
template class OwnPickCache<'B'>;

// ---- OrderPresenceCheck ---------------------------------------------------------------------------

OrderIdRow::OrderIdRow(RowReader& reader) : id(reader.GetRowId()) { type = static_cast<char>(reader.GetNextChar()); }

OrderPresenceCheck::OrderPresenceCheck(DSConnectionManager& manager) : DSTableCache(true, manager) {}

OrderPresenceCheck::~OrderPresenceCheck() { Close(); }

int OrderPresenceCheck::CompareKeys(const OrderIdRow& a, const OrderIdRow& b) const
{
    return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

const char* OrderPresenceCheck::GetRangeLow(char* buffer) { return PutRangeBound(buffer, std::to_string(id_.load())); }

std::optional<bool> OrderPresenceCheck::Stands(std::uint32_t id, std::int32_t waitMs)
{
    // The former load is closed before the id changes, so the key range never moves under an open
    // source. The new id must be in place before OpenStatic, since GetRangeLow reads it.
    Close();
    id_.store(id);
    OpenStatic();
    if (WaitReplEnd(waitMs) != 1) return std::nullopt;
    DSLockGuard lock(GetManager(), "OrderPresenceCheck::Stands");
    for (std::int32_t i = 0; i < GetRowCount(); ++i)
        if (RowAt(i).id == id && (RowAt(i).type == 'A' || RowAt(i).type == 'B')) return true;
    return false;
}
