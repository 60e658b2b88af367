#pragma once
// The news lists: NewsFilterCache (the hot line's and the news window's list, optionally limited
// to one source and to items whose keywords contain a text) and NewsSourceUniqueCache (each news
// source once, for the news filter's choice list).
#include "DSTableCache.h"
#include "NewsRow.h"

// A pair of filter texts (keywords or instrument, and source).
struct TextPairFilter {
    QString first;
    QString second;
    bool IsEmpty() const { return first.isEmpty() && second.isEmpty(); }
};

class NewsFilterCache : public DSTableCache<NewsRow, RowStorage::Value> {
public:
    static constexpr const char* TableName = "News";
    static constexpr const char* KeyList = "source_id, moment";
    static constexpr int RowCommand = 5303;

    // Both filters empty; opens Dynamic when open is set.
    explicit NewsFilterCache(bool open = true, bool useSemaphores = false,
                             DSConnectionManager& manager = TheDSConnectionManager());
    ~NewsFilterCache() override;

    // Drops every row, stores both texts and opens again (Dynamic): the server then sends the
    // rows of the source (all sources when it is empty).
    void SetFilter(const QString& keywords, const QString& source);
    TextPairFilter GetFilter() const;

    // An empty source gives open ends; otherwise source, 0x01, the earliest (latest) time.
    const char* GetRangeLow(char* buffer) override;
    const char* GetRangeHigh(char* buffer) override;

    // Rows with an empty source, or whose keywords lack the keywords filter (case-sensitive), are
    // ignored; an update that no longer passes leaves the cached row as it was.
    int InsertRow(NewsRow& row) override;
    int UpdateRow(NewsRow& row) override;
    // Lock held: whether the row may enter the list.
    bool Passes(const NewsRow& row) const;

    int GetRowCommand(std::int32_t) override { return RowCommand; }
    std::int32_t GetColorGroup() override { return NewsRow::ColorGroup; }
    void RefreshColors() override { NewsRow::LoadColors(); }
    std::uint32_t GetCellTextColor(std::int32_t) override;

protected:
    const char* GetTableName() const override { return TableName; }
    const char* GetFieldList() const override { return NewsRow::FieldList; }
    const char* GetKeyList() const override { return KeyList; }
    // Newest first: the highest row id at the top.
    int CompareKeys(const NewsRow& a, const NewsRow& b) const override
    {
        return a.id == b.id ? 0 : (a.id > b.id ? -1 : 1);
    }
    QStringView SearchText(const NewsRow& row) const override { return row.subject; }
    void FormatCell(const NewsRow& row, std::int32_t column, QString& text) const override
    {
        text = row.GetColumnText(column);
    }
    void FormatListCell(const NewsRow& row, std::int32_t column, QString& text, const CurRate*) const override
    {
        text = row.GetColumnText(column);
    }

private:
    const char* WriteBound(char* buffer, bool high) const;
    QString keywords_;
    QString source_;
};

// A news source: the row id of its first item and the source text.
class NewsSourceRow : public RowRecord {
public:
    NewsSourceRow() = default;
    NewsSourceRow(std::uint32_t rowId, QString source) : id(rowId), source_id(std::move(source)) {}
    explicit NewsSourceRow(RowReader& reader);
    std::uint32_t id = 0;
    QString source_id;
};

// "News" with the field "source_id", opened Dynamic at construction; a row is added only when its
// source is not empty and not yet in the list, so each source appears once, in source order.
class NewsSourceUniqueCache final : public DSTableCache<NewsSourceRow, RowStorage::Value> {
public:
    explicit NewsSourceUniqueCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~NewsSourceUniqueCache() override;

    int InsertRow(NewsSourceRow& row) override;

protected:
    const char* GetTableName() const override { return "News"; }
    const char* GetFieldList() const override { return "source_id"; }
    const char* GetKeyList() const override { return "source_id"; }
    int CompareKeys(const NewsSourceRow& a, const NewsSourceRow& b) const override
    {
        return a.source_id.compare(b.source_id);
    }
    QStringView SearchText(const NewsSourceRow& row) const override { return row.source_id; }
    void FormatCell(const NewsSourceRow& row, std::int32_t, QString& text) const override { text = row.source_id; }
    void FormatListCell(const NewsSourceRow& row, std::int32_t, QString& text, const CurRate*) const override
    {
        text = row.source_id;
    }
};
