// The demo data set read as the workstation reads it, checked against the system's own rules:
// rates, order-price steps, references between tables and moments of today.
#include "Committed.h"
#include "DataServer.h"
#include "TradeFigures.h"
#include "SimDataDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>

using vorna::sim::DataServer;
using vorna::sim::RowValues;
using vornatest::Num;

namespace {

const std::string& SeedDir()
{
    static const std::string dir = DataServer::SeedDir(std::string(VORNA_SOURCE_DIR) + "/sim/data");
    return dir;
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

TEST_F(SeedData, TradeAmountsFollowTheInstrumentsKind)
{
    const auto rates = Rates();
    const struct {
        const char* name;
        const char* kind;
    } cases[] = {{"GAZP", "share: price x quantity"},
                 {"OFZ2601", "bond: per cent of the nominal, plus the accrued interest"},
                 {"AFL0825", "bond paid in dollars"},
                 {"LKH0623", "issue type 4: per cent of a nominal of 1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const RowValues* issue = IssueNamed(c.name);
        ASSERT_NE(issue, nullptr);
        const double nominal = issue->at("issue_type") == "4" ? 1.0 : Num(issue->at("nominal"));
        const bool bond = issue->at("issue_type") != "12";
        std::size_t seen = 0;
        for (const auto& [id, t] : All(ds, "Trade")) {
            if (t.at("issue_name") != c.name) continue;
            ++seen;
            const double unit = bond ? Num(t.at("price")) / 100 * nominal + Num(t.at("nkd_1")) : Num(t.at("price"));
            const double rate = rates.at(t.at("payment_currency")) / rates.at(t.at("price_currency"));
            EXPECT_NEAR(Num(t.at("volume")), unit * Num(t.at("qty")) * rate, 0.005) << "Trade " << id;
            if (bond) {
                // The accrued interest is the bond table's for the delivery date.
                bool found = false;
                for (const auto& [b, row] : All(ds, "Bond"))
                    if (row.at("issueID") == std::to_string(ds.FindRows("Issue", "name", c.name).front()) && row.at("delivery_date") == t.at("delivery_date")) {
                        found = true;
                        EXPECT_EQ(Num(row.at("nkd_1")), Num(t.at("nkd_1")));
                    }
                EXPECT_TRUE(found) << "Trade " << id;
            }
        }
        EXPECT_GT(seen, 0u);
    }
    // 10 OFZ2601 at 104.744 cost some ten thousand roubles, not one thousand.
    const RowValues* ofz = IssueNamed("OFZ2601");
    EXPECT_EQ(ofz->at("issue_type"), "1");
    EXPECT_EQ(Num(ofz->at("nominal")), 1000.0);
}

TEST_F(SeedData, DayFiguresAreTheSumsOfTheDaysCompletedTrades)
{
    // Completed trades (status 2, 12 and 18) make the day: its size, money, first, last, extremes
    // and quantity-weighted average; a report still under way counts for nothing yet.
    struct Day {
        double size = 0, money = 0, priced = 0, low = 1e300, high = 0, first = 0, last = 0;
    };
    std::map<std::string, Day> days;
    std::map<std::string, double> byList;
    std::set<std::string> kinds;
    for (const auto& [id, t] : All(ds, "Trade")) { // ids run in time order
        kinds.insert(t.at("type") + "/" + t.at("status"));
        if (t.at("status") != "2" && t.at("status") != "12" && t.at("status") != "18") continue;
        Day& d = days[t.at("issue_name")];
        const double p = Num(t.at("price"));
        d.size += Num(t.at("qty")), d.money += Num(t.at("volume")), d.priced += p * Num(t.at("qty"));
        d.low = std::min(d.low, p), d.high = std::max(d.high, p), d.last = p;
        if (d.first == 0) d.first = p;
        byList[t.at("lstg")] += Num(t.at("volume"));
    }
    // The book's trades, an auction's trade and reports in several states.
    for (const char* kind : {"Q/2", "A/18", "B/1", "B/2", "B/14"}) EXPECT_TRUE(kinds.count(kind)) << kind;
    for (const auto& [id, issue] : issues) {
        SCOPED_TRACE(issue.at("name"));
        const auto d = days.find(issue.at("name"));
        if (d == days.end()) {
            EXPECT_EQ(Num(issue.at("day_size")), 0.0);
            continue;
        }
        EXPECT_EQ(Num(issue.at("day_size")), d->second.size);
        EXPECT_NEAR(Num(issue.at("day_vol")), d->second.money, 0.005);
        EXPECT_NEAR(Num(issue.at("weight_average")), d->second.priced / d->second.size, 0.000005);
        EXPECT_EQ(Num(issue.at("open_price")), d->second.first);
        EXPECT_EQ(Num(issue.at("trade_price")), d->second.last);
        EXPECT_EQ(Num(issue.at("min_trade_price")), d->second.low);
        EXPECT_EQ(Num(issue.at("max_trade_price")), d->second.high);
        EXPECT_NEAR(Num(issue.at("trade_change_delta")), d->second.last - Num(issue.at("previous_close")), 1e-6);
    }
    for (const auto& [id, r] : registry) {
        if (r.at("item_name") == "day_volume") {
            EXPECT_NEAR(Num(r.at("item_value")), byList[r.at("section").substr(5)], 0.005) << r.at("section");
        }
    }
    // A firm's free legal limit never exceeds its total.
    for (const auto& [id, l] : All(ds, "LegalLimit")) EXPECT_LE(Num(l.at("free")), Num(l.at("totalCC"))) << l.at("firm_name");
}

TEST_F(SeedData, AccountsAndCodesAreOneSet)
{
    // The depository and bank account groups of the instruments, pairs and holdings are the
    // Registry's group lists, which the option pages and the instrument page offer.
    std::set<std::string> depo, bank;
    for (const auto& [id, r] : registry) {
        if (r.at("section") == "bl_group_accounts_D") depo.insert(r.at("item_name"));
        if (r.at("section") == "bl_group_accounts_B") bank.insert(r.at("item_name"));
    }
    for (const auto& [id, r] : issues) EXPECT_TRUE(depo.count(r.at("depo_accounts"))) << r.at("name");
    for (const auto& [id, p] : All(ds, "SettlPair")) {
        EXPECT_TRUE(depo.count(p.at("depo_accounts"))) << "SettlPair " << id;
        EXPECT_TRUE(bank.count(p.at("bank_accounts"))) << "SettlPair " << id;
    }
    // ROOT's holdings of securities carry the account code of the security, and ROOT can sell what
    // the demo market trades.
    std::size_t root = 0;
    for (const auto& [id, a] : All(ds, "Asset"))
        if (a.at("active_type") == "I" && a.at("firm_name") == "ROOT") {
            EXPECT_EQ(a.at("i_code"), "AR1") << "Asset " << id;
            ++root;
        }
    EXPECT_GE(root, 20u);
}

TEST_F(SeedData, BlockedAmountsAreWhatTheRestingOrdersCommit)
{
    const auto committed = simtest::Committed(ds);
    for (const auto& [id, a] : All(ds, "Asset")) {
        SCOPED_TRACE(a.at("firm_name") + " " + a.at("name") + " " + a.at("acct_num"));
        const auto it = committed.find({"Asset", id});
        EXPECT_NEAR(Num(a.at("blocked")), it == committed.end() ? 0.0 : it->second / 100.0, 0.001);
        EXPECT_GE(Num(a.at("free")), 0.0);
    }
    // A legal limit keeps free only: what is free and what the orders commit fit in the total.
    for (const auto& [id, l] : All(ds, "LegalLimit")) {
        const auto it = committed.find({"LegalLimit", id});
        EXPECT_LE(Num(l.at("free")) + (it == committed.end() ? 0.0 : it->second / 100.0), Num(l.at("totalCC")))
            << l.at("firm_name");
    }
    // Every resting order draws on a holding or limit its firm has.
    for (std::uint32_t id = 1; id < ds.NextId("Quote"); ++id)
        if (const auto t = vorna::sim::holdings::TermsOf(ds, id)) {
            const auto c = vorna::sim::holdings::Assess(ds, *t);
            ASSERT_TRUE(std::holds_alternative<vorna::sim::holdings::Commitment>(c)) << "Quote " << id;
            EXPECT_NE(std::get<vorna::sim::holdings::Commitment>(c).row, 0u) << "Quote " << id;
        }
}

TEST_F(SeedData, BondQuotesCarryTheirYieldToMaturity)
{
    // The yield service's figure for the quote's price, and a believable one: a few per cent a year,
    // lower for a dearer quote of the same bond.
    std::size_t bonds = 0;
    for (const auto& [id, q] : All(ds, "Quote")) {
        const auto issueId = static_cast<std::uint32_t>(std::stoul(q.at("issueID")));
        const RowValues& issue = issues.at(issueId);
        SCOPED_TRACE("Quote " + std::to_string(id) + " " + q.at("issue_name") + " at " + q.at("price"));
        if (issue.at("issue_type") == "12") {
            EXPECT_EQ(Num(q.at("yield")), 0.0);
            continue;
        }
        ++bonds;
        EXPECT_NEAR(Num(q.at("yield")), vorna::sim::trades::Yield(ds, issueId, Num(q.at("price"))), 0.00002);
        EXPECT_GT(Num(q.at("yield")), 4.0);
        EXPECT_LT(Num(q.at("yield")), 12.0);
    }
    EXPECT_GT(bonds, 10u);
}

TEST_F(SeedData, EveryBondHasItsAccruedInterestForTheDaysItSettlesOnByItsCoupons)
{
    // Today and the next three days for every bond; the interest grows by a coupon's share a day,
    // the same coupon for all of a bond's days, a few per cent of the nominal a year.
    for (const auto& [id, issue] : issues) {
        const int type = std::atoi(issue.at("issue_type").c_str());
        if (type != 1 && type != 4) continue;
        SCOPED_TRACE(issue.at("name"));
        const auto bond = vorna::sim::trades::BondTermsOf(ds, id);
        ASSERT_TRUE(bond.has_value());
        EXPECT_GT(bond->coupon * 2 / bond->nominal, 0.05);
        EXPECT_LT(bond->coupon * 2 / bond->nominal, 0.11);
        EXPECT_GT(bond->maturity, vorna::sim::trades::Today() + 365);
        std::set<std::int64_t> days;
        for (const auto& [b, row] : All(ds, "Bond")) {
            if (row.at("issueID") != std::to_string(id)) continue;
            const auto day = vorna::sim::trades::DayOf(row.at("delivery_date"));
            ASSERT_TRUE(day.has_value());
            days.insert(*day);
            EXPECT_NEAR(Num(row.at("nkd_1")), vorna::sim::trades::AccruedOn(*bond, *day), 0.00001) << row.at("delivery_date");
        }
        for (const char* d : {"today", "today+1d", "today+2d", "today+3d"})
            EXPECT_TRUE(days.count(vorna::sim::trades::DayOf(DataServer::SeedTime(d, ds.LoadedAt())).value_or(0))) << d;
    }
}

TEST(BondFigures, YieldToMaturityTable)
{
    namespace trades = vorna::sim::trades;
    // A bond of 1000 paying 40 every 182 days, maturing in 4 x 182 days, settled on a coupon date.
    trades::BondTerms bond;
    bond.nominal = 1000;
    bond.coupon = 40;
    bond.maturity = 10000 + 4 * trades::kCouponDays;
    bond.decimals = 3;
    const std::int64_t settle = 10000;
    // At par the yield is the coupon's rate compounded over the year.
    const double atPar = std::pow(1.04, 365.0 / trades::kCouponDays) * 100 - 100;
    EXPECT_NEAR(trades::YieldToMaturity(bond, settle, 100.0).value(), atPar, 0.00001);
    const struct {
        double price;
    } prices[] = {{90.0}, {97.5}, {100.0}, {104.24}, {120.0}};
    double previous = 1e9;
    for (const auto& p : prices) {
        SCOPED_TRACE(p.price);
        const auto yield = trades::YieldToMaturity(bond, settle, p.price);
        ASSERT_TRUE(yield.has_value());
        EXPECT_LT(*yield, previous); // dearer, lower
        previous = *yield;
        // The price of that yield is the price again, with the instrument's three decimals.
        EXPECT_NEAR(trades::PriceOfYield(bond, settle, *yield).value(), p.price, 0.0005);
    }
    // Half-way through a period the buyer pays half a coupon of accrued interest on top.
    EXPECT_NEAR(trades::AccruedOn(bond, settle + trades::kCouponDays / 2), 20.0, 1e-9);
    EXPECT_DOUBLE_EQ(trades::AccruedOn(bond, settle), 0.0);
    // No figure for no price, a matured bond or a yield no price has.
    EXPECT_FALSE(trades::YieldToMaturity(bond, settle, 0.0).has_value());
    EXPECT_FALSE(trades::YieldToMaturity(bond, bond.maturity, 100.0).has_value());
    EXPECT_FALSE(trades::PriceOfYield(bond, settle, -150.0).has_value());
    // A price has the instrument's decimals.
    const double price = trades::PriceOfYield(bond, settle, 7.25).value();
    EXPECT_NEAR(price * 1000, std::round(price * 1000), 1e-6);
}

TEST_F(SeedData, RootsOwnOrdersRestForTheDayOrLonger)
{
    // ROOT's seeded orders rest in the book for hours: none is immediate-or-cancel (term 0).
    std::size_t root = 0;
    for (const auto& [id, q] : All(ds, "Quote")) {
        if (q.at("firm_name") != "ROOT") continue;
        ++root;
        EXPECT_TRUE(q.at("leave") == "1" || q.at("leave") == "65000") << "Quote " << id << " leave " << q.at("leave");
    }
    EXPECT_GE(root, 3u);
}

TEST_F(SeedData, TheFreeDaysAreOfTheLoadsYear)
{
    const std::string year = DataServer::SeedTime("today", ds.LoadedAt()).substr(0, 4);
    std::size_t days = 0;
    for (const auto& [id, r] : registry) {
        if (r.at("section") != "bl_day") continue;
        ++days;
        const int shift = std::atoi(r.at("item_value").substr(0, 4).c_str()) - std::atoi(year.c_str());
        EXPECT_TRUE(shift == 0 || shift == 1) << r.at("item_value");
        EXPECT_EQ(r.at("item_value").size(), 10u) << r.at("item_value");
    }
    EXPECT_GE(days, 3u);
}

TEST(SeedYear, YearCellsTable)
{
    std::tm tm{};
    tm.tm_year = 126, tm.tm_mon = 11, tm.tm_mday = 17, tm.tm_hour = 12, tm.tm_isdst = -1; // 2026-12-17
    const std::int64_t at = static_cast<std::int64_t>(std::mktime(&tm));
    const struct {
        const char* cell;
        const char* want;
    } cases[] = {
        {"year/06/12", "2026/06/12"},     {"year+1/01/01", "2027/01/01"}, {"year-1/12/31", "2025/12/31"},
        {"year/06/12 10:00:00", "2026/06/12 10:00:00"},                   {"yearly", "yearly"},
        {"year", "year"},                 {"year+/01/01", "year+/01/01"}, {"2024/06/12", "2024/06/12"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DataServer::SeedYear(c.cell, at), c.want) << c.cell;
}

TEST_F(SeedData, NewsNameTheirInstrumentsInTheKeywords)
{
    // An item about an instrument lists it as a keyword line (ended by a line feed) and names it
    // in its text, so the news window can filter by it and mark it.
    std::size_t named = 0;
    for (const auto& [id, n] : All(ds, "News")) {
        const std::string& name = n.at("opt_info");
        if (name.empty() || !IssueNamed(name)) continue;
        EXPECT_NE(n.at("keywords").find(name + "\n"), std::string::npos) << "News " << id;
        EXPECT_NE(n.at("body").find(name), std::string::npos) << "News " << id;
        ++named;
    }
    EXPECT_GE(named, 1u);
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
