// The simulated market and the book rules that orders from workstations meet.
#include "Market.h"

#include "BackServApply.h"
#include "DataServer.h"
#include "DecimalText.h"
#include "Holdings.h"
#include "KeptReads.h"
#include "Profile.h"
#include "SimSettings.h"
#include "TradeFigures.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <string_view>
#include <tuple>
#include <variant>

namespace vorna::sim {

namespace {

// Each UTF-16 unit is cut to one char, so text comes through unchanged only when it is plain
// ASCII; names of instruments, firms and paths in the ini files have to keep to that.
std::string Narrow(const std::u16string& w)
{
    return std::string(w.begin(), w.end());
}

// Splits at commas, trims spaces and tabs and drops empty items: " A, ,B," gives "A" and "B". An
// item of blanks alone is emptied by the first erase, and the second then has nothing to cut.
std::vector<std::string> List(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    // The bound is inclusive so that a text ending in a comma takes one last pass over an empty
    // item; after the last item start becomes size + 1, which ends the loop. An empty text makes
    // one pass and yields nothing.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(start, end - start);
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        if (!item.empty()) out.push_back(item);
        start = end + 1;
    }
    return out;
}

// The steady clock, not the wall clock, because Tick works out how many steps are due from the
// time elapsed; setting the system time must not cause a burst or a halt.
std::int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string NowText()
{
    return backserv::TimeText(backserv::Now());
}

double Pow10(int n)
{
    return std::pow(10.0, n);
}

// Prices as whole steps of the instrument (frac 2: hundredths; -2: hundreds).
std::int64_t ToTicks(double price, int frac)
{
    // Rounds to the nearest step, so prices that differ by floating-point noise land on the same
    // whole number and can be compared exactly. With frac 2, 101.25 becomes 10125; with frac -2,
    // 12300 becomes 123.
    return static_cast<std::int64_t>(std::llround(price * Pow10(frac)));
}

std::string TicksText(std::int64_t ticks, int frac)
{
    // Without decimals the steps are scaled back up: 123 ticks at frac -2 give "12300".
    if (frac <= 0) return std::to_string(ticks * static_cast<std::int64_t>(std::llround(Pow10(-frac))));
    const std::int64_t unit = static_cast<std::int64_t>(std::llround(Pow10(frac)));
    std::string part = std::to_string(ticks % unit);
    // The remainder is filled with leading zeros up to frac digits: 10105 ticks at frac 2 leave
    // "5", which becomes "05", and the text is "101.05". The min keeps the unsigned subtraction
    // from wrapping. Ticks are expected to be zero or more, since a negative remainder would bring
    // a minus sign into the decimals.
    part.insert(0, static_cast<std::size_t>(frac) - std::min(part.size(), static_cast<std::size_t>(frac)), '0');
    return std::to_string(ticks / unit) + "." + part;
}

// A tiny negative value such as -0.000001 rounds to "-0.00000"; its sign is dropped so that the
// tables show no negative zero.
std::string Signed5(double v)
{
    std::string text = FixedText(v, 5, 48);
    if (text == "-0.00000") text.erase(0, 1);
    return text;
}

double Num(const std::string& text)
{
    return DecimalNumber(text);
}

// Returns 0 when no instrument has the name, and callers take 0 as missing. Should several rows
// share a name, the first found is used.
std::uint32_t IssueId(DataServer& tables, const std::string& name)
{
    const std::vector<std::uint32_t> ids = tables.FindRows("Issue", "name", name);
    return ids.empty() ? 0 : ids.front();
}

// The market's firms are its market makers: an order of theirs that their holdings do not cover
// has the holding topped up first (holdings::Replenish), so their quotes and trades never run dry;
// a workstation's order is still refused by the back server.
std::variant<holdings::Commitment, std::string> AdmitMarketMaker(DataServer& tables, const holdings::Terms& terms,
                                                                 std::int64_t back = 0)
{
    auto admitted = holdings::Admit(tables, terms, back);
    // The first refusal is kept when the top-up does not help, so the caller still gets its text.
    // After a top-up the terms are put through Admit again, with the same `back`, because the
    // commitment comes from Admit and not from Replenish.
    if (std::holds_alternative<std::string>(admitted) && holdings::Replenish(tables, terms, back))
        admitted = holdings::Admit(tables, terms, back);
    return admitted;
}

// What the trade's row says of one party. It is separate from holdings::Party because the two may
// differ: a market order in MatchOrder prints its quoteId here, while the settlement gets 0 for
// it, as it blocked nothing.
struct Side {
    std::string firm, firmId, wks, pair;
    std::uint32_t quoteId = 0;
};


// Adds an amount to the day volume of the instrument's listing level (Registry "list-<lstg>").
void AddToListVolume(DataServer& tables, const std::string& lstg, double amount)
{
    // Reads the stored total, adds the amount and writes it back for every matching row. An
    // instrument whose level has no such Registry row adds to no total.
    for (const std::uint32_t id : tables.FindRows("Registry", {{"item_name", "day_volume"}, {"section", "list-" + lstg}}))
        tables.UpdateRow("Registry", id,
                         {{"item_value", trades::AmountText(Num(tables.GetValue("Registry", id, "item_value")) + amount)}});
}

// Prints a trade of the book at a resting order's price and carries it into the instrument's row:
// type 'Q', complete at once (status 2, affirmed as it is made), its amount by the instrument's kind.
void PrintTrade(DataServer& tables, std::uint32_t issueId, const std::string& price, std::uint64_t qty,
                const Side& init, char initAction, const Side& conf)
{
    // These are positions in the row's values, so the names here and the texts of kColumns must
    // stay in the same order; a column added to one goes to the same place in the other.
    enum {
        kName, kPriceCurrency, kSettlCurrency, kDeliveryDays, kDepo, kLstg, kLast, kPrevClose, kDaySize, kDayVol,
        kLow, kHigh, kOpen, kAverage, kIssueType, kNominal
    };
    static const std::vector<std::string> kColumns{
        "name",           "price_currency", "settl_currency", "delivery_days",   "depo_accounts", "lstg",
        "trade_price",    "previous_close", "day_size",       "day_vol",         "min_trade_price",
        "max_trade_price", "open_price",    "weight_average", "issue_type",      "nominal"};
    const auto rows = tables.SelectRows("Issue", "id", std::to_string(issueId), kColumns);
    // An unknown instrument prints nothing: there is no trade row, and neither the instrument's
    // day figures nor the level's volume move.
    if (rows.empty()) return;
    const std::vector<std::string>& issue = rows.front().values;
    const double p = Num(price);
    const int issueType = std::atoi(issue[kIssueType].c_str());
    const std::string now = NowText();
    const std::string& priceCurrency = issue[kPriceCurrency];
    // An instrument that names no settlement currency is paid for in its price currency; the
    // amount, the payment rate and the trade's currency columns all follow from this choice.
    const std::string settlCurrency = issue[kSettlCurrency].empty() ? priceCurrency : issue[kSettlCurrency];
    // Delivery is at least one day ahead: a delivery_days of zero or less counts as 1. The accrued
    // interest below is worked out for this same date, so the date has to be settled first.
    const std::string delivery =
        holdings::DeliveryDay(Num(issue[kDeliveryDays]) > 0 ? static_cast<int>(Num(issue[kDeliveryDays])) : 1);
    const double accrued = trades::IsBond(issueType) ? trades::AccruedInterest(tables, issueId, delivery) : 0;
    const std::string priceRate = trades::RateOf(tables, priceCurrency);
    const std::string paymentRate = trades::RateOf(tables, settlCurrency);
    const double amount =
        trades::Amount(issueType, Num(issue[kNominal]), p, qty, accrued, Num(priceRate), Num(paymentRate));
    // Trades mark a sale with 'S', whereas the sell orders in "Quote" have type 'A'; callers
    // translate before they pass initAction. The confirming side takes the opposite action.
    const char confAction = initAction == 'B' ? 'S' : 'B';
    const std::string nkd = FixedText(accrued, 5, 48);
    tables.AddRowTexts("Trade", {{"type", trades::kBookType},
                            {"type_ext", "N"},
                            {"status", trades::kBookStatus},
                            {"issueID", std::to_string(issueId)},
                            {"issue_name", issue[kName]},
                            {"i_code", "AR1"},
                            {"price", price},
                            {"qty", std::to_string(qty)},
                            {"volume", trades::AmountText(amount)},
                            {"nkd_1", nkd},
                            {"trade_moment", now},
                            {"affirm_moment", now},
                            {"price_currency", priceCurrency},
                            {"price_rate", priceRate},
                            {"payment_currency", settlCurrency},
                            {"payment_rate", paymentRate},
                            {"dcc", settlCurrency},
                            {"delivery_date", delivery},
                            {"init_quoteID", std::to_string(init.quoteId)},
                            {"init_ID", init.firmId},
                            {"init_name", init.firm},
                            {"init_wks", init.wks},
                            {"init_action", std::string(1, initAction)},
                            {"init_pair", init.pair},
                            {"conf_quoteID", std::to_string(conf.quoteId)},
                            {"conf_ID", conf.firmId},
                            {"conf_name", conf.firm},
                            {"conf_wks", conf.wks},
                            {"conf_action", std::string(1, confAction)},
                            {"conf_pair", conf.pair},
                            {"depo_accounts", issue[kDepo]},
                            {"bank_accounts", "NKC"},
                            {"visible", "1"},
                            {"vis_price", "1"},
                            {"lstg", issue[kLstg]}});

    // All the old day figures come from the row read at the top, before anything is written to it,
    // so each new figure is the old one plus this trade alone.
    const double last = Num(issue[kLast]);
    const double prevClose = Num(issue[kPrevClose]);
    const double oldSize = Num(issue[kDaySize]);
    const double daySize = oldSize + static_cast<double>(qty);
    const double dayVol = Num(issue[kDayVol]) + amount;
    // A low of zero or less stands for none yet, so the day's first trade sets it. The high needs
    // no such case, because a positive price is above an unset high of zero.
    const double low = Num(issue[kLow]);
    const double high = Num(issue[kHigh]);
    // The day's average price weighted by quantity: carried on from the row's own figures, so it
    // stays a price for bonds too (their day volume is money with accrued interest).
    const double average = Num(issue[kAverage]);
    // With 10 already traded at an average of 100, a trade of 5 at 103 gives (1000 + 515) / 15 =
    // 101. When the day has no size or no average yet, the average starts at this trade's own
    // price.
    const double weighted = oldSize > 0 && average > 0 ? (average * oldSize + p * static_cast<double>(qty)) / daySize : p;
    // These texts are named locals so that they live until UpdateRowTexts returns; the change list
    // can then refer to them whether or not it makes copies.
    const std::string tradeSize = std::to_string(qty);
    const std::string daySizeText = std::to_string(static_cast<std::uint64_t>(daySize));
    const std::string dayVolText = trades::AmountText(dayVol);
    const std::string delta = prevClose > 0 ? Signed5(p - prevClose) : std::string();
    const std::string avg = FixedText(weighted, 5, 48);
    const std::string_view priceText = price;
    DataServer::ColumnTexts changes{{"trade_moment", now},
                                    {"trade_price", priceText},
                                    {"trade_size", tradeSize},
                                    {"trade_changed", now},
                                    // The mark reports this update's change: a trade at the last price reports none.
                                    {"trade_change", p > last ? "U" : p < last ? "D" : " "},
                                    {"bid_change_alert", " "},
                                    {"ask_change_alert", " "},
                                    {"day_size", daySizeText},
                                    {"day_vol", dayVolText},
                                    {"market_price", priceText},
                                    {"min_trade_price", low <= 0 || p < low ? priceText : std::string_view(issue[kLow])},
                                    {"max_trade_price", p > high ? priceText : std::string_view(issue[kHigh])},
                                    // The day's average price is the weighted average: left alone, it would
                                    // keep the morning's value beside one that moves with every trade.
                                    {"weight_average", avg},
                                    {"average_price", avg}};
    // Without a previous close there is nothing to measure the move from, so the column keeps what
    // it held instead of getting an empty text.
    if (prevClose > 0) changes.emplace_back("trade_change_delta", delta);
    // The open is written while the row has none, which makes it the price of the first trade;
    // later trades find it above zero and leave it alone.
    if (Num(issue[kOpen]) <= 0) changes.emplace_back("open_price", priceText);
    tables.UpdateRowTexts("Issue", issueId, changes);
    AddToListVolume(tables, issue[kLstg], amount);
}

// The settlement pair a firm uses for a currency (its first pair when none is of the currency).
std::string ReadPairOf(DataServer& tables, const std::string& firm, const std::string& currency)
{
    // Remembers the firm's first non-empty pair while the search for the currency goes on. A firm
    // with no pair at all gets an empty text.
    std::string first;
    for (const auto& [id, row] : tables.Select("SettlPair", "firm_name", firm, {"settl_pair", "curr_code"})) {
        if (row.at("curr_code") == currency) return row.at("settl_pair");
        if (first.empty()) first = row.at("settl_pair");
    }
    return first;
}

std::string PairOf(DataServer& tables, const std::string& firm, const std::string& currency)
{
    // Kept while the pairs stand still: the market asks at every trade.
    thread_local KeptReads<std::tuple<std::string, std::string>, std::string, TextTupleLess> kept;
    // The key is built of views, so a hit costs no string copies; TextTupleLess makes the two
    // tuple types comparable.
    if (const std::string* pair = kept.Find(tables, "SettlPair", std::tuple<std::string_view, std::string_view>(firm, currency)))
        return *pair;
    // Keep must follow a Find on the same store: Find is what empties it and stamps it with the
    // present state of "SettlPair". An empty result is kept like any other, so a firm without
    // pairs is not searched again until the table changes.
    return kept.Keep(std::make_tuple(firm, currency), ReadPairOf(tables, firm, currency));
}

// An instrument's inside prices and sizes, summed from its ordinary orders in id order.
struct Inside {
    // Zero stands for a side without orders, in the price as in the text, and that is what gets
    // written when the last order of a side goes.
    double bestBid = 0, bestAsk = 0;
    std::uint64_t bidSize = 0, askSize = 0;
    std::string bidText = "0", askText = "0";

