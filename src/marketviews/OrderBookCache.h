#pragma once
// The two sides of one instrument's order book: live, sorted key ranges of the Data-Server table
// "Quote" (the quotes of one instrument on one side), best first. A side cache also says how its
// rows look in the book: cell texts, the bold first row, the text colours (stop order, new quote,
// ordinary quote) and the order-entry command a double-click starts.
//
// BidQuoteCache / AskQuoteCache hold the rows in the side's order; BidBookCache / AskBookCache add
// the instrument, the stop-order switch, the yield mode and the first-row mark, and are what the
// order-book window uses, through the side-neutral OrderBookSide interface.
#include "DSTableCache.h"
#include "QuoteItem.h"
#include "ViewFunctions.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

class IssueRow;

// Commands that a double-clicked quote row starts (posted to the main window, then a paste).
namespace QuoteRowCommand {
inline constexpr int None = 0;
inline constexpr int BuyOrder = 5296;
inline constexpr int SellOrder = 5297;
inline constexpr int QuoteUpdate = 5311;
inline constexpr int TradeReport = 5312;
inline constexpr int RepoReport = 5772;
} // namespace QuoteRowCommand

// The command of a quote row: 0 for an instrument unknown to theIssueCache or an auction
// instrument; another firm's quote (when tradeReports is set) a repo or trade report; the login
// firm's own quote a buy or sell order when the instrument trades signed, else a quote update.
int QuoteRowCommandOf(const CQuoteItem& row, bool tradeReports);

// A bid row: higher prices first, then the earlier moment.
class BidQuoteItem : public CQuoteItem {
public:
    static constexpr char SideLetter = 'B';
    static constexpr std::uint32_t OpenFlags = 1;

    BidQuoteItem() = default;
    explicit BidQuoteItem(RowReader& reader) : CQuoteItem(reader) {}
    int IsAsk() const override { return 0; }
    static int Compare(const CQuoteItem& a, const CQuoteItem& b);
};

// An ask row: lower prices first, then the earlier moment.
class AskQuoteItem : public CQuoteItem {
public:
    static constexpr char SideLetter = 'A';
    static constexpr std::uint32_t OpenFlags = 0;

    AskQuoteItem() = default;
    explicit AskQuoteItem(RowReader& reader) : CQuoteItem(reader) {}
    int IsAsk() const override { return 1; }
    static int Compare(const CQuoteItem& a, const CQuoteItem& b);
};

// The quote rows of one side in the side's order, searched by firm name. Made without semaphores
// and not opened; loads the quote colours.
template <class Item>
class QuoteSideCache : public DSTableCache<Item, RowStorage::Value> {
public:
    static constexpr const char* TableName = "Quote";
    static constexpr const char* KeyList = "issue_name,type,catalyst,price";

    explicit QuoteSideCache(DSConnectionManager& manager) : DSTableCache<Item, RowStorage::Value>(false, manager)
    {
        CQuoteItem::LoadColors();
    }

    std::int32_t GetColorGroup() override { return CQuoteItem::ColorGroup; }
    void RefreshColors() override { CQuoteItem::LoadColors(); }
    std::uint32_t GetCellTextColor(std::int32_t) override
    {
        const Item* row = this->CurrentRow();
        return row ? row->GetTextColor() : 0;
    }
    std::int32_t GetRowColor(std::int32_t) override { return -1; }

protected:
    const char* GetTableName() const override { return TableName; }
    const char* GetFieldList() const override { return CQuoteItem::FieldList; }
    const char* GetKeyList() const override { return KeyList; }
    std::uint32_t GetOpenFlags() const override { return Item::OpenFlags; }
    int CompareKeys(const Item& a, const Item& b) const override { return Item::Compare(a, b); }
    QStringView SearchText(const Item& row) const override { return row.firm_name; }
};

using BidQuoteCache = QuoteSideCache<BidQuoteItem>;
using AskQuoteCache = QuoteSideCache<AskQuoteItem>;

