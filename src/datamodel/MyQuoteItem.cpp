/*
 * Decodes rows of the Quote table, orders them by settl_pair and then id, and formats their cells,
 * colours and export record. QuoteListCache narrows the list twice: by a key range made of issue
 * and firm, and by a side and gate order test when a row event arrives. Rows that pass go to the
 * base cache, and the owner window is then posted a message about the change. SetOwner and
 * SetFilter store their values first and then reopen the list.
 */
#include "MyQuoteItem.h"

#include "CFEDataObject.h"
#include "CommonHelpers.h"
#include "CurrencyLists.h"
#include "DataPorts.h"
#include "FormatText.h"
#include "IssueRow.h"
#include "RowReader.h"
#include "WindowMessages.h"

#include <algorithm>
#include <atomic>

using namespace vorna::detail;

namespace {

// Shared by all rows and zero until LoadColors has run, which the MyQuoteCache constructor sees
// to.
std::atomic<std::uint32_t> gText{0};
std::atomic<std::uint32_t> gStop{0};
std::atomic<std::uint32_t> gGate{0};

// A price converted into the view currency keeps the decimals that tell it apart (up to five, the
// trailing zeros beyond the instrument's decimals dropped), as the order page's price edit shows
// it: 1947.50 and 1947.10 roubles are 19.52497 and 19.52096 euros, not both "19.52".
QString ConvertedListPrice(const BcdPrice16& shown, const IssueRow& issue)
{
    QString full = QString::fromStdString(shown.ToText(5));
    // The count includes the decimal point. With a precision of 2 it is 3, so "19.50000" is cut to
    // "19.50", while "19.52497" has no trailing zero and stays whole.
    const qsizetype keep = 1 + std::clamp(issue.GetPrecision(), 2, 5);
    while (full.endsWith(u'0') && full.indexOf(u'.') >= 0 && full.size() - full.indexOf(u'.') > keep) full.chop(1);
    return full;
}

} // namespace

const char* MyQuoteTableName() { return "Quote"; }
const char* MyQuoteFieldList() { return CMyQuoteItem::FieldList; }

CMyQuoteItem::CMyQuoteItem(RowReader& reader) : id(reader.GetRowId())
{
    // The reader hands out one field after another, so these reads must follow the order of
    // FieldList exactly. The id is not among them; it comes from the row itself.
    issue_name = ReadNarrow(reader);
    reader.GetNextBCD(price);
    reader.GetNextBCD(qty);
    reader.GetNextBCD(res_qty);
    paycond = ReadCharText(reader);
    const std::uint8_t days = reader.GetNextUint8();
    const QString code = ReadNarrow(reader);
    // Both fields are read before either is used, so the reader stays in step. A day count wins: 2
    // gives "2". With 0 days the first letter of the code is taken, and with no code either the
    // text is "0".
    dcc = days != 0 || code.isEmpty() ? QString::number(days) : code.left(1);
    settl_pair = ReadNarrow(reader);
    type = ReadCharText(reader);
    memo = ReadNarrow(reader);
    all_non = reader.GetNextUint8();
    order_type = reader.GetNextUint8();
    catalyst = reader.GetNextUint8();
    reader.GetNextBCD(act_price);
    reader.GetNextBCD(max_asset);
    i_code = ReadNarrow(reader);
    mm = reader.GetNextUint8();
    ext_id = reader.GetNextUint32();
    type_wks = reader.GetNextUint8();
    leave = reader.GetNextUint16();
    reader.GetNextTime(moment);
}

bool CMyQuoteItem::Less(const CMyQuoteItem& other) const
{
    // Rows with the same settl_pair are told apart by id, so their order does not depend on when
    // they arrived.
    if (const int c = CmpText(settl_pair, other.settl_pair)) return c < 0;
    return id < other.id;
}

QString CMyQuoteItem::GetColumnText(int column) const
{
    switch (column) {
    case 0: return settl_pair;
    case 1: return NonZeroText(qty);
    case 2: return QString::number(order_type);
    case 3: return NonZeroText(price);
    case 4: return NonZeroText(act_price);
    case 5: return QString::number(all_non);
    default: return QString();
    }
}

