#pragma once
// The Caps Lock state for the login dialog: read and switched off through the keyboard extension of
// X11 where the program was built with it and runs on X11; elsewhere nothing can be read or
// switched, and the dialog tells the state from the keys typed instead.
#include <QString>

#include <optional>

class CapsLockControl {
public:
    virtual ~CapsLockControl() = default;
    // The state, or nothing where the platform does not tell it.
    virtual std::optional<bool> IsOn() = 0;
    // Switches Caps Lock off; false where the platform cannot.
    virtual bool TurnOff() = 0;
};

// The program's control (X11 when available, else one that can do nothing).
CapsLockControl& GetCapsLockControl();
// Replaces it (tests); null restores the program's own.
void SetCapsLockControl(CapsLockControl* control);

// Tells Caps Lock from a typed letter: a letter whose case disagrees with the Shift key means Caps
// Lock is on; nothing for a key that is not a letter.
std::optional<bool> CapsLockFromLetter(const QString& text, bool shift);
