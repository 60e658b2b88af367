// The Registry section caches, driven by scripted server events.
#include "CFEDataObject.h"
#include "CacheTestSupport.h"
#include "RegistryCaches.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace cachetest;

namespace {

// Drives Registry section caches with hand-made server events and checks the rows they hold, the
// notices they send and the requests they make. A test builds its caches on one manager, whose
// link is a fake that records opens and closes. A Feed then plays a load into one cache: Begin,
// row events, ReplEnd. Rows reads the result back in order, and a RecordingListener hands over the
// notices gathered since its last Take.
class RegistryCachesTest : public ::testing::Test {
public:
    RegistryCachesTest() : manager(&link) {}

    // "section/item_name=item_value" of every row, in order, read under the lock.
    static std::vector<std::string> Rows(RegistrySectionCache& cache)
    {
        // Held over the count and all row reads, so both belong to one state of the cache. The
        // strings are copies and can be compared after the lock is gone.
        DSLockGuard lock(cache.GetManager());
        std::vector<std::string> out;
        for (std::int32_t i = 0; i < cache.GetRowCount(); ++i) {
            const RegistryItemRow& r = cache.RowAt(i);
            out.push_back((r.section + "/" + r.item_name + "=" + r.item_value).toStdString());
        }
        return out;
    }

