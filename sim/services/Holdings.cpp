// Free and blocked holdings and legal limits as orders rest, change, leave and trade.
#include "Holdings.h"

#include "DecimalText.h"
#include "KeptReads.h"
#include "TradeFigures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace vorna::sim::holdings {

namespace {

// An empty text gives 0, as strtod does.
double Num(const std::string& text) { return DecimalNumber(text); }

// Hundredths beyond any amount an order may commit: an order for more is refused, never wrapped.
constexpr std::int64_t kMost = trades::kMostHundredths;

std::int64_t Saturated(long double hundredths)
{
    // The comparisons are negated so that a NaN, which fails both ways, ends at kMost too. What
    // passes lies strictly between the two limits, so llround has a result that fits.
    if (!(hundredths < static_cast<long double>(kMost))) return kMost;
    if (!(hundredths > -static_cast<long double>(kMost))) return -kMost;
    return std::llround(hundredths);
}

// Both bits, 0x800 and 0x8, must be set; one of them is not enough. The answer decides whether a
// purchase draws on the firm's legal limit or on its money, and Assess and Settle must ask the
// same question to stay in step.
bool BackServerTraded(std::uint32_t type) { return (type & 0x808u) == 0x808u; }

// What Assess and Settle need to know of an issue, already converted from texts. The name doubles
// as the name of the securities' asset row.
struct Instrument {
    std::string name;
    std::uint32_t type = 0;
    bool auction = false;
    int issueType = 0;
    double nominal = 0;
    std::string priceCurrency;
    int deliveryDays = 1;
};

// The columns of an instrument a commitment reads.
const std::vector<std::string>& InstrumentColumns()
{
    // The order is fixed: ReadInstrument takes the values by position. The same list tells
    // InstrumentOf which changes make a kept instrument stale, so a column that is read must be
    // named here.
    static const std::vector<std::string> columns{"name",           "type",          "issue_type", "nominal",
                                                  "price_currency", "delivery_days", "properties"};
    return columns;
}

std::optional<Instrument> ReadInstrument(const DataServer& tables, std::uint32_t issueId)
{
    const auto rows = tables.SelectRows("Issue", "id", std::to_string(issueId), InstrumentColumns());
    if (rows.empty()) return std::nullopt;
    const std::vector<std::string>& v = rows.front().values;
    Instrument in;
    in.name = v[0];
    in.type = static_cast<std::uint32_t>(std::strtoul(v[1].c_str(), nullptr, 10));
    in.issueType = std::atoi(v[2].c_str());
    in.nominal = Num(v[3]);
    in.priceCurrency = v[4];
    // An empty or zero delivery time counts as one day.
    in.deliveryDays = std::max(1, std::atoi(v[5].c_str()));
    in.auction = AuctionTraded(in.type, v[6]);
    return in;
}

// Kept while none of those columns of any instrument changes (prices and figures move freely).
std::optional<Instrument> InstrumentOf(const DataServer& tables, std::uint32_t issueId)
{
    // Each thread keeps its own copies. An unknown issue is kept as well, as an empty optional;
    // the pointer from Find tells that apart from having nothing kept.
    thread_local KeptReads<std::uint32_t, std::optional<Instrument>> kept;
    if (const auto* in = kept.Find(tables, tables.Changes("Issue", InstrumentColumns()), issueId)) return *in;
    return kept.Keep(issueId, ReadInstrument(tables, issueId));
}

// The depo code and number identify the account of the securities ('I' rows of Asset), the bank
// code and number that of the money ('M' rows). The two accounts texts are just copied into a row
// that HoldingFor adds.
struct Pair {
    std::string depoCode, depoNum, bankCode, bankNum, currency, depoAccounts, bankAccounts;
};

std::optional<Pair> ReadPair(const DataServer& tables, const std::string& firm, const std::string& pair)
{
    // The firm's pair of the name: found by its values, only that row read as texts.
    const std::vector<std::uint32_t> ids = tables.FindRows("SettlPair", {{"firm_name", firm}, {"settl_pair", pair}});
    // When several rows match, the first one found is used.
    if (ids.empty()) return std::nullopt;
    const auto rows = tables.SelectRows("SettlPair", "id", std::to_string(ids.front()),
                                        {"depo_code", "depo_num", "bank_code", "bank_num", "curr_code", "depo_accounts",
                                         "bank_accounts"});
    if (rows.empty()) return std::nullopt;
    const std::vector<std::string>& v = rows.front().values;
    // Filled by position: the columns asked for above and the fields of Pair must keep the same
    // order.
    return Pair{v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
}

std::optional<Pair> PairOf(const DataServer& tables, const std::string& firm, const std::string& pair)
{
    // The lookup uses views of the two names, so strings for the key are built just when nothing
    // is kept. A pair that was not found is kept too.
    thread_local KeptReads<std::tuple<std::string, std::string>, std::optional<Pair>, TextTupleLess> kept;
    if (const auto* p = kept.Find(tables, "SettlPair", std::tuple<std::string_view, std::string_view>(firm, pair))) return *p;
    return kept.Keep(std::make_tuple(firm, pair), ReadPair(tables, firm, pair));
}

// The asset row of a firm's account (code and number) of a name and kind; 0 when it has none.
std::uint32_t AssetRow(const DataServer& tables, const std::string& firm, char kind, const std::string& name,
                       const std::string& code, const std::string& account)
{
    // Kept while no asset row comes or goes and none of these columns changes.
    using Key = std::tuple<std::string, char, std::string, std::string, std::string>;
    using View = std::tuple<std::string_view, char, std::string_view, std::string_view, std::string_view>;
    // A 0 for "no such row" is kept like a row number, so Find's pointer is tested, not the
    // number. KeyChanges has to move when HoldingFor adds a row, or the kept 0 would lead to a
    // second row for the same account.
    thread_local KeptReads<Key, std::uint32_t, TextTupleLess> kept;
    if (const std::uint32_t* row = kept.Find(tables, tables.KeyChanges("Asset"), View{firm, kind, name, code, account}))
        return *row;
    const std::vector<std::uint32_t> rows = tables.FindRows(
        "Asset", {{"firm_name", firm}, {"active_type", std::string(1, kind)}, {"name", name}, {"code", code}, {"acct_num", account}});
    return kept.Keep(Key{firm, kind, name, code, account}, rows.empty() ? 0 : rows.front());
}

// The amount of `qty` at `price` in the currency of the given rate (bonds with the accrued interest
// of their delivery date), in hundredths; none when it does not fit.
std::optional<std::int64_t> AmountOf(const DataServer& tables, std::uint32_t issueId, const Instrument& in, double price,
                      std::uint64_t qty, double paymentRate)
{
    // For issues that are not bonds the accrued interest stays 0. The caller picks the currency
    // through paymentRate: 1.0 for legal limits, the rate of the pair's currency for money.
    double accrued = 0;
    if (trades::IsBond(in.issueType)) accrued = trades::AccruedInterest(tables, issueId, DeliveryDay(in.deliveryDays));
    return trades::ExactAmount(in.issueType, in.nominal, price, qty, accrued,
                               Num(trades::RateOf(tables, in.priceCurrency)), paymentRate);
}

std::int64_t UnitsOf(std::uint64_t qty)
{
    // Securities are held in hundredths like money, so 5 pieces are 500 and show as "5.00". The
    // test comes before the multiplication, which could otherwise overflow.
    return qty > kMost / 100 ? kMost : static_cast<std::int64_t>(qty) * 100;
}

// Hundredths of a row's amount column (its text form's Hundredths), from the digits where they
// are a value of two places not below zero.
std::int64_t HundredthsAt(const DataServer& tables, const std::string& table, std::uint32_t row, const std::string& column)
{
    // Both ways stop at kMost. The text way also covers amounts below zero, which a free column
    // can reach because AddToAsset sets no lower bound for it.
    int places = 0;
    if (const auto units = tables.GetUnits(table, row, column, places); units && places == 2) return std::min(*units, kMost);
    return Hundredths(tables.GetValue(table, row, column));
}

// Adds to free and blocked of an asset row, blocked never below zero: what it would go below
// stays free.
void AddToAsset(DataServer& tables, std::uint32_t row, std::int64_t toFree, std::int64_t toBlocked)
{
    // With 3.00 blocked, moving 5.00 from blocked to free takes just the 3.00: toFree shrinks from
    // 500 to 300 and toBlocked becomes -300. The sum of free and blocked is thus unchanged by a
    // release larger than the block.
    const std::int64_t blocked = HundredthsAt(tables, "Asset", row, "blocked");
    if (blocked + toBlocked < 0) {
        toFree += blocked + toBlocked;
        toBlocked = -blocked;
    }
    const std::int64_t free = HundredthsAt(tables, "Asset", row, "free");
    tables.UpdateRowTexts("Asset", row,
                          {{"free", HundredthsText(free + toFree)}, {"blocked", HundredthsText(blocked + toBlocked)}});
}

// Adds to a legal limit's free, never above its total.
void AddToLimit(DataServer& tables, std::uint32_t row, std::int64_t toFree)
{
    // With a total of 1000.00 and 950.00 free, giving back 100.00 ends at 1000.00. There is no
    // lower bound: a negative toFree can take free below zero.
    const std::int64_t total = HundredthsAt(tables, "LegalLimit", row, "totalCC");
    const std::int64_t free = HundredthsAt(tables, "LegalLimit", row, "free");
    tables.UpdateRowTexts("LegalLimit", row, {{"free", HundredthsText(std::min(total, free + toFree))}});
}

// The row of a holding a trade brings the firm: the existing one, or a new empty one.
std::uint32_t HoldingFor(DataServer& tables, const std::string& firm, char kind, const std::string& name,
                         const std::string& code, const std::string& account, const std::string& accounts)
{
    // Row numbers start above 0 here, as 0 stands for none. The new row has zero amounts, so the
    // caller can add to it just as to an existing one.
    if (const std::uint32_t row = AssetRow(tables, firm, kind, name, code, account)) return row;
    return tables.AddRow("Asset", {{"code", code},
                                   {"acct_num", account},
                                   {"name", name},
                                   {"i_code", kind == 'I' ? "AR1" : ""},
                                   {"firm_name", firm},
                                   {"active_type", std::string(1, kind)},
                                   {"initial", "0.00"},
                                   {"free", "0.00"},
                                   {"blocked", "0.00"},
                                   {"accounts", accounts}});
}

std::uint32_t LimitRow(const DataServer& tables, const std::string& firm)
{
    // Kept per thread like the asset rows, with 0 for a firm without a limit; the first matching
    // row is used.
    thread_local KeptReads<std::string, std::uint32_t> kept;
    if (const std::uint32_t* row = kept.Find(tables, tables.KeyChanges("LegalLimit"), firm)) return *row;
    const std::vector<std::uint32_t> rows = tables.FindRows("LegalLimit", {{"firm_name", firm}});
    return kept.Keep(firm, rows.empty() ? 0 : rows.front());
}

} // namespace

// The date text for `days` days from today, worked out once a second per thread. The reference
// points into the kept map: further calls in the same second leave it intact, but a call in a
// later second clears the map, so use or copy it at once.
const std::string& DeliveryDay(int days)
{
    thread_local std::int64_t second = -1;
    thread_local std::map<int, std::string> dates;
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    if (now != second) {
        second = now;
        dates.clear();
    }
    // try_emplace gives an empty entry the first time a number of days is asked for; for 2 it is
    // then filled from "today+2d".
    auto [it, fresh] = dates.try_emplace(days);
    if (fresh) it->second = DataServer::SeedTime("today+" + std::to_string(days) + "d", now);
    return it->second;
}

// Type flag 0x100 and a token of the properties that starts with "AUC_".
bool AuctionTraded(std::uint32_t type, const std::string& properties)
{
    if (!(type & 0x100u)) return false;
    std::size_t start = 0;
    while (start <= properties.size()) {
        std::size_t end = properties.find_first_of(" ,;", start);
        if (end == std::string::npos) end = properties.size();
        // The name must start the token and something must follow it: "AUC_1" counts, while "AUC_"
        // alone and "XAUC_1" do not. Two separators in a row give an empty token, which the length
        // test passes over.
        if (end - start > 4 && properties.compare(start, 4, "AUC_") == 0) return true;
        start = end + 1;
    }
    return false;
}

// "12.34" gives 1234 and an empty text 0; amounts out of range end at plus or minus kMost.
std::int64_t Hundredths(const std::string& text)
{
    return Saturated(std::strtold(text.c_str(), nullptr) * 100.0L);
}

std::int64_t BidMoney(const std::string& maxAsset)
{
    const long double v = std::strtold(maxAsset.c_str(), nullptr) * 100.0L;
    // An amount too large becomes kMost + 1, not kMost, so that Assess still sees it as over the
    // limit and refuses it. The half lets through what rounds down to kMost. Zero and negative
    // amounts become 0.
    if (!(v < static_cast<long double>(kMost) + 0.5L)) return kMost + 1;
    if (!(v > 0)) return 0;
    return std::llround(v);
}

std::string HundredthsText(std::int64_t v)
{
    // The sign is set apart first, since dividing would lose it for small amounts: -5 gives
    // "-0.05". Below ten the remainder needs its own zero, so 1207 gives "12.07".
    const std::uint64_t a = v < 0 ? static_cast<std::uint64_t>(-v) : static_cast<std::uint64_t>(v);
    std::string text = v < 0 ? "-" : "";
    text += std::to_string(a / 100);
    text += a % 100 < 10 ? ".0" : ".";
    text += std::to_string(a % 100);
    return text;
}

// Works out what an order ties up: which row of which table, and how many hundredths. It changes
// nothing, and a string in the result is the refusal to show. The order of the branches matters:
// an auction bid commits its named money even when the issue is traded through the back server,
// and a sale commits securities in either case.
std::variant<Commitment, std::string> Assess(const DataServer& tables, const Terms& t)
{
    if (t.pair.empty()) return std::string("Error: Settlement pair (customer) is not given");
    const std::optional<Pair> pair = PairOf(tables, t.firm, t.pair);
    if (!pair) return "Error: Settlement pair " + t.pair + " of firm " + t.firm + " not found";
    const std::optional<Instrument> in = InstrumentOf(tables, t.issueId);
    if (!in) return std::string("Unknown instrument");
    Commitment c;
    c.table = "Asset";
    if (in->auction && t.side == 'B') {
        // A bid commits the money it names, already in the pair's currency.
        if (t.maxAsset < 0 || t.maxAsset > kMost) return std::string(kTextTooLarge);
        // The row may be 0 when the firm has no such account. That is not an error here; FreeOf
        // then reports nothing free.
        c.unit = pair->currency;
        c.row = AssetRow(tables, t.firm, 'M', pair->currency, pair->bankCode, pair->bankNum);
        c.amount = t.maxAsset;
        return c;
    }
    if (t.side == 'A') {
        // `money` set to false makes Admit word its refusal in pieces and Replenish look for a
        // securities account.
        c.money = false;
        c.unit = in->name;
        c.row = AssetRow(tables, t.firm, 'I', in->name, pair->depoCode, pair->depoNum);
        // Refused before UnitsOf would cut the quantity down to kMost unnoticed.
        if (t.qty > static_cast<std::uint64_t>(kMost / 100)) return std::string(kTextTooLarge);
        c.amount = UnitsOf(t.qty);
        return c;
    }
    if (BackServerTraded(in->type)) {
        c.table = "LegalLimit";
        c.row = LimitRow(tables, t.firm);
        // Unlike a missing asset row, a missing limit is refused at once, since Replenish has no
        // way to create one.
        if (!c.row) return "Error: Firm " + t.firm + " has no legal limit";
        const std::optional<std::int64_t> amount = AmountOf(tables, t.issueId, *in, t.price, t.qty, 1.0); // base currency
        if (!amount) return std::string(kTextTooLarge);
        c.amount = *amount;
        return c;
    }
    c.unit = pair->currency;
    // An ordinary bid is paid from the pair's bank account, so its price is converted into that
    // account's currency.
    c.row = AssetRow(tables, t.firm, 'M', pair->currency, pair->bankCode, pair->bankNum);
    const std::optional<std::int64_t> amount =
        AmountOf(tables, t.issueId, *in, t.price, t.qty, Num(trades::RateOf(tables, pair->currency)));
    if (!amount) return std::string(kTextTooLarge);
    c.amount = *amount;
    return c;
}

std::int64_t FreeOf(const DataServer& tables, const Commitment& c)
{
    // A commitment without a row has nothing free. The table comes from the commitment, so this
    // serves assets and legal limits alike.
    return c.row ? HundredthsAt(tables, c.table, c.row, "free") : 0;
}

// Same test as Admit for callers that want just the refusal; the commitment is dropped and nullopt
// means admitted.
std::optional<std::string> Check(const DataServer& tables, const Terms& t, std::int64_t back)
{
    auto admitted = Admit(tables, t, back);
    if (auto* refusal = std::get_if<std::string>(&admitted)) return std::move(*refusal);
    return std::nullopt;
}

std::variant<Commitment, std::string> Admit(const DataServer& tables, const Terms& t, std::int64_t back)
{
    auto assessed = Assess(tables, t);
    if (std::holds_alternative<std::string>(assessed)) return assessed;
    const Commitment& c = std::get<Commitment>(assessed);
    // `back` counts as free on top of what the row holds: with 100.00 free and 50.00 back, an
    // order for 140.00 passes, and so does one for exactly 150.00. Nothing is reserved here; Block
    // does that with the commitment returned.
    const std::int64_t free = FreeOf(tables, c) + back;
    if (c.amount <= free) return assessed;
    if (c.table == "LegalLimit")
        return "Error: Not enough legal limit of " + t.firm + ": " + HundredthsText(c.amount) + " needed, " +
               HundredthsText(free) + " free";
    // Free securities are shown in whole pieces, so 250 hundredths appear as 2.
    if (!c.money)
        return "Error: Not enough securities of " + t.pair + ": " + std::to_string(t.qty) + " " + c.unit + " to sell, " +
               std::to_string(free / 100) + " free";
    return "Error: Not enough money of " + t.pair + ": " + HundredthsText(c.amount) + " " + c.unit + " to pay, " +
           HundredthsText(free) + " free";
}

// Raises the free amount until the order would pass Admit with the same `back`. It returns true at
// once when there is enough, and false when Assess refuses the order or the room cannot be made.
bool Replenish(DataServer& tables, const Terms& t, std::int64_t back)
{
    const auto assessed = Assess(tables, t);
    const auto* c = std::get_if<Commitment>(&assessed);
    if (!c) return false;
    const std::int64_t need = c->amount - back;
    const std::int64_t free = FreeOf(tables, *c);
    if (need <= free) return true;
    if (c->table == "LegalLimit") {
        // Adds up what the firm's resting orders take from this same limit row. Orders that commit
        // assets, or that Assess refuses, do not count.
        std::int64_t committed = 0;
        for (const std::uint32_t id : tables.FindRows("Quote", "firm_name", t.firm))
            if (const std::optional<Terms> resting = TermsOf(tables, id)) {
                const auto blocked = Assess(tables, *resting);
                if (const auto* b = std::get_if<Commitment>(&blocked); b && b->table == c->table && b->row == c->row)
                    committed += b->amount;
            }
        // Free may rise to the total less those orders. With a total of 1000.00 and 300.00
        // committed the target is 700.00: a need of 500.00 is met and free set to 700.00, while a
        // need of 800.00 fails.
        const std::int64_t target = HundredthsAt(tables, "LegalLimit", c->row, "totalCC") - committed;
        if (target < need) return false; // the firm's own orders hold its whole limit
        AddToLimit(tables, c->row, target - free);
        return true;
    }
    // Without an account one is added. It starts with 0.00 free, which matches the 0 FreeOf gave
    // for the missing row, so the difference below stays right.
    std::uint32_t row = c->row;
    if (!row) {
        const std::optional<Pair> pair = PairOf(tables, t.firm, t.pair);
        if (!pair) return false;
        row = c->money ? HoldingFor(tables, t.firm, 'M', c->unit, pair->bankCode, pair->bankNum, pair->bankAccounts)
                       : HoldingFor(tables, t.firm, 'I', c->unit, pair->depoCode, pair->depoNum, pair->depoAccounts);
        if (!row) return false;
    }
    // Free goes back to the opening amount less what is blocked, or to the need if that is more.
    // With 1000.00 initial, 200.00 blocked and 100.00 free, a need of 500.00 gives 800.00 free and
    // a need of 900.00 gives 900.00.
    const std::int64_t opening =
        HundredthsAt(tables, "Asset", row, "initial") - HundredthsAt(tables, "Asset", row, "blocked");
    AddToAsset(tables, row, std::max(need, opening) - free, 0);
    return true;
}

// Reads an order back from its Quote row, with values taken in the order of the columns asked for;
// nullopt when the row is gone. An empty type gives a blank side, neither 'A' nor 'B'.
std::optional<Terms> TermsOf(const DataServer& tables, std::uint32_t quoteId)
{
    const auto rows = tables.SelectRows("Quote", "id", std::to_string(quoteId),
                                        {"firm_name", "settl_pair", "type", "issueID", "price", "qty", "max_asset"});
    if (rows.empty()) return std::nullopt;
    const std::vector<std::string>& v = rows.front().values;
    Terms t;
    t.firm = v[0];
    t.pair = v[1];
    t.side = v[2].empty() ? ' ' : v[2][0];
    t.issueId = static_cast<std::uint32_t>(std::strtoul(v[3].c_str(), nullptr, 10));
    t.price = Num(v[4]);
    t.qty = std::strtoull(v[5].c_str(), nullptr, 10);
    // Read through BidMoney, not Hundredths, so an oversized amount stays recognisable to Assess.
    t.maxAsset = BidMoney(v[6]);
    return t;
}

// For an asset the amount moves from free to blocked and their sum stays. A legal limit just loses
// free. Nothing here tests that enough is free, so Admit has to come first.
void Block(DataServer& tables, const Commitment& c)
{
    if (!c.row || c.amount == 0) return;
    if (c.table == "LegalLimit") AddToLimit(tables, c.row, -c.amount);
    else AddToAsset(tables, c.row, -c.amount, c.amount);
}

// The mirror of Block. The helpers absorb an amount larger than what was blocked: blocked stops at
// zero and a limit's free stops at its total.
void Unblock(DataServer& tables, const Commitment& c)
{
    if (!c.row || c.amount == 0) return;
    if (c.table == "LegalLimit") AddToLimit(tables, c.row, c.amount);
    else AddToAsset(tables, c.row, c.amount, -c.amount);
}

// The order's row must already be in Quote, as the terms are read from there. If the row is
// missing or Assess refuses it, nothing is blocked.
void BlockOrder(DataServer& tables, std::uint32_t quoteId)
{
    const std::optional<Terms> t = TermsOf(tables, quoteId);
    if (!t) return;
    const auto assessed = Assess(tables, *t);
    if (const auto* c = std::get_if<Commitment>(&assessed)) Block(tables, *c);
}

// Works while the order's row still exists; without `qty` the row's whole quantity is released.
void ReleaseOrder(DataServer& tables, std::uint32_t quoteId, std::optional<std::uint64_t> qty)
{
    if (const std::optional<Terms> t = TermsOf(tables, quoteId)) ReleaseTerms(tables, *t, qty);
}

// `t` is a copy, so lowering its quantity leaves the caller's terms alone. The amount is worked
// out anew from current rates and accrued interest, not remembered from Block, so the two can
// differ.
void ReleaseTerms(DataServer& tables, Terms t, std::optional<std::uint64_t> qty)
{
    if (qty) t.qty = std::min(*qty, t.qty);
    const auto assessed = Assess(tables, t);
    if (const auto* c = std::get_if<Commitment>(&assessed)) Unblock(tables, *c);
}

// Release comes first because it reads the terms from the row that is then deleted; the other way
// round the amount would stay blocked.
bool WithdrawOrder(DataServer& tables, std::uint32_t quoteId)
{
    ReleaseOrder(tables, quoteId);
    return tables.DeleteRow("Quote", quoteId);
}

// The price an order must accept to fill `qty` from the other side's quotes. Buying 150 against
// 100 at 10.0 and 80 at 10.5 reaches 10.5. Quotes of the firm itself and those whose catalyst is
// not "1" are passed over.
double MarketReach(const DataServer& tables, std::uint32_t issueId, char side, std::uint64_t qty, const std::string& firm)
{
    const std::string name = tables.GetValue("Issue", issueId, "name");
    const std::string other = side == 'B' ? "A" : "B";
    std::vector<std::pair<double, std::uint64_t>> levels;
    for (const auto& row : tables.SelectRows("Quote", "issue_name", name, {"type", "catalyst", "firm_name", "price", "qty"}))
        if (row.values[0] == other && row.values[1] == "1" && row.values[2] != firm)
            levels.emplace_back(Num(row.values[3]), std::strtoull(row.values[4].c_str(), nullptr, 10));
    // Best price first: the lowest for a buyer and, after the reversal, the highest for a seller.
    std::sort(levels.begin(), levels.end());
    if (side != 'B') std::reverse(levels.begin(), levels.end());
    double reach = 0;
    for (const auto& [price, has] : levels) {
        if (qty == 0) break;
        reach = price;
        // Taking the smaller of the two keeps the unsigned quantity from wrapping below zero. If
        // the levels run out, the last price reached stands.
        qty -= std::min(qty, has);
    }
    // Without a matching quote the issue's trade price is used.
    return reach > 0 ? reach : Num(tables.GetValue("Issue", issueId, "trade_price"));
}

void Settle(DataServer& tables, std::uint32_t issueId, const std::string& priceText, std::uint64_t qty,
            const Party& buyer, const Party& seller)
{
    const std::optional<Instrument> in = InstrumentOf(tables, issueId);
    if (!in || qty == 0) return;
    const double price = Num(priceText);
    for (const Party* party : {&buyer, &seller}) {
        // What the orders had blocked is freed first, then the trade is taken from free. A buyer
        // who blocked 1010.00 and trades for 1000.00 thus ends with 10.00 back in free. A party
        // without an order has nothing to release.
        if (!party->quoteId) continue;
        if (party->terms) ReleaseTerms(tables, *party->terms, qty);
        else ReleaseOrder(tables, party->quoteId, qty);
    }
    const bool limits = BackServerTraded(in->type);
    if (limits) {
        // Through the back server the legal limits stand for the money.
        const std::int64_t amount = AmountOf(tables, issueId, *in, price, qty, 1.0).value_or(0);
        // The buyer's limit falls and the seller's rises by the same amount, though the seller's
        // stops at its total.
        if (const std::uint32_t row = LimitRow(tables, buyer.firm)) AddToLimit(tables, row, -amount);
        if (const std::uint32_t row = LimitRow(tables, seller.firm)) AddToLimit(tables, row, amount);
    }
    // Books one side of the trade. Accounts not there yet are added, so a first purchase has a row
    // to go to. If the pair is unknown, this side's holdings stay as they are.
    auto settleSide = [&](const Party& party, bool buys) {
        const std::optional<Pair> pair = PairOf(tables, party.firm, party.pair);
        if (!pair) return;
        if (!limits) {
            const std::int64_t amount =
                AmountOf(tables, issueId, *in, price, qty, Num(trades::RateOf(tables, pair->currency))).value_or(0);
            if (const std::uint32_t money = HoldingFor(tables, party.firm, 'M', pair->currency, pair->bankCode,
                                                       pair->bankNum, pair->bankAccounts))
                AddToAsset(tables, money, buys ? -amount : amount, 0);
        }
        // Securities change hands in both cases, also when the legal limits stood in for the
        // money.
        if (const std::uint32_t securities = HoldingFor(tables, party.firm, 'I', in->name, pair->depoCode,
                                                        pair->depoNum, pair->depoAccounts))
            AddToAsset(tables, securities, buys ? UnitsOf(qty) : -UnitsOf(qty), 0);
    };
    settleSide(buyer, true);
    settleSide(seller, false);
}

} // namespace vorna::sim::holdings
