// Messages a trader forges to steer the administrator's workstation, through the simulator's router
// with its Data Server: the program's own connection module, callback and Data-Server client, logged
// in as ROOT@ADMIN with one table open; a second connection, logged in as BRKA@TRADER, posts every
// kind of message the workstation obeys to it. The router stamps the true sender, so the trader's
// messages change nothing (the table's subscription, the connection's flags, the clock, the
// windows) and the log tells of each kind once; the same messages from the system are obeyed.
#include "SimRouterFixture.h"

#include "DSConnectionManager.h"
#include "DataServer.h"
#include "PackedTime.h"
#include "RowReader.h"
#include "SenderRefusals.h"
#include "WindowMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

using namespace conntest;
using vornatest::WaitUntil;

namespace {

// The program's view of one table: every event it was given.
class RecordingTable final : public DSDataSource {
public:
    using DSDataSource::DSDataSource;
    std::vector<std::string> Events()
    {
        std::lock_guard lock(mutex_);
        return events_;
    }
    bool Saw(const std::string& event)
    {
        auto all = Events();
        return std::find(all.begin(), all.end(), event) != all.end();
    }

    void OnError(const char* text) override { Add(std::string("error ") + text); }
    void OnBegin() override { Add("begin"); }
    void OnAddRow(RowReader& r) override { Add("add " + std::to_string(r.GetRowId())); }
    void OnUpdateRow(RowReader& r) override { Add("update " + std::to_string(r.GetRowId())); }
    void OnDeleteRow(RowReader& r) override { Add("delete " + std::to_string(r.GetRowId())); }
    void OnSynchronized() override { Add("sync"); }
    void OnDisconnected() override { Add("disconnected"); }
    void OnReplBegin() override { Add("replbegin"); }
    void OnReplEnd() override { Add("replend"); }

private:
    void Add(std::string e)
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(e));
    }
    std::mutex mutex_;
    std::vector<std::string> events_;
};

class ForgedSenders : public SimRouterTest {
protected:
    void SetUp() override
    {
        StartLoggedIn();
        if (HasFatalFailure())
            return;
        table_ = std::make_unique<RecordingTable>(TheDSConnectionManager());
        table_->Open(".ds", DSDataSource::Dynamic, "Registry", "section,item_name,item_value", "section",
                     "bl_currency", "bl_currency", 0);
        ASSERT_TRUE(WaitUntil([&] { return table_->Saw("sync"); })) << "the table never loaded";
        target_.Take();
    }

    void TearDown() override
    {
        table_.reset();
        SimRouterTest::TearDown();
    }

    // The log lines that tell of dropped messages, by what was dropped.
    std::map<std::string, std::vector<std::string>> Dropped()
    {
        std::map<std::string, std::vector<std::string>> out;
        for (const std::string& line : Log())
            if (line.rfind("Dropped ", 0) == 0) out[line.substr(8, line.find(": ") - 8)].push_back(line);
        return out;
    }

    // The program has handled everything sent to it before: the Data Server's clock, posted after,
    // has come through.
    void AfterAllArrived(std::int32_t delta)
    {
        SimOut time;
        time.header = COMMSERV_HEADER_TEXT;
        time.type = 0x8324;
        time.body = {0xEA, 0x07, 12, 17, 10, 0, static_cast<std::uint8_t>(delta)}; // 2026/12/17 10:00:<delta>
        ASSERT_TRUE(router_->Post(".ds", kSimProgram, time));
        ASSERT_TRUE(WaitUntil([delta] { return CommConnection::GetDelta() == delta; }));
    }

    using SimOut = vorna::sim::SimOut;
    std::unique_ptr<RecordingTable> table_;
};

