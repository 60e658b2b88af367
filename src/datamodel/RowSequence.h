#pragma once
// The rows of a table cache in their order: a sequence of short blocks, so that inserting or
// removing the row at an index shifts the slots of one block, instead of half of a million-row
// vector on every insert or delete. Binary searches go over the blocks' last rows first, then
// inside one block.
//
// Blocks hold at most MaxBlock slots; a full block is split in two halves, a block that runs
// nearly empty is merged with a neighbour, so a block never lies far from half full. Splits and
// merges rebuild the block arrays (O(number of blocks)); they come once per hundreds of changes.
//
// Each block's first index is kept in a flat array: a list reads its rows by index far more often
// than rows come or go, so reaching an index is a guess from the mean block size and a step or two
// over that array (a binary search over it when the guess is far off), and a block's first index
// is read, not summed. An insert or erase adds one to or takes one from the first index of every
// block after its own (some 1,500 on average at a million rows), four at a time.
//
// Each block carries a tag that stays its own while blocks around it split and merge. With a
// Tags policy the sequence reports, for every slot it places or moves, a hint of where it went:
// the tag of its block and its offset there. A caller keeping the hint finds the slot's place
// again by looking around that offset in that block (find), without comparing keys; inserts and
// erases beside it leave the offset a little off, and a hint is only ever checked, never trusted.
//
// Not thread-safe: the table cache calls it under the Data-Server lock.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// Where a slot was placed last: its block's tag and its offset in that block.
struct SlotHint {
    std::uint32_t tag = 0;
    std::uint32_t offset = 0;
};

// Slots whose hints nobody keeps.
struct NoSlotTags {
    template <class T>
    void Set(const T&, SlotHint) const
    {
    }
};

template <class T, class Tags = NoSlotTags>
class RowSequence {
public:
    // About 8 KiB of slots per block: a pointer form's block is shifted in well under a
    // microsecond, and a value form's large rows still share few moves per change.
    static constexpr std::size_t MaxBlock = std::max<std::size_t>(32, 8192 / sizeof(T));
    // Slots per block where sort() and assign_order() lay the blocks out: half full.
    static constexpr std::size_t LayoutFill = MaxBlock / 2;

    explicit RowSequence(Tags tags = Tags()) : tags_(std::move(tags)) {}

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    T& operator[](std::size_t i)
    {
        const Place p = Locate(i);
        return blocks_[p.block][p.offset];
    }
    const T& operator[](std::size_t i) const
    {
        const Place p = Locate(i);
        return blocks_[p.block][p.offset];
    }
    T& back() { return blocks_.back().back(); }

    // Inserts before index i (i == size() appends).
    void insert(std::size_t i, T value)
    {
        if (blocks_.empty()) {
            NewLastBlock();
            blocks_.back().push_back(std::move(value));
            tags_.Set(blocks_.back().back(), {tagOf_.back(), 0});
            ++size_;
            Add(0, 1);
            return;
        }
        Place p = i >= size_ ? Place{blocks_.size() - 1, blocks_.back().size()} : Locate(i);
        std::vector<T>& block = blocks_[p.block];
        if (block.size() >= MaxBlock) {
            // Room first, so an allocation that fails leaves the sequence as it was.
            Split(p.block);
            if (p.offset > blocks_[p.block].size()) {
                p.offset -= blocks_[p.block].size();
                ++p.block;
            }
        }
        std::vector<T>& target = blocks_[p.block];
        // A block grows by an eighth, not by doubling: the blocks of a large table are laid out
        // exactly full to LayoutFill, and doubling would leave each one that took a row half empty.
        if (target.size() == target.capacity())
            target.reserve(std::min(MaxBlock, target.size() + target.size() / 8 + 8));
        tags_.Set(*target.insert(target.begin() + static_cast<std::ptrdiff_t>(p.offset), std::move(value)),
                  {tagOf_[p.block], static_cast<std::uint32_t>(p.offset)});
        ++size_;
        Add(p.block, 1);
    }

