// The simulated Data Server without the router: key ranges, field lists, live changes, reloads.
#include "DataServer.h"
#include "DataServerValues.h"
#include "DsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

using namespace dstest;
using vorna::sim::DataServer;
using vorna::sim::RowValues;

namespace {

struct Sent {
    std::string to;
    std::uint16_t type;
    std::vector<std::uint8_t> body;
    std::uint32_t U32(std::size_t at) const
    {
        return body[at] | body[at + 1] << 8 | body[at + 2] << 16 | static_cast<std::uint32_t>(body[at + 3]) << 24;
    }
    std::uint32_t RowId() const { return U32(4); }
};

struct SimFixture : ::testing::Test {
    DataServer ds{DataServer::SeedDir(std::string(VORNA_SOURCE_DIR) + "/sim/data")};
    std::vector<Sent> sent;

    SimFixture()
    {
        ds.SetSender([this](const std::string& to, std::uint16_t type, std::vector<std::uint8_t> body) {
            sent.push_back({to, type, std::move(body)});
        });
    }

    // Opens and returns the error text; the load lands in `sent`.
    std::string Open(std::uint32_t id, int kind, const std::string& table, const std::string& fields,
                     const std::string& keys, const std::string& lower, const std::string& upper,
                     const std::string& client = "FIRM@USER.GUI3")
    {
        Bytes b;
        b.u32(id).u8(static_cast<std::uint8_t>(kind)).c(table).c(fields).c(keys).c(lower).c(upper).u32(0);
        std::string error = ds.HandleOpen(client, b.data(), b.size());
        ds.SendPendingLoads();
        return error;
    }

    std::vector<std::uint32_t> RowIdsOf(std::uint16_t type) const
    {
        std::vector<std::uint32_t> ids;
        for (const Sent& s : sent)
            if (s.type == type) ids.push_back(s.RowId());
        return ids;
    }

    std::vector<std::uint16_t> Types() const
    {
        std::vector<std::uint16_t> t;
        for (const Sent& s : sent) t.push_back(s.type);
        return t;
    }

    // Ids of the rows whose column matches `pred` (the expected content of a range).
    std::vector<std::uint32_t> Expect(const std::string& table, const std::string& column,
                                      const std::function<bool(const std::string&)>& pred)
    {
        std::vector<std::uint32_t> ids;
        for (std::uint32_t id = 1; id < 1000; ++id) {
            if (ds.GetValue(table, id, "id").empty()) continue;
            if (pred(ds.GetValue(table, id, column))) ids.push_back(id);
        }
        return ids;
    }
};

} // namespace

TEST_F(SimFixture, SeedTablesAreLoaded)
{
    EXPECT_EQ(ds.RowCount("Issue"), 31u); // with the yield auction OFZ2701
    EXPECT_EQ(ds.RowCount("Registry"), 35u); // with the rouble pay condition
    EXPECT_GE(ds.RowCount("Quote"), 48u);
    EXPECT_EQ(ds.GetValue("Issue", 1, "name"), "GAZP");
    EXPECT_EQ(ds.GetValue("Issue", 1, "full_name"), "ПАО GAZP ordinary");
    EXPECT_EQ(ds.GetValue("Issue", 1, "frac"), "2"); // order prices in kopecks
    EXPECT_EQ(ds.GetValue("Issue", 1, "rev"), "1");
}

TEST_F(SimFixture, OpenSendsTheRangeBetweenBeginAndTheEndMarkers)
{
    ASSERT_EQ(Open(7, 1, "Registry", "section,item_name,item_value", "section", "bl_currency", "bl_currency"), "");
    const auto types = Types();
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types.front(), 0x860A);
    EXPECT_EQ(types[types.size() - 2], 0x8618); // end of load (REPLEND), then SYNCHRONIZED
    EXPECT_EQ(types.back(), 0x8615);
    EXPECT_EQ(sent.front().U32(0), 7u);
    EXPECT_EQ(sent.front().U32(4), 5u); // the count of rows that follow
    EXPECT_EQ(RowIdsOf(0x860B), Expect("Registry", "section", [](const std::string& s) { return s == "bl_currency"; }));
    // The first row's fields, in the order asked for.
    const Sent& row = sent[1];
    RowReader r(row.body.data(), static_cast<std::uint32_t>(row.body.size()), 4);
    ASSERT_TRUE(r.ReadRowId());
    EXPECT_STREQ(r.GetNextString(), "bl_currency");
    EXPECT_STREQ(r.GetNextString(), "RUB");
    EXPECT_STREQ(r.GetNextString(), "1.000000");
    EXPECT_EQ(r.Position(), row.body.size());
}

