/*
 * Holds the process-wide target in one atomic pointer and forwards posts to it; the release store
 * pairs with the acquire load, so a thread that sees a target also sees its construction.
 */
#include "WindowTarget.h"

#include <atomic>

namespace {
std::atomic<WindowTarget*> g_target{nullptr};
}

WindowTarget* GetWindowTarget() { return g_target.load(std::memory_order_acquire); }

void SetWindowTarget(WindowTarget* target) { g_target.store(target, std::memory_order_release); }

bool PostToWindow(WindowId window, unsigned message, std::uintptr_t wparam, std::intptr_t lparam,
                  std::unique_ptr<PostPayload> payload)
{
    WindowTarget* t = GetWindowTarget();
    if (!t || window == 0)
        return false; // payload freed by unique_ptr
    return t->Post(window, message, wparam, lparam, std::move(payload));
}
