#include "AlertSounds.h"

#include "Log.h"

#include <QFile>
#include <QFileInfo>

#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#ifdef VORNA_ALERT_SOUNDS_QT
#include <QCoreApplication>
#include <QAudioDevice>
#include <QEventLoop>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#endif

namespace {

std::atomic<int> gRunning{0};
std::mutex gPlayerMutex;
std::shared_ptr<AlertSoundPlayer> gPlayer;

void LogSoundFailure(const QString& what, const QString& path)
{
    WriteLog((QStringLiteral("alert sound not played: ") + what + QStringLiteral(": ") + path).toStdU16String());
}

// The synthesizer writes its own complaints to standard error; the player reports one line itself.
void QuietFluidSynthLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, [](int, const char*, void*) {}, nullptr);
    });
}

// The synthesizer objects of one sound, freed in reverse order.
struct FluidSound {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
    fluid_audio_driver_t* driver = nullptr;

    FluidSound(const FluidSound&) = delete;
    FluidSound& operator=(const FluidSound&) = delete;
    FluidSound() = default;
    ~FluidSound()
    {
        if (driver) delete_fluid_audio_driver(driver);
        if (player) delete_fluid_player(player);
        if (synth) delete_fluid_synth(synth);
        if (settings) delete_fluid_settings(settings);
    }
    // Settings, synthesizer with the sound font and a player holding the file; false on failure.
    bool Load(const QString& midiPath, const QString& soundFont, int sampleRate, const char** failure)
    {
        QuietFluidSynthLog();
        settings = new_fluid_settings();
        if (!settings) return (*failure = "no synthesizer settings", false);
        fluid_settings_setint(settings, "synth.lock-memory", 0);
        if (sampleRate > 0) {
            // Rendering: the player keeps time by the samples written, not by the clock.
            fluid_settings_setnum(settings, "synth.sample-rate", sampleRate);
            fluid_settings_setstr(settings, "player.timing-source", "sample");
        }
        synth = new_fluid_synth(settings);
        if (!synth) return (*failure = "no synthesizer", false);
        if (soundFont.isEmpty() || fluid_synth_sfload(synth, QFile::encodeName(soundFont).constData(), 1) == FLUID_FAILED)
            return (*failure = "no General MIDI sound font", false);
        player = new_fluid_player(synth);
        if (!player) return (*failure = "no MIDI player", false);
        const QByteArray file = QFile::encodeName(midiPath);
        if (!fluid_is_midifile(file.constData()) || fluid_player_add(player, file.constData()) != FLUID_OK)
            return (*failure = "not a MIDI file", false);
        return true;
    }
};

// Wave files through Qt Multimedia on the sound's own thread, with an event loop of its own for as
// long as the sound plays; MIDI files through FluidSynth to the system's sound server or device.
class DefaultAlertSoundPlayer final : public AlertSoundPlayer {
public:
    void PlayWave(const QString& path) override
    {
#ifdef VORNA_ALERT_SOUNDS_QT
        if (!QCoreApplication::instance()) return LogSoundFailure(QStringLiteral("no application"), path);
        if (QMediaDevices::defaultAudioOutput().isNull())
            return LogSoundFailure(QStringLiteral("no sound device"), path);
        QSoundEffect effect;
        QEventLoop loop;
        bool failed = false;
        QObject::connect(&effect, &QSoundEffect::playingChanged, &loop, [&] {
            if (!effect.isPlaying()) loop.quit();
        });
        QObject::connect(&effect, &QSoundEffect::statusChanged, &loop, [&] {
            if (effect.status() == QSoundEffect::Error) {
                failed = true;
                loop.quit();
            } else if (effect.status() == QSoundEffect::Ready) {
                effect.play();
            }
        });
        effect.setSource(QUrl::fromLocalFile(path));
        // A sound that never starts or ends does not keep its thread for ever.
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
        if (failed) LogSoundFailure(QStringLiteral("the wave file cannot be played"), path);
#else
        LogSoundFailure(QStringLiteral("built without wave sounds"), path);
#endif
    }

