// The alert environment without a server: the list lock, Start and Save over a profile, firing into
// the box and the log with the log views told, and the alert log file written at exit.
#include "AlertFiring.h"
#include "AlertsTestSupport.h"

#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "Wait.h"
#include "XHandle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

using alertstest::OfflineEnv;
using alertstest::ReadAll;
using alertstest::TempDir;
using alertstest::WriteAll;

// A thread that takes a list and keeps it until told to let go.
class Holder {
public:
    // Returns only when the new thread has the list, so a test can count on it being taken from
    // the next line on. The wait tests held_ under the mutex, so it does not matter which thread
    // gets there first.
    explicit Holder(AlertList& list)
    {
        thread_ = std::thread([this, &list] {
            // Declared before the mutex lock, so it is destroyed after it: the list is let go as
            // the last step of the thread.
            AlertsEnvLock hold(list);
            std::unique_lock<std::mutex> lock(mutex_);
            held_ = true;
            cv_.notify_all();
            // The wait gives up the mutex, which lets the constructor see held_ and the destructor
            // set release_.
            cv_.wait(lock, [this] { return release_; });
        });
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return held_; });
    }
    // Once this returns the list is free again, because the thread has left its scope and been
    // joined.
    ~Holder()
    {
        {
            // The mutex must be free before the join. The thread needs it to wake from its wait,
            // so holding it on would block both sides for good.
            std::lock_guard<std::mutex> lock(mutex_);
            release_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    std::thread::id Id() const { return thread_.get_id(); }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool held_ = false;
    bool release_ = false;
    std::thread thread_;
};

TEST(AlertsEnvLock, NestedHoldIsReleasedByTheOutermostRelease)
{
    AlertList list;
    list.SetTimeoutMs(50);
    {
        AlertsEnvLock outer(list);
        {
            AlertsEnvLock inner(list);
            EXPECT_EQ(list.Owner(), std::this_thread::get_id());
        }
        EXPECT_EQ(list.Owner(), std::this_thread::get_id()); // the inner release leaves it held
    }
    // A default thread id stands for a list that nobody holds.
    EXPECT_EQ(list.Owner(), std::thread::id());
    bool taken = false;
    // A second thread is needed, since this one could take the list again even if it still held
    // it.
    std::thread other([&] {
        AlertsEnvLock hold(list);
        taken = true;
    });
    // The join comes before taken is read, so the plain bool needs no lock.
    other.join();
    EXPECT_TRUE(taken);
}

TEST(AlertsEnvLock, WaiterGivesUpWithCodeSixAndTheOwnerStays)
{
    AlertList list;
    list.SetTimeoutMs(20);
    // The list is held by another thread, because a nested hold by the same thread would succeed
    // at once.
    Holder holder(list);
    try {
        AlertsEnvLock hold(list);
        FAIL() << "the lock was taken";
    } catch (const XHandle& x) {
        EXPECT_EQ(x.GetCode(), 6u);
        EXPECT_STREQ(x.GetSource(), "::CAlertsDataEnv");
        EXPECT_EQ(x.GetLine(), 289u);
    }
    // A failed wait must leave the owner as it was.
    EXPECT_EQ(list.Owner(), holder.Id());
}

TEST(AlertsEnvLock, ExceptionInsideTheScopeReleases)
{
    AlertList list;
    try {
        AlertsEnvLock hold(list);
        // What is thrown does not matter: unwinding destroys the lock object on the way to the
        // handler.
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(list.Owner(), std::thread::id());
}

// ---- Start and Save -----------------------------------------------------------------------------

CAlertItem Definition(std::int32_t type, const QString& sound)
{
    CAlertItem d;
    d.Type = type;
    d.Enabled = 1;
    d.Issues.text = QStringLiteral("ABC");
    d.SoundFile = sound;
    return d;
}

TEST(AlertsEnv, StartLoadsAndSaveStoresTheProfile)
{
    TempDir dir;
    const std::string path = dir.File("USER.ini");
    {
        // The inner scope ends the guard before Start reads the same file.
        ProfileWriteGuard guard(path);
        SaveAlertDefinitions({Definition(1, QStringLiteral("b.wav")), Definition(3, QStringLiteral("a.mid")),
                              Definition(6, QStringLiteral("b.wav"))},
                             guard);
        std::vector<FilterSelection> firms(1);
        firms[0].text = QStringLiteral("banks");
        firms[0].mode = FilterSelection::Group;
        firms[0].items = {QStringLiteral("ALPHA")};
        SaveAlertGroups(kFirmGroupPrefix, firms, guard);
        // The order used without a profile is 1, so a stored 0 proves that the value is read.
        guard.WriteInt(u"Alerts", u"Order", 0);
    }
    OfflineEnv offline;
    CAlertsDataEnv& env = *offline.env;
    env.Start(ProfileFile(path));
    // The names come from Start itself, as nothing was written for them above.
    EXPECT_EQ(env.TypeNames.size(), 6u);
    EXPECT_EQ(env.Definitions.records.size(), 3u);
    EXPECT_EQ(env.BoxOrder, 0);
    // The two definitions with b.wav give one entry, and the empty name is always in the set:
    // three entries for three definitions.
    EXPECT_EQ(env.SoundFiles, (std::set<QString>{QString(), QStringLiteral("a.mid"), QStringLiteral("b.wav")}));
    ASSERT_EQ(GetFirmGroups().size(), 1u);
    EXPECT_EQ(GetFirmGroups()[0].text, QStringLiteral("banks"));

    // A one-shot definition disabled during the run and a new order reach the profile at exit.
    env.Definitions.records[0].Enabled = 0;
    env.BoxOrder = 3;
    // The groups are reached through a function and not through the environment, and Save must
    // write their present state as well.
    GetFirmGroups().clear();
    {
        ProfileWriteGuard guard(path);
        env.Save(guard);
    }
    // Read back from disk through a new object, so values kept only in memory would not pass.
    ProfileFile profile(path);
    std::vector<CAlertItem> back;
    LoadAlertDefinitions(back, profile);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].Enabled, 0);
    // The fallback of 1 differs from the expected 3, so a missing key cannot pass.
    EXPECT_EQ(profile.GetInt(u"Alerts", u"Order", 1), 3);
    // An emptied list is stored as a count of 0, which replaces the one group written at the
    // start.
    EXPECT_EQ(profile.GetString(u"Alerts", u"FirmGroup_N"), u"0");
}

