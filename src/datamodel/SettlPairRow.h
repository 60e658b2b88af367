#pragma once
// Rows of the Data-Server table "SettlPair": a firm's named pairing of a depository account and a
// bank account for one currency.
// - SettlPairRow: the whole row with fixed-width, zero-padded 8-bit texts (pooled, pointer form);
// - SettlPairDepoRow, SettlPairNameRow, SettlPairCurrencyRow: the short rows of the pair pickers;
// - SettlPairAccountRow: pair, currency and one account (depository or bank), of the code look-ups.
#include "KeyPrefix.h"
#include "MsgRecord.h"
#include "RowRecord.h"

#include <QString>

#include <cstddef>
#include <cstdint>

class RowReader;

// Copies at most N-1 bytes of text into a field of N bytes and fills the rest with zero bytes, so
// the field always ends in a zero byte (a longer text is cut). A null text gives the empty text.
template <std::size_t N>
void CopyFixedText(char (&field)[N], const char* text)
{
    CopyFixedText(static_cast<char*>(field), text, N);
}
// The 8-bit text of a fixed field as UTF-16 (configured code page).
QString FixedText(const char* field);

class SettlPairRow : public RowRecord {
public:
    static constexpr const char* FieldList =
        "firm_name, settl_pair, depo_code, depo_num,bank_code, bank_num, curr_code, bank_accounts,depo_accounts, "
        "depo_out, bank_out,buy_sell_enable,issue_type_enabled";
    static constexpr int ColorGroup = 42;

    // Every text empty, every flag 0, id 0.
    SettlPairRow();
    // The key of a look-up by firm and pair (texts in the configured code page).
    SettlPairRow(const QString& settlPair, const QString& firmName);
    // Reads the fields of FieldList in order.
    explicit SettlPairRow(RowReader& reader);
    SettlPairRow(const SettlPairRow&) = default;
    SettlPairRow& operator=(const SettlPairRow&) = default;

    // Pair code, then firm code, byte-wise.
    static int Compare(const SettlPairRow& a, const SettlPairRow& b);
    // A prefix of that order (KeyPrefix.h): the whole key, both codes being under 8 bytes.
    static vorna::detail::KeyPrefixBits KeyPrefix(const SettlPairRow& row);

    // The list map (13 columns; above that the text is left as it was) and the short map (above 8
    // the empty text).
    void GetListColumnText(int column, QString& text) const;
    void GetShortColumnText(int column, QString& text) const;

    // Table "SettlPair", no class tag, 15 columns ("curr_code" twice), one row.
    void ExportTo(CFEDataObject& object, void* context) const override;

    std::uint32_t id = 0;
    char firm_name[8];
    char settl_pair[8];
    char depo_code[8];
    char depo_num[24];
    char bank_code[8];
    char bank_num[24];
    char curr_code[4];
    char depo_accounts[4];
    char bank_accounts[4];
    char depo_out = 0;
    char bank_out = 0;
    char buy_sell_enable = 0;
    char issue_type_enabled = 0;
};

// True when a text differs from "NON" (case-sensitive).
bool IsNotNON(const char* text);

// settl_pair and whether the pair has a depository (depo_accounts is not "NON"); read from
// "settl_pair,depo_accounts".
class SettlPairDepoRow : public RowRecord {
public:
    SettlPairDepoRow() = default;
    explicit SettlPairDepoRow(RowReader& reader);
    // Column 0 the pair code; other columns leave the text as it was.
    void GetColumnText(int column, QString& text) const;

    std::uint32_t id = 0;
    QString settl_pair;
    bool hasDepository = false;
};

// settl_pair alone; read from "settl_pair".
class SettlPairNameRow : public RowRecord {
public:
    SettlPairNameRow() = default;
    explicit SettlPairNameRow(RowReader& reader);

    std::uint32_t id = 0;
    QString settl_pair;
};

// settl_pair and curr_code; read from "settl_pair,curr_code".
class SettlPairCurrencyRow : public RowRecord {
public:
    SettlPairCurrencyRow() = default;
    explicit SettlPairCurrencyRow(RowReader& reader);

    std::uint32_t id = 0;
    QString settl_pair;
    QString curr_code;
};

// settl_pair, curr_code and one account: read from "settl_pair, curr_code, depo_code, depo_num" (the
// depository form) or "settl_pair, curr_code, bank_code, bank_num" (the bank form), all 8-bit texts.
class SettlPairAccountRow : public RowRecord {
public:
    SettlPairAccountRow() = default;
    // The key of a range search by account.
    SettlPairAccountRow(const QString& accountCode, const QString& accountNumber) : code(accountCode), num(accountNumber) {}
    explicit SettlPairAccountRow(RowReader& reader);

    std::uint32_t id = 0;
    QString settl_pair;
    QString curr_code;
    QString code;
    QString num;
};
