#pragma once
// The money side of a trade and the figures the trading server derives from trades, shared by the
// market, the back server and the yield and chart services:
//  - the amount: price x quantity for shares; for bonds (issue_type 1) the price is a per cent of
//    the nominal and the accrued interest of the delivery date is added per bond, for issue_type 4
//    the same with a nominal of 1; converted from the price currency into the payment currency
//    (amount x payment rate / price rate, rates in units per unit of the base currency);
//  - a bond's yield at a price (the same figure the yield service gives);
//  - the trade kinds: a trade of the order book is type 'Q', complete at once (status 2); an
//    auction trade is type 'A' with status 18.
#include <cstdint>
#include <string>

namespace vorna::sim {

class DataServer;

namespace trades {

inline constexpr const char* kBookType = "Q";
inline constexpr const char* kBookStatus = "2";

// issue_type 1 (per cent of the nominal) and 4 (per cent of a nominal of 1) are bonds.
bool IsBond(int issueType);

// The accrued interest of the instrument for a delivery date ("YYYY/MM/DD ..."; the date part
// counts) from the "Bond" table; 0 when it has none.
double AccruedInterest(const DataServer& tables, std::uint32_t issueId, const std::string& deliveryDate);

// The amount of a trade in the payment currency, rounded to the cent (half away from zero).
// Rates of 0 count as equal rates.
double Amount(int issueType, double nominal, double price, std::uint64_t qty, double accrued, double priceRate,
              double paymentRate);

// The amount as a text with two decimals.
std::string AmountText(double amount);

// A bond's yield in per cent at a price: 100 * (100 / price - 1) plus a constant of the
// instrument's name (0 to 4.99), rounded to 5 decimals; 0 for a price that is not positive.
double Yield(const std::string& issue, double price);
// The price of a yield (the inverse); 0 when there is none.
double PriceOfYield(const std::string& issue, double yield);

// The rate of a currency in the Registry's "bl_currency" list ("1" when it has none).
std::string RateOf(const DataServer& tables, const std::string& currency);

} // namespace trades
} // namespace vorna::sim
