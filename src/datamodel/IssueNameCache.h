#pragma once
// The instrument-name lists of the order routes: "Issue" rows of name, type word and deleted mark,
// ordered by name (A to Z folded, then code unit by code unit), searched by name.
// SignedIssueNameCache keeps the signed-traded instruments (type bit 0x4), RoutedIssueNameCache
// those whose orders go signed or to the back server (0x4, or 0x8 with 0x800).
#include "DSTableCache.h"
#include "IssueRow.h"

class IssueNameCache : public DSTableCache<IssueNameRow, RowStorage::Value> {
public:
    static constexpr const char* TableName = "Issue";
    static constexpr const char* FieldList = "name,type,deleted";
    static constexpr const char* KeyList = "id";

    // Does not open.
    explicit IssueNameCache(bool useSemaphores = false, DSConnectionManager& manager = TheDSConnectionManager());
    ~IssueNameCache() override;

    std::int32_t GetColorGroup() override { return 44; }
    // The place of the instrument of exactly that name, or -1 (takes the lock).
    std::int32_t IndexOfName(const QString& name);

protected:
    const char* GetTableName() const override { return TableName; }
    const char* GetFieldList() const override { return FieldList; }
    const char* GetKeyList() const override { return KeyList; }
    int CompareKeys(const IssueNameRow& a, const IssueNameRow& b) const override;
    QStringView SearchText(const IssueNameRow& row) const override { return row.name; }
    bool PrefixMatches(QStringView rowText, QStringView typed) const override;
    // The name, whatever the column, in both forms.
    void FormatCell(const IssueNameRow& row, std::int32_t, QString& text) const override { text = row.name; }
    void FormatListCell(const IssueNameRow& row, std::int32_t, QString& text, const CurRate*) const override
    {
        text = row.name;
    }
};

// Keeps the named instruments whose type word passes Keeps: inserts only those, and an update
// that stops passing removes the instrument; rows without a name are ignored.
class TypeFilteredIssueNameCache : public IssueNameCache {
public:
    using IssueNameCache::IssueNameCache;
    int InsertRow(IssueNameRow& row) override;
    int UpdateRow(IssueNameRow& row) override;

protected:
    virtual bool Keeps(std::uint32_t type) const = 0;
};

// Type bit 0x4 (signed trading). Opens in its constructor.
class SignedIssueNameCache final : public TypeFilteredIssueNameCache {
public:
    explicit SignedIssueNameCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~SignedIssueNameCache() override;

protected:
    bool Keeps(std::uint32_t type) const override { return type & IssueSigned; }
};

// Type bit 0x4, or 0x8 together with 0x800 (back-server trading). Opens in its constructor.
class RoutedIssueNameCache final : public TypeFilteredIssueNameCache {
public:
    explicit RoutedIssueNameCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~RoutedIssueNameCache() override;

protected:
    bool Keeps(std::uint32_t type) const override
    {
        return (type & IssueSigned) || ((type & IssueBackServ) && (type & IssueBackServ2));
    }
};

// Objects 10 and 11 of the start-up order; null before start and after exit.
extern SignedIssueNameCache* theSignedIssueNameCache;
extern RoutedIssueNameCache* theRoutedIssueNameCache;
