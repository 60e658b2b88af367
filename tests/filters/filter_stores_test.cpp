// The profile-backed filter stores: the stored line form byte for byte, reading hand-edited and
// hostile sections, the look-up rules, observers, and the program-wide objects.
#include "FilterStores.h"

#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "ViewRate.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

class FilterStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath("USER.ini").toStdString();
    }

    void WriteFile(const std::string& text)
    {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::string ReadFile() const
    {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The guard is created on first use, when SetUp has already set the path. Every later call
    // returns the same object, so a failure marked on it reaches all stores of the test.
    ProfileWriteGuard& Guard()
    {
        if (!guard_)
            guard_ = std::make_unique<ProfileWriteGuard>(path_);
        return *guard_;
    }

    // The directory is declared first and so removed last, after the guard that works with a file
    // inside it has gone.
    QTemporaryDir dir_;
    std::string path_;
    std::unique_ptr<ProfileWriteGuard> guard_;
};

QStringList List(const CFilterStore& store, const QString& general, const QString& specific = {})
{
    // The output starts with a marker. If GetList answered true but left the argument alone or
    // only appended to it, the marker would stay in the result and the comparison would fail.
    QStringList out{"untouched"};
    if (!store.GetList(general, specific, out))
        return {"<none>"};
    return out;
}

struct CountingObserver : FilterStoreObserver {
    void OnFilterStoreChanged() override
    {
        ++count;
        if (order)
            order->push_back(name);
    }
    int count = 0;
    // Not owned and may be null, in which case the observer only counts. Several observers share
    // one vector to show the order in which they were called.
    std::vector<std::string>* order = nullptr;
    std::string name;
};

TEST_F(FilterStoreTest, ReadsTheLineFormAsWritten)
{
    // One character over the longest accepted text: a later test keeps an item of 255. It serves
    // below both as an item and as a key.
    const std::string longName(256, 'x');
    WriteFile("[CustomersFilter]\n"
              "FULL=a;b;c;\n"
              "OPEN=a;b;c\n"     // text after the last ";" is no item
              "EMPTY=\n"         // held, with an empty list
              "ONEEMPTY=;\n"     // one empty item
              "GAP=a;;b;\n"      // an empty item between two ";"
              "UNSORTED=z;a;\n"  // kept in file order by Load
              "no equals sign here\n"
              "LONGITEM=ok;" + longName + ";\n" +
              longName + "=a;\n"
              "DUP=1;\n"
              "DUP=2;\n"
              "[Other]\nX=y;\n");
    CustomersFilter store(path_, &Guard());
    store.Load();

    EXPECT_EQ(List(store, "FULL"), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(List(store, "OPEN"), (QStringList{"a", "b"}));
    EXPECT_EQ(List(store, "EMPTY"), QStringList{});
    EXPECT_EQ(List(store, "ONEEMPTY"), QStringList{""});
    EXPECT_EQ(List(store, "GAP"), (QStringList{"a", "", "b"}));
    EXPECT_EQ(List(store, "UNSORTED"), (QStringList{"z", "a"}));
    EXPECT_EQ(List(store, "LONGITEM"), QStringList{"ok"}); // an over-long item is dropped
    EXPECT_EQ(List(store, "DUP"), QStringList{"2"});      // a later line replaces the list
    EXPECT_FALSE(store.HasKey(QString::fromStdString(longName)));
    EXPECT_FALSE(store.HasKey("X"));
    // The keys come out sorted, whatever their order in the file. The line without an equals sign
    // and the line with the over-long key leave no entry, while LONGITEM stays because only its
    // second item was dropped.
    EXPECT_EQ(store.Keys(), (QStringList{"DUP", "EMPTY", "FULL", "GAP", "LONGITEM", "ONEEMPTY", "OPEN", "UNSORTED"}));

    // A list out of order (hand-edited) still finds every item.
    EXPECT_TRUE(store.Contains("UNSORTED", "", "z"));
    EXPECT_TRUE(store.Contains("UNSORTED", "", "a"));
    // An empty list is held: GetList answers true with no items, Contains answers false.
    EXPECT_FALSE(store.Contains("EMPTY", "", "a"));
}

TEST_F(FilterStoreTest, ALongSectionIsReadWhole)
{
    std::string text = "[CustomersFilter]\n";
    int keys = 0;
    while (text.size() < 30000) {
        char key[16];
        std::snprintf(key, sizeof key, "ACC%04d", keys++);
        text += std::string(key) + "=PAIR1;PAIR2;PAIR3;PAIR4;\n";
    }
    WriteFile(text);
    CustomersFilter store(path_, &Guard());
    store.Load();
    EXPECT_EQ(store.Keys().size(), keys);
    // Looks up the last key, ACC0908, padded to four digits as in the loop. Its four items show
    // that the end of the section was not cut off, which the number of keys alone would not prove.
    EXPECT_EQ(List(store, QString("ACC%1").arg(keys - 1, 4, 10, QChar('0'))).size(), 4);
}

TEST_F(FilterStoreTest, SetListSortsSavesAndNotifiesEachObserverOnceInOrder)
{
    CustomersFilter store(path_, &Guard());
    std::vector<std::string> order;
    CountingObserver first, second;
    first.order = second.order = &order;
    first.name = "first";
    second.name = "second";
    store.AddObserver(&first);
    store.AddObserver(&second);

    ASSERT_TRUE(store.SetList("K", {"c", "a", "b"}));
    EXPECT_EQ(List(store, "K"), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));

    store.RemoveObserver(&first);
    // An empty list is a change like any other and is announced too. The removed observer stays at
    // 1, while the second one goes to 2.
    ASSERT_TRUE(store.SetList("J", {}));
    EXPECT_EQ(first.count, 1);
    EXPECT_EQ(second.count, 2);

    store.Save();
    // The lines follow the sorted keys, so J comes before K although it was set later. The empty
    // list keeps its key with nothing after the equals sign.
    EXPECT_EQ(ReadFile(), "[CustomersFilter]\nJ=\nK=a;b;c;\n");
}

TEST_F(FilterStoreTest, GoldenProfileOfBothStoresAndTheDefaults)
{
    WriteFile("[Window]\nLeft=10\n\n[MarketMakingFilter]\nHiddenIssues=ISS1,ISS2,\nOLD=x;\n");
    {
        // The inner block ends the life of both stores before the file is read, and the reading
        // store further down then has nothing but the file to go by.
        CustomersFilter customers(path_, &Guard());
        customers.SetList("ACC2", {"PAIR_B", "PAIR_A"});
        customers.SetList("ACC1", {"P1"});
        customers.SetList("ISS", {});
        customers.SetDefaultCustomer("ACC1", "P1");
        // An empty default is stored as a value of its own and written as ISS= in the defaults
        // section, separately from the empty list of the same key.
        customers.SetDefaultCustomer("ISS", "");
        customers.Save();

        MarketMakingFilter marketMaking(path_, &Guard());
        marketMaking.Load();
        // The line stands in this store's section but belongs to something else. It is not offered
        // as a list, and the save must carry its text over as it was, commas included.
        EXPECT_FALSE(marketMaking.HasKey("HiddenIssues"));
        marketMaking.Remove("OLD");
        marketMaking.SetList("ACC1", {"P1"});
        // The reserved name is refused in lower case as well; otherwise a list could overwrite the
        // line that must be kept.
        EXPECT_FALSE(marketMaking.SetList("hiddenissues", {"X"})); // not a list of this store
        marketMaking.Save();
    }
    EXPECT_EQ(ReadFile(), "[Window]\nLeft=10\n\n"
                          "[CustomersFilter]\nACC1=P1;\nACC2=PAIR_A;PAIR_B;\nISS=\n\n"
                          "[DefaultCustomers]\nACC1=P1\nISS=\n\n"
                          "[MarketMakingFilter]\nACC1=P1;\nHiddenIssues=ISS1,ISS2,\n");

    CustomersFilter again(path_, &Guard());
    again.LoadDefaults();
    EXPECT_EQ(List(again, "ACC2"), (QStringList{"PAIR_A", "PAIR_B"}));
    EXPECT_EQ(again.GetDefaultCustomer("ACC1", ""), "P1");
    // Asks the map itself, since GetDefaultCustomer returns an empty text both for a missing
    // default and for an empty one.
    EXPECT_EQ(again.Defaults().count("ISS"), 1u);
}

TEST_F(FilterStoreTest, TheSpecificKeyWinsWhenHeld)
{
    CustomersFilter customers(path_, &Guard());
    MarketMakingFilter marketMaking(path_, &Guard());
    struct Case {
        const char* general;
        const char* specific;
        const char* value;
        bool customers;
        bool marketMaking;
    };
    // Neither key held: everything passes the customers filter, nothing is marked for market making.
    for (const Case& c : {Case{"ACC", "", "ANY", true, false}, Case{"ACC", "ISS", "ANY", true, false}}) {
        EXPECT_EQ(customers.Contains(c.general, c.specific, c.value), c.customers) << c.general << c.specific;
        EXPECT_EQ(marketMaking.Contains(c.general, c.specific, c.value), c.marketMaking);
    }
    // Once lists are held, both stores follow the same rule. The customers value of each case
    // therefore serves as the expected answer for both, and the other field is not looked at.
    for (CFilterStore* store : {static_cast<CFilterStore*>(&customers), static_cast<CFilterStore*>(&marketMaking)}) {
        store->SetList("ACC", {"B", "A"});
        store->SetList("ISS", {"C"});
        // The two lists are not merged: with ISS holding only C, the A of ACC no longer passes.
        // OTHER is not held, so ACC answers for it, and ISS answers even where the general key
        // NOPE is unknown.
        for (const Case& c : {Case{"ACC", "ISS", "A", false, false}, Case{"ACC", "ISS", "C", true, true},
                              Case{"ACC", "", "A", true, true}, Case{"ACC", "OTHER", "B", true, true},
                              Case{"ACC", "OTHER", "C", false, false}, Case{"NOPE", "ISS", "C", true, true}}) {
            EXPECT_EQ(store->Contains(c.general, c.specific, c.value), c.customers)
                << c.general << "/" << c.specific << "/" << c.value;
        }
        EXPECT_EQ(List(*store, "ACC", "ISS"), QStringList{"C"});
        EXPECT_EQ(List(*store, "ACC", "OTHER"), (QStringList{"A", "B"}));
        EXPECT_EQ(List(*store, "NONE", "OTHER"), QStringList{"<none>"});
    }
}

TEST_F(FilterStoreTest, DefaultCustomers)
{
    WriteFile("[DefaultCustomers]\nACC=P1\nACC=P2\nISS2=Q\n");
    CustomersFilter store(path_, &Guard());
    store.LoadDefaults();
    EXPECT_EQ(store.GetDefaultCustomer("ACC", ""), "P2"); // a later line wins
    // ISS has no default yet, so the account's P2 is given; ISS2 in the next check has its own and
    // wins. Setting an empty default for ISS below ends this fallback.
    EXPECT_EQ(store.GetDefaultCustomer("ACC", "ISS"), "P2");
    EXPECT_EQ(store.GetDefaultCustomer("ACC", "ISS2"), "Q");
    EXPECT_EQ(store.GetDefaultCustomer("NONE", ""), "");

    // An empty default of the instrument hides its account's default.
    ASSERT_TRUE(store.SetDefaultCustomer("ISS", ""));
    EXPECT_EQ(store.GetDefaultCustomer("ACC", "ISS"), "");

    // Removing a key drops its list line; its default stays until overwritten.
    store.SetList("ACC", {"P2"});
    // The first save puts the ACC list line into the file, so that the save after Remove has a
    // line to take away. With its last list gone, the whole [CustomersFilter] section is missing
    // from the expected text.
    store.Save();
    store.Remove("ACC");
    store.Save();
    // (The profile writes to the first of the two ACC lines.)
    EXPECT_EQ(ReadFile(), "[DefaultCustomers]\nACC=P2\nACC=P2\nISS2=Q\nISS=\n");
}

TEST_F(FilterStoreTest, TextsTheLineFormCannotHoldAreRefused)
{
    CustomersFilter store(path_, &Guard());
    const QString tooLong(256, 'k');
    // Each key would be read back as something else: the equals sign would cut it short, a line
    // break would split it, and a leading bracket or semicolon would turn the line into a heading
    // or a comment. The empty, over-long and space-led keys are refused as well.
    for (const QString& key : {QString(), QString("A=B"), QString("A\nB"), QString("A\rB"), tooLong, QString(" A"),
                               QString("[Section]"), QString(";comment")}) {
        EXPECT_FALSE(store.SetList(key, {"X"})) << key.toStdString();
        EXPECT_FALSE(store.SetDefaultCustomer(key, "X")) << key.toStdString();
        EXPECT_FALSE(store.HasKey(key));
    }
    // Items that would split or break the line are left out; the rest are kept.
    ASSERT_TRUE(store.SetList("ACC", {"GOOD", "BAD;ITEM", "BAD\nITEM", QString(256, 'i'), QString(255, 'j'),
                                      QString::fromUtf16(u"ПАРА 1"), "A=B"}));
    EXPECT_FALSE(store.SetDefaultCustomer("ACC", "X\nY"));
    // Four of the seven items remain, sorted. An equals sign is allowed in an item, since only the
    // first one in a line ends the key, and 255 characters is still within the limit while 256 is
    // not.
    EXPECT_EQ(List(store, "ACC"), (QStringList{"A=B", "GOOD", QString(255, 'j'), QString::fromUtf16(u"ПАРА 1")}));
    store.Save();

    CustomersFilter again(path_, &Guard());
    again.LoadDefaults();
    EXPECT_EQ(again.Keys(), QStringList{"ACC"});
    EXPECT_EQ(List(again, "ACC"), List(store, "ACC"));
}

TEST_F(FilterStoreTest, NothingIsWrittenAfterAFailedWrite)
{
    WriteFile("[CustomersFilter]\nACC=A;\n");
    CustomersFilter store(path_, &Guard());
    store.Load();
    store.SetList("ACC", {"B"});
    // The mark is set after the list was changed, so B is held in memory and the save is what must
    // leave the file alone. The section map below shares the guard and must hold back in the same
    // way.
    Guard().MarkFailed();
    store.Save();
    CIniSectionMap map("DefaultCurrency", path_, &Guard());
    map.Set("Common", "USD");
    map.Save();
    EXPECT_EQ(ReadFile(), "[CustomersFilter]\nACC=A;\n");
}

TEST_F(FilterStoreTest, SectionMapRoundTrip)
{
    const std::string longValue(256, 'v');
    WriteFile("[DefaultCurrency]\nCommon=USD\nEmpty=\nDup=1\nDup=2\nLong=" + longValue + "\n");
    CIniSectionMap map("DefaultCurrency", path_, &Guard());
    // Unlike the stores, the map is asked directly after construction, with no call to Load.
    EXPECT_EQ(map.Get("Common", "X"), "USD");
    EXPECT_EQ(map.Get("Empty", "X"), ""); // an empty value is a value
    EXPECT_EQ(map.Get("Missing", "X"), "X");
    EXPECT_EQ(map.Get("Dup"), "1");        // the first of duplicate keys, as the profile reads them
    EXPECT_EQ(map.Get("Long", "X"), "X");  // an over-long value is not taken

    EXPECT_TRUE(map.Set("BOND", "EUR"));
    EXPECT_TRUE(map.Set("Common", ""));
    EXPECT_FALSE(map.Set("A=B", "X"));
    EXPECT_FALSE(map.Set("K", "X\nY"));
    map.Save();
    // The section is rewritten from the held values in key order. The second Dup line and the
    // over-long value were not taken in, so they are gone from the file after a save.
    EXPECT_EQ(ReadFile(), "[DefaultCurrency]\nBOND=EUR\nCommon=\nDup=1\nEmpty=\n");

    CIniSectionMap again("DefaultCurrency", path_, &Guard());
    EXPECT_EQ(again.Values(), map.Values());
}

TEST_F(FilterStoreTest, ContainsRunsAlongsideSetList)
{
    CustomersFilter store(path_, &Guard());
    store.SetList("ACC", {"A"});
    // Both variables are used by two threads at once, so they are atomic; plain ones would be a
    // data race.
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!stop.load()) {
            // Every list the writer sets holds "A".
            if (!store.Contains("ACC", "", "A"))
                ++wrong;
        }
    });
    // Each call replaces the whole list. A reader that saw it half built, or between removal and
    // insertion, would miss A and raise the counter; 2000 rounds give it many chances to do so.
    for (int i = 0; i < 2000; ++i)
        store.SetList("ACC", {"A", QString::number(i)});
    // The flag must be set before join, because the reader's loop has no other end and join would
    // wait forever. The counter is read only once the thread has finished.
    stop = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(FilterStoreTest, ProgramWideObjectsAreCreatedLoadedInstalledAndSaved)
{
    WriteFile("[CustomersFilter]\nACC=A;\n[DefaultCustomers]\nACC=A\n[MarketMakingFilter]\nACC=M;\n"
              "[DefaultRegDays]\nCommon=2\n");
    // The profile path and the write guard are shared by the whole process, so the old path is
    // kept and put back for the tests that follow.
    const std::string oldPath = AppProfilePath();
    SetAppProfilePath(path_);
    SetWindowProfileWriteGuard(&Guard());

    // The path and the guard are set before this call, since it takes no arguments and loads the
    // stores at once: the checks below find the file's values without a Load.
    CreateFilterStores();
    ASSERT_NE(GetCustomersFilter(), nullptr);
    // The two getters must give the same object, or a change made through one would not be seen
    // through the other.
    EXPECT_EQ(GetCustomersFilterStore(), GetCustomersFilter());
    EXPECT_EQ(GetMarketMakingFilterStore(), GetMarketMakingFilter());
    EXPECT_EQ(GetCustomersFilter()->GetDefaultCustomer("ACC", ""), "A");
    EXPECT_TRUE(GetMarketMakingFilter()->Contains("ACC", "", "M"));
    EXPECT_EQ(GetDefaultRegDaysMap()->Get("Common"), "2");

    // The stores are not saved at exit; the section maps are.
    GetCustomersFilter()->SetList("ACC", {"CHANGED"});
    GetDefaultCurrencyMap()->Set("Common", "EUR");
    DestroyFilterStores();
    EXPECT_EQ(GetCustomersFilter(), nullptr);
    EXPECT_EQ(GetCustomersFilterStore(), nullptr);
    EXPECT_EQ(GetMarketMakingFilterStore(), nullptr);

    // The guard belongs to this test's fixture, so the shared pointer to it is cleared before the
    // fixture is destroyed.
    SetWindowProfileWriteGuard(nullptr);
    SetAppProfilePath(oldPath);
    // CHANGED is absent because the stores were dropped without a save, while the currency set in
    // memory has a new section of its own.
    EXPECT_EQ(ReadFile(), "[CustomersFilter]\nACC=A;\n[DefaultCustomers]\nACC=A\n[MarketMakingFilter]\nACC=M;\n"
                          "[DefaultCurrency]\nCommon=EUR\n\n[DefaultRegDays]\nCommon=2\n");
}

} // namespace
