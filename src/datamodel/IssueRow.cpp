/*
 * Turns reader rows into instrument objects and those into cell texts, colours and an export
 * table. The reader constructors depend on the field order of their lists, and a row can also be
 * filled by name from an instrument cache. Price cells go back to that cache for the currency and
 * type, then through the currency rates. The two text colours are shared by the full rows and have
 * to be loaded before they are asked for.
 */
#include "IssueRow.h"

#include "CFEDataObject.h"
#include "CodePage.h"
#include "CommonHelpers.h"
#include "CurrencyLists.h"
#include "DataPorts.h"
#include "FilterSelection.h"
#include "GlobalCaches.h"
#include "IssueCache.h"
#include "RowReader.h"
#include "SearchText.h"
#include "TradeSupport.h"
#include "XHandle.h"

#include <atomic>
#include <iterator>

using vorna::detail::ReadNarrow;

namespace {

// Adds 32 to the 26 ASCII capitals only, so 'A' (65) becomes 'a' (97), while an accented capital
// stays as it is. The result does not depend on the locale.
char16_t FoldAZ(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Two tables use this pair because the directions differ: a number has one code to show, but may
// be reached from several. "WTS" gives 14, and 14 gives back "WRS".
struct TypeCode {
    std::uint32_t number;
    const char16_t* code;
};
// Number to code.
constexpr TypeCode kShownCodes[] = {
    {1, u"BON"}, {2, u"CER"}, {3, u"CPN"}, {4, u"FMT"}, {5, u"MSC"}, {6, u"OPC"}, {7, u"OPS"},
    {8, u"PRC"}, {9, u"PRS"}, {10, u"RTE"}, {11, u"QEL"}, {12, u"SHS"}, {13, u"UNT"}, {14, u"WRS"},
};
// Code to number: every code shown, and the older spelling "WTS" of 14.
constexpr TypeCode kAcceptedCodes[] = {
    {1, u"BON"}, {2, u"CER"}, {3, u"CPN"}, {4, u"FMT"}, {5, u"MSC"}, {6, u"OPC"}, {7, u"OPS"},
    {8, u"PRC"}, {9, u"PRS"}, {10, u"RTE"}, {11, u"QEL"}, {12, u"SHS"}, {13, u"UNT"}, {14, u"WRS"},
    {14, u"WTS"},
};

// Being noreturn, it can end the lookup functions below without a return value after their loops.
[[noreturn]] void ThrowOutsideTable() { throw XHandle(1, nullptr, 0, nullptr, 16); }

constexpr const char16_t* kAuctionWords[] = {u"AUC_A", u"AUC_E", u"AUC_M", u"AUC_Y", u"AUC_PO", u"AUC_P"};

// Both stay 0 until LoadColors has run. Atomic, so that a reload and a reader on different threads
// do not race.
std::atomic<std::uint32_t> gNormalColor{0};
std::atomic<std::uint32_t> gDeletedColor{0};

// Only the date is shown, even for fields that hold a moment; an empty time gives an empty text
// instead of a formatted zero date.
QString DateText(const PackedTime& t)
{
    return PackedTimeIsEmpty(t) ? QString() : QStringView(t.FormatDate()).toString();
}

QString QuantityText(const BcdQuantity& value) { return FormatQtyAbbrev(value, false); }

// The trading switch: '1' (or the number 1 the table's column type allows) is on.
bool TradingOn(char mark) { return mark == '1' || mark == 1; }

} // namespace

// Sorted lists and exact searches rely on this being a strict order. "abc" against "ABD" gives -1
// at the third letter; "ABC" against "abc" is equal when folded and is decided by the last step,
// where 65 < 97 gives -1.
int CompareIssueNames(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = FoldAZ(a[i].unicode());
        const char16_t y = FoldAZ(b[i].unicode());
        if (x != y) return x < y ? -1 : 1;
    }
    // One name is the folded beginning of the other: the shorter goes first, so "AB" comes before
    // "abc".
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    // Reached only with equal length and equal folded letters. Without this step names that differ
    // in case alone would count as the same key.
    return a.compare(b, Qt::CaseSensitive) < 0 ? -1 : (a == b ? 0 : 1);
}

