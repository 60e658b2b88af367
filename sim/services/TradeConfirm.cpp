// The clearing of the living market's own trades: a trade the market prints between two of its own
// firms (both sides entered from the market's workstation) is confirmed a moment later, as the
// exchange completes it: status 2 ("COM") and its affirm moment. Trades of workstations, and the
// trades of the seed data, keep their status. Runs in the vorna-sim program only (a router inside
// a test has no market unless it asks, and its trades stay as the test makes them).
#include "Service.h"

#include "BackServApply.h"
#include "DataServer.h"
#include "Market.h"
#include "SimSettings.h"

#include <string>

namespace {

using vorna::sim::DataServer;
using vorna::sim::DataServerService;
using vorna::sim::ServiceHost;
using vorna::sim::SimMessage;
using vorna::sim::SimOut;

constexpr std::uint32_t kEveryMs = 500;

class TradeConfirmService : public vorna::sim::Service {
public:
    std::vector<std::string> Addresses() const override { return {"ROOT.confirm"}; }

    void Start(ServiceHost& host) override
    {
        if (!vorna::sim::CommandLineSettings().program) return;
        vorna::sim::MarketScenario scenario;
        std::string error;
        if (vorna::sim::MarketScenario::Load(host.DataDir() + "/market.ini", scenario, error))
            workstation_ = scenario.workstation;
        timer_ = host.StartTimer(kEveryMs, [this, &host] { Confirm(host); }, true);
    }

    void Stop(ServiceHost& host) override
    {
        if (timer_) host.StopTimer(timer_);
        timer_ = 0;
    }

    void OnMessage(ServiceHost& host, const SimMessage& m) override
    {
        if (!m.replyToken) return;
        SimOut reply;
        reply.error = "the confirmation takes no requests";
        host.Reply(m, std::move(reply));
    }

private:
    void Confirm(ServiceHost& host)
    {
        DataServer* tables = DataServerService::Of(host);
        if (!tables) return;
        if (firstId_ == 0) firstId_ = tables->NextId("Trade"); // the seed's trades stay as they are
        const auto rows = tables->Select("Trade", "status", "1", {"init_wks", "conf_wks", "type_ext"});
        const std::string now = vorna::sim::backserv::TimeText(vorna::sim::backserv::Now());
        for (const auto& [id, row] : rows) {
            if (id < firstId_ || row.at("type_ext") == "R") continue;
            if (row.at("init_wks") != workstation_ || row.at("conf_wks") != workstation_) continue;
            tables->UpdateRow("Trade", id, {{"status", "2"}, {"affirm_moment", now}});
        }
    }

    std::string workstation_ = "TRADER1";
    std::uint64_t timer_ = 0;
    std::uint32_t firstId_ = 0;
};

} // namespace

VORNA_SIM_SERVICE(TradeConfirmService)
