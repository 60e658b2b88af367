#include "AlertsDataEnv.h"

#include "XHandle.h"

#include <chrono>

// ---- list lock ----------------------------------------------------------------------------------

AlertsEnvLock::AlertsEnvLock(AlertList& list) : list_(list)
{
    const std::thread::id self = std::this_thread::get_id();
    if (list_.owner_.load(std::memory_order_acquire) == self) {
        ++list_.depth_;
        return;
    }
    if (!list_.guard_.try_lock_for(std::chrono::milliseconds(list_.timeoutMs_)))
        throw XHandle(6, nullptr, 0, CAlertsDataEnv::LockSource, CAlertsDataEnv::LockLine);
    list_.owner_.store(self, std::memory_order_release);
    list_.depth_ = 1;
}

AlertsEnvLock::~AlertsEnvLock()
{
    if (--list_.depth_ > 0) return;
    list_.owner_.store(std::thread::id(), std::memory_order_release);
    list_.guard_.unlock();
}