QString IssueTypeCode(std::uint32_t number)
{
    // Higher bits are dropped before the search: 0x10C becomes 0x0C, which is 12 and gives "SHS".
    // 0 is not in the table and throws.
    const std::uint32_t low = number & 0xFFu;
    for (const TypeCode& t : kShownCodes)
        if (t.number == low) return QString::fromUtf16(t.code);
    ThrowOutsideTable();
}

std::uint32_t IssueTypeFromCode(QStringView code)
{
    // No folding and no trimming here: "SHS" gives 12, while "shs" or an empty code falls through
    // to the throw.
    for (const TypeCode& t : kAcceptedCodes)
        if (code == QStringView(t.code)) return t.number;
    ThrowOutsideTable();
}

// Looks at the text alone. The IsAuction tests of the rows also require the IssueAuction bit, so a
// word without the bit does not make an auction instrument.
bool HasAuctionWord(QStringView properties)
{
    for (const char16_t* word : kAuctionWords)
        if (IsItemInList(QStringView(word), properties)) return true;
    return false;
}

// ---- IssueNameRow, IssueListRow -------------------------------------------------------------

IssueNameRow::IssueNameRow(RowReader& reader) : id(reader.GetRowId()) { ReadNameFields(reader); }

// The reader hands out values in sequence, so these three reads must stay in the order of the
// field list. The id is not among them; the constructors take it from GetRowId.
void IssueNameRow::ReadNameFields(RowReader& reader)
{
    name = ReadNarrow(reader);
    type = reader.GetNextUint32();
    deleted = reader.GetNextChar();
}

IssueListRow::IssueListRow(RowReader& reader)
{
    id = reader.GetRowId();
    ReadNameFields(reader);
    // Has to follow the shared fields, since properties is the fourth item of this row's list.
    properties = ReadNarrow(reader);
}

// With "REPO" in the properties exactly one of these two is true, chosen by the signed bit;
// without it both are false.
bool IssueListRow::IsSignedRepo() const { return (type & IssueSigned) && IsItemInList(u"REPO", properties); }
bool IssueListRow::IsUnsignedRepo() const { return !(type & IssueSigned) && IsItemInList(u"REPO", properties); }

// ---- IssueRow ---------------------------------------------------------------------------------

IssueRow::IssueRow() { Clear(false); }

IssueRow::IssueRow(const QString& issueName, bool fetch)
{
    // Cleared first, then named: Clear(false) would wipe a name set earlier.
    Clear(false);
    name = issueName;
    if (fetch) Fetch();
}

// Each read takes the next value, so this sequence and GetFieldList must change together. A field
// added, dropped or moved in only one of them shifts every later value into the wrong member.
IssueRow::IssueRow(RowReader& r) : id(r.GetRowId())
{
    name = ReadNarrow(r);
    // The one text read as 16-bit characters; the other texts go through ReadNarrow.
    full_name = QStringView(r.GetNextString16()).toString();
    ISIN = ReadNarrow(r);
    currency = ReadNarrow(r);
    delivery_days = r.GetNextUint8();
    r.GetNextBCD(trade_price);
    r.GetNextBCD(ask_inside_price);
    r.GetNextBCD(bid_inside_price);
    r.GetNextBCD(trade_size);
    r.GetNextTime(trade_moment);
    r.GetNextBCD(previous_close);
    r.GetNextBCD(day_size);
    r.GetNextTime(trade_changed);
    r.GetNextTime(ask_changed);
    r.GetNextTime(bid_changed);
    trade_change = r.GetNextChar();
    ask_change = r.GetNextChar();
    bid_change = r.GetNextChar();
    r.GetNextBCD(nominal);
    properties = ReadNarrow(r);
    deleted = r.GetNextChar();
    r.GetNextBCD(total_amt);
    registration_number = ReadNarrow(r);
    type = r.GetNextUint32();
    price_currency = ReadNarrow(r);
    depo_accounts = ReadNarrow(r);
    issue_type = r.GetNextUint8();
    lstg = ReadNarrow(r);
    r.GetNextTime(listlogdate);
    r.GetNextTime(cutoffdate);
    r.GetNextTime(end_ipo);
    r.GetNextBCD(trade_change_delta);
    r.GetNextBCD(min_trade_price);
    r.GetNextBCD(max_trade_price);
    // The casts fix the sign whatever the platform's plain char is: a byte 0xFF gives prec 255,
    // but frac -1.
    prec = static_cast<unsigned char>(r.GetNextChar());
    frac = static_cast<signed char>(r.GetNextChar());
    r.GetNextBCD(open_price);
    r.GetNextBCD(average_price);
    r.GetNextBCD(market_price);
    settl_currency = ReadNarrow(r);
    r.GetNextBCD(risk);
    trade_on_off = r.GetNextChar();
    r.GetNextBCD(weight_average);
}

