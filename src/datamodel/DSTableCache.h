#pragma once
// The table cache: a live, sorted, local copy of one Data-Server table (or a key range of it) for
// one row type. It receives the subscription's events on the messaging thread with the Data-Server
// lock held, keeps its rows in key order, tells its listeners about every change and answers the
// list windows' questions on the user-interface thread.
//
// An instance supplies the row type, the texts of its open request, the key order (CompareKeys),
// optionally the key range, the search text, the cell texts and overrides of the row operations.
//
// Row type requirements: a public `std::uint32_t id` (the Data-Server row id), a constructor from a
// RowReader that reads the fields in the order of the field list, copy and move; value-form rows
// also need a default constructor (the current row before the first selection).
//
// Order. Rows are kept in the instance's key order with the row id as the last tie-break, so the
// order is total: an unchanged row is always found at its own place, and of two rows with equal
// keys the one with the smaller id comes first.
//
// Loading. From BEGIN or REPLBEGIN to REPLEND the cache is not ready: rows are appended without
// searching and nobody is told; changes of that time find their row by id (never by binary search
// over the unsorted rows), so no row is lost or kept twice. REPLEND sorts once and sends one reset.
// Caches that set SetSortedWhileLoading place every row at its sorted place at all times.
//
// Locking. The events, the row operations and every notice run with the Data-Server lock held (the
// dispatcher takes it). SelectRow, IndexOfId, FindPrefix, FindExact, FindByKey take it themselves;
// the plain readers (GetRowCount, GetRowId, GetCurrentId, the cell texts) do not: a caller that
// needs several answers to agree holds the lock around them.
#include "CacheSemaphore.h"
#include "DSTableBase.h"
#include "RowFreeList.h"
#include "RowIdIndex.h"
#include "RowReader.h"
#include "RowSequence.h"
#include "RowRecord.h"
#include "SortedRuns.h"
#include "XHandle.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

class CurRate;

enum class RowStorage { Pointer, Value };

namespace vorna::detail {
// "Table %s - Open %s.\n" and "Table %s - Synchronized\n".
void TraceTableOpen(const std::string& table, std::int32_t kind);
void TraceTableSynchronized(const std::string& table);
// "Data Server Error:\n\n" and the server's 8-bit text, to the error sink.
void ReportTableError(const char* text);
// The Data Server's messaging address ([ROOT] DS of the messaging configuration).
std::string DataServerAddress();
// Writes an 8-bit key-range bound into a range buffer (DSTableCache::RangeBufferSize bytes), cut to
// fit and ended by a 0 byte; returns the buffer.
const char* PutRangeBound(char* buffer, const std::string& bound);
// A row text begins with the typed text: full case folding, and A-Z folding only.
bool StartsWithNoCase(QStringView text, QStringView typed);
bool StartsWithFoldAZ(QStringView text, QStringView typed);

// The sort at the end of a load whose rows were not kept in runs as they came (SortedRuns.h: a
// load into a cache that held rows, or one that changed while it came, or a cache of rows kept by
// value). A million rows sorted through pointers spend their time waiting for memory: each
// comparison reaches two rows anywhere in the heap. Large loads are therefore sorted in two steps
// that keep the rows compared in the processor's cache: every row is first
// placed in one of many buckets by a binary search over a sorted sample of the rows (the rows are
// read once, in the order they are stored), then each bucket, small enough to stay in the cache,
// is sorted on its own. Several processors share every step: each finds the buckets of its own
// share of the rows and moves them to their buckets, then sorts whole buckets. The comparator only
// reads rows, so the helper threads need no lock of their own.
//
// Every sort here tells `placed(index, slots, count)` where its sorted slots end up: slots[0 ..
// count) are the final slots index .. index + count, each range told once, possibly from several
// threads at once (for different ranges). The table cache takes the rows' ids for their hints
// there, while a bucket's rows are still in the processor's cache, instead of in a pass over all
// rows afterwards.
template <class T, class Cmp, class Placed>
void SortPointers(T* first, std::size_t n, Cmp cmp, Placed placed)
{
    // About 2,048 rows per bucket; a sample of eight rows per bucket gives the bounds.
    constexpr std::size_t kOversample = 8;
    const std::size_t buckets = std::clamp<std::size_t>(n / 2048, 2, 1u << 15);
    const std::size_t samples = buckets * kOversample;
    const std::size_t stride = n / samples;
    std::vector<T> sample;
    sample.reserve(samples);
    for (std::size_t i = 0; i < samples; ++i) sample.push_back(first[i * stride + (i * 7919) % stride]);
    std::sort(sample.begin(), sample.end(), cmp);
    std::vector<T> bounds; // bucket b holds the rows from bounds[b - 1] up to, not with, bounds[b]
    bounds.reserve(buckets - 1);
    for (std::size_t b = 1; b < buckets; ++b) bounds.push_back(sample[b * kOversample]);

    // Each share of the rows counts its rows per bucket; a share's rows of a bucket go to that
    // bucket after those of the shares before it.
    const unsigned threads = SortThreads();
    const std::size_t shares = threads < 2 ? 1 : threads;
    auto shareBegin = [&](std::size_t s) { return n * s / shares; };
    std::vector<std::uint16_t> bucketOf(n);
    std::vector<std::vector<std::size_t>> next(shares, std::vector<std::size_t>(buckets, 0));
    RunInParts(shares, threads, [&](std::size_t s) {
        std::vector<std::size_t>& count = next[s];
        for (std::size_t i = shareBegin(s); i < shareBegin(s + 1); ++i) {
            const auto b = static_cast<std::size_t>(std::upper_bound(bounds.begin(), bounds.end(), first[i], cmp) - bounds.begin());
            bucketOf[i] = static_cast<std::uint16_t>(b);
            ++count[b];
        }
    });
    std::vector<std::size_t> start(buckets + 1, 0);
    for (std::size_t b = 0, at = 0; b < buckets; ++b) {
        start[b] = at;
        for (std::size_t s = 0; s < shares; ++s) {
            const std::size_t count = next[s][b];
            next[s][b] = at;
            at += count;
        }
    }
    start[buckets] = n;
    std::vector<T> sorted(n);
    RunInParts(shares, threads, [&](std::size_t s) {
        std::vector<std::size_t>& to = next[s];
        for (std::size_t i = shareBegin(s); i < shareBegin(s + 1); ++i) sorted[to[bucketOf[i]]++] = first[i];
    });
    RunInParts(buckets, threads, [&](std::size_t b) {
        T* from = sorted.data() + start[b];
        T* to = sorted.data() + start[b + 1];
        // The bucket's rows are fetched together rather than one miss per comparison.
        for (T* p = from; p != to; ++p) __builtin_prefetch(*p);
        std::sort(from, to, cmp);
        placed(start[b], static_cast<const T*>(from), start[b + 1] - start[b]);
    });
    std::copy(sorted.begin(), sorted.end(), first);
}

// Sorted in parallel pieces that are then merged.
template <class It, class Cmp>
void SortInPieces(It first, It last, Cmp cmp)
{
    const std::size_t n = static_cast<std::size_t>(last - first);
    const unsigned k = SortThreads();
    if (k < 2) {
        std::sort(first, last, cmp);
        return;
    }
    std::vector<It> bounds;
    for (unsigned i = 0; i <= k; ++i) bounds.push_back(first + static_cast<std::ptrdiff_t>(n * i / k));
    RunInParts(k, k, [&](std::size_t i) { std::sort(bounds[i], bounds[i + 1], cmp); });
    while (bounds.size() > 2) {
        std::vector<It> next;
        std::vector<std::size_t> merges;
        std::size_t i = 0;
        for (; i + 2 < bounds.size(); i += 2) {
            next.push_back(bounds[i]);
            merges.push_back(i);
        }
        for (; i < bounds.size(); ++i) next.push_back(bounds[i]);
        RunInParts(merges.size(), k, [&](std::size_t m) {
            const std::size_t j = merges[m];
            std::inplace_merge(bounds[j], bounds[j + 1], bounds[j + 2], cmp);
        });
        bounds.swap(next);
    }
}

template <class It, class Cmp, class Placed = NothingPlaced>
void SortRows(It first, It last, Cmp cmp, Placed placed = {})
{
    using T = typename std::iterator_traits<It>::value_type;
    const std::size_t n = static_cast<std::size_t>(last - first);
    if (n < (std::size_t{1} << 16)) {
        std::sort(first, last, cmp); // small loads fit the cache whole
    } else if constexpr (std::is_pointer_v<T>) {
        SortPointers(&*first, n, cmp, placed);
        return;
    } else {
        SortInPieces(first, last, cmp); // rows kept by value lie side by side already
    }
    if (n) placed(std::size_t{0}, static_cast<const T*>(&*first), n);
}
} // namespace vorna::detail

