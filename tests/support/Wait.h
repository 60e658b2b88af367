#pragma once
// Bounded polling for conditions that another thread makes true.
#include <chrono>
#include <functional>
#include <thread>

namespace vornatest {

// Polls pred every stepMs until it holds or ms have passed; the last answer of pred counts.
inline bool WaitUntil(const std::function<bool()>& pred, int ms = 30000, int stepMs = 2)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= until) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
}

} // namespace vornatest
