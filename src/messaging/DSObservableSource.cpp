/*
 * Keeps a list of listeners and passes each table change to them in turn, walking the list by
 * position. Adding and removing take the Data-Server lock, which a thread already holding it may
 * take again, so a listener can do either from inside a notice. Counting and notifying take no
 * lock of their own and rely on the caller's.
 */
#include "DSObservableSource.h"

#include <algorithm>

DSObservableSource::~DSObservableSource() = default;

void DSObservableSource::AddListener(const TableListener* listener, void* context)
{
    DSLockGuard lock(GetManager(), "DSObservableSource::AddListener");
    listeners_.push_back({listener, context});
}

void DSObservableSource::RemoveListener(void* context)
{
    DSLockGuard lock(GetManager(), "DSObservableSource::RemoveListener");
    // Blanked entries are passed over, so when a context was added twice, two removals inside one
    // notice reach both entries.
    auto it = std::find_if(listeners_.begin(), listeners_.end(),
                           [&](const Entry& e) { return e.listener && e.context == context; });
    if (it == listeners_.end()) return;
    if (notifying_) {
        // Erasing now would shift the entry behind it into the walked position and skip it.
        it->listener = nullptr;
        removed_ = true;
    } else {
        listeners_.erase(it);
    }
}

std::size_t DSObservableSource::ListenerCount() const
{
    return static_cast<std::size_t>(
        std::count_if(listeners_.begin(), listeners_.end(), [](const Entry& e) { return e.listener != nullptr; }));
}

void DSObservableSource::Compact()
{
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [](const Entry& e) { return !e.listener; }),
                     listeners_.end());
    removed_ = false;
}

template <class Call> void DSObservableSource::NotifyAll(Call call)
{
    ++notifying_;
    // By position, re-reading the size: entries appended by a listener are called too.
    for (std::size_t i = 0; i < listeners_.size(); ++i) {
        // A copy, because a listener that adds an entry can make the vector reallocate, which
        // would leave a reference dangling.
        const Entry e = listeners_[i];
        if (e.listener) call(*e.listener, e.context);
    }
    // Only the outermost notice compacts: when a nested one ends, the depth goes from 2 to 1 and
    // the outer walk still depends on its positions.
    if (--notifying_ == 0 && removed_) Compact();
}

void DSObservableSource::NotifyReset()
{
    NotifyAll([](const TableListener& l, void* c) { l.OnReset(c); });
}

void DSObservableSource::NotifyMove(std::int32_t first, std::int32_t last)
{
    NotifyAll([=](const TableListener& l, void* c) { l.OnMove(c, first, last); });
}

void DSObservableSource::NotifyInsert(std::int32_t index)
{
    NotifyAll([=](const TableListener& l, void* c) { l.OnInsert(c, index); });
}

void DSObservableSource::NotifyDelete(std::int32_t index)
{
    NotifyAll([=](const TableListener& l, void* c) { l.OnDelete(c, index); });
}

void DSObservableSource::NotifyUpdate(std::int32_t index)
{
    NotifyAll([=](const TableListener& l, void* c) { l.OnUpdate(c, index); });
}
