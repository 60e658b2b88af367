#pragma once
// Rows of the Data-Server table "Asset": what a firm holds on an account (money or instrument
// positions with their free, blocked and initial amounts).
// - AssetRow: the whole row, fixed-width zero-padded 8-bit texts and three signed 26.2 amounts;
// - AssetNameRow: the asset name alone;
// - AccountAssetRow (also AssetPairRow): an AssetRow followed by eight texts that the lists fill
//   (the asset-by-pair list puts the pair and its currency in the first two).
#include "BcdNumber.h"
#include "KeyPrefix.h"
#include "RowRecord.h"

#include <QString>

#include <array>
#include <cstdint>

class RowReader;

class AssetRow : public RowRecord {
public:
    using Amount = BcdNumber<BCD_AMOUNT>;
    static constexpr const char* FieldList = "code, acct_num, name, firm_name, active_type, free, blocked, initial, accounts, i_code";
    static constexpr int ColorGroup = 66;

    // Every text empty but i_code (12 blanks), the amounts zero, active_type 0, id 0.
    AssetRow();
    // Reads the fields of FieldList in order; a text longer than its field is cut.
    explicit AssetRow(RowReader& reader);
    AssetRow(const AssetRow&) = default;
    AssetRow& operator=(const AssetRow&) = default;

    bool IsMoney() const { return active_type == 'M'; }
    bool IsInstrument() const { return active_type == 'I'; }

    // The order of asset rows: firm_name; then a row whose active_type is 0 after the rows whose
    // active_type is a byte of 0x80 or more and before all others; then name, code, acct_num and
    // i_code; texts byte by byte. A strict weak order (caches add the row id as the last key).
    static int Compare(const AssetRow& a, const AssetRow& b);
    static bool Less(const AssetRow& a, const AssetRow& b) { return Compare(a, b) < 0; }
    // A prefix of that order (KeyPrefix.h): firm_name, the rank of active_type, then name and code
    // as far as they fit.
    static vorna::detail::KeyPrefixBits KeyPrefix(const AssetRow& row);

    // 0 code, 1 acct_num, 2 name, 3 i_code, 4 firm_name, 5 active_type, 6 accounts, 7 free,
    // 8 blocked, 9 initial (amounts empty when zero, 2 decimals for money, none for other assets);
    // others empty.
    QString GetColumnText(int column) const;
    // The same as a list draws it: the amounts with thousands separators.
    QString GetListColumnText(int column) const;
    // The amount lists: 0 name, 1 free, 2 blocked, 3 free plus blocked (empty when both are zero),
    // 4 initial, amounts as above with thousands separators; others empty.
    QString GetAmountText(int column) const;
    // An amount as the columns show it (without separators).
    QString AmountText(const Amount& amount) const;
    // free + blocked as the amount lists show it.
    QString TotalText() const;

    // Item 5 of colour group 66, shared by every asset cache; the constructors of those caches and
    // their colour refresh load it.
    static void LoadColors();
    static std::uint32_t GetTextColor();

    // Table "Asset", no class tag: id, code, acct_num, name, firm_name, active_type, accounts, free,
    // blocked, initial; one row.
    void ExportTo(CFEDataObject& object, void* context) const override;

    std::uint32_t id = 0;
    char code[8];
    char acct_num[24];
    char name[8];
    char firm_name[8];
    char active_type = 0;
    Amount free = Amount::Zero();
    Amount blocked = Amount::Zero();
    Amount initial = Amount::Zero();
    char accounts[4];
    char i_code[13];
};

// The asset name; read from "name".
class AssetNameRow : public RowRecord {
public:
    AssetNameRow() = default;
    explicit AssetNameRow(RowReader& reader);

    std::uint32_t id = 0;
    QString name;
};

class AccountAssetRow : public AssetRow {
public:
    AccountAssetRow() = default;
    // Reads an AssetRow; the eight texts stay empty.
    explicit AccountAssetRow(RowReader& reader) : AssetRow(reader) {}
    AccountAssetRow(const AssetRow& asset) : AssetRow(asset) {}

    std::array<QString, 8> texts;
};

// A row of the asset-by-pair list: texts[0] the settlement pair, texts[1] its currency.
using AssetPairRow = AccountAssetRow;

// The plain-text converter of the asset dialogs' text exchange: direction 1 stores the control's
// text into the target, direction 0 fills the text from the target. Always 1.
int PlainTextConvert(QString& text, QString& target, int direction);
