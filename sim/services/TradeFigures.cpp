// Trade amounts, accrued interest and bond yields.
#include "TradeFigures.h"

#include "DataServer.h"
#include "DecimalText.h"
#include "KeptReads.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vorna::sim::trades {

bool IsBond(int issueType)
{
    return issueType == 1 || issueType == 4;
}

double AccruedInterest(const DataServer& tables, std::uint32_t issueId, const std::string& deliveryDate)
{
    // Kept while the bond table stands still: a bond's trade and its orders ask for the same day.
    thread_local KeptReads<std::pair<std::uint32_t, std::string>, double> kept;
    auto key = std::make_pair(issueId, deliveryDate.substr(0, 10));
    if (const double* accrued = kept.Find(tables, "Bond", key)) return *accrued;
    double accrued = 0;
    for (const auto& row : tables.SelectRows("Bond", "issueID", std::to_string(issueId), {"delivery_date", "nkd_1"}))
        if (row.values[0].substr(0, 10) == key.second) {
            accrued = std::strtod(row.values[1].c_str(), nullptr);
            break;
        }
    return kept.Keep(std::move(key), accrued);
}

double Amount(int issueType, double nominal, double price, std::uint64_t qty, double accrued, double priceRate,
              double paymentRate)
{
    if (const auto exact = ExactAmount(issueType, nominal, price, qty, accrued, priceRate, paymentRate))
        return static_cast<double>(*exact) / 100.0;
    // Beyond what an order may commit: long double keeps what the 26.2 column holds close enough.
    long double perUnit = price;
    if (IsBond(issueType)) perUnit = static_cast<long double>(price) * 0.01L * (issueType == 1 ? nominal : 1.0) + accrued;
    long double amount = perUnit * static_cast<long double>(qty);
    if (priceRate > 0 && paymentRate > 0 && priceRate != paymentRate)
        amount = amount * static_cast<long double>(paymentRate) / static_cast<long double>(priceRate);
    return static_cast<double>(std::round(amount * 100.0L) / 100.0L);
}

namespace {

using Wide = __int128;

// A figure as an integer count of 10^-decimals; none for a negative or unreadable figure or one
// beyond 18 digits before the point.
std::optional<Wide> Units(double value, int decimals)
{
    if (!(value >= 0) || !(value < 1e18)) return std::nullopt;
    long double scaled = static_cast<long double>(value);
    for (int i = 0; i < decimals; ++i) scaled *= 10.0L;
    return static_cast<Wide>(std::llroundl(scaled));
}

std::optional<Wide> Mul(std::optional<Wide> a, std::optional<Wide> b)
{
    Wide r = 0;
    if (!a || !b || __builtin_mul_overflow(*a, *b, &r)) return std::nullopt;
    return r;
}

// a / b rounded half away from zero (a >= 0, b > 0).
Wide DivRound(Wide a, Wide b) { return (a + b / 2) / b; }

} // namespace

std::optional<std::int64_t> ExactAmount(int issueType, double nominal, double price, std::uint64_t qty, double accrued,
                                        double priceRate, double paymentRate)
{
    // Per unit in 10^-12: a bond's price (10^-5) times its nominal (10^-5) is a per cent of the
    // amount in 10^-10, so the amount itself in 10^-12; the accrued interest and a share's price
    // (10^-5) scaled up.
    if (qty >= (std::uint64_t{1} << 62)) return std::nullopt;
    const std::optional<Wide> perUnit =
        IsBond(issueType) ? [&]() -> std::optional<Wide> {
            const std::optional<Wide> base = Mul(Units(price, 5), Units(issueType == 1 ? nominal : 1.0, 5));
            const std::optional<Wide> interest = Mul(Units(accrued, 5), Wide{10000000});
            if (!base || !interest) return std::nullopt;
            return *base + *interest;
        }()
                          : Mul(Units(price, 5), Wide{10000000});
    const std::optional<Wide> total = Mul(perUnit, Wide{static_cast<std::int64_t>(qty)});
    if (!total) return std::nullopt;
    Wide hundredths = 0;
    constexpr Wide kToHundredths = 10000000000; // 10^-12 to 10^-2
    if (priceRate > 0 && paymentRate > 0 && priceRate != paymentRate) {
        const std::optional<Wide> scaled = Mul(total, Units(paymentRate, 6));
        const std::optional<Wide> divisor = Mul(Units(priceRate, 6), kToHundredths);
        if (!scaled || !divisor || *divisor == 0) return std::nullopt;
        hundredths = DivRound(*scaled, *divisor);
    } else {
        hundredths = DivRound(*total, kToHundredths);
    }
    if (hundredths > kMostHundredths) return std::nullopt;
    return static_cast<std::int64_t>(hundredths);
}

