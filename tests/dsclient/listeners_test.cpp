// Table listeners, the table interface's defaults and the table registry.
#include "DSDataTransfer.h"
#include "DSTableBase.h"
#include "DsTestSupport.h"
#include "RowRecord.h"
#include "TableRegistry.h"
#include "WindowMessages.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace dstest;

extern const TableListener kRecorder;

namespace {

// A table with a settable row count and the rest left empty.
class MiniTable : public DSTableBase {
public:
    using DSTableBase::DSTableBase;
    // Returned by GetRowCount, so setting it is enough to change what HasRows sees.
    std::int32_t rows = 0;
    int reopened = 0;
    const DropAcceptEntry* accept = nullptr;
    int consumed = 0;

    void OnBegin() override {}
    void OnAddRow(RowReader&) override {}
    void OnUpdateRow(RowReader&) override {}
    void OnDeleteRow(RowReader&) override {}
    void OnSynchronized() override {}
    void Open(std::int32_t) override {}
    void OpenDynamic() override {}
    void OpenStatic() override {}
    int WaitSynchronized(std::int32_t) override { return 1; }
    std::int32_t GetRowCount() override { return rows; }
    int SelectRow(std::int32_t) override { return 0; }
    std::int32_t IndexOfId(std::uint32_t) override { return -1; }
    std::uint32_t GetRowId(std::int32_t) override { return 0; }
    std::int32_t GetCurrentId() override { return -1; }
    void GetCellText(std::int32_t, QString&, const CurRate*) override {}
    void GetListCellText(std::int32_t, QString&, const CurRate*) override {}
    int IsCellEmphasized(std::int32_t) override { return 0; }
    void ExportCurrentRow(CFEDataObject&, void*) override {}
    int CopyRowToClipboard(std::int32_t, void*) override { return 0; }
    int StartRowDrag(std::int32_t, void*) override { return 0; }
    int PasteFromClipboard(std::intptr_t) override { return 0; }
    bool CanPasteFromClipboard() override { return false; }
    std::int32_t GetColorGroup() override { return 42; }
    void RefreshColors() override {}
    std::uint32_t GetCellTextColor(std::int32_t) override { return 0; }
    // With accept left null the base class answers, which lets one test case exercise the default
    // table.
    const DropAcceptEntry* GetAcceptTable() override { return accept ? accept : DSTableBase::GetAcceptTable(); }
    // Keeps only the sum of the two arguments, enough to show that both came through: 3 and 4
    // leave 7. The returned 1 is what Paste is expected to hand back.
    int ConsumeData(CFEDataObject&, std::intptr_t first, std::intptr_t second) override
    {
        consumed = static_cast<int>(first + second);
        return 1;
    }
    void Reopen() override { ++reopened; }
};

struct Calls {
    std::vector<std::string> log;
};

// The listener context. Its address is also the key given to RemoveListener, so it must stay in
// place while registered.
struct Subscriber {
    std::string name;
    Calls* calls;
    // Must be set when removeSelf or addOnNotice is used, since Record calls through it without a
    // check.
    MiniTable* table = nullptr;
    bool removeSelf = false;
    Subscriber* addOnNotice = nullptr;
};

// Runs inside the table's notice loop. It logs first, so a subscriber that removes itself still
// leaves a record of the notice it was handling, and then changes the listener list while the
// table is walking it.
void Record(void* context, const std::string& what)
{
    auto* s = static_cast<Subscriber*>(context);
    s->calls->log.push_back(s->name + ":" + what);
    if (s->removeSelf) s->table->RemoveListener(s);
    if (s->addOnNotice) {
        s->table->AddListener(&kRecorder, s->addOnNotice);
        // Cleared so the addition happens once; otherwise each later notice would register the
        // same subscriber again.
        s->addOnNotice = nullptr;
    }
}

// The callbacks capture nothing; all state arrives through the context pointer. Indexes are
// written into the text, so a move from 2 to 5 logged for a reads "a:move2-5" and swapped
// arguments would show.
const TableListener kRecorderImpl = {
    [](void* c) { Record(c, "reset"); },
    [](void* c, std::int32_t a, std::int32_t b) { Record(c, "move" + std::to_string(a) + "-" + std::to_string(b)); },
    [](void* c, std::int32_t i) { Record(c, "insert" + std::to_string(i)); },
    [](void* c, std::int32_t i) { Record(c, "delete" + std::to_string(i)); },
    [](void* c, std::int32_t i) { Record(c, "update" + std::to_string(i)); },
};

} // namespace

const TableListener kRecorder = kRecorderImpl;

namespace {

// Member order matters: the manager takes the addresses of link and clock, the table takes the
// manager, and the subscribers point at calls and table. Each is built after what it refers to and
// destroyed before it.
struct TableFixture : ::testing::Test {
    FakeClock clock;
    FakeLink link;
    DSConnectionManager manager{&link, &clock};
    MiniTable table{manager};
    Calls calls;
    Subscriber a{"a", &calls, &table}, b{"b", &calls, &table}, c{"c", &calls, &table};
};

} // namespace

