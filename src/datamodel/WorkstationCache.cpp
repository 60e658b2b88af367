#include "WorkstationCache.h"

#include "DSConnectionManager.h"

#include <optional>

WorkstationCache::WorkstationCache(bool useSemaphores, DSConnectionManager& manager)
    : DSTableCache(useSemaphores, manager)
{
    WorkstationRow::LoadColors();
}

WorkstationCache::~WorkstationCache() { Close(); }

int WorkstationCache::CompareKeys(const WorkstationRow& a, const WorkstationRow& b) const
{
    if (const int c = a.firm_name.compare(b.firm_name); c != 0) return c;
    return a.name.compare(b.name);
}

FilteredWorkstationCache::FilteredWorkstationCache(DSConnectionManager& manager) : WorkstationCache(false, manager)
{
    Open(1);
}

FilteredWorkstationCache::~FilteredWorkstationCache()
{
    // No event may reach the view once this object is half gone.
    Close();
}

void FilteredWorkstationCache::SetView(WorkstationCache* view)
{
    DSLockGuard lock(GetManager(), "FilteredWorkstationCache::SetView");
    view_ = view;
}

WorkstationCache* FilteredWorkstationCache::GetView() const
{
    DSLockGuard lock(GetManager(), "FilteredWorkstationCache::GetView");
    return view_;
}

void FilteredWorkstationCache::SetFilterText(const QString& text)
{
    const QString upper = text.toUpper();
    DSLockGuard lock(GetManager(), "FilteredWorkstationCache::SetFilterText");
    if (upper == filterText_) return;
    filterText_ = upper;
    Refilter();
}

QString FilteredWorkstationCache::GetFilterText() const
{
    DSLockGuard lock(GetManager(), "FilteredWorkstationCache::GetFilterText");
    return filterText_;
}

void FilteredWorkstationCache::Refilter()
{
    DSLockGuard lock(GetManager(), "FilteredWorkstationCache::Refilter");
    if (!view_) return;
    // The view loads like a fresh subscription: cleared, filled unsorted, sorted once, one reset.
    view_->OnReplBegin();
    view_->OnBegin();
    for (std::int32_t i = 0; i < GetRowCount(); ++i) {
        const WorkstationRow& row = RowAt(i);
        if (!MatchesFilter(row)) continue;
        WorkstationRow copy = row;
        view_->InsertRow(copy);
    }
    view_->OnReplEnd();
}

int FilteredWorkstationCache::InsertRow(WorkstationRow& row)
{
    std::optional<WorkstationRow> forward;
    if (view_ && MatchesFilter(row)) forward.emplace(row);
    const int done = WorkstationCache::InsertRow(row);
    if (forward) view_->InsertRow(*forward);
    return done;
}

int FilteredWorkstationCache::UpdateRow(WorkstationRow& row)
{
    if (!view_) return WorkstationCache::UpdateRow(row);
    const bool passes = MatchesFilter(row);
    WorkstationRow forward = row;
    const int done = WorkstationCache::UpdateRow(row);
    // A row that stops passing leaves the view; one that starts passing enters it (as an update
    // of an id the view does not hold).
    if (passes) view_->UpdateRow(forward);
    else view_->DeleteRow(forward);
    return done;
}

int FilteredWorkstationCache::DeleteRow(const WorkstationRow& row)
{
    const int done = WorkstationCache::DeleteRow(row);
    if (view_) view_->DeleteRow(row);
    return done;
}

void FilteredWorkstationCache::OnBegin()
{
    WorkstationCache::OnBegin();
    if (view_) view_->OnBegin();
}

void FilteredWorkstationCache::OnBegin2()
{
    WorkstationCache::OnBegin2();
    if (view_) view_->OnBegin2();
}

void FilteredWorkstationCache::OnReplEnd()
{
    WorkstationCache::OnReplEnd();
    if (view_) view_->OnReplEnd();
}

void FilteredWorkstationCache::OnSynchronized()
{
    WorkstationCache::OnSynchronized();
    if (view_) view_->OnSynchronized();
}