template <class Row, RowStorage Form>
class DSTableCache : public DSTableBase {
public:
    using RowType = Row;
    using TableCache = DSTableCache;
    static constexpr bool PointerForm = Form == RowStorage::Pointer;
    static constexpr std::size_t RangeBufferSize = 1024;
    // A larger announced count is not trusted for reserving room.
    static constexpr std::uint32_t MaxReserveRows = 1u << 24;

    explicit DSTableCache(bool useSemaphores, DSConnectionManager& manager = TheDSConnectionManager())
        : DSTableBase(manager), useSemaphores_(useSemaphores)
    {
        TableRegistry::Instance().Add(this);
    }

    // Unregisters, closes the subscription (no event reaches the cache after that) and frees the
    // rows. Instances with state of their own call Close() first in their own destructor.
    ~DSTableCache() override
    {
        TableRegistry::Instance().Remove(this);
        Close();
        DSLockGuard lock(GetManager());
        ClearRows();
    }

    // ---- opening and waiting ---------------------------------------------------------------

    void Open(std::int32_t kind) override
    {
        vorna::detail::TraceTableOpen(GetTableName(), kind);
        if (useSemaphores_) {
            syncSemaphore_.TryTake();
            replEndSemaphore_.TryTake();
        }
        char high[RangeBufferSize];
        char low[RangeBufferSize];
        const char* upper = GetRangeHigh(high);
        const char* lower = GetRangeLow(low);
        DSDataSource::Open(vorna::detail::DataServerAddress().c_str(), kind, GetTableName(), GetFieldList(),
                           GetKeyList(), lower, upper, GetOpenFlags(), 0);
    }
    void OpenDynamic() override { Open(DSDataSource::Dynamic); }
    void OpenStatic() override { Open(DSDataSource::Static); }

    // Closes the subscription. A load's helper thread (SortedRuns.h) stops first: destructors close
    // first, and after this no other thread reaches the cache's rows or its key order.
    void Close()
    {
        DSLockGuard lock(GetManager(), "DSTableCache::Close");
        StopLoadRuns();
        DSDataSource::Close();
    }

    // Opens again with the stored kind when the subscription is not closed; the BEGIN that
    // follows clears and reloads the rows.
    void Reopen() override
    {
        DSLockGuard lock(GetManager(), "DSTableCache::Reopen");
        if (GetState() != DSDataSource::Closed) Open(GetKind());
    }

    // 1 when the first SYNCHRONIZED came within ms milliseconds (at once after it came), else 0.
    // Blocks the caller without holding the lock. XHandle code 5 on a cache without semaphores.
    int WaitSynchronized(std::int32_t ms) override { return Wait(syncSemaphore_, ms); }
    // The same for the end of the current load (REPLEND).
    int WaitReplEnd(std::int32_t ms) { return Wait(replEndSemaphore_, ms); }

    bool UsesSemaphores() const { return useSemaphores_; }
    bool IsReady() const { return ready_.load(std::memory_order_acquire); }

    // ---- readers ---------------------------------------------------------------------------

    std::int32_t GetRowCount() override { return static_cast<std::int32_t>(rows_.size()); }