std::string AmountText(double amount)
{
    std::string text = FixedText(amount, 2, 64);
    if (text == "-0.00") text.erase(0, 1);
    return text;
}

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The coupon dates still to come after the settlement day, the last one the maturity.
std::vector<std::int64_t> CouponsAfter(const BondTerms& bond, std::int64_t settleDay)
{
    std::vector<std::int64_t> days;
    for (std::int64_t d = bond.maturity; d > settleDay; d -= kCouponDays) days.push_back(d);
    std::reverse(days.begin(), days.end());
    return days;
}

// What the coupons and the nominal to come are worth at an effective annual rate.
double PresentValue(const BondTerms& bond, std::int64_t settleDay, double rate)
{
    double value = 0;
    const std::vector<std::int64_t> days = CouponsAfter(bond, settleDay);
    for (std::size_t i = 0; i < days.size(); ++i) {
        const double flow = bond.coupon + (i + 1 == days.size() ? bond.nominal : 0.0);
        value += flow * std::pow(1.0 + rate, -static_cast<double>(days[i] - settleDay) / 365.0);
    }
    return value;
}

} // namespace

std::optional<std::int64_t> DayOf(const std::string& date)
{
    unsigned y = 0, m = 0, d = 0;
    if (std::sscanf(date.c_str(), "%u/%u/%u", &y, &m, &d) != 3 || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
    return DaysFromCivil(y, m, d);
}

std::int64_t Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return DaysFromCivil(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday));
}

namespace {

const std::vector<std::string>& BondColumns()
{
    static const std::vector<std::string> columns{"issue_type", "nominal", "cutoffdate", "delivery_days", "frac"};
    return columns;
}

std::optional<BondTerms> ReadBondTerms(const DataServer& tables, std::uint32_t issueId)
{
    const auto issue = tables.SelectRows("Issue", "id", std::to_string(issueId), BondColumns());
    if (issue.empty()) return std::nullopt;
    const std::vector<std::string>& v = issue.front().values;
    const int issueType = std::atoi(v[0].c_str());
    const std::optional<std::int64_t> maturity = DayOf(v[2]);
    if (!IsBond(issueType) || !maturity) return std::nullopt;
    BondTerms bond;
    bond.nominal = issueType == 1 ? std::strtod(v[1].c_str(), nullptr) : 1.0;
    bond.maturity = *maturity;
    bond.delivery = std::max(0, std::atoi(v[3].c_str()));
    bond.decimals = std::clamp(std::atoi(v[4].c_str()), 0, 5);
    if (!(bond.nominal > 0)) return std::nullopt;
    // The coupon from the accrued interest of the row longest after its coupon date.
    std::int64_t longest = 0;
    for (const auto& row : tables.SelectRows("Bond", "issueID", std::to_string(issueId), {"delivery_date", "nkd_1"})) {
        const std::optional<std::int64_t> day = DayOf(row.values[0]);
        if (!day || *day >= bond.maturity) continue;
        const std::int64_t since = kCouponDays - (bond.maturity - *day) % kCouponDays;
        const double accrued = std::strtod(row.values[1].c_str(), nullptr);
        if (since == kCouponDays || since <= longest || !(accrued > 0)) continue;
        longest = since;
        bond.coupon = accrued * kCouponDays / static_cast<double>(since);
    }
    return bond;
}

} // namespace

// Kept while neither those columns of the instruments nor the "Bond" table change.
std::optional<BondTerms> BondTermsOf(const DataServer& tables, std::uint32_t issueId)
{
    thread_local KeptReads<std::pair<std::uint32_t, std::uint64_t>, std::optional<BondTerms>> kept;
    const std::pair<std::uint32_t, std::uint64_t> key{issueId, tables.Changes("Bond")};
    if (const auto* bond = kept.Find(tables, tables.Changes("Issue", BondColumns()), key)) return *bond;
    return kept.Keep(key, ReadBondTerms(tables, issueId));
}

