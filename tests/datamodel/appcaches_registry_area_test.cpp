// The registry tab's list: sections folded into header lines, display lines mapped to rows, and the
// lines kept in step with the rows whatever the server changes.
#include "CacheTestSupport.h"
#include "RegistryAreaCache.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

using namespace cachetest;

namespace {

Bytes AreaFields(const std::string& section, const std::string& name, const std::string& value = "v", char area = 'A')
{
    return Bytes().c(section).c(name).c(value).u8(static_cast<std::uint8_t>(area));
}

class RegistryAreaTest : public ::testing::Test {
public:
    RegistryAreaTest() : manager(&link), cache(manager), feed(manager, cache), listener(cache) {}

    // Loads rows (id, section, name) and ends the load.
    void Load(const std::vector<std::tuple<std::uint32_t, std::string, std::string>>& rows)
    {
        feed.Begin();
        for (const auto& [id, section, name] : rows) feed.Add(id, AreaFields(section, name));
        feed.ReplEnd();
        listener.Take();
    }

    // "S" for a header line of section S, "S/x" for an item line.
    std::vector<std::string> Lines()
    {
        DSLockGuard lock(manager);
        std::vector<std::string> out;
        const std::int32_t n = cache.GetRowCount();
        for (std::int32_t line = 0; line < n; ++line) {
            bool folded = false;
            EXPECT_EQ(cache.SelectRow(line), 1);
            QString section, name;
            cache.GetCellText(0, section, nullptr);
            cache.GetCellText(1, name, nullptr);
            if (cache.IsRowChecked(line, folded)) out.push_back(section.toStdString());
            else out.push_back((section + "/" + name).toStdString());
        }
        return out;
    }

    FakeLink link;
    DSConnectionManager manager;
    RegistryAreaCache cache;
    Feed feed;
    RecordingListener listener;
};

TEST_F(RegistryAreaTest, OpensTheWholeRegistryWithItsArea)
{
    ASSERT_EQ(link.Opens().size(), 1u);
    const OpenRequest r = link.Opens()[0];
    EXPECT_EQ(r.table, "Registry");
    EXPECT_EQ(r.fields, "section,item_name,item_value,area");
    EXPECT_EQ(r.keys, "id");
    EXPECT_EQ(r.lower, "");
    EXPECT_EQ(r.upper, "");
    EXPECT_EQ(r.kind, DSDataSource::Dynamic);
}

TEST_F(RegistryAreaTest, FoldedSectionsShowOnlyTheirHeaders)
{
    Load({{1, "B", "z"}, {2, "A", "y"}, {3, "A", "x"}});
    EXPECT_EQ(cache.GetRowCount(), 2);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(cache.SelectRow(1), 1);
    EXPECT_EQ(cache.GetCurrentId(), 1); // B/z
    for (int row = 0; row < 3; ++row) EXPECT_EQ(cache.MapIndex(row), -1) << row;
    EXPECT_EQ(cache.MapIndex(3), -1);
    EXPECT_EQ(cache.SelectRow(2), 0); // beyond the last line

    // Double-clicking the header of A unfolds it.
    EXPECT_EQ(cache.GetRowCommand(0), 0);
    EXPECT_EQ(listener.Take(), Notices{"reset"});
    EXPECT_EQ(cache.GetRowCount(), 4);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"A", "A/x", "A/y", "B"}));
    EXPECT_EQ(cache.MapIndex(0), 1);
    EXPECT_EQ(cache.MapIndex(1), 2);
    EXPECT_EQ(cache.MapIndex(2), -1);
    EXPECT_EQ(cache.GetRowCommand(1), RegistryAreaCache::ItemCommand);
    EXPECT_EQ(cache.GetRowCommand(99), RegistryAreaCache::ItemCommand);
    bool folded = true;
    EXPECT_FALSE(cache.IsRowChecked(1, folded));
    EXPECT_FALSE(cache.SetRowChecked(99, true));
    EXPECT_TRUE(cache.IsRowChecked(3, folded));
    EXPECT_TRUE(folded);

    cache.SetAllChecked(false);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"A", "A/x", "A/y", "B", "B/z"}));
    EXPECT_EQ(cache.MapIndex(2), 4);
    cache.SetAllChecked(true);
    EXPECT_EQ(cache.GetRowCount(), 2);
    EXPECT_TRUE(cache.SetRowChecked(1, false));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"A", "B", "B/z"}));
    EXPECT_EQ(listener.Take(), (Notices{"reset", "reset", "reset"}));

    // Row-index searches are not display lines.
    EXPECT_EQ(cache.FindExact("z", 0), 2);
    EXPECT_EQ(cache.GetRowId(2), 1u);
}