    int SelectRow(std::int32_t index) override
    {
        DSLockGuard lock(GetManager(), "DSTableCache::SelectRow");
        if (index < 0 || index >= GetRowCount()) return 0;
        if constexpr (PointerForm) current_ = rows_[static_cast<std::size_t>(index)].row();
        else current_ = rows_[static_cast<std::size_t>(index)];
        return 1;
    }

    std::int32_t IndexOfId(std::uint32_t rowId) override
    {
        DSLockGuard lock(GetManager(), "DSTableCache::IndexOfId");
        return FindIdIndex(rowId);
    }

    std::int32_t FindPrefix(const QString& text, std::int32_t start) override
    {
        return Search(start, [&](const Row& row) { return PrefixMatches(SearchText(row), text); });
    }
    std::int32_t FindExact(const QString& text, std::int32_t start) override
    {
        return Search(start, [&](const Row& row) { return SearchText(row) == QStringView(text); });
    }

    // Pointer form: the id beside the row in its place, the row itself not reached.
    std::uint32_t GetRowId(std::int32_t index) override
    {
        if (index < 0 || static_cast<std::size_t>(index) >= rows_.size()) return 0;
        return rows_[static_cast<std::size_t>(index)].id;
    }

    // Pointer form: -1 when no row is current. Value form: the id of the current copy.
    std::int32_t GetCurrentId() override
    {
        const Row* row = CurrentRow();
        return row ? static_cast<std::int32_t>(row->id) : -1;
    }

    void GetCellText(std::int32_t column, QString& text, const CurRate*) override
    {
        if (const Row* row = CurrentRow()) FormatCell(*row, column, text);
    }
    void GetListCellText(std::int32_t column, QString& text, const CurRate* viewRate) override
    {
        if (const Row* row = CurrentRow()) FormatListCell(*row, column, text, viewRate);
    }
    int IsCellEmphasized(std::int32_t column) override
    {
        const Row* row = CurrentRow();
        return row ? row->TestAttribute(column) : 0;
    }
    void ExportCurrentRow(CFEDataObject& object, void* context) override
    {
        if (const Row* row = CurrentRow()) row->ExportTo(object, context);
    }

    // The row is copied under the lock and handed over outside it: the clipboard and the drag
    // belong to the user-interface thread and must not run while the messaging thread waits.
    int CopyRowToClipboard(std::int32_t index, void* context) override
    {
        std::optional<Row> copy = CopyOfRow(index);
        if (!copy) return 0;
        copy->CopyToClipboard(nullptr, context);
        return 1;
    }
    int StartRowDrag(std::int32_t index, void* context) override
    {
        std::optional<Row> copy = CopyOfRow(index);
        if (!copy) return 0;
        copy->StartDrag(nullptr, context);
        return 1;
    }

    int PasteFromClipboard(std::intptr_t) override { return 0; }
    bool CanPasteFromClipboard() override { return false; }
    std::int32_t GetColorGroup() override { return 42; }
    void RefreshColors() override {}
    std::uint32_t GetCellTextColor(std::int32_t) override { return 0; }

    // Under the lock: binary search for a row whose key equals the key of `row`; copies it into
    // `row` and returns 1, else 0.
    virtual int FindByKey(Row& row)
    {
        DSLockGuard lock(GetManager(), "DSTableCache::FindByKey");
        const std::int32_t i = FindKeyIndex(row);
        if (i < 0) return 0;
        row = Ref(rows_[static_cast<std::size_t>(i)]);
        return 1;
    }

    // The key range; each writes its bound into the 1024-byte buffer and returns it, or returns
    // null for an open end. Default: the whole table.
    virtual const char* GetRangeLow(char*) { return nullptr; }
    virtual const char* GetRangeHigh(char*) { return nullptr; }

    // The memory the rows' order and the id index hold, in bytes (the rows themselves lie in the
    // row pool of their type; in the value form, in the order).
    struct StorageBytes {
        std::size_t order = 0;
        std::size_t index = 0;
    };
    StorageBytes GetStorageBytes() const { return {rows_.bytes(), idMap_.Bytes()}; }

    // Key order of the instance (no id tie-break).
    bool Less(const Row& a, const Row& b) const { return CompareKeys(a, b) < 0; }

    // Caller holds the lock; index in range.
    const Row& RowAt(std::int32_t index) const { return Ref(rows_[static_cast<std::size_t>(index)]); }
    // The current row: pointer form null when none (never a deleted row).
    const Row* CurrentRow() const
    {
        if constexpr (PointerForm) return current_;
        else return &current_;
    }

    // ---- Data-Server events (messaging thread, lock held) -----------------------------------

    void OnBegin() override
    {
        ClearRows();
        if (IsReady()) NotifyReset();
    }
    void OnBegin2() override { ready_.store(false, std::memory_order_release); }
    // The server announces how many rows the load brings: room is made for them at once. Pointer
    // form, a load of several runs into an empty cache: mapping fresh memory is most of the cost
    // of such a load's first rows, so the load's helper thread (SortedRuns.h) makes the id index's
    // table for them, then the row pool's blocks they lack, while the first rows come into a
    // small table and the pool as it is.
    void OnBeginInfo(std::uint32_t count, const char*) override
    {
        if (count == 0 || count > MaxReserveRows) return;
        rows_.reserve(count);
        if constexpr (PointerForm) {
            if (!loadRuns_.Active() || count < 2 * loadRuns_.RunLength()) {
                idMap_.Reserve(count);
                loadRuns_.Reserve(count);
                return;
            }
            idMap_.Reserve(std::min<std::size_t>(count, SmallIndexRows));
            auto& pool = RowFreeList<Row>::Instance();
            const std::size_t free = pool.FreeCount();
            const std::size_t poolRows = pool.HeldCount() + (count > free ? count - free : 0);
            loadRuns_.Reserve(count, [this, count, poolRows](const std::function<bool()>& more) {
                auto table = RowIdIndex<Row>::MakeTable(count);
                {
                    std::lock_guard<std::mutex> lock(builtIndex_.mutex);
                    builtIndex_.table = std::move(table);
                }
                builtIndex_.ready.store(true, std::memory_order_release);
                RowFreeList<Row>::Instance().Prepare(poolRows, more);
            });
        }
    }
    void OnReplBegin() override { ready_.store(false, std::memory_order_release); }

