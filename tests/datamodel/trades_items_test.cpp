// Trade and report rows: the status, ownership, repo-action, kind-mask and colour tables, the text
// forms, the export and the orders, built from row messages as the caches read them.
#include "CFEDataObject.h"
#include "CurRate.h"
#include "CurrencyLists.h"
#include "DataPorts.h"
#include "GlobalCaches.h"
#include "IssueCache.h"
#include "ReportItems.h"
#include "RowReader.h"
#include "TradeItems.h"
#include "TradesTestSupport.h"
#include "instrument_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace tradetest;

namespace {

// The rates of RUB and USD and two instruments (GAZP in roubles, the bond OFZ2612 in per cent of
// its nominal), installed as the program's caches while it lives.
struct PricedWorld {
    // Members are built in the order they stand here and destroyed in reverse: the manager takes
    // the address of the link and both caches take the manager, so these four lines cannot be
    // reordered.
    cachetest::FakeLink link;
    DSConnectionManager manager{&link};
    CurrencyCache currencies{manager};
    FilteredIssueCache issues{false, true, manager};
    CurRate usd{QStringLiteral("USD")};
    // A constructor has no return value to report a failed lookup with, so the result is kept here
    // and the tests assert it before they use usd.
    bool ready = false;

    // Fills the currency cache, then the issue cache, and only then publishes both through the
    // global pointers. The rate lookup comes last because it needs the currency rows.
    PricedWorld()
    {
        {
            // The inner block ends this feed's life before the second feed is opened on the same
            // manager.
            cachetest::Feed feed(manager, currencies);
            feed.Begin();
            feed.Add(1, cachetest::RegistryFields("bl_currency", "RUB", "1.000000"));
            // The rate is dollars for one rouble, so a rouble price is multiplied by it: 1955.5 *
            // 0.010811 = 21.1409105.
            feed.Add(2, cachetest::RegistryFields("bl_currency", "USD", "0.010811"));
            feed.ReplEnd();
        }
        instrtest::Issue share;
        share.name = "GAZP";
        share.price_currency = "RUB";
        // The bond starts as a copy of the share and so keeps the RUB price currency. What sets it
        // apart is the name and the issue type, so a price left unconverted comes from the type
        // and not from the currency.
        instrtest::Issue bond = share;
        bond.name = "OFZ2612";
        bond.issue_type = 1; // priced in percent of the nominal
        cachetest::Feed feed(manager, issues);
        feed.Begin();
        feed.Add(1, share.Full());
        feed.Add(2, bond.Full());
        feed.ReplEnd();
        feed.Sync();
        theIssueCache = &issues;
        theCurrencyCache = &currencies;
        ready = FindCurrencyRate(currencies, usd);
    }
    // The body of a destructor runs before the members are destroyed, so the globals are cleared
    // while the caches still exist and are not left dangling. They are set to null, not to their
    // earlier values, so two of these objects must not overlap.
    ~PricedWorld()
    {
        theIssueCache = nullptr;
        theCurrencyCache = nullptr;
    }
};

// Builds one row message, the id followed by the report's fields, and reads it in that order: the
// row id must be taken off before the item's constructor reads the rest. The position check then
// proves that the constructor used up the whole row, so a field added on one side only shows up
// here. EXPECT is used because the ASSERT macros cannot return from a function that has a value.
CReportItem ReadReport(const Report& r, std::uint32_t id = 7)
{
    Bytes b = Bytes().u32(id);
    Bytes f = r.Fields();
    b.b.insert(b.b.end(), f.b.begin(), f.b.end());
    RowReader reader(b.b.data(), static_cast<std::uint32_t>(b.b.size()));
    EXPECT_TRUE(reader.ReadRowId());
    CReportItem item(reader);
    EXPECT_FALSE(reader.Failed());
    EXPECT_EQ(reader.Position(), b.b.size());
    return item;
}

// Same steps as ReadReport for a trade row, without the check on the final position. The id has no
// default because the ordering test depends on it.
CTradeItem ReadTrade(const Trade& t, std::uint32_t id)
{
    Bytes b = Bytes().u32(id);
    Bytes f = t.Fields();
    b.b.insert(b.b.end(), f.b.begin(), f.b.end());
    RowReader reader(b.b.data(), static_cast<std::uint32_t>(b.b.size()));
    EXPECT_TRUE(reader.ReadRowId());
    CTradeItem item(reader);
    EXPECT_FALSE(reader.Failed());
    return item;
}

// Every colour is its item number, so a colour names the item chosen.
class ItemNumberColors final : public ColorSource {
public:
    // For example, group 43 and item 17 give 43017, so an expected value of 43000 + item checks
    // the group as well as the item.
    std::uint32_t GetColor(int group, int item) override { return static_cast<std::uint32_t>(group * 1000 + item); }
};

} // namespace

