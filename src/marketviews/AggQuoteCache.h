#pragma once
// The cache of one aggregated-orders cell: the book of one instrument as a single price ladder,
// asks on top (highest first), the issue line with the last trade in the middle, then the bids
// (highest first). Two views per cell: the aggregate view reads the Data-Server table "Aggregate"
// (one row per price level and side, the quantities summed by the server), the quote view reads
// "Quote" (one row per order, stop orders optional).
//
// Besides the rows the cache keeps the best ask and bid, the summed quantity of each price level
// per side (the indicator bar) and the number of asks (to centre the issue line), and decides how
// each row looks: texts, the background and text colour by price level, the bold market maker,
// the order-entry command of a double-click. Row changes arrive on the messaging thread under the
// Data-Server lock; the window is told through posted notices only (SetNotices).
#include "QuoteCacheBase.h"
#include "IssueRow.h"
#include "OrderBookCache.h"
#include "TableListener.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

// One ladder row: an aggregated level, a quote, or the issue line (side ' ').
class AggLadderItem : public AggQuoteItem {
public:
    AggLadderItem() { id = kIssueLineId; }
    // The view's field list in order, then the side letter, issueID and lstg.
    AggLadderItem(RowReader& reader, int view);
    // The quote view's reading (what the table template builds by default).
    explicit AggLadderItem(RowReader& reader) : AggLadderItem(reader, 1) {}
    int IsAsk() const override { return side == 'A'; }

    static constexpr std::uint32_t kIssueLineId = 0xFFFFFFFDu;
    std::uint32_t issueID = 0;
    QString lstg;
    // The price and the whole quantity as numbers, read once: the level maths runs per event.
    double priceValue = 0;
    std::int64_t qtyWhole = 0;
};

class AggQuoteCache final : public DSTableCache<AggLadderItem, RowStorage::Value> {
public:
    enum View { AggregateView = 0, QuoteView = 1 };
    static constexpr double kTick = 0.001;
    static constexpr double kNoAsk = 1e20;
    static constexpr int kLevels = 6; // 0 .. 4 and 5, outside
    static constexpr int kColorGroup = 70;

    // What the cell hears, posted from any thread: the indicator to repaint (erase or not), the
    // ladder to centre (after a load), the list to lay out again (an instrument changed).
    struct Notices {
        std::function<void(bool erase)> indicator;
        std::function<void()> centre;
        std::function<void()> relayout;
    };

    // issues: the instrument table (theIssueCache when null); one listener on it for the cache's
    // life. Not opened.
    explicit AggQuoteCache(DSConnectionManager& manager = TheDSConnectionManager(), DSTableBase* issues = nullptr);
    ~AggQuoteCache() override;

    void SetNotices(Notices notices);

    // Stores the view; takes effect at the next opening.
    void SetView(int view) { view_ = view == QuoteView ? QuoteView : AggregateView; }
    int GetView() const { return view_; }
    bool GetShowStopOrders() const { return showStop_; }
    // Reopens when the flag changes.
    void SetShowStopOrders(bool on);
    void SetYieldMode(bool on) { yieldMode_ = on; }
    bool GetYieldMode() const { return yieldMode_; }

    // The instrument and its row; acceptable when the view's instrument list holds it (the
    // routed instruments in the aggregate view, the non-auction ones in the quote view). With
    // reopen an acceptable instrument is opened, anything else closed and emptied.
    void SetInstrument(const QString& name, bool reopen);
    const QString& GetInstrument() const { return instrument_; }
    bool IsAcceptable() const { return !issue_.name.isEmpty(); }
    const IssueRow& InstrumentRow() const { return issue_; }

    // Closes, empties, resets the figures and subscribes to the view's table for the instrument.
    void OpenDynamic() override;

    // The figures (read under the Data-Server lock).
    double BestAsk() const { return bestAsk_; }
    double BestBid() const { return bestBid_; }
    std::int64_t LevelSum(bool ask, int level) const;
    std::int32_t AskCount() const { return askCount_.load(); }
    // The level of a price against the best of its side: 0 .. 4 in bands of a tenth of a per cent
    // of the best price, 5 outside.
    int PriceLevel(double price, bool ask) const;
    // New flags from the quote lists' colour time; true when one changed.
    bool RecomputeNewFlags();

