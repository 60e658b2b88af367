#pragma once
// The caches the auction participation-rights dialog builds its lists from: the sale and the
// purchase rights of the "RightSale" table, and the participant lists the dialog fills itself.
// The dialog's subclasses supply the key bounds and tell their window about each row change.
#include "DSTableCache.h"

#include <QString>

#include <cstdint>

// One right: instrument and firm, with the sale and purchase marks. Read in the table's order
// issueID, issue_name, firmID, firm_name, r_sale, r_purchase.
class RightSaleRow : public RowRecord {
public:
    RightSaleRow() = default;
    explicit RightSaleRow(RowReader& reader);

    std::uint32_t id = 0;
    std::uint32_t firmID = 0;
    QString firm_name;
    std::uint32_t issueID = 0;
    QString issue_name;
    char r_sale = ' ';
    char r_purchase = ' ';
};

// Sale rights (keys "issueID,r_sale"), ordered by instrument, then firm (case-sensitive); searched
// by firm; column 0 the firm. Colour group 46; every cell in its item 5.
class RightSaleCache : public DSTableCache<RightSaleRow, RowStorage::Value> {
public:
    static constexpr const char* TableName = "RightSale";
    static constexpr const char* FieldList = "issueID,issue_name,firmID,firm_name,r_sale,r_purchase";

    explicit RightSaleCache(bool useSemaphores, DSConnectionManager& manager = TheDSConnectionManager());
    ~RightSaleCache() override;

    std::int32_t GetColorGroup() override { return 46; }
    // Reloads items 5 and 18 of colour group 46.
    void RefreshColors() override;
    std::uint32_t GetCellTextColor(std::int32_t) override;

protected:
    const char* GetTableName() const override { return TableName; }
    const char* GetFieldList() const override { return FieldList; }
    const char* GetKeyList() const override { return "issueID,r_sale"; }
    int CompareKeys(const RightSaleRow& a, const RightSaleRow& b) const override;
    QStringView SearchText(const RightSaleRow& row) const override { return row.firm_name; }
    void FormatCell(const RightSaleRow& row, std::int32_t column, QString& text) const override;
    void FormatListCell(const RightSaleRow& row, std::int32_t column, QString& text, const CurRate*) const override;
};

// Purchase rights: the same with keys "issueID,r_purchase".
class RightPurchaseCache : public RightSaleCache {
public:
    using RightSaleCache::RightSaleCache;
    ~RightPurchaseCache() override;

protected:
    const char* GetKeyList() const override { return "issueID,r_purchase"; }
};

// A participant line of the rights dialog: a number, the order key, a number, a text, a mark and a
// text. Filled by the dialog, never read from the server.
class ParticipantRow : public RowRecord {
public:
    ParticipantRow() = default;
    explicit ParticipantRow(RowReader& reader);

    std::uint32_t id = 0;
    std::uint32_t number1 = 0;
    QString orderKey;
    std::uint32_t number2 = 0;
    QString text2;
    char mark = 0;
    QString text3;
};

// A local list, never opened (its open request would carry empty table, field and key texts),
// ordered and searched by the order key (case-sensitive). Column 0 the mark as one character ("?"
// for none), column 1 the order key. The dialog's subclass makes it ready at once (MakeReady), so
// its rows are placed sorted and notified as they are added.
class ParticipantListCache : public DSTableCache<ParticipantRow, RowStorage::Value> {
public:
    explicit ParticipantListCache(bool useSemaphores, DSConnectionManager& manager = TheDSConnectionManager());
    ~ParticipantListCache() override;

    // Ready from now on (no rows come from a server); one reset to the listeners.
    void MakeReady();

    std::int32_t GetColorGroup() override { return 46; }
    void RefreshColors() override;
    std::uint32_t GetCellTextColor(std::int32_t) override;

protected:
    const char* GetTableName() const override { return ""; }
    const char* GetFieldList() const override { return ""; }
    const char* GetKeyList() const override { return ""; }
    int CompareKeys(const ParticipantRow& a, const ParticipantRow& b) const override;
    QStringView SearchText(const ParticipantRow& row) const override { return row.orderKey; }
    void FormatCell(const ParticipantRow& row, std::int32_t column, QString& text) const override;
    void FormatListCell(const ParticipantRow& row, std::int32_t column, QString& text, const CurRate*) const override;
};