TEST_F(SimFixture, KeyRangesAsTheClientSendsThem)
{
    struct Case {
        const char* what;
        std::string table, keys, lower, upper, column;
        std::function<bool(const std::string&)> expected;
    };
    // The seed's trades are dated from the load: some forty minutes of them.
    const std::string from = DataServer::SeedTime("now-01:40:00", ds.LoadedAt());
    const std::string to = DataServer::SeedTime("now-01:00:01", ds.LoadedAt());
    const Case cases[] = {
        {"open both ends", "Firm", "name", "", "", "name", [](const std::string&) { return true; }},
        {"open upper end", "Firm", "name", "E", "", "name", [](const std::string& v) { return v >= "E"; }},
        {"open lower end", "Firm", "name", "", "CITX", "name", [](const std::string& v) { return v <= "CITX"; }},
        {"all sections from a blank", "Registry", "section", " ", "", "section", [](const std::string&) { return true; }},
        {"numbers by value, not text", "Quote", "issueID", "2", "10", "issueID",
         [](const std::string& v) { return std::stoi(v) >= 2 && std::stoi(v) <= 10; }},
        {"decimal bound text", "Issue", "trade_price", "100", "1000.5", "trade_price",
         [](const std::string& v) { return std::stod(v) >= 100 && std::stod(v) <= 1000.5; }},
        {"times", "Trade", "trade_moment", from, to, "trade_moment",
         [&](const std::string& v) { return v >= from && v <= to + ".99"; }},
    };
    std::uint32_t id = 100;
    for (const Case& c : cases) {
        sent.clear();
        ASSERT_EQ(Open(++id, 1, c.table, "", c.keys, c.lower, c.upper), "") << c.what;
        const auto want = Expect(c.table, c.column, c.expected);
        EXPECT_FALSE(want.empty()) << c.what;
        EXPECT_EQ(RowIdsOf(0x860B), want) << c.what;
    }
}

TEST_F(SimFixture, TwoFieldKeysJoinedByByteOne)
{
    // section then item_name; a bound of one part bounds the section only.
    struct Case {
        std::string lower, upper;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"bl_currency\x01" "EUR", "bl_currency\x01RUB", {"EUR", "PCT", "RUB"}},
        {"bl_currency\x01" "EUR", "bl_currency", {"EUR", "PCT", "RUB", "USD"}},
        {"bl_currency", "bl_currency\x01" "D", {"CNY"}},
    };
    std::uint32_t id = 200;
    for (const Case& c : cases) {
        sent.clear();
        ASSERT_EQ(Open(++id, 1, "Registry", "item_name", "section,item_name", c.lower, c.upper), "");
        std::vector<std::string> items;
        for (const Sent& s : sent)
            if (s.type == 0x860B) items.emplace_back(reinterpret_cast<const char*>(s.body.data() + 8));
        std::sort(items.begin(), items.end());
        EXPECT_EQ(items, c.items) << c.lower << ".." << c.upper;
    }
}

TEST_F(SimFixture, QuoteRangeWithPriceBoundsAsTheBookSendsThem)
{
    // instrument, catalyst (number), price (16.5 decimal) from 0 to all nines.
    ASSERT_EQ(Open(300, 1, "Quote", "issue_name,catalyst,price", "issue_name,catalyst,price",
                   "GAZP\x01" "1\x01" "0.00000", "GAZP\x01" "1\x01" "99999999999.99999"),
              "");
    EXPECT_EQ(RowIdsOf(0x860B), Expect("Quote", "issue_name", [](const std::string& v) { return v == "GAZP"; }));
}

