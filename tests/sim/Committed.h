#pragma once
// What the resting orders of the tables commit, by the back server's rule, per row where it is kept
// ("Asset" or "LegalLimit" and the row id), in hundredths.
#include "DataServer.h"
#include "Holdings.h"

#include <map>
#include <string>
#include <utility>
#include <variant>

namespace simtest {

inline std::map<std::pair<std::string, std::uint32_t>, std::int64_t> Committed(const vorna::sim::DataServer& ds)
{
    namespace holdings = vorna::sim::holdings;
    std::map<std::pair<std::string, std::uint32_t>, std::int64_t> out;
    for (std::uint32_t id = 1; id < ds.NextId("Quote"); ++id) {
        const auto terms = holdings::TermsOf(ds, id);
        if (!terms) continue;
        const auto assessed = holdings::Assess(ds, *terms);
        if (const auto* c = std::get_if<holdings::Commitment>(&assessed)) out[{c->table, c->row}] += c->amount;
    }
    return out;
}

} // namespace simtest
