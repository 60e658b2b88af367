/*
 * Shows one firm's quotes with bid and ask side by side. Each record carries one side; InsertRow
 * merges the two by instrument and settlement pair into one line, except for signed-trading and
 * MUL instruments, where each quote gets its own line under a header. Updates and deletions find
 * their line by key, side and quote id, where id 0 means that the side is empty. All this relies
 * on sorted lines. SetFirm, also reached by dropped data, changes the firm that forms both range
 * bounds and reopens the subscription.
 */
#include "OwnQuoteItem.h"

#include "CFEDataObject.h"
#include "CodePage.h"
#include "CommConnection.h"
#include "DataPorts.h"
#include "IssueCache.h"
#include "IssueRow.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "QuoteItem.h"
#include "RowReader.h"
#include "TradeSupport.h"

#include <algorithm>
#include <cstring>

std::atomic<int> OwnQuotesCacheBase::colorTime{300};
std::atomic<bool> OwnQuotesCacheBase::showContraQuoteOutbounds{false};

using vorna::detail::ReadNarrow;

namespace {

std::atomic<std::uint32_t> gNormal{0};
std::atomic<std::uint32_t> gUp{0};
std::atomic<std::uint32_t> gDown{0};
std::atomic<std::uint32_t> gCatalyst0{0};

// What the own-quotes list accepts when data is dropped or pasted on it.
const DropAcceptEntry kOwnQuotesAccepts[] = {
    {1, "Firm", ""},
    {1, "Limits", ""},
    {1, "Trade", "class_CReportItem"},
    {1, "Quote", "class_CQuoteItem"},
    {1, "Quote", "class_COwnQuoteItem"},
    {1, "Quote", "Alert"},
    {0, nullptr, nullptr},
};

QString OneChar(char c) { return c ? QString(QChar(static_cast<unsigned char>(c))) : QString(); }

double Value(const COwnQuoteItem::Price& p) { return p.ToDouble(); }

// The marks 'U' and 'D' colour a price only while the side is recent; once that lapses, or with
// another mark, it falls back to normal.
std::uint32_t SideColor(bool recent, char mark)
{
    if (recent && mark == 'U') return gUp.load(std::memory_order_relaxed);
    if (recent && mark == 'D') return gDown.load(std::memory_order_relaxed);
    return gNormal.load(std::memory_order_relaxed);
}

bool IsLoginFirm(const QString& firm)
{
    const QString login = CommConnection::GetName1();
    return !login.isEmpty() && login == firm;
}

} // namespace

// ---- COwnQuoteItem -----------------------------------------------------------------------------------

COwnQuoteItem::COwnQuoteItem() : bid(Price::Zero()), ask(Price::Zero()), act_price(Price::Zero()) {}

COwnQuoteItem::COwnQuoteItem(const QString& issueName) : COwnQuoteItem() { issue_name = issueName; }

COwnQuoteItem::COwnQuoteItem(RowReader& r) : COwnQuoteItem()
{
    id = r.GetRowId();
    firm_name = ReadNarrow(r);
    side = r.GetNextChar();
    issue_name = ReadNarrow(r);
    settl_pair = ReadNarrow(r);
    // Price, mark and moment go into locals first because the side read earlier decides which half
    // they fill. Any other side letter leaves both halves at id 0 and price zero, while the shared
    // fields below are still read.
    Price price = Price::Zero();
    r.GetNextBCD(price);
    const char mark = r.GetNextChar();
    PackedTime moment{};
    r.GetNextTime(moment);
    const bool recent = IsRecentMoment(moment, OwnQuotesCacheBase::colorTime.load(), CurrentServerTime());
    if (side == 'A') {
        askId = id, ask = price, askMark = mark, askMoment = moment, askRecent = recent;
    } else if (side == 'B') {
        bidId = id, bid = price, bidMark = mark, bidMoment = moment, bidRecent = recent;
    }
    order_type = r.GetNextUint8();
    catalyst = r.GetNextUint8();
    r.GetNextBCD(act_price);
    all_non = r.GetNextUint8();
    type_wks = r.GetNextUint8();
}

