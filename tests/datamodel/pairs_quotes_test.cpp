// Quote rows, the aggregated-orders cache base, the market-minder list and the own-quote lines,
// driven by scripted server events against a scripted instrument cache.
#include "CFEDataObject.h"
#include "CommConnection.h"
#include "CurRate.h"
#include "IssueCache.h"
#include "MarketMinder.h"
#include "OwnQuoteItem.h"
#include "PairsTestSupport.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "QuoteCacheBase.h"
#include "QuoteItem.h"
#include "RowReader.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace cachetest;
using namespace pairstest;

namespace {

// "issue_name,firm_name,price,delivery_days,paycond,qty,res_qty,moment,dcc,settl_pair,memo,
// order_type,catalyst,act_price,all_non,quote_order,yield,mm,ext_id,i_code,type_wks,leave".
struct Quote {
    // The defaults describe an ordinary quote of BRKA, the login firm that QuotesTest sets. A test
    // changes just the fields it is about.
    std::string issue = "GAZP", firm = "BRKA", price = "101.5";
    std::uint8_t days = 3;
    char paycond = 'T';
    std::string qty = "2500000", resQty = "1000";
    PackedTime moment{};
    std::string dcc, pair = "P1";
    std::u16string memo = u"note";
    // Picks the encoding of the memo on the wire: 16-bit units through Utf16, or an 8-bit string.
    bool wideMemo = true;
    std::uint8_t orderType = 0, catalyst = 1;
    std::string actPrice = "0";
    std::uint8_t allNon = 0, quoteOrder = 0;
    std::uint32_t extId = 77;
    std::uint16_t leave = 9;
    // Writes the 22 fields in the order listed above the struct. ReadRow checks that the reader
    // ends exactly at the end of the buffer, so a field added to the row class has to be added
    // here at the same place.
    Bytes Fields() const
    {
        Bytes b;
        b.c(issue).c(firm);
        Decimal<BCD_PRICE>(b, price.c_str());
        b.u8(days).u8(static_cast<std::uint8_t>(paycond));
        Decimal<BCD_QUANTITY>(b, qty.c_str());
        Decimal<BCD_QUANTITY>(b, resQty.c_str());
        Time(b, moment);
        b.c(dcc).c(pair);
        if (wideMemo) Utf16(b, memo);
        else b.c(std::string(memo.begin(), memo.end()));
        b.u8(orderType).u8(catalyst);
        Decimal<BCD_PRICE>(b, actPrice.c_str());
        b.u8(allNon).u8(quoteOrder);
        Decimal<BCD_SIGNED_PRICE>(b, "-1.25");
        b.u8(1).u32(extId).c("RU0001").u8(2);
        // A 16-bit value, low byte first: 9 goes out as 09 00.
        b.u8(static_cast<std::uint8_t>(leave & 0xFF)).u8(static_cast<std::uint8_t>(leave >> 8));
        return b;
    }
};

// "firm_name,type,issue_name,settl_pair,price,change,moment,order_type,catalyst,act_price,all_non,
// type_wks".
Bytes Own(char side, const std::string& issue, const std::string& pair, const char* price, std::uint8_t catalyst = 1,
          const std::string& firm = "BRKA", PackedTime moment = {})
{
    // The side goes into the type field. The change mark, order type and act_price are the same
    // for all callers; the catalyst is a parameter because the list ignores a quote that has 0
    // there.
    Bytes b;
    b.c(firm).u8(static_cast<std::uint8_t>(side)).c(issue).c(pair);
    Decimal<BCD_PRICE>(b, price);
    b.u8('U');
    Time(b, moment);
    b.u8(0).u8(catalyst);
    Decimal<BCD_PRICE>(b, "0");
    return b.u8(0).u8(0);
}

// Puts four zero bytes and the row id in front of the fields and starts the reader at offset 4, on
// the id. Position counts from the start of the buffer, prefix included, hence the comparison with
// the full size.
template <class Row>
Row ReadRow(const Bytes& fields, std::uint32_t id = 5)
{
    Bytes b = Bytes().u32(0).u32(id);
    b.b.insert(b.b.end(), fields.b.begin(), fields.b.end());
    RowReader reader(b.b.data(), static_cast<std::uint32_t>(b.b.size()), 4);
    reader.ReadRowId();
    Row row(reader);
    EXPECT_FALSE(reader.Failed());
    EXPECT_EQ(reader.Position(), b.b.size()); // every field read, none left over
    return row;
}

class QuotesTest : public ::testing::Test {
public:
    QuotesTest() : manager(&link), issues(false, false, manager)
    {
        // The login names are shared by the whole process, and the rows read them: they decide
        // whether the memo is kept and whether a quote is shown as one's own. They have to be set
        // before a row is built.
        CommConnection::SetNames(QStringLiteral("BRKA"), QStringLiteral("U1"));
        issues.OpenDynamic();
        // An empty load is completed first, so that instruments added by a test arrive as live
        // changes to a loaded cache.
        Feed feed(manager, issues);
        feed.Begin();
        feed.ReplEnd();
        // Rows and lists find their instrument through this global pointer, for example to get its
        // decimals and inside prices.
        theIssueCache = &issues;
    }
    ~QuotesTest() override
    {
        // Cleared before the member it points to is destroyed, so the next test does not start
        // with a dangling pointer.
        theIssueCache = nullptr;
        CommConnection::SetNames(QString(), QString());
    }

