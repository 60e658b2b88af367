#pragma once
// What was read of a table for some keys, kept (per thread) while the table does not change: an
// order's commitment reads the same instrument, pair and rate several times in one event.
#include "DataServer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace vorna::sim {

template <class Key, class Value> class KeptReads {
public:
    // The value kept for the key; null when the table changed since or it is not kept. The key may
    // be of any type that compares with Key (views of its texts: no copy to look one up).
    template <class K> const Value* Find(const DataServer& tables, const char* table, const K& key)
    {
        return Find(tables, tables.Changes(table), key);
    }
    // The same against a count of changes of the caller's choice (read before the value is read).
    template <class K> const Value* Find(const DataServer& tables, std::uint64_t stamp, const K& key)
    {
        if (server_ != tables.Id() || stamp_ != stamp) {
            values_.clear();
            server_ = tables.Id();
            stamp_ = stamp;
            return nullptr;
        }
        const auto found = values_.find(key);
        return found == values_.end() ? nullptr : &found->second;
    }
    // Keeps what was read after Find (should the table have changed meanwhile, the next Find
    // forgets it).
    const Value& Keep(const Key& key, Value value)
    {
        if (values_.size() >= 256) values_.clear();
        return values_.insert_or_assign(key, std::move(value)).first->second;
    }

private:
    std::uint64_t server_ = 0, stamp_ = 0;
    std::map<Key, Value, std::less<>> values_;
};

} // namespace vorna::sim
