#include "PriceDecimals.h"

#include "CurRate.h"
#include "CurrencyLists.h"
#include "IssueRow.h"
#include "GlobalCaches.h"
#include "RegistryCaches.h"

#include <algorithm>
#include <cmath>

int ConvertedPriceDecimals(int shown, int stepDecimals, const CurRate& source, const CurRate& target)
{
    constexpr int kHeld = 5; // decimals of a converted price
    double from = 0, to = 0;
    if (source.GetCurrency() == target.GetCurrency() || source.IsUndefined() || target.IsUndefined() ||
        !source.RateValue(from) || !target.RateValue(to))
        return shown;
    // Two prices one step apart are at least this far apart once both are rounded to 5 decimals;
    // shown with d decimals they differ when 10^-d is not more than that.
    const double apart = std::pow(10.0, -std::clamp(stepDecimals, 0, kHeld)) * to / from - std::pow(10.0, -kHeld);
    int needed = kHeld;
    for (int d = 0; d < kHeld; ++d) {
        if (std::pow(10.0, -d) <= apart * (1 + 1e-9)) {
            needed = d;
            break;
        }
    }
    return std::max(shown, needed);
}

int ConvertedDecimalsForView(const IssueRow& issue, const CurRate& view, int shown)
{
    CurRate source;
    source.SetCurrency(issue.price_currency);
    if (!theCurrencyCache || !FindCurrencyRate(*theCurrencyCache, source)) return shown;
    return ConvertedPriceDecimals(shown, issue.GetPrecision(), source, view);
}