    void AddIssue(std::uint32_t id, const Issue& issue)
    {
        Feed feed(manager, issues);
        feed.Add(id, issue.Full());
    }
    void UpdateIssue(std::uint32_t id, const Issue& issue)
    {
        Feed feed(manager, issues);
        feed.Update(id, issue.Full());
    }
    // An instrument with just its inside prices set. "0" stands for having no price on that side.
    static Issue Plain(const std::string& name, const char* bid = "0", const char* ask = "0")
    {
        Issue i;
        i.name = name;
        i.bidInside = bid;
        i.askInside = ask;
        return i;
    }

    // The order of these three matters: the manager takes the link's address and the cache takes
    // the manager, and destruction runs the other way round.
    FakeLink link;
    DSConnectionManager manager;
    FilteredIssueCache issues;
};

// ---- CQuoteItem --------------------------------------------------------------------------------

TEST_F(QuotesTest, MemoIsKeptOnlyForTheLoginFirm)
{
    Quote own;
    const CQuoteItem mine = ReadRow<CQuoteItem>(own.Fields());
    EXPECT_EQ(mine.memo, QStringLiteral("note"));
    Quote other;
    other.firm = "CITX";
    // The memo is dropped while the row is read, by comparing the quote's firm with the login
    // firm. CITX is not BRKA, so nothing is kept even though the server sent the text.
    EXPECT_TRUE(ReadRow<CQuoteItem>(other.Fields()).memo.isEmpty());
    Quote narrowMemo;
    narrowMemo.wideMemo = false; // an 8-bit memo reads as well
    const CQuoteItem n = ReadRow<CQuoteItem>(narrowMemo.Fields());
    EXPECT_EQ(n.memo, QStringLiteral("note"));
    EXPECT_EQ(n.leave, 9);
    EXPECT_EQ(n.ext_id, 77u);
}

TEST_F(QuotesTest, OrderBookColumns)
{
    AddIssue(1, Plain("GAZP"));
    // Each case alters the default quote and reads one column. With days 3 the settlement is T3;
    // with 0 days it is T and the first letter of the dcc, so KIV gives TK, and T0 if the dcc is
    // empty too. With catalyst 0 the price comes from act_price, led by an apostrophe if the order
    // type is 1.
    struct Case {
        const char* what;
        std::function<void(Quote&)> change;
        int column;
        const char* expected;
    } cases[] = {
        {"another firm", [](Quote& q) { q.firm = "CITX"; }, 0, "CITX"},
        {"own quote", [](Quote&) {}, 0, "---->"},
        {"own quote with order and pair", [](Quote& q) { q.quoteOrder = 1; }, 0, "P1"},
        {"own quote with order, no pair", [](Quote& q) { q.quoteOrder = 1, q.pair = ""; }, 0, "---->"},
        {"price", [](Quote&) {}, 1, "101.50000"}, // the instrument's five decimals
        {"catalyst 0 shows act_price", [](Quote& q) { q.catalyst = 0, q.actPrice = "99"; }, 1, "99.00000"},
        {"catalyst 0, order type 1", [](Quote& q) { q.catalyst = 0, q.actPrice = "99", q.orderType = 1; }, 1, "'99.00000"},
        {"zero price", [](Quote& q) { q.price = "0"; }, 1, ""},
        {"days", [](Quote&) {}, 2, "T3"},
        {"dcc when no days", [](Quote& q) { q.days = 0, q.dcc = "KIV"; }, 2, "TK"},
        {"no days, no dcc", [](Quote& q) { q.days = 0; }, 2, "T0"},
        {"quantity", [](Quote&) {}, 3, "2500000"},
        {"all or none", [](Quote& q) { q.allNon = 1; }, 3, "a2500000"},
        {"not a bond: rest", [](Quote&) {}, 4, "1000"},
        {"rest", [](Quote&) {}, 5, "1000"},
        {"outside", [](Quote&) {}, 6, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Quote q;
        c.change(q);
        EXPECT_EQ(ReadRow<CQuoteItem>(q.Fields()).GetColumnText(c.column, nullptr).toStdString(), c.expected);
    }
    // The setting is static and would leak into other tests, so it is switched off again below.
    // With it on, 2500000 is shown as "2500 T".
    QuoteListSettings::useAbbreviation.store(true);
    EXPECT_EQ(ReadRow<CQuoteItem>(Quote().Fields()).GetColumnText(3, nullptr), QStringLiteral("2500 T"));
    QuoteListSettings::useAbbreviation.store(false);
}

TEST_F(QuotesTest, ExportPutsTheDeliveryDaysInMomentAndTheSettlementInDcc)
{
    Quote q;
    // With no delivery days the moment column holds 0 and the dcc is exported in full after the T.
    // The list column, in contrast, shortens it to TK.
    q.days = 0;
    q.dcc = "KIV";
    CFEDataObject object;
    CurRate rate(QStringLiteral("USD"));
    ReadRow<CQuoteItem>(q.Fields(), 31).ExportTo(object, &rate);
    EXPECT_EQ(object.classTag, QStringLiteral("class_CQuoteItem"));
    EXPECT_EQ(object.tableName, QStringLiteral("Quote"));
    ASSERT_EQ(object.GetColumnCount(), 22);
    // Looks the cell up by column name, so the checks do not depend on column positions.
    auto text = [&](const char* column) {
        QString t;
        object.GetText(object.FindColumn(QString::fromLatin1(column)), 0, t);
        return t.toStdString();
    };
    EXPECT_EQ(text("moment"), "0");
    EXPECT_EQ(text("dcc"), "TKIV");
    EXPECT_EQ(text("RateName"), "USD");
    EXPECT_EQ(text("id"), "31");
    EXPECT_EQ(text("is_Ask"), "0");
    EXPECT_EQ(text("issue_code"), "RU0001");
    EXPECT_EQ(object.GetColumnType(object.FindColumn(QStringLiteral("leave"))), 5u);
    Quote d;
    CFEDataObject withDays;
    // Without a rate the RateName column is still there, but its text is empty. The default quote
    // has 3 delivery days, so moment is 3 and the settlement T3.
    ReadRow<CQuoteItem>(d.Fields()).ExportTo(withDays, nullptr);
    QString t;
    withDays.GetText(withDays.FindColumn(QStringLiteral("moment")), 0, t);
    EXPECT_EQ(t, QStringLiteral("3"));
    withDays.GetText(withDays.FindColumn(QStringLiteral("dcc")), 0, t);
    EXPECT_EQ(t, QStringLiteral("T3"));
    withDays.GetText(withDays.FindColumn(QStringLiteral("RateName")), 0, t);
    EXPECT_EQ(t, QString());
}

TEST_F(QuotesTest, NewFlagFollowsTheQuoteColorTime)
{
    // Freezes the clock at 12:00:00. A quote from 11:55:00 is 300 s old and still new, one from
    // 11:54:59 is 301 s old and not, so the limit itself is included.
    FixedLocalTime now(At(2024, 5, 6, 12, 0, 0));
    Quote q;
    q.moment = At(2024, 5, 6, 11, 55, 0); // 300 s before
    EXPECT_TRUE(ReadRow<CQuoteItem>(q.Fields()).isNew);
    q.moment = At(2024, 5, 6, 11, 54, 59);
    EXPECT_FALSE(ReadRow<CQuoteItem>(q.Fields()).isNew);
    // A zero moment means no time is known, and such a quote does not count as new.
    q.moment = {};
    EXPECT_FALSE(ReadRow<CQuoteItem>(q.Fields()).isNew);
}

// ---- aggregated-orders cache base ------------------------------------------------------------------

class TestAggCache final : public QuoteCacheBase {
public:
    using QuoteCacheBase::QuoteCacheBase;
    // What a derived cell cache does: its own subscription.
    void OpenReal() { DSDataSource::Open(".ds", Dynamic, "Quote", CQuoteItem::FieldList, "issue_name", "GAZP", "GAZP", 0); }
};

TEST_F(QuotesTest, QuoteCacheBaseKeepsEqualRowsAndReopensItsRealSubscription)
{
    TestAggCache cache(false, manager);
    // Open of the base sends a request with empty table, fields and keys. The real subscription is
    // made separately by OpenReal, as a derived cache would do it.
    cache.Open(1);
    OpenRequest r = link.Opens().back();
    EXPECT_EQ(r.table, "");
    EXPECT_EQ(r.fields, "");
    EXPECT_EQ(r.keys, "");

    cache.OpenReal();
    Feed feed(manager, cache);
    feed.Begin();
    // The two rows differ just in their id and are sent as 2, then 1. Both must be kept, as
    // neither replaces the other.
    feed.Add(2, Quote().Fields());
    feed.Add(1, Quote().Fields());
    feed.ReplEnd();
    {
        DSLockGuard lock(manager);
        ASSERT_EQ(cache.GetRowCount(), 2);
    }
    AggQuoteItem key;
    Quote q;
    // The key has id 9, which neither row has, so the search compares the other fields. On a hit
    // the found row is copied over the key, which changes its id to 1.
    key = ReadRow<AggQuoteItem>(q.Fields(), 9);
    ASSERT_EQ(cache.FindByKey(key), 1);
    EXPECT_EQ(key.id, 1u); // the first of the equal rows

    const std::size_t opens = link.Opens().size();
    // Reopening must repeat the Quote request and not the empty one from Open(1). The loop
    // therefore looks just at requests sent from here on.
    TableRegistry::Instance().ReopenAll();
    ASSERT_GT(link.Opens().size(), opens);
    bool reopenedReal = false;
    const std::vector<OpenRequest> all = link.Opens(); // a copy: the link hands out its list by value
    for (std::size_t i = opens; i < all.size(); ++i) {
        const OpenRequest& o = all[i];
        if (o.id == cache.GetConnectionId() || (o.table == "Quote" && o.lower == "GAZP")) reopenedReal = true;
        EXPECT_FALSE(o.table.empty() && o.fields.empty() && o.keys.empty());
    }
    EXPECT_TRUE(reopenedReal);
    EXPECT_EQ(cache.GetTable(), "Quote");
}

TEST_F(QuotesTest, CopiedAggregatedRowIsIndependent)
{
    AggQuoteItem row = ReadRow<AggQuoteItem>(Quote().Fields());
    IssueRow issue(QStringLiteral("GAZP"));
    row.cell = 4;
    row.side = 'B';
    // The row holds a pointer to the instrument and does not own it: the copy points to the same
    // object, which here is a local variable. The cached text, however, is separate in each row.
    row.issue = &issue;
    row.text = QStringLiteral("cached");
    AggQuoteItem copy(row);
    copy.text = QStringLiteral("changed");
    EXPECT_EQ(copy.cell, 4u);
    EXPECT_EQ(copy.side, 'B');
    EXPECT_EQ(copy.issue, &issue);
    EXPECT_EQ(row.text, QStringLiteral("cached"));
    EXPECT_EQ(copy.memo, row.memo);
}

// ---- market minder ------------------------------------------------------------------------------

class MinderTest : public QuotesTest {
public:
    MinderTest()
    {
        // The process id in the name keeps test processes that run at the same time from sharing
        // the file.
        path = std::filesystem::temp_directory_path() / ("pairs-minder-" + std::to_string(::getpid()) + ".ini");
        // A file left by an earlier run with the same process id would add keys to the page, so it
        // is removed before the guard is created.
        std::filesystem::remove(path);
        guard = std::make_unique<ProfileWriteGuard>(path.string());
    }
    ~MinderTest() override { std::filesystem::remove(path); }

    static std::vector<std::string> Names(MarketMinderList& list)
    {
        DSLockGuard lock(list.GetManager());
        std::vector<std::string> out;
        for (std::int32_t i = 0; i < list.GetRowCount(); ++i) out.push_back(list.RowAt(i).name.toStdString());
        return out;
    }
    CFEDataObject Dropped(const char* name)
    {
        CFEDataObject object;
        object.tableName = QStringLiteral("Issue");
        object.AddColumn(QStringLiteral("issue_name"), 18);
        // AddRows returns the index of the new row, which is used at once to fill its single cell.
        object.SetString(0, object.AddRows(1), name);
        return object;
    }

    std::filesystem::path path;
    std::unique_ptr<ProfileWriteGuard> guard;
};

TEST_F(MinderTest, SaveOfAShrunkPageDeletesTheNextKeyAndLoadStopsThere)
{
    MarketMinderList list(manager);
    for (const char* n : {"A", "B", "C", "D", "E"}) list.InsertAt(list.GetRowCount(), CMMItem(QString::fromLatin1(n)));
    // Writes A to E as Item0 to Item4.
    list.Save(2, *guard);
    list.RemoveRow(0);
    // After the first removal the rows are B, C, D, E, so row 3 is now E and the page keeps B, C,
    // D.
    list.RemoveRow(3);
    list.Save(2, *guard);
    ProfileFile profile(path.string());
    EXPECT_EQ(profile.GetString(u"MM2", u"Item2"), u"D");
    // The second save writes Item0 to Item2 and deletes the key just after them. Load reads until
    // a key is absent, so this gap is what keeps the old Item4 out of the loaded page.
    EXPECT_FALSE(profile.Find(u"MM2", u"Item3").has_value());
    EXPECT_EQ(profile.GetString(u"MM2", u"Item4"), u"E"); // left from before, never read

    MarketMinderList loaded(manager);
    RecordingListener listener(loaded);
    loaded.Load(2, profile);
    EXPECT_EQ(Names(loaded), (std::vector<std::string>{"B", "C", "D"}));
    EXPECT_EQ(listener.Take(), Notices{"reset"});
    // Page 3 was never saved, so loading it empties the list. A load replaces the entries and does
    // not add to them.
    loaded.Load(3, profile);
    EXPECT_TRUE(Names(loaded).empty());
}

TEST_F(MinderTest, DropMovesAnInstrumentAlreadyOnThePageAndKeepsItsPrices)
{
    AddIssue(1, Plain("GAZP", "100", "101"));
    AddIssue(2, Plain("SBER", "50", "51"));
    // The cache knows this instrument, yet the list must refuse it for its type and properties.
    // That sets the case apart from the unknown name further down.
    Issue auction = Plain("AUCT");
    auction.type = 0x100;
    auction.properties = "AUC_A";
    AddIssue(3, auction);
    MarketMinderList list(manager);
    CFEDataObject gazp = Dropped("GAZP");
    EXPECT_EQ(list.ConsumeData(gazp, 0, 0), 1);
    CFEDataObject sber = Dropped("SBER");
    EXPECT_EQ(list.ConsumeData(sber, 5, 0), 1); // clamped to the end
    EXPECT_EQ(Names(list), (std::vector<std::string>{"GAZP", "SBER"}));
    CFEDataObject again = Dropped("SBER");
    // SBER is already in row 1. Dropping it on row 0 moves that entry instead of adding a second
    // one, and its bid of 50 goes with it.
    EXPECT_EQ(list.ConsumeData(again, 0, 0), 1);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"SBER", "GAZP"}));
    {
        DSLockGuard lock(manager);
        EXPECT_EQ(list.RowAt(0).bid.ToText(2), "50.00");
    }
    CFEDataObject unknown = Dropped("NONE");
    CFEDataObject auc = Dropped("AUCT");
    CFEDataObject noName;
    noName.AddColumn(QStringLiteral("firm_name"), 18);
    noName.AddRows(1);
    // Three drops are refused: an instrument the cache does not have, the auction instrument, and
    // an object without an issue_name column. The result is 0 and the list stays as it was.
    EXPECT_EQ(list.ConsumeData(unknown, 0, 0), 0);
    EXPECT_EQ(list.ConsumeData(auc, 0, 0), 0);
    EXPECT_EQ(list.ConsumeData(noName, 0, 0), 0);
    EXPECT_EQ(Names(list).size(), 2u);
}