    void OnAddRow(RowReader& reader) override
    {
        PrefetchEntry(reader.GetRowId());
        Row row(reader);
        if (reader.Failed()) return DropFailedRow("add", reader);
        InsertRow(row);
    }
    void OnUpdateRow(RowReader& reader) override
    {
        PrefetchHeld(reader.GetRowId());
        Row row(reader);
        if (reader.Failed()) return DropFailedRow("update", reader);
        UpdateRow(row);
    }
    // A delete may carry the row id alone, so its fields are never read: the value form hands
    // DeleteRow the cache's own copy of the row (DeletedRow), on whose values its filters decide.
    void OnDeleteRow(RowReader& reader) override
    {
        if constexpr (PointerForm) {
            DeleteRowById(reader.GetRowId());
        } else {
            Row row;
            DeletedRow(reader.GetRowId(), row);
            DeleteRow(row);
        }
    }
    void OnReplEnd() override
    {
        if (rows_.size() >= 2 && !sortedWhileLoading_) {
            if constexpr (PointerForm) {
                SortLoad();
            } else {
                rows_.sort([](auto first, auto last, auto less, auto placed) { vorna::detail::SortRows(first, last, less, placed); },
                           [this](const Slot& a, const Slot& b) { return Before(Ref(a), Ref(b)); });
            }
        }
        StopLoadRuns();
        DropBuiltIndex();
        if constexpr (PointerForm) loadRows_.GiveBack();
        if (useSemaphores_) replEndSemaphore_.Release();
        ready_.store(true, std::memory_order_release);
        NotifyReset();
    }
    void OnSynchronized() override
    {
        if (traceSynchronized_) vorna::detail::TraceTableSynchronized(GetTable());
        if (useSemaphores_) syncSemaphore_.Release();
    }
    // The error goes to the error sink, which shows it on the user-interface thread; the rows and
    // flags stay as they are.
    void OnError(const char* text) override { vorna::detail::ReportTableError(text); }

    // ---- row operations (lock held); instances override them to filter or convert ----------

    // Places a new row (the row may be left moved-from). Returns 1 when placed.
    virtual int InsertRow(Row& row)
    {
        if (!IsSorted()) return AppendRow(row);
        if constexpr (PointerForm) {
            // One look-up of the id enters the row, or finds the row held with that id, which
            // then changes instead (a second ADD of an id is not kept twice).
            loadRuns_.Stop(); // the rows no longer follow the runs
            auto& pool = RowFreeList<Row>::Instance();
            Row* r = pool.New(std::move(row));
            bool entered = false;
            std::int32_t index = 0;
            try {
                entered = idMap_.TryInsert(r->id, Near(r)).second;
                if (!entered) {
                    const int done = ApplyUpdate(*r);
                    pool.Delete(r);
                    return done;
                }
                // The index entry first: placing the row writes its hint there.
                index = LowerBound(*r);
                rows_.insert(static_cast<std::size_t>(index), Slot(r));
            } catch (...) {
                if (entered) idMap_.Erase(r->id);
                pool.Delete(r);
                throw;
            }
            if (IsReady()) NotifyInsert(index);
            return 1;
        }
        return PlaceAt(LowerBound(row), row);
    }
    // Changes a row, moving it when its key changed; inserts it when its id is not held.
    virtual int UpdateRow(Row& row) { return ApplyUpdate(row); }
    // The value-form delete event: removes the row with the id of `row`.
    virtual int DeleteRow(const Row& row) { return DeleteRowById(row.id); }
    // Value form: the row a delete event of that id stands for, into a default row: the row as
    // this cache holds it, else the default row with that id (a cache whose rows are not its
    // table's rows one by one then still finds its own by the id).
    virtual void DeletedRow(std::uint32_t rowId, Row& row)
    {
        const std::int32_t o = FindIdIndex(rowId);
        if (o >= 0) row = RowAt(o);
        else row.id = rowId;
    }
    // Removes the row with that id; 0 when it is not held.
    virtual int DeleteRowById(std::uint32_t rowId)
    {
        if constexpr (PointerForm) {
            // One look-up of the id finds the row and, at its end, removes its entry.
            auto* e = idMap_.FindEntry(rowId);
            if (!e) return 0;
            PrefetchRow(*e); // the row goes back to the pool below
            const std::int32_t o = PlaceOf(*e);
            if (o < 0) return 0;
            EraseAt(o, e);
            return 1;
        } else {
            const std::int32_t o = FindIdIndex(rowId);
            if (o < 0) return 0;
            EraseAt(o);
            return 1;
        }
    }

protected:
    // The open request's texts.
    virtual const char* GetTableName() const = 0;
    virtual const char* GetFieldList() const = 0;
    virtual const char* GetKeyList() const = 0;
    virtual std::uint32_t GetOpenFlags() const { return 0; }
    // Three-way key order (negative, 0, positive). Must be a strict weak order and never throw.
    virtual int CompareKeys(const Row& a, const Row& b) const = 0;
    // Pointer form, optional, set in the instance's constructor: a prefix of a row's key whose order
    // agrees with CompareKeys (a smaller prefix: an earlier key; equal keys: equal prefixes), packed
    // with a KeyPrefixWriter (KeyPrefix.h). A load's sorts compare prefixes first; only equal prefixes
    // ask CompareKeys, so a prefix that holds most of the key spares most of the rows' reads.
    // Nothing is kept after the sort.
    using KeyPrefix = vorna::detail::KeyPrefixBits (*)(const Row&);
    using KeyPrefixWriter = vorna::detail::KeyPrefixWriter;
    void SetKeyPrefix(KeyPrefix prefix) { keyPrefix_ = prefix; }
    // The first 16 bytes of a text (ending at its 0), 0 after its end: the order agrees with
    // strcmp's. Reads no byte past the text's end.
    static vorna::detail::KeyPrefixBits TextPrefix(const char* text)
    {
        KeyPrefixWriter w;
        for (int i = 0; i < 16 && text[i] != 0; ++i) w.Bits(static_cast<unsigned char>(text[i]), 8);
        return w.Take();
    }
    // The text FindPrefix and FindExact compare with; default the empty text.
    virtual QStringView SearchText(const Row&) const { return {}; }
    virtual bool PrefixMatches(QStringView rowText, QStringView typed) const
    {
        return vorna::detail::StartsWithNoCase(rowText, typed);
    }
    // Cell texts; the defaults leave the text as it was.
    virtual void FormatCell(const Row&, std::int32_t, QString&) const {}
    virtual void FormatListCell(const Row&, std::int32_t, QString&, const CurRate*) const {}

