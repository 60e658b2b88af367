// What accepted orders block of the customer's money and securities and of the firm's legal limit,
// over loopback as a workstation sends them: the second of two orders that together exceed what is
// free is refused with the server's text, a change down and a cancel give the amounts back, a
// trade settles them for both firms.
#include "CommServ.h"
#include "DataServer.h"
#include "MsgBodies.h"
#include "Router.h"
#include "SendRequest.h"
#include "SimDataDir.h"
#include "RootOrder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Table amounts in hundredths.
std::int64_t H(const std::string& text) { return std::llround(std::strtod(text.c_str(), nullptr) * 100.0); }

std::string Money(std::int64_t h)
{
    char text[48];
    std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(h / 100), static_cast<long long>(h % 100));
    return text;
}

class OrderHoldings : public ::testing::Test {
protected:
    std::filesystem::path dir;
    std::unique_ptr<vorna::sim::SimRouter> router;
    vorna::sim::DataServer* tables = nullptr;
    CommServSession session;

    void SetUp() override
    {
        vornatest::SimDataDirSpec spec;
        spec.prefix = "vorna-holdings";
        spec.users = {{"ROOT@ADMIN", "admin1", "Commanders"}};
        spec.extra = "ZQH";
        spec.hashRounds = 8;
        dir = vornatest::MakeSimDataDir(spec);
        vorna::sim::SimConfig config;
        config.endpoint = "tcp://127.0.0.1:*";
        config.dataDir = dir.string();
        config.logToStderr = false;
        router = std::make_unique<vorna::sim::SimRouter>(config);
        ASSERT_TRUE(router->Start()) << router->LastError();
        tables = &router->Find<vorna::sim::DataServerService>(".ds")->Data();
        CommServSettings s;
        s.endpoint = router->Endpoint();
        s.sendTimeoutMs = 5000;
        ASSERT_TRUE(session.Open(s));
        ASSERT_TRUE(session.RegisterCallback("GUI3", CommServCallbackFn([](CommServMsg*, CommServMsg*) {
            return COMMSERV_RC_HANDLED;
        })));
        ASSERT_NE(session.Identify("ROOT@ADMIN", "admin1", "ZQH"), 0) << CommServGetLastError();
    }

    void TearDown() override
    {
        session.Close();
        if (router) router->Stop();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    std::uint32_t Issue(const std::string& name) { return tables->FindRows("Issue", "name", name).front(); }

    // An order of ROOT on its pair ROOR, by the instrument's route: a signed-traded one (GAZP) as
    // checked text, others packed to the back server.
    RequestOutcome Send(char action, std::uint32_t id, const std::string& issue, char side, const std::string& price,
                        const std::string& qty)
    {
        MsgOrder m = vornatest::RootOrder(Issue(issue), issue, side, price, qty);
        m.msg_action = action;
        m.id = id;
        m.leave = ORDER_LEAVE_DAY;
        const bool signedTraded = std::strtoul(tables->GetValue("Issue", m.issueID, "type").c_str(), nullptr, 10) & 0x4;
        return signedTraded ? SendCheckedRequest(m, session) : SendBackServRequest(COREMSG_ORDER, m, session);
    }

    // The asset row of a firm's holding on the account of one of its pairs.
    std::uint32_t Holding(const std::string& firm, const std::string& pair, char kind, const std::string& name)
    {
        for (const auto& [id, p] : tables->Select("SettlPair", "firm_name", firm))
            if (p.at("settl_pair") == pair) {
                const std::string code = p.at(kind == 'M' ? "bank_code" : "depo_code");
                const std::string account = p.at(kind == 'M' ? "bank_num" : "depo_num");
                for (const auto& [a, row] : tables->Select("Asset", "firm_name", firm))
                    if (row.at("active_type") == std::string(1, kind) && row.at("name") == name &&
                        row.at("code") == code && row.at("acct_num") == account)
                        return a;
            }
        ADD_FAILURE() << firm << " holds no " << name << " on " << pair;
        return 0;
    }
    std::uint32_t Limit(const std::string& firm) { return tables->FindRows("LegalLimit", "firm_name", firm).front(); }
    std::int64_t Get(const char* table, std::uint32_t row, const char* column)
    {
        return H(tables->GetValue(table, row, column));
    }

    // The best order of a side of the book: its id, price, firm and pair.
    struct Best {
        std::uint32_t id = 0;
        std::string price, firm, pair;
    };
    Best BestOf(const std::string& issue, const char* side)
    {
        Best b;
        double best = 0;
        for (const auto& [id, q] : tables->Select("Quote", "issue_name", issue)) {
            if (q.at("type") != side || q.at("catalyst") != "1" || q.at("firm_name") == "ROOT") continue;
            const double p = std::strtod(q.at("price").c_str(), nullptr);
            if (b.id == 0 || (side[0] == 'A' ? p < best : p > best)) b = {id, q.at("price"), q.at("firm_name"), q.at("settl_pair")}, best = p;
        }
        EXPECT_NE(b.id, 0u) << issue << " has no " << side;
        return b;
    }
};

} // namespace