    void Add(std::string_view type, double p, const std::string& priceText, std::uint64_t qty)
    {
        // An order with nothing left must not set the best price, or the inside would show a price
        // with no size behind it.
        if (qty == 0) return;
        if (type == "B") {
            // A better price starts the size afresh, and the next line then adds this same order
            // to it. Bids of 5 at 100, 3 at 101 and 2 at 101 end as 101 with size 5.
            if (p > bestBid) bestBid = p, bidSize = 0, bidText = priceText;
            if (p == bestBid) bidSize += qty;
        } else if (type == "A") {
            // Zero is tested first because any real ask is above it; without that test the first
            // ask could not become the best.
            if (bestAsk == 0 || p < bestAsk) bestAsk = p, askSize = 0, askText = priceText;
            if (p == bestAsk) askSize += qty;
        }
    }
};

// Sets the instrument's inside prices and sizes, best prices and their change marks (only what
// changed is written).
// `seen` (may be null): what the columns held at the market's last read or write, used instead of
// a read while the row did not change since.
void WriteInside(DataServer& tables, std::uint32_t issueId, const Inside& in, KeptInside* seen = nullptr)
{
    static const std::vector<std::string> kInsideColumns{"bid_inside_price", "bid_inside_size", "ask_inside_price",
                                                         "ask_inside_size"};
    KeptInside now;
    // The stamp is taken before the columns are read. If the row changes in between, the stamp is
    // already old, the next comparison fails and the row is read again.
    now.stamp = seen ? tables.RowChanges("Issue", issueId) : 0;
    if (seen && seen->valid && seen->stamp == now.stamp) {
        now = *seen;
    } else {
        const auto rows = tables.SelectRows("Issue", "id", std::to_string(issueId), kInsideColumns);
        // Marked invalid before the row is looked at, so a missing row leaves no old figures
        // behind that a later call might use.
        if (seen) seen->valid = false;
        if (rows.empty()) return;
        const std::vector<std::string>& v = rows.front().values;
        now.valid = true;
        now.bid = Num(v[0]);
        now.bidSize = std::strtoull(v[1].c_str(), nullptr, 10);
        now.ask = Num(v[2]);
        now.askSize = std::strtoull(v[3].c_str(), nullptr, 10);
        if (seen) *seen = now;
    }
    struct Names {
        const char *insidePrice, *bestPrice, *changed, *change, *alert, *insideSize;
    };
    static constexpr Names kBid{"bid_inside_price", "bid_best_price", "bid_changed", "bid_change", "bid_change_alert",
                                "bid_inside_size"};
    static constexpr Names kAsk{"ask_inside_price", "ask_best_price", "ask_changed", "ask_change", "ask_change_alert",
                                "ask_inside_size"};
    DataServer::ColumnTexts changes;
    std::string moment; // the clock read once, when a price moved
    std::string sizes[2];
    bool alerted[2] = {false, false};
    // Price and size are compared apart, since either may change alone. Going from 100 with 5 to
    // 101 with 5 writes five price columns with mark "U" and no size. A side that empties goes to
    // price 0, which counts as a fall and is marked "D".
    auto side = [&](int k, const Names& n, double old, std::uint64_t oldSize, double best, const std::string& text,
                    std::uint64_t size) {
        if (old != best) {
            const char* mark = best > old ? "U" : "D";
            if (moment.empty()) moment = NowText();
            changes.emplace_back(n.insidePrice, text);
            changes.emplace_back(n.bestPrice, text);
            changes.emplace_back(n.changed, moment);
            changes.emplace_back(n.change, mark);
            changes.emplace_back(n.alert, mark);
            alerted[k] = true;
        }
        if (oldSize != size) {
            // Stored outside the lambda, one slot for each side, so the text is still there when
            // the list is written after both sides are done.
            sizes[k] = std::to_string(size);
            changes.emplace_back(n.insideSize, sizes[k]);
        }
    };
    side(0, kBid, now.bid, now.bidSize, in.bestBid, in.bidText, in.bidSize);
    side(1, kAsk, now.ask, now.askSize, in.bestAsk, in.askText, in.askSize);
    // When nothing moved, nothing is written, not even the blank marks below; marks from the last
    // update stay until the next one that has something to write.
    if (changes.empty()) return;
    // "_change" stays with the last move (the minders colour by it while it is new); the alert
    // marks, like the trade's, report only this update's moves.
    if (!alerted[0]) changes.emplace_back(kBid.alert, " ");
    if (!alerted[1]) changes.emplace_back(kAsk.alert, " ");
    changes.emplace_back("trade_change", " ");
    // Taken directly before the write, so that the test afterwards can tell this write's single
    // change from any made by others.
    const std::uint64_t before = seen ? tables.Changes("Issue") : 0;
    tables.UpdateRowTexts("Issue", issueId, changes);
    if (!seen) return;
    // The columns now hold what was written (the prices are an order's, in the same column type;
    // the sizes whole numbers), as long as this write was the only change since (the row's count
    // is then this write's).
    constexpr std::uint64_t kExactSize = 1000000000000000ull;
    // When the count rose by anything but one, the write failed or someone else wrote too, and the
    // row is read again next time. Sizes from kExactSize up are also read back, not assumed.
    seen->valid = tables.Changes("Issue") == before + 1 && in.bidSize < kExactSize && in.askSize < kExactSize;
    seen->stamp = before + 1;
    seen->bid = in.bestBid;
    seen->bidSize = in.bidSize;
    seen->ask = in.bestAsk;
    seen->askSize = in.askSize;
}

} // namespace

