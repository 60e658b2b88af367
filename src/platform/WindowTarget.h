#pragma once
// How code below the window framework reaches windows: by an opaque id, posting private messages
// with an owned payload. The window framework installs the real implementation (Qt events through
// its registry of live windows); tests install a recording fake. No Qt here: the messaging and data
// model layers use it from the library's thread.
#include <cstdint>
#include <memory>
#include <utility>

using WindowId = std::uint64_t; // 0 means "no window"

// Base of every heap object that travels with a posted message. The receiver owns it.
struct PostPayload {
    virtual ~PostPayload() = default;
};

template <class T>
struct PayloadOf final : PostPayload {
    explicit PayloadOf(T v) : value(std::move(v)) {}
    T value;
};

class WindowTarget {
public:
    virtual ~WindowTarget() = default;
    // Queues the message for the window's thread. Returns false when the window is gone or the
    // post failed; the payload is then freed here (never leaked, never delivered).
    virtual bool Post(WindowId window, unsigned message, std::uintptr_t wparam, std::intptr_t lparam,
                      std::unique_ptr<PostPayload> payload = nullptr) = 0;
    // Delivers the message at once on the calling (UI) thread and returns the window's answer;
    // 0 when the window is gone.
    virtual std::intptr_t Send(WindowId window, unsigned message, std::uintptr_t wparam,
                               std::intptr_t lparam) = 0;
    // True while the window exists.
    virtual bool IsWindow(WindowId window) const = 0;
};

// The process-wide target. Null until the framework (or a test) installs one; posting through a
// null target fails and frees the payload.
WindowTarget* GetWindowTarget();
void SetWindowTarget(WindowTarget* target);

// Convenience: post through the installed target.
bool PostToWindow(WindowId window, unsigned message, std::uintptr_t wparam, std::intptr_t lparam,
                  std::unique_ptr<PostPayload> payload = nullptr);
