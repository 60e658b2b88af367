#pragma once
// One news item of the Data-Server table "News" as the news lists show it.
#include "PackedTime.h"
#include "RowRecord.h"

#include <QString>

#include <cstdint>

class RowReader;

class NewsRow : public RowRecord {
public:
    // The news lists open "News" with this exact list (blanks after the commas).
    static constexpr const char* FieldList = "moment, source_id, subject, keywords, priority";
    static constexpr int ColorGroup = 48;
    // A subject that begins with this marker is critical; the marker is not shown.
    static constexpr const char16_t* CriticalMarker = u"!QEL!";

    NewsRow() = default;
    // Reads moment, source_id (8-bit), subject (UTF-16), keywords (8-bit), priority (8-bit).
    explicit NewsRow(RowReader& reader);

    // Strips a leading critical marker from the subject and sets the critical flag.
    void TakeCriticalMarker();

    // 0 moment as dd/mm/yy hh:mm, 1 source_id, 2 subject; others empty.
    QString GetColumnText(int column) const;

    // Items 5, 15 and 16 of colour group 48, shared by every news row.
    static void LoadColors();
    // Normal: item 5; important: item 15 when the source is "QEL", else item 16.
    std::uint32_t GetTextColor() const;

    // Table "News", no class tag: id, moment, source_id (8-bit), subject (UTF-16); one row.
    void ExportTo(CFEDataObject& object, void* context) const override;
    // The export in the universal format, and the texts of columns 0 and 1 as plain text, each
    // followed by a line feed. Nothing when the clipboard cannot be opened.
    void CopyToClipboard(void* unused, void* context) const override;

    std::uint32_t id = 0;
    PackedTime moment;
    QString source_id;
    QString subject;
    QString keywords;
    bool important = false; // priority 1
    bool critical = false;  // the subject began with the marker
};
