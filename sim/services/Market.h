#pragma once
// The simulated market: other firms' orders enter, move, fill and leave the books, trades print,
// the instruments' inside prices, last trade, day volume and change marks follow, and now and
// then a news item or an event arrives. Orders that workstations send meet the same books.
//
// A scenario file (the data folder's market.ini) names what moves:
//     [Market]
//     Activity=20                ; events per second of the vorna-sim program (--activity wins)
//     Seed=1                     ; the random stream (--seed wins)
//     Firms=BRKB,CITX,DLTA       ; the firms whose orders move (each in the Firm table)
//     Workstation=TRADER1        ; the market's orders carry this workstation name
//     Depth=5                    ; at most this many orders per side and instrument
//     News=5000                  ; about one event in this many is a news item (0: none)
//     Instruments=GAZP,OFZ2601   ; one section each:
//     [GAZP]
//     Low=1850                   ; the price range the market's orders stay in
//     High=2050
//     Lot=10                     ; quantities are multiples of it
// Prices keep to the instrument's step (its frac: 2 is 0.01, -2 whole hundreds); an order never
// crosses the other side's best price; every trade is at a resting order's price. The firms are
// the instruments' market makers: each book keeps a bid and an ask of theirs.
//
// A router inside a test stays still unless its router.ini asks: [Market] Activity=<events/s>,
// Seed=<n>, Scenario=<path of a scenario file> (default: <data>/market.ini).
#include "DataServer.h"
#include "Service.h"

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vorna::sim {

struct MarketInstrument {
    std::string name;
    double low = 0;
    double high = 0;
    std::uint32_t lot = 1;
};

struct MarketScenario {
    double activity = 0;
    std::uint64_t seed = 1;
    std::vector<std::string> firms;
    std::string workstation = "TRADER1";
    int depth = 5;
    // About one event in this many is a market news item; 0: none.
    std::uint32_t newsEvery = 5000;
    std::vector<MarketInstrument> instruments;

    // Reads a scenario file; false with the reason when it cannot be used.
    static bool Load(const std::string& path, MarketScenario& out, std::string& error);
};

// The order books' rules, for the market and for the orders workstations send.
namespace book {
// A new ordinary order meets the book: a buy at or above the best ask (a sell at or below the best
// bid) trades with the other side's orders of other firms, best price first, oldest first, each
// at the resting order's price, until it is filled or reaches no further; the rest stays in the
// book. Returns the number of trades.
// A market order (anyPrice) reaches every price of the other side.
std::size_t MatchOrder(DataServer& tables, std::uint32_t quoteId, bool anyPrice = false);
// Sets the instrument's inside prices and sizes, best prices and their change marks from its
// ordinary orders (only what changed is written).
// issueId 0: looked up by the name.
void RefreshInside(DataServer& tables, const std::string& issue, std::uint32_t issueId = 0);
} // namespace book

// What an instrument's inside prices and sizes were when the market last read or wrote them,
// and the count of changes of its row then (DataServer::RowChanges).
struct KeptInside {
    bool valid = false;
    std::uint64_t stamp = 0;
    double bid = 0, ask = 0;
    std::uint64_t bidSize = 0, askSize = 0;
};

class Market {
public:
    enum class Kind { Skip, Enter, Move, Fill, Leave, News, Event };

    // Instruments or firms of the scenario that the tables do not know are left out (Skipped()).
    Market(DataServer& tables, const MarketScenario& scenario, std::uint64_t seed);

    // One market event.
    Kind Step();
    std::uint64_t Steps() const { return steps_; }
    // The scenario's names the tables do not know.
    const std::vector<std::string>& Skipped() const { return skipped_; }
    bool Empty() const { return instruments_.empty() || firms_.empty(); }

    // The market keeps each instrument's book between its events, patched with the orders it
    // places, changes and takes out itself, and read again from the tables once anything else
    // changed the orders (a workstation's order, a script, a reload). Off: read at every event
    // (for comparisons; the events are the same either way).
    void KeepBooks(bool on) { keepBooks_ = on; }

private:
    struct Instrument {
        MarketInstrument range;
        std::size_t index = 0;          // its place in instruments_ (and books_)
        std::uint32_t issueId = 0;
        int frac = 2;
        bool bond = false;              // its quotes carry the yield of their price
        std::int64_t low = 0, high = 0; // in steps
    };
    struct Firm {
        std::string name, id, settlPair;
        // The name and pair as an order's row gives them back.
        std::string orderName, orderPair;
    };
    struct Order {
        std::uint32_t id = 0;
        char side = 'B';
        std::int64_t ticks = 0;
        std::uint64_t qty = 0;
        double price = 0;
        std::string priceText, firm, wks, moment, pair;
        std::uint32_t issueId = 0;
        std::int64_t maxAsset = 0; // in hundredths
        bool ours = false;
    };
    struct Book {
        std::vector<Order> bids, asks; // best first, then oldest first
        const Order* BestBid() const { return bids.empty() ? nullptr : &bids.front(); }
        const Order* BestAsk() const { return asks.empty() ? nullptr : &asks.front(); }
        const std::vector<Order>& SideOf(char side) const { return side == 'B' ? bids : asks; }
        // The market's own orders of a side: how many, the best of them.
        std::size_t OwnCount(char side) const;
        const Order* OwnBest(char side) const;
    };

    std::uint64_t Next(std::uint64_t n) { return n ? rng_() % n : 0; }
    Book ReadBook(const Instrument& in) const;
    // The instrument's book as the tables hold it now (kept, or read again).
    const Book& BookOf(const Instrument& in);
    // Before the market changes an order of the instrument: the count of changes of the orders
    // that its kept book is true to (0: none is kept).
    std::uint64_t BeforeChange() const;
    // After it changed the order `id` (added, changed or taken out): the kept book takes the
    // order as the market wrote it (`now`, as the tables give it back; null: taken out), when the
    // market's change was the only one since; else every kept book is read again when next needed.
    void Changed(const Instrument& in, std::uint32_t id, std::uint64_t before, const Order* now);
    // An order the market writes, as the tables give it back: its price and moment in their
    // columns' text form, the rest of the firm's and the market's own.
    Order OwnOrder(const Instrument& in, std::uint32_t id, char side, const std::string& price, std::uint64_t qty,
                   const Firm& firm, const std::string& moment) const;
    void Reprice(const Instrument& in, Order& o, const std::string& price) const;
    // A quote's price and moment in their columns' text form (DataServer::TextForm): a text always
    // reads back the same, so each is asked of the tables once (a moment moves once a centisecond).
    const std::string& PriceForm(const std::string& price) const;
    const std::string& MomentForm(const std::string& moment) const;
    // The instrument's inside prices and sizes from its book (book::RefreshInside's rule).
    void RefreshInside(const Instrument& in);
    // A new order of the market's firms; side 'B' or 'A' quotes that side, 0 the thinner one.
    Kind Enter(const Instrument& in, const Book& b, char side = 0);
    Kind Move(const Instrument& in, const Book& b);
    Kind Fill(const Instrument& in, const Book& b);
    Kind Leave(const Instrument& in, const Book& b);
    Kind News(const Instrument& in);
    // The yield column of a quote at the price (bonds only; empty otherwise).
    std::string YieldText(const Instrument& in, const std::string& price) const;
    Kind Event();
    std::vector<const Order*> Ours(const Book& b) const;
    Order ReadOrder(const Instrument& in, const DataServer::Selected& row) const;

    DataServer& tables_;
    MarketScenario scenario_;
    std::vector<Instrument> instruments_;
    std::vector<Firm> firms_;
    std::vector<std::string> skipped_;
    std::string orderWks_;        // the workstation as an order's row gives it back
    std::int64_t orderMaxAsset_ = 0; // the money of an order that names none
    std::mt19937_64 rng_;
    std::uint64_t steps_ = 0;
    bool keepBooks_ = true;
    std::vector<Book> books_;  // by instrument
    std::vector<char> kept_;   // books_[i] is true to the tables
    std::vector<KeptInside> inside_; // by instrument
    std::uint64_t seen_ = 0;   // the count of changes of the orders the kept books are true to
    mutable std::unordered_map<std::string, std::string> priceForms_; // PriceForm's texts
    mutable std::pair<std::string, std::string> momentForm_;         // the last moment and its form
};

// The market as a service of the router ("ROOT.market"): a timer runs the events at the rate.
class MarketService final : public Service {
public:
    std::vector<std::string> Addresses() const override { return {"ROOT.market"}; }
    void Start(ServiceHost& host) override;
    void OnMessage(ServiceHost& host, const SimMessage& message) override;
    void Stop(ServiceHost& host) override;

    double Rate() const { return rate_; }
    // Events run so far (router thread; tests read it through SimRouter::Run).
    std::uint64_t Events() const { return market_ ? market_->Steps() : 0; }

private:
    void Tick(ServiceHost& host);

    double rate_ = 0;
    std::uint64_t seed_ = 1;
    MarketScenario scenario_;
    std::unique_ptr<Market> market_;
    std::uint64_t timer_ = 0;
    std::int64_t startedMs_ = 0;
    std::uint64_t due_ = 0;
};

} // namespace vorna::sim
