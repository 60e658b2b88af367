#pragma once
// A table cache that can feed an attached view: a second cache of the same class, never opened
// itself, that holds only the rows passing a text filter. The view follows its source row by row
// while rows arrive and is rebuilt from scratch whenever the filter changes.
//
// The filter is upper-cased and split into tokens at blanks and tabs; a row passes when every
// token occurs in its upper-cased search text (the row's search fields, SearchTokens). No token
// passes every row.
//
// The source keeps one bit per row id (below a bound) telling whether the view may hold the row:
// set when a row is forwarded, cleared when its delete is. A change that leaves a row out of the
// filter, or a delete, sends nothing to the view while the bit is clear, so the rows outside the
// filter, most of a narrow filter's, cost the view no look-up (a scan in the value form). Ids at or
// above the bound are always forwarded.
//
// Pointer form: a change of a row the view holds and keeps is made once, by the source (one
// look-up of the id, one key compare, the row copied in once); the view then follows its outcome
// (FollowChange): its copy takes the source's new values, and it searches for a new place only
// when the row left its place among the source's rows. A row leaving the view is deleted there by
// its id.
//
// Locking: the row events and the forwarding run on the messaging thread under the Data-Server
// lock. The filter and the view are changed on the user-interface thread, also under that lock,
// so the forwarding never reads a filter or a view that is being changed. The view is called
// inside the same lock.
#include "DSConnectionManager.h"
#include "SearchText.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

template <class Base>
class FilteredCache : public Base {
public:
    using Row = typename Base::RowType;
    using Base::Base;

    ~FilteredCache() override { this->Close(); }

    // Attaching stores the view, empties the filter and rebuilds the view; detaching stores null
    // and empties the filter. The cache does not own its view.
    void AttachView(FilteredCache* view)
    {
        DSLockGuard lock(this->GetManager(), "FilteredCache::AttachView");
        view_ = view;
        SetFilterLocked(QString());
        Refilter();
    }
    void DetachView()
    {
        DSLockGuard lock(this->GetManager(), "FilteredCache::DetachView");
        view_ = nullptr;
        ForgetViewRows();
        SetFilterLocked(QString());
    }
    FilteredCache* GetView() const { return view_; }

    // Upper-cases the text; when it differs from the filter, stores it and rebuilds the view.
    void SetFilterText(const QString& text)
    {
        const QString upper = text.toUpper();
        DSLockGuard lock(this->GetManager(), "FilteredCache::SetFilterText");
        if (upper == filterText_) return;
        SetFilterLocked(upper);
        Refilter();
    }
    QString GetFilterText() const
    {
        DSLockGuard lock(this->GetManager(), "FilteredCache::GetFilterText");
        return filterText_;
    }

    // Rebuilds the view from this cache's rows in one pass: the view is not ready while the rows
    // are appended, then it sorts them and tells its listeners one reset. The whole rebuild holds
    // the lock, so no row event reaches the view half-way.
    void Refilter()
    {
        DSLockGuard lock(this->GetManager(), "FilteredCache::Refilter");
        if (!view_) return;
        view_->OnReplBegin();
        view_->OnBegin();
        ForgetViewRows();
        for (std::int32_t i = 0; i < this->GetRowCount(); ++i) {
            const Row& row = this->RowAt(i);
            if (!MatchesFilter(row)) continue;
            Row copy = row;
            MarkInView(copy.id);
            view_->InsertRow(copy);
        }
        view_->OnSynchronized();
        view_->OnReplEnd();
    }

    // Whether the row passes the filter (lock held). A row without search fields has no token
    // filter: its cache overrides this with a filter of its own.
    virtual bool MatchesFilter(const Row& row) const
    {
        if constexpr (HasSearchFields<Row>) return tokens_.Matches(row);
        else return true;
    }

