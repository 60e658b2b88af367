// The market-maker check (schedule, count, the fired alert) and the activation codes.
#include "AlertFiring.h"
#include "AlertTables.h"
#include "AlertsTestSupport.h"

#include "XHandle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using alertstest::OfflineEnv;

// Option 0 is due at every wake, option 1 once three wakes have passed since the last check,
// option 2 after twelve; other options are never due. With last = 3, wake 5 is too early (5 - 3 =
// 2) and wake 6 is due. At five minutes a wake that makes a quarter of an hour and an hour.
TEST(MMCheck, Schedule)
{
    struct Case {
        std::int32_t option;
        std::int64_t wake;
        std::int64_t last;
        bool due;
    };
    const Case cases[] = {
        {0, 0, 0, true}, {0, 7, 6, true},    {1, 2, 0, false},  {1, 3, 0, true},  {1, 5, 3, false},
        {1, 6, 3, true}, {2, 11, 0, false}, {2, 12, 0, true}, {3, 100, 0, false}, {-1, 100, 0, false},
    };
    for (const Case& c : cases) EXPECT_EQ(MMCheckDue(c.option, c.wake, c.last), c.due) << c.option << " " << c.wake;
}

// Wakes the worker at once; runs a hook before each wake (with its index) and stops after `wakes`.
class ScriptedWaiter final : public AlertWorkerWaiter {
public:
    ScriptedWaiter(int wakes, std::function<void(int)> hook) : wakes_(wakes), hook_(std::move(hook)) {}
    // The worker runs on for as long as this returns true. Returning false after the scripted
    // number of wakes is what lets MMCheckThread return to the test.
    bool Wait(std::int64_t ms) override
    {
        // The worker must ask for five minutes each time; the schedule counts in these steps.
        EXPECT_EQ(ms, 300000);
        if (count_ >= wakes_ || stopped_) return false;
        // The hook gets the number before the increment, so the first wake is 0, and it has
        // finished before the worker acts on that wake.
        hook_(count_++);
        return true;
    }
    void Stop() override { stopped_ = true; }

private:
    int wakes_;
    std::function<void(int)> hook_;
    int count_ = 0;
    // Atomic, so that Stop may be called from a thread other than the one inside Wait.
    std::atomic<bool> stopped_{false};
};

// Kind 4 counts only while it is enabled and its Activity is not 0; the option selects the
// interval.
CAlertItem MMDef(std::int32_t option)
{
    CAlertItem d;
    d.Type = 4;
    d.Enabled = 1;
    d.Activity = 1;
    d.Option = option;
    return d;
}

// Wake 3 would be the first check, but the definitions are locked then and the attempt times out.
// It still counts as the last check, so the next ones come at 6, 9 and 12. If it did not count,
// wake 4 would already check.
TEST(MMCheck, FifteenMinuteChecksAndATimeOutMovesTheNextOne)
{
    OfflineEnv offline;
    CAlertsDataEnv& env = *offline.env;
    env.AssignDefinitions({MMDef(1)});
    env.Definitions.SetTimeoutMs(20);
    // Wake numbers of the checks: each check fires (no marked instrument at all).
    std::vector<int> checks;
    std::size_t fired = 0;
    // Kept outside the hook because the thread is started in one call of it and joined in the
    // next.
    std::unique_ptr<std::thread> holder;
    std::atomic<bool> held{false}, release{false};
    auto hook = [&](int wake) {
        // Before wake w runs, the alerts seen so far came from wake w-1.
        if (env.LogAlerts.records.size() > fired) checks.push_back(wake - 1);
        fired = env.LogAlerts.records.size();
        // The lock is held from before wake 3 until before wake 4, so exactly one check meets it.
        // Waiting for held makes sure that the lock is really taken when the worker goes on.
        if (wake == 3) {
            holder = std::make_unique<std::thread>([&] {
                AlertsEnvLock hold(env.Definitions);
                held = true;
                while (!release) std::this_thread::yield();
            });
            while (!held) std::this_thread::yield();
        }
        if (wake == 4) {
            release = true;
            holder->join();
        }
    };
    // Fourteen wakes, 0 to 13: the alert of wake 12 is noticed by the hook of wake 13, so with
    // fewer the last check would be missed.
    ScriptedWaiter waiter(14, hook);
    // The worker's function runs on the test's own thread and returns when the waiter says false,
    // which is why the hook can use the plain local variables.
    MMCheckThread(env, waiter, [] { return QStringLiteral("OWN"); });
    EXPECT_EQ(checks, (std::vector<int>{6, 9, 12}));
    ASSERT_FALSE(env.LogAlerts.records.empty());
    // The feeds are empty, so the count is 0 and each check that gets through fires.
    const CAlertItem& a = env.LogAlerts.records[0];
    EXPECT_EQ(a.Message, QStringLiteral("You have less than 5 double-sided quotes for MM securities!"));
    EXPECT_EQ(a.ImageId, 1184);
    EXPECT_EQ(a.MaskId, 1185);
    ASSERT_EQ(a.Lines.size(), 2u);
    EXPECT_EQ(a.Lines[0].WidthPercent, 15);
    EXPECT_EQ(a.Lines[0].Format, 0x811);
    EXPECT_EQ(a.Lines[0].Background, 0xD4C4B4u);
    EXPECT_EQ(a.Lines[1].Background, 0xF4F4CCu);
    // The alert takes the current time, so the test asks only that there is one.
    EXPECT_FALSE(PackedTimeIsEmpty(a.FiredTime));
}

