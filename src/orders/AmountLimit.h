#pragma once
// The largest money amount the trading system holds: 9,999,999,999,999,999.99 either way, in the
// customer's currency. Every page that sends an amount refuses a larger one before it goes
// (kAmountTooLarge), whatever the display currency it was typed in.
#include "BcdNumber.h"

#include <QString>

#include <cstdint>

// The refusal of an amount the system cannot hold; nothing goes.
inline constexpr const char* kAmountTooLarge = "Error: Amount is too large";

// True when the value (in any packed decimal format) lies within -9999999999999999.99 ..
// 9999999999999999.99. A value that is not a valid packed decimal does not fit.
bool AmountFitsSystem(const std::uint8_t* value, BcdFormat format);
template <BcdFormat F>
bool AmountFitsSystem(const BcdNumber<F>& value)
{
    return AmountFitsSystem(value.data(), F);
}
// The same for an amount as text (digits, an optional "-" and "."; group separators and spaces are
// skipped). Empty text fits (nothing is sent); text that is not a number does not.
bool AmountTextFitsSystem(const QString& text);
// Empty when the amount fits, else kAmountTooLarge: the status text of a refused request.
QString AmountRefusal(const std::uint8_t* value, BcdFormat format);
template <BcdFormat F>
QString AmountRefusal(const BcdNumber<F>& value)
{
    return AmountRefusal(value.data(), F);
}
