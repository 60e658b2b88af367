#pragma once
// The bid or ask quantities of one instrument: the "Quote" rows of one side of one instrument, each
// only its quantity. A market-view item sums them. A list is shared by the copies of its item
// through a reference count; the last release deletes it (closing its subscription), but never on
// another thread than the one that made it: a release elsewhere (the messaging thread copies items
// too) hands the list to a queue that the making thread empties (DeleteReleased).
#include "DSTableCache.h"
#include "TradeSupport.h"

#include <atomic>
#include <cstdint>
#include <thread>

// One quote's quantity; its side is that of the list holding it.
class QuoteQtyRow : public RowRecord {
public:
    enum Side { Bid = 0, Ask = 1 };
    QuoteQtyRow() = default;
    explicit QuoteQtyRow(RowReader& reader);

    int GetSide() const { return side; }

    std::uint32_t id = 0;
    BcdQty16 qty;
    int side = Bid;
};

class QuoteQtyCache : public DSTableCache<QuoteQtyRow, RowStorage::Value> {
public:
    static constexpr long E_NOTIMPL_RESULT = static_cast<long>(0x80004001L);

    // The count starts at 1 for the creator. Does not open: the owner sets the instrument first.
    QuoteQtyCache(int side, DSConnectionManager& manager);
    ~QuoteQtyCache() override;

    // The counting interface: the query is not implemented; AddRef and Release change the count
    // atomically and return the new count; at zero the list is deleted (or queued, see above).
    long QueryInterface(const void* iid, void** out);
    long AddRef();
    long Release();

    // Deletes the lists released to zero on other threads; call on the thread that made them.
    static void DeleteReleased();
    // Lists waiting in that queue (tests).
    static std::size_t ReleasedCount();

    void SetIssue(const QString& name);
    QString GetIssue() const { return issue_; }
    int GetSide() const { return side_; }
    // 'B' or 'A'.
    char SideLetter() const { return side_ == QuoteQtyRow::Ask ? 'A' : 'B'; }

    // The sum of the quantities, taken under the lock (16.0; the largest value when it overflows).
    BcdQty16 SumQty();

    // name 0x01 side 0x01 "0" 0x01 zero price .. name 0x01 side 0x01 "255" 0x01 all nines.
    const char* GetRangeLow(char* buffer) override;
    const char* GetRangeHigh(char* buffer) override;
    std::int32_t GetColorGroup() override { return 0; }

    int InsertRow(QuoteQtyRow& row) override;
    int UpdateRow(QuoteQtyRow& row) override;

protected:
    const char* GetTableName() const override { return "Quote"; }
    const char* GetFieldList() const override { return "qty"; }
    const char* GetKeyList() const override { return "issue_name,type,catalyst,price"; }
    int CompareKeys(const QuoteQtyRow& a, const QuoteQtyRow& b) const override;

private:
    const char* Bound(char* buffer, bool upper) const;

    const int side_;
    QString issue_; // set before the list opens
    std::atomic<long> refs_{1};
    const std::thread::id owner_;
};

class BidQtyCache final : public QuoteQtyCache {
public:
    explicit BidQtyCache(DSConnectionManager& manager = TheDSConnectionManager())
        : QuoteQtyCache(QuoteQtyRow::Bid, manager)
    {
    }
};

class AskQtyCache final : public QuoteQtyCache {
public:
    explicit AskQtyCache(DSConnectionManager& manager = TheDSConnectionManager())
        : QuoteQtyCache(QuoteQtyRow::Ask, manager)
    {
    }
};

// A counted reference to a quantity list (null allowed).
class QtyListRef {
public:
    QtyListRef() = default;
    // Adopts the creator's reference.
    static QtyListRef Adopt(QuoteQtyCache* list)
    {
        QtyListRef r;
        r.list_ = list;
        return r;
    }
    QtyListRef(const QtyListRef& o) : list_(o.list_)
    {
        if (list_) list_->AddRef();
    }
    QtyListRef(QtyListRef&& o) noexcept : list_(o.list_) { o.list_ = nullptr; }
    QtyListRef& operator=(QtyListRef o) noexcept
    {
        std::swap(list_, o.list_);
        return *this;
    }
    ~QtyListRef()
    {
        if (list_) list_->Release();
    }
    QuoteQtyCache* get() const { return list_; }
    QuoteQtyCache* operator->() const { return list_; }
    explicit operator bool() const { return list_ != nullptr; }

private:
    QuoteQtyCache* list_ = nullptr;
};