QString CMyQuoteItem::OrderKindText() const
{
    int kind;
    // The two tests give four kinds: order_type 0 with catalyst 1 is kind 3, for example, and any
    // other catalyst makes it kind 1.
    if (order_type != 0) kind = catalyst == 1 ? 0 : 2; // "L " or "SL "
    else kind = catalyst == 1 ? 3 : 1;                  // "M " or "S "
    return FormatOrderKind(kind, all_non, leave);
}

QString CMyQuoteItem::GetListColumnText(int column, const CurRate* viewRate) const
{
    switch (column) {
    case 1: return FormatQtyAbbrev(qty, false);
    case 2: return FormatQtyAbbrev(res_qty, false);
    case 3:
    case 4: {
        const BcdPrice16& value = column == 3 ? price : act_price;
        if (value.IsZero()) return QString();
        // An order with order_type 0 has no limit to show, and one with catalyst 1 has no
        // activation price, so a value left in the field is not displayed.
        if (column == 3 && order_type == 0) return QString();
        if (column == 4 && catalyst == 1) return QString();
        IssueRow issue(issue_name);
        issue.Fetch();
        const BcdPrice16 shown = PriceInView(value, issue, viewRate);
        // A price that PriceInView left alone keeps the instrument's own format. A converted one
        // needs more decimals, or different prices could look the same.
        if (shown != value) return ConvertedListPrice(shown, issue);
        return issue.FormatDecimal(shown.data(), BCD_PRICE);
    }
    case 5: return OrderKindText();
    default: return GetColumnText(column);
    }
}

std::uint32_t CMyQuoteItem::GetTextColor() const
{
    // This test comes first, so a gate order has its own colour whatever its catalyst is.
    if (type_wks == 1) return gGate.load(std::memory_order_relaxed);
    return (catalyst != 0 ? gText : gStop).load(std::memory_order_relaxed);
}

void CMyQuoteItem::LoadColors()
{
    ColorSource& colors = GetColorSource();
    gText.store(colors.GetColor(ColorGroup, 5), std::memory_order_relaxed);
    gStop.store(colors.GetColor(ColorGroup, 36), std::memory_order_relaxed);
    gGate.store(colors.GetColor(ColorGroup, 75), std::memory_order_relaxed);
}

void CMyQuoteItem::ExportTo(CFEDataObject& object, void*) const
{
    object.classTag.clear();
    object.tableName = QStringLiteral("class_CMyQuoteItem");
    object.AddColumn(QStringLiteral("id"), 7);
    object.AddColumn(QStringLiteral("settl_pair"), 18);
    object.AddColumn(QStringLiteral("price"), BCD_PRICE);
    object.AddColumn(QStringLiteral("size"), BCD_QUANTITY);
    object.AddColumn(QStringLiteral("rsrv_size"), BCD_QUANTITY);
    object.AddColumn(QStringLiteral("all_non"), 7);
    object.AddColumn(QStringLiteral("order_type"), 7);
    object.AddColumn(QStringLiteral("catalyst"), 7);
    object.AddColumn(QStringLiteral("act_price"), BCD_PRICE);
    object.AddColumn(QStringLiteral("mm"), 7);
    // The setters use the order of the AddColumn calls as column numbers, so both lists must be
    // changed together.
    const int row = object.AddRows(1);
    object.SetInt(0, row, id);
    object.SetCString(1, row, settl_pair);
    object.SetDecimal(2, row, price.data(), BCD_PRICE);
    object.SetDecimal(3, row, qty.data(), BCD_QUANTITY);
    object.SetDecimal(4, row, res_qty.data(), BCD_QUANTITY);
    object.SetInt(5, row, all_non);
    object.SetInt(6, row, order_type);
    object.SetInt(7, row, catalyst);
    object.SetDecimal(8, row, act_price.data(), BCD_PRICE);
    object.SetInt(9, row, mm);
}

// ---- MyQuoteCache -----------------------------------------------------------------------------------

MyQuoteCache::MyQuoteCache(bool useSemaphores, DSConnectionManager& manager) : DSTableCache(useSemaphores, manager)
{
    CMyQuoteItem::LoadColors();
}

MyQuoteCache::~MyQuoteCache() { Close(); }