    // Appends; a load fills blocks to the brim, REPLEND's sort lays them out again. A block
    // begun here gets its whole room at once, not by doubling as the load fills it.
    void push_back(T value)
    {
        const SlotHint hint = append(std::move(value));
        tags_.Set(blocks_.back().back(), hint);
    }
    // push_back without telling the Tags policy: the caller keeps the slot's hint, returned.
    SlotHint append(T value)
    {
        if (blocks_.empty() || blocks_.back().size() >= MaxBlock) {
            NewLastBlock();
            try {
                blocks_.back().reserve(MaxBlock);
            } catch (...) {
                RemoveBlock(blocks_.size() - 1);
                Rebuild();
                throw;
            }
        }
        std::vector<T>& last = blocks_.back();
        const auto offset = static_cast<std::uint32_t>(last.size());
        last.push_back(std::move(value));
        ++size_; // the last block's first index stays
        return {tagOf_.back(), offset};
    }

    // Removes the slot at index i and hands it back.
    T erase(std::size_t i)
    {
        const Place p = Locate(i);
        std::vector<T>& block = blocks_[p.block];
        T gone = std::move(block[p.offset]);
        block.erase(block.begin() + static_cast<std::ptrdiff_t>(p.offset));
        --size_;
        Add(p.block, -1);
        if (block.empty()) {
            RemoveBlock(p.block);
            Rebuild();
        } else if (block.size() < MaxBlock / 8) {
            MergeSmall(p.block);
        }
        return gone;
    }
    T pop_back() { return erase(size_ - 1); }
    // Moves the slot at index `from` so that it ends at index `to`; the slots between shift by one
    // towards `from`. Returns the moved slot. When both places lie in one block only the slots
    // between are moved (a row moving past a few neighbours shifts a few slots, not the block's
    // tail twice); else the slot is erased and inserted.
    T& move(std::size_t from, std::size_t to)
    {
        const Place p = Locate(from);
        std::vector<T>& block = blocks_[p.block];
        const std::size_t start = from - p.offset;
        if (to < start || to - start >= block.size()) {
            T moving = erase(from);
            insert(to, std::move(moving));
            return (*this)[to];
        }
        const auto at = block.begin() + static_cast<std::ptrdiff_t>(p.offset);
        const auto target = block.begin() + static_cast<std::ptrdiff_t>(to - start);
        if (at < target) std::rotate(at, at + 1, target + 1);
        else std::rotate(target, at, at + 1);
        tags_.Set(*target, {tagOf_[p.block], static_cast<std::uint32_t>(to - start)});
        return *target;
    }
    // Removes the slot at index i and hands it back; the last slot takes its place (for rows
    // that are not in order yet).
    T swap_remove(std::size_t i)
    {
        if (i + 1 == size_) return pop_back();
        T last = pop_back(); // first: removing it may merge blocks
        const Place p = Locate(i);
        T& at = blocks_[p.block][p.offset];
        T gone = std::move(at);
        at = std::move(last);
        tags_.Set(at, {tagOf_[p.block], static_cast<std::uint32_t>(p.offset)});
        return gone;
    }

    void clear()
    {
        blocks_.clear();
        start_.clear();
        guess_ = 0;
        tagOf_.clear();
        blockOfTag_.clear();
        freeTags_.clear();
        size_ = 0;
    }
    void reserve(std::size_t n) { blocks_.reserve(n / MaxBlock + 1); }
    // The memory the sequence holds, in bytes (of the slots' own memory, only what lies in them).
    std::size_t bytes() const
    {
        std::size_t total = blocks_.capacity() * sizeof(std::vector<T>) + start_.capacity() * sizeof(std::uint32_t) +
                            (tagOf_.capacity() + blockOfTag_.capacity() + freeTags_.capacity()) * sizeof(std::uint32_t);
        for (const std::vector<T>& block : blocks_) total += block.capacity() * sizeof(T);
        return total;
    }