    // Set in the constructor: every row goes to its sorted place, also during a load.
    void SetSortedWhileLoading(bool on) { sortedWhileLoading_ = on; }
    // Set in the constructor: SYNCHRONIZED writes its trace.
    void SetTraceSynchronized(bool on) { traceSynchronized_ = on; }

    // Helpers for instances, lock held.
    bool IsSorted() const { return IsReady() || sortedWhileLoading_; }
    // The first place whose row does not sort before `row` (key, then id).
    std::int32_t LowerBound(const Row& row) const
    {
        return static_cast<std::int32_t>(
            rows_.lower_bound(row, [this](const Slot& s, const Row& r) { return Before(Ref(s), r); }));
    }
    // The first row whose key equals the key of `key`, or -1.
    std::int32_t FindKeyIndex(const Row& key) const
    {
        if (IsSorted()) {
            const std::size_t i =
                rows_.lower_bound(key, [this](const Slot& s, const Row& r) { return CompareKeys(Ref(s), r) < 0; });
            if (i < rows_.size() && CompareKeys(Ref(rows_[i]), key) == 0) return static_cast<std::int32_t>(i);
            return -1;
        }
        return ScanFor([&](const Row& r) { return CompareKeys(r, key) == 0; });
    }
    // The place of the row with that id, or -1.
    std::int32_t FindIdIndex(std::uint32_t rowId) const
    {
        if constexpr (PointerForm) {
            const auto* e = idMap_.FindEntry(rowId);
            return e ? PlaceOf(*e) : -1;
        } else {
            return ScanFor([&](const Row& r) { return r.id == rowId; });
        }
    }
    // Inserts the row at `index` (its sorted place) and tells the listeners when ready.
    int PlaceAt(std::int32_t index, Row& row)
    {
        InsertSlot(index, row);
        if (IsReady()) NotifyInsert(index);
        return 1;
    }
    // Removes row `index`; the listeners hear of it when ready. While the rows are unsorted the
    // last row takes the freed place (the order is made at REPLEND).
    void EraseAt(std::int32_t index) { EraseAt(index, nullptr); }

private:
    // Pointer form: `entry`, when given, is the row's id-index entry, found a moment ago. The
    // entry goes before the listeners hear of the delete (they may enter rows), the row after.
    void EraseAt(std::int32_t index, typename RowIdIndex<Row>::Entry* entry)
    {
        const auto at = static_cast<std::size_t>(index);
        StopLoadRuns();
        Slot gone;
        if (IsSorted()) gone = rows_.erase(at);
        else gone = rows_.swap_remove(at);
        if constexpr (PointerForm) {
            if (entry) idMap_.EraseEntry(entry);
            else idMap_.Erase(gone.id);
        }
        if (IsReady()) NotifyDelete(index);
        if constexpr (PointerForm) {
            if (current_ == gone.row()) current_ = nullptr;
            RowFreeList<Row>::Instance().Delete(gone.row());
        }
    }

protected:

    // What a change did to the held row of a sorted cache: the row after the change, and whether
    // it kept its place among the other rows (then every subset of the rows, in the same order,
    // keeps it there too).
    struct Changed {
        const Row* held = nullptr;
        bool placeKept = false;
    };
    // The update of the row operations on a sorted cache, telling what it did.
    int UpdateHeld(Row& row, Changed& changed) { return ApplyUpdate(row, &changed); }
    // Pointer form, ready: this cache follows a change its source just made to a row both hold.
    // `from` is the source's row after the change. This cache's copy held the source's values
    // before it, so a row that kept its place there keeps it here: no key is compared, and the
    // row is copied once, from the source's. Returns 0, with nothing changed, when the row is not
    // held (or its place is not at hand): the caller then updates the usual way.
    int FollowChange(const Row& from, bool placeKept)
    {
        static_assert(PointerForm);
        auto* e = idMap_.FindEntry(from.id);
        if (!e) return 0;
        PrefetchRow(*e);
        const auto w = FindSlot(*e);
        if (!w) return 0;
        Row* held = rows_.at(*w).row();
        e->hint = PackHint(rows_.hint_of(*w));
        const auto o = static_cast<std::int32_t>(rows_.index_of(*w));
        if (placeKept) {
            *held = from;
            if (IsReady()) NotifyUpdate(o);
            return 1;
        }
        const auto p = static_cast<std::int32_t>(
            rows_.lower_bound_near(*w, from, [this](const Slot& s, const Row& r) { return Before(Ref(s), r); }));
        return MoveTo(o, p, from);
    }

private:
    // Pointer form: a row's place in the order keeps the row's id beside the row, so that a list
    // reading ids by place (GetRowId) and a row looked for by its id around its hint compare ids
    // in the order's memory instead of reaching every row. 12 bytes: the pointer lies in two
    // 4-byte halves, so that the slots need no more than 4-byte alignment.
    struct PointerSlot {
        std::uint32_t id = 0;
        std::uint32_t half[2] = {};
        PointerSlot() = default;
        PointerSlot(Row* r, std::uint32_t rowId) : id(rowId) { std::memcpy(half, &r, sizeof r); }
        explicit PointerSlot(Row* r) : PointerSlot(r, r->id) {}
        Row* row() const
        {
            Row* r = nullptr;
            std::memcpy(&r, half, sizeof r);
            return r;
        }
        bool operator==(const PointerSlot&) const = default;
    };
    static_assert(sizeof(PointerSlot) == 12);
    using Slot = std::conditional_t<PointerForm, PointerSlot, Row>;
    // Pointer form: the id index keeps, beside each id, a hint of where the row lies (its block's
    // tag and its offset there), so a row found by its id finds its place with a look around one
    // offset, not a binary search over its key. 22 bits of tag, 10 of offset; the last tag is
    // never given (its last offset would be the index's mark of an empty entry).
    static constexpr std::uint32_t HintOffsetBits = 10;
    static std::uint32_t PackHint(SlotHint h)
    {
        return h.tag < (1u << (32 - HintOffsetBits)) - 1 ? h.tag << HintOffsetBits | h.offset : RowIdIndex<Row>::NoHint;
    }
    static SlotHint UnpackHint(std::uint32_t v)
    {
        return {v >> HintOffsetBits, v & ((1u << HintOffsetBits) - 1)};
    }
    struct IdHints {
        RowIdIndex<Row>* index = nullptr;
        void Set(const PointerSlot& slot, SlotHint h) const { index->SetHint(slot.id, PackHint(h)); }
        // The entries of a run's ids lie anywhere in the index: they are fetched eight ahead, so
        // the misses overlap instead of queueing.
        void SetRun(const PointerSlot* run, std::size_t n, SlotHint first) const
        {
            constexpr std::size_t kEntriesAhead = 8;
            for (std::size_t i = 0; i < std::min(n, kEntriesAhead); ++i) index->Prefetch(run[i].id);
            for (std::size_t i = 0; i < n; ++i) {
                if (i + kEntriesAhead < n) index->Prefetch(run[i + kEntriesAhead].id);
                index->SetHint(run[i].id, PackHint({first.tag, first.offset + static_cast<std::uint32_t>(i)}));
            }
        }
    };
    using Rows = RowSequence<Slot, std::conditional_t<PointerForm, IdHints, NoSlotTags>>;
    static_assert(!PointerForm || Rows::MaxBlock <= (1u << HintOffsetBits));
    auto MakeLoadRuns()
    {
        if constexpr (PointerForm) return RowBefore{this};
        else return NoLoadRuns{};
    }
    Rows MakeRows()
    {
        if constexpr (PointerForm) return Rows(IdHints{&idMap_});
        else return Rows();
    }

