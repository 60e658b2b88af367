// The whole-Registry list with titled sections and display names, the statistics indices, the
// free-day calendar, the currency look-ups, and paste and drop acceptance of a copied row.
#include "CacheTestSupport.h"
#include "ClipboardTarget.h"
#include "CommonHelpers.h"
#include "CurrencyLists.h"
#include "DataPorts.h"
#include "DropAcceptTable.h"
#include "RegistryReference.h"

#include <gtest/gtest.h>

#include <optional>

using namespace cachetest;

namespace {

using Strings = std::vector<std::string>;

// Hand-made Registry rows are fed into caches over a fake link, so no server or thread timing is
// involved. A Feed plays the server's part: Begin, one Add per row, ReplEnd, and later single
// changes, after which the tests read the cache's rows and texts. The fake link records each open,
// which shows the key range a cache asked for. The statistics, free-day, colour and clipboard
// helpers are reached through process-wide pointers; tests aim these at local objects and must
// clear them before those objects go.
class RegistryReferenceTest : public ::testing::Test {
public:
    RegistryReferenceTest() : manager(&link) {}
    // Tests point this global at a cache on their own stack, so it is cleared here even if a test
    // stops early.
    ~RegistryReferenceTest() override { theStatIndicesCache = nullptr; }

    // "section|item_name|list form of item_value" of every row, in order.
    static Strings Shown(RegistryAllCache& cache)
    {
        // Held for the whole walk, so the rows cannot change between selecting one and reading its
        // texts.
        DSLockGuard lock(cache.GetManager());
        Strings out;
        for (std::int32_t i = 0; i < cache.GetRowCount(); ++i) {
            cache.SelectRow(i);
            QString section, name, value;
            cache.GetListCellText(0, section, nullptr);
            cache.GetListCellText(1, name, nullptr);
            cache.GetListCellText(2, value, nullptr);
            out.push_back((section + "|" + name + "|" + value).toStdString());
        }
        return out;
    }

