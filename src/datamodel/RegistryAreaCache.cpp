/*
 * Translates between two numberings of one list: the row indices of the sorted rows the base
 * template holds, and display lines, which add a header per section and leave out the rows of
 * folded sections. The section entries are the state both sides share. Row events keep their
 * counts in step with the rows, and the line lookups add those counts up on each call, so no
 * position is stored that could go stale. Folding, or a change in the set of sections, ends in a
 * reset notice once the cache is ready.
 */
#include "RegistryAreaCache.h"

#include "DSConnectionManager.h"

#include <algorithm>
#include <utility>

namespace {
// While set on this thread, GetRowCount answers the number of rows: the template's own bounds
// checks of SelectRow and the searches work on row indices. Set only around calls that send no
// notice, so no listener ever reads the row count as a line count.
thread_local int tRowIndexMode = 0;

// Counts depth instead of setting a flag, so a nested scope cannot end the mode of the outer one.
// Copying is deleted because a copy would count down a second time.
struct RowIndexMode {
    RowIndexMode() { ++tRowIndexMode; }
    ~RowIndexMode() { --tRowIndexMode; }
    RowIndexMode(const RowIndexMode&) = delete;
    RowIndexMode& operator=(const RowIndexMode&) = delete;
};
} // namespace

RegistryAreaCache::RegistryAreaCache(DSConnectionManager& manager) : DSTableCache(false, manager)
{
    // The colour is loaded before the open, so it is there before any row arrives.
    RegistryAreaRow::LoadColors();
    Open(1);
}

// Closes here, while the section entries and this class's overrides still exist; in the base
// destructor virtual calls would no longer reach them.
RegistryAreaCache::~RegistryAreaCache() { Close(); }

int RegistryAreaCache::CompareKeys(const RegistryAreaRow& a, const RegistryAreaRow& b) const
{
    // Section first keeps the rows of a section next to each other, which Locate and MapIndex rely
    // on. EntryIndex compares names the same way, so entries and rows share one order.
    if (const int c = a.section.compare(b.section); c != 0) return c;
    return a.item_name.compare(b.item_name);
}

// ---- display lines ------------------------------------------------------------------------------

std::int32_t RegistryAreaCache::GetRowCount()
{
    if (tRowIndexMode > 0) return RowCount();
    DSLockGuard lock(GetManager(), "RegistryAreaCache::GetRowCount");
    std::int32_t lines = 0;
    // A header counts even when folded: an unfolded section of 3 rows and a folded one of 2 give 4
    // + 1 = 5 lines.
    for (const SectionEntry& e : sections_) lines += 1 + (e.folded ? 0 : e.count);
    return lines;
}

RegistryAreaCache::Line RegistryAreaCache::Locate(std::int32_t line) const
{
    Line out;
    if (line < 0) return out;
    std::int32_t at = 0;
    std::int32_t rowBase = 0;
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        const SectionEntry& e = sections_[i];
        if (line == at) {
            out.entry = static_cast<std::int32_t>(i);
            out.header = true;
            out.rowIndex = rowBase;
            return out;
        }
        ++at;
        if (!e.folded) {
            if (line < at + e.count) {
                out.entry = static_cast<std::int32_t>(i);
                out.rowIndex = rowBase + (line - at);
                return out;
            }
            at += e.count;
        }
        // Advances for folded sections too: their rows show no lines but still take up row
        // indices.
        rowBase += e.count;
    }
    return out;
}

int RegistryAreaCache::SelectRow(std::int32_t line)
{
    DSLockGuard lock(GetManager(), "RegistryAreaCache::SelectRow");
    const Line l = Locate(line);
    if (l.entry < 0) return 0;
    RowIndexMode rows;
    return DSTableCache::SelectRow(l.rowIndex);
}

std::int32_t RegistryAreaCache::MapIndex(std::int32_t rowIndex)
{
    DSLockGuard lock(GetManager(), "RegistryAreaCache::MapIndex");
    if (rowIndex < 0 || rowIndex >= RowCount()) return -1;
    std::int32_t line = 0;
    std::int32_t rowBase = 0;
    for (const SectionEntry& e : sections_) {
        ++line; // the header
        if (rowIndex < rowBase + e.count) return e.folded ? -1 : line + (rowIndex - rowBase);
        if (!e.folded) line += e.count;
        rowBase += e.count;
    }
    return -1;
}

