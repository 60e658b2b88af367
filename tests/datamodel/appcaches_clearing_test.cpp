// Asset operations: the two lists' filters and order, the copies posted to the main window, and the
// clearing warning with its five conditions and the setting that stops it.
#include "AssetIOCache.h"
#include "CacheTestSupport.h"
#include "ClearingWarning.h"
#include "CommConnection.h"
#include "ConnectionUi.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "WindowMessages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace cachetest;
namespace fs = std::filesystem;

namespace {

// One captured Post call. The record owns the payload, so the object whose address wparam carries
// lives until the payload is moved out or the record is destroyed.
struct PostRecord {
    WindowId window;
    unsigned message;
    std::uintptr_t wparam;
    std::intptr_t lparam;
    std::unique_ptr<PostPayload> payload;
};

// Stores posted messages instead of delivering them, so a test decides when, and whether, the
// handler runs. Every post succeeds and every window id counts as a live window.
class RecordingTarget final : public WindowTarget {
public:
    bool Post(WindowId window, unsigned message, std::uintptr_t wparam, std::intptr_t lparam,
              std::unique_ptr<PostPayload> payload) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        posts.push_back({window, message, wparam, lparam, std::move(payload)});
        return true;
    }
    std::intptr_t Send(WindowId, unsigned, std::uintptr_t, std::intptr_t) override { return 0; }
    bool IsWindow(WindowId) const override { return true; }
    std::vector<PostRecord> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<PostRecord> out;
        // The swap hands out the records and empties the list in one step, so each Take returns
        // only what was posted since the one before. Records hold a unique_ptr and could not be
        // copied out.
        out.swap(posts);
        return out;
    }
    std::mutex mutex;
    std::vector<PostRecord> posts;
};

class FakeDialog final : public ClearingWarningUi {
public:
    bool ShowClearingWarning(const QString& account, const QString& asset) override
    {
        // One entry per call, such as "ACC1|GAZP", so the size of shown is the number of warnings
        // displayed.
        shown.push_back((account + "|" + asset).toStdString());
        return tick;
    }
    std::vector<std::string> shown;
    // The answer given to the caller: true plays a user who ticks the box that stops further
    // warnings.
    bool tick = false;
};

// The defaults describe an operation that qualifies for the warning under the fixture's clock and
// firm, so a test names just the field it wants to change. Designated initialisers must keep this
// declaration order.
struct Op {
    int day = 3;
    std::string firm = "FA";
    std::string name = "GAZP";
    std::string account = "ACC1";
    int status = 3;
    int hour = 10;
    std::string free = "5";
};

// Encodes the fields in the order the caches request them: moment, firm, settlement pair, name,
// account, free amount, opcode, status, i_code and active type. A different order would make the
// row reader take one field for another.
Bytes OpFields(const Op& op)
{
    Bytes b;
    // The year goes low byte first: 2024 is 0x07E8, so E8 then 07. Month, day and hour follow, and
    // the remaining three bytes are zero.
    b.u8(2024 & 0xFF).u8(2024 >> 8).u8(6).u8(static_cast<std::uint8_t>(op.day)).u8(static_cast<std::uint8_t>(op.hour)).u8(0).u8(0).u8(0);
    b.c(op.firm).c("SP1").c(op.name).c(op.account);
    BcdAmount26 free = BcdAmount26::Zero();
    BcdFromText(free.data(), BCD_AMOUNT, op.free.c_str());
    for (std::size_t i = 0; i < BcdByteCount(BCD_AMOUNT); ++i) b.u8(free.data()[i]);
    return b.u8('o').u8(static_cast<std::uint8_t>(op.status)).c("").u8('I');
}

