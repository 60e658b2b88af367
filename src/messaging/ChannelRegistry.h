#pragma once
// One-shot callbacks fired when the messaging library reports that the channel of an address is
// gone. Users register an address with a (callback, context) pair; the system events that list the
// addresses still connected (0xFF14) or gone (0xFF18) fire the matching entries once.
//
// Lock order: a caller may hold the Data-Server lock while it registers or unregisters; the
// registry never calls out while holding its own lock, so a callback may take the Data-Server lock,
// register or unregister.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct CommServMsg;

class ChannelRegistry {
public:
    // Called with the entry's address (the empty text for a null address) and the pair's context.
    using Callback = void (*)(const char* address, void* context);

    static constexpr std::uint16_t TypeStillConnected = 0xFF14;
    static constexpr std::uint16_t TypeGone = 0xFF18;

    // The process-wide registry.
    static ChannelRegistry& Instance();

    // Appends the pair to the entry of the address (made when missing). A null address is the
    // empty text.
    void Register(const char* address, Callback callback, void* context);
    // Removes every pair of the address whose context equals `context`; returns how many.
    std::size_t Unregister(const char* address, void* context);

    // Looks at every incoming message; only class 127 types 0xFF14 and 0xFF18 fire entries.
    void Dispatch(const CommServMsg* message);

    // The same decision for a list of names already read from such a message. `type` is the
    // system event type; names end at the first empty one.
    void DispatchNames(std::uint16_t type, const std::vector<std::string>& names);

    // Whether an entry's address counts as listed by one listed name.
    static bool IsListed(std::uint16_t type, std::string_view entryAddress, std::string_view listedName);

    // Number of entries (for checks; an entry may hold no pairs after unregistering).
    std::size_t EntryCount() const;
    void Clear();

private:
    struct Pair {
        Callback callback;
        void* context;
    };
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<Pair>> entries_; // byte-wise order of the addresses
};
