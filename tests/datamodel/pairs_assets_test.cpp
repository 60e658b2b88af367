// Asset and legal-limit rows and caches driven by scripted server events: order, texts, the watch
// of one row with its notices, the reserve-asset filter, the asset-by-pair list and the key bytes.
#include "AssetCaches.h"
#include "CFEDataObject.h"
#include "LegalLimitCache.h"
#include "PairsTestSupport.h"
#include "RowReader.h"
#include "WindowMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace cachetest;
using namespace pairstest;

namespace {

class AssetTest : public FakeLinkTest {};

// Builds a row the way it would arrive: four bytes of zero, the row id, then the fields. The
// reader starts at offset 4, on the id, which has to be consumed before the row's constructor
// reads the fields.
AssetRow Read(const Asset& a, std::uint32_t id = 1)
{
    Bytes b = Bytes().u32(0).u32(id);
    const Bytes f = a.Fields();
    b.b.insert(b.b.end(), f.b.begin(), f.b.end());
    RowReader reader(b.b.data(), static_cast<std::uint32_t>(b.b.size()), 4);
    reader.ReadRowId();
    AssetRow row(reader);
    EXPECT_FALSE(reader.Failed());
    return row;
}

// The defaults put an instrument on account DEP/D1, the same account the pair tests give to their
// depository pairs, so an asset made without further arguments joins those pairs.
Asset A(const std::string& firm, const std::string& name, char type = 'I', const std::string& code = "DEP",
        const std::string& acct = "D1")
{
    Asset a;
    a.firm = firm;
    a.name = name;
    a.type = type;
    a.code = code;
    a.acct = acct;
    return a;
}

TEST_F(AssetTest, AmountTextsOfMoneyAndInstruments)
{
    Asset money = A("F1", "RUB", 'M', "NKC", "B1");
    money.free = "1234567.5";
    money.blocked = "0.5";
    Asset shares = A("F1", "GAZP");
    shares.free = "900";
    shares.initial = "0";
    const AssetRow m = Read(money), s = Read(shares);
    // Column 7 is the free amount and column 8 the blocked one. Type M shows two decimals, while
    // the instrument's 900 stays whole.
    EXPECT_EQ(m.GetColumnText(7), QStringLiteral("1234567.50"));
    EXPECT_EQ(m.GetColumnText(8), QStringLiteral("0.50"));
    EXPECT_EQ(s.GetColumnText(7), QStringLiteral("900"));
    EXPECT_EQ(s.GetColumnText(9), QString()); // zero: empty
    EXPECT_EQ(s.GetColumnText(5), QStringLiteral("I"));
    EXPECT_EQ(s.GetColumnText(10), QString());
    // GetAmountText groups the digits with blanks, which GetColumnText does not. Index 1 is the
    // free amount and index 3 is free plus blocked: 1234567.5 + 0.5 = 1234568.
    EXPECT_EQ(m.GetAmountText(1), QStringLiteral("1 234 567.50"));
    EXPECT_EQ(m.GetAmountText(3), QStringLiteral("1 234 568.00"));
    EXPECT_EQ(s.GetAmountText(3), QStringLiteral("900"));
    EXPECT_EQ(s.GetAmountText(2), QString());
    EXPECT_EQ(Read(A("F1", "X")).GetAmountText(3), QString()); // both zero
}

TEST_F(AssetTest, OrderIsAStrictWeakOrderEvenWithEmptyAndHighActiveTypes)
{
    // Rows of one firm whose active types mix 0, a high byte and letters.
    std::vector<AssetRow> rows;
    // The cast is needed because 0x90 does not fit a signed char. There it becomes -112, below 0,
    // which agrees with its place ahead of the empty type in the sorted rows.
    const char types[] = {0, 'I', 'M', static_cast<char>(0x90), 0, 'I'};
    const char* names[] = {"B", "A", "C", "D", "A", "B"};
    for (int i = 0; i < 6; ++i) rows.push_back(Read(A("F1", names[i], types[i]), i + 1));
    rows.push_back(Read(A("F0", "Z", 'M'), 9));
    for (const AssetRow& a : rows) {
        // std::sort has undefined behaviour unless the comparison is irreflexive, asymmetric and
        // transitive, so the loops check these three properties over all rows, pairs and triples
        // before the sort relies on them.
        EXPECT_FALSE(AssetRow::Less(a, a));
        for (const AssetRow& b : rows) {
            EXPECT_FALSE(AssetRow::Less(a, b) && AssetRow::Less(b, a));
            for (const AssetRow& c : rows)
                if (AssetRow::Less(a, b) && AssetRow::Less(b, c)) {
                    EXPECT_TRUE(AssetRow::Less(a, c));
                }
        }
    }
    // The fixed seed makes the shuffle repeatable, so a failure can be run again with the same
    // input.
    std::mt19937 random(7);
    std::shuffle(rows.begin(), rows.end(), random);
    std::sort(rows.begin(), rows.end(), AssetRow::Less);
    // The firm is compared before the active type, so the F0 row leads although its type is M.
    EXPECT_STREQ(rows[0].firm_name, "F0");
    EXPECT_EQ(static_cast<unsigned char>(rows[1].active_type), 0x90u); // high byte, then 0, then letters
    EXPECT_EQ(rows[2].active_type, 0);
}

TEST_F(AssetTest, AssignmentCopiesEveryAmountExactly)
{
    Asset a = A("F1", "GAZP");
    a.free = "-12.34";
    // Has more digits than a double or a 64-bit integer can hold exactly, so a copy that went
    // through either would differ.
    a.blocked = "99999999999999999999999.99";
    AssetRow from = Read(a), to;
    from.initial = AssetRow::Amount(); // the empty (all-zero) amount
    to = from;
    EXPECT_EQ(to.free, from.free);
    EXPECT_EQ(to.blocked, from.blocked);
    EXPECT_TRUE(to.initial.IsClear());
    EXPECT_STREQ(to.i_code, from.i_code);
    // A row built without input has its code filled with blanks, not left as an empty string.
    EXPECT_STREQ(AssetRow().i_code, "            ");
}

TEST_F(AssetTest, ExportCarriesTheAmountsAsDecimals)
{
    Asset a = A("F1", "RUB", 'M');
    a.free = "10.25";
    CFEDataObject object;
    Read(a, 12).ExportTo(object, nullptr);
    EXPECT_EQ(object.tableName, QStringLiteral("Asset"));
    ASSERT_EQ(object.GetColumnCount(), 10);
    EXPECT_EQ(object.GetColumnName(6), QStringLiteral("accounts"));
    // The cell keeps the decimal type of the amount. Text is made from it on request, as GetText
    // does below.
    EXPECT_EQ(object.GetColumnType(7), BCD_AMOUNT);
    QString text;
    object.GetText(7, 0, text);
    EXPECT_EQ(text, QStringLiteral("10.25"));
    EXPECT_TRUE(object.IsNull(8, 0)); // zero blocked: null cell
}

TEST_F(AssetTest, WatchOfOneRowOpensOnceClosesAndPostsEveryChange)
{
    // Catches the posted window messages for the length of the test, so that they can be counted
    // and compared.
    ScopedTarget scope;
    AssetCache cache(manager);
    const std::size_t opens = link.Opens().size();
    // The arguments are the row id and the window to notify. Repeating the same pair sends no
    // second request, so one open is expected for the two calls.
    cache.SetFilter(7, 99);
    cache.SetFilter(7, 99);
    ASSERT_EQ(link.Opens().size(), opens + 1);
    const OpenRequest r = link.Opens().back();
    EXPECT_EQ(r.keys, "id");
    // Both bounds on the key id are 7, so the server is asked for that single row.
    EXPECT_EQ(r.lower, "7");
    EXPECT_EQ(r.upper, "7");
    EXPECT_EQ(r.fields, AssetRow::FieldList);

    Feed feed(manager, cache);
    feed.Begin();
    feed.Add(7, A("F1", "GAZP").Fields()); // before the end of the load: posted all the same
    feed.ReplEnd();
    feed.Update(7, A("F1", "GAZP").Fields());
    feed.Delete(8, A("F1", "SBER").Fields()); // a row it does not hold
    const auto posts = scope.target.Posts();
    // One post for each event: the add of row 7 gives kind 0, its update kind 1 and the delete of
    // row 8 kind 2. The cache posts the delete without checking that it holds the row.
    ASSERT_EQ(posts.size(), 3u);
    for (const auto& p : posts) {
        EXPECT_EQ(p.window, 99u);
        EXPECT_EQ(p.message, UM_ROWCHANGED);
        // The address of the cache goes along, so that a window can tell which cache the message
        // came from.
        EXPECT_EQ(p.wparam, reinterpret_cast<std::uintptr_t>(&cache));
    }
    EXPECT_EQ(scope.target.Kinds(UM_ROWCHANGED), (std::vector<std::intptr_t>{0, 1, 2}));

    const std::size_t closes = link.Closes().size();
    // Row id 0 ends the watch and closes the subscription. Asking for row 7 afterwards opens
    // again, as the closed watch no longer counts as the current one.
    cache.SetFilter(0, 99);
    EXPECT_EQ(link.Closes().size(), closes + 1);
    EXPECT_EQ(cache.GetState(), DSDataSource::Closed);
    cache.SetFilter(7, 99);
    EXPECT_EQ(link.Opens().size(), opens + 2);
}

TEST_F(AssetTest, PrefixSearchOfAccountAssetsMatchesTheFirmInAnyCaseAndWraps)
{
    AssetAccountCache cache(false, manager);
    cache.OpenDynamic();
    Load(cache, {{1, A("ab1", "X").Fields()}, {2, A("CD", "X").Fields()}, {3, A("Abz", "X").Fields()}});
    // Rows by byte order of the firm: Abz (0), CD (1), ab1 (2).
    EXPECT_EQ(cache.FindPrefix(QStringLiteral("AB"), 0), 0);
    // The search includes the row it starts from. From row 1 it passes CD and stops at ab1 in row
    // 2; from row 2, "cd" runs past the end and is found at row 1.
    EXPECT_EQ(cache.FindPrefix(QStringLiteral("AB"), 1), 2);
    EXPECT_EQ(cache.FindPrefix(QStringLiteral("cd"), 2), 1); // wraps
    // An index outside the list gives id 0 instead of an error.
    EXPECT_EQ(cache.GetRowId(5), 0u);
    EXPECT_EQ(cache.GetRowId(-1), 0u);
}

TEST_F(AssetTest, ReserveAssetOptionKeepsOnlyThatItem)
{
    AssetRegistryCache cache(manager);
    EXPECT_TRUE(cache.UsesSemaphores());
    cache.OpenDynamic();
    const OpenRequest r = link.Opens().back();
    EXPECT_EQ(r.table, "Registry");
    EXPECT_EQ(r.lower, "bl_option");
    EXPECT_EQ(r.upper, "bl_option");
    // The server's range covers the whole bl_option section, so the cache itself picks the item.
    // The name must match exactly: a capital letter or an extra s is enough to drop the row.
    Load(cache, {{1, RegistryFields("bl_option", "reserve_asset", "Y")},
                 {2, RegistryFields("bl_option", "Reserve_asset", "Y")},
                 {3, RegistryFields("bl_option", "reserve_assets", "Y")}});
    Feed feed(manager, cache);
    // Events for rows that were turned away must pass without touching the one that is held.
    feed.Update(2, RegistryFields("bl_option", "Reserve_asset", "N"));
    feed.Delete(3, RegistryFields("bl_option", "reserve_assets", "Y"));
    {
        // Rows are read under the manager's lock, and the block ends it before the next event is
        // fed.
        DSLockGuard lock(manager);
        ASSERT_EQ(cache.GetRowCount(), 1);
        EXPECT_EQ(cache.RowAt(0).id, 1u);
    }
    feed.Update(1, RegistryFields("bl_option", "reserve_asset", "N"));
    {
        DSLockGuard lock(manager);
        EXPECT_EQ(cache.RowAt(0).item_value, QStringLiteral("N"));
    }
    feed.Delete(1, RegistryFields("bl_option", "reserve_asset", "N"));
    DSLockGuard lock(manager);
    EXPECT_EQ(cache.GetRowCount(), 0);
}

TEST_F(AssetTest, AssetNamesOfAnUnsetAccountSelectNothing)
{
    FilteredAssetNameCache cache(false, manager);
    cache.SetFilter(QString(), QString());
    OpenRequest r = link.Opens().back();
    EXPECT_EQ(r.fields, "name");
    EXPECT_EQ(r.keys, "code, acct_num");
    // An empty bound would ask for the whole table, so an unset code or account is replaced by a
    // filler text. The two parts are replaced separately: with the code DEP set, just the account
    // part is still the filler.
    EXPECT_EQ(r.lower, "@#$%^\x01@#$%^");
    EXPECT_EQ(r.upper, "@#$%^\x01@#$%^");
    cache.SetFilter(QStringLiteral("DEP"), QString());
    EXPECT_EQ(link.Opens().back().lower, "DEP\x01@#$%^");
}

TEST_F(AssetTest, AssetByAccountOfAnUnknownPairEmptiesAndCloses)
{
    AssetByAccountCache cache(false, manager);
    // Without a pair the code is twelve blanks; with a pair it is the default account code.
    EXPECT_EQ(AssetByAccountCache::GetAccountCode(QString()), QString(12, QChar(u' ')));
    EXPECT_EQ(AssetByAccountCache::GetAccountCode(QStringLiteral("P1")), QStringLiteral("AR1"));
    EXPECT_EQ(DefaultAccountCode(), QStringLiteral("AR1"));
    cache.OpenDynamic();
    Load(cache, {});
    // With no settlement pair cache in place no pair can be looked up, which makes the pair below
    // unknown.
    ASSERT_EQ(theSettlPairCache, nullptr);
    // True reports a changed selection. Choosing the same instrument and pair again returns false,
    // and the cache is already closed by then.
    EXPECT_TRUE(cache.SetSettlPair(QStringLiteral("GAZP"), QStringLiteral("NOPE")));
    EXPECT_EQ(cache.GetState(), DSDataSource::Closed);
    EXPECT_FALSE(cache.SetSettlPair(QStringLiteral("GAZP"), QStringLiteral("NOPE")));
}

TEST_F(AssetTest, LegalLimitsOrderByFirmAndShowZeroAsEmpty)
{
    LegalLimitCache cache(false, manager);
    cache.OpenDynamic();
    // Appends the fields in the order of the subscription: firm, free, freeCC, totalCC. Decimal
    // appends to the buffer it is given, so the first two results can be ignored.
    auto L = [](const char* firm, const char* free, const char* freeCC, const char* total) {
        Bytes b;
        b.c(firm);
        Decimal<BCD_AMOUNT>(b, free);
        Decimal<BCD_AMOUNT>(b, freeCC);
        return Decimal<BCD_AMOUNT>(b, total);
    };
    EXPECT_EQ(link.Opens().back().fields, "firm_name,free,freeCC,totalCC");
    EXPECT_EQ(link.Opens().back().lower, ""); // the whole table while no row is watched
    // Firms sort as text, not by their number: F1, F10, F2. The rows are sent in another order to
    // show that the cache sorts them.
    Load(cache, {{1, L("F2", "1", "0", "3")}, {2, L("F10", "1234.5", "0", "1")}, {3, L("F1", "-5", "2", "0")}});
    DSLockGuard lock(manager);
    ASSERT_EQ(cache.GetRowCount(), 3);
    EXPECT_EQ(cache.RowAt(0).firm_name, QStringLiteral("F1"));
    EXPECT_EQ(cache.RowAt(1).firm_name, QStringLiteral("F10"));
    EXPECT_EQ(cache.RowAt(2).firm_name, QStringLiteral("F2"));
    const LegalLimitRow& f10 = cache.RowAt(1);
    EXPECT_EQ(f10.GetColumnText(1), QStringLiteral("1234.50"));
    EXPECT_EQ(f10.GetColumnText(2), QString());
    EXPECT_EQ(f10.GetColumnText(4), QString());
    EXPECT_EQ(cache.RowAt(0).GetColumnText(1), QStringLiteral("-5.00"));

    LegalLimitRow key(QStringLiteral("F3"));
    // A failed search returns 0 and leaves the key as it was built. A hit returns 1 and copies the
    // found row into the key, which is how id 2 gets there below.
    EXPECT_EQ(cache.FindByKey(key), 0);
    EXPECT_EQ(key.id, 0u);
    EXPECT_TRUE(key.free.IsZero());
    LegalLimitRow found(QStringLiteral("F10"));
    ASSERT_EQ(cache.FindByKey(found), 1);
    EXPECT_EQ(found.id, 2u);
}

TEST_F(AssetTest, LegalLimitWatchPostsToItsDialog)
{
    ScopedTarget scope;
    LegalLimitCache cache(false, manager);
    // Row 5 is watched for window 77. As with the asset watch, the add, update and delete are
    // posted as kinds 0, 1 and 2.
    cache.SetFilter(5, 77);
    EXPECT_EQ(link.Opens().back().lower, "5");
    EXPECT_EQ(link.Opens().back().upper, "5");
    Feed feed(manager, cache);
    Bytes row;
    row.c("F1");
    Decimal<BCD_AMOUNT>(row, "1");
    Decimal<BCD_AMOUNT>(row, "2");
    Decimal<BCD_AMOUNT>(row, "3");
    feed.Begin();
    feed.Add(5, row);
    feed.ReplEnd();
    feed.Update(5, row);
    feed.Delete(5, row);
    EXPECT_EQ(scope.target.Kinds(UM_ROWCHANGED), (std::vector<std::intptr_t>{0, 1, 2}));
    EXPECT_EQ(scope.target.Posts().front().window, 77u);
}

TEST_F(AssetTest, AssetByPairListRepeatsAnAssetOncePerPairOfItsAccount)
{
    AssetPairListCache list(manager);
    EXPECT_EQ(AssetPairListCache::Instance(), &list);
    const std::size_t opens = link.Opens().size();
    // Each row is pair, currency, code and account. P1, P2 and P3 share account DEP/D1, while P9
    // sits on D9, where no asset of this test is kept.
    Load(list.Pairs().Depo(), {{1, Bytes().c("P1").c("RUB").c("DEP").c("D1")},
                               {2, Bytes().c("P2").c("USD").c("DEP").c("D1")},
                               {3, Bytes().c("P3").c("RUB").c("DEP").c("D1")},
                               {4, Bytes().c("P9").c("RUB").c("DEP").c("D9")}});
    EXPECT_EQ(link.Opens().size(), opens); // not before both pair lists have loaded
    Load(list.Pairs().Bank(), {{5, Bytes().c("P1").c("RUB").c("NKC").c("B1")}});
    ASSERT_EQ(link.Opens().size(), opens + 1);
    EXPECT_EQ(link.Opens().back().table, "Asset");

    Asset shares = A("F1", "GAZP");
    shares.free = "10";
    Asset money = A("F1", "RUB", 'M', "NKC", "B1");
    // Asset 10 is listed once under each of the three pairs on D1, and asset 11 joins the bank
    // pair P1. Asset 12 is on D7, which belongs to no pair, so it gives no row.
    Load(list, {{10, shares.Fields()}, {11, money.Fields()}, {12, A("F1", "SBER", 'I', "DEP", "D7").Fields()}});
    auto rows = [&] {
        DSLockGuard lock(manager);
        std::vector<std::string> out;
        for (std::int32_t i = 0; i < list.GetRowCount(); ++i) {
            const AccountAssetRow& r = list.RowAt(i);
            out.push_back(r.texts[0].toStdString() + ":" + r.name + ":" + r.GetColumnText(7).toStdString());
        }
        return out;
    };
    // P1: money before instruments.
    EXPECT_EQ(rows(), (std::vector<std::string>{"P1:RUB:", "P1:GAZP:10", "P2:GAZP:10", "P3:GAZP:10"}));

    RecordingListener listener(list);
    shares.free = "20";
    Feed feed(manager, list);
    feed.Update(10, shares.Fields());
    EXPECT_EQ(rows(), (std::vector<std::string>{"P1:RUB:", "P1:GAZP:20", "P2:GAZP:20", "P3:GAZP:20"}));
    // A single server update of asset 10 reaches its three rows and gives a notice for each. Row 0
    // belongs to asset 11 and stays quiet.
    EXPECT_EQ(listener.Take(), (Notices{"update 1", "update 2", "update 3"}));
    {
        DSLockGuard lock(manager);
        // texts[1] is the currency of the pair. Row 2 is P2, the pair in USD.
        EXPECT_EQ(list.RowAt(2).texts[1], QStringLiteral("USD"));
    }
    feed.Delete(10, shares.Fields());
    EXPECT_EQ(rows(), (std::vector<std::string>{"P1:RUB:"}));
    EXPECT_EQ(listener.Take().size(), 3u);
}

TEST_F(AssetTest, AssetByPairListAppliesTheInstrumentAndCurrencyFilters)
{
    AssetPairListCache list(manager);
    Load(list.Pairs().Depo(), {{1, Bytes().c("P1").c("RUB").c("DEP").c("D1")},
                               {2, Bytes().c("P2").c("USD").c("DEP").c("D1")}});
    // An empty load still counts as loaded, and the list needs both pair lists before it sends its
    // own request.
    Load(list.Pairs().Bank(), {});
    FilterSelection usd;
    usd.text = QStringLiteral("USD");
    FilterSelection sber;
    sber.text = QStringLiteral("SBER");
    const std::size_t opens = link.Opens().size();
    // The first argument filters the instrument and the second the pair's currency; an empty
    // selection lets everything through. USD leaves P2 as the sole pair.
    list.SetFilters(FilterSelection(), usd);
    EXPECT_EQ(link.Opens().size(), opens + 1);
    Load(list, {{10, A("F1", "GAZP").Fields()}});
    {
        DSLockGuard lock(manager);
        ASSERT_EQ(list.GetRowCount(), 1);
        EXPECT_EQ(list.RowAt(0).texts[0], QStringLiteral("P2"));
    }
    list.SetFilters(sber, FilterSelection());
    Load(list, {{10, A("F1", "GAZP").Fields()}, {11, A("F1", "SBER").Fields()}});
    DSLockGuard lock(manager);
    ASSERT_EQ(list.GetRowCount(), 2);
    // Without a currency filter SBER appears under both P1 and P2, so the two rows carry the same
    // asset id, and GAZP is dropped. An id therefore does not identify a single row of this list.
    EXPECT_EQ(list.RowAt(0).id, 11u);
    EXPECT_EQ(list.RowAt(1).id, 11u);
}

TEST_F(AssetTest, AssetByPairListTextsHideRepeatsOfThePreviousRow)
{
    AssetPairListCache list(manager);
    Load(list.Pairs().Depo(), {{1, Bytes().c("P1").c("RUB").c("DEP").c("D1")}});
    Load(list.Pairs().Bank(), {});
    Asset ar1 = A("F1", "GAZP");
    ar1.iCode = "AR1";
    Load(list, {{10, ar1.Fields()}, {11, A("F1", "LKOH").Fields()}});
    DSLockGuard lock(manager);
    // Selects the row before reading the cell, because the text call takes just a column.
    auto cell = [&](int index, int column) {
        list.SelectRow(index);
        QString text;
        list.GetListCellText(column, text, nullptr);
        return text;
    };
    EXPECT_EQ(cell(0, 0), QStringLiteral("P1"));
    // The pair is the same as in the row above, so the cell is left empty. The asset name differs
    // and is shown.
    EXPECT_EQ(cell(1, 0), QString());
    EXPECT_EQ(cell(1, 1), QStringLiteral("LKOH"));
    EXPECT_EQ(cell(0, 2), QStringLiteral("AR1"));
    EXPECT_EQ(cell(1, 2), QString());
}

} // namespace
