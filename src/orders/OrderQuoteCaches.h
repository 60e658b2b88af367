#pragma once
// The "Quote" caches the order dialogs add to the data model's:
// - QuoteBookBidCache / QuoteBookAskCache: the book sides keyed by row id, with no key range of
//   their own; SingleBidSource / SingleAskSource narrow them to one order (by its id) and tell
//   their owner window of every change;
// - OwnBidPickCache / OwnAskPickCache: the login firm's own bids or asks of one instrument as the
//   quote dialog's pick lists show them (OwnPickRow rows, best first).
// The firm's own orders of one instrument (MyQuoteCache, QuoteListCache) are the data model's.
//
// All of them apply rows on the messaging thread with the Data-Server lock held; posts to the
// owner go out while it is held and never wait.
#include "DSTableCache.h"
#include "OrderBookCache.h"
#include "TradeSupport.h"
#include "WindowTarget.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace vorna::detail {
// Posts UM_ROWCHANGED (wparam the source, lparam the change) to the owner when it is set.
void PostRowChanged(WindowId owner, const void* source, std::intptr_t change);
} // namespace vorna::detail

// ---- order-book caches keyed by id ----------------------------------------------------------------

// Higher price first; at equal prices the earlier moment first.
bool QuoteBookBidLess(const CQuoteItem& a, const CQuoteItem& b);
// Lower price first; at equal prices the earlier moment first.
bool QuoteBookAskLess(const CQuoteItem& a, const CQuoteItem& b);

// One side of the book over "Quote" with the quote field list, key list "id", the side's open
// flags (bids 1, asks 0) and no key range; made without semaphores and not opened.
template <class Item>
class QuoteBookCache : public QuoteSideCache<Item> {
public:
    static constexpr const char* KeyList = "id";
    explicit QuoteBookCache(DSConnectionManager& manager = TheDSConnectionManager()) : QuoteSideCache<Item>(manager) {}

protected:
    const char* GetKeyList() const override { return KeyList; }
};

class QuoteBookBidCache : public QuoteBookCache<BidQuoteItem> {
public:
    using QuoteBookCache::QuoteBookCache;
};

class QuoteBookAskCache : public QuoteBookCache<AskQuoteItem> {
public:
    using QuoteBookCache::QuoteBookCache;
};

// A book cache that follows one order: its key range is the order's id in decimal at both ends.
// Every add, update and delete is applied first and then posted to the owner as UM_ROWCHANGED
// (wparam this source, lparam ROW_ADDED / ROW_UPDATED / ROW_DELETED).
template <class Base>
class SingleOrderSource : public Base {
public:
    using Item = typename Base::RowType;

    explicit SingleOrderSource(DSConnectionManager& manager = TheDSConnectionManager()) : Base(manager) {}
    ~SingleOrderSource() override { this->Close(); }

    // The same id while open: nothing. Another non-zero id: stored with the owner, subscribed
    // again. Id 0: the subscription ends and the rows go.
    void Watch(std::uint32_t id, WindowId owner)
    {
        if (id != 0 && id == watched_.load() && this->GetState() != DSDataSource::Closed) return;
        if (id == 0) {
            watched_.store(0);
            this->Close();
            DSLockGuard lock(this->GetManager(), "SingleOrderSource::Watch");
            this->OnBegin();
            return;
        }
        watched_.store(id);
        owner_.store(owner);
        this->OpenDynamic();
    }
    std::uint32_t WatchedId() const { return watched_.load(); }
    WindowId Owner() const { return owner_.load(); }

    const char* GetRangeLow(char* buffer) override
    {
        return vorna::detail::PutRangeBound(buffer, std::to_string(watched_.load()));
    }
    const char* GetRangeHigh(char* buffer) override { return GetRangeLow(buffer); }

    int InsertRow(Item& row) override
    {
        const int done = Base::InsertRow(row);
        Tell(ROW_ADDED_CHANGE);
        return done;
    }
    int UpdateRow(Item& row) override
    {
        const int done = Base::UpdateRow(row);
        Tell(ROW_UPDATED_CHANGE);
        return done;
    }
    int DeleteRow(const Item& row) override
    {
        const int done = Base::DeleteRow(row);
        Tell(ROW_DELETED_CHANGE);
        return done;
    }

private:
    // The values of UM_ROWCHANGED's lparam (kept here so this header needs no window messages).
    static constexpr std::intptr_t ROW_ADDED_CHANGE = 0;
    static constexpr std::intptr_t ROW_UPDATED_CHANGE = 1;
    static constexpr std::intptr_t ROW_DELETED_CHANGE = 2;
    void Tell(std::intptr_t change) { vorna::detail::PostRowChanged(owner_.load(), this, change); }

    std::atomic<std::uint32_t> watched_{0};
    std::atomic<WindowId> owner_{0};
};

class SingleBidSource final : public SingleOrderSource<QuoteBookBidCache> {
public:
    using SingleOrderSource::SingleOrderSource;
};

class SingleAskSource final : public SingleOrderSource<QuoteBookAskCache> {
public:
    using SingleOrderSource::SingleOrderSource;
};

// ---- pick caches ----------------------------------------------------------------------------------