const char* IssueRow::GetFieldList()
{
    return "name,full_name,ISIN,currency,delivery_days,trade_price,ask_inside_price,bid_inside_price,trade_size,"
           "trade_moment,previous_close,day_size,trade_changed,ask_changed,bid_changed,trade_change,ask_change,"
           "bid_change,nominal,properties,deleted,total_amt,registration_number,type,price_currency,depo_accounts,"
           "issue_type,lstg,listlogdate,cutoffdate,end_ipo,trade_change_delta,min_trade_price,max_trade_price,prec,"
           "frac,open_price,average_price,market_price,settl_currency,risk,trade_on_off,weight_average";
}

// The id is left alone, so a row cleared after a failed lookup still carries the id it had before.
// A new member needs its own entry here, or old data survives a failed fetch.
void IssueRow::Clear(bool keepName)
{
    if (!keepName) name.clear();
    for (QString* text : {&full_name, &ISIN, &currency, &properties, &registration_number, &price_currency,
                          &depo_accounts, &lstg, &settl_currency})
        text->clear();
    for (Price* p : {&trade_price, &ask_inside_price, &bid_inside_price, &previous_close, &nominal,
                     &min_trade_price, &max_trade_price, &open_price, &average_price, &market_price, &risk,
                     &weight_average})
        *p = Price::Zero();
    trade_size = day_size = total_amt = Quantity::Zero();
    trade_change_delta = SignedPrice::Zero();
    for (PackedTime* t : {&trade_moment, &trade_changed, &ask_changed, &bid_changed, &listlogdate, &cutoffdate, &end_ipo})
        PackedTimeClear(*t);
    delivery_days = issue_type = prec = frac = 0;
    type = 0;
    // The change marks rest at a blank, but deleted rests at 0, which GetTextColor does not treat
    // as a blank.
    trade_change = ask_change = bid_change = ' ';
    deleted = 0;
    trade_on_off = 0;
}

bool IssueRow::Fetch() { return FetchFrom(theIssueCache); }

bool IssueRow::FetchFrom(IssueByNameCache* cache)
{
    // The row is both key and result: its name is searched, and a hit fills the same object. No
    // cache counts as a miss, and the clearing then keeps stale prices from being taken for
    // current ones.
    if (cache && cache->FindByKey(*this)) return true;
    Clear(true);
    return false;
}

// A prec of 0 or 1 means the default precision; 2 is the first value used as it stands.
int IssueRow::GetPrecision() const { return prec >= 2 ? prec : GetDefaultPricePrecision(); }

QString IssueRow::FormatDecimal(const std::uint8_t* value, BcdFormat format) const
{
    // The precision is the instrument's number of decimals: 1956.52 stays 1956.52 at precision 2.
    return FormatFixedDecimal(value, format, GetPrecision());
}

bool IssueRow::HasConvertiblePrices() const { return !IsBondType() && price_currency != u"PCT"; }

// Same rule as IsUnsignedRepo of the list row: a signed instrument with "REPO" is not a repo here.
bool IssueRow::IsRepo() const { return !(type & IssueSigned) && IsItemInList(u"REPO", properties); }
bool IssueRow::HasPropertyFD() const { return IsItemInList(u"FD", properties); }
bool IssueRow::HasPropertyMUL() const { return IsItemInList(u"MUL", properties); }

