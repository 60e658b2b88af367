#pragma once
// The auction order dialog's list of the login firm's quotes on one instrument:
// - AuctionQuoteItem: a CMyQuoteItem with the dialog's column texts (kind, price and amount in the
//   view currency, abbreviated quantity);
// - AuctionQuoteCache: "Quote" by instrument and firm, in CMyQuoteItem order;
// - AuctionBuyQuoteCache: the buy side of one instrument, telling its window of every change.
#include "MyQuoteItem.h"

#include <atomic>

// Set by the auction order dialog: while set, amounts are shown without conversion.
struct AuctionAmountSettings {
    static bool NoConversion();
    static void SetNoConversion(bool on);
};

// The quantity abbreviated with " T" or " M" (FormatQtyAbbrev), its figure in the program's number
// style: 2500000 -> "2 500 T", 1234567 -> "1 234 567", 5000000 -> "5 M".
QString GroupedQtyAbbrev(const BcdQuantity& quantity);

class AuctionQuoteItem : public CMyQuoteItem {
public:
    AuctionQuoteItem() = default;
    explicit AuctionQuoteItem(RowReader& reader) : CMyQuoteItem(reader) {}

    // 1 the order kind; 2 the price in the view currency, in the instrument's precision (empty when
    // zero); 3 the abbreviated quantity (empty when zero); 4 the amount with 2 decimals, converted
    // from the settlement pair's currency (empty when zero); others as CMyQuoteItem. Plain figures:
    // the cell text that copies and exports take.
    QString GetAuctionColumnText(int column, const CurRate* viewRate) const;
    // The same as the list draws it: figures 2 to 4 in the program's number style, as the dialog's
    // edits show them ("34 000.00", "2 500 T").
    QString GetAuctionListText(int column, const CurRate* viewRate) const;
};

class AuctionQuoteCache : public DSTableCache<AuctionQuoteItem, RowStorage::Value> {
public:
    explicit AuctionQuoteCache(bool useSemaphores, DSConnectionManager& manager = TheDSConnectionManager());
    ~AuctionQuoteCache() override;

    std::int32_t GetColorGroup() override { return CMyQuoteItem::ColorGroup; }
    void RefreshColors() override { CMyQuoteItem::LoadColors(); }
    std::uint32_t GetCellTextColor(std::int32_t) override;

protected:
    const char* GetTableName() const override { return MyQuoteTableName(); }
    const char* GetFieldList() const override { return MyQuoteFieldList(); }
    const char* GetKeyList() const override { return "issue_name, firm_name"; }
    int CompareKeys(const AuctionQuoteItem& a, const AuctionQuoteItem& b) const override;
    QStringView SearchText(const AuctionQuoteItem& row) const override { return row.settl_pair; }
    void FormatCell(const AuctionQuoteItem& row, std::int32_t column, QString& text) const override;
    void FormatListCell(const AuctionQuoteItem& row, std::int32_t column, QString& text, const CurRate* rate) const override;
};

class AuctionBuyQuoteCache final : public AuctionQuoteCache {
public:
    // With semaphores; opens when a window is attached or the instrument set.
    explicit AuctionBuyQuoteCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~AuctionBuyQuoteCache() override;

    void Attach(WindowId window);
    void SetIssue(const QString& name);

    // The instrument, 0x01 and the login firm, at both ends.
    const char* GetRangeLow(char* buffer) override;
    const char* GetRangeHigh(char* buffer) override;

    // Only buy rows ("B"); each applied change is posted to the attached window.
    int InsertRow(AuctionQuoteItem& row) override;
    int UpdateRow(AuctionQuoteItem& row) override;
    int DeleteRow(const AuctionQuoteItem& row) override;

private:
    void Tell(std::intptr_t change);
    std::atomic<WindowId> window_{0};
    QString issue_; // written under the lock
};
