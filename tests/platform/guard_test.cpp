#include "Log.h"
#include "Notifier.h"
#include "Profile.h"
#include "ProfileWriteGuard.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

class RecordingNotifier final : public Notifier {
public:
    BoxAnswer MessageBox(const std::u16string& text, const std::u16string&, BoxButtons buttons,
                         BoxIcon, std::optional<BoxAnswer>) override
    {
        boxes.push_back(text);
        buttonsSeen.push_back(buttons);
        return BoxAnswer::Ok;
    }
    std::vector<std::u16string> boxes;
    std::vector<BoxButtons> buttonsSeen;
};

const std::u16string kOpenText =
    u"Cannot write to Vorna configuration files. Contact your system administrator. System operation will "
    u"be continued. Press OK to continue";
const std::u16string kExitText =
    u"Cannot write to Vorna configuration files. Contact your system administrator. Pess OK to exit the program";

class GuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetNotifier(&notifier);
        SetLogSink([this](std::u16string_view line) { log.emplace_back(line); });
    }
    void TearDown() override
    {
        SetNotifier(nullptr);
        SetLogSink({});
    }
    TempDir dir;
    RecordingNotifier notifier;
    std::vector<std::u16string> log;
};

TEST_F(GuardTest, OpenTestKeepsTheProfile)
{
    std::string path = dir.File("USER.ini");
    WriteBytes(path, "[Login]\r\nName1=FIRM01\r\n");
    ProfileWriteGuard guard(path);
    EXPECT_FALSE(guard.IsFailed());
    EXPECT_EQ(ReadBytes(path), "[Login]\r\nName1=FIRM01\r\n");
    EXPECT_TRUE(notifier.boxes.empty());
}

TEST_F(GuardTest, OpenTestCreatesAMissingProfile)
{
    std::string path = dir.File("USER.ini");
    ProfileWriteGuard guard(path);
    EXPECT_FALSE(guard.IsFailed());
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(GuardTest, WritesGoToTheProfile)
{
    std::string path = dir.File("USER.ini");
    ProfileWriteGuard guard(path);
    guard.Write(u"Login", u"Name1", u"FIRM01");
    guard.WriteInt(u"Time", u"Delta", -3600);
    guard.Write(u"Gone", u"k", u"v");
    guard.DeleteSection(u"Gone");
    guard.Write(u"Login", u"Name3", u"x");
    guard.DeleteKey(u"login", u"name3");
    EXPECT_FALSE(guard.IsFailed());
    EXPECT_EQ(ReadBytes(path), "[Login]\nName1=FIRM01\n\n[Time]\nDelta=-3600\n");
    guard.ReportAtExit();
    EXPECT_TRUE(notifier.boxes.empty());
    EXPECT_TRUE(log.empty());
}

// An unwritable profile (as root no permission stops a write, so the profile's place is taken by
// a folder): one box at start, no writes, one box and one log line at exit however often asked.
TEST_F(GuardTest, UnwritableProfileReportsOnceAtStartAndOnceAtExit)
{
    std::string path = dir.File("USER.ini");
    std::filesystem::create_directory(path);
    ProfileWriteGuard guard(path);
    EXPECT_TRUE(guard.IsFailed());
    ASSERT_EQ(notifier.boxes, std::vector<std::u16string>{kOpenText});
    EXPECT_EQ(notifier.buttonsSeen[0], BoxButtons::Ok);

    // Even once the place is free again, nothing more is written during the run.
    std::filesystem::remove(path);
    guard.Write(u"Login", u"Name1", u"FIRM01");
    EXPECT_FALSE(std::filesystem::exists(path));

    guard.ReportAtExit();
    guard.ReportAtExit();
    EXPECT_EQ(notifier.boxes, (std::vector<std::u16string>{kOpenText, kExitText}));
    EXPECT_EQ(log, std::vector<std::u16string>{kExitText});
}

// A read-only profile (no write permission bit) fails the test at first use even for a user no
// permission stops, and is never written.
TEST_F(GuardTest, ReadOnlyProfileFailsTheOpenTestAndStaysAsItIs)
{
    std::string path = dir.File("USER.ini");
    WriteBytes(path, "[Login]\r\nName1=FIRM01\r\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    ProfileWriteGuard guard(path);
    EXPECT_TRUE(guard.IsFailed());
    EXPECT_EQ(notifier.boxes, std::vector<std::u16string>{kOpenText});
    guard.Write(u"Login", u"Name1", u"OTHER");
    EXPECT_EQ(ReadBytes(path), "[Login]\r\nName1=FIRM01\r\n");
}

TEST_F(GuardTest, ProfileUnderMissingFolderFailsTheOpenTest)
{
    ProfileWriteGuard guard(dir.File("missing/USER.ini"));
    EXPECT_TRUE(guard.IsFailed());
    EXPECT_EQ(notifier.boxes.size(), 1u);
}

TEST_F(GuardTest, FirstFailedWriteStopsAllWrites)
{
    std::string path = dir.File("USER.ini");
    ProfileWriteGuard guard(path);
    guard.Write(u"A", u"k", u"1");
    ASSERT_FALSE(guard.IsFailed());

    // The profile's place becomes a non-empty folder: the next write fails.
    std::filesystem::remove(path);
    std::filesystem::create_directories(path + "/x");
    guard.Write(u"A", u"k", u"2");
    EXPECT_TRUE(guard.IsFailed());
    EXPECT_TRUE(notifier.boxes.empty()); // no box at the failure itself

    std::filesystem::remove_all(path);
    guard.Write(u"A", u"k", u"3");
    EXPECT_FALSE(std::filesystem::exists(path));

    guard.ReportAtExit();
    guard.ReportAtExit();
    EXPECT_EQ(notifier.boxes, std::vector<std::u16string>{kExitText});
}

// A guard's batch saves its writes in one replace; a save that fails fails the guard as a failed
// single write does: reported at exit, nothing written afterwards.
TEST_F(GuardTest, BatchSaveFailureFailsTheGuard)
{
    std::string path = dir.File("USER.ini");
    ProfileWriteGuard guard(path);
    {
        ProfileWriteGuard::Batch batch(guard);
        guard.Write(u"A", u"k", u"1");
        guard.WriteInt(u"A", u"n", 2);
        EXPECT_EQ(ReadBytes(path), "");
    }
    EXPECT_EQ(ReadBytes(path), "[A]\nk=1\nn=2\n");
    EXPECT_FALSE(guard.IsFailed());

    ProfileWriteGuard::Batch batch(guard);
    guard.Write(u"A", u"k", u"3");
    // The profile's place becomes a non-empty folder before the save.
    std::filesystem::remove(path);
    std::filesystem::create_directories(path + "/x");
    EXPECT_FALSE(batch.Commit());
    EXPECT_TRUE(guard.IsFailed());
    std::filesystem::remove_all(path);
    guard.Write(u"A", u"k", u"4");
    EXPECT_FALSE(std::filesystem::exists(path));
    guard.ReportAtExit();
    EXPECT_EQ(notifier.boxes, std::vector<std::u16string>{kExitText});
}

TEST_F(GuardTest, InstanceGuardsTheApplicationProfile)
{
    std::string saved = AppProfilePath();
    SetAppProfilePath(dir.File("USER.ini"));
    ProfileWriteGuard& guard = ProfileWriteGuard::Instance();
    EXPECT_EQ(&guard, &ProfileWriteGuard::Instance());
    EXPECT_EQ(guard.Path(), dir.File("USER.ini"));
    SetAppProfilePath(saved);
}

} // namespace
