/*
 * Turns settlement-pair records from a RowReader into row objects, and those rows into cell text
 * or an export object. The full row keeps its text in fixed narrow buffers and converts to QString
 * only on display, while the smaller rows convert once as they are read. Reading is positional, so
 * each reading constructor depends on the field order its cache requests.
 */
#include "SettlPairRow.h"

#include "CFEDataObject.h"
#include "CodePage.h"
#include "RowReader.h"
#include "TradeSupport.h"

#include <cstring>
#include <string>

QString FixedText(const char* field)
{
    // toString copies the characters, so the result does not depend on the temporary wide text.
    return QStringView(NarrowToWide(field)).toString();
}

using vorna::detail::ReadNarrow;

namespace {

QString FlagText(char c)
{
    // A zero flag gives empty text. The cast keeps bytes from 0x80 up from being sign-extended
    // where char is signed.
    return c ? QString(QChar(static_cast<unsigned char>(c))) : QString();
}

template <std::size_t N>
void CopyFromWide(char (&field)[N], const QString& text)
{
    CopyFixedText(field, WideToNarrow(text.toStdU16String()).c_str());
}

} // namespace

SettlPairRow::SettlPairRow()
{
    std::memset(firm_name, 0, sizeof firm_name);
    std::memset(settl_pair, 0, sizeof settl_pair);
    std::memset(depo_code, 0, sizeof depo_code);
    std::memset(depo_num, 0, sizeof depo_num);
    std::memset(bank_code, 0, sizeof bank_code);
    std::memset(bank_num, 0, sizeof bank_num);
    std::memset(curr_code, 0, sizeof curr_code);
    std::memset(depo_accounts, 0, sizeof depo_accounts);
    std::memset(bank_accounts, 0, sizeof bank_accounts);
}

// Builds a row from just the pair and firm, the two fields Compare uses; delegating first leaves
// the other text fields empty.
SettlPairRow::SettlPairRow(const QString& settlPair, const QString& firmName) : SettlPairRow()
{
    CopyFromWide(settl_pair, settlPair);
    CopyFromWide(firm_name, firmName);
}

SettlPairRow::SettlPairRow(RowReader& r) : SettlPairRow()
{
    // The row id is taken apart from the fields. Each later call consumes the next field, so
    // reordering these lines would put values in the wrong members; bank_accounts comes before
    // depo_accounts here.
    id = r.GetRowId();
    CopyFixedText(firm_name, r.GetNextString());
    CopyFixedText(settl_pair, r.GetNextString());
    CopyFixedText(depo_code, r.GetNextString());
    CopyFixedText(depo_num, r.GetNextString());
    CopyFixedText(bank_code, r.GetNextString());
    CopyFixedText(bank_num, r.GetNextString());
    CopyFixedText(curr_code, r.GetNextString());
    CopyFixedText(bank_accounts, r.GetNextString());
    CopyFixedText(depo_accounts, r.GetNextString());
    depo_out = r.GetNextChar();
    bank_out = r.GetNextChar();
    buy_sell_enable = r.GetNextChar();
    issue_type_enabled = r.GetNextChar();
}

int SettlPairRow::Compare(const SettlPairRow& a, const SettlPairRow& b)
{
    // Byte-wise and case-sensitive, with the firm only breaking ties: pair "AB" of firm "Z" sorts
    // before pair "ABC" of firm "A". The id takes no part, so rows with equal pair and firm
    // compare as 0.
    if (int c = std::strcmp(a.settl_pair, b.settl_pair)) return c;
    return std::strcmp(a.firm_name, b.firm_name);
}

vorna::detail::KeyPrefixBits SettlPairRow::KeyPrefix(const SettlPairRow& row)
{
    vorna::detail::KeyPrefixWriter w;
    // Pair then firm, the same order as in Compare; change both together, or the prefix and the
    // full comparison could disagree.
    w.Text(row.settl_pair).Text(row.firm_name);
    return w.Take();
}