// Returns 1 where a price is out of line: column 0 for a spread above 10% of the bid (bid 100 with
// ask 111 passes, 110 does not), column 1 for a bid below 90% of the inside bid, column 2 for an
// ask more than 10% above the inside ask. A zero price on a tested side, or an instrument that
// cannot be fetched, gives 0.
int COwnQuoteItem::TestAttribute(int column) const
{
    switch (column) {
    case 0:
        return !bid.IsZero() && !ask.IsZero() && (Value(ask) - Value(bid)) * 10 > Value(bid);
    case 1: {
        if (bid.IsZero()) return 0;
        IssueRow issue(issue_name);
        return issue.Fetch() && Value(bid) * 10 < Value(issue.bid_inside_price) * 9;
    }
    case 2: {
        if (ask.IsZero()) return 0;
        IssueRow issue(issue_name);
        return issue.Fetch() && Value(issue.ask_inside_price) * 11 < Value(ask) * 10;
    }
    default: return 0;
    }
}

// The side given by the side letter shows act_price while catalyst is 0; the other side keeps its
// plain price. With order_type 1 an apostrophe marks it, so a text of 101.5 reads '101.5, but an
// empty text stays empty.
QString COwnQuoteItem::SideText(bool askSide, const CurRate* viewRate) const
{
    const bool useAct = catalyst == 0 && side == (askSide ? 'A' : 'B');
    const Price& value = useAct ? act_price : (askSide ? ask : bid);
    QString text = vorna::detail::MinderPriceText(issue_name, value, viewRate);
    if (!text.isEmpty() && useAct && order_type == 1) text.prepend(u'\'');
    return text;
}

QString COwnQuoteItem::GetColumnText(int column, const CurRate* viewRate) const
{
    switch (column) {
    case 0:
        // Sub-rows sit under a header that already names the instrument, so they show only the
        // pair, indented by a blank, and only for the login firm.
        if (!subRow) return issue_name;
        return IsLoginFirm(firm_name) ? u' ' + settl_pair : QString();
    case 1: return SideText(false, viewRate);
    case 2: return SideText(true, viewRate);
    default: return {};
    }
}

std::uint32_t COwnQuoteItem::GetTextColor(int column) const
{
    if (catalyst == 0) return gCatalyst0.load(std::memory_order_relaxed);
    if (column == 1) return SideColor(bidRecent, bidMark);
    if (column == 2) return SideColor(askRecent, askMark);
    return gNormal.load(std::memory_order_relaxed);
}

void COwnQuoteItem::LoadColors()
{
    ColorSource& colors = GetColorSource();
    gNormal.store(colors.GetColor(ColorGroup, 5), std::memory_order_relaxed);
    gUp.store(colors.GetColor(ColorGroup, 13), std::memory_order_relaxed);
    gDown.store(colors.GetColor(ColorGroup, 14), std::memory_order_relaxed);
    gCatalyst0.store(colors.GetColor(ColorGroup, 36), std::memory_order_relaxed);
}

void COwnQuoteItem::ExportTo(CFEDataObject& object, void*) const
{
    object.classTag = QStringLiteral("class_COwnQuoteItem");
    object.tableName = QStringLiteral("Quote");
    struct Column {
        const char* name;
        std::uint32_t type;
    };
    static constexpr Column kColumns[] = {
        {"bid_id", 7},         {"ask_id", 7},         {"is_Ask", 7},      {"firm_name", 18},   {"type", 18},
        {"issue_name", 18},    {"settl_pair", 18},    {"bid_price", BCD_PRICE}, {"ask_price", BCD_PRICE},
        {"bid_change", 18},    {"ask_change", 18},    {"bid_moment", 14}, {"ask_moment", 14},  {"order_type", 7},
        {"catalyst", 7},       {"act_price", BCD_PRICE}, {"all_non", 7},  {"type_wks", 7}};
    for (const Column& c : kColumns) object.AddColumn(QString::fromLatin1(c.name), c.type);
    const int row = object.AddRows(1);
    object.SetInt(0, row, bidId);
    object.SetInt(1, row, askId);
    object.SetInt(2, row, TestAttribute(2) ? 0u : 1u);
    object.SetCString(3, row, firm_name);
    object.SetCString(4, row, OneChar(side));
    object.SetCString(5, row, issue_name);
    // The blank that Normalize put in is only a sort key, so it leaves as an empty text.
    object.SetCString(6, row, noPair ? QString() : settl_pair);
    object.SetDecimal(7, row, bid.data(), BCD_PRICE);
    object.SetDecimal(8, row, ask.data(), BCD_PRICE);
    object.SetCString(9, row, OneChar(bidMark));
    object.SetCString(10, row, OneChar(askMark));
    object.SetTime(11, row, bidMoment);
    object.SetTime(12, row, askMoment);
    object.SetInt(13, row, static_cast<std::uint32_t>(order_type));
    object.SetInt(14, row, static_cast<std::uint32_t>(catalyst));
    object.SetDecimal(15, row, act_price.data(), BCD_PRICE);
    object.SetInt(16, row, all_non);
    object.SetInt(17, row, static_cast<std::uint32_t>(type_wks));
}