    // Where a slot lies: its block (by position) and its offset in that block.
    struct Where {
        std::size_t block;
        std::size_t offset;
    };
    // The slot equal to `value`, looked for around the hint's offset in the block of the hint's
    // tag; none when that block no longer exists or does not hold it.
    std::optional<Where> find(const T& value, SlotHint hint) const
    {
        return find_if(hint, [&](const T& s) { return s == value; });
    }
    // The same for the slot that satisfies `is` (one slot at most does).
    template <class Is>
    std::optional<Where> find_if(SlotHint hint, Is is) const
    {
        if (hint.tag >= blockOfTag_.size() || blockOfTag_[hint.tag] == kNoBlock) return std::nullopt;
        const std::size_t b = blockOfTag_[hint.tag];
        const std::vector<T>& block = blocks_[b];
        const std::size_t n = block.size();
        const std::size_t h = std::min<std::size_t>(hint.offset, n - 1);
        for (std::size_t d = 0; d <= h || h + d < n; ++d) {
            if (h + d < n && is(block[h + d])) return Where{b, h + d};
            if (d > 0 && d <= h && is(block[h - d])) return Where{b, h - d};
        }
        return std::nullopt;
    }
    // Asks the processor to fetch the slot the hint names (for a find that follows).
    void prefetch(SlotHint hint) const
    {
        if (hint.tag >= blockOfTag_.size() || blockOfTag_[hint.tag] == kNoBlock) return;
        const std::vector<T>& block = blocks_[blockOfTag_[hint.tag]];
        __builtin_prefetch(block.data() + std::min<std::size_t>(hint.offset, block.size() - 1));
    }
    // The hint of the slot at `w`.
    SlotHint hint_of(Where w) const { return {tagOf_[w.block], static_cast<std::uint32_t>(w.offset)}; }
    std::size_t index_of(Where w) const { return Prefix(w.block) + w.offset; }
    const T& at(Where w) const { return blocks_[w.block][w.offset]; }

    // lower_bound for a key that is near the slot at `w`: the search gallops outward from there
    // inside its block and reaches across the other blocks only when the answer lies beyond it.
    template <class Key, class Before>
    std::size_t lower_bound_near(Where w, const Key& key, Before before) const
    {
        const std::vector<T>& s = blocks_[w.block];
        const std::size_t n = s.size();
        const std::size_t k = w.offset;
        auto first = [&](std::size_t lo, std::size_t hi) {
            return static_cast<std::size_t>(
                std::partition_point(s.begin() + static_cast<std::ptrdiff_t>(lo), s.begin() + static_cast<std::ptrdiff_t>(hi),
                                     [&](const T& slot) { return before(slot, key); }) -
                s.begin());
        };
        if (before(s[k], key)) {
            std::size_t lo = k + 1;
            std::size_t hi = n;
            for (std::size_t step = 1; k + step < n; step *= 2) {
                if (!before(s[k + step], key)) {
                    hi = k + step;
                    break;
                }
                lo = k + step + 1;
            }
            const std::size_t j = first(lo, hi);
            if (j < n || w.block + 1 == blocks_.size() || !before(blocks_[w.block + 1].front(), key))
                return Prefix(w.block) + j;
        } else {
            std::size_t lo = 0;
            std::size_t hi = k;
            for (std::size_t step = 1; step <= k; step *= 2) {
                if (before(s[k - step], key)) {
                    lo = k - step + 1;
                    break;
                }
                hi = k - step;
            }
            const std::size_t j = first(lo, hi);
            if (j > 0 || w.block == 0 || before(blocks_[w.block - 1].back(), key)) return Prefix(w.block) + j;
        }
        return lower_bound(key, before);
    }

