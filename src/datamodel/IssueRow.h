#pragma once
// Instrument rows of the Data-Server table "Issue": the full row (IssueRow), the short rows of the
// instrument-name lists (IssueNameRow, IssueListRow), the instrument-type codes and the tests on
// an instrument's type word and properties text.
#include "BcdNumber.h"
#include "PackedTime.h"
#include "RowRecord.h"

#include <QString>
#include <QStringView>

#include <cstdint>

class CurRate;
class RowReader;
class IssueByNameCache;

// The order of instrument names: compared with only the letters A to Z folded, then, when equal
// so, code unit by code unit. Total over distinct names: 0 only for identical names.
int CompareIssueNames(QStringView a, QStringView b);

// The instrument-type number of a code and back. Codes are exact (case-sensitive). The number to
// code direction looks only at the low 8 bits. Every code shown is accepted back ("OPS" is 7,
// "WRS" 14), and "WTS" is kept as a second spelling of 14. A value outside the table throws
// XHandle code 1 (no data, no source, line 16).
QString IssueTypeCode(std::uint32_t number);
std::uint32_t IssueTypeFromCode(QStringView code);

// Bits of the type word.
enum IssueTypeBits : std::uint32_t {
    IssueSigned = 0x4,     // orders and reports go signed, as checked requests
    IssueBackServ = 0x8,   // with 0x800: orders go to the back server as message type 22
    IssueAuction = 0x100,  // with an auction word in the properties
    IssueFlag200 = 0x200,
    IssueFlag400 = 0x400,
    IssueBackServ2 = 0x800,
};

// True when the properties hold one of the auction words "AUC_A", "AUC_E", "AUC_M", "AUC_Y",
// "AUC_PO", "AUC_P" as a whole item.
bool HasAuctionWord(QStringView properties);

// id, name, type word, deleted mark; read from "name,type,deleted".
class IssueNameRow : public RowRecord {
public:
    IssueNameRow() = default;
    explicit IssueNameRow(RowReader& reader);

    // The name, whatever the column.
    QString CellText(int) const { return name; }

    std::uint32_t id = 0;
    QString name;
    std::uint32_t type = 0;
    char deleted = ' ';

protected:
    // Reads name, type and deleted after the id.
    void ReadNameFields(RowReader& reader);
};

// An IssueNameRow followed by the properties text; read from "name,type,deleted,properties".
class IssueListRow : public IssueNameRow {
public:
    IssueListRow() = default;
    explicit IssueListRow(RowReader& reader);

    bool IsAuction() const { return (type & IssueAuction) && HasAuctionWord(properties); }
    bool IsSignedRepo() const;
    bool IsUnsignedRepo() const;

    QString properties;
};

// One instrument with the 43 fields of the full field list.
class IssueRow : public RowRecord {
public:
    using Price = BcdNumber<BCD_PRICE>;
    using Quantity = BcdNumber<BCD_QUANTITY>;
    using SignedPrice = BcdNumber<BCD_SIGNED_PRICE>;

    // Empty texts, zero decimals, empty times (as Clear leaves them).
    IssueRow();
    // The same with the name; with fetch set, filled from theIssueCache (Fetch).
    explicit IssueRow(const QString& name, bool fetch = false);
    // Reads the 43 fields in the order of GetFieldList.
    explicit IssueRow(RowReader& reader);

    // "name,full_name,ISIN,...,weight_average": the field list of every full instrument cache.
    static const char* GetFieldList();

    // Looks the name up in theIssueCache (exact name) and copies the cached row; false, with the
    // name kept and every other field cleared, when it is not there (or there is no cache).
    bool Fetch();
    // The same against a given cache.
    bool FetchFrom(IssueByNameCache* cache);

    // Empties the name unless keepName is set, empties the other texts, zeroes every decimal,
    // clears every time, sets the numbers to 0, the change marks to ' ', deleted and
    // trade_on_off to 0.
    void Clear(bool keepName = false);

