// The Data-Server client against the simulator on loopback: scheme, key ranges, live changes,
// close, a restart of the simulator, and an open made while the lock is held.
#include "DsTestSupport.h"
#include "SimDsFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <set>
#include <thread>

using namespace dstest;
using vorna::sim::DataServerService;

namespace {

// A subscription that keeps its rows like a table cache would, under the Data-Server lock, and
// wakes waiters on each event.
class MirrorSource : public DSDataSource {
public:
    using DSDataSource::DSDataSource;
    std::map<std::uint32_t, std::string> rows; // id -> first text field
    int begins = 0, synced = 0, replEnds = 0, updates = 0, deletes = 0, adds = 0, disconnects = 0;
    std::vector<std::string> deletedText;

    void OnBegin() override { Touch([&] { rows.clear(), ++begins; }); }
    void OnAddRow(RowReader& r) override { Touch([&] { rows[r.GetRowId()] = Text(r), ++adds; }); }
    void OnUpdateRow(RowReader& r) override { Touch([&] { rows[r.GetRowId()] = Text(r), ++updates; }); }
    void OnDeleteRow(RowReader& r) override
    {
        Touch([&] {
            deletedText.push_back(Text(r));
            rows.erase(r.GetRowId()), ++deletes;
        });
    }
    void OnSynchronized() override { Touch([&] { ++synced; }); }
    void OnReplEnd() override { Touch([&] { ++replEnds; }); }
    void OnDisconnected() override { Touch([&] { ++disconnects; }); }

    // Waits (real time, bounded) until pred holds; pred runs under the Data-Server lock.
    bool WaitFor(const std::function<bool()>& pred, int ms = 5000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            {
                DSLockGuard lock(GetManager());
                if (pred()) return true;
            }
            if (std::chrono::steady_clock::now() >= until) return false;
            // Never wait here with the Data-Server lock held (the hooks take mutex_ under it).
            std::unique_lock<std::mutex> wait(mutex_);
            cv_.wait_for(wait, std::chrono::milliseconds(5));
        }
    }

private:
    template <class F> void Touch(F f)
    {
        f();
        std::lock_guard<std::mutex> lock(mutex_);
        cv_.notify_all();
    }
    // Every field of these tests is a narrow text: read them and join them with "|".
    std::string Text(RowReader& r)
    {
        std::string all;
        for (int i = 0; i < fields; ++i) {
            const char* t = r.GetNextString();
            if (!all.empty()) all += "|";
            all += t ? t : "<null>";
        }
        return all;
    }
    std::mutex mutex_;
    std::condition_variable cv_;

public:
    int fields = 1; // text fields per row
};

struct Loopback : vornatest::SimDsFixture {
    Loopback() : SimDsFixture(Options()) {}

    static vornatest::SimDsOptions Options()
    {
        vornatest::SimDsOptions o;
        o.dirPrefix = "dsclient";
        o.user.name = "DSTEST@ROOT";
        o.linkTimeoutMs = 1000; // slow builds (sanitizers) must not see a lost link
        o.clockStartMs = 5000000;
        o.scheme = vornatest::SimDsOptions::Scheme::Made;
        return o;
    }

    // As another simulated service reaches it, from the router's thread.
    vorna::sim::DataServer* DataFromHost()
    {
        vorna::sim::DataServer* found = nullptr;
        router->Run([&](vorna::sim::ServiceHost& host) { found = DataServerService::Of(host); });
        return found;
    }
};

} // namespace

TEST_F(Loopback, SchemeIsReadAtStart)
{
    ASSERT_TRUE(scheme->Open(true));
    EXPECT_EQ(DataFromHost(), &Data());
    EXPECT_EQ(scheme->GetScheme()->tablesCount, 24u);
    EXPECT_EQ(scheme->FieldType("News", "body"), 'o');
    EXPECT_EQ(scheme->FieldType("issue", "FRAC"), 'i');
    EXPECT_EQ(scheme->FieldType("Quote", "price"), 'd');
}

