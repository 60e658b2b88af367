#include "AlertSounds.h"

#include <QFileInfo>

#include <atomic>
#include <mutex>
#include <thread>

#ifdef VORNA_ALERT_SOUNDS_QT
#include <QCoreApplication>
#include <QEventLoop>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#endif

namespace {

std::atomic<int> gRunning{0};
std::mutex gPlayerMutex;
std::shared_ptr<AlertSoundPlayer> gPlayer;

#ifdef VORNA_ALERT_SOUNDS_QT
// Wave files through Qt Multimedia on the sound's own thread, with an event loop of its own for as
// long as the sound plays. MIDI has no player in Qt Multimedia: it plays nothing.
class QtAlertSoundPlayer final : public AlertSoundPlayer {
public:
    void PlayWave(const QString& path) override
    {
        if (!QCoreApplication::instance()) return;
        QSoundEffect effect;
        QEventLoop loop;
        QObject::connect(&effect, &QSoundEffect::playingChanged, &loop, [&] {
            if (!effect.isPlaying()) loop.quit();
        });
        QObject::connect(&effect, &QSoundEffect::statusChanged, &loop, [&] {
            if (effect.status() == QSoundEffect::Error) loop.quit();
            else if (effect.status() == QSoundEffect::Ready) effect.play();
        });
        effect.setSource(QUrl::fromLocalFile(path));
        // A sound that never starts or ends does not keep its thread for ever.
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    void PlayMidi(const QString&) override {}
};
#endif

std::shared_ptr<AlertSoundPlayer> CurrentPlayer()
{
    std::lock_guard<std::mutex> lock(gPlayerMutex);
#ifdef VORNA_ALERT_SOUNDS_QT
    if (!gPlayer) gPlayer = std::make_shared<QtAlertSoundPlayer>();
#endif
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
