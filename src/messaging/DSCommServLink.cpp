/*
 * Carries the Data-Server client's requests to the messaging library and brings completions,
 * channel losses and events back to DSConnectionManager. Outgoing calls build a message and pass
 * it to the session; a callback returns with a context word, from which LinkOf finds the live link
 * and the connection id that the manager then looks up. InstallDataServerClient creates and
 * connects the process-wide link and sink, and ShutdownDataServerClient disconnects them before
 * destroying them.
 */
#include "DSCommServLink.h"

#include "ChannelRegistry.h"
#include "CommServ.h"
#include "DSConnectionManager.h"
#include "SchemeWrapper.h"

#include <array>
#include <memory>
#include <atomic>
#include <mutex>

namespace {

// Completions and channel callbacks carry (link slot, connection id) packed in their context word,
// not a pointer: a callback that fires after its subscription or link is gone finds nothing.
constexpr std::size_t kSlots = 256;
// Index is the slot, null means free. Callbacks read entries without the mutex, hence the atomics;
// the mutex only keeps two links from claiming one slot.
std::array<std::atomic<DSCommServLink*>, kSlots> g_links{};
std::mutex g_slotMutex;

struct Msg {
    CommServMsg m{};
    Msg() { CommServConstructMsg(&m); }
    ~Msg() { CommServDestructMsg(&m); }
};

// An empty body is left as constructed, which the scheme request relies on. False when the library
// refuses the address or the body.
bool Prepare(CommServMsg& m, std::uint16_t type, const std::string& address, const std::vector<std::uint8_t>& body)
{
    m.type = type;
    m.header = DSMsg::Header;
    return CommServSetMsgToAddress(&m, address.c_str()) &&
           (body.empty() || CommServSetMsgBody(&m, body.data(), static_cast<std::uint32_t>(body.size())));
}

} // namespace

// Takes the lowest free slot from 1 to 255. With none free slot_ stays 0, and SendOpen then
// refuses every request.
DSCommServLink::DSCommServLink(DSConnectionManager& manager, CommServSession* session)
    : manager_(manager), session_(session ? session : &CommServDefaultSession()), slot_(0)
{
    std::lock_guard<std::mutex> lock(g_slotMutex);
    // Slot 0 stays unused so that a context word is never null.
    for (std::uint32_t i = 1; i < kSlots; ++i)
        if (!g_links[i].load()) {
            g_links[i].store(this);
            slot_ = i;
            return;
        }
}

DSCommServLink::~DSCommServLink()
{
    std::lock_guard<std::mutex> lock(g_slotMutex);
    if (slot_) g_links[slot_].store(nullptr);
}

// Slot in the upper 32 bits, id in the lower: slot 2 with id 5 gives 0x200000005. This needs
// 64-bit pointers.
void* DSCommServLink::ContextOf(std::uint32_t connectionId) const
{
    return reinterpret_cast<void*>((static_cast<std::uintptr_t>(slot_) << 32) | connectionId);
}

DSCommServLink* DSCommServLink::LinkOf(void* context, std::uint32_t& connectionId)
{
    const auto word = reinterpret_cast<std::uintptr_t>(context);
    connectionId = static_cast<std::uint32_t>(word);
    const std::size_t slot = static_cast<std::size_t>(word >> 32);
    return slot < kSlots ? g_links[slot].load() : nullptr;
}

// True means only that the request was handed over; the outcome arrives in OnOpenCompletion. On
// false the subscription goes back to waiting for its retry.
bool DSCommServLink::SendOpen(const std::string& address, const std::vector<std::uint8_t>& body,
                              std::uint32_t connectionId)
{
    Msg msg;
    if (!slot_ || !Prepare(msg.m, DSMsg::Open, address, body)) return false;
    return session_->AsynchSendMsg(&msg.m, &DSCommServLink::OnOpenCompletion, ContextOf(connectionId)) != 0;
}

bool DSCommServLink::CanSend() const { return session_->IsLoggedIn(); }

void DSCommServLink::OnOpenCompletion(CommServMsg* reply, void* context)
{
    std::uint32_t id = 0;
    DSCommServLink* link = LinkOf(context, id);
    if (!link) return;
    // A null error means the open succeeded, so a missing reply has to be given a text of its own.
    const char* error = reply ? CommServGetReplyError(reply) : "no reply";
    // The router stamps the replier: the subscription's events are taken from it.
    link->manager_.OnOpenReply(error, id, reply && reply->address[0] ? reply->address : nullptr);
}

void DSCommServLink::PostClose(const std::string& address, const std::vector<std::uint8_t>& body)
{
    Msg msg;
    if (Prepare(msg.m, DSMsg::Close, address, body)) session_->PostMsg(&msg.m);
}

bool DSCommServLink::RequestScheme(const std::string& address, std::vector<std::uint8_t>& replyBody,
                                   std::string& errorText)
{
    Msg request, reply;
    if (!Prepare(request.m, DSMsg::Scheme, address, {})) {
        errorText = "bad address";
        return false;
    }
    const int sent = session_->SendMsg(&request.m, &reply.m);
    if (const char* error = CommServGetReplyError(&reply.m)) {
        errorText = error;
        return false;
    }
    if (!sent) {
        errorText = CommServGetLastError();
        return false;
    }
    // Copied out because the reply message is destructed on return.
    replyBody.assign(reply.m.body, reply.m.body + reply.m.bodyLength);
    return true;
}

void DSCommServLink::OnChannelGone(const char*, void* context)
{
    std::uint32_t id = 0;
    if (DSCommServLink* link = LinkOf(context, id)) link->manager_.OnChannelDropped(id);
}

void DSCommServLink::WatchChannel(const std::string& address, std::uint32_t connectionId)
{
    ChannelRegistry::Instance().Register(address.c_str(), &DSCommServLink::OnChannelGone, ContextOf(connectionId));
}

void DSCommServLink::UnwatchChannel(const std::string& address, std::uint32_t connectionId)
{
    // The context must equal the one given to Register; it does as long as the subscription
    // unwatches before it takes a new id.
    ChannelRegistry::Instance().Unregister(address.c_str(), ContextOf(connectionId));
}

void DSDispatchSink::DispatchDataServer(const CommServMsg* message, CommServMsg* reply)
{
    manager_.Dispatch(message, reply);
}

namespace {
std::unique_ptr<DSCommServLink> g_link;
std::unique_ptr<DSDispatchSink> g_sink;
} // namespace

void InstallDataServerClient()
{
    DSConnectionManager& manager = TheDSConnectionManager();
    g_link = std::make_unique<DSCommServLink>(manager);
    g_sink = std::make_unique<DSDispatchSink>(manager);
    manager.SetLink(g_link.get());
    manager.SetScheme(&TheSchemeWrapper());
    // Hooked up last, so that the first event already finds the link and the scheme in place.
    SetDataServerEventSink(g_sink.get());
}

void ShutdownDataServerClient()
{
    // Unhooked first, so that no new event is passed to the sink while the rest is taken down.
    SetDataServerEventSink(nullptr);
    TheDSConnectionManager().FlushDroppedEvents(true);
    {
        // Subscriptions fetch and use the link under this lock, so it is cleared under it; the
        // manager holds a plain pointer, which must be gone before g_link is destroyed.
        DSLockGuard lock(TheDSConnectionManager());
        TheDSConnectionManager().SetLink(nullptr);
    }
    g_sink.reset();
    g_link.reset();
}