    void PlayMidi(const QString& path) override
    {
        FluidSound sound;
        const char* failure = "";
        if (!sound.Load(path, FindGeneralMidiSoundFont(), 0, &failure))
            return LogSoundFailure(QString::fromLatin1(failure), path);
        // The sound server first, then the device itself; never a program that starts a server.
        for (const char* name : {"pulseaudio", "alsa"}) {
            fluid_settings_setstr(sound.settings, "audio.driver", name);
            if ((sound.driver = new_fluid_audio_driver(sound.settings, sound.synth))) break;
        }
        if (!sound.driver) return LogSoundFailure(QStringLiteral("no sound device"), path);
        if (fluid_player_play(sound.player) != FLUID_OK) return LogSoundFailure(QStringLiteral("cannot play"), path);
        fluid_player_join(sound.player);
    }
};

std::shared_ptr<AlertSoundPlayer> CurrentPlayer()
{
    std::lock_guard<std::mutex> lock(gPlayerMutex);
    if (!gPlayer) gPlayer = std::make_shared<DefaultAlertSoundPlayer>();
    return gPlayer;
}

// The thread body: owns its copy of the name and its counted place.
void AlertSoundThread(QString name, std::shared_ptr<AlertSoundPlayer> player)
{
    try {
        const AlertSoundKind kind = AlertSoundKindOf(name);
        if (player && kind != AlertSoundKind::None && IsPlayableSoundFile(name)) {
            if (kind == AlertSoundKind::Wave) player->PlayWave(name);
            else player->PlayMidi(name);
        }
    } catch (...) {
        // A sound that cannot be played is no one's affair.
    }
    gRunning.fetch_sub(1, std::memory_order_acq_rel);
}

} // namespace

void SetAlertSoundPlayer(std::shared_ptr<AlertSoundPlayer> player)
{
    std::lock_guard<std::mutex> lock(gPlayerMutex);
    gPlayer = std::move(player);
}

int RunningAlertSounds() { return gRunning.load(std::memory_order_acquire); }

AlertSoundKind AlertSoundKindOf(const QString& fileName)
{
    const QString tail = fileName.right(4);
    if (tail.compare(QLatin1String(".wav"), Qt::CaseInsensitive) == 0) return AlertSoundKind::Wave;
    if (tail.compare(QLatin1String(".mid"), Qt::CaseInsensitive) == 0) return AlertSoundKind::Midi;
    return AlertSoundKind::None;
}

bool IsPlayableSoundFile(const QString& fileName)
{
    if (fileName.isEmpty()) return false;
    const QFileInfo info(fileName);
    return info.exists() && info.isFile() && info.isReadable();
}

void PlayAlertSound(const QString& fileName)
{
    if (fileName.isEmpty()) return; // nothing to play, no thread
    // The place is counted before the thread starts, so a burst of requests cannot start more
    // than six sounds.
    int running = gRunning.load(std::memory_order_acquire);
    do {
        if (running > 5) return;
    } while (!gRunning.compare_exchange_weak(running, running + 1, std::memory_order_acq_rel));
    try {
        std::thread(AlertSoundThread, QString(fileName), CurrentPlayer()).detach();
    } catch (...) {
        gRunning.fetch_sub(1, std::memory_order_acq_rel);
    }
}

QString FindGeneralMidiSoundFont()
{
    // Debian's own choices first (the alternatives link), then the fonts it ships.
    static const char* const candidates[] = {
        "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
        "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf3/default-GM.sf3",
        "/usr/share/soundfonts/default.sf2",    "/usr/share/soundfonts/FluidR3_GM.sf2",
    };
    for (const char* c : candidates) {
        const QString path = QString::fromLatin1(c);
        if (IsPlayableSoundFile(path)) return path;
    }
    return QString();
}

std::vector<float> RenderMidiFile(const QString& midiPath, const QString& soundFont, int sampleRate, int maxSeconds)
{
    std::vector<float> out;
    FluidSound sound;
    const char* failure = "";
    if (!sound.Load(midiPath, soundFont, sampleRate, &failure)) return out;
    if (fluid_player_play(sound.player) != FLUID_OK) return out;
    constexpr int kBlock = 512;
    float block[2 * kBlock];
    const std::size_t limit = std::size_t(std::max(0, sampleRate)) * std::size_t(std::max(0, maxSeconds)) * 2;
    while (fluid_player_get_status(sound.player) == FLUID_PLAYER_PLAYING && out.size() < limit) {
        if (fluid_synth_write_float(sound.synth, kBlock, block, 0, 2, block, 1, 2) != FLUID_OK) break;
        out.insert(out.end(), block, block + 2 * kBlock);
    }
    fluid_player_stop(sound.player);
    return out;
}
