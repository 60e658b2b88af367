// The demo data set read as the workstation reads it, checked against the system's own rules:
// rates, order-price steps, references between tables and moments of today.
#include "DataServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>

using vorna::sim::DataServer;
using vorna::sim::RowValues;

namespace {

const std::string& SeedDir()
{
    static const std::string dir = DataServer::SeedDir(std::string(VORNA_SOURCE_DIR) + "/sim/data");
    return dir;
}

double Num(const std::string& s)
{
    return std::strtod(s.c_str(), nullptr);
}

// Every row of a table (the ids run from 1 without gaps in the seed, but do not rely on it).
std::map<std::uint32_t, RowValues> All(const DataServer& ds, const std::string& table)
{
    std::map<std::uint32_t, RowValues> out;
    for (std::uint32_t id = 1; out.size() < ds.RowCount(table) && id < 100000; ++id) {
        auto one = ds.Select(table, "id", std::to_string(id));
        if (!one.empty()) out.insert(*one.begin());
    }
    return out;
}

std::set<std::string> Column(const std::map<std::uint32_t, RowValues>& rows, const std::string& col)
{
    std::set<std::string> out;
    for (const auto& [id, r] : rows) out.insert(r.at(col));
    return out;
}

// A price is on the instrument's step when it has no digits below 10^-frac.
bool OnStep(const std::string& price, int frac)
{
    const double scaled = Num(price) * std::pow(10.0, frac);
    return std::fabs(scaled - std::round(scaled)) < 1e-6;
}

class SeedData : public ::testing::Test {
protected:
    DataServer ds{SeedDir()};
    std::map<std::uint32_t, RowValues> issues = All(ds, "Issue");
    std::map<std::uint32_t, RowValues> firms = All(ds, "Firm");
    std::map<std::uint32_t, RowValues> registry = All(ds, "Registry");

    std::map<std::string, double> Rates() const
    {
        std::map<std::string, double> rates;
        for (const auto& [id, r] : registry)
            if (r.at("section") == "bl_currency") rates[r.at("item_name")] = Num(r.at("item_value"));
        return rates;
    }
    std::string Base() const
    {
        for (const auto& [id, r] : registry)
            if (r.at("section") == "bl_base_currency") return r.at("item_value");
        return {};
    }
    const RowValues* IssueNamed(const std::string& name) const
    {
        for (const auto& [id, r] : issues)
            if (r.at("name") == name) return &r;
        return nullptr;
    }
};

} // namespace

TEST_F(SeedData, RatesAreUnitsOfTheirCurrencyPerUnitOfTheBaseCurrency)
{
    // The base currency's row names the currency itself (an empty book labels its prices with it).
    const std::string base = Base();
    ASSERT_EQ(base, "RUB");
    const auto rates = Rates();
    ASSERT_TRUE(rates.count(base));
    EXPECT_DOUBLE_EQ(rates.at(base), 1.0);
    for (const auto& [code, rate] : rates) EXPECT_GT(rate, 0.0) << code;
    // One rouble is worth about a hundredth of a dollar or a euro and about 0.08 yuan.
    EXPECT_NEAR(rates.at("USD"), 0.0108, 0.0005);
    EXPECT_NEAR(rates.at("EUR"), 0.0100, 0.0005);
    EXPECT_NEAR(rates.at("CNY"), 0.0787, 0.003);

    // A conversion multiplies by the target's rate and divides by the source's: GAZP's bid in
    // dollars is tens of dollars, and converting back gives the roubles again.
    const RowValues* gazp = IssueNamed("GAZP");
    ASSERT_NE(gazp, nullptr);
    const double rub = Num(gazp->at("bid_inside_price"));
    const double usd = rub * rates.at("USD") / rates.at("RUB");
    EXPECT_GT(usd, 10.0);
    EXPECT_LT(usd, 40.0);
    EXPECT_NEAR(usd * rates.at("RUB") / rates.at("USD"), rub, 1e-6);
}

