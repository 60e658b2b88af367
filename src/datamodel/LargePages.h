#pragma once
// Memory for the large arrays of a table cache (the row pool's blocks, the id index): a block of
// several megabytes asks the kernel for 2 MiB pages, so that a million-row load takes some thirty
// page faults and few address-translation misses instead of tens of thousands of each. Smaller
// blocks come from the ordinary heap. Memory from AllocateLarge goes back through FreeLarge.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace vorna::detail {

inline constexpr std::size_t kLargePage = std::size_t{2} << 20;

#ifdef MADV_POPULATE_WRITE
inline constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
inline constexpr int kPopulateWrite = 23; // Linux 5.14
#endif

// The whole pages inside [p, p + bytes) mapped in one call (see AllocateLarge).
inline void PopulateWithin(void* p, std::size_t bytes) noexcept
{
    constexpr std::uintptr_t kPage = 4096;
    const auto from = (reinterpret_cast<std::uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kPage - 1);
    if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, kPopulateWrite);
}

// Blocks from the heap at least this large are populated too, when asked: in a process's first
// large load such blocks (a load's runs, a small id index) are mostly fresh memory.
inline constexpr std::size_t kPopulateSmall = std::size_t{64} << 10;

// populate: the caller fills the memory soon and whole (see below).
inline void* AllocateLarge(std::size_t bytes, bool populate = false)
{
    if (bytes < 2 * kLargePage) {
        void* p = std::malloc(bytes ? bytes : 1);
        if (!p) throw std::bad_alloc();
        if (populate && bytes >= kPopulateSmall) PopulateWithin(p, bytes);
        return p;
    }
    const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    void* p = std::aligned_alloc(kLargePage, rounded);
    if (!p) throw std::bad_alloc();
    // Only a hint: where the kernel has no large pages to give, ordinary ones are used.
    (void)::madvise(p, rounded, MADV_HUGEPAGE);
    // Those are then mapped in one call here rather than by a page fault each as the rows fill
    // the block (a load of a million rows took some 27 000 faults; each is dear in a virtual
    // machine). Only where the caller fills the block whole; older kernels ignore it.
    if (populate) (void)::madvise(p, rounded, kPopulateWrite);
    return p;
}

inline void FreeLarge(void* p) noexcept { std::free(p); }

// A standard allocator over AllocateLarge, for the vectors of such arrays; Populate for vectors
// that are written whole as soon as they are made (assign, resize).
template <class T, bool Populate = false>
struct LargePageAllocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = LargePageAllocator<U, Populate>;
    };
    LargePageAllocator() = default;
    template <class U>
    LargePageAllocator(const LargePageAllocator<U, Populate>&) noexcept
    {
    }
    T* allocate(std::size_t n) { return static_cast<T*>(AllocateLarge(n * sizeof(T), Populate)); }
    void deallocate(T* p, std::size_t) noexcept { FreeLarge(p); }
    template <class U>
    bool operator==(const LargePageAllocator<U, Populate>&) const noexcept
    {
        return true;
    }
};

} // namespace vorna::detail