TEST(TradeStatusTable, MnemonicsByOwnershipAndUnknownCodes)
{
    // Ownership picks the column of the table: 1 and 2 have texts of their own (UNC and ADV for
    // code 1), while 0 and 3 both give NEW there. Code 12 is in the table but its text for
    // ownership 2 is empty, so an empty result does not by itself mean an unknown code.
    struct Case {
        int code;
        int ownership;
        const char* text;
    } cases[] = {
        {1, 0, "NEW"}, {1, 1, "UNC"}, {1, 2, "ADV"}, {1, 3, "NEW"}, {4, 1, "CPC"}, {4, 2, "VXC"},
        {12, 2, ""},   {12, 1, "ONE"}, {26, 2, "EOF"}, {11, 2, "CLR"}, {24, 1, "UNO"},
        {0, 0, ""},    {13, 1, ""},   {255, 2, ""}, // codes the table does not have
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(TradeStatusMnemonicFor(c.code, c.ownership).toStdString(), c.text);
    }
    int count = 0;
    const TradeStatus* table = TradeStatusTable(count);
    ASSERT_EQ(count, 16);
    // Looks up each row's first mnemonic and expects to land on the same code again. Two codes
    // sharing that text would fail here, since the lookup can return only one of them.
    for (int i = 0; i < count; ++i) {
        const TradeStatus* back = TradeStatusByMnemonic(QString::fromUtf16(table[i].mnemonic1));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->code, table[i].code);
    }
    // The lookup by code returns null for a code the table lacks, whereas TradeStatusMnemonicFor
    // gives an empty text for the same code 13, so callers of this one have to test the pointer.
    EXPECT_EQ(TradeStatusByCode(13), nullptr);
    EXPECT_EQ(TradeStatusByMnemonic(QStringLiteral("new")), nullptr); // exact text only
}

TEST(TradeStatusTable, SettlementCodeFlag)
{
    // No text at all gives 1 and a text that is not recognised gives 2, so the two cases stay
    // apart. The match is exact: lower case "kiv" and "KIV " with a trailing blank both fall to 2.
    struct Case {
        const char* text;
        std::uint32_t flag;
    } cases[] = {{"", 1}, {"KIV", 4}, {"PVD", 8}, {"T+N", 1024}, {"kiv", 2}, {"KIV ", 2}, {"XYZ", 2}};
    for (const Case& c : cases) EXPECT_EQ(TradeTypeExtFromCode(QString::fromLatin1(c.text)), c.flag) << c.text;
}

TEST(ReportItem, FieldListIsTheWireText)
{
    // The adjacent literals join into one string and are compared character by character, so the
    // uneven blanks after the commas are part of the expected text.
    EXPECT_STREQ(ReportFieldList(),
                 "init_name, init_action, init_pair, init_memo, conf_name, conf_action, conf_pair, conf_memo, "
                 "issue_name,status,price,qty,volume,repurchase,trade_moment,affirm_moment,price_currency, "
                 "price_rate,payment_currency,payment_rate,delivery_date,new_delivery_date,clear,dcc,type,type_ext,"
                 "repo_action,i_code");
}

TEST(ReportItem, OwnershipFromTheLoginFirm)
{
    // Ownership adds up like bits: 1 when the login firm is the initiator, 2 when it is the
    // confirmer, 3 when it is both and 0 when it is neither. The comparison minds case, so "brka"
    // is not BRKA.
    struct Case {
        const char* init;
        const char* conf;
        const char* login;
        int ownership;
    } cases[] = {
        {"BRKA", "BRKA", "BRKA", 3}, {"BRKA", "DLTA", "DLTA", 2}, {"BRKA", "DLTA", "BRKA", 1},
        {"BRKA", "DLTA", "ECHO", 0}, {"ECHO", "ECHO", "BRKA", 0}, {"brka", "DLTA", "BRKA", 0},
    };
    for (const Case& c : cases) {
        // The guard has to be in place before the row is read, because ownership is a plain field
        // that is already settled when ReadReport returns.
        LoginFirmGuard firm(QString::fromLatin1(c.login));
        Report r;
        r.initName = c.init;
        r.confName = c.conf;
        EXPECT_EQ(ReadReport(r).ownership, c.ownership) << c.init << " " << c.conf << " " << c.login;
    }
}

