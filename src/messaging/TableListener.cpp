/*
 * Turns each kind of table change into the same posted window message: the small adapters drop the
 * row indexes and pass the context on to one function that checks the window before posting.
 */
#include "TableListener.h"

#include "WindowMessages.h"

void PostRefillNotice(void* context)
{
    const auto window = static_cast<WindowId>(reinterpret_cast<std::uintptr_t>(context));
    WindowTarget* target = GetWindowTarget();
    if (window == 0 || !target || !target->IsWindow(window)) return;
    target->Post(window, UM_NOTIFY, NOTIFY_REFILL, 0);
}

namespace {
void RefillReset(void* context) { PostRefillNotice(context); }
void RefillIndex(void* context, std::int32_t) { PostRefillNotice(context); }
void RefillMove(void* context, std::int32_t, std::int32_t) { PostRefillNotice(context); }
} // namespace

// In the struct's field order: reset, move, insert, delete, update; the last three share one
// signature.
const TableListener RefillNoticeListener = {RefillReset, RefillMove, RefillIndex, RefillIndex, RefillIndex};