TEST(AlertsEnv, StartWithoutProfileGivesDefaults)
{
    TempDir dir;
    OfflineEnv offline;
    // No such file exists. Start must take that as an empty profile and not as an error.
    offline.env->Start(ProfileFile(dir.File("none.ini")));
    EXPECT_TRUE(offline.env->Definitions.records.empty());
    EXPECT_EQ(offline.env->BoxOrder, 1);
    EXPECT_EQ(offline.env->SoundFiles, std::set<QString>{QString()});
}

// ---- firing -------------------------------------------------------------------------------------

class CountingView final : public AlertLogViewSink {
public:
    // A view that answers no is passed over when an alert fires, which the test uses for a view
    // still loading.
    bool WantsReset() const override { return wants; }
    void OnAlertsReset() override { ++resets; }
    void OnEnvironmentGone() override { gone = true; }
    bool wants = true;
    int resets = 0;
    bool gone = false;
};

class CountingBox final : public AlertBoxSink {
public:
    void OnAlertFired() override { ++fired; }
    std::atomic<int> fired{0};
};

TEST(AlertsEnv, FireAppendsToBoxAndLogAndTellsEveryLoadedView)
{
    OfflineEnv offline;
    CAlertsDataEnv& env = *offline.env;
    // Types count from 1, so type 2 takes the second name, "Level", and type 6 lies beyond the
    // list.
    env.SetTypeNames({{QStringLiteral("Price change"), QStringLiteral("d")}, {QStringLiteral("Level"), {}}});
    CountingView first, second, loading;
    loading.wants = false;
    env.AddLogView(&first);
    env.AddLogView(&second);
    env.AddLogView(&loading);

    CAlertItem alert = Definition(2, QString());
    alert.Message = QStringLiteral("A");
    FireAlert(env, alert);
    // The type name is set on the stored record only, so the alert passed in stays as it was.
    EXPECT_TRUE(alert.TypeName.isEmpty()); // the caller keeps its own
    ASSERT_EQ(env.BoxAlerts.records.size(), 1u);
    ASSERT_EQ(env.LogAlerts.records.size(), 1u);
    EXPECT_EQ(env.LogAlerts.records[0].TypeName, QStringLiteral("Level"));
    EXPECT_EQ(first.resets, 1);
    EXPECT_EQ(second.resets, 1);
    EXPECT_EQ(loading.resets, 0);

    // With the box there it is told; the kinds without a name get an empty one.
    CountingBox box;
    env.SetAlertBox(&box);
    FireAlert(env, Definition(6, QString()));
    EXPECT_EQ(box.fired.load(), 1);
    EXPECT_TRUE(env.LogAlerts.records[1].TypeName.isEmpty());
    // The box is a local object, so it is detached before it can go out of scope.
    env.SetAlertBox(nullptr);

    // A view removed in time is not told about the end, while one still listed is.
    env.RemoveLogView(&second);
    // Ends the environment while the views still exist. The env reference is dangling from here
    // on, so only the views may be looked at.
    offline.env.reset();
    EXPECT_TRUE(first.gone);
    EXPECT_FALSE(second.gone);
}