TEST_F(SimFixture, FieldListsEmptyAndRepeated)
{
    ASSERT_EQ(Open(1, 2, "Firm", "name, name", "name", "BRKA", "BRKA"), "");
    ASSERT_EQ(RowIdsOf(0x860B).size(), 1u);
    const Sent& row = sent[1];
    EXPECT_EQ(row.body, Bytes().u32(1).u32(1).c("BRKA").c("BRKA").b);

    sent.clear();
    ASSERT_EQ(Open(2, 2, "IsCode", "", "issue_name", "GAZP", "GAZP"), "");
    // Every column after id: rev u4, issue_name, i_code, i_code_s.
    const Sent& all = sent[1];
    EXPECT_EQ(all.body, Bytes().u32(2).u32(1).u32(1).c("GAZP").c("RU000A0J2000").c("0J2000").b);
}

TEST_F(SimFixture, BadOpensAreRefused)
{
    EXPECT_EQ(Open(1, 1, "NoSuchTable", "", "", "", ""), "unknown table NoSuchTable");
    EXPECT_EQ(Open(2, 1, "Firm", "name,colour", "name", "", ""), "unknown field colour");
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(ds.SubscriptionCount(), 0u);
    Bytes cut;
    cut.u32(3).u8(1).c("Firm");
    EXPECT_EQ(ds.HandleOpen("x", cut.data(), cut.size()), "bad open request");
}

TEST_F(SimFixture, LiveChangesFollowTheRange)
{
    ASSERT_EQ(Open(9, 1, "Firm", "name,city", "name", "B", "D"), "");
    sent.clear();
    const std::uint32_t added = ds.AddRow("Firm", {{"name", "CORE"}, {"city", "Riga"}});
    ds.AddRow("Firm", {{"name", "ZETA"}}); // out of range: nobody is told
    ASSERT_TRUE(ds.UpdateRow("Firm", added, {{"city", "Vilnius"}}));
    ASSERT_TRUE(ds.UpdateRow("Firm", added, {{"name", "XRAY"}})); // leaves the range: a delete
    ASSERT_TRUE(ds.UpdateRow("Firm", added, {{"name", "CAPE"}})); // enters it again: an add
    ASSERT_TRUE(ds.DeleteRow("Firm", added));
    EXPECT_EQ(Types(), (std::vector<std::uint16_t>{0x860B, 0x860C, 0x860D, 0x860B, 0x860D}));
    // A delete carries the full row as it was.
    EXPECT_EQ(sent[2].body, Bytes().u32(9).u32(added).c("CORE").c("Vilnius").b);
    EXPECT_EQ(sent[4].body, Bytes().u32(9).u32(added).c("CAPE").c("Vilnius").b);
    EXPECT_EQ(ds.GetValue("Firm", added, "rev"), "");

    sent.clear();
    Bytes close;
    close.u32(9);
    ds.HandleClose("FIRM@USER.GUI3", close.data(), close.size());
    ds.AddRow("Firm", {{"name", "CHIP"}});
    EXPECT_TRUE(sent.empty());
}