TEST(ReportItem, BothSidesOwnShowMnemonicOneAndExportTheInitiator)
{
    LoginFirmGuard firm(QStringLiteral("BRKA"));
    Report r;
    r.initName = r.confName = "BRKA";
    r.initPair = "P1";
    r.confPair = "P2";
    r.initMemo = "mine";
    r.confMemo = "theirs";
    r.status = 4;
    const CReportItem item = ReadReport(r, 42);
    ASSERT_EQ(item.ownership, 3);
    // Code 4 reads VXC for ownership 3, the same text that ownership 2 gets, and not the
    // initiator's CPC.
    EXPECT_EQ(item.GetColumnText(2, nullptr), QStringLiteral("VXC"));
    EXPECT_EQ(item.GetColumnText(3, nullptr), QStringLiteral("BRKA(P1)-BRKA(P2)"));
    // The row id is padded with zeros to nine digits.
    EXPECT_EQ(item.GetColumnText(8, nullptr), QStringLiteral("000000042"));
    // With both sides owned the initiator's memo comes first. A report owned only as initiator
    // puts the confirmer's memo first, as the ColumnTexts test shows.
    EXPECT_EQ(item.GetColumnText(11, nullptr), QStringLiteral("mine theirs"));

    CFEDataObject object;
    item.ExportTo(object, nullptr);
    EXPECT_EQ(object.classTag, QStringLiteral("class_CReportItem"));
    EXPECT_EQ(object.tableName, QStringLiteral("Trade"));
    ASSERT_EQ(object.GetColumnCount(), 33);
    ASSERT_EQ(object.GetRowCount(), 1);
    EXPECT_EQ(object.exportStep, CFEDataObject::ExportAll);
    QString text;
    // The text is cleared before each read so that a value left by the previous cell cannot make a
    // later check pass.
    auto cell = [&](const char* name) {
        text.clear();
        object.GetText(object.FindColumn(QString::fromLatin1(name)), 0, text);
        return text.toStdString();
    };
    EXPECT_EQ(cell("firm_name"), "BRKA");
    EXPECT_EQ(cell("settl_pair"), "P1");
    EXPECT_EQ(cell("ownership"), "3");
    EXPECT_EQ(cell("status"), "VXC");
    EXPECT_EQ(cell("init_repowndata_customer"), "P1");
    EXPECT_EQ(cell("conf_repowndata_customer"), "P2");
    EXPECT_EQ(cell("conf_repowndata_memo"), "theirs");
    EXPECT_EQ(cell("conf_repowndata_action"), "S");
    // The two names stand four columns apart, at 25 and 29, and the confirmer's columns 29 to 32
    // close the 33. A column inserted earlier would shift both.
    EXPECT_EQ(object.FindColumn(QStringLiteral("init_repowndata_name")), 25);
    EXPECT_EQ(object.FindColumn(QStringLiteral("conf_repowndata_name")), 29);

    // The block reads back.
    CFEDataObject back(object.WriteToGlobal());
    EXPECT_EQ(back.GetColumnCount(), 33);
}

TEST(ReportItem, ExportFirmAndPairByOwnership)
{
    // A login firm that is on neither side gets both names joined by a dash and no pair. A firm
    // that is one of the sides gets the name of the other one, and the pair depends on which side
    // it is.
    struct Case {
        const char* login;
        const char* firm;
        const char* pair;
    } cases[] = {{"ECHO", "BRKA-DLTA", ""}, {"BRKA", "DLTA", "BRKR"}, {"DLTA", "BRKA", "DLTR"}};
    for (const Case& c : cases) {
        LoginFirmGuard firm(QString::fromLatin1(c.login));
        CFEDataObject object;
        ReadReport(Report{}).ExportTo(object, nullptr);
        QString f, p;
        // These cells are read by position, not by name, so moving columns 22 or 23 breaks this
        // test even if their names stay.
        object.GetText(22, 0, f);
        object.GetText(23, 0, p);
        EXPECT_EQ(f.toStdString(), c.firm) << c.login;
        EXPECT_EQ(p.toStdString(), c.pair) << c.login;
    }
}

