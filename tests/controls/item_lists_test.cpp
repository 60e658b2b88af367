// Item lists: the base list and the order validities offered by an instrument of the instrument
// cache.
#include "GlobalCaches.h"
#include "IssueCache.h"
#include "ItemLists.h"
#include "instrument_test_support.h"

#include <QComboBox>

#include <gtest/gtest.h>

namespace {

using cachetest::Feed;
using cachetest::FakeLink;
using instrtest::Issue;

// Checks which order validities a list offers and preselects for an instrument, how it exchanges
// values with a variable, and how the base list handles its items. The fixture feeds five
// instruments into a cache and publishes it through a global pointer. The validity tests then name
// an instrument, fill the list and read the result back from an attached combo. The base list test
// needs no cache.
QStringList ComboTexts(const QComboBox& combo)
{
    QStringList out;
    for (int i = 0; i < combo.count(); ++i)
        out << combo.itemText(i);
    return out;
}

class ValidityListTest : public ::testing::Test {
public:
    ValidityListTest() : manager(&link), cache(false, true, manager)
    {
        Feed feed(manager, cache);
        feed.Begin();
        std::uint32_t id = 1;
        // The types differ in their bits so that combinations are covered: SIGNAUCT's 0x104 joins
        // SIGNED's 0x4 with AUCT's 0x100, and the test below expects it to offer what SIGNED does.
        for (auto [name, type, props] : {std::tuple{"BACK", 0x808u, ""}, std::tuple{"SIGNED", 0x4u, ""},
                                         std::tuple{"PLAIN", 0x0u, ""}, std::tuple{"AUCT", 0x100u, "AUC_A"},
                                         std::tuple{"SIGNAUCT", 0x104u, "AUC_A"}}) {
            Issue i;
            i.name = name;
            i.type = type;
            i.properties = props;
            feed.Add(id++, i.Full());
        }
        feed.ReplEnd();
        feed.Sync();
        // Published after the feed is synced, so the tests start with the five rows loaded.
        theIssueCache = &cache;
    }
    // The body runs before the members are destroyed, so the global pointer is reset while the
    // cache still exists and never dangles into the next test.
    ~ValidityListTest() override { theIssueCache = nullptr; }

    // Declaration order matters: the manager takes the link's address and the cache takes the
    // manager, and they are destroyed in reverse.
    FakeLink link;
    DSConnectionManager manager;
    FilteredIssueCache cache;
};

TEST_F(ValidityListTest, OffersAndDefaultsFollowHowTheInstrumentTrades)
{
    struct Case {
        const char* issue;
        QStringList offered;
        QString selected; // empty: nothing selected
    } cases[] = {
        {"BACK", {"Day", "GTC", "IOC"}, "GTC"},
        {"SIGNED", {"Day", "IOC"}, "Day"},
        {"PLAIN", {"Day", "GTC"}, "GTC"},
        {"AUCT", {"Day", "GTC"}, ""},
        {"SIGNAUCT", {"Day", "IOC"}, "Day"},
        {"NOSUCH", {}, ""},
    };
    for (const Case& c : cases) {
        // A new list and combo for each case keep one instrument's selection from reaching the
        // next.
        CValidityList list;
        QComboBox combo;
        list.SetIssue(QString::fromUtf8(c.issue));
        list.Fill();
        list.Attach(&combo);
        EXPECT_EQ(ComboTexts(combo), c.offered) << c.issue;
        EXPECT_EQ(combo.currentText(), c.selected) << c.issue;
    }
}

TEST_F(ValidityListTest, ValuesAndExchange)
{
    CValidityList list;
    QComboBox combo;
    list.SetIssue(QStringLiteral("BACK"));
    list.Fill();
    list.Attach(&combo);
    EXPECT_EQ(list.IndexOfValue(CValidityList::Day), 0);
    EXPECT_EQ(list.IndexOfValue(CValidityList::GTC), 1);
    EXPECT_EQ(list.IndexOfValue(CValidityList::IOC), 2);
    EXPECT_EQ(list.IndexOfValue(7), -1);

    std::intptr_t value = CValidityList::IOC;
    // False loads the variable into the combo and true saves the selection back: IOC selects the
    // third entry here, and after Select(0) the save gives Day.
    list.Exchange(false, value);
    EXPECT_EQ(combo.currentText(), QStringLiteral("IOC"));
    list.Select(0);
    list.Exchange(true, value);
    EXPECT_EQ(value, CValidityList::Day);

    // Saving with nothing selected leaves the value as it was.
    list.Select(-1);
    // Differs from the Day saved above, so an unwanted write would show.
    value = 12345;
    list.Exchange(true, value);
    EXPECT_EQ(value, 12345);

    // A new instrument refills the attached combo.
    list.SetIssue(QStringLiteral("SIGNED"));
    list.Fill();
    EXPECT_EQ(ComboTexts(combo), (QStringList{"Day", "IOC"}));
}

TEST(ComboList, BaseShowsTheItemAndFreesItsItemsThroughTheHook)
{
    struct Counting : CComboList {
        int deleted = 0;
        // Clear() has to be called explicitly to test this count, as a base destructor could no
        // longer reach the override.
        void DeleteItem(ComboItem&) override { ++deleted; }
    } list;
    list.AddItem(QStringLiteral("a"), 10);
    list.AddItem(QStringLiteral("b"), 20);
    QComboBox combo;
    EXPECT_FALSE(list.IsAttached());
    EXPECT_EQ(list.GetSelectedItem(), nullptr);
    list.Attach(&combo);
    EXPECT_TRUE(list.IsAttached());
    EXPECT_EQ(ComboTexts(combo), (QStringList{"The Item", "The Item"}));
    list.SelectByValue(20);
    ASSERT_NE(list.GetSelectedItem(), nullptr);
    EXPECT_EQ(list.GetSelectedItem()->name, QStringLiteral("b"));
    list.SelectByValue(99); // not present: the selection stays
    EXPECT_EQ(combo.currentIndex(), 1);

    std::vector<std::intptr_t> walked;
    // NextItem() takes no position, so the list itself remembers where the walk is and two walks
    // cannot be nested.
    for (const ComboItem* i = list.FirstItem(); i; i = list.NextItem())
        walked.push_back(i->value);
    EXPECT_EQ(walked, (std::vector<std::intptr_t>{10, 20}));

    list.Clear();
    EXPECT_EQ(list.deleted, 2);
    EXPECT_EQ(list.Count(), 0u);
}

} // namespace