TEST_F(TableFixture, NoticesGoToEveryListenerInOrder)
{
    table.NotifyReset(); // nobody listens: nothing happens
    table.AddListener(&kRecorder, &a);
    table.AddListener(&kRecorder, &b);
    DSLockGuard lock(manager);
    table.NotifyReset();
    table.NotifyMove(2, 5);
    table.NotifyInsert(1);
    table.NotifyDelete(3);
    table.NotifyUpdate(4);
    const std::vector<std::string> expected = {"a:reset",   "b:reset",   "a:move2-5", "b:move2-5", "a:insert1",
                                               "b:insert1", "a:delete3", "b:delete3", "a:update4", "b:update4"};
    EXPECT_EQ(calls.log, expected);
}

TEST_F(TableFixture, RemovingTheSameContextTakesOnlyTheFirstEntry)
{
    table.AddListener(&kRecorder, &a);
    table.AddListener(&kRecorder, &a);
    // Two identical entries minus one leaves one, so the notice below is logged once, not twice
    // and not zero times.
    table.RemoveListener(&a);
    table.RemoveListener(&b); // unknown: nothing
    table.NotifyInsert(0);
    EXPECT_EQ(calls.log, std::vector<std::string>{"a:insert0"});
}

TEST_F(TableFixture, ListenerThatRemovesItselfDoesNotHideTheNext)
{
    a.removeSelf = true;
    b.addOnNotice = &c; // added during the notice: receives it too
    table.AddListener(&kRecorder, &a);
    table.AddListener(&kRecorder, &b);
    // Here a logs and leaves, b must still be reached although the list shrank before its turn,
    // and b then adds c, which is called in the same round. Two entries started, one left and one
    // joined, so the count is 2.
    table.NotifyUpdate(7);
    EXPECT_EQ(calls.log, (std::vector<std::string>{"a:update7", "b:update7", "c:update7"}));
    EXPECT_EQ(table.ListenerCount(), 2u);
    calls.log.clear();
    table.NotifyReset();
    EXPECT_EQ(calls.log, (std::vector<std::string>{"b:reset", "c:reset"}));
}

TEST_F(TableFixture, HasRowsFollowsTheRowCount)
{
    EXPECT_FALSE(table.HasRows());
    table.rows = 1;
    EXPECT_TRUE(table.HasRows());
}

TEST_F(TableFixture, DefaultsOfTheInterface)
{
    // Starts non-empty so that the check proves GetTitle clears the string and does not merely
    // leave it alone.
    QString title = "x";
    table.GetTitle(title);
    EXPECT_TRUE(title.isEmpty());
    EXPECT_EQ(table.GetRowColor(0), -1);
    EXPECT_EQ(table.FindPrefix("a", 0), -1);
    EXPECT_EQ(table.GetRowCommand(0), 0);
    EXPECT_EQ(table.MapIndex(3), -1);
    bool checked = true;
    EXPECT_FALSE(table.IsRowChecked(0, checked));
}

namespace {

class FakeTransfer : public DSDataTransfer {
public:
    bool hasBlock = true;
    std::u16string tableName, classTag;
    int fills = 0;
    bool CopyToClipboard(const Fill& fill) override
    {
        ++fills;
        fill(*reinterpret_cast<CFEDataObject*>(this));
        return true;
    }
    // Goes through CopyToClipboard so that fills counts copies and drags together.
    void StartDrag(const Fill& fill) override { CopyToClipboard(fill); }
    bool ReadHeader(const DataTransferObject*, std::u16string& t, std::u16string& c) override
    {
        // Without a block the two output strings are left untouched, and only the false result
        // tells the caller.
        if (!hasBlock) return false;
        t = tableName;
        c = classTag;
        return true;
    }
    // Passes on the consumer's own result; without a block the consumer is not called and the
    // result is 0.
    int ConsumeTable(const DataTransferObject*, const Consume& consume) override
    {
        return hasBlock ? consume(*reinterpret_cast<CFEDataObject*>(this)) : 0;
    }
};

struct TransferFixture : TableFixture {
    FakeTransfer transfer;
    TransferFixture() { SetDSDataTransfer(&transfer); }
    // The destructor body runs before the transfer member is destroyed, so the installed pointer
    // does not outlive it. A test may already have set it to null.
    ~TransferFixture() override { SetDSDataTransfer(nullptr); }
};

} // namespace