TEST_F(SeedData, OrderPriceStepsSuitEachKindOfInstrument)
{
    for (const auto& [id, r] : issues) {
        const int frac = std::atoi(r.at("frac").c_str());
        const int type = std::atoi(r.at("issue_type").c_str());
        SCOPED_TRACE(r.at("name"));
        EXPECT_GE(frac, -11); // the rounding's own range
        EXPECT_LE(frac, 4);
        if (type == 12) { // shares: kopecks
            EXPECT_EQ(frac, 2);
        } else if (type == 1 || type == 4) { // bonds, priced in per cent of the nominal
            EXPECT_GE(frac, 2);
            EXPECT_LE(frac, 4);
        }
        for (const char* col : {"bid_inside_price", "ask_inside_price", "trade_price", "previous_close"})
            EXPECT_TRUE(OnStep(r.at(col), frac)) << col << " " << r.at(col);
    }
    for (const char* table : {"Quote", "Trade"}) {
        for (const auto& [id, r] : All(ds, table)) {
            const auto issue = issues.find(static_cast<std::uint32_t>(std::stoul(r.at("issueID"))));
            ASSERT_NE(issue, issues.end()) << table << " " << id;
            EXPECT_TRUE(OnStep(r.at("price"), std::atoi(issue->second.at("frac").c_str())))
                << table << " " << id << " " << r.at("price");
        }
    }
}

TEST_F(SeedData, InsidePricesAreTheBooksBestAndNoBookIsCrossed)
{
    std::map<std::string, double> bestBid, bestAsk;
    for (const auto& [id, q] : All(ds, "Quote")) {
        if (q.at("catalyst") != "1") continue;
        const double p = Num(q.at("price"));
        if (q.at("type") == "B") bestBid[q.at("issue_name")] = std::max(bestBid[q.at("issue_name")], p);
        if (q.at("type") == "A" && (!bestAsk.count(q.at("issue_name")) || p < bestAsk[q.at("issue_name")]))
            bestAsk[q.at("issue_name")] = p;
    }
    for (const auto& [name, bid] : bestBid) {
        SCOPED_TRACE(name);
        if (bestAsk.count(name)) {
            EXPECT_LT(bid, bestAsk[name]);
        }
        EXPECT_DOUBLE_EQ(Num(IssueNamed(name)->at("bid_inside_price")), bid);
    }
    for (const auto& [name, ask] : bestAsk) EXPECT_DOUBLE_EQ(Num(IssueNamed(name)->at("ask_inside_price")), ask) << name;
}

TEST_F(SeedData, EveryReferenceResolves)
{
    const std::set<std::string> firmNames = Column(firms, "name");
    const auto rates = Rates();
    std::set<std::string> issueNames;
    for (const auto& [id, r] : issues) {
        issueNames.insert(r.at("name"));
        for (const char* col : {"currency", "price_currency", "settl_currency"})
            EXPECT_TRUE(rates.count(r.at(col))) << r.at("name") << " " << col;
    }
    const auto pairs = All(ds, "SettlPair");
    std::set<std::pair<std::string, std::string>> firmPairs;
    for (const auto& [id, p] : pairs) {
        EXPECT_TRUE(firmNames.count(p.at("firm_name"))) << "SettlPair " << id;
        EXPECT_TRUE(rates.count(p.at("curr_code"))) << "SettlPair " << id;
        firmPairs.insert({p.at("firm_name"), p.at("settl_pair")});
    }
    auto issueOk = [&](const RowValues& r, const char* idCol, const char* nameCol) {
        const auto it = issues.find(static_cast<std::uint32_t>(std::stoul(r.at(idCol))));
        return it != issues.end() && it->second.at("name") == r.at(nameCol);
    };
    for (const auto& [id, q] : All(ds, "Quote")) {
        SCOPED_TRACE("Quote " + std::to_string(id));
        EXPECT_TRUE(issueOk(q, "issueID", "issue_name"));
        ASSERT_TRUE(firmNames.count(q.at("firm_name")));
        EXPECT_EQ(firms.at(static_cast<std::uint32_t>(std::stoul(q.at("firmID")))).at("name"), q.at("firm_name"));
        EXPECT_TRUE(firmPairs.count({q.at("firm_name"), q.at("settl_pair")})) << q.at("settl_pair");
        EXPECT_TRUE(rates.count(q.at("dcc")));
    }
    for (const auto& [id, t] : All(ds, "Trade")) {
        SCOPED_TRACE("Trade " + std::to_string(id));
        EXPECT_TRUE(issueOk(t, "issueID", "issue_name"));
        for (const char* side : {"init", "conf"}) {
            const std::string s(side);
            ASSERT_TRUE(firmNames.count(t.at(s + "_name")));
            EXPECT_EQ(firms.at(static_cast<std::uint32_t>(std::stoul(t.at(s + "_ID")))).at("name"), t.at(s + "_name"));
            EXPECT_TRUE(firmPairs.count({t.at(s + "_name"), t.at(s + "_pair")})) << t.at(s + "_pair");
        }
        EXPECT_TRUE(rates.count(t.at("price_currency")));
        EXPECT_TRUE(rates.count(t.at("payment_currency")));
        EXPECT_NEAR(Num(t.at("volume")), Num(t.at("price")) * Num(t.at("qty")), 0.01);
    }
    for (const auto& [id, r] : All(ds, "IsCode")) EXPECT_TRUE(issueNames.count(r.at("issue_name"))) << "IsCode " << id;
    for (const auto& [id, r] : All(ds, "Bond")) EXPECT_TRUE(issues.count(static_cast<std::uint32_t>(std::stoul(r.at("issueID")))));
    for (const auto& [id, r] : All(ds, "RightSale")) {
        EXPECT_TRUE(issueOk(r, "issueID", "issue_name")) << "RightSale " << id;
        EXPECT_TRUE(firmNames.count(r.at("firm_name"))) << "RightSale " << id;
    }
    for (const auto& [id, r] : All(ds, "Asset")) EXPECT_TRUE(firmNames.count(r.at("firm_name"))) << "Asset " << id;
    for (const auto& [id, r] : All(ds, "LegalLimit")) EXPECT_TRUE(firmNames.count(r.at("firm_name"))) << "LegalLimit " << id;
    for (const auto& [id, r] : All(ds, "Limit")) {
        EXPECT_TRUE(firmNames.count(r.at("my_firm"))) << "Limit " << id;
        EXPECT_TRUE(firmNames.count(r.at("contra_firm"))) << "Limit " << id;
    }
    for (const auto& [id, r] : All(ds, "Workstation")) {
        EXPECT_EQ(firms.at(static_cast<std::uint32_t>(std::stoul(r.at("firmID")))).at("name"), r.at("firm_name"));
    }
}