    QString GetName() const { return name; }
    // prec when it is 2 or more, else the default price precision.
    int GetPrecision() const;
    // The common decimal text with this instrument's precision.
    QString FormatDecimal(const std::uint8_t* value, BcdFormat format) const;

    bool IsSignedTrading() const { return type & IssueSigned; }
    bool HasTypeFlag400() const { return type & IssueFlag400; }
    bool IsBackServTrading() const { return (type & IssueBackServ) && (type & IssueBackServ2); }
    bool IsBondType() const { return issue_type == 1 || issue_type == 4; }
    // Whether the prices are shown converted into another display currency: never for a bond type
    // nor for an instrument priced in "PCT", whose prices are per cent of the nominal and no money.
    // Every window that converts prices asks this one rule.
    bool HasConvertiblePrices() const;
    bool IsAuction() const { return (type & IssueAuction) && HasAuctionWord(properties); }
    bool IsRepo() const;
    bool IsSignedFlag200() const { return (type & IssueSigned) && (type & IssueFlag200); }
    bool HasPropertyFD() const;
    bool HasPropertyMUL() const;

    // Columns of the instrument lists and detail headers; prices 7 and 8 converted into the view
    // rate's currency (an undefined rate of the instrument's currency throws XHandle code 2, as
    // every conversion does). Any other column gives the empty text.
    void GetColumnText(int column, QString& out, const CurRate* viewRate) const;
    // Columns of the instrument administration list; a type number outside the code table shows
    // no code (column 8) instead of failing.
    void GetAdminColumnText(int column, QString& out) const;
    // name, full_name, ISIN, currency, registration_number, depo_accounts, price_currency,
    // properties and lstg, one blank between each.
    QString GetSearchText() const;
    // The fields of the search text in order (SearchText.h).
    template <class Visit>
    bool ForEachSearchField(Visit&& visit) const
    {
        return visit(QStringView(name)) || visit(QStringView(full_name)) || visit(QStringView(ISIN)) ||
               visit(QStringView(currency)) || visit(QStringView(registration_number)) ||
               visit(QStringView(depo_accounts)) || visit(QStringView(price_currency)) ||
               visit(QStringView(properties)) || visit(QStringView(lstg));
    }

    // Colour items 5 (normal) and 18 (deleted) of colour group 44, shared by every instrument row.
    static void LoadColors();
    std::uint32_t GetTextColor() const;
    static constexpr int ColorGroup = 44;

    // Table "Issue", no class tag, 30 columns, one row.
    void ExportTo(CFEDataObject& object, void* context) const override;

    std::uint32_t id = 0;
    QString name;
    QString full_name;
    QString ISIN;
    QString currency;
    std::int32_t delivery_days = 0;
    Price trade_price;
    Price ask_inside_price;
    Price bid_inside_price;
    Quantity trade_size;
    PackedTime trade_moment{};
    Price previous_close;
    Quantity day_size;
    PackedTime trade_changed{};
    PackedTime ask_changed{};
    PackedTime bid_changed{};
    char trade_change = ' ';
    char ask_change = ' ';
    char bid_change = ' ';
    Price nominal;
    QString properties;
    char deleted = 0;
    Quantity total_amt;
    QString registration_number;
    std::uint32_t type = 0;
    QString price_currency;
    QString depo_accounts;
    std::int32_t issue_type = 0;
    QString lstg;
    PackedTime listlogdate{};
    PackedTime cutoffdate{};
    PackedTime end_ipo{};
    SignedPrice trade_change_delta;
    Price min_trade_price;
    Price max_trade_price;
    std::int32_t prec = 0;
    std::int32_t frac = 0;
    Price open_price;
    Price average_price;
    Price market_price;
    QString settl_currency;
    Price risk;
    char trade_on_off = 0;
    Price weight_average;

private:
    // The price in the view rate's currency (columns 7 and 8).
    QString ConvertedPriceText(const Price& value, const CurRate* viewRate) const;
};