std::uint32_t MyQuoteCache::GetCellTextColor(std::int32_t)
{
    const CMyQuoteItem* row = CurrentRow();
    return row ? row->GetTextColor() : 0;
}

int MyQuoteCache::CompareKeys(const CMyQuoteItem& a, const CMyQuoteItem& b) const
{
    // Builds a three-way result from Less by asking both ways round; 0 is left for rows that agree
    // in settl_pair and id.
    if (a.Less(b)) return -1;
    if (b.Less(a)) return 1;
    return 0;
}

void MyQuoteCache::FormatCell(const CMyQuoteItem& row, std::int32_t column, QString& text) const
{
    text = row.GetColumnText(column);
}

void MyQuoteCache::FormatListCell(const CMyQuoteItem& row, std::int32_t column, QString& text,
                                  const CurRate* rate) const
{
    text = row.GetListColumnText(column, rate);
}

// ---- QuoteListCache ---------------------------------------------------------------------------------

QuoteListCache::QuoteListCache(DSConnectionManager& manager) : MyQuoteCache(false, manager) {}

// Closes before this class's part is gone, so that no later row event needs its filter or owner.
// The base destructor calls Close again.
QuoteListCache::~QuoteListCache() { Close(); }

void QuoteListCache::SetOwner(WindowId dialog)
{
    // The owner is stored before the list opens, so that rows arriving through the opening already
    // have a window to report to.
    owner_.store(dialog);
    OpenDynamic();
}

void QuoteListCache::SetFilter(const QString& issue, const QString& side, bool showGateOrders)
{
    {
        // The three values change together under the lock, so a row event that holds it cannot see
        // half of a new filter. The lock is released before the list is reopened.
        DSLockGuard lock(GetManager(), "QuoteListCache::SetFilter");
        issue_ = issue;
        side_ = side;
        showGate_ = showGateOrders;
    }
    // The range and the row tests are made from the filter values, so the list must be opened
    // again for a new filter to take hold.
    OpenDynamic();
}

const char* QuoteListCache::GetRangeLow(char* buffer)
{
    QString firm = LoginFirm();
    // An empty firm is replaced by "-" so that the second part of the key is never blank.
    if (firm.isEmpty()) firm = QStringLiteral("-");
    // Joins issue and firm with a separator byte: "ABC" and "XYZ" become ABC, the byte 1 and XYZ.
    FormatText(buffer, static_cast<int>(RangeBufferSize), "%s\x01%s", NarrowText(issue_).c_str(), NarrowText(firm).c_str());
    return buffer;
}

// Both ends of the range are the same, which limits the list to exactly one issue and firm.
const char* QuoteListCache::GetRangeHigh(char* buffer) { return GetRangeLow(buffer); }

void QuoteListCache::Tell(std::intptr_t change)
{
    // The owner is read once, so the window tested is also the one posted to. The address of this
    // list goes along as the sender.
    const WindowId owner = owner_.load();
    if (owner != 0) PostToWindow(owner, UM_ROWCHANGED, reinterpret_cast<std::uintptr_t>(this), change);
}

int QuoteListCache::InsertRow(CMyQuoteItem& row)
{
    // A filtered row returns 0 and sends no message, so the dialog hears only of rows that passed
    // both tests.
    if (!SideMatches(row) || !Shown(row)) return 0;
    const int done = MyQuoteCache::InsertRow(row);
    Tell(ROW_ADDED);
    return done;
}

int QuoteListCache::UpdateRow(CMyQuoteItem& row)
{
    // A row of the other side was never let in by InsertRow, so there is nothing to update.
    if (!SideMatches(row)) return 0;
    if (Shown(row)) {
        const int done = MyQuoteCache::UpdateRow(row);
        Tell(ROW_UPDATED);
        return done;
    }
    // A row that became a gate order while they are hidden leaves the list; the dialog is told
    // when a row actually went.
    const int done = DeleteRowById(row.id);
    if (done) Tell(ROW_DELETED);
    return done;
}

int QuoteListCache::DeleteRow(const CMyQuoteItem& row)
{
    // Only the side is tested, so a gate order is passed on to the base whether or not such orders
    // are shown.
    if (!SideMatches(row)) return 0;
    const int done = MyQuoteCache::DeleteRow(row);
    Tell(ROW_DELETED);
    return done;
}
