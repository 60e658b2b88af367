#pragma once
// Guards of the process-wide settings a test changes: each puts the setting back when it goes out
// of scope, also when the test returns early from a failed ASSERT, so the next case of the same
// process does not run on a clock or a sink that is gone.
#include "Clock.h"
#include "Log.h"

#include <utility>

namespace vornatest {

// The process-wide clock, for the guard's life (the steady clock again after it).
class ScopedClock {
public:
    explicit ScopedClock(Clock* clock) { SetClock(clock); }
    ~ScopedClock() { SetClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

// The program's log sink, for the guard's life (standard error again after it).
class ScopedLogSink {
public:
    explicit ScopedLogSink(LogSink sink) { SetLogSink(std::move(sink)); }
    ~ScopedLogSink() { SetLogSink({}); }
    ScopedLogSink(const ScopedLogSink&) = delete;
    ScopedLogSink& operator=(const ScopedLogSink&) = delete;
};

} // namespace vornatest
