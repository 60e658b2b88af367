// The chart service at "<.chart": answers request type 1792 (body: u32 length 40, then the request
// block) with u16 serial, u16 count and count records laid out by the request's field mask (4 bytes
// holding the record's index, then one 8-byte value per mask bit from bit 16 down to bit 1; bit 1 the
// time, bit 2 the volume as 16.0, the others 16.5 packed decimals).
//
// The data are generated, the same for the same request: prices around a level taken from the
// instrument's name. Bars run from the range's start to its end at the interval's step (at most
// kMaxRecords; none when the start lies after the end); a tick chart (source 1) gets the number of
// ticks asked for, ten seconds apart, ending at the range's end. Moving averages are holes (packed
// zero) until enough bars are there. A body of another form is refused with an error text.
#include "Service.h"

#include "BcdNumber.h"
#include "PackedTime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

namespace {

using vorna::sim::ServiceHost;
using vorna::sim::SimMessage;
using vorna::sim::SimOut;

constexpr std::uint16_t kChartRequest = 1792;
constexpr std::size_t kBlock = 40;
constexpr std::uint32_t kMaxRecords = 2000;

std::uint64_t LoadLE(const std::uint8_t* p, unsigned n)
{
    std::uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i) v |= std::uint64_t(p[i]) << (8 * i);
    return v;
}