class ClearingTest : public ::testing::Test {
public:
    // The comma expression that initialises profile creates the directory before it yields the
    // path, and it relies on dir being declared earlier. The process id keeps test processes
    // running at the same time in separate directories.
    ClearingTest()
        : manager(&link), dir(fs::temp_directory_path() / ("clearing-" + std::to_string(::getpid()))),
          profile((fs::create_directories(dir), dir / "USER.ini").string())
    {
        // A profile left on disk could hold ShowWarning 0 and silence every warning, so it goes
        // before the guard is built on that path.
        fs::remove(profile);
        guard = std::make_unique<ProfileWriteGuard>(profile);
        SetClearingWarningGuard(guard.get());
        SetClearingWarningUi(&dialog);
        SetWindowTarget(&target);
        SetMainWindow(77);
        CommConnection::SetNames("FA", "trader");
        vorna::detail::ConnSetLoggedIn(true);
        // With a delta of 0 and the clock fixed at 3 June 2024, 15:30, the default day 3 of Op is
        // today on whatever date the tests run.
        vorna::detail::ConnSetDelta(0);
        previousClock = SetLocalTimeSource([] { return LocalDateTime{2024, 6, 3, 15, 30, 0, 0}; });
    }
    ~ClearingTest() override
    {
        // The hooks set in the constructor are global and several point at members of this
        // fixture, so they are taken back here, while those members still exist.
        SetLocalTimeSource(previousClock);
        vorna::detail::ConnSetLoggedIn(false);
        CommConnection::SetNames("", "");
        SetMainWindow(0);
        SetWindowTarget(nullptr);
        SetClearingWarningUi(nullptr);
        SetClearingWarningGuard(nullptr);
        // One test points this at a cache on its own stack, which is gone before the fixture is
        // destroyed.
        theAssetIONotifyCache = nullptr;
        std::error_code ec;
        // The error_code overload reports a failed delete through ec instead of throwing out of a
        // destructor.
        fs::remove_all(dir, ec);
    }
    // Builds a history item without any cache: a four-byte row id of 1, then the encoded fields.
    // The id must be read first, because the item's constructor continues from the reader's
    // position.
    CAssetsHistoryItem Row(const Op& op)
    {
        Bytes b = Bytes().u32(1);
        const Bytes f = OpFields(op);
        b.b.insert(b.b.end(), f.b.begin(), f.b.end());
        RowReader reader(b.b.data(), static_cast<std::uint32_t>(b.b.size()));
        reader.ReadRowId();
        return CAssetsHistoryItem(reader);
    }

    // The manager is given the link's address, so the link is declared first and destroyed after
    // it.
    FakeLink link;
    DSConnectionManager manager;
    fs::path dir;
    std::string profile;
    std::unique_ptr<ProfileWriteGuard> guard;
    FakeDialog dialog;
    RecordingTarget target;
    LocalTimeSource previousClock;
};

