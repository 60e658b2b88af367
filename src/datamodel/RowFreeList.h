#pragma once
// The pool of row records of one row type: memory is taken from the system 32 rows at a time (a
// quarter of what the pool holds once it is large, so a load of a million rows makes a few hundred
// allocations, not tens of thousands) and never given back, so a steady stream of row changes
// allocates nothing. Alloc hands out raw memory
// for one row (the caller constructs it); Free takes back the memory of a destroyed row.
//
// The pool of a type is shared by every cache of that type, and caches of different Data-Server
// managers may run on different threads, so the list has a small lock of its own.
//
// The list hands out the row freed last first. Rows freed in their table's order lie anywhere in
// the pool, so after a large table went, the rows of the next ones would be spread over all of
// its memory (a 10,000-row table over the 60 MB a million rows left: a cache miss on nearly every
// row reached). A cache that empties hands its rows back at once (DeleteEach); when that leaves
// every row of the pool free, and at least an eighth of them were freed since the list was last in
// order, the free list is laid out again in the blocks' order, so the next rows lie side by side
// as in a fresh pool (a pass over the pool paid for by the frees before it).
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
        Push(static_cast<Slot*>(row));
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

    // Destroys and frees every row that `forEach(visit)` calls visit(Row*) with, under one lock.
    template <class ForEach>
    void DeleteEach(ForEach forEach) noexcept
    {
        std::lock_guard<std::mutex> lock(mutex_);
        forEach([&](Row* row) {
            if (!row) return;
            row->~Row();
            Push(reinterpret_cast<Slot*>(row));
        });
        if (free_ == held_ && freedOutOfOrder_ * 8 >= held_) Relink();
    }

    // Whether the free list runs through the blocks in order (for tests and benches).
    bool FreeListInOrder() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const Slot* s = head_;
        for (const auto& block : blocks_) {
            const std::size_t rows = blockRows_[static_cast<std::size_t>(&block - blocks_.data())];
            for (std::size_t i = 0; i < rows; ++i, s = s->next)
                if (!s || s != block.get() + i) return false;
        }
        return s == nullptr;
    }

    std::size_t BlockCount() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return blocks_.size();
    }
    std::size_t HeldCount() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_;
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
        blockRows_.reserve(blocks_.size() + 1);
        blocks_.emplace_back(static_cast<Slot*>(vorna::detail::AllocateLarge(rows * sizeof(Slot), true)));
        blockRows_.push_back(rows);
        Slot* block = blocks_.back().get();
        for (std::size_t i = rows; i-- > 0;) {
            block[i].next = head_;
            head_ = &block[i];
        }
        free_ += rows;
        held_ += rows;
    }

    // A freed row at the head of the list (lock held).
    void Push(Slot* s) noexcept
    {
        s->next = head_;
        head_ = s;
        ++free_;
        ++freedOutOfOrder_;
    }

    // Every row is free: the list runs through the blocks in the order they were made, each from
    // its first row to its last (lock held).
    void Relink() noexcept
    {
        freedOutOfOrder_ = 0;
        head_ = nullptr;
        for (std::size_t b = blocks_.size(); b-- > 0;) {
            Slot* block = blocks_[b].get();
            for (std::size_t i = blockRows_[b]; i-- > 0;) {
                block[i].next = head_;
                head_ = &block[i];
            }
        }
    }

    mutable std::mutex mutex_;
    Slot* head_ = nullptr;
    std::size_t free_ = 0;
    std::size_t held_ = 0; // rows of every block
    std::size_t freedOutOfOrder_ = 0; // rows freed since the list was last laid out in order
    struct FreeBlock {
        void operator()(Slot* p) const noexcept { vorna::detail::FreeLarge(p); }
    };
    std::vector<std::unique_ptr<Slot, FreeBlock>> blocks_;
    std::vector<std::size_t> blockRows_; // rows of each block
};
