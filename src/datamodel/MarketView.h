#pragma once
// The market view's rows and list model:
// - CMVItem: one instrument of the market view, an IssueRow with the summed quantities of the
//   instrument's bid and ask quotes (two shared quantity lists) and three recent flags;
// - MarketViewCache: the user's instruments in the user's order, refreshed from theIssueCache and
//   the quote lists on the market view's 5000 ms timer, sorted on request by the market view's sort
//   column and direction. A local list, never subscribed itself.
#include "DSTableCache.h"
#include "IssueRow.h"
#include "QuoteQtyCache.h"

#include <atomic>

// The market view's program-wide settings: "Color Time" (300 until read) and the sort column and
// direction (0 and 0: no sorting).
struct MarketViewSettings {
    static int ColorTime();
    static void SetColorTime(int seconds);
    static int SortColumn();
    static int SortDirection();
    static void SetSort(int column, int direction);
};

class CMVItem : public IssueRow {
public:
    static constexpr int ColorGroup = 53;

    // No instrument and no quote lists (nothing to sum).
    CMVItem();
    // The instrument of that name (other fields clear) with its bid and ask lists made and opened.
    explicit CMVItem(const QString& name, DSConnectionManager& manager = TheDSConnectionManager());
    // Row events of the never-subscribed list build an empty item.
    explicit CMVItem(RowReader&) : CMVItem() {}
    // Copies share the quote lists.
    CMVItem(const CMVItem&) = default;
    CMVItem& operator=(const CMVItem&) = default;
    ~CMVItem() override;

    // Copies every instrument field, then sets the recent flags at the server time.
    void Refresh(const IssueRow& issue);
    void Refresh(const IssueRow& issue, const PackedTime& serverTime);
    // The fields the market view shows are equal.
    bool SameAs(const IssueRow& issue) const;
    // The three flags from the change times; true when one flipped.
    bool RecomputeRecent(const PackedTime& serverTime);

    // The sums of the two lists (zero without lists); each taken under the Data-Server lock.
    BcdQty16 SumBids() const;
    BcdQty16 SumAsks() const;
    QuoteQtyCache* BidList() const { return bidQuotes.get(); }
    QuoteQtyCache* AskList() const { return askQuotes.get(); }

    // Three-way comparison for the market view's sort column: prices and amounts compared in one
    // currency (value / rate of the price currency, "USD" standing in for a missing rate; rows
    // without either rate after those with one), counts and ratios as they are. A per-row key for
    // every column, so the order is a strict weak order; never throws.
    int Compare(const CMVItem& other, int column) const;

    // Class tag "class_CMVItem", table "Issue": id, issue_name, bid_price, ask_price, trade_price; a
    // zero price leaves its cell null.
    void ExportTo(CFEDataObject& object, void* context) const override;

    // The text of a list column (0 .. 24), prices in the display currency `view` when it is given
    // and defined and the instrument is not quoted in percent; every column but the name is empty
    // while the instrument's price currency has no rate.
    QString ColumnText(int column, const CurRate* view) const;
    // The colour item of a column: 13 up, 14 down, 5 text.
    int ColorItem(int column) const;

    static void LoadColors();
    static std::uint32_t Color(int item); // items 5, 13, 14 of group 53

private:
    bool PriceRate(CurRate& source) const;
    // A price cell: empty for zero, converted, then at the instrument's precision (decimals < 0)
    // or with that many decimals.
    QString PriceCell(const std::uint8_t* value, BcdFormat format, const CurRate& source, const CurRate* view,
                      int decimals) const;

public:
    QtyListRef bidQuotes;
    QtyListRef askQuotes;
    BcdQty16 bidTotal = BcdQty16::Zero();
    BcdQty16 askTotal = BcdQty16::Zero();
    bool tradeRecent = false;
    bool bidRecent = false;
    bool askRecent = false;
};

class MarketViewCache : public DSTableCache<CMVItem, RowStorage::Value> {
public:
    // Ready at once; the rows stay where they are put.
    explicit MarketViewCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~MarketViewCache() override;

    // A new item of that name at the position (clamped to 0 .. count); an item of the same name
    // already there is erased first and its values taken over.
    void InsertItem(std::int32_t position, const QString& name);
    // Every row: an instrument unknown to theIssueCache gets zero trade, bid and ask prices; else the
    // quantities are summed again and the instrument's data taken over (only the recent flags when it
    // is the same). True when anything changed. Runs on the user-interface thread, which also frees
    // here the quote lists whose last copy went on another thread.
    bool Refresh();
    // Sorts by the market view's order when its direction is not 0, then tells the listeners to reset.
    void Resort();

    // A dropped "issue_name" of a known instrument that is not an auction: inserted at the position
    // `first`, then Refresh; 1. Otherwise 0.
    int ConsumeData(CFEDataObject& table, std::intptr_t first, std::intptr_t second) override;
    const DropAcceptEntry* GetAcceptTable() override;
    // A paste is a drop without a source: an accepted block on the clipboard goes to ConsumeData
    // at the top of the list.
    int PasteFromClipboard(std::intptr_t unused) override;
    bool CanPasteFromClipboard() override;
    void RemoveRow(std::int32_t index) override;
    void CutRow(std::int32_t index) override;
    int CanCut() override { return GetRowCount() > 0; }
    int CanRemove() override { return GetRowCount() > 0; }
    int FindByKey(CMVItem& row) override; // by name
    std::int32_t GetColorGroup() override { return CMVItem::ColorGroup; }
    void RefreshColors() override { CMVItem::LoadColors(); }
    // The colour of the current row's cell (the list selects the row before it asks).
    std::uint32_t GetCellTextColor(std::int32_t column) override;
    static std::uint32_t Color(int item);

    // The list's rows are placed by their owner only.
    int InsertRow(CMVItem& row) override;
    int UpdateRow(CMVItem& row) override;

protected:
    const char* GetTableName() const override { return "Issue"; }
    const char* GetFieldList() const override { return IssueRow::GetFieldList(); }
    const char* GetKeyList() const override { return "name"; }
    int CompareKeys(const CMVItem& a, const CMVItem& b) const override;
    QStringView SearchText(const CMVItem& row) const override { return row.name; }
    void FormatCell(const CMVItem& row, std::int32_t column, QString& text) const override;
    void FormatListCell(const CMVItem& row, std::int32_t column, QString& text, const CurRate*) const override;

private:
    CMVItem& ItemAt(std::int32_t index) { return const_cast<CMVItem&>(RowAt(index)); }
};