TEST(ReportItem, RepoActionNames)
{
    // Codes 1 and 2 mirror each other: what is BS to the owner of a '1' is BS to the outsider of a
    // '2'. Codes 5 and 6 do the same with BM and LM. Codes 3 and 7 have no mirror code, and a code
    // without a name gives an empty text.
    struct Case {
        char action;
        const char* own;
        const char* other;
    } cases[] = {{'1', "BS", "LS"}, {'2', "LS", "BS"}, {'3', "RS", "AS"}, {'5', "BM", "LM"},
                 {'6', "LM", "BM"}, {'7', "RM", "AM"}, {'4', "", ""},     {'0', "", ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(CReportItem::RepoActionName(c.action, true).toStdString(), c.own) << c.action;
        EXPECT_EQ(CReportItem::RepoActionName(c.action, false).toStdString(), c.other) << c.action;
    }
    // Column 1 of a repo is its action name; of another report the action and type letters.
    LoginFirmGuard firm(QStringLiteral("BRKA"));
    Report repo;
    repo.typeExt = 'R';
    repo.repoAction = '3';
    EXPECT_EQ(ReadReport(repo).GetColumnText(1, nullptr), QStringLiteral("RS"));
    EXPECT_EQ(ReadReport(repo).GetPaneColumnText(0), QStringLiteral("RS"));
    EXPECT_EQ(ReadReport(Report{}).GetColumnText(1, nullptr), QStringLiteral("BQ"));
    EXPECT_EQ(ReadReport(Report{}).GetPaneColumnText(0), QStringLiteral("BQ"));
}

TEST(ReportItem, KindMaskBits)
{
    // For a repo the bit follows the name shown, not the raw code: '5' seen by its owner and '6'
    // seen by another are both BM and both give bit 2. For other reports the place of the type in
    // A, B, C, I, Q is added to 6 for a B action or 13 for an S action, so Q, at place 4, gives 10
    // or 17, and ownership plays no part. A code or type outside these gives -1.
    struct Case {
        char typeExt;
        char repoAction;
        char type;
        char initAction;
        bool own;
        int bit;
    } cases[] = {
        {'R', '7', 'Q', 'B', true, 11}, {'R', '7', 'Q', 'B', false, 0}, {'R', '3', 'Q', 'B', true, 12},
        {'R', '3', 'Q', 'B', false, 1}, {'R', '5', 'Q', 'B', true, 2},  {'R', '5', 'Q', 'B', false, 4},
        {'R', '6', 'Q', 'B', false, 2}, {'R', '6', 'Q', 'B', true, 4},  {'R', '1', 'Q', 'B', true, 3},
        {'R', '1', 'Q', 'B', false, 5}, {'R', '2', 'Q', 'B', false, 3}, {'R', '2', 'Q', 'B', true, 5},
        {'R', '4', 'Q', 'B', true, -1}, {'N', '0', 'A', 'B', true, 6},  {'N', '0', 'B', 'B', false, 7},
        {'N', '0', 'C', 'B', true, 8},  {'N', '0', 'I', 'B', true, 9},  {'N', '0', 'Q', 'B', true, 10},
        {'N', '0', 'A', 'S', true, 13}, {'N', '0', 'Q', 'S', false, 17}, {'N', '0', 'T', 'B', true, -1},
    };
    for (const Case& c : cases) {
        // BRKA is the initiator of a default report and ECHO is on neither side, so the flag
        // compares owner with outsider. The confirmer's view is not part of this table.
        LoginFirmGuard firm(QString::fromLatin1(c.own ? "BRKA" : "ECHO"));
        Report r;
        r.typeExt = c.typeExt;
        r.repoAction = c.repoAction;
        r.type = c.type;
        r.initAction = c.initAction;
        EXPECT_EQ(ReadReport(r).KindMaskBit(), c.bit) << c.typeExt << c.repoAction << c.type << c.initAction << c.own;
    }
}

TEST(ReportItem, TextColourRules)
{
    ItemNumberColors colors;
    // The source must be installed before LoadColors runs. It is a local object, so the pointer is
    // set back to null before the test ends.
    SetColorSource(&colors);
    CReportItem::LoadColors();
    // Fixes the current time at noon on 3 June 2024, so that the rows that depend on delivery
    // today do not depend on the day the test is run.
    ServerClock clock(At(2024, 6, 3, 12));
    // Items 15 and 17 swap with ownership: status 4 is 15 for the owner and 17 for others, status
    // 21 the other way round. Status 19 looks at the dates: a new delivery date gives 41 or 40,
    // delivery today 15 or 17, and neither gives 5. Item 5 is also the answer for a status without
    // a rule, such as 99.
    struct Case {
        int status;
        bool own;
        bool deliveryToday;
        bool newDelivery;
        int item;
    } cases[] = {
        {1, true, false, false, 17},  {3, false, false, false, 15}, {4, false, false, false, 17},
        {4, true, false, false, 15},  {14, true, false, false, 17}, {24, false, false, false, 15},
        {26, true, false, false, 17}, {11, true, false, false, 18}, {5, false, false, false, 18},
        {19, true, false, true, 41},  {19, true, true, false, 15},  {19, false, false, true, 40},
        {19, false, true, false, 17}, {19, true, false, false, 5},  {21, true, false, false, 17},
        {21, false, false, false, 15}, {22, true, false, false, 39}, {22, false, false, false, 38},
        {23, true, false, false, 38}, {23, false, false, false, 39}, {25, true, true, false, 37},
        {25, true, false, false, 5},  {2, true, false, false, 5},   {99, false, false, false, 5},
    };
    for (const Case& c : cases) {
        LoginFirmGuard firm(QString::fromLatin1(c.own ? "BRKA" : "ECHO"));
        Report r;
        r.status = static_cast<std::uint8_t>(c.status);
        // Nine in the morning is already past by the clock's noon and still has to count as today,
        // so the rule compares dates and not moments.
        r.delivery = c.deliveryToday ? At(2024, 6, 3, 9) : At(2024, 6, 5);
        if (c.newDelivery) r.newDelivery = At(2024, 6, 7);
        EXPECT_EQ(ReadReport(r).GetTextColor(), 49000u + c.item) << c.status << " own " << c.own;
    }
    SetColorSource(nullptr);
}

TEST(ReportItem, NeedsActionAndPaneRank)
{
    LoginFirmGuard firm(QStringLiteral("BRKA"));
    // Noon is later than the delivery times below, which carry no hour, so the ranks hold only if
    // whole days are counted: from 3 June, the 8th is 5 days ahead and still ranks 5, the 9th is 6
    // days ahead and drops to 1.
    const PackedTime now = At(2024, 6, 3, 12);
    struct Case {
        char typeExt;
        int status;
        PackedTime delivery;
        int rank;
    } cases[] = {
        {'N', 1, {}, 2},
        {'R', 1, {}, 3},
        {'R', 21, At(2024, 6, 6), 5},  // 3 days ahead
        {'R', 19, At(2024, 6, 3), 5},  // today
        {'R', 22, At(2024, 6, 8), 5},  // 5 days ahead
        {'R', 21, At(2024, 6, 9), 1},  // 6 days ahead
        {'R', 21, At(2024, 6, 2), 1},  // past
    };
    for (const Case& c : cases) {
        Report r;
        r.typeExt = c.typeExt;
        r.status = static_cast<std::uint8_t>(c.status);
        r.delivery = c.delivery;
        EXPECT_EQ(ReadReport(r).PaneRank(now), c.rank) << c.typeExt << c.status;
    }
    // This report is reused by both loops and by the last check, with only the status changed
    // between reads.
    Report r;
    for (int s : {1, 3, 4, 14, 19, 21, 22, 23, 24, 25, 26}) {
        r.status = static_cast<std::uint8_t>(s);
        EXPECT_TRUE(ReadReport(r).NeedsAction()) << s;
    }
    for (int s : {2, 5, 11, 12, 18}) {
        r.status = static_cast<std::uint8_t>(s);
        EXPECT_FALSE(ReadReport(r).NeedsAction()) << s;
    }
    // This guard is nested inside the first one and goes away before it. Status 1 did need action
    // for BRKA above, so the false result here can only come from the change of firm.
    LoginFirmGuard other(QStringLiteral("ECHO"));
    r.status = 1;
    EXPECT_FALSE(ReadReport(r).NeedsAction()); // not the firm's report
}

TEST(ReportItem, ColumnTexts)
{
    LoginFirmGuard firm(QStringLiteral("BRKA"));
    Report r;
    r.volume = "1234.5";
    r.paymentCurrency = "USD";
    r.delivery = At(2024, 6, 4);
    r.tradeMoment = At(2024, 6, 3, 10, 5, 7);
    r.initMemo = "";
    r.confMemo = "cm";
    const CReportItem item = ReadReport(r);
    EXPECT_EQ(item.GetColumnText(5, nullptr), QStringLiteral("10"));
    // The amount gets two decimals and the payment currency behind it.
    EXPECT_EQ(item.GetColumnText(6, nullptr), QStringLiteral("1234.50 USD"));
    // Dates are written day first, so this is 4 June. The delivery column shows the date alone,
    // while the trade moment also shows its time.
    EXPECT_EQ(item.GetColumnText(7, nullptr), QStringLiteral("04/06/24"));
    EXPECT_EQ(item.GetColumnText(9, nullptr), QStringLiteral("03/06/24 10:05:07"));
    // Own report: the confirmer's memo and a blank first, then the (empty) initiator's memo.
    EXPECT_EQ(item.GetColumnText(11, nullptr), QStringLiteral("cm "));
    EXPECT_EQ(item.GetColumnText(99, nullptr), QString());
    EXPECT_EQ(item.GetColumnText(4, nullptr), QString()); // the instrument is not known here
    EXPECT_EQ(item.GetDetailColumnText(17, nullptr), QStringLiteral("1"));
    EXPECT_EQ(item.GetDetailColumnText(8, nullptr), QStringLiteral("1.000000"));
    EXPECT_EQ(item.GetConfirmedColumnText(0), QStringLiteral("BQ"));
    EXPECT_EQ(item.GetFirmPairText(), QStringLiteral("BRKA-DLTA"));
}

TEST(TradeItem, DefaultOrderIsNewestFirstAndNoKeyThrows)
{
    // The default sort is state shared by the whole program, so it is checked first: the expected
    // order below means nothing if something has changed it. Column -1 stands for no column
    // chosen, and direction -1 puts higher ids first.
    ASSERT_EQ(TradeListSort::Column(), -1);
    ASSERT_EQ(TradeListSort::Direction(), -1);
    std::vector<CTradeItem> rows;
    // The ids come in mixed order. Rows 3, 5 and 9 share an issue and rows 1, 3 and 5 share a
    // status, so a comparison by those columns meets ties that it has to settle in some other way.
    for (std::uint32_t id : {3u, 9u, 1u, 5u}) {
        Trade t;
        t.status = static_cast<std::uint8_t>(id == 9 ? 77 : 2); // 77 is no status of the table
        t.issue = id == 1 ? "ZZZ" : "AAA";
        rows.push_back(ReadTrade(t, id));
    }
    std::sort(rows.begin(), rows.end(), [](const CTradeItem& a, const CTradeItem& b) { return a.Less(b); });
    std::vector<std::uint32_t> ids;
    for (const auto& r : rows) ids.push_back(r.id);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{9, 5, 3, 1}));

    // Every column (and one beyond) compares without throwing, and distinct rows are never equal.
    for (int k = -1; k <= 7; ++k) {
        for (const auto& a : rows)
            for (const auto& b : rows) {
                const int c = a.Compare(b, k);
                EXPECT_EQ(c == 0, a.id == b.id);
                // Swapping the two rows must give the exact negative, not just the opposite sign.
                // std::sort needs a consistent order, and a comparison that contradicts itself is
                // undefined behaviour there.
                EXPECT_EQ(c, -b.Compare(a, k));
            }
    }
    // After the sort rows[0] is id 9 with status 77 and rows[1] is id 5 with status 2.
    EXPECT_EQ(rows[0].GetColumnText(6, nullptr), QString()); // unknown status: empty mnemonic
    EXPECT_EQ(rows[1].GetColumnText(6, nullptr), QStringLiteral("COM"));
}

