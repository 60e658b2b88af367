// Evaluation of instrument, news and quote rows against the definitions, and the texts and cells of
// the fired alerts, on rows made by hand.
#include "AlertEvaluation.h"
#include "AlertFiring.h"
#include "AlertTables.h"
#include "AlertsTestSupport.h"

#include <gtest/gtest.h>

namespace {

using alertstest::OfflineEnv;

// Parses a literal into a BCD value of the given format. A text that does not parse is reported as
// a non-fatal failure naming the literal, and the value is still returned, so the test goes on and
// may fail again further down.
BcdValue Dec(const char* text, BcdFormat f)
{
    BcdValue v;
    v.format = f;
    const std::u16string w = QString::fromUtf8(text).toStdU16String();
    EXPECT_EQ(BcdFromTextW(v.data(), f, w.c_str()), R_SUCCESS) << text;
    return v;
}

// Builds one side of a row. The tests pass 'U' for a price that went up, 'D' for one that went
// down and 0 for no change. The fixed change time of 9:05 is what the cards later show as "09:05",
// and both currencies are USD.
AlertPriceSnapshot Side(const char* price, char mark, const char* qty = "1000")
{
    AlertPriceSnapshot s;
    s.priceFormat = BCD_PRICE;
    s.quantityFormat = BCD_QUANTITY;
    s.price = Dec(price, BCD_PRICE);
    s.quantity = Dec(qty, BCD_QUANTITY);
    s.changeMark = mark;
    s.changeTime = PackedTime{2024, 3, 1, 9, 5, 0, 0};
    s.priceCurrency = s.quantityCurrency = QStringLiteral("USD");
    return s;
}

// All three sides start at price 0 with no mark, so a test has to set the side it wants to fire.
// The id comes back as RowId of the alert, and the type bits decide its ActivationFlag.
AlertIssueRow Issue(const char* name, std::uint32_t id = 11, std::uint32_t type = 0)
{
    AlertIssueRow r;
    r.id = id;
    r.name = QString::fromUtf8(name);
    r.priceCurrency = QStringLiteral("USD");
    r.type = type;
    r.bid = Side("0", 0);
    r.ask = Side("0", 0);
    r.trade = Side("0", 0);
    return r;
}

// An enabled definition without rise or drop levels. That is enough for kind 1; kinds 2 and 5 need
// a level set afterwards. The mask is a sum of price bits: last trade 1, bid 2, ask 4.
CAlertItem Def(std::int32_t type, std::int32_t mask, const char* issue = "ABC")
{
    CAlertItem d;
    d.Type = type;
    d.Enabled = 1;
    d.PriceMask = mask;
    d.Issues.text = QString::fromUtf8(issue);
    return d;
}

class Evaluation : public ::testing::Test {
protected:
    // Runs before each test, with one type name, so that an alert of kind 1 carries "Change" as
    // its TypeName.
    void SetUp() override { env().SetTypeNames({{QStringLiteral("Change"), {}}}); }
    CAlertsDataEnv& env() { return *offline.env; }
    void Define(std::vector<CAlertItem> defs) { env().AssignDefinitions(defs); }
    // A reference to the live log, not a copy: tests that loop over cases clear it through this,
    // and indexes into it follow the order of firing.
    std::vector<CAlertItem>& Log() { return env().LogAlerts.records; }
    OfflineEnv offline;
};

// Follows one kind 1 definition through two evaluations of the same row: first the bid alone is
// marked, then bid and ask together. The first alert is checked down to the cells of its card.
TEST_F(Evaluation, PriceChangeFiresPerMarkedWatchedSide)
{
    Define({Def(1, CAlertItem::BidPrice | CAlertItem::AskPrice)});
    AlertIssueRow row = Issue("ABC");
    row.bid = Side("99.5", 'U', "1234567");
    row.trade = Side("99", 'D'); // not watched
    EvaluateIssueRow(env(), row);
    ASSERT_EQ(Log().size(), 1u);
    const CAlertItem& a = Log()[0];
    EXPECT_EQ(a.Message, QStringLiteral("Best Bid price ABC rose"));
    EXPECT_EQ(a.Title, QStringLiteral("ABC"));
    // PriceKind holds the mask bit of the side that fired, here 2 for the bid.
    EXPECT_EQ(a.PriceKind, 2);
    EXPECT_EQ(a.Rising, 1);
    // The image depends on kind and direction: kind 1 has 1176 for a rise and 1178 for a fall, and
    // the mask picture is the image number plus one.
    EXPECT_EQ(a.ImageId, 1176);
    EXPECT_EQ(a.MaskId, 1177);
    EXPECT_EQ(a.Price, QStringLiteral("99.50000"));
    EXPECT_EQ(a.Quantity, QStringLiteral("1 234 567"));
    EXPECT_EQ(a.Currency, QStringLiteral("USD"));
    EXPECT_EQ(a.RowId, 11);
    EXPECT_EQ(a.TypeName, QStringLiteral("Change"));
    EXPECT_EQ(env().Definitions.records[0].Enabled, 1); // kind 1 keeps firing
    // The whole card in drawing order: time and message, then the three headings, then the three
    // values beneath them. Tests elsewhere read cells by index (5 is the price, 7 the quantity),
    // so a cell inserted in the middle shifts those too. The price value alone has a text colour
    // other than 0. The rectangles are all zero because evaluation does not place the cells.
    const std::vector<AlertCardLine> cells = {
        {10, 0x811, 0xD4C4B4, 0, QStringLiteral("09:05"), {0, 0, 0, 0}},
        {0, 0x810, 0xF4F4CC, 0, a.Message, {0, 0, 0, 0}},
        {40, 0x811, 0xD4C4B4, 0, QStringLiteral("Best Bid price"), {0, 0, 0, 0}},
        {20, 0x811, 0xD4C4B4, 0, QStringLiteral("Currency"), {0, 0, 0, 0}},
        {0, 0x811, 0xD4C4B4, 0, QStringLiteral("Quantity"), {0, 0, 0, 0}},
        {40, 0x811, 0xF4F4CC, 0xFF, QStringLiteral("99.50000"), {0, 0, 0, 0}},
        {20, 0x811, 0xF4F4CC, 0, QStringLiteral("USD"), {0, 0, 0, 0}},
        {0, 0x811, 0xF4F4CC, 0, QStringLiteral("1 234 567"), {0, 0, 0, 0}},
    };
    EXPECT_EQ(a.Lines, cells);

    // Bid and ask marked together fire twice; a zero bid marked down is a withdrawal.
    row.bid = Side("0", 'D');
    // The trade side still carries its 'D' from above and still adds nothing, so the log grows by
    // exactly two, from 1 to 3. The bid's alert comes before the ask's.
    row.ask = Side("101", 'U');
    EvaluateIssueRow(env(), row);
    ASSERT_EQ(Log().size(), 3u);
    EXPECT_EQ(Log()[1].Message, QStringLiteral("Best Bid price ABC was withdrawn"));
    EXPECT_EQ(Log()[1].ImageId, 1178);
    EXPECT_EQ(Log()[2].Message, QStringLiteral("Best Ask price ABC rose"));
}

// Calls CheckPrice directly on a definition, without the environment or the log, to pin the limits
// of each price kind and the image written into the item.
TEST_F(Evaluation, CheckPriceTable)
{
    struct Case {
        std::int32_t type;
        const char* rise;
        const char* drop;
        const char* price;
        char mark;
        bool fires;
        std::int32_t image;
    };
    // Levels include their own value: a rise to 100 fires at 100 and not at 99.99. For kind 5 the
    // level is a percentage of the base price: 2% of 150 is 3, so a gain fires from 153 and a loss
    // from 147, while 152.99 and 147.01 do not. The mark must agree with the direction as well, so
    // a price of 100 marked 0 or 'X' stays silent even where the rise level is met. Kinds 4 and 6
    // do not react to prices here.
    const Case cases[] = {
        {2, "100", "", "100", 'U', true, 1172},   {2, "100", "", "99.99", 'U', false, 0},
        {2, "", "90", "100", 'U', false, 0},      {2, "", "90", "90", 'D', true, 1174},
        {2, "", "90", "90.01", 'D', false, 0},    {2, "100", "90", "100", 0, false, 0},
        {2, "100", "90", "100", 'X', false, 0},   {1, "", "", "5", 'D', true, 1178},
        {5, "2", "", "153", 'U', true, 1180},     {5, "2", "", "152.99", 'U', false, 0},
        {5, "", "2", "147", 'D', true, 1182},     {5, "", "2", "147.01", 'D', false, 0},
        {4, "", "", "1", 'U', false, 0},          {6, "", "", "1", 'U', false, 0},
    };
    for (const Case& c : cases) {
        CAlertItem d = Def(c.type, CAlertItem::LastTradePrice);
        // The fields are value, currency, base price, reference and the percent switch. Kind 2
        // compares the price with the value itself, so the base of 150 has no effect there. An
        // empty value means that this direction has no level.
        d.RiseLevel = {QString::fromUtf8(c.rise), {}, QStringLiteral("150"), 0, 1};
        d.DropLevel = {QString::fromUtf8(c.drop), {}, QStringLiteral("150"), 0, 1};
        const AlertIssueRow row = Issue("ABC");
        EXPECT_EQ(d.CheckPrice(CAlertItem::LastTradePrice, Side(c.price, c.mark), row), c.fires)
            << c.type << " " << c.price << " " << c.mark;
        // The image is compared for firing cases only; the 0 in the other rows of the table is a
        // filler.
        if (c.fires) {
            EXPECT_EQ(d.ImageId, c.image);
        }
    }
    // A side the mask does not watch, and a disabled definition.
    CAlertItem d = Def(1, CAlertItem::BidPrice);
    EXPECT_FALSE(d.CheckPrice(CAlertItem::AskPrice, Side("1", 'U'), Issue("ABC")));
    d.Enabled = 0;
    EXPECT_FALSE(d.CheckPrice(CAlertItem::BidPrice, Side("1", 'U'), Issue("ABC")));
}

// Kinds 2 and 5 switch off their own definition once they have fired, unlike kind 1. Two
// definitions and a row with two marked sides show both the order of the walk and the single shot.
TEST_F(Evaluation, OneShotKindsDisableThemselves)
{
    // Both watched sides pass the level of 100, the bid with 153 and the ask with 160. There is
    // still one alert, because the definition is already disabled when the ask's turn comes.
    CAlertItem level = Def(2, CAlertItem::BidPrice | CAlertItem::AskPrice);
    level.RiseLevel.Value = QStringLiteral("100");
    CAlertItem gain = Def(5, CAlertItem::BidPrice);
    // 2% above 150 is 153, exactly the bid used below. The reference LastTrade gives the message
    // its "Last Trade (150)".
    gain.RiseLevel = {QStringLiteral("2"), {}, QStringLiteral("150"), AlertLevel::LastTrade, 1};
    Define({level, gain});
    // Type 0x4 shares a bit with the environment's activation code 4, which is what sets
    // ActivationFlag to 1 in the alert.
    AlertIssueRow row = Issue("ABC", 11, 0x4);
    row.bid = Side("153", 'U');
    row.ask = Side("160", 'U');
    EvaluateIssueRow(env(), row);
    // Walked from the last definition: the gain first, then the level once (the ask no longer fires).
    ASSERT_EQ(Log().size(), 2u);
    // The trailing space belongs to the expected text; it comes from the level text, which ends
    // with one.
    EXPECT_EQ(Log()[0].Message, QStringLiteral("Best Bid price ABC gained more than 2% compared to Last Trade (150) "));
    EXPECT_EQ(Log()[0].ActivationFlag, 1);
    EXPECT_EQ(Log()[1].Message, QStringLiteral("Best Bid price ABC rose"));
    EXPECT_EQ(env().Definitions.records[0].Enabled, 0);
    EXPECT_EQ(env().Definitions.records[1].Enabled, 0);
    // The row is unchanged and its marks are still set, so nothing but the cleared Enabled fields
    // keeps the log at two.
    EvaluateIssueRow(env(), row);
    EXPECT_EQ(Log().size(), 2u);
}

// Four definitions meet one row named ABC, and one of them fires: the group that lists ABC.
// Lower-case "abc" differs in case, an empty text does not stand for every instrument, and mode
// None selects nothing although its text is ABC.
TEST_F(Evaluation, SelectionsMatchExactly)
{
    CAlertItem group = Def(1, CAlertItem::BidPrice, "");
    group.Issues.mode = FilterSelection::Group;
    group.Issues.items = {QStringLiteral("XYZ"), QStringLiteral("ABC")};
    CAlertItem none = Def(1, CAlertItem::BidPrice, "ABC");
    none.Issues.mode = FilterSelection::None;
    Define({group, Def(1, CAlertItem::BidPrice, "abc"), Def(1, CAlertItem::BidPrice, ""), none});
    AlertIssueRow row = Issue("ABC");
    row.bid = Side("1", 'U');
    EvaluateIssueRow(env(), row);
    EXPECT_EQ(Log().size(), 1u);
}

// The names follow the mask bits, so 6 (2 + 4) reads as bid or ask and 7 adds the last trade; 0
// has a name of its own. The level texts below end with a space that callers have to expect.
TEST(AlertTexts, PriceNamesAndLevels)
{
    EXPECT_EQ(AlertPriceName(0), QStringLiteral("Best price"));
    EXPECT_EQ(AlertPriceName(1), QStringLiteral("Last trade price"));
    EXPECT_EQ(AlertPriceName(2), QStringLiteral("Best Bid price"));
    EXPECT_EQ(AlertPriceName(4), QStringLiteral("Best Ask price"));
    EXPECT_EQ(AlertPriceName(6), QStringLiteral("Best Bid OR Ask price"));
    EXPECT_EQ(AlertPriceName(7), QStringLiteral("Best Bid OR Ask OR Last trade price"));
    // With the percent switch at 0 the value is followed by its currency. The base price of 150 is
    // left out for High but put in brackets for the current ask below.
    AlertLevel l{QStringLiteral("3"), QStringLiteral("USD"), QStringLiteral("150"), AlertLevel::High, 0};
    EXPECT_EQ(AlertLevelText(l), QStringLiteral("more than 3 USD compared to High "));
    l.Reference = AlertLevel::CurrentAsk;
    EXPECT_EQ(AlertReferenceText(l), QStringLiteral("Current Ask (150)"));
    // A number outside the known references yields "Unknown " rather than an empty text or a
    // failure.
    l.Reference = 9;
    EXPECT_EQ(AlertReferenceText(l), QStringLiteral("Unknown "));
}

// ---- news -----------------------------------------------------------------------------------------

AlertNewsRow News(const char* subject, const char* body = "", const char* source = "RTR")
{
    AlertNewsRow r;
    // Comes back as the RowId of a fired news alert, as the 14:30 below comes back in the first
    // cell of its card.
    r.id = 42;
    r.subject = QString::fromUtf8(subject);
    r.body = QString::fromUtf8(body);
    r.sourceId = QString::fromUtf8(source);
    r.moment = PackedTime{2004, 12, 25, 14, 30, 0, 0};
    return r;
}

// Firm and words are empty by default, so each case can test one criterion by itself. An empty
// criterion matches nothing, otherwise a definition with only an instrument would fire on every
// news row.
CAlertItem NewsDef(const char* issue, const char* firm = "", std::vector<QString> words = {})
{
    CAlertItem d;
    d.Type = 3;
    d.Enabled = 1;
    d.Issues.text = QString::fromUtf8(issue);
    d.Firms.text = QString::fromUtf8(firm);
    d.Words = std::move(words);
    return d;
}

// A word counts as whole when no letter touches it; the start and end of the text, a space and a
// comma are all good borders. The search does not go on after a first occurrence that fails.
TEST(AlertWords, WholeWordTakesTheFirstOccurrenceOnly)
{
    EXPECT_TRUE(FindWholeWord(QStringLiteral("Results of ABCD"), QStringLiteral("ABCD")));
    EXPECT_FALSE(FindWholeWord(QStringLiteral("Results of ABCD"), QStringLiteral("ABC")));
    EXPECT_TRUE(FindWholeWord(QStringLiteral("ABC, then"), QStringLiteral("ABC")));
    EXPECT_FALSE(FindWholeWord(QStringLiteral("ABCD and ABC"), QStringLiteral("ABC"))); // later one not examined
    EXPECT_FALSE(FindWholeWord(QStringLiteral("\u00c9ABC"), QStringLiteral("ABC")));     // a letter before it
    // An empty word is never found. Without this rule an empty entry in a word list would match
    // any news, which the news test below checks as well.
    EXPECT_FALSE(FindWholeWord(QStringLiteral("x"), QString()));
}

// Runs one definition against one row per case. The title of the alert is the text from the
// definition that matched, in the definition's own spelling, which is why "abcd" and "split" are
// expected although the news writes them differently.
TEST_F(Evaluation, NewsMatchesInstrumentFirmAndWords)
{
    struct Case {
        CAlertItem def;
        AlertNewsRow row;
        const char* title; // null: nothing fires
    };
    // The source narrows the other criteria: the same subject fires when it comes from X and stays
    // silent when it comes from Y.
    CAlertItem sourced = NewsDef("ABCD");
    sourced.Sources.items = {QStringLiteral("X")};
    CAlertItem group = NewsDef("");
    group.Issues.mode = FilterSelection::Group;
    group.Issues.items = {QStringLiteral("ABCD"), QStringLiteral("EFG")};
    // Instruments are matched as whole words, so ABC is not found in ABCD. Firms are matched more
    // loosely: "Alpha" is found inside "the alphabet", in the body and in another case. Word
    // lists, like groups, are tried from the last entry, so "split" wins over "merger" although
    // both occur.
    const Case cases[] = {
        {NewsDef("ABCD"), News("Results of ABCD"), "ABCD"},
        {NewsDef("ABC"), News("Results of ABCD"), nullptr},
        {NewsDef("abcd"), News("Results of ABCD"), "abcd"}, // upper-case fallback
        {NewsDef("", "Alpha"), News("", "the alphabet"), "Alpha"},
        {NewsDef("", "", {QStringLiteral("merger"), QStringLiteral("split")}), News("Split and merger"), "split"},
        {NewsDef("", "", {QString()}), News("anything"), nullptr},
        {sourced, News("Results of ABCD", "", "Y"), nullptr},
        {sourced, News("Results of ABCD", "", "X"), "ABCD"},
        {group, News("EFG and ABCD"), "EFG"}, // members from the last
    };
    for (const Case& c : cases) {
        // Define replaces the definitions but leaves the log alone, so without clearing it the
        // size check would count the alerts of earlier cases.
        Log().clear();
        Define({c.def});
        EvaluateNewsRow(env(), c.row);
        if (!c.title) {
            EXPECT_TRUE(Log().empty()) << c.row.subject.toStdString();
            continue;
        }
        ASSERT_EQ(Log().size(), 1u) << c.row.subject.toStdString();
        EXPECT_EQ(Log()[0].Title, QString::fromUtf8(c.title));
    }
    // The log still holds the alert of the last case, the group one. A case added at the end of
    // the table would change what the checks below see.
    const CAlertItem& a = Log()[0];
    EXPECT_EQ(a.Message, QStringLiteral("EFG and ABCD"));
    EXPECT_EQ(a.RowId, 42);
    EXPECT_EQ(a.ImageId, 1169);
    EXPECT_EQ(a.MaskId, 1171);
    ASSERT_EQ(a.Lines.size(), 3u);
    EXPECT_EQ(a.Lines[0].Text, QStringLiteral("14:30"));
    EXPECT_EQ(a.Lines[1].Text, QStringLiteral("RTR"));
    EXPECT_EQ(a.Lines[2].Background, AlertCardLine::Value);
}

// ---- quotes ---------------------------------------------------------------------------------------

AlertQuoteRow Quote(bool ask, const char* price, const char* qty, char mark, const char* issue = "ABC")
{
    AlertQuoteRow q;
    // The id is the quote's own. The RowId of a quote alert is that of the instrument instead, or
    // 0 when the instrument is not in the feed.
    q.id = 7;
    q.isAsk = ask ? 1 : 0;
    q.issueName = QString::fromUtf8(issue);
    q.firmName = QStringLiteral("ALPHA");
    q.quote = Side(price, mark, qty);
    // With no price currency in the quote itself, a currency in the alert has to come from the
    // instrument's row.
    q.quote.priceCurrency.clear();
    return q;
}

// Watches one instrument and one firm, both by exact name; the activity bits say which changes of
// a quote are wanted.
CAlertItem QuoteDef(std::int32_t activity)
{
    CAlertItem d;
    d.Type = 6;
    d.Enabled = 1;
    d.Activity = activity;
    d.Issues.text = QStringLiteral("ABC");
    d.Firms.text = QStringLiteral("ALPHA");
    return d;
}

// Three things decide here: the bits the definition wants, the bits the caller passes as possible
// for this event, and, for updates, what the new row shows against the old one.
TEST_F(Evaluation, QuoteActivities)
{
    // As the messages show, 0x2 is a raised and 0x4 a dropped price, 0x10 an increased and 0x20 a
    // decreased quantity. An update passes all four and the rows settle which ones apply; 0x1
    // (added) and 0x8 (withdrawn) are passed alone.
    constexpr std::int32_t update = 0x2 | 0x4 | 0x10 | 0x20;
    struct Case {
        std::int32_t activity;
        std::int32_t kinds;
        AlertQuoteRow row;
        AlertQuoteRow old;
        const char* message; // null: nothing
        const char* quantity;
    };
    // A default row stands for "no earlier state", as for a quote that has just been added.
    const AlertQuoteRow none;
    // In the third case price and quantity both rise and both are watched, but one alert comes
    // out, for the price, with the plain quantity. A quantity alert adds the difference: 1500 -
    // 1000 gives "(+500)" and 400 - 1000 gives "(-600)". No quantity alert fires when the old
    // quantity is 0 or there is no old row, and an update never counts as "added".
    const Case cases[] = {
        {0x1, 0x1, Quote(true, "10", "100", 0), none, "ALPHA added ABC Ask", "100"},
        {0x8, 0x8, Quote(false, "10", "100", 0), none, "ALPHA withdrew ABC Bid", "100"},
        {0x2 | 0x10, update, Quote(true, "11", "1500", 'U'), Quote(true, "10", "1000", 0), "ALPHA raised ABC Ask price", "1 500"},
        {0x10, update, Quote(true, "11", "1500", 'U'), Quote(true, "10", "1000", 0), "ALPHA increased ABC Ask quantity",
         "1 500 (+500)"},
        {0x20, update, Quote(false, "11", "400", 0), Quote(false, "10", "1000", 0), "ALPHA decreased ABC Bid quantity",
         "400 (-600)"},
        {0x4, update, Quote(false, "9", "400", 'D'), Quote(false, "10", "400", 0), "ALPHA dropped ABC Bid price", "400"},
        {0x10 | 0x20, update, Quote(true, "11", "1500", 0), Quote(true, "10", "0", 0), nullptr, ""},
        {0x10, update, Quote(true, "11", "1500", 0), none, nullptr, ""},
        {0x1, update, Quote(true, "11", "1500", 'U'), none, nullptr, ""},
    };
    for (const Case& c : cases) {
        Log().clear();
        Define({QuoteDef(c.activity)});
        EvaluateQuoteRow(env(), c.kinds, c.row, c.old);
        if (!c.message) {
            EXPECT_TRUE(Log().empty()) << c.activity;
            continue;
        }
        ASSERT_EQ(Log().size(), 1u) << c.message;
        EXPECT_EQ(Log()[0].Message, QString::fromUtf8(c.message));
        EXPECT_EQ(Log()[0].Quantity, QString::fromUtf8(c.quantity));
    }
}

// A quote names its instrument by text alone, so the alert has to look up the row for id, currency
// and activation. Two similar names in the feed show that the lookup does not settle for a common
// beginning.
TEST_F(Evaluation, QuoteAlertFindsItsInstrumentByExactName)
{
    {
        // Rows are put into the feed under the manager's lock, and the block gives it up before
        // the evaluation starts.
        DSLockGuard lock(offline.manager);
        AlertIssueRow abcd = Issue("ABCD", 31, 0x4);
        abcd.priceCurrency = QStringLiteral("EUR");
        // Goes in first and has its own id and currency, so a lookup by beginning would show up as
        // 31 or EUR in the alert.
        env().IssueFeed->InsertRow(abcd);
        AlertIssueRow abc = Issue("ABC", 30, 0x8);
        env().IssueFeed->InsertRow(abc);
    }
    CAlertItem abDef = QuoteDef(0x1);
    abDef.Issues.text = QStringLiteral("AB");
    Define({QuoteDef(0x1), abDef});
    // A missing instrument does not suppress the alert: it still fires, with RowId 0 and no
    // currency.
    EvaluateQuoteRow(env(), 0x1, Quote(false, "10.5", "100", 0, "AB"), AlertQuoteRow());
    EvaluateQuoteRow(env(), 0x1, Quote(false, "10.5", "100", 0), AlertQuoteRow());
    ASSERT_EQ(Log().size(), 2u);
    // "AB" is no instrument, though two names begin with it.
    EXPECT_EQ(Log()[0].RowId, 0);
    EXPECT_TRUE(Log()[0].Currency.isEmpty());
    const CAlertItem& a = Log()[1];
    EXPECT_EQ(a.RowId, 30);
    EXPECT_EQ(a.ActivationFlag, 0); // type 0x8 shares no bit with the activation code 4
    EXPECT_EQ(a.Currency, QStringLiteral("USD"));
    EXPECT_EQ(a.Price, QStringLiteral("10.50000 "));
    EXPECT_EQ(a.PriceKind, 2);
    EXPECT_EQ(a.Title, QStringLiteral("ALPHA ABC"));
    EXPECT_EQ(a.Issues.text, QStringLiteral("ABC"));
    EXPECT_EQ(a.Firm, QStringLiteral("ALPHA"));
    ASSERT_EQ(a.Lines.size(), 8u);
    EXPECT_EQ(a.Lines[2].Text, QStringLiteral(" Bid price"));
    EXPECT_EQ(a.Lines[3].Text, QStringLiteral("Curr"));
    EXPECT_EQ(a.Lines[5].TextColor, AlertCardLine::Red);
}

// Another thread keeps the definitions locked, so the evaluation runs into its time-out, throws
// and leaves the log empty.
TEST_F(Evaluation, HeldDefinitionsEndTheEvaluationWithCodeSix)
{
    Define({Def(1, CAlertItem::BidPrice)});
    // Short, so that the test does not sit out the normal waiting time.
    env().Definitions.SetTimeoutMs(20);
    AlertIssueRow row = Issue("ABC");
    row.bid = Side("1", 'U');
    // A handshake: held is set after the lock is taken, so the evaluation cannot start too early,
    // and release keeps the lock until the exception has been seen.
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        AlertsEnvLock hold(env().Definitions);
        held = true;
        while (!release) std::this_thread::yield();
    });
    while (!held) std::this_thread::yield();
    // EXPECT and not ASSERT: leaving the test here would destroy a thread that has not been
    // joined, which ends the whole program. For the same reason release is set before join, which
    // would otherwise wait forever.
    EXPECT_THROW(EvaluateIssueRow(env(), row), XHandle);
    release = true;
    holder.join();
    EXPECT_TRUE(Log().empty());
}

