// The colour table: look-ups and their misses, the built-in groups, the profile round trip, resets,
// copies, and the currency group growing from rows of another thread.
#include "ColorTable.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "TestSupport.h"
#include "XHandle.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

namespace {

// Drives the colour table from two sides: a profile that each test fills and reads back, and a
// fake source of currency rows. The fixture installs a factory that hands the table a
// FakeCurrencies and keeps a raw pointer to it, so a test can push rows in after the table has
// built its groups. Values written to the profile before a table is constructed are loaded by it,
// and its destructor writes the colours back, hence the inner blocks before many of the reads.
// Rows pushed from a second thread take effect only when Drain runs the posted events on the
// test's own thread.
constexpr COLORREF kBtnFace = GetSysColor(COLOR_BTNFACE);

std::u16string Read(const char16_t* key) { return AppProfile().GetString(u"ColorTable", key); }

// Currency rows as the data model will deliver them: a lock held while listeners run.
class FakeCurrencies final : public CurrencyRowSource {
public:
    explicit FakeCurrencies(std::vector<QString> rows) : rows_(std::move(rows)) { ++alive; }
    ~FakeCurrencies() override { --alive; }
    int RowCount() const override
    {
        std::lock_guard lock(mutex_);
        return static_cast<int>(rows_.size());
    }
    std::optional<QString> CodeAt(int row) const override
    {
        std::lock_guard lock(mutex_);
        // A row number may be out of date by the time it is read, because Reset can replace the
        // list with a shorter one; negative and past-the-end rows therefore answer with no code.
        if (row < 0 || row >= static_cast<int>(rows_.size()))
            return std::nullopt;
        return rows_[static_cast<std::size_t>(row)];
    }
    void AddListener(CurrencyRowListener* l) override
    {
        std::lock_guard lock(mutex_);
        listeners_.push_back(l);
    }
    void RemoveListener(CurrencyRowListener* l) override
    {
        std::lock_guard lock(mutex_);
        listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end());
    }
    // On the calling thread, as the library's thread would: the row is appended, listeners run.
    void Insert(const QString& code)
    {
        std::lock_guard lock(mutex_);
        rows_.push_back(code);
        // The lock stays held through the calls, and the loop walks listeners_ itself, so a
        // listener must not add or remove one from inside its callback: the recursive mutex would
        // let it in and the iteration would break.
        for (auto* l : listeners_)
            l->OnCurrencyRow(static_cast<int>(rows_.size()) - 1);
    }
    // Announces a row without changing rows_, so listeners are told of a code they may already
    // have.
    void Update(int row)
    {
        std::lock_guard lock(mutex_);
        for (auto* l : listeners_)
            l->OnCurrencyRow(row);
    }
    void Reset(std::vector<QString> rows)
    {
        std::lock_guard lock(mutex_);
        rows_ = std::move(rows);
        for (auto* l : listeners_)
            l->OnCurrencyReset();
    }
    std::size_t Listeners() const
    {
        std::lock_guard lock(mutex_);
        return listeners_.size();
    }
    // Raised by the constructor and lowered by the destructor, so a test can see that the source
    // was deleted without touching its raw pointer, which dangles by then.
    static inline int alive = 0;

private:
    // Recursive because listeners are called with it held: one that asks for RowCount or CodeAt on
    // the same thread would deadlock on a plain mutex. Mutable so that the const readers can lock
    // it.
    mutable std::recursive_mutex mutex_;
    std::vector<QString> rows_;
    std::vector<CurrencyRowListener*> listeners_;
};

class ColorTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // initialRows is copied when the factory runs, not here, so a test that wants rows present
        // from the start must fill it before it constructs its table.
        SetCurrencySourceFactory([this] {
            auto s = std::make_unique<FakeCurrencies>(initialRows);
            // Not an owner: the unique_ptr goes to the caller, and this pointer is good only while
            // a currency group keeps the source alive.
            source = s.get();
            return s;
        });
    }
    void TearDown() override
    {
        // The factory captures this fixture, and the guard a test installs is one of its locals;
        // left in place, both would dangle into the next test.
        SetCurrencySourceFactory(nullptr);
        SetColorTableWriteGuard(nullptr);
    }
    void WriteProfile(const char16_t* key, const char16_t* value) const
    {
        AppProfile().WriteString(u"ColorTable", key, value);
    }
    static void Drain() { QCoreApplication::sendPostedEvents(); }
    static std::vector<std::pair<QString, std::int32_t>> CurrencyItems(const CColorTableBase& t)
    {
        std::vector<std::pair<QString, std::int32_t>> out;
        // The position is used unchecked as an index, so the table must hold a currency group. The
        // current group is read, not the default one.
        const auto& g = t.Current()[CColorTableBase::FindGroupPos(t.Current(), kCurrencyGroupId)];
        for (const auto& i : g->Items())
            out.emplace_back(i->Name(), i->Index());
        return out;
    }

    TempWorkDir work;
    RecordingNotifier boxes;
    std::vector<QString> initialRows;
    FakeCurrencies* source = nullptr;
};