TEST(TradeItem, TextsColoursAndExport)
{
    ItemNumberColors colors;
    SetColorSource(&colors);
    CTradeItem::LoadColors();
    Trade t;
    t.qty = "250";
    t.tradeMoment = At(2024, 6, 3, 10, 0, 5);
    t.type = 'A';
    const CTradeItem item = ReadTrade(t, 12);
    EXPECT_EQ(item.GetColumnText(1, nullptr), QStringLiteral("A"));
    EXPECT_EQ(item.GetColumnText(2, nullptr), QStringLiteral("03/06/24 10:00:05"));
    EXPECT_EQ(item.GetColumnText(3, nullptr), QString()); // an empty time shows nothing
    EXPECT_EQ(item.GetColumnText(5, nullptr), QStringLiteral("250"));
    // Unlike reports, trades are coloured by status alone, with no part for ownership or dates.
    // Codes without a rule, known ones like 2 as well as unknown ones like 77, take item 5.
    struct Case {
        int status;
        std::uint32_t item;
    } cases[] = {{1, 17}, {14, 17}, {3, 19}, {4, 19}, {5, 19}, {11, 19}, {2, 5}, {77, 5}};
    for (const Case& c : cases) {
        // The status is changed on a copy, so item keeps its own and the export below still shows
        // COM. It also shows that the colour is worked out from the current status on each call.
        CTradeItem x = item;
        x.status = c.status;
        EXPECT_EQ(x.GetTextColor(), 43000u + c.item) << c.status;
    }
    SetColorSource(nullptr);

    CFEDataObject object;
    item.ExportTo(object, nullptr);
    EXPECT_EQ(object.classTag, QStringLiteral("class_CTradeItem"));
    ASSERT_EQ(object.GetColumnCount(), 10);
    QString s;
    object.GetText(8, 0, s);
    EXPECT_EQ(s, QStringLiteral("COM"));
    object.GetText(9, 0, s);
    EXPECT_EQ(s, QStringLiteral("A"));
    // The price leaves as a typed number column and not as text.
    EXPECT_EQ(object.GetColumnType(4), BCD_PRICE);
}

