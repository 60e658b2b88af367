#pragma once
// Messages dropped because of who sent them, counted and written to the log as one line a burst
// rather than one a message, so a peer that floods forged messages cannot flood the log too. A
// burst's line is written by the first Flush that finds no refusal of its kind for QuietMs, or
// MaxMs after the burst began; the message callback flushes at every message and ping tick, and
// the program forces what is left out at its end.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class SenderRefusals {
public:
    static constexpr std::int64_t QuietMs = 2000;
    static constexpr std::int64_t MaxMs = 30000;
    // Senders named in a line: the first ones; the rest are counted.
    static constexpr std::size_t NamedSenders = 4;

    // `what`: what was dropped, in the plural ("Data-Server events"); `why`: the reason ("not from
    // the Data Server of their table").
    SenderRefusals(std::u16string what, std::u16string why);
    SenderRefusals(const SenderRefusals&) = delete;
    SenderRefusals& operator=(const SenderRefusals&) = delete;

    // Counts one dropped message of `sender` (the router's stamp; may be null or empty).
    void Count(const char* sender, std::int64_t nowMs);
    // Writes the burst's line when it is due (at once with `force`). Cheap when nothing waits.
    void Flush(std::int64_t nowMs, bool force = false);
    // Messages counted and not yet written.
    std::uint64_t Pending() const { return pending_.load(std::memory_order_acquire); }

    // The sender as a log shows it: printable ASCII, anything else (and "\") as \xNN, at most 255
    // bytes; the sender's own text stays out of the log.
    static std::u16string Printable(const char* sender);

private:
    const std::u16string what_;
    const std::u16string why_;
    std::atomic<std::uint64_t> pending_{0};
    std::mutex mutex_;
    std::int64_t firstMs_ = 0;
    std::int64_t lastMs_ = 0;
    std::vector<std::string> senders_; // the burst's distinct senders, first seen first, at most 64
    bool moreSenders_ = false;         // more distinct senders came than the list holds
};
