/*
 * Turns one server row of a two-sided trade report into a record and derives from it the cell
 * texts, sort orders, text colours and export columns. The reading constructor consumes the fields
 * in the order ReportFieldList names them, then stores an ownership code that the texts, colours,
 * pending-row test and kind bits build on. Sort column, sort direction and colours are
 * program-wide atomics: ReportListSort::Set changes the first two during a resort, and LoadColors
 * must have run before Color returns anything but 0. Export writes the main columns itself and has
 * each side add its own in separate steps.
 */
#include "ReportItems.h"

#include "CFEDataObject.h"
#include "CodePage.h"
#include "CommonHelpers.h"
#include "DataPorts.h"
#include "IssueRow.h"
#include "RowReader.h"
#include "TradeCaches.h"
#include "TradeItems.h"

#include <array>
#include <cstdlib>
#include <string>

using namespace vorna::detail;

namespace {

// Names for the server request, in the order the side's reading constructor takes them; reordering
// one means reordering the other.
const char* const kOwnerFields[] = {"name", "action", "pair", "memo"};
// Names for the export, matched to the values by position: the third column is called customer and
// carries pair.
const char* const kOwnerExportNames[] = {"name", "action", "customer", "memo"};

std::atomic<int> gReportSortColumn{-1};
std::atomic<int> gReportSortDirection{-1};

// Items 0..75 of colour group 49.
std::array<std::atomic<std::uint32_t>, 76>& ReportColors()
{
    // The array starts at zero, so an item that LoadColors has not stored reads as 0.
    static std::array<std::atomic<std::uint32_t>, 76> colors{};
    return colors;
}

// Gives an empty string for a zero char, so an unset code leaves its cell blank. Other bytes are
// taken as Latin-1: 0xE9 becomes U+00E9.
QString Letter(char c) { return c ? QString(QChar(static_cast<unsigned char>(c))) : QString(); }

bool IsOneOf(std::int32_t v, std::initializer_list<std::int32_t> set)
{
    for (std::int32_t x : set)
        if (x == v) return true;
    return false;
}

// Compares the calendar fields only, so two moments on one date match whatever their time of day.
bool SameDay(const PackedTime& a, const PackedTime& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

QString Prefix(int side) { return side == 1 ? QStringLiteral("init_") : QStringLiteral("conf_"); }

} // namespace

// ---- one side ----------------------------------------------------------------------------------------

CReportOwnerData::CReportOwnerData(RowReader& reader, int side) : side(side)
{
    // The reader moves forward field by field, so these four reads must keep the order of
    // kOwnerFields.
    name = ReadNarrow(reader);
    action = reader.GetNextChar();
    pair = ReadNarrow(reader);
    memo = ReadNarrow(reader);
}

// With ExportAll one call runs through all four stages. With a single step only that stage runs,
// which lets CReportItem::ExportTo put its own work between the sides' columns and their values.
void CReportOwnerData::ExportTo(CFEDataObject& object) const
{
    const int step = object.exportStep;
    if (step == CFEDataObject::ExportAll || step == CFEDataObject::ExportTableName) {
        object.tableName = QStringLiteral("class_CReportOwnerData");
        if (step == CFEDataObject::ExportTableName) return;
    }
    const QString prefix = Prefix(side) + QStringLiteral("repowndata_");
    if (step == CFEDataObject::ExportAll || step == CFEDataObject::ExportColumns) {
        for (const char* n : kOwnerExportNames) object.AddColumn(prefix + QLatin1String(n), 18);
        if (step == CFEDataObject::ExportColumns) return;
    }
    if (step == CFEDataObject::ExportAll || step == CFEDataObject::ExportRow) {
        object.AddRows(1);
        if (step == CFEDataObject::ExportRow) return;
    }
    // Only the side's first column is looked up; the other three are reached by offset, so the
    // four must have been added one after another. Values go into the last row, which has to exist
    // already. Without that column or a row, nothing is written.
    const int column = object.FindColumn(prefix + QStringLiteral("name"));
    const int row = object.GetRowCount() - 1;
    if (column < 0 || row < 0) return;
    object.SetCString(column, row, name);
    object.SetCString(column + 1, row, Letter(action));
    object.SetCString(column + 2, row, pair);
    object.SetCString(column + 3, row, memo);
}

QString ReportOwnerFieldList(int side)
{
    QString list;
    for (const char* f : kOwnerFields) {
        if (!list.isEmpty()) list += QStringLiteral(", ");
        list += Prefix(side) + QLatin1String(f);
    }
    return list;
}

const char* ReportFieldList()
{
    // The sides come first, initiator before confirmer, as CReportItem's reading constructor
    // expects; a field added here needs its read at the same place there. The static string keeps
    // the returned pointer valid after the call.
    static const std::string list = (ReportOwnerFieldList(1) + QStringLiteral(", ") + ReportOwnerFieldList(0) +
                                     QStringLiteral(", ") +
                                     QStringLiteral("issue_name,status,price,qty,volume,repurchase,trade_moment,"
                                                    "affirm_moment,price_currency, price_rate,payment_currency,"
                                                    "payment_rate,delivery_date,new_delivery_date,clear,dcc,type,"
                                                    "type_ext,repo_action,i_code"))
                                        .toStdString();
    return list.c_str();
}

// ---- report list order ----------------------------------------------------------------------------

int ReportListSort::Column() { return gReportSortColumn.load(std::memory_order_acquire); }
int ReportListSort::Direction() { return gReportSortDirection.load(std::memory_order_acquire); }

void ReportListSort::Set(int column, int direction)
{
    // The stores sit in the callback, not before the call, because Less reads both values at every
    // comparison: changed apart from the resort, they would leave lists sorted by one rule and
    // compared by another.
    ReportCacheRegistry::ResortAll([&] {
        gReportSortColumn.store(column, std::memory_order_release);
        gReportSortDirection.store(direction, std::memory_order_release);
    });
}

// ---- the report row --------------------------------------------------------------------------------

CReportItem::CReportItem() = default;

CReportItem::CReportItem(RowReader& reader) : id(reader.GetRowId())
{
    // Separate statements fix the read order: the initiator's four fields precede the confirmer's
    // in the request.
    initiator = CReportOwnerData(reader, 1);
    confirmer = CReportOwnerData(reader, 0);
    issue_name = ReadNarrow(reader);
    // The row holds the status in one byte, so a value read here lies between 0 and 255 although
    // the member is a signed 32-bit number.
    status = reader.GetNextUint8();
    reader.GetNextBCD(price);
    reader.GetNextBCD(qty);
    reader.GetNextBCD(volume);
    reader.GetNextBCD(repurchase);
    reader.GetNextTime(trade_moment);
    reader.GetNextTime(affirm_moment);
    price_currency = ReadNarrow(reader);
    reader.GetNextBCD(price_rate);
    payment_currency = ReadNarrow(reader);
    reader.GetNextBCD(payment_rate);
    reader.GetNextTime(delivery_date);
    reader.GetNextTime(new_delivery_date);
    clear = reader.GetNextUint32();
    dcc = ReadNarrow(reader);
    type = reader.GetNextChar();
    type_ext = reader.GetNextChar();
    repo_action = reader.GetNextChar();
    i_code = ReadNarrow(reader);
    // Must follow the reads of both sides, since it compares their names. The result is stored, so
    // it keeps reflecting the firm logged in at this moment until SetOwnership is called again.
    SetOwnership(LoginFirm());
}

int CReportItem::OwnershipOf(const QString& init, const QString& conf, const QString& loginFirm)
{
    // Equal names have to be tested first, or a report with the login firm on both sides would
    // return 2 from the next line. With login firm A, the pair A and A gives 3, B and B gives 0, B
    // and A gives 2, A and B gives 1.
    if (init == conf) return init == loginFirm ? 3 : 0;
    if (conf == loginFirm) return 2;
    if (init == loginFirm) return 1;
    return 0;
}

QString CReportItem::TypeText() const { return Letter(type); }

// The name depends on whose view is shown: '1' and '2' swap the same two names, and so do '5' and
// '6'. So '1' seen as own and '2' seen as not own both read "BS". KindMaskBit groups the actions
// in the same way.
QString CReportItem::RepoActionName(char repoAction, bool own)
{
    switch (repoAction) {
    case '1': return own ? QStringLiteral("BS") : QStringLiteral("LS");
    case '2': return own ? QStringLiteral("LS") : QStringLiteral("BS");
    case '3': return own ? QStringLiteral("RS") : QStringLiteral("AS");
    case '5': return own ? QStringLiteral("BM") : QStringLiteral("LM");
    case '6': return own ? QStringLiteral("LM") : QStringLiteral("BM");
    case '7': return own ? QStringLiteral("RM") : QStringLiteral("AM");
    default: return QString();
    }
}

// IsOwn holds for ownership 1 alone, so a repo with the login firm on both sides (3) takes the
// not-own name.
QString CReportItem::GetRepoActionName() const { return RepoActionName(repo_action, IsOwn()); }

QString CReportItem::GetFirmsText() const
{
    auto side = [](const CReportOwnerData& s) {
        // Firm A with pair P1 against firm B without a pair gives "A(P1)-B".
        return s.pair.isEmpty() ? s.name : s.name + u'(' + s.pair + u')';
    };
    return side(initiator) + u'-' + side(confirmer);
}

QString CReportItem::GetFirmPairText() const { return initiator.name + u'-' + confirmer.name; }

bool CReportItem::GetAmount(const CurRate* viewRate, BcdPrice16& amount) const
{
    IssueRow issue(issue_name);
    if (!issue.Fetch()) {
        // The output is set on failure too, so a caller that ignores the result still gets a
        // defined zero.
        amount = BcdPrice16::Zero();
        return false;
    }
    amount = PriceInView(price, issue, viewRate);
    return true;
}

long double CReportItem::AmountKeyUSD() const
{
    // The instrument is looked up on every call, so sorting by this key costs two lookups for each
    // comparison.
    IssueRow issue(issue_name);
    if (!issue.Fetch()) return 0;
    return AmountKeyInUSD(price, issue.price_currency, !issue.HasConvertiblePrices());
}

QString CReportItem::GetColumnText(int column, const CurRate* viewRate) const
{
    switch (column) {
    case 0: return issue_name;
    // A repo shows its action name; any other report joins two letters, so action S with type Q
    // reads "SQ".
    case 1: return IsRepo() ? GetRepoActionName() : Letter(initiator.action) + Letter(type);
    case 2: return TradeStatusMnemonicFor(status, ownership);
    case 3: return GetFirmsText();
    case 4: {
        BcdPrice16 amount;
        // An unknown instrument leaves the cell blank, so the zero from GetAmount is not shown as
        // a price.
        if (!GetAmount(viewRate, amount)) return QString();
        return DecimalText(amount, 5, true);
    }
    case 5: return DecimalText(qty, 0);
    case 6: return DecimalText(volume, 2, true) + u' ' + payment_currency;
    case 7: return DateText(delivery_date);
    // Padded with zeros to nine digits: id 42 reads "000000042".
    case 8: return QString::asprintf("%09u", id);
    case 9: return QStringView(trade_moment.FormatDateTime()).toString();
    case 10: return dcc;
    case 11: {
        // When the login firm is the initiator only, the confirmer's memo leads; in the other
        // cases the initiator's does. An empty leading memo is dropped together with its
        // separating space.
        const CReportOwnerData& first = ownership == 1 ? confirmer : initiator;
        const CReportOwnerData& second = ownership == 1 ? initiator : confirmer;
        return first.memo.isEmpty() ? second.memo : first.memo + u' ' + second.memo;
    }
    default: return QString();
    }
}

QString CReportItem::GetListColumnText(int column, const CurRate* viewRate) const
{
    QString text = GetColumnText(column, viewRate);
    // Qty, and the Amount's figure (its currency code stays).
    if (column == 5 || column == 6) FormatLeadingFigure(text);
    return text;
}

// Numbers its columns independently of GetColumnText, so an index must not be passed from one to
// the other. Volume stands without its currency here because column 7 carries it, and the status
// text does not depend on the ownership as it does in the report list.
QString CReportItem::GetDetailColumnText(int column, const CurRate* viewRate) const
{
    switch (column) {
    case 0: return QString::asprintf("%09u", id);
    case 1: return issue_name;
    case 2: return Letter(initiator.action);
    case 3: {
        BcdPrice16 amount;
        if (!GetAmount(viewRate, amount)) return QString();
        return DecimalText(amount, 5, true);
    }
    case 4: return DecimalText(qty, 0);
    case 5: return DecimalText(volume, 2, true);
    case 6: return price_currency;
    case 7: return payment_currency;
    case 8: return DecimalText(price_rate, 6, true);
    case 9: return DecimalText(payment_rate, 6, true);
    case 10: return QString::number(clear);
    case 11: return dcc;
    case 12: return QStringView(trade_moment.FormatDateHourMinute()).toString();
    case 13: return QStringView(affirm_moment.FormatDateHourMinute()).toString();
    case 14: return QStringView(delivery_date.FormatDateTimeCs()).toString();
    case 15: return TradeStatusMnemonic(status);
    case 16: return Letter(type);
    case 17: return QString::number(ownership);
    default: return QString();
    }
}

QString CReportItem::GetPaneColumnText(int column) const
{
    switch (column) {
    case 0:
        if (IsRepo()) return GetRepoActionName();
        // Only type Q is added to the action letter; other types show the action alone.
        return Letter(initiator.action) + (type == 'Q' ? QStringLiteral("Q") : QString());
    case 1: return issue_name;
    default: return QString();
    }
}

QString CReportItem::GetConfirmedColumnText(int column) const
{
    switch (column) {
    // Unlike the pending pane, this one does not replace the letters of a repo with its action
    // name, and it shows type A as well as Q.
    case 0: return Letter(initiator.action) + ((type == 'Q' || type == 'A') ? Letter(type) : QString());
    case 1: return issue_name;
    default: return QString();
    }
}

// Takes sort codes, not GetColumnText's column numbers. From 5 to 11 the codes run one ahead: 6
// compares qty, which GetColumnText shows as 5. Code 9 and the initial -1 reach the default and
// leave the order to the ids. Numbers and times are compared as values, since their texts would
// not sort by size.
int CReportItem::Compare(const CReportItem& other, int column) const
{
    int c = 0;
    switch (column) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 12: c = CmpText(GetColumnText(column, nullptr), other.GetColumnText(column, nullptr)); break;
    case 5: c = Cmp(AmountKeyUSD(), other.AmountKeyUSD()); break;
    case 6: c = CmpDecimal(qty, other.qty); break;
    case 7: c = CmpDecimal(volume, other.volume); break;
    case 8: c = CmpTime(delivery_date, other.delivery_date); break;
    case 10: c = CmpTime(trade_moment, other.trade_moment); break;
    case 11: c = CmpText(dcc, other.dcc); break;
    default: break;
    }
    return c != 0 ? c : Cmp(id, other.id);
}