TEST(ReportItem, PricesShowInTheViewCurrencyRepoReportsToo)
{
    // The world has to outlive the items and the reference to its rate, since prices are looked up
    // through the global caches when a text is asked for.
    PricedWorld world;
    ASSERT_TRUE(world.ready);
    const CurRate& usd = world.usd;

    struct Case {
        const char* issue;
        char typeExt;
        const char* price;
        const CurRate* view;
        const char* shown;
        // The key is in dollars whatever the view currency is: the third row shows roubles because
        // its view is null, yet has the same key as the second. An unknown instrument gives an
        // empty text and a key of 0.
        long double usdKey;
    } cases[] = {
        {"GAZP", 'N', "1955.5", &usd, "21.14091", 21.1409105L},
        {"GAZP", 'R', "1950.4", &usd, "21.08577", 21.0857744L}, // a repo's first leg converts as well
        {"GAZP", 'R', "1950.4", nullptr, "1950.40000", 21.0857744L},
        {"OFZ2612", 'R', "98.5", &usd, "98.50000", 98.5L}, // percent of the nominal is no money
        {"NOSUCH", 'R', "10", &usd, "", 0.0L},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.issue) + " " + c.typeExt + " " + c.price);
        Report r;
        r.issue = c.issue;
        r.typeExt = c.typeExt;
        r.price = c.price;
        const CReportItem item = ReadReport(r);
        EXPECT_EQ(item.GetColumnText(4, c.view).toStdString(), c.shown); // the Reports list
        EXPECT_EQ(item.GetDetailColumnText(3, c.view).toStdString(), c.shown); // the detail list
        // EXPECT_NEAR works in double, hence the casts. The key is not rounded to the five
        // decimals of the text, so it is compared within 1e-6.
        EXPECT_NEAR(static_cast<double>(item.AmountKeyUSD()), static_cast<double>(c.usdKey), 1e-6);
    }
}

