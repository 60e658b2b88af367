// The chart service at "<.chart": answers request type 1792 (body: u32 length 40, then the request
// block) with u16 serial, u16 count and count records laid out by the request's field mask (4 bytes
// holding the record's index, then one 8-byte value per mask bit from bit 16 down to bit 1; bit 1 the
// time, bit 2 the volume as 16.0, the others 16.5 packed decimals).
//
// The answers come from the market's history: the instrument's trades in the Trade table make the
// bars of their intervals (open, high, low, close, summed quantity) and the ticks of a tick chart.
// Intervals without trades take prices from a smooth path of the market's seed and the instrument's
// name that ends at the previous close when the last session before today closed, and then runs
// through the day's completed trades (their quantities a share of today's day size), so the same
// seed gives the same history and the living market carries on from it. Bars lie on business
// days (Monday to Friday) and, below one day, inside the instrument's session hours (Registry
// "t_rules" / "list-<lstg>"; 10:00 to 18:45 when missing); a bar with trades is always shown. Moving averages, Bollinger bands, RSI and
// MACD are computed over the closes; values without enough history are holes (packed zero). At most
// kMaxRecords records (the latest) are sent. A body of another form is refused with an error text.
// The request carries at most six characters of the name: a longer name is found by those when no
// other name begins with them; an instrument the market does not have (or a cut name that several
// share) is answered with no records, never with a made-up history.
#include "Service.h"

#include "BcdNumber.h"
#include "DataServer.h"
#include "Market.h"
#include "OleDate.h"
#include "PackedTime.h"
#include "SimSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

using vorna::sim::DataServer;
using vorna::sim::DataServerService;
using vorna::sim::ServiceHost;
using vorna::sim::SimMessage;
using vorna::sim::SimOut;

constexpr std::uint16_t kChartRequest = 1792;
constexpr std::size_t kBlock = 40;
constexpr std::size_t kNameField = 6; // characters of the name a request carries
constexpr std::uint32_t kMaxRecords = 2000;
constexpr int kWarmUp = 40; // bars before the range that feed the indicators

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

double Num(const std::string& s) { return s.empty() ? 0.0 : std::strtod(s.c_str(), nullptr); }

std::uint64_t Mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

struct Trade {
    double time; // OLE date
    double price;
    double qty;
};

struct Bar {
    double time = 0; // OLE date
    double values[17] = {}; // by mask bit, 2..16; 0 is a hole
};

struct Instrument {
    std::string name;
    double price = 100;    // the anchor: the previous close (else the last price known)
    double anchor = 0;     // when the previous session closed at that price (OLE date)
    double step = 0.01;    // the price step
    double daySize = 5000; // the quantity of a trading day
    int openMinutes = 600, closeMinutes = 1125;
    std::vector<Trade> trades; // completed ones, by time
};

class SimChartService : public vorna::sim::Service {
public:
    std::vector<std::string> Addresses() const override { return {"<.chart"}; }

    void Start(ServiceHost& host) override
    {
        const vorna::sim::SimSettings& settings = vorna::sim::CommandLineSettings();
        vorna::sim::MarketScenario scenario;
        std::string error;
        const bool loaded = vorna::sim::MarketScenario::Load(host.DataDir() + "/market.ini", scenario, error);
        seed_ = settings.seed ? *settings.seed : loaded ? scenario.seed : 1;
    }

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
        if (source < 1 || source > 3 || interval < 1 || interval > 5) {
            out.error = "Malformed chart request";
            host.Reply(m, std::move(out));
            return;
        }
        // An instrument the market does not have, or a cut name that fits more than one, has no
        // history: the answer holds no records.
        DataServer* tables = DataServerService::Of(host);
        const std::string name = Resolve(tables, issue);
        std::vector<Bar> bars;
        if (!name.empty()) {
            const Instrument in = Read(tables, name);
            bars = source == 1 ? Ticks(in, first, second) : Bars(in, first, second, interval, source == 2);
        }
        if (bars.size() > kMaxRecords) bars.erase(bars.begin(), bars.end() - kMaxRecords);
        PutLE(out.body, serial, 2);
        PutLE(out.body, bars.size(), 2);
        std::uint32_t index = 0;
        for (const Bar& bar : bars) {
            PutLE(out.body, index++, 4);
            for (unsigned bit = 16; bit >= 1; --bit) {
                if (!(mask & (1u << bit))) continue;
                std::uint8_t value[8] = {};
                if (bit == 1) PackedTimeFromOleDate(bar.time).ToBytes(value);
                else BcdFromDouble(value, bit == 2 ? BCD_QUANTITY : BCD_PRICE, bar.values[bit]);
                out.body.insert(out.body.end(), value, value + 8);
            }
        }
        host.Reply(m, std::move(out));
    }