TEST_F(MinderTest, RefreshFollowsTheInstrumentAndTheRecentFlagsAgeWithTheClock)
{
    FixedLocalTime now(At(2024, 5, 6, 12, 0, 0));
    Issue gazp = Plain("GAZP", "100", "101");
    gazp.bidChanged = At(2024, 5, 6, 11, 59, 0);
    gazp.bidMark = 'U';
    AddIssue(1, gazp);
    MarketMinderList list(manager);
    list.InsertAt(0, CMMItem(QStringLiteral("GAZP")));
    // The cache has no instrument of this name, so Refresh has to get past an entry it finds no
    // prices for.
    list.InsertAt(1, CMMItem(QStringLiteral("GONE")));
    EXPECT_TRUE(list.Refresh());
    {
        DSLockGuard lock(manager);
        const CMMItem& e = list.RowAt(0);
        EXPECT_EQ(e.bid.ToText(2), "100.00");
        // The bid changed at 11:59:00, 60 s before the frozen clock. The ask has a price but no
        // time of change, so it is not recent.
        EXPECT_TRUE(e.bidRecent);
        EXPECT_FALSE(e.askRecent); // no change time
        list.SelectRow(0);
        QString text;
        list.GetListCellText(1, text, nullptr);
        // The list text uses the instrument's five decimals, while ToText(2) above asks for two.
        EXPECT_EQ(text, QStringLiteral("100.00000"));
    }
    list.RemoveRow(1);
    EXPECT_FALSE(list.Refresh()); // nothing changed
    now.Set(At(2024, 5, 6, 12, 4, 1)); // 301 s after the change
    // No price has changed since the last call. The expiry of the bid's recent flag is by itself
    // enough for Refresh to return true, so that the colour can be redrawn.
    EXPECT_TRUE(list.Refresh());
    {
        DSLockGuard lock(manager);
        EXPECT_FALSE(list.RowAt(0).bidRecent);
    }
    gazp.askInside = "102";
    UpdateIssue(1, gazp);
    // The new ask reaches the entry when Refresh copies it from the instrument cache, and the
    // result reports the change.
    EXPECT_TRUE(list.Refresh());
    DSLockGuard lock(manager);
    EXPECT_EQ(list.RowAt(0).ask.ToText(2), "102.00");
}

