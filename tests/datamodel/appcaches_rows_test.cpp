// Bond, saved-order and event lists, the admin asset list's record pool and the sorted-name test.
#include "AdminCaches.h"
#include "BondCache.h"
#include "CFEDataObject.h"
#include "CacheTestSupport.h"
#include "EventFilterCache.h"
#include "SaveOrderCache.h"

#include <gtest/gtest.h>

using namespace cachetest;

namespace {

// Appends a moment as eight bytes: the year low byte first, then month, day, hour, minute, second
// and a closing zero. It returns the same buffer so that calls can be chained.
Bytes& Time(Bytes& b, std::uint16_t year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return b.u8(year & 0xFF).u8(year >> 8).u8(month).u8(day).u8(hour).u8(minute).u8(second).u8(0);
}
// The number type supplies its own format, which sets both the conversion and the count of bytes
// written, so prices, quantities and amounts share this helper.
template <class Number>
Bytes& Decimal(Bytes& b, const char* text)
{
    Number n = Number::Zero();
    BcdFromText(n.data(), Number::format(), text);
    for (std::size_t i = 0; i < BcdByteCount(Number::format()); ++i) b.u8(n.data()[i]);
    return b;
}

// Reads one column from top to bottom in display order. The lock is held for the whole walk
// because each GetCellText depends on the SelectRow before it.
template <class Cache>
std::vector<std::string> Column(Cache& cache, int column)
{
    DSLockGuard lock(cache.GetManager());
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < cache.GetRowCount(); ++i) {
        cache.SelectRow(i);
        QString t;
        cache.GetCellText(column, t, nullptr);
        out.push_back(t.toStdString());
    }
    return out;
}

class RowsTest : public ::testing::Test {
public:
    // The manager keeps to the link declared above it, so that order of members must stay.
    RowsTest() : manager(&link) {}
    FakeLink link;
    DSConnectionManager manager;
};

TEST_F(RowsTest, BondsByInstrumentThenDeliveryDate)
{
    BondCache bonds(true, manager);
    const OpenRequest r = link.Opens().at(0);
    EXPECT_EQ(r.table, "Bond");
    EXPECT_EQ(r.fields, "issueID, delivery_date, nkd_1");
    EXPECT_EQ(r.keys, "id");
    Feed feed(manager, bonds);
    // Writes the fields in the order of the request checked above: instrument number, delivery
    // date, nkd_1.
    auto fields = [](std::uint32_t issue, int day, const char* nkd) {
        Bytes b;
        b.u32(issue);
        Time(b, 2024, 6, day);
        // Decimal returns a reference to the local b, but the lambda's deduced return type is a
        // plain Bytes, so the caller gets a copy and not a dangling reference.
        return Decimal<BcdPrice>(b, nkd);
    };
    feed.Begin();
    feed.Add(1, fields(20, 1, "1.5"));
    feed.Add(2, fields(10, 9, "1234.56789"));
    feed.Add(3, fields(10, 2, "0"));
    feed.ReplEnd();
    // No instrument list: column 0 shows the number.
    EXPECT_EQ(Column(bonds, 0), (std::vector<std::string>{"10", "10", "20"}));
    // The instrument number outranks the date: both rows of 10 come before the row of 20, although
    // 1 June is the earliest date. Within 10 the dates ascend.
    EXPECT_EQ(Column(bonds, 1), (std::vector<std::string>{"02/06/24", "09/06/24", "01/06/24"}));
    // Prices show five decimals, with a space between thousands.
    EXPECT_EQ(Column(bonds, 2), (std::vector<std::string>{"0.00000", "1 234.56789", "1.50000"}));
    feed.Update(3, fields(10, 30, "2")); // a later date moves it behind its sibling
    EXPECT_EQ(Column(bonds, 1), (std::vector<std::string>{"09/06/24", "30/06/24", "01/06/24"}));
    EXPECT_EQ(bonds.GetColorGroup(), 66);
}

