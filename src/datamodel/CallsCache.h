#pragma once
// The local list of voice calls of the communications window. It is never subscribed at the Data
// Server: the communications code adds, changes and removes its entries, on the user-interface
// thread. Entries keep the order in which the calls were added.
#include "DSTableCache.h"

#include <QString>

#include <cstdint>
#include <functional>

class CCallsItem : public RowRecord {
public:
    static constexpr int ColorGroup = 51;

    CCallsItem() = default;
    // What a Data-Server row event would build: an empty entry (the list gets none).
    explicit CCallsItem(RowReader& reader);

    // 0 the name ("--> " in front for a marked call), 1 addr, 2 and 3 the low and the high word of
    // the call id; others empty.
    QString GetColumnText(int column) const;

    // Items 5, 18 and 15 of colour group 51, shared by every call entry.
    static void LoadColors();
    // State 1: item 5; state 2: item 18; any other: item 15.
    std::uint32_t GetTextColor() const;

    // Class tag "class_CCallsItem", table "Chart": id, name, addr (8-bit texts), callid (8 bytes:
    // the low word, then the high word); one row.
    void ExportTo(CFEDataObject& object, void* context) const override;

    std::uint32_t id = 0;       // the list's own sequence number
    std::uint32_t callLow = 0;  // call id, low word
    std::uint32_t callHigh = 0; // call id, high word; 0 for a new call
    QString name;               // the participant
    QString addr;               // the participant's messaging address
    QString note;               // a free text of the communications window
    std::int32_t state = 0;
    bool marked = false;
};

class CallsCache : public DSTableCache<CCallsItem, RowStorage::Value> {
public:
    static constexpr int RowCommand = 5283;

    // Ready at once (an empty list), never opened.
    explicit CallsCache(DSConnectionManager& manager = TheDSConnectionManager());
    ~CallsCache() override;

    // Appends a copy; the listeners hear of the insert at its index.
    void AddCall(const CCallsItem& item);
    // Removes the first entry with that call id (a delete notice); nothing when there is none.
    void RemoveCall(std::uint32_t low, std::uint32_t high);
    // The index of the first entry with that call id, or -1.
    std::int32_t FindCall(std::uint32_t low, std::uint32_t high);
    // The index of the first entry whose name is exactly that text, or -1.
    std::int32_t FindByName(const QString& name);
    // Sets the state; for state 2 the high word becomes the next value of the program-wide call
    // counter (1 on its first use), for any other state 0. An index outside the list does nothing.
    void SetCallState(std::int32_t index, std::int32_t state);
    // Every entry gets state 2 and a new counter value as its high word; one reset.
    void SetAllToState2();
    // Changes the entry at an index in place (its log, its mark); the listeners hear of an update.
    // False outside the list.
    bool UpdateCall(std::int32_t index, const std::function<void(CCallsItem&)>& change);
    // The entry at an index (copy), for the communications window; false outside the list.
    bool GetCall(std::int32_t index, CCallsItem& item);

    int GetRowCommand(std::int32_t) override { return RowCommand; }
    std::int32_t GetColorGroup() override { return CCallsItem::ColorGroup; }
    void RefreshColors() override { CCallsItem::LoadColors(); }
    std::uint32_t GetCellTextColor(std::int32_t) override;

    // The next value of the program-wide call counter.
    static std::uint32_t NextCallStamp();

protected:
    // The generic open of the local lists: no table, no fields, keys "id".
    const char* GetTableName() const override { return ""; }
    const char* GetFieldList() const override { return ""; }
    const char* GetKeyList() const override { return "id"; }
    int CompareKeys(const CCallsItem& a, const CCallsItem& b) const override
    {
        return a.id == b.id ? 0 : (a.id < b.id ? -1 : 1);
    }
    void FormatCell(const CCallsItem& row, std::int32_t column, QString& text) const override
    {
        text = row.GetColumnText(column);
    }
    void FormatListCell(const CCallsItem& row, std::int32_t column, QString& text, const CurRate*) const override
    {
        text = row.GetColumnText(column);
    }

private:
    std::uint32_t nextId_ = 1;
};

extern CallsCache* theCallsCache; // object 13 of the start-up order