bool COwnQuoteItem::RecomputeRecent(int colorTimeSeconds, const PackedTime& now)
{
    const bool a = IsRecentMoment(askMoment, colorTimeSeconds, now);
    const bool b = IsRecentMoment(bidMoment, colorTimeSeconds, now);
    const bool flipped = a != askRecent || b != bidRecent;
    askRecent = a;
    bidRecent = b;
    return flipped;
}

// ---- OwnQuotesCacheBase --------------------------------------------------------------------------------

OwnQuotesCacheBase::OwnQuotesCacheBase(bool useSemaphores, DSConnectionManager& manager)
    : DSTableCache(useSemaphores, manager)
{
    // The merge and the header lines need the lines in order at all times, also while loading.
    SetSortedWhileLoading(true);
    COwnQuoteItem::LoadColors();
}

OwnQuotesCacheBase::~OwnQuotesCacheBase() { Close(); }

void OwnQuotesCacheBase::SetFirm(const QString& firm)
{
    {
        DSLockGuard lock(GetManager(), "OwnQuotesCacheBase::SetFirm");
        firm_ = firm;
        // Cut to 1023 bytes, so that with its terminator the bound takes at most 1024 bytes in the
        // buffer GetRangeLow fills; firm_ keeps the full text.
        firmBound_ = WideToNarrow(firm.toStdU16String()).substr(0, 1023);
    }
    OpenDynamic();
}

QString OwnQuotesCacheBase::GetFirm() const
{
    DSLockGuard lock(GetManager());
    return firm_;
}

void OwnQuotesCacheBase::SetShowAll(bool on)
{
    DSLockGuard lock(GetManager(), "OwnQuotesCacheBase::SetShowAll");
    showAll_ = on;
}

void OwnQuotesCacheBase::LoadSettings() { LoadSettings(AppProfile()); }

void OwnQuotesCacheBase::LoadSettings(const ProfileFile& profile)
{
    // A missing ColorTime keeps the present value as its default, but ShowContraQuoteOutbounds
    // goes off for anything except exactly "ON".
    colorTime.store(profile.GetInt(u"OwnQuotes", u"ColorTime", colorTime.load()));
    showContraQuoteOutbounds.store(profile.GetString(u"OwnQuotes", u"ShowContraQuoteOutbounds") == u"ON");
}

void OwnQuotesCacheBase::SaveSettings() { SaveSettings(ProfileWriteGuard::Instance()); }

void OwnQuotesCacheBase::SaveSettings(ProfileWriteGuard& guard)
{
    guard.Write(std::u16string_view(u"OwnQuotes"), std::u16string_view(u"ShowContraQuoteOutbounds"),
                std::u16string_view(showContraQuoteOutbounds.load() ? u"ON" : u"OFF"));
}

bool OwnQuotesCacheBase::RecomputeRecent()
{
    DSLockGuard lock(GetManager(), "OwnQuotesCacheBase::RecomputeRecent");
    const PackedTime now = CurrentServerTime();
    const int seconds = colorTime.load();
    bool changed = false;
    // RecomputeRecent stands before || so that it runs for each line; the other way round, the
    // first change would stop the rest from being refreshed.
    for (std::int32_t i = 0; i < GetRowCount(); ++i) changed = LineAt(i).RecomputeRecent(seconds, now) || changed;
    return changed;
}

int OwnQuotesCacheBase::CompareKeys(const COwnQuoteItem& a, const COwnQuoteItem& b) const
{
    if (int c = QStringView(a.issue_name).compare(b.issue_name)) return c;
    return QStringView(a.settl_pair).compare(b.settl_pair);
}