    // The view is cleared, loaded, synchronised and sorted together with its source: it leaves
    // ready with it (BEGIN, REPLBEGIN), so a reload appends to the view and sorts it once.
    void OnBegin() override
    {
        Base::OnBegin();
        if (!view_) return;
        view_->OnBegin();
        ForgetViewRows();
    }
    void OnBegin2() override
    {
        Base::OnBegin2();
        if (view_) view_->OnBegin2();
    }
    void OnReplBegin() override
    {
        Base::OnReplBegin();
        if (view_) view_->OnReplBegin();
    }
    void OnSynchronized() override
    {
        Base::OnSynchronized();
        if (view_) view_->OnSynchronized();
    }
    void OnReplEnd() override
    {
        Base::OnReplEnd();
        if (view_) view_->OnReplEnd();
    }
    // Rows reach the view through the forwarders; a cache that drops rows of its own overrides
    // these and calls the forwarders for the rows it keeps.
    int InsertRow(Row& row) override { return InsertAndForward(row); }
    int UpdateRow(Row& row) override { return UpdateAndForward(row); }
    // Every delete ends here: the value form's DeleteRow comes through it, and the pointer form
    // deletes by id alone.
    int DeleteRowById(std::uint32_t rowId) override
    {
        const int done = Base::DeleteRowById(rowId);
        if (view_ && MayHold(rowId)) {
            ForgetInView(rowId);
            view_->DeleteRowById(rowId);
        }
        return done;
    }

protected:
    // The upper-cased filter, for a cache that overrides MatchesFilter (lock held).
    const QString& FilterText() const { return filterText_; }
    // The base insert, then the view's insert when the row passes.
    int InsertAndForward(Row& row)
    {
        if (!view_ || !MatchesFilter(row)) return Base::InsertRow(row);
        Row forward = row;
        const int done = Base::InsertRow(row);
        MarkInView(forward.id);
        view_->InsertRow(forward);
        return done;
    }
    // The base update, then in the view an update when the row passes, else a delete, so a row
    // that stops matching leaves the view; a row the view cannot hold is not sent at all.
    int UpdateAndForward(Row& row)
    {
        if (!view_) return Base::UpdateRow(row);
        const std::uint32_t id = row.id;
        const bool passes = MatchesFilter(row);
        const bool mayHold = MayHold(id);
        if (!passes && !mayHold) return Base::UpdateRow(row);
        if constexpr (kViewFollows) {
            // A row the view holds and keeps: the source's change is made once (one look-up,
            // one key compare, one copy of the row in), and the view follows its outcome.
            if (passes && mayHold && this->IsSorted() && view_->IsReady()) {
                typename Base::Changed changed;
                const int done = this->UpdateHeld(row, changed);
                if (!view_->FollowChange(*changed.held, changed.placeKept)) {
                    Row forward = *changed.held;
                    view_->UpdateRow(forward);
                }
                return done;
            }
            // A row leaving the view: the view deletes by the id, as a delete event does.
            if (!passes) {
                const int done = Base::UpdateRow(row);
                ForgetInView(id);
                view_->DeleteRowById(id);
                return done;
            }
        }
        Row forward = row;
        const int done = Base::UpdateRow(row);
        if (passes) {
            MarkInView(id);
            view_->UpdateRow(forward);
        } else {
            ForgetInView(id);
            view_->DeleteRow(forward);
        }
        return done;
    }

private:
    // Pointer form, whose base changes rows with the table cache's own update: the view, of this
    // same class, follows a change of a row it holds with the outcome of the source's (the row
    // passed this class's operations in the source, so it would in the view as well). A value
    // form's view, or one whose base converts or drops rows in its update, is updated the usual
    // way.
    static constexpr bool kViewFollows =
        Base::PointerForm && std::is_same_v<decltype(&Base::UpdateRow), int (Base::TableCache::*)(Row&)>;

    void SetFilterLocked(const QString& upper)
    {
        filterText_ = upper;
        tokens_.Set(upper);
    }

    // Ids from this bound on have no bit (at most 2 MiB of bits): their deletes always reach the view.
    static constexpr std::uint32_t kBitIds = 1u << 24;
    void MarkInView(std::uint32_t id)
    {
        if (id >= kBitIds) return;
        const std::size_t word = id / 64;
        if (word >= inView_.size()) inView_.resize(std::clamp<std::size_t>(inView_.size() * 2, word + 1, kBitIds / 64), 0);
        inView_[word] |= std::uint64_t{1} << (id % 64);
    }
    // Whether the view may hold the row.
    bool MayHold(std::uint32_t id) const
    {
        if (id >= kBitIds) return true;
        const std::size_t word = id / 64;
        return word < inView_.size() && (inView_[word] >> (id % 64) & 1) != 0;
    }
    void ForgetInView(std::uint32_t id)
    {
        const std::size_t word = id / 64;
        if (word < inView_.size()) inView_[word] &= ~(std::uint64_t{1} << (id % 64));
    }
    // The view was emptied (or let go).
    void ForgetViewRows() { inView_.clear(); }

    FilteredCache* view_ = nullptr;
    QString filterText_;
    SearchTokens tokens_;
    std::vector<std::uint64_t> inView_; // bit per row id: the view may hold the row
};