TEST_F(Loopback, RangeThenLiveChangesThenCloseStopsThem)
{
    ASSERT_TRUE(scheme->Open(true));
    manager.SetScheme(scheme.get()); // rows are checked against it
    MirrorSource currencies(manager);
    currencies.fields = 2;
    currencies.Open(".ds", DSDataSource::Dynamic, "Registry", "item_name,item_value", "section", "bl_currency",
                    "bl_currency", 0);
    ASSERT_TRUE(currencies.WaitFor([&] { return currencies.synced == 1; }));
    std::set<std::uint32_t> got, want;
    for (auto id : Data().FindRows("Registry", "section", "bl_currency")) want.insert(id);
    const auto usd = Data().FindRows("Registry", "item_name", "USD").at(0);
    {
        DSLockGuard hold(manager); // the rows are read under the lock, as a window would
        EXPECT_EQ(currencies.GetState(), DSDataSource::Opened);
        EXPECT_EQ(currencies.replEnds, 1);
        for (const auto& [id, text] : currencies.rows) got.insert(id);
        EXPECT_EQ(got, want);
        EXPECT_EQ(currencies.rows[usd], "USD|0.010811");
    }

    Data().AddRow("Registry", {{"section", "bl_day"}, {"item_name", "off"}, {"item_value", "2024/07/01"}}); // elsewhere
    Data().UpdateRow("Registry", usd, {{"item_value", "0.010741"}});
    const auto gbp = Data().AddRow("Registry", {{"section", "bl_currency"}, {"item_name", "GBP"}, {"item_value", "118"}});
    Data().DeleteRow("Registry", gbp);
    ASSERT_TRUE(currencies.WaitFor([&] { return currencies.deletes == 1; }));
    {
        DSLockGuard hold(manager);
        EXPECT_EQ(currencies.rows[usd], "USD|0.010741");
        EXPECT_EQ(currencies.adds, static_cast<int>(want.size()) + 1); // the load and GBP, not bl_day
        EXPECT_EQ(currencies.deletedText, std::vector<std::string>{"GBP|118"});
        EXPECT_EQ(currencies.rows.count(gbp), 0u);
    }

    currencies.Close();
    ASSERT_TRUE(WaitSubscriptions(0));
    // A second subscription sees the next change; the closed one does not.
    MirrorSource probe(manager);
    probe.fields = 2;
    probe.Open(".ds", DSDataSource::Dynamic, "Registry", "item_name,item_value", "section", "bl_currency",
               "bl_currency", 0);
    ASSERT_TRUE(probe.WaitFor([&] { return probe.synced == 1; }));
    Data().UpdateRow("Registry", usd, {{"item_value", "94.000000"}});
    ASSERT_TRUE(probe.WaitFor([&] { return probe.updates == 1; }));
    DSLockGuard lock(manager);
    EXPECT_EQ(currencies.updates, 1);
}

TEST_F(Loopback, NumericKeyRangeGetsExactlyItsRows)
{
    MirrorSource quotes(manager);
    quotes.fields = 2;
    quotes.Open(".ds", DSDataSource::Dynamic, "Quote", "issue_name,firm_name", "issueID", "3", "12", 0);
    ASSERT_TRUE(quotes.WaitFor([&] { return quotes.synced == 1; }));
    std::set<std::uint32_t> got, want;
    {
        DSLockGuard hold(manager);
        for (const auto& [id, text] : quotes.rows) got.insert(id);
    }
    for (std::uint32_t id = 1; id <= Data().RowCount("Quote"); ++id) {
        const std::string issue = Data().GetValue("Quote", id, "issueID");
        if (!issue.empty() && std::stoi(issue) >= 3 && std::stoi(issue) <= 12) want.insert(id);
    }
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(got, want);
}