// A header has an empty pair, so a quote without a pair gets a blank instead: it then sorts after
// the header and does not compare equal to it. Insert, update and delete each normalize first, or
// their lookups would miss the stored line.
void OwnQuotesCacheBase::Normalize(COwnQuoteItem& row)
{
    if (row.settl_pair.isEmpty()) {
        row.settl_pair = QStringLiteral(" ");
        row.noPair = true;
    }
}

std::int32_t OwnQuotesCacheBase::FirstAt(const COwnQuoteItem& row) const
{
    COwnQuoteItem key(row.issue_name);
    key.settl_pair = row.settl_pair;
    return LowerBound(key); // id 0: before every line of that instrument and pair
}

// Walks the lines with the same instrument and pair, as sub-rows can share both, and picks the one
// holding the quote id on the given side. -1 means a side other than 'A' or 'B', or no such quote.
std::int32_t OwnQuotesCacheBase::FindSideLine(const COwnQuoteItem& row) const
{
    if (row.side != 'A' && row.side != 'B') return -1;
    auto* self = const_cast<OwnQuotesCacheBase*>(this);
    for (std::int32_t i = FirstAt(row); i < self->GetRowCount(); ++i) {
        const COwnQuoteItem& line = RowAt(i);
        if (CompareKeys(line, row) != 0) break;
        if (row.side == 'A' ? line.askId == row.askId : line.bidId == row.bidId) return i;
    }
    return -1;
}

int OwnQuotesCacheBase::InsertRow(COwnQuoteItem& row)
{
    Normalize(row);
    if (Ignored(row)) return 0;
    IssueRow issue(row.issue_name);
    if (!issue.Fetch()) return 0;
    if (issue.IsSignedTrading() || issue.HasPropertyMUL()) {
        // One line per quote, under a header line of the instrument.
        row.subRow = true;
        COwnQuoteItem header(row.issue_name);
        const std::int32_t h = LowerBound(header);
        // The empty pair puts the header first among the instrument's lines, so position h holds
        // it if it exists. The quote's own position is looked up only afterwards, because a new
        // header shifts the lines below it.
        if (!(h < GetRowCount() && RowAt(h).issue_name == row.issue_name && RowAt(h).IsHeader())) PlaceAt(h, header);
        return PlaceAt(LowerBound(row), row);
    }
    const std::int32_t p = FirstAt(row);
    // A merged line holds one quote per side: with bid 15 shown, ask 12 joins it, and a later ask
    // 20 for the same pair takes the place of 12.
    if (p < GetRowCount() && CompareKeys(RowAt(p), row) == 0 && !RowAt(p).IsHeader()) {
        // The other side of a line already shown: merge this side into it.
        COwnQuoteItem& line = LineAt(p);
        if (row.side == 'A') {
            line.askId = row.askId, line.ask = row.ask, line.askMark = row.askMark, line.askMoment = row.askMoment,
            line.askRecent = row.askRecent;
        } else if (row.side == 'B') {
            line.bidId = row.bidId, line.bid = row.bid, line.bidMark = row.bidMark, line.bidMoment = row.bidMoment,
            line.bidRecent = row.bidRecent;
        }
        if (IsReady()) NotifyUpdate(p);
        return 1;
    }
    return PlaceAt(LowerBound(row), row);
}

// Changes only lines already shown: a quote that was not inserted is ignored rather than added.
// FindSideLine has rejected other side letters, so the else branch is surely a bid.
int OwnQuotesCacheBase::UpdateRow(COwnQuoteItem& row)
{
    Normalize(row);
    if (Ignored(row)) return 0;
    const std::int32_t i = FindSideLine(row);
    if (i < 0) return 0;
    COwnQuoteItem& line = LineAt(i);
    if (row.side == 'A') {
        line.askId = row.askId, line.ask = row.ask, line.askMark = row.askMark, line.askMoment = row.askMoment,
        line.askRecent = row.askRecent;
    } else {
        line.bidId = row.bidId, line.bid = row.bid, line.bidMark = row.bidMark, line.bidMoment = row.bidMoment,
        line.bidRecent = row.bidRecent;
    }
    line.act_price = row.act_price;
    line.catalyst = row.catalyst;
    line.order_type = row.order_type;
    if (IsReady()) NotifyUpdate(i);
    return 1;
}

