/*
 * Keeps name-ordered instrument lists on top of the table cache, which calls back here to order,
 * match and filter rows. A row passes the name and type test before it reaches the base insert or
 * update, and an update that fails the type test becomes a delete.
 */
#include "IssueNameCache.h"

SignedIssueNameCache* theSignedIssueNameCache = nullptr;
RoutedIssueNameCache* theRoutedIssueNameCache = nullptr;

IssueNameCache::IssueNameCache(bool useSemaphores, DSConnectionManager& manager) : DSTableCache(useSemaphores, manager) {}
IssueNameCache::~IssueNameCache() { Close(); }

int IssueNameCache::CompareKeys(const IssueNameRow& a, const IssueNameRow& b) const
{
    return CompareIssueNames(a.name, b.name);
}

bool IssueNameCache::PrefixMatches(QStringView rowText, QStringView typed) const
{
    return vorna::detail::StartsWithFoldAZ(rowText, typed);
}

std::int32_t IssueNameCache::IndexOfName(const QString& name)
{
    // Covers the search only; the returned place can be outdated once rows change.
    DSLockGuard lock(GetManager(), "IssueNameCache::IndexOfName");
    IssueNameRow key;
    key.name = name;
    return FindKeyIndex(key);
}

int TypeFilteredIssueNameCache::InsertRow(IssueNameRow& row)
{
    if (row.name.isEmpty() || !Keeps(row.type)) return 0;
    return IssueNameCache::InsertRow(row);
}

int TypeFilteredIssueNameCache::UpdateRow(IssueNameRow& row)
{
    if (row.name.isEmpty()) return 0;
    if (Keeps(row.type)) return IssueNameCache::UpdateRow(row);
    return DeleteRowById(row.id);
}

SignedIssueNameCache::SignedIssueNameCache(DSConnectionManager& manager) : TypeFilteredIssueNameCache(false, manager)
{
    // Opened here, not in a base constructor, where Keeps is still pure virtual.
    OpenDynamic();
}
SignedIssueNameCache::~SignedIssueNameCache() { Close(); }

RoutedIssueNameCache::RoutedIssueNameCache(DSConnectionManager& manager) : TypeFilteredIssueNameCache(false, manager)
{
    OpenDynamic();
}
RoutedIssueNameCache::~RoutedIssueNameCache() { Close(); }
