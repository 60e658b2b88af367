// Settlement-pair rows and caches driven by scripted server events: order, look-up by firm and pair,
// column maps, export, pooled rows, the filtered pair lists and their key bytes.
#include "CFEDataObject.h"
#include "PairsTestSupport.h"
#include "RowReader.h"
#include "SettlPairCaches.h"

#include "MemoryFilterStore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

using namespace cachetest;
using namespace pairstest;

namespace {

// Fixture that adds a clean-up of shared settings and a row formatter to the scripted link; each
// test builds its own cache on the fixture's manager.
class SettlPairTest : public FakeLinkTest {
public:
    // The empty-combo option and the filter store are set through free functions, so they would
    // carry over into the next test. Resetting them here also covers a test that a failed ASSERT
    // ends early.
    ~SettlPairTest() override
    {
        SetEmptyCustomerCombo(false);
        SetCustomersFilterStore(nullptr);
    }

    // Renders the rows in cache order as "pair/firm", so one vector comparison checks the row
    // count, the sort order and the content together.
    static std::vector<std::string> PairsOf(SettlPairCache& cache)
    {
        // Held across the whole loop, so the row count and the rows read by index belong to the
        // same state.
        DSLockGuard lock(cache.GetManager());
        std::vector<std::string> out;
        for (std::int32_t i = 0; i < cache.GetRowCount(); ++i)
            out.push_back(std::string(cache.RowAt(i).settl_pair) + "/" + cache.RowAt(i).firm_name);
        return out;
    }
};

// Builds the field bytes of a full row. The depository number is derived from firm and pair, e.g.
// "DN-F1P1", so a look-up test can tell which row it was given; fields not set here keep the
// defaults of Pair.
Bytes P(const std::string& firm, const std::string& pair, const std::string& curr = "RUB")
{
    Pair p;
    p.firm = firm;
    p.pair = pair;
    p.curr = curr;
    p.depoNum = "DN-" + firm + pair;
    return p.Fields();
}

TEST_F(SettlPairTest, WholeTableOpensOrdersByPairThenFirmAndFindsByFirmAndPair)
{
    SettlPairListCache cache(manager, 0);
    // The constructor has already sent the request, so the last open on the link is this cache's.
    const OpenRequest r = link.Opens().back();
    EXPECT_EQ(r.table, "SettlPair");
    EXPECT_EQ(r.fields, SettlPairRow::FieldList);
    EXPECT_EQ(r.keys, "firm_name,settl_pair");
    EXPECT_EQ(r.lower, "");
    EXPECT_EQ(r.upper, "");
    EXPECT_TRUE(cache.UsesSemaphores());

    // The rows arrive unsorted. P0 comes first although its firm F9 is the highest, and the two P1
    // rows are then ordered by firm, which puts id 3 ahead of id 1.
    Load(cache, {{1, P("F2", "P1")}, {2, P("F9", "P0")}, {3, P("F1", "P1", "USD")}});
    EXPECT_EQ(PairsOf(cache), (std::vector<std::string>{"P0/F9", "P1/F1", "P1/F2"}));
    EXPECT_EQ(cache.WaitSynchronized(0), 1);

    // The row constructor takes the pair first and the firm second, the reverse of P() and of the
    // key list. Swapped arguments would still compile and simply find nothing.
    SettlPairRow miss(QStringLiteral("P1"), QStringLiteral("F3"));
    const SettlPairRow before = miss;
    EXPECT_EQ(cache.FindByKey(miss), 0);
    // A miss must leave the caller's row alone. memcmp covers the whole array, including the bytes
    // behind the terminator that a string comparison would not see.
    EXPECT_EQ(std::memcmp(miss.depo_num, before.depo_num, sizeof miss.depo_num), 0);
    EXPECT_EQ(miss.id, 0u);

    // Only pair and firm are filled in beforehand; a hit copies the remaining fields into the
    // caller's row. Two rows share P1, so id 3 shows that the firm took part in the match.
    SettlPairRow hit(QStringLiteral("P1"), QStringLiteral("F1"));
    ASSERT_EQ(cache.FindByKey(hit), 1);
    EXPECT_EQ(hit.id, 3u);
    EXPECT_STREQ(hit.depo_num, "DN-F1P1");
    EXPECT_STREQ(hit.curr_code, "USD");
    EXPECT_STREQ(hit.bank_code, "NKC");
    EXPECT_EQ(hit.buy_sell_enable, 'B');
}

TEST_F(SettlPairTest, PrefixSearchMatchesTheFirmNotThePairAndWraps)
{
    SettlPairListCache cache(manager, 0);
    Load(cache, {{1, P("ZED", "AB1")}, {2, P("ABC", "ZZ1")}, {3, P("abd", "MM1")}});
    // Rows: AB1/ZED (0), MM1/abd (1), ZZ1/ABC (2).
    EXPECT_EQ(cache.FindPrefix(QStringLiteral("AB"), 0), 1);
    // The start row itself is searched, and case is ignored for prefixes: "AB" finds abd from row
    // 0 and ABC from row 2. A search by pair would have stopped at AB1 in row 0.
    EXPECT_EQ(cache.FindPrefix(QStringLiteral("AB"), 2), 2);
    EXPECT_EQ(cache.FindPrefix(QStringLiteral("ze"), 1), 0); // wraps to the top
    // Unlike the prefix search, the exact one respects case, so "abc" does not match ABC and gives
    // -1.
    EXPECT_EQ(cache.FindExact(QStringLiteral("abc"), 0), -1);
    EXPECT_EQ(cache.FindExact(QStringLiteral("ABC"), 0), 2);
}

TEST_F(SettlPairTest, ColumnMapsLeaveOrEmptyTheTextAsTheyShould)
{
    Pair p;
    p.firm = "F1";
    p.pair = "P1";
    Bytes b = Bytes().u32(0).u32(7);
    const Bytes fields = p.Fields();
    b.b.insert(b.b.end(), fields.b.begin(), fields.b.end());
    RowReader reader(b.b.data(), static_cast<std::uint32_t>(b.b.size()), 4);
    // The row id stands ahead of the fields and must be consumed first, because the row
    // constructor goes on reading where the reader stopped.
    ASSERT_TRUE(reader.ReadRowId());
    const SettlPairRow row(reader);
    ASSERT_FALSE(reader.Failed());

    // The same number means different things in the two maps: column 2 is "NKC" in the list but
    // "DEP" in the short form. Unknown columns differ too: the list map leaves the text untouched
    // at 13 and 40, while the short map empties it at 9 and 13.
    struct Case {
        int column;
        bool list;
        const char* expected;
    } cases[] = {
        {0, true, "P1"}, {2, true, "NKC"}, {3, true, "DEP"}, {4, true, "F1"}, {7, true, "Y"}, {10, true, "N"},
        {12, true, "A"}, {13, true, "keep"}, {40, true, "keep"},
        {0, false, "P1"}, {2, false, "DEP"}, {3, false, "D1"}, {6, false, "RUB"}, {8, false, "N"}, {9, false, ""},
        {13, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // Set afresh for each case. An empty start value could not tell a column that clears the
        // text from one that never writes it.
        QString text = QStringLiteral("keep");
        if (c.list) row.GetListColumnText(c.column, text);
        else row.GetShortColumnText(c.column, text);
        EXPECT_EQ(text.toStdString(), c.expected);
    }
}

TEST_F(SettlPairTest, LongServerTextsAreCutAndTerminated)
{
    Pair p;
    p.firm = "FIRMNAMETOOLONG";
    p.pair = "P1";
    p.curr = "ABCDE";
    Bytes b = Bytes().u32(0).u32(1);
    const Bytes fields = p.Fields();
    b.b.insert(b.b.end(), fields.b.begin(), fields.b.end());
    RowReader reader(b.b.data(), static_cast<std::uint32_t>(b.b.size()), 4);
    ASSERT_TRUE(reader.ReadRowId());
    const SettlPairRow row(reader);
    // Seven of the fifteen characters remain, and below three of the five currency letters.
    EXPECT_STREQ(row.firm_name, "FIRMNAM");
    EXPECT_STREQ(row.curr_code, "ABC");
    EXPECT_EQ(row.depo_out, 'Y'); // the fields after the long ones are still read in step
}

TEST_F(SettlPairTest, ExportHasFifteenColumnsWithTheCurrencyTwice)
{
    SettlPairRow row(QStringLiteral("P1"), QStringLiteral("F1"));
    row.id = 42;
    CopyFixedText(row.curr_code, "USD");
    row.depo_out = 'Y';
    row.issue_type_enabled = 'A';
    CFEDataObject object;
    row.ExportTo(object, nullptr);
    EXPECT_EQ(object.tableName, QStringLiteral("SettlPair"));
    EXPECT_TRUE(object.classTag.isEmpty());
    ASSERT_EQ(object.GetColumnCount(), 15);
    EXPECT_EQ(object.GetRowCount(), 1);
    EXPECT_EQ(object.GetColumnName(3), QStringLiteral("curr_code"));
    // Columns 3 and 8 carry the same name, so a value can only be addressed without ambiguity by
    // its index, as the reads below do.
    EXPECT_EQ(object.GetColumnName(8), QStringLiteral("curr_code"));
    EXPECT_EQ(object.GetColumnType(0), 7u);
    QString text;
    object.GetText(3, 0, text);
    EXPECT_EQ(text, QStringLiteral("USD"));
    object.GetText(8, 0, text);
    EXPECT_EQ(text, QStringLiteral("USD"));
    object.GetText(11, 0, text);
    EXPECT_EQ(text, QStringLiteral("Y"));
    object.GetText(14, 0, text);
    EXPECT_EQ(text, QStringLiteral("A"));
    std::uint32_t id = 0;
    object.GetInt(0, 0, id);
    EXPECT_EQ(id, 42u);
    // The block reads back whole.
    CFEDataObject back(object.WriteToGlobal());
    EXPECT_EQ(back.GetColumnCount(), 15);
}

TEST_F(SettlPairTest, ADeletedRowGoesBackToThePoolAndIsReused)
{
    SettlPairListCache cache(manager, 0);
    Load(cache, {{1, P("F1", "P1")}, {2, P("F2", "P2")}});
    Feed feed(manager, cache);
    // Only the address is kept. It is compared later and never dereferenced, since the record it
    // points to is released in between.
    const SettlPairRow* deleted = nullptr;
    {
        DSLockGuard lock(manager);
        deleted = &cache.RowAt(0);
    }
    feed.Delete(1, P("F1", "P1"));
    // The add has to follow the delete, or there would be no freed record to take. P3 sorts behind
    // P2, so the new row is expected at index 1.
    feed.Add(3, P("F3", "P3"));
    DSLockGuard lock(manager);
    ASSERT_EQ(cache.GetRowCount(), 2);
    EXPECT_EQ(&cache.RowAt(1), deleted); // the new row took the freed record
    EXPECT_EQ(cache.RowAt(1).id, 3u);
}

TEST_F(SettlPairTest, NarrowCachesOrderByPairAndShowItInColumnZero)
{
    SettlPairCurrencyFilterCache currencies(false, manager);
    currencies.SetFilters(QStringLiteral("DEP"), QString(), true);
    // These rows carry just pair and currency. Of the two P1 rows, EUR would sort before USD, so
    // finding id 6 first shows that the currency plays no part in the order.
    Load(currencies, {{5, Bytes().c("P2").c("RUB")}, {6, Bytes().c("P1").c("USD")}, {7, Bytes().c("P1").c("EUR")}});
    DSLockGuard lock(manager);
    ASSERT_EQ(currencies.GetRowCount(), 3);
    EXPECT_EQ(currencies.RowAt(0).id, 6u); // equal pair codes: the row id decides
    EXPECT_EQ(currencies.RowAt(1).id, 7u);
    // The cell text is read from the selected row, here P2 at index 2.
    ASSERT_EQ(currencies.SelectRow(2), 1);
    QString text = QStringLiteral("keep");
    currencies.GetListCellText(0, text, nullptr);
    EXPECT_EQ(text, QStringLiteral("P2"));
    // Put back so that the next check can show that column 1 leaves the text as it was.
    text = QStringLiteral("keep");
    currencies.GetListCellText(1, text, nullptr);
    EXPECT_EQ(text, QStringLiteral("keep"));
    EXPECT_EQ(currencies.GetColorGroup(), 42);
}

TEST_F(SettlPairTest, CurrencyFilterKeyBytes)
{
    // Both parts are cut to three characters and joined by \x01: DEPOS gives DEP, USDX gives USD.
    // An empty first part becomes XXX; an empty second part widens the range from "A" to "ZZZ",
    // while a given one makes both bounds equal. The literals are split after \x01 where the next
    // letter is a hex digit, such as A or E, because the escape would otherwise swallow it.
    struct Case {
        const char16_t* first;
        const char16_t* second;
        const char* low;
        const char* high;
    } cases[] = {
        {u"", u"", "XXX\x01" "A", "XXX\x01ZZZ"},
        {u"DEPOS", u"", "DEP\x01" "A", "DEP\x01ZZZ"},
        {u"NKC", u"USDX", "NKC\x01USD", "NKC\x01USD"},
        {u"", u"EUR", "XXX\x01" "EUR", "XXX\x01" "EUR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.low);
        SettlPairCurrencyFilterCache cache(false, manager);
        const std::size_t opens = link.Opens().size();
        cache.SetFilters(QString::fromUtf16(c.first), QString::fromUtf16(c.second), true);
        // Empty filters equal the initial state, so SetFilters sends nothing. The explicit open
        // supplies the request that the checks below read.
        if (std::u16string_view(c.first).empty() && std::u16string_view(c.second).empty()) {
            EXPECT_EQ(link.Opens().size(), opens); // unchanged filters: nothing happens
            cache.OpenDynamic();
        }
        const OpenRequest r = link.Opens().back();
        EXPECT_EQ(r.table, "SettlPair");
        EXPECT_EQ(r.fields, "settl_pair,curr_code");
        EXPECT_EQ(r.keys, "depo_accounts,curr_code");
        EXPECT_EQ(r.lower, c.low);
        EXPECT_EQ(r.upper, c.high);
    }
}

TEST_F(SettlPairTest, CurrencyFilterSettersReopenOnlyWhenAskedAndChanged)
{
    SettlPairCurrencyFilterCache cache(false, manager);
    const std::size_t opens = link.Opens().size();
    // Stores the value without opening. The next call therefore counts as unchanged even though it
    // asks for a reopen and no request with DEP was ever sent.
    cache.SetFirstFilter(QStringLiteral("DEP"), false);
    EXPECT_EQ(link.Opens().size(), opens);
    cache.SetFirstFilter(QStringLiteral("DEP"), true); // unchanged
    EXPECT_EQ(link.Opens().size(), opens);
    cache.SetFirstFilter(QStringLiteral("NKC"), true);
    ASSERT_EQ(link.Opens().size(), opens + 1);
    EXPECT_EQ(link.Opens().back().lower, "NKC\x01" "A");
}

TEST_F(SettlPairTest, DepositoryListKeepsPairsWithADepositoryAndHonoursEmptyCustomerCombo)
{
    FilteredSettlPairDepoCache cache(false, manager);
    EXPECT_EQ(link.Opens().back().fields, "settl_pair,depo_accounts");
    EXPECT_EQ(link.Opens().back().keys, "id");
    // P2 has "NON" as its depository and is left out, so two of the three rows remain.
    Load(cache, {{1, Bytes().c("P1").c("DEP")}, {2, Bytes().c("P2").c("NON")}, {3, Bytes().c("P3").c("NKC")}});
    Feed feed(manager, cache);
    {
        DSLockGuard lock(manager);
        ASSERT_EQ(cache.GetRowCount(), 2);
        EXPECT_EQ(cache.RowAt(0).settl_pair, QStringLiteral("P1"));
        EXPECT_EQ(cache.RowAt(1).settl_pair, QStringLiteral("P3"));
    }
    // The filter is applied to updates as well: a row that no longer passes is removed, not just
    // left unchanged.
    feed.Update(3, Bytes().c("P3").c("NON")); // lost its depository
    SetEmptyCustomerCombo(true);
    feed.Add(4, Bytes().c("P4").c("DEP")); // ignored while the option is on
    feed.Update(1, Bytes().c("P0").c("DEP")); // updates still apply
    DSLockGuard lock(manager);
    // P3 was dropped, P4 was ignored and row 1 was renamed, which leaves P0 alone.
    ASSERT_EQ(cache.GetRowCount(), 1);
    EXPECT_EQ(cache.RowAt(0).settl_pair, QStringLiteral("P0"));
}

using MemoryStore = MemoryFilterStore;

TEST_F(SettlPairTest, OrderListPassesOnlyPairsOfTheCustomersFilterAndReopensOnItsChanges)
{
    MemoryStore store;
    // The list is stored under the same text as the cache's first filter, DEP. P2 is missing from
    // it and must not show up.
    store.lists[QStringLiteral("DEP")] = {QStringLiteral("P1"), QStringLiteral("P3")};
    SetCustomersFilterStore(&store);
    {
        // The cache lives in an inner block, so that its destruction can be seen to remove the
        // observer while the store still exists.
        SettlPairOrderCache cache(false, manager);
        EXPECT_EQ(store.observers.size(), 1u);
        cache.SetFilters(QStringLiteral("DEP"), QStringLiteral("RUB"), true);
        EXPECT_EQ(link.Opens().back().lower, "DEP\x01RUB");
        Load(cache, {{1, Bytes().c("P1").c("RUB")}, {2, Bytes().c("P2").c("RUB")}, {3, Bytes().c("P3").c("RUB")}});
        {
            DSLockGuard lock(manager);
            ASSERT_EQ(cache.GetRowCount(), 2);
            EXPECT_EQ(cache.RowAt(1).settl_pair, QStringLiteral("P3"));
        }
        SetEmptyCustomerCombo(true);
        // P1 is on the customer's list, so only the option can explain the empty result.
        Load(cache, {{1, Bytes().c("P1").c("RUB")}});
        {
            DSLockGuard lock(manager);
            EXPECT_EQ(cache.GetRowCount(), 0); // inserts ignored while the option is on
        }
        SetEmptyCustomerCombo(false);
        const std::size_t opens = link.Opens().size();
        // A change in the store reaches the cache as its observer and causes exactly one reopen,
        // with no setter called.
        store.Change();
        EXPECT_EQ(link.Opens().size(), opens + 1);
        // The count is cumulative: a new third filter adds one open to that of the store change,
        // and repeating the same value adds none.
        cache.SetThirdFilter(QStringLiteral("X"));
        EXPECT_EQ(link.Opens().size(), opens + 2);
        cache.SetThirdFilter(QStringLiteral("X"));
        EXPECT_EQ(link.Opens().size(), opens + 2);
    }
    EXPECT_TRUE(store.observers.empty());
}

TEST_F(SettlPairTest, AccountListOpensByDepositoryOrBankAccount)
{
    FilteredSettlPairNameCache cache(false, manager);
    const std::size_t opens = link.Opens().size();
    // An account is a single key, so both bounds are equal, unlike the currency range with an
    // empty second part.
    cache.SetDepoAccount(QStringLiteral("DEP"), QStringLiteral("D1"));
    ASSERT_EQ(link.Opens().size(), opens + 1);
    OpenRequest r = link.Opens().back();
    EXPECT_EQ(r.fields, "settl_pair");
    EXPECT_EQ(r.keys, "depo_code,depo_num");
    EXPECT_EQ(r.lower, "DEP\x01" "D1");
    EXPECT_EQ(r.upper, "DEP\x01" "D1");
    // Switching to a bank account changes the key columns as well as the bounds, so the new
    // request has to carry both.
    cache.SetBankAccount(QStringLiteral("NKC"), QStringLiteral("B7"));
    r = link.Opens().back();
    EXPECT_EQ(r.keys, "bank_code,bank_num");
    EXPECT_EQ(r.lower, "NKC\x01" "B7");
}

TEST_F(SettlPairTest, CodeLookupReportsOnceBothPartsHaveLoaded)
{
    int loaded = 0;
    SettlPairCodeLookup lookup([&] { ++loaded; }, manager);
    // A copy of the requests so far. The depository part opens before the bank part, hence the
    // last two entries in that order; the size check protects the index from going below zero.
    const auto opens = link.Opens();
    ASSERT_GE(opens.size(), 2u);
    EXPECT_EQ(opens[opens.size() - 2].fields, "settl_pair, curr_code, depo_code, depo_num");
    EXPECT_EQ(opens.back().fields, "settl_pair, curr_code, bank_code, bank_num");
    Load(lookup.Depo(), {{1, Bytes().c("P1").c("RUB").c("DEP").c("D1")}, {2, Bytes().c("P2").c("USD").c("DEP").c("D1")},
                         {3, Bytes().c("P3").c("RUB").c("DEP").c("D2")}});
    EXPECT_EQ(loaded, 0);
    EXPECT_FALSE(lookup.BothLoaded());
    // An empty answer counts as loaded too. The callback fires only now, and once for both parts
    // together.
    Load(lookup.Bank(), {});
    EXPECT_EQ(loaded, 1);
    std::vector<QString> pairs;
    DSLockGuard lock(manager);
    // The match goes by depository code and number, not currency: P1 in RUB and P2 in USD are both
    // reported, while P3 is skipped because its number is D2.
    lookup.Depo().ForEachPairOf(QStringLiteral("DEP"), QStringLiteral("D1"),
                                [&](const SettlPairAccountRow& p) { pairs.push_back(p.settl_pair); });
    EXPECT_EQ(pairs, (std::vector<QString>{QStringLiteral("P1"), QStringLiteral("P2")}));
}

} // namespace