// What a quick order against a book row hands to the quick-order dialog.
struct BookQuickOrder {
    CQuoteItem quote;                 // the chosen row, its firm replaced by the login firm
    char side = 0;                    // the order's side: 'B' against an ask, 'A' against a bid
    BcdNumber<BCD_QUANTITY> quantity; // the sizes of the best row down to the chosen one
};

// What a double-click on a book row does.
enum class BookClickAction {
    RowCommand, // the list's own double-click: the row command posted to the main window
    QuickOrder, // a quick order against the row
};

// What the order-book window asks of either side.
class OrderBookSide {
public:
    virtual ~OrderBookSide() = default;

    // The list model of the side.
    virtual DSTableBase& Table() = 0;
    virtual bool IsAskSide() const = 0;

    // Stores the instrument; a non-empty name (re)subscribes Dynamic with that name's key range,
    // an empty one ends the subscription and empties the side.
    virtual void SetIssue(const QString& name) = 0;
    virtual QString GetIssue() const = 0;
    // Stores the switch and subscribes again, so the key range follows it.
    virtual void SetShowStopOrders(bool show) = 0;
    virtual bool GetShowStopOrders() const = 0;
    // In yield mode the price column shows the yield (the caller repaints).
    virtual void SetYieldMode(bool on) = 0;
    virtual bool GetYieldMode() const = 0;

    // Under the lock, every row's new flag from the server time; true when any flag changed.
    virtual bool RecomputeNewFlags() = 0;
    virtual bool RecomputeNewFlags(const PackedTime& serverTime) = 0;
    // Under the lock: the firm of row `index`, empty outside the rows.
    virtual QString FirmNameAt(std::int32_t index) = 0;
    // Under the lock, the quick order against row `index`; nothing when the row is not there or
    // the summed size does not fit its format.
    virtual std::optional<BookQuickOrder> PrepareQuickOrder(std::int32_t index) = 0;
};

// Whether the quick order may be offered for the instrument: known to theIssueCache, not an
// auction instrument, and trading signed or through the back server.
bool QuickOrderAllowed(const QString& issueName);
// A double-click on row `index` of the side: a quick order when the instrument allows it and the
// row is another firm's; otherwise the row command.
BookClickAction DoubleClickAction(OrderBookSide& side, std::int32_t index);

namespace vorna::detail {
// A key-range bound of a book: issue, side letter, catalyst and price, with the byte 0x01 between
// each two, into a buffer of DSTableCache's range size.
const char* WriteBookBound(char* buffer, const QString& issue, char side, unsigned catalyst, bool maxPrice);
} // namespace vorna::detail

template <class Base>
class BookCache : public Base, public OrderBookSide {
public:
    using Item = typename Base::RowType;

    explicit BookCache(DSConnectionManager& manager = TheDSConnectionManager()) : Base(manager) {}
    ~BookCache() override { this->Close(); }

    DSTableBase& Table() override { return *this; }
    bool IsAskSide() const override { return Item::SideLetter == 'A'; }

    void SetIssue(const QString& name) override
    {
        {
            std::lock_guard<std::mutex> lock(issueMutex_);
            issue_ = name;
        }
        if (!name.isEmpty()) {
            this->OpenDynamic();
            return;
        }
        this->Close();
        // Nothing of the previous instrument may stay on show.
        DSLockGuard lock(this->GetManager(), "BookCache::SetIssue");
        this->OnBegin();
        if (!this->IsReady()) this->NotifyReset();
    }
    QString GetIssue() const override
    {
        std::lock_guard<std::mutex> lock(issueMutex_);
        return issue_;
    }
    void SetShowStopOrders(bool show) override
    {
        showStopOrders_.store(show);
        this->OpenDynamic();
    }
    bool GetShowStopOrders() const override { return showStopOrders_.load(); }
    void SetYieldMode(bool on) override { yieldMode_.store(on); }
    bool GetYieldMode() const override { return yieldMode_.load(); }