TEST_F(ClearingTest, WarningOnlyUnderAllFiveConditions)
{
    EXPECT_TRUE(CheckClearingWarning(Row({})));
    EXPECT_EQ(dialog.shown, std::vector<std::string>{"ACC1|GAZP"});
    // Each case departs from the qualifying operation in one respect only, so a wrong result
    // points to a single condition.
    struct Case {
        const char* what;
        Op op;
        bool loggedIn;
    } cases[] = {
        {"not logged in", Op{}, false},
        {"another firm", Op{.firm = "FB"}, true},
        {"firm differs in case", Op{.firm = "fa"}, true},
        {"no firm", Op{.firm = ""}, true},
        {"another status", Op{.status = 2}, true},
        {"another day", Op{.day = 2}, true},
        {"the next day", Op{.day = 4}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vorna::detail::ConnSetLoggedIn(c.loggedIn);
        EXPECT_FALSE(CheckClearingWarning(Row(c.op)));
    }
    vorna::detail::ConnSetLoggedIn(true);
    EXPECT_TRUE(CheckClearingWarning(Row(Op{.hour = 23}))); // any time of the server's day
    // One warning from the first check and one from the 23:00 operation; the seven cases in the
    // table added none.
    EXPECT_EQ(dialog.shown.size(), 2u);

    ProfileFile(profile).WriteString(u"ClearingWarning", u"ShowWarning", u"0");
    EXPECT_FALSE(CheckClearingWarning(Row({})));
    EXPECT_EQ(dialog.shown.size(), 2u);
}

TEST_F(ClearingTest, TickingTheBoxStopsFurtherWarningsAlsoAfterARestart)
{
    dialog.tick = true;
    // Ticking the box does not take back the warning being shown: this call still returns true,
    // and the stored 0 acts from the next check on.
    EXPECT_TRUE(CheckClearingWarning(Row({})));
    EXPECT_EQ(ProfileFile(profile).GetString(u"ClearingWarning", u"ShowWarning"), u"0");
    EXPECT_FALSE(CheckClearingWarning(Row({})));
    // A new run reads the same profile.
    guard = std::make_unique<ProfileWriteGuard>(profile);
    // The assignment above destroyed the old guard, so the registered pointer must be replaced
    // before the next check uses it.
    SetClearingWarningGuard(guard.get());
    EXPECT_FALSE(CheckClearingWarning(Row({})));
    EXPECT_EQ(dialog.shown.size(), 1u);
}

TEST_F(ClearingTest, NotifyCachePostsACopyOfEachRowWithAFirm)
{
    AssetIONotifyCache notify(true, manager);
    theAssetIONotifyCache = &notify;
    // The constructor has already opened the subscription, so the request is there before the feed
    // sends a row.
    const OpenRequest r = link.Opens().at(0);
    EXPECT_EQ(r.table, "AssetIO");
    EXPECT_EQ(r.fields, "moment,firm_name,settl_pair,name,acct_num,free,opcode,status,i_code,active_type");
    EXPECT_EQ(r.keys, "id");
    Feed feed(manager, notify);
    feed.Begin();
    feed.Add(1, OpFields({}));
    feed.Add(2, OpFields(Op{.firm = ""})); // neither kept nor posted
    feed.ReplEnd();
    feed.Update(1, OpFields(Op{.status = 4}));
    feed.Delete(2, OpFields(Op{.firm = ""}));
    EXPECT_EQ(notify.GetRowCount(), 1);

    std::vector<PostRecord> posts = target.Take();
    // The add and the update of row 1 make two posts; row 2, which has no firm, makes none when
    // added or deleted.
    ASSERT_EQ(posts.size(), 2u);
    for (const PostRecord& p : posts) {
        EXPECT_EQ(p.window, 77u);
        EXPECT_EQ(p.message, UM_CLEARINGWARNING);
        EXPECT_EQ(p.lparam, 0);
        auto* copy = dynamic_cast<PayloadOf<CAssetsHistoryItem>*>(p.payload.get());
        ASSERT_NE(copy, nullptr);
        // wparam points into the payload itself, so the message and the object it refers to travel
        // together and do not depend on the cache's row.
        EXPECT_EQ(p.wparam, reinterpret_cast<std::uintptr_t>(&copy->value));
    }
    // The main window's handler checks each copy: the first qualifies, the update (status 4) not.
    OnClearingWarningPosted(std::move(posts[0].payload));
    OnClearingWarningPosted(std::move(posts[1].payload));
    OnClearingWarningPosted(nullptr);
    EXPECT_EQ(dialog.shown.size(), 1u);

    // Every qualifying update warns again; the pass over all rows warns for each that qualifies.
    feed.Update(1, OpFields({}));
    feed.Add(3, OpFields(Op{.account = "ACC3"}));
    feed.Add(4, OpFields(Op{.day = 1}));
    // Drops the posts of the last three changes unhandled, so that the pass below is the only
    // source of new warnings.
    target.Take();
    notify.CheckClearingWarnings();
    // The first entry comes from the post handled earlier. The pass then meets row 3 before row 1,
    // which has the same moment but arrived earlier, and row 4 of day 1 does not qualify.
    EXPECT_EQ(dialog.shown, (std::vector<std::string>{"ACC1|GAZP", "ACC3|GAZP", "ACC1|GAZP"}));

    SetMainWindow(0); // no main window: nothing is posted, the row is still kept
    feed.Add(5, OpFields({}));
    EXPECT_TRUE(target.Take().empty());
    // Rows 1, 3, 4 and 5.
    EXPECT_EQ(notify.GetRowCount(), 4);
}

TEST_F(ClearingTest, HistoryListOrderAndAssetFilter)
{
    AssetIOCache history(true, manager);
    Feed feed(manager, history);
    RecordingListener notices(history);
    feed.Begin();
    feed.Add(1, OpFields(Op{.hour = 9}));
    feed.Add(2, OpFields(Op{.name = ""})); // no asset name: not listed
    feed.Add(3, OpFields(Op{.name = "LKOH", .hour = 11}));
    feed.ReplEnd();
    ASSERT_EQ(history.GetRowCount(), 2);
    EXPECT_EQ(history.GetRowId(0), 3u); // newest first
    feed.Add(4, OpFields(Op{.hour = 11}));
    EXPECT_EQ(history.GetRowId(0), 4u); // the same moment: the later one stands first
    feed.Update(1, OpFields(Op{.hour = 12})); // a new moment: moves to the top
    EXPECT_EQ(history.GetRowId(0), 1u);
    feed.Delete(2, OpFields(Op{.name = ""}));
    feed.Delete(3, OpFields(Op{.name = "LKOH"}));
    // Row 2 was never listed, so its delete changes nothing; deleting row 3 leaves rows 1 and 4.
    EXPECT_EQ(history.GetRowCount(), 2);
    notices.Take();

    history.SetFilterName("GAZP");
    feed.Add(5, OpFields(Op{.name = "LKOH"}));
    feed.Add(6, OpFields(Op{.hour = 1}));
    // Row 5 has another name and gives no notice. Row 6 at 01:00 is older than row 1 (12:00) and
    // row 4 (11:00), so it goes in at index 2.
    EXPECT_EQ(notices.Take(), Notices{"insert 2"});
}

// The history list draws the free amount in the program's number style; the cell text that copies
// and exports take stays plain.
TEST_F(ClearingTest, HistoryListDrawsTheFreeAmountGrouped)
{
    AssetIOCache history(true, manager);
    Feed feed(manager, history);
    feed.Begin();
    struct Case {
        const char* free;
        const char* cell;
        const char* drawn;
    } cases[] = {
        {"1387175", "1387175.00", "1 387 175.00"},
        {"-25000.5", "-25000.50", "-25 000.50"},
        {"999.99", "999.99", "999.99"},
        {"0", "0.00", "0.00"},
    };
    std::uint32_t id = 1;
    // The id doubles as the hour, which gives each row its own moment and makes the display order
    // the reverse of the table.
    for (const Case& c : cases) feed.Add(id, OpFields(Op{.hour = static_cast<int>(id), .free = c.free})), ++id;
    feed.ReplEnd();
    // The cell calls read the row that SelectRow chose, so one lock spans the count, the selection
    // and the reads.
    DSLockGuard lock(manager);
    const std::int32_t count = history.GetRowCount();
    ASSERT_EQ(count, 4);
    for (std::int32_t i = 0; i < count; ++i) {
        const Case& c = cases[count - 1 - i]; // newest (the latest hour) first
        SCOPED_TRACE(c.free);
        ASSERT_TRUE(history.SelectRow(i));
        QString cell, drawn, account;
        history.GetCellText(5, cell, nullptr);
        history.GetListCellText(5, drawn, nullptr);
        // Column 6 is the account, a text column, which must come through the drawing call
        // unchanged.
        history.GetListCellText(6, account, nullptr);
        EXPECT_EQ(cell.toStdString(), c.cell);
        EXPECT_EQ(drawn.toStdString(), c.drawn);
        EXPECT_EQ(account, QStringLiteral("ACC1"));
    }
}

} // namespace
