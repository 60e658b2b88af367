/*
 * Reads and clears Caps Lock through XKB on the xcb platform, falls back elsewhere to a control
 * that reports nothing, and can judge the state from a typed letter instead.
 */
#include "CapsLock.h"

#include <QGuiApplication>

#ifdef VORNA_HAVE_XKB
#include <X11/XKBlib.h>
#endif

namespace {

class NoCapsLockControl final : public CapsLockControl {
public:
    std::optional<bool> IsOn() override { return std::nullopt; }
    bool TurnOff() override { return false; }
};

#ifdef VORNA_HAVE_XKB
// The core keyboard's locked modifiers through the X keyboard extension.
class XkbCapsLockControl final : public CapsLockControl {
public:
    std::optional<bool> IsOn() override
    {
        Display* display = TheDisplay();
        XkbStateRec state;
        if (!display || XkbGetState(display, XkbUseCoreKbd, &state) != Success) return std::nullopt;
        return (state.locked_mods & LockMask) != 0;
    }
    bool TurnOff() override
    {
        Display* display = TheDisplay();
        // The mask limits the change to Caps Lock and the value 0 clears it; other locks such as
        // Num Lock stay.
        if (!display || !XkbLockModifiers(display, XkbUseCoreKbd, LockMask, 0)) return false;
        // Xlib buffers requests; without the flush this one could wait.
        XFlush(display);
        return true;
    }

private:
    static Display* TheDisplay()
    {
        auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        return x11 ? x11->display() : nullptr;
    }
};
#endif

CapsLockControl* g_control = nullptr;

CapsLockControl& OwnControl()
{
#ifdef VORNA_HAVE_XKB
    static XkbCapsLockControl xkb;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) return xkb;
#endif
    static NoCapsLockControl none;
    return none;
}

} // namespace

CapsLockControl& GetCapsLockControl() { return g_control ? *g_control : OwnControl(); }

void SetCapsLockControl(CapsLockControl* control) { g_control = control; }

std::optional<bool> CapsLockFromLetter(const QString& text, bool shift)
{
    // Letters without case are neither upper nor lower and tell nothing.
    if (text.size() != 1 || !text[0].isLetter() || text[0].isUpper() == text[0].isLower()) return std::nullopt;
    // "a" with Shift gives true, "A" with Shift gives false.
    return text[0].isUpper() != shift;
}
