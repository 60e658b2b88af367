// A filtered cache and its attached view, in both storage forms: the view follows every delete of
// its source and loads along with it.
#include "CacheTestSupport.h"
#include "FilteredCache.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace cachetest;

namespace {

class NamedRow : public KeyRow {
public:
    using KeyRow::KeyRow;
    template <class Visit>
    bool ForEachSearchField(Visit&& visit) const
    {
        return visit(QStringView(name));
    }
};

template <RowStorage Form>
class NamedCache : public DSTableCache<NamedRow, Form> {
public:
    NamedCache(bool semaphores, DSConnectionManager& m) : DSTableCache<NamedRow, Form>(semaphores, m) {}

protected:
    const char* GetTableName() const override { return "Test"; }
    const char* GetFieldList() const override { return "key,name"; }
    const char* GetKeyList() const override { return "key"; }
    int CompareKeys(const NamedRow& a, const NamedRow& b) const override
    {
        return a.key < b.key ? -1 : a.key > b.key ? 1 : 0;
    }
};

template <RowStorage Form>
class Filtered final : public FilteredCache<NamedCache<Form>> {
public:
    explicit Filtered(DSConnectionManager& m) : FilteredCache<NamedCache<Form>>(false, m) {}
    int InsertRow(NamedRow& row) override { return this->InsertAndForward(row); }
    int UpdateRow(NamedRow& row) override { return this->UpdateAndForward(row); }
};

template <class FormT>
class FilteredCacheTest : public FakeLinkTest {
public:
    static constexpr RowStorage kForm = FormT::value;

    FilteredCacheTest() : source(manager), view(manager), feed(manager, source), viewListener(view)
    {
        source.OpenDynamic();
        source.AttachView(&view);
    }
    ~FilteredCacheTest() override { source.DetachView(); }

    void LoadRows(std::uint32_t count)
    {
        feed.Begin();
        // Keys in falling order, so that rows placed one by one would land at the front.
        for (std::uint32_t id = 1; id <= count; ++id) feed.Add(id, Fields(1000 - id, id % 2 ? "odd" : "even"));
        feed.ReplEnd();
        feed.Sync();
    }

    Filtered<kForm> source;
    Filtered<kForm> view;
    Feed feed;
    RecordingListener viewListener;
};

using Forms = ::testing::Types<std::integral_constant<RowStorage, RowStorage::Pointer>,
                               std::integral_constant<RowStorage, RowStorage::Value>>;
class FormNames {
public:
    template <class T>
    static std::string GetName(int) { return T::value == RowStorage::Pointer ? "Pointer" : "Value"; }
};
TYPED_TEST_SUITE(FilteredCacheTest, Forms, FormNames);

TYPED_TEST(FilteredCacheTest, DeletedRowsLeaveTheView)
{
    this->LoadRows(6);
    this->source.SetFilterText("odd");
    EXPECT_EQ(this->Ids(this->view), (std::vector<std::uint32_t>{5, 3, 1}));
    this->viewListener.Take();
    this->feed.Delete(3);
    this->feed.Delete(4); // not in the view
    EXPECT_EQ(this->Ids(this->source), (std::vector<std::uint32_t>{6, 5, 2, 1}));
    EXPECT_EQ(this->Ids(this->view), (std::vector<std::uint32_t>{5, 1}));
    EXPECT_EQ(this->viewListener.Take(), Notices({"delete 1"}));
}

// A reload of the source (REPLBEGIN, BEGIN, rows, REPLEND) reloads the view the same way: rows are
// appended silently and sorted once, announced by resets only.
TYPED_TEST(FilteredCacheTest, ReloadLoadsTheViewWithoutPlacingEachRow)
{
    this->LoadRows(4);
    EXPECT_EQ(this->Ids(this->view), (std::vector<std::uint32_t>{4, 3, 2, 1}));
    this->viewListener.Take();
    this->feed.ReplBegin();
    EXPECT_FALSE(this->view.IsReady());
    this->LoadRows(5);
    for (const std::string& notice : this->viewListener.Take()) EXPECT_EQ(notice, "reset");
    EXPECT_TRUE(this->view.IsReady());
    EXPECT_EQ(this->Ids(this->view), (std::vector<std::uint32_t>{5, 4, 3, 2, 1}));
}

TYPED_TEST(FilteredCacheTest, BeginAloneAlsoLoadsTheView)
{
    this->LoadRows(3);
    this->viewListener.Take();
    this->LoadRows(4); // BEGIN without REPLBEGIN
    for (const std::string& notice : this->viewListener.Take()) EXPECT_EQ(notice, "reset");
    EXPECT_EQ(this->Ids(this->view), (std::vector<std::uint32_t>{4, 3, 2, 1}));
}

// Rows entering and leaving the view by the source's changes, after each kind of filling of the
// view (single rows, a refilter, a reload): the view holds exactly the passing rows and tells only
// of what it holds. Ids from 1 << 24 on are beyond the source's bit per id and always forwarded.
TYPED_TEST(FilteredCacheTest, ChangesMoveRowsIntoAndOutOfTheView)
{
    constexpr std::uint32_t kFar = (1u << 24) + 5;
    struct Step {
        const char* what;
        char op; // a add, u update, d delete, f filter, r reload
        std::uint32_t id;
        std::uint32_t key;
        const char* name;
        std::vector<std::uint32_t> view;
        Notices notices;
    };
    const Step steps[] = {
        {"an update brings a row in", 'u', 4, 996, "odd", {5, 4, 3, 1}, {"insert 1"}},
        {"an update of a viewed row that still passes", 'u', 4, 996, "odd too", {5, 4, 3, 1}, {"update 1"}},
        {"an update takes a viewed row out", 'u', 3, 997, "even", {5, 4, 1}, {"delete 2"}},
        {"a row outside changes", 'u', 3, 990, "even", {5, 4, 1}, {}},
        {"a row outside is deleted", 'd', 3, 0, "", {5, 4, 1}, {}},
        {"an added row that passes", 'a', 7, 993, "odd", {7, 5, 4, 1}, {"insert 0"}},
        {"the added row stops passing", 'u', 7, 993, "seven", {5, 4, 1}, {"delete 0"}},
        {"the added row passes again", 'u', 7, 993, "odd", {7, 5, 4, 1}, {"insert 0"}},
        {"the added row is deleted", 'd', 7, 0, "", {5, 4, 1}, {"delete 0"}},
        {"a far id that passes", 'a', kFar, 994, "odd", {kFar, 5, 4, 1}, {"insert 0"}},
        {"the far id stops passing", 'u', kFar, 994, "far", {5, 4, 1}, {"delete 0"}},
        {"the far id passes again", 'u', kFar, 994, "odd", {kFar, 5, 4, 1}, {"insert 0"}},
        {"the far id is deleted", 'd', kFar, 0, "", {5, 4, 1}, {"delete 0"}},
        {"a new filter", 'f', 0, 0, "even", {6, 2}, {"reset"}},
        {"a row the refilter placed stops passing", 'u', 6, 994, "odd", {2}, {"delete 0"}},
        {"a row of the old view changes", 'u', 5, 995, "odd again", {2}, {}},
        {"a row the refilter placed is deleted", 'd', 2, 0, "", {}, {"delete 0"}},
        {"a reload", 'r', 0, 0, "", {6, 4, 2}, {"reset"}},
        {"a reloaded row stops passing", 'u', 4, 996, "odd", {6, 2}, {"delete 1"}},
        {"a reloaded row outside is deleted", 'd', 5, 0, "", {6, 2}, {}},
    };
    this->LoadRows(6);
    this->source.SetFilterText("odd");
    ASSERT_EQ(this->Ids(this->view), (std::vector<std::uint32_t>{5, 3, 1}));
    this->viewListener.Take();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        switch (step.op) {
        case 'a': this->feed.Add(step.id, Fields(step.key, step.name)); break;
        case 'u': this->feed.Update(step.id, Fields(step.key, step.name)); break;
        case 'd': this->feed.Delete(step.id, Fields(0, "")); break;
        case 'f': this->source.SetFilterText(step.name); break;
        case 'r':
            this->feed.ReplBegin();
            this->LoadRows(6);
            break;
        }
        EXPECT_EQ(this->Ids(this->view), step.view);
        Notices notices = this->viewListener.Take();
        if (step.op == 'r') notices.erase(std::unique(notices.begin(), notices.end()), notices.end());
        EXPECT_EQ(notices, step.notices);
    }
}