// ---- scenario ----------------------------------------------------------------------------------

bool MarketScenario::Load(const std::string& path, MarketScenario& out, std::string& error)
{
    // A missing or unreadable file is caught here so that the error names the path; otherwise it
    // would surface later as a complaint about missing instruments.
    if (!std::ifstream(path)) {
        error = "no scenario file " + path;
        return false;
    }
    const ProfileFile ini(path);
    // Everything is gathered in a local and moved to `out` at the very end, so a failed load
    // leaves the caller's scenario as it was.
    MarketScenario s;
    s.activity = std::max(0.0, Num(Narrow(ini.GetString(u"Market", u"Activity"))));
    s.seed = std::strtoull(Narrow(ini.GetString(u"Market", u"Seed")).c_str(), nullptr, 10);
    // A seed that is missing, zero or not a number becomes 1, so a scenario without one still runs
    // the same way each time.
    if (s.seed == 0) s.seed = 1;
    s.firms = List(Narrow(ini.GetString(u"Market", u"Firms")));
    const std::string wks = Narrow(ini.GetString(u"Market", u"Workstation"));
    if (!wks.empty()) s.workstation = wks;
    s.depth = std::clamp(ini.GetInt(u"Market", u"Depth", 5), 1, 50);
    // Zero turns market news off; otherwise Step makes an item in about one of this many steps.
    s.newsEvery = static_cast<std::uint32_t>(std::clamp(ini.GetInt(u"Market", u"News", 5000), 0, 1000000));
    for (const std::string& name : List(Narrow(ini.GetString(u"Market", u"Instruments")))) {
        const std::u16string section(name.begin(), name.end());
        MarketInstrument in;
        in.name = name;
        in.low = Num(Narrow(ini.GetString(section, u"Low")));
        in.high = Num(Narrow(ini.GetString(section, u"High")));
        in.lot = static_cast<std::uint32_t>(std::max(1, ini.GetInt(section, u"Lot", 1)));
        // Written as negated comparisons so that a value that is not a number fails as well. One
        // bad instrument rejects the whole scenario, not just itself.
        if (!(in.low > 0) || !(in.high > in.low)) {
            error = "instrument " + name + ": Low and High must be prices with Low below High";
            return false;
        }
        s.instruments.push_back(in);
    }
    // Two firms are the least that can trade, because Fill looks for a taker other than the firm
    // whose order is taken.
    if (s.instruments.empty() || s.firms.size() < 2) {
        error = "a scenario names instruments and at least two firms";
        return false;
    }
    out = std::move(s);
    return true;
}

// ---- book rules -------------------------------------------------------------------------------

