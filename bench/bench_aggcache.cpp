// A price level update reaching an aggregated-orders cell's model: an "Aggregate" row change as the
// Data Server sends it, decoded and applied by the cell's cache (the ladder, the best prices and the
// level sums the indicator draws), with one listener as the ladder's list. The book holds 1,000
// levels (500 a side); the updates change level quantities, and one in ten moves a level's price.
//
// Usage: bench_aggcache [google benchmark flags]   (prints the time per event)
#include "AggQuoteCache.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

class NullLink final : public DSLink {
public:
    bool SendOpen(const std::string&, const std::vector<std::uint8_t>&, std::uint32_t) override { return true; }
    void PostClose(const std::string&, const std::vector<std::uint8_t>&) override {}
    bool RequestScheme(const std::string&, std::vector<std::uint8_t>&, std::string&) override { return false; }
    void WatchChannel(const std::string&, std::uint32_t) override {}
    void UnwatchChannel(const std::string&, std::uint32_t) override {}
};

void Put32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A 16-digit BCD of a value in units of the last place.
void PutBcd(std::vector<std::uint8_t>& b, std::uint64_t v)
{
    std::uint8_t digits[16];
    for (int i = 15; i >= 0; --i, v /= 10) digits[i] = static_cast<std::uint8_t>(v % 10);
    for (int i = 0; i < 16; i += 2) b.push_back(static_cast<std::uint8_t>(digits[i] << 4 | digits[i + 1]));
}

// moment, issue_name, price (16.5), qty (16.0), type, issueID, lstg.
std::vector<std::uint8_t> LevelBody(std::uint32_t conn, std::uint32_t id, char side, std::uint64_t price,
                                    std::uint64_t qty)
{
    std::vector<std::uint8_t> b;
    Put32(b, conn);
    Put32(b, id);
    const std::uint8_t moment[8] = {0xE8, 0x07, 6, 3, 10, 30, 0, 0};
    b.insert(b.end(), moment, moment + 8);
    const char issue[] = "GAZP";
    b.insert(b.end(), issue, issue + sizeof issue);
    PutBcd(b, price);
    PutBcd(b, qty);
    b.push_back(static_cast<std::uint8_t>(side));
    Put32(b, 1);
    const char lstg[] = "L1";
    b.insert(b.end(), lstg, lstg + sizeof lstg);
    return b;
}

void Marker(DSConnectionManager& m, std::uint16_t type, std::uint32_t conn)
{
    std::vector<std::uint8_t> b;
    Put32(b, conn);
    if (type == DSMsg::Begin) {
        Put32(b, 0);
        b.push_back(0);
    }
    m.DispatchEvent(type, b.data(), static_cast<std::uint32_t>(b.size()));
}

struct Counter {
    std::uint64_t notices = 0;
};
void Count(void* c) { ++static_cast<Counter*>(c)->notices; }
void Count2(void* c, std::int32_t, std::int32_t) { ++static_cast<Counter*>(c)->notices; }
void Count1(void* c, std::int32_t) { ++static_cast<Counter*>(c)->notices; }
const TableListener kCounting = {&Count, &Count2, &Count1, &Count1, &Count1};

constexpr std::uint64_t kCent = 1000; // 0.01 in units of 16.5's last place

void BM_LevelUpdate(benchmark::State& state)
{
    const int levels = static_cast<int>(state.range(0));
    NullLink link;
    DSConnectionManager manager(&link);
    AggQuoteCache cache(manager, nullptr);
    cache.SetInstrument(QStringLiteral("GAZP"), false);
    cache.OpenDynamic();
    const std::uint32_t conn = cache.GetConnectionId();
    // Asks from 1955.00 up, bids from 1954.99 down, a cent apart.
    const std::uint64_t mid = 195500000;
    Marker(manager, DSMsg::Begin, conn);
    std::vector<std::uint64_t> prices(static_cast<std::size_t>(levels) + 1);
    for (int i = 1; i <= levels; ++i) {
        const bool ask = i % 2 == 0;
        const std::uint64_t step = static_cast<std::uint64_t>((i + 1) / 2) * kCent;
        prices[std::size_t(i)] = ask ? mid + step : mid - step;
        const auto body = LevelBody(conn, std::uint32_t(i), ask ? 'A' : 'B', prices[std::size_t(i)], 100 + i);
        manager.DispatchEvent(DSMsg::AddRow, body.data(), static_cast<std::uint32_t>(body.size()));
    }
    Marker(manager, DSMsg::ReplEnd, conn);
    Marker(manager, DSMsg::Synchronized, conn);
    Counter counter;
    cache.AddListener(&kCounting, &counter);

    std::mt19937 rng(5);
    std::vector<std::vector<std::uint8_t>> events;
    for (int e = 0; e < 4096; ++e) {
        const int id = 1 + static_cast<int>(rng() % std::uint32_t(levels));
        const bool ask = id % 2 == 0;
        // One update in ten moves the level by a tenth of a cent (it keeps its place in the book).
        if (rng() % 10 == 0) prices[std::size_t(id)] += ask ? 100 : -100;
        events.push_back(LevelBody(conn, std::uint32_t(id), ask ? 'A' : 'B', prices[std::size_t(id)], 50 + rng() % 1000));
    }
    std::size_t k = 0;
    for (auto _ : state) {
        const auto& body = events[k++ & 4095];
        manager.DispatchEvent(DSMsg::UpdateRow, body.data(), static_cast<std::uint32_t>(body.size()));
    }
    benchmark::DoNotOptimize(counter.notices);
    state.counters["levels"] = cache.GetRowCount() - 1;
    cache.RemoveListener(&counter);
}
BENCHMARK(BM_LevelUpdate)->Arg(1000)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