    // The first index whose slot does not come before `key` (before(slot, key) is false).
    template <class Key, class Before>
    std::size_t lower_bound(const Key& key, Before before) const
    {
        auto b = std::partition_point(blocks_.begin(), blocks_.end(),
                                      [&](const std::vector<T>& block) { return before(block.back(), key); });
        if (b == blocks_.end()) return size_;
        auto in = std::partition_point(b->begin(), b->end(), [&](const T& s) { return before(s, key); });
        const auto block = static_cast<std::size_t>(b - blocks_.begin());
        return Prefix(block) + static_cast<std::size_t>(in - b->begin());
    }

    // Every slot in order.
    template <class F>
    void for_each(F f)
    {
        for (std::vector<T>& block : blocks_)
            for (T& s : block) f(s);
    }
    template <class F>
    void for_each(F f) const
    {
        for (const std::vector<T>& block : blocks_)
            for (const T& s : block) f(s);
    }

    // Sorts every slot with `sort(first, last, less)` over one flat vector, then lays the blocks
    // out half full, leaving room for the inserts that follow. A sort that also takes
    // `placed(index, slots, count)` and tells it where its sorted slots end up has their hints
    // written as it goes (for ranges told from several threads at once, the Tags policy must take
    // different slots concurrently); otherwise the hints are written after the sort.
    template <class Sort, class Less>
    void sort(Sort sortRange, Less less)
    {
        std::vector<T> all;
        all.reserve(size_);
        for (std::vector<T>& block : blocks_)
            all.insert(all.end(), std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
        auto placed = layout_placer();
        using It = typename std::vector<T>::iterator;
        constexpr bool tellsPlaces = std::is_invocable_v<Sort&, It, It, Less&, decltype(placed)&>;
        if constexpr (tellsPlaces) sortRange(all.begin(), all.end(), less, placed);
        else sortRange(all.begin(), all.end(), less);
        LayOut(all.size(), !tellsPlaces, [&](std::vector<T>& block, std::size_t at, std::size_t end) {
            block.assign(std::make_move_iterator(all.data() + at), std::make_move_iterator(all.data() + end));
        });
    }

    // Replaces the slots by order[0 .. size()): the same slots in a new order (a sort made
    // elsewhere), laid out as sort() lays them out. Their hints are the caller's, written through
    // layout_placer() (before or after).
    void assign_order(T* order)
    {
        LayOut(size_, false, [order](std::vector<T>& block, std::size_t at, std::size_t end) {
            block.assign(std::make_move_iterator(order + at), std::make_move_iterator(order + end));
        });
    }
    // The same from an order of something else: the slot at index i is make(i, order[i]).
    template <class U, class Make>
    void assign_order(U* order, Make make)
    {
        LayOut(size_, false, [order, &make](std::vector<T>& block, std::size_t at, std::size_t end) {
            block.reserve(end - at);
            for (std::size_t i = at; i < end; ++i) block.push_back(make(i, order[i]));
        });
    }

    // The hint of the slot that the layout of sort() and assign_order() puts at `index`: the blocks
    // are laid out LayoutFill slots each and take the tags 0, 1, 2 ... in turn (clear forgets
    // every tag), so the slot at index i goes to block i / LayoutFill, with that tag.
    static SlotHint layout_hint(std::size_t index)
    {
        return {static_cast<std::uint32_t>(index / LayoutFill), static_cast<std::uint32_t>(index % LayoutFill)};
    }

    // placed(index, slots, count): slots[0 .. count) will lie at index .. index + count of the
    // layout that sort() and assign_order() make; writes their hints. Ranges may be told from
    // several threads at once (the Tags policy then takes different slots concurrently).
    auto layout_placer()
    {
        return [this](std::size_t index, const T* from, std::size_t count) {
            while (count) {
                const std::size_t run = std::min(count, LayoutFill - index % LayoutFill);
                TagRun(from, run, layout_hint(index));
                index += run;
                from += run;
                count -= run;
            }
        };
    }

private:

    // The blocks anew, `LayoutFill` slots each, n slots in all: fill(block, at, end) puts the
    // slots of the indexes at .. end into the empty block; with `tag` the hints are written here.
    template <class Fill>
    void LayOut(std::size_t n, bool tag, Fill fill)
    {
        clear();
        blocks_.reserve(n / LayoutFill + 1);
        for (std::size_t at = 0; at < n; at += LayoutFill) {
            const std::size_t end = std::min(n, at + LayoutFill);
            NewLastBlock();
            fill(blocks_.back(), at, end);
            if (tag) TagBlock(blocks_.size() - 1, 0);
        }
        size_ = n;
        Rebuild();
    }

    struct Place {
        std::size_t block;
        std::size_t offset;
    };

    static constexpr std::uint32_t kNoBlock = ~std::uint32_t{0};

    // A tag for a new block: one given back by a removed block, else the next unused one.
    std::uint32_t TakeTag()
    {
        if (!freeTags_.empty()) {
            const std::uint32_t t = freeTags_.back();
            freeTags_.pop_back();
            return t;
        }
        blockOfTag_.push_back(kNoBlock);
        return static_cast<std::uint32_t>(blockOfTag_.size() - 1);
    }
    // Room for one more block in every array, so that adding it allocates nothing more (and a
    // failed allocation leaves the sequence as it was). The free tags have room for every tag.
    void ReserveBlock()
    {
        RoomFor(blocks_, blocks_.size() + 1);
        RoomFor(start_, blocks_.size() + 1);
        RoomFor(tagOf_, blocks_.size() + 1);
        RoomFor(blockOfTag_, blockOfTag_.size() + 1);
        RoomFor(freeTags_, blockOfTag_.size() + 1);
    }
    template <class V>
    static void RoomFor(V& v, std::size_t n)
    {
        if (v.capacity() < n) v.reserve(std::max(n, v.capacity() * 2));
    }
    void RemoveBlock(std::size_t b)
    {
        blockOfTag_[tagOf_[b]] = kNoBlock;
        freeTags_.push_back(tagOf_[b]);
        tagOf_.erase(tagOf_.begin() + static_cast<std::ptrdiff_t>(b));
        start_.erase(start_.begin() + static_cast<std::ptrdiff_t>(b));
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
    }
    // Writes the hints of the block's slots from offset `from` on.
    void TagBlock(std::size_t b, std::size_t from)
    {
        if (from < blocks_[b].size())
            TagRun(blocks_[b].data() + from, blocks_[b].size() - from, SlotHint{tagOf_[b], static_cast<std::uint32_t>(from)});
    }
    // Writes the hints of n slots that lie in one block from the place `first` on.
    void TagRun(const T* from, std::size_t n, SlotHint first)
    {
        if constexpr (requires { tags_.SetRun(from, n, first); }) {
            // A policy that can write a run of hints at once (and fetch ahead) does so.
            tags_.SetRun(from, n, first);
        } else if constexpr (!std::is_same_v<Tags, NoSlotTags>) {
            for (std::size_t i = 0; i < n; ++i) tags_.Set(from[i], {first.tag, first.offset + static_cast<std::uint32_t>(i)});
        }
    }

    void NewLastBlock()
    {
        ReserveBlock();
        blocks_.emplace_back();
        const std::uint32_t tag = TakeTag();
        tagOf_.push_back(tag);
        blockOfTag_[tag] = static_cast<std::uint32_t>(blocks_.size() - 1);
        start_.push_back(static_cast<std::uint32_t>(size_)); // it begins after every slot
        Guess();
    }

    // Block and offset of index i (i < size()): the block the mean block size gives, checked
    // against its first index and the next block's, a few steps on when the guess was near, a
    // binary search over the first indexes when it was far off.
    Place Locate(std::size_t i) const
    {
        const std::size_t n = start_.size();
        const std::uint32_t* start = start_.data();
        std::size_t b = std::min<std::size_t>(n - 1, static_cast<std::size_t>((static_cast<std::uint64_t>(i) * guess_) >> 32));
        for (int step = 0; step < 4; ++step) {
            if (start[b] > i) --b; // start[0] is 0: never below the first block
            else if (b + 1 < n && start[b + 1] <= i) ++b;
            else return {b, i - start[b]};
        }
        b = static_cast<std::size_t>(std::upper_bound(start, start + n, i) - start) - 1;
        return {b, i - start[b]};
    }
    // Slots in the blocks before block b.
    std::size_t Prefix(std::size_t b) const { return start_[b]; }
    // Block b took or gave up slots: the blocks after it begin that much later (four first indexes
    // to a step).
    void Add(std::size_t b, std::ptrdiff_t delta)
    {
        using Four = std::uint32_t __attribute__((vector_size(16)));
        const auto d = static_cast<std::uint32_t>(delta); // wraps: adding it takes one away
        const Four dd = {d, d, d, d};
        std::uint32_t* start = start_.data();
        const std::size_t n = start_.size();
        std::size_t k = b + 1;
        for (; k + 4 <= n; k += 4) {
            Four v;
            std::memcpy(&v, start + k, sizeof v);
            v += dd;
            std::memcpy(start + k, &v, sizeof v);
        }
        for (; k < n; ++k) start[k] += d;
        Guess();
    }
    // The guess of Locate: blocks per slot, in units of 2^-32.
    void Guess() { guess_ = size_ ? (static_cast<std::uint64_t>(blocks_.size()) << 32) / size_ : 0; }
    // Every block's first index and tag anew (the arrays have room: ReserveBlock).
    void Rebuild()
    {
        for (std::size_t b = 0; b < blocks_.size(); ++b) blockOfTag_[tagOf_[b]] = static_cast<std::uint32_t>(b);
        start_.resize(blocks_.size());
        std::size_t at = 0;
        for (std::size_t b = 0; b < blocks_.size(); ++b) {
            start_[b] = static_cast<std::uint32_t>(at);
            at += blocks_[b].size();
        }
        Guess();
    }

    void Split(std::size_t b)
    {
        std::vector<T> upper;
        ReserveBlock();
        std::vector<T>& block = blocks_[b];
        const auto half = static_cast<std::ptrdiff_t>(block.size() / 2);
        upper.assign(std::make_move_iterator(block.begin() + half), std::make_move_iterator(block.end()));
        // Nothing below allocates: a failed allocation above leaves the sequence as it was.
        block.erase(block.begin() + half, block.end());
        block.shrink_to_fit(); // allocates, but a failure only leaves the room (libstdc++ catches it)
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(upper));
        tagOf_.insert(tagOf_.begin() + static_cast<std::ptrdiff_t>(b) + 1, TakeTag());
        Rebuild();
        TagBlock(b + 1, 0);
    }