void PutLE(std::vector<std::uint8_t>& out, std::uint64_t v, unsigned n)
{
    for (unsigned i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

double LoadDouble(const std::uint8_t* p)
{
    const std::uint64_t bits = LoadLE(p, 8);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// An OLE automation date (days since 30 December 1899, the fraction the time of day).
PackedTime FromOleDate(double date)
{
    using namespace std::chrono;
    PackedTime t;
    if (!std::isfinite(date) || date < 2.0 || date > 401768.0) return t; // outside 1900..2999
    auto centis = static_cast<std::int64_t>(std::llround(date * 8640000.0));
    const auto days = static_cast<int>(centis / 8640000);
    centis %= 8640000;
    const year_month_day ymd{sys_days{year{1899} / December / 30} + std::chrono::days{days}};
    t.year = static_cast<std::uint16_t>(static_cast<int>(ymd.year()));
    t.month = static_cast<std::uint8_t>(static_cast<unsigned>(ymd.month()));
    t.day = static_cast<std::uint8_t>(static_cast<unsigned>(ymd.day()));
    t.hour = static_cast<std::uint8_t>(centis / 360000);
    t.minute = static_cast<std::uint8_t>(centis / 6000 % 60);
    t.second = static_cast<std::uint8_t>(centis / 100 % 60);
    t.centisecond = static_cast<std::uint8_t>(centis % 100);
    return t;
}

struct Bar {
    double time = 0; // OLE date
    double values[17] = {}; // by mask bit, 2..16
};

class SimChartService : public vorna::sim::Service {
public:
    std::vector<std::string> Addresses() const override { return {"<.chart"}; }

    void OnMessage(ServiceHost& host, const SimMessage& m) override
    {
        if (!m.replyToken) return;
        SimOut out;
        out.msgClass = m.msgClass;
        out.header = m.header;
        out.type = m.type;
        if (m.type != kChartRequest || m.body.size() < 4 + kBlock || LoadLE(m.body.data(), 4) != kBlock) {
            out.error = "Malformed chart request";
            host.Reply(m, std::move(out));
            return;
        }
        const std::uint8_t* b = m.body.data() + 4;
        const std::string issue(reinterpret_cast<const char*>(b), strnlen(reinterpret_cast<const char*>(b), 8));
        const auto mask = static_cast<std::uint32_t>(LoadLE(b + 8, 4)) & 0x1FFFEu;
        const auto source = static_cast<std::uint16_t>(LoadLE(b + 12, 2));
        const auto interval = static_cast<std::uint16_t>(LoadLE(b + 14, 2));
        const double first = LoadDouble(b + 16);
        const double second = LoadDouble(b + 24);
        const auto serial = static_cast<std::uint16_t>(LoadLE(b + 32, 2));
        static constexpr double kStepMinutes[] = {1, 5, 15, 60, 1440};
        if (source < 1 || source > 3 || interval < 1 || interval > 5) {
            out.error = "Malformed chart request";
            host.Reply(m, std::move(out));
            return;
        }
        const std::vector<Bar> bars = source == 1 ? Ticks(issue, first, second)
                                                  : Bars(issue, first, second, kStepMinutes[interval - 1] / 1440.0);
        PutLE(out.body, serial, 2);
        PutLE(out.body, bars.size(), 2);
        std::uint32_t index = 0;
        for (const Bar& bar : bars) {
            PutLE(out.body, index++, 4);
            for (unsigned bit = 16; bit >= 1; --bit) {
                if (!(mask & (1u << bit))) continue;
                std::uint8_t value[8] = {};
                if (bit == 1) FromOleDate(bar.time).ToBytes(value);
                else BcdFromDouble(value, bit == 2 ? BCD_QUANTITY : BCD_PRICE, bar.values[bit]);
                out.body.insert(out.body.end(), value, value + 8);
            }
        }
        host.Reply(m, std::move(out));
    }

private:
    static unsigned Seed(const std::string& issue)
    {
        unsigned h = 7;
        for (unsigned char c : issue) h = h * 31 + c;
        return h;
    }

    // Price of step i in hundredths: a level from the name and a slow zigzag.
    static double Price(unsigned seed, std::uint32_t i)
    {
        const int level = 5000 + static_cast<int>(seed % 5000);
        const int wave = static_cast<int>((i * 37 + seed) % 200) - 100;
        return (level + wave) / 100.0;
    }

    static std::vector<Bar> Bars(const std::string& issue, double from, double to, double step)
    {
        std::vector<Bar> bars;
        if (!(to >= from)) return bars;
        const double n = std::floor((to - from) / step + 1e-9) + 1;
        const auto count = static_cast<std::uint32_t>(std::min<double>(n, kMaxRecords));
        const unsigned seed = Seed(issue);
        std::vector<double> closes;
        for (std::uint32_t i = 0; i < count; ++i) {
            Bar bar;
            bar.time = from + i * step;
            const double open = Price(seed, i);
            const double close = Price(seed, i + 1);
            double* v = bar.values;
            v[2] = 100 + (i * 97 + seed) % 900;           // volume
            v[3] = open;
            v[4] = close;
            v[5] = std::max(open, close) + (i % 7) / 100.0; // high
            v[6] = std::min(open, close) - (i % 5) / 100.0; // low
            closes.push_back(close);
            v[7] = Average(closes, 5);   // first moving average
            v[8] = Average(closes, 10);  // second moving average
            v[11] = Average(closes, 20); // Bollinger middle
            if (v[11] != 0) {
                v[9] = v[11] + 1.5;  // high band
                v[10] = v[11] - 1.5; // low band
            }
            v[12] = 30 + (i * 11 + seed) % 40; // RSI 9, 14, 25
            v[13] = 35 + (i * 7 + seed) % 30;
            v[14] = 40 + (i * 3 + seed) % 20;
            v[15] = 1 + (i * 5 + seed) % 50 / 100.0; // MACD lines
            v[16] = 1 + (i * 3 + seed) % 50 / 100.0;
            bars.push_back(bar);
        }
        return bars;
    }

    static std::vector<Bar> Ticks(const std::string& issue, double end, double wanted)
    {
        std::vector<Bar> ticks;
        if (!(wanted >= 1)) return ticks;
        const auto count = static_cast<std::uint32_t>(std::min<double>(wanted, kMaxRecords));
        const unsigned seed = Seed(issue);
        for (std::uint32_t i = 0; i < count; ++i) {
            Bar tick;
            tick.time = end - (count - 1 - i) * (10.0 / 86400.0);
            const double price = Price(seed, i);
            tick.values[2] = 10 * (1 + (i * 13 + seed) % 50); // traded quantity
            tick.values[3] = price;                          // trade price
            tick.values[4] = price - 0.05;                   // best bid
            tick.values[5] = price + 0.05;                   // best ask
            tick.values[6] = price - 0.05;
            ticks.push_back(tick);
        }
        return ticks;
    }

    // Mean of the last n values; 0 (a hole) until there are n.
    static double Average(const std::vector<double>& values, std::size_t n)
    {
        if (values.size() < n) return 0;
        double sum = 0;
        for (std::size_t i = values.size() - n; i < values.size(); ++i) sum += values[i];
        return std::round(sum / n * 100000) / 100000;
    }
};

} // namespace

VORNA_SIM_SERVICE(SimChartService)