TEST_F(MinderTest, ExportOfAnEntryLeavesAZeroPriceNull)
{
    CMMItem entry(QStringLiteral("GAZP"));
    // Just the bid gets a price. Column 1 is then filled, while the ask in column 2 stays null, so
    // a receiver can tell no price from a price of zero.
    entry.bid.SetText("10");
    CFEDataObject object;
    entry.ExportTo(object, nullptr);
    EXPECT_EQ(object.classTag, QStringLiteral("class_CMMItem"));
    EXPECT_EQ(object.tableName, QStringLiteral("Issue"));
    ASSERT_EQ(object.GetColumnCount(), 3);
    EXPECT_FALSE(object.IsNull(1, 0));
    EXPECT_TRUE(object.IsNull(2, 0));
}

// ---- own quotes -------------------------------------------------------------------------------------

class OwnQuotesTest : public QuotesTest {
public:
    OwnQuotesTest() : list(false, manager)
    {
        // Setting the firm sends the subscription; the empty load after it has to end before a
        // test can feed live events. The base constructor has already set the login firm and the
        // instrument cache.
        list.SetFirm(QStringLiteral("BRKA"));
        Feed feed(manager, list);
        feed.Begin();
        feed.ReplEnd();
    }
    // Describes a line as issue|pair|bid id/ask id, with |sub for a sub-line. An id of 0 means
    // that side has no quote.
    std::vector<std::string> Lines()
    {
        DSLockGuard lock(manager);
        std::vector<std::string> out;
        for (std::int32_t i = 0; i < list.GetRowCount(); ++i) {
            const COwnQuoteItem& l = list.RowAt(i);
            out.push_back(l.issue_name.toStdString() + "|" + l.settl_pair.toStdString() + "|" + std::to_string(l.bidId) +
                          "/" + std::to_string(l.askId) + (l.subRow ? "|sub" : ""));
        }
        return out;
    }
    // Comes before the feed, which is constructed from it.
    OwnQuotesCacheBase list;
    Feed feed{manager, list};
};