namespace book {

void RefreshInside(DataServer& tables, const std::string& issue, std::uint32_t issueId)
{
    // Callers that know the row's id pass it and save the search by name; 0 asks for the search.
    if (!issueId) issueId = IssueId(tables, issue);
    if (!issueId) return;
    Inside inside;
    enum { kType, kPrice, kQty, kCatalyst };
    static const std::vector<std::string> kQuoteColumns{"type", "price", "qty", "catalyst"};
    for (const DataServer::Selected& q : tables.SelectRows("Quote", "issue_name", issue, kQuoteColumns)) {
        // Orders whose catalyst is not "1" stay in the table but do not count toward the inside.
        // Market::ReadBook leaves out the same ones, so both ways of refreshing give the same
        // figures.
        if (q.values[kCatalyst] != "1") continue;
        inside.Add(q.values[kType], Num(q.values[kPrice]), q.values[kPrice],
                   std::strtoull(q.values[kQty].c_str(), nullptr, 10));
    }
    WriteInside(tables, issueId, inside);
}

std::size_t MatchOrder(DataServer& tables, std::uint32_t quoteId, bool anyPrice)
{
    const std::vector<std::string> cols{"type",  "issueID", "issue_name", "firmID", "firm_name", "wks",
                                        "price", "qty",     "catalyst",   "moment", "settl_pair"};
    const auto mine = tables.Select("Quote", "id", std::to_string(quoteId), cols);
    if (mine.empty()) return 0;
    const RowValues& order = mine.begin()->second;
    // A row of another kind returns 0 trades and is left untouched, so callers may pass any quote
    // id.
    if (order.at("catalyst") != "1" || (order.at("type") != "B" && order.at("type") != "A")) return 0;
    const bool buy = order.at("type") == "B";
    const double limit = Num(order.at("price"));
    std::uint64_t left = std::strtoull(order.at("qty").c_str(), nullptr, 10);

    struct Resting {
        std::uint32_t id;
        double price;
        RowValues row;
    };
    // Candidates are copied out with their rows before trading starts, because the loop below
    // deletes and changes rows of the same table.
    std::vector<Resting> other;
    for (auto& [id, q] : tables.Select("Quote", "issue_name", order.at("issue_name"), cols)) {
        if (id == quoteId || q.at("catalyst") != "1" || q.at("type") == order.at("type")) continue;
        if (q.at("firm_name") == order.at("firm_name")) continue; // never a trade with oneself
        const double p = Num(q.at("price"));
        // A buy takes asks at or below its limit, a sell takes bids at or above it. With anyPrice
        // the limit plays no part and the order takes what it can reach.
        if (!anyPrice && (buy ? p > limit : p < limit)) continue;
        other.push_back({id, p, q});
    }
    // Best price for the incoming order comes first, then the earlier moment, compared as text,
    // then the lower id, so equal orders are taken in a fixed order.
    std::sort(other.begin(), other.end(), [buy](const Resting& a, const Resting& b) {
        if (a.price != b.price) return buy ? a.price < b.price : a.price > b.price;
        if (a.row.at("moment") != b.row.at("moment")) return a.row.at("moment") < b.row.at("moment");
        return a.id < b.id;
    });
    const std::uint32_t issueId = static_cast<std::uint32_t>(std::strtoul(order.at("issueID").c_str(), nullptr, 10));
    std::string currency = tables.GetValue("Issue", issueId, "settl_currency");
    const Side init{order.at("firm_name"), order.at("firmID"), order.at("wks"), order.at("settl_pair"), quoteId};
    std::size_t trades = 0;
    // A buy of 10 at 101 against asks of 4 at 100 and 8 at 101 makes two trades, 4 at 100 and 6 at
    // 101. The first ask's row is deleted, the second keeps 2, and the buy's own row goes after
    // the loop.
    for (const Resting& r : other) {
        if (left == 0) break;
        const std::uint64_t has = std::strtoull(r.row.at("qty").c_str(), nullptr, 10);
        const std::uint64_t qty = std::min(left, has);
        if (qty == 0) continue;
        std::string pair = r.row.at("settl_pair");
        // The resting order's own pair comes first, as its block was made there; the firm's pair
        // for the settlement currency stands in only when the row names none.
        if (pair.empty()) pair = PairOf(tables, r.row.at("firm_name"), currency);
        const Side conf{r.row.at("firm_name"), r.row.at("firmID"), r.row.at("wks"), pair, r.id};
        // A market order blocked nothing: it settles from what is free.
        const holdings::Party mine{init.firm, init.pair, anyPrice ? 0 : quoteId};
        const holdings::Party theirs{conf.firm, conf.pair, r.id};
        // Settling comes first because it gives back the resting order's block according to its
        // row, which the lines after the print delete or reduce.
        holdings::Settle(tables, issueId, r.row.at("price"), qty, buy ? mine : theirs, buy ? theirs : mine);
        PrintTrade(tables, issueId, r.row.at("price"), qty, init, buy ? 'B' : 'S', conf);
        if (qty == has) tables.DeleteRow("Quote", r.id);
        else tables.UpdateRow("Quote", r.id, {{"qty", std::to_string(has - qty)}});
        left -= qty;
        ++trades;
    }
    // The incoming order's row is written once, after all its trades, and the inside prices are
    // worked out once from the final book. Without a trade nothing is written at all.
    if (trades) {
        if (left == 0) tables.DeleteRow("Quote", quoteId);
        else tables.UpdateRow("Quote", quoteId, {{"qty", std::to_string(left)}});
        RefreshInside(tables, order.at("issue_name"), issueId);
    }
    return trades;
}

} // namespace book

// ---- the market -------------------------------------------------------------------------------

Market::Market(DataServer& tables, const MarketScenario& scenario, std::uint64_t seed)
    : tables_(tables), scenario_(scenario), rng_(seed)
{
    for (const MarketInstrument& m : scenario.instruments) {
        Instrument in;
        in.range = m;
        in.issueId = IssueId(tables, m.name);
        // An instrument missing from the tables is noted and passed over, so one wrong name in the
        // scenario does not stop the rest.
        if (!in.issueId) {
            skipped_.push_back(m.name);
            continue;
        }
        in.frac = static_cast<int>(std::strtol(tables.GetValue("Issue", in.issueId, "frac").c_str(), nullptr, 10));
        in.frac = std::clamp(in.frac, -11, 4);
        in.bond = trades::IsBond(std::atoi(tables.GetValue("Issue", in.issueId, "issue_type").c_str()));
        in.low = ToTicks(m.low, in.frac);
        in.high = ToTicks(m.high, in.frac);
        // A range of fewer than four price steps is passed over, as it leaves too little room for
        // orders on both sides. Low 100 and High 103 with frac 0 give 3 steps and are skipped.
        if (in.high - in.low < 4) {
            skipped_.push_back(m.name);
            continue;
        }
        // The index is the instrument's place in books_, kept_ and inside_. It is taken from the
        // list's size just before the insert, so skipped names leave no gaps and the three arrays
        // can be sized afterwards.
        in.index = instruments_.size();
        instruments_.push_back(in);
    }
    books_.resize(instruments_.size());
    kept_.assign(instruments_.size(), 0);
    inside_.assign(instruments_.size(), KeptInside{});
    for (const std::string& name : scenario.firms) {
        const std::vector<std::uint32_t> ids = tables.FindRows("Firm", "name", name);
        if (ids.empty()) {
            skipped_.push_back(name);
            continue;
        }
        Firm firm{name, std::to_string(ids.front()), PairOf(tables, name, "RUB"), {}, {}};
        // TextForm gives the text as the column will hold it. Orders built in memory use these
        // forms, so they equal what a fresh read of the row would give.
        firm.orderName = tables.TextForm("Quote", "firm_name", firm.name);
        firm.orderPair = tables.TextForm("Quote", "settl_pair", firm.settlPair);
        firms_.push_back(std::move(firm));
    }
    orderWks_ = tables.TextForm("Quote", "wks", scenario_.workstation);
    // Enter adds its rows without a max_asset, so the figure such a row reads back with is worked
    // out once here and used for every order the market makes.
    orderMaxAsset_ = holdings::BidMoney(tables.TextForm("Quote", "max_asset", ""));
}

namespace {

// Positions in the rows that OrderColumns asks for; the two lists must keep the same order, as
// ReadOrder picks its values by these numbers.
enum {
    kOrderType, kOrderPrice, kOrderQty, kOrderFirm, kOrderWks, kOrderCatalyst, kOrderMoment, kOrderPair, kOrderIssue,
    kOrderMaxAsset
};
const std::vector<std::string>& OrderColumns()
{
    static const std::vector<std::string> columns{"type",     "price",  "qty",        "firm_name", "wks",
                                                  "catalyst", "moment", "settl_pair", "issueID",   "max_asset"};
    return columns;
}

// Best price first, then oldest first.
template <class O> bool Before(const O& x, const O& y, bool bids)
{
    // Prices are compared as whole steps, not as doubles. Ids settle what is still equal, so no
    // two orders tie, and an order inserted by Changed lands where a full sort would put it.
    if (x.ticks != y.ticks) return bids ? x.ticks > y.ticks : x.ticks < y.ticks;
    if (x.moment != y.moment) return x.moment < y.moment;
    return x.id < y.id;
}

} // namespace