void SettlPairRow::GetListColumnText(int column, QString& text) const
{
    switch (column) {
    case 0: text = FixedText(settl_pair); break;
    case 1: text = FixedText(curr_code); break;
    case 2: text = FixedText(bank_accounts); break;
    case 3: text = FixedText(depo_accounts); break;
    case 4: text = FixedText(firm_name); break;
    case 5: text = FixedText(depo_code); break;
    case 6: text = FixedText(depo_num); break;
    case 7: text = FlagText(depo_out); break;
    case 8: text = FixedText(bank_code); break;
    case 9: text = FixedText(bank_num); break;
    case 10: text = FlagText(bank_out); break;
    case 11: text = FlagText(buy_sell_enable); break;
    case 12: text = FlagText(issue_type_enabled); break;
    default: break; // left as it was
    }
}

void SettlPairRow::GetShortColumnText(int column, QString& text) const
{
    switch (column) {
    case 0: text = FixedText(settl_pair); break;
    case 1: text = FixedText(curr_code); break;
    case 2: text = FixedText(depo_code); break;
    case 3: text = FixedText(depo_num); break;
    case 4: text = FixedText(bank_code); break;
    case 5: text = FixedText(bank_num); break;
    case 6: text = FixedText(curr_code); break;
    case 7: text = FlagText(depo_out); break;
    case 8: text = FlagText(bank_out); break;
    // An unknown column clears the text here, whereas GetListColumnText leaves the caller's text
    // alone.
    default: text.clear(); break;
    }
}

void SettlPairRow::ExportTo(CFEDataObject& object, void*) const
{
    object.classTag.clear();
    object.tableName = QStringLiteral("SettlPair");
    static const char* const kNames[] = {"firm_name",     "settl_pair",    "curr_code", "depo_code",      "depo_num",
                                         "bank_code",     "bank_num",      "curr_code", "bank_accounts",  "depo_accounts",
                                         "depo_out",      "bank_out",      "buy_sell_enable", "issue_type_enabled"};
    object.AddColumn(QStringLiteral("id"), 7);
    for (const char* name : kNames) object.AddColumn(QString::fromLatin1(name), 18);
    const int row = object.AddRows(1);
    object.SetInt(0, row, id);
    // Values are matched to kNames by position alone, so both lists must keep one order. With id
    // in column 0, these ten texts fill columns 1 to 10 and the four flags 11 to 14.
    const char* texts[] = {firm_name, settl_pair, curr_code, depo_code, depo_num,
                           bank_code, bank_num,   curr_code, bank_accounts, depo_accounts};
    int column = 1;
    for (const char* t : texts) object.SetString(column++, row, t);
    for (char flag : {depo_out, bank_out, buy_sell_enable, issue_type_enabled}) {
        // SetString gets a terminated string, so the flag is wrapped in two bytes; a zero flag
        // becomes an empty string.
        const char one[2] = {flag, 0};
        object.SetString(column++, row, one);
    }
}

bool IsNotNON(const char* text)
{
    // Only the exact text "NON" gives false; null, empty text and "non" all give true.
    return !text || std::strcmp(text, "NON") != 0;
}

SettlPairDepoRow::SettlPairDepoRow(RowReader& r) : id(r.GetRowId())
{
    settl_pair = ReadNarrow(r);
    const char* accounts = r.GetNextString();
    // A null field is treated as empty text, which still counts as having a depository.
    hasDepository = IsNotNON(accounts ? accounts : "");
}

void SettlPairDepoRow::GetColumnText(int column, QString& text) const
{
    if (column == 0) text = settl_pair;
}

SettlPairNameRow::SettlPairNameRow(RowReader& r) : id(r.GetRowId())
{
    settl_pair = ReadNarrow(r);
}

SettlPairCurrencyRow::SettlPairCurrencyRow(RowReader& r) : id(r.GetRowId())
{
    settl_pair = ReadNarrow(r);
    curr_code = ReadNarrow(r);
}

// Serves both the depository and the bank look-up; the row itself does not record which kind of
// account code and num belong to.
SettlPairAccountRow::SettlPairAccountRow(RowReader& r) : id(r.GetRowId())
{
    settl_pair = ReadNarrow(r);
    curr_code = ReadNarrow(r);
    code = ReadNarrow(r);
    num = ReadNarrow(r);
}
