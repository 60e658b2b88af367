/*
 * Strips the separators from a number text, splits the rest into sign, whole part and fraction,
 * and rebuilds it with separators between groups of three, so a text that is already grouped
 * passes through unharmed.
 */
#include "NumberText.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

std::optional<std::string> GroupNumberText(std::string_view text, std::string_view separator, bool leadingZero)
{
    if (text.empty()) return std::string();
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // Separators are dropped wherever they stand, so a digit typed into a grouped number
        // regroups it: "1 2345" becomes "12 345". A text of separators alone leaves nothing and is
        // refused further down.
        if (!separator.empty() && text.substr(i, separator.size()) == separator) {
            i += separator.size();
            continue;
        }
        plain += text[i++];
    }
    if (plain == "-") return plain;

    std::size_t pos = 0;
    const bool negative = !plain.empty() && plain[0] == '-';
    if (negative) ++pos;
    std::string whole;
    while (pos < plain.size() && IsDigit(plain[pos])) whole += plain[pos++];
    bool point = false;
    std::string fraction;
    if (pos < plain.size() && plain[pos] == '.') {
        point = true;
        ++pos;
        while (pos < plain.size() && IsDigit(plain[pos])) fraction += plain[pos++];
    }
    if (pos != plain.size() || (whole.empty() && !point)) return std::nullopt;
    if (whole.empty() && fraction.empty() && !leadingZero) return std::nullopt; // "." alone has no digit

    std::size_t zeros = 0;
    while (zeros + 1 < whole.size() && whole[zeros] == '0') ++zeros;
    whole.erase(0, zeros);
    if (whole.empty() && leadingZero) whole.assign(1, '0');

    std::string out;
    out.reserve(whole.size() + whole.size() / 3 * separator.size() + fraction.size() + 2);
    if (negative) out += '-';
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // The digits still to come decide the break: in 1387175 six remain at i = 1 and three at i
        // = 4, giving "1 387 175".
        if (i > 0 && (whole.size() - i) % 3 == 0) out += separator;
        out += whole[i];
    }
    if (point) {
        out += '.';
        out += fraction;
    }
    return out;
}