TEST_F(ColorTableTest, LookupsOfColours)
{
    CColorTable table;
    struct Case {
        std::int32_t group, item;
        COLORREF color;
    };
    // Group 9 and item 1 are what FindGroupId and FindItemIndex return for an unknown name, so a
    // failed look-up can be passed straight on and gives kNoColor, even when the other number is
    // unknown too, as in 9/4242 and 4242/1. A COLORREF keeps red in its low byte: 0x0080FF is red
    // 255, green 128, blue 0.
    const Case cases[] = {
        {9, 2, kNoColor},       {9, 4242, kNoColor},    {42, 1, kNoColor},    {4242, 1, kNoColor},
        {42, 36, 0x0080FF},     {42, 2, 0xFFFFFF},      {42, 3, 0xF0FFFF},    {42, 8, 0xC0C0C0},
        {44, 8, kBtnFace},      {70, 8, 0xC0C0C0},      {70, 89, 0x66E3E0},   {70, 102, 0xFFFFFF},
        {50, 2, 0xF0F0F0},      {50, 4, 0x000000},      {50, 16, 0xCC0099},   {52, 15, 0xFF0000},
        {52, 18, 0xACACAC},     {52, 32, 0x7F7F7F},     {48, 18, 0x000000},   {48, 19, 0x7F7F7F},
        {49, 40, 0x808000},     {45, 75, 0xC08080},     {11, 3, 0xFFF0F0},    {74, 3, 0xFFF0FF},
        {10, 22, 0xCEDFCE},     {10, 20, 0xFFEFD5},     {43, 5, GetSysColor(COLOR_WINDOWTEXT)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(table.GetColor(c.group, c.item), c.color) << c.group << "/" << c.item;
}

TEST_F(ColorTableTest, MissesThrowCode4WithLine16)
{
    CColorTable table;
    // Covers both kinds of miss: groups that do not exist, whether below the first id (0), in a
    // gap (12) or past the last (75), and items that an existing group lacks. Item 36 belongs to
    // group 42 but not to 44, and 23 is one past the last built-in currency.
    const std::pair<std::int32_t, std::int32_t> misses[] = {{12, 2}, {44, 36}, {71, 13}, {10, 23}, {0, 2}, {75, 2}};
    for (const auto& [group, item] : misses) {
        // The exception is caught by hand because its fields are checked; ADD_FAILURE makes a call
        // that returns normally fail the test.
        try {
            table.GetColor(group, item);
            ADD_FAILURE() << group << "/" << item << " did not throw";
        } catch (const XHandle& x) {
            EXPECT_EQ(x.GetCode(), 4u);
            EXPECT_EQ(x.GetLine(), 16u);
            EXPECT_EQ(x.GetSize(), 0u);
            EXPECT_EQ(x.GetText(), u"Invalid CTSearch.");
        }
    }
    // Currency colours go through the name look-up: an unknown code is grey, nothing thrown.
    EXPECT_EQ(table.GetColor(kCurrencyGroupId, table.FindItemIndex(QStringLiteral("XYZ"))), kNoColor);
    // USD is found as item 22, so this ends in the same 10/22 look-up as above.
    EXPECT_EQ(table.GetColor(kCurrencyGroupId, table.FindItemIndex(QStringLiteral("USD"))), 0xCEDFCEu);
}

TEST_F(ColorTableTest, BuiltInGroupsInIdOrderWithTheirItems)
{
    CColorTable table;
    const std::vector<std::pair<std::int32_t, std::size_t>> expected = {
        {10, 3},  {11, 13}, {42, 14}, {43, 13}, {44, 13}, {45, 15}, {46, 13}, {47, 14}, {48, 14}, {49, 20}, {50, 6},
        {51, 13}, {52, 14}, {53, 14}, {66, 13}, {69, 7},  {70, 40}, {71, 7},  {72, 7},  {73, 7},  {74, 7}};
    // Fatal on purpose: the loop indexes the current groups by position and would run past the end
    // if one were missing.
    ASSERT_EQ(table.Current().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& g = table.Current()[i];
        EXPECT_EQ(g->Id(), expected[i].first);
        EXPECT_EQ(g->Items().size(), expected[i].second) << g->Name().toStdString();
        EXPECT_TRUE(std::is_sorted(g->Items().begin(), g->Items().end(),
                                   [](const auto& a, const auto& b) { return a->Index() < b->Index(); }));
        EXPECT_EQ(table.Defaults()[i]->Id(), g->Id());
        // Same id at the same position but a different object; sharing one would let SetColor
        // change the default that a reset has to restore.
        EXPECT_NE(table.Defaults()[i].get(), g.get());
    }
    struct Name {
        const char* name;
        std::int32_t result;
    };
    // Names match whole and by exact case: "stoporder" and the empty name give 1, the no-item
    // answer, just as "Quote" gives 9 below rather than matching "Quote Retrieval".
    for (const Name& n : {Name{"StopOrder", 36}, Name{"Gate", 75}, Name{"AskBack_0", 87}, Name{"RUR", 21},
                          Name{"stoporder", 1}, Name{"", 1}})
        EXPECT_EQ(table.FindItemIndex(QString::fromLatin1(n.name)), n.result) << n.name;
    for (const Name& n : {Name{"Quote Retrieval", 42}, Name{"Currency", 10}, Name{"LegalLimit", 74},
                          Name{"quote retrieval", 9}, Name{"Quote", 9}})
        EXPECT_EQ(table.FindGroupId(QString::fromLatin1(n.name)), n.result) << n.name;
}

TEST_F(ColorTableTest, ProfileValueReplacesTheBuiltInAndExitWritesEveryKey)
{
    WriteProfile(u"Quote Retrieval:Bk", u"255");
    WriteProfile(u"Unknown Group:Bk", u"1");
    WriteProfile(u"Trades:NoSuchItem", u"2");
    WriteProfile(u"Trades:Grid", u"-1"); // not range-checked
    {
        // Constructed after the profile values so that it loads them, and ended with the block so
        // that its destructor has written every key before the reads below.
        CColorTable table;
        EXPECT_EQ(table.GetColor(42, 2), 0x0000FFu);
        // The stored -1 becomes the unsigned colour 0xFFFFFFFF and is written back in signed form,
        // as the "-1" further down shows.
        EXPECT_EQ(table.GetColor(43, 4), 0xFFFFFFFFu);
        EXPECT_EQ(table.GetColor(47, 2), 0xFFFFFFu) << "other groups keep their built-in colour";
        EXPECT_EQ(table.Defaults()[CColorTableBase::FindGroupPos(table.Defaults(), 42)]->Items()[0]->Color(), 0xFFFFFFu)
            << "defaults are not loaded";
        table.SetColor(44, 17, 0x123456);
    }
    EXPECT_EQ(Read(u"Quote Retrieval:Bk"), u"255");
    // A colour nobody edited is written as well: 0xFFFFFF is 16777215. The edited 0x123456 comes
    // out as 1193046.
    EXPECT_EQ(Read(u"Market Minder:Bk"), u"16777215");
    EXPECT_EQ(Read(u"Trades:Grid"), u"-1");
    EXPECT_EQ(Read(u"Instruments:New"), u"1193046");
    EXPECT_EQ(Read(u"Aggregated Orders:BidBackOutside"), u"187");
    EXPECT_EQ(Read(u"Currency:USD"), u"13557710");
    // Each code is followed by a comma, the last one included; the list test below shows what
    // happens to a code without one.
    EXPECT_EQ(Read(u"CurrencyList"), u"PCT,RUR,USD,");
    EXPECT_EQ(Read(u"Unknown Group:Bk"), u"1") << "unknown keys are left alone";

    // Deleting the key while the program is not running brings the built-in colour back.
    AppProfile().DeleteKey(u"ColorTable", u"Quote Retrieval:Bk");
    CColorTable again;
    EXPECT_EQ(again.GetColor(42, 2), 0xFFFFFFu);
    EXPECT_EQ(again.GetColor(44, 17), 0x123456u);
}

TEST_F(ColorTableTest, ResetRestoresAGroupOrOneColour)
{
    CColorTable table;
    table.SetColor(42, 2, 1);
    table.SetColor(42, 36, 2);
    table.SetColor(42, 14, 3);
    EXPECT_EQ(table.ResetToDefault(42, kNoColorItem), 1);
    EXPECT_EQ(table.GetColor(42, 2), 0xFFFFFFu);
    EXPECT_EQ(table.GetColor(42, 36), 0x0080FFu);
    EXPECT_EQ(table.GetColor(42, 14), 0x0000FFu);

    table.SetColor(42, 36, 5);
    // The second reset still finds the built-in colour, so the first must have copied the default
    // into the group without handing it over, and later edits must not reach it.
    EXPECT_EQ(table.ResetToDefault(42, kNoColorItem), 1);
    EXPECT_EQ(table.GetColor(42, 36), 0x0080FFu);

    table.SetColor(42, 2, 7);
    table.SetColor(42, 4, 8);
    EXPECT_EQ(table.ResetToDefault(42, 2), 1);
    EXPECT_EQ(table.GetColor(42, 2), 0xFFFFFFu);
    EXPECT_EQ(table.GetColor(42, 4), 8u) << "a single reset leaves the others";

    // Item 99 is missing from an existing group and group 12 does not exist; both throw before any
    // colour is touched, so the 8 set above survives.
    EXPECT_THROW(table.ResetToDefault(42, 99), XHandle);
    EXPECT_THROW(table.ResetToDefault(12, kNoColorItem), XHandle);
    EXPECT_EQ(table.GetColor(42, 4), 8u) << "a failed reset changes nothing";
}

TEST_F(ColorTableTest, DisabledWriteGuardWritesNothingAndRaisesNothing)
{
    ProfileWriteGuard guard(AppProfilePath());
    // The guard is failed before the table exists and outlives it, so the table's write on
    // destruction finds writing switched off.
    guard.MarkFailed();
    SetColorTableWriteGuard(&guard);
    {
        CColorTable table;
        table.SetColor(42, 2, 0x010203);
    }
    EXPECT_FALSE(AppProfile().HasSection(u"ColorTable"));
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(ColorTableTest, CopiesShareNothingAndAssignmentCopiesColours)
{
    CColorTable table;
    {
        // A copy of the base class on purpose: it is the derived table, not the base, that stores
        // colours on destruction.
        CColorTableBase copy(table);
        copy.SetColor(42, 2, 0x111111);
        copy.SetColor(kCurrencyGroupId, 22, 0x222222);
        EXPECT_EQ(table.GetColor(42, 2), 0xFFFFFFu);
        EXPECT_EQ(copy.GetColor(kCurrencyGroupId, 22), 0x222222u);

        table = copy; // apply
        copy.SetColor(42, 2, 0x333333);
        EXPECT_EQ(table.GetColor(42, 2), 0x111111u);
        EXPECT_EQ(table.GetColor(kCurrencyGroupId, 22), 0x222222u);
    }
    // The two left are the default and the current currency group of the table itself.
    EXPECT_EQ(CCurrencyColorGroup::LiveCount(), 2) << "the copy's currency groups are gone";
    EXPECT_EQ(Read(u"Currency:USD"), u"") << "a working copy stores nothing when destroyed";
}

TEST_F(ColorTableTest, CancelledCopyDoesNotOverwriteStoredColours)
{
    {
        CColorTable table;
        CColorTableBase copy(table);
        // The copy is destroyed first and the table after it, so what ends up stored must be the
        // table's own 11394039 (0xADDBF7), not 0x445566.
        copy.SetColor(kCurrencyGroupId, 21, 0x445566); // edited, never applied
    }
    EXPECT_EQ(Read(u"Currency:RUR"), u"11394039");
}

TEST_F(ColorTableTest, CurrencyListShapesTheCurrencyGroup)
{
    struct Case {
        const char16_t* list;
        std::vector<std::pair<QString, std::int32_t>> items;
    };
    const auto I = [](const char* code, std::int32_t index) { return std::make_pair(QString::fromLatin1(code), index); };
    // Codes are numbered from 20 in the order they arrive, then the built-in PCT, RUR and USD that
    // are still missing are appended. A code counts only if a comma follows it: "EUR,USD" yields
    // just EUR, and USD arrives last as a built-in at 23. With the final comma USD comes from the
    // list and gets 21. A repeated code is taken once.
    const Case cases[] = {
        {u"", {I("PCT", 20), I("RUR", 21), I("USD", 22)}},
        {u"EUR,USD", {I("EUR", 20), I("PCT", 21), I("RUR", 22), I("USD", 23)}},
        {u"EUR,USD,", {I("EUR", 20), I("USD", 21), I("PCT", 22), I("RUR", 23)}},
        {u"USD,USD,GBP,", {I("USD", 20), I("GBP", 21), I("PCT", 22), I("RUR", 23)}},
    };
    for (const Case& c : cases) {
        WriteProfile(u"CurrencyList", c.list);
        CColorTable table;
        EXPECT_EQ(CurrencyItems(table), c.items) << QString::fromStdU16String(c.list).toStdString();
    }
    // Written again because the last table of the loop stored its own list when it was destroyed.
    WriteProfile(u"CurrencyList", u"EUR,USD");
    CColorTable table;
    // EUR has no built-in colour and gets the button face. USD keeps its colour although it moved
    // from 22 to 23: colours go with the code, not the number.
    EXPECT_EQ(table.GetColor(kCurrencyGroupId, 20), kBtnFace);
    EXPECT_EQ(table.GetColor(kCurrencyGroupId, 23), 0xCEDFCEu);
}

TEST_F(ColorTableTest, RowsFromAnotherThreadAreAppliedOnTheUiThread)
{
    initialRows = {QStringLiteral("USD"), QStringLiteral("EUR")};
    {
        CColorTable table;
        ASSERT_TRUE(source);
        EXPECT_EQ(source->Listeners(), 2u) << "the default and the current currency group listen";
        // Rows already held are added at construction.
        EXPECT_EQ(table.FindItemIndex(QStringLiteral("EUR")), 23);

        // Stored after the table was constructed, so 4660 can only show up if the arriving row
        // makes the group read the profile again.
        WriteProfile(u"Currency:GBP", u"4660");
        // Joined at once, so the row has been announced before the next line; a miss there means
        // the work is queued, not that the thread was late.
        std::thread([this] { source->Insert(QStringLiteral("GBP")); }).join();
        EXPECT_EQ(table.FindItemIndex(QStringLiteral("GBP")), kNoColorItem) << "applied only on the UI thread";
        Drain();
        EXPECT_EQ(table.FindItemIndex(QStringLiteral("GBP")), 24);
        EXPECT_EQ(table.GetColor(kCurrencyGroupId, 24), 4660u) << "the group is reloaded from the profile";

        // An update with a code already there only reloads the group's colours: unsaved edits go.
        table.SetColor(kCurrencyGroupId, 22, 0x999999);
        table.SetColor(kCurrencyGroupId, 20, 0x888888);
        table.SetColor(kCurrencyGroupId, 21, 0x777777);
        WriteProfile(u"Currency:USD", u"77");
        WriteProfile(u"Currency:PCT", u"78");
        // Row 0 is USD, which the group already has, so nothing is added.
        std::thread([this] { source->Update(0); }).join();
        Drain();
        EXPECT_EQ(table.GetColor(kCurrencyGroupId, 22), 77u);
        EXPECT_EQ(table.GetColor(kCurrencyGroupId, 20), 78u);
        EXPECT_EQ(table.GetColor(kCurrencyGroupId, 21), 0x777777u) << "no stored value: the colour stays";
        EXPECT_EQ(CurrencyItems(table).size(), 5u);

        // A reset that brings new codes, up to twelve items; the rest are ignored.
        std::vector<QString> many;
        // The group holds five items, so seven of these ten fit under the limit of twelve: C0 to
        // C6 take 25 to 31, and C7 to C9 are left out.
        for (int i = 0; i < 10; ++i)
            many.push_back(QStringLiteral("C%1").arg(i));
        std::thread([&] { source->Reset(many); }).join();
        Drain();
        EXPECT_EQ(CurrencyItems(table).size(), 12u);
        EXPECT_EQ(table.FindItemIndex(QStringLiteral("C6")), 31);
        EXPECT_EQ(table.FindItemIndex(QStringLiteral("C7")), kNoColorItem);
        EXPECT_EQ(table.GetColor(kCurrencyGroupId, table.FindItemIndex(QStringLiteral("C7"))), kNoColor);
    }
    EXPECT_EQ(Read(u"CurrencyList"), u"PCT,RUR,USD,EUR,GBP,C0,C1,C2,C3,C4,C5,C6,");
    EXPECT_EQ(FakeCurrencies::alive, 0) << "the last currency group deletes the shared source";
    EXPECT_EQ(CCurrencyColorGroup::LiveCount(), 0);
}

TEST_F(ColorTableTest, RowsArrivingForAGroupThatIsGoneAreDropped)
{
    auto table = std::make_unique<CColorTable>();
    ASSERT_TRUE(source);
    FakeCurrencies* s = source;
    std::thread([s] { s->Insert(QStringLiteral("CHF")); }).join();
    table.reset(); // before the UI thread ran the queued work
    Drain();       // must not touch the destroyed group
    // Also shows that the queued work does not keep the source alive.
    EXPECT_EQ(FakeCurrencies::alive, 0);
}

TEST_F(ColorTableTest, EmptyResetChangesNothing)
{
    CColorTable table;
    table.SetColor(kCurrencyGroupId, 20, 0x101010);
    std::thread([this] { source->Reset({}); }).join();
    Drain();
    EXPECT_EQ(table.GetColor(kCurrencyGroupId, 20), 0x101010u) << "no reload for an empty list";
}

} // namespace
