#pragma once
// The market minder: pages of instruments chosen by the user, each shown with its best bid and ask
// and refreshed from theIssueCache every second.
// - CMMItem: one entry;
// - MarketMinderCache: the base of a local list of entries (never subscribed);
// - MarketMinderList: one page's list in the user's order, kept in the profile as [MM%d] Item%d,
//   filled by drops and pastes of instruments.
#include "BcdNumber.h"
#include "DSTableCache.h"
#include "PackedTime.h"
#include "RowRecord.h"

#include <QString>

#include <atomic>
#include <cstdint>

class IssueRow;
class ProfileFile;
class ProfileWriteGuard;

class CMMItem : public RowRecord {
public:
    using Price = BcdNumber<BCD_PRICE>;
    static constexpr int ColorGroup = 47;

    // [MMinder] ColorTime of the market minder, 300 until read.
    static std::atomic<int> colorTime;

    // Zero prices, empty times, blank marks, both flags clear.
    CMMItem();
    explicit CMMItem(const QString& issueName);
    // A list never reads rows from the server: the entry stays empty.
    explicit CMMItem(RowReader&) : CMMItem() {}

    // Copies name, prices, change times and marks from the instrument, then the recent flags.
    void Refresh(const IssueRow& issue);
    // Name, both prices, both change times and both marks equal the instrument's.
    bool SameAs(const IssueRow& issue) const;
    // Recomputes the two recent flags against `now`; true when either flipped.
    bool RecomputeRecent(const PackedTime& now);

    // 0 the name, 1 the bid, 2 the ask (empty when zero, converted into the view rate's currency
    // unless the instrument is priced in "PCT"); others empty.
    QString GetColumnText(int column, const CurRate* viewRate) const;
    // Column 1 the bid side, column 2 the ask side: while recent 'U' up, 'D' down, else normal.
    std::uint32_t GetTextColor(int column) const;
    // Items 5 (normal), 13 (up) and 14 (down) of group 47.
    static void LoadColors();

    // Class tag "class_CMMItem", table "Issue": issue_name, bid_price, ask_price; one row; a zero
    // price leaves its cell null.
    void ExportTo(CFEDataObject& object, void* context) const override;

    std::uint32_t id = 0; // not used
    QString name;
    Price bid;
    Price ask;
    PackedTime bidChanged{};
    PackedTime askChanged{};
    char bidMark = ' ';
    char askMark = ' ';
    bool bidRecent = false;
    bool askRecent = false;
};

// A local list of market-minder entries: no table, ordered by row id, searched by name, colour
// group 47. Ready at once.
class MarketMinderCache : public DSTableCache<CMMItem, RowStorage::Value> {
public:
    explicit MarketMinderCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~MarketMinderCache() override;

    std::int32_t GetColorGroup() override { return CMMItem::ColorGroup; }
    void RefreshColors() override { CMMItem::LoadColors(); }
    // Matches on the row id.
    int FindByKey(CMMItem& row) override;

protected:
    const char* GetTableName() const override { return ""; }
    const char* GetFieldList() const override { return ""; }
    const char* GetKeyList() const override { return ""; }
    int CompareKeys(const CMMItem& a, const CMMItem& b) const override;
    QStringView SearchText(const CMMItem& row) const override { return row.name; }
    // Lock held: the entry at that place, to change in place.
    CMMItem& EntryAt(std::int32_t index) { return const_cast<CMMItem&>(RowAt(index)); }
};

// One market-minder page's list, in the user's order; an instrument appears at most once.
class MarketMinderList final : public MarketMinderCache {
public:
    explicit MarketMinderList(DSConnectionManager& manager = TheDSConnectionManager());
    ~MarketMinderList() override;

    // Empties the list and appends an entry for each [MM<page>] Item0, Item1, ... up to the first
    // empty value, then tells the listeners to reset. The profile: the application's, or `profile`.
    void Load(int page);
    void Load(int page, const ProfileFile& profile);
    // Writes Item0 .. Item<count-1> with the names in order and deletes Item<count>, through the
    // write guard (the application's, or `guard`).
    void Save(int page);
    void Save(int page, ProfileWriteGuard& guard);

    // Takes over the values of an entry of the same name (erasing it first), clamps the position to
    // 0 .. count and inserts the entry there.
    void InsertAt(std::int32_t position, CMMItem entry);
    // Looks every entry up in theIssueCache: unknown, its prices become zero; unchanged, only its
    // recent flags are recomputed; changed, it is refreshed. True when anything changed.
    bool Refresh();

    // The instrument named in the column "issue_name" of the dropped table, inserted at the
    // position `first` when it is known and no auction, then Refresh; 1, else 0.
    int ConsumeData(CFEDataObject& table, std::intptr_t first, std::intptr_t second) override;
    const DropAcceptEntry* GetAcceptTable() override;
    // A paste is a drop without a source: an accepted block on the clipboard goes to ConsumeData
    // at the top of the list.
    int PasteFromClipboard(std::intptr_t unused) override;
    bool CanPasteFromClipboard() override;

    void CutRow(std::int32_t index) override;
    void RemoveRow(std::int32_t index) override;
    int CanCut() override { return GetRowCount() > 0; }
    int CanRemove() override { return GetRowCount() > 0; }

    void GetCellText(std::int32_t column, QString& text, const CurRate* viewRate) override;
    void GetListCellText(std::int32_t column, QString& text, const CurRate* viewRate) override;
    std::uint32_t GetCellTextColor(std::int32_t column) override;
};

namespace vorna::detail {
// What a market-minder page and the market view accept when data is dropped or pasted on them.
const DropAcceptEntry* MarketDropAccepts();
} // namespace vorna::detail
