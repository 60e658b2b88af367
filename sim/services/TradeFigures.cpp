// Trade amounts, accrued interest and bond yields.
#include "TradeFigures.h"

#include "DataServer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vorna::sim::trades {

bool IsBond(int issueType)
{
    return issueType == 1 || issueType == 4;
}

double AccruedInterest(const DataServer& tables, std::uint32_t issueId, const std::string& deliveryDate)
{
    const std::string day = deliveryDate.substr(0, 10);
    for (const auto& row : tables.SelectRows("Bond", "issueID", std::to_string(issueId), {"delivery_date", "nkd_1"}))
        if (row.values[0].substr(0, 10) == day) return std::strtod(row.values[1].c_str(), nullptr);
    return 0;
}

double Amount(int issueType, double nominal, double price, std::uint64_t qty, double accrued, double priceRate,
              double paymentRate)
{
    // Long double keeps the cents of any amount the 26.2 column holds exact enough to round.
    long double perUnit = price;
    if (IsBond(issueType)) perUnit = static_cast<long double>(price) * 0.01L * (issueType == 1 ? nominal : 1.0) + accrued;
    long double amount = perUnit * static_cast<long double>(qty);
    if (priceRate > 0 && paymentRate > 0 && priceRate != paymentRate)
        amount = amount * static_cast<long double>(paymentRate) / static_cast<long double>(priceRate);
    return static_cast<double>(std::round(amount * 100.0L) / 100.0L);
}

std::string AmountText(double amount)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", amount);
    return std::string(buf) == "-0.00" ? "0.00" : buf;
}

namespace {

double Offset(const std::string& issue)
{
    unsigned h = 7;
    for (unsigned char c : issue) h = h * 31 + c;
    return (h % 500) / 100.0;
}

} // namespace

double Yield(const std::string& issue, double price)
{
    if (!(price > 0)) return 0;
    return std::round((100.0 * (100.0 / price - 1.0) + Offset(issue)) * 100000.0) / 100000.0;
}

double PriceOfYield(const std::string& issue, double yield)
{
    const double base = 1.0 + (yield - Offset(issue)) / 100.0;
    if (!(base > 0)) return 0;
    return std::round(100.0 / base * 100000.0) / 100000.0;
}

std::string RateOf(const DataServer& tables, const std::string& currency)
{
    for (const auto& row : tables.SelectRows("Registry", "item_name", currency, {"section", "item_value"}))
        if (row.values[0] == "bl_currency") return row.values[1];
    return "1";
}

} // namespace vorna::sim::trades
