/*
 * Holds the quantities of the quotes on one side of one instrument and adds them up on request.
 * The list is reference counted: the last Release deletes it on the thread that made it, while on
 * another thread it is parked in a process-wide list until the owner thread calls DeleteReleased.
 * SetIssue only stores the name, which takes effect when the range bounds are next built.
 */
#include "QuoteQtyCache.h"

#include "CurrencyLists.h"
#include "FormatText.h"
#include "RowReader.h"

#include <mutex>
#include <vector>

namespace {

struct ReleasedLists {
    std::mutex mutex;
    std::vector<QuoteQtyCache*> lists;
};

ReleasedLists& Released()
{
    static ReleasedLists r;
    return r;
}

} // namespace

QuoteQtyRow::QuoteQtyRow(RowReader& reader) : id(reader.GetRowId()) { reader.GetNextBCD(qty); }

QuoteQtyCache::QuoteQtyCache(int side, DSConnectionManager& manager)
    : DSTableCache(false, manager), side_(side), owner_(std::this_thread::get_id())
{
}

QuoteQtyCache::~QuoteQtyCache() { Close(); }

long QuoteQtyCache::QueryInterface(const void*, void** out)
{
    if (out) *out = nullptr;
    return E_NOTIMPL_RESULT;
}

long QuoteQtyCache::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

long QuoteQtyCache::Release()
{
    // acq_rel makes the writes of threads that released earlier visible to the one that deletes.
    const long left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left != 0) return left;
    if (std::this_thread::get_id() == owner_) {
        delete this;
    } else {
        // Deleting here could run inside this very list's event, under the lock, on the messaging
        // thread: hand it to the thread that made it.
        std::lock_guard<std::mutex> lock(Released().mutex);
        Released().lists.push_back(this);
    }
    return 0;
}

void QuoteQtyCache::DeleteReleased()
{
    std::vector<QuoteQtyCache*> mine, others;
    {
        std::lock_guard<std::mutex> lock(Released().mutex);
        for (QuoteQtyCache* l : Released().lists)
            (l->owner_ == std::this_thread::get_id() ? mine : others).push_back(l);
        Released().lists.swap(others);
    }
    // Deleted after the mutex is released, so that a Release on another thread does not wait while
    // the destructors run Close.
    for (QuoteQtyCache* l : mine) delete l;
}

std::size_t QuoteQtyCache::ReleasedCount()
{
    std::lock_guard<std::mutex> lock(Released().mutex);
    return Released().lists.size();
}

void QuoteQtyCache::SetIssue(const QString& name)
{
    DSLockGuard lock(GetManager(), "QuoteQtyCache::SetIssue");
    issue_ = name;
}

BcdQty16 QuoteQtyCache::SumQty()
{
    // The sum runs in 32 digits, so a total beyond BCD_QUANTITY is carried in full until the one
    // conversion at the end.
    constexpr BcdFormat kWide = BcdMakeFormat(32, 0);
    std::uint8_t sum[BcdByteCount(kWide)] = {};
    {
        DSLockGuard lock(GetManager(), "QuoteQtyCache::SumQty");
        for (std::int32_t i = 0; i < GetRowCount(); ++i) {
            const BcdQty16& q = RowAt(i).qty;
            BcdAdd(sum, kWide, sum, kWide, q.data(), BCD_QUANTITY);
        }
    }
    BcdQty16 out;
    // A total that does not fit is reported as the largest quantity; an empty list gives zero.
    if (BcdConvert(out.data(), BCD_QUANTITY, sum, kWide) != R_SUCCESS) out = BcdQty16::Max();
    return out;
}

const char* QuoteQtyCache::Bound(char* buffer, bool upper) const
{
    const std::string name = NarrowText(issue_).str();
    BcdPrice16 price = upper ? BcdPrice16::Max() : BcdPrice16::Zero();
    // Both bounds carry the same name and side. Only the last two keys differ, from 0 and a zero
    // price to 255 and the highest price, so the range spans that side of the instrument.
    FormatText(buffer, static_cast<int>(RangeBufferSize), "%s\x01%c\x01%u\x01%b", name.c_str(), SideLetter(),
               upper ? 255u : 0u, price.data(), BCD_PRICE);
    return buffer;
}

const char* QuoteQtyCache::GetRangeLow(char* buffer) { return Bound(buffer, false); }
const char* QuoteQtyCache::GetRangeHigh(char* buffer) { return Bound(buffer, true); }

int QuoteQtyCache::InsertRow(QuoteQtyRow& row)
{
    // The record brings only the id and the quantity, so the side is filled in before the base
    // stores the row.
    row.side = side_;
    return DSTableCache::InsertRow(row);
}

int QuoteQtyCache::UpdateRow(QuoteQtyRow& row)
{
    row.side = side_;
    return DSTableCache::UpdateRow(row);
}

int QuoteQtyCache::CompareKeys(const QuoteQtyRow& a, const QuoteQtyRow& b) const { return vorna::detail::Cmp(a.id, b.id); }