TEST_F(OrderHoldings, TheSecondOrderIsRefusedAndAChangeDownOrACancelGivesTheAmountBack)
{
    // Each order commits a bit more than half of what is free, so one fits and two do not.
    struct Case {
        const char* what;
        const char* issue;
        char side;
        const char* price;
        std::int64_t commits; // hundredths
        const char* table;
        std::uint32_t row;
        std::string reason; // the server's text before the two figures
    };
    const std::uint32_t money = Holding("ROOT", "ROOR", 'M', "RUB"), gazp = Holding("ROOT", "ROOR", 'I', "GAZP");
    const std::uint32_t limit = Limit("ROOT");
    const auto half = [&](const char* table, std::uint32_t row, double price) {
        return static_cast<std::int64_t>(std::floor(static_cast<double>(Get(table, row, "free")) / 100 / price / 2)) + 1;
    };
    const std::int64_t buyQty = half("Asset", money, 1900), sellQty = half("Asset", gazp, 1);
    const std::uint32_t sber = Holding("ROOT", "ROOR", 'I', "SBER");
    const std::int64_t sberBuy = half("LegalLimit", limit, 3000), sberSell = half("Asset", sber, 1);
    const Case cases[] = {
        {"money of a buy", "GAZP", 'B', "1900.00", buyQty * 190000, "Asset", money,
         "Error: Not enough money of ROOR: " + Money(buyQty * 190000) + " RUB to pay, "},
        {"securities of a sell", "GAZP", 'A', "2100.00", sellQty * 100, "Asset", gazp,
         "Error: Not enough securities of ROOR: " + std::to_string(sellQty) + " GAZP to sell, "},
        {"legal limit of a buy", "SBER", 'B', "3000.00", sberBuy * 300000, "LegalLimit", limit,
         "Error: Not enough legal limit of ROOT: " + Money(sberBuy * 300000) + " needed, "},
        {"securities of a sell through the back server", "SBER", 'A', "4000.00", sberSell * 100, "Asset", sber,
         "Error: Not enough securities of ROOR: " + std::to_string(sberSell) + " SBER to sell, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool asset = std::string(c.table) == "Asset";
        const std::int64_t free = Get(c.table, c.row, "free");
        // A legal limit keeps free only (its blocked reads 0).
        const std::int64_t blocked = Get(c.table, c.row, "blocked");
        const std::int64_t blocks = asset ? 1 : 0;
        const std::string qty = std::to_string(c.commits / (asset && c.side == 'A' ? 100 : H(c.price)));
        const std::size_t quotes = tables->RowCount("Quote");

        const RequestOutcome first = Send('N', 0, c.issue, c.side, c.price, qty);
        ASSERT_TRUE(first.OrderAccepted()) << first.text.toStdString();
        EXPECT_EQ(Get(c.table, c.row, "free"), free - c.commits);
        EXPECT_EQ(Get(c.table, c.row, "blocked"), blocked + blocks * c.commits);

        const RequestOutcome second = Send('N', 0, c.issue, c.side, c.price, qty);
        EXPECT_FALSE(second.OrderAccepted());
        const std::string left = asset && c.side == 'A' ? std::to_string((free - c.commits) / 100) : Money(free - c.commits);
        EXPECT_EQ(second.text.toStdString(), c.reason + left + " free");
        EXPECT_EQ(tables->RowCount("Quote"), quotes + 1);
        EXPECT_EQ(Get(c.table, c.row, "free"), free - c.commits);

        // A change to twice the quantity does not fit either; to half of it gives half back.
        const std::uint32_t id = first.reply.number;
        const std::string twice = std::to_string(2 * std::stoll(qty)), halfQty = std::to_string(std::stoll(qty) / 2);
        EXPECT_FALSE(Send('U', id, c.issue, c.side, c.price, twice).OrderAccepted());
        EXPECT_EQ(tables->GetValue("Quote", id, "qty"), qty);
        const RequestOutcome down = Send('U', id, c.issue, c.side, c.price, halfQty);
        ASSERT_TRUE(down.OrderAccepted()) << down.text.toStdString();
        const std::int64_t halfCommits = c.commits / std::stoll(qty) * std::stoll(halfQty);
        EXPECT_EQ(Get(c.table, c.row, "free"), free - halfCommits);
        EXPECT_EQ(Get(c.table, c.row, "blocked"), blocked + blocks * halfCommits);

        // The cancel gives back what is left.
        const RequestOutcome cancel = Send('D', id, c.issue, c.side, c.price, halfQty);
        ASSERT_TRUE(cancel.Succeeded()) << cancel.text.toStdString();
        EXPECT_EQ(tables->RowCount("Quote"), quotes);
        EXPECT_EQ(Get(c.table, c.row, "free"), free);
        EXPECT_EQ(Get(c.table, c.row, "blocked"), blocked);
    }
}

TEST_F(OrderHoldings, ATradeSettlesAtItsOwnAmountForBothFirms)
{
    const std::uint32_t money = Holding("ROOT", "ROOR", 'M', "RUB"), gazp = Holding("ROOT", "ROOR", 'I', "GAZP");
    const std::int64_t free = Get("Asset", money, "free"), blocked = Get("Asset", money, "blocked");
    const std::int64_t held = Get("Asset", gazp, "free");

    // A buy above the best ask trades at the ask: the block at the order's own price comes back and
    // the trade's amount is paid; the seller's block of the ten goes and it is paid.
    const Best ask = BestOf("GAZP", "A");
    const std::uint32_t sellerShares = Holding(ask.firm, ask.pair, 'I', "GAZP");
    const std::uint32_t sellerMoney = Holding(ask.firm, ask.pair, 'M', "RUB");
    const std::int64_t sellerFree = Get("Asset", sellerShares, "free"), sellerBlocked = Get("Asset", sellerShares, "blocked");
    const std::int64_t sellerCash = Get("Asset", sellerMoney, "free");
    const std::int64_t amount = 10 * H(ask.price);
    const RequestOutcome buy = Send('N', 0, "GAZP", 'B', Money(H(ask.price) + 2000), "10");
    ASSERT_TRUE(buy.OrderAccepted()) << buy.text.toStdString();
    ASSERT_TRUE(tables->GetValue("Quote", buy.reply.number, "qty").empty()) << "the buy did not fill";
    EXPECT_EQ(Get("Asset", money, "free"), free - amount);
    EXPECT_EQ(Get("Asset", money, "blocked"), blocked);
    EXPECT_EQ(Get("Asset", gazp, "free"), held + 1000);
    EXPECT_EQ(Get("Asset", sellerShares, "free"), sellerFree);
    EXPECT_EQ(Get("Asset", sellerShares, "blocked"), sellerBlocked - 1000);
    EXPECT_EQ(Get("Asset", sellerMoney, "free"), sellerCash + amount);

    // A sell at the best bid: the ten go, the bid's amount comes in; the buyer's block of it is spent.
    const Best bid = BestOf("GAZP", "B");
    const std::uint32_t buyerMoney = Holding(bid.firm, bid.pair, 'M', "RUB");
    const std::int64_t buyerFree = Get("Asset", buyerMoney, "free"), buyerBlocked = Get("Asset", buyerMoney, "blocked");
    const std::int64_t proceeds = 10 * H(bid.price);
    const RequestOutcome sell = Send('N', 0, "GAZP", 'A', bid.price, "10");
    ASSERT_TRUE(sell.OrderAccepted()) << sell.text.toStdString();
    EXPECT_EQ(Get("Asset", gazp, "free"), held);
    EXPECT_EQ(Get("Asset", gazp, "blocked"), 0);
    EXPECT_EQ(Get("Asset", money, "free"), free - amount + proceeds);
    EXPECT_EQ(Get("Asset", buyerMoney, "free"), buyerFree);
    EXPECT_EQ(Get("Asset", buyerMoney, "blocked"), buyerBlocked - proceeds);
}

TEST_F(OrderHoldings, ATradeOfABackServerInstrumentMovesBothFirmsLegalLimitsAndTheSecurities)
{
    const Best ask = BestOf("SBER", "A");
    const std::uint32_t mine = Limit("ROOT"), theirs = Limit(ask.firm);
    const std::uint32_t myShares = Holding("ROOT", "ROOR", 'I', "SBER"), theirShares = Holding(ask.firm, ask.pair, 'I', "SBER");
    const std::int64_t free = Get("LegalLimit", mine, "free"), sellerFree = Get("LegalLimit", theirs, "free");
    const std::int64_t held = Get("Asset", myShares, "free"), sellerHeld = Get("Asset", theirShares, "free");
    const std::int64_t sellerBlocked = Get("Asset", theirShares, "blocked");
    const std::int64_t amount = 10 * H(ask.price);
    const RequestOutcome buy = Send('N', 0, "SBER", 'B', ask.price, "10");
    ASSERT_TRUE(buy.OrderAccepted()) << buy.text.toStdString();
    ASSERT_TRUE(tables->GetValue("Quote", buy.reply.number, "qty").empty()) << "the buy did not fill";
    EXPECT_EQ(Get("LegalLimit", mine, "free"), free - amount);
    // The seller's limit is paid in; its resting ask blocked the ten shares, which it delivers.
    EXPECT_EQ(Get("LegalLimit", theirs, "free"), std::min(sellerFree + amount, Get("LegalLimit", theirs, "totalCC")));
    EXPECT_EQ(Get("Asset", myShares, "free"), held + 1000);
    EXPECT_EQ(Get("Asset", theirShares, "free"), sellerHeld);
    EXPECT_EQ(Get("Asset", theirShares, "blocked"), sellerBlocked - 1000);

    // Paid in, a limit never rises above its total.
    ASSERT_TRUE(tables->UpdateRow("LegalLimit", mine, {{"free", Money(Get("LegalLimit", mine, "totalCC") - 100)}}));
    const Best bid = BestOf("SBER", "B");
    const RequestOutcome sell = Send('N', 0, "SBER", 'A', bid.price, "10");
    ASSERT_TRUE(sell.OrderAccepted()) << sell.text.toStdString();
    EXPECT_EQ(Get("LegalLimit", mine, "free"), Get("LegalLimit", mine, "totalCC"));
    EXPECT_EQ(Get("Asset", myShares, "free"), held);
    EXPECT_EQ(Get("Asset", myShares, "blocked"), 0);
}

TEST_F(OrderHoldings, ABondSellNeedsTheBondsHeldAndTheHoldingFollowsTheTrade)
{
    // ROOT holds 500 OFZ2601: a sell of 600 is refused, one of 100 into the bid trades and leaves 400.
    const std::uint32_t bonds = Holding("ROOT", "ROOR", 'I', "OFZ2601");
    ASSERT_EQ(Get("Asset", bonds, "free"), 50000);
    const Best bid = BestOf("OFZ2601", "B");
    const RequestOutcome tooMany = Send('N', 0, "OFZ2601", 'A', bid.price, "600");
    EXPECT_FALSE(tooMany.OrderAccepted());
    EXPECT_EQ(tooMany.text.toStdString(), "Error: Not enough securities of ROOR: 600 OFZ2601 to sell, 500 free");
    const std::size_t trades = tables->RowCount("Trade");
    const RequestOutcome sell = Send('N', 0, "OFZ2601", 'A', bid.price, "100");
    ASSERT_TRUE(sell.OrderAccepted()) << sell.text.toStdString();
    EXPECT_EQ(tables->RowCount("Trade"), trades + 1);
    EXPECT_EQ(Get("Asset", bonds, "free"), 40000);
    EXPECT_EQ(Get("Asset", bonds, "blocked"), 0);
    // The buyer held none of them: the trade brings it its first hundred.
    EXPECT_EQ(Get("Asset", Holding(bid.firm, bid.pair, 'I', "OFZ2601"), "free"), 10000);
    // Now 500 is more than is held.
    EXPECT_EQ(Send('N', 0, "OFZ2601", 'A', bid.price, "500").text.toStdString(),
              "Error: Not enough securities of ROOR: 500 OFZ2601 to sell, 400 free");
}

TEST_F(OrderHoldings, AnAuctionBidBlocksTheMoneyItCommitsUntilItIsCancelled)
{
    // A yield auction's bid names its yield as the price and the money it commits as max_asset.
    const std::uint32_t money = Holding("ROOT", "ROOR", 'M', "RUB");
    const std::int64_t free = Get("Asset", money, "free"), blocked = Get("Asset", money, "blocked");
    auto bid = [&](char action, std::uint32_t id, const char* amount) {
        MsgOrder m = vornatest::RootOrder(Issue("OFZ2701"), "OFZ2701", 'B', "7.50", "10");
        m.msg_action = action;
        m.id = id;
        m.quote_order = 1;
        EXPECT_EQ(m.max_asset.SetText(amount), Result{0});
        return SendBackServRequest(COREMSG_ORDER, m, session);
    };
    const RequestOutcome placed = bid('N', 0, "10000.00");
    ASSERT_TRUE(placed.OrderAccepted()) << placed.text.toStdString();
    EXPECT_EQ(Get("Asset", money, "free"), free - 1000000);
    EXPECT_EQ(Get("Asset", money, "blocked"), blocked + 1000000);
    // A change to more money needs the difference; a bid beyond what is free is refused.
    ASSERT_TRUE(bid('U', placed.reply.number, "15000.00").OrderAccepted());
    EXPECT_EQ(Get("Asset", money, "free"), free - 1500000);
    const RequestOutcome over = bid('N', 0, Money(free).c_str());
    EXPECT_FALSE(over.OrderAccepted());
    EXPECT_EQ(over.text.toStdString(), "Error: Not enough money of ROOR: " + Money(free) + " RUB to pay, " +
                                           Money(free - 1500000) + " free");
    // The cancel gives it all back.
    ASSERT_TRUE(bid('D', placed.reply.number, "15000.00").Succeeded());
    EXPECT_EQ(Get("Asset", money, "free"), free);
    EXPECT_EQ(Get("Asset", money, "blocked"), blocked);
}

TEST_F(OrderHoldings, AnAmountThatDoesNotFitIsRefusedAsTooLargeWithNoFigure)
{
    // 99,999,999 at 9,999,999,999,999,999 is some 10^24 roubles: more than any amount holds.
    const std::uint32_t money = Holding("ROOT", "ROOR", 'M', "RUB");
    const std::int64_t free = Get("Asset", money, "free");
    const std::size_t quotes = tables->RowCount("Quote");
    const struct {
        const char* issue;
        const char* price;
        const char* qty;
    } cases[] = {{"GAZP", "99999999", "9999999999999999"},   // checked text, the money of the pair
                 {"SBER", "99999999", "9999999999999999"},   // the back server, the legal limit
                 {"OFZ2601", "99999999", "9999999999999999"}, // a bond: per cent of the nominal
                 {"GAZP", "1000", "9999999999999999"}};       // ten quadrillion roubles and more
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.issue) + " " + c.price + " x " + c.qty);
        const RequestOutcome r = Send('N', 0, c.issue, 'B', c.price, c.qty);
        EXPECT_FALSE(r.OrderAccepted());
        EXPECT_EQ(r.text.toStdString(), "Error: Amount too large");
    }
    EXPECT_EQ(tables->RowCount("Quote"), quotes);
    EXPECT_EQ(Get("Asset", money, "free"), free);
}

