/*
 * Checks one side of a firm's quote against the firm's opposite rows in the "Quote" table and
 * counts accepted requests per quote id. The check only reads the tables; the count lives in a
 * process-wide map under its own mutex, so the two calls share no state.
 */
#include "TwoSidedQuotes.h"

#include <map>
#include <mutex>

namespace vorna::sim::backserv {

namespace {

std::mutex g_flagsMutex;
std::map<std::uint32_t, std::uint32_t> g_flags; // quote id -> accepted requests

// Empty or unreadable text gives zero; the second reset discards whatever a failed conversion left
// in the number.
BcdPrice PriceOf(const std::string& text)
{
    BcdPrice p = BcdPrice::Zero();
    if (!text.empty() && BcdFromText(p.data(), BCD_PRICE, text.c_str()) != R_SUCCESS) p = BcdPrice::Zero();
    return p;
}

// A price as a trader writes it: no trailing zeros after the point.
std::string Plain(const BcdPrice& p)
{
    std::string t = p.ToText();
    if (t.find('.') != std::string::npos) {
        while (!t.empty() && t.back() == '0') t.pop_back();
        if (!t.empty() && t.back() == '.') t.pop_back();
    }
    return t;
}

} // namespace

std::optional<std::string> CheckQuoteSide(const DataServer& tables, std::uint32_t id, char type,
                                          const std::string& issue, const std::string& firm, const BcdPrice& price)
{
    // A side without a price has nothing to compare and passes.
    if (price.IsZero() || price.IsClear()) return std::nullopt;
    const char other = type == 'B' ? 'A' : 'B';
    const auto rows = tables.Select("Quote", "issue_name", issue, {"type", "firm_name", "quote_order", "price"});
    for (const auto& row : rows) {
        const RowValues& values = row.second; // a plain reference: clang 14 cannot capture a binding
        if (row.first == id) continue;
        auto get = [&](const char* column) {
            const auto it = values.find(column);
            return it == values.end() ? std::string() : it->second;
        };
        if (get("firm_name") != firm || get("type") != std::string(1, other)
            || get("quote_order") != std::to_string(kTwoSidedQuoteOrder))
            continue;
        const BcdPrice theirs = PriceOf(get("price"));
        const int c = BcdCompare(price.data(), BCD_PRICE, theirs.data(), BCD_PRICE);
        // Equal prices count as crossing: against an ask of 101.5 a bid of 101.5 gives c = 0 and
        // is refused, while 101.4 gives c < 0 and passes.
        if (type == 'B' && c >= 0)
            return "Quote refused: the bid " + Plain(price) + " is not below the firm's ask " + Plain(theirs);
        if (type == 'A' && c <= 0)
            return "Quote refused: the ask " + Plain(price) + " is not above the firm's bid " + Plain(theirs);
    }
    return std::nullopt;
}

std::string QuoteSideAccepted(char action, std::uint32_t id)
{
    std::lock_guard lock(g_flagsMutex);
    std::uint32_t n = 0;
    if (action == 'D') {
        g_flags.erase(id);
    } else {
        // 'N' restarts the count at 1 even for a known id. Another action on an unknown id also
        // gives 1, because the map creates the entry at 0. A withdrawal answers "flag=0".
        n = action == 'N' ? 1 : g_flags[id] + 1;
        g_flags[id] = n;
    }
    return "flag=" + std::to_string(n);
}

} // namespace vorna::sim::backserv
