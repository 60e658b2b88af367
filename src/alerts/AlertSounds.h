#pragma once
// Alert sounds. Each sound plays on a thread of its own so that firing never waits for it; while
// more than five sounds are playing a new one is dropped. The file name comes from the profile and
// is outside input: it is only ever opened as a file (never handed to a command or a shell), and a
// name that is not a plain readable file plays nothing.
#include <QString>

#include <memory>
#include <vector>

// Plays one sound and returns when it has finished (called on the sound's own thread).
class AlertSoundPlayer {
public:
    virtual ~AlertSoundPlayer() = default;
    // A wave file; nothing when it cannot be played (no default sound).
    virtual void PlayWave(const QString& path) = 0;
    // A MIDI file; nothing when it cannot be played.
    virtual void PlayMidi(const QString& path) = 0;
};

// The player used by PlayAlertSound (null restores the default: wave files through Qt Multimedia,
// MIDI files through the FluidSynth synthesizer with a General MIDI sound font). Without a sound
// device or a sound font the default player plays nothing and writes one log line. Sounds already
// playing keep the player they started with.
void SetAlertSoundPlayer(std::shared_ptr<AlertSoundPlayer> player);

// Returns at once; the sound plays on a detached thread of its own, or is dropped while more than
// five are counted as playing. No result, no message.
void PlayAlertSound(const QString& fileName);

// Sounds counted as playing (started and not finished).
int RunningAlertSounds();

// What PlayAlertSound does with a name: by its last four characters, compared without regard to
// case, ".wav" and ".mid"; anything else (also an empty name) nothing.
enum class AlertSoundKind { None, Wave, Midi };
AlertSoundKind AlertSoundKindOf(const QString& fileName);
// True when the name designates an existing regular file that can be read.
bool IsPlayableSoundFile(const QString& fileName);

// The General MIDI sound font the MIDI player uses: the first of the system's usual places that
// holds a readable file; empty when there is none.
QString FindGeneralMidiSoundFont();

// Renders a MIDI file through the synthesizer into interleaved stereo float samples at the rate,
// at most maxSeconds long, without a sound device. Empty when the file or the sound font cannot be
// loaded. (The player's own path, usable where no device exists.)
std::vector<float> RenderMidiFile(const QString& midiPath, const QString& soundFont, int sampleRate = 22050,
                                  int maxSeconds = 30);