    // The id index entry of a row event is fetched while the row is read from the message.
    void PrefetchEntry(std::uint32_t rowId) const
    {
        if constexpr (PointerForm) idMap_.Prefetch(rowId);
    }
    // An update's row is mostly held: its entry is read at once and the place its hint names is
    // fetched while the row is read from the message, so that the row's own memory is the only
    // one the update then waits for (the row is reached through its place).
    void PrefetchHeld(std::uint32_t rowId) const
    {
        if constexpr (PointerForm) {
            if (const auto* e = idMap_.FindEntry(rowId)) {
                rows_.prefetch(UnpackHint(e->hint));
                PrefetchRow(*e);
            }
        }
    }
    // Pointer form: the id index keeps the low half of each row's address (Near); the high half is
    // the one the row pool's rows have mostly in common (that of the row placed last). The address
    // so made only asks the processor to fetch the row ahead: the row is reached through its place,
    // and a guess that missed costs nothing but the fetch.
    std::uint32_t Near(const Row* r)
    {
        const auto address = reinterpret_cast<std::uintptr_t>(r);
        rowHigh_ = address >> 32;
        return static_cast<std::uint32_t>(address);
    }
    void PrefetchRow(const typename RowIdIndex<Row>::Entry& e) const
    {
        __builtin_prefetch(reinterpret_cast<const void*>(rowHigh_ << 32 | e.near));
    }

    static const Row& Ref(const Slot& s)
    {
        if constexpr (PointerForm) return *s.row();
        else return s;
    }
    static Row& Ref(Slot& s)
    {
        if constexpr (PointerForm) return *s.row();
        else return s;
    }

    // Pointer form: the place of the row of an id-index entry, found around its hint; else
    // (a hint not yet written) by its id in a pass over the order.
    std::optional<typename Rows::Where> FindSlot(const typename RowIdIndex<Row>::Entry& e) const
    {
        const std::uint32_t id = e.id;
        return rows_.find_if(UnpackHint(e.hint), [id](const Slot& s) { return s.id == id; });
    }
    std::int32_t PlaceOf(const typename RowIdIndex<Row>::Entry& e) const
    {
        if (auto w = FindSlot(e)) return static_cast<std::int32_t>(rows_.index_of(*w));
        const std::uint32_t id = e.id;
        std::int32_t i = 0;
        std::int32_t found = -1;
        rows_.for_each([&](const Slot& s) {
            if (found < 0 && s.id == id) found = i;
            ++i;
        });
        return found;
    }

    // Key order, then row id: a total order.
    bool Before(const Row& a, const Row& b) const
    {
        const int c = CompareKeys(a, b);
        return c != 0 ? c < 0 : a.id < b.id;
    }

    int Wait(CacheSemaphore& semaphore, std::int32_t ms)
    {
        if (!useSemaphores_) throw XHandle(5, nullptr, 0, nullptr, 16);
        if (!semaphore.Take(ms)) return 0;
        semaphore.Release();
        return 1;
    }

    template <class Match>
    std::int32_t Search(std::int32_t start, Match match)
    {
        DSLockGuard lock(GetManager(), "DSTableCache::Find");
        const std::int32_t count = GetRowCount();
        if (start > count) return -1;
        if (start < 0) start = 0;
        // One pass in order: the first match at or after start, else the first match at all.
        std::int32_t first = -1;
        std::int32_t found = -1;
        std::int32_t i = 0;
        rows_.for_each([&](const Slot& s) {
            if (found < 0 && (first < 0 || i >= start) && match(Ref(s))) {
                if (i >= start) found = i;
                else first = i;
            }
            ++i;
        });
        return found >= 0 ? found : first;
    }

    std::optional<Row> CopyOfRow(std::int32_t index)
    {
        DSLockGuard lock(GetManager(), "DSTableCache::CopyRow");
        if (!SelectRow(index)) return std::nullopt;
        return std::optional<Row>(*CurrentRow());
    }

