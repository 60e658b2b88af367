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
//
// A large load knows its size before its rows come: another thread makes the blocks it lacks
// (Prepare) while the receiving thread takes rows, so that mapping fresh memory and chaining its
// rows, most of a first load's cost per row, is not the receiving thread's. Prepared blocks wait,
// whole and in the order they were made, until the list runs dry. The receiving thread of a load
// takes its rows several at a time (AllocSome), under one lock.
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
        return Take();
    }

    // Memory for up to n rows (n > 0) into out[0 ..), in the list's order; returns how many, at
    // least one: a block is made for the first only. Throws when none can be had.
    std::size_t AllocSome(void** out, std::size_t n)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        out[0] = Take();
        std::size_t i = 1;
        for (; i < n && (head_ || spareNext_ < spare_.size()); ++i) out[i] = Take();
        return i;
    }
    // Takes back the memory of rows[0 .. n), none of them constructed.
    void FreeSome(void* const* rows, std::size_t n) noexcept
    {
        if (n == 0) return;
        std::lock_guard<std::mutex> lock(mutex_);
        // Last first, so that they go out again in the order they were taken.
        for (std::size_t i = n; i-- > 0;) Push(static_cast<Slot*>(rows[i]));
    }

    // Makes blocks, as the pool would grow while rows are taken, until it holds `rows` rows (free
    // or taken; blocks the takers make meanwhile count too); asks more() before each block and
    // stops at false, or when no memory is to be had (the takers then grow the pool themselves).
    // For a thread other than the takers': the blocks are mapped and chained outside the lock.
    template <class More>
    void Prepare(std::size_t rows, More more)
    {
        while (more()) {
            std::size_t blockRows = 0;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (held_ + preparing_ >= rows) return;
                blockRows = NextBlockRows(held_ + preparing_);
                preparing_ += blockRows;
            }
            Slot* block = nullptr;
            try {
                block = MakeBlock(blockRows);
            } catch (...) {
            }
            std::lock_guard<std::mutex> lock(mutex_);
            preparing_ -= blockRows;
            if (!block) return;
            try {
                Enter(block, blockRows);
                spare_.push_back(block);
            } catch (...) {
                vorna::detail::FreeLarge(block);
                return;
            }
        }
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

    // Whether the free rows go out in the order of the blocks, each from its first row to its
    // last (for tests and benches).
    bool FreeListInOrder() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const Slot* s = head_;
        std::size_t spare = spareNext_;
        for (const auto& block : blocks_) {
            const std::size_t rows = blockRows_[static_cast<std::size_t>(&block - blocks_.data())];
            for (std::size_t i = 0; i < rows; ++i, s = s->next) {
                if (!s && spare < spare_.size()) s = spare_[spare++];
                if (!s || s != block.get() + i) return false;
            }
        }
        return s == nullptr && spare == spare_.size();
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

    static std::size_t NextBlockRows(std::size_t held) { return std::clamp(held / 4, BlockRows, MaxBlockRows); }

    // One allocation, its rows chained in order (the last to null), so that rows taken one after
    // the other lie one after the other in memory. Mapped at once: it is written whole here.
    static Slot* MakeBlock(std::size_t rows)
    {
        Slot* block = static_cast<Slot*>(vorna::detail::AllocateLarge(rows * sizeof(Slot), true));
        for (std::size_t i = 0; i + 1 < rows; ++i) block[i].next = &block[i + 1];
        block[rows - 1].next = nullptr;
        return block;
    }
    // A made block joins the pool, its rows free (lock held). On a throw the pool is as it was
    // and the block still the caller's.
    void Enter(Slot* block, std::size_t rows)
    {
        blockRows_.reserve(blocks_.size() + 1);
        blocks_.reserve(blocks_.size() + 1);
        spare_.reserve(spare_.size() + 1);
        blocks_.emplace_back(block);
        blockRows_.push_back(rows);
        free_ += rows;
        held_ += rows;
    }

    // The list is dry (lock held): the first prepared block, else a new one.
    void Grow()
    {
        if (spareNext_ < spare_.size()) {
            head_ = spare_[spareNext_++];
            if (spareNext_ == spare_.size()) {
                spare_.clear();
                spareNext_ = 0;
            }
            return;
        }
        const std::size_t rows = NextBlockRows(held_);
        Slot* block = MakeBlock(rows);
        try {
            Enter(block, rows);
        } catch (...) {
            vorna::detail::FreeLarge(block);
            throw;
        }
        head_ = block;
    }

    Slot* Take()
    {
        if (!head_) Grow();
        Slot* s = head_;
        head_ = s->next;
        --free_;
        return s;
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
        spare_.clear(); // their rows are chained with the others'
        spareNext_ = 0;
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
    std::vector<Slot*> spare_;           // prepared blocks, whole, from spareNext_ on
    std::size_t spareNext_ = 0;
    std::size_t preparing_ = 0; // rows of the blocks being prepared
};