TEST(AlertsEnv, FireWhileTheLogIsHeldTimesOutAndAppendsNothing)
{
    OfflineEnv offline;
    CAlertsDataEnv& env = *offline.env;
    // Only the log's wait is shortened, as the log is the list that will be held.
    env.LogAlerts.SetTimeoutMs(20);
    {
        // The inner scope ends the holder before the lists are examined.
        Holder holder(env.LogAlerts);
        EXPECT_THROW(FireAlert(env, Definition(1, QString())), XHandle);
    }
    // The box was free, yet it must stay empty: an alert goes into both lists or into neither.
    EXPECT_TRUE(env.BoxAlerts.records.empty());
    EXPECT_TRUE(env.LogAlerts.records.empty());
    // The failed call must not leave the box held either.
    EXPECT_EQ(env.BoxAlerts.Owner(), std::thread::id());
}

// ---- the log file ---------------------------------------------------------------------------------

std::string Utf16(const QString& text)
{
    std::string out;
    for (QChar c : text) {
        // Low byte first, so "A" becomes 41 00. No byte-order mark is added.
        out.push_back(static_cast<char>(c.unicode() & 0xFF));
        out.push_back(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

CAlertItem Fired(const char* message)
{
    CAlertItem a = Definition(3, QString());
    a.Message = QString::fromUtf8(message);
    a.FiredTime = PackedTime{2004, 12, 25, 14, 30, 5, 0};
    a.TypeName = QStringLiteral("News");
    return a;
}

TEST(AlertLogFile, NewsLineLayout)
{
    CAlertItem a = Fired("Results of ABCD");
    // Empty columns keep their separators, so the type name stays in the eighth column. The second
    // column is empty although the definition names ABC.
    EXPECT_EQ(AlertLogLine(a), QStringLiteral("25/12/04 14:30:05; ; Results of ABCD; ; ; ; ; News; \r\n"));
    a.Firm = QStringLiteral("ALPHA");
    // The price has a trailing space of its own, and the line keeps it in front of the separator.
    a.Price = QStringLiteral("100.5 ");
    a.Currency = QStringLiteral("USD");
    a.Quantity = QStringLiteral("1,000 (+500)");
    EXPECT_EQ(AlertLogLine(a),
              QStringLiteral("25/12/04 14:30:05; ; Results of ABCD; ALPHA; 100.5 ; USD; 1,000 (+500); News; \r\n"));
}

// Each Run stands for one life of the program over the same folder, so several calls show what
// later runs do with the log of earlier ones. The records are put straight into the log without
// firing. Nothing saves explicitly: the file is written while the owner is destroyed at the end of
// Run, before the scheme and the manager declared above it.
class AlertLogFileExit : public ::testing::Test {
protected:
    // One program run: the environment's log gets these alerts, then the owner ends.
    void Run(const std::vector<const char*>& messages)
    {
        DSConnectionManager manager(nullptr);
        SchemeWrapper scheme(manager);
        CAlerts alerts(nullptr, manager, scheme, config);
        for (const char* m : messages) alerts.Env().LogAlerts.records.push_back(Fired(m));
    }
    // Declared before the two paths, which are built from it.
    TempDir dir;
    std::string config = dir.File("QelGUI.ini");
    std::string base = dir.File("ws");
};

TEST_F(AlertLogFileExit, NoLogfileKeyOrNulKeepsNoLog)
{
    // At this point the configuration file itself does not exist. The next two runs have one
    // without the key and one with NUL.
    Run({"A"});
    WriteAll(config, "[COMMSERV]\nEndpoint=tcp://127.0.0.1:1\n");
    Run({"A"});
    WriteAll(config, "[COMMSERV]\nLOGFILE=NUL\n");
    Run({"A"});
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
    // The configuration is the only file in the folder, so none of the three runs left a log.
    EXPECT_EQ(names, std::vector<std::string>{"QelGUI.ini"});
}

TEST_F(AlertLogFileExit, NewestFirstInUtf16WithoutMarkAndRotatedOverFourRuns)
{
    WriteAll(config, "[COMMSERV]\nLOGFILE=" + base + "\n");
    Run({"A", "B", "C"});
    // The alerts were added as A, B, C and are expected in the opposite order.
    const std::string expected = Utf16(AlertLogLine(Fired("C")) + AlertLogLine(Fired("B")) + AlertLogLine(Fired("A")));
    EXPECT_EQ(ReadAll(base + ".alerts"), expected);
    ASSERT_GE(expected.size(), 2u);
    EXPECT_NE(expected.substr(0, 2), std::string("\xFF\xFE"));

    Run({"second"});
    Run({}); // a run without alerts writes an empty file
    EXPECT_EQ(ReadAll(base + ".alerts"), std::string());
    // Each run moves the older files on by one: the second run's log is now .1 and the first run's
    // is .2.
    EXPECT_EQ(ReadAll(base + ".alerts.1"), Utf16(AlertLogLine(Fired("second"))));
    EXPECT_EQ(ReadAll(base + ".alerts.2"), expected);
    // The fourth run pushes the first run's log out. The empty file of the third run is kept and
    // moves to .1 like the others.
    Run({"fourth"});
    EXPECT_EQ(ReadAll(base + ".alerts"), Utf16(AlertLogLine(Fired("fourth"))));
    EXPECT_EQ(ReadAll(base + ".alerts.1"), std::string());
    EXPECT_EQ(ReadAll(base + ".alerts.2"), Utf16(AlertLogLine(Fired("second"))));
    EXPECT_FALSE(std::filesystem::exists(base + ".alerts.3"));
}

TEST_F(AlertLogFileExit, UnwritableFolderIsSkippedSilently)
{
    // Neither "missing" nor "sub" exists, so the log cannot be created there.
    WriteAll(config, "[COMMSERV]\nLOGFILE=" + dir.File("missing/sub/ws") + "\n");
    EXPECT_NO_THROW(Run({"A"}));
    // The folders must not be created for the sake of the log.
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

} // namespace
