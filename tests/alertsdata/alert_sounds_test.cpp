// Alert sounds through a fake player: the kind by extension, names that are not plain readable
// files, and the limit of sounds at a time.
#include "AlertSounds.h"
#include "AlertsTestSupport.h"

#include "Wait.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include <sys/stat.h>

namespace {

using alertstest::TempDir;
using alertstest::WriteAll;

// Records what it plays and keeps each sound playing until released.
class FakePlayer final : public AlertSoundPlayer {
public:
    // The prefix put before the path lets one list show both which method was called and with
    // which file.
    void PlayWave(const QString& path) override { Play(QStringLiteral("wave:") + path); }
    void PlayMidi(const QString& path) override { Play(QStringLiteral("midi:") + path); }

    // Logs the sound before it blocks, so Played() counts sounds that have started, whether or not
    // they have ended.
    void Play(const QString& what)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        played_.push_back(what);
        // Each unit of open_ lets one sound end. With six sounds waiting and open_ raised to 1,
        // all six wake, one takes it back to 0 and the other five go on waiting.
        cv_.wait(lock, [this] { return open_ > 0 || all_; });
        if (!all_) --open_;
    }
    void ReleaseOne()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++open_;
        }
        cv_.notify_all();
    }
    void ReleaseAll()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Nothing sets this back, so sounds started later return at once as well.
            all_ = true;
        }
        cv_.notify_all();
    }
    std::vector<QString> Played()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return played_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<QString> played_;
    int open_ = 0;
    bool all_ = false;
};

class AlertSounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The running count is not part of the fixture, so a sound left from an earlier test would
        // use up part of this test's limit.
        ASSERT_TRUE(vornatest::WaitUntil([] { return RunningAlertSounds() == 0; }, 5000));
        SetAlertSoundPlayer(player);
    }
    void TearDown() override
    {
        // Must come before the wait: sounds still held by the fake would keep the count above zero
        // until the wait gave up.
        player->ReleaseAll();
        EXPECT_TRUE(vornatest::WaitUntil([] { return RunningAlertSounds() == 0; }, 5000));
        SetAlertSoundPlayer(nullptr);
    }
    // Four bytes of content are enough, since the fake player never opens the file.
    QString Make(const char* name)
    {
        const std::string path = dir.File(name);
        WriteAll(path, "RIFF");
        return QString::fromStdString(path);
    }
    std::shared_ptr<FakePlayer> player = std::make_shared<FakePlayer>();
    TempDir dir;
};

TEST(AlertSoundKind, ByTheLastFourCharactersWithoutRegardToCase)
{
    // The dot belongs to the four characters: ".Wav" alone is a wave, while "a.wave" ends in
    // "wave" and "x.midi" in "midi", so both give None.
    const std::pair<const char*, AlertSoundKind> cases[] = {
        {"ding.wav", AlertSoundKind::Wave}, {"DING.WAV", AlertSoundKind::Wave}, {".Wav", AlertSoundKind::Wave},
        {"tune.mid", AlertSoundKind::Midi}, {"TUNE.MiD", AlertSoundKind::Midi}, {"song.mp3", AlertSoundKind::None},
        {"", AlertSoundKind::None},          {"wav", AlertSoundKind::None},      {"a.wave", AlertSoundKind::None},
        {"x.midi", AlertSoundKind::None},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(AlertSoundKindOf(QString::fromUtf8(name)), kind) << name;
}

TEST_F(AlertSounds, PlaysByKindAndRefusesWhatIsNotAPlainReadableFile)
{
    player->ReleaseAll();
    const QString wave = Make("ding.WAV");
    const QString midi = Make("tune.mid");
    const QString mp3 = Make("song.mp3");
    std::filesystem::create_directory(dir.Path() / "folder.wav");
    const QString folder = QString::fromStdString(dir.File("folder.wav"));
    const QString missing = QString::fromStdString(dir.File("missing.wav"));
    const QString unreadable = Make("locked.wav");
    ::chmod(unreadable.toLocal8Bit().constData(), 0);
    // Asked of the code under test, because mode 0 does not stop root; the expected list below
    // follows the answer.
    const bool rootReads = IsPlayableSoundFile(unreadable); // root reads anything
    // If this name ever reached a shell, the part after the semicolon would create the file that
    // the last check looks for.
    const QString hostile = QStringLiteral("x.wav; touch ") + QString::fromStdString(dir.File("pwned"));
    // At most three of these eight names reach the player, so the limit of six cannot be what
    // drops one.
    for (const QString& name : {wave, midi, mp3, folder, missing, unreadable, hostile, QString()}) PlayAlertSound(name);
    ASSERT_TRUE(vornatest::WaitUntil([] { return RunningAlertSounds() == 0; }, 5000));
    std::vector<QString> played = player->Played();
    // Sounds overlap, so the order in which they reach the player is not fixed; both lists are
    // sorted before comparing.
    std::sort(played.begin(), played.end());
    std::vector<QString> expected = {QStringLiteral("midi:") + midi, QStringLiteral("wave:") + wave};
    if (rootReads) expected.push_back(QStringLiteral("wave:") + unreadable);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(played, expected);
    EXPECT_FALSE(std::filesystem::exists(dir.File("pwned")));
}

TEST_F(AlertSounds, SeventhSoundIsDroppedUntilOneEnds)
{
    const QString wave = Make("ding.wav");
    // These calls return although the fake holds every sound, so all six stay running.
    for (int i = 0; i < 6; ++i) PlayAlertSound(wave);
    ASSERT_TRUE(vornatest::WaitUntil([&] { return player->Played().size() == 6u; }, 5000));
    EXPECT_EQ(RunningAlertSounds(), 6);
    PlayAlertSound(wave); // dropped
    EXPECT_EQ(RunningAlertSounds(), 6);
    player->ReleaseOne();
    // The count falls some time after the release, and the next call needs the free place to be
    // there already.
    ASSERT_TRUE(vornatest::WaitUntil([] { return RunningAlertSounds() == 5; }, 5000));
    PlayAlertSound(wave);
    // Seven and not eight: the dropped sound was not queued to start when a place became free.
    ASSERT_TRUE(vornatest::WaitUntil([&] { return player->Played().size() == 7u; }, 5000));
    EXPECT_EQ(RunningAlertSounds(), 6);
}

TEST_F(AlertSounds, BurstFromManyThreadsNeverStartsMoreThanSix)
{
    const QString wave = Make("ding.wav");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) PlayAlertSound(wave);
        });
    for (auto& t : threads) t.join();
    EXPECT_LE(RunningAlertSounds(), 6);
    // No sound is released here, so of the 80 calls six take the places for good and 74 are
    // dropped.
    ASSERT_TRUE(vornatest::WaitUntil([&] { return player->Played().size() == 6u; }, 5000));
    EXPECT_EQ(player->Played().size(), 6u);
}

} // namespace
