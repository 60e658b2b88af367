#pragma once
// Simulated services plug into the router through this interface. A service is a class with a
// default constructor, registered once in its own file under sim/services/:
//
//     class ChartService : public vorna::sim::Service { ... };
//     VORNA_SIM_SERVICE(ChartService)
//
// Every router instance makes one object of every registered service when it starts. All calls
// of a service (messages, timers, login and gone notices) run on the router's thread, one at a
// time, so a service needs no locks unless tests read its state from another thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorna::sim {

// A routed message as a service sees it.
struct SimMessage {
    std::string sender;  // the true sender address (stamped by the router; a client cannot forge it)
    std::string to;      // the address as the sender wrote it
    std::uint8_t msgClass = 0;
    std::uint8_t header = 0;
    std::uint16_t type = 0;
    std::vector<std::uint8_t> body;
    std::uint64_t replyToken = 0; // non-zero: the sender waits; answer once with ServiceHost::Reply
};

// A message a service sends: a reply, a post or a request.
struct SimOut {
    std::uint8_t msgClass = 0;
    std::uint8_t header = 0;
    std::uint16_t type = 0;
    std::vector<std::uint8_t> body;
    std::string error; // replies only: non-empty makes the exchange fail with this text
};

// What the router offers a service.
class ServiceHost {
public:
    virtual ~ServiceHost() = default;

    // Answers a request; the first answer to a token counts, later ones are dropped. A service may
    // keep the request and answer later (from a timer).
    virtual void Reply(const SimMessage& request, SimOut reply) = 0;
    // Sends a message without reply from `from` (normally one of the service's own addresses) to
    // a client or a service. False when the address is not connected.
    virtual bool Post(const std::string& from, const std::string& to, SimOut message) = 0;
    // Sends a request to a client and calls done with its answer (error set on failure or after
    // timeoutMs).
    virtual bool Request(const std::string& from, const std::string& to, SimOut message,
                         std::function<void(const SimOut& reply)> done, std::uint32_t timeoutMs = 5000) = 0;
    // Calls fn after delayMs, again every delayMs when repeat is set, until stopped. Returns an id.
    virtual std::uint64_t StartTimer(std::uint32_t delayMs, std::function<void()> fn, bool repeat = false) = 0;
    virtual void StopTimer(std::uint64_t id) = 0;
    // Runs fn on the router's thread at its next turn, waking it when it sleeps. The one call a
    // service may make from any thread; fn may never run when the router stops first, so it must
    // hold nothing that the service's end frees.
    virtual void Defer(std::function<void()> fn) = 0;
    // Addresses of the clients logged in now.
    virtual std::vector<std::string> Clients() const = 0;
    // True when the client has taken what was sent to it, all but a small window: a service that
    // sends much (a table's load) sends its next part then, so one receiver's bulk never fills
    // the router's queue of it nor holds the router up. True for an address that is no client.
    virtual bool HasRoom(const std::string& address) const = 0;
    // The simulator's data folder.
    virtual const std::string& DataDir() const = 0;
    // A line in the simulator's log (never a password or a message body).
    virtual void Log(const std::string& line) = 0;
};

class Service {
public:
    virtual ~Service() = default;
    // The addresses the service answers (compared without regard to case).
    virtual std::vector<std::string> Addresses() const = 0;
    // Called once when the router starts, before any message.
    virtual void Start(ServiceHost& host) { (void)host; }
    virtual void OnMessage(ServiceHost& host, const SimMessage& message) = 0;
    // A client logged in / went away (logout, cut, dead heartbeat).
    virtual void OnClientLogin(ServiceHost& host, const std::string& address) { (void)host, (void)address; }
    virtual void OnClientGone(ServiceHost& host, const std::string& address) { (void)host, (void)address; }
    // Called once when the router stops.
    virtual void Stop(ServiceHost& host) { (void)host; }
};

using ServiceFactory = std::unique_ptr<Service> (*)();

// The registered services, in registration order.
struct ServiceEntry {
    const char* name;
    ServiceFactory make;
};
std::vector<ServiceEntry>& ServiceRegistry();

struct ServiceRegistration {
    ServiceRegistration(const char* name, ServiceFactory make) { ServiceRegistry().push_back({name, make}); }
};

} // namespace vorna::sim

#define VORNA_SIM_CAT2(a, b) a##b
#define VORNA_SIM_CAT(a, b) VORNA_SIM_CAT2(a, b)
// Registers a service class (a qualified name is fine); once per file, at namespace scope.
#define VORNA_SIM_SERVICE(Class)                                                                       \
    static const ::vorna::sim::ServiceRegistration VORNA_SIM_CAT(vornaSimRegistration_, __LINE__)(      \
        #Class, []() -> std::unique_ptr<::vorna::sim::Service> { return std::make_unique<Class>(); });