Market::Order Market::ReadOrder(const Instrument& in, const DataServer::Selected& q) const
{
    Order o;
    o.id = q.id;
    // An empty type becomes a blank, which belongs to neither side, so ReadBook drops the order.
    o.side = q.values[kOrderType].empty() ? ' ' : q.values[kOrderType][0];
    o.priceText = q.values[kOrderPrice];
    o.price = Num(o.priceText);
    o.ticks = ToTicks(o.price, in.frac);
    o.qty = std::strtoull(q.values[kOrderQty].c_str(), nullptr, 10);
    o.firm = q.values[kOrderFirm];
    o.wks = q.values[kOrderWks];
    o.moment = q.values[kOrderMoment];
    o.pair = q.values[kOrderPair];
    o.issueId = static_cast<std::uint32_t>(std::strtoul(q.values[kOrderIssue].c_str(), nullptr, 10));
    o.maxAsset = holdings::BidMoney(q.values[kOrderMaxAsset]);
    // Both must match: an order that someone enters for one of these firms at another workstation
    // is not the market's to move or withdraw.
    o.ours = o.wks == scenario_.workstation &&
             std::any_of(firms_.begin(), firms_.end(), [&](const Firm& f) { return f.name == o.firm; });
    return o;
}

const std::string& Market::PriceForm(const std::string& price) const
{
    // The returned reference points into the map and holds until the map is next cleared, so
    // callers copy the text at once. Clearing at 4096 entries bounds the memory; a dropped form is
    // simply worked out again.
    if (const auto found = priceForms_.find(price); found != priceForms_.end()) return found->second;
    if (priceForms_.size() >= 4096) priceForms_.clear();
    return priceForms_.emplace(price, tables_.TextForm("Quote", "price", price)).first->second;
}

const std::string& Market::MomentForm(const std::string& moment) const
{
    // One moment is enough to remember, since the clock moves on and past moments are not asked
    // for again. The next call with another moment overwrites the text returned here.
    if (!momentForm_.first.empty() && momentForm_.first == moment) return momentForm_.second;
    momentForm_ = {moment, tables_.TextForm("Quote", "moment", moment)};
    return momentForm_.second;
}

void Market::Reprice(const Instrument& in, Order& o, const std::string& price) const
{
    // The number and the steps are derived from the text the column will hold, not from the one
    // asked for, so that the kept order agrees with its row even where the column rewrites the
    // text.
    o.priceText = PriceForm(price);
    o.price = Num(o.priceText);
    o.ticks = ToTicks(o.price, in.frac);
}

// Builds in memory what ReadOrder would return for the row just written. The two must fill the
// same fields in the same way: a field missed here would differ between a kept book and one read
// again.
Market::Order Market::OwnOrder(const Instrument& in, std::uint32_t id, char side, const std::string& price,
                               std::uint64_t qty, const Firm& firm, const std::string& moment) const
{
    Order o;
    o.id = id;
    o.side = side;
    Reprice(in, o, price);
    o.qty = qty;
    o.firm = firm.orderName;
    o.wks = orderWks_;
    o.moment = MomentForm(moment);
    o.pair = firm.orderPair;
    o.issueId = in.issueId;
    o.maxAsset = orderMaxAsset_;
    o.ours = o.wks == scenario_.workstation &&
             std::any_of(firms_.begin(), firms_.end(), [&](const Firm& f) { return f.name == o.firm; });
    return o;
}

Market::Book Market::ReadBook(const Instrument& in) const
{
    Book b;
    for (const DataServer::Selected& q : tables_.SelectRows("Quote", "issue_name", in.range.name, OrderColumns())) {
        if (q.values[kOrderCatalyst] != "1") continue;
        Order o = ReadOrder(in, q);
        if (o.side == 'B') b.bids.push_back(std::move(o));
        else if (o.side == 'A') b.asks.push_back(std::move(o));
    }
    // Both sides end up best first, and the rest of the class relies on it: the front is the
    // side's best order, and OwnBest stops at the first of the firms' own.
    std::sort(b.bids.begin(), b.bids.end(), [](const Order& x, const Order& y) { return Before(x, y, true); });
    std::sort(b.asks.begin(), b.asks.end(), [](const Order& x, const Order& y) { return Before(x, y, false); });
    return b;
}

const Market::Book& Market::BookOf(const Instrument& in)
{
    Book& b = books_[in.index];
    // With book keeping off, each call reads the table afresh. The result has to be the same
    // either way; keeping saves the reads.
    if (!keepBooks_) {
        b = ReadBook(in);
        return b;
    }
    const std::uint64_t now = tables_.Changes("Quote");
    // The count covers the whole "Quote" table, so a write that did not pass through Changed, such
    // as a workstation's order, makes every kept book stale, whatever its instrument.
    if (now != seen_) {
        std::fill(kept_.begin(), kept_.end(), 0);
        seen_ = now;
    }
    if (!kept_[in.index]) {
        // The book is rebuilt in place, so references to it handed out earlier now show the new
        // contents, while pointers to its single orders no longer hold.
        b = ReadBook(in);
        kept_[in.index] = 1;
    }
    return b;
}

// Call it directly before the one write to "Quote" that Changed is then told of; a second write
// between the two calls makes Changed drop all the kept books.
std::uint64_t Market::BeforeChange() const
{
    return tables_.Changes("Quote");
}

void Market::Changed(const Instrument& in, std::uint32_t id, std::uint64_t before, const Order* now)
{
    if (!keepBooks_) return;
    const std::uint64_t count = tables_.Changes("Quote");
    // The kept book can be patched when three things hold: it was current up to the write, the
    // write was the single change since, and this instrument's book had been read. With a count of
    // 70 before, it must be 71 now.
    if (before != seen_ || count != before + 1 || !kept_[in.index]) {
        // Another change came between: every book is read again when next needed.
        std::fill(kept_.begin(), kept_.end(), 0);
        seen_ = count;
        return;
    }
    seen_ = count;
    Book& b = books_[in.index];
    for (std::vector<Order>* side : {&b.bids, &b.asks})
        side->erase(std::remove_if(side->begin(), side->end(), [id](const Order& o) { return o.id == id; }), side->end());
    // The order has been taken out of both sides by now, so a deletion, passed as null, is
    // finished. A changed order goes on to be inserted at the place its new price and moment give
    // it.
    if (!now || (now->side != 'B' && now->side != 'A')) return;
    Order o = *now;
    const bool bids = o.side == 'B';
    std::vector<Order>& side = bids ? b.bids : b.asks;
    // The move is just a cast until insert runs, so the search for the place still sees the whole
    // order. Inserting may shift or reallocate the side, which ends all pointers and references to
    // its orders.
    side.insert(std::upper_bound(side.begin(), side.end(), o,
                                 [bids](const Order& x, const Order& y) { return Before(x, y, bids); }),
                std::move(o));
}

void Market::RefreshInside(const Instrument& in)
{
    if (!keepBooks_) {
        book::RefreshInside(tables_, in.range.name, in.issueId);
        return;
    }
    const Book& b = BookOf(in);
    // In id order, as the rule reads the orders.
    thread_local std::vector<const Order*> orders;
    // The list is kept for each thread and cleared here, which reuses its memory from one refresh
    // to the next.
    orders.clear();
    for (const auto* side : {&b.bids, &b.asks})
        for (const Order& o : *side) orders.push_back(&o);
    // The order matters when equal prices are written differently, such as "101.5" and "101.50":
    // the text of the first one added is the one shown, and it must be the same one that
    // book::RefreshInside would choose.
    std::sort(orders.begin(), orders.end(), [](const Order* x, const Order* y) { return x->id < y->id; });
    Inside inside;
    for (const Order* o : orders) inside.Add(std::string_view(&o->side, 1), o->price, o->priceText, o->qty);
    WriteInside(tables_, in.issueId, inside, &inside_[in.index]);
}

std::size_t Market::Book::OwnCount(char side) const
{
    const std::vector<Order>& orders = SideOf(side);
    return static_cast<std::size_t>(std::count_if(orders.begin(), orders.end(), [](const Order& o) { return o.ours; }));
}