bool RegistryAreaCache::IsRowChecked(std::int32_t line, bool& folded)
{
    DSLockGuard lock(GetManager(), "RegistryAreaCache::IsRowChecked");
    const Line l = Locate(line);
    if (l.entry < 0 || !l.header) return false;
    folded = sections_[l.entry].folded != 0;
    return true;
}

bool RegistryAreaCache::SetRowChecked(std::int32_t line, bool folded)
{
    DSLockGuard lock(GetManager(), "RegistryAreaCache::SetRowChecked");
    const Line l = Locate(line);
    if (l.entry < 0 || !l.header) return false;
    sections_[l.entry].folded = folded ? 1 : 0;
    // Folding changes the line count without any row changing, so no row notice would tell the
    // listeners.
    if (IsReady()) NotifyReset();
    return true;
}

void RegistryAreaCache::SetAllChecked(bool folded)
{
    DSLockGuard lock(GetManager(), "RegistryAreaCache::SetAllChecked");
    // Marks every section first, so listeners get a single reset and not one per section.
    for (SectionEntry& e : sections_) e.folded = folded ? 1 : 0;
    if (IsReady()) NotifyReset();
}

int RegistryAreaCache::GetRowCommand(std::int32_t line)
{
    DSLockGuard lock(GetManager(), "RegistryAreaCache::GetRowCommand");
    const Line l = Locate(line);
    if (l.entry < 0 || !l.header) return ItemCommand;
    SectionEntry& e = sections_[l.entry];
    e.folded = e.folded ? 0 : 1;
    if (IsReady()) NotifyReset();
    return 0;
}

std::uint32_t RegistryAreaCache::GetRowId(std::int32_t rowIndex)
{
    // The argument is a row index already, so nothing is translated; the mode only makes the
    // bounds check count rows.
    RowIndexMode rows;
    return DSTableCache::GetRowId(rowIndex);
}

std::int32_t RegistryAreaCache::FindPrefix(const QString& text, std::int32_t start)
{
    // Lets the search reach rows of folded sections, whose indices may lie beyond the number of
    // lines.
    RowIndexMode rows;
    return DSTableCache::FindPrefix(text, start);
}

std::int32_t RegistryAreaCache::FindExact(const QString& text, std::int32_t start)
{
    RowIndexMode rows;
    return DSTableCache::FindExact(text, start);
}

std::vector<SectionEntry> RegistryAreaCache::GetSections() const
{
    DSLockGuard lock(GetManager(), "RegistryAreaCache::GetSections");
    // The copy is made before the guard is released, so the caller never reads the live entries.
    return sections_;
}

std::int32_t RegistryAreaCache::GetItemCount()
{
    DSLockGuard lock(GetManager(), "RegistryAreaCache::GetItemCount");
    return RowCount();
}

// ---- sections -----------------------------------------------------------------------------------

std::int32_t RegistryAreaCache::EntryIndex(const QString& section, bool& found) const
{
    // When the name is missing, the result is the place where inserting it keeps the entries
    // sorted.
    auto it = std::lower_bound(sections_.begin(), sections_.end(), section,
                               [](const SectionEntry& e, const QString& s) { return e.name.compare(s) < 0; });
    found = it != sections_.end() && it->name == section;
    return static_cast<std::int32_t>(it - sections_.begin());
}

bool RegistryAreaCache::AddToSection(const QString& section)
{
    bool found = false;
    const std::int32_t i = EntryIndex(section, found);
    if (found) {
        ++sections_[i].count;
        return false;
    }
    // A new section starts folded with its first row counted.
    sections_.insert(sections_.begin() + i, SectionEntry{1, 1, section});
    return true;
}

bool RegistryAreaCache::RemoveFromSection(const QString& section)
{
    bool found = false;
    const std::int32_t i = EntryIndex(section, found);
    if (!found) return false;
    if (sections_[i].count > 1) {
        --sections_[i].count;
        return false;
    }
    // The entry goes with its last row, so no count stays at 0 and a header always has a first row
    // to stand for.
    sections_.erase(sections_.begin() + i);
    return true;
}

