// Instrument rows without a server: the whole-item test of property lists, filter selections,
// the type-word tests, the type codes in both directions, the name order, column texts and the
// export read back through the universal data table.
#include "CFEDataObject.h"
#include "FilterSelection.h"
#include "IssueCache.h"
#include "IssueRow.h"
#include "XHandle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A match has to begin at the start of the list or after a comma or semicolon, with blanks and
// tabs skipped there, and has to end right at a separator or at the end of the list. In "MMM,MM"
// the match at offset 0 runs on into another letter, so the search must go on and finds the item
// at offset 4.
TEST(IsItemInList, WholeItemsOnly)
{
    struct Case {
        const char16_t* word;
        const char16_t* list;
        bool found;
    } cases[] = {
        {u"MM", u"MM", true},
        {u"MM", u"X; MM", true},
        {u"MM", u"X,\tMM", true},
        {u"MM", u"MM,Y", true},
        {u"MM", u"MMM,MM", true}, // a later occurrence counts
        {u"MM", u"MMX", false},
        {u"MM", u"XMM", false},
        {u"MM", u"MM ,X", false}, // blanks after an item are not skipped
        {u"MM", u"X MM", false},  // a blank is not a separator
        {u"MM", u"", false},
        {u"", u"MM", false},
        {u"AUC_P", u"AUC_PO", false},
        {u"AUC_PO", u"AUC_PO", true},
        {u"AUC_A", u"XAUC_A", false},
        {u"AUC_A", u"AUC_A1", false},
        {u"AUC_A", u" AUC_A;REPO", true},
        {u"REPO", u" AUC_A;REPO", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.word).toStdString() + " in '" + QString::fromUtf16(c.list).toStdString() + "'");
        EXPECT_EQ(IsItemInList(QStringView(c.word), QStringView(c.list)), c.found);
    }
}

TEST(FilterSelectionTest, Acceptance)
{
    // With no text, a selection accepts any value except an empty one. With text it accepts that
    // exact value, letter case included.
    FilterSelection empty;
    FilterSelection one(QStringLiteral("GAZP"));
    FilterSelection group(QStringLiteral("Oil"));
    group.mode = FilterSelection::Group;
    // In group mode only the items count; the text is just the group's label, so "Oil" itself is
    // not accepted.
    group.items = {QStringLiteral("LKOH"), QStringLiteral("ROSN")};
    FilterSelection none(QStringLiteral("GAZP"));
    none.mode = FilterSelection::None;
    FilterSelection other(QStringLiteral("GAZP"));
    // A mode number outside the known ones accepts nothing, not even its own text.
    other.mode = 7;

    struct Case {
        // A reference, not a copy: the selections have to be named objects that live as long as
        // the table.
        const FilterSelection& selection;
        const char16_t* value;
        bool accepted;
    } cases[] = {
        {empty, u"X", true},     {empty, u"", false},     {one, u"GAZP", true},  {one, u"gazp", false},
        {one, u"GAZPX", false},  {group, u"ROSN", true},  {group, u"Oil", false}, {group, u"", false},
        {none, u"GAZP", false},  {other, u"GAZP", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection.text.toStdString() + "/" + std::to_string(c.selection.mode) + " <- " +
                     QString::fromUtf16(c.value).toStdString());
        EXPECT_EQ(c.selection.Accepts(QStringView(c.value)), c.accepted);
    }
}

TEST(FilterSelectionTest, FromTextAndClear)
{
    FilterSelection s(QStringLiteral("Banks"));
    EXPECT_EQ(s.text, QStringLiteral("Banks"));
    EXPECT_EQ(s.mode, 0);
    EXPECT_TRUE(s.items.isEmpty());
    // Mode and items are moved off their defaults so that Clear has something to undo in every
    // member.
    s.mode = FilterSelection::Group;
    s.items = {QStringLiteral("SBER")};
    FilterSelection copy = s;
    EXPECT_EQ(copy, s);
    s.Clear();
    EXPECT_TRUE(s.text.isEmpty());
    EXPECT_EQ(s.mode, 0);
    EXPECT_TRUE(s.items.isEmpty());
    EXPECT_EQ(copy.items, QStringList{QStringLiteral("SBER")}); // the copy owns its list
}

