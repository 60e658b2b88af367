// The market as the router runs it, and an order from a workstation meeting it over loopback.
#include "BackServ.h"
#include "CommServ.h"
#include "DataServer.h"
#include "Market.h"
#include "MsgBodies.h"
#include "Router.h"
#include "SendRequest.h"
#include "SimDataDir.h"
#include "Wait.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Runs a complete router on loopback over a fresh data directory and watches the market through
// its tables. Each test calls Start first, since the router and both pointers are unset until
// then; the router.ini text it passes decides whether the market moves by itself. The tests then
// read the tables directly, and the last one also connects a client session to the router's
// endpoint. TearDown stops the router and removes the directory.
class MarketSim : public ::testing::Test {
protected:
    std::filesystem::path dir;
    std::unique_ptr<vorna::sim::SimRouter> router;
    // Both pointers are reached through the router's services, so they are null until Start has
    // found them and are not freed here.
    vorna::sim::DataServer* tables = nullptr;
    vorna::sim::MarketService* market = nullptr;

    void Start(const std::string& routerIni)
    {
        vornatest::SimDataDirSpec spec;
        spec.prefix = "vorna-market";
        spec.users = {{"ROOT@ADMIN", "admin1", "Commanders"}};
        spec.extra = "ZQH";
        spec.hashRounds = 8;
        spec.routerIniExtra = routerIni;
        dir = vornatest::MakeSimDataDir(spec);
        vorna::sim::SimConfig config;
        // The wildcard port lets the system pick a free one, so clients must ask the router for
        // its actual endpoint.
        config.endpoint = "tcp://127.0.0.1:*";
        config.dataDir = dir.string();
        config.logToStderr = false;
        router = std::make_unique<vorna::sim::SimRouter>(config);
        ASSERT_TRUE(router->Start()) << router->LastError();
        tables = &router->Find<vorna::sim::DataServerService>(".ds")->Data();
        market = router->Find<vorna::sim::MarketService>("ROOT.market");
        ASSERT_NE(market, nullptr);
    }

    std::uint64_t Events()
    {
        std::uint64_t n = 0;
        // The count is read inside Run and returned through a captured local, which relies on Run
        // finishing the lambda before it returns.
        router->Run([&](vorna::sim::ServiceHost&) { n = market->Events(); });
        return n;
    }

    void TearDown() override
    {
        // Start can end before a router exists; one that does exist must stop before its directory
        // goes.
        if (router) router->Stop();
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

std::string DemoScenario()
{
    return std::string(VORNA_SOURCE_DIR) + "/sim/data/market.ini";
}

} // namespace

TEST_F(MarketSim, ARouterInATestStaysStillUnlessItsSettingsAsk)
{
    // Even with the demo's scenario beside it: the rate comes from the program or router.ini.
    Start("");
    std::filesystem::copy_file(DemoScenario(), dir / "market.ini");
    EXPECT_EQ(market->Rate(), 0.0);
    EXPECT_EQ(Events(), 0u);
}

TEST_F(MarketSim, WithARateTheBooksMoveAndTradesPrint)
{
    Start("[Market]\nActivity=500\nSeed=3\nScenario=" + DemoScenario() + "\n");
    EXPECT_EQ(market->Rate(), 500.0);
    // The market may already have traded by now, so only growth counts: from 40 trades, the wait
    // ends at 44.
    const std::size_t trades = tables->RowCount("Trade");
    EXPECT_TRUE(vornatest::WaitUntil([&] { return tables->RowCount("Trade") > trades + 3; }));
    EXPECT_GT(Events(), 10u);
}

TEST_F(MarketSim, ABuyAWorkstationSendsAtTheBestAskTrades)
{
    // Without a rate the market stays still, so the ask and trade count read below still hold when
    // the order arrives.
    Start("");
    CommServSession session;
    CommServSettings s;
    s.endpoint = router->Endpoint();
    s.sendTimeoutMs = 5000;
    ASSERT_TRUE(session.Open(s));
    ASSERT_TRUE(session.RegisterCallback("GUI3", CommServCallbackFn([](CommServMsg*, CommServMsg*) { return COMMSERV_RC_HANDLED; })));
    ASSERT_NE(session.Identify("ROOT@ADMIN", "admin1", "ZQH"), 0) << CommServGetLastError();

    // SBER goes to the back server as a packed order.
    const std::uint32_t sber = tables->FindRows("Issue", "name", "SBER").front();
    // Kept as text, so the order and the later comparisons use the same digits.
    const std::string ask = tables->GetValue("Issue", sber, "ask_inside_price");
    const std::size_t trades = tables->RowCount("Trade");
    MsgOrder order;
    InitMsgOrder(order);
    order.msg_action = 'N';
    order.type = 'B';
    order.issueID = sber;
    ASSERT_EQ(FillText(order.issue_name, "SBER"), Result{0});
    order.firmID = 11;
    ASSERT_EQ(FillText(order.firm_name, "ROOT"), Result{0});
    ASSERT_EQ(FillText(order.settl_pair, "ROOR"), Result{0});
    ASSERT_EQ(order.price.SetText(ask.c_str()), Result{0});
    ASSERT_EQ(order.qty.SetText("10"), Result{0});
    order.order_type = 1; // a limit order
    order.catalyst = 1;
    order.leave = ORDER_LEAVE_DAY;
    const RequestOutcome out = SendBackServRequest(COREMSG_ORDER, order, session);
    ASSERT_EQ(out.kind, RequestOutcome::Kind::Replied) << out.text.toStdString();
    EXPECT_TRUE(out.OrderAccepted()) << out.text.toStdString();

    // There is no wait here: the trade must already be in the table when the reply arrives.
    ASSERT_EQ(tables->RowCount("Trade"), trades + 1);
    // Trade ids run from 1 without gaps, so after 40 trades the new one is 41.
    const auto id = static_cast<std::uint32_t>(trades + 1);
    EXPECT_EQ(tables->GetValue("Trade", id, "issue_name"), "SBER");
    EXPECT_EQ(tables->GetValue("Trade", id, "price"), ask);
    EXPECT_EQ(tables->GetValue("Trade", id, "qty"), "10");
    EXPECT_EQ(tables->GetValue("Trade", id, "init_name"), "ROOT");
    EXPECT_EQ(tables->GetValue("Issue", sber, "trade_price"), ask);
    session.Close();
}