TEST_F(OwnQuotesTest, OpensTheFirmsQuotes)
{
    const OpenRequest r = link.Opens().back();
    EXPECT_EQ(r.table, "Quote");
    EXPECT_EQ(r.fields, COwnQuoteItem::FieldList);
    EXPECT_EQ(r.keys, "firm_name");
    EXPECT_EQ(r.lower, "BRKA");
    EXPECT_EQ(r.upper, "BRKA");
}

TEST_F(OwnQuotesTest, BidAndAskMergeIntoOneLineAndSplitOnDelete)
{
    AddIssue(1, Plain("GAZP"));
    RecordingListener listener(list);
    // The first bid creates a line, and ask 11 has the same instrument and pair, so it fills the
    // other side of that line. Ask 12 has no pair: a blank is stored for it, which sorts before P1
    // and puts the line at row 0.
    feed.Add(10, Own('B', "GAZP", "P1", "100"));
    feed.Add(11, Own('A', "GAZP", "P1", "102"));
    feed.Add(12, Own('A', "GAZP", "", "103"));   // no pair: a line of its own
    feed.Add(13, Own('A', "NONE", "P1", "1"));   // unknown instrument: ignored
    feed.Add(14, Own('A', "GAZP", "P2", "5", 0)); // catalyst 0: ignored
    EXPECT_EQ(Lines(), (std::vector<std::string>{"GAZP| |0/12", "GAZP|P1|10/11"}));
    // Three notices for five events, as the two ignored quotes give none.
    EXPECT_EQ(listener.Take(), (Notices{"insert 0", "update 0", "insert 0"}));
    feed.Update(11, Own('A', "GAZP", "P1", "104"));
    {
        DSLockGuard lock(manager);
        EXPECT_EQ(list.RowAt(1).ask.ToText(2), "104.00");
    }
    feed.Update(99, Own('A', "GAZP", "P1", "1")); // matches no line
    feed.Delete(10, Own('B', "GAZP", "P1", "100"));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"GAZP| |0/12", "GAZP|P1|0/11"}));
    feed.Delete(11, Own('A', "GAZP", "P1", "104"));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"GAZP| |0/12"}));
    // The updates come from the new ask price and from the loss of bid 10, which leaves the ask on
    // the line. With ask 11 gone both sides are empty and the line goes. Quote 99 changes nothing:
    // its instrument and pair fit a line, but its id does not.
    EXPECT_EQ(listener.Take(), (Notices{"update 1", "update 1", "delete 1"}));
}