TEST(IssueTypeWord, Tests)
{
    struct Case {
        std::uint32_t type;
        const char16_t* properties;
        int issueType;
        // Some answers combine several facts. Back-service needs 0x8 and 0x800 together, so 0x80C
        // is both that and signed. An auction needs bit 0x100 and a whole auction word: AUC_POX
        // fails with the bit, and AUC_A fails without it. Flag 200 counts only together with 0x4.
        // Types 1 and 4 are bonds, while 2 and 12 are not.
        bool isSigned, backServ, auction, repo, signed200, flag400, bond, fd, mul;
    } cases[] = {
        {0x0, u"", 12, false, false, false, false, false, false, false, false, false},
        {0x4, u"", 12, true, false, false, false, false, false, false, false, false},
        {0x8, u"", 12, false, false, false, false, false, false, false, false, false},
        {0x800, u"", 12, false, false, false, false, false, false, false, false, false},
        {0x808, u"", 12, false, true, false, false, false, false, false, false, false},
        {0x80C, u"", 12, true, true, false, false, false, false, false, false, false},
        {0x200, u"", 12, false, false, false, false, false, false, false, false, false},
        {0x204, u"", 12, true, false, false, false, true, false, false, false, false},
        {0x400, u"", 12, false, false, false, false, false, true, false, false, false},
        {0x100, u"AUC_PO", 12, false, false, true, false, false, false, false, false, false},
        {0x100, u"AUC_POX", 12, false, false, false, false, false, false, false, false, false},
        {0x000, u"AUC_A", 12, false, false, false, false, false, false, false, false, false},
        {0x100, u" AUC_A;REPO", 12, false, false, true, true, false, false, false, false, false},
        {0x104, u"REPO", 12, true, false, false, false, false, false, false, false, false},
        {0x0, u"FD;MUL", 1, false, false, false, false, false, false, true, true, true},
        {0x0, u"FDX, MULT", 4, false, false, false, false, false, false, true, false, false},
        {0x0, u"", 2, false, false, false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " '" + QString::fromUtf16(c.properties).toStdString() + "'");
        IssueRow r;
        r.type = c.type;
        r.properties = QString::fromUtf16(c.properties);
        r.issue_type = c.issueType;
        EXPECT_EQ(r.IsSignedTrading(), c.isSigned);
        EXPECT_EQ(r.IsBackServTrading(), c.backServ);
        EXPECT_EQ(r.IsAuction(), c.auction);
        EXPECT_EQ(r.IsRepo(), c.repo);
        EXPECT_EQ(r.IsSignedFlag200(), c.signed200);
        EXPECT_EQ(r.HasTypeFlag400(), c.flag400);
        EXPECT_EQ(r.IsBondType(), c.bond);
        // Looser than the other property tests: "FDX" counts as FD, while "MULT" does not count as
        // MUL.
        EXPECT_EQ(r.HasPropertyFD(), c.fd);
        EXPECT_EQ(r.HasPropertyMUL(), c.mul);

        IssueListRow l;
        l.type = c.type;
        l.properties = r.properties;
        EXPECT_EQ(l.IsAuction(), c.auction);
        // The full row's IsRepo is false once bit 0x4 is set, as for 0x104 with REPO, so it cannot
        // supply the expected values here. The list row splits repo into signed and unsigned, and
        // both follow from the bare word and the bit.
        const bool repoWord = IsItemInList(u"REPO", r.properties);
        EXPECT_EQ(l.IsSignedRepo(), repoWord && c.isSigned);
        EXPECT_EQ(l.IsUnsignedRepo(), repoWord && !c.isSigned);
    }
}