// A load sent in parts, as the router paces it: rows not yet sent go out as they are when the load
// reaches them, changes of rows already sent follow the end of the load, in order.
TEST_F(SimFixture, ALoadInPartsSendsLaterRowsAsTheyAreAndEarlierRowsChangesAfterIt)
{
    std::vector<std::uint32_t> ids;
    for (std::uint32_t id = 1; id < 1000; ++id)
        if (!ds.GetValue("Firm", id, "id").empty()) ids.push_back(id);
    ASSERT_GE(ids.size(), 6u);
    Bytes b;
    b.u32(3).u8(1).c("Firm").c("name").c("").c("").c("").u32(0);
    ASSERT_EQ(ds.HandleOpen("FIRM@USER.GUI3", b.data(), b.size()), "");
    ds.StartPendingLoads();
    auto always = [](const std::string&) { return true; };
    EXPECT_EQ(ds.PumpLoads(2, always), DataServer::Pumped::More);
    ASSERT_EQ(Types(), (std::vector<std::uint16_t>{0x860A, 0x860B, 0x860B}));
    EXPECT_EQ(sent[0].U32(4), ids.size()); // BEGIN counts the rows as they are at the start

    ASSERT_TRUE(ds.UpdateRow("Firm", ids[0], {{"name", "SENT"}}));    // already sent: after the load
    ASSERT_TRUE(ds.UpdateRow("Firm", ids[3], {{"name", "LATER"}}));   // not yet: goes out changed
    ASSERT_TRUE(ds.DeleteRow("Firm", ids[4]));                        // not yet: never goes out
    const std::uint32_t added = ds.AddRow("Firm", {{"name", "NEWF"}}); // beyond the load's place
    ASSERT_TRUE(ds.DeleteRow("Firm", ids[1]));                        // already sent: after the load
    EXPECT_EQ(sent.size(), 3u);
    // A receiver without room gets nothing more.
    EXPECT_EQ(ds.PumpLoads(100, [](const std::string&) { return false; }), DataServer::Pumped::Waiting);
    EXPECT_EQ(sent.size(), 3u);

    EXPECT_EQ(ds.PumpLoads(SIZE_MAX, always), DataServer::Pumped::Done);
    std::vector<std::uint32_t> loaded{ids[0], ids[1]};
    for (std::size_t i = 2; i < ids.size(); ++i)
        if (i != 4) loaded.push_back(ids[i]);
    loaded.push_back(added);
    EXPECT_EQ(RowIdsOf(0x860B), loaded);
    const auto types = Types();
    ASSERT_EQ(types.size(), 1 + loaded.size() + 4);
    EXPECT_EQ(std::vector<std::uint16_t>(types.end() - 4, types.end()),
              (std::vector<std::uint16_t>{0x8618, 0x8615, 0x860C, 0x860D}));
    EXPECT_EQ(sent[sent.size() - 2].body, Bytes().u32(3).u32(ids[0]).c("SENT").b);
    EXPECT_EQ(sent.back().RowId(), ids[1]);
    EXPECT_EQ(sent[1 + 3].body, Bytes().u32(3).u32(ids[3]).c("LATER").b);

    // Live again: the next change goes out at once.
    sent.clear();
    ASSERT_TRUE(ds.UpdateRow("Firm", added, {{"name", "NOWF"}}));
    EXPECT_EQ(Types(), std::vector<std::uint16_t>{0x860C});
}

TEST_F(SimFixture, ALoadClosedOrItsClientGoneMidwaySendsNothingMore)
{
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "client gone" : "closed");
        sent.clear();
        Bytes b;
        b.u32(6).u8(1).c("Firm").c("name").c("").c("").c("").u32(0);
        ASSERT_EQ(ds.HandleOpen("FIRM@USER.GUI3", b.data(), b.size()), "");
        ds.StartPendingLoads();
        EXPECT_EQ(ds.PumpLoads(1, {}), DataServer::Pumped::More);
        if (gone) ds.DropClient("FIRM@USER.GUI3");
        else ds.HandleClose("FIRM@USER.GUI3", Bytes().u32(6).data(), 4);
        EXPECT_EQ(ds.PumpLoads(SIZE_MAX, {}), DataServer::Pumped::Done);
        EXPECT_EQ(Types(), (std::vector<std::uint16_t>{0x860A, 0x860B}));
        EXPECT_EQ(ds.SubscriptionCount(), 0u);
    }
}

// A client's subscriptions are bounded: the open past the bound is refused with its reply error,
// while a reopen of a held id, other clients and an open after a close still work.
TEST_F(SimFixture, OpensPerClientAreBoundedAndTheExcessRefused)
{
    const std::string flooder = "BRKA@TRADER";
    auto open = [&](std::uint32_t id, const std::string& client) {
        Bytes b;
        b.u32(id).u8(1).c("Firm").c("name").c("").c("").c("").u32(0);
        return ds.HandleOpen(client, b.data(), b.size());
    };
    for (std::uint32_t id = 1; id <= DataServer::kMaxSubscriptions; ++id) ASSERT_EQ(open(id, flooder), "") << id;
    EXPECT_EQ(open(DataServer::kMaxSubscriptions + 1, flooder), "too many subscriptions");
    EXPECT_EQ(ds.SubscriptionCount(flooder), DataServer::kMaxSubscriptions);
    EXPECT_EQ(open(7, flooder), "");                    // a reopen replaces
    EXPECT_EQ(open(1, "FIRM@USER.GUI3"), "");           // another client is not concerned
    ds.HandleClose(flooder, Bytes().u32(3).data(), 4);
    EXPECT_EQ(open(DataServer::kMaxSubscriptions + 1, flooder), "");
    EXPECT_EQ(open(DataServer::kMaxSubscriptions + 2, flooder), "too many subscriptions");
    ds.DropClient(flooder);
    EXPECT_EQ(ds.SubscriptionCount(flooder), 0u);
    EXPECT_EQ(open(1, flooder), "");
}