TEST_F(Loopback, SimulatorRestartTurnsSourcesBackToWaitingAndTheyReload)
{
    MirrorSource firms(manager);
    firms.Open(".ds", DSDataSource::Dynamic, "Firm", "name", "name", nullptr, nullptr, 0);
    std::size_t before = 0;
    ASSERT_TRUE(firms.WaitFor([&] { return before = firms.rows.size(), firms.synced == 1; }));

    router->Stop();
    ASSERT_TRUE(firms.WaitFor([&] { return firms.GetState() == DSDataSource::Waiting && firms.disconnects == 1; }));
    ASSERT_TRUE(router->Start()) << router->LastError();
    for (int i = 0; i < 500 && !session.IsLoggedIn(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(session.IsLoggedIn());
    Data().AddRow("Firm", {{"name", "NEWCO"}}); // the restarted server has one firm more

    // The library's own login on the new link reopens at once, without waiting out the retry.
    // The new firm comes with the reload or right after it, as a change.
    ASSERT_TRUE(firms.WaitFor([&] { return firms.synced == 2 && firms.rows.size() == before + 1; }));
    DSLockGuard lock(manager);
    EXPECT_EQ(firms.GetState(), DSDataSource::Opened);
    EXPECT_EQ(firms.begins, 2);
}

TEST_F(Loopback, OpenUnderTheHeldLockDoesNotWaitForTheLibrary)
{
    MirrorSource firms(manager);
    {
        // The user-interface thread holds the lock while it opens; the request must go out and the
        // library's thread (delivering the reply and rows) simply waits for the lock.
        DSLockGuard lock(manager, "test");
        firms.Open(".ds", DSDataSource::Dynamic, "Firm", "name", "name", nullptr, nullptr, 0);
        ASSERT_TRUE(WaitSubscriptions(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(firms.synced, 0);
    }
    const std::size_t all = Data().RowCount("Firm");
    ASSERT_TRUE(firms.WaitFor([&] { return firms.synced == 1 && firms.rows.size() == all; }));
}

TEST_F(Loopback, StaticSourceLoadsOnceAndSendsNoClose)
{
    MirrorSource firms(manager);
    firms.Open(".ds", DSDataSource::Static, "Firm", "name", "name", "A", "C", 0);
    std::size_t loaded = 0;
    ASSERT_TRUE(firms.WaitFor([&] { return loaded = firms.rows.size(), firms.synced == 1; }));
    EXPECT_EQ(Data().SubscriptionCount(), 0u); // a one-time read
    EXPECT_GT(loaded, 0u);
    Data().AddRow("Firm", {{"name", "BETA"}});
    firms.Close();
    MirrorSource probe(manager); // ordering marker: the probe's load comes after anything sent before
    probe.Open(".ds", DSDataSource::Static, "Firm", "name", "name", "A", "C", 0);
    ASSERT_TRUE(probe.WaitFor([&] { return probe.synced == 1; }));
    DSLockGuard lock(manager);
    EXPECT_EQ(firms.rows.size(), loaded);
    EXPECT_EQ(probe.rows.size(), loaded + 1);
}

namespace {

// A router whose queue of one receiver holds a few megabytes, far less than a big table's load.
struct BigLoad : vornatest::SimDsFixture {
    BigLoad() : SimDsFixture(Options()) {}
    static vornatest::SimDsOptions Options()
    {
        vornatest::SimDsOptions o = Loopback::Options();
        o.dirPrefix = "dsbigload";
        o.queueBytes = 8u << 20;
        // The load keeps the router's thread busy for long: on a starved machine its heartbeat answers
        // may come late, which is not the disconnection this test watches for (a client the router
        // cuts hears so at once: a cut frame, or the answer to its next heartbeat).
        o.linkTimeoutMs = 5000;
        o.otherUsers = {vornatest::SimUser{"OTHER@ROOT", "pw2", "-"}};
        return o;
    }
};

} // namespace

// A table whose load is several times the router's queue of one receiver: the load goes out as the
// receiver takes it, so every row arrives and the link stays up, and every request another client
// sends meanwhile is answered.
TEST_F(BigLoad, ATableLargerThanTheReceiversQueueLoadsWholeWhileOthersAreAnswered)
{
    constexpr std::uint32_t kRows = 300000;
    std::vector<vorna::sim::RowValues> rows(kRows);
    for (std::uint32_t i = 0; i < kRows; ++i)
        rows[i] = {{"id", std::to_string(i + 1)}, {"issue_name", "I" + std::to_string(i % 500)}, {"firm_name", "F" + std::to_string(i % 7)}};
    Data().Reload("Quote", rows);

    CommServSession other;
    CommServSettings settings;
    settings.endpoint = router->Endpoint();
    ASSERT_TRUE(other.Open(settings));
    ASSERT_TRUE(other.Identify("OTHER@ROOT", "pw2", "XP"));

    MirrorSource quotes(manager);
    quotes.fields = 2;
    quotes.Open(".ds", DSDataSource::Dynamic, "Quote", "issue_name,firm_name", "issue_name", nullptr, nullptr, 0);
    // Echoes to a service through the same router from the open until the load is over (and at least
    // a few, however fast the load goes): each one is answered, whenever it came.
    constexpr int kLeastEchoes = 20;
    int answered = 0;
    for (bool loading = true; loading || answered < kLeastEchoes;) {
        {
            DSLockGuard lock(manager);
            loading = quotes.synced == 0 && quotes.disconnects == 0;
        }
        CommServMsg request, reply;
        CommServConstructMsg(&request);
        CommServConstructMsg(&reply);
        CommServSetMsgToAddress(&request, "SIM.test");
        request.type = 1;
        const std::uint32_t n = static_cast<std::uint32_t>(answered);
        CommServSetMsgBody(&request, &n, sizeof n);
        ASSERT_TRUE(other.SendMsg(&request, &reply)) << CommServGetLastError();
        ASSERT_EQ(CommServGetReplyError(&reply), nullptr);
        ASSERT_EQ(reply.bodyLength, sizeof n);
        EXPECT_EQ(std::memcmp(reply.body, &n, sizeof n), 0);
        CommServDestructMsg(&request);
        CommServDestructMsg(&reply);
        ++answered;
    }
    ASSERT_TRUE(quotes.WaitFor([&] { return quotes.synced == 1; }));
    DSLockGuard lock(manager);
    EXPECT_EQ(quotes.disconnects, 0);
    EXPECT_TRUE(session.IsLinkUp());
    EXPECT_GE(answered, kLeastEchoes);
    ASSERT_EQ(quotes.rows.size(), kRows);
    EXPECT_EQ(quotes.adds, static_cast<int>(kRows));
    EXPECT_EQ(quotes.rows.begin()->second, "I0|F0");
    EXPECT_EQ(quotes.rows.rbegin()->second, "I499|F0"); // row 300000
}