TEST(IssueTypeCodes, EveryShownCodeIsAcceptedBack)
{
    const char16_t* shown[] = {u"BON", u"CER", u"CPN", u"FMT", u"MSC", u"OPC", u"OPS",
                               u"PRC", u"PRS", u"RTE", u"QEL", u"SHS", u"UNT", u"WRS"};
    // Type numbers start at 1, so number n is at n - 1 in the array. The way back has to return
    // the same number for every code.
    for (std::uint32_t n = 1; n <= 14; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(IssueTypeCode(n), QString::fromUtf16(shown[n - 1]));
        EXPECT_EQ(IssueTypeFromCode(IssueTypeCode(n)), n);
    }
    // Accepted in one direction only: 14 is still shown as WRS, never as WTS.
    EXPECT_EQ(IssueTypeFromCode(u"WTS"), 14u); // the older spelling stays accepted
    // 0x30C masked to its low byte is 0x0C, which is 12, the number of SHS.
    EXPECT_EQ(IssueTypeCode(0x30C), QStringLiteral("SHS")); // only the low 8 bits count
}

TEST(IssueTypeCodes, ValuesOutsideTheTableThrowCode1)
{
    // Takes any callable, so both directions share one check of the code, line and size that the
    // exception carries.
    auto expectCode1 = [](auto call) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const XHandle& e) {
            EXPECT_EQ(e.GetCode(), 1u);
            EXPECT_EQ(e.GetLine(), 16u);
            EXPECT_EQ(e.GetSize(), 0u);
        }
    };
    // These are the edges of the table: 0 lies below it, 15 is the first number past the end, 255
    // is the largest low byte, and 0x100 becomes 0 once masked.
    for (std::uint32_t n : {0u, 15u, 255u, 0x100u}) {
        SCOPED_TRACE(n);
        expectCode1([n] { IssueTypeCode(n); });
    }
    // Codes are compared whole and case-sensitively: a trailing blank, lower case or a shortened
    // "WT" is refused instead of being trimmed or completed.
    for (const char16_t* code : {u"", u"ops", u"SHS ", u"XXX", u"WT"}) {
        SCOPED_TRACE(QString::fromUtf16(code).toStdString());
        expectCode1([code] { IssueTypeFromCode(QStringView(code)); });
    }
}

TEST(IssueNames, OrderFoldsOnlyLatinLettersThenBreaksTiesByCodeUnit)
{
    std::vector<QString> names = {u"abd"_qs, u"Abd"_qs, u"abc"_qs, u"ABC"_qs};
    // Folding comes first, so both spellings of "abc" sort before both of "abd"; plain code units
    // would put "Abd" ahead of "abc". Within a pair the capital letter wins the tie.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return CompareIssueNames(a, b) < 0; });
    EXPECT_EQ(names, (std::vector<QString>{u"ABC"_qs, u"abc"_qs, u"Abd"_qs, u"abd"_qs}));

    EXPECT_LT(CompareIssueNames(u"AB", u"abc"), 0); // a shorter name sorts first
    EXPECT_EQ(CompareIssueNames(u"GAZP", u"GAZP"), 0);
    // Zero has to mean identical. If case variants compared as equal, GAZP and gazp could not be
    // told apart in a list ordered this way.
    EXPECT_NE(CompareIssueNames(u"GAZP", u"gazp"), 0); // equivalent only when identical
    // Cyrillic letters are not folded: "Б" (0x411) sorts before "а" (0x430) as code units do.
    EXPECT_LT(CompareIssueNames(u"\u0411", u"\u0430"), 0);
    // Both letters are the same one in two cases, 0x431 and 0x411. Folding would leave only the
    // tie-break, but unfolded they already differ as plain code units.
    EXPECT_GT(CompareIssueNames(u"\u0431", u"\u0411"), 0);
}

