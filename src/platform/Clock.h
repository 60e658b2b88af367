#pragma once
// A 64-bit monotonic millisecond clock behind an interface, so that timers, retries and time-outs
// can be driven by a fake in tests.
#include <atomic>
#include <cstdint>

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds from an arbitrary fixed start; never goes backwards.
    virtual std::int64_t NowMs() = 0;
};

// The process-wide clock: a steady clock unless another one is installed.
Clock& GetClock();
void SetClock(Clock* clock); // null restores the steady clock

// A clock that moves only when told to. Safe to read and move from several threads.
class FakeClock final : public Clock {
public:
    explicit FakeClock(std::int64_t startMs = 0) : now_(startMs) {}
    std::int64_t NowMs() override { return now_.load(std::memory_order_acquire); }
    void SetMs(std::int64_t ms) { now_.store(ms, std::memory_order_release); }
    void AdvanceMs(std::int64_t ms) { now_.fetch_add(ms, std::memory_order_acq_rel); }

private:
    std::atomic<std::int64_t> now_;
};
