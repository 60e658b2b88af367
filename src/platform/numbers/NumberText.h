#pragma once
// The program's one style of a number text, as every list, edit, pop-up and panel shows prices,
// quantities and amounts: groups of three digits before the point with a blank between them and
// "." as the decimal point ("1 387 175.00", "-12 500"). The grouping lives here, below every
// other layer, so that the lists' texts and the edits' texts are made by the same code.
#include <optional>
#include <string>
#include <string_view>

// The separator between the groups of the program's style.
inline constexpr std::string_view kNumberGroupSeparator = " ";

// The grouped form of a number text, plain or already grouped with `separator` (UTF-8): an optional
// "-", digits, an optional "." and digits. Leading zeros of the whole part go (one "0" stays, and
// with leadingZero a text that starts at the point gets one); a trailing point stays, so that a
// number can be typed digit by digit. An empty text stays empty and a lone "-" stays as typed.
// Nothing for any other text. An empty separator groups nothing.
std::optional<std::string> GroupNumberText(std::string_view text, std::string_view separator = kNumberGroupSeparator,
                                           bool leadingZero = true);