// Returned by value, so each test can change its own row. The values mostly differ from field to
// field, which makes a swapped column show up. Some fields are left unset on purpose of the checks
// that use them: open_price, for one, has to export as null.
IssueRow SampleRow()
{
    IssueRow r(QStringLiteral("GAZP"));
    r.id = 77;
    r.full_name = QStringLiteral("ПАО Газпром");
    r.properties = QStringLiteral("MM;FD");
    r.ISIN = QStringLiteral("RU0007661625");
    r.currency = QStringLiteral("RUB");
    r.price_currency = QStringLiteral("RUB");
    r.settl_currency = QStringLiteral("USD");
    r.delivery_days = 2;
    r.trade_moment = PackedTime{2024, 6, 3, 11, 0, 0, 0};
    r.previous_close.SetText("1946.7374");
    r.trade_price.SetText("1956.52");
    r.trade_size.SetText("5000000");
    r.day_size.SetText("7100");
    r.total_amt.SetText("2500000");
    r.nominal.SetText("1000");
    r.risk.SetText("0.15");
    r.depo_accounts = QStringLiteral("DEP");
    r.issue_type = 12;
    r.lstg = QStringLiteral("L1");
    r.listlogdate = PackedTime{2020, 3, 2, 0, 0, 0, 0};
    r.cutoffdate = PackedTime{2025, 12, 31, 0, 0, 0, 0};
    r.type = 0x808;
    r.prec = 2;
    r.frac = -2;
    r.deleted = ' ';
    r.trade_on_off = '1';
    r.registration_number = QStringLiteral("1-01-00028-A");
    return r;
}

TEST(IssueRowColumns, ListColumns)
{
    const IssueRow r = SampleRow();
    // Entries stand at their column numbers. A trade size of 5000000 is shortened to "5 M", while
    // a day size of 7100 stays in full. Prices are padded to five decimals, and dates read day,
    // month, year. The type is shown as the bare number 12, and columns 15 and 16 both show the
    // cut-off date.
    const char16_t* expected[] = {
        u"GAZP", u"ПАО Газпром", u"MM;FD", u"RU0007661625", u"RUB", u"2", u"03/06/24", u"1946.73740",
        u"1956.52000", u"5 M", u"7100", u"DEP", u"12", u"L1", u"02/03/20", u"31/12/25", u"31/12/25", u"",
        u"On", u"0.15000",
    };
    for (int column = 0; column < 20; ++column) {
        SCOPED_TRACE(column);
        // The text is filled beforehand so that a column which leaves it untouched fails. Column
        // 17 is expected to be empty and would otherwise pass without being written.
        QString text = QStringLiteral("stale");
        r.GetColumnText(column, text, nullptr);
        EXPECT_EQ(text, QString::fromUtf16(expected[column]));
    }
    // Numbers just below and just past the 20 columns, and one far outside, have to empty the text
    // instead of leaving the old one.
    for (int column : {-1, 20, 1000}) {
        QString text = QStringLiteral("stale");
        r.GetColumnText(column, text, nullptr);
        EXPECT_TRUE(text.isEmpty()) << column;
    }
}

TEST(IssueRowColumns, AdminColumns)
{
    const IssueRow r = SampleRow();
    // The same fields in another order, with two differences in form: the type appears as its code
    // SHS, not as 12, and the total amount of 2500000 becomes "2500 T", because it is not a whole
    // number of millions. The nominal stays "1000", without padding.
    const char16_t* expected[] = {
        u"GAZP", u"ПАО Газпром", u"RU0007661625", u"MM;FD", u"RUB", u"RUB", u"USD", u"2", u"SHS", u"L1",
        u"02/03/20", u"31/12/25", u"DEP", u"2500 T", u"1000", u"On", u"0.15000",
    };
    for (int column = 0; column < 17; ++column) {
        SCOPED_TRACE(column);
        QString text;
        r.GetAdminColumnText(column, text);
        EXPECT_EQ(text, QString::fromUtf16(expected[column]));
    }
    QString text = QStringLiteral("stale");
    r.GetAdminColumnText(17, text);
    EXPECT_TRUE(text.isEmpty());

    // A type number the table does not know shows no code; the list still paints.
    IssueRow unknown = SampleRow();
    unknown.issue_type = 0;
    text = QStringLiteral("stale");
    // The code look-up throws for type 0, so the column has to absorb that exception and still
    // clear the text.
    EXPECT_NO_THROW(unknown.GetAdminColumnText(8, text));
    EXPECT_TRUE(text.isEmpty());
}