// The definitions are searched from the last one. The disabled one and the one without activity
// are passed over, and the option 2 definition is taken, which needs twelve wakes. If the first
// definition counted too, it would fire at each of the five.
TEST(MMCheck, OnlyTheLastEnabledKindFourDefinitionCounts)
{
    OfflineEnv offline;
    CAlertsDataEnv& env = *offline.env;
    CAlertItem off = MMDef(0);
    off.Enabled = 0;
    CAlertItem idle = MMDef(0);
    idle.Activity = 0;
    // The hourly one is the last that counts: nothing is due within five wakes.
    env.AssignDefinitions({MMDef(0), MMDef(2), off, idle});
    ScriptedWaiter waiter(5, [](int) {});
    MMCheckThread(env, waiter, [] { return QStringLiteral("OWN"); });
    EXPECT_TRUE(env.LogAlerts.records.empty());
}

// The properties are a list of tokens in one text; the market-maker token has to be one of them
// for the instrument to count.
AlertIssueRow Marked(const QString& name, std::uint32_t id, const char* properties)
{
    AlertIssueRow r;
    r.id = id;
    r.name = name;
    r.properties = QString::fromUtf8(properties);
    return r;
}

// A quote with just what the count looks at: instrument, side and firm. The firm is the own one
// unless a test names another.
AlertQuoteRow Q(std::uint32_t id, const QString& issue, bool ask, const char* firm = "OWN")
{
    AlertQuoteRow q;
    q.id = id;
    q.issueName = issue;
    q.isAsk = ask ? 1 : 0;
    q.firmName = QString::fromUtf8(firm);
    return q;
}

