#pragma once
// Base of every row record of every table. It has no fields; each row class keeps the row id the
// reader delivered as its first field.
class CFEDataObject;

class RowRecord {
public:
    RowRecord() = default;
    RowRecord(const RowRecord&) = default;
    RowRecord& operator=(const RowRecord&) = default;
    virtual ~RowRecord();

    // Non-zero draws the cell of the column in bold.
    virtual int TestAttribute(int column) const;
    // Puts the row on the clipboard as a universal table filled by ExportTo; nothing when the
    // clipboard cannot be opened.
    virtual void CopyToClipboard(void* unused, void* context) const;
    // Starts a copy-only drag of the row as a universal table filled by ExportTo.
    virtual void StartDrag(void* unused, void* context) const;
    // Writes the row's class tag, table name, columns and the row; the base writes nothing.
    virtual void ExportTo(CFEDataObject& object, void* context) const;
};
