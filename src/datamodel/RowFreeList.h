#pragma once
// The pool of row records of one row type: memory is taken from the system 32 rows at a time (a
// quarter of what the pool holds once it is large, so a load of a million rows makes a few hundred
// allocations, not tens of thousands) and never given back, so a steady stream of row changes
// allocates nothing. Alloc hands out raw memory
// for one row (the caller constructs it); Free takes back the memory of a destroyed row.
//
// The pool of a type is shared by every cache of that type, and caches of different Data-Server
// managers may run on different threads, so the list has a small lock of its own.
#include "LargePages.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

template <class Row>
class RowFreeList {
public:
    static constexpr std::size_t BlockRows = 32;
    static constexpr std::size_t MaxBlockRows = 1u << 16;

    // The pool of the row type (made on first use and kept to the end of the process).
    static RowFreeList& Instance()
    {
        static RowFreeList* pool = new RowFreeList; // never destroyed: rows may outlive statics
        return *pool;
    }

    void* Alloc()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!head_) Grow();
        Slot* s = head_;
        head_ = s->next;
        --free_;
        return s;
    }

    void Free(void* row) noexcept
    {
        if (!row) return;
        std::lock_guard<std::mutex> lock(mutex_);
        Slot* s = static_cast<Slot*>(row);
        s->next = head_;
        head_ = s;
        ++free_;
    }

    // Constructs a row in pooled memory; the memory goes back when construction throws.
    template <class... Args>
    Row* New(Args&&... args)
    {
        void* p = Alloc();
        try {
            return ::new (p) Row(std::forward<Args>(args)...);
        } catch (...) {
            Free(p);
            throw;
        }
    }
    void Delete(Row* row) noexcept
    {
        if (!row) return;
        row->~Row();
        Free(row);
    }

    std::size_t BlockCount() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return blocks_.size();
    }
    std::size_t FreeCount() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return free_;
    }

private:
    union Slot {
        Slot* next;
        alignas(Row) unsigned char bytes[sizeof(Row)];
    };

    void Grow()
    {
        // One allocation, all chained into the free list so that rows taken one after the other
        // lie one after the other in memory.
        const std::size_t rows = std::clamp(held_ / 4, BlockRows, MaxBlockRows);
        // Mapped at once: the block is written whole just below, and its rows are taken in order.
        blocks_.emplace_back(static_cast<Slot*>(vorna::detail::AllocateLarge(rows * sizeof(Slot), true)));
        Slot* block = blocks_.back().get();
        for (std::size_t i = rows; i-- > 0;) {
            block[i].next = head_;
            head_ = &block[i];
        }
        free_ += rows;
        held_ += rows;
    }

    mutable std::mutex mutex_;
    Slot* head_ = nullptr;
    std::size_t free_ = 0;
    std::size_t held_ = 0; // rows of every block
    struct FreeBlock {
        void operator()(Slot* p) const noexcept { vorna::detail::FreeLarge(p); }
    };
    std::vector<std::unique_ptr<Slot, FreeBlock>> blocks_;
};
