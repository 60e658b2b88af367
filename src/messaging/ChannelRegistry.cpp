#include "ChannelRegistry.h"

#include "CommServ.h"

namespace {

bool HasDot(std::string_view s) { return s.find('.') != std::string_view::npos; }

} // namespace

ChannelRegistry& ChannelRegistry::Instance()
{
    static ChannelRegistry registry;
    return registry;
}

void ChannelRegistry::Register(const char* address, Callback callback, void* context)
{
    std::lock_guard lock(mutex_);
    entries_[address ? std::string(address) : std::string()].push_back(Pair{callback, context});
}

std::size_t ChannelRegistry::Unregister(const char* address, void* context)
{
    std::lock_guard lock(mutex_);
    auto it = entries_.find(address ? std::string(address) : std::string());
    if (it == entries_.end())
        return 0;
    auto& pairs = it->second;
    std::size_t before = pairs.size();
    std::erase_if(pairs, [context](const Pair& p) { return p.context == context; });
    // An emptied entry stays behind; it is harmless and fires nothing.
    return before - pairs.size();
}

bool ChannelRegistry::IsListed(std::uint16_t type, std::string_view entryAddress, std::string_view listedName)
{
    // On "still connected" lists, local addresses (beginning with ".") always count as listed.
    if (type == TypeStillConnected && !entryAddress.empty() && entryAddress.front() == '.')
        return true;
    // A listed name without a dot names a whole node: compare only the node part of the address.
    if (!HasDot(listedName) && HasDot(entryAddress))
        entryAddress = entryAddress.substr(0, entryAddress.find('.'));
    return entryAddress == listedName;
}

void ChannelRegistry::DispatchNames(std::uint16_t type, const std::vector<std::string>& names)
{
    if (type != TypeStillConnected && type != TypeGone)
        return;

    std::vector<std::pair<std::string, std::vector<Pair>>> fired;
    {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end();) {
            bool listed = false;
            for (const std::string& name : names) {
                if (name.empty())
                    break;
                if (IsListed(type, it->first, name)) {
                    listed = true;
                    break;
                }
            }
            bool fire = (type == TypeStillConnected) ? !listed : listed;
            if (fire) {
                fired.emplace_back(it->first, std::move(it->second));
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Outside the lock: a callback may register, unregister or take the Data-Server lock.
    for (auto& [address, pairs] : fired)
        for (const Pair& p : pairs)
            if (p.callback)
                p.callback(address.c_str(), p.context);
}

void ChannelRegistry::Dispatch(const CommServMsg* message)
{
    if (!message || message->msgClass != COMMSERV_CLASS_SYSTEM)
        return;
    if (message->type != TypeStillConnected && message->type != TypeGone)
        return;
    // The names, one "c" text after another, up to a failed read or an empty text.
    std::vector<std::string> names;
    CommServMsg* m = const_cast<CommServMsg*>(message); // parsing reads only
    CommServParseContext ctx{};
    CommServMsgBeginPartialParse(m, &ctx);
    for (;;) {
        const char* name = nullptr;
        if (!CommServMsgPartialParse(m, &ctx, "c", &name) || !name || !*name)
            break;
        names.emplace_back(name);
    }
    CommServMsgEndPartialParse(m, &ctx);
    DispatchNames(message->type, names);
}

std::size_t ChannelRegistry::EntryCount() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void ChannelRegistry::Clear()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
}