TEST_F(ForgedSenders, ATradersForgedMessagesChangeNothingAndAreLoggedOnceByKind)
{
    LocalTimeSource old = SetLocalTimeSource([] { return LocalDateTime{2026, 12, 17, 10, 0, 0, 0}; });
    AfterAllArrived(1);
    const auto eventsBefore = table_->Events();

    Peer trader;
    ASSERT_TRUE(trader.LogIn(router_->Endpoint(), "BRKA@TRADER", "trader1")) << CommServGetLastError();
    // Ids are numbered from the program's start: a trader tries a range around them.
    const std::uint32_t id = table_->GetConnectionId();
    const std::uint32_t first = id - 20, last = id + 20;
    for (std::uint32_t to = first; to <= last; ++to) {
        trader.Post(0, DSMsg::Begin, "44c", to, 0u, "");
        trader.Post(0, DSMsg::AddRow, "44ccc", to, 900u, "bl_currency", "USD", "1.000000");
        trader.Post(0, DSMsg::UpdateRow, "44ccc", to, 1u, "bl_currency", "USD", "1.000000");
        trader.Post(0, DSMsg::DeleteRow, "44", to, 1u);
        trader.Post(0, DSMsg::ReplBegin, "4", to);
        trader.Post(0, DSMsg::ReplEnd, "4", to);
        trader.Post(0, DSMsg::Error, "4c", to, "table closed");
        trader.Post(0, DSMsg::Synchronized, "4", to);
    }
    trader.Post(0, DSMsg::LockMarker);
    for (int i = 0; i < 200; ++i)
        trader.Post(0, 0x8700, "c", "Trading halted. Call +7 495 000-00-00 at once");
    trader.Post(0, 0x8701, "c", "MARKET CLOSED");
    trader.Post(0, 0x8324, "211111", 2031, 1, 2, 10, 0, 0);
    trader.Post(0, 0x8702, "c", "37");
    trader.Post(0, 0x8702, "c", "");
    trader.Post(COMMSERV_CLASS_SYSTEM, COMMSERV_EV_GONE_LIST, "cc", ".ds", "");
    trader.Post(COMMSERV_CLASS_SYSTEM, COMMSERV_EV_CONNECTED_LIST);
    trader.Post(COMMSERV_CLASS_SYSTEM, COMMSERV_EV_DISCONNECTED);
    trader.Post(COMMSERV_CLASS_SYSTEM, COMMSERV_EV_LOGINFAILED, "c", "Wrong user name or password");
    trader.Post(COMMSERV_CLASS_SYSTEM, COMMSERV_EV_ERROR, "c", "CONNECTFAILED down");
    trader.Post(COMMSERV_CLASS_SYSTEM, COMMSERV_EV_CONNECTED, "c", "msgcurver=60 msgprevver=60");
    trader.Post(COMMSERV_CLASS_TEXT, 0, "c", "exit");
    trader.Post(COMMSERV_CLASS_TEXT, 0xFFFE, "c", "LOGINFAILED wrong password");
    trader.Post(COMMSERV_CLASS_TEXT, 0xFFFE, "c", "CONNECTFAILED no route");
    trader.Sync();
    AfterAllArrived(2);

    EXPECT_EQ(table_->Events(), eventsBefore) << "the trader's events reached the table";
    EXPECT_TRUE(CommConnection::IsConnected());
    EXPECT_TRUE(CommConnection::IsLoggedIn());
    EXPECT_FALSE(LoginDialogState::Instance().loginRequested);
    EXPECT_EQ(CommConnection::GetDelta(), 2) << "only the Data Server's clock counts";
    const auto posts = target_.Take();
    EXPECT_TRUE(posts.empty()) << posts.size() << " windows were told something, the first " << posts[0].message;

    // Each kind once, with its count and the sender's address, once the burst is over.
    const std::map<std::string, int> expected = {
        {"Data-Server events", 8 * static_cast<int>(last - first + 1) + 1},
        {"server error texts (0x8700)", 200},
        {"server status texts (0x8701)", 1},
        {"server times (0x8324)", 1},
        {"load progress messages (0x8702)", 2},
        {"connection events", 6},
        {"text commands \"exit\"", 1},
        {"text commands \"LOGINFAILED\"", 1},
        {"text commands \"CONNECTFAILED\"", 1},
    };
    ASSERT_TRUE(WaitUntil([&] { return Dropped().size() == expected.size(); }, 30000))
        << Dropped().size() << " kinds of dropped messages logged";
    for (const auto& [kind, lines] : Dropped()) {
        ASSERT_TRUE(expected.count(kind)) << lines[0];
        ASSERT_EQ(lines.size(), 1u) << kind << ": " << lines[1];
        EXPECT_EQ(lines[0].rfind("Dropped " + kind + ": " + std::to_string(expected.at(kind)) + " from \"BRKA@TRADER\" in ", 0), 0u)
            << lines[0];
    }
    for (const std::string& line : Log())
        EXPECT_EQ(line.find("Trading halted"), std::string::npos) << "the trader's text is in the log: " << line;

    // The table still lives: the Data Server's own changes arrive.
    auto& data = router_->Find<vorna::sim::DataServerService>(".ds")->Data();
    const std::vector<std::uint32_t> rows = data.FindRows("Registry", "section", "bl_currency");
    ASSERT_FALSE(rows.empty());
    ASSERT_TRUE(data.UpdateRow("Registry", rows[0], {{"item_value", "2.000000"}}));
    EXPECT_TRUE(WaitUntil([&] { return table_->Saw("update " + std::to_string(rows[0])); }));
    trader.Close();
    SetLocalTimeSource(old);
}

TEST_F(ForgedSenders, AnOperatorsServerTextsAreObeyedButNotItsDataServerEvents)
{
    Peer oper;
    ASSERT_TRUE(oper.LogIn(router_->Endpoint(), "ROOT@OPER", "oper1")) << CommServGetLastError();
    const auto eventsBefore = table_->Events();
    oper.Post(0, DSMsg::Begin, "44c", table_->GetConnectionId(), 0u, "");
    oper.Post(0, DSMsg::Synchronized, "4", table_->GetConnectionId());
    oper.Post(0, 0x8700, "c", "Trading halted");
    oper.Post(0, 0x8701, "c", "MARKET CLOSED");
    oper.Sync();
    std::vector<Posted> posts;
    ASSERT_TRUE(WaitUntil([&] {
        for (Posted& p : target_.Take()) posts.push_back(std::move(p));
        return posts.size() >= 3;
    }));
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[0].window, kMain);
    EXPECT_EQ(posts[0].wparam, POST_SERVER_ERROR);
    EXPECT_EQ(posts[0].Text(), QStringLiteral("Trading halted"));
    EXPECT_EQ(posts[1].window, kProgress);
    EXPECT_EQ(posts[2].window, kMain);
    EXPECT_EQ(posts[2].Text(), QStringLiteral("MARKET CLOSED"));
    EXPECT_EQ(table_->Events(), eventsBefore) << "an operator is not the table's Data Server";
    ASSERT_TRUE(WaitUntil([&] { return Dropped().count("Data-Server events") == 1; }));
    EXPECT_EQ(Dropped()["Data-Server events"][0].rfind("Dropped Data-Server events: 2 from \"ROOT@OPER\" in ", 0), 0u);
    oper.Close();
}

} // namespace
