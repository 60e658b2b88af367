// The program's message callback with any message: system events, text commands, user messages
// and Data-Server events (the Data-Server client wired as the program wires it), each with and
// without a reply wanted. The first bytes choose class, header and type; the rest is the body.
#include "DSCommServLink.h"
#include "FuzzInput.h"
#include "OnCommServMessage.h"

namespace {

// Classes, headers and type ranges the callback tells apart; other values pass through as-is.
constexpr std::uint8_t kClasses[] = {COMMSERV_CLASS_SYSTEM, COMMSERV_CLASS_TEXT, 0};
constexpr std::uint8_t kHeaders[] = {COMMSERV_HEADER_DS, COMMSERV_HEADER_TEXT, COMMSERV_HEADER_COREMSG, 0};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool wired = [] {
        InstallDataServerClient();
        return true;
    }();
    (void)wired;
    fuzz::Input in{data, size};
    const auto pick = in.Take<std::uint8_t>();
    auto type = in.Take<std::uint16_t>();
    CommServMsg message;
    CommServConstructMsg(&message);
    message.msgClass = pick & 0x80 ? in.Take<std::uint8_t>() : kClasses[pick % 3];
    message.header = pick & 0x40 ? in.Take<std::uint8_t>() : kHeaders[(pick >> 2) % 4];
    // Most types the callback knows lie in 0xFF10..0xFF18 (system) and 0x860A..0x8618 (Data Server).
    if ((pick & 0x30) == 0x10) type = static_cast<std::uint16_t>(0xFF10 + type % 9);
    else if ((pick & 0x30) == 0x20) type = static_cast<std::uint16_t>(0x860A + type % 15);
    message.type = type;
    CommServSetMsgToAddress(&message, "GUI3");
    const std::vector<std::uint8_t> body = in.Rest();
    if (!body.empty()) CommServSetMsgBody(&message, body.data(), static_cast<std::uint32_t>(body.size()));
    CommServMsg reply;
    CommServConstructMsg(&reply);
    OnCommServMessage(&message, (pick & 0x08) ? &reply : nullptr);
    CommServDestructMsg(&reply);
    CommServDestructMsg(&message);
    return 0;
}
