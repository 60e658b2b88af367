#pragma once
// How rows leave and enter a table model through the clipboard and drag and drop. The data model
// owns the universal data table, so it provides the implementation (InstallUniversalDataTransfer),
// which puts the table on the platform's clipboard target (ClipboardTarget.h); here the operations
// only build and hand over the table.
#include <functional>
#include <string>

class CFEDataObject;      // the universal data table (data model)
class DataTransferObject; // a dragged or dropped data object (ClipboardTarget.h)

class DSDataTransfer {
public:
    virtual ~DSDataTransfer() = default;
    using Fill = std::function<void(CFEDataObject&)>;
    using Consume = std::function<int(CFEDataObject&)>;

    // Makes an empty table, lets fill write into it and puts it on the clipboard in the universal
    // format. False when the clipboard cannot be opened (nothing is put then).
    virtual bool CopyToClipboard(const Fill& fill) = 0;
    // The same offered to a drag with the copy effect only.
    virtual void StartDrag(const Fill& fill) = 0;
    // The table name and class tag of the universal block in the data object, or on the clipboard
    // when source is null. False when there is no such block; both texts empty when the block's
    // version is not 1.
    virtual bool ReadHeader(const DataTransferObject* source, std::u16string& tableName,
                            std::u16string& classTag) = 0;
    // Builds the table of the block and returns what consume returns; 0 when there is no block.
    virtual int ConsumeTable(const DataTransferObject* source, const Consume& consume) = 0;
};

// The installed implementation, or null (then copies and drags do nothing and nothing is accepted).
DSDataTransfer* GetDSDataTransfer();
void SetDSDataTransfer(DSDataTransfer* transfer);