// Loads waiting for a reader without room cost one question a turn, however many there are, and
// another reader's load goes out in the same turn.
TEST_F(SimFixture, StalledLoadsOfAClientCostOneQuestionATurn)
{
    const std::string stalled = "BRKA@TRADER";
    const std::string reader = "FIRM@USER.GUI3";
    auto open = [&](std::uint32_t id, const std::string& client) {
        Bytes b;
        b.u32(id).u8(1).c("Firm").c("name").c("").c("").c("").u32(0);
        ASSERT_EQ(ds.HandleOpen(client, b.data(), b.size()), "");
    };
    for (std::uint32_t id = 1; id <= 500; ++id) open(id, stalled);
    open(1, reader);
    ds.StartPendingLoads();
    std::map<std::string, int> asked;
    auto room = [&](const std::string& client) {
        ++asked[client];
        return client != stalled;
    };
    for (int turn = 1; turn <= 3; ++turn) {
        const auto pumped = ds.PumpLoads(4096, room);
        EXPECT_EQ(pumped, DataServer::Pumped::Waiting);
        EXPECT_EQ(asked[stalled], turn);
    }
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [&](const Sent& m) { return m.to == reader && m.type == 0x8615; }), 1);
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [&](const Sent& m) { return m.to == stalled && m.type == 0x860B; }), 0);
    // With room, the stalled client's loads go out whole, in the order they were opened.
    EXPECT_EQ(ds.PumpLoads(SIZE_MAX, [](const std::string&) { return true; }), DataServer::Pumped::Done);
    std::vector<std::uint32_t> ends;
    for (const Sent& m : sent)
        if (m.to == stalled && m.type == 0x8615) ends.push_back(m.U32(0));
    ASSERT_EQ(ends.size(), 500u);
    EXPECT_TRUE(std::is_sorted(ends.begin(), ends.end()));
}

TEST_F(SimFixture, AStaticReadInPartsHearsOfNoChangeOfARowItGot)
{
    Bytes b;
    b.u32(8).u8(2).c("Firm").c("name").c("").c("").c("").u32(0);
    ASSERT_EQ(ds.HandleOpen("FIRM@USER.GUI3", b.data(), b.size()), "");
    ds.StartPendingLoads();
    EXPECT_EQ(ds.PumpLoads(1, {}), DataServer::Pumped::More);
    ASSERT_TRUE(ds.UpdateRow("Firm", sent.at(1).RowId(), {{"name", "MOVED"}}));
    EXPECT_EQ(ds.PumpLoads(SIZE_MAX, {}), DataServer::Pumped::Done);
    EXPECT_EQ(Types().back(), 0x8615); // the load ends with SYNCHRONIZED and nothing follows
    EXPECT_EQ(ds.SubscriptionCount(), 0u);
}

TEST_F(SimFixture, StaticLoadsOnceAndForgets)
{
    ASSERT_EQ(Open(4, 2, "Firm", "name", "name", "", ""), "");
    EXPECT_EQ(ds.SubscriptionCount(), 0u);
    sent.clear();
    ds.AddRow("Firm", {{"name", "NEWF"}});
    EXPECT_TRUE(sent.empty());
}

TEST_F(SimFixture, ReloadSendsTheDifferenceBetweenReplicationMarkers)
{
    ASSERT_EQ(Open(5, 1, "Registry", "item_name,item_value", "section", "bl_currency", "bl_currency"), "");
    const auto usd = ds.FindRows("Registry", "item_name", "USD").at(0);
    ds.UpdateRow("Registry", usd, {{"item_value", "95.000000"}});
    const auto extra = ds.AddRow("Registry", {{"section", "bl_currency"}, {"item_name", "GBP"}, {"item_value", "120"}});
    sent.clear();
    ds.Reload("Registry"); // back to the seed file
    EXPECT_EQ(Types(), (std::vector<std::uint16_t>{0x8617, 0x860C, 0x860D, 0x8618}));
    EXPECT_EQ(sent[1].RowId(), usd);
    EXPECT_EQ(sent[2].RowId(), extra);
    EXPECT_EQ(ds.GetValue("Registry", usd, "item_value"), "0.010811");
}

