// The column sets of the list windows: every set's columns, the shared Market Minder set, the
// order-book pane set and the cell texts a list reads through a set.
#include "ColumnSets.h"
#include "ColumnsTestSupport.h"

#include "CommonHelpers.h"
#include "DSConnectionManager.h"
#include "DSTableBase.h"
#include "FirmRow.h"
#include "RegistryAreaRow.h"
#include "WorkstationRow.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// One column as a test expects it. Widths are derived from the sample rather than stored: at the
// fixed measurer's 7 pixels a character, "W00" measures 21, and 3 pixels of padding on each side
// make 27. Under that measurer only the sample's length counts, not its letters, so a changed
// sample length here changes the expected width.
struct ExpectedColumn {
    const char* caption;
    const char* kind; // L, C or R, then N for no clip and F for first
    const char16_t* sample;
    // The largest width as a multiple of the starting width: 2 on the 27-pixel spin column allows
    // 54, and 100 on a 41-pixel column allows 4100. Entries of the other sets hold 0, which the
    // tests do not read.
    int factor; // fixed sets only
};

// A column set, the way to build it and what it must contain. The fixed flag has to agree with the
// class that make builds, because it decides whether a test casts to FixedColumnSet or to
// ColumnSet. The name labels failures, serves as the search key in the grouped-figures test and,
// for sets that are not fixed, gives the profile section its name.
struct ExpectedSet {
    const char* name;
    bool fixed;
    // A factory instead of a finished set, so that the widths come from the measurer in force when
    // a test builds it. The same entry then serves both the fixed-measurer tests and the ones that
    // use the installed fonts.
    std::function<ColumnSetPtr()> make;
    std::vector<ExpectedColumn> columns;
};

// Turns the table's letters into the flag bits a set reports, by or-ing one bit for each letter:
// "C N" becomes kColumnCentre | kColumnNoClip, and "L N F" becomes kColumnNoClip | kColumnFirst.
std::uint32_t KindOf(const char* text)
{
    std::uint32_t kind = 0;
    for (const char* p = text; *p; ++p) {
        switch (*p) {
        case 'C': kind |= kColumnCentre; break;
        case 'R': kind |= kColumnRight; break;
        case 'N': kind |= kColumnNoClip; break;
        case 'F': kind |= kColumnFirst; break;
        // L lands here together with the separating spaces: left alignment is the absence of the
        // centre and right bits. A mistyped letter is also skipped, so it would read as a
        // left-aligned column rather than as an error.
        default: break;
        }
    }
    return kind;
}

// Width of the bare text without padding, counted in UTF-16 units; a character outside the basic
// plane would count twice. Blanks count as well, so " A " measures 21 pixels.
int SampleWidth(const char16_t* sample) { return kCharWidth * int(std::char_traits<char16_t>::length(sample)); }

// A column set's starting width: its sample or, where that is wider, its caption, and the padding
// the list leaves on either side of a cell's text.
int StartingWidth(const ExpectedColumn& c)
{
    // The caption matters where the sample is short: "Anonym" has six characters and its sample
    // "Off" three, so the width is 42 + 6 = 48, not 21 + 6 = 27. Fixed sets are checked without
    // this rule: "spin" stays at the 27 pixels of "W00" although the caption is longer.
    const QString caption = QString::fromUtf8(c.caption).trimmed();
    return std::max(SampleWidth(c.sample), kCharWidth * int(caption.size())) +
           2 * kCellTextPadding;
}

