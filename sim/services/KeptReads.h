#pragma once
// What was read of a table for some keys, kept (per thread) while the table does not change: an
// order's commitment reads the same instrument, pair and rate several times in one event.
#include "DataServer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace vorna::sim {

// Orders tuples of texts (and other values) by views of their texts, so a tuple of views finds a
// tuple of strings without a copy of them.
struct TextTupleLess {
    using is_transparent = void;
    template <class A, class B> bool operator()(const A& a, const B& b) const { return Views(a) < Views(b); }

private:
    static std::string_view View(const std::string& text) { return text; }
    static std::string_view View(std::string_view text) { return text; }
    template <class T> static const T& View(const T& value) { return value; }
    template <class... T> static auto Views(const std::tuple<T...>& t)
    {
        return std::apply([](const auto&... x) { return std::make_tuple(View(x)...); }, t);
    }
};

template <class Key, class Value, class Less = std::less<Key>> class KeptReads {
public:
    // The value kept for the key; null when the table changed since or it is not kept. With a
    // transparent Less the key may be of another type that compares with Key (views of its texts).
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
    std::map<Key, Value, Less> values_;
};

} // namespace vorna::sim