TEST_F(OwnQuotesTest, MultipleQuoteInstrumentsGetAHeaderThatGoesWithTheLastQuote)
{
    // Two ways for an instrument to get a header: the property MUL, and type 0x4 on the second
    // one.
    Issue mul = Plain("OFZ");
    mul.properties = "MUL";
    AddIssue(1, mul);
    Issue signedIssue = Plain("SGN");
    signedIssue.type = 0x4;
    AddIssue(2, signedIssue);
    feed.Add(20, Own('B', "OFZ", "P1", "99"));
    // Same instrument, pair and side as quote 20. Under a header the quotes are not merged, so
    // each gets a sub-line of its own, and the header itself carries no ids.
    feed.Add(21, Own('B', "OFZ", "P1", "98"));
    feed.Add(22, Own('A', "SGN", "P1", "7"));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"OFZ||0/0", "OFZ|P1|20/0|sub", "OFZ|P1|21/0|sub", "SGN||0/0",
                                                 "SGN|P1|0/22|sub"}));
    {
        DSLockGuard lock(manager);
        list.SelectRow(1);
        QString text;
        list.GetListCellText(0, text, nullptr);
        EXPECT_EQ(text, QStringLiteral(" P1")); // a sub-line of the login firm
        list.SelectRow(0);
        list.GetListCellText(0, text, nullptr);
        EXPECT_EQ(text, QStringLiteral("OFZ"));
    }
    feed.Delete(20, Own('B', "OFZ", "P1", "99"));
    // Quote 21 still stands, so its header stays: two lines for OFZ and two for SGN. Deleting 21
    // then takes the OFZ header away as well.
    EXPECT_EQ(Lines().size(), 4u);
    feed.Delete(21, Own('B', "OFZ", "P1", "98"));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"SGN||0/0", "SGN|P1|0/22|sub"}));
}

