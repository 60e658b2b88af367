#pragma once
// The row ids a table cache of the pointer form holds, each with a 32-bit hint of where its row
// lies in the cache's order (its block's tag and its offset there): an open-addressing hash table
// (linear probing, deletion by backward shift), so that a load of a million rows makes no
// allocation per row and a look-up touches one or two cache lines. The row itself is reached
// through its place (the order's slot keeps the row beside its id); the entry keeps only a 32-bit
// word of the holder's beside the hint (the table cache: the low half of the row's address, to
// have the row fetched while its place is), so an entry is 12 bytes.
//
// The table is at most three quarters full. Its size is any multiple of eight slots, not only a
// power of two: a table made for a load's announced rows is as large as they need with a margin
// for the rows that come after (not twice that), and a full table grows by half. At a million
// rows that is some 18 bytes of the table per row.
#include "LargePages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

//
// A new entry's hint is NoHint. One hint value marks an empty slot (Vacant): a hint given with that
// value is kept as NoHint (a hint is only ever checked, never trusted). One index type per row type.
template <class Row>
class RowIdIndex {
public:
    static constexpr std::uint32_t NoHint = ~std::uint32_t{0};
    static constexpr std::uint32_t Vacant = NoHint - 1;
    struct Entry {
        std::uint32_t id = 0;
        std::uint32_t hint = Vacant;
        std::uint32_t near = 0; // the holder's word
        bool Empty() const { return hint == Vacant; }
    };

    // The entry of the id, or null.
    Entry* FindEntry(std::uint32_t id) { return const_cast<Entry*>(std::as_const(*this).FindEntry(id)); }
    const Entry* FindEntry(std::uint32_t id) const
    {
        if (slots_.empty()) return nullptr;
        for (std::size_t i = Home(id);; i = Next(i)) {
            const Entry& s = slots_[i];
            if (s.Empty()) return nullptr;
            if (s.id == id) return &s;
        }
    }
    bool Contains(std::uint32_t id) const { return FindEntry(id) != nullptr; }
    void SetHint(std::uint32_t id, std::uint32_t hint)
    {
        if (Entry* e = FindEntry(id)) e->hint = Kept(hint);
    }
    // Asks the processor to fetch the id's home slot (for a run of look-ups).
    void Prefetch(std::uint32_t id) const
    {
        if (!slots_.empty()) __builtin_prefetch(&slots_[Home(id)], 1);
    }

    // The hints of many held ids at once (those not held are passed over), written in the order of
    // the table's memory: a large table's entries lie in more pages than the processor keeps
    // translations for, so a million hints in their rows' order cost a translation miss and a
    // cache miss each, while grouped by where their entries lie they walk the table once. The
    // hints are reordered in place, each share of them on its own (so the shares are grouped at
    // once, on several threads), then the table's regions are written share after share. `run(parts,
    // work)` calls work(0) .. work(parts - 1), possibly on several threads at once (each part
    // reorders, or writes the entries of, its own).
    struct IdHint {
        std::uint32_t id;
        std::uint32_t hint;
    };
    template <class Run>
    void SetHints(IdHint* hints, std::size_t n, Run run)
    {
        if (slots_.empty() || n == 0) return;
        // Regions of 4,096 slots (64 KiB): a region's entries are reached with few translations.
        constexpr std::size_t kRegionBits = 12;
        auto region = [this](const IdHint& h) { return Home(h.id) >> kRegionBits; };
        const std::size_t regions = (slots_.size() >> kRegionBits) + 1;
        // Shares of some 64k hints (half a megabyte, in the processor's cache while reordered).
        constexpr std::size_t kShareHints = std::size_t{1} << 16;
        const std::size_t shares = std::clamp<std::size_t>(n / kShareHints, 1, 16);
        auto shareBegin = [&](std::size_t s) { return n * s / shares; };
        // start[s * (regions + 1) + r]: where share s's hints of region r begin.
        std::vector<std::size_t> start(shares * (regions + 1), 0);
        run(shares, [&](std::size_t s) {
            std::size_t* at = start.data() + s * (regions + 1);
            const std::size_t from = shareBegin(s);
            const std::size_t to = shareBegin(s + 1);
            for (std::size_t i = from; i < to; ++i) ++at[region(hints[i]) + 1];
            at[0] = from;
            for (std::size_t r = 0; r < regions; ++r) at[r + 1] += at[r];
            // Each hint to its region's part of the share, in place: every hint moves once.
            std::vector<std::size_t> next(at, at + regions);
            for (std::size_t r = 0; r < regions; ++r) {
                while (next[r] < at[r + 1]) {
                    IdHint h = hints[next[r]];
                    for (std::size_t d = region(h); d != r; d = region(h)) std::swap(h, hints[next[d]++]);
                    hints[next[r]++] = h;
                }
            }
        });
        constexpr std::size_t kRegionsPerPart = 16;
        run((regions + kRegionsPerPart - 1) / kRegionsPerPart, [&](std::size_t part) {
            const std::size_t r0 = std::min(regions, part * kRegionsPerPart);
            const std::size_t r1 = std::min(regions, (part + 1) * kRegionsPerPart);
            for (std::size_t s = 0; s < shares; ++s) {
                const std::size_t* at = start.data() + s * (regions + 1);
                const std::size_t from = at[r0];
                const std::size_t to = at[r1];
                constexpr std::size_t kAhead = 8;
                for (std::size_t i = from; i < std::min(to, from + kAhead); ++i) Prefetch(hints[i].id);
                for (std::size_t i = from; i < to; ++i) {
                    if (i + kAhead < to) Prefetch(hints[i + kAhead].id);
                    SetHint(hints[i].id, hints[i].hint);
                }
            }
        });
    }

