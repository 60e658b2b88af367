#pragma once
// The orders window's rows and list: AllQuotesRow (a quote of the login firm with its side and its
// quote-order mark) and AllQuotesFilterCache (the firm's quotes, narrowed to the selected
// instruments, ordered by the orders window's sort key and direction).
#include "DSTableCache.h"
#include "FilterSelection.h"
#include "QuoteItem.h"
#include "TradeCaches.h"

class AllQuotesRow : public CQuoteItem {
public:
    // The quote list, then the side and the quote-order mark.
    static const char* FieldList();

    AllQuotesRow() = default;
    explicit AllQuotesRow(RowReader& reader);

    int IsAsk() const override { return type == u"A"; }
    bool IsQuoteOrder() const { return quoteOrderMark == 1; }

    // Columns 0-11 as the orders window's short form shows them (others empty).
    QString GetShortColumnText(int column, const CurRate* viewRate) const;
    // The list form: prices and the activation price converted and in the instrument's precision,
    // abbreviated quantities, the order kind.
    QString GetColumnText(int column, const CurRate* viewRate) const;

    // Three-way comparison under the orders window's sort key; with direction 0 only the names
    // count. Prices are compared in one currency (value / rate, "USD" standing in for a missing
    // rate), bond-type instruments by their own prices after the others, rows without any rate
    // last. A per-row key for every column: a strict weak order that never throws.
    int Compare(const AllQuotesRow& other, int column) const;
    static bool Less(const AllQuotesRow& a, const AllQuotesRow& b);

    // Colour group 42: catalyst 0 item 36, other item 5.
    std::uint32_t GetAllQuotesTextColor() const;

    QString type; // the side letter
    char quoteOrderMark = 0;
};

// The orders window's sort key and direction, program-wide (0 and 0 at start).
struct AllQuotesSort {
    static int Column();
    static int Direction();
    // Changes both under the Data-Server lock and resorts every live orders list.
    static void Set(int column, int direction);
};

class AllQuotesFilterCache : public DSTableCache<AllQuotesRow, RowStorage::Value>,
                             public vorna::detail::ResortGroup::Member {
public:
    explicit AllQuotesFilterCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~AllQuotesFilterCache() override;

    // Copies the selection under the lock and subscribes again.
    void SetFilter(const FilterSelection& selection);
    // Sorts under the lock when the direction is not 0, then tells the listeners to reset.
    void Resort();

    // The login firm ("-" when it is empty) at both ends.
    const char* GetRangeLow(char* buffer) override;
    const char* GetRangeHigh(char* buffer) override;
    int InsertRow(AllQuotesRow& row) override;
    int UpdateRow(AllQuotesRow& row) override;

    std::int32_t GetColorGroup() override { return 42; }
    void RefreshColors() override { CQuoteItem::LoadColors(); }
    std::uint32_t GetCellTextColor(std::int32_t) override;

    DSConnectionManager& MemberManager() override { return GetManager(); }
    void ResortRows() override { vorna::detail::ResortCache(*this); }

protected:
    const char* GetTableName() const override { return "Quote"; }
    const char* GetFieldList() const override { return AllQuotesRow::FieldList(); }
    const char* GetKeyList() const override { return "firm_name"; }
    int CompareKeys(const AllQuotesRow& a, const AllQuotesRow& b) const override;
    QStringView SearchText(const AllQuotesRow& row) const override { return row.issue_name; }
    void FormatCell(const AllQuotesRow& row, std::int32_t column, QString& text) const override;
    void FormatListCell(const AllQuotesRow& row, std::int32_t column, QString& text, const CurRate* rate) const override;

private:
    FilterSelection filter_; // written and read under the lock
};
