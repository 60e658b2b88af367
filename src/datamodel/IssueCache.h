#pragma once
// Table caches of the instrument table "Issue", ordered by instrument name (A to Z folded, then
// code unit by code unit):
// - IssueCache: the light list (name, type word, deleted mark, properties) and the subclasses that
//   keep only some instruments;
// - IssueByNameCache and FilteredIssueCache: every instrument with all its fields. The
//   application-wide theIssueCache is a FilteredIssueCache; every look-up of an instrument by its
//   name (IssueRow::Fetch) goes to it;
// - ListingIssueCache: the view of the instrument list page, fed by theIssueCache.
// Look-ups by name (FindByKey, IndexOfName, FindExact) are exact; only FindPrefix, the typing
// aid of the lists, matches a beginning.
#include "DSTableCache.h"
#include "FilteredCache.h"
#include "IssueRow.h"

// ---- the light list ---------------------------------------------------------------------------

class IssueCache : public DSTableCache<IssueListRow, RowStorage::Value> {
public:
    static constexpr const char* TableName = "Issue";
    static constexpr const char* FieldList = "name,type,deleted,properties";
    static constexpr const char* KeyList = "id";

    // Does not open.
    explicit IssueCache(bool useSemaphores = false, DSConnectionManager& manager = TheDSConnectionManager());
    ~IssueCache() override;

    std::int32_t GetColorGroup() override { return IssueRow::ColorGroup; }
    // The place of the instrument of exactly that name, or -1 (takes the lock).
    std::int32_t IndexOfName(const QString& name);

protected:
    const char* GetTableName() const override { return TableName; }
    const char* GetFieldList() const override { return FieldList; }
    const char* GetKeyList() const override { return KeyList; }
    int CompareKeys(const IssueListRow& a, const IssueListRow& b) const override;
    QStringView SearchText(const IssueListRow& row) const override { return row.name; }
    bool PrefixMatches(QStringView rowText, QStringView typed) const override;
    // The list form: the name in every column; the first form leaves the text as it is.
    void FormatListCell(const IssueListRow& row, std::int32_t, QString& text, const CurRate*) const override;
};

// An IssueCache that keeps only the named instruments that pass Keeps: an insert that fails is
// dropped, an update that fails removes the instrument, a row without a name is ignored.
class KeptIssueCache : public IssueCache {
public:
    using IssueCache::IssueCache;
    int InsertRow(IssueListRow& row) override;
    int UpdateRow(IssueListRow& row) override;

protected:
    virtual bool Keeps(const IssueListRow& row) const = 0;
};

// Auction instruments (type bit 0x100 and an auction word).
class AuctionIssueCache final : public KeptIssueCache {
public:
    explicit AuctionIssueCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~AuctionIssueCache() override;

protected:
    bool Keeps(const IssueListRow& row) const override { return row.IsAuction(); }
    // Column 0 is the name in the first form too: the auction dialog's look-up combo reads it.
    void FormatCell(const IssueListRow& row, std::int32_t column, QString& text) const override
    {
        if (column == 0) text = row.name;
    }
};

// Every instrument that is not an auction.
class NonAuctionIssueCache final : public KeptIssueCache {
public:
    explicit NonAuctionIssueCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~NonAuctionIssueCache() override;

protected:
    bool Keeps(const IssueListRow& row) const override { return !row.IsAuction(); }
};

// Neither an auction nor an unsigned repo.
class NonAuctionNonRepoIssueCache final : public KeptIssueCache {
public:
    explicit NonAuctionNonRepoIssueCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~NonAuctionNonRepoIssueCache() override;

protected:
    bool Keeps(const IssueListRow& row) const override { return !row.IsAuction() && !row.IsUnsignedRepo(); }
};

// Not an auction and not signed (type bit 0x4 clear).
class UnsignedNonAuctionIssueCache final : public KeptIssueCache {
public:
    explicit UnsignedNonAuctionIssueCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~UnsignedNonAuctionIssueCache() override;

protected:
    bool Keeps(const IssueListRow& row) const override { return !row.IsAuction() && !(row.type & IssueSigned); }
};

// Signed repo instruments (type bit 0x4 and "REPO").
class SignedRepoIssueCache final : public KeptIssueCache {
public:
    explicit SignedRepoIssueCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~SignedRepoIssueCache() override;

protected:
    bool Keeps(const IssueListRow& row) const override { return row.IsSignedRepo(); }
};

// ---- the full rows ----------------------------------------------------------------------------

class IssueByNameCache : public DSTableCache<IssueRow, RowStorage::Value> {
public:
    static constexpr const char* TableName = "Issue";
    static constexpr const char* KeyList = "name";

    // Does not open; loads the instrument colours.
    explicit IssueByNameCache(bool useSemaphores, DSConnectionManager& manager = TheDSConnectionManager());
    ~IssueByNameCache() override;

    std::int32_t GetColorGroup() override { return IssueRow::ColorGroup; }
    void RefreshColors() override { IssueRow::LoadColors(); }
    std::uint32_t GetCellTextColor(std::int32_t) override;
    // The place of the instrument of exactly that name, or -1 (takes the lock).
    std::int32_t IndexOfName(const QString& name);

protected:
    const char* GetTableName() const override { return TableName; }
    const char* GetFieldList() const override { return IssueRow::GetFieldList(); }
    const char* GetKeyList() const override { return KeyList; }
    int CompareKeys(const IssueRow& a, const IssueRow& b) const override { return CompareIssueNames(a.name, b.name); }
    QStringView SearchText(const IssueRow& row) const override { return row.name; }
    bool PrefixMatches(QStringView rowText, QStringView typed) const override;
    // The first form: the instrument list columns; the list form: the administration columns.
    void FormatCell(const IssueRow& row, std::int32_t column, QString& text) const override;
    void FormatListCell(const IssueRow& row, std::int32_t column, QString& text, const CurRate*) const override;
};

// Full instrument rows without the nameless ones, with an attachable filtered view.
class FilteredIssueCache : public FilteredCache<IssueByNameCache> {
public:
    static constexpr int RowCommand = 5289;

    // Opens Dynamic when open is set.
    FilteredIssueCache(bool useSemaphores, bool open, DSConnectionManager& manager = TheDSConnectionManager());
    ~FilteredIssueCache() override;

    // A row without a name is dropped entirely (an update that empties a name is ignored).
    int InsertRow(IssueRow& row) override;
    int UpdateRow(IssueRow& row) override;
    int GetRowCommand(std::int32_t) override { return RowCommand; }
};

// The view of the instrument list page: live instruments (unless show-deleted is set) of one
// listing level (every level while the listing filter is empty). Made unopened; attached to
// theIssueCache, which feeds it. After changing a setting, the window refilters the source.
class ListingIssueCache final : public FilteredIssueCache {
public:
    explicit ListingIssueCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~ListingIssueCache() override;

    void SetListingFilter(const QString& lstg);
    void SetShowDeleted(bool show);
    QString GetListingFilter() const;
    bool GetShowDeleted() const;

    int InsertRow(IssueRow& row) override;
    int UpdateRow(IssueRow& row) override;

private:
    bool Keeps(const IssueRow& row) const;
    QString listingFilter_;
    bool showDeleted_ = true;
};

// The application-wide full instrument cache (object 9 of the start-up order); null before start
// and after exit.
extern FilteredIssueCache* theIssueCache;