TEST(IssueRowColumns, TradingSwitchAndEmptyDates)
{
    struct Case {
        char mark;
        const char* text;
    } cases[] = {{'1', "On"}, {1, "On"}, {'0', "Off"}, {0, "Off"}, {'X', "Off"}};
    // Both the character '1' (0x31) and the plain value 1 mean on. Everything else is off,
    // including the 0 that a cleared row holds. The switch is column 18 in the list and 15 in the
    // administration view, and both have to agree.
    for (const Case& c : cases) {
        IssueRow r = SampleRow();
        r.trade_on_off = c.mark;
        QString list, admin;
        r.GetColumnText(18, list, nullptr);
        r.GetAdminColumnText(15, admin);
        EXPECT_EQ(list.toStdString(), c.text) << int(c.mark);
        EXPECT_EQ(admin.toStdString(), c.text) << int(c.mark);
    }
    IssueRow r = SampleRow();
    PackedTimeClear(r.trade_moment);
    PackedTimeClear(r.cutoffdate);
    // Column 6 shows the trade moment, 15 and 16 the cut-off date. A cleared time gives an empty
    // text, not a date made of zeros.
    for (int column : {6, 15, 16}) {
        QString text = QStringLiteral("stale");
        r.GetColumnText(column, text, nullptr);
        EXPECT_TRUE(text.isEmpty()) << column;
    }
}

TEST(IssueRowTest, ClearAndNameConstructor)
{
    IssueRow r = SampleRow();
    // Passing true keeps the name and resets the rest, which lets a row be refilled for the same
    // instrument. Passing false empties the name too.
    r.Clear(true);
    EXPECT_EQ(r.name, QStringLiteral("GAZP"));
    EXPECT_TRUE(r.full_name.isEmpty());
    EXPECT_TRUE(r.trade_price.IsZero());
    EXPECT_TRUE(PackedTimeIsEmpty(r.trade_moment));
    EXPECT_EQ(r.type, 0u);
    EXPECT_EQ(r.prec, 0);
    // The cleared marks are not alike: the price change becomes a blank character, while the
    // deletion mark and the trading switch become 0.
    EXPECT_EQ(r.trade_change, ' ');
    EXPECT_EQ(r.deleted, 0);
    EXPECT_EQ(r.trade_on_off, 0);
    r.Clear(false);
    EXPECT_TRUE(r.name.isEmpty());
    EXPECT_TRUE(r.trade_change_delta.IsZero()); // a true signed zero, not the all-zero bytes

    // Without an instrument cache a fetch finds nothing and keeps only the name.
    ASSERT_EQ(theIssueCache, nullptr);
    IssueRow fetched(QStringLiteral("SBER"), true);
    EXPECT_EQ(fetched.GetName(), QStringLiteral("SBER"));
    EXPECT_TRUE(fetched.ISIN.isEmpty());
    IssueRow again = SampleRow();
    // A failed fetch also empties fields that were filled before, so data from an earlier fetch
    // cannot pass for current data.
    EXPECT_FALSE(again.Fetch());
    EXPECT_EQ(again.name, QStringLiteral("GAZP"));
    EXPECT_TRUE(again.ISIN.isEmpty());
}

TEST(IssueRowTest, SearchTextJoinsTheNineFields)
{
    // The fields are joined by single blanks in a fixed order. RUB appears twice because both the
    // trading and the price currency are included; the settlement currency, USD, is not.
    EXPECT_EQ(SampleRow().GetSearchText(), QStringLiteral("GAZP ПАО Газпром RU0007661625 RUB 1-01-00028-A DEP RUB MM;FD L1"));
}