// Relies on the side being sorted best first. The pointer leads into the book and holds until the
// book next changes; null means the firms have nothing on that side.
const Market::Order* Market::Book::OwnBest(char side) const
{
    for (const Order& o : SideOf(side))
        if (o.ours) return &o;
    return nullptr;
}

std::vector<const Market::Order*> Market::Ours(const Book& b) const
{
    // Bids come before asks, each best first. With the same book and seed, a random index
    // therefore picks the same order in every run.
    std::vector<const Order*> out;
    for (const auto* side : {&b.bids, &b.asks})
        for (const Order& o : *side)
            if (o.ours) out.push_back(&o);
    return out;
}

Market::Kind Market::Step()
{
    ++steps_;
    if (Empty()) return Kind::Skip;
    const Instrument& in = instruments_[Next(instruments_.size())];
    // News are rare enough to read (at the demo's 20 events a second and one in 5000 events, one
    // in some four minutes).
    if (scenario_.newsEvery && Next(scenario_.newsEvery) == 0) return News(in);
    // Out of 1000: 0 to 3 make a login event, 4 to 299 add or withdraw an order, 300 to 699 move
    // one, 700 to 879 trade, and 880 to 999 withdraw or add according to how full the book is.
    const std::uint64_t roll = Next(1000);
    if (roll < 4) return Event();
    const Book& b = BookOf(in);
    // The market's firms make the market: a side they no longer quote (a workstation's order swept
    // it) is quoted again before anything else happens in the instrument.
    const std::size_t ownBids = b.OwnCount('B'), ownAsks = b.OwnCount('A');
    // With both sides bare the bid is quoted now, and the ask when a later step comes to this
    // instrument again.
    if (ownBids == 0 || ownAsks == 0) return Enter(in, b, ownBids == 0 ? 'B' : 'A');
    const std::size_t depth = static_cast<std::size_t>(scenario_.depth);
    if (roll < 300) {
        // Depth is meant for each side, so both together may hold twice as much: at depth 5 the
        // firms add orders while they have fewer than 10, and withdraw one otherwise.
        if (ownBids + ownAsks < 2 * depth) return Enter(in, b);
        return Leave(in, b);
    }
    if (roll < 700) return Move(in, b);
    if (roll < 880) return Fill(in, b);
    return ownBids + ownAsks > 4 ? Leave(in, b) : Enter(in, b);
}

Market::Kind Market::Enter(const Instrument& in, const Book& b, char side)
{
    // The market's own orders decide where it quotes: another firm's order far outside the range
    // (a workstation's) is no anchor, and a side the firms do not quote is quoted again.
    const std::size_t ownBids = b.OwnCount('B'), ownAsks = b.OwnCount('A');
    // A side the caller names is taken as it is. Otherwise the side with fewer of the firms' own
    // orders gets the quote, and equal sides are decided by chance, which keeps the book balanced.
    const bool bid = side ? side == 'B' : ownBids < ownAsks || (ownBids == ownAsks && Next(2) == 0);
    const bool refill = (bid ? ownBids : ownAsks) == 0;
    // The cap holds for a named side too. It is tested before any random price is drawn or any
    // table read.
    if ((bid ? ownBids : ownAsks) >= static_cast<std::size_t>(scenario_.depth)) return Kind::Skip;
    // Around the side's best price, never through the other side's.
    std::int64_t ticks;
    const Order* best = b.OwnBest(bid ? 'B' : 'A');
    const Order* facing = b.OwnBest(bid ? 'A' : 'B');
    const Order* other = bid ? b.BestAsk() : b.BestBid();
    // One step is a four-hundredth of the range, and at least one tick: a range of 10000 to 12000
    // ticks gives steps of 5.
    const std::int64_t spread = std::max<std::int64_t>(1, (in.high - in.low) / 400);
    // The draw gives -4 to 1 steps, so with steps of 5 and an own best bid of 11000 a new bid
    // falls between 10980 and 11005; asks mirror this. The cast to a signed type comes before the
    // subtraction, or small draws would wrap. A bare side starts 1 to 3 steps from the firms'
    // other side, or beside the middle of the range.
    if (best) ticks = best->ticks + (bid ? 1 : -1) * (static_cast<std::int64_t>(Next(6)) - 4) * spread;
    else if (facing) ticks = facing->ticks + (bid ? -1 : 1) * static_cast<std::int64_t>(1 + Next(3)) * spread;
    else ticks = in.low + (in.high - in.low) / 2 + (bid ? -spread : spread);
    // A side quoted again stays in the range; only another firm's order beyond it on the other
    // side puts the quote just outside, next to that order.
    if (refill) ticks = std::clamp(ticks, in.low, in.high);
    // The limit here is the best order of the other side from whichever firm, not just the
    // market's own, so a new quote cannot cross a workstation's order.
    if (bid && other) ticks = std::min(ticks, other->ticks - 1);
    if (!bid && other) ticks = std::max(ticks, other->ticks + 1);
    // A side being quoted again may end outside the range here, since the limits above come after
    // the clamp, but not at zero or below. In every other case a price beyond the range is
    // dropped.
    if (ticks <= 0 || (!refill && (ticks < in.low || ticks > in.high))) return Kind::Skip;

    const Firm& firm = firms_[Next(firms_.size())];
    enum { kSettlCurrency, kDepo, kLstg, kDeliveryDays };
    static const std::vector<std::string> kIssueColumns{"settl_currency", "depo_accounts", "lstg", "delivery_days"};
    const auto issue = tables_.SelectRows("Issue", "id", std::to_string(in.issueId), kIssueColumns);
    if (issue.empty()) return Kind::Skip;
    const std::vector<std::string>& row = issue.front().values;
    // One to twenty whole lots: a lot of 10 gives 10 to 200.
    const std::uint64_t qty = static_cast<std::uint64_t>(in.range.lot) * (1 + Next(20));
    const std::string price = TicksText(ticks, in.frac);
    // The market's firms' orders block what they commit, as the back server's rule has it.
    const holdings::Terms terms{firm.name, firm.settlPair, bid ? 'B' : 'A', in.issueId, Num(price), qty};
    // Admission comes before the row is added, so a refused order leaves no trace in the book. The
    // terms use the number read back from the price text, the same price the row will carry.
    const auto admitted = AdmitMarketMaker(tables_, terms);
    const auto* commitment = std::get_if<holdings::Commitment>(&admitted);
    if (!commitment) return Kind::Skip;
    const std::uint64_t before = BeforeChange();
    const std::string moment = NowText();
    const std::uint32_t id = tables_.AddRowTexts("Quote", {{"moment", moment},
                                                      {"type", bid ? "B" : "A"},
                                                      {"issueID", std::to_string(in.issueId)},
                                                      {"issue_name", in.range.name},
                                                      // The seller's account code of the security.
                                                      {"i_code", bid ? "" : "AR1"},
                                                      {"firmID", firm.id},
                                                      {"firm_name", firm.name},
                                                      {"wks", scenario_.workstation},
                                                      {"price", price},
                                                      {"yield", YieldText(in, price)},
                                                      {"qty", std::to_string(qty)},
                                                      {"res_qty", "0"},
                                                      {"paycond", "0"},
                                                      {"dcc", row[kSettlCurrency]},
                                                      {"delivery_days", row[kDeliveryDays]},
                                                      {"settl_pair", firm.settlPair},
                                                      {"depo_accounts", row[kDepo]},
                                                      {"bank_accounts", "NKC"},
                                                      {"visible", "1"},
                                                      {"lstg", row[kLstg]},
                                                      {"order_type", "1"},
                                                      {"catalyst", "1"},
                                                      {"all_non", "1"}});
    // An id of 0 means the row was not added; nothing has been blocked by then, so there is
    // nothing to undo.
    if (!id) return Kind::Skip;
    const Order made = OwnOrder(in, id, bid ? 'B' : 'A', price, qty, firm, moment);
    // The kept book is told at once, before other tables are touched, so that the count of "Quote"
    // has risen by this one row. RefreshInside comes last because it reads the patched book.
    Changed(in, id, before, &made);
    holdings::Block(tables_, *commitment);
    RefreshInside(in);
    return Kind::Enter;
}