    // The first place whose row satisfies `match`, in order; -1 when none.
    template <class Match>
    std::int32_t ScanFor(Match match) const
    {
        std::int32_t i = 0;
        std::int32_t found = -1;
        rows_.for_each([&](const Slot& s) {
            if (found < 0 && match(Ref(s))) found = i;
            ++i;
        });
        return found;
    }

    void InsertSlot(std::int32_t index, Row& row)
    {
        if constexpr (PointerForm) {
            loadRuns_.Stop(); // the rows no longer follow the runs
            auto& pool = RowFreeList<Row>::Instance();
            Row* r = pool.New(std::move(row));
            // The index entry first: placing the row writes its hint there.
            bool entered = false;
            try {
                idMap_.Set(r->id, RowIdIndex<Row>::NoHint, Near(r));
                entered = true;
                rows_.insert(static_cast<std::size_t>(index), Slot(r));
            } catch (...) {
                if (entered) idMap_.Erase(r->id);
                pool.Delete(r);
                throw;
            }
        } else {
            rows_.insert(static_cast<std::size_t>(index), std::move(row));
        }
    }
    // While loading: a load fills the blocks to the brim, the sort at its end lays them out again.
    // Pointer form: one look-up of the id enters the row, or finds the row held with that id,
    // which then changes instead (a second ADD of an id). Returns 1.
    int AppendRow(Row& row)
    {
        if constexpr (PointerForm) {
            if (builtIndex_.ready.load(std::memory_order_relaxed)) AdoptBuiltIndex();
            Row* r = loadRows_.New(std::move(row));
            typename RowIdIndex<Row>::Entry* entry = nullptr;
            try {
                const auto [e, entered] = idMap_.TryInsert(r->id, Near(r));
                if (!entered) {
                    const int done = ApplyUpdate(*r);
                    RowFreeList<Row>::Instance().Delete(r);
                    return done;
                }
                entry = e;
                entry->hint = PackHint(rows_.append(Slot(r)));
            } catch (...) {
                if (entry) idMap_.Erase(r->id);
                RowFreeList<Row>::Instance().Delete(r);
                throw;
            }
            loadRuns_.Add(r);
        } else {
            rows_.push_back(std::move(row));
        }
        return 1;
    }

    // Pointer form, the load's end: the rows in order, laid out afresh, with their hints. When
    // every row came in runs (none went or changed its key, the cache held none before) the runs
    // are merged; otherwise, or when a run is not in order, every row is sorted. The hints are
    // gathered as the rows fall in place and written in the id index's order (SetHints).
    void SortLoad()
    {
        if constexpr (PointerForm) {
            const std::size_t n = rows_.size();
            bool merged = loadRuns_.Active() && loadRuns_.Size() == n && n >= loadRuns_.RunLength() && loadRuns_.Finish();
            if (!merged) loadRuns_.Quit();
            auto buffers = loadRuns_.TakeBuffers(n);
            Row** order = buffers.order.get();
            IdHint* hints = buffers.spare.get();
            auto placed = [hints](std::size_t index, Row* const* rows, std::size_t count) {
                for (std::size_t i = 0; i < count; ++i) hints[index + i] = {rows[i]->id, PackHint(Rows::layout_hint(index + i))};
            };
            if (merged) merged = loadRuns_.Merge(order, placed);
            if (!merged) {
                std::size_t i = 0;
                rows_.for_each([&](const Slot& s) { order[i++] = s.row(); });
                vorna::detail::SortRows(order, order + n, RowBefore{this}, placed);
            }
            // The ids beside the rows come from the hints, written at their rows' places.
            rows_.assign_order(order, [hints](std::size_t i, Row* r) { return Slot(r, hints[i].id); });
            idMap_.SetHints(hints, n, [](std::size_t parts, auto work) {
                vorna::detail::RunInParts(parts, vorna::detail::SortThreads(), work);
            });
        }
    }
    void StopLoadRuns()
    {
        if constexpr (PointerForm) loadRuns_.Stop();
    }
    // After the load's helper stopped: a table it made that the load did not take goes.
    void DropBuiltIndex()
    {
        if constexpr (PointerForm) {
            builtIndex_.ready.store(false, std::memory_order_relaxed);
            builtIndex_.table = {};
        }
    }
    // The id index's table the load's helper made: the entries so far move there.
    void AdoptBuiltIndex()
    {
        typename RowIdIndex<Row>::Table table;
        {
            std::lock_guard<std::mutex> lock(builtIndex_.mutex);
            table = std::move(builtIndex_.table);
            builtIndex_.ready.store(false, std::memory_order_relaxed);
        }
        idMap_.Adopt(std::move(table));
    }

    // With `changed`, a sorted cache tells what the change did to its row (Changed).
    int ApplyUpdate(Row& row, Changed* changed = nullptr)
    {
        if (!IsSorted()) {
            // During a load: change the row found by its id in place; REPLEND places it.
            const std::int32_t o = FindIdIndex(row.id);
            if (o < 0) {
                AppendRow(row);
            } else {
                Row& held = Ref(rows_[static_cast<std::size_t>(o)]);
                if constexpr (PointerForm) {
                    // A row whose key changed no longer lies in order in its run; one that keeps
                    // its key keeps its place and its key's prefix (the runs' helper reads no row).
                    if (CompareKeys(held, row) != 0) loadRuns_.Stop();
                }
                held = std::move(row);
            }
            return 1;
        }
        if constexpr (PointerForm) {
            // The held row is reached by its id and its block's tag; a row whose key is unchanged
            // keeps its place, one whose key changed is placed by a search that starts from it.
            if (auto* e = idMap_.FindEntry(row.id)) {
                PrefetchRow(*e); // while its place is looked for
                if (auto w = FindSlot(*e)) {
                    Row* held = rows_.at(*w).row();
                    e->hint = PackHint(rows_.hint_of(*w)); // the offset may have drifted
                    const auto o = static_cast<std::int32_t>(rows_.index_of(*w));
                    if (CompareKeys(*held, row) == 0) {
                        *held = std::move(row);
                        if (changed) *changed = {held, true};
                        if (IsReady()) NotifyUpdate(o);
                        return 1;
                    }
                    const auto p = static_cast<std::int32_t>(
                        rows_.lower_bound_near(*w, row, [this](const Slot& s, const Row& r) { return Before(Ref(s), r); }));
                    return MoveTo(o, p, std::move(row), changed);
                }
            }
        }
        const std::int32_t p = LowerBound(row);
        const std::int32_t count = GetRowCount();
        if (p < count && Ref(rows_[static_cast<std::size_t>(p)]).id == row.id) {
            Row& held = Ref(rows_[static_cast<std::size_t>(p)]);
            held = std::move(row);
            if (changed) *changed = {&held, true};
            if (IsReady()) NotifyUpdate(p);
            return 1;
        }
        const std::int32_t o = FindIdIndex(row.id);
        if (o < 0) {
            PlaceAt(p, row);
            if (changed) *changed = {&RowAt(p), false};
            return 1;
        }
        return MoveTo(o, p, std::move(row), changed);
    }