// Prices, quantities and levels of four or more whole digits show in the program's number style,
// although the test's locale groups with commas.
TEST_F(Evaluation, FiguresShowInTheProgramStyle)
{
    struct Case {
        const char* price;
        const char* quantity;
        const char* shownPrice;
        const char* shownQuantity;
    };
    // Only the whole digits are grouped, in threes from the right, and prices are filled up to
    // five decimals. The last case stays under a thousand and so gets no space.
    const Case cases[] = {
        {"1956.52", "1234567", "1 956.52000", "1 234 567"},
        {"12345678.5", "1000", "12 345 678.50000", "1 000"},
        {"999.99", "999", "999.99000", "999"},
    };
    for (const Case& c : cases) {
        Log().clear();
        Define({Def(1, CAlertItem::BidPrice)});
        AlertIssueRow row = Issue("ABC");
        row.bid = Side(c.price, 'U', c.quantity);
        EvaluateIssueRow(env(), row);
        ASSERT_EQ(Log().size(), 1u) << c.price;
        EXPECT_EQ(Log()[0].Price, QString::fromUtf8(c.shownPrice));
        EXPECT_EQ(Log()[0].Quantity, QString::fromUtf8(c.shownQuantity));
        EXPECT_EQ(Log()[0].Lines.at(5).Text, QString::fromUtf8(c.shownPrice)) << "the card's price cell";
        EXPECT_EQ(Log()[0].Lines.at(7).Text, QString::fromUtf8(c.shownQuantity)) << "the card's quantity cell";
    }

    // A level in money and its base price.
    AlertLevel level{QStringLiteral("1500"), QStringLiteral("RUB"), QStringLiteral("3427.19"), AlertLevel::CurrentBid, 0};
    // Level texts group their figures too but keep the decimals as typed: 3427.19 becomes "3
    // 427.19", not "3 427.19000".
    EXPECT_EQ(AlertLevelText(level), QStringLiteral("more than 1 500 RUB compared to Current Bid (3 427.19) "));

    // A quote's price and the change of its quantity.
    Log().clear();
    Define({QuoteDef(0x10)});
    // The price is the same in both rows and has no mark, so the quantity alone has changed: 25000
    // - 1000 is 24000, and the difference is grouped like the quantity itself.
    EvaluateQuoteRow(env(), 0x2 | 0x4 | 0x10 | 0x20, Quote(true, "3437.49", "25000", 0), Quote(true, "3437.49", "1000", 0));
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].Price, QStringLiteral("3 437.49000 "));
    EXPECT_EQ(Log()[0].Quantity, QStringLiteral("25 000 (+24 000)"));
}

} // namespace