Market::Kind Market::Move(const Instrument& in, const Book& b)
{
    const std::vector<const Order*> ours = Ours(b);
    if (ours.empty()) return Enter(in, b);
    const Order& o = *ours[Next(ours.size())];
    const std::int64_t spread = std::max<std::int64_t>(1, (in.high - in.low) / 400);
    std::int64_t ticks = o.ticks + (Next(2) ? 1 : -1) * static_cast<std::int64_t>(1 + Next(3)) * spread;
    // Never through the other side: a bid stays below every ask, an ask above every bid.
    if (o.side == 'B' && b.BestAsk()) ticks = std::min(ticks, b.BestAsk()->ticks - 1);
    if (o.side == 'A' && b.BestBid()) ticks = std::max(ticks, b.BestBid()->ticks + 1);
    // Clamping comes after the limits of the other side and can undo them: with a range starting
    // at 10000 and another firm's ask at 9990, a bid is limited to 9989 and then raised to 10000.
    // The test that follows skips such a move.
    ticks = std::clamp(ticks, in.low, in.high);
    if ((o.side == 'B' && b.BestAsk() && ticks >= b.BestAsk()->ticks) ||
        (o.side == 'A' && b.BestBid() && ticks <= b.BestBid()->ticks))
        return Kind::Skip;
    const std::string moment = NowText();
    std::string price, yield, qty;
    Order moved = o; // as the tables will hold it
    // When the limits push the price back to where it was, the order gets a new quantity instead.
    // Just one of `price` and `qty` is filled, and the code below tells the two cases apart by
    // which text is empty.
    if (ticks != o.ticks) {
        price = TicksText(ticks, in.frac);
        yield = YieldText(in, price);
        Reprice(in, moved, price);
    } else {
        qty = std::to_string(static_cast<std::uint64_t>(in.range.lot) * (1 + Next(20)));
        moved.qty = std::strtoull(qty.c_str(), nullptr, 10);
    }
    // Either change takes a new moment, so the order goes behind others at its price.
    moved.moment = MomentForm(moment);
    // What the order blocks now counts toward the change: its terms as the book holds them, which
    // are the tables' (holdings::TermsOf's reading of the row).
    const holdings::Terms old{o.firm, o.pair, o.side, o.issueId, o.price, o.qty, o.maxAsset};
    holdings::Terms changed = old;
    if (!price.empty()) changed.price = Num(price);
    if (!qty.empty()) changed.qty = std::strtoull(qty.c_str(), nullptr, 10);
    const auto blocked = holdings::Assess(tables_, old);
    // Null when the old terms cannot be assessed; then nothing counts as given back, and nothing
    // is unblocked further down.
    const auto* before = std::get_if<holdings::Commitment>(&blocked);
    // The order's present block counts as free for its own change: with 500 blocked and 600
    // needed, 100 free is enough.
    const auto admitted = AdmitMarketMaker(tables_, changed, before ? before->amount : 0);
    const auto* after = std::get_if<holdings::Commitment>(&admitted);
    if (!after) return Kind::Skip;
    DataServer::ColumnTexts changes{{"moment", moment}};
    if (!price.empty()) {
        changes.emplace_back("price", price);
        changes.emplace_back("yield", yield);
    } else {
        changes.emplace_back("qty", qty);
    }
    // Copied because `o` refers into the book, and Changed removes that element when it puts the
    // order in its new place; `o` is not used after that.
    const std::uint32_t id = o.id;
    const std::uint64_t count = BeforeChange();
    if (!tables_.UpdateRowTexts("Quote", id, changes)) return Kind::Skip;
    Changed(in, id, count, &moved);
    // The old amount goes back before the new one is taken, because the check above counted it as
    // free. Taking 600 first with 100 free would bring the free amount below zero.
    if (before) holdings::Unblock(tables_, *before);
    holdings::Block(tables_, *after);
    RefreshInside(in);
    return Kind::Move;
}

Market::Kind Market::Fill(const Instrument& in, const Book& b)
{
    // Another firm takes the best order of one side, at its price.
    const bool hitBid = Next(2) == 0;
    const Order* best = hitBid ? b.BestBid() : b.BestAsk();
    // Another firm's order at the top is not traded with here, as such orders belong to
    // workstations; the step is spent on a new quote instead.
    if (!best || !best->ours) return Enter(in, b);
    const Firm* taker = nullptr;
    // A few draws at random, then the step is given up. With two firms, four draws in a row hit
    // the order's own firm about once in sixteen times.
    for (std::size_t tries = 0; tries < 4 && !taker; ++tries) {
        const Firm& f = firms_[Next(firms_.size())];
        if (f.name != best->firm) taker = &f;
    }
    if (!taker) return Kind::Skip;
    // One to eight lots, but no more than the order has, so the trade takes it whole or leaves a
    // rest of at least one.
    const std::uint64_t qty = std::min<std::uint64_t>(best->qty, static_cast<std::uint64_t>(in.range.lot) * (1 + Next(8)));
    if (qty == 0) return Kind::Skip;
    const std::vector<std::uint32_t> firmIds = tables_.FindRows("Firm", "name", best->firm);
    const Side init{taker->name, taker->id, scenario_.workstation, taker->settlPair, 0};
    const Side conf{best->firm, firmIds.empty() ? std::string() : std::to_string(firmIds.front()), best->wks,
                    PairOf(tables_, best->firm, "RUB"), best->id};
    // The taker's order trades at once and rests nowhere: it blocks nothing, its holdings cover it.
    const std::string price = TicksText(best->ticks, in.frac);
    // The taker is on the opposite side: it sells into a bid and buys from an ask. A refusal ends
    // the step before any money, trade or order has changed.
    if (!std::holds_alternative<holdings::Commitment>(
            AdmitMarketMaker(tables_, {taker->name, taker->settlPair, hitBid ? 'A' : 'B', in.issueId, Num(price), qty})))
        return Kind::Skip;
    // The resting order's terms as the book holds them, which are its row's.
    const holdings::Terms restingTerms{best->firm, best->pair, best->side, best->issueId, best->price, best->qty, best->maxAsset};
    // The 0 tells Settle that the taker has no block to give back. The resting side passes its
    // terms by pointer, which saves reading the row; they are a local that outlives the call.
    const holdings::Party taking{init.firm, init.pair, 0}, resting{conf.firm, conf.pair, best->id, &restingTerms};
    holdings::Settle(tables_, in.issueId, price, qty, hitBid ? resting : taking, hitBid ? taking : resting);
    PrintTrade(tables_, in.issueId, TicksText(best->ticks, in.frac), qty, init, hitBid ? 'S' : 'B', conf);
    // The side, the id and the rest are copied now because `best` points into the book and stops
    // being valid once Changed has run. Whether this is the side's last own order also has to be
    // counted before that.
    const char side = best->side;
    const bool last = qty == best->qty && b.OwnCount(side) == 1;
    const std::uint32_t id = best->id;
    const std::uint64_t before = BeforeChange();
    const bool whole = qty == best->qty;
    Order rest = *best; // what is left of it
    // An order of 50 hit for 30 keeps 20, along with its price and moment, so it stays first in
    // line. For a whole fill the rest is 0 and is not used: the row is deleted and Changed gets
    // null.
    rest.qty = best->qty - qty;
    if (whole) tables_.DeleteRow("Quote", id);
    else tables_.UpdateRowTexts("Quote", id, {{"qty", std::to_string(rest.qty)}});
    Changed(in, id, before, whole ? nullptr : &rest); // `b` holds the order as it is now
    RefreshInside(in);
    // The firms' last order of the side is gone: they quote the side again at once.
    if (last) Enter(in, BookOf(in), side);
    // The outcome is a fill even when the side was quoted again or that quote was skipped.
    return Kind::Fill;
}

