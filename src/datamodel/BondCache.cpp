/*
 * Keeps the bond rows for a list whose first column shows the instrument's name, looked up in the
 * issue cache, instead of its row id.
 */
#include "BondCache.h"

#include "DSConnectionManager.h"
#include "IssueCache.h"

BondCache* theBondCache = nullptr;

BondCache::BondCache(bool open, DSConnectionManager& manager) : DSTableCache(false, manager)
{
    BondRow::LoadColors();
    if (open) Open(DSDataSource::Dynamic);
}

BondCache::~BondCache() { Close(); }

QString BondCache::InstrumentText(const BondRow& row)
{
    if (FilteredIssueCache* issues = theIssueCache) {
        // The index holds only while the issue cache is locked, so the lock spans both the search
        // and the reading of the name.
        DSLockGuard lock(issues->GetManager(), "BondCache::InstrumentText");
        const std::int32_t i = issues->IndexOfId(row.issueID);
        if (i >= 0) return issues->RowAt(i).name;
    }
    return row.GetColumnText(0);
}

void BondCache::FormatCell(const BondRow& row, std::int32_t column, QString& text) const
{
    text = column == 0 ? InstrumentText(row) : row.GetColumnText(column);
}

void BondCache::FormatListCell(const BondRow& row, std::int32_t column, QString& text, const CurRate*) const
{
    FormatCell(row, column, text);
}