    // Whether the row counts for the best prices and sums, whether it is a stop order.
    bool Counts(const AggLadderItem& row) const { return view_ == AggregateView || row.catalyst == 1; }
    bool IsStop(const AggLadderItem& row) const { return view_ == QuoteView && row.catalyst != 1; }
    // Whether Enter or a double-click on ladder row `index` opens a quick order: a counted ask or bid
    // of a firm other than `loginFirm`, on an instrument traded signed or through the back server.
    bool OpensQuickOrder(std::int32_t index, const QString& loginFirm);
    // The quick order against ladder row `index` (a counted ask or bid): the row with its side turned
    // and the login firm, the quantity its own plus that of every counted row of its side between it
    // and the issue line. Nothing for another row or a sum that does not fit.
    std::optional<BookQuickOrder> PrepareQuickOrder(std::int32_t index, const QString& loginFirm);
    // The instrument the issue line at `index` names (lock taken here); nothing for any other row.
    std::optional<QString> IssueLineInstrument(std::int32_t index);
    // The text of a ladder column (0 firm, 1 price, 2 settlement, 3 size, 4 yield).
    QString ColumnText(const AggLadderItem& row, int column, const CurRate* view) const;
    // Colour items of group 70 (or 13 / 14 / 17 / 36 of the same group).
    int BackgroundItem(const AggLadderItem& row) const;
    int TextItem(const AggLadderItem& row, int column) const;

    // ---- the list's model ----
    std::int32_t GetRowColor(std::int32_t index) override;
    std::uint32_t GetCellTextColor(std::int32_t column) override;
    int GetRowCommand(std::int32_t index) override;
    std::int32_t GetColorGroup() override { return kColorGroup; }
    void RefreshColors() override { LoadColors(); }
    static void LoadColors();
    static std::uint32_t Color(int item);

    // ---- row events (messaging thread, lock held) ----
    void OnAddRow(RowReader& reader) override;
    void OnUpdateRow(RowReader& reader) override;
    void OnSynchronized() override;
    int InsertRow(AggLadderItem& row) override;
    int UpdateRow(AggLadderItem& row) override;
    // A delete gives the row as the cache holds it (its side, price and quantity): the event may
    // carry the row id alone.
    int DeleteRow(const AggLadderItem& row) override;

    const char* GetRangeLow(char* buffer) override;
    const char* GetRangeHigh(char* buffer) override;

protected:
    const char* GetTableName() const override { return view_ == AggregateView ? "Aggregate" : "Quote"; }
    const char* GetFieldList() const override;
    const char* GetKeyList() const override { return view_ == AggregateView ? "issue_name" : "issue_name,catalyst,price"; }
    int CompareKeys(const AggLadderItem& a, const AggLadderItem& b) const override;
    QStringView SearchText(const AggLadderItem& row) const override { return row.issue_name; }
    void FormatCell(const AggLadderItem& row, std::int32_t column, QString& text) const override;
    void FormatListCell(const AggLadderItem& row, std::int32_t column, QString& text, const CurRate* rate) const override;

private:
    static const TableListener kIssueListener;
    void OnIssueChanged(bool any, std::int32_t index);
    void RecomputeBest();
    void RecomputeSums();
    void AddToSum(char side, double price, std::int64_t qty, int sign);
    void AddToSum(const AggLadderItem& row, int sign);
    // The instrument's row as theIssueCache holds it now (lock held); kept when it is not there.
    void TakeIssueSnapshot();
    void PlaceIssueLine();
    void Indicator(bool erase) const;
    QString PriceText(const std::uint8_t* value, BcdFormat format, const CurRate* view) const;
    const std::uint8_t* PriceOf(const AggLadderItem& row) const;

    DSTableBase* issues_;
    QString instrument_;
    IssueRow issue_;
    int view_ = AggregateView;
    bool showStop_ = false;
    bool yieldMode_ = false;
    std::atomic<std::int32_t> askCount_{0};
    std::array<std::int64_t, kLevels> askSums_{};
    std::array<std::int64_t, kLevels> bidSums_{};
    double bestBid_ = 0;
    double bestAsk_ = kNoAsk;
    Notices notices_;
};
