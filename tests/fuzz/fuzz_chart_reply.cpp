// The chart service's reply, head (serial and count) and records, for any field mask the pending
// request asked for: bars are decoded or the reply is dropped, never read past its body.
#include "ChartRequest.h"
#include "FuzzInput.h"

namespace {

struct AnyWindow final : WindowTarget {
    bool Post(WindowId, unsigned, std::uintptr_t, std::intptr_t, std::unique_ptr<PostPayload>) override { return true; }
    std::intptr_t Send(WindowId, unsigned, std::uintptr_t, std::intptr_t) override { return 0; }
    bool IsWindow(WindowId) const override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static CommServSession session;
    static AnyWindow window;
    static ChartService service(session, &window);
    fuzz::Input in{data, size};
    ChartRequest request;
    request.fieldMask = in.Take<std::uint32_t>() & CHART_MASK_ALL;
    request.serial = in.Take<std::uint16_t>();
    service.Pending().Insert(request, 1);
    const std::vector<std::uint8_t> body = in.Rest();
    CommServMsg reply;
    CommServConstructMsg(&reply);
    if (!body.empty()) CommServSetMsgBody(&reply, body.data(), static_cast<std::uint32_t>(body.size()));
    service.OnChartReply(&reply, request.serial);
    CommServDestructMsg(&reply);
    service.Pending().Erase(request.serial);
    return 0;
}
