#pragma once
// A customers filter store in memory: lists of pair codes by key; a value passes when the key's list
// (else the fallback key's) holds it, and everything passes when neither key has a list.
#include "SettlPairCaches.h"

#include <QString>

#include <map>
#include <set>

class MemoryFilterStore final : public FilterStoreView {
public:
    bool Contains(const QString& key, const QString& fallback, const QString& value) const override
    {
        auto it = lists.find(key);
        if (it == lists.end()) it = lists.find(fallback);
        return it == lists.end() || it->second.count(value);
    }
    void AddObserver(FilterStoreObserver* o) override { observers.insert(o); }
    void RemoveObserver(FilterStoreObserver* o) override { observers.erase(o); }
    void Change()
    {
        for (auto* o : observers) o->OnFilterStoreChanged();
    }
    std::map<QString, std::set<QString>> lists;
    std::set<FilterStoreObserver*> observers;
};
