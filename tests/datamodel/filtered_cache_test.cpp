// A filtered cache and its attached view, in both storage forms: the view follows every delete of
// its source and loads along with it.
#include "CacheTestSupport.h"
#include "FilteredCache.h"

#include <gtest/gtest.h>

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

} // namespace
