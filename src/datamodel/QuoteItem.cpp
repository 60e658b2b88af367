/*
 * Turns one "Quote" record into a row, and the row into cell texts, a colour and an export table.
 * The reading constructor takes the fields in FieldList order and settles the new flag once,
 * against the server time of the reading. The text methods build an IssueRow from the instrument
 * name for its precision and its currency, and convert prices through ConvertPriceForView. The
 * three shared colours stay 0 until LoadColors has run.
 */
#include "QuoteItem.h"

#include "CFEDataObject.h"
#include "CodePage.h"
#include "CommConnection.h"
#include "CommonHelpers.h"
#include "CurRate.h"
#include "PriceDecimals.h"
#include "CurrencyLists.h"
#include "DataPorts.h"
#include "GlobalCaches.h"
#include "IssueCache.h"
#include "IssueRow.h"
#include "RowReader.h"
#include "TradeSupport.h"

#include <algorithm>

std::atomic<int> QuoteListSettings::colorTime{300};
std::atomic<bool> QuoteListSettings::useAbbreviation{false};
std::atomic<bool> QuoteListSettings::hiPrecision{false};

using vorna::detail::ReadNarrow;

namespace {

std::atomic<std::uint32_t> gNormal{0};
std::atomic<std::uint32_t> gNew{0};
std::atomic<std::uint32_t> gCatalyst0{0};

// A zero char gives an empty text instead of a NUL character; 0xE9 becomes U+00E9.
QString OneChar(char c) { return c ? QString(QChar(static_cast<unsigned char>(c))) : QString(); }

QString QuantityText(const BcdNumber<BCD_QUANTITY>& qty)
{
    // The setting is passed inverted: with UseAbbreviation on, the second argument is false.
    return FormatQtyAbbrev(qty, !QuoteListSettings::useAbbreviation.load());
}

} // namespace

PackedTime CurrentServerTime()
{
    PackedTime t;
    PackedTimeNow(t);
    PackedTimeAdd(t, PT_SECOND, CommConnection::GetDelta());
    return t;
}

bool IsRecentMoment(const PackedTime& moment, int colorTimeSeconds, const PackedTime& now)
{
    if (PackedTimeIsEmpty(moment)) return false;
    // With 300 seconds, a moment of 10:00:00 is recent up to and including 10:05:00 and no longer
    // at 10:05:01. A moment later than now also counts as recent.
    return PackedTimeCompareShifted(now, moment, PT_SECOND, colorTimeSeconds) <= 0;
}

namespace vorna::detail {

bool ConvertPriceForView(const IssueRow& issue, const BcdNumber<BCD_PRICE>& price, const CurRate* viewRate,
                         BcdNumber<BCD_PRICE>& out)
{
    // Set before the checks, so that a caller finds the unconverted price in out whenever the
    // result is false.
    out = price;
    if (!viewRate || viewRate->IsUndefined()) return false;
    if (!issue.HasConvertiblePrices()) return false;
    if (issue.price_currency == viewRate->GetCurrency()) return false;
    CurRate source;
    source.SetCurrency(issue.price_currency);
    if (theCurrencyCache) FindCurrencyRate(*theCurrencyCache, source);
    // The conversion works on a local value, so a failed one cannot leave a partial result in out.
    BcdNumber<BCD_PRICE> converted = BcdNumber<BCD_PRICE>::Zero();
    // An undefined rate of the instrument's currency throws XHandle code 2 here.
    if (ConvertCurrency(price.data(), converted.data(), source, *viewRate, BCD_PRICE) != R_SUCCESS) return false;
    out = converted;
    return true;
}

QString MinderPriceText(const QString& issueName, const BcdNumber<BCD_PRICE>& price, const CurRate* viewRate)
{
    if (price.IsZero()) return {};
    IssueRow issue(issueName, true);
    BcdNumber<BCD_PRICE> shown;
    // A true result implies that viewRate is not null, which the dereference below relies on. With
    // precision 2 and a rate ratio of 0.1, a step of 0.01 shrinks to 0.001, less 0.00001 for
    // rounding, so 4 decimals are shown.
    if (ConvertPriceForView(issue, price, viewRate, shown))
        return FormatFixedDecimal(shown.data(), BCD_PRICE, ConvertedDecimalsForView(issue, *viewRate, issue.GetPrecision()));
    return issue.FormatDecimal(shown.data(), BCD_PRICE);
}

QString ReadTextField(RowReader& reader)
{
    // A copy of the cursor looks at the field's first bytes without moving the real one.
    RowReader probe = reader;
    const char* head = probe.GetNextString();
    if (head) {
        const auto b0 = static_cast<unsigned char>(head[0]);
        // The second byte is read only after a non-zero first one, so an empty field is not read
        // past its terminator.
        const auto b1 = b0 ? static_cast<unsigned char>(head[1]) : 0;
        // Either byte order of the mark selects the 16-bit read. The real cursor still stands at
        // the field's start, so whichever read runs consumes the field exactly once.
        if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0xFF && b1 == 0xFE))
            return QStringView(reader.GetNextString16()).toString();
    }
    return ReadNarrow(reader);
}

} // namespace vorna::detail

