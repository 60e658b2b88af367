#pragma once
// One event of the Data-Server table "Event" (what happened at which workstation, and the messages
// in and out).
#include "PackedTime.h"
#include "RowRecord.h"

#include <QString>

#include <cstdint>

class RowReader;

class EventRow : public RowRecord {
public:
    static constexpr const char* FieldList = "moment,firm,wks,category,severity,in_msg,out_msg";
    static constexpr int ColorGroup = 44;
    static constexpr int RowCommand = 5284;

    EventRow() = default;
    explicit EventRow(RowReader& reader);

    // 0 moment dd/mm/yy hh:mm:ss, 1 firm, 2 wks, 3 category, 4 severity, 5 in_msg, 6 out_msg;
    // others empty.
    QString GetColumnText(int column) const;

    static void LoadColors(); // item 5 of colour group 44
    static std::uint32_t GetTextColor();

    // Table "Event", no class tag: id, moment, firm, wks, category, severity, in_msg, out_msg.
    void ExportTo(CFEDataObject& object, void* context) const override;

    std::uint32_t id = 0;
    PackedTime moment;
    QString firm;
    QString wks;
    QString category;
    std::uint8_t severity = 0;
    QString in_msg;
    QString out_msg;
};

// What the event window's filter bar hands to its list.
struct EventFilterRecord {
    // 1: every text given must equal the row's; 2: the same, but in_msg and out_msg need only
    // occur in the row's texts; any other mode lets no row in.
    std::int32_t mode = 1;
    QString firm;
    QString wks;
    QString category;
    QString severity; // a number as text, or empty
    QString in_msg;
    QString out_msg;
    PackedTime from;
    PackedTime to;

    bool Passes(const EventRow& row) const;
};