// One own order as a pick list shows it.
class OwnPickRow : public RowRecord {
public:
    static constexpr const char* FieldList = "type,type_wks,price,qty,res_qty,settl_pair,moment";

    OwnPickRow() = default;
    // Reads type, type_wks, price, qty, res_qty, settl_pair, moment.
    explicit OwnPickRow(RowReader& reader);

    // 0 settl_pair; 1 price with `precision` (FormatDecimal); 2 qty abbreviated; 3 res_qty
    // abbreviated, a single blank when zero; others empty.
    QString GetColumnText(int column, int precision) const;

    std::uint32_t id = 0;
    QString settl_pair;
    BcdPrice16 price;
    BcdQty16 qty;
    BcdQty16 res_qty;
    PackedTime moment{};
    std::uint8_t type_wks = 0;
    char type = 0; // 'A' or 'B'
};

// Higher price first; equal prices: earlier moment.
bool OwnPickBidLess(const OwnPickRow& a, const OwnPickRow& b);
// Lower price first; equal prices: earlier moment.
bool OwnPickAskLess(const OwnPickRow& a, const OwnPickRow& b);

// The login firm's own orders of one side ('A' or 'B') of one instrument: "Quote" with the pick
// field list, key "issue_name,firm_name" from and to (instrument, 0x01, login firm). Only rows of
// the side that no gateway entered (type_wks 0) are kept; an update that turns a row into anything
// else removes it. Made with semaphores; searched by settlement pair.
template <char Side>
class OwnPickCache : public DSTableCache<OwnPickRow, RowStorage::Value> {
public:
    static constexpr const char* TableName = "Quote";
    static constexpr const char* KeyList = "issue_name,firm_name";
    static constexpr char SideLetter = Side;

    explicit OwnPickCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~OwnPickCache() override { Close(); }

    // A name other than the stored one: the price precision of every cache of this side follows
    // the instrument (when theIssueCache knows it), the name is stored, the cache subscribes again
    // (Dynamic) and waits up to 2000 ms for the load. An equal name does nothing.
    void SetIssue(const QString& name);
    QString GetIssue() const;
    // The price precision of this side's lists (0: the default price precision).
    static int Precision() { return precision_.load(); }

    const char* GetRangeLow(char* buffer) override;
    const char* GetRangeHigh(char* buffer) override { return GetRangeLow(buffer); }

    int InsertRow(OwnPickRow& row) override;
    int UpdateRow(OwnPickRow& row) override;

    static bool Admits(const OwnPickRow& row) { return row.type == Side && row.type_wks == 0; }

protected:
    const char* GetTableName() const override { return TableName; }
    const char* GetFieldList() const override { return OwnPickRow::FieldList; }
    const char* GetKeyList() const override { return KeyList; }
    int CompareKeys(const OwnPickRow& a, const OwnPickRow& b) const override;
    QStringView SearchText(const OwnPickRow& row) const override { return row.settl_pair; }
    void FormatCell(const OwnPickRow& row, std::int32_t column, QString& text) const override
    {
        text = row.GetColumnText(column, precision_.load());
    }
    void FormatListCell(const OwnPickRow& row, std::int32_t column, QString& text, const CurRate*) const override
    {
        text = row.GetColumnText(column, precision_.load());
    }

private:
    static std::atomic<int> precision_;
    mutable std::mutex issueMutex_;
    QString issue_;
};

class OwnBidPickCache final : public OwnPickCache<'B'> {
public:
    using OwnPickCache::OwnPickCache;
};

class OwnAskPickCache final : public OwnPickCache<'A'> {
public:
    using OwnPickCache::OwnPickCache;
};

extern template class OwnPickCache<'A'>;
extern template class OwnPickCache<'B'>;

// ---- one order looked up once ---------------------------------------------------------------------

// An order's id and side letter, read from "type".
class OrderIdRow : public RowRecord {
public:
    OrderIdRow() = default;
    explicit OrderIdRow(RowReader& reader);

    std::uint32_t id = 0;
    char type = 0;
};

// Whether one order still stands on the server: "Quote" with the field "type", key "id" from and to
// the order's id in decimal, loaded once (Static), with semaphores. An order that traded in full
// at once never shows in a page's own orders, so the page asks here.
class OrderPresenceCheck final : public DSTableCache<OrderIdRow, RowStorage::Value> {
public:
    explicit OrderPresenceCheck(DSConnectionManager& manager = TheDSConnectionManager());
    ~OrderPresenceCheck() override;

    // Loads the order's row and waits up to waitMs for the load: true when a bid or ask of that id
    // stands, false when none does; no answer when the load did not end in time.
    std::optional<bool> Stands(std::uint32_t id, std::int32_t waitMs);

    const char* GetRangeLow(char* buffer) override;
    const char* GetRangeHigh(char* buffer) override { return GetRangeLow(buffer); }

protected:
    const char* GetTableName() const override { return "Quote"; }
    const char* GetFieldList() const override { return "type"; }
    const char* GetKeyList() const override { return "id"; }
    int CompareKeys(const OrderIdRow& a, const OrderIdRow& b) const override;

private:
    std::atomic<std::uint32_t> id_{0};
};