CQuoteItem::CQuoteItem() : price(Price::Zero()), qty(Quantity::Zero()), res_qty(Quantity::Zero()), act_price(Price::Zero()), yield(Yield::Zero()) {}

CQuoteItem::CQuoteItem(RowReader& r) : CQuoteItem()
{
    id = r.GetRowId();
    // Each read moves the cursor on, so the order here must stay that of FieldList; a field added
    // there needs its read at the same place.
    issue_name = ReadNarrow(r);
    firm_name = ReadNarrow(r);
    r.GetNextBCD(price);
    delivery_days = r.GetNextUint8();
    paycond = r.GetNextChar();
    r.GetNextBCD(qty);
    r.GetNextBCD(res_qty);
    r.GetNextTime(moment);
    dcc = ReadNarrow(r);
    // Needs the moment read above. The flag is a snapshot: no method of this class recomputes it
    // as the quote ages.
    isNew = IsRecentMoment(moment, QuoteListSettings::colorTime.load(), CurrentServerTime());
    settl_pair = ReadNarrow(r);
    // The read happens for every firm because it moves the cursor on to order_type. IsLoginFirm
    // below compares firm_name, which therefore has to be read before this point.
    const QString readMemo = vorna::detail::ReadTextField(r);
    // Another firm's memo is read and dropped.
    if (IsLoginFirm()) memo = readMemo;
    order_type = r.GetNextUint8();
    catalyst = r.GetNextUint8();
    r.GetNextBCD(act_price);
    all_non = r.GetNextUint8();
    quote_order = r.GetNextUint8();
    r.GetNextBCD(yield);
    mm = r.GetNextUint8();
    ext_id = r.GetNextUint32();
    i_code = ReadNarrow(r);
    type_wks = r.GetNextUint8();
    leave = r.GetNextUint16();
}

CQuoteItem::~CQuoteItem() = default;

int CQuoteItem::IsAsk() const { return 0; }

bool CQuoteItem::IsLoginFirm() const
{
    const QString firm = CommConnection::GetName1();
    // Without the empty check, a quote with no firm name would count as the login firm's while the
    // login name is empty.
    return !firm.isEmpty() && firm == firm_name;
}

QString CQuoteItem::SettlementText(bool wholeDcc) const
{
    // With paycond 'T', dcc "USD" and 0 days the text is "TU", or "TUSD" when wholeDcc is set.
    // With 2 days it is "T2", and with 0 days and no dcc "T0".
    if (delivery_days == 0 && !dcc.isEmpty()) return OneChar(paycond) + (wholeDcc ? dcc : dcc.left(1));
    return OneChar(paycond) + QString::number(static_cast<std::uint32_t>(delivery_days));
}

QString CQuoteItem::GetColumnText(int column, const CurRate* viewRate) const
{
    switch (column) {
    case 0:
        if (!IsLoginFirm()) return firm_name;
        // The login firm's own quote shows its pair only if quote_order is non-zero as well;
        // otherwise the arrow stands in place of the firm name.
        return quote_order != 0 && !settl_pair.isEmpty() ? settl_pair : QStringLiteral("---->");
    case 1: {
        const Price& value = catalyst == 0 ? act_price : price;
        if (value.IsZero()) return {};
        IssueRow issue(issue_name, true);
        Price shown;
        QString text;
        if (vorna::detail::ConvertPriceForView(issue, value, viewRate, shown)) {
            // HiPrecision adds a decimal to converted prices only: precision 4 gives 5, while 6
            // stays 6. ConvertedDecimalsForView may then raise the count but does not lower it.
            const int precision = std::min(issue.GetPrecision() + (QuoteListSettings::hiPrecision.load() ? 1 : 0), 6);
            text = FormatFixedDecimal(shown.data(), BCD_PRICE, ConvertedDecimalsForView(issue, *viewRate, precision));
        } else {
            text = issue.FormatDecimal(value.data(), BCD_PRICE);
        }
        // A zero price has already returned above, so an empty cell gets no mark.
        if (catalyst == 0 && order_type == 1) text.prepend(u'\'');
        return text;
    }
    case 2: return SettlementText(false);
    case 3: {
        QString text = QuantityText(qty);
        if (all_non == 1) text.prepend(u'a');
        return text;
    }
    case 4: {
        IssueRow issue(issue_name, true);
        // Bonds show the yield in this column; their res_qty is still found in column 5, which
        // shows it for every instrument.
        if (issue.IsBondType()) return issue.FormatDecimal(yield.data(), BCD_SIGNED_PRICE);
        return QuantityText(res_qty);
    }
    case 5: return QuantityText(res_qty);
    default: return {};
    }
}

