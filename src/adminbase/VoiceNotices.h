#pragma once
// One-way notices to the companion voice program at ".Voice": error beeps, call events, spoken
// names, the voice mode and the intercom type. Every notice is posted (never waits) with header
// byte 12 through the dialogs' messaging operations (GetRequestMessaging); a notice that cannot be
// posted is lost without report. Callable from any thread; the kept voice mode is written on the
// user-interface thread only.
#include <QString>

#include <cstdint>

// Message types of the notices.
inline constexpr std::uint16_t kVoiceBeepType = 1292;      // "4": kind
inline constexpr std::uint16_t kVoiceCallEventType = 1296; // "1144": event, flag, key low, key high
inline constexpr std::uint16_t kVoiceSayType = 1281;       // "c": text
inline constexpr std::uint16_t kVoiceModeType = 1287;      // "1": mode
inline constexpr std::uint16_t kVoiceIntercomType = 1299;  // "4": 2, 1 or 0 for intercom type 1, 2, 3
inline constexpr const char* kVoiceAddress = ".Voice";

// The kind every failure path passes.
inline constexpr int kVoiceBeepError = 16;

// Events of VoiceCallEvent.
enum VoiceCallEventCode : int {
    kVoiceCallActive = 0,     // a call activated (flag 1) or released, hung up or forgotten (flag 0)
    kVoiceCallPlaced = 1,     // this side placed a call
    kVoiceCallIncoming = 2,   // an incoming call arrived
    kVoiceCallText = 4,       // a text line arrived while the user is not looking at that call
    kVoiceCallPeerGone = 5,   // the peer hung up the shown call, or the chat channel went away
    kVoiceCallHeld = 6,       // the peer put the shown call on hold
    kVoiceCallErrorLog = 7,   // an error text went into a conversation log
    kVoiceNewTrade = 8,       // a new trade row (flag 1, key 0)
    kVoiceNewReport = 9,      // a new report row (flag 1, key 0)
};

// Type 1292 with the kind.
void VoiceBeep(int kind = kVoiceBeepError);
// Type 1296: the event, the flag, then the call key's low half (call id) and high half.
void VoiceCallEvent(int event, int flag, std::uint64_t callKey);
// Type 1281 with the text in the configured code page, then VoiceSetMode with the kept mode.
void VoiceSay(const QString& text);
// Keeps the mode for the whole program, then posts type 1287 with it.
void VoiceSetMode(int mode);
// The kept mode (0 until VoiceSetMode is called).
int VoiceMode();
// Type 1299 for the Communications page's intercom type 1, 2 or 3 (sends 2, 1, 0).
void VoiceSetIntercomType(int intercomType);

// Points the framework's beep hooks (failed list search, lookup typing) and the shell's beep at
// VoiceBeep. Called once by the program at start.
void InstallVoiceNotices();