TEST_F(RowsTest, SavedOrdersByFirmInstrumentType)
{
    SaveOrderCache orders(manager);
    EXPECT_TRUE(link.Opens().empty()); // not opened until a window shows it
    // Unlike the bond list, this cache does not subscribe in its constructor, so the test must
    // open it before there is a request to look at.
    orders.OpenDynamic();
    const OpenRequest r = link.Opens().at(0);
    EXPECT_EQ(r.table, "SaveOrder");
    EXPECT_EQ(r.fields, "quoteID,moment,type,issue_name,firm_name,price,qty,paycond,dcc,settl_pair,lstg");
    EXPECT_EQ(r.keys, "firm_name,issue_name,type");
    Feed feed(manager, orders);
    auto fields = [](std::uint32_t quote, char type, const char* issue, const char* firm) {
        Bytes b;
        b.u32(quote);
        Time(b, 2024, 6, 3, 14, 5, 9);
        b.u8(type).c(issue).c(firm);
        Decimal<BcdPrice>(b, "101.25");
        Decimal<BcdQuantity>(b, "300");
        return b.u8('T').c("T+0").c("SP1").c("A1");
    };
    feed.Begin();
    feed.Add(1, fields(7, 'S', "GAZP", "FB"));
    feed.Add(2, fields(8, 'S', "LKOH", "FA"));
    feed.Add(3, fields(9, 'B', "LKOH", "FA"));
    // The largest unsigned quote number is there for column 0, which prints it as a signed value,
    // -1.
    feed.Add(4, fields(0xFFFFFFFFu, 'S', "AFLT", "FA"));
    feed.ReplEnd();
    EXPECT_EQ(Column(orders, 2), (std::vector<std::string>{"FA", "FA", "FA", "FB"}));
    // The firm sorts first, so GAZP of FB stands after LKOH of FA. The two LKOH orders are told
    // apart by type, B before S, which gives the row ids 4, 3, 2, 1.
    EXPECT_EQ(Column(orders, 3), (std::vector<std::string>{"AFLT", "LKOH", "LKOH", "GAZP"}));
    EXPECT_EQ(Column(orders, 4), (std::vector<std::string>{"S", "B", "S", "S"}));
    EXPECT_EQ(Column(orders, 0), (std::vector<std::string>{"-1", "9", "8", "7"}));
    ASSERT_EQ(orders.SelectRow(1), 1);
    std::vector<std::string> texts;
    for (int c = 1; c < 12; ++c) {
        // The text starts as "x" so that a column which leaves its output untouched shows up;
        // column 11 has to clear it to an empty string.
        QString t = "x";
        orders.GetCellText(c, t, nullptr);
        texts.push_back(t.toStdString());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"03/06/2024 14:05:09", "FA", "LKOH", "B", "101.25000", "300", "T", "T+0",
                                               "SP1", "A1", ""}));
    // In a row that was never filled, the one-character columns 4 and 7 give a space, and the
    // quantity in column 6 gives 0.
    const SaveOrderRow empty;
    EXPECT_EQ(empty.GetColumnText(4), " ");
    EXPECT_EQ(empty.GetColumnText(7), " ");
    EXPECT_EQ(empty.GetColumnText(6), "0");
}

TEST_F(RowsTest, EventFilterModes)
{
    EventFilterCache events(manager);
    OpenRequest r = link.Opens().at(0);
    EXPECT_EQ(r.kind, DSDataSource::Static);
    EXPECT_EQ(r.keys, "moment");
    EXPECT_EQ(r.lower, r.upper); // both ends at the latest time: nothing until a filter is set
    Feed feed(manager, events);

    // Sets the filter, then replays the same three events as a fresh load and returns the message
    // column. The filter must be in place before the rows arrive, because they are tested against
    // it as they load.
    auto load = [&](const EventFilterRecord& record) {
        events.SetFilter(record);
        feed.Begin();
        std::uint32_t id = 0;
        for (const char* in : {"order 15 rejected", "order 15", "login"}) {
            Bytes b;
            Time(b, 2024, 6, 3, 10, 0, 0);
            feed.Add(++id, b.c("FA").c("W1").c("ORD").u8(3).c(in).c("ok"));
        }
        feed.ReplEnd();
        return Column(events, 5);
    };
    EventFilterRecord record;
    record.firm = "FA";
    record.in_msg = "order 15";
    EXPECT_EQ(load(record), std::vector<std::string>{"order 15"}); // mode 1: equal texts
    record.mode = 2;
    EXPECT_EQ(load(record), (std::vector<std::string>{"order 15 rejected", "order 15"})); // substrings
    // Each event carries severity 3, so "3" keeps both text matches and "4" removes them.
    record.severity = "3";
    EXPECT_EQ(load(record).size(), 2u);
    record.severity = "4";
    EXPECT_TRUE(load(record).empty());
    // Starting from a fresh record drops the earlier message, severity and mode, so the
    // workstation alone decides: the events come from W1, not W2.
    record = EventFilterRecord();
    record.wks = "W2";
    EXPECT_TRUE(load(record).empty());
    record = EventFilterRecord();
    // Mode 3 lets none of the events through, even with the other criteria left at their defaults.
    record.mode = 3;
    EXPECT_TRUE(load(record).empty());

    r = link.Opens().back();
    EXPECT_EQ(r.kind, DSDataSource::Static);
    // The last load left the list empty, so there is no row 0 to select and the call returns 0.
    ASSERT_EQ(events.SelectRow(0), 0);
}

