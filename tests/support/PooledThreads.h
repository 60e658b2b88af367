#pragma once
// Qt's raster painting fills large areas on its own pool of threads ("Thread (pooled)"). Destroying
// the application joins them, but a joined thread may still be freeing its per-thread data when
// the process ends; the leak check at exit then reports that data (152 bytes, allocated inside
// QtCore) as lost. A test run that destroys its application waits here until the pool's threads
// have left the process.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

namespace vornatest {

inline bool PooledThreadsRunning()
{
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "Thread (pooled)")
            return true;
    }
    return false;
}

// Bounded: a pool thread that does not end in time is left to the leak check to report.
inline void WaitForPooledThreadsToEnd(std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (PooledThreadsRunning() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

} // namespace vornatest
