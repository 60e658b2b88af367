#pragma once
// One row of the Data-Server table "Quote" (a bid or an ask of one firm): the row of the order-book
// lists and the base of the aggregated, order and all-quotes rows. Also the settings the quote
// rows read and the recent-moment test shared by the quote, market-minder and own-quote rows.
#include "BcdNumber.h"
#include "PackedTime.h"
#include "RowRecord.h"

#include <QString>

#include <atomic>
#include <cstdint>

class CurRate;
class IssueRow;
class RowReader;

// ---- server time and recent moments --------------------------------------------------------------

// The server's time now: the local time (PackedTimeNow, whose source tests replace) plus the
// connection's time offset in seconds. Safe on any thread (it does not touch theServerTime).
PackedTime CurrentServerTime();
// A moment is recent while `now` is not later than the moment plus colorTime seconds; the empty
// time is never recent.
bool IsRecentMoment(const PackedTime& moment, int colorTimeSeconds, const PackedTime& now);

// ---- settings of the quote lists ([QuoteRetreival], read by the market views) ------------------

struct QuoteListSettings {
    static std::atomic<int> colorTime;            // ColorTime, 300 until read
    static std::atomic<bool> useAbbreviation;     // UseAbbreviation
    static std::atomic<bool> hiPrecision;         // HiPrecision
};

// ---- CQuoteItem ----------------------------------------------------------------------------------

class CQuoteItem : public RowRecord {
public:
    using Price = BcdNumber<BCD_PRICE>;
    using Quantity = BcdNumber<BCD_QUANTITY>;
    using Yield = BcdNumber<BCD_SIGNED_PRICE>;

    static constexpr const char* FieldList =
        "issue_name,firm_name,price,delivery_days,paycond,qty,res_qty,moment,dcc,settl_pair,memo,order_type,"
        "catalyst,act_price,all_non,quote_order,yield,mm,ext_id,i_code,type_wks,leave";
    static constexpr int ColorGroup = 42;

    // Empty texts, zero decimals and numbers, empty moment, clear new flag.
    CQuoteItem();
    // Reads the 22 fields in list order. The memo is kept only for the login firm's quotes; the
    // new flag is set when the moment lies within the quote lists' ColorTime of the server time.
    explicit CQuoteItem(RowReader& reader);
    CQuoteItem(const CQuoteItem&) = default;
    CQuoteItem& operator=(const CQuoteItem&) = default;
    ~CQuoteItem() override;

    // 1 for an ask. The lists supply it: bid lists 0, ask lists 1; the base answers 0.
    virtual int IsAsk() const;

    // The order-book columns 0 to 5 (others empty). Column 1 converts into the view rate's currency
    // (an undefined rate of the instrument's currency throws XHandle code 2).
    QString GetColumnText(int column, const CurRate* viewRate) const;
    // The quote columns of the order dialogs 0 to 5 (others empty).
    QString GetShortColumnText(int column, const CurRate* viewRate) const;
    // Colour 36 for catalyst 0; else the new colour when new, the normal one otherwise.
    std::uint32_t GetTextColor() const;
    // Items 5 (normal), 17 (new) and 36 (catalyst 0) of group 42, shared by every quote row.
    static void LoadColors();

    // The settlement text: paycond and the first dcc character when delivery_days is 0 and dcc is
    // set (full dcc when wholeDcc), else paycond and the day count.
    QString SettlementText(bool wholeDcc) const;
    bool IsLoginFirm() const;

    // Class tag "class_CQuoteItem", table "Quote", 22 columns, one row. The context, when given, is
    // the exporting window's view rate (a CurRate); its currency goes into "RateName". The column
    // "moment" holds the delivery days.
    void ExportTo(CFEDataObject& object, void* context) const override;

    std::uint32_t id = 0;
    QString issue_name;
    QString firm_name;
    Price price;
    std::int32_t delivery_days = 0;
    char paycond = 0;
    Quantity qty;
    Quantity res_qty;
    PackedTime moment{};
    QString dcc;
    QString settl_pair;
    QString memo;
    std::int32_t order_type = 0;
    std::int32_t catalyst = 0;
    Price act_price;
    std::uint8_t all_non = 0;
    std::int32_t quote_order = 0;
    Yield yield;
    std::uint8_t mm = 0;
    std::uint32_t ext_id = 0;
    QString i_code;
    std::int32_t type_wks = 0;
    std::uint16_t leave = 0;
    bool isNew = false;
};

namespace vorna::detail {
// The price in the view rate's currency. Not converted (false, out = price) without a view rate,
// with an undefined one, for an instrument whose prices are not converted
// (IssueRow::HasConvertiblePrices), or when the instrument's price currency is the view currency.
// Throws XHandle code 2 when the instrument's currency has no rate.
bool ConvertPriceForView(const IssueRow& issue, const BcdNumber<BCD_PRICE>& price, const CurRate* viewRate,
                         BcdNumber<BCD_PRICE>& out);
// The text of a side's price as the minder and own-quote lists show it: empty when zero, converted
// as ConvertPriceForView does, in the instrument's precision.
QString MinderPriceText(const QString& issueName, const BcdNumber<BCD_PRICE>& price, const CurRate* viewRate);
// Reads an 8-bit text field, or a UTF-16 one when the field carries the UTF-16 mark.
QString ReadTextField(RowReader& reader);
} // namespace vorna::detail