TEST_F(OwnQuotesTest, BoundChecks)
{
    AddIssue(1, Plain("GAZP", "100", "100"));
    AddIssue(2, Plain("ZERO", "100", "0"));
    // The bounds lie 10 percent from the instrument's price and are themselves allowed: at 100, a
    // bid of 89 is bold and 90 is not, an ask of 111 is bold and 110 is not. Column 0 tests the
    // spread: 12 over 10 is too wide, 11 over 10 is not, and with one side at zero there is no
    // spread to test. An instrument that is not found gives no bold.
    struct Case {
        const char* issue;
        const char* bid;
        const char* ask;
        int column;
        bool bold;
    } cases[] = {
        {"GAZP", "89", "0", 1, true},    {"GAZP", "90", "0", 1, false},  {"GAZP", "0", "111", 2, true},
        {"GAZP", "0", "110", 2, false},  {"GAZP", "10", "12", 0, true},  {"GAZP", "10", "11", 0, false},
        {"GAZP", "0", "12", 0, false},   {"ZERO", "0", "1", 2, true},    {"NONE", "1", "999", 1, false},
        {"NONE", "1", "999", 2, false},  {"GAZP", "10", "12", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.issue) + " " + c.bid + " " + c.ask + " col " + std::to_string(c.column));
        COwnQuoteItem line(QString::fromLatin1(c.issue));
        line.bid.SetText(c.bid);
        line.ask.SetText(c.ask);
        EXPECT_EQ(line.TestAttribute(c.column) != 0, c.bold);
    }
}

TEST_F(OwnQuotesTest, WideSpreadOfAnotherFirmIsShownOnlyWhenAsked)
{
    AddIssue(1, Plain("GAZP", "10", "12"));
    // The scripted feed does not filter by firm, so quotes of CITX reach the list although it was
    // opened for BRKA. Ask 12 over bid 10 is a spread beyond the bound.
    feed.Add(30, Own('B', "GAZP", "P1", "10", 1, "CITX"));
    feed.Add(31, Own('A', "GAZP", "P1", "12", 1, "CITX"));
    DSLockGuard lock(manager);
    list.SelectRow(0);
    EXPECT_EQ(list.IsCellEmphasized(0), 0);
    // Lines of other firms are emphasized when this setting is on. It is static, so it is switched
    // off again for the tests that follow.
    OwnQuotesCacheBase::showContraQuoteOutbounds.store(true);
    EXPECT_EQ(list.IsCellEmphasized(0), 1);
    OwnQuotesCacheBase::showContraQuoteOutbounds.store(false);
}

