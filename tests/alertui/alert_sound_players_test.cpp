// The real sound players: a MIDI file rendered through the synthesizer is not silent, and the
// default player never blocks or crashes where no sound device exists, writing one log line.
#include "AlertSounds.h"
#include "Log.h"

#include "Wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A one-track MIDI file: middle C on a piano for half a second.
QByteArray SmallMidi()
{
    const unsigned char track[] = {
        0x00, 0xC0, 0x00,       // piano
        0x00, 0x90, 60, 100,    // note on
        0x60, 0x80, 60, 0,      // note off after 96 ticks (half a second at 120 beats a minute)
        0x00, 0xFF, 0x2F, 0x00, // end of track
    };
    QByteArray bytes("MThd\0\0\0\x06\0\0\0\x01\0\x60", 14);
    bytes += QByteArray("MTrk", 4);
    const char length[] = {0, 0, 0, static_cast<char>(sizeof track)};
    bytes += QByteArray(length, 4);
    bytes += QByteArray(reinterpret_cast<const char*>(track), sizeof track);
    return bytes;
}

// A short wave file: 0.1 s of a 440 Hz tone, 8 kHz, 16-bit mono.
QByteArray SmallWave()
{
    const int rate = 8000, samples = 800;
    auto u32 = [](std::uint32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](std::uint16_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    QByteArray data;
    for (int i = 0; i < samples; ++i)
        data += u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(2 * 3.14159 * 440 * i / rate))));
    return "RIFF" + u32(36 + data.size()) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) + u32(rate * 2) +
           u16(2) + u16(16) + "data" + u32(data.size()) + data;
}

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

TEST(AlertSoundPlayers, MidiRendersToAudibleSamples)
{
    const QString font = FindGeneralMidiSoundFont();
    ASSERT_FALSE(font.isEmpty()) << "no General MIDI sound font installed (timgm6mb-soundfont)";
    QTemporaryDir dir;
    const QString midi = WriteFile(dir, QStringLiteral("tune.mid"), SmallMidi());
    const std::vector<float> samples = RenderMidiFile(midi, font, 22050, 5);
    // Half a second of music and the release: more than 0.4 s of stereo samples.
    ASSERT_GT(samples.size(), std::size_t(2 * 22050 * 4 / 10));
    float peak = 0;
    double energy = 0;
    for (float s : samples) {
        peak = std::max(peak, std::fabs(s));
        energy += double(s) * s;
    }
    EXPECT_GT(peak, 0.01f);
    EXPECT_GT(std::sqrt(energy / samples.size()), 0.001);
}

TEST(AlertSoundPlayers, RenderingWhatIsNoMidiFileGivesNothing)
{
    QTemporaryDir dir;
    const QString bogus = WriteFile(dir, QStringLiteral("bogus.mid"), QByteArray("not a midi file"));
    EXPECT_TRUE(RenderMidiFile(bogus, FindGeneralMidiSoundFont()).empty());
    const QString midi = WriteFile(dir, QStringLiteral("tune.mid"), SmallMidi());
    EXPECT_TRUE(RenderMidiFile(midi, dir.filePath(QStringLiteral("missing.sf2"))).empty());
}

// With the default player each sound either plays or fails with one log line; either way every
// sound thread ends and nothing waits for it.
TEST(AlertSoundPlayers, DefaultPlayerEndsAndLogsAtMostOneLinePerSound)
{
    std::mutex mutex;
    std::vector<std::u16string> lines;
    SetLogSink([&](std::u16string_view line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.emplace_back(line);
    });
    SetAlertSoundPlayer(nullptr);
    QTemporaryDir dir;
    const QString wave = WriteFile(dir, QStringLiteral("ding.wav"), SmallWave());
    const QString midi = WriteFile(dir, QStringLiteral("tune.mid"), SmallMidi());
    const QString bogus = WriteFile(dir, QStringLiteral("bogus.mid"), QByteArray("no"));
    for (const QString& name : {wave, midi, bogus}) {
        PlayAlertSound(name);
        EXPECT_TRUE(vornatest::WaitUntil([] { return RunningAlertSounds() == 0; }, 60000)) << name.toStdString();
    }
    SetLogSink({});
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_LE(lines.size(), 3u);
    int bogusLines = 0;
    for (const auto& l : lines) {
        EXPECT_NE(QString::fromStdU16String(l).indexOf(QStringLiteral("alert sound not played")), -1);
        if (QString::fromStdU16String(l).endsWith(QStringLiteral("bogus.mid"))) ++bogusLines;
    }
    EXPECT_EQ(bogusLines, 1); // a file that is no MIDI file never plays
}

} // namespace