Market::Kind Market::Leave(const Instrument& in, const Book& b)
{
    std::vector<const Order*> ours = Ours(b);
    if (ours.empty()) return Kind::Skip;
    const Order& o = *ours[Next(ours.size())];
    // The firms keep at least one order of their own on each side (another firm's order there
    // may leave at any time), so the book never empties by itself.
    if (b.OwnCount(o.side) <= 1) return Kind::Skip;
    const std::uint32_t id = o.id;
    const std::uint64_t before = BeforeChange();
    // Gives back the block and deletes the row in one call, which needs the row still in place to
    // read its terms. False means there was no such row, and the book is left as it is.
    if (!holdings::WithdrawOrder(tables_, id)) return Kind::Skip;
    Changed(in, id, before, nullptr);
    RefreshInside(in);
    return Kind::Leave;
}

std::string Market::YieldText(const Instrument& in, const std::string& price) const
{
    // Other instruments have no yield, so the column gets an empty text for them.
    if (!in.bond) return {};
    return Signed5(trades::Yield(tables_, in.issueId, Num(price)));
}

Market::Kind Market::News(const Instrument& in)
{
    // Market news of the exchange's own source, ordinary (not important) ones: an administrator's
    // important item stays on the hot line. The instruments they name are listed in the keywords,
    // one per line, so the news window can filter by them and highlight them in the text.
    const std::string& name = in.range.name;
    // Going through whole steps and back writes the last price with the instrument's own number of
    // decimals, whatever form the table keeps it in.
    const std::string last = TicksText(ToTicks(Num(tables_.GetValue("Issue", in.issueId, "trade_price")), in.frac), in.frac);
    // Drawn before the kind of news is known, so every item uses the same number of random draws.
    const Instrument& other = instruments_[Next(instruments_.size())];
    const std::string& second = other.range.name;
    std::string subject, body, keywords = name + "\n";
    switch (Next(4)) {
    case 0:
        subject = name + " among the most active";
        body = name + " is among the day's most active instruments; the last trade was at " + last + ".";
        break;
    case 1:
        subject = "Market makers quote " + name;
        body = "Market makers keep two-sided quotes in " + name + " throughout the session.";
        break;
    case 2:
        // The draw may give the same instrument twice; the text then names it once and the
        // keywords keep their single line.
        if (second != name) {
            subject = name + " and " + second + " in demand";
            body = "Buyers were active in " + name + " and " + second + " this hour.";
            keywords += second + "\n";
        } else {
            subject = name + " in demand";
            body = "Buyers were active in " + name + " this hour.";
        }
        break;
    default:
        subject = name + " trades at " + last;
        body = "The last trade in " + name + " was at " + last + ". Trading continues in the main session.";
        break;
    }
    tables_.AddRow("News", {{"moment", NowText()},
                            {"source_id", "BRENK"},
                            {"priority", "0"},
                            {"category", "MARKET"},
                            {"subject", subject},
                            {"opt_info", name},
                            {"keywords", keywords},
                            {"body", body}});
    return Kind::News;
}

Market::Kind Market::Event()
{
    const Firm& firm = firms_[Next(firms_.size())];
    // Login or logout is decided by chance alone. No record is kept of who is logged in, so a
    // logout may come without a login before it.
    const bool in = Next(2) == 0;
    const std::string now = NowText();
    tables_.AddRow("Event", {{"moment", now},
                             {"real_moment", now},
                             {"firm", firm.name},
                             {"wks", scenario_.workstation},
                             {"category", in ? "LOGIN[LOGINOK]" : "LOGOUT"},
                             {"severity", "0"},
                             {"in_msg", in ? "login" : "logout"},
                             {"out_msg", "ok"}});
    return Kind::Event;
}

// ---- the service ------------------------------------------------------------------------------

void MarketService::Start(ServiceHost& host)
{
    const ProfileFile ini(host.DataDir() + "/router.ini");
    const SimSettings& settings = CommandLineSettings();
    std::string path = Narrow(ini.GetString(u"Market", u"Scenario"));
    // No path means market.ini in the data directory; a relative one is taken from that directory,
    // and one starting with '/' is used as it stands.
    if (path.empty()) path = host.DataDir() + "/market.ini";
    else if (path[0] != '/') path = host.DataDir() + "/" + path;
    std::string error;
    const bool loaded = MarketScenario::Load(path, scenario_, error);
    const std::string iniRate = Narrow(ini.GetString(u"Market", u"Activity"));
    const std::string iniSeed = Narrow(ini.GetString(u"Market", u"Seed"));
    // The first that is given wins: the command line, then router.ini, then the scenario's own
    // figure. The last counts only when `program` is set and the scenario loaded, so without a
    // stated rate the market otherwise stays still.
    if (settings.activity) rate_ = *settings.activity;
    else if (!iniRate.empty()) rate_ = std::max(0.0, Num(iniRate));
    else if (settings.program && loaded) rate_ = scenario_.activity;
    else rate_ = 0;
    if (settings.seed) seed_ = *settings.seed;
    else if (!iniSeed.empty()) seed_ = std::strtoull(iniSeed.c_str(), nullptr, 10);
    else seed_ = scenario_.seed;
    // Comes before the check of the scenario, so a server with the market off logs nothing about a
    // missing scenario file.
    if (rate_ <= 0) return;
    if (!loaded) {
        host.Log("Market: still (" + error + ")");
        rate_ = 0;
        return;
    }
    host.Log("Market: " + std::to_string(scenario_.instruments.size()) + " instruments at " +
             std::to_string(rate_) + " events/s, seed " + std::to_string(seed_));
    startedMs_ = SteadyMs();
    // The timer's interval does not set the pace: Tick works out from the time elapsed how many
    // steps are due, so a late or uneven timer still gives the wanted rate on average.
    timer_ = host.StartTimer(10, [this, &host] { Tick(host); }, true);
}

void MarketService::Tick(ServiceHost& host)
{
    if (!market_) {
        // The market is built at the first tick that finds the data server, because its
        // constructor reads instruments and firms from the tables. Until then each tick just tries
        // again.
        DataServer* tables = DataServerService::Of(host);
        if (!tables) return;
        market_ = std::make_unique<Market>(*tables, scenario_, seed_);
        for (const std::string& name : market_->Skipped()) host.Log("Market: " + name + " is not in the tables");
        // The clock starts afresh here, or the time spent waiting for the tables would count as
        // steps overdue.
        startedMs_ = SteadyMs();
    }
    const double elapsed = static_cast<double>(SteadyMs() - startedMs_) / 1000.0;
    // Counts the steps due since the start, not since the last tick, so fractions are not lost:
    // 1.55 seconds at 20 a second make 31.
    const auto due = static_cast<std::uint64_t>(elapsed * rate_);
    // A late tick catches up, but never by more than a second's worth at once.
    const std::uint64_t most = static_cast<std::uint64_t>(std::max(1.0, rate_));
    // After a stall of 5 seconds at 20 a second, 100 steps are due; the counter jumps ahead to
    // leave 20, and the other 80 are dropped. At rates below 1 a single step may still be caught
    // up.
    if (due > due_ + most) due_ = due - most;
    for (; due_ < due; ++due_) market_->Step();
}

void MarketService::OnMessage(ServiceHost& host, const SimMessage& message)
{
    // A message without a token expects no answer and is ignored; any other gets the refusal, so
    // its sender is not left waiting.
    if (!message.replyToken) return;
    SimOut reply;
    reply.error = "the market takes no requests";
    host.Reply(message, std::move(reply));
}

void MarketService::Stop(ServiceHost& host)
{
    // The timer goes first, since its callback uses market_. Setting it to 0 makes a second Stop
    // harmless.
    if (timer_) host.StopTimer(timer_);
    timer_ = 0;
    market_.reset();
}

} // namespace vorna::sim

VORNA_SIM_SERVICE(vorna::sim::MarketService)