TEST_F(SimFixture, ClientGoneEndsItsSubscriptions)
{
    Open(1, 1, "Firm", "name", "name", "", "", "A.GUI3");
    Open(2, 1, "Firm", "name", "name", "", "", "B.GUI3");
    Open(1, 1, "Issue", "name", "name", "", "", "A.GUI3"); // same id, other table: a reopen replaces
    EXPECT_EQ(ds.SubscriptionCount("A.GUI3"), 1u);
    ds.DropClient("A.GUI3");
    EXPECT_EQ(ds.SubscriptionCount(), 1u);
}

// Look-ups by a column's value keep up with every change of the rows: added, moved to another
// value, deleted, replaced by a reload; the instrument's aggregate levels with them.
TEST_F(SimFixture, LookUpsByValueFollowEveryChange)
{
    auto ids = [&](const std::string& name) {
        std::vector<std::uint32_t> out;
        for (const auto& [id, row] : ds.Select("Quote", "issue_name", name, {"qty"})) out.push_back(id);
        std::vector<std::uint32_t> listed;
        for (const auto& r : ds.SelectRows("Quote", "issue_name", name, {"qty", "no_such_column"})) {
            listed.push_back(r.id);
            EXPECT_EQ(r.values.size(), 2u);
        }
        EXPECT_EQ(listed, out);
        return out;
    };
    auto levels = [&](const std::string& name) { return ds.Select("Aggregate", "issue_name", name, {"qty"}).size(); };
    const RowValues order{{"issue_name", "ZZA"}, {"type", "B"}, {"price", "10"}, {"qty", "5"}, {"catalyst", "1"}};
    EXPECT_TRUE(ids("ZZA").empty());
    const std::uint32_t a = ds.AddRow("Quote", order);
    EXPECT_EQ(ids("ZZA"), std::vector<std::uint32_t>{a});
    EXPECT_EQ(levels("ZZA"), 1u);
    ASSERT_TRUE(ds.UpdateRow("Quote", a, {{"issue_name", "ZZB"}}));
    EXPECT_TRUE(ids("ZZA").empty());
    EXPECT_EQ(levels("ZZA"), 0u);
    EXPECT_EQ(ids("ZZB"), std::vector<std::uint32_t>{a});
    RowValues second = order;
    second["issue_name"] = "ZZB";
    second["price"] = "11";
    const std::uint32_t b = ds.AddRow("Quote", second);
    EXPECT_EQ(ids("ZZB"), (std::vector<std::uint32_t>{a, b}));
    EXPECT_EQ(levels("ZZB"), 2u);
    ASSERT_TRUE(ds.DeleteRow("Quote", a));
    EXPECT_EQ(ids("ZZB"), std::vector<std::uint32_t>{b});
    RowValues reloaded = order;
    reloaded["id"] = std::to_string(b);
    ds.Reload("Quote", {reloaded});
    EXPECT_TRUE(ids("ZZB").empty());
    EXPECT_EQ(levels("ZZB"), 0u);
    EXPECT_EQ(ids("ZZA"), std::vector<std::uint32_t>{b});
    EXPECT_EQ(levels("ZZA"), 1u);
    EXPECT_EQ(ds.RowCount("Quote"), 1u);
}

TEST(SimValues, DecimalsAndTimesRoundTrip)
{
    using namespace vorna::sim::ds;
    struct Case {
        const char* format;
        const char* text;
        std::vector<std::uint8_t> wire;
        const char* back;
    };
    const Case cases[] = {
        {"d16.5", "12.5", {0, 0, 0, 0, 0x01, 0x25, 0, 0}, "12.50000"},
        {"d16.0", "7", {0, 0, 0, 0, 0, 0, 0, 7}, "7"},
        {"s26.2", "1.50", {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x50}, "1.50"},
        {"s26.2", "-1.50", {0x79, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x98, 0x50}, "-1.50"},
        {"s16.5", "-0", {0x80, 0, 0, 0, 0, 0, 0, 0}, "0.00000"},
        {"d4.2", "123.456", {0x23, 0x45}, "23.45"}, // too many digits: the lowest whole ones, the first decimals
        {"d16.5", " 12.5 kg", {0, 0, 0, 0, 0x01, 0x25, 0, 0}, "12.50000"},
        {"d16.0", "12a", {0, 0, 0, 0, 0, 0, 0, 0}, "0"}, // not a number: zero
        {"t0", "2004/12/28 09:05:07.50", {0xD4, 0x07, 12, 28, 9, 5, 7, 50}, "2004/12/28 09:05:07.50"},
        {"i1", "-2", {0xFE}, "-2"},
        {"o3", "Жук!", {0xFE, 0xFF, 0x16, 0x04, 0x43, 0x04, 0x3A, 0x04, 0, 0}, "Жук"},
    };
    for (const Case& c : cases) {
        const ColumnType t = ParseFormat(c.format);
        const std::string wire = Encode(t, c.text);
        EXPECT_EQ(std::vector<std::uint8_t>(wire.begin(), wire.end()), c.wire) << c.format << " " << c.text;
        EXPECT_EQ(Decode(t, wire), c.back) << c.format << " " << c.text;
    }
    // One unit up crosses zero from below in ten's complement.
    const ColumnType s = ParseFormat("s16.2");
    std::string v = Encode(s, "-0.01");
    ASSERT_TRUE(Increment(s, v));
    EXPECT_EQ(Decode(s, v), "0.00");
    ASSERT_TRUE(Increment(s, v));
    EXPECT_EQ(Decode(s, v), "0.01");
}

