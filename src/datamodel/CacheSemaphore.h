#pragma once
// A counting semaphore of initial count 1 and maximum 1, as each table cache keeps two of: taken
// when the cache opens, released by a server event, waited on by the user-interface thread.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class CacheSemaphore {
public:
    // Takes the count without waiting; false when it is already taken.
    bool TryTake()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!free_) return false;
        free_ = false;
        return true;
    }
    // Gives the count back; releasing a free semaphore changes nothing (its maximum is 1).
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            free_ = true;
        }
        cv_.notify_all();
    }
    // Waits up to ms milliseconds to take it; false on time-out.
    bool Take(std::int64_t ms)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!cv_.wait_for(lock, std::chrono::milliseconds(ms < 0 ? 0 : ms), [this] { return free_; }))
            return false;
        free_ = false;
        return true;
    }
    bool IsFree() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return free_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool free_ = true;
};