TEST_F(RowsTest, AdminAssetRecordsComeBackToThePool)
{
    AssetAccountListCache assets(false, true, manager);
    EXPECT_EQ(link.Opens().at(0).keys, "code,acct_num");
    Feed feed(manager, assets);
    auto fields = [](const char* name) {
        Bytes b;
        b.c("C1").c("ACC").c(name).c("FA").u8('I');
        // Three amounts of 10 stand between the type byte and the two closing texts.
        for (int i = 0; i < 3; ++i) Decimal<AssetRow::Amount>(b, "10");
        return b.c("").c("AR1");
    };
    feed.Begin();
    feed.Add(1, fields("GAZP"));
    feed.Add(2, fields("LKOH"));
    feed.ReplEnd();
    auto& pool = RowFreeList<AssetRow>::Instance();
    // The pool is one shared instance that other caches may have used, so the test compares
    // against counts taken after the load and not against fixed numbers.
    const std::size_t freeBefore = pool.FreeCount();
    const std::size_t blocksBefore = pool.BlockCount();
    feed.Delete(1);
    EXPECT_EQ(pool.FreeCount(), freeBefore + 1);
    feed.Add(3, fields("AFLT"));
    // The new row took the record that the delete gave back, so the free count returns to its
    // starting value and no further block is allocated.
    EXPECT_EQ(pool.FreeCount(), freeBefore);
    EXPECT_EQ(pool.BlockCount(), blocksBefore);
    // AFLT sorts ahead of LKOH, and the deleted GAZP is gone.
    EXPECT_EQ(Column(assets, 2), (std::vector<std::string>{"AFLT", "LKOH"}));
    EXPECT_EQ(assets.FindExact("FA", 0), 0);
}

TEST(AdminHelpers, ContainsNameAndFilterPair)
{
    struct Entry {
        QString name;
    };
    const std::vector<Entry> none;
    EXPECT_FALSE(ContainsName(none.begin(), none.end(), "a"));
    // The entries are in ascending order, as the lookup expects of its range. "Zz" sorts after the
    // last one, so it covers a search that runs to the end; "firms" shows that case counts.
    const std::vector<Entry> tabs = {{"Assets"}, {"Firms"}, {"Wks"}};
    EXPECT_TRUE(ContainsName(tabs.begin(), tabs.end(), "Firms"));
    EXPECT_FALSE(ContainsName(tabs.begin(), tabs.end(), "firms"));
    EXPECT_FALSE(ContainsName(tabs.begin(), tabs.end(), "Zz"));

    const FilterSelectionPair pair("GAZP", "");
    EXPECT_EQ(pair.instrument.text, "GAZP");
    // A non-empty text gives a filter in Single mode, which accepts GAZP's own name and refuses
    // LKOH.
    EXPECT_EQ(pair.instrument.mode, FilterSelection::Single);
    EXPECT_TRUE(pair.second.Accepts(u"USD")); // an empty filter accepts any text
    EXPECT_FALSE(pair.instrument.Accepts(u"LKOH"));
}

} // namespace