    // Declared before the manager, whose constructor takes its address; it is therefore also
    // destroyed after the manager.
    FakeLink link;
    DSConnectionManager manager;
};

TEST(RegistryTexts, StatisticsValues)
{
    // The result is built from the first part, everything after the fifth semicolon with outer
    // blanks trimmed, and the second part. Semicolons beyond the fifth stay in the text, as in "a
    // (f;g) b". With fewer than five the value cannot be split and gives an empty text.
    const std::pair<const char*, const char*> cases[] = {
        {"a;b;c;d;e; f", "a (f) b"},
        {"IDX;1234.5;x;y;z;  Main index  ", "IDX (Main index) 1234.5"},
        {"a;b;c;d;e;f;g", "a (f;g) b"},
        {"a;b;c;d;e;", "a () b"},
        {"a;b;c;d;e", ""},
        {"", ""},
    };
    for (auto [in, out] : cases) EXPECT_EQ(FormatStatisticsValue(in), out) << in;
}

TEST(RegistryTexts, GroupedDigits)
{
    // The fraction is cut off and not rounded: 9.5 gives 9 and 0.99 gives 0. Digits already
    // grouped by blanks come out the same.
    const std::pair<const char*, const char*> cases[] = {
        {"1234567.00", "1 234 567"}, {"123456.00", "123 456"}, {"12.50", "12"},
        {"1.00", "1"},               {"1000.00", "1 000"},     {"9.5", "9"},
        {"", ""},
        // Values without the two decimals keep all their whole digits; a text that is no number
        // is shown as it came.
        {"1234567", "1 234 567"},    {"123", "123"},           {"0.99", "0"},
        {"1 234 567.00", "1 234 567"}, {"n/a", "n/a"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(GroupDigits(in), out) << in;
}

TEST(RegistryTexts, SectionTitles)
{
    // Names are matched in their exact case, so "BL_DAY" stays as it is, just like a section
    // without a title.
    const std::pair<const char*, const char*> cases[] = {
        {"bl_currency", "currency rate"}, {"bl_day", "free day"}, {"bl_depo", "days for settlement through SCO"},
        {"bl_pay_condition", "payment currency"}, {"bl_workday", "session continuance"},
        {"statistics", "statistics"}, {"t_bq", "trade by quote"}, {"list-A", "list-A"}, {"BL_DAY", "BL_DAY"},
    };
    for (auto [in, out] : cases) {
        QString s = in;
        ApplySectionTitle(s);
        EXPECT_EQ(s, out) << in;
    }
    const auto& titles = RegistrySectionTitles();
    // The table has to stay sorted by section name, so a new title must be inserted at its place
    // and not appended.
    EXPECT_TRUE(std::is_sorted(titles.begin(), titles.end(), [](auto& a, auto& b) { return a.first < b.first; }));
}

TEST_F(RegistryReferenceTest, CachesOpenTheirRanges)
{
    StatIndicesCache stats(manager, 0);
    RegistryAllCache all(manager, 0);
    FreeDayCache days(manager);
    // The constructors open their tables themselves, so the opens stand in the order in which the
    // three caches were built.
    const auto opens = link.Opens();
    ASSERT_EQ(opens.size(), 3u);
    EXPECT_EQ(opens[0].fields, "item_name,item_value");
    EXPECT_EQ(opens[0].lower, "stat_indices");
    EXPECT_EQ(opens[0].upper, "stat_indices");
    EXPECT_EQ(opens[1].fields, "section,item_name,item_value");
    // The whole list starts at a single blank instead of a section name, while a cache of one
    // section has that name at both ends of its range.
    EXPECT_EQ(opens[1].lower, " ");
    EXPECT_EQ(opens[1].upper, "");
    EXPECT_EQ(opens[2].lower, "bl_day");
    for (const auto& o : opens) {
        EXPECT_EQ(o.table, "Registry");
        EXPECT_EQ(o.keys, "section");
        EXPECT_EQ(o.kind, 1);
    }
    EXPECT_TRUE(stats.UsesSemaphores());
    EXPECT_TRUE(all.UsesSemaphores());
    EXPECT_FALSE(days.UsesSemaphores());
    EXPECT_EQ(all.GetColorGroup(), 11);
}

TEST_F(RegistryReferenceTest, SectionsShowTitlesAndStatisticsTheirIndexNames)
{
    StatIndicesCache stats(manager, 0);
    // Set before the other cache gets its rows, because the index name is put in while a row is
    // read.
    theStatIndicesCache = &stats;
    Feed statFeed(manager, stats);
    statFeed.Begin();
    // Just two texts, since this cache subscribes to the name and value only and not to the
    // section.
    statFeed.Add(1, Bytes().c("IX1").c("Main index"));
    statFeed.ReplEnd();

    RegistryAllCache all(manager, 0);
    Feed feed(manager, all);
    feed.Begin();
    feed.Add(10, RegistryFields("bl_currency", "USD", "30.1"));
    feed.Add(11, RegistryFields("list-A", "day_volume", "1234567.00"));
    feed.Add(12, RegistryFields("statistics", "IX1", "a;b;c;d;e; f"));
    // No index of this name is known and the value has too few parts, so the raw name stays and
    // the value is shown empty.
    feed.Add(13, RegistryFields("statistics", "IX9", "short"));
    feed.Add(14, RegistryFields("list-A", "other", "1234567.00"));
    feed.ReplEnd();
    // Rows are sorted by the name shown: IX9 comes before "Main index", although IX1, the code
    // behind that name, would sort first. Of two equal values only the one called day_volume is
    // grouped.
    EXPECT_EQ(Shown(all), (Strings{
                              "currency rate|USD|30.1",
                              "list-A|day_volume|1 234 567",
                              "list-A|other|1234567.00",
                              "statistics|IX9|",
                              "statistics|Main index|a (f) b",
                          }));
    // The first form keeps the value as it is.
    {
        DSLockGuard lock(manager);
        all.SelectRow(1);
        QString value;
        all.GetCellText(2, value, nullptr);
        EXPECT_EQ(value, "1234567.00");
        // Filled beforehand to show that a column past the last one clears the text and does not
        // merely leave it alone.
        QString beyond = "x";
        all.GetCellText(3, beyond, nullptr);
        EXPECT_EQ(beyond, "");
    }
    // An index that arrives later does not rewrite a row read before it.
    statFeed.Add(2, Bytes().c("IX9").c("Late index"));
    EXPECT_EQ(Shown(all)[3], "statistics|IX9|");
}

TEST_F(RegistryReferenceTest, TextColourComesFromGroupElevenItemFive)
{
    struct Colors : ColorSource {
        std::uint32_t GetColor(int group, int item) override { return group == 11 && item == 5 ? 0x123456u : 0u; }
    } colors;
    // Installed before the cache is built, so the cache can take its colour from it.
    SetColorSource(&colors);
    RegistryAllCache all(manager, 0);
    EXPECT_EQ(all.GetCellTextColor(0), 0x123456u);
    // The source is a local object, so it is taken out before it goes out of scope; after the
    // refresh the cache falls back to colour 0.
    SetColorSource(nullptr);
    all.RefreshColors();
    EXPECT_EQ(all.GetCellTextColor(1), 0u);
}

PackedTime Day(int y, int m, int d, int hh = 0)
{
    return PackedTime{static_cast<std::uint16_t>(y), static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(d),
                      static_cast<std::uint8_t>(hh), 0, 0, 0};
}

TEST_F(RegistryReferenceTest, FreeDaysAreFoundByDate)
{
    FreeDayCache days(manager);
    Feed feed(manager, days);
    feed.Begin();
    // The ids do not follow the dates, so the look-ups below succeed only if the rows are put in
    // date order after the load.
    feed.Add(1, RegistryFields("bl_day", "holiday", "2024/05/09"));
    feed.Add(2, RegistryFields("bl_day", "off", "2024/05/18"));
    feed.Add(3, RegistryFields("bl_day", "holiday", "2024/05/01"));
    // A value that cannot be read as a date must not disturb the search for the others.
    feed.Add(4, RegistryFields("bl_day", "broken", "not a date"));
    // Looked up while the load is still on: the rows are not sorted yet.
    FreeDayRow early(Day(2024, 5, 9, 12));
    EXPECT_EQ(days.FindDay(early), 1);
    feed.ReplEnd();

    // Off is 1 for the day marked "off", which is a Saturday worked, and 0 for a holiday. Hours in
    // the key are ignored, as the look-up at 23:00 on 9 May shows.
    struct Case {
        PackedTime date;
        int found;
        std::uint32_t id;
        int off;
    } cases[] = {
        {Day(2023, 12, 31), 0, 0, 0}, // before the first listed date
        {Day(2024, 5, 1), 1, 3, 0},
        {Day(2024, 5, 9, 23), 1, 1, 0},
        {Day(2024, 5, 10), 0, 0, 0},
        {Day(2024, 5, 18), 1, 2, 1},
        {Day(2030, 1, 1), 0, 0, 0},
    };
    for (const Case& c : cases) {
        FreeDayRow r(c.date);
        EXPECT_EQ(days.FindDay(r), c.found) << c.date.month << "/" << c.date.day;
        if (c.found) {
            EXPECT_EQ(r.id, c.id);
            EXPECT_EQ(r.off, c.off);
            EXPECT_EQ(r.section, "bl_day");
        }
    }

    // The calendar drives the business days: Friday 17th + 1 is the Saturday marked off; the
    // holiday on Thursday 9th is skipped.
    theFreeDayCache = &days;
    PackedTime t = Day(2024, 5, 17, 10);
    // The form without a calendar argument uses theFreeDayCache, which was set just before.
    EXPECT_TRUE(AddBusinessDays(t, 1));
    EXPECT_EQ(t, Day(2024, 5, 18, 10));
    // Monday to Monday is five working days; the holiday on the 9th takes one away.
    EXPECT_EQ(CountBusinessDays(Day(2024, 5, 6), Day(2024, 5, 13)), 4);
    EXPECT_TRUE(IsWorkingDay(Day(2024, 5, 18, 9)));
    EXPECT_FALSE(IsWorkingDay(Day(2024, 5, 19)));
    // The cache is a local object, so the global pointer must not outlive it.
    theFreeDayCache = nullptr;
}

TEST_F(RegistryReferenceTest, CurrencyLookUpsAndBaseCurrency)
{
    CurrencyCache currencies(manager);
    Feed feed(manager, currencies);
    feed.Begin();
    feed.Add(1, RegistryFields("bl_currency", "USD", "30.1"));
    feed.Add(2, RegistryFields("bl_currency", "EUR", ""));
    feed.ReplEnd();
    CurRate rate;
    rate.SetCurrency("USD");
    EXPECT_TRUE(FindCurrencyRate(currencies, rate));
    EXPECT_EQ(rate.GetRate(), "30.1");
    EXPECT_FALSE(rate.IsUndefined());
    // Codes are matched in their exact case. A miss keeps the currency that was asked for and
    // leaves the rate undefined.
    rate.SetCurrency("usd");
    EXPECT_FALSE(FindCurrencyRate(currencies, rate));
    EXPECT_TRUE(rate.IsUndefined());
    EXPECT_EQ(rate.GetCurrency(), "usd");
    rate.SetCurrency("EUR"); // listed without a rate
    // The return value is not checked here; what counts is that a currency listed with an empty
    // rate stays undefined.
    FindCurrencyRate(currencies, rate);
    EXPECT_TRUE(rate.IsUndefined());

    EXPECT_EQ(GetCurrencyListName(), std::string("bl_currency"));
    EXPECT_EQ(GetBaseCurrencyListName(), std::string("bl_base_currency"));
    const CurrencyKey key("USD");
    EXPECT_EQ(key.section, "bl_currency");
    // A key built for a look-up has no server row behind it and carries this id instead.
    EXPECT_EQ(key.id, 0xFFFFFFFFu);
    EXPECT_FALSE(IsNotPct(CurrencyKey("PCT")));
    // Only the exact upper-case code is treated as the percent entry.
    EXPECT_TRUE(IsNotPct(CurrencyKey("pct")));

    BaseCurrencyCache base(manager);
    // Asked before anything is loaded, the base currency is an empty text and not an error.
    EXPECT_EQ(GetBaseCurrencyText(base), "");
    Feed baseFeed(manager, base);
    baseFeed.Begin();
    baseFeed.Add(5, RegistryFields("bl_base_currency", "base", "RUB"));
    baseFeed.ReplEnd();
    EXPECT_EQ(GetBaseCurrencyText(base), "RUB");
}

Strings Codes(RegistryCache& cache)
{
    DSLockGuard lock(cache.GetManager());
    Strings out;
    for (std::int32_t i = 0; i < cache.GetRowCount(); ++i) out.push_back(cache.RowAt(i).item_name.toStdString());
    return out;
}

TEST_F(RegistryReferenceTest, FilteredCurrencyListKeepsOutPctAndUnlistedCodes)
{
    TextFilterCache cache(manager);
    // Used twice, because a re-opened cache has to be sent its rows again. The codes include PCT,
    // which is always left out, and US, which is a part of USD.
    auto load = [&] {
        Feed feed(manager, cache);
        feed.Begin();
        for (auto [id, code] : std::vector<std::pair<int, const char*>>{{1, "USD"}, {2, "EUR"}, {3, "PCT"}, {4, "GBP"}, {5, "US"}})
            feed.Add(id, RegistryFields("bl_currency", code, "1"));
        feed.ReplEnd();
    };
    load();
    EXPECT_EQ(Codes(cache), (Strings{"EUR", "GBP", "US", "USD"}));

    const std::size_t opensBefore = link.Opens().size();
    cache.SetFilterAndReopen("USD,EUR");
    // A changed filter needs a new load, so exactly one more open must reach the link; setting the
    // same text again must cause none.
    EXPECT_EQ(link.Opens().size(), opensBefore + 1);
    cache.SetFilterAndReopen("USD,EUR"); // unchanged: no re-open
    EXPECT_EQ(link.Opens().size(), opensBefore + 1);
    load();
    EXPECT_EQ(Codes(cache), (Strings{"EUR", "US", "USD"})); // "US" occurs in the text

    // No Begin or ReplEnd this time: these are single changes to a loaded list, and the filter has
    // to be applied to each of them as well.
    Feed feed(manager, cache);
    feed.Update(4, RegistryFields("bl_currency", "GBP", "2")); // not in the filter: ignored
    feed.Update(1, RegistryFields("bl_currency", "PCT", "1")); // renamed to PCT: removed
    EXPECT_EQ(Codes(cache), (Strings{"EUR", "US"}));
}

// ---- the clipboard and drops --------------------------------------------------------------------

class TransferTest : public RegistryReferenceTest {
public:
    TransferTest()
    {
        // The clipboard is put in place before the transfer that works on it, and the destructor
        // removes the two in the opposite order.
        SetClipboardTarget(&clipboard);
        InstallUniversalDataTransfer();
    }
    ~TransferTest() override
    {
        // Both globals are cleared in the destructor body, which runs before the clipboard member
        // is destroyed.
        SetDSDataTransfer(nullptr);
        SetClipboardTarget(nullptr);
    }
    // Puts a universal block (or nothing) on the clipboard.
    void Hold(std::optional<std::vector<std::uint8_t>> block)
    {
        ClipboardContent content;
        content.universal = std::move(block);
        // Put replaces the whole content, so holding no block also removes the one held before.
        clipboard.Put(content);
    }
    std::vector<std::uint8_t> Held() const { return clipboard.Get().universal.value_or(std::vector<std::uint8_t>{}); }
    MemoryClipboard clipboard;
};

// A model with its own accept table that records what it consumed.
class AcceptingModel : public RegistryCache {
public:
    AcceptingModel(DSConnectionManager& m, const DropAcceptEntry* table)
        : RegistryCache(false, "x", "x", m), table_(table)
    {
    }
    const DropAcceptEntry* GetAcceptTable() override { return table_; }
    int ConsumeData(CFEDataObject& data, std::intptr_t first, std::intptr_t) override
    {
        consumed = data;
        position = first;
        // An arbitrary value other than 0 and 1, so a caller that returns 7 must have passed on
        // the result of this method.
        return 7;
    }
    CFEDataObject consumed;
    std::intptr_t position = 0;

private:
    // Only the pointer is kept, so the table must outlive the model; the tables below live as long
    // as the program.
    const DropAcceptEntry* table_;
};

// The entry with a null name ends the table, since the model gets a bare pointer without a length.
const DropAcceptTable kIssueOrEmpty = {{1, "Issue", ""}, {1, "Registry", ""}, {0, nullptr, nullptr}};
const DropAcceptTable kOnlyIssue = {{1, "Issue", "ONLY_ISSUE"}, {0, nullptr, nullptr}};

std::vector<std::uint8_t> BlockOf(const char* table, const char* tag)
{
    CFEDataObject o;
    o.tableName = table;
    o.classTag = tag;
    return o.WriteToGlobal();
}

TEST_F(TransferTest, AcceptanceMatchesTableNameAndClassTagExactly)
{
    AcceptingModel empty(manager, kIssueOrEmpty);
    AcceptingModel only(manager, kOnlyIssue);
    RegistryCache base(false, "x", "x", manager);
    // Each block is tried against both tables; emptyTag is the expected answer of the first model
    // and onlyIssue that of the second. The block cut short announces a name of nine bytes but
    // holds a single one.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> block;
        bool emptyTag, onlyIssue;
    } cases[] = {
        {"Issue with an empty tag", BlockOf("Issue", ""), true, false},
        {"Issue with ONLY_ISSUE", BlockOf("Issue", "ONLY_ISSUE"), false, true},
        {"lower-case table name", BlockOf("issue", ""), false, false},
        {"tag in another case", BlockOf("Issue", "only_issue"), false, false},
        {"version 2", [] { auto b = BlockOf("Issue", ""); b[0] = 2; return b; }(), false, false},
        {"header cut short", std::vector<std::uint8_t>{1, 0, 0, 0, 9, 0, 0, 0, 'I'}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Hold(c.block);
        // Without a data object the block is taken from the clipboard, for CanPaste and
        // CanAcceptData alike.
        EXPECT_EQ(empty.CanPaste(nullptr, 0, 0, 0), c.emptyTag);
        EXPECT_EQ(only.CanAcceptData(nullptr, 0, 0, 0), c.onlyIssue);
        EXPECT_FALSE(base.CanPaste(nullptr, 0, 0, 0)); // the base table accepts nothing
    }
    Hold(std::nullopt);
    EXPECT_FALSE(empty.CanPaste(nullptr, 0, 0, 0));
    EXPECT_EQ(empty.Paste(nullptr, 0, 0, 0), 0);

    QString table, tag;
    // Nothing is on the clipboard at this point, so there is no header to read and the result is
    // 0.
    EXPECT_EQ(ReadPacketHeader(table, tag, nullptr), 0);
    Hold(BlockOf("Quote", "class_CQuoteItem"));
    EXPECT_EQ(ReadPacketHeader(table, tag, nullptr), 1);
    EXPECT_EQ(table, "Quote");
    EXPECT_EQ(tag, "class_CQuoteItem");
    EXPECT_TRUE(AcceptTableMatches(kIssueOrEmpty, "Registry", ""));
    // A missing table accepts nothing, and it must not be walked.
    EXPECT_FALSE(AcceptTableMatches(nullptr, "Registry", ""));
}

TEST_F(TransferTest, CopiedRegistryRowReadsBackAsTheSameRow)
{
    RegistryAllCache all(manager, 0);
    Feed feed(manager, all);
    feed.Begin();
    feed.Add(42, RegistryFields("list-B", "day_volume", "1000.00"));
    feed.ReplEnd();
    ASSERT_EQ(all.CopyRowToClipboard(0, nullptr), 1);
    ASSERT_TRUE(clipboard.HasUniversal());

    CFEDataObject back(Held());
    EXPECT_EQ(back.tableName, "Registry");
    // The empty tag matters: together with the table name it matches the Registry entry of
    // kIssueOrEmpty below.
    EXPECT_EQ(back.classTag, "");
    ASSERT_EQ(back.GetColumnCount(), 5);
    ASSERT_EQ(back.GetRowCount(), 1);
    std::uint32_t id = 0;
    // Columns are looked up by name, so the check does not depend on their order in the block.
    back.GetInt(back.FindColumn("id"), 0, id);
    EXPECT_EQ(id, 42u);
    QString text;
    const std::pair<const char*, const char*> cells[] = {
        {"section", "list-B"}, {"item_name", "day_volume"}, {"item_value", "1000.00"}, {"area", ""}};
    for (auto [column, value] : cells) {
        back.GetText(back.FindColumn(column), 0, text);
        EXPECT_EQ(text, value) << column;
    }

    // Pasted into a model that accepts Registry rows, the model gets that table.
    AcceptingModel model(manager, kIssueOrEmpty);
    ASSERT_TRUE(model.CanPaste(nullptr, 0, 0, 0));
    // The third argument reaches ConsumeData as its first position, which the next check reads
    // back as 3.
    EXPECT_EQ(model.Paste(nullptr, 0, 3, 0), 7);
    EXPECT_EQ(model.position, 3);
    // Comparing the written bytes covers the names, columns and cells of the received object at
    // once.
    EXPECT_EQ(model.consumed.WriteToGlobal(), Held());

    // A drag carries the same block; a drop hands a dropped block, not the clipboard, to the model.
    ASSERT_EQ(all.StartRowDrag(0, nullptr), 1);
    EXPECT_EQ(clipboard.DragCount(), 1);
    EXPECT_EQ(clipboard.Dragged().universal, std::optional(Held()));
    DataTransferObject dropped;
    dropped.content.universal = BlockOf("Issue", "");
    EXPECT_TRUE(model.CanAcceptData(&dropped, 0, 0, 0));
    EXPECT_EQ(model.AcceptData(&dropped, 0, 0, 0), 7);
    // The clipboard still holds the Registry row, so the name "Issue" can only come from the
    // dropped block.
    EXPECT_EQ(model.consumed.tableName, "Issue");
    DataTransferObject foreign; // a drop without a universal block is not taken
    foreign.content.text8 = "Issue";
    EXPECT_FALSE(model.CanAcceptData(&foreign, 0, 0, 0));
    EXPECT_EQ(model.AcceptData(&foreign, 0, 0, 0), 0);
}

TEST_F(TransferTest, RefusedBlocksNeverReachTheModelAndLockedClipboardTakesNothing)
{
    AcceptingModel model(manager, kIssueOrEmpty);
    auto block = BlockOf("Issue", "");
    // Cut from the tail, so the block still starts like one the model accepts; the damage shows
    // only when the rest is read.
    block.erase(block.end() - 40, block.end()); // the counts run past the end
    Hold(block);
    EXPECT_EQ(model.Paste(nullptr, 0, 0, 0), 0);
    // An object that was never filled has version -1, which shows that ConsumeData was not called.
    EXPECT_EQ(model.consumed.GetVersion(), -1);

    SectionRow row("bl_day", "off", "2024/05/18", 3);
    // Emptied first, so that an earlier block cannot be taken for the result of the copy.
    Hold(std::nullopt);
    clipboard.SetUnavailable(true);
    row.CopyToClipboard(nullptr, nullptr);
    EXPECT_FALSE(clipboard.HasUniversal());
}

TEST(GlobalBlocks, TextAndObject)
{
    EXPECT_EQ(CopyTextToGlobal(""), (std::vector<std::uint8_t>{0, 0}));
    // Text is stored as UTF-16 with the low byte first, so U+0416 becomes 16 04, and two zero
    // bytes end it. An empty text is therefore just the two zeros.
    EXPECT_EQ(CopyTextToGlobal(QString::fromUtf16(u"A\u0416")), (std::vector<std::uint8_t>{0x41, 0, 0x16, 0x04, 0, 0}));
    CFEDataObject o;
    // Even an object without names, columns or rows takes 58 bytes.
    EXPECT_EQ(WriteDataObjectToGlobal(o).size(), 58u);
    QString text;
    EXPECT_TRUE(ReadPacketTableName(text, BlockOf("Trade", "class_CTradeItem")));
    EXPECT_EQ(text, "Trade");
    EXPECT_TRUE(ReadPacketClassTag(text, BlockOf("Trade", "class_CTradeItem")));
    EXPECT_EQ(text, "class_CTradeItem");
}

TEST(RegistryRows, FreeDayAndSectionExports)
{
    SectionRow s("statistics", "Main", "v", 9);
    CFEDataObject o;
    s.ExportTo(o, nullptr);
    EXPECT_EQ(o.GetColumnCount(), 5);
    EXPECT_EQ(o.GetColumnName(4), "area");
    EXPECT_EQ(o.GetColumnAttr(4, CFEDataObject::AttrType), 18);
    FreeDayRow f(PackedTime{2024, 5, 18, 0, 0, 0, 0});
    CFEDataObject p;
    f.ExportTo(p, nullptr);
    // A free-day row exports one column fewer than a section row, but under the same table name.
    EXPECT_EQ(p.GetColumnCount(), 4);
    EXPECT_EQ(p.GetRowCount(), 1);
    EXPECT_EQ(p.tableName, "Registry");
}

} // namespace
