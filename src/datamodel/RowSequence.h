#pragma once
// The rows of a table cache in their order: a sequence of short blocks with the blocks' sizes in a
// Fenwick tree, so that reaching, inserting or removing the row at an index costs O(log n) plus
// the shift inside one block, instead of shifting half of a million-row vector on every insert or
// delete. Binary searches go over the blocks' last rows first, then inside one block.
//
// Blocks hold at most MaxBlock slots; a full block is split in two halves, a block that runs
// nearly empty is merged with a neighbour, so a block never lies far from half full. Splits and
// merges rebuild the tree (O(number of blocks)); they come once per hundreds of changes.
//
// Not thread-safe: the table cache calls it under the Data-Server lock.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

template <class T>
class RowSequence {
public:
    // About 8 KiB of slots per block: a pointer form's block is shifted in well under a
    // microsecond, and a value form's large rows still share few moves per change.
    static constexpr std::size_t MaxBlock = std::max<std::size_t>(32, 8192 / sizeof(T));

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
        target.insert(target.begin() + static_cast<std::ptrdiff_t>(p.offset), std::move(value));
        ++size_;
        Add(p.block, 1);
    }

    // Appends; a load fills blocks to the brim, REPLEND's sort lays them out again.
    void push_back(T value)
    {
        if (blocks_.empty() || blocks_.back().size() >= MaxBlock) NewLastBlock();
        blocks_.back().push_back(std::move(value));
        ++size_;
        Add(blocks_.size() - 1, 1);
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
            blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(p.block));
            Rebuild();
        } else if (block.size() < MaxBlock / 8) {
            MergeSmall(p.block);
        }
        return gone;
    }
    T pop_back() { return erase(size_ - 1); }

    void clear()
    {
        blocks_.clear();
        tree_.clear();
        size_ = 0;
    }
    void reserve(std::size_t n) { blocks_.reserve(n / MaxBlock + 1); }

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
    // out half full, leaving room for the inserts that follow.
    template <class Sort, class Less>
    void sort(Sort sortRange, Less less)
    {
        std::vector<T> all;
        all.reserve(size_);
        for (std::vector<T>& block : blocks_)
            for (T& s : block) all.push_back(std::move(s));
        sortRange(all.begin(), all.end(), less);
        blocks_.clear();
        const std::size_t fill = MaxBlock / 2;
        blocks_.reserve(all.size() / fill + 1);
        for (std::size_t at = 0; at < all.size(); at += fill) {
            const std::size_t end = std::min(all.size(), at + fill);
            NewLastBlock();
            blocks_.back().assign(std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(at)),
                                  std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(end)));
        }
        Rebuild();
    }

private:
    struct Place {
        std::size_t block;
        std::size_t offset;
    };

    void NewLastBlock()
    {
        blocks_.emplace_back();
        tree_.push_back(0);
        // The new node covers the blocks (k - lowbit(k), k]; all but itself are summed already.
        const std::size_t k = tree_.size();
        std::size_t sum = 0;
        for (std::size_t j = k - 1; j > k - (k & (~k + 1)); j -= j & (~j + 1)) sum += tree_[j - 1];
        tree_[k - 1] = sum;
    }

    // Block and offset of index i (i < size()): a descent of the tree.
    Place Locate(std::size_t i) const
    {
        std::size_t pos = 0;
        std::size_t step = 1;
        while (step * 2 <= tree_.size()) step *= 2;
        for (; step; step /= 2) {
            if (pos + step <= tree_.size() && tree_[pos + step - 1] <= i) {
                pos += step;
                i -= tree_[pos - 1];
            }
        }
        return {pos, i};
    }
    // Slots in the blocks before block b.
    std::size_t Prefix(std::size_t b) const
    {
        std::size_t sum = 0;
        for (std::size_t k = b; k > 0; k -= k & (~k + 1)) sum += tree_[k - 1];
        return sum;
    }
    void Add(std::size_t b, std::ptrdiff_t delta)
    {
        for (std::size_t k = b + 1; k <= tree_.size(); k += k & (~k + 1))
            tree_[k - 1] = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(tree_[k - 1]) + delta);
    }
    void Rebuild()
    {
        tree_.assign(blocks_.size(), 0);
        for (std::size_t k = 1; k <= tree_.size(); ++k) {
            tree_[k - 1] += blocks_[k - 1].size();
            const std::size_t parent = k + (k & (~k + 1));
            if (parent <= tree_.size()) tree_[parent - 1] += tree_[k - 1];
        }
    }

    void Split(std::size_t b)
    {
        std::vector<T> upper;
        blocks_.reserve(blocks_.size() + 1);
        tree_.reserve(blocks_.size() + 1);
        std::vector<T>& block = blocks_[b];
        const auto half = static_cast<std::ptrdiff_t>(block.size() / 2);
        upper.assign(std::make_move_iterator(block.begin() + half), std::make_move_iterator(block.end()));
        block.erase(block.begin() + half, block.end());
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(upper));
        Rebuild();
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
        first.insert(first.end(), std::make_move_iterator(second.begin()), std::make_move_iterator(second.end()));
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(into) + 1);
        Rebuild();
    }

    std::vector<std::vector<T>> blocks_;
    std::vector<std::size_t> tree_; // tree_[k - 1]: the Fenwick node k over the blocks' sizes
    std::size_t size_ = 0;
};
