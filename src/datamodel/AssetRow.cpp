/*
 * Holds one asset row read from the Data-Server, with its sort order, display texts and export
 * form. The reader constructor fills the fields, Compare and KeyPrefix order them, and the text
 * methods turn amounts into cells, where zero shows as blank. The text colour is one value shared
 * by all rows and has to be loaded before it is read.
 */
#include "AssetRow.h"

#include "CFEDataObject.h"
#include "CodePage.h"
#include "CommonHelpers.h"
#include "DataPorts.h"
#include "RowReader.h"
#include "SettlPairRow.h"

#include <atomic>
#include <cstring>

namespace {

// Relaxed access is enough, since no other data is published through this value.
std::atomic<std::uint32_t> gAssetTextColor{0};

// The rank of an active_type in the order: bytes of 0x80 and more, then 0, then the others.
int TypeRank(char type)
{
    // Without the cast, a signed char would make bytes from 0x80 up negative and the test below
    // would miss them. 'I' and 'M' both rank 2, so the name decides between them.
    const auto b = static_cast<unsigned char>(type);
    if (b >= 0x80) return 0;
    return b == 0 ? 1 : 2;
}

} // namespace

AssetRow::AssetRow()
{
    std::memset(code, 0, sizeof code);
    std::memset(acct_num, 0, sizeof acct_num);
    std::memset(name, 0, sizeof name);
    std::memset(firm_name, 0, sizeof firm_name);
    std::memset(accounts, 0, sizeof accounts);
    // i_code starts as blanks with a terminator, unlike the other texts, which start empty; strcmp
    // in Compare tells the two apart.
    std::memset(i_code, ' ', sizeof i_code - 1);
    i_code[sizeof i_code - 1] = 0;
}

// Delegates first so that every array is initialised before the copies. The reader hands out
// fields in sequence, so these calls must keep the order of FieldList.
AssetRow::AssetRow(RowReader& r) : AssetRow()
{
    id = r.GetRowId();
    CopyFixedText(code, r.GetNextString());
    CopyFixedText(acct_num, r.GetNextString());
    CopyFixedText(name, r.GetNextString());
    CopyFixedText(firm_name, r.GetNextString());
    active_type = r.GetNextChar();
    r.GetNextBCD(free);
    r.GetNextBCD(blocked);
    r.GetNextBCD(initial);
    CopyFixedText(accounts, r.GetNextString());
    CopyFixedText(i_code, r.GetNextString());
}

// The id takes no part: rows that agree in these six fields compare equal.
int AssetRow::Compare(const AssetRow& a, const AssetRow& b)
{
    if (int c = std::strcmp(a.firm_name, b.firm_name)) return c;
    if (int c = TypeRank(a.active_type) - TypeRank(b.active_type)) return c;
    if (int c = std::strcmp(a.name, b.name)) return c;
    if (int c = std::strcmp(a.code, b.code)) return c;
    if (int c = std::strcmp(a.acct_num, b.acct_num)) return c;
    return std::strcmp(a.i_code, b.i_code);
}

// Must list its fields in the same order as Compare. Two bits hold the ranks 0 to 2. acct_num and
// i_code are left out, so equal prefixes do not prove equal keys.
vorna::detail::KeyPrefixBits AssetRow::KeyPrefix(const AssetRow& row)
{
    vorna::detail::KeyPrefixWriter w;
    w.Text(row.firm_name).Bits(static_cast<unsigned>(TypeRank(row.active_type)), 2).Text(row.name).Text(row.code);
    return w.Take();
}

QString AssetRow::AmountText(const Amount& amount) const
{
    if (amount.IsZero()) return {};
    return QString::fromStdString(amount.ToText(IsMoney() ? 2 : 0));
}

