#pragma once
// Rows of the Data-Server table "Trade" as the trades lists and the application-wide trade state
// see them, and the trade-status table:
// - TradeStatus: a status code with its three mnemonics; which one a report list shows depends on
//   which side of the report belongs to the login firm;
// - TradeStateRow: the short row of theTradeCache, with the last-sale rule;
// - CTradeItem: a row of the trades lists, ordered by the trades list's sort column and direction.
#include "RowRecord.h"
#include "TradeSupport.h"

#include <QString>

#include <atomic>
#include <cstdint>

class CurRate;
class RowReader;

// One row of the trade-status table.
struct TradeStatus {
    std::int32_t code;
    const char16_t* mnemonic1; // the general one: exports, the trades list, sorting
    const char16_t* mnemonic2; // report lists when the login firm is the initiator only
    const char16_t* mnemonic3; // report lists when the login firm is the confirmer only
};

// The 16 rows in code order.
const TradeStatus* TradeStatusTable(int& count);
// The row of a code, or null for a code the table does not have. The status code comes from the
// server, so an unknown one is an ordinary case (it shows an empty mnemonic), never an error.
const TradeStatus* TradeStatusByCode(std::int32_t code);
// The row whose first mnemonic equals the text exactly, or null.
const TradeStatus* TradeStatusByMnemonic(const QString& text);
// Mnemonic 1 of a code; empty for an unknown code.
QString TradeStatusMnemonic(std::int32_t code);
// The mnemonic a report list shows for the ownership (1: mnemonic 2; 2: mnemonic 3; else 1); empty
// for an unknown code.
QString TradeStatusMnemonicFor(std::int32_t code, int ownership);

// The settlement-code flag of a trade report: "" 1, "KIV" 4, "PVD" 8, "T+N" 1024, any other 2.
std::uint32_t TradeTypeExtFromCode(const QString& text);

// The short trade row of theTradeCache, read from "issue_name,status,lstg,affirm_moment,type".
class TradeStateRow : public RowRecord {
public:
    static constexpr const char* FieldList = "issue_name,status,lstg,affirm_moment,type";

    TradeStateRow() = default;
    explicit TradeStateRow(RowReader& reader);

    // Whether the trade counts as a last sale: status 2, 12 or 18; the Registry item "t_rules" of the
    // section "list-" + lstg holds a time window "hhmm;hhmm" of the server's day; affirm_moment lies
    // in it (both ends included); and the type letter is one of the item "trade_last_sale" of that
    // section ("ABCQ" when it is missing).
    bool IsLastSale() const;

    std::uint32_t id = 0;
    QString issue_name;
    std::uint8_t status = 0;
    QString lstg;
    PackedTime affirm_moment{};
    char type = 0;
};

// The trades list's sort column and direction, program-wide: -1 and -1 until the trades window
// sets them, so that rows are kept newest id first.
struct TradeListSort {
    static int Column();
    static int Direction();
    // Changes both under the Data-Server lock and resorts every live trades list (their binary
    // searches rely on one order), each list telling its listeners to reset. The window passes a
    // direction of 1 or -1.
    static void Set(int column, int direction);
};

class CTradeItem : public RowRecord {
public:
    static constexpr const char* FieldList =
        "issue_name,price,qty,trade_moment,affirm_moment,payment_currency,price_currency,status,type,type_ext";
    static constexpr int ColorGroup = 43;

    CTradeItem() = default;
    explicit CTradeItem(RowReader& reader);
    CTradeItem(const CTradeItem&) = default;
    CTradeItem& operator=(const CTradeItem&) = default;

    // 0 issue_name; 1 type letter; 2 trade_moment, 3 affirm_moment ("dd/mm/yy hh:mm:ss", empty when
    // empty); 4 the amount with five decimals (empty for an unknown instrument); 5 qty whole; 6 the
    // status mnemonic. Others empty.
    QString GetColumnText(int column, const CurRate* viewRate) const;
    // The same as the trades list draws it: qty (5) in the program's number style ("12 500"); the
    // price (4) with the instrument's decimals, as the books show it. GetColumnText stays the plain
    // text that copies, exports and code take.
    QString GetListColumnText(int column, const CurRate* viewRate) const;
    // The price in the view currency (see TradeSupport's PriceInView; a zero price is not
    // converted); false, with zero, when the instrument is unknown.
    bool GetAmount(const CurRate* viewRate, BcdPrice16& amount) const;
    // The amount in "USD" as a sort key; an unknown instrument or a currency without a rate counts
    // as zero. Never throws.
    long double AmountKeyUSD() const;

    // Three-way comparison by the column k (as the table of the trades list gives it), the row ids
    // breaking ties; never throws and never 0 for different ids.
    int Compare(const CTradeItem& other, int column) const;
    // The trades list's order with its current column and direction.
    bool Less(const CTradeItem& other) const;

    // Colour group 43: status 1 or 14 item 17, status 3, 4, 5 or 11 item 19, other item 5.
    std::uint32_t GetTextColor() const;
    static void LoadColors();

    // Class tag "class_CTradeItem", table "Trade", ten columns, one row.
    void ExportTo(CFEDataObject& object, void* context) const override;

    bool IsRepo() const { return type_ext == 'R'; }

    std::uint32_t id = 0;
    QString issue_name;
    BcdPrice16 price;
    BcdQty16 qty;
    PackedTime trade_moment{};
    PackedTime affirm_moment{};
    QString payment_currency;
    QString price_currency;
    std::int32_t status = 0;
    char type = 0;
    char type_ext = 0;
};
