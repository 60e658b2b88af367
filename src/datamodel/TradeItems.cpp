/*
 * Fills trade rows from the server's reader and answers what lists ask of them: the text, colour
 * and order of a row, its export, and whether it counts as a last sale. Rows are read in their
 * constructors; instruments, currency rates and Registry items are looked up afresh when a method
 * needs them. Status codes pass through one constant table, whose first mnemonic serves display,
 * sorting and export alike. The sort order and the colours are program-wide atomics shared by the
 * rows, set through TradeListSort::Set and LoadColors.
 */
#include "TradeItems.h"

#include "CFEDataObject.h"
#include "CommonHelpers.h"
#include "CurRate.h"
#include "DataPorts.h"
#include "IssueRow.h"
#include "QuoteItem.h"
#include "RowReader.h"
#include "TradeCaches.h"

#include <array>

using namespace vorna::detail;

namespace {

// The array size must match the number of rows: a spare element would be filled with code 0 and
// null mnemonics. The first mnemonics are all different, so a search by them has one answer. Code
// 12 has an empty third mnemonic, so a known code can also show as empty.
constexpr std::array<TradeStatus, 16> kStatuses = {{
    {1, u"NEW", u"UNC", u"ADV"},
    {2, u"COM", u"COM", u"CAC"},
    {3, u"VXI", u"VXI", u"CPI"},
    {4, u"VXC", u"CPC", u"VXC"},
    {5, u"CXL", u"CXL", u"CXL"},
    {11, u"DEL", u"DEL", u"CLR"},
    {12, u"ONE", u"ONE", u""},
    {14, u"NEI", u"UNI", u"ADI"},
    {18, u"COB", u"COB", u"CAB"},
    {19, u"BAC", u"BAC", u"BAK"},
    {21, u"BAA", u"BAA", u"BAF"},
    {22, u"BAX", u"BAX", u"BAZ"},
    {23, u"BAY", u"BAY", u"BAH"},
    {24, u"NEO", u"UNO", u"ADO"},
    {25, u"EOM", u"EOM", u"EOM"},
    {26, u"EOA", u"EOA", u"EOF"},
}};

// With column -1 Compare falls through to the ids, and direction -1 reverses the result: comparing
// id 9 with id 7 yields 1, which LessByDirection then takes as less, so 9 comes first.
std::atomic<int> gTradeSortColumn{-1};
std::atomic<int> gTradeSortDirection{-1};

// These stay 0 until LoadColors has run. Relaxed access is enough, as each colour stands alone and
// publishes no other data.
std::atomic<std::uint32_t> gTradeText{0};
std::atomic<std::uint32_t> gTradeNew{0};
std::atomic<std::uint32_t> gTradeCancelled{0};

// "hhmm" after the blanks are gone: the first two characters are the hour, the last two the minute,
// each read as a decimal number (leading digits; none reads as 0).
int LeadingNumber(QStringView text)
{
    int v = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9') break;
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

// Keeps the date of the given day and replaces the time: "09 30" becomes "0930", then hour 9,
// minute 30, second 0. An empty part reads as 00:00.
bool ParseWindowTime(QString part, const PackedTime& day, PackedTime& out)
{
    part.remove(u' ');
    part.remove(u'\t');
    out = day;
    out.hour = static_cast<std::uint8_t>(LeadingNumber(QStringView(part).left(2)));
    out.minute = static_cast<std::uint8_t>(LeadingNumber(QStringView(part).right(2)));
    out.second = 0;
    out.centisecond = 0;
    return true;
}

} // namespace

// ---- status table --------------------------------------------------------------------------------

const TradeStatus* TradeStatusTable(int& count)
{
    count = static_cast<int>(kStatuses.size());
    return kStatuses.data();
}

const TradeStatus* TradeStatusByCode(std::int32_t code)
{
    for (const TradeStatus& s : kStatuses)
        if (s.code == code) return &s;
    return nullptr;
}

const TradeStatus* TradeStatusByMnemonic(const QString& text)
{
    for (const TradeStatus& s : kStatuses)
        if (text == QStringView(s.mnemonic1)) return &s;
    return nullptr;
}

QString TradeStatusMnemonic(std::int32_t code) { return TradeStatusMnemonicFor(code, 0); }

QString TradeStatusMnemonicFor(std::int32_t code, int ownership)
{
    const TradeStatus* s = TradeStatusByCode(code);
    if (!s) return QString();
    const char16_t* m = ownership == 1 ? s->mnemonic2 : (ownership == 2 ? s->mnemonic3 : s->mnemonic1);
    return QString::fromUtf16(m);
}

std::uint32_t TradeTypeExtFromCode(const QString& text)
{
    if (text.isEmpty()) return 1;
    if (text == u"KIV") return 4;
    if (text == u"PVD") return 8;
    if (text == u"T+N") return 0x400;
    return 2;
}

// ---- TradeStateRow ---------------------------------------------------------------------------------

TradeStateRow::TradeStateRow(RowReader& reader) : id(reader.GetRowId())
{
    // The reads must follow the order of FieldList, as each call takes the next field; id is not
    // in that list and comes from the row itself.
    issue_name = ReadNarrow(reader);
    status = reader.GetNextUint8();
    lstg = ReadNarrow(reader);
    reader.GetNextTime(affirm_moment);
    type = reader.GetNextChar();
}

bool TradeStateRow::IsLastSale() const
{
    if (status != 2 && status != 12 && status != 18) return false;
    const QString section = QStringLiteral("list-") + lstg;
    const std::optional<QString> rules = RegistryItemValue(section, QStringLiteral("t_rules"));
    if (!rules) return false;
    const qsizetype split = rules->indexOf(u';');
    if (split < 0) return false;

    // One reading of the clock serves both ends, so they share a date even if midnight passes
    // meanwhile. The affirmation must therefore fall on the server's current day, and a window
    // such as "2200;0200" admits no time at all.
    PackedTime day = ServerTimeNow();
    PackedTime from, to;
    ParseWindowTime(rules->left(split), day, from);
    ParseWindowTime(rules->mid(split + 1), day, to);
    // Both ends have zero seconds: with "0900;1730" a trade affirmed at 17:30:00 still counts, one
    // at 17:30:01 does not.
    if (PackedTimeCompare(affirm_moment, from) < 0 || PackedTimeCompare(affirm_moment, to) > 0) return false;

    // The default letters apply only when the item is missing; an item that is present but empty
    // admits no type.
    const QString letters =
        RegistryItemValue(section, QStringLiteral("trade_last_sale")).value_or(QStringLiteral("ABCQ"));
    // The step through unsigned char keeps a byte above 127 from becoming a wrong code unit by
    // sign extension.
    return type != 0 && letters.contains(QChar(static_cast<char16_t>(static_cast<unsigned char>(type))));
}

// ---- trades list order ------------------------------------------------------------------------------

int TradeListSort::Column() { return gTradeSortColumn.load(std::memory_order_acquire); }
int TradeListSort::Direction() { return gTradeSortDirection.load(std::memory_order_acquire); }

void TradeListSort::Set(int column, int direction)
{
    // Both stores happen inside the callback, so that ResortAll controls when the order changes;
    // storing them outside it would let a list search rows by an order they are not sorted in.
    TradeCache::ResortAll([&] {
        gTradeSortColumn.store(column, std::memory_order_release);
        gTradeSortDirection.store(direction, std::memory_order_release);
    });
}

// ---- CTradeItem ---------------------------------------------------------------------------------------

CTradeItem::CTradeItem(RowReader& reader) : id(reader.GetRowId())
{
    issue_name = ReadNarrow(reader);
    reader.GetNextBCD(price);
    reader.GetNextBCD(qty);
    reader.GetNextTime(trade_moment);
    reader.GetNextTime(affirm_moment);
    payment_currency = ReadNarrow(reader);
    price_currency = ReadNarrow(reader);
    status = reader.GetNextUint8();
    type = reader.GetNextChar();
    type_ext = reader.GetNextChar();
}

// The false result lets GetColumnText leave the cell blank instead of showing a zero price. The
// conversion may throw for an undefined rate, which AmountKeyUSD avoids by taking another path.
bool CTradeItem::GetAmount(const CurRate* viewRate, BcdPrice16& amount) const
{
    IssueRow issue(issue_name);
    if (!issue.Fetch()) {
        amount = BcdPrice16::Zero();
        return false;
    }
    amount = PriceInView(price, issue, viewRate, !price.IsZero());
    return true;
}

long double CTradeItem::AmountKeyUSD() const
{
    IssueRow issue(issue_name);
    if (!issue.Fetch()) return 0;
    return AmountKeyInUSD(price, issue.price_currency, !issue.HasConvertiblePrices() || price.IsZero());
}

QString CTradeItem::GetColumnText(int column, const CurRate* viewRate) const
{
    switch (column) {
    case 0: return issue_name;
    case 1: return type ? QString(QChar(static_cast<unsigned char>(type))) : QString();
    case 2: return DateTimeText(trade_moment);
    case 3: return DateTimeText(affirm_moment);
    case 4: {
        BcdPrice16 amount;
        if (!GetAmount(viewRate, amount)) return QString();
        return DecimalText(amount, 5);
    }
    case 5: return DecimalText(qty, 0);
    case 6: return TradeStatusMnemonic(status);
    default: return QString();
    }
}

QString CTradeItem::GetListColumnText(int column, const CurRate* viewRate) const
{
    QString text = GetColumnText(column, viewRate);
    if (column == 5) FormatThousands(text);
    // The list shows a price as the books do: with the instrument's decimals (more for a converted
    // one); the copied and exported text keeps all five.
    if (column == 4 && !text.isEmpty() && !price.IsZero()) text = vorna::detail::MinderPriceText(issue_name, price, viewRate);
    return text;
}

int CTradeItem::Compare(const CTradeItem& other, int column) const
{
    int c = 0;
    switch (column) {
    case 0: c = CmpText(issue_name, other.issue_name); break;
    case 1: c = Cmp(static_cast<unsigned char>(type), static_cast<unsigned char>(other.type)); break;
    case 2: c = CmpTime(trade_moment, other.trade_moment); break;
    case 3: c = CmpTime(affirm_moment, other.affirm_moment); break;
    case 4: c = Cmp(AmountKeyUSD(), other.AmountKeyUSD()); break;
    case 5: c = CmpDecimal(qty, other.qty); break;
    // Statuses sort by their mnemonic, not by number, so code 5 (CXL) goes before code 1 (NEW).
    // Unknown codes all give empty texts and tie.
    case 6: c = CmpLocale(TradeStatusMnemonic(status), TradeStatusMnemonic(other.status)); break;
    default: break;
    }
    // The tie-break follows the direction too: a descending list shows equal rows with the higher
    // id first.
    return c != 0 ? c : Cmp(id, other.id);
}

bool CTradeItem::Less(const CTradeItem& other) const
{
    return LessByDirection(Compare(other, TradeListSort::Column()), TradeListSort::Direction());
}

std::uint32_t CTradeItem::GetTextColor() const
{
    switch (status) {
    case 1:
    case 14: return gTradeNew.load(std::memory_order_relaxed);
    case 3:
    case 4:
    case 5:
    case 11: return gTradeCancelled.load(std::memory_order_relaxed);
    default: return gTradeText.load(std::memory_order_relaxed);
    }
}

void CTradeItem::LoadColors()
{
    ColorSource& colors = GetColorSource();
    gTradeText.store(colors.GetColor(ColorGroup, 5), std::memory_order_relaxed);
    gTradeNew.store(colors.GetColor(ColorGroup, 17), std::memory_order_relaxed);
    gTradeCancelled.store(colors.GetColor(ColorGroup, 19), std::memory_order_relaxed);
}

void CTradeItem::ExportTo(CFEDataObject& object, void*) const
{
    object.classTag = QStringLiteral("class_CTradeItem");
    object.tableName = QStringLiteral("Trade");
    // The order of the AddColumn calls fixes the indexes 0 to 9 used by the setters below, so a
    // new column needs a change in both places. Here price_currency precedes payment_currency,
    // unlike in FieldList.
    object.AddColumn(QStringLiteral("id"), 7);
    object.AddColumn(QStringLiteral("issue_name"), 18);
    object.AddColumn(QStringLiteral("trade_moment"), 14);
    object.AddColumn(QStringLiteral("affirm_moment"), 14);
    object.AddColumn(QStringLiteral("price"), BCD_PRICE);
    object.AddColumn(QStringLiteral("qty"), BCD_QUANTITY);
    object.AddColumn(QStringLiteral("price_currency"), 18);
    object.AddColumn(QStringLiteral("payment_currency"), 18);
    object.AddColumn(QStringLiteral("status"), 18);
    object.AddColumn(QStringLiteral("type"), 18);
    const int row = object.AddRows(1);
    object.SetInt(0, row, id);
    object.SetCString(1, row, issue_name);
    object.SetTime(2, row, trade_moment);
    object.SetTime(3, row, affirm_moment);
    // The price goes out as stored, not converted to the view currency as column 4 of the list is.
    object.SetDecimal(4, row, price.data(), BCD_PRICE);
    object.SetDecimal(5, row, qty.data(), BCD_QUANTITY);
    object.SetCString(6, row, price_currency);
    object.SetCString(7, row, payment_currency);
    object.SetCString(8, row, TradeStatusMnemonic(status));
    object.SetCString(9, row, type ? QString(QChar(static_cast<unsigned char>(type))) : QString());
}