// The trades and report lists draw quantities and the reports' amounts in the program's number
// style, the trades list's prices with the instrument's decimals as the books show them; the cell
// texts that copies, exports and sorting take stay plain.
TEST(TradeAndReportLists, DrawnQuantitiesAndAmountsAreGroupedCellTextsStayPlain)
{
    PricedWorld world;
    ASSERT_TRUE(world.ready);
    const CurRate& usd = world.usd;
    LoginFirmGuard firm(QStringLiteral("BRKA"));

    // Only the price follows the view currency: in the second case 1234567.5 * 0.010811 =
    // 13346.90924, while the amount stays in RUB. Without conversion the trades list draws GAZP
    // with four decimals and the copied text has five. The minus sign is not counted as a digit,
    // so -1005 is drawn as -1 005.00.
    struct Case {
        const char* issue;
        const char* price;
        const char* qty;
        const char* volume;
        const CurRate* view;
        const char* price4;     // column 4 of both lists as copied, and as the reports list draws it
        const char* priceDrawn; // column 4 as the trades list draws it: the instrument's decimals, as the books
        const char* qtyDrawn;   // column 5 of both lists
        const char* amountCell; // column 6 of the report list
        const char* amountDrawn;
    } cases[] = {
        {"GAZP", "1955.5", "12500", "24443750", nullptr, "1955.50000", "1955.5000", "12 500", "24443750.00 RUB", "24 443 750.00 RUB"},
        // A price converted into the view currency stays ungrouped like every list's prices.
        {"GAZP", "1234567.5", "1000000", "1234567500000", &usd, "13346.90924", "13346.90924", "1 000 000", "1234567500000.00 RUB",
         "1 234 567 500 000.00 RUB"},
        // Three digits or fewer: nothing to group.
        {"GAZP", "999", "999", "999", nullptr, "999.00000", "999.0000", "999", "999.00 RUB", "999.00 RUB"},
        {"GAZP", "100", "1", "-1005", nullptr, "100.00000", "100.0000", "1", "-1005.00 RUB", "-1 005.00 RUB"},
        // An unknown instrument shows no price either way.
        {"NOSUCH", "1000", "4000", "0", nullptr, "", "", "4 000", "0.00 RUB", "0.00 RUB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.issue) + " " + c.price + " " + c.qty + " " + c.volume);
        Trade t;
        t.issue = c.issue;
        t.price = c.price;
        t.qty = c.qty;
        t.tradeMoment = At(2024, 6, 3, 10, 0, 5);
        // The id has seven digits so that grouping applied to it by mistake would be visible. A
        // short id such as the default 7 would look the same either way.
        const CTradeItem trade = ReadTrade(t, 1234567);
        EXPECT_EQ(trade.GetColumnText(5, c.view).toStdString(), c.qty);
        EXPECT_EQ(trade.GetListColumnText(5, c.view).toStdString(), c.qtyDrawn);
        EXPECT_EQ(trade.GetColumnText(4, c.view).toStdString(), c.price4);
        EXPECT_EQ(trade.GetListColumnText(4, c.view).toStdString(), c.priceDrawn);

        Report r;
        r.issue = c.issue;
        r.price = c.price;
        r.qty = c.qty;
        r.volume = c.volume;
        r.tradeMoment = At(2024, 6, 3, 10, 5, 7);
        const CReportItem report = ReadReport(r, 1234567);
        EXPECT_EQ(report.GetColumnText(5, c.view).toStdString(), c.qty);
        EXPECT_EQ(report.GetListColumnText(5, c.view).toStdString(), c.qtyDrawn);
        EXPECT_EQ(report.GetColumnText(6, c.view).toStdString(), c.amountCell);
        EXPECT_EQ(report.GetListColumnText(6, c.view).toStdString(), c.amountDrawn);
        // The reports list draws the price exactly as it is copied, with five decimals, where the
        // trades list follows the instrument.
        EXPECT_EQ(report.GetListColumnText(4, c.view).toStdString(), c.price4);

        // Every other column draws its cell text: the row id, times and names are no amounts.
        for (int column = 0; column <= 12; ++column) {
            if (column != 4 && column != 5) {
                EXPECT_EQ(trade.GetListColumnText(column, c.view), trade.GetColumnText(column, c.view)) << column;
            }
            if (column != 5 && column != 6) {
                EXPECT_EQ(report.GetListColumnText(column, c.view), report.GetColumnText(column, c.view)) << column;
            }
        }
        EXPECT_EQ(report.GetListColumnText(8, c.view), QStringLiteral("001234567"));
    }
}