bool CReportItem::Less(const CReportItem& other) const
{
    // The direction is applied to the finished comparison, id tie-break included.
    return LessByDirection(Compare(other, ReportListSort::Column()), ReportListSort::Direction());
}

bool CReportItem::NeedsAction() const
{
    // Both conditions are needed: status 4 passes for ownership 2 but fails for a report between
    // two other firms.
    return ownership >= 1 && ownership <= 3 && IsOneOf(status, {1, 3, 4, 14, 19, 21, 22, 23, 24, 25, 26});
}

int CReportItem::PaneRank(const PackedTime& serverTime) const
{
    if (!IsRepo()) return 2;
    if (!IsOneOf(status, {19, 21, 22})) return 3;
    const std::int32_t days = PackedTimeDiff(delivery_date, serverTime, PT_DAY);
    // For a repo in status 19, 21 or 22, a day difference from 0 to 5 gives rank 5, so it sorts
    // behind everything else; 6 or -1 gives rank 1 and sorts first.
    return days >= 0 && days <= 5 ? 5 : 1;
}

int CReportItem::PaneRank() const { return PaneRank(ServerTimeNow()); }

// Ranks are taken at the current server time, so two unchanged rows can swap places when the day
// changes. Within a rank the higher id comes first: 12 before 10.
bool CReportItem::PaneLess(const CReportItem& other) const
{
    const int a = PaneRank(), b = other.PaneRank();
    if (a != b) return a < b;
    return id > other.id;
}