// Integers read as strtoll reads a text (blanks, a sign, the digits up to any other character, the
// nearest end of the range beyond it) and cut to the column's bytes; one unit up in place, across
// zero and around the column's top.
TEST(SimValues, IntegersReadAsTextsAndCountOneUp)
{
    using namespace vorna::sim::ds;
    const char* texts[] = {"0", "42", "-42", "+7", "  12", "\t-3x", "", "abc", "2147483647", "-2147483648",
                           "4294967296", "9223372036854775807", "9223372036854775808", "-9223372036854775809",
                           "99999999999999999999999", "12.9"};
    for (const char* format : {"u4", "i4", "i1", "u2", "u8", "i8"}) {
        const ColumnType t = ParseFormat(format);
        for (const char* text : texts) {
            std::string expected;
            const auto v = static_cast<std::uint64_t>(std::strtoll(text, nullptr, 10));
            for (int i = 0; i < t.size; ++i) expected.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
            const std::string wire = Encode(t, text);
            EXPECT_EQ(wire, expected) << format << " \"" << text << "\"";
            if (t.size >= 8) continue; // the top of eight bytes has no value one above it
            std::string up = wire;
            ASSERT_TRUE(Increment(t, up));
            EXPECT_EQ(up, Encode(t, std::to_string(std::strtoll(Decode(t, wire).c_str(), nullptr, 10) + 1)))
                << format << " \"" << text << "\"";
        }
    }
    const ColumnType i1 = ParseFormat("i1");
    std::string v = Encode(i1, "-1");
    ASSERT_TRUE(Increment(i1, v));
    EXPECT_EQ(Decode(i1, v), "0");
    v = Encode(i1, "127");
    ASSERT_TRUE(Increment(i1, v));
    EXPECT_EQ(Decode(i1, v), "-128");
}