TEST_F(TransferFixture, AcceptanceMatchesTableAndTagExactly)
{
    // Each list ends with an entry whose table name is null.
    static const DropAcceptEntry issueAny[] = {{1, "Issue", ""}, {0, nullptr, nullptr}};
    static const DropAcceptEntry issueOnly[] = {{1, "Issue", "ONLY_ISSUE"}, {0, nullptr, nullptr}};
    struct Case {
        const DropAcceptEntry* accept; // null: the base table
        std::u16string tableName, classTag;
        bool hasBlock;
        bool accepted;
    };
    const Case cases[] = {
        {issueAny, u"Issue", u"", true, true},
        {issueOnly, u"Issue", u"", true, false},
        {issueOnly, u"Issue", u"ONLY_ISSUE", true, true},
        {issueAny, u"issue", u"", true, false},  // case matters
        {nullptr, u"Issue", u"", true, false},   // the base table accepts nothing
        {issueAny, u"", u"", true, false},       // a block of another version has empty texts
        {issueAny, u"Issue", u"", false, false}, // nothing on the clipboard
    };
    for (const Case& c : cases) {
        table.accept = c.accept;
        transfer.tableName = c.tableName;
        transfer.classTag = c.classTag;
        transfer.hasBlock = c.hasBlock;
        EXPECT_EQ(table.CanPaste(nullptr, 0, 0, 0), c.accepted);
    }
    // The last case left issueAny and "Issue" in place but no block, so turning the block on is
    // all that Paste needs to reach ConsumeData.
    transfer.hasBlock = true;
    EXPECT_EQ(table.Paste(nullptr, 0, 3, 4), 1);
    EXPECT_EQ(table.consumed, 7);
    transfer.hasBlock = false;
    EXPECT_EQ(table.AcceptData(nullptr, 0, 3, 4), 0);
}

TEST_F(TransferFixture, BaseRowCopiesAnEmptyTable)
{
    RowRecord row;
    row.CopyToClipboard(nullptr, nullptr);
    row.StartDrag(nullptr, nullptr);
    // One fill from the copy and one from the drag.
    EXPECT_EQ(transfer.fills, 2);
    EXPECT_EQ(row.TestAttribute(3), 0);
    SetDSDataTransfer(nullptr);
    row.CopyToClipboard(nullptr, nullptr); // no clipboard: nothing
    EXPECT_EQ(transfer.fills, 2);
}

namespace {

class RecordingTarget : public WindowTarget {
public:
    std::vector<std::tuple<WindowId, unsigned, std::uintptr_t, std::intptr_t>> posts;
    WindowId live = 0;
    // Records a post for whatever window it is given, so skipping dead windows is left to the
    // caller. The payload is taken by value and destroyed when the call ends; it is not recorded.
    bool Post(WindowId w, unsigned m, std::uintptr_t wp, std::intptr_t lp, std::unique_ptr<PostPayload>) override
    {
        posts.emplace_back(w, m, wp, lp);
        return true;
    }
    std::intptr_t Send(WindowId, unsigned, std::uintptr_t, std::intptr_t) override { return 0; }
    // The zero test matters while live has its default of 0, when id 0 would otherwise count as a
    // window.
    bool IsWindow(WindowId w) const override { return w != 0 && w == live; }
};

} // namespace

TEST_F(TableFixture, RefillListenerPostsNotifyToALiveWindow)
{
    RecordingTarget target;
    target.live = 42;
    SetWindowTarget(&target);
    table.AddListener(&RefillNoticeListener, ContextOfWindow(42));
    table.AddListener(&RefillNoticeListener, ContextOfWindow(43)); // gone
    table.AddListener(&RefillNoticeListener, nullptr);              // no window
    table.NotifyMove(1, 2);
    table.NotifyDelete(0);
    // Reset before the ASSERT, which leaves the test at once on failure and would otherwise keep a
    // pointer to the local target installed.
    SetWindowTarget(nullptr);
    // Two notices to three listeners, of which one has a live window, give 2 posts.
    ASSERT_EQ(target.posts.size(), 2u);
    EXPECT_EQ(target.posts[0], std::make_tuple(WindowId{42}, UM_NOTIFY, std::uintptr_t{21}, std::intptr_t{0}));
}

TEST(TableRegistry, KeepsEntriesSortedAndReopensEach)
{
    FakeClock clock;
    DSConnectionManager manager(nullptr, &clock);
    TableRegistry registry;
    registry.ReopenAll(); // empty: nothing
    std::vector<std::unique_ptr<MiniTable>> tables;
    for (int i = 0; i < 5; ++i) tables.push_back(std::make_unique<MiniTable>(manager));
    // Added in the order 3, 0, 4, 1, 2, so the registry can't rely on tables arriving in creation
    // order.
    std::vector<MiniTable*> shuffled = {tables[3].get(), tables[0].get(), tables[4].get(), tables[1].get(), tables[2].get()};
    for (MiniTable* t : shuffled) registry.Add(t);
    registry.Remove(tables[1].get());
    // The second removal must not take a neighbour instead: 5 added less 1 leaves 4.
    registry.Remove(tables[1].get()); // not present: nothing
    EXPECT_EQ(registry.Count(), 4u);
    EXPECT_FALSE(registry.Contains(tables[1].get()));
    registry.ReopenAll();
    // Table 1 is still alive, only unregistered, so its counter can be read and must be 0. The
    // others must be exactly 1, which also shows that the earlier call on the empty registry
    // reached none of them.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(tables[i]->reopened, i == 1 ? 0 : 1) << i;
}