double AccruedOn(const BondTerms& bond, std::int64_t settleDay)
{
    if (settleDay >= bond.maturity) return 0;
    const std::int64_t since = (kCouponDays - (bond.maturity - settleDay) % kCouponDays) % kCouponDays;
    return bond.coupon * static_cast<double>(since) / kCouponDays;
}

namespace {

// The yield of a price is a search over many present values: the same bond, day and price (a
// market quotes a few dozen prices of a bond over and over) give the same yield, so the last few
// thousand are kept (per thread).
struct YieldKey {
    double nominal, coupon, price;
    std::int64_t maturity, settleDay;
    bool operator==(const YieldKey& o) const
    {
        return nominal == o.nominal && coupon == o.coupon && price == o.price && maturity == o.maturity &&
               settleDay == o.settleDay;
    }
};
struct YieldKeyHash {
    std::size_t operator()(const YieldKey& k) const
    {
        std::size_t h = std::hash<double>()(k.price);
        for (const std::size_t part : {std::hash<double>()(k.nominal), std::hash<double>()(k.coupon),
                                       std::hash<std::int64_t>()(k.maturity), std::hash<std::int64_t>()(k.settleDay)})
            h = h * 1000003u ^ part;
        return h;
    }
};

std::optional<double> SearchYield(const BondTerms& bond, std::int64_t settleDay, double price)
{
    const double dirty = price / 100.0 * bond.nominal + AccruedOn(bond, settleDay);
    // The worth falls as the rate rises: halve the range until it is far below the last digit.
    double low = -0.99, high = 10.0;
    if (PresentValue(bond, settleDay, low) < dirty || PresentValue(bond, settleDay, high) > dirty) return std::nullopt;
    for (int i = 0; i < 200 && high - low > 1e-13; ++i) {
        const double mid = (low + high) / 2;
        (PresentValue(bond, settleDay, mid) > dirty ? low : high) = mid;
    }
    return std::round((low + high) / 2 * 100.0 * 100000.0) / 100000.0;
}

} // namespace

std::optional<double> YieldToMaturity(const BondTerms& bond, std::int64_t settleDay, double price)
{
    if (!(price > 0) || settleDay >= bond.maturity) return std::nullopt;
    thread_local std::unordered_map<YieldKey, std::optional<double>, YieldKeyHash> known;
    const YieldKey key{bond.nominal, bond.coupon, price, bond.maturity, settleDay};
    if (const auto found = known.find(key); found != known.end()) return found->second;
    if (known.size() >= 4096) known.clear();
    const std::optional<double> yield = SearchYield(bond, settleDay, price);
    known.emplace(key, yield);
    return yield;
}

std::optional<double> PriceOfYield(const BondTerms& bond, std::int64_t settleDay, double yield)
{
    if (settleDay >= bond.maturity || !(yield > -99.0) || !(yield < 1000.0)) return std::nullopt;
    const double clean = (PresentValue(bond, settleDay, yield / 100.0) - AccruedOn(bond, settleDay)) / bond.nominal * 100.0;
    const double scale = std::pow(10.0, bond.decimals);
    const double price = std::round(clean * scale) / scale;
    if (!(price > 0)) return std::nullopt;
    return price;
}

double Yield(const DataServer& tables, std::uint32_t issueId, double price)
{
    const std::optional<BondTerms> bond = BondTermsOf(tables, issueId);
    if (!bond) return 0;
    return YieldToMaturity(*bond, Today() + bond->delivery, price).value_or(0.0);
}

double PriceOfYield(const DataServer& tables, std::uint32_t issueId, double yield)
{
    const std::optional<BondTerms> bond = BondTermsOf(tables, issueId);
    if (!bond) return 0;
    return PriceOfYield(*bond, Today() + bond->delivery, yield).value_or(0.0);
}

namespace {

std::string ReadRate(const DataServer& tables, const std::string& currency)
{
    for (const auto& row : tables.SelectRows("Registry", "item_name", currency, {"section", "item_value"}))
        if (row.values[0] == "bl_currency") return row.values[1];
    return "1";
}

} // namespace

std::string RateOf(const DataServer& tables, const std::string& currency)
{
    thread_local KeptReads<std::string, std::string> kept;
    if (const std::string* rate = kept.Find(tables, "Registry", currency)) return *rate;
    return kept.Keep(currency, ReadRate(tables, currency));
}

} // namespace vorna::sim::trades