// Rows found by several columns at once are those whose every column reads as the text, whatever
// changed them; the change count moves with every change of the table's rows, by any path.
TEST_F(SimFixture, RowsFoundBySeveralColumnsAndTheTablesChangeCount)
{
    auto scan = [&](const std::string& firm, const std::string& kind, const std::string& name) {
        std::vector<std::uint32_t> out;
        for (const auto& [id, a] : ds.Select("Asset", "firm_name", firm, {"active_type", "name"}))
            if (a.at("active_type") == kind && a.at("name") == name) out.push_back(id);
        return out;
    };
    const auto firmOf = ds.Select("Asset", "id", "1", {"firm_name", "active_type", "name"}).begin()->second;
    const std::string firm = firmOf.at("firm_name"), kind = firmOf.at("active_type"), name = firmOf.at("name");
    auto found = [&](const std::string& f, const std::string& k, const std::string& n) {
        return ds.FindRows("Asset", {{"firm_name", f}, {"active_type", k}, {"name", n}});
    };
    ASSERT_FALSE(scan(firm, kind, name).empty());
    EXPECT_EQ(found(firm, kind, name), scan(firm, kind, name));
    EXPECT_TRUE(found(firm, kind, "NO SUCH").empty());
    EXPECT_TRUE(found(firm, kind, name + "X").empty());
    EXPECT_TRUE(found(firm, "", name).empty());
    EXPECT_TRUE(ds.FindRows("Asset", {{"firm_name", firm}, {"no_such_column", "1"}}).empty());
    // Texts that are not the column's own form (an id with a leading zero) still compare as texts.
    EXPECT_TRUE(ds.FindRows("Asset", {{"id", "01"}}).empty());
    EXPECT_EQ(ds.FindRows("Asset", {{"id", "1"}}), std::vector<std::uint32_t>{1});

    std::uint64_t count = ds.Changes("Asset");
    auto moved = [&] {
        const std::uint64_t now = ds.Changes("Asset");
        const bool changed = now != count;
        count = now;
        return changed;
    };
    const std::uint32_t id = ds.AddRow("Asset", {{"firm_name", firm}, {"active_type", kind}, {"name", name}});
    EXPECT_TRUE(moved());
    EXPECT_EQ(found(firm, kind, name), scan(firm, kind, name));
    EXPECT_EQ(found(firm, kind, name).back(), id);
    ASSERT_TRUE(ds.UpdateRow("Asset", id, {{"name", "OTHER"}}));
    EXPECT_TRUE(moved());
    EXPECT_EQ(found(firm, kind, "OTHER"), std::vector<std::uint32_t>{id});
    EXPECT_EQ(found(firm, kind, name), scan(firm, kind, name));
    ds.GetValue("Asset", id, "name");
    ds.Select("Asset", "firm_name", firm);
    EXPECT_FALSE(moved()); // reading changes nothing
    ASSERT_TRUE(ds.DeleteRow("Asset", id));
    EXPECT_TRUE(moved());
    ds.Reload("Asset");
    EXPECT_TRUE(moved());
    ds.Burst("Asset", "free", 3);
    EXPECT_TRUE(moved());
    EXPECT_FALSE(moved());
    DataServer other;
    EXPECT_NE(other.Id(), ds.Id());

    // The key count moves when a row comes or goes or a column looked up by changes, not when
    // only other columns change.
    const std::uint64_t keys = ds.KeyChanges("Asset");
    const std::uint32_t first = found(firm, kind, name).front();
    ASSERT_TRUE(ds.UpdateRow("Asset", first, {{"free", "12.00"}}));
    EXPECT_EQ(ds.KeyChanges("Asset"), keys);
    ASSERT_TRUE(ds.UpdateRow("Asset", first, {{"name", "RENAMED"}}));
    EXPECT_GT(ds.KeyChanges("Asset"), keys);
    EXPECT_EQ(found(firm, kind, "RENAMED"), std::vector<std::uint32_t>{first});
    const std::uint64_t renamed = ds.KeyChanges("Asset");
    const std::uint64_t names = ds.Changes("Asset", {"name", "code"});
    ds.Burst("Asset", "free", 2);
    EXPECT_EQ(ds.Changes("Asset", {"name", "code"}), names); // only other columns changed
    EXPECT_GT(ds.Changes("Asset", {"free"}), names);
    ASSERT_TRUE(ds.UpdateRowTexts("Asset", first, {{"code", "NEW"}}));
    EXPECT_GT(ds.Changes("Asset", {"name", "code"}), names);
    const std::uint64_t coded = ds.Changes("Asset", {"name"});
    ds.DeleteRow("Asset", first);
    EXPECT_GT(ds.KeyChanges("Asset"), renamed);
    EXPECT_GT(ds.Changes("Asset", {"name"}), coded); // a row went
}

TEST_F(SimFixture, LoadGeneratorUpdatesRowsUntilStopped)
{
    ASSERT_EQ(Open(8, 1, "Quote", "price", "issue_name", "", ""), "");
    std::mutex mutex;
    std::size_t updates = 0;
    std::vector<std::uint8_t> lastBody;
    ds.SetSender([&](const std::string&, std::uint16_t type, std::vector<std::uint8_t> body) {
        std::lock_guard<std::mutex> lock(mutex);
        if (type == 0x860C) ++updates, lastBody = std::move(body);
    });
    ds.StartLoad("Quote", "price", 5000);
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (updates >= 20) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ds.StopLoad();
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_GE(updates, 20u);
    const std::size_t stopped = updates;
    ASSERT_EQ(lastBody.size(), 16u); // id, row id, one 16.5 price
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    lock.lock();
    EXPECT_EQ(updates, stopped);
}
