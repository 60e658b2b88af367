/*
 * Orders workstation rows by firm and then name, and ties the shared row colour to the cache's
 * construction.
 */
#include "WorkstationCache.h"

#include "DSConnectionManager.h"

WorkstationCache::WorkstationCache(bool useSemaphores, DSConnectionManager& manager)
    : DSTableCache(useSemaphores, manager)
{
    WorkstationRow::LoadColors();
}

WorkstationCache::~WorkstationCache() { Close(); }

// The firm decides first: firm "A" with name "z" sorts before firm "B" with name "a". Names count
// only within one firm.
int WorkstationCache::CompareKeys(const WorkstationRow& a, const WorkstationRow& b) const
{
    if (const int c = a.firm_name.compare(b.firm_name); c != 0) return c;
    return a.name.compare(b.name);
}

FilteredWorkstationCache::FilteredWorkstationCache(bool open, DSConnectionManager& manager)
    : FilteredCache(false, manager)
{
    if (open) OpenDynamic();
}

// No event may reach the view once this object is half gone.
FilteredWorkstationCache::~FilteredWorkstationCache() { Close(); }