    // The held row at `o` takes the values of `row` and the place `p` a search gave with the old
    // row still in place.
    template <class Values>
    int MoveTo(std::int32_t o, std::int32_t p, Values&& row, Changed* changed = nullptr)
    {
        if (p == o) {
            Row& held = Ref(rows_[static_cast<std::size_t>(o)]);
            held = std::forward<Values>(row);
            if (changed) *changed = {&held, true};
            if (IsReady()) NotifyUpdate(o);
            return 1;
        }
        // The row leaves its old place and enters the new one; the rows between shift by one.
        const std::int32_t to = o < p ? p - 1 : p;
        Row& held = Ref(rows_.move(static_cast<std::size_t>(o), static_cast<std::size_t>(to)));
        held = std::forward<Values>(row);
        // A row that ends where it was keeps its place among the other rows.
        if (changed) *changed = {&held, to == o};
        if (IsReady()) {
            if (o < p) NotifyMove(o, p - 1);
            else NotifyMove(p, o);
        }
        return 1;
    }

    void ClearRows()
    {
        if constexpr (PointerForm) {
            // First: the last load's helper ends its work for the cache (it never reads a row).
            // The rows that come next, into an empty cache, are kept in runs.
            loadRuns_.Start();
            DropBuiltIndex();
            loadRows_.GiveBack();
            // At once: the pool lays out its free rows afresh when they are all back.
            RowFreeList<Row>::Instance().DeleteEach([this](auto&& visit) {
                rows_.for_each([&](const Slot& s) { visit(s.row()); });
            });
            idMap_.Clear();
            current_ = nullptr;
        }
        rows_.clear();
    }

    void DropFailedRow(const char* kind, const RowReader& reader)
    {
        DSOnlineError("table=%s: %s of row %u does not read; dropped", GetTable().c_str(), kind, reader.GetRowId());
    }

    CacheSemaphore syncSemaphore_;
    CacheSemaphore replEndSemaphore_;
    const bool useSemaphores_;
    std::atomic<bool> ready_{false};
    bool sortedWhileLoading_ = false;
    std::uintptr_t rowHigh_ = 0; // pointer form: the high half of the address of the row placed last
    KeyPrefix keyPrefix_ = nullptr; // set before the first load, only read after
    bool traceSynchronized_ = false;
    // Pointer form: one entry per row (empty in the value form).
    RowIdIndex<Row> idMap_;
    Rows rows_ = MakeRows();
    // Pointer form: the id index's table a load's helper made, until the receiving thread takes it
    // (declared before the helper's LoadRuns, so that it outlives the helper's work for the cache).
    // 2 MiB: the helper's table comes within some 30,000 rows on a quiet machine, and a helper kept
    // waiting for a processor costs one doubling of it (its entries moved) only after 98,304 rows.
    static constexpr std::size_t SmallIndexRows = 1u << 16;
    struct BuiltIndex {
        std::mutex mutex;
        typename RowIdIndex<Row>::Table table;
        std::atomic<bool> ready{false};
    };
    struct NoBuiltIndex {};
    [[no_unique_address]] std::conditional_t<PointerForm, BuiltIndex, NoBuiltIndex> builtIndex_;
    // Pointer form: the rows of a load into an empty cache, sorted in runs as they come.
    struct RowBefore {
        const DSTableCache* cache;
        bool operator()(const Row* a, const Row* b) const { return cache->Before(*a, *b); }
        // Taken by the receiving thread as the row is added (LoadRuns::Add).
        bool HasPrefix() const { return cache->keyPrefix_ != nullptr; }
        vorna::detail::KeyPrefixBits Prefix(const Row* r) const { return cache->keyPrefix_(*r); }
    };
    struct NoLoadRuns {};
    // Pointer form, a load's rows: pooled memory taken a batch at a time, one lock of the pool for
    // many rows; what is left goes back at the load's end.
    struct LoadRows {
        static constexpr std::size_t Batch = 64;
        void* memory[Batch];
        std::size_t next = 0;
        std::size_t count = 0;
        Row* New(Row&& row)
        {
            if (next == count) {
                count = RowFreeList<Row>::Instance().AllocSome(memory, Batch);
                next = 0;
            }
            Row* r = ::new (memory[next]) Row(std::move(row)); // a throw leaves the memory here
            ++next;
            return r;
        }
        void GiveBack() noexcept
        {
            RowFreeList<Row>::Instance().FreeSome(memory + next, count - next);
            next = count = 0;
        }
        ~LoadRows() { GiveBack(); }
    };
    struct NoLoadRows {};
    [[no_unique_address]] std::conditional_t<PointerForm, LoadRows, NoLoadRows> loadRows_;
    using IdHint = typename RowIdIndex<Row>::IdHint;
    [[no_unique_address]] std::conditional_t<PointerForm, vorna::detail::LoadRuns<Row*, RowBefore, IdHint>, NoLoadRuns> loadRuns_{
        MakeLoadRuns()};
    std::conditional_t<PointerForm, Row*, Row> current_{};
};
