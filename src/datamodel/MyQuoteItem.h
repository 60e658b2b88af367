#pragma once
// The login firm's own orders on one instrument as the order and quote dialogs list them:
// - CMyQuoteItem: the row, with its settlement text, column texts, colours and export;
// - MyQuoteCache: the dialogs' "Quote" subscription with the row's field list;
// - QuoteListCache: the list of one instrument, narrowed by side and by gate orders, telling its
//   dialog of every change it applies (UM_ROWCHANGED).
#include "DSTableCache.h"
#include "TradeSupport.h"
#include "WindowTarget.h"

#include <QString>

class CMyQuoteItem : public RowRecord {
public:
    static constexpr const char* FieldList =
        "issue_name, price, qty, res_qty, paycond, delivery_days, dcc, settl_pair, type, memo, all_non, order_type, "
        "catalyst, act_price,  max_asset, i_code, mm, ext_id, type_wks, leave, moment";
    static constexpr int ColorGroup = 45;

    CMyQuoteItem() = default;
    explicit CMyQuoteItem(RowReader& reader);

    // By settl_pair (code units), then by row id.
    bool Less(const CMyQuoteItem& other) const;
    // 0 settl_pair; 1 qty; 2 order_type; 3 price; 4 act_price; 5 all_non (decimals with all their
    // digits, empty when zero).
    QString GetColumnText(int column) const;
    // The dialogs' lists: 1 and 2 abbreviated quantities, 3 and 4 prices in the view currency with
    // the instrument's precision, 5 the order kind text; others as GetColumnText.
    QString GetListColumnText(int column, const CurRate* viewRate) const;
    // "L " (limit), "SL " (stop limit), "M " (market) or "S " (stop) with the term and all-or-none.
    QString OrderKindText() const;
    bool IsGateOrder() const { return type_wks != 0; }

    // Colour group 45: type_wks 1 item 75; else catalyst 0 item 36, other item 5.
    std::uint32_t GetTextColor() const;
    static void LoadColors();

    // Table name "class_CMyQuoteItem", no class tag; ten columns; one row.
    void ExportTo(CFEDataObject& object, void* context) const override;

    std::uint32_t id = 0;
    QString issue_name;
    BcdPrice16 price;
    BcdQty16 qty;
    BcdQty16 res_qty;
    QString paycond;
    QString dcc; // the settlement text: the delivery days, or the first letter of the code
    QString settl_pair;
    QString type; // the side letter
    QString memo;
    std::uint8_t all_non = 0;
    std::uint8_t order_type = 0;
    std::uint8_t catalyst = 0;
    BcdPrice16 act_price;
    BcdAmount26 max_asset;
    QString i_code;
    std::uint8_t mm = 0;
    std::uint32_t ext_id = 0;
    std::uint8_t type_wks = 0;
    std::uint16_t leave = 0;
    PackedTime moment{};
};

const char* MyQuoteTableName();  // "Quote"
const char* MyQuoteFieldList();  // CMyQuoteItem::FieldList

// The order dialogs' subscription of the firm's own quotes, in CMyQuoteItem order.
class MyQuoteCache : public DSTableCache<CMyQuoteItem, RowStorage::Value> {
public:
    explicit MyQuoteCache(bool useSemaphores = false, DSConnectionManager& manager = TheDSConnectionManager());
    ~MyQuoteCache() override;

    std::int32_t GetColorGroup() override { return CMyQuoteItem::ColorGroup; }
    void RefreshColors() override { CMyQuoteItem::LoadColors(); }
    std::uint32_t GetCellTextColor(std::int32_t) override;

protected:
    const char* GetTableName() const override { return MyQuoteTableName(); }
    const char* GetFieldList() const override { return MyQuoteFieldList(); }
    const char* GetKeyList() const override { return "issue_name,firm_name"; }
    int CompareKeys(const CMyQuoteItem& a, const CMyQuoteItem& b) const override;
    QStringView SearchText(const CMyQuoteItem& row) const override { return row.settl_pair; }
    void FormatCell(const CMyQuoteItem& row, std::int32_t column, QString& text) const override;
    void FormatListCell(const CMyQuoteItem& row, std::int32_t column, QString& text, const CurRate* rate) const override;
};

class QuoteListCache final : public MyQuoteCache {
public:
    explicit QuoteListCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~QuoteListCache() override;

    // Stores the dialog told of changes (0: none) and subscribes again.
    void SetOwner(WindowId dialog);
    // Stores the instrument, the side letter ("" both sides) and whether gate orders show, under the
    // lock, and subscribes again.
    void SetFilter(const QString& issue, const QString& side, bool showGateOrders);

    // The instrument, 0x01 and the login firm ("-" when it is empty), at both ends.
    const char* GetRangeLow(char* buffer) override;
    const char* GetRangeHigh(char* buffer) override;

    int InsertRow(CMyQuoteItem& row) override;
    int UpdateRow(CMyQuoteItem& row) override;
    int DeleteRow(const CMyQuoteItem& row) override;

private:
    bool SideMatches(const CMyQuoteItem& row) const { return side_.isEmpty() || side_ == row.type; }
    bool Shown(const CMyQuoteItem& row) const { return showGate_ || !row.IsGateOrder(); }
    void Tell(std::intptr_t change);

    std::atomic<WindowId> owner_{0};
    QString issue_;
    QString side_;
    bool showGate_ = true;
};
