/*
 * Turns static tables of column definitions into the column sets of the list windows. Constructors
 * pass a table to the inherited building routine, which measures each sample text, and a record's
 * place in the table becomes the column number that cell texts and sorting use. The Market Minder
 * windows differ: they share one counted instance, so each acquisition needs one Release, and
 * flags decide whether its layout is really read or written. The order-book sets replace the
 * header drawing, and the saved-order set filters its table first. The shared state has no lock
 * and relies on use from the user-interface thread.
 */
#include "ColumnSets.h"

#include "ColorRef.h"
#include "TextMeasurer.h"

#include <QPainter>

#include <iterator>
#include <vector>

namespace {

// Short aliases keep the tables below readable. L is zero, so L | NC equals NC alone: a column is
// left-aligned because both alignment bits are absent, and testing kind & L can never succeed.
constexpr std::uint32_t L = kColumnLeft;
constexpr std::uint32_t C = kColumnCentre;
constexpr std::uint32_t R = kColumnRight;
constexpr std::uint32_t NC = kColumnNoClip;
constexpr std::uint32_t FIRST = kColumnFirst;

// Columns of each set in definition order: sample, width factor (fixed sets only), kind, caption.
const ColumnRecord kInstrumentsColumns[] = {
    {u"WWWWWW", 1, L | NC, u"Instr"},
    {u"WWWWWWWWWWWWWWWWWWWWWWWW", 1, L, u"Name"},
    {u"XXXXXXXXXXXX", 1, L | NC, u"ISIN"},
    {u"XXXXXXXXXXXXXXXX", 1, L | NC, u"Properties"},
    {u"XXXX", 1, C | NC, u"Curr"},
    {u"XXXXX", 1, C | NC, u"P.Curr"},
    {u"XXXXX", 1, C | NC, u"Settle"},
    {u"XXXX", 1, R | NC, u"Days"},
    {u"XXXXXX", 1, C | NC, u"I.Type"},
    {u"XXXX", 1, C | NC, u"Lstg"},
    {u"XXXXXXXXXXXXX", 1, C | NC, u"Registry Date"},
    {u"XXXXXXXXXX", 1, C | NC, u"Cutoffdate"},
    {u"XXXXXXXX", 1, C | NC, u"Depo Acc"},
    {u"0000000000", 1, R | NC, u"Total"},
    {u"00.0000", 1, R | NC, u"Nominal"},
    {u"Off", 1, R | NC, u"Anonym"},
    {u"000.00000", 1, R | NC, u"Risk"}, // five decimals and the margin
};
// The Market Minder's shared set and the Firm Minder's own set.
const ColumnRecord kBidAskColumns[] = {
    {u"MMMMMM", 1, L | NC, u"Instr"}, // seven-character codes such as OFZ2601
    {u"000.0000", 1, R | NC, u"BID"},
    {u"000.0000", 1, R | NC, u"ASK"},
};
// The factors steer how the panes stretch. With a minimum of 20 pixels, "spin" stops growing at
// 40, while a factor of 100 lets the other columns reach 2000, so the extra width of a wide pane
// goes to them.
const ColumnRecord kFirmPriceSizeColumns[] = {
    {u"MMMMM", 100, L | NC, u"Firm"},
    {u"0000.000", 100, R | NC, u"Price"}, // never narrower than a price: "5202.19", "104.847"
    {u"W00", 2, C | NC, u"spin"},
    {u"0000000", 100, R | NC, u"Size"},
};
const ColumnRecord kFirmsColumns[] = {
    {u"MMMMMMMM", 1, L | NC, u"Name"},
    {u"+0 (000) 000-00-00", 1, L | NC, u"Phone"}, // with blanks between the groups
    {u"MMMMMMMMM", 1, L, u"Status"},
    {u"MMMMMMMMMMMM", 1, L, u"Full Name"},
    {u"Off", 1, L, u"Anonym"},
};
// The large factor lets the only column grow to the full width of its list.
const ColumnRecord kNameColumns[] = {
    {u"MMMMMMMM", 100, C | NC, u"Name"},
};
// Record order is a contract: the index is what the list model is asked with and what a sort state
// holds, so inserting a record in the middle renumbers every column after it. The caption is also
// the key in the stored layout. Renaming one makes the stored entry an unknown name, which is
// skipped on loading, and a caption with a comma would break the comma-separated value.
const ColumnRecord kTradesColumns[] = {
    {u"WWWWWW", 1, L | NC, u"Instr"},
    {u"WWW", 1, C | NC, u"Type"},
    {u"00/00/00 00:00:00", 1, R | NC, u"Trade Moment"}, // the moments show their seconds
    {u"00/00/00 00:00:00", 1, R | NC, u"Affirm Moment"},
    {u"0000.0000 USD", 1, R | NC, u"Price"},
    {u"000 000 000", 1, R | NC, u"Qty"}, // drawn in groups of three digits
    {u"WWW", 1, C | NC, u"Stat"}, // any three-letter state
};
const ColumnRecord kOrdersColumns[] = {
    {u"WWWWWW", 1, L | NC, u"Instr"},
    {u"WWWWWWW", 1, L | NC, u"Issue"},
    {u"WWWWWW", 1, R | NC, u"Customer"},
    {u"0000.0000", 1, R | NC, u"Bid"},
    {u"0000.0000", 1, R | NC, u"Ask"},
    {u"XXXXXXXX", 1, C | NC, u"Curr/Reg"},
    {u"000000000", 1, C | NC, u"Quantity"},
    {u"000000000", 1, C | NC, u"Rsrv Qty"},
    {u"00/00/00 00:00:00", 1, C | NC, u"Moment"}, // with its seconds
    {u"XXXXXXXXX", 1, C | NC, u"Order Type"},
    {u"XXXXX", 1, C | NC, u"Stop"},
    {u"xxxxxxxxxxxxxx", 1, C | NC, u"Memo"},
};
// Samples contain the blanks between digit groups, because the starting width is measured from the
// sample exactly as written.
const ColumnRecord kReportsColumns[] = {
    {u"XXXXXXX", 1, L | NC, u"Instr"},
    {u"XXX", 1, L | NC, u"Act"},
    {u"XXXX", 1, C | NC, u"Stat"},
    {u"TRNMM(trn1mm)-TRNMM(trn1mm)", 1, C | NC, u"Firms"},
    {u"0000.0000 USD", 1, R | NC, u"Price"},
    {u"00 000 000", 1, R | NC, u"Qty"},                // quantity and amount are drawn in
    {u"0 000 000 000.00 USD", 1, R | NC, u"Amount"}, // groups of three digits
    {u"00/00/0000", 1, R | NC, u"Settle"},
    {u"0000000000", 1, R | NC, u"Trans"},
    {u"00/00/0000 00:00:00", 1, R | NC, u"Moment"},
    {u"WWW", 1, R | NC, u"Clr"}, // any currency code
    {u"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 1, L | NC, u"Memo"},
};
const ColumnRecord kNewsColumns[] = {
    {u"00/00/0000 00:00", 1, L | NC, u"Moment"},
    {u"XXXXXXXXXX", 1, C | NC, u"Source"},
    {u"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", 1, L | NC, u"Subject"}, // a subject line
};
const ColumnRecord kActInstrColumns[] = {
    {u"MM", 1, C | NC, u"Act"},
    {u"MMMMMM", 1, L | NC, u"Instr"},
};
const ColumnRecord kCallsColumns[] = {
    {u"WWWWWWWWWW", 1, L | NC, u"Calls"},
};
const ColumnRecord kWksColumns[] = {
    {u"MMMMM", 1, L | NC, u"Firm"},
    {u"MMMMMMMM", 1, L | NC, u"Wks"},
    {u"MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM", 1, L, u"Property"},
    {u"MMMM", 1, L, u"Versions"},
    {u"MM", 1, C, u"Language"},
};
const ColumnRecord kRegistryColumns[] = {
    {u"MMMMMMMMMMMMMMMMMMMM", 1, L | NC, u"Section"}, // the sections' titles
    {u"MMMMMMMMMM", 1, L | NC, u"Name"},
    {u"MMMMMMMMMMM", 1, L, u"Value"},
};
// FIRST acts when a stored layout is read: a "Visible" list of Name,Value,Section comes out as
// Section, Name, Value. The record also stands first here, so the fallback that shows every
// definition in table order gives the same leading column.
const ColumnRecord kRegistryAreaColumns[] = {
    {u"MMMMMM", 1, L | NC | FIRST, u"Section"},
    {u"MMMMMMMMMM", 1, L | NC, u"Name"},
    {u"MMMMMMMMMMM", 1, L, u"Value"},
    {u"MMMMM", 1, C, u"Area"},
};
const ColumnRecord kAssetIOColumns[] = {
    {u"88/88/88 88:88:88", 100, L | NC, u"Moment"}, // 8 for the widest digit of the list font
    {u"MMM", 100, L | NC, u"Code"},
    {u"MMMMMM", 100, L | NC, u"Customer"},
    {u"MMMMMMM", 100, L | NC, u"Instr"},
    {u"MMMMMMMMMMMM", 100, L | NC, u"Issue"},
    {u"MMMMMMMM", 100, R | NC, u"Amount"},
    {u"MMMMMMMMMMMMMMMMM", 100, R | NC, u"Account"},
    {u"MMMMMMMM", 100, L | NC, u"Status"},
};
const ColumnRecord kQuoteEntryColumns[] = {
    {u"MMMMMM", 100, L | NC, u"Customer"},
    {u"MMM", 100, L | NC, u"Type"},
    {u"MMMMM", 100, R | NC, u"Price"},
    {u"MMMMMM", 100, R | NC, u"Quantity"},
    {u"MMMMMMMM", 100, R | NC, u"(Max)Amount"},
};
const ColumnRecord kPickNameColumns[] = {
    {u"MMMMMMMMMMM", 100, C | NC, u"Name"},
};
const ColumnRecord kStatusNameColumns[] = {
    {u"MMMMMM", 100, C | NC, u"Status"},
    {u"MMMMMMMMMMM", 100, L | NC, u"Name"},
};
const ColumnRecord kEventsColumns[] = {
    {u"01/01/01 01:01:01", 1, L | NC, u"Moment"},
    {u"MMMMM", 1, L | NC, u"Firm"},
    {u"WWWWW", 1, L | NC, u"Wks"},
    {u"LOGIN[LOGINOK]", 1, L, u"Cat."}, // as wide as the system's longest category
    {u"MMMM", 1, C | NC, u"Svr"},
    {u"MMMMMMMMMMMMMMMMMMMMMMMMMMMMMM", 1, L, u"In"},
    {u"MMMMMMMMMMMMMMMMMMMMMMMMMMMMMM", 1, L, u"Out"},
};
const ColumnRecord kSettlPairColumns[] = {
    {u"XXXXXXX", 1, L | NC, u"Pair"},
    {u"XXXX", 1, L | NC, u"Curr"},
    {u"XXXXXXXX", 1, L | NC, u"Bank Grp"},
    {u"XXXXXXXX", 1, L | NC, u"Depo Grp"},
    {u"XXXXXX", 1, L | NC, u"Firm"},
    {u"XXXXXXXXX", 1, L | NC, u"Depo Code"},
    {u"XXXXXXXXXXXXXXXXXXXX", 1, L | NC, u"Depo Account"},
    {u"XXXXX", 1, L | NC, u"I_out"},
    {u"XXXXXXXXX", 1, L | NC, u"Bank Code"},
    {u"XXXXXXXXXXXXXXXXXXXXX", 1, L | NC, u"Bank Account"},
    {u"XXXXX", 1, L | NC, u"M_out"},
    {u"X", 1, L | NC, u"B/S Enbl"},
    {u"X", 1, L, u"Iss Type Enbl"},
};
const ColumnRecord kOrderBookColumns[] = {
    {u"XXXXXXXX", 100, L | NC, u"Customer"},
    {u"XXXXXXX", 100, R | NC, u"Quantity"},
    {u"XXXXXXXX", 100, R | NC, u"Rsrv. Qty"},
    {u"XXXXXX", 100, R | NC, u"Price"},
    {u"XXXXXX", 100, R | NC, u"Stop"},
    {u"XXXXXXXXX", 100, L | NC, u"Order Type"},
};
const ColumnRecord kQuoteBookColumns[] = {
    {u"XXXXXXX", 100, L | NC, u"Customer"},
    {u"XXXXXX", 100, R | NC, u"Price"},
    {u"XXXXX", 100, R | NC, u"Quantity"},
    {u"XXXXX", 100, R | NC, u"Rsrv. Qty"},
};
const ColumnRecord kAssetsColumns[] = {
    {u"XXXXXXXX", 1, L | NC, u"Customer"},
    {u"MMMMMM", 1, L | NC, u"Instr"}, // seven-character codes such as OFZ2601 and MOS0724
    {u"XXXXXXXXXXXX", 1, L | NC, u"Issue"},
    {u"1 000 000 000", 1, R | NC, u"Available"},
    {u"1 000 000 000", 1, R | NC, u"Blocked"},
    {u"1 000 000 000", 1, R | NC, u"Total"},
    {u"1 000 000 000", 1, R | NC, u"Initial"},
    {u"1 000 000", 1, L | NC, u"Buy Av"},
    {u"1 000 000", 1, L | NC, u"Buy Qty"},
    {u"1 000 000", 1, R | NC, u"Buy Am"},
    {u"1 000 000", 1, R | NC, u"Sell Av"},
    {u"1 000 000", 1, R | NC, u"Sell Qty"},
    {u"1 000 000", 1, R | NC, u"Sell Am"},
};
const ColumnRecord kAdminAssetsColumns[] = {
    {u"XXXXXX", 1, L | NC, u"Code"},
    {u"XXXXXXXXXXXXXXXXXXXX", 1, L | NC, u"Account"},
    {u"XXXXXX", 1, L | NC, u"Curr/Instr"},
    {u"XXXXXXXXXXXX", 1, L | NC, u"Issue"}, // twelve characters, as an ISIN
    {u"XXXXXX", 1, L | NC, u"Firm"},
    {u"XXX", 1, L | NC, u"Type"},
    {u"XXXXXX", 1, L | NC, u"Accounts"},
    {u"XXXXXXXXXXXXXX", 1, L | NC, u"Free"},
    {u"XXXXXXXXXXXXXX", 1, L | NC, u"Blocked"},
    {u"XXXXXXXXXXXXXX", 1, L | NC, u"Initial"},
};
const ColumnRecord kBondsColumns[] = {
    {u"WWWWWW", 1, L | NC, u"Instr"}, // as the Instruments tab's
    {u"99/99/9999", 1, L | NC, u"Delivery Date"}, // a whole date
    {u"0 000.00000", 1, L | NC, u"Nkd1"}, // five decimals, drawn in groups of three digits
};
const ColumnRecord kSaveOrdersColumns[] = {
    {u"99999999", 1, L | NC, u"ID"},
    {u"99:99:99 99/99/9999", 1, C | NC, u"Moment"},
    {u" A ", 1, C | NC, u"Firm"},
    {u"XXXXXXX", 1, C | NC, u"Instr"},
    {u"XXXXXXX", 1, C | NC, u"Type"},
    {u"99999.9999", 1, R | NC, u"Price"},
    {u"99999999", 1, R | NC, u"Qty"},
    {u" X ", 1, C | NC, u"Cond"},
    {u"XXX", 1, C | NC, u"DCC"},
    {u"WWWWWWW", 1, C | NC, u"Settl"},
    {u"WWWWWWW", 1, C | NC, u"Lstg"},
};
// Rows are picked by index in the SavedOrderColumnSet constructor, so kSavedOrderMomentColumn has
// to follow any change of order here.
const ColumnRecord kSavedOrderColumns[] = {
    {u"XXX", 100, C, u"Sel"},
    {u"X00/00/0000 00:00X", 100, L | NC, u"Moment"},
    {u"WWWWWWW", 100, L | NC, u"Instr"},
    {u"RF0000000000", 100, L | NC, u"Issue"},
    {u"XXX", 100, C, u"Act"},
    {u"XXXXXXXXX", 100, L | NC, u"Customer"},
    {u"00000.00000", 100, R | NC, u"Price"},
    {u"00000000.00000", 100, R | NC, u"Quantity"},
    {u"00000000.00000", 100, R | NC, u"Rsrv Qty"},
    {u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 100, L, u"System message"},
};
// Zero-based index of "Moment" in the table above. If a record is inserted before it and this
// stays 1, the restore list loses the wrong column.
constexpr int kSavedOrderMomentColumn = 1;
const ColumnRecord kLegalLimitColumns[] = {
    {u"XXXXXXXX", 1, L | NC, u"Firm"},
    {u"XXXXXXXXXXXXXXX", 1, C | NC, u"Free"},
    {u"XXXXXXXXXXXXXXX", 1, C | NC, u"Initial"},
    {u"XXXXXXXXXXXXXXX", 1, C | NC, u"Total"},
};

// Null exactly while g_sharedHolders is 0: AcquireSharedColumnSet creates the set before counting,
// and Release clears the pointer when the count returns to 0.
BidAskColumnSet* g_sharedBidAsk = nullptr;
int g_sharedHolders = 0;
// Program-wide: set by the first save of any holder and never cleared during the run.
bool g_sharedSaved = false;

} // namespace

// Table must be an array, not a pointer, because InitFromTable deduces the record count from the
// array type. The virtual InitFromRecords is reached during construction, so it runs the version
// of the class being built or its base, never one overridden in a further derived class.
#define VORNA_COLUMN_SET_CTOR(Name, Table)                                                                  \
    Name::Name() { InitFromTable(Table); }

// The base class chosen in the header decides how a table is read: sets derived from ColumnSet
// ignore the factor, while those derived from FixedColumnSet use it to set the maximum width.
VORNA_COLUMN_SET_CTOR(InstrumentsColumnSet, kInstrumentsColumns)
VORNA_COLUMN_SET_CTOR(FirmsColumnSet, kFirmsColumns)
VORNA_COLUMN_SET_CTOR(NameColumnSet, kNameColumns)
VORNA_COLUMN_SET_CTOR(TradesColumnSet, kTradesColumns)
VORNA_COLUMN_SET_CTOR(OrdersColumnSet, kOrdersColumns)
VORNA_COLUMN_SET_CTOR(ReportsColumnSet, kReportsColumns)
VORNA_COLUMN_SET_CTOR(NewsColumnSet, kNewsColumns)
VORNA_COLUMN_SET_CTOR(ActInstrColumnSet, kActInstrColumns)
VORNA_COLUMN_SET_CTOR(CallsColumnSet, kCallsColumns)
VORNA_COLUMN_SET_CTOR(WksColumnSet, kWksColumns)
VORNA_COLUMN_SET_CTOR(RegistryColumnSet, kRegistryColumns)
VORNA_COLUMN_SET_CTOR(RegistryAreaColumnSet, kRegistryAreaColumns)
VORNA_COLUMN_SET_CTOR(AssetIOColumnSet, kAssetIOColumns)
VORNA_COLUMN_SET_CTOR(QuoteEntryColumnSet, kQuoteEntryColumns)
VORNA_COLUMN_SET_CTOR(PickNameColumnSet, kPickNameColumns)
VORNA_COLUMN_SET_CTOR(StatusNameColumnSet, kStatusNameColumns)
VORNA_COLUMN_SET_CTOR(EventsColumnSet, kEventsColumns)
VORNA_COLUMN_SET_CTOR(BidAskColumnSet2, kBidAskColumns)
VORNA_COLUMN_SET_CTOR(SettlPairColumnSet, kSettlPairColumns)
VORNA_COLUMN_SET_CTOR(OrderBookColumnSet, kOrderBookColumns)
VORNA_COLUMN_SET_CTOR(AssetsColumnSet, kAssetsColumns)
VORNA_COLUMN_SET_CTOR(AdminAssetsColumnSet, kAdminAssetsColumns)
VORNA_COLUMN_SET_CTOR(BondsColumnSet, kBondsColumns)
VORNA_COLUMN_SET_CTOR(SaveOrdersColumnSet, kSaveOrdersColumns)
VORNA_COLUMN_SET_CTOR(LegalLimitColumnSet, kLegalLimitColumns)

#undef VORNA_COLUMN_SET_CTOR

// ---- The shared Market Minder set ----

BidAskColumnSet::BidAskColumnSet() { InitFromTable(kBidAskColumns); }

// The pointer is counted, not owned outright: a holder gives it back through Release and must not
// delete it. Widths, order and scroll offset live in the one instance, so a change made through
// one holder is seen by all.
BidAskColumnSet* AcquireSharedColumnSet()
{
    if (!g_sharedBidAsk)
        g_sharedBidAsk = new BidAskColumnSet;
    // Counted only after the set exists, so an exception while building leaves the count at 0 and
    // the pointer null.
    ++g_sharedHolders;
    return g_sharedBidAsk;
}

int BidAskColumnSet::HolderCount() { return g_sharedHolders; }

void BidAskColumnSet::Release()
{
    // A release without a matching acquisition must not free the set under its other holders.
    if (this != g_sharedBidAsk || g_sharedHolders <= 0)
        return;
    // With two holders the first Release lowers the count to 1 and keeps the set; the second
    // reaches 0 and destroys it.
    if (--g_sharedHolders == 0) {
        // Cleared before the deletion so that the next acquisition builds a new set instead of
        // returning a dangling pointer. After delete this, no member may be touched.
        g_sharedBidAsk = nullptr;
        delete this;
    }
}

// A second read would replace the visible list and undo changes made in a window that is already
// open. Later calls therefore ignore their arguments and answer true, even if the first read
// answered false. The flag belongs to the instance, so a set built after the last Release reads
// the profile again.
bool BidAskColumnSet::LoadLayout(const ProfileFile& profile, const QString& section)
{
    if (loaded_)
        return true;
    loaded_ = true;
    // The qualified name selects the base version; an unqualified call would come back to this
    // override, find loaded_ set and read nothing.
    return ColumnSet::LoadLayout(profile, section);
}

// The flag is global rather than a member, so it outlives the set: if all windows close and a new
// set is built later, its layout is still not written. Skipped calls answer true as well.
bool BidAskColumnSet::SaveLayout(ProfileWriteGuard& guard, const QString& section)
{
    if (g_sharedSaved)
        return true;
    g_sharedSaved = true;
    return ColumnSet::SaveLayout(guard, section);
}

// Leaves the holder count and the loaded_ flag of a living set as they are.
void vorna::detail::ResetSharedColumnSetSaveFlag() { g_sharedSaved = false; }

// ---- Order-book panes ----

FirmPriceSizeColumnSet::FirmPriceSizeColumnSet()
{
    InitFromTable(kFirmPriceSizeColumns);
    // Has to come after InitFromTable, which sets a header height of its own from the list font.
    // The division drops the remainder: a text height of 13 gives a strip of 6 pixels.
    SetHeaderHeight(GetTextMeasurer().TextHeight(StockVariableFont(), QStringLiteral("X")) / 2);
}

void FirmPriceSizeColumnSet::SetFont(const LogFont& font)
{
    // Uses the same table as the constructor, so column numbers stay the same. BuildColumns takes
    // the given font, whereas InitFromTable would measure in the program's list font.
    BuildColumns(font, int(std::size(kFirmPriceSizeColumns)), kFirmPriceSizeColumns);
}

// Paints lines only: the background colour is ignored and nothing is filled, so whatever lies
// under the strip stays visible between them.
void FirmPriceSizeColumnSet::DrawHeader(QPainter& painter, const QColor&) const
{
    painter.save();
    const QColor light = ToQColor(GetSysColor(COLOR_BTNHIGHLIGHT));
    const QColor shadow = ToQColor(GetSysColor(COLOR_BTNSHADOW));
    const QColor dark = ToQColor(GetSysColor(COLOR_3DDKSHADOW));
    const int w = GetTotalWidth();
    const int h = GetHeaderHeight();
    // Half the strip's height is also half the width of a notch, so the notches keep their
    // proportions when the height changes.
    const int half = h / 2;
    // A sunken strip: shadow along the top and left, light along the bottom and right.
    painter.setPen(shadow);
    painter.drawLine(w, 0, 0, 0);
    painter.drawLine(0, 0, 0, h - 1);
    // The light lines come second and so take the two corners they share with the shadow lines,
    // bottom left and top right.
    painter.setPen(light);
    painter.drawLine(0, h - 1, w - 1, h - 1);
    painter.drawLine(w - 1, h - 1, w - 1, -1);
    // A notch at each border between two columns, its point at the bottom.
    int x = 0;
    // Stops before the last column, whose right edge is the end of the strip: four columns give
    // three notches, and one column or none gives no notch.
    for (int i = 0; i + 1 < GetCount(); ++i) {
        // GetWidth cuts the stored fractional width to whole pixels, so widths of 40.7 and 30.6
        // put the borders at 40 and 70, not 71.
        x += GetWidth(i);
        painter.setPen(shadow);
        // For a height of 8 and a border at 50, half is 4: the left side runs from (50, 7) to (46,
        // 1), the top from there to (54, 1), and the right side from (50, 7) to (54, 1). The dark
        // side is drawn last and so covers the tip.
        painter.drawLine(x, h - 1, x - half, 1);
        painter.setPen(light);
        painter.drawLine(x - half, 1, x + half, 1);
        painter.setPen(dark);
        painter.drawLine(x, h - 1, x + half, 1);
    }
    painter.restore();
}

QuoteBookColumnSet::QuoteBookColumnSet() { InitFromTable(kQuoteBookColumns); }

// The empty body suppresses the framed cells that FixedColumnSet would draw; the columns and the
// header height are unaffected.
void QuoteBookColumnSet::DrawHeader(QPainter&, const QColor&) const {}

// Mode 0 keeps all ten columns; any other mode leaves out "Moment" and moves the later ones down
// by one, so "Instr" is column 2 in the first case and 1 in the second. A fixed set reports these
// shifted numbers as definition indexes, so the list model must number its cells for the same
// mode.
SavedOrderColumnSet::SavedOrderColumnSet(int mode)
{
    std::vector<ColumnRecord> records;
    for (int i = 0; i < int(std::size(kSavedOrderColumns)); ++i)
        if (mode == 0 || i != kSavedOrderMomentColumn) records.push_back(kSavedOrderColumns[i]);
    // Called directly because the count is known only at run time, which InitFromTable cannot
    // take. The vector may end with the constructor: the set keeps measured widths, kinds and its
    // own caption strings, not the records.
    InitFromRecords(int(records.size()), records.data());
}

// Every call makes a separate set that the caller must pass on or release, so the two lists keep
// independent widths, order and scroll offset, unlike holders of the shared set.
ColumnSet* NewTradeListColumns() { return new ActInstrColumnSet; }