std::uint32_t CReportItem::Color(int item)
{
    // Valid items are 0 to 75; anything outside gives 0 instead of reading past the array.
    if (item < 0 || item >= static_cast<int>(ReportColors().size())) return 0;
    return ReportColors()[item].load(std::memory_order_relaxed);
}

void CReportItem::LoadColors()
{
    ColorSource& colors = GetColorSource();
    // Covers every item GetTextColor asks for. A rule that uses a new item needs it added here, or
    // its text gets colour 0. Relaxed stores suffice because each colour is an independent value.
    for (int item : {5, 13, 15, 17, 18, 34, 35, 37, 38, 39, 40, 41})
        ReportColors()[item].store(colors.GetColor(ColorGroup, item), std::memory_order_relaxed);
}

std::uint32_t CReportItem::GetTextColor() const
{
    const bool own = IsOwn();
    const bool early = IsOneOf(status, {1, 3});
    const bool late = IsOneOf(status, {14, 24, 26});
    // Items 17 and 15 swap with the viewpoint. In status 1 or 3 the initiator's own report takes
    // 17 and the others 15; in status 4 it is the reverse; in 14, 24 and 26 it is as in 1 and 3.
    if ((early && own) || (status == 4 && !own) || (late && own)) return Color(17);
    if ((early && !own) || (status == 4 && own) || (late && !own)) return Color(15);
    if (status == 11 || status == 5) return Color(18);
    // Read only now, since the statuses settled above do not depend on the date.
    const PackedTime today = ServerTimeNow();
    if (status == 19) {
        // A new delivery date wins over the same-day rule: an own report due today with a new date
        // gets 41, not 15.
        if (!PackedTimeIsEmpty(new_delivery_date)) return Color(own ? 41 : 40);
        if (SameDay(delivery_date, today)) return Color(own ? 15 : 17);
        return Color(5);
    }
    if (status == 21) return Color(own ? 17 : 15);
    // Statuses 22 and 23 mirror each other, so own in one has the colour of not own in the other.
    if (status == 22) return Color(own ? 39 : 38);
    if (status == 23) return Color(own ? 38 : 39);
    if (status == 25) return Color(SameDay(delivery_date, today) ? 37 : 5);
    return Color(5);
}