TEST(MMCheck, CountsMarkedInstrumentsWithBothSidesOfTheOwnFirm)
{
    // Four and five lie on either side of the limit: four two-sided instruments raise the alert,
    // five do not.
    for (int marked : {4, 5}) {
        OfflineEnv offline;
        CAlertsDataEnv& env = *offline.env;
        {
            DSLockGuard lock(offline.manager);
            std::uint32_t id = 1;
            for (int i = 0; i < marked; ++i) {
                const QString name = QStringLiteral("MM%1").arg(i);
                // Every second instrument has the token after another one, with a semicolon, a
                // space and a tab between, so the count has to split and trim the text.
                AlertIssueRow r = Marked(name, id++, i % 2 ? "REPO; \tBLUE" : "BLUE");
                env.IssueFeed->InsertRow(r);
                AlertQuoteRow bid = Q(id++, name, false), ask = Q(id++, name, true);
                env.QuoteFeed->InsertRow(bid);
                env.QuoteFeed->InsertRow(ask);
            }
            // Not counted: unmarked, two bids without an ask, another firm's ask, a token inside a word.
            AlertIssueRow plain = Marked(QStringLiteral("PLAIN"), id++, "REPO");
            AlertIssueRow bids = Marked(QStringLiteral("BIDS"), id++, "BLUE");
            AlertIssueRow other = Marked(QStringLiteral("OTHER"), id++, "BLUE");
            AlertIssueRow word = Marked(QStringLiteral("WORD"), id++, "BLUEISH");
            for (AlertIssueRow* r : {&plain, &bids, &other, &word}) env.IssueFeed->InsertRow(*r);
            // A braced list is evaluated from left to right, so the ids go up in the order written
            // and none is used twice.
            std::vector<AlertQuoteRow> quotes = {Q(id++, QStringLiteral("PLAIN"), false), Q(id++, QStringLiteral("PLAIN"), true),
                                                 Q(id++, QStringLiteral("BIDS"), false), Q(id++, QStringLiteral("BIDS"), false),
                                                 Q(id++, QStringLiteral("OTHER"), false), Q(id++, QStringLiteral("OTHER"), true, "ELSE"),
                                                 Q(id++, QStringLiteral("WORD"), false), Q(id++, QStringLiteral("WORD"), true)};
            for (AlertQuoteRow& q : quotes) env.QuoteFeed->InsertRow(q);
        }
        // Equality, not a minimum: any of the four extra instruments slipping in would raise the
        // count above the expected number.
        EXPECT_EQ(CountTwoSidedMMInstruments(env, QStringLiteral("BLUE"), QStringLiteral("OWN")), marked);
        EXPECT_EQ(CountTwoSidedMMInstruments(env, QStringLiteral("BLUE"), QStringLiteral("NOBODY")), 0);
        // An empty token counts nothing, although it could be taken to match every instrument.
        EXPECT_EQ(CountTwoSidedMMInstruments(env, QString(), QStringLiteral("OWN")), 0);

        env.AssignDefinitions({MMDef(0)});
        // Option 0 is due at each wake, so a single wake gives a single check and at most one
        // alert.
        ScriptedWaiter waiter(1, [](int) {});
        MMCheckThread(env, waiter, [] { return QStringLiteral("OWN"); });
        EXPECT_EQ(env.LogAlerts.records.size(), marked < 5 ? 1u : 0u) << marked;
    }
}

// The code depends on the kind first. Kind 4 gives 0. Kind 3 gives 6 when its message is shown and
// 0 when not.
TEST(Activation, CodeTable)
{
    struct Case {
        std::int32_t type;
        std::int32_t flag;
        std::int32_t show;
        std::int32_t priceKind;
        std::int32_t option;
        int code;
    };
    // For the price and quote kinds with the flag set, a shown message gives 3 for the bid and 4
    // for the ask, and a hidden one gives 0. With the flag clear the option decides alone: 0 gives
    // 0, 1 gives 1, and 2 as well as 7 give 2.
    const Case cases[] = {
        {1, 1, 1, 2, 0, 3}, {1, 1, 1, 4, 0, 4}, {1, 1, 0, 2, 2, 0}, {6, 1, 1, 2, 0, 3}, {2, 0, 1, 2, 1, 1},
        {5, 0, 0, 4, 2, 2}, {1, 0, 1, 2, 7, 2}, {1, 0, 1, 2, 0, 0}, {3, 0, 1, 0, 0, 6}, {3, 1, 0, 0, 1, 0},
        {4, 1, 1, 2, 1, 0},
    };
    for (const Case& c : cases) {
        CAlertItem a;
        a.Type = c.type;
        a.ActivationFlag = c.flag;
        a.ShowMessage = c.show;
        a.PriceKind = c.priceKind;
        a.Option = c.option;
        EXPECT_EQ(AlertActivationCodeOf(a), c.code) << c.type << c.flag << c.show << c.priceKind << c.option;
    }
}

// A callback is in place and counts its calls, so the zero at the end shows that Activate stops at
// RowId 0 before reaching it.
TEST(Activation, WithoutRowOrCallbackNothingIsAsked)
{
    OfflineEnv offline;
    int calls = 0;
    offline.env->SetActivationTarget(4, QStringLiteral("BRENK"), QStringLiteral("BLUE"), nullptr,
                                     [&](int, void*, CFEDataObject&) { return ++calls; });
    CAlertItem a;
    a.Type = 1;
    a.ActivationFlag = 1;
    a.ShowMessage = 1;
    a.RowId = 0; // kind-4 alerts and quotes of unknown instruments
    a.Activate(offline.env->GetActivationTarget(), 1, nullptr);
    EXPECT_EQ(calls, 0);
    // The target takes two texts side by side; reading both back would reveal them being swapped.
    EXPECT_EQ(offline.env->GetMarketMakerToken(), QStringLiteral("BLUE"));
    EXPECT_EQ(offline.env->GetOwnSourceName(), QStringLiteral("BRENK"));
}

} // namespace
