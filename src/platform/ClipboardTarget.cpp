/*
 * Keeps the process-wide clipboard pointer, which is atomic and not owned: the installer manages
 * its lifetime.
 */
#include "ClipboardTarget.h"

#include <atomic>

namespace {
std::atomic<ClipboardTarget*> g_clipboard{nullptr};
}

ClipboardTarget* GetClipboardTarget() { return g_clipboard.load(std::memory_order_acquire); }

void SetClipboardTarget(ClipboardTarget* target) { g_clipboard.store(target, std::memory_order_release); }