    // Enters the id when it is not held: {its new entry (hint NoHint), true}; else {the entry
    // held, false}, unchanged. One look-up where Contains and Set take two.
    std::pair<Entry*, bool> TryInsert(std::uint32_t id, std::uint32_t near = 0)
    {
        if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
        for (std::size_t i = Home(id);; i = Next(i)) {
            Entry& s = slots_[i];
            if (s.Empty()) {
                s = {id, NoHint, near};
                ++count_;
                return {&s, true};
            }
            if (s.id == id) return {&s, false};
        }
    }

    // Enters the id, or gives its entry the hint and the word.
    void Set(std::uint32_t id, std::uint32_t hint = NoHint, std::uint32_t near = 0)
    {
        if ((count_ + 1) * 4 > slots_.size() * 3) Grow();
        Put({id, Kept(hint), near});
    }

    void Erase(std::uint32_t id)
    {
        if (slots_.empty()) return;
        std::size_t i = Home(id);
        while (true) {
            if (slots_[i].Empty()) return;
            if (slots_[i].id == id) break;
            i = Next(i);
        }
        EraseSlot(i);
    }
    // Removes the entry FindEntry gave, no entry having been entered or removed since: the id is
    // not looked up again.
    void EraseEntry(Entry* e) { EraseSlot(static_cast<std::size_t>(e - slots_.data())); }
    // Empties slot i and shifts back the following entries that would otherwise no longer be
    // reached.
    void EraseSlot(std::size_t i)
    {
        std::size_t hole = i;
        for (std::size_t j = Next(i); !slots_[j].Empty(); j = Next(j)) {
            const std::size_t home = Home(slots_[j].id);
            const bool reachable = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
            if (!reachable) {
                slots_[hole] = slots_[j];
                hole = j;
            }
        }
        slots_[hole] = {};
        --count_;
    }

    // Room for n entries without growing.
    void Reserve(std::size_t n)
    {
        if (SizeFor(n) > slots_.size()) Adopt(MakeTable(n));
    }

    // An empty table with room for n entries, made on any thread (mapping a large one is a large
    // load's first cost): the index takes it with Adopt.
    class Table;
    static Table MakeTable(std::size_t n);
    // The entries move to the table when it is larger than the one held; else it is dropped.
    void Adopt(Table&& table)
    {
        if (table.entries.size() <= slots_.size()) return;
        Slots old;
        old.swap(slots_);
        slots_.swap(table.entries);
        runs_ = slots_.size() / 8;
        count_ = 0;
        for (const Entry& s : old)
            if (!s.Empty()) Put(s);
    }

    void Clear()
    {
        slots_.clear();
        slots_.shrink_to_fit();
        runs_ = 0;
        count_ = 0;
    }
    std::size_t Size() const { return count_; }
    // The memory the table holds, in bytes.
    std::size_t Bytes() const { return slots_.capacity() * sizeof(Slot); }

private:
    using Slot = Entry;
    // Written whole when made (assign): mapped in one call, not by a page fault per page.
    using Slots = std::vector<Slot, vorna::detail::LargePageAllocator<Slot, true>>;

public:
    class Table {
        friend class RowIdIndex;
        Slots entries;
    };

private:
    // Slots for n entries: the table is at most three quarters full, and n entries fill it to two
    // thirds (an eighth more may come before it grows); whole runs of eight.
    static std::size_t SizeFor(std::size_t n)
    {
        const std::size_t entries = n + n / 8 + 1;
        return std::max<std::size_t>(64, (entries * 4 / 3 + 8) / 8 * 8);
    }
    static std::uint32_t Kept(std::uint32_t hint) { return hint == Vacant ? NoHint : hint; }
    std::size_t Next(std::size_t i) const { return i + 1 == slots_.size() ? 0 : i + 1; }
    // Eight neighbouring ids share one run of eight slots (two cache lines), the runs spread over
    // the table: a load brings its ids mostly in sequence, and then one look-up in eight reaches
    // memory not touched a moment ago. Ids in any stride fill runs no fuller than the table is.
    // The run is the high part of the hash times the number of runs (any number of them).
    std::size_t Home(std::uint32_t id) const
    {
        const std::uint64_t hash = static_cast<std::uint64_t>(id >> 3) * 0x9E3779B97F4A7C15ull;
        const auto run = static_cast<std::size_t>((static_cast<unsigned __int128>(hash) * runs_) >> 64);
        return run * 8 + (id & 7u);
    }
    void Grow()
    {
        Slots old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 64 : (old.size() + old.size() / 2 + 7) / 8 * 8, Slot{});
        runs_ = slots_.size() / 8;
        count_ = 0;
        for (const Entry& s : old)
            if (!s.Empty()) Put(s);
    }
    void Put(const Entry& e)
    {
        for (std::size_t i = Home(e.id);; i = Next(i)) {
            Entry& s = slots_[i];
            if (s.Empty()) {
                s = e;
                ++count_;
                return;
            }
            if (s.id == e.id) {
                s = e;
                return;
            }
        }
    }

    Slots slots_;
    std::size_t runs_ = 0; // slots / 8
    std::size_t count_ = 0;
};

template <class Row>
typename RowIdIndex<Row>::Table RowIdIndex<Row>::MakeTable(std::size_t n)
{
    Table t;
    t.entries.assign(SizeFor(n), Slot{});
    return t;
}