    // Declared before the manager, which is given its address: members are destroyed in reverse
    // order, so the link outlives the manager.
    FakeLink link;
    DSConnectionManager manager;
};

using Strings = std::vector<std::string>;

// Builds each cache in turn and compares the request it sent with its table entry. Destroying the
// cache must then close the very connection it opened.
TEST_F(RegistryCachesTest, InstancesOpenTheirSections)
{
    struct Case {
        std::function<std::unique_ptr<RegistrySectionCache>(DSConnectionManager&)> make;
        const char* low;
        const char* high;
        bool semaphores;
    } cases[] = {
        {[](auto& m) { return std::make_unique<CurrencyCache>(m); }, "bl_currency", "bl_currency", true},
        {[](auto& m) { return std::make_unique<CurrencyNoPctCache>(m); }, "bl_currency", "bl_currency", true},
        {[](auto& m) { return std::make_unique<BaseCurrencyCache>(m); }, "bl_base_currency", "bl_base_currency", true},
        {[](auto& m) { return std::make_unique<PayConditionCache>(m); }, "bl_pay_condition", "bl_pay_condition", false},
        {[](auto& m) { return std::make_unique<PayConditionNoPctCache>(m); }, "bl_pay_condition", "bl_pay_condition", false},
        {[](auto& m) { return std::make_unique<DepoCache>(m); }, "bl_depo", "bl_depo", false},
        {[](auto& m) { return std::make_unique<DepoFilteredCache>(m); }, "bl_depo", "bl_depo", false},
        {[](auto& m) { return std::make_unique<GroupAccountsCache>(m); }, "bl_group_accounts_B", "bl_group_accounts_D", true},
        {[](auto& m) { return std::make_unique<GroupAccountsBCache>(m); }, "bl_group_accounts_B", "bl_group_accounts_B", true},
        {[](auto& m) { return std::make_unique<CRegistryNameList>("bl_group_accounts_D", m); }, "bl_group_accounts_D", "bl_group_accounts_D", true},
        {[](auto& m) { return std::make_unique<ListSectionCache>(m); }, "list-A", "list-ZZZZZZZZZZZZZZZ", true},
        {[](auto& m) { return std::make_unique<ListSectionCache2>(m); }, "list-A", "list-ZZZZZZZZZZZZZZZ", true},
        {[](auto& m) { return std::make_unique<DigitsInRowCache>(m); }, "bl_digits_in_row", "bl_digits_in_row", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.low);
        auto cache = c.make(manager);
        // Construction alone sends the open request. All cases share the link, so the last request
        // recorded belongs to this cache.
        const OpenRequest r = link.Opens().back();
        EXPECT_EQ(r.table, "Registry");
        EXPECT_EQ(r.fields, "section, item_name, item_value");
        EXPECT_EQ(r.keys, "section");
        EXPECT_EQ(r.kind, 1);
        EXPECT_EQ(r.flags, 0u);
        // The section key is bounded on both sides: equal bounds for a single section, a span such
        // as bl_group_accounts_B to bl_group_accounts_D for several.
        EXPECT_EQ(r.lower, c.low);
        EXPECT_EQ(r.upper, c.high);
        EXPECT_EQ(cache->UsesSemaphores(), c.semaphores);
        EXPECT_EQ(cache->GetColorGroup(), 0);
        // Read before the reset, because the cache is gone when the close is checked.
        const std::uint32_t id = cache->GetConnectionId();
        cache.reset();
        EXPECT_EQ(link.Closes().back(), id);
    }
}

// Rows are sorted as they arrive, not when the load ends: USD, EUR, AUD come in, and a reader in
// mid-load already sees AUD, EUR, USD.
TEST_F(RegistryCachesTest, CurrenciesAreInOrderDuringTheLoad)
{
    CurrencyCache cache(manager);
    RecordingListener listener(cache);
    Feed feed(manager, cache);
    feed.Begin();
    feed.Add(1, RegistryFields("bl_currency", "USD", "92.5"));
    feed.Add(2, RegistryFields("bl_currency", "EUR", "99.75"));
    feed.Add(3, RegistryFields("bl_currency", "AUD", "60.1"));
    EXPECT_EQ(Rows(cache), (Strings{"bl_currency/AUD=60.1", "bl_currency/EUR=99.75", "bl_currency/USD=92.5"}));
    // Rows added during a load are not announced singly; one reset at ReplEnd stands for all
    // three.
    EXPECT_TRUE(listener.Take().empty());
    feed.ReplEnd();
    EXPECT_EQ(listener.Take(), Notices({"reset"}));
    // A rename during a reload keeps the order as well.
    feed.ReplBegin();
    // Id 1 was USD at row 2. Its new name sorts before AUD, so the row moves to the front. AUD and
    // EUR are still held, as ReplBegin does not clear the rows.
    feed.Update(1, RegistryFields("bl_currency", "AAA", "1"));
    EXPECT_EQ(Rows(cache), (Strings{"bl_currency/AAA=1", "bl_currency/AUD=60.1", "bl_currency/EUR=99.75"}));
}

// The ids rise while the names fall, USD with 8 and RUB with 9, so neither ids nor arrival can
// produce the expected order.
TEST_F(RegistryCachesTest, BaseCurrencyRowsAreInOrderBeforeTheEndOfTheLoad)
{
    BaseCurrencyCache cache(manager);
    Feed feed(manager, cache);
    feed.Begin();
    feed.Add(8, RegistryFields("bl_base_currency", "USD", "1"));
    feed.Add(9, RegistryFields("bl_base_currency", "RUB", "1"));
    EXPECT_EQ(Rows(cache), (Strings{"bl_base_currency/RUB=1", "bl_base_currency/USD=1"}));
}

// Names compare by code unit, so B (66) comes before a (97). In GroupAccountsCache the section is
// compared first, so the A of bl_group_accounts_D still comes last.
TEST_F(RegistryCachesTest, CodeUnitOrderInBothFamilies)
{
    PayConditionCache byName(manager);
    GroupAccountsCache bySection(manager);
    Feed f1(manager, byName), f2(manager, bySection);
    f1.Begin();
    f1.Add(1, RegistryFields("bl_pay_condition", "a", "x"));
    f1.Add(2, RegistryFields("bl_pay_condition", "B", "y"));
    f1.ReplEnd();
    EXPECT_EQ(Rows(byName), (Strings{"bl_pay_condition/B=y", "bl_pay_condition/a=x"}));
    f2.Begin();
    f2.Add(1, RegistryFields("bl_group_accounts_D", "A", ""));
    f2.Add(2, RegistryFields("bl_group_accounts_B", "a", ""));
    f2.Add(3, RegistryFields("bl_group_accounts_B", "Z", ""));
    f2.Add(4, RegistryFields("bl_group_accounts_B", "B", ""));
    f2.ReplEnd();
    EXPECT_EQ(Rows(bySection), (Strings{"bl_group_accounts_B/B=", "bl_group_accounts_B/Z=", "bl_group_accounts_B/a=",
                                        "bl_group_accounts_D/A="}));
}

// The "PCT" and depository filters, on insert, update and delete.
TEST_F(RegistryCachesTest, ValueAndNameFilters)
{
    PayConditionCache all(manager);
    PayConditionNoPctCache noPct(manager);
    DepoCache depo(manager);
    DepoFilteredCache depoFiltered(manager);
    Feed fa(manager, all), fn(manager, noPct), fd(manager, depo), ff(manager, depoFiltered);
    for (Feed* f : {&fa, &fn}) {
        f->Begin();
        f->Add(1, RegistryFields("bl_pay_condition", "T0", "T+0"));
        f->Add(2, RegistryFields("bl_pay_condition", "REPO", "PCT"));
        f->ReplEnd();
    }
    for (Feed* f : {&fd, &ff}) {
        f->Begin();
        f->Add(1, RegistryFields("bl_depo", "DEP", "2"));
        f->Add(2, RegistryFields("bl_depo", "KIV", "0"));
        f->Add(3, RegistryFields("bl_depo", "T+N", "1"));
        f->Add(4, RegistryFields("bl_depo", "NKC", "PCT"));
        f->ReplEnd();
    }
    EXPECT_EQ(Rows(all), (Strings{"bl_pay_condition/REPO=PCT", "bl_pay_condition/T0=T+0"}));
    EXPECT_EQ(Rows(noPct), (Strings{"bl_pay_condition/T0=T+0"}));
    // Both caches drop NKC for its value PCT. DepoCache keeps KIV and T+N, which the filtered one
    // refuses by name.
    EXPECT_EQ(Rows(depo), (Strings{"bl_depo/DEP=2", "bl_depo/KIV=0", "bl_depo/T+N=1"}));
    EXPECT_EQ(Rows(depoFiltered), (Strings{"bl_depo/DEP=2"}));

    // A value changed away from "PCT" makes the row appear (the update inserts it) ...
    RecordingListener heard(noPct);
    // Row 2 was refused during the load and is not held, so its update arrives as an insert. REPO
    // sorts before T0 and takes row 0; T0 moves to row 1, hence the delete 1 below.
    fn.Update(2, RegistryFields("bl_pay_condition", "REPO", "T+2"));
    EXPECT_EQ(heard.Take(), Notices({"insert 0"}));
    // ... and changed to "PCT" makes it leave, so a later delete is not lost on it.
    fn.Update(1, RegistryFields("bl_pay_condition", "T0", "PCT"));
    EXPECT_EQ(heard.Take(), Notices({"delete 1"}));
    fn.Delete(2, RegistryFields("bl_pay_condition", "REPO", "T+2"));
    EXPECT_TRUE(Rows(noPct).empty());

    // The filtered depositories keep "KIV" and "T+N" out on update too.
    ff.Update(2, RegistryFields("bl_depo", "KIV", "5"));
    fd.Update(2, RegistryFields("bl_depo", "KIV", "5"));
    EXPECT_EQ(Rows(depoFiltered), (Strings{"bl_depo/DEP=2"}));
    EXPECT_EQ(Rows(depo), (Strings{"bl_depo/DEP=2", "bl_depo/KIV=5", "bl_depo/T+N=1"}));
    fd.Delete(2, RegistryFields("bl_depo", "KIV", "5"));
    EXPECT_EQ(Rows(depo), (Strings{"bl_depo/DEP=2", "bl_depo/T+N=1"}));
}

// Here the filter looks at the item name, not the value: the row named PCT has the value 1 and is
// still left out.
TEST_F(RegistryCachesTest, CurrenciesWithoutPct)
{
    CurrencyNoPctCache cache(manager);
    Feed feed(manager, cache);
    feed.Begin();
    feed.Add(1, RegistryFields("bl_currency", "PCT", "1"));
    feed.Add(2, RegistryFields("bl_currency", "USD", "92.5"));
    feed.Add(3, RegistryFields("bl_currency", "EUR", "99"));
    feed.ReplEnd();
    EXPECT_EQ(Rows(cache), (Strings{"bl_currency/EUR=99", "bl_currency/USD=92.5"}));
    RecordingListener heard(cache);
    feed.Update(3, RegistryFields("bl_currency", "PCT", "99"));
    EXPECT_EQ(heard.Take(), Notices({"delete 0"}));
    EXPECT_EQ(Rows(cache), (Strings{"bl_currency/USD=92.5"}));
}

// Each item of a list section stands as a row named by its list; a list name goes when its last
// item goes or moves to another list.
TEST_F(RegistryCachesTest, ListNamesFollowTheirItems)
{
    ListSectionCache names(manager);
    ListSectionCache2 items(manager);
    Feed fn(manager, names), fi(manager, items);
    for (Feed* f : {&fn, &fi}) {
        f->Begin();
        f->Add(1, RegistryFields("list-A", "SBER", "1"));
        f->Add(2, RegistryFields("list-B", "GAZP", "1"));
        f->Add(3, RegistryFields("list-A", "LKOH", "1"));
        f->ReplEnd();
    }
    // The section list-A becomes A in both section and name, and the value is emptied. List A has
    // two items and so stands twice; equal rows are not merged.
    EXPECT_EQ(Rows(names), (Strings{"A/A=", "A/A=", "B/B="}));
    EXPECT_EQ(Rows(items), (Strings{"list-A/LKOH=1", "list-A/SBER=1", "list-B/GAZP=1"}));
    {
        DSLockGuard lock(manager);
        EXPECT_EQ(names.GetRowId(0), ListSectionCache::NoId);
    }
    RecordingListener heard(names);
    fn.Update(3, RegistryFields("list-A", "LKOH", "2")); // same list: the name row is updated
    fn.Delete(1, RegistryFields("list-A", "SBER", "1"));
    fn.Update(3, RegistryFields("list-C", "LKOH", "2")); // moved: A goes, C comes
    fn.Delete(99);                                        // not held
    // Starting from A, A, B, the update is reported at 0, and deleting SBER removes one A at 0.
    // Moving LKOH then removes the last A at 0 and inserts C behind B at 1. Deleting id 99 adds no
    // notice.
    EXPECT_EQ(heard.Take(), Notices({"update 0", "delete 0", "delete 0", "insert 1"}));
    EXPECT_EQ(Rows(names), (Strings{"B/B=", "C/C="}));
    // A second BEGIN starts afresh.
    fn.Begin();
    // Id 3 last belonged to list-C. After the fresh Begin neither that row nor B may remain, so D
    // stands alone.
    fn.Add(3, RegistryFields("list-D", "X", ""));
    fn.ReplEnd();
    EXPECT_EQ(Rows(names), (Strings{"D/D="}));
}

TEST_F(RegistryCachesTest, SearchesCellsAndExport)
{
    GroupAccountsBCache names(manager);
    PayConditionCache plain(manager);
    Feed fn(manager, names), fp(manager, plain);
    fn.Begin();
    fn.Add(1, RegistryFields("bl_group_accounts_B", "alpha", "1"));
    fn.Add(2, RegistryFields("bl_group_accounts_B", "Beta", "2"));
    fn.ReplEnd();
    fp.Begin();
    fp.Add(5, RegistryFields("bl_pay_condition", "T0", "T+0"));
    fp.ReplEnd();

    // Prefix search ignores case, while exact search respects it, so "beta" is not found. Beta is
    // row 0 and alpha row 1 because the capital sorts first.
    EXPECT_EQ(names.FindPrefix("BE", 0), 0);
    EXPECT_EQ(names.FindPrefix("ALP", 0), 1);
    EXPECT_EQ(names.FindExact("beta", 0), -1);
    EXPECT_EQ(names.FindExact("Beta", 1), 0);
    // No search text: only the empty typed text is found.
    EXPECT_EQ(plain.FindPrefix("T", 0), -1);
    EXPECT_EQ(plain.FindPrefix("", 0), 0);
    EXPECT_EQ(plain.FindExact("", 0), 0);

    ASSERT_EQ(plain.SelectRow(0), 1);
    // c2 starts as "x" so that the empty result proves the call wrote to it. Column 0 is the name,
    // column 1 the value; column 2 has no text.
    QString c0, c1, c2 = "x";
    plain.GetCellText(0, c0, nullptr);
    plain.GetListCellText(1, c1, nullptr);
    plain.GetCellText(2, c2, nullptr);
    EXPECT_EQ(c0, "T0");
    EXPECT_EQ(c1, "T+0");
    EXPECT_EQ(c2, "");
    // Only the name is filled in; FindByKey finds the row by it and writes the row's value into
    // the key.
    RegistryItemRow key(QString(), "T0", QString(), 0);
    EXPECT_EQ(plain.FindByKey(key), 1);
    EXPECT_EQ(key.item_value, "T+0");

    CFEDataObject object;
    plain.ExportCurrentRow(object, nullptr);
    EXPECT_EQ(object.tableName, "Registry");
    EXPECT_TRUE(object.classTag.isEmpty());
    ASSERT_EQ(object.GetColumnCount(), 4);
    EXPECT_EQ(object.GetRowCount(), 1);
    EXPECT_EQ(object.GetColumnName(3), "item_value");
    std::uint32_t id = 0;
    QString name;
    EXPECT_TRUE(object.GetInt(0, 0, id));
    EXPECT_TRUE(object.GetText(2, 0, name));
    // This is the server's row id given to Add, not the row's position, which is 0.
    EXPECT_EQ(id, 5u);
    EXPECT_EQ(name, "T0");
}

// The first Get makes the cache and opens its section; the second returns the same pointer without
// another request. Release clears the pointer, so releasing again sends no second close.
TEST_F(RegistryCachesTest, DigitsHolderMakesOneCacheAndReleasesItOnce)
{
    DigitsInRowHolder holder;
    DigitsInRowCache* first = holder.Get(manager);
    EXPECT_EQ(holder.Get(manager), first);
    EXPECT_EQ(link.Opens().size(), 1u);
    holder.Release();
    EXPECT_EQ(holder.Cache(), nullptr);
    holder.Release();
    EXPECT_EQ(link.Closes().size(), 1u);
}

} // namespace
