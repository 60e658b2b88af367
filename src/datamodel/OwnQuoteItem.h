#pragma once
// The firm's own quotes (the firm minder): the bid and the ask of one firm on one instrument merged
// into one line, or, for signed and "MUL" instruments, a header line with one line per quote.
// - COwnQuoteItem: one line, with the bound checks that draw a suspicious price bold;
// - OwnQuotesCacheBase: the row algorithm over the "Quote" rows of one firm, its settings and its
//   recent-flag timer step; the market views derive the own-quotes cache from it.
#include "BcdNumber.h"
#include "DSTableCache.h"
#include "PackedTime.h"
#include "RowRecord.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <string>

class ProfileFile;
class ProfileWriteGuard;

class COwnQuoteItem : public RowRecord {
public:
    using Price = BcdNumber<BCD_PRICE>;
    static constexpr const char* FieldList =
        "firm_name,type,issue_name,settl_pair,price,change,moment,order_type,catalyst,act_price,all_non,type_wks";
    static constexpr int ColorGroup = 45;

    // Empty texts, zero ids, prices and numbers, empty moments, blank side and marks.
    COwnQuoteItem();
    // A header line: only the instrument name.
    explicit COwnQuoteItem(const QString& issueName);
    // Reads one quote into the half of its side ('A' ask, 'B' bid) and clears the other half; the
    // side's recent flag is computed against the own-quotes ColorTime.
    explicit COwnQuoteItem(RowReader& reader);

    bool IsHeader() const { return bidId == 0 && askId == 0; }

    // The bound checks: column 0 a wide spread, 1 a bid below 90% of the best bid, 2 an ask above
    // 110% of the best ask (the best prices from theIssueCache). Non-zero draws the cell bold.
    int TestAttribute(int column) const override;
    // Column 0 the instrument (a sub-line: blank and pair for the login firm, else empty), 1 the bid,
    // 2 the ask (act_price for catalyst 0 on the row's side, prefixed with "'" for order type 1);
    // others empty.
    QString GetColumnText(int column, const CurRate* viewRate) const;
    std::uint32_t GetTextColor(int column) const;
    // Items 5, 13, 14 and 36 of group 45.
    static void LoadColors();
    // Class tag "class_COwnQuoteItem", table "Quote", 18 columns, one row.
    void ExportTo(CFEDataObject& object, void* context) const override;

    // Lock held or private copy: recomputes both recent flags; true when either flipped.
    bool RecomputeRecent(int colorTimeSeconds, const PackedTime& now);

    std::uint32_t id = 0; // the first quote of the line (0 for a header)
    bool noPair = false;
    bool subRow = false;
    char side = ' ';
    std::uint32_t bidId = 0;
    std::uint32_t askId = 0;
    QString firm_name;
    QString issue_name;
    QString settl_pair;
    Price bid;
    Price ask;
    PackedTime bidMoment{};
    PackedTime askMoment{};
    char bidMark = ' ';
    char askMark = ' ';
    bool askRecent = false;
    bool bidRecent = false;
    std::int32_t order_type = 0;
    std::int32_t catalyst = 0;
    Price act_price;
    std::uint8_t all_non = 0;
    std::int32_t type_wks = 0;

private:
    QString SideText(bool askSide, const CurRate* viewRate) const;
};

// The own-quotes list of one firm: "Quote" with the own-quote field list, keyed "firm_name" from
// that firm to that firm, lines ordered by instrument then pair (code units).
class OwnQuotesCacheBase : public DSTableCache<COwnQuoteItem, RowStorage::Value> {
public:
    static constexpr const char* TableName = "Quote";
    static constexpr const char* KeyList = "firm_name";

    // [OwnQuotes] ColorTime of the own-quotes list (300 until read) and ShowContraQuoteOutbounds.
    static std::atomic<int> colorTime;
    static std::atomic<bool> showContraQuoteOutbounds;

    // Does not open.
    explicit OwnQuotesCacheBase(bool useSemaphores = false, DSConnectionManager& manager = TheDSConnectionManager());
    ~OwnQuotesCacheBase() override;

    // Sets the firm and opens Dynamic for it.
    void SetFirm(const QString& firm);
    QString GetFirm() const;
    // Quotes of catalyst 0 are kept only while set.
    void SetShowAll(bool on);

    // ColorTime (the current value by default) and ShowContraQuoteOutbounds ("ON" exactly).
    static void LoadSettings();
    static void LoadSettings(const ProfileFile& profile);
    // ShowContraQuoteOutbounds as "ON" or "OFF".
    static void SaveSettings();
    static void SaveSettings(ProfileWriteGuard& guard);
    // Under the lock: both recent flags of every line against the server time; true when any flipped.
    bool RecomputeRecent();

    // The row algorithm (messaging thread, lock held).
    int InsertRow(COwnQuoteItem& row) override;
    int UpdateRow(COwnQuoteItem& row) override;
    int DeleteRow(const COwnQuoteItem& row) override;
    // A line holds a bid and an ask under the id of the first: a deleted quote is the side of the
    // line that holds its id, with the line's instrument and pair.
    void DeletedRow(std::uint32_t quoteId, COwnQuoteItem& row) override;

    // Column 0 is checked only for the login firm's lines or with ShowContraQuoteOutbounds on.
    int IsCellEmphasized(std::int32_t column) override;
    std::int32_t GetColorGroup() override { return COwnQuoteItem::ColorGroup; }
    void RefreshColors() override { COwnQuoteItem::LoadColors(); }
    std::uint32_t GetCellTextColor(std::int32_t column) override;

    const DropAcceptEntry* GetAcceptTable() override;
    // The dropped table's "firm_name" becomes the list's firm and the list opens for it; 1 (0 when
    // the table has no such column).
    int ConsumeData(CFEDataObject& table, std::intptr_t first, std::intptr_t second) override;

    const char* GetRangeLow(char* buffer) override;
    const char* GetRangeHigh(char* buffer) override;

protected:
    const char* GetTableName() const override { return TableName; }
    const char* GetFieldList() const override { return COwnQuoteItem::FieldList; }
    const char* GetKeyList() const override { return KeyList; }
    int CompareKeys(const COwnQuoteItem& a, const COwnQuoteItem& b) const override;
    QStringView SearchText(const COwnQuoteItem& row) const override { return row.issue_name; }
    void FormatCell(const COwnQuoteItem& row, std::int32_t column, QString& text) const override;
    void FormatListCell(const COwnQuoteItem& row, std::int32_t column, QString& text, const CurRate* viewRate) const override;

private:
    // The first line not ordered before the instrument and pair of `row`.
    std::int32_t FirstAt(const COwnQuoteItem& row) const;
    // The line of the row's instrument and pair that holds the row's id on the row's side, or -1.
    std::int32_t FindSideLine(const COwnQuoteItem& row) const;
    COwnQuoteItem& LineAt(std::int32_t index) { return const_cast<COwnQuoteItem&>(RowAt(index)); }
    bool Ignored(const COwnQuoteItem& row) const { return row.catalyst == 0 && !showAll_; }
    static void Normalize(COwnQuoteItem& row);

    QString firm_;
    std::string firmBound_;
    bool showAll_ = false;
};
