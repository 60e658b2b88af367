#pragma once
// Every live table registers itself so that the main window can reopen all of them at once.
// Used on the user-interface thread only.
#include <vector>

class TableRegistryEntry {
public:
    virtual ~TableRegistryEntry() = default;
    virtual void Reopen() = 0;
};

class TableRegistry {
public:
    // The process-wide registry.
    static TableRegistry& Instance();

    // Appends the entry and keeps the list sorted by pointer value.
    void Add(TableRegistryEntry* entry);
    // Removes the entry when present.
    void Remove(TableRegistryEntry* entry);
    // Reopen of every entry, in list order.
    void ReopenAll();
    std::size_t Count() const { return entries_.size(); }
    bool Contains(const TableRegistryEntry* entry) const;

private:
    std::vector<TableRegistryEntry*> entries_;
};
