#pragma once
// What the resting orders of the tables commit, by the back server's rule, per row where it is kept
// ("Asset" or "LegalLimit" and the row id), in hundredths.
#include "DataServer.h"
#include "Holdings.h"
#include "SimDataDir.h"

#include <gtest/gtest.h>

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

// Each holding blocks what its resting orders commit, nothing free is below zero, and no legal
// limit's free part is above its total.
inline void ExpectHoldingsSound(const vorna::sim::DataServer& ds)
{
    using vornatest::Num;
    const auto committed = Committed(ds);
    for (std::uint32_t id = 1; id < ds.NextId("Asset"); ++id) {
        const std::string firm = ds.GetValue("Asset", id, "firm_name");
        if (firm.empty()) continue;
        SCOPED_TRACE(firm + " " + ds.GetValue("Asset", id, "name") + " " + ds.GetValue("Asset", id, "acct_num"));
        const auto it = committed.find({"Asset", id});
        EXPECT_NEAR(Num(ds.GetValue("Asset", id, "blocked")), it == committed.end() ? 0.0 : it->second / 100.0, 0.001);
        EXPECT_GE(Num(ds.GetValue("Asset", id, "free")), 0.0);
    }
    for (std::uint32_t id = 1; id < ds.NextId("LegalLimit"); ++id) {
        SCOPED_TRACE(ds.GetValue("LegalLimit", id, "firm_name"));
        EXPECT_GE(Num(ds.GetValue("LegalLimit", id, "free")), 0.0);
        EXPECT_LE(Num(ds.GetValue("LegalLimit", id, "free")), Num(ds.GetValue("LegalLimit", id, "totalCC")));
    }
}

} // namespace simtest