// A viewed row whose key changes while it still passes: the view moves it when it passes a row of
// the view, and only updates it when the rows it passes in the source are not in the view. The
// view's rows carry the source's values afterwards.
TYPED_TEST(FilteredCacheTest, KeyChangesOfViewedRowsKeepTheViewInOrder)
{
    constexpr std::uint32_t kFar = (1u << 24) + 9;
    struct Step {
        const char* what;
        char op; // a add, u update
        std::uint32_t id;
        std::uint32_t key;
        const char* name;
        std::vector<std::uint32_t> source;
        std::vector<std::uint32_t> view;
        Notices notices;
    };
    const Step steps[] = {
        {"a row passes a viewed row", 'u', 5, 998, "odd", {6, 4, 3, 2, 5, 1}, {3, 5, 1}, {"move 0 1"}},
        {"a row passes only rows outside the view", 'u', 5, 997, "odd b", {6, 4, 3, 5, 2, 1}, {3, 5, 1}, {"update 1"}},
        {"a row goes to the front", 'u', 1, 990, "odd c", {1, 6, 4, 3, 5, 2}, {1, 3, 5}, {"move 0 2"}},
        {"a row goes to the back", 'u', 1, 1500, "odd d", {6, 4, 3, 5, 2, 1}, {3, 5, 1}, {"move 0 2"}},
        {"a far id comes in", 'a', kFar, 993, "odd", {kFar, 6, 4, 3, 5, 2, 1}, {kFar, 3, 5, 1}, {"insert 0"}},
        {"the far id moves", 'u', kFar, 999, "odd e", {6, 4, 3, 5, 2, kFar, 1}, {3, 5, kFar, 1}, {"move 0 2"}},
        {"the far id keeps its key", 'u', kFar, 999, "odd f", {6, 4, 3, 5, 2, kFar, 1}, {3, 5, kFar, 1}, {"update 2"}},
    };
    this->LoadRows(6);
    this->source.SetFilterText("odd");
    ASSERT_EQ(this->Ids(this->view), (std::vector<std::uint32_t>{5, 3, 1}));
    this->viewListener.Take();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.op == 'a') this->feed.Add(step.id, Fields(step.key, step.name));
        else this->feed.Update(step.id, Fields(step.key, step.name));
        EXPECT_EQ(this->Ids(this->source), step.source);
        EXPECT_EQ(this->Ids(this->view), step.view);
        EXPECT_EQ(this->viewListener.Take(), step.notices);
        DSLockGuard lock(this->manager);
        for (std::int32_t i = 0; i < this->view.GetRowCount(); ++i) {
            const NamedRow& row = this->view.RowAt(i);
            const NamedRow& original = this->source.RowAt(this->source.IndexOfId(row.id));
            EXPECT_EQ(row.key, original.key) << "id " << row.id;
            EXPECT_EQ(row.name, original.name) << "id " << row.id;
        }
    }
}

} // namespace