    // A small block joins its smaller neighbour when both fit in one block.
    void MergeSmall(std::size_t b)
    {
        std::size_t into = b;
        if (b + 1 < blocks_.size() && blocks_[b].size() + blocks_[b + 1].size() <= MaxBlock / 2) {
            into = b;
        } else if (b > 0 && blocks_[b - 1].size() + blocks_[b].size() <= MaxBlock / 2) {
            into = b - 1;
        } else {
            return;
        }
        std::vector<T>& first = blocks_[into];
        std::vector<T>& second = blocks_[into + 1];
        const std::size_t from = first.size();
        first.insert(first.end(), std::make_move_iterator(second.begin()), std::make_move_iterator(second.end()));
        RemoveBlock(into + 1);
        Rebuild();
        TagBlock(into, from);
    }

    std::vector<std::vector<T>> blocks_;
    std::vector<std::uint32_t> start_; // by block position: the index of its first slot
    std::uint64_t guess_ = 0;          // blocks per slot, in units of 2^-32 (Locate's first guess)
    std::vector<std::uint32_t> tagOf_;      // by block position: its tag
    std::vector<std::uint32_t> blockOfTag_; // by tag: the block's position, or kNoBlock
    std::vector<std::uint32_t> freeTags_;   // tags of removed blocks, for reuse
    [[no_unique_address]] Tags tags_;
    std::size_t size_ = 0;
};