TEST_F(OwnQuotesTest, ExportMarksAnAskAboveItsBoundAsNotAnAsk)
{
    AddIssue(1, Plain("GAZP", "100", "100"));
    COwnQuoteItem line(QStringLiteral("GAZP"));
    line.askId = 8;
    // A line without a pair holds a blank as its pair, and the export turns that into an empty
    // text.
    line.noPair = true;
    line.settl_pair = QStringLiteral(" ");
    line.side = 'A';
    // The upper bound for an ask is 110 at an instrument price of 100. 120 lies above it, so
    // is_Ask is exported as 0; the 105 tried later lies within it and gives 1.
    line.ask.SetText("120");
    CFEDataObject object;
    line.ExportTo(object, nullptr);
    EXPECT_EQ(object.classTag, QStringLiteral("class_COwnQuoteItem"));
    ASSERT_EQ(object.GetColumnCount(), 18);
    auto text = [&](const char* column) {
        QString t;
        object.GetText(object.FindColumn(QString::fromLatin1(column)), 0, t);
        return t.toStdString();
    };
    EXPECT_EQ(text("is_Ask"), "0");
    EXPECT_EQ(text("settl_pair"), "");
    EXPECT_EQ(text("ask_id"), "8");
    EXPECT_TRUE(object.IsNull(object.FindColumn(QStringLiteral("bid_price")), 0));
    line.ask.SetText("105");
    CFEDataObject fine;
    line.ExportTo(fine, nullptr);
    QString t;
    fine.GetText(2, 0, t);
    EXPECT_EQ(t, QStringLiteral("1"));
}

TEST_F(OwnQuotesTest, SettingsAndRecentFlags)
{
    const auto path = std::filesystem::temp_directory_path() / ("pairs-own-" + std::to_string(::getpid()) + ".ini");
    std::filesystem::remove(path);
    {
        ProfileFile profile(path.string());
        profile.WriteString(u"OwnQuotes", u"ColorTime", u"60");
        profile.WriteString(u"OwnQuotes", u"ShowContraQuoteOutbounds", u"on");
        OwnQuotesCacheBase::LoadSettings(profile);
        EXPECT_EQ(OwnQuotesCacheBase::colorTime.load(), 60);
        // The value "on" in small letters does not switch the setting on, and saving writes "ON",
        // so what is saved loads back as on.
        EXPECT_FALSE(OwnQuotesCacheBase::showContraQuoteOutbounds.load()); // exactly "ON"
        ProfileWriteGuard guard(path.string());
        OwnQuotesCacheBase::showContraQuoteOutbounds.store(true);
        OwnQuotesCacheBase::SaveSettings(guard);
        // Read through a new ProfileFile, so the check sees what was written to the file and not
        // what the first object holds.
        EXPECT_EQ(ProfileFile(path.string()).GetString(u"OwnQuotes", u"ShowContraQuoteOutbounds"), u"ON");
        OwnQuotesCacheBase::showContraQuoteOutbounds.store(false);
    }
    FixedLocalTime now(At(2024, 5, 6, 12, 0, 0));
    AddIssue(1, Plain("GAZP"));
    // The change is 30 s old and the limit was set to 60 s above, so the ask starts out recent.
    feed.Add(40, Own('A', "GAZP", "P1", "5", 1, "BRKA", At(2024, 5, 6, 11, 59, 30)));
    {
        DSLockGuard lock(manager);
        EXPECT_TRUE(list.RowAt(0).askRecent);
    }
    EXPECT_FALSE(list.RecomputeRecent());
    // Now 61 s after the change. RecomputeRecent returns true because a flag flipped; the call
    // before it found nothing to change.
    now.Set(At(2024, 5, 6, 12, 0, 31));
    EXPECT_TRUE(list.RecomputeRecent());
    {
        DSLockGuard lock(manager);
        EXPECT_FALSE(list.RowAt(0).askRecent);
    }
    // The limit is static, so it is set back to 300 for the tests that follow.
    OwnQuotesCacheBase::colorTime.store(300);
    std::filesystem::remove(path);
}

TEST_F(OwnQuotesTest, DroppedFirmReopensTheList)
{
    // An object with just a firm_name column, a kind the market-minder list refuses. Here the firm
    // is taken over and the subscription is opened again with CITX as its bound.
    CFEDataObject firm;
    firm.AddColumn(QStringLiteral("firm_name"), 18);
    const int row = firm.AddRows(1);
    firm.SetString(0, row, "CITX");
    EXPECT_EQ(list.ConsumeData(firm, 0, 0), 1);
    EXPECT_EQ(link.Opens().back().lower, "CITX");
    EXPECT_EQ(list.GetFirm(), QStringLiteral("CITX"));
}

} // namespace
