// The trades a trader reads against the simulator on loopback: every way the simulator makes a trade
// (the market taking resting orders, a workstation's order sweeping several levels of a share's and a
// bond's book) leaves a "Trade" row whose amount is the price times the quantity (a bond's per cent of
// its nominal plus the accrued interest), and the Reports and Trades lists hold exactly the
// simulator's figures, read while another thread keeps taking the Data-Server lock the way a list's
// painting does.
#include "BackServApply.h"
#include "DataServer.h"
#include "Market.h"
#include "MsgFieldCodec.h"
#include "PairsTestSupport.h"
#include "TradeCaches.h"
#include "TradesTestSupport.h"
#include "RootOrder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

using tradetest::LoginFirmGuard;
using vorna::sim::RowValues;
namespace backserv = vorna::sim::backserv;

namespace {

double Num(const std::string& s) { return std::strtod(s.c_str(), nullptr); }
double Num(const QString& s) { return s.toDouble(); }

class TradeFiguresSim : public pairstest::SimFixture {
protected:
    // A ROOT order of the book that trades with whatever it crosses.
    CoreMsgReply Order(const std::string& issue, char side, const std::string& price, const std::string& qty)
    {
        const MsgOrder m = vornatest::RootOrder(Data().FindRows("Issue", "name", issue).front(), issue, side, price, qty);
        return backserv::ApplyOrder(&Data(), "ROOT@ADMIN", m);
    }

    // The amount a trade row must carry by its instrument's kind, in its payment currency.
    double ExpectedAmount(const RowValues& trade)
    {
        const RowValues issue = Data().Select("Issue", "name", trade.at("issue_name")).begin()->second;
        const int type = std::atoi(issue.at("issue_type").c_str());
        double perUnit = Num(trade.at("price"));
        if (type == 1) perUnit = perUnit / 100 * Num(issue.at("nominal")) + Num(trade.at("nkd_1"));
        if (type == 4) perUnit = perUnit / 100 + Num(trade.at("nkd_1"));
        const double priceRate = Num(trade.at("price_rate")), payRate = Num(trade.at("payment_rate"));
        double amount = perUnit * Num(trade.at("qty"));
        if (priceRate > 0 && payRate > 0) amount = amount * payRate / priceRate;
        return amount;
    }
};

} // namespace

TEST_F(TradeFiguresSim, EveryTradeRowAndEveryListedTradeCarriesItsOwnAmount)
{
    LoginFirmGuard firm(QStringLiteral("ROOT"));
    TradeReportCache reports(manager);
    FilteredTradeCache trades(false, manager);
    reports.SetFilter(TradeReportCache::Filter{});
    trades.SetFilter(FilterSelection());
    ASSERT_TRUE(WaitFor([&] { return reports.IsReady() && trades.IsReady(); }));
    const std::size_t seedTrades = Data().RowCount("Trade");

    // A user-interface thread that keeps taking the lock, as a list's painting does.
    std::atomic<bool> stop{false};
    std::thread ui([&] {
        while (!stop) {
            {
                DSLockGuard lock(manager);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    // A buy of GAZP through its best ask and part of the next, a sale of OFZ2612 likewise: each
    // sweep prints one trade per level, at that level's price and size.
    const std::size_t beforeOrders = Data().RowCount("Trade");
    EXPECT_EQ(Order("GAZP", 'B', "1960.43", "150").result, 0);
    EXPECT_EQ(Order("OFZ2612", 'A', "96.43", "150").result, 0);
    EXPECT_EQ(Data().RowCount("Trade"), beforeOrders + 4);

    // The market's own trades, while the lists are reopened now and then (a filter chosen anew).
    vorna::sim::MarketScenario scenario;
    std::string error;
    ASSERT_TRUE(vorna::sim::MarketScenario::Load(std::string(VORNA_SOURCE_DIR) + "/sim/data/market.ini", scenario, error))
        << error;
    {
        vorna::sim::Market market(Data(), scenario, 7);
        for (int i = 0; i < 12000; ++i) {
            market.Step();
            if (i % 3000 == 1500) reports.SetFilter(TradeReportCache::Filter{});
            if (i % 40 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    stop = true;
    ui.join();

    const auto count = static_cast<std::int32_t>(Data().RowCount("Trade"));
    ASSERT_GT(count, static_cast<std::int32_t>(seedTrades) + 100);
    ASSERT_TRUE(WaitFor([&] {
        return reports.IsReady() && reports.GetRowCount() == count && trades.GetRowCount() == count;
    })) << reports.GetRowCount() << " and " << trades.GetRowCount() << " of " << count;

    std::map<std::uint32_t, RowValues> rows;
    for (std::uint32_t id = 1; id <= static_cast<std::uint32_t>(count); ++id)
        rows[id] = Data().Select("Trade", "id", std::to_string(id)).begin()->second;
    for (std::uint32_t id = static_cast<std::uint32_t>(seedTrades) + 1; id <= static_cast<std::uint32_t>(count); ++id) {
        const RowValues& t = rows[id];
        EXPECT_NEAR(Num(t.at("volume")), ExpectedAmount(t), 0.0051)
            << "trade " << id << " " << t.at("issue_name") << " " << t.at("price") << " x " << t.at("qty");
    }

    DSLockGuard lock(manager);
    int off = 0;
    for (std::int32_t i = 0; i < reports.GetRowCount() && off < 10; ++i) {
        const CReportItem& r = reports.RowAt(i);
        const RowValues& t = rows[r.id];
        // What the Reports list shows: the quantity and the amount with its currency.
        const QString qty = r.GetColumnText(5, nullptr), amount = r.GetColumnText(6, nullptr);
        const bool same = Num(r.price.ToText()) == Num(t.at("price")) && Num(qty) == Num(t.at("qty")) &&
                          amount == QString::fromStdString(t.at("volume")) + u' ' + QString::fromStdString(t.at("payment_currency"));
        if (!same) {
            ++off;
            ADD_FAILURE() << "report " << r.id << " lists " << r.price.ToText() << " x " << qty.toStdString() << " = "
                          << amount.toStdString() << "; the server has " << t.at("price") << " x " << t.at("qty")
                          << " = " << t.at("volume");
        }
    }
    for (std::int32_t i = 0; i < trades.GetRowCount() && off < 20; ++i) {
        const CTradeItem& r = trades.RowAt(i);
        const RowValues& t = rows[r.id];
        if (Num(r.price.ToText()) != Num(t.at("price")) || Num(r.qty.ToText()) != Num(t.at("qty"))) {
            ++off;
            ADD_FAILURE() << "trade " << r.id << " lists " << r.price.ToText() << " x " << r.qty.ToText()
                          << "; the server has " << t.at("price") << " x " << t.at("qty");
        }
    }
}
