// The workstation tab's lists: the per-column ';' filter and the view that the filtered cache feeds.
#include "CacheTestSupport.h"
#include "WorkstationCache.h"

#include <gtest/gtest.h>

using namespace cachetest;

namespace {

// Packs one feed row in the order of the field list that OpensTheWholeTable checks: firmID,
// firm_name, name, properties, versions, language_id. The values carry no names, so a change to
// that list has to be repeated here. The two last arguments have defaults because just
// RowTextsAndCommand looks at them.
Bytes WksFields(std::uint32_t firmID, const std::string& firm, const std::string& name, const std::string& props,
                const std::string& versions = "6.0", std::uint8_t language = 1)
{
    return Bytes().u32(firmID).c(firm).c(name).c(props).c(versions).u8(language);
}

// Builds a row directly, without feed or cache, for the filter function alone. The default firmID
// 7 and language 1 stay out of the way of cases that filter by text.
WorkstationRow Row(const QString& firm, const QString& name, const QString& props, std::uint8_t language = 1,
                   std::uint32_t firmID = 7)
{
    WorkstationRow r;
    r.firm_name = firm;
    r.name = name;
    r.properties = props;
    r.versions = "6.0";
    r.language_id = language;
    r.firmID = firmID;
    return r;
}

// The position of a part between the semicolons picks its column, and an empty part demands
// nothing. "FIRMA;;TEST" passes firm "firmAB" with properties "a test b": part 0 is found inside
// the firm, part 1 is empty, part 2 is found inside the properties. Part 4 is searched in the
// language and part 5 in the firmID, both as decimal text, so "3" also finds 13 and "7" finds 17.
TEST(WorkstationFilter, PartsApplyToTheirColumns)
{
    struct Case {
        const char* filter;
        WorkstationRow row;
        bool passes;
    } cases[] = {
        {"", Row("FIRMA", "w1", "x"), true},
        {";;;", Row("FIRMA", "w1", "x"), true},
        {"FIRMA;;TEST", Row("firmAB", "anything", "a test b"), true},
        {"FIRMA;;TEST", Row("FIRMB", "anything", "TEST"), false},
        {"FIRMA;;TEST", Row("FIRMA", "anything", "TES"), false},
        {";;ADMIN", Row("X", "ADMIN", "admin,view"), true},
        {";;ADMIN", Row("X", "ADMIN", "view"), false},
        {";;;;3", Row("X", "w", "p", 3), true},
        {";;;;3", Row("X", "w", "p", 13), true},
        {";;;;3", Row("X", "w", "p", 4), false},
        {";;;;;7", Row("X", "w", "p", 4, 17), true},
        {"A B", Row("AB", "w", "p"), false}, // a blank inside a part counts
        {"A B", Row("XA BY", "w", "p"), true},
        {"ФИРМА", Row(QStringLiteral("фирма1"), "w", "p"), true}, // non-Latin letters in any case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // The filter is handed over in upper case, the form in which SetFilterText keeps it, while
        // the row's texts keep their own case.
        EXPECT_EQ(WorkstationMatchesFilter(c.row, QString::fromUtf8(c.filter).toUpper()), c.passes);
    }
}

class WorkstationCacheTest : public ::testing::Test {
public:
    // The members are built in the order of their declaration, so the link exists before the
    // manager that takes its address, and both caches before the feed.
    WorkstationCacheTest() : manager(&link), source(true, manager), view(false, manager), feed(manager, source)
    {
        source.AttachView(&view);
    }
    // Reads the view as "firm/name" texts in its current order. The lock is held over the whole
    // loop so that the row count and the rows belong to the same state.
    std::vector<std::string> ViewNames()
    {
        DSLockGuard lock(manager);
        std::vector<std::string> out;
        for (std::int32_t i = 0; i < view.GetRowCount(); ++i)
            out.push_back((view.RowAt(i).firm_name + "/" + view.RowAt(i).name).toStdString());
        return out;
    }
    FakeLink link;
    DSConnectionManager manager;
    FilteredWorkstationCache source;
    FilteredWorkstationCache view;
    Feed feed;
};

TEST_F(WorkstationCacheTest, OpensTheWholeTable)
{
    ASSERT_EQ(link.Opens().size(), 1u); // the view is never opened
    EXPECT_EQ(link.Opens()[0].table, "Workstation");
    EXPECT_EQ(link.Opens()[0].fields, "firmID,firm_name,name,properties,versions,language_id");
    EXPECT_EQ(link.Opens()[0].keys, "id");
}

TEST_F(WorkstationCacheTest, ViewFollowsTheFilterAndTheRows)
{
    RecordingListener sourceNotices(source);
    RecordingListener viewNotices(view);
    feed.Begin();
    EXPECT_EQ(viewNotices.Take(), Notices{"reset"}); // the view was ready (empty) and is cleared
    feed.Add(1, WksFields(1, "FB", "w2", "TEST"));
    feed.Add(2, WksFields(1, "FA", "w1", "prod"));
    feed.Add(3, WksFields(1, "FA", "w0", "test"));
    // Rows that arrive between Begin and ReplEnd are announced to nobody; one reset at ReplEnd
    // stands for the whole load.
    EXPECT_TRUE(viewNotices.Take().empty());
    feed.ReplEnd();
    EXPECT_EQ(sourceNotices.Take(), Notices{"reset"});
    EXPECT_EQ(viewNotices.Take(), Notices{"reset"});
    // The order is by firm, then by name, not by arrival: FB/w2 came first and stands last.
    EXPECT_EQ(ViewNames(), (std::vector<std::string>{"FA/w0", "FA/w1", "FB/w2"}));

    source.SetFilterText(";;test");
    EXPECT_EQ(source.GetFilterText(), ";;TEST");
    EXPECT_EQ(viewNotices.Take(), Notices{"reset"});
    EXPECT_EQ(ViewNames(), (std::vector<std::string>{"FA/w0", "FB/w2"}));
    source.SetFilterText(";;Test"); // the same filter in another case: no rebuild
    EXPECT_TRUE(viewNotices.Take().empty());

    // The notice carries the row's index in the view, not in the source: FA/w0 stood first there,
    // hence 0.
    feed.Update(3, WksFields(1, "FA", "w0", "prod")); // stops passing: leaves the view
    EXPECT_EQ(viewNotices.Take(), Notices{"delete 0"});
    // "test2" contains TEST, and FA/w1 sorts before the remaining FB/w2, so it enters at 0.
    feed.Update(2, WksFields(1, "FA", "w1", "test2")); // starts passing: enters the view
    EXPECT_EQ(viewNotices.Take(), Notices{"insert 0"});
    feed.Add(4, WksFields(1, "FC", "w9", "other"));
    EXPECT_TRUE(viewNotices.Take().empty());
    // The view holds FA/w1 and FB/w2 at this point, so the deleted row has index 1.
    feed.Delete(1, WksFields(1, "FB", "w2", "TEST"));
    EXPECT_EQ(viewNotices.Take(), Notices{"delete 1"});
    EXPECT_EQ(ViewNames(), (std::vector<std::string>{"FA/w1"}));

    feed.Begin(); // clears both
    EXPECT_EQ(ViewNames(), std::vector<std::string>{});
    feed.Add(5, WksFields(1, "FZ", "w5", "TEST"));
    feed.ReplEnd();
    EXPECT_EQ(ViewNames(), std::vector<std::string>{"FZ/w5"});

    // Detaching drops the filter text but leaves the view's rows as they were. The row added
    // afterwards therefore reaches the source alone, although its properties would have passed.
    source.DetachView();
    EXPECT_EQ(source.GetFilterText(), "");
    source.Refilter(); // nothing to rebuild
    feed.Add(6, WksFields(1, "FY", "w6", "TEST"));
    EXPECT_EQ(ViewNames(), std::vector<std::string>{"FZ/w5"});
}

TEST_F(WorkstationCacheTest, RowTextsAndCommand)
{
    feed.Begin();
    feed.Add(1, WksFields(42, "FA", "w1", "p", "6.1", 3));
    feed.ReplEnd();
    // GetCellText takes a column and no row, so a row has to be selected first.
    ASSERT_EQ(source.SelectRow(0), 1);
    std::vector<std::string> texts;
    for (int c = 0; c < 7; ++c) {
        // Preset to a value that no column returns, so that the empty text of column 6 proves the
        // call cleared it.
        QString t = "x";
        source.GetCellText(c, t, nullptr);
        texts.push_back(t.toStdString());
    }
    // The columns are not in feed order: firmID is sent first but shown in column 5, after the
    // language.
    EXPECT_EQ(texts, (std::vector<std::string>{"FA", "w1", "p", "6.1", "3", "42", ""}));
    EXPECT_EQ(source.GetRowCommand(0), 5318);
    EXPECT_EQ(source.GetColorGroup(), 44);
}

} // namespace
