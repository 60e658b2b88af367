// The decisions of the trades, reports and orders windows and of the market view's profile
// entries, without windows.
#include "MarketViewWnd.h"
#include "TradeListWindows.h"

#include <gtest/gtest.h>

#include <map>

TEST(TradeWindowLogic, BeepOnNewIsOnOnlyForExactUpperCaseOn)
{
    // Only the exact two letters count: "ONN" rules out a prefix match, "on" and "On" rule out
    // ignoring case, and "1" and the empty text read as off.
    const std::pair<const char*, bool> cases[] = {{"ON", true}, {"on", false}, {"On", false},
                                                  {"OFF", false}, {"", false}, {"1", false}, {"ONN", false}};
    for (const auto& [text, on] : cases) EXPECT_EQ(ReadBeepOnNew(QString::fromLatin1(text)), on) << text;
    // "on" reads as off and is therefore written back as "OFF".
    EXPECT_EQ(BeepOnNewText(ReadBeepOnNew(QStringLiteral("on"))), QStringLiteral("OFF"));
    // "ON" is also the one text in the table that reads back as true, so a setting that is on
    // survives being written and read again.
    EXPECT_EQ(BeepOnNewText(true), QStringLiteral("ON"));
}

TEST(TradeWindowLogic, ARecordWithoutASingleInstrumentClearsTheMenuFlags)
{
    // No instrument cache exists here: an instrument name that names nobody gives 0 as well, but an
    // empty name must not take the percent flag the look-up gives for it.
    EXPECT_EQ(FilterMenuFlags(QString(), true), 0u);
    // The reverse of the call above: a name is given but the second argument is false, and the
    // result is 0 as well.
    EXPECT_EQ(FilterMenuFlags(QStringLiteral("GROUP1"), false), 0u);
}

TEST(TradeWindowLogic, NoticeOnlyWithBeepConnectionAndAFinishedLoad)
{
    // The three low bits of the counter are the three inputs, so 0 to 7 runs through every
    // combination. For example 5 is beep and ready without a connection and expects no notice;
    // only 7, with all three set, expects one.
    for (int bits = 0; bits < 8; ++bits) {
        const bool beep = bits & 1, up = bits & 2, ready = bits & 4;
        EXPECT_EQ(NewRowNoticeDue(beep, up, ready), bits == 7) << bits;
    }
}

namespace {

// The cells come by value because operator[] in the callback inserts a missing key. A column that
// a case leaves out therefore reads as an empty text, and the shared const map of the test stays
// unchanged.
ReportsDropResult Drop(const char* table, const char* tag, std::map<std::string, QString> cells,
                       bool belowPanel = false, std::int32_t mask = -1)
{
    return ReportsFilterFromDrop(QString::fromLatin1(table), QString::fromLatin1(tag),
                                 [&](const char* column) { return cells[column]; }, belowPanel, mask);
}

} // namespace

TEST(TradeWindowLogic, ReportsDropTable)
{
    // Four cases share these cells, so their different results come from the table, the tag and
    // the below flag alone.
    const std::map<std::string, QString> quote = {{"issue_name", "GAZP"}, {"firm_name", "DLTA"}};
    struct Case {
        const char* table;
        const char* tag;
        std::map<std::string, QString> cells;
        bool below;
        bool accepted;
        // Kept apart from accepted, because a report dragged within the list is accepted and still
        // yields no record.
        bool hasRecord;
        QString instrument, firm;
    };
    // The "X" cells must not reach the result: an Issue drop sets only the instrument, a Firm drop
    // only the firm. For reports, ownership 2 expects firm_name, 3 with F1 on both sides expects
    // F1, and 0 with F1 and F2 expects a record with an empty firm.
    const Case cases[] = {
        {"Issue", "", {{"issue_name", "GAZP"}, {"firm_name", "X"}}, false, true, true, "GAZP", ""},
        {"Firm", "", {{"firm_name", "BRKA"}, {"issue_name", "X"}}, false, true, true, "", "BRKA"},
        {"Limits", "any", {{"firm_name", "BRKA"}}, false, true, true, "", "BRKA"},
        {"Quote", "class_CQuoteItem", quote, false, true, true, "GAZP", "DLTA"},
        {"Trade", "class_CTradeItem", quote, false, true, true, "GAZP", ""},
        // A report dragged within the list: accepted, nothing changes.
        {"Trade", "class_CReportItem", quote, true, true, false, "", ""},
        {"Trade", "class_CReportItem", {{"issue_name", "SBER"}, {"ownership", "2"}, {"firm_name", "ECHO"}}, false,
         true, true, "SBER", "ECHO"},
        {"Trade", "class_CReportItem",
         {{"issue_name", "SBER"}, {"ownership", "3"}, {"init_repowndata_name", "F1"}, {"conf_repowndata_name", "F1"}},
         false, true, true, "SBER", "F1"},
        {"Trade", "class_CReportItem",
         {{"issue_name", "SBER"}, {"ownership", "0"}, {"init_repowndata_name", "F1"}, {"conf_repowndata_name", "F2"}},
         false, true, true, "SBER", ""},
        {"News", "", quote, false, false, false, "", ""},
    };
    for (const Case& c : cases) {
        // The mask 7 differs from the default -1, so the actMask check below shows that the
        // argument itself reaches the record.
        const ReportsDropResult r = Drop(c.table, c.tag, c.cells, c.below, 7);
        SCOPED_TRACE(std::string(c.table) + "/" + c.tag);
        EXPECT_EQ(r.accepted, c.accepted);
        ASSERT_EQ(r.record.has_value(), c.hasRecord);
        // Cases without a record end here, since reading an empty optional is undefined.
        if (!r.record) continue;
        EXPECT_EQ(r.record->instrument, c.instrument);
        EXPECT_EQ(r.record->contraFirm, c.firm);
        EXPECT_EQ(r.record->actMask, 7);
    }
}

TEST(MarketViewLogic, SortEntryParsesLikeTwoDecimalNumbers)
{
    using P = std::optional<std::pair<int, int>>;
    // Blanks around the numbers and text after the second one are tolerated, so "12,1xyz" gives 12
    // and 1. Without two numbers there is no entry at all, not one filled up with zero.
    const std::pair<const char*, P> cases[] = {
        {"5,-1", P({5, -1})}, {"0,0", P({0, 0})}, {" 3 , 1", P({3, 1})}, {"12,1xyz", P({12, 1})},
        {"5", std::nullopt},  {"", std::nullopt}, {"a,1", std::nullopt}, {",1", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ParseMarketViewSort(QString::fromLatin1(text)), expected) << text;
    // The sign is kept and no blanks are written, so the text parses back to the same pair, as the
    // first case above shows.
    EXPECT_EQ(MarketViewSortText(5, -1), QStringLiteral("5,-1"));
}