TEST_F(SeedData, TheDaysRowsAreDatedFromTheLoad)
{
    // Events of the last minutes (the events window shows the last ten by default), news and
    // trades of the last hours, deliveries from tomorrow on.
    const std::string now = DataServer::SeedTime("now", ds.LoadedAt());
    const std::string tenMinutes = DataServer::SeedTime("now-00:10:00", ds.LoadedAt());
    for (const auto& [id, e] : All(ds, "Event")) {
        EXPECT_GE(e.at("moment"), tenMinutes) << "Event " << id;
        EXPECT_LE(e.at("moment"), now) << "Event " << id;
    }
    const std::string threeHours = DataServer::SeedTime("now-03:00:00", ds.LoadedAt());
    for (const char* table : {"News", "Quote"})
        for (const auto& [id, r] : All(ds, table)) {
            EXPECT_GE(r.at("moment"), threeHours) << table << " " << id;
            EXPECT_LE(r.at("moment"), now) << table << " " << id;
        }
    const std::string tomorrow = DataServer::SeedTime("today+1d", ds.LoadedAt());
    for (const auto& [id, t] : All(ds, "Trade")) {
        EXPECT_GE(t.at("trade_moment"), threeHours) << "Trade " << id;
        EXPECT_LE(t.at("trade_moment"), now) << "Trade " << id;
        EXPECT_GE(t.at("delivery_date"), tomorrow) << "Trade " << id;
    }
}

TEST(SeedTime, RelativeCellsTable)
{
    // 2024-06-03 12:00:00 local time.
    std::tm tm{};
    tm.tm_year = 124, tm.tm_mon = 5, tm.tm_mday = 3, tm.tm_hour = 12, tm.tm_isdst = -1;
    const std::int64_t at = static_cast<std::int64_t>(std::mktime(&tm));
    const struct {
        const char* cell;
        const char* want;
    } cases[] = {
        {"now", "2024/06/03 12:00:00"},
        {"now-01:30:05", "2024/06/03 10:29:55"},
        {"now+12:00:00", "2024/06/04 00:00:00"},
        {"today", "2024/06/03 00:00:00"},
        {"today+1d", "2024/06/04 00:00:00"},
        {"today-3d", "2024/05/31 00:00:00"},
        {"today+30d", "2024/07/03 00:00:00"},
        {"2024/01/02 03:04:05", "2024/01/02 03:04:05"}, // absolute texts stay
        {"nowhere", "nowhere"},
        {"now-1", "now-1"},
        {"today+1", "today+1"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DataServer::SeedTime(c.cell, at), c.want) << c.cell;
}
