// The simulated chat service at "ROOT.ChatServ": it opens calls between logged-in workstations and
// relays their texts, holds and hang-ups. A call joins the caller and the callee under one call id
// the service gives; each side names the other by its workstation address ("<firm>@<user>.GUI3").
// When a workstation goes away, the other side of each of its calls hears a hang-up. Who is online
// is the router's business: a presence query posted to "$@<firm>.GUI3" reaches every workstation
// of the firm, which answers the asker itself.
#include "Service.h"

#include "CommServ.h"
#include "CommWire.h"
#include "MsgRecord.h"

#include <cstdint>
#include <map>
#include <string>

namespace vorna::sim {

namespace {

constexpr std::uint8_t kChatClass = 252;
constexpr std::uint16_t kOpen = 0x521, kText = 0x522, kHold = 0x523, kHangup = 0x524;
constexpr const char* kClientSuffix = ".GUI3";

// The router address of a workstation address: the part before the first "." after the "@".
std::string ClientOf(const std::string& address)
{
    const std::size_t at = address.find('@');
    const std::size_t dot = address.find('.', at == std::string::npos ? 0 : at);
    return address.substr(0, dot);
}

SimOut Out(std::uint16_t type)
{
    SimOut out;
    out.msgClass = kChatClass;
    out.header = COMMSERV_HEADER_TEXT;
    out.type = type;
    return out;
}

SimOut Refusal(std::uint16_t type, const std::string& text)
{
    SimOut out = Out(type);
    out.error = text;
    return out;
}

} // namespace

class ChatService : public Service {
public:
    std::vector<std::string> Addresses() const override { return {"ROOT.ChatServ"}; }

    void OnMessage(ServiceHost& host, const SimMessage& m) override
    {
        std::vector<std::uint8_t> body = m.body;
        MsgCursor cursor{body.data(), static_cast<std::uint32_t>(body.size()), 0};
        std::uint32_t id = 0;
        const char* peer = nullptr;
        switch (m.type) {
        case kOpen:
            if (Failed(UnpackFields(cursor, "4c", &id, &peer))) return Answer(host, m, Refusal(m.type, "Bad request"));
            return Open(host, m, peer);
        case kText: {
            const char* text = nullptr;
            if (Failed(UnpackFields(cursor, "4cc", &id, &peer, &text)))
                return Answer(host, m, Refusal(m.type, "Bad request"));
            return Relay(host, m, id, text);
        }
        case kHold: {
            std::uint8_t hold = 0;
            if (Failed(UnpackFields(cursor, "4c1", &id, &peer, &hold))) return;
            if (const std::string other = OtherSide(id, m.sender); !other.empty()) {
                SimOut out = Out(kHold);
                PackFields(out.body, "4c1", id, (m.sender + kClientSuffix).c_str(), hold);
                host.Post(Addresses().front(), other, std::move(out));
            }
            return;
        }
        case kHangup:
            if (Failed(UnpackFields(cursor, "4c", &id, &peer))) return;
            if (const std::string other = OtherSide(id, m.sender); !other.empty()) {
                calls_.erase(id);
                HangUp(host, id, m.sender, other);
            }
            return;
        default:
            return Answer(host, m, Refusal(m.type, "Unknown request"));
        }
    }

    void OnClientGone(ServiceHost& host, const std::string& address) override
    {
        const std::string key = vorna::detail::AddressKey(address);
        for (auto it = calls_.begin(); it != calls_.end();) {
            const Call& call = it->second;
            const bool caller = vorna::detail::AddressKey(call.caller) == key;
            if (caller || vorna::detail::AddressKey(call.callee) == key) {
                HangUp(host, it->first, caller ? call.caller : call.callee, caller ? call.callee : call.caller);
                it = calls_.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    struct Call {
        std::string caller, callee; // router addresses
    };

    static void Answer(ServiceHost& host, const SimMessage& m, SimOut out)
    {
        if (m.replyToken) host.Reply(m, std::move(out));
    }

    bool Online(const ServiceHost& host, const std::string& client) const
    {
        const std::string key = vorna::detail::AddressKey(client);
        for (const std::string& a : host.Clients())
            if (vorna::detail::AddressKey(a) == key) return true;
        return false;
    }

    // The other party of a call the sender takes part in; empty when there is none.
    std::string OtherSide(std::uint32_t id, const std::string& sender) const
    {
        auto it = calls_.find(id);
        if (it == calls_.end()) return {};
        const std::string key = vorna::detail::AddressKey(sender);
        if (vorna::detail::AddressKey(it->second.caller) == key) return it->second.callee;
        if (vorna::detail::AddressKey(it->second.callee) == key) return it->second.caller;
        return {};
    }

    void Open(ServiceHost& host, const SimMessage& m, const std::string& peer)
    {
        const std::string callee = ClientOf(peer);
        if (callee.empty() || !Online(host, callee)) return Answer(host, m, Refusal(kOpen, "User not online: " + peer));
        const std::uint32_t id = nextId_++;
        calls_[id] = Call{m.sender, callee};
        SimOut ring = Out(kOpen);
        PackFields(ring.body, "4c", id, (m.sender + kClientSuffix).c_str());
        // The callee's workstation takes the call at once; the caller hears the id when it has.
        const bool sent = host.Request(Addresses().front(), callee, std::move(ring), [this, &host, m, id](const SimOut& r) {
            if (!r.error.empty()) {
                calls_.erase(id);
                return Answer(host, m, Refusal(kOpen, r.error));
            }
            SimOut ok = Out(kOpen);
            PackFields(ok.body, "4", id);
            Answer(host, m, std::move(ok));
        });
        if (!sent) {
            calls_.erase(id);
            Answer(host, m, Refusal(kOpen, "User not online: " + peer));
        }
    }

    void Relay(ServiceHost& host, const SimMessage& m, std::uint32_t id, const std::string& text)
    {
        const std::string other = OtherSide(id, m.sender);
        if (other.empty()) return Answer(host, m, Refusal(kText, "Connection lost"));
        SimOut line = Out(kText);
        PackFields(line.body, "4cc", id, (m.sender + kClientSuffix).c_str(), text.c_str());
        // The receiving page answers; its answer (or its refusal) goes back to the sender.
        const bool sent = host.Request(Addresses().front(), other, std::move(line), [&host, m](const SimOut& r) {
            SimOut out = r;
            out.msgClass = kChatClass;
            out.header = COMMSERV_HEADER_TEXT;
            out.type = kText;
            Answer(host, m, std::move(out));
        });
        if (!sent) Answer(host, m, Refusal(kText, "Connection lost"));
    }

    void HangUp(ServiceHost& host, std::uint32_t id, const std::string& from, const std::string& to)
    {
        SimOut out = Out(kHangup);
        PackFields(out.body, "4c", id, (from + kClientSuffix).c_str());
        host.Post(Addresses().front(), to, std::move(out));
    }

    std::map<std::uint32_t, Call> calls_;
    std::uint32_t nextId_ = 1;
};

} // namespace vorna::sim

using vorna::sim::ChatService;
VORNA_SIM_SERVICE(ChatService)
