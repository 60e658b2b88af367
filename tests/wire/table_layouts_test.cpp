/*
 * Checks the table layouts as data: the order of the tables, the format of their columns and the
 * two lookups by name. TableLayouts() gives the whole list, while FindTableLayout answers with a
 * pointer and FindColumnLayout with an index, using nullptr and -1 for a miss. Columns are
 * addressed by position, so inserting or moving one changes what these tests expect.
 */
#include "TableLayouts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(TableLayouts, TwentyFourTablesInListOrder)
{
    const char* names[] = {"Event", "Registry", "Registry_hist", "Firm", "Firm_hist", "Workstation",
                           "Workstation_hist", "Issue", "Issue_hist", "Quote", "Quote_hist", "SaveOrder",
                           "Trade", "Trade_hist", "News", "Asset", "SettlPair", "AssetIO", "IsCode",
                           "RightSale", "Bond", "Aggregate", "Limit", "LegalLimit"};
    const auto& all = TableLayouts();
    // Has to stop the test on a mismatch, because the loop below indexes names with the size of
    // the other list.
    ASSERT_EQ(all.size(), std::size(names));
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].name, names[i]);
        ASSERT_GE(all[i].columns.size(), 2u);
        EXPECT_EQ(all[i].columns[0].name, "id");
        EXPECT_EQ(all[i].columns[0].format, "u4");
        EXPECT_EQ(all[i].columns[1].name, "rev");
        EXPECT_EQ(all[i].columns[1].format, "u4");
        std::set<std::string> seen;
        // insert().second is false for a name already in the set, so a repeated column name is
        // reported with its table.
        for (const auto& c : all[i].columns)
            EXPECT_TRUE(seen.insert(std::string(c.name)).second) << all[i].name << "." << c.name;
    }
}

TEST(TableLayouts, ColumnCounts)
{
    const std::pair<const char*, std::size_t> counts[] = {
        {"Event", 10}, {"Registry", 6}, {"Firm", 14}, {"Workstation", 10}, {"Issue", 59}, {"Issue_hist", 63},
        {"Quote", 37}, {"SaveOrder", 26}, {"Trade", 49}, {"News", 10}, {"Asset", 12}, {"SettlPair", 15},
        {"AssetIO", 14}, {"IsCode", 5}, {"RightSale", 8}, {"Bond", 5}, {"Aggregate", 9}, {"Limit", 7},
        {"LegalLimit", 6}};
    for (const auto& [name, count] : counts) {
        const TableLayout* t = FindTableLayout(name);
        ASSERT_NE(t, nullptr) << name;
        EXPECT_EQ(t->columns.size(), count) << name;
    }
}

TEST(TableLayouts, HistoryTablesFollowTheirBase)
{
    for (const auto& t : TableLayouts()) {
        if (t.base.empty()) continue;
        const TableLayout* base = FindTableLayout(t.base);
        ASSERT_NE(base, nullptr);
        // The history columns come after the base columns, which keep their index: Issue has 59,
        // so Issue_hist has 63.
        ASSERT_EQ(t.columns.size(), base->columns.size() + 4) << t.name;
        for (std::size_t i = 0; i < base->columns.size(); ++i) {
            EXPECT_EQ(t.columns[i].name, base->columns[i].name);
            EXPECT_EQ(t.columns[i].format, base->columns[i].format);
        }
        const std::size_t n = base->columns.size();
        EXPECT_EQ(t.columns[n].name, "history_id");
        EXPECT_EQ(t.columns[n + 2].format, "t0");
        EXPECT_EQ(t.columns[n + 3].name, "history_action");
        EXPECT_EQ(t.columns[n + 3].format, "a0");
    }
}

TEST(TableLayouts, LookupIgnoresCase)
{
    const TableLayout* news = FindTableLayout("NEWS");
    ASSERT_NE(news, nullptr);
    EXPECT_EQ(news->name, "News");
    const int body = FindColumnLayout(*news, "BODY");
    // The tenth and last of the News columns, counted from 0.
    ASSERT_EQ(body, 9);
    EXPECT_EQ(news->columns[body].format, "o4095");
    EXPECT_EQ(FindColumnLayout(*news, "nope"), -1);
    // Only case is ignored; a longer name that merely starts with a table's name is a miss.
    EXPECT_EQ(FindTableLayout("Issues"), nullptr);

    // Firm keeps properties before connect_addresses.
    const TableLayout* firm = FindTableLayout("Firm");
    EXPECT_LT(FindColumnLayout(*firm, "properties"), FindColumnLayout(*firm, "connect_addresses"));
}

} // namespace