QString IssueRow::ConvertedPriceText(const Price& value, const CurRate* viewRate) const
{
    // The cached copy of the instrument supplies the price currency and the instrument type.
    IssueRow cached(name);
    cached.Fetch();
    // The price stays in its own unit when there is no usable view rate or the instrument is not
    // convertible: a type 4 instrument at 98.5 shows 98.5 in every view currency.
    if (!viewRate || viewRate->IsUndefined() || !cached.HasConvertiblePrices())
        return QString::fromStdString(value.ToText());
    // Starts with the currency code alone; the cache lookup supplies the rate that the conversion
    // needs.
    CurRate source;
    source.SetCurrency(cached.price_currency);
    if (theCurrencyCache) FindCurrencyRate(*theCurrencyCache, source);
    // An undefined rate of the instrument's currency throws XHandle code 2 here.
    Price shown = Price::Zero();
    // A failed conversion gives an empty cell, because the unconverted number would be read as an
    // amount in the view currency.
    if (ConvertCurrency(value.data(), shown.data(), source, *viewRate, BCD_PRICE) != R_SUCCESS) return {};
    return QString::fromStdString(shown.ToText());
}

void IssueRow::GetColumnText(int column, QString& out, const CurRate* viewRate) const
{
    // The numbers are an agreement with the lists that call this; renumbering a case changes what
    // an existing column shows.
    switch (column) {
    case 0: out = name; break;
    case 1: out = full_name; break;
    case 2: out = properties; break;
    case 3: out = ISIN; break;
    case 4: out = currency; break;
    // Rows read from the server hold 0 to 255 here, so the unsigned cast does not change the
    // number.
    case 5: out = QString::number(static_cast<std::uint32_t>(delivery_days)); break;
    case 6: out = DateText(trade_moment); break;
    case 7: out = ConvertedPriceText(previous_close, viewRate); break;
    case 8: out = ConvertedPriceText(trade_price, viewRate); break;
    case 9: out = QuantityText(trade_size); break;
    case 10: out = QuantityText(day_size); break;
    case 11: out = depo_accounts; break;
    case 12: out = QString::number(static_cast<std::uint32_t>(issue_type)); break;
    case 13: out = lstg; break;
    case 14: out = DateText(listlogdate); break;
    // Two column numbers share the cut-off date.
    case 15:
    case 16: out = DateText(cutoffdate); break;
    case 17: out = DateText(end_ipo); break;
    case 18: out = TradingOn(trade_on_off) ? QStringLiteral("On") : QStringLiteral("Off"); break;
    case 19: out = QString::fromStdString(risk.ToText()); break;
    // The caller's string may still hold another cell's text, so it has to be emptied.
    default: out.clear(); break;
    }
}

// The numbering is separate from GetColumnText: ISIN is column 2 here and 3 there. No view rate is
// involved, so no conversion takes place.
void IssueRow::GetAdminColumnText(int column, QString& out) const
{
    switch (column) {
    case 0: out = name; break;
    case 1: out = full_name; break;
    case 2: out = ISIN; break;
    case 3: out = properties; break;
    case 4: out = currency; break;
    case 5: out = price_currency; break;
    case 6: out = settl_currency; break;
    case 7: out = QString::number(static_cast<std::uint32_t>(delivery_days)); break;
    case 8:
        // A type number outside the table (outside data) shows no code rather than failing the
        // paint of the whole list.
        try {
            // 12 gives "SHS"; the 0 of a cleared row is outside the table and ends in the handler.
            out = IssueTypeCode(static_cast<std::uint32_t>(issue_type));
        } catch (const XHandle&) {
            out.clear();
        }
        break;
    case 9: out = lstg; break;
    case 10: out = DateText(listlogdate); break;
    case 11: out = DateText(cutoffdate); break;
    case 12: out = depo_accounts; break;
    case 13: out = QuantityText(total_amt); break;
    // The leading :: is needed: inside the class the two-argument member FormatDecimal hides the
    // free function.
    case 14: out = ::FormatDecimal(nominal.data(), Price::format(), 2); break;
    case 15: out = TradingOn(trade_on_off) ? QStringLiteral("On") : QStringLiteral("Off"); break;
    case 16: out = QString::fromStdString(risk.ToText()); break;
    default: out.clear(); break;
    }
}

QString IssueRow::GetSearchText() const { return JoinSearchFields(*this); }