    bool RecomputeNewFlags() override { return RecomputeNewFlags(CurrentServerTime()); }
    bool RecomputeNewFlags(const PackedTime& serverTime) override
    {
        DSLockGuard lock(this->GetManager(), "BookCache::RecomputeNewFlags");
        const int colorTime = QuoteListSettings::colorTime.load();
        bool changed = false;
        for (std::int32_t i = 0; i < this->GetRowCount(); ++i) {
            // The flag is no key field: changing it in place keeps the order.
            auto& row = const_cast<Item&>(this->RowAt(i));
            const bool now = IsRecentMoment(row.moment, colorTime, serverTime);
            if (now != row.isNew) {
                row.isNew = now;
                changed = true;
            }
        }
        return changed;
    }
    QString FirmNameAt(std::int32_t index) override
    {
        DSLockGuard lock(this->GetManager(), "BookCache::FirmNameAt");
        if (index < 0 || index >= this->GetRowCount()) return QString();
        return this->RowAt(index).firm_name;
    }

    std::optional<BookQuickOrder> PrepareQuickOrder(std::int32_t index) override
    {
        DSLockGuard lock(this->GetManager(), "BookCache::PrepareQuickOrder");
        if (!this->SelectRow(index)) return std::nullopt;
        BookQuickOrder order;
        order.quote = *this->CurrentRow();
        order.quantity = this->CurrentRow()->qty;
        for (std::int32_t j = index - 1; j >= 0; --j) {
            const auto& better = this->RowAt(j).qty;
            if (BcdAdd(order.quantity.data(), BCD_QUANTITY, order.quantity.data(), BCD_QUANTITY, better.data(),
                       BCD_QUANTITY) != R_SUCCESS)
                return std::nullopt; // never an order with a wrong size
        }
        order.side = IsAskSide() ? 'B' : 'A';
        order.quote.firm_name = GetLoginFirm();
        return order;
    }

    // The key range: the instrument and side; catalyst 1 only, or 0 to 255 with stop orders;
    // prices from zero to the largest price.
    const char* GetRangeLow(char* buffer) override
    {
        return vorna::detail::WriteBookBound(buffer, GetIssue(), Item::SideLetter, showStopOrders_ ? 0 : 1, false);
    }
    const char* GetRangeHigh(char* buffer) override
    {
        return vorna::detail::WriteBookBound(buffer, GetIssue(), Item::SideLetter, showStopOrders_ ? 255 : 1, true);
    }

    int SelectRow(std::int32_t index) override
    {
        const int ok = Base::SelectRow(index);
        firstRowSelected_.store(index == 0 && ok);
        return ok;
    }
    // Every cell of row 0 is bold.
    int IsCellEmphasized(std::int32_t) override { return firstRowSelected_.load() ? 1 : 0; }
    int GetRowCommand(std::int32_t index) override
    {
        if (!this->SelectRow(index)) return QuoteRowCommand::None;
        return QuoteRowCommandOf(*this->CurrentRow(), true);
    }

protected:
    // In yield mode the price column is answered with the yield column.
    std::int32_t MapColumn(std::int32_t column) const { return column == 1 && yieldMode_.load() ? 4 : column; }
    void FormatCell(const Item& row, std::int32_t column, QString& text) const override
    {
        text = row.GetColumnText(MapColumn(column), nullptr);
    }
    void FormatListCell(const Item& row, std::int32_t column, QString& text, const CurRate* rate) const override
    {
        text = row.GetColumnText(MapColumn(column), rate);
    }

private:
    mutable std::mutex issueMutex_;
    QString issue_ = QStringLiteral("-");
    std::atomic<bool> showStopOrders_{false};
    std::atomic<bool> firstRowSelected_{false};
    std::atomic<bool> yieldMode_{false};
};

class BidBookCache final : public BookCache<BidQuoteCache> {
public:
    using BookCache::BookCache;
};

class AskBookCache final : public BookCache<AskQuoteCache> {
public:
    using BookCache::BookCache;
};