// Bits 2 to 5 follow the action's displayed name, not its code: own '5' and not-own '6' both read
// "BM" and share bit 2. Bits 0 and 1 serve not-own '7' and '3', while 11 and 12 serve the same
// codes when own.
int CReportItem::KindMaskBit() const
{
    const bool own = IsOwn();
    if (IsRepo()) {
        switch (repo_action) {
        case '7': return own ? 11 : 0;
        case '3': return own ? 12 : 1;
        case '5': return own ? 2 : 4;
        case '6': return own ? 4 : 2;
        case '1': return own ? 3 : 5;
        case '2': return own ? 5 : 3;
        default: return -1;
        }
    }
    static const char kTypes[] = {'A', 'B', 'C', 'I', 'Q'};
    // The position in kTypes is part of the bit number, so its order must not change. Type C is at
    // index 2 and gives 15 for a seller, 8 otherwise. The ranges 6 to 10 and 13 to 17 leave 11 and
    // 12 to the repos.
    for (int i = 0; i < 5; ++i)
        if (type == kTypes[i]) return (initiator.action == 'S' ? 13 : 6) + i;
    return -1;
}

void CReportItem::ExportTo(CFEDataObject& object, void*) const
{
    object.classTag = QStringLiteral("class_CReportItem");
    object.tableName = QStringLiteral("Trade");
    object.exportStep = CFEDataObject::ExportAll;
    // The values below are set by fixed index, 0 for id up to 24 for issue_code, so a column
    // inserted here shifts every later index.
    object.AddColumn(QStringLiteral("id"), 7);
    object.AddColumn(QStringLiteral("issue_name"), 18);
    object.AddColumn(QStringLiteral("action"), 18);
    object.AddColumn(QStringLiteral("price"), BCD_PRICE);
    object.AddColumn(QStringLiteral("qty"), BCD_QUANTITY);
    object.AddColumn(QStringLiteral("volume"), BCD_AMOUNT);
    object.AddColumn(QStringLiteral("repurchase"), BCD_AMOUNT);
    object.AddColumn(QStringLiteral("price_currency"), 18);
    object.AddColumn(QStringLiteral("payment_currency"), 18);
    object.AddColumn(QStringLiteral("price_rate"), BCD_RATE);
    object.AddColumn(QStringLiteral("payment_rate"), BCD_RATE);
    object.AddColumn(QStringLiteral("clear"), 7);
    object.AddColumn(QStringLiteral("dcc"), 18);
    object.AddColumn(QStringLiteral("trade_moment"), 14);
    object.AddColumn(QStringLiteral("affirm_moment"), 14);
    object.AddColumn(QStringLiteral("settlement_date"), 14);
    object.AddColumn(QStringLiteral("new_settlement_date"), 14);
    object.AddColumn(QStringLiteral("status"), 18);
    object.AddColumn(QStringLiteral("type"), 18);
    object.AddColumn(QStringLiteral("type_ext"), 18);
    object.AddColumn(QStringLiteral("repo_action"), 7);
    object.AddColumn(QStringLiteral("ownership"), 7);
    object.AddColumn(QStringLiteral("firm_name"), 18);
    object.AddColumn(QStringLiteral("settl_pair"), 18);
    object.AddColumn(QStringLiteral("issue_code"), 18);
    // Limits the sides to appending their columns. Under ExportAll each would also overwrite the
    // table name and add a row of its own.
    object.exportStep = CFEDataObject::ExportColumns;
    initiator.ExportTo(object);
    confirmer.ExportTo(object);

    // Added after all columns and before the sides' values, which go into the last row.
    const int row = object.AddRows(1);
    object.SetInt(0, row, id);
    object.SetCString(1, row, issue_name);
    object.SetCString(2, row, Letter(initiator.action));
    object.SetDecimal(3, row, price.data(), BCD_PRICE);
    object.SetDecimal(4, row, qty.data(), BCD_QUANTITY);
    object.SetDecimal(5, row, volume.data(), BCD_AMOUNT);
    object.SetDecimal(6, row, repurchase.data(), BCD_AMOUNT);
    object.SetCString(7, row, price_currency);
    object.SetCString(8, row, payment_currency);
    object.SetDecimal(9, row, price_rate.data(), BCD_RATE);
    object.SetDecimal(10, row, payment_rate.data(), BCD_RATE);
    object.SetInt(11, row, clear);
    object.SetCString(12, row, dcc);
    object.SetTime(13, row, trade_moment);
    object.SetTime(14, row, affirm_moment);
    object.SetTime(15, row, delivery_date);
    object.SetTime(16, row, new_delivery_date);
    object.SetCString(17, row, TradeStatusMnemonic(status));
    object.SetCString(18, row, Letter(type));
    object.SetCString(19, row, Letter(type_ext));
    // Exported as the character's number, so '1' becomes 49, whereas type and type_ext go out as
    // letters.
    object.SetInt(20, row, static_cast<unsigned char>(repo_action));
    object.SetInt(21, row, static_cast<std::uint32_t>(ownership));
    QString firm, pair;
    // Seen from the login firm, firm is the counterparty and pair is the login firm's own. If it
    // is on both sides, the initiator's data stands for both; if on neither, the names are joined
    // and pair stays empty.
    switch (ownership) {
    case 1: firm = confirmer.name; pair = initiator.pair; break;
    case 2: firm = initiator.name; pair = confirmer.pair; break;
    case 3: firm = initiator.name; pair = initiator.pair; break;
    default: firm = initiator.name + u'-' + confirmer.name; break;
    }
    object.SetCString(22, row, firm);
    object.SetCString(23, row, pair);
    object.SetCString(24, row, i_code);
    // The sides now find their columns by prefix and fill the row added above.
    object.exportStep = CFEDataObject::ExportValues;
    initiator.ExportTo(object);
    confirmer.ExportTo(object);
    // Restores the full step, so a later export into this object does not start in the values-only
    // stage.
    object.exportStep = CFEDataObject::ExportAll;
}
