/*
 * Hands out the installed clock, or a built-in steady one when none is set, so callers always get
 * a usable reference; an installed clock is not owned.
 */
#include "Clock.h"

#include <chrono>

namespace {

class SteadyClock final : public Clock {
public:
    std::int64_t NowMs() override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};

SteadyClock g_steady;
std::atomic<Clock*> g_clock{nullptr};

} // namespace

Clock& GetClock()
{
    Clock* c = g_clock.load(std::memory_order_acquire);
    return c ? *c : g_steady;
}

void SetClock(Clock* clock) { g_clock.store(clock, std::memory_order_release); }