// Rebuilds a deleted quote from its id alone: the line is copied, the matching side set and the
// other side's id and price cleared, which gives DeleteRow the key, side and id it searches by. Id
// 0 must not be searched, as one-sided lines carry it too. With no match, only the id of row is
// set.
void OwnQuotesCacheBase::DeletedRow(std::uint32_t quoteId, COwnQuoteItem& row)
{
    row.id = quoteId;
    if (quoteId == 0) return; // the id of header lines, never of a quote
    for (std::int32_t i = 0; i < GetRowCount(); ++i) {
        const COwnQuoteItem& line = RowAt(i);
        if (line.askId != quoteId && line.bidId != quoteId) continue;
        row = line;
        row.id = quoteId;
        if (line.askId == quoteId) {
            row.side = 'A';
            row.bidId = 0, row.bid = COwnQuoteItem::Price::Zero();
        } else {
            row.side = 'B';
            row.askId = 0, row.ask = COwnQuoteItem::Price::Zero();
        }
        return;
    }
}

int OwnQuotesCacheBase::DeleteRow(const COwnQuoteItem& deleted)
{
    COwnQuoteItem row = deleted;
    Normalize(row);
    if (Ignored(row)) return 0;
    const std::int32_t i = FindSideLine(row);
    if (i < 0) return 0;
    const QString issueName = row.issue_name;
    COwnQuoteItem& line = LineAt(i);
    // With ask 12 and bid 15 on a line, deleting 12 clears the ask and leaves the bid; deleting 15
    // next finds the other id 0 and erases the line.
    const std::uint32_t otherId = row.side == 'A' ? line.bidId : line.askId;
    if (otherId == 0) {
        EraseAt(i);
    } else {
        if (row.side == 'A') line.askId = 0, line.ask = COwnQuoteItem::Price::Zero();
        else line.bidId = 0, line.bid = COwnQuoteItem::Price::Zero();
        if (IsReady()) NotifyUpdate(i);
    }
    // A header left without quote lines goes too.
    const std::int32_t h = LowerBound(COwnQuoteItem(issueName));
    // Counted after the possible erase. The header goes only if the next line belongs to another
    // instrument or there is none; merged lines have no header, so the IsHeader test spares them.
    const std::int32_t count = GetRowCount();
    if (h < count && RowAt(h).issue_name == issueName && RowAt(h).IsHeader() &&
        !(h + 1 < count && RowAt(h + 1).issue_name == issueName))
        EraseAt(h);
    return 1;
}

int OwnQuotesCacheBase::IsCellEmphasized(std::int32_t column)
{
    const COwnQuoteItem* row = CurrentRow();
    // Column 0 stands for a wide spread; for another firm's quotes it is emphasized only when
    // showContraQuoteOutbounds is on, while the price columns are tested for any firm.
    if (column == 0 && !IsLoginFirm(row->firm_name) && !showContraQuoteOutbounds.load()) return 0;
    return row->TestAttribute(column);
}

std::uint32_t OwnQuotesCacheBase::GetCellTextColor(std::int32_t column) { return CurrentRow()->GetTextColor(column); }

const DropAcceptEntry* OwnQuotesCacheBase::GetAcceptTable() { return kOwnQuotesAccepts; }

int OwnQuotesCacheBase::ConsumeData(CFEDataObject& table, std::intptr_t, std::intptr_t)
{
    const int column = table.FindColumn(QStringLiteral("firm_name"));
    if (column < 0) return 0;
    QString firm;
    table.GetText(column, 0, firm);
    SetFirm(firm);
    return 1;
}

const char* OwnQuotesCacheBase::GetRangeLow(char* buffer)
{
    // The size plus 1 copies the terminator. The high end is the same text, which limits the range
    // to this one firm.
    std::memcpy(buffer, firmBound_.c_str(), firmBound_.size() + 1);
    return buffer;
}

const char* OwnQuotesCacheBase::GetRangeHigh(char* buffer) { return GetRangeLow(buffer); }

void OwnQuotesCacheBase::FormatCell(const COwnQuoteItem& row, std::int32_t column, QString& text) const
{
    text = row.GetColumnText(column, nullptr);
}

void OwnQuotesCacheBase::FormatListCell(const COwnQuoteItem& row, std::int32_t column, QString& text,
                                        const CurRate* viewRate) const
{
    text = row.GetColumnText(column, viewRate);
}