TEST_F(RegistryAreaTest, NewAndEmptiedSectionsReset)
{
    Load({{1, "A", "x"}, {2, "B", "z"}});
    feed.Add(3, AreaFields("C", "a"));
    EXPECT_EQ(listener.Take(), (Notices{"insert 2", "reset"}));
    feed.Add(4, AreaFields("C", "b"));
    EXPECT_EQ(listener.Take(), Notices{"insert 3"});
    feed.Delete(2, AreaFields("B", "z"));
    EXPECT_EQ(listener.Take(), (Notices{"delete 1", "reset"}));
    feed.Delete(4, AreaFields("C", "b"));
    EXPECT_EQ(listener.Take(), Notices{"delete 2"});
    feed.Delete(77, AreaFields("C", "b")); // unknown id
    EXPECT_TRUE(listener.Take().empty());
    ASSERT_EQ(cache.GetSections().size(), 2u);
    EXPECT_EQ(cache.GetSections()[1].count, 1);
}

TEST_F(RegistryAreaTest, UpdatesMoveRowsBetweenSections)
{
    Load({{1, "A", "x"}, {2, "A", "y"}, {3, "B", "z"}});
    // Moves from A to B: both counts change, no section comes or goes.
    feed.Update(1, AreaFields("B", "a"));
    EXPECT_EQ(listener.Take(), (Notices{"move 0 1"}));
    auto s = cache.GetSections();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].count, 1);
    EXPECT_EQ(s[1].count, 2);
    // The last row of A leaves it: the lines change shape, so the list is told to reset.
    feed.Update(2, AreaFields("C", "y"));
    EXPECT_EQ(listener.Take(), (Notices{"move 0 2", "reset"}));
    s = cache.GetSections();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].name, "B");
    EXPECT_EQ(s[1].name, "C");
    // An update that keeps the row at its place but renames its section still moves the count.
    feed.Update(2, AreaFields("BZ", "y")); // sorts between B/z and the old C/y: stays at 2
    EXPECT_EQ(listener.Take(), (Notices{"update 2", "reset"}));
    s = cache.GetSections();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1].name, "BZ");
    EXPECT_EQ(s[1].count, 1);
    // An update of an unknown id inserts it.
    feed.Update(9, AreaFields("E", "q"));
    EXPECT_EQ(listener.Take(), (Notices{"insert 3", "reset"}));
}

TEST_F(RegistryAreaTest, BeginEmptiesTheSections)
{
    Load({{1, "A", "x"}, {2, "B", "z"}});
    feed.Begin();
    EXPECT_TRUE(cache.GetSections().empty());
    EXPECT_EQ(cache.GetRowCount(), 0);
    feed.Add(5, AreaFields("Q", "x"));
    feed.Update(5, AreaFields("R", "x")); // during the load: found by id
    feed.ReplEnd();
    const auto s = cache.GetSections();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].name, "R");
}

// Random add, update and delete events (fixed seed): after each, every section's count equals its
// rows, the sections are sorted and unique, the display lines are those the rows give, and a list
// that follows the notices is reset whenever the set of sections changed.
TEST_F(RegistryAreaTest, LinesMatchRowsUnderRandomChanges)
{
    Load({});
    std::mt19937 rng(20240611);
    const std::vector<std::string> sections = {"bl_a", "bl_b", "bl_c", "list-x", "stat"};
    std::map<std::uint32_t, std::pair<std::string, std::string>> model;
    for (int step = 0; step < 3000; ++step) {
        const std::set<std::string> before = [&] {
            std::set<std::string> s;
            for (const auto& e : cache.GetSections()) s.insert(e.name.toStdString());
            return s;
        }();
        const std::uint32_t id = 1 + rng() % 40;
        const std::string section = sections[rng() % sections.size()];
        const std::string name = "n" + std::to_string(rng() % 6);
        switch (rng() % 4) {
        case 0: if (!model.count(id)) { feed.Add(id, AreaFields(section, name)); model[id] = {section, name}; } break;
        case 1:
        case 2: feed.Update(id, AreaFields(section, name)); model[id] = {section, name}; break;
        default: feed.Delete(id, AreaFields(section, name)); model.erase(id); break;
        }
        if (rng() % 10 == 0) cache.SetRowChecked(static_cast<std::int32_t>(rng() % 8), rng() % 2);

        DSLockGuard lock(manager);
        std::map<std::string, int> counts;
        for (const auto& [rid, sn] : model) ++counts[sn.first];
        const auto entries = cache.GetSections();
        std::set<std::string> after;
        std::int32_t lines = 0;
        ASSERT_EQ(entries.size(), counts.size()) << step;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::string n = entries[i].name.toStdString();
            ASSERT_EQ(entries[i].count, counts[n]) << step << " " << n;
            if (i) {
                ASSERT_LT(entries[i - 1].name, entries[i].name);
            }
            after.insert(n);
            lines += 1 + (entries[i].folded ? 0 : entries[i].count);
        }
        ASSERT_EQ(cache.GetItemCount(), static_cast<std::int32_t>(model.size()));
        ASSERT_EQ(cache.GetRowCount(), lines);
        // Each row's section agrees with the entry whose stretch it falls in.
        std::int32_t row = 0;
        for (const auto& e : entries)
            for (int k = 0; k < e.count; ++k, ++row) ASSERT_EQ(cache.RowAt(row).section, e.name) << step;
        const Notices notices = listener.Take();
        if (after != before) {
            ASSERT_FALSE(notices.empty()) << step;
            ASSERT_EQ(notices.back(), "reset") << step;
        }
    }
}

} // namespace