void IssueRow::LoadColors()
{
    ColorSource& colors = GetColorSource();
    // Relaxed order is enough, because a reader uses just one of the two values and nothing else
    // depends on when it was stored.
    gNormalColor.store(colors.GetColor(ColorGroup, 5), std::memory_order_relaxed);
    gDeletedColor.store(colors.GetColor(ColorGroup, 18), std::memory_order_relaxed);
}

std::uint32_t IssueRow::GetTextColor() const
{
    // Only a blank mark selects the normal colour; any other mark selects the deleted one.
    return (deleted == ' ' ? gNormalColor : gDeletedColor).load(std::memory_order_relaxed);
}

void IssueRow::ExportTo(CFEDataObject& object, void*) const
{
    object.classTag.clear();
    object.tableName = QStringLiteral("Issue");
    // P and Q are the decimal formats themselves, so one constant serves both as column type and
    // as the format passed to SetDecimal.
    enum : std::uint32_t { Int = 7, Time = 14, Text8 = 18, Text16 = 20, P = BCD_PRICE, Q = BCD_QUANTITY };
    // A position in this table is the column number used by the setters below, 0 to 29. Inserting
    // an entry in the middle means renumbering every setter after it. Two names differ from the
    // server's fields: "issue_name" for name and "settle_currency" for settl_currency.
    static const struct {
        const char16_t* name;
        std::uint32_t type;
    } kColumns[] = {
        {u"id", Int}, {u"issue_name", Text8}, {u"full_name", Text16}, {u"ISIN", Text8}, {u"properties", Text8},
        {u"currency", Text8}, {u"delivery_days", Int}, {u"trade_moment", Time}, {u"previous_close", P},
        {u"trade_price", P}, {u"nominal", P}, {u"trade_size", Q}, {u"day_size", Q}, {u"price_currency", Text8},
        {u"depo_accounts", Text8}, {u"issue_type", Int}, {u"lstg", Text8}, {u"listlogdate", Time},
        {u"cutoffdate", Time}, {u"deleted", Text8}, {u"total_amt", Q}, {u"registration_number", Text8},
        {u"type", Int}, {u"end_ipo", Time}, {u"prec", Int}, {u"frac", Int}, {u"open_price", P},
        {u"average_price", P}, {u"market_price", P}, {u"settle_currency", Text8},
    };
    for (const auto& c : kColumns) object.AddColumn(QString::fromUtf16(c.name), c.type);
    // The returned index addresses the new row in all the setters that follow.
    const int row = object.AddRows(1);
    object.SetInt(0, row, id);
    object.SetCString(1, row, name);
    object.SetCString(2, row, full_name);
    object.SetCString(3, row, ISIN);
    object.SetCString(4, row, properties);
    object.SetCString(5, row, currency);
    object.SetInt(6, row, static_cast<std::uint32_t>(delivery_days));
    object.SetTime(7, row, trade_moment);
    object.SetDecimal(8, row, previous_close.data(), P);
    object.SetDecimal(9, row, trade_price.data(), P);
    object.SetDecimal(10, row, nominal.data(), P);
    object.SetDecimal(11, row, trade_size.data(), Q);
    object.SetDecimal(12, row, day_size.data(), Q);
    object.SetCString(13, row, price_currency);
    object.SetCString(14, row, depo_accounts);
    object.SetInt(15, row, static_cast<std::uint32_t>(issue_type));
    object.SetCString(16, row, lstg);
    object.SetTime(17, row, listlogdate);
    object.SetTime(18, row, cutoffdate);
    // The single mark needs a closing 0 to be passed as a string; a mark of 0 is exported as an
    // empty text.
    const char mark[2] = {deleted, 0};
    object.SetString(19, row, mark);
    object.SetDecimal(20, row, total_amt.data(), Q);
    object.SetCString(21, row, registration_number);
    object.SetInt(22, row, type);
    object.SetTime(23, row, end_ipo);
    object.SetInt(24, row, static_cast<std::uint32_t>(prec));
    object.SetInt(25, row, static_cast<std::uint32_t>(frac));
    object.SetDecimal(26, row, open_price.data(), P);
    object.SetDecimal(27, row, average_price.data(), P);
    object.SetDecimal(28, row, market_price.data(), P);
    object.SetCString(29, row, settl_currency);
}
