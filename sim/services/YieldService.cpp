// The yield service at "<.yield": answers request type 1793 (body: u32 length 48, then the block of
// the order dialogs' yield request) with 52 bytes: the u32 48, then the block with the wanted value
// filled in - the price (16.5) for kind 1, the yield (signed 16.5) for kind 2.
//
// The figures are the bond's yield to maturity and the price of a yield for settlement after the
// instrument's delivery days (sim/services/TradeFigures: coupons, maturity and nominal of the
// simulator's tables); the price has the instrument's decimals. A body of another form, an unknown
// kind, an instrument that is not a bond, a price of zero or a yield without a positive price is
// refused with an error text.
#include "Service.h"

#include "BcdNumber.h"
#include "DataServer.h"
#include "TradeFigures.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using vorna::sim::ServiceHost;
using vorna::sim::SimMessage;
using vorna::sim::SimOut;

constexpr std::uint16_t kYieldRequest = 1793;
constexpr std::size_t kBlock = 48;
constexpr std::size_t kPrice = 26;
constexpr std::size_t kYield = 34;

std::uint64_t LoadLE(const std::uint8_t* p, unsigned n)
{
    std::uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i) v |= std::uint64_t(p[i]) << (8 * i);
    return v;
}

class SimYieldService : public vorna::sim::Service {
public:
    std::vector<std::string> Addresses() const override { return {"<.yield"}; }

    void OnMessage(ServiceHost& host, const SimMessage& m) override
    {
        if (!m.replyToken) return;
        SimOut out;
        out.msgClass = m.msgClass;
        out.header = m.header;
        out.type = m.type;
        if (m.type != kYieldRequest || m.body.size() != 4 + kBlock || LoadLE(m.body.data(), 4) != kBlock) {
            out.error = "Malformed yield request";
            host.Reply(m, std::move(out));
            return;
        }
        out.body = m.body;
        std::uint8_t* b = out.body.data() + 4;
        const std::string issue(reinterpret_cast<const char*>(b + 2), strnlen(reinterpret_cast<const char*>(b + 2), 8));
        const auto kind = static_cast<std::uint16_t>(LoadLE(b + 24, 2));
        const vorna::sim::DataServer* tables = vorna::sim::DataServerService::Of(host);
        const std::vector<std::uint32_t> ids = tables ? tables->FindRows("Issue", "name", issue) : std::vector<std::uint32_t>{};
        const std::optional<vorna::sim::trades::BondTerms> bond =
            ids.empty() ? std::nullopt : vorna::sim::trades::BondTermsOf(*tables, ids.front());
        const std::int64_t settle = bond ? vorna::sim::trades::Today() + bond->delivery : 0;
        if (!bond) {
            out.error = "Not a bond: " + issue;
        } else if (kind == 2) {
            double price = 0;
            if (BcdToDouble(&price, b + kPrice, BCD_PRICE) != R_SUCCESS || !(price > 0)) {
                out.error = "No price to compute the yield from";
            } else {
                const std::optional<double> yield = vorna::sim::trades::YieldToMaturity(*bond, settle, price);
                if (!yield || BcdFromDouble(b + kYield, BCD_SIGNED_PRICE, *yield) != R_SUCCESS)
                    out.error = "Yield out of range";
            }
        } else if (kind == 1) {
            double yield = 0;
            const double price = BcdToDouble(&yield, b + kYield, BCD_SIGNED_PRICE) == R_SUCCESS
                                     ? vorna::sim::trades::PriceOfYield(*bond, settle, yield).value_or(0.0)
                                     : 0;
            if (!(price > 0)) {
                out.error = "No price for this yield";
            } else {
                if (BcdFromDouble(b + kPrice, BCD_PRICE, price) != R_SUCCESS) out.error = "Price out of range";
            }
        } else {
            out.error = "Unknown calculation kind";
        }
        if (!out.error.empty()) out.body.clear();
        host.Reply(m, std::move(out));
    }
};

} // namespace

VORNA_SIM_SERVICE(SimYieldService)