private:
    // The instrument the request's name stands for: the one of that name, else, for a name as long
    // as the request's field holds (kNameField characters, longer names arrive cut), the one whose
    // name begins with it when exactly one does. Empty when none or several match.
    static std::string Resolve(DataServer* tables, const std::string& issue)
    {
        if (!tables || issue.empty()) return {};
        if (!tables->FindRows("Issue", "name", issue).empty()) return issue;
        if (issue.size() != kNameField) return {};
        std::string found;
        const std::uint32_t end = tables->NextId("Issue");
        for (std::uint32_t id = 1; id < end; ++id) {
            const std::string name = tables->GetValue("Issue", id, "name");
            if (name.size() <= kNameField || name.compare(0, kNameField, issue) != 0) continue;
            if (!found.empty() && found != name) return {};
            found = name;
        }
        return found;
    }

    static Instrument Read(DataServer* tables, const std::string& issue)
    {
        Instrument in;
        in.name = issue;
        in.anchor = PreviousClose(in);
        if (!tables) return in;
        const auto issues = tables->Select("Issue", "name", issue, {"frac", "lstg", "trade_price", "previous_close", "day_size"});
        if (issues.empty()) return in;
        const auto& row = issues.begin()->second;
        const int frac = static_cast<int>(Num(row.at("frac")));
        in.step = std::pow(10.0, -std::clamp(frac, -6, 6));
        if (Num(row.at("day_size")) > 0) in.daySize = Num(row.at("day_size"));
        in.price = Num(row.at("previous_close")) > 0 ? Num(row.at("previous_close")) : Num(row.at("trade_price"));
        for (const auto& [id, reg] : tables->Select("Registry", "section", "t_rules", {"item_name", "item_value"})) {
            if (reg.at("item_name") != "list-" + row.at("lstg")) continue;
            const std::string& v = reg.at("item_value");
            const auto split = v.find(';');
            std::string open, close;
            if (split != std::string::npos) {
                for (char c : v.substr(0, split)) if (c != ' ') open += c;
                for (char c : v.substr(split + 1)) if (c != ' ') close += c;
            }
            if (open.size() >= 4 && close.size() >= 4) {
                in.openMinutes = std::atoi(open.substr(0, 2).c_str()) * 60 + std::atoi(open.substr(open.size() - 2).c_str());
                in.closeMinutes = std::atoi(close.substr(0, 2).c_str()) * 60 + std::atoi(close.substr(close.size() - 2).c_str());
            }
        }
        for (const auto& [id, t] : tables->Select("Trade", "issue_name", issue, {"price", "qty", "trade_moment", "type_ext", "status"})) {
            // Completed trades only (the statuses the chart's live ticks take); no repo.
            if (t.at("type_ext") == "R") continue;
            if (t.at("status") != "2" && t.at("status") != "12" && t.at("status") != "18") continue;
            PackedTime moment;
            if (PackedTimeParse(moment, t.at("trade_moment").c_str()) != 0 || PackedTimeIsEmpty(moment)) continue;
            in.trades.push_back({OleDateFromPackedTime(moment), Num(t.at("price")), Num(t.at("qty"))});
        }
        std::sort(in.trades.begin(), in.trades.end(), [](const Trade& a, const Trade& b) { return a.time < b.time; });
        if (!(in.price > 0)) in.price = in.trades.empty() ? 100 : in.trades.front().price;
        in.anchor = PreviousClose(in);
        return in;
    }

    // When the last session before today closed (OLE date).
    static double PreviousClose(const Instrument& in)
    {
        PackedTime now;
        PackedTimeNow(now);
        double day = std::floor(OleDateFromPackedTime(now)) - 1;
        while (!Weekday(day)) day -= 1;
        return day + in.closeMinutes / 1440.0;
    }

    // The path's price at a moment. Up to the previous session's close: a few slow waves of the
    // seed and the name, equal to the previous close at that close. After it: from the previous
    // close through the day's trades, straight from one to the next, and on at the last one. A
    // little noise of the minute, none at those points. Rounded to the step.
    double PathPrice(const Instrument& in, double time) const
    {
        std::uint64_t h = seed_;
        for (char c : in.name) h = Mix(h ^ static_cast<unsigned char>(c));
        const auto minute = static_cast<std::uint64_t>(std::llround(time * 1440.0));
        const double noise = (static_cast<double>(Mix(h ^ minute) % 1001) / 1000.0 - 0.5);
        const auto round = [&](double p) { return std::max(in.step, std::round(p / in.step) * in.step); };
        const bool atAnchor = std::abs(time - in.anchor) < 1e-7; // a bar's end sums its steps
        if (time > in.anchor && !atAnchor) {
            double t0 = in.anchor, p0 = in.price;
            for (const Trade& tr : in.trades) {
                if (tr.time <= in.anchor) continue;
                if (tr.time >= time) {
                    if (tr.time - time < 1e-9) return round(tr.price);
                    const double p = p0 + (tr.price - p0) * (time - t0) / (tr.time - t0);
                    return round(p * (1.0 + noise * 0.001));
                }
                t0 = tr.time, p0 = tr.price;
            }
            return round(p0 * (1.0 + noise * 0.001));
        }
        const auto wave = [&](double t) {
            double v = 0;
            static const double periods[] = {0.37, 1.9, 6.1, 17.3}; // days
            static const double sizes[] = {0.004, 0.010, 0.018, 0.030};
            for (int k = 0; k < 4; ++k) {
                const double phase = static_cast<double>(Mix(h + static_cast<std::uint64_t>(k)) % 6283) / 1000.0;
                v += sizes[k] * std::sin(t / periods[k] * 6.283185307 + phase);
            }
            return v;
        };
        const double quiet = atAnchor ? 0.0 : noise * 0.003;
        return round(in.price * (1.0 + wave(time) - wave(in.anchor) + quiet));
    }

    // Whether a trade lies in [from, to).
    static bool Traded(const Instrument& in, double from, double to)
    {
        const auto it = std::lower_bound(in.trades.begin(), in.trades.end(), from - 1e-9,
                                         [](const Trade& t, double v) { return t.time < v; });
        return it != in.trades.end() && it->time < to - 1e-9;
    }

    static bool Weekday(double time)
    {
        const int wd = (static_cast<int>(std::floor(time)) + 6) % 7; // 30 Dec 1899 was a Saturday
        return wd != 0 && wd != 6;
    }

    static bool InSession(const Instrument& in, double time)
    {
        if (!Weekday(time)) return false;
        const double minutes = (time - std::floor(time)) * 1440.0 + 1e-6;
        return minutes >= in.openMinutes && minutes < in.closeMinutes;
    }

    std::vector<Bar> Bars(const Instrument& in, double from, double to, std::uint16_t interval, bool trades) const
    {
        static const double kMinutes[] = {1, 5, 15, 60, 1440};
        const double step = kMinutes[interval - 1] / 1440.0;
        std::vector<Bar> bars;
        if (!(to >= from) || !std::isfinite(from) || !std::isfinite(to) || to - from > 400) return bars;
        // The bars' starts: whole steps of the day (whole days for the daily bars).
        const bool daily = interval == 5;
        std::vector<double> starts;
        double t = std::floor(from / step - 1e-9) * step;
        if (t < from - 1e-9) t += step;
        // Warm-up bars before the range feed the indicators; they are dropped below.
        std::vector<double> warm;
        for (double w = t - step; warm.size() < static_cast<std::size_t>(kWarmUp) && w > t - 400; w -= step)
            if (daily ? Weekday(w) : InSession(in, w)) warm.insert(warm.begin(), w);
        const std::size_t skip = warm.size();
        starts = warm;
        // A bar with trades is shown whenever they were made.
        for (; t <= to + 1e-9 && starts.size() < 200000; t += step)
            if ((daily ? Weekday(t) : InSession(in, t)) || Traded(in, t, t + step)) starts.push_back(t);
        std::vector<double> closes;
        std::size_t k = 0; // first trade not yet used
        for (double s : starts) {
            Bar bar;
            bar.time = s;
            const double end = s + step;
            double open = 0, high = 0, low = 0, close = 0, volume = 0;
            while (k < in.trades.size() && in.trades[k].time < s - 1e-9) ++k;
            std::size_t j = k;
            if (trades) {
                for (; j < in.trades.size() && in.trades[j].time < end - 1e-9; ++j) {
                    const Trade& tr = in.trades[j];
                    if (open == 0) open = high = low = tr.price;
                    high = std::max(high, tr.price), low = std::min(low, tr.price);
                    close = tr.price;
                    volume += tr.qty;
                }
            }
            if (open == 0) {
                open = PathPrice(in, s);
                close = PathPrice(in, end);
                const double mid = PathPrice(in, s + step / 2);
                high = std::max({open, close, mid}) + in.step * static_cast<double>(Mix(static_cast<std::uint64_t>(s * 1440)) % 3);
                low = std::min({open, close, mid}) - in.step * static_cast<double>(Mix(static_cast<std::uint64_t>(s * 1440) + 1) % 3);
                low = std::max(low, in.step);
                // A share of a day's size like today's, by the length of the bar.
                const double share = daily ? 1.0 : step * 1440.0 / std::max(1, in.closeMinutes - in.openMinutes);
                const double u = 0.5 + static_cast<double>(Mix(seed_ ^ static_cast<std::uint64_t>(s * 1440)) % 1001) / 1000.0;
                volume = std::max(10.0, std::round(in.daySize * share * u / 10.0) * 10.0);
            }
            double* v = bar.values;
            v[2] = volume;
            v[3] = open;
            v[4] = close;
            v[5] = high;
            v[6] = low;
            closes.push_back(close);
            bars.push_back(bar);
        }
        Indicators(bars, closes);
        bars.erase(bars.begin(), bars.begin() + static_cast<std::ptrdiff_t>(std::min(skip, bars.size())));
        return bars;
    }

    static double Mean(const std::vector<double>& v, std::size_t end, std::size_t n)
    {
        double sum = 0;
        for (std::size_t i = end - n; i < end; ++i) sum += v[i];
        return sum / static_cast<double>(n);
    }

    static double Round5(double v) { return std::round(v * 100000) / 100000; }

    static void Indicators(std::vector<Bar>& bars, const std::vector<double>& c)
    {
        double emaFast = 0, emaSlow = 0, signal = 0;
        std::vector<double> gains(c.size(), 0), losses(c.size(), 0);
        for (std::size_t i = 1; i < c.size(); ++i) {
            const double d = c[i] - c[i - 1];
            gains[i] = std::max(d, 0.0), losses[i] = std::max(-d, 0.0);
        }
        for (std::size_t i = 0; i < bars.size(); ++i) {
            double* v = bars[i].values;
            const std::size_t n = i + 1;
            if (n >= 5) v[7] = Round5(Mean(c, n, 5));
            if (n >= 20) {
                const double mid = Mean(c, n, 20);
                double var = 0;
                for (std::size_t k = n - 20; k < n; ++k) var += (c[k] - mid) * (c[k] - mid);
                const double sd = std::sqrt(var / 20);
                v[8] = Round5(mid);
                v[11] = Round5(mid);
                v[9] = Round5(mid + 2 * sd);
                v[10] = Round5(mid - 2 * sd);
            }
            const auto rsi = [&](std::size_t len) {
                if (n <= len) return 0.0;
                double g = 0, l = 0;
                for (std::size_t k = n - len; k < n; ++k) g += gains[k], l += losses[k];
                const double v = l == 0 ? 100.0 : Round5(100.0 - 100.0 / (1.0 + g / l));
                return v != 0 ? v : 0.00001; // a packed zero would read as a hole
            };
            v[12] = rsi(9);
            v[13] = rsi(14);
            v[14] = rsi(25);
            emaFast = i == 0 ? c[0] : emaFast + (c[i] - emaFast) * 2.0 / 13.0;
            emaSlow = i == 0 ? c[0] : emaSlow + (c[i] - emaSlow) * 2.0 / 27.0;
            const double macd = emaFast - emaSlow;
            signal = i == 0 ? macd : signal + (macd - signal) * 2.0 / 10.0;
            if (n >= 26) {
                // A MACD of exactly zero would read as a hole: the smallest step stands for it.
                v[15] = Round5(macd) != 0 ? Round5(macd) : 0.00001;
                v[16] = Round5(signal) != 0 ? Round5(signal) : 0.00001;
            }
        }
    }

    std::vector<Bar> Ticks(const Instrument& in, double end, double wanted) const
    {
        std::vector<Bar> ticks;
        if (!(wanted >= 1) || !std::isfinite(end)) return ticks;
        const auto count = static_cast<std::size_t>(std::min<double>(wanted, kMaxRecords));
        std::vector<Trade> chosen;
        for (auto it = in.trades.rbegin(); it != in.trades.rend() && chosen.size() < count; ++it)
            if (it->time <= end + 1e-9) chosen.push_back(*it);
        // Fewer trades than wanted: earlier ticks of the path, every ten minutes of the session.
        double t = chosen.empty() ? end : chosen.back().time;
        for (int guard = 0; chosen.size() < count && guard < 100000; ++guard) {
            t -= 10.0 / 1440.0;
            if (!InSession(in, t)) continue;
            chosen.push_back({t, PathPrice(in, t), static_cast<double>(10 * (1 + Mix(seed_ ^ static_cast<std::uint64_t>(t * 1440)) % 20))});
        }
        std::reverse(chosen.begin(), chosen.end());
        for (const Trade& tr : chosen) {
            Bar tick;
            tick.time = tr.time;
            tick.values[2] = tr.qty;
            tick.values[3] = tr.price;                                     // trade price
            // The quotes around the trade: it hit the bid, took the ask, or lay between them.
            const std::uint64_t r = Mix(seed_ ^ static_cast<std::uint64_t>(tr.time * 86400));
            const double spread = in.step * static_cast<double>(1 + r % 3);
            const int side = static_cast<int>(r / 3 % 3);
            const double bid = side == 1 ? tr.price : tr.price - spread;
            const double ask = side == 0 ? tr.price : tr.price + spread;
            tick.values[4] = std::max(in.step, bid); // best bid
            tick.values[5] = ask;                    // best ask
            tick.values[6] = tick.values[4];
            ticks.push_back(tick);
        }
        return ticks;
    }

    std::uint64_t seed_ = 1;
};

} // namespace

VORNA_SIM_SERVICE(SimChartService)