// Every list window's columns in definition order: caption, kind, sample text, width factor.
const std::vector<ExpectedSet>& ExpectedSets()
{
    // Built on the first call and kept for the rest of the run, so references and iterators from
    // separate calls belong to the same vector. Most entries create a new object on each make
    // call, but BidAskColumnSet acquires the shared one; a hold left behind would fail the holder
    // count that opens the Market Minder test. SavedOrderColumnSet appears twice because its
    // argument changes the columns: 0 gives ten, 1 gives nine, without Moment.
    static const std::vector<ExpectedSet> sets = {
    {"InstrumentsColumnSet", false, [] { return ColumnSetPtr(new InstrumentsColumnSet); },
     {
         {"Instr", "L N", u"WWWWWW", 0},
         {"Name", "L", u"WWWWWWWWWWWWWWWWWWWWWWWW", 0},
         {"ISIN", "L N", u"XXXXXXXXXXXX", 0},
         {"Properties", "L N", u"XXXXXXXXXXXXXXXX", 0},
         {"Curr", "C N", u"XXXX", 0},
         {"P.Curr", "C N", u"XXXXX", 0},
         {"Settle", "C N", u"XXXXX", 0},
         {"Days", "R N", u"XXXX", 0},
         {"I.Type", "C N", u"XXXXXX", 0},
         {"Lstg", "C N", u"XXXX", 0},
         {"Registry Date", "C N", u"XXXXXXXXXXXXX", 0},
         {"Cutoffdate", "C N", u"XXXXXXXXXX", 0},
         {"Depo Acc", "C N", u"XXXXXXXX", 0},
         {"Total", "R N", u"0000000000", 0},
         {"Nominal", "R N", u"00.0000", 0},
         {"Anonym", "R N", u"Off", 0},
         {"Risk", "R N", u"000.00000", 0},
     }},
    {"BidAskColumnSet", false, [] { return ColumnSetPtr(AcquireSharedColumnSet()); },
     {
         {"Instr", "L N", u"MMMMMM", 0},
         {"BID", "R N", u"000.0000", 0},
         {"ASK", "R N", u"000.0000", 0},
     }},
    {"FirmPriceSizeColumnSet", true, [] { return ColumnSetPtr(new FirmPriceSizeColumnSet); },
     {
         {"Firm", "L N", u"MMMMM", 100},
         {"Price", "R N", u"0000.000", 100},
         {"spin", "C N", u"W00", 2},
         {"Size", "R N", u"0000000", 100},
     }},
    {"FirmsColumnSet", false, [] { return ColumnSetPtr(new FirmsColumnSet); },
     {
         {"Name", "L N", u"MMMMMMMM", 0},
         {"Phone", "L N", u"+0 (000) 000-00-00", 0},
         {"Status", "L", u"MMMMMMMMM", 0},
         {"Full Name", "L", u"MMMMMMMMMMMM", 0},
         {"Anonym", "L", u"Off", 0},
     }},
    {"NameColumnSet", true, [] { return ColumnSetPtr(new NameColumnSet); },
     {
         {"Name", "C N", u"MMMMMMMM", 100},
     }},
    {"TradesColumnSet", false, [] { return ColumnSetPtr(new TradesColumnSet); },
     {
         {"Instr", "L N", u"WWWWWW", 0},
         {"Type", "C N", u"WWW", 0},
         {"Trade Moment", "R N", u"00/00/00 00:00:00", 0},
         {"Affirm Moment", "R N", u"00/00/00 00:00:00", 0},
         {"Price", "R N", u"0000.0000 USD", 0},
         {"Qty", "R N", u"000 000 000", 0},
         {"Stat", "C N", u"WWW", 0},
     }},
    {"OrdersColumnSet", false, [] { return ColumnSetPtr(new OrdersColumnSet); },
     {
         {"Instr", "L N", u"WWWWWW", 0},
         {"Issue", "L N", u"WWWWWWW", 0},
         {"Customer", "R N", u"WWWWWW", 0},
         {"Bid", "R N", u"0000.0000", 0},
         {"Ask", "R N", u"0000.0000", 0},
         {"Curr/Reg", "C N", u"XXXXXXXX", 0},
         {"Quantity", "C N", u"000000000", 0},
         {"Rsrv Qty", "C N", u"000000000", 0},
         {"Moment", "C N", u"00/00/00 00:00:00", 0},
         {"Order Type", "C N", u"XXXXXXXXX", 0},
         {"Stop", "C N", u"XXXXX", 0},
         {"Memo", "C N", u"xxxxxxxxxxxxxx", 0},
     }},
    {"ReportsColumnSet", false, [] { return ColumnSetPtr(new ReportsColumnSet); },
     {
         {"Instr", "L N", u"XXXXXXX", 0},
         {"Act", "L N", u"XXX", 0},
         {"Stat", "C N", u"XXXX", 0},
         {"Firms", "C N", u"TRNMM(trn1mm)-TRNMM(trn1mm)", 0},
         {"Price", "R N", u"0000.0000 USD", 0},
         {"Qty", "R N", u"00 000 000", 0},
         {"Amount", "R N", u"0 000 000 000.00 USD", 0},
         {"Settle", "R N", u"00/00/0000", 0},
         {"Trans", "R N", u"0000000000", 0},
         {"Moment", "R N", u"00/00/0000 00:00:00", 0},
         {"Clr", "R N", u"WWW", 0},
         {"Memo", "L N", u"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 0},
     }},
    {"NewsColumnSet", false, [] { return ColumnSetPtr(new NewsColumnSet); },
     {
         {"Moment", "L N", u"00/00/0000 00:00", 0},
         {"Source", "C N", u"XXXXXXXXXX", 0},
         {"Subject", "L N", u"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", 0},
     }},
    {"ActInstrColumnSet", false, [] { return ColumnSetPtr(new ActInstrColumnSet); },
     {
         {"Act", "C N", u"MM", 0},
         {"Instr", "L N", u"MMMMMM", 0},
     }},
    {"CallsColumnSet", false, [] { return ColumnSetPtr(new CallsColumnSet); },
     {
         {"Calls", "L N", u"WWWWWWWWWW", 0},
     }},
    {"WksColumnSet", false, [] { return ColumnSetPtr(new WksColumnSet); },
     {
         {"Firm", "L N", u"MMMMM", 0},
         {"Wks", "L N", u"MMMMMMMM", 0},
         {"Property", "L", u"MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM", 0},
         {"Versions", "L", u"MMMM", 0},
         {"Language", "C", u"MM", 0},
     }},
    {"RegistryColumnSet", false, [] { return ColumnSetPtr(new RegistryColumnSet); },
     {
         {"Section", "L N", u"MMMMMMMMMMMMMMMMMMMM", 0},
         {"Name", "L N", u"MMMMMMMMMM", 0},
         {"Value", "L", u"MMMMMMMMMMM", 0},
     }},
    {"RegistryAreaColumnSet", false, [] { return ColumnSetPtr(new RegistryAreaColumnSet); },
     {
         {"Section", "L N F", u"MMMMMM", 0},
         {"Name", "L N", u"MMMMMMMMMM", 0},
         {"Value", "L", u"MMMMMMMMMMM", 0},
         {"Area", "C", u"MMMMM", 0},
     }},
    {"AssetIOColumnSet", true, [] { return ColumnSetPtr(new AssetIOColumnSet); },
     {
         {"Moment", "L N", u"88/88/88 88:88:88", 100},
         {"Code", "L N", u"MMM", 100},
         {"Customer", "L N", u"MMMMMM", 100},
         {"Instr", "L N", u"MMMMMMM", 100},
         {"Issue", "L N", u"MMMMMMMMMMMM", 100},
         {"Amount", "R N", u"MMMMMMMM", 100},
         {"Account", "R N", u"MMMMMMMMMMMMMMMMM", 100},
         {"Status", "L N", u"MMMMMMMM", 100},
     }},
    {"QuoteEntryColumnSet", true, [] { return ColumnSetPtr(new QuoteEntryColumnSet); },
     {
         {"Customer", "L N", u"MMMMMM", 100},
         {"Type", "L N", u"MMM", 100},
         {"Price", "R N", u"MMMMM", 100},
         {"Quantity", "R N", u"MMMMMM", 100},
         {"(Max)Amount", "R N", u"MMMMMMMM", 100},
     }},
    {"PickNameColumnSet", true, [] { return ColumnSetPtr(new PickNameColumnSet); },
     {
         {"Name", "C N", u"MMMMMMMMMMM", 100},
     }},
    {"StatusNameColumnSet", true, [] { return ColumnSetPtr(new StatusNameColumnSet); },
     {
         {"Status", "C N", u"MMMMMM", 100},
         {"Name", "L N", u"MMMMMMMMMMM", 100},
     }},
    {"EventsColumnSet", false, [] { return ColumnSetPtr(new EventsColumnSet); },
     {
         {"Moment", "L N", u"01/01/01 01:01:01", 0},
         {"Firm", "L N", u"MMMMM", 0},
         {"Wks", "L N", u"WWWWW", 0},
         {"Cat.", "L", u"LOGIN[LOGINOK]", 0},
         {"Svr", "C N", u"MMMM", 0},
         {"In", "L", u"MMMMMMMMMMMMMMMMMMMMMMMMMMMMMM", 0},
         {"Out", "L", u"MMMMMMMMMMMMMMMMMMMMMMMMMMMMMM", 0},
     }},
    {"BidAskColumnSet2", false, [] { return ColumnSetPtr(new BidAskColumnSet2); },
     {
         {"Instr", "L N", u"MMMMMM", 0},
         {"BID", "R N", u"000.0000", 0},
         {"ASK", "R N", u"000.0000", 0},
     }},
    {"SettlPairColumnSet", false, [] { return ColumnSetPtr(new SettlPairColumnSet); },
     {
         {"Pair", "L N", u"XXXXXXX", 0},
         {"Curr", "L N", u"XXXX", 0},
         {"Bank Grp", "L N", u"XXXXXXXX", 0},
         {"Depo Grp", "L N", u"XXXXXXXX", 0},
         {"Firm", "L N", u"XXXXXX", 0},
         {"Depo Code", "L N", u"XXXXXXXXX", 0},
         {"Depo Account", "L N", u"XXXXXXXXXXXXXXXXXXXX", 0},
         {"I_out", "L N", u"XXXXX", 0},
         {"Bank Code", "L N", u"XXXXXXXXX", 0},
         {"Bank Account", "L N", u"XXXXXXXXXXXXXXXXXXXXX", 0},
         {"M_out", "L N", u"XXXXX", 0},
         {"B/S Enbl", "L N", u"X", 0},
         {"Iss Type Enbl", "L", u"X", 0},
     }},
    {"OrderBookColumnSet", true, [] { return ColumnSetPtr(new OrderBookColumnSet); },
     {
         {"Customer", "L N", u"XXXXXXXX", 100},
         {"Quantity", "R N", u"XXXXXXX", 100},
         {"Rsrv. Qty", "R N", u"XXXXXXXX", 100},
         {"Price", "R N", u"XXXXXX", 100},
         {"Stop", "R N", u"XXXXXX", 100},
         {"Order Type", "L N", u"XXXXXXXXX", 100},
     }},
    {"QuoteBookColumnSet", true, [] { return ColumnSetPtr(new QuoteBookColumnSet); },
     {
         {"Customer", "L N", u"XXXXXXX", 100},
         {"Price", "R N", u"XXXXXX", 100},
         {"Quantity", "R N", u"XXXXX", 100},
         {"Rsrv. Qty", "R N", u"XXXXX", 100},
     }},
    {"AssetsColumnSet", false, [] { return ColumnSetPtr(new AssetsColumnSet); },
     {
         {"Customer", "L N", u"XXXXXXXX", 0},
         {"Instr", "L N", u"MMMMMM", 0},
         {"Issue", "L N", u"XXXXXXXXXXXX", 0},
         {"Available", "R N", u"1 000 000 000", 0},
         {"Blocked", "R N", u"1 000 000 000", 0},
         {"Total", "R N", u"1 000 000 000", 0},
         {"Initial", "R N", u"1 000 000 000", 0},
         {"Buy Av", "L N", u"1 000 000", 0},
         {"Buy Qty", "L N", u"1 000 000", 0},
         {"Buy Am", "R N", u"1 000 000", 0},
         {"Sell Av", "R N", u"1 000 000", 0},
         {"Sell Qty", "R N", u"1 000 000", 0},
         {"Sell Am", "R N", u"1 000 000", 0},
     }},
    {"AdminAssetsColumnSet", false, [] { return ColumnSetPtr(new AdminAssetsColumnSet); },
     {
         {"Code", "L N", u"XXXXXX", 0},
         {"Account", "L N", u"XXXXXXXXXXXXXXXXXXXX", 0},
         {"Curr/Instr", "L N", u"XXXXXX", 0},
         {"Issue", "L N", u"XXXXXXXXXXXX", 0},
         {"Firm", "L N", u"XXXXXX", 0},
         {"Type", "L N", u"XXX", 0},
         {"Accounts", "L N", u"XXXXXX", 0},
         {"Free", "L N", u"XXXXXXXXXXXXXX", 0},
         {"Blocked", "L N", u"XXXXXXXXXXXXXX", 0},
         {"Initial", "L N", u"XXXXXXXXXXXXXX", 0},
     }},
    {"BondsColumnSet", false, [] { return ColumnSetPtr(new BondsColumnSet); },
     {
         {"Instr", "L N", u"WWWWWW", 0},
         {"Delivery Date", "L N", u"99/99/9999", 0},
         {"Nkd1", "L N", u"0 000.00000", 0},
     }},
    {"SaveOrdersColumnSet", false, [] { return ColumnSetPtr(new SaveOrdersColumnSet); },
     {
         {"ID", "L N", u"99999999", 0},
         {"Moment", "C N", u"99:99:99 99/99/9999", 0},
         {"Firm", "C N", u" A ", 0},
         {"Instr", "C N", u"XXXXXXX", 0},
         {"Type", "C N", u"XXXXXXX", 0},
         {"Price", "R N", u"99999.9999", 0},
         {"Qty", "R N", u"99999999", 0},
         {"Cond", "C N", u" X ", 0},
         {"DCC", "C N", u"XXX", 0},
         {"Settl", "C N", u"WWWWWWW", 0},
         {"Lstg", "C N", u"WWWWWWW", 0},
     }},
    {"LegalLimitColumnSet", false, [] { return ColumnSetPtr(new LegalLimitColumnSet); },
     {
         {"Firm", "L N", u"XXXXXXXX", 0},
         {"Free", "C N", u"XXXXXXXXXXXXXXX", 0},
         {"Initial", "C N", u"XXXXXXXXXXXXXXX", 0},
         {"Total", "C N", u"XXXXXXXXXXXXXXX", 0},
     }},
    {"SavedOrderColumnSet deactivation", true, [] { return ColumnSetPtr(new SavedOrderColumnSet(0)); },
     {
         {"Sel", "C", u"XXX", 100},
         {"Moment", "L N", u"X00/00/0000 00:00X", 100},
         {"Instr", "L N", u"WWWWWWW", 100},
         {"Issue", "L N", u"RF0000000000", 100},
         {"Act", "C", u"XXX", 100},
         {"Customer", "L N", u"XXXXXXXXX", 100},
         {"Price", "R N", u"00000.00000", 100},
         {"Quantity", "R N", u"00000000.00000", 100},
         {"Rsrv Qty", "R N", u"00000000.00000", 100},
         {"System message", "L", u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 100},
     }},
    {"SavedOrderColumnSet restore", true, [] { return ColumnSetPtr(new SavedOrderColumnSet(1)); },
     {
         {"Sel", "C", u"XXX", 100},
         {"Instr", "L N", u"WWWWWWW", 100},
         {"Issue", "L N", u"RF0000000000", 100},
         {"Act", "C", u"XXX", 100},
         {"Customer", "L N", u"XXXXXXXXX", 100},
         {"Price", "R N", u"00000.00000", 100},
         {"Quantity", "R N", u"00000000.00000", 100},
         {"Rsrv Qty", "R N", u"00000000.00000", 100},
         {"System message", "L", u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", 100},
     }},
    };
    return sets;
}

// Fixture for tests with exact pixel expectations, which hold on a machine with other fonts
// because the fixed measurer supplies the widths. The tests on real fonts use plain TEST and need
// a suite name of their own, since GoogleTest does not allow TEST and TEST_F in one suite.
class DefinitionsTest : public ::testing::Test, public FixedMeasurerTest {};

// Compares each built set with its table entry. Fixed sets have their columns and width limits
// from the start, while the others first hold only definitions and get visible columns by loading
// a layout, so that branch checks both stages.
TEST_F(DefinitionsTest, EverySetHasItsColumns)
{
    // Guards the table itself: an entry dropped by mistake would otherwise just go untested. The
    // number has to be raised when a set is added. It counts entries, not classes, as
    // SavedOrderColumnSet takes two of them.
    ASSERT_EQ(ExpectedSets().size(), 30u);
    for (const ExpectedSet& e : ExpectedSets()) {
        SCOPED_TRACE(e.name);
        ColumnSetPtr made = e.make();
        const int n = int(e.columns.size());
        if (e.fixed) {
            // The dynamic cast tests that the class belongs to the family the table claims. A
            // mismatch gives null, and the fatal assertion then ends the whole test before the
            // pointer is used, so later sets are not checked in that run.
            auto* set = dynamic_cast<FixedColumnSet*>(made.get());
            ASSERT_NE(set, nullptr);
            ASSERT_EQ(set->GetCount(), n);
            for (int i = 0; i < n; ++i) {
                const ExpectedColumn& c = e.columns[std::size_t(i)];
                SCOPED_TRACE(c.caption);
                EXPECT_EQ(set->GetName(i), QString::fromUtf8(c.caption));
                EXPECT_EQ(set->GetKind(i), KindOf(c.kind));
                EXPECT_EQ(set->GetMinWidth(i), SampleWidth(c.sample) + 2 * kCellTextPadding);
                // A fixed set starts at its minimum, hence the same expectation for both. A column
                // can therefore grow from here but not be fitted below the room for its sample.
                EXPECT_EQ(set->GetWidth(i), SampleWidth(c.sample) + 2 * kCellTextPadding);
                EXPECT_EQ(set->GetMaxWidth(i), (SampleWidth(c.sample) + 2 * kCellTextPadding) * c.factor);
                // A text as wide as the sample shows whole at the starting width.
                EXPECT_GE(CellTextRoom(set->GetWidth(i)), SampleWidth(c.sample));
            }
        } else {
            auto* set = dynamic_cast<ColumnSet*>(made.get());
            ASSERT_NE(set, nullptr);
            ASSERT_EQ(set->GetDefinitionCount(), n);
            // No column is visible before LoadLayout, even though the definitions are already
            // there. Code that reads widths or names by visible position has to load a layout
            // first.
            EXPECT_EQ(set->GetCount(), 0);
            for (int i = 0; i < n; ++i) {
                const ExpectedColumn& c = e.columns[std::size_t(i)];
                SCOPED_TRACE(c.caption);
                EXPECT_EQ(set->GetDefinitionName(i), QString::fromUtf8(c.caption));
                EXPECT_EQ(set->GetDefinitionFlags(i), KindOf(c.kind));
                EXPECT_EQ(set->GetDefinitionWidth(i), StartingWidth(c));
            }
            // A fresh profile shows every column in table order at its sample's width.
            TempProfile fresh;
            // Loading from an empty profile still has to succeed, falling back on the definitions.
            // The profile is created inside the loop, so one set's section cannot affect the next
            // set.
            ASSERT_TRUE(set->LoadLayout(fresh.File(), QString::fromUtf8(e.name) + "Hdr"));
            ASSERT_EQ(set->GetCount(), n);
            for (int i = 0; i < n; ++i) {
                const ExpectedColumn& c = e.columns[std::size_t(i)];
                EXPECT_EQ(set->GetName(i), QString::fromUtf8(c.caption));
                EXPECT_EQ(set->GetWidth(i), StartingWidth(c));
                // The first-column mark belongs to the definition and is not carried into the
                // visible column. Section of RegistryAreaColumnSet is defined as no-clip plus
                // first, but reports only no-clip once shown.
                EXPECT_EQ(set->GetKind(i), KindOf(c.kind) & ~kColumnFirst);
            }
        }
    }
}

// Checks proportions rather than pixels, as the installed fonts differ between machines. The name
// sample has four times the characters of the instrument sample, but both carry the same padding,
// so the ratio falls short of 4: at 7 pixels a character it would be 174 against 48. A factor of 3
// leaves room for that.
TEST(DefinitionsWithFonts, RealFontsGiveWiderColumnsForLongerSamples)
{
    InstrumentsColumnSet set; // measured with the installed fonts
    const int instr = set.GetDefinitionWidth(0); // 6 characters
    const int name = set.GetDefinitionWidth(1);  // 24 of the same
    EXPECT_GT(instr, 0);
    EXPECT_GT(name, 3 * instr);
    FirmPriceSizeColumnSet pane;
    // This set takes its header height from half a text line, so the check makes sure that a real
    // font gives a usable strip and not one that halves down to nearly nothing.
    EXPECT_GT(pane.GetHeaderHeight(), 2);
}

// With the installed fonts, every list column starts wide enough for the header to draw its whole
// caption (the header leaves 3 pixels either side and elides what does not fit).
TEST(DefinitionsWithFonts, EveryCaptionFitsItsStartingWidth)
{
    // Captions are drawn in the header font, not in the list font that sizes the samples. The two
    // can differ in width, which is why a column wide enough for its cells may still be too narrow
    // for its caption.
    const QFontMetrics metrics(ToQFont(HeaderCaptionLogFont()));
    for (const ExpectedSet& e : ExpectedSets()) {
        // The skip also keeps the cast below valid, since the remaining entries are ColumnSet
        // objects.
        if (e.fixed) continue; // fixed sets draw no captions or fill their window
        const ColumnSetPtr made = e.make();
        const auto* set = static_cast<const ColumnSet*>(made.get());
        for (int i = 0; i < set->GetDefinitionCount(); ++i) {
            const QString caption = set->GetDefinitionName(i);
            // Qt returns the text unchanged when it fits and puts an ellipsis in it when it does
            // not, so equality means nothing was cut. The check is not fatal, and one run reports
            // each caption that fails.
            EXPECT_EQ(metrics.elidedText(caption, Qt::ElideRight, set->GetDefinitionWidth(i) - 6), caption)
                << e.name << " " << caption.toStdString();
        }
    }
}

// The lists draw these columns' figures in groups of three digits: the widest figure each column
// is made for, grouped as drawn, fits the column's starting width without being cut.
TEST(DefinitionsWithFonts, GroupedFiguresFitTheirStartingWidth)
{
    // A column to look up by set and caption, with its widest figure. The figure is written
    // without separators because the test groups it itself, as a list does when drawing.
    struct Case {
        const char* set;
        const char* caption;
        const char* widest; // plain, as the row holds it
    };
    const Case cases[] = {
        {"TradesColumnSet", "Qty", "999999999"},
        {"ReportsColumnSet", "Qty", "99999999"},
        {"ReportsColumnSet", "Amount", "9999999999.99 USD"},
        {"BondsColumnSet", "Nkd1", "9999.99999"},
    };
    // Cells are measured in the list font here, unlike the captions in the test above.
    const QFontMetrics metrics(ToQFont(ListLogFont()));
    for (const Case& c : cases) {
        // The begin and end iterators come from separate calls, which works only because
        // ExpectedSets returns the same static vector each time.
        const auto e = std::find_if(ExpectedSets().begin(), ExpectedSets().end(),
                                    [&](const ExpectedSet& x) { return std::string(x.name) == c.set; });
        ASSERT_NE(e, ExpectedSets().end()) << c.set;
        const ColumnSetPtr made = e->make();
        const auto* set = static_cast<const ColumnSet*>(made.get());
        // Searches by caption, so that reordering a set's columns does not break the case. If the
        // caption is missing, d stops at the definition count and the assertion after the loop
        // fails before d is used as an index.
        int d = 0;
        while (d < set->GetDefinitionCount() && set->GetDefinitionName(d) != QString::fromUtf8(c.caption)) ++d;
        ASSERT_LT(d, set->GetDefinitionCount()) << c.set << " " << c.caption;
        QString drawn = QString::fromUtf8(c.widest);
        // Regroups the text in place, so the widest trade quantity "999999999" gains two
        // separators and becomes eleven characters. That is why the sample is "000 000 000": nine
        // plain zeros would leave the column two separators too narrow. Text after the figure,
        // such as " USD", takes up room as well and is part of the measured string.
        FormatLeadingFigure(drawn);
        EXPECT_LE(metrics.horizontalAdvance(drawn), CellTextRoom(set->GetDefinitionWidth(d)))
            << c.set << " " << c.caption << " \"" << drawn.toStdString() << "\"";
    }
}

// The stored layout lists Section third, but its kColumnFirst definition overrides that position.
// The other columns keep their stored order behind it, so Name, Value, Section, Area turns into
// Section, Name, Value, Area.
TEST_F(DefinitionsTest, RegistrySectionAlwaysComesFirst)
{
    TempProfile profile("[CRegistryWndHdr]\nVisible=Name,Value,Section,Area,\nName=Name,60,L\nValue=Value,80,L\n"
                        "Section=Section,40,L\nArea=Area,30,C\n");
    RegistryAreaColumnSet set;
    ASSERT_TRUE(set.LoadLayout(profile.File(), "CRegistryWndHdr"));
    std::vector<QString> order;
    for (const VisibleColumn& v : VisibleOf(set))
        order.push_back(v.name);
    EXPECT_EQ(order, (std::vector<QString>{"Section", "Name", "Value", "Area"}));
}

// Two Market Minder windows: each acquires the set at creation, loads and saves its layout and
// releases the set when destroyed.
TEST_F(DefinitionsTest, MarketMinderWindowsShareOneSetAndSaveOnce)
{
    // The flag that limits saving to one write outlives the set, so it is cleared before the test
    // starts. If it were still set from earlier, the first SaveLayout below would write nothing.
    vorna::detail::ResetSharedColumnSetSaveFlag();
    ASSERT_EQ(BidAskColumnSet::HolderCount(), 0);
    TempProfile profile("[CMarketMinderWndHdr]\nVisible=BID,Instr,\nBID=BID,70,R\nInstr=Instr,50,L\n");
    const QString section = "CMarketMinderWndHdr";

    BidAskColumnSet* first = AcquireSharedColumnSet();
    ASSERT_TRUE(first->LoadLayout(profile.File(), section));
    BidAskColumnSet* second = AcquireSharedColumnSet();
    ASSERT_EQ(first, second);
    EXPECT_EQ(BidAskColumnSet::HolderCount(), 2);
    // The first argument is the definition index of ASK, the second the visible position it goes
    // to, behind BID and Instr.
    second->ShowDefinition(2, 2); // the second window shows ASK: the first sees it at once
    // The profile still lists only BID and Instr at this point. A second real read would drop ASK
    // and undo what the other window shows, so the call must succeed without touching the columns.
    ASSERT_TRUE(second->LoadLayout(profile.File(), section)); // read once only: ASK stays
    // BID and Instr lose the no-clip flag because their kind comes from the stored letter, which
    // covers alignment only. ASK was shown from its definition and keeps the flag, at its starting
    // width of 8 * 7 + 6 = 62.
    EXPECT_EQ(VisibleOf(*first),
              (std::vector<VisibleColumn>{{"BID", 70, kColumnRight}, {"Instr", 50, kColumnLeft}, {"ASK", 62, kColumnRight | kColumnNoClip}}));

    // Closing the first window writes the layout; the second window's later change is not written.
    first->SaveLayout(profile.Guard(), section);
    // Gives up one of two holds, so the set stays alive for the second window, and first must not
    // be used after this. Each acquire needs exactly one release.
    first->Release();
    second->HideVisible(0);
    // Answers true although nothing is written, so a window closing later does not see a failure.
    // BID, hidden just before, must still be in the stored section checked below.
    EXPECT_TRUE(second->SaveLayout(profile.Guard(), section));
    second->Release();
    EXPECT_EQ(BidAskColumnSet::HolderCount(), 0);
    const std::vector<std::pair<QString, QString>> stored = {
        {"Visible", "BID,Instr,ASK,"}, {"BID", "BID,70,R"}, {"Instr", "Instr,50,L"}, {"ASK", "ASK,62,R"}};
    EXPECT_EQ(profile.Section(section), stored);

    // After the last holder the next window builds a fresh set that reads the profile again.
    BidAskColumnSet* fresh = AcquireSharedColumnSet();
    // No visible columns shows that this is a new object: the old set would still have Instr and
    // ASK. The load that follows really reads the profile and brings back the three saved columns,
    // BID included.
    EXPECT_EQ(fresh->GetCount(), 0);
    ASSERT_TRUE(fresh->LoadLayout(profile.File(), section));
    EXPECT_EQ(fresh->GetCount(), 3);
    fresh->Release(); // the last holder: the set is gone, and no pointer to it may be used again
    EXPECT_EQ(BidAskColumnSet::HolderCount(), 0);
    // Clears the flag again, so that the save made here does not suppress a save in a test that
    // runs later in the same process.
    vorna::detail::ResetSharedColumnSetSaveFlag();
}

// A font change has to remeasure the columns, keep the pane filled and leave the header height
// alone, because the header does not use the list font.
TEST_F(DefinitionsTest, OrderBookPaneSetMeasuresInTheListFont)
{
    FirmPriceSizeColumnSet set;
    // Half a line of the small stock font (13 pixels high: the fixed measurer gives 15 lines).
    EXPECT_EQ(set.GetHeaderHeight(), 7);
    set.FitToWidth(400);
    // Makes sure the fit moved the widths away from the minima, which add up to 185. Without that,
    // the later check on the total of 400 would not show that the set remembers its pane width.
    ASSERT_NE(WidthsOf(set), (std::vector<int>{41, 62, 27, 55}));

    LogFont big = ListLogFont();
    big.height = -22; // twice the size: 14 pixels a character
    set.SetFont(big);
    std::vector<int> minima;
    for (int i = 0; i < set.GetCount(); ++i) minima.push_back(set.GetMinWidth(i));
    // Five, eight, three and seven characters at 14 pixels, each plus 6 of padding, as the padding
    // does not scale with the font. The maximum follows the new minimum: the spin column gets 2 *
    // 48 = 96.
    EXPECT_EQ(minima, (std::vector<int>{76, 118, 48, 104}));
    EXPECT_EQ(set.GetMaxWidth(2), 96);
    // The pane is still 400 wide: the remeasured columns fill it again rather than shrink to their minima.
    EXPECT_EQ(set.GetTotalWidth(), 400);
    EXPECT_EQ(set.GetHeaderHeight(), 7);
}

// Samples single pixels of the frame and of the notches that mark the column borders. The notches
// sit at the running sums of the widths, 41 and 41 + 62 = 103, and the right edge is at 185 - 1 =
// 184.
TEST_F(DefinitionsTest, OrderBookPaneHeaderIsANotchedStrip)
{
    FirmPriceSizeColumnSet set; // widths 41, 62, 27, 55; header 7 high
    const int h = set.GetHeaderHeight();
    // Larger than the 185 by 7 strip, so pixels outside it can be checked as well. The header does
    // not draw in magenta, which makes an untouched pixel easy to recognise.
    QImage image(200, 12, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    {
        // The inner block destroys the painter, and so ends the painting, before the pixels are
        // read.
        QPainter painter(&image);
        set.DrawHeader(painter, QColor(Qt::yellow));
    }
    const QColor light(Qt::white), shadow(0xA0, 0xA0, 0xA0), dark(0x69, 0x69, 0x69);
    EXPECT_EQ(image.pixelColor(20, 0), shadow);    // top edge
    EXPECT_EQ(image.pixelColor(0, 3), shadow);     // left edge
    EXPECT_EQ(image.pixelColor(100, h - 1), light); // bottom edge
    EXPECT_EQ(image.pixelColor(184, 3), light);     // right edge at total width - 1
    EXPECT_EQ(image.pixelColor(41, h - 1), dark);   // tip of the first notch
    EXPECT_EQ(image.pixelColor(41, 1), light);      // its top
    EXPECT_EQ(image.pixelColor(103, h - 1), dark);  // the second notch
    // A point between two notches. It is still magenta and not the yellow passed in, so this
    // header ignores the given colour and leaves the background to the caller.
    EXPECT_EQ(image.pixelColor(100, 3), QColor(Qt::magenta)); // no fill, no captions
    EXPECT_EQ(image.pixelColor(100, h + 2), QColor(Qt::magenta));
}

TEST_F(DefinitionsTest, QuoteDialogPickListsDrawNoHeader)
{
    QuoteBookColumnSet set;
    QImage image(200, 30, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    // QImage shares its data until one copy is changed, so painting on image later leaves this
    // copy with the plain fill to compare against.
    QImage before = image;
    {
        QPainter painter(&image);
        set.DrawHeader(painter, QColor(Qt::yellow));
    }
    EXPECT_EQ(image, before);
}

// A list model over a vector of rows: the current row's cell texts are the row's column texts.
template <class Row>
class RowsModel final : public DSTableBase {
public:
    RowsModel(DSConnectionManager& manager, std::vector<Row> rows) : DSTableBase(manager), rows_(std::move(rows)) {}
    void OnBegin() override {}
    void OnAddRow(RowReader&) override {}
    void OnUpdateRow(RowReader&) override {}
    void OnDeleteRow(RowReader&) override {}
    void OnSynchronized() override {}
    void Open(std::int32_t) override {}
    void OpenDynamic() override {}
    void OpenStatic() override {}
    int WaitSynchronized(std::int32_t) override { return 1; }
    std::int32_t GetRowCount() override { return std::int32_t(rows_.size()); }
    // Stores the index without checking it. It must lie between 0 and the row count less one, as
    // GetCellText uses it directly to index the vector.
    int SelectRow(std::int32_t index) override
    {
        current_ = index;
        return 1;
    }
    std::int32_t IndexOfId(std::uint32_t) override { return -1; }
    std::uint32_t GetRowId(std::int32_t) override { return 0; }
    std::int32_t GetCurrentId() override { return 0; }
    // The column number is the definition index, not the visible position, so a moved or hidden
    // column does not change which field is read. The rate is ignored.
    void GetCellText(std::int32_t column, QString& text, const CurRate*) override
    {
        text = rows_[std::size_t(current_)].GetColumnText(column);
    }
    void GetListCellText(std::int32_t column, QString& text, const CurRate* rate) override
    {
        GetCellText(column, text, rate);
    }
    int IsCellEmphasized(std::int32_t) override { return 0; }
    void ExportCurrentRow(CFEDataObject&, void*) override {}
    int CopyRowToClipboard(std::int32_t, void*) override { return 0; }
    int StartRowDrag(std::int32_t, void*) override { return 0; }
    int PasteFromClipboard(std::intptr_t) override { return 0; }
    bool CanPasteFromClipboard() override { return false; }
    std::int32_t GetColorGroup() override { return 0; }
    void RefreshColors() override {}
    std::uint32_t GetCellTextColor(std::int32_t) override { return 0; }

private:
    std::vector<Row> rows_;
    // The first row is current from the start, so a model needs at least one row before a cell
    // text is read.
    std::int32_t current_ = 0;
};

// Cell texts of the current row by visible position, as "caption=text" pairs.
std::vector<QString> CellTexts(ColumnSet& set, DSTableBase& model, int row)
{
    // Has to come before the loop, because the set asks the model for the current row and passes
    // no row number.
    model.SelectRow(row);
    std::vector<QString> cells;
    for (int i = 0; i < set.GetCount(); ++i) {
        QString text;
        // The set translates visible position i into a definition column before it asks the model.
        // Pairing the text with the name at the same position exposes a mistake in that
        // translation.
        set.GetCellText(model, i, text, nullptr);
        cells.push_back(set.GetName(i) + "=" + text);
    }
    return cells;
}

// Holds the manager that the models take by reference. Models are local to a test body and so are
// destroyed before this member.
class CellTextTest : public DefinitionsTest {
protected:
    DSConnectionManager manager;
};

TEST_F(CellTextTest, FirmsListShowsFirmFieldsUnderTheirCaptions)
{
    FirmRow firm(QStringLiteral("BROKA"), 7);
    firm.phone = QStringLiteral("+7(495)123-4567");
    firm.properties = QStringLiteral("MM");
    firm.full_name = QStringLiteral("Broker A Ltd");
    firm.trade_on_off = 1;
    RowsModel<FirmRow> model(manager, {firm});
    // The stored layout moves the full name first and hides the phone.
    TempProfile profile("[CParticipantsWndHdr]\nVisible=Full Name,Name,Status,Anonym,\nFull Name=Full Name,90,L\n"
                        "Name=Name,50,L\nStatus=Status,50,L\nAnonym=Anonym,30,C\n");
    FirmsColumnSet set;
    // Full Name is definition 3 but visible position 0. If the position were passed on as the
    // column, its caption would stand beside "BROKA", the text of definition 0. The phone number
    // is filled in to show that a hidden column does not turn up among the cells.
    ASSERT_TRUE(set.LoadLayout(profile.File(), "CParticipantsWndHdr"));
    EXPECT_EQ(CellTexts(set, model, 0),
              (std::vector<QString>{"Full Name=Broker A Ltd", "Name=BROKA", "Status=MM", "Anonym=On"}));
}

TEST_F(CellTextTest, WorkstationAndRegistryListsReadTheirRows)
{
    WorkstationRow wks;
    wks.firm_name = QStringLiteral("BROKA");
    wks.name = QStringLiteral("trader1");
    wks.properties = QStringLiteral("ADMIN;VIEW");
    wks.versions = QStringLiteral("3.2");
    wks.language_id = 2;
    RowsModel<WorkstationRow> wksModel(manager, {wks});
    TempProfile fresh;
    WksColumnSet wksSet;
    // With an empty profile the five columns appear in definition order, so this part checks the
    // plain mapping from captions to fields. The stored layout further down checks the rearranged
    // one.
    ASSERT_TRUE(wksSet.LoadLayout(fresh.File(), "CWksWndHdr"));
    EXPECT_EQ(CellTexts(wksSet, wksModel, 0),
              (std::vector<QString>{"Firm=BROKA", "Wks=trader1", "Property=ADMIN;VIEW", "Versions=3.2", "Language=2"}));

    RowsModel<RegistryAreaRow> regModel(
        manager, {RegistryAreaRow(1, "CURRENCY", "USD", "US dollar", 'G'), RegistryAreaRow(2, "DAYS", "T+2", "2", 0)});
    TempProfile stored("[CRegistryWndHdr]\nVisible=Area,Value,Section,\nArea=Area,20,C\nValue=Value,60,L\n"
                       "Section=Section,50,L\n");
    RegistryAreaColumnSet regSet;
    // Section moves to the front although it is stored last, and Name is left out, so "USD" must
    // not appear. The cell texts have to follow both changes.
    ASSERT_TRUE(regSet.LoadLayout(stored.File(), "CRegistryWndHdr"));
    EXPECT_EQ(CellTexts(regSet, regModel, 0),
              (std::vector<QString>{"Section=CURRENCY", "Area=G", "Value=US dollar"}));
    // Reads the second row through the same loaded set, as the layout does not depend on the row.
    // An area of 0 gives an empty text, not a zero character or a digit.
    EXPECT_EQ(CellTexts(regSet, regModel, 1), (std::vector<QString>{"Section=DAYS", "Area=", "Value=2"}));
}

} // namespace