QString CQuoteItem::GetShortColumnText(int column, const CurRate* viewRate) const
{
    switch (column) {
    case 0: return firm_name;
    case 1: {
        IssueRow issue(issue_name, true);
        Price shown;
        // The result can be ignored, since on false shown holds the price as quoted.
        vorna::detail::ConvertPriceForView(issue, price, viewRate, shown);
        return QString::fromStdString(shown.ToText(5));
    }
    case 2: return SettlementText(true);
    case 3: return QString::fromStdString(qty.ToText(0));
    case 4: return settl_pair;
    case 5: return memo;
    default: return {};
    }
}

void CQuoteItem::LoadColors()
{
    ColorSource& colors = GetColorSource();
    // The colours are independent values, so relaxed order is enough; a row drawn during a reload
    // may still get the old colour.
    gNormal.store(colors.GetColor(ColorGroup, 5), std::memory_order_relaxed);
    gNew.store(colors.GetColor(ColorGroup, 17), std::memory_order_relaxed);
    gCatalyst0.store(colors.GetColor(ColorGroup, 36), std::memory_order_relaxed);
}

std::uint32_t CQuoteItem::GetTextColor() const
{
    if (catalyst == 0) return gCatalyst0.load(std::memory_order_relaxed);
    return (isNew ? gNew : gNormal).load(std::memory_order_relaxed);
}

void CQuoteItem::ExportTo(CFEDataObject& object, void* context) const
{
    object.classTag = QStringLiteral("class_CQuoteItem");
    object.tableName = QStringLiteral("Quote");
    struct Column {
        const char* name;
        std::uint32_t type;
    };
    // The calls below address the columns by their position in this table, so an entry inserted in
    // the middle shifts every index after it.
    static constexpr Column kColumns[] = {
        {"id", 7},          {"is_Ask", 7},      {"issue_name", 18}, {"firm_name", 18},      {"price", BCD_PRICE},
        {"paycond", 18},    {"moment", 7},      {"dcc", 18},        {"qty", BCD_QUANTITY},  {"res_qty", BCD_QUANTITY},
        {"settl_pair", 18}, {"memo", 18},       {"order_type", 7},  {"catalyst", 7},        {"act_price", BCD_PRICE},
        {"all_non", 7},     {"RateName", 18},   {"mm", 7},          {"ext_id", 7},          {"issue_code", 18},
        {"leave", 5},       {"type_wks", 7}};
    for (const Column& c : kColumns) object.AddColumn(QString::fromLatin1(c.name), c.type);
    const int row = object.AddRows(1);
    // The cast is unchecked: the context must point to a CurRate or be null, and null leaves
    // "RateName" empty.
    const auto* viewRate = static_cast<const CurRate*>(context);
    object.SetInt(0, row, id);
    object.SetInt(1, row, static_cast<std::uint32_t>(IsAsk()));
    object.SetCString(2, row, issue_name);
    object.SetCString(3, row, firm_name);
    object.SetDecimal(4, row, price.data(), BCD_PRICE);
    object.SetCString(5, row, OneChar(paycond));
    object.SetInt(6, row, static_cast<std::uint32_t>(delivery_days));
    // The "dcc" column carries the whole settlement text with paycond in front, such as "T2", not
    // the bare dcc field.
    object.SetCString(7, row, SettlementText(true));
    object.SetDecimal(8, row, qty.data(), BCD_QUANTITY);
    object.SetDecimal(9, row, res_qty.data(), BCD_QUANTITY);
    object.SetCString(10, row, settl_pair);
    object.SetCString(11, row, memo);
    object.SetInt(12, row, static_cast<std::uint32_t>(order_type));
    object.SetInt(13, row, static_cast<std::uint32_t>(catalyst));
    object.SetDecimal(14, row, act_price.data(), BCD_PRICE);
    object.SetInt(15, row, all_non);
    object.SetCString(16, row, viewRate ? viewRate->GetCurrency() : QString());
    object.SetInt(17, row, mm);
    object.SetInt(18, row, ext_id);
    object.SetCString(19, row, i_code);
    object.SetInt(20, row, leave);
    object.SetInt(21, row, static_cast<std::uint32_t>(type_wks));
}
