#pragma once
// A subscription with a list of listeners: the table caches tell their subscribers about every
// change through it. The list is guarded by the Data-Server lock.
#include "DSConnectionManager.h"
#include "TableListener.h"

#include <vector>

class DSObservableSource : public DSDataSource {
public:
    explicit DSObservableSource(DSConnectionManager& manager) : DSDataSource(manager) {}
    ~DSObservableSource() override;

    // Appends an entry (takes the lock).
    void AddListener(const TableListener* listener, void* context);
    // Removes the first entry whose context is `context`; nothing when there is none (takes the
    // lock). A listener may remove itself or others from inside a notice.
    void RemoveListener(void* context);
    std::size_t ListenerCount() const;

    // Call every entry in subscription order; the caller holds the lock. An entry added during a
    // notice receives it too; an entry removed during a notice does not, and no other entry is
    // skipped because of the removal.
    void NotifyReset();
    void NotifyMove(std::int32_t first, std::int32_t last);
    void NotifyInsert(std::int32_t index);
    void NotifyDelete(std::int32_t index);
    void NotifyUpdate(std::int32_t index);

private:
    struct Entry {
        const TableListener* listener; // null once removed during a notice
        void* context;
    };
    template <class Call> void NotifyAll(Call call);
    void Compact();

    std::vector<Entry> listeners_;
    int notifying_ = 0;   // depth of notices in progress
    bool removed_ = false; // entries were removed during a notice
};