TEST_F(OrderHoldings, ADeactivatedOrderGivesItsBlockBackAndComesBackOnlyWhenItFitsAgain)
{
    const std::uint32_t money = Holding("ROOT", "ROOR", 'M', "RUB");
    const std::int64_t free = Get("Asset", money, "free"), blocked = Get("Asset", money, "blocked");
    const std::string qty = std::to_string(free / 190000 / 2 + 1); // over half of what is free
    const std::int64_t commits = std::stoll(qty) * 190000;
    const RequestOutcome order = Send('N', 0, "GAZP", 'B', "1900.00", qty);
    ASSERT_TRUE(order.OrderAccepted()) << order.text.toStdString();

    const RequestOutcome saved = Send('S', order.reply.number, "GAZP", 'B', "1900.00", qty);
    ASSERT_TRUE(saved.Succeeded()) << saved.text.toStdString();
    EXPECT_EQ(Get("Asset", money, "free"), free);
    EXPECT_EQ(Get("Asset", money, "blocked"), blocked);

    // Meanwhile another order takes over half of it: the saved one no longer fits.
    const RequestOutcome other = Send('N', 0, "GAZP", 'B', "1900.00", qty);
    ASSERT_TRUE(other.OrderAccepted()) << other.text.toStdString();
    const RequestOutcome refused = Send('R', order.reply.number, "GAZP", 'B', "1900.00", qty);
    EXPECT_FALSE(refused.Succeeded());
    EXPECT_EQ(refused.text.toStdString(), "Error: Not enough money of ROOR: " + Money(commits) + " RUB to pay, " +
                                              Money(free - commits) + " free");
    EXPECT_EQ(Get("Asset", money, "free"), free - commits);

    // Once that one is cancelled, the restore goes and blocks again.
    ASSERT_TRUE(Send('D', other.reply.number, "GAZP", 'B', "1900.00", qty).Succeeded());
    const RequestOutcome restored = Send('R', order.reply.number, "GAZP", 'B', "1900.00", qty);
    ASSERT_TRUE(restored.Succeeded()) << restored.text.toStdString();
    EXPECT_EQ(Get("Asset", money, "free"), free - commits);
    EXPECT_EQ(Get("Asset", money, "blocked"), blocked + commits);
}
