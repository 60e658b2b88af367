/*
 * Stands in for the window side of the chart service: posts to windows that were opened are
 * logged, with their bars taken out of the payload. A test must Open a window before posts to it
 * succeed, and Destroy makes them fail again. One mutex guards both the live windows and the log,
 * so posting and reading may happen on different threads. PutLE builds the bytes of a body that
 * ReplyMsg then wraps.
 */
#pragma once
// A window target that records what the chart service posts, and reply messages built by hand.
#include "ChartRequest.h"
#include "WindowMessages.h"

#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace charttest {

struct Posted {
    WindowId window = 0;
    unsigned message = 0;
    std::uintptr_t wparam = 0;
    std::intptr_t lparam = 0;
    bool hasBars = false;
    std::vector<ChartBar> bars;
    std::thread::id thread;
};

class RecordingTarget : public WindowTarget {
public:
    // The payload is owned by this call, so it is freed on return even when the window is not live
    // and false comes back.
    bool Post(WindowId window, unsigned message, std::uintptr_t wparam, std::intptr_t lparam,
              std::unique_ptr<PostPayload> payload) override
    {
        std::lock_guard lock(mu_);
        if (!live_.count(window)) return false;
        Posted p{window, message, wparam, lparam, false, {}, std::this_thread::get_id()};
        if (auto* bars = dynamic_cast<PayloadOf<std::vector<ChartBar>>*>(payload.get())) {
            p.hasBars = true;
            p.bars = std::move(bars->value);
        }
        posts_.push_back(std::move(p));
        return true;
    }
    std::intptr_t Send(WindowId, unsigned, std::uintptr_t, std::intptr_t) override { return 0; }
    bool IsWindow(WindowId window) const override
    {
        std::lock_guard lock(mu_);
        return live_.count(window) > 0;
    }

    void Open(WindowId w)
    {
        std::lock_guard lock(mu_);
        live_.insert(w);
    }
    void Destroy(WindowId w)
    {
        std::lock_guard lock(mu_);
        live_.erase(w);
    }
    // Returns a copy made under the lock, so a test can walk it while other threads go on posting.
    std::vector<Posted> Posts() const
    {
        std::lock_guard lock(mu_);
        return posts_;
    }

private:
    mutable std::mutex mu_;
    std::set<WindowId> live_;
    std::vector<Posted> posts_;
};

// A successful reply message with the given body.
struct ReplyMsg {
    CommServMsg msg;
    explicit ReplyMsg(const std::vector<std::uint8_t>& body)
    {
        CommServConstructMsg(&msg);
        CommServSetMsgBody(&msg, body.data(), static_cast<std::uint32_t>(body.size()));
    }
    ~ReplyMsg() { CommServDestructMsg(&msg); }
    CommServMsg* get() { return &msg; }
};

// Lowest byte first: the value 0x1234 with n = 2 appends 0x34, then 0x12. n may be at most 8, the
// bytes of v.
inline void PutLE(std::vector<std::uint8_t>& out, std::uint64_t v, unsigned n)
{
    for (unsigned i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

} // namespace charttest
