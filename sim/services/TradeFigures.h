#pragma once
// The money side of a trade and the figures the trading server derives from trades, shared by the
// market, the back server and the yield and chart services:
//  - the amount: price x quantity for shares; for bonds (issue_type 1) the price is a per cent of
//    the nominal and the accrued interest of the delivery date is added per bond, for issue_type 4
//    the same with a nominal of 1; converted from the price currency into the payment currency
//    (amount x payment rate / price rate, rates in units per unit of the base currency);
//  - a bond's yield to maturity at a price and the price of a yield (the figures the yield service
//    gives and the bond quotes carry);
//  - the trade kinds: a trade of the order book is type 'Q', complete at once (status 2); an
//    auction trade is type 'A' with status 18.
#include <cstdint>
#include <optional>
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

// The same in hundredths, computed exactly from the figures' decimal digits (price and accrued
// interest to 5 decimals, the nominal to 5, rates to 6) and rounded half away from zero; none when
// it does not fit kMostHundredths: such an amount is refused, never wrapped or cut.
inline constexpr std::int64_t kMostHundredths = 999'999'999'999'999'999; // 9 999 999 999 999 999.99
std::optional<std::int64_t> ExactAmount(int issueType, double nominal, double price, std::uint64_t qty, double accrued,
                                        double priceRate, double paymentRate);

// The amount as a text with two decimals.
std::string AmountText(double amount);

// A bond as the yield figures see it. Its coupons fall every kCouponDays days counted back from its
// maturity (the instrument's cutoffdate); what one coupon pays per bond is read off the "Bond"
// table, whose accrued interest grows evenly from the last coupon date to the next: a row dated
// `since` days after a coupon date with accrued interest a gives a coupon of a * kCouponDays / since.
// The nominal is the instrument's (1 for issue_type 4, whose prices are per cent of a nominal of 1).
inline constexpr int kCouponDays = 182;
struct BondTerms {
    double nominal = 0;
    std::int64_t maturity = 0; // the day number (days since 1970-01-01 of the local calendar)
    double coupon = 0;         // paid per bond at each coupon date
    int delivery = 1;          // settlement days after the trade date
    int decimals = 5;          // of the price (the instrument's frac)
};
// None for an instrument that is not a bond or lacks a maturity.
std::optional<BondTerms> BondTermsOf(const DataServer& tables, std::uint32_t issueId);
// The day number of a date text ("YYYY/MM/DD ..."); none when it does not parse.
std::optional<std::int64_t> DayOf(const std::string& date);
// Today's day number (local calendar).
std::int64_t Today();

// The accrued interest per bond on a settlement day, by the coupon schedule.
double AccruedOn(const BondTerms& bond, std::int64_t settleDay);
// The yield to maturity in per cent at a clean price (per cent of the nominal) for settlement on
// `settleDay`: the effective annual rate (days / 365) at which the coupons and the nominal still to
// come are worth the price plus the accrued interest; rounded to 5 decimals. None for a price that
// is not positive, a bond past its maturity or a yield outside -99 .. 1000 %.
std::optional<double> YieldToMaturity(const BondTerms& bond, std::int64_t settleDay, double price);
// The clean price (per cent of the nominal, rounded to the instrument's decimals) of a yield; none
// when there is no positive price.
std::optional<double> PriceOfYield(const BondTerms& bond, std::int64_t settleDay, double yield);

// The same for an instrument of the tables, settled its delivery days after today; 0 when there is
// no figure (not a bond, no price).
double Yield(const DataServer& tables, std::uint32_t issueId, double price);
double PriceOfYield(const DataServer& tables, std::uint32_t issueId, double yield);

// The rate of a currency in the Registry's "bl_currency" list ("1" when it has none).
std::string RateOf(const DataServer& tables, const std::string& currency);

} // namespace trades
} // namespace vorna::sim
