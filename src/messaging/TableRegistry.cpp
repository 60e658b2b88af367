/*
 * Keeps a sorted vector of entry pointers that it does not own, so that adding, removing and
 * looking up find their place by binary search.
 */
#include "TableRegistry.h"

#include <algorithm>
#include <functional>

namespace {
// std::less orders even pointers to unrelated objects, for which the built-in comparison promises
// no order.
bool Before(const TableRegistryEntry* a, const TableRegistryEntry* b)
{
    return std::less<const TableRegistryEntry*>()(a, b);
}
} // namespace

TableRegistry& TableRegistry::Instance()
{
    static TableRegistry registry;
    return registry;
}

void TableRegistry::Add(TableRegistryEntry* entry)
{
    // An entry added twice is stored twice, and Remove takes out one copy a call.
    entries_.insert(std::upper_bound(entries_.begin(), entries_.end(), entry, Before), entry);
}

void TableRegistry::Remove(TableRegistryEntry* entry)
{
    auto it = std::lower_bound(entries_.begin(), entries_.end(), entry, Before);
    if (it != entries_.end() && *it == entry) entries_.erase(it);
}

bool TableRegistry::Contains(const TableRegistryEntry* entry) const
{
    return std::binary_search(entries_.begin(), entries_.end(), const_cast<TableRegistryEntry*>(entry), Before);
}

void TableRegistry::ReopenAll()
{
    // By position: a reopen may make or destroy tables.
    for (std::size_t i = 0; i < entries_.size(); ++i) entries_[i]->Reopen();
}
