/*
 * Feeds two lists from the "News" table: one narrowed by source and keywords, one holding each
 * source once. The source narrows on the server through the range bounds, the keywords locally in
 * Passes, so SetFilter has to open the subscription again.
 */
#include "NewsCaches.h"

#include "CodePage.h"
#include "DSConnectionManager.h"
#include "FormatText.h"
#include "RowReader.h"

#include <string>

NewsFilterCache::NewsFilterCache(bool open, bool useSemaphores, DSConnectionManager& manager)
    : DSTableCache(useSemaphores, manager)
{
    NewsRow::LoadColors();
    if (open) Open(DSDataSource::Dynamic);
}

NewsFilterCache::~NewsFilterCache() { Close(); }

void NewsFilterCache::SetFilter(const QString& keywords, const QString& source)
{
    // The filters are read on the messaging thread: changed only under the lock.
    DSLockGuard lock(GetManager(), "NewsFilterCache::SetFilter");
    // Drops the rows of the old filter before the texts change; the lock stays held through Open,
    // so no row is checked against a half-changed pair.
    OnBegin();
    keywords_ = keywords;
    source_ = source;
    Open(DSDataSource::Dynamic);
}

TextPairFilter NewsFilterCache::GetFilter() const
{
    DSLockGuard lock(GetManager(), "NewsFilterCache::GetFilter");
    return {keywords_, source_};
}

const char* NewsFilterCache::WriteBound(char* buffer, bool high) const
{
    // Null leaves the end open; otherwise both ends carry the same source and differ only in time,
    // which brackets that source's items.
    if (source_.isEmpty()) return nullptr;
    PackedTime bound;
    if (high) PackedTimeSetMax(bound);
    else PackedTimeSetMin(bound);
    const std::string source = WideToNarrow(source_.toStdU16String());
    FormatText(buffer, static_cast<int>(RangeBufferSize), "%s\x01%t", source.c_str(), &bound);
    return buffer;
}

const char* NewsFilterCache::GetRangeLow(char* buffer) { return WriteBound(buffer, false); }
const char* NewsFilterCache::GetRangeHigh(char* buffer) { return WriteBound(buffer, true); }

bool NewsFilterCache::Passes(const NewsRow& row) const
{
    if (row.source_id.isEmpty()) return false;
    return keywords_.isEmpty() || row.keywords.contains(keywords_, Qt::CaseSensitive);
}

int NewsFilterCache::InsertRow(NewsRow& row) { return Passes(row) ? DSTableCache::InsertRow(row) : 0; }

int NewsFilterCache::UpdateRow(NewsRow& row) { return Passes(row) ? DSTableCache::UpdateRow(row) : 0; }

std::uint32_t NewsFilterCache::GetCellTextColor(std::int32_t)
{
    const NewsRow* row = CurrentRow();
    return row ? row->GetTextColor() : 0;
}

NewsSourceRow::NewsSourceRow(RowReader& reader) : id(reader.GetRowId())
{
    const char* text = reader.GetNextString();
    if (text) source_id = QStringView(NarrowToWide(text)).toString();
}

NewsSourceUniqueCache::NewsSourceUniqueCache(DSConnectionManager& manager) : DSTableCache(false, manager)
{
    Open(DSDataSource::Dynamic);
}

NewsSourceUniqueCache::~NewsSourceUniqueCache() { Close(); }

int NewsSourceUniqueCache::InsertRow(NewsSourceRow& row)
{
    // FindKeyIndex goes by source text, so items from A, B and A give two rows, and A keeps the id
    // of its first item.
    if (row.source_id.isEmpty() || FindKeyIndex(row) >= 0) return 0;
    return DSTableCache::InsertRow(row);
}
