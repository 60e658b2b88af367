/*
 * Stores a copy of each incoming message under a mutex and, if the sender awaits a reply, echoes
 * its class, header and type.
 */
#include "Voice.h"

namespace vorna::sim {

void VoiceService::OnMessage(ServiceHost& host, const SimMessage& message)
{
    {
        std::lock_guard lock(mu_);
        received_.push_back(message);
    }
    // The lock is already released here, so replying never blocks readers.
    if (message.replyToken) {
        SimOut ack;
        ack.msgClass = message.msgClass;
        ack.header = message.header;
        ack.type = message.type;
        host.Reply(message, std::move(ack));
    }
}

std::vector<SimMessage> VoiceService::Received() const
{
    std::lock_guard lock(mu_);
    return received_;
}

} // namespace vorna::sim

using vorna::sim::VoiceService;
VORNA_SIM_SERVICE(VoiceService)
