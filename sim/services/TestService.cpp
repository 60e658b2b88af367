// A service for tests and benchmarks, at "SIM.test". By message type:
//   1  echo: replies with the same class, type, header and body
//   2  deferred echo: body "4" milliseconds, then anything; replies that much later
//   3  post back: posts the body to the sender as type 3 (no reply)
//   4  refuse: replies with the error text "Access denied"
//   5  ask back: sends the body to the sender as a request of type 5 and replies with its answer
//   other types: a reply with an empty body when the sender waits
#include "Service.h"

#include <cstring>

namespace {

using vorna::sim::ServiceHost;
using vorna::sim::SimMessage;
using vorna::sim::SimOut;

class TestService : public vorna::sim::Service {
public:
    std::vector<std::string> Addresses() const override { return {"SIM.test"}; }

    void OnMessage(ServiceHost& host, const SimMessage& m) override
    {
        SimOut out;
        out.msgClass = m.msgClass;
        out.header = m.header;
        out.type = m.type;
        switch (m.type) {
        case 1:
            out.body = m.body;
            host.Reply(m, std::move(out));
            break;
        case 2: {
            std::uint32_t ms = 0;
            if (m.body.size() >= 4) std::memcpy(&ms, m.body.data(), 4); // little-endian host
            out.body = m.body;
            host.StartTimer(ms, [&host, m, out]() mutable { host.Reply(m, std::move(out)); });
            break;
        }
        case 3:
            out.body = m.body;
            host.Post("SIM.test", m.sender, std::move(out));
            host.Reply(m, SimOut{});
            break;
        case 4:
            out.error = "Access denied";
            host.Reply(m, std::move(out));
            break;
        case 5:
            out.body = m.body;
            if (!host.Request("SIM.test", m.sender, std::move(out),
                              [&host, m](const SimOut& answer) { host.Reply(m, answer); }, 5000)) {
                SimOut fail;
                fail.error = "Address not found: " + m.sender;
                host.Reply(m, std::move(fail));
            }
            break;
        default:
            host.Reply(m, SimOut{});
            break;
        }
    }
};

} // namespace

VORNA_SIM_SERVICE(TestService)