// ---- row events (messaging thread, lock held) -----------------------------------------------------

void RegistryAreaCache::OnBegin()
{
    // The load that follows counts its rows anew. The fold marks go with the entries, so every
    // section starts folded again.
    sections_.clear();
    DSTableCache::OnBegin();
}

int RegistryAreaCache::InsertRow(RegistryAreaRow& row)
{
    // The section first, so a listener that reads the lines during the insert notice sees them
    // already counted.
    const bool added = AddToSection(row.section);
    const int done = DSTableCache::InsertRow(row);
    if (added && IsReady()) NotifyReset();
    return done;
}

int RegistryAreaCache::DeleteRow(const RegistryAreaRow& row) { return DeleteRowById(row.id); }

int RegistryAreaCache::DeleteRowById(std::uint32_t rowId)
{
    const std::int32_t o = FindIdIndex(rowId);
    if (o < 0) return 0;
    // Must come before EraseAt: afterwards index o no longer names this row, and a listener
    // reading lines during the delete notice would still find it counted.
    const bool removed = RemoveFromSection(RowAt(o).section);
    EraseAt(o); // a delete notice when ready
    if (removed && IsReady()) NotifyReset();
    return 1;
}

int RegistryAreaCache::UpdateRow(RegistryAreaRow& row)
{
    if (!IsSorted()) {
        // While loading the rows are unsorted: find the row by its id; REPLEND places it.
        const std::int32_t o = FindIdIndex(row.id);
        // An id not seen before is taken as an insert, which also counts its section.
        if (o < 0) return InsertRow(row);
        if (RowAt(o).section != row.section) {
            RemoveFromSection(RowAt(o).section);
            AddToSection(row.section);
        }
        MutableRow(o) = std::move(row);
        return 1;
    }

    const std::int32_t count = RowCount();
    // The place the new key belongs. If the row with this id already stands there it is
    // overwritten; otherwise it is put in or moved.
    const std::int32_t p = LowerBound(row);
    bool sectionsChanged = false;
    if (p < count && RowAt(p).id == row.id) {
        // In place. The section may still have changed (the neighbours allow it): the counts
        // follow the row all the same.
        if (RowAt(p).section != row.section) {
            // Both calls always run, since |= does not stop at a true left side. They must precede
            // the assignment below, which overwrites the old section name.
            sectionsChanged |= RemoveFromSection(RowAt(p).section);
            sectionsChanged |= AddToSection(row.section);
        }
        MutableRow(p) = std::move(row);
        if (IsReady()) {
            NotifyUpdate(p);
            if (sectionsChanged) NotifyReset();
        }
        return 1;
    }

    const std::int32_t o = FindIdIndex(row.id);
    if (o < 0) {
        sectionsChanged = AddToSection(row.section);
        PlaceAt(p, row);
        if (sectionsChanged && IsReady()) NotifyReset();
        return 1;
    }

    if (RowAt(o).section != row.section) {
        sectionsChanged |= RemoveFromSection(RowAt(o).section);
        sectionsChanged |= AddToSection(row.section);
    }
    std::int32_t first, last;
    // Taking the row out shifts the later ones down, so its target is p - 1. From o = 1 to p = 4,
    // rows 2 and 3 move to 1 and 2, and the row lands at 3. With o = 1 and p = 2 nothing shifts
    // and it is rewritten in place.
    if (o < p) {
        for (std::int32_t i = o; i < p - 1; ++i) MutableRow(i) = std::move(MutableRow(i + 1));
        MutableRow(p - 1) = std::move(row);
        first = o;
        last = p - 1;
    } else {
        // Moving towards the front, the target stays p. From o = 4 to p = 1, rows 3, 2 and 1 move
        // to 4, 3 and 2, last one first so that none is overwritten before it is moved.
        for (std::int32_t i = o; i > p; --i) MutableRow(i) = std::move(MutableRow(i - 1));
        MutableRow(p) = std::move(row);
        first = p;
        last = o;
    }
    if (IsReady()) {
        // The range covers each index whose row changed, both ends included.
        NotifyMove(first, last);
        if (sectionsChanged) NotifyReset();
    }
    return 1;
}