TEST(IssueRowTest, ExportReadsBackThroughTheUniversalTable)
{
    const IssueRow r = SampleRow();
    CFEDataObject out;
    r.ExportTo(out, nullptr);
    // The row goes through the written block and is parsed again, so the checks below cover the
    // stored format and not only the object in memory.
    CFEDataObject in(out.WriteToGlobal());
    EXPECT_EQ(in.tableName, QStringLiteral("Issue"));
    EXPECT_TRUE(in.classTag.isEmpty());
    ASSERT_EQ(in.GetColumnCount(), 30);
    ASSERT_EQ(in.GetRowCount(), 1);

    struct Col {
        // Column names are not always the row's member names: name is exported as issue_name, and
        // settl_currency as settle_currency. The loop below also fixes the order.
        const char16_t* name;
        std::uint32_t type;
    } columns[] = {
        {u"id", 7}, {u"issue_name", 18}, {u"full_name", 20}, {u"ISIN", 18}, {u"properties", 18},
        {u"currency", 18}, {u"delivery_days", 7}, {u"trade_moment", 14}, {u"previous_close", 0x100005},
        {u"trade_price", 0x100005}, {u"nominal", 0x100005}, {u"trade_size", 0x100000}, {u"day_size", 0x100000},
        {u"price_currency", 18}, {u"depo_accounts", 18}, {u"issue_type", 7}, {u"lstg", 18}, {u"listlogdate", 14},
        {u"cutoffdate", 14}, {u"deleted", 18}, {u"total_amt", 0x100000}, {u"registration_number", 18},
        {u"type", 7}, {u"end_ipo", 14}, {u"prec", 7}, {u"frac", 7}, {u"open_price", 0x100005},
        {u"average_price", 0x100005}, {u"market_price", 0x100005}, {u"settle_currency", 18},
    };
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(in.GetColumnName(i), QString::fromUtf16(columns[i].name));
        EXPECT_EQ(in.GetColumnType(i), columns[i].type);
    }
    auto text = [&](const char16_t* column) {
        QString t;
        in.GetText(in.FindColumn(QString::fromUtf16(column)), 0, t);
        return t;
    };
    auto integer = [&](const char16_t* column) {
        // The result of GetInt is not checked here, so the starting value makes a failed read show
        // up as 0 instead of as a random number.
        std::uint32_t v = 0;
        in.GetInt(in.FindColumn(QString::fromUtf16(column)), 0, v);
        return v;
    };
    EXPECT_EQ(integer(u"id"), 77u);
    EXPECT_EQ(text(u"issue_name"), QStringLiteral("GAZP"));
    EXPECT_EQ(text(u"full_name"), QStringLiteral("ПАО Газпром"));
    EXPECT_EQ(text(u"settle_currency"), QStringLiteral("USD"));
    EXPECT_EQ(text(u"deleted"), QStringLiteral(" "));
    EXPECT_EQ(integer(u"type"), 0x808u);
    // Integers are read as unsigned 32-bit values, so -2 comes back as 0xFFFFFFFE and needs the
    // cast to regain its sign.
    EXPECT_EQ(static_cast<std::int32_t>(integer(u"frac")), -2);
    BcdNumber<BCD_PRICE> price;
    ASSERT_TRUE(in.GetDecimal(in.FindColumn(QStringLiteral("trade_price")), 0, price.data(), BCD_PRICE));
    EXPECT_EQ(price.ToText(), "1956.52000");
    PackedTime moment;
    ASSERT_TRUE(in.GetTime(in.FindColumn(QStringLiteral("trade_moment")), 0, moment));
    EXPECT_EQ(moment, r.trade_moment);
    // A zero decimal leaves its cell null.
    EXPECT_TRUE(in.IsNull(in.FindColumn(QStringLiteral("open_price")), 0));
}

} // namespace
