#pragma once
// The five notices of a table's changes, as plain functions that take the subscriber's context
// first. They run on the thread that changed the table (normally the messaging library's) with the
// Data-Server lock held: they must not block or wait for the user-interface thread.
#include "WindowTarget.h"

#include <cstdint>

struct TableListener {
    void (*OnReset)(void* context);
    // The rows from first to last index (the lower and higher of a moved row's old and new place)
    // changed places.
    void (*OnMove)(void* context, std::int32_t first, std::int32_t last);
    void (*OnInsert)(void* context, std::int32_t index);
    void (*OnDelete)(void* context, std::int32_t index);
    void (*OnUpdate)(void* context, std::int32_t index);
};

// UM_NOTIFY code of a refill notice.
constexpr std::uintptr_t NOTIFY_REFILL = 21;

// Posts UM_NOTIFY 21 (data 0) to the window whose id is the context, when it is set and exists.
void PostRefillNotice(void* context);

// The listener of subscribers that only need to know that the table changed: every notice posts a
// refill notice to the subscriber's window. Subscribe with the window's id as the context
// (ContextOfWindow).
extern const TableListener RefillNoticeListener;

inline void* ContextOfWindow(WindowId window) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window)); }