QString AssetRow::TotalText() const
{
    if (free.IsZero() && blocked.IsZero()) return {};
    Amount sum = Amount::Zero();
    // A failed addition gives the same blank as two zero parts. For a money asset, 100.50 free and
    // 20.25 blocked give 120.75.
    if (BcdAdd(sum.data(), BCD_AMOUNT, free.data(), BCD_AMOUNT, blocked.data(), BCD_AMOUNT) != R_SUCCESS) return {};
    QString text = QString::fromStdString(sum.ToText(IsMoney() ? 2 : 0));
    FormatThousands(text);
    return text;
}

QString AssetRow::GetColumnText(int column) const
{
    switch (column) {
    case 0: return FixedText(code);
    case 1: return FixedText(acct_num);
    case 2: return FixedText(name);
    case 3: return FixedText(i_code);
    case 4: return FixedText(firm_name);
    // The unsigned cast keeps a byte such as 0xE4 at U+00E4 instead of sign-extending it.
    case 5: return active_type ? QString(QChar(static_cast<unsigned char>(active_type))) : QString();
    case 6: return FixedText(accounts);
    case 7: return AmountText(free);
    case 8: return AmountText(blocked);
    case 9: return AmountText(initial);
    default: return {};
    }
}

QString AssetRow::GetListColumnText(int column) const
{
    QString text = GetColumnText(column);
    // Only the amounts are grouped; account numbers and codes must keep their digits as they are.
    if (column >= 7 && column <= 9) FormatThousands(text);
    return text;
}

// Uses its own column numbers, not those of GetColumnText. The total returns directly because
// TotalText has already grouped its digits.
QString AssetRow::GetAmountText(int column) const
{
    QString text;
    switch (column) {
    case 0: return FixedText(name);
    case 1: text = AmountText(free); break;
    case 2: text = AmountText(blocked); break;
    case 3: return TotalText();
    case 4: text = AmountText(initial); break;
    default: return {};
    }
    FormatThousands(text);
    return text;
}

// Until this has run, GetTextColor returns 0.
void AssetRow::LoadColors()
{
    gAssetTextColor.store(GetColorSource().GetColor(ColorGroup, 5), std::memory_order_relaxed);
}

std::uint32_t AssetRow::GetTextColor() { return gAssetTextColor.load(std::memory_order_relaxed); }

void AssetRow::ExportTo(CFEDataObject& object, void*) const
{
    object.classTag.clear();
    object.tableName = QStringLiteral("Asset");
    object.AddColumn(QStringLiteral("id"), 7);
    for (const char* column : {"code", "acct_num", "name", "firm_name", "active_type", "accounts"})
        object.AddColumn(QString::fromLatin1(column), 18);
    for (const char* column : {"free", "blocked", "initial"}) object.AddColumn(QString::fromLatin1(column), BCD_AMOUNT);
    const int row = object.AddRows(1);
    // The indexes follow the AddColumn calls above: id 0, texts 1 to 6, amounts 7 to 9. Reordering
    // those lists shifts the values into wrong columns.
    object.SetInt(0, row, id);
    object.SetString(1, row, code);
    object.SetString(2, row, acct_num);
    object.SetString(3, row, name);
    object.SetString(4, row, firm_name);
    // Makes a terminated string of the single character; a type of 0 becomes an empty string.
    const char type[2] = {active_type, 0};
    object.SetString(5, row, type);
    object.SetString(6, row, accounts);
    object.SetDecimal(7, row, free.data(), BCD_AMOUNT);
    object.SetDecimal(8, row, blocked.data(), BCD_AMOUNT);
    object.SetDecimal(9, row, initial.data(), BCD_AMOUNT);
}

AssetNameRow::AssetNameRow(RowReader& r) : id(r.GetRowId())
{
    const char* text = r.GetNextString();
    // A null field becomes an empty name; toString copies the characters, so the name does not
    // depend on the converted buffer.
    name = text ? QStringView(NarrowToWide(text)).toString() : QString();
}

int PlainTextConvert(QString& text, QString& target, int direction)
{
    // Any direction other than 1 or 0 changes neither text, yet the result is still 1.
    if (direction == 1) target = text;
    else if (direction == 0) text = target;
    return 1;
}
