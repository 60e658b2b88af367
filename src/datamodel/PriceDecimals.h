#pragma once
// How many decimals a price shows once converted into a display currency.
class CurRate;
class IssueRow;

// The decimals to show a price converted by ConvertCurrency from `source` into `target`: `shown`,
// or more (up to the 5 a converted price holds) when the conversion shrinks the instrument's step
// of `stepDecimals` decimals so much that two prices one step apart would read the same. `shown`
// alone when the currencies are equal or a rate is not usable.
int ConvertedPriceDecimals(int shown, int stepDecimals, const CurRate& source, const CurRate& target);

// The same for a price of the instrument (its precision is the step) converted into the view's
// currency, the rate of its price currency looked up in theCurrencyCache.
int ConvertedDecimalsForView(const IssueRow& issue, const CurRate& view, int shown);
