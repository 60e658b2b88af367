#pragma once
// A table cache that can feed an attached view: a second cache of the same class, never opened
// itself, that holds only the rows passing a text filter. The view follows its source row by row
// while rows arrive and is rebuilt from scratch whenever the filter changes.
//
// The filter is upper-cased and split into tokens at blanks and tabs; a row passes when every
// token occurs in its upper-cased search text (the row's search fields, SearchTokens). No token
// passes every row.
//
// Locking: the row events and the forwarding run on the messaging thread under the Data-Server
// lock. The filter and the view are changed on the user-interface thread, also under that lock,
// so the forwarding never reads a filter or a view that is being changed. The view is called
// inside the same lock.
#include "DSConnectionManager.h"
#include "SearchText.h"

#include <QString>

#include <optional>
#include <utility>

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
        for (std::int32_t i = 0; i < this->GetRowCount(); ++i) {
            const Row& row = this->RowAt(i);
            if (!MatchesFilter(row)) continue;
            Row copy = row;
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
        if (view_) view_->OnBegin();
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
        if (view_) view_->DeleteRowById(rowId);
        return done;
    }

protected:
    // The upper-cased filter, for a cache that overrides MatchesFilter (lock held).
    const QString& FilterText() const { return filterText_; }
    // The base insert, then the view's insert when the row passes.
    int InsertAndForward(Row& row)
    {
        std::optional<Row> forward;
        if (view_ && MatchesFilter(row)) forward.emplace(row);
        const int done = Base::InsertRow(row);
        if (forward) view_->InsertRow(*forward);
        return done;
    }
    // The base update, then in the view an update when the row passes, else a delete, so a row
    // that stops matching leaves the view.
    int UpdateAndForward(Row& row)
    {
        if (!view_) return Base::UpdateRow(row);
        const bool passes = MatchesFilter(row);
        Row forward = row;
        const int done = Base::UpdateRow(row);
        if (passes) view_->UpdateRow(forward);
        else view_->DeleteRow(forward);
        return done;
    }

private:
    void SetFilterLocked(const QString& upper)
    {
        filterText_ = upper;
        tokens_.Set(upper);
    }

    FilteredCache* view_ = nullptr;
    QString filterText_;
    SearchTokens tokens_;
};
